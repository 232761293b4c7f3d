// The broadcast screen's stage, comment composer and overlays on their own:
// the grid and who a feed shows, the speaking frame's look and pulse, the
// own preview mirrored only in camera mode, the composer's one send at a
// time with its hints and limit, the comments and reactions kept and their
// runs on the fake clock, the pinned card, the reactions sheet, and where a
// tap on the comments lands for a viewer and for a moderator.

#include "state/chats/chats_test_support.h"

#include "broadcast_parts_support.h"
#include "services/channel_broadcast_service.h"
#include "theme/velmina_colors.h"
#include "ui/broadcasts/broadcast_comment_composer.h"
#include "ui/broadcasts/broadcast_live_overlays.h"
#include "ui/broadcasts/broadcast_stage.h"
#include "ui/layout/overlay_host.h"
#include "utils/async.h"
#include "utils/completion.h"

#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>
#include <gtest/gtest.h>
#include <cmath>

namespace velmina::testing {
namespace {

using namespace std::chrono_literals;

// ---- rules without widgets

TEST(BroadcastStageRules, TheGridFollowsTheWidthAndTheCount)
{
    // The width is that of the whole stage, and the aspect is a tile's width divided by its
    // height.
    struct Case {
        int feeds;
        double width;
        int columns;
        double aspect;
    };
    // 599 and 600 sit on the two sides of the breakpoint. One feed at 600 still gets two columns,
    // so its tile fills half the row.
    const Case cases[] = {
        {1, 599, 1, 0.72}, {2, 599, 2, 0.78}, {5, 599, 2, 0.78}, {1, 400, 1, 0.72},
        {1, 600, 2, 16.0 / 9}, {2, 600, 2, 16.0 / 9}, {5, 1200, 3, 16.0 / 9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.feeds << " feeds at " << c.width);
        const BroadcastStageGrid grid = broadcastStageGrid(c.feeds, c.width);
        EXPECT_EQ(grid.columns, c.columns);
        EXPECT_NEAR(grid.tile.width() / grid.tile.height(), c.aspect, 1e-9);
        // Adds the row up again: the tiles, 8 px between neighbours and 16 px for both edges
        // together. Three columns at 1200 px give (1200 - 16 - 16) / 3 = 389.33 px a tile.
        EXPECT_NEAR(grid.tile.width() * c.columns + 8 * (c.columns - 1) + 16, c.width, 1e-9);
        // The upper bound holds for the wide layout; a single narrow column at 599 px is 583 px
        // wide.
        if (c.width >= 600) {
            EXPECT_LE(grid.tile.width(), 420);
        }
    }
}

TEST(BroadcastStageRules, AFeedShowsTheHostASpeakerAViewerOrAParticipant)
{
    // Each id occurs in just one place, so every lookup below shows which of the host, speakers
    // and viewers was searched.
    ChannelBroadcast broadcast;
    broadcast.hostId = "h";
    broadcast.host = {"h", "Ведущая", std::nullopt};
    ChannelBroadcastSpeaker speaker;
    speaker.userId = "s";
    speaker.user = {"s", "Спикер", QStringLiteral("https://pic/s.png")};
    broadcast.speakers = {speaker};
    const std::vector<ChannelBroadcastUser> viewers{{"v", "Зритель", std::nullopt}};
    EXPECT_EQ(broadcastStageParticipant(broadcast, viewers, "h").name, "Ведущая");
    EXPECT_EQ(broadcastStageParticipant(broadcast, viewers, "s").avatar, QStringLiteral("https://pic/s.png"));
    EXPECT_EQ(broadcastStageParticipant(broadcast, viewers, "v").name, "Зритель");
    // An id that matches nobody is kept as it is and gets a general name, so a tile has something
    // to show.
    const ChannelBroadcastUser stranger = broadcastStageParticipant(broadcast, viewers, "socket-9");
    EXPECT_EQ(stranger.id, "socket-9");
    EXPECT_EQ(stranger.name, "Участник");
}

TEST(BroadcastStageRules, TheSpeakingFrameLookAndPulse)
{
    // The pulse is at its peak and the effects are on, so the zeros can come from the silence
    // alone.
    const SpeakingFrameLook quiet = speakingFrameLook(false, 1, true);
    EXPECT_EQ(quiet.intensity, 0);
    EXPECT_EQ(quiet.borderWidth, 0);
    EXPECT_EQ(quiet.padding, 0);
    EXPECT_FALSE(quiet.glow);
    // At the low end of the pulse the intensity is still 0.55, so the frame of a speaker does not
    // fade out between beats.
    const SpeakingFrameLook low = speakingFrameLook(true, 0, false);
    EXPECT_DOUBLE_EQ(low.intensity, 0.55);
    EXPECT_DOUBLE_EQ(low.padding, 2.5);
    EXPECT_DOUBLE_EQ(low.borderWidth, 2);
    EXPECT_FALSE(low.glow); // the glow needs full effects
    const SpeakingFrameLook full = speakingFrameLook(true, 1, true);
    EXPECT_DOUBLE_EQ(full.intensity, 1);
    EXPECT_DOUBLE_EQ(full.glowOpacity, 0.18);
    EXPECT_DOUBLE_EQ(full.glowBlur, 22);
    // The arguments are speaking, reduced motion and effects allowed; each of the refusals below
    // changes one of them.
    EXPECT_TRUE(speakingFramePulses(true, false, true));
    EXPECT_FALSE(speakingFramePulses(true, true, true));  // reduced motion
    EXPECT_FALSE(speakingFramePulses(true, false, false)); // effects not allowed
    EXPECT_FALSE(speakingFramePulses(false, false, true));
}

TEST(BroadcastOverlayRules, TheReactionFloatIsAFunctionOfT)
{
    struct Case {
        double t;
        int index;
        double height;
        double rise;
        double sway;
        double opacity;
    };
    const double pi = 3.14159265358979323846;
    // The sway is sin(3 * pi * t + index) * 12. A height of 400 gives a full rise of 352, so t =
    // 0.5 stands at 176; a height of 60 falls back to 80 and stands at 40. The opacity stays 1 up
    // to t = 0.82 and then falls evenly to 0, so t = 0.91, halfway, gives 0.5.
    const Case cases[] = {
        {0, 0, 400, 0, 0, 1},
        {0, 2, 400, 0, std::sin(2.0) * 12, 1},
        {0.5, 1, 400, 176, std::sin(1.5 * pi + 1) * 12, 1},
        {0.5, 0, 60, 40, std::sin(1.5 * pi) * 12, 1}, // at least 80 to rise
        {0.82, 0, 400, 0.82 * 352, std::sin(3 * pi * 0.82) * 12, 1},
        {0.91, 0, 400, 0.91 * 352, std::sin(3 * pi * 0.91) * 12, 0.5},
        {1, 0, 400, 352, std::sin(3 * pi) * 12, 0},
        {1.4, 0, 400, 352, std::sin(3 * pi) * 12, 0}, // held to 0..1
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "t " << c.t << " i " << c.index);
        const LiveReactionPose pose = liveReactionPose(c.t, c.index, c.height);
        EXPECT_NEAR(pose.rise, c.rise, 1e-9);
        EXPECT_NEAR(pose.sway, c.sway, 1e-9);
        EXPECT_NEAR(pose.opacity, c.opacity, 1e-9);
    }
}

TEST(BroadcastOverlayRules, CommentsAndReactionsKept)
{
    std::vector<ChannelBroadcastComment> comments;
    for (int i = 1; i <= 6; ++i)
        comments.push_back(commentOf(i));
    // The newest four stay in the order received: of c1 to c6 these are c3 to c6. A shorter list
    // is kept whole.
    const auto shown = shownLiveComments(comments);
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown.front().id, "c3");
    EXPECT_EQ(shown.back().id, "c6");
    EXPECT_EQ(shownLiveComments({comments.begin(), comments.begin() + 2}).size(), 2u);

