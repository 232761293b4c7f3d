// The panels under the chat screen's composer: the sticker panel and the
// bot's reply keyboard exclude each other, announce their activity, and
// send what is picked in them.

#include "chat_screen_test_support.h"

#include "state/sending/sending_state.h"

namespace velmina::testing {
namespace {

constexpr const char *kEmmaId = "6650a1f0c0ffee0000000004";

class PanelsTest : public ChatScreenTest {
protected:
    // The reset is posted before the sign-in and the refresh, so both start from what the server
    // holds after it; in another order the chat list could come from the state left by an earlier
    // test.
    void SetUp() override
    {
        makeOnServer();
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
        signInConnected(kAnna);
        runTask(chats().refreshChats());
    }
    // Gathers messages from both routes, the socket event and the REST body, so a test need not
    // know which one was taken. Socket messages come first in the result whatever the real order,
    // so an index tells the order of sending only within one route.
    std::vector<Json> sentMessages()
    {
        barrier();
        std::vector<Json> out;
        for (const Json &entry : control.receivedEvents(QStringLiteral("send_message")))
            out.push_back(entry["args"][0]);
        for (const Json &body : bodiesOf(QStringLiteral("POST /api/messages")))
            out.push_back(body);
        return out;
    }
    // The activity events in the order the server heard them.
    std::vector<std::string> activityOrder()
    {
        barrier();
        std::vector<std::string> order;
        // Starts and stops are picked out of one list, because two lists fetched by name would
        // lose which event came before which.
        for (const Json &entry : control.receivedEvents(QString())) {
            const std::string event = entry["event"].get<std::string>();
            // An event without an action is written as "typing", so the stop that ends a sticker
            // choice can also read "typing_stop:typing".
            if (event == "typing_start" || event == "typing_stop")
                order.push_back(event + ":" + entry["args"][0].value("action", std::string("typing")));
        }
        return order;
    }
};

TEST_F(PanelsTest, TheStickerPanelAndTheBotKeyboardCloseEachOther)
{
    auto &s = openScreen();
    // The keyboard has to be open at the start, or its being closed after the next toggle would
    // prove nothing about the two excluding each other.
    ASSERT_TRUE(s.panels().botKeyboardOpen()) << "a bot's keyboard shows until something hides it";
    s.panels().toggleStickerPanel();
    EXPECT_TRUE(s.panels().stickerPanelOpen());
    EXPECT_FALSE(s.panels().botKeyboardOpen());
    s.panels().toggleBotReplyKeyboard();
    EXPECT_TRUE(s.panels().botKeyboardOpen());
    EXPECT_FALSE(s.panels().stickerPanelOpen());
    s.panels().openStickerPanel();
    EXPECT_TRUE(s.panels().stickerPanelOpen());
    EXPECT_FALSE(s.panels().botKeyboardOpen());
    // The sticker button again closes its panel and hands the field the focus.
    std::vector<bool> focus;
    // Connected only now, so focus requests from the earlier toggles are not counted and the list
    // holds just what closing the panel brings.
    QObject::connect(&s, &ChatDetailScreenState::composerFocusRequested, [&](bool f) { focus.push_back(f); });
    s.panels().toggleStickerPanel();
    EXPECT_FALSE(s.panels().stickerPanelOpen());
    viewport.layout();
    // Exactly one request, and for gaining the focus: a second one, or a false, would fail the
    // comparison.
    EXPECT_EQ(focus, std::vector<bool>{true});
    // The keyboard's own hide control hides it.
    s.panels().toggleBotReplyKeyboard();
    // Both panels were closed before the toggle above, so it opened the keyboard and this call has
    // something to hide.
    s.panels().setBotKeyboardShown(false);
    EXPECT_FALSE(s.panels().botKeyboardOpen());
}

TEST_F(PanelsTest, TypingEndsBeforeChoosingAStickerWhichEndsThreeSecondsLater)
{
    auto &s = openScreen();
    // Text in the field starts the typing activity, which the sticker panel then has to end.
    s.composer().setText(QStringLiteral("пиш"));
    ASSERT_TRUE(s.typingActive());
    s.panels().toggleStickerPanel();
    EXPECT_FALSE(s.typingActive());
    const std::vector<std::string> early = activityOrder();
    ASSERT_EQ(early.size(), 3u);
    EXPECT_EQ(early[0], "typing_start:typing");
    EXPECT_EQ(early[1], "typing_stop:typing") << "typing ends before the sticker choice is announced";
    EXPECT_EQ(early[2], "typing_start:choosing_sticker");
    // Stops one millisecond short of the limit, so the next millisecond shows that the end comes
    // at the limit and not before it.
    clock.advance(ChatPagePanels::kChoosingStickerFor - std::chrono::milliseconds(1));
    EXPECT_EQ(activityOrder().size(), 3u);
    clock.advance(std::chrono::milliseconds(1));
    const std::vector<std::string> late = activityOrder();
    ASSERT_EQ(late.size(), 4u);
    EXPECT_EQ(late[3], "typing_stop:typing") << "3 s later, with the panel still open";
    EXPECT_TRUE(s.panels().stickerPanelOpen());
}

TEST_F(PanelsTest, AKeyboardButtonSendsItsTextAloneAndKeepsTheReplyAndTheComposer)
{
    auto &s = openScreen();
    const QString replied = post(1).front();
    // Reply target, schedule, self-destruct time and draft are all set, so each would show in the
    // message or be lost from the composer if the button's send went through the composer's own
    // path.
    s.setReplyTo(messageMap(replied, kServerChat, kBoris, 0));
    s.setScheduledAt(QDateTime::currentDateTime().addDays(1));
    s.setSelfDestructSeconds(30);
    s.composer().setText(QStringLiteral("черновик"));
    // Two spaces before the word and a no-break space and a space after it: the message must hold
    // just the word, so trimming covers the no-break space too.
    runTask(s.panels().sendBotKeyboardText(QStringLiteral("  Да\u00A0 ")));
    const std::vector<Json> sent = sentMessages();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(readText(sent[0], {"content"}), QStringLiteral("Да"));
    for (const char *key : {"replyToId", "replyTo", "selfDestructDuration"})
        EXPECT_FALSE(sent[0].contains(key)) << key;
    // The schedule set above must not divert the button's text to the scheduled route.
    EXPECT_TRUE(bodiesOf(QStringLiteral("POST /api/messages/scheduled")).empty());
    EXPECT_TRUE(s.replyTo()) << "the reply target stays set";
    EXPECT_TRUE(s.scheduledAt());
    EXPECT_EQ(s.composer().text(), QStringLiteral("черновик"));
}

TEST_F(PanelsTest, BlankButtonsAndChatsTheUserMayNotWriteInSendNothing)
{
    auto &s = openScreen();
    std::vector<ChatSnack> snacks;
    QObject::connect(&s, &ChatDetailScreenState::snackRequested, [&](const ChatSnack &n) { snacks.push_back(n); });
    // Three kinds of blank: no characters, plain spaces, and a no-break space with a line break.
    // Each is empty once trimmed, so no message may go out.
    for (const QString &blank : {QString(), QStringLiteral("   "), QStringLiteral("\u00A0\n")})
        runTask(s.panels().sendBotKeyboardText(blank));
    EXPECT_TRUE(sentMessages().empty());

    // A channel Anna only reads.
    const QString channel = serverChat(Json{{"type", "channel"},
                                            {"name", "Новости"},
                                            {"owner", kEmmaId},
                                            {"participants", Json::array({kEmmaId, kAnna.toStdString()})}});
    // The channel was created on the server behind the client's back, so the list is fetched again
    // before the screen opens on it.
    runTask(chats().refreshChats());
    auto &reader = openScreen(channel);
    runTask(reader.panels().sendBotKeyboardText(QStringLiteral("Да")));
    EXPECT_TRUE(sentMessages().empty());
    EXPECT_TRUE(snacks.empty()) << "nothing is shown either";
}

TEST_F(PanelsTest, APickedStickerClearsTheReplyOnlyWhenItIsStillTheSameOne)
{
    auto &s = openScreen();
    const QStringList ids = post(2);
    const Json first = messageMap(ids[0], kServerChat, kBoris, 0);
    const Json second = messageMap(ids[1], kServerChat, kBoris, 0);
    s.setReplyTo(first);
    // Nothing changes the reply during this send, so the reply that was used is the one still set
    // at the end, and it is cleared.
    runTask(s.panels().sendStickerFromPanel(QStringLiteral("/public/stickers/a.webp")));
    EXPECT_FALSE(s.replyTo()) << "the reply used is cleared";

    // The user picks another reply while the sticker is on its way.
    s.setReplyTo(first);
    bool done = false;
    // The screen and the flag are passed as parameters, not captured: the lambda object is gone at
    // the end of this statement, while the coroutine's frame keeps its parameters until it
    // finishes. Both referents live on in the test body, which waits for the flag.
    spawnDetached([](ChatDetailScreenState &screen, bool &finished) -> QCoro::Task<> {
        co_await screen.panels().sendStickerFromPanel(QStringLiteral("/public/stickers/b.webp"));
        finished = true;
    }(s, done));
    // Runs while the send is still waiting, after it began with the first reply. A send that
    // cleared whatever reply it found at the end would wipe this one.
    s.setReplyTo(second);
    ASSERT_TRUE(processEventsUntil([&] { return done; }));
    ASSERT_TRUE(s.replyTo());
    EXPECT_EQ(readText(*s.replyTo(), {"_id"}), ids[1]) << "a reply changed meanwhile is kept";
}

// The height is the smaller of the wish and the room left, with 0 as the floor. A wish of 1e9
// makes the room itself the result: with a keyboard inset of 300 it is 800 - 300 - 60 - 70 - 62 =
// 308. On a screen 150 high the sum is 150 - 60 - 70 - 62 = -42, which becomes 0.
TEST(PanelMaxHeight, LeavesTheListItsRoomAndIsNeverNegative)
{
    using Room = ChatPagePanels::PanelRoom;
    struct Case {
        Room room;
        double wanted;
        double expected;
    } cases[] = {
        // 800 - 60 header - 70 composer - 62 = 608 available; the wish is smaller.
        {{.screenHeight = 800, .measuredComposerHeight = 70, .headerHeight = 60}, 300, 300},
        {{.screenHeight = 800, .measuredComposerHeight = 70, .headerHeight = 60}, 1e9, 608},
        // Not measured yet: the estimate plus the bottom inset stands in.
        {{.screenHeight = 800, .composerEstimate = 60, .bottomSafeInset = 10, .headerHeight = 60}, 1e9, 608},
        {{.screenHeight = 800, .keyboardInset = 300, .measuredComposerHeight = 70, .headerHeight = 60}, 1e9, 308},
        // No room at all: 0, never below.
        {{.screenHeight = 150, .measuredComposerHeight = 70, .headerHeight = 60}, 300, 0},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(ChatPagePanels::panelMaxHeight(c.room, c.wanted), c.expected);
}

} // namespace
} // namespace velmina::testing
