/*
 * Sends simulated mouse, wheel, tooltip and accessibility events to a list of chat bubbles and
 * checks what comes out. In the fixture, JSON messages become BubbleInputs, which become one row
 * for the renderer and one for the list; after layout, the renderer's named hit targets give the
 * points to click. BubbleInteractions turns the events into calls on FakeActions, which writes
 * them down, or into dialogs on the overlay host. Much of that work runs in coroutines or ends
 * with a closing animation, so tests pump the event loop until a condition holds or move the fake
 * clock. Other tests call the link, button, card and renderer functions directly.
 */
#include "config/site_hosts.h"
#include "support/fake_clock.h"
#include "support/test_support.h"
#include "ui/bubbles/bubble_interactions.h"
#include "ui/bubbles/bubble_head_actions.h"
#include "ui/bubbles/bubble_media_parts.h"
#include "ui/bubbles/bubble_row_renderer.h"
#include "ui/bubbles/message_records.h"
#include "ui/bubbles/link_card_store.h"
#include "ui/bubbles/sticker_pack_card_store.h"
#include "ui/message_list/message_list_view.h"
#include "theme/media_settings.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/velmina_dialog.h"

#include <QtCore/QTimer>
#include <QtCore/QVariantAnimation>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <qcoro/qcorotimer.h>
#include <QtTest/QTest>
#include <QtWidgets/QMenu>
#include <QtWidgets/QToolTip>
#include <QtGui/QAccessible>
#include <QtGui/QWheelEvent>
#include <gtest/gtest.h>

using namespace velmina;
using velmina::testing::FakeClock;
using velmina::testing::processEventsUntil;
using velmina::testing::record;
using velmina::testing::runTask;

namespace {

// Records the address before answering, so a refused launch still shows up in `launched`. An empty
// list therefore means the launcher was not asked at all.
class RecordingLauncher final : public UrlLauncher {
public:
    std::vector<QUrl> launched;
    bool refuse = false;
    bool launch(const QUrl &url, LaunchMode) override
    {
        launched.push_back(url);
        return !refuse;
    }
};

// Stands in for the application behind the bubbles. The overrides note their arguments in lists
// that grow over the whole test, so tests that run several cases clear the lists between them. The
// coroutine overrides finish without suspending, except searchGlobal when yieldOnSearch is set.
class FakeActions final : public BubbleActions {
public:
    // Can be changed while a search is still out, which is how a switch of account is simulated.
    QString userId = QStringLiteral("me");
    // The handle lookups read "users" and "chats" arrays from this object; the default has
    // neither.
    Json searchAnswer = Json::object();
    Json mentionAnswer = Json::object();
    QStringList searches, profiles, sent, stories, snacks, revoked, callbacks, copied;
    std::vector<std::pair<QString, QString>> chats;
    RecordingLauncher recorder;

    QString currentUserId() const override { return userId; }
    // When false, a search is answered within the calling statement. When true, the caller gets
    // control back before the answer exists and can change the state in between.
    bool yieldOnSearch = false;
    QCoro::Task<Json> searchGlobal(QString query) override
    {
        searches << query;
        if (yieldOnSearch) {
            // The answer comes on a later turn of the event loop.
            QTimer turn;
            // A single shot with interval 0 fires when the event loop next runs. The timer is a
            // local of the coroutine, so it lives in the coroutine's frame and survives the
            // suspension.
            turn.setSingleShot(true);
            turn.start(0);
            co_await turn;
        }
        // Read after the wait, so the caller gets the answer that is set at that moment, not the
        // one from the time of the call.
        co_return searchAnswer;
    }
    // Gives the same answer whatever handle is asked for, so a test has to set mentionAnswer to
    // suit the chat it looks up.
    QCoro::Task<Json> openMention(QString) override { co_return mentionAnswer; }
    void openProfile(const QString &id) override { profiles << id; }
    void openChat(const QString &chatId, const QString &title) override { chats.emplace_back(chatId, title); }
    void sendText(const QString &, const QString &text) override { sent << text; }
    void openStory(const QString &id) override { stories << id; }
    // Returns an empty optional, which the caller takes as success: the revocation test expects
    // the snack "Сессия завершена" after it.
    QCoro::Task<std::optional<QString>> revokeSession(QString id) override
    {
        revoked << id;
        co_return std::nullopt;
    }
    // Keeps the action and drops the other arguments. A button without an action is noted as a
    // null string, so the size of the list still counts the callback even though the entry holds
    // no text.
    void sendBotCallback(const std::optional<QString> &action, const QString &, const QString &, const QString &,
                         const QString &) override
    {
        callbacks << action.value_or(QString());
    }
    void copyToClipboard(const QString &text) override { copied << text; }
    // The point is in global screen coordinates, as the avatar and photo test compares it with a
    // mapToGlobal result.
    std::vector<std::pair<QString, QPoint>> messageActions;
    void openMessageActions(const QString &id, QPoint at) override { messageActions.emplace_back(id, at); }
    QStringList queries;
    void switchInlineQuery(const QString &, const QString &query) override { queries << query; }
    QString serviceOrigin() const override { return QStringLiteral("https://velmina.test"); }
    void showSnack(const QString &text) override { snacks << text; }
    UrlLauncher &launcher() override { return recorder; }
    // The media calls share one list, so a test can check their order across kinds as well as
    // their arguments.
    QStringList media; // "viewer:<url>", "view-once:<id>:<seconds>", "cancel:<id>", "pause:<id>", "retry:<id>"
    void openMediaViewer(const MediaViewerRequest &request) override { media << "viewer:" + request.url; }
    void openViewOnce(const MessagePtr &message, qint64 seconds) override
    {
        media << QStringLiteral("view-once:%1:%2").arg(message->id).arg(seconds);
    }
    void cancelUpload(const QString &id) override { media << "cancel:" + id; }
    void toggleUploadPause(const QString &id) override { media << "pause:" + id; }
    void retryUpload(const QString &id) override { media << "retry:" + id; }
    QStringList jumps, reports, comments, viewers, sourceAsks, chatsLooked;
    // Refuses by default, so a test that expects a forward to lead somewhere has to set an answer
    // with "success" true.
    Json sourceAnswer{{"success", false}};
    // ensureChatKnown answers true for the ids in this set; a chat missing here counts as not
    // reachable.
    QSet<QString> knownChats;
    void jumpToMessage(const QString &id) override { jumps << id; }
    void reportMessage(const QString &id) override { reports << id; }
    void openComments(const QString &id) override { comments << id; }
    void openViewers(const QString &id) override { viewers << id; }
    QCoro::Task<Json> forwardSource(QString id) override
    {
        sourceAsks << id;
        co_return sourceAnswer;
    }
    QCoro::Task<bool> ensureChatKnown(QString chatId) override
    {
        chatsLooked << chatId;
        co_return knownChats.contains(chatId);
    }
};

// Builds the smallest text message the tests use. It has no sender, so tests that need an avatar,
// a profile or a bot add one themselves.
Json textMessage(const QString &id, const QString &content)
{
    return Json{{"_id", toStd(id)}, {"type", "text"}, {"content", toStd(content)}};
}

// A list of bubbles in a window with an overlay host for the dialogs.
struct BubbleListFixture : ::testing::Test {
    // Members are built from top to bottom and destroyed in reverse. `interactions` is given the
    // list, the renderer and the actions, so it is declared after them and goes first. The clock
    // comes before the root because the overlay host, a child of the root, works with it. Keep
    // this order when adding members.
    FakeClock clock;
    QWidget root;
    // The lambda runs as part of the member's initialisation, so reduced motion is already on when
    // the overlay host and the list are built. The test of the moving fold switches it off for
    // itself.
    MediaSettings *media = [this] {
        // Layers open and close at once.
        auto *settings = new MediaSettings(&root);
        settings->setReducedMotion(true);
        return settings;
    }();
    OverlayHost *overlays = new OverlayHost(&root, clock);
    MessageListView *list = new MessageListView(&root);
    BubbleRowRenderer renderer;
    FakeActions actions;
    BubbleInteractions interactions{*list, renderer, actions};

    // Index 0 is the first message passed, that is the newest. The rows count as messages of
    // others in a private chat; a test that needs other settings fills BubbleInputs and calls
    // showRows.
    void show(const std::vector<Json> &messagesNewestFirst)
    {
        std::vector<BubbleInputs> inputs;
        for (const Json &message : messagesNewestFirst)
            inputs.push_back({.message = record(message), .chatType = QStringLiteral("private")});
        showRows(inputs);
    }
    // Builds two parallel lists in the same order, since index i has to mean the same message to
    // the renderer and to the list. Rows start at revision 1 on every call, so showing an edited
    // message under the same id needs a further list->setRows with a higher revision before it
    // counts as changed.
    void showRows(const std::vector<BubbleInputs> &inputsNewestFirst)
    {
        std::vector<BubbleRow> rows;
        std::vector<MessageListRow> listRows;
        for (const BubbleInputs &inputs : inputsNewestFirst) {
            rows.push_back({false, {}, inputs});
            listRows.push_back({inputs.message->id, 1});
        }
        // The renderer gets its look and its rows before the list gets its own, because the list
        // measures rows through the renderer by index.
        renderer.setEnvironment({}, QFont(QStringLiteral("DejaVu Sans")));
        renderer.setRows(std::move(rows));
        list->setRenderer(&renderer);
        list->setRows(std::move(listRows));
        root.resize(500, 400);
        list->resize(500, 400);
        root.show();
        // Lays out within this call, so row rectangles are current and pointOf can be used on the
        // next line without pumping events.
        list->layoutNow();
    }
    // The centre of a text target of a row, in viewport coordinates.
    QPoint pointOf(int index, const QString &prefix)
    {
        // Returns the first target whose name begins with the prefix, in the renderer's order. A
        // short prefix such as "spoiler:" takes the first of several, while "tile:2" or
        // "keyboard:0:1" names one. The result holds for the current layout, so take it again
        // after anything that can move the row.
        const QRectF rect = list->rowRect(index);
        for (const auto &target : renderer.hitTargets(index, list->rows()[static_cast<std::size_t>(index)], rect))
            if (target.name.startsWith(prefix))
                return target.rect.center().toPoint();
        // Marks the test as failed but lets it go on with the point (0, 0), so failures reported
        // after this one may merely follow from it.
        ADD_FAILURE() << "no target " << prefix.toStdString();
        return {};
    }
    // The dialog of the top layer that is not closing.
    VelminaAlertDialog *openDialog() const
    {
        // Looks at the top layer alone. The result is also null when that layer holds something
        // other than an alert dialog, such as a notice.
        OverlayLayer *layer = overlays->topLayer();
        return layer ? layer->findChild<VelminaAlertDialog *>() : nullptr;
    }
    // Needs an open dialog, as the result of openDialog() is used unchecked; callers first wait
    // until there is one. A button matches by its accessible name or by its text.
    void press(const QString &label)
    {
        for (auto *action : openDialog()->findChildren<VelminaDialogAction *>())
            if (action->accessibleName() == label || action->text() == label) {
                // The click starts the closing, the fake second carries the layer past its
                // animation, and processEvents delivers what was posted. Tests rely on this when
                // they expect no open dialog right after press().
                action->click();
                // The layer answers once its closing animation has run.
                clock.advance(std::chrono::seconds(1));
                QCoreApplication::processEvents();
                // Leaves the loop at once: the closing may have deleted the buttons the list still
                // points at, and a second match must not be clicked.
                return;
            }
        ADD_FAILURE() << "no action " << label.toStdString();
    }
};

} // namespace

