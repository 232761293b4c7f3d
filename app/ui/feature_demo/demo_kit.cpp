/*
 * Builds one frame of a looping demo scene out of small views, each a size plus a list of items
 * that carry a rectangle, a role and usually a paint function. A kit holds the moment in the loop
 * and the look. The timing functions turn that moment into progress values, the piece functions
 * turn those into views, and place() moves, scales and fades finished views by rewriting their
 * items' transforms and opacities. Larger pieces such as the screen, sheet and button are
 * assembled from the smaller ones. Painting happens later, through the stored functions, so these
 * capture what they need by value. Text measurements and drawn texts are cached across kits and
 * frames.
 */
#include "ui/feature_demo/demo_kit.h"

#include "theme/text_style.h"
#include "theme/theme_scope.h"
#include "ui/bubbles/chat_bubble_style.h"
#include "ui/feature_demo/demo_kit_parts.h"
#include "ui/feature_demo/demo_painters.h"
#include "ui/layout/snack_face.h"
#include "ui/widgets/switch_face.h"

#include <QtCore/QHash>
#include <QtCore/QTextBoundaryFinder>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QPixmap>
#include <QtGui/QPixmapCache>
#include <algorithm>
#include <cmath>

namespace velmina {

namespace {

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

using demo_parts::faded;
using demo_parts::shadow;

// The rectangle is stored in the item and handed back to the paint function as `r`, so the
// function itself keeps just the colour and the radius. With no pen the shape stays inside `r`; an
// outline would spill over by half its width.
DemoItem fill(QRectF rect, QColor color, double radius, const QString &role)
{
    DemoItem item;
    item.rect = rect;
    item.role = role;
    item.paint = [color, radius](QPainter &p, const QRectF &r) {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawRoundedRect(r, radius, radius);
    };
    return item;
}

// A text's width and lines at a width, measured once: the scenes measure
// the same texts on every frame, and a colour emoji's metrics come from its
// glyph's picture, which would be decoded each time.
std::pair<double, int> measureDemoText(const QFont &font, const QString &value, double maxWidth)
{
    // One table serves every kit in the process and has no lock, so texts must be measured from
    // one thread at a time.
    static QHash<QString, std::pair<double, int>> measured;
    // The text goes last, so a '|' inside it cannot be mistaken for a separator. The width is part
    // of the key because the same text wraps differently at another width.
    const QString key = font.key() + QLatin1Char('|') + QString::number(maxWidth) + QLatin1Char('|') + value;
    if (const auto found = measured.constFind(key); found != measured.constEnd())
        return *found;
    const QFontMetricsF metrics(font);
    double width = metrics.horizontalAdvance(value);
    int lines = 1;
    // A text of several lines (a list typed line by line) keeps its breaks.
    const bool broken = value.contains(QLatin1Char('\n'));
    // A `maxWidth` of 0 means no limit: the text then breaks just at its own line ends, inside a
    // room of 1e6 that no demo text fills.
    if (broken || (maxWidth > 0 && width > maxWidth)) {
        const double room = maxWidth > 0 ? maxWidth : 1e6;
        const QRectF bound = metrics.boundingRect(QRectF(0, 0, room, 1e6), Qt::TextWordWrap, value);
        // The 0.01 absorbs rounding noise: a height of 40.02 over a spacing of 20 gives 2.001,
        // which would round up to 3 lines, while 1.991 gives the right 2. An empty bound still
        // counts as one line.
        lines = std::max(1, int(std::ceil(bound.height() / metrics.lineSpacing() - 0.01)));
        // A text that had to be wrapped claims the whole of `maxWidth`, even when its longest line
        // ends earlier. One that is merely broken by its own line ends gets the width of its
        // bounds.
        width = maxWidth > 0 && width > maxWidth ? maxWidth : std::ceil(bound.width());
    }
    // The scenes' texts are few; a typed text makes a new one a moment.
    if (measured.size() > 4000)
        measured.clear();
    measured.insert(key, {width, lines});
    return {width, lines};
}

// A text drawn once into a picture at the stage's scale and kept: the
// player repaints the same texts on every frame, and shaping them (colour
// emoji above all, whose glyphs are pictures to decode) costs more than the
// frame may. Hinting at that scale may make a line a little wider than it
// measured, so it is drawn whole into a margin rather than cut.
void paintDemoText(QPainter &p, const QRectF &r, const QString &value, const QFont &font, const QColor &color, int flags)
{
    constexpr double margin = 6;
    const QTransform &t = p.transform();
    // The length of the transformed x axis gives the zoom even under rotation, where m11 alone
    // would shrink towards 0. A stage zoomed 1.5 times on a screen of ratio 2 gives a scale of 3;
    // a result below 1 is raised to 1, so a small stage scales the picture down instead of drawing
    // it coarsely.
    const double scale = std::max(1.0, std::hypot(t.m11(), t.m12()) * p.device()->devicePixelRatioF());
    // The key must name whatever changes the pixels; a new drawing parameter left out of it would
    // show stale pictures. The scale is kept in hundredths, so 2.001 and 2.004 share one picture.
    // The text is filled in last because each arg() replaces the lowest marker left, and a "%1"
    // inside the text would otherwise swallow a later value.
    const QString key = QStringLiteral("demo-text|%1|%2|%3|%4x%5|%6|%7")
                            .arg(font.key())
                            .arg(color.rgba())
                            .arg(int(std::lround(scale * 100)))
                            .arg(r.width())
                            .arg(r.height())
                            .arg(flags)
                            .arg(value);
    QPixmap picture;
    // The cache may drop a picture at any time, so a miss is normal and simply draws it again.
    if (!QPixmapCache::find(key, &picture)) {
        const QSizeF size = r.size() + QSizeF(2 * margin, 2 * margin);
        picture = QPixmap(QSize(int(std::ceil(size.width() * scale)), int(std::ceil(size.height() * scale))));
        // With the ratio set, the painter below works in the stage's units while the picture holds
        // `scale` times as many pixels each way.
        picture.setDevicePixelRatio(scale);
        picture.fill(Qt::transparent);
        QPainter into(&picture);
        into.setRenderHint(QPainter::TextAntialiasing);
        into.setFont(font);
        into.setPen(color);
        into.drawText(QRectF(QPointF(margin, margin), r.size()), flags | Qt::TextDontClip, value);
        // The painter must let go of the picture before the cache takes its copy, since a pixmap
        // should not be copied while it is being painted on.
        into.end();
        QPixmapCache::insert(key, picture);
    }
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The picture starts one margin up and to the left, which puts the text itself exactly on `r`.
    p.drawPixmap(r.topLeft() - QPointF(margin, margin), picture);
    p.restore();
}

} // namespace

// Progress outside 0..1 is pinned to the ends, and fingerAt() relies on this by passing unclamped
// values. The result is not bound to 0..1: easeOutBack at 0.5 gives about 1.088, so callers that
// use it for sizes or positions must bear an overshoot.
double demoEase(DemoCurve curve, double p)
{
    // The ends exactly, whatever the curve's rounding (the overshooting
    // curve's sum lands a hair off 0 at its start).
    if (p <= 0)
        return 0;
    if (p >= 1)
        return 1;
    switch (curve) {
    case DemoCurve::linear:
        return p;
    case DemoCurve::easeOutCubic:
        return 1 - std::pow(1 - p, 3);
    case DemoCurve::easeOutBack: {
        constexpr double c1 = 1.70158, c3 = c1 + 1;
        return 1 + c3 * std::pow(p - 1, 3) + c1 * std::pow(p - 1, 2);
    }
    case DemoCurve::easeInCubic:
        return p * p * p;
    case DemoCurve::elasticOut:
        // A spring that overshoots and settles: period 0.4 of the span.
        return std::pow(2, -10 * p) * std::sin((p - 0.1) * 2 * M_PI / 0.4) + 1;
    // The default curve is computed after the switch, which also gives the function a result for a
    // value outside the enum. It mirrors at the middle: 0.25 gives 0.0625 and 0.75 gives 0.9375.
    case DemoCurve::easeInOutCubic:
        break;
    }
    return p < 0.5 ? 4 * p * p * p : 1 - std::pow(-2 * p + 2, 3) / 2;
}

// The snack colours start from the kit's text and page colours. They read `m_colors`, not the
// parameter, which has been moved from by then; this holds because `m_colors` is declared before
// them in the class.
DemoKit::DemoKit(double t, double total, VelminaColors colors, QColor divider, bool dark, QStringList bodyFamilies,
                 QStringList displayFamilies)
    : m_t(t), m_total(total), m_colors(std::move(colors)), m_divider(divider), m_dark(dark),
      m_body(std::move(bodyFamilies)), m_display(std::move(displayFamilies)), m_snackBackground(m_colors.textMain),
      m_snackContent(m_colors.bgBody)
{
}

DemoKit DemoKit::withBubbleStyle(const QString &accountStyle) const
{
    DemoKit kit = *this;
    kit.m_bubbleStyle = chatBubbleStyleId(accountStyle);
    return kit;
}

DemoKit DemoKit::withSnackColors(QColor background, QColor content) const
{
    // An invalid colour means "not given" and leaves the kit's present one, so either colour can
    // be changed alone.
    DemoKit kit = *this;
    if (background.isValid())
        kit.m_snackBackground = background;
    if (content.isValid())
        kit.m_snackContent = content;
    return kit;
}

DemoKit DemoKit::forWidget(const QWidget *widget, double t, double total)
{
    const VelminaTheme &theme = themeOf(widget);
    DemoKit kit = DemoKit(t, total, VelminaColors::of(widget), theme.components.divider.color, theme.dark,
                          familiesWithEmoji(theme.bodyFamily), familiesWithEmoji(displayFontFamilyOf(widget)))
                      .withSnackColors(snackBackgroundColor(widget), snackContentColor(widget));
    // The kit takes its own copy of the theme and does not hold on to the widget's. The copy gets
    // the kit's colours so that painters fed with the theme match pieces coloured from `m_colors`.
    // Copies of the kit share this one object, which is why it is const.
    auto copy = std::make_shared<VelminaTheme>(theme);
    copy->colors = kit.m_colors;
    kit.m_theme = std::move(copy);
    return kit;
}

std::shared_ptr<const VelminaTheme> DemoKit::theme() const
{
    // Reached without a theme when the kit came from the public constructor rather than
    // forWidget(). The result is stored in a mutable member, so a const call may write here once.
    if (!m_theme) {
        auto standard = std::make_shared<VelminaTheme>(VelminaTheme::standard());
        standard->colors = m_colors;
        standard->dark = m_dark;
        m_theme = std::move(standard);
    }
    return m_theme;
}

// Progress of the moment through `a`..`b`, eased: phase(1, 3) at 1.5 seconds is a quarter of the
// way and gives 0.0625 with the default curve. When `a` equals `b` one of the two early returns is
// taken, so the division never sees a zero span.
double DemoKit::phase(double a, double b, DemoCurve curve) const
{
    if (m_t <= a)
        return demoEase(curve, 0);
    if (m_t >= b)
        return demoEase(curve, 1);
    return demoEase(curve, (m_t - a) / (b - a));
}

// Rises during the quarter second after `a` and falls during the quarter second after `b`.
// window(1, 3) is full from 1.25 to 3 and back at 0 at 3.25, so the fade out lies outside the
// given span.
double DemoKit::window(double a, double b) const { return std::min(phase(a, a + 0.25), 1 - phase(b, b + 0.25)); }

QString DemoKit::typed(const QString &text, double a, double b) const
{
    // Whole characters as a person sees them: an emoji is never cut.
    QList<int> ends;
    // `ends[i]` is the position just after character i + 1, counted in UTF-16 units, which is what
    // left() takes below. The finder returns -1 past the end, which stops the loop; an empty text
    // leaves the list empty.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    while (finder.toNextBoundary() > 0)
        ends.push_back(int(finder.position()));
    // A span of no length, or a reversed one, shows the whole text at once from `b` on instead of
    // dividing by zero or less.
    const double p = b > a ? clamp01((m_t - a) / (b - a)) : (m_t >= b ? 1.0 : 0.0);
    // Rounding makes a character appear halfway through its share of the time: 5 characters at 0.5
    // give 2.5, rounded to 3, and the cut is at `ends[2]`.
    const int count = int(std::round(ends.size() * p));
    return count <= 0 ? QString() : text.left(ends[count - 1]);
}

// A linear peak of 1 at `x` that reaches 0 at 0.18 seconds on either side; 0.09 seconds away it is
// 0.5.
double DemoKit::pulse(double x) const { return 1 - clamp01(std::abs(m_t - x) / 0.18); }

DemoTextStyle DemoKit::style(double size, QColor color, double height, int weight) const
{
    return {.size = size, .color = color.isValid() ? color : m_colors.textMain, .height = height, .weight = weight};
}

QFont DemoKit::fontOf(const DemoTextStyle &style) const
{
    TextStyle text;
    text.families = style.display ? m_display : m_body;
    if (m_theme)
        text.fallbacks = m_theme->inputs.fallbackFamilies;
    text.size = style.size;
    text.weight = style.weight;
    // The stage keeps its designed size whatever the person's text scale.
    return text.font(1.0);
}

// The height comes from the style, not from the font: two lines at size 14 and height 1.3 take
// 36.4. This keeps layouts steady across font families. The view holds exactly one item, and
// line(), appBar() and others reach for it with front().
DemoView DemoKit::text(const QString &value, const DemoTextStyle &style, double maxWidth, Qt::Alignment align) const
{
    const QFont font = fontOf(style);
    const double line = style.size * style.height;
    const auto [measured, lines] = measureDemoText(font, value, maxWidth);
    double width = measured;
    DemoView view{{std::ceil(width), line * lines}, {}};
    DemoItem item;
    item.rect = QRectF(QPointF(0, 0), view.size);
    item.role = QStringLiteral("text");
    item.text = value;
    const QColor color = style.color.isValid() ? style.color : m_colors.textMain;
    // A single line is centred vertically in its box, while several start at the top and wrap. The
    // wrapping is done again at paint time in the box's width, so the box must stay as wide as the
    // one that was measured.
    item.paint = [font, color, value, lines, align](QPainter &p, const QRectF &r) {
        paintDemoText(p, r, value, font, color, lines == 1 ? int(align | Qt::AlignVCenter) | Qt::TextSingleLine
                                                       : int(align | Qt::AlignTop) | Qt::TextWordWrap);
    };
    view.items.push_back(std::move(item));
    return view;
}

DemoView DemoKit::line(const QString &value, const DemoTextStyle &style, double width) const
{
    // The cut text is what gets painted, but the item's `text` is set back to the full value
    // below, so a reader of the frame still finds the whole string.
    const QString shown = QFontMetricsF(fontOf(style)).elidedText(value, Qt::ElideRight, width);
    DemoView view = text(shown, style);
    // text() rounds its width up, which can pass the limit by a fraction; the view and its item
    // are narrowed together to stay in step.
    view.size.setWidth(std::min(view.size.width(), width));
    view.items.front().rect.setWidth(view.size.width());
    view.items.front().text = value;
    return view;
}

DemoView DemoKit::icon(const VelminaIcon &glyph, double size, QColor color) const
{
    DemoView view{{size, size}, {}};
    DemoItem item;
    item.rect = QRectF(0, 0, size, size);
    item.role = QStringLiteral("icon");
    // Which glyph, for whoever reads the frame: its artwork's family and code point.
    item.text = glyph.family + QLatin1Char('/') + QString::number(uint(glyph.codePoint), 16);
    item.paint = [glyph, color](QPainter &p, const QRectF &r) { VelminaIcons::paint(p, r, glyph, color); };
    view.items.push_back(std::move(item));
    return view;
}

// Yields a single item, so callers add a text or a value to the background through front() before
// they append anything else.
DemoView DemoKit::box(QSizeF size, QColor color, double radius, const QString &role) const
{
    return {size, {fill(QRectF(QPointF(), size), color, radius, role)}};
}

// The widest view must be known before any can be centred, hence two passes. Spacing goes between
// neighbours, not after the last: heights 10 and 20 with spacing 4 make 34. A view without items
// still takes its height and its gap.
DemoView DemoKit::column(const QList<DemoView> &views, double spacing, bool centred) const
{
    DemoView out;
    double width = 0;
    for (const DemoView &v : views)
        width = std::max(width, v.size.width());
    double y = 0;
    for (int i = 0; i < views.size(); ++i) {
        const DemoView &v = views[i];
        v.appendTo(out, {centred ? (width - v.size.width()) / 2 : 0, y});
        y += v.size.height() + (i + 1 < views.size() ? spacing : 0);
    }
    out.size = {width, y};
    return out;
}

DemoView DemoKit::row(const QList<DemoView> &views, double spacing) const
{
    DemoView out;
    double height = 0;
    for (const DemoView &v : views)
        height = std::max(height, v.size.height());
    double x = 0;
    for (int i = 0; i < views.size(); ++i) {
        const DemoView &v = views[i];
        v.appendTo(out, {x, (height - v.size.height()) / 2});
        x += v.size.width() + (i + 1 < views.size() ? spacing : 0);
    }
    out.size = {x, height};
    return out;
}

DemoView DemoKit::panel(const DemoView &child, QSizeF size, QColor color, double radius, const QString &role,
                        std::optional<QPointF> padding) const
{
    DemoView out = box(size, color, radius, role);
    // The child is neither clipped nor shrunk: one 120 wide on a panel of 100 is placed at -10 and
    // sticks out on both sides.
    const QPointF at = padding ? *padding
                               : QPointF((size.width() - child.size.width()) / 2, (size.height() - child.size.height()) / 2);
    child.appendTo(out, at);
    return out;
}

DemoView DemoKit::place(const DemoView &child, const DemoPlace &how, QSizeF parent) const
{
    // Returns the parent's size without items, so a hidden piece costs no painting but still
    // reports the area it was placed in.
    if (how.opacity <= 0 || child.isEmpty())
        return {parent, {}};
    // Edges first, then a size of its own, then the child's.
    double width = how.width.value_or(child.size.width());
    double height = how.height.value_or(child.size.height());
    // An own width wins over a pair of opposite edges; the edges set it just when both are given
    // and it is not. This size steers position and origin alone: the child's items keep their
    // rectangles and are not stretched to it.
    if (how.left && how.right && !how.width)
        width = parent.width() - *how.left - *how.right;
    if (how.top && how.bottom && !how.height)
        height = parent.height() - *how.top - *how.bottom;
    // The left edge wins over the right one, and with neither the child sits at 0. With a right of
    // 10, a width of 50 and a parent of 340, x is 280.
    const double x = how.left ? *how.left : how.right ? parent.width() - *how.right - width : 0;
    const double y = how.top ? *how.top : how.bottom ? parent.height() - *how.bottom - height : 0;
    QPointF origin(width / 2, height / 2);
    if (how.origin & Qt::AlignLeft)
        origin.setX(0);
    else if (how.origin & Qt::AlignRight)
        origin.setX(width);
    if (how.origin & Qt::AlignTop)
        origin.setY(0);
    else if (how.origin & Qt::AlignBottom)
        origin.setY(height);
    // Qt applies the leftmost factor first: the origin moves to zero, the child turns and scales
    // around it, then goes back together with the shift and the position. A child 100 wide at left
    // 20, halved about its centre, starts at (0 - 50) * 0.5 + 50 + 20 = 45. Another order would
    // make it drift as it scales.
    QTransform transform = QTransform::fromTranslate(-origin.x(), -origin.y()) * QTransform().rotateRadians(how.rotation)
        * QTransform::fromScale(how.scale, how.scale)
        * QTransform::fromTranslate(origin.x() + how.shift.x() + x, origin.y() + how.shift.y() + y);
    DemoView out{parent, {}};
    const double opacity = std::min(1.0, how.opacity);
    for (DemoItem item : child.items) {
        // The item's own transform comes first, so a view placed inside a placed view keeps its
        // inner position. Opacities multiply in the same way: 0.5 within 0.5 gives 0.25.
        item.transform = item.transform * transform;
        item.opacity *= opacity;
        out.items.push_back(std::move(item));
    }
    return out;
}

DemoView DemoKit::appBar(const QString &title, bool back, const DemoView &trailing) const
{
    const double width = kDemoStage.width();
    DemoView bar = box({width, 48}, m_colors.sidebar(), 0, QStringLiteral("app-bar"));
    bar.items.front().text = title;
    DemoItem line = fill(QRectF(0, 47.5, width, 0.5), faded(m_divider, 0.5), 0, QStringLiteral("line"));
    bar.items.push_back(line);
    double x = 8;
    if (back) {
        icon(VelminaIcons::back(), 22, m_colors.textMain).appendTo(bar, {x, 13});
        x += 22;
    } else {
        x += 8;
    }
    x += 8;
    // The space kept at the right serves twice: it limits the title and gives the start of the
    // trailing view, which therefore ends 14 from the edge.
    const double right = 14 + trailing.size.width();
    DemoTextStyle titleStyle = style(15);
    titleStyle.display = true;
    DemoView label = text(title, titleStyle);
    label.size.setWidth(std::min(label.size.width(), width - x - right));
    label.items.front().rect.setWidth(label.size.width());
    label.appendTo(bar, {x, (48 - label.size.height()) / 2});
    if (!trailing.isEmpty())
        trailing.appendTo(bar, {width - right, (48 - trailing.size.height()) / 2});
    return bar;
}

DemoView DemoKit::screen(const QString &title, const QList<DemoView> &views, bool back, const DemoView &over,
                         const DemoView &trailing) const
{
    DemoView out = box(kDemoStage, m_colors.bgBody, 0, QStringLiteral("background"));
    // The last view is held back here and appended after the bar and `over`, so a scene passes the
    // piece that belongs on top, such as the finger, last. A lone view therefore also comes after
    // the bar.
    for (int i = 0; i + 1 < views.size(); ++i)
        views[i].appendTo(out);
    appBar(title, back, trailing).appendTo(out);
    over.appendTo(out);
    if (!views.isEmpty())
        views.back().appendTo(out);
    return out;
}

DemoView DemoKit::sheet(const DemoView &content, double p, double height) const
{
    if (p <= 0)
        return {kDemoStage, {}};
    const double width = kDemoStage.width();
    DemoView panel{{width, height}, {}};
    panel.items.push_back(shadow(QRectF(0, 0, width, height), 24, QColor(0, 0, 0, 0x2E), {0, -4}, 20, true));
    DemoItem body;
    body.rect = QRectF(0, 0, width, height);
    body.role = QStringLiteral("sheet");
    body.value = p;
    body.paint = [fillColor = m_colors.surface](QPainter &painter, const QRectF &r) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fillColor);
        QPainterPath path;
        // The shape reaches 24 below the sheet and the clip cuts that part off, so the lower
        // rounded corners vanish and the upper ones alone show.
        path.addRoundedRect(r.adjusted(0, 0, 0, 24), 24, 24);
        painter.setClipRect(r);
        painter.drawPath(path);
    };
    panel.items.push_back(body);
    panel.items.push_back(fill(QRectF((width - 36) / 2, 8, 36, 4), m_divider, 2, QStringLiteral("grab")));
    // The content starts 20 down: 8 above the grab handle, its height of 4, and 8 below it.
    content.appendTo(panel, {14, 8 + 4 + 8});
    // The sheet slides by hanging below the stage: at a height of 200 and `p` of 0.5 its bottom is
    // -100, so the upper half shows. A `p` above 1, as an overshooting curve gives, would lift it
    // off the lower edge.
    return place(panel, {.left = 0, .bottom = -height * (1 - p), .height = height});
}

