// The chat page's side of the assistant's composer panel: it opens and
// closes the panel, sends the typed text with the chosen action and puts
// the answer into the composer, but only into the composer it was asked
// from, and only while nobody has typed since.

#include "ui/chat/chat_detail_screen.h"

#include "api/result_map.h"
#include "l10n/tr.h"
#include "state/app_state.h"
#include "ui/chat/chat_detail_screen_state.h"
#include "ui/composer/ai_composer_panel.h"
#include "ui/chat/assistant_chat_rules.h"
#include "ui/chat/assistant_chat_views.h"
#include "ui/message_list/message_list_view.h"
#include "ui/chat/chat_pane_content_frame.h"
#include "state/activity/activity_state.h"
#include "models/message.h"
#include "ui/composer/smart_message_input.h"
#include "utils/async.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>

namespace velmina {

void ChatDetailScreen::toggleAiComposerPanel()
{
    if (!m_screen || m_aiRunning)
        return;
    m_aiPanelOpen = !m_aiPanelOpen;
    if (m_aiPanelOpen && m_screen->stickerPanelOpen())
        m_screen->setStickerPanelOpen(false);
    syncComposer();
    QTimer::singleShot(0, this, [page = QPointer<ChatDetailScreen>(this)] {
        if (page && page->m_input && page->isVisible())
            page->m_input->keepFocus();
    });
}

void ChatDetailScreen::syncAiComposerPanel()
{
    if (!m_aiPanel || !m_screen)
        return;
    // The panel lives with the text: an emptied composer closes it and
    // forgets what was applied; the sticker panel opening closes it too.
    if (m_aiPanelOpen && !m_aiRunning && (!m_screen->composerHasText() || m_screen->stickerPanelOpen())) {
        m_aiPanelOpen = false;
        if (!m_screen->composerHasText())
            m_aiApplied.reset();
    }
    m_aiPanel->setState({.running = m_aiRunning, .applied = m_aiApplied});
    const bool shown = m_aiPanelOpen && m_composerBlock && !m_composerBlock->isHidden();
    if (m_aiPanel->isVisible() != shown)
        m_aiPanel->setVisible(shown);
}

QCoro::Task<> ChatDetailScreen::runComposerAiAction(ComposerAiAction action)
{
    if (!m_screen || m_aiRunning)
        co_return;
    const QString text = m_screen->composer().text().trimmed();
    if (text.isEmpty()) {
        showSnack({.text = l10n::tr(QStringLiteral("Сначала введите текст"))});
        co_return;
    }
    const ComposerSendSnapshot snapshot = m_screen->takeSendSnapshot();
    m_aiRunning = action;
    syncAiComposerPanel();
    QPointer<ChatDetailScreen> page(this);
    const ResultMap result = co_await m_state.runAiComposer(composerAiActionKey(action), m_selection.chatId, text);
    if (!page || !page->m_screen)
        co_return;
    m_aiRunning.reset();
    // Another account, or text typed (or sent) meanwhile: the user's text
    // stays as it is and the answer goes unused.
    if (!m_screen->isSendTargetCurrent(snapshot) || !m_screen->isComposerUnchanged(snapshot)) {
        syncComposer();
        co_return;
    }
    const QString answer = readText(result.json(), {"text"}).trimmed();
    if (result.success() && !answer.isEmpty()) {
        m_screen->insertComposerText(answer);
        m_aiApplied = action;
        syncComposer();
        m_input->keepFocus();
        co_return;
    }
    syncComposer();
    showSnack({.text = readOptionalText(result.json(), {"error"})
                           .value_or(l10n::tr(QStringLiteral("ОРВЕН AI не смог обработать текст")))});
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
