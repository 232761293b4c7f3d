#pragma once

// The snow over every page while winter is on: flakes from a small atlas,
// one batched draw a frame, positions pure functions of the flake's index
// and the winter clock's time.

#include "state/winter/winter_theme_preferences.h"
#include "ui/winter/sprite_layer.h"
#include "utils/clock.h"

#include <QtGui/QPainter>
#include <QtGui/QRegion>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>
#include <vector>

namespace velmina {

class WinterThemeScope;
class WinterTime;

// How many flakes a view gets: the amount's count scaled by the density and
// the view's area against a 390 × 844 screen (held to 0.1..2.2), at least 4.
int snowFlakeCount(QSizeF size, WinterSnow snow, double density);

// One frame of snow: each flake's fragment of the atlas and its colour.
struct SnowFrame {
    std::vector<QPainter::PixmapFragment> fragments;
    QRgb color = 0; // the flakes' colour; each fragment's opacity is its alpha
};
SnowFrame snowFrame(QSizeF size, double time, WinterSnow snow, WinterFlake flake, WinterWind wind, bool dark,
                    double density);
// The pixels a frame's visible flakes cover: what a frame has to repaint,
// together with the frame before it.
QRegion snowFrameRegion(const SnowFrame &frame);

// The 108 × 36 atlas of a soft flake and two crystals in the flake colour;
// kept until the app goes to the background.
const QPixmap &winterFlakeAtlas(bool dark);
void dropWinterFlakeAtlas();

// The flakes are a sprite layer: a frame puts back what lay under the last
// one's flakes and draws the new ones, without Qt repainting the window
// under the snow.
class WinterSnowfall : public SpriteLayer {
    Q_OBJECT
public:
    struct Deps {
        // Whether a call is being set up or runs (snow goes light in it).
        std::function<bool()> inCall = {};
        // Whether someone is signed in: no snow over the sign-in pages.
        std::function<bool()> signedIn = {};
    };
    // Fills its parent and stays on its size; with `preview`, the winter
    // settings' own denser snow.
    WinterSnowfall(QWidget *parent, bool preview, Deps deps);
    explicit WinterSnowfall(QWidget *parent, bool preview = false);
    ~WinterSnowfall() override;

    // Whether it draws snow now, and whether that snow moves.
    bool snowing() const { return m_snowing; }
    bool moving() const;
    double time() const;
    // The snow amount and density it paints with.
    WinterSnow shownSnow() const { return m_snow; }
    // Re-reads the call and the preferences.
    void refresh();
    // 1 while it snows, 0 once faded out over an indoor page; between the
    // two for 320 ms.
    double opacity() const { return m_opacity; }
    bool fading() const { return m_fade != nullptr; }
    static constexpr Duration kFade = std::chrono::milliseconds(320);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    QRegion spriteRegion() override;
    void paintSprites(QPainter &painter) override;

private:
    WinterThemeScope *scope() const;
    const SnowFrame &currentFrame();
    void repaintFlakes();
    void fadeTo(double target);
    void stepFade();

    Deps m_deps;
    bool m_preview;
    bool m_snowing = false;
    WinterSnow m_snow = WinterSnow::light;
    std::unique_ptr<WinterTime> m_time;
    // The frame shown last and what its flakes cover.
    SnowFrame m_frame;
    struct FrameKey {
        QSizeF size;
        double time = -1;
        double density = 0;
        bool dark = false;
        WinterSnow snow = WinterSnow::off;
        WinterFlake flake = WinterFlake::soft;
        WinterWind wind = WinterWind::calm;
        bool operator==(const FrameKey &) const = default;
    } m_frameKey;
    QRegion m_covered;
    bool m_coveredStale = true;
    bool m_indoors = false;
    double m_opacity = 0;
    double m_fadeFrom = 0;
    double m_fadeTarget = 0;
    Duration m_fadeStart{0};
    Timer m_fade;
};

} // namespace velmina
