// The composer of the chat screen: typing and drafts, the send action with
// its parts, quotes, failures and scheduled parts, duplicate protection.

#include "chat_screen_test_support.h"

#include "state/sending/sending_state.h"
#include "ui/chat/chat_draft_access.h"
#include "l10n/tr.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <functional>


namespace velmina::testing {

// Collects the snacks of every screen it opens and reads the sends back from the server as request
// bodies. Tests therefore check both what the user is told and what was really posted.
class ComposerTest : public ChatScreenTest {
protected:
    void SetUp() override
    {
        // No socket comes up: every send takes REST, where faults apply.
        socketOrigin = QStringLiteral("https://127.0.0.1:9");
        // The origin is set before this call so that the base set-up already works with it. A
        // failed ASSERT leaves only the function it stands in, so the macro is needed to stop here
        // as well.
        ASSERT_NO_FATAL_FAILURE(ChatScreenTest::SetUp());
    }
    ChatDetailScreenState &openComposer(const QString &chatId = kServerChat)
    {
        auto &s = openScreen(chatId);
        QObject::connect(&s, &ChatDetailScreenState::snackRequested,
                         [this](const ChatSnack &snack) { snacks.push_back(snack); });
        return s;
    }
    // Holds every posted body since the start of the test, refused ones included. Counts therefore
    // grow from send to send within a test.
    std::vector<Json> sentMessages() { return bodiesOf(QStringLiteral("POST /api/messages")); }
    static QString contentOf(const Json &body) { return readText(body, {"content"}); }
    // Refuses a single send after letting skip sends through: with 0 the next one fails and a
    // retry succeeds, with 1 the first part of a text passes and the second fails. A stall delays
    // the answer, which leaves time to act while the send is under way.
    void refuseSends(int skip = 0, int stallMs = 0)
    {
        Json fault{{"route", "POST /api/messages"},
                   {"status", 400},
                   {"skip", skip},
                   {"body", Json{{"success", false}, {"error", "Сообщение отклонено"}}}};
        if (stallMs > 0)
            fault["stallMs"] = stallMs;
        control.post(QStringLiteral("/__test/fault"), fault);
    }
    // The reply is a message from the other account. The fragment is set only when given, and it
    // is the fragment that makes the send put a quote before the text.
    Json replyTarget(const QString &id, std::optional<QString> fragment = std::nullopt)
    {
        Json map = messageMap(id, kServerChat, kBoris, 0);
        if (fragment)
            map["localReplyFragment"] = fragment->toStdString();
        return map;
    }
    // Options are kept per account, so they are set for the one these tests are signed in with.
    void setOption(ChatOption option, bool on) { chatOptions.setChatOption(kAnna, option, on); }
    std::vector<QString> snackTexts() const
    {
        std::vector<QString> texts;
        for (const ChatSnack &snack : snacks)
            texts.push_back(snack.text);
        return texts;
    }

