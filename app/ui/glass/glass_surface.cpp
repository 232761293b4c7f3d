/*
 * Draws glass: plan() works out fills, edge, blur and lens from the options, the theme and the
 * scopes, and paintEvent carries that plan out, with a plain fill where no backdrop can be
 * captured. The plan is worked out afresh for each paint, while applyToLight passes its verdict on
 * the lens to the light. Pointer events reach the light too, and its changes bring a repaint.
 * captureBackdrop picks between a picture shared by a glass group and one of the surface's own.
 * The simpler surfaces either wrap such a surface or paint a flat shape.
 */
#include "ui/glass/glass_surface.h"

#include "theme/attached.h"
#include "theme/color_utils.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/gaussian_blur.h"
#include "ui/glass/glass_backdrop.h"
#include "ui/glass/glass_scope.h"

#include <QtCore/QEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QApplication>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>

namespace velmina {

namespace {

QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

QPainterPath shapePath(const QRectF &box, GlassShape shape, const CornerRadii &r)
{
    QPainterPath path;
    if (shape == GlassShape::circle) {
        path.addEllipse(box);
        return path;
    }
    // Each corner its own radius, fitted so neighbours never overlap.
    const CornerRadii fitted = r.fittedTo(box.size());
    const double tl = fitted.topLeft, tr = fitted.topRight, br = fitted.bottomRight, bl = fitted.bottomLeft;
    path.moveTo(box.left() + tl, box.top());
    path.lineTo(box.right() - tr, box.top());
    // Qt counts angles counter-clockwise from three o'clock, so each corner of this clockwise
    // outline sweeps by -90: this one goes from 90 at the top to 0 at the right.
    path.arcTo(QRectF(box.right() - 2 * tr, box.top(), 2 * tr, 2 * tr), 90, -90);
    path.lineTo(box.right(), box.bottom() - br);
    path.arcTo(QRectF(box.right() - 2 * br, box.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    path.lineTo(box.left() + bl, box.bottom());
    path.arcTo(QRectF(box.left(), box.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    path.lineTo(box.left(), box.top() + tl);
    path.arcTo(QRectF(box.left(), box.top(), 2 * tl, 2 * tl), 180, -90);
    path.closeSubpath();
    return path;
}

// The thin light edge: a stroke of the width whose gradient spans the box.
void paintOpticalEdge(QPainter &painter, const QRectF &box, const GlassPlan &plan)
{
    if (plan.edge.isEmpty() || !(plan.width > 0))
        return;
    QLinearGradient gradient(box.topLeft(), box.bottomLeft());
    gradient.setStops(plan.edge);
    QPen pen(QBrush(gradient), plan.width);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so the outline moves in by half the width to keep the stroke
    // inside the box. A 40 by 40 circle with a width of 2 gets a radius of 19, and its stroke ends
    // at 20.
    const double w = plan.width;
    if (plan.shape == GlassShape::circle) {
        const double radius = (std::min(box.width(), box.height()) - w) / 2;
        if (radius > 0)
            painter.drawEllipse(box.center(), radius, radius);
        return;
    }
    painter.drawPath(shapePath(box.adjusted(w / 2, w / 2, -w / 2, -w / 2), plan.shape, plan.radius));
}

} // namespace

// Folds the mode into one flag, so balanced and maximumOptimization give the lens the same style.
VelminaLiquidLensStyle GlassPlan::lensStyle() const
{
    return {style.mode == VelminaPerformanceMode::maximumBeauty, dark, radius, shape};
}

VelminaGlassSurface::VelminaGlassSurface(GlassSurfaceOptions options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_light(nullptr)
{
    setAttribute(Qt::WA_TranslucentBackground);
    connect(&m_light, &LensLight::changed, this, qOverload<>(&QWidget::update));
    watchScopes();
    applyToLight();
}

VelminaGlassSurface::~VelminaGlassSurface()
{
    if (m_appFilter)
        qApp->removeEventFilter(this);
}

void VelminaGlassSurface::setOptions(const GlassSurfaceOptions &options)
{
    m_options = options;
    // New options can switch the lens on or off, through the accent colour for one, so the light
    // has to hear of them as well.
    applyToLight();
    update();
}

// The nearest glass surface answers alone, and the search begins at the widget itself. That is why
// plan() passes the parent: given the surface, it would find that very surface first.
bool VelminaGlassSurface::insideActiveBackdrop(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        if (const auto *surface = qobject_cast<const VelminaGlassSurface *>(w))
            return surface->backdropActive();
    }
    return false;
}

// Changes nothing and has two endings. The frosted look returns early with a two-colour fill and
// perhaps a blur; otherwise the fill is flat, and a lens or a plain blur may lie under it.
GlassPlan VelminaGlassSurface::plan() const
{
    const VelminaTheme &theme = themeOf(this);
    const VelminaColors &colors = theme.colors;
    GlassPlan p;
    p.radius = m_options.borderRadius.value_or(CornerRadii::all(18));
    p.shape = m_options.shape;
    p.dark = theme.dark;
    p.style = VelminaChromeStyle::resolve(this, m_options.color, m_options.mode);
    const VelminaChromeStyle &style = p.style;
    p.width = m_options.borderWidth.value_or(style.borderWidth);
    const QGradientStops edge = m_options.borderColor ? QGradientStops() : style.edgeGradient;
    p.inside = insideActiveBackdrop(parentWidget());
    // The accent colour gets neither lens nor frost. The match is on 8-bit rgba with alpha
    // included, so the accent at another alpha is treated as ordinary glass.
    const bool isAccent = m_options.color && m_options.color->rgba() == colors.accent.rgba();
    p.lensCapable = !isAccent && VelminaGlassScope::lensSupportedOf(this);
    // Inside an active backdrop the surroundings are already glass, so a nested surface runs no
    // lens of its own.
    p.lensOn = p.lensCapable && style.blurSigma > 0 && !p.inside;
    const bool circle = p.shape == GlassShape::circle;
    const QColor light = edgeLightColor(p.dark);

    const std::optional<double> frost = VelminaGlassScope::frostOf(this);
    if (!isAccent && style.isTranslucent() && frost) {
        p.frosted = true;
        p.frost = *frost;
        p.lensOn = false;
        const bool blurHere = style.blurSigma > 0 && !p.inside;
        double alpha;
        // With its own blur, a dark thick surface at frost 0.5 gets 0.62 + 0.05 + 0.08 = 0.75.
        // Nested in active glass it stays thin, as the blur is already beneath it; with no blur at
        // all, 0.95 nearly hides what lies behind.
        if (blurHere)
            alpha = (p.dark ? 0.62 : 0.58) + 0.1 * p.frost + (m_options.thickMaterial ? 0.08 : 0.0);
        else
            alpha = p.inside ? (p.dark ? 0.3 : 0.34) : 0.95;
        if (p.width > 0) {
            if (!edge.isEmpty()) {
                p.edge = edge;
            } else {
                p.edge = {{0.0, withAlpha(light, p.dark ? 0.16 : 0.55)}, {1.0, withAlpha(light, p.dark ? 0.05 : 0.18)}};
            }
            // A thinner edge is raised to 0.8, so 0.5 becomes 0.8 while 1.5 stays. A width of 0
            // never gets here and keeps its meaning of no edge.
            p.width = std::max(p.width, 0.8);
        }
        p.fillTop = withAlpha(lerpColor(style.color, light, p.dark ? 0.05 : 0.3), alpha);
        p.fillBottom = withAlpha(style.color, alpha);
        // Frost 0 still blurs by 14, and frost 0.5 by 29.
        p.backdropBlur = blurHere ? 30 * p.frost + 14 : 0;
        // Surfaces nested in this one ask for this through insideActiveBackdrop, so it must also
        // be true when the blur comes from further up.
        p.backdropActive = p.inside || blurHere;
        return p;
    }

    // Thick material raises a translucent colour to 0.94 and leaves an opaque one as it is.
    const QColor fill = m_options.thickMaterial && style.isTranslucent() ? withAlpha(style.color, 0.94) : style.color;
    p.fillTop = p.fillBottom = fill;
    // An explicit border colour emptied the gradient above, so it ends up as the solid border. At
    // most one of the two is set, and neither at width 0.
    if (!edge.isEmpty() && p.width > 0)
        p.edge = edge;
    else if (p.width > 0 && edge.isEmpty())
        p.solidBorder = m_options.borderColor.value_or(colors.border);
    // Thinner than the fill used without a lens, because this tint goes over the finished lens
    // picture and must let it show.
    const double lensAlpha = m_options.thickMaterial ? (p.dark ? 0.46 : 0.44) : (p.dark ? 0.38 : 0.36);
    p.lensFill = withAlpha(style.color, lensAlpha);
    // For surfaces that cannot have the lens, such as those in the accent colour. Circles are left
    // out and show their fill alone.
    const bool plainBlur = !p.lensCapable && style.blurSigma > 0 && !circle;
    p.backdropBlur = plainBlur && !p.inside ? style.blurSigma : 0;
    p.backdropActive = p.inside || p.lensOn || plainBlur;
    return p;
}

// Drops the old connections before making new ones, or a surface shown twice would run each
// handler twice. The light is not in m_watched, so its connection from the constructor survives.
void VelminaGlassSurface::watchScopes()
{
    for (const QPointer<QObject> &o : m_watched) {
        if (o)
            disconnect(o, nullptr, this, nullptr);
    }
    m_watched.clear();
    auto watch = [this](auto *o, auto signal) {
        if (!o)
            return;
        connect(o, signal, this, [this] {
            applyToLight();
            update();
        });
        m_watched.emplace_back(o);
    };
    watch(VelminaGlassScope::nearest(this), &VelminaGlassScope::changed);
    watch(MediaSettings::nearest(this), &MediaSettings::changed);
    watch(ThemeScope::nearest(this), &ThemeScope::themeChanged);
}

void VelminaGlassSurface::applyToLight()
{
    // The light's clock comes from the scope; a surface made before it was
    // placed picks it up when it moves under one.
    m_light.setClock(VelminaGlassScope::clockOf(this));
    // Taken after the clock is set and before the light is switched, so the lens decision reflects
    // the present scopes.
    const GlassPlan p = plan();
    m_light.setEnabled(p.lensOn);
    m_light.setInteractive(m_options.interactive);
    m_light.setEmphasized(m_options.emphasized);
    m_light.setAnimationsEnabled(m_options.animationsEnabled);
    const MediaSettings *media = MediaSettings::nearest(this);
    // A hidden surface allows no motion, which is why both Show and Hide lead here.
    m_light.setMotionAllowed(isVisible() && !(media && media->reducedMotion()));
}

bool VelminaGlassSurface::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::Show:
        // An ancestor may have moved under other scopes since: look again.
        watchScopes();
        applyToLight();
        break;
    case QEvent::Hide:
        applyToLight();
        break;
    case QEvent::ChildAdded:
        // A press on a child goes to the child first and may stop there. The filter lets the
        // surface see it all the same, for direct children only.
        if (auto *child = qobject_cast<QWidget *>(static_cast<QChildEvent *>(event)->child()))
            child->installEventFilter(this);
        break;
    case QEvent::MouseButtonPress:
        pointerEvent(event);
        break;
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        // While the application filter is in place, eventFilter has already seen this event, and
        // the light would be given it twice.
        if (!m_appFilter)
            pointerEvent(event);
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

bool VelminaGlassSurface::eventFilter(QObject *watched, QEvent *event)
{
    // The filter may sit on the whole application, where presses on unrelated widgets pass by as
    // well; only those on direct children may start the light.
    const bool child = watched->parent() == this;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        if (child)
            pointerEvent(event);
        break;
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        // Watched on the whole application while pressed: whoever grabbed
        // the pointer, the light follows it and lets go on release.
        if (m_light.isPressed())
            pointerEvent(event);
        break;
    default:
        break;
    }
    // The surface just watches: the event goes on to the widget it was meant for.
    return QWidget::eventFilter(watched, event);
}

void VelminaGlassSurface::pointerEvent(QEvent *event)
{
    auto *mouse = static_cast<QMouseEvent *>(event);
    // The event may have been sent to another widget, whose local position would be wrong here, so
    // the global one is mapped.
    const QPointF local = mapFromGlobal(mouse->globalPosition());
    if (event->type() == QEvent::MouseButtonPress) {
        m_light.press(int(mouse->button()), local, size());
        // Installed only if the light took the press, and once however many buttons go down.
        if (m_light.isPressed() && !m_appFilter) {
            qApp->installEventFilter(this);
            m_appFilter = true;
        }
    } else if (event->type() == QEvent::MouseMove) {
        // A move event names no single button, so each one held down is moved on its own.
        for (int button : {int(Qt::LeftButton), int(Qt::RightButton), int(Qt::MiddleButton)}) {
            if (mouse->buttons() & button)
                m_light.move(button, local, size());
        }
    } else {
        m_light.release(int(mouse->button()));
        // With two buttons down, the filter stays until the light reports no press at all;
        // removing it earlier would lose the second release.
        if (!m_light.isPressed() && m_appFilter) {
            qApp->removeEventFilter(this);
            m_appFilter = false;
        }
    }
}

// A group member first asks for a share of the group's picture. One that is refused, like a
// surface without a group, takes its own capture at the end.
QImage VelminaGlassSurface::captureBackdrop(GlassBackdrop &backdrop, const QRectF &rootRect, double scale)
{
    if (VelminaGlassGroup *group = VelminaGlassGroup::nearest(this)) {
        const std::uint64_t frame = backdrop.frame();
        const QRectF rect(rootRect.topLeft() * scale, rootRect.size() * scale);
        VelminaGlassGroupMember *member = VelminaGlassGroupMember::nearest(this);
        // The nearest member mark can sit above the nearest group, where it belongs to something
        // else. It counts only on the group's host or beneath it.
        if (member && !(group->host() == member->parent() || group->host()->isAncestorOf(
                            qobject_cast<QWidget *>(member->parent()))))
            member = nullptr;
        if (member) {
            // A blur draws on pixels about three sigma away, so the area that must be untouched is
            // that much larger. A sigma of 4 at scale 0.5 gives 3 * 4 * 0.5 + 2 = 8 pixels on each
            // side.
            const double grow = 3 * LiquidLens::diffusionSigma(plan().style.mode == VelminaPerformanceMode::maximumBeauty,
                                                               lensSizeFactor(size())) * scale + 2;
            if (group->share().requestId(frame, member, true, rect, rect.adjusted(-grow, -grow, grow, grow))) {
                QRectF groupRect;
                const QImage &shared = group->sharedCapture(backdrop, frame, this, scale, &groupRect);
                const QSize own(std::max(1, int(std::ceil(rootRect.width() * scale))),
                                std::max(1, int(std::ceil(rootRect.height() * scale))));
                // Finds the surface's place inside the group's picture in capture pixels: 110 in a
                // group starting at 100, at scale 0.5, gives 5.
                const QPoint at(((rootRect.topLeft() - groupRect.topLeft()) * scale).toPoint());
                return shared.copy(QRect(at, own));
            }
        } else {
            // A surface that is no member still paints over the group's picture, so later members
            // must stay clear of it.
            group->share().recordRegion(frame, rect);
        }
    }
    return backdrop.capture(this, rootRect, scale);
}

void VelminaGlassSurface::paintFill(QPainter &painter, const GlassPlan &plan, bool forLens) const
{
    const QRectF box = rect();
    const QPainterPath path = shapePath(box, plan.shape, plan.radius);
    painter.setPen(Qt::NoPen);
    if (forLens) {
        painter.setBrush(plan.lensFill);
    } else if (plan.fillTop == plan.fillBottom) {
        painter.setBrush(plan.fillTop);
    } else {
        QLinearGradient gradient(box.topLeft(), box.bottomLeft());
        gradient.setColorAt(0, plan.fillTop);
        gradient.setColorAt(1, plan.fillBottom);
        painter.setBrush(gradient);
    }
    painter.drawPath(path);
    // Over a lens only the tint is painted; border and edge are left out.
    if (forLens)
        return;
    if (plan.solidBorder) {
        const double w = plan.width;
        painter.setPen(QPen(*plan.solidBorder, w));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shapePath(box.adjusted(w / 2, w / 2, -w / 2, -w / 2), plan.shape, plan.radius));
    }
    paintOpticalEdge(painter, box, plan);
}

void VelminaGlassSurface::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const GlassPlan p = plan();
    GlassBackdrop *backdrop = GlassBackdrop::find(this);
    // Inside a capture this surface is part of someone else's backdrop:
    // capturing again would recurse, so it shows its plain fill.
    const bool effects = backdrop && !backdrop->capturing() && backdrop->hasSources();
    const bool lens = p.lensOn && effects;
    const bool blur = !lens && p.backdropBlur > 0 && effects;
    // No backdrop, no sources or a capture in progress all end here, so the surface keeps a body
    // whatever the plan asked for.
    if (!lens && !blur) {
        paintFill(painter, p, false);
        return;
    }

    double boxScale = 1.0;
    const std::optional<QRectF> physical =
        lensPhysicalRect(painter.deviceTransform(), QRectF(rect()), 1.0, &boxScale);
    // Without a physical rectangle there is no box scale to use, so the screen's pixel ratio
    // stands in.
    const double pixelScale = physical ? boxScale : devicePixelRatioF();
    const double scale = backdrop->captureScale(pixelScale);
    QWidget *root = qobject_cast<QWidget *>(backdrop->parent());
    const QRectF rootRect(mapTo(root, QPoint(0, 0)), QSizeF(size()));
    const QImage captured = captureBackdrop(*backdrop, rootRect, scale);

    QImage glass;
    const double sizeFactor = lensSizeFactor(size());
    if (lens && physical) {
        const bool beauty = p.style.mode == VelminaPerformanceMode::maximumBeauty;
        const LensUniforms u = p.lensStyle().applyTo(QRectF(QPointF(0, 0), QSizeF(captured.size())),
                                                     m_light.alignment(), p.fillTop, scale, m_light.value());
        const std::array<float, 26> uniforms = u.floats();
        // Shading is costly, so the last result is kept until an input differs. QImage compares by
        // content, so a fresh capture of an unchanged backdrop still finds it; a field missing
        // from this test would leave stale glass on screen.
        if (m_shaded.glass.isNull() || m_shaded.input != captured || m_shaded.uniforms != uniforms ||
            m_shaded.inputSize != u.inputSize || m_shaded.beauty != beauty || m_shaded.sizeFactor != sizeFactor ||
            m_shaded.scale != scale)
            m_shaded = {captured, uniforms, u.inputSize, beauty, sizeFactor, scale,
                        LiquidLens::shade(LiquidLens::diffuse(captured, beauty, sizeFactor, scale), u)};
        glass = m_shaded.glass;
    } else if (lens) {
        // A rotated or unevenly scaled surface: the lens cannot follow it.
        glass = fastGaussianBlur(captured, LiquidLens::fallbackSigma(p.style.blurSigma, sizeFactor) * scale);
    } else {
        // Sigmas are in widget units but the picture is scaled: a blur of 29 at scale 0.5 runs as
        // 14.5.
        glass = fastGaussianBlur(captured, p.backdropBlur * scale);
    }

    QBrush brush(glass);
    // Brings the picture back to widget size: at scale 0.5 it is drawn twice as large. Used as a
    // brush, it takes the smooth rounded outline of the path.
    brush.setTransform(QTransform::fromScale(1 / scale, 1 / scale));
    painter.setPen(Qt::NoPen);
    painter.setBrush(brush);
    painter.drawPath(shapePath(rect(), p.shape, p.radius));
    // Comes last, since the fill tints the blurred picture and would be hidden beneath it.
    paintFill(painter, p, lens);
}

// ---- simpler surfaces ------------------------------------------------------

LiquidGlassSurface::LiquidGlassSurface(QWidget *child, Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    if (m_options.glass) {
        GlassSurfaceOptions glass;
        glass.borderRadius = m_options.borderRadius;
        glass.color = m_options.color;
        glass.interactive = true;
        glass.thickMaterial = true;
        m_container = new VelminaGlassSurface(glass, this);
        outer->addWidget(m_container);
    } else {
        m_container = this;
    }
    // A widget holds one layout. Without glass the container is this widget, so the outer layout
    // serves again and takes the padding in place of its zero margins.
    auto *inner = m_container == this ? outer : new QVBoxLayout(m_container);
    inner->setContentsMargins(m_options.padding);
    if (child)
        inner->addWidget(child);
}

void LiquidGlassSurface::paintEvent(QPaintEvent *)
{
    // The glass surface inside does the painting, and a flat fill here would lie behind it and
    // spoil its translucency.
    if (m_options.glass)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    const QPainterPath path = shapePath(box, GlassShape::rectangle, m_options.borderRadius);
    painter.setClipPath(path);
    painter.fillPath(path, m_options.color.value_or(VelminaColors::of(this).surface));
    if (m_options.border) {
        painter.setPen(*m_options.border);
        painter.setBrush(Qt::NoBrush);
        const double w = m_options.border->widthF();
        painter.drawPath(shapePath(box.adjusted(w / 2, w / 2, -w / 2, -w / 2), GlassShape::rectangle,
                                   m_options.borderRadius));
    }
}

// The closing false turns glass off, so a card paints itself in the theme's surface colour and
// captures no backdrop. Without a padding it keeps 24 on each side.
VelminaGlassCard::VelminaGlassCard(QWidget *child, double radius, std::optional<QMargins> padding, QWidget *parent)
    : LiquidGlassSurface(child,
                         Options{std::nullopt, CornerRadii::all(radius), padding.value_or(QMargins(24, 24, 24, 24)),
                                 std::nullopt, false},
                         parent)
{
}

// ---- groups ----------------------------------------------------------------

VelminaGlassGroup::VelminaGlassGroup(QWidget *host)
    : QObject(host)
    , m_host(host)
{
}

VelminaGlassGroup *VelminaGlassGroup::nearest(const QWidget *widget)
{
    return nearestAttached<VelminaGlassGroup>(widget);
}

const QImage &VelminaGlassGroup::sharedCapture(GlassBackdrop &backdrop, std::uint64_t frame, const QWidget *asking,
                                               double scale, QRectF *rootRect)
{
    QWidget *root = qobject_cast<QWidget *>(backdrop.parent());
    const QRectF rect(m_host->mapTo(root, QPoint(0, 0)), QSizeF(m_host->size()));
    // One capture of the whole host serves the frame as long as scale and place also match. The
    // returned reference is to the stored picture, which a later capture replaces, so callers copy
    // out their part at once.
    if (m_captureFrame != frame || m_captureScale != scale || m_captureRect != rect) {
        m_capture = backdrop.capture(asking, rect, scale);
        m_captureFrame = frame;
        m_captureScale = scale;
        m_captureRect = rect;
        ++m_captures;
    }
    *rootRect = m_captureRect;
    return m_capture;
}

// Carries no state: its place in the widget tree is the whole message, read by captureBackdrop
// through nearest().
VelminaGlassGroupMember::VelminaGlassGroupMember(QWidget *host)
    : QObject(host)
{
}

VelminaGlassGroupMember *VelminaGlassGroupMember::nearest(const QWidget *widget)
{
    return nearestAttached<VelminaGlassGroupMember>(widget);
}

} // namespace velmina
