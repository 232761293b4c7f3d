// The tree room's rules and its page: where a toy is hung, the undo
// history and one step per drag, the toolbar's limits, locked rewards, the
// debounced and the leaving save, the full tree, and that nothing changes
// or is saved before the stored tree was loaded.

#include "support/test_photo.h"
#include "ui/winter/winter_fixture.h"
#include "ui/winter_room/art/tree_crown_painter.h"
#include "ui/winter_room/tree_postcard.h"
#include "ui/winter_room/winter_tree_room.h"

#include "state/winter/winter_game.h"
#include "platform/media_recording.h"
#include "theme/media_settings.h"
#include "ui/composer/media_pickers.h"
#include "ui/layout/navigator.h"
#include "ui/layout/overlay_host.h"
#include "utils/async.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImageReader>
#include <QtGui/QWheelEvent>

#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <numbers>

namespace velmina::testing {
namespace {

// The store, the game's state and the page must all use this one id, or they would read different
// keys.
const QString kAccount = QStringLiteral("u1");

// An editor over a tree held in memory; the load answers at once unless
// the test holds it.
class TreeRoomRules : public ::testing::Test {
protected:
    // The clock, the stored tree and the counter are declared before the editor, because members
    // are built in that order and the editor's dependencies refer to them.
    FakeClock clock;
    std::optional<WinterTree> stored = WinterTree::emptyTree();
    int writes = 0;
    TreeRoomEditor editor{{.accountId = kAccount,
                           .clock = clock,
                           .read = [this]() -> QCoro::Task<StoredTree> { co_return StoredTree{*stored, {}}; },
                           .write = [this](const WinterTree &tree) {
                               // Counts each write, so a test can tell one save from several that
                               // store the same tree. Returning true reports success.
                               ++writes;
                               stored = tree;
                               return true;
                           }}};

    // Edits are ignored until a load has succeeded, so each test starts only when the load is
    // done.
    void SetUp() override { runToEnd(editor.load()); }

    // Waits for a task by running the event loop. The task is wrapped in a coroutine that raises a
    // flag after it, since the loop can poll a flag but not await.
    void runToEnd(QCoro::Task<> task)
    {
        bool done = false;
        // The lambda captures nothing and takes the task and the flag as parameters: parameters
        // live on in the coroutine's frame, captures would not. The flag is a reference to a
        // local, which is why the wait must end before this function does.
        auto run = [](QCoro::Task<> t, bool &flag) -> QCoro::Task<> {
            co_await std::move(t);
            flag = true;
        };
        // Keeps the wrapping task alive while the events are processed.
        auto running = run(std::move(task), done);
        ASSERT_TRUE(processEventsUntil([&] { return done; }));
    }

