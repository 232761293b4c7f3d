#pragma once

// Which wallpaper a chat shows: the wallpaper the user picked for it on this
// device (kept per account in the preferences) wins over the chat theme its
// members agreed on the server (proposals and outcomes arrive over the
// socket). Also the theme mode in force, since the automatic night mode is
// decided here on the injected clock.

#include "state/state_area.h"
#include "utils/shared_task.h"

#include <QtCore/QHash>
#include <map>

namespace velmina {

class ChatWallpapers final : public StateArea {
public:
    static inline const QString kKeyPrefix = QStringLiteral("local_wallpaper_v2_");
    static inline const QString kOldKeyPrefix = QStringLiteral("local_wallpaper_");

    explicit ChatWallpapers(AppState &state) : StateArea(state) {}

    // ---- local wallpapers
    std::optional<QString> chatWallpaperId(const QString &chatId) const;
    std::optional<QString> themeWallpaperId(const QString &chatId) const;
    // The empty text removes it; throws a StateError ("Не удалось сохранить
    // фон чата") when the preferences refuse the write.
    QCoro::Task<> setChatWallpaper(QString chatId, QString wallpaper);
    // The current account's wallpapers from the preferences, and the older
    // keys of known chats moved over. Never fails.
    QCoro::Task<> restoreChatWallpapers();
    QString wallpaperAccountScope() const;
    QString wallpaperKeyPrefix() const;
    QString wallpaperKey(const QString &chatId) const;
    // URI component form: UTF-8, everything outside the unreserved set of
    // RFC 2396 (letters, digits, - _ . ! ~ * ' ( )) as %XX.
    static QString encodeComponent(const QString &text);
    // None for a text that is not valid percent encoding.
    static std::optional<QString> decodeComponent(const QString &text);

    // ---- chat themes
    QCoro::Task<> loadChatTheme(QString chatId);
    // None on success, else the text to show.
    QCoro::Task<std::optional<QString>> proposeChatTheme(QString chatId, QString themeId, Json payload);
    // The theme state of the server and of the "theme:*" socket events.
    void applyChatThemeState(const Json &value);
    std::optional<Json> pendingThemeProposalOf(const QString &chatId) const;
    std::optional<Json> chatThemeOf(const QString &chatId) const;

    // ---- theme mode
    void setThemeMode(QString key) { m_themeMode = std::move(key); }
    void setNightThemeEnabled(bool on) { m_nightThemeEnabled = on; }
    bool isNightTime() const;
    QString effectiveThemeMode() const;

    // Account activation: everything of the previous account goes.
    void clearAccount();

private:
    QCoro::Task<bool> runThemeLoad(QString chatId);

    QHash<QString, QString> m_chatWallpapers;
    QHash<QString, Json> m_chatThemes;
    QHash<QString, Json> m_pendingThemeProposals;
    std::map<QString, SharedTask<bool>> m_chatThemeLoads;
    QString m_themeMode = QStringLiteral("system");
    bool m_nightThemeEnabled = false;
};

} // namespace velmina
