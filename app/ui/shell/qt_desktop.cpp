/*
 * Drives the app's main window and its tray icon, working through Win32 calls on the host's frame
 * where one was given and through plain QWidget calls otherwise. Window methods with two such ways
 * try m_frame first and return from that branch, so the widget code after it is the fallback. With
 * a frame, events arrive by frameProc() and onFrameMessage(); without one they arrive by
 * eventFilter(), which stays silent about moves, focus and states while a frame is attached, so
 * nothing is reported twice. releaseFrame() ends the frame's part, on destruction or when the
 * frame itself goes.
 */
#include "ui/shell/qt_desktop.h"

#include <QtCore/QEvent>
#include <QtGui/QCloseEvent>
#include <QtGui/QIcon>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QSystemTrayIcon>
#include <QtWidgets/QWidget>

#ifdef Q_OS_WIN
#include <QtCore/qt_windows.h>
#endif

#include <cmath>
#include <utility>

namespace velmina {

#ifdef Q_OS_WIN
namespace {

HWND nativeFrame(void *frame) { return static_cast<HWND>(frame); }

// Logical pixels to the frame's device pixels.
double frameScale(HWND frame)
{
    // The DPI is 0 for a window that is no longer valid. Falling back to 1.0 matters because
    // bounds() divides by this scale. At 144 DPI the result is 1.5.
    const UINT dpi = GetDpiForWindow(frame);
    return dpi ? dpi / 96.0 : 1.0;
}

RECT deviceRect(HWND frame, const QRectF &bounds)
{
    const double scale = frameScale(frame);
    // Edges are rounded one by one and the size follows from them. At scale 1.5, a left of 101 and
    // a right of 202 become 152 and 303, so the width is 151.
    const auto device = [scale](double value) { return static_cast<LONG>(std::lround(value * scale)); };
    return RECT{device(bounds.left()), device(bounds.top()), device(bounds.right()), device(bounds.bottom())};
}

// The window procedure receives only a handle, so the owner and the host's procedure travel as
// properties of the window. Setting, reading and removing them must use the same names.
const wchar_t kOwnerProperty[] = L"VelminaDesktopWindow";
const wchar_t kNextProcProperty[] = L"VelminaFrameNextProc";

// Sees each of the frame's messages, then hands it on to the host's own
// procedure unchanged (but for the minimum size it fills in).
LRESULT CALLBACK frameProc(HWND frame, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Read before the owner sees the message: on WM_NCDESTROY the owner removes both properties,
    // and a later lookup would send that message past the host's own procedure.
    const auto next = reinterpret_cast<WNDPROC>(GetPropW(frame, kNextProcProperty));
    if (auto *owner = static_cast<QtDesktopWindow *>(GetPropW(frame, kOwnerProperty)))
        owner->onFrameMessage(message, wParam, lParam);
    return next ? CallWindowProcW(next, frame, message, wParam, lParam) : DefWindowProcW(frame, message, wParam, lParam);
}

} // namespace
#endif

QtDesktopWindow::QtDesktopWindow(QWidget *window, void *frame) : m_window(window)
{
    if (m_window)
        m_window->installEventFilter(this);
#ifdef Q_OS_WIN
    const HWND native = nativeFrame(frame);
    if (native && IsWindow(native)) {
        m_frame = frame;
        SetPropW(native, kOwnerProperty, this);
        // SetWindowLongPtrW returns the procedure it replaces, which is the one frameProc passes
        // messages on to.
        SetPropW(native, kNextProcProperty,
                 reinterpret_cast<HANDLE>(SetWindowLongPtrW(native, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&frameProc))));
    }
#else
    Q_UNUSED(frame);
#endif
}

QtDesktopWindow::~QtDesktopWindow()
{
    // The QPointer is null if the widget was destroyed first.
    if (m_window)
        m_window->removeEventFilter(this);
    releaseFrame();
}

void QtDesktopWindow::releaseFrame()
{
#ifdef Q_OS_WIN
    // Clearing m_frame first makes a second call harmless: after WM_NCDESTROY has released the
    // frame, the destructor finds null and returns.
    const HWND native = nativeFrame(std::exchange(m_frame, nullptr));
    if (!native)
        return;
    const auto next = reinterpret_cast<LONG_PTR>(RemovePropW(native, kNextProcProperty));
    RemovePropW(native, kOwnerProperty);
    // The host's procedure goes back only while frameProc is still the current one. Overwriting a
    // subclass installed later would cut it out of the chain.
    if (next && GetWindowLongPtrW(native, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&frameProc))
        SetWindowLongPtrW(native, GWLP_WNDPROC, next);
#endif
}

