#include "utils/json_items.h"

#include "utils/json_depth.h"

#include "channel/utf.h"

#include <algorithm>
#include <limits>

#ifdef VELMINA_HAVE_SIMDJSON
#include <simdjson.h>
#endif

namespace velmina {

namespace {

bool isJsonSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// One pass over a JSON text that judges it as nlohmann's reader does (its
// grammar, its UTF-8 and escape rules, a UTF-8 byte order mark at the start,
// a number it cannot hold refused, the nesting limit of outside text) and
// notes, on the way, where the items of the list it holds are. A long answer
// was read three times before any item was (the nesting check, the
// reader's own judgement, the scan for the places): 61 ms of 10,000 chats,
// this pass 6 ms.
class ListScanner {
public:
    ListScanner(std::string_view text, std::string_view key) : m_text(text), m_key(key) {}

    std::optional<SplitJsonList> split()
    {
        if (m_text.substr(0, 3) == "\xEF\xBB\xBF")
            m_at = 3;
        else if (!m_text.empty() && m_text[0] == '\xEF')
            return std::nullopt; // a mark cut short: nlohmann's reader refuses it
        skipSpace();
        if (m_at >= m_text.size() || (m_text[m_at] != '{' && m_text[m_at] != '['))
            return std::nullopt;
        m_bare = m_text[m_at] == '[';
        if (!value(0))
            return std::nullopt;
        skipSpace();
        // A key named twice keeps its last value in the parse: read whole.
        if (m_at != m_text.size() || !m_list || (!m_bare && m_named != 1))
            return std::nullopt;
        SplitJsonList split;
        split.items = std::move(m_items);
        split.itemDepth = m_bare ? 1 : 2;
        split.rest.reserve(m_text.size() - (m_list->second - m_list->first) + 2);
        split.rest.append(m_text.substr(0, m_list->first + 1));
        split.rest.append(m_text.substr(m_list->second - 1));
        return split;
    }

private:
    void skipSpace()
    {
        while (m_at < m_text.size() && isJsonSpace(m_text[m_at]))
            ++m_at;
    }

    bool literal(std::string_view word)
    {
        if (m_text.substr(m_at, word.size()) != word)
            return false;
        m_at += word.size();
        return true;
    }

    bool digits()
    {
        const std::size_t from = m_at;
        while (m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9')
            ++m_at;
        return m_at > from;
    }

    bool number()
    {
        const std::size_t from = m_at;
        if (m_text[m_at] == '-')
            ++m_at;
        if (m_at >= m_text.size())
            return false;
        if (m_text[m_at] == '0')
            ++m_at;
        else if (!digits())
            return false;
        bool whole = true;
        if (m_at < m_text.size() && m_text[m_at] == '.') {
            ++m_at;
            whole = false;
            if (!digits())
                return false;
        }
        if (m_at < m_text.size() && (m_text[m_at] == 'e' || m_text[m_at] == 'E')) {
            ++m_at;
            whole = false;
            if (m_at < m_text.size() && (m_text[m_at] == '+' || m_text[m_at] == '-'))
                ++m_at;
            if (!digits())
                return false;
        }
        // A whole number of up to 18 digits fits 64 bits; any other may be
        // past what a double holds, which the parse refuses: its own
        // reader judges that number (rare in a service's answers).
        const std::string_view token = m_text.substr(from, m_at - from);
        return (whole && token.size() <= 18) || Json::accept(token.begin(), token.end());
    }

    // Four hex digits at `at`, their value in `unit`.
    bool hex4(std::size_t at, unsigned &unit) const
    {
        if (at + 4 > m_text.size())
            return false;
        unit = 0;
        for (std::size_t i = at; i < at + 4; ++i) {
            const char c = m_text[i];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0)
                return false;
            unit = unit * 16 + static_cast<unsigned>(digit);
        }
        return true;
    }

    bool escape()
    {
        // At the character after the backslash.
        if (m_at >= m_text.size())
            return false;
        switch (m_text[m_at]) {
        case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
            ++m_at;
            return true;
        case 'u':
            break;
        default:
            return false;
        }
        unsigned unit = 0;
        if (!hex4(m_at + 1, unit))
            return false;
        m_at += 5;
        if (unit >= 0xDC00 && unit <= 0xDFFF)
            return false; // a low surrogate alone
        if (unit < 0xD800 || unit > 0xDBFF)
            return true;
        unsigned low = 0;
        if (m_text.substr(m_at, 2) != "\\u" || !hex4(m_at + 2, low) || low < 0xDC00 || low > 0xDFFF)
            return false;
        m_at += 6;
        return true;
    }

