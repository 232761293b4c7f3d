/*
 * Looks up a message's parsed text in the message's own cache and, on a miss, parses and stores
 * it. A text holding streamed events is first joined back into one reply and one reasoning text;
 * any other text goes on as it is. Action blocks are cut out before diff summaries, so a summary
 * inside an action's body stays in that payload and is not counted. The markup blocks are made
 * from what remains. Parsing runs outside the cache's lock, which is held only during a lookup or
 * a store.
 */
#include "models/message_text_presentation.h"

#include "models/message.h"
#include "utils/json.h"
#include "utils/text_rules.h"

#include <charconv>

namespace velmina {

namespace {

// ASCII only; QChar::isLetterOrNumber would also take letters of other scripts into an action's
// kind.
bool isWordChar(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_';
}

// Gives `i` back unchanged when no blank stands there; cutDiffSummaries relies on that to notice a
// missing blank.
qsizetype skipPatternSpaces(QStringView s, qsizetype i)
{
    while (i < s.size() && isPatternSpace(s[i].unicode()))
        ++i;
    return i;
}

qsizetype skipDigits(QStringView s, qsizetype i)
{
    while (i < s.size() && s[i] >= u'0' && s[i] <= u'9')
        ++i;
    return i;
}

// "```(action_\w+)(?:\s+([^\n]*))?\n?(.*?)(?:```|$)", "." matching line feeds.
// Appends the actions to `actions` and gives the text without them.
QString cutActions(QStringView s, QList<AiAction> &actions)
{
    QString rest;
    qsizetype copiedUpTo = 0;
    qsizetype search = 0;
    const qsizetype n = s.size();
    for (qsizetype start; (start = s.indexOf(u"```action_", search)) >= 0;) {
        const qsizetype wordStart = start + 10;
        qsizetype p = wordStart;
        while (p < n && isWordChar(s[p]))
            ++p;
        // At least one word character must follow the prefix; otherwise the text stays and the
        // search resumes one character on.
        if (p == wordStart) {
            search = start + 1;
            continue;
        }
        AiAction action;
        // Skips the backquotes but keeps "action_": "```action_run Build", a line "make" and a
        // closing fence give the kind "action_run", the title "Build" and the payload "make".
        action.kind = s.sliced(start + 3, p - start - 3).toString();
        if (p < n && isPatternSpace(s[p].unicode())) {
            // The blank run may cross line feeds; the title is what follows it
            // up to the end of that line.
            const qsizetype titleStart = skipPatternSpaces(s, p);
            qsizetype titleEnd = s.indexOf(u'\n', titleStart);
            if (titleEnd < 0)
                titleEnd = n;
            action.title = trimView(s.sliced(titleStart, titleEnd - titleStart)).toString();
            p = titleEnd;
        }
        if (p < n && s[p] == u'\n')
            ++p;
        // Without a closing fence the block runs to the end of the text, so an action that is
        // still arriving is reported too.
        const qsizetype close = s.indexOf(u"```", p);
        const qsizetype payloadEnd = close >= 0 ? close : n;
        const qsizetype end = close >= 0 ? close + 3 : n;
        action.payload = trimView(s.sliced(p, payloadEnd - p)).toString();
        // Tests the whole match rather than `close`: a fence that ends the text on the title line
        // lies before `p`, where the search above no longer sees it.
        action.closed = s.sliced(start, end - start).endsWith(u"```");
        actions.append(std::move(action));
        rest += s.sliced(copiedUpTo, start - copiedUpTo);
        copiedUpTo = end;
        search = end;
    }
    // Each cut ends past its start, so zero here means that nothing matched.
    if (copiedUpTo == 0)
        return s.toString();
    rest += s.sliced(copiedUpTo);
    return rest;
}

std::optional<qint64> parseCount(QStringView digits)
{
    qint64 value = 0;
    for (QChar c : digits) {
        // Checked before multiplying, so the next step cannot overflow whatever the digit; the
        // largest count accepted is 9223372036854775799.
        if (value > (std::numeric_limits<qint64>::max() - 9) / 10)
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

// "\[DiffSummary\s+files=(\d+)\s+added=(\d+)\s+removed=(\d+)(?:\])?": cut out,
// the last one's numbers kept.
QString cutDiffSummaries(QStringView s, AiParsedContent &content)
{
    QString rest;
    qsizetype copiedUpTo = 0;
    qsizetype search = 0;
    for (qsizetype start; (start = s.indexOf(u"[DiffSummary", search)) >= 0;) {
        // Set before matching, so that a failed match resumes one character on and the loop always
        // advances; a full match overwrites it below.
        search = start + 1;
        QStringView groups[3];
        qsizetype p = start + 12;
        bool matched = true;
        for (int g = 0; g < 3 && matched; ++g) {
            static constexpr QStringView labels[] = {u"files=", u"added=", u"removed="};
            const qsizetype afterBlank = skipPatternSpaces(s, p);
            // Each label needs a blank before it, and the order is fixed: "[DiffSummary added=1
            // files=2" fails at the first label and stays in the text.
            if (afterBlank == p || !s.sliced(afterBlank).startsWith(labels[g])) {
                matched = false;
                break;
            }
            const qsizetype digitsStart = afterBlank + labels[g].size();
            p = skipDigits(s, digitsStart);
            if (p == digitsStart)
                matched = false;
            groups[g] = s.sliced(digitsStart, p - digitsStart);
        }
        if (!matched)
            continue;
        if (p < s.size() && s[p] == u']')
            ++p;
        // "[DiffSummary files=3 added=10 removed=2]" gives 3, 10 and 2. A later summary overwrites
        // all three; a number too large becomes absent, yet its summary is still cut.
        content.filesChanged = parseCount(groups[0]);
        content.linesAdded = parseCount(groups[1]);
        content.linesRemoved = parseCount(groups[2]);
        rest += s.sliced(copiedUpTo, start - copiedUpTo);
        copiedUpTo = p;
        search = p;
    }
    if (copiedUpTo == 0)
        return s.toString();
    rest += s.sliced(copiedUpTo);
    return rest;
}

} // namespace

AiParsedContent AiMessageParser::parseContent(const QString &text, const QString &reasoning)
{
    AiParsedContent content;
    const QString withoutActions = cutActions(text, content.actions);
    const QString withoutSummaries = cutDiffSummaries(withoutActions, content);
    content.reasoning = trimText(reasoning);
    content.text = trimText(withoutSummaries);
    return content;
}

AiParsedContent AiMessageParser::parse(const QString &text)
{
    if (!text.contains(QLatin1String("data: {\"")))
        return parseContent(text, QString());
    QString reasoning;
    QString reply;
    for (QStringView rawLine : QStringView(text).split(u'\n')) {
        const QStringView line = trimView(rawLine);
        // The line is already trimmed, so a bare "data: " has lost its blank and is skipped here;
        // what passes has at least the six characters sliced off below.
        if (line.isEmpty() || !line.startsWith(u"data: "))
            continue;
        const QStringView data = trimView(line.sliced(6));
        if (data == u"[DONE]")
            continue;
        const auto event = parseJson(data.toUtf8());
        // An event that does not parse, such as a last line cut short, is dropped without losing
        // the others.
        if (!event || !event->is_object())
            continue;
        const Json *choices = readArray(*event, {"choices"});
        if (!choices || choices->empty())
            continue;
        const Json *delta = readObject(choices->front(), {"delta"});
        if (!delta)
            continue;
        const Json *part = field(*delta, "reasoning_content");
        // Only a non-empty string adds to the result; a null or a number adds nothing.
        if (part && part->is_string() && !part->get_ref<const std::string &>().empty())
            reasoning += textForm(*part);
        part = field(*delta, "content");
        if (part && part->is_string() && !part->get_ref<const std::string &>().empty())
            reply += textForm(*part);
    }
    // Parsed only once all pieces are joined, because a fence or a summary may be split across
    // events.
    return parseContent(reply, reasoning);
}

std::shared_ptr<const MessageTextPresentation> MessageTextPresentation::of(const Message &message, const QString &text)
{
    if (auto cached = message.presentations.find(text))
        return cached;
    // Filled completely before it is stored; from then on it is shared and reachable only as
    // const.
    auto presentation = std::make_shared<MessageTextPresentation>();
    presentation->content = AiMessageParser::parse(text);
    presentation->blocks = MessageMarkup::parseBlocks(presentation->content.text);
    message.presentations.store(text, presentation);
    return presentation;
}

// The pointer is copied under the lock, so the caller's presentation outlives a later eviction.
std::shared_ptr<const MessageTextPresentation> MessagePresentationCache::find(const QString &text) const
{
    std::lock_guard lock(m_mutex);
    for (int i = 0; i < m_count; ++i)
        if (m_entries[i].text == text)
            return m_entries[i].presentation;
    return nullptr;
}

void MessagePresentationCache::store(const QString &text, std::shared_ptr<const MessageTextPresentation> presentation) const
{
    std::lock_guard lock(m_mutex);
    // When full, the older entry makes way: after A and B, storing C leaves B and C. Lookups do
    // not reorder entries, so age counts from storing, not from last use.
    if (m_count >= 2) {
        m_entries[0] = std::move(m_entries[1]);
        m_count = 1;
    }
    m_entries[m_count++] = {text, std::move(presentation)};
}

} // namespace velmina
