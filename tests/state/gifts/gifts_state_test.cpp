// The gift client against the test server, and the gift area of the shared
// state: the failure every refused request ends with, orders made once per
// key and paid through the server's switch, the notices the socket and the
// unseen check queue (once each, in the order they are taken), the account
// switch that drops a check under way, and the pending orders of an account.

#include "state/session/app_state_test_support.h"

#include "state/gifts/gifts_state.h"

namespace velmina::testing {
namespace {

const QString kNoConnection = QStringLiteral("Нет связи с сервером. Попробуйте ещё раз");
const QString kDmitryId = QStringLiteral("6650a1f0c0ffee0000000003");
// Written as method and path, the form in which both the request counter and the faults name a
// route.
const QString kUnseenRoute = QStringLiteral("GET /api/gifts/unseen");

GiftNotice notice(const char *id) { return GiftNotice{.id = QString::fromLatin1(id)}; }

QStringList idsOf(const QList<GiftNotice> &notices)
{
    QStringList ids;
    for (const GiftNotice &n : notices)
        ids << n.id;
    return ids;
}

class GiftsStateTest : public AppStateTest {
protected:
    void SetUp() override
    {
        makeOnServer();
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
    }
    GiftsState &gifts() { return state->gifts(); }
    GiftEvents &events() { return state->gifts().events(); }
    void fault(Json fault) { control.post(QStringLiteral("/__test/fault"), fault); }
    // Gifts Boris gives Anna, unseen; answers their ids.
    QStringList giveAnna(int count)
    {
        Json list = Json::array();
        for (int i = 0; i < count; ++i)
            list.push_back({{"from", toStd(kBoris)}, {"to", toStd(kAnna)}, {"giftId", "g-rose"}});
        const Json answer = control.post(QStringLiteral("/__test/gifts"), Json{{"gifts", list}});
        QStringList ids;
        for (const Json &id : answer["added"])
            ids << textForm(id);
        return ids;
    }
};

TEST_F(GiftsStateTest, EveryRefusedRequestEndsWithTheServersTextOrTheConnectionText)
{
    signIn(kAnna, tokensFor(kAnna));
    GiftsApi api = gifts().client();
    // The server's own refusal keeps its text and code. The cases below have no usable refusal or
    // answer, so they end with the connection text and no code.
    const GiftResult<GiftOrder> unknown = runTask(api.order(QStringLiteral("no-such-order")));
    ASSERT_FALSE(unknown.ok());
    EXPECT_EQ(unknown.failure.message, QStringLiteral("Заказ не найден"));
    EXPECT_EQ(unknown.failure.code, QStringLiteral("GIFT_ORDER"));

    const struct {
        const char *name;
        Json fault;
    } cases[] = {
        {"a 422 without a text error", {{"status", 422}, {"body", {{"error", 17}}}}},
        {"a 2xx list", {{"status", 200}, {"body", Json::array({Json{{"enabled", true}}})}}},
        {"a 2xx page", {{"status", 200}, {"body", "<html></html>"}, {"headers", {{"content-type", "text/html"}}}}},
        {"a list field of another kind", {{"status", 200}, {"body", {{"enabled", true}, {"items", {{"id", "g"}}}}}}},
    };
    for (const auto &c : cases) {
        Json fault = c.fault;
        fault["route"] = "GET /api/gifts/catalog";
        // The local variable hides the method of the same name, hence this->.
        this->fault(fault);
        const GiftResult<GiftCatalog> answer = runTask(api.catalog());
        ASSERT_FALSE(answer.ok()) << c.name;
        EXPECT_EQ(answer.failure.message, kNoConnection) << c.name;
        EXPECT_FALSE(answer.failure.code) << c.name;
    }
}

TEST_F(GiftsStateTest, TheCatalogHoldsTheDiscountAndTheBirthdaySetAndTellsWhenPaymentsAreOff)
{
    signIn(kAnna, tokensFor(kAnna));
    GiftsApi api = gifts().client();
    const GiftResult<GiftCatalog> catalog = runTask(api.catalog());
    ASSERT_TRUE(catalog.ok()) << catalog.failure.message.toStdString();
    EXPECT_TRUE(catalog.value->enabled);
    const auto &items = catalog.value->items;
    // Finds the discounted gift by its old price, so the test doesn't depend on its place in the
    // catalog.
    const auto cake = std::find_if(items.begin(), items.end(), [](const GiftItem &i) { return i.oldPrice.has_value(); });
    ASSERT_NE(cake, items.end());
    EXPECT_EQ(cake->discount, 15);
    EXPECT_TRUE(std::any_of(items.begin(), items.end(), [](const GiftItem &i) { return i.isSet && i.birthday; }));

    // The catalog still answers with payments off and only says so in its flag. The order below
    // uses an item from the earlier answer, so it is the server that refuses it.
    control.post(QStringLiteral("/__test/gifts"), Json{{"enabled", false}});
    EXPECT_FALSE(runTask(api.catalog()).value->enabled);
    const GiftResult<GiftOrder> refused =
        runTask(api.createOrder(items.first(), kBoris, false, QString(), newRequestKey()));
    EXPECT_EQ(refused.failure.code, QStringLiteral("GIFTS_DISABLED"));
}

TEST_F(GiftsStateTest, AnOrderIsMadeOncePerKeyAndPaidThroughTheSwitch)
{
    signIn(kAnna, tokensFor(kAnna));
    GiftsApi api = gifts().client();
    const GiftItem rose = runTask(api.catalog()).value->items.first();
    // The key ties repeated requests together: the same one returns the first order, while a new
    // key for the same gift and person makes another.
    const QString key = newRequestKey();
    const GiftResult<GiftOrder> first = runTask(api.createOrder(rose, kBoris, false, QStringLiteral("Ура"), key));
    ASSERT_TRUE(first.ok()) << first.failure.message.toStdString();
    EXPECT_EQ(first.value->status, QStringLiteral("pending"));
    ASSERT_TRUE(first.value->confirmationUrl);
    EXPECT_TRUE(first.value->confirmationUrl->startsWith(QLatin1String("https://127.0.0.1:")));
    const GiftResult<GiftOrder> again = runTask(api.createOrder(rose, kBoris, false, QStringLiteral("Ура"), key));
    EXPECT_EQ(again.value->id, first.value->id) << "one order for one key";
    EXPECT_NE(runTask(api.createOrder(rose, kBoris, false, QString(), newRequestKey())).value->id, first.value->id);

    // Payment happens on the server's side, so the client learns of it only by asking for the
    // order again.
    control.post(QStringLiteral("/__test/gifts/pay"), Json{{"orderId", toStd(first.value->id)}});
    const GiftResult<GiftOrder> paid = runTask(api.order(first.value->id));
    EXPECT_TRUE(isPaidOrder(paid.value->status));
    const GiftResult<QList<PresentedGift>> sent = runTask(api.sent());
    // Two orders exist by now, but only the paid one became a gift.
    ASSERT_EQ(sent.value->size(), 1);
    EXPECT_TRUE(sent.value->first().mine);
    EXPECT_EQ(sent.value->first().message, QStringLiteral("Ура"));
}

TEST_F(GiftsStateTest, AHiddenGiftIsCountedForOthersAndIdsGoIntoPathsAsOneSegment)
{
    const QStringList ids = giveAnna(2);
    signIn(kAnna, tokensFor(kAnna));
    GiftsApi annas = gifts().client();
    ASSERT_TRUE(runTask(annas.setVisibility(ids[0], true)).ok());
    const PersonGifts own = *runTask(annas.userGifts(kAnna)).value;
    EXPECT_TRUE(own.own);
    EXPECT_EQ(own.gifts.size(), 2);
    // An id that would climb into another route stays one segment.
    const GiftResult<GiftDone> climbing = runTask(annas.setVisibility(ids[1] + QStringLiteral("/../all"), true));
    EXPECT_EQ(climbing.failure.code, QStringLiteral("GIFT_NOT_FOUND"));

    signIn(kDmitryId, tokensFor(kDmitryId));
    const PersonGifts seen = *runTask(gifts().client().userGifts(kAnna)).value;
    EXPECT_FALSE(seen.own);
    // Of the two gifts Dmitry sees the one left visible and a count of one for the other. It also
    // shows that the climbing request hid nothing: otherwise no gift would be left here.
    EXPECT_EQ(seen.gifts.size(), 1);
    EXPECT_EQ(seen.hidden, 1);
}

TEST_F(GiftsStateTest, TheSocketQueuesAGiftOnceButCountsEveryChange)
{
    signInConnected();
    // Read after the connection, so that changes counted during sign-in don't enter the sum.
    const qint64 before = events().changed();
    int currentChanges = 0;
    QObject::connect(&events(), &GiftEvents::currentChanged, [&] { ++currentChanges; });
    const Json payload{{"id", "gift-1"}, {"title", "Роза"}, {"from", {{"id", toStd(kBoris)}, {"name", "Boris"}}}};
    EXPECT_EQ(control.emitTo(kAnna, QStringLiteral("gift_received"), Json::array({payload})), 1);
    EXPECT_EQ(control.emitTo(kAnna, QStringLiteral("gift_received"), Json::array({payload})), 1);
    EXPECT_EQ(control.emitTo(kAnna, QStringLiteral("gifts_changed"), Json::array({Json::object()})), 1);
    EXPECT_EQ(control.emitTo(kAnna, QStringLiteral("gift_sent"), Json::array({"not an object"})), 1);
    // Four events make four changes: the repeated gift and the payload that isn't an object count
    // too. Only the first event puts a notice in the queue, so the current one changes once.
    ASSERT_TRUE(processEventsUntil([&] { return events().changed() == before + 4; }));
    ASSERT_TRUE(events().current());
    EXPECT_EQ(events().current()->from->name, QStringLiteral("Boris"));
    EXPECT_EQ(currentChanges, 1);
    EXPECT_EQ(idsOf(events().takeQueued()), QStringList{QStringLiteral("gift-1")});
    EXPECT_FALSE(events().current());
}

TEST_F(GiftsStateTest, TheConnectionsCheckQueuesTheUnseenGiftsTakenInTheAnswersOrderAfterNewerOnes)
{
    const QStringList ids = giveAnna(3); // the server answers the newest first
    signInConnected();
    // Both conditions are needed: isChecking() is also false before the check has begun, and the
    // request alone doesn't mean its answer has been queued.
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(kUnseenRoute) == 1 && !events().isChecking(); }));
    ASSERT_TRUE(events().current());
    // Stands for a gift that arrives by socket after the check, so it must be taken ahead of the
    // three unseen ones.
    events().enqueue({notice("socket-d")});
    EXPECT_EQ(idsOf(events().takeQueued()),
              (QStringList{QStringLiteral("socket-d"), ids[2], ids[1], ids[0]}));
    // A second check finds the same unseen gifts and queues none again.
    runTask(gifts().checkIncoming());
    EXPECT_FALSE(events().current());
}