    // From an opening quote past its closing one.
    bool string()
    {
        ++m_at;
        while (m_at < m_text.size()) {
            const auto c = static_cast<unsigned char>(m_text[m_at]);
            if (c == '"') {
                ++m_at;
                return true;
            }
            if (c == '\\') {
                ++m_at;
                if (!escape())
                    return false;
            } else if (c < 0x20) {
                return false;
            } else if (c < 0x80) {
                ++m_at;
            } else if (const std::size_t length = channel::utf8SequenceLength(m_text, m_at)) {
                m_at += length; // UTF-8 as RFC 3629 has it, as the parse reads it
            } else {
                return false;
            }
        }
        return false;
    }

    // Whether the key token (quotes and all) names the list's key, escapes
    // read as the parser reads them.
    bool namesKey(std::string_view token) const
    {
        const std::string_view inner = token.substr(1, token.size() - 2);
        if (inner.find('\\') == std::string_view::npos)
            return inner == m_key;
        const std::optional<Json> decoded = parseJson(token);
        return decoded && decoded->is_string() && decoded->get_ref<const std::string &>() == m_key;
    }

    // The value at the current place, `depth` lists and objects deep.
    bool value(int depth)
    {
        if (m_at >= m_text.size())
            return false;
        switch (m_text[m_at]) {
        case '{':
            return object(depth + 1);
        case '[':
            return list(depth + 1);
        case '"':
            return string();
        case 't':
            return literal("true");
        case 'f':
            return literal("false");
        case 'n':
            return literal("null");
        default:
            return (m_text[m_at] == '-' || (m_text[m_at] >= '0' && m_text[m_at] <= '9')) && number();
        }
    }

    // `depth`: this list's own level (1 for the text's own).
    bool list(int depth)
    {
        if (depth > kMaxJsonDepth)
            return false;
        const std::size_t open = m_at;
        // The list split: the text's own when it is one, or its object's
        // under the key (its first, a second one reads the text whole).
        const bool split = (m_bare && depth == 1) || (m_inKeyedValue && depth == 2);
        ++m_at;
        skipSpace();
        if (m_at < m_text.size() && m_text[m_at] == ']') {
            ++m_at;
        } else {
            const bool inKeyedValue = std::exchange(m_inKeyedValue, false);
            for (;;) {
                const std::size_t item = m_at;
                if (!value(depth))
                    return false;
                if (split)
                    m_items.emplace_back(item, m_at - item);
                skipSpace();
                if (m_at >= m_text.size())
                    return false;
                if (m_text[m_at] == ']') {
                    ++m_at;
                    break;
                }
                if (m_text[m_at] != ',')
                    return false;
                ++m_at;
                skipSpace();
            }
            m_inKeyedValue = inKeyedValue;
        }
        if (split)
            m_list.emplace(open, m_at);
        return true;
    }

    bool object(int depth)
    {
        if (depth > kMaxJsonDepth)
            return false;
        ++m_at;
        skipSpace();
        if (m_at < m_text.size() && m_text[m_at] == '}') {
            ++m_at;
            return true;
        }
        for (;;) {
            if (m_at >= m_text.size() || m_text[m_at] != '"')
                return false;
            const std::size_t key = m_at;
            if (!string())
                return false;
            const bool ours = depth == 1 && !m_bare && namesKey(m_text.substr(key, m_at - key)) && ++m_named == 1;
            skipSpace();
            if (m_at >= m_text.size() || m_text[m_at] != ':')
                return false;
            ++m_at;
            skipSpace();
            m_inKeyedValue = ours;
            const bool read = value(depth);
            m_inKeyedValue = false;
            if (!read)
                return false;
            skipSpace();
            if (m_at >= m_text.size())
                return false;
            if (m_text[m_at] == '}') {
                ++m_at;
                return true;
            }
            if (m_text[m_at] != ',')
                return false;
            ++m_at;
            skipSpace();
        }
    }

    std::string_view m_text;
    std::string_view m_key;
    std::size_t m_at = 0;
    bool m_bare = false;
    bool m_inKeyedValue = false; // the value being read is the key's, at the text's first level
    int m_named = 0;
    std::optional<std::pair<std::size_t, std::size_t>> m_list; // the list's first and past-last places
    std::vector<std::pair<std::size_t, std::size_t>> m_items;
};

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
    return ListScanner(text, key).split();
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