bool QtDesktopWindow::widgetInFrame() const
{
#ifdef Q_OS_WIN
    // Calling winId() gives the widget a native window if it has none yet, so this query can have
    // that effect.
    return m_frame && m_window && GetParent(reinterpret_cast<HWND>(m_window->winId())) == nativeFrame(m_frame);
#else
    return false;
#endif
}

void QtDesktopWindow::onFrameMessage(unsigned message, quintptr wParam, qintptr lParam)
{
#ifdef Q_OS_WIN
    const HWND native = nativeFrame(m_frame);
    switch (message) {
    case WM_MOVE: Q_EMIT geometryChanged(); break;
    case WM_SIZE:
        // Leaves before geometryChanged(), so a minimised frame's size is not reported as a new
        // geometry.
        if (wParam == SIZE_MINIMIZED) {
            m_frameMinimized = true;
            Q_EMIT minimized();
            break;
        }
        // The next size that is not minimised, normal or maximised alike, ends the minimised
        // state. The exchange makes restored() go out once, and before the geometry.
        if (std::exchange(m_frameMinimized, false))
            Q_EMIT restored();
        Q_EMIT geometryChanged();
        break;
    case WM_ACTIVATE:
        // The low word holds the activation state and the high word is non-zero for a minimised
        // window, so an activation that leaves the frame minimised counts as lost focus.
        if (LOWORD(wParam) == WA_INACTIVE || HIWORD(wParam)) // or activated while minimised
            Q_EMIT focusLost();
        else
            Q_EMIT focusGained();
        break;
    case WM_GETMINMAXINFO:
        // An unset or empty minimum leaves the structure alone. Windows expects device pixels
        // here: 400 by 300 at scale 1.5 becomes 600 by 450. The host's procedure runs afterwards
        // and can still change it.
        if (!m_minimumSize.isEmpty()) {
            auto *info = reinterpret_cast<MINMAXINFO *>(lParam);
            const double scale = frameScale(native);
            info->ptMinTrackSize.x = static_cast<LONG>(std::lround(m_minimumSize.width() * scale));
            info->ptMinTrackSize.y = static_cast<LONG>(std::lround(m_minimumSize.height() * scale));
        }
        break;
    case WM_SHOWWINDOW:
        // The flag is consumed only by a showing, not by a hiding, since wParam is tested first.
        // The call is queued because the frame is still in the middle of being shown, and it is
        // dropped if this object goes before it runs.
        if (wParam && std::exchange(m_maximizeWhenShown, false))
            QMetaObject::invokeMethod(this, [native] { ShowWindow(native, SW_MAXIMIZE); }, Qt::QueuedConnection);
        break;
    // The handle is about to become invalid, so m_frame must not outlive this message.
    case WM_NCDESTROY: releaseFrame(); break;
    default: break;
    }
#else
    Q_UNUSED(message);
    Q_UNUSED(wParam);
    Q_UNUSED(lParam);
#endif
}