    PerformanceSettings performance;
    performance.setMode(VelminaPerformanceMode::balanced);
    const auto reactions = reactionsOf(1, 20);
    const auto kept = keptLiveReactions(reactions, &performance);
    // The size is asserted first because front() on an empty vector is undefined. With 14 of 20
    // kept, the oldest left is r7.
    ASSERT_EQ(kept.size(), 14u);
    EXPECT_EQ(kept.front().id, "r7");
    saveBattery(performance);
    const auto saving = keptLiveReactions(reactions, &performance);
    ASSERT_EQ(saving.size(), 6u);
    // The still row takes the newest three of those already kept, so r15 to r20 shrink to r18 to
    // r20.
    const auto still = staticLiveReactions(saving);
    ASSERT_EQ(still.size(), 3u);
    EXPECT_EQ(still.front().id, "r18");
    // With the saver off again, the limit of 6 below has to come from the mode.
    performance.setBatterySaverEnabled(false);
    performance.setMode(VelminaPerformanceMode::maximumOptimization);
    EXPECT_EQ(keptLiveReactions(reactions, &performance).size(), 6u);
    EXPECT_EQ(channelBroadcastReactionEmojis().size(), 5);
}

// ---- the stage

class BroadcastStageTest : public ChatsTest {
protected:
    void TearDown() override
    {
        // The two renderers are declared after the window and would be destroyed before it, while
        // its stage still points to them.
        window.reset();
        ChatsTest::TearDown();
    }
    ChannelBroadcastService &service() { return state->channelBroadcasts(); }
    // Opens a broadcast of the given mode with these feeds and speakers. A second call in the same
    // test deletes the first stage with its window, and the pointer returned earlier is then dead.
    BroadcastStage *stage(const QString &mode, std::vector<BroadcastStageFeed> feeds, QSet<QString> speaking = {},
                          QSize size = {400, 700}, bool reducedMotion = true)
    {
        service().applyBroadcastPayload(liveBroadcast(mode));
        window = std::make_unique<PartsWindow>(clock, size, QStringLiteral("light"), reducedMotion);
        // Filled before the source is set, so the first reading already finds the feeds and
        // speakers.
        snapshot = {std::move(speaking), std::move(feeds)};
        auto *made = new BroadcastStage(*state, service(), clock, &performance, nullptr);
        made->setSnapshotSource([this] { return snapshot; });
        window->column->addWidget(made);
        window->show();
        return made;
    }
    // Pending layout and paint work is handled first. The image may have more pixels than the
    // widget has units on a dense screen, so callers take positions from the image's own size.
    QImage grabbed(QWidget *widget)
    {
        QCoreApplication::processEvents();
        return widget->grab().toImage();
    }

