/*
 * Turns message text into structures that views can draw, and derives plain forms from the same
 * parsing. parseBlocks first normalises the text, then cuts it into lines and sorts these into
 * blocks such as code, headings, list items and quotes. tokenizeInline works one level lower, on
 * the text of a single block, and takes it as it comes, without normalising. The plain text
 * functions join the two: code blocks keep their text as it is, and other blocks go through the
 * inline tokens. Blocks and tokens hold their own strings, while the matching helpers pass
 * positions and views into the text being read.
 */
#include "models/message_markup.h"

#include "config/site_hosts.h"
#include "utils/text_rules.h"

#include <QtCore/QUrl>
#include <QtCore/QUrlQuery>
#include <array>

namespace velmina {

namespace {

// ---- normalising -----------------------------------------------------------

bool isDroppedControl(char32_t c)
{
    // Tab, line feed and carriage return fall in the gaps between these ranges because
    // normalizeText treats them separately. U+200C and U+200D are left out too, since keepsState
    // lets them through.
    return c <= 0x08 || c == 0x0B || c == 0x0C || (c >= 0x0E && c <= 0x1F) || (c >= 0x7F && c <= 0x9F) || c == 0xAD
           || c == 0x061C || c == 0x200B || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E)
           || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF || (c >= 0xFFF9 && c <= 0xFFFB)
           || (c >= 0xE0000 && c <= 0xE007F);
}

// Covers the general combining blocks only. Marks that belong to other scripts, such as Arabic
// vowel signs, count as ordinary characters in normalizeText, so its limit of one mark per
// character does not touch them.
bool isCombiningMark(char32_t c)
{
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x0483 && c <= 0x0489) || (c >= 0x1AB0 && c <= 0x1AFF)
           || (c >= 0x1DC0 && c <= 0x1DFF) || (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE20 && c <= 0xFE2F);
}

// These are written but neither start a new base character nor use up its mark. In a keycap emoji,
// "1", U+FE0F, U+20E3, the selector leaves "1" as the base, so the final mark is kept.
bool keepsState(char32_t c)
{
    return c == 0x200C || c == 0x200D || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF);
}

// ---- line patterns -----------------------------------------------------------

qsizetype skipSpaces(QStringView s, qsizetype i)
{
    while (i < s.size() && isPatternSpace(s[i].unicode()))
        ++i;
    return i;
}

// "\s+(.+)$" at p: where the group starts, or -1. When only white space is
// left, the greedy run gives its last character to the group.
qsizetype spacesThenRest(QStringView s, qsizetype p)
{
    if (p >= s.size() || !isPatternSpace(s[p].unicode()))
        return -1;
    const qsizetype q = skipSpaces(s, p);
    if (q < s.size())
        return q;
    // For a dash and two spaces, p is 1 and the size is 3, so the group starts at 2 and holds one
    // space. With a single space nothing is left for the group and the match fails.
    return s.size() - p >= 2 ? s.size() - 1 : -1;
}

bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool isHexDigit(QChar c) { return isAsciiDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }
bool isAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// "^\s*```\s*([^`]*)$": the trimmed language, or absent when no fence.
std::optional<QString> matchFence(QStringView line)
{
    const qsizetype i = skipSpaces(line, 0);
    if (!line.sliced(i).startsWith(u"```"))
        return std::nullopt;
    const QStringView rest = line.sliced(i + 3);
    // The rest of the line may hold no backtick, so four backticks in a row, or a line like
    // "```a```", are ordinary text and not a fence.
    if (rest.contains(u'`'))
        return std::nullopt;
    return trimView(rest).toString();
}

// An ordered item's match. Only textStart tells whether it succeeded, because number can be filled
// even when textStart is -1. The number is a view into the line and must be copied before the
// line's text goes away.
struct ListMatch {
    qsizetype textStart = -1;
    QStringView number;
};

// "^\s*[-+•]\s+(.+)$", else "^\s*\*\s+(.+)$".
qsizetype matchUnordered(QStringView line)
{
    const qsizetype i = skipSpaces(line, 0);
    if (i >= line.size())
        return -1;
    const QChar c = line[i];
    if (c != u'-' && c != u'+' && c != u'•' && c != u'*')
        return -1;
    // White space must follow the marker, which is what keeps a line starting with "**bold**" from
    // becoming a list item.
    return spacesThenRest(line, i + 1);
}

