/*
 * Every typed reader here goes through findArgument and then asks the found value for one exact
 * alternative, so a missing key and a value of another type end in the same fallback, or in an
 * empty list. Nothing throws on a mismatch.
 */
#include "channel/arguments.h"

namespace velmina::channel {

const EncodableValue* findArgument(const EncodableValue& arguments, std::string_view key)
{
    const auto* map = arguments.getIf<EncodableMap>();
    if (!map)
        return nullptr;
    // The map's std::less<> comparator lets the string_view be compared directly, without building
    // a std::string. The returned pointer aims into the map, so it lasts only as long as the
    // arguments and that entry do.
    const auto it = map->find(key);
    return it == map->end() ? nullptr : &it->second;
}

bool readBool(const EncodableValue& arguments, std::string_view key, bool fallback)
{
    const EncodableValue* value = findArgument(arguments, key);
    const bool* flag = value ? value->getIf<bool>() : nullptr;
    // A stored false wins over a fallback of true; only absence or another type gives the
    // fallback.
    return flag ? *flag : fallback;
}

std::int32_t readInt(const EncodableValue& arguments, std::string_view key, std::int32_t fallback)
{
    const EncodableValue* value = findArgument(arguments, key);
    if (!value)
        return fallback;
    if (const auto* small = value->getIf<std::int32_t>())
        return *small;
    // Going through uint32 keeps the low half: 4294967301 (2^32 + 5) reads as 5.
    if (const auto* large = value->getIf<std::int64_t>())
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(*large));
    return fallback;
}

std::int64_t readInt64(const EncodableValue& arguments, std::string_view key, std::int64_t fallback)
{
    const EncodableValue* value = findArgument(arguments, key);
    if (!value)
        return fallback;
    if (const auto* small = value->getIf<std::int32_t>())
        return *small;
    if (const auto* large = value->getIf<std::int64_t>())
        return *large;
    return fallback;
}

std::string readString(const EncodableValue& arguments, std::string_view key,
                       std::string_view fallback)
{
    const EncodableValue* value = findArgument(arguments, key);
    const std::string* text = value ? value->getIf<std::string>() : nullptr;
    return text ? *text : std::string(fallback);
}

std::vector<std::string> readStringList(const EncodableValue& arguments, std::string_view key)
{
    std::vector<std::string> out;
    const EncodableValue* value = findArgument(arguments, key);
    const auto* list = value ? value->getIf<EncodableList>() : nullptr;
    if (!list)
        return out;
    for (const EncodableValue& item : *list) {
        if (const auto* text = item.getIf<std::string>())
            out.push_back(*text);
    }
    return out;
}

} // namespace velmina::channel
