/*
 * Drives one group call through the window and holds what the interface shows against two other
 * sources, the test server's own list of calls and the app's call state. The steps form one chain:
 * the header button starts the call, the page enters the room and is left with the room still
 * connected, the chat's card brings the page back, and the owner ends the call there. The page is
 * watched through a guarded pointer, because it may be deleted while a wait runs the event loop. A
 * failed ASSERT leaves the road at once, so what follows it is not run.
 */
#include "app/road_group_calls.h"

#include "app/person_at_window.h"
#include "app/road_support.h"
#include "services/call_services.h"
#include "state/app_state.h"
#include "support/test_support.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/chat/chat_header.h"
#include "ui/calls/call_controls.h"
#include "ui/group_call/group_call_screen.h"
#include "ui/layout/overlay_host.h"
#include "ui/message_list/message_list_view.h"
#include "ui/widgets/velmina_dialog.h"

#include <QtCore/QPointer>
#include <QtWidgets/QToolButton>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace {

// Opens the chat and also picks its call out of the server's answer and the app's state, so all
// three checks speak of the same chat.
const QString kGroupCallTeam = QStringLiteral("6650a1f0c0ffee00000000c3");

// The team's running call as the server keeps it.
std::optional<Json> serversTeamCall()
{
    const std::optional<Json> answer = getFromTestServer(QStringLiteral("/__test/group-calls"));
    // No answer reads as nullopt, just as a team without an active call does; callers cannot tell
    // the two apart.
    if (!answer)
        return std::nullopt;
    // An answer without "calls" counts as an empty list. The status is compared too, since a call
    // of this chat that is no longer active must not pass for the running one.
    for (const Json &call : answer->value("calls", Json::array()))
        if (readText(call, {"chatId"}) == kGroupCallTeam && readText(call, {"status"}) == QLatin1String("active"))
            return call;
    return std::nullopt;
}

// The page's control of that name from its newest build.
template <typename T>
T *liveChild(QWidget *page, const char *name)
{
    // The loop does not stop at the first match: among children of the same name the last one not
    // marked "gone" wins. A null page, or one with no such child, gives null.
    T *found = nullptr;
    if (page)
        for (T *w : page->findChildren<T *>(QString::fromLatin1(name)))
            if (!w->property("gone").toBool())
                found = w;
    return found;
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
    // The answer that ends the wait stays in started, so the owner is read from that same answer
    // and the server is not asked again.
    ASSERT_TRUE(processEventsUntil([&] { return (started = serversTeamCall()).has_value(); }))
        << "the click started no call on the server";
    EXPECT_EQ(readText(*started, {"ownerId"}), state.currentUserId());
    ASSERT_TRUE(processEventsUntil([&] { return state.groupCalls().activeCallForChat(kGroupCallTeam).has_value(); }))
        << "the window's state did not learn of the call";

    // The call's page: the room, the microphone, and back to the chat with
    // the call still running.
    GroupCallScreen *page = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (page = visibleOne<GroupCallScreen>(window)) != nullptr; }))
        << "the call's page did not open";
    QPointer<GroupCallScreen> shown(page);
    // A deleted page ends this wait as well, rather than letting it run to its timeout; the check
    // of the pointer after it tells that case from a page that did leave connecting.
    ASSERT_TRUE(processEventsUntil([&] { return !shown || shown->view() != GroupCallScreen::View::connecting; }))
        << "the page never left connecting";
    ASSERT_TRUE(shown);
    ASSERT_EQ(shown->view(), GroupCallScreen::View::inCall) << shown->errorText().value_or(QString()).toStdString();
    // Only a change from this value is asked for, so the step works whether the call begins with
    // the microphone on or off.
    const bool microphone = state.groupCalls().microphoneEnabled();
    // The control is looked up at the moment of the click, because a rebuilt page can hold an
    // older control of the same name.
    ASSERT_TRUE(clickWidget(person, liveChild<VelminaCallControl>(shown, "group-call-microphone"), "the microphone"));
    ASSERT_TRUE(processEventsUntil([&] { return state.groupCalls().microphoneEnabled() != microphone; }))
        << "the microphone did not change";
    ASSERT_TRUE(clickWidget(person, liveChild<QToolButton>(shown, "group-call-back"), "the call page's way back"));
    ASSERT_TRUE(processEventsUntil([&] { return !shown || !shown->isVisible(); })) << "the way back left the page open";
    EXPECT_TRUE(state.groupCalls().isRoomConnected()) << "going back left the call";

    // The chat's card of the start: "Вступить" enters the call's page again.
    const auto joinPoint = [&]() -> std::optional<QPoint> {
        // The join button is a hit target inside a bubble and not a widget, so its place has to be
        // worked out from the row's rectangle. The list is laid out first, or the rectangles could
        // belong to an earlier layout. A target whose centre lies outside the viewport is passed
        // over, since a click there would not land on it.
        auto *list = team->findChild<MessageListView *>();
        if (!list)
            return std::nullopt;
        list->layoutNow();
        for (int i = 0; i < static_cast<int>(list->rows().size()); ++i) {
            const QRectF rect = list->rowRect(i);
            for (const auto &hit : team->bubbles().hitTargets(i, list->rows()[static_cast<std::size_t>(i)], rect))
                if (hit.name == u"group-call-join" && list->viewport()->rect().contains(hit.rect.center().toPoint()))
                    return person.pointOf(list->viewport(), hit.rect.center().toPoint());
        }
        return std::nullopt;
    };
    ASSERT_TRUE(person.clickWhenSteady(team, joinPoint, "the call card's join button"));
    ASSERT_TRUE(processEventsUntil([&] { return (page = visibleOne<GroupCallScreen>(window)) != nullptr; }))
        << "the card opened no call page";
    // The guard still holds the page that was left, so it has to be pointed at the one the card
    // opened.
    shown = page;
    ASSERT_TRUE(processEventsUntil([&] { return !shown || shown->view() == GroupCallScreen::View::inCall; }));
    ASSERT_TRUE(shown);

    // The owner ends it for everyone; the page closes by itself.
    ASSERT_TRUE(clickWidget(person, liveChild<VelminaCallControl>(shown, "group-call-hang-up"), "Завершить"));
    VelminaDialogAction *confirm = nullptr;
    // The dialog is looked for in the overlay's top layer, afresh in each round, since the layer
    // appears only some time after the click. If the page goes away meanwhile, the host is null
    // and the wait goes on without touching it.
    ASSERT_TRUE(processEventsUntil([&] {
        OverlayHost *host = shown ? OverlayHost::of(shown.data()) : nullptr;
        OverlayLayer *top = host ? host->topLayer() : nullptr;
        return top && (confirm = top->findChild<VelminaDialogAction *>(QStringLiteral("group-call-end-confirm")));
    })) << "no end dialog";
    ASSERT_TRUE(clickWidget(person, confirm, "Завершить для всех"));
    ASSERT_TRUE(processEventsUntil([&] { return !shown || !shown->isVisible(); })) << "the ended call's page stayed";
    EXPECT_FALSE(serversTeamCall().has_value()) << "the call still runs on the server";

    // With no back button visible there is nothing to click, and the chat stays as it is.
    if (team->backButton()->isVisible()) {
        const QPointer<ChatDetailScreen> chat(team);
        ASSERT_TRUE(clickWidget(person, team->backButton(), "the chat's back button"));
        EXPECT_TRUE(processEventsUntil([&] { return !chat || !chat->isVisible(); })) << "back did not close the chat";
    }
}

} // namespace velmina::testing
