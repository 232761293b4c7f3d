// The chat page's side of the assistant's chat: the prompts that fill the
// composer and the thinking bubble at the newest end (the composer's
// assistant panel and the header's clearing are parts of their own,
// ui/chat/chat_page_assistant_panel and ui/chat/chat_page_header).

#include "ui/chat/chat_detail_screen.h"

#include "l10n/tr.h"
#include "state/app_state.h"
#include "ui/chat/chat_detail_screen_state.h"
#include "ui/chat/chat_page_assistant_panel.h"
#include "ui/chat/chat_page_composer_view.h"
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

AiComposerPanel *ChatDetailScreen::aiComposerPanel() const { return m_composer->assistant().panel(); }

QWidget *ChatDetailScreen::aiComposerStrip() const { return m_composer->assistant().strip(); }

bool ChatDetailScreen::aiComposerOpen() const { return m_composer->assistant().isOpen(); }

bool ChatDetailScreen::assistantMotionAllowed() const
{
    const PerformanceSettings *performance = m_state.performanceSettings();
    return (!performance || performance->effectsEnabled()) &&
           reducedMotionDuration(this, std::chrono::milliseconds(220)) != Duration::zero();
}

void ChatDetailScreen::selectAiPrompt(const QString &prompt)
{
    if (!m_screen)
        return;
    m_screen->insertComposerText(prompt);
    QTimer::singleShot(0, this, [page = QPointer<ChatDetailScreen>(this)] {
        if (page && page->m_composer)
            page->m_composer->input()->keepFocus();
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
