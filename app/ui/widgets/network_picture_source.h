#pragma once

// The pictures of the app's views from the shared media cache. A source is
// what a message or a profile names: a file of this device only when it lies
// in the app's own media folders (the bubble passes local files only for
// messages made here), otherwise an https URL of the service's origin, fetched
// with its media headers under its account-bound cache key. Every other
// source is refused before anything is read or requested.

#include "ui/widgets/picture_source.h"

#include "config/media_urls.h"
#include "utils/app_paths.h"

#include <QtCore/QPointer>
#include <functional>

namespace velmina {

class AppState;
class MediaImageCache;
struct MediaImageRequest;

class NetworkPictureSource final : public PictureSource {
    Q_OBJECT
public:
    NetworkPictureSource(MediaImageCache &cache, AppPaths paths, std::function<MediaUrlContext()> context,
                         QObject *parent = nullptr);
    // The pictures of the app's signed-in account: its media cache, its
    // folders and the media context of whoever is signed in when asked.
    static NetworkPictureSource *forAccount(AppState &state, QObject *parent);

    QImage picture(const QString &url, int pixels) override;
    State pictureState(const QString &url, int pixels) override;
    State boxState(const QString &url, int pixels, QSize box, Fit fit) override;
    State stickerState(const QString &url, int pixels) override;
    void reload(const QString &url) override;
    QString identityOf(const QString &url) override;
    QCoro::Task<QImage> pictureOnce(QString url, int pixels) override;

private:
    std::optional<MediaImageRequest> requestFor(const QString &url, int pixels) const;
    State stateOf(const std::optional<MediaImageRequest> &request);

    QPointer<MediaImageCache> m_cache;
    AppPaths m_paths;
    std::function<MediaUrlContext()> m_context;
};

} // namespace velmina
