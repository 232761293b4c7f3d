/*
 * Turns a picture's address into a checked cache request and reports what the shared cache knows
 * about it. Each lookup goes through requestFor, which yields no request for a source it does not
 * accept; that becomes a refused state or an empty image without asking the cache. Requests are
 * built anew on each call from the current media context, so a change of session takes effect at
 * the next one. The cache's changed signal is passed on as this object's own, the cue for views to
 * ask again.
 */
#include "ui/widgets/network_picture_source.h"

#include "services/media_image_cache.h"
#include "state/app_state.h"

#include <QtCore/QUrl>

namespace velmina {

NetworkPictureSource *NetworkPictureSource::forAccount(AppState &state, QObject *parent)
{
    // The lambda keeps the address of the app state and reads it at each request, so the state
    // must outlive this source.
    return new NetworkPictureSource(state.mediaImages(), state.paths(), [s = &state] { return s->mediaUrlContext(); },
                                    parent);
}

NetworkPictureSource::NetworkPictureSource(MediaImageCache &cache, AppPaths paths,
                                           std::function<MediaUrlContext()> context, QObject *parent)
    : PictureSource(parent)
    , m_cache(&cache)
    , m_paths(std::move(paths))
    , m_context(std::move(context))
{
    connect(&cache, &MediaImageCache::changed, this, &PictureSource::changed);
}

// Accepts two sorts of source, a file in the media folders or a fetchable service address, and
// returns nullopt for the rest. The order matters: local names are settled before the text is
// resolved as a service address.
std::optional<MediaImageRequest> NetworkPictureSource::requestFor(const QString &url, int pixels) const
{
    MediaImageRequest request;
    request.decodeWidth = std::clamp(pixels, MediaImageCache::kMinDecodeWidth, MediaImageCache::kMaxDecodeWidth);
    const QString text = url.trimmed();
    if (text.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        const QUrl file(text);
        const QString path = file.isLocalFile() && file.host().isEmpty() ? file.toLocalFile() : QString();
        if (path.isEmpty() || path.startsWith(u"//") || !m_paths.isInsideMediaFolders(path))
            return std::nullopt;
        request.localFile = path;
        request.cacheKey = QStringLiteral("file:") + path;
        return request;
    }
    if (namesLocalResource(text))
        return std::nullopt;
    // Read once, so the address, the cache keys and the headers of one request all belong to the
    // same session.
    const MediaUrlContext context = m_context();
    const QString resolved = resolveMediaUrl(context, text);
    const QUrl absolute(resolved, QUrl::StrictMode);
    if (!absolute.isValid() || !isFetchableServiceMedia(context, resolved))
        return std::nullopt;
    // A server-resized copy of an uploaded still picture at about the width
    // shown (animated ones keep their own address), kept on disk under the
    // sized address: a larger view never gets the small copy a bubble
    // fetched first. Its failures and retries are the picture's.
    const QString sized = avatarUrlForSize(resolved, request.decodeWidth);
    request.url = QUrl(sized, QUrl::StrictMode);
    // Keyed by the unsized address, so the key is the same at whatever width is asked for; reload
    // and identityOf depend on that. Only fileKey differs by size, and it is set only when there
    // is a sized copy.
    request.cacheKey = protectedMediaCacheKey(context, resolved, context.session.accessToken);
    if (sized != resolved)
        request.fileKey = protectedMediaCacheKey(context, sized, context.session.accessToken);
    // Public stickers and help pictures go without the session's bearer.
    const std::optional<QString> bearer =
        needsAuthorizedMediaRequest(context, resolved) ? context.session.accessToken : std::nullopt;
    for (const auto &[name, value] : mediaRequestHeaders(context, bearer, resolved))
        if (name != QLatin1String("Cache-Control"))
            request.headers.append({name.toUtf8(), value.toUtf8()});
    return request;
}

// The image is empty while loading as well as after a failure or refusal; pictureState tells these
// apart.
QImage NetworkPictureSource::picture(const QString &url, int pixels)
{
    return pictureState(url, pixels).image;
}

PictureSource::State NetworkPictureSource::pictureState(const QString &url, int pixels)
{
    return stateOf(requestFor(url, pixels));
}

// The address is still sized by pixels; the box changes only how the picture is decoded. A 300 by
// 200 box asks for that width, within the cache's limits, and that height. An empty box leaves the
// plain request by width.
PictureSource::State NetworkPictureSource::boxState(const QString &url, int pixels, QSize box, Fit fit)
{
    std::optional<MediaImageRequest> request = requestFor(url, pixels);
    if (request && !box.isEmpty()) {
        request->decodeWidth = std::clamp(box.width(), MediaImageCache::kMinDecodeWidth, MediaImageCache::kMaxDecodeWidth);
        request->decodeHeight = box.height();
        request->cover = fit == Fit::cover;
    }
    return stateOf(request);
}

PictureSource::State NetworkPictureSource::stickerState(const QString &url, int pixels)
{
    std::optional<MediaImageRequest> request = requestFor(url, pixels);
    if (request)
        request->allFrames = true;
    return stateOf(request);
}

PictureSource::State NetworkPictureSource::stateOf(const std::optional<MediaImageRequest> &request)
{
    if (!request || !m_cache)
        return {State::Phase::refused, {}, std::nullopt};
    const MediaImageStatus status = m_cache->status(*request);
    switch (status.phase) {
    case MediaImageStatus::Phase::loaded:
        return {State::Phase::loaded, status.image, std::nullopt, status.animation};
    case MediaImageStatus::Phase::failed:
        return {State::Phase::failed, {}, std::nullopt};
    case MediaImageStatus::Phase::loading:
        break;
    }
    // Known only when the total is: 50 of 200 bytes gives 0.25. A total of zero, or more received
    // than announced, leaves it empty.
    std::optional<double> fraction;
    if (status.total > 0 && status.received <= status.total)
        fraction = double(status.received) / double(status.total);
    return {State::Phase::loading, {}, fraction};
}

// Adds the session's token to the cache key, so the identity changes with the session even for the
// same address. A refused source is identified by its own text.
QString NetworkPictureSource::identityOf(const QString &url)
{
    const auto request = requestFor(url, MediaImageCache::kMinDecodeWidth);
    return request ? request->cacheKey + QLatin1Char('|') + m_context().session.accessToken.value_or(QString()) : url;
}

QCoro::Task<QImage> NetworkPictureSource::pictureOnce(QString url, int pixels)
{
    std::optional<MediaImageRequest> request = requestFor(url, pixels);
    if (!request || !m_cache)
        co_return QImage();
    // Members are used only before the coroutine suspends; what follows the wait is just handing
    // back the result.
    QPointer<MediaImageCache> cache = m_cache;
    co_return co_await cache->fetchOnce(std::move(*request));
}

void NetworkPictureSource::reload(const QString &url)
{
    // The width is only a placeholder, since the cache key does not contain it. A refused source
    // has nothing to retry.
    if (const auto request = requestFor(url, MediaImageCache::kMinDecodeWidth); request && m_cache)
        m_cache->retry(request->cacheKey);
}

} // namespace velmina
