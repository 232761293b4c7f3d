#pragma once

// The desktop facilities on Qt Widgets: the host's main window and the
// notification-area icon.

#include "platform/desktop_window.h"

#include <QtCore/QPointer>
#include <memory>

class QMenu;
class QSystemTrayIcon;
class QWidget;

namespace velmina {

// The app's main window. Where the host has a top-level window of its own
// around the app's widget (the frame, on Windows), the place, size, title and
// states are the frame's, and so are the moves, focus and minimising that are
// reported; the widget fills the frame and the frame shows while it does.
class QtDesktopWindow final : public DesktopWindow {
    Q_OBJECT
public:
    explicit QtDesktopWindow(QWidget *window, void *frame = nullptr);
    ~QtDesktopWindow() override;

    void prepare(const WindowOptions &options) override;
    void setCloseIntercepted(bool on) override { m_intercept = on; }
    void setBounds(const QRectF &bounds) override;
    QRectF bounds() const override;
    bool isVisible() const override;
    bool isMaximized() const override;
    bool isMinimized() const override;
    bool isFullScreen() const override;
    void setFullScreen(bool on) override;
    void show() override;
    void hide() override;
    void focus() override;
    void restore() override;
    void maximize() override;
    bool destroy() override;
    void setDarkFrame(bool dark) override;

    // A message of the host's frame, seen before the host handles it.
    void onFrameMessage(unsigned message, quintptr wParam, qintptr lParam);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void releaseFrame();
    // The host has put the widget inside its frame (not so while it starts
    // the app, nor where Qt draws off screen).
    bool widgetInFrame() const;

    QPointer<QWidget> m_window;
    bool m_intercept = false;
    // The host's frame, while it exists.
    void *m_frame = nullptr;
    QSizeF m_minimumSize;
    bool m_frameMinimized = false;
    bool m_maximizeWhenShown = false;
    bool m_fullScreen = false;
    // The frame's style and placement before full screen, put back after it.
    qintptr m_styleBeforeFullScreen = 0;
    QRect m_boundsBeforeFullScreen;
    bool m_maximizedBeforeFullScreen = false;
};

class QtTrayIcon final : public TrayIcon {
    Q_OBJECT
public:
    QtTrayIcon();
    ~QtTrayIcon() override;
    // False where the desktop has no notification area.
    static bool available();

    bool setIcon(const QString &path) override;
    bool setTooltip(const QString &text) override;
    bool setMenu(const QList<TrayMenuItem> &items) override;
    void remove() override;

private:
    std::unique_ptr<QSystemTrayIcon> m_icon;
    std::unique_ptr<QMenu> m_menu;
};

} // namespace velmina
