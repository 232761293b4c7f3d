/*
 * Keeps the look and the call devices in typed fields and, beside them, in the map m_settings,
 * which is also written into the current user's record. A setter changes its field, merges the
 * value into the map and tells listeners before its first wait; the saves on this device follow,
 * then the one to the server. An accepted answer goes through applySettingsResponse, which lays
 * the sent part over it and reads the fields back from the map. loadThemeMode and restoreLocal
 * fill fields from the device, and a theme chosen here is not replaced by the server's.
 */
#include "state/settings/appearance_settings.h"
#include "state/session/session_state.h"

#include "api/velmina_api.h"
#include "config/preferences.h"
#include "config/theme_mode.h"
#include "l10n/tr.h"
#include "state/settings/settings_texts.h"
#include "services/call_services.h"
#include "storage/secure_storage.h"
#include "state/wallpapers/chat_wallpapers.h"
#include "config/app_font_config.h"
#include "utils/async.h"
#include "utils/storage_errors.h"

#include <QtCore/QDebug>
#include <cmath>

namespace velmina {

namespace {

// These lists decide what is accepted from the server, the device and the setters. A value missing
// here is refused or ignored, even if it is already stored.
const QStringList kConcreteThemes{QStringLiteral("light"),  QStringLiteral("dark"),   QStringLiteral("neon"),
                                  QStringLiteral("love"),   QStringLiteral("forest"), QStringLiteral("sunset")};
const QStringList kCheckColors{QStringLiteral("auto"),    QStringLiteral("#0A84FF"), QStringLiteral("#00C7BE"),
                               QStringLiteral("#34C759"), QStringLiteral("#FF9500"), QStringLiteral("#FF3B30"),
                               QStringLiteral("#AF52DE"), QStringLiteral("#FFFFFF"), QStringLiteral("#8E8E93")};
const QStringList kCheckShapes{QStringLiteral("check"), QStringLiteral("circle"), QStringLiteral("square")};
const QStringList kBubbleStyles{QStringLiteral("rounded"), QStringLiteral("classic"), QStringLiteral("compact")};
const QStringList kSwipeActions{QStringLiteral("none"), QStringLiteral("mute"), QStringLiteral("delete_everyone"),
                                QStringLiteral("clear"), QStringLiteral("pin")};

using settings_texts::retryText;

// A number, or a text that parses as one.
std::optional<double> numberOf(const Json *value)
{
    if (!value)
        return std::nullopt;
    if (value->is_number())
        return value->get<double>();
    bool ok = false;
    const double parsed = textForm(*value).trimmed().toDouble(&ok);
    return ok && std::isfinite(parsed) ? std::optional(parsed) : std::nullopt;
}

// The match is exact, including case, so "Rounded" is not accepted for "rounded". An empty result
// tells the caller to keep the value it has.
std::optional<QString> acceptedText(const Json &source, const char *key, const QStringList &allowed)
{
    const Json *value = field(source, key);
    if (!value || !value->is_string())
        return std::nullopt;
    const QString text = toQString(value->get<std::string>());
    return allowed.contains(text) ? std::optional(text) : std::nullopt;
}

// Device ids and labels come from the system, so there is no list to check against; any text that
// is not blank is taken, trimmed.
std::optional<QString> deviceText(const Json &source, const char *key)
{
    const Json *value = field(source, key);
    if (!value || !value->is_string())
        return std::nullopt;
    const QString text = toQString(value->get<std::string>()).trimmed();
    return text.isEmpty() ? std::nullopt : std::optional(text);
}

// Writes a number so that it still reads as a decimal: 16 becomes "16.0" and 1.25 stays "1.25".
QString decimalText(double value)
{
    QString text = QString::number(value, 'g', 12);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

} // namespace

// Merges nested objects key by key and replaces everything else whole, arrays included.
// {appearance: {a: 1}} with {appearance: {b: 2}} gives {appearance: {a: 1, b: 2}}. A null in the
// update overwrites the value; it does not remove the key.
Json mergeSettingsMaps(const Json &base, const Json &update)
{
    Json merged = AppearanceSettings::appearanceSettingsMap(base);
    if (!update.is_object())
        return merged;
    for (const auto &[key, value] : update.items()) {
        auto at = merged.find(key);
        if (at != merged.end() && at->is_object() && value.is_object())
            *at = mergeSettingsMaps(*at, value);
        else
            merged[key] = value;
    }
    return merged;
}

AppearanceSettings::AppearanceSettings(AppState &state)
    : StateArea(state)
    , m_microphoneLabel(l10n::tr(QStringLiteral("Встроенный")))
    , m_speakerLabel(m_microphoneLabel)
{
}

// ---- theme keys

QString AppearanceSettings::normalizeThemeMode(const QString &key)
{
    // Always gives a concrete theme: an unknown key becomes "light", and so does "system", which
    // callers that want to keep it must handle first.
    const QString lower = key.toLower();
    return kConcreteThemes.contains(lower) ? lower : QStringLiteral("light");
}

// Unlike normalizeThemeMode it keeps "system" and answers an unknown or missing value with
// nothing, so callers can tell "no theme given" from "light".
std::optional<QString> AppearanceSettings::themeModeFor(const Json *value)
{
    if (!value || value->is_null())
        return std::nullopt;
    const QString key = textForm(*value).trimmed().toLower();
    if (key == u"system" || kConcreteThemes.contains(key))
        return key;
    return std::nullopt;
}

// Every concrete theme except "light" counts as dark, so "love" and "sunset" do too. "system"
// normalises to "light" and gives false.
bool AppearanceSettings::isDarkThemeKey(const QString &key)
{
    const QString concrete = normalizeThemeMode(key);
    return concrete != u"light";
}

Json AppearanceSettings::appearanceSettingsMap(const Json &value)
{
    // ordered_json keys are always texts; a copy is a deep copy.
    return value.is_object() ? value : Json::object();
}

QString AppearanceSettings::effectiveThemeMode() const
{
    // Worked out anew on each call from the local hour. Nothing changes by itself when the night
    // begins, which is why the night tick has to tell the listeners.
    return velmina::effectiveThemeMode(m_themeMode, m_nightThemeEnabled, clock().nowLocal().time().hour());
}

// ---- the settings map

void AppearanceSettings::setAppearanceSettings(const Json &settings)
{
    m_settings = appearanceSettingsMap(settings);
    // Once a theme was chosen on this device, it is put over whatever the incoming map says, so a
    // server answer cannot bring an older theme back.
    if (m_themeChosenLocally)
        m_settings["theme"] = toStd(m_themeMode);
    // The user's record gets the same map, so caching the user also keeps these settings. Without
    // a user only m_settings changes.
    if (const UserPtr &user = state().currentUser())
        state().replaceCurrentUser(user->copyWith({.settings = m_settings}));
}

void AppearanceSettings::merge(const Json &partial)
{
    setAppearanceSettings(mergeSettingsMaps(m_settings, partial));
}

// Guards a fresh local font change against server values that may predate it. Whole minutes are
// compared: 119 seconds give 1 and are too recent, 120 give 2 and pass. No recorded change always
// passes.
bool AppearanceSettings::fontChangeOldEnough(const std::optional<std::int64_t> &changedAt) const
{
    if (!changedAt)
        return true;
    const std::int64_t minutes = (clock().nowMicros() - *changedAt) / 60'000'000;
    return minutes >= 2;
}

// Reads the typed fields out of a settings map. A missing, malformed or unlisted value leaves its
// field as it is, so a partial map is fine. The flags let restoreLocal protect what it has just
// read from the device.
void AppearanceSettings::applyServerSettings(const Json &settings, Flags flags)
{
    const Json *nested = field(settings, "appearance");
    // The values may sit under "appearance" or directly in the map. The theme is the exception:
    // below it is read from settings, not from source.
    const Json source = appearanceSettingsMap(nested && !nested->is_null() ? *nested : settings);

    if (flags.applyTheme && !m_themeChosenLocally) {
        const std::optional<QString> key = themeModeFor(field(settings, "theme"));
        // Only a theme other than "light" is taken over; "light" leaves the current mode standing.
        if (key && *key != u"light") {
            m_themeMode = *key;
            m_isDarkTheme = isDarkThemeKey(*key);
        }
    }
    if (flags.applyChatFont) {
        const std::optional<double> px = numberOf(field(source, "chatFontPx"));
        // Out-of-range sizes are ignored here, not clamped as in the setter: 30 from the server
        // changes nothing, while setChatFontPx(30) gives 24.
        if (px && *px >= 12 && *px <= 24 && fontChangeOldEnough(m_chatFontChangedAt))
            m_chatFontPx = *px;
    }
    if (flags.applyAppFontScale) {
        const std::optional<double> scale = numberOf(field(source, "appFontScale"));
        if (scale && *scale >= 0.85 && *scale <= 1.25 && fontChangeOldEnough(m_appFontScaleChangedAt))
            m_appFontScale = *scale;
    }
    if (flags.applyAppFontFamily) {
        const Json *family = field(source, "appFontFamily");
        if (family && family->is_string()) {
            const QString text = toQString(family->get<std::string>());
            // The text is resolved to its key before it is kept, so m_appFontFamily can be
            // compared with other resolved keys.
            if (AppFontConfig::isSupported(text) && fontChangeOldEnough(m_appFontFamilyChangedAt))
                m_appFontFamily = AppFontConfig::resolveKey(text);
        }
    }
    if (const Json *on = field(source, "messageAnimationEnabled"); on && on->is_boolean())
        m_messageAnimationEnabled = on->get<bool>();
    if (auto style = acceptedText(source, "messageBubbleStyle", kBubbleStyles))
        m_messageBubbleStyle = *style;
    if (auto color = acceptedText(source, "deliveredCheckColor", kCheckColors))
        m_deliveredCheckColor = *color;
    if (auto color = acceptedText(source, "readCheckColor", kCheckColors))
        m_readCheckColor = *color;
    if (auto shape = acceptedText(source, "deliveredCheckShape", kCheckShapes))
        m_deliveredCheckShape = *shape;
    if (auto shape = acceptedText(source, "readCheckShape", kCheckShapes))
        m_readCheckShape = *shape;
    if (const Json *on = field(source, "nightThemeEnabled"); on && on->is_boolean())
        m_nightThemeEnabled = on->get<bool>();
    if (auto action = acceptedText(source, "swipeLeftAction", kSwipeActions))
        m_swipeDeleteMode = *action;
    if (auto text = deviceText(source, "microphoneDeviceId"))
        m_microphoneDeviceId = *text;
    if (auto text = deviceText(source, "microphoneLabel"))
        m_microphoneLabel = *text;
    if (auto text = deviceText(source, "speakerDeviceId"))
        m_speakerDeviceId = *text;
    if (auto text = deviceText(source, "speakerLabel"))
        m_speakerLabel = *text;
    // These three hand the fields on to the calls, the night timer and the wallpapers, so they
    // have to run after all the fields are read.
    passCallDevices();
    scheduleNightThemeTick();
    tellWallpapers();
}

// ---- setters

bool AppearanceSettings::hasSession() const { return state().sessionToken().has_value(); }

// Caches the user, then writes the separate device values. A failure of either one leaves as an
// exception, and the second does not start if the first failed.
QCoro::Task<> AppearanceSettings::localSaves()
{
    const WaitGuard noted = guard();
    QCoro::Task<> user = state().session().cacheCurrentUser();
    co_await noted.waitFor(std::move(user));
    QCoro::Task<> local = saveAppearanceLocally();
    co_await noted.waitFor(std::move(local));
}

QCoro::Task<std::optional<QString>> AppearanceSettings::setThemeMode(QString key)
{
    const QString lower = key.trimmed().toLower();
    // "system" is kept aside because normalizeThemeMode would turn it into "light". Any other
    // unknown key does become "light".
    const QString mode = lower == u"system" ? lower : normalizeThemeMode(lower);
    m_themeMode = mode;
    m_isDarkTheme = isDarkThemeKey(mode);
    // Set before merge(), which from then on writes m_themeMode into the map. The higher revision
    // ends a loadThemeMode still reading, so the stored theme cannot replace this choice.
    m_themeChosenLocally = true;
    ++m_themeRevision;
    merge(Json{{"theme", toStd(mode)}});
    tellWallpapers();
    state().notifyListeners();
    const WaitGuard noted = guard();
    bool saved = true;
    try {
        QCoro::Task<> local = saveAppearanceLocally();
        co_await noted.waitFor(std::move(local));
        QCoro::Task<> user = state().session().cacheCurrentUser();
        co_await noted.waitFor(std::move(user));
    } catch (const StaleAnswer &) {
        // Needs its own handler ahead of the general one, which would swallow it and go on for an
        // account already left.
        throw;
    } catch (...) {
        saved = false;
    }
    // A failed local save ends here without asking the server. The chosen theme stays in use.
    if (!saved)
        co_return retryText();
    if (!hasSession())
        co_return std::nullopt;
    Json partial{{"theme", toStd(mode)}};
    QCoro::Task<std::optional<QString>> saving = saveAppearanceToServer(std::move(partial));
    co_return co_await noted.waitFor(std::move(saving));
}

QCoro::Task<std::optional<QString>> AppearanceSettings::setMessageBubbleStyle(QString style)
{
    const QString wanted = style.trimmed().toLower();
    if (!kBubbleStyles.contains(wanted))
        co_return l10n::tr(QStringLiteral("Неизвестный стиль сообщений"));
    if (wanted == m_messageBubbleStyle)
        co_return std::nullopt;
    // Kept by value for the undo function, which runs only if the server refuses the change.
    const QString previous = m_messageBubbleStyle;
    m_messageBubbleStyle = wanted;
    Json appearance = appearanceCopy();
    appearance["messageBubbleStyle"] = toStd(wanted);
    const WaitGuard noted = guard();
    // Named first: g++ 12 destroys a temporary of an awaited expression twice.
    QCoro::Task<std::optional<QString>> saving =
        saveAppearanceChange(std::move(appearance), [this, previous] { m_messageBubbleStyle = previous; });
    co_return co_await noted.waitFor(std::move(saving));
}

QCoro::Task<std::optional<QString>> AppearanceSettings::setCheckMarks(std::optional<QString> color, bool readMark,
                                                                      std::optional<QString> shape)
{
    // Both values are checked before either is applied, so a bad shape cannot leave a new colour
    // behind. Colours must match the list exactly: "#0a84ff" is refused because of its case.
    if (color && !kCheckColors.contains(*color))
        co_return l10n::tr(QStringLiteral("Неизвестный цвет галочки"));
    if (shape && !kCheckShapes.contains(*shape))
        co_return l10n::tr(QStringLiteral("Неизвестная форма галочки"));
    // The references pick one pair of members, for the read or the delivered mark, so the rest of
    // the method serves both.
    QString &colorField = readMark ? m_readCheckColor : m_deliveredCheckColor;
    QString &shapeField = readMark ? m_readCheckShape : m_deliveredCheckShape;
    const QString previousColor = colorField;
    const QString previousShape = shapeField;
    if (color)
        colorField = *color;
    if (shape)
        shapeField = *shape;
    Json appearance = appearanceCopy();
    const std::string colorKey = readMark ? "readCheckColor" : "deliveredCheckColor";
    const std::string shapeKey = readMark ? "readCheckShape" : "deliveredCheckShape";
    // Both keys are written even when only one value was given; the other repeats its current
    // value.
    appearance[colorKey] = toStd(colorField);
    appearance[shapeKey] = toStd(shapeField);
    const WaitGuard noted = guard();
    // colorField and shapeField refer to members of this object, not to locals, so the undo
    // function writes to the right fields after the wait.
    QCoro::Task<std::optional<QString>> saving =
        saveAppearanceChange(std::move(appearance), [&colorField, &shapeField, previousColor, previousShape] {
            colorField = previousColor;
            shapeField = previousShape;
        });
    co_return co_await noted.waitFor(std::move(saving));
}

// Shows a change at once and takes it back if the server refuses. The caller has already set its
// typed field and passes putBack to restore it; the map is restored here. Without a session the
// change stays on this device and counts as saved.
QCoro::Task<std::optional<QString>> AppearanceSettings::saveAppearanceChange(Json appearance,
                                                                             std::function<void()> putBack)
{
    // Must be taken before merge(): m_settings still holds the old map here, although the caller's
    // field is already new.
    const Json snapshot = m_settings;
    const Json partial{{"appearance", std::move(appearance)}};
    merge(partial);
    state().notifyListeners();
    // Put back only over the account it was taken from: once another one is
    // current, the guard ends the save before the refusal is looked at.
    const WaitGuard noted = guard();
    QCoro::Task<> local = localSaves();
    co_await noted.waitFor(std::move(local));
    if (!hasSession())
        co_return std::nullopt;
    QCoro::Task<std::optional<QString>> saving = saveAppearanceToServer(partial);
    const std::optional<QString> error = co_await noted.waitFor(std::move(saving));
    if (error) {
        // The field and the map go back together. Restoring only one would bring the refused value
        // back at the next save or read of the map.
        putBack();
        setAppearanceSettings(snapshot);
        state().notifyListeners();
    }
    co_return error;
}

// Delays the server save while a size is being changed: each call drops the pending timer and
// starts a new one, so a quick series sends only its last value. timer is one of this object's
// members, since the callback uses it by reference later.
void AppearanceSettings::armFontSave(Timer &timer, const char *key, double value)
{
    timer.reset();
    if (!hasSession())
        return;
    // Copied into a string that the callback owns, so it does not depend on how long the caller's
    // pointer lives.
    const std::string name = key;
    // Taken when the size was changed: a size left in one account is never
    // sent for the next one.
    timer = clock().singleShot(kFontSaveDelay, [this, &timer, name, value, noted = guard()] {
        if (!noted.holds())
            return;
        timer.reset();
        if (!hasSession())
            return;
        // The map is read when the timer fires, so other appearance changes made during the delay
        // go along.
        Json appearance = appearanceCopy();
        appearance[name] = value;
        // The guard and the task are parameters, not captures: parameters are moved into the
        // coroutine's frame, while captures would die with this temporary lambda at the end of the
        // statement. The text of a refused save is not used.
        spawnDetached([](WaitGuard noted, QCoro::Task<std::optional<QString>> save) -> QCoro::Task<> {
            co_await noted.waitFor(std::move(save));
        }(noted, saveAppearanceToServer(Json{{"appearance", appearance}})));
    });
}

QCoro::Task<> AppearanceSettings::setChatFontPx(double size)
{
    // Clamped, not refused: 30 becomes 24 and 8 becomes 12.
    const double px = std::clamp(size, 12.0, 24.0);
    m_chatFontPx = px;
    // Starts the two minutes in which fontChangeOldEnough turns away the server's size.
    m_chatFontChangedAt = clock().nowMicros();
    const WaitGuard noted = guard();
    QCoro::Task<> saving = showAndSaveFontValue(m_chatFontSaveTimer, "chatFontPx", px);
    co_await noted.waitFor(std::move(saving));
}

QCoro::Task<> AppearanceSettings::setAppFontScale(double scale)
{
    const double value = std::clamp(scale, 0.85, 1.25);
    // Compared after clamping: at 1.25 already, a request for 1.4 changes nothing, and neither
    // does a step from 1.0 to 1.0005. Such a call does not renew the time of the change.
    if (std::abs(value - m_appFontScale) < 0.001)
        co_return;
    m_appFontScale = value;
    m_appFontScaleChangedAt = clock().nowMicros();
    const WaitGuard noted = guard();
    QCoro::Task<> saving = showAndSaveFontValue(m_appFontScaleSaveTimer, "appFontScale", value);
    co_await noted.waitFor(std::move(saving));
}

QCoro::Task<> AppearanceSettings::showAndSaveFontValue(Timer &timer, const char *key, double value)
{
    merge(Json{{"appearance", {{key, value}}}});
    state().notifyListeners();
    const WaitGuard noted = guard();
    QCoro::Task<> local = localSaves();
    co_await noted.waitFor(std::move(local));
    // Armed only after the local saves are through, so the delay before the server save counts
    // from then, and a failed local save sends nothing.
    armFontSave(timer, key, value);
}

QCoro::Task<std::optional<QString>> AppearanceSettings::setAppFontFamily(QString value)
{
    if (!AppFontConfig::isSupported(value))
        co_return l10n::tr(QStringLiteral("Шрифт не поддерживается"));
    const QString key = AppFontConfig::resolveKey(value);
    // Compared as resolved keys, so another spelling of the current font counts as no change.
    if (key == m_appFontFamily)
        co_return std::nullopt;
    m_appFontFamily = key;
    m_appFontFamilyChangedAt = clock().nowMicros();
    merge(Json{{"appearance", {{"appFontFamily", toStd(key)}}}});
    state().notifyListeners();
    const WaitGuard noted = guard();
    QCoro::Task<> local = localSaves();
    co_await noted.waitFor(std::move(local));
    if (!hasSession())
        co_return std::nullopt;
    Json partial{{"appearance", appearanceCopy()}};
    QCoro::Task<std::optional<QString>> saving = saveAppearanceToServer(std::move(partial));
    co_return co_await noted.waitFor(std::move(saving));
}

QCoro::Task<std::optional<QString>> AppearanceSettings::updateMessageAnimationEnabled(bool enabled)
{
    // The map and the field are both noted before they change, because a refusal has to restore
    // the two together.
    const Json snapshot = m_settings;
    const bool previous = m_messageAnimationEnabled;
    m_messageAnimationEnabled = enabled;
    Json appearance = appearanceCopy();
    appearance["messageAnimationEnabled"] = enabled;
    const Json partial{{"appearance", appearance}};
    merge(partial);
    state().notifyListeners();
    // Put back only over the account it was taken from: the guard ends the
    // save once another one is current.
    const WaitGuard noted = guard();
    // Only the user is cached: saveAppearanceLocally has no entry for this switch, which is kept
    // on the device through the user's settings.
    QCoro::Task<> user = state().session().cacheCurrentUser();
    co_await noted.waitFor(std::move(user));
    QCoro::Task<std::optional<QString>> saving = saveAppearanceToServer(partial);
    const std::optional<QString> error = co_await noted.waitFor(std::move(saving));
    if (error) {
        m_messageAnimationEnabled = previous;
        setAppearanceSettings(snapshot);
        state().notifyListeners();
    }
    co_return error;
}

QCoro::Task<std::optional<QString>> AppearanceSettings::setAppearanceExtras(Extras extras)
{
    Json appearance = appearanceCopy();
    // Only what was given is touched. An unknown swipe action is passed over without an error, and
    // the rest of the call still takes effect.
    if (extras.nightTheme) {
        m_nightThemeEnabled = *extras.nightTheme;
        appearance["nightThemeEnabled"] = m_nightThemeEnabled;
    }
    if (extras.swipeAction && kSwipeActions.contains(*extras.swipeAction)) {
        m_swipeDeleteMode = *extras.swipeAction;
        appearance["swipeLeftAction"] = toStd(m_swipeDeleteMode);
    }
    // Pairs each given text with the field and the key it belongs to. The references stay valid
    // because extras is the coroutine's own copy.
    const std::pair<const std::optional<QString> &, std::pair<QString *, const char *>> devices[] = {
        {extras.microphoneId, {&m_microphoneDeviceId, "microphoneDeviceId"}},
        {extras.microphoneLabel, {&m_microphoneLabel, "microphoneLabel"}},
        {extras.speakerId, {&m_speakerDeviceId, "speakerDeviceId"}},
        {extras.speakerLabel, {&m_speakerLabel, "speakerLabel"}},
    };
    for (const auto &[given, target] : devices) {
        const QString text = given ? given->trimmed() : QString();
        // A missing or blank text keeps the current device, so a device cannot be cleared this
        // way.
        if (text.isEmpty())
            continue;
        *target.first = text;
        appearance[target.second] = toStd(text);
    }
    merge(Json{{"appearance", appearance}});
    // The three calls read the fields, so they follow the loop that sets them. Switching the night
    // theme off also cancels its timer here.
    scheduleNightThemeTick();
    tellWallpapers();
    passCallDevices();
    state().notifyListeners();
    const WaitGuard noted = guard();
    QCoro::Task<> local = localSaves();
    co_await noted.waitFor(std::move(local));
    if (!hasSession())
        co_return std::nullopt;
    Json partial{{"appearance", appearance}};
    QCoro::Task<std::optional<QString>> saving = saveAppearanceToServer(std::move(partial));
    co_return co_await noted.waitFor(std::move(saving));
}

QCoro::Task<std::optional<QString>> AppearanceSettings::resetAppearance()
{
    // The reset counts as a choice made on this device, so neither a theme still being loaded nor
    // the server's can undo it.
    m_themeChosenLocally = true;
    ++m_themeRevision;
    m_themeMode = QStringLiteral("system");
    // The same result isDarkThemeKey gives for "system".
    m_isDarkTheme = false;
    m_chatFontPx = 16.0;
    m_appFontScale = 1.0;
    m_appFontFamily = QStringLiteral("velmina_default");
    m_messageAnimationEnabled = true;
    m_messageBubbleStyle = QStringLiteral("rounded");
    m_deliveredCheckColor = QStringLiteral("auto");
    m_readCheckColor = QStringLiteral("#0A84FF");
    m_deliveredCheckShape = m_readCheckShape = QStringLiteral("check");
    m_nightThemeEnabled = false;
    m_swipeDeleteMode = QStringLiteral("delete_everyone");
    m_microphoneDeviceId = m_speakerDeviceId = QStringLiteral("default");
    m_microphoneLabel = m_speakerLabel = l10n::tr(QStringLiteral("Встроенный"));
    const std::int64_t now = clock().nowMicros();
    // All three fonts are marked as just changed, so older sizes from the server are not taken
    // back in the next two minutes.
    m_chatFontChangedAt = m_appFontScaleChangedAt = m_appFontFamilyChangedAt = now;
    // Being merged, this overwrites only the keys that defaultUserSettings() names; other
    // appearance keys stay in the map.
    const Json partial{{"theme", "system"}, {"appearance", defaultUserSettings()}};
    merge(partial);
    scheduleNightThemeTick();
    tellWallpapers();
    passCallDevices();
    state().notifyListeners();
    const WaitGuard noted = guard();
    QCoro::Task<> local = localSaves();
    co_await noted.waitFor(std::move(local));
    if (!hasSession())
        co_return std::nullopt;
    QCoro::Task<std::optional<QString>> saving = saveAppearanceToServer(partial);
    co_return co_await noted.waitFor(std::move(saving));
}

// ---- the server save

QCoro::Task<std::optional<QString>> AppearanceSettings::saveAppearanceToServer(Json partial)
{
    const WaitGuard noted = guard();
    QCoro::Task<ResultMap> sending = api().updateSettings(partial);
    ResultMap result = co_await noted.waitFor(std::move(sending));
    // partial was copied for the request and is now handed on, because the answer is applied
    // underneath it. The guard goes along, so both steps belong to the same account.
    QCoro::Task<std::optional<QString>> applying = applySettingsResponse(std::move(partial), std::move(result), noted);
    co_return co_await noted.waitFor(std::move(applying));
}

// Applies the answer to a settings save, also for AccountSettings. The caller passes the guard it
// took before the request. On an error text the fields and the map are left as they were.
QCoro::Task<std::optional<QString>> AppearanceSettings::applySettingsResponse(Json partial, ResultMap result,
                                                                              WaitGuard noted)
{
    if (!result.success()) {
        const QString error = result.error();
        co_return error.isEmpty() ? QStringLiteral("Failed to update settings") : error;
    }
    const UserPtr user = state().mergeCurrentUser(result["user"]);
    // An answer for another account is refused before anything is stored. An answer without a user
    // is accepted, and the sent part alone is applied.
    if (user && user->id != state().currentUserId())
        co_return l10n::tr(QStringLiteral("Сервер вернул данные другого аккаунта. Изменение не применено."));
    // Has to come before setAppearanceSettings, which writes the merged map into the current user;
    // the other way round, this record would overwrite it.
    if (user)
        state().replaceCurrentUser(user);
    // What this device sent wins over the settings the answer carries.
    setAppearanceSettings(mergeSettingsMaps(m_settings, partial));
    // Reads the fields back from the merged map, so they match what was sent plus the rest of it.
    // Fonts changed less than two minutes ago keep their value.
    applyServerSettings(m_settings, Flags{});
    QCoro::Task<> local = localSaves();
    co_await noted.waitFor(std::move(local));
    state().notifyListeners();
    co_return std::nullopt;
}

// ---- local copies

QCoro::Task<> AppearanceSettings::saveThemeKey(QString key)
{
    Preferences *preferences = state().preferences();
    // setString returns an error or nothing, so a filled result is the failure. The older copy is
    // written only after the preference is stored.
    if (!preferences || preferences->setString(QStringLiteral("theme_key"), key))
        throw StateError(l10n::tr(QStringLiteral("Не удалось сохранить тему")));
    const WaitGuard noted = guard();
    QCoro::Task<> copy = state().writeLegacyValue(QStringLiteral("theme_key"), key);
    co_await noted.waitFor(std::move(copy));
}

QCoro::Task<> AppearanceSettings::saveDarkMode(bool dark)
{
    Preferences *preferences = state().preferences();
    if (!preferences || preferences->setBool(QStringLiteral("dark_mode"), dark))
        throw StateError(l10n::tr(QStringLiteral("Не удалось сохранить оформление")));
    const WaitGuard noted = guard();
    // The older storage takes texts, so the flag is written as "true" or "false".
    QCoro::Task<> copy = state().writeLegacyValue(QStringLiteral("dark_mode"), dark ? QStringLiteral("true")
                                                                                    : QStringLiteral("false"));
    co_await noted.waitFor(std::move(copy));
}

QCoro::Task<> AppearanceSettings::saveAppearanceLocally()
{
    const WaitGuard noted = guard();
    QCoro::Task<> themeKey = saveThemeKey(m_themeMode);
    co_await noted.waitFor(std::move(themeKey));
    QCoro::Task<> darkMode = saveDarkMode(m_isDarkTheme);
    co_await noted.waitFor(std::move(darkMode));
    // The values are collected once before the loop, so a change made during the writes does not
    // mix into this round. Numbers go through decimalText, and restoreLocal parses them back.
    const std::pair<const char *, QString> values[] = {
        {"chat_font_px", decimalText(m_chatFontPx)},
        {"app_font_scale", decimalText(m_appFontScale)},
        {"app_font_family", m_appFontFamily},
        {"message_bubble_style", m_messageBubbleStyle},
        {"delivered_check_color", m_deliveredCheckColor},
        {"read_check_color", m_readCheckColor},
        {"delivered_check_shape", m_deliveredCheckShape},
        {"read_check_shape", m_readCheckShape},
    };
    SecureStorage storage = state().secureStorage();
    for (const auto &[key, value] : values) {
        QCoro::Task<> write = storage.writeValue(QString::fromLatin1(key), value);
        co_await noted.waitFor(std::move(write));
    }
}

QCoro::Task<> AppearanceSettings::loadThemeMode()
{
    const qint64 revision = m_themeRevision;
    WaitGuard noted = guard();
    // A theme chosen meanwhile wins over the stored one.
    noted.whileWanted([this, revision] { return m_themeRevision == revision; });
    // Both reads are started before the first wait, so the second does not have to wait for the
    // first to finish.
    QCoro::Task<std::optional<QString>> keyRead = state().session().readLegacyThemeKey();
    QCoro::Task<std::optional<bool>> darkRead = state().session().readLegacyDarkMode();
    const std::optional<QString> stored = co_await noted.waitFor(std::move(keyRead));
    const std::optional<bool> dark = co_await noted.waitFor(std::move(darkRead));
    const Json storedJson = stored ? Json(toStd(*stored)) : Json();
    std::optional<QString> chosen = themeModeFor(stored ? &storedJson : nullptr);
    // The dark flag counts only when there is no valid theme key. With "blue" stored and the flag
    // true, the theme becomes "dark" and is written back as the key below.
    const bool fromDarkFlag = !chosen && dark.has_value();
    if (fromDarkFlag)
        chosen = *dark ? QStringLiteral("dark") : QStringLiteral("light");
    if (!chosen)
        co_return;
    m_themeMode = *chosen;
    // A stored theme counts as chosen on this device, so applyServerSettings leaves it alone from
    // now on.
    m_themeChosenLocally = true;
    m_isDarkTheme = isDarkThemeKey(*chosen);
    tellWallpapers();
    if (fromDarkFlag) {
        try {
            QCoro::Task<> saving = saveThemeKey(*chosen);
            co_await noted.waitFor(std::move(saving));
        } catch (const StaleAnswer &) {
            throw;
        } catch (...) {
            // The key is written again at the next save of the appearance.
        }
    }
    state().notifyListeners();
}

QCoro::Task<> AppearanceSettings::restoreLocal()
{
    const WaitGuard noted = guard();
    SecureStorage store = state().secureStorage();
    // The four reads are started together and then awaited one by one.
    QCoro::Task<std::optional<QString>> chatFontRead = store.readValue(QStringLiteral("chat_font_px"));
    QCoro::Task<std::optional<QString>> scaleRead = store.readValue(QStringLiteral("app_font_scale"));
    QCoro::Task<std::optional<QString>> familyRead = store.readValue(QStringLiteral("app_font_family"));
    QCoro::Task<std::optional<QString>> bubbleRead = store.readValue(QStringLiteral("message_bubble_style"));
    const std::optional<QString> chatFont = co_await noted.waitFor(std::move(chatFontRead));
    const std::optional<QString> scale = co_await noted.waitFor(std::move(scaleRead));
    const std::optional<QString> family = co_await noted.waitFor(std::move(familyRead));
    const std::optional<QString> bubble = co_await noted.waitFor(std::move(bubbleRead));

    // A missing text and one that does not parse both give nothing, so the field keeps its value
    // and the server's may still apply.
    const auto number = [](const std::optional<QString> &text) -> std::optional<double> {
        bool ok = false;
        const double value = text ? text->trimmed().toDouble(&ok) : 0;
        return ok ? std::optional(value) : std::nullopt;
    };
    Flags flags;
    flags.applyTheme = !m_themeChosenLocally;
    // A valid stored size wins: its flag is switched off, so the call at the end does not read
    // that field from the map. An out-of-range one leaves the flag on.
    if (const auto px = number(chatFont); px && *px >= 12 && *px <= 24) {
        m_chatFontPx = *px;
        flags.applyChatFont = false;
    }
    if (const auto value = number(scale); value && *value >= 0.85 && *value <= 1.25) {
        m_appFontScale = *value;
        flags.applyAppFontScale = false;
    }
    if (family && AppFontConfig::isSupported(family)) {
        m_appFontFamily = AppFontConfig::resolveKey(family);
        flags.applyAppFontFamily = false;
    }
    // This one has no flag: a valid style in m_settings replaces the stored one in the call below.
    if (bubble && kBubbleStyles.contains(*bubble))
        m_messageBubbleStyle = *bubble;
    // Runs even when nothing was stored, because it also sets the night timer and passes the call
    // devices and the theme on.
    applyServerSettings(m_settings, flags);
}

// ---- the night theme and the call devices

void AppearanceSettings::scheduleNightThemeTick()
{
    // Dropped before the switch is checked, so turning the night theme off also cancels a tick
    // already set.
    m_nightThemeTimer.reset();
    m_nightTickDue.reset();
    if (!m_nightThemeEnabled)
        return;
    const QDateTime now = clock().nowLocal();
    const int hour = now.time().hour();
    QDateTime target;
    // The next change is at 07:00 or 22:00. At 06:00 it is 07:00 today, at 21:30 it is 22:00
    // today, and at 23:00 it is 07:00 tomorrow.
    if (hour < 7)
        target = QDateTime(now.date(), QTime(7, 0));
    else if (hour < 22)
        target = QDateTime(now.date(), QTime(22, 0));
    else
        target = QDateTime(now.addSecs(24 * 3600).date(), QTime(7, 0));
    // The extra second makes the tick land after the change, when the hour has already moved on.
    // From 21:30:00 to 22:00:00 this gives 1,800,000 + 1,000 = 1,801,000 ms.
    const std::int64_t delayMs = now.msecsTo(target) + 1000;
    m_nightTickDue = clock().nowMicros() + delayMs * 1000;
    // The night theme is the device's, not the session's: the tick goes on
    // across account switches for as long as the state lives.
    m_nightThemeTimer = clock().singleShot(std::chrono::milliseconds(delayMs), [this, owner = WaitGuard(state().aliveToken())] {
        if (!owner.holds())
            return;
        // Listeners ask for the theme anew, and the next tick is set from the new hour, so each
        // tick arranges the one after it.
        state().notifyListeners();
        scheduleNightThemeTick();
    });
}

QString AppearanceSettings::callInputDeviceFor(const QString &deviceId, const QString &label)
{
    // A known label decides over the id. The comparison ignores case, and a label that matches
    // none of these texts passes the id through unchanged.
    const QString lower = label.toLower();
    if (lower.contains(u"bluetooth telephony sco") || lower.contains(u"ble headset"))
        return QStringLiteral("bluetooth");
    if (lower.contains(u"wired headset"))
        return QStringLiteral("wired-headset");
    if (lower.contains(u"built-in microphone"))
        return QStringLiteral("microphone-");
    return deviceId;
}

void AppearanceSettings::applyCallAudioDevices(const QString &input, const QString &output)
{
    WebRTCService &calls = state().webRtc();
    // A blank id means the default device. Any other id is passed on untrimmed.
    calls.preferredInputDevice = input.trimmed().isEmpty() ? QStringLiteral("default") : input;
    calls.preferredOutputDevice = output.trimmed().isEmpty() ? QStringLiteral("default") : output;
}

void AppearanceSettings::passCallDevices()
{
    // Only the microphone is matched by its label; the speaker goes by its id alone.
    applyCallAudioDevices(callInputDeviceFor(m_microphoneDeviceId, m_microphoneLabel), m_speakerDeviceId);
}

void AppearanceSettings::tellWallpapers()
{
    // The wallpapers hold their own copy of both values, so this has to be called after each
    // change of the theme or the night switch.
    state().wallpapers().setThemeMode(m_themeMode);
    state().wallpapers().setNightThemeEnabled(m_nightThemeEnabled);
}

void AppearanceSettings::dispose()
{
    // Drops the timers without running them: a font size still waiting for its delay is not sent
    // to the server.
    m_chatFontSaveTimer.reset();
    m_appFontScaleSaveTimer.reset();
    m_nightThemeTimer.reset();
    m_nightTickDue.reset();
}

} // namespace velmina
