#include "ui/bubbles/file_viewer_app_hooks.h"

#include "config/media_urls.h"
#include "state/app_state.h"
#include "state/downloads/downloads_state.h"
#include "state/wait_guard.h"

#include <QtCore/QDir>
#include <QtCore/QPointer>
#include <QtCore/QUrl>

namespace velmina {

FileViewerScreen::Hooks fileViewerAppHooks(AppState &state, QWidget *context, std::optional<DownloadOrigin> origin,
                                           std::function<QCoro::Task<>(Json message)> forward,
                                           const ViewerProtection &protection)
{
    AppState *s = &state;
    const QPointer<QWidget> view = context;
    FileViewerScreen::Hooks hooks;
    // What a save fetches: a local address only for a file the app keeps
    // itself (its own photos), which is copied; none for any other.
    const auto sourceOf = [s](const QString &url) -> std::optional<DownloadItem> {
        if (url.startsWith(u"file:", Qt::CaseInsensitive)) {
            const QString path = QUrl(url).toLocalFile();
            if (path.isEmpty() || !s->paths().isInsideMediaFolders(path))
                return std::nullopt;
            return DownloadItem{{}, url, true};
        }
        return DownloadItem{{}, resolveMediaUrl(s->mediaUrlContext(), url), false};
    };
    hooks.download = [s, view, origin, sourceOf](QString name, QString url) {
        const std::optional<DownloadItem> source = sourceOf(url);
        if (!source)
            return;
        s->downloads().manager().startDownload(name, source->url, false, origin,
                                               [view] { return view && view->isVisible(); },
                                               source->trustedLocalSource);
    };
    hooks.downloadAll = [s, origin, sourceOf](std::vector<ViewerDownloadItem> items) -> QCoro::Task<int> {
        const WaitGuard guard(*s);
        std::vector<DownloadItem> batch;
        for (const ViewerDownloadItem &item : items)
            if (std::optional<DownloadItem> source = sourceOf(item.url)) {
                source->name = item.name;
                batch.push_back(std::move(*source));
            }
        QCoro::Task<int> saving = s->downloads().manager().downloadBatch(std::move(batch), origin);
        const int saved = co_await std::move(saving);
        co_return guard.holds() ? saved : 0;
    };
    // Every save lands in the downloads folder: the notice names that one.
    hooks.savedFolder = [s] { return QDir::toNativeSeparators(s->paths().downloadsDir()); };
    hooks.forward = std::move(forward);
    hooks.now = [s] { return QDateTime::fromMSecsSinceEpoch(s->clock().nowMillis()); };
    // Without the user's setting the viewer takes it as off and restores
    // what it turned on; without a switch it turns nothing on.
    if (protection.userSetting)
        hooks.secureScreenSetting = protection.userSetting;
    else
        hooks.secureScreenSetting = []() -> QCoro::Task<bool> { co_return false; };
    hooks.setScreenProtection = protection.apply;
    return hooks;
}

} // namespace velmina
