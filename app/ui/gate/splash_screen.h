#pragma once

// The first page of the app: the logo and name with a short entrance and,
// when the start takes longer than two seconds, a small progress hint.

#include "ui/layout/navigator.h"
#include "utils/clock.h"

#include <QtCore/QPointer>
#include <functional>

class QVariantAnimation;

namespace velmina {

class SplashScreen : public NavigatorPage {
    Q_OBJECT
public:
    static constexpr Duration kEntrance = std::chrono::milliseconds(1350);
    static constexpr Duration kSlowStart = std::chrono::seconds(2);
    static constexpr Duration kHintFade = std::chrono::milliseconds(180);
    // The hint's ring: a turn a second, in steps of about a frame.
    static constexpr Duration kSpinStep = std::chrono::milliseconds(16);
    static constexpr double kSpinDegreesPerStep = 360.0 * 16 / 1000;

    // The logo's image for a dark or light theme.
    using LogoAsset = std::function<QString(bool dark)>;
    static QString defaultLogoAsset(bool dark);

    explicit SplashScreen(Clock &clock, LogoAsset logo = defaultLogoAsset, QWidget *parent = nullptr);
    ~SplashScreen() override;

    bool slowStartHintShown() const { return m_slowStartHint; }
    // The hint ring's start angle in degrees, 0..360.
    double ringAngle() const { return m_spin; }
    // The entrance's progress, 0..1.
    double progress() const { return m_progress; }
    double logoOpacity() const;
    double logoScale() const;
    double titleOpacity() const;
    // The title's slide as a share of its height (0.34 down to 0).
    double titleOffset() const;
    // Whether the logo image loaded (else the fallback box shows).
    bool logoLoaded() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    Clock &m_clock;
    LogoAsset m_logo;
    QPointer<QVariantAnimation> m_controller;
    QPointer<QVariantAnimation> m_hintFade;
    Timer m_slowStartTimer;
    Timer m_spinTimer;
    double m_progress = 0;
    double m_hintOpacity = 0;
    bool m_slowStartHint = false;
    bool m_motionChecked = false;
    double m_spin = 0;
};

} // namespace velmina
