/*
 * Plays one group call through its mini banner, from an announced call the user is not in to the
 * user's return into it and its end for everyone. The test server announces the call, the app's
 * state learns of it, and the banner and the call's page are checked as effects of that state.
 * Both entries into the call share one helper, and the second depends on the room staying
 * connected after the first page is left.
 */
#include "app/road_live_banner.h"

#include "app/person_at_window.h"
#include "app/road_support.h"
#include "services/call_services.h"
#include "state/app_state.h"
#include "support/test_support.h"
#include "ui/broadcasts/live_session_mini_banner.h"
#include "ui/calls/call_controls.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/chats/chats_tab.h"
#include "ui/group_call/group_call_screen.h"
#include "ui/layout/adaptive_layout.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/velmina_dialog.h"

#include <QtCore/QPointer>
#include <QtWidgets/QToolButton>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace live_banner_road {

const QString kLiveTeam = QStringLiteral("6650a1f0c0ffee00000000c3");
const char *const kLiveCallId = "live-banner-call";
const char *const kBoris = "6650a1f0c0ffee0000000002";

// The one participant is the call's owner, so the user starts outside the call and the first
// banner is expected to offer joining. The start time is the moment of the run, in UTC.
Json borisCall(const char *status)
{
    return Json{{"id", kLiveCallId},
                {"chatId", kLiveTeam.toStdString()},
                {"status", status},
                {"version", 1},
                {"ownerId", kBoris},
                {"startedAt", QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString()},
                {"participants", Json::array({kBoris})},
                {"mediaRestrictions", Json::object()}};
}

LiveSessionMiniBanner *shownCallBanner(QWidget &window)
{
    return visibleOne<LiveSessionMiniBanner>(window, QStringLiteral("group-call-mini-banner"));
}

// The banner where the window's layout puts it: the corner in two panes,
// 20 above the open chat's composer so that the bar's right end (the send
// button) stays free; under the header in one.
void expectPlaced(QWidget &window, const QWidget *banner, int headerOffset, const QWidget *composer = nullptr)
{
    const auto at = [&] { return QRect(banner->mapTo(&window, QPoint(0, 0)), banner->size()); };
    if (resolveAdaptiveLayout(BoxConstraints::tight(window.width(), window.height())).large) {
        const bool beside = composer && composer->isVisible();
        // Without a visible composer this stays a null rectangle, which intersects nothing, so the
        // overlap check below then holds by itself.
        const QRect bar = beside ? QRect(composer->mapTo(&window, QPoint(0, 0)), composer->size()) : QRect();
        const int bottom = beside ? bar.top() - 20 : window.height() - 20;
        // In a 1200 by 800 window with the composer's top at 730, bottom is 710 and the banner
        // belongs at x 820, y 658; without a composer, bottom is 780 and y is 728. The target is
        // worked out once, before the wait, so the composer must already be in its final place.
        const QRect expected(window.width() - 20 - 360, bottom - 52, 360, 52);
        // It glides there in 240 ms once the page has told its composer.
        processEventsUntil([&] { return at() == expected; });
        // The wait's own result goes unused: if time runs out, this comparison fails and prints
        // both rectangles.
        EXPECT_EQ(at(), expected);
        EXPECT_FALSE(at().intersects(bar)) << "the banner lies over the composer";
    } else {
        EXPECT_EQ(at(), QRect(12, headerOffset, window.width() - 24, 52));
    }
}

// Clicks the banner and waits for the call's page in the room.
QPointer<GroupCallScreen> enterByBanner(PersonAtWindow &person, QWidget &window, AppState &state)
{
    LiveSessionMiniBanner *banner = shownCallBanner(window);
    if (!clickWidget(person, banner, "the group call's mini banner"))
        return nullptr;
    GroupCallScreen *page = nullptr;
    // The assignment inside the condition keeps the page that ended the wait. ASSERT macros return
    // no value and cannot be used here, so a failure is recorded by hand and null tells the caller
    // to stop.
    if (!processEventsUntil([&] { return (page = visibleOne<GroupCallScreen>(window)) != nullptr; })) {
        ADD_FAILURE() << "the banner opened no call page";
        return nullptr;
    }
    // The page can be destroyed while events run. A destroyed page ends the wait below at once,
    // and the second test of the pointer turns that into a failure.
    QPointer<GroupCallScreen> shown(page);
    if (!processEventsUntil([&] { return !shown || shown->view() == GroupCallScreen::View::inCall; }) || !shown) {
        ADD_FAILURE() << "the call's page did not reach the room";
        return nullptr;
    }
    EXPECT_TRUE(processEventsUntil([&] { return state.groupCalls().screenVisible(); }));
    EXPECT_TRUE(processEventsUntil([&] { return !shownCallBanner(window); })) << "the banner stayed over its own page";
    return shown;
}

} // namespace live_banner_road

