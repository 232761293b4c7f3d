// The gift a chat message carries and the card its bubble paints: which
// messages are gift messages, the card's headline and sender line for each
// kind of giver, the width a picture is decoded at, the pictures a peer may
// not make the app read, the count of gifts in words, and the card in a
// list, narrow and wide, light and dark.

#include "support/fake_clock.h"
#include "support/test_support.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "ui/bubbles/bubble_facts.h"
#include "ui/bubbles/bubble_row_renderer.h"
#include "ui/gifts/gift_views.h"
#include "ui/message_list/message_list_view.h"
#include "ui/widgets/picture_source.h"

#include "../bubbles/message_records.h"

#include <QtGui/QPainter>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

using namespace velmina;
using velmina::testing::record;
using velmina::testing::saveScreenshot;

namespace {

// Builds a text message with the gift under systemMeta. The keys of extra replace those of the
// message at the top level only: {"type": "image"} turns it into a photo that still carries the
// gift, while a systemMeta in extra would replace the gift with it.
Json giftMessage(const QString &id, Json gift, Json extra = Json::object())
{
    Json message{{"_id", toStd(id)},
                 {"chatId", "c"},
                 {"senderId", "boris"},
                 {"type", "text"},
                 {"content", "Подарок: Роза"},
                 {"createdAt", "2026-12-30T10:00:00Z"},
                 {"systemMeta", {{"gift", std::move(gift)}}}};
    for (auto &[key, value] : extra.items())
        message[key] = value;
    return message;
}

// Records every address it is asked for and never has a picture.
class AskedPictures final : public PictureSource {
public:
    QImage picture(const QString &url, int pixels) override
    {
        // The address is noted together with the decode width, in the order of the calls. The null
        // image returned makes the caller go on as if the picture were not there.
        asked.append({url, pixels});
        return {};
    }
    QList<QPair<QString, int>> asked;
};

} // namespace

TEST(GiftCard, OnlyAGiftObjectWithAnIdMakesAGiftMessage)
{
    const struct {
        const char *name;
        Json message;
        // The id alone decides whether there is a card. A number is taken as its text, so 42
        // becomes "42", while an empty id counts as none. A gift or system data of the wrong kind
        // gives no card instead of an error, since the content comes from another user.
        std::optional<QString> id;
    } cases[] = {
        {"a gift", Json{{"systemMeta", {{"gift", {{"id", "g1"}}}}}}, QStringLiteral("g1")},
        {"a numeric id", Json{{"systemMeta", {{"gift", {{"id", 42}}}}}}, QStringLiteral("42")},
        {"an empty id", Json{{"systemMeta", {{"gift", {{"id", ""}}}}}}, std::nullopt},
        {"no id", Json{{"systemMeta", {{"gift", {{"title", "Роза"}}}}}}, std::nullopt},
        {"a gift that is text", Json{{"systemMeta", {{"gift", "g1"}}}}, std::nullopt},
        {"system data that is a list", Json{{"systemMeta", Json::array({Json{{"gift", {{"id", "g"}}}}})}}, std::nullopt},
        {"no system data", Json::object(), std::nullopt},
    };
    for (const auto &c : cases) {
        const std::optional<GiftCard> card = GiftCard::fromMessage(c.message);
        EXPECT_EQ(card ? std::optional(card->id) : std::nullopt, c.id) << c.name;
    }
    // Reading is lenient field by field: a null title becomes an empty one, the text "true" is not
    // a boolean and leaves anonymous off, and the number 7 is read as the id "7". One odd field
    // does not cost the others their values.
    const GiftCard card = GiftCard::fromJson(Json::parse(
        R"({"id": "g", "title": null, "anonymous": "true", "official": true, "recipientId": 7, "fromName": "Velmina"})"));
    EXPECT_EQ(card.title, QString());
    EXPECT_FALSE(card.anonymous);
    EXPECT_TRUE(card.official);
    EXPECT_EQ(card.recipientId, QStringLiteral("7"));
}

TEST(GiftCard, TheBubbleShowsTheCardForATextNotForwarded)
{
    // The gift is the same in each case and only the extra keys differ, so the result shows that a
    // gift in the message is not enough: its type and whether it was forwarded count too.
    const struct {
        const char *name;
        Json extra;
        bool card;
    } cases[] = {
        {"a text", Json::object(), true},
        {"forwarded", Json{{"forwardedFrom", "u2"}}, false},
        {"a photo", Json{{"type", "image"}}, false},
    };
    for (const auto &c : cases) {
        BubbleInputs inputs{.message = record(giftMessage(QStringLiteral("m1"), {{"id", "g1"}}, c.extra))};
        const BubbleFacts facts = BubbleFacts::derive(inputs, BubbleEnvironment{});
        EXPECT_EQ(facts.hasGiftCard, c.card) << c.name;
    }
}

