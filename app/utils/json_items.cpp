#include "utils/json_items.h"

#include "utils/json_depth.h"

#include <algorithm>
#include <limits>

#ifdef VELMINA_HAVE_SIMDJSON
#include <simdjson.h>
#endif

namespace velmina {

namespace {

bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t skipSpace(std::string_view text, std::size_t at)
{
    while (at < text.size() && isJsonSpace(text[at]))
        ++at;
    return at;
}

// Where the string opening at `at` ends (past its closing quote).
std::size_t endOfString(std::string_view text, std::size_t at)
{
    for (++at; at < text.size(); ++at) {
        if (text[at] == '\\')
            ++at;
        else if (text[at] == '"')
            return at + 1;
    }
    return text.size();
}

// Where the value starting at `at` ends, in text known to be JSON.
std::size_t endOfValue(std::string_view text, std::size_t at)
{
    if (at >= text.size())
        return text.size();
    if (text[at] == '"')
        return endOfString(text, at);
    if (text[at] == '{' || text[at] == '[') {
        int depth = 0;
        while (at < text.size()) {
            const char c = text[at];
            if (c == '"') {
                at = endOfString(text, at);
                continue;
            }
            if (c == '{' || c == '[')
                ++depth;
            else if ((c == '}' || c == ']') && --depth == 0)
                return at + 1;
            ++at;
        }
        return text.size();
    }
    while (at < text.size() && !isJsonSpace(text[at]) && text[at] != ',' && text[at] != ']' && text[at] != '}')
        ++at;
    return at;
}

// Whether the key token (quotes and all) names `key`, escapes read as the
// parser reads them.
bool namesKey(std::string_view token, std::string_view key)
{
    const std::string_view inner = token.substr(1, token.size() - 2);
    if (inner.find('\\') == std::string_view::npos)
        return inner == key;
    const std::optional<Json> decoded = parseJson(token);
    return decoded && decoded->is_string() && decoded->get_ref<const std::string &>() == key;
}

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

std::optional<SplitJsonList> splitJsonList(std::string_view text, std::string_view key)
{
    // Judged whole first, as the whole parse would judge it: the scan below
    // then only finds the places of values in text known to be JSON.
    if (!jsonDepthWithin(text) || !Json::accept(text.begin(), text.end()))
        return std::nullopt;
    std::size_t at = skipSpace(text, 0);
    if (at >= text.size() || (text[at] != '{' && text[at] != '['))
        return std::nullopt;
    std::optional<std::pair<std::size_t, std::size_t>> list; // the list's first and past-last places
    const bool bare = text[at] == '[';
    if (bare) {
        list.emplace(at, endOfValue(text, at));
    } else {
        at = skipSpace(text, at + 1);
        if (at < text.size() && text[at] == '}')
            return std::nullopt;
        int named = 0;
        while (at < text.size()) {
            const std::size_t keyEnd = endOfString(text, at);
            const bool ours = namesKey(text.substr(at, keyEnd - at), key);
            at = skipSpace(text, skipSpace(text, keyEnd) + 1); // past the colon
            const std::size_t valueEnd = endOfValue(text, at);
            if (ours && ++named == 1 && text[at] == '[')
                list.emplace(at, valueEnd);
            at = skipSpace(text, valueEnd);
            if (at >= text.size() || text[at] != ',')
                break;
            at = skipSpace(text, at + 1);
        }
        // A key named twice keeps its last value in the parse: read whole.
        if (named != 1)
            return std::nullopt;
    }
    if (!list)
        return std::nullopt;
    SplitJsonList split;
    split.itemDepth = bare ? 1 : 2;
    for (std::size_t item = skipSpace(text, list->first + 1); item < list->second && text[item] != ']';) {
        const std::size_t itemEnd = endOfValue(text, item);
        split.items.emplace_back(item, itemEnd - item);
        item = skipSpace(text, itemEnd);
        if (item < list->second && text[item] == ',')
            item = skipSpace(text, item + 1);
    }
    split.rest.reserve(text.size() - (list->second - list->first) + 2);
    split.rest.append(text.substr(0, list->first + 1));
    split.rest.append(text.substr(list->second - 1));
    return split;
}

JsonItems::JsonItems(QByteArray text, std::vector<std::pair<std::size_t, std::size_t>> places,
                     std::function<void(Json &)> shape)
    : m_text(std::move(text))
    , m_places(std::move(places))
    , m_shape(std::move(shape))
{
}

JsonItems::Item JsonItems::at(std::size_t i) const
{
    Item item;
    if (m_tree) {
        item.m_tree = &(*m_tree)[i];
        return item;
    }
    const auto [offset, length] = m_places[i];
    // The text was judged whole when it was split: each item parses.
    if (std::optional<Json> parsed = parseJson(std::string_view(m_text.constData() + offset, length)))
        item.m_parsed = std::move(*parsed);
    if (m_shape)
        m_shape(item.m_parsed);
    return item;
}

Json JsonItems::toJson() const
{
    if (m_tree)
        return *m_tree;
    Json list = Json::array();
    auto &items = list.get_ref<Json::array_t &>();
    items.reserve(size());
    for (std::size_t i = 0; i < size(); ++i)
        items.push_back(std::move(at(i).m_parsed));
    return list;
}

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
