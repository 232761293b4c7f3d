// The workshop's page-free rules: the share link, the save body and what
// counts as unsaved, the install body, the limits of adding and the keys a
// shelf save archives.

#include "ui/stickers/workshop/workshop_rules.h"

#include "config/site_hosts.h"

#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

// Calls the workshop's plain functions with strings and small JSON packs and compares what they
// return, with no window or server involved. Request bodies are compared as dumped text, so an
// extra key, a missing key or a changed key order fails just as a wrong value does. Packs come
// from packOf, which lets a test name only the fields it is about.
const QString kRulesToken = QStringLiteral("AbCdEfGhIjKlMnOpQrStUvWxYz0123456789-_AbCde");
const QString kRulesPublic = QStringLiteral("public.0123456789abcdef01234567");

// The parse result is dereferenced unchecked, so the literal must be valid JSON.
WorkshopPack packOf(const char *json) { return WorkshopPack(*parseJson(std::string_view(json))); }

TEST(WorkshopShareLink, OnlyAPackCodeMakesALink)
{
    // The bad codes below are cut from this token, so its length must be exactly 43 for them to be
    // one character short and one too long.
    ASSERT_EQ(kRulesToken.size(), 43);
    const QString base = QStringLiteral("https://") + siteWebHost() + QStringLiteral("/?stickerPack=");
    EXPECT_EQ(workshopShareLink(kRulesToken), base + kRulesToken);
    EXPECT_EQ(workshopShareLink(kRulesPublic), base + kRulesPublic);
    // The last bad code is 40 + 3 = 43 characters long, so the right length is not enough: "&" and
    // "=" must be refused too.
    for (const QString &bad : {QString(), kRulesToken.left(42), kRulesToken + QLatin1Char('A'), QStringLiteral("public.ABC"),
                               kRulesToken.left(40) + QStringLiteral("&x=")})
        EXPECT_FALSE(workshopShareLink(bad)) << bad.toStdString();
}

TEST(WorkshopSaveBody, TagsAreTrimmedEmptyPiecesLeftOutRepeatsKept)
{
    // The commas give eight pieces; the blank one and the empty one drop out and six remain, with
    // the second "кот" kept.
    EXPECT_EQ(workshopTags(QStringLiteral(" кот , ,пёс,кот,, a,b ,c ")),
              (QStringList{"кот", "пёс", "кот", "a", "b", "c"}));
    const WorkshopPack shared = packOf(R"({"id":"p1","revision":4,"shareCode":"x","items":[]})");
    // The title loses its outer blanks, while the item ids go out in the order given, s2 before
    // s1, since that order is what gets saved.
    const Json body = workshopSaveBody(shared, {QStringLiteral("  Котики "), QString(), QStringLiteral("a,,b"),
                                                {QStringLiteral("s2"), QStringLiteral("s1")}});
    EXPECT_EQ(dumpJson(body), R"({"title":"Котики","description":"","tags":["a","b"],"itemIds":["s2","s1"],)"
                              R"("refreshShare":true,"expectedRevision":4})");
    // Without a share code the refreshShare key is absent, not false, and a pack that names no
    // revision counts as revision 1.
    const Json unshared = workshopSaveBody(packOf(R"({"id":"p1"})"), {});
    EXPECT_FALSE(unshared.contains("refreshShare"));
    EXPECT_EQ(unshared["expectedRevision"], 1);
}

TEST(WorkshopSaveBody, UnsavedMeansTheFieldsDifferFromTheAnsweredPack)
{
    const WorkshopPack pack = packOf(
        R"({"id":"p1","title":"Котики","description":"","tags":["a","b"],"items":[{"id":"s1"},{"id":"s2"}]})");
    // Typed text is compared in its cleaned form: the blank after the title and the one after the
    // comma are no change.
    const WorkshopEditorFields same{QStringLiteral("Котики "), QString(), QStringLiteral("a, b"), {"s1", "s2"}};
    EXPECT_FALSE(workshopFieldsDiffer(pack, same));
    WorkshopEditorFields typed = same;
    typed.title += QStringLiteral("!");
    EXPECT_TRUE(workshopFieldsDiffer(pack, typed));
    WorkshopEditorFields moved = same;
    moved.itemIds = {"s2", "s1"};
    EXPECT_TRUE(workshopFieldsDiffer(pack, moved));
    WorkshopEditorFields tagged = same;
    // Repeats are kept, so this gives three tags against the pack's two and counts as unsaved.
    tagged.tags = QStringLiteral("a,b,b");
    EXPECT_TRUE(workshopFieldsDiffer(pack, tagged));
}