TEST_F(GiftsStateTest, AnAccountSwitchDuringACheckDropsItsAnswerAndLetsTheNextRun)
{
    giveAnna(1);
    signIn(kAnna, tokensFor(kAnna));
    // The answer is held back on the server, which leaves Anna's check under way while the account
    // changes.
    fault({{"route", toStd(kUnseenRoute)}, {"afterRoute", true}, {"hold", true}});
    bool borisEnded = false;
    // The lambda acts while Anna's check is waiting. It must release the held answer at its end,
    // or that check could not finish and be found stale.
    const bool stale = endsStale(gifts().checkIncoming(), [&] {
        ASSERT_TRUE(processEventsUntil([&] { return requestsTo(kUnseenRoute) == 1; }));
        EXPECT_TRUE(events().isChecking());
        signIn(kBoris, tokensFor(kBoris));
        EXPECT_FALSE(events().isChecking()) << "the switch frees the check for the new account";
        spawnDetached(markDone(gifts().checkIncoming(), borisEnded));
        // The second request goes out before the first is answered, so Boris's check doesn't wait
        // for Anna's.
        ASSERT_TRUE(processEventsUntil([&] { return requestsTo(kUnseenRoute) == 2; }));
        control.post(QStringLiteral("/__test/release"), Json{{"route", toStd(kUnseenRoute)}});
    });
    EXPECT_TRUE(stale);
    ASSERT_TRUE(processEventsUntil([&] { return borisEnded; }));
    EXPECT_FALSE(events().current()) << "Anna's unseen gift never reaches Boris";
    EXPECT_FALSE(events().isChecking());
}

