/*
 * Asks for a star rating and an optional comment when a call has ended, then thanks the user. The
 * shared state drives it: `AppState::changed` leads to `sync()`, which shows or hides the overlay,
 * resets the form for a new invitation and starts the switch to the thank-you. `submit()` sends
 * the answer in a coroutine; success sets `m_showThanks`, runs `sync()` again and starts a timer
 * that dismisses the feedback through the state. Stars, switcher, check mark and card growth each
 * run on a tween of the state's clock, while `place()` keeps the card centred in the window.
 */
#include "ui/calls/call_feedback_overlay.h"

#include "l10n/tr.h"
#include "state/app_state.h"
#include "state/calls/calls_state.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "ui/glass/clock_tween.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <array>

namespace velmina {

namespace {

// The card's greatest width; `place()` makes it narrower in a window under 442 wide, so that 16
// stay free on each side.
constexpr int kFeedbackCardWidth = 410;
// Used both as the field's `maxLength` and in the counter's text, so the two agree.
constexpr int kCommentLimit = 300;

// The colours are read from the widget inside the style callback, not fixed here, so the label
// takes those of the theme it stands in.
QLabel *feedbackLabel(const QString &text, bool secondary)
{
    QLabel *label = plainLabel(text);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    applyTextStyle(label, [secondary](const QWidget *w) {
        TextStyle style;
        style.size = 14;
        style.weight = 400;
        style.lineHeight = 1.35;
        style.color = secondary ? VelminaColors::of(w).textSec : VelminaColors::of(w).textMain;
        return style;
    });
    return label;
}

QLabel *feedbackTitle(const QString &text)
{
    QLabel *label = plainLabel(text);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    applyTextStyle(label, [](const QWidget *w) { return displayTitleStyle(w); });
    return label;
}

QColor feedbackAccent(const QWidget *w) { return VelminaColors::of(w).accent; }

QColor feedbackMix(const QColor &from, const QColor &to, double t)
{
    t = std::clamp(t, 0.0, 1.0);
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                            float(from.greenF() + (to.greenF() - from.greenF()) * t),
                            float(from.blueF() + (to.blueF() - from.blueF()) * t),
                            float(from.alphaF() + (to.alphaF() - from.alphaF()) * t));
}

// One star of the capsule; its light eases in and out.
class FeedbackStar : public QAbstractButton {
public:
    // `clock` may be null: there is then no tween, and `level()` jumps between 0 and 1 with the
    // selector's rating.
    FeedbackStar(CallRatingSelector *selector, int value, Clock *clock) : m_selector(selector), m_value(value)
    {
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(l10n::trFormat(QStringLiteral("{0} из 5"), {value}));
        setMinimumHeight(46);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        if (clock) {
            m_light = new ClockTween(*clock, 0, QEasingCurve::InOutCubic, this);
            connect(m_light, &ClockTween::valueChanged, this, [this] { update(); });
        }
    }
    QSize sizeHint() const override { return {52, 46}; }
    // How far the star is lit. With a tween this is the eased value, which may lag behind
    // `isLit()`; without one it is the rating's own answer.
    double level() const { return m_light ? m_light->value() : (m_selector->isLit(m_value) ? 1.0 : 0.0); }
    // Asks the selector afresh whether this star is lit, so the selector must hold its new rating
    // before it calls this.
    void follow(Duration duration)
    {
        // The end value goes to the tween even if the star's state did not change; `level()`
        // reports the way there.
        if (m_light)
            m_light->animateTo(m_selector->isLit(m_value) ? 1.0 : 0.0, duration);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const VelminaColors &c = VelminaColors::of(this);
        const double lit = level();
        if (lit > 0) {
            QColor ground = c.accent;
            // The ground fades with the light: half lit gives an alpha of 0.06, fully lit 0.12.
            ground.setAlphaF(0.12 * std::clamp(lit, 0.0, 1.0));
            p.setPen(Qt::NoPen);
            p.setBrush(ground);
            // The 3 px inset leaves a height of 40 from the 46, so a radius of 20 makes the ends
            // full half circles.
            p.drawRoundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), 20, 20);
        }
        const double side = 24;
        VelminaIcons::paint(p, QRectF((width() - side) / 2, (height() - side) / 2, side, side), iconly(0xE951),
                            feedbackMix(c.textSec, c.accent, lit));
    }

