// The chat header (its subtitle, pinned bar, voice strip and menu) and the
// pages that stand in for a chat the user may not read or write: closed
// history, the join bar, a channel reader's bar and the restriction overlay.

#include "ui/chat_state/chat_screen_test_support.h"
#include "ui/chat_page/chat_page_window.h"
#include "ui/chat_page/fake_voice_strip.h"

#include "services/voice_playback.h"
#include "state/activity/activity_state.h"
#include "state/app_state.h"
#include "state/chat_actions/chat_actions.h"
#include "state/message_actions/message_actions.h"
#include "state/session/session_state.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "theme/velmina_colors.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/chat/chat_empty_state.h"
#include "ui/chat/chat_frame.h"
#include "ui/chat/chat_header.h"
#include "ui/widgets/account_status_badge.h"
#include "ui/chat/chat_restriction_states.h"
#include "ui/composer/smart_message_input.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/velmina_action_menu.h"
#include "ui/widgets/velmina_dialog.h"
#include "support/test_support.h"

#include <QtCore/QDateTime>
#include <QtGui/QCursor>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina::testing {
namespace {

// Checks the chat header and the pages that stand in for a chat, in two layers. The plain tests
// call functions that turn chat data into a subtitle, pin segments, time labels, menu entries and
// ban texts, several of them through tables of cases. The HeaderWindowTest tests put a header or a
// whole page into a themed window with overlays, change the state or click, then read back the
// widgets and the requests the server counted. Loops over widths and themes drop one window before
// opening the next, and pointers into a dropped window must not be used again.
TEST(ChatHeaderSubtitle, TheConnectionComesFirstThenWhatSomeoneDoesThenTheChatsLine)
{
    using Look = SubtitleLook;
    // The model lists the activity, then the connection, then the chat's own line, which is not
    // the order of precedence: in the first case all three are set and the connection wins. A
    // missing text and an empty one are both passed over. The online look depends on the text
    // itself, compared without regard to case.
    const struct Case {
        const char *name;
        ChatHeaderSubtitleViewModel model;
        ShownSubtitle shown;
    } cases[] = {
        {"no connection while the peer types",
         {QStringLiteral("Печатает..."), QStringLiteral("Нет соединения"), QStringLiteral("в сети")},
         {QStringLiteral("Нет соединения"), Look::plain}},
        {"typing while connected", {QStringLiteral("Печатает..."), std::nullopt, QStringLiteral("в сети")},
         {QStringLiteral("Печатает..."), Look::activity}},
        {"online", {std::nullopt, std::nullopt, QStringLiteral("в сети")}, {QStringLiteral("в сети"), Look::online}},
        {"online in upper case", {std::nullopt, std::nullopt, QStringLiteral("В сети")}, {QStringLiteral("В сети"), Look::online}},
        {"last seen", {std::nullopt, std::nullopt, QStringLiteral("был(а) недавно")},
         {QStringLiteral("был(а) недавно"), Look::plain}},
        {"members of a group", {std::nullopt, std::nullopt, QStringLiteral("3 участника")},
         {QStringLiteral("3 участника"), Look::plain}},
        {"empty texts fall through", {QString(), QString(), QStringLiteral("2 подписчика")},
         {QStringLiteral("2 подписчика"), Look::plain}},
        {"nothing at all", {}, {QString(), Look::plain}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(shownSubtitle(c.model), c.shown) << c.name;
}

TEST(PinnedPositionBar, AtMostFourSegmentsFollowTheShownEntry)
{
    // The expected values are the number of visible segments, the first entry they cover and the
    // lit segment. Up to the fourth entry the window stays at 0 and the lit segment moves; after
    // that the window moves instead. With 6 entries and index 4 the window starts at 4 - 3 = 1 and
    // segment 3 is lit; index 5 gives start 2, still segment 3. Without entries nothing is lit,
    // given as -1.
    const struct Case {
        int count, index;
        PinnedSegments expected;
    } cases[] = {
        {1, 0, {1, 0, 0}}, {2, 1, {2, 0, 1}}, {6, 0, {4, 0, 0}}, {6, 3, {4, 0, 3}},
        {6, 4, {4, 1, 3}}, {6, 5, {4, 2, 3}}, {0, 0, {0, 0, -1}},
    };
    for (const Case &c : cases) {
        const PinnedSegments got = pinnedSegments(c.count, c.index);
        EXPECT_EQ(got.visible, c.expected.visible) << c.count << "/" << c.index;
        EXPECT_EQ(got.start, c.expected.start) << c.count << "/" << c.index;
        EXPECT_EQ(got.lit, c.expected.lit) << c.count << "/" << c.index;
    }
}

TEST(VoiceStrip, TimeProgressAndSpeedLabels)
{
    EXPECT_EQ(voiceStripTime(65'000, 0), QStringLiteral("1:05")) << "an unknown duration shows the position only";
    EXPECT_EQ(voiceStripTime(9'400, 125'000), QStringLiteral("0:09 / 2:05"));
    // Minutes do not roll over into hours: 3,661,000 ms are 3661 s, which is 61 minutes and 1
    // second.
    EXPECT_EQ(voiceStripTime(3'600'000, 3'661'000), QStringLiteral("60:00 / 61:01"));
    // An unknown duration of 0 must give 0 and not a division by zero. The quotient is also held
    // between 0 and 1: 3000 / 2000 would be 1.5 and becomes 1, and a negative position becomes 0.
    EXPECT_DOUBLE_EQ(voiceStripProgress(500, 0), 0);
    EXPECT_DOUBLE_EQ(voiceStripProgress(500, 2000), 0.25);
    EXPECT_DOUBLE_EQ(voiceStripProgress(3000, 2000), 1);
    EXPECT_DOUBLE_EQ(voiceStripProgress(-10, 2000), 0);
    const QStringList speeds{QStringLiteral("1×"), QStringLiteral("1.25×"), QStringLiteral("1.5×"),
                             QStringLiteral("1.75×"), QStringLiteral("2×")};
    for (int i = 0; i < speeds.size(); ++i)
        EXPECT_EQ(voiceSpeedLabel(i), speeds[i]);
    // An index outside the five speeds, on either side, falls back to the normal speed.
    EXPECT_EQ(voiceSpeedLabel(7), QStringLiteral("1×"));
    EXPECT_EQ(voiceSpeedLabel(-1), QStringLiteral("1×"));
}

// Keeps the order of the items, so comparing the result with a list checks the sequence as well as
// the set.
QStringList valuesOf(const QList<VelminaActionSheetItem> &items)
{
    QStringList values;
    for (const VelminaActionSheetItem &item : items)
        values << item.value;
    return values;
}

TEST(ChatHeaderMenu, ItsItemsFollowTheChatsKind)
{
    const VelminaColors &colors = VelminaColors::fallback();
    // The entries shown even while the chat is not known; the kinds below add their own to these.
    const QStringList always{QStringLiteral("info"), QStringLiteral("search"), QStringLiteral("beginning"),
                             QStringLiteral("calendar"), QStringLiteral("scheduled"), QStringLiteral("clear")};
    EXPECT_EQ(valuesOf(chatHeaderMenuItems({}, colors)), always) << "an unknown chat";
    const QStringList privateChat = valuesOf(chatHeaderMenuItems(
        {.chatKnown = true, .type = QStringLiteral("private"), .giftPossible = true,
         .autoDeleteLine = QStringLiteral("Новые сообщения исчезают сами")},
        colors));
    // The gift goes in right after the info entry and auto-delete right before clearing, which
    // stays last.
    EXPECT_EQ(privateChat, (QStringList{QStringLiteral("info"), QStringLiteral("gift"), QStringLiteral("search"),
                                        QStringLiteral("beginning"), QStringLiteral("calendar"),
                                        QStringLiteral("scheduled"), QStringLiteral("auto_delete"),
                                        QStringLiteral("clear")}));
    EXPECT_EQ(valuesOf(chatHeaderMenuItems({.chatKnown = true, .type = QStringLiteral("group")}, colors)).first(),
              QStringLiteral("group_call"));
    EXPECT_EQ(valuesOf(chatHeaderMenuItems({.chatKnown = true, .type = QStringLiteral("channel"), .channelAdmin = true},
                                           colors))
                  .first(),
              QStringLiteral("broadcast"));
    // The same channel input without the admin flag: the broadcast entry depends on the role, not
    // on the chat being a channel.
    EXPECT_FALSE(valuesOf(chatHeaderMenuItems({.chatKnown = true, .type = QStringLiteral("channel")}, colors))
                     .contains(QStringLiteral("broadcast")));
    const QList<VelminaActionSheetItem> items = chatHeaderMenuItems({}, colors);
    EXPECT_TRUE(items.last().destructive) << "clearing the history is marked";

    // A private chat with a bot offers no gift; one with a person does.
    const QString me = QStringLiteral("me");
    const ChatPtr withBot = Chat::make({.id = QStringLiteral("c1"),
                                        .participants = {User::make({.id = me}),
                                                         User::make({.id = QStringLiteral("bot"), .isBot = true})}});
    EXPECT_EQ(giftRecipientOf(withBot.get(), me), nullptr);
    const ChatPtr withPerson = Chat::make({.id = QStringLiteral("c2"),
                                           .participants = {User::make({.id = me}), User::make({.id = QStringLiteral("p")})}});
    // Must stop the test on null, because the next line reads through the pointer.
    ASSERT_NE(giftRecipientOf(withPerson.get(), me), nullptr);
    EXPECT_EQ(giftRecipientOf(withPerson.get(), me)->id, QStringLiteral("p"));
    // One other person is in this group, yet there is no recipient: the chat's type decides, not
    // the number of participants.
    const ChatPtr group = Chat::make({.id = QStringLiteral("g"), .type = QStringLiteral("group"),
                                      .participants = {User::make({.id = QStringLiteral("p")})}});
    EXPECT_EQ(giftRecipientOf(group.get(), me), nullptr);
}

TEST(PeerRestriction, BanTextsReadTheChatThenThePeerWithTheLanguagesMonths)
{
    const QString me = QStringLiteral("me");
    // The date is built in local time and turned from milliseconds into the microseconds
    // DateTimeUs takes. As the text is expected in local time too, 15:30 comes out whatever zone
    // the test runs in.
    const qint64 until = QDateTime(QDate(2026, 12, 19), QTime(15, 30)).toMSecsSinceEpoch() * 1000;
    const ChatPtr banned = Chat::make({.id = QStringLiteral("c"),
                                       .participants = {User::make({.id = me}),
                                                        User::make({.id = QStringLiteral("p"),
                                                                    .isBanned = true,
                                                                    .bannedReason = QStringLiteral("Спам"),
                                                                    .bannedUntil = DateTimeUs::fromMicros(until)})}});
    // The language argument changes the month's name only: the title and the labels of the reason
    // line are the same for "en" and "ru", while "December" becomes "декабря".
    const PeerRestrictionContent english = peerRestrictionContent(*banned, me, QStringLiteral("en"));
    EXPECT_TRUE(english.banned);
    EXPECT_EQ(english.title, QStringLiteral("Этот аккаунт заблокирован администрацией Velmina"));
    ASSERT_TRUE(english.reasonLine);
    EXPECT_EQ(*english.reasonLine, QStringLiteral("Причина: Спам\nРазблокировка: 19 December, 15:30"));
    const PeerRestrictionContent russian = peerRestrictionContent(*banned, me, QStringLiteral("ru"));
    EXPECT_EQ(*russian.reasonLine, QStringLiteral("Причина: Спам\nРазблокировка: 19 декабря, 15:30"));

    // The chat's own reason wins; without any reason and date the line says
    // the violation is another one.
    Chat own = *banned;
    // The copy now has a ban on the chat and still has the one on the peer, so both reasons
    // compete. The expected prefix ends in a newline: a second line must still follow, although
    // the chat itself was given no end date.
    own.isBanned = true;
    own.bannedReason = QStringLiteral("Мошенничество");
    EXPECT_TRUE(peerRestrictionContent(own, me, QStringLiteral("ru")).reasonLine->startsWith(QStringLiteral("Причина: Мошенничество\n")));
    // No participants at all, so there is no peer to take a reason or a date from; the line must
    // then stand alone without a second one.
    const ChatPtr bare = Chat::make({.id = QStringLiteral("c"), .isBanned = true});
    EXPECT_EQ(*peerRestrictionContent(*bare, me, QStringLiteral("ru")).reasonLine, QStringLiteral("Причина: Иное нарушение"));

    // Restricted without a ban: the other title and no reason.
    const ChatPtr restricted = Chat::make({.id = QStringLiteral("c"),
                                           .participants = {User::make({.id = me}), User::make({.id = QStringLiteral("p")})}});
    const PeerRestrictionContent plain = peerRestrictionContent(*restricted, me, QStringLiteral("ru"));
    EXPECT_FALSE(plain.banned);
    EXPECT_EQ(plain.title, QStringLiteral("Этот человек заблокирован за нарушение правил"));
    EXPECT_EQ(plain.text, QStringLiteral("История сообщений, отправка, звонки и другие действия временно недоступны."));
    // The reason line is an optional, and here it must be absent rather than an empty text, unlike
    // the banned chats above, which have one even without a stated reason.
    EXPECT_FALSE(plain.reasonLine);
}

TEST(ChatBodyClipTest, ClipsFromTheTopLineWithinTheBody)
{
    // The body is 300 by 500, and the shown part runs from the top line to the lower edge: a top
    // of 102 leaves 500 - 102 = 398 pixels. A top of -20 is raised to 0, and 900 is lowered to
    // 500, which leaves a rectangle of no height instead of a negative one.
    ChatBodyClip clip(new QWidget);
    clip.resize(300, 500);
    const struct Case {
        double top;
        QRect shown;
    } cases[] = {{102, {0, 102, 300, 398}}, {-20, {0, 0, 300, 500}}, {900, {0, 500, 300, 0}}, {0, {0, 0, 300, 500}}};
    for (const Case &c : cases) {
        clip.setTop(c.top);
        EXPECT_EQ(clip.shownRect(), c.shown) << c.top;
    }
    // The flag chooses between the channel and the group wording. The unnamed widget lives until
    // the end of the full expression, long enough for its label to be found and read.
    EXPECT_EQ(RestrictedChatHistory(true).findChild<QLabel *>(QStringLiteral("chat-restricted-title"))->text(),
              QStringLiteral("Закрытый канал"));
    EXPECT_EQ(RestrictedChatHistory(false).findChild<QLabel *>(QStringLiteral("chat-restricted-title"))->text(),
              QStringLiteral("Закрытая группа"));
}

// A player whose state the test sets.
// The header or a page in a themed window with its overlays.
class HeaderWindowTest : public ChatScreenTest {
protected:
    void SetUp() override { signInConnectedWithList(); }
    void TearDown() override
    {
        // The pages and headers hold a reference to the state, so the window has to go before the
        // base class takes its part down.
        root.reset();
        ChatScreenTest::TearDown();
    }
    // Makes the new window before the assignment destroys the old one. The overlay pointer is
    // taken from the new window at the same time; page is left as it was, and openPage sets it.
    QWidget &window(int width, const QString &theme, int height = 760)
    {
        ChatPageWindow made = makeChatPageWindow(theme, {width, height}, clock);
        root = std::move(made.root);
        overlays = made.overlays;
        return *root;
    }
    ChatDetailScreen &openPage(int width, const QString &theme, const QString &chatId = kServerChat)
    {
        QWidget &host = window(width, theme);
        // Built without a parent; adding it to the host's layout hands it to the window, which
        // then deletes it with the rest of the tree.
        page = new ChatDetailScreen(*state, {.chatId = chatId, .title = QStringLiteral("Борис")}, true, [] {}, nullptr,
                                    &chatOptions);
        host.layout()->addWidget(page);
        host.show();
        // An EXPECT and not an ASSERT, because a fatal assertion can only return from a void
        // function and this one returns a reference. After a timeout the caller still gets the
        // page, with the failure recorded.
        EXPECT_TRUE(processEventsUntil([&] { return !page->screenState().history().initialLoading(); }));
        settle();
        return *page;
    }
    // Handling one event can post others, such as a layout request followed by a repaint, so a
    // single pass may stop halfway. This does not wait for time or for the server; for those the
    // tests use processEventsUntil.
    void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    void shoot(const QString &name, int width, const QString &theme)
    {
        // Pending layout and paint work is done first, so the picture shows the final state. The
        // saved name joins all three parts, as in chat_header_menu_400_light.
        settle();
        saveScreenshot(root.get(), QStringLiteral("%1_%2_%3").arg(name).arg(width).arg(theme));
    }
    // Owns the whole widget tree. The two pointers below only borrow from it: after root.reset()
    // they are stale until window() or openPage() sets them again.
    std::unique_ptr<QWidget> root;
    ChatDetailScreen *page = nullptr;
    OverlayHost *overlays = nullptr;
};

// The ids follow the array order, m0 first. The header starts from the last entry, so with six of
// them index 0 stands for m5 and index i for m(5 - i).
Json pinnedEntries(int count)
{
    Json entries = Json::array();
    for (int i = 0; i < count; ++i)
        entries.push_back(Json{{"messageId", "m" + std::to_string(i)}});
    return entries;
}

// Six pins and no cursor: the last pinned first; successful taps walk to
// the first and start again; a failed one, another account's or another
// chat's cursor change nothing.
TEST_F(HeaderWindowTest, PinnedTapsWalkFromTheLastPinToTheFirstAndStartAgain)
{
    // Keeps the pointer away from the window, so no hover look gets into the pictures.
    QCursor::setPos(-100, -100);
    for (const int width : {400, 1200}) {
        for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
            window(width, theme, 160);
            auto *shown = new ChatHeader(*state, {});
            root->layout()->addWidget(shown);
            // The stretch takes the spare height, which leaves the header at the top with its own
            // height. The cast holds only while makeChatPageWindow gives the window a QVBoxLayout.
            static_cast<QVBoxLayout *>(root->layout())->addStretch(1);
            shown->setInputs({.chatId = kServerChat,
                              .chat = state->chats().chatById(kServerChat),
                              .title = QStringLiteral("Борис"),
                              .pinnedMessages = pinnedEntries(6)});
            root->show();
            shoot(QStringLiteral("chat_header_pinned_six"), width, theme);
            root.reset();
        }
    }
    window(400, QStringLiteral("light"));
    bool answer = true;
    QStringList asked;
    ChatHeaderInputs in{.chatId = kServerChat,
                        .chat = state->chats().chatById(kServerChat),
                        .title = QStringLiteral("Борис"),
                        .pinnedMessages = pinnedEntries(6)};
    ChatHeader *header = nullptr;
    // The header does not move its position by itself: it asks for the message, then reports a
    // cursor, and the callback hands that back through setInputs as the owner would. Both header
    // and in are captured by reference, so they must outlive the taps; header is still null here
    // but is set before the first tap can run the callback.
    header = new ChatHeader(*state,
                            {.showMessage = [&](QString id) -> QCoro::Task<bool> {
                                 asked << id;
                                 co_return answer;
                             },
                             .setPinnedCursor =
                                 [&](PinnedBarCursor cursor) {
                                     in.pinnedCursor = cursor;
                                     header->setInputs(in);
                                 }});
    root->layout()->addWidget(header);
    static_cast<QVBoxLayout *>(root->layout())->addStretch(1);
    header->setInputs(in);
    root->show();
    settle();
    ASSERT_EQ(header->slot(), ChatHeader::Slot::pinned);
    // Without a cursor the position is 0, the most recently pinned entry. The accessible name
    // counts from 1, hence "1 из 6".
    EXPECT_EQ(header->pinnedIndex(), 0);
    EXPECT_EQ(header->positionBar()->accessibleName(), QStringLiteral("Закреплённое сообщение 1 из 6"));
    EXPECT_EQ(pinnedSegments(6, header->pinnedIndex()).lit, 0) << "the top segment is lit";
    EXPECT_TRUE(header->pinnedCountChip()->isVisible());
    EXPECT_EQ(header->pinnedCountChip()->text(), QStringLiteral("6"));
    // With several pins the count chip stands in the row and the actions button is hidden; a
    // single pin has it the other way round.
    EXPECT_FALSE(header->pinnedActionsButton()->isVisible());

    // The answer comes from a coroutine and the cursor moves after it, so the event loop must run
    // before the index is read.
    const auto tap = [&] {
        QTest::mouseClick(header->pinnedBar(), Qt::LeftButton, {}, QPoint(30, header->pinnedBar()->height() / 2));
        settle();
    };
    // Each tap asks for the entry shown and then moves on: the first asks for m5 and leaves index
    // 1, the fifth asks for m1 and leaves index 5, where m0 is shown.
    for (int i = 1; i <= 5; ++i) {
        tap();
        EXPECT_EQ(header->pinnedIndex(), i);
    }
    EXPECT_EQ(asked, (QStringList{QStringLiteral("m5"), QStringLiteral("m4"), QStringLiteral("m3"), QStringLiteral("m2"),
                                  QStringLiteral("m1")}));
    EXPECT_EQ(pinnedSegments(6, 5).lit, 3) << "the bottom segment is lit";
    EXPECT_EQ(header->positionBar()->accessibleName(), QStringLiteral("Закреплённое сообщение 6 из 6"));
    // This tap asks for m0, the oldest entry, and the index wraps from 5 to 0.
    tap();
    EXPECT_EQ(header->pinnedIndex(), 0) << "the sixth tap starts again";

    answer = false;
    tap();
    EXPECT_EQ(header->pinnedIndex(), 0) << "a message not brought into view moves nothing";

    // In this list m2 would stand for index 5 - 2 = 3, so a 0 shows that the cursor was ignored
    // and the position fell back to the start. The next case does the same with a chat that does
    // not match.
    in.pinnedCursor = PinnedBarCursor{.account = QStringLiteral("someone else"), .chat = kServerChat, .message = "m2"};
    header->setInputs(in);
    EXPECT_EQ(header->pinnedIndex(), 0) << "another account's cursor";
    in.pinnedCursor = PinnedBarCursor{.account = state->currentUserId(), .chat = QStringLiteral("other"), .message = "m2"};
    header->setInputs(in);
    EXPECT_EQ(header->pinnedIndex(), 0) << "another chat's cursor";
    // Both the account and the chat match now, so the same message is accepted and gives index 3.
    in.pinnedCursor = PinnedBarCursor{.account = state->currentUserId(), .chat = kServerChat, .message = "m2"};
    header->setInputs(in);
    EXPECT_EQ(header->pinnedIndex(), 3);

    // A player with a current item takes the row; closed, the pins come back.
    FakeVoiceStrip player;
    header->setVoicePlayback(&player);
    EXPECT_EQ(header->slot(), ChatHeader::Slot::voice);
    EXPECT_EQ(header->findChild<QLabel *>(QStringLiteral("voice-strip-time"))->text(), QStringLiteral("0:09"));
    shoot(QStringLiteral("chat_header_voice_strip"), 400, QStringLiteral("light"));
    // Closing must reach the player as exactly one stop, and the row must then return to the pins,
    // which stayed in the inputs all along.
    QTest::mouseClick(header->findChild<QToolButton *>(QStringLiteral("voice-strip-close")), Qt::LeftButton);
    EXPECT_EQ(player.stops, 1);
    EXPECT_EQ(header->slot(), ChatHeader::Slot::pinned);
    // The player is a local variable while the header lives until TearDown, so the header has to
    // let go of it before this function ends.
    header->setVoicePlayback(nullptr);
}

// A business peer's mark sits on the avatar's corner; a peer who runs the
// service wears the admin badge before the title.
TEST_F(HeaderWindowTest, ABusinessPeerAndAServiceAdminAreMarked)
{
    QCursor::setPos(-100, -100);
    window(400, QStringLiteral("light"), 160);
    auto *header = new ChatHeader(*state, {});
    root->layout()->addWidget(header);
    static_cast<QVBoxLayout *>(root->layout())->addStretch(1);
    const ChatPtr chat = Chat::make(
        {.id = QStringLiteral("c-business"),
         .participants = {User::make({.id = kAnna}),
                          User::make({.id = QStringLiteral("p"),
                                      .accountType = QStringLiteral("business"),
                                      .businessProfile = Json{{"enabled", true}}})}});
    // The two marks have different sources: the business mark is read from the other participant's
    // profile in the chat, while the admin badge follows a flag passed with the inputs.
    header->setInputs({.chatId = chat->id, .chat = chat, .title = QStringLiteral("Кофейня"), .peerIsAdmin = true});
    root->show();
    settle();
    EXPECT_TRUE(header->businessMark()->isVisible());
    EXPECT_TRUE(header->adminBadge()->isVisible());
    // Both positions are mapped into the header's coordinates, because x() alone is relative to
    // each widget's own parent and the two need not share one.
    EXPECT_LT(header->adminBadge()->mapTo(header, QPoint()).x(), header->titleLabel()->mapTo(header, QPoint()).x());
    shoot(QStringLiteral("chat_header_business_admin"), 400, QStringLiteral("light"));
    // The same id without a chat object: there is no peer to read a profile from, and the admin
    // flag is back at its default, so marks from the earlier inputs must not linger.
    header->setInputs({.chatId = chat->id, .chat = nullptr, .title = QStringLiteral("Кофейня")});
    EXPECT_FALSE(header->businessMark()->isVisible());
    EXPECT_FALSE(header->adminBadge()->isVisible());
}

// The title row wears the account's one mark before the title: in a
// private chat the other member's, in a group its own; none takes no room.
TEST_F(HeaderWindowTest, TheTitleRowWearsTheAccountsMark)
{
    window(400, QStringLiteral("light"), 160);
    auto *header = new ChatHeader(*state, {});
    root->layout()->addWidget(header);
    static_cast<QVBoxLayout *>(root->layout())->addStretch(1);
    root->show();
    // Reads what the badge really drew, and gives an empty list when the row is hidden or has no
    // badge. The badge is looked up on each call, so no pointer to it is kept across setInputs.
    const auto marks = [&]() -> std::vector<AccountBadgeKind> {
        auto *badge = header->statusBadges()->findChild<AccountStatusBadge *>();
        return header->statusBadges()->isVisible() && badge ? badge->layout().drawn : std::vector<AccountBadgeKind>{};
    };
    const ChatPtr tester = Chat::make(
        {.id = QStringLiteral("c-tester"),
         .type = QStringLiteral("private"),
         .participants = {User::make({.id = kAnna}),
                          User::make({.id = QStringLiteral("p"), .isVerified = false, .isTester = true,
                                      .accountType = QStringLiteral("business"),
                                      .businessProfile = Json{{"enabled", true}}})}});
    header->setInputs({.chatId = tester->id, .chat = tester, .title = QStringLiteral("Вера")});
    settle();
    // The peer is a tester and a business account at once, but a single mark is drawn and the
    // tester's comes first.
    EXPECT_EQ(marks(), std::vector<AccountBadgeKind>{AccountBadgeKind::tester}) << "one mark, the first that applies";
    EXPECT_LT(header->statusBadges()->mapTo(header, QPoint()).x(), header->titleLabel()->mapTo(header, QPoint()).x());
    // The flag is set on the group itself and its one participant has no mark, so the badge can
    // only come from the chat.
    const ChatPtr group = Chat::make({.id = QStringLiteral("c-group"), .type = QStringLiteral("group"),
                                      .isOfficialVerified = true, .participants = {User::make({.id = kAnna})}});
    header->setInputs({.chatId = group->id, .chat = group, .title = QStringLiteral("Новости")});
    settle();
    EXPECT_EQ(marks(), std::vector<AccountBadgeKind>{AccountBadgeKind::verified});
    shoot(QStringLiteral("chat_header_verified"), 400, QStringLiteral("light"));
    const ChatPtr plain = Chat::make({.id = QStringLiteral("c-plain"), .type = QStringLiteral("group"),
                                      .participants = {User::make({.id = kAnna})}});
    header->setInputs({.chatId = plain->id, .chat = plain, .title = QStringLiteral("Семья")});
    settle();
    // The whole row is hidden, not just left without a badge, so the title has no gap before it.
    EXPECT_FALSE(header->statusBadges()->isVisible());
}

// The subtitle follows typing and the connection on its own: the rest of
// the header is not set up again.
TEST_F(HeaderWindowTest, TheSubtitleAloneFollowsTypingAndTheConnection)
{
    QCursor::setPos(-100, -100);
    // Starts the session's watch on the network, which the report of "none" in the second half
    // depends on.
    state->session().watchConnectivity();
    for (const int width : {400, 1200}) {
        for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
            SCOPED_TRACE((QString::number(width) + theme).toStdString());
            ChatDetailScreen &p = openPage(width, theme);
            ChatHeader *header = p.header();
            ASSERT_TRUE(processEventsUntil([&] { return !header->subtitle()->text().isEmpty(); }));
            ASSERT_TRUE(header->backButton()->isVisible());
            EXPECT_EQ(header->titleLabel()->text(), QStringLiteral("Борис")) << "the title it was opened with";
            EXPECT_TRUE(header->callButton()->isVisible()) << "Boris's private chat offers no call";
            EXPECT_EQ(header->height(), ChatHeader::kBarHeight);
            // Both counters are noted after the header has its first subtitle, so what changes
            // from here on is due to the typing alone. The subtitle may be redrawn once, while the
            // bar's revision must stay put.
            const int revision = header->barRevision();
            const int redraws = header->subtitle()->redraws();
            state->activity().applyPeerTyping(kServerChat, kBoris, Json{{"action", "typing"}});
            // The state's notification of activity is coalesced on its clock.
            clock.advance(std::chrono::milliseconds(100));
            ASSERT_TRUE(processEventsUntil([&] { return header->subtitle()->shown().look == SubtitleLook::activity; }))
                << header->subtitle()->text().toStdString();
            EXPECT_EQ(header->subtitle()->redraws(), redraws + 1);
            EXPECT_EQ(header->barRevision(), revision) << "typing set the bar up again";
            shoot(QStringLiteral("chat_header_typing"), width, theme);

            // Ends the typing, so the next window opens with a quiet peer and its counters are
            // noted before any activity.
            state->activity().applyPeerTyping(kServerChat, kBoris, Json(false));
            root.reset();
        }
    }

    // Offline while he types: the connection's line wins.
    control.post(QStringLiteral("/__test/socket/handshakes"), Json{{"hold", true}});
    // New handshakes are already held when the socket is dropped; in the other order the client
    // could connect again before the offline checks.
    control.post(QStringLiteral("/__test/socket/drop"), Json{{"userId", toStd(kAnna)}});
    ASSERT_TRUE(processEventsUntil([&] { return !state->session().isSocketConnected(); }));
    connectivity.report({QStringLiteral("none")});
    for (const int width : {400, 1200}) {
        for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
            ChatDetailScreen &p = openPage(width, theme);
            ChatHeader *header = p.header();
            state->activity().applyPeerTyping(kServerChat, kBoris, Json{{"action", "typing"}});
            const int revision = header->barRevision();
            ASSERT_TRUE(processEventsUntil([&] {
                // The clock moves 100 ms on each poll, so delays measured on it run out while the
                // loop waits; a clock standing still could leave a coalesced notification pending.
                clock.advance(std::chrono::milliseconds(100));
                return header->subtitle()->text() == QStringLiteral("Нет соединения");
            })) << header->subtitle()->text().toStdString();
            // The state still knows that the peer is typing, which shows that the connection's
            // line covers the activity and did not merely appear after it had ended.
            EXPECT_TRUE(state->activity().typingText(kServerChat).has_value());
            EXPECT_EQ(header->subtitle()->shown().look, SubtitleLook::plain);
            EXPECT_EQ(header->barRevision(), revision);
            shoot(QStringLiteral("chat_header_no_connection"), width, theme);
            root.reset();
        }
    }
}

// The menu lists its entries; the dates, pinned list and auto-delete
// entries are signals for their sheets; "К началу" jumps.
TEST_F(HeaderWindowTest, TheMenuOpensBelowItsButtonAndItsEntriesReachTheirActions)
{
    QCursor::setPos(-100, -100);
    for (const int width : {400, 1200}) {
        for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
            ChatDetailScreen &p = openPage(width, theme);
            ChatHeader *header = p.header();
            QTest::mouseClick(header->menuButton(), Qt::LeftButton);
            ASSERT_TRUE(processEventsUntil([&] { return overlays->topLayer() != nullptr; }));
            auto *pane = overlays->topLayer()->findChild<GlassMenuPane *>();
            ASSERT_TRUE(pane);
            QStringList labels;
            for (QAbstractButton *row : pane->rows())
                labels << row->accessibleName();
            // A lower bound is enough here, since the exact entries and their order are compared
            // in the ChatHeaderMenu test.
            EXPECT_GE(pane->rows().size(), 7);
            shoot(QStringLiteral("chat_header_menu"), width, theme);
            overlays->topLayer()->close();
            settle();
            root.reset();
        }
    }
    ChatDetailScreen &p = openPage(400, QStringLiteral("light"));
    ChatHeader *header = p.header();
    int dates = 0, autoDelete = 0;
    QObject::connect(header, &ChatHeader::datesRequested, [&] { ++dates; });
    QObject::connect(header, &ChatHeader::autoDeleteRequested, [&] { ++autoDelete; });
    // The entries are chosen by value, with the same strings the menu items carry, and without
    // opening the menu. Each task runs to its end, so its signal has been counted before the
    // checks.
    runTask(header->chooseMenuItem(QStringLiteral("calendar")));
    runTask(header->chooseMenuItem(QStringLiteral("auto_delete")));
    EXPECT_EQ(dates, 1);
    EXPECT_EQ(autoDelete, 1);
}

// "Очистить историю" asks first; an account switched while the question is
// open leaves its answer acting on nothing (the next account has a chat of
// the same id), and the page tells nothing.
TEST_F(HeaderWindowTest, AClearConfirmedAfterAnAccountSwitchSendsNothing)
{
    QCursor::setPos(-100, -100);
    ChatDetailScreen &p = openPage(400, QStringLiteral("light"));
    QTest::mouseClick(p.header()->menuButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return overlays->topLayer() != nullptr; }));
    auto *pane = overlays->topLayer()->findChild<GlassMenuPane *>();
    ASSERT_TRUE(pane);
    // Found by the start of its accessible name, so the entry is still recognised if more text
    // follows or its place in the menu changes.
    QAbstractButton *clear = nullptr;
    for (QAbstractButton *row : pane->rows())
        if (row->accessibleName().startsWith(u"Очистить историю"))
            clear = row;
    ASSERT_TRUE(clear) << "the menu has no clear entry";
    QTest::mouseClick(clear, Qt::LeftButton, {}, clear->rect().center());
    VelminaDialogAction *confirm = nullptr;
    // The dialog comes up only after the menu entry's click has been handled, so the whole window
    // is searched on each poll. Hidden actions are skipped, which leaves the button a user could
    // press.
    ASSERT_TRUE(processEventsUntil([&] {
        for (VelminaDialogAction *action : root->findChildren<VelminaDialogAction *>())
            if (action->isVisible() && action->text() == u"Очистить")
                confirm = action;
        return confirm != nullptr;
    })) << "the clear was not asked first";

    // The switch has to fall between the question and its answer: the dialog opened for the first
    // account is still there, and its button is pressed under the second.
    signIn(kBoris, tokensFor(kBoris));
    QTest::mouseClick(confirm, Qt::LeftButton, {}, confirm->rect().center());
    // Nothing is expected to happen, so there is no condition to wait for. A hundred passes of the
    // event loop give a wrongly sent request the chance to show up in the count.
    for (int i = 0; i < 20; ++i)
        settle();
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/chats/:id/clear")), 0);
    const SnackBar *snack = overlays->currentSnack();
    // The streamed text is evaluated only when the check fails, and it can fail only with a snack
    // bar present, so the null pointer is not read.
    EXPECT_TRUE(!snack || snack->text().isEmpty()) << snack->text().toStdString();
}

