// The Yandex Disk page and the storage page over the test server: consent
// and connection, the connected view's lines, the picker's pages, one action
// at a time, refusals shown in the message line and answers that arrive for
// another account dropped.

#include "ui/signed_in_window_test.h"

#include "l10n/tr.h"
#include "services/open_link.h"
#include "state/settings/cloud_disk.h"
#include "support/test_support.h"
#include "ui/layout/overlay_host.h"
#include "ui/storage/cloud_storage_summary.h"
#include "ui/storage/menu_cloud_storage_screen.h"
#include "ui/storage/yandex_disk_screen.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_switch.h"

#include <QtCore/QUrlQuery>
#include <QtGui/QCursor>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>

namespace velmina::testing {
namespace {

// One gibibyte, 1024 * 1024 * 1024 bytes. It is a double so that parts such as 1.5 * kDiskGb can
// be seeded; the page labels the same unit ГБ.
constexpr double kDiskGb = 1073741824.0;

// Takes the place of the system browser: it records each address it is asked to open and reports
// success, so the connection flow carries on without leaving the test.
class DiskLinks final : public UrlLauncher {
public:
    bool launch(const QUrl &url, LaunchMode) override
    {
        opened.push_back(url);
        return true;
    }
    std::vector<QUrl> opened;
};

// Runs the page against the local test server with Anna signed in. A test seeds the server, opens
// the page, presses parts found by object name, then checks the widgets, the screen's own state
// and the requests the server recorded.
class YandexDiskPageTest : public SignedInWindowTest {
protected:
    void SetUp() override
    {
        // A pointer resting over the window could put a widget into its hover look and change a
        // screenshot.
        QCursor::setPos(-100, -100);
        // A fatal failure here leaves SetUp, and gtest then skips the test body, so no test runs
        // without its server.
        ASSERT_TRUE(TestServer::instance().ensureStarted());
        makeOnServer();
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
        signIn(kAnna, tokensFor(kAnna));
        makeWindow();
        // Needs the root that makeWindow has prepared. The disconnect question is later looked up
        // among the root's descendants.
        overlays = new OverlayHost(&root, clock);
    }
    // Sets what the server holds for one user, so it has to come before the page asks. Fields left
    // out are filled in by the test server: with only "connected" seeded, the picker still lists
    // c.txt and a refresh still finds 7,5 ГБ free.
    void seedDisk(Json disk, const QString &user = kAnna)
    {
        control.post(QStringLiteral("/__test/cloud"), Json{{"userId", user.toStdString()}, {"disk", std::move(disk)}});
    }
    // Makes the server misbehave on one route. The extra fields say how: "stallMs" delays the
    // answer, "status" and "body" replace it. The object is taken by value, so adding the route
    // does not touch the caller's copy.
    void fault(const char *route, Json more = Json::object())
    {
        more["route"] = route;
        control.post(QStringLiteral("/__test/fault"), more);
    }
    // The page over a root page, as the window has one, once its first
    // status answer is in.
    YandexDiskScreen *open()
    {
        auto *home = new QWidget;
        showPage(home, {400, 820});
        auto *screen = new YandexDiskScreen({.state = *state, .launcher = &links});
        // Detached, so that this function goes on to run the event loop itself instead of waiting
        // for the push to finish.
        spawnDetached(withoutResult(navigator->push(screen, QStringLiteral("disk"))));
        settle();
        // Both conditions count: a status may be there while an action still runs, and an idle
        // page may not have asked yet. EXPECT is used because ASSERT cannot stand in a function
        // that returns a value, so after a timeout the screen is still returned and the test goes
        // on as failed.
        EXPECT_TRUE(processEventsUntil([&] { return screen->status() && !screen->busy(); }));
        settle();
        return screen;
    }
    // Finds the first descendant with this object name that is not hidden below the root. Hidden
    // widgets of the same name are passed over, and null means that nothing of the kind is shown,
    // which the tests use as a check in itself.
    template <typename T = QWidget>
    T *part(const QString &name)
    {
        for (T *found : root.findChildren<T *>(name))
            if (found->isVisibleTo(&root))
                return found;
        return nullptr;
    }
    // The assertions leave only this function, not the calling test, so a missing or disabled
    // widget is reported here and the caller carries on.
    void click(QWidget *widget)
    {
        ASSERT_NE(widget, nullptr);
        // A disabled widget would swallow the press without a trace; this turns that into a
        // failure that names the widget.
        ASSERT_TRUE(widget->isEnabled()) << widget->objectName().toStdString();
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        settle();
    }
    // Meant to follow click(), which has already let the press be handled. If the action has not
    // made the screen busy by then, the wait ends at once.
    void waitIdle(YandexDiskScreen *screen)
    {
        ASSERT_TRUE(processEventsUntil([&] { return !screen->busy(); }));
        settle();
    }
    // Reads one label from each visible row, in the order the rows are found under the root. Every
    // such row must hold a label of that name, since the result of the lookup is used unchecked.
    QStringList texts(const QString &rowName, const QString &labelName)
    {
        QStringList found;
        for (QWidget *row : root.findChildren<QWidget *>(rowName))
            if (row->isVisibleTo(&root))
                found << row->findChild<QLabel *>(labelName)->text();
        return found;
    }
    // Asks the server for its record of one route and returns the query of each request, oldest
    // first, so [1] is the second request and back() the latest.
    std::vector<Json> queriesOf(const QString &route)
    {
        QUrlQuery query;
        // A route such as "GET /api/cloud/yandex/files" contains a space, so it goes through
        // QUrlQuery and full encoding to arrive as one value.
        query.addQueryItem(QStringLiteral("route"), route);
        const Json answer = control.get(QStringLiteral("/__test/requests?") + query.toString(QUrl::FullyEncoded));
        std::vector<Json> found;
        for (const Json &request : answer["requests"])
            found.push_back(request["query"]);
        return found;
    }
    // Saves four images for a name, light and dark at 400x820 and 1200x760, for example
    // yandex_disk_consent_400_light. It ends in the light theme at 400x820, so checks after it run
    // in the layout the page was opened with.
    void shoot(const QString &name)
    {
        for (const bool dark : {false, true}) {
            theme->setThemeKey(dark ? QStringLiteral("dark") : QStringLiteral("light"));
            for (const int width : {400, 1200}) {
                resize({width, width == 400 ? 820 : 760});
                saveScreenshot(&root, QStringLiteral("yandex_disk_%1_%2_%3").arg(name).arg(width).arg(dark ? u"dark" : u"light"));
            }
        }
        theme->setThemeKey(QStringLiteral("light"));
        resize({400, 820});
    }

