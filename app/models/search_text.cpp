/*
 * Prepares text for local search and answers small yes-or-no questions about links, pin notices,
 * group events and read marks. A query enters through tokens, which trims and normalises it and
 * may add a second reading typed on the Russian layout. The text of a message comes from
 * messageSearchText with its case kept, so it has to pass through SearchText::normalize before it
 * can be compared with those tokens. The JSON and record overloads hand a plain pointer to one
 * shared helper, so both forms of a message follow the same rule. Nothing is remembered between
 * calls, apart from constant tables built once.
 */
#include "models/search_text.h"

#include "models/message.h"

#include "l10n/tr.h"
#include "utils/text_rules.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QUrl>

namespace velmina {

namespace {

// The Russian letter on the same key as an unshifted US Latin key: a
// keyboard layout, not shown.
char16_t russianLetterOnKey(char16_t key)
{
    // One letter for each key from a to z, in that order, since the key's distance from "a" is the
    // index: "g" is 6 places on and gives "п".
    static constexpr char16_t letters[] = u"фисвуапршолдьтщзйкыегмцчня"; // a … z
    if (key >= u'a' && key <= u'z')
        return letters[key - u'a'];
    switch (key) {
    case u'[': return u'х';
    case u']': return u'ъ';
    case u';': return u'ж';
    case u'\'': return u'э';
    case u',': return u'б';
    case u'.': return u'ю';
    case u'`': return u'ё';
    // Zero means the key carries no Russian letter, and the caller then leaves the character as it
    // is.
    default: return 0;
    }
}

bool hasLatinLetter(QStringView text)
{
    for (QChar c : text)
        if (c >= u'a' && c <= u'z')
            return true;
    return false;
}

bool hasCyrillicLetter(QStringView text)
{
    // "ё" lies outside the range from "а" to "я", so this expects normalised text, where "ё" has
    // already become "е". Capitals are not matched either.
    for (QChar c : text)
        if (c >= u'а' && c <= u'я')
            return true;
    return false;
}

QString joinNonEmpty(const QStringList &parts)
{
    QStringList kept;
    for (const QString &part : parts)
        if (!part.isEmpty())
            kept.append(part);
    return kept.join(u' ');
}

} // namespace

QString SearchText::normalize(const QString &text)
{
    // Lower-casing comes first so that a capital "Ё" also becomes "ё" and is then replaced.
    return text.toLower().replace(u'ё', u'е');
}

QString SearchText::swapKeyboardLayout(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        const char16_t u = c.unicode();
        // The lower-case form of the key; the Kelvin sign is the one character
        // outside ASCII whose lower case is a Latin letter.
        const char16_t lower = u == 0x212A ? u'k' : (u >= u'A' && u <= u'Z' ? static_cast<char16_t>(u + 32) : u);
        if (lower >= 0x80)
            continue;
        const char16_t letter = russianLetterOnKey(lower);
        if (!letter)
            continue;
        // A difference between the key and its lower-case form means a capital was typed: "G" is
        // looked up as "g", gives "п" and is stored as "П".
        c = lower == u ? QChar(letter) : QChar(letter).toUpper();
    }
    return out;
}

QStringList SearchText::tokens(const QString &query)
{
    const QString t = normalize(trimText(query));
    if (t.isEmpty())
        return {};
    // The second reading is tried only for two or more characters with Latin and no Cyrillic
    // letters. User names or mail with "@" and full addresses with "://" are left alone, as
    // swapping their keys would only add a meaningless token.
    if (t.size() >= 2 && hasLatinLetter(t) && !hasCyrillicLetter(t) && !t.contains(u'@')
        && !t.contains(QLatin1String("://"))) {
        // Normalised again because the swap can bring "ё" back: "`krf" becomes "ёлка" and then
        // "елка", the form normalised message text has.
        const QString s = normalize(swapKeyboardLayout(t));
        if (s != t && hasCyrillicLetter(s))
            return {t, s};
    }
    return {t};
}

