/*
 * Lays out and paints a row of equal navigation buttons on a glass surface, docked or floating.
 * New parameters go through rebuild(), which deletes the buttons, makes new ones from m_params and
 * ends in relayout(); a resize runs relayout() alone. The bar does not choose its own selection: a
 * click is undone on the button and reported through onTap, and the owner answers with new
 * parameters. Inside a button, the pill, the badge and the label are all placed from one icon
 * rectangle, so they move together when the text scale changes.
 */
#include "ui/shell/glass_bottom_nav.h"

#include "l10n/tr.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "ui/glass/glass_surface.h"
#include "ui/layout/adaptive_layout.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <algorithm>
#include <cmath>

namespace velmina {

namespace {

constexpr double kIconSize = 24;
constexpr double kIconAreaHeight = 26;
constexpr double kLabelGap = 2;
constexpr double kFloatGap = 3;

TextStyle labelStyle(const QWidget *w, bool selected)
{
    TextStyle style = themeOf(w).textTheme.bodyMedium.withSize(12).withWeight(selected ? 700 : 500);
    style.lineHeight = 1.1;
    return style;
}

// The docked bar's 1 px top border in the theme's border colour.
class TopRule : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), VelminaColors::of(this).border);
    }
};

} // namespace

// ---- GlassNavButton -------------------------------------------------------------

GlassNavButton::GlassNavButton(VelminaNavigationItem item, bool selected, QWidget *parent)
    : QAbstractButton(parent)
    , m_item(std::move(item))
{
    setCheckable(true);
    setChecked(selected);
    setCursor(Qt::PointingHandCursor);
    // Reachable with the Tab key, but a mouse click does not take the focus away from, say, a text
    // field.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(GlassBottomNav::accessibleLabel(m_item));
    setToolTip(m_item.label);
}

// Centres the icon area, the gap and one label line as a single block. The label's height is taken
// from labelStyle()'s 12 px and 1.1 line height, so both places must change together. At text
// scale 1 the block is 26 + 2 + 13.2 = 41.2 px, which in a 60 px button puts the top at 9.4.
QRectF GlassNavButton::iconArea() const
{
    const double scaled = textScalerOf(this).scale(12) * 1.1;
    const double block = kIconAreaHeight + kLabelGap + scaled;
    const double top = (height() - block) / 2;
    return {width() / 2.0 - kIconSize / 2, top, kIconSize, kIconAreaHeight};
}

QRectF GlassNavButton::pillRect() const
{
    const QPointF c = iconArea().center();
    return {c.x() - 27, c.y() - 13.5, 54, 27};
}

QColor GlassNavButton::pillColor() const
{
    return GlassBottomNav::pillColor(VelminaColors::of(this));
}

// An empty rectangle tells paintEvent() to draw no badge. The font here must stay the one
// paintEvent() draws the count with, or the text no longer fits. The right edge is fixed, so a
// longer count grows to the left: 20 px of text gives a width of 28, starting 16 px inside the
// area's right edge.
QRectF GlassNavButton::badgeRect() const
{
    if (m_item.badgeCount <= 0)
        return {};
    QFont font = themeOf(this).textTheme.bodyMedium.withSize(9).withWeight(600).font(textScalerOf(this).factor());
    const double textWidth = QFontMetricsF(font).horizontalAdvance(GlassBottomNav::badgeText(m_item.badgeCount));
    const double w = std::max(16.0, textWidth + 8);
    const double h = std::max(16.0, QFontMetricsF(font).height() + 4);
    const QRectF area = iconArea();
    // 3 px above the icon's area and reaching 12 px past its right edge.
    return {area.right() + 12 - w, area.top() - 3, w, h};
}

