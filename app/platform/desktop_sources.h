#pragma once

// What of the desktop can be shared in a group call: the screens and, where
// the platform can name them, the windows. The chosen source's id is handed
// to the screen capture as it is ("screen:<index>" or "window:<id>").

#include <QtCore/QList>
#include <QtCore/QString>
#include <memory>

#include <qcoro/qcorotask.h>

namespace velmina {

enum class DesktopSourceKind { screen, window };

struct DesktopSource {
    QString id;
    QString name;
    DesktopSourceKind kind = DesktopSourceKind::screen;
    friend bool operator==(const DesktopSource &, const DesktopSource &) = default;
};

class DesktopSources {
public:
    virtual ~DesktopSources() = default;
    // Screens first, then windows, each in the system's order. Throws when
    // this device cannot list what it could capture.
    virtual QCoro::Task<QList<DesktopSource>> list() = 0;
};

// The screens of the running GUI and, on an X11 desktop, the windows its
// window manager lists (on Windows the top-level windows); without a GUI
// application it throws.
std::unique_ptr<DesktopSources> createSystemDesktopSources();

} // namespace velmina