// The stages build on one another, so a step that later ones need is an ASSERT that ends the road.
// That leaves just this function: a caller that goes on has to look for the fatal failure itself.
void liveBannerRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    using namespace live_banner_road;
    // Boris's call, told to the team's members by the server.
    ASSERT_TRUE(postToTestServer(QStringLiteral("/__test/group-calls"),
                                 Json{{"calls", Json::array({borisCall("active")})}, {"announce", true}}));
    // Without this wait the check that follows could pass merely because the call was still
    // unknown.
    ASSERT_TRUE(processEventsUntil([&] { return state.groupCalls().activeCallForChat(kLiveTeam).has_value(); }))
        << "the window's state did not learn of Boris's call";
    if (state.openChatId() != kLiveTeam) {
        EXPECT_FALSE(shownCallBanner(window)) << "a call of a chat not open showed its banner";
    }

    // The open chat's call: "Войти", without joining.
    QPointer<ChatDetailScreen> team(openChatFromList(person, window, kLiveTeam));
    ASSERT_TRUE(team) << "the team chat did not open";
    LiveSessionMiniBanner *banner = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (banner = shownCallBanner(window)) != nullptr; }))
        << "the open chat's call showed no banner";
    EXPECT_EQ(banner->look().actionLabel, QStringLiteral("Войти"));
    EXPECT_EQ(banner->look().title, QStringLiteral("Команда Velmina"));
    EXPECT_FALSE(state.groupCalls().isRoomConnected());
    expectPlaced(window, banner, 64, team->findChild<QWidget *>(QStringLiteral("chat-composer")));
    person.shoot(QStringLiteral("live_banner_open_chat"));

    QPointer<GroupCallScreen> page = enterByBanner(person, window, state);
    ASSERT_TRUE(page);
    ASSERT_TRUE(clickWidget(person, newestChild<QToolButton>(page, QStringLiteral("group-call-back")), "the call page's way back"));
    ASSERT_TRUE(processEventsUntil([&] { return !page || !page->isVisible(); })) << "the way back left the page open";
    // Closing the page must not leave the room, since the next banner is expected to offer a
    // return and not a first entry.
    ASSERT_TRUE(state.groupCalls().isRoomConnected()) << "going back left the call";

    // Back at the chat list: the banner leads back in.
    if (team && team->backButton()->isVisible()) {
        ASSERT_TRUE(clickWidget(person, team->backButton(), "the chat's back button"));
        ASSERT_TRUE(processEventsUntil([&] { return !team || !team->isVisible(); })) << "back did not close the chat";
    }
    ASSERT_TRUE(processEventsUntil([&] { return visibleOne<ChatsTab>(window) != nullptr; })) << "no chat list";
    // The label is part of the condition, so a banner still offering to join does not end the
    // wait. The lookup is repeated in each round, which keeps the pointer current across the page
    // change.
    ASSERT_TRUE(processEventsUntil([&] {
        banner = shownCallBanner(window);
        return banner && banner->look().actionLabel == QStringLiteral("Вернуться");
    })) << "the chat list shows no banner of the call the user is in";
    person.shoot(QStringLiteral("live_banner_chat_list"));

    page = enterByBanner(person, window, state);
    ASSERT_TRUE(page);
    // The team's owner ends it for everyone; the page closes by itself.
    ASSERT_TRUE(clickWidget(person, newestChild<VelminaCallControl>(page, QStringLiteral("group-call-hang-up")), "Завершить"));
    VelminaDialogAction *confirm = nullptr;
    // The dialog appears through the event loop, so the host and its top layer are looked up again
    // in each round, and a top layer without the confirm button keeps the wait going.
    ASSERT_TRUE(processEventsUntil([&] {
        OverlayHost *host = page ? OverlayHost::of(page.data()) : nullptr;
        OverlayLayer *top = host ? host->topLayer() : nullptr;
        return top && (confirm = top->findChild<VelminaDialogAction *>(QStringLiteral("group-call-end-confirm")));
    })) << "no end dialog";
    ASSERT_TRUE(clickWidget(person, confirm, "Завершить для всех"));
    ASSERT_TRUE(processEventsUntil([&] { return !page || !page->isVisible(); })) << "the ended call's page stayed";
    ASSERT_TRUE(processEventsUntil([&] { return !state.groupCalls().isRoomConnected(); }));
    EXPECT_TRUE(processEventsUntil([&] { return !shownCallBanner(window); })) << "an ended call kept its banner";
    EXPECT_TRUE(visibleOne<ChatsTab>(window)) << "the road did not end on the chat list";
}

} // namespace velmina::testing