std::optional<QString> messageSearchText(const Json &message)
{
    // Read where it lies: this runs for every loaded message of a chat.
    const Json *typeField = field(message, "type");
    // A view into the message's own string, so no copy is made. A missing or non-text type reads
    // as empty and takes the plain content path at the end.
    const std::string_view type = typeField && typeField->is_string()
                                      ? std::string_view(typeField->get_ref<const std::string &>())
                                      : std::string_view();
    if (type == "system" || type == "call_log")
        return std::nullopt;
    // A poll without a question, like a checklist without any text below, is searched by its
    // translated label instead of being left out.
    if (type == "poll") {
        const Json *poll = readObject(message, {"poll"});
        const QString question = poll ? trimText(readText(*poll, {"question"})) : QString();
        return question.isEmpty() ? l10n::tr(QStringLiteral("Опрос")) : question;
    }
    if (type == "checklist") {
        QString joined;
        if (const Json *checklist = readObject(message, {"checklist"})) {
            QStringList parts{trimText(readText(*checklist, {"title"}))};
            if (const Json *items = readArray(*checklist, {"items"}))
                for (const Json &item : *items)
                    if (item.is_object())
                        parts.append(trimText(readText(item, {"text"})));
            joined = joinNonEmpty(parts);
        }
        return joined.isEmpty() ? l10n::tr(QStringLiteral("Список")) : joined;
    }
    // A file with neither a name nor a caption falls through to the plain content path.
    if (type == "file") {
        const QString joined =
            joinNonEmpty({trimText(readText(message, {"fileName"})), trimText(readText(message, {"content"}))});
        if (!joined.isEmpty())
            return joined;
    }
    const Json *content = field(message, "content");
    if (!content || !content->is_string())
        return std::nullopt;
    const QString text = trimText(textForm(*content));
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

QList<MessageInlineToken> messageLinkTokens(const QString &text)
{
    QList<MessageInlineToken> links;
    for (const MessageMarkupBlock &block : MessageMarkup::parseBlocks(text)) {
        if (block.kind == MessageMarkupBlockKind::code)
            continue;
        // Link tokens without a target are dropped, so callers can rely on each returned token
        // having one.
        for (MessageInlineToken &token : MessageMarkup::tokenizeInline(block.text))
            if (token.kind == MessageInlineKind::link && token.target)
                links.append(std::move(token));
    }
    return links;
}

std::optional<QString> normalizeWebLink(const QString &text)
{
    QString lowered = text.trimmed().toLower();
    for (QChar c : lowered)
        if (c.isSpace())
            return std::nullopt;
    if (lowered.isEmpty())
        return std::nullopt;
    // Without a scheme QUrl would read "example.com/page" as a path and find no host.
    if (!lowered.contains(QLatin1String("://")))
        lowered.prepend(QLatin1String("https://"));
    const QUrl url(lowered, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() ||
        (url.scheme() != u"http" && url.scheme() != u"https"))
        return std::nullopt;
    // The encoded form turns an international host into ASCII "xn--" labels, which the ASCII-only
    // pattern below needs.
    QString host = url.host(QUrl::FullyEncoded);
    if (host.endsWith(u'.'))
        host.chop(1);
    static const QRegularExpression kHost(
        QStringLiteral("^(?:[a-z0-9](?:[a-z0-9-]*[a-z0-9])?\\.)+(?:[a-z]{2,63}|xn--[a-z0-9-]+)$"));
    if (!kHost.match(host).hasMatch())
        return std::nullopt;
    return host;
}

std::optional<QString> linkHostOf(const MessageInlineToken &token)
{
    if (!token.target)
        return std::nullopt;
    const QUrl url(*token.target);
    if (!url.isValid())
        return std::nullopt;
    // A valid target without a host, such as "/page", gives an empty text here, not an absent
    // value.
    QString host = url.host().toLower();
    if (host.endsWith(u'.'))
        host.chop(1);
    return host;
}

bool hostMatchesDomain(const QString &host, const QString &domain)
{
    // The character before the suffix must be a dot: for "example.com", "a.example.com" matches
    // and "badexample.com" does not. The size test keeps that index from going negative. Case
    // counts, so both sides must already be lower-cased.
    return host == domain ||
           (host.size() > domain.size() && host.endsWith(domain) && host[host.size() - domain.size() - 1] == u'.');
}

bool linkMatchesDomain(const MessageInlineToken &token, const QString &domain)
{
    const std::optional<QString> host = linkHostOf(token);
    return host && hostMatchesDomain(*host, domain);
}

namespace {

bool isPinAction(const Json *meta)
{
    if (!meta || !meta->is_object())
        return false;
    const QString action = trimText(readText(*meta, {"action"})).toLower();
    return action == QLatin1String("pin") || action == QLatin1String("unpin");
}

bool readByPeer(const Json *readBy, const QString &currentUserId)
{
    // With no user id, the signed-in user's own entry could not be told from a peer's, so the
    // answer is no.
    if (currentUserId.isEmpty() || !readBy || !readBy->is_array())
        return false;
    for (const Json &reader : *readBy) {
        const QString id = idToString(reader);
        if (!id.isEmpty() && id != currentUserId)
            return true;
    }
    return false;
}

} // namespace

bool isPinSystemMessage(const Json &message) { return isPinAction(readObject(message, {"systemMeta"})); }

bool isPinSystemMessage(const Message &message)
{
    return isPinAction(message.systemMeta ? &*message.systemMeta : nullptr);
}

bool isGroupSystemEvent(const QString &type)
{
    // Types are compared exactly, with no trimming or change of case, unlike the action in
    // isPinAction.
    static const QStringList types{
        QStringLiteral("sys_group_avatar"), QStringLiteral("sys_group_rename"), QStringLiteral("sys_group_desc"),
        QStringLiteral("sys_user_add"),     QStringLiteral("sys_user_kick"),    QStringLiteral("sys_join"),
        QStringLiteral("sys_join_link"),    QStringLiteral("sys_join_approved"), QStringLiteral("sys_leave"),
        QStringLiteral("sys_group_create"), QStringLiteral("sys_msg_pinned"),   QStringLiteral("sys_msg_unpinned")};
    return types.contains(type);
}

bool messageReadByPeer(const Json &message, const QString &currentUserId)
{
    return readByPeer(readArray(message, {"readBy"}), currentUserId);
}

bool messageReadByPeer(const Message &message, const QString &currentUserId)
{
    return readByPeer(message.readBy ? &*message.readBy : nullptr, currentUserId);
}

} // namespace velmina
