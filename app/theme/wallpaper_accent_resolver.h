#pragma once

// The own-bubble colour that matches a chat's wallpaper while the app uses
// its default palette. Answers at once: from its cache, from fixed rules,
// or, for a picture, the caller's fallback while the picture's colour is
// worked out on a worker; its listeners hear when that colour is cached,
// so the chat asks again. One per window (attached to the root view); the
// cache lives as long as the window and is never persisted.

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtGui/QColor>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmina {

class ChatWallpaperAccentResolver {
public:
    // The own-bubble colour of the chat theme of a "loc_" id, if it builds one.
    using ThemeAccent = std::function<std::optional<QColor>(const QString &id)>;
    explicit ChatWallpaperAccentResolver(ThemeAccent themeAccent);
    ~ChatWallpaperAccentResolver();

    QColor resolve(const std::optional<QString> &wallpaperId, bool dark, const QColor &fallback);

    // A listener is called after a picture's colour was cached; the id given
    // back removes it.
    int addListener(std::function<void()> listener);
    void removeListener(int id);

    static QString cacheKey(const std::optional<QString> &wallpaperId, bool dark);
    bool isPending(const QString &key) const { return m_pending.contains(key); }
    int resolutionsStarted() const { return m_started; }

    // The picture's colour (runs on a worker): the most vivid well-populated
    // hue of a 64 × 64 sampling, made dark enough for white text; the
    // fallback when nothing qualifies or the bytes are no picture.
    static QRgb extractWallpaperAccent(const QByteArray &bytes, bool dark, QRgb fallback);
    // The bytes of a picture the id names, read on the worker: the user's own
    // picture (a custom_image id), an app resource ("assets/..."), or an
    // absolute path; never a network share or a device path.
    static std::optional<QByteArray> loadWallpaperBytes(const QString &id);

private:
    void startResolution(QString id, bool dark, QColor fallback);
    std::optional<QColor> knownAccent(const QString &id) const;
    void callListeners();

    ThemeAccent m_themeAccent;
    QHash<QString, QColor> m_cache;
    QSet<QString> m_pending;
    std::vector<std::pair<int, std::function<void()>>> m_listeners;
    int m_nextListener = 1;
    int m_started = 0;
    // Work still running when the resolver goes finds it gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace velmina
