/*
 * Draws a bottom navigation bar that is either docked or a floating pill, and lets items be
 * dragged to a new place when onReorder is set. setParams replaces the data, rebuild makes a fresh
 * button per item, and m_shape, from 0 docked to 1 floating, drives the geometry through
 * applyShape and relayout. The bar does not change selection or order itself: it calls onTap or
 * onReorder and shows what the next setParams brings. For reordering, an event filter on the
 * buttons records a press in m_press, and a long press turns it into m_drag, which relayout reads.
 */
#include "ui/glass/glass_bottom_nav.h"

#include "l10n/tr.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "ui/glass/glass_surface.h"
#include "ui/layout/adaptive_layout.h"

#include <QtCore/QVariantAnimation>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QApplication>
#include <algorithm>
#include <cmath>

namespace velmina {

namespace {

constexpr double kIconSize = 24;
// 2 px taller than the icon, which is painted 1 px down to sit in the middle.
constexpr double kIconAreaHeight = 26;
constexpr double kLabelGap = 2;
// Used by both sizeHint and shapeRect: the floating pill needs the same gap in the requested
// height as in its position.
constexpr double kFloatGap = 3;

TextStyle labelStyle(const QWidget *w, bool selected)
{
    // iconArea repeats the size 12 and the line height 1.1 to work out the label's height, so a
    // change here must be made there too.
    TextStyle style = themeOf(w).textTheme.bodyMedium.withSize(12).withWeight(selected ? 700 : 500);
    style.lineHeight = 1.1;
    return style;
}

// The docked bar's 1 px top border in the theme's border colour; it fades
// while the bar turns into a pill.
class TopRule : public QWidget {
public:
    using QWidget::QWidget;
    void setOpacity(double opacity)
    {
        m_opacity = opacity;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setOpacity(m_opacity);
        p.fillRect(rect(), VelminaColors::of(this).border);
    }

private:
    double m_opacity = 1;
};

double mix(double from, double to, double t) { return from + (to - from) * t; }

} // namespace

// ---- GlassNavButton -------------------------------------------------------------

GlassNavButton::GlassNavButton(VelminaNavigationItem item, bool selected, QWidget *parent)
    : QAbstractButton(parent)
    , m_item(std::move(item))
{
    setCheckable(true);
    setChecked(selected);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(GlassBottomNav::accessibleLabel(m_item));
    setToolTip(m_item.label);
}

QRectF GlassNavButton::iconArea() const
{
    const double scaled = textScalerOf(this).scale(12) * 1.1;
    // Icon area, gap and one label line are centred as one block. At text scale 1 the label takes
    // 13.2 and the block 41.2, so in a button 55 px high the top lies at 6.9.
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

QRectF GlassNavButton::badgeRect() const
{
    // An empty rectangle is the sign for paintEvent to draw no badge.
    if (m_item.badgeCount <= 0)
        return {};
    QFont font = themeOf(this).textTheme.bodyMedium.withSize(9).withWeight(600).font(textScalerOf(this).factor());
    const double textWidth = QFontMetricsF(font).horizontalAdvance(GlassBottomNav::badgeText(m_item.badgeCount));
    // The badge grows to the left, because its right edge is fixed: a text 14 wide gives 22, a
    // text 5 wide stays at the minimum of 16.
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
        // The same font as in badgeRect, otherwise the text might not fit the measured box.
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
    m_surface = new VelminaGlassSurface({}, this);
    m_rule = new TopRule(m_surface);
    // Set before rebuild, which applies it: a new bar stands in its shape at once and does not
    // animate.
    m_shape = m_params.floating ? 1 : 0;
    m_shapeAnimation = new QVariantAnimation(this);
    m_shapeAnimation->setEasingCurve(QEasingCurve::InOutCubic);
    connect(m_shapeAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { applyShape(value.toDouble()); });
    rebuild();
}

void GlassBottomNav::setParams(Params params)
{
    m_params = std::move(params);
    rebuild();
    const double target = m_params.floating ? 1 : 0;
    // A running move to the same target goes on untouched, so parameter updates during it do not
    // restart it.
    if (m_shapeAnimation->state() == QAbstractAnimation::Running) {
        if (m_shapeAnimation->endValue().toDouble() == target)
            return;
        m_shapeAnimation->stop();
    }
    if (m_shape == target)
        return;
    const Duration duration = reducedMotionDuration(this, kShapeAnimation);
    if (duration <= Duration::zero() || !isVisible()) {
        applyShape(target);
        return;
    }
    // From wherever the shape stands, so a quick second switch turns back.
    m_shapeAnimation->setStartValue(m_shape);
    m_shapeAnimation->setEndValue(target);
    m_shapeAnimation->setDuration(
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(duration).count()));
    m_shapeAnimation->start();
}

QList<NavigationCatalogEntry> navigationItemCatalog(const QList<NavigationFolder> &folders, int chatsBadge)
{
    // normalizeTabs matches ids like these and relies on posts by name. Built-in entries come
    // first, in a fixed order.
    QList<NavigationCatalogEntry> catalog{
        {QStringLiteral("chats"), {iconly(0xE922), l10n::tr(QStringLiteral("Чаты")), chatsBadge}},
        {QStringLiteral("calls"), {iconly(0xE91B), l10n::tr(QStringLiteral("Звонки")), 0}},
        {QStringLiteral("contacts"), {iconly(0xE95B), l10n::tr(QStringLiteral("Контакты")), 0}},
        {QStringLiteral("posts"), {iconly(0xE928), l10n::tr(QStringLiteral("Посты")), 0}},
        {QStringLiteral("menu"), {iconly(0xE920), l10n::tr(QStringLiteral("Меню")), 0}},
        {QStringLiteral("notes"), {hugeIcon(0xF58C), l10n::tr(QStringLiteral("Заметки")), 0}},
        {QStringLiteral("appearance"), {hugeIcon(0xF1D7), l10n::tr(QStringLiteral("Оформление")), 0}},
        {QStringLiteral("settingsSearch"), {iconly(0xE94B), l10n::tr(QStringLiteral("Поиск настроек")), 0}},
    };
    // The prefix keeps a folder's id from matching a built-in one. Hidden folders get no entry.
    for (const NavigationFolder &folder : folders)
        if (folder.visible)
            catalog.append({QStringLiteral("folder:") + folder.id, {iconly(0xE92E), folder.title, 0}});
    return catalog;
}

QStringList GlassBottomNav::normalizeTabs(const QStringList &ids, const QStringList &known)
{
    QStringList kept;
    int firstDropped = -1;
    for (const QString &id : ids) {
        // Unknown ids and repeats are both dropped, but a repeat leaves no place behind for posts.
        if (!known.contains(id) || kept.contains(id)) {
            if (firstDropped < 0 && !known.contains(id))
                firstDropped = static_cast<int>(kept.size());
            continue;
        }
        kept.append(id);
    }
    const QString posts = QStringLiteral("posts");
    // With chats, an unknown id and calls, firstDropped is 1 and the result is chats, posts,
    // calls. If posts is kept already, the unknown ids just vanish; several of them still bring in
    // a single posts.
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
    // The exact count is given here, not the shortened text of the badge.
    return l10n::trFormat(QStringLiteral("{0}, непрочитанных: {1}"), {item.label, item.badgeCount});
}

QColor GlassBottomNav::pillColor(const VelminaColors &colors)
{
    // One page colour has its own opaque pill; otherwise the pill is the accent at 15 % opacity,
    // so the bar shines through.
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

QSize GlassBottomNav::sizeHint() const
{
    const double bar = bottomNavBarHeight(this);
    const double total = bar + inset() + (m_params.floating ? kFloatGap : 0);
    return {320, static_cast<int>(std::ceil(total))};
}

QRectF GlassBottomNav::shapeRect(double shape) const
{
    // Docked: the full width at the bottom, the inset inside. Floating: a
    // pill 3 px in from the sides with the inset and 3 px below it.
    const double bar = std::ceil(bottomNavBarHeight(this));
    // In a widget of 400 x 79, taking a bar height of 56 and an inset of 20, docked is (0, 3, 400,
    // 76) and floating is (3, 0, 394, 56); shape 0.5 gives (1.5, 1.5, 397, 66).
    const double below = std::round(inset());
    const QRectF docked(0, height() - bar - below, width(), bar + below);
    const QRectF floating(kFloatGap, height() - below - kFloatGap - bar, std::max(0.0, width() - 2 * kFloatGap), bar);
    return {mix(docked.x(), floating.x(), shape), mix(docked.y(), floating.y(), shape),
            mix(docked.width(), floating.width(), shape), mix(docked.height(), floating.height(), shape)};
}

QRect GlassBottomNav::barRect() const
{
    const QRectF r = shapeRect(m_shape);
    return {static_cast<int>(std::lround(r.x())), static_cast<int>(std::lround(r.y())),
            static_cast<int>(std::lround(r.width())), static_cast<int>(std::lround(r.height()))};
}

void GlassBottomNav::applyShape(double shape)
{
    m_shape = std::clamp(shape, 0.0, 1.0);
    GlassSurfaceOptions options;
    options.color = VelminaColors::of(this).raised();
    // Half the bar's height at shape 1 makes round ends; at 0 the corners are square.
    options.borderRadius = CornerRadii::all(m_shape * std::ceil(bottomNavBarHeight(this)) / 2);
    m_surface->setOptions(options);
    // The cast holds because the constructor makes m_rule a TopRule.
    static_cast<TopRule *>(m_rule)->setOpacity(1 - m_shape);
    relayout();
}

void GlassBottomNav::rebuild()
{
    // A drag ends with a new list; the old buttons may be in the middle of
    // delivering the event that led here, so they go later.
    m_press.reset();
    m_drag.reset();
    for (GlassNavButton *old : std::as_const(m_buttons)) {
        // Without the filter and out of m_buttons, an old button's late events no longer reach the
        // drag code.
        old->removeEventFilter(this);
        old->hide();
        old->deleteLater();
    }
    m_buttons.clear();
    const bool preview = static_cast<bool>(m_params.onReorder);
    for (int i = 0; i < m_params.items.size(); ++i) {
        auto *button = new GlassNavButton(m_params.items.at(i), i == m_params.selectedIndex, m_surface);
        if (i < m_params.itemIds.size())
            button->setObjectName((preview ? QStringLiteral("nav-preview-") : QStringLiteral("nav-item-")) +
                                  m_params.itemIds.at(i));
        else
            button->setObjectName(QStringLiteral("nav-item-%1").arg(i));
        connect(button, &QAbstractButton::clicked, this, [this, i, button] {
            // A checkable button flips itself; the shell decides the selection.
            button->setChecked(i == m_params.selectedIndex);
            // The function is copied because onTap may lead to setParams, which replaces m_params
            // while the call still runs.
            if (const auto onTap = m_params.onTap)
                onTap(i);
        });
        if (preview)
            button->installEventFilter(this);
        button->show();
        m_buttons.append(button);
    }
    updateGeometry();
    applyShape(m_shape);
}

// ---- the settings preview's drag --------------------------------------------------

int GlassBottomNav::slotUnder(int pointerX) const
{
    const int n = static_cast<int>(m_buttons.size());
    const int w = m_surface->width();
    if (n == 0 || w <= 0)
        return 0;
    // In a surface 400 wide with five buttons, x = 250 gives slot 3. The clamp maps a pointer
    // beyond either end to the first or last slot.
    return std::clamp(pointerX * n / w, 0, n - 1);
}

// Turns a held press into a drag when the long-press timer fires. m_press stays set until the
// release, but from here on m_drag decides how moves and the release are handled.
void GlassBottomNav::lift()
{
    if (!m_press || m_press->index < 0 || m_press->index >= m_buttons.size())
        return;
    GlassNavButton *button = m_buttons.at(m_press->index);
    const int x = m_surface->mapFrom(this, m_press->start).x();
    // grabOffset is how far into the button the pointer took hold; relayout subtracts it, so the
    // item does not jump under the pointer.
    m_drag = Drag{.from = m_press->index, .grabOffset = x - button->x(), .pointerX = x};
    button->raise();
    relayout();
}

bool GlassBottomNav::eventFilter(QObject *watched, QEvent *event)
{
    auto *button = qobject_cast<GlassNavButton *>(watched);
    if (button && m_params.onReorder && m_buttons.contains(button))
        return buttonMouseEvent(button, event);
    return QWidget::eventFilter(watched, event);
}

bool GlassBottomNav::buttonMouseEvent(GlassNavButton *button, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        // A further press during a drag must not overwrite the press the drag came from.
        if (mouse->button() != Qt::LeftButton || m_drag)
            return false;
        m_press.emplace();
        m_press->index = static_cast<int>(m_buttons.indexOf(button));
        m_press->start = mapFromGlobal(mouse->globalPosition().toPoint());
        // Without a clock no long press fires, so there is no dragging. The timer lives in m_press
        // and goes when m_press is cleared.
        if (m_params.clock)
            m_press->longPress = m_params.clock->singleShot(kLongPress, [this] { lift(); });
        return false; // the button shows itself pressed
    }
    case QEvent::MouseMove: {
        const QPoint at = mapFromGlobal(static_cast<QMouseEvent *>(event)->globalPosition().toPoint());
        if (m_drag) {
            m_drag->pointerX = m_surface->mapFrom(this, at).x();
            relayout();
            return true;
        }
        // Moving away before the long press is no drag.
        if (m_press && (at - m_press->start).manhattanLength() >= QApplication::startDragDistance())
            m_press.reset();
        return false;
    }
    case QEvent::MouseButtonRelease: {
        if (!m_drag) {
            m_press.reset();
            return false;
        }
        const int from = m_drag->from;
        const int to = slotUnder(m_drag->pointerX);
        // Both are cleared before relayout and the callback: relayout then puts the item back in
        // its old slot, and new parameters bring the new order.
        m_drag.reset();
        m_press.reset();
        // No click: the press lifted the item instead.
        button->setDown(false);
        relayout();
        // A drop on the item's own slot reports nothing. to is the item's final index, counted
        // after its removal from the old place.
        if (from != to) {
            if (const auto onReorder = m_params.onReorder)
                onReorder(from, to);
        }
        return true;
    }
    default:
        return false;
    }
}

