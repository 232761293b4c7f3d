#pragma once

// Down to the newest messages: a glass pill over the list with the arrow
// and, while messages arrived below, their count.

#include "ui/glass/glass_surface.h"

#include <functional>

class QLabel;

namespace velmina {

class ScrollToBottomButton : public VelminaGlassSurface {
public:
    explicit ScrollToBottomButton(std::function<void()> onTap);
    // The arrivals below the view; none hides the badge.
    void setCount(int count);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> m_onTap;
    QLabel *m_badge;
};

} // namespace velmina
