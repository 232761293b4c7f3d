#pragma once

// Plays one scene as a short silent loop on a fixed 340 x 300 stage scaled
// to fit, with a thin progress bar under it. A click pauses or resumes it.
// It draws frames on the injected clock only while it may: not while hidden
// or minimised, and not where the window asks for reduced motion (it rests
// on its still frame at 0.62 of the loop then); the performance settings'
// lowest-motion mode, a new install's, does not stop it. With a
// number of passes it plays that many and rests on the still frame.

#include "ui/feature_demo/demo_kit.h"
#include "utils/clock.h"

#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>
#include <optional>

namespace velmina {

class AppLifecycle;
class AppState;
class MotionLoop;

inline constexpr double kDemoStillFrame = 0.62;

class FeatureDemoPlayer : public QAbstractButton {
    Q_OBJECT
public:
    struct Deps {
        Clock &clock;
        AppLifecycle *lifecycle = nullptr;
        // Read at each frame, never followed: the bubbles' style.
        AppState *state = nullptr;
    };
    FeatureDemoPlayer(DemoScene scene, Deps deps, std::optional<int> repeatCount = std::nullopt,
                      QWidget *parent = nullptr);
    ~FeatureDemoPlayer() override;

    const DemoScene &scene() const { return m_scene; }
    // The loop's value 0..1 and the moment in seconds it stands for.
    double value() const;
    double seconds() const { return value() * m_scene.loopSeconds; }
    bool isRunning() const;
    // The frame the stage shows now.
    DemoFrame frame() const;
    // How much of the stage the seam fade covers now (0..1).
    double seamFade() const;
    // The bar's filled share of its width.
    double barShare() const;
    // Paused or resting: the play badge shows.
    void toggle();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {120, heightForWidth(120)}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void followLifecycle();

    DemoScene m_scene;
    Deps m_deps;
    std::optional<int> m_repeat;
    MotionLoop *m_loop;
};

} // namespace velmina
