#include "ui/bubbles/file_viewer_app_hooks.h"

#include "config/media_urls.h"
#include "state/app_state.h"
#include "state/downloads/downloads_state.h"
#include "state/wait_guard.h"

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
    hooks.download = [s, view, origin](QString name, QString url) {
        bool trusted = false;
        if (url.startsWith(u"file:", Qt::CaseInsensitive)) {
            // Only a file the app keeps itself is copied out.
            const QString path = QUrl(url).toLocalFile();
            if (path.isEmpty() || !s->paths().isInsideMediaFolders(path))
                return;
            trusted = true;
        } else {
            url = resolveMediaUrl(s->mediaUrlContext(), url);
        }
        s->downloads().manager().startDownload(name, url, false, origin, [view] { return view && view->isVisible(); },
                                               trusted);
    };
    hooks.downloadAll = [s, origin](std::vector<ViewerDownloadItem> items) -> QCoro::Task<bool> {
        const WaitGuard guard(*s);
        std::vector<DownloadItem> batch;
        for (const ViewerDownloadItem &item : items) {
            // A local address from a record is never fetched in a batch.
            if (item.url.startsWith(u"file:", Qt::CaseInsensitive))
                continue;
            batch.push_back({item.name, resolveMediaUrl(s->mediaUrlContext(), item.url)});
        }
        QCoro::Task<> saving = s->downloads().manager().downloadBatch(std::move(batch), origin);
        co_await std::move(saving);
        co_return guard.holds();
    };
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
