#pragma once

// Reads a large JSON record item by item: the record's text is read by
// simdjson where the build has it (several times faster than nlohmann's own
// reader on tens of megabytes), and only one item at a time is ever a
// nlohmann tree, so the whole record never is.

#include "utils/json.h"

#include <functional>
#include <string_view>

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

} // namespace velmina
