#pragma once

// The value that travels over the host/app channels: null, bool, 32- and
// 64-bit integers, double, UTF-8 text, bytes, lists and maps with text keys.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace velmina::channel {

class EncodableValue;

using EncodableList = std::vector<EncodableValue>;
using EncodableBytes = std::vector<std::uint8_t>;

// Maps are std::map ordered by key bytes (std::less<> on std::string compares
// as unsigned bytes): iteration order, and therefore the encoding, is the same
// whatever order the entries were inserted in. The codec relies on it: a map
// has exactly one encoding (keys strictly ascending), so decode → encode gives
// back the very bytes, and duplicate keys cannot be smuggled through.
// (A map whose value type is still incomplete here is accepted by libstdc++,
// libc++ and MSVC alike.)
using EncodableMap = std::map<std::string, EncodableValue, std::less<>>;

enum class EncodableType { Null, Bool, Int32, Int64, Double, String, Bytes, List, Map };

class EncodableValue {
public:
    // Alternative order matches EncodableType.
    using Variant = std::variant<std::monostate, bool, std::int32_t, std::int64_t, double,
                                 std::string, EncodableBytes, EncodableList, EncodableMap>;

    EncodableValue() = default;
    EncodableValue(std::nullptr_t) {}
    EncodableValue(bool value) : value_(value) {}
    // Signed integers of up to 32 bits (and the small unsigned ones) become
    // int32; every wider or unsigned 32/64-bit integer becomes int64. A
    // uint64 above INT64_MAX wraps; nothing on the channels sends one.
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    EncodableValue(T value)
    {
        if constexpr (sizeof(T) < 4 || (sizeof(T) == 4 && std::is_signed_v<T>))
            value_ = static_cast<std::int32_t>(value);
        else
            value_ = static_cast<std::int64_t>(value);
    }
    EncodableValue(double value) : value_(value) {}
    EncodableValue(const char* text) : value_(std::string(text)) {}
    EncodableValue(std::string_view text) : value_(std::string(text)) {}
    EncodableValue(std::string text) : value_(std::move(text)) {}
    EncodableValue(EncodableBytes bytes) : value_(std::move(bytes)) {}
    EncodableValue(EncodableList list) : value_(std::move(list)) {}
    EncodableValue(EncodableMap map) : value_(std::move(map)) {}

    EncodableType type() const { return static_cast<EncodableType>(value_.index()); }
    bool isNull() const { return std::holds_alternative<std::monostate>(value_); }

    template <typename T>
    bool is() const
    {
        return std::holds_alternative<T>(value_);
    }

    // The stored value when it has type T, else null.
    template <typename T>
    const T* getIf() const
    {
        return std::get_if<T>(&value_);
    }
    template <typename T>
    T* getIf()
    {
        return std::get_if<T>(&value_);
    }

    const Variant& variant() const { return value_; }
    Variant& variant() { return value_; }

    // Doubles compare as doubles: NaN is unequal to itself, -0.0 equals 0.0.
    // The codec keeps their exact bits, so compare bits where that matters.
    friend bool operator==(const EncodableValue&, const EncodableValue&) = default;

private:
    Variant value_;
};

} // namespace velmina::channel