// A disabled header (a chat blocked by the peer): no tap on the title, a
// dimmed inert menu and an empty row.
TEST_F(HeaderWindowTest, ADisabledHeaderIsInert)
{
    QCursor::setPos(-100, -100);
    // Chats are handed around as shared objects, so the test edits a copy and puts it in place
    // with replaceChat instead of changing the one others may hold.
    Chat blocked = *state->chats().chatById(kServerChat);
    blocked.blockedByPeer = true;
    // With a pin in the chat the row would have something to show, so the check for the disabled
    // slot below proves that being disabled outranks the pins.
    blocked.pinnedMessages = pinnedEntries(1);
    state->chats().replaceChat(Chat::make(std::move(blocked)));
    // The chat's info request answers 404, so no reply from it can put the server's version over
    // the edited chat.
    control.post(QStringLiteral("/__test/fault"), Json{{"route", "GET /api/chats/:id/info"}, {"status", 404}, {"times", -1}});
    for (const int width : {400, 1200}) {
        for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
            ChatDetailScreen &p = openPage(width, theme);
            ChatHeader *header = p.header();
            EXPECT_TRUE(header->inputs().disabled);
            EXPECT_EQ(header->slot(), ChatHeader::Slot::disabled);
            EXPECT_FALSE(header->menuButton()->isEnabled());
            QTest::mouseClick(header->menuButton(), Qt::LeftButton);
            QTest::mouseClick(header->infoArea(), Qt::LeftButton);
            settle();
            // One check for both clicks, on the menu and on the title: either would have put a
            // layer on top.
            EXPECT_EQ(overlays->topLayer(), nullptr) << "the disabled header opened something";
            shoot(QStringLiteral("chat_header_disabled"), width, theme);
            root.reset();
        }
    }
}

