// The stories strip, the app bar's ring stack and the new-story flow: which
// groups show and how, the three faces of the strip, where a press lands,
// and what a publish sends for a blank caption or file name; the add tile
// and the rings by name for assistive technology.

#include "ui/signed_in_window_test.h"

#include "state/stories/stories_state.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "ui/composer/media_pickers.h"
#include "ui/layout/overlay_host.h"
#include "ui/stories/stories_strip.h"
#include "ui/stories/story_rules.h"
#include "ui/widgets/velmina_dialog.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtGui/QAccessible>
#include <QtGui/QFontMetricsF>
#include <QtTest/QTest>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

// Builds one author's group as the feed gives it, with story ids such as "u0-0" and "u0-1". Zero
// stories give an empty list, and "official" is added only when true, so ordinary groups lack the
// key altogether.
Json group(const QString &id, const char *name, bool hasNew = true, int stories = 1, bool official = false)
{
    Json items = Json::array();
    for (int i = 0; i < stories; ++i)
        items.push_back({{"_id", QStringLiteral("%1-%2").arg(id).arg(i).toStdString()}, {"url", "/uploads/none.png"}});
    Json g{{"user", {{"_id", id.toStdString()}, {"username", name}}}, {"items", items}, {"hasNew", hasNew}};
    if (official)
        g["official"] = true;
    return g;
}

// Answers once with the file it was given, or as cancelled.
class FakePicker final : public FilePicker {
public:
    // Left unset, the next pick counts as cancelled.
    std::optional<PickedFile> file;
    std::vector<FilePickerRequest> asked;
    QCoro::Task<std::optional<std::vector<PickedFile>>> pick(FilePickerRequest request) override
    {
        asked.push_back(request);
        // Cancelling is no value at all, which differs from a choice of zero files.
        std::optional<std::vector<PickedFile>> answer;
        if (file) {
            answer.emplace();
            answer->push_back(*file);
        }
        co_return answer;
    }
};

// A stream of zeros that never ends and tells no size.
class EndlessStream final : public QIODevice {
public:
    // A QIODevice has to be open before it can be read, so it is opened on creation.
    EndlessStream() { open(QIODevice::ReadOnly); }
    // A sequential device has no fixed length, so a reader learns how much there is only by
    // reading on.
    bool isSequential() const override { return true; }

protected:
    // Fills the whole request each time and never reports an end, so only the reader's own limit
    // can stop it.
    qint64 readData(char *data, qint64 size) override
    {
        std::fill_n(data, size, '\0');
        return size;
    }
    // Writing is refused, but the function has to exist because it is pure virtual in QIODevice.
    qint64 writeData(const char *, qint64) override { return -1; }
};

// A file on disk as the window's picker gives it: a path and a name.
PickedFile pickedFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    // The name on disk comes from the number of bytes, for example picked-0.png for an empty file.
    // The shown name stays out of the path, so it may be blank. Two files of equal length in one
    // folder would overwrite each other.
    const QString path = dir.filePath(QStringLiteral("picked-%1.png").arg(bytes.size()));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return {.path = path, .name = name, .size = bytes.size()};
}

TEST(StoryRules, TheStripsFaceFollowsWhatIsKeptAndLoaded)
{
    struct Case {
        int kept;
        bool loading;
        bool loaded;
        StripFace face;
    };
    // The order is kept, loading, loaded. Groups already there win even during a reload. With
    // none, the strip counts as loading both before the first request and during a repeat, and is
    // empty only after a finished load.
    for (const Case &c : {Case{0, false, false, StripFace::loading}, Case{0, true, true, StripFace::loading},
                          Case{0, false, true, StripFace::empty}, Case{2, true, false, StripFace::rings}})
        EXPECT_EQ(stripFace(c.kept, c.loading, c.loaded), c.face) << c.kept << c.loading << c.loaded;
}

