#pragma once

// Actions on one message beyond its text: pinning it in its chat (for
// everyone, or hidden for the user alone) and reporting it; votes in a poll,
// closing it and ticking a checklist item, which go over the socket as
// acknowledged events under a 10 s limit; and the comments of a post's
// thread. An answer that comes after an account switch or a sign-out writes
// nothing and ends the operation with `StaleAnswer`.
//
// Split by concern: message_actions_pins.cpp, message_actions_polls.cpp,
// message_actions_threads.cpp.

#include "state/state_area.h"

#include <QtCore/QString>
#include <QtCore/QSet>
#include <functional>
#include <map>
#include <vector>

#include <optional>

namespace velmina {

class MessageActions final : public StateArea {
public:
    static constexpr Duration kAckLimit = std::chrono::seconds(10);

    explicit MessageActions(AppState &state);
    ~MessageActions() override;

    // ---- pins and reports (message_actions_pins.cpp); none on success
    QCoro::Task<std::optional<QString>> pinMessage(QString messageId, QString chatId);
    // mode: "me" hides the pin for the user; "everyone" takes it off.
    QCoro::Task<std::optional<QString>> unpinMessage(QString messageId, QString chatId,
                                                     QString mode = QStringLiteral("me"));
    // reason: "spam", "abuse", "fraud", "illegal" or "other".
    QCoro::Task<std::optional<QString>> reportMessage(QString messageId, QString reason);

    // ---- polls and checklists (message_actions_polls.cpp); none on success
    QCoro::Task<std::optional<QString>> votePoll(QString messageId, qint64 optionIndex, bool multipleChoice);
    QCoro::Task<std::optional<QString>> closePoll(QString messageId);
    // Shown at once; the acknowledgement's checklist replaces it, an error or
    // the time-out rolls it back.
    QCoro::Task<std::optional<QString>> toggleChecklistItem(QString messageId, qint64 itemIndex);

    // ---- thread comments (message_actions_threads.cpp)
    // {"error"?, "rootMessage"?, "comments"}
    QCoro::Task<Json> loadThreadComments(QString rootMessageId);
    struct ThreadComment {
        QString content;
        std::optional<QString> captchaAnswer = std::nullopt;
        std::optional<QString> fileName = std::nullopt;
        std::optional<QString> fileUrl = std::nullopt;
        std::optional<QString> replyToId = std::nullopt;
        QString type = QStringLiteral("text");
    };
    // {"error"?, "comment"} or, when the server asks for one, {"error", "captcha": true, "svg"}
    QCoro::Task<Json> sendThreadComment(QString rootMessageId, ThreadComment comment);
    // {"error"?, "reactions"}
    QCoro::Task<Json> reactToThreadComment(QString commentId, QString emoji);
    QCoro::Task<std::optional<QString>> deleteThreadComment(QString rootMessageId, QString commentId);
    // {"success": true, "comment"} or {"success": false, "error"}
    QCoro::Task<Json> editThreadComment(QString rootMessageId, QString commentId, QString content);

    // The one result of an acknowledged event (message_actions_polls.cpp).
    struct AckResult;

    // ---- a bot's callback buttons (message_actions_bots.cpp)
    static constexpr Duration kBotCallbackWait = std::chrono::seconds(8);
    // Sends the button's query and marks the message waiting until the
    // server acknowledges it, reports it delivered or failed, or 8 s pass.
    // The error text when it could not be sent; nothing is awaited.
    std::optional<QString> sendBotCallbackQuery(const std::optional<QString> &action, const QString &botId,
                                                const QString &chatId, const QString &data, const QString &messageId);
    bool isBotCallbackPending(const QString &messageId) const { return m_pendingBotCallbacks.contains(messageId); }
    // "callback_query_delivered" and "callback_query_error".
    void onBotCallbackSettled(const Json &payload);
    // "bot_callback_answer": handed to whoever listens (no view does yet).
    void onBotCallbackAnswer(const Json &payload);
    void listenToBotCallbackAnswers(std::function<void(const Json &)> listener);
    void dispose();

private:
    QCoro::Task<std::optional<QString>> pinChange(QString messageId, QString chatId, std::optional<QString> unpinMode);
    QCoro::Task<std::optional<QString>> awaitAck(std::shared_ptr<AckResult> result, QString timeoutText);
    void settleBotCallback(const QString &messageId);

    QSet<QString> m_pendingBotCallbacks;
    std::map<QString, Timer> m_botCallbackTimers;
    std::vector<std::function<void(const Json &)>> m_botCallbackAnswers;
};

} // namespace velmina
