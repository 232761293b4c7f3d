/*
 * Switches between three pages with a slide and a fade, all driven by one number, the position
 * from 0 to 2. show() sets the target index, builds the page if needed and starts the tween; each
 * tween value goes to setPosition(), which marks the segments, lays out the pages through place()
 * and repaints. m_index is the target and changes at once, while m_position trails behind it
 * during the slide. The segments and the track keep no position of their own but read the
 * switcher's when they paint.
 */
#include "ui/shell/winter_menu_switcher.h"

#include "l10n/tr.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "ui/glass/clock_tween.h"
#include "ui/winter/winter_indoor.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <algorithm>
#include <cmath>

namespace velmina {

namespace {

constexpr double kSwitcherShift = 36;
constexpr int kSwitcherStrip = 52;

struct SwitcherTab {
    const char *label;
    VelminaIcon icon;
};
// The order is the page index: show(), the segments and the page array all count the same way.
const SwitcherTab kSwitcherTabs[3] = {
    {"Меню", iconly(59721)}, {"Ёлка", hugeIcon(62443)}, {"Игры", iconly(59729)}};

QColor switcherBlend(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

// One segment: icon and label, their colour following the position.
class SwitcherSegment : public QAbstractButton {
public:
    SwitcherSegment(int index, const WinterMenuSwitcher *switcher, QWidget *parent)
        : QAbstractButton(parent)
        , m_index(index)
        , m_switcher(switcher)
    {
        setAccessibleName(l10n::tr(QString::fromUtf8(kSwitcherTabs[index].label)));
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &colors = VelminaColors::of(this);
        // Full ink on the segment's own position, none from one step away: at position 0.25
        // segment 0 gets 0.75, segment 1 gets 0.25 and segment 2 is clamped to 0.
        const double t = std::clamp(1 - std::abs(m_switcher->position() - m_index), 0.0, 1.0);
        const QColor ink = switcherBlend(colors.textSec, colors.textMain, t);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QString label = l10n::tr(QString::fromUtf8(kSwitcherTabs[m_index].label));
        QFont font = p.font();
        font.setPixelSize(14);
        font.setWeight(QFont::DemiBold);
        p.setFont(font);
        // The 30 pixels cover the icon (18), the gap (6) and 3 at each side. In a segment 120 wide
        // the text gets at most 90 and is elided beyond that.
        const double textWidth = std::min<double>(QFontMetricsF(font).horizontalAdvance(label), width() - 30);
        const double left = (width() - 18 - 6 - textWidth) / 2;
        VelminaIcons::paint(p, QRectF(left, (height() - 18) / 2.0, 18, 18), kSwitcherTabs[m_index].icon, ink);
        p.setPen(ink);
        p.drawText(QRectF(left + 24, 0, textWidth, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetricsF(font).elidedText(label, Qt::ElideRight, textWidth));
    }

private:
    int m_index;
    // Not owned. The segment is a descendant of the switcher, so the pointer holds for as long as
    // the segment can paint.
    const WinterMenuSwitcher *m_switcher;
};

// The track with the raised thumb that follows the position.
class SwitcherTrack : public QWidget {
public:
    SwitcherTrack(const WinterMenuSwitcher *switcher, QWidget *parent)
        : QWidget(parent)
        , m_switcher(switcher)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &colors = VelminaColors::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(colors.bgSidebar);
        p.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);
        const double third = width() / 3.0;
        // The thumb value runs from -1 to 1, so adding 1 gives the offset in thirds. On a track
        // 360 wide, position 0.5 gives -0.5, so left is 60 and the thumb starts at 63.
        const double left = (winterSwitcherThumb(m_switcher->position()) + 1) * third;
        const QRectF thumb(left + 3, 3, third - 6, height() - 6);
        // Drawn first and one pixel lower, so a thin shadow shows under the thumb painted over it.
        p.setBrush(QColor(0, 0, 0, 30));
        p.drawRoundedRect(thumb.translated(0, 1), thumb.height() / 2, thumb.height() / 2);
        p.setBrush(colors.surface);
        p.drawRoundedRect(thumb, thumb.height() / 2, thumb.height() / 2);
    }

private:
    const WinterMenuSwitcher *m_switcher;
};

} // namespace

WinterSwitcherPageLook winterSwitcherPageLook(int index, double position)
{
    // At position 0.25, page 0 has opacity 0.75 and shift -9, page 1 has opacity 0.25 and shift
    // 27, and page 2 is hidden. A page exactly one step away is already hidden.
    const double d = std::abs(position - index);
    return {d < 1, std::clamp(1 - d, 0.0, 1.0), std::clamp(position - index, -1.0, 1.0) * -kSwitcherShift};
}

double winterSwitcherThumb(double position) { return std::clamp(position, 0.0, 2.0) - 1; }

WinterMenuSwitcher::WinterMenuSwitcher(Clock &clock, QWidget *menu, Builder tree, Builder games,
                                       std::function<bool()> reduceMotion, QWidget *parent)
    : QWidget(parent)
    , m_builders{Builder(), std::move(tree), std::move(games)}
    , m_reduceMotion(std::move(reduceMotion))
    , m_motion(new ClockTween(clock, 0, QEasingCurve::InOutCubic, this))
{
    setObjectName(QStringLiteral("winter-menu-switcher"));
    setFocusPolicy(Qt::StrongFocus);
    m_strip = new QWidget(this);
    auto *track = new SwitcherTrack(this, m_strip);
    track->setObjectName(QStringLiteral("winter-segments"));
    for (int i = 0; i < 3; ++i) {
        auto *segment = new SwitcherSegment(i, this, track);
        connect(segment, &QAbstractButton::clicked, this, [this, i] { show(i); });
        m_segments[i] = segment;
    }
    connect(m_motion, &ClockTween::valueChanged, this, &WinterMenuSwitcher::setPosition);
    m_stack = new QWidget(this);
    m_pages[0] = menu;
    menu->setParent(m_stack);
    // Changing the parent hides a widget, so the menu has to be shown again.
    menu->show();
    // Needs the strip, the named track, the segments and the stack, so it ends the constructor.
    setPosition(0);
}

QWidget *WinterMenuSwitcher::takeMenu()
{
    QWidget *menu = m_pages[0];
    m_pages[0] = nullptr;
    if (menu) {
        // A menu taken out in mid-slide would otherwise stay half transparent. Once it has no
        // parent the caller owns it and has to show it again; a second call returns null.
        menu->setGraphicsEffect(nullptr);
        menu->setParent(nullptr);
    }
    return menu;
}

void WinterMenuSwitcher::show(int index)
{
    if (index < 0 || index > 2 || index == m_index)
        return;
    // Set before the tween starts, so the first frame already raises the new page and gives it the
    // mouse.
    m_index = index;
    m_visited.insert(index);
    if (!m_pages[index] && m_builders[index]) {
        // The builder must return a widget, as it is used at once. The page stays hidden after
        // setParent() until place() shows it.
        QWidget *page = m_builders[index]();
        page->setParent(m_stack);
        // The tree room and the games are indoors: the snow fades there.
        new WinterIndoor(page);
        m_pages[index] = page;
    }
    // A new target starts from where the pages stand, mid-slide or not.
    m_motion->animateTo(index, m_reduceMotion && m_reduceMotion() ? Duration::zero() : kAnimation);
}

void WinterMenuSwitcher::setPosition(double position)
{
    // Stored first, because place() and the repaints below read it.
    m_position = position;
    for (int i = 0; i < 3; ++i) {
        // At exactly 0.5 neither neighbour is below the limit, so no segment is marked at that
        // point.
        m_segments[i]->setProperty("selected", std::abs(position - i) < 0.5);
        static_cast<QAbstractButton *>(m_segments[i])->setChecked(std::abs(position - i) < 0.5);
    }
    place();
    m_strip->update();
    for (QWidget *segment : m_segments)
        segment->update();
    // The track is found by the object name given in the constructor, and place() does the same;
    // the name has to match in all three places.
    m_strip->findChild<QWidget *>(QStringLiteral("winter-segments"))->update();
}

void WinterMenuSwitcher::place()
{
    const int top = kSwitcherStrip;
    m_strip->setGeometry(0, 0, width(), top);
    auto *track = m_strip->findChild<QWidget *>(QStringLiteral("winter-segments"));
    // At most 360 wide with 16 pixels at each side: a width of 500 gives a track of 360 at x 70, a
    // width of 300 gives 268 at x 16.
    const int trackWidth = std::min(360, std::max(0, width() - 32));
    track->setGeometry((width() - trackWidth) / 2, (top - 42) / 2, trackWidth, 42);
    for (int i = 0; i < 3; ++i)
        m_segments[i]->setGeometry(trackWidth * i / 3, 0, trackWidth / 3, 42);
    m_stack->setGeometry(0, top, width(), std::max(0, height() - top));
    for (int i = 0; i < 3; ++i) {
        QWidget *page = m_pages[i];
        // A slide from 0 to 2 passes page 1, which appears on the way if it was opened before and
        // is skipped otherwise.
        if (!page || !m_visited.contains(i))
            continue;
        const WinterSwitcherPageLook look = winterSwitcherPageLook(i, m_position);
        page->setGeometry(int(std::lround(look.shift)), 0, m_stack->width(), m_stack->height());
        // During a slide the page being left ignores the mouse, so a click cannot land on it.
        page->setAttribute(Qt::WA_TransparentForMouseEvents, i != m_index);
        if (look.opacity < 1) {
            auto *effect = qobject_cast<QGraphicsOpacityEffect *>(page->graphicsEffect());
            if (!effect) {
                // Made once per slide and reused for later frames; the page owns it. At full
                // opacity it is removed, which deletes it, so a resting page is painted directly.
                effect = new QGraphicsOpacityEffect(page);
                page->setGraphicsEffect(effect);
            }
            effect->setOpacity(look.opacity);
        } else if (page->graphicsEffect()) {
            page->setGraphicsEffect(nullptr);
        }
        // Comes after geometry and opacity, so a page does not flash at its old place when it
        // appears.
        page->setVisible(look.visible);
        if (i == m_index)
            page->raise();
    }
}

void WinterMenuSwitcher::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Uses the current position, so a resize in mid-slide keeps the slide where it is.
    place();
}

bool WinterMenuSwitcher::back()
{
    // False tells the key and mouse handlers that nothing was used, so they pass the event on.
    if (m_index == 0)
        return false;
    show(0);
    return true;
}

bool WinterMenuSwitcher::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Escape && m_index != 0) {
            // Accepting the override makes Qt send Esc as an ordinary key press instead of firing
            // a shortcut, and keyPressEvent() can then go back. On the menu page it is left alone,
            // so Esc shortcuts elsewhere keep working.
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void WinterMenuSwitcher::keyPressEvent(QKeyEvent *event)
{
    // back() changes the page, so it must come after the key test in the condition.
    if ((event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) && back())
        return event->accept();
    QWidget::keyPressEvent(event);
}

void WinterMenuSwitcher::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::BackButton && back())
        return event->accept();
    QWidget::mousePressEvent(event);
}

} // namespace velmina