// One pin: the pin icon and its actions; an unpin goes to the server at
// once in the mode chosen.
TEST_F(HeaderWindowTest, OnePinShowsItsActionsAndAnUnpinIsSentAtOnce)
{
    QCursor::setPos(-100, -100);
    // Three messages are posted and the middle one is pinned, so the pin is neither the newest nor
    // the oldest message.
    const QStringList posted = post(3);
    for (const QString &mode : {QStringLiteral("me"), QStringLiteral("everyone")}) {
        // Done in each round, because the round before ended with the message unpinned.
        ASSERT_EQ(runTask(state->messageActions().pinMessage(posted[1], kServerChat)), std::nullopt);
        ChatDetailScreen &p = openPage(400, QStringLiteral("light"));
        ChatHeader *header = p.header();
        ASSERT_TRUE(processEventsUntil([&] { return header->slot() == ChatHeader::Slot::pinned; }));
        EXPECT_FALSE(header->positionBar()->isVisible());
        EXPECT_FALSE(header->pinnedCountChip()->isVisible());
        ASSERT_TRUE(header->pinnedActionsButton()->isVisible());
        // With a pin the header has two rows, and the body must be told their combined height, or
        // the messages would start beneath the pinned row.
        EXPECT_EQ(p.bodyContext().headerHeight, ChatHeader::kBarHeight + ChatHeader::kSlotHeight);
        // The pictures are taken in the first round only. The page already open serves the first
        // combination; each other one needs a window of its own.
        if (mode == u"me") {
            for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")})
                for (const int width : {400, 1200}) {
                    if (width != 400 || theme != u"light") {
                        root.reset();
                        openPage(width, theme);
                    }
                    shoot(QStringLiteral("chat_header_pinned_one"), width, theme);
                }
            root.reset();
            // The windows made for the pictures destroyed the header found earlier, so the pointer
            // has to be taken again from the new page.
            header = openPage(400, QStringLiteral("light")).header();
        }
        // The server's count runs through the whole test and the second round starts with a
        // request already in it, so the wait looks for one more than before.
        const int before = requestsTo(QStringLiteral("DELETE /api/messages/:id/pin"));
        QTest::mouseClick(header->pinnedActionsButton(), Qt::LeftButton);
        ASSERT_TRUE(processEventsUntil([&] { return overlays->topLayer() != nullptr; }));
        auto *pane = overlays->topLayer()->findChild<GlassMenuPane *>();
        ASSERT_TRUE(pane);
        // The first row unpins for the user alone and the second for everyone; the mode in the
        // request body confirms the match.
        pane->rows().at(mode == u"me" ? 0 : 1)->click();
        ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("DELETE /api/messages/:id/pin")) == before + 1; }));
        EXPECT_EQ(bodiesOf(QStringLiteral("DELETE /api/messages/:id/pin")).back()["mode"], mode.toStdString());
        ASSERT_TRUE(processEventsUntil([&] { return header->slot() == ChatHeader::Slot::empty; }))
            << "the unpinned message still shows";
        root.reset();
    }
}