// "^\s*(\d+)[.)]\s+(.+)$"
ListMatch matchOrdered(QStringView line)
{
    const qsizetype i = skipSpaces(line, 0);
    qsizetype j = i;
    while (j < line.size() && isAsciiDigit(line[j]))
        ++j;
    if (j == i || j >= line.size() || (line[j] != u'.' && line[j] != u')'))
        return {};
    // In "12) milk" the digits end at 2 and the text starts at 4. The number stays text, so a long
    // run of digits cannot overflow.
    return {spacesThenRest(line, j + 1), line.sliced(i, j - i)};
}

// "^(#{1,6})\s+(.+)$": the level and where the text starts.
std::pair<int, qsizetype> matchHeading(QStringView line)
{
    qsizetype n = 0;
    while (n < line.size() && line[n] == u'#')
        ++n;
    if (n < 1 || n > 6)
        return {0, -1};
    // For "#tag" the level is 1 but the start is -1, so callers must test the start and not the
    // level.
    return {static_cast<int>(n), spacesThenRest(line, n)};
}

// "^\s*>\s?(.*)$": where the quoted text starts, or -1.
qsizetype matchQuote(QStringView line)
{
    const qsizetype i = skipSpaces(line, 0);
    if (i >= line.size() || line[i] != u'>')
        return -1;
    // Takes at most one space, so deeper indentation stays in the quoted text. A lone ">" gives
    // the line's size, which is a valid start for an empty quote.
    qsizetype k = i + 1;
    if (k < line.size() && isPatternSpace(line[k].unicode()))
        ++k;
    return k;
}

bool isListItem(const MessageMarkupBlock &block)
{
    return block.kind == MessageMarkupBlockKind::unorderedListItem || block.kind == MessageMarkupBlockKind::orderedListItem;
}

// ---- inline ------------------------------------------------------------------

// The first occurrence of a needle at or after a position. Callers ask with
// positions that never go back, so each needle's text is scanned about once
// in all: without this, a text full of unmatched openers ("[[[[…") would be
// scanned once per opener.
class NextOccurrence {
public:
    // Keeps views only, so the searched text must outlive this object.
    NextOccurrence(QStringView text, QStringView needle) : m_text(text), m_needle(needle) {}

    qsizetype from(qsizetype position)
    {
        // The last answer still holds for a position between the earlier start and the hit, or for
        // a later one when there was no hit. With "a**b**" and the needle "**", from(0) finds 1,
        // from(1) reuses it and from(2) searches again and finds 4. A position that did go back
        // would only cost a new search.
        if (m_known && position >= m_from && (m_at < 0 || position <= m_at))
            return m_at;
        m_known = true;
        m_from = position;
        m_at = position > m_text.size() ? -1 : m_text.indexOf(m_needle, position);
        return m_at;
    }

private:
    QStringView m_text;
    QStringView m_needle;
    bool m_known = false;
    qsizetype m_from = 0;
    qsizetype m_at = -1;
};

struct EmphasisMark {
    QStringView mark;
    MessageInlineKind kind;
};

// Order matters: the first mark that finds a closer wins, so a longer mark must stand before the
// shorter ones it begins with. With "*" first, "**a**" could not become one bold token.
// tokenizeInline keeps one closer per entry at the same index, so a change here needs the same
// change there.
constexpr std::array<EmphasisMark, 9> kEmphasisMarks{{
    {u"||", MessageInlineKind::spoiler},
    {u"***", MessageInlineKind::boldItalic},
    {u"___", MessageInlineKind::boldItalic},
    {u"**", MessageInlineKind::bold},
    {u"__", MessageInlineKind::bold},
    {u"~~", MessageInlineKind::strikethrough},
    {u"`", MessageInlineKind::code},
    {u"*", MessageInlineKind::bold},
    {u"_", MessageInlineKind::italic},
}};

bool startsWithCI(QStringView s, qsizetype at, QStringView prefix)
{
    // The size test comes first because sliced must not reach past the end.
    return at + prefix.size() <= s.size() && s.sliced(at, prefix.size()).compare(prefix, Qt::CaseInsensitive) == 0;
}

