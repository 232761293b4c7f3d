// The gift records as the server sends them: which receipt links are kept,
// how prices and discounts are read and written, and what a list of the
// wrong kind does to a whole answer.

#include "model_test_support.h"
#include "models/gifts.h"

#include <gtest/gtest.h>
#include <limits>
#include <string>

using namespace velmina;
using namespace velmina::testing;

namespace {

const QString kOrigin = QStringLiteral("https://api.velmina.test");

PresentedGift giftFrom(const char *json) { return PresentedGift::fromMap(Json::parse(json), kOrigin); }

} // namespace

TEST(GiftReceipt, OnlyTheWholeHttpsLinkOfTheTaxServicesReceiptIsKept)
{
    // The pattern needs 12 digits, then 6 to 20 lower-case letters or digits. The cases below sit
    // on both sides of these bounds: 11 digits, and 5, 6, 20 and 21 characters.
    const QString good = QStringLiteral("https://lknpd.nalog.ru/api/v1/receipt/123456789012/20abcd1234/print");
    const struct {
        const char *name;
        QString url;
        bool kept;
    } cases[] = {
        {"the receipt", good, true},
        {"six letters", QStringLiteral("https://lknpd.nalog.ru/api/v1/receipt/123456789012/abcdef/print"), true},
        {"twenty letters", QStringLiteral("https://lknpd.nalog.ru/api/v1/receipt/123456789012/abcdefghij0123456789/print"), true},
        {"http", QString(good).replace(QStringLiteral("https:"), QStringLiteral("http:")), false},
        {"11 digits", QStringLiteral("https://lknpd.nalog.ru/api/v1/receipt/12345678901/20abcd1234/print"), false},
        {"5 letters", QStringLiteral("https://lknpd.nalog.ru/api/v1/receipt/123456789012/abcde/print"), false},
        {"21 letters", QStringLiteral("https://lknpd.nalog.ru/api/v1/receipt/123456789012/abcdefghij0123456789x/print"), false},
        {"a tail", good + QStringLiteral("/x"), false},
        {"a query", good + QStringLiteral("?a=1"), false},
        {"a fragment", good + QStringLiteral("#x"), false},
        {"a port", QStringLiteral("https://lknpd.nalog.ru:444/api/v1/receipt/123456789012/20abcd1234/print"), false},
        {"another host", QStringLiteral("https://lknpd.nalog.ru.evil.test/api/v1/receipt/123456789012/20abcd1234/print"), false},
        {"a line before", QStringLiteral("x\n") + good, false},
        {"upper case", good.toUpper(), false},
    };
    // The check is reached through the whole record, so a refused link leaves the gift readable,
    // just without a receipt.
    for (const auto &c : cases) {
        const Json map{{"receiptUrl", toStd(c.url)}};
        const PresentedGift gift = PresentedGift::fromMap(map, kOrigin);
        EXPECT_EQ(gift.receiptUrl.has_value(), c.kept) << c.name;
    }
    // A value that is not a string is dropped as well.
    EXPECT_FALSE(giftFrom(R"({"receiptUrl": 5})").receiptUrl);
}

TEST(GiftItem, ReadsPricesByTheNumberRule)
{
    // Numbers may come as text. A price that cannot be read is 0. An old price that is missing or
    // null stays absent, but one that is present and unreadable becomes 0. Discounts round to
    // whole numbers with halves away from zero, so 14.5 gives 15 and -2.5 gives -3; one too large
    // for an integer gives 0. The text 1e400 exceeds what a double can hold and counts as
    // unreadable.
    const struct {
        const char *json;
        double price;
        std::optional<double> oldPrice;
        int discount;
    } cases[] = {
        {R"({"price": 150, "oldPrice": null})", 150, std::nullopt, 0},
        {R"({"price": 150})", 150, std::nullopt, 0},
        {R"({"price": "99.5", "oldPrice": "120"})", 99.5, 120, 0},
        {R"({"price": "abc", "discount": 14.6})", 0, std::nullopt, 15},
        {R"({"price": null, "discount": 14.5})", 0, std::nullopt, 15},
        {R"({"discount": -2.5, "oldPrice": "x"})", 0, 0, -3},
        {R"({"discount": "7"})", 0, std::nullopt, 7},
        // Past what whole kopecks can hold, the price stops at its bound.
        {R"({"price": 1e300, "oldPrice": "-1e300", "discount": 1e300})", 1e15, -1e15, 0},
        {R"({"price": "1e400"})", 0, std::nullopt, 0},
    };
    for (const auto &c : cases) {
        const GiftItem item = GiftItem::fromMap(Json::parse(c.json));
        // Exact comparison works here because 99.5 and the whole numbers have exact binary forms.
        EXPECT_EQ(item.price, c.price) << c.json;
        EXPECT_EQ(item.oldPrice, c.oldPrice) << c.json;
        EXPECT_EQ(item.discount, c.discount) << c.json;
    }
    const GiftItem set = GiftItem::fromMap(Json::parse(
        R"({"id": 7, "kind": "set", "occasion": "birthday", "parts": [{"title": "Шарик"}, "x", {"title": 3}]})"));
    EXPECT_EQ(set.id, QStringLiteral("7"));
    EXPECT_TRUE(set.isSet);
    EXPECT_TRUE(set.birthday);
    // The bare string among the parts is skipped, while the numeric title of the third is kept as
    // text.
    ASSERT_EQ(set.parts.size(), 2);
    EXPECT_EQ(set.parts[1].title, QStringLiteral("3"));
    // The kind is compared with its case, so SET is not a set.
    EXPECT_FALSE(GiftItem::fromMap(Json::parse(R"({"kind": "SET", "occasion": true})")).isSet);
}

