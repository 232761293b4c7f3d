/*
 * Checks the small records read from server or stored JSON: stories, sticker packs and their
 * shelf, profile channels, votes, folders, delivery states, built-in chats, local ids and device
 * sessions. Most cases feed a record one JSON text per accepted or refused shape and, where the
 * record can be written, read its toJson() back to see that nothing changes. The Records fixture
 * gives them a clock that moves only when told to and restores the app language, on which many
 * default texts depend. Helpers build sticker packs and list keys in order, so that whole
 * arrangements can be compared at once.
 */
#include "model_test_support.h"
#include "l10n/app_lang.h"
#include "models/builtin_chat_identity.h"
#include "models/chat_folder.h"
#include "models/record_json.h"
#include "models/profile_channel.h"
#include "models/small_records.h"
#include "models/sticker_shelf.h"
#include "models/story.h"
#include "models/local_delivery_state.h"
#include "support/fake_clock.h"
#include "utils/local_id_source.h"

#include <gtest/gtest.h>

#include <limits>

using namespace velmina;
using namespace velmina::testing;

namespace {



TEST(RecordValues, NumberOrIntegerTextTable)
{
    // A JSON number loses its fraction towards zero, so -12.9 gives -12 and not -13. Text is
    // stricter: after trimming it must be a whole decimal integer, so "4.2" gives nothing although
    // the number 4.2 would be accepted. 9007199254740993 is 2^53 + 1, which would come out one
    // lower if it went through a double.
    const struct {
        const char *json;
        std::optional<qint64> expected;
    } cases[] = {
        {"12", 12},
        {"12.9", 12},
        {"-12.9", -12},
        {"9007199254740993", 9007199254740993LL}, // beyond a double's exact integers
        {"1e30", std::numeric_limits<qint64>::max()}, // clamped, never an overflowing cast
        {"\"  42 \"", 42},
        {"\"4.2\"", std::nullopt},
        {"\"0x10\"", std::nullopt},
        {"\"abc\"", std::nullopt},
        {"true", std::nullopt},
        {"null", std::nullopt},
    };
    for (const auto &c : cases) {
        const Json value = Json::parse(c.json);
        EXPECT_EQ(numberOrIntegerText(&value), c.expected) << c.json;
    }
    // A null pointer stands for a missing key and gives the same answer as a JSON null.
    EXPECT_EQ(numberOrIntegerText(nullptr), std::nullopt);
}

// Shared by the record cases below, including the session case after the unnamed namespace.
class Records : public ::testing::Test {
protected:
    // The language is global to the process; without this reset the first case that calls
    // useEnglish() would break the Russian texts expected later.
    void TearDown() override { AppLang::resetForTest(); }
    static void useEnglish() { AppLang::setChoice(QStringLiteral("en"), nullptr); }
    // Stands still between calls, so a date that falls back to "now" can be compared exactly.
    velmina::testing::FakeClock clock;
};

// ---- story -------------------------------------------------------------------

TEST_F(Records, StoryReadsEveryShape)
{
    // The user map wins over the fields beside it, so the avatar is a.jpg and not top.jpg. The
    // address, type and description arrive under their longer names here, and the number among the
    // likes becomes text.
    const Story nested = Story::fromJson(
        j(R"({"_id": "s1", "user": {"id": "u1", "username": "Ann", "avatar": "a.jpg"}, "avatarUrl": "top.jpg",
              "mediaUrl": "/m.mp4", "mediaType": "video", "duration": "7000", "viewersCount": "5",
              "description": "hi", "likes": ["u2", 3], "createdAt": "2024-05-01T10:00:00.123456Z"})"),
        clock);
    EXPECT_EQ(nested.id, q("s1"));
    EXPECT_EQ(nested.userId, q("u1"));
    EXPECT_EQ(nested.username, q("Ann"));
    EXPECT_EQ(nested.avatar, q("a.jpg"));
    EXPECT_EQ(nested.url, q("/m.mp4"));
    EXPECT_EQ(nested.type, q("video"));
    // The duration may come as text, unlike the viewer count below.
    EXPECT_EQ(nested.duration, 7000);
    EXPECT_EQ(nested.viewersCount, 0); // only a JSON integer counts
    EXPECT_EQ(nested.desc, q("hi"));
    EXPECT_EQ(nested.likes, (QStringList{q("u2"), q("3")}));
    // All six digits of the fraction must survive reading and writing.
    EXPECT_EQ(formatIsoDateTime(nested.date), q("2024-05-01T10:00:00.123456Z"));

