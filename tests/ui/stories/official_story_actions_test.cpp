// An official story's reactions: set at once, taken back without a burst,
// a press during a request ignored, a refusal putting the previous one back
// and the server's answer winning; the burst's nine copies on their way,
// and none when motion is reduced.

#include "support/fake_clock.h"
#include "support/test_support.h"
#include "theme/media_settings.h"
#include "ui/stories/official_story_actions.h"

#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <gtest/gtest.h>

#include <cmath>

namespace velmina::testing {
namespace {

using namespace std::chrono_literals;

// Works without a server: the request callback waits one second on the fake clock, so a test
// decides when the answer arrives by calling answered().
class OfficialStoryActionsTest : public ::testing::Test {
protected:
    // Builds the row with two reactions; "mine" is the one already set, or nothing.
    std::unique_ptr<OfficialStoryActions> make(std::optional<QString> mine)
    {
        auto actions = std::make_unique<OfficialStoryActions>(
            clock, QStringList{QStringLiteral("🔥"), QStringLiteral("👍")}, std::move(mine),
            [this](std::optional<QString> emoji) -> QCoro::Task<StoryReactionResult> {
                // Recorded before the wait, so the count includes a request that is still under
                // way.
                asked.push_back(emoji);
                auto waiting = clock.sleep(1s);
                co_await std::move(waiting);
                // Unless a test has set an answer, the server is taken to agree: the emoji asked
                // for comes back with no error.
                co_return answer ? *answer : StoryReactionResult{emoji, std::nullopt};
            },
            [this] { ++supports; }, nullptr);
        actions->resize(360, 120);
        actions->show();
        return actions;
    }
    // Moves the clock past the request's wait, then runs several rounds of events, since one
    // resumed step may queue the next.
    void answered()
    {
        clock.advance(1s);
        for (int i = 0; i < 6; ++i)
            QCoreApplication::processEvents();
    }

