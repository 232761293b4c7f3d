// The downloads page, the storage page and the download card in a signed-in
// window over the test server.

#include "ui/signed_in_window_test.h"

#include "config/preferences.h"
#include "l10n/tr.h"
#include "platform/app_lifecycle.h"
#include "services/media_cache_janitor.h"
#include "services/notification_service.h"
#include "services/notifications/fake_notification_center.h"
#include "state/downloads/downloads_state.h"
#include "state/settings/account_settings.h"
#include "support/test_support.h"
#include "ui/chat_info/auto_download_exceptions_screen.h"
#include "ui/layout/navigator.h"
#include "ui/layout/overlay_host.h"
#include "ui/storage/download_card.h"
#include "ui/storage/downloads_screen.h"
#include "ui/storage/memory_cache_settings_screen.h"
#include "ui/storage/storage_widgets.h"
#include "ui/widgets/velmina_dialog.h"
#include "utils/byte_size.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QCursor>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>

namespace velmina::testing {
namespace {

// Runs the storage screens in a signed-in window over the test server, on a clock that the tests
// move themselves. SetUp() signs Anna in, makes the window and puts an overlay host over it; a
// test then prepares files, history records or server faults, opens a card or page and waits for
// the outcome. The helpers find visible widgets, click them and answer the dialog on the top
// overlay layer. The card, the notification service and the recording centre belong together: the
// card points to the service, which reports to the centre.
class StorageScreensTest : public SignedInWindowTest {
protected:
    void SetUp() override
    {
        // Keeps the pointer off the window, where hovering could change what the screenshots show.
        QCursor::setPos(-100, -100);
        ASSERT_TRUE(TestServer::instance().ensureStarted());
        makeOnServer();
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
        signIn(kAnna, tokensFor(kAnna));
        makeWindow();
        // The overlays run on the test clock, so clock.advance() also moves a snack on to the next
        // one.
        overlays = new OverlayHost(&root, clock);
    }
    void TearDown() override
    {
        // The card is a child of the window but points to the notification service, a member of
        // this fixture that is destroyed before the inherited window. Deleting the card here keeps
        // it from outliving the service. If it has closed itself the pointer is null and the
        // delete does nothing.
        delete card.data();
        SignedInWindowTest::TearDown();
    }
    // The bytes travel as base64 because JSON holds only text. The returned address is put
    // together from the name as it stands, so the name must need no escaping in a URL.
    QString upload(const QString &name, const QByteArray &bytes)
    {
        control.post(QStringLiteral("/__test/uploads"),
                     Json{{"name", name.toStdString()}, {"base64", bytes.toBase64().toStdString()}});
        return TestServer::instance().origin() + QStringLiteral("/uploads/") + name;
    }
    // The ASSERTs leave only this helper, not the test that called it, so after a failed click the
    // test goes on with its next line. The same holds for answer().
    void click(QWidget *widget)
    {
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(widget->isEnabled()) << widget->objectName().toStdString();
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        settle();
    }
    // Several widgets can share an object name, some of them hidden, so this takes the first one
    // that is visible within the window and gives null if there is none.
    template <typename T = QWidget>
    T *part(const QString &name)
    {
        for (T *found : root.findChildren<T *>(name))
            if (found->isVisibleTo(&root))
                return found;
        return nullptr;
    }
    // Looks only in the topmost layer: a dialog beneath another overlay counts as none.
    VelminaAlertDialog *dialog()
    {
        OverlayLayer *layer = overlays->topLayer();
        return layer ? layer->findChild<VelminaAlertDialog *>() : nullptr;
    }
    // The dialog may open some event rounds after the click that asked for it, so this waits for
    // it before looking for the button by its object name.
    void answer(const QString &objectName)
    {
        ASSERT_TRUE(processEventsUntil([&] { return dialog() != nullptr; })) << "no dialog";
        // Ends the opening animation first, so that the click meets the button at its final place.
        overlays->topLayer()->finishAnimation();
        QWidget *action = dialog()->findChild<QWidget *>(objectName);
        ASSERT_NE(action, nullptr) << objectName.toStdString();
        QTest::mouseClick(action, Qt::LeftButton, {}, action->rect().center());
        settle();
    }
    // An empty string stands for no snack at all, so a test can check both with one call.
    QString snack() { return overlays->currentSnack() ? overlays->currentSnack()->text() : QString(); }
    // Waits for exactly this text, so a snack shown earlier may still have to run out on the test
    // clock first.
    bool snackShows(const QString &text) { return processEventsUntil([&] { return snack() == text; }); }
    // Takes four pictures, each theme at 400 and 1200 wide. An overlay's animation is finished
    // after every resize, before the picture is taken.
    void shoot(const QString &name)
    {
        for (const bool dark : {false, true}) {
            theme->setThemeKey(dark ? QStringLiteral("dark") : QStringLiteral("light"));
            for (const int width : {400, 1200}) {
                resize({width, width == 400 ? 820 : 760});
                if (OverlayLayer *layer = overlays->topLayer())
                    layer->finishAnimation();
                settle();
                saveScreenshot(&root, QStringLiteral("storage_%1_%2_%3").arg(name).arg(width).arg(dark ? u"dark" : u"light"));
            }
        }
        // Whatever the theme and size were before, the test goes on in light at 400 by 820.
        theme->setThemeKey(QStringLiteral("light"));
        resize({400, 820});
    }
    // Makes the folder first, as a test may put files there before the app has saved anything.
    QString downloadsDir()
    {
        QDir().mkpath(state->paths().downloadsDir());
        return state->paths().downloadsDir();
    }
    DownloadHistory &history() { return state->downloads().history(); }
    // Reads Anna's list whoever is signed in. The entries are shared pointers, so a test that
    // holds one sees its state change later.
    DownloadListPtr entries() { return runTask(history().entriesFor(kAnna)); }
    QStringList rowStates()
    {
        QStringList states;
        for (QWidget *row : root.findChildren<QWidget *>(QStringLiteral("downloads-row")))
            states << row->property("entryName").toString() + u':' + row->property("entryState").toString();
        return states;
    }

