/*
 * Checks how the update service picks its release information and when it makes an offer out of
 * it. A check asks the server first, falls back to the last valid release kept in the preferences,
 * and ends with purely local information if neither helps. The fixture publishes manifests on the
 * shared test server and hands out services that use the same clock, preferences and transport, so
 * what one service caches another can read. Time moves on the fake clock, which lets the dismissal
 * be tested to the hour.
 */
#include "services/app_update_service.h"

#include "config/preferences.h"
#include "support/fake_clock.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace velmina;
using namespace std::chrono_literals;
using velmina::testing::FakeClock;
using velmina::testing::runTask;
using velmina::testing::TempDir;
using velmina::testing::TestServer;

namespace {

class AppUpdate : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestServer::instance().ensureStarted());
        // The transport is built with the fixture, before SetUp has made sure that the server
        // runs, so its TLS configuration is taken again here.
        transport.setSslConfiguration(TestServer::instance().sslConfiguration());
        preferences.load();
        control(QStringLiteral("/__test/reset"), Json::object());
    }

    // A switch of the test server (POST under /__test/).
    void control(const QString &path, const Json &body)
    {
        HttpRequest request;
        request.method = "POST";
        request.url = QUrl(TestServer::instance().origin() + path);
        setHeader(request.headers, "content-type", "application/json");
        request.body = QByteArray::fromStdString(body.dump());
        const HttpResult result = runTask(transport.send(std::move(request)));
        // These assertions end the helper alone. After a failure the calling test is marked failed
        // but runs on.
        ASSERT_TRUE(result.isResponse()) << result.error().message.toStdString();
        ASSERT_EQ(result.response().status, 200) << result.response().body.dump();
    }

    // Publishes the manifest as the service's release (raw text: any body).
    void publish(const std::string &text, int status = 200)
    {
        control(QStringLiteral("/__test/site"), Json{{"path", "/public/windows/release.json"},
                                                     {"status", status},
                                                     {"contentType", "application/json"},
                                                     {"text", text}});
    }

    // An empty origin stands for the test server. The service borrows the fixture's transport and
    // preferences, so it must not outlive the test. Two services made here have no state in common
    // but what lies in the fixture.
    AppUpdateService service(QString origin = {})
    {
        if (origin.isEmpty())
            origin = TestServer::instance().origin();
        return AppUpdateService({.clock = clock,
                                 .send = [this](HttpRequest r) { return transport.send(std::move(r)); },
                                 .apiOrigin = [origin] { return origin; },
                                 .preferences = &preferences,
                                 .package = {QStringLiteral("1.3.3"), QStringLiteral("110")}});
    }

    // Members are built in this order: the preferences need the folder's path and the transport
    // needs the clock.
    FakeClock clock;
    TempDir dir;
    Preferences preferences{dir.file(QStringLiteral("preferences.json"))};
    HttpTransport transport{clock, TestServer::instance().sslConfiguration()};
};

TEST_F(AppUpdate, ManifestTable)
{
    struct Case {
        std::string manifest;
        int status;
        AppUpdateSource source;
        qint64 latestBuild;
    };
    // The rows depend on their order, as one service runs them all. The second row shows that a
    // build may come as a string and a version with spaces around it; it leaves 121 in the cache,
    // which the rejected rows after it fall back to. A 404 is an answer in its own right and does
    // not use the cache: the latest build becomes the running 110.
    const std::vector<Case> cases = {
        {R"({"latestBuild": 120, "latestVersion": "1.4.0"})", 200, AppUpdateSource::remote, 120},
        {R"({"latestBuild": "121", "latestVersion": " 1.4.1 ", "success": true})", 200, AppUpdateSource::remote, 121},
        // none of these counts: the last valid one (121) comes from the cache
        {R"({"latestBuild": 130, "latestVersion": "1.5.0", "success": false})", 200, AppUpdateSource::cache, 121},
        {R"({"latestBuild": "12a", "latestVersion": "1.5.0"})", 200, AppUpdateSource::cache, 121},
        {R"({"latestBuild": 0, "latestVersion": "1.5.0"})", 200, AppUpdateSource::cache, 121},
        {R"({"latestVersion": "1.5.0"})", 200, AppUpdateSource::cache, 121},
        {R"({"latestBuild": 130, "latestVersion": ""})", 200, AppUpdateSource::cache, 121},
        {"<html>", 200, AppUpdateSource::cache, 121},
        {"{}", 503, AppUpdateSource::cache, 121},
        // 404: nothing published, the running build is up to date
        {"{}", 404, AppUpdateSource::remote, 110},
    };
    AppUpdateService updates = service();
    for (const Case &c : cases) {
        publish(c.manifest, c.status);
        const AppUpdateInfo info = runTask(updates.check());
        EXPECT_EQ(info.source, c.source) << c.manifest << " " << c.status;
        EXPECT_EQ(info.latestBuild, c.latestBuild) << c.manifest << " " << c.status;
        EXPECT_EQ(info.currentBuild, 110);
        EXPECT_EQ(info.updatePage, AppUpdateService::officialUpdatePage());
    }
}

