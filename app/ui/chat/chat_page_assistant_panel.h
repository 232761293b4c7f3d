#pragma once

// The chat page's assistant panel under the composer, a part of its own:
// opening and closing it, what closes it by itself (the reply keyboard
// opening, the sticker panel, an emptied composer), one action at a time on
// the typed text, and the answer put into the composer it was asked from,
// only while nobody typed since. The page composes it and lends it what only
// the page knows through its seams; the part holds no field of the page and
// the page none of it.

#include "ui/composer/composer_send_guard.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QWidget;

namespace velmina {

class AppState;
class AiComposerPanel;
class ClockTween;
enum class ComposerAiAction;

class ChatPageAssistantPanel : public QObject {
    Q_OBJECT
public:
    struct Seams {
        // The chat the page shows.
        std::function<QString()> chatId;
        // The composer's text, and whether it holds any.
        std::function<QString()> composerText;
        std::function<bool()> composerHasText;
        // The composer's block is shown.
        std::function<bool()> composerShown;
        // The bot's reply keyboard shows under the composer.
        std::function<bool()> keyboardShown;
        // The sticker panel is open, and its closing (the page rebuilds).
        std::function<bool()> stickerPanelOpen;
        std::function<void()> closeStickerPanel;
        // What an action notes before its wait, whether the page still shows
        // that account and chat, and whether the composer is as it was.
        std::function<ComposerSendSnapshot()> sendSnapshot;
        std::function<bool(const ComposerSendSnapshot &)> sendTargetCurrent;
        std::function<bool(const ComposerSendSnapshot &)> composerUnchanged;
        // The answer goes into the composer.
        std::function<void(const QString &text)> insertText;
        // The page brings its composer up to date, this panel among it.
        std::function<void()> syncComposer;
        // The composer's field keeps the keyboard.
        std::function<void()> focusComposer;
        // A notice over the page.
        std::function<void(const QString &text)> snack;
    };

    // `page` is the composer's page; the part lives as long as it.
    ChatPageAssistantPanel(AppState &state, QWidget *page, Seams seams);

    // The strip the panel grows in, for the composer's column (0 high while
    // closed), and the panel inside it.
    QWidget *strip() const { return m_strip; }
    AiComposerPanel *panel() const { return m_panel; }
    bool isOpen() const { return m_open; }
    // Opens or closes the panel; nothing while an action runs.
    void toggle();
    // The panel follows the composer: what closes it, its look and its size.
    void sync();
    // The action on the composer's text; one at a time.
    QCoro::Task<> run(ComposerAiAction action);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applySize(double opened);

    AppState &m_state;
    QWidget *m_page;
    Seams m_seams;
    QWidget *m_strip;
    AiComposerPanel *m_panel;
    ClockTween *m_size; // its opening, 0..1
    bool m_open = false;
    bool m_keyboardShown = false; // the reply keyboard showed at the last sync
    std::optional<ComposerAiAction> m_running;
    std::optional<ComposerAiAction> m_applied;
};

} // namespace velmina
