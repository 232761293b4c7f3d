/*
 * Drives and draws a profile header that grows from a small avatar to a wide picture.
 * ProfileAvatarMotion holds one value, 0 collapsed and 1 expanded, which drags, wheel steps or a
 * spring move, and announces it through changed. ExpandingProfileAvatar and ProfileActionsBelow
 * answer in follow(), where they take a new height and opacity, so the actions fold away as the
 * picture grows. A drag has to end in settle(), or the value stays part-way.
 * CollapsingProfileTitle stands apart: it is given its own progress and cross-fades an idle title
 * with the avatar and name.
 */
#include "ui/widgets/profile_header.h"

#include "l10n/tr.h"
#include "theme/media_settings.h"
#include "theme/velmina_colors.h"
#include "ui/widgets/picture_source.h"

#include <QtCore/QEasingCurve>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QGraphicsOpacityEffect>

#include <algorithm>
#include <cmath>

namespace velmina {
namespace {

constexpr Duration kMotionFrame = std::chrono::microseconds(16'667);
// The spring: mass 1, stiffness 100, damping 10 (under-damped, ratio 0.5).
constexpr double kDecay = 5;                 // damping / (2 × mass)
// sqrt(100 − 25) is about 8.66 radians per second, so half a swing takes about 0.36 s.
const double kDampedFrequency = std::sqrt(75.0); // sqrt(stiffness − decay²)
constexpr double kTolerance = 1e-3;

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

} // namespace

ProfileAvatarMotion::ProfileAvatarMotion(Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
{
}

// Listeners lay themselves out again on changed, so a value that is equal after clamping sends
// nothing.
void ProfileAvatarMotion::setValue(double value)
{
    value = clamp01(value);
    if (value == m_value)
        return;
    m_value = value;
    Q_EMIT changed();
}

// The value and m_dragging are left as they are, so whoever takes over from the spring goes on
// from the current position.
void ProfileAvatarMotion::stop() { m_tick.reset(); }

// Goes by the current value and not by the target of a running spring: at 0.3 on the way down, a
// toggle opens the avatar again.
void ProfileAvatarMotion::toggle() { animateTo(m_value >= 0.5 ? 0 : 1); }

void ProfileAvatarMotion::animateTo(double target)
{
    stop();
    m_dragging = false;
    // Both cases need no timer; with reduced motion the value jumps to its end in one signal.
    if (m_reduceMotion || m_value == target) {
        setValue(target);
        return;
    }
    m_springFrom = m_value;
    m_springTarget = target;
    m_springStart = m_clock.monotonic();
    m_tick = m_clock.repeating(kMotionFrame, [this] { step(); });
}

// The position comes from the time since the start and not from a count of ticks, so late frames
// do not slow the motion. Here x is the distance from the target and v its speed.
void ProfileAvatarMotion::step()
{
    const double t = std::chrono::duration<double>(m_clock.monotonic() - m_springStart).count();
    const double a = m_springFrom - m_springTarget;
    // Chosen so that the spring starts at rest: at t = 0 the speed is b × frequency − decay × a,
    // which is 0.
    const double b = kDecay * a / kDampedFrequency;
    const double envelope = std::exp(-kDecay * t);
    const double c = std::cos(kDampedFrequency * t);
    const double s = std::sin(kDampedFrequency * t);
    const double x = envelope * (a * c + b * s);
    const double v = envelope * ((b * kDampedFrequency - kDecay * a) * c - (a * kDampedFrequency + kDecay * b) * s);
    // Both must be small, because x also passes through zero in mid-swing, where the speed is
    // high. The end value is then set exactly.
    if (std::abs(x) < kTolerance && std::abs(v) < kTolerance) {
        stop();
        setValue(m_springTarget);
        return;
    }
    // From 0 to 1 the spring alone would reach about 1.16 after 0.36 s. setValue clamps that, so
    // the value holds at 1 and then dips to about 0.97 before it comes to rest.
    setValue(m_springTarget + x);
}

// With absolute, delta is the whole distance from the collapsed state; otherwise it is added to
// the current value. The spring is stopped first, or its next tick would overwrite the drag.
void ProfileAvatarMotion::dragBy(double delta, bool absolute)
{
    stop();
    m_dragging = true;
    m_scrollCollapsing = false;
    setValue(delta / kPixelsPerUnit + (absolute ? 0 : m_value));
}

void ProfileAvatarMotion::collapseBy(double delta)
{
    // Written as !(delta > 0), the test turns away zero, negative and NaN alike. At 0 there is
    // nothing to fold, so no drag is begun.
    if (!(delta > 0) || m_value == 0)
        return;
    stop();
    m_dragging = true;
    // Makes settle() fold the avatar completely, whatever the value is by then; a later dragBy
    // clears it.
    m_scrollCollapsing = true;
    setValue(m_value - delta / kPixelsPerUnit);
}

// True means that the avatar used the event and the list should not scroll with it. A button
// release settles a drag but returns false, so the list still gets it.
bool ProfileAvatarMotion::takeListEvent(const QScrollArea &list, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        settle();
        return false;
    }
    if (event->type() != QEvent::Wheel)
        return false;
    const auto *wheel = static_cast<const QWheelEvent *>(event);
    // A pixel distance is taken as it is. A plain wheel reports eighths of a degree, so one notch
    // of 120 becomes 60 px. Positive values scroll towards the top.
    const double pixels = !wheel->pixelDelta().isNull() ? wheel->pixelDelta().y() : wheel->angleDelta().y() / 2.0;
    const QScrollBar *bar = list.verticalScrollBar();
    const bool atTop = bar->value() <= bar->minimum();
    // The avatar takes the wheel only at the top of the list and while it can still move that way;
    // otherwise the list scrolls.
    if (!atTop || !((pixels > 0 && m_value < 1) || (pixels < 0 && m_value > 0)))
        return false;
    // Wheel steps end without a release event, so a pause of 180 ms closes the gesture. Each step
    // puts a new timer in place of the last.
    m_wheelSettle = m_clock.singleShot(std::chrono::milliseconds(180), [this] { settle(); });
    if (pixels > 0)
        dragBy(pixels);
    else
        collapseBy(-pixels);
    return true;
}

void ProfileAvatarMotion::settle()
{
    // A second call, such as the wheel timer after a button release, finds no drag and does
    // nothing.
    if (!m_dragging)
        return;
    m_dragging = false;
    // A scroll collapse ends at 0; other drags open from kSettleThreshold on. The flag is read
    // here before the next line clears it.
    const double target = m_scrollCollapsing ? 0 : m_value >= kSettleThreshold ? 1 : 0;
    m_scrollCollapsing = false;
    animateTo(target);
}

// With a 100 px avatar, a slot of 500 and a reach of 20, full is 540 and the height stops at 360,
// so v = 0.5 gives 320 × 230. Neither end is below the collapsed size, so the box does not shrink
// as v grows.
QSizeF expandingAvatarBox(double v, double collapsedSize, double slotWidth, double reach)
{
    v = clamp01(v);
    const double full = std::max(collapsedSize, slotWidth + 2 * reach);
    const double high = std::max(collapsedSize, std::min(full, 360.0));
    return {collapsedSize + (full - collapsedSize) * v, collapsedSize + (high - collapsedSize) * v};
}

// ---- ExpandingProfileAvatar -------------------------------------------------

ExpandingProfileAvatar::ExpandingProfileAvatar(Params params, QWidget *parent)
    : QWidget(parent)
    , m_params(std::move(params))
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(l10n::trFormat(QStringLiteral("Аватар: {0}"), {m_params.name}));
    if (m_params.onTap)
        setCursor(Qt::PointingHandCursor);
    // The overlay becomes a child of this widget. The overlay owns the effect once it is set, and
    // m_overlayFade only points to it.
    if (m_params.overlay) {
        m_params.overlay->setParent(this);
        m_overlayFade = new QGraphicsOpacityEffect(m_params.overlay);
        m_params.overlay->setGraphicsEffect(m_overlayFade);
    }
    watchPictureSource(*this, m_watched, m_params.pictures);
    if (m_params.motion)
        connect(m_params.motion, &ProfileAvatarMotion::changed, this, [this] { follow(); });
    follow();
}

QRectF ExpandingProfileAvatar::boxRect() const
{
    const double v = m_params.motion ? m_params.motion->value() : 0;
    // The reach is taken off here and added back in expandingAvatarBox, so the open box is as wide
    // as the widget: a width of 360 with a reach of 16 gives a slot of 328 and a full width of
    // 360.
    const QSizeF box = expandingAvatarBox(v, m_params.collapsedSize, width() - 2 * m_params.reach, m_params.reach);
    return {(width() - box.width()) / 2, 0, box.width(), box.height()};
}

int ExpandingProfileAvatar::heightForWidth(int width) const
{
    const double v = m_params.motion ? m_params.motion->value() : 0;
    return static_cast<int>(std::ceil(
        expandingAvatarBox(v, m_params.collapsedSize, width - 2 * m_params.reach, m_params.reach).height()));
}

QSize ExpandingProfileAvatar::sizeHint() const
{
    const int w = std::max(width(), static_cast<int>(m_params.collapsedSize + 2 * m_params.reach));
    return {w, heightForWidth(w)};
}

void ExpandingProfileAvatar::follow()
{
    const int h = heightForWidth(width());
    // setFixedHeight leads to resizeEvent and so back here; the second pass finds the height equal
    // and goes no further.
    if (h != height()) {
        setFixedHeight(h);
        updateGeometry();
    }
    const double v = m_params.motion ? m_params.motion->value() : 0;
    if (QWidget *overlay = m_params.overlay) {
        const QRectF box = boxRect();
        const bool shown = v > 0;
        overlay->setVisible(shown);
        if (shown) {
            // The width is fixed first, since the height hint of wrapped text can depend on it.
            // The overlay is then placed on the bottom edge of the box.
            overlay->setFixedWidth(static_cast<int>(box.width()));
            const int oh = overlay->sizeHint().height();
            overlay->setGeometry(static_cast<int>(box.left()), static_cast<int>(box.bottom()) - oh,
                                 static_cast<int>(box.width()), oh);
        }
        // Nothing up to 0.65, half at 0.825 and full at 1.
        m_overlayFade->setOpacity(std::clamp((v - 0.65) / 0.35, 0.0, 1.0));
        // Until the picture is almost fully open, taps pass through the overlay to the avatar.
        overlay->setAttribute(Qt::WA_TransparentForMouseEvents, v < 0.99);
    }
    update();
}

void ExpandingProfileAvatar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    follow();
}

