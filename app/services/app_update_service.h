#pragma once

// The update offer's check: the service publishes a small release manifest;
// its build number against ours decides whether to offer the new installer.
// Nothing is downloaded or run: the offer only opens the official download
// page. The last valid manifest is kept, so a check without the network
// still knows the published release.

#include "api/http_transport.h"
#include "config/performance_settings.h"
#include "utils/clock.h"
#include "utils/json.h"
#include "utils/shared_task.h"

#include <QtCore/QString>
#include <QtCore/QUrl>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmina {

class Preferences;

enum class AppUpdateSource { remote, cache, local };

struct AppUpdateInfo {
    QString currentVersion{};
    qint64 currentBuild = 0;
    QString latestVersion{};
    qint64 latestBuild = 0;
    qint64 minimumSupportedBuild = 0;
    QString title{};
    QString message{};
    QUrl updatePage{};
    AppUpdateSource source = AppUpdateSource::local;
};

class AppUpdateService {
public:
    static inline const QString kLastValidReleaseKey = QStringLiteral("app_update_last_valid_release");
    static inline const QString kDismissedBuildKey = QStringLiteral("app_update_dismissed_build");
    static inline const QString kDismissedAtKey = QStringLiteral("app_update_dismissed_at");
    static constexpr Duration kRequestLimit = std::chrono::seconds(10);
    static constexpr Duration kDismissalLasts = std::chrono::hours(24);

    struct Deps {
        Clock &clock;
        std::function<QCoro::Task<HttpResult>(HttpRequest)> send;
        std::function<QString()> apiOrigin;
        Preferences *preferences = nullptr;
        PackageInfo package;
    };

    explicit AppUpdateService(Deps deps);

    // The apps page of the service's web site; a manifest cannot change it.
    static QUrl officialUpdatePage();
    // The manifest's address for the origin at the given time: the query
    // changes every 10 minutes, so caches are bypassed that often at most.
    static QUrl manifestUrl(const QString &origin, std::int64_t nowMillis);
    // A manifest object read into an info; none when it does not count.
    static std::optional<AppUpdateInfo> readManifest(const Json &manifest, const PackageInfo &package);

    // Never answers none; fails only when the preferences cannot be reached.
    // Callers during a check share it.
    QCoro::Task<AppUpdateInfo> check();

    // Whether the info is worth offering now (build numbers, a minimum
    // build, the user's dismissal of the same build within 24 hours).
    bool shouldOffer(const AppUpdateInfo &info) const;
    // Remembers that the user closed the offer of this build; throws when
    // it cannot be stored (the offer then stays).
    void dismiss(const AppUpdateInfo &info);

private:
    QCoro::Task<AppUpdateInfo> runCheck();
    AppUpdateInfo fixedInfo(const QString &title, const QString &message, AppUpdateSource source) const;

    Deps m_deps;
    std::optional<SharedTask<AppUpdateInfo>> m_running;
};

} // namespace velmina
