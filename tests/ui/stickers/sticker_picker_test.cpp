// The sticker picker over the test server: which pack it shows after a
// load, that only the newest of two loads lands, what a pick sends and
// records, that a tap under an account the picker has not taken sends
// nothing, that a shelf answer for an account left is not told as a
// failure, that the animated emoji section moves and inserts, and that the
// sheet shows the whole picker in the window.

#include "ui/signed_in_window_test.h"

#include "models/animated_emoji.h"
#include "state/settings/appearance_settings.h"
#include "ui/layout/overlay_host.h"
#include "ui/stickers/sticker_grid.h"
#include "ui/stickers/sticker_picker.h"
#include "ui/widgets/animated_emoji.h"

#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <gtest/gtest.h>

// Drives the sticker picker with mouse clicks in a window signed in on the seeded test server. The
// picker starts its first load by itself, so server faults are set before open(), and tests wait
// for loaded() before they read packs or tap cells. Picks, inserted emoji and closings come back
// through callbacks into the fixture's lists and counter. Two tests hold back a library answer and
// release it later to see what a late one does. The function below stands outside the namespaces
// because Q_INIT_RESOURCE cannot be used inside one.
static void loadEmojiFiles() { Q_INIT_RESOURCE(app); }

namespace velmina::testing {
namespace {

// The same text names the route when a fault is set, when a held answer is released and when
// requests are counted, so all of them have to use this constant.
const QString kLibraryRoute = QStringLiteral("GET /api/sticker-workshop/library");

class StickerPickerTest : public SignedInWindowTest {
protected:
    // The base version is not called: signInOnSeededServer() makes the state and the window
    // itself, and doing both would build the window's scopes and layout twice.
    void SetUp() override
    {
        ASSERT_TRUE(TestServer::instance().ensureStarted());
        signInOnSeededServer();
    }
    // Without takesEmoji the emoji callback stays empty, and the picker then offers no emoji
    // section. closeOnPick is off, so one test can tap several stickers in a row.
    StickerPicker *open(std::optional<QString> initialPackId = std::nullopt, bool takesEmoji = false)
    {
        std::function<void(const QString &)> onEmoji;
        if (takesEmoji)
            onEmoji = [this](const QString &emoji) { inserted << emoji; };
        auto *picker = new StickerPicker(*state, nullptr,
                                         {.onStickerSelected = [this](const QString &url) { sent << url; },
                                          .onAnimatedEmojiSelected = std::move(onEmoji),
                                          .onClose = [this] { ++closes; },
                                          .initialPackId = std::move(initialPackId),
                                          .embedded = true,
                                          .closeOnPick = false,
                                          .showCloseButton = false});
        // The fixture's page is the holder around the picker, so deleting page deletes the picker
        // with it.
        showPage(pageAround(picker), QSize(420, 640));
        return picker;
    }
    // False means the load did not end within the wait, so callers assert on the result.
    bool loaded(StickerPicker *picker)
    {
        return processEventsUntil([&] { return !picker->loading(); });
    }
    // The grid is clicked at the middle of the cell's rectangle, as its cells are not widgets to
    // click on. The index starts at 0, so index 2 is sticker number 3.
    void tapCell(StickerPicker *picker, int index)
    {
        StickerGridView *grid = picker->grid();
        QTest::mouseClick(grid, Qt::LeftButton, {}, grid->cellRect(index).center());
    }
    // Changes how the server answers a route. With hold the answer stays back until a release is
    // posted for that route, and times limits how many requests are affected.
    void fault(Json fault) { control.post(QStringLiteral("/__test/fault"), fault); }

    // The window's emoji players move on the test's clock.
    void emojiMayMove()
    {
        // The resources are registered first, since the library reads from them. Call this before
        // open(), so that the services are on the window when the picker is built.
        loadEmojiFiles();
        auto *library = new AnimatedEmojiLibrary(AnimatedEmojiLibrary::kDefaultBudget, QStringLiteral(":/velmina/"), &root);
        auto *ticker = new AnimatedEmojiTicker(clock, [] { return 30; }, &root);
        attachAnimatedEmojiServices(&root, {library, ticker});
        // makeWindow() turned reduced motion on, which would keep the emoji still.
        media->setReducedMotion(false);
    }

