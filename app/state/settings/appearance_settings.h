#pragma once

// The account's look: theme, fonts, bubble style, check marks, the night
// theme, the left swipe and the preferred call devices. Each choice lives in
// a field here, in the account's settings map on the server and in local
// copies (the theme key in the preferences and the vault, the rest through
// SecureStorage) so that the app starts with the user's look before the
// server answers. A setter changes the field at once, saves locally, then
// tells the server; the three that say so put the old value back when the
// server refuses. Server answers are applied only for the account that was
// current when the save was sent.

#include "state/state_area.h"

#include <functional>
#include <optional>

namespace velmina {

// Maps merge key by key (nested maps recursively); any other value of the
// update, lists included, replaces the base's.
Json mergeSettingsMaps(const Json &base, const Json &update);

class AppearanceSettings final : public StateArea {
public:
    static constexpr Duration kFontSaveDelay = std::chrono::milliseconds(450);
    // A server font value younger local change than this does not undo.
    static constexpr Duration kLocalFontWins = std::chrono::minutes(2);

    explicit AppearanceSettings(AppState &state);

    // ---- theme keys
    static QString normalizeThemeMode(const QString &key);
    static std::optional<QString> themeModeFor(const Json *value);
    static bool isDarkThemeKey(const QString &key);
    // A copy with every nested map copied; anything but a map gives {}.
    static Json appearanceSettingsMap(const Json &value);

    // ---- the fields screens read
    const QString &themeMode() const { return m_themeMode; }
    bool isDarkTheme() const { return m_isDarkTheme; }
    bool themeChosenLocally() const { return m_themeChosenLocally; }
    double chatFontPx() const { return m_chatFontPx; }
    double appFontScale() const { return m_appFontScale; }
    const QString &appFontFamily() const { return m_appFontFamily; }
    const QString &messageBubbleStyle() const { return m_messageBubbleStyle; }
    bool messageAnimationEnabled() const { return m_messageAnimationEnabled; }
    const QString &deliveredCheckColor() const { return m_deliveredCheckColor; }
    const QString &readCheckColor() const { return m_readCheckColor; }
    const QString &deliveredCheckShape() const { return m_deliveredCheckShape; }
    const QString &readCheckShape() const { return m_readCheckShape; }
    bool nightThemeEnabled() const { return m_nightThemeEnabled; }
    const QString &swipeDeleteMode() const { return m_swipeDeleteMode; }
    const QString &microphoneDeviceId() const { return m_microphoneDeviceId; }
    const QString &microphoneLabel() const { return m_microphoneLabel; }
    const QString &speakerDeviceId() const { return m_speakerDeviceId; }
    const QString &speakerLabel() const { return m_speakerLabel; }
    const Json &settings() const { return m_settings; }
    // "dark" during the night hours while the night theme is on.
    QString effectiveThemeMode() const;
    // When the next night boundary notifies (microseconds since the epoch).
    std::optional<std::int64_t> nightTickDueMicros() const { return m_nightTickDue; }
    bool chatFontSavePending() const { return static_cast<bool>(m_chatFontSaveTimer); }

    // ---- the settings map
    void setAppearanceSettings(const Json &settings);
    struct Flags {
        bool applyTheme = true;
        bool applyChatFont = true;
        bool applyAppFontScale = true;
        bool applyAppFontFamily = true;
    };
    // Does not notify; its caller does.
    void applyServerSettings(const Json &settings, Flags flags);

    // ---- setters: none on success, else the text to show
    QCoro::Task<std::optional<QString>> setThemeMode(QString key);
    QCoro::Task<std::optional<QString>> setMessageBubbleStyle(QString style);
    QCoro::Task<std::optional<QString>> setCheckMarks(std::optional<QString> color, bool readMark,
                                                      std::optional<QString> shape);
    QCoro::Task<> setChatFontPx(double size);
    QCoro::Task<> setAppFontScale(double scale);
    QCoro::Task<std::optional<QString>> setAppFontFamily(QString value);
    QCoro::Task<std::optional<QString>> updateMessageAnimationEnabled(bool enabled);
    struct Extras {
        std::optional<QString> microphoneId = std::nullopt;
        std::optional<QString> microphoneLabel = std::nullopt;
        std::optional<bool> nightTheme = std::nullopt;
        std::optional<QString> speakerId = std::nullopt;
        std::optional<QString> speakerLabel = std::nullopt;
        std::optional<QString> swipeAction = std::nullopt;
    };
    QCoro::Task<std::optional<QString>> setAppearanceExtras(Extras extras);
    QCoro::Task<std::optional<QString>> resetAppearance();

