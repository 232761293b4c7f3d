// The sticker shelf and the workshop client against the test server: which
// packs the shelf holds for whom, the account a request was made for, the
// one text every failed workshop request ends with, the library revision
// and the people a gift can go to.

#include "../chats/chats_test_support.h"

#include "models/chat.h"
#include "models/user.h"
#include "state/chats/chats_state.h"
#include "state/stickers/sticker_workshop_api.h"
#include "state/stickers/stickers_state.h"

namespace velmina {
namespace {

using namespace testing;

// Loads the shelf, sends workshop requests, builds upload forms and lists gift recipients, then
// checks the results and, where it matters, how many requests the server counted. A test plants a
// fault through control and then starts the task: runTask sees it through to its end, while
// spawnDetached and endsStale leave room to act during the wait. A held request needs a fixed
// order: plant the hold, start the task, wait until requestsTo grows, change the account or the
// client, then release. The form test needs no server, and the recipients test puts its chats
// straight into the state.
const QString kLibraryRoute = QStringLiteral("GET /api/sticker-workshop/library");
const QString kNoConnection = QStringLiteral("Не удалось связаться с сервером. Попробуйте ещё раз.");

class StickersStateTest : public AppStateTest {
protected:
    void SetUp() override
    {
        makeOnServer();
        // Tests below compare with absolute values, such as a library revision of 0 or a pack of 3
        // stickers, so the server is put back to a known start before Anna signs in.
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
        signIn(kAnna, tokensFor(kAnna));
    }
    StickersState &stickers() { return state->stickers(); }
    void fault(Json fault) { control.post(QStringLiteral("/__test/fault"), fault); }
    // Keeps the shelf's order and any repeats, so comparing the result with a full list checks
    // order, duplicates and missing packs at once.
    QStringList ids(const StickerShelfData &shelf)
    {
        QStringList list;
        for (const StickerPackDefinition &pack : shelf.packs)
            list << pack.id;
        return list;
    }
};

TEST_F(StickersStateTest, TheShelfHoldsTheOwnPackOnceThenTheOfficialOnesWithoutSleepy)
{
    const StickerShelfData shelf = runTask(stickers().loadStickerShelf());
    EXPECT_FALSE(shelf.error);
    EXPECT_EQ(ids(shelf), (QStringList{QStringLiteral("pack:p-kotiki"), QStringLiteral("moonheart"),
                                       QStringLiteral("ninjagamer"), QStringLiteral("rainbowparrot"),
                                       QStringLiteral("loopcats")}))
        << "owned and installed list the pack once; \" Sleepy \" is left out";
    EXPECT_TRUE(shelf.packs.first().owned);
    EXPECT_EQ(shelf.packs.first().count, 3);
    EXPECT_EQ(shelf.packs.last().ext, QStringLiteral("mp4"));
    // One own pack and four official ones make 5, so arranging by the loaded preferences must
    // neither drop a pack nor add one.
    const QList<StickerPackDefinition> arranged = shelf.preferences.arrange(shelf.packs);
    EXPECT_EQ(arranged.size(), 5);
}

TEST_F(StickersStateTest, SignedOutTheShelfIsTheOfficialPacksAlone)
{
    runTask(state->session().logout());
    const StickerShelfData shelf = runTask(stickers().loadStickerShelf());
    EXPECT_FALSE(shelf.error);
    // With nobody signed in there is no library to ask for, and a count of zero also shows that
    // the sign-in in SetUp did not fetch it.
    EXPECT_EQ(requestsTo(kLibraryRoute), 0);
    for (const StickerPackDefinition &pack : shelf.packs)
        EXPECT_FALSE(pack.isOwnPack()) << pack.id.toStdString();
}

TEST_F(StickersStateTest, AFailedLibraryKeepsTheOfficialPacksAndSaysWhy)
{
    // The body carries the prefix "Bad state: " before the text meant for the user. The load must
    // cut it, so that "Bad state: Библиотека занята" reaches the shelf as "Библиотека занята".
    fault({{"route", kLibraryRoute.toStdString()}, {"status", 409}, {"body", {{"error", "Bad state: Библиотека занята"}}}});
    const StickerShelfData shelf = runTask(stickers().loadStickerShelf());
    EXPECT_EQ(shelf.error, QStringLiteral("Библиотека занята"));
    // The own pack comes from the library, which failed here, so the first official pack moves up
    // to the front.
    EXPECT_EQ(ids(shelf).first(), QStringLiteral("moonheart"));
    EXPECT_FALSE(shelf.preferences.configured);
}

TEST_F(StickersStateTest, AnAccountSwitchDuringTheLibraryWaitEndsTheLoadWithNothing)
{
    // The hold is planted before the load starts. Planted later, it could miss the request, and
    // the load might end for Anna before the switch.
    fault({{"route", kLibraryRoute.toStdString()}, {"afterRoute", true}, {"hold", true}});
    const bool stale = endsStale(stickers().loadStickerShelf(), [&] {
        // The switch has to fall between the request's arrival and its answer. Signing in earlier
        // would test a load started for Boris, and releasing earlier could let Anna's load finish
        // normally.
        ASSERT_TRUE(processEventsUntil([&] { return requestsTo(kLibraryRoute) > 0; }));
        signIn(kBoris, tokensFor(kBoris));
        control.post(QStringLiteral("/__test/release"), Json{{"route", kLibraryRoute.toStdString()}});
    });
    EXPECT_TRUE(stale);
}

TEST_F(StickersStateTest, EveryFailedWorkshopRequestEndsWithOneTextAndChangesNothing)
{
    // An install: sent once, never replayed, and it would move the library.
    const QString route = QStringLiteral("POST /api/sticker-workshop/packs/p-kotiki/install");
    // A status of 200 is no proof of success: an error in the body counts as a failure just as
    // with 409. The HTML page holds no such text, so it falls back to the connection message.
    const struct {
        const char *name;
        Json fault;
        QString text;
    } cases[] = {
        {"a 200 with an error", {{"status", 200}, {"body", {{"error", "Набор занят"}}}}, QStringLiteral("Набор занят")},
        {"a 409 with an error", {{"status", 409}, {"body", {{"error", "Набор изменён"}}}}, QStringLiteral("Набор изменён")},
        {"a 502 page",
         {{"status", 502}, {"body", "<html><body>Bad gateway</body></html>"}, {"headers", {{"content-type", "text/html"}}}},
         kNoConnection},
    };
    for (const auto &c : cases) {
        Json fault = c.fault;
        fault["route"] = route.toStdString();
        // The local variable fault hides the fixture's method of that name, hence the explicit
        // this.
        this->fault(fault);
        StickerWorkshopApi api(*state);
        const WorkshopAnswer answer =
            runTask(api.request("POST", QStringLiteral("/packs/p-kotiki/install"), Json{{"expectedRevision", 3}}));
        // The error is optional, and an empty optional is unequal to any text, so a request that
        // wrongly succeeds fails here too.
        EXPECT_EQ(answer.error, c.text) << c.name;
    }
    EXPECT_EQ(stickers().stickerLibraryRevision(), 0) << "no failed install tells of a changed library";
    StickerWorkshopApi api(*state);
    const WorkshopAnswer answer = runTask(api.request("GET", QStringLiteral("/capabilities")));
    ASSERT_TRUE(answer.ok()) << answer.error.value_or(QString()).toStdString();
    EXPECT_EQ(answer.object["animatedUpload"], true);
}

TEST_F(StickersStateTest, AClientOfAnotherAccountSendsNothingAndALateAnswerIsRefused)
{
    // A client belongs to the account that is current when it is built. This one is made before
    // the switch, so it stays Anna's while Boris is signed in.
    StickerWorkshopApi annas(*state);
    signIn(kBoris, tokensFor(kBoris));
    const int before = requestsTo(kLibraryRoute);
    // The refusal comes before sending, as the unchanged count below shows. The second half of the
    // test gets the same text after the server has already been asked.
    EXPECT_EQ(runTask(annas.request("GET", QStringLiteral("/library"))).error, QStringLiteral("Аккаунт изменился"));
    EXPECT_EQ(requestsTo(kLibraryRoute), before) << "nothing is sent for another account";

    StickerWorkshopApi boris(*state);
    fault({{"route", kLibraryRoute.toStdString()}, {"afterRoute", true}, {"hold", true}});
    std::optional<WorkshopAnswer> answer;
    // The client and the result are passed as parameters instead of being captured. The lambda is
    // a temporary that is gone after this statement, while the coroutine keeps its parameters, and
    // both locals they refer to outlive the wait.
    spawnDetached([](StickerWorkshopApi &api, std::optional<WorkshopAnswer> &into) -> QCoro::Task<> {
        into = co_await api.request("GET", QStringLiteral("/library"));
    }(boris, answer));
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(kLibraryRoute) > before; }));
    signIn(kAnna, tokensFor(kAnna));
    control.post(QStringLiteral("/__test/release"), Json{{"route", kLibraryRoute.toStdString()}});
    ASSERT_TRUE(processEventsUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(answer->error, QStringLiteral("Аккаунт изменился"));
}