    QStringList sent;
    QStringList inserted;
    int closes = 0;
};

int changedPixels(const QImage &a, const QImage &b)
{
    // Images of different sizes cannot be compared point by point, so the whole first image counts
    // as changed.
    if (a.size() != b.size())
        return a.width() * a.height();
    // Both are brought to one format, so equal colours compare as equal values.
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    int changed = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int column = 0; column < x.width(); ++column)
            changed += x.pixel(column, row) != y.pixel(column, row);
    return changed;
}

// The section of animated emoji plays them: every emoji a 62 px player, the
// section's look changing while they play; a tap inserts the emoji and
// leaves the panel open, emoji scrolled out of the grid rest, and none
// plays while the account's message animations are off.
TEST_F(StickerPickerTest, TheAnimatedEmojiSectionPlaysItsEmojiAndATapInsertsOne)
{
    emojiMayMove();
    StickerPicker *picker = open(std::nullopt, /*takesEmoji=*/true);
    ASSERT_TRUE(loaded(picker));
    QTest::mouseClick(picker->emojiSectionButton(), Qt::LeftButton);
    ASSERT_EQ(picker->section(), StickerPicker::Section::animatedEmoji);
    settle();
    // One view for each emoji, in the order of allAnimatedEmojis(); the taps below rely on that
    // order.
    const QList<AnimatedEmojiView *> cells = picker->emojiGrid()->findChildren<AnimatedEmojiView *>();
    ASSERT_EQ(cells.size(), allAnimatedEmojis().size());
    AnimatedEmojiView *first = cells.front();
    EXPECT_EQ(first->size(), QSize(62, 62));
    EXPECT_EQ(first->objectName(), QStringLiteral("animated_emoji_picker_") + allAnimatedEmojis().front());
    ASSERT_TRUE(processEventsUntil([&] {
        return first->player().drawing() == EmojiPlayer::Drawing::lottie && first->player().isPlaying();
    })) << "the first emoji does not play";

    auto *scroll = picker->emojiGrid()->findChild<QScrollArea *>();
    ASSERT_TRUE(scroll);
    const QImage before = scroll->viewport()->grab().toImage();
    // Twenty steps of 30 ms make 600 ms on the test's clock. Events run after each step so that
    // the players can act on it.
    for (int step = 0; step < 20; ++step) {
        clock.advance(30ms);
        QCoreApplication::processEvents();
    }
    int changed = 0;
    EXPECT_TRUE(processEventsUntil([&] {
        changed = changedPixels(before, scroll->viewport()->grab().toImage());
        // A cell of 62 by 62 has 3844 pixels, so 500 is about an eighth of one cell: more than a
        // stray pixel, yet reached by a single moving emoji.
        return changed > 500;
    })) << "over 600 ms only " << changed << " pixels changed";
    shootWidthsAndLooks(QStringLiteral("sticker_panel_emoji_section"), 640);

    QTest::mouseClick(first, Qt::LeftButton, {}, first->rect().center());
    QTest::mouseClick(cells.at(1), Qt::LeftButton, {}, cells.at(1)->rect().center());
    EXPECT_EQ(inserted, (QStringList{allAnimatedEmojis().at(0), allAnimatedEmojis().at(1)}));
    EXPECT_EQ(closes, 0) << "the panel stays open for the next emoji";

    // With the account's message animations off, what comes into view
    // rests; turned on again, it plays.
    runTask(state->appearance().updateMessageAnimationEnabled(false));
    // Scrolling to the end brings the last emoji into view, so only the setting can keep it still.
    // The setting is turned off first, or the emoji could start to play on arrival.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    settle();
    EXPECT_FALSE(first->player().isPlaying()) << "scrolled out of the grid, it rests";
    EXPECT_FALSE(cells.back()->player().isPlaying()) << "it plays with the account's message animations off";
    // Nothing is scrolled after this, so the emoji already in view must start because of the
    // setting alone.
    runTask(state->appearance().updateMessageAnimationEnabled(true));
    EXPECT_TRUE(processEventsUntil([&] { return cells.back()->player().isPlaying(); }))
        << "the last emoji, scrolled into the grid, does not play";
}

// The sheet (behind a sticker message's pack and the thread's composer)
// stands in the window whole at its height, 0.68 of the window's within 360
// to 720, the emoji section's header included.
TEST_F(StickerPickerTest, TheSheetShowsTheWholePickerInTheWindow)
{
    // makeWindow() adds no overlay host, so the test puts one on the window before it asks for a
    // sheet.
    new OverlayHost(&root, clock);
    auto *holder = new QWidget;
    showPage(holder, QSize(1400, 900));
    struct Case {
        QSize window;
        bool takesEmoji;
    };
    // A window taller than the usual 900, as tall as the screen lets it be
    // (Wine's desktop is shorter than 1000).
    const int tall = std::min(1000, QGuiApplication::primaryScreen()->availableGeometry().height());
    // By the 0.68 rule, heights of 900, 700 and 1000 give sheets of about 612, 476 and 680, all
    // between the two limits.
    const Case cases[] = {{{1400, 900}, false}, {{1400, 900}, true}, {{400, 700}, true}, {{1200, tall}, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.window.width() << "x" << c.window.height() << " emoji " << c.takesEmoji);
        resize(c.window);
        showStickerPickerSheet(holder, *state, [](const QString &) {}, std::nullopt,
                               c.takesEmoji ? std::function<void(const QString &)>([](const QString &) {}) : nullptr);
        StickerPicker *picker = nullptr;
        // The sheet is not returned by the call, so it is looked up under root until it is both
        // visible and loaded.
        ASSERT_TRUE(processEventsUntil([&] {
            picker = root.findChild<StickerPicker *>();
            return picker && picker->isVisible() && !picker->loading();
        }));
        settle();
        // The window the desktop gave (Wine's keeps a tall one within its screen).
        EXPECT_EQ(picker->height(), int(StickerPicker::defaultHeight(root.height())));
        const QRect inWindow(picker->mapTo(&root, QPoint(0, 0)), picker->size());
        EXPECT_TRUE(root.rect().contains(inWindow)) << "the picker stands at " << inWindow.y() << ".." << inWindow.bottom();
        // Being inside the window is not enough: a parent could still clip the picker.
        // visibleRegion() leaves out clipped parts, so it has to cover the full rectangle.
        EXPECT_EQ(picker->visibleRegion().boundingRect(), picker->rect()) << "part of it is cut off";
        EXPECT_TRUE(picker->grid()->isVisible());
        EXPECT_EQ(picker->emojiSectionButton() != nullptr, c.takesEmoji);
        if (c.window == QSize(1400, 900))
            saveScreenshot(&root, QStringLiteral("sticker_sheet_%1").arg(c.takesEmoji ? QStringLiteral("emoji") : QStringLiteral("pack")));
        // The pointer turns null once the picker is deleted. The next round searches root for a
        // picker again and could find this one if it were still there.
        const QPointer<StickerPicker> shown(picker);
        QTest::mouseClick(picker->closeButton(), Qt::LeftButton);
        ASSERT_TRUE(processEventsUntil([&] { return !shown; })) << "the sheet did not close";
    }
    resize(QSize(1200, 900));
    showStickerPickerSheet(holder, *state, [](const QString &) {}, std::nullopt, [](const QString &) {});
    StickerPicker *picker = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        picker = root.findChild<StickerPicker *>();
        return picker && picker->isVisible() && !picker->loading();
    }));
    shootWidthsAndLooks(QStringLiteral("sticker_sheet_stickers"));
    QTest::mouseClick(picker->emojiSectionButton(), Qt::LeftButton);
    shootWidthsAndLooks(QStringLiteral("sticker_sheet_emoji_section"));
}

