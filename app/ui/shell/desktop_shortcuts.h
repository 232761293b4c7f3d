#pragma once

// The desktop's keys in one place near the root of the view tree, so they
// work wherever the focus is: window keys (full screen, quit, close) go to
// the desktop service, screen keys become commands for the screens that are
// shown. Also the mouse's back button and Ctrl + wheel zoom.

#include "services/shortcut_rules.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmina {

class DesktopCommands;
class Navigator;
class WindowsDesktopService;

class DesktopShortcuts : public QWidget {
    Q_OBJECT
public:
    struct Deps {
        WindowsDesktopService *desktop = nullptr;
        DesktopCommands &commands;
        // The app's root navigator, when it exists.
        std::function<Navigator *()> rootNavigator = {};
        // Whether screen shortcuts are live (unlocked and signed in).
        std::function<bool()> enabled = {};
        // Closes the open chat of a wide window, showing the chat list alone.
        std::function<void()> revealChatList = {};
    };

    DesktopShortcuts(Deps deps, QWidget *child, QWidget *parent = nullptr);
    ~DesktopShortcuts() override;

    // The late handler: true when the key was handled.
    bool handleKey(const QKeyEvent &event);
    QCoro::Task<> goBack();
    // Shows the tab once the pages over the tabs have let themselves go.
    QCoro::Task<> selectTab(int tab);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    bool isEnabled() const { return m_deps.enabled && m_deps.enabled(); }
    bool onEarlyKey(const QKeyEvent &event);
    bool refreshVisibleLists();
    void zoomBy(double step);
    void toggleFullScreen();
    void syncBrightness();

    Deps m_deps;
    // The text field whose input method is composing, if any.
    QPointer<QWidget> m_composing;
    // The time of the last press of the mouse's back button gone back for.
    std::optional<quint64> m_backPressAt;
};

} // namespace velmina
