#pragma once

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtWidgets/QGraphicsEffect>
#include <QtWidgets/QWidget>
#include <optional>

class QLabel;

namespace velmina {

class VelminaGlassSurface;
class WinterHeaderGarland;

// The top bar of secondary pages: a transparent toolbar (leading button,
// title in the display style, actions) over a full-bleed glass surface in
// the page colour, with the seasonal garland hanging under it.
class GlassAppBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int toolbarHeight = 56;
    static constexpr int iconSize = 24;

    GlassAppBar(QWidget *title, QList<QWidget *> actions = {}, QWidget *leading = nullptr, bool centerTitle = false,
                QWidget *parent = nullptr);
    // A bar whose title is a text.
    static GlassAppBar *withTitle(const QString &title, QList<QWidget *> actions = {}, QWidget *leading = nullptr,
                                  bool centerTitle = false, QWidget *parent = nullptr);

    VelminaGlassSurface *surface() const { return m_surface; }
    WinterHeaderGarland *garland() const { return m_garland; }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void applyTheme();

    VelminaGlassSurface *m_surface;
    QWidget *m_title;
    QWidget *m_leading;
    QList<QWidget *> m_actions;
    bool m_centerTitle;
    WinterHeaderGarland *m_garland;
};

// The clip of an unfolding popup at a progress, in a box: none (the whole
// box) at 1 or more; else 0.55 + 0.45 x progress of the width and progress x
// the height from the top, against the right edge unless the alignment is to
// the left. Corners are circular with radius unfoldCornerRadius.
constexpr double unfoldCornerRadius = 20;
std::optional<QRectF> unfoldClip(QSizeF box, double progress, double alignmentX);
// The eased progress: ease-out quint opening, ease-in cubic closing.
double unfoldCurve(double value, bool reverse);
// The content's scale at an eased progress.
inline double unfoldScale(double t) { return 0.9 + 0.1 * t; }

// Reveals a popup by growing a rounded clip out of one corner while scaling
// the content up slightly. Drive it with setValue from the popup's
// animation; at 1 the content paints as it is.
class GlassUnfold : public QGraphicsEffect {
    Q_OBJECT
public:
    // alignment: where the content unfolds from, each axis -1..1.
    explicit GlassUnfold(QPointF alignment, QObject *parent = nullptr);

    void setValue(double value, bool reverse);
    double progress() const { return m_t; }

protected:
    void draw(QPainter *painter) override;

private:
    QPointF m_alignment;
    double m_t = 1;
};

} // namespace velmina