DemoView DemoKit::primaryButton(const QString &label, double press, std::optional<VelminaIcon> glyph, double width) const
{
    DemoView face = box({width, 42}, m_colors.accent, 16, QStringLiteral("primary-button"));
    face.items.front().value = press;
    face.items.front().text = label;
    DemoTextStyle labelStyle = style(14, m_colors.onPrimary(), 1.3, 600);
    DemoView caption = text(label, labelStyle);
    QList<DemoView> parts;
    if (glyph)
        parts << icon(*glyph, 16, m_colors.onPrimary());
    parts << caption;
    DemoView content = row(parts, 8);
    // Shrunk to fit when too long, never enlarged.
    const double fit = std::min(1.0, (width - 24) / std::max(1.0, content.size.width()));
    // Placed in a parent of its own size, the content shrinks about its centre but still reports
    // its full size, so the centring on the next step stays right.
    content = place(content, {.scale = fit}, content.size);
    content.appendTo(face, {(width - content.size.width()) / 2, (42 - content.size.height()) / 2});
    // A full press shrinks the whole button to 0.95 about its centre without changing the size
    // that the layout around it sees.
    return place(face, {.scale = 1 - 0.05 * press}, face.size);
}

DemoView DemoKit::toggle(double s) const
{
    s = clamp01(s);
    DemoView out{{38, 22}, {}};
    DemoItem track;
    track.rect = QRectF(0, 0, 38, 22);
    track.role = QStringLiteral("toggle");
    track.value = s;
    track.paint = [s, look = SwitchLook{.trackOff = m_divider, .trackOn = m_colors.accent, .thumbOff = m_colors.textSec,
                                        .thumbOn = m_colors.onPrimary(), .padding = 2.5, .thumb = 17}](
                      QPainter &p, const QRectF &r) { paintVelminaSwitch(p, r, s, look); };
    out.items.push_back(track);
    // Where the knob stands, for whoever reads the frame; the track draws it.
    DemoItem knob;
    // Repeats the padding of 2.5 and thumb of 17 given to the track's look, and must change with
    // them. The knob travels 16, from 2.5 to 18.5, which leaves 2.5 free at the right end as well.
    // It has no paint function.
    knob.rect = QRectF(2.5 + (38 - 5 - 17) * s, 2.5, 17, 17);
    knob.role = QStringLiteral("knob");
    out.items.push_back(knob);
    return out;
}

