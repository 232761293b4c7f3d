// The session repair panel over the window: a busy pill while the repair
// runs (no buttons), hidden during a group call and back after it, and
// after a failure "Повторить" (which shows it again) and "Скрыть".

#include "chat_list_fixture.h"
#include "support/fake_group_call_room.h"

#include "services/call_services.h"
#include "state/session/session_state.h"
#include "ui/shell/session_repair_panel.h"

using namespace velmina;
using namespace velmina::testing;
using namespace std::chrono_literals;

namespace {

class SessionRepairPanelTest : public SeededChatListFixture {
protected:
    void SetUp() override
    {
        groupCallRooms = rooms.factory();
        ASSERT_NO_FATAL_FAILURE(SeededChatListFixture::SetUp());
    }
    // Joins the team chat's call through a server that lets in at once.
    void joinTeamCall()
    {
        const Json call{{"id", "gc-team"}, {"chatId", kSeededTeam.toStdString()}, {"status", "active"}};
        state->groupCalls().configure({.emit = [call](const QString &, const Json &, std::function<void(const Json &)> ack) {
            ack(Json{{"success", true}, {"call", call}, {"livekitUrl", "wss://127.0.0.1:1"}, {"token", "t"}});
        }});
        ASSERT_EQ(runTask(state->groupCalls().join(QStringLiteral("gc-team"))), std::nullopt);
    }
    FakeGroupCallRooms rooms;
};

TEST_F(SessionRepairPanelTest, RunningHiddenInACallFailedRetriedAndHidden)
{
    auto *panel = new SessionRepairOverlay(*state, &root);
    build({400, 760});
    EXPECT_FALSE(panel->panelShown());

    // The user answers 404, late enough for the running panel to be seen.
    control.post(QStringLiteral("/__test/fault"), Json{{"route", "GET /api/auth/me"}, {"status", 404}, {"stallMs", 1500}});
    spawnDetached(state->session().startSessionRepair());
    ASSERT_TRUE(processEventsUntil([&] { return panel->panelShown(); }));
    EXPECT_FALSE(panel->failedShown()) << "running: the pill, no buttons";
    EXPECT_FALSE(panel->hideButton()->isVisible());
    for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")}) {
        theme->setThemeKey(key);
        for (const int width : {400, 1200}) {
            resize({width, 760});
            saveScreenshot(&root, QStringLiteral("session_repair_running_%1_%2").arg(width).arg(key));
        }
    }

    joinTeamCall();
    settle();
    EXPECT_FALSE(panel->panelShown()) << "a connected group call holds the window";
    runTask(state->groupCalls().disconnect());
    settle();
    EXPECT_TRUE(panel->panelShown()) << "back, unchanged, after the call";

    control.post(QStringLiteral("/__test/fault"), Json{{"route", "GET /api/auth/me"}, {"status", 404}});
    ASSERT_TRUE(processEventsUntil([&] { return panel->failedShown(); })) << state->session().sessionRepairStage().toStdString();
    for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")}) {
        theme->setThemeKey(key);
        for (const int width : {400, 1200}) {
            resize({width, 760});
            saveScreenshot(&root, QStringLiteral("session_repair_failed_%1_%2").arg(width).arg(key));
        }
    }
    QTest::mouseClick(panel->retryButton(), Qt::LeftButton);
    EXPECT_TRUE(processEventsUntil([&] { return panel->panelShown() && state->session().sessionRepairFailed(); }));
    ASSERT_TRUE(processEventsUntil([&] { return panel->failedShown(); }));
    QTest::mouseClick(panel->hideButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(panel->panelShown()) << "hidden after the failure";
}

} // namespace
