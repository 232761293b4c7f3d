#include "ui/shell/qt_desktop.h"

#include <QtCore/QEvent>
#include <QtGui/QCloseEvent>
#include <QtGui/QIcon>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QSystemTrayIcon>
#include <QtWidgets/QWidget>

namespace velmina {

QtDesktopWindow::QtDesktopWindow(QWidget *window) : m_window(window)
{
    if (m_window)
        m_window->installEventFilter(this);
}

QtDesktopWindow::~QtDesktopWindow()
{
    if (m_window)
        m_window->removeEventFilter(this);
}

void QtDesktopWindow::prepare(const WindowOptions &options)
{
    if (!m_window)
        return;
    m_window->setWindowTitle(options.title);
    m_window->setMinimumSize(options.minimumSize.toSize());
    m_window->resize(options.size.toSize());
    if (options.centered) {
        if (const QScreen *screen = m_window->screen()) {
            QRect frame(QPoint(), options.size.toSize());
            frame.moveCenter(screen->availableGeometry().center());
            m_window->move(frame.topLeft());
        }
    }
}

void QtDesktopWindow::setBounds(const QRectF &bounds)
{
    if (m_window)
        m_window->setGeometry(bounds.toRect());
}

QRectF QtDesktopWindow::bounds() const { return m_window ? QRectF(m_window->geometry()) : QRectF(); }
bool QtDesktopWindow::isVisible() const { return m_window && m_window->isVisible(); }
bool QtDesktopWindow::isMaximized() const { return m_window && m_window->isMaximized(); }
bool QtDesktopWindow::isMinimized() const { return m_window && m_window->isMinimized(); }
bool QtDesktopWindow::isFullScreen() const { return m_window && m_window->isFullScreen(); }

void QtDesktopWindow::setFullScreen(bool on)
{
    if (!m_window)
        return;
    if (on)
        m_window->showFullScreen();
    else
        m_window->showNormal();
}

void QtDesktopWindow::show()
{
    if (m_window)
        m_window->show();
}

void QtDesktopWindow::hide()
{
    if (m_window)
        m_window->hide();
}

void QtDesktopWindow::focus()
{
    if (!m_window)
        return;
    m_window->raise();
    m_window->activateWindow();
}

void QtDesktopWindow::restore()
{
    if (m_window)
        m_window->showNormal();
}

void QtDesktopWindow::maximize()
{
    if (m_window)
        m_window->setWindowState(m_window->windowState() | Qt::WindowMaximized);
}

bool QtDesktopWindow::destroy()
{
    if (!m_window)
        return false;
    m_intercept = false;
    // Closing the last window ends the host's event loop and the program.
    return m_window->close();
}

void QtDesktopWindow::setDarkFrame(bool)
{
    // The desktop's window manager draws the frame after its own theme.
}

bool QtDesktopWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::Close:
        if (m_intercept) {
            event->ignore();
            Q_EMIT closeRequested();
            return true;
        }
        break;
    case QEvent::Move:
    case QEvent::Resize:
        Q_EMIT geometryChanged();
        break;
    case QEvent::WindowStateChange: {
        const auto *change = static_cast<QWindowStateChangeEvent *>(event);
        const Qt::WindowStates now = m_window->windowState();
        if (now.testFlag(Qt::WindowMinimized))
            Q_EMIT minimized();
        else if (change->oldState().testFlag(Qt::WindowMinimized))
            Q_EMIT restored();
        if (now.testFlag(Qt::WindowMaximized) != change->oldState().testFlag(Qt::WindowMaximized))
            Q_EMIT geometryChanged();
        break;
    }
    case QEvent::WindowActivate: Q_EMIT focusGained(); break;
    case QEvent::WindowDeactivate: Q_EMIT focusLost(); break;
    default: break;
    }
    return false;
}

// ---- tray ----

QtTrayIcon::QtTrayIcon()
    : m_icon(std::make_unique<QSystemTrayIcon>())
    , m_menu(std::make_unique<QMenu>())
{
    connect(m_icon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            Q_EMIT activated();
    });
    m_icon->setContextMenu(m_menu.get());
}

QtTrayIcon::~QtTrayIcon() = default;

bool QtTrayIcon::available() { return QSystemTrayIcon::isSystemTrayAvailable(); }

bool QtTrayIcon::setIcon(const QString &path)
{
    const QIcon icon(path);
    if (icon.isNull() || !available())
        return false;
    m_icon->setIcon(icon);
    m_icon->show();
    return true;
}

bool QtTrayIcon::setTooltip(const QString &text)
{
    m_icon->setToolTip(text);
    return available();
}

bool QtTrayIcon::setMenu(const QList<TrayMenuItem> &items)
{
    m_menu->clear();
    for (const TrayMenuItem &item : items) {
        if (item.key.isEmpty()) {
            m_menu->addSeparator();
            continue;
        }
        QAction *action = m_menu->addAction(item.label);
        action->setCheckable(item.checkable);
        action->setChecked(item.checked);
        connect(action, &QAction::triggered, this, [this, key = item.key] { Q_EMIT menuItemClicked(key); });
    }
    return available();
}

void QtTrayIcon::remove() { m_icon->hide(); }

} // namespace velmina
