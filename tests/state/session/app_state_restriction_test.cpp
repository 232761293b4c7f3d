// Account restrictions on the server's clock, entity bans and the
// account-level socket events, against the test server.

#include "app_state_test_support.h"

#include "l10n/tr.h"
#include "state/chats/chats_state.h"
#include "state/session/session_state.h"
#include "storage/auth_token_record.h"
#include "storage/indexed_message_store.h"
#include "storage/message_outbox_store.h"

namespace velmina {
namespace {

using namespace std::chrono_literals;
using namespace testing;

// The server measures restrictions in real time while the app counts them down on the test clock,
// so SetUp ties that clock to the real now. From then on a test moves only the local clock with
// advance(), and the server's time goes its own way.
class RestrictionTest : public AppStateTest {
protected:
    void SetUp() override
    {
        makeOnServer();
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
        // The server's times are real ones; the local clock starts at the real now.
        clock.setWallMicros(QDateTime::currentMSecsSinceEpoch() * 1000);
    }

    // The next start of the app on this device, with Anna's session stored.
    void startWithStoredSession()
    {
        // The vault has to be filled before make(), because the restore starts with the
        // construction of the state and would not see entries that arrive later. Token, cached
        // user and refresh record all belong to Anna, so the parts agree with each other.
        const Tokens anna = tokensFor(kAnna);
        vault.values.insert(QStringLiteral("velmina_jwt"), anna.access);
        vault.values.insert(QStringLiteral("cached_user_json"), userJson(kAnna));
        vault.values.insert(QStringLiteral("active_refresh_token_v1"),
                            AuthTokenRecord{anna.access, anna.refresh, kAnna, 5}.encode());
        make(TestServer::instance().origin());
    }
    // Counts from the real current time and not from the test clock, so the result does not follow
    // clock.advance(). Negative spans work too: isoIn(-1min) lies 60 000 000 µs before now.
    QString isoIn(Duration after) const
    {
        return formatIsoDateTime(DateTimeUs::fromMicros(
            QDateTime::currentMSecsSinceEpoch() * 1000 + std::chrono::duration_cast<std::chrono::microseconds>(after).count()));
    }
};

TEST_F(RestrictionTest, CountdownRunsOnTheServersClock)
{
    // The server's clock runs two minutes ahead of the real one.
    control.post(QStringLiteral("/__test/clock"), Json{{"offsetMs", 120000}});
    // isoIn counts from the real time, and the server stands 120 s beyond it, so 120 s + 90 s from
    // here is 90 s from the server's point of view.
    control.post(QStringLiteral("/__test/restrict"),
                 Json{{"userId", kAnna.toStdString()}, {"expiresAt", isoIn(120s + 90s).toStdString()}});
    signIn(kAnna, tokensFor(kAnna));
    runTask(state->session().loadSecurityStatus()); // as the session's start does
    ASSERT_TRUE(state->session().accountRestriction().has_value());
    // 90 s by the server's clock; against the local one it would read 210 s.
    const auto remaining = std::chrono::duration_cast<std::chrono::seconds>(state->session().restrictionRemaining());
    // The five seconds below 90 allow for the requests made between posting the expiry and reading
    // the rest. The cast also cuts to whole seconds, so 89.7 s reads as 89.
    EXPECT_GE(remaining.count(), 85);
    EXPECT_LE(remaining.count(), 90);

    // Lifted on the server meanwhile: the reload at zero finds no restriction.
    control.post(QStringLiteral("/__test/restrict"), Json{{"userId", kAnna.toStdString()}, {"clear", true}});
    // 60 s is less than the 85 to 90 s that remain, so the restriction and its timer must still
    // stand although the server has already dropped it.
    clock.advance(60s);
    EXPECT_TRUE(state->session().accountRestriction());
    EXPECT_TRUE(state->session().restrictionTimerRunning());
    // Taken after the first step, so the comparison below counts only the requests made when the
    // countdown ends.
    const int before = requestsTo(QStringLiteral("/api/security/status"));
    // The extra second makes up for the truncation of remaining: with 89.7 s left and 89 read, 60
    // s + 29 s would stop 0.7 s before the end, and the reload would not start.
    clock.advance(remaining - 60s + 1s);
    // Advancing the clock only sets the reload going; its answer comes over the network and needs
    // the event loop to run.
    ASSERT_TRUE(processEventsUntil([&] { return !state->session().accountRestriction(); }));
    EXPECT_EQ(requestsTo(QStringLiteral("/api/security/status")), before + 1);
    EXPECT_FALSE(state->session().restrictionTimerRunning());
}

// The restriction is asked for on a start with the stored session as after a
// sign-in, so a restricted account that starts again lands on it.
TEST_F(RestrictionTest, ARestoredSessionAsksForItsRestriction)
{
    // Posted before the start, so that the request made during the restore already finds it.
    control.post(QStringLiteral("/__test/restrict"),
                 Json{{"userId", kAnna.toStdString()}, {"expiresAt", isoIn(1h).toStdString()}});
    startWithStoredSession();
    ASSERT_TRUE(processEventsUntil([&] { return state->session().accountRestriction().has_value(); }));
    EXPECT_EQ(state->currentUserId(), kAnna);
    EXPECT_TRUE(state->session().restrictionTimerRunning());
}

// The restriction is asked before the outbox comes back: a restricted
// account that starts again sends nothing of it, until it is lifted.
TEST_F(RestrictionTest, ARestoredRestrictedAccountSendsNothingOfItsOutboxUntilLifted)
{
    control.post(QStringLiteral("/__test/restrict"),
                 Json{{"userId", kAnna.toStdString()}, {"expiresAt", isoIn(1h).toStdString()}});
    const QString chat = QStringLiteral("6650a1f0c0ffee00000000c1");
    // The message has to lie in the outbox under Anna's id before the next start, which is the one
    // that would send it.
    runTask(state->outboxStore().upsert(kAnna, Json{{"chatId", chat.toStdString()},
                                                    {"content", "не сейчас"},
                                                    {"tempId", "temp_restricted"},
                                                    {"accountId", kAnna.toStdString()},
                                                    {"createdAt", toStd(isoIn(-1min))}}));
    startWithStoredSession();
    // A count of zero says something only when sending would have been possible. Before the
    // restore is complete and the socket is up, nothing could go out even without a restriction.
    ASSERT_TRUE(processEventsUntil([&] {
        return state->session().restoreCompleted() && state->session().socketConnectedFlag()
               && state->session().accountRestriction().has_value();
    }));
    barrier();
    // Adds up both ways a message can leave, the socket event and the HTTP request. A message that
    // takes either one is seen, and one sent both ways would read as 2 and fail the check for
    // exactly 1.
    const auto sent = [&] { return eventsReceived("send_message") + requestsTo(QStringLiteral("POST /api/messages")); };
    EXPECT_EQ(sent(), 0) << "the outbox went out for a restricted account";

    control.post(QStringLiteral("/__test/restrict"), Json{{"userId", kAnna.toStdString()}, {"clear", true}});
    // Loading the status brings the lift into the state. The outbox is then expected to go out
    // without a further call from the test.
    runTask(state->session().loadSecurityStatus());
    ASSERT_FALSE(state->session().accountRestriction());
    EXPECT_TRUE(processEventsUntil([&] { return sent() == 1; })) << "the outbox waits on after the restriction ends";
}

TEST_F(RestrictionTest, RestrictionNeedsAnEndAndSupportAccessFollowsIt)
{
    signIn(kAnna, tokensFor(kAnna));
    // An expiry that cannot be parsed leaves the account unrestricted, while one an hour ahead
    // sets the restriction and starts its timer.
    state->session().applyAccountRestriction(Json{{"restriction", {{"expiresAt", "not a time"}}}});
    EXPECT_FALSE(state->session().accountRestriction());
    state->session().applyAccountRestriction(Json{{"restriction", {{"expiresAt", isoIn(1h).toStdString()}}}});
    ASSERT_TRUE(state->session().accountRestriction());
    EXPECT_TRUE(state->session().restrictionTimerRunning());

    // Support access follows the event only while restricted.
    state->session().onSupportAccessChanged(Json{{"blocked", true}});
    // The event and the restriction state the same thing the opposite way round: blocked true is
    // kept as supportAllowed false.
    EXPECT_EQ((*state->session().accountRestriction())["supportAllowed"], false);
    state->session().clearAccountRestriction();
    // With no restriction to update, the event must not create one merely to hold the support
    // flag.
    state->session().onSupportAccessChanged(Json{{"blocked", false}});
    EXPECT_FALSE(state->session().accountRestriction());
}

TEST_F(RestrictionTest, AnActiveBanOfTheSignedInUserRestrictsAtActivationAndASwitchClearsIt)
{
    const Tokens anna = tokensFor(kAnna);
    const Json ban{{"active", true}, {"expiresAt", isoIn(1h).toStdString()}, {"reason", "спам"}};
    // The ban travels inside the user object, so the restriction stands as soon as the activation
    // ends, without a loadSecurityStatus() call by the test.
    runTask(state->session().activateAccount(User::make({.id = kAnna, .securityBan = ban}), anna.access, anna.refresh));
    ASSERT_TRUE(state->session().accountRestriction());
    EXPECT_EQ((*state->session().accountRestriction())["reason"], "спам");
    EXPECT_TRUE(state->session().restrictionTimerRunning());

    const Tokens boris = tokensFor(kBoris);
    // Boris carries a ban object as well, but an inactive one: its flag decides, not its presence.
    runTask(state->session().activateAccount(User::make({.id = kBoris, .securityBan = Json{{"active", false}}}), boris.access,
                                   boris.refresh));
    EXPECT_FALSE(state->session().accountRestriction()) << "nothing of Anna's restriction under Boris";
    // A timer left over from Anna would run out under Boris's session.
    EXPECT_FALSE(state->session().restrictionTimerRunning());
}

TEST_F(RestrictionTest, BanOfTheOwnAccountBecomesARestriction)
{
    // The ban comes as a socket event, so the connection has to stand before the server emits it.
    signInConnected(kAnna);
    // The event has no expiry and only blanks as its reason, which makes the restriction fall back
    // on the default values checked below.
    control.emitTo(kAnna, QStringLiteral("entity:banned"),
                   Json::array({Json{{"entityId", kAnna.toStdString()}, {"entityType", "user"}, {"reason", "  "}}}));
    ASSERT_TRUE(processEventsUntil([&] { return state->session().accountRestriction().has_value(); }));
    const Json restriction = *state->session().accountRestriction();
    EXPECT_EQ(restriction["level"], 13);
    // A restriction needs an end, so a ban without one gets the last millisecond of the year 9999.
    EXPECT_EQ(restriction["expiresAt"], "9999-12-31T23:59:59.999Z");
    EXPECT_EQ(restriction["restrictionType"], "administrative");
    // Two spaces count as no reason at all, and the translated fallback text takes their place.
    EXPECT_EQ(restriction["reason"], l10n::tr(QStringLiteral("Иное нарушение")).toStdString());
    EXPECT_EQ(restriction["supportAllowed"], true);
}

TEST_F(RestrictionTest, ChannelBanIsAnnouncedOnceAndUserBanEmptiesTheirChats)
{
    signIn(kAnna, tokensFor(kAnna));
    const auto user = [](const QString &id) { return Json{{"_id", id.toStdString()}, {"username", "x"}}; };
    state->chats().mergeChatMap(
        Json{{"_id", "p1"}, {"type", "private"}, {"participants", {user(kAnna), user(kBoris)}}, {"unreadCount", 3}});
    state->chats().mergeChatMap(Json{{"_id", "ch1"}, {"type", "channel"}, {"participants", {user(kAnna)}}});
    // With a stored message, three unread and the chat open, each thing the ban has to clear is
    // there to begin with.
    state->messageStore().add(Message::make({.id = QStringLiteral("m1"), .chatId = QStringLiteral("p1")}));
    AppStateTestAccess::setOpenChat(*state, QStringLiteral("p1"));
    std::vector<Json> announced;
    // Declared after announced and therefore destroyed before it: the connection ends while the
    // vector that the lambda holds by reference still exists.
    const QObject listening; // the state outlives the test's locals
    QObject::connect(state.get(), &AppState::realtimeEvent, &listening,
                     [&](const Json &event) { announced.push_back(event); });

    // The ban names a person and no chat. It reaches p1 because Boris takes part in it.
    state->session().applyEntityBan(Json{{"_id", kBoris.toStdString()}, {"reason", "spam"}});
    EXPECT_TRUE(announced.empty()) << "a person's ban is no notice";
    const ChatPtr banned = state->chats().chatById(QStringLiteral("p1"));
    ASSERT_TRUE(banned);
    EXPECT_TRUE(banned->isBanned);
    EXPECT_EQ(banned->unreadCount, 0);
    EXPECT_EQ(banned->bannedReason, QStringLiteral("spam"));
    EXPECT_FALSE(state->session().hasMessage(QStringLiteral("p1"), QStringLiteral("m1")));
    EXPECT_FALSE(state->isChatOpen(QStringLiteral("p1")));

    // Applied twice below: the second time ch1 is already banned, so the number of notices stays
    // at 1.
    const Json channelBan{{"chatId", "ch1"}, {"entityType", "user"}};
    state->session().applyEntityBan(channelBan);
    state->session().applyEntityBan(channelBan);
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0]["entityType"], "channel"); // the chat's own type wins
    EXPECT_EQ(announced[0]["entityId"], "ch1");
    EXPECT_TRUE(state->chats().chatById(QStringLiteral("ch1"))->isBanned);
    // Neither ban names Anna, so her own account stays free.
    EXPECT_FALSE(state->session().accountRestriction());

    // Lifted and banned again: a new notice.
    const Json channel{{"chatId", "ch1"}, {"entityType", "channel"}};
    // The status event takes the ban off ch1. The next ban is then a change again and not a
    // repeat, and the count goes from 1 to 2.
    state->session().onEntityStatus(channel);
    state->session().applyEntityBan(channel);
    EXPECT_EQ(announced.size(), 2u);
}

} // namespace
} // namespace velmina
