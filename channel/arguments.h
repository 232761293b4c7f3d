#pragma once

// Readers for a call's named arguments: the entries of a map argument. When
// the arguments are not a map, every key reads as absent, so a caller that
// sends a list or a scalar gets each reader's default.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "channel/encodable_value.h"

namespace velmina::channel {

// The entry under key, or null when absent or the arguments are not a map.
const EncodableValue* findArgument(const EncodableValue& arguments, std::string_view key);

// The entry when it is a bool, else the fallback; with the default fallback a
// flag counts as set only when it holds the boolean true.
bool readBool(const EncodableValue& arguments, std::string_view key, bool fallback = false);

// An int32 entry, or an int64 entry cut to its low 32 bits; anything else
// (a double, a numeric string, a bool, absence) gives the fallback.
std::int32_t readInt(const EncodableValue& arguments, std::string_view key,
                     std::int32_t fallback = 0);

// An int32 or int64 entry, else the fallback.
std::int64_t readInt64(const EncodableValue& arguments, std::string_view key,
                       std::int64_t fallback = 0);

// A string entry, else the fallback.
std::string readString(const EncodableValue& arguments, std::string_view key,
                       std::string_view fallback = {});

// The string elements of a list entry, in order (other elements are
// skipped); empty when the entry is absent or not a list.
std::vector<std::string> readStringList(const EncodableValue& arguments, std::string_view key);

} // namespace velmina::channel
