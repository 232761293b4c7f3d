#pragma once

// The sending area of the shared state: every message leaves the client
// here (media's final message through `deliver` after its upload), and a
// message typed is never lost and never sent twice. A
// send shows its local echo and writes its outbox record before anything
// goes on the wire; the socket carries it when it was opened for this user
// and token, else REST with the same client message id; a passing failure
// keeps echo and record for the next flush.
//
// Split by concern: message_to_send.h (the message and its encodings),
// sending_state_send.cpp (the road: echo, record, socket or REST),
// sending_state_outbox.cpp (restore, flush and undo-send),
// sending_state_notes.cpp (the notes chat that never leaves the device),
// sending_state_cancel.cpp (cancelled sends and deleted messages),
// sending_state_captcha.cpp (the captcha challenge and its check),
// sending_state_special.cpp (scheduled messages, checklists, locations,
// stickers), sending_state_upload.cpp (bytes uploaded as a file),
// send_errors.cpp (the shared error texts).

#include "models/message.h"
#include "state/sending/message_to_send.h"
#include "state/sending/send_errors.h"
#include "state/state_area.h"
#include "utils/cancel_token.h"
#include "utils/local_id_source.h"
#include "utils/shared_task.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmina {

struct UndoSendItem;

class SendingState final : public StateArea {
public:
    static constexpr Duration kReconnectAfterFailure = std::chrono::milliseconds(500);
    static constexpr Duration kCaptchaAckLimit = std::chrono::seconds(4);
    static constexpr int kMaxChecklistItems = 50;
    static constexpr int kMaxChecklistItemLength = 20; // code points

    explicit SendingState(AppState &state);
    ~SendingState() override;

    // ---- the message road (sending_state_send.cpp)
    // Every message a person sends goes here: text, media's final message,
    // forwards, greetings and notification replies.
    // The message's parts besides the chat and the text; a `clientId` given
    // means a send of the outbox (that id, no new echo).
    using SendOptions = MessageToSend;
    // Echo, outbox record before the wire, then `deliver`. Sent also means
    // kept in the outbox for later or handled locally (the notes chat).
    QCoro::Task<SendOutcome> send(MessageToSend message);
    // A typed text: normalised, refused when blank.
    QCoro::Task<SendOutcome> sendText(QString chatId, QString text, std::optional<QString> replyToId = std::nullopt,
                                      std::optional<qint64> selfDestructDuration = std::nullopt,
                                      std::optional<Json> systemMeta = std::nullopt);
    // The same two for callers that only show the failure's text.
    QCoro::Task<std::optional<QString>> sendMessage(QString chatId, QString content, SendOptions options);
    QCoro::Task<std::optional<QString>> sendTextMessage(QString chatId, QString text,
                                                        std::optional<QString> replyToId = std::nullopt,
                                                        std::optional<qint64> selfDestructDuration = std::nullopt,
                                                        std::optional<Json> systemMeta = std::nullopt);
    // A reply typed into a notification, from the gate or the notification
    // service's fall-back: the typed text's road, once the stored session
    // is back when the reply started the app.
    // A reply typed into a notification of `accountId`: sent only as that
    // account, and refused (with the text that says so) under another.
    QCoro::Task<std::optional<QString>> sendNotificationReply(QString accountId, QString chatId, QString text,
                                                              std::optional<QString> replyToId);

    // One message on the wire, the one place that picks the road: the
    // socket when it is this account's with this token (a socket of another
    // token is reconnected first when `reconnectForeign`), else REST with
    // the same client id. `current` is asked before each road is taken.
    struct Delivery {
        enum class End {
            Answered,       // `result` is the server's (or the network's) answer
            GoneBeforeWire, // `current` failed before anything was sent
            GoneOnWire,     // `current` failed after a passing socket failure
        };
        End end = End::Answered;
        Json result; // {"success", "error"?, "message"?, "transient"?}
    };
    QCoro::Task<Delivery> deliver(MessageToSend message, QString accountId, QString token,
                                  std::function<bool()> current, bool reconnectForeign);
    // The in-flight set: a client id on the wire, by whichever sender. A
    // claim that answers false means another road is sending it.
    bool isSending(const QString &tempId) const { return m_sendsInFlight.contains(tempId); }
    bool anySending() const { return !m_sendsInFlight.isEmpty(); }
    bool claimSend(const QString &tempId);
    void releaseSend(const QString &tempId) { m_sendsInFlight.remove(tempId); }

