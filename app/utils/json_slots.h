#pragma once

// Fast reading and writing of records with many keys.
//
// JsonKeySet: one pass over a JSON object for a fixed set of keys. Records
// with dozens of optional keys (messages, users) would otherwise search the
// object's entries once per key; here each entry is looked up once in a hash
// table built at compile time. A null value counts as absent, as in `field`.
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

#include <array>
#include <bit>
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <utility>

namespace velmina {

template <std::size_t N>
class JsonKeySet {
public:
    using Values = std::array<const Json *, N>;

    consteval explicit JsonKeySet(const std::array<std::string_view, N> &keys) : m_keys(keys)
    {
        for (std::size_t i = 0; i < N; ++i) {
            for (std::size_t k = 0; k < i; ++k)
                if (keys[k] == keys[i])
                    throw "duplicate key";
            std::size_t at = hash(keys[i]) & (kTableSize - 1);
            while (m_table[at] != 0)
                at = (at + 1) & (kTableSize - 1);
            m_table[at] = static_cast<std::uint16_t>(i + 1);
        }
    }

    consteval std::size_t operator()(std::string_view key) const
    {
        for (std::size_t i = 0; i < N; ++i)
            if (m_keys[i] == key)
                return i;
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
            if (const std::size_t index = find(it.key()); index < N)
                values[index] = &*it;
        }
        return values;
    }

    // The first of the given slots that holds a value, or nullptr.
    static const Json *first(const Values &values, std::initializer_list<std::size_t> indexes)
    {
        for (std::size_t slot : indexes)
            if (values[slot])
                return values[slot];
        return nullptr;
    }

private:
    // An open-addressing table at most a quarter full: a key is usually found
    // (or known absent) with one hash and at most one comparison.
    static constexpr std::size_t kTableSize = std::bit_ceil(N * 4);

    // The length and three letters tell a record's keys apart well enough
    // for a table this sparse, at a fixed cost however long the key; the
    // comparison in `find` decides.
    static constexpr std::uint32_t hash(std::string_view key)
    {
        if (key.empty())
            return 0;
        const auto at = [&key](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(key[i])); };
        std::uint32_t h = static_cast<std::uint32_t>(key.size());
        h = h * 31u + at(0);
        h = h * 31u + at(key.size() / 2);
        h = h * 31u + at(key.size() - 1);
        h *= 0x9e3779b1u;
        return h ^ (h >> 15);
    }

    std::size_t find(std::string_view key) const
    {
        std::size_t at = hash(key) & (kTableSize - 1);
        for (std::uint16_t entry; (entry = m_table[at]) != 0; at = (at + 1) & (kTableSize - 1))
            if (m_keys[entry - 1] == key)
                return entry - 1;
        return N;
    }

    std::array<std::string_view, N> m_keys{};
    std::array<std::uint16_t, kTableSize> m_table{};
};

template <std::size_t N>
JsonKeySet(const std::array<std::string_view, N> &) -> JsonKeySet<N>;

class JsonObjectBuilder {
public:
    explicit JsonObjectBuilder(std::size_t expectedKeys) { m_object.reserve(expectedKeys); }

    void add(std::string_view key, Json value)
    {
        static_cast<Json::object_t::Container &>(m_object).emplace_back(std::string(key), std::move(value));
    }
    Json take() { return Json(std::move(m_object)); }

private:
    Json::object_t m_object;
};

} // namespace velmina