TEST_F(BubbleListFixture, EqualSpoilersRevealTogetherEvenWhileLinksAreInert)
{
    // Text between double bars becomes a spoiler and the bare address becomes a "token:" target.
    // Both spoilers hold the same word, so the state has a single entry for the two of them.
    show({textMessage(QStringLiteral("m1"), QStringLiteral("||тайна|| и ||тайна|| https://example.org"))});
    interactions.setLinksEnabled(false);
    // Hits the first spoiler. The set then holds the text itself rather than a position, which is
    // why the other occurrence opens with it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, pointOf(0, QStringLiteral("spoiler:")));
    EXPECT_EQ(renderer.stateOf(QStringLiteral("m1")).revealedSpoilers, QSet<QString>{QStringLiteral("тайна")});
    // Spoilers show the hand even so; the inert link does not.
    QTest::mouseMove(list->viewport(), pointOf(0, QStringLiteral("spoiler:")));
    EXPECT_EQ(list->viewport()->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(list->viewport(), pointOf(0, QStringLiteral("token:")));
    EXPECT_EQ(list->viewport()->cursor().shape(), Qt::ArrowCursor);
    // The link does not react, no dialog opens.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, pointOf(0, QStringLiteral("token:")));
    // Link handling can finish on a later turn of the event loop, so one round of events runs
    // before the absence of a dialog is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(openDialog(), nullptr);
    // The second spoiler of the same text hides both.
    const QRectF row = list->rowRect(0);
    // Revealed spoilers keep their "spoiler:" targets, and that is what makes a later click able
    // to hide them. Clicking the second one removes the shared entry, so the set becomes empty.
    std::vector<QPoint> spoilers;
    for (const auto &target : renderer.hitTargets(0, list->rows()[0], row))
        if (target.name.startsWith(QStringLiteral("spoiler:")))
            spoilers.push_back(target.rect.center().toPoint());
    ASSERT_EQ(spoilers.size(), 2u);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, spoilers[1]);
    EXPECT_TRUE(renderer.stateOf(QStringLiteral("m1")).revealedSpoilers.isEmpty());
}

// A sideways wheel, or an upright one with Shift, over a code block whose
// lines run past it scrolls the block as far as its end and no further, and
// so does its thumb; an upright wheel alone is the list's; a new text starts
// at the beginning.
TEST_F(BubbleListFixture, CodeBlocksScrollSidewaysUnderTheWheel)
{
    // The code line is 13 characters of "let answer = ", 120 digits and a semicolon, 134 in total,
    // which is far wider than the 500 pixel list and so has something to scroll.
    const QString code = QStringLiteral("```\nlet answer = %1;\n```").arg(QString(120, QLatin1Char('4')));
    show({textMessage(QStringLiteral("m1"), code)});
    const QPoint at = pointOf(0, QStringLiteral("code:"));
    // Sends one wheel event with the given angle steps and no pixel steps, then returns the offset
    // of the message's first code block. value(0) gives 0 when the block has no entry yet, which
    // is the same as standing at the start.
    const auto wheel = [&](QPoint steps, Qt::KeyboardModifiers modifiers = {}) {
        QWheelEvent event(at, list->viewport()->mapToGlobal(at), QPoint(), steps, Qt::NoButton, modifiers,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(list->viewport(), &event);
        return renderer.stateOf(QStringLiteral("m1")).codeScroll.value(0);
    };
    EXPECT_EQ(wheel({0, -120}), 0) << "an upright wheel scrolls the list, not the code";
    // One notch of 120 moves the block by 48, and a negative sideways step moves towards the end
    // of the line. With the next two lines the offset goes 0, 48, 96 and back to 48.
    EXPECT_EQ(wheel({-120, 0}), 48);
    EXPECT_EQ(wheel({0, -120}, Qt::ShiftModifier), 96);
    EXPECT_EQ(wheel({120, 0}), 48);
    double furthest = 0;
    // A hundred notches ask for 4800 pixels, more than the line has left, so the last value shows
    // where the scrolling stops.
    for (int i = 0; i < 100; ++i)
        furthest = wheel({-120, 0});
    // Asks for the layout at the viewport's own width, so the measures are those of the row on
    // screen.
    const auto layout = renderer.layoutAt(0, list->rows()[0], list->viewport()->width());
    ASSERT_EQ(layout->text->codeScrollers().size(), 1u);
    EXPECT_DOUBLE_EQ(furthest, layout->text->codeScrollers()[0].maxOffset);
    // Goes back past the start to check that the offset stops at 0. It also puts the thumb at the
    // left end, which the drag below starts from.
    for (int i = 0; i < 100; ++i)
        wheel({120, 0});
    EXPECT_EQ(wheel({120, 0}), 0);

    // The thumb under the lines drags them: from one end of its track to
    // the other is the whole way; a press elsewhere on the block is not a drag.
    const MessageTextLayout::CodeScroller scroller = layout->text->codeScrollers()[0];
    const QPointF origin = list->rowRect(0).topLeft() + layout->textOrigin;
    // At offset 0 the thumb begins at the left end of its track, so its middle lies half a thumb's
    // width further in. The layout's numbers are relative to the text, so `origin` moves them into
    // the viewport.
    const QPoint thumb = (origin + QPointF(scroller.track.left() + scroller.thumb / 2, scroller.track.center().y())).toPoint();
    // The thumb can move by the track's width less its own; that way stands for the whole range
    // from 0 to maxOffset.
    const double travel = scroller.track.width() - scroller.thumb;
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, thumb);
    QTest::mouseMove(list->viewport(), thumb + QPoint(int(travel / 2), 0));
    // One pixel of the thumb is worth maxOffset / travel of scrolling. The drag is cut to whole
    // pixels, so the result may be off by about that much, and 1 more is allowed for rounding.
    EXPECT_NEAR(renderer.stateOf(QStringLiteral("m1")).codeScroll.value(0), scroller.maxOffset / 2,
                scroller.maxOffset / travel + 1);
    // Pulls 40 pixels past the end of the track. The offset has to stop at maxOffset instead of
    // following the pointer.
    QTest::mouseMove(list->viewport(), thumb + QPoint(int(travel) + 40, 0));
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, thumb + QPoint(int(travel) + 40, 0));
    EXPECT_DOUBLE_EQ(renderer.stateOf(QStringLiteral("m1")).codeScroll.value(0), scroller.maxOffset);
    QTest::mouseMove(list->viewport(), thumb);
    EXPECT_DOUBLE_EQ(renderer.stateOf(QStringLiteral("m1")).codeScroll.value(0), scroller.maxOffset)
        << "the drag ended with the release";
    // The middle of the code block, away from the thumb. The same press, move and release made
    // here must leave the offset where the thumb left it.
    const QPoint lines = at;
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, lines);
    QTest::mouseMove(list->viewport(), lines - QPoint(100, 0));
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, lines - QPoint(100, 0));
    EXPECT_DOUBLE_EQ(renderer.stateOf(QStringLiteral("m1")).codeScroll.value(0), scroller.maxOffset);
    // An edit of the message puts its code back at the start.
    renderer.setRows({{false, {}, {.message = record(textMessage(QStringLiteral("m1"), code + QStringLiteral("!"))),
                                   .chatType = QStringLiteral("private")}}});
    // The higher revision tells the list that the row has changed, so the edited code is laid out
    // anew.
    list->setRows({{QStringLiteral("m1"), 2}});
    list->layoutNow();
    // repaint() paints within the call, unlike update(), so the new text has been drawn by the
    // time the state is read.
    list->viewport()->repaint();
    EXPECT_TRUE(renderer.stateOf(QStringLiteral("m1")).codeScroll.isEmpty());
}

// A click on a group sender's avatar opens the profile; a channel's avatar
// and a plain click on a bubble do nothing; the photo button opens the
// actions at its own centre, whatever the pointer.
TEST_F(BubbleListFixture, AvatarAndPhotoButtonAct)
{
    // The rows are passed newest first: the channel post is row 0, the photo row 1 and Anna's
    // group message row 2.
    Json fromAnna = textMessage(QStringLiteral("m1"), QStringLiteral("привет"));
    fromAnna["sender"] = Json{{"_id", "u-anna"}};
    Json photo{{"_id", "m2"}, {"type", "image"}, {"fileUrl", "/f/1.jpg"}, {"sender", Json{{"_id", "me"}}}};
    Json post = textMessage(QStringLiteral("m3"), QStringLiteral("пост"));
    // The same sender as in the group message, so a profile opened from the channel would appear
    // as a second "u-anna" in the list.
    post["sender"] = Json{{"_id", "u-anna"}};
    showRows({
        {.message = record(post), .senderName = QStringLiteral("Анна"), .chatType = QStringLiteral("channel"), .widthFactor = 1.0},
        {.message = record(photo), .isMine = true, .chatType = QStringLiteral("group"), .mediaActionsEnabled = true},
        {.message = record(fromAnna), .senderName = QStringLiteral("Анна"), .chatType = QStringLiteral("group")}});

    // The bubble is clicked before the avatar, so the single profile found afterwards shows that
    // the first click opened none.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, pointOf(2, QStringLiteral("bubble")));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, pointOf(2, QStringLiteral("avatar")));
    EXPECT_EQ(actions.profiles, QStringList{QStringLiteral("u-anna")});
    EXPECT_TRUE(actions.messageActions.empty());

    const QPoint button = pointOf(1, QStringLiteral("media-actions"));
    // Clicks 15 pixels away from the button's centre on both axes. Without the offset, the check
    // below could not tell the button's centre from the pointer's position.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, button + QPoint(15, -15));
    ASSERT_EQ(actions.messageActions.size(), 1u);
    EXPECT_EQ(actions.messageActions[0].first, QStringLiteral("m2"));
    const auto layout = renderer.layoutAt(1, list->rows()[1], list->viewport()->width());
    // The layout's rectangles are relative to the row. Adding the row's corner gives viewport
    // coordinates, and mapToGlobal turns those into the screen point that is handed over.
    EXPECT_EQ(actions.messageActions[0].second,
              list->viewport()->mapToGlobal((layout->mediaActions.center() + list->rowRect(1).topLeft()).toPoint()));

    // The channel's avatar is shown but opens nothing.
    const auto channel = renderer.layoutAt(0, list->rows()[0], list->viewport()->width());
    // Stops here if no avatar is laid out, since the click below would then hit something else and
    // prove nothing.
    ASSERT_FALSE(channel->avatar.isNull());
    // Takes the point from the layout and not from pointOf, so it works whether or not the
    // renderer lists a target for this avatar.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      (channel->avatar.center() + list->rowRect(0).topLeft()).toPoint());
    EXPECT_EQ(actions.profiles.size(), 1);
    EXPECT_TRUE(actions.snacks.isEmpty());
}

