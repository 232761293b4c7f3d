#include "ui/bubbles/app_state_bubble_actions.h"

#include "api/velmina_api.h"
#include "l10n/tr.h"
#include "state/app_state.h"
#include "state/chat_actions/chat_actions.h"
#include "state/sending/sending_state.h"
#include "ui/layout/overlay_host.h"
#include "utils/async.h"

#include <QtCore/QLoggingCategory>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>

namespace velmina {

Q_LOGGING_CATEGORY(lcBubbleActions, "bubble.actions")

AppStateBubbleActions::AppStateBubbleActions(AppState &state, QWidget *view) : m_state(state), m_view(view) {}

QString AppStateBubbleActions::currentUserId() const { return m_state.currentUserId(); }

QCoro::Task<Json> AppStateBubbleActions::searchGlobal(QString query)
{
    co_return co_await m_state.chatActions().searchGlobal(query);
}

QCoro::Task<Json> AppStateBubbleActions::openMention(QString handle)
{
    const OpenChatResult opened = co_await m_state.chatActions().openMention(handle);
    Json answer = Json::object();
    if (opened.error)
        answer["error"] = toStd(*opened.error);
    if (opened.chatId)
        answer["chatId"] = toStd(*opened.chatId);
    co_return answer;
}

void AppStateBubbleActions::openProfile(const QString &userId)
{
    qCInfo(lcBubbleActions).noquote() << "profile requested:" << userId;
}

void AppStateBubbleActions::openChat(const QString &chatId, const QString &)
{
    qCInfo(lcBubbleActions).noquote() << "chat requested:" << chatId;
}

void AppStateBubbleActions::sendText(const QString &chatId, const QString &text)
{
    // The result is not shown: a bot command is sent like typed text.
    spawnDetached([](AppState &state, QString chat, QString body) -> QCoro::Task<> {
        co_await state.sending().sendTextMessage(chat, body);
    }(m_state, chatId, text));
}

void AppStateBubbleActions::openStory(const QString &storyId)
{
    qDebug().noquote() << "AppState: Requesting to open story" << storyId;
    qDebug().noquote() << "AppState: story" << storyId << "not found in current feed";
}

QCoro::Task<std::optional<QString>> AppStateBubbleActions::revokeSession(QString sessionId)
{
    const ResultMap result = co_await m_state.api().revokeSession(sessionId);
    if (result.success())
        co_return std::nullopt;
    co_return result.error().isEmpty() ? l10n::tr(QStringLiteral("Не удалось завершить сессию")) : result.error();
}

void AppStateBubbleActions::sendBotCallback(const std::optional<QString> &action, const QString &botId,
                                            const QString &chatId, const QString &, const QString &messageId)
{
    qCInfo(lcBubbleActions).noquote() << "bot callback not sent (not available yet):" << action.value_or(QString())
                                      << botId << chatId << messageId;
}

void AppStateBubbleActions::copyToClipboard(const QString &text)
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
}

void AppStateBubbleActions::showSnack(const QString &text)
{
    if (OverlayHost *host = m_view ? OverlayHost::of(m_view) : nullptr)
        host->showSnack(text);
}

} // namespace velmina