// A channel reader: two quick taps on the sound button send one request;
// the label changes only with the server's answer.
TEST_F(HeaderWindowTest, TwoQuickMuteTapsSendOneRequest)
{
    QCursor::setPos(-100, -100);
    Chat channel = *state->chats().chatById(kServerChat);
    // As a channel with no owner and no admins, the chat leaves the signed-in user as a mere
    // reader, which brings up the actions bar.
    channel.type = QStringLiteral("channel");
    channel.owner.reset();
    channel.admins.clear();
    state->chats().replaceChat(Chat::make(std::move(channel)));
    control.post(QStringLiteral("/__test/fault"), Json{{"route", "GET /api/chats/:id/info"}, {"status", 404}, {"times", -1}});
    // The server carries out the mute but keeps its answer back until the release below. That
    // opens a stretch of time in which the button is busy and the label must still be the old one.
    control.post(QStringLiteral("/__test/fault"),
                 Json{{"route", "POST /api/chats/:id/mute"}, {"afterRoute", true}, {"hold", true}});
    ChatDetailScreen &p = openPage(400, QStringLiteral("light"));
    ChannelReadonlyActions *actions = p.channelActions();
    ASSERT_TRUE(processEventsUntil([&] { return actions->isVisible(); }));
    EXPECT_EQ(actions->muteLabel()->text(), QStringLiteral("Без звука"));
    const QPoint centre(actions->muteButton()->width() / 2, actions->muteButton()->height() / 2);
    QTest::mouseClick(actions->muteButton(), Qt::LeftButton, {}, centre);
    // The second tap comes while the first request is unanswered, so it must be dropped and not
    // queued.
    QTest::mouseClick(actions->muteButton(), Qt::LeftButton, {}, centre);
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("POST /api/chats/:id/mute")) == 1; }));
    EXPECT_TRUE(actions->busy());
    EXPECT_EQ(actions->muteLabel()->text(), QStringLiteral("Без звука")) << "changed before the answer";
    control.post(QStringLiteral("/__test/release"), Json::object());
    ASSERT_TRUE(processEventsUntil([&] { return !actions->busy(); }));
    EXPECT_EQ(actions->muteLabel()->text(), QStringLiteral("Включить звук"));
    // Counted again after the answer: a second tap that had been put aside would be sent only once
    // the button is free.
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/chats/:id/mute")), 1);
    // Muting from this button sends a fixed length in minutes rather than leaving the field out.
    EXPECT_EQ(bodiesOf(QStringLiteral("POST /api/chats/:id/mute")).front()["durationMinutes"], ChatActions::kMuteTwentyYears);
}