void ExpandingProfileAvatar::mouseReleaseEvent(QMouseEvent *event)
{
    // The widget can be wider than the box, so a release beside the picture does not count as a
    // tap.
    if (event->button() == Qt::LeftButton && boxRect().contains(event->position()) && m_params.onTap)
        m_params.onTap();
    QWidget::mouseReleaseEvent(event);
}

void ExpandingProfileAvatar::paintEvent(QPaintEvent *)
{
    const double v = m_params.motion ? m_params.motion->value() : 0;
    const QRectF box = boxRect();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The picture is fully in from v = 1/3 on; at v = 0.2 it has an opacity of 0.6 and the
    // collapsed face 0.4.
    const double g = std::clamp(3 * v, 0.0, 1.0);
    if (g > 0) {
        QPainterPath clip;
        const double radius = expandingAvatarRadius(v, m_params.collapsedSize);
        clip.addRoundedRect(box, radius, radius);
        painter.save();
        painter.setClipPath(clip);
        painter.setOpacity(g);
        painter.fillRect(box, m_params.backdrop);
        QImage image;
        if (m_params.pictures && m_params.imageUrl && !m_params.imageUrl->isEmpty()) {
            // Sized for the open state and not for the current box, so the frames of one motion
            // ask for the same picture size.
            const QSizeF full = expandingAvatarBox(1, m_params.collapsedSize, width() - 2 * m_params.reach,
                                                   m_params.reach);
            const int side = std::clamp(static_cast<int>(std::ceil(std::max(full.width(), full.height())
                                                                   * devicePixelRatioF())),
                                        1, 2048);
            image = m_params.pictures->picture(*m_params.imageUrl, side);
        }
        if (!image.isNull()) {
            const QSizeF scaled = QSizeF(image.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
            painter.drawImage(QRectF(box.center().x() - scaled.width() / 2, box.center().y() - scaled.height() / 2,
                                     scaled.width(), scaled.height()),
                              image);
        } else {
            const QString name = m_params.name.trimmed();
            // A first character outside the basic plane takes two UTF-16 units; cutting after one
            // would leave half a character.
            const QString initial = name.isEmpty() ? QStringLiteral("?") : name.left(name.at(0).isHighSurrogate() ? 2 : 1).toUpper();
            QFont font = this->font();
            font.setPixelSize(56);
            font.setWeight(QFont::DemiBold);
            painter.setFont(font);
            painter.setPen(Qt::white);
            painter.drawText(box, Qt::AlignCenter, initial);
        }
        if (m_params.overlay && v > 0) {
            // The dark fade under the title, from 28 px above its block.
            const double blockTop = m_params.overlay->geometry().top() - 28;
            QLinearGradient fade(0, blockTop, 0, box.bottom());
            fade.setColorAt(0, QColor(0, 0, 0, 0));
            fade.setColorAt(1, QColor(0, 0, 0, 0xB3));
            // The same ramp as the overlay's opacity, so the shade and the title come in together.
            painter.setOpacity(g * std::clamp((v - 0.65) / 0.35, 0.0, 1.0));
            painter.fillRect(QRectF(box.left(), blockTop, box.width(), box.bottom() - blockTop), fade);
        }
        // Ends the clip and the opacity, so that the face below is drawn without them.
        painter.restore();
    }
    if (g < 1 && m_params.paintFace) {
        painter.setOpacity(1 - g);
        // The face keeps its collapsed size in the middle of the growing box while it fades out.
        const double s = m_params.collapsedSize;
        m_params.paintFace(painter, QRectF(box.center().x() - s / 2, box.center().y() - s / 2, s, s));
    }
}

// ---- ProfileActionsBelow ------------------------------------------------------

ProfileActionsBelow::ProfileActionsBelow(ProfileAvatarMotion *motion, QWidget *child, QWidget *parent)
    : QWidget(parent)
    , m_motion(motion)
    , m_child(child)
{
    // Motion and child must not be null, as both are used without a test.
    m_child->setParent(this);
    m_fade = new QGraphicsOpacityEffect(m_child);
    m_child->setGraphicsEffect(m_fade);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(m_motion, &ProfileAvatarMotion::changed, this, [this] { follow(); });
    follow();
}

// Half at a value of 0.25, and nothing from 0.5 on.
double ProfileActionsBelow::shownFraction() const { return std::clamp(1 - 2 * m_motion->value(), 0.0, 1.0); }

QSize ProfileActionsBelow::sizeHint() const
{
    const int w = std::max(width(), 1);
    const int full = m_child->hasHeightForWidth() ? m_child->heightForWidth(w) : m_child->sizeHint().height();
    return {m_child->sizeHint().width(), static_cast<int>(std::ceil(full * shownFraction()))};
}

void ProfileActionsBelow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    follow();
}

