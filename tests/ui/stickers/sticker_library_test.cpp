// What the sticker picker keeps and finds: the recent and favourite lists,
// the search with its cat words, stored addresses found among the packs,
// and the addresses a sticker picture may be loaded from.

#include "ui/stickers/sticker_library.h"

#include <gtest/gtest.h>

namespace velmina {
namespace {

// Calls the library's functions directly, without a window, an account or a server. Lists go in
// and come out as values, so a test feeds one result into the next call and checks order and size.
// Packs come from defaultGreetingPacks() or from ownPack(), and entries are numbered from 1. The
// address here has the form of a workshop sticker but belongs to none of the packs used, which the
// resolve test needs.
const QString kKotik =
    QStringLiteral("/api/sticker-workshop/media/5f2b9c1e-8a47-4d1b-9c3e-7a2f1b0c9d11/KotikInABoxKotikInABoxKotikInABoxKotikInAB1.webp");

QString numbered(int n) { return QStringLiteral("/public/stickers/Pack%1.png").arg(n); }

// The three lists run in parallel: index 0 of each describes sticker 1. An empty string keeps the
// place of a sticker without a label or an emoji.
StickerPackDefinition ownPack(const QString &id, QStringList urls, QStringList labels, QStringList emojis)
{
    StickerPackDefinition pack;
    pack.id = QStringLiteral("pack:") + id;
    pack.title = QStringLiteral("Мой набор");
    pack.ext = QStringLiteral("webp");
    pack.emoji = QStringLiteral("✨");
    // Read before the next line moves urls away; after that its size could not be relied on.
    pack.count = urls.size();
    pack.itemUrls = std::move(urls);
    pack.itemLabels = std::move(labels);
    pack.itemEmojis = std::move(emojis);
    return pack;
}

TEST(StickerLibraryLists, APickGoesFirstOnceAndTheThirtySeventhPushesTheOldestOut)
{
    QStringList recent;
    // Fills the list to its limit of 36, with 36 first and 1 last.
    for (int n = 1; n <= 36; ++n)
        recent = withRecentSticker(recent, numbered(n));
    EXPECT_EQ(recent.size(), 36);
    // A repeated pick moves to the front instead of being added, so the size stays 36 and 1 is
    // still the last.
    recent = withRecentSticker(recent, numbered(5));
    EXPECT_EQ(recent.size(), 36);
    EXPECT_EQ(recent.first(), numbered(5));
    EXPECT_EQ(recent.count(numbered(5)), 1);
    recent = withRecentSticker(recent, numbered(37));
    EXPECT_EQ(recent.size(), 36);
    EXPECT_EQ(recent.first(), numbered(37));
    EXPECT_FALSE(recent.contains(numbered(1))) << "the oldest pick leaves";
    EXPECT_TRUE(recent.contains(numbered(5)));
}

TEST(StickerLibraryLists, TheTwoHundredFirstFavouriteDropsTheOldestAndRemovalKeepsTheOrder)
{
    QStringList favorites;
    // Toggling an address that is not in the list puts it in front. The 201st goes over the limit
    // of 200, and 1 drops off the end.
    for (int n = 1; n <= 201; ++n)
        favorites = withFavoriteToggled(favorites, numbered(n));
    EXPECT_EQ(favorites.size(), 200);
    EXPECT_EQ(favorites.first(), numbered(201));
    EXPECT_FALSE(favorites.contains(numbered(1)));
    // The same call removes an address that is already there: 200 becomes 199.
    favorites = withFavoriteToggled(favorites, numbered(100));
    EXPECT_EQ(favorites.size(), 199);
    EXPECT_FALSE(favorites.contains(numbered(100)));
    // Newest stands first, so 101 comes before 99, and with 100 gone they are neighbours.
    EXPECT_EQ(favorites.indexOf(numbered(101)) + 1, favorites.indexOf(numbered(99)));
}

TEST(StickerLibrarySearch, CatWordsFindEveryCatAndOtherWordsAreLiteral)
{
    StickerPackDefinition official = defaultGreetingPacks().first();
    // Each sticker can be found in one way only: 1, 2, 3 and 5 by their labels, 4 by its emoji
    // alone, and 6 by its emoji although its label says dog.
    const StickerPackDefinition own = ownPack(
        QStringLiteral("p"), {QStringLiteral("/a1"), QStringLiteral("/a2"), QStringLiteral("/a3"), QStringLiteral("/a4"),
                              QStringLiteral("/a5"), QStringLiteral("/a6")},
        {QStringLiteral("Кошечка"), QStringLiteral("Котёнок"), QStringLiteral("Big cat"), QString(),
         QStringLiteral("Коты"), QStringLiteral("Собака")},
        {QString(), QString(), QString(), QStringLiteral("🐱"), QString(), QStringLiteral("🐈")});
    const QList<StickerPackDefinition> strip{official, own};
    // Hits in the official pack come back as negative numbers, so a stray one would show in the
    // lists compared below.
    const auto found = [&](const QString &query) {
        QList<qint64> numbers;
        for (const StickerEntry &entry : searchStickers(strip, query))
            numbers << (entry.pack.isOwnPack() ? entry.number : -entry.number);
        return numbers;
    };
    // Spaces around the query and its capitals do not matter.
    EXPECT_EQ(found(QStringLiteral("  КОШКА ")), (QList<qint64>{1, 2, 3, 4, 5, 6}))
        << "кош, кот, cat, 🐱 and 🐈 all count";
    EXPECT_EQ(found(QStringLiteral("коты")), (QList<qint64>{5})) << "no synonyms for коты";
    EXPECT_EQ(found(QStringLiteral("moon")).size(), official.count) << "a pack's title finds all its stickers";
    // A query of spaces finds nothing, not everything.
    EXPECT_TRUE(found(QStringLiteral("   ")).isEmpty());
}

TEST(StickerLibraryResolve, StoredAddressesComeInTheirOrderAndAnOrphanWorkshopPathStandsAlone)
{
    const StickerPackDefinition moon = defaultGreetingPacks().first();
    // Four addresses give three entries: Gone1 is in no pack and is dropped, while the workshop
    // address is kept under a pack titled Стикер. The result follows this list, so sticker 3 comes
    // before sticker 1.
    const QStringList stored{moon.urlAt(3), QStringLiteral("/public/stickers/Gone1.png"), kKotik, moon.urlAt(1)};
    const QList<StickerEntry> entries = resolveLibraryList(defaultGreetingPacks(), stored);
    ASSERT_EQ(entries.size(), 3) << "an unknown address that is no workshop path is not shown";
    EXPECT_EQ(entries[0].url(), moon.urlAt(3));
    EXPECT_EQ(entries[1].pack.title, QStringLiteral("Стикер"));
    EXPECT_EQ(entries[1].url(), kKotik);
    EXPECT_EQ(entries[2].number, 1);
    // While addresses are still missing, a later pack holding the same
    // address takes it; once all are found the walk ends.
    StickerPackDefinition copy = moon;
    copy.id = QStringLiteral("moon-copy");
    StickerPackDefinition lastCopy = moon;
    lastCopy.id = QStringLiteral("moon-last");
    const StickerPackDefinition ninja = defaultGreetingPacks().at(1);
    // After moon the ninja address is still missing, so the walk goes on and copy takes over
    // sticker 2. The ninja pack completes the list, and lastCopy is not reached; otherwise the
    // first id would be moon-last.
    const QList<StickerEntry> later = resolveLibraryList({moon, copy, ninja, lastCopy}, {moon.urlAt(2), ninja.urlAt(1)});
    ASSERT_EQ(later.size(), 2);
    EXPECT_EQ(later[0].pack.id, QStringLiteral("moon-copy"));
    EXPECT_EQ(later[1].pack.id, QStringLiteral("ninjagamer"));
}

TEST(StickerLibraryAddresses, OnlyAPathOfItsOwnLoadsOnTheOrigin)
{
    const QString origin = QStringLiteral("https://api.velmina.test");
    // An empty second value means the address is refused. Joined straight to the origin, a leading
    // @ would turn the origin's name into user info and the text after it into the host. Two
    // slashes name a host of their own, and some URL parsers read backslashes as slashes.
    const struct {
        const char *relative;
        const char *absolute;
    } cases[] = {
        {"/public/stickers/Moonheart3.png", "https://api.velmina.test/public/stickers/Moonheart3.png"},
        {"@evil.test/x.png", ""},
        {"//evil.test/x.png", ""},
        {"file:///etc/passwd", ""},
        {"\\\\host\\share\\x.png", ""},
        {"/\\evil.test/x.png", ""},
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(stickerImageUrl(origin, QString::fromUtf8(c.relative)), QString::fromUtf8(c.absolute)) << c.relative;
}

TEST(StickerLibraryAddresses, KeysCarryTheAccountEncoded)
{
    // The slash and the space of the account id are percent-encoded. Lists are stored under this
    // key, so another form of it would no longer find those already saved.
    EXPECT_EQ(stickerLibraryKey(QStringLiteral("a/b c"), QStringLiteral("recent")),
              QStringLiteral("sticker_library_v1_a%2Fb%20c_recent"));
}

} // namespace
} // namespace velmina