DemoView DemoKit::scrim(double amount) const
{
    return place(box(kDemoStage, Qt::black, 0, QStringLiteral("scrim")),
                 {.left = 0, .top = 0, .right = 0, .bottom = 0, .opacity = 0.28 * amount});
}

// The points must be in order of time, since the first and last bound the finger's life. Outside
// that span the default state comes back, with an opacity of 0.
DemoFingerState DemoKit::fingerAt(const QList<DemoFingerPoint> &path, const QList<QPair<double, double>> &holds,
                                  const QList<double> &taps) const
{
    DemoFingerState state;
    if (path.isEmpty() || m_t < path.front().second || m_t > path.back().second)
        return state;
    // The last point is the fallback for a path with a single point, which has no leg to search.
    state.position = {path.back().x, path.back().y};
    for (int i = 0; i + 1 < path.size(); ++i) {
        const DemoFingerPoint &a = path[i], &b = path[i + 1];
        if (a.second <= m_t && m_t <= b.second) {
            // Each leg is eased on its own, so the finger slows to a stop at every point. Two
            // points at the same second make a jump straight to the later one.
            const double share = b.second > a.second ? demoEase(DemoCurve::easeInOutCubic, (m_t - a.second) / (b.second - a.second)) : 1;
            state.position = {a.x + (b.x - a.x) * share, a.y + (b.y - a.y) * share};
            break;
        }
    }
    for (double tap : taps)
        state.press = std::max(state.press, std::max(0.0, 1 - std::abs(m_t - tap) / 0.16));
    // A hold from 1 to 2 presses in until 1.15, stays full, and lets go by 2.15. The strongest of
    // the taps and holds counts rather than their sum, so overlapping ones cannot press beyond 1.
    for (const auto &[start, end] : holds)
        state.press = std::max(state.press, std::min(demoEase(DemoCurve::easeInOutCubic, (m_t - start) / 0.15),
                                                     1 - demoEase(DemoCurve::easeInOutCubic, (m_t - end) / 0.15)));
    QList<double> events = taps;
    for (const auto &hold : holds)
        events.push_back(hold.first);
    for (double event : events) {
        // Each tap or start of a hold sends a ripple running from 0 to 1 over half a second. When
        // two overlap the later one in the list wins, with holds after taps. A value of 0 means no
        // ripple.
        const double r = (m_t - event) / 0.5;
        if (r > 0 && r < 1)
            state.ripple = r;
    }
    // Fades in over the first quarter second of the path and out over the last, so a path shorter
    // than half a second never becomes fully opaque.
    state.opacity = std::min(phase(path.front().second, path.front().second + 0.25),
                             1 - phase(path.back().second - 0.25, path.back().second));
    return state;
}

