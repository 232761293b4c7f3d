#pragma once

#include "ui/glass/chrome_style.h"
#include "ui/glass/glass_share.h"
#include "ui/glass/lens_light.h"
#include "ui/glass/liquid_lens.h"

#include <QtCore/QPointer>
#include <QtGui/QPen>
#include <QtWidgets/QWidget>
#include <optional>

namespace velmina {

class GlassBackdrop;

// How a glass surface is made; every field has the default of the common
// bar or panel.
struct GlassSurfaceOptions {
    std::optional<CornerRadii> borderRadius; // circular 18 when absent
    GlassShape shape = GlassShape::rectangle;
    std::optional<QColor> color;       // the theme's surface when absent
    std::optional<QColor> borderColor; // a solid border instead of the light edge
    std::optional<double> borderWidth; // the style's edge width when absent
    std::optional<VelminaPerformanceMode> mode;
    bool interactive = false;       // the lens follows a pressed pointer
    bool emphasized = false;        // the light rests at 0.3
    bool animationsEnabled = true;  // light changes animate
    bool thickMaterial = false;     // denser fill
};

// What a surface draws in its current place, worked out from its options and
// the scopes above it. Glass degrades in one order: lens, blur, fill and edge,
// opaque fill.
struct GlassPlan {
    VelminaChromeStyle style;
    CornerRadii radius;
    GlassShape shape = GlassShape::rectangle;
    bool dark = false;
    bool inside = false;      // a surface above already applies a backdrop effect
    bool lensCapable = false;
    bool lensOn = false;
    bool frosted = false;
    double frost = 0;
    double width = 0;
    QGradientStops edge;              // the light edge painted in front; empty for none
    std::optional<QColor> solidBorder; // a solid border of the width
    QColor fillTop, fillBottom;       // the fill (equal unless frosted)
    QColor lensFill;                  // the content's fill over an active lens
    double backdropBlur = 0;          // plain blur sigma when no lens runs; 0 for none
    bool backdropActive = false;      // what nested surfaces see

    VelminaLiquidLensStyle lensStyle() const;
};

// The one glass material of bars, panels, menus and sheets. Its children are
// its content; it paints the glass behind them from the backdrop sources of
// its window (see GlassBackdrop).
class VelminaGlassSurface : public QWidget {
    Q_OBJECT
public:
    explicit VelminaGlassSurface(GlassSurfaceOptions options = {}, QWidget *parent = nullptr);
    ~VelminaGlassSurface() override;

    const GlassSurfaceOptions &options() const { return m_options; }
    void setOptions(const GlassSurfaceOptions &options);

    GlassPlan plan() const;
    // Whether this surface applies a backdrop effect over its children.
    bool backdropActive() const { return plan().backdropActive; }
    // The nearest surface above the widget that applies a backdrop effect.
    static bool insideActiveBackdrop(const QWidget *widget);

    LensLight &light() { return m_light; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchScopes();
    void applyToLight();
    void pointerEvent(QEvent *event);
    QImage captureBackdrop(GlassBackdrop &backdrop, const QRectF &rootRect, double scale);
    void paintFill(QPainter &painter, const GlassPlan &plan, bool forLens) const;

    GlassSurfaceOptions m_options;
    LensLight m_light;
    std::vector<QPointer<QObject>> m_watched;
    bool m_appFilter = false;
    // The last shaded lens and what it was shaded from: a repaint over an
    // unchanged backdrop (the list updated elsewhere, a row flashed) draws
    // it again instead of shading every pixel anew.
    struct ShadedLens {
        QImage input;
        std::array<float, 26> uniforms{};
        QSizeF inputSize;
        bool beauty = false;
        double sizeFactor = 0;
        double scale = 0;
        QImage glass;
    };
    ShadedLens m_shaded;
};

// Square-cornered glass inside a padded box, or the plain rounded box when
// glass is off for it.
class LiquidGlassSurface : public QWidget {
    Q_OBJECT
public:
    struct Options {
        std::optional<QColor> color;
        CornerRadii borderRadius = CornerRadii::all(18);
        QMargins padding;
        std::optional<QPen> border;
        bool glass = true;
    };
    LiquidGlassSurface(QWidget *child, Options options, QWidget *parent = nullptr);

    // The padded area the child sits in (the glass surface, or this box).
    QWidget *container() const { return m_container; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Options m_options;
    QWidget *m_container;
};

// An opaque rounded card on the glass colours; it never blurs.
class VelminaGlassCard : public LiquidGlassSurface {
    Q_OBJECT
public:
    VelminaGlassCard(QWidget *child, double radius = 20, std::optional<QMargins> padding = std::nullopt,
                     QWidget *parent = nullptr);
};

// Lenses under one host share one capture of the backdrop per paint pass.
// Attached to the host widget of the group.
class VelminaGlassGroup : public QObject {
    Q_OBJECT
public:
    explicit VelminaGlassGroup(QWidget *host);
    static VelminaGlassGroup *nearest(const QWidget *widget);

    GlassShare &share() { return m_share; }
    QWidget *host() const { return m_host; }

    // The host's whole area captured once for the frame; members crop it.
    const QImage &sharedCapture(GlassBackdrop &backdrop, std::uint64_t frame, const QWidget *asking, double scale,
                                QRectF *rootRect);
    int captureCount() const { return m_captures; }

private:
    QWidget *m_host;
    GlassShare m_share;
    QImage m_capture;
    std::optional<std::uint64_t> m_captureFrame;
    double m_captureScale = 0;
    QRectF m_captureRect;
    int m_captures = 0;
};

// Marks a subtree of a group as one member: its lens may take the shared
// capture. Attached to the member's root widget.
class VelminaGlassGroupMember : public QObject {
    Q_OBJECT
public:
    explicit VelminaGlassGroupMember(QWidget *host);
    static VelminaGlassGroupMember *nearest(const QWidget *widget);
};

} // namespace velmina