TEST(StoryRules, ANameTakesTwoLinesAtMostBrokenAtASpaceWhateverItsLength)
{
    QFont font;
    // A size in pixels keeps the measured widths independent of the screen's resolution.
    font.setPixelSize(12);
    const QFontMetricsF metrics(font);
    const double width = 74;
    const QString words = QStringLiteral("Анна Смирнова из отдела продаж и маркетинга");
    struct Case {
        QString name;
        int lines;
        QString first; // empty: not checked
    };
    // One short name, one with spaces, one of 5000 letters with no place to break, and a very long
    // one with spaces.
    const Case cases[] = {
        {QStringLiteral("Анна"), 1, QStringLiteral("Анна")},
        {words, 2, QString()},
        {QString(5000, u'ж'), 2, QString()},
        {(words + u' ').repeated(120), 2, QString()},
    };
    for (const Case &c : cases) {
        const QStringList lines = twoLines(metrics, c.name, width);
        ASSERT_EQ(lines.size(), c.lines) << c.name.size();
        // Half a pixel is allowed for rounding in the measured width.
        for (const QString &line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line), width + 0.5) << line.toStdString();
        EXPECT_TRUE(c.name.startsWith(lines[0])) << lines[0].toStdString();
        if (!c.first.isEmpty()) {
            EXPECT_EQ(lines[0], c.first);
        }
        if (c.lines == 2) {
            // The first line takes as much as fits, up to a space when
            // there is one to break at.
            const qsizetype next = c.name.indexOf(u' ', lines[0].size() + 1);
            // The shortest text that would have been a longer first line. Had the first line been
            // "Анна", the search starts after the space behind it and gives "Анна Смирнова"; with
            // no further space it is just one character more. This must be too wide, or the line
            // was broken too early.
            const QString longer = c.name.left(next < 0 ? lines[0].size() + 1 : next);
            EXPECT_GT(metrics.horizontalAdvance(longer), width) << lines[0].toStdString();
            EXPECT_TRUE(lines[1].endsWith(QStringLiteral("…"))) << lines[1].toStdString();
        }
    }
}

TEST(StoryRules, BlockedAuthorsGoButOfficialGroupsAndUnknownAuthorsStay)
{
    // The user here carries "id" in place of "_id", which the rules do not accept as an author.
    Json idOnly = group(QStringLiteral("x"), "Икс");
    idOnly["user"] = {{"id", "e"}, {"username", "Эмма"}};
    const Json feed = Json::array({group(kBoris, "Boris"), group(kBoris, "Official", true, 1, true), idOnly,
                                   Json{{"user", "not a map"}}, group(QStringLiteral("d"), "Dmitry")});
    // The blocked ids come as one text parted by "|". Three of the five groups stay: the official
    // one although its author is blocked, one without a usable id, and Dmitry's.
    const Json kept = keptStoryGroups(feed, kBoris + QStringLiteral("|e"));
    ASSERT_EQ(kept.size(), 3u) << kept.dump();
    EXPECT_TRUE(isOfficialGroup(kept[0]));
    EXPECT_EQ(storyRingId(kept[1]), QString()) << "a user without one counts as no author";
    EXPECT_EQ(storyRingId(kept[2]), QStringLiteral("d"));
    EXPECT_EQ(storyRingId(idOnly), QString()) << "only \"_id\" names a ring";
}

TEST(StoryRules, TheAppBarShowsTheFirstThreeWithStories)
{
    // "b" has no stories and is passed over, so the three are a, c and d, and "e" is beyond the
    // limit.
    const Json feed = Json::array({group(QStringLiteral("a"), "A"), group(QStringLiteral("b"), "B", true, 0),
                                   group(QStringLiteral("c"), "C"), group(QStringLiteral("d"), "D"), group(QStringLiteral("e"), "E")});
    const Json shown = headerStoryGroups(feed, QString());
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(storyRingId(shown[1]), QStringLiteral("c"));
    // One ring takes 36 px and three take 80, which fits 22 px for each further ring, as they
    // overlap.
    EXPECT_EQ(headerStackWidth(int(shown.size())), 80);
    EXPECT_EQ(headerStackWidth(1), 36);
}