void GlassNavButton::paintEvent(QPaintEvent *)
{
    const VelminaColors &colors = VelminaColors::of(this);
    const bool selected = isChecked();
    const QColor color = selected ? colors.accent : colors.textSec;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isDown()) {
        p.setPen(Qt::NoPen);
        p.setBrush(colors.subtle());
        p.drawRoundedRect(QRectF(rect()).adjusted(4, 4, -4, -4), 16, 16);
    }
    if (selected) {
        p.setPen(Qt::NoPen);
        p.setBrush(pillColor());
        p.drawRoundedRect(pillRect(), 20, 20);
    }
    const QRectF area = iconArea();
    // The 24 px icon sits in a 26 px area, so 1 px down centres it on the pill.
    VelminaIcons::paint(p, QRectF(area.left(), area.top() + 1, kIconSize, kIconSize), m_item.icon, color);

    const TextStyle style = labelStyle(this, selected);
    QFont font = style.font(textScalerOf(this).factor());
    p.setFont(font);
    p.setPen(color);
    const QFontMetricsF metrics(font);
    const QRectF labelRect(2, area.bottom() + kLabelGap, width() - 4, metrics.height());
    p.drawText(labelRect, Qt::AlignHCenter | Qt::AlignTop,
               metrics.elidedText(m_item.label, Qt::ElideRight, labelRect.width()));

    if (const QRectF badge = badgeRect(); !badge.isEmpty()) {
        p.setPen(Qt::NoPen);
        p.setBrush(colors.accent);
        p.drawRoundedRect(badge, 5, 5);
        QFont small = themeOf(this).textTheme.bodyMedium.withSize(9).withWeight(600).font(textScalerOf(this).factor());
        p.setFont(small);
        p.setPen(colors.onPrimary());
        p.drawText(badge, Qt::AlignCenter, GlassBottomNav::badgeText(m_item.badgeCount));
    }
}

// ---- GlassBottomNav -------------------------------------------------------------

GlassBottomNav::GlassBottomNav(Params params, QWidget *parent)
    : QWidget(parent)
    , m_params(std::move(params))
{
    setObjectName(QStringLiteral("glass-bottom-nav"));
    setAttribute(Qt::WA_TranslucentBackground);
    // Both children must exist before rebuild(), which parents the buttons to the surface and
    // places the rule. The rule is a child of the surface and so moves with the bar.
    m_surface = new VelminaGlassSurface({}, this);
    m_rule = new TopRule(m_surface);
    rebuild();
}

void GlassBottomNav::setParams(Params params)
{
    m_params = std::move(params);
    rebuild();
}

// With chats, calls, posts and menu known, the ids chats, x, calls become chats, posts, calls: x
// is dropped when one id has been kept, so posts goes in at position 1.
QStringList GlassBottomNav::normalizeTabs(const QStringList &ids, const QStringList &known)
{
    QStringList kept;
    int firstDropped = -1;
    for (const QString &id : ids) {
        // A repeat of a known id is skipped without counting as dropped, so repeats alone do not
        // bring posts in. The recorded position counts kept ids, not stored ones.
        if (!known.contains(id) || kept.contains(id)) {
            if (firstDropped < 0 && !known.contains(id))
                firstDropped = static_cast<int>(kept.size());
            continue;
        }
        kept.append(id);
    }
    const QString posts = QStringLiteral("posts");
    if (firstDropped >= 0 && !kept.contains(posts))
        kept.insert(std::min(firstDropped, static_cast<int>(kept.size())), posts);
    return kept;
}

QString GlassBottomNav::badgeText(int count)
{
    return count > 99 ? QStringLiteral("99+") : QString::number(count);
}

QString GlassBottomNav::accessibleLabel(const VelminaNavigationItem &item)
{
    if (item.badgeCount < 1)
        return item.label;
    return l10n::trFormat(QStringLiteral("{0}, непрочитанных: {1}"), {item.label, item.badgeCount});
}

QColor GlassBottomNav::pillColor(const VelminaColors &colors)
{
    if (colors.bgBody.rgba() == 0xFFFBFCFE)
        return QColor::fromRgba(0xFFE1ECF5);
    QColor accent = colors.accent;
    accent.setAlphaF(0.15);
    return accent;
}

