/*
 * Fetches a small JSON release manifest, turns it into an update info, and decides from build
 * numbers and stored preferences whether that info is worth showing. A check starts in check(),
 * which shares one running request among its callers. The request's answer goes through
 * readManifest(), and so does the stored copy used when the answer gives no usable manifest. If
 * neither gives a result, an info built from the installed package is returned. shouldOffer() then
 * judges the info, and dismiss() writes the two preference values that shouldOffer() reads back.
 */
#include "services/app_update_service.h"
#include "l10n/tr.h"

#include "config/preferences.h"
#include "config/site_hosts.h"
#include "utils/windows_log.h"

#include <QtCore/QDateTime>

namespace velmina {

namespace {

// None covers both a missing field and text that is not a whole base-10 number, so "42" gives 42
// while "42a" gives none. The caller decides whether none is fatal or has a default.
std::optional<qint64> decimal(const Json *value)
{
    if (!value)
        return std::nullopt;
    bool ok = false;
    const qint64 number = textForm(*value).toLongLong(&ok, 10);
    return ok ? std::optional(number) : std::nullopt;
}

// An unreadable build number counts as 0, which is below every build that readManifest() accepts,
// so such a package is offered any valid release.
qint64 buildNumberOf(const PackageInfo &package)
{
    bool ok = false;
    const qint64 build = package.buildNumber.trimmed().toLongLong(&ok, 10);
    return ok ? build : 0;
}

} // namespace

AppUpdateService::AppUpdateService(Deps deps)
    : m_deps(std::move(deps))
{
}

QUrl AppUpdateService::officialUpdatePage()
{
    QUrl page;
    page.setScheme(QStringLiteral("https"));
    page.setHost(siteWebHost());
    page.setPath(QStringLiteral("/apps"));
    return page;
}

// The integer division gives the same query value for a whole 10-minute span: 1200000 to 1799999
// ms all give t=2, and 1800000 gives t=3.
QUrl AppUpdateService::manifestUrl(const QString &origin, std::int64_t nowMillis)
{
    QString base = origin;
    // The path added below begins with a slash, so one at the end of the origin is dropped to
    // avoid a double one.
    if (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return QUrl(base + QStringLiteral("/public/windows/release.json?t=") + QString::number(nowMillis / 600000));
}

std::optional<AppUpdateInfo> AppUpdateService::readManifest(const Json &manifest, const PackageInfo &package)
{
    if (!manifest.is_object())
        return std::nullopt;
    // A manifest that says it is not a success does not count, whatever it holds.
    if (const Json *success = field(manifest, "success"); success && !(success->is_boolean() && success->get<bool>()))
        return std::nullopt;
    // The latest build and version are the two required fields. A missing, unreadable, zero or
    // negative build, or a blank version, rejects the whole manifest, while the title and message
    // fall back to built-in texts.
    const std::optional<qint64> latestBuild = decimal(field(manifest, "latestBuild"));
    const QString latestVersion = readText(manifest, {"latestVersion"}).trimmed();
    if (!latestBuild || *latestBuild <= 0 || latestVersion.isEmpty())
        return std::nullopt;
    QString title = readText(manifest, {"title"}).trimmed();
    if (title.isEmpty())
        title = l10n::tr(QStringLiteral("Доступно обновление Velmina"));
    QString message = readText(manifest, {"message"}).trimmed();
    if (message.isEmpty())
        message = l10n::tr(QStringLiteral("Скачайте и запустите новый установщик — переписка и настройки останутся."));
    // The current version and build come from the package passed in, not from the manifest, so a
    // manifest stored earlier is compared with the build that is installed now. A missing or
    // unreadable minimum becomes 0, which shouldOffer() takes as no minimum.
    return AppUpdateInfo{
        .currentVersion = package.version,
        .currentBuild = buildNumberOf(package),
        .latestVersion = latestVersion,
        .latestBuild = *latestBuild,
        .minimumSupportedBuild = decimal(field(manifest, "minimumSupportedBuild")).value_or(0),
        .title = title,
        .message = message,
        .updatePage = officialUpdatePage(),
        .source = AppUpdateSource::remote,
    };
}

QCoro::Task<AppUpdateInfo> AppUpdateService::check()
{
    // A finished run is replaced by a new one and an unfinished one is joined, so there is at most
    // one request at a time and a finished result is not reused for later calls.
    if (!m_running || m_running->isDone())
        m_running.emplace(runCheck());
    // The local copy holds on to this caller's run, since a later check() may put another one into
    // m_running while this one is suspended.
    const SharedTask<AppUpdateInfo> running = *m_running;
    auto result = running.result();
    co_return co_await std::move(result);
}

// The latest build is set equal to the current one, so shouldOffer() answers false at its first
// test whatever the texts say.
AppUpdateInfo AppUpdateService::fixedInfo(const QString &title, const QString &message, AppUpdateSource source) const
{
    return AppUpdateInfo{
        .currentVersion = m_deps.package.version,
        .currentBuild = buildNumberOf(m_deps.package),
        .latestVersion = m_deps.package.version,
        .latestBuild = buildNumberOf(m_deps.package),
        .minimumSupportedBuild = 0,
        .title = title,
        .message = message,
        .updatePage = officialUpdatePage(),
        .source = source,
    };
}

QCoro::Task<AppUpdateInfo> AppUpdateService::runCheck()
{
    if (!m_deps.preferences)
        throw std::runtime_error("the preferences are not available");
    HttpRequest request;
    request.url = manifestUrl(m_deps.apiOrigin ? m_deps.apiOrigin() : QString(), m_deps.clock.nowMillis());
    setHeader(request.headers, "Accept", "application/json");
    setHeader(request.headers, "Cache-Control", "no-cache");
    request.timeouts = HttpTimeouts{.connect = kRequestLimit, .send = kRequestLimit, .receive = kRequestLimit};
    auto sending = m_deps.send(std::move(request));
    const HttpResult result = co_await std::move(sending);
    if (result.isResponse()) {
        const HttpResponse &response = result.response();
        // A 404 is taken as an answer, namely that no release is published. It returns at once and
        // neither reads nor changes the stored manifest.
        if (response.status == 404)
            co_return fixedInfo(l10n::tr(QStringLiteral("Velmina обновлена")),
                                l10n::tr(QStringLiteral("Установлена актуальная версия приложения.")), AppUpdateSource::remote);
        if (response.status == 200) {
            // Only a manifest that passed readManifest() is stored, so a malformed 200 answer
            // cannot replace the last good one; it falls through to the stored copy instead.
            if (auto info = readManifest(response.body, m_deps.package)) {
                m_deps.preferences->setString(kLastValidReleaseKey, QString::fromStdString(dumpJson(response.body)));
                co_return *info;
            }
        }
    }
    // Reached after a failed request, a status other than 200 or 404, or a manifest that did not
    // count.
    if (const std::optional<QString> stored = m_deps.preferences->getString(kLastValidReleaseKey)) {
        const std::optional<Json> manifest = parseJson(stored->toUtf8());
        if (!manifest) {
            // Text that is not JSON is removed. JSON that parses but does not count stays stored,
            // and the check goes on to the local info.
            m_deps.preferences->remove(kLastValidReleaseKey);
        } else if (auto info = readManifest(*manifest, m_deps.package)) {
            info->source = AppUpdateSource::cache;
            co_return *info;
        }
    }
    co_return fixedInfo(QStringLiteral("Velmina"), l10n::tr(QStringLiteral("Проверка обновлений продолжится автоматически.")),
                        AppUpdateSource::local);
}

bool AppUpdateService::shouldOffer(const AppUpdateInfo &info) const
{
    if (info.currentBuild >= info.latestBuild)
        return false;
    // This test comes before the dismissal, so a build below the minimum is offered even if the
    // user has just closed the offer: with current 5, minimum 7 and latest 9 the answer is true at
    // once.
    if (info.minimumSupportedBuild > 0 && info.currentBuild < info.minimumSupportedBuild)
        return true;
    if (!m_deps.preferences)
        return true;
    // The dismissal holds for one build number only: closing the offer of build 9 does not hide
    // build 10. A missing or unreadable time counts as no dismissal.
    if (m_deps.preferences->getInt(kDismissedBuildKey) == info.latestBuild) {
        const std::optional<QString> at = m_deps.preferences->getString(kDismissedAtKey);
        if (const std::optional<DateTimeUs> dismissedAt = at ? parseIsoDateTime(*at) : std::nullopt) {
            const auto passed = std::chrono::microseconds(m_deps.clock.nowMicros() - dismissedAt->micros);
            return passed >= kDismissalLasts;
        }
    }
    return true;
}

void AppUpdateService::dismiss(const AppUpdateInfo &info)
{
    if (!m_deps.preferences)
        throw std::runtime_error("the preferences are not available");
    // The build and its time are two separate writes, and shouldOffer() needs both to hide an
    // offer. Either failure is thrown to the caller.
    if (auto error = m_deps.preferences->setInt(kDismissedBuildKey, info.latestBuild))
        throw std::runtime_error(error->toStdString());
    if (auto error = m_deps.preferences->setString(kDismissedAtKey,
                                                   formatIsoDateTime(DateTimeUs::fromMicros(m_deps.clock.nowMicros()))))
        throw std::runtime_error(error->toStdString());
}

} // namespace velmina