TEST(StoryRules, NamesPicturesAndAddresses)
{
    const QString origin = QStringLiteral("https://api.test");
    // Stands in for the lookup of known names. Its prefix shows in a result whether the lookup was
    // used: Boris gets it, the official group does not.
    const auto names = [](const QString &, const QString &fallback) { return QStringLiteral("известно ") + fallback; };
    Json official = group(QStringLiteral("o"), "", true, 1, true);
    // Without a user name the official group falls back to the fixed "Velmina".
    official["user"].erase("username");
    EXPECT_EQ(storyRingName(official, names), QStringLiteral("Velmina"));
    EXPECT_EQ(storyRingName(group(kBoris, "Boris"), names), QStringLiteral("известно Boris"));
    EXPECT_EQ(storyRingPicture(group(kBoris, "Boris"), origin), QStringLiteral("https://api.test/uploads/none.png"))
        << "the first story's picture without an avatar";

    struct Case {
        const char *url;
        const char *shown;
    };
    // An empty address stays empty, a bare file name is placed under /uploads/, and a path from
    // the root gets only the origin in front. Full addresses are left as they are, even one with
    // the same host but http.
    for (const Case &c : {Case{"", ""}, Case{"a.png", "https://api.test/uploads/a.png"},
                          Case{"/media/a.png", "https://api.test/media/a.png"},
                          Case{"https://other.test/a.png", "https://other.test/a.png"},
                          Case{"http://api.test/a.png", "http://api.test/a.png"}})
        EXPECT_EQ(storyMediaUrl(origin, QString::fromUtf8(c.url)), QString::fromUtf8(c.shown)) << c.url;

    // The two rules differ: a blank file name is replaced but any other is kept with its spaces,
    // while a caption is trimmed and may end up empty.
    EXPECT_EQ(storyUploadName(QStringLiteral("  ")), QStringLiteral("story"));
    EXPECT_EQ(storyUploadName(QStringLiteral(" a.png")), QStringLiteral(" a.png"));
    EXPECT_EQ(storyCaption(QStringLiteral("   ")), QString());
    EXPECT_EQ(storyCaption(QStringLiteral(" Море ")), QStringLiteral("Море"));
}

// Shows the app bar's stack above the strip on one page, both reading the same state, and counts
// what their presses ask for.
class StoriesStripTest : public SignedInWindowTest {
protected:
    // Overridden so that the overlay host comes with the window however a test's SetUp gets there.
    // The story flow shows its snacks and its caption dialog through it.
    void makeWindow() override
    {
        SignedInWindowTest::makeWindow();
        overlays = new OverlayHost(&root, clock);
    }
    void build(QSize size = {400, 700})
    {
        auto *holder = new QWidget;
        auto *column = new QVBoxLayout(holder);
        column->setContentsMargins(0, 0, 0, 0);
        // The stack's plus and the strip's add tile count into the same number, so a test that
        // presses both expects 2.
        stack = new ChatsStoriesAppBarAvatar(*state, [this] { ++toggles; }, [this] { ++adds; });
        strip = new StoriesFeedHorizontalList(
            *state, [this](const Json &g) { opened.push_back(g); }, [this] { ++adds; });
        strip->setFixedHeight(116);
        column->addWidget(stack, 0, Qt::AlignRight);
        column->addWidget(strip);
        column->addStretch(1);
        showPage(holder, size);
    }
    // Puts the groups straight into the state without a request, and lets the widgets follow. It
    // may be called before build() for a first view or after it to test a change.
    void feed(Json groups, bool loaded = true, bool loading = false)
    {
        AppStateTestAccess::setStoriesFeed(*state, std::move(groups), loaded, loading);
        settle();
    }
    Json sixAuthors()
    {
        // Six groups with different looks: Anna's with nothing new, an official one, and four with
        // two stories each, of which u0 and u2 have something new. One name is too long for a
        // single line.
        Json groups = Json::array({group(kAnna, "Анна Смирнова", false), group(QStringLiteral("776"), "Velmina", true, 1, true)});
        const char *names[] = {"Boris Petrov", "Дмитрий Орлов", "Emma Clarke", "Очень длинное имя автора"};
        for (int i = 0; i < 4; ++i)
            groups.push_back(group(QStringLiteral("u%1").arg(i), names[i], i % 2 == 0, 2));
        return groups;
    }
    // Saves four images for a name, in both themes and both widths, at a height of 320. It then
    // returns to the light theme and 400x700, so later presses meet the usual layout.
    void shoot(const QString &name)
    {
        for (const int width : {400, 1200})
            for (const bool dark : {false, true}) {
                theme->setThemeKey(dark ? QStringLiteral("dark") : QStringLiteral("light"));
                root.resize(width, 320);
                settle();
                saveScreenshot(&root, QStringLiteral("stories_%1_%2_%3").arg(name).arg(width).arg(dark ? u"dark" : u"light"));
            }
        theme->setThemeKey(QStringLiteral("light"));
        root.resize(400, 700);
        settle();
    }

    OverlayHost *overlays = nullptr;
    ChatsStoriesAppBarAvatar *stack = nullptr;
    StoriesFeedHorizontalList *strip = nullptr;
    std::vector<Json> opened;
    int toggles = 0;
    int adds = 0;
};

TEST_F(StoriesStripTest, UntilLoadedFivePlaceholdersStayStillUnderReducedMotion)
{
    // Not loaded and still loading with no groups, which is the face with the placeholders.
    feed(Json::array(), false, true);
    build();
    EXPECT_FALSE(strip->shimmering()) << "the window asks for reduced motion";
    shoot(QStringLiteral("loading"));
    feed(Json::array(), true, false);
    EXPECT_FALSE(strip->shimmering()) << "the empty card is still";
}