    std::unique_ptr<PartsWindow> window;
    BroadcastStageSnapshot snapshot;
    // Both renderers show the same picture, so a difference between two tiles comes from how the
    // stage draws them.
    TestRenderer own{asymmetricFrame()};
    TestRenderer remote{asymmetricFrame()};
};

TEST_F(BroadcastStageTest, AnAudioBroadcastOrNoFeedShowsTheHostCard)
{
    // There is a feed here, so it is the audio mode that rules out the grid; the second stage has
    // the video mode and no feed.
    BroadcastStage *shown = stage("audio", {{"host", &remote, nullptr, false}});
    EXPECT_FALSE(shown->showsGrid());
    ASSERT_EQ(shown->entries().size(), 1);
    EXPECT_EQ(shown->entries()[0]->accessibleName(), "Ведущая, ведущий эфира");
    BroadcastStage *video = stage("video", {});
    EXPECT_FALSE(video->showsGrid());
    EXPECT_EQ(video->entries()[0]->accessibleName(), "Ведущая, ведущий эфира");
    // The host speaks: the label says so and the frame is steady (reduced motion).
    snapshot.speaking = {"host"};
    video->refresh();
    EXPECT_EQ(video->entries()[0]->accessibleName(), "Ведущая, говорит");
    EXPECT_FALSE(video->entryPulsing(0));
    // Without a pulse the frame rests at full strength, not at the low end of 0.55.
    EXPECT_DOUBLE_EQ(video->entryLook(0).intensity, 1);
    EXPECT_DOUBLE_EQ(video->entryLook(0).borderWidth, 2);
}

TEST_F(BroadcastStageTest, TilesNameTheirPeopleAndOnlyTheOwnCameraIsMirrored)
{
    const QString me = service().ownUserId();
    // The first feed has the own user's id and the own flag. The second id belongs to nobody in
    // the broadcast, which is why its tile carries the general name.
    BroadcastStage *shown = stage("video", {{me, &own, nullptr, true}, {"socket-9", &remote, nullptr, false}},
                                  {}, {400, 700});
    ASSERT_TRUE(shown->showsGrid());
    ASSERT_EQ(shown->entries().size(), 2);
    EXPECT_TRUE(shown->entryMirrored(0));
    EXPECT_FALSE(shown->entryMirrored(1));
    EXPECT_EQ(shown->entries()[1]->accessibleName(), "Участник, на сцене");
    // The pixels: the own tile's left edge shows the frame's right half.
    ASSERT_TRUE(processEventsUntil([&] { return !grabbed(shown->entries()[0]).isNull(); }));
    clock.advance(100ms);
    const QImage mine = grabbed(shown->entries()[0]);
    const QImage theirs = grabbed(shown->entries()[1]);
    // A sixth from the left lies well inside one half, away from the seam, and the middle height
    // avoids the white mark at the top. Both tiles have the same size, so one point serves both.
    const QPoint leftMiddle(mine.width() / 6, mine.height() / 2);
    EXPECT_TRUE(isBlueish(mine.pixelColor(leftMiddle))) << mine.pixelColor(leftMiddle).name().toStdString();
    EXPECT_TRUE(isReddish(theirs.pixelColor(leftMiddle))) << theirs.pixelColor(leftMiddle).name().toStdString();

    // A shared screen is never mirrored, the own one neither.
    BroadcastStage *screen = stage("screen", {{me, &own, nullptr, true}});
    ASSERT_TRUE(screen->showsGrid());
    // The feed is the same as in the camera case, so the mode alone turns the mirror off.
    EXPECT_FALSE(screen->entryMirrored(0));
    clock.advance(100ms);
    const QImage shared = grabbed(screen->entries()[0]);
    EXPECT_TRUE(isReddish(shared.pixelColor(shared.width() / 6, shared.height() / 2)));
}

