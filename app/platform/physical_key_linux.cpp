#include <QtGui/QKeyEvent>

namespace velmina {

// X11 and Wayland report XKB key codes: the input code plus 8.
quint32 setOneScanCode(const QKeyEvent &event)
{
    const quint32 native = event.nativeScanCode();
    return native > 8 ? native - 8 : 0;
}

} // namespace velmina