void QtDesktopWindow::prepare(const WindowOptions &options)
{
    if (!m_window)
        return;
#ifdef Q_OS_WIN
    if (const HWND native = nativeFrame(m_frame)) {
        SetWindowTextW(native, reinterpret_cast<const wchar_t *>(options.title.utf16()));
        m_minimumSize = options.minimumSize;
        // The present position is kept when centring is not asked for or the monitor cannot be
        // queried.
        RECT now{};
        GetWindowRect(native, &now);
        const double scale = frameScale(native);
        const int width = static_cast<int>(std::lround(options.size.width() * scale));
        const int height = static_cast<int>(std::lround(options.size.height() * scale));
        int left = now.left;
        int top = now.top;
        MONITORINFO monitor{};
        monitor.cbSize = sizeof monitor;
        if (options.centered && GetMonitorInfoW(MonitorFromWindow(native, MONITOR_DEFAULTTONEAREST), &monitor)) {
            // Centres in the work area, which leaves out the taskbar. The monitor's own left must
            // be added: for a work area from 1920 to 3840 and a width of 1200, left is 1920 + 360
            // = 2280.
            left = monitor.rcWork.left + (monitor.rcWork.right - monitor.rcWork.left - width) / 2;
            top = monitor.rcWork.top + (monitor.rcWork.bottom - monitor.rcWork.top - height) / 2;
        }
        SetWindowPos(native, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
        return;
    }
#endif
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
#ifdef Q_OS_WIN
    if (const HWND native = nativeFrame(m_frame)) {
        const RECT device = deviceRect(native, bounds);
        SetWindowPos(native, nullptr, device.left, device.top, device.right - device.left, device.bottom - device.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        return;
    }
#endif
    if (m_window)
        m_window->setGeometry(bounds.toRect());
}

QRectF QtDesktopWindow::bounds() const
{
#ifdef Q_OS_WIN
    if (const HWND native = nativeFrame(m_frame)) {
        RECT device{};
        // A failed query gives a null rectangle rather than stale numbers.
        if (!GetWindowRect(native, &device))
            return QRectF();
        const double scale = frameScale(native);
        // Undoes the scaling of setBounds(), but not its rounding: at scale 1.5, a left of 101 was
        // set as 152 and reads back as about 101.33.
        return QRectF(device.left / scale, device.top / scale, (device.right - device.left) / scale,
                      (device.bottom - device.top) / scale);
    }
#endif
    return m_window ? QRectF(m_window->geometry()) : QRectF();
}

bool QtDesktopWindow::isVisible() const
{
#ifdef Q_OS_WIN
    if (const HWND native = nativeFrame(m_frame))
        return IsWindowVisible(native);
#endif
    return m_window && m_window->isVisible();
}

bool QtDesktopWindow::isMaximized() const
{
#ifdef Q_OS_WIN
    if (const HWND native = nativeFrame(m_frame))
        return IsZoomed(native);
#endif
    return m_window && m_window->isMaximized();
}

bool QtDesktopWindow::isMinimized() const
{
#ifdef Q_OS_WIN
    if (const HWND native = nativeFrame(m_frame))
        return IsIconic(native);
#endif
    return m_window && m_window->isMinimized();
}

bool QtDesktopWindow::isFullScreen() const
{
    // Win32 has no full-screen state to query, so the frame's is the one setFullScreen()
    // remembered.
    if (m_frame)
        return m_fullScreen;
    return m_window && m_window->isFullScreen();
}

void QtDesktopWindow::setFullScreen(bool on)
{
    if (!m_window)
        return;
#ifdef Q_OS_WIN
    if (const HWND native = nativeFrame(m_frame)) {
        // A repeated "on" must stop here. It would otherwise save the borderless style and the
        // full-screen bounds as the state to return to.
        if (on == m_fullScreen)
            return;
        m_fullScreen = on;
        if (on) {
            m_styleBeforeFullScreen = GetWindowLongPtrW(native, GWL_STYLE);
            m_maximizedBeforeFullScreen = IsZoomed(native);
            RECT now{};
            GetWindowRect(native, &now);
            // QRect corners are inclusive, hence the minus one: a frame from 100 to 900 is stored
            // as 100 to 899, and width() gives back 800.
            m_boundsBeforeFullScreen = QRect(QPoint(now.left, now.top), QPoint(now.right - 1, now.bottom - 1));
            MONITORINFO monitor{};
            monitor.cbSize = sizeof monitor;
            GetMonitorInfoW(MonitorFromWindow(native, MONITOR_DEFAULTTONEAREST), &monitor);
            SetWindowLongPtrW(native, GWL_STYLE, m_styleBeforeFullScreen & ~static_cast<LONG_PTR>(WS_OVERLAPPEDWINDOW));
            const RECT &area = monitor.rcMonitor;
            // Covers the whole monitor, taskbar area included. SWP_FRAMECHANGED makes Windows
            // apply the new style to the border; without it the old one could remain.
            SetWindowPos(native, HWND_TOP, area.left, area.top, area.right - area.left, area.bottom - area.top,
                         SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
        } else {
            SetWindowLongPtrW(native, GWL_STYLE, m_styleBeforeFullScreen);
            const QRect &before = m_boundsBeforeFullScreen;
            SetWindowPos(native, nullptr, before.left(), before.top(), before.width(), before.height(),
                         SWP_FRAMECHANGED | SWP_NOZORDER | SWP_NOOWNERZORDER);
            if (m_maximizedBeforeFullScreen)
                ShowWindow(native, SW_MAXIMIZE);
        }
        return;
    }
#endif
    if (on)
        m_window->showFullScreen();
    else
        m_window->showNormal();
}

void QtDesktopWindow::show()
{
#ifdef Q_OS_WIN
    // The frame first, as it was left (a maximised one stays so); the
    // widget then shows inside it. Until the host has taken the widget in,
    // the host shows its frame as the widget shows.
    if (const HWND native = nativeFrame(m_frame); native && widgetInFrame() && !IsWindowVisible(native))
        ShowWindow(native, SW_SHOW);
#endif
    if (m_window)
        m_window->show();
}

void QtDesktopWindow::hide()
{
    if (m_window)
        m_window->hide();
#ifdef Q_OS_WIN
    if (const HWND native = nativeFrame(m_frame))
        ShowWindow(native, SW_HIDE);
#endif
}

void QtDesktopWindow::focus()
{
    if (!m_window)
        return;
#ifdef Q_OS_WIN
    // The frame hands the keyboard to the widget when it is activated.
    if (const HWND native = nativeFrame(m_frame)) {
        SetForegroundWindow(native);
        return;
    }
#endif
    m_window->raise();
    m_window->activateWindow();
}

void QtDesktopWindow::restore()
{
#ifdef Q_OS_WIN
    if (const HWND native = nativeFrame(m_frame)) {
        ShowWindow(native, SW_RESTORE);
        return;
    }
#endif
    if (m_window)
        m_window->showNormal();
}

void QtDesktopWindow::maximize()
{
#ifdef Q_OS_WIN
    if (const HWND native = nativeFrame(m_frame)) {
        // Maximising shows the frame, which waits for the widget to be in it.
        if (widgetInFrame())
            ShowWindow(native, SW_MAXIMIZE);
        else
            m_maximizeWhenShown = true;
        return;
    }
#endif
    // Adds the flag to the window's state instead of calling showMaximized(), which would also
    // make a hidden window visible.
    if (m_window)
        m_window->setWindowState(m_window->windowState() | Qt::WindowMaximized);
}

bool QtDesktopWindow::destroy()
{
    if (!m_window)
        return false;
    // Must come before close(): with interception on, eventFilter() would refuse the close event
    // and only emit closeRequested().
    m_intercept = false;
    // Closing the last window ends the host's event loop and the program; a
    // host frame goes with the widget it holds.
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
            // Ignoring the event keeps the window open, and returning true keeps it from the
            // widget. The window then closes only through a path that has switched interception
            // off, as destroy() does.
            event->ignore();
            Q_EMIT closeRequested();
            return true;
        }
        break;
    case QEvent::Move:
    case QEvent::Resize:
        // Inside a frame the widget's place says nothing; the frame's
        // messages report it.
        if (!m_frame)
            Q_EMIT geometryChanged();
        break;
    case QEvent::WindowStateChange: {
        if (m_frame)
            break;
        // The widget already has its new state when this arrives and the old one comes only with
        // the event. Both are needed to tell a restore from other changes.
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
    case QEvent::WindowActivate:
        if (!m_frame)
            Q_EMIT focusGained();
        break;
    case QEvent::WindowDeactivate:
        if (!m_frame)
            Q_EMIT focusLost();
        break;
    default: break;
    }
    // Everything but an intercepted close goes on to the widget's own handling.
    return false;
}

// ---- tray ----

QtTrayIcon::QtTrayIcon()
    : m_icon(std::make_unique<QSystemTrayIcon>())
    , m_menu(std::make_unique<QMenu>())
{
    connect(m_icon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Other reasons, such as a double click or a request for the context menu, are not passed
        // on.
        if (reason == QSystemTrayIcon::Trigger)
            Q_EMIT activated();
    });
    // The tray icon does not take ownership of the menu, so m_menu has to keep it alive.
    m_icon->setContextMenu(m_menu.get());
}

// Defined here because the header only forward-declares the two Qt classes, and unique_ptr needs
// their full types to delete them.
QtTrayIcon::~QtTrayIcon() = default;

bool QtTrayIcon::available() { return QSystemTrayIcon::isSystemTrayAvailable(); }

bool QtTrayIcon::setIcon(const QString &path)
{
    const QIcon icon(path);
    // On failure the icon set earlier stays as it was.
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
    // Clearing deletes the actions the menu owns along with their connections, so a rebuilt menu
    // does not report a click twice.
    m_menu->clear();
    for (const TrayMenuItem &item : items) {
        // An empty key marks a separator; its label and check state are ignored.
        if (item.key.isEmpty()) {
            m_menu->addSeparator();
            continue;
        }
        QAction *action = m_menu->addAction(item.label);
        action->setCheckable(item.checkable);
        action->setChecked(item.checked);
        // The key is captured by value because the list belongs to the caller and may be gone by
        // the time of a click.
        connect(action, &QAction::triggered, this, [this, key = item.key] { Q_EMIT menuItemClicked(key); });
    }
    return available();
}

// Only hides the icon. A later successful setIcon() shows it again.
void QtTrayIcon::remove() { m_icon->hide(); }

} // namespace velmina
