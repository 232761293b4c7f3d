#pragma once

// UTF-8 <-> UTF-16 conversion for text that crosses the host/app border.
// The strict forms refuse anything that is not well-formed: overlong UTF-8,
// surrogates encoded in UTF-8, code points above U+10FFFF, truncated
// sequences, and unpaired surrogates in UTF-16.

#include <optional>
#include <string>
#include <string_view>

namespace velmina::channel {

bool isValidUtf8(std::string_view text);
// The length of the well-formed sequence starting at `pos` (1 to 4 bytes),
// 0 where none does (`pos` inside the text).
std::size_t utf8SequenceLength(std::string_view text, std::size_t pos);

std::optional<std::u16string> utf8ToUtf16(std::string_view text);
std::optional<std::string> utf16ToUtf8(std::u16string_view text);

// Never fails: each ill-formed UTF-8 sequence (its longest prefix that could
// have begun a valid sequence, at least one byte) becomes U+FFFD. For
// arguments and paths the host forwards as they came, where a damaged
// character must not cost the whole text.
std::u16string utf8ToUtf16Lossy(std::string_view text);

} // namespace velmina::channel
