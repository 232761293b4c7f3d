/*
 * Checks how chat options are read from and written to the preferences file, with a temporary
 * folder and a fresh options object for each test. Values go in either through the setters or
 * straight into the preferences, and come out through the typed readers, which turn bad or missing
 * values into defaults. The setters are held to stricter rules than the readers, and a signal spy
 * counts one change for each write that is accepted. The preferences must be loaded before any of
 * this works, which one test shows by leaving that step out. The last test covers the English
 * titles.
 */
#include "config/preferences.h"
#include "l10n/app_lang.h"
#include "l10n/tr.h"
#include "storage/local_chat_options.h"
#include "support/test_support.h"

#include <QtCore/QRegularExpression>
#include <QtTest/QSignalSpy>
#include <gtest/gtest.h>

namespace velmina {
namespace {

// The slash makes the scope differ from its encoded form, so a key built without encoding would
// not match the expected u%2F1.
const QString kScope = QStringLiteral("u/1");

QString joined(const QStringList &items) { return items.join(QLatin1Char(',')); }

// Keeps the order of the list, so a comparison of the text also checks the order in which the
// reader gives the kinds.
QString kindsText(const QList<PhotoData> &kinds)
{
    QStringList names;
    for (PhotoData kind : kinds)
        names.append(photoDataName(kind));
    return joined(names);
}

// Members are built in the order written: the preferences need a path inside the folder, and the
// options need the preferences. Changing the order would use a member before it exists.
class LocalChatOptionsTest : public ::testing::Test {
protected:
    // Without this load the options would drop every write and read nothing but defaults.
    void SetUp() override { prefs.load(); }
    // The language choice is shared by the whole process, so the English set by the titles test
    // would otherwise carry over into later tests.
    void TearDown() override { AppLang::resetForTest(); }
    // Goes past the setters and their checks, so a test can store values the setters would refuse,
    // such as a number where a flag belongs.
    void stored(const QString &key, Json value) { prefs.setValue(LocalChatOptions::keyFor(kScope, key), value); }