TEST_F(StickerPickerTest, TheShownPackIsTheAskedOneElseTheLastChosenElseTheFirst)
{
    // An asked pack wins over the stored one. An asked id that no pack has, with nothing stored,
    // ends at the user's own first pack, while asking for nothing with nothing stored shows
    // moonheart.
    const struct {
        std::optional<QString> initial;
        std::optional<QString> stored;
        QString shown;
    } cases[] = {
        {std::nullopt, QStringLiteral("ninjagamer"), QStringLiteral("ninjagamer")},
        {QStringLiteral("rainbowparrot"), QStringLiteral("ninjagamer"), QStringLiteral("rainbowparrot")},
        {QStringLiteral("gone"), std::nullopt, QStringLiteral("pack:p-kotiki")},
        {std::nullopt, std::nullopt, QStringLiteral("moonheart")},
    };
    for (const auto &c : cases) {
        const QString key = stickerLibraryKey(kAnna, QStringLiteral("last_pack"));
        // Set or removed in each round, so the choice left by the round before does not decide
        // this one.
        if (c.stored)
            preferences.setString(key, *c.stored);
        else
            preferences.remove(key);
        StickerPicker *picker = open(c.initial);
        ASSERT_TRUE(loaded(picker));
        EXPECT_EQ(picker->selectedPackId(), c.shown) << c.initial.value_or(QStringLiteral("-")).toStdString();
        // Done before the next open(), which overwrites page. The pointer turns null on deletion,
        // so after the last round TearDown() has nothing left to delete here.
        delete page;
    }
}

