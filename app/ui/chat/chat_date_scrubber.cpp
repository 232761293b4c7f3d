/*
 * Maps a vertical position along a narrow strip to one of the chat's days and shows that day in a
 * floating label. Pointer events lead to onDrag(), which sets the fraction and the active index,
 * and to finishDrag(), which clears the index and may report the day; both then call follow().
 * That starts two animations from the values drawn now towards the current state, and their ticks
 * repaint the strip and place the label. Painting reads the animated m_shownTop and m_activeShown,
 * while thumbTop() and isActive() give the targets they move to.
 */
#include "ui/chat/chat_date_scrubber.h"

#include "l10n/tr.h"
#include "theme/media_settings.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "ui/chat/chat_days.h"

#include <QtCore/QVariantAnimation>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <algorithm>
#include <cmath>

namespace velmina {
namespace {

// The day beside the thumb while dragging: a stadium in the accent colour.
class ScrubberDateLabel : public QWidget {
public:
    explicit ScrubberDateLabel(QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("date-scrubber-label"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        hide();
    }
    void setText(const QString &text)
    {
        m_text = text;
        QFont font = this->font();
        font.setPixelSize(14);
        font.setWeight(QFont::DemiBold);
        const QFontMetrics metrics(font);
        // The painted box is 2 px in from each side, so 28 extra pixels leave 12 on each side of
        // the text. The font has to match the one in paintEvent(), or the measured width would not
        // fit the drawn text.
        resize(metrics.horizontalAdvance(m_text) + 28, 34);
        update();
    }
    const QString &text() const { return m_text; }
    // Coming in: opaque at full size; going: transparent at 80 %, scaled
    // from the edge that faces the thumb.
    void setLook(double opacity, double scale, bool fromRight)
    {
        m_opacity = opacity;
        m_scale = scale;
        m_fromRight = fromRight;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &colors = VelminaColors::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(std::clamp(m_opacity, 0.0, 1.0));
        const double anchorX = m_fromRight ? width() : 0;
        const double anchorY = height() / 2.0;
        // Moving the origin to the anchor, scaling and moving back keeps the anchor still. For a
        // width of 100, a scale of 0.8 and fromRight, the right edge stays at 100 and the left one
        // lands at 20.
        painter.translate(anchorX, anchorY);
        painter.scale(m_scale, m_scale);
        painter.translate(-anchorX, -anchorY);
        // The larger margin at the bottom is for the shadow, which is the same box moved 2 px down
        // and would otherwise be cut off by the widget's edge.
        const QRectF box = QRectF(rect()).adjusted(2, 1, -2, -4);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 40));
        painter.drawRoundedRect(box.translated(0, 2), box.height() / 2, box.height() / 2);
        painter.setBrush(colors.accent);
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        QFont font = this->font();
        font.setPixelSize(14);
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        painter.setPen(colors.onPrimary());
        painter.drawText(box, Qt::AlignCenter, m_text);
    }

private:
    QString m_text;
    double m_opacity = 1;
    double m_scale = 1;
    bool m_fromRight = true;
};

// The thumb's glyph: up and down arrows.
const VelminaIcon kScrubberGlyph{0xE5D7, IconFamily::materialRounded};

} // namespace

ChatDateScrubber::ChatDateScrubber(Callbacks callbacks, QWidget *parent)
    : QWidget(parent)
    , m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("date-scrubber"));
    setAccessibleName(l10n::tr(QStringLiteral("Переход по датам")));
    setAccessibleDescription(l10n::tr(QStringLiteral("Потяните бегунок или откройте список дат")));
    setToolTip(accessibleName());
    setCursor(Qt::SizeVerCursor);
    setFocusPolicy(Qt::TabFocus);
    // The label is a child of the parent because a child of this narrow widget would be clipped to
    // it. Without a parent there is no label, and placeLabel() returns early.
    if (parent)
        m_label = new ScrubberDateLabel(parent);
    m_thumbMotion = new QVariantAnimation(this);
    m_thumbMotion->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_thumbMotion, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_shownTop = v.toDouble();
        update();
        placeLabel();
    });
    // Linear here; the fades and the growth read their own curves off it.
    m_activeMotion = new QVariantAnimation(this);
    connect(m_activeMotion, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_activeShown = v.toDouble();
        update();
        placeLabel();
    });
}

