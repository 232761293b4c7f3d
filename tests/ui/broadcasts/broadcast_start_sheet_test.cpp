// The start sheet: its default title, the counter of user-perceived
// characters (a joined family emoji is one), the limit, the trimmed title it
// hands back and the blank one it refuses, the layout of its mode choices
// under large text, and the way from the sheet to a live broadcast on the
// test server (or to the refusal's text).

#include "broadcast_sheet_fixture.h"

#include "ui/broadcasts/broadcast_start_sheet.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_states.h"
#include "utils/grapheme_text.h"

namespace velmina::testing {
namespace {

// In a QString this takes 11 UTF-16 units: four surrogate pairs and three joiners. A count by
// size() would be ten too high.
const QString kFamily = QStringLiteral("👨‍👩‍👧‍👦"); // seven code points joined by U+200D

TEST(GraphemeText, CountsWhatAPersonSeesAsOneCharacter)
{
    // The rows with more than plain letters each defeat a count of code points: the thumb carries
    // a skin tone, the flag is two regional indicators, and the "е" has a combining accent after
    // it. The last row shows that outer spaces count too.
    const struct {
        QString text;
        int count;
    } table[] = {
        {QString(), 0},
        {QStringLiteral("abc"), 3},
        {kFamily, 1},
        {QStringLiteral("👍🏽"), 1},
        {QStringLiteral("🇷🇺"), 1},
        {QStringLiteral("е\u0301ж"), 2},
        {QStringLiteral(" ") + kFamily + QStringLiteral(" "), 3},
    };
    for (const auto &row : table)
        EXPECT_EQ(graphemeCount(row.text), row.count) << row.text.toStdString();
    // The cut falls between graphemes, so the family stays whole and counts as one of the two. A
    // limit beyond the text returns it unchanged, and zero returns nothing.
    EXPECT_EQ(leftGraphemes(kFamily + QStringLiteral("ab"), 2), kFamily + QStringLiteral("a"));
    EXPECT_EQ(leftGraphemes(QStringLiteral("ab"), 5), QStringLiteral("ab"));
    EXPECT_EQ(leftGraphemes(kFamily, 0), QString());
}

TEST(BroadcastStartLayout, ModesStackOnlyUnderLargeTextInANarrowSheet)
{
    // 14 px text drawn above 18 px starts past a scale of 18/14.
    EXPECT_FALSE(broadcastModesStacked(1.28, 300));
    // 14 × 1.28 is 17.92, still under 18, while 14 × 1.29 is 18.06 and over it.
    EXPECT_TRUE(broadcastModesStacked(1.29, 300));
    EXPECT_TRUE(broadcastModesStacked(1.4, 419));
    // The width bound is exclusive: 419 stacks and 420 does not. At the normal scale even 200
    // stays side by side.
    EXPECT_FALSE(broadcastModesStacked(1.4, 420));
    EXPECT_FALSE(broadcastModesStacked(1.0, 200));
    // Within a choice the icon follows the same pattern with a bound of 100, and again only under
    // large text.
    EXPECT_TRUE(broadcastModeIconAbove(1.4, 99));
    EXPECT_FALSE(broadcastModeIconAbove(1.4, 100));
    EXPECT_FALSE(broadcastModeIconAbove(1.0, 60));
}

class StartSheetTest : public BroadcastSheetTest {
protected:
    ChannelBroadcastSetupSheet *make(const QString &channel = QStringLiteral("Новости Velmina"))
    {
        window();
        // Stands in for the real start: each setup handed over is recorded, so a test can check
        // both its content and that it came exactly once or not at all.
        auto *sheet = new ChannelBroadcastSetupSheet(channel, [this](ChannelBroadcastSetup setup) { handed.push_back(setup); });
        // The sheet has no parent widget here, so the fixture owns it; a second make() destroys
        // the first sheet.
        owned.reset(sheet);
        sheet->resize(400, 600);
        sheet->show();
        QCoreApplication::processEvents();
        return sheet;
    }
    void retype(ChannelBroadcastSetupSheet *sheet, const QString &text)
    {
        // The old text is selected and deleted first, so the field passes through empty. The
        // insertion below is still held to the length limit, which the limit test depends on.
        VelminaDialogTextField *field = sheet->titleField();
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        // Typed keys carry one UTF-16 unit each: an emoji comes as the
        // input method hands it over, whole.
        field->insertPlainText(text);
    }
    std::vector<ChannelBroadcastSetup> handed;
    std::unique_ptr<ChannelBroadcastSetupSheet> owned;
};

TEST_F(StartSheetTest, TheDefaultTitleNamesTheChannelAndVideoIsChosen)
{
    ChannelBroadcastSetupSheet *sheet = make();
    EXPECT_EQ(sheet->titleField()->text(), QStringLiteral("Прямой эфир · Новости Velmina"));
    // "Прямой эфир" is 11, the dot with its two spaces 3 and the channel's name 15, which makes
    // 29.
    EXPECT_EQ(sheet->counter()->text(), QStringLiteral("29/120"));
    EXPECT_EQ(sheet->mediaMode(), QStringLiteral("video"));
    EXPECT_TRUE(sheet->choice(QStringLiteral("video"))->selected());
    EXPECT_TRUE(sheet->startButton()->isEnabled());
    {
        EnglishInterface english;
        // Built while the English interface is in force, and deleted before it ends. The first
        // sheet keeps its Russian title, as the setup handed over below shows.
        auto *other = new ChannelBroadcastSetupSheet(QStringLiteral("News"), {});
        EXPECT_EQ(other->titleField()->text(), QStringLiteral("Live · News"));
        delete other;
    }
    click(sheet->choice(QStringLiteral("audio")));
    EXPECT_EQ(sheet->mediaMode(), QStringLiteral("audio"));
    EXPECT_FALSE(sheet->choice(QStringLiteral("video"))->selected());
    click(sheet->startButton());
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0], (ChannelBroadcastSetup{QStringLiteral("Прямой эфир · Новости Velmina"), QStringLiteral("audio")}));
}