TEST_F(StickerPickerTest, OnlyTheAnswerOfTheNewerLoadLands)
{
    // Applies to one request only: the first load is held, and the second is free to be answered
    // before it.
    fault({{"route", kLibraryRoute.toStdString()}, {"afterRoute", true}, {"hold", true}, {"times", 1}});
    StickerPicker *picker = open();
    // The first request must have reached the server before the next fault is set, or it could
    // receive the 409 meant for the second.
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(kLibraryRoute) == 1; }));
    fault({{"route", kLibraryRoute.toStdString()}, {"status", 409}, {"body", {{"error", "Библиотека занята"}}}});
    picker->loadStickerPacks();
    ASSERT_TRUE(processEventsUntil([&] { return picker->notice().has_value(); }));
    control.post(QStringLiteral("/__test/release"), Json{{"route", kLibraryRoute.toStdString()}});
    // The held answer has to be in before the checks; read earlier, they would pass without
    // testing anything.
    ASSERT_TRUE(processEventsUntil([&] { return control.receivedBodies(kLibraryRoute).size() == 2; }));
    settle();
    EXPECT_EQ(picker->notice(), QStringLiteral("Библиотека занята")) << "the older answer did not land over it";
    // The seeded library puts an own pack first, so an official pack in front shows that the
    // older, successful answer was not applied.
    EXPECT_FALSE(picker->stripPacks().first().isOwnPack()) << "the failed library leaves the official packs";
}

TEST_F(StickerPickerTest, AShelfAnswerForAnAccountLeftIsNoFailure)
{
    fault({{"route", kLibraryRoute.toStdString()}, {"afterRoute", true}, {"hold", true}, {"times", 1}});
    StickerPicker *picker = open();
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(kLibraryRoute) == 1; }));
    // The account goes away while the answer is still held, so the release below delivers it to a
    // picker whose user has left.
    AppStateTestAccess::forgetCurrentUser(*state);
    control.post(QStringLiteral("/__test/release"), Json{{"route", kLibraryRoute.toStdString()}});
    ASSERT_TRUE(processEventsUntil([&] { return control.receivedBodies(kLibraryRoute).size() == 1; }));
    settle();
    // Only this one sentence is ruled out. Having no notice at all passes too, as it is compared
    // as an empty string.
    EXPECT_NE(picker->notice().value_or(QString()), QStringLiteral("Не удалось обновить наборы. Повторите загрузку."))
        << "a late answer is not a failed load";
}