TEST(GiftEventsQueue, TakesTheQueueNewestFirstAndForgetsOnReset)
{
    GiftEvents events;
    // The second "a" is dropped as known, leaving a and the two without an id. The current notice
    // is the first one queued, while takeQueued() returns them from the last to the first.
    events.enqueue({notice("a"), notice(""), notice("a"), notice("")});
    EXPECT_EQ(events.current()->id, QStringLiteral("a"));
    EXPECT_EQ(idsOf(events.takeQueued()), (QStringList{QString(), QString(), QStringLiteral("a")}))
        << "a notice without an id is always queued";
    events.enqueue({notice("a")});
    EXPECT_FALSE(events.current()) << "taken once, the id stays known until a reset";
    // A reset forgets the known ids as well as the queue, so "a" can be queued again.
    events.reset();
    events.enqueue({notice("a")});
    EXPECT_TRUE(events.current());
    const std::optional<qint64> check = events.beginCheck();
    ASSERT_TRUE(check);
    EXPECT_FALSE(events.beginCheck()) << "one check at a time";
    // The reset also frees the check, so a new one may begin although the first never finished.
    events.reset();
    const std::optional<qint64> next = events.beginCheck();
    ASSERT_TRUE(next);
    // Each check is finished with the value that beginCheck() gave it. This one is from before the
    // reset, so its notices are dropped and the running check goes on.
    events.finishCheck(*check, QList<GiftNotice>{notice("old")});
    EXPECT_TRUE(events.isChecking()) << "the old check leaves the new one's flag alone";
    EXPECT_FALSE(events.current());
    // A check's answer is newest first and is taken in that same order, c then b. Handed to
    // enqueue() directly, the same list would come out as b, c.
    events.finishCheck(*next, QList<GiftNotice>{notice("c"), notice("b")});
    EXPECT_EQ(idsOf(events.takeQueued()), (QStringList{QStringLiteral("c"), QStringLiteral("b")}));
}

