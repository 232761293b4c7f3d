#pragma once

#include <QtWidgets/QWidget>
#include <optional>

namespace velmina {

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
    // The child as tall as this share of the area, whatever it asks for.
    void setChildHeightShare(std::optional<double> share);

    // Where the child goes in an area of the given size.
    QRect childRect(const QSize &area) const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_child;
    double m_maxWidth;
    int m_maxChildHeight = QWIDGETSIZE_MAX;
    std::optional<double> m_heightShare;
};

} // namespace velmina
