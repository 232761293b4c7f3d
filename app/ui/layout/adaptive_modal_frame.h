#pragma once

#include <QtWidgets/QWidget>
#include <optional>

namespace velmina {

// A sheet as tall as a share of the window: where it starts and how far a
// drag of its top edge may take it.
struct SheetDragExtent {
    double initial = 1.0;
    double min = 1.0;
    double max = 1.0;
};

// Holds a sheet's content at the bottom centre of the area it is given, as
// wide as the area but never wider than maxWidth: on a wide window the
// sheet is a centred column. Clicks beside the content pass to the parent.
class AdaptiveModalFrame : public QWidget {
    Q_OBJECT
public:
    AdaptiveModalFrame(QWidget *child, double maxWidth, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    double maxWidth() const { return m_maxWidth; }
    // The tallest the child may become (the sheet's height limit).
    void setMaxChildHeight(int height);
    // The child as tall as the extent's initial share of the area, whatever
    // it asks for; a drag moves it within the extent.
    void setDragExtent(std::optional<SheetDragExtent> extent);
    const std::optional<SheetDragExtent> &dragExtent() const { return m_extent; }
    // The share of the area the child takes now; none without an extent.
    std::optional<double> childHeightShare() const { return m_extent ? std::optional<double>(m_share) : std::nullopt; }

    // A drag of the child's top edge, `down` pixels below where it stood
    // when `beginHeightDrag` was called (negative: up): the height follows
    // within the extent, and past its least (or at once, without one) the
    // child slides down after the pointer. `endHeightDrag`: true when it
    // was pulled down past 40 % of its height (the caller dismisses it);
    // else it goes back to its place at the height reached.
    void beginHeightDrag();
    void dragHeight(double down);
    bool endHeightDrag();
    bool draggingHeight() const { return m_dragging; }

    // The frame that holds the widget, or null.
    static AdaptiveModalFrame *enclosing(const QWidget *widget);

    // Where the child goes in an area of the given size.
    QRect childRect(const QSize &area) const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_child;
    double m_maxWidth;
    int m_maxChildHeight = QWIDGETSIZE_MAX;
    std::optional<SheetDragExtent> m_extent;
    double m_share = 1.0;
    double m_dragFrom = 1.0;
    double m_overdrag = 0;
    bool m_dragging = false;
};

} // namespace velmina