TEST_F(GiftsStateTest, PendingOrdersKeepTheLatestTenPerAccount)
{
    PendingGifts &pending = gifts().pending();
    QStringList ten;
    for (int i = 1; i <= 10; ++i) {
        ten << QStringLiteral("o%1").arg(i);
        pending.add(kAnna, ten.last());
    }
    EXPECT_EQ(pending.load(kAnna), ten);
    pending.add(kAnna, QStringLiteral("o11"));
    EXPECT_EQ(pending.load(kAnna), ten.mid(0, 9) << QStringLiteral("o11"));
    // Adding a known order moves it to the end instead of storing it twice.
    pending.add(kAnna, QStringLiteral("o2"));
    EXPECT_EQ(pending.load(kAnna).last(), QStringLiteral("o2"));
    EXPECT_EQ(pending.load(kAnna).count(QStringLiteral("o2")), 1);
    pending.remove(kAnna, QStringLiteral("o2"));
    EXPECT_FALSE(pending.load(kAnna).contains(QStringLiteral("o2")));
    EXPECT_TRUE(pending.load(kBoris).isEmpty()) << "each account its own";

    // Text that can't be parsed loads as an empty list, and the next add starts a fresh one over
    // it.
    preferences.setString(PendingGifts::keyFor(kBoris), QStringLiteral("{damaged"));
    EXPECT_TRUE(pending.load(kBoris).isEmpty());
    pending.add(kBoris, QStringLiteral("b1"));
    EXPECT_EQ(pending.load(kBoris), QStringList{QStringLiteral("b1")});
    // Elements that aren't strings are kept in their text form, so the number 3 loads as "3".
    preferences.setString(PendingGifts::keyFor(kBoris), QStringLiteral("[3, \"x\"]"));
    EXPECT_EQ(pending.load(kBoris), (QStringList{QStringLiteral("3"), QStringLiteral("x")}));
}

} // namespace
} // namespace velmina::testing
