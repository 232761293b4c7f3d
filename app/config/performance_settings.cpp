/*
 * Keeps the user's performance choices and derives from them, the battery, the device and the
 * measured frame times how much work the app takes on. load() restores the stored choices, then
 * starts the network and power watches. Battery answers and frame timings each run through one
 * method that stores the new state, reapplies the image cache limits when its level switches, and
 * emits changed(). The getters hold no results of their own: they compute from the mode, the saver
 * state, the device facts and the runtime pressure, so views have to ask again after changed().
 * dispose() ends the watches and makes pending battery reads drop their result.
 */
#include "config/performance_settings.h"

#include "config/preferences.h"
#include "l10n/tr.h"
#include "platform/connectivity.h"
#include "platform/windows_shell.h"
#include "utils/async.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QPixmapCache>
#include <algorithm>
#include <cmath>

namespace velmina {

namespace {

// These names are where the choices live on disk, so changing one makes existing installations
// fall back to the default for it.
const QString kModeKey = QStringLiteral("velmina_performance_mode_v1");
const QString kManualKey = QStringLiteral("velmina_performance_mode_manual_v1");
const QString kMigratedKey = QStringLiteral("velmina_automatic_fast_mode_v2");
const QString kRefreshKey = QStringLiteral("velmina_display_refresh_rate_v1");
const QString kBatteryKey = QStringLiteral("velmina_battery_saver_enabled_v1");
const QString kAutoplayKey = QStringLiteral("velmina_sticker_autoplay_v1");
const QString kDeviceKey = QStringLiteral("velmina_performance_device_info_v2");
const QString kDeviceOldKey = QStringLiteral("velmina_performance_device_info_v1");
const QString kCheckedBuildKey = QStringLiteral("velmina_performance_checked_build_v2");

constexpr qint64 kMiB = 1024 * 1024;

// An empty level means the charge is unknown, which is different from 0 and does not switch the
// battery saver on.
struct BatteryReading {
    std::optional<int> level;
    bool charging = false;
};

// A JSON number cut toward zero; anything else (or nothing) is 0.
qint64 cutInt(const Json &object, const char *key)
{
    const Json *value = field(object, key);
    if (!value || !value->is_number())
        return 0;
    // Integers are read as integers, so large ones do not lose digits on a detour through double.
    // A fraction such as 3.9 becomes 3.
    if (value->is_number_integer())
        return value->is_number_unsigned() ? static_cast<qint64>(value->get<quint64>()) : value->get<qint64>();
    const double d = value->get<double>();
    return std::isfinite(d) ? static_cast<qint64>(d) : 0;
}

QString plainText(const Json &object, const char *key)
{
    const Json *value = field(object, key);
    return value && value->is_string() ? toQString(value->get<std::string>()) : QString();
}

// An absent value is treated as 0 and, like any number outside the list, means automatic.
DisplayRefreshRate refreshRateFromInt(std::optional<qint64> value)
{
    switch (value.value_or(0)) {
    case 120: return DisplayRefreshRate::hz120;
    case 60: return DisplayRefreshRate::hz60;
    case 30: return DisplayRefreshRate::hz30;
    default: return DisplayRefreshRate::automatic;
    }
}

// An empty optional equals neither text, so absent and unknown values both mean that stickers
// play.
StickerAutoplay autoplayFromText(const std::optional<QString> &text)
{
    if (text == QLatin1String("wifi"))
        return StickerAutoplay::wifi;
    if (text == QLatin1String("never"))
        return StickerAutoplay::never;
    return StickerAutoplay::always;
}

// QPixmapCache counts its limit in KiB, so 96 MiB is passed as 98304. Without a QGuiApplication,
// for instance under a plain QCoreApplication, nothing is set.
void applyToPixmapCache(const ImageCacheLimits &limits)
{
    // Qt's cache has a byte limit only; the entry limit is for views that
    // keep their own decoded images.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QPixmapCache::setCacheLimit(static_cast<int>(limits.bytes / 1024));
}

} // namespace

// Text it does not know, the empty one included, gives the most economical mode. The two known
// words must match those written by performanceModeText, or a stored choice is lost on the next
// start.
VelminaPerformanceMode performanceModeFromText(const QString &text)
{
    if (text == QLatin1String("balanced"))
        return VelminaPerformanceMode::balanced;
    if (text == QLatin1String("maximum_beauty"))
        return VelminaPerformanceMode::maximumBeauty;
    return VelminaPerformanceMode::maximumOptimization;
}

QString performanceModeText(VelminaPerformanceMode mode)
{
    switch (mode) {
    case VelminaPerformanceMode::balanced: return QStringLiteral("balanced");
    case VelminaPerformanceMode::maximumBeauty: return QStringLiteral("maximum_beauty");
    case VelminaPerformanceMode::maximumOptimization: break;
    }
    return QStringLiteral("maximum_optimization");
}

// ---- device information ----

DevicePerformanceInfo DevicePerformanceInfo::fromJson(const Json &json)
{
    // Absent or mistyped numbers come out as 0, which performanceClass() takes as unknown rather
    // than as a tiny device.
    DevicePerformanceInfo info;
    info.sdkInt = cutInt(json, "sdkInt");
    info.androidRelease = plainText(json, "androidRelease");
    info.memoryClassMb = cutInt(json, "memoryClassMb");
    info.largeMemoryClassMb = cutInt(json, "largeMemoryClassMb");
    info.totalMemoryMb = cutInt(json, "totalMemoryMb");
    info.cpuCores = cutInt(json, "cpuCores");
    info.cpuMaxFrequencyMhz = cutInt(json, "cpuMaxFrequencyMhz");
    // Three states are kept apart: true, false and unknown. The null written by toJson() is not a
    // boolean and so reads back as unknown.
    if (const Json *bits = field(json, "is64Bit"); bits && bits->is_boolean())
        info.is64Bit = bits->get<bool>();
    info.screenWidthPx = cutInt(json, "screenWidthPx");
    info.screenHeightPx = cutInt(json, "screenHeightPx");
    info.lowRamDevice = readFlag(json, {"lowRamDevice"});
    info.manufacturer = plainText(json, "manufacturer");
    info.model = plainText(json, "model");
    return info;
}

Json DevicePerformanceInfo::toJson() const
{
    Json json = Json::object();
    json["sdkInt"] = sdkInt;
    json["androidRelease"] = toStd(androidRelease);
    json["memoryClassMb"] = memoryClassMb;
    json["largeMemoryClassMb"] = largeMemoryClassMb;
    json["totalMemoryMb"] = totalMemoryMb;
    json["cpuCores"] = cpuCores;
    json["cpuMaxFrequencyMhz"] = cpuMaxFrequencyMhz;
    json["is64Bit"] = is64Bit ? Json(*is64Bit) : Json(nullptr);
    json["screenWidthPx"] = screenWidthPx;
    json["screenHeightPx"] = screenHeightPx;
    json["lowRamDevice"] = lowRamDevice;
    json["manufacturer"] = toStd(manufacturer);
    json["model"] = toStd(model);
    return json;
}

// A penalty score: the higher it is, the weaker the device. Facts that are 0 or unset add nothing.
// Example: 4096 MB of memory (3), memory class 256 (3), 4 cores (3) and 1800 MHz (2) make 11; a
// 1080 x 2400 screen has 2,592,000 pixels and adds 1 more, giving 12.
int DevicePerformanceInfo::performanceClass() const
{
    int score = lowRamDevice ? 6 : 0;
    if (totalMemoryMb > 0)
        score += totalMemoryMb <= 2600 ? 5 : totalMemoryMb <= 3600 ? 4 : totalMemoryMb <= 4600 ? 3
               : totalMemoryMb <= 6200 ? 1 : 0;
    if (memoryClassMb > 0)
        score += memoryClassMb <= 192 ? 4 : memoryClassMb <= 256 ? 3 : memoryClassMb <= 384 ? 1 : 0;
    if (cpuCores > 0)
        score += cpuCores <= 4 ? 3 : cpuCores <= 6 ? 1 : 0;
    if (cpuMaxFrequencyMhz > 0)
        score += cpuMaxFrequencyMhz < 1400 ? 4 : cpuMaxFrequencyMhz < 1900 ? 2 : cpuMaxFrequencyMhz < 2200 ? 1 : 0;
    // Compared with false on purpose: an unset value is not equal to false and costs nothing,
    // whereas negating the optional would count unknown as 32-bit.
    if (is64Bit == false)
        score += 2;
    // Many pixels count only against a device whose memory is known and modest. An unknown
    // frequency of 0 also passes the last test.
    if (screenWidthPx * screenHeightPx >= 2'500'000 && totalMemoryMb >= 1 && totalMemoryMb <= 4600
        && cpuMaxFrequencyMhz < 2200)
        score += 1;
    if (sdkInt >= 1 && sdkInt <= 28)
        score += 1;
    return score;
}

// ---- governor ----

void RuntimePerformanceGovernor::clearWindow()
{
    // Only the counters of the current window are reset; the pressure level and the run of normal
    // windows outlive it.
    m_frames = m_slow = m_verySlow = 0;
    m_rasterSum = 0;
}

// Collects 60 frames, judges them as one window and returns a level only when the level changes.
// Getting worse takes effect after one window and may jump from normal straight to critical.
// Getting better goes one level at a time, after three normal windows in a row each.
std::optional<RuntimePerformancePressure> RuntimePerformanceGovernor::addFrame(qint64 buildMicros,
                                                                             qint64 budgetMicros,
                                                                             qint64 rasterMicros)
{
    const qint64 budget = budgetMicros > 0 ? budgetMicros : 16667;
    // Frames measured against different budgets cannot share a window, so a new budget starts
    // counting afresh. The pressure reached so far is kept.
    if (budget != m_budget) {
        m_budget = budget;
        clearWindow();
        m_normalWindows = 0;
    }
    // The thresholds are written for 16667 µs and shrink with the budget: at 8333 µs a frame is
    // slow from about 9000 µs instead of 18000.
    const double scale = double(budget) / 16667.0;
    const qint64 cost = std::max(buildMicros, rasterMicros);
    ++m_frames;
    m_rasterSum += rasterMicros;
    // A very slow frame is counted in both groups, since it passes both thresholds.
    if (cost >= 18000.0 * scale)
        ++m_slow;
    if (cost >= 32000.0 * scale)
        ++m_verySlow;
    if (m_frames < 60)
        return std::nullopt;

    // Held as double so that the divisions below keep their fractions; with integers every share
    // under 1 would become 0.
    const double frames = m_frames;
    const double meanRaster = double(m_rasterSum) / frames;
    RuntimePerformancePressure verdict = RuntimePerformancePressure::normal;
    // Out of 60 frames, 21 slow ones (0.35) or 8 very slow ones (0.133) mean critical, and 10 slow
    // ones (0.167) mean elevated. The mean raster time can trigger either level alone, so steady
    // load without single slow frames is noticed too.
    if (m_slow / frames >= 0.34 || m_verySlow / frames >= 0.12 || meanRaster >= 15000.0 * scale)
        verdict = RuntimePerformancePressure::critical;
    else if (m_slow / frames >= 0.16 || meanRaster >= 9500.0 * scale)
        verdict = RuntimePerformancePressure::elevated;
    clearWindow();

    // The comparison relies on the enumerators being ordered from normal up to critical.
    if (verdict > m_pressure) {
        m_pressure = verdict;
        m_normalWindows = 0;
        return verdict;
    }
    if (verdict == m_pressure) {
        m_normalWindows = 0;
        return std::nullopt;
    }
    // A window milder than the current level but not normal, elevated while critical, does not
    // count as recovery and breaks the run.
    if (verdict != RuntimePerformancePressure::normal) {
        m_normalWindows = 0;
        return std::nullopt;
    }
    // Only normal windows under raised pressure get here. Three of them are 180 frames, so the way
    // from critical back to normal takes at least 360.
    if (++m_normalWindows < 3)
        return std::nullopt;
    m_normalWindows = 0;
    m_pressure = m_pressure == RuntimePerformancePressure::critical ? RuntimePerformancePressure::elevated
                                                                    : RuntimePerformancePressure::normal;
    return m_pressure;
}

// Gives the frame budget in microseconds: 60 Hz is 16667, 144 Hz is 6944. Rates that are not
// finite or lie outside 30 to 360 are treated as 60, which also rules out a division by zero.
qint64 frameIntervalForRefreshRate(double hz)
{
    if (!std::isfinite(hz) || hz < 30 || hz > 360)
        hz = 60;
    return std::llround(1'000'000.0 / hz);
}

// The host's battery answer: "level" cut to an integer (absent or negative:
// unknown; else clamped to 0..100) and "charging" only when exactly true.
static BatteryReading readBattery(const channel::EncodableMap &status);

// ---- settings ----

PerformanceSettings::PerformanceSettings() : PerformanceSettings(Deps{}) {}

// After construction the cache callback is set in any case, so applyImageCache() can call it
// without a test.
PerformanceSettings::PerformanceSettings(Deps deps) : m_deps(std::move(deps))
{
    if (!m_deps.applyImageCache)
        m_deps.applyImageCache = applyToPixmapCache;
}

PerformanceSettings::~PerformanceSettings() { dispose(); }

// Runs once. Everything up to the first changed() happens without waiting, so the stored choices
// are in place before the battery answer arrives; m_loaded is already set by then and a second
// call returns at once.
QCoro::Task<> PerformanceSettings::load()
{
    if (m_loaded || m_disposed)
        co_return;
    Preferences *prefs = m_deps.preferences;
    if (prefs) {
        m_mode = performanceModeFromText(prefs->getString(kModeKey).value_or(QString()));
        m_manualMode = prefs->getBool(kManualKey).value_or(false);
        // An absent flag counts as not migrated. The mode and the manual mark read just above are
        // then overwritten once, both here and in the store; writing the flag is what lets later
        // choices survive the next start.
        if (prefs->getBool(kMigratedKey) != true) {
            m_mode = VelminaPerformanceMode::maximumOptimization;
            m_manualMode = false;
            prefs->setString(kModeKey, performanceModeText(m_mode));
            prefs->setBool(kManualKey, false);
            prefs->setBool(kMigratedKey, true);
        }
        m_displayRefreshRate = refreshRateFromInt(prefs->getInt(kRefreshKey));
        m_batterySaverEnabled = prefs->getBool(kBatteryKey).value_or(false);
        m_stickerAutoplay = autoplayFromText(prefs->getString(kAutoplayKey));
    }
    // Has to follow the reading of the sticker setting, which decides whether the network is
    // watched at all.
    syncNetworkWatch();
    if (prefs) {
        std::optional<QString> stored = prefs->getString(kDeviceKey);
        if (!stored)
            stored = prefs->getString(kDeviceOldKey);
        if (stored) {
            // Stored text that is not a JSON object is ignored and leaves the device facts as they
            // were.
            const std::optional<Json> json = parseJson(stored->toUtf8());
            if (json && json->is_object())
                m_deviceInfo = DevicePerformanceInfo::fromJson(*json);
        }
    }
    // Comes after the mode and the device facts, because the limits are computed from both.
    applyImageCache();
    m_loaded = true;
    Q_EMIT changed();

    auto power = startPowerWatch();
    co_await std::move(power);

    // The object may have been disposed during the wait. The build text joins version and number,
    // as in "1.2+34", and is written only when it differs from the stored one.
    if (prefs && !m_disposed) {
        const QString build = m_deps.package.version + QLatin1Char('+') + m_deps.package.buildNumber;
        if (prefs->getString(kCheckedBuildKey) != build) {
            prefs->setString(kCheckedBuildKey, build);
            Q_EMIT changed();
        }
    }
}

QCoro::Task<> PerformanceSettings::startPowerWatch()
{
    // An earlier connection goes first, so calling this again does not leave two handlers for one
    // event.
    QObject::disconnect(m_powerEvents);
    if (!m_deps.shell)
        co_return;
    // The object can be destroyed while the battery answer is pending; the guarded pointer turns
    // null then and is tested before any member is touched.
    QPointer<PerformanceSettings> self(this);
    WindowsShell *shell = m_deps.shell;
    channel::EncodableMap status;
    try {
        auto read = shell->batteryStatus();
        status = co_await std::move(read);
    } catch (const std::exception &) {
        // A host that answers nonsense gives no battery facts.
    }
    if (!self || m_disposed)
        co_return;
    // After a failed read the status is still empty, which gives an unknown level and no charging,
    // and so keeps the saver off.
    const BatteryReading reading = readBattery(status);
    applyBatteryStatus(reading.level, reading.charging);
    m_powerEvents = connect(shell, &WindowsShell::events, this, [this](const QString &name) {
        if (name == QLatin1String("powerStatus") || name == QLatin1String("powerResumed"))
            readBatteryDetached();
    });
}

void PerformanceSettings::readBatteryDetached()
{
    // The lambda captures nothing and takes its values as parameters. Parameters are copied into
    // the coroutine and live as long as it does, while captures would vanish with the temporary
    // lambda at the first suspension.
    spawnDetached([](QPointer<PerformanceSettings> self, WindowsShell *shell) -> QCoro::Task<> {
        channel::EncodableMap status;
        try {
            auto read = shell->batteryStatus();
            status = co_await std::move(read);
        } catch (const std::exception &) {
            // Unlike the first read, a failed later one keeps the last known level and charging
            // state.
            co_return;
        }
        const BatteryReading reading = readBattery(status);
        if (self && !self->m_disposed)
            self->applyBatteryStatus(reading.level, reading.charging);
    }(QPointer<PerformanceSettings>(this), m_deps.shell));
}

static BatteryReading readBattery(const channel::EncodableMap &status)
{
    std::optional<int> level;
    if (const auto it = status.find("level"); it != status.end()) {
        // The level is accepted as a 32-bit, 64-bit or floating number: 55 and 55.9 both give 55,
        // and 120 is held down to 100.
        std::optional<qint64> raw;
        if (const auto *i = it->second.getIf<std::int32_t>())
            raw = *i;
        else if (const auto *l = it->second.getIf<std::int64_t>())
            raw = *l;
        else if (const auto *d = it->second.getIf<double>(); d && std::isfinite(*d))
            raw = static_cast<qint64>(*d);
        if (raw && *raw >= 0)
            level = static_cast<int>(std::min<qint64>(*raw, 100));
    }
    bool charging = false;
    if (const auto it = status.find("charging"); it != status.end())
        if (const auto *b = it->second.getIf<bool>())
            charging = *b;
    return {level, charging};
}

void PerformanceSettings::applyBatteryStatus(std::optional<int> level, bool charging)
{
    // Compared before the fields are overwritten. The fields in turn must be stored before
    // updateBatterySaver(), which reads them. However much changed, one signal is sent.
    const bool statusChanged = level != m_batteryLevel || charging != m_charging;
    m_batteryLevel = level;
    m_charging = charging;
    const bool saverChanged = updateBatterySaver();
    if (statusChanged || saverChanged)
        Q_EMIT changed();
}

// Recomputes whether the saver is on and returns whether that changed; sending changed() is left
// to the caller. With the option on and no charger, 20% activates it, 21% or an unknown level does
// not.
bool PerformanceSettings::updateBatterySaver()
{
    const bool active = m_batterySaverEnabled && !m_charging && m_batteryLevel && *m_batteryLevel <= 20;
    const bool changedState = active != m_batterySaverActive;
    if (changedState) {
        m_batterySaverActive = active;
        // Each switch of the saver also resets the dismissal, so a notice closed at 18% stays
        // closed at 17% but appears again after charging and unplugging.
        m_batteryNoticeVisible = active;
        m_batteryNoticeDismissed = false;
        applyImageCache();
    }
    if (m_batterySaverActive && !m_batteryNoticeDismissed)
        m_batteryNoticeVisible = true;
    return changedState;
}

void PerformanceSettings::dismissBatteryNotice()
{
    if (!m_batteryNoticeVisible)
        return;
    // Remembering the dismissal matters, because the next battery reading would otherwise show the
    // notice again while the saver is active.
    m_batteryNoticeDismissed = true;
    m_batteryNoticeVisible = false;
    Q_EMIT changed();
}

// May be called more than once; the destructor calls it again. The flag also stops a later load()
// from starting.
void PerformanceSettings::dispose()
{
    m_disposed = true;
    QObject::disconnect(m_powerEvents);
    QObject::disconnect(m_networkChanges);
}

void PerformanceSettings::setDeviceInfo(std::optional<DevicePerformanceInfo> info)
{
    m_deviceInfo = std::move(info);
    applyImageCache();
    Q_EMIT changed();
}

// The network is watched only while stickers depend on it. The current state is applied after
// connecting, as it may have changed while nobody listened.
void PerformanceSettings::syncNetworkWatch()
{
    if (m_stickerAutoplay != StickerAutoplay::wifi || !m_deps.connectivity) {
        QObject::disconnect(m_networkChanges);
        return;
    }
    // A disconnected handle tests false, so the connection is made again when the wifi choice
    // returns, yet not doubled while it exists.
    if (!m_networkChanges)
        m_networkChanges = connect(m_deps.connectivity, &Connectivity::changed, this,
                                   [this](const QStringList &kinds) { applyNetwork(kinds); });
    applyNetwork(m_deps.connectivity->current());
}

void PerformanceSettings::applyNetwork(const QStringList &kinds)
{
    // Ethernet counts like wifi. Moving between the two changes nothing and sends no signal.
    const bool unmetered = kinds.contains(QLatin1String("wifi")) || kinds.contains(QLatin1String("ethernet"));
    if (unmetered == m_onUnmeteredNetwork)
        return;
    m_onUnmeteredNetwork = unmetered;
    if (m_stickerAutoplay == StickerAutoplay::wifi)
        Q_EMIT changed();
}

// The mode sets the ceiling and the device facts can only lower it. Example: mode
// maximumOptimization allows 96 MiB; memory class 256 gives 256 x 0.24 = 61.44 MiB, and a low-end
// device is held to 56 MiB.
ImageCacheLimits PerformanceSettings::imageCacheLimits() const
{
    qint64 base = 96 * kMiB;
    switch (effectiveMode()) {
    case VelminaPerformanceMode::maximumBeauty: base = 160 * kMiB; break;
    case VelminaPerformanceMode::balanced: base = 112 * kMiB; break;
    case VelminaPerformanceMode::maximumOptimization: break;
    }
    qint64 size = base;
    if (m_deviceInfo && m_deviceInfo->memoryClassMb >= 1)
        size = std::clamp<qint64>(std::llround(double(m_deviceInfo->memoryClassMb) * 0.24 * double(kMiB)),
                                  16 * kMiB, base);
    if (isLowEndDevice())
        size = std::clamp<qint64>(size, 16 * kMiB, 56 * kMiB);
    size = std::clamp<qint64>(size, 16 * kMiB, base);
    // One entry is allowed per 163,840 bytes, within 160 to 1000. 96 MiB gives 614 entries, 16 MiB
    // would give 102 and is raised to 160.
    return {size, static_cast<int>(std::clamp<qint64>(size / 163'840, 160, 1000))};
}

void PerformanceSettings::applyImageCache() { m_deps.applyImageCache(imageCacheLimits()); }

// ---- derived values ----

void PerformanceSettings::setMode(VelminaPerformanceMode mode)
{
    // Picking the mode that is already in force still has an effect the first time: it marks the
    // mode as the user's own choice, which liquidGlassPerformanceMode() treats differently from a
    // default.
    if (mode == m_mode && m_manualMode)
        return;
    m_mode = mode;
    m_manualMode = true;
    Q_EMIT changed();
}

void PerformanceSettings::setBatterySaverEnabled(bool enabled)
{
    if (enabled == m_batterySaverEnabled)
        return;
    m_batterySaverEnabled = enabled;
    // Takes effect at once with the last known battery state. The signal follows even if the saver
    // does not switch, since the option itself has changed.
    updateBatterySaver();
    Q_EMIT changed();
}

// The saver overrides the mode without touching m_mode, so the user's choice is back as soon as
// the saver ends.
VelminaPerformanceMode PerformanceSettings::effectiveMode() const
{
    return m_batterySaverActive ? VelminaPerformanceMode::maximumOptimization : m_mode;
}

bool PerformanceSettings::isConstrained() const
{
    return isLowEndDevice() || m_runtimePressure != RuntimePerformancePressure::normal;
}

Duration PerformanceSettings::refreshInterval() const
{
    if (m_batterySaverActive)
        return 30s;
    switch (m_mode) {
    case VelminaPerformanceMode::maximumBeauty: return 6s;
    case VelminaPerformanceMode::balanced: return 12s;
    case VelminaPerformanceMode::maximumOptimization: break;
    }
    return 25s;
}

// Critical pressure goes first because it allows the least, one decoder whatever the mode. A
// low-end device or elevated pressure cuts 4 or 3 down to 2.
int PerformanceSettings::decodePoolSize() const
{
    if (m_runtimePressure == RuntimePerformancePressure::critical)
        return 1;
    const VelminaPerformanceMode mode = effectiveMode();
    const int size = mode == VelminaPerformanceMode::maximumBeauty ? 4 : mode == VelminaPerformanceMode::balanced ? 3 : 2;
    if (isLowEndDevice() || m_runtimePressure == RuntimePerformancePressure::elevated)
        return std::clamp(size, 1, 2);
    return size;
}

int PerformanceSettings::mediaQueueConcurrency() const { return isConstrained() ? 1 : 2; }

// Elevated pressure leaves the effects on; only critical pressure, the saver or the most
// economical mode turns them off.
bool PerformanceSettings::effectsEnabled() const
{
    return !m_batterySaverActive && m_mode != VelminaPerformanceMode::maximumOptimization
        && m_runtimePressure != RuntimePerformancePressure::critical;
}

bool PerformanceSettings::fullEffects() const
{
    return !m_batterySaverActive && m_mode == VelminaPerformanceMode::maximumBeauty
        && m_runtimePressure != RuntimePerformancePressure::critical;
}

// The mode gives 360, 200 or 100 and the pressure caps it: 360 becomes 140 when critical and 200
// when elevated or on a low-end device. 100 is the floor and stays.
int PerformanceSettings::listCacheExtent() const
{
    const VelminaPerformanceMode mode = effectiveMode();
    const int extent = mode == VelminaPerformanceMode::maximumBeauty ? 360 : mode == VelminaPerformanceMode::balanced ? 200 : 100;
    if (m_runtimePressure == RuntimePerformancePressure::critical)
        return std::clamp(extent, 100, 140);
    if (isLowEndDevice() || m_runtimePressure == RuntimePerformancePressure::elevated)
        return std::clamp(extent, 100, 200);
    return extent;
}

// The strictest reason is tested first. The display setting is reached only when nothing
// constrains the app and the mode is not the most economical one, so choosing 120 Hz has no effect
// otherwise.
Duration PerformanceSettings::frameInterval() const
{
    if (m_batterySaverActive || m_runtimePressure == RuntimePerformancePressure::critical)
        return 66ms;
    if (isConstrained() || m_mode == VelminaPerformanceMode::maximumOptimization)
        return 50ms;
    switch (m_displayRefreshRate) {
    case DisplayRefreshRate::hz120: return 8ms;
    case DisplayRefreshRate::hz60: return 16ms;
    case DisplayRefreshRate::hz30: return 33ms;
    case DisplayRefreshRate::automatic: break;
    }
    // Without a callback the display is taken to run at 60 Hz.
    const double hz = m_deps.displayRefreshRate ? m_deps.displayRefreshRate() : 60.0;
    // A 60 Hz display gets 33 ms: the automatic setting favours calm over
    // smoothness below 100 Hz.
    return hz >= 100 ? Duration(8ms) : Duration(33ms);
}

Duration PerformanceSettings::animationDuration(bool animationsDisabled) const
{
    if (animationsDisabled)
        return Duration::zero();
    return isLowEndDevice() ? Duration(160ms) : Duration(200ms);
}

// Animations that do not follow the autoplay setting are never paused here, whatever the network.
bool PerformanceSettings::stickerAnimationPaused(bool followsAutoplay) const
{
    if (!followsAutoplay)
        return false;
    return m_stickerAutoplay == StickerAutoplay::never
        || (m_stickerAutoplay == StickerAutoplay::wifi && !m_onUnmeteredNetwork);
}

std::optional<VelminaPerformanceMode>
PerformanceSettings::liquidGlassPerformanceMode(LiquidGlassPreference preference, bool newRenderer) const
{
    // The mode is handed over as chosen only if the user picked it; otherwise resolveGlassMode()
    // sees just the effective mode.
    return resolveGlassMode(GlassModeInputs{
        .preference = preference,
        .batterySaverActive = m_batterySaverActive,
        .device = m_deviceInfo,
        .chosenMode = m_manualMode ? std::optional(m_mode) : std::nullopt,
        .effectiveMode = effectiveMode(),
        .pressure = m_runtimePressure,
        .rendererSupportsBackdropShaders = newRenderer,
    });
}

// An empty result means no glass at all. On a weak device an automatic preference gives none,
// while an explicit one still gets the cheapest variant. A strong device in mode
// maximumOptimization gets balanced glass if that mode is merely the default, but
// maximumOptimization if the user chose it.
std::optional<VelminaPerformanceMode> resolveGlassMode(const GlassModeInputs &in)
{
    if (in.preference == LiquidGlassPreference::off || in.batterySaverActive)
        return std::nullopt;
    const bool weak = in.device && in.device->isLowEnd();
    if (in.preference == LiquidGlassPreference::automatic) {
        // One known fact is enough. With none, the device cannot be told from a weak one, and the
        // automatic preference goes without glass.
        const bool measured = in.device
            && (in.device->sdkInt > 0 || in.device->totalMemoryMb > 0 || in.device->memoryClassMb > 0);
        if (!in.rendererSupportsBackdropShaders || !measured || weak)
            return std::nullopt;
    }
    if (weak || in.chosenMode == VelminaPerformanceMode::maximumOptimization)
        return VelminaPerformanceMode::maximumOptimization;
    if (in.pressure == RuntimePerformancePressure::critical
        || in.effectiveMode != VelminaPerformanceMode::maximumBeauty)
        return VelminaPerformanceMode::balanced;
    return VelminaPerformanceMode::maximumBeauty;
}

QString PerformanceSettings::batteryNoticeText() const
{
    // The charge part is put together first and then inserted as a whole into the second text.
    const QString level = m_batteryLevel ? l10n::trFormat(QStringLiteral("Заряд {0}%"), {*m_batteryLevel})
                                         : l10n::tr(QStringLiteral("Низкий заряд"));
    return l10n::trFormat(QStringLiteral("{0} · временно включены тёмная тема и ограничения фоновой нагрузки."),
                          {level});
}

void PerformanceSettings::onFrameTimings(const QList<QPair<qint64, qint64>> &buildAndRasterMicros,
                                         qint64 budgetMicros)
{
    std::optional<RuntimePerformancePressure> verdict;
    // Every frame is fed in, but only the last level reported counts. A batch of 240 frames may go
    // up to elevated and return to normal after three normal windows; the level then equals the
    // current one and no signal is sent.
    for (const auto &[build, raster] : buildAndRasterMicros)
        if (auto v = m_governor.addFrame(build, budgetMicros, raster))
            verdict = v;
    if (verdict && *verdict != m_runtimePressure) {
        m_runtimePressure = *verdict;
        applyImageCache();
        Q_EMIT changed();
    }
}

} // namespace velmina