DemoView DemoKit::finger(const QList<DemoFingerPoint> &path, const QList<QPair<double, double>> &holds,
                         const QList<double> &taps) const
{
    const DemoFingerState state = fingerAt(path, holds, taps);
    // The same test as in fingerAt(), repeated because a state with opacity 0 cannot tell a finger
    // that is absent from one at the very end of its path. The two must stay alike.
    if (path.isEmpty() || m_t < path.front().second || m_t > path.back().second)
        return {kDemoStage, {}};
    DemoView pointer{{72, 72}, {}};
    DemoItem item;
    item.rect = QRectF(0, 0, 72, 72);
    item.role = QStringLiteral("finger");
    item.value = state.press;
    item.paint = [press = state.press, ripple = state.ripple, color = m_colors.accent, dark = m_dark](QPainter &p,
                                                                                                     const QRectF &r) {
        paintDemoFinger(p, r, press, ripple, color, dark);
    };
    pointer.items.push_back(item);
    // A finger at the very start or end of its path is there, unseen.
    DemoView out = place(pointer, {.left = state.position.x() - 36, .top = state.position.y() - 36,
                                   .opacity = std::max(state.opacity, 1e-9)});
    // place() gives nothing for an opacity of 0, so it was handed at least 1e-9 to keep the item;
    // the true opacity is written back here.
    for (DemoItem &placed : out.items)
        placed.opacity = state.opacity;
    return out;
}

} // namespace velmina