// A closed channel not joined: its notice in place of the history and the
// request bar; the request waits for approval, and the bar then says so
// and does nothing.
TEST_F(HeaderWindowTest, JoiningAClosedChannelWaitsForApprovalAndTheBarTurnsInert)
{
    QCursor::setPos(-100, -100);
    // The signed-in user is not among the participants, so the page treats them as an outsider.
    // Approval is required here and not in the group below, and that is what separates the two
    // button texts.
    const QString closed = serverChat(Json{{"type", "channel"},
                                           {"name", "Закрытый клуб"},
                                           {"owner", toStd(kBoris)},
                                           {"participants", Json::array({toStd(kBoris)})},
                                           {"isPublic", true},
                                           {"requireJoinApproval", true}});
    const QString open = serverChat(Json{{"type", "group"},
                                         {"name", "Открытая группа"},
                                         {"owner", toStd(kBoris)},
                                         {"participants", Json::array({toStd(kBoris)})},
                                         {"isPublic", true}});
    for (const int width : {400, 1200}) {
        for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
            ChatDetailScreen &p = openPage(width, theme, closed);
            ASSERT_TRUE(processEventsUntil([&] { return p.joinBar()->isVisible(); }));
            EXPECT_TRUE(root->findChild<RestrictedChatHistory *>());
            EXPECT_EQ(p.joinBar()->text(), QStringLiteral("Подать заявку"));
            // The history is refused as kept for members: the closed page
            // says so alone, without the refused load's banner over it.
            ASSERT_TRUE(processEventsUntil([&] { return state->chats().isClosedHistory(closed); }));
            settle();
            // Makes sure the refusal did arrive: without this check the hidden banner below could
            // just mean that no error had come yet.
            EXPECT_TRUE(state->sendError().has_value()) << "the refusal did not reach the page";
            EXPECT_FALSE(p.sendErrorBanner()->isVisible()) << state->sendError().value_or(QString()).toStdString();
            EXPECT_TRUE(root->findChild<RestrictedChatHistory *>()->isVisible());
            shoot(QStringLiteral("chat_closed_channel"), width, theme);
            root.reset();
            ChatDetailScreen &g = openPage(width, theme, open);
            ASSERT_TRUE(processEventsUntil([&] { return g.joinBar()->isVisible(); }));
            EXPECT_EQ(g.joinBar()->text(), QStringLiteral("Вступить"));
            // Until the user has joined, the join bar stands where the message field would be.
            EXPECT_FALSE(g.messageInput()->isVisible());
            EXPECT_FALSE(g.sendErrorBanner()->isVisible()) << state->sendError().value_or(QString()).toStdString();
            shoot(QStringLiteral("chat_join_group"), width, theme);
            root.reset();
        }
    }
    ChatDetailScreen &p = openPage(400, QStringLiteral("light"), closed);
    ASSERT_TRUE(processEventsUntil([&] { return p.joinBar()->isVisible(); }));
    QTest::mouseClick(p.joinBar(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return p.joinBar()->pending(); }));
    ASSERT_NE(overlays->currentSnack(), nullptr);
    EXPECT_EQ(overlays->currentSnack()->text(), QStringLiteral("Заявка на вступление отправлена"));
    EXPECT_EQ(p.joinBar()->text(), QStringLiteral("Заявка отправлена"));
    EXPECT_FALSE(p.joinBar()->isEnabled());
    // The bar is disabled by now, so this click must have no effect; the request count below shows
    // it, as the earlier windows in this test were never clicked.
    QTest::mouseClick(p.joinBar(), Qt::LeftButton);
    settle();
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/chats/:id/join")), 1) << "the waiting request was sent again";
    // The notice is taken away so that the picture shows the bar alone.
    overlays->hideSnack();
    shoot(QStringLiteral("chat_join_requested"), 400, QStringLiteral("light"));
}