    // Without a user map the author comes from the fields of the story itself, with a numeric id
    // turned into text. The missing type and duration take their defaults, image and 5000, and the
    // overlay entry that is not a map is dropped.
    const Story flat = Story::fromJson(j(R"({"id": "s2", "user_id": 42, "username": "Bob", "avatarUrl": "b.jpg",
                                             "viewersCount": 9, "overlays": [{"k": 1}, 2], "seen": true})"),
                                       clock);
    EXPECT_EQ(flat.userId, q("42"));
    EXPECT_EQ(flat.avatar, q("b.jpg"));
    EXPECT_EQ(flat.type, q("image"));
    EXPECT_EQ(flat.duration, 5000);
    EXPECT_EQ(flat.viewersCount, 9);
    EXPECT_EQ(flat.overlays, j(R"([{"k": 1}])"));
    EXPECT_TRUE(flat.seen);
    EXPECT_EQ(flat.date, DateTimeUs::fromMicros(clock.nowMicros(), false)); // no date: now, local

    // "createdAt" present but unreadable: now, and "date" is not consulted.
    const Story bad = Story::fromJson(j(R"({"createdAt": "soon", "date": "2024-01-01T00:00:00Z"})"), clock);
    EXPECT_EQ(bad.date.micros, clock.nowMicros());
    // With no "createdAt" at all, "date" is read: midnight UTC on 1 January 2024 is 1704067200
    // seconds, here in microseconds.
    EXPECT_EQ(Story::fromJson(j(R"({"date": "2024-01-01T00:00:00Z"})"), clock).date.micros, 1704067200000000);
}

TEST_F(Records, StoryRoundTrip)
{
    const Story story = Story::fromJson(
        j(R"({"_id": "s1", "user": {"_id": "u1", "username": "Ann", "avatar": "a.jpg"}, "url": "/x.jpg",
              "duration": 6000, "desc": "d", "overlays": [{"t": "text"}], "likes": ["u2"], "viewersCount": 3,
              "seen": true, "date": "2024-05-01T10:00:00.5", "hasNew": true})"),
        clock);
    const Json written = story.toJson();
    // The order counts as well as the names, as the lists are compared item by item. The nested
    // user has become flat fields, and the id is written under both "_id" and "id".
    EXPECT_EQ(keysOf(written), (QStringList{"_id", "id", "userId", "username", "avatar", "url", "type", "duration", "desc",
                                            "overlays", "likes", "viewersCount", "seen", "date", "hasNew"}));
    // Writing uses other names and shapes than the input had, so the written form must be readable
    // too, with no value lost or changed.
    EXPECT_EQ(Story::fromJson(written, clock).toJson(), written);
    // The fraction .5 is written with three digits, and the missing zone is kept missing: adding a
    // Z would move the moment by the local offset.
    EXPECT_EQ(written["date"], "2024-05-01T10:00:00.500"); // local time: no zone

    const Json empty = Story::fromJson(Json::object(), clock).toJson();
    // Absent values are written as null with their keys in place, and the line below the next
    // checks that those nulls read back as absent.
    EXPECT_TRUE(empty["avatar"].is_null());
    EXPECT_TRUE(empty["overlays"].is_null());
    EXPECT_EQ(Story::fromJson(empty, clock).toJson(), empty);
}

// ---- sticker shelf -----------------------------------------------------------

QString mediaPath(char fill)
{
    // The shape a pack item's address must have: 36 characters, a slash, 43 characters and
    // ".webp". The fill letter makes addresses that differ but are equally valid.
    return "/api/sticker-workshop/media/" + QString(36, u'a') + "/" + QString(43, QChar(fill)) + ".webp";
}

// A count of 0 makes a pack without stickers, which the shelf is expected to skip. The id has no
// prefix; shelfKey() adds "official:" to it.
StickerPackDefinition official(const char *id, qint64 count = 5)
{
    return {QString::fromLatin1(id), {}, {}, count, q("png"), q("✨"), {}, {}, {}, false};
}