    // The smallest possible edit: it changes the number of gifts through set(), the way the page
    // does, so it starts the save delay like any other change.
    void remember(int gifts)
    {
        WinterTree next = editor.tree();
        next.gifts = gifts;
        editor.set(next);
    }
};

TEST_F(TreeRoomRules, ToysHangAlongTheGoldenSequenceInsideTheCrown)
{
    ASSERT_TRUE(editor.add(TreeToyKind::art, QStringLiteral("ball_red")));
    ASSERT_TRUE(editor.add(TreeToyKind::art, QStringLiteral("bell")));
    const QPointF first = editor.tree().toys[0].position;
    EXPECT_DOUBLE_EQ(first.x(), 0.5);
    EXPECT_DOUBLE_EQ(first.y(), 0.3);
    // The second toy takes the golden fraction 0.618 of a band 0.58 high that starts at 0.3, so y
    // = 0.65844. Sideways it swings by sin(2.4) times 0.78 of the crown's half width there, and as
    // a sine never exceeds 1, the toy stays within 0.78 of the outline.
    const double y = 0.618 * 0.58 + 0.3;
    const QPointF second = editor.tree().toys[1].position;
    EXPECT_NEAR(second.y(), y, 1e-12);
    EXPECT_NEAR(second.x(), 0.5 + std::sin(2.4) * crownHalfWidth(y) * 0.78, 1e-12);
    // A toy just hung becomes the selected one.
    EXPECT_EQ(editor.selected(), 1);
}

TEST_F(TreeRoomRules, ThirtyOneChangesKeepThirtyUndoSteps)
{
    // trees[n] is the tree after n changes, with the untouched one at index 0.
    std::vector<WinterTree> trees{editor.tree()};
    for (int i = 0; i < 31; ++i) {
        editor.add(TreeToyKind::emoji, QString::number(i));
        trees.push_back(editor.tree());
    }
    // The history holds the trees before changes 2 to 31. The one before the first change has been
    // pushed out, so 30 undos end at trees[1] and trees[0] can no longer be reached.
    EXPECT_EQ(editor.historySize(), 30);
    for (int i = 0; i < 30; ++i)
        editor.restore();
    EXPECT_EQ(editor.tree(), trees[1]) << "back to the tree before the second change";
    editor.restore();
    EXPECT_EQ(editor.tree(), trees[1]) << "a 31st undo does nothing";
}

TEST_F(TreeRoomRules, ADragIsOneUndoStepAndTheToolbarHoldsItsLimits)
{
    editor.add(TreeToyKind::art, QStringLiteral("star"));
    const int before = editor.historySize();
    const WinterTree hung = editor.tree();
    editor.beginGesture(0);
    // The moves are fractions of the tree's size and add up: 200 × 0.001 takes x from 0.5 to 0.7.
    // The factor 1 and the angle 0 leave size and turn alone.
    for (int i = 0; i < 200; ++i)
        editor.updateGesture(0, QPointF(0.001, 0.0005), 1, 0);
    editor.endGesture();
    EXPECT_EQ(editor.historySize(), before + 1);
    EXPECT_NEAR(editor.tree().toys[0].position.x(), 0.7, 1e-9);
    // One undo takes back all 200 moves, since the step holds the tree as it was when the gesture
    // began.
    editor.restore();
    EXPECT_EQ(editor.tree(), hung);

    // grow(), shrink() and turn() take no index and act on the selected toy.
    editor.select(0);
    // More presses than needed in both directions, so the scale has to stop at its limits of 2.4
    // and 0.55 and not run on.
    for (int i = 0; i < 20; ++i)
        editor.grow();
    EXPECT_DOUBLE_EQ(editor.tree().toys[0].scale, 2.4);
    for (int i = 0; i < 30; ++i)
        editor.shrink();
    EXPECT_DOUBLE_EQ(editor.tree().toys[0].scale, 0.55);
    // 24 turns make a full circle, so each is 15 degrees. The angle is not wrapped back to 0.
    for (int i = 0; i < 24; ++i)
        editor.turn();
    EXPECT_NEAR(editor.tree().toys[0].angle, 2 * std::numbers::pi, 1e-9);
}

TEST_F(TreeRoomRules, TheSixtyFirstToyIsRefusedWithTheSnack)
{
    // The spy is attached before the tree is filled, so the single snack counted below also shows
    // that the first 60 toys caused none.
    QSignalSpy snacks(&editor, &TreeRoomEditor::snack);
    for (int i = 0; i < kMaxTreeToys; ++i)
        ASSERT_TRUE(editor.add(TreeToyKind::art, QStringLiteral("cone")));
    EXPECT_FALSE(editor.add(TreeToyKind::art, QStringLiteral("cone")));
    EXPECT_EQ(editor.tree().toys.size(), kMaxTreeToys);
    ASSERT_EQ(snacks.size(), 1);
    EXPECT_EQ(snacks[0][0].toString(), QStringLiteral("На ёлке 60 игрушек. Снимите одну, чтобы повесить другую."));
    editor.select(3);
    // Duplicating takes another way to a new toy than add() and must respect the same limit.
    editor.duplicate();
    EXPECT_EQ(editor.tree().toys.size(), kMaxTreeToys) << "no copy on a full tree";
}

TEST_F(TreeRoomRules, ASaveFollows350MsAfterTheLastChange)
{
    remember(1);
    clock.advance(std::chrono::milliseconds(300));
    // This change at 300 ms starts the wait anew. At 600 ms only 300 have passed since it, so
    // nothing is written yet; at 650 ms the one write stores the second value. A wait counted from
    // the first change would have written at 350 ms.
    remember(2);
    clock.advance(std::chrono::milliseconds(300));
    EXPECT_EQ(writes, 0);
    clock.advance(std::chrono::milliseconds(50));
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(stored->gifts, 2);
    remember(3);
    clock.advance(std::chrono::milliseconds(100));
    // Only 100 ms after the third change, flush() writes without waiting for the rest of the
    // delay.
    editor.flush();
    EXPECT_EQ(stored->gifts, 3) << "leaving stores a change still waiting";
}

// Loading and a failed load: the empty tree shown meanwhile never replaces
// the stored one, whatever is pressed.
TEST(TreeRoomLoad, NothingChangesOrIsSavedBeforeALoadSucceeded)
{
    FakeClock clock;
    WinterTree kept = WinterTree::defaultTree();
    bool fail = false;
    int writes = 0;
    bool opened = false;
    TreeRoomEditor editor({.accountId = kAccount,
                           .clock = clock,
                           .read = [&]() -> QCoro::Task<StoredTree> {
                               if (fail)
                                   throw std::runtime_error("unreadable");
                               // The read polls on the fake clock, so the load stays pending,
                               // however far the clock moves, until the test sets the flag.
                               while (!opened)
                                   co_await clock.sleep(std::chrono::milliseconds(10));
                               co_return StoredTree{kept, {}};
                           },
                           .write = [&](const WinterTree &tree) {
                               ++writes;
                               kept = tree;
                               return true;
                           }});
    auto loading = editor.load();
    EXPECT_TRUE(editor.loading());
    // Goes through the ways to change the tree and then through the ways to save it. The second
    // that passes is longer than the save delay of 350 ms, so a save wrongly scheduled by one of
    // the edits would have run before flush() is tried.
    const auto pressEverything = [&] {
        WinterTree dark = editor.tree();
        dark.lights = !dark.lights;
        editor.set(dark);
        editor.clearToys();
        editor.restore();
        editor.add(TreeToyKind::art, QStringLiteral("bell"));
        clock.advance(std::chrono::seconds(1));
        editor.flush();
        EXPECT_FALSE(editor.saveNow());
    };
    pressEverything();
    EXPECT_EQ(writes, 0);
    fail = true;
    TreeRoomEditor failed({.accountId = kAccount,
                           .clock = clock,
                           .read = [&]() -> QCoro::Task<StoredTree> {
                               throw std::runtime_error("unreadable");
                               // Never reached, but a function is a coroutine only if its body
                               // holds such a keyword. Without it the exception would leave the
                               // call itself rather than travel in the task.
                               co_return StoredTree{};
                           },
                           .write = [&](const WinterTree &) {
                               ++writes;
                               return true;
                           }});
    auto failing = failed.load();
    ASSERT_TRUE(processEventsUntil([&] { return !failed.loading(); }));
    EXPECT_EQ(failed.error(), QStringLiteral("Не удалось открыть ёлку"));
    WinterTree dark = failed.tree();
    dark.lights = false;
    failed.set(dark);
    // The editor shows a tree with its lights on after the failure, and set() has left it alone.
    EXPECT_TRUE(failed.tree().lights);
    clock.advance(std::chrono::seconds(1));
    failed.flush();
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(kept, WinterTree::defaultTree()) << "the stored tree survives";
    opened = true;
    // The read looks at the flag every 10 ms of the clock, so 20 ms are enough for it to see the
    // flag and answer.
    clock.advance(std::chrono::milliseconds(20));
    ASSERT_TRUE(processEventsUntil([&] { return editor.ready(); }));
    // None of the presses made while loading has been kept and applied to the loaded tree.
    EXPECT_EQ(editor.tree(), WinterTree::defaultTree());
}

// The page over a real store and a game with a scope around it.
class TreeRoomPage : public WinterWindow {
protected:
    std::unique_ptr<WinterGame> game;
    WinterTreeRoom *page = nullptr;

    // Opens the page with the given rewards won. They are written as the game's stored state
    // before the game is built, because the game and the page are to find them there: one id gives
    // {"owned":["garland_rainbow"]}, no ids give an empty list.
    void open(const QStringList &owned = {})
    {
        startWinter();
        QStringList quoted;
        for (const QString &id : owned)
            quoted << QStringLiteral("\"%1\"").arg(id);
        prefs.setString(WinterGame::stateKey(kAccount), QStringLiteral("{\"owned\":[%1]}").arg(quoted.join(',')));
        game = std::make_unique<WinterGame>(WinterGame::Deps{.preferences = prefs, .clock = clock});
        auto *scope = WinterThemeScope::nearest(&root);
        Q_UNUSED(scope);
        place({.preferences = prefs,
               .clock = clock,
               .accountId = kAccount,
               .documentsFolder = [this] { return dir.path(); },
               .game = game.get()});
        // The load runs through the event loop, and edits made before it is done would be dropped.
        ASSERT_TRUE(processEventsUntil([&] { return page->editor().ready(); }));
    }

    // The page in a 400 × 800 window, shown.
    void place(WinterTreeRoom::Deps deps)
    {
        // The fixture keeps a plain pointer beside the parent's ownership, so a test that gives
        // the page away or deletes it has to clear the pointer.
        page = new WinterTreeRoom(std::move(deps), &root);
        root.resize(400, 800);
        page->resize(400, 800);
        root.show();
        page->show();
    }

    // The page goes first, since it holds a plain pointer to the game. Deleting a null page is
    // fine for tests that have already let go of it.
    ~TreeRoomPage() override
    {
        delete page;
        game.reset();
    }

