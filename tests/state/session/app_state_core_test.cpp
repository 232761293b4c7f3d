// The state's skeleton without a server: coalesced notification, the order of
// construction and disposal, identity checks and the sign-in guard.

#include "app_state_test_support.h"

#include "offline/chat_drafts.h"
#include "state/wait_guard.h"
#include "state/session/session_state.h"

#include "storage/secure_storage_interface.h"
#include "utils/async.h"

#include <functional>

using namespace velmina;
using namespace velmina::testing;
using namespace std::chrono_literals;

namespace {


// A three-part token whose payload names the user.
QString tokenNaming(const char *userId)
{
    // The id is pasted into the JSON unescaped, so pass ids without quotes or backslashes; "u1"
    // gives {"id":"u1"}.
    const QByteArray payload = QByteArray("{\"id\":\"") + userId + "\"}";
    // Only the middle part carries data; the outer two just make up the dot-separated count. The
    // URL alphabet without padding keeps '+', '/' and '=' out of the token, as in a JWT.
    return QStringLiteral("h.") + QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding
                                                                        | QByteArray::OmitTrailingEquals))
        + QStringLiteral(".s");
}

class AppStateCore : public AppStateTest {
protected:
    // The state is built before each test body runs, so the construction entries are already in
    // steps when a test starts. Tests that look at disposal clear the list first.
    void SetUp() override { make(kNowhere); }
};

TEST_F(AppStateCore, CoalescedRequestsWithin80MsNotifyOnce)
{
    // The window runs from the first request and later ones do not extend it: requests at 0, 30
    // and 60 ms are answered together at 80 ms. A timer restarted by each request would fire at
    // 140 ms and fail the checks below.
    state->scheduleNotify();
    clock.advance(30ms);
    state->scheduleNotify();
    clock.advance(30ms);
    state->bumpActivityVersion();
    EXPECT_EQ(notifications, 0);
    // 30 + 30 + 19 is 79 ms, one short of the window; the next single millisecond closes it.
    clock.advance(19ms);
    EXPECT_EQ(notifications, 0);
    clock.advance(1ms);
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(state->activityVersion(), 1);
    // The extra second would reveal a second timer left behind by one of the later requests.
    clock.advance(1s);
    EXPECT_EQ(notifications, 1);
}

TEST_F(AppStateCore, AnImmediateNotificationReplacesThePendingOne)
{
    state->scheduleNotify();
    clock.advance(10ms);
    state->notifyListeners();
    EXPECT_EQ(notifications, 1);
    // The request made at 0 ms was due at 80 ms. The immediate call has to cancel it, or this
    // advance would bring the count to 2.
    clock.advance(1s);
    EXPECT_EQ(notifications, 1);

    state->scheduleNotify(); // a new window opens after the replaced one
    clock.advance(80ms);
    EXPECT_EQ(notifications, 2);
}