TEST(GiftCard, HeadlinesAndSenderLinesForEachGiver)
{
    const struct {
        const char *name;
        GiftCard card;
        bool mine;
        const char *headline;
        // Empty means that the card has no sender line at all. Only the official cards here have
        // one, with the name or with the words for a hidden giver. A person's name already stands
        // in the headline, and the anonymous card leaves the name out of both.
        std::optional<QString> sender;
        const char *action;
    } cases[] = {
        {"official, nameless", {.id = "g", .official = true}, false, "Вам подарок!",
         QStringLiteral("Отправитель не раскрыл себя"), "Мои подарки"},
        {"official, named", {.id = "g", .official = true, .fromName = "Velmina"}, false, "Вам подарок!",
         QStringLiteral("От: Velmina"), "Мои подарки"},
        {"from a person", {.id = "g", .fromName = "Boris Petrov"}, false, "Boris Petrov дарит вам подарок",
         std::nullopt, "Мои подарки"},
        {"anonymous", {.id = "g", .anonymous = true}, false, "Вам подарок!", std::nullopt, "Мои подарки"},
        {"the giver's copy", {.id = "g", .fromName = "Анна"}, true, "Вы подарили", std::nullopt, "Посмотреть"},
    };
    for (const auto &c : cases) {
        // The giver's own copy takes its headline from mine and not from the name, so "Анна" does
        // not show up in it; the action changes with mine as well.
        EXPECT_EQ(giftCardHeadline(c.card, c.mine), QString::fromUtf8(c.headline)) << c.name;
        EXPECT_EQ(giftCardSenderLine(c.card), c.sender) << c.name;
        EXPECT_EQ(giftCardAction(c.mine), QString::fromUtf8(c.action)) << c.name;
    }
}

TEST(GiftPicture, DecodesAtTwoPointSixTimesItsEdgeWithinBounds)
{
    const struct {
        double size;
        int width;
    } cases[] = {{20, 96}, {60, 156}, {72, 187}, {136, 354}, {168, 437}, {300, 512}};
    // The product is rounded to the nearest pixel and then held between 96 and 512: 72 × 2.6 =
    // 187.2 gives 187 and 136 × 2.6 = 353.6 gives 354, while 20 would give 52 and is raised to 96,
    // and 300 would give 780 and is cut to 512.
    for (const auto &c : cases)
        EXPECT_EQ(giftPictureDecodeWidth(c.size), c.width) << c.size;
}

TEST(GiftPicture, WithoutAPictureTheIconIsDrawnAndAnEmptyImageIsNeverAsked)
{
    AskedPictures pictures;
    QImage canvas(100, 100, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::white);
    QPainter painter(&canvas);
    VelminaColors colors;
    colors.textSec = Qt::black;
    // The first call has no address and must not reach the source; the second has one and asks
    // once. That is why a single request is expected after two paintings, with 260 pixels for an
    // edge of 100.
    paintGiftPicture(painter, QRectF(0, 0, 100, 100), QString(), &pictures, colors);
    paintGiftPicture(painter, QRectF(0, 0, 100, 100), QStringLiteral("/uploads/gifts/rose.png"), &pictures, colors);
    // The painter lets go of the canvas before its pixels are read below.
    painter.end();
    ASSERT_EQ(pictures.asked.size(), 1);
    EXPECT_EQ(pictures.asked[0], qMakePair(QStringLiteral("/uploads/gifts/rose.png"), 260));
    EXPECT_NE(canvas.pixelColor(50, 50), QColor(Qt::white)) << "the icon stands in";
}

TEST(GiftCount, TheWordFollowsTheNumber)
{
    // The last digit picks the word: 1 takes "подарок", 2 to 4 "подарка", the rest "подарков".
    // Last two digits from 11 to 14 overrule this, so 21 is "подарок" but 11 is not, and 112
    // follows 12, not 2. Zero goes with the many.
    const struct {
        int n;
        const char *text;
    } cases[] = {{1, "1 подарок"},   {3, "3 подарка"},   {5, "5 подарков"},   {11, "11 подарков"},
                 {21, "21 подарок"}, {22, "22 подарка"}, {112, "112 подарков"}, {0, "0 подарков"},
                 {14, "14 подарков"}, {4, "4 подарка"}};
    for (const auto &c : cases)
        EXPECT_EQ(giftCountText(c.n), QString::fromUtf8(c.text)) << c.n;
}

