#pragma once

// Values the codec suites build alike: lists nested to a depth and byte
// strings glued from parts.

#include "channel/codec.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace velmina::channel::codec_values {

using Bytes = std::vector<std::uint8_t>;

inline EncodableValue nestedLists(std::size_t depth)
{
    EncodableValue value = EncodableList{};
    for (std::size_t i = 1; i < depth; ++i)
        value = EncodableList{std::move(value)};
    return value;
}

inline Bytes concat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

} // namespace velmina::channel::codec_values
