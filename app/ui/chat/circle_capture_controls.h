#pragma once

// The two small controls beside a round video while it records, on their
// glass dock: the camera switch and the light.

#include "theme/velmina_icons.h"

#include <QtWidgets/QToolButton>
#include <functional>
#include <optional>

namespace velmina {

class VelminaGlassSurface;

// A compact icon button 44 × 48: the glyph at 20 px, in the accent colour
// while selected, a 17 px progress ring in its place while busy; without
// an action it is disabled. With `selected` it is a toggle.
class CircleCaptureControl : public QToolButton {
    Q_OBJECT
public:
    CircleCaptureControl(VelminaIcon icon, QString tooltip, std::function<void()> onPressed,
                         std::optional<bool> selected, bool busy, QWidget *parent = nullptr);
    bool busy() const { return m_busy; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    VelminaIcon m_icon;
    bool m_busy;
};

struct CircleDockState {
    bool torchOn = false;
    bool frontLens = true;
    bool cameraSuspended = false;
    std::function<void()> switchCamera;
    std::function<void()> toggleLight;
};

// The dock, keyed "video_circle_controls_dock".
VelminaGlassSurface *buildCircleCaptureDock(const CircleDockState &state);

} // namespace velmina
