#pragma once

// How the calls tab reads the server's loose history entries: parsed and
// ordered newest first, split into "Сегодня" and "Ранее", consecutive calls
// with one partner grouped into one row, the partner a row is with, and the
// texts of a row. Nothing here rejects an entry: a missing value only
// weakens what its row can show.

#include "models/chat.h"
#include "models/user.h"
#include "utils/json.h"

#include <QtCore/QDateTime>
#include <QtCore/QHash>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmina {

struct ParsedCallHistoryEntry {
    // The list the entry lives in, kept alive, and the entry: every key is
    // read from here. The list is never changed once shared.
    std::shared_ptr<const Json> list;
    const Json &entry;
    // "createdAt" in local time; none when missing or unparsable.
    std::optional<QDateTime> createdAt;
    // Its local calendar day and its instant, worked out once: the local
    // zone's conversions are the slow part of a build.
    std::optional<QDate> day;
    qint64 sortMillis = 0;
};

using ParsedCallHistory = std::shared_ptr<const std::vector<std::shared_ptr<const ParsedCallHistoryEntry>>>;

// Parses and orders the raw history once per change: the same list object
// comes back while its input (the list's identity, its length and the own
// user) stays the same.
class CallHistoryProjection {
public:
    // `listId` names the raw list object (it changes when a new list is set).
    ParsedCallHistory project(quint64 listId, std::shared_ptr<const Json> history,
                              const std::optional<QString> &ownUserId);
    // The same over a copy of the list.
    ParsedCallHistory project(quint64 listId, const Json &history, const std::optional<QString> &ownUserId)
    {
        return project(listId, std::make_shared<const Json>(history), ownUserId);
    }

private:
    std::optional<quint64> m_lastId;
    qsizetype m_lastLength = -1;
    std::optional<QString> m_lastKey;
    ParsedCallHistory m_lastResult = std::make_shared<const std::vector<std::shared_ptr<const ParsedCallHistoryEntry>>>();
};

// One row of the list: a section header (a title, no entries) or a call row
// (its entries newest first, at least one).
struct CallHistoryRow {
    QString title;
    std::vector<std::shared_ptr<const ParsedCallHistoryEntry>> entries;
    bool isHeader() const { return entries.empty(); }
    const ParsedCallHistoryEntry &first() const { return *entries.front(); }
    std::optional<QDateTime> time() const { return entries.empty() ? std::nullopt : entries.front()->createdAt; }
};

struct ResolvedCallPartner {
    QString name;                  // never empty ("Контакт" when none was found)
    std::optional<QString> avatar; // as found, not yet absolute
    std::optional<QString> userId;
    bool isBusiness = false;
    bool nameless = false; // the placeholder stands for the name
};

// The group key of an entry: the partner's id (else the chat id), the call
// type and the direction; empty when neither id is known.
QString callGroupKey(const Json &entry);
// Consecutive entries of one key on one local day form one row; an entry
// without a key or a time stands alone.
std::vector<CallHistoryRow> groupCallRows(const std::vector<std::shared_ptr<const ParsedCallHistoryEntry>> &entries);
// Headers and rows: "Сегодня" for the entries of `now`'s local day, then
// "Ранее" for the rest.
std::vector<CallHistoryRow> buildCallSections(const std::vector<std::shared_ptr<const ParsedCallHistoryEntry>> &entries,
                                              const QDateTime &now);

// The id of one participant value: an object's "_id", "id", "userId" or
// "user" (the first present), any other value's id text.
QString callParticipantId(const Json &value);
// Who a row is with. `contactsById` are the contact book's users; `chatById`
// finds a chat of the list.
ResolvedCallPartner resolveCallPartner(const Json &entry, const std::optional<QString> &ownUserId,
                                       const QHash<QString, UserPtr> &contactsById,
                                       const std::function<ChatPtr(const QString &)> &chatById);

// What a row shows of its first entry.
QString callTypeOf(const Json &entry);       // "voice" when absent
bool callIsOutgoing(const Json &entry);      // only the JSON true
bool callIsMissed(const Json &entry);        // the type is exactly "missed"
bool callIsVideo(const Json &entry);         // the type is exactly "video"
QString callRowTitle(const CallHistoryRow &row, const ResolvedCallPartner &partner);
QString callStatusLabel(const Json &entry);  // "Пропущенный", "Исходящий" or "Входящий"
QString callStatusLine(const CallHistoryRow &row);

// The time line of a row: "HH:mm" today, "Вчера · HH:mm", "dd.MM · HH:mm"
// this year, else the full date. Days are calendar days, so a change of
// daylight-saving time between the two does not move "yesterday".
QString formatCallTime(const QDateTime &time, const QDateTime &now);
// The Russian plural of "запись" for a count.
QString recordsWord(qint64 count);

// Whether a parsed entry matches a trimmed, lower-case query.
bool callMatchesQuery(const ParsedCallHistoryEntry &entry, const ResolvedCallPartner &partner, const QString &query);

} // namespace velmina
