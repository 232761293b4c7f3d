/*
 * Turns a looping value of 0..1 into a moment of the scene, builds the frame for that moment on
 * every paint and scales it to the widget. MotionLoop drives it all: its value changes request
 * repaints, its running state decides whether the play badge shows, and clicks and the app's
 * lifecycle hold, release or disable it. Frames are not cached, so seconds(), the seam fade and
 * the bar all follow from the loop's current value.
 */
#include "ui/feature_demo/feature_demo_player.h"

#include "l10n/tr.h"
#include "platform/app_lifecycle.h"
#include "state/app_state.h"
#include "state/settings/appearance_settings.h"
#include "theme/theme_scope.h"
#include "ui/glass/motion_loop.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <algorithm>
#include <chrono>

namespace velmina {

namespace {

constexpr double kMaxWidth = 420;
constexpr double kRadius = 22;
constexpr double kBar = 3;
// Seconds of fade on each side of the point where the loop starts over.
constexpr double kSeam = 0.32;

double easeInOut(double p) { return demoEase(DemoCurve::easeInOutCubic, p); }

} // namespace

// `scene` is moved into m_scene, so everything after that reads m_scene. It must stay declared
// before m_loop, whose initialiser takes the loop's length from it. That length is raised to at
// least one second.
FeatureDemoPlayer::FeatureDemoPlayer(DemoScene scene, Deps deps, std::optional<int> repeatCount, QWidget *parent)
    : QAbstractButton(parent)
    , m_scene(std::move(scene))
    , m_deps(deps)
    , m_repeat(repeatCount)
    // The performance settings' lowest motion (where a new install starts)
    // does not still it: a demonstration is what the person opened to see.
    // Only the window's reduced motion (the system's animations off) does.
    , m_loop(new MotionLoop(this, deps.clock, nullptr, std::chrono::seconds(std::max(1, m_scene.loopSeconds))))
{
    setObjectName(QStringLiteral("feature-demo-player"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setMaximumWidth(int(kMaxWidth));
    setAccessibleName(l10n::trFormat(QStringLiteral("Демонстрация: {0}. {1}"), {m_scene.title, m_scene.subtitle}));
    setAccessibleDescription(l10n::tr(QStringLiteral("Анимация")));
    m_loop->setRestValue(kDemoStillFrame);
    if (m_repeat)
        m_loop->setPasses(*m_repeat, kDemoStillFrame);
    connect(m_loop, &MotionLoop::valueChanged, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::clicked, this, &FeatureDemoPlayer::toggle);
    // The signal only reports later changes, so the present state is applied once by hand. Without
    // a lifecycle the loop is never disabled from here.
    if (m_deps.lifecycle) {
        connect(m_deps.lifecycle, &AppLifecycle::stateChanged, this, &FeatureDemoPlayer::followLifecycle);
        followLifecycle();
    }
}

FeatureDemoPlayer::~FeatureDemoPlayer() = default;

// Reached only when m_deps.lifecycle is set, which is why it isn't checked. Every state but hidden
// enables the loop.
void FeatureDemoPlayer::followLifecycle()
{
    m_loop->setEnabled(m_deps.lifecycle->state() != LifecycleState::hidden);
}

double FeatureDemoPlayer::value() const { return m_loop->value(); }

bool FeatureDemoPlayer::isRunning() const { return m_loop->isRunning(); }

void FeatureDemoPlayer::toggle()
{
    if (m_loop->isRunning()) {
        m_loop->hold();
    } else {
        // A resumed limited run counts its passes afresh. A click plays it
        // even where motion rests by itself: the person asked for it.
        if (m_repeat)
            m_loop->setPasses(*m_repeat, kDemoStillFrame);
        m_loop->release(true);
    }
    update();
}

// A scene without a builder yields an empty frame of the stage's size, so painting still works and
// shows the bare background.
DemoFrame FeatureDemoPlayer::frame() const
{
    if (!m_scene.builder)
        return {kDemoStage, {}};
    const double total = m_scene.loopSeconds;
    const DemoKit kit = DemoKit::forWidget(this, seconds(), total);
    return m_scene.builder(m_deps.state ? kit.withBubbleStyle(m_deps.state->appearance().messageBubbleStyle()) : kit);
}

double FeatureDemoPlayer::seamFade() const
{
    const double t = seconds(), total = m_scene.loopSeconds;
    // The larger of two ramps, one falling after the start and one rising before the end. In a 6 s
    // loop, t = 0.16 and t = 5.84 both give 0.5 before easing, and t = 3 gives a negative value,
    // hence 0. The cover is full at the seam, which hides the jump from last frame to first.
    const double f = std::max(1 - t / kSeam, 1 - (total - t) / kSeam);
    return f > 0 ? easeInOut(std::clamp(f, 0.0, 1.0)) : 0;
}

double FeatureDemoPlayer::barShare() const { return std::max(0.001, value()); }

int FeatureDemoPlayer::heightForWidth(int width) const
{
    const double w = std::min<double>(width, kMaxWidth);
    // Width 340 gives 300 + 3 = 303; width 420 gives 373.6, rounded up to 374 so that the bar
    // isn't cut off. paintEvent works out the stage by the same formula, and the two have to
    // change together.
    return int(std::ceil(w * kDemoStage.height() / kDemoStage.width() + kBar));
}

QSize FeatureDemoPlayer::sizeHint() const { return {int(kMaxWidth), heightForWidth(int(kMaxWidth))}; }

void FeatureDemoPlayer::paintEvent(QPaintEvent *)
{
    const VelminaColors &colors = VelminaColors::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double width = std::min<double>(this->width(), kMaxWidth);
    const double stageHeight = width * kDemoStage.height() / kDemoStage.width();
    const QRectF whole((this->width() - width) / 2, 0, width, stageHeight + kBar);
    const QRectF stage(whole.topLeft(), QSizeF(width, stageHeight));
    QPainterPath clip;
    clip.addRoundedRect(whole, kRadius, kRadius);
    // The rounded clip covers stage and bar as one shape, so the bar's lower corners are rounded
    // too.
    painter.setClipPath(clip);
    painter.fillRect(stage, colors.bgBody);
    paintDemoFrame(painter, frame(), stage);
    if (const double fade = seamFade(); fade > 0) {
        QColor cover = colors.bgBody;
        cover.setAlphaF(float(fade));
        painter.fillRect(stage, cover);
    }
    // Drawn after the seam's cover, so the badge stays visible when the loop is paused in the
    // middle of a fade.
    if (!isRunning()) {
        const QPointF centre = stage.center();
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgbF(0, 0, 0, 0.42f));
        painter.drawEllipse(centre, 29, 29);
        VelminaIcons::paint(painter, QRectF(centre - QPointF(13, 13), QSizeF(26, 26)), hugeIcon(0xF5E8), Qt::white);
    }
    const QRectF bar(stage.left(), stage.bottom(), width, kBar);
    QColor track = themeOf(this).components.divider.color;
    track.setAlphaF(track.alphaF() * 0.5f);
    painter.fillRect(bar, track);
    painter.fillRect(QRectF(bar.left(), bar.top(), bar.width() * barShare(), kBar), colors.accent);
}

} // namespace velmina