StickerPackDefinition own(const char *id)
{
    // The id carries "pack:" itself, as it does after fromJson, which turns p1 into pack:p1. For
    // own packs the shelf key is the id as it stands.
    return {"pack:" + QString::fromLatin1(id), {}, {}, 3, q("webp"), q("✨"), {}, {}, {}, true};
}

using velmina::testing::keysOf;
// The using-declaration above is needed because of this overload: a keysOf declared in the unnamed
// namespace would otherwise hide the one for Json that the using-directive makes visible.
QStringList keysOf(const QList<StickerPackDefinition> &packs)
{
    QStringList keys;
    for (const auto &pack : packs)
        keys << pack.shelfKey();
    return keys;
}

TEST_F(Records, StickerPacks)
{
    // Five items go in and two come out. The second points to another host, the third has an extra
    // x after ".webp" and the fourth is no map; each is dropped alone, without refusing the pack.
    // The count is taken from what remains.
    Json library = j(R"({"id": "p1", "owned": true, "items": []})");
    library["items"].push_back({{"url", toStd(mediaPath('X'))}, {"label", "hi"}, {"emoji", "😀"}});
    library["items"].push_back({{"url", "https://evil.example/a.webp"}});
    library["items"].push_back({{"url", toStd(mediaPath('Y') + "x")}});
    library["items"].push_back("not a map");
    library["items"].push_back({{"url", toStd(mediaPath('Z'))}});
    const auto pack = StickerPackDefinition::fromJson(library);
    ASSERT_TRUE(pack);
    EXPECT_EQ(pack->id, q("pack:p1"));
    // The library map has no title, so the default in the current language is used.
    EXPECT_EQ(pack->title, q("Мой набор"));
    EXPECT_EQ(pack->count, 2);
    EXPECT_EQ(pack->itemUrls, (QStringList{mediaPath('X'), mediaPath('Z')}));
    // The three lists run in parallel: the item without label and emoji adds empty texts, or the
    // index of an address would no longer fit its label.
    EXPECT_EQ(pack->itemLabels, (QStringList{q("hi"), q("")}));
    EXPECT_EQ(pack->itemEmojis, (QStringList{q("😀"), q("")}));
    EXPECT_TRUE(pack->owned);
    EXPECT_TRUE(pack->isOwnPack());
    EXPECT_EQ(pack->shelfKey(), q("pack:p1"));
    // A bad item costs that item, but an "items" that is not a list costs the whole pack.
    EXPECT_FALSE(StickerPackDefinition::fromJson(j(R"({"id": "p", "items": "x"})")));

    // The numeric id becomes text and the count loses its fraction. The extension and the emoji
    // are not given and take their defaults.
    const auto server = StickerPackDefinition::fromServer(j(R"({"id": 7, "displayName": "Cats", "count": 12.9})"));
    ASSERT_TRUE(server);
    EXPECT_EQ(server->count, 12);
    EXPECT_EQ(server->ext, q("png"));
    EXPECT_EQ(server->emoji, q("✨"));
    EXPECT_EQ(server->shelfKey(), q("official:7"));
    // A missing count is 0, while a count of the wrong type, even the text "3", refuses the pack.
    EXPECT_EQ(StickerPackDefinition::fromServer(j(R"({"id": 1})"))->count, 0);
    EXPECT_FALSE(StickerPackDefinition::fromServer(j(R"({"id": 1, "count": "3"})")));
    // A count the catalogue overstates stops at what a pack may hold here.
    for (const char *count : {"1e9", "1e18", "1e300", "18446744073709551615", "-5"}) {
        // Put together as text so that the parser meets the number exactly as written;
        // 18446744073709551615 is 2^64 - 1 and does not fit a qint64.
        const QByteArray json = QByteArray(R"({"id": 1, "count": )") + count + "}";
        const auto counted = StickerPackDefinition::fromServer(j(json.constData()));
        ASSERT_TRUE(counted) << count;
        // Negative counts stop at 0 and the huge ones at the limit, so no value is cast out of
        // range.
        EXPECT_EQ(counted->count, count[0] == '-' ? 0 : StickerPackDefinition::kMaxOfficialCount) << count;
    }
}

