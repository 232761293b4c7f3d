// Poll votes, closing a poll and ticking a checklist item: acknowledged
// socket events, each answered within 10 s on this side. A vote and a close
// change nothing here (the server's poll update brings the new state); a
// tick shows at once, is replaced by the acknowledgement's checklist, and is
// rolled back on an error or when no acknowledgement came in time.

#include "state/message_actions/message_actions.h"

#include "api/velmina_socket.h"
#include "l10n/tr.h"
#include "state/chats/chats_state.h"
#include "storage/indexed_message_store.h"
#include "utils/completion.h"

namespace velmina {

// The one result of an acknowledged event: the first of the acknowledgement
// and the time-out completes it; the other finds it complete.
struct MessageActions::AckResult {
    Completion<std::optional<QString>> answer;
    bool timedOut = false;

    // No acknowledgement within the limit answers `text`.
    Timer limit(Clock &clock, Duration after, QString text)
    {
        return clock.singleShot(after, [this, text = std::move(text)] {
            if (answer.isCompleted())
                return;
            timedOut = true;
            answer.complete(text);
        });
    }
};

namespace {

// The acknowledgement's "error" as text; none when it carries none.
std::optional<QString> ackError(const Json &payload)
{
    Json value = payload;
    if (value.is_array() && !value.empty())
        value = value.front();
    if (!value.is_object())
        return std::nullopt;
    const Json *error = field(value, "error");
    return error && !error->is_null() ? std::optional(textForm(*error)) : std::nullopt;
}

const Json *ackChecklist(const Json &payload)
{
    const Json *value = payload.is_array() && !payload.empty() ? &payload.front() : &payload;
    const Json *checklist = value->is_object() ? field(*value, "checklist") : nullptr;
    return checklist && checklist->is_object() ? checklist : nullptr;
}

} // namespace

QCoro::Task<std::optional<QString>> MessageActions::awaitAck(std::shared_ptr<AckResult> result, QString timeoutText)
{
    const WaitGuard noted = guard();
    Timer limit;
    if (!result->answer.isCompleted())
        limit = result->limit(clock(), kAckLimit, std::move(timeoutText));
    auto waiting = result->answer.wait();
    std::optional<QString> value = co_await noted.waitFor(std::move(waiting));
    co_return value;
}

QCoro::Task<std::optional<QString>> MessageActions::votePoll(QString messageId, qint64 optionIndex, bool multipleChoice)
{
    const WaitGuard noted = guard();
    VelminaSocket *socket = state().socket();
    if (!socket)
        co_return l10n::tr(QStringLiteral("Нет подключения"));
    auto result = std::make_shared<AckResult>();
    socket->votePoll(messageId, optionIndex, multipleChoice,
                     [weak = std::weak_ptr<AckResult>(result)](const Json &payload) {
                         if (auto r = weak.lock())
                             r->answer.complete(ackError(payload));
                     });
    const QString timeout = l10n::tr(QStringLiteral("Таймаут голосования"));
    co_return co_await noted.waitFor(awaitAck(result, timeout));
}

QCoro::Task<std::optional<QString>> MessageActions::closePoll(QString messageId)
{
    const WaitGuard noted = guard();
    VelminaSocket *socket = state().socket();
    if (!socket)
        co_return l10n::tr(QStringLiteral("Нет подключения"));
    auto result = std::make_shared<AckResult>();
    socket->closePoll(messageId, [weak = std::weak_ptr<AckResult>(result)](const Json &payload) {
        if (auto r = weak.lock())
            r->answer.complete(ackError(payload));
    });
    const QString timeout = l10n::tr(QStringLiteral("Таймаут"));
    co_return co_await noted.waitFor(awaitAck(result, timeout));
}

QCoro::Task<std::optional<QString>> MessageActions::toggleChecklistItem(QString messageId, qint64 itemIndex)
{
    if (messageId.startsWith(u"temp_"))
        co_return l10n::tr(QStringLiteral("Подождите, пока список отправится"));
    VelminaSocket *socket = state().socket();
    if (!socket || !socket->isConnected())
        co_return l10n::tr(QStringLiteral("Нет подключения"));
    const MessagePtr message = state().messageStore().byId(messageId);
    const Json *items = message && message->checklist && message->checklist->is_object()
                            ? field(*message->checklist, "items")
                            : nullptr;
    if (!items || !items->is_array())
        co_return l10n::tr(QStringLiteral("Список не найден"));
    if (itemIndex < 0 || itemIndex >= static_cast<qint64>(items->size()) ||
        !std::all_of(items->begin(), items->end(), [](const Json &item) { return item.is_object(); }))
        co_return l10n::tr(QStringLiteral("Пункт не найден"));

    const Json previous = *message->checklist;
    Json next = previous;
    Json &item = next["items"][static_cast<std::size_t>(itemIndex)];
    const Json *checked = field(item, "checked");
    const bool nowChecked = !(checked && checked->is_boolean() && checked->get<bool>());
    item["checked"] = nowChecked;
    if (nowChecked) {
        item["checkedBy"] = state().currentUserId().toStdString();
        item["checkedAt"] = formatIsoDateTime(DateTimeUs::fromMicros(clock().nowMicros(), false)).toStdString();
    } else {
        item.erase("checkedBy");
        item.erase("checkedAt");
    }
    ChatsState &chats = state().chats();
    chats.applyChecklistUpdate(messageId, next);

    auto result = std::make_shared<AckResult>();
    // An acknowledgement after the time-out still applies the server's
    // checklist (or the rollback); only its result reaches nobody. After a
    // switch or a sign-out it touches nothing: the list is another account's.
    const WaitGuard noted = guard();
    socket->toggleChecklistItem(messageId, itemIndex,
                                [noted, &chats, messageId, previous, weak = std::weak_ptr<AckResult>(result)](
                                    const Json &payload) {
                                    const std::optional<QString> error = ackError(payload);
                                    if (noted.holds()) {
                                        if (error)
                                            chats.applyChecklistUpdate(messageId, previous);
                                        else if (const Json *checklist = ackChecklist(payload))
                                            chats.applyChecklistUpdate(messageId, *checklist);
                                    }
                                    // The waiter ends now, stale or not.
                                    if (auto r = weak.lock())
                                        r->answer.complete(error);
                                });
    const QString failed = l10n::tr(QStringLiteral("Не удалось обновить пункт"));
    std::optional<QString> outcome = co_await noted.waitFor(awaitAck(result, failed));
    if (result->timedOut)
        chats.applyChecklistUpdate(messageId, previous);
    co_return outcome;
}

} // namespace velmina
