#include "ui/chat/chat_page_assistant_panel.h"

#include "api/result_map.h"
#include "l10n/tr.h"
#include "state/app_state.h"
#include "theme/media_settings.h"
#include "ui/composer/ai_composer_panel.h"
#include "ui/glass/clock_tween.h"
#include "utils/async.h"

#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QWidget>
#include <algorithm>
#include <cmath>

namespace velmina {

ChatPageAssistantPanel::ChatPageAssistantPanel(AppState &state, QWidget *page, Seams seams)
    : QObject(page), m_state(state), m_page(page), m_seams(std::move(seams))
{
    // The panel stands in a strip that grows and shrinks from its top, the
    // panel at its full height inside it, so its content is cut, never
    // squeezed, while the strip moves.
    m_strip = new QWidget;
    m_strip->setObjectName(QStringLiteral("ai-composer-strip"));
    m_strip->setFixedHeight(0);
    m_strip->hide();
    m_panel = new AiComposerPanel(m_strip);
    m_strip->installEventFilter(this);
    m_size = new ClockTween(m_state.clock(), 0, QEasingCurve::OutCubic, this);
    connect(m_size, &ClockTween::valueChanged, this, [this](double value) { applySize(value); });
    connect(m_panel, &AiComposerPanel::actionChosen, this,
            [this](ComposerAiAction action) { spawnDetached(run(action)); });
    connect(m_panel, &AiComposerPanel::closeRequested, this, [this] { toggle(); });
}

void ChatPageAssistantPanel::toggle()
{
    if (m_running)
        return;
    m_open = !m_open;
    if (m_open && m_seams.stickerPanelOpen())
        m_seams.closeStickerPanel();
    m_seams.syncComposer();
    QTimer::singleShot(0, this, [this] {
        if (m_page->isVisible())
            m_seams.focusComposer();
    });
}

void ChatPageAssistantPanel::sync()
{
    // The bot's reply keyboard opening closes it (the panel opening leaves
    // an open keyboard as it is, so only the keyboard's opening counts).
    const bool keyboardShown = m_seams.keyboardShown();
    if (keyboardShown && !m_keyboardShown)
        m_open = false;
    m_keyboardShown = keyboardShown;
    // The panel lives with the text: an emptied composer closes it and
    // forgets what was applied; the sticker panel opening closes it too.
    const bool hasText = m_seams.composerHasText();
    if (m_open && !m_running && (!hasText || m_seams.stickerPanelOpen())) {
        m_open = false;
        if (!hasText)
            m_applied.reset();
    }
    m_panel->setState({.running = m_running, .applied = m_applied});
    const bool shown = m_open && m_seams.composerShown();
    // Its size moves over 260 ms, easing out (at once under reduced motion).
    m_size->animateTo(shown ? 1.0 : 0.0, reducedMotionDuration(m_page, std::chrono::milliseconds(260)));
}

void ChatPageAssistantPanel::applySize(double opened)
{
    const int height = int(std::lround(AiComposerPanel::kOpenHeight * std::clamp(opened, 0.0, 1.0)));
    m_strip->setFixedHeight(height);
    m_strip->setVisible(height > 0);
    m_panel->setGeometry(0, 0, m_strip->width(), AiComposerPanel::kOpenHeight);
    if (height > 0 && m_panel->isHidden())
        m_panel->show();
}

bool ChatPageAssistantPanel::eventFilter(QObject *watched, QEvent *event)
{
    // The panel keeps the strip's width at its full height.
    if (watched == m_strip && event->type() == QEvent::Resize)
        m_panel->setGeometry(0, 0, m_strip->width(), AiComposerPanel::kOpenHeight);
    return QObject::eventFilter(watched, event);
}

QCoro::Task<> ChatPageAssistantPanel::run(ComposerAiAction action)
{
    if (m_running)
        co_return;
    const QString text = m_seams.composerText().trimmed();
    if (text.isEmpty()) {
        m_seams.snack(l10n::tr(QStringLiteral("Сначала введите текст")));
        co_return;
    }
    const ComposerSendSnapshot snapshot = m_seams.sendSnapshot();
    m_running = action;
    sync();
    const QPointer<ChatPageAssistantPanel> self(this);
    const ResultMap result = co_await m_state.runAiComposer(composerAiActionKey(action), m_seams.chatId(), text);
    if (!self)
        co_return;
    m_running.reset();
    // Another account, or text typed (or sent) meanwhile: the user's text
    // stays as it is and the answer goes unused.
    if (!m_seams.sendTargetCurrent(snapshot) || !m_seams.composerUnchanged(snapshot)) {
        m_seams.syncComposer();
        co_return;
    }
    const QString answer = readText(result.json(), {"text"}).trimmed();
    if (result.success() && !answer.isEmpty()) {
        m_seams.insertText(answer);
        m_applied = action;
        m_seams.syncComposer();
        m_seams.focusComposer();
        co_return;
    }
    m_seams.syncComposer();
    m_seams.snack(readOptionalText(result.json(), {"error"})
                      .value_or(l10n::tr(QStringLiteral("ОРВЕН AI не смог обработать текст"))));
}

} // namespace velmina