// Clicks on the media parts: a tile opens the viewer on its picture, a
// view-once card its opening, the overlay's buttons pause and cancel.
TEST_F(BubbleListFixture, MediaPartsActOnClicks)
{
    // Three pictures with the ids a0 to a2. The row itself carries the first one as its message
    // and the whole album beside it, so "tile:2" has to lead to the address of a2.
    std::vector<MessagePtr> album;
    for (int i = 0; i < 3; ++i)
        album.push_back(record(Json{{"_id", "a" + std::to_string(i)}, {"type", "image"},
                                    {"fileUrl", "/uploads/a" + std::to_string(i) + ".jpg"}}));
    // viewDuration makes this picture a view-once card. Its 7 is handed on as the seconds and ends
    // up in the record "view-once:v1:7".
    const MessagePtr once = record(Json{{"_id", "v1"}, {"type", "image"}, {"fileUrl", "/uploads/v.jpg"}, {"viewDuration", 7}});
    // An own picture that is still being sent. The upload entry given with its row brings up the
    // overlay, and uploadPausable goes with the pause button.
    const MessagePtr sending = record(Json{{"_id", "temp_u"}, {"type", "image"}, {"fileUrl", "/uploads/u.jpg"},
                                           {"mediaWidth", 400}, {"mediaHeight", 300}});
    showRows({{.message = sending, .isMine = true, .chatType = QStringLiteral("private"),
               .uploadEntry = std::make_shared<const Json>(Json{{"status", "uploading"}, {"progress", 0.3}}),
               .uploadPausable = true},
              {.message = once, .chatType = QStringLiteral("private")},
              {.message = album.front(), .album = album, .chatType = QStringLiteral("private")}});
    // Three rows with media need more height than the usual 400. The layout is made again
    // afterwards because the row rectangles from showRows belong to the old size.
    list->resize(500, 900);
    root.resize(500, 900);
    list->layoutNow();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, pointOf(2, QStringLiteral("tile:2")));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, pointOf(1, QStringLiteral("view-once")));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, pointOf(0, QStringLiteral("upload-pause")));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, pointOf(0, QStringLiteral("upload-cancel")));
    // One comparison covers the number of calls, their order and their arguments, so a click that
    // did two things would be noticed too.
    EXPECT_EQ(actions.media, (QStringList{"viewer:/uploads/a2.jpg", "view-once:v1:7", "pause:temp_u", "cancel:temp_u"}));
}

// A bot button acts by the first of its keys that applies.
TEST_F(BubbleListFixture, InlineKeyboardButtonsActByTheirKeys)
{
    // The row just fills the list; the buttons below go straight to onInlineKeyboardButton without
    // being drawn or clicked.
    show({textMessage(QStringLiteral("m1"), QStringLiteral("бот"))});
    const Json message{{"_id", "m1"}, {"sender", Json{{"_id", "bot1"}}}};
    // One button and what should come of it. A text left out means that nothing of that kind may
    // happen, which works because Qt treats null and empty strings as equal.
    struct Case {
        const char *name;
        Json button;
        QString launched;
        QString snack;
        QString query;
        bool callback;
    };
    const std::vector<Case> cases{
        {"a web app before its url", {{"webApp", {{"url", "https://app.example/x"}}}, {"url", "https://other.example"}},
         "https://app.example/x", {}, {}, false},
        {"a login page", {{"loginUrl", {{"url", "/login"}}}}, "https://velmina.test/login", {}, {}, false},
        {"payments before the query", {{"pay", true}, {"switchInlineQuery", "кот"}}, {},
         QStringLiteral("Платежи пока не поддерживаются"), {}, false},
        {"an inline query here", {{"switchInlineQueryCurrentChat", "пёс"}}, {}, {}, QStringLiteral("пёс"), false},
        {"a game", {{"callbackGame", true}}, {}, QStringLiteral("Игры пока не поддерживаются"), {}, false},
        {"the action's link before the url", {{"action", "https://example.org/a"}, {"url", "/b"}}, "https://example.org/a", {},
         {}, false},
        {"a word action with a url", {{"action", "buy"}, {"url", "/shop"}}, "https://velmina.test/shop", {}, {}, false},
        {"a word action alone", {{"action", "buy"}, {"callbackData", "42"}}, {}, {}, {}, true},
        {"no keys at all", Json::object(), {}, {}, {}, true},
        {"the documentation", {{"action", " open_bot_docs "}}, "https://velmina.test/docs", {}, {}, false},
        {"an empty revocation", {{"action", "revoke_session:   "}}, {}, {}, {}, false},
        {"a url that is not a text", {{"url", 5}, {"action", "buy"}}, {}, {}, {}, false},
        {"a web app that is not a map", {{"webApp", "https://app.example"}}, {}, {}, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The lists are emptied for each case, so front() below belongs to this button and not to
        // an earlier one.
        actions.recorder.launched.clear();
        actions.snacks.clear();
        actions.queries.clear();
        actions.callbacks.clear();
        runTask(onInlineKeyboardButton(list, actions, c.button, message, QStringLiteral("c1"), QStringLiteral("bot")));
        EXPECT_EQ(actions.recorder.launched.empty() ? QString() : actions.recorder.launched.front().toString(), c.launched);
        EXPECT_EQ(actions.snacks.isEmpty() ? QString() : actions.snacks.front(), c.snack);
        EXPECT_EQ(actions.queries.isEmpty() ? QString() : actions.queries.front(), c.query);
        EXPECT_EQ(actions.callbacks.size(), c.callback ? 1 : 0);
        // These buttons act without a confirmation, unlike an outside link in a message's text,
        // which asks first.
        EXPECT_EQ(openDialog(), nullptr);
    }
    // A mail link the system cannot open says so.
    actions.recorder.refuse = true;
    actions.snacks.clear();
    // The launcher notes the address and returns false. For a mail address that answer has its own
    // wording, which the next check compares in full.
    runTask(onInlineKeyboardButton(list, actions, Json{{"action", "mailto:help@example.org"}}, message, QStringLiteral("c1"),
                                   QStringLiteral("bot")));
    EXPECT_EQ(actions.snacks, QStringList{QStringLiteral("Не удалось открыть почтовое приложение")});
}

// The keyboard lies 3 under the bubble at the sender's edge; a click on a
// key sends the bot its callback.
TEST_F(BubbleListFixture, InlineKeyboardUnderTheBubble)
{
    Json own = textMessage(QStringLiteral("m1"), QStringLiteral("моё"));
    // Holds two proper rows among parts that do not fit: a text in place of a row, a number in
    // place of a button and an empty row. Three keys remain. "Позже" stands third in the JSON but
    // gets row number 1, since rows are counted after the others have been dropped.
    own["replyMarkup"] = Json{{"inlineKeyboard", Json::array({Json::array({Json{{"text", "Да"}}, Json{{"text", "Нет"}}}),
                                                              "не ряд", Json::array({Json{{"text", "Позже"}}, 5}),
                                                              Json::array()})}};
    Json bot = textMessage(QStringLiteral("m2"), QStringLiteral("Выберите вариант"));
    bot["sender"] = Json{{"_id", "bot1"}};
    bot["replyMarkup"] = Json{{"inlineKeyboard", Json::array({Json::array({Json{{"text", "Первый"}, {"callbackData", "1"}},
                                                                           Json{{"text", "Второй"}, {"callbackData", "2"}}})})}};
    // An empty keyboard must give a layout without keys, the same as having no keyboard.
    Json empty = textMessage(QStringLiteral("m3"), QStringLiteral("без кнопок"));
    empty["replyMarkup"] = Json{{"inlineKeyboard", Json::array()}};
    showRows({{.message = record(empty), .chatType = QStringLiteral("bot")},
              {.message = record(bot), .chatType = QStringLiteral("bot")},
              {.message = record(own), .isMine = true, .chatType = QStringLiteral("bot")}});
    const int width = list->viewport()->width();
    const auto mine = renderer.layoutAt(2, list->rows()[2], width);
    ASSERT_EQ(mine->keyboard.size(), 3u);
    EXPECT_EQ(mine->keyboard[2].label, QStringLiteral("Позже"));
    EXPECT_EQ(mine->keyboard[2].row, 1);
    EXPECT_DOUBLE_EQ(mine->keyboard[0].rect.top(), mine->bubble.bottom() + 3);
    // "Нет" and "Позже" are the last keys of their rows. Both end at the same edge although one
    // row has two keys and the other has one.
    EXPECT_DOUBLE_EQ(mine->keyboard[1].rect.right(), mine->keyboard[2].rect.right());
    // An own message sits at the right, so its keyboard lines up with the bubble's right edge; the
    // bot's keyboard below is checked against the left one. The tiny tolerance leaves room for
    // floating-point sums made in a different order.
    EXPECT_NEAR(mine->keyboard[2].rect.right(), mine->bubble.right(), 1e-9);
    // The row's height has to include the keyboard, otherwise the next row would be laid over it.
    EXPECT_GE(mine->height, mine->keyboard[2].rect.bottom());
    const auto theirs = renderer.layoutAt(1, list->rows()[1], width);
    ASSERT_EQ(theirs->keyboard.size(), 2u);
    EXPECT_DOUBLE_EQ(theirs->keyboard[0].rect.left(), theirs->bubble.left());
    EXPECT_TRUE(renderer.layoutAt(0, list->rows()[0], width)->keyboard.empty());

    list->layoutNow();
    // The numbers in the target's name are the row and the key, both counted from 0, so this is
    // "Второй".
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, pointOf(1, QStringLiteral("keyboard:0:1")));
    // This button has no "action", so the noted text is null. The test therefore looks at the size
    // of the list and not at its content.
    ASSERT_TRUE(processEventsUntil([&] { return !actions.callbacks.isEmpty(); }));
    EXPECT_EQ(actions.callbacks.size(), 1);
}

// Own messages' cards ask for their page when laid out; another's card asks
// only when its load button is pressed; the card itself offers the link's
// actions.
TEST_F(BubbleListFixture, LinkCardsAskForTheirPages)
{
    QStringList asked;
    // The loader notes the page it is asked for and answers without waiting. The address is taken
    // by value, so it stays in the coroutine's frame for as long as that runs.
    LinkCardStore links([&asked](QUrl page) -> QCoro::Task<std::optional<LinkPagePreview>> {
        asked << page.toString();
        co_return LinkPagePreview{QStringLiteral("Заголовок страницы"), std::nullopt};
    });
    // Set before the rows are shown, because laying out an own message is already what asks for
    // its page.
    renderer.setLinkCards(&links);
    showRows({{.message = record(textMessage(QStringLiteral("m2"), QStringLiteral("https://example.org/b#part"))),
               .chatType = QStringLiteral("private")},
              {.message = record(textMessage(QStringLiteral("m1"), QStringLiteral("https://example.org/a"))), .isMine = true,
               .chatType = QStringLiteral("private")}});
    ASSERT_TRUE(processEventsUntil([&] { return links.entry(QUrl(QStringLiteral("https://example.org/a"))) != nullptr; }));
    // Comparing the whole list also shows that the other person's card in row 0 was laid out
    // without sending a request.
    EXPECT_EQ(asked, QStringList{QStringLiteral("https://example.org/a")});
    EXPECT_EQ(links.entry(QUrl(QStringLiteral("https://example.org/a")))->title, QStringLiteral("Заголовок страницы"));
    EXPECT_EQ(links.entry(QUrl(QStringLiteral("https://example.org/b"))), nullptr);

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, pointOf(0, QStringLiteral("link-card-load")));
    ASSERT_TRUE(processEventsUntil([&] { return asked.size() == 2; }));
    // The fragment is not part of the page's address.
    EXPECT_EQ(asked.back(), QStringLiteral("https://example.org/b"));
    // The load button lies on the card, so its click must not count as a click on the card as
    // well, which would open the dialog.
    EXPECT_EQ(openDialog(), nullptr);

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, pointOf(1, QStringLiteral("link-card")));
    ASSERT_TRUE(processEventsUntil([&] { return openDialog() != nullptr; }));
    // The dialog comes first: pressing the card does not launch the address by itself.
    EXPECT_TRUE(actions.recorder.launched.empty());
    press(QStringLiteral("Закрыть"));
}