private:
    CallRatingSelector *m_selector;
    int m_value;
    ClockTween *m_light = nullptr;
};

} // namespace

// Builds five stars with the values 1 to 5, kept in `m_stars` at value − 1. The capsule does not
// choose by itself: a click only emits `chosen`, and the rating changes when the owner answers
// with `setRating()`.
CallRatingSelector::CallRatingSelector(Clock *clock, QWidget *parent)
    : QWidget(parent)
    , m_clock(clock)
{
    setObjectName(QStringLiteral("call-feedback-rating-capsule"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(0);
    for (int value = 1; value <= 5; ++value) {
        auto *star = new FeedbackStar(this, value, clock);
        connect(star, &QAbstractButton::clicked, this, [this, value] { Q_EMIT chosen(value); });
        m_stars.push_back(star);
        // The equal stretch shares the capsule's width evenly among the stars.
        row->addWidget(star, 1);
    }
}

// Stores the rating first, because the stars read it back through the selector while they follow.
// The value is not checked against a range; 0 is the overlay's "nothing chosen yet".
void CallRatingSelector::setRating(int rating)
{
    m_rating = rating;
    const Duration duration = reducedMotionDuration(this, kStarTime);
    // The cast holds because the constructor puts nothing but `FeedbackStar` objects into
    // `m_stars`.
    for (QAbstractButton *star : m_stars)
        static_cast<FeedbackStar *>(star)->follow(duration);
}

// The light of the star with this value, counted from 1; a value without a star gives 0.
double CallRatingSelector::litLevel(int value) const
{
    return value >= 1 && value <= m_stars.size() ? static_cast<FeedbackStar *>(m_stars[value - 1])->level() : 0.0;
}

// Counted from 1 as well; null for a value without a star, so the caller has to test it.
QAbstractButton *CallRatingSelector::starButton(int value) const
{
    return value >= 1 && value <= m_stars.size() ? m_stars[value - 1] : nullptr;
}

void CallRatingSelector::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(VelminaColors::of(this).input());
    // A radius of half the height keeps the ends round at whatever height the layout gives.
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
}

// The thank-you's check mark, growing from nothing with an elastic ease.
class FeedbackCheckMark : public QWidget {
public:
    // The tween rests at 1, so the mark stands at full size until `grow()` is called.
    FeedbackCheckMark(Clock &clock, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_scale(new ClockTween(clock, 1, QEasingCurve::OutElastic, this))
    {
        setFixedSize(56, 56);
        connect(m_scale, &ClockTween::valueChanged, this, [this] { update(); });
    }
    double scale() const { return m_scale->value(); }
    void grow(Duration duration)
    {
        // The step of zero length puts the scale back to 0; without it a mark already at 1 would
        // have no way to grow.
        m_scale->animateTo(0, Duration::zero());
        m_scale->animateTo(1, duration);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The icon is 48 at scale 1 and 24 at scale 0.5, kept about the centre. The lower bound
        // stops a scale below 0 from giving a negative side.
        const double side = 48 * std::max(0.0, m_scale->value());
        if (side <= 0)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF centre = QRectF(rect()).center();
        VelminaIcons::paint(p, QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side), hugeIcon(0xF26E),
                            VelminaColors::of(this).accent);
    }

private:
    ClockTween *m_scale;
};

// The form and the thank-you in one place: a switch cross-fades them, the
// incoming one growing from 0.86 with an overshooting ease, the outgoing one
// shrinking and fading with an ease-in. While it runs both are drawn from
// pictures taken of them (the incoming one afresh on every frame, so its own
// motion goes on).
class FeedbackSwitcher : public QWidget {
public:
    // Takes both widgets as its children and starts with `first` at rest. Progress 1 means no
    // switch is running; the tween is linear because `paintEvent()` applies a different curve to
    // each picture.
    FeedbackSwitcher(Clock &clock, QWidget *first, QWidget *second, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_progress(new ClockTween(clock, 1, QEasingCurve::Linear, this))
        , m_children{first, second}
    {
        for (QWidget *child : m_children) {
            child->setParent(this);
            child->hide();
        }
        m_shown = first;
        first->show();
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        connect(m_progress, &ClockTween::valueChanged, this, [this] { step(); });
    }
    QWidget *shown() const { return m_shown; }
    double progress() const { return m_progress->value(); }
    // Changes without motion and also ends a running switch. The progress goes to 1 before
    // `m_shown` changes, and since `step()` may show the old child at that moment, the loop sets
    // both visibilities afterwards.
    void showNow(QWidget *child)
    {
        m_progress->animateTo(1, Duration::zero());
        m_outgoing = QPixmap();
        m_shown = child;
        for (QWidget *c : m_children)
            c->setVisible(c == child);
        placeChildren();
        updateGeometry();
    }
    // Starts the cross-fade. Asking for the child already shown does nothing, so a repeated call
    // does not restart a running switch.
    void switchTo(QWidget *child, Duration duration)
    {
        if (child == m_shown)
            return;
        // With no duration, or while the switcher is not on screen, there is nothing to animate
        // and the change is made at once.
        if (duration <= Duration::zero() || !isVisible()) {
            showNow(child);
            return;
        }
        // The picture must be taken while `m_shown` still names the old child; the old child is
        // also kept in `m_previous` for the size hints.
        m_outgoing = picture(m_previous = m_shown);
        m_shown = child;
        // Both children stay hidden while the pictures are drawn, so neither shows through beneath
        // them nor takes input; `step()` shows the new one at the end.
        for (QWidget *c : m_children)
            c->hide();
        placeChildren();
        updateGeometry();
        m_progress->animateTo(0, Duration::zero());
        m_progress->animateTo(1, duration);
        update();
    }
    // During a switch the hint covers both children, so that the taller one still has room while
    // it fades; afterwards only the shown child counts.
    QSize sizeHint() const override
    {
        QSize size = m_shown->sizeHint();
        if (m_progress->value() < 1 && m_previous)
            size = size.expandedTo(m_previous->sizeHint());
        return size;
    }
    QSize minimumSizeHint() const override { return sizeHint(); }
    bool hasHeightForWidth() const override { return true; }
    // Follows the same rule as `sizeHint()`: with children of 400 and 200 it answers 400 until the
    // switch has ended.
    int heightForWidth(int width) const override
    {
        const auto of = [width](const QWidget *w) {
            return w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
        };
        int height = of(m_shown);
        if (m_progress->value() < 1 && m_previous)
            height = std::max(height, of(m_previous));
        return height;
    }

protected:
    void resizeEvent(QResizeEvent *) override { placeChildren(); }
    void paintEvent(QPaintEvent *) override
    {
        // At rest there is nothing to paint, as the real child widget is visible and draws itself.
        const double t = m_progress->value();
        if (t >= 1)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const auto draw = [&](const QPixmap &picture, double scale, double opacity) {
            // `m_outgoing` is empty outside a switch, and a child of no size gives an empty
            // picture too; both are skipped.
            if (picture.isNull() || opacity <= 0)
                return;
            const QSizeF size = QSizeF(picture.deviceIndependentSize()) * scale;
            const QRectF target(QPointF((width() - size.width()) / 2, 0 + (height() - size.height()) / 2), size);
            p.setOpacity(std::clamp(opacity, 0.0, 1.0));
            p.drawPixmap(target, picture, QRectF(picture.rect()));
        };
        // Halfway, at t = 0.5, the cubic curve gives 0.125: the outgoing picture has a scale of
        // 0.9825 and an opacity of 0.875.
        const double out = QEasingCurve(QEasingCurve::InCubic).valueForProgress(t);
        draw(m_outgoing, 1 - 0.14 * out, 1 - out);
        // This curve passes 1 before it settles: at t = 0.5 it gives about 1.088, so the scale is
        // about 1.012, while `draw` holds the opacity to 1.
        const double in = QEasingCurve(QEasingCurve::OutBack).valueForProgress(t);
        draw(picture(m_shown), 0.86 + 0.14 * in, in);
    }

private:
    // Runs on each change of the progress. At the end it drops the old picture, brings the real
    // child back and asks for a new size, since the hints no longer count the previous child.
    void step()
    {
        if (m_progress->value() >= 1) {
            m_outgoing = QPixmap();
            m_previous = nullptr;
            m_shown->show();
            updateGeometry();
        }
        update();
    }
    // Each at its own height, centred in the switcher's.
    void placeChildren()
    {
        for (QWidget *c : m_children) {
            const int h = c->hasHeightForWidth() ? c->heightForWidth(width()) : c->sizeHint().height();
            // A child taller than the switcher starts at the top and is cut at the bottom rather
            // than at both ends.
            c->setGeometry(0, std::max(0, (height() - h) / 2), width(), h);
        }
    }
    // The child as it looks, on a clear ground.
    QPixmap picture(QWidget *child) const
    {
        // The pixmap has the screen's real pixels, so it stays sharp: a child of 100 by 50 at a
        // ratio of 2 gives 200 by 100 pixels, still drawn as 100 by 50.
        const qreal ratio = devicePixelRatioF();
        QPixmap out(child->size() * ratio);
        out.setDevicePixelRatio(ratio);
        out.fill(Qt::transparent);
        // The incoming child is hidden while it is pictured, so its style and layout are brought
        // up to date by hand before it is rendered.
        child->ensurePolished();
        if (QLayout *layout = child->layout())
            layout->activate();
        // Its children keep their own grounds (the comment field's); its
        // own stays clear so the card shows through.
        const QPalette kept = child->palette();
        QPalette clear = kept;
        clear.setBrush(QPalette::Window, Qt::transparent);
        child->setPalette(clear);
        child->render(&out);
        child->setPalette(kept);
        return out;
    }

    ClockTween *m_progress;
    std::array<QWidget *, 2> m_children;
    QWidget *m_shown = nullptr;
    QWidget *m_previous = nullptr;
    QPixmap m_outgoing;
};

// Builds the card with the form and the thank-you inside one switcher, then connects to the state.
// The closing `sync()` picks up an invitation that is already open.
CallFeedbackOverlay::CallFeedbackOverlay(AppState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("call-feedback-overlay"));
    m_card = new QWidget(this);
    m_card->setObjectName(QStringLiteral("call-feedback-card"));
    auto *cardColumn = new QVBoxLayout(m_card);
    cardColumn->setContentsMargins(22, 24, 22, 16);
    cardColumn->setSpacing(0);

    m_form = new QWidget;
    m_form->setObjectName(QStringLiteral("call-feedback-form"));
    auto *form = new QVBoxLayout(m_form);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(12);
    QLabel *icon = themedIconLabel(iconly(0xE91B), 36, feedbackAccent);
    icon->setAlignment(Qt::AlignCenter);
    form->addWidget(icon);
    form->addWidget(feedbackTitle(l10n::tr(QStringLiteral("Звонок завершён"))));
    form->addWidget(feedbackLabel(l10n::tr(QStringLiteral("Спасибо за звонок!\nОцените качество связи")), true));
    m_selector = new CallRatingSelector(&state.clock());
    // The selector only reports the click; handing the value back here is what lights the stars.
    // `submit()` later reads the rating from the selector.
    connect(m_selector, &CallRatingSelector::chosen, this, [this](int value) { m_selector->setRating(value); });
    form->addWidget(m_selector);
    m_comment = new VelminaDialogTextField({.hintText = l10n::tr(QStringLiteral("Напишите ваш отзыв (необязательно)…")),
                                            .minLines = 2,
                                            .maxLines = 2,
                                            .maxLength = kCommentLimit});
    m_comment->setObjectName(QStringLiteral("call-feedback-comment"));
    form->addWidget(m_comment);
    m_counter = plainLabel(QStringLiteral("0/%1").arg(kCommentLimit));
    m_counter->setAlignment(Qt::AlignRight);
    applyTextStyle(m_counter, [](const QWidget *w) {
        TextStyle style;
        style.size = 12;
        style.color = VelminaColors::of(w).textSec;
        return style;
    });
    form->addWidget(m_counter);
    // Also runs when `sync()` clears the field, which brings the counter back to 0/300 for a new
    // invitation.
    connect(m_comment, &QPlainTextEdit::textChanged, this,
            [this] { m_counter->setText(QStringLiteral("%1/%2").arg(m_comment->text().size()).arg(kCommentLimit)); });
    auto *send = new VelminaFilledButton(l10n::tr(QStringLiteral("Отправить")), [this] { submit(); });
    send->setObjectName(QStringLiteral("call-feedback-send"));
    m_send = send;
    form->addWidget(send);
    auto *close = new QToolButton;
    close->setObjectName(QStringLiteral("call-feedback-close"));
    close->setText(l10n::tr(QStringLiteral("Закрыть")));
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    whenThemed(close, [](QWidget *w) {
        QPalette palette = w->palette();
        palette.setColor(QPalette::ButtonText, VelminaColors::of(w).accent);
        w->setPalette(palette);
    });
    // Only tells the state; the overlay hides when `sync()` finds the feedback no longer visible.
    connect(close, &QToolButton::clicked, this, [this] {
        m_comment->clearFocus();
        m_state.calls().feedback().dismissCallFeedback();
    });
    m_close = close;
    form->addWidget(close, 0, Qt::AlignHCenter);

    m_thanks = new QWidget;
    m_thanks->setObjectName(QStringLiteral("call-feedback-thanks"));
    auto *thanks = new QVBoxLayout(m_thanks);
    thanks->setContentsMargins(0, 12, 0, 16);
    thanks->setSpacing(12);
    m_check = new FeedbackCheckMark(state.clock());
    m_check->setObjectName(QStringLiteral("call-feedback-check"));
    thanks->addWidget(m_check, 0, Qt::AlignHCenter);
    thanks->addWidget(feedbackTitle(l10n::tr(QStringLiteral("Спасибо!"))));
    thanks->addWidget(feedbackLabel(l10n::tr(QStringLiteral("Ваш отзыв поможет сделать\nзвонки ещё лучше")), true));
    m_switcher = new FeedbackSwitcher(state.clock(), m_form, m_thanks);
    cardColumn->addWidget(m_switcher);
    m_grow = new ClockTween(state.clock(), 1, QEasingCurve::OutBack, this);
    // Both calls are needed: `place()` moves the card's widget, and `update()` redraws its ground,
    // which this overlay paints from the card's geometry.
    connect(m_grow, &ClockTween::valueChanged, this, [this] {
        place();
        update();
    });

    // The overlay covers its parent without being in a layout, so it has to watch the parent's
    // resizing itself.
    if (parent)
        parent->installEventFilter(this);
    connect(&m_state, &AppState::changed, this, [this] { sync(); });
    sync();
}

// The coroutine and the close timer hold their own share of the `m_alive` flag. It outlives the
// overlay, and turning it false stops them from touching a destroyed object.
CallFeedbackOverlay::~CallFeedbackOverlay()
{
    *m_alive = false;
    if (m_closeTimer)
        m_closeTimer->cancel();
}

// Brings the overlay in line with the state and may run as often as the state changes. Resets and
// animations hang on transitions, not on the state alone; otherwise an unrelated change would wipe
// a half-written comment.
void CallFeedbackOverlay::sync()
{
    const CallFeedback &feedback = m_state.calls().feedback();
    const bool visible = feedback.callFeedbackVisible();
    const bool opening = visible && !m_wasVisible;
    if (opening) {
        // Each invitation starts afresh: no stars, no comment, the form.
        m_selector->setRating(0);
        m_comment->clear();
        m_showThanks = false;
        m_switcher->showNow(m_form);
        // Jumps to 0.94 first, so that the card grows from there to 1 each time it opens.
        m_grow->animateTo(0.94, Duration::zero());
        m_grow->animateTo(1, motion(kGrowTime));
    }
    m_wasVisible = visible;
    const bool sending = feedback.callFeedbackSending();
    // While an answer is on its way neither sending again nor closing is possible from the
    // buttons.
    m_send->setEnabled(!sending);
    m_close->setEnabled(!sending);
    m_send->setText(sending ? QStringLiteral("…") : l10n::tr(QStringLiteral("Отправить")));
    // Comparing with the child shown now lets the switch and the check mark start once, although
    // `m_showThanks` stays true through later calls.
    if (m_showThanks && m_switcher->shown() != m_thanks) {
        m_switcher->switchTo(m_thanks, motion(kSwitchTime));
        m_check->grow(motion(kCheckTime));
    }
    setVisible(visible);
    if (visible) {
        place();
        raise();
    }
    // The form covers the window: what is typed next goes into its comment,
    // not into the page beneath that held the keyboard.
    if (opening)
        m_comment->setFocus(Qt::OtherFocusReason);
}

// Refuses a rating of 0 with a short notice and ignores a call while an answer is being sent;
// otherwise it starts the sending and returns without waiting for it.
void CallFeedbackOverlay::submit()
{
    CallFeedback &feedback = m_state.calls().feedback();
    const int rating = m_selector->rating();
    if (rating == 0) {
        if (OverlayHost *host = OverlayHost::of(this))
            host->showSnack(l10n::tr(QStringLiteral("Выберите оценку от 1 до 5")));
        return;
    }
    if (feedback.callFeedbackSending())
        return;
    m_comment->clearFocus();
    // The coroutine can outlast this call, so the lambda captures nothing: the flag, the comment
    // and the rating come as parameters, which the coroutine keeps as its own copies.
    auto run = [](CallFeedbackOverlay *self, std::shared_ptr<bool> alive, CallFeedback &feedback, QString comment,
                  int rating) -> QCoro::Task<> {
        QCoro::Task<std::optional<QString>> sending = feedback.sendCallFeedback(comment, rating);
        const std::optional<QString> error = co_await std::move(sending);
        // The overlay may have been destroyed during the wait, so this test has to come before any
        // use of `self`.
        if (!*alive)
            co_return;
        // On an error the form stays with its stars and comment, so the user can send them again.
        if (error) {
            if (OverlayHost *host = OverlayHost::of(self))
                host->showSnack(*error);
            co_return;
        }
        self->m_showThanks = true;
        // Called directly, so the thank-you does not depend on another change of the state.
        self->sync();
        // An earlier timer is cancelled before its handle is replaced, so only the newest one
        // remains to close the overlay.
        if (self->m_closeTimer)
            self->m_closeTimer->cancel();
        self->m_closeTimer = self->m_state.clock().singleShot(kThanksTime, [self, alive] {
            if (*alive)
                self->m_state.calls().feedback().dismissCallFeedback();
        });
    };
    spawnDetached(run(this, m_alive, feedback, m_comment->text(), rating));
}

Duration CallFeedbackOverlay::motion(Duration duration) const { return reducedMotionDuration(this, duration); }

double CallFeedbackOverlay::cardScale() const { return m_grow->value(); }

double CallFeedbackOverlay::switchProgress() const { return m_switcher->progress(); }

double CallFeedbackOverlay::checkScale() const { return m_check->scale(); }

// Covers the parent and centres the card in it. In a window of 800 by 600 a card 460 high gets x =
// 195, y = 70 and a width of 410; a window 360 wide leaves a card of 328.
void CallFeedbackOverlay::place()
{
    if (QWidget *window = parentWidget())
        setGeometry(window->rect());
    const int width = std::min(kFeedbackCardWidth, this->width() - 32);
    // The wrapped texts make the height depend on the width, so the width is settled first.
    const int height = m_card->layout()->hasHeightForWidth() ? m_card->layout()->heightForWidth(width)
                                                             : m_card->sizeHint().height();
    // The top stays at least 16 down and the height at most the window's less 32, so a card too
    // tall for the window is limited to it.
    const QRectF full((this->width() - width) / 2.0, std::max(16, (this->height() - height) / 2), width,
                      std::min(height, this->height() - 32));
    // Growing in: the same card about its centre, drawn a little smaller.
    const double scale = m_grow ? m_grow->value() : 1.0;
    // At 0.94 a card of 410 by 460 becomes 385.4 by 432.4 about the same centre; the overshooting
    // ease takes it slightly past full size before it settles.
    const QSizeF size = full.size() * scale;
    m_card->setGeometry(QRectF(full.center() - QPointF(size.width() / 2, size.height() / 2), size).toRect());
}

// Answers false in every case, so the parent still handles its own events.
bool CallFeedbackOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        place();
    return false;
}

void CallFeedbackOverlay::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // `place()` sets this widget's geometry again, but to the same rectangle once it fills the
    // parent, so no endless chain of resizes follows.
    if (isVisible())
        place();
}

void CallFeedbackOverlay::mousePressEvent(QMouseEvent *event)
{
    // The backdrop only takes the focus away; it closes nothing.
    m_comment->clearFocus();
    // Accepting the press keeps it from passing on to the parent beneath.
    event->accept();
}

void CallFeedbackOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const VelminaColors &c = VelminaColors::of(this);
    const bool dark = c.bgBody.lightness() < 128;
    // The dimming is stronger on a dark theme: an alpha of 71 of 255 against 31 on a light one,
    // chosen by the lightness of the body colour.
    p.fillRect(rect(), QColor(0, 0, 0, qRound((dark ? 0.28 : 0.12) * 255)));
    QPainterPath card;
    // Drawn from the card's current geometry, so the ground and border follow its growth.
    card.addRoundedRect(QRectF(m_card->geometry()), 28, 28);
    p.fillPath(card, c.surface);
    QColor border = c.border;
    border.setAlphaF(0.4);
    p.setPen(QPen(border, 1));
    p.drawPath(card);
}

} // namespace velmina