    std::vector<ChatSnack> snacks;
};

// Signed in with the socket up: typing goes out as socket events.
class ConnectedComposerTest : public ComposerTest {
protected:
    // Does not call the parent's SetUp, because that would set the origin where no socket comes
    // up. The store is reset before signing in, so the sign-in and the chat list both start from
    // the fresh one.
    void SetUp() override
    {
        makeOnServer();
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
        signInConnected(kAnna);
        runTask(chats().refreshChats());
    }
    // The barrier lets events already on their way arrive before they are counted. Without it an
    // expected 0 could just mean that the count came too early.
    int sent(const char *event)
    {
        barrier();
        return eventsReceived(event);
    }
};

namespace {

const QString kNotes = QStringLiteral("local_notes");

// On the test's clock the changes come at 0, 500 and 1100 ms. The second falls within a second of
// the first announcement and is silent; the third is announced again. Quiet then lasts from 1100
// to 3600 ms, when typing ends.
TEST_F(ConnectedComposerTest, TypingIsAnnouncedOncePerSecondEndsAfterQuietAndPreviewsOnlyToAPrivatePeer)
{
    auto &s = openComposer();
    s.composer().setText(QStringLiteral("п"));
    EXPECT_TRUE(s.typingActive());
    clock.advance(std::chrono::milliseconds(500));
    s.composer().setText(QStringLiteral("пр"));
    EXPECT_EQ(sent("typing_start"), 1) << "at most once a second";
    clock.advance(std::chrono::milliseconds(100));
    // 600 ms after the first change the preview goes, with the text of now.
    const Json previews = (barrier(), control.receivedEvents(QStringLiteral("user_typing_preview")));
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_EQ(previews[0]["args"][0]["content"], "пр");
    clock.advance(std::chrono::milliseconds(500));
    // This is 1100 ms after the first change, so the second is over and a new announcement is due.
    // It also starts the wait for the end of typing anew.
    s.composer().setText(QStringLiteral("при"));
    EXPECT_EQ(sent("typing_start"), 2);
    EXPECT_EQ(sent("typing_stop"), 0);
    // One millisecond short of the 2.5 s, to pin down the exact moment together with the next
    // step.
    clock.advance(std::chrono::milliseconds(2499));
    EXPECT_EQ(sent("typing_stop"), 0);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(sent("typing_stop"), 1) << "2.5 s after the last change";
    EXPECT_FALSE(s.typingActive());
    EXPECT_EQ(sent("user_typing_preview"), 3) << "a second burst's preview, then the empty one";

    // A group hears typing but never a preview.
    auto &group = openComposer(kTeamChat);
    group.composer().setText(QStringLiteral("всем"));
    // Well past the 600 ms after which a private chat would have sent a preview, so the unchanged
    // count of 3 is no matter of timing.
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(sent("typing_start"), 3);
    EXPECT_EQ(sent("user_typing_preview"), 3);

    // The notes chat: a draft, no activity at all.
    auto &notes = openComposer(kNotes);
    notes.composer().setText(QStringLiteral("заметка"));
    // Long enough for an announcement, the end of typing and the saving of the draft; only the
    // last of these may happen here.
    clock.advance(std::chrono::seconds(3));
    EXPECT_EQ(sent("typing_start"), 3);
    EXPECT_EQ(sent("typing_stop"), 2) << "only the group's, when its screen went";
    EXPECT_EQ(chat_drafts::of(*state, kNotes), QStringLiteral("заметка"));
}

TEST_F(ConnectedComposerTest, TypingEndsInTheChatLeftWhenThePageShowsAnother)
{
    auto &s = openComposer();
    s.composer().setText(QStringLiteral("пишу"));
    ASSERT_EQ(sent("typing_start"), 1);
    // The screen object stays and only its chat changes, so the end of typing has to come from the
    // switch itself.
    s.setParams({.chatId = kTeamChat, .title = QStringLiteral("Группа")});
    EXPECT_FALSE(s.typingActive());
    const Json stops = (barrier(), control.receivedEvents(QStringLiteral("typing_stop")));
    ASSERT_EQ(stops.size(), 1u);
    // The stop must carry the old chat's id even though the screen already shows the new one.
    EXPECT_EQ(stops[0]["args"][0]["chatId"], kServerChat.toStdString()) << "the peer left behind stops seeing it";
}

TEST_F(ConnectedComposerTest, TypingStopsBeforeTheSendAndTheTextReachesTheServerOnce)
{
    // The second send is held back only with this option on; without it the same text would go
    // twice.
    setOption(ChatOption::protectDuplicateSends, true);
    auto &s = openComposer();
    s.composer().setText(QStringLiteral("один раз"));
    bool first = false;
    // A QCoro task runs at once up to its first suspension, so the first send has already taken
    // its text when the composer is filled again below.
    spawnDetached(markDone(s.send(), first));
    // A second tap while the first is under way sends nothing more.
    s.composer().setText(QStringLiteral("один раз"));
    bool second = false;
    spawnDetached(markDone(s.send(), second));
    ASSERT_TRUE(processEventsUntil([&] { return first && second; }));
    barrier();
    Json log = control.receivedEvents(QString());
    std::vector<std::string> order;
    for (const Json &entry : log) {
        // Keeps just the two events in question, in the order the server received them, so other
        // traffic does not disturb the comparison.
        const std::string event = entry["event"].get<std::string>();
        if (event == "typing_stop" || event == "send_message")
            order.push_back(event);
    }
    // Stops the test before front() would be called on an empty vector.
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.front(), "typing_stop");
    EXPECT_EQ(std::count(order.begin(), order.end(), "send_message"), 1);
    EXPECT_EQ(snackTexts(), std::vector<QString>{QStringLiteral("Это сообщение уже отправляется")});
}

TEST_F(ConnectedComposerTest, FocusingTheInputClosesThePanelsAndEndsTheirActivity)
{
    auto &s = openComposer();
    s.panels().setStickerPanelOpen(true);
    s.onComposerFocusChanged(false);
    EXPECT_TRUE(s.panels().stickerPanelOpen()) << "losing the focus closes nothing";
    s.onComposerFocusChanged(true);
    EXPECT_FALSE(s.panels().stickerPanelOpen());
    // The bot keyboard was never opened by the test, but it counts as open on a new screen, so the
    // focus has to close it too.
    EXPECT_FALSE(s.panels().botKeyboardOpen());
    // One stop for the focus change, although two panels were closed by it.
    EXPECT_EQ(sent("typing_stop"), 1);
    s.onComposerFocusChanged(true);
    EXPECT_EQ(sent("typing_stop"), 1) << "nothing left to close";
}

TEST_F(ComposerTest, DraftsAreSavedHalfASecondAfterTheLastChangeButNotWhileEditingOrForwarding)
{
    auto &s = openComposer();
    s.composer().setText(QStringLiteral("черн"));
    clock.advance(std::chrono::milliseconds(300));
    // A change restarts the wait. Counted from the first change the draft would be due at 500 ms;
    // it is saved only at 800, half a second after this one.
    s.composer().setText(QStringLiteral("черновик"));
    clock.advance(std::chrono::milliseconds(499));
    EXPECT_FALSE(chat_drafts::of(*state, kServerChat));
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(chat_drafts::of(*state, kServerChat), QStringLiteral("черновик"));

    // From here on the composer holds the text of an edit, which must not overwrite the draft of a
    // new message.
    s.setEditingMessage(message(messageMap(QStringLiteral("e1"), kServerChat, kAnna, 0)));
    s.composer().setText(QStringLiteral("правка"));
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(chat_drafts::of(*state, kServerChat), QStringLiteral("черновик"));

    screen.reset();
    ChatDetailScreenParams params{.chatId = kTeamChat, .title = QStringLiteral("Группа")};
    params.forwardMessages = {message(messageMap(QStringLiteral("f1"), kServerChat, kBoris, 0))};
    auto &forwarding = openScreen(params);
    forwarding.composer().setText(QStringLiteral("комментарий"));
    // Twice the saving delay, so a draft would be there by now if forwarding allowed one.
    clock.advance(std::chrono::seconds(1));
    EXPECT_FALSE(chat_drafts::of(*state, kTeamChat));
}

TEST_F(ComposerTest, EmptyingTheComposerClearsTheNextMessagesOptions)
{
    auto &s = openComposer();
    s.composer().setText(QStringLiteral("позже"));
    s.setScheduledAt(QDateTime::currentDateTimeUtc().addDays(1));
    s.setSelfDestructSeconds(30);
    EXPECT_TRUE(s.composerHasText());
    // Blanks alone count as empty, so this is enough to drop the scheduled time and the
    // self-destruct timer.
    s.composer().setText(QStringLiteral("   "));
    EXPECT_FALSE(s.composerHasText());
    EXPECT_FALSE(s.scheduledAt());
    EXPECT_FALSE(s.selfDestructSeconds());
}

// A part holds up to 2000 characters and at most two parts are sent. 2000 characters make one
// part, 2006 make two, and anything needing a third becomes a file.
TEST_F(ComposerTest, ATextGoesAsOneOrTwoPartsWithTheReplyOnTheFirstAndLongerAsAFile)
{
    const QString replyId = post(1).front();
    auto &s = openComposer();
    const QString full(2000, QLatin1Char('a'));
    s.composer().setText(full);
    s.setReplyTo(replyTarget(replyId));
    runTask(s.send());
    ASSERT_EQ(sentMessages().size(), 1u);
    EXPECT_EQ(contentOf(sentMessages()[0]), full);
    EXPECT_EQ(readText(sentMessages()[0], {"replyToId"}), replyId);
    EXPECT_TRUE(s.composer().text().isEmpty());
    EXPECT_FALSE(s.replyTo());

    const QString second = QStringLiteral("хвост");
    // The text is split at the blank, which belongs to neither part: 2000 characters, then the
    // five of the last word.
    s.composer().setText(full + QLatin1Char(' ') + second);
    s.setReplyTo(replyTarget(replyId));
    runTask(s.send());
    const std::vector<Json> bodies = sentMessages();
    // One body from the first send and two from this one.
    ASSERT_EQ(bodies.size(), 3u);
    EXPECT_EQ(contentOf(bodies[1]), full);
    EXPECT_EQ(readText(bodies[1], {"replyToId"}), replyId);
    EXPECT_EQ(contentOf(bodies[2]), second);
    EXPECT_FALSE(bodies[2].contains("replyToId")) << "the reply goes with the first part only";

    // Three parts: held as a file instead, with the reply kept for it. The
    // text is under the composer's own limit only with the quote.
    s.composer().setText(QString(3990, QLatin1Char('b')));
    // The quote adds "> " and two line breaks to its 100 characters, 104 in all. With the 3990
    // typed ones that makes 4094, more than two parts of 2000 can hold.
    s.setReplyTo(replyTarget(replyId, QString(100, QLatin1Char('q'))));
    runTask(s.send());
    // The file is still being prepared when send has returned, so the test waits for that to end
    // before looking at it.
    ASSERT_TRUE(processEventsUntil([&] { return !s.preparingLongText(); }));
    EXPECT_EQ(sentMessages().size(), 3u);
    ASSERT_TRUE(s.pendingLongTextFile());
    // Counts the typed text without the 104 characters of the quote; the reply that the quote
    // belongs to is kept separately.
    EXPECT_EQ(s.pendingLongTextFile()->characterCount, 3990);
    EXPECT_TRUE(s.replyTo());
}

// A note that cannot be read or written is not lost: the composer gets the
// typed text back and says why, and the notes file is left as it was.
TEST_F(ComposerTest, ANoteThatCannotBeKeptLeavesItsTextInTheComposer)
{
    const QString folder = state->sending().localNotesAccountDir(kAnna);
    const QString file = folder + QStringLiteral("/messages.json");
    struct Case {
        const char *name;
        std::function<void()> arrange;
    };
    // In the first case a folder stands where the notes file is expected, so reading fails. In the
    // second the notes can be read and only the write fails.
    const Case cases[] = {
        {"unreadable notes", [&] { ASSERT_TRUE(QDir().mkpath(file)); }},
        {"a write that fails",
         [&] {
             ASSERT_TRUE(QDir().mkpath(folder));
             QFile notes(file);
             ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
             // A valid empty list, so that the note gets past reading and fails only at the write.
             // The blocked name below contains the clock's time, which works because the test does
             // not advance the clock before the send.
             notes.write("[]");
             notes.close();
             // The write's side file cannot be made: a folder holds its name.
             ASSERT_TRUE(QDir().mkpath(file + QStringLiteral(".%1.tmp").arg(clock.nowMicros())));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Removes what the case before has left, above all the blocking folders, which would
        // otherwise make the next case fail for the wrong reason.
        QDir(folder).removeRecursively();
        c.arrange();
        snacks.clear();
        auto &notes = openComposer(kNotes);
        notes.composer().setText(QStringLiteral("купить хлеб"));
        runTask(notes.send());
        EXPECT_EQ(notes.composer().text(), QStringLiteral("купить хлеб"));
        EXPECT_EQ(snackTexts(), std::vector<QString>{l10n::tr(QStringLiteral("Не удалось сохранить заметку"))});
        // The storage reads as empty in both cases, so the note was neither kept nor half written.
        EXPECT_TRUE(runTask(state->sending().localNotesStorage()).empty());
    }
}

TEST_F(ComposerTest, AFragmentIsQuotedAndAFailedFirstPartBringsBackTheTextAndTheReply)
{
    const QString replyId = post(1).front();
    auto &s = openComposer();
    // A fragment of two lines, to show that every line of it gets its own quote mark.
    const Json reply = replyTarget(replyId, QStringLiteral("a\nb"));
    refuseSends();
    s.composer().setText(QStringLiteral("ok"));
    s.setReplyTo(reply);
    s.setSelfDestructSeconds(10);
    runTask(s.send());
    EXPECT_EQ(s.composer().text(), QStringLiteral("ok")) << "without the quote";
    EXPECT_EQ(s.replyTo(), reply);
    EXPECT_EQ(s.selfDestructSeconds(), 10);
    EXPECT_EQ(snackTexts(), std::vector<QString>{QStringLiteral("Сообщение отклонено")});

    // Nothing is typed again: the second send lives on what the failure brought back. Had the
    // quote come back inside the text, it would now be quoted twice.
    runTask(s.send());
    const std::vector<Json> bodies = sentMessages();
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(contentOf(bodies[1]), QStringLiteral("> a\n> b\n\nok"));
    EXPECT_EQ(readText(bodies[1], {"replyToId"}), replyId);
}

TEST_F(ComposerTest, AFailedSecondPartComesBackAloneWithoutTheReply)
{
    const QString replyId = post(1).front();
    auto &s = openComposer();
    // Lets the first part through and refuses the second.
    refuseSends(1);
    s.composer().setText(QString(2000, QLatin1Char('a')) + QStringLiteral(" второе"));
    s.setReplyTo(replyTarget(replyId));
    runTask(s.send());
    EXPECT_EQ(sentMessages().size(), 2u);
    // Only the unsent part returns, since bringing back the whole text would post the first 2000
    // characters twice on a retry.
    EXPECT_EQ(s.composer().text(), QStringLiteral("второе"));
    // The reply has already gone out with the first part, so it does not come back with the
    // second.
    EXPECT_FALSE(s.replyTo());
}

TEST_F(ComposerTest, NothingIsRestoredOverNewTypingAndNoFurtherPartGoesAfterAChatSwitch)
{
    auto &s = openComposer();
    refuseSends(0, 300);
    s.composer().setText(QStringLiteral("первое"));
    bool done = false;
    spawnDetached(markDone(s.send(), done));
    // Typed while the refused send still waits for its answer. The failure must not overwrite it,
    // so the old text is given up.
    s.composer().setText(QStringLiteral("новое"));
    ASSERT_TRUE(processEventsUntil([&] { return done; }));
    EXPECT_EQ(s.composer().text(), QStringLiteral("новое"));
    EXPECT_EQ(snackTexts(), std::vector<QString>{QStringLiteral("Сообщение отклонено")}) << "the error still shows";

    // This fault has no status, so it only delays the first part. That leaves time to switch the
    // chat before the second part's turn.
    control.post(QStringLiteral("/__test/fault"), Json{{"route", "POST /api/messages"}, {"stallMs", 300}});
    s.composer().setText(QString(2000, QLatin1Char('a')) + QStringLiteral(" второе"));
    done = false;
    spawnDetached(markDone(s.send(), done));
    s.setParams({.chatId = kTeamChat, .title = QStringLiteral("Группа")});
    ASSERT_TRUE(processEventsUntil([&] { return done; }));
    EXPECT_EQ(sentMessages().size(), 2u) << "the refused one and the first part only";
    // Neither the unsent second part nor any other old text may turn up in the composer of the new
    // chat.
    EXPECT_TRUE(s.composer().text().isEmpty());
}

// The extra millisecond gives the parts different times and so a fixed order.
TEST_F(ComposerTest, ScheduledPartsGoOneMillisecondApartWithoutTheReply)
{
    const QString replyId = post(1).front();
    auto &s = openComposer();
    const QDateTime at = QDateTime::currentDateTime().addDays(1);
    s.composer().setText(QString(2000, QLatin1Char('a')) + QStringLiteral(" второе"));
    s.setReplyTo(replyTarget(replyId, QStringLiteral("цитата")));
    s.setScheduledAt(at);
    runTask(s.send());
    const std::vector<Json> bodies = bodiesOf(QStringLiteral("POST /api/messages/scheduled"));
    ASSERT_EQ(bodies.size(), 2u);
    const auto when = [](const Json &body) {
        return QDateTime::fromString(readText(body, {"scheduledAt"}), Qt::ISODateWithMs);
    };
    EXPECT_EQ(when(bodies[0]).toMSecsSinceEpoch(), at.toMSecsSinceEpoch());
    EXPECT_EQ(when(bodies[1]).toMSecsSinceEpoch(), at.toMSecsSinceEpoch() + 1);
    // The full 2000 characters show that the fragment was dropped along with the reply; a quote
    // would have moved the place of the split.
    EXPECT_EQ(readText(bodies[0], {"messageText"}), QString(2000, QLatin1Char('a'))) << "no quote";
    for (const Json &body : bodies)
        EXPECT_FALSE(body.contains("replyToId"));
    EXPECT_EQ(snackTexts(), std::vector<QString>{QStringLiteral("Запланировано 2 части на ") +
                                                 at.toString(QStringLiteral("dd.MM HH:mm"))});
    EXPECT_FALSE(s.scheduledAt());
}

TEST_F(ComposerTest, ASecondSendOfTheSameTextWhileTheFirstIsUnderWayIsRefusedAloud)
{
    setOption(ChatOption::protectDuplicateSends, true);
    auto &s = openComposer();
    // Keeps the first send under way until the second has been tried.
    control.post(QStringLiteral("/__test/fault"), Json{{"route", "POST /api/messages"}, {"stallMs", 300}});
    s.composer().setText(QStringLiteral("дважды"));
    bool first = false;
    spawnDetached(markDone(s.send(), first));
    s.composer().setText(QStringLiteral("дважды"));
    runTask(s.send());
    EXPECT_EQ(snackTexts(), std::vector<QString>{QStringLiteral("Это сообщение уже отправляется")});
    // The refused text stays in the composer, so the send further down can repeat it without
    // typing it again.
    EXPECT_EQ(s.composer().text(), QStringLiteral("дважды"));
    ASSERT_TRUE(processEventsUntil([&] { return first; }));
    // Once the first has its answer, the same text may go again.
    runTask(s.send());
    EXPECT_EQ(sentMessages().size(), 2u);

    // Without the protection nothing is held back.
    setOption(ChatOption::protectDuplicateSends, false);
    // The fault is set again because the earlier one was used up by the first send.
    control.post(QStringLiteral("/__test/fault"), Json{{"route", "POST /api/messages"}, {"stallMs", 300}});
    s.composer().setText(QStringLiteral("снова"));
    first = false;
    spawnDetached(markDone(s.send(), first));
    s.composer().setText(QStringLiteral("снова"));
    runTask(s.send());
    ASSERT_TRUE(processEventsUntil([&] { return first; }));
    // Two sends from before and both of these.
    EXPECT_EQ(sentMessages().size(), 4u);
    // Still the one snack from the protected part: the two unprotected sends reported nothing.
    EXPECT_EQ(snacks.size(), 1u);
}

TEST_F(ComposerTest, AStoredDraftComesBackWithoutBeingSavedAgainAndNotOverTypedText)
{
    chat_drafts::set(*state, kServerChat, QStringLiteral("из черновика"));
    auto &s = openComposer();
    runTask(s.restoreStoredDraft());
    EXPECT_EQ(s.composer().text(), QStringLiteral("из черновика"));
    EXPECT_TRUE(s.composerHasText());
    // A different stored draft makes a second save visible. If restoring counted as a change, the
    // composer's text would be written over this one half a second later.
    chat_drafts::set(*state, kServerChat, QStringLiteral("другой"));
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(chat_drafts::of(*state, kServerChat), QStringLiteral("другой")) << "restoring is no change to save";

    s.composer().setText(QStringLiteral("набрано"));
    // A draft is stored and could be restored, but the composer is no longer empty and what was
    // typed there wins.
    runTask(s.restoreStoredDraft());
    EXPECT_EQ(s.composer().text(), QStringLiteral("набрано"));
}

} // namespace
} // namespace velmina::testing
