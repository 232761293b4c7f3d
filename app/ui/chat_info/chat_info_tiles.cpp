/*
 * Builds tiles that lay themselves out flat or stacked, depending on their width and the text
 * scale. AdaptiveTile picks the form, has the subclass fill it through build() and replaces the
 * content when the form changes. It also follows the mouse and calls tapped() when a press ends
 * inside the tile. Since the content can be built anew at any resize, the subclasses keep their
 * value, texts and callbacks in members and not in the child widgets.
 */
#include "ui/chat_info/chat_info_tiles.h"

#include "theme/color_utils.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "ui/widgets/layout_utils.h"
#include "ui/chat_info/chat_info_values.h"
#include "ui/layout/screen_utils.h"
#include "ui/widgets/velmina_switch.h"
#include "ui/widgets/widget_style.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace velmina {
namespace {

QLabel *tileText(const QString &text, bool title)
{
    QLabel *label = plainLabel(text);
    label->setWordWrap(true);
    applyTextStyle(label, [title](const QWidget *w) {
        TextStyle style = themeOf(w).textTheme.bodyMedium;
        style.size = title ? 15 : 13;
        style.weight = title ? 500 : 400;
        style.color = title ? VelminaColors::of(w).textMain : VelminaColors::of(w).textSec;
        return style;
    });
    // The label lets the mouse through, so a press on the text is handled by the tile.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// The count at a navigation row's end: accent text on a light accent pill.
class CountPill final : public QLabel {
public:
    explicit CountPill(const QString &text)
        : QLabel(text)
    {
        // The margins belong to the label's size, so the pill painted over the whole rectangle
        // extends past the text by 10 at the sides and 3 above and below.
        setContentsMargins(10, 3, 10, 3);
        setAlignment(Qt::AlignCenter);
        applyTextStyle(this, [](const QWidget *w) {
            TextStyle style = themeOf(w).textTheme.bodyMedium;
            style.size = 13;
            style.weight = 600;
            style.color = VelminaColors::of(w).accent;
            return style;
        });
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(VelminaColors::of(this).accent, 0.12));
        p.drawRoundedRect(QRectF(rect()), 12, 12);
        // QLabel::paintEvent opens a painter of its own on this widget, and Qt allows only one at
        // a time, so this one must end first. The order also puts the text on top of the pill.
        p.end();
        QLabel::paintEvent(event);
    }
};

} // namespace

// Content is not built here: a virtual call from the base constructor would not reach the
// subclass's build(). The first polish or resize event does it.
AdaptiveTile::AdaptiveTile(QWidget *parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

void AdaptiveTile::refresh()
{
    // Runs on every resize but rebuilds only when the form flips, so widening a tile that stays
    // flat keeps its widgets. m_built forces the first build, when m_stacked does not yet describe
    // any content.
    const bool stacked = adaptiveTileStacks(width(), textScaleOf(this));
    if (m_built && stacked == m_stacked)
        return;
    m_built = true;
    m_stacked = stacked;
    clearLayoutLater(m_layout);
    // All content sits in one holder, so a change of form swaps it as a whole.
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    // Only the stacked form gets its margins here. A flat row brings its own, as
    // MemberNavigationTile does with 16 and 4, and would otherwise be indented twice.
    column->setContentsMargins(stacked ? QMargins(16, 16, 16, 16) : QMargins(0, 0, 0, 0));
    column->setSpacing(0);
    build(column, stacked);
    m_layout->addWidget(content);
    setCursor(stacked ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void AdaptiveTile::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    refresh();
}

bool AdaptiveTile::event(QEvent *event)
{
    // Qt polishes a widget before it is first shown, so the tile has content by then even if no
    // resize came earlier.
    if (event->type() == QEvent::Polish && !m_built)
        refresh();
    return QWidget::event(event);
}

void AdaptiveTile::paintEvent(QPaintEvent *)
{
    // The press is tracked in both forms, but the tint is drawn only when the tile is one stacked
    // block.
    if (!m_stacked || !m_pressed)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 20, 20);
    QColor tint = VelminaColors::of(this).accent;
    tint.setAlphaF(0.08);
    painter.fillPath(shape, tint);
}

void AdaptiveTile::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    m_pressed = event->button() == Qt::LeftButton;
    update();
}

void AdaptiveTile::mouseReleaseEvent(QMouseEvent *event)
{
    // A press counts as a tap only if it began with the left button and ends inside the tile.
    // tapped() is called whether or not a callback exists, so each subclass checks its own.
    const bool tap = m_pressed && rect().contains(event->position().toPoint());
    m_pressed = false;
    update();
    if (tap)
        tapped();
}