// "https?://" (letter case ignored) at `at`: the position after it, or -1.
qsizetype matchScheme(QStringView s, qsizetype at)
{
    if (!startsWithCI(s, at, u"http"))
        return -1;
    qsizetype q = at + 4;
    if (q < s.size() && (s[q] == u's' || s[q] == u'S'))
        ++q;
    return s.sliced(q).startsWith(u"://") ? q + 3 : -1;
}

// "^(?:(?:https?://[^/\s]+)?/story/([a-fA-F0-9]{24}))", letter case ignored:
// the end of the match, or -1.
qsizetype matchStory(QStringView s, qsizetype at)
{
    // The scheme and host are optional. If the scheme has no host after it, p stays at the start
    // and the "/story/" test fails.
    qsizetype p = at;
    const qsizetype afterScheme = matchScheme(s, at);
    if (afterScheme >= 0) {
        qsizetype h = afterScheme;
        while (h < s.size() && s[h] != u'/' && !isPatternSpace(s[h].unicode()))
            ++h;
        if (h > afterScheme)
            p = h;
    }
    if (!startsWithCI(s, p, u"/story/"))
        return -1;
    p += 7;
    if (p + 24 > s.size())
        return -1;
    for (qsizetype k = p; k < p + 24; ++k)
        if (!isHexDigit(s[k]))
            return -1;
    // The match always ends with the 24 digits, which lets the caller take the id as the last 24
    // characters. What follows them is not examined.
    return p + 24;
}

// "^https?://[^\s]+" without trailing ".,!?;:": the end, or -1.
qsizetype matchUrl(QStringView s, qsizetype at)
{
    const qsizetype afterScheme = matchScheme(s, at);
    if (afterScheme < 0)
        return -1;
    qsizetype end = afterScheme;
    while (end < s.size() && !isPatternSpace(s[end].unicode()))
        ++end;
    if (end == afterScheme)
        return -1;
    while (end > at && QStringView(u".,!?;:").contains(s[end - 1]))
        --end;
    return end;
}

bool isMentionChar(QChar c) { return isAsciiLetter(c) || isAsciiDigit(c) || c == u'_' || c == u'.' || c == u'-'; }

bool isCommandChar(QChar c)
{
    const char16_t u = c.unicode();
    // The range holds the Russian letters from U+0410 to U+044F. U+0401 and U+0451 lie outside it
    // and are named separately.
    return isAsciiLetter(c) || isAsciiDigit(c) || c == u'_' || (u >= 0x0410 && u <= 0x044F) || u == 0x0401 || u == 0x0451;
}

// A marker character and at least one of `accept` after it: the end, or -1.
template <typename Accept>
qsizetype matchRun(QStringView s, qsizetype at, QChar marker, Accept accept)
{
    // Reads s[at] without a check, so the position must lie inside the text. A marker with nothing
    // acceptable after it is no match.
    if (s[at] != marker)
        return -1;
    qsizetype end = at + 1;
    while (end < s.size() && accept(s[end]))
        ++end;
    return end > at + 1 ? end : -1;
}

// Collects tokens in reading order. Plain text arrives a character at a time and is held back
// until another token or the end comes, so a run of it becomes one token.
class TokenList {
public:
    void add(MessageInlineKind kind, QStringView text, std::optional<QString> target = std::nullopt)
    {
        if (text.isEmpty())
            return;
        // Pending text stands before this token in the message, so it has to be stored first.
        flushText();
        m_tokens.append({kind, text.toString(), std::move(target)});
    }
    void addText(QStringView text) { m_pendingText += text; }
    // Flushes the text still pending and moves the list out, so it is the last call on the object.
    QList<MessageInlineToken> take()
    {
        flushText();
        return std::move(m_tokens);
    }

private:
    void flushText()
    {
        if (m_pendingText.isEmpty())
            return;
        if (!m_tokens.isEmpty() && m_tokens.last().kind == MessageInlineKind::text)
            m_tokens.last().text += m_pendingText;
        else
            m_tokens.append({MessageInlineKind::text, m_pendingText, std::nullopt});
        m_pendingText.clear();
    }

    QList<MessageInlineToken> m_tokens;
    QString m_pendingText;
};