    // The socket's "action_error": its text becomes a notice.
    void onSocketActionError(const Json &message);

    // ---- outbox (sending_state_outbox.cpp)
    QCoro::Task<> restoreOutbox(qint64 generation);
    QCoro::Task<> flushOutbox();
    // The undo-send queue's sender: "undo:other-account" keeps an item of
    // another account queued.
    QCoro::Task<std::optional<QString>> sendUndoItem(UndoSendItem item);
    const std::vector<Json> &outboxQueue() const { return m_outboxQueue; }
    bool outboxFlushing() const { return m_outboxFlushing; }

    // ---- the notes chat (sending_state_notes.cpp)
    QCoro::Task<> sendToLocalNotes(QString content, SendOptions options);
    QCoro::Task<> appendLocalNote(MessagePtr message);
    // The account's notes (default: the signed-in user's); empty when they
    // cannot be read. Writers use readLocalNotes, which tells a failed read
    // from an account without notes.
    QCoro::Task<std::vector<MessagePtr>> localNotesStorage(std::optional<QString> accountId = std::nullopt);
    QCoro::Task<std::optional<std::vector<MessagePtr>>> readLocalNotes(QString accountId);
    QCoro::Task<> writeLocalNotes(std::vector<MessagePtr> notes, QString accountId);
    // The account's notes file emptied, in turn after every change already
    // queued (sending_state_notes_clear.cpp).
    QCoro::Task<> clearLocalNotes(QString accountId);
    QString localNotesAccountDir(const QString &accountId) const;
    QString localNotesMediaDir(const QString &accountId) const;
    // The notes into the store and the notes chat's entry; their count, or
    // none when the account changed meanwhile.
    QCoro::Task<std::optional<int>> reloadLocalNotes();
    // The notes chat's list entry of the signed-in account (its last note),
    // without the notes themselves: an account taken over (a switch back)
    // starts with an empty entry, which would sort after every dated chat.
    QCoro::Task<> restoreLocalNotesEntry();
    // One note changed in its turn of the notes' writes: `change` gets the
    // note of that id (none found: nothing is written) and answers its
    // replacement. The store shows the notes when the account is the same.
    QCoro::Task<> changeLocalNote(QString noteId, std::function<MessagePtr(const MessagePtr &)> change);

    // ---- cancelling and deleting (sending_state_cancel.cpp)
    // One message taken back: a queued send cancelled (no server call), a
    // note removed, else deleted on the server and hidden here.
    QCoro::Task<std::optional<QString>> cancelSend(QString messageId, QString chatId, bool forEveryone);
    // Several messages of one chat: queued sends first (the first that
    // cannot be cancelled stops everything), then one request per message;
    // the first error, the others still tried.
    QCoro::Task<std::optional<QString>> deleteMessages(QStringList messageIds, QString chatId, bool forEveryone);
    // A history cleared up to `clearedAt`: the account's sends queued for
    // the chat before then are cancelled.
    void cancelClearedSends(const QString &chatId, const DateTimeUs &clearedAt);

    // ---- captcha (sending_state_captcha.cpp)
    // {"svg", "message"} of the pending challenge; none without one.
    std::optional<Json> captchaChallenge() const;
    void recordCaptchaChallenge(const Json &data);
    // Another feature's answer: a challenge when it asks for one.
    void recordCaptchaIfRequired(const Json &response);
    // None when the answer was accepted, else the text to show.
    QCoro::Task<std::optional<QString>> solveCaptcha(QString code);
    QCoro::Task<std::optional<QString>> submitCaptcha(QString code);
    void completeCaptchaCheck(std::optional<QString> result);
    void abortCaptchaCheck();
    void onCaptchaSuccess();
    void onCaptchaError(const Json &payload);

