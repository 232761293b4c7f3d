// A bot's callback buttons: the query over the socket and the message's
// waiting mark, which its keyboard draws.

#include "state/message_actions/message_actions.h"

#include "api/velmina_socket.h"
#include "l10n/tr.h"
#include "utils/json.h"

namespace velmina {

// An empty `data` and an absent or empty `action` leave their keys out of the payload.
std::optional<QString> MessageActions::sendBotCallbackQuery(const std::optional<QString> &action, const QString &botId,
                                                            const QString &chatId, const QString &data,
                                                            const QString &messageId)
{
    VelminaSocket *socket = state().socket();
    if (!socket)
        return l10n::tr(QStringLiteral("Нет подключения к серверу"));
    // The mark goes in before the emit, so a failed emit or an early acknowledgement finds it and
    // can take it off.
    m_pendingBotCallbacks.insert(messageId);
    state().notifyListeners();
    Json payload{{"botId", toStd(botId)}, {"chatId", toStd(chatId)}, {"messageId", toStd(messageId)}};
    if (!data.isEmpty())
        payload["data"] = toStd(data);
    if (action && !action->isEmpty())
        payload["action"] = toStd(*action);
    // The callbacks below hold a plain `this` and may run much later, so each checks this token
    // before touching the object.
    const std::weak_ptr<bool> alive = state().aliveToken();
    try {
        // Whatever the acknowledgement says, the message is no longer
        // waiting; nothing of it reaches the person.
        socket->emit(QStringLiteral("bot_callback_query"), payload, [this, alive, messageId](const Json &) {
            if (!alive.expired())
                settleBotCallback(messageId);
        });
    } catch (const std::exception &) {
        settleBotCallback(messageId);
        return l10n::tr(QStringLiteral("Не удалось выполнить действие. Повторите попытку."));
    }
    // The timer is kept by message id, so a second query for the same message replaces the first
    // one's entry.
    m_botCallbackTimers[messageId] = clock().singleShot(kBotCallbackWait, [this, alive, messageId] {
        if (!alive.expired())
            settleBotCallback(messageId);
    });
    return std::nullopt;
}

void MessageActions::settleBotCallback(const QString &messageId)
{
    // The timer may be the caller: it is dropped after this turn.
    if (auto timer = m_botCallbackTimers.find(messageId); timer != m_botCallbackTimers.end()) {
        Timer ending = std::move(timer->second);
        // The entry leaves the map at once, so a new query for this message can store its own
        // timer and the queued reset ends only the old one.
        m_botCallbackTimers.erase(timer);
        QMetaObject::invokeMethod(
            &state(), [ending = std::make_shared<Timer>(std::move(ending))] { ending->reset(); }, Qt::QueuedConnection);
    }
    // The acknowledgement, the server's event, the timer and a failed emit can all arrive here;
    // only the first one finds the mark and notifies, the later ones change nothing.
    if (m_pendingBotCallbacks.remove(messageId))
        state().notifyListeners();
}

void MessageActions::onBotCallbackSettled(const Json &payload)
{
    if (!payload.is_object())
        return;
    settleBotCallback(idToString(field(payload, "messageId")));
}

void MessageActions::onBotCallbackAnswer(const Json &payload)
{
    if (!payload.is_object())
        return;
    // Iterates over a copy, because a listener may register another one during its call, and
    // growing the vector would invalidate the loop. The new listener gets the next answer.
    const std::vector<std::function<void(const Json &)>> listeners = m_botCallbackAnswers;
    for (const auto &listener : listeners)
        listener(payload);
}

void MessageActions::listenToBotCallbackAnswers(std::function<void(const Json &)> listener)
{
    // Listeners stay until dispose() clears them all, so whatever one captures must live that
    // long.
    m_botCallbackAnswers.push_back(std::move(listener));
}

void MessageActions::dispose()
{
    m_botCallbackAnswers.clear();
    m_botCallbackTimers.clear();
}

} // namespace velmina
