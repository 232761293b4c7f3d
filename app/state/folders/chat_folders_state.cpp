/*
 * Holds each account's folder settings and updates them from a load, a save or a pushed set, which
 * all meet in applyChatFolders. Loads and saves take a ticket from m_asked before they send, and
 * the guard from askedInOrder gives up an answer once a later ticket has landed. Every applied set
 * raises the revision and notifies the listeners. The getters read the signed-in account's
 * entries, with defaults or an empty list where nothing is stored.
 */
#include "state/folders/chat_folders_state.h"

#include "api/velmina_api.h"
#include "l10n/tr.h"

#include <algorithm>

namespace velmina {

namespace {

// Entries that are not objects or lack an id are skipped one by one, so the others survive. A
// built-in folder must also carry its builtIn mark, a custom one a title.
QList<ChatFolder> parseFolders(const Json &list, bool builtIn)
{
    QList<ChatFolder> folders;
    for (const Json &map : list) {
        if (!map.is_object())
            continue;
        ChatFolder folder = ChatFolder::fromJson(map);
        const bool keep = builtIn ? folder.builtIn && !folder.folderId.isEmpty()
                                  : !folder.folderId.isEmpty() && !folder.title.isEmpty();
        if (keep)
            folders.append(std::move(folder));
    }
    return folders;
}

Json foldersJson(const QList<ChatFolder> &folders)
{
    Json list = Json::array();
    for (const ChatFolder &folder : folders)
        list.push_back(folder.toJson());
    return list;
}

// Accepts a number sent as text too: "12" gives 12, while "abc" gives none.
std::optional<qint64> integerOf(const Json &value)
{
    if (std::optional<qint64> number = asInt(value))
        return number;
    bool ok = false;
    const qint64 parsed = textForm(value).trimmed().toLongLong(&ok);
    return ok ? std::optional(parsed) : std::nullopt;
}

} // namespace

bool ChatFoldersState::applyChatFolders(const Json &payload, const QString &accountId)
{
    if (!payload.is_object())
        return false;
    // A payload that names no account counts as meant for accountId. Either way the owner must
    // also be the account signed in now, so a late answer is not applied after a switch.
    QString owner = readText(payload, {"accountId"}).trimmed();
    if (owner.isEmpty())
        owner = accountId.trimmed();
    if (owner.isEmpty() || owner != accountId.trimmed() || owner != account())
        return false;
    // Each part is optional, and a missing one keeps what is stored. Two built-in folders leave
    // the old set in place, while an empty custom list is stored and clears the custom folders.
    if (const Json *list = field(payload, "builtIn"); list && list->is_array()) {
        QList<ChatFolder> builtIn = parseFolders(*list, true);
        if (builtIn.size() >= 3)
            m_builtIn.insert(owner, std::move(builtIn));
    }
    if (const Json *list = field(payload, "folders"); list && list->is_array())
        m_custom.insert(owner, parseFolders(*list, false));
    if (const Json *limit = field(payload, "maxCustomFolders"))
        if (const std::optional<qint64> value = integerOf(*limit); value && *value > 0)
            m_customLimit.insert(owner, *value);
    ++m_revision;
    state().notifyListeners();
    return true;
}

void ChatFoldersState::onChatFoldersUpdated(const Json &payload)
{
    // The pushed set is the newest there is: an answer asked before it
    // would bring an older one back.
    const QString owner = account();
    // With m_asked at 4, the push takes ticket 5 and lands at once, so answer 4 is dropped when it
    // comes. A push that is not applied takes no ticket.
    if (applyChatFolders(payload, owner))
        m_landed.insert(owner, ++m_asked[owner]);
}

// Tickets start at 1 and a missing landed entry reads as 0, so a first answer passes. If save 2
// lands before load 1, 1 > 2 fails and the load is dropped; in the other order both land.
WaitGuard ChatFoldersState::askedInOrder(const QString &owner, quint64 ticket) const
{
    WaitGuard noted = guard();
    // Answers may come back in any order; one lands only while nothing
    // asked after it has landed.
    noted.whileWanted([this, owner, ticket] { return ticket > m_landed.value(owner); });
    return noted;
}

void ChatFoldersState::land(const Json &body, const QString &owner, quint64 ticket)
{
    // An answer that was not applied leaves the mark alone, so earlier requests can still land.
    if (applyChatFolders(body, owner))
        m_landed.insert(owner, ticket);
}

QCoro::Task<> ChatFoldersState::loadChatFolders()
{
    const QString owner = account();
    if (!state().sessionToken() || owner.isEmpty())
        co_return;
    const quint64 ticket = ++m_asked[owner];
    const WaitGuard noted = askedInOrder(owner, ticket);
    try {
        auto request = api().get(QStringLiteral("/chat-folders"));
        const HttpResult result = co_await noted.waitFor(std::move(request));
        if (!result.isResponse())
            co_return;
        const HttpResponse &response = result.response();
        if (response.status >= 200 && response.status < 300)
            land(response.body, owner, ticket);
    } catch (const StaleAnswer &) {
        // Rethrown here because the catch-all below would swallow it.
        throw;
    } catch (...) {
        // A failed load leaves the folders as they were.
    }
}

QCoro::Task<std::optional<QString>> ChatFoldersState::saveChatFolders(QList<ChatFolder> folders,
                                                                        std::optional<QList<ChatFolder>> builtIns)
{
    const QString owner = account();
    if (owner.isEmpty())
        co_return l10n::tr(QStringLiteral("Аккаунт не выбран"));
    const quint64 ticket = ++m_asked[owner];
    const WaitGuard noted = askedInOrder(owner, ticket);
    // Without built-in folders from the caller, the present ones are sent along.
    const Json body{{"folders", foldersJson(folders)}, {"builtIn", foldersJson(builtIns.value_or(chatFolders()))}};
    try {
        auto request = api().putJson(QStringLiteral("/chat-folders"), body);
        const HttpResult result = co_await noted.waitFor(std::move(request));
        // A refusal arrives as an error that carries the answer.
        const HttpResponse *response = result.isResponse()          ? &result.response()
                                       : result.error().response ? &*result.error().response
                                                                 : nullptr;
        if (response && response->status >= 200 && response->status < 300) {
            land(response->body, owner, ticket);
            co_return std::nullopt;
        }
        if (const Json *error = response && response->body.is_object() ? field(response->body, "error") : nullptr)
            co_return textForm(*error);
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
    }
    co_return l10n::tr(QStringLiteral("Не удалось сохранить папки"));
}

QList<ChatFolder> ChatFoldersState::chatFolders() const
{
    QList<ChatFolder> folders = m_builtIn.value(account(), ChatFolder::builtInFolders());
    // Stable, so folders of equal order keep their stored sequence.
    std::stable_sort(folders.begin(), folders.end(), [](const ChatFolder &a, const ChatFolder &b) { return a.order < b.order; });
    return folders;
}

QList<ChatFolder> ChatFoldersState::customChatFolders() const { return m_custom.value(account()); }

QList<ChatFolder> ChatFoldersState::visibleChatFolders() const
{
    QList<ChatFolder> shown;
    for (const ChatFolder &folder : chatFolders())
        if (folder.visible)
            shown.append(folder);
    shown.append(customChatFolders());
    return shown;
}

qint64 ChatFoldersState::maxCustomFolders() const { return m_customLimit.value(account(), kDefaultCustomLimit); }

// The ticket counts stay. If both restarted at 0, an old answer with ticket 5 could land and then
// block new requests 1 to 5.
void ChatFoldersState::forgetAccount(const QString &accountId)
{
    const QString key = accountId.trimmed();
    m_builtIn.remove(key);
    m_custom.remove(key);
    m_customLimit.remove(key);
}

} // namespace velmina
