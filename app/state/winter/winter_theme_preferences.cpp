/*
 * Decides whether the winter look is on for the current date and keeps its settings in the
 * preferences store. Loading fills the fields from the store; a refresh then works out the season,
 * carries an early start into it and arms a timer for the next boundary. Setters change the field
 * first, then emit the change signal, then write the store. A separate callback hears about
 * changes to the season, the on/off state and notifications, but not about a change of style
 * alone. The enum tables at the top supply the stored names and translated labels that both
 * directions share.
 */
#include "state/winter/winter_theme_preferences.h"

#include "config/preferences.h"
#include "l10n/tr.h"
#include "platform/app_lifecycle.h"

#include <QtCore/QDebug>
#include <algorithm>

namespace velmina {

namespace {

// Marks the keys that belong to this look; the reset finds them by it, so a key stored without it
// would survive.
const QString kWinterPrefix = QStringLiteral("winter_theme_");

QString winterKey(const char *key) { return kWinterPrefix + QLatin1String(key); }

// One selectable value: `name` is the text kept in the store and `label` the text shown after
// translation. Renaming a `name` makes choices already stored under the old one read as the
// default.
template <class E> struct WinterChoiceRow {
    E value;
    const char *name;
    const char *label;
};

template <class E> struct WinterChoiceTable;

#define VELMINA_WINTER_CHOICES(E, ...)                                                                                  \
    template <> struct WinterChoiceTable<E> {                                                                          \
        static constexpr WinterChoiceRow<E> rows[] = {__VA_ARGS__};                                                       \
    };

// Rows are looked up by the enum's number, so they must follow the enum's own order from zero
// without gaps. A swapped pair would store and show one value under the other's name.
VELMINA_WINTER_CHOICES(WinterSnow, {WinterSnow::off, "off", "Нет"}, {WinterSnow::light, "light", "Лёгкий"},
                {WinterSnow::more, "more", "Густой"}, {WinterSnow::storm, "storm", "Метель"})
VELMINA_WINTER_CHOICES(WinterFlake, {WinterFlake::soft, "soft", "Пушинки"}, {WinterFlake::crystal, "crystal", "Снежинки"},
                {WinterFlake::mixed, "mixed", "Вперемешку"})
VELMINA_WINTER_CHOICES(WinterWind, {WinterWind::calm, "calm", "Штиль"}, {WinterWind::breeze, "breeze", "Ветерок"},
                {WinterWind::gusts, "gusts", "Порывы"})
VELMINA_WINTER_CHOICES(WinterHat, {WinterHat::santa, "santa", "Дед Мороз"}, {WinterHat::elf, "elf", "Эльф"},
                {WinterHat::knit, "knit", "Вязаная"}, {WinterHat::antlers, "antlers", "Оленьи рожки"})
VELMINA_WINTER_CHOICES(WinterWallpaper, {WinterWallpaper::snowflakes, "snowflakes", "Снежинки"},
                {WinterWallpaper::pine, "pine", "Хвоя"}, {WinterWallpaper::night, "night", "Звёздная ночь"},
                {WinterWallpaper::village, "village", "Городок"})
VELMINA_WINTER_CHOICES(WinterPalette, {WinterPalette::pine, "pine", "Ель"}, {WinterPalette::ice, "ice", "Лёд"},
                {WinterPalette::berry, "berry", "Ягоды"}, {WinterPalette::cocoa, "cocoa", "Какао"},
                {WinterPalette::violet, "violet", "Сумерки"})
VELMINA_WINTER_CHOICES(WinterGarlandPalette, {WinterGarlandPalette::festive, "festive", "Праздник"},
                {WinterGarlandPalette::warm, "warm", "Тёплый свет"}, {WinterGarlandPalette::frost, "frost", "Иней"},
                {WinterGarlandPalette::candy, "candy", "Леденец"}, {WinterGarlandPalette::forest, "forest", "Хвоя"},
                {WinterGarlandPalette::aurora, "aurora", "Сияние"},
                {WinterGarlandPalette::rainbow, "rainbow", "Радуга"},
                {WinterGarlandPalette::sapphire, "sapphire", "Сапфир"})
VELMINA_WINTER_CHOICES(WinterGarlandMotion, {WinterGarlandMotion::steady, "steady", "Ровный свет"},
                {WinterGarlandMotion::twinkle, "twinkle", "Мерцание"},
                {WinterGarlandMotion::wave, "wave", "Бегущая волна"})
#undef VELMINA_WINTER_CHOICES

template <class E> const WinterChoiceRow<E> &winterRowOf(E value) { return WinterChoiceTable<E>::rows[static_cast<int>(value)]; }

// Key and default of each switch, in the order of `WinterSwitch`.
struct WinterSwitchRow {
    // Without the prefix; "hat" is stored as "winter_theme_hat".
    const char *key;
    // Used until the store is loaded, and afterwards whenever the key is missing or unreadable.
    bool fallback;
};
// The array size is fixed, so a row left out would still compile, with a null key and a false
// default at the end.
constexpr WinterSwitchRow kWinterSwitches[kWinterSwitchCount] = {
    {"enabled", true},     {"hat", true},    {"garlands", true},     {"avatar_garlands", true},
    {"header_garlands", true}, {"wallpaper", true}, {"colors", true}, {"snow_caps", true},
    {"calls", true},       {"tree", true},   {"animate_snow", true}, {"save_battery", false},
    {"notifications", true},
};

// The keys `reset` leaves: the season's state, not the look.
constexpr const char *kWinterSeasonKeys[] = {"enabled",     "early",         "season_override",
                                        "banner_seen", "notice_season", "notice_scheduled_at"};

// Upper bound on one timer wait. A changed device clock is thus noticed without waiting for a
// boundary computed weeks earlier.
constexpr auto kWinterRecheckAtMost = std::chrono::hours(6);

} // namespace

template <class E> QString winterName(E value) { return QString::fromLatin1(winterRowOf(value).name); }
// Labels hold Cyrillic, so they are decoded as UTF-8; the names are plain ASCII, for which Latin-1
// is enough.
template <class E> QString winterLabel(E value) { return l10n::tr(QString::fromUtf8(winterRowOf(value).label)); }
template <class E> QList<E> winterChoices()
{
    QList<E> all;
    for (const WinterChoiceRow<E> &row : WinterChoiceTable<E>::rows)
        all.push_back(row.value);
    return all;
}
// The match is exact and case-sensitive. An unknown name gives none, which lets the reader fall
// back to its default.
template <class E> std::optional<E> winterChoiceNamed(const QString &name)
{
    for (const WinterChoiceRow<E> &row : WinterChoiceTable<E>::rows)
        if (name == QLatin1String(row.name))
            return row.value;
    return std::nullopt;
}

// The templates are defined in this source file, so other sources can link only against the enums
// instantiated here. A new choice enum needs both a table of rows and a line below.
#define VELMINA_INSTANTIATE(E)                                                                                   \
    template QString winterName<E>(E);                                                                           \
    template QString winterLabel<E>(E);                                                                          \
    template QList<E> winterChoices<E>();                                                                        \
    template std::optional<E> winterChoiceNamed<E>(const QString &);
VELMINA_INSTANTIATE(WinterSnow)
VELMINA_INSTANTIATE(WinterFlake)
VELMINA_INSTANTIATE(WinterWind)
VELMINA_INSTANTIATE(WinterHat)
VELMINA_INSTANTIATE(WinterWallpaper)
VELMINA_INSTANTIATE(WinterPalette)
VELMINA_INSTANTIATE(WinterGarlandPalette)
VELMINA_INSTANTIATE(WinterGarlandMotion)
#undef VELMINA_INSTANTIATE

int winterFlakeCount(WinterSnow snow)
{
    // Indexed by the enum's number, in the order of the snow rows above: light gives 30, storm
    // 130. A new level needs an entry here too.
    static constexpr int counts[] = {0, 30, 70, 130};
    return counts[static_cast<int>(snow)];
}

double winterDriftSpeed(WinterWind wind)
{
    // Same indexing by enum number; calm gives 0.0, so there is no drift at all.
    static constexpr double speeds[] = {0.0, 0.5, 1.3};
    return speeds[static_cast<int>(wind)];
}

// Opaque colours as 0xAARRGGBB. The lists differ in length, from three for festive to six for
// rainbow, so callers must go by the list's size.
QList<QRgb> winterBulbColors(WinterGarlandPalette palette)
{
    // There is no default label, so a compiler can warn when a new palette has no case.
    switch (palette) {
    case WinterGarlandPalette::festive:
        return {0xFFF18A7F, 0xFFF2C580, 0xFF88D6B9};
    case WinterGarlandPalette::warm:
        return {0xFFFFDF9D, 0xFFF4AB6A, 0xFFFFF0C9};
    case WinterGarlandPalette::frost:
        return {0xFF93C9E9, 0xFFA9DACA, 0xFFD2B9F1};
    case WinterGarlandPalette::candy:
        return {0xFFFF8FA3, 0xFFFFFFFF, 0xFFFF5D73};
    case WinterGarlandPalette::forest:
        return {0xFF7FD69A, 0xFFF2D27A, 0xFF4FB286};
    case WinterGarlandPalette::aurora:
        return {0xFF7BE0C3, 0xFF8AA8FF, 0xFFD58CFF, 0xFFFF9FCF};
    case WinterGarlandPalette::rainbow:
        return {0xFFFF7A7A, 0xFFFFB25E, 0xFFFFE36E, 0xFF7FD88F, 0xFF6FB8FF, 0xFFB78CFF};
    case WinterGarlandPalette::sapphire:
        return {0xFF4C8DFF, 0xFFBFE0FF, 0xFF2F5FD0, 0xFFFFFFFF};
    }
    return {};
}

// A season is named by the year of its December: 5 January 2026 belongs to 2025, while 15 January
// 2026 belongs to none. Both halves of the winter thus share one number for overrides and the
// dismissed banner.
std::optional<int> winterSeasonOf(const QDateTime &local)
{
    const QDate date = local.date();
    if (date.month() == 12)
        return date.year();
    if (date.month() == 1 && date.day() <= 14)
        return date.year() - 1;
    return std::nullopt;
}

// Midnight of 1 December in the given time's own zone. During December it is next year's: 20
// December 2025 gives 1 December 2026, and so does 3 January 2026.
QDateTime nextWinterSeasonStart(const QDateTime &local)
{
    const int year = local.date().year() + (local.date().month() == 12 ? 1 : 0);
    return QDateTime(QDate(year, 12, 1), QTime(0, 0), local.timeZone());
}

WinterThemePreferences::WinterThemePreferences(Deps deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
{
    // Gives the switches their defaults before anything is read; the store is first touched in
    // `init`.
    for (int i = 0; i < kWinterSwitchCount; ++i)
        m_switches[i] = kWinterSwitches[i].fallback;
}

WinterThemePreferences::~WinterThemePreferences() = default;

QDateTime WinterThemePreferences::now() const
{
    return QDateTime::fromMSecsSinceEpoch(m_deps.clock.nowMillis(), m_deps.zone);
}

// Takes effect once; a later call is ignored along with its arguments. Loading comes before the
// refresh, which reads the early flag, the override and the automatic switch. The lifecycle is set
// before it too, since it decides whether a timer is armed. The forced refresh announces the
// loaded state even when there is no season.
void WinterThemePreferences::init(AppLifecycle *lifecycle, OnChange onChange)
{
    if (m_initialised)
        return;
    m_initialised = true;
    m_onChange = std::move(onChange);
    load();
    m_lifecycle = lifecycle;
    if (m_lifecycle)
        connect(m_lifecycle, &AppLifecycle::stateChanged, this, &WinterThemePreferences::lifecycleChanged);
    refresh(true);
}

// A value of another type under a key (a hand-edited file, an older build)
// reads as the key's default: one such key must not keep winter away for
// good, nor fail `reset`, which keeps some keys as they are.
bool WinterThemePreferences::readBool(const QString &key, bool fallback) const
{
    if (const std::optional<bool> stored = m_deps.preferences.getBool(key))
        return *stored;
    // A missing key is the normal case and stays silent; only a present value of the wrong type is
    // logged.
    if (m_deps.preferences.contains(key))
        qWarning().noquote() << "winter look: the stored value of" << key << "is not a boolean; its default applies";
    return fallback;
}

template <class E> E WinterThemePreferences::readChoice(const char *key, E fallback) const
{
    const QString full = winterKey(key);
    const std::optional<QString> stored = m_deps.preferences.getString(full);
    if (!stored) {
        if (m_deps.preferences.contains(full))
            qWarning().noquote() << "winter look: the stored value of" << full << "is not a text; its default applies";
        return fallback;
    }
    return winterChoiceNamed<E>(*stored).value_or(fallback);
}

// Replaces the fields with what the store holds and emits nothing, so the caller announces the
// result. The reset relies on missing keys turning back into defaults here.
void WinterThemePreferences::load()
{
    Preferences &store = m_deps.preferences;
    for (int i = 0; i < kWinterSwitchCount; ++i)
        m_switches[i] = readBool(winterKey(kWinterSwitches[i].key), kWinterSwitches[i].fallback);
    m_early = readBool(winterKey("early"), false);
    // Records whether the key exists, not its value, so a stored choice can be told from a default
    // that happens to be equal.
    m_animateSnowSet = store.contains(winterKey("animate_snow"));
    m_snow = readChoice("snow", WinterSnow::light);
    m_flake = readChoice("flake", WinterFlake::mixed);
    m_wind = readChoice("wind", WinterWind::breeze);
    m_hatStyle = readChoice("hat_style", WinterHat::santa);
    m_wallpaperStyle = readChoice("wallpaper_style", WinterWallpaper::snowflakes);
    m_paletteStyle = readChoice("palette_style", WinterPalette::pine);
    m_garlandPalette = readChoice("garland_palette", WinterGarlandPalette::festive);
    m_garlandMotion = readChoice("garland_motion", WinterGarlandMotion::twinkle);

    // Cleared first because this also runs on a reset: a missing or malformed value must not leave
    // the previous override in place.
    m_overrideSeason.reset();
    m_overrideOn = false;
    const QString overrideKey = winterKey("season_override");
    if (const std::optional<QString> stored = store.getString(overrideKey)) {
        bool decimal = false;
        const QString year = stored->section(QLatin1Char(':'), 0, 0);
        const int season = year.toInt(&decimal);
        // Only plain digits: toInt would take "+2025" or " 2025".
        if (decimal && !year.isEmpty() && std::all_of(year.begin(), year.end(), [](QChar c) { return c.isDigit(); }))
            m_overrideSeason = season;
        // For "2025:off" the season is 2025 and the last part is not "on", so the look is off for
        // that season.
        m_overrideOn = stored->section(QLatin1Char(':'), -1) == QLatin1String("on");
    } else if (store.contains(overrideKey)) {
        qWarning().noquote() << "winter look: the stored value of" << overrideKey << "is not a text; it is ignored";
    }
}

// Outside the season only the early flag counts. Inside it, an override made for this very season
// wins over the automatic switch. An old "2024:off" does not match season 2025, so the switch
// decides again without any cleanup.
bool WinterThemePreferences::active() const
{
    if (!m_season)
        return m_early;
    if (m_overrideSeason == m_season)
        return m_overrideOn;
    return option(WinterSwitch::automatic);
}

QString WinterThemePreferences::status() const
{
    const bool on = active();
    const bool inSeason = m_season.has_value();
    if (on && inSeason)
        return l10n::tr(QStringLiteral("Включено до 15 января"));
    if (on)
        return l10n::tr(QStringLiteral("Включено заранее"));
    if (inSeason)
        return l10n::tr(QStringLiteral("Выключено до конца сезона"));
    if (option(WinterSwitch::automatic))
        return l10n::tr(QStringLiteral("Включится само 1 декабря, можно и раньше"));
    return l10n::tr(QStringLiteral("Выключено, в декабре само не включится"));
}

// The store keeps the season that was dismissed, not a flag: after dismissing in 2025 the banner
// can return in 2026.
bool WinterThemePreferences::showAnnouncement() const
{
    if (!m_season || !active() || !option(WinterSwitch::automatic))
        return false;
    const QString key = winterKey("banner_seen");
    const std::optional<qint64> seen = m_deps.preferences.getInt(key);
    return !seen || *seen != *m_season;
}

// Recomputes the season from the clock and arms the next check. Without `force` it stays quiet
// when the season is unchanged and no early start is carried over, so the periodic wake-ups cost
// listeners nothing.
void WinterThemePreferences::refresh(bool force)
{
    const QDateTime at = now();
    const std::optional<int> season = winterSeasonOf(at);
    const bool changedSeason = season != m_season;
    m_season = season;
    if (m_early && season) {
        // The look turned on early stays on through the season it led into,
        // even with the automatic start off.
        m_early = false;
        m_deps.preferences.setBool(winterKey("early"), false);
        // With automatic start off, an early start made in November 2025 becomes "2025:on" on the
        // first refresh in December. An override already made for that season is kept.
        if (!option(WinterSwitch::automatic) && m_overrideSeason != season)
            setOverride(*season, true);
    }
    if (changedSeason || force) {
        Q_EMIT changed();
        notifyChange();
    }
    // Dropped before the return below, so no check stays armed while the app is not resumed;
    // resuming calls this method again and arms a new one.
    m_recheck.reset();
    if (m_lifecycle && !m_lifecycle->isResumed())
        return;
    QDateTime next;
    const QDate date = at.date();
    if (date.month() == 12)
        next = QDateTime(QDate(date.year() + 1, 1, 15), QTime(0, 0), m_deps.zone);
    else if (date.month() == 1 && date.day() <= 14)
        next = QDateTime(QDate(date.year(), 1, 15), QTime(0, 0), m_deps.zone);
    else
        next = nextWinterSeasonStart(at);
    // Waits for the boundary or six hours, whichever is sooner: at 21:00 on 14 January that is
    // three hours, on 20 December six. An early wake-up just arms the next wait, and the lower
    // bound of zero rules out a negative delay.
    const Duration untilNext = std::chrono::milliseconds(std::max<qint64>(0, at.msecsTo(next)));
    // The season is the device's, not an account's: a switch changes nothing here.
    m_recheck = m_deps.clock.singleShot(std::min<Duration>(untilNext, kWinterRecheckAtMost), [this] { refresh(); });
}

void WinterThemePreferences::lifecycleChanged()
{
    switch (m_lifecycle->state()) {
    case LifecycleState::resumed:
        refresh();
        // The callback runs on each resume, even when the refresh found the same season.
        notifyChange();
        break;
    case LifecycleState::hidden:
        m_recheck.reset();
        break;
    case LifecycleState::inactive:
        break;
    }
}

void WinterThemePreferences::notifyChange()
{
    if (m_onChange)
        m_onChange(*this);
}

// During a season this writes an override for that season alone, leaving the automatic switch as
// it was for later winters. Outside it, the choice is the early flag, which a refresh clears once
// a season begins.
void WinterThemePreferences::setActive(bool on)
{
    if (m_season) {
        setOverride(*m_season, on);
        return;
    }
    m_early = on;
    Q_EMIT changed();
    m_deps.preferences.setBool(winterKey("early"), on);
    notifyChange();
}

// There is one override at a time; a new season's choice replaces the older one, in the "2025:on"
// form that `load` parses.
void WinterThemePreferences::setOverride(int season, bool on)
{
    m_overrideSeason = season;
    m_overrideOn = on;
    Q_EMIT changed();
    m_deps.preferences.setString(winterKey("season_override"),
                                 QString::number(season) + (on ? QStringLiteral(":on") : QStringLiteral(":off")));
    notifyChange();
}

void WinterThemePreferences::setOption(WinterSwitch which, bool value)
{
    const int index = static_cast<int>(which);
    m_switches[index] = value;
    // Set before the signal so that listeners already see the choice as made.
    if (which == WinterSwitch::animateSnow)
        m_animateSnowSet = true;
    Q_EMIT changed();
    m_deps.preferences.setBool(winterKey(kWinterSwitches[index].key), value);
    if (which == WinterSwitch::automatic || which == WinterSwitch::notifications)
        notifyChange();
}

// `field` must be the member that `load` fills from the same key, or the choice is lost at the
// next start. The name is stored rather than the number, so reordering an enum together with its
// tables leaves stored choices valid.
template <class E> void WinterThemePreferences::setChoice(E &field, E value, const char *key)
{
    field = value;
    Q_EMIT changed();
    m_deps.preferences.setString(winterKey(key), winterName(value));
}

void WinterThemePreferences::setSnow(WinterSnow value) { setChoice(m_snow, value, "snow"); }
void WinterThemePreferences::setFlake(WinterFlake value) { setChoice(m_flake, value, "flake"); }
void WinterThemePreferences::setWind(WinterWind value) { setChoice(m_wind, value, "wind"); }
void WinterThemePreferences::setHatStyle(WinterHat value) { setChoice(m_hatStyle, value, "hat_style"); }
void WinterThemePreferences::setWallpaperStyle(WinterWallpaper value)
{
    setChoice(m_wallpaperStyle, value, "wallpaper_style");
}
void WinterThemePreferences::setPaletteStyle(WinterPalette value) { setChoice(m_paletteStyle, value, "palette_style"); }
void WinterThemePreferences::setGarlandPalette(WinterGarlandPalette value)
{
    setChoice(m_garlandPalette, value, "garland_palette");
}
void WinterThemePreferences::setGarlandMotion(WinterGarlandMotion value)
{
    setChoice(m_garlandMotion, value, "garland_motion");
}

void WinterThemePreferences::dismissAnnouncement()
{
    if (!m_season)
        return;
    // Written before the signal, unlike in the setters: `showAnnouncement` reads the store itself,
    // so a listener asking during the signal must find the new value there.
    m_deps.preferences.setInt(winterKey("banner_seen"), *m_season);
    Q_EMIT changed();
}

// Returns the look to its defaults by deleting its keys and loading again. "winter_theme_snow"
// goes, while "winter_theme_season_override" stays, so the on/off choice for the season survives.
// A new key holding season state must be added to the kept list, or this deletes it.
void WinterThemePreferences::reset()
{
    Preferences &store = m_deps.preferences;
    for (const QString &key : store.keys()) {
        if (!key.startsWith(kWinterPrefix))
            continue;
        const QString rest = key.mid(kWinterPrefix.size());
        const bool seasonKey = std::any_of(std::begin(kWinterSeasonKeys), std::end(kWinterSeasonKeys),
                                           [&rest](const char *kept) { return rest == QLatin1String(kept); });
        if (!seasonKey)
            store.remove(key);
    }
    load();
    Q_EMIT changed();
    notifyChange();
}

} // namespace velmina
