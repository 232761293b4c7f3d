#include "state/chat_states/chat_states.h"

#include "config/preferences.h"
#include "l10n/tr.h"
#include "api/velmina_api.h"
#include "utils/json_slots.h"

#include <QtCore/QSet>
#include <QtCore/QUrl>
#include <algorithm>
#include <map>

namespace velmina {

namespace {

QString chatIdOfPayload(const Json &payload)
{
    const Json *id = field(payload, "chatId");
    return id ? textForm(*id) : QString();
}

constexpr auto kChatStateKeyNames = std::to_array<std::string_view>({"_id", "id", "isArchived", "markedUnread", "autoDelete"});
constexpr JsonKeySet kChatStateKeys{kChatStateKeyNames};

QSet<QString> asSet(const QStringList &list)
{
    return QSet<QString>(list.begin(), list.end());
}

std::map<QString, int> asMap(const std::vector<std::pair<QString, int>> &timers)
{
    return std::map<QString, int>(timers.begin(), timers.end());
}

// The chat's own segment of a path: an outside id never reaches another
// route ("a/../../users") or the query.
QString chatPath(const QString &chatId, const char *action)
{
    return QStringLiteral("/chats/") + pathSegment(chatId) + QLatin1Char('/') + QLatin1String(action);
}

} // namespace

QString describeChatStateError(const HttpError *error)
{
    if (error) {
        const Json *body = error->body();
        if (body && body->is_object()) {
            const Json *text = field(*body, "error");
            if (text && text->is_string())
                return QString::fromStdString(text->get<std::string>());
        }
    }
    return l10n::tr("Нет связи с сервером. Попробуйте ещё раз");
}

std::vector<std::pair<int, QString>> ChatStates::autoDeleteChoices()
{
    return {{0, l10n::tr("Выключено")},
            {3600, l10n::tr("1 час")},
            {86400, l10n::tr("1 день")},
            {604800, l10n::tr("1 неделя")},
            {2592000, l10n::tr("1 месяц")}};
}

int ChatStates::parseAutoDeleteSeconds(const Json &value)
{
    const Json *seconds = value.is_object() ? field(value, "seconds") : &value;
    if (!seconds || !seconds->is_number_integer())
        return 0;
    const qint64 number = seconds->get<qint64>();
    for (const int choice : {3600, 86400, 604800, 2592000})
        if (number == choice)
            return choice;
    return 0;
}

QString ChatStates::storageKey(const QString &accountId)
{
    return QStringLiteral("chat_states_v1_") + QString::fromLatin1(QUrl::toPercentEncoding(accountId));
}

int ChatStates::autoDeleteSeconds(const QString &chatId) const
{
    for (const auto &[id, seconds] : m_timers)
        if (id == chatId)
            return seconds;
    return 0;
}

void ChatStates::changed(bool save)
{
    ++m_revision;
    state().notifyListeners();
    if (!save || !m_accountId || m_accountId->isEmpty())
        return;
    Preferences *preferences = state().preferences();
    if (!preferences)
        return;
    Json timers = Json::object();
    for (const auto &[id, seconds] : m_timers)
        timers[toStd(id)] = seconds;
    Json stored = Json::object();
    stored["archived"] = Json::array();
    for (const QString &id : m_archived)
        stored["archived"].push_back(toStd(id));
    stored["unread"] = Json::array();
    for (const QString &id : m_unread)
        stored["unread"].push_back(toStd(id));
    stored["timers"] = std::move(timers);
    preferences->setString(storageKey(*m_accountId), QString::fromStdString(dumpJson(stored)));
}

void ChatStates::setMember(QStringList &set, const QString &chatId, bool member)
{
    if (member && !set.contains(chatId))
        set.push_back(chatId);
    else if (!member)
        set.removeAll(chatId);
}

void ChatStates::setTimer(const QString &chatId, int seconds)
{
    for (auto &entry : m_timers) {
        if (entry.first == chatId) {
            if (seconds == 0)
                std::erase_if(m_timers, [&](const auto &item) { return item.first == chatId; });
            else
                entry.second = seconds;
            return;
        }
    }
    if (seconds != 0)
        m_timers.emplace_back(chatId, seconds);
}

void ChatStates::load(const std::optional<QString> &accountId)
{
    if (accountId == m_accountId)
        return;
    m_accountId = accountId;
    m_serverStateSeen = false;
    m_changeAt.clear();
    m_archived.clear();
    m_unread.clear();
    m_timers.clear();
    changed(false);
    if (!accountId || accountId->isEmpty() || !state().preferences())
        return;
    const std::optional<QString> text = state().preferences()->getString(storageKey(*accountId));
    if (text && readStored(*text))
        changed(false);
}

// Takes over what the stored text holds, in the order "archived", "unread",
// "timers"; a part of the wrong shape ends the reading there.
bool ChatStates::readStored(const QString &text)
{
    const std::optional<Json> parsed = parseJson(text.toUtf8());
    if (!parsed || !parsed->is_object())
        return false;
    const auto texts = [&](const char *key, QStringList &into) {
        const Json *list = field(*parsed, key);
        if (!list)
            return true;
        if (!list->is_array())
            return false;
        QStringList read;
        for (const Json &item : *list) {
            if (!item.is_string())
                return false;
            read.push_back(QString::fromStdString(item.get<std::string>()));
        }
        into = read;
        return true;
    };
    if (!texts("archived", m_archived) || !texts("unread", m_unread))
        return false;
    const Json *timers = field(*parsed, "timers");
    if (timers && !timers->is_object())
        return false;
    if (timers)
        for (const auto &[key, value] : timers->items())
            if (value.is_number_integer())
                m_timers.emplace_back(QString::fromStdString(key), static_cast<int>(value.get<qint64>()));
    return true;
}

ChatStates::ServerRead ChatStates::readServerChats(const Json &chats)
{
    ServerRead read;
    QSet<QString> seenArchived;
    QSet<QString> seenUnread;
    for (const Json &chat : chats) {
        if (!chat.is_object())
            continue;
        const auto values = kChatStateKeys.scan(chat);
        const Json *idValue = kChatStateKeys.first(values, {kChatStateKeys("_id"), kChatStateKeys("id")});
        if (!idValue)
            continue;
        const auto isTrue = [](const Json *value) { return value && value->is_boolean() && value->get<bool>(); };
        const bool isArchived = isTrue(values[kChatStateKeys("isArchived")]);
        const bool isUnread = isTrue(values[kChatStateKeys("markedUnread")]);
        const Json *autoDelete = values[kChatStateKeys("autoDelete")];
        const int seconds = autoDelete ? parseAutoDeleteSeconds(*autoDelete) : 0;
        // A null "isArchived" still says the list carries the state.
        const bool saysArchived =
            values[kChatStateKeys("isArchived")] || (!read.carriesState && chat.contains("isArchived"));
        // Most chats carry none of the personal state: their ids are not
        // read into text at all, as a long list has thousands of them.
        if (!isArchived && !isUnread && seconds < 1) {
            if (saysArchived && !read.carriesState)
                read.carriesState = idValue->is_string() ? !idValue->get_ref<const std::string &>().empty()
                                                         : !textForm(*idValue).isEmpty();
            continue;
        }
        const QString id = textForm(*idValue);
        if (id.isEmpty())
            continue;
        read.carriesState = read.carriesState || saysArchived;
        if (isArchived && !seenArchived.contains(id)) {
            seenArchived.insert(id);
            read.archived.push_back(id);
        }
        if (isUnread && !seenUnread.contains(id)) {
            seenUnread.insert(id);
            read.unread.push_back(id);
        }
        if (seconds >= 1)
            read.timers.emplace_back(id, seconds);
    }
    return read;
}

Json ChatStates::serverStateOf(const Json &chat)
{
    if (!chat.is_object())
        return nullptr;
    Json state = Json::object();
    for (const std::string_view key : kChatStateKeyNames)
        if (const auto it = chat.find(key); it != chat.end())
            appendNewField(state, std::string(key), *it);
    return state;
}

void ChatStates::applyServerChats(const std::optional<QString> &accountId, const Json &chats,
                                  std::optional<quint64> listDigest, std::optional<quint64> askedAt,
                                  std::optional<ServerRead> given)
{
    if (!accountId || accountId != m_accountId || !chats.is_array())
        return;
    // The same answer again (every refresh of an idle account) is not read again.
    const bool again = listDigest && m_lastRead && m_lastRead->first == *listDigest;
    applyServerChats(accountId, chats.size(), listDigest, askedAt,
                     again ? ServerRead() : given ? std::move(*given) : readServerChats(chats));
}

void ChatStates::applyServerChats(const std::optional<QString> &accountId, std::size_t count,
                                  std::optional<quint64> listDigest, std::optional<quint64> askedAt, ServerRead given)
{
    if (!accountId || accountId != m_accountId)
        return;
    const bool again = listDigest && m_lastRead && m_lastRead->first == *listDigest;
    ServerRead read = again ? m_lastRead->second : std::move(given);
    if (listDigest && !again)
        m_lastRead.emplace(*listDigest, read);
    // A list whose chats never say whether they are archived carries no
    // personal state; an empty one does (everything is cleared).
    if (count > 0 && !read.carriesState)
        return;
    m_serverStateSeen = true;
    // A chat changed after the list was asked for: the answer cannot know.
    for (auto it = m_changeAt.begin(); it != m_changeAt.end();) {
        if (askedAt && it.value() > *askedAt) {
            const QString &chatId = it.key();
            setMember(read.archived, chatId, isArchived(chatId));
            setMember(read.unread, chatId, isMarkedUnread(chatId));
            std::erase_if(read.timers, [&](const auto &timer) { return timer.first == chatId; });
            if (const int seconds = autoDeleteSeconds(chatId))
                read.timers.emplace_back(chatId, seconds);
            ++it;
        } else {
            it = m_changeAt.erase(it);
        }
    }
    if (asSet(read.archived) == asSet(m_archived) && asSet(read.unread) == asSet(m_unread) &&
        asMap(read.timers) == asMap(m_timers))
        return;
    m_archived = std::move(read.archived);
    m_unread = std::move(read.unread);
    m_timers = std::move(read.timers);
    changed();
}

QCoro::Task<std::optional<QString>> ChatStates::setArchived(QString chatId, bool archived)
{
    const bool before = isArchived(chatId);
    return commit(chatPath(chatId, "archive"), Json{{"archived", archived}},
                  [this, chatId, archived] { setMember(m_archived, chatId, archived); stamp(chatId); },
                  [this, chatId, before] { setMember(m_archived, chatId, before); stamp(chatId); }, false);
}

QCoro::Task<std::optional<QString>> ChatStates::setUnread(QString chatId, bool unread)
{
    const bool before = isMarkedUnread(chatId);
    return commit(chatPath(chatId, "unread"), Json{{"unread", unread}},
                  [this, chatId, unread] { setMember(m_unread, chatId, unread); stamp(chatId); },
                  [this, chatId, before] { setMember(m_unread, chatId, before); stamp(chatId); }, false);
}

QCoro::Task<std::optional<QString>> ChatStates::setAutoDelete(QString chatId, int seconds)
{
    const int before = autoDeleteSeconds(chatId);
    return commit(chatPath(chatId, "auto-delete"), Json{{"seconds", seconds}},
                  [this, chatId, seconds] { setTimer(chatId, seconds); stamp(chatId); },
                  [this, chatId, before] { setTimer(chatId, before); stamp(chatId); }, true);
}

QCoro::Task<std::optional<QString>> ChatStates::commit(QString path, Json body, std::function<void()> apply,
                                                       std::function<void()> rollback, bool put)
{
    const WaitGuard noted = guard();
    apply();
    changed();
    std::optional<QString> failure;
    try {
        QCoro::Task<HttpResult> call = put ? api().putJson(path, std::move(body)) : api().postJson(path, std::move(body));
        // Once another account's state is held, the rollback would land in
        // it: the guard ends the change, which stays with the account that
        // made it.
        const HttpResult result = co_await noted.waitFor(std::move(call));
        if (result.isResponse()) {
            const HttpResponse &response = result.response();
            if (response.status > 0 && response.status < 300)
                co_return std::nullopt;
            const Json *text = response.body.is_object() ? field(response.body, "error") : nullptr;
            failure = text && text->is_string() ? QString::fromStdString(text->get<std::string>())
                                                : l10n::tr("Не удалось сохранить");
        } else {
            failure = describeChatStateError(&result.error());
        }
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
        failure = describeChatStateError(nullptr);
    }
    rollback();
    changed();
    co_return failure;
}

void ChatStates::clearMarkedUnread(const QString &chatId)
{
    if (!m_unread.contains(chatId))
        return;
    m_unread.removeAll(chatId);
    stamp(chatId);
    changed();
}

void ChatStates::onPersonal(const Json &payload)
{
    if (!payload.is_object())
        return;
    const QString chatId = chatIdOfPayload(payload);
    if (chatId.isEmpty())
        return;
    const QSet<QString> archivedBefore = asSet(m_archived);
    const QSet<QString> unreadBefore = asSet(m_unread);
    setMember(m_archived, chatId, readFlag(payload, {"isArchived"}));
    setMember(m_unread, chatId, readFlag(payload, {"markedUnread"}));
    stamp(chatId);
    if (asSet(m_archived) != archivedBefore || asSet(m_unread) != unreadBefore)
        changed();
}

void ChatStates::onAutoDelete(const Json &payload)
{
    if (!payload.is_object())
        return;
    const QString chatId = chatIdOfPayload(payload);
    if (chatId.isEmpty())
        return;
    const Json *value = field(payload, "seconds");
    const int seconds = value ? parseAutoDeleteSeconds(*value) : 0;
    stamp(chatId);
    if (seconds == autoDeleteSeconds(chatId))
        return;
    setTimer(chatId, seconds);
    changed();
}

} // namespace velmina
