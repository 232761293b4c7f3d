#pragma once

// Reads a large JSON record item by item: the record's text is read by
// simdjson where the build has it (several times faster than nlohmann's own
// reader on tens of megabytes), and only one item at a time is ever a
// nlohmann tree, so the whole record never is.

#include "utils/json.h"

#include <QtCore/QByteArray>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#ifdef VELMINA_HAVE_SIMDJSON
namespace simdjson::dom {
class element;
}
#endif

namespace velmina {

// Hands `each` every item of the list `text` holds, or of the list its
// object holds under `key`, in order. False when the text is not JSON of
// that shape (nothing is handed then). The nesting limit of outside text
// holds.
bool forEachJsonListItem(std::string_view text, std::string_view key, const std::function<void(const Json &)> &each);

#ifdef VELMINA_HAVE_SIMDJSON
// The value nlohmann's reader would have built: non-negative whole numbers
// unsigned, a repeated key keeping its last value (in its first place).
Json jsonOf(simdjson::dom::element element);
// The same into `out`, unless a list or object nests more than `maxDepth`
// levels deep (false then, as jsonDepthWithin judges the text): a parse
// that checks its limit on the tree instead of a second pass over the text.
bool jsonOfWithin(simdjson::dom::element element, int maxDepth, Json &out);
#endif

// The places of the items of the list a JSON text is, or of its object's
// list under one key, and the text with that list left empty.
struct SplitJsonList {
    std::string rest;
    std::vector<std::pair<std::size_t, std::size_t>> items; // offset and length in the text
    int itemDepth = 1; // the items' level in the text: 1 in a bare list, 2 in an object's
};
// Absent where `text` is not JSON (as parseJson judges it, the nesting limit
// of outside text included), or neither a list nor an object that names
// `key` once and holds a list there: such a text is read whole.
std::optional<SplitJsonList> splitJsonList(std::string_view text, std::string_view key);

// A long list of JSON items, each made a tree only while it is read: the
// items' text as it came (a long answer is then never one tree in memory),
// or a tree that the caller keeps alive while this reads it (synchronous
// callers that hold the list whole anyway).
class JsonItems {
public:
    JsonItems() = default;
    // Borrows `list` (its items; nothing when it is not a list).
    JsonItems(const Json &list) : m_tree(list.is_array() ? &list : nullptr) {} // NOLINT: a view of a tree
    // Owns `list`.
    explicit JsonItems(std::shared_ptr<const Json> list)
        : m_tree(list && list->is_array() ? list.get() : nullptr)
        , m_owned(std::move(list))
    {
    }
    // The items at `places` in `text`, each handed to `shape` once it is a tree.
    JsonItems(QByteArray text, std::vector<std::pair<std::size_t, std::size_t>> places,
              std::function<void(Json &)> shape);

    std::size_t size() const { return m_tree ? m_tree->size() : m_places.size(); }
    bool empty() const { return size() == 0; }

    // One item as a tree, for as long as this lives.
    class Item {
    public:
        const Json &operator*() const { return m_tree ? *m_tree : m_parsed; }
        const Json *operator->() const { return &**this; }

    private:
        friend class JsonItems;
        Json m_parsed;
        const Json *m_tree = nullptr;
    };
    Item at(std::size_t i) const;
    // The items as one tree.
    Json toJson() const;

private:
    const Json *m_tree = nullptr;
    std::shared_ptr<const Json> m_owned;
    QByteArray m_text;
    std::vector<std::pair<std::size_t, std::size_t>> m_places;
    std::function<void(Json &)> m_shape;
};

} // namespace velmina