TEST_F(StartSheetTest, TheCounterCountsTheUntrimmedTextAndTheTitleGoesTrimmed)
{
    ChannelBroadcastSetupSheet *sheet = make();
    retype(sheet, QStringLiteral("  ") + kFamily + QStringLiteral(" Эфир  "));
    EXPECT_EQ(sheet->counter()->text(), QStringLiteral("10/120")) << "two spaces, the family as one, five, two spaces";
    QTest::keyClick(sheet->titleField(), Qt::Key_Return);
    ASSERT_EQ(handed.size(), 1u) << "the keyboard's done action starts";
    // Of the ten counted characters the four outer spaces are dropped and six remain; the space
    // inside the title stays.
    EXPECT_EQ(handed[0].title, kFamily + QStringLiteral(" Эфир"));
    EXPECT_EQ(handed[0].mediaMode, QStringLiteral("video"));
}

TEST_F(StartSheetTest, ABlankTitleStartsNothingAndTypingStopsAtTheLimit)
{
    ChannelBroadcastSetupSheet *sheet = make();
    retype(sheet, QStringLiteral("    "));
    EXPECT_FALSE(sheet->startButton()->isEnabled());
    // Qt gives a disabled button no click, so Return is tried as well: it goes to the title field,
    // which still takes keys.
    QTest::keyClick(sheet->titleField(), Qt::Key_Return);
    click(sheet->startButton());
    EXPECT_TRUE(handed.empty());

    // 118 families and three letters make 121, one too many, so only the "c" is lost. The kept
    // text is 1300 UTF-16 units long, which shows that the limit counts graphemes.
    retype(sheet, kFamily.repeated(118) + QStringLiteral("abc"));
    EXPECT_EQ(sheet->titleField()->text(), kFamily.repeated(118) + QStringLiteral("ab"));
    EXPECT_EQ(sheet->counter()->text(), QStringLiteral("120/120"));
    sheet->titleField()->insertPlainText(kFamily);
    EXPECT_EQ(graphemeCount(sheet->titleField()->text()), 120) << "an emoji past the limit is not typed";
}

TEST_F(StartSheetTest, LargeTextStacksTheChoicesInANarrowSheetOnly)
{
    window({400, 760}, QStringLiteral("light"), 1.4);
    // Parented to the window, unlike the sheet from make(), so that it takes the window's text
    // scale; the window also owns it.
    auto *sheet = new ChannelBroadcastSetupSheet(QStringLiteral("Канал"), {}, root.get());
    sheet->resize(400, 700);
    sheet->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(sheet->modesStacked());
    // The same large text with more room: the choices go back side by side. The last step below
    // returns to 400 wide with the scale reset, so width alone does not stack them either.
    sheet->resize(640, 700);
    QCoreApplication::processEvents();
    EXPECT_FALSE(sheet->modesStacked());
    media->setTextScaler({});
    sheet->resize(400, 700);
    QCoreApplication::processEvents();
    EXPECT_FALSE(sheet->modesStacked());
}