TEST_F(Records, AStickerAddressGivesBackItsNumberWithoutWalkingThePack)
{
    // The count is far too large on purpose and is cut to the limit. The prefix ends in a digit,
    // so "Pack23.png" is sticker 3 and not 23.
    auto pack = StickerPackDefinition::fromServer(
        j(R"({"id": "p", "filePrefix": "Pack2", "count": 1e18, "ext": "png"})"));
    ASSERT_TRUE(pack);
    // Numbers start at 1, and the last one allowed must work as well. Sticker 23 has the address
    // part "Pack223", where the digit of the prefix must not be taken for part of the number.
    for (const qint64 n : {qint64(1), qint64(3), qint64(23), StickerPackDefinition::kMaxOfficialCount})
        EXPECT_EQ(pack->numberOf(pack->urlAt(n)), n);
    // After the prefix these leave, in order: the number 0, no number, a negative one, 1001, which
    // is past the end, a wrong extension, no dot, a number too long for any integer, and the right
    // name in another folder.
    for (const char *url : {"/public/stickers/Pack20.png", "/public/stickers/Pack2.png", "/public/stickers/Pack2-1.png",
                            "/public/stickers/Pack21001.png", "/public/stickers/Pack23.webp", "/public/stickers/Pack23png",
                            "/public/stickers/Pack2999999999999999999999.png", "/x/stickers/Pack23.png"})
        EXPECT_EQ(pack->numberOf(QString::fromLatin1(url)), std::nullopt) << url;
    // The first and the third item have the same address, so their number is ambiguous.
    const auto own = StickerPackDefinition::fromJson(j(R"({"id": "o", "items": [
        {"url": "/api/sticker-workshop/media/0123456789abcdef0123456789abcdef0123/AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA.webp"},
        {"url": "/api/sticker-workshop/media/0123456789abcdef0123456789abcdef0123/BBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB.webp"},
        {"url": "/api/sticker-workshop/media/0123456789abcdef0123456789abcdef0123/AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA.webp"}]})"));
    ASSERT_TRUE(own);
    EXPECT_EQ(own->numberOf(own->urlAt(1)), 3) << "the last of two";
    EXPECT_EQ(own->numberOf(own->urlAt(2)), 2);
    // An official address is no item of an own pack, whatever number it seems to hold.
    EXPECT_EQ(own->numberOf(u"/public/stickers/Pack21.png"), std::nullopt);
}

TEST_F(Records, StickerShelfArrangement)
{
    // Nothing stored yet reads as a JSON null and gives the defaults, whereas a field of the wrong
    // type below makes the reading fail. An entry in activeKeys that is not text is just left out.
    const auto defaults = StickerShelfPreferences::fromJson(Json());
    ASSERT_TRUE(defaults);
    EXPECT_FALSE(defaults->configured);
    EXPECT_FALSE(StickerShelfPreferences::fromJson(j(R"({"revision": "1"})")));
    EXPECT_FALSE(StickerShelfPreferences::fromJson(j(R"({"activeKeys": "x"})")));
    EXPECT_EQ(StickerShelfPreferences::fromJson(j(R"({"revision": 4.7, "activeKeys": ["a", 1]})"))->activeKeys,
              QStringList{q("a")});

    // Not configured: input order, packs without stickers skipped, at most 10.
    QList<StickerPackDefinition> twelve;
    for (int i = 0; i < 12; ++i)
        twelve << official(QByteArray::number(i).constData());
    // Placed among the first ten, so that it would show if an empty pack took one of the places:
    // the result must still run from official:0 to official:9.
    twelve.insert(1, official("empty", 0));
    QStringList firstTen;
    for (int i = 0; i < 10; ++i)
        firstTen << "official:" + QString::number(i);
    EXPECT_EQ(keysOf(StickerShelfPreferences{}.arrange(twelve)), firstTen);
    // A later pack with the same key replaces the earlier one in its place.
    const auto replaced = StickerShelfPreferences{}.arrange({official("a", 1), official("b"), official("a", 9)});
    EXPECT_EQ(keysOf(replaced), (QStringList{q("official:a"), q("official:b")}));
    // The place is that of the first official:a but the content is that of the last, so its count
    // is 9 and not 1.
    EXPECT_EQ(replaced[0].count, 9);

    // Configured: new own packs first, then the active keys, then new official packs.
    StickerShelfPreferences prefs{true, 3, {q("official:b"), q("pack:old"), q("official:gone"), q("official:x")},
                                  {q("official:x"), q("official:a")}};
    // Traced through: pack:new is in neither list and is an own pack, so it leads. Of the active
    // keys official:b and pack:old are found, official:gone has no pack, and official:x has none
    // either and is in the second list too. official:a is in the second list and stays away, and
    // official:c, in neither list, comes last.
    const auto shelf = prefs.arrange({official("a"), official("b"), own("old"), own("new"), official("c")});
    EXPECT_EQ(keysOf(shelf), (QStringList{q("pack:new"), q("official:b"), q("pack:old"), q("official:c")}));
}

