#pragma once

// How a post's or a comment's text is read when it is shown: the text is
// stored as typed, and its markup (quotes, bullets, headings, bold, italic,
// links, hashtags, mentions) is a display convention only, read here and
// nowhere else. A cut preview of a card's text is made here too.

#include <QtCore/QString>
#include <QtCore/QUrl>
#include <vector>

namespace velmina {

enum class PostLineKind { plain, quote, bullet, heading };

struct PostTextLine {
    PostLineKind kind = PostLineKind::plain;
    QString content; // without its marker
};

// One marker per line: "> ", "- " or "## ", tested in that order.
PostTextLine classifyPostLine(const QString &line);

struct PostTextSpan {
    enum class Style { plain, bold, italic };
    // What a tap on the span does; none when it is not tappable.
    enum class Tap { none, link, hashtag, mention };
    QString text;
    Style style = Style::plain;
    Tap tap = Tap::none;
    // The link to open, the hashtag with "#" or the name without "@".
    QString target;
};

// The line cut into spans, left to right, matches never overlapping. A
// hashtag or mention is tappable only when its kind is asked for; a link
// only when it parses with an http(s) scheme and a host.
std::vector<PostTextSpan> postTextSpans(const QString &line, bool hashtags, bool mentions);

inline constexpr int kPostPreviewLines = 6;
inline constexpr int kPostPreviewGraphemes = 360;

// The first 6 lines, cut to 360 user-perceived characters.
QString postTextPreview(const QString &text);
// Whether a card shows the preview (with "…" and the control) rather than
// the whole text.
bool postTextCollapsible(const QString &text);

} // namespace velmina