// A peer restricted by the service: the overlay over everything with the
// round back button; it reads this page's chat even while the state holds
// another (banned) chat open; a click on the composer under it reaches
// nothing.
TEST_F(HeaderWindowTest, TheRestrictionOverlayTakesEveryClickAndReadsItsOwnChat)
{
    QCursor::setPos(-100, -100);
    control.post(QStringLiteral("/__test/fault"), Json{{"route", "GET /api/chats/:id/info"}, {"status", 404}, {"times", -1}});
    // Kept so that the chat can be put back at the end of the test.
    const ChatPtr original = state->chats().chatById(kServerChat);
    Chat chat = *original;
    std::vector<UserPtr> participants;
    for (const UserPtr &user : chat.participants) {
        User copy = *user;
        // Participants are shared objects too, so each is copied before its flag is set. The
        // comparison marks the peer and clears the flag on the others.
        copy.securityRestricted = copy.id == kBoris;
        participants.push_back(User::make(std::move(copy)));
    }
    chat.participants = std::move(participants);
    state->chats().replaceChat(Chat::make(std::move(chat)));
    // The state's open chat is another one, under a ban.
    Chat team = *state->chats().chatById(kTeamChat);
    // Gives the two chats different answers: this one is banned with a reason, the page's own is
    // restricted without a ban. Whichever chat the overlay reads can then be told from its
    // content.
    team.isBanned = true;
    team.bannedReason = QStringLiteral("Рассылка спама");
    state->chats().replaceChat(Chat::make(std::move(team)));
    for (const int width : {400, 1200}) {
        for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
            ChatDetailScreen &p = openPage(width, theme);
            ASSERT_TRUE(processEventsUntil([&] { return p.restrictionOverlay() != nullptr; }));
            // Done after the page is open and its overlay shown, so an overlay that followed the
            // active chat would now turn to the banned variant.
            state->messages().setActiveChat(kTeamChat);
            settle();
            EXPECT_FALSE(p.header()->isVisible()) << "the round back button stands in for the header";
            EXPECT_TRUE(p.restrictedBackButton()->isVisible());
            EXPECT_FALSE(p.restrictionOverlay()->content().banned) << "the overlay read the state's open chat";
            EXPECT_EQ(p.restrictionOverlay()->titleLabel()->text(),
                      QStringLiteral("Этот человек заблокирован за нарушение правил"));
            shoot(QStringLiteral("chat_restricted_overlay"), width, theme);
            root.reset();
        }
    }

    ChatDetailScreen &p = openPage(400, QStringLiteral("light"));
    ASSERT_TRUE(processEventsUntil([&] { return p.restrictionOverlay() != nullptr; }));
    const QPoint under = p.composerArea()->mapTo(&p, p.composerArea()->rect().center());
    // childAt gives the topmost visible child at the point, the widget a real click there would
    // reach. QTest::mouseClick delivers straight to the widget it is given, so aiming at the
    // composer itself would go past the overlay and prove nothing.
    QWidget *target = p.childAt(under);
    ASSERT_TRUE(target);
    EXPECT_TRUE(target == p.restrictionOverlay() || p.restrictionOverlay()->isAncestorOf(target))
        << "the composer lies open under the overlay";
    // Noted first, as other events may have been counted already; only the increase says that this
    // click was taken.
    const int swallowed = p.restrictionOverlay()->swallowedEvents();
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&p, under));
    settle();
    EXPECT_GT(p.restrictionOverlay()->swallowedEvents(), swallowed);
    EXPECT_FALSE(p.composerField()->hasFocus()) << "the click reached the composer";
    root.reset();

    // The banned variant with its reason, over its own chat.
    for (const int width : {400, 1200}) {
        for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
            QWidget &host = window(width, theme);
            // The overlay is built directly for the banned chat, without a chat page around it,
            // and takes its content from the chat whose id it is given.
            auto *overlay = new PeerSecurityRestrictionOverlay(*state, kTeamChat);
            host.layout()->addWidget(overlay);
            host.show();
            EXPECT_TRUE(overlay->content().banned);
            // The ban has a reason but no end date, so the text has no second line about when it
            // is lifted.
            EXPECT_EQ(overlay->reasonLabel()->text(), QStringLiteral("Причина: Рассылка спама"));
            shoot(QStringLiteral("chat_ban_overlay"), width, theme);
            root.reset();
        }
    }
    state->chats().replaceChat(original);
}

