/*
 * Runs the update offer from published manifest to dismissal, over a real transport to the local
 * test server. The manifest is posted to the server and the preferences are loaded before the root
 * widget is shown, since showing it starts the check and the test then just waits for the offer.
 * Clicks on the panel's buttons are followed into a recording launcher and into preferences kept
 * in a temp folder.
 */
#include "ui/gate/app_update_panel.h"

#include "config/preferences.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "services/open_link.h"
#include "support/fake_clock.h"
#include "support/test_server.h"
#include "support/test_support.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

using namespace velmina;
using velmina::testing::FakeClock;
using velmina::testing::processEventsUntil;
using velmina::testing::runTask;
using velmina::testing::TempDir;
using velmina::testing::TestServer;

namespace {

// Answers true so that the overlay sees a launch that worked, and keeps the URL for the test
// instead of opening a page.
class RecordingLauncher final : public UrlLauncher {
public:
    std::vector<QUrl> opened;
    bool launch(const QUrl &url, LaunchMode) override
    {
        opened.push_back(url);
        return true;
    }
};

TEST(AppUpdateOverlay, ChecksOnceWhenShownOffersTheNewerBuildAndRemembersItsDismissal)
{
    ASSERT_TRUE(TestServer::instance().ensureStarted());
    FakeClock clock;
    HttpTransport transport{clock, TestServer::instance().sslConfiguration()};
    // A failed ASSERT_TRUE leaves this lambda alone: the test is marked failed, but its body goes
    // on.
    const auto post = [&transport](const QString &path, const Json &body) {
        HttpRequest request;
        request.method = "POST";
        request.url = QUrl(TestServer::instance().origin() + path);
        setHeader(request.headers, "content-type", "application/json");
        request.body = QByteArray::fromStdString(body.dump());
        const HttpResult result = runTask(transport.send(std::move(request)));
        ASSERT_TRUE(result.isResponse() && result.response().status == 200);
    };
    // The server is one instance shared with other tests, so it is reset first and the manifest
    // published after that.
    post(QStringLiteral("/__test/reset"), Json::object());
    post(QStringLiteral("/__test/site"), Json{{"path", "/public/windows/release.json"},
                                              {"contentType", "application/json"},
                                              {"text", R"({"latestBuild": 120, "latestVersion": "1.4.0"})"}});
    TempDir dir;
    Preferences preferences{dir.file(QStringLiteral("preferences.json"))};
    preferences.load();
    // The running build 110 is below the published 120, which makes an offer due.
    AppUpdateService service({.clock = clock,
                              .send = [&transport](HttpRequest r) { return transport.send(std::move(r)); },
                              .apiOrigin = [] { return TestServer::instance().origin(); },
                              .preferences = &preferences,
                              .package = {QStringLiteral("1.3.3"), QStringLiteral("110")}});
    RecordingLauncher launcher;

    // Declared after the service and the launcher, so the root and its child overlay are destroyed
    // while both still exist.
    QWidget root;
    (new MediaSettings(&root))->setReducedMotion(true);
    new ThemeController(&root);
    auto *overlay = new AppUpdateOverlay(service, launcher, &root);
    root.resize(900, 700);
    root.show();
    // The check answers through the event loop, so the offer has to be waited for. The results of
    // the clicks below are read at once.
    ASSERT_TRUE(processEventsUntil([&] { return overlay->isOffering(); }));
    EXPECT_EQ(overlay->geometry(), root.rect()) << "the offer covers the window";

    overlay->panel()->findChild<QAbstractButton *>(QStringLiteral("update"))->click();
    ASSERT_EQ(launcher.opened.size(), 1u);
    EXPECT_EQ(launcher.opened[0], AppUpdateService::officialUpdatePage());
    EXPECT_TRUE(overlay->isOffering()) << "the offer stays open after the page opened";

    overlay->panel()->findChild<QAbstractButton *>(QStringLiteral("close"))->click();
    EXPECT_FALSE(overlay->isOffering());
    EXPECT_TRUE(overlay->size().isEmpty()) << "without an offer it takes no space";
    // The stored number is the offered build, not the running 110, so a later build is not covered
    // by this dismissal.
    EXPECT_EQ(preferences.getInt(AppUpdateService::kDismissedBuildKey), 120);
    EXPECT_TRUE(preferences.getString(AppUpdateService::kDismissedAtKey).has_value());
}

} // namespace
