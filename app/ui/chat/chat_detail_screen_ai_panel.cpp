// The chat page's side of the assistant's chat: the header's clearing, the
// prompts that fill the composer and the thinking bubble at the newest end
// (the composer's assistant panel is a part of its own,
// ui/chat/chat_page_assistant_panel).

#include "ui/chat/chat_detail_screen.h"

#include "l10n/tr.h"
#include "state/app_state.h"
#include "ui/chat/chat_detail_screen_state.h"
#include "ui/chat/chat_page_assistant_panel.h"
#include "ui/composer/ai_composer_panel.h"
#include "ui/chat/assistant_chat_rules.h"
#include "ui/chat/assistant_chat_views.h"
#include "ui/message_list/message_list_view.h"
#include "ui/chat/chat_pane_content_frame.h"
#include "state/activity/activity_state.h"
#include "models/message.h"
#include "ui/composer/smart_message_input.h"
#include "config/performance_settings.h"
#include "theme/media_settings.h"
#include "state/chat_actions/chat_actions.h"
#include "state/wait_guard.h"
#include "ui/widgets/velmina_dialog.h"
#include "utils/async.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>

namespace velmina {

AiComposerPanel *ChatDetailScreen::aiComposerPanel() const { return m_assistant ? m_assistant->panel() : nullptr; }

QWidget *ChatDetailScreen::aiComposerStrip() const { return m_assistant ? m_assistant->strip() : nullptr; }

bool ChatDetailScreen::aiComposerOpen() const { return m_assistant && m_assistant->isOpen(); }

bool ChatDetailScreen::assistantMotionAllowed() const
{
    const PerformanceSettings *performance = m_state.performanceSettings();
    return (!performance || performance->effectsEnabled()) &&
           reducedMotionDuration(this, std::chrono::milliseconds(220)) != Duration::zero();
}

QCoro::Task<> ChatDetailScreen::clearAiHistory()
{
    if (!m_screen || m_clearHistoryBusy)
        co_return;
    const QPointer<ChatDetailScreen> page(this);
    auto asking = confirmWithVelminaDialog(
        this, {.title = l10n::tr(QStringLiteral("Очистить историю?")),
               .message = l10n::tr(
                   QStringLiteral("Все сообщения в чате с ОРВЕН AI будут удалены. Это действие нельзя отменить.")),
               .cancel = l10n::tr(QStringLiteral("Отмена")),
               .proceed = l10n::tr(QStringLiteral("Очистить")),
               .destructive = true});
    const bool confirmed = co_await std::move(asking);
    // A second clearing may have started while this one asked.
    if (!page || !page->m_screen || !confirmed || m_clearHistoryBusy)
        co_return;
    const QString chatId = m_selection.chatId;
    m_clearHistoryBusy = true;
    applyHeader();
    // The answer counts for this account and this chat only.
    const WaitGuard noted = WaitGuard(m_state).whileWanted(
        [page, chatId] { return page && page->m_screen && page->m_selection.chatId == chatId; });
    auto clearing = m_state.chatActions().clearHistory(chatId);
    std::optional<QString> error;
    try {
        error = co_await std::move(clearing);
    } catch (const StaleAnswer &) {
        if (page && page->m_screen) {
            m_clearHistoryBusy = false;
            applyHeader();
        }
        throw;
    }
    if (!page || !page->m_screen)
        co_return;
    m_clearHistoryBusy = false;
    if (!noted.holds()) {
        applyHeader();
        co_return;
    }
    if (!error) {
        m_screen->setReplyTo(std::nullopt);
        m_screen->messageSelection().set(false, {});
        scheduleBuild();
    }
    applyHeader();
    showSnack({.text = error ? *error : l10n::tr(QStringLiteral("История чата очищена")), .replaceCurrent = true});
}

void ChatDetailScreen::selectAiPrompt(const QString &prompt)
{
    if (!m_screen)
        return;
    m_screen->insertComposerText(prompt);
    QTimer::singleShot(0, this, [page = QPointer<ChatDetailScreen>(this)] {
        if (page && page->m_input)
            page->m_input->keepFocus();
    });
}

void ChatDetailScreen::syncAiThinking()
{
    if (!m_aiThinking || !m_screen)
        return;
    const ChatPtr chat = m_screen->currentChat();
    if (!chat || chat->type != u"velmina_ai") {
        m_aiThinking->hide();
        return;
    }
    const std::optional<QString> label = m_state.activity().typingText(m_selection.chatId);
    const bool active = label && !label->isEmpty();
    const QString me = m_state.currentUserId();
    std::optional<QString> lastIncoming;
    qint64 newest = std::numeric_limits<qint64>::min();
    if (const auto messages = chatMessagesOf(m_state, m_selection.chatId))
        for (const MessagePtr &message : *messages)
            if (message && message->sender && !message->sender->id.isEmpty() && message->sender->id != me &&
                message->createdAt.micros > newest) {
                newest = message->createdAt.micros;
                lastIncoming = message->id;
            }
    const bool shown = m_aiAnchor->update(active, lastIncoming);
    if (shown)
        m_aiThinking->setLabel(*label);
    if (m_aiThinking->isHidden() == shown) {
        m_aiThinking->setVisible(shown);
        applyBodyContext();
    }
}

void ChatDetailScreen::placeAiThinking()
{
    if (!m_aiThinking || m_aiThinking->isHidden() || !m_chatBody)
        return;
    const QSize size = m_aiThinking->sizeHint();
    const int left = std::max(12, (m_chatBody->width() - int(ChatPaneContentFrame::kMaxWidth)) / 2 + 12);
    m_aiThinking->setGeometry(left, m_chatBody->height() - int(m_listBottomBase) - size.height(),
                              std::min(size.width(), m_chatBody->width() - left), size.height());
    m_aiThinking->raise();
}

} // namespace velmina
