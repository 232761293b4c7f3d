/*
 * Checks what was typed for a new group, channel or bot, picks the people who can be invited, and
 * sorts and describes search results. The functions are independent of any screen: they take plain
 * values or JSON and return results, and nothing a call learns is kept for the next one. Handles
 * from users and from the server go through the same stripping of "@", so the check, the hint and
 * the result lines agree on where a handle starts. Server results are first split into sections as
 * raw JSON, and the facts functions then turn one such entry into the texts of a row.
 */
#include "ui/new_chat/new_chat_rules.h"

#include "l10n/tr.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <algorithm>

namespace velmina {

namespace {

bool isHandleText(const QString &handle)
{
    // Capitals don't match, so the caller has to lower the handle first. The pattern is compiled
    // once, on first use.
    static const QRegularExpression allowed(QStringLiteral("^[a-z0-9_]+$"));
    return allowed.match(handle).hasMatch();
}

QString userKey(const Json &user)
{
    // Records may carry the id under either key; `_id` wins unless it reads as empty.
    QString id = idToString(field(user, "_id"));
    return id.isEmpty() ? idToString(field(user, "id")) : id;
}

QString withAt(const QString &handle)
{
    return handle.startsWith(u'@') ? handle : QStringLiteral("@") + handle;
}

} // namespace

// Drops outer spaces and each leading "@": " @@anna " gives "anna" and "@" gives an empty text. An
// "@" further in stays, so "a@b" later fails the character check.
QString handleWithoutAt(const QString &text)
{
    QString handle = text.trimmed();
    qsizetype at = 0;
    while (at < handle.size() && handle.at(at) == u'@')
        ++at;
    return handle.mid(at);
}

QString handleHint(const QString &typedHandle)
{
    if (typedHandle.trimmed().isEmpty())
        return l10n::tr(QStringLiteral("Публичный @айди обязателен"));
    return l10n::trFormat(QStringLiteral("По айди вас смогут найти: @{0}"), {handleWithoutAt(typedHandle)});
}

int descriptionLimit(const QString &kind)
{
    return kind == u"bot" ? 300 : 200;
}

// Returns either errors or a draft, never both. Name and handle are checked independently, so one
// call can report a problem with each.
ChatDraftCheck validateChatDraft(const ChatDraftInput &input)
{
    ChatDraftCheck check;
    const QString name = input.name.trimmed();
    const QString handle = handleWithoutAt(input.handle).toLower();
    const bool bot = input.kind == u"bot";
    if (name.isEmpty())
        check.nameError = l10n::tr(QStringLiteral("Введите название"));
    // The first failing test decides the message, so the order matters: emptiness, length,
    // characters, then the bot's ending. "@Shop_Bot" arrives here as "shop_bot" and passes for a
    // bot. "_bot" alone has 4 characters and is stopped by the minimum of 5.
    if (handle.isEmpty())
        check.handleError = l10n::tr(QStringLiteral("Укажите обязательный @айди"));
    else if (bot && handle.size() < 5)
        check.handleError = l10n::tr(QStringLiteral("Айди бота слишком короткий"));
    else if (!bot && handle.size() < 3)
        check.handleError = l10n::tr(QStringLiteral("Айди должен содержать минимум 3 символа"));
    else if (!isHandleText(handle))
        check.handleError = l10n::tr(QStringLiteral("Только латинские буквы, цифры и _"));
    else if (bot && !handle.endsWith(QLatin1String("_bot")))
        check.handleError = l10n::tr(QStringLiteral("Айди бота должен заканчиваться на _bot"));
    if (check.nameError || check.handleError)
        return check;
    // The draft carries the trimmed name and the lowered handle, not the text as typed.
    check.draft = ChatCreationDraft{.kind = input.kind,
                                    .name = name,
                                    .handle = handle,
                                    .description = input.description.trimmed(),
                                    .creationKey = input.creationKey,
                                    .avatarBytes = input.avatarBytes,
                                    .avatarFileName = input.avatarFileName};
    return check;
}

// Gathers people from private chats only; members met just in groups aren't offered. The user
// themself, bots and repeated ids are left out.
std::vector<InviteCandidate> groupInviteCandidates(const std::vector<ChatPtr> &chats, const QString &selfId,
                                                   const QString &filter,
                                                   const std::function<QString(const User &)> &displayName)
{
    std::vector<InviteCandidate> found;
    QSet<QString> seen;
    const QString wanted = filter.trimmed().toLower();
    for (const ChatPtr &chat : chats) {
        if (!chat || chat->type != u"private")
            continue;
        for (const UserPtr &user : chat->participants) {
            if (!user || user->id.isEmpty() || user->id == selfId || user->isBot || seen.contains(user->id))
                continue;
            // Marked before the filter runs, so the first entry met for an id decides, even when
            // the filter then rejects it.
            seen.insert(user->id);
            InviteCandidate candidate{user, displayName(*user)};
            if (!wanted.isEmpty()) {
                // Any one match is enough. The number is compared as text, so "23" finds 1234.
                const bool hit = candidate.name.toLower().contains(wanted) ||
                                 user->handle.value_or(QString()).toLower().contains(wanted) ||
                                 (user->numericId && QString::number(*user->numericId).contains(wanted));
                if (!hit)
                    continue;
            }
            found.push_back(std::move(candidate));
        }
    }
    // Case is ignored, and people with equal names keep the order of their chats.
    std::stable_sort(found.begin(), found.end(), [](const InviteCandidate &a, const InviteCandidate &b) {
        return a.name.toLower() < b.name.toLower();
    });
    return found;
}

QString inviteCandidateLine(const User &user)
{
    const QString handle = handleWithoutAt(user.handle.value_or(QString()));
    if (!handle.isEmpty())
        return QStringLiteral("@") + handle;
    if (user.numericId)
        return QStringLiteral("#") + QString::number(*user.numericId);
    return l10n::tr(QStringLiteral("Личный чат"));
}

std::optional<QString> groupCreationNotice(int failedInvites, bool reloadFailed)
{
    // Failed invitations take precedence: if the reload failed too, only their number is reported.
    if (failedInvites > 0)
        return l10n::trFormat(QStringLiteral("Группа создана. Не удалось пригласить: {0}"), {QString::number(failedInvites)});
    if (reloadFailed)
        return l10n::tr(QStringLiteral("Группа создана. Не удалось обновить список чатов."));
    return std::nullopt;
}

// Keeps only the server's results that the local chats don't already cover, in the server's order.
SearchSections serverSearchSections(const std::vector<ChatPtr> &local, const std::vector<Json> &serverUsers,
                                    const std::vector<Json> &serverChats, const QString &selfId)
{
    QSet<QString> localChats;
    QSet<QString> peers;
    for (const ChatPtr &chat : local) {
        if (!chat)
            continue;
        localChats.insert(chat->id);
        // Only a private chat hides its other participant from the results; someone shared only
        // through a group is still listed.
        if (chat->type == u"private")
            for (const UserPtr &user : chat->participants)
                if (user && !user->id.isEmpty() && user->id != selfId)
                    peers.insert(user->id);
    }
    SearchSections sections;
    for (const Json &chat : serverChats)
        if (!localChats.contains(idToString(field(chat, "_id"))))
            sections.chats.push_back(chat);
    for (const Json &user : serverUsers) {
        if (peers.contains(userKey(user)))
            continue;
        // An entry that can't be read as a user goes to people, not to bots.
        const UserPtr read = User::fromAny(user);
        (read && read->isBot ? sections.bots : sections.people).push_back(user);
    }
    return sections;
}

UserResultFacts userResultFacts(const Json &user)
{
    UserResultFacts facts;
    facts.id = idToString(field(user, "_id"));
    const UserPtr read = User::fromAny(user);
    facts.bot = read && read->isBot;
    facts.verified = read && read->isVerified;
    facts.tester = read && read->isTester;
    const Json *business = readObject(user, {"businessProfile"});
    // All three conditions are needed. The pointer is tested before it is dereferenced, and the
    // later reads of `*business` rely on this flag being true.
    facts.business = readText(user, {"accountType"}) == u"business" && business && readFlag(*business, {"enabled"});
    QString logo;
    if (facts.business) {
        facts.companyName = readText(*business, {"companyName"}).trimmed();
        logo = readText(*business, {"logo"}).trimmed();
    }
    // A company's logo replaces the personal avatar; with a blank logo the avatar is used.
    if (!logo.isEmpty())
        facts.picture = logo;
    else if (const std::optional<QString> avatar = readOptionalText(user, {"avatar"}))
        facts.picture = *avatar;
    facts.fallbackName = facts.business && !facts.companyName.isEmpty() ? facts.companyName : readText(user, {"username"});
    const QString handle = handleWithoutAt(readText(user, {"handle"}));
    const QString idLine = !handle.isEmpty() ? QStringLiteral("@") + handle
                                             : QStringLiteral("id: ") + readText(user, {"numericId"});
    if (facts.bot)
        facts.secondLine = l10n::trFormat(QStringLiteral("{0} · Бот"), {idLine});
    else if (facts.business)
        facts.secondLine = l10n::trFormat(QStringLiteral("{0} · Компания"), {idLine});
    else
        facts.secondLine = idLine;
    return facts;
}

// Builds a row's title and second line. A channel with handle "news" and number 42 reads "@news ·
// #42 · Канал"; absent parts are skipped together with their separator.
ChatResultFacts chatResultFacts(const Json &chat)
{
    ChatResultFacts facts;
    facts.id = idToString(field(chat, "_id"));
    facts.type = readText(chat, {"type"});
    const QString name = readText(chat, {"name"});
    facts.title = name.isEmpty() ? l10n::tr(QStringLiteral("Чат")) : name;
    QStringList parts;
    if (const QString handle = readText(chat, {"handle"}).trimmed(); !handle.isEmpty())
        parts.append(withAt(handle));
    if (const std::optional<qint64> number = readInt(chat, {"numericId"}))
        parts.append(QStringLiteral("#") + QString::number(*number));
    // A type other than channel or group is shown as the server sent it.
    const QString label = facts.type == u"channel" ? l10n::tr(QStringLiteral("Канал"))
                          : facts.type == u"group" ? l10n::tr(QStringLiteral("Группа"))
                                                   : facts.type;
    if (!label.isEmpty())
        parts.append(label);
    facts.secondLine = parts.join(QStringLiteral(" · "));
    if (const QString avatar = readText(chat, {"avatar"}).trimmed(); !avatar.isEmpty())
        facts.avatar = avatar;
    return facts;
}

} // namespace velmina