TEST(WorkshopMoves, ARowMovesToWhereItWasDropped)
{
    // The target is a gap counted before the row is taken out, so three rows have gaps 0 to 3.
    // Moving 0 to 3 removes "a" and puts it after "c"; gap 1 lies right behind "a", so moving 0 to
    // 1 changes nothing.
    const struct {
        qsizetype from, to;
        QStringList order;
    } cases[] = {
        {0, 3, {"b", "c", "a"}}, // the first of three to the end
        {2, 0, {"c", "a", "b"}},
        {0, 1, {"a", "b", "c"}}, // dropped where it was
        {1, 1, {"a", "b", "c"}},
        {0, 4, {"a", "b", "c"}}, // outside the list: ignored
    };
    for (const auto &c : cases) {
        // The move edits the list in place, so each case needs a fresh one.
        QStringList list{"a", "b", "c"};
        moveWithinList(list, c.from, c.to);
        EXPECT_EQ(list, c.order) << c.from << "→" << c.to;
    }
}

TEST(WorkshopInstallBody, OnlyAPrivateCodeTravelsAsShareToken)
{
    const WorkshopPack pack = packOf(R"({"id":"p1","revision":7})");
    EXPECT_EQ(dumpJson(workshopInstallBody(pack, kRulesPublic)), R"({"expectedRevision":7})");
    // The private code is added after the revision; with a public code or none, the revision
    // travels alone.
    EXPECT_EQ(dumpJson(workshopInstallBody(pack, kRulesToken)),
              R"({"expectedRevision":7,"shareToken":")" + toStd(kRulesToken) + R"("})");
    EXPECT_EQ(dumpJson(workshopInstallBody(pack, std::nullopt)), R"({"expectedRevision":7})");
}

TEST(WorkshopLimits, EightMebibytesAreTheLastAcceptedSize)
{
    // 8 × 1024 × 1024 = 8388608 bytes still pass and one byte more does not. An empty file passes
    // this check, which looks only at the upper limit.
    EXPECT_TRUE(workshopPickedSizeAccepted(8388608));
    EXPECT_FALSE(workshopPickedSizeAccepted(8388609));
    EXPECT_TRUE(workshopPickedSizeAccepted(0));
}

TEST(WorkshopCapabilities, FormatsDefaultForThePickerNotForTheNote)
{
    // Upload is allowed but no formats are named: the picker falls back to gif and webp, while the
    // note leaves their place blank.
    const Json none = *parseJson(std::string_view(R"({"animatedUpload":true})"));
    EXPECT_EQ(workshopAnimationFormats(none), (QStringList{"gif", "webp"}));
    EXPECT_EQ(workshopAnimationNote(none), QStringLiteral("Анимация: . До 8 МБ, 6 секунд и 120 кадров."));
    const Json named = *parseJson(std::string_view(R"({"animatedUpload":true,"animationFormats":["gif","png"]})"));
    EXPECT_EQ(workshopAnimationFormats(named), (QStringList{"gif", "png"}));
    EXPECT_EQ(workshopAnimationNote(named), QStringLiteral("Анимация: GIF, PNG. До 8 МБ, 6 секунд и 120 кадров."));
    // Only a real true allows animation; the string "yes" gets the text about personal permission.
    // With no capabilities at all there is no note and no upload.
    EXPECT_EQ(workshopAnimationNote(*parseJson(std::string_view(R"({"animatedUpload":"yes"})"))),
              QStringLiteral("Анимация доступна по персональному разрешению администратора."));
    EXPECT_FALSE(workshopAnimationNote(std::nullopt));
    EXPECT_FALSE(workshopAnimatedUploadAllowed(std::nullopt));
}

TEST(ShelfArchivedKeys, EveryKnownKeyNotActiveOnceInOrder)
{
    // "pack:gone" left the library but is still stored: it is archived again.
    EXPECT_EQ(shelfArchivedKeys({"official:a", "pack:1"}, {"pack:gone", "official:a"},
                                {"pack:1", "pack:2", "official:a", "official:b"}, {"pack:2", "pack:1"}),
              (QStringList{"official:a", "pack:gone", "official:b"}));
}

} // namespace
} // namespace velmina::testing
