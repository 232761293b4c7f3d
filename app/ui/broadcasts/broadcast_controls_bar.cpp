/*
 * Turns one set of broadcast inputs into two lists of models, four buttons for the bar and a
 * varying number of rows for the sheet behind the last button. The bar creates its buttons once
 * and later changes only their models, so a button's action is looked up at the moment of the
 * click. A click goes through press(), which runs a callback or starts a coroutine; the sheet
 * closes with the chosen action as an integer, which openMore() reads back and gives to
 * dispatch(). Coroutines here can outlast the bar, so what they need after a wait is copied into
 * locals first.
 */
#include "ui/broadcasts/broadcast_controls_bar.h"

#include "l10n/tr.h"
#include "theme/color_utils.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "ui/broadcasts/broadcast_glyphs.h"
#include "ui/calls/call_controls.h"
#include "ui/glass/clock_tween.h"
#include "ui/glass/glass_surface.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/velmina_dialog.h"
#include "utils/async.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace velmina {

namespace {

namespace g = broadcast_glyphs;

// Used for painting, for sizeHint() and for the bar's minimum item width, so the three agree.
// setPixelSize() rejects zero and below, hence the floor of 1.
QFont controlLabelFont(const QWidget *widget)
{
    QFont font = widget->font();
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(textScalerOf(widget).scale(13)))));
    font.setWeight(QFont::Medium);
    return font;
}

// One row of the "Ещё" sheet: icon, label, chevron; closes the sheet with
// its action.
class MoreRow final : public QAbstractButton {
public:
    // The row runs nothing itself. It closes the layer around it with its action as the result,
    // and the code waiting in openMore() does the work once the sheet has closed.
    MoreRow(BroadcastMoreRowModel model, QWidget *parent) : QAbstractButton(parent), m_model(std::move(model))
    {
        setText(m_model.label);
        setAccessibleName(m_model.label);
        setObjectName(broadcastMoreActionName(m_model.action));
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(this, &QAbstractButton::clicked, this,
                [this] { closeEnclosingLayer(this, static_cast<int>(m_model.action)); });
    }
    // At least 52 high for a comfortable target; larger text grows the row, keeping 12 pixels
    // above and below.
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(labelFont());
        return {320, std::max(52, metrics.height() + 24)};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &colors = VelminaColors::of(this);
        const QColor tone = m_model.destructive ? themeOf(this).scheme.error : colors.textMain;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (underMouse() || hasFocus()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(withOpacity(tone, 0.06));
            painter.drawRoundedRect(QRectF(rect()).adjusted(6, 2, -6, -2), 12, 12);
        }
        const double mid = height() / 2.0;
        VelminaIcons::paint(painter, QRectF(20, mid - 11, 22, 22), m_model.icon, tone);
        painter.setFont(labelFont());
        painter.setPen(tone);
        // In a row 320 wide the icon spans 20 to 42, the label 56 to 276 and the chevron 284 to
        // 302. The clamp covers rows narrower than the 100 pixels taken by both sides.
        const QRectF textRect(56, 0, std::max(0, width() - 56 - 44), height());
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(text(), Qt::ElideRight, int(textRect.width())));
        VelminaIcons::paint(painter, QRectF(width() - 36, mid - 9, 18, 18), g::chevron(), colors.textSec);
    }

private:
    QFont labelFont() const
    {
        QFont font = this->font();
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(textScalerOf(this).scale(15)))));
        font.setWeight(QFont::Medium);
        return font;
    }
    BroadcastMoreRowModel m_model;
};

class SheetDivider final : public QWidget {
public:
    using QWidget::QWidget;
    // Nine pixels hold the one-pixel line at y = 4 with four free pixels on either side.
    QSize sizeHint() const override { return {100, 9}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(QRectF(20, 4, width() - 40, 1), VelminaColors::of(this).border);
    }
};

// The sheet's rounded panel.
class MorePanel final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The panel is drawn 8 pixels in from the left, right and bottom of the widget, so it seems to
    // float. The layout in openMore() has to respect this inset with its own margins.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        const VelminaColors &colors = VelminaColors::of(this);
        painter.setBrush(colors.raised());
        painter.drawRoundedRect(QRectF(rect()).adjusted(8, 0, -8, -8), 24, 24);
        // The drag handle, on the panel itself: the sheet around it is clear.
        painter.setBrush(withOpacity(colors.textSec, 0.4));
        // The handle covers y = 8 to 12, inside the top margin of 20 that openMore() leaves free
        // of rows.
        painter.drawRoundedRect(QRectF(width() / 2.0 - 18, 8, 36, 4), 2, 2);
    }
};

} // namespace

