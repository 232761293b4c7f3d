#include "utils/json_items.h"

#include "utils/json_depth.h"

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

Json jsonOf(simdjson::dom::element element)
{
    using Type = simdjson::dom::element_type;
    switch (element.type()) {
    case Type::ARRAY: {
        Json list = Json::array();
        auto &items = list.get_ref<Json::array_t &>();
        for (const simdjson::dom::element item : simdjson::dom::array(element))
            items.push_back(jsonOf(item));
        return list;
    }
    case Type::OBJECT: {
        Json object = Json::object();
        auto &fields = object.get_ref<Json::object_t &>();
        for (const simdjson::dom::key_value_pair field : simdjson::dom::object(element))
            fields[std::string(field.key)] = jsonOf(field.value);
        return object;
    }
    case Type::INT64: {
        const std::int64_t n = element.get_int64().value_unsafe();
        return n >= 0 ? Json(static_cast<std::uint64_t>(n)) : Json(n);
    }
    case Type::UINT64:
        return Json(element.get_uint64().value_unsafe());
    case Type::DOUBLE:
        return Json(element.get_double().value_unsafe());
    case Type::STRING:
        return Json(std::string(element.get_string().value_unsafe()));
    case Type::BOOL:
        return Json(element.get_bool().value_unsafe());
    case Type::NULL_VALUE:
        return Json(nullptr);
    }
    return Json(nullptr);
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