QString joinedTokenTexts(const QString &text)
{
    QString out;
    for (const MessageInlineToken &token : MessageMarkup::tokenizeInline(text))
        out += token.text;
    return out;
}

} // namespace

// Accepts two forms: 43 characters from letters, digits, "_" and "-", or "public." followed by 24
// lower case hex digits, 31 characters in all.
bool isStickerPackCode(QStringView code)
{
    if (code.size() == 43) {
        for (QChar c : code)
            if (!(isAsciiLetter(c) || isAsciiDigit(c) || c == u'_' || c == u'-'))
                return false;
        return true;
    }
    if (code.size() != 31 || !code.startsWith(u"public."))
        return false;
    for (QChar c : code.sliced(7))
        if (!(isAsciiDigit(c) || (c >= u'a' && c <= u'f')))
            return false;
    return true;
}

// Walks the text by code point, unifies tabs and separators, drops invisible controls and keeps at
// most one combining mark per base character. Carriage returns stay, as parseBlocks deals with
// line ends.
QString MessageMarkup::normalizeText(const QString &text)
{
    if (text.isEmpty())
        return text;
    // The copy is started only at the first change: most texts need none.
    QString out;
    bool copying = false;
    bool afterBase = false;
    bool markWritten = false;
    const qsizetype n = text.size();
    const QChar *data = text.constData();
    // Does nothing while the output would still equal the input. The first difference copies
    // everything before it. Each replacement is no longer than what it replaces, so reserving n is
    // enough.
    auto write = [&](qsizetype at, qsizetype length, QStringView replacement) {
        const bool same = replacement.size() == length && QStringView(data + at, length) == replacement;
        if (!copying && same)
            return;
        if (!copying) {
            out.reserve(n);
            out.append(data, at);
            copying = true;
        }
        out.append(replacement);
    };
    // Once copying has begun, leaving a character out means simply not appending it. Before that,
    // the copy must start here or the character would survive in the returned original.
    auto drop = [&](qsizetype at) {
        if (!copying) {
            out.reserve(n);
            out.append(data, at);
            copying = true;
        }
    };

    for (qsizetype i = 0; i < n;) {
        char32_t cp = data[i].unicode();
        qsizetype length = 1;
        // Only a complete pair is joined. A lone surrogate is handled as one ordinary character
        // and kept.
        if (QChar::isHighSurrogate(cp) && i + 1 < n && data[i + 1].isLowSurrogate()) {
            cp = QChar::surrogateToUcs4(data[i], data[i + 1]);
            length = 2;
        }
        const QStringView original(data + i, length);
        if (cp == 0x2028 || cp == 0x2029) {
            write(i, length, u"\n");
            afterBase = markWritten = false;
        } else if (isDroppedControl(cp)) {
            // The mark state is left alone, so a mark after a dropped control still belongs to the
            // character before it.
            drop(i);
        } else if (cp == u'\t') {
            write(i, length, u" ");
            afterBase = markWritten = false;
        } else if (cp == u'\n' || cp == u'\r') {
            write(i, length, original);
            afterBase = markWritten = false;
        } else if (isCombiningMark(cp)) {
            // For "a" with two marks, the first is written and the second dropped. A mark at the
            // start of a line or after a space has no base and is dropped as well.
            if (afterBase && !markWritten) {
                write(i, length, original);
                markWritten = true;
            } else {
                drop(i);
            }
        } else {
            write(i, length, original);
            if (cp == u' ') {
                afterBase = markWritten = false;
            } else if (!keepsState(cp)) { // joiners and variation selectors leave it
                afterBase = true;
                markWritten = false;
            }
        }
        i += length;
    }
    return copying ? out : text;
}