    // Reads through a new store over the same preferences, so it sees only what was really saved
    // and nothing that the editor still holds in memory.
    WinterTree storedTree() { return WinterTreeStore(prefs, kAccount, [this] { return dir.path(); }).load(); }
};

TEST_F(TreeRoomPage, GiftsCountRoundAndALockedPaletteLeavesTheLightsOff)
{
    open();
    page->setTab(TreeRoomTab::room);
    // The tile is found by its label with the placeholder, while its accessible name carries the
    // current number. The same tile is clicked throughout, so a change of the tree must update it
    // in place.
    TreeRoomTile *gifts = page->tile(QStringLiteral("Подарков: {0}"));
    ASSERT_NE(gifts, nullptr);
    std::vector<int> counts;
    for (int i = 0; i < 5; ++i) {
        WinterTree start = page->editor().tree();
        // Only the first round sets the start of 3. After it each click goes on from the last: 4,
        // 5, 6, then round to 0 and 1, seven values in all.
        if (i == 0) {
            start.gifts = 3;
            page->editor().set(start);
        }
        gifts->click();
        counts.push_back(page->editor().tree().gifts);
    }
    EXPECT_EQ(counts, (std::vector<int>{4, 5, 6, 0, 1}));
    EXPECT_EQ(gifts->accessibleName(), QStringLiteral("Подарков: 1"));

    // The lights are put out first, so that a locked tile that still switched them on would be
    // noticed.
    WinterTree dark = page->editor().tree();
    dark.lights = false;
    page->editor().set(dark);
    page->setTab(TreeRoomTab::lights);
    TreeRoomTile *rainbow = page->tile(winterLabel(WinterGarlandPalette::rainbow));
    ASSERT_NE(rainbow, nullptr);
    EXPECT_TRUE(rainbow->isLocked());
    EXPECT_DOUBLE_EQ(rainbow->contentOpacity(), 0.38);
    QSignalSpy snacks(&page->editor(), &TreeRoomEditor::snack);
    // A locked tile still takes the click. It answers with the snack that tells where the reward
    // comes from and leaves the tree alone.
    rainbow->click();
    ASSERT_EQ(snacks.size(), 1);
    EXPECT_TRUE(snacks[0][0].toString().contains(QStringLiteral("можно получить в играх")));
    EXPECT_FALSE(page->editor().tree().lights);
    // No value means that the tree has no palette of its own.
    EXPECT_FALSE(page->editor().tree().lightsPalette.has_value());
}

TEST_F(TreeRoomPage, AWonPaletteTurnsTheLightsOnWithIt)
{
    open({QStringLiteral("garland_rainbow")});
    WinterTree dark = page->editor().tree();
    dark.lights = false;
    page->editor().set(dark);
    page->setTab(TreeRoomTab::lights);
    TreeRoomTile *rainbow = page->tile(winterLabel(WinterGarlandPalette::rainbow));
    EXPECT_FALSE(rainbow->isLocked());
    // One click does both: it stores the palette by its name and lights the tree, as a choice of
    // colours on a dark tree would show nothing.
    rainbow->click();
    EXPECT_TRUE(page->editor().tree().lights);
    EXPECT_EQ(page->editor().tree().lightsPalette, QStringLiteral("rainbow"));
    saveScreenshot(&root, QStringLiteral("tree_room_rainbow_lights"));
}

TEST_F(TreeRoomPage, AStoredCatNotOwnedIsNotDrawnAndItsTileShowsSelectedAndLocked)
{
    WinterTree tree = WinterTree::defaultTree();
    tree.room = {QStringLiteral("cat"), QStringLiteral("train")};
    // Saved before the page opens, so the page's own load brings the cat in.
    WinterTreeStore(prefs, kAccount, [this] { return dir.path(); }).save(tree);
    open({QStringLiteral("room_train")});
    // The key lists only the extras that are owned. The reward is called room_train, the extra it
    // opens train; the cat is in the stored tree but has no reward, so it is left out.
    EXPECT_EQ(page->editor().roomKey(), QStringLiteral("train"));
    page->setTab(TreeRoomTab::room);
    TreeRoomTile *cat = nullptr;
    // Searched by the beginning of the name, since a locked tile adds its state at the end.
    for (TreeRoomTile *tile : page->tiles())
        if (tile->accessibleName().startsWith(QStringLiteral("Кот")))
            cat = tile;
    ASSERT_NE(cat, nullptr);
    // Selected comes from the stored tree and locked from the game, so a tile can be both.
    EXPECT_TRUE(cat->isSelected());
    EXPECT_TRUE(cat->isLocked());
    EXPECT_TRUE(cat->accessibleName().endsWith(QStringLiteral(", пока закрыто")));
    saveScreenshot(&root, QStringLiteral("tree_room_room_tab"));
}

TEST_F(TreeRoomPage, LeavingShortlyAfterAChangeStoresIt)
{
    open();
    page->setTab(TreeRoomTab::toys);
    page->tile(QStringLiteral("Красный шар"))->click();
    // Well inside the save delay of 350 ms, so the save found below can only come from hiding the
    // page.
    clock.advance(std::chrono::milliseconds(100));
    page->hide();
    const WinterTree stored = storedTree();
    ASSERT_FALSE(stored.toys.isEmpty());
    EXPECT_EQ(stored.toys.last().value, QStringLiteral("ball_red"));
}

TEST_F(TreeRoomPage, TheLightsButtonChangesNothingWhileLoadingOrAfterAFailedLoadAndTheStoredTreeSurvives)
{
    startWinter();
    WinterTree kept = WinterTree::defaultTree();
    // Differs from the default tree, so a default written over it would show in the last
    // comparison.
    kept.mood = TreeMood::night;
    WinterTreeStore(prefs, kAccount, [this] { return dir.path(); }).save(kept);
    bool answer = false;
    place({.preferences = prefs,
           .clock = clock,
           .accountId = kAccount,
           .documentsFolder = [this] { return dir.path(); },
           .read = [&]() -> QCoro::Task<StoredTree> {
               while (!answer)
                   co_await clock.sleep(std::chrono::milliseconds(10));
               throw std::runtime_error("unreadable");
           }});
    ASSERT_TRUE(page->editor().loading());
    EXPECT_FALSE(page->lightsButton()->isEnabled());
    // Qt does not deliver a mouse click to a disabled button. The second that follows would let a
    // scheduled save run.
    QTest::mouseClick(page->lightsButton(), Qt::LeftButton);
    clock.advance(std::chrono::seconds(1));
    EXPECT_TRUE(page->editor().tree().lights);
    answer = true;
    // Lets the read wake from its sleep, see the answer and throw.
    clock.advance(std::chrono::milliseconds(20));
    ASSERT_TRUE(processEventsUntil([&] { return !page->editor().loading(); }));
    EXPECT_TRUE(page->errorBanner()->isVisible());
    saveScreenshot(&root, QStringLiteral("tree_room_error_banner"));
    EXPECT_FALSE(page->lightsButton()->isEnabled());
    QTest::mouseClick(page->lightsButton(), Qt::LeftButton);
    page->setTab(TreeRoomTab::room);
    for (TreeRoomTile *tile : page->tiles())
        EXPECT_FALSE(tile->isEnabled()) << tile->accessibleName().toStdString();
    clock.advance(std::chrono::seconds(1));
    // Hiding is the moment at which a waiting change is stored, so it is the last chance for a
    // wrong write.
    page->hide();
    EXPECT_EQ(storedTree(), kept);
}

// Hands back one file, as the gallery would.
class OnePhotoPicker final : public FilePicker {
public:
    explicit OnePhotoPicker(QString path) : m_path(std::move(path)) {}
    // Answers without suspending, whatever the request asks for.
    QCoro::Task<std::optional<std::vector<PickedFile>>> pick(FilePickerRequest) override
    {
        co_return std::vector<PickedFile>{PickedFile{.path = m_path, .name = QStringLiteral("big.png"), .size = 1}};
    }

private:
    QString m_path;
};

TEST_F(TreeRoomPage, AGalleryPhotoIsKeptAt480AsANewJpegAndHungAndWithoutACameraNothingIsHung)
{
    // Larger than the limit in both directions: 1600 × 1200 scaled by 0.3 gives the 480 × 360
    // expected below.
    QImage big(1600, 1200, QImage::Format_RGB32);
    big.fill(Qt::darkCyan);
    const QString picked = dir.file(QStringLiteral("big.png"));
    ASSERT_TRUE(big.save(picked, "PNG"));
    startWinter();
    place({.preferences = prefs,
           .clock = clock,
           .accountId = kAccount,
           .documentsFolder = [this] { return dir.path(); },
           .photos = std::make_shared<OnePhotoPicker>(picked)});
    ASSERT_TRUE(processEventsUntil([&] { return page->editor().ready(); }));
    page->setTab(TreeRoomTab::photo);
    page->tile(QStringLiteral("Фото из галереи"))->click();
    // Waiting for the end of the work alone would not tell success from failure, so the last toy
    // must also have become a photo.
    ASSERT_TRUE(processEventsUntil([&] {
        return !page->editor().busy() && page->editor().tree().toys.last().kind == TreeToyKind::photo;
    }));
    const QString name = page->editor().tree().toys.last().value;
    EXPECT_TRUE(WinterTreeStore::isPhotoName(name)) << name.toStdString();
    // The reader finds the format from the file's contents and the size from its header, whatever
    // the name says.
    QImageReader kept(QDir(*page->editor().photoFolder()).filePath(name));
    EXPECT_EQ(kept.format(), QByteArray("jpeg"));
    EXPECT_EQ(kept.size(), QSize(480, 360));
    EXPECT_EQ(page->toyViews().last()->accessibleName(), QStringLiteral("Игрушка с фотографией"));
    EXPECT_TRUE(QFileInfo::exists(picked)) << "the gallery's own file stays";

    page->tile(QStringLiteral("Снять фото"))->click();
    ASSERT_TRUE(processEventsUntil([&] { return !page->editor().busy(); }));
    // The last toy is still the gallery's photo under the same name, so the attempt has neither
    // hung nor replaced anything.
    EXPECT_EQ(page->editor().tree().toys.last().value, name) << "no camera, no toy";
}

// A machine that lists no camera, as a desktop under Wine does.
class NoCameras final : public RecordingDevices, public CameraFacility {
public:
    QCoro::Task<MediaPermission> microphonePermission() override { co_return MediaPermission::granted; }
    QCoro::Task<MediaPermission> requestMicrophonePermission() override { co_return MediaPermission::granted; }
    QCoro::Task<MediaPermission> requestCameraPermission() override { co_return MediaPermission::granted; }
    std::unique_ptr<AudioRecorder> createAudioRecorder() override { return nullptr; }
    // Hands out the object itself, so the reference is good for as long as the devices are.
    CameraFacility &camera() override { return *this; }
    QCoro::Task<std::vector<CaptureDeviceInfo>> cameras() override { co_return std::vector<CaptureDeviceInfo>{}; }
    std::unique_ptr<CameraConnection> open(const CaptureDeviceInfo &, QString, CameraSettings) override
    {
        return nullptr;
    }
};

TEST_F(TreeRoomPage, WithoutACameraTheCameraTileAnswersWithTheFailureSnack)
{
    startWinter();
    // Passed to the page by pointer, so the page does not own it.
    NoCameras devices;
    OverlayHost overlays(&root, clock);
    auto *navigator = new Navigator(&root);
    // Built without a parent, because the navigator takes it over below.
    page = new WinterTreeRoom({.preferences = prefs,
                               .clock = clock,
                               .accountId = kAccount,
                               .documentsFolder = [this] { return dir.path(); },
                               .camera = &devices});
    // The push is not awaited: the test has to go on while the page is showing.
    spawnDetached(withoutResult(navigator->push(page, QStringLiteral("tree"))));
    showRoot({400, 800});
    navigator->setGeometry(root.rect());
    ASSERT_TRUE(processEventsUntil([&] { return page->editor().ready(); }));
    const int toys = int(page->editor().tree().toys.size());
    page->setTab(TreeRoomTab::photo);
    page->tile(QStringLiteral("Снять фото"))->click();
    ASSERT_TRUE(processEventsUntil([&] { return !page->editor().busy(); }));
    // Depth 1 is the room alone, so the camera page was not opened.
    EXPECT_EQ(navigator->depth(), 1) << "no camera page over the room";
    EXPECT_EQ(page->editor().tree().toys.size(), toys);
    // The text is read through this pointer, so a missing snack has to stop the test here.
    ASSERT_NE(overlays.currentSnack(), nullptr);
    EXPECT_EQ(overlays.currentSnack()->text(), QStringLiteral("Не удалось добавить фотографию"));
    // The navigator owns the page now.
    page = nullptr;
}

// A change made 100 ms before "Поделиться ёлкой" is stored before the card
// is drawn from the store, so the card shows it.
TEST_F(TreeRoomPage, AChangeJustBeforeSharingIsOnTheCard)
{
    startWinter();
    const QString inbox = dir.file(QStringLiteral("share_inbox"));
    place({.preferences = prefs,
           .clock = clock,
           .accountId = kAccount,
           .documentsFolder = [this] { return dir.path(); },
           .shareFolder = inbox});
    ASSERT_TRUE(processEventsUntil([&] { return page->editor().ready(); }));
    // Lets anything still waiting from the opening settle, so the tree read next is the one from
    // before the change.
    clock.advance(std::chrono::seconds(1));
    const WinterTree before = storedTree();
    WinterTree night = page->editor().tree();
    night.mood = TreeMood::night;
    page->editor().set(night);
    // 100 ms of the 350, so the change exists only in the editor when the button is pressed.
    clock.advance(std::chrono::milliseconds(100));
    ASSERT_NE(storedTree(), night) << "the save still waits";
    QTest::mouseClick(page->shareButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return page->postcards().size() == 1; }));
    EXPECT_EQ(storedTree(), night);
    const QImage card(page->postcards().first());
    ASSERT_EQ(card.size(), QSize(780, 1356));
    // Draws the expected card from a given tree with the garland palette the page's theme uses. A
    // failed drawing gives a null image, which the size checks below catch.
    const auto cardOf = [&](const WinterTree &tree) {
        const std::optional<QByteArray> png =
            renderWinterCard({.tree = tree, .palette = winter->garlandPalette()});
        return png ? QImage::fromData(*png) : QImage();
    };
    // The card is drawn on a worker, whose antialiasing may round a pixel
    // of the toys by one; the evening's card is far from it.
    const QImage nightCard = cardOf(night), eveningCard = cardOf(before);
    ASSERT_EQ(nightCard.size(), card.size());
    ASSERT_EQ(eveningCard.size(), card.size());
    // The two bounds work together: at most 1 from the night's card allows for rounding, and more
    // than 16 from the evening's card proves that the picture shows the change and not the tree
    // stored before it.
    EXPECT_LE(largestColourStep(card, nightCard), 1);
    EXPECT_GT(largestColourStep(card, eveningCard), 16);
}

