#pragma once

// Every choice of the seasonal winter look and whether that look is on now.
// The season runs from December 1, 00:00, to January 15, 00:00 of the local
// calendar; within it the look turns on by itself, before it the person may
// turn it on early, and within it switch it off for the rest of the season.
// Each option is one preference key beginning with "winter_theme_".

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QTimeZone>
#include <QtGui/QRgb>
#include <array>
#include <functional>
#include <optional>

#include "utils/clock.h"

namespace velmina {

class AppLifecycle;
class Preferences;

enum class WinterSnow { off, light, more, storm };
enum class WinterFlake { soft, crystal, mixed };
enum class WinterWind { calm, breeze, gusts };
enum class WinterHat { santa, elf, knit, antlers };
enum class WinterWallpaper { snowflakes, pine, night, village };
enum class WinterPalette { pine, ice, berry, cocoa, violet };
enum class WinterGarlandPalette { festive, warm, frost, candy, forest, aurora, rainbow, sapphire };
enum class WinterGarlandMotion { steady, twinkle, wave };

// The stored name, the translated label and every value, in order, of each
// option enumeration above (defined for those eight only).
template <class E> QString winterName(E value);
template <class E> QString winterLabel(E value);
template <class E> QList<E> winterChoices();
// The value stored under a name; none for a name no value has.
template <class E> std::optional<E> winterChoiceNamed(const QString &name);

// Flakes of a snow amount on a 390 × 844 view, before scaling to the area.
int winterFlakeCount(WinterSnow snow);
// Sideways drift of the snow, a factor of each flake's own speed.
double winterDriftSpeed(WinterWind wind);
// Opaque bulb colours in the order they repeat along a garland.
QList<QRgb> winterBulbColors(WinterGarlandPalette palette);

// The season (the year of its December) a local date and time belongs to.
std::optional<int> winterSeasonOf(const QDateTime &local);
// December 1, 00:00, of the date's year, or of the next when in December.
QDateTime nextWinterSeasonStart(const QDateTime &local);

// The on/off options, each stored as a boolean under its key.
enum class WinterSwitch {
    automatic,
    hat,
    garlands,
    avatarGarlands,
    headerGarlands,
    wallpaper,
    colors,
    snowCaps,
    calls,
    tree,
    animateSnow,
    saveBattery,
    notifications,
};
inline constexpr int kWinterSwitchCount = 13;

class WinterThemePreferences : public QObject {
    Q_OBJECT
public:
    struct Deps {
        Preferences &preferences;
        Clock &clock;
        // The calendar the season follows: the machine's own zone, a fixed
        // one in tests.
        QTimeZone zone = QTimeZone::systemTimeZone();
    };
    using OnChange = std::function<void(WinterThemePreferences &)>;

    explicit WinterThemePreferences(Deps deps, QObject *parent = nullptr);
    ~WinterThemePreferences() override;

    // Loads the stored values, follows the lifecycle (hidden pauses the
    // season's re-check) and learns the season. Runs once; later calls do
    // nothing. Until then nothing winter shows.
    void init(AppLifecycle *lifecycle, OnChange onChange);
    bool initialised() const { return m_initialised; }

    bool option(WinterSwitch which) const { return m_switches[static_cast<int>(which)]; }
    bool early() const { return m_early; }
    std::optional<int> season() const { return m_season; }
    std::optional<int> overrideSeason() const { return m_overrideSeason; }
    bool overrideOn() const { return m_overrideOn; }
    // The person has set the animation at least once.
    bool animateSnowSet() const { return m_animateSnowSet; }
    WinterSnow snow() const { return m_snow; }
    WinterFlake flake() const { return m_flake; }
    WinterWind wind() const { return m_wind; }
    WinterHat hatStyle() const { return m_hatStyle; }
    WinterWallpaper wallpaperStyle() const { return m_wallpaperStyle; }
    WinterPalette paletteStyle() const { return m_paletteStyle; }
    WinterGarlandPalette garlandPalette() const { return m_garlandPalette; }
    WinterGarlandMotion garlandMotion() const { return m_garlandMotion; }

    // Whether the winter look is on now.
    bool active() const;
    // The one line under the master switch.
    QString status() const;
    // Whether the season-start announcement is due.
    bool showAnnouncement() const;

    // On or off for now: within a season for the rest of it, before it early.
    void setActive(bool on);
    void setOption(WinterSwitch which, bool value);
    void setSnow(WinterSnow value);
    void setFlake(WinterFlake value);
    void setWind(WinterWind value);
    void setHatStyle(WinterHat value);
    void setWallpaperStyle(WinterWallpaper value);
    void setPaletteStyle(WinterPalette value);
    void setGarlandPalette(WinterGarlandPalette value);
    void setGarlandMotion(WinterGarlandMotion value);
    void dismissAnnouncement();
    // The look's options back to their defaults; the season's state
    // (automatic, early, the override, the closed announcement) stays.
    void reset();

    // Whether a season re-check is pending (tests).
    bool recheckPending() const { return m_recheck != nullptr; }

Q_SIGNALS:
    void changed();

private:
    QDateTime now() const;
    void load();
    void refresh(bool force = false);
    void lifecycleChanged();
    void notifyChange();
    void setOverride(int season, bool on);
    template <class E> void setChoice(E &field, E value, const char *key);
    template <class E> E readChoice(const char *key, E fallback) const;
    bool readBool(const QString &key, bool fallback) const;

    Deps m_deps;
    AppLifecycle *m_lifecycle = nullptr;
    OnChange m_onChange;
    Timer m_recheck;
    bool m_initialised = false;

    std::array<bool, kWinterSwitchCount> m_switches;
    bool m_early = false;
    std::optional<int> m_season;
    std::optional<int> m_overrideSeason;
    bool m_overrideOn = true;
    bool m_animateSnowSet = false;
    WinterSnow m_snow = WinterSnow::light;
    WinterFlake m_flake = WinterFlake::mixed;
    WinterWind m_wind = WinterWind::breeze;
    WinterHat m_hatStyle = WinterHat::santa;
    WinterWallpaper m_wallpaperStyle = WinterWallpaper::snowflakes;
    WinterPalette m_paletteStyle = WinterPalette::pine;
    WinterGarlandPalette m_garlandPalette = WinterGarlandPalette::festive;
    WinterGarlandMotion m_garlandMotion = WinterGarlandMotion::twinkle;
};

} // namespace velmina
