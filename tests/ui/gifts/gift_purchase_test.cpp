// Buying a gift against the test server: no recipient asks for one and sends
// nothing; an order opens its https page and is checked on the clock until
// the server's switch pays it; the checks slow down after ten and stop after
// 61 until the app comes back; a page that is not https is never opened or
// checked; an order paid at once, a cancelled one and its retry under the
// same key; an answer after an account switch is not kept, and the order is
// not asked under the next account.

#include "state/session/app_state_test_support.h"

#include "platform/app_lifecycle.h"
#include "state/gifts/gifts_state.h"
#include "ui/gifts/gift_purchase.h"

#include <QtCore/QUrl>

namespace velmina::testing {
namespace {

// Serves both as the route to fake or hold and as the key for counting requests.
const QString kOrders = QStringLiteral("POST /api/gifts/orders");

// Drives a GiftPurchase without any window. The page opener, the recipient chooser and the `paid`
// signal are replaced by recorders, and time moves when a test advances the clock, so the checks
// run at known moments.
class GiftPurchaseTest : public AppStateTest {
protected:
    void SetUp() override
    {
        makeOnServer();
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
        signIn(kAnna, tokensFor(kAnna));
    }
    // Boris is the recipient unless a test passes std::nullopt. The purchase keeps callbacks into
    // this fixture, so it must not outlive it; the tests hold it in a local variable.
    std::unique_ptr<GiftPurchase> purchase(std::optional<GiftPerson> to = GiftPerson{kBoris, QStringLiteral("Boris Petrov"),
                                                                                         std::nullopt})
    {
        GiftItem rose{.id = QStringLiteral("g-rose"), .title = QStringLiteral("Роза"), .price = 150};
        auto made = std::make_unique<GiftPurchase>(
            GiftPurchase::Deps{.state = *state,
                               .clock = clock,
                               .openPage = [this](const QUrl &url) {
                                   opened.append(url);
                                   return true;
                               },
                               .chooseRecipient = [this]() -> QCoro::Task<std::optional<GiftPerson>> {
                                   ++chooserShown;
                                   // Behaves like a chooser that was closed without a choice, so
                                   // no order may follow.
                                   co_return std::nullopt;
                               },
                               .lifecycle = &lifecycle},
            rose, std::move(to));
        QObject::connect(made.get(), &GiftPurchase::paid, [this](const QString &snack) { snacks.append(snack); });
        return made;
    }
    // Replaces the server's answer to one order. The next order gets the server's own answer
    // again, which the retry after a cancelled order relies on.
    void fakeOrder(Json order)
    {
        control.post(QStringLiteral("/__test/fault"),
                     Json{{"route", toStd(kOrders)}, {"status", 200}, {"body", std::move(order)}});
    }
    // Waits until the check under way has ended.
    void checkDone(GiftPurchase &p, int checks)
    {
        // The count alone is not enough, as the answer may still be on its way. The check is over
        // when the next one is planned or the order no longer waits; advancing the clock earlier
        // would find nothing to fire.
        ASSERT_TRUE(processEventsUntil([&] { return p.checks() == checks && (p.checkPlanned() || !p.waiting()); }));
    }
    QList<QUrl> opened;
    QStringList snacks;
    int chooserShown = 0;
    ManualAppLifecycle lifecycle;
};

TEST_F(GiftPurchaseTest, WithoutARecipientTheChooserOpensAndNothingIsSent)
{
    const auto p = purchase(std::nullopt);
    EXPECT_EQ(p->actionText(), QStringLiteral("Выбрать, кому подарить"));
    runTask(p->pay());
    EXPECT_EQ(chooserShown, 1);
    EXPECT_EQ(requestsTo(kOrders), 0);
}

TEST_F(GiftPurchaseTest, AnOrderOpensItsPageAndIsCheckedUntilPaidThenForgotten)
{
    const auto p = purchase();
    EXPECT_EQ(p->actionText(), QStringLiteral("Подарить за 150 ₽"));
    // Spaces stand for a field the user touched but left without a wish.
    p->wish = QStringLiteral("   ");
    runTask(p->pay());
    ASSERT_TRUE(p->waiting()) << p->error().value_or(QString()).toStdString();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0].scheme(), QStringLiteral("https"));
    EXPECT_EQ(bodiesOf(kOrders).at(0)["message"], "") << "a wish of spaces is no wish";
    // The unpaid order is remembered under the account that made it, and is dropped from there
    // once it is paid.
    EXPECT_EQ(state->gifts().pending().load(kAnna), QStringList{p->order()->id});
    EXPECT_EQ(p->actionText(), QStringLiteral("Открыть оплату ещё раз"));