// ---- profile channel and small records ----------------------------------------

TEST_F(Records, ProfileChannel)
{
    // A channel may be given as its bare id in place of a map. The id is trimmed and the other
    // fields take their defaults.
    const auto bare = ProfileChannel::fromJson(j(R"("  c1 ")"));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->id, q("c1"));
    EXPECT_EQ(bare->type, q("channel"));
    EXPECT_FALSE(bare->name);
    EXPECT_EQ(bare->participantsCount, 0);
    // A blank "_id" is present and therefore decides: the reading fails and does not turn to "id".
    // A blank bare id and a number fail as well.
    EXPECT_FALSE(ProfileChannel::fromJson(j(R"({"_id": "  ", "id": "c2"})")));
    EXPECT_FALSE(ProfileChannel::fromJson(j(R"("   ")")));
    EXPECT_FALSE(ProfileChannel::fromJson(j("5")));

    const auto full = ProfileChannel::fromJson(j(R"({"id": " c3 ", "type": "group", "name": "News",
        "participantsCount": "12", "requireJoinApproval": true})"));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->id, q("c3"));
    // The count is accepted as text here, unlike the viewer count of a story or the count of a
    // server pack.
    EXPECT_EQ(full->participantsCount, 12);
    const Json written = full->toJson();
    EXPECT_EQ(keysOf(written), (QStringList{"_id", "id", "type", "name", "handle", "avatar", "participantsCount",
                                            "requireJoinApproval"}));
    // The id is written under both names, so the record reads back whichever of them is looked up
    // first.
    EXPECT_EQ(ProfileChannel::fromJson(written)->toJson(), written);
}

TEST_F(Records, SmallRecords)
{
    // A flag is two regional indicator letters, counted from U+1F1E6 for A: R is 17 further at
    // U+1F1F7 and U is 20 further at U+1F1FA.
    EXPECT_EQ(SessionDeviceInfo::countryFlag(q("RU")), QString::fromUcs4(U"\U0001F1F7\U0001F1FA", 2));
    // Anything but two capital Latin letters gives an empty string; small letters are not raised
    // here.
    for (const char *bad : {"RUS", "R1", "ru", "", "Ru"})
        EXPECT_EQ(SessionDeviceInfo::countryFlag(q(bad)), QString()) << bad;
    // Both parts are trimmed before joining, and a part of blanks counts as absent. With neither
    // part left a text in the current language takes their place.
    EXPECT_EQ(SessionDeviceInfo::locationText(q(" Moscow "), q("Russia")), q("Moscow, Russia"));
    EXPECT_EQ(SessionDeviceInfo::locationText(q(""), q(" ")), q("Местоположение неизвестно"));
    useEnglish();
    EXPECT_EQ(SessionDeviceInfo::locationText(q(""), q("")), q("Location unknown"));

    // The text is the type name, a dot and the value name, so renaming an enum or one of its
    // values changes it.
    EXPECT_EQ(enumText(AutoDownloadNetworkMode::wifiOnly), q("AutoDownloadNetworkMode.wifiOnly"));
    EXPECT_EQ(enumText(ChatAutoDownloadOverride::inherit), q("ChatAutoDownloadOverride.inherit"));
    EXPECT_EQ(enumText(SessionDeviceKind::tablet), q("SessionDeviceKind.tablet"));
    const AutoDownloadSettings settings;
    EXPECT_EQ(settings.networkMode, AutoDownloadNetworkMode::wifiOnly);
    EXPECT_TRUE(settings.privateEnabled && settings.groupEnabled && settings.channelEnabled);

    // An absent avatar leaves its key out altogether, where a story writes null.
    EXPECT_EQ(VoterData({q("v1"), q("Ann"), std::nullopt}).toJson(), j(R"({"_id": "v1", "username": "Ann"})"));
    EXPECT_EQ(VoterData({q("v1"), q("Ann"), q("a.png")}).toJson()["avatar"], "a.png");
}