TEST_F(StoriesStripTest, AnEmptyFeedShowsTheCardAndTheAppBarsPlus)
{
    // Starts with one group and empties the feed after build(), so widgets that already show a
    // ring have to change over.
    feed(Json::array({group(kBoris, "Boris")}));
    build();
    feed(Json::array());
    EXPECT_EQ(stack->rings(), 0);
    EXPECT_EQ(stack->toolTip(), QStringLiteral("Новая история"));
    EXPECT_EQ(stack->width(), 48);
    shoot(QStringLiteral("empty"));
    QTest::mouseClick(stack, Qt::LeftButton);
    // In the empty face, entry 0 is the card, and pressing it adds a story just as the plus does.
    QTest::mouseClick(strip, Qt::LeftButton, {}, strip->entryRect(0).center());
    EXPECT_EQ(adds, 2);
    EXPECT_EQ(toggles, 0);
}

TEST_F(StoriesStripTest, RingsOpenTheirGroupAndAnAuthorWithoutIdIsAnEmptySlot)
{
    Json idOnly = group(QStringLiteral("x"), "Икс");
    idOnly["user"] = {{"id", "e"}, {"username", "Эмма"}};
    feed(Json::array({group(kBoris, "Boris"), idOnly, group(QStringLiteral("d"), "Dmitry", false)}));
    build();
    // The add tile is entry 0 and the three groups follow, including the one without an id, which
    // keeps its place but has no width.
    EXPECT_EQ(strip->entryCount(), 4);
    EXPECT_EQ(strip->entryRect(2).width(), 0);
    // QRect::right() is the last pixel inside, so + 1 gives the edge. The slot of no width still
    // has a gap on each side, hence 16 twice.
    EXPECT_EQ(strip->entryRect(3).left(), strip->entryRect(1).right() + 1 + 16 + 16) << "between two 16-px gaps";
    QTest::mouseClick(strip, Qt::LeftButton, {}, strip->entryRect(3).center());
    // The empty slot must not shift the count: entry 3 has to open Dmitry's group, not the one
    // before it.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(storyRingId(opened[0]), QStringLiteral("d"));

    // The stack counts the group without an id, unlike the row, which leaves its slot empty.
    EXPECT_EQ(stack->rings(), 3);
    EXPECT_EQ(stack->toolTip(), QStringLiteral("Показать все истории"));
    stack->setExpanded(true);
    EXPECT_EQ(stack->toolTip(), QStringLiteral("Свернуть истории"));
    QTest::mouseClick(stack, Qt::LeftButton);
    EXPECT_EQ(toggles, 1);
}

TEST_F(StoriesStripTest, AssistiveTechnologyFindsTheAddTileAndEachRingByNameAndPressesThem)
{
    Json idOnly = group(QStringLiteral("x"), "Икс");
    idOnly["user"] = {{"id", "e"}, {"username", "Эмма"}};
    feed(Json::array({group(kBoris, "Boris"), idOnly, group(QStringLiteral("d"), "Dmitry", false)}));
    build();
    QAccessibleInterface *row = QAccessible::queryAccessibleInterface(strip);
    ASSERT_NE(row, nullptr);
    QStringList names;
    for (int i = 0; i < row->childCount(); ++i) {
        EXPECT_EQ(row->child(i)->role(), QAccessible::Button) << i;
        names << row->child(i)->text(QAccessible::Name);
    }
    // The author without an id has no place on the row, so none here.
    EXPECT_EQ(names, (QStringList{QStringLiteral("Добавить историю"), QStringLiteral("Boris"), QStringLiteral("Dmitry")}));
    // Pressed through the accessible action, with no mouse position involved, and it must lead to
    // the same callback as a click.
    row->child(0)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(adds, 1);
    // Dmitry is child 2 here but entry 3 on the strip, as the slot without an id is left out.
    // Mixing up the two counts would open the wrong group.
    row->child(2)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(storyRingId(opened[0]), QStringLiteral("d"));

    // Still loading: nothing to press yet.
    feed(Json::array(), false, true);
    // The interface is asked for again after the change, so the count belongs to the loading face.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(strip)->childCount(), 0);
}

TEST_F(StoriesStripTest, SixAuthorsAndTheAppBarsStackOfThree)
{
    feed(sixAuthors());
    build();
    EXPECT_EQ(stack->rings(), 3);
    // Three rings take 80 px, as headerStackWidth(3) says, and 92 - 80 leaves the 12 px extra.
    EXPECT_EQ(stack->width(), 92) << "80 px of rings in a target 12 px wider";
    shoot(QStringLiteral("six_authors"));
}