void GlassBottomNav::resizeEvent(QResizeEvent *)
{
    relayout();
}

void GlassBottomNav::relayout()
{
    const QRect bar = barRect();
    m_surface->setGeometry(bar);
    m_rule->setVisible(m_shape < 1);
    m_rule->setGeometry(0, 0, bar.width(), 1);
    m_rule->raise();
    const int barHeight = static_cast<int>(std::ceil(bottomNavBarHeight(this)));
    const int top = m_shape < 1 ? 1 : 0; // below the docked bar's rule
    const int n = static_cast<int>(m_buttons.size());
    // Display order: while an item is dragged the others make room for it
    // at the place under the pointer.
    QList<int> order;
    for (int i = 0; i < n; ++i)
        order.append(i);
    if (m_drag) {
        // With four items, the first one dragged over slot 2 gives the order 1, 2, 0, 3. The list
        // is one shorter after the removal, and slotUnder returns at most n - 1, so the insert
        // stays in range.
        order.removeAt(m_drag->from);
        order.insert(slotUnder(m_drag->pointerX), m_drag->from);
    }
    for (int place = 0; place < n; ++place) {
        // Equal shares; the rounding lands on the last item.
        const int left = bar.width() * place / n;
        // The same division gives the next place's left edge, so neighbours meet without gaps: 394
        // px for five items gives the edges 0, 78, 157, 236, 315, 394.
        const int right = bar.width() * (place + 1) / n;
        GlassNavButton *button = m_buttons[order.at(place)];
        button->setGeometry(left, top, right - left, barHeight - top);
    }
    if (m_drag) {
        GlassNavButton *lifted = m_buttons[m_drag->from];
        // Overrides the position set in the loop: the lifted button keeps its slot's width but
        // follows the pointer, held inside the bar.
        const int x = std::clamp(m_drag->pointerX - m_drag->grabOffset, 0, std::max(0, bar.width() - lifted->width()));
        lifted->move(x, top);
        lifted->raise();
    }
    update();
}

} // namespace velmina
