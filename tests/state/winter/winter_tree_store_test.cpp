// The stored tree: what each damaged or old text reads as, the first
// format's key, the photo folder, and the backup's question whether an
// account has any winter data.

#include "config/preferences.h"
#include "state/winter/winter_backup.h"
#include "state/winter/winter_game.h"
#include "state/winter/winter_tree_store.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace velmina;
using velmina::testing::TempDir;

namespace winter_tree_test {

// Only digits and plain letters, so the id passes unchanged into the photo folder's name.
const QString kAccount = QStringLiteral("6650a1f0c0ffee0000000001");

class WinterTreeStoreTest : public ::testing::Test {
protected:
    TempDir dir;
    Preferences prefs{dir.file(QStringLiteral("prefs.json"))};
    void SetUp() override { prefs.load(); }
    // Every call builds a new store, so a load after a save sees only what went through `prefs`.
    // The photo root is given as a function and not as a ready path.
    WinterTreeStore store(const QString &account = kAccount)
    {
        return WinterTreeStore(prefs, account, [this] { return dir.path(); });
    }
    // Puts raw text under the current key, past save(), so damaged contents that a save would not
    // produce can be read back.
    WinterTree stored(const QString &text)
    {
        prefs.setString(store().key(), text);
        return store().load();
    }
    static WinterTree withToys(const char *toys)
    {
        return WinterTree::fromJson(Json::parse(std::string(R"({"toys":)") + toys + "}"));
    }
};

TEST_F(WinterTreeStoreTest, WholeTextsReadAsTheFirstFormatTheEmptyOrTheDefaultTree)
{
    // A bare list is the first format, and here it holds no toys. The remaining fields then take
    // the values checked below.
    const WinterTree list = stored(QStringLiteral("[]"));
    EXPECT_EQ(list, WinterTree::emptyTree());
    EXPECT_TRUE(list.lights && list.fireplace);
    EXPECT_EQ(list.topper, TreeTopper::star);
    EXPECT_EQ(list.branches, TreeBranches::green);
    EXPECT_EQ(list.mood, TreeMood::evening);
    EXPECT_EQ(list.gifts, 4);
    EXPECT_EQ(stored(QStringLiteral("{}")), WinterTree::emptyTree());
    // Valid JSON that is neither a list nor an object counts as damaged, so it gives the default
    // tree with its six toys and not the empty one.
    EXPECT_EQ(stored(QStringLiteral("5")).toys.size(), 6);
    EXPECT_EQ(stored(QStringLiteral("not json")), WinterTree::defaultTree());
    EXPECT_EQ(store(QStringLiteral("nobody")).load(), WinterTree::defaultTree());
}

TEST_F(WinterTreeStoreTest, FieldsFallBackOneByOne)
{
    struct Case {
        const char *json;
        int gifts;
        bool lights;
        std::optional<QString> palette;
        TreeTopper topper;
    };
    // A whole number out of range is clamped, so 9 gifts become 6 and -1 becomes 0. A value of the
    // wrong kind, such as 2.5 or null, falls back to the field's default, and so does an unknown
    // topper. One bad field does not affect its neighbours.
    const Case cases[] = {
        {R"({"gifts":9})", 6, true, std::nullopt, TreeTopper::star},
        {R"({"gifts":-1})", 0, true, std::nullopt, TreeTopper::star},
        {R"({"gifts":2.5})", 4, true, std::nullopt, TreeTopper::star},
        {R"({"lights":null,"palette":7})", 4, true, std::nullopt, TreeTopper::star},
        {R"({"lights":false,"palette":"frost","topper":"crown"})", 4, false, QStringLiteral("frost"), TreeTopper::crown},
        {R"({"topper":"moon"})", 4, true, std::nullopt, TreeTopper::star},
    };
    for (const Case &c : cases) {
        const WinterTree tree = WinterTree::fromJson(Json::parse(c.json));
        EXPECT_EQ(tree.gifts, c.gifts) << c.json;
        EXPECT_EQ(tree.lights, c.lights) << c.json;
        EXPECT_EQ(tree.lightsPalette, c.palette) << c.json;
        EXPECT_EQ(tree.topper, c.topper) << c.json;
    }
}

TEST_F(WinterTreeStoreTest, ToysAreKeptDroppedOrClampedByTheirOwnFields)
{
    struct Case {
        const char *toy;
        std::optional<TreeToyKind> kind; // none: dropped
        QPointF position;
        double scale;
    };
    // Without a kind the toy is an emoji, or a photo if the old flag says so. A photo's name must
    // be digits and ".image" to the very end, so a trailing newline is refused as well. Numbers
    // out of range are clamped, as with x 1.5 to 0.98, y -3 to 0.03 and scale 10 to 2.4, but a
    // position given as text or an empty value drops the toy.
    const Case cases[] = {
        {R"({"value":"🎅","x":0.5,"y":0.5})", TreeToyKind::emoji, {0.5, 0.5}, 1},
        {R"({"value":"1734567890123456.image","x":0.5,"y":0.5,"photo":true})", TreeToyKind::photo, {0.5, 0.5}, 1},
        {R"({"value":"1734567890123456.jpg","x":0.5,"y":0.5,"photo":true})", std::nullopt, {}, 0},
        {R"({"kind":"photo","value":"12.image\n","x":0.5,"y":0.5})", std::nullopt, {}, 0},
        {R"({"kind":"art","value":"bell","x":1.5,"y":-3,"s":10})", TreeToyKind::art, {0.98, 0.03}, 2.4},
        {R"({"kind":"art","value":"bell","x":"0.3","y":0.5})", std::nullopt, {}, 0},
        {R"({"kind":"art","value":"","x":0.3,"y":0.5})", std::nullopt, {}, 0},
    };
    for (const Case &c : cases) {
        const std::optional<TreeToy> toy = TreeToy::fromJson(Json::parse(c.toy));
        // Has to stop the test on a mismatch, since both optionals are read below without another
        // check.
        ASSERT_EQ(toy.has_value(), c.kind.has_value()) << c.toy;
        if (!toy)
            continue;
        EXPECT_EQ(toy->kind, *c.kind) << c.toy;
        EXPECT_EQ(toy->position, c.position) << c.toy;
        EXPECT_EQ(toy->scale, c.scale) << c.toy;
    }
}

TEST_F(WinterTreeStoreTest, SeventyFiveToysLoadTheFirstSixtyInOrder)
{
    std::string toys = "[";
    // Builds t0 to t74, with a comma before every toy but the first. The numbered values show that
    // the surplus is cut from the end.
    for (int i = 0; i < 75; ++i)
        toys += (i ? "," : "") + std::string(R"({"kind":"art","value":"t)") + std::to_string(i) + R"(","x":0.5,"y":0.5})";
    const WinterTree tree = withToys((toys + "]").c_str());
    ASSERT_EQ(tree.toys.size(), 60);
    EXPECT_EQ(tree.toys.front().value, QStringLiteral("t0"));
    EXPECT_EQ(tree.toys.back().value, QStringLiteral("t59"));
}

TEST_F(WinterTreeStoreTest, TheFirstFormatIsReadUntilTheFirstSaveWritesTheCurrentKey)
{
    prefs.setString(store().legacyKey(), QStringLiteral(R"([{"value":"⭐","x":0.4,"y":0.4}])"));
    WinterTree tree = store().load();
    ASSERT_EQ(tree.toys.size(), 1);
    EXPECT_EQ(tree.toys[0].kind, TreeToyKind::emoji);

    tree.mood = TreeMood::night;
    tree.room = {QStringLiteral("cat")};
    tree.lightsPalette = QStringLiteral("aurora");
    // The y of 1.0 must come back unchanged, so the 0.98 that limits x does not apply to y.
    tree.toys << TreeToy{TreeToyKind::photo, QStringLiteral("99.image"), {0.25, 1.0}, 1.7, -0.4};
    ASSERT_TRUE(store().save(tree));
    EXPECT_TRUE(prefs.contains(store().key()));
    // Saving leaves the old key where it is, so load() has to prefer the current one and cannot
    // rely on the old one being gone.
    EXPECT_TRUE(prefs.contains(store().legacyKey()));
    // The current key wins from now on, and round-trips whole.
    prefs.setString(store().legacyKey(), QStringLiteral("[]"));
    EXPECT_EQ(store().load(), tree);
}

TEST_F(WinterTreeStoreTest, BackupIsEmptyOnlyWithoutAnyWinterKeyOfTheAccount)
{
    WinterBackup backup(prefs);
    EXPECT_TRUE(backup.isEmpty(kAccount));
    // Presence is what counts, not content: an empty list under the old key already makes the
    // account non-empty, as does the game's state below. The third account shows that keys of
    // others are not taken for its own.
    prefs.setString(store().legacyKey(), QStringLiteral("[]"));
    EXPECT_FALSE(backup.isEmpty(kAccount));
    prefs.setString(WinterGame::stateKey(QStringLiteral("other")), QStringLiteral("{}"));
    EXPECT_FALSE(backup.isEmpty(QStringLiteral("other")));
    EXPECT_TRUE(backup.isEmpty(QStringLiteral("third")));
}

TEST_F(WinterTreeStoreTest, BackupRestoresOncePerAccountAndBringsNothingBack)
{
    WinterBackup backup(prefs);
    EXPECT_FALSE(velmina::testing::runTask(backup.restore(kAccount)));
    // The second call answers the same but starts nothing, which the count of one below confirms.
    EXPECT_FALSE(velmina::testing::runTask(backup.restore(kAccount)));
    EXPECT_EQ(backup.restoresStarted(), 1);
    EXPECT_FALSE(velmina::testing::runTask(backup.shareFile(dir.file(QStringLiteral("card.png")))));
}

TEST_F(WinterTreeStoreTest, ThePhotoFolderIsTheAccountsOwnOrNone)
{
    // The id is percent-encoded into a single folder name, so a slash in it cannot open a deeper
    // path: "a/b c" becomes "a%2Fb%20c".
    EXPECT_EQ(store(QStringLiteral("a/b c")).photoDirectory(), dir.path() + QStringLiteral("/winter_tree/a%2Fb%20c"));
    EXPECT_EQ(store(kAccount).photoDirectory(), dir.path() + QStringLiteral("/winter_tree/") + kAccount);
    // "." and ".." survive the encoding and would name a shared folder.
    for (const char *id : {".", "..", ""})
        EXPECT_EQ(store(QString::fromLatin1(id)).photoDirectory(), std::nullopt) << id;
}

} // namespace winter_tree_test
