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
#include "ui/composer/bot_menu.h"
#include "ui/chat/assistant_chat_rules.h"
#include "ui/chat/assistant_chat_views.h"
#include "ui/message_list/message_list_view.h"
#include "ui/chat/chat_pane_content_frame.h"
#include "state/activity/activity_state.h"
#include "models/message.h"
#include "ui/composer/smart_message_input.h"
#include "config/performance_settings.h"
#include "theme/media_settings.h"
#include "ui/glass/clock_tween.h"
#include "state/chat_actions/chat_actions.h"
#include "state/wait_guard.h"
#include "ui/widgets/velmina_dialog.h"
#include "utils/async.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>

namespace velmina {

void ChatDetailScreen::toggleAiComposerPanel()
{
    if (!m_screen || m_aiRunning)
        return;
    m_aiPanelOpen = !m_aiPanelOpen;
    if (m_aiPanelOpen && m_screen->panels().stickerPanelOpen())
        m_screen->panels().setStickerPanelOpen(false);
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
    // The bot's reply keyboard opening closes it (the panel opening leaves
    // an open keyboard as it is, so only the keyboard's opening counts).
    const bool keyboardShown =
        m_screen->panels().botKeyboardOpen() && m_replyKeyboard && BotMenu::showsKeyboard(*m_replyKeyboard);
    if (keyboardShown && !m_aiKeyboardShown)
        m_aiPanelOpen = false;
    m_aiKeyboardShown = keyboardShown;
    // The panel lives with the text: an emptied composer closes it and
    // forgets what was applied; the sticker panel opening closes it too.
    if (m_aiPanelOpen && !m_aiRunning && (!m_screen->composerHasText() || m_screen->panels().stickerPanelOpen())) {
        m_aiPanelOpen = false;
        if (!m_screen->composerHasText())
            m_aiApplied.reset();
    }
    m_aiPanel->setState({.running = m_aiRunning, .applied = m_aiApplied});
    const bool shown = m_aiPanelOpen && m_composerBlock && !m_composerBlock->isHidden();
    // Its size moves over 260 ms, easing out (at once under reduced motion).
    m_aiPanelSize->animateTo(shown ? 1.0 : 0.0, reducedMotionDuration(this, std::chrono::milliseconds(260)));
}

bool ChatDetailScreen::assistantMotionAllowed() const
{
    const PerformanceSettings *performance = m_state.performanceSettings();
    return (!performance || performance->effectsEnabled()) &&
           reducedMotionDuration(this, std::chrono::milliseconds(220)) != Duration::zero();
}

void ChatDetailScreen::applyAiPanelSize(double opened)
{
    const int height = int(std::lround(AiComposerPanel::kOpenHeight * std::clamp(opened, 0.0, 1.0)));
    m_aiPanelStrip->setFixedHeight(height);
    m_aiPanelStrip->setVisible(height > 0);
    m_aiPanel->setGeometry(0, 0, m_aiPanelStrip->width(), AiComposerPanel::kOpenHeight);
    if (height > 0 && m_aiPanel->isHidden())
        m_aiPanel->show();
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
        m_screen->setSelection(false, {});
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