TEST_F(BroadcastStageTest, NoFrameIsDrawnWhileNobodySpeaks)
{
    BroadcastStage *shown = stage("video", {{"host", &remote, nullptr, false}, {"s", &remote, nullptr, false}});
    ASSERT_EQ(shown->entries().size(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(shown->entryLook(i).borderWidth, 0);
        EXPECT_TRUE(shown->entries()[i]->accessibleName().endsWith("на сцене"));
    }
    // Read from the stage, so it is the colour of the theme the stage is drawn in.
    const QColor accent = VelminaColors::of(shown).accent;
    const QImage quiet = grabbed(shown->entries()[0]);
    // The tolerance of 2 is tight enough to keep the red and blue of the picture out of the count.
    EXPECT_EQ(countNear(quiet, accent, 2), 0);
    // One who speaks is framed in the accent colour, without a rebuild.
    const int builds = shown->builds();
    // The entries were fetched before this change. An equal build count shows they were updated in
    // place and not replaced.
    snapshot.speaking = {"host"};
    shown->refresh();
    EXPECT_EQ(shown->builds(), builds);
    const QImage speaking = grabbed(shown->entries()[0]);
    // Two feeds at 400 px give tiles of about 188 by 241 px, and a border of 2 px has some 1700
    // pixels there. The limit of 100 therefore leaves room for blended edges.
    EXPECT_GT(countNear(speaking, accent, 2), 100);
    EXPECT_EQ(countNear(grabbed(shown->entries()[1]), accent, 2), 0);
    // The same snapshot builds nothing.
    shown->refresh();
    EXPECT_EQ(shown->builds(), builds);
}

TEST_F(BroadcastStageTest, TheFramePulsesOnlyWhereMotionAndEffectsAreAllowed)
{
    performance.setMode(VelminaPerformanceMode::balanced);
    // Reduced motion is switched off here, unlike in the other stage tests, since it would stop
    // the pulse by itself.
    BroadcastStage *shown = stage("audio", {}, {"host"}, {400, 700}, false);
    EXPECT_TRUE(shown->entryPulsing(0));
    // The stage runs on the fake clock, so the pulse is caught at a fixed moment, strictly between
    // its ends of 0.55 and 1.
    clock.advance(550ms);
    const double middle = shown->entryLook(0).intensity;
    EXPECT_GT(middle, 0.55);
    EXPECT_LT(middle, 1);
    EXPECT_FALSE(shown->entryLook(0).glow); // balanced: no full effects
    // No refresh() follows: the stage has to notice the changed settings by itself, and the frame
    // stops at full strength.
    saveBattery(performance);
    EXPECT_FALSE(shown->entryPulsing(0));
    EXPECT_DOUBLE_EQ(shown->entryLook(0).intensity, 1);
    performance.setBatterySaverEnabled(false);
    performance.setMode(VelminaPerformanceMode::maximumBeauty);
    EXPECT_TRUE(shown->entryPulsing(0));
    EXPECT_TRUE(shown->entryLook(0).glow);
}

// ---- the composer

struct HeldSends {
    // Stands in for the server. Each send adds its text and its answer at the same index, so a
    // test checks texts[i] and then decides the outcome through answers[i].
    std::vector<QString> texts;
    // Held by pointer, so a growing vector does not move a completion that a send is waiting on.
    std::vector<std::unique_ptr<Completion<std::optional<QString>>>> answers;
    ChannelBroadcastCommentComposerState::Send send()
    {
        return [this](QString text) -> QCoro::Task<std::optional<QString>> {
            texts.push_back(text);
            answers.push_back(std::make_unique<Completion<std::optional<QString>>>());
            // The send stays suspended here until the test completes the answer: std::nullopt for
            // success, a string for the reason of a failure.
            auto waiting = answers.back()->wait();
            co_return co_await std::move(waiting);
        };
    }
};

class BroadcastComposerTest : public ::testing::Test {
protected:
    // The stretch pushes the composer to the bottom of the window. The window is activated because
    // a field gets the keyboard focus only in an active one.
    ChannelBroadcastCommentComposer *composer(ChannelBroadcastCommentInputs inputs = {})
    {
        auto *made = new ChannelBroadcastCommentComposer(held.send(), inputs);
        window.column->addStretch(1);
        window.column->addWidget(made);
        window.show();
        window.root.activateWindow();
        return made;
    }
    // Declared before the window, whose constructor takes the clock by reference.
    FakeClock clock;
    PartsWindow window{clock, {400, 300}};
    HeldSends held;
};

TEST_F(BroadcastComposerTest, EnterSendsOnceAtATimeAndASuccessEmptiesTheFieldKeepingTheFocus)
{
    ChannelBroadcastCommentComposer *c = composer();
    EXPECT_EQ(c->field()->placeholderText(), "Комментарий в эфир…");
    EXPECT_FALSE(c->settingsButton());
    // Activation arrives through the event loop, so the focus has to be waited for.
    ASSERT_TRUE(processEventsUntil([&] { return c->field()->hasFocus(); }));
    QTest::keyClicks(c->field(), "   ");
    QTest::keyClick(c->field(), Qt::Key_Return);
    EXPECT_TRUE(held.texts.empty()); // spaces only: nothing, the field as it was
    EXPECT_EQ(c->field()->text(), "   ");
    c->field()->clear();
    QTest::keyClicks(c->field(), "  Hello, air ");
    QTest::keyClick(c->field(), Qt::Key_Return);
    ASSERT_EQ(held.texts.size(), 1u);
    // The spaces at both ends are cut off, and the one inside stays.
    EXPECT_EQ(held.texts[0], "Hello, air");
    EXPECT_TRUE(c->sending());
    EXPECT_FALSE(c->sendButton()->isEnabled());
    // Both ways to send are tried while the first answer is still open, and neither may reach the
    // send function.
    QTest::keyClick(c->field(), Qt::Key_Return);
    QTest::mouseClick(c->sendButton(), Qt::LeftButton);
    EXPECT_EQ(held.texts.size(), 1u); // one send at a time
    held.answers[0]->complete(std::nullopt);
    ASSERT_TRUE(processEventsUntil([&] { return !c->sending(); }));
    EXPECT_TRUE(c->field()->text().isEmpty());
    EXPECT_TRUE(c->field()->hasFocus());
    EXPECT_FALSE(c->errorLabel()->isVisible());
    EXPECT_TRUE(c->sendButton()->isEnabled());
}

TEST_F(BroadcastComposerTest, AFailureKeepsTheTextAndShowsWhyUntilTheNextTry)
{
    ChannelBroadcastCommentComposer *c = composer();
    // QTest delivers the keys straight to the field, so this works without waiting for the focus.
    QTest::keyClicks(c->field(), "second");
    QTest::mouseClick(c->sendButton(), Qt::LeftButton);
    ASSERT_EQ(held.answers.size(), 1u);
    // The text passed here is what the label has to show, word for word.
    held.answers[0]->complete(QStringLiteral("Нет соединения"));
    ASSERT_TRUE(processEventsUntil([&] { return !c->sending(); }));
    EXPECT_EQ(c->field()->text(), "second");
    EXPECT_TRUE(c->errorLabel()->isVisible());
    EXPECT_EQ(c->errorLabel()->text(), "Нет соединения");
    // Return starts the second send at once. No events are handled before the next check, so the
    // label must be hidden in the same call.
    QTest::keyClick(c->field(), Qt::Key_Return);
    EXPECT_FALSE(c->errorLabel()->isVisible()); // cleared as the next send begins
    // Ends the second send, so none is left waiting when the test is over.
    held.answers[1]->complete(std::nullopt);
}

TEST_F(BroadcastComposerTest, HintsOfABanAndOfCommentsOffAndTheLimit)
{
    struct Case {
        ChannelBroadcastCommentInputs inputs;
        const char *hint;
        bool usable;
    };
    // The ban wins over comments being off, as the second case shows. The usable case comes last
    // because it starts a send, and the count is 0 for those before it.
    const Case cases[] = {
        {{.commentsEnabled = true, .commentBanned = true}, "Комментарии для вас ограничены", false},
        {{.commentsEnabled = false, .commentBanned = true}, "Комментарии для вас ограничены", false},
        {{.commentsEnabled = false, .commentBanned = false}, "Комментарии выключены", false},
        {{.commentsEnabled = true, .commentBanned = false}, "Комментарий в эфир…", true},
    };
    ChannelBroadcastCommentComposer *c = composer();
    QTest::keyClicks(c->field(), "typed");
    for (const Case &one : cases) {
        SCOPED_TRACE(one.hint);
        c->setInputs(one.inputs);
        EXPECT_EQ(c->field()->placeholderText(), one.hint);
        EXPECT_EQ(c->field()->isEnabled(), one.usable);
        EXPECT_EQ(c->sendButton()->isEnabled(), one.usable);
        EXPECT_EQ(c->field()->text(), "typed"); // the typed text stays
        // Called directly, past the disabled button, so the composer itself has to refuse.
        c->send();
        EXPECT_EQ(held.texts.size(), one.usable ? 1u : 0u);
    }
    // The last case left a send open. A failure ends it and keeps the typed text, hence the
    // clear() that follows.
    held.answers[0]->complete(QStringLiteral("x"));
    ASSERT_TRUE(processEventsUntil([&] { return !c->sending(); }));
    c->field()->clear();
    // Of 300 typed characters the field takes the first 280.
    QTest::keyClicks(c->field(), QString(300, QLatin1Char('a')));
    EXPECT_EQ(c->field()->text().size(), 280);
    // A moderator has the settings; the close button always works.
    int settings = 0;
    int closes = 0;
    QObject::connect(c, &ChannelBroadcastCommentComposer::settingsRequested, [&] { ++settings; });
    QObject::connect(c, &ChannelBroadcastCommentComposer::closeRequested, [&] { ++closes; });
    // Comments are off here, yet both buttons must still work.
    c->setInputs({.commentsEnabled = false, .canModerate = true});
    ASSERT_TRUE(c->settingsButton());
    QTest::mouseClick(c->settingsButton(), Qt::LeftButton);
    QTest::mouseClick(c->closeButton(), Qt::LeftButton);
    EXPECT_EQ(settings, 1);
    EXPECT_EQ(closes, 1);
}

// ---- the capsule and the overlays

TEST(BroadcastCapsule, TheLetterOfTheAuthor)
{
    const ChannelBroadcastComment comment = commentOf(1);
    // A name of nothing but spaces has no letter, and the question mark takes its place.
    EXPECT_EQ(LiveCommentCapsule(comment, "  ", std::nullopt, false, {}).avatarLetter(), "?");
    // The leading space is skipped and the letter is made a capital.
    EXPECT_EQ(LiveCommentCapsule(comment, " ёжик", std::nullopt, false, {}).avatarLetter(), "Ё");
    // The emoji with its skin tone is two code points and four UTF-16 units, so taking the first
    // QChar would cut it apart.
    EXPECT_EQ(LiveCommentCapsule(comment, "👍🏽 Друг", std::nullopt, false, {}).avatarLetter(), "👍🏽");
}

// Reuses the stage fixture under a suite name of its own.
class BroadcastOverlaysTest : public BroadcastStageTest {};

TEST_F(BroadcastOverlaysTest, AViewersTapFallsToTheStageAModeratorsReachesTheComment)
{
    for (const bool moderator : {false, true}) {
        SCOPED_TRACE(moderator ? "moderator" : "viewer");
        BroadcastStage *shown = stage("audio", {});
        // The overlay is a sibling of the stage, not its child. A press it merely ignored would go
        // up to the root and miss the stage, so a viewer's press has to pass through it.
        auto *overlay = new ChannelBroadcastCommentOverlay(&performance, nullptr, shown->parentWidget());
        std::vector<ChannelBroadcastComment> comments;
        for (int i = 1; i <= 6; ++i)
            comments.push_back(commentOf(i));
        overlay->setComments(comments, [](const ChannelBroadcastUser &u) { return u.name; },
                             [](const QString &) { return std::nullopt; }, moderator);
        overlay->setGeometry(0, shown->height() - 300, 340, 300);
        overlay->show();
        overlay->raise();
        QStringList tapped;
        QObject::connect(overlay, &ChannelBroadcastCommentOverlay::commentTapped,
                         [&](const ChannelBroadcastComment &c) { tapped << c.id; });
        ASSERT_EQ(overlay->capsules().size(), 4);
        EXPECT_EQ(overlay->capsules().front()->objectName(), "live-comment-c3");
        EXPECT_EQ(overlay->capsules().back()->objectName(), "live-comment-c6");
        // Both positions are mapped to the overlay, so they compare correctly even if the capsules
        // sit inside other widgets. The older comment is above.
        EXPECT_LT(overlay->capsules().front()->mapTo(overlay, QPoint()).y(),
                  overlay->capsules().back()->mapTo(overlay, QPoint()).y());
        // Watches the stage, so a press on the overlay or a capsule is not counted.
        PressWatcher presses(shown);
        QWidget *last = overlay->capsules().back();
        const QPoint at = last->mapTo(&window->root, last->rect().center());
        // The click goes to the window, and Qt itself finds the widget under the point. A click
        // sent to the capsule would skip the very choice that is tested.
        QTest::mouseClick(window->root.windowHandle(), Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
        if (moderator) {
            EXPECT_EQ(tapped, QStringList{"c6"});
            EXPECT_EQ(presses.count, 0);
        } else {
            EXPECT_TRUE(tapped.isEmpty());
            // One press can be seen again by a parent inside the stage, so the exact number is
            // left open.
            EXPECT_GE(presses.count, 1);
        }
        EXPECT_EQ(overlay->heightChangeDuration(), Duration::zero()); // reduced motion
    }
}

TEST(BroadcastReactionOverlay, TwentyQuickReactionsKeep14AndAKeptRunGoesOn)
{
    FakeClock clock;
    // Reduced motion is off, as the runs would not start with it.
    PartsWindow window(clock, {400, 600}, QStringLiteral("light"), false);
    PerformanceSettings performance;
    performance.setMode(VelminaPerformanceMode::balanced);
    auto *overlay = new ChannelBroadcastReactionOverlay(clock, &performance);
    window.column->addWidget(overlay);
    window.show();
    // The list grows as it would during a broadcast, and the overlay is given all of it each time,
    // not just the new part.
    std::vector<ChannelBroadcastReaction> received = reactionsOf(1, 10);
    overlay->setReactions(received);
    ASSERT_TRUE(overlay->animated());
    EXPECT_EQ(overlay->progressOf("r10"), 0.0);
    clock.advance(1s);
    for (const auto &more : reactionsOf(11, 20))
        received.push_back(more);
    // Of the 20 now received, r7 to r20 stay. r1 to r6 drop out, and with them their progress.
    overlay->setReactions(received);
    ASSERT_EQ(overlay->kept().size(), 14u);
    EXPECT_EQ(overlay->kept().front().id, "r7");
    EXPECT_FALSE(overlay->progressOf("r1")); // left the list
    // One second is 0.2 of a run, so a run lasts 5 s. r10 started at 0 s and r20 at 1 s; at 2 s
    // they stand at 0.4 and 0.2.
    EXPECT_NEAR(*overlay->progressOf("r10"), 0.2, 1e-9); // runs on from its start
    EXPECT_EQ(overlay->progressOf("r20"), 0.0);
    clock.advance(1s);
    overlay->setReactions(received); // a rebuild restarts nothing
    EXPECT_NEAR(*overlay->progressOf("r10"), 0.4, 1e-9);
    EXPECT_NEAR(*overlay->progressOf("r20"), 0.2, 1e-9);
    EXPECT_FALSE(overlay->staticRow());

    // The battery saver: 6 kept, 3 shown still, in the static row.
    saveBattery(performance);
    // The overlay answers the change of settings without another setReactions().
    EXPECT_FALSE(overlay->animated());
    EXPECT_EQ(overlay->kept().size(), 6u);
    // Six are kept but three are drawn, r18 to r20, with one label for each.
    ASSERT_EQ(overlay->drawn().size(), 3u);
    EXPECT_EQ(overlay->drawn().back().id, "r20");
    ASSERT_TRUE(overlay->staticRow());
    EXPECT_EQ(overlay->staticRow()->objectName(), "live-reactions-static");
    EXPECT_EQ(overlay->staticRow()->findChildren<QLabel *>().size(), 3);
}

TEST(BroadcastReactionOverlay, ReducedMotionShowsTheReactionsStill)
{
    FakeClock clock;
    PartsWindow window(clock, {400, 600});
    PerformanceSettings performance;
    // The richest mode is chosen so that reduced motion alone can be the reason for the still row.
    performance.setMode(VelminaPerformanceMode::maximumBeauty);
    auto *overlay = new ChannelBroadcastReactionOverlay(clock, &performance);
    window.column->addWidget(overlay);
    window.show();
    overlay->setReactions(reactionsOf(1, 8));
    EXPECT_FALSE(overlay->animated());
    // Reduced motion changes what is drawn, not what is kept: all eight stay in the list.
    EXPECT_EQ(overlay->kept().size(), 8u);
    EXPECT_EQ(overlay->drawn().size(), 3u);
    // A reaction that does not run has no progress at all, which differs from a progress of 0.
    EXPECT_FALSE(overlay->progressOf("r8"));
}

TEST(BroadcastPinnedCard, HeaderBySourceAndUnpinOnlyForAManager)
{
    FakeClock clock;
    PartsWindow window(clock, {400, 200});
    auto *card = new ChannelBroadcastPinnedOverlayCard;
    window.column->addWidget(card);
    window.column->addStretch(1);
    window.show();
    // The added mark shows that the header takes the name through this function and not from the
    // user directly.
    const BroadcastNameFor nameFor = [](const ChannelBroadcastUser &u) { return u.name + "!"; };
    ChannelBroadcastPinnedOverlay pinned;
    pinned.sourceType = "message";
    pinned.text = "<b>Расписание</b>";
    // A channel message gets a fixed header, and without the right to manage there is no unpin
    // button at all.
    card->setOverlay(pinned, false, nameFor);
    EXPECT_EQ(card->headerText(), "Сообщение канала");
    EXPECT_EQ(card->bodyText(), "<b>Расписание</b>");
    EXPECT_FALSE(card->unpinButton());
    pinned.sourceType = "comment";
    pinned.user = {"u1", "Ольга", std::nullopt};
    int unpins = 0;
    QObject::connect(card, &ChannelBroadcastPinnedOverlayCard::unpinRequested, [&] { ++unpins; });
    // The same card takes the new overlay: the header turns into the author's name and the button
    // appears.
    card->setOverlay(pinned, true, nameFor);
    EXPECT_EQ(card->headerText(), "Ольга!");
    ASSERT_TRUE(card->unpinButton());
    EXPECT_EQ(card->unpinButton()->toolTip(), "Открепить");
    QTest::mouseClick(card->unpinButton(), Qt::LeftButton);
    EXPECT_EQ(unpins, 1);
    // Plain text: the markup shows as typed.
    EXPECT_EQ(card->findChild<QLabel *>("broadcast-pinned-text")->textFormat(), Qt::PlainText);
}

TEST(BroadcastReactionsSheet, APickClosesWithTheEmojiADismissalWithNothing)
{
    FakeClock clock;
    PartsWindow window(clock, {400, 700});
    window.show();
    // The sheet's task is started without being awaited, so the test can go on to click while the
    // result is still open.
    auto picked = startTask(showChannelBroadcastReactionsSheet(&window.root, channelBroadcastReactionEmojis()));
    ASSERT_TRUE(processEventsUntil([&] { return window.top() != nullptr; }));
    auto *sheet = window.top()->findChild<ChannelBroadcastReactionsSheet *>();
    ASSERT_TRUE(sheet);
    ASSERT_EQ(sheet->buttons().size(), 5);
    // The order of the buttons is that of the list passed in, so the second one is expected to
    // return this emoji.
    EXPECT_EQ(sheet->buttons()[1]->accessibleName(), QStringLiteral("\U0001F525"));
    EXPECT_GE(sheet->buttons()[0]->width(), 48);
    QTest::mouseClick(sheet->buttons()[1], Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return picked.done(); }));
    EXPECT_EQ(picked.result(), QStringLiteral("\U0001F525"));

    auto dismissed = startTask(showChannelBroadcastReactionsSheet(&window.root, channelBroadcastReactionEmojis()));
    ASSERT_TRUE(processEventsUntil([&] { return window.top() != nullptr; }));
    // Escape goes to the layer, not to the sheet, so it is the overlay's own way of closing that
    // ends the task.
    QTest::keyClick(window.top(), Qt::Key_Escape);
    ASSERT_TRUE(processEventsUntil([&] { return dismissed.done(); }));
    // Closing without a choice gives no value, so a caller can tell it from a pick.
    EXPECT_EQ(dismissed.result(), std::nullopt);
}

} // namespace
} // namespace velmina::testing