// Publishing needs a server to send the file to, so this SetUp signs in on a seeded one instead of
// using the inherited setup.
class StoriesOnServer : public StoriesStripTest {
protected:
    void SetUp() override
    {
        signInOnSeededServer();
    }
};

TEST_F(StoriesOnServer, ANewStoryWithABlankCaptionAndNameIsSentAsEmptyAndStory)
{
    build();
    FakePicker picker;
    QTemporaryDir files;

    // Cancelled: nothing is asked further.
    bool done = false;
    // The flow may stop to wait for the picker or the dialog, so it runs detached, and markDone
    // sets the flag when it ends.
    spawnDetached(markDone(StoriesStrip::startNewStory(strip, *state, picker), done));
    ASSERT_TRUE(processEventsUntil([&] { return done; }));
    ASSERT_EQ(picker.asked.size(), 1u);
    EXPECT_EQ(picker.asked[0].allowedExtensions.size(), 8);

    // No bytes: said so.
    picker.file = pickedFile(files, QStringLiteral("a.png"), QByteArray());
    // Set back before each run; left true, the wait below would end before the flow had done
    // anything.
    done = false;
    spawnDetached(markDone(StoriesStrip::startNewStory(strip, *state, picker), done));
    ASSERT_TRUE(processEventsUntil([&] { return done; }));
    ASSERT_TRUE(overlays->currentSnack());
    // Cleared so that the next check cannot be met by this snack.
    overlays->clearSnacks();

    // Past what the service takes: refused before it is read, whether the
    // picker told the size, only the file knows it, or a stream that knows
    // none runs past the limit.
    const QString large = files.filePath(QStringLiteral("large.mp4"));
    {
        QFile file(large);
        // Sets the length without writing any content. One byte past the limit is the smallest
        // size that has to be refused.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(kStoryFileLimit + 1));
    }
    // The first entry tells its size. The second says 0, so the file on disk has to be asked. The
    // third has neither path nor size, only a stream, and the limit has to be noticed while
    // reading.
    const PickedFile tooLarge[] = {
        {.path = large, .name = QStringLiteral("large.mp4"), .size = kStoryFileLimit + 1},
        {.path = large, .name = QStringLiteral("large.mp4"), .size = 0},
        {.name = QStringLiteral("large.mp4"), .openStream = [] { return std::unique_ptr<QIODevice>(new EndlessStream); }},
    };
    for (const PickedFile &file : tooLarge) {
        picker.file = file;
        done = false;
        spawnDetached(markDone(StoriesStrip::startNewStory(strip, *state, picker), done));
        ASSERT_TRUE(processEventsUntil([&] { return done; }));
        ASSERT_TRUE(overlays->currentSnack());
        EXPECT_EQ(overlays->currentSnack()->text(), QStringLiteral("Файл слишком большой"));
        overlays->clearSnacks();
    }

    // A blank name and a caption of spaces.
    picker.file = pickedFile(files, QStringLiteral("   "), QByteArray("png bytes"));
    done = false;
    spawnDetached(markDone(StoriesStrip::startNewStory(strip, *state, picker), done));
    VelminaDialogTextField *field = nullptr;
    // The dialog must have finished opening as well as be visible, since presses sent during its
    // animation could miss their place.
    ASSERT_TRUE(processEventsUntil([&] {
        field = root.findChild<VelminaDialogTextField *>(QStringLiteral("story-caption-field"));
        return field && field->isVisible() && overlays->topLayer() && !overlays->topLayer()->isAnimating();
    }));
    EXPECT_EQ(field->maxLength(), 200);
    // Three spaces, a caption that storyCaption() turns into an empty text.
    QTest::keyClicks(field, QStringLiteral("   "));
    shoot(QStringLiteral("caption_dialog"));
    QTest::mouseClick(root.findChild<QWidget *>(QStringLiteral("story-publish")), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return done; }));
    const Json held = control.get(QStringLiteral("/__test/stories"));
    // A reference into "held", which therefore has to outlive it. The newest story is at the end.
    const Json &last = held["stories"].back();
    EXPECT_EQ(last["fileName"], "story");
    // The list is compared in order: the file comes first, then the description.
    EXPECT_EQ(last["fields"], Json::array({"file", "description"})) << "an empty caption is still sent";
    EXPECT_FALSE(last.contains("desc"));
}

} // namespace
} // namespace velmina::testing