// Painted parts carry their tooltips: the failed mark, the photo button.
TEST_F(BubbleListFixture, PaintedPartsHaveTooltips)
{
    // The failed delivery state is what gives the row its "delivery-failed" target.
    Json failed = textMessage(QStringLiteral("temp_1"), QStringLiteral("не ушло"));
    failed["deliveryState"] = "failed";
    Json photo{{"_id", "m2"}, {"type", "image"}, {"fileUrl", "/f/1.jpg"}};
    showRows({{.message = record(photo), .isMine = true, .chatType = QStringLiteral("private"), .mediaActionsEnabled = true},
              {.message = record(failed), .isMine = true, .chatType = QStringLiteral("private")}});
    // Sends the tooltip event directly, which skips the hover delay. Qt has one tooltip for the
    // whole application, so it is checked to be visible before its text is read.
    const auto tooltipAt = [&](QPoint point) {
        QHelpEvent help(QEvent::ToolTip, point, list->viewport()->mapToGlobal(point));
        QCoreApplication::sendEvent(list->viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(tooltipAt(pointOf(1, QStringLiteral("delivery-failed"))), QStringLiteral("Не отправлено"));
    EXPECT_EQ(tooltipAt(pointOf(0, QStringLiteral("media-actions"))), QStringLiteral("Действия с фото"));
    // The name lookup needs no widget. A part without a tooltip gives an empty text.
    EXPECT_EQ(BubbleInteractions::tooltipOf(QStringLiteral("bubble")), QString());
    EXPECT_EQ(BubbleInteractions::tooltipOf(QStringLiteral("link-card-load")), QStringLiteral("Загрузить обложку"));
}

TEST_F(BubbleListFixture, LongPressOnALinkOpensItsActionsAndNoTap)
{
    show({textMessage(QStringLiteral("m1"), QStringLiteral("см. https://example.org/page"))});
    const QPoint link = pointOf(0, QStringLiteral("token:"));
    // A click: the tap path asks before leaving the app.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, link);
    ASSERT_TRUE(processEventsUntil([&] { return openDialog() != nullptr; }));
    // The confirmation dialog carries a label named "link-address", and the dialog of link actions
    // does not. The second half of the test tells the two apart by it.
    EXPECT_EQ(openDialog()->findChild<QLabel *>(QStringLiteral("link-address"))->text(),
              QStringLiteral("https://example.org/page"));
    press(QStringLiteral("Перейти"));
    ASSERT_TRUE(processEventsUntil([&] { return !actions.recorder.launched.empty(); }));
    EXPECT_EQ(actions.recorder.launched.front(), QUrl(QStringLiteral("https://example.org/page")));
    EXPECT_EQ(openDialog(), nullptr);

    // A press held for the long-press time: the actions dialog, and the
    // release fires no tap.
    actions.recorder.launched.clear();
    // A press without a release starts the wait for a long press, and pending() stays true until
    // that wait is over.
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, link);
    ASSERT_TRUE(interactions.gesture().pending());
    // The fake clock is not moved here: the hold passes in real time while events are pumped, so
    // the limit has to be longer than the long-press time.
    ASSERT_TRUE(processEventsUntil([&] { return !interactions.gesture().pending(); }, 2000));
    // The release comes after the long press has already acted. If it still counted as a tap, the
    // confirmation dialog would appear and the wait below would not find the dialog it looks for.
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, link);
    ASSERT_TRUE(processEventsUntil([&] {
        auto *dialog = openDialog();
        return dialog && !dialog->findChild<QLabel *>(QStringLiteral("link-address"));
    }));
    press(QStringLiteral("Скопировать адрес"));
    ASSERT_TRUE(processEventsUntil([&] { return !actions.copied.isEmpty(); }));
    EXPECT_EQ(actions.copied.front(), QStringLiteral("https://example.org/page"));
    // The list was cleared before the press, so a launch caused by the release would be seen here.
    EXPECT_TRUE(actions.recorder.launched.empty());
}

TEST_F(BubbleListFixture, ProfileLinkByIdSkipsTheConfirmation)
{
    // Builds the address from siteWebHost(), so it is a link to the service's own site. The part
    // after "/profile/" is handed to openProfile as it stands, and unlike with an outside address
    // no question comes first.
    show({textMessage(QStringLiteral("m1"), QStringLiteral("https://") + siteWebHost() + QStringLiteral("/profile/id42"))});
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, pointOf(0, QStringLiteral("token:")));
    ASSERT_TRUE(processEventsUntil([&] { return !actions.profiles.isEmpty(); }));
    EXPECT_EQ(actions.profiles, QStringList{QStringLiteral("id42")});
    EXPECT_EQ(openDialog(), nullptr);
}

// Links of other schemes are confirmed like any link and then refused.
TEST_F(BubbleListFixture, FileUncAndCustomSchemeLinksNeverLaunch)
{
    show({textMessage(QStringLiteral("m1"), QStringLiteral("x"))});
    // Covers a local file, a share written as a file address, a scheme of the system's settings
    // and a share written with backslashes.
    for (const QString &value : {QStringLiteral("file:///etc/passwd"), QStringLiteral("file://server/share/run.exe"),
                                QStringLiteral("ms-settings:privacy"), QStringLiteral("\\\\server\\share\\a.exe")}) {
        actions.snacks.clear();
        // The coroutine runs up to the open dialog and waits there for the answer. The task is
        // kept in a variable, so that runTask can finish it after the button has been pressed.
        auto task = openTextLink(list, actions, value);
        ASSERT_TRUE(processEventsUntil([&] { return openDialog() != nullptr; })) << value.toStdString();
        press(QStringLiteral("Перейти"));
        runTask(std::move(task));
        EXPECT_EQ(openDialog(), nullptr);
        // Checked after the user has agreed, so it is the scheme and not a missing confirmation
        // that keeps the launcher from being asked.
        EXPECT_TRUE(actions.recorder.launched.empty()) << value.toStdString();
    }
}

TEST(BubbleLinks, HandlesResolveLowerCaseWithoutAts)
{
    FakeActions actions;
    QWidget view;
    // The blanks are trimmed, the at signs in front dropped and the rest put in lower case.
    EXPECT_EQ(normalizedHandle(QStringLiteral("  @@Anna ")), QStringLiteral("anna"));
    // The found user has the handle "Anna" while the lookup works with "anna", so the comparison
    // has to ignore case. The search itself is sent as "@anna", with a single sign.
    actions.searchAnswer = Json{{"users", Json::array({Json{{"_id", "u7"}, {"handle", "Anna"}}})}};
    runTask(openProfileByHandle(&view, actions, QStringLiteral("@@Anna")));
    EXPECT_EQ(actions.searches, QStringList{QStringLiteral("@anna")});
    EXPECT_EQ(actions.profiles, QStringList{QStringLiteral("u7")});

    // No user, no chat: one snack; a chat of that handle opens.
    actions.searchAnswer = Json{{"users", Json::array()}};
    runTask(openProfileByHandle(&view, actions, QStringLiteral("ghost")));
    // The message names the handle in its normalised form with one at sign. The list holds exactly
    // one entry, so neither this lookup nor the successful one before it showed another snack.
    EXPECT_EQ(actions.snacks, QStringList{QStringLiteral("Профиль @ghost не найден")});
    // The found chat brings just a handle. Its id comes from a second question, openMention, whose
    // answer names "c9".
    actions.searchAnswer = Json{{"chats", Json::array({Json{{"handle", "news"}}})}};
    actions.mentionAnswer = Json{{"chatId", "c9"}};
    runTask(openProfileByHandle(&view, actions, QStringLiteral("News")));
    ASSERT_EQ(actions.chats.size(), 1u);
    EXPECT_EQ(actions.chats.front().first, QStringLiteral("c9"));
    // "id" and digits is an id already: no search.
    actions.searches.clear();
    // After normalising, "@ID15" is "id15", which is taken for an id and goes to openProfile as it
    // is.
    runTask(openProfileByHandle(&view, actions, QStringLiteral("@ID15")));
    EXPECT_TRUE(actions.searches.isEmpty());
    EXPECT_EQ(actions.profiles.last(), QStringLiteral("id15"));
    // The account changed during the search: nothing happens.
    actions.yieldOnSearch = true;
    actions.profiles.clear();
    actions.searchAnswer = Json{{"users", Json::array({Json{{"_id", "u7"}, {"handle", "anna"}}})}};
    // Runs as far as the search and stops there because yieldOnSearch is set. The change of user
    // on the next line therefore falls between the question and its answer.
    auto task = openProfileByHandle(&view, actions, QStringLiteral("anna"));
    actions.userId = QStringLiteral("other");
    runTask(std::move(task));
    // The answer does hold a matching user, so the empty list comes from the changed account and
    // not from a search without a result.
    EXPECT_TRUE(actions.profiles.isEmpty());
}

// The session revocation button acts only in the system chat and only
// after a confirmation.
TEST_F(BubbleListFixture, RevokeSessionButtonOnlyInTheSystemChatAfterConfirming)
{
    show({textMessage(QStringLiteral("m1"), QStringLiteral("x"))});
    // The id is taken from behind the colon and trimmed, so " s-1 " is revoked as "s-1".
    const Json button{{"action", "revoke_session: s-1 "}};
    const Json message{{"_id", "m1"}, {"sender", Json{{"_id", "bot1"}}}};
    // In a chat of type "bot" the button is dropped altogether: it opens no dialog and is not
    // passed on to the bot as a callback either.
    runTask(onInlineKeyboardCallback(list, actions, button, message, QStringLiteral("c1"), QStringLiteral("bot")));
    EXPECT_TRUE(actions.revoked.isEmpty());
    EXPECT_TRUE(actions.callbacks.isEmpty());
    EXPECT_EQ(openDialog(), nullptr);

    // The type "velmina_system" is what lets the button act. The task waits on the confirmation,
    // so it is kept and finished after the answer.
    auto declined = onInlineKeyboardCallback(list, actions, button, message, QStringLiteral("sys"),
                                             QStringLiteral("velmina_system"));
    ASSERT_TRUE(processEventsUntil([&] { return openDialog() != nullptr; }));
    press(QStringLiteral("Отмена"));
    runTask(std::move(declined));
    EXPECT_TRUE(actions.revoked.isEmpty());
    EXPECT_EQ(openDialog(), nullptr);

    auto accepted = onInlineKeyboardCallback(list, actions, button, message, QStringLiteral("sys"),
                                             QStringLiteral("velmina_system"));
    ASSERT_TRUE(processEventsUntil([&] { return openDialog() != nullptr; }));
    press(QStringLiteral("Завершить"));
    runTask(std::move(accepted));
    EXPECT_EQ(actions.revoked, QStringList{QStringLiteral("s-1")});
    // One snack in total, so the declined attempt above has shown none.
    EXPECT_EQ(actions.snacks, QStringList{QStringLiteral("Сессия завершена")});

    // Other buttons go to the bot.
    runTask(onInlineKeyboardCallback(list, actions, Json{{"action", "like"}, {"callbackData", "1"}}, message,
                                     QStringLiteral("c1"), QStringLiteral("bot")));
    EXPECT_EQ(actions.callbacks, QStringList{QStringLiteral("like")});
}

