// The purchase sheet's look in each state: without a recipient, ready to
// pay, waiting for the payment (rows locked, the page opened once) and
// cancelled (the server's refusal in the danger colour, the rows open
// again); a wish longer than 200 characters is cut.

#include "ui/gifts/gift_page_fixture.h"

#include "ui/gifts/gift_purchase.h"
#include "ui/gifts/gift_purchase_sheet.h"
#include "ui/widgets/velmina_switch.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>

namespace velmina::testing {
namespace {

// Opens the purchase sheet for one fixed cake, with or without a recipient; the states are then
// reached through the sheet's own controls and the server's answers.
class GiftPurchaseSheetTest : public GiftPageTest {
protected:
    GiftPurchaseSheet &open(std::optional<GiftPerson> person)
    {
        // The numbers agree with each other: 350 - 299 = 51, which is 14.6 % of 350 and rounds to
        // 15. The button must name 299, the price to pay, and not the old one.
        GiftItem cake{.id = QStringLiteral("g-cake"), .title = QStringLiteral("Торт"), .price = 299, .oldPrice = 350,
                      .discount = 15};
        spawnDetached(withoutResult(showGiftPurchase(&root, pages->deps(), cake, std::move(person))));
        GiftPurchaseSheet *sheet = openedSheet<GiftPurchaseSheet>();
        EXPECT_TRUE(sheet);
        return *sheet;
    }
};


TEST_F(GiftPurchaseSheetTest, WithoutARecipientTheButtonAsksForOne)
{
    GiftPurchaseSheet &sheet = open(std::nullopt);
    EXPECT_EQ(sheet.mainButton()->text(), QStringLiteral("Выбрать, кому подарить"));
    EXPECT_EQ(sheet.recipientRow()->accessibleName(), QStringLiteral("Кому подарить?"));
    EXPECT_FALSE(sheet.waitingLabel()->isVisible());
    EXPECT_FALSE(sheet.errorLabel()->isVisible());
    shoot(QStringLiteral("gift_purchase_no_recipient"));
}

TEST_F(GiftPurchaseSheetTest, ReadyThenWaitingLocksTheRowsAndOpensThePageOnce)
{
    GiftPurchaseSheet &sheet = open(kBorisGiftPerson);
    EXPECT_EQ(sheet.mainButton()->text(), QStringLiteral("Подарить за 299 ₽"));
    // The switch must reach the purchase object as well as the screen, since the order is built
    // from the former.
    click(sheet.anonymousSwitch());
    EXPECT_TRUE(sheet.purchase().anonymous);
    shoot(QStringLiteral("gift_purchase_ready"));

    click(sheet.wishField());
    // Types ten characters more than the limit of 200. The field and the purchase must both stop
    // there, or the screen and the order would differ.
    QTest::keyClicks(sheet.wishField(), QString(210, QLatin1Char('a')));
    EXPECT_EQ(sheet.wishField()->toPlainText().size(), GiftPurchaseSheet::kWishLimit);
    EXPECT_EQ(sheet.purchase().wish.size(), GiftPurchaseSheet::kWishLimit);

    click(sheet.mainButton());
    // The order goes to the server and back, so the state is awaited; if it never comes, the
    // purchase's error is printed.
    ASSERT_TRUE(processEventsUntil([&] { return sheet.purchase().waiting(); }))
        << sheet.purchase().error().value_or(QString()).toStdString();
    const std::vector<Json> sent = bodiesOf(QStringLiteral("POST /api/gifts/orders"));
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["anonymous"], true);
    // This counts bytes. It equals the number of characters because "a" takes one byte in UTF-8; a
    // Cyrillic letter takes two and would give 400.
    EXPECT_EQ(sent[0]["message"].get<std::string>().size(), 200u);
    // One page was opened by the payment itself; the button now offers to open it again, which is
    // left to the user.
    ASSERT_EQ(launcher.opened.size(), 1);
    EXPECT_EQ(launcher.opened[0].scheme(), QStringLiteral("https"));
    EXPECT_TRUE(sheet.waitingLabel()->isVisible());
    EXPECT_FALSE(sheet.recipientRow()->isEnabled());
    EXPECT_FALSE(sheet.wishField()->isEnabled());
    EXPECT_FALSE(sheet.anonymousSwitch()->isEnabled());
    EXPECT_EQ(sheet.mainButton()->text(), QStringLiteral("Открыть оплату ещё раз"));
    shoot(QStringLiteral("gift_purchase_waiting"));
}

TEST_F(GiftPurchaseSheetTest, ACancelledPaymentSaysSoAndOpensTheRowsAgain)
{
    // Prepared before the press, so that the order's first answer is already "canceled". The HTTP
    // status is 200: the refusal comes from the order's status and not from a failed request.
    control.post(QStringLiteral("/__test/fault"),
                 Json{{"route", "POST /api/gifts/orders"},
                      {"status", 200},
                      {"body", {{"orderId", "o-gone"}, {"status", "canceled"}, {"gift", {{"title", "Торт"}}}}}});
    GiftPurchaseSheet &sheet = open(kBorisGiftPerson);
    click(sheet.mainButton());
    // Waits for the error and not for waiting(), since a cancelled order does not stay in that
    // state.
    ASSERT_TRUE(processEventsUntil([&] { return sheet.purchase().error().has_value(); }));
    EXPECT_TRUE(sheet.errorLabel()->isVisible());
    EXPECT_EQ(sheet.errorLabel()->text(), QStringLiteral("Платёж отменён. Деньги не списаны"));
    EXPECT_FALSE(sheet.waitingLabel()->isVisible());
    EXPECT_TRUE(sheet.recipientRow()->isEnabled());
    // The button offers the purchase again, so the user can retry from the same sheet.
    EXPECT_EQ(sheet.mainButton()->text(), QStringLiteral("Подарить за 299 ₽"));
    // A cancelled order must not send the user to a payment page.
    EXPECT_TRUE(launcher.opened.isEmpty());
    shoot(QStringLiteral("gift_purchase_cancelled"));
}

} // namespace
} // namespace velmina::testing
