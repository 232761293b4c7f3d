/*
 * Checks two helpers of the chat page: readingModePost, which gathers one post's text and
 * pictures, and InlineTranslations, a store of translations by message id with a limit. The first
 * test hands over a list of loaded messages, the message to open and a predicate that can refuse
 * messages, then compares the text and the picture list. The second fills the store to its limit
 * and watches which entries survive.
 */
#include "support/fake_clock.h"
#include "ui/chat/reading_mode.h"

#include <gtest/gtest.h>

using namespace velmina;
using velmina::testing::FakeClock;

namespace {

// The defaults put a photo in album g1 by sender u1, so a call names only what sets its message
// apart. An empty group stands for a photo outside an album.
MessagePtr photo(const FakeClock &clock, const char *id, int index, const char *url, const char *content = "",
                 const char *sender = "u1", const char *group = "g1")
{
    Json map = {{"_id", id},
                {"chatId", "c1"},
                {"type", "image"},
                {"fileUrl", url},
                {"content", content},
                {"sender", {{"_id", sender}}},
                {"systemMeta", {{"mediaGroupId", group}, {"mediaGroupIndex", index}}}};
    return Message::fromJson(map, clock);
}

} // namespace

TEST(ReadingMode, TheAlbumIsReadInOrderWithAnotherPhotosCaption)
{
    FakeClock clock;
    // The list is deliberately out of album order (indexes 2, 0, 1), so the expected a, b, c can
    // only come from sorting by mediaGroupIndex.
    const std::vector<MessagePtr> loaded{
        photo(clock, "p3", 2, "/uploads/c.jpg"),
        photo(clock, "p1", 0, "https://cdn.example/a.jpg"),
        photo(clock, "p2", 1, " /uploads/b.jpg ", "  Подпись альбома "),
        photo(clock, "x1", 0, "/uploads/other.jpg", "чужое", "u2"),         // another sender
        photo(clock, "x2", 3, "/uploads/late.jpg", "", "u1", "g2"),          // another album
        photo(clock, "p4", 3, "C:\\Users\\anna\\secret.jpg"),           // a local path
        photo(clock, "p5", 4, "//fileserver/share/x.jpg"),                   // a network path
        photo(clock, "p6", 5, "file:///etc/passwd"),
    };
    // The opened photo p1 has an empty caption, so the text has to come from p2, with its outer
    // blanks trimmed.
    const ReadingModePost post = readingModePost(*loaded[1], loaded, [](const Message &) { return true; });
    EXPECT_EQ(post.text, QStringLiteral("Подпись альбома"));
    EXPECT_EQ(post.imageUrls, (QStringList{QStringLiteral("https://cdn.example/a.jpg"), QStringLiteral("/uploads/b.jpg"),
                                           QStringLiteral("/uploads/c.jpg")}));
    // An unreadable photo is left out; a message without an album is alone.
    const ReadingModePost without =
        readingModePost(*loaded[1], loaded, [](const Message &m) { return m.id != QStringLiteral("p3"); });
    // Refusing p3 leaves a.jpg and b.jpg.
    EXPECT_EQ(without.imageUrls.size(), 2);
    const MessagePtr single = photo(clock, "s1", 0, "/uploads/s.jpg", "один", "u1", "");
    EXPECT_EQ(readingModePost(*single, loaded, {}).imageUrls, QStringList{QStringLiteral("/uploads/s.jpg")});
}

TEST(InlineTranslations, TheEightyFirstPushesOutTheOldest)
{
    InlineTranslations kept;
    // Ids m0 to m79 fill the store exactly, with nothing pushed out yet.
    for (int i = 0; i < 80; ++i)
        kept.remember(QStringLiteral("m%1").arg(i), QStringLiteral("text"), QStringLiteral("t%1").arg(i));
    EXPECT_EQ(kept.size(), 80);
    kept.remember(QStringLiteral("m80"), QStringLiteral("text"), QStringLiteral("t80"));
    EXPECT_EQ(kept.size(), 80);
    EXPECT_FALSE(kept.of(QStringLiteral("m0")));
    // m1 still being there shows that the 81st entry pushed out just one.
    EXPECT_EQ(kept.of(QStringLiteral("m1"))->second, QStringLiteral("t1"));
    EXPECT_EQ(kept.order().back(), QStringLiteral("m80"));
    // Translating a message again replaces its entry.
    kept.remember(QStringLiteral("m5"), QStringLiteral("text"), QStringLiteral("again"));
    EXPECT_EQ(kept.of(QStringLiteral("m5"))->second, QStringLiteral("again"));
    kept.remember(QString(), QStringLiteral("text"), QStringLiteral("none"));
    // An entry under an empty id is not kept.
    EXPECT_FALSE(kept.of(QString()));
}