TEST_F(AppStateCore, ANotificationSaysWhichChatsItIsAbout)
{
    const QString a = QStringLiteral("a"), b = QStringLiteral("b");
    std::vector<ChangedChats> heard;
    // lastChange() describes the notification being delivered, so it is read inside the listener
    // and stored by value.
    QObject::connect(state.get(), &AppState::changed, state.get(), [&] { heard.push_back(state->lastChange()); });
    // Each case makes its requests without moving the clock, so they all fall into one window and
    // must come out as a single change equal to about.
    struct Case {
        const char *name;
        std::function<void()> requests;
        ChangedChats about;
    } cases[] = {
        {"two chats in one window",
         [&] {
             state->scheduleNotifyAbout(ChangedChats::of(a));
             state->scheduleNotifyAbout(ChangedChats::of(b));
         },
         ChangedChats::of(QStringList{a, b})},
        {"a chat and a change about no chat", [&] {
             // A request without a chat means everything, and everything absorbs the named chats
             // whichever came first.
             state->scheduleNotifyAbout(ChangedChats::of(a));
             state->scheduleNotify();
         },
         ChangedChats::all()},
        {"an immediate one about a chat takes what was pending", [&] {
             // The immediate call cancels the pending timer, so it must also take over what that
             // timer would have announced. Reporting only b here would lose the wider change for
             // good.
             state->scheduleNotify();
             state->notifyListenersAbout(ChangedChats::of(b));
         },
         ChangedChats::all()},
        {"an immediate one takes the pending chats", [&] {
             state->scheduleNotifyAbout(ChangedChats::of(a));
             state->notifyListenersAbout(ChangedChats::of(b));
         },
         ChangedChats::of(QStringList{a, b})},
        {"an immediate one alone", [&] { state->notifyListenersAbout(ChangedChats::of(a)); }, ChangedChats::of(a)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        heard.clear();
        c.requests();
        // One second is well past the window: it delivers the scheduled cases, gives a timer that
        // should have been cancelled the chance to show itself, and leaves nothing pending for the
        // next case.
        clock.advance(1s);
        // Fatal on purpose, because front() on an empty vector is undefined behaviour.
        ASSERT_EQ(heard.size(), 1u);
        EXPECT_EQ(heard.front(), c.about);
        EXPECT_EQ(heard.front().covers(a), c.about.everything || c.about.names(a));
    }
}

TEST(ChangedChats, NamesEachChatOnceInAnyOrderUntilItIsAboutEverything)
{
    const QString a = QStringLiteral("a"), b = QStringLiteral("b"), c = QStringLiteral("c"), d = QStringLiteral("d");
    ChangedChats merged = ChangedChats::of(a);
    // The list repeats b and names a again; the merged set is still just a, b and c, and equality
    // ignores the order they were added in.
    merged.add(ChangedChats::of(QStringList{b, a, c, b}));
    EXPECT_EQ(merged, ChangedChats::of(QStringList{c, b, a}));
    // Unequal sets of three kinds follow: a smaller one, one of the same size with a different
    // member, and a larger one against its own subset.
    EXPECT_NE(merged, ChangedChats::of(QStringList{a, b}));
    EXPECT_NE(merged, ChangedChats::of(QStringList{a, b, d}));
    EXPECT_NE(ChangedChats::of(QStringList{a, b}), ChangedChats::of(a));
    for (const QString &id : {a, b, c})
        EXPECT_TRUE(merged.covers(id)) << id.toStdString();
    EXPECT_FALSE(merged.covers(d));

    merged.add(ChangedChats::all());
    // Adding a single chat after everything must not narrow the change or make it compare
    // differently from all().
    merged.add(ChangedChats::of(d));
    EXPECT_EQ(merged, ChangedChats::all());
    EXPECT_TRUE(merged.covers(QStringLiteral("any")));

    // An empty id is a chat named like any other; a change naming none
    // covers nothing.
    EXPECT_TRUE(ChangedChats{}.isEmpty());
    // A null QString counts as an empty id, so an unset change must not match it by accident,
    // while a change that names it does.
    EXPECT_FALSE(ChangedChats{}.covers(QString()));
    EXPECT_FALSE(ChangedChats::of(QString()).isEmpty());
    EXPECT_TRUE(ChangedChats::of(QString()).covers(QString()));
    EXPECT_NE(ChangedChats::of(QString()), ChangedChats{});
}

TEST_F(AppStateCore, AListenerThatNotifiesAgainLeavesTheLaterListenersTheirOwnChange)
{
    int nested = 0;
    // Qt calls directly connected slots in connection order, so this listener runs before the
    // recording one below. The counter lets it notify only on its first call; otherwise it would
    // recurse without end.
    QObject::connect(state.get(), &AppState::changed, state.get(), [&] {
        if (nested++ == 0)
            state->notifyListenersAbout(ChangedChats::of(QStringLiteral("b")));
    });
    std::vector<ChangedChats> later;
    QObject::connect(state.get(), &AppState::changed, state.get(), [&] { later.push_back(state->lastChange()); });
    state->notifyListenersAbout(ChangedChats::of(QStringLiteral("a")));
    // The nested notification about b reaches the recorder first, then the outer one about a
    // resumes. The state has to put a back after the nested round, or the recorder would read b
    // twice.
    ASSERT_EQ(later.size(), 2u);
    EXPECT_EQ(later[0], ChangedChats::of(QStringLiteral("b")));
    EXPECT_EQ(later[1], ChangedChats::of(QStringLiteral("a")));
}

TEST_F(AppStateCore, APendingNotificationNeverFiresAfterDisposal)
{
    state->scheduleNotify();
    state->dispose();
    // Disposal drops the pending notification rather than delivering it early, so the count stays
    // at zero both at once and after the window.
    clock.advance(1s);
    EXPECT_EQ(notifications, 0);
}

TEST_F(AppStateCore, NoticesQueueAndNotifyAtOnce)
{
    state->pushNotice(QStringLiteral("one"));
    state->pushNotice(QStringLiteral("two"));
    // The clock has not moved, so both notifications came from the immediate path, one for each
    // notice.
    EXPECT_EQ(notifications, 2);
    EXPECT_EQ(state->notices(), QStringList({QStringLiteral("one"), QStringLiteral("two")}));
}

TEST_F(AppStateCore, ConstructionAndDisposalRunInTheirOrder)
{
    // The whole list is compared, so a missing, additional or swapped stage fails. A deliberate
    // change to the construction order has to be made here too.
    EXPECT_EQ(steps, (std::vector<std::string>{
                         "contact aliases", "offline bridge", "call services", "warm cache", "secure storage",
                         "message store", "pending uploads", "ice cache and buffer", "outbox store", "api",
                         "device identity", "contact book", "endpoint listener", "call service listeners",
                         "live session channel", "performance listener", "service streams", "initialize"}));
    EXPECT_TRUE(state->session().restoreCompleted());
    const auto &headers = state->api().defaultHeaders();
    const auto name = std::find_if(headers.begin(), headers.end(), [](const auto &h) { return h.first == "X-Device-Name"; });
    ASSERT_NE(name, headers.end());
    // With no manufacturer or model known yet, the header carries the fallback name.
    EXPECT_EQ(name->second, QByteArray("Windows PC"));
    steps.clear();
    state->dispose();
    EXPECT_EQ(steps, (std::vector<std::string>{"notify timer", "disposed", "contact book and endpoint listeners",
                                               "health and push timers", "performance listener",
                                               "service streams and connectivity", "socket and session timers",
                                               "call timers", "services"}));
    steps.clear();
    state->dispose();
    EXPECT_TRUE(steps.empty()) << "disposal runs once";
}

TEST_F(AppStateCore, DisposalWritesTheDraftsThatWereStillWaitingForTheirTimer)
{
    const QString account = QStringLiteral("u1");
    // The clock is not advanced after this, so the draft's own timer cannot have written it; only
    // disposal can.
    state->chatDrafts().setDraft(account, QStringLiteral("c1"), QStringLiteral("не потерять"));
    steps.clear();
    state->dispose();
    EXPECT_NE(std::find(steps.begin(), steps.end(), "drafts flushed"), steps.end());
    // The write finishes asynchronously, so the event loop runs until the vault holds something
    // before the draft is read back.
    processEventsUntil([&] { return !vault.values.isEmpty(); });
    // A second state over the same vault and data directory starts with no drafts in memory, so a
    // draft found there must have come from storage.
    auto reread = std::make_unique<AppState>(AppStateDeps{.clock = clock,
                                                          .transport = transport,
                                                          .endpoints = *endpoints,
                                                          .socketFactory = {},
                                                          .vault = vault,
                                                          .tokens = tokens,
                                                          .paths = AppPaths::under(dataDir.path()),
                                                          .preferences = &preferences});
    runTask(reread->chatDrafts().load(account));
    EXPECT_EQ(reread->chatDrafts().draft(account, QStringLiteral("c1")), QStringLiteral("не потерять"));
}

TEST_F(AppStateCore, TheEndpointListenerIsGoneAfterDisposal)
{
    // A token is set so that the zero below does not merely reflect a signed-out state.
    AppStateTestAccess::setTokens(*state, QStringLiteral("t"));
    state->dispose();
    Q_EMIT endpoints->activeOriginChanged(QStringLiteral("https://127.0.0.1:2"));
    EXPECT_EQ(socketsMade, 0);
}

TEST(AppStateDeviceName, JoinsManufacturerAndModelOnce)
{
    // One empty part leaves the other alone, equal parts are given once, and parts made only of
    // spaces count as empty.
    const struct {
        const char *manufacturer, *model, *name;
    } cases[] = {
        {"", "", "Windows PC"},          {"Lenovo", "", "Lenovo"},  {"", "X1", "X1"},
        {"Lenovo", "X1", "Lenovo X1"},   {"Dell", "Dell", "Dell"},  {" ", "  ", "Windows PC"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AppState::deviceName(QString::fromLatin1(c.manufacturer), QString::fromLatin1(c.model)),
                  QString::fromLatin1(c.name))
            << c.manufacturer << "/" << c.model;
}

TEST_F(AppStateCore, DeviceFactsThatArriveLaterRenameTheDevice)
{
    // Looks the header up afresh on each call; a missing header gives an empty value, which fails
    // the comparisons.
    const auto deviceName = [&] {
        for (const auto &[name, value] : state->api().defaultHeaders())
            if (name == "X-Device-Name")
                return value;
        return QByteArray();
    };
    EXPECT_EQ(deviceName(), QByteArray("Windows PC"));
    performance.setDeviceInfo(DeviceInfo{QStringLiteral("Lenovo"), QStringLiteral("X1")});
    EXPECT_EQ(deviceName(), QByteArray("Lenovo X1"));
    state->dispose();
    // A listener still attached would turn the name into "Dell".
    performance.setDeviceInfo(DeviceInfo{QStringLiteral("Dell"), QString()});
    EXPECT_EQ(deviceName(), QByteArray("Lenovo X1")) << "no listener after disposal";
}

TEST_F(AppStateCore, CurrentAccountTokenChecksThePairItIsGiven)
{
    // The result is an error text to show, and no value means the pair is accepted.
    EXPECT_EQ(state->currentAccountToken(), QStringLiteral("Не авторизовано"));
    EXPECT_EQ(state->currentAccountToken(std::nullopt, QStringLiteral("u1")), QStringLiteral("Не авторизовано"));
    EXPECT_EQ(state->currentAccountToken(tokenNaming("u2"), QStringLiteral("u1")),
              QStringLiteral("Сессия выбранного аккаунта повреждена. Войдите в аккаунт повторно."));
    EXPECT_EQ(state->currentAccountToken(tokenNaming("u1"), QStringLiteral("u1")), std::nullopt);
    // A token whose payload cannot be read passes: refusal needs a payload that names a different
    // user. An empty user id is refused whatever the token.
    EXPECT_EQ(state->currentAccountToken(QStringLiteral("opaque"), QStringLiteral("u1")), std::nullopt);
    EXPECT_EQ(state->currentAccountToken(QStringLiteral("opaque"), QString()), QStringLiteral("Не авторизовано"));
}

TEST_F(AppStateCore, ASignInAnswerAfterAnotherAccountIsActivatedIsNotTheSameSession)
{
    // A newer attempt making the answer late is the next test's.
    bool screenShown = true;
    const auto signInGuard = [&] {
        WaitGuard guard(*state);
        guard.withSignInAttempt().whileWanted([&] { return screenShown; });
        return guard;
    };
    const WaitGuard before = signInGuard();
    EXPECT_TRUE(before.holds());
    screenShown = false;
    EXPECT_FALSE(before.holds());
    // The caller's check is restored first, so the failure after activation can only come from the
    // change of account.
    screenShown = true;
    runTask(state->session().activateAccount(User::make({.id = QStringLiteral("u1")}), tokenNaming("u1"), std::nullopt));
    EXPECT_FALSE(before.holds());
    // A guard made now notes the new session and holds, which shows that the old one failed
    // because of what it had noted.
    const WaitGuard after = signInGuard();
    EXPECT_TRUE(after.holds());
    state->dispose();
    EXPECT_FALSE(after.holds());
}

TEST_F(AppStateCore, AWaitGuardHoldsWhileTheSessionTheAttemptAndTheCallersCheckHold)
{
    bool wanted = true;
    const WaitGuard session(*state);
    WaitGuard signIn(*state);
    signIn.withSignInAttempt().whileWanted([&] { return wanted; });
    EXPECT_TRUE(session.holds());
    EXPECT_TRUE(signIn.holds());
    wanted = false;
    EXPECT_TRUE(session.holds());
    EXPECT_FALSE(signIn.holds());
    wanted = true;

    // A newer sign-in attempt makes only the guard that noted one late.
    bool answered = false;
    // The task and the flag are parameters, not captures: parameters live in the coroutine frame,
    // while captures would die with the temporary lambda at the end of this statement.
    spawnDetached([](QCoro::Task<SignInOutcome> login, bool &answered) -> QCoro::Task<> {
        co_await std::move(login);
        answered = true;
    }(state->session().login(QStringLiteral("a@velmina.test"), QStringLiteral("x"), false, [] { return true; }), answered));
    // No events have been pumped by the test since the login call, so the attempt must count as
    // newer from its start, not from its answer.
    EXPECT_TRUE(session.holds());
    EXPECT_FALSE(signIn.holds());
    // The detached coroutine writes to a local through a reference, so it has to finish before the
    // test returns.
    ASSERT_TRUE(processEventsUntil([&] { return answered; }));

    // Another account: nothing noted before it holds.
    runTask(state->session().activateAccount(User::make({.id = QStringLiteral("u1")}), tokenNaming("u1"), std::nullopt));
    EXPECT_FALSE(session.holds());
    const WaitGuard signedIn(*state);
    EXPECT_TRUE(signedIn.holds());
    EXPECT_EQ(signedIn.userId(), QStringLiteral("u1"));

    state->dispose();
    EXPECT_FALSE(signedIn.holds());
    // Still there to be touched: a wait that must go on goes on.
    const auto done = []() -> QCoro::Task<> { co_return; };
    QCoro::Task<> cleanup = signedIn.waitRegardless(WaitGoesOn::OwnCleanup, done());
    EXPECT_NO_THROW(runTask(std::move(cleanup)));
    // Gone: asked without reading freed memory.
    state.reset();
    // The call itself must not throw; the refusal comes when the task is run. The guard therefore
    // has to notice by itself that the state has been destroyed.
    QCoro::Task<> late = signedIn.waitRegardless(WaitGoesOn::OwnCleanup, done());
    EXPECT_THROW(runTask(std::move(late)), StaleAnswer);
    EXPECT_FALSE(signedIn.holds());
}

TEST_F(AppStateCore, ActivationRefusesATokenOfAnotherUser)
{
    EXPECT_THROW(runTask(state->session().activateAccount(User::make({.id = QStringLiteral("u1")}), tokenNaming("u2"), std::nullopt)),
                 std::runtime_error);
    // The refusal must come before anything is stored, or u1 would be left signed in with the
    // token of u2.
    EXPECT_EQ(state->sessionToken(), std::nullopt);
}

TEST_F(AppStateCore, ABanArrivingOnTheSocketIsPublishedOncePerChatBan)
{
    std::vector<Json> notices;
    // Declared after the vector, so it is destroyed first and its connection ends before the
    // vector does.
    const QObject listening; // the state outlives the test's locals
    QObject::connect(state.get(), &AppState::realtimeEvent, &listening,
                     [&notices](const Json &event) { notices.push_back(event); });
    const Json channel{{"entityType", "channel"}, {"entityId", "c1"}, {"reason", "spam"}};
    AppStateTestAccess::socketEvent(*state, QStringLiteral("entity:banned"), channel);
    AppStateTestAccess::socketEvent(*state, QStringLiteral("entity:banned"), channel);
    // Another person's bot: its chats are marked, no notice.
    AppStateTestAccess::socketEvent(*state, QStringLiteral("entity:banned"), Json{{"entityType", "bot"}, {"id", "b1"}});
    // Two identical channel events give one notice and the bot event gives none.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0]["entityType"], "channel");
    EXPECT_EQ(notices[0]["reason"], "spam");
}

} // namespace
