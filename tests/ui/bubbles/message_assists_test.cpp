/*
 * Three table-driven tests check isStickerUrl, canQuoteMessage and messageHasVisibleExtras. Each
 * walks a local array of cases with EXPECT_EQ, so a failing row does not stop the later ones, and
 * streams the row's url, type or name into the failure text. The tests share no state.
 */
#include "ui/bubbles/message_assists.h"

#include <gtest/gtest.h>

using namespace velmina;

// The folder needs a slash after it: a url ending in "/stickers" fails. Letter case, backslashes
// and surrounding blanks do not matter.
TEST(MessageAssists, StickerUrlsAreKnownByTheirFolderBeforeTheQuery)
{
    struct Case {
        std::optional<QString> url;
        bool sticker;
    } cases[] = {
        {QStringLiteral("https://cdn.example/STICKERS/cat.webp?size=2"), true},
        {QStringLiteral("C:\\media\\stickers\\cat.webp"), true},
        {QStringLiteral("https://cdn.example/stickers"), false},
        {QStringLiteral("https://cdn.example/a.webp?from=/stickers/"), false},
        {QStringLiteral("  /stickers/x.webp  "), true},
        {std::nullopt, false},
    };
    // value_or gives the row without a url something to print.
    for (const Case &c : cases)
        EXPECT_EQ(isStickerUrl(c.url), c.sticker) << c.url.value_or(QStringLiteral("<none>")).toStdString();
}

// The type outranks the file: call_log is refused even with a sticker file. An uploaded photo bars
// an image but not a text.
TEST(MessageAssists, WhichMessagesAReplyMayQuote)
{
    // The cases point at these objects, so they must outlive the loop.
    const Json none = Json::object();
    const Json photo = {{"fileUrl", "/uploads/p.jpg"}};
    const Json stickerFile = {{"fileUrl", "/stickers/s.webp"}};
    struct Case {
        const char *type;
        const Json *message;
        bool quotable;
    } cases[] = {
        {"system", &none, false},      {"call_log", &stickerFile, false}, {"sticker", &none, true},
        {"image", &stickerFile, true}, {"poll", &none, true},             {"voice", &none, true},
        {"location", &none, true},     {"image", &photo, false},          {"image", &none, true},
        {"text", &photo, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(canQuoteMessage(*c.message, QString::fromLatin1(c.type)), c.quotable) << c.type;
}

// An empty users list hides a reaction despite its count of 5; without a list, "2" or 1.7 is
// enough to show it.
TEST(MessageAssists, VisibleExtrasCountUsersWhenThereIsAListElseTheCount)
{
    struct Case {
        const char *name;
        Json reactions;
        Json videos;
        bool visible;
    } cases[] = {
        {"a video reaction", Json::array(), Json::array({{{"fileUrl", " /v.mp4 "}}}), true},
        {"a blank video reaction", Json::array(), Json::array({{{"fileUrl", "  "}}}), false},
        {"a count as text", Json::array({{{"emoji", "👍"}, {"count", "2"}}}), nullptr, true},
        {"an empty users list decides", Json::array({{{"emoji", "👍"}, {"users", Json::array()}, {"count", 5}}}),
         nullptr, false},
        {"users", Json::array({{{"emoji", "👍"}, {"users", Json::array({"u1"})}}}), nullptr, true},
        {"a total as a fraction", Json::array({{{"emoji", "👍"}, {"total", 1.7}}}), nullptr, true},
        {"no emoji", Json::array({{{"emoji", ""}, {"count", 3}}}), nullptr, false},
        {"unreadable count", Json::array({{{"emoji", "👍"}, {"count", "many"}}}), nullptr, false},
        {"not lists", Json::object(), "x", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(messageHasVisibleExtras(c.reactions, c.videos), c.visible) << c.name;
}
