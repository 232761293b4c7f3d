/*
 * Keeps one account's call list as a shared JSON array and replaces or thins it as the server
 * answers. Every reader and writer first checks the session generation, so a list from an earlier
 * account is dropped on the next touch, not at the moment of the switch. Loads carry rising
 * tickets, and a delete or clear settles all tickets issued so far, which keeps overlapping
 * answers in order. Changes in place go through a copy when a reader shares the list, and
 * listeners are told after it is written.
 */
#include "state/calls/call_history.h"

#include "api/velmina_api.h"
#include "l10n/tr.h"
#include "utils/windows_log.h"

namespace velmina {

namespace {

QString historyActionFallback() { return l10n::tr(QStringLiteral("Не удалось выполнить действие. Повторите попытку.")); }

bool succeeded(const HttpResult &result)
{
    return result.isResponse() && result.response().status >= 200 && result.response().status < 300;
}

} // namespace

// Const because plain reads trigger it, hence the mutable members. The id moves only when entries
// were really dropped; an empty list can serve the next account as it is.
void CallHistory::followAccount() const
{
    const qint64 generation = state().sessionGeneration();
    if (generation == m_generation)
        return;
    m_generation = generation;
    if (!m_list->empty()) {
        m_list = std::make_shared<Json>(Json::array());
        ++m_listId;
    }
}

// The reference is good until the list is next replaced; a reader that keeps it longer takes
// callsHistoryList.
const Json &CallHistory::callsHistory() const
{
    followAccount();
    return *m_list;
}

std::shared_ptr<const Json> CallHistory::callsHistoryList() const
{
    followAccount();
    return m_list;
}

// A use count above one means a reader holds the list, so it keeps the old object and this area
// moves to a copy. The id stays the same, leaving the length to show the change.
Json &CallHistory::ownList()
{
    if (m_list.use_count() > 1)
        m_list = std::make_shared<Json>(*m_list);
    return *m_list;
}

quint64 CallHistory::callsHistoryId() const
{
    followAccount();
    return m_listId;
}

// Either key is enough: an entry whose "_id" is null or different still matches through "id".
bool CallHistory::callHistoryMatch(const Json &element, const QString &id)
{
    if (!element.is_object())
        return false;
    const auto matches = [&](const char *key) {
        const auto found = element.find(key);
        return found != element.end() && !found->is_null() && idToString(*found) == id;
    };
    return matches("_id") || matches("id");
}

// A refusal by the server gets the general text; a request that got no response is described by
// its own error.
QString CallHistory::failedActionText(const HttpResult &result) const
{
    return result.isResponse() ? historyActionFallback() : describeRequestError(result.error(), historyActionFallback());
}

QCoro::Task<> CallHistory::loadCallsHistory()
{
    if (!state().sessionToken())
        co_return;
    const WaitGuard noted = guard();
    ++m_loads;
    // The count of ended loads is this area's own, kept across accounts: it
    // is given back whatever changed meanwhile.
    QCoro::Task<> loading = loadOnce(noted, ++m_loadTicket);
    co_await noted.waitRegardless(WaitGoesOn::OwnCleanup, std::move(loading));
    ++m_loadsEnded;
}

QCoro::Task<> CallHistory::loadOnce(const WaitGuard &noted, quint64 ticket)
{
    try {
        QCoro::Task<HttpResult> request = api().get(QStringLiteral("/calls/history"));
        const HttpResult result = co_await noted.waitFor(std::move(request));
        if (!result.isResponse()) {
            WindowsLog::write(QStringLiteral("calls history failed: ") + describeRequestError(result.error()));
            co_return;
        }
        const HttpResponse &response = result.response();
        if (response.status != 200 || response.body.is_null())
            co_return;
        // With loads 1 and 2 under way, if 2 lands first the settled ticket becomes 2 and the
        // answer to 1 is dropped. A delete at that point also settles 2, so neither load can bring
        // the entry back.
        if (ticket <= m_settledTicket)
            co_return;
        m_settledTicket = ticket;
        // Records the current generation before the list is written; otherwise the next read would
        // see a change of account and throw the fresh list away.
        followAccount();
        const Json &body = response.body;
        if (body.is_array()) {
            m_list = std::make_shared<Json>(body);
            ++m_listId;
        } else if (body.is_object()) {
            // An object without a "calls" array counts as an empty history, while a body of
            // another kind leaves the list as it was.
            const auto calls = body.find("calls");
            m_list = std::make_shared<Json>(calls != body.end() && calls->is_array() ? *calls : Json::array());
            ++m_listId;
        }
        state().notifyListeners();
    } catch (const StaleAnswer &) {
        // Another account's by now: nothing to keep, nothing to report.
    } catch (const std::exception &error) {
        WindowsLog::write(QStringLiteral("calls history failed: ") + QString::fromUtf8(error.what()));
    }
}

// Nothing here catches StaleAnswer, so after an account switch it reaches the caller, as it does
// from deleteCallsHistoryItem.
QCoro::Task<std::optional<QString>> CallHistory::clearCallsHistory()
{
    // The list of another account by now is not this answer's to empty.
    const WaitGuard noted = guard();
    QCoro::Task<HttpResult> request = api().deleteRequest(QStringLiteral("/calls/history"));
    const HttpResult result = co_await noted.waitFor(std::move(request));
    if (!succeeded(result))
        co_return failedActionText(result);
    followAccount();
    // Loads begun before the clear may still carry the old entries, so they are settled before the
    // list is emptied.
    settleLoads();
    ownList() = Json::array();
    state().notifyListeners();
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> CallHistory::deleteCallsHistoryItem(QString id)
{
    // An empty id would name the whole history.
    if (id.isEmpty())
        co_return historyActionFallback();
    const WaitGuard noted = guard();
    QCoro::Task<HttpResult> request = api().deleteRequest(QStringLiteral("/calls/history/") + pathSegment(id));
    const HttpResult result = co_await noted.waitFor(std::move(request));
    if (!succeeded(result))
        co_return failedActionText(result);
    followAccount();
    settleLoads();
    // The remainder is built from the list before ownList may swap it. Every entry the id matches
    // goes, and when none does the list keeps its length.
    Json rest = Json::array();
    for (const Json &element : *m_list)
        if (!callHistoryMatch(element, id))
            rest.push_back(element);
    ownList() = std::move(rest);
    state().notifyListeners();
    co_return std::nullopt;
}

} // namespace velmina