// A page's client goes with the page while its request waits; the answer
// still comes for the account the request was made for, and reads nothing
// of the client that is gone: its storage holds a client of nobody by then.
TEST_F(StickersStateTest, ARequestOutlivesItsClientAndAnswersForItsOwnAccount)
{
    // An optional lets the test destroy the client at a chosen moment and later build another one
    // in the very same storage.
    std::optional<StickerWorkshopApi> client(std::in_place, *state);
    const int before = requestsTo(kLibraryRoute);
    fault({{"route", kLibraryRoute.toStdString()}, {"afterRoute", true}, {"hold", true}});
    std::optional<WorkshopAnswer> answer;
    spawnDetached([](StickerWorkshopApi &api, std::optional<WorkshopAnswer> &into) -> QCoro::Task<> {
        // The task is kept in this coroutine's own frame, and api is not used again after the
        // call, so the reference may dangle once the client is reset.
        auto asking = api.request("GET", QStringLiteral("/library"));
        into = co_await std::move(asking);
    }(*client, answer));
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(kLibraryRoute) > before; }));
    client.reset();
    const UserPtr anna = state->currentUser();
    // With no current user the new client is bound to nobody. A request that still read its
    // account through the old address would find that client and be refused instead of answering.
    AppStateTestAccess::forgetCurrentUser(*state);
    client.emplace(*state);
    // Anna has to be current again before the release, because an answer for an account that is no
    // longer current is refused.
    AppStateTestAccess::restoreCurrentUser(*state, anna);
    control.post(QStringLiteral("/__test/release"), Json{{"route", kLibraryRoute.toStdString()}});
    ASSERT_TRUE(processEventsUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(answer->error) << answer->error.value_or(QString()).toStdString();
    EXPECT_TRUE(answer->object.contains("owned"));
}

