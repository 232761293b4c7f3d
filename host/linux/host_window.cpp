#include "host_window.h"

namespace velmina {

HostWindow::HostWindow(Clock &clock, bool autostart, QWidget *parent)
    : QWidget(parent)
{
    setWindowTitle(title());
    move(kOrigin);
    resize(kSize);
    if (!autostart) {
        // Fires once: whether or not it shows the window, it is done.
        m_showFallback = clock.singleShot(kShowFallbackDelay, [this] {
            if (!isVisible())
                showNormal();
        });
    }
}

HostWindow::~HostWindow() = default;

void HostWindow::activate()
{
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

} // namespace velmina