// Layouts are made again only when the row, the width or the look changes;
// revealed spoilers outlive a rebuild of the same text, not a new text.
TEST(BubbleRowRenderer, CachesByRevisionWidthAndLook)
{
    // Works without a list: measure() is called directly, and layoutsMade() counts how often a
    // layout was really built and not taken from the cache.
    BubbleRowRenderer renderer;
    const QFont font(QStringLiteral("DejaVu Sans"));
    renderer.setEnvironment({}, font);
    const auto rowsWith = [](const QString &content) {
        return std::vector<BubbleRow>{{false, {}, BubbleInputs{.message = record(textMessage(QStringLiteral("m1"), content))}}};
    };
    renderer.setRows(rowsWith(QStringLiteral("||a|| текст")));
    MessageListRow row{QStringLiteral("m1"), 1};
    renderer.measure(0, row, 400);
    // The same row, revision and width again, so the count stays at 1.
    renderer.measure(0, row, 400);
    EXPECT_EQ(renderer.layoutsMade(), 1);
    renderer.measure(0, row, 500);
    EXPECT_EQ(renderer.layoutsMade(), 2);
    // Differs from the default look in a single colour, which is already enough to make the stored
    // layouts stale.
    BubbleEnvironment dark;
    dark.colors = VelminaColors::fallback().copyWith({.msgIn = QColor(30, 30, 30)});
    renderer.setEnvironment(dark, font);
    renderer.measure(0, row, 500);
    EXPECT_EQ(renderer.layoutsMade(), 3);
    // Setting an equal look again must not empty the cache; the count stays at 3.
    renderer.setEnvironment(dark, font);
    renderer.measure(0, row, 500);
    EXPECT_EQ(renderer.layoutsMade(), 3);

    // The message's full text goes in together with the spoiler's, as the revealed set belongs to
    // that text. This is how it can later be told that the text has changed.
    renderer.toggleSpoiler(QStringLiteral("m1"), QStringLiteral("||a|| текст"), QStringLiteral("a"));
    row.revision = 2; // e.g. a reaction arrived
    renderer.measure(0, row, 500);
    EXPECT_EQ(renderer.layoutsMade(), 4);
    EXPECT_TRUE(renderer.stateOf(QStringLiteral("m1")).revealedSpoilers.contains(QStringLiteral("a")));
    // The new text still has a spoiler reading "a", yet it has to be hidden again: what counts is
    // the message's text as a whole.
    renderer.setRows(rowsWith(QStringLiteral("||a|| правка")));
    row.revision = 3;
    renderer.measure(0, row, 500);
    EXPECT_TRUE(renderer.stateOf(QStringLiteral("m1")).revealedSpoilers.isEmpty());
}

TEST(BubbleRowRenderer, DestroyedMessagesTakeNoSpace)
{
    BubbleRowRenderer renderer;
    renderer.setEnvironment({}, QFont(QStringLiteral("DejaVu Sans")));
    Json gone = textMessage(QStringLiteral("m1"), QStringLiteral("x"));
    // The mark that a message was deleted for everyone; its row stays in the list but is measured
    // with height 0.
    gone["deletedForEveryone"] = true;
    renderer.setRows({{false, {}, BubbleInputs{.message = record(gone)}}});
    EXPECT_EQ(renderer.measure(0, {QStringLiteral("m1"), 1}, 400), 0);
    // The row still lists one target, so having targets does not mean that a row has any height.
    EXPECT_EQ(renderer.hitTargets(0, {QStringLiteral("m1"), 1}, QRectF(0, 0, 400, 1)).size(), 1u);
}

namespace {

// Sends the event straight to the widget, with the point as a fraction of a pixel and with both
// button values given by the caller. `button` is the one that caused the event, so it is none for
// a move; `held` are those down after it, so it is none for the release. A drag needs the left
// button in `held` during its moves.
void sendMouse(QWidget *to, QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held)
{
    QMouseEvent event(type, at, to->mapToGlobal(at), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(to, &event);
}

// Keeps the menu's order, since the tests pick the copy entry as the first and the reply entry as
// the last.
QStringList actionTexts(const QMenu *menu)
{
    QStringList texts;
    for (const QAction *action : menu->actions())
        texts << action->text();
    return texts;
}

} // namespace

// A selectable text is the text as written (no markup), selected by a drag
// or a double click; its menu copies and, only for a real selection where
// the row allows it, replies quoting the trimmed fragment. "Готово" ends it.
TEST_F(BubbleListFixture, SelectableTextDragsAndRepliesWithAFragment)
{
    // Two blanks at each end show the difference between copying, which keeps them, and replying,
    // which trims them.
    const QString text = QStringLiteral("  **жирное** слово  ");
    showRows({{.message = record(textMessage(QStringLiteral("m1"), text)), .chatType = QStringLiteral("private"),
               .textSelecting = true, .repliesWithFragment = true}});
    const auto layout = renderer.layoutAt(0, list->rows()[0], list->viewport()->width());
    ASSERT_TRUE(layout && layout->selecting && layout->text);
    // The text on screen and previewText have to be equal, because offsets found in the one are
    // used in the other.
    EXPECT_EQ(layout->text->shownText(), layout->facts.previewText);
    EXPECT_TRUE(layout->text->shownText().contains(QStringLiteral("**жирное**")));
    // While text is being selected, links and spoilers have no targets, so a press on them can
    // begin a selection.
    for (const auto &[name, rect] : layout->targets)
        EXPECT_FALSE(name.startsWith(QStringLiteral("token:")) || name.startsWith(QStringLiteral("spoiler:")));

    // A drag from the start to below the text selects all of it, blanks
    // included, and the list hears no press.
    QSignalSpy rowPresses(list, &MessageListView::rowPressed);
    const QPointF origin = list->rowRect(0).topLeft() + layout->textOrigin;
    const double middle = layout->text->size().height() / 2;
    // Half way across, but 30 pixels below the text. From there the selection reaches to the very
    // end, although the point is not at the end of the last line.
    const QPointF below = origin + QPointF(layout->text->size().width() / 2, layout->text->size().height() + 30);
    sendMouse(list->viewport(), QEvent::MouseButtonPress, origin + QPointF(0.5, middle), Qt::LeftButton, Qt::LeftButton);
    sendMouse(list->viewport(), QEvent::MouseMove, below, Qt::NoButton, Qt::LeftButton);
    sendMouse(list->viewport(), QEvent::MouseButtonRelease, below, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(rowPresses.count(), 0);
    // A reference into the renderer's state, so the check after the double click sees the later
    // selection without fetching it again.
    const BubbleRowState &state = renderer.stateOf(QStringLiteral("m1"));
    EXPECT_EQ(state.selection(layout->facts.previewText),
              std::make_pair(0, static_cast<int>(layout->facts.previewText.size())));

    QSignalSpy replies(&interactions, &BubbleInteractions::replyWithFragment);
    QMenu *menu = interactions.openSelectionMenu(QStringLiteral("m1"), QPoint(10, 10));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(actionTexts(menu), (QStringList{QStringLiteral("Копировать"), QStringLiteral("Выделить всё"),
                                              QStringLiteral("Ответить на фрагмент")}));
    menu->actions().constFirst()->trigger();
    // Copying gives the text with its blanks, while the reply checked below carries the trimmed
    // "**жирное** слово".
    EXPECT_EQ(actions.copied, QStringList{layout->facts.previewText});
    menu->actions().constLast()->trigger();
    ASSERT_EQ(replies.count(), 1);
    EXPECT_EQ(replies.at(0).at(0).toString(), QStringLiteral("m1"));
    EXPECT_EQ(replies.at(0).at(1).toString(), QStringLiteral("**жирное** слово"));
    menu->close();

    // A double click takes the word under the pointer.
    const QString shown = layout->text->shownText();
    // With the two blanks, the ten characters of "**жирное**" and one more blank in front, the
    // word begins at 13.
    const int wordAt = static_cast<int>(shown.indexOf(QStringLiteral("слово")));
    // Tries every pixel along the line until the cursor falls behind the word's second letter.
    // That finds a point inside the word without relying on the widths of a font. If none is found
    // the rectangle is null and the assertion below stops the test.
    const QRectF word = [&] {
        // A point inside the word: walk the line until the cursor is in it.
        for (double x = 0; x < layout->text->size().width(); x += 1)
            if (layout->text->cursorAt(QPointF(x, middle)) == wordAt + 2)
                return QRectF(x, middle, 1, 1);
        return QRectF();
    }();
    ASSERT_FALSE(word.isNull());
    sendMouse(list->viewport(), QEvent::MouseButtonDblClick, origin + word.topLeft(), Qt::LeftButton, Qt::LeftButton);
    sendMouse(list->viewport(), QEvent::MouseButtonRelease, origin + word.topLeft(), Qt::LeftButton, Qt::NoButton);
    // The word has five letters, so the selection runs from 13 to 18.
    EXPECT_EQ(state.selection(shown), std::make_pair(wordAt, wordAt + 5));

    // Blanks only: offered, does nothing. A caret only: not offered.
    renderer.stateOf(QStringLiteral("m1")).selectionAnchor = 0;
    // Together with the anchor at 0 this selects the two blanks at the beginning of the text.
    renderer.stateOf(QStringLiteral("m1")).selectionCursor = 2;
    menu = interactions.openSelectionMenu(QStringLiteral("m1"), QPoint(10, 10));
    ASSERT_TRUE(menu && actionTexts(menu).contains(QStringLiteral("Ответить на фрагмент")));
    // Trimming leaves nothing to quote, so no signal is sent and the count stays at the 1 from
    // before.
    menu->actions().constLast()->trigger();
    EXPECT_EQ(replies.count(), 1);
    menu->close();
    // Anchor and cursor now stand at the same place, which is a caret and not a selection. The
    // menu still opens, but without the entry for a reply.
    renderer.stateOf(QStringLiteral("m1")).selectionCursor = 0;
    menu = interactions.openSelectionMenu(QStringLiteral("m1"), QPoint(10, 10));
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(actionTexts(menu).contains(QStringLiteral("Ответить на фрагмент")));
    menu->close();

    // "Готово" hands the message back.
    QSignalSpy done(&interactions, &BubbleInteractions::textSelectionDone);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, pointOf(0, QStringLiteral("selection-done")));
    ASSERT_EQ(done.count(), 1);
    EXPECT_EQ(done.at(0).at(0).toString(), QStringLiteral("m1"));
}

// Where the chat allows no fragment replies the menu holds only the usual
// entries; a row that is not selectable has no menu and no drag.
TEST_F(BubbleListFixture, SelectionMenuWithoutFragmentReplies)
{
    // The first row has text selection on but not the reply with a fragment, and the second has
    // neither.
    showRows({{.message = record(textMessage(QStringLiteral("m1"), QStringLiteral("один два"))),
               .chatType = QStringLiteral("private"), .textSelecting = true},
              {.message = record(textMessage(QStringLiteral("m2"), QStringLiteral("три"))),
               .chatType = QStringLiteral("private")}});
    // Sets the selection without a drag. selectionText has to be the row's text, as the offsets
    // are tied to it; 0 to 4 is "один".
    renderer.stateOf(QStringLiteral("m1")) = {.selectionText = QStringLiteral("один два"), .selectionAnchor = 0,
                                              .selectionCursor = 4};
    QMenu *menu = interactions.openSelectionMenu(QStringLiteral("m1"), QPoint(10, 10));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(actionTexts(menu), (QStringList{QStringLiteral("Копировать"), QStringLiteral("Выделить всё")}));
    menu->close();
    // Opening a menu can give null, so callers have to check the pointer before using it.
    EXPECT_EQ(interactions.openSelectionMenu(QStringLiteral("m2"), QPoint(10, 10)), nullptr);
    EXPECT_FALSE(renderer.layoutAt(1, list->rows()[1], list->viewport()->width())->selecting);
}

// Screen readers get one item per painted row, and a hidden spoiler is
// read by its label, never by its text, until it is revealed.
TEST_F(BubbleListFixture, RowsReadHiddenSpoilersOnlyByTheirLabel)
{
    show({textMessage(QStringLiteral("m1"), QStringLiteral("пароль ||секрет|| тут"))});
    // Goes through Qt's accessibility layer, as a screen reader would: the list is the parent and
    // the painted rows, which are no widgets, appear as its children.
    QAccessibleInterface *listItem = QAccessible::queryAccessibleInterface(list);
    ASSERT_NE(listItem, nullptr);
    EXPECT_EQ(listItem->role(), QAccessible::List);
    ASSERT_EQ(listItem->childCount(), 1);
    QAccessibleInterface *row = listItem->child(0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->role(), QAccessible::ListItem);
    EXPECT_EQ(listItem->indexOfChild(row), 0);
    const QString hidden = row->text(QAccessible::Name);
    // Compares the beginning alone, so what may follow the message's text in the name plays no
    // part.
    EXPECT_TRUE(hidden.startsWith(QStringLiteral("пароль Скрытый текст тут"))) << hidden.toStdString();
    EXPECT_FALSE(hidden.contains(QStringLiteral("секрет")));
    // Accessible rectangles are in screen coordinates, so the viewport is mapped to the screen
    // before the two are compared.
    EXPECT_TRUE(QRect(list->viewport()->mapToGlobal(QPoint()), list->viewport()->size()).intersects(row->rect()));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, pointOf(0, QStringLiteral("spoiler:")));
    // The interface fetched before the click gives the new text, so it reads the row's present
    // state and not a copy.
    EXPECT_TRUE(row->text(QAccessible::Name).startsWith(QStringLiteral("пароль секрет тут")));
    // An edited text hides its spoilers again, for the eye and the ear.
    show({textMessage(QStringLiteral("m1"), QStringLiteral("новый ||секрет||"))});
    // show() has given the row revision 1 once more. The 2 makes the list take the edited message
    // as a change.
    list->setRows({{QStringLiteral("m1"), 2}});
    list->layoutNow();
    EXPECT_FALSE(listItem->child(0)->text(QAccessible::Name).contains(QStringLiteral("секрет")));
}