// A vote's user map: the id as text, "Пользователь" without a username (a
// "name" does not stand in), the avatar only when given.
TEST_F(Records, VoterFromAVoteMap)
{
    const VoterData named = VoterData::fromJson(j(R"({"_id": 42, "username": "Ann", "avatar": "a.png"})"));
    EXPECT_EQ(named.id, q("42"));
    EXPECT_EQ(named.username, q("Ann"));
    EXPECT_EQ(named.avatar, q("a.png"));
    const VoterData nameOnly = VoterData::fromJson(j(R"({"id": "v1", "name": "Вера"})"));
    // The id is taken from "_id" alone, so a map with just "id" gives an empty one.
    EXPECT_EQ(nameOnly.id, q(""));
    EXPECT_EQ(nameOnly.username, q("Пользователь"));
    EXPECT_FALSE(nameOnly.avatar);
    // A written vote has to read back, although toJson() may leave the avatar out.
    EXPECT_EQ(VoterData::fromJson(named.toJson()).username, q("Ann"));
    useEnglish();
    EXPECT_EQ(VoterData::fromJson(j(R"({"_id": "v1"})")).username, q("User"));
}

// ---- chat folders, delivery states, built-in identities -------------------------

TEST_F(Records, ChatFolderReading)
{
    // Two fields are enough for a folder; the others take the defaults checked below.
    const ChatFolder work = ChatFolder::fromJson(j(R"({"id": "f1", "title": "Work"})"));
    EXPECT_EQ(work.folderId, q("f1"));
    EXPECT_EQ(work.kind, q("custom"));
    EXPECT_TRUE(work.chatIds.isEmpty());
    EXPECT_FALSE(work.builtIn);
    EXPECT_TRUE(work.visible);
    EXPECT_EQ(work.order, 0);

    // Numbers among the chat ids become text and empty ids are dropped. When both names of the
    // folder's own id are present, "folderId" goes before "id".
    EXPECT_EQ(ChatFolder::fromJson(j(R"({"chatIds": [5, "", "c1"]})")).chatIds, (QStringList{q("5"), q("c1")}));
    EXPECT_EQ(ChatFolder::fromJson(j(R"({"folderId": "a", "id": "b"})")).folderId, q("a"));
    // A folder is hidden by a JSON false and by nothing else here: the text "false", null and 0
    // leave it visible. The order takes an integer or its text with blanks around it, but 3.0 is a
    // JSON floating-point number and falls back to 0, as "x" does.
    struct Case {
        const char *json;
        bool visible;
        qint64 order;
    } cases[] = {
        {R"({"visible": "false", "order": "3"})", true, 3},
        {R"({"visible": false, "order": 3.0})", false, 0},
        {R"({"visible": null, "order": " 7 "})", true, 7},
        {R"({"visible": 0, "order": "x"})", true, 0},
    };
    for (const auto &c : cases) {
        const ChatFolder folder = ChatFolder::fromJson(j(c.json));
        EXPECT_EQ(folder.visible, c.visible) << c.json;
        EXPECT_EQ(folder.order, c.order) << c.json;
    }

    // Only the field named in the braces changes; the title and the rest come from the original.
    const ChatFolder moved = work.copyWith({.order = 4});
    EXPECT_EQ(moved.order, 4);
    EXPECT_EQ(moved.title, q("Work"));
    EXPECT_EQ(ChatFolder::fromJson(moved.toJson()).toJson(), moved.toJson());
}