TEST(GiftMessageCard, LaysOutItsLinesInOrderAndSaysItsHeadlineAndTitle)
{
    const GiftCard card{.id = "g", .title = "Роза", .message = "С праздником!", .official = true};
    // An official card with a wish fills each of the lines, so the whole order from headline to
    // action can be checked on one layout.
    const GiftMessageCardLayout layout = layoutGiftMessageCard(card, false, QFont(), 1.0);
    EXPECT_EQ(layout.rect.width(), 232);
    EXPECT_EQ(layout.pictureRect.size(), QSizeF(136, 136));
    // Strictly less, so neighbouring lines must keep a gap and not just avoid overlapping.
    EXPECT_LT(layout.headlineRect.bottom(), layout.pictureRect.top());
    EXPECT_LT(layout.pictureRect.bottom(), layout.titleRect.top());
    EXPECT_LT(layout.titleRect.bottom(), layout.senderRect.top());
    EXPECT_LT(layout.senderRect.bottom(), layout.wishRect.top());
    EXPECT_LT(layout.wishRect.bottom(), layout.actionRect.top());
    // The quotation marks belong to the drawn title only. The accessible label takes the bare
    // title and joins it to the headline with a full stop and a space, which is how "!." comes
    // about.
    EXPECT_EQ(layout.title, QStringLiteral("«Роза»"));
    EXPECT_EQ(layout.accessibleLabel(), QStringLiteral("Вам подарок!. Роза"));
    // Lines that are missing take no room either: without a sender and a wish the card is lower,
    // not just emptier.
    const GiftMessageCardLayout plain = layoutGiftMessageCard(GiftCard{.id = "g", .title = "Роза"}, true, QFont(), 1.0);
    EXPECT_TRUE(plain.sender.isEmpty());
    EXPECT_TRUE(plain.wish.isEmpty());
    EXPECT_LT(plain.rect.height(), layout.rect.height());
}

// The recipient's card from a person, an official one and the giver's own.
TEST(GiftMessageCardScreens, InTheList)
{
    for (const int width : {400, 1200})
        for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")}) {
            QWidget root;
            auto *media = new MediaSettings(&root);
            // Keeps motion out of the screenshots, which are taken after a single turn of the
            // events.
            media->setReducedMotion(true);
            auto *theme = new ThemeController(&root);
            theme->setThemeKey(key);
            auto *box = new QVBoxLayout(&root);
            box->setContentsMargins(0, 0, 0, 0);
            auto *list = new MessageListView(&root);
            box->addWidget(list);
            BubbleRowRenderer renderer;
            // The look is taken from the theme around root, so the theme key has to be set before
            // this.
            const ThemedBubbleLook look = themedBubbleLook(&root);
            BubbleEnvironment env;
            env.colors = look.colors;
            env.isDark = look.isDark;
            env.currentUserId = QStringLiteral("me");
            renderer.setEnvironment(env, look.font);
            // The flag beside each message says whether it is the user's own; the last one is true
            // and so shows the giver's side of the card.
            const std::vector<std::pair<Json, bool>> messages{
                {giftMessage(QStringLiteral("m1"), {{"id", "g1"}, {"title", "Роза"}, {"fromName", "Boris Petrov"},
                                                    {"message", "С днём рождения!"}}),
                 false},
                {giftMessage(QStringLiteral("m2"), {{"id", "g2"}, {"title", "Торт"}, {"official", true}}), false},
                {giftMessage(QStringLiteral("m3"), {{"id", "g3"}, {"title", "Мишка"}}), true}};
            std::vector<BubbleRow> rows;
            std::vector<MessageListRow> listRows;
            // Both lists are filled in the same pass, one entry a message: the list knows a row by
            // the message's id, the renderer by its inputs. They have to stay equal in length and
            // order, or a row would be drawn with another message's content.
            for (const auto &[message, mine] : messages) {
                BubbleInputs inputs{.message = record(message), .isMine = mine, .chatType = QStringLiteral("private")};
                listRows.push_back({inputs.message->id, 1});
                rows.push_back({false, {}, inputs, 7});
            }
            renderer.setRows(std::move(rows));
            list->setRenderer(&renderer);
            list->setRows(std::move(listRows));
            root.resize(width, 1300);
            root.show();
            // Lays the rows out at the new size right away, so that the screenshot does not depend
            // on when the list would do it by itself.
            list->layoutNow();
            QCoreApplication::processEvents();
            saveScreenshot(&root, QStringLiteral("gift_cards_%1_%2").arg(width).arg(key));
        }
}
