#pragma once

// The nesting limit for JSON that comes from outside. nlohmann's parser does
// not recurse, but copying, comparing, writing and reading a value do, once
// per level: a frame of twenty kilobytes can nest ten thousand levels and
// overflow the stack. Every parse of outside text checks the limit first, on
// the text, without recursion. No message of the service comes near it.
// Free of Qt so the packet decoders and their fuzzers share it.

#include <string_view>

namespace velmina {

constexpr int kMaxJsonDepth = 128;

// True when no list or object in `text` opens more than `limit` levels deep.
// Brackets inside strings do not count; the text need not be valid JSON (the
// parser judges that afterwards).
inline bool jsonDepthWithin(std::string_view text, int limit = kMaxJsonDepth)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : text) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit)
                return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

} // namespace velmina