TEST_F(StickersStateTest, TheSharedPackAndThePackOfAMediaIdAreRead)
{
    StickerWorkshopApi api(*state);
    const WorkshopPackAnswer shared = runTask(api.sharedPack(QStringLiteral("public.0123456789abcdef01234567")));
    ASSERT_TRUE(shared.pack) << shared.error.value_or(QString()).toStdString();
    EXPECT_EQ(shared.pack->title(), QStringLiteral("Котики"));
    EXPECT_EQ(shared.pack->revision(), 3);
    // The pack's own share code must fit the pattern that the client accepts. The dereference
    // relies on a shared pack having a code.
    EXPECT_TRUE(StickerWorkshopApi::codePattern(*shared.pack->shareCode()));
    const WorkshopPackAnswer ofMedia = runTask(api.packOfMedia(QStringLiteral("5f2b9c1e-8a47-4d1b-9c3e-7a2f1b0c9d12")));
    ASSERT_TRUE(ofMedia.pack);
    EXPECT_EQ(ofMedia.pack->stickers().size(), 3);
    // A code that would climb out of its segment stays one segment.
    EXPECT_EQ(runTask(api.sharedPack(QStringLiteral("../library"))).error, QStringLiteral("Набор не найден"));
}

TEST_F(StickersStateTest, TheLibraryRevisionMovesAndNotifiesAtOnce)
{
    const int notified = notifications;
    EXPECT_EQ(stickers().stickerLibraryRevision(), 0);
    stickers().markStickerLibraryChanged();
    EXPECT_EQ(stickers().stickerLibraryRevision(), 1);
    // No event loop turn lies between the call and this check, so a notification that was merely
    // queued would not be counted yet.
    EXPECT_EQ(notifications, notified + 1) << "the notification is immediate, not coalesced";
}

