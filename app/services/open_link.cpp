#include "services/open_link.h"

#include "config/site_hosts.h"
#include "l10n/tr.h"

#include <QtGui/QDesktopServices>
#include <vector>

namespace velmina {

namespace {

bool isHttp(const QUrl &url) { return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"); }

} // namespace

bool isSystemLinkScheme(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto")
           || scheme == QLatin1String("tel");
}

bool DesktopUrlLauncher::launch(const QUrl &url, LaunchMode)
{
    return url.isValid() && isSystemLinkScheme(url) && QDesktopServices::openUrl(url);
}

bool openLink(const LinkContext &context, const QUrl &uri, const std::optional<QString> &errorText)
{
    const std::optional<QUrl> resolved = context.resolve ? context.resolve(uri.toString()) : std::optional<QUrl>(uri);
    bool opened = false;
    if (resolved && resolved->isValid()) {
        const QUrl &url = *resolved;
        if (url.scheme() == QLatin1String("velmina")) {
            opened = context.openInApp && context.openInApp(url);
        } else if (isSystemLinkScheme(url)) {
            std::vector<LaunchMode> modes;
            if (isHttp(url))
                modes.push_back(LaunchMode::inAppBrowserView);
            // The service's own pages stay in the browser view.
            if (!(isHttp(url) && isSiteHost(url.host())))
                modes.insert(modes.end(), {LaunchMode::externalApplication, LaunchMode::platformDefault});
            for (LaunchMode mode : modes)
                if ((opened = context.launcher.launch(url, mode)))
                    break;
        }
    }
    if (!opened && context.showError)
        context.showError(errorText.value_or(l10n::tr(QStringLiteral("Не удалось открыть ссылку"))));
    return opened;
}

} // namespace velmina
