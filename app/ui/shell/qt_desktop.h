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

class QtDesktopWindow final : public DesktopWindow {
    Q_OBJECT
public:
    explicit QtDesktopWindow(QWidget *window);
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

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_window;
    bool m_intercept = false;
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