// Returns exactly four models in a fixed slot order: microphone or hand, camera or source or
// reaction, comments, more. setInputs() matches models to existing buttons by index, so a branch
// that adds or drops one would shift the rest or lose a control.
std::vector<BroadcastPrimaryControlModel> broadcastPrimaryControlModels(const BroadcastControlsInputs &in)
{
    using A = BroadcastPrimaryAction;
    std::vector<BroadcastPrimaryControlModel> out;
    if (in.onStage()) {
        // The last two values of a model are active and disabled. A live microphone is the active
        // one; a muted one is shown plain, with the label naming what a tap will do.
        if (in.muted)
            out.push_back({A::toggleMute, l10n::tr(QStringLiteral("Включить")), g::microphoneOff(), false, false});
        else
            out.push_back({A::toggleMute, l10n::tr(QStringLiteral("Микрофон")), g::microphone(), true, false});
    } else if (in.joinRequestsOpen) {
        out.push_back({A::raiseHand, l10n::tr(QStringLiteral("Поднять руку")), g::raisedHand(), false, false});
    } else {
        // Closed requests keep the slot filled with a disabled button, so the bar does not change
        // its layout.
        out.push_back({A::requestsClosed, l10n::tr(QStringLiteral("Запросы закрыты")), g::raisedHand(), false, true});
    }
    // Video wins over the source button when both conditions hold. The source and the reactions
    // stay reachable in the sheet.
    if (in.videoStage())
        out.push_back({A::toggleCamera, l10n::tr(QStringLiteral("Камера")), in.cameraOn ? g::camera() : g::cameraOff(),
                       in.cameraOn, false});
    else if (in.onStage())
        out.push_back({A::media, l10n::tr(QStringLiteral("Источник")), g::screenSource(), false, false});
    else
        out.push_back({A::reaction, l10n::tr(QStringLiteral("Реакция")), g::reaction(), false, false});
    // Someone who can manage the broadcast keeps this button even with comments off; for others it
    // is disabled then.
    out.push_back({A::comments, l10n::tr(QStringLiteral("Комментарии")), g::comment(), false,
                   !in.commentsEnabled && !in.canManage});
    out.push_back({A::more, l10n::tr(QStringLiteral("Ещё")), g::more(), false, false});
    return out;
}

// Gives each sheet row a stable object name that does not depend on the interface language. A
// value outside the enum yields an empty string.
QString broadcastMoreActionName(BroadcastMoreAction action)
{
    switch (action) {
    case BroadcastMoreAction::questions: return QStringLiteral("BroadcastMoreAction.questions");
    case BroadcastMoreAction::reaction: return QStringLiteral("BroadcastMoreAction.reaction");
    case BroadcastMoreAction::toggleCamera: return QStringLiteral("BroadcastMoreAction.toggleCamera");
    case BroadcastMoreAction::media: return QStringLiteral("BroadcastMoreAction.media");
    case BroadcastMoreAction::settings: return QStringLiteral("BroadcastMoreAction.settings");
    case BroadcastMoreAction::leave: return QStringLiteral("BroadcastMoreAction.leave");
    case BroadcastMoreAction::end: return QStringLiteral("BroadcastMoreAction.end");
    }
    return {};
}

// Questions, reactions and leaving are present for everyone; the other rows depend on the inputs.
// The order here is the order on screen, with the destructive rows at the end.
std::vector<BroadcastMoreRowModel> broadcastMoreRowModels(const BroadcastControlsInputs &in)
{
    using M = BroadcastMoreAction;
    std::vector<BroadcastMoreRowModel> out;
    out.push_back({M::questions, l10n::tr(QStringLiteral("Вопросы")), g::questions(), false});
    out.push_back({M::reaction, l10n::tr(QStringLiteral("Реакции")), g::reaction(), false});
    // Label and icon show what the tap will do, so a running camera gets the crossed-out icon. The
    // bar's button does the opposite and shows the current state.
    if (in.videoStage())
        out.push_back({M::toggleCamera,
                       in.cameraOn ? l10n::tr(QStringLiteral("Скрыть камеру")) : l10n::tr(QStringLiteral("Включить камеру")),
                       in.cameraOn ? g::cameraOff() : g::camera(), false});
    if (in.onStage())
        out.push_back({M::media, l10n::tr(QStringLiteral("Источник трансляции")), g::screenSource(), false});
    if (in.canManage)
        out.push_back({M::settings, l10n::tr(QStringLiteral("Настройки эфира")), g::settings(), false});
    out.push_back({M::leave, l10n::tr(QStringLiteral("Выйти из эфира")), g::leave(), true});
    if (in.canEnd)
        out.push_back({M::end, l10n::tr(QStringLiteral("Завершить эфир для всех")), g::end(), true});
    return out;
}

