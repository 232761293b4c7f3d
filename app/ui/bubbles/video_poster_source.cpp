/*
 * Caches decoded video posters under a key made from their address and loads the lacking ones
 * through an injected loader. A paint calls poster(), which notes the time, starts load() if
 * needed and returns at once with what is there. load() checks the address and builds the request;
 * run() waits for the answer, stores it and emits changed(). Every load takes a new generation
 * number, and an answer counts only while its entry still carries that number, so replaced,
 * trimmed or cleared entries ignore late answers.
 */
#include "ui/bubbles/video_poster_source.h"

#include "utils/async.h"

#include <QtCore/QUrl>

namespace velmina {

VideoPosterSource::VideoPosterSource(Clock &clock, Loader load, Sources sources, QObject *parent)
    : QObject(parent), m_clock(clock), m_load(std::move(load)), m_sources(std::move(sources))
{
}

// The address is resolved before its signature is stripped, so a relative and an absolute form of
// one upload, or two signatures of it, can share an entry. File addresses are used as they stand.
QString VideoPosterSource::keyOf(const QString &source) const
{
    if (source.startsWith(u"file:", Qt::CaseInsensitive))
        return source;
    const MediaUrlContext context = m_sources.context ? m_sources.context() : MediaUrlContext{};
    return stripUploadSignature(resolveMediaUrl(context, source));
}

std::optional<VideoPosterSource::Poster> VideoPosterSource::known(const QString &source) const
{
    const auto it = m_entries.constFind(keyOf(source));
    return it == m_entries.constEnd() ? std::nullopt : it->poster;
}

std::optional<VideoPosterSource::Poster> VideoPosterSource::poster(const QString &source, const QString &accessToken)
{
    if (source.isEmpty())
        return std::nullopt;
    const QString key = keyOf(source);
    auto it = m_entries.find(key);
    if (it == m_entries.end()) {
        // The entry must exist before load(), which writes its generation there; the current time
        // and `key` as the one to keep protect it from the trim.
        m_entries.insert(key, Entry{accessToken, 0, std::nullopt, false, m_clock.monotonic()});
        trim(key);
        load(key, source, accessToken, false);
        return std::nullopt;
    }
    it->lastWanted = m_clock.monotonic();
    if (it->token != accessToken) {
        // Another account's scope: the old frame stays until the new one comes.
        it->token = accessToken;
        load(key, source, accessToken, true);
    } else if (!it->poster && !it->loading && it->generation == 0) {
        // Generation 0 marks an entry whose load was dropped off screen. A load that failed or was
        // refused keeps its number, so it is not repeated on every paint, but only after a token
        // change or once the entry is gone.
        load(key, source, accessToken, false);
    }
    // Looked up afresh: a loader that answers without waiting can trim the map inside load(),
    // which may leave `it` invalid.
    return m_entries.value(key).poster;
}

QImage VideoPosterSource::coverImage(const QString &source, QSize pixels)
{
    auto it = m_entries.find(keyOf(source));
    if (it == m_entries.end() || !it->poster || it->poster->image.isNull() || pixels.isEmpty())
        return {};
    if (it->cover.size() != pixels) {
        // The image is scaled until both sides cover the box, then the surplus is cut evenly. A
        // 1600 × 900 poster for a 90 × 90 tile becomes 160 × 90 and is copied from x = (160 - 90)
        // / 2 = 35.
        const QImage scaled = it->poster->image.scaled(pixels, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        // Cropped to the tile's box around its centre, in the painter's own
        // format: a decoded frame (often 24-bit) would be converted again on
        // every paint.
        it->cover = scaled
                        .copy((scaled.width() - pixels.width()) / 2, (scaled.height() - pixels.height()) / 2,
                              pixels.width(), pixels.height())
                        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // Held in a local because `it` may no longer be valid after the trim.
        const QImage cover = it->cover;
        // The key goes by value: erasing others may move the entry it lives in.
        trim(it.key());
        return cover;
    }
    return it->cover;
}

// Removes one entry per pass, the one wanted longest ago, until both limits hold. Posters and
// covers both count: at 32 bits a 720 × 405 image takes 1,166,400 bytes, so 29 of them already
// pass the byte limit.
void VideoPosterSource::trim(QString keep)
{
    const auto bytesOf = [](const Entry &entry) {
        return (entry.poster ? entry.poster->image.sizeInBytes() : 0) + entry.cover.sizeInBytes();
    };
    qint64 bytes = 0;
    for (const Entry &entry : std::as_const(m_entries))
        bytes += bytesOf(entry);
    while (m_entries.size() > kMaxPosters || bytes > kMaxBytes) {
        auto oldest = m_entries.end();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
            if (it.key() != keep && (oldest == m_entries.end() || it->lastWanted < oldest->lastWanted))
                oldest = it;
        // Only `keep` is left; it stays even if it is over the byte limit by itself.
        if (oldest == m_entries.end())
            return;
        // A load still on its way finds no entry and is dropped.
        bytes -= bytesOf(*oldest);
        m_entries.erase(oldest);
    }
}

void VideoPosterSource::clear()
{
    m_entries.clear();
    // Numbers are not reused, so an answer from before the clear cannot match an entry made for
    // the same key afterwards.
    ++m_nextGeneration;
}

void VideoPosterSource::load(const QString &key, const QString &source, const QString &token, bool keepPoster)
{
    Entry &entry = m_entries[key];
    entry.generation = ++m_nextGeneration;
    entry.loading = true;
    // A first load starts blank; a reload for another token leaves the old poster for painting.
    if (!keepPoster)
        entry.poster.reset();
    MediaThumbnailRequest request;
    request.maxWidth = 720;
    request.quality = 82;
    request.tokenHash = MediaThumbnailRequest::hashToken(token);
    if (source.startsWith(u"file:", Qt::CaseInsensitive)) {
        // Only a file the app keeps itself; anything else gets no poster.
        const QString path = QUrl(source).toLocalFile();
        // With no test for own files every local path is refused. The new generation stays, which
        // keeps poster() from trying again on the next paint.
        if (path.isEmpty() || !m_sources.isOwnFile || !m_sources.isOwnFile(path)) {
            entry.loading = false;
            return;
        }
        request.source = path;
        request.local = true;
    } else {
        const MediaUrlContext context = m_sources.context ? m_sources.context() : MediaUrlContext{};
        request.source = resolveMediaUrl(context, source);
        const QUrl url(request.source);
        // An https address may lead to any host; another scheme passes only on the service's own
        // origin.
        if (url.scheme().toLower() != u"https" && !isServiceOrigin(context, request.source)) {
            entry.loading = false;
            return;
        }
        for (const auto &[name, value] : mediaRequestHeaders(
                 context, token.isEmpty() ? std::nullopt : std::optional<QString>(token), request.source))
            request.headers.emplace_back(name, value);
    }
    // Refused addresses returned above and are not counted.
    ++m_loads;
    spawnDetached(run(key, source, std::move(request), entry.generation));
}

QCoro::Task<> VideoPosterSource::run(QString key, QString source, MediaThumbnailRequest request, quint64 generation)
{
    const std::weak_ptr<bool> alive = m_alive;
    // The loader may call this after the source is gone, so `alive` is tested before `this` is
    // used. A newer generation also makes the load unwanted.
    auto wanted = [this, alive, key, source, generation] {
        if (alive.expired())
            return false;
        const auto it = m_entries.constFind(key);
        if (it == m_entries.constEnd() || it->generation != generation)
            return false;
        // Without an on-screen test, a tile last painted at 10,000 ms is wanted up to 11,499 ms.
        return m_sources.onScreen ? m_sources.onScreen(source) : m_clock.monotonic() - it->lastWanted < kWantedFor;
    };
    std::optional<MediaThumbnail> thumbnail;
    try {
        thumbnail = co_await m_load(std::move(request), wanted);
    } catch (...) {
        thumbnail.reset();
    }
    if (alive.expired())
        co_return;
    const bool stillWanted = wanted();
    auto it = m_entries.find(key);
    // A newer load (or a clear) owns the entry: this answer is stale.
    if (it == m_entries.end() || it->generation != generation)
        co_return;
    it->loading = false;
    if (thumbnail && !thumbnail->bytes.isEmpty()) {
        Poster poster;
        poster.image = QImage::fromData(thumbnail->bytes);
        // The size reported with the thumbnail comes first; the decoded image's own size stands in
        // when that is zero or less.
        poster.width = thumbnail->width > 0 ? thumbnail->width : poster.image.width();
        poster.height = thumbnail->height > 0 ? thumbnail->height : poster.image.height();
        poster.durationMs = thumbnail->durationMs.value_or(0);
        if (!poster.image.isNull()) {
            it->poster = std::move(poster);
            // The cover was scaled from the old poster, and coverImage() compares sizes only, so
            // it would go on showing the old picture.
            it->cover = QImage();
            trim(key);
        }
    } else if (!stillWanted && !it->poster) {
        // Dropped while its tile was away: the next paint asks again.
        it->generation = 0;
    }
    // Emitted after a failure too, so a tile whose load was dropped can be painted and ask again.
    Q_EMIT changed();
}

VideoPosterSource::~VideoPosterSource() = default;

} // namespace velmina