double GlassBottomNav::inset() const
{
    return m_params.includeBottomSafeArea ? m_params.bottomPadding : 0;
}

// The height has room for one gap, below the bar. With a 60 px bar, no inset and floating on, it
// is 63, and barRect() then starts at 63 - 3 - 60 = 0. The width is only a nominal value; the
// owner sets the real one.
QSize GlassBottomNav::sizeHint() const
{
    const double bar = bottomNavBarHeight(this);
    const double total = bar + inset() + (m_params.floating ? kFloatGap : 0);
    return {320, static_cast<int>(std::ceil(total))};
}

QRect GlassBottomNav::barRect() const
{
    const int bar = static_cast<int>(std::ceil(bottomNavBarHeight(this)));
    // A docked bar fills the whole view, bottom inset included, so the glass reaches the window's
    // edge while relayout() keeps the buttons in the bar's own height above it.
    if (!m_params.floating)
        return {0, 0, width(), height()};
    const int gap = static_cast<int>(kFloatGap);
    return {gap, height() - static_cast<int>(std::lround(inset())) - gap - bar, std::max(0, width() - 2 * gap), bar};
}

// Deletes the buttons at once, not later. It must therefore not run while one of them is still
// delivering its click, so an onTap handler that leads to setParams() has to put that off until
// the click is over.
void GlassBottomNav::rebuild()
{
    qDeleteAll(m_buttons);
    m_buttons.clear();
    for (int i = 0; i < m_params.items.size(); ++i) {
        auto *button = new GlassNavButton(m_params.items.at(i), i == m_params.selectedIndex, m_surface);
        button->setObjectName(QStringLiteral("nav-item-%1").arg(i));
        connect(button, &QAbstractButton::clicked, this, [this, i, button] {
            // A checkable button flips itself; the shell decides the selection.
            button->setChecked(i == m_params.selectedIndex);
            if (m_params.onTap)
                m_params.onTap(i);
        });
        // A child added to a parent that is already visible stays hidden until it is shown.
        button->show();
        m_buttons.append(button);
    }
    const VelminaColors &colors = VelminaColors::of(this);
    GlassSurfaceOptions options;
    options.color = colors.raised();
    if (m_params.floating) {
        // Half the bar's height as radius turns the ends into half circles.
        options.borderRadius = CornerRadii::all(bottomNavBarHeight(this) / 2);
    } else {
        options.borderRadius = CornerRadii::all(0);
    }
    m_surface->setOptions(options);
    // The floating flag and the inset both change sizeHint(), so a surrounding layout has to ask
    // for it again.
    updateGeometry();
    relayout();
}

void GlassBottomNav::resizeEvent(QResizeEvent *)
{
    relayout();
}

void GlassBottomNav::relayout()
{
    const QRect bar = barRect();
    m_surface->setGeometry(bar);
    m_rule->setVisible(!m_params.floating);
    m_rule->setGeometry(0, 0, bar.width(), 1);
    // Buttons made by rebuild() are newer children of the same surface and would otherwise lie
    // above the rule.
    m_rule->raise();
    const int barHeight = static_cast<int>(std::ceil(bottomNavBarHeight(this)));
    const int n = static_cast<int>(m_buttons.size());
    // Without items the loop does not run, so the division by n is never reached with zero.
    for (int i = 0; i < n; ++i) {
        // Equal shares; the rounding lands on the last item.
        const int left = bar.width() * i / n;
        // An item's right edge uses the same formula as the next one's left edge, so there is
        // neither gap nor overlap. For 320 px and three items the edges are 0, 106, 213 and 320.
        const int right = bar.width() * (i + 1) / n;
        // Docked items start 1 px lower and are 1 px shorter, leaving the top border free.
        m_buttons[i]->setGeometry(left, m_params.floating ? 0 : 1, right - left, barHeight - (m_params.floating ? 0 : 1));
    }
    update();
}

} // namespace velmina