TEST_F(Records, BuiltInFoldersInTheLanguageOfTheMoment)
{
    const auto russian = ChatFolder::builtInFolders();
    // Fatal, as the folders are indexed below.
    ASSERT_EQ(russian.size(), 4);
    EXPECT_EQ(russian[0].toJson(), j(R"({"folderId": "all", "title": "Все", "chatIds": [], "kind": "all",
                                         "builtIn": true, "visible": true, "order": 0})"));
    useEnglish();
    const auto english = ChatFolder::builtInFolders();
    QStringList titles;
    // Title, kind and order are put into one text, so that a single comparison covers the four
    // folders and shows the whole list when it fails.
    for (const auto &folder : english)
        titles << folder.title + u':' + folder.kind + u':' + QString::number(folder.order);
    EXPECT_EQ(titles, (QStringList{q("All:all:0"), q("Personal:personal:1"), q("Channels:channels:2"), q("Bots:bots:3")}));
    EXPECT_EQ(russian[1].title, q("Личное")); // made earlier, kept
}

TEST_F(Records, DeliveryStates)
{
    // Names are read trimmed and without case. An unknown name such as "delivered", a number and,
    // below, a missing value fall back to sent, so an odd value does not leave a message looking
    // unsent or failed.
    struct Case {
        const char *json;
        LocalDeliveryState expected;
    } cases[] = {
        {R"(" SENDING ")", LocalDeliveryState::sending}, {R"("queued")", LocalDeliveryState::queued},
        {R"("read")", LocalDeliveryState::read},         {R"("failed")", LocalDeliveryState::failed},
        {R"("delivered")", LocalDeliveryState::sent},    {"5", LocalDeliveryState::sent},
    };
    for (const auto &c : cases) {
        const Json value = j(c.json);
        EXPECT_EQ(deliveryStateFromJson(&value), c.expected) << c.json;
    }
    EXPECT_EQ(deliveryStateFromJson(nullptr), LocalDeliveryState::sent);
    EXPECT_EQ(deliveryStateName(LocalDeliveryState::queued), q("queued"));
    EXPECT_EQ(deliveryStateName(LocalDeliveryState::failed), q("failed"));
}

TEST_F(Records, BuiltinChatIdentities)
{
    // "local_notes" in either place means no identity, even beside velmina_system, which would
    // give one with any other first id.
    EXPECT_FALSE(builtinChatIdentityFor(q("local_notes"), q("velmina_system")));
    EXPECT_FALSE(builtinChatIdentityFor(q("n1"), q("local_notes")));
    // The second argument picks the identity, and it is matched exactly: "Support" with a capital
    // below finds none.
    EXPECT_EQ(builtinChatIdentityFor(q("any"), q("support"))->name, q("Поддержка"));
    EXPECT_EQ(builtinChatIdentityFor(q("any"), q("velmina_system"))->status, q("Системный чат"));
    EXPECT_FALSE(builtinChatIdentityFor(q("any"), q("Support")));
    EXPECT_FALSE(BuiltinChatIdentity::forId(std::nullopt));

    useEnglish();
    const BuiltinChatIdentity english = BuiltinChatIdentity::support();
    EXPECT_EQ(english.status, q("Always online"));
    EXPECT_EQ(english.description, q("The official Velmina support chat. Get help with the app and your account here."));
    AppLang::setChoice(QStringLiteral("ru"), nullptr);
    EXPECT_EQ(english.name, q("Support")); // made in English, stays English
    // The texts are chosen when an identity is made, so after a language change a new one has to
    // be asked for.
    EXPECT_EQ(BuiltinChatIdentity::support().name, q("Поддержка"));
}

// ---- local ids -----------------------------------------------------------------

TEST_F(Records, LocalIdsNeverCollide)
{
    // nextTempId() and nextMicros() draw from one sequence: the first takes the start value, and
    // the next call must not return it again.
    LocalIdSource ids(clock);
    const qint64 start = clock.nowMicros();
    EXPECT_EQ(ids.nextTempId(), "temp_" + QString::number(start));
    EXPECT_EQ(ids.nextMicros(), start + 1); // the clock stood still
    clock.setWallMicros(start - 5'000'000); // set back by the user
    // Each value is the larger of the clock and the last value plus one. The clock is now five
    // seconds behind, so the last value, start + 1, leads to start + 2.
    EXPECT_EQ(ids.nextMicros(), start + 2);
    clock.setWallMicros(start + 10);
    // The clock is ahead of the last value again, so its time is used as it is and the count does
    // not run on from start + 2.
    EXPECT_EQ(ids.nextMicros(), start + 10);
}

} // namespace