// ---- one button

BroadcastPrimaryControl::BroadcastPrimaryControl(BroadcastPrimaryControlModel model, Clock *clock, QWidget *parent)
    : QAbstractButton(parent)
    , m_model(std::move(model))
{
    setObjectName(QStringLiteral("broadcast-primary-control"));
    setCheckable(true);
    // Without a clock there is no tween, and shownFill() then goes straight to the final colour.
    if (clock) {
        m_motion = new ClockTween(*clock, 1.0, QEasingCurve::InOutCubic, this);
        connect(m_motion, &ClockTween::valueChanged, this, qOverload<>(&QWidget::update));
    }
    // The toggled state shows only what the bar was built with.
    connect(this, &QAbstractButton::toggled, this, [this](bool) {
        // Qt flips a checkable button before it emits clicked. For an active control the click
        // sets unchecked, this handler restores checked, and then clicked arrives; the look
        // changes only when setModel() brings a new state.
        if (isChecked() != m_model.active) {
            // Blocked so that the correction does not emit toggled again.
            const QSignalBlocker quiet(this);
            setChecked(m_model.active);
        }
    });
    apply();
}

void BroadcastPrimaryControl::setModel(BroadcastPrimaryControlModel model)
{
    // Sampled before the model is replaced, because shownFill() reads m_model. If an earlier
    // change is still running, this is the mixed colour of that moment, so the new change starts
    // without a jump.
    const QColor from = shownFill();
    const bool lookChanged = model.active != m_model.active || model.disabled != m_model.disabled;
    m_model = std::move(model);
    apply();
    // A new label or icon alone does not animate, since the circle's colour depends on the active
    // and disabled flags.
    if (lookChanged && m_motion) {
        m_fromFill = from;
        // The first call rewinds to 0 with no duration, the second runs forward to 1; without the
        // rewind a finished tween would already stand at its goal.
        m_motion->animateTo(0.0, Duration::zero());
        m_motion->animateTo(1.0, reducedMotionDuration(this, kFillChange));
    }
    update();
}