TEST_F(AppUpdate, DefaultTextsAndThe404Info)
{
    AppUpdateService updates = service();
    // A title of blanks counts as missing and gets the default text, and the minimum build is read
    // from a string too.
    publish(R"({"latestBuild": 120, "latestVersion": "1.4.0", "title": "  ", "minimumSupportedBuild": "115"})");
    const AppUpdateInfo info = runTask(updates.check());
    EXPECT_EQ(info.title, QStringLiteral("Доступно обновление Velmina"));
    EXPECT_EQ(info.minimumSupportedBuild, 115);
    // The valid release 120 is cached by now, yet the 404 wins over it and there is nothing to
    // offer.
    publish("{}", 404);
    const AppUpdateInfo upToDate = runTask(updates.check());
    EXPECT_EQ(upToDate.title, QStringLiteral("Velmina обновлена"));
    EXPECT_FALSE(updates.shouldOffer(upToDate));
}

TEST_F(AppUpdate, UnreachableServiceUsesTheCacheThenTheLocalInfo)
{
    // Nothing listens on port 9 of the loopback.
    AppUpdateService offline = service(QStringLiteral("https://127.0.0.1:9/"));
    // The preferences hold no release yet, so after the failed request the local information is
    // all that is left.
    const AppUpdateInfo local = runTask(offline.check());
    EXPECT_EQ(local.source, AppUpdateSource::local);
    EXPECT_EQ(local.title, QStringLiteral("Velmina"));
    EXPECT_FALSE(offline.shouldOffer(local));

    // Broken text in the cache must not fail the check. It counts as no cache, and the key is
    // removed.
    preferences.setString(AppUpdateService::kLastValidReleaseKey, QStringLiteral("{not json"));
    EXPECT_EQ(runTask(offline.check()).source, AppUpdateSource::local);
    EXPECT_FALSE(preferences.getString(AppUpdateService::kLastValidReleaseKey)) << "an unreadable cache is removed";

    publish(R"({"latestBuild": 125, "latestVersion": "1.4.5"})");
    // Another service, one that reaches the server, fills the cache. The offline one finds 125
    // through the shared preferences, so it must look there again at each check.
    runTask(service().check());
    const AppUpdateInfo cached = runTask(offline.check());
    EXPECT_EQ(cached.source, AppUpdateSource::cache);
    EXPECT_EQ(cached.latestBuild, 125);
}

TEST_F(AppUpdate, ManifestAddressHasOneSlashAndATenMinuteStamp)
{
    // The stamp is the time in milliseconds divided by 600,000 and rounded down: 1,200,000 gives
    // 2, and one millisecond less gives 1. With or without a slash at the end of the origin the
    // path starts with one slash.
    EXPECT_EQ(AppUpdateService::manifestUrl(QStringLiteral("https://a.example/"), 1'200'000).toString(),
              QStringLiteral("https://a.example/public/windows/release.json?t=2"));
    EXPECT_EQ(AppUpdateService::manifestUrl(QStringLiteral("https://a.example"), 1'199'999).toString(),
              QStringLiteral("https://a.example/public/windows/release.json?t=1"));
}

TEST_F(AppUpdate, OfferFollowsBuildsMinimumAndA24HourDismissal)
{
    AppUpdateService updates = service();
    // Built by hand, so no request is involved. The minimum build is left at its default and
    // forces nothing.
    AppUpdateInfo info{.currentVersion = QStringLiteral("1.3.3"), .currentBuild = 110,
                       .latestVersion = QStringLiteral("1.4.0"), .latestBuild = 120};
    EXPECT_TRUE(updates.shouldOffer(info));
    AppUpdateInfo same = info;
    same.latestBuild = 110;
    EXPECT_FALSE(updates.shouldOffer(same));

    // Records build 120 with the fake clock's time; both decide the offers below.
    updates.dismiss(info);
    clock.advance(1h);
    EXPECT_FALSE(updates.shouldOffer(info)) << "closed an hour ago";
    AppUpdateInfo newer = info;
    newer.latestBuild = 121;
    EXPECT_TRUE(updates.shouldOffer(newer)) << "another build is offered at once";
    AppUpdateInfo required = info;
    // The running build 110 is below 115, so the dismissal an hour ago is passed over.
    required.minimumSupportedBuild = 115;
    EXPECT_TRUE(updates.shouldOffer(required)) << "below the minimum a closed offer returns";
    // With the hour above this makes exactly 24 hours, so the dismissal has already lapsed at the
    // limit itself.
    clock.advance(23h);
    EXPECT_TRUE(updates.shouldOffer(info)) << "24 hours after closing";
}

TEST_F(AppUpdate, ConcurrentChecksShareOneRequest)
{
    publish(R"({"latestBuild": 120, "latestVersion": "1.4.0"})");
    AppUpdateService updates = service();
    // Both checks are started before either is waited for. QCoro tasks run as soon as they are
    // called, so the second finds the first under way.
    auto first = updates.check();
    auto second = updates.check();
    EXPECT_EQ(runTask(std::move(first)).latestBuild, 120);
    EXPECT_EQ(runTask(std::move(second)).latestBuild, 120);
    HttpRequest request;
    // Two equal results could also come from two requests, so the server's own log is counted. The
    // route is given without the time stamp that the manifest's address carries.
    request.url = QUrl(TestServer::instance().origin() + QStringLiteral("/__test/requests?route=/public/windows/release.json"));
    const HttpResult log = runTask(transport.send(std::move(request)));
    ASSERT_TRUE(log.isResponse());
    const Json &requests = log.response().body["requests"];
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["headers"]["cache-control"], "no-cache");
    EXPECT_EQ(requests[0]["headers"]["accept"], "application/json");
}

} // namespace