TEST_F(StartSheetTest, ClosingTheSheetWithoutStartingReturnsNothing)
{
    window();
    // Two optionals with different meanings: the outer one is filled when the coroutine has
    // finished, the inner one holds the setup and stays empty when the sheet closed without a
    // start.
    auto choosing = std::make_shared<std::optional<std::optional<ChannelBroadcastSetup>>>();
    // The lambda captures nothing and takes what it needs as parameters. Those are copied into the
    // coroutine's frame, while captures would die with the temporary lambda at the first
    // suspension.
    spawnDetached([](const QWidget *c, std::shared_ptr<std::optional<std::optional<ChannelBroadcastSetup>>> out) -> QCoro::Task<> {
        auto showing = showChannelBroadcastSetupSheet(c, QStringLiteral("Канал"));
        out->emplace(co_await std::move(showing));
    }(navigator, choosing));
    ASSERT_TRUE(processEventsUntil([&] { return shown(QStringLiteral("broadcast-setup-sheet")) != nullptr; }));
    settleLayers();
    topLayer()->close();
    ASSERT_TRUE(processEventsUntil([&] { return choosing->has_value(); }));
    EXPECT_FALSE(choosing->value().has_value());
}

TEST_F(StartSheetTest, StartingFromTheSheetPutsTheBroadcastLiveOnTheServer)
{
    window();
    auto started = std::make_shared<std::optional<bool>>();
    const auto setUp = [&] {
        // Clears the answer of the run before; otherwise the second wait would end at once on the
        // first run's result.
        started->reset();
        spawnDetached([](QWidget *c, AppState &s, QString chat, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<> {
            auto running = setUpChannelBroadcast(c, s, chat, QStringLiteral("Новости Velmina"));
            out->emplace(co_await std::move(running));
        }(navigator, *state, channelId, started));
        // Returns with the sheet open and the coroutine still waiting for a choice, so the test
        // can click next.
        ASSERT_TRUE(processEventsUntil([&] { return shown(QStringLiteral("broadcast-start-action")) != nullptr; }));
        settleLayers();
    };

    // A refusal is shown and nothing is live.
    control.post(QStringLiteral("/__test/broadcasts"), Json{{"refuse", "channel_broadcast:start"}});
    // The refusal is spent on this one start: the second run below succeeds without anything being
    // posted to lift it.
    setUp();
    click(shown(QStringLiteral("broadcast-start-action")));
    ASSERT_TRUE(processEventsUntil([&] { return started->has_value(); }));
    // The first star opens the shared pointer and the second the optional, which the wait above
    // has shown to be filled.
    EXPECT_FALSE(**started);
    EXPECT_EQ(snack(), QStringLiteral("Сервер отклонил запрос"));
    EXPECT_FALSE(service().liveBroadcastForChat(channelId));

    setUp();
    click(shown(QStringLiteral("broadcast-mode-audio")));
    auto *field = shown<VelminaDialogTextField>(QStringLiteral("broadcast-title-field"));
    field->setFocus();
    field->selectAll();
    // The first key replaces the selected default title. The outer spaces are there to be trimmed,
    // and the server's record below must not have them.
    typeInto(field, QStringLiteral(" Вопросы и ответы "));
    click(shown(QStringLiteral("broadcast-start-action")));
    ASSERT_TRUE(processEventsUntil([&] { return started->has_value(); }));
    EXPECT_TRUE(**started);
    const std::optional<ChannelBroadcast> live = service().liveBroadcastForChat(channelId);
    ASSERT_TRUE(live);
    const Json record = serverRecord(live->id);
    EXPECT_EQ(readText(record, {"status"}), QStringLiteral("live"));
    EXPECT_EQ(readText(record, {"title"}), QStringLiteral("Вопросы и ответы"));
    EXPECT_EQ(readText(record, {"mediaMode"}), QStringLiteral("audio"));
    const std::vector<Json> starts = sent("channel_broadcast:start");
    // The refused start reached the server as well, so the successful one is the second entry.
    ASSERT_EQ(starts.size(), 2u);
    EXPECT_EQ(readText(starts[1], {"title"}), QStringLiteral("Вопросы и ответы"));
    EXPECT_EQ(shown(QStringLiteral("broadcast-setup-sheet")), nullptr) << "the sheet closed with its choice";
}

TEST_F(StartSheetTest, Pictures)
{
    for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
        for (const int width : {400, 1200}) {
            window({width, 820}, theme, 1.4);
            spawnDetached([](const QWidget *c) -> QCoro::Task<> {
                (void)co_await showChannelBroadcastSetupSheet(c, QStringLiteral("Новости Velmina"));
            }(navigator));
            ASSERT_TRUE(processEventsUntil([&] { return shown(QStringLiteral("broadcast-setup-sheet")) != nullptr; }));
            settleLayers();
            saveScreenshot(root.get(), QStringLiteral("broadcast_start_scale14_%1_%2").arg(width).arg(theme));
            // The sheet is closed and settled before the next pass replaces the window under it.
            topLayer()->close();
            settleLayers();
        }
    }
}

} // namespace
} // namespace velmina::testing