// A message that is a shared pack's link shows the pack's card in place of
// its text: loading, then the pack (title, up to three stickers, count and
// author, "Добавить" or "Открыть набор"), or "Набор недоступен" with a
// retry that asks again.
TEST_F(BubbleListFixture, StickerPackCardLoadsFailsAndRetries)
{
    const QString code = QStringLiteral("public.0123456789abcdef01234567");
    std::vector<QString> asked;
    // Begins empty, which the store takes as a pack that could not be read. Filling it later lets
    // the retry succeed.
    std::optional<Json> answer;
    StickerPackCardStore packs(
        [&](QString asking) -> QCoro::Task<std::optional<Json>> {
            asked.push_back(asking);
            // Answers without waiting, so the card's state is settled by the time the layout call
            // returns.
            co_return answer;
        },
        QStringLiteral("https://velmina.test"));
    renderer.setStickerPacks(&packs);
    // Stands for the revision used by showRows. Each relayout raises it by one, the first to 2, so
    // the renderer builds the layout anew and does not return the stored one.
    int revision = 1;
    const auto relayout = [&] {
        list->setRows({{QStringLiteral("m1"), static_cast<quint64>(++revision)}});
        list->layoutNow();
        return renderer.layoutAt(0, list->rows()[0], list->viewport()->width());
    };
    show({textMessage(QStringLiteral("m1"), QStringLiteral("https://") + siteWebHost() + QStringLiteral("/?stickerPack=") + code)});
    auto layout = relayout();
    ASSERT_TRUE(layout && layout->stickerPack);
    // The card takes the place of the text, so the layout has none; code that reads `text` has to
    // allow for null.
    EXPECT_EQ(layout->text, nullptr);
    // The row has been laid out twice by now, but the pack was asked for once: a failed pack is
    // not asked for again merely by laying out its row.
    EXPECT_EQ(asked, std::vector<QString>{code});
    // The loader answered at once: nothing could be read.
    EXPECT_EQ(layout->stickerPack->status, StickerPackCardLayout::Status::failed);
    EXPECT_EQ(layout->stickerPack->statusText, QStringLiteral("Набор недоступен"));
    EXPECT_EQ(layout->stickerPack->title, QStringLiteral("Набор стикеров"));
    EXPECT_EQ(layout->stickerPack->rect.width(), 260);
    const double failedHeight = layout->height;

    // Three items, of which the last is no sticker and is dropped, so the count is 2. The second
    // lies on another host: it is counted and gets its place, but no address to load a picture
    // from.
    answer = Json{{"title", "Коты"},
                  {"items", Json::array({Json{{"url", "/api/sticker-workshop/media/a.webp"}},
                                         Json{{"url", "https://elsewhere.example/b.webp"}}, "not a sticker"})}};
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, pointOf(0, QStringLiteral("sticker-pack-retry")));
    // The click itself asks again, and the loader answers at once, so no events need to be pumped
    // here.
    EXPECT_EQ(asked.size(), 2u);
    layout = relayout();
    ASSERT_EQ(layout->stickerPack->status, StickerPackCardLayout::Status::loaded);
    EXPECT_EQ(layout->stickerPack->title, QStringLiteral("Коты"));
    // No author: the count, " · " and nothing.
    EXPECT_EQ(layout->stickerPack->statusText, QStringLiteral("2 стикера · "));
    EXPECT_EQ(layout->stickerPack->openLabel, QStringLiteral("Добавить"));
    ASSERT_EQ(layout->stickerPack->previews.size(), 2u);
    // The path from the answer is joined to the origin that was given to the store.
    EXPECT_EQ(layout->stickerPack->previews[0].second,
              QStringLiteral("https://velmina.test/api/sticker-workshop/media/a.webp"));
    EXPECT_EQ(layout->stickerPack->previews[1].second, QString());
    EXPECT_EQ(layout->stickerPack->previews[0].first.size(), QSizeF(64, 64));
    // The retry area belongs to the failed state; a null rectangle means there is nothing to
    // press.
    EXPECT_TRUE(layout->stickerPack->retry.isNull());
    EXPECT_NE(layout->height, failedHeight);
    // A loaded pack is not asked for again.
    relayout();
    EXPECT_EQ(asked.size(), 2u);
}

TEST(StickerPackCard, CountText)
{
    // The Russian forms follow the last digits: 1 and 21 take "стикер", 2 takes "стикера", 5 and 0
    // take "стикеров". 11 ends in 1 but takes the last form too, so looking at the final digit
    // alone is not enough.
    const std::vector<std::pair<qint64, QString>> cases{{1, QStringLiteral("1 стикер")},   {2, QStringLiteral("2 стикера")},
                                                        {5, QStringLiteral("5 стикеров")}, {11, QStringLiteral("11 стикеров")},
                                                        {21, QStringLiteral("21 стикер")}, {0, QStringLiteral("0 стикеров")}};
    for (const auto &[count, text] : cases)
        EXPECT_EQ(stickerCountText(count), text) << count;
}

// ---- the heads ---------------------------------------------------------------

namespace {

// The name and preview lookups that the heads need, reduced to what the message itself carries. A
// sender that is not an object gives an empty name, and a display name is simply the fallback
// passed in.
BubbleHeadSources plainSources()
{
    BubbleHeadSources s;
    s.userNameFromMap = [](const Json &sender) { return sender.is_object() ? readText(sender, {"username"}) : QString(); };
    s.userDisplayName = [](const QString &, const QString &fallback) { return fallback; };
    // The word "Фото" for a picture matters to the forward tests, where such a forward has no text
    // body of its own.
    s.messagePreview = [](const Json &m) {
        return readText(m, {"type"}) == u"image" ? QStringLiteral("Фото") : QStringLiteral("Сообщение");
    };
    return s;
}

// The heads are worked out from the finished record, so the message must be complete before this
// is called. The chat type can still be changed afterwards, as the comments and viewers tests do.
BubbleInputs headed(const Json &message)
{
    BubbleInputs in{.message = record(message), .chatType = QStringLiteral("private")};
    in.heads = bubbleHeadsOf(*in.message, false, false, plainSources());
    return in;
}

// The text of the top layer's notice, empty when none is open.
QString noticeText(OverlayHost *overlays)
{
    OverlayLayer *layer = overlays->topLayer();
    QWidget *notice = layer ? layer->findChild<QWidget *>(QStringLiteral("bubble-notice")) : nullptr;
    if (!notice)
        return {};
    QStringList texts;
    for (QLabel *label : notice->findChildren<QLabel *>())
        texts << label->text();
    // The labels' texts are joined with a bar, so title and message can be compared as one text,
    // such as "Не удалось открыть источник|Нет сети".
    return texts.join(QLatin1Char('|'));
}

} // namespace

TEST_F(BubbleListFixture, AQuoteJumpsToTheRepliedMessageAndACommentsBarOpensTheComments)
{
    Json reply = textMessage(QStringLiteral("m2"), QStringLiteral("да"));
    reply["replyTo"] = {{"_id", "m1"}, {"content", "вопрос"}, {"sender", {{"username", "Анна"}}}};
    // Has a quote to click on, but the quoted message brings no id to jump to.
    Json noId = textMessage(QStringLiteral("m3"), QStringLiteral("да"));
    noId["replyTo"] = {{"content", "без номера"}};
    Json post = textMessage(QStringLiteral("m4"), QStringLiteral("пост"));
    post["commentCount"] = 3;
    BubbleInputs commented = headed(post);
    commented.opensComments = true;
    commented.chatType = QStringLiteral("channel");
    showRows({commented, headed(noId), headed(reply)});
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, pointOf(2, QStringLiteral("reply-quote")));
    EXPECT_EQ(actions.jumps, QStringList{QStringLiteral("m1")});
    // A replied message without an id leads nowhere.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, pointOf(1, QStringLiteral("reply-quote")));
    // Still the one jump from the click before, so nothing was added, not even an empty id.
    EXPECT_EQ(actions.jumps.size(), 1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, pointOf(0, QStringLiteral("comments")));
    EXPECT_EQ(actions.comments, QStringList{QStringLiteral("m4")});
    const auto layout = renderer.layoutAt(0, list->rows()[0], list->viewport()->width());
    ASSERT_TRUE(layout->comments);
    // The number 3 takes the Russian form "комментария".
    EXPECT_EQ(layout->comments->label, QStringLiteral("3 комментария"));
}

// A tap on a group message's viewers asks for them, and for nothing else.
TEST_F(BubbleListFixture, TheViewerFacesOpenTheViewers)
{
    Json seen = textMessage(QStringLiteral("m5"), QStringLiteral("собрание"));
    // The users who have seen the message. Together with the chat type "group" they give the row
    // its "viewers" target.
    seen["readPreviewUsers"] = Json::array({{{"_id", "u3"}, {"username", "Борис"}}, {{"_id", "u4"}, {"username", "Вера"}}});
    BubbleInputs group = headed(seen);
    group.chatType = QStringLiteral("group");
    showRows({group});
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, pointOf(0, QStringLiteral("viewers")));
    EXPECT_EQ(actions.viewers, QStringList{QStringLiteral("m5")});
    EXPECT_TRUE(actions.comments.isEmpty());
}

TEST_F(BubbleListFixture, ALongQuoteUnfoldsAndFoldsInItsRow)
{
    Json reply = textMessage(QStringLiteral("m2"), QStringLiteral("да"));
    // Thirty repetitions make the quote too long for its folded form; a short quote would not need
    // the "quote-toggle" target.
    reply["replyTo"] = {{"_id", "m1"}, {"content", toStd(QString(QStringLiteral("очень длинная цитата ")).repeated(30))}};
    showRows({headed(reply)});
    const double folded = list->rowRect(0).height();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, pointOf(0, QStringLiteral("quote-toggle")));
    list->layoutNow();
    const double unfolded = list->rowRect(0).height();
    // Asks for a gain of more than 20 pixels, so that a mere rounding difference does not pass for
    // unfolding.
    EXPECT_GT(unfolded, folded + 20);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, pointOf(0, QStringLiteral("quote-toggle")));
    list->layoutNow();
    EXPECT_DOUBLE_EQ(list->rowRect(0).height(), folded);
    // The toggle lies within the quote, so its click must not also count as a click on the quote,
    // which would jump.
    EXPECT_TRUE(actions.jumps.isEmpty());
}