void BroadcastPrimaryControl::apply()
{
    setText(m_model.label);
    setToolTip(m_model.label);
    setAccessibleName(m_model.label);
    {
        // Keeps a change that comes from the model from being announced as a toggle.
        const QSignalBlocker quiet(this);
        setChecked(m_model.active);
    }
    setEnabled(!m_model.disabled);
    setCursor(m_model.disabled ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

// Mixes the old fill into the new one channel by channel, alpha included. Halfway from an idle
// fill at 0.08 to an active one at 0.16 the alpha is 0.12. An invalid m_fromFill means that no
// animated change has happened yet.
QColor BroadcastPrimaryControl::shownFill() const
{
    const double t = m_motion ? m_motion->value() : 1.0;
    if (t >= 1.0 || !m_fromFill.isValid())
        return circleFill();
    const QColor a = m_fromFill.toRgb();
    const QColor b = circleFill().toRgb();
    const auto mix = [t](double x, double y) { return x + (y - x) * t; };
    return QColor::fromRgbF(float(mix(a.redF(), b.redF())), float(mix(a.greenF(), b.greenF())),
                            float(mix(a.blueF(), b.blueF())), float(mix(a.alphaF(), b.alphaF())));
}

QColor BroadcastPrimaryControl::foreground() const
{
    const VelminaColors &colors = VelminaColors::of(this);
    if (m_model.disabled)
        return colors.mutedText();
    return m_model.active ? colors.accent : colors.textMain;
}

// An active fill takes precedence over the disabled one. Idle controls use the text colour at
// 0.08, disabled ones at 0.04.
QColor BroadcastPrimaryControl::circleFill() const
{
    const VelminaColors &colors = VelminaColors::of(this);
    if (m_model.active)
        return withOpacity(colors.accent, 0.16);
    return withOpacity(colors.textMain, m_model.disabled ? 0.04 : 0.08);
}

QSize BroadcastPrimaryControl::sizeHint() const
{
    const QFontMetrics metrics(controlLabelFont(this));
    // The label line is made 1.125 times the font's height and rounded up: 15 becomes 17, for a
    // total of 4 + 48 + 6 + 17 + 4 = 79.
    const int line = static_cast<int>(std::ceil(metrics.height() * 1.35 / 1.2));
    return {8 + std::max(48, metrics.horizontalAdvance(text())), 4 + 48 + 6 + line + 4};
}

void BroadcastPrimaryControl::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor tone = foreground();
    QColor fill = shownFill();
    // Hover and focus raise the current alpha by 0.06, from 0.08 to about 0.14 for an idle
    // control. Starting from shownFill() lets the highlight follow a running change.
    if (!m_model.disabled && (underMouse() || hasFocus()))
        fill = withOpacity(tone, std::min(1.0, fill.alphaF() + 0.06));
    const QRectF circle(width() / 2.0 - 24, 4, 48, 48);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(circle);
    VelminaIcons::paint(painter, QRectF(circle.center() - QPointF(12, 12), QSizeF(24, 24)), m_model.icon, tone);
    painter.setFont(controlLabelFont(this));
    painter.setPen(tone);
    // The label starts 6 pixels under the circle, at y = 58, and a label too long for the button
    // is cut with an ellipsis.
    const QRectF label(2, circle.bottom() + 6, width() - 4, height() - circle.bottom() - 6);
    painter.drawText(label, Qt::AlignHCenter | Qt::AlignTop,
                     painter.fontMetrics().elidedText(text(), Qt::ElideRight, int(label.width())));
}

// ---- the bar

ChannelBroadcastPrimaryControls::ChannelBroadcastPrimaryControls(BroadcastControlsInputs inputs,
                                                                 BroadcastControlsActions actions, Clock *clock,
                                                                 QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("broadcast-controls"));
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    GlassSurfaceOptions look;
    look.borderRadius = CornerRadii{24, 24, 0, 0};
    // Created without a parent; adding it to the outer layout below makes the bar its owner.
    auto *surface = new VelminaGlassSurface(look);
    surface->setObjectName(QStringLiteral("broadcast-controls-surface"));
    auto *inner = new QHBoxLayout(surface);
    inner->setContentsMargins(4, 10, 4, 14);
    m_layout = new VelminaCallControlsLayout(minimumItemWidth());
    for (const BroadcastPrimaryControlModel &model : broadcastPrimaryControlModels(m_inputs)) {
        auto *control = new BroadcastPrimaryControl(model, clock);
        // The action is read from the control at click time. Capturing it here would keep the
        // first one, and after setInputs() a button showing the camera could still send a
        // reaction.
        connect(control, &QAbstractButton::clicked, this, [this, control] { press(control->model().action); });
        m_controls.push_back(control);
        m_layout->addControl(control);
    }
    inner->addWidget(m_layout, 1);
    outer->addWidget(surface, 1);
    m_surface = surface;
}

// Flips the flag shared with a waiting openMore(), which holds its own reference and can read it
// after the bar is gone.
ChannelBroadcastPrimaryControls::~ChannelBroadcastPrimaryControls() { *m_alive = false; }

// Updates the existing buttons in place, which keeps focus and running colour changes. An open
// sheet keeps the rows it was built with, but its choice runs the callbacks set here most
// recently.
void ChannelBroadcastPrimaryControls::setInputs(BroadcastControlsInputs inputs, BroadcastControlsActions actions)
{
    m_inputs = std::move(inputs);
    m_actions = std::move(actions);
    const std::vector<BroadcastPrimaryControlModel> models = broadcastPrimaryControlModels(m_inputs);
    for (std::size_t i = 0; i < models.size() && i < m_controls.size(); ++i)
        m_controls[i]->setModel(models[i]);
}

void ChannelBroadcastPrimaryControls::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Wide windows keep the bar to a readable 560, centred.
    const int wanted = width() >= 600 ? 560 : QWIDGETSIZE_MAX;
    // Set only when it differs, since a new maximum width invalidates the layout and would cause
    // needless work at each resize step.
    if (m_surface && m_surface->maximumWidth() != wanted)
        m_surface->setMaximumWidth(wanted);
}

// One label sets the minimum for all four slots, measured in the font the buttons paint with, plus
// 8 pixels. The constructor hands the result to the layout.
double ChannelBroadcastPrimaryControls::minimumItemWidth() const
{
    const QFontMetricsF metrics(controlLabelFont(this));
    return metrics.horizontalAdvance(l10n::tr(QStringLiteral("Комментарии"))) + 8;
}

// Compares with the translated text now shown, so the label to ask for changes with language and
// state. Returns null when no button carries it.
BroadcastPrimaryControl *ChannelBroadcastPrimaryControls::control(const QString &label) const
{
    for (BroadcastPrimaryControl *c : m_controls)
        if (c->text() == label)
            return c;
    return nullptr;
}

