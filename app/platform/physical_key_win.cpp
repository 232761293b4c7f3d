#include <QtGui/QKeyEvent>

namespace velmina {

// Windows reports the set-1 scan code, with 0x100 marking the extended keys
// (none of which is a shortcut letter or digit).
quint32 setOneScanCode(const QKeyEvent &event)
{
    const quint32 native = event.nativeScanCode();
    return (native & 0x100) ? 0 : (native & 0xFF);
}

} // namespace velmina