bool ChatDateScrubber::animating() const
{
    return m_thumbMotion->state() == QAbstractAnimation::Running
        || m_activeMotion->state() == QAbstractAnimation::Running;
}

void ChatDateScrubber::finishAnimations()
{
    m_thumbMotion->stop();
    m_activeMotion->stop();
    // stop() leaves the values where the last tick put them, so the end state is written here by
    // hand.
    m_shownTop = thumbTop();
    m_activeShown = isActive() ? 1.0 : 0.0;
    update();
    placeLabel();
}

// Runs after the state has changed, since it reads its targets from thumbTop() and isActive().
void ChatDateScrubber::follow()
{
    const double top = thumbTop();
    const double active = isActive() ? 1.0 : 0.0;
    const auto duration = std::chrono::duration_cast<std::chrono::milliseconds>(reducedMotionDuration(this, kMotion));
    // The first placement, and any under reduced motion, is where it belongs.
    if (!m_placed || duration.count() <= 0) {
        // The scrubber counts as placed once this runs while it is visible; changes made before
        // that keep going straight to their place.
        m_placed = isVisible() || m_placed;
        m_thumbMotion->stop();
        m_activeMotion->stop();
        m_shownTop = top;
        m_activeShown = active;
        update();
        placeLabel();
        return;
    }
    const auto retarget = [&](QVariantAnimation *motion, double from, double to) {
        const bool running = motion->state() == QAbstractAnimation::Running;
        // A motion already on its way to this target goes on undisturbed. During a drag the active
        // look has the target 1 at every move, and a restart each time would begin its duration
        // anew.
        if (running && motion->endValue().toDouble() == to)
            return;
        motion->stop();
        if (from == to)
            return;
        // Starting from the value drawn now lets a motion turn round midway without a jump.
        motion->setStartValue(from);
        motion->setEndValue(to);
        motion->setDuration(int(duration.count()));
        motion->start();
    };
    retarget(m_thumbMotion, m_shownTop, top);
    retarget(m_activeMotion, m_activeShown, active);
    update();
    placeLabel();
}

// The label belongs to the parent and would outlive the scrubber. If the parent has destroyed it
// first, the QPointer is null and the delete does nothing.
ChatDateScrubber::~ChatDateScrubber() { delete m_label.data(); }

QWidget *ChatDateScrubber::dateLabel() const { return m_label; }

void ChatDateScrubber::setDates(std::vector<QDate> dates, QDate today)
{
    // Stored before the comparison, so a new today reaches the label at its next placement even
    // when the days are the same.
    m_today = today;
    if (dates == m_dates)
        return;
    m_dates = std::move(dates);
    // A drag over days that changed under it ends without a jump.
    if (m_activeIndex && *m_activeIndex >= int(m_dates.size()))
        m_activeIndex.reset();
    follow();
}

bool ChatDateScrubber::isActive() const
{
    return m_activeIndex && *m_activeIndex >= 0 && *m_activeIndex < int(m_dates.size());
}

double ChatDateScrubber::thumbTop() const
{
    // At a height of 150 the room is 114: at rest the top is 57, and a fraction of 0.25 in a drag
    // gives 28.5. A widget lower than the thumb has no room, and the top stays at 0.
    const double room = std::max(0.0, double(height() - kThumbHeight));
    return isActive() ? std::clamp(m_fraction * room, 0.0, room) : room / 2;
}

