/*
 * Splits text into pieces a view can draw, without changing the text itself. classifyPostLine
 * strips a line's marker, and postTextSpans cuts a line into styled or tappable spans by walking
 * the matches of one shared pattern and filling the gaps with plain spans. postTextPreview and
 * postTextCollapsible work on the raw text, markers included.
 */
#include "services/posts/post_markup.h"

#include "utils/grapheme_text.h"

#include <QtCore/QRegularExpression>

namespace velmina {

PostTextLine classifyPostLine(const QString &line)
{
    // The space belongs to the marker, so "-5" and "##x" stay plain lines.
    if (line.startsWith(QLatin1String("> ")))
        return {PostLineKind::quote, line.mid(2)};
    if (line.startsWith(QLatin1String("- ")))
        return {PostLineKind::bullet, line.mid(2)};
    if (line.startsWith(QLatin1String("## ")))
        return {PostLineKind::heading, line.mid(3)};
    return {PostLineKind::plain, line};
}

namespace {

// A pattern, not shown.
const QRegularExpression &postTextPattern()
{
    // Alternatives are tried left to right at each position. Bold and italic alone have capture
    // groups, of at least one character, which is how postTextSpans tells them from the rest.
    static const QRegularExpression pattern(QString::fromUtf8(
        "\\*\\*([^*\\n]{1,2000})\\*\\*|_([^_\\n]{1,2000})_|https?://[^\\s<>]+|#[а-яА-ЯёЁa-zA-Z0-9_]{1,64}|@[A-Za-z0-9_]{3,32}"));
    return pattern;
}

// Takes the matches without a capture group; what starts with neither "http" nor "#" can only be a
// mention. A match that fails its test stays in the line as plain text.
PostTextSpan wholeMatch(const QString &match, bool hashtags, bool mentions)
{
    PostTextSpan span{match};
    if (match.startsWith(QLatin1String("http"))) {
        const QUrl url(match, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http")) && !url.host().isEmpty()) {
            span.tap = PostTextSpan::Tap::link;
            span.target = match;
        }
    } else if (match.startsWith(QLatin1Char('#'))) {
        if (hashtags) {
            span.tap = PostTextSpan::Tap::hashtag;
            span.target = match;
        }
    } else if (mentions) {
        span.tap = PostTextSpan::Tap::mention;
        span.target = match.mid(1);
    }
    return span;
}

} // namespace

std::vector<PostTextSpan> postTextSpans(const QString &line, bool hashtags, bool mentions)
{
    std::vector<PostTextSpan> spans;
    // Everything before this position is already in spans: "a **b** c" gives plain "a ", bold "b"
    // and plain " c".
    qsizetype at = 0;
    auto plainUpTo = [&](qsizetype end) {
        if (end > at)
            spans.push_back(PostTextSpan{line.mid(at, end - at)});
    };
    QRegularExpressionMatchIterator matches = postTextPattern().globalMatch(line);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        plainUpTo(match.capturedStart());
        if (match.capturedLength(1) > 0)
            spans.push_back(PostTextSpan{match.captured(1), PostTextSpan::Style::bold});
        else if (match.capturedLength(2) > 0)
            spans.push_back(PostTextSpan{match.captured(2), PostTextSpan::Style::italic});
        else
            spans.push_back(wholeMatch(match.captured(), hashtags, mentions));
        at = match.capturedEnd();
    }
    plainUpTo(line.size());
    return spans;
}

QString postTextPreview(const QString &text)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    return leftGraphemes(lines.mid(0, kPostPreviewLines).join(QLatin1Char('\n')), kPostPreviewGraphemes);
}

// The preview is a beginning of the text, so being shorter means that something was cut.
bool postTextCollapsible(const QString &text) { return postTextPreview(text).size() < text.size(); }

} // namespace velmina
