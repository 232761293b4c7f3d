#include "utils/json_items.h"

#include "utils/json_depth.h"

#include <algorithm>
#include <limits>

#ifdef VELMINA_HAVE_SIMDJSON
#include <simdjson.h>
#endif

namespace velmina {

namespace {

const Json *listIn(const Json &value, std::string_view key)
{
    const Json *list = value.is_object() ? field(value, {key}) : &value;
    return list && list->is_array() ? list : nullptr;
}

} // namespace

#ifdef VELMINA_HAVE_SIMDJSON

bool jsonOfWithin(simdjson::dom::element element, int maxDepth, Json &out)
{
    using Type = simdjson::dom::element_type;
    switch (element.type()) {
    case Type::ARRAY: {
        if (maxDepth <= 0)
            return false;
        const simdjson::dom::array list(element);
        out = Json::array();
        auto &items = out.get_ref<Json::array_t &>();
        // The tape knows the count: no list grows by steps (each a move of
        // every value before it).
        items.reserve(list.size());
        for (const simdjson::dom::element item : list)
            if (!jsonOfWithin(item, maxDepth - 1, items.emplace_back()))
                return false;
        return true;
    }
    case Type::OBJECT: {
        if (maxDepth <= 0)
            return false;
        const simdjson::dom::object object(element);
        out = Json::object();
        auto &fields = out.get_ref<Json::object_t &>();
        fields.reserve(object.size());
        for (const simdjson::dom::key_value_pair field : object) {
            const auto same = std::find_if(fields.begin(), fields.end(),
                                           [&](const auto &f) { return f.first == field.key; });
            Json &value = same != fields.end() ? same->second : fields.emplace_back(std::string(field.key), nullptr).second;
            if (!jsonOfWithin(field.value, maxDepth - 1, value))
                return false;
        }
        return true;
    }
    case Type::INT64: {
        const std::int64_t n = element.get_int64().value_unsafe();
        out = n >= 0 ? Json(static_cast<std::uint64_t>(n)) : Json(n);
        return true;
    }
    case Type::UINT64:
        out = element.get_uint64().value_unsafe();
        return true;
    case Type::DOUBLE:
        out = element.get_double().value_unsafe();
        return true;
    case Type::STRING:
        out = std::string(element.get_string().value_unsafe());
        return true;
    case Type::BOOL:
        out = element.get_bool().value_unsafe();
        return true;
    case Type::NULL_VALUE:
        out = nullptr;
        return true;
    }
    out = nullptr;
    return true;
}

Json jsonOf(simdjson::dom::element element)
{
    Json out;
    jsonOfWithin(element, std::numeric_limits<int>::max(), out);
    return out;
}

#endif

bool forEachJsonListItem(std::string_view text, std::string_view key, const std::function<void(const Json &)> &each)
{
    if (!jsonDepthWithin(text))
        return false;
#ifdef VELMINA_HAVE_SIMDJSON
    {
        // A parser of its own: its buffers are as large as the text, and go
        // with it.
        simdjson::dom::parser parser;
        simdjson::dom::element root;
        if (parser.parse(text.data(), text.size()).get(root) == simdjson::SUCCESS) {
            simdjson::dom::array list;
            const simdjson::error_code found =
                root.is_object() ? root.at_key(key).get_array().get(list) : root.get_array().get(list);
            if (found != simdjson::SUCCESS)
                return false;
            for (const simdjson::dom::element item : list)
                each(jsonOf(item));
            return true;
        }
        // What simdjson refuses (numbers beyond its range among them) is
        // judged by nlohmann's reader, so both read the same texts.
    }
#endif
    const std::optional<Json> parsed = parseJson(text);
    const Json *list = parsed ? listIn(*parsed, key) : nullptr;
    if (!list)
        return false;
    for (const Json &item : *list)
        each(item);
    return true;
}

} // namespace velmina