    testing::TempDir dir;
    Preferences prefs{dir.file(QStringLiteral("preferences.json"))};
    LocalChatOptions options{prefs};
};

// A key is the prefix, the encoded scope, an underscore and the option name. With no scope the
// middle is empty and two underscores meet, as in chat_options_v1__x.
TEST_F(LocalChatOptionsTest, KeysCarryTheScopeAsAUriComponent)
{
    EXPECT_EQ(LocalChatOptions::keyFor(kScope, QStringLiteral("undoSend")), QStringLiteral("chat_options_v1_u%2F1_undoSend"));
    EXPECT_EQ(LocalChatOptions::keyFor(std::nullopt, QStringLiteral("x")), QStringLiteral("chat_options_v1__x"));
}

// What each reader makes of what is stored.
TEST_F(LocalChatOptionsTest, ReadersTable)
{
    using Read = std::function<QString(const LocalChatOptions &)>;
    // The option is captured by value because the returned reader runs long after this call has
    // ended, when the parameter is gone.
    const auto flag = [](ChatOption option) -> Read {
        return [option](const LocalChatOptions &o) { return o.readFlag(kScope, option) ? QStringLiteral("on") : QStringLiteral("off"); };
    };
    const Read previewLines = [](const LocalChatOptions &o) { return QString::number(o.chatPreviewLines(kScope)); };
    const Read navigation = [](const LocalChatOptions &o) { return joined(o.navigationItems(kScope)); };
    const Read photoData = [](const LocalChatOptions &o) { return kindsText(o.photoDataKinds(kScope)); };
    // The second argument decides the result when nothing is stored: "rounded" comes back as
    // "tailed", while "flat" comes back unchanged. A stored "square" wins over it.
    const Read bubbleRounded = [](const LocalChatOptions &o) { return o.bubbleStyle(kScope, QStringLiteral("rounded")); };
    const Read bubbleFlat = [](const LocalChatOptions &o) { return o.bubbleStyle(kScope, QStringLiteral("flat")); };
    const Read doubleTap = [](const LocalChatOptions &o) { return chatDoubleTapActionName(o.doubleTapAction(kScope)); };
    const Read placement = [](const LocalChatOptions &o) { return reactionPlacementName(o.reactionPlacement(kScope)); };
    const Read density = [](const LocalChatOptions &o) { return chatListDensityName(o.chatListDensity(kScope)); };
    const Read avatars = [](const LocalChatOptions &o) { return o.chatListAvatars(kScope) ? QStringLiteral("on") : QStringLiteral("off"); };
    const Read strips = [](const LocalChatOptions &o) { return o.stripsPhotoMetadata(kScope) ? QStringLiteral("on") : QStringLiteral("off"); };
    // Expected with an unusable stored list, such as one without "menu" or a plain string in place
    // of an array. A stored bottom_shortcut takes the fourth place, so "stories" stands where
    // "posts" was.
    const QString defaultNavigation = QStringLiteral("chats,calls,contacts,posts,menu");

    struct Case {
        const char *key; // nullptr: nothing stored
        Json value;
        Read read;
        QString expected;
    };
    // Flags accept booleans and the texts "true" and "false"; 1 or "no" falls back to the default
    // of that option, off for undoSend and on for plainPaste. Preview lines are held between 0 and
    // 3, so 7 gives 3 and -2 gives 0, but the text "2" is no number and gives the default 1. An
    // empty photo_data array means no kinds, unlike a missing one, which means all four. Unknown
    // entries in it are skipped, and the rest come out in a fixed order.
    const std::vector<Case> cases = {
        {nullptr, {}, flag(ChatOption::undoSend), QStringLiteral("off")},
        {nullptr, {}, flag(ChatOption::plainPaste), QStringLiteral("on")},
        {"undoSend", "true", flag(ChatOption::undoSend), QStringLiteral("on")},
        {"undoSend", true, flag(ChatOption::undoSend), QStringLiteral("on")},
        {"undoSend", 1, flag(ChatOption::undoSend), QStringLiteral("off")},
        {"plainPaste", "false", flag(ChatOption::plainPaste), QStringLiteral("off")},
        {"plainPaste", "no", flag(ChatOption::plainPaste), QStringLiteral("on")},
        {"chat_preview_lines", 7, previewLines, QStringLiteral("3")},
        {"chat_preview_lines", -2, previewLines, QStringLiteral("0")},
        {"chat_preview_lines", "2", previewLines, QStringLiteral("1")},
        {nullptr, {}, previewLines, QStringLiteral("1")},
        {"navigation_items", Json::array({"chats", "posts", "menu"}), navigation, QStringLiteral("chats,posts,menu")},
        {"navigation_items", Json::array({"chats", "menu", "chats", 5}), navigation, QStringLiteral("chats,menu")},
        {"navigation_items", Json::array({"chats", "posts"}), navigation, defaultNavigation},
        {"navigation_items", Json::array({"chats", "a", "b", "c", "d", "menu"}), navigation, defaultNavigation},
        {"navigation_items", "chats,menu", navigation, defaultNavigation},
        {"bottom_shortcut", "stories", navigation, QStringLiteral("chats,calls,contacts,stories,menu")},
        {"photo_data", Json::array(), photoData, QString()},
        {"photo_data", Json::array({"other", "location", "x", 3}), photoData, QStringLiteral("location,other")},
        {nullptr, {}, photoData, QStringLiteral("location,device,date,other")},
        {nullptr, {}, bubbleRounded, QStringLiteral("tailed")},
        {nullptr, {}, bubbleFlat, QStringLiteral("flat")},
        {"bubble_style", "square", bubbleRounded, QStringLiteral("square")},
        {"double_tap_action", "reply", doubleTap, QStringLiteral("reply")},
        {"double_tap_action", "bogus", doubleTap, QStringLiteral("reaction")},
        {"reaction_position", "time", placement, QStringLiteral("time")},
        {nullptr, {}, placement, QStringLiteral("outside")},
        {"chat_list_density", "compact", density, QStringLiteral("compact")},
        {"chat_list_density", 2, density, QStringLiteral("standard")},
        {nullptr, {}, avatars, QStringLiteral("on")},
        {"chat_list_avatars", false, avatars, QStringLiteral("off")},
        {nullptr, {}, strips, QStringLiteral("on")},
        {"stripPhotoMetadata", false, strips, QStringLiteral("off")},
        {"stripPhotoMetadata", true, strips, QStringLiteral("on")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key ? c.key : "(nothing)") + " = " + c.value.dump());
        // A key left by the case before would be read as a stored value, so every case starts from
        // empty preferences.
        for (const QString &key : prefs.keys())
            prefs.remove(key);
        if (c.key)
            stored(QString::fromLatin1(c.key), c.value);
        // The options object was built before the value was stored, so a match also shows that it
        // reads the preferences anew each time.
        EXPECT_EQ(c.read(options), c.expected);
    }
}

// The flag is set for the scope "someone", yet it lands under the key with an empty scope and
// reads as on for u/1 too. undoSend stays with its own scope: set for u/1, it is still off for u2.
TEST_F(LocalChatOptionsTest, NotificationActionsIsOneValueForTheDevice)
{
    QSignalSpy spy(&options, &LocalChatOptions::changed);
    options.setChatOption(QStringLiteral("someone"), ChatOption::notificationActions, true);
    EXPECT_EQ(prefs.getBool(QStringLiteral("chat_options_v1__notificationActions")), true);
    EXPECT_TRUE(options.readFlag(kScope, ChatOption::notificationActions));
    options.setChatOption(kScope, ChatOption::undoSend, true);
    EXPECT_TRUE(options.readFlag(kScope, ChatOption::undoSend));
    EXPECT_FALSE(options.readFlag(QStringLiteral("u2"), ChatOption::undoSend));
    EXPECT_EQ(spy.count(), 2);
}

TEST_F(LocalChatOptionsTest, SettersStoreOnlyWhatTheReadersAccept)
{
    QSignalSpy spy(&options, &LocalChatOptions::changed);
    // The setter refuses a list with a duplicate, though the reader would accept it and drop the
    // second "chats". The next list is refused because it has no "menu". Neither may store
    // anything or signal a change.
    options.setNavigationItems(kScope, {QStringLiteral("chats"), QStringLiteral("calls"), QStringLiteral("chats"), QStringLiteral("menu")});
    options.setNavigationItems(kScope, {QStringLiteral("chats"), QStringLiteral("calls")});
    EXPECT_FALSE(options.read(kScope, QStringLiteral("navigation_items")));
    EXPECT_EQ(spy.count(), 0);

    // Any order is accepted as long as the required items are there, and it is kept when read
    // back.
    options.setNavigationItems(kScope, {QStringLiteral("menu"), QStringLiteral("chats")});
    EXPECT_EQ(joined(options.navigationItems(kScope)), QStringLiteral("menu,chats"));
    // The limit is applied before storing, so the file itself holds 3 and not 9.
    options.setChatPreviewLines(kScope, 9);
    EXPECT_EQ(options.read(kScope, QStringLiteral("chat_preview_lines")), Json(3));
    // The kinds are stored in the order given, but the reader returns them in its own order, so
    // location comes before date.
    options.setPhotoData(kScope, {PhotoData::date, PhotoData::location});
    EXPECT_EQ(options.read(kScope, QStringLiteral("photo_data")), Json::array({"date", "location"}));
    EXPECT_EQ(kindsText(options.photoDataKinds(kScope)), QStringLiteral("location,date"));
    options.setChatListDensity(kScope, ChatListDensity::large);
    options.setDoubleTapAction(kScope, ChatDoubleTapAction::copy);
    EXPECT_EQ(options.readString(kScope, QStringLiteral("double_tap_action")), QStringLiteral("copy"));
    // One signal for each accepted setter: navigation, preview lines, photo data, density and
    // double tap. The two refused lists add none.
    EXPECT_EQ(spy.count(), 5);

    // write() takes text, booleans and integers only.
    EXPECT_FALSE(options.write(kScope, QStringLiteral("k"), 1.5));
    EXPECT_FALSE(options.write(kScope, QStringLiteral("k"), Json::array()));
    EXPECT_TRUE(options.write(kScope, QStringLiteral("k"), "v"));
    EXPECT_EQ(spy.count(), 6);
}

// Until the start-up has loaded the preferences, reads give the defaults and
// writes are dropped rather than replacing the file with one key.
TEST_F(LocalChatOptionsTest, BeforeThePreferencesAreLoaded)
{
    const QString path = dir.file(QStringLiteral("early.json"));
    testing::writeFile(path, R"({"chat_options_v1_u%2F1_undoSend":true,"other":1})");
    // Building the object does not read the file, so the stored true is still unseen here.
    Preferences early(path);
    LocalChatOptions earlyOptions(early);
    EXPECT_FALSE(earlyOptions.readFlag(kScope, ChatOption::undoSend));
    earlyOptions.setChatOption(kScope, ChatOption::plainPaste, false);
    EXPECT_FALSE(earlyOptions.write(kScope, QStringLiteral("k"), true));
    // The file must match to the last byte: a write let through now would save an almost empty set
    // of keys over "other" and the stored flag.
    EXPECT_EQ(testing::readFile(path), R"({"chat_options_v1_u%2F1_undoSend":true,"other":1})");
    early.load();
    // The same options object now gives the stored true, so the default it gave earlier was not
    // kept.
    EXPECT_TRUE(earlyOptions.readFlag(kScope, ChatOption::undoSend));
}

TEST_F(LocalChatOptionsTest, TitlesAreTranslated)
{
    AppLang::setChoice(QStringLiteral("en"), nullptr);
    EXPECT_EQ(chatOptionTitle(ChatOption::layoutSuggestion), QStringLiteral("\"Keyboard layout?\" hint"));
    EXPECT_EQ(chatOptionTitle(ChatOption::undoSend), QStringLiteral("Undo sending · 4 seconds"));
    EXPECT_EQ(photoDataDescription(PhotoData::device), QStringLiteral("Phone, camera, lens and software"));
    // Every title has an English row (a Russian letter left means none).
    static const QRegularExpression cyrillic(QStringLiteral("[\u0400-\u04FF]"));
    QStringList titles;
    for (ChatOption option : allChatOptions())
        titles << chatOptionTitle(option);
    // These enums are walked by number from 0 to 2, so a value added to one of them is checked
    // only if the bound grows with it.
    for (int i = 0; i < 3; ++i) {
        titles << chatDoubleTapActionTitle(ChatDoubleTapAction(i)) << reactionPlacementTitle(ReactionPlacement(i))
               << chatListDensityTitle(ChatListDensity(i));
    }
    // The photo kinds run from 0 to 3, and each has a description besides its title.
    for (int i = 0; i < 4; ++i)
        titles << photoDataTitle(PhotoData(i)) << photoDataDescription(PhotoData(i));
    for (const QString &title : titles)
        EXPECT_FALSE(title.contains(cyrillic)) << title.toStdString();
    // Adding or removing an option must change this number too.
    EXPECT_EQ(allChatOptions().size(), 20);
    // The same text is the key the stored value is read under in ReadersTable, so a new name would
    // lose what users have already saved.
    EXPECT_EQ(chatOptionName(ChatOption::stripPhotoMetadata), QStringLiteral("stripPhotoMetadata"));
}

} // namespace
} // namespace velmina
