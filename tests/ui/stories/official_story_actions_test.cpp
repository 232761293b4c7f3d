// An official story's reactions: set at once, taken back without a burst,
// a press during a request ignored, a refusal putting the previous one back
// and the server's answer winning.

#include "support/fake_clock.h"
#include "support/test_support.h"
#include "ui/stories/official_story_actions.h"

#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

using namespace std::chrono_literals;

class OfficialStoryActionsTest : public ::testing::Test {
protected:
    std::unique_ptr<OfficialStoryActions> make(std::optional<QString> mine)
    {
        auto actions = std::make_unique<OfficialStoryActions>(
            QStringList{QStringLiteral("🔥"), QStringLiteral("👍")}, std::move(mine),
            [this](std::optional<QString> emoji) -> QCoro::Task<StoryReactionResult> {
                asked.push_back(emoji);
                auto waiting = clock.sleep(1s);
                co_await std::move(waiting);
                co_return answer ? *answer : StoryReactionResult{emoji, std::nullopt};
            },
            [this] { ++supports; }, nullptr);
        actions->resize(360, 120);
        actions->show();
        return actions;
    }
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

    actions.reset();
    actions = make(QStringLiteral("🔥"));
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
    answer = StoryReactionResult{std::nullopt, QStringLiteral("Не удалось поставить реакцию")};
    QTest::mouseClick(actions->reactionButton(QStringLiteral("🔥")), Qt::LeftButton);
    answered();
    EXPECT_EQ(actions->selected(), QStringLiteral("👍"));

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

} // namespace
} // namespace velmina::testing