void ProfileActionsBelow::follow()
{
    const double a = shownFraction();
    const int full = m_child->hasHeightForWidth() ? m_child->heightForWidth(std::max(width(), 1))
                                                  : m_child->sizeHint().height();
    // The child keeps its full height while this widget gets lower, so it is cut off from below
    // and not squeezed.
    m_child->setGeometry(0, 0, width(), full);
    m_fade->setOpacity(a);
    m_child->setVisible(a > 0);
    // The same point at which shownFraction reaches 0.
    setAttribute(Qt::WA_TransparentForMouseEvents, m_motion->value() >= 0.5);
    m_child->setAttribute(Qt::WA_TransparentForMouseEvents, m_motion->value() >= 0.5);
    const int h = static_cast<int>(std::ceil(full * a));
    // The test also ends the round trip through resizeEvent, which calls follow() again.
    if (h != height())
        setFixedHeight(h);
}

// ---- CollapsingProfileTitle -------------------------------------------------------

CollapsingProfileTitle::CollapsingProfileTitle(QString idleTitle, QWidget *parent)
    : QWidget(parent)
    , m_idle(std::move(idleTitle))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void CollapsingProfileTitle::setProgress(double progress)
{
    progress = clamp01(progress);
    if (progress == m_progress)
        return;
    m_progress = progress;
    // Goes by the eased value, so the name changes over when both texts are equally visible, at a
    // progress of about 0.13.
    setAccessibleName(easedProgress() >= 0.5 ? m_title : m_idle);
    update();
}

