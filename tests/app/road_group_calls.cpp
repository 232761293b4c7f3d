#include "app/road_group_calls.h"

#include "app/person_at_window.h"
#include "app/road_support.h"
#include "services/call_services.h"
#include "state/app_state.h"
#include "support/test_support.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/chat/chat_header.h"
#include "ui/widgets/placeholder_screen.h"

#include <QtCore/QPointer>
#include <QtWidgets/QToolButton>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace {

const QString kGroupCallTeam = QStringLiteral("6650a1f0c0ffee00000000c3");

// The team's running call as the server keeps it.
std::optional<Json> serversTeamCall()
{
    const std::optional<Json> answer = getFromTestServer(QStringLiteral("/__test/group-calls"));
    if (!answer)
        return std::nullopt;
    for (const Json &call : answer->value("calls", Json::array()))
        if (readText(call, {"chatId"}) == kGroupCallTeam && readText(call, {"status"}) == QLatin1String("active"))
            return call;
    return std::nullopt;
}

} // namespace

void groupCallsRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    ChatDetailScreen *team = openChatFromList(person, window, kGroupCallTeam);
    ASSERT_TRUE(team) << "the team chat did not open";
    QToolButton *call = team->header()->groupCallButton();
    ASSERT_TRUE(processEventsUntil([&] { return call->isVisible(); })) << "the group has no call button";
    ASSERT_TRUE(clickWidget(person, call, "the header's group call button"));

    std::optional<Json> started;
    ASSERT_TRUE(processEventsUntil([&] { return (started = serversTeamCall()).has_value(); }))
        << "the click started no call on the server";
    EXPECT_EQ(readText(*started, {"ownerId"}), state.currentUserId());
    ASSERT_TRUE(processEventsUntil([&] { return state.groupCalls().activeCallForChat(kGroupCallTeam).has_value(); }))
        << "the window's state did not learn of the call";

    PlaceholderScreen *page = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (page = visibleOne<PlaceholderScreen>(window, QStringLiteral("GroupCallScreen"))); }))
        << "the call's page did not open";
    const QPointer<PlaceholderScreen> shown(page);
    ASSERT_TRUE(clickWidget(person, page->findChild<QWidget *>(QStringLiteral("action")), "the call page's way back"));
    ASSERT_TRUE(processEventsUntil([&] { return !shown || !shown->isVisible(); })) << "the way back left the page open";

    if (team->backButton()->isVisible()) {
        const QPointer<ChatDetailScreen> chat(team);
        ASSERT_TRUE(clickWidget(person, team->backButton(), "the chat's back button"));
        EXPECT_TRUE(processEventsUntil([&] { return !chat || !chat->isVisible(); })) << "back did not close the chat";
    }
}

} // namespace velmina::testing
