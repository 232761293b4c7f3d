#pragma once

#include "ui/glass/glass_share.h"
#include "utils/clock.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <vector>

class QWidget;

namespace velmina {

// Widgets have no backdrop filter, so glass reads what lies under it from
// the widgets registered here as backdrop sources (the list under a header,
// the tabs under a bar, a wallpaper). One registry per window, attached to
// the window's root; a capture renders the sources under a rectangle into an
// image. While a capture runs, glass inside the sources paints its plain fill
// instead of capturing again.
class GlassBackdrop : public QObject {
    Q_OBJECT
public:
    explicit GlassBackdrop(QWidget *root);

    // The registry above a widget, made on its window when there is none.
    static GlassBackdrop *of(QWidget *widget);
    // The registry above a widget, or none.
    static GlassBackdrop *find(const QWidget *widget);

    // Sources are drawn in the order they were added (bottom first).
    static void addSource(QWidget *source);
    void removeSource(QWidget *source);
    bool hasSources() const;
    // Whether a source is the widget or holds it (it is drawn already).
    bool covers(const QWidget *widget) const;

    // Whether a capture is being rendered right now.
    bool capturing() const { return m_capturing > 0; }

    // Renders the sources under the rectangle (in the coordinates of the
    // registry's root) at the scale, leaving out the asking widget and its
    // ancestors and children. Transparent where no source lies.
    QImage capture(const QWidget *asking, const QRectF &rootRect, double scale);

    // While content scrolls under glass, captures are taken at half the
    // resolution so a frame stays cheap; the blur hides the difference.
    // A source's scroll bars report it; a list that scrolls by itself calls
    // noteScrolled. The full resolution returns once scrolling has rested
    // for kScrollRest on the clock of the scrolled widget's glass scope, and
    // the glass is painted again; without a clock nothing changes.
    static constexpr Duration kScrollRest = std::chrono::milliseconds(150);
    bool scrolling() const { return m_scrolling; }
    void setScrolling(bool on);
    void noteScrolled(const QWidget *scrolled);
    // The resolution to capture at for a device pixel ratio.
    double captureScale(double devicePixelRatio) const
    {
        return m_scrolling ? devicePixelRatio / 2 : devicePixelRatio;
    }

    // The paint pass being composed: the same number for every glass painted
    // before control returns to the event loop.
    std::uint64_t frame();

private:
    QWidget *m_root;
    std::vector<QPointer<QWidget>> m_sources;
    int m_capturing = 0;
    bool m_scrolling = false;
    Timer m_scrollRest;
    std::uint64_t m_frame = 0;
    bool m_frameOpen = false;
};

} // namespace velmina