// Each line goes to the first rule that accepts it, so the order of the tests in handleLine
// decides what a line becomes. Normalising comes first and therefore applies to code too.
QList<MessageMarkupBlock> MessageMarkup::parseBlocks(const QString &text)
{
    const QString normalized = normalizeText(text);
    QList<MessageMarkupBlock> blocks;
    bool insideCode = false;
    QString codeText;
    // Tells "no line yet" from "one empty line", which codeText alone cannot. Code lines "" and
    // "a" must give "\na", with the empty first line kept.
    bool codeHasLines = false;
    QString codeLanguage;

    auto closeCode = [&] {
        MessageMarkupBlock block{MessageMarkupBlockKind::code, codeText, 0, std::nullopt, std::nullopt};
        if (!codeLanguage.isEmpty())
            block.language = codeLanguage;
        blocks.append(std::move(block));
        codeText.clear();
        codeHasLines = false;
        codeLanguage.clear();
    };

    auto handleLine = [&](QStringView line) {
        // Tested before anything else, since a fence is the only thing that ends a code block.
        // Inside code, a fence with a language also closes the block, and that language is
        // ignored.
        if (const auto language = matchFence(line)) {
            if (insideCode) {
                closeCode();
                insideCode = false;
            } else {
                insideCode = true;
                codeLanguage = *language;
            }
            return;
        }
        if (insideCode) {
            if (codeHasLines)
                codeText += u'\n';
            codeText += line;
            codeHasLines = true;
            return;
        }
        // A run of blank lines leaves one spacer. The spacer also ends a list item, because an
        // indented line after it no longer finds the item as the last block.
        if (isBlankText(line)) {
            if (blocks.isEmpty() || blocks.last().kind != MessageMarkupBlockKind::spacer)
                blocks.append({MessageMarkupBlockKind::spacer, QString(), 0, std::nullopt, std::nullopt});
            return;
        }
        if (const auto [level, start] = matchHeading(line); start >= 0) {
            blocks.append({MessageMarkupBlockKind::heading, line.sliced(start).toString(), level, std::nullopt, std::nullopt});
            return;
        }
        if (const qsizetype start = matchUnordered(line); start >= 0) {
            blocks.append({MessageMarkupBlockKind::unorderedListItem, line.sliced(start).toString(), 0,
                           QStringLiteral("•"), std::nullopt});
            return;
        }
        if (const ListMatch ordered = matchOrdered(line); ordered.textStart >= 0) {
            // The prefix is written with a dot whichever sign the message used: "12) milk" gets
            // "12." and the text "milk".
            blocks.append({MessageMarkupBlockKind::orderedListItem, line.sliced(ordered.textStart).toString(), 0,
                           ordered.number.toString() + u'.', std::nullopt});
            return;
        }
        if (const qsizetype start = matchQuote(line); start >= 0) {
            blocks.append({MessageMarkupBlockKind::quote, line.sliced(start).toString(), 0, std::nullopt, std::nullopt});
            return;
        }
        // An indented line that matched no rule above continues the list item before it, on a new
        // line of the same block. front() needs a non-empty line, so this must stay below the
        // blank line test.
        if ((line.front() == u' ' || line.front() == u'\t') && !blocks.isEmpty() && isListItem(blocks.last())) {
            MessageMarkupBlock &item = blocks.last();
            item.text += u'\n';
            item.text += trimView(line);
            return;
        }
        qsizetype begin = 0;
        while (begin < line.size() && isTrimSpace(line[begin].unicode()))
            ++begin;
        blocks.append({MessageMarkupBlockKind::paragraph, line.sliced(begin).toString(), 0, std::nullopt, std::nullopt});
    };

    // Lines end at "\n", "\r\n" or a lone "\r".
    const QStringView all(normalized);
    qsizetype start = 0;
    // Runs one step past the last character so that the final line, which has no line end, is
    // handled too.
    for (qsizetype i = 0; i <= all.size(); ++i) {
        if (i < all.size() && all[i] != u'\n' && all[i] != u'\r')
            continue;
        handleLine(all.sliced(start, i - start));
        // Skips the second half of "\r\n". Otherwise "a\r\nb" would gain an empty line, and with
        // it a spacer, between its two lines.
        if (i < all.size() && all[i] == u'\r' && i + 1 < all.size() && all[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    // Code whose closing fence never came still becomes a block, so its lines are not lost.
    if (insideCode)
        closeCode();

    // Spacers are wanted only between blocks, so those at either end are cut. A text of blank
    // lines alone gives an empty list.
    qsizetype first = 0, last = blocks.size();
    while (first < last && blocks[first].kind == MessageMarkupBlockKind::spacer)
        ++first;
    while (last > first && blocks[last - 1].kind == MessageMarkupBlockKind::spacer)
        --last;
    if (first > 0 || last < blocks.size())
        blocks = blocks.mid(first, last - first);
    return blocks;
}

// Goes left to right and takes the first construct that fits: escape, named link, story, address,
// mention, command, emphasis, else one plain character. Each turn moves i forward. What a token
// encloses is not parsed again, so "**a _b_**" is one bold token with the text "a _b_".
QList<MessageInlineToken> MessageMarkup::tokenizeInline(const QString &text)
{
    const QStringView s(text);
    const qsizetype n = s.size();
    TokenList tokens;
    NextOccurrence linkMiddle(s, u"](");
    NextOccurrence linkClose(s, u")");
    std::array<NextOccurrence, kEmphasisMarks.size()> closers{
        NextOccurrence(s, kEmphasisMarks[0].mark), NextOccurrence(s, kEmphasisMarks[1].mark),
        NextOccurrence(s, kEmphasisMarks[2].mark), NextOccurrence(s, kEmphasisMarks[3].mark),
        NextOccurrence(s, kEmphasisMarks[4].mark), NextOccurrence(s, kEmphasisMarks[5].mark),
        NextOccurrence(s, kEmphasisMarks[6].mark), NextOccurrence(s, kEmphasisMarks[7].mark),
        NextOccurrence(s, kEmphasisMarks[8].mark)};

    qsizetype i = 0;
    while (i < n) {
        const QChar c = s[i];
        // The next character becomes plain text whatever it is. A backslash at the very end has
        // nothing to escape and stays. For a surrogate pair this adds the first half, and the next
        // turn adds the second to the same pending text.
        if (c == u'\\' && i + 1 < n) {
            tokens.addText(s.sliced(i + 1, 1));
            i += 2;
            continue;
        }
        if (c == u'[') {
            const qsizetype middle = linkMiddle.from(i + 1);
            if (middle > i + 1) {
                const qsizetype close = linkClose.from(middle + 2);
                if (close > middle + 2) {
                    const QStringView address = trimView(s.sliced(middle + 2, close - middle - 2));
                    if (address.startsWith(u"https://") || address.startsWith(u"http://")) {
                        tokens.add(MessageInlineKind::link, s.sliced(i + 1, middle - i - 1), address.toString());
                        i = close + 1;
                        continue;
                    }
                }
            }
        }
        // Bare addresses, mentions and commands count only at the start of a word, so "a@b" holds
        // no mention and "x/y" no command.
        const bool wordStart = i == 0 || isPatternSpace(s[i - 1].unicode()) || s[i - 1] == u'(' || s[i - 1] == u'['
                               || s[i - 1] == u'{';
        if (wordStart) {
            // Must come before the address and command tests, which would otherwise take a story
            // link as an ordinary link or its path as the command "/story".
            if (const qsizetype end = matchStory(s, i); end >= 0) {
                tokens.add(MessageInlineKind::story, s.sliced(i, end - i), s.sliced(end - 24, 24).toString());
                i = end;
                continue;
            }
            if (const qsizetype end = matchUrl(s, i); end >= 0) {
                const QStringView url = s.sliced(i, end - i);
                tokens.add(MessageInlineKind::link, url, url.toString());
                i = end;
                continue;
            }
            if (const qsizetype end = matchRun(s, i, u'@', isMentionChar); end >= 0) {
                tokens.add(MessageInlineKind::mention, s.sliced(i, end - i), s.sliced(i + 1, end - i - 1).toString());
                i = end;
                continue;
            }
            if (const qsizetype end = matchRun(s, i, u'/', isCommandChar); end >= 0) {
                const QStringView command = s.sliced(i, end - i);
                tokens.add(MessageInlineKind::command, command, command.toString());
                i = end;
                continue;
            }
        }
        bool emphasised = false;
        for (std::size_t m = 0; m < kEmphasisMarks.size(); ++m) {
            const QStringView mark = kEmphasisMarks[m].mark;
            if (!s.sliced(i).startsWith(mark))
                continue;
            const qsizetype open = i + mark.size();
            const qsizetype close = closers[m].from(open);
            // An unclosed or blank mark does not end the search, and a shorter mark may still fit.
            // In "***a**" the triple mark finds no closer, so "**" matches and encloses "*a". In
            // "****" each mark fails and the stars stay text.
            if (close < 0)
                continue;
            const QStringView inner = s.sliced(open, close - open);
            if (isBlankText(inner))
                continue;
            tokens.add(kEmphasisMarks[m].kind, inner);
            i = close + mark.size();
            emphasised = true;
            break;
        }
        if (emphasised)
            continue;
        tokens.addText(s.sliced(i, 1));
        ++i;
    }
    return tokens.take();
}

QString MessageMarkup::plainText(const QString &text)
{
    if (text.isEmpty())
        return text;
    bool hinted = false;
    for (QChar c : text) {
        // A text with none of these characters skips the parsing and comes back exactly as given,
        // neither normalised nor trimmed.
        if (QStringView(u"*_~`#>|[").contains(c)) {
            hinted = true;
            break;
        }
    }
    if (!hinted)
        return text;
    QStringList kept;
    for (const MessageMarkupBlock &block : parseBlocks(text)) {
        if (block.kind == MessageMarkupBlockKind::spacer)
            continue;
        QString body = block.kind == MessageMarkupBlockKind::code ? block.text : joinedTokenTexts(block.text);
        // The prefix is added before the blank test, so a list item keeps its line even when its
        // own text is blank.
        if (block.prefix && !isBlankText(*block.prefix))
            body = *block.prefix + u' ' + body;
        if (isBlankText(body))
            continue;
        kept.append(trimText(body));
    }
    return kept.join(u'\n');
}

// The text of one block, with its prefix if it has one. Unlike plainText it neither trims the
// result nor leaves out blank blocks.
QString markupBlockPlainText(const MessageMarkupBlock &block)
{
    QString out;
    if (block.prefix)
        out = *block.prefix + u' ';
    out += block.kind == MessageMarkupBlockKind::code ? block.text : joinedTokenTexts(block.text);
    return out;
}

// Works on the raw text, so all other markup stays in the result. Text between the masked parts is
// copied in stretches, with copiedUpTo marking where the next one starts.
QString MessageMarkup::maskSpoilers(const QString &text)
{
    if (!text.contains(QLatin1String("||")))
        return text;
    // "\|\|(?=[^|])(.+?)\|\|", "." matching line breaks too.
    const QStringView s(text);
    QString out;
    qsizetype copiedUpTo = 0;
    qsizetype i = s.indexOf(u"||");
    while (i >= 0 && i + 2 < s.size()) {
        // Moves on by one so that the last two bars of a longer run open the spoiler. In "|||a||"
        // the opener is at 1, and the result is "|" and three blocks.
        if (s[i + 2] == u'|') {
            i = s.indexOf(u"||", i + 1);
            continue;
        }
        // Starts at i + 3 because the hidden part needs at least one character, the one at i + 2.
        const qsizetype close = s.indexOf(u"||", i + 3);
        if (close < 0)
            break; // no later pair can close either
        // The mask follows the trimmed length only within 3 to 12: one hidden character shows as 3
        // blocks and twenty show as 12.
        const qsizetype length = std::clamp<qsizetype>(trimView(s.sliced(i + 2, close - i - 2)).size(), 3, 12);
        out += s.sliced(copiedUpTo, i - copiedUpTo);
        out += QString(length, QChar(0x2592));
        copiedUpTo = close + 2;
        i = s.indexOf(u"||", copiedUpTo);
    }
    // A masked pair moves copiedUpTo past its closer, so zero means nothing was replaced.
    if (copiedUpTo == 0)
        return text;
    out += s.sliced(copiedUpTo);
    return out;
}

// The whole trimmed text must be the link; a link within a sentence gives nothing.
std::optional<QString> stickerPackCodeFromLink(const QString &text)
{
    const QUrl url(trimText(text));
    // port() is -1 only when the address names no port, so even an explicit 443 is refused. The
    // path must be exactly "/", so an address without that slash is refused too.
    if (!url.isValid() || url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0
        || !isSiteHost(url.host()) || !url.userInfo().isEmpty() || url.port() != -1 || url.path() != QLatin1String("/"))
        return std::nullopt;
    const QStringList values = QUrlQuery(url).allQueryItemValues(QStringLiteral("stickerPack"), QUrl::FullyDecoded);
    // When the parameter is repeated, the last value alone is checked and returned.
    if (values.isEmpty() || !isStickerPackCode(values.last()))
        return std::nullopt;
    return values.last();
}

} // namespace velmina
