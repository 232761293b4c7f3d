#pragma once

// The chat page's panels under the composer, a part of its own: the bot's
// reply keyboard and the sticker panel (at most one of them shown), the room
// such a panel may take, the sticker picked in the panel and the text a
// keyboard button sends. The chat state composes it and lends it what only
// the page knows through its seams; the part holds no field of the page and
// the page none of it.

#include "ui/composer/composer_send_guard.h"
#include "utils/clock.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmina {

class AppState;

class ChatPagePanels : public QObject {
    Q_OBJECT
public:
    // What a bottom panel shares the window with, in logical pixels.
    struct PanelRoom {
        double screenHeight = 0;
        double keyboardInset = 0; // the system keyboard's, none on a desktop
        double measuredComposerHeight = 0; // not positive until measured
        double composerEstimate = 0;
        double bottomSafeInset = 0;
        double headerHeight = 0;
    };
    // The height a bottom panel may take: the room left under the header
    // and the composer (62 px kept for the list), at most the wish plus the
    // bottom inset; never negative.
    static double panelMaxHeight(const PanelRoom &room, double wantedHeight);
    static constexpr Duration kChoosingStickerFor = std::chrono::seconds(3);

    struct Seams {
        // The chat the page shows.
        std::function<QString()> chatId;
        // The composer's typing activity ends now.
        std::function<void()> stopTyping;
        // The composer field should take (true) or give up (false) the focus.
        std::function<void(bool focus)> focusComposer;
        // A step after the list's next layout, dropped when the page goes.
        std::function<void(std::function<void()> step)> afterLayout;
        // What a send notes before its first wait, and whether the page
        // still shows that send's account and chat.
        std::function<ComposerSendSnapshot()> sendSnapshot;
        std::function<bool(const ComposerSendSnapshot &)> sendTargetCurrent;
        // A sticker went replying to this message: the composer's reply
        // closes when it is still the same.
        std::function<void(const std::optional<Json> &reply)> replySent;
        // The user may write into the page's chat now.
        std::function<bool()> mayWrite;
        // The list goes to its newest end.
        std::function<void()> scrollToEnd;
        // A notice over the page.
        std::function<void(const QString &text)> snack;
    };

    ChatPagePanels(AppState &state, Seams seams, QObject *parent = nullptr);

    // The composer's sticker button: closes the shown panel (the field
    // then takes the focus), else opens it and tells the peer the user is
    // choosing a sticker, for 3 s.
    void toggleStickerPanel();
    // In place of the bot keyboard; typing ends first.
    void openStickerPanel();
    void closeStickerPanel(bool requestKeyboard = false);
    // A sticker (its file address) picked in the panel, with the reply
    // target, which is cleared afterwards only when still the same.
    QCoro::Task<> sendStickerFromPanel(QString sticker);
    // The composer's keyboard button: hides the shown keyboard (the field
    // then takes the focus), or shows it in place of the sticker panel.
    void toggleBotReplyKeyboard();
    // The keyboard's own hide control (false) and its counterpart.
    void setBotKeyboardShown(bool shown);
    // A plain button of the reply keyboard: its text sent alone into the
    // chat when the user may write there; blank sends nothing.
    QCoro::Task<> sendBotKeyboardText(QString text);

    // What the page sets itself, telling nobody: it rebuilds for its own
    // change (the composer's focus, back, choosing messages, another chat).
    void setStickerPanelOpen(bool open) { m_stickerPanelOpen = open; }
    void setBotKeyboardOpen(bool open) { m_botKeyboardOpen = open; }
    bool stickerPanelOpen() const { return m_stickerPanelOpen; }
    bool botKeyboardOpen() const { return m_botKeyboardOpen; }
    bool anyOpen() const { return m_stickerPanelOpen || m_botKeyboardOpen; }
    // Both panels shut, the peer told the sticker choosing ended; false when
    // neither was open.
    bool closeAll();
    // The page goes: nothing of this part is told afterwards.
    void dispose();

Q_SIGNALS:
    // A panel opened or closed: the page rebuilds.
    void changed();

private:
    void changedNow();

    AppState &m_state;
    Seams m_seams;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    bool m_disposed = false;
    bool m_botKeyboardOpen = true;
    bool m_stickerPanelOpen = false;
    Timer m_stickerActivityTimer;
};

} // namespace velmina