// The value is kept in the tile, so a switch created after a change of form starts in the current
// state.
ModerationSwitchTile::ModerationSwitchTile(bool value, std::function<void(bool)> onChanged, QString title,
                                           QString subtitle, QWidget *parent)
    : AdaptiveTile(parent)
    , m_value(value)
    , m_onChanged(std::move(onChanged))
    , m_title(std::move(title))
    , m_subtitle(std::move(subtitle))
{
    // The title is otherwise only text in child widgets, so the tile itself is given it as its
    // name for screen readers.
    setAccessibleName(m_title);
}

void ModerationSwitchTile::setValue(bool value)
{
    // The member is set for later builds, and the loops bring the control now on show up to date.
    // Before the first build they find nothing, and m_value alone carries the value. m_onChanged
    // is not called from here.
    m_value = value;
    for (VelminaSwitch *control : findChildren<VelminaSwitch *>())
        control->setValue(value);
    for (VelminaSwitchListTile *tile : findChildren<VelminaSwitchListTile *>())
        tile->setValue(value);
}

void ModerationSwitchTile::build(QVBoxLayout *layout, bool stacked)
{
    if (!stacked) {
        // The flat tile reports its new value through m_onChanged and leaves m_value alone; only
        // setValue() changes that. Capturing this is sound because the list tile is a child of
        // this one.
        auto *tile = new VelminaSwitchListTile(m_title, m_value, [this](bool v) { if (m_onChanged) m_onChanged(v); }, m_subtitle);
        tile->setObjectName(QStringLiteral("moderation-list-tile"));
        layout->addWidget(tile);
        return;
    }
    layout->addWidget(tileText(m_title, true));
    layout->addSpacing(6);
    layout->addWidget(tileText(m_subtitle, false));
    layout->addSpacing(12);
    // The block is the one control: the switch only shows its state.
    auto *control = new VelminaSwitch(m_value, [](bool) {});
    control->setObjectName(QStringLiteral("moderation-stacked-switch"));
    control->setAttribute(Qt::WA_TransparentForMouseEvents);
    // This switch has an empty callback, so it must not take keyboard focus either: toggling it by
    // key would report nothing.
    control->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(control, 0, Qt::AlignRight);
}

void ModerationSwitchTile::tapped()
{
    // Passes on the opposite of m_value without storing it. With m_value true the callback gets
    // false, and it gets false again on the next tap unless setValue() was called in between.
    if (m_onChanged)
        m_onChanged(!m_value);
}

MemberNavigationTile::MemberNavigationTile(QString title, VelminaIcon icon, QString trailing, std::function<void()> onTap,
                                           QWidget *parent)
    : AdaptiveTile(parent)
    , m_title(std::move(title))
    , m_icon(icon)
    , m_trailing(std::move(trailing))
    , m_onTap(std::move(onTap))
{
    setAccessibleName(m_title);
}

// Both forms use the same parts: the icon with the title, and the count with the chevron. Only the
// place of the second group differs.
void MemberNavigationTile::build(QVBoxLayout *layout, bool stacked)
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(stacked ? QMargins(0, 0, 0, 0) : QMargins(16, 4, 16, 4));
    line->setSpacing(12);
    auto *icon = new SemanticSettingsIcon({.icon = m_icon, .label = m_title});
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(icon);
    line->addWidget(tileText(m_title, true), 1);
    // The count in its pill, then the chevron of a row that leads on.
    auto *trailing = new QWidget;
    trailing->setObjectName(QStringLiteral("member-trailing"));
    // The attribute covers the children as well, so a press on the count or the chevron also goes
    // to the tile.
    trailing->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *ends = new QHBoxLayout(trailing);
    ends->setContentsMargins(0, 0, 0, 0);
    ends->setSpacing(6);
    auto *count = new CountPill(m_trailing);
    count->setObjectName(QStringLiteral("member-count"));
    ends->addWidget(count);
    QLabel *chevron = themedIconLabel(hugeIcon(0xF19A), 18, [](const QWidget *w) { return VelminaColors::of(w).textSec; });
    chevron->setObjectName(QStringLiteral("member-chevron"));
    ends->addWidget(chevron);
    // Flat, the count and chevron end the title's line; stacked, they go below it on the right,
    // leaving the title the full width to wrap in. Either way a layout takes over the trailing
    // widget, which has no parent until then.
    if (!stacked) {
        line->addWidget(trailing);
        layout->addWidget(row);
        return;
    }
    layout->addWidget(row);
    layout->addSpacing(8);
    layout->addWidget(trailing, 0, Qt::AlignRight);
}

void MemberNavigationTile::tapped()
{
    // Without a callback a tap does nothing beyond the press highlight.
    if (m_onTap)
        m_onTap();
}

} // namespace velmina
