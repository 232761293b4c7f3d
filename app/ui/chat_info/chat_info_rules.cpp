/*
 * Works out what a chat's information page offers and shows as plain values, with no window or
 * network call in sight. Callers pass in chat data or ready-made facts and get back ordered lists,
 * texts or yes/no answers; nothing is kept between calls, so the functions can run in any order.
 * The role checks read raw JSON, while the menu builder trusts the flags it is handed and does not
 * derive them itself. In the block picker, the typed text goes through blockPickerQuery first, and
 * its result is what blockCandidateMatches expects for each entry from blockCandidates.
 */
#include "ui/chat_info/chat_info_rules.h"

#include "l10n/tr.h"
#include "ui/chat_info/chat_info_values.h"

#include <algorithm>
#include <map>

namespace velmina {
namespace {

// A glyph code only has meaning together with its icon family, so the two must be changed as a
// pair.
VelminaIcon addContactGlyph() { return hugeIcon(0xF2A1); }
VelminaIcon removeContactGlyph() { return {0xE15D, IconFamily::materialRounded}; }
VelminaIcon giftGlyph() { return hugeIcon(0xF7A5); }
VelminaIcon themeGlyph() { return hugeIcon(0xF1D7); }
VelminaIcon cleanGlyph() { return hugeIcon(0xF4B0); }
VelminaIcon hideGlyph() { return iconly(0xE950); }
VelminaIcon leaveGlyph() { return iconly(0xE93B); }
VelminaIcon trashGlyph() { return hugeIcon(0xF7A7); }
VelminaIcon blockGlyph() { return hugeIcon(0xF7AE); }
VelminaIcon unblockGlyph() { return iconly(0xE94E); }

bool groupOrChannel(const Json &chat)
{
    const QString type = readText(chat, {"type"});
    return type == u"group" || type == u"channel";
}

// QString::toLower ignores the system locale, so search and sorting behave the same whatever
// language the system is set to.
QString lowered(const QString &text) { return text.toLower(); }

} // namespace

// An unknown or empty type still gets the two shared buttons. For example, "private" with
// backToChat false gives call, video, media, notifications, while "" gives just media,
// notifications.
std::vector<ChatQuickAction> quickActionsFor(const QString &type, bool backToChat)
{
    std::vector<ChatQuickAction> row;
    if (type == u"private")
        row = {ChatQuickAction::call, ChatQuickAction::video};
    else if (type == u"channel")
        row = {ChatQuickAction::broadcast};
    else if (type == u"group")
        row = {ChatQuickAction::call};
    row.push_back(ChatQuickAction::media);
    row.push_back(backToChat ? ChatQuickAction::backToChat : ChatQuickAction::notifications);
    return row;
}

std::vector<MuteChoice> muteChoices()
{
    // Durations are in minutes: 8 hours is 8 * 60 = 480 and a week is 7 * 24 * 60 = 10080.
    return {{60, l10n::tr(QStringLiteral("На 1 час"))},
            {480, l10n::tr(QStringLiteral("На 8 часов"))},
            {1440, l10n::tr(QStringLiteral("На 1 день"))},
            {10080, l10n::tr(QStringLiteral("На 1 неделю"))},
            {0, l10n::tr(QStringLiteral("Навсегда"))}};
}

bool isChatOwnerMap(const Json &chat, const QString &me)
{
    // An empty `me` is refused up front; otherwise it could equal an owner id that came out as
    // empty text.
    if (!chat.is_object() || me.isEmpty() || !groupOrChannel(chat))
        return false;
    const Json *owner = field(chat, "owner");
    return owner && idToString(owner) == me;
}

bool isChatAdminMap(const Json &chat, const QString &me)
{
    // The owner counts as an admin even when the admins list is missing or does not name them.
    if (isChatOwnerMap(chat, me))
        return true;
    // A false answer above may mean "not the owner" but also "not a map" or "wrong type", so the
    // same conditions are tested again before the admins are read.
    if (!chat.is_object() || me.isEmpty() || !groupOrChannel(chat))
        return false;
    const Json *admins = readArray(chat, {"admins"});
    return admins && std::any_of(admins->begin(), admins->end(), [&](const Json &admin) { return idToString(admin) == me; });
}

QString leaveChatLabel(const QString &type)
{
    return type == u"channel" ? l10n::tr(QStringLiteral("Покинуть канал")) : l10n::tr(QStringLiteral("Выйти из группы"));
}

// Builds the menu top to bottom; the order of the add calls is the order on screen. With an empty
// type and all other facts at their defaults, what remains is theme, clear_self and hide. An admin
// of a group who is a member but not its owner gets group_gifts, theme, clear_self, hide, leave,
// delete.
QList<VelminaActionSheetItem> chatActionMenuItems(const ChatActionFacts &facts, const ChatActionColors &colors)
{
    const bool isPrivate = facts.type == u"private";
    const bool groupLike = facts.type == u"group" || facts.type == u"channel";
    const bool peerKnown = isPrivate && !facts.peerId.isEmpty();
    QList<VelminaActionSheetItem> items;
    const auto add = [&](const char *value, const QString &title, const QString &subtitle, VelminaIcon icon,
                         QColor colour, bool destructive = false) {
        items.append({QString::fromLatin1(value), title, subtitle, icon, std::move(colour), destructive});
    };
    if (peerKnown && !facts.peerIsBot) {
        // Both variants carry the value "contact", so the value alone does not tell whether to add
        // or remove; whoever handles it needs the current state. The "block" entry below works the
        // same way.
        if (facts.isContact)
            add("contact", l10n::tr(QStringLiteral("Удалить из контактов")),
                l10n::tr(QStringLiteral("Убрать из списка контактов")), removeContactGlyph(), colors.danger);
        else
            add("contact", l10n::tr(QStringLiteral("Добавить в контакты")),
                l10n::tr(QStringLiteral("Сохранить пользователя в контактах")), addContactGlyph(), colors.success);
        add("gift", l10n::tr(QStringLiteral("Сделать подарок")), l10n::tr(QStringLiteral("Выбрать и подарить, можно анонимно")),
            giftGlyph(), colors.accent);
    }
    if (facts.type == u"group" && facts.isMember)
        add("group_gifts", l10n::tr(QStringLiteral("Подарки в группе")), l10n::tr(QStringLiteral("Кто кому подарил")),
            giftGlyph(), colors.accent);
    add("theme", l10n::tr(QStringLiteral("Оформление чата")), l10n::tr(QStringLiteral("Настроить тему, фон и цвета")),
        themeGlyph(), colors.accent);
    if (facts.autoDeleteSubtitle)
        add("auto_delete", l10n::tr(QStringLiteral("Автоудаление")), *facts.autoDeleteSubtitle, cleanGlyph(), colors.accent);
    add("clear_self", l10n::tr(QStringLiteral("Очистить историю у себя")),
        l10n::tr(QStringLiteral("Удалить сообщения только для вас")), cleanGlyph(), colors.danger, true);
    if (!facts.localNotes)
        add("hide", l10n::tr(QStringLiteral("Скрыть чат")), l10n::tr(QStringLiteral("Чат исчезнет из списка")), hideGlyph(),
            colors.accent);
    if (groupLike && facts.isMember)
        add("leave", leaveChatLabel(facts.type), l10n::tr(QStringLiteral("Покинуть участников этого чата")), leaveGlyph(),
            colors.error, true);
    // The chat type is not looked at here: isOwner alone decides.
    if (facts.isOwner)
        add("clear_all", l10n::tr(QStringLiteral("Очистить историю у всех")),
            l10n::tr(QStringLiteral("Удалить все сообщения безвозвратно")), trashGlyph(), colors.error, true);
    if (peerKnown) {
        if (facts.isBlocked)
            add("block", l10n::tr(QStringLiteral("Разблокировать")), l10n::tr(QStringLiteral("Разрешить снова связаться с вами")),
                unblockGlyph(), colors.success);
        else
            add("block", l10n::tr(QStringLiteral("Заблокировать")), l10n::tr(QStringLiteral("Запретить пользователю писать вам")),
                blockGlyph(), colors.error, true);
    }
    if (groupLike && facts.isAdmin)
        add("delete", facts.type == u"channel" ? l10n::tr(QStringLiteral("Удалить канал")) : l10n::tr(QStringLiteral("Удалить группу")),
            l10n::tr(QStringLiteral("Удалить чат и его историю для всех")), trashGlyph(), colors.error, true);
    return items;
}

// ---- statistics

qint64 statsDayCount(const Json &day)
{
    // The key is tested before the lookup because `day` is const, and a const lookup cannot create
    // a missing entry.
    if (!day.is_object() || !day.contains("count"))
        return 0;
    return wholeNumberOf(&day["count"]).value_or(0);
}

QString statsDaySum(const Json *days)
{
    if (!days || !days->is_array())
        return QStringLiteral("—");
    qint64 sum = 0;
    // Entries that are not maps are skipped, and a map without a count adds 0: counts of 3, 5 and
    // none give "8".
    for (const Json &day : *days)
        if (day.is_object())
            sum += statsDayCount(day);
    return QString::number(sum);
}

QString statsFigureText(const Json &stats, const char *key)
{
    if (!stats.is_object() || !stats.contains(key) || stats[key].is_null())
        return QStringLiteral("—");
    return textForm(stats[key]);
}

std::vector<StatsDayBar> statsDayBars(const Json *days)
{
    std::vector<StatsDayBar> bars;
    if (!days || !days->is_array())
        return bars;
    // Starting at 1 keeps the division below from dividing by zero when every day is empty. The
    // largest count must be known before any bar is built, hence two passes. Counts 2, 8, 0 give a
    // scale of 8 and fills 0.25, 1 and 0.
    qint64 scale = 1;
    for (const Json &day : *days)
        if (day.is_object())
            scale = std::max(scale, statsDayCount(day));
    for (const Json &day : *days) {
        if (!day.is_object())
            continue;
        const qint64 count = statsDayCount(day);
        // A missing or null "_id" leaves the label empty but keeps the bar. The clamp turns a
        // negative count into an empty bar, though `count` itself stays as read.
        bars.push_back({day.contains("_id") && !day["_id"].is_null() ? textForm(day["_id"]) : QString(), count,
                        std::clamp(static_cast<double>(count) / static_cast<double>(scale), 0.0, 1.0)});
    }
    return bars;
}

// ---- blocked users

QString blockedUserName(const User &user)
{
    const QString name = user.username.trimmed();
    return name.isEmpty() ? l10n::tr(QStringLiteral("Пользователь")) : name;
}

QString blockPickerQuery(const QString &text)
{
    // Trimming comes first so that a sign after leading spaces is still found. Only one sign goes:
    // " @@Anna " becomes "@anna".
    QString query = text.trimmed().toLower();
    if (query.startsWith(u'@') || query.startsWith(u'#'))
        query.remove(0, 1);
    return query;
}

// The query must already be lower case, since only the candidate's side is lowered here; "Anna"
// would not match the name "Anna", but "anna" does. Matching is by substring, so "23" finds the
// numeric id 1234.
bool blockCandidateMatches(const BlockCandidate &candidate, const QString &query)
{
    if (query.isEmpty())
        return true;
    if (lowered(candidate.name).contains(query))
        return true;
    if (candidate.handle && lowered(*candidate.handle).contains(query))
        return true;
    return candidate.numericId && QString::number(*candidate.numericId).contains(query);
}

std::vector<BlockCandidate> blockCandidates(const std::vector<ChatPtr> &chats, const QString &me,
                                            const QSet<QString> &blocked)
{
    // Keyed by id so that a person met in several chats is listed once.
    std::map<QString, BlockCandidate> byId;
    for (const ChatPtr &chat : chats) {
        if (!chat || chat->id == u"local_notes")
            continue;
        // In these chats each participant other than the user is marked as a bot, even if their
        // own isBot flag is not set.
        const bool botChat = chat->type == u"bot" || chat->type == u"velmina_ai";
        if (chat->type != u"private" && !botChat)
            continue;
        for (const UserPtr &participant : chat->participants) {
            if (!participant)
                continue;
            const QString id = participant->id.trimmed();
            if (id.isEmpty() || id == me || blocked.contains(id))
                continue;
            // The name falls back in steps: the participant's own, then the chat's title as `me`
            // sees it, then a generic word, so a candidate never has a blank name.
            QString name = participant->nameOrCompany().trimmed();
            if (name.isEmpty())
                name = chat->displayTitle(me).trimmed();
            if (name.isEmpty())
                name = l10n::tr(QStringLiteral("Собеседник"));
            std::optional<QString> avatar = participant->effectiveAvatarUrl();
            if (!avatar || avatar->isEmpty())
                avatar = chat->peerAvatarUrl(me);
            // Assignment replaces an earlier entry as a whole, so name, avatar and handle all come
            // from the same chat and are not merged.
            byId[id] = BlockCandidate{id, name, avatar, participant->numericId, participant->handle,
                                      participant->isBot || botChat};
        }
    }
    std::vector<BlockCandidate> list;
    list.reserve(byId.size());
    for (auto &[id, candidate] : byId)
        list.push_back(std::move(candidate));
    // The list arrives in id order from the map, and the stable sort keeps that order among equal
    // names, so the result does not shift between calls.
    std::stable_sort(list.begin(), list.end(), [](const BlockCandidate &a, const BlockCandidate &b) {
        // Code by code: no language-aware collation.
        return lowered(a.name) < lowered(b.name);
    });
    return list;
}

QString blockCandidateLine(const BlockCandidate &candidate)
{
    if (candidate.isBot)
        return l10n::tr(QStringLiteral("Бот"));
    // A blank handle counts as none and falls through to the number. "anna" is shown as "@anna",
    // and "@anna" is left as it is, without a second sign.
    if (candidate.handle && !candidate.handle->trimmed().isEmpty()) {
        const QString handle = candidate.handle->trimmed();
        return handle.startsWith(u'@') ? handle : QStringLiteral("@") + handle;
    }
    if (candidate.numericId)
        return QStringLiteral("ID: ") + QString::number(*candidate.numericId);
    return l10n::tr(QStringLiteral("Собеседник"));
}

} // namespace velmina