    OverlayHost *overlays = nullptr;
    // Handed to the screens by pointer, so a test can read here what a screen opened.
    DiskLinks links;
};

TEST_F(YandexDiskPageTest, ConsentEnablesTheConnectionWhichOpensYandexAndSaysWhatIsNext)
{
    YandexDiskScreen *screen = open();
    auto *connect = part<QAbstractButton>(QStringLiteral("yandex-disk-connect"));
    ASSERT_TRUE(connect);
    EXPECT_FALSE(connect->isEnabled()) << "no connection before the consent";
    shoot(QStringLiteral("consent"));
    click(part(QStringLiteral("yandex-disk-consent")));
    EXPECT_TRUE(screen->consent());
    // Looked up afresh instead of using the earlier pointer, so the test holds even if the consent
    // rebuilds the view.
    click(part(QStringLiteral("yandex-disk-connect")));
    waitIdle(screen);
    ASSERT_EQ(links.opened.size(), 1u);
    // Only the host is compared; the rest of the address is left open.
    EXPECT_EQ(links.opened[0].host(), QStringLiteral("oauth.yandex.ru"));
    EXPECT_EQ(bodiesOf(QStringLiteral("POST /api/cloud/yandex/connect")).back()["consentVersion"], "v1");
    // Opening the address does not connect anything yet, so the page has to tell the user to
    // finish there and come back.
    EXPECT_EQ(screen->message(), l10n::tr(QStringLiteral("Завершите подключение в Яндексе и вернитесь в Velmina.")));
}

TEST_F(YandexDiskPageTest, UnavailableShowsOnlyTheIntroductionAndItsNote)
{
    seedDisk({{"available", false}});
    open();
    // part() gives null both for a widget that was never made and for one that is hidden, so
    // either way of leaving out the controls passes.
    EXPECT_FALSE(part(QStringLiteral("yandex-disk-consent")));
    EXPECT_FALSE(part(QStringLiteral("yandex-disk-connect")));
    EXPECT_TRUE(part(QStringLiteral("yandex-disk-unavailable")));
}

TEST_F(YandexDiskPageTest, TheConnectedViewReadsSpaceJobsAndTheReconnectNeed)
{
    // Awkward data on purpose of the checks below: more space used than there is, a job without a
    // name, a status the page has no words for and an entry that is not an object.
    seedDisk({{"connected", true},
              {"needsReconnect", true},
              {"space", {{"total", 2 * kDiskGb}, {"used", 3 * kDiskGb}, {"checkedAt", "20.12.2026 06:00"}}},
              {"jobs", Json::array({Json{{"name", "photo.jpg"}, {"status", "done"}}, Json{{"status", "paused"}}, "junk",
                                    Json{{"name", "clip.mp4"}, {"status", "working"}}})}});
    YandexDiskScreen *screen = open();
    // 2 ГБ in total less 3 ГБ used would be -1, and the page shows 0,0 instead of a negative
    // figure.
    EXPECT_EQ(part<QLabel>(QStringLiteral("yandex-disk-space"))->text(), QStringLiteral("+ Яндекс Диск · свободно 0,0 ГБ"));
    EXPECT_EQ(part<QLabel>(QStringLiteral("yandex-disk-checked"))->text(), QStringLiteral("Данные на 20.12.2026 06:00"));
    // Four entries give three rows: "junk" is skipped, and the job without a name is titled
    // "Файл".
    EXPECT_EQ(texts(QStringLiteral("yandex-disk-job"), QStringLiteral("disk-row-title")),
              QStringList({QStringLiteral("photo.jpg"), QStringLiteral("Файл"), QStringLiteral("clip.mp4")}));
    // The status "paused" falls back to "Проверяем", while "done" and "working" have words of
    // their own.
    EXPECT_EQ(texts(QStringLiteral("yandex-disk-job"), QStringLiteral("disk-row-subtitle")),
              QStringList({QStringLiteral("Сохранено"), QStringLiteral("Проверяем"), QStringLiteral("Копируется")}));
    EXPECT_FALSE(part(QStringLiteral("yandex-disk-autosave"))->isEnabled()) << "no auto-save before reconnecting";
    shoot(QStringLiteral("connected"));

    // Counted before the press, so the check below compares with this number and does not depend
    // on earlier requests.
    const int asked = requestsTo(QStringLiteral("POST /api/cloud/yandex/connect"));
    // Reconnecting only leads back to the consent step. The request belongs to the connect button,
    // after the user has agreed again.
    click(part(QStringLiteral("yandex-disk-reconnect")));
    EXPECT_TRUE(part(QStringLiteral("yandex-disk-consent"))) << "the consent box again";
    EXPECT_TRUE(part(QStringLiteral("yandex-disk-connect")));
    EXPECT_FALSE(screen->busy());
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/cloud/yandex/connect")), asked) << "no server call";
}

TEST_F(YandexDiskPageTest, AutoSaveSendsItsConsentAndARefusalKeepsTheSwitch)
{
    // The version is seeded as a number here, while the consent test sees the text "v1". Json
    // tells 3 from "3", so a page that turned the version into text would fail the comparison
    // below.
    seedDisk({{"connected", true}, {"consentVersion", 3}});
    YandexDiskScreen *screen = open();
    auto *tile = part<VelminaSwitchListTile>(QStringLiteral("yandex-disk-autosave"));
    ASSERT_TRUE(tile && tile->isEnabled());
    // The press goes to the switch inside the tile, not to the middle of the tile.
    click(tile->control());
    waitIdle(screen);
    EXPECT_EQ(bodiesOf(QStringLiteral("POST /api/cloud/yandex/preferences")).back(),
              (Json{{"enabled", true}, {"accept", true}, {"consentVersion", 3}}))
        << "the consent version goes back as the server gave it";
    // The screen's status has to take over the new setting, not just the look of the switch.
    EXPECT_EQ((*screen->status())["autoSave"], true);
    EXPECT_TRUE(part<VelminaSwitchListTile>(QStringLiteral("yandex-disk-autosave"))->control()->value());

    // The refusal comes with HTTP 200 and an "error" in the body, so the page has to read the body
    // and cannot rely on the status code.
    fault("POST /api/cloud/yandex/preferences", {{"status", 200}, {"body", {{"error", "consent"}, {"message", "Примите условия"}}}});
    click(part<VelminaSwitchListTile>(QStringLiteral("yandex-disk-autosave"))->control());
    waitIdle(screen);
    // Switching off sends "accept" as false, while switching on sent true. The request is recorded
    // although its answer is replaced.
    EXPECT_EQ(bodiesOf(QStringLiteral("POST /api/cloud/yandex/preferences")).back(),
              (Json{{"enabled", false}, {"accept", false}, {"consentVersion", 3}}));
    EXPECT_EQ(screen->message(), QStringLiteral("Примите условия"));
    EXPECT_TRUE(part<VelminaSwitchListTile>(QStringLiteral("yandex-disk-autosave"))->control()->value())
        << "a refusal keeps the switch as it was";
}

TEST_F(YandexDiskPageTest, ThePickerPagesWithAnEncodedCursorAppendsAndStartsAgainAfterBack)
{
    // Two of the ids contain "&" and "=", which would break a query put together without encoding.
    // The files differ in size as well: one above a gibibyte, one without any size and one of 5
    // MB.
    seedDisk({{"connected", true},
              {"files", Json::array({Json{{"id", "a&x=1"}, {"name", "a.txt"}, {"size", 1.5 * kDiskGb}},
                                     Json{{"id", "b&x=1"}, {"name", "b.txt"}},
                                     Json{{"id", "c"}, {"name", "c.txt"}, {"size", 5'000'000}}})}});
    YandexDiskScreen *screen = open();
    click(part(QStringLiteral("yandex-disk-pick")));
    waitIdle(screen);
    ASSERT_TRUE(screen->attachments());
    // The server lists the last seeded file first and two to a page, so c.txt and b.txt come now
    // and a.txt is left for the second page.
    EXPECT_EQ(texts(QStringLiteral("yandex-disk-file"), QStringLiteral("disk-row-title")),
              QStringList({QStringLiteral("c.txt"), QStringLiteral("b.txt")}));
    // 5,000,000 / 1,073,741,824 is about 0.005, which rounds to 0,0 ГБ. A file without a size gets
    // a dash, so unknown is not mistaken for zero.
    EXPECT_EQ(texts(QStringLiteral("yandex-disk-file"), QStringLiteral("disk-row-subtitle")),
              QStringList({QStringLiteral("0,0 ГБ"), QStringLiteral("—")}));
    // The cursor is the id of the last file shown, and the next request asks for what comes before
    // it.
    EXPECT_EQ(screen->cursor(), QStringLiteral("b&x=1"));
    shoot(QStringLiteral("picker"));

    click(part(QStringLiteral("yandex-disk-more")));
    waitIdle(screen);
    const std::vector<Json> queries = queriesOf(QStringLiteral("GET /api/cloud/yandex/files"));
    ASSERT_EQ(queries.size(), 2u);
    // Unencoded, "before=b&x=1" would reach the server as two values, before = "b" and x = "1".
    EXPECT_EQ(queries[1], (Json{{"before", "b&x=1"}})) << "the cursor is one query value, not more";
    // The new page goes after the rows already there and does not replace them.
    EXPECT_EQ(texts(QStringLiteral("yandex-disk-file"), QStringLiteral("disk-row-title")),
              QStringList({QStringLiteral("c.txt"), QStringLiteral("b.txt"), QStringLiteral("a.txt")}));
    EXPECT_FALSE(part(QStringLiteral("yandex-disk-more"))) << "the last page has no next";

    click(part(QStringLiteral("yandex-disk-picker-back")));
    EXPECT_FALSE(screen->attachments());
    click(part(QStringLiteral("yandex-disk-pick")));
    waitIdle(screen);
    // Two files, not three or five: going back threw away the earlier list, and the reopened
    // picker did not add to it.
    EXPECT_EQ(screen->attachments()->size(), 2u) << "the first page again";
    // An empty query means that the old cursor was not sent along.
    EXPECT_EQ(queriesOf(QStringLiteral("GET /api/cloud/yandex/files")).back(), Json::object());
}

TEST_F(YandexDiskPageTest, ACopyIsQueuedAndARefusalShowsTheServersMessageKeepingTheList)
{
    seedDisk({{"connected", true}});
    YandexDiskScreen *screen = open();
    click(part(QStringLiteral("yandex-disk-pick")));
    waitIdle(screen);
    // Each file row can have such a button, and part() takes the first visible one, which belongs
    // to c.txt. In the server's own list the id equals the name.
    click(part(QStringLiteral("yandex-disk-save-copy")));
    waitIdle(screen);
    EXPECT_EQ(bodiesOf(QStringLiteral("POST /api/cloud/yandex/archive")).back(), (Json{{"assetId", "c.txt"}}));
    EXPECT_EQ(screen->message(), l10n::tr(QStringLiteral("Копирование поставлено в очередь")));

    fault("POST /api/cloud/yandex/archive", {{"status", 200}, {"body", {{"error", "quota"}, {"message", "Диск переполнен"}}}});
    click(part(QStringLiteral("yandex-disk-save-copy")));
    waitIdle(screen);
    EXPECT_EQ(screen->message(), QStringLiteral("Диск переполнен"));
    // A refusal must not cost the user the list; both files are still there to try again.
    EXPECT_EQ(screen->attachments()->size(), 2u);
    // The message can be text from the server. With QLabel's default format, anything in it that
    // looks like markup would be rendered as such.
    EXPECT_EQ(part<QLabel>(QStringLiteral("yandex-disk-message"))->textFormat(), Qt::PlainText);
}

TEST_F(YandexDiskPageTest, OneActionAtATimeAndTheDisconnectAsksFirst)
{
    seedDisk({{"connected", true}});
    YandexDiskScreen *screen = open();
    // The answer is held back for 300 ms, which keeps the screen busy while the checks below run.
    fault("POST /api/cloud/yandex/space", {{"stallMs", 300}});
    click(part(QStringLiteral("yandex-disk-refresh")));
    ASSERT_TRUE(screen->busy());
    for (const char *name : {"yandex-disk-refresh", "yandex-disk-pick", "yandex-disk-disconnect", "yandex-disk-autosave"}) {
        EXPECT_FALSE(part(QString::fromLatin1(name))->isEnabled()) << name;
    }
    // Called directly, past the disabled button, to show that the method itself refuses while
    // busy. The single request counted below proves it.
    screen->refresh();
    waitIdle(screen);
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/cloud/yandex/space")), 1);
    EXPECT_EQ(part<QLabel>(QStringLiteral("yandex-disk-space"))->text(), QStringLiteral("+ Яндекс Диск · свободно 7,5 ГБ"));

    click(part(QStringLiteral("yandex-disk-disconnect")));
    // The dialog's buttons are told apart by their text, and only visible ones count.
    VelminaDialogAction *cancel = nullptr;
    for (VelminaDialogAction *action : root.findChildren<VelminaDialogAction *>())
        if (action->isVisibleTo(&root) && action->text() == QStringLiteral("Отмена"))
            cancel = action;
    ASSERT_TRUE(cancel);
    click(cancel);
    // Cancelling must leave the server untouched; the request goes out only after the question is
    // confirmed.
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/cloud/yandex/disconnect")), 0);
    click(part(QStringLiteral("yandex-disk-disconnect")));
    VelminaDialogAction *proceed = nullptr;
    for (VelminaDialogAction *action : root.findChildren<VelminaDialogAction *>())
        if (action->isVisibleTo(&root) && action->text() == QStringLiteral("Отключить"))
            proceed = action;
    ASSERT_TRUE(proceed);
    click(proceed);
    waitIdle(screen);
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/cloud/yandex/disconnect")), 1);
    // Once disconnected, the page is back at its first step and asks for the consent again.
    EXPECT_EQ((*screen->status())["connected"], false);
    EXPECT_TRUE(part(QStringLiteral("yandex-disk-consent")));
}

TEST_F(YandexDiskPageTest, AnAccountSwitchDuringTheStatusClearsThePageAndLoadsTheNewAccount)
{
    seedDisk({{"connected", true}});
    // The two accounts differ clearly, Anna connected and Boris without the service, so the final
    // view shows whose answer was used.
    seedDisk({{"available", false}}, kBoris);
    // With "afterRoute" the answer is worked out for Anna first and then held. Only her request is
    // caught: the one for Boris is answered before the release.
    control.post(QStringLiteral("/__test/fault"),
                 Json{{"route", "GET /api/cloud/yandex/status"}, {"afterRoute", true}, {"hold", true}});
    // The page is pushed by hand because open() waits for the first status, which is being held
    // here.
    auto *home = new QWidget;
    showPage(home, {400, 820});
    auto *screen = new YandexDiskScreen({.state = *state, .launcher = &links});
    spawnDetached(withoutResult(navigator->push(screen, QStringLiteral("disk"))));
    // The account may change only once Anna's request has reached the server; otherwise no late
    // answer would exist to be dropped.
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("GET /api/cloud/yandex/status")) == 1; }));
    const int before = screen->generation();
    signIn(kBoris, tokensFor(kBoris));
    settle();
    // The number grows with the switch of account.
    EXPECT_GT(screen->generation(), before);
    ASSERT_TRUE(processEventsUntil([&] { return screen->status() && !screen->busy(); }));
    EXPECT_EQ(requestsTo(QStringLiteral("GET /api/cloud/yandex/status")), 2);
    // Anna's answer (connected) comes last and would bring the connected view.
    control.post(QStringLiteral("/__test/release"), Json::object());
    // Waits for the drop itself, so the checks below run after the late answer has arrived and not
    // merely before it.
    ASSERT_TRUE(processEventsUntil([&] { return screen->droppedAnswers() == 1; }));
    settle();
    EXPECT_EQ((*screen->status())["available"], false);
    EXPECT_FALSE(part(QStringLiteral("yandex-disk-space")));
}