// A local id is never asked about: what the message carries decides.
TEST_F(BubbleListFixture, ALocalForwardOpensItsCarriedSourceWithoutAsking)
{
    Json forward = textMessage(QStringLiteral("temp_1"), QStringLiteral("текст"));
    // The forward names u5 as its author and u6 as its source. The profile opened below is u6, so
    // the source goes first.
    forward["forwardedFrom"] = {{"_id", "u5"}};
    forward["forwardedContent"] = "текст";
    forward["forwardedSource"] = {{"userId", "u6"}};
    showRows({headed(forward)});
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, pointOf(0, QStringLiteral("forward-source")));
    ASSERT_TRUE(processEventsUntil([&] { return !actions.profiles.isEmpty(); }));
    EXPECT_EQ(actions.profiles, QStringList{QStringLiteral("u6")});
    EXPECT_TRUE(actions.sourceAsks.isEmpty());
}

TEST_F(BubbleListFixture, AServerForwardFollowsTheServicesAnswer)
{
    // Unlike the "temp_1" of the local forward, an id of this form is asked about at the service.
    const QString id = QStringLiteral("0123456789abcdef01234567");
    Json forward = textMessage(id, QString());
    forward["forwardedFrom"] = {{"_id", "u5"}};
    forward["forwardedFromName"] = "Олег";
    forward["forwardedContent"] = "";
    forward["type"] = "image";
    forward["fileUrl"] = "/m/a.jpg";
    // Either a notice is expected, or the chat or profile that opens. The same chat c9 gives a
    // notice while it is missing from `known` and opens once it is there, under the name "Клуб"
    // with its blanks trimmed. When the service names no user, the profile of the forward's own
    // author, u5, is opened.
    const struct {
        const char *what;
        Json answer;
        QSet<QString> known;
        const char *notice;
        std::vector<std::pair<QString, QString>> chats;
        QStringList profiles;
    } cases[] = {
        {"the author hid the way", {{"success", true}, {"navigationAllowed", false}, {"userId", "u5"}}, {},
         "Источник скрыт", {}, {}},
        {"the request failed", {{"success", false}, {"error", "Нет сети"}}, {}, "Не удалось открыть источник|Нет сети", {}, {}},
        {"an unknown community",
         {{"success", true}, {"navigationAllowed", true}, {"chatType", "channel"}, {"chatId", "c9"}, {"chatName", "Клуб"}},
         {}, "Сообщество недоступно или было удалено.", {}, {}},
        {"a known channel opens by its name",
         {{"success", true}, {"navigationAllowed", true}, {"chatType", "channel"}, {"chatId", "c9"}, {"chatName", " Клуб "}},
         {QStringLiteral("c9")}, "", {{QStringLiteral("c9"), QStringLiteral("Клуб")}}, {}},
        {"a person's profile", {{"success", true}, {"navigationAllowed", true}, {"chatType", "private"}, {"userId", "u8"}},
         {}, "", {}, {QStringLiteral("u8")}},
        {"the author's profile when the service names nobody",
         {{"success", true}, {"navigationAllowed", true}, {"chatType", "private"}, {"userId", nullptr}}, {}, "", {},
         {QStringLiteral("u5")}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        actions.sourceAnswer = c.answer;
        actions.knownChats = c.known;
        actions.chats.clear();
        actions.profiles.clear();
        showRows({headed(forward)});
        // A photo forwarded with "Фото" has no body: the strip opens the source too.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, pointOf(0, QStringLiteral("forward-strip")));
        // Looks at the first character to see whether the case names a notice. The two kinds wait
        // for different things: the notice's text, or a noted chat or profile.
        if (*c.notice) {
            ASSERT_TRUE(processEventsUntil([&] { return !noticeText(overlays).isEmpty(); })) << "no notice";
            EXPECT_TRUE(noticeText(overlays).contains(QString::fromUtf8(c.notice))) << noticeText(overlays).toStdString();
            // Closes the notice and waits until it is gone; otherwise the next case would find the
            // old text and pass or fail by it.
            overlays->topLayer()->close();
            clock.advance(std::chrono::seconds(1));
            ASSERT_TRUE(processEventsUntil([&] { return noticeText(overlays).isEmpty(); }));
        } else {
            ASSERT_TRUE(processEventsUntil([&] { return !actions.chats.empty() || !actions.profiles.isEmpty(); }));
        }
        // Compared in the cases with a notice as well, where both lists have to stay empty: a
        // notice and an opened page exclude each other.
        EXPECT_EQ(actions.chats, c.chats);
        EXPECT_EQ(actions.profiles, c.profiles);
    }
    // One question per case, so an earlier answer for the same message is not used again.
    EXPECT_EQ(actions.sourceAsks.size(), 6);
    // Only a name, and the service names nobody either: nothing to open.
    Json named = textMessage(QStringLiteral("0123456789abcdef01234568"), QStringLiteral("текст"));
    named["forwardedFromName"] = "Олег";
    named["forwardedContent"] = "текст";
    // "navigationAllowed" is missing here and not false. The notice then reads "Переход
    // недоступен" and not "Источник скрыт", so a missing value is not taken as a refusal by the
    // author.
    actions.sourceAnswer = {{"success", true}, {"chatType", "private"}};
    actions.profiles.clear();
    showRows({headed(named)});
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, pointOf(0, QStringLiteral("forward-source")));
    ASSERT_TRUE(processEventsUntil([&] { return !noticeText(overlays).isEmpty(); }));
    EXPECT_TRUE(noticeText(overlays).contains(QStringLiteral("Переход недоступен")));
    EXPECT_TRUE(actions.profiles.isEmpty());
}

TEST_F(BubbleListFixture, TheFullTextReportsOnlyThroughItsReportButton)
{
    Json forward = textMessage(QStringLiteral("m7"), QStringLiteral("длинный текст ||тайна||"));
    forward["forwardedFrom"] = {{"_id", "u5"}};
    forward["forwardedContent"] = "длинный текст ||тайна||";
    showRows({headed(forward)});
    // Looks the page up on each call. Closing deletes the widget, so a pointer kept from before
    // would be of no use, and null tells that it is gone.
    const auto page = [&]() -> QWidget * {
        OverlayLayer *layer = overlays->topLayer();
        return layer ? layer->findChild<QWidget *>(QStringLiteral("forwarded-text-dialog")) : nullptr;
    };
    const auto button = [&](const char *name) { return page()->findChild<QPushButton *>(QString::fromUtf8(name)); };
    // A tap on the text (the heading opens the source instead).
    const auto bodyPoint = [&] {
        // Takes the middle of the forwarded text from the layout, which is relative to the row,
        // and moves it into the viewport.
        const auto layout = renderer.layoutAt(0, list->rows()[0], list->viewport()->width());
        return (list->rowRect(0).topLeft() + layout->heads.forward->body.center()).toPoint();
    };
    // Closing with its button, then with the barrier: no report.
    for (int way = 0; way < 2; ++way) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, bodyPoint());
        ASSERT_TRUE(processEventsUntil([&] { return page() != nullptr; }));
        EXPECT_TRUE(page()->findChild<QLabel *>(QStringLiteral("forwarded-text"))->text().contains(QStringLiteral("тайна")));
        if (way == 0)
            button("forwarded-text-close")->click();
        else
            QTest::mouseClick(overlays->topLayer(), Qt::LeftButton, {}, QPoint(3, 3)); // the barrier
        // The layer goes away after its closing animation, so the clock has to move before the
        // page can disappear.
        clock.advance(std::chrono::seconds(1));
        ASSERT_TRUE(processEventsUntil([&] { return page() == nullptr; }));
    }
    // One more round of events gives a report that was sent late the chance to show up before the
    // list is checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(actions.reports.isEmpty());
    // "Копировать" copies the whole text.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, pointOf(0, QStringLiteral("forward-expand")));
    ASSERT_TRUE(processEventsUntil([&] { return page() != nullptr; }));
    button("forwarded-text-copy")->click();
    // Copied with the spoiler's bars, as written. The page stays open afterwards, which the report
    // button on the next lines needs.
    EXPECT_EQ(actions.copied, QStringList{QStringLiteral("длинный текст ||тайна||")});
    EXPECT_TRUE(actions.snacks.contains(QStringLiteral("Текст скопирован")));
    button("forwarded-text-report")->click();
    // The report follows when the page has closed, so the clock is moved on before the wait.
    clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(processEventsUntil([&] { return !actions.reports.isEmpty(); }));
    EXPECT_EQ(actions.reports, QStringList{QStringLiteral("m7")});
    // Without an id there is nothing to report.
    ForwardStripHead nameless;
    nameless.body = QStringLiteral("текст");
    bool reported = false;
    // The pointer deletes the page at the end of the test, while `root` still exists, so the
    // parent has nothing left to delete.
    std::unique_ptr<QWidget> lone(forwardedTextPage(nameless, actions, reported, &root));
    EXPECT_FALSE(lone->findChild<QPushButton *>(QStringLiteral("forwarded-text-report"))->isEnabled());
}