void ChannelBroadcastPrimaryControls::press(BroadcastPrimaryAction action)
{
    using A = BroadcastPrimaryAction;
    // A callback the screen did not set is skipped, since calling an empty std::function throws.
    const auto run = [](const std::function<void()> &callback) {
        if (callback)
            callback();
    };
    switch (action) {
    case A::toggleMute: run(m_actions.onToggleMute); break;
    // A click handler cannot wait, so coroutines are started detached.
    case A::raiseHand: spawnDetached(raiseHand()); break;
    // Its button is disabled and emits no clicks; the case keeps the switch complete.
    case A::requestsClosed: break;
    case A::toggleCamera: run(m_actions.onToggleCamera); break;
    case A::media: run(m_actions.onMedia); break;
    case A::reaction: run(m_actions.onReaction); break;
    case A::comments: run(m_actions.onComments); break;
    case A::more: spawnDetached(openMore()); break;
    }
}

// An answer without a value has nothing to report; a text goes to onError. After the wait only
// locals are used, so the bar may be gone by then.
QCoro::Task<> ChannelBroadcastPrimaryControls::raiseHand()
{
    if (!m_actions.onRaiseHand)
        co_return;
    // The callbacks outlive the bar's rebuild: the answer is handed on even
    // when a newer bar stands here by then.
    const std::function<void(QString)> onError = m_actions.onError;
    auto asking = m_actions.onRaiseHand();
    const std::optional<QString> error = co_await std::move(asking);
    if (error && onError)
        onError(*error);
}

QCoro::Task<> ChannelBroadcastPrimaryControls::openMore()
{
    // Copied into the coroutine before the wait, because reading m_alive afterwards would itself
    // need a living bar.
    const std::shared_ptr<bool> alive = m_alive;
    auto *sheet = new MorePanel;
    sheet->setObjectName(QStringLiteral("broadcast-more-sheet"));
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(8, 20, 8, 18);
    column->setSpacing(0);
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    for (const BroadcastMoreRowModel &row : broadcastMoreRowModels(m_inputs)) {
        // The divider belongs to the leave row, so it stands before the destructive group
        // whichever optional rows come earlier.
        if (row.action == BroadcastMoreAction::leave) {
            auto *divider = new SheetDivider;
            divider->setObjectName(QStringLiteral("broadcast-more-divider"));
            rows->addWidget(divider);
        }
        rows->addWidget(new MoreRow(row, list));
    }
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the colour of MorePanel show through behind the rows.
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(list);
    // Short lists get their full height and long ones scroll from 420 on. All seven rows at 52
    // plus the divider make 7 * 52 + 9 = 373, so scrolling starts with larger text.
    scroll->setMinimumHeight(std::min(list->sizeHint().height(), 420));
    column->addWidget(scroll, 1);
    // The sheet's own background is clear because MorePanel paints the rounded panel and the gap
    // around it.
    auto showing = showAdaptiveModalSheet(this, sheet,
                                          {.backgroundColor = QColor(Qt::transparent), .useSafeArea = true});
    const std::optional<QVariant> chosen = co_await std::move(showing);
    // No value means the sheet closed without a choice. The flag must be tested before
    // isVisible(), which touches the bar; a bar that is hidden by now drops the choice.
    if (!chosen || !*alive || !isVisible())
        co_return;
    auto running = dispatch(static_cast<BroadcastMoreAction>(chosen->toInt()));
    co_await std::move(running);
}

QCoro::Task<> ChannelBroadcastPrimaryControls::dispatch(BroadcastMoreAction action)
{
    // A copy in the coroutine frame: setInputs() may replace m_actions, or the bar may go, while
    // leaving or ending is awaited, and the callback must not be destroyed under its running task.
    const BroadcastControlsActions actions = m_actions;
    const auto run = [](const std::function<void()> &callback) {
        if (callback)
            callback();
    };
    switch (action) {
    case BroadcastMoreAction::questions: run(actions.onQuestions); break;
    case BroadcastMoreAction::reaction: run(actions.onReaction); break;
    case BroadcastMoreAction::toggleCamera: run(actions.onToggleCamera); break;
    case BroadcastMoreAction::media: run(actions.onMedia); break;
    case BroadcastMoreAction::settings: run(actions.onSettings); break;
    // Leaving and ending return tasks and are awaited, so the coroutine finishes after them; the
    // other actions return at once.
    case BroadcastMoreAction::leave:
        if (actions.onLeave) {
            auto leaving = actions.onLeave();
            co_await std::move(leaving);
        }
        break;
    case BroadcastMoreAction::end:
        if (actions.onEnd) {
            auto ending = actions.onEnd();
            co_await std::move(ending);
        }
        break;
    }
}

} // namespace velmina
