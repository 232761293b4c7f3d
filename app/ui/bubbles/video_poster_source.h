#pragma once

// The posters of video tiles, from the shared thumbnail cache. A tile asks
// when it is painted; the cache keeps preparing a poster only while its
// tile was painted within the last moment, so tiles scrolled away drop
// their work. One entry per upload: a renewed signature of the same file
// keeps its poster, a new account token loads it again without blanking
// the tile. A long chat of videos keeps only the posters painted lately.

#include "config/media_urls.h"
#include "services/media_memory_caches.h"
#include "utils/clock.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtGui/QImage>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmina {

class VideoPosterSource : public QObject {
    Q_OBJECT
public:
    // Without an on-screen test, a tile not painted for this long no
    // longer wants its poster.
    static constexpr Duration kWantedFor = std::chrono::milliseconds(1500);
    // The posters kept, the least recently painted going first past either.
    static constexpr int kMaxPosters = 96;
    static constexpr qint64 kMaxBytes = 32ll << 20;
    using Loader =
        std::function<QCoro::Task<std::optional<MediaThumbnail>>(MediaThumbnailRequest, std::function<bool()>)>;

    struct Sources {
        std::function<MediaUrlContext()> context;
        // A local file may be read only inside the app's media folders.
        std::function<bool(const QString &path)> isOwnFile;
        // Whether a tile of the source is on screen now (none: it counts as
        // wanted for a moment after each paint).
        std::function<bool(const QString &source)> onScreen;
    };

    VideoPosterSource(Clock &clock, Loader load, Sources sources, QObject *parent = nullptr);
    ~VideoPosterSource() override;

    struct Poster {
        QImage image;
        int width = 0;
        int height = 0;
        qint64 durationMs = 0;
    };
    // The poster of `source` as painted now (asks for it when it has none).
    std::optional<Poster> poster(const QString &source, const QString &accessToken);
    // The poster scaled once to cover `pixels` (device pixels), kept for
    // the next paints of the tile; null without a poster.
    QImage coverImage(const QString &source, QSize pixels);
    // What is known already, without asking (the layout's proportions).
    std::optional<Poster> known(const QString &source) const;
    // Forgets every entry; answers on their way are dropped.
    void clear();
    int loadsStarted() const { return m_loads; }

Q_SIGNALS:
    void changed();

private:
    struct Entry {
        QString token;
        quint64 generation = 0;
        std::optional<Poster> poster;
        bool loading = false;
        Duration lastWanted{};
        QImage cover; // the poster scaled for its tile
    };
    QString keyOf(const QString &source) const;
    // Drops the least recently painted entries past the limits; `keep` stays.
    void trim(QString keep);
    void load(const QString &key, const QString &source, const QString &token, bool keepPoster);
    QCoro::Task<> run(QString key, QString source, MediaThumbnailRequest request, quint64 generation);

    Clock &m_clock;
    Loader m_load;
    Sources m_sources;
    QHash<QString, Entry> m_entries;
    quint64 m_nextGeneration = 0;
    int m_loads = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace velmina