    // The card over a notification centre that records what it is told.
    DownloadCard *makeCard(const QString &name, const QString &url, bool trusted = false,
                           std::function<QCoro::Task<>(QString)> deleteFlag = {})
    {
        // Made anew for each card and before it, because the card takes a plain pointer to the
        // service.
        notifications = std::make_unique<NotificationService>(NotificationService::Deps{.center = center});
        // The 7 is the id that comes back in the centre's log as "cancel 7".
        card = new DownloadCard({.state = *state, .notifications = notifications.get(), .deleteFlag = std::move(deleteFlag)},
                                7, name, url, std::nullopt, trusted, &root);
        return card;
    }

    OverlayHost *overlays = nullptr;
    // Declared before the service that reports to it, so it is destroyed after that service.
    FakeNotificationCenter center;
    std::unique_ptr<NotificationService> notifications;
    // Turns null when the card deletes itself, which is how the tests see that it has closed.
    QPointer<DownloadCard> card;
};

// ---- the download card

TEST_F(StorageScreensTest, AQuickSaveUpdatesTheNotificationOnceThenRemovesIt)
{
    root.resize(400, 820);
    root.show();
    // A local file as the source needs no server, so the save ends quickly.
    const QString source = state->paths().tempDir() + QStringLiteral("/report.txt");
    writeFile(source, "twelve bytes");
    makeCard(QStringLiteral("report: v2?.txt"), QUrl::fromLocalFile(source).toString(), true);
    ASSERT_TRUE(processEventsUntil([&] { return card && card->phase() == DownloadCard::Phase::saved; }));
    // One notification in all, and it already carries the finishing text: a save this short shows
    // no progress on the way.
    ASSERT_EQ(center.shown.size(), 1u) << center.log.join(u',').toStdString();
    // The title has the name made fit for a file, with ":" and "?" turned into "_", while the
    // snack below keeps the name as it was given.
    EXPECT_EQ(center.shown[0].title, l10n::trFormat(QStringLiteral("Скачивание: {0}"), {QStringLiteral("report_ v2_.txt")}));
    EXPECT_EQ(center.shown[0].body, l10n::tr(QStringLiteral("Завершение...")));
    EXPECT_TRUE(processEventsUntil([&] { return center.log.contains(QStringLiteral("cancel 7")); }));
    EXPECT_TRUE(notifications->activeDownloads().isEmpty());
    EXPECT_TRUE(snack().endsWith(QStringLiteral(":\nreport: v2?.txt"))) << snack().toStdString();
    shoot(QStringLiteral("card_saved"));
    // Closes itself 10 s after saving.
    clock.advance(std::chrono::seconds(10));
    // Lets the deletion that the timer asked for take place before the pointer is checked.
    settle();
    EXPECT_TRUE(card.isNull());
}

TEST_F(StorageScreensTest, AnUnknownSizeGoesOutAsZeroAndUpdatesKeepTheirPace)
{
    root.resize(400, 820);
    root.show();
    // The save waits on the flag's removal, so the card stays running.
    makeCard(QStringLiteral("clip.mp4"), QStringLiteral("https://127.0.0.1:9/never"), false,
             [this](QString) { return clock.sleep(std::chrono::hours(1)); });
    // The 300 is the amount received so far, and no total is known. The clock has not moved since
    // the start, so the notification is held back.
    card->onProgress(0, 300, 0);
    EXPECT_TRUE(center.shown.empty()) << "within 500 ms of the start nothing goes out";
    // One millisecond past the 500 of the pace, so the next progress call is let through.
    clock.advance(std::chrono::milliseconds(501));
    card->onProgress(0, 500, 0);
    settle();
    ASSERT_EQ(center.shown.size(), 1u);
    // Without a total the text names only the amount, with no share or remainder. It is the 500 of
    // the latest call, and the 300 held back earlier is not sent afterwards.
    EXPECT_EQ(center.shown[0].body, l10n::trFormat(QStringLiteral("Загружено {0}"), {formatByteSize(500)}));
    // No time has passed since the last notification, so this one is held back too. The card's own
    // label does not follow that pace and shows 900 at once.
    card->onProgress(0, 900, 0);
    settle();
    EXPECT_EQ(center.shown.size(), 1u);
    EXPECT_EQ(card->findChild<QLabel *>(QStringLiteral("download-card-amount"))->text(), formatByteSize(900));
    shoot(QStringLiteral("card_running"));
}

TEST_F(StorageScreensTest, ClosingARunningCardCancelsAndTheHistorySaysSo)
{
    root.resize(400, 820);
    root.show();
    const QString url = upload(QStringLiteral("slow.bin"), QByteArray(4096, 'x'));
    // Stalls the answer, so the download is still running when the card is closed.
    control.post(QStringLiteral("/__test/fault"), Json{{"route", "GET /uploads/slow.bin"}, {"stallMs", -1}});
    makeCard(QStringLiteral("slow.bin"), url);
    // The card must not be closed before the history has the entry and counts it as running, or
    // there would be no running save to cancel.
    ASSERT_TRUE(processEventsUntil([&] {
        const DownloadListPtr list = entries();
        return !list->empty() && history().isRunning(list->front());
    }));
    card->closeCard();
    // The cancellation reaches the history later than closeCard() returns, so the failed state is
    // waited for.
    ASSERT_TRUE(processEventsUntil([&] {
        const DownloadListPtr list = entries();
        return !list->empty() && list->front()->state == DownloadState::failed;
    }));
    EXPECT_EQ(entries()->front()->error, QStringLiteral("Загрузка отменена"));
    EXPECT_TRUE(notifications->activeDownloads().isEmpty());
}

TEST_F(StorageScreensTest, AFailedSaveShowsItsErrorAndClosesAfterThreeSeconds)
{
    root.resize(400, 820);
    root.show();
    // The fault answers for the route itself, so no file has to be uploaded.
    control.post(QStringLiteral("/__test/fault"), Json{{"route", "GET /uploads/gone.bin"}, {"status", 404}});
    makeCard(QStringLiteral("gone.bin"), TestServer::instance().origin() + QStringLiteral("/uploads/gone.bin"));
    ASSERT_TRUE(processEventsUntil([&] { return card && card->phase() == DownloadCard::Phase::failed; }));
    EXPECT_FALSE(card->error()->isEmpty());
    shoot(QStringLiteral("card_failed"));
    // A failed card stays three seconds, against ten for a saved one.
    clock.advance(std::chrono::seconds(3));
    settle();
    EXPECT_TRUE(card.isNull());
}

TEST_F(StorageScreensTest, ADraggedCardStopsAtItsBounds)
{
    // The arguments are the window's size, the left and bottom offsets asked for, and the card's
    // height. An offset of 500 is cut to 32, and with the width of 368 the card ends exactly at
    // the window's right edge, 32 + 368 = 400.
    const QRect far = downloadCardGeometry({400, 820}, 500, 5000, 100);
    EXPECT_EQ(far.left(), 32);
    // QRect::bottom() is the last row inside the rectangle, so the edge itself lies one further
    // down.
    EXPECT_EQ(far.bottom() + 1, 140) << "its bottom edge stops 140 below the top";
    EXPECT_EQ(far.width(), 368);
    const QRect home = downloadCardGeometry({400, 820}, 16, 32, 100);
    EXPECT_EQ(home.left(), 16);
    // Offsets within the bounds are kept: the bottom edge lies 32 above the window's, at 788.
    EXPECT_EQ(home.bottom() + 1, 820 - 32);
    EXPECT_EQ(downloadCardGeometry({400, 820}, -40, -10, 100).left(), 0);

    root.resize(400, 820);
    root.show();
    makeCard(QStringLiteral("clip.mp4"), QStringLiteral("https://127.0.0.1:9/never"), false,
             [this](QString) { return clock.sleep(std::chrono::hours(1)); });
    settle();
    const QPoint start = card->rect().center() - QPoint(60, 0);
    QTest::mousePress(card, Qt::LeftButton, {}, start);
    // Ten steps add up to 400 right and 1000 up, well past both bounds, so the clamped place is
    // what remains.
    for (int step = 1; step <= 10; ++step) {
        // Like a real drag, the event names no button as its cause but has the left one held; a
        // card that looks at the held buttons would otherwise see no drag.
        QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(step * 40, -step * 100)),
                         card->mapToGlobal(QPointF(start)) + QPointF(step * 40, -step * 100), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(card, &move);
    }
    QTest::mouseRelease(card, Qt::LeftButton, {}, start);
    EXPECT_EQ(card->leftOffset(), 32);
    // The bottom offset is counted up from the window's lower edge: 820 - 140 = 680 puts the
    // card's bottom edge 140 below the top, the same bound as in the geometry above.
    EXPECT_EQ(card->bottomOffset(), 820 - 140);
    EXPECT_EQ(card->geometry().left(), 32);
    EXPECT_EQ(card->geometry().bottom() + 1, 140);
}

TEST_F(StorageScreensTest, OpeningADeletedFileKeepsTheCard)
{
    root.resize(400, 820);
    root.show();
    const QString source = state->paths().tempDir() + QStringLiteral("/note.txt");
    writeFile(source, "note");
    makeCard(QStringLiteral("note.txt"), QUrl::fromLocalFile(source).toString(), true);
    ASSERT_TRUE(processEventsUntil([&] { return card && card->phase() == DownloadCard::Phase::saved; }));
    // Removes the copy that the save made, not the source it was read from.
    ASSERT_TRUE(QFile::remove(*card->savedPath()));
    click(card->findChild<QWidget *>(QStringLiteral("download-card-open")));
    // The saved notice goes first.
    clock.advance(std::chrono::seconds(5));
    // Snacks wait their turn, so the error shows only once the clock has taken the saved notice
    // away.
    EXPECT_TRUE(snackShows(l10n::tr(QStringLiteral("Не удалось открыть сохранённый файл"))));
    EXPECT_FALSE(card.isNull());
    EXPECT_TRUE(card->isVisible());
}

// ---- the downloads page

TEST_F(StorageScreensTest, DownloadsListSectionsTitlesAndALeftoverRecordFails)
{
    // The same generated name is used with two endings: the picture is listed as "Фотография",
    // while the document keeps its file name as the title.
    const QString saved = downloadsDir() + QStringLiteral("/3f2b8c1d-1a2b-4c3d-8e9f-0a1b2c3d4e5f.jpg");
    writeFile(saved, "photo");
    runTask(history().recordSaved(kAnna, QStringLiteral("3f2b8c1d-1a2b-4c3d-8e9f-0a1b2c3d4e5f.jpg"),
                                  DownloadOrigin{QStringLiteral("c1"), QStringLiteral("Борис")}, saved, std::nullopt));
    const QString doc = downloadsDir() + QStringLiteral("/3f2b8c1d-1a2b-4c3d-8e9f-0a1b2c3d4e5f.pdf");
    writeFile(doc, "doc");
    runTask(history().recordSaved(kAnna, QStringLiteral("3f2b8c1d-1a2b-4c3d-8e9f-0a1b2c3d4e5f.pdf"), std::nullopt, doc,
                                  std::nullopt));
    // A save of an earlier run that never ended.
    DownloadListPtr list = entries();
    // A new entry starts out as active, which is just what a save cut off by the end of the app
    // leaves behind. No task runs for it.
    auto leftover = std::make_shared<DownloadEntry>();
    leftover->name = QStringLiteral("old.zip");
    list->insert(list->begin(), leftover);
    // Writes the changed list out as well, so the stored history agrees with the one in memory.
    history().persist(kAnna, *list);

    auto *screen = new DownloadsScreen(*state, nullptr);
    showPage(screen, {400, 820});
    ASSERT_TRUE(processEventsUntil([&] { return screen->view() && screen->view()->loaded(); }));
    clock.advance(std::chrono::seconds(2));
    // The page marks the very entry the test holds, so its state can be read here without asking
    // for the list again.
    ASSERT_TRUE(processEventsUntil([&] { return leftover->state == DownloadState::failed; }));
    EXPECT_EQ(leftover->error.value_or(QString()), QStringLiteral("Загрузка прервана"));
    settle();
    QStringList titles;
    for (QLabel *title : root.findChildren<QLabel *>(QStringLiteral("downloads-title")))
        titles << title->text();
    EXPECT_TRUE(titles.contains(QStringLiteral("Фотография"))) << titles.join(u',').toStdString();
    EXPECT_TRUE(titles.contains(QStringLiteral("3f2b8c1d-1a2b-4c3d-8e9f-0a1b2c3d4e5f.pdf")));
    shoot(QStringLiteral("downloads_sections"));

    // A filter that hides everything.
    screen->view()->setFilter(DownloadState::active);
    settle();
    ASSERT_NE(part<QLabel>(QStringLiteral("downloads-empty")), nullptr);
    // The note for a filter without matches differs from that of an empty history, "Загрузок пока
    // нет".
    EXPECT_EQ(part<QLabel>(QStringLiteral("downloads-empty"))->text(), QStringLiteral("Здесь пока пусто"));
    // No filter shows every state again; the selection below needs a row to press.
    screen->view()->setFilter(std::nullopt);
    settle();

    // A long press selects; back clears the selection and stays.
    QWidget *row = root.findChildren<QWidget *>(QStringLiteral("downloads-row")).last();
    // The context menu event is what selects the row here, sent straight to it without waiting out
    // a press.
    QContextMenuEvent press(QContextMenuEvent::Mouse, row->rect().center(), row->mapToGlobal(row->rect().center()));
    QCoreApplication::sendEvent(row, &press);
    settle();
    EXPECT_EQ(screen->view()->selectedCount(), 1);
    shoot(QStringLiteral("downloads_selection"));
    // willPop() answers false when the page should stay. The first call uses up the selection, so
    // the second one lets the page close.
    EXPECT_FALSE(runTask(screen->willPop()));
    EXPECT_EQ(screen->view()->selectedCount(), 0);
    EXPECT_TRUE(runTask(screen->willPop()));
}

TEST_F(StorageScreensTest, OnlyAReturnToTheAppReadsTheCopiesAgainAndSyncs)
{
    const QString name = QStringLiteral("3f2b8c1d-1a2b-4c3d-8e9f-0a1b2c3d4e5f.pdf");
    const QString saved = downloadsDir() + u'/' + name;
    writeFile(saved, "doc");
    runTask(history().recordSaved(kAnna, name, std::nullopt, saved, std::nullopt));
    ManualAppLifecycle lifecycle;
    auto *screen = new DownloadsScreen(*state, &lifecycle);
    showPage(screen, {400, 820});
    ASSERT_TRUE(processEventsUntil([&] { return screen->view() && screen->view()->loaded(); }));
    settle();
    // Looks the row up again on each call, since the page may rebuild its rows, and gives an empty
    // text when the row is not there.
    const auto status = [&] {
        for (QWidget *row : root.findChildren<QWidget *>(QStringLiteral("downloads-row")))
            if (row->isVisibleTo(&root) && row->property("entryName") == name)
                if (auto *label = row->findChild<QLabel *>(QStringLiteral("downloads-status")))
                    return label->text();
        return QString();
    };
    ASSERT_EQ(status(), QStringLiteral("Офлайн"));

    // Moved away outside the app, and a save of an earlier run left behind.
    const QString elsewhere = QDir(QDir::tempPath()).filePath(QStringLiteral("moved-") + name);
    // QFile::rename() does not replace an existing file, so a copy left by a broken-off run would
    // make the move fail.
    QFile::remove(elsewhere);
    ASSERT_TRUE(QFile::rename(saved, elsewhere));
    DownloadListPtr list = entries();
    auto leftover = std::make_shared<DownloadEntry>();
    leftover->name = QStringLiteral("old.zip");
    list->insert(list->begin(), leftover);
    history().persist(kAnna, *list);
    settle();
    // Neither the move nor the new record has been noticed yet. Without this check the loop below
    // could pass for the wrong reason.
    ASSERT_EQ(leftover->state, DownloadState::active);

    // Leaving the app must not start a sync: the row goes on saying "Офлайн" although its file is
    // already gone, and the leftover stays active.
    for (const LifecycleState away : {LifecycleState::inactive, LifecycleState::hidden}) {
        lifecycle.set(away);
        settle();
        EXPECT_EQ(status(), QStringLiteral("Офлайн")) << int(away);
        EXPECT_EQ(leftover->state, DownloadState::active) << int(away);
    }
    // The return does both at once: it fails the leftover record and looks at the copies on disk
    // again.
    lifecycle.set(LifecycleState::resumed);
    ASSERT_TRUE(processEventsUntil([&] { return leftover->state == DownloadState::failed; }));
    settle();
    EXPECT_EQ(status(), QStringLiteral("Копия недоступна"));
    shoot(QStringLiteral("downloads_copy_gone"));
    // The moved file lies in the system's temporary folder, so the test removes it itself.
    QFile::remove(elsewhere);
}

// Only a copy under the downloads folder may be deleted. One that lies elsewhere keeps both its
// file and its record, and the snack says that part of the files remained.
TEST_F(StorageScreensTest, RemovingWithCopiesKeepsWhatLiesOutsideDownloads)
{
    const QString inside = downloadsDir() + QStringLiteral("/a.txt");
    writeFile(inside, "a");
    const QString outside = root.objectName().isEmpty() ? state->paths().dataDir() + QStringLiteral("/b.txt") : QString();
    writeFile(outside, "b");
    runTask(history().recordSaved(kAnna, QStringLiteral("a.txt"), std::nullopt, inside, std::nullopt));
    runTask(history().recordSaved(kAnna, QStringLiteral("b.txt"), std::nullopt, outside, std::nullopt));
    auto *screen = new DownloadsScreen(*state, nullptr);
    showPage(screen, {400, 820});
    ASSERT_TRUE(processEventsUntil([&] { return screen->view() && screen->view()->loaded(); }));
    settle();
    // A list of its own, so the entries stay alive while the removal takes them out of the
    // history.
    std::vector<DownloadEntryPtr> all(entries()->begin(), entries()->end());
    // The removal waits for the dialog's answer. Running it to its end here would never return, as
    // the answer comes from the lines below.
    spawnDetached(screen->view()->removeEntries(all));
    shoot(QStringLiteral("downloads_remove_dialog"));
    answer(QStringLiteral("downloads-remove-files"));
    EXPECT_TRUE(snackShows(l10n::tr(QStringLiteral("Часть файлов удалить не удалось"))));
    EXPECT_FALSE(QFileInfo::exists(inside));
    EXPECT_TRUE(QFileInfo::exists(outside));
    ASSERT_EQ(entries()->size(), 1u);
    EXPECT_EQ(entries()->front()->name, QStringLiteral("b.txt"));
}

// Consent given for one account must not delete another's files, so a removal that was waiting on
// its dialog ends without effect once the account has changed.
TEST_F(StorageScreensTest, AnAccountSwitchWhileAskingAbortsTheRemoval)
{
    const QString inside = downloadsDir() + QStringLiteral("/a.txt");
    writeFile(inside, "a");
    runTask(history().recordSaved(kAnna, QStringLiteral("a.txt"), std::nullopt, inside, std::nullopt));
    auto *screen = new DownloadsScreen(*state, nullptr);
    showPage(screen, {400, 820});
    ASSERT_TRUE(processEventsUntil([&] { return screen->view() && screen->view()->loaded(); }));
    // The account switch may delete the view, and this pointer then turns null instead of
    // dangling.
    QPointer<AccountDownloadsView> view = screen->view();
    std::vector<DownloadEntryPtr> all(entries()->begin(), entries()->end());
    spawnDetached(view->removeEntries(all));
    ASSERT_TRUE(processEventsUntil([&] { return dialog() != nullptr; }));
    signIn(kBoris, tokensFor(kBoris));
    settle();
    // The switch may have closed the dialog by itself. If it is still open it is confirmed, and
    // the file must survive either way.
    if (dialog())
        answer(QStringLiteral("downloads-remove-files"));
    settle();
    EXPECT_TRUE(QFileInfo::exists(inside));
    // Asks for Anna's list by her id, as Boris is the one signed in by now.
    EXPECT_EQ(runTask(history().entriesFor(kAnna))->size(), 1u);
}

TEST_F(StorageScreensTest, SigningOutShowsTheSignInNoteAndAnEmptyHistoryItsOwn)
{
    auto *screen = new DownloadsScreen(*state, nullptr);
    showPage(screen, {400, 820});
    ASSERT_TRUE(processEventsUntil([&] { return screen->view() && screen->view()->loaded(); }));
    settle();
    // The note is looked for only after loading has ended, since an unread history is not yet
    // known to be empty.
    ASSERT_NE(part<QLabel>(QStringLiteral("downloads-empty")), nullptr);
    EXPECT_EQ(part<QLabel>(QStringLiteral("downloads-empty"))->text(), QStringLiteral("Загрузок пока нет"));
    shoot(QStringLiteral("downloads_empty"));
    runTask(state->session().logout());
    settle();
    // Signing out swaps the page's content in place: the same screen now shows a note with its own
    // object name.
    ASSERT_NE(part<QLabel>(QStringLiteral("downloads-signed-out")), nullptr);
    EXPECT_EQ(part<QLabel>(QStringLiteral("downloads-signed-out"))->text(),
              QStringLiteral("Войдите, чтобы увидеть свои загрузки"));
}

// ---- the storage page

class MemoryScreenTest : public StorageScreensTest {
protected:
    // Returns with the figures loaded, so a test can read stats() straight away. The check is an
    // EXPECT because gtest's ASSERT macros can't be used in a function that returns a value.
    MemoryCacheSettingsScreen *openMemory(QSize size = {400, 820})
    {
        screen = new MemoryCacheSettingsScreen(*state);
        showPage(screen, size);
        EXPECT_TRUE(processEventsUntil([&] { return !screen->loading(); }));
        settle();
        return screen;
    }
    // The window holds the page, so this pointer only watches it.
    QPointer<MemoryCacheSettingsScreen> screen;
};

TEST_F(MemoryScreenTest, ShowsTheFiguresAndClearsTheCache)
{
    // One file in the temporary folder and one in the data folder, as the cleanable figure has to
    // count both.
    writeFile(state->paths().tempDir() + QStringLiteral("/voice_notes/clip.mp4"), QByteArray(1536, 'v'));
    writeFile(state->paths().dataDir() + QStringLiteral("/offline_media/p.jpg"), QByteArray(15360, 'p'));
    openMemory();
    ASSERT_TRUE(screen->stats());
    EXPECT_EQ(screen->stats()->cleanableBytes, 1536 + 15360);
    // 1536 + 15360 = 16896 bytes are 16.5 KB, shown rounded up to a whole 17.
    EXPECT_EQ(part<QLabel>(QStringLiteral("memory-cache-value"))->text(), QStringLiteral("17 KB"));
    shoot(QStringLiteral("memory_loaded"));
    click(part(QStringLiteral("memory-clear-cache")));
    // The flag is set as soon as the dialog is asked for, not only when deleting starts.
    EXPECT_TRUE(screen->clearing());
    shoot(QStringLiteral("memory_clear_dialog"));
    answer(QStringLiteral("memory-clear-confirm"));
    EXPECT_TRUE(snackShows(l10n::tr(QStringLiteral("Очистка кэша завершена"))));
    // Clearing is followed by a new count, so both flags must drop before the figures below are
    // read.
    ASSERT_TRUE(processEventsUntil([&] { return !screen->loading() && !screen->clearing(); }));
    EXPECT_FALSE(QFileInfo::exists(state->paths().tempDir() + QStringLiteral("/voice_notes/clip.mp4")));
    EXPECT_FALSE(QFileInfo::exists(state->paths().dataDir() + QStringLiteral("/offline_media/p.jpg")));
    EXPECT_EQ(screen->stats()->cleanableBytes, 0);
}

// The account is compared again after the dialog, as a confirmation may arrive when someone else
// is signed in.
TEST_F(MemoryScreenTest, AClearConfirmedAfterAnAccountSwitchDeletesNothing)
{
    const QString file = state->paths().tempDir() + QStringLiteral("/x.jpg");
    writeFile(file, "x");
    openMemory();
    click(part(QStringLiteral("memory-clear-cache")));
    ASSERT_TRUE(processEventsUntil([&] { return dialog() != nullptr; }));
    signIn(kBoris, tokensFor(kBoris));
    settle();
    if (dialog())
        answer(QStringLiteral("memory-clear-confirm"));
    // An abandoned clear must drop its flag too, or the page would stay busy for good.
    ASSERT_TRUE(processEventsUntil([&] { return !screen->clearing(); }));
    EXPECT_TRUE(QFileInfo::exists(file));
    // No success is claimed for a clear that did nothing.
    EXPECT_NE(snack(), l10n::tr(QStringLiteral("Очистка кэша завершена")));
}

TEST_F(MemoryScreenTest, AFailedAutoDownloadSaveRestoresTheOldOne)
{
    openMemory();
    // A copy of the settings, so the change tried below can't alter what it is compared with.
    const AutoDownloadSettings before = state->accountSettings().autoDownloadSettings();
    // The preferences file cannot be written: a folder stands in its place
    // (once no earlier write of it is on the writer's thread, which would
    // put the file back).
    preferences.flushNow();
    QFile::remove(preferences.filePath());
    QDir().mkpath(preferences.filePath());
    // A trial write, which proves that the blocked path really makes writes fail before the
    // setting itself is tried.
    preferences.setString(QStringLiteral("probe"), QStringLiteral("x"));
    // flushed() hands back an error if there was one, so having a value here means the write
    // failed.
    ASSERT_TRUE(runTask(preferences.flushed()).has_value()) << "the write should fail";
    AutoDownloadSettings next = before;
    next.groupEnabled = !before.groupEnabled;
    runTask(screen->saveAutoDownload(next));
    settle();
    processEventsUntil([&] { return !snack().isEmpty(); }, 2000);
    // The switch goes back to its old value in memory as well, so the page doesn't show a choice
    // that was never stored.
    EXPECT_EQ(state->accountSettings().autoDownloadSettings().groupEnabled, before.groupEnabled);
    EXPECT_FALSE(screen->savingAutoDownload());
    // Takes the folder away again, so that it no longer blocks the file's place.
    QDir(preferences.filePath()).removeRecursively();
}

TEST_F(MemoryScreenTest, FailedStatisticsOfferARetryAndLargeTextStacksRows)
{
    screen = new MemoryCacheSettingsScreen(*state);
    screen->failNextLoadForTests();
    // The first load already ran; a refresh takes the failure.
    showPage(screen, {400, 820});
    ASSERT_TRUE(processEventsUntil([&] { return !screen->loading(); }));
    runTask(screen->refresh());
    settle();
    EXPECT_TRUE(screen->loadFailed());
    // The failure has a view of its own with a retry button, in place of the figures.
    ASSERT_NE(part(QStringLiteral("memory-failed")), nullptr);
    shoot(QStringLiteral("memory_failed"));
    click(part(QStringLiteral("memory-retry")));
    // The forced failure counts for one load only, so the retry succeeds.
    ASSERT_TRUE(processEventsUntil([&] { return !screen->loading() && !screen->loadFailed(); }));
    // Large text in a narrow window: the figures go under their labels.
    media->setTextScaler({1.0, 1.6, 1.0});
    resize({300, 820});
    runTask(screen->refresh());
    settle();
    saveScreenshot(&root, QStringLiteral("storage_memory_large_text_300_light"));
    media->setTextScaler({1.0, 1.0, 1.0});
    // Rows stack only when the window is narrow and the text is large: 300 wide stacks at 1.4 but
    // not at 1.3, and at 320 even a scale of 2.0 leaves them side by side.
    EXPECT_TRUE(storageRowStacks(300, 1.4));
    EXPECT_FALSE(storageRowStacks(300, 1.3));
    EXPECT_FALSE(storageRowStacks(320, 2.0));
}

TEST_F(MemoryScreenTest, KindBarsShowTheirShareAndAreEmptyWhenNothingIsKept)
{
    openMemory();
    QList<StorageShareBar *> bars = root.findChildren<StorageShareBar *>(QStringLiteral("memory-kind-bar"));
    ASSERT_EQ(bars.size(), 6);
    // A fresh data folder may already hold the preferences' file.
    for (StorageShareBar *bar : bars) {
        // With nothing kept, a share would be zero divided by zero, so the bars have to show plain
        // 0.
        if (screen->stats()->totalBytes == 0) {
            EXPECT_EQ(bar->share(), 0) << bar->property("kind").toString().toStdString();
        }
    }
    writeFile(state->paths().tempDir() + QStringLiteral("/a.jpg"), QByteArray(300, 'a'));
    writeFile(state->paths().tempDir() + QStringLiteral("/b.pdf"), QByteArray(100, 'b'));
    runTask(screen->refresh());
    settle();
    // No share is negative, so -1 makes the last check fail if the photo bar isn't found.
    double photos = -1;
    for (StorageShareBar *bar : root.findChildren<StorageShareBar *>(QStringLiteral("memory-kind-bar")))
        if (bar->isVisibleTo(&root) && bar->property("kind") == QStringLiteral("Фото"))
            photos = bar->share();
    // The share is taken of all bytes: 300 of 400 would be 0.75, but other files in the data
    // folder can raise the total, so the expected value is worked out from the page's own figure.
    EXPECT_NEAR(photos, 300.0 / screen->stats()->totalBytes, 1e-9);
}

TEST_F(MemoryScreenTest, TheLimitChipsSetTheJanitor)
{
    openMemory();
    MediaCacheJanitor &janitor = state->downloads().janitor();
    // The chip's object name carries its value, here three days.
    click(part(QStringLiteral("memory-keep-3")));
    EXPECT_EQ(janitor.keepDays(), 3);
    click(part(QStringLiteral("memory-max-0")));
    EXPECT_EQ(janitor.maxBytes(), 0);
    // Looked up afresh, since a click may have rebuilt the chips.
    ASSERT_NE(part<StorageChip>(QStringLiteral("memory-keep-3")), nullptr);
    EXPECT_TRUE(part<StorageChip>(QStringLiteral("memory-keep-3"))->selected());
    // The choice is also stored, so it doesn't live in the janitor alone.
    EXPECT_EQ(preferences.getInt(QStringLiteral("media_cache_keep_days_v1")), 3);
}

// "Исключения" leads to the chats' own download settings, not a stand-in.
TEST_F(MemoryScreenTest, TheExceptionsRowOpensTheChatsOwnSettings)
{
    openMemory();
    // The row is found by its object name, so its wording can change without breaking the test.
    click(part(QStringLiteral("memory-exceptions")));
    EXPECT_TRUE(processEventsUntil([&] { return qobject_cast<AutoDownloadExceptionsScreen *>(navigator->top()) != nullptr; }))
        << "the exceptions row opened no exceptions page";
}

} // namespace
} // namespace velmina::testing
