/*
 * Lists what can be captured, screens first and then windows, as ids with a name to show.
 * SystemDesktopSources::list takes the screens from Qt and appends the windows from x11Windows or
 * win32Windows, as the build and the running platform allow. Nothing is kept between calls, so
 * each list is a fresh snapshot.
 */
#include "platform/desktop_sources.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <stdexcept>
#include <string>

#ifdef VELMINA_HAVE_XCB
#include <xcb/xcb.h>
#endif
#ifdef _WIN32
#include <windows.h>
#endif

namespace velmina {

namespace {

#ifdef VELMINA_HAVE_XCB
// The top-level windows the window manager lists (_NET_CLIENT_LIST) with
// their titles (_NET_WM_NAME); empty when there is no X display.
QList<DesktopSource> x11Windows()
{
    QList<DesktopSource> out;
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    // xcb_connect hands back a connection object even when it fails, and that object must still be
    // disconnected.
    if (!connection || xcb_connection_has_error(connection)) {
        if (connection)
            xcb_disconnect(connection);
        return out;
    }
    const auto atom = [connection](const char *name) -> xcb_atom_t {
        // The 1 asks for existing atoms only. If no client ever made _NET_CLIENT_LIST, the answer
        // is none and the window list stays empty. Replies are malloc'd by xcb, hence the free
        // here and below.
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 1, static_cast<uint16_t>(qstrlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(reply);
        return value;
    };
    const xcb_atom_t clientList = atom("_NET_CLIENT_LIST");
    const xcb_atom_t wmName = atom("_NET_WM_NAME");
    const xcb_atom_t utf8 = atom("UTF8_STRING");
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    if (screen && clientList != XCB_ATOM_NONE) {
        // Lengths are asked for in units of 4 bytes: up to 4096 windows here, and up to 4096 bytes
        // for each title below.
        xcb_get_property_reply_t *list = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, screen->root, clientList, XCB_ATOM_WINDOW, 0, 4096), nullptr);
        if (list && list->format == 32) {
            const auto *windows = static_cast<const xcb_window_t *>(xcb_get_property_value(list));
            // The value length is in bytes and a window id takes 4, so 12 bytes mean 3 windows.
            const int count = xcb_get_property_value_length(list) / 4;
            for (int i = 0; i < count; ++i) {
                xcb_get_property_reply_t *name = xcb_get_property_reply(
                    connection, xcb_get_property(connection, 0, windows[i], wmName, utf8, 0, 1024), nullptr);
                QString title;
                // A window that closed meanwhile or has no such title is still listed, with an
                // empty name.
                if (name && name->format == 8)
                    title = QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(name)),
                                              xcb_get_property_value_length(name));
                free(name);
                out.append({QStringLiteral("window:%1").arg(windows[i]), title, DesktopSourceKind::window});
            }
        }
        free(list);
    }
    xcb_disconnect(connection);
    return out;
}
#endif

#ifdef _WIN32
// The windows a person can switch to: visible, titled, owned by no other
// window and not tool windows, in the system's order (topmost first).
QList<DesktopSource> win32Windows()
{
    QList<DesktopSource> out;
    EnumWindows(
        [](HWND window, LPARAM found) -> BOOL {
            // Returning TRUE skips just this window; FALSE would end the enumeration.
            if (!IsWindowVisible(window) || GetWindow(window, GW_OWNER)
                || (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW))
                return TRUE;
            const int length = GetWindowTextLengthW(window);
            if (length <= 0)
                return TRUE;
            // One extra place holds the terminating null. The resize then keeps what was really
            // copied, since the title can change between the two calls.
            std::wstring title(static_cast<size_t>(length) + 1, L'\0');
            title.resize(static_cast<size_t>(GetWindowTextW(window, title.data(), length + 1)));
            reinterpret_cast<QList<DesktopSource> *>(found)->append(
                {QStringLiteral("window:%1").arg(reinterpret_cast<quintptr>(window)), QString::fromStdWString(title),
                 DesktopSourceKind::window});
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&out));
    return out;
}
#endif

class SystemDesktopSources final : public DesktopSources {
public:
    QCoro::Task<QList<DesktopSource>> list() override
    {
        // The cast also fails when there is no application at all. Thrown inside a coroutine, the
        // exception reaches the caller when it awaits the task.
        if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            throw std::runtime_error("no screens without a GUI");
        QList<DesktopSource> out;
        const QList<QScreen *> screens = QGuiApplication::screens();
        for (int i = 0; i < screens.size(); ++i)
            out.append({QStringLiteral("screen:%1").arg(i), screens[i]->name(), DesktopSourceKind::screen});
#ifdef VELMINA_HAVE_XCB
        // A build with XCB may run on another Qt platform, such as Wayland, where just the screens
        // are listed.
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            out.append(x11Windows());
#endif
#ifdef _WIN32
        out.append(win32Windows());
#endif
        co_return out;
    }
};

} // namespace

std::unique_ptr<DesktopSources> createSystemDesktopSources() { return std::make_unique<SystemDesktopSources>(); }

} // namespace velmina