TEST_F(TreeRoomPage, ToysAreButtonsNamedForWhatTheyShowAndSelectedByATap)
{
    open();
    page->editor().clearToys();
    page->editor().add(TreeToyKind::art, QStringLiteral("ginger"));
    page->editor().add(TreeToyKind::emoji, QStringLiteral("🦊"));
    // An id without a name of its own gets the general word for a toy.
    page->editor().add(TreeToyKind::art, QStringLiteral("mystery"));
    ASSERT_EQ(page->toyViews().size(), 3);
    EXPECT_EQ(page->toyViews()[0]->accessibleName(), QStringLiteral("Пряничный человечек"));
    EXPECT_EQ(page->toyViews()[1]->accessibleName(), QStringLiteral("Игрушка 🦊"));
    EXPECT_EQ(page->toyViews()[2]->accessibleName(), QStringLiteral("Игрушка"));
    page->editor().select(std::nullopt);
    // The toolbar is hidden only when its fade is over.
    clock.advance(WinterTreeRoom::kPanelMotion);
    EXPECT_FALSE(page->toolbar()->isVisible());
    QTest::mouseClick(page->toyViews()[0], Qt::LeftButton);
    EXPECT_EQ(page->editor().selected(), 0);
    EXPECT_TRUE(page->toolbar()->isVisible());
    saveScreenshot(&root, QStringLiteral("tree_room_toolbar"));
    // A drag by the mouse: one undo step, the toy follows.
    const int steps = page->editor().historySize();
    TreeToyView *toy = page->toyViews()[0];
    // The press is at the toy's middle, and its place on the screen is kept before the toy starts
    // to move.
    const QPoint from = toy->rect().center();
    const QPointF origin = toy->mapToGlobal(QPointF(from));
    QTest::mousePress(toy, Qt::LeftButton, {}, from);
    for (int i = 1; i <= 10; ++i) {
        // The toy follows the pointer, so the pointer's place is fixed on
        // the screen, not in the moving toy.
        const QPointF at = origin + QPointF(3 * i, 0);
        // A move event names no button of its own and reports the left one as held, as Qt does
        // during a drag.
        QMouseEvent move(QEvent::MouseMove, toy->mapFromGlobal(at), at, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(toy, &move);
    }
    QTest::mouseRelease(toy, Qt::LeftButton, {}, from + QPoint(30, 0));
    // The press, ten moves and the release make a single step.
    EXPECT_EQ(page->editor().historySize(), steps + 1);
    // Ten moves of 3 pixels make 30, and dividing by the tree's width turns them into the fraction
    // that is stored. The release adds no further shift.
    EXPECT_NEAR(page->editor().tree().toys[0].position.x(), 0.5 + 30 / page->treeRect().width(), 1e-6);
}

// At the menu's width the chips and tiles do not fit: their rows show no
// bar (it would lie over the tiles' names) and the wheel turns them.
TEST_F(TreeRoomPage, AtTheMenusWidthTheWheelBringsTheLastChipAndTileIntoView)
{
    open();
    root.resize(300, 800);
    page->resize(300, 800);
    QCoreApplication::processEvents();
    // Turns the wheel a notch at a time until the target lies wholly inside the viewport, and
    // gives up after 30 notches. The check comes before the turn, so a target already in view
    // needs none.
    auto reachedBy = [](QScrollArea *row, QWidget *target) {
        for (int turn = 0; turn < 30; ++turn) {
            const QRect shown(target->mapTo(row->viewport(), QPoint(0, 0)), target->size());
            if (row->viewport()->rect().contains(shown))
                return true;
            const QPoint at = row->viewport()->rect().center();
            // The wheel moves up and down only, as a plain mouse does, so the row has to turn that
            // into a sideways scroll.
            QWheelEvent wheel(QPointF(at), QPointF(row->viewport()->mapToGlobal(at)), QPoint(), QPoint(0, -120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(row->viewport(), &wheel);
            QCoreApplication::processEvents();
        }
        return false;
    };
    QAbstractButton *roomChip = page->tabChip(TreeRoomTab::room);
    // From the chip through the row's content and its viewport to the scroll area. The cast gives
    // null if the nesting changes, which the next check catches.
    auto *chips = qobject_cast<QScrollArea *>(roomChip->parentWidget()->parentWidget()->parentWidget());
    ASSERT_NE(chips, nullptr);
    EXPECT_FALSE(chips->horizontalScrollBar()->isVisible());
    // The hidden bar still knows its range, and a range above 0 shows that there is something to
    // scroll to.
    ASSERT_GT(chips->horizontalScrollBar()->maximum(), 0) << "six chips and the chevron do not fit in 300";
    ASSERT_TRUE(reachedBy(chips, roomChip));
    QTest::mouseClick(roomChip, Qt::LeftButton);
    // The chip grows by its label over the panel's motion.
    clock.advance(WinterTreeRoom::kPanelMotion);
    // Both conditions are awaited together, since the chip gets wider with its label and the row
    // has to scroll after it.
    ASSERT_TRUE(processEventsUntil([&] {
        const QRect shown(roomChip->mapTo(chips->viewport(), QPoint(0, 0)), roomChip->size());
        return roomChip->text() == QStringLiteral("Комната") && chips->viewport()->rect().contains(shown);
    })) << "the current chip, grown by its label, stays whole in view";
    QScrollArea *tiles = page->tileStrip();
    EXPECT_FALSE(tiles->horizontalScrollBar()->isVisible());
    TreeRoomTile *night = page->tile(treeLabel(TreeMood::night));
    ASSERT_NE(night, nullptr);
    ASSERT_TRUE(reachedBy(tiles, night));
    saveScreenshot(&root, QStringLiteral("tree_room_narrow_room_tab"));
}

// A toy hung drops in on an elastic curve while the toys already on the
// tree keep their views; the selection ring and the toolbar fade with the
// selection, and a toolbar on its way out takes no clicks.
TEST_F(TreeRoomPage, AHungToyDropsInAndTheSelectionFades)
{
    open();
    page->editor().clearToys();
    page->editor().add(TreeToyKind::art, QStringLiteral("bell"));
    ASSERT_EQ(page->toyViews().size(), 1);
    TreeToyView *bell = page->toyViews()[0];
    // No time has passed since the toy was hung, so these are the values at the very start of each
    // motion.
    EXPECT_DOUBLE_EQ(bell->dropScale(), 0.2);
    EXPECT_DOUBLE_EQ(bell->selection(), 0);
    EXPECT_TRUE(page->toolbar()->isVisible()) << "the toolbar shows as its fade begins";
    EXPECT_DOUBLE_EQ(page->toolbarOpacity(), 0);
    double highest = 0;
    // 33 frames of 16 ms make 528 ms, enough for the drop to end at exactly 1. The peak is
    // gathered on the way, as the end value alone would not show the spring.
    for (int frame = 0; frame < 33; ++frame) {
        clock.advance(std::chrono::milliseconds(16));
        highest = std::max(highest, bell->dropScale());
        EXPECT_LE(bell->dropScale(), 1.4);
    }
    EXPECT_GT(highest, 1.05) << "the drop springs past the toy's size";
    EXPECT_DOUBLE_EQ(bell->dropScale(), 1);
    EXPECT_DOUBLE_EQ(bell->selection(), 1);
    EXPECT_DOUBLE_EQ(page->toolbarOpacity(), 1);

    page->editor().add(TreeToyKind::art, QStringLiteral("cone"));
    ASSERT_EQ(page->toyViews().size(), 2);
    TreeToyView *cone = page->toyViews()[1];
    EXPECT_EQ(page->toyViews()[0], bell) << "a toy that stays keeps its view";
    EXPECT_DOUBLE_EQ(bell->dropScale(), 1);
    EXPECT_DOUBLE_EQ(page->toyViews()[1]->dropScale(), 0.2);
    // Half of the ring's 160 ms.
    clock.advance(std::chrono::milliseconds(80));
    EXPECT_GT(bell->selection(), 0);
    EXPECT_LT(bell->selection(), 1) << "the ring leaves the first toy over 160 ms";
    // 176 ms in all, so the ring has left the bell and closed around the cone.
    clock.advance(std::chrono::milliseconds(96));
    EXPECT_DOUBLE_EQ(bell->selection(), 0);
    EXPECT_DOUBLE_EQ(page->toyViews()[1]->selection(), 1);

    page->editor().select(0);
    // The toy in front is the last in the list, so the order of the views turns round while the
    // views themselves stay.
    page->editor().toFront();
    ASSERT_EQ(page->toyViews().size(), 2);
    EXPECT_EQ(page->toyViews()[1], bell) << "the toy brought forward keeps its view";
    EXPECT_EQ(page->toyViews()[0], cone);
    EXPECT_DOUBLE_EQ(bell->dropScale(), 1) << "and drops nothing";
    // The cone is 176 ms into its drop. Starting again would put it back to 0.2.
    EXPECT_GT(cone->dropScale(), 0.5) << "the other goes on dropping where it was";
    clock.advance(std::chrono::milliseconds(600));

    page->editor().select(std::nullopt);
    clock.advance(std::chrono::milliseconds(96));
    EXPECT_TRUE(page->toolbar()->isVisible());
    EXPECT_GT(page->toolbarOpacity(), 0);
    EXPECT_LT(page->toolbarOpacity(), 1);
    // The toolbar is still visible here, so without this attribute a click could reach a button on
    // a toolbar that is going away.
    EXPECT_TRUE(page->toolbar()->testAttribute(Qt::WA_TransparentForMouseEvents));
    // 224 ms after the selection went, the toolbar is hidden and no longer just clear.
    clock.advance(std::chrono::milliseconds(128));
    EXPECT_FALSE(page->toolbar()->isVisible());
}

// A new mood fades the room's picture in over 500 ms; the chevron folds the
// tile strip away over 220 ms and a chip opens it with the new tab's tiles
// fading in; the room's buttons fade while they cannot act.
TEST_F(TreeRoomPage, TheRoomFadesToANewMoodAndThePanelFolds)
{
    open();
    // Ends any fade that the opening itself began, so the one checked next belongs to the new
    // mood.
    clock.advance(WinterTreeRoom::kRoomFade);
    EXPECT_FALSE(page->roomFading());
    WinterTree night = page->editor().tree();
    night.mood = TreeMood::night;
    page->editor().set(night);
    EXPECT_TRUE(page->roomFading());
    EXPECT_DOUBLE_EQ(page->roomFade(), 0);
    clock.advance(std::chrono::milliseconds(240));
    // 240 / 500 = 0.48, so the fade runs evenly with time.
    EXPECT_NEAR(page->roomFade(), 0.48, 1e-9);
    // Brings the total to 512 ms, just past the end.
    clock.advance(std::chrono::milliseconds(272));
    EXPECT_FALSE(page->roomFading());
    WinterTree turned = page->editor().tree();
    turned.topper = TreeTopper::angel;
    page->editor().set(turned);
    EXPECT_FALSE(page->roomFading()) << "the topper is the crown's, not the room's";

    QAbstractButton *undo = page->undoButton();
    auto *undoFade = qobject_cast<QGraphicsOpacityEffect *>(undo->graphicsEffect());
    ASSERT_NE(undoFade, nullptr);
    EXPECT_DOUBLE_EQ(undoFade->opacity(), 1);
    // Takes back the topper and then the mood, the two changes made here. The history is empty
    // then, which disables the button, and the room is in its evening again, as the tiles below
    // expect.
    for (int i = 0; i < 2; ++i)
        page->editor().restore();
    EXPECT_FALSE(undo->isEnabled());
    clock.advance(std::chrono::milliseconds(192));
    // A button that cannot act stays in view at 0.35.
    EXPECT_DOUBLE_EQ(undoFade->opacity(), 0.35);

    page->setTab(TreeRoomTab::room);
    TreeRoomTile *evening = page->tile(treeLabel(TreeMood::evening));
    TreeRoomTile *morning = page->tile(treeLabel(TreeMood::morning));
    ASSERT_TRUE(evening && morning);
    EXPECT_DOUBLE_EQ(evening->border(), 1) << "a new tile shows its state at once";
    EXPECT_DOUBLE_EQ(morning->border(), 0);
    morning->click();
    // Half way through, the old mark and the new one are both partly drawn.
    clock.advance(std::chrono::milliseconds(96));
    EXPECT_GT(morning->border(), 0);
    EXPECT_LT(evening->border(), 1);
    clock.advance(std::chrono::milliseconds(96));
    EXPECT_DOUBLE_EQ(morning->border(), 1);
    EXPECT_DOUBLE_EQ(evening->border(), 0);
    clock.advance(WinterTreeRoom::kRoomFade);

    const int opened = page->tileStrip()->height();
    ASSERT_EQ(opened, 78);
    QAbstractButton *chevron = nullptr;
    // The chevron is found by its tooltip, which names what a click will do and so changes as soon
    // as the panel folds. The pointer is kept for that reason.
    for (auto *button : page->findChildren<QAbstractButton *>())
        if (button->toolTip() == QStringLiteral("Свернуть"))
            chevron = button;
    ASSERT_NE(chevron, nullptr);
    // The turn runs from 1 for an open panel to −1 for a folded one, passing 0 half way.
    EXPECT_DOUBLE_EQ(page->chevronTurn(), 1);
    QTest::mouseClick(chevron, Qt::LeftButton);
    EXPECT_FALSE(page->panelOpen());
    EXPECT_EQ(chevron->toolTip(), QStringLiteral("Украшать"));
    // About half of the 220 ms, and a second step of 112 brings it past the end.
    clock.advance(std::chrono::milliseconds(112));
    EXPECT_GT(page->tileStrip()->height(), 0);
    EXPECT_LT(page->tileStrip()->height(), opened);
    EXPECT_NEAR(page->chevronTurn(), 0, 0.1) << "half way the chevron points ahead";
    clock.advance(std::chrono::milliseconds(112));
    // At the end the strip is hidden altogether, not left at a height of 0.
    EXPECT_FALSE(page->tileStrip()->isVisible());
    EXPECT_DOUBLE_EQ(page->chevronTurn(), -1);

    // A chip does two things at once on a folded panel: it changes the tab and opens the panel.
    QTest::mouseClick(page->tabChip(TreeRoomTab::lights), Qt::LeftButton);
    EXPECT_TRUE(page->panelOpen());
    EXPECT_EQ(page->tab(), TreeRoomTab::lights);
    EXPECT_DOUBLE_EQ(page->stripFade(), 0);
    clock.advance(std::chrono::milliseconds(224));
    EXPECT_DOUBLE_EQ(page->stripFade(), 1);
    EXPECT_EQ(page->tileStrip()->height(), opened);
    EXPECT_DOUBLE_EQ(page->chevronTurn(), 1);
}

// A chip made current grows by its label over 220 ms while the one before
// shrinks, keeping its label until it is gone; the old tab's tiles fade out
// over the new ones fading in, and take none of their clicks.
TEST_F(TreeRoomPage, TheChipsGrowAndShrinkAndTheTilesCrossFade)
{
    open();
    clock.advance(WinterTreeRoom::kRoomFade);
    QAbstractButton *toys = page->tabChip(TreeRoomTab::toys);
    QAbstractButton *lights = page->tabChip(TreeRoomTab::lights);
    // The width of a chip without its label. The emoji chip has the same, so it is a fair measure
    // for all chips that are not current.
    const int narrow = lights->width();
    const int toysWide = toys->width();
    ASSERT_GT(toysWide, narrow + 20) << "the current chip carries its label";
    ASSERT_EQ(page->tabChip(TreeRoomTab::emoji)->width(), narrow);

    QTest::mouseClick(lights, Qt::LeftButton);
    ASSERT_EQ(page->tab(), TreeRoomTab::lights);
    // The tab has changed already, but no time has passed, so both chips still have their old
    // widths.
    EXPECT_EQ(lights->width(), narrow) << "the new chip does not jump to its size";
    EXPECT_EQ(toys->width(), toysWide) << "nor the old one to its";
    EXPECT_DOUBLE_EQ(page->stripFade(), 0);
    EXPECT_DOUBLE_EQ(page->stripBeforeOpacity(), 1) << "the old tiles still show in full";

    clock.advance(std::chrono::milliseconds(112));
    const int lightsHalf = lights->width();
    EXPECT_GT(toys->width(), narrow);
    EXPECT_LT(toys->width(), toysWide);
    EXPECT_EQ(toys->text(), QStringLiteral("Игрушки")) << "the shrinking chip keeps its label";
    EXPECT_NEAR(page->stripFade(), 0.5, 0.05);
    // The two opacities add up to 1 at each moment.
    EXPECT_NEAR(page->stripBeforeOpacity(), 1 - page->stripFade(), 1e-9);
    // value() gives null for an empty list, where indexing would not.
    TreeRoomTile *first = page->tiles().value(0);
    ASSERT_NE(first, nullptr);
    // childAt() finds the widget a click would reach. It may be a part inside the tile, so a
    // descendant counts too, but the picture of the old tiles must not come up.
    QWidget *hit = root.childAt(first->mapTo(&root, first->rect().center()));
    EXPECT_TRUE(hit == first || first->isAncestorOf(hit)) << "a click during the fade reaches the new tile";
    saveScreenshot(&root, QStringLiteral("tree_room_tab_cross_fade"));

    clock.advance(std::chrono::milliseconds(112));
    QCoreApplication::processEvents();
    EXPECT_GT(lightsHalf, narrow);
    // If the chip had reached its full width by half time, the two widths would be equal.
    EXPECT_LT(lightsHalf, lights->width()) << "the new chip grows through the whole motion";
    EXPECT_EQ(lights->text(), QStringLiteral("Огни"));
    EXPECT_EQ(toys->width(), narrow);
    // The label goes only now, when the chip has finished shrinking.
    EXPECT_TRUE(toys->text().isEmpty());
    EXPECT_DOUBLE_EQ(page->stripFade(), 1);
    EXPECT_DOUBLE_EQ(page->stripBeforeOpacity(), 0);
}

// Where the window asks for reduced motion everything stands at once.
TEST_F(TreeRoomPage, UnderReducedMotionEveryChangeShowsAtOnce)
{
    // Set up before the page is opened, so the page finds the setting from the start.
    auto *media = new MediaSettings(&root);
    media->setReducedMotion(true);
    open();
    clock.advance(WinterTreeRoom::kRoomFade);
    // The clock is not moved after any of the changes below, so a motion that did start would be
    // caught at its first value.
    page->editor().add(TreeToyKind::art, QStringLiteral("bell"));
    EXPECT_DOUBLE_EQ(page->toyViews().last()->dropScale(), 1);
    EXPECT_DOUBLE_EQ(page->toyViews().last()->selection(), 1);
    EXPECT_DOUBLE_EQ(page->toolbarOpacity(), 1);
    WinterTree night = page->editor().tree();
    night.mood = TreeMood::night;
    page->editor().set(night);
    EXPECT_FALSE(page->roomFading());
    page->setTab(TreeRoomTab::room);
    EXPECT_DOUBLE_EQ(page->stripFade(), 1);
    EXPECT_DOUBLE_EQ(page->stripBeforeOpacity(), 0) << "no picture of the old tiles lingers";
    // Growth is 1 for the current chip with its label and 0 for one without.
    EXPECT_DOUBLE_EQ(page->chipGrowth(TreeRoomTab::room), 1);
    EXPECT_DOUBLE_EQ(page->chipGrowth(TreeRoomTab::toys), 0);
    EXPECT_EQ(page->tabChip(TreeRoomTab::toys)->width(), page->tabChip(TreeRoomTab::emoji)->width());
    EXPECT_TRUE(page->tabChip(TreeRoomTab::toys)->text().isEmpty());
    page->editor().select(std::nullopt);
    EXPECT_FALSE(page->toolbar()->isVisible());
    QAbstractButton *chevron = nullptr;
    // The panel is open, so the chevron still has the tooltip for folding.
    for (auto *button : page->findChildren<QAbstractButton *>())
        if (button->toolTip() == QStringLiteral("Свернуть"))
            chevron = button;
    ASSERT_NE(chevron, nullptr);
    QTest::mouseClick(chevron, Qt::LeftButton);
    EXPECT_FALSE(page->tileStrip()->isVisible());
    EXPECT_DOUBLE_EQ(page->chevronTurn(), -1);
}

// The room's life runs on the fast beat and the lights blink on the slow
// one only while the page shows, may move, the lights burn and the motion
// is not steady.
TEST_F(TreeRoomPage, TheLifeAndTheLightsMoveOnlyWhileThePageMayMove)
{
    open();
    // All that could hold the motion back is set the right way first, so each case below fails for
    // its own reason.
    winter->setOption(WinterSwitch::saveBattery, false);
    winter->setOption(WinterSwitch::animateSnow, true);
    winter->setGarlandMotion(WinterGarlandMotion::twinkle);
    ASSERT_TRUE(processEventsUntil([&] { return page->lifeMoves(); }));
    EXPECT_TRUE(page->lightsBlink());
    const double before = page->lifeTime();
    for (int frame = 1; frame <= 3; ++frame) {
        // Moves the clock by the winter clock's own interval and then delivers a frame by hand, as
        // no screen drives the frames here.
        clock.advance(winterClock->interval());
        frames.deliver(clock.monotonic());
    }
    EXPECT_GT(page->lifeTime(), before) << "the room's life follows the winter clock";

    // The cases run in order on one page and each starts from the state the last one left. Those
    // that switch something off are followed by one that switches it on again, so a new case has
    // to be put in with its counterpart.
    struct Case {
        const char *what;
        std::function<void()> change;
        bool life;
        bool blink;
    };
    const Case cases[] = {
        {"steady lights", [&] { winter->setGarlandMotion(WinterGarlandMotion::steady); }, true, false},
        {"a running wave", [&] { winter->setGarlandMotion(WinterGarlandMotion::wave); }, true, true},
        {"the lights off", [&] { page->lightsButton()->click(); }, true, false},
        {"the lights on", [&] { page->lightsButton()->click(); }, true, true},
        {"no winter motion", [&] { winter->setOption(WinterSwitch::animateSnow, false); }, false, false},
        {"motion again", [&] { winter->setOption(WinterSwitch::animateSnow, true); }, true, true},
        {"the page hidden", [&] { page->hide(); }, false, false},
        {"the page back", [&] { page->show(); }, true, true},
    };
    for (const Case &c : cases) {
        c.change();
        // Lets the effects of showing and hiding arrive before the state is read.
        QCoreApplication::processEvents();
        EXPECT_EQ(page->lifeMoves(), c.life) << c.what;
        EXPECT_EQ(page->lightsBlink(), c.blink) << c.what;
    }
}

// The room's states at a phone's width and in a wide window, light and
// dark, to be looked at: three moods, the toolbar over a selected toy, the
// sheets of toys, of branches and toppers, of lights and of the room with
// its locked extras, and the error banner. The mood reaches the picture:
// the night room is darker than the morning one.
TEST_F(TreeRoomPage, TheRoomsStatesInBothThemesAndAtTwoWidths)
{
    open();
    for (const char *art : {"ball_red", "star", "bell", "ginger", "cone"})
        page->editor().add(TreeToyKind::art, QString::fromLatin1(art));
    page->editor().add(TreeToyKind::emoji, QStringLiteral("🦊"));
    // Goes 100 ms past the room's fade, so the screenshots show finished states.
    const auto settle = [&] {
        clock.advance(WinterTreeRoom::kRoomFade + std::chrono::milliseconds(100));
        QCoreApplication::processEvents();
    };
    // The mean grey of every fourth pixel in both directions. It serves only to compare moods at
    // one size, where the divisor is the same for each.
    const auto brightness = [&] {
        const QImage picture = page->room()->grab().toImage();
        double sum = 0;
        for (int y = 0; y < picture.height(); y += 4)
            for (int x = 0; x < picture.width(); x += 4)
                sum += qGray(picture.pixel(x, y));
        return sum / ((picture.height() / 4 + 1) * (picture.width() / 4 + 1));
    };
    const std::pair<TreeRoomTab, const char *> sheets[] = {{TreeRoomTab::toys, "toys"},
                                                           {TreeRoomTab::tree, "branches_and_toppers"},
                                                           {TreeRoomTab::lights, "lights"},
                                                           {TreeRoomTab::room, "room_locked_extras"}};
    for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")}) {
        theme->setThemeKey(key);
        // Jumps to the end of the change of theme, so no picture is taken between two themes.
        theme->finishAnimation();
        for (const int width : {400, 1200}) {
            root.resize(width, 800);
            page->resize(width, 800);
            QCoreApplication::processEvents();
            const auto shot = [&](const char *state) {
                // Gives names such as tree_room_night_400_dark.
                saveScreenshot(&root, QStringLiteral("tree_room_%1_%2_%3").arg(QLatin1String(state)).arg(width).arg(key));
            };
            std::map<TreeMood, double> light;
            for (const auto &[mood, name] : {std::pair{TreeMood::morning, "morning"},
                                             std::pair{TreeMood::evening, "evening"},
                                             std::pair{TreeMood::night, "night"}}) {
                WinterTree next = page->editor().tree();
                next.mood = mood;
                page->editor().set(next);
                // Clears the selection, so that the toolbar does not lie over the room in the
                // pictures of the moods.
                page->editor().select(std::nullopt);
                settle();
                light[mood] = brightness();
                shot(name);
            }
            // Checked anew for each theme and width, since the mood has to darken the room in all
            // four.
            EXPECT_LT(light[TreeMood::night], light[TreeMood::morning]) << width << " " << key.toStdString();
            page->editor().select(0);
            settle();
            shot("toolbar");
            page->editor().select(std::nullopt);
            for (const auto &[tab, name] : sheets) {
                page->setTab(tab);
                settle();
                shot(name);
            }
        }
    }
    // A page that has loaded its tree shows no banner, so a new one with a failing read takes its
    // place.
    delete page;
    page = nullptr;
    place({.preferences = prefs,
           .clock = clock,
           .accountId = kAccount,
           .documentsFolder = [this] { return dir.path(); },
           .read = []() -> QCoro::Task<StoredTree> {
               throw std::runtime_error("unreadable");
               // Makes the lambda a coroutine, so that the failure is carried in its task.
               co_return StoredTree{};
           }});
    ASSERT_TRUE(processEventsUntil([&] { return page->errorBanner()->isVisible(); }));
    for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")}) {
        theme->setThemeKey(key);
        theme->finishAnimation();
        for (const int width : {400, 1200}) {
            root.resize(width, 800);
            page->resize(width, 800);
            // Waits out the layout and any fade at the new width.
            settle();
            saveScreenshot(&root, QStringLiteral("tree_room_error_banner_%1_%2").arg(width).arg(key));
        }
    }
}

// A picked photo becomes the toy's copy at no more than 480 a side, turned
// upright; a camera's 48 megapixels are read at that size rather than
// refused, and what is not a picture leaves no file.
TEST(WinterToyPhoto, APickedPhotoIsCopiedUprightAtTheToysSide)
{
    QTemporaryDir dir;
    struct Case {
        const char *name;
        QByteArray bytes;
        // No size means that the copy has to fail and leave nothing behind.
        std::optional<QSize> copied;
    };
    // Orientation 0 stands for a photo without EXIF data. In the second case 6 means a quarter
    // turn: 640 × 480 becomes 480 × 640 upright and is then reduced to 360 × 480. A photo of 300 ×
    // 200 is below the limit and is not enlarged.
    const auto photo = [](QSize size, int orientation) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(QColor(90, 140, 60));
        return makeTestPhoto({.image = image, .orientation = orientation, .exif = orientation != 0});
    };
    const Case cases[] = {
        {"a camera's 48 megapixels", photo({8000, 6000}, 0), QSize(480, 360)},
        {"turned on its side", photo({640, 480}, 6), QSize(360, 480)},
        {"small enough as it is", photo({300, 200}, 0), QSize(300, 200)},
        {"not a picture", QByteArray("not a picture at all"), std::nullopt},
    };
    int n = 0;
    for (const Case &c : cases) {
        // All files are called .jpg, even the one that is not a picture, so the contents must
        // decide.
        const QString picked = dir.filePath(QStringLiteral("picked%1.jpg").arg(++n));
        QFile out(picked);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(c.bytes);
        // Closed before the copy is made, so that all the bytes have reached the file.
        out.close();
        // The test does not make this folder, so the first copy has to.
        const QString folder = dir.filePath(QStringLiteral("toys"));
        const QString copy = QDir(folder).filePath(QStringLiteral("%1.image").arg(n));
        EXPECT_EQ(copyWinterToyPhoto(picked, folder, copy), c.copied.has_value()) << c.name;
        if (c.copied)
            EXPECT_EQ(QImageReader(copy).size(), *c.copied) << c.name;
        else
            EXPECT_FALSE(QFile::exists(copy)) << c.name;
    }
}

} // namespace
} // namespace velmina::testing