TEST(StickerWorkshopForm, FieldsGoInTheServersOrder)
{
    // The fraction is cut and not rounded, so revision 7.9 is sent as 7. The shareToken is what
    // makes the form include refreshShare.
    const WorkshopPack shared(Json::parse(R"({"id": "p1", "revision": 7.9, "shareToken": "t"})"));
    const MultipartForm form =
        StickerWorkshopApi::uploadForm(shared, QByteArray("img"), QStringLiteral("🐱"), QString(), QStringLiteral("a.webp"));
    QList<QByteArray> names;
    for (const MultipartForm::Part &part : form.parts)
        names << part.name;
    // The label was given as an empty string and still gets its part; of these fields,
    // refreshShare is the one that depends on the pack.
    EXPECT_EQ(names, (QList<QByteArray>{"expectedRevision", "refreshShare", "emoji", "label", "file"}));
    EXPECT_EQ(form.parts[0].data, QByteArray("7"));
    EXPECT_EQ(form.parts[4].contentType, QByteArray("image/webp"));
    EXPECT_EQ(form.parts[4].fileName, QByteArray("a.webp"));
    // An empty pack shows the defaults: a missing revision is sent as 1, and an extension without
    // a known type goes out as a plain byte stream.
    const MultipartForm plain =
        StickerWorkshopApi::uploadForm(WorkshopPack(Json::object()), QByteArray("x"), {}, {}, QStringLiteral("x.zzz"));
    EXPECT_EQ(plain.parts.size(), 4) << "no share code, no refreshShare";
    EXPECT_EQ(plain.parts[0].data, QByteArray("1"));
    EXPECT_EQ(plain.parts.last().contentType, QByteArray("application/octet-stream"));
}

// The chats are set by hand in the test, so signing in serves to give the recipient list a current
// user to leave out.
class GiftRecipientsTest : public AppStateTest {
protected:
    void SetUp() override
    {
        makeOnServer();
        signIn(kAnna, tokensFor(kAnna));
    }
};

TEST_F(GiftRecipientsTest, PeersOfPrivateChatsOnceEachWithoutBotsOrTheUser)
{
    const auto user = [](const char *id, const char *name, bool bot = false) {
        return User::make({.id = QString::fromUtf8(id), .username = QString::fromUtf8(name), .isBot = bot});
    };
    const UserPtr me = User::make({.id = kAnna, .username = QStringLiteral("Анна")});
    // The chats cover one rule after another: c2 has a bot, c3 is a group, c4 repeats Vera and
    // adds a person with an empty id, who is left out as well. Adam stands last in c5 so that the
    // expected order can come from sorting alone.
    std::vector<ChatPtr> chats{
        Chat::make({.id = QStringLiteral("c1"), .type = QStringLiteral("private"),
                    .participants = {me, user("u-vera", "vera")}}),
        Chat::make({.id = QStringLiteral("c2"), .type = QStringLiteral("private"),
                    .participants = {me, user("u-bot", "Помощник", true)}}),
        Chat::make({.id = QStringLiteral("c3"), .type = QStringLiteral("group"),
                    .participants = {me, user("u-gleb", "Глеб")}}),
        Chat::make({.id = QStringLiteral("c4"), .type = QStringLiteral("private"),
                    .participants = {me, user("u-vera", "vera"), user("", "пусто")}}),
        Chat::make({.id = QStringLiteral("c5"), .type = QStringLiteral("private"),
                    .participants = {me, user("u-adam", "Adam")}}),
    };
    ChatsStateTestAccess::setChats(state->chats(), std::move(chats));
    QStringList seen;
    for (const GiftPerson &person : state->stickers().giftRecipients())
        seen << person.userId;
    EXPECT_EQ(seen, (QStringList{QStringLiteral("u-adam"), QStringLiteral("u-vera")}))
        << "sorted by name, no bot, no group member, no repeat, not the user";
}

} // namespace
} // namespace velmina
