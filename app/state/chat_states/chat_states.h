#pragma once

// The signed-in account's own state of its chats: which it archived, which
// it marked as unread, and each chat's auto-delete timer. Held per account:
// the stored copy when the account becomes current, then the server's chat
// list, changed at once by the user's actions and put back when the server
// refuses, and kept in step with other devices by two socket events.

#include "state/state_area.h"

#include <QtCore/QHash>
#include <QtCore/QStringList>
#include <functional>
#include <utility>
#include <vector>

namespace velmina {

struct HttpError;

class ChatStates final : public StateArea {
public:
    explicit ChatStates(AppState &state) : StateArea(state) {}

    // Seconds to label, in the order the menu shows them; 0 is "off".
    static std::vector<std::pair<int, QString>> autoDeleteChoices();
    // A map's "seconds", else the value; only a choice counts, else 0.
    static int parseAutoDeleteSeconds(const Json &value);

    const std::optional<QString> &accountId() const { return m_accountId; }
    qint64 revision() const { return m_revision; }
    const QStringList &archived() const { return m_archived; }
    const QStringList &markedUnread() const { return m_unread; }
    bool isArchived(const QString &chatId) const { return m_archived.contains(chatId); }
    bool isMarkedUnread(const QString &chatId) const { return m_unread.contains(chatId); }
    int autoDeleteSeconds(const QString &chatId) const;

    // Switches to the account (none: signed out); the same account again
    // changes nothing.
    void load(const std::optional<QString> &accountId);
    // What the list says of these states, read anywhere (it reads nothing
    // else): a long list is read off the UI thread and handed in as `read`.
    struct ServerRead {
        QStringList archived;
        QStringList unread;
        std::vector<std::pair<QString, int>> timers;
        bool carriesState = false;
    };
    static ServerRead readServerChats(const Json &chats);
    // All of a chat's map that readServerChats reads: a list of these reads
    // as the list of the maps would (null for anything but a map).
    static Json serverStateOf(const Json &chat);
    // The server's chat list replaces the state, unless none of its chats
    // says whether it is archived. `listDigest` (jsonDigest-based, of the
    // whole list) lets an answer seen just before skip the reading.
    // `askedAt` (changeCount when the list was asked for): a chat changed
    // since keeps its state as it is.
    void applyServerChats(const std::optional<QString> &accountId, const Json &chats,
                          std::optional<quint64> listDigest = std::nullopt,
                          std::optional<quint64> askedAt = std::nullopt, std::optional<ServerRead> read = std::nullopt);
    // The same for a list of `count` chats whose states were read already.
    void applyServerChats(const std::optional<QString> &accountId, std::size_t count,
                          std::optional<quint64> listDigest, std::optional<quint64> askedAt, ServerRead read);
    // Counts the changes of single chats made here or by an event.
    quint64 changeCount() const { return m_changes; }
    // Absent on success, else the text to show; the state is back as it was.
    QCoro::Task<std::optional<QString>> setArchived(QString chatId, bool archived);
    QCoro::Task<std::optional<QString>> setUnread(QString chatId, bool unread);
    QCoro::Task<std::optional<QString>> setAutoDelete(QString chatId, int seconds);
    void clearMarkedUnread(const QString &chatId);
    // "chat_personal_state" and "chat_auto_delete" from another device.
    void onPersonal(const Json &payload);
    void onAutoDelete(const Json &payload);

    static QString storageKey(const QString &accountId);

private:
    QCoro::Task<std::optional<QString>> commit(QString path, Json body, std::function<void()> apply,
                                               std::function<void()> rollback, bool put);
    void changed(bool save = true);
    void setMember(QStringList &set, const QString &chatId, bool member);
    void setTimer(const QString &chatId, int seconds);
    bool readStored(const QString &text);
    void stamp(const QString &chatId) { m_changeAt.insert(chatId, ++m_changes); }

    std::optional<QString> m_accountId;
    QStringList m_archived;
    QStringList m_unread;
    std::vector<std::pair<QString, int>> m_timers;
    qint64 m_revision = 0;
    bool m_serverStateSeen = false;
    std::optional<std::pair<quint64, ServerRead>> m_lastRead; // by list digest
    quint64 m_changes = 0;
    QHash<QString, quint64> m_changeAt; // the count of each chat's last change
};

// The text for a failed small save: the server's "error" when its answer
// carries one, else a connection text. Null: a failure outside the client.
QString describeChatStateError(const HttpError *error);

} // namespace velmina
