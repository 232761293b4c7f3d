#pragma once

#include "utils/clock.h"
#include "utils/json.h"
#include "utils/shared_task.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <functional>
#include <map>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmina {

class Preferences;

// One text waiting in its undo window.
struct UndoSendItem {
    QString id;
    QString accountId;
    QString chatId;
    // The composer's text, trimmed: shown while pending, put back on failure.
    QString text;
    // What is sent, one message each; never empty.
    QStringList parts;
    // The message replied to; only its id is used.
    std::optional<Json> reply;
    std::optional<qint64> selfDestruct;

    // The reply's "_id", else its "id", as text; absent when missing or empty.
    std::optional<QString> replyId() const;
    // {"id", "chatId", "text", "parts", "replyId", "selfDestruct"}.
    Json toJson() const;
    // A stored element of the account's list; absent when it does not read
    // (not an object, no text part, no chat id).
    static std::optional<UndoSendItem> fromStored(const Json &element, const QString &accountId);
};

// Sends an item: absent on success, else the error text. Answers
// UndoSendQueue::kOtherAccount when another account is signed in.
using UndoSendAction = std::function<QCoro::Task<std::optional<QString>>(UndoSendItem)>;

struct UndoSendFailure {
    QString error;
    UndoSendItem item;
};

// Texts held back for the undo window before they are sent. Each account's
// waiting texts are kept in the preferences ("undo_send_v1_" + the account id
// as a URI component), so those whose window was running when the app closed
// are sent at the next connection of that account. Sends of one chat leave
// one after another. One object for the process, made by the start-up and
// handed on; the window runs on the injected clock.
class UndoSendQueue : public QObject {
    Q_OBJECT
public:
    static constexpr auto kWindow = std::chrono::seconds(4);
    // How long a send waits for the one before it in its chat.
    static constexpr auto kChainWait = std::chrono::seconds(30);
    static const QString kKeyPrefix;   // "undo_send_v1_"
    static const QString kOtherAccount; // "undo:other-account"

    UndoSendQueue(Clock &clock, Preferences &preferences, QObject *parent = nullptr);
    ~UndoSendQueue() override;

    static QString keyFor(const QString &accountId);

    // Queues the item; when its window ends it is sent with the action.
    void add(UndoSendItem item, UndoSendAction action);
    // Takes a queued item back; absent once its window has ended.
    std::optional<UndoSendItem> remove(const QString &id);
    // Whether a queued item has the same account, chat, text and reply id.
    bool contains(const UndoSendItem &item) const;
    QList<UndoSendItem> itemsFor(const QString &accountId, const QString &chatId) const;
    // Sends the account's stored items at once (no new window): those whose
    // window was running when the app closed, and those parked while
    // another account was signed in. An item is never sent twice in a run.
    void load(const QString &accountId, UndoSendAction action);

    // The last failed send, until cleared.
    const std::optional<UndoSendFailure> &lastFailure() const { return m_lastFailure; }
    void clearFailure();

Q_SIGNALS:
    void changed();
    void failureChanged();

private:
    struct Queued {
        UndoSendItem item;
        UndoSendAction action;
    };
    struct Chain {
        quint64 serial;
        SharedTask<bool> send;
    };

    void dispatch(const QString &id);
    QCoro::Task<> runDispatched(UndoSendItem item, UndoSendAction action);
    QCoro::Task<bool> sendInChain(std::optional<SharedTask<bool>> previous, UndoSendItem item,
                                  UndoSendAction action);
    void writePreference(const QString &accountId);
    void setFailure(UndoSendFailure failure);

    Clock &m_clock;
    Preferences &m_preferences;
    QList<Queued> m_queued;
    std::map<QString, Timer> m_timers;
    std::map<QString, Chain> m_chains;
    quint64 m_chainSerial = 0;
    QSet<QString> m_dispatched;
    QList<UndoSendItem> m_parked;
    std::optional<UndoSendFailure> m_lastFailure;
};

} // namespace velmina
