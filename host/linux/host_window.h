#pragma once

// The host's main window: created hidden with the product's title and size.
// The app puts its root view in it and shows it when ready; unless the
// process was started by the autostart entry, the host shows it itself after
// 8 s should the app not have done so.

#include "utils/clock.h"

#include <QtWidgets/QWidget>

namespace velmina {

inline constexpr Duration kShowFallbackDelay = std::chrono::seconds(8);

class HostWindow : public QWidget {
    Q_OBJECT
public:
    static QString title() { return QStringLiteral("Velmina для Windows"); }
    static constexpr QPoint kOrigin{10, 10};
    static constexpr QSize kSize{1180, 760};

    HostWindow(Clock &clock, bool autostart, QWidget *parent = nullptr);
    ~HostWindow() override;

    bool showFallbackPending() const { return m_showFallback && m_showFallback->isActive(); }

    // Restores a minimised window, shows it and brings it to the front.
    void activate();

private:
    Timer m_showFallback;
};

} // namespace velmina