    // The first check finds the order still unpaid and plans another.
    clock.advance(std::chrono::seconds(4));
    checkDone(*p, 1);
    // Paying on the server tells the client nothing; the next check, 4 s later, has to notice it.
    control.post(QStringLiteral("/__test/gifts/pay"), Json{{"orderId", toStd(p->order()->id)}});
    clock.advance(std::chrono::seconds(4));
    ASSERT_TRUE(processEventsUntil([&] { return !snacks.isEmpty(); }));
    EXPECT_EQ(snacks, QStringList{QStringLiteral("«Роза» подарен: Boris Petrov")});
    EXPECT_TRUE(state->gifts().pending().load(kAnna).isEmpty());
    EXPECT_FALSE(p->checkPlanned());
}

TEST_F(GiftPurchaseTest, ChecksSlowDownAfterTenStopAfterSixtyOneAndRestartOnReturn)
{
    const auto p = purchase();
    runTask(p->pay());
    ASSERT_TRUE(p->checkPlanned());
    // The first ten checks come 4 s apart and the other 51 come 10 s apart, so the loop covers 40
    // + 510 = 550 s of the fake clock.
    for (int n = 1; n <= GiftPurchase::kMaxChecks; ++n) {
        if (n == GiftPurchase::kQuickChecks + 1) {
            // The 11th check is the first slow one. Its 10 s are split into 4 and 6 to show that
            // nothing happens at the old pace.
            clock.advance(std::chrono::seconds(4));
            QCoreApplication::processEvents();
            EXPECT_EQ(p->checks(), GiftPurchase::kQuickChecks) << "the 11th is not due 4 s after the 10th";
            clock.advance(std::chrono::seconds(6));
        } else {
            clock.advance(n <= GiftPurchase::kQuickChecks ? std::chrono::seconds(4) : std::chrono::seconds(10));
        }
        // Each round also waits for the next check to be planned, or the following advance would
        // be lost. The last round is exempt, since nothing is planned after the 61st.
        ASSERT_TRUE(processEventsUntil([&] { return p->checks() == n && (p->checkPlanned() || n == 61); })) << n;
    }
    // The server's own count confirms that each check sent one request.
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("GET /api/gifts/orders/") + p->order()->id) == 61; }));
    EXPECT_FALSE(p->checkPlanned()) << "none after the 61st";
    // Leaving and coming back starts the count anew. The first check runs at once, as the clock is
    // not advanced here, and it plans the next.
    lifecycle.set(LifecycleState::hidden);
    lifecycle.set(LifecycleState::resumed);
    ASSERT_TRUE(processEventsUntil([&] { return p->checks() == 1 && p->checkPlanned(); }));
}

TEST_F(GiftPurchaseTest, APageThatIsNotHttpsIsNeitherOpenedNorChecked)
{
    // Two pages that may not be opened: a plain http address, and none at all, for which the null
    // value leaves the field out of the order.
    for (const Json &url : {Json("http://127.0.0.1/pay"), Json()}) {
        Json order{{"orderId", "o-1"}, {"status", "pending"}, {"gift", {{"title", "Роза"}}}};
        if (!url.is_null())
            order["confirmationUrl"] = url;
        fakeOrder(order);
        const auto p = purchase();
        runTask(p->pay());
        EXPECT_TRUE(p->waiting());
        EXPECT_TRUE(opened.isEmpty());
        // The order still counts as waiting, but without a page nobody can pay it, so no check is
        // planned.
        EXPECT_FALSE(p->checkPlanned());
    }
}