TEST_F(StickerPickerTest, APickSendsTheAddressAndRecordsItFirst)
{
    StickerPicker *picker = open(QStringLiteral("moonheart"));
    ASSERT_TRUE(loaded(picker));
    settle();
    ASSERT_EQ(picker->grid()->entries().size(), 10);
    // The taps pick stickers 3, 1 and 3. All three are sent, but the recent list goes from 3 to 1,
    // 3 and then to 3, 1, because a repeat only moves to the front.
    tapCell(picker, 2);
    tapCell(picker, 0);
    tapCell(picker, 2);
    EXPECT_EQ(sent, (QStringList{QStringLiteral("/public/stickers/Moonheart3.png"),
                                 QStringLiteral("/public/stickers/Moonheart1.png"),
                                 QStringLiteral("/public/stickers/Moonheart3.png")}));
    EXPECT_EQ(closes, 0) << "the panel stays open";
    const QStringList recent{QStringLiteral("/public/stickers/Moonheart3.png"), QStringLiteral("/public/stickers/Moonheart1.png")};
    EXPECT_EQ(picker->recent(), recent);
    // The stored list must match the one in memory, under the key of the signed-in account.
    EXPECT_EQ(preferences.getStringList(stickerLibraryKey(kAnna, QStringLiteral("recent"))), recent);
}

TEST_F(StickerPickerTest, ATapUnderAnAccountThePickerHasNotTakenSendsNothing)
{
    StickerPicker *picker = open(QStringLiteral("moonheart"));
    ASSERT_TRUE(loaded(picker));
    settle();
    // No events run between this and the tap, so the picker still shows the old account's cells
    // and must check the account when it is tapped.
    AppStateTestAccess::forgetCurrentUser(*state);
    tapCell(picker, 0);
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_TRUE(picker->recent().isEmpty());
}

TEST_F(StickerPickerTest, SearchFindsTheWorkshopCatsAndSaysWhenNothingIs)
{
    StickerPicker *picker = open();
    ASSERT_TRUE(loaded(picker));
    QTest::mouseClick(picker->searchButton(), Qt::LeftButton);
    ASSERT_TRUE(picker->searchField()->isVisible());
    picker->searchField()->insert(QStringLiteral("кошка"));
    QStringList found;
    // Read straight after the text is inserted, with no wait, so the search has to answer at once.
    for (const StickerEntry &entry : picker->shownEntries())
        found << entry.url();
    EXPECT_EQ(found.size(), 6) << "the pack Котики and the video pack LoopCats (🐈), whole";
    EXPECT_FALSE(picker->strip()->isVisible()) << "a query hides the strip";
    // insert() adds at the cursor, so without clearing first the new word would join the old one.
    picker->searchField()->clear();
    picker->searchField()->insert(QStringLiteral("жираф"));
    EXPECT_EQ(picker->emptyText(), QStringLiteral("Ничего не найдено"));

    // The button is created inside the line edit, so it is found by its object name there.
    auto *reset = picker->searchField()->findChild<QToolButton *>(QStringLiteral("sticker_search_clear"));
    ASSERT_NE(reset, nullptr);
    EXPECT_EQ(reset->toolTip(), QStringLiteral("Сбросить"));
    ASSERT_TRUE(reset->isVisible()) << "the field's own reset shows while there is text";
    QTest::mouseClick(reset, Qt::LeftButton);
    EXPECT_TRUE(picker->searchField()->text().isEmpty());
    EXPECT_FALSE(reset->isVisible());
    EXPECT_TRUE(picker->strip()->isVisible()) << "an empty query brings the strip back";
}

} // namespace
} // namespace velmina::testing
