// The workshop's packs read as the server sent them, and the failure a gift
// view shows for a refused answer.

#include "model_test_support.h"
#include "models/gifts.h"
#include "models/workshop_pack.h"

#include <gtest/gtest.h>

using namespace velmina;
using namespace velmina::testing;

TEST(WorkshopPack, ReadsEachKeyWithItsDefault)
{
    // Null counts as absent for each key: the revision falls back to 1, the status to "draft", and
    // the share code to "shareToken". A fraction is cut, so 7.9 gives 7, and a numeric token
    // becomes the text "12". When both share keys hold a value, "shareCode" wins.
    const struct {
        const char *json;
        qint64 revision;
        const char *status;
        std::optional<QString> shareCode;
    } cases[] = {
        {R"({})", 1, "draft", std::nullopt},
        {R"({"revision": 7.9, "reviewStatus": "pending"})", 7, "pending", std::nullopt},
        {R"({"revision": null, "reviewStatus": null, "shareToken": "tok"})", 1, "draft", QStringLiteral("tok")},
        {R"({"revision": 4, "shareCode": "code", "shareToken": "tok"})", 4, "draft", QStringLiteral("code")},
        {R"({"shareCode": null, "shareToken": 12})", 1, "draft", QStringLiteral("12")},
    };
    for (const auto &c : cases) {
        const WorkshopPack pack(Json::parse(c.json));
        EXPECT_EQ(pack.revision(), c.revision) << c.json;
        EXPECT_EQ(pack.reviewStatus(), QString::fromUtf8(c.status)) << c.json;
        EXPECT_EQ(pack.shareCode(), c.shareCode) << c.json;
    }
}

TEST(WorkshopPack, OnlyObjectItemsAreStickersAndOnlyTrueCounts)
{
    const WorkshopPack pack(Json::parse(
        R"({"id": 42, "items": [{"id": "s1", "url": "/a.webp", "label": "Кот"}, "junk", 3, {"id": 7}],
            "owned": "true", "installed": true})"));
    EXPECT_EQ(pack.id(), QStringLiteral("42"));
    const QList<WorkshopSticker> stickers = pack.stickers();
    // Of the four items the text and the number are skipped. The object with nothing but an id
    // stays, with an empty url. The check is fatal because the lines below index into the list.
    ASSERT_EQ(stickers.size(), 2);
    EXPECT_EQ(stickers[0].label, QStringLiteral("Кот"));
    EXPECT_EQ(stickers[1].id, QStringLiteral("7"));
    EXPECT_EQ(stickers[1].url, QString());
    EXPECT_FALSE(pack.owned()) << "a text \"true\" is not the value true";
    EXPECT_TRUE(pack.isInstalled());
    // An "items" value that isn't an array gives an empty list, not an error.
    EXPECT_TRUE(WorkshopPack(Json::parse(R"({"items": {"a": 1}})")).stickers().isEmpty());
}

TEST(GiftFailure, TakesTheTextErrorAndItsCodeElseTheConnectionText)
{
    const QString noConnection = QStringLiteral("Нет связи с сервером. Попробуйте ещё раз");
    // The code is used just when "error" is text: in the third row "x" is dropped together with
    // the unusable error. A numeric code becomes text, so 429 gives "429". Bodies that aren't
    // objects get the connection message.
    const struct {
        const char *body;
        QString message;
        std::optional<QString> code;
    } cases[] = {
        {R"({"error": "Слишком часто", "code": 429})", QStringLiteral("Слишком часто"), QStringLiteral("429")},
        {R"({"error": "Нет денег"})", QStringLiteral("Нет денег"), std::nullopt},
        {R"({"error": 5, "code": "x"})", noConnection, std::nullopt},
        {R"(["error"])", noConnection, std::nullopt},
        {R"(null)", noConnection, std::nullopt},
    };
    for (const auto &c : cases) {
        const GiftFailure failure = giftFailureFromBody(Json::parse(c.body));
        EXPECT_EQ(failure.message, c.message) << c.body;
        EXPECT_EQ(failure.code, c.code) << c.body;
    }
}
