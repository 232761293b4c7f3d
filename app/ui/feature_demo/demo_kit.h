#pragma once

// The toolkit a scene builds one frame with: the moment into the loop, the
// theme's colours and fonts, and the building blocks (timing, placement,
// the mock screen, its sheet, button and switch, the finger). Every block
// is a pure function of the kit: a scene keeps nothing between frames, and
// what is hidden at a moment is not built at all.

#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "ui/feature_demo/demo_frame.h"

#include <QtCore/QStringList>
#include <QtGui/QColor>
#include <functional>
#include <optional>

class QWidget;

namespace velmina {

class AppState;

enum class DemoCurve { easeInOutCubic, easeOutCubic, easeOutBack, linear };
double demoEase(DemoCurve curve, double p);

struct DemoTextStyle {
    double size = 14;
    QColor color;
    double height = 1.3;
    int weight = 400;
    bool display = false; // the display family instead of the body's
};

struct DemoPlace {
    std::optional<double> left, top, right, bottom, width, height;
    double opacity = 1;
    QPointF shift;
    double scale = 1;
    double rotation = 0; // radians, about the origin
    Qt::Alignment origin = Qt::AlignCenter;
};

struct DemoFingerPoint {
    double second, x, y;
};

// Where the finger is at a moment, and how hard it presses.
struct DemoFingerState {
    QPointF position;
    double press = 0;
    double ripple = 0;
    double opacity = 0;
};

class DemoKit;

// A playable scene: its label, its loop in whole seconds and the builder of
// the frame at the kit's moment.
struct DemoScene {
    QString title;
    QString subtitle;
    int loopSeconds = 6;
    std::function<DemoFrame(const DemoKit &)> builder;
};

class DemoKit {
public:
    DemoKit(double t, double total, VelminaColors colors, QColor divider, bool dark, QStringList bodyFamilies,
            QStringList displayFamilies);
    // The kit for `widget`'s theme at the moment `t` of a `total`-second loop.
    static DemoKit forWidget(const QWidget *widget, double t, double total);

    double t() const { return m_t; }
    double total() const { return m_total; }
    const VelminaColors &colors() const { return m_colors; }
    QColor divider() const { return m_divider; }
    bool dark() const { return m_dark; }

    // Timing.
    double phase(double a, double b, DemoCurve curve = DemoCurve::easeInOutCubic) const;
    double window(double a, double b) const;
    QString typed(const QString &text, double a, double b) const;
    double pulse(double x) const;

    // Pieces.
    DemoTextStyle style(double size, QColor color = {}, double height = 1.3, int weight = 400) const;
    DemoView text(const QString &text, const DemoTextStyle &style, double maxWidth = 0,
                  Qt::Alignment align = Qt::AlignLeft) const;
    DemoView icon(const VelminaIcon &glyph, double size, QColor color) const;
    DemoView box(QSizeF size, QColor fill, double radius, const QString &role = {}) const;
    // Views one under another (centred when `centred`), or side by side
    // (vertically centred).
    DemoView column(const QList<DemoView> &views, double spacing = 0, bool centred = false) const;
    DemoView row(const QList<DemoView> &views, double spacing = 0) const;
    // `child` on a background panel of `size` (the child centred, or at
    // `padding` from the top left).
    DemoView panel(const DemoView &child, QSizeF size, QColor fill, double radius, const QString &role = {},
                   std::optional<QPointF> padding = {}) const;
    // The child positioned in the stage (or a parent of `parent` size). An
    // opacity of 0 or less gives nothing at all.
    DemoView place(const DemoView &child, const DemoPlace &how, QSizeF parent = kDemoStage) const;

    // Mock screen.
    DemoView appBar(const QString &title, bool back = true, const DemoView &trailing = {}) const;
    DemoView screen(const QString &title, const QList<DemoView> &views, bool back = true, const DemoView &over = {},
                    const DemoView &trailing = {}) const;
    DemoView sheet(const DemoView &content, double p, double height) const;
    DemoView primaryButton(const QString &text, double press, std::optional<VelminaIcon> glyph = {}) const;
    DemoView toggle(double s) const;
    DemoView scrim(double amount) const;

    // The finger.
    DemoFingerState fingerAt(const QList<DemoFingerPoint> &path, const QList<QPair<double, double>> &holds,
                             const QList<double> &taps) const;
    DemoView finger(const QList<DemoFingerPoint> &path, const QList<QPair<double, double>> &holds = {},
                    const QList<double> &taps = {}) const;

private:
    QFont fontOf(const DemoTextStyle &style) const;

    double m_t;
    double m_total;
    VelminaColors m_colors;
    QColor m_divider;
    bool m_dark;
    QStringList m_body;
    QStringList m_display;
};

} // namespace velmina