    FakeClock clock;
    std::vector<std::optional<QString>> asked;
    std::optional<StoryReactionResult> answer;
    int supports = 0;
};

TEST_F(OfficialStoryActionsTest, SetAtOnceTakenBackWithoutBurstAndPressesMidRequestIgnored)
{
    auto actions = make(std::nullopt);
    QTest::mouseClick(actions->reactionButton(QStringLiteral("🔥")), Qt::LeftButton);
    EXPECT_EQ(actions->selected(), QStringLiteral("🔥"));
    EXPECT_TRUE(actions->bursting());
    QTest::mouseClick(actions->reactionButton(QStringLiteral("👍")), Qt::LeftButton);
    EXPECT_EQ(asked.size(), 1u) << "a press while one is under way does nothing";
    EXPECT_EQ(actions->selected(), QStringLiteral("🔥"));
    answered();
    EXPECT_FALSE(actions->reacting());

    // The first row is gone before the second is made. The record of requests is kept, so back()
    // is the one to look at.
    actions.reset();
    actions = make(QStringLiteral("🔥"));
    // Pressing the reaction that is already set takes it away.
    QTest::mouseClick(actions->reactionButton(QStringLiteral("🔥")), Qt::LeftButton);
    EXPECT_EQ(asked.back(), std::nullopt) << "the request carries no emoji";
    EXPECT_EQ(actions->selected(), std::nullopt);
    EXPECT_FALSE(actions->bursting());
    answered();
    EXPECT_EQ(actions->selected(), std::nullopt);
}

TEST_F(OfficialStoryActionsTest, ARefusalPutsThePreviousBackAndTheServersAnswerWins)
{
    auto actions = make(QStringLiteral("👍"));
    // The second field is the error. Although the answer names no emoji, the row must return to 👍,
    // the reaction held before the press, and not to none.
    answer = StoryReactionResult{std::nullopt, QStringLiteral("Не удалось поставить реакцию")};
    QTest::mouseClick(actions->reactionButton(QStringLiteral("🔥")), Qt::LeftButton);
    answered();
    EXPECT_EQ(actions->selected(), QStringLiteral("👍"));

    // No error this time, but another emoji than the one pressed: the row shows 🔥 at once and
    // changes to 👍 when the answer comes.
    answer = StoryReactionResult{QStringLiteral("👍"), std::nullopt};
    QTest::mouseClick(actions->reactionButton(QStringLiteral("🔥")), Qt::LeftButton);
    answered();
    EXPECT_EQ(actions->selected(), QStringLiteral("👍")) << "what the server holds";

    actions->setSupportBusy(true);
    QTest::mouseClick(actions->supportButton(), Qt::LeftButton);
    EXPECT_EQ(supports, 0) << "busy: not pressed again";
    actions->setSupportBusy(false);
    QTest::mouseClick(actions->supportButton(), Qt::LeftButton);
    EXPECT_EQ(supports, 1);
}

TEST(OfficialStoryBurst, NineCopiesRiseToTheirPeaksTurningAndFading)
{
    // Expected values by copy. The peaks follow 90 + (37 * i) % 90: for i = 3, 111 % 90 = 21 gives
    // 111. The sizes follow 18 + (13 * i) % 14: for i = 2, 26 % 14 = 12 gives 30.
    const double peaks[] = {90, 127, 164, 111, 148, 95, 132, 169, 116};
    const double sizes[] = {18, 31, 30, 29, 28, 27, 26, 25, 24};
    for (int i = 0; i < kBurstCopies; ++i) {
        const BurstCopy start = burstCopy(i, 0, 360);
        const BurstCopy end = burstCopy(i, 1, 360);
        EXPECT_EQ(start.fontPx, sizes[i]) << i;
        EXPECT_EQ(start.rise, 0) << i;
        EXPECT_DOUBLE_EQ(start.opacity, 1) << i;
        // A width of 360 gives nine slots of 40 px. Copy 0 starts from the middle of its slot, 20,
        // less 14, which is 6; the sine shifts the others by up to 10 px either way.
        EXPECT_NEAR(start.left, 360 * (i + 0.5) / 9 - 14 + 10 * std::sin(double(i)), 1e-9) << i;
        EXPECT_NEAR(start.rotation, 0.35 * std::sin(double(i)), 1e-9) << i;
        EXPECT_NEAR(end.rise, peaks[i], 1e-9) << i;
        EXPECT_NEAR(end.opacity, 0, 1e-9) << i;
        // Half way up: the cubic ease-out has gone 7/8 of the way, and the
        // fade has barely begun.
        const BurstCopy half = burstCopy(i, 0.5, 360);
        EXPECT_NEAR(half.rise, peaks[i] * 0.875, 1e-9) << i;
        EXPECT_GT(half.opacity, 0.5) << i;
    }
}

TEST_F(OfficialStoryActionsTest, TheBurstFliesForItsLengthAndNotUnderReducedMotion)
{
    // Declared before the row, so it is destroyed after it. The row is owned by its unique_ptr and
    // is also the viewer's child, and going first it takes itself off the viewer's list.
    QWidget viewer;
    viewer.resize(400, 700);
    auto *media = new MediaSettings(&viewer);
    auto actions = make(std::nullopt);
    actions->setParent(&viewer);
    actions->setGeometry(16, 500, 368, 120);
    viewer.show();
    QTest::mouseClick(actions->reactionButton(QStringLiteral("🔥")), Qt::LeftButton);
    ASSERT_TRUE(actions->bursting());
    ASSERT_NE(actions->burstLayer(), nullptr);
    // The layer lies on the viewer and not on the row, whose own 120 px would cut off copies
    // rising up to 169.
    EXPECT_EQ(actions->burstLayer()->parentWidget(), &viewer);
    // QRect::bottom() is the last pixel inside, top + height - 1, hence the - 1: the row of
    // buttons covers 500 to 547.
    EXPECT_EQ(actions->burstLayer()->geometry().bottom(), 500 + 48 - 1) << "its bottom on the row's";
    EXPECT_EQ(actions->burstLayer()->width(), 368);
    // Half the flight at 550 ms means a full length of about 1100 ms.
    clock.advance(550ms);
    EXPECT_NEAR(actions->burstProgress(), 0.5, 0.02);
    saveScreenshot(&viewer, QStringLiteral("official_story_burst_400"));
    // The request's second brings the total to 1550 ms, and the next step to 2150, well past the
    // end of the flight.
    answered();
    clock.advance(600ms);
    EXPECT_FALSE(actions->bursting());
    EXPECT_FALSE(actions->burstLayer()->isVisible());

    // Changed while the row is already shown, so the setting has to be looked at on each press and
    // not only when the row is made.
    media->setReducedMotion(true);
    QTest::mouseClick(actions->reactionButton(QStringLiteral("👍")), Qt::LeftButton);
    EXPECT_EQ(actions->selected(), QStringLiteral("👍")) << "the selection changes all the same";
    EXPECT_FALSE(actions->bursting());
    answered();
    actions.reset();
}

} // namespace
} // namespace velmina::testing