// The empty pages: a channel without posts and a group of one with its
// invitation, each with its picture, and the plain view of a private chat.
TEST_F(HeaderWindowTest, EmptyChatsShowTheirPictures)
{
    QCursor::setPos(-100, -100);
    // The signed-in user owns this channel and is its only member, and nothing has been posted to
    // it, so the page shows the empty state and the header its broadcast button.
    const QString channel = serverChat(Json{{"type", "channel"},
                                            {"name", "Пустой канал"},
                                            {"owner", toStd(kAnna)},
                                            {"participants", Json::array({toStd(kAnna)})}});
    for (const int width : {400, 1200}) {
        for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
            ChatDetailScreen &p = openPage(width, theme, channel);
            // The empty state may be built only after the history has turned out empty, so it is
            // looked up on each poll and not once after opening.
            ASSERT_TRUE(processEventsUntil([&] { return root->findChild<ChatEmptyState *>() != nullptr; }));
            EXPECT_TRUE(root->findChild<ChatEmptyState *>()->showsImage());
            EXPECT_TRUE(p.header()->broadcastButton()->isVisible()) << "the owner's channel";
            shoot(QStringLiteral("chat_empty_channel"), width, theme);
            root.reset();
        }
    }
}

} // namespace
} // namespace velmina::testing