    // ---- scheduled messages and special sends (sending_state_special.cpp)
    QCoro::Task<std::vector<Json>> loadScheduledMessages();
    QCoro::Task<std::optional<QString>> scheduleMessage(QString chatId, QString text, QDateTime scheduledAt,
                                                        std::optional<qint64> selfDestructDuration = std::nullopt);
    QCoro::Task<std::optional<QString>> editScheduledMessage(QString id, std::optional<QString> messageText,
                                                             std::optional<QDateTime> scheduledAt = std::nullopt);
    QCoro::Task<std::optional<QString>> deleteScheduledMessage(QString id);
    QCoro::Task<std::optional<QString>> sendScheduledNow(QString id);
    QCoro::Task<std::optional<QString>> sendChecklist(QString chatId, QStringList items, QString title);
    QCoro::Task<> sendLocation(QString chatId, double latitude, double longitude, QString address,
                               std::optional<QString> replyToId = std::nullopt);
    QCoro::Task<std::optional<QString>> sendSticker(QString chatId, QString fileUrl,
                                                    std::optional<QString> replyToId = std::nullopt);

    // ---- uploads (sending_state_upload.cpp)
    // The uploaded file's URL ("url", else "fileUrl", else "path" of the
    // answer); none when the server refused it. A cancel and passing network
    // trouble (time-outs, connection errors, 408, 429, 5xx) are thrown as
    // HttpClientError.
    QCoro::Task<std::optional<QString>> uploadFile(QByteArray bytes, QString fileName,
                                                   CancelTokenPtr cancelToken = nullptr,
                                                   std::function<void(qint64, qint64)> onSendProgress = {});

    void clearAccount();

private:
    friend class SendingStateTestAccess;
    void removeLocalEcho(const QString &chatId, const QString &tempId);
    void forgetOutboxRecord(const QString &tempId);
    QString firstQueuedAt(const QString &tempId) const;
    QCoro::Task<SendOutcome> runSend(MessageToSend message, WaitGuard session, QString token);
    QCoro::Task<bool> removeRecord(QString accountId, QString tempId);
    // In turn after the notes change before it; its failure was reported by
    // its own caller.
    static QCoro::Task<> afterPrevious(std::optional<SharedTask<bool>> previous, WaitGuard noted);
    // The notes a change starts from, in its turn; a failed read throws, so
    // no writer replaces notes it could not read.
    QCoro::Task<std::vector<MessagePtr>> notesForChange(std::optional<SharedTask<bool>> previous, QString accountId);
    QCoro::Task<> runNoteAppend(std::optional<SharedTask<bool>> previous, MessagePtr message, WaitGuard session);
    QCoro::Task<> runNotesClear(std::optional<SharedTask<bool>> previous, QString accountId);
    void showNotes(const std::vector<MessagePtr> &notes);
    QCoro::Task<> runNoteChange(std::optional<SharedTask<bool>> previous, QString noteId,
                                std::function<MessagePtr(const MessagePtr &)> change, QString accountId,
                                WaitGuard session);
    // captcha
    struct CaptchaCheck;
    void acceptCaptcha();
    static QCoro::Task<> awaitCaptchaCheck(std::shared_ptr<CaptchaCheck> check, WaitGuard noted);
    std::optional<Json> m_captchaChallenge;
    std::shared_ptr<CaptchaCheck> m_captchaCheck;
    // cancelling and deleting
    bool clearedAway(const Json &record) const;
    bool stillQueued(const QString &accountId, const QString &tempId) const;
    void forgetRecordsOf(const std::optional<QString> &accountId, const QString &messageId);
    void removeStored(const QString &chatId, const QSet<QString> &ids);
    void dropRecordsInBackground(const QString &accountId, const QSet<QString> &tempIds);
    QCoro::Task<> removeRecordsQuietly(QString accountId, QSet<QString> tempIds, WaitGuard owner);
    // None when deleted (the id then hidden); the id leaves the deleting set
    // on failure only.
    QCoro::Task<std::optional<QString>> deleteOnServer(QString messageId, QString chatId, bool forEveryone,
                                                       QString failureText);
    void finishDeletion(const QString &chatId, const QStringList &deleted);
    QCoro::Task<std::optional<QString>> removeNotes(QStringList ids);
    QCoro::Task<> runNotesRemoval(std::optional<SharedTask<bool>> previous, QSet<QString> ids, QString accountId,
                                  WaitGuard session);

    LocalIdSource m_ids;
    QSet<QString> m_sendsInFlight;
    std::vector<Json> m_outboxQueue;
    bool m_outboxFlushing = false;
    std::optional<SharedTask<bool>> m_localNotesWrite;
};

} // namespace velmina