void ChatDateScrubber::onDrag(double y, double h)
{
    // Besides a division by zero, this rules out size() - 1 wrapping round below, as the size is
    // unsigned.
    if (m_dates.empty() || h <= 0)
        return;
    const std::optional<int> before = m_activeIndex;
    m_fraction = std::clamp(y / h, 0.0, 1.0);
    // With five days, y = 60 in a height of 150 gives the fraction 0.4, then 0.4 * 4 = 1.6 and
    // index 2. Only the index is rounded: the thumb follows m_fraction and does not snap to days.
    m_activeIndex = int(std::lround(m_fraction * double(m_dates.size() - 1)));
    // The first position is no change of the day; every later one is.
    if (before && *before != *m_activeIndex)
        ++m_selectionClicks;
    follow();
}

void ChatDateScrubber::finishDrag(bool commit)
{
    const std::optional<int> index = m_activeIndex;
    // Cleared before follow(), which has to see the resting state to send the thumb back to the
    // middle; the copy above keeps the day for the commit.
    m_activeIndex.reset();
    follow();
    if (!commit || !index || *index < 0 || *index >= int(m_dates.size()))
        return;
    // A copy, so it stays valid if the callback replaces m_dates.
    const QDate day = m_dates[std::size_t(*index)];
    m_jumpedTo.push_back(day);
    if (m_callbacks.onJumpToDate)
        m_callbacks.onJumpToDate(day);
}

void ChatDateScrubber::paintThumb(QPainter &painter, const QRectF &thumb, const VelminaColors &colors, double active)
{
    // The painter is the caller's and goes on drawing, so its pen, brush and hints are put back at
    // the end.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double radius = std::min(thumb.width(), thumb.height()) / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 36));
    painter.drawRoundedRect(thumb.translated(0, 1.5), radius, radius);
    QColor fill = colors.accent;
    // Alpha is 0.82 at rest, 0.91 halfway and 1 when fully active.
    fill.setAlphaF(0.82 + 0.18 * std::clamp(active, 0.0, 1.0));
    painter.setBrush(fill);
    painter.drawRoundedRect(thumb, radius, radius);
    const QRectF glyph(thumb.center().x() - 7, thumb.center().y() - 7, 14, 14);
    VelminaIcons::paint(painter, glyph, kScrubberGlyph, colors.onPrimary());
    painter.restore();
}

void ChatDateScrubber::paintEvent(QPaintEvent *)
{
    // With a single day there is nothing to choose from. Under the same condition placeLabel()
    // hides the label, and a tap or a key does not open the list of days.
    if (m_dates.size() < 2)
        return;
    const VelminaColors &colors = VelminaColors::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Gives the left x of something w wide, inset from the end edge, which is the left edge in a
    // right-to-left layout. At a width of 36 the thumb starts at 36 - 5 - 27 = 4 and the track at
    // 16, so both are centred on 17.5.
    const auto fromEnd = [&](double inset, double w) { return rtl ? inset : width() - inset - w; };
    if (m_activeShown > 0) {
        painter.setPen(Qt::NoPen);
        QColor track = colors.accent;
        track.setAlphaF(std::clamp(QEasingCurve(QEasingCurve::OutCubic).valueForProgress(m_activeShown), 0.0, 1.0));
        painter.setBrush(track);
        painter.drawRoundedRect(QRectF(fromEnd(kTrackEndInset, kTrackWidth), 0, kTrackWidth, height()), 2, 2);
    }
    const QRectF thumb(fromEnd(kThumbEndInset, kThumbWidth), m_shownTop, kThumbWidth, kThumbHeight);
    paintThumb(painter, thumb, colors, m_activeShown);
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(colors.accent, 1.5));
        painter.drawRoundedRect(thumb.adjusted(-2, -2, 2, 2), kThumbWidth / 2.0 + 2, kThumbWidth / 2.0 + 2);
    }
}