TEST_F(Records, SessionDescriptionsFromTheServersFields)
{
    // The same two code points that countryFlag gives for "RU"; the rows reach them with "ru", so
    // the code is raised to capitals on the way.
    const QString russia = QString::fromUcs4(U"\U0001F1F7\U0001F1FA", 2);
    // One session as the server sends it and the description expected from it. An empty flag means
    // that no flag is shown.
    struct Row {
        Json session;
        SessionDeviceKind kind;
        const char *name;
        const char *client;
        const char *location;
        QString flag;
    };
    // A known deviceType beats the user agent: "Tablet" with a Windows agent is a tablet still
    // named "Windows ПК". An unknown "watch" or the number 7 leaves the choice to the agent. Names
    // sent by the server go before derived ones, and the phone's name stops before "Build/". A
    // given country is kept beside the flag of its code, while "RUS" has no known name and is
    // shown as it came, without a flag.
    const std::vector<Row> rows = {
        {Json{{"userAgent", "Mozilla/5.0 (Linux; Android 14; Pixel 8 Build/UQ1A.240205.004) Mobile"}},
         SessionDeviceKind::phone, "Pixel 8", "VELMINA MOBILE", "Местоположение неизвестно", QString()},
        {Json{{"userAgent", "Mozilla/5.0 (X11; Linux x86_64) VELMINA DESKTOP/2.1"}, {"city", "Казань"}},
         SessionDeviceKind::desktop, "Linux ПК", "VELMINA DESKTOP", "Казань", QString()},
        {Json::object(), SessionDeviceKind::desktop, "Компьютер", "VELMINA WEB", "Местоположение неизвестно", QString()},
        {Json{{"deviceType", "Tablet"}, {"userAgent", "Windows NT 10.0"}}, SessionDeviceKind::tablet, "Windows ПК",
         "VELMINA MOBILE", "Местоположение неизвестно", QString()},
        {Json{{"deviceType", "watch"}, {"userAgent", "iPhone OS 17"}}, SessionDeviceKind::phone, "iPhone",
         "VELMINA MOBILE", "Местоположение неизвестно", QString()},
        {Json{{"countryCode", "ru"}, {"city", " Москва "}}, SessionDeviceKind::desktop, "Компьютер", "VELMINA WEB",
         "Москва, Россия", russia},
        {Json{{"countryCode", "ru"}}, SessionDeviceKind::desktop, "Компьютер", "VELMINA WEB", "Россия", russia},
        {Json{{"countryCode", "RUS"}}, SessionDeviceKind::desktop, "Компьютер", "VELMINA WEB", "RUS", QString()},
        {Json{{"deviceName", "Рабочий"}, {"clientName", "Velmina Web"}, {"country", "Nowhere"}, {"countryCode", "DE"}},
         SessionDeviceKind::desktop, "Рабочий", "Velmina Web", "Nowhere", QString::fromUcs4(U"\U0001F1E9\U0001F1EA", 2)},
        {Json{{"userAgent", "Mozilla/5.0 (Windows NT 10.0) VELMINA WINDOWS/1.0"}, {"deviceType", 7}},
         SessionDeviceKind::desktop, "Windows ПК", "VELMINA WINDOWS", "Местоположение неизвестно", QString()},
    };
    for (const Row &row : rows) {
        const SessionDeviceInfo info = SessionDeviceInfo::fromSession(row.session);
        // Many rows expect the same values, so the session itself is printed with a failure to
        // tell which row it was.
        const std::string what = row.session.dump();
        EXPECT_EQ(info.kind, row.kind) << what;
        EXPECT_EQ(info.name, QString::fromUtf8(row.name)) << what;
        EXPECT_EQ(info.client, QString::fromUtf8(row.client)) << what;
        EXPECT_EQ(info.location, QString::fromUtf8(row.location)) << what;
        EXPECT_EQ(info.flag, row.flag) << what;
    }
}