namespace velmina::testing {
namespace {

// A reply-keyboard button's action or link: the inline buttons' rules, and
// a session revocation only from the system chat, after a "yes".
TEST_F(BubbleListFixture, ReplyKeyboardActionsShareTheInlineRules)
{
    show({textMessage(QStringLiteral("m1"), QStringLiteral("x"))});
    const struct {
        const char *name;
        std::optional<QString> action;
        std::optional<QString> link;
        QString launched;
    } cases[] = {
        {"a web action", QStringLiteral(" https://velmina.test/a "), std::nullopt, QStringLiteral("https://velmina.test/a")},
        {"a path on the service", QStringLiteral("buy"), QStringLiteral("/shop"), QStringLiteral("https://velmina.test/shop")},
        {"the documentation", QStringLiteral("open_bot_docs"), std::nullopt, QStringLiteral("https://velmina.test/docs")},
        {"a script address", QStringLiteral("javascript:alert(1)"), std::nullopt, QString()},
        {"a file address as the link", std::nullopt, QStringLiteral("file:///etc/passwd"), QString()},
        {"an empty revocation", QStringLiteral("revoke_session:   "), std::nullopt, QString()},
        {"nothing at all", std::nullopt, std::nullopt, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        actions.recorder.launched.clear();
        runTask(runBotButtonAction(list, actions, c.action, c.link, QStringLiteral("c1"), QStringLiteral("bot")));
        EXPECT_EQ(actions.recorder.launched.empty() ? QString() : actions.recorder.launched.front().toString(), c.launched);
        // Refused addresses are dropped without a question, whereas the same kind of address in a
        // message's text is confirmed first and refused after that.
        EXPECT_EQ(openDialog(), nullptr);
    }
    EXPECT_TRUE(actions.revoked.isEmpty());

    // Any bot could offer the revocation; outside the system chat it is ignored.
    runTask(runBotButtonAction(list, actions, QStringLiteral("revoke_session:s-2"), std::nullopt, QStringLiteral("c1"),
                               QStringLiteral("private")));
    EXPECT_EQ(openDialog(), nullptr);
    EXPECT_TRUE(actions.revoked.isEmpty());
    // The same action from the system chat, this time with a blank before the id, which is trimmed
    // off.
    auto asked = runBotButtonAction(list, actions, QStringLiteral("revoke_session: s-2"), std::nullopt,
                                    QStringLiteral("sys"), QStringLiteral("velmina_system"));
    ASSERT_TRUE(processEventsUntil([&] { return openDialog() != nullptr; }));
    press(QStringLiteral("Завершить"));
    runTask(std::move(asked));
    EXPECT_EQ(actions.revoked, QStringList{QStringLiteral("s-2")});
}

// A translation under the text folds to its header and back; a new
// translation of the message shows unfolded again.
TEST_F(BubbleListFixture, ATranslationFoldsToItsHeaderAndANewOneShowsUnfolded)
{
    BubbleInputs in{.message = record(textMessage(QStringLiteral("m1"), QStringLiteral("Hello, see you on Saturday"))),
                    .chatType = QStringLiteral("private"),
                    .translation = QStringLiteral("Привет, увидимся в субботу")};
    showRows({in});
    // Fetches the layout anew on each call. Folding replaces it, so a pointer kept from before the
    // click would go on describing the open state.
    const auto layout = [&] { return renderer.layoutAt(0, list->rows()[0], list->viewport()->width()); };
    ASSERT_TRUE(layout()->translation);
    EXPECT_TRUE(layout()->translation->expanded);
    EXPECT_EQ(layout()->translation->toggleLabel(), QStringLiteral("Свернуть перевод"));
    EXPECT_GE(layout()->translation->rect.top(), QRectF(layout()->textOrigin, layout()->text->size()).bottom())
        << "under the original";
    EXPECT_GE(layout()->metaRect.top(), layout()->translation->rect.bottom()) << "the time under the translation";
    // Kept for the end of the test, where another translation is open. The comparison there works
    // because both translations take up the same height at this width, so mind that when changing
    // the texts.
    const double open = list->rowRect(0).height();

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, pointOf(0, QStringLiteral("translation-toggle")));
    // Takes the fold to its end, so that the layout below measures the final height.
    interactions.finishAnimations();
    list->layoutNow();
    EXPECT_FALSE(layout()->translation->expanded);
    EXPECT_FALSE(layout()->translation->layout) << "the text is gone while folded";
    EXPECT_EQ(layout()->translation->toggleLabel(), QStringLiteral("Показать перевод"));
    EXPECT_LT(list->rowRect(0).height(), open - 10);
    // A folded translation must disappear from the text for screen readers as well as from the
    // screen.
    EXPECT_FALSE(renderer.accessibleText(0, list->rows()[0], list->viewport()->width())
                     .contains(QStringLiteral("увидимся")));

    // Another translation of the same message starts unfolded.
    in.translation = QStringLiteral("Здравствуй, до субботы");
    std::vector<BubbleRow> rows{{false, {}, in}};
    renderer.setRows(std::move(rows));
    // The new revision makes the list measure the row again with the new translation; the fold
    // from before belongs to the old one.
    list->setRows({{QStringLiteral("m1"), 2}});
    list->layoutNow();
    EXPECT_TRUE(layout()->translation->expanded);

    // Folds and unfolds the new translation, which shows that going both ways brings back the
    // state and the height of the start.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, pointOf(0, QStringLiteral("translation-toggle")));
    interactions.finishAnimations();
    list->layoutNow();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, pointOf(0, QStringLiteral("translation-toggle")));
    interactions.finishAnimations();
    list->layoutNow();
    EXPECT_TRUE(layout()->translation->expanded);
    EXPECT_DOUBLE_EQ(list->rowRect(0).height(), open) << "the same height open again";
}

// The translated text is selectable while it shows: a drag over it selects
// without pressing the bubble, its menu copies the fragment (no reply to a
// fragment of a translation), and folded it takes no selection.
TEST_F(BubbleListFixture, ATranslationsTextIsSelectableWhileItShows)
{
    const QString translated = QStringLiteral("Привет увидимся");
    BubbleInputs in{.message = record(textMessage(QStringLiteral("m1"), QStringLiteral("Hello, see you"))),
                    .chatType = QStringLiteral("private"),
                    .translation = translated};
    showRows({in});
    const auto layout = renderer.layoutAt(0, list->rows()[0], list->viewport()->width());
    ASSERT_TRUE(layout->translation && layout->translation->layout);
    // The translation has a text origin of its own within the row, separate from that of the
    // message's text.
    const QPointF origin = list->rowRect(0).topLeft() + layout->translation->textOrigin;
    const QSizeF size = layout->translation->layout->size();
    const double middle = size.height() / 2;
    QSignalSpy rowPresses(list, &MessageListView::rowPressed);
    // Starts half a pixel inside the left edge and ends half a pixel before the right one, so both
    // points lie on the text and the whole line is covered.
    sendMouse(list->viewport(), QEvent::MouseButtonPress, origin + QPointF(0.5, middle), Qt::LeftButton, Qt::LeftButton);
    sendMouse(list->viewport(), QEvent::MouseMove, origin + QPointF(size.width() - 0.5, middle), Qt::NoButton,
              Qt::LeftButton);
    sendMouse(list->viewport(), QEvent::MouseButtonRelease, origin + QPointF(size.width() - 0.5, middle), Qt::LeftButton,
              Qt::NoButton);
    EXPECT_EQ(rowPresses.count(), 0) << "the drag selects; the bubble hears no press";
    const BubbleRowState &state = renderer.stateOf(QStringLiteral("m1"));
    // "Привет увидимся" has 15 characters, so the selection runs from 0 to 15.
    EXPECT_EQ(state.selection(translated), std::make_pair(0, static_cast<int>(translated.size())));
    // A row has one selection, tied to the text it was made in. Asked about the other text, it
    // answers with the empty range (0, 0).
    EXPECT_EQ(state.selection(layout->facts.previewText), std::make_pair(0, 0)) << "the original keeps none";

    // The last argument asks for the menu of the translation and not of the message's own text.
    QMenu *menu = interactions.openSelectionMenu(QStringLiteral("m1"), QPoint(10, 10), true);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(actionTexts(menu), (QStringList{QStringLiteral("Копировать"), QStringLiteral("Выделить всё")}));
    menu->actions().constFirst()->trigger();
    EXPECT_EQ(actions.copied, QStringList{translated});
    menu->close();

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, pointOf(0, QStringLiteral("translation-toggle")));
    interactions.finishAnimations();
    list->layoutNow();
    EXPECT_EQ(interactions.openSelectionMenu(QStringLiteral("m1"), QPoint(10, 10), true), nullptr)
        << "a folded translation has no text to select";
}

// For a screen reader the translation's header is a button of its own
// under the message, named by what it does; pressing it folds the text,
// which is then no longer read out.
TEST_F(BubbleListFixture, ATranslationsHeaderIsItsOwnButtonForScreenReaders)
{
    BubbleInputs in{.message = record(textMessage(QStringLiteral("m1"), QStringLiteral("Hello, see you on Saturday"))),
                    .chatType = QStringLiteral("private"),
                    .translation = QStringLiteral("Привет, увидимся в субботу")};
    showRows({in});
    QAccessibleInterface *listItem = QAccessible::queryAccessibleInterface(list);
    ASSERT_TRUE(listItem);
    QAccessibleInterface *row = listItem->child(0);
    ASSERT_TRUE(row);
    // The header is the one child of the row; the message's text belongs to the row's own name.
    ASSERT_EQ(row->childCount(), 1);
    QAccessibleInterface *header = row->child(0);
    ASSERT_TRUE(header && header->isValid());
    EXPECT_EQ(header->role(), QAccessible::Button);
    EXPECT_EQ(header->text(QAccessible::Name), QStringLiteral("Свернуть перевод"));
    EXPECT_EQ(header->parent(), row);
    EXPECT_EQ(row->indexOfChild(header), 0);
    EXPECT_TRUE(row->text(QAccessible::Name).contains(QStringLiteral("увидимся")));
    const QRect place = header->rect();
    // Accessible rectangles and childAt both use screen coordinates, so no mapping is needed
    // between them.
    EXPECT_EQ(row->childAt(place.center().x(), place.center().y()), header);

    QAccessibleActionInterface *press = header->actionInterface();
    ASSERT_TRUE(press);
    // Folds through the action a screen reader would use, without the mouse. Reduced motion is on
    // in this test, so one layout afterwards already shows the folded state.
    press->doAction(QAccessibleActionInterface::pressAction());
    list->layoutNow();
    EXPECT_FALSE(renderer.layoutAt(0, list->rows()[0], list->viewport()->width())->translation->expanded);
    // The header object from before the press gives the new name, so it follows the row's state.
    EXPECT_EQ(header->text(QAccessible::Name), QStringLiteral("Показать перевод"));
    EXPECT_FALSE(listItem->child(0)->text(QAccessible::Name).contains(QStringLiteral("увидимся")))
        << "the folded text is hidden from the reader";

    // A row without a translation has no buttons of its own.
    showRows({{.message = record(textMessage(QStringLiteral("m2"), QStringLiteral("plain"))),
               .chatType = QStringLiteral("private")}});
    ASSERT_TRUE(listItem->child(0));
    EXPECT_EQ(listItem->child(0)->childCount(), 0);
}

// The fold moves: the row shrinks through the heights between, the text
// fading out with it; a second tap on the way turns back from where it is.
TEST_F(BubbleListFixture, ATranslationsFoldMovesThroughTheHeightsBetweenAndTurnsBackOnTheWay)
{
    BubbleInputs in{.message = record(textMessage(QStringLiteral("m1"), QStringLiteral("Hello, see you on Saturday"))),
                    .chatType = QStringLiteral("private"),
                    .translation = QStringLiteral("Привет, увидимся в субботу, как договорились")};
    // Switched before the rows are shown, because with reduced motion the fold would have no
    // heights between to look at.
    media->setReducedMotion(false);
    showRows({in});
    const auto layout = [&] { return renderer.layoutAt(0, list->rows()[0], list->viewport()->width()); };
    const double open = list->rowRect(0).height();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, pointOf(0, QStringLiteral("translation-toggle")));
    list->layoutNow();
    EXPECT_TRUE(interactions.animating());
    // The state changes with the click, while `shown` follows over time. Right after the click the
    // layout says folded and still shows the whole text, so code must not take the one for the
    // other.
    EXPECT_FALSE(layout()->translation->expanded) << "the header already offers to show it";
    EXPECT_EQ(layout()->translation->toggleLabel(), QStringLiteral("Показать перевод"));
    EXPECT_DOUBLE_EQ(layout()->translation->shown, 1.0) << "the motion starts from the open text";
    // Halfway through the fold's time.
    const QList<QVariantAnimation *> folds = interactions.findChildren<QVariantAnimation *>();
    // The running folds are children of the interactions object; one row is moving, so there is
    // exactly one.
    ASSERT_EQ(folds.size(), 1);
    // Sets the animation to the middle by hand, so the test does not depend on how much real time
    // has passed.
    folds.front()->setCurrentTime(InlineTranslationLayout::kFoldMs / 2);
    list->layoutNow();
    EXPECT_GT(layout()->translation->shown, 0.0);
    EXPECT_LT(layout()->translation->shown, 1.0);
    const double between = list->rowRect(0).height();
    EXPECT_LT(between, open);
    // The text's layout has to stay until `shown` reaches 0, as there would be nothing to fade out
    // otherwise.
    ASSERT_TRUE(layout()->translation->layout) << "the text fades while it folds";

    // Back the other way from where it stands.
    const double shownThen = layout()->translation->shown;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, pointOf(0, QStringLiteral("translation-toggle")));
    list->layoutNow();
    EXPECT_TRUE(layout()->translation->expanded);
    // A jump to either end would miss this. The tolerance leaves room for the short time the new
    // animation may already have run.
    EXPECT_NEAR(layout()->translation->shown, shownThen, 0.2);
    interactions.finishAnimations();
    list->layoutNow();
    EXPECT_FALSE(interactions.animating());
    EXPECT_DOUBLE_EQ(layout()->translation->shown, 1.0);
    // Turning back halfway leaves no trace: the row has exactly its first height again.
    EXPECT_DOUBLE_EQ(list->rowRect(0).height(), open);

    // Under reduced motion it folds at once.
    media->setReducedMotion(true);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, pointOf(0, QStringLiteral("translation-toggle")));
    list->layoutNow();
    EXPECT_FALSE(interactions.animating());
    // At 0 the text's layout is gone as well, and no animation was needed to get there.
    EXPECT_DOUBLE_EQ(layout()->translation->shown, 0.0);
    EXPECT_FALSE(layout()->translation->layout);
}

} // namespace
} // namespace velmina::testing