TEST(GiftPrice, WholeRoublesWithoutDecimalsElseTwoWithAComma)
{
    // Negative zero must not show a minus sign, and infinity or a value that is not a number is
    // written as zero.
    const struct {
        double value;
        std::string text;
    } cases[] = {{1500, "1500 ₽"}, {150, "150 ₽"}, {0.1, "0,10 ₽"}, {99.5, "99,50 ₽"}, {0, "0 ₽"}, {1234567, "1234567 ₽"},
                 {-0.0, "0 ₽"}, {1e15, "1000000000000000 ₽"}, {-1e15, "-1000000000000000 ₽"},
                 {std::numeric_limits<double>::infinity(), "0 ₽"},
                 {std::numeric_limits<double>::quiet_NaN(), "0 ₽"}};
    for (const auto &c : cases)
        EXPECT_EQ(formatGiftPrice(c.value), QString::fromStdString(c.text)) << c.value;
    // Far past the 64-bit range: its digits, never a wrapped negative.
    const QString huge = formatGiftPrice(1e300);
    // 1e300 has 301 digits before the decimal point; the space and the rouble sign add two.
    EXPECT_EQ(huge.size(), 301 + 2);
    EXPECT_TRUE(huge.startsWith(u'1') && huge.endsWith(QStringLiteral(" ₽"))) << huge.toStdString();
}

TEST(PresentedGift, ReadsFlagsPeopleAndDatesAndAWrongListFailsTheAnswer)
{
    const PresentedGift gift = giftFrom(R"({"id": 12, "title": "Роза", "date": "2026-03-05T10:00:00Z",
        "anonymous": true, "hidden": "true", "mine": true,
        "from": {"id": "u1", "name": "Boris", "avatar": "a.png"}, "to": "nobody"})");
    EXPECT_EQ(gift.id, QStringLiteral("12"));
    ASSERT_TRUE(gift.date);
    // The date arrives in UTC. Only the way it is shown changes; the micros below still name the
    // same instant.
    EXPECT_FALSE(gift.date->utc) << "shown in local time";
    EXPECT_EQ(gift.date->micros, 1772704800LL * 1'000'000);
    EXPECT_TRUE(gift.anonymous);
    EXPECT_FALSE(gift.hidden) << "only the value true";
    EXPECT_TRUE(gift.mine);
    ASSERT_TRUE(gift.from);
    // A bare file name is completed with the origin and its uploads folder.
    EXPECT_EQ(gift.from->avatarUrl, QStringLiteral("https://api.velmina.test/uploads/a.png"));
    // A person must be an object, so a plain string gives none.
    EXPECT_FALSE(gift.to);
    EXPECT_FALSE(giftFrom(R"({"date": "вчера"})").date);
    EXPECT_FALSE(giftFrom(R"({"from": {"id": "u1", "avatar": ""}})").from->avatarUrl);

    const Json absent = Json::object();
    // A missing list is a valid, empty answer, unlike the object further down, which gives no list
    // at all.
    EXPECT_EQ(PresentedGift::listFrom(field(absent, "gifts"), kOrigin)->size(), 0);
    const Json mixed = Json::parse(R"([{"id": "a"}, 3, {"id": "b"}])");
    // A stray element is skipped and does not spoil the rest.
    EXPECT_EQ(PresentedGift::listFrom(&mixed, kOrigin)->size(), 2);
    const Json wrong = Json::parse(R"({"id": "a"})");
    EXPECT_FALSE(PresentedGift::listFrom(&wrong, kOrigin));
}

TEST(GiftOrder, ReadsTheOrderAndTellsTheWaitingStates)
{
    const GiftOrder order = GiftOrder::fromMap(Json::parse(
        R"({"orderId": 41, "status": "pending", "gift": {"title": "Торт"}, "confirmationUrl": "https://pay.test/1"})"));
    EXPECT_EQ(order.id, QStringLiteral("41"));
    EXPECT_EQ(order.title, QStringLiteral("Торт"));
    EXPECT_EQ(order.confirmationUrl, QStringLiteral("https://pay.test/1"));
    const GiftOrder bare = GiftOrder::fromMap(Json::parse(R"({"gift": "Торт"})"));
    // The title is read from inside the gift object, so a gift that is plain text yields an empty
    // one.
    EXPECT_EQ(bare.title, QString());
    EXPECT_FALSE(bare.confirmationUrl);
    for (const char *status : {"creating", "pending"})
        EXPECT_TRUE(isWaitingOrder(QString::fromLatin1(status))) << status;
    // States are matched exactly: neither an empty status nor an upper-case one counts as waiting.
    for (const char *status : {"paid", "canceled", "", "PENDING"})
        EXPECT_FALSE(isWaitingOrder(QString::fromLatin1(status))) << status;
}