    // ---- the server save
    QCoro::Task<std::optional<QString>> saveAppearanceToServer(Json partial);
    // Shows `appearance` at once and saves it; a refused save runs
    // `putBack` and restores the settings, unless the account changed.
    QCoro::Task<std::optional<QString>> saveAppearanceChange(Json appearance, std::function<void()> putBack);
    // The answer of a settings save, applied only for the signed-in user.
    // `noted` is the guard the answer was awaited through: it was taken
    // before the save went out, and the local copies wait through it too.
    QCoro::Task<std::optional<QString>> applySettingsResponse(Json partial, ResultMap result, WaitGuard noted);

    // ---- local copies
    QCoro::Task<> saveAppearanceLocally();
    QCoro::Task<> saveThemeKey(QString key);
    QCoro::Task<> saveDarkMode(bool dark);
    QCoro::Task<> loadThemeMode();
    // The stored sizes, family and bubble style at start; each found one
    // wins over the cached user's settings, which fill the rest.
    QCoro::Task<> restoreLocal();

    // ---- the night theme and the call devices
    void scheduleNightThemeTick();
    static QString callInputDeviceFor(const QString &deviceId, const QString &label);
    void applyCallAudioDevices(const QString &input, const QString &output);

    void dispose();

private:
    // Merge of the partial into the settings map.
    void merge(const Json &partial);
    Json appearanceCopy() const { return appearanceSettingsMap(m_settings.value("appearance", Json::object())); }
    QCoro::Task<> localSaves();
    void passCallDevices();
    // The wallpapers area decides the theme in force on its own clock.
    void tellWallpapers();
    bool hasSession() const;
    bool fontChangeOldEnough(const std::optional<std::int64_t> &changedAt) const;
    void armFontSave(Timer &timer, const char *key, double value);
    // Shows a font value at once, keeps it here and saves it to the server
    // once the user stops changing it.
    QCoro::Task<> showAndSaveFontValue(Timer &timer, const char *key, double value);

    QString m_themeMode = QStringLiteral("system");
    bool m_isDarkTheme = false;
    bool m_themeChosenLocally = false;
    qint64 m_themeRevision = 0;
    double m_chatFontPx = 16.0;
    double m_appFontScale = 1.0;
    QString m_appFontFamily = QStringLiteral("velmina_default");
    QString m_messageBubbleStyle = QStringLiteral("rounded");
    bool m_messageAnimationEnabled = true;
    QString m_deliveredCheckColor = QStringLiteral("auto");
    QString m_readCheckColor = QStringLiteral("#0A84FF");
    QString m_deliveredCheckShape = QStringLiteral("check");
    QString m_readCheckShape = QStringLiteral("check");
    bool m_nightThemeEnabled = false;
    QString m_swipeDeleteMode = QStringLiteral("delete_everyone");
    QString m_microphoneDeviceId = QStringLiteral("default");
    QString m_microphoneLabel;
    QString m_speakerDeviceId = QStringLiteral("default");
    QString m_speakerLabel;
    std::optional<std::int64_t> m_chatFontChangedAt;
    std::optional<std::int64_t> m_appFontScaleChangedAt;
    std::optional<std::int64_t> m_appFontFamilyChangedAt;
    Timer m_chatFontSaveTimer;
    Timer m_appFontScaleSaveTimer;
    Timer m_nightThemeTimer;
    std::optional<std::int64_t> m_nightTickDue;
    Json m_settings = Json::object();
};

} // namespace velmina
