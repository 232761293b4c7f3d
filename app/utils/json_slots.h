#pragma once

// Fast reading and writing of records with many keys.
//
// JsonKeySet: one pass over a JSON object for a fixed set of keys. Records with dozens of
// optional keys (messages, users) would otherwise search the object's entries
// once per key; here each entry is looked up once in a sorted table built at
// compile time. A null value counts as absent, as in `field`.
//
//   constexpr JsonKeySet kKeys{std::to_array<std::string_view>({"_id", "id"})};
//   const auto v = kKeys.scan(object);
//   const Json *id = kKeys.first(v, {kKeys("_id"), kKeys("id")});
//
// `kKeys("name")` is evaluated by the compiler, so a key missing from the set
// does not compile.
//
// JsonObjectBuilder: writes keys the caller knows to be distinct, in order,
// without the search over earlier keys that Json::operator[] makes per key.

#include "utils/json.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string_view>
#include <utility>

namespace velmina {

template <std::size_t N>
class JsonKeySet {
public:
    using Values = std::array<const Json *, N>;

    consteval explicit JsonKeySet(const std::array<std::string_view, N> &keys)
    {
        for (std::size_t i = 0; i < N; ++i)
            m_sorted[i] = {keys[i], i};
        std::sort(m_sorted.begin(), m_sorted.end());
        for (std::size_t i = 1; i < N; ++i)
            if (m_sorted[i - 1].first == m_sorted[i].first)
                throw "duplicate key";
    }

    consteval std::size_t operator()(std::string_view key) const
    {
        for (const auto &[name, index] : m_sorted)
            if (name == key)
                return index;
        throw "key not in the set";
    }

    Values scan(const Json &object) const
    {
        Values values{};
        if (!object.is_object())
            return values;
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (it->is_null())
                continue;
            const std::string_view key = it.key();
            auto found = std::lower_bound(m_sorted.begin(), m_sorted.end(), key,
                                          [](const auto &entry, std::string_view k) { return entry.first < k; });
            if (found != m_sorted.end() && found->first == key)
                values[found->second] = &*it;
        }
        return values;
    }

    // The first of the given slots that holds a value, or nullptr.
    static const Json *first(const Values &values, std::initializer_list<std::size_t> slots)
    {
        for (std::size_t slot : slots)
            if (values[slot])
                return values[slot];
        return nullptr;
    }

private:
    std::array<std::pair<std::string_view, std::size_t>, N> m_sorted{};
};

template <std::size_t N>
JsonKeySet(const std::array<std::string_view, N> &) -> JsonKeySet<N>;

class JsonObjectBuilder {
public:
    explicit JsonObjectBuilder(std::size_t expectedKeys) { m_object.reserve(expectedKeys); }

    void add(std::string_view key, Json value)
    {
        m_object.Container::emplace_back(std::string(key), std::move(value));
    }
    Json take() { return Json(std::move(m_object)); }

private:
    Json::object_t m_object;
};

} // namespace velmina
