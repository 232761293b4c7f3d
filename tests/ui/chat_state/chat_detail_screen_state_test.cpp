// The chat screen's state over the test server: what a build shows, the
// arrivals counted while the user reads older messages, the first load and
// its first position, the empty-history retries, paging, the remembered
// position, the chat switch and an account switch mid-way.

#include "chat_screen_test_support.h"

#include "ui/chat/chat_draft_access.h"

namespace velmina::testing {
namespace {

// Drives the chat screen's state against a test server, a clock moved by hand and a fake viewport
// that records jumps, animations and captured anchors. A test stores or posts messages, calls
// build() to make the list data, then viewport.layout() to run what was scheduled for after the
// layout; checks between the two see the position before that work. clock.advance() fires the
// screen's timers, while server replies need processEventsUntil, so the tests alternate them.
// Store, clock and viewport outlive a screen, so tests that open several reset the screen and
// replace the viewport where old records would mislead.
TEST_F(ChatScreenTest, OneRevisionBuildsItsListOnceAndLooksUpOnlyOwnLocalFiles)
{
    // The last number is an offset from the clock in seconds: -100 makes a message 100 s old.
    storeAt(QStringLiteral("aaaaaaaaaaaaaaaaaaaaaa01"), kBoris, -100);
    // An own echo naming a picked file, and a message from outside naming one.
    Message echo{.id = QStringLiteral("temp_1"), .chatId = kServerChat, .sender = User::make({.id = kAnna}),
                 .type = QStringLiteral("image"), .createdAt = DateTimeUs::fromMicros(clock.nowMicros() - 50'000'000),
                 .localFilePath = QStringLiteral("/tmp/picked.jpg")};
    // The echo is marked as made on this device, while the next message is read from Json and
    // brings a path of its own. Only the echo's path may reach the file lookup.
    echo.madeLocally = true;
    chats().storeMessage(Message::make(std::move(echo)));
    Json outside = messageMap(QStringLiteral("aaaaaaaaaaaaaaaaaaaaaa02"), kServerChat, kBoris, 0);
    outside["type"] = "image";
    outside["localFilePath"] = "/etc/shadow";
    outside["createdAt"] = formatIsoDateTime(DateTimeUs::fromMicros(clock.nowMicros() - 40'000'000)).toStdString();
    chats().storeMessage(message(outside));

    auto &s = openScreen();
    const ChatDetailBuild first = s.build();
    viewport.layout();
    const ChatDetailBuild again = s.build();
    viewport.layout();
    EXPECT_EQ(first.presentation, again.presentation) << "the same revision reuses the list data";
    // shownMessages is a shared pointer, so equality means the very same list object, not two
    // lists with equal contents.
    EXPECT_EQ(first.shownMessages, again.shownMessages);
    EXPECT_EQ(first.shownMessages->size(), 3u);
    EXPECT_EQ(lookedUp, QStringList{QStringLiteral("/tmp/picked.jpg")}) << "once per revision, never a path from outside";

    storeAt(QStringLiteral("aaaaaaaaaaaaaaaaaaaaaa03"), kBoris, -10);
    const ChatDetailBuild third = s.build();
    viewport.layout();
    EXPECT_NE(third.presentation, first.presentation);
    EXPECT_EQ(third.shownMessages->size(), 4u);
    // The same path is looked up a second time, for the new revision; the two builds of the first
    // revision shared one lookup.
    EXPECT_EQ(lookedUp.size(), 2) << "a new revision looks again";
}

TEST_F(ChatScreenTest, AChatsHiddenClearedAndDeletingMessagesStayOutOfItsListAndNoOtherChats)
{
    const QString ids[] = {QStringLiteral("aaaaaaaaaaaaaaaaaaaaab01"), QStringLiteral("aaaaaaaaaaaaaaaaaaaaab02"),
                           QStringLiteral("aaaaaaaaaaaaaaaaaaaaab03"), QStringLiteral("aaaaaaaaaaaaaaaaaaaaab04"),
                           QStringLiteral("aaaaaaaaaaaaaaaaaaaaab05")};
    const qint64 ages[] = {-400, -300, -200, -100, -50};
    for (int i = 0; i < 5; ++i)
        storeAt(ids[i], kBoris, ages[i]);
    const QString other = QStringLiteral("aaaaaaaaaaaaaaaaaaaaab06");
    // As old as the first message of the other chat, which the clearing below removes. If the
    // clear time were applied across chats, this one would disappear too.
    storeAt(other, kBoris, -400, kChatB);
    // Keeps the ids with the given prefix in list order, so the checks cover the order as well and
    // do not depend on what else the chat may hold.
    const auto shownIds = [](const std::shared_ptr<const std::vector<MessagePtr>> &list, const QString &prefix) {
        QStringList out;
        for (const MessagePtr &m : *list)
            if (m->id.startsWith(prefix))
                out << m->id;
        return out;
    };
    const QString ours = QStringLiteral("aaaaaaaaaaaaaaaaaaaaab0");
    EXPECT_EQ(shownIds(chatMessagesOf(*state, kServerChat), ours).size(), 5);

    // Cleared through the second, the fourth hidden, the fifth being deleted.
    chats().applyHistoryClearedAt(kServerChat, DateTimeUs::fromMicros(clock.nowMicros() - 300 * 1'000'000));
    chats().hideMessageIds(kServerChat, {ids[3]});
    chats().setDeleting(ids[4], true);
    // The clear time is exactly that of the second message, and the limit is inclusive: of the
    // messages 400, 300 and 200 s old only the last stays. The fourth and fifth are newer and go
    // for their own reasons.
    EXPECT_EQ(shownIds(chatMessagesOf(*state, kServerChat), ours), QStringList{ids[2]});
    EXPECT_EQ(shownIds(chatMessagesOf(*state, kChatB), ours), QStringList{other}) << "another chat keeps its own";

    // Deleting is a state that can be taken back, for instance when the request fails: the fifth
    // message returns to its place, while the cleared and the hidden ones stay out.
    chats().setDeleting(ids[4], false);
    EXPECT_EQ(shownIds(chatMessagesOf(*state, kServerChat), ours), (QStringList{ids[2], ids[4]}));
}

TEST_F(ChatScreenTest, APendingDeletionHidesOnlyForItsAccountAndChatAndUploadsFollowTheMessages)
{
    const QString doomed = QStringLiteral("aaaaaaaaaaaaaaaaaaaaaa01");
    storeAt(doomed, kBoris, -100);
    storeAt(QStringLiteral("aaaaaaaaaaaaaaaaaaaaaa02"), kBoris, -50);
    auto &s = openScreen();
    struct Case {
        QString account;
        QString chat;
        std::size_t shown;
    } cases[] = {{kAnna, kServerChat, 1}, {kBoris, kServerChat, 2}, {kAnna, kTeamChat, 2}};
    // The signed-in account is Anna and the open chat is kServerChat. The second and third rows
    // change one of the two, and either mismatch alone must leave both messages visible.
    for (const Case &c : cases) {
        s.setPendingDelete(PendingDeletion{c.account, c.chat, {doomed}});
        EXPECT_EQ(s.build().shownMessages->size(), c.shown) << c.account.toStdString() << " " << c.chat.toStdString();
    }
    s.setPendingDelete(std::nullopt);
    s.setLocalUploads({{.id = QStringLiteral("temp_file_9"), .fileName = QStringLiteral("Photo.JPG"),
                        .filePath = QStringLiteral("/tmp/Photo.JPG")}});
    const ChatDetailBuild built = s.build();
    ASSERT_EQ(built.shownMessages->size(), 3u);
    // An upload without a stored message gets a placeholder at the newest end of the list. Its
    // type comes from the file name, and the upper-case ending .JPG must still give an image.
    const MessagePtr placeholder = built.shownMessages->back();
    EXPECT_EQ(placeholder->type, QStringLiteral("image"));
    // The default of -1 tells a missing entry from an upload that stands at 0.0.
    EXPECT_EQ(built.uploadProgress.value(QStringLiteral("temp_file_9"), -1), 0.0);
    EXPECT_EQ(built.galleryMessages.size(), 1u);
    EXPECT_TRUE(built.galleryUrls.value(0).startsWith(u"file://"));
}

// Sets up a reader who is away from the newest end. As the tests below pin it down, an arrival is
// counted when it comes from someone else, is newer than the newest known message, is less than
// five minutes old, and is built more than 900 ms after the opening or after the last return to
// the newest end.
class ArrivalsTest : public ChatScreenTest {
protected:
    void SetUp() override
    {
        // Fatal failures in a called function do not stop its caller, so without this wrapper the
        // messages would be stored into a fixture that was not set up.
        ASSERT_NO_FATAL_FAILURE(ChatScreenTest::SetUp());
        // Read long ago: the newest known message is 20 minutes old.
        storeAt(QStringLiteral("aaaaaaaaaaaaaaaaaaaaaa01"), kBoris, -1300);
        storeAt(QStringLiteral("aaaaaaaaaaaaaaaaaaaaaa02"), kBoris, -1200);
    }
    // The screen open for a second, the user reading 600 px up.
    ChatDetailScreenState &reading()
    {
        auto &s = openScreen();
        // One second takes the test past the first 900 ms, in which arrivals are not counted. The
        // build and layout before the scroll make the two old messages known, so that they are not
        // taken for arrivals later.
        clock.advance(std::chrono::seconds(1));
        s.build();
        viewport.layout();
        viewport.scrollTo(600);
        EXPECT_FALSE(s.history().isAtBottom());
        return s;
    }
    // Storing a message does not count it; the next build notices it, and the layout then runs
    // what that build scheduled. Messages stored before one call are therefore handled as one
    // batch.
    void arrive(ChatDetailScreenState &s)
    {
        s.build();
        viewport.layout();
    }
};

TEST_F(ArrivalsTest, TwoRecentMessagesFromOthersRaiseTheCounterAndKeepTheReadingPlace)
{
    auto &s = reading();
    storeAt(QStringLiteral("bbbbbbbbbbbbbbbbbbbbbb01"), kBoris, -2);
    storeAt(QStringLiteral("bbbbbbbbbbbbbbbbbbbbbb02"), kBoris, -1);
    arrive(s);
    EXPECT_EQ(s.history().newMessagesBelow(), 2);
    // Two messages in one build need one anchor: the reading place is captured once for the whole
    // batch.
    EXPECT_EQ(viewport.anchorsCaptured, 1);
    EXPECT_TRUE(viewport.animations.empty()) << "the list stays where the user reads";
    // Reaching the newest end clears the counter.
    viewport.scrollTo(100);
    EXPECT_EQ(s.history().newMessagesBelow(), 0);
}

TEST_F(ArrivalsTest, AMessageOlderThanFiveMinutesIsNotCounted)
{
    auto &s = reading();
    // The two ages lie one second either side of the limit of 300 s, so exactly one message may
    // count.
    storeAt(QStringLiteral("bbbbbbbbbbbbbbbbbbbbbb01"), kBoris, -301);
    storeAt(QStringLiteral("bbbbbbbbbbbbbbbbbbbbbb02"), kBoris, -299);
    arrive(s);
    EXPECT_EQ(s.history().newMessagesBelow(), 1);
}

TEST_F(ArrivalsTest, ArrivalsInTheFirst900MillisecondsAreNotCounted)
{
    auto &s = openScreen();
    // 800 ms is inside the quiet time. The further 200 ms below bring it to 1000 ms, which is
    // outside.
    clock.advance(std::chrono::milliseconds(800));
    s.build();
    viewport.scrollTo(600);
    storeAt(QStringLiteral("bbbbbbbbbbbbbbbbbbbbbb01"), kBoris, 0);
    arrive(s);
    EXPECT_EQ(s.history().newMessagesBelow(), 0);
    clock.advance(std::chrono::milliseconds(200));
    storeAt(QStringLiteral("bbbbbbbbbbbbbbbbbbbbbb02"), kBoris, 0);
    arrive(s);
    // One and not two: the message that came too early was taken as known in its own build and is
    // not added later.
    EXPECT_EQ(s.history().newMessagesBelow(), 1);
}

TEST_F(ArrivalsTest, AnOwnSendGoesBackToTheNewestEndAndWhatComesWithItIsNotCounted)
{
    auto &s = reading();
    // An own message with a temporary id, as it stands in the list before the server has answered.
    storeAt(QStringLiteral("temp_1767225601000000"), kAnna, 0);
    arrive(s);
    EXPECT_EQ(viewport.animations, std::vector<double>{0});
    EXPECT_TRUE(s.history().isAtBottom());
    // Away again at once: a reply within 900 ms is not counted.
    viewport.scrollTo(600);
    // The return to the newest end started the 900 ms afresh. More than a second has passed since
    // the opening, so without that restart this reply, 500 ms after the return, would be counted.
    clock.advance(std::chrono::milliseconds(500));
    storeAt(QStringLiteral("bbbbbbbbbbbbbbbbbbbbbb01"), kBoris, 0);
    arrive(s);
    EXPECT_EQ(s.history().newMessagesBelow(), 0);
}

TEST_F(ArrivalsTest, AnOlderHistoryPageIsNeverCounted)
{
    auto &s = reading();
    // Both are older than the newest known message at 1200 s, as messages of an older page are.
    // They change the list, yet neither raise the counter nor capture an anchor.
    storeAt(QStringLiteral("cccccccccccccccccccccc01"), kBoris, -5000);
    storeAt(QStringLiteral("cccccccccccccccccccccc02"), kBoris, -4000);
    arrive(s);
    EXPECT_EQ(s.history().newMessagesBelow(), 0);
    EXPECT_EQ(viewport.anchorsCaptured, 0);
}

TEST_F(ChatScreenTest, OpeningGoesToTheNewestEndBelowThreeUnreadAndToTheOldestUnreadFromThree)
{
    for (const int unread : {2, 3}) {
        SCOPED_TRACE(unread);
        // Set up anew for each count, with a fresh viewport, so that the jumps and animations
        // recorded in the first pass do not reach the checks of the second.
        SetUp();
        viewport = FakeViewport();
        const QStringList ids = post(5);
        runTask(chats().refreshChats());
        // Set after the refresh, so that a count coming with the chats from the server cannot
        // replace it.
        chats().setUnreadCount(kServerChat, unread);
        auto &s = openScreen();
        openAndLoad(s);
        EXPECT_EQ(s.history().initialUnreadIds().size(), unread);
        // The oldest unread message is the first of the last `unread` ones: of five messages with
        // three unread it is ids[2].
        EXPECT_EQ(s.history().firstUnreadId(), ids[5 - unread]);
        // The fake viewport has no real rows to measure, so the test tells it where the message
        // lies; 300 is then the offset the scroll must aim for.
        viewport.placements[ids[5 - unread]] = {.centredOffset = 300, .measured = true};
        s.build();
        viewport.layout();
        if (unread < 3) {
            // With two unread messages the screen makes one immediate jump to 0, and the position
            // stays free to follow new messages.
            EXPECT_EQ(viewport.jumps, std::vector<double>{0});
            EXPECT_FALSE(s.history().holdScrollPosition());
        } else {
            EXPECT_EQ(viewport.animations, std::vector<double>{300}) << "to the first unread, not the newest end";
            // When the scroll's time is over, its last step is scheduled for after a layout. So
            // the test waits for the pending step and then lays out; checked earlier, the jump
            // would still be in progress.
            clock.advance(ChatPageHistory::kJumpScroll);
            ASSERT_TRUE(processEventsUntil([&] { return viewport.pending() > 0; }));
            viewport.layout();
            EXPECT_TRUE(s.history().holdScrollPosition()) << "the position is held at the unread messages";
            EXPECT_FALSE(s.history().jumpInProgress());
        }
        // The screen has to go before SetUp runs again, since it works on the state that is about
        // to be replaced.
        screen.reset();
    }
}

TEST_F(ChatScreenTest, ReopeningAChatWithItsMessagesAtHandStillFindsTheUnreadOnes)
{
    // Opening a chat with a connected socket marks it read at once; the
    // unread count of the opening is the one before that.
    signInConnected();
    const QStringList ids = post(5);
    runTask(chats().refreshChats());
    // Loading the history first puts the messages at hand before the screen opens, so finding the
    // unread ones cannot rest on their arriving with the load.
    runTask(state->messages().loadChatHistory(kServerChat));
    chats().setUnreadCount(kServerChat, 3);
    auto &s = openScreen();
    openAndLoad(s);
    EXPECT_EQ(s.history().firstUnreadId(), ids[2]);
    EXPECT_TRUE(s.history().holdScrollPosition());
}

TEST_F(ChatScreenTest, OpeningAtAMessageBringsItIntoViewInsteadOfTheNewestEnd)
{
    const QStringList ids = post(5);
    auto &s = openScreen(ChatDetailScreenParams{.chatId = kServerChat, .title = QStringLiteral("Чат"),
                                                .initialMessageId = ids[1]});
    s.attach();
    viewport.layout();
    // The target becomes known during the load, started by attach(). Only then is its place given,
    // and the build and layout that follow carry out the scroll.
    ASSERT_TRUE(processEventsUntil([&] { return s.history().jumpTargetId() == ids[1]; }));
    EXPECT_TRUE(s.history().jumpInProgress());
    viewport.placements[ids[1]] = {.centredOffset = 420, .measured = true};
    s.build();
    viewport.layout();
    clock.advance(ChatPageHistory::kJumpScroll);
    ASSERT_TRUE(processEventsUntil([&] { return viewport.pending() > 0; }));
    viewport.layout();
    EXPECT_FALSE(s.history().jumpInProgress());
    EXPECT_TRUE(s.history().holdScrollPosition());
    // One more layout runs anything still scheduled, so that a late jump to the newest end would
    // show up in the two checks below.
    viewport.layout();
    EXPECT_TRUE(std::find(viewport.jumps.begin(), viewport.jumps.end(), 0.0) == viewport.jumps.end());
    EXPECT_EQ(viewport.animations, std::vector<double>{420}) << "only to the message, never to the newest end";
}

TEST_F(ChatScreenTest, AnEmptyHistoryOfAChatWithALastMessageIsReloadedThreeTimes)
{
    // The chat keeps a last message while the message store is emptied. This contradiction is what
    // makes an empty history worth asking for again.
    chats().setLastMessage(kServerChat, message(messageMap(QStringLiteral("dddddddddddddddddddddd01"), kServerChat,
                                                           kBoris, 0)));
    state->messageStore().clear();
    // No socket: its connection would sync the open chat on its own.
    socketOrigin = QStringLiteral("https://127.0.0.1:9");
    auto &s = openScreen();
    openAndLoad(s);
    // Opening makes requests of its own, so the reloads are counted from here.
    const int asked = historyRequests();
    // Stops 1 ms before the wait ends to show that nothing starts early, then lets the last
    // millisecond fire the timer. It also waits for the reply to be handled, because the next wait
    // begins after that.
    const auto reloadAfter = [&](std::chrono::milliseconds wait, int expected) {
        clock.advance(wait - std::chrono::milliseconds(1));
        EXPECT_FALSE(state->messages().isHistoryFetching(kServerChat)) << "not before " << wait.count() << " ms";
        clock.advance(std::chrono::milliseconds(1));
        ASSERT_TRUE(processEventsUntil([&] { return historyRequests() == expected; }));
        ASSERT_TRUE(processEventsUntil([&] { return !state->messages().isHistoryFetching(kServerChat); }));
    };
    // The waits grow by 1200 ms each time: 1200, 2400 and 3600.
    reloadAfter(std::chrono::milliseconds(1200), asked + 1);
    reloadAfter(std::chrono::milliseconds(2400), asked + 2);
    reloadAfter(std::chrono::milliseconds(3600), asked + 3);
    // A fourth would start 4.8 s later, synchronously with its timer.
    clock.advance(std::chrono::seconds(6));
    EXPECT_FALSE(state->messages().isHistoryFetching(kServerChat));
    EXPECT_EQ(historyRequests(), asked + 3);
}

TEST_F(ChatScreenTest, ScrollingNearTheOldestEndLoadsOnePageButNotDuringAJump)
{
    post(120);
    auto &s = openScreen();
    openAndLoad(s);
    const int asked = historyRequests();
    viewport.scrollTo(4000);
    EXPECT_FALSE(state->messages().isLoadingOlderMessages(kServerChat)) << "81 px and more away: nothing";
    viewport.scrollTo(4930);
    EXPECT_TRUE(state->messages().isLoadingOlderMessages(kServerChat));
    // This scroll comes while the page is still loading. The request count further down rises by
    // one in all, so it must not start a second request.
    viewport.scrollTo(4960);
    ASSERT_TRUE(processEventsUntil([&] { return !state->messages().isLoadingOlderMessages(kServerChat); }));
    EXPECT_EQ(historyRequests(), asked + 1);

    // A jump under way: nothing is paged.
    const std::optional<QString> unknown = QStringLiteral("ffffffffffffffffffffff99");
    // Holds the server's answer back for a second, so that the jump is still under way when the
    // list is scrolled.
    control.post(QStringLiteral("/__test/fault"), Json{{"route", "GET /api/chats/:id/messages"}, {"stallMs", 1000}});
    // Empty until the jump has finished, which tells a jump still running from one that ended with
    // false.
    std::optional<bool> jumped;
    spawnDetached(captureJump(s.history().bringMessageIntoView(*unknown), jumped));
    ASSERT_TRUE(s.history().jumpInProgress());
    // Closer to the oldest end than the 4930 that started a page above, so the running jump alone
    // can be what prevents loading here.
    viewport.scrollTo(4990);
    EXPECT_FALSE(state->messages().isLoadingOlderMessages(kServerChat));
    ASSERT_TRUE(processEventsUntil([&] { return jumped.has_value(); }));
    EXPECT_FALSE(*jumped) << "the message does not exist";
    EXPECT_FALSE(s.history().holdScrollPosition());
}

TEST_F(ChatScreenTest, TheRememberedPositionComesBackUnderItsConditions)
{
    // One row for each condition. The rows bracket the limits instead of hitting them: the
    // distance lies between 250 and 800 px, the time between 29 and 31 minutes.
    struct Case {
        const char *name;
        double leftAt;
        std::chrono::minutes away;
        bool newMessage;
        double userAt;
        std::optional<double> restored;
    } cases[] = {
        {"800 px, back at once", 800, std::chrono::minutes(0), false, 0, 800},
        {"250 px is not remembered", 250, std::chrono::minutes(0), false, 0, std::nullopt},
        {"after 29 minutes", 800, std::chrono::minutes(29), false, 0, 800},
        {"after 31 minutes", 800, std::chrono::minutes(31), false, 0, std::nullopt},
        {"a new message meanwhile", 800, std::chrono::minutes(0), true, 0, std::nullopt},
        {"the user moved first", 800, std::chrono::minutes(0), false, 40, std::nullopt},
    };
    int serial = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A chat of its own for each row, so that a position remembered in an earlier row cannot
        // be restored in a later one.
        const QString chatId = QStringLiteral("c-memory-%1").arg(++serial);
        chats().storeMessage(message(messageMap(QStringLiteral("m-%1").arg(serial), chatId, kBoris, 0)));
        viewport = FakeViewport();
        openScreen(chatId).build();
        // Sets the position directly. Destroying the screen on the next line is what remembers it,
        // and the clock moves on only afterwards, so `away` is counted from the moment of leaving.
        viewport.at = c.leftAt;
        screen.reset();
        clock.advance(c.away);
        if (c.newMessage)
            chats().storeMessage(message(messageMap(QStringLiteral("n-%1").arg(serial), chatId, kBoris, 60)));
        viewport = FakeViewport();
        // Put in place before the screen opens: at 40 px the list is no longer at its start when
        // the remembered position would be applied, and the user's own move wins.
        viewport.at = c.userAt;
        auto &s = openScreen(chatId);
        s.build();
        viewport.layout();
        if (c.restored) {
            EXPECT_EQ(viewport.jumps, std::vector<double>{*c.restored});
            EXPECT_TRUE(s.history().holdScrollPosition());
        } else {
            EXPECT_TRUE(viewport.jumps.empty());
        }
        screen.reset();
    }
}

TEST_F(ChatScreenTest, AChatSwitchSavesTheDraftEndsTheJumpAndRestoresTheNewChatsDraft)
{
    chat_drafts::set(*state, kTeamChat, QStringLiteral("черновик группы"));
    // The other chat's draft was stored before this, so the switch has something to restore; the
    // text typed below is what it has to save.
    auto &s = openScreen();
    s.attach();
    s.composer().setText(QStringLiteral("недописанное"));
    control.post(QStringLiteral("/__test/fault"), Json{{"route", "GET /api/chats/:id/messages"}, {"stallMs", 1000}});
    std::optional<bool> jumped;
    // Asks for a message that does not exist while the answer is held back, which keeps the jump
    // open across the switch.
    spawnDetached(captureJump(s.history().bringMessageIntoView(QStringLiteral("ffffffffffffffffffffff99")), jumped));
    ASSERT_TRUE(s.history().jumpInProgress());

    // Changing the params is the whole switch; the same screen object goes on with the other chat.
    // The open jump must end with false, or whoever awaits it would wait on.
    s.setParams({.chatId = kTeamChat, .title = QStringLiteral("Группа")});
    ASSERT_TRUE(processEventsUntil([&] { return jumped.has_value(); }));
    EXPECT_FALSE(*jumped);
    EXPECT_FALSE(s.history().jumpInProgress());
    EXPECT_EQ(chat_drafts::of(*state, kServerChat), QStringLiteral("недописанное"));
    EXPECT_EQ(state->openChatId(), kTeamChat);
    EXPECT_EQ(s.composer().text(), QString()) << "the new chat starts empty";
    // The draft comes back in a step that follows the layout. Until then the composer is empty, so
    // the old chat's text is not carried into the new one.
    viewport.layout();
    ASSERT_TRUE(processEventsUntil([&] { return !s.composer().text().isEmpty(); }));
    EXPECT_EQ(s.composer().text(), QStringLiteral("черновик группы"));
}

TEST_F(ChatScreenTest, AChatSwitchWhileEditingOrForwardingKeepsTheStoredDraft)
{
    // In both cases the composer holds something other than a draft, the text of an edit or a
    // comment to forwarded messages. Saving it on the switch would overwrite the stored draft.
    for (const bool forwarding : {false, true}) {
        SCOPED_TRACE(forwarding ? "forwarding" : "editing");
        chat_drafts::set(*state, kServerChat, QStringLiteral("сохранённый"));
        ChatDetailScreenParams params{.chatId = kServerChat, .title = QStringLiteral("Чат")};
        if (forwarding) {
            params.forwardMessages = {message(messageMap(QStringLiteral("f1"), kTeamChat, kBoris, 0))};
            params.forwardComment = QStringLiteral("смотри");
        }
        auto &s = openScreen(params);
        if (forwarding)
            EXPECT_EQ(s.composer().text(), QStringLiteral("смотри"));
        else {
            s.setEditingMessage(message(messageMap(QStringLiteral("e1"), kServerChat, kAnna, 0)));
            s.composer().setText(QStringLiteral("правка"));
        }
        s.setParams({.chatId = kTeamChat, .title = QStringLiteral("Группа")});
        EXPECT_EQ(chat_drafts::of(*state, kServerChat), QStringLiteral("сохранённый"));
        screen.reset();
    }
}

TEST_F(ChatScreenTest, NothingHappensAfterAnAccountSwitchDuringTheLoad)
{
    post(5);
    runTask(chats().refreshChats());
    // Three unread messages are enough for an opening to scroll to the first of them, so the empty
    // results below show that the load was abandoned and not that there was nothing to do.
    chats().setUnreadCount(kServerChat, 3);
    control.post(QStringLiteral("/__test/fault"), Json{{"route", "GET /api/chats/:id/messages"}, {"stallMs", 1000}});
    auto &s = openScreen();
    bool done = false;
    spawnDetached(markDone(s.loadChatData(), done));
    // Signs in the other account while the history request is held back, so the load resumes under
    // an account it did not start with. It must still finish, or `done` would stay false and the
    // wait would fail.
    signIn(kBoris, tokensFor(kBoris));
    ASSERT_TRUE(processEventsUntil([&] { return done; }));
    EXPECT_TRUE(s.history().initialUnreadIds().isEmpty());
    EXPECT_FALSE(s.history().jumpTargetId());
    EXPECT_FALSE(s.history().holdScrollPosition());
    EXPECT_FALSE(s.botInfoLoaded());
    EXPECT_EQ(viewport.pending(), 0u) << "no scroll scheduled";
}

TEST_F(ChatScreenTest, ALongPressInABlockedChatStartsChoosingWithThatAlbum)
{
    auto &s = openScreen();
    bool focusTaken = false;
    const QObject listening; // the screen outlives the test's locals
    // The lambda writes to a local variable, so the connection is tied to `listening`. Being
    // declared after focusTaken, it is destroyed first and cuts the connection while the variable
    // still exists. The signal carries false when the composer gives up the focus, hence the
    // negation.
    QObject::connect(&s, &ChatDetailScreenState::composerFocusRequested, &listening,
                     [&](bool focus) { focusTaken = !focus; });
    // A reply, the sticker panel and the attach panel are all open beforehand, so the checks below
    // show that starting a selection closes each of them.
    s.setReplyTo(Json{{"_id", "r"}});
    s.panels().setStickerPanelOpen(true);
    s.setAttachPanelOpen(true);
    QStringList many;
    for (int i = 0; i < 60; ++i)
        many << QStringLiteral("m%1").arg(i);
    // Sixty ids, m0 to m59, meet a limit of fifty: m0 to m49 are kept, and m50 is the first one
    // dropped.
    s.startSelectionWith(many);
    EXPECT_TRUE(s.messageSelection().active());
    EXPECT_EQ(s.messageSelection().ids().size(), 50) << "the first fifty";
    EXPECT_TRUE(s.messageSelection().ids().contains(QStringLiteral("m0")));
    EXPECT_FALSE(s.messageSelection().ids().contains(QStringLiteral("m50")));
    EXPECT_FALSE(s.replyTo());
    EXPECT_FALSE(s.panels().stickerPanelOpen());
    EXPECT_FALSE(s.attachPanelOpen());
    EXPECT_TRUE(focusTaken);

    // While choosing, a row toggles; outside it nothing does.
    s.toggleSelectedItem({QStringLiteral("m0")});
    // m0 was selected, so toggling takes it out: 50 - 1 = 49.
    EXPECT_EQ(s.messageSelection().ids().size(), 49);
    // Ends the selection and empties it. The same toggle that worked a moment ago must now leave
    // the set empty instead of starting a new selection.
    s.messageSelection().set(false, {});
    s.toggleSelectedItem({QStringLiteral("m0")});
    EXPECT_TRUE(s.messageSelection().ids().isEmpty());
}

} // namespace
} // namespace velmina::testing
