/*
 * Takes a channel admin through a broadcast hosted by someone else: opening its page joins, a
 * comment and a reaction go out and show over the stage, going back keeps the user joined, and
 * leaving ends that. The live broadcast is placed on the test server before the channel is opened.
 * broadcastPageFromHeader opens the page both times, first to join and later to return to a
 * broadcast already joined. Checks on the page are paired with checks on the broadcast service,
 * because closing the page and leaving the broadcast are separate things.
 */
#include "app/road_broadcast_screen.h"

#include "app/person_at_window.h"
#include "app/road_support.h"
#include "services/channel_broadcast_service.h"
#include "state/app_state.h"
#include "support/test_support.h"
#include "ui/broadcasts/broadcast_comment_composer.h"
#include "ui/broadcasts/broadcast_controls_bar.h"
#include "ui/broadcasts/broadcast_live_overlays.h"
#include "ui/broadcasts/broadcast_screen.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/chat/chat_header.h"

#include <QtCore/QPointer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace {

// Owns the channel and hosts the broadcast; the signed-in user is neither.
const QString kBroadcastHost = QStringLiteral("6650a1f0c0ffee0000000004");
// Set by the road itself, so the broadcast the service joins can be compared with the one placed
// on the server.
const QString kBroadcastId = QStringLiteral("br-road-evening");

// Waits with EXPECT_TRUE, since a fatal assertion cannot be used in a function that returns a
// value; callers assert on the pointer instead. Null means that the click failed or no page was
// visible. If a page showed but did not go live in time, the failure is recorded and that page is
// still returned.
ChannelBroadcastScreen *broadcastPageFromHeader(PersonAtWindow &person, QWidget &window, ChatDetailScreen *chat)
{
    QToolButton *button = chat->header()->broadcastButton();
    EXPECT_TRUE(processEventsUntil([&] { return button->isVisible(); })) << "the channel has no broadcast button";
    if (!clickWidget(person, button, "the header's broadcast button"))
        return nullptr;
    ChannelBroadcastScreen *page = nullptr;
    EXPECT_TRUE(processEventsUntil([&] {
        page = visibleOne<ChannelBroadcastScreen>(window);
        return page && pageSettled(page) && page->view() == ChannelBroadcastScreen::View::live;
    })) << "the broadcast's page did not open live";
    return page;
}

} // namespace

void broadcastScreenRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    // Эмма's channel, which Анна helps to run, live on the server.
    const QString me = state.currentUserId();
    // The user is listed as participant and admin but not as owner, so this road finishes by
    // leaving the broadcast and not by ending it.
    const std::optional<Json> made = postToTestServer(
        QStringLiteral("/__test/chat"),
        Json{{"type", "channel"}, {"name", "Эфиры Velmina"}, {"owner", kBroadcastHost.toStdString()},
             {"participants", {kBroadcastHost.toStdString(), me.toStdString()}},
             {"admins", {kBroadcastHost.toStdString(), me.toStdString()}}});
    ASSERT_TRUE(made && made->contains("chatId"));
    const QString channelId = readText(*made, {"chatId"});
    ASSERT_TRUE(postToTestServer(QStringLiteral("/__test/messages"),
                                 Json{{"chatId", channelId.toStdString()}, {"senderId", kBroadcastHost.toStdString()},
                                      {"count", 1}, {"content", "Через минуту начинаем"}, {"deliver", true}}));
    // The broadcast is written whole and already live, with no start sheet involved. Comments are
    // enabled and the ban list is empty, which the comment step relies on. Json::array keeps the
    // single broadcast inside a list.
    ASSERT_TRUE(postToTestServer(
        QStringLiteral("/__test/broadcasts"),
        Json{{"broadcasts",
              Json::array({Json{{"id", kBroadcastId.toStdString()}, {"chatId", channelId.toStdString()},
                                {"hostId", kBroadcastHost.toStdString()}, {"title", "Вечерний эфир"},
                                {"mediaMode", "audio"}, {"status", "live"}, {"viewerCount", 0},
                                {"host", Json{{"_id", kBroadcastHost.toStdString()}, {"username", "Emma Clarke"}}},
                                {"speakers", Json::array()}, {"commentsEnabled", true}, {"joinRequestMode", "popup"},
                                {"paused", false}, {"videoHidden", false}, {"audioMuted", false},
                                {"questions", Json::array()}, {"activePoll", nullptr}, {"commentBans", Json::array()},
                                {"guestPermissions", Json{{"microphone", true}, {"camera", false}, {"screen", false}}},
                                {"pinnedOverlay", nullptr}}})}}));

    ChatDetailScreen *chat = openChatFromList(person, window, channelId);
    ASSERT_TRUE(chat) << "the channel did not open";
    ChannelBroadcastScreen *page = broadcastPageFromHeader(person, window, chat);
    ASSERT_TRUE(page);
    // Follows the page through closing: it turns null if the page is deleted, so the waits can
    // test it before each use.
    QPointer<ChannelBroadcastScreen> shown(page);
    ChannelBroadcastService &service = state.channelBroadcasts();
    // The join may finish after the page has appeared, so it is waited for before the current
    // broadcast is dereferenced.
    ASSERT_TRUE(processEventsUntil([&] { return service.joined(); })) << "opening the page joined nothing";
    EXPECT_EQ(service.currentBroadcast()->id, kBroadcastId);
    EXPECT_TRUE(service.screenVisible());
    person.shoot(QStringLiteral("broadcast_screen"));

    // A comment: "Комментарии" opens the composer, Enter sends, and the
    // server's comment floats over the stage.
    ASSERT_TRUE(clickWidget(person, shown->controls()->control(QStringLiteral("Комментарии")), "Комментарии"));
    ChannelBroadcastCommentComposer *composer = nullptr;
    // The chain runs left to right: the page must still exist before it is asked for its composer,
    // and the composer must exist before its visibility is read.
    ASSERT_TRUE(processEventsUntil([&] { return shown && (composer = shown->composer()) && composer->isVisible(); }))
        << "no comment composer";
    ASSERT_TRUE(clickWidget(person, composer->field(), "the comment field"));
    const QString said = QStringLiteral("Привет из Velmina!");
    person.type(said);
    person.press(Qt::Key_Return);
    // Two things must hold together: the service has a comment with exactly this text, and the
    // overlay shows a capsule. The long message is put together only on failure and gives the
    // composer's state and the focused widget, which tells an unsent comment from one that did not
    // come back.
    ASSERT_TRUE(processEventsUntil([&] {
        for (const ChannelBroadcastComment &comment : service.comments())
            if (comment.text == said)
                return shown && shown->commentOverlay() && !shown->commentOverlay()->capsules().isEmpty();
        return false;
    })) << "the comment did not come back over the stage: field \"" << composer->field()->text().toStdString()
        << "\", error \"" << composer->error().value_or(QString()).toStdString() << "\", "
        << service.comments().size() << " comments, sending " << composer->sending() << ", focus " << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : std::string("none"));
    // The field is emptied and the sending state ends on their own time, so both are awaited
    // before the composer is closed.
    EXPECT_TRUE(processEventsUntil([&] { return composer->field()->text().isEmpty() && !composer->sending(); }))
        << "the sent comment stayed in the field";
    ASSERT_TRUE(clickWidget(person, composer->closeButton(), "Свернуть комментарии"));
    // The next step clicks "Реакция" in the controls bar, so the bar has to be visible again
    // first.
    ASSERT_TRUE(processEventsUntil([&] { return shown && shown->controls() && shown->controls()->isVisible(); }));

    // A reaction: "Реакция" opens the sheet, a tap sends one.
    ASSERT_TRUE(clickWidget(person, shown->controls()->control(QStringLiteral("Реакция")), "Реакция"));
    QAbstractButton *heart = nullptr;
    // The button's name is built from the first emoji in the application's own list, so a
    // reordered list needs no change here.
    const QString heartName = QStringLiteral("broadcast-reaction-") + channelBroadcastReactionEmojis().first();
    ASSERT_TRUE(processEventsUntil([&] { return (heart = visibleOne<QAbstractButton>(window, heartName)) != nullptr; }))
        << "no reactions sheet";
    person.shoot(QStringLiteral("broadcast_reactions_sheet"));
    ASSERT_TRUE(clickWidget(person, heart, "the first reaction"));
    // The reaction must reach the service and also be kept by the overlay; either one alone would
    // not show that it floated up.
    ASSERT_TRUE(processEventsUntil([&] {
        return !service.reactions().empty() && shown && !shown->reactionOverlay()->kept().empty();
    })) << "the reaction did not float up";
    person.shoot(QStringLiteral("broadcast_comment_and_reaction"));

    // "Назад": the page goes, Анна stays in the broadcast.
    ASSERT_TRUE(clickWidget(person, newestChild<QWidget>(shown, QStringLiteral("broadcast-back")), "Назад"));
    ASSERT_TRUE(processEventsUntil([&] { return !shown || !shown->isVisible(); })) << "Назад left the page open";
    // Checked at once, without a wait, right after the page has gone: closing it must not have
    // dropped the join.
    EXPECT_TRUE(service.joined()) << "going back left the broadcast";
    // The service must also learn that its page is no longer on screen, while it stays joined.
    EXPECT_TRUE(processEventsUntil([&] { return !service.screenVisible(); }));

    // Back on the page (no second join), then out of the broadcast.
    page = broadcastPageFromHeader(person, window, chat);
    ASSERT_TRUE(page);
    // Points the guard at the page now open; until here it followed the first one, which is hidden
    // or deleted.
    shown = page;
    ChannelBroadcastPrimaryControls *controls = shown->controls();
    ASSERT_TRUE(controls);
    ASSERT_TRUE(clickWidget(person, controls->control(QStringLiteral("Ещё")), "Ещё"));
    QAbstractButton *leaveRow = nullptr;
    // The row's object name is derived from the action, so the road does not repeat the string.
    const QString leaveName = broadcastMoreActionName(BroadcastMoreAction::leave);
    ASSERT_TRUE(processEventsUntil([&] { return (leaveRow = visibleOne<QAbstractButton>(window, leaveName)) != nullptr; }))
        << "the Ещё sheet has no leave row";
    person.shoot(QStringLiteral("broadcast_more_sheet"));
    ASSERT_TRUE(clickWidget(person, leaveRow, "Выйти из эфира"));
    ASSERT_TRUE(processEventsUntil([&] { return !shown || !shown->isVisible(); })) << "leaving kept the page open";
    // Awaited apart from the page's closing, since a closed page alone proves nothing: after
    // "Назад" the page was closed too, with the user still joined.
    EXPECT_TRUE(processEventsUntil([&] { return !service.joined(); })) << "the leave left Анна in the broadcast";

    if (chat->backButton()->isVisible()) {
        // Taken before the click, because going back may delete the chat screen and leave the raw
        // pointer dangling.
        const QPointer<ChatDetailScreen> chatShown(chat);
        ASSERT_TRUE(clickWidget(person, chat->backButton(), "the chat's back button"));
        EXPECT_TRUE(processEventsUntil([&] { return !chatShown || !chatShown->isVisible(); }))
            << "back did not close the chat";
    }
}

} // namespace velmina::testing
