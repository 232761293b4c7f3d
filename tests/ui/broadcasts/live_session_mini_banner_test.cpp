// The mini banners of a live broadcast and of a group call: which session
// each leads to and with which word, where they sit in one and in two
// panes, how they move, and what a tap opens.

#include "ui/broadcasts/live_session_mini_banner.h"
#include "ui/broadcasts/broadcast_screen.h"

#include "services/channel_broadcast_service.h"
#include "services/group_call_service.h"
#include "support/fake_clock.h"
#include "support/fake_group_call_room.h"
#include "support/test_support.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "theme/velmina_colors.h"
#include "ui/layout/live_session_mini_banner_placement.h"

#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <gtest/gtest.h>
#include <functional>

namespace velmina::testing {
namespace {

using namespace std::chrono_literals;

// The id follows the chat, so "c1" gives "b-c1", which the tap test expects back. The 21 viewers
// appear in the banner as "21 зритель".
Json broadcastOf(const QString &chatId, const char *status = "live")
{
    return Json{{"id", "b-" + chatId.toStdString()},
                {"chatId", chatId.toStdString()},
                {"status", status},
                {"title", "Вечерний эфир"},
                {"viewerCount", 21}};
}

// Ids follow the chat here too, "g-c1" for "c1". The three participants are what the banner counts
// until the user is in the room.
Json callOf(const QString &chatId, const char *status = "active")
{
    return Json{{"id", "g-" + chatId.toStdString()},
                {"chatId", chatId.toStdString()},
                {"status", status},
                {"participants", Json::array({"u1", "u2", "u3"})}};
}

// Joins the live broadcast through a server that lets in at once.
void joinBroadcast(ChannelBroadcastService &service, const Json &broadcast)
{
    // The answer comes from inside the request itself, so the join needs no network and no
    // waiting. The broadcast is captured by value because the service may keep this function after
    // the helper has returned.
    service.configure({.sendRequest = [broadcast](const QString &, const Json &, std::function<void(const Json &, int)> ack) {
        ack(Json{{"success", true}, {"broadcast", broadcast}}, 1);
    }});
    ASSERT_EQ(runTask(service.join(readText(broadcast, {"id"}))), std::nullopt);
}

// Joins the call's room through a server that lets in at once, answering
// with the call as given.
void joinRoom(GroupCallService &service, const Json &call, QString id = {})
{
    // The answer carries the call untouched, even one that lacks an id. Then the id to join by has
    // to come from the separate parameter.
    service.configure({.emit = [call](const QString &, const Json &, std::function<void(const Json &)> ack) {
        ack(Json{{"success", true}, {"call", call}, {"livekitUrl", "wss://127.0.0.1:1"}, {"token", "t"}});
    }});
    ASSERT_EQ(runTask(service.join(id.isEmpty() ? readText(call, {"id"}) : id)), std::nullopt);
}

// The order of the members matters: the clock and the rooms are handed to the services below them,
// so they must be built first and destroyed last.
struct Services {
    FakeClock clock;
    ChannelBroadcastService broadcasts{clock};
    FakeGroupCallRooms rooms;
    GroupCallService calls{clock, rooms.factory()};
};

const QString kHere = QStringLiteral("c1");
const QString kOther = QStringLiteral("c2");

// Only "c1" has a title. A chat without one makes the group call banner fall back to "Групповой
// звонок".
std::optional<QString> titleOfKnown(const QString &chatId)
{
    return chatId == kHere ? std::optional<QString>(QStringLiteral("Команда Velmina")) : std::nullopt;
}

TEST(LiveSessionMiniBanner, TheBroadcastBannerLeadsIntoTheSessionTakenPartInElseTheOpenChannelsLiveOne)
{
    struct Case {
        const char *name;
        std::function<void(Services &)> setUp;
        std::optional<QString> openChat;
        const char *label; // none: no banner
        const char *chat = nullptr;
    };
    // The rows spell out an order of choice. A joined broadcast comes first, whatever chat is
    // open, unless its own screen is showing. Without one, the open channel's live broadcast is
    // offered, but not to someone who is already in a group call.
    const Case cases[] = {
        {"nothing live", [](Services &) {}, kHere, nullptr},
        {"the open channel's live broadcast", [](Services &s) { s.broadcasts.applyBroadcastPayload(broadcastOf(kHere)); },
         kHere, "Войти", "c1"},
        {"the same with the chat closed", [](Services &s) { s.broadcasts.applyBroadcastPayload(broadcastOf(kHere)); },
         std::nullopt, nullptr},
        {"another channel's broadcast", [](Services &s) { s.broadcasts.applyBroadcastPayload(broadcastOf(kOther)); },
         kHere, nullptr},
        {"an ended broadcast", [](Services &s) { s.broadcasts.applyBroadcastPayload(broadcastOf(kHere, "ended")); },
         kHere, nullptr},
        {"joined, whatever chat is open", [](Services &s) { joinBroadcast(s.broadcasts, broadcastOf(kOther)); }, kHere,
         "Вернуться", "c2"},
        {"joined, no chat open", [](Services &s) { joinBroadcast(s.broadcasts, broadcastOf(kOther)); }, std::nullopt,
         "Вернуться", "c2"},
        {"joined, on the broadcast's own screen",
         [](Services &s) {
             joinBroadcast(s.broadcasts, broadcastOf(kOther));
             // Being joined alone would show the banner, as the two rows above prove; only the
             // visible screen takes it away.
             s.broadcasts.setScreenVisible(true);
         },
         kHere, nullptr},
        {"in a group call, the open channel's broadcast is not offered",
         [](Services &s) {
             // By itself this broadcast would be offered, as in the second row. Being in a room of
             // another chat is what holds it back.
             s.broadcasts.applyBroadcastPayload(broadcastOf(kHere));
             joinRoom(s.calls, callOf(kOther));
         },
         kHere, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh services for each row, so no session carries over into the next one.
        Services s;
        c.setUp(s);
        const bool joinedBefore = s.broadcasts.joined();
        const std::optional<ChannelBroadcastMiniBannerContent> shown =
            broadcastMiniBannerContent(s.broadcasts, s.calls, c.openChat);
        // Offering the open channel's broadcast joins nothing.
        EXPECT_EQ(s.broadcasts.joined(), joinedBefore);
        // Fatal on a mismatch, because the lines below open the optional. They also read the label
        // and the chat, which are null in the rows without a banner.
        ASSERT_EQ(shown.has_value(), c.label != nullptr);
        if (shown) {
            EXPECT_EQ(shown->actionLabel, QString::fromUtf8(c.label));
            EXPECT_EQ(shown->broadcast.chatId, QString::fromUtf8(c.chat));
            EXPECT_FALSE(shown->preview); // no feeds reach the banner
        }
    }
}

TEST(LiveSessionMiniBanner, TheGroupCallBannerLeadsIntoTheRoomElseTheOpenChatsActiveCall)
{
    struct Case {
        const char *name;
        std::function<void(Services &)> setUp;
        const char *label; // none: no banner
        qint64 count = 0;
        const char *title = nullptr;
        QString open = kHere;
    };
    // Mirrors the broadcast rules with one difference in the count: an offered call shows the
    // three participants of its payload, while the joined one shows 1, taken from the room and not
    // from the same payload.
    const Case cases[] = {
        {"the open chat's active call", [](Services &s) { s.calls.applyCall(callOf(kHere)); }, "Войти", 3,
         "Команда Velmina"},
        {"a call of a chat the list does not know",
         [](Services &s) {
             // Participants that are not a list count as 0 and do not keep the banner from
             // showing. The row opens "c2", which has no known title, so the general one appears.
             Json call = callOf(kOther);
             call["participants"] = "many";
             s.calls.applyCall(call);
         },
         "Войти", 0, "Групповой звонок", kOther},
        {"an ended call", [](Services &s) { s.calls.applyCall(callOf(kHere, "ended")); }, nullptr},
        {"joined to a broadcast, the open chat's call is not offered",
         [](Services &s) {
             // The call would be offered on its own, as the first row shows; the joined broadcast
             // suppresses the offer.
             joinBroadcast(s.broadcasts, broadcastOf(kOther));
             s.calls.applyCall(callOf(kHere));
         },
         nullptr},
        {"in the room of another chat's call", [](Services &s) { joinRoom(s.calls, callOf(kOther)); }, "Вернуться", 1,
         "Групповой звонок"},
        {"in the room while joined to a broadcast",
         [](Services &s) {
             // Unlike an offer, a room already joined keeps its banner beside a joined broadcast,
             // so there is a way back to the call.
             joinBroadcast(s.broadcasts, broadcastOf(kOther));
             joinRoom(s.calls, callOf(kHere));
         },
         "Вернуться", 1, "Команда Velmina"},
        {"in the room, on the call's own screen",
         [](Services &s) {
             joinRoom(s.calls, callOf(kHere));
             s.calls.setScreenVisible(true);
         },
         nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Services s;
        c.setUp(s);
        // The open chat is "c1" unless the row names another, so a joined call in "c2" shows that
        // the room wins over the open chat.
        const std::optional<GroupCallMiniBannerContent> shown =
            groupCallMiniBannerContent(s.broadcasts, s.calls, c.open, titleOfKnown);
        ASSERT_EQ(shown.has_value(), c.label != nullptr);
        if (shown) {
            EXPECT_EQ(shown->actionLabel, QString::fromUtf8(c.label));
            EXPECT_EQ(shown->participantCount, c.count);
            EXPECT_EQ(shown->title, QString::fromUtf8(c.title));
        }
    }
}

TEST(LiveSessionMiniBanner, ACallWithoutItsIdsShowsNoBanner)
{
    for (const char *missing : {"chatId", "id"}) {
        SCOPED_TRACE(missing);
        Services s;
        // The room's call as the server answered it.
        Json call = callOf(kHere);
        // Erases one id per pass, so each of the two is shown to be required by itself.
        call.erase(missing);
        // The id is passed explicitly, since in one of the passes the call no longer has its own.
        joinRoom(s.calls, call, QStringLiteral("g-c1"));
        // Rules out the other explanation for a missing banner, that the join did not succeed.
        ASSERT_TRUE(s.calls.isRoomConnected());
        EXPECT_FALSE(groupCallMiniBannerContent(s.broadcasts, s.calls, kHere, titleOfKnown).has_value());
    }
}

TEST(LiveSessionMiniBanner, ViewerCountsTakeTheirRussianForms)
{
    EXPECT_EQ(viewerCountLabel(1, QStringLiteral("ru")), QStringLiteral("1 зритель"));
    EXPECT_EQ(viewerCountLabel(3, QStringLiteral("ru")), QStringLiteral("3 зрителя"));
    // 11 ends in one but takes the plural form, while 21 goes back to the singular. A rule that
    // looked at the last digit alone would get one of them wrong.
    EXPECT_EQ(viewerCountLabel(11, QStringLiteral("ru")), QStringLiteral("11 зрителей"));
    EXPECT_EQ(viewerCountLabel(21, QStringLiteral("ru")), QStringLiteral("21 зритель"));
    EXPECT_EQ(viewerCountLabel(0, QStringLiteral("ru")), QStringLiteral("0 зрителей"));
}

TEST(LiveSessionMiniBanner, PlacementPutsItUnderTheHeaderInOnePaneAndAtTheCornerInTwo)
{
    // One pane leaves 12 on both sides, so 400 gives a width of 376, and the top sits at the
    // header offset. A top margin is added to that offset: 24 + 64 is 88 in the next line.
    EXPECT_EQ(liveSessionMiniBannerRect({400, 760}, {}, 64), QRectF(12, 64, 376, 52));
    EXPECT_EQ(liveSessionMiniBannerRect({400, 760}, QMarginsF(0, 24, 0, 0), 64), QRectF(12, 88, 376, 52));
    EXPECT_EQ(liveSessionMiniBannerRect({400, 760}, {}, 104), QRectF(12, 104, 376, 52));
    // In two panes the banner is 360 wide and stands 20 from the right and bottom edges: 1200 − 20
    // − 360 is 820 and 800 − 20 − 52 is 728. The header offset of 104 plays no part.
    EXPECT_EQ(liveSessionMiniBannerRect({1200, 800}, {}, 104), QRectF(820, 728, 360, 52));
    // Two panes need 600 wide and 500 high.
    EXPECT_EQ(liveSessionMiniBannerRect({600, 499}, {}, 64), QRectF(12, 64, 576, 52));
    // Both bounds are inclusive, and the same sums give 600 − 20 − 360 = 220 and 500 − 20 − 52 =
    // 428.
    EXPECT_EQ(liveSessionMiniBannerRect({600, 500}, {}, 64), QRectF(220, 428, 360, 52));
    // A chat's composer 64 high at the bottom of two panes: the banner
    // stands 20 above it, never higher than under the header; one pane
    // ignores it.
    EXPECT_EQ(liveSessionMiniBannerRect({1200, 800}, {}, 64, 64), QRectF(820, 664, 360, 52));
    // The composer of 64 gave 800 − 64 − 20 − 52 = 664. One of 5000 would push the banner far
    // above the window, so its top stops at the header offset of 64.
    EXPECT_EQ(liveSessionMiniBannerRect({1200, 800}, {}, 64, 5000), QRectF(820, 64, 360, 52));
    EXPECT_EQ(liveSessionMiniBannerRect({400, 760}, {}, 64, 64), QRectF(12, 64, 376, 52));

    QWidget root;
    // Built after the widget it is attached to, and so destroyed before it.
    LiveSessionMiniBannerPlacement placement(&root);
    EXPECT_EQ(LiveSessionMiniBannerPlacement::of(&root), &placement);
    std::vector<double> told;
    QObject::connect(&placement, &LiveSessionMiniBannerPlacement::headerOffsetChanged, [&](double o) { told.push_back(o); });
    placement.setHeaderOffset(64); // unchanged: nothing told
    placement.setHeaderOffset(104);
    placement.setChatList(true, 150); // the list in front wins
    placement.setHeaderOffset(64);    // a page's write waits behind it
    placement.setChatList(false, 150);
    placement.resetOffset();
    // The first write repeats the starting value and stays silent. Then 104 and the list's 150 are
    // told. The page's 64 is only remembered, and is told when the list leaves the front; the 104
    // it replaced never comes back. The reset finds 64 already in force and adds nothing.
    EXPECT_EQ(told, (std::vector<double>{104, 150, 64}));
    EXPECT_EQ(placement.headerOffset(), 64);
}

// A themed window with the placement, over a page of rows.
struct BannerWindow {
    explicit BannerWindow(Services &s, QSize size, const QString &theme = QStringLiteral("light"), bool reduced = false)
        : services(s)
    {
        (new MediaSettings(&root))->setReducedMotion(reduced);
        (new ThemeController(&root))->setThemeKey(theme);
        // The objects made here are never deleted by hand; they hang on the root and go with it.
        placement = new LiveSessionMiniBannerPlacement(&root);
        // Made before any overlay: Qt stacks later siblings on top, so the banners end up over the
        // page.
        page = new PageStandIn(&root);
        root.resize(size);
        // No layout manages the page, so its size is set by hand here and again in resize().
        page->setGeometry(root.rect());
    }
    // Call it before show(): Qt does not show a child that is added to a parent already visible.
    // The root owns the overlay, so the pointer is good for as long as the window lives.
    LiveSessionMiniBannerOverlay *overlay(LiveSessionMiniBanner::Kind kind)
    {
        // The open chat is passed as a function, so the overlay reads the current value when it
        // rebuilds. The two openers only write down what they were given, which lets a test check
        // a tap without a real screen.
        return new LiveSessionMiniBannerOverlay(
            kind,
            {.broadcasts = services.broadcasts,
             .calls = services.calls,
             .clock = services.clock,
             .openChatId = [this] { return openChat; },
             .chatTitle = titleOfKnown,
             .openBroadcast = [this](const ChannelBroadcast &b) { opened << QStringLiteral("broadcast %1 %2").arg(b.chatId, b.id); },
             .openGroupCall = [this](const QString &chat, const QString &call) {
                 opened << QStringLiteral("call %1 %2").arg(chat, call);
             }},
            &root);
    }
    void show()
    {
        root.show();
        // Runs the pending show and layout events, so that geometry and visibility can be checked
        // right after the call.
        QCoreApplication::processEvents();
    }
    void resize(QSize size)
    {
        root.resize(size);
        page->setGeometry(root.rect());
        QCoreApplication::processEvents();
    }

    // Rows under a header, so the banner is seen over a page.
    class PageStandIn final : public QWidget {
    public:
        using QWidget::QWidget;

    protected:
        void paintEvent(QPaintEvent *) override
        {
            const VelminaColors &colors = VelminaColors::of(this);
            QPainter p(this);
            p.fillRect(rect(), colors.bgBody);
            p.fillRect(QRect(0, 0, width(), 60), colors.raised());
            p.setPen(colors.textMain);
            p.drawText(QRect(16, 0, width(), 60), Qt::AlignVCenter, QStringLiteral("Velmina"));
            // One row per 72 px: a circle and two bars. The bars start at 80 and are at most 220
            // and 160 wide; in a narrower window they shrink to end 20 px before the right edge.
            for (int y = 130; y < height(); y += 72) {
                p.setPen(Qt::NoPen);
                p.setBrush(colors.subtle());
                p.drawEllipse(QRect(14, y, 52, 52));
                p.drawRoundedRect(QRect(80, y + 8, std::min(width() - 100, 220), 14), 7, 7);
                p.drawRoundedRect(QRect(80, y + 30, std::min(width() - 100, 160), 12), 6, 6);
            }
        }
    };

    // The overlays work on these services until the root is gone, so a test declares its services
    // before the window.
    Services &services;
    QWidget root;
    LiveSessionMiniBannerPlacement *placement = nullptr;
    QWidget *page = nullptr;
    // A plain variable that announces no change: after setting it, a test has to call rebuild() on
    // the overlay it is checking.
    std::optional<QString> openChat = kHere;
    QStringList opened;
};

TEST(LiveSessionMiniBanner, TheOverlayShowsAndHidesWithTheSessionAndATapOpensItsScreen)
{
    Services s;
    BannerWindow w(s, {400, 760});
    // Two overlays share one window, one for each kind, so a session of one kind can be seen to
    // leave the other banner alone.
    LiveSessionMiniBannerOverlay *broadcast = w.overlay(LiveSessionMiniBanner::Kind::broadcast);
    LiveSessionMiniBannerOverlay *call = w.overlay(LiveSessionMiniBanner::Kind::groupCall);
    w.show();
    EXPECT_FALSE(broadcast->banner()->isVisible());
    EXPECT_FALSE(call->banner()->isVisible());
    EXPECT_EQ(broadcast->banner()->objectName(), QStringLiteral("broadcast-mini-banner"));
    EXPECT_EQ(call->banner()->objectName(), QStringLiteral("group-call-mini-banner"));

    s.broadcasts.applyBroadcastPayload(broadcastOf(kHere));
    // Neither rebuild() nor event processing comes in between: the overlay follows the service
    // within the call itself.
    ASSERT_TRUE(broadcast->banner()->isVisible());
    EXPECT_EQ(broadcast->banner()->look().title, QStringLiteral("Вечерний эфир"));
    EXPECT_EQ(broadcast->banner()->look().subtitle, QStringLiteral("LIVE · 21 зритель"));
    EXPECT_EQ(broadcast->banner()->look().actionLabel, QStringLiteral("Войти"));
    EXPECT_EQ(broadcast->banner()->geometry(), QRect(12, 64, 376, 52));
    // The point is in the banner's own coordinates, and 26 is half of its height of 52. This tap
    // lands near the left end and the one on the call banner at 300, so the bar answers well away
    // from its middle.
    QTest::mouseClick(broadcast->banner(), Qt::LeftButton, {}, QPoint(20, 26));
    EXPECT_EQ(w.opened, QStringList{QStringLiteral("broadcast c1 b-c1")});
    // A tap only hands the broadcast to the opener; joining is left to what the opener does.
    EXPECT_FALSE(s.broadcasts.joined());

    // The chat closes: nothing to offer.
    w.openChat.reset();
    // The service has not changed, so nothing else would make the overlay look at the open chat
    // again.
    broadcast->rebuild();
    EXPECT_FALSE(broadcast->banner()->isVisible());

    // The call arrives while no chat is open and so is not offered yet. It shows after "c2" is
    // opened and the overlay rebuilt.
    s.calls.applyCall(callOf(kOther));
    w.openChat = kOther;
    call->rebuild();
    ASSERT_TRUE(call->banner()->isVisible());
    EXPECT_EQ(call->banner()->look().subtitle, QStringLiteral("Групповой звонок · 3 участников"));
    QTest::mouseClick(call->banner(), Qt::LeftButton, {}, QPoint(300, 26));
    EXPECT_EQ(w.opened.last(), QStringLiteral("call c2 g-c2"));
    // A press that leaves the bar before its release opens nothing.
    QTest::mousePress(call->banner(), Qt::LeftButton, {}, QPoint(300, 26));
    // 90 lies below the bar, which is 52 high. Qt still delivers the release to the widget that
    // took the press, so the bar has to check the position itself.
    QTest::mouseRelease(call->banner(), Qt::LeftButton, {}, QPoint(300, 90));
    EXPECT_EQ(w.opened.size(), 2);
    // The flag alone hides the banner; the call is still active and its chat still open.
    s.calls.setScreenVisible(true);
    EXPECT_FALSE(call->banner()->isVisible());
}

TEST(LiveSessionMiniBanner, ItMovesToTheCornerIn240msAndFollowsTheHeaderOffset)
{
    Services s;
    BannerWindow w(s, {400, 760});
    LiveSessionMiniBannerOverlay *overlay = w.overlay(LiveSessionMiniBanner::Kind::broadcast);
    w.show();
    joinBroadcast(s.broadcasts, broadcastOf(kOther));
    QWidget *banner = overlay->banner();
    ASSERT_TRUE(banner->isVisible());
    // The first appearance is not animated: the banner stands at its place before the clock has
    // moved at all.
    EXPECT_EQ(banner->geometry(), QRect(12, 64, 376, 52));
    EXPECT_EQ(overlay->banner()->look().actionLabel, QStringLiteral("Вернуться"));

    // A page with a taller header: 40 px lower, in 240 ms.
    w.placement->setHeaderOffset(104);
    // The target changes at once while the geometry follows it over time, so the two are checked
    // separately.
    EXPECT_EQ(overlay->targetRect(), QRectF(12, 104, 376, 52));
    // Motion runs on the fake clock, so 120 ms is exactly half of the 240 and no real waiting is
    // involved. Half of the 40 px way would be 84, and the banner has to be past it.
    s.clock.advance(120ms);
    EXPECT_GT(banner->y(), 64 + 20); // ease-out: past half way at half time
    EXPECT_LT(banner->y(), 104);
    s.clock.advance(120ms);
    EXPECT_EQ(banner->geometry(), QRect(12, 104, 376, 52));

    // A resize within one pane follows at once.
    w.resize({500, 760});
    // 500 less 12 on both sides is 476. No clock step comes before the check, so a change of width
    // within one pane is applied directly.
    EXPECT_EQ(banner->geometry(), QRect(12, 104, 476, 52));

    // Past the two-pane threshold: to the corner, in 240 ms.
    w.resize({1200, 800});
    EXPECT_EQ(overlay->targetRect(), QRectF(820, 728, 360, 52));
    // Right after the resize the banner is still at its old place; the move begins there.
    EXPECT_EQ(banner->geometry(), QRect(12, 104, 476, 52));
    s.clock.advance(200ms);
    EXPECT_NE(banner->geometry(), QRect(820, 728, 360, 52));
    // The way runs from 12 to 820. With 40 ms left the banner is past 700 but has not arrived, so
    // it neither jumps nor lags behind.
    EXPECT_GT(banner->x(), 700);
    s.clock.advance(40ms);
    EXPECT_EQ(banner->geometry(), QRect(820, 728, 360, 52));
    // The header's offset means nothing in two panes.
    w.placement->setHeaderOffset(64);
    // A full animation's time passes first, so a move started by mistake would have ended and
    // would show in the geometry.
    s.clock.advance(240ms);
    EXPECT_EQ(banner->geometry(), QRect(820, 728, 360, 52));

    // Reduced motion: it jumps.
    Services r;
    // Its own services and window, so the sessions and the placement of the first part play no
    // role here.
    BannerWindow still(r, {400, 760}, QStringLiteral("light"), true);
    LiveSessionMiniBannerOverlay *jumping = still.overlay(LiveSessionMiniBanner::Kind::broadcast);
    still.show();
    joinBroadcast(r.broadcasts, broadcastOf(kOther));
    still.placement->setHeaderOffset(104);
    // The clock of this second set never advances, so only a jump can bring the banner to 104.
    EXPECT_EQ(jumping->banner()->geometry(), QRect(12, 104, 376, 52));
}

TEST(LiveSessionMiniBanner, Pictures)
{
    for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
        for (const QSize size : {QSize(400, 760), QSize(1200, 800)}) {
            for (const auto kind : {LiveSessionMiniBanner::Kind::broadcast, LiveSessionMiniBanner::Kind::groupCall}) {
                Services s;
                // Reduced motion is on, so a picture cannot catch a banner halfway through a move.
                BannerWindow w(s, size, theme, true);
                LiveSessionMiniBannerOverlay *overlay = w.overlay(kind);
                w.show();
                // The broadcast is joined, in a chat other than the open one, while the call is
                // only offered in the open chat. The pictures therefore show both action words,
                // "Вернуться" and "Войти".
                if (kind == LiveSessionMiniBanner::Kind::broadcast)
                    joinBroadcast(s.broadcasts, broadcastOf(kOther));
                else
                    s.calls.applyCall(callOf(kHere));
                // Fatal, so that no picture is saved of a window without its banner.
                ASSERT_TRUE(overlay->banner()->isVisible());
                QCoreApplication::processEvents();
                // Kind, width and theme are all in the name, so the eight pictures do not
                // overwrite one another.
                saveScreenshot(&w.root, QStringLiteral("mini_banner_%1_%2_%3")
                                            .arg(kind == LiveSessionMiniBanner::Kind::broadcast ? QStringLiteral("broadcast")
                                                                                                 : QStringLiteral("group_call"))
                                            .arg(size.width())
                                            .arg(theme));
            }
        }
    }
}

} // namespace
} // namespace velmina::testing