double CollapsingProfileTitle::easedProgress() const
{
    // Ease-out quint: the cubic Bézier through (0.23, 1) and (0.32, 1).
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.23, 1), QPointF(0.32, 1), QPointF(1, 1));
    return curve.valueForProgress(m_progress);
}

void CollapsingProfileTitle::setIdentity(AvatarLook avatar, QString title, QString subtitle, PictureSource *pictures)
{
    m_avatar = std::move(avatar);
    m_title = std::move(title);
    m_subtitle = std::move(subtitle);
    // Connecting the same source again would double the repaints, and a replaced one has to be
    // disconnected or it would go on repainting this widget.
    if (m_pictures != pictures) {
        if (m_pictures)
            disconnect(m_pictures, nullptr, this, nullptr);
        m_pictures = pictures;
        if (pictures)
            connect(pictures, &PictureSource::changed, this, qOverload<>(&QWidget::update));
    }
    // The title may have changed while the progress stayed put, so the name is refreshed here as
    // well.
    setAccessibleName(easedProgress() >= 0.5 ? m_title : m_idle);
    update();
}

void CollapsingProfileTitle::paintEvent(QPaintEvent *)
{
    const VelminaColors &c = VelminaColors::of(this);
    const double b = easedProgress();
    const double scale = textScaleOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (b < 1) {
        painter.setOpacity(1 - b);
        QFont idle = font();
        idle.setPixelSize(std::max(1, qRound(20 * scale)));
        idle.setWeight(QFont::DemiBold);
        painter.setFont(idle);
        painter.setPen(c.textMain);
        painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetrics(idle).elidedText(m_idle, Qt::ElideRight, width()));
    }
    if (b > 0) {
        painter.setOpacity(b);
        // Avatar and text rise into place: 6 px low at the start, 3 at half and 0 at the end.
        const double shift = m_reduceMotion ? 0 : 6 * (1 - b);
        const QRectF avatar(0, (height() - 36) / 2.0 + shift, 36, 36);
        AvatarLook look = m_avatar;
        // Filled in on a copy, so a colour left open is looked up anew at each paint.
        if (!look.base.isValid())
            look.base = avatarBaseColorFor(this);
        paintInitialsAvatar(painter, avatar, look, m_pictures);
        const double left = avatar.right() + 10;
        const double textWidth = std::max(0.0, width() - left);
        QFont title = font();
        title.setPixelSize(std::max(1, qRound(16 * scale)));
        title.setWeight(QFont::DemiBold);
        QFont sub = font();
        sub.setPixelSize(std::max(1, qRound(14 * scale)));
        // The subtitle is dropped once its text would exceed 20 px, which is at a scale above
        // about 1.43.
        const bool withSubtitle = !m_subtitle.isEmpty() && 14 * scale <= 20;
        const double titleHeight = 16 * scale * 1.1;
        const double subHeight = withSubtitle ? 14 * scale * 1.1 : 0;
        // The lines are centred as one block: at scale 1 they take 17.6 + 15.4 = 33 px, so in a
        // height of 56 the top is at 11.5 once the shift is 0.
        const double top = (height() - titleHeight - subHeight) / 2 + shift;
        painter.setFont(title);
        painter.setPen(c.textMain);
        painter.drawText(QRectF(left, top, textWidth, titleHeight + 2), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(title).elidedText(m_title, Qt::ElideRight, static_cast<int>(textWidth)));
        if (withSubtitle) {
            painter.setFont(sub);
            painter.setPen(c.textSec);
            painter.drawText(QRectF(left, top + titleHeight, textWidth, subHeight + 2), Qt::AlignLeft | Qt::AlignVCenter,
                             QFontMetrics(sub).elidedText(m_subtitle, Qt::ElideRight, static_cast<int>(textWidth)));
        }
    }
}

} // namespace velmina