void ChatDateScrubber::placeLabel()
{
    auto *label = static_cast<ScrubberDateLabel *>(m_label.data());
    if (!label)
        return;
    // Going away, it keeps the last day it showed while it fades.
    if ((m_activeShown <= 0 && !isActive()) || !isVisible() || m_dates.size() < 2
        || (label->text().isEmpty() && !isActive())) {
        label->hide();
        return;
    }
    // The text comes before the placing, because setText() resizes the label and the left position
    // below depends on its width.
    if (isActive())
        label->setText(chatDayLabel(m_dates[std::size_t(*m_activeIndex)], m_today));
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double shown = std::clamp(m_activeShown, 0.0, 1.0);
    // OutBack runs past 1 before it settles, so the label briefly grows beyond full size, while
    // OutCubic keeps the opacity within 0..1.
    label->setLook(QEasingCurve(QEasingCurve::OutCubic).valueForProgress(shown),
                   0.8 + 0.2 * QEasingCurve(QEasingCurve::OutBack).valueForProgress(shown), !rtl);
    // The label is the scrubber's sibling, so its place is worked out in the parent's coordinates,
    // and moveEvent() has to place it again when the scrubber moves.
    const QPoint origin = mapTo(label->parentWidget(), QPoint(0, 0));
    // The extra pixel centres the 34 px label on the 36 px thumb.
    const int top = origin.y() + int(std::lround(m_shownTop)) + 1;
    const int left = rtl ? origin.x() + kLabelEndInset : origin.x() + width() - kLabelEndInset - label->width();
    label->move(left, top);
    label->show();
    label->raise();
}

void ChatDateScrubber::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Nothing is shown yet: a later move turns the press into a drag, or the release makes it a
    // tap.
    m_pressAt = event->position();
    m_dragging = false;
    event->accept();
}

void ChatDateScrubber::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressAt)
        return;
    // Only vertical movement counts, and only until the drag has begun; after that even the
    // smallest move is followed.
    if (!m_dragging && std::abs(event->position().y() - m_pressAt->y()) < QApplication::startDragDistance())
        return;
    if (!m_dragging) {
        m_dragging = true;
        // The press position goes first and sets the index without a selection click. If the
        // pointer has already reached another day, the call below counts that as a change.
        onDrag(m_pressAt->y(), height());
    }
    onDrag(event->position().y(), height());
}

void ChatDateScrubber::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_pressAt)
        return;
    const bool dragged = m_dragging;
    // Cleared before finishDrag() and the callbacks run, so that a Hide or UngrabMouse event they
    // cause does not find a drag to cancel in event().
    m_pressAt.reset();
    m_dragging = false;
    if (dragged) {
        finishDrag(true);
    } else if (m_dates.size() >= 2 && m_callbacks.onOpenDates) {
        m_callbacks.onOpenDates();
    }
}

void ChatDateScrubber::keyPressEvent(QKeyEvent *event)
{
    // Escape cancels a drag under way; Enter or Space is the button's press.
    if (event->key() == Qt::Key_Escape && m_dragging) {
        m_pressAt.reset();
        m_dragging = false;
        finishDrag(false);
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) &&
        m_dates.size() >= 2 && m_callbacks.onOpenDates) {
        m_callbacks.onOpenDates();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool ChatDateScrubber::event(QEvent *event)
{
    // The pointer taken away mid-drag (a popup, the window losing it)
    // cancels the drag.
    if ((event->type() == QEvent::UngrabMouse || event->type() == QEvent::Hide) && m_dragging) {
        // Ends the press as well, so later moves and the release are ignored until a new press.
        m_pressAt.reset();
        m_dragging = false;
        finishDrag(false);
    }
    return QWidget::event(event);
}

void ChatDateScrubber::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    placeLabel();
}

void ChatDateScrubber::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A new height is a new place, not a motion.
    m_thumbMotion->stop();
    // The motion has to be stopped first, or its next tick would bring back a top worked out for
    // the old height.
    m_shownTop = thumbTop();
    placeLabel();
}

} // namespace velmina
