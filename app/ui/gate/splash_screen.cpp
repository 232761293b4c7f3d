/*
 * Paints the whole page by hand from a few numbers that timers and animations change. The entrance
 * animation moves m_progress from 0 to 1, and the opacity, scale and offset getters each map a
 * part of that run onto a curve. The slow-start timer on the injected clock turns on the hint, its
 * ring timer and its fade. Each change is stored in a member and followed by update(), so
 * paintEvent only reads state.
 */
#include "ui/gate/splash_screen.h"

#include "l10n/tr.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_icons.h"

#include <QtCore/QEasingCurve>
#include <QtCore/QFile>
#include <QtCore/QVariantAnimation>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtSvg/QSvgRenderer>

#include <cmath>

namespace velmina {

namespace {

constexpr double kLogoSide = 142;
constexpr double kLogoRadius = 30;

// The value of a curve over a part [from, to] of the controller's run.
double interval(double t, double from, double to, QEasingCurve::Type curve)
{
    // The clamp holds the result at the curve's start before `from` and at its end after `to`. For
    // t = 0.28 over 0 to 0.56 the local value is 0.5, which OutCubic turns into 0.875.
    const double local = std::clamp((t - from) / (to - from), 0.0, 1.0);
    return QEasingCurve(curve).valueForProgress(local);
}

} // namespace

QString SplashScreen::defaultLogoAsset(bool dark)
{
    return dark ? QStringLiteral(":/velmina/images/splash_logo_dark.svg")
                : QStringLiteral(":/velmina/images/splash_logo_light.svg");
}

SplashScreen::SplashScreen(Clock &clock, LogoAsset logo, QWidget *parent)
    : NavigatorPage(parent)
    , m_clock(clock)
    , m_logo(std::move(logo))
{
    setObjectName(QStringLiteral("SplashScreen"));
    auto *controller = new QVariantAnimation(this);
    controller->setDuration(int(std::chrono::duration_cast<std::chrono::milliseconds>(kEntrance).count()));
    controller->setStartValue(0.0);
    controller->setEndValue(1.0);
    connect(controller, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_progress = value.toDouble();
        update();
    });
    m_controller = controller;
    controller->start();
    // The clock's callback is not bound to this object as the connection above is, so it reaches
    // the page through a guarded pointer and returns if the page is gone.
    QPointer<SplashScreen> self(this);
    m_slowStartTimer = m_clock.singleShot(kSlowStart, [self] {
        if (!self)
            return;
        self->m_slowStartHint = true;
        // The ring turns for as long as the hint shows, on the page's clock.
        SplashScreen *page = self;
        // This callback holds a plain pointer to the page and relies on the destructor cancelling
        // m_spinTimer.
        self->m_spinTimer = self->m_clock.repeating(kSpinStep, [page] {
            // A step is 5.76 degrees. After 63 steps the sum is 362.88, which wraps to 2.88, so
            // the angle stays below 360.
            page->m_spin = std::fmod(page->m_spin + kSpinDegreesPerStep, 360.0);
            page->update();
        });
        const Duration fade = reducedMotionDuration(self, kHintFade);
        // With no time to fade there is nothing to animate: the hint goes straight to full
        // opacity.
        if (fade == Duration::zero()) {
            self->m_hintOpacity = 1;
            self->update();
            return;
        }
        auto *animation = new QVariantAnimation(self);
        animation->setDuration(int(std::chrono::duration_cast<std::chrono::milliseconds>(fade).count()));
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
        SplashScreen *screen = self;
        connect(animation, &QVariantAnimation::valueChanged, screen, [screen](const QVariant &v) {
            screen->m_hintOpacity = v.toDouble();
            screen->update();
        });
        self->m_hintFade = animation;
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

SplashScreen::~SplashScreen()
{
    if (m_slowStartTimer)
        m_slowStartTimer->cancel();
    // Empty unless the slow-start callback has run, hence the test.
    if (m_spinTimer)
        m_spinTimer->cancel();
}

void SplashScreen::showEvent(QShowEvent *event)
{
    NavigatorPage::showEvent(event);
    // Once: reduced motion shows the final frame at once.
    if (m_motionChecked)
        return;
    m_motionChecked = true;
    // Looked up on show because the constructor may run before the page has a parent.
    const MediaSettings *media = MediaSettings::nearest(this);
    if (media && media->reducedMotion() && m_controller) {
        m_controller->setCurrentTime(m_controller->duration());
        m_controller->stop();
        // Set outright, so the getters give their final values whatever the jump above delivered.
        m_progress = 1;
        update();
    }
}

// Full after 56% of the entrance, 756 ms of 1350.
double SplashScreen::logoOpacity() const
{
    return interval(m_progress, 0.0, 0.56, QEasingCurve::OutCubic);
}

// OutBack overshoots its end, so the logo grows from 0.86 to slightly above 1 and settles at 1
// after 72% of the run.
double SplashScreen::logoScale() const
{
    return 0.86 + 0.14 * interval(m_progress, 0.0, 0.72, QEasingCurve::OutBack);
}

double SplashScreen::titleOpacity() const
{
    return interval(m_progress, 0.34, 0.9, QEasingCurve::OutCubic);
}

// Uses the same span and curve as titleOpacity, so the slide and the fade end together. With a 25
// px font the title is 26.25 px high and starts about 8.9 px low.
double SplashScreen::titleOffset() const
{
    return 0.34 * (1 - interval(m_progress, 0.34, 0.9, QEasingCurve::OutCubic));
}

// Asks for the path of the current theme at each call, so a switch between dark and light is
// picked up. An empty path, a missing file or an SVG that does not parse gives false.
bool SplashScreen::logoLoaded() const
{
    const QString path = m_logo(themeOf(this).dark);
    return !path.isEmpty() && QFile::exists(path) && QSvgRenderer(path).isValid();
}

void SplashScreen::paintEvent(QPaintEvent *)
{
    const VelminaTheme &theme = themeOf(this);
    const VelminaColors &colors = theme.colors;
    const bool dark = theme.dark;
    const QColor titleColor = dark ? Qt::white : Qt::black;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.fillRect(rect(), colors.bgBody);

    const double scale = textScaleOf(this);
    QFont titleFont = theme.textTheme.headlineSmall.font(scale);
    titleFont.setPixelSize(qRound(25 * scale));
    titleFont.setWeight(QFont::ExtraBold);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 3.2);
    const QFontMetricsF titleMetrics(titleFont);
    const double titleHeight = titleFont.pixelSize() * 1.05;
    QFont hintFont = theme.textTheme.bodySmall.font(scale);
    hintFont.setWeight(QFont::Medium);
    // The gap, ring, second gap and text line of the hint. It counts in full as soon as the hint
    // is on, not with its opacity, so the column moves up once by half this height and then stays
    // put during the fade.
    const double hintHeight = m_slowStartHint ? 28 + 20 + 10 + QFontMetricsF(hintFont).height() : 0;
    const double columnHeight = kLogoSide + 28 + titleHeight + hintHeight;
    double y = (height() - columnHeight) / 2;
    const double cx = width() / 2.0;

    // The logo, scaled and faded in.
    p.save();
    p.setOpacity(logoOpacity());
    p.translate(cx, y + kLogoSide / 2);
    p.scale(logoScale(), logoScale());
    // Centred on the origin, which the translation put at the logo's middle, so the scale works
    // about that middle.
    const QRectF logo(-kLogoSide / 2, -kLogoSide / 2, kLogoSide, kLogoSide);
    QPainterPath clip;
    clip.addRoundedRect(logo, kLogoRadius, kLogoRadius);
    if (logoLoaded()) {
        p.setClipPath(clip);
        QSvgRenderer(m_logo(dark)).render(&p, logo);
    } else {
        QColor fill = colors.accent;
        fill.setAlphaF(0.14f);
        p.fillPath(clip, fill);
        VelminaIcons::paint(p, QRectF(-38, -38, 76, 76), iconly(0xE922), colors.accent);
    }
    p.restore();
    y += kLogoSide + 28;

    // The title, sliding up into place.
    p.save();
    p.setOpacity(titleOpacity());
    p.setFont(titleFont);
    p.setPen(titleColor);
    const QString title = l10n::tr(QStringLiteral("VELMINA"));
    p.drawText(QRectF(0, y + titleOffset() * titleHeight, width(), titleHeight), Qt::AlignCenter,
               titleMetrics.elidedText(title, Qt::ElideRight, width() - 32));
    p.restore();
    y += titleHeight;

    if (m_slowStartHint && m_hintOpacity > 0) {
        p.save();
        p.setOpacity(m_hintOpacity);
        y += 28;
        p.setPen(QPen(colors.accent, 2.2, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise, so the minus sign
        // makes the ring turn clockwise. The 270 degree span leaves a quarter open, and the 1.1
        // inset, half the pen width, keeps the stroke inside the 20 px box.
        p.drawArc(QRectF(cx - 10 + 1.1, y + 1.1, 20 - 2.2, 20 - 2.2), int(-m_spin * 16), 270 * 16);
        // The ring's 20 and the gap of 10, as summed in hintHeight.
        y += 30;
        QColor hintColor = titleColor;
        hintColor.setAlphaF(0.62f);
        p.setPen(hintColor);
        p.setFont(hintFont);
        p.drawText(QRectF(0, y, width(), QFontMetricsF(hintFont).height()), Qt::AlignCenter,
                   l10n::tr(QStringLiteral("Запуск приложения…")));
        p.restore();
    }
}

} // namespace velmina