TEST_F(YandexDiskPageTest, TheStoragePageShowsTheCloudAndFollowsTheDiskPageAbove)
{
    // 17 ГБ used of 16 puts the account over its limit: the free space stays at 0,0 instead of -1,
    // and the bar stops at 1.0 although 17 / 16 is 1.0625.
    control.post(QStringLiteral("/__test/cloud"),
                 Json{{"userId", kAnna.toStdString()},
                      {"cloud", {{"usedBytes", 17 * kDiskGb}, {"limitBytes", 16 * kDiskGb}, {"overLimit", true}}}});
    auto *home = new QWidget;
    showPage(home, {400, 820});
    auto *storage = new MenuCloudStorageScreen(*state, &links);
    spawnDetached(withoutResult(navigator->push(storage, QStringLiteral("storage"))));
    // The card and the disk line are filled by separate answers, so both are awaited. The storage
    // page must have asked for the disk status exactly once.
    ASSERT_TRUE(processEventsUntil([&] {
        return storage->summary()->overLimitShown()
               && storage->summary()->diskSubtitle() == QStringLiteral("Подключите свой Диск для личных копий")
               && requestsTo(QStringLiteral("GET /api/cloud/yandex/status")) == 1;
    }));
    settle();
    EXPECT_EQ(storage->summary()->freeText(), QStringLiteral("Свободно 0,0 ГБ"));
    EXPECT_EQ(storage->summary()->barFill(), 1.0);
    shoot(QStringLiteral("storage_over_limit"));

    // Seeded after the storage page has read the disk as not connected, so the new line below can
    // only come through the disk page opened over it.
    seedDisk({{"connected", true}});
    click(part(QStringLiteral("cloud-disk-row")));
    YandexDiskScreen *disk = nullptr;
    // The storage page makes this screen itself, so it has to be found by object name. The lookup
    // is repeated on each pass until the page exists and has its status.
    ASSERT_TRUE(processEventsUntil([&] {
        disk = part<YandexDiskScreen>(QStringLiteral("YandexDiskScreen"));
        return disk && disk->status() && !disk->busy();
    }));
    settle();
    click(part(QStringLiteral("yandex-disk-refresh")));
    waitIdle(disk);
    // The storage page lies underneath and was not reloaded, yet it shows the figure the disk page
    // has just fetched.
    EXPECT_EQ(storage->summary()->diskSubtitle(), QStringLiteral("Личный архив · свободно 7,5 ГБ"));

    // A server without the figures: the card says it has none.
    control.post(QStringLiteral("/__test/cloud"), Json{{"userId", kAnna.toStdString()}, {"cloud", nullptr}});
    // Runs the load through to its end, so the null answer is already in place when the card is
    // read.
    runTask(state->cloudDisk().loadStorageStatus());
    settle();
    EXPECT_TRUE(storage->summary()->usedText().isEmpty());
}

} // namespace
} // namespace velmina::testing