TEST_F(GiftPurchaseTest, PaidAtOnceClosesAndACancelledOrderIsRetriedUnderTheSameKey)
{
    // The order is already paid in its first answer, so the snack comes from pay() itself, with no
    // check and no move of the clock.
    fakeOrder({{"orderId", "o-paid"}, {"status", "paid"}, {"gift", {{"title", "Роза"}}}});
    const auto paid = purchase();
    runTask(paid->pay());
    EXPECT_EQ(snacks.size(), 1);
    EXPECT_FALSE(state->gifts().pending().load(kAnna).contains(QStringLiteral("o-paid")));

    fakeOrder({{"orderId", "o-gone"}, {"status", "canceled"}});
    const auto p = purchase();
    runTask(p->pay());
    EXPECT_EQ(p->error(), QStringLiteral("Платёж отменён. Деньги не списаны"));
    // Same purchase object, second attempt. The fake answer is used up, so this one reaches the
    // server's own handler and ends up waiting.
    runTask(p->pay());
    const std::vector<Json> sent = bodiesOf(kOrders);
    ASSERT_EQ(sent.size(), 3u);
    // The orders are, in turn, the paid one, the cancelled one and its retry. The key belongs to
    // the purchase: it stays the same for a retry and differs between two purchases.
    EXPECT_EQ(sent[1]["requestKey"], sent[2]["requestKey"]);
    EXPECT_NE(sent[0]["requestKey"], sent[1]["requestKey"]);
    EXPECT_TRUE(p->waiting());
}

TEST_F(GiftPurchaseTest, AnOrderAnsweredAfterAnAccountSwitchIsNotKept)
{
    // The server handles the order but holds its answer back until the release, which leaves time
    // to switch accounts in between.
    control.post(QStringLiteral("/__test/fault"), Json{{"route", toStd(kOrders)}, {"afterRoute", true}, {"hold", true}});
    const auto p = purchase();
    bool ended = false;
    // Started without waiting, because pay() cannot finish while the answer is held; `ended` tells
    // when it has.
    spawnDetached(markDone(p->pay(), ended));
    // The request must have left under Anna's account before the switch, or the test would not
    // show a late answer.
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(kOrders) == 1; }));
    signIn(kBoris, tokensFor(kBoris));
    control.post(QStringLiteral("/__test/release"), Json{{"route", toStd(kOrders)}});
    ASSERT_TRUE(processEventsUntil([&] { return ended; }));
    // The late answer is dropped whole: no order, nothing remembered for either account, and no
    // page opened.
    EXPECT_FALSE(p->order());
    EXPECT_TRUE(state->gifts().pending().load(kAnna).isEmpty());
    EXPECT_TRUE(state->gifts().pending().load(kBoris).isEmpty());
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(GiftPurchaseTest, TheChecksStopWhenTheAccountThatOrderedIsLeft)
{
    const auto p = purchase();
    runTask(p->pay());
    ASSERT_TRUE(p->waiting());
    // Taken while the order is there, so that the requests for it can be counted after the switch
    // too.
    const QString checked = QStringLiteral("GET /api/gifts/orders/") + p->order()->id;
    clock.advance(std::chrono::seconds(4));
    // One check runs as Anna and the next is planned, so there is something to stop when the
    // account changes.
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(checked) == 1 && p->checkPlanned(); }));
    signIn(kBoris, tokensFor(kBoris));
    // Ten seconds cover the quick pace of 4 s and the slow one, so a check still planned at either
    // would have run by now.
    clock.advance(std::chrono::seconds(10));
    QCoreApplication::processEvents();
    EXPECT_EQ(p->checks(), 1) << "Anna's order is not asked as Boris";
    EXPECT_FALSE(p->checkPlanned()) << "nor every 10 s after";
    EXPECT_EQ(requestsTo(checked), 1);
}

} // namespace
} // namespace velmina::testing
