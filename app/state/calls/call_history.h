#pragma once

// The signed-in account's call history exactly as the server sends it,
// kept in memory only: loaded whole, cleared, and thinned entry by entry.
// The calls tab is its one reader; it notices a change by the list's id
// (a new one for every load) and its length.

#include "api/http_transport.h"
#include "state/state_area.h"
#include "utils/json.h"

#include <QtCore/QString>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmina {

class CallHistory final : public StateArea {
public:
    using StateArea::StateArea;

    // The entries of the signed-in account: empty once another account is
    // active, until its own load.
    const Json &callsHistory() const;
    // The same list, shared: a projection keeps it alive instead of
    // copying its entries. Never changed once handed out (changes go to a
    // copy).
    std::shared_ptr<const Json> callsHistoryList() const;
    // Names the list object: a load puts a new one in place, clearing and
    // deleting change the one there.
    quint64 callsHistoryId() const;

    // GET "/calls/history"; nothing without a token, an answer of another
    // account dropped, a failure logged and otherwise silent.
    QCoro::Task<> loadCallsHistory();
    // DELETE "/calls/history": none on success, else the text to show.
    QCoro::Task<std::optional<QString>> clearCallsHistory();
    // DELETE "/calls/history/<id>", the id one path segment.
    QCoro::Task<std::optional<QString>> deleteCallsHistoryItem(QString id);

    // An element the id names: an object whose "_id" or "id" reads as it.
    static bool callHistoryMatch(const Json &element, const QString &id);

    // Loads begun and loads ended (whatever their answer).
    int loads() const { return m_loads; }
    int loadsEnded() const { return m_loadsEnded; }

private:
    // Drops a list of an account no longer signed in.
    void followAccount() const;
    QCoro::Task<> loadOnce(const WaitGuard &noted, quint64 ticket);
    // What this account's list now holds is newer than any load begun so far.
    void settleLoads() { m_settledTicket = m_loadTicket; }
    QString failedActionText(const HttpResult &result) const;

    // The list to change: a copy first when a reader shares it.
    Json &ownList();

    mutable std::shared_ptr<Json> m_list = std::make_shared<Json>(Json::array());
    mutable quint64 m_listId = 1;
    mutable qint64 m_generation = -1;
    int m_loads = 0;
    int m_loadsEnded = 0;
    // Loads are numbered as they start; one lands only when nothing newer
    // has written the list since it began (a later load, a delete, a
    // clear), so an older answer never puts back what a newer one settled.
    quint64 m_loadTicket = 0;
    quint64 m_settledTicket = 0;
};

} // namespace velmina
