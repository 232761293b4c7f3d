// The drafts page against the test server and Anna's three seeded drafts:
// titles, kinds, dates and attachments as shown; the rules of a draft's
// title, kind, attachments and key; a draft continued in the editor under
// its key and kind, the list loaded again when the editor closes, and two
// new posts under two keys; a deletion asked first (a tap outside deletes
// nothing), its tile busy while the others work, a key with a slash and a
// blank encoded in the path, a failed deletion's snack and reload; a failed
// load's retry without the empty text, and the empty page.

#include "ui/posts/posts_view_test.h"

#include "l10n/app_lang.h"
#include "ui/layout/overlay_host.h"
#include "ui/posts/post_editor_screen.h"
#include "ui/posts/post_editor_session.h"
#include "ui/posts/posts_clamped_text.h"
#include "ui/posts/posts_drafts_screen.h"
#include "ui/posts/posts_list_tile.h"
#include "ui/posts/posts_media_library_screen.h"
#include "ui/posts/posts_profile_screen.h"
#include "ui/posts/posts_settings_screen.h"
#include "ui/widgets/velmina_dialog.h"

#include <QtCore/QRegularExpression>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace velmina::testing {
namespace {

const QString kTrip = QStringLiteral("draft-seed-trip");
const QString kArticle = QStringLiteral("draft-seed-article");
const QString kUntitled = QStringLiteral("draft-seed-empty");
const QString kDraftsList = QStringLiteral("GET /api/posts/drafts");
// Requests are counted and faults set by the route's pattern, so one name covers every key. The
// path really sent is in the request's "path".
const QString kDraftDelete = QStringLiteral("DELETE /api/posts/drafts/:key");

// Keeps one drafts page open over the server's seeded drafts. Pages and editors come and go above
// it, and the counts of requests tell whether the list was loaded again.
class PostsDraftsScreenTest : public PostsViewTest {
protected:
    PostsDraftsScreen *open(QSize size = QSize(400, 760), const QString &theme = QStringLiteral("light"))
    {
        // A window that is already open stays as it is, so `size` and `theme` matter just when
        // this call opens one.
        if (!window.root)
            openWindow(size, theme);
        screen = new PostsDraftsScreen(client());
        push(screen);
        return screen;
    }
    // The page's tiles are shown a turn after the rebuild that made them.
    bool loaded()
    {
        // A load that failed ends the wait too, so true means that the loading is over, not that
        // drafts came. The page may also be gone, in which case the wait runs out.
        if (!processEventsUntil([&] { return screen && !screen->loading(); }))
            return false;
        settleEvents();
        return true;
    }
    // Gives null when the key has no tile. Tests ask for it anew before each use, since a reload
    // rebuilds the tiles and an older pointer may be dead.
    QAbstractButton *deleteButton(const QString &key)
    {
        PostsListTile *tile = screen->tile(key);
        return tile ? tile->trailing() : nullptr;
    }
    PostEditorScreen *editorShown()
    {
        PostEditorScreen *editor = nullptr;
        // The condition stores what it finds, so the editor returned is the very one that ended
        // the wait. Null means that none appeared in time.
        if (!processEventsUntil([&] { return (editor = shownNamed<PostEditorScreen>(QStringLiteral("PostEditorScreen"))); }))
            return nullptr;
        window.navigator->finishTransition();
        return editor;
    }
    // Returns before the list has loaded again: a test that goes on to use the tiles has to wait
    // for that itself.
    void closeEditor()
    {
        window.navigator->pop();
        window.navigator->finishTransition();
        settleEvents();
    }
    // `which` is "confirm" or "cancel", the endings of the two buttons' object names.
    QWidget *dialogButton(const char *which) { return awaitShown(QStringLiteral("posts-drafts-delete-") + QLatin1String(which)); }
    // An empty string stands for no snack, so a test can compare texts without a null check.
    QString snack() { return window.overlays->currentSnack() ? window.overlays->currentSnack()->text() : QString(); }

    QPointer<PostsDraftsScreen> screen;
};

TEST_F(PostsDraftsScreenTest, TheSettingsRowsAndTheOwnProfilesMenuOpenThePages)
{
    openWindow();
    auto *settings = new PostsSettingsScreen(client(), {}, nullptr, deps());
    push(settings);
    ASSERT_TRUE(processEventsUntil([&] { return settings->settings() && !settings->loading(); }));
    // A settings row, the route it must put on top and the class name of the page that must then
    // be visible.
    const struct {
        const char *row;
        const char *route;
        const char *page;
    } rows[] = {
        {"posts-settings-drafts", "posts/drafts", "PostsDraftsScreen"},
        {"posts-settings-media-library", "posts/media-library", "PostsMediaLibraryScreen"},
    };
    for (const auto &row : rows) {
        QTest::mouseClick(settings->rowButton(QString::fromLatin1(row.row)), Qt::LeftButton);
        ASSERT_TRUE(processEventsUntil([&] { return window.navigator->topRouteName() == QLatin1String(row.route); })) << row.row;
        window.navigator->finishTransition();
        EXPECT_TRUE(shownNamed(QString::fromLatin1(row.page))) << row.page;
        // The page is closed again before the next pass, because the next row can be pressed just
        // when the settings are on top.
        window.navigator->pop();
        window.navigator->finishTransition();
        settleEvents();
    }

    auto *profile = new PostsProfileScreen(client(), kAnna, false, true, deps());
    push(profile);
    ASSERT_TRUE(processEventsUntil([&] { return profile->profile().has_value(); }));
    // Runs the menu's action directly, without opening the menu, so this checks where the action
    // leads and not the menu's look.
    profile->runMenu(QStringLiteral("drafts"));
    ASSERT_TRUE(processEventsUntil([&] { return window.navigator->topRouteName() == QLatin1String("posts/drafts"); }));
    window.navigator->finishTransition();
    EXPECT_TRUE(shownNamed(QStringLiteral("PostsDraftsScreen")));
}

TEST_F(PostsDraftsScreenTest, EachDraftShowsItsTitleKindDateAndAttachments)
{
    open();
    ASSERT_TRUE(loaded());
    ASSERT_EQ(screen->drafts().size(), 3u);
    const struct {
        QString key;
        const char *title;
        const char *subtitle;
        const char *kind;
    } cases[] = {
        {kTrip, "Черновик о поездке в горы", "Пост · 5.3.2026 · вложений: 1", "post"},
        {kArticle, "Заметки о весне", "Статья · 4.3.2026 · вложений: 0", "article"},
        {kUntitled, "Без названия", "Пост · 1.3.2026 · вложений: 0", "post"},
    };
    // The dates have no leading zeros (5.3.2026), and a draft with neither a title nor a text gets
    // the fallback title. The count is shown even when it is 0.
    for (const auto &c : cases) {
        PostsListTile *tile = screen->tile(c.key);
        ASSERT_TRUE(tile) << c.key.toStdString();
        EXPECT_EQ(tile->title()->text(), QString::fromUtf8(c.title));
        EXPECT_EQ(tile->subtitle()->text(), QString::fromUtf8(c.subtitle));
        // The kind's mark is checked by its "kind" property, which does not depend on the language
        // of the words shown.
        EXPECT_EQ(tile->findChild<QWidget *>(QStringLiteral("posts-drafts-kind"))->property("kind").toString(),
                  QString::fromLatin1(c.kind));
        EXPECT_TRUE(tile->tapEnabled());
        EXPECT_EQ(tile->trailing()->toolTip(), QStringLiteral("Удалить черновик"));
    }
    EXPECT_FALSE(shownNamed(QStringLiteral("posts-drafts-empty")));
    EXPECT_FALSE(shownNamed(QStringLiteral("posts-drafts-retry")));
    saveScreenshot(window.root.get(), QStringLiteral("posts_drafts_light_400"));
}

TEST_F(PostsDraftsScreenTest, TheUntitledTextIsTranslated)
{
    // The language is shared by the whole process. It is put back before the first check, so the
    // tests that compare Russian texts are not affected by this one's result.
    AppLang::setChoice(QStringLiteral("en"), nullptr);
    const QString untitled = postsDraftTitle(Json{{"title", ""}, {"text", ""}});
    AppLang::setChoice(QStringLiteral("ru"), nullptr);
    EXPECT_NE(untitled, QStringLiteral("Без названия"));
    EXPECT_FALSE(untitled.isEmpty());
}

TEST_F(PostsDraftsScreenTest, TheRulesOfADraftsTitleKindAttachmentsAndKey)
{
    // The title is the draft's own, else its text, else the fallback. A kind that is not known,
    // such as "poll", counts as a post. Attachments are the objects in the list: two objects and
    // the number 5 make 2, and a "media" that is not a list makes 0.
    const struct {
        Json draft;
        const char *title;
        const char *kind;
        int attachments;
    } cases[] = {
        {Json{{"title", ""}, {"text", "Только текст"}}, "Только текст", "post", 0},
        {Json{{"title", "Заголовок"}, {"text", "Текст"}, {"kind", "article"}}, "Заголовок", "article", 0},
        {Json::object(), "Без названия", "post", 0},
        {Json{{"kind", "poll"}, {"media", Json::array({Json{{"id", "a"}}, Json{{"id", "b"}}, 5})}}, "Без названия", "post", 2},
        {Json{{"media", "not a list"}}, "Без названия", "post", 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(postsDraftTitle(c.draft), QString::fromUtf8(c.title)) << c.draft.dump();
        EXPECT_EQ(postsDraftKind(c.draft), QString::fromLatin1(c.kind)) << c.draft.dump();
        EXPECT_EQ(postsDraftAttachments(c.draft), c.attachments) << c.draft.dump();
    }
    // A key that came as a number is still a key: 7 becomes "7" and is not replaced by a new one.
    EXPECT_EQ(postsDraftKeyOf(Json{{"key", 7}}), QStringLiteral("7"));
    // The form of a random UUID after "draft-": the third group starts with 4, the fourth with 8,
    // 9, a or b.
    const QRegularExpression fresh(QStringLiteral("^draft-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    const QString first = postsDraftKeyOf(std::nullopt);
    const QString keyless = postsDraftKeyOf(Json{{"text", "без ключа"}});
    EXPECT_TRUE(fresh.match(first).hasMatch()) << first.toStdString();
    EXPECT_TRUE(fresh.match(keyless).hasMatch()) << keyless.toStdString();
    // No draft and a draft without a key both get a new key, and two calls must not give the same
    // one, or two drafts would overwrite each other.
    EXPECT_NE(first, keyless);
}

TEST_F(PostsDraftsScreenTest, ADraftContinuesInTheEditorUnderItsKeyAndKindAndTheListReloadsAfter)
{
    open();
    ASSERT_TRUE(loaded());
    // Pressed near the tile's left edge, away from the delete button at its other end.
    QTest::mouseClick(screen->tile(kArticle), Qt::LeftButton, {}, QPoint(40, 20));
    PostEditorScreen *editor = editorShown();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->session().draftKey(), kArticle);
    EXPECT_EQ(editor->session().form().kind, QStringLiteral("article"));
    // The key and the kind are there as soon as the editor shows, while the title and text arrive
    // later and have to be waited for.
    ASSERT_TRUE(processEventsUntil([&] { return editor->session().form().title == QStringLiteral("Заметки о весне"); }))
        << "the editor did not restore the draft";
    EXPECT_EQ(editor->session().form().text, QStringLiteral("Весна пришла рано."));
    EXPECT_EQ(requests(QStringLiteral("GET /api/posts/categories")).size(), 1u);
    // Counted while the editor is still open, so one more request afterwards can come just from
    // its closing.
    const std::size_t loads = requests(kDraftsList).size();
    closeEditor();
    ASSERT_TRUE(processEventsUntil([&] { return requests(kDraftsList).size() == loads + 1 && !screen->loading(); }))
        << "the list did not load again";

    // A draft without "kind" opens as a post.
    QTest::mouseClick(screen->tile(kUntitled), Qt::LeftButton, {}, QPoint(40, 20));
    editor = editorShown();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->session().draftKey(), kUntitled);
    EXPECT_EQ(editor->session().form().kind, QStringLiteral("post"));
    closeEditor();
}

TEST_F(PostsDraftsScreenTest, TwoNewPostsGoUnderTwoKeysAndANewArticleIsAnArticle)
{
    open();
    ASSERT_TRUE(loaded());
    QStringList keys;
    for (int i = 0; i < 2; ++i) {
        QTest::mouseClick(shownNamed(QStringLiteral("posts-drafts-new-post")), Qt::LeftButton);
        PostEditorScreen *editor = editorShown();
        ASSERT_TRUE(editor);
        EXPECT_EQ(editor->session().form().kind, QStringLiteral("post"));
        keys << editor->session().draftKey();
        closeEditor();
        // Closing the editor loads the list again; the next press waits for that to end.
        ASSERT_TRUE(processEventsUntil([&] { return !screen->loading(); }));
    }
    EXPECT_NE(keys[0], keys[1]);
    // 42 is "draft-" with its 6 characters and a UUID with its 36.
    for (const QString &key : keys)
        EXPECT_TRUE(key.startsWith(QLatin1String("draft-")) && key.size() == 42) << key.toStdString();
    QTest::mouseClick(shownNamed(QStringLiteral("posts-drafts-new-article")), Qt::LeftButton);
    PostEditorScreen *editor = editorShown();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->session().form().kind, QStringLiteral("article"));
    closeEditor();
}

TEST_F(PostsDraftsScreenTest, AFailedCategoriesRequestOpensNoEditor)
{
    open();
    ASSERT_TRUE(loaded());
    // The categories are asked for before the editor opens, so their refusal has to stop the
    // opening and show the service's text in a snack.
    fault(Json{{"route", "GET /api/posts/categories"}, {"status", 400}, {"body", Json{{"error", "Темы недоступны"}}}});
    QTest::mouseClick(screen->tile(kTrip), Qt::LeftButton, {}, QPoint(40, 20));
    ASSERT_TRUE(processEventsUntil([&] { return snack() == QStringLiteral("Темы недоступны"); }));
    // Gives an editor that opened in spite of the error the time to appear before the check that
    // there is none.
    settleEvents();
    EXPECT_FALSE(shownNamed<PostEditorScreen>(QStringLiteral("PostEditorScreen")));
}

TEST_F(PostsDraftsScreenTest, ATapOutsideTheQuestionDeletesNothingAndABusyTileLeavesTheOthersUsable)
{
    open();
    ASSERT_TRUE(loaded());
    QTest::mouseClick(deleteButton(kTrip), Qt::LeftButton);
    ASSERT_TRUE(dialogButton("confirm"));
    OverlayLayer *layer = window.overlays->topLayer();
    ASSERT_TRUE(layer);
    // The layer covers the window, so its corner at (4, 4) lies beside the dialog's box.
    QTest::mouseClick(layer, Qt::LeftButton, {}, QPoint(4, 4));
    ASSERT_TRUE(processEventsUntil([&] { return !shownNamed(QStringLiteral("posts-drafts-delete-confirm")); })) << "the question stayed";
    settleEvents();
    EXPECT_TRUE(requests(kDraftDelete).empty());
    EXPECT_TRUE(screen->busyKeys().isEmpty());

    // "Отмена" deletes nothing either.
    QTest::mouseClick(deleteButton(kTrip), Qt::LeftButton);
    QTest::mouseClick(dialogButton("cancel"), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return !shownNamed(QStringLiteral("posts-drafts-delete-cancel")); }));
    settleEvents();
    EXPECT_TRUE(requests(kDraftDelete).empty());

    // The answer is held after the route has run: the draft is gone on the server, yet the page
    // does not know it, which keeps the tile busy for as long as the checks need.
    fault(Json{{"route", kDraftDelete.toStdString()}, {"afterRoute", true}, {"hold", true}});
    QTest::mouseClick(deleteButton(kTrip), Qt::LeftButton);
    QTest::mouseClick(dialogButton("confirm"), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return requests(kDraftDelete).size() == 1; }));
    settleEvents();
    EXPECT_EQ(requests(kDraftDelete)[0]["body"], (Json{{"expectedRevision", 2}}));
    EXPECT_TRUE(screen->busyKeys().contains(kTrip));
    ASSERT_TRUE(screen->tile(kTrip));
    EXPECT_FALSE(screen->tile(kTrip)->tapEnabled());
    EXPECT_FALSE(deleteButton(kTrip)->isEnabled());
    EXPECT_TRUE(screen->tile(kArticle)->tapEnabled());
    EXPECT_TRUE(deleteButton(kArticle)->isEnabled());
    saveScreenshot(window.root.get(), QStringLiteral("posts_drafts_busy_light_400"));
    // A tap on the busy tile opens nothing.
    QTest::mouseClick(screen->tile(kTrip), Qt::LeftButton, {}, QPoint(40, 20));
    settleEvents();
    // Opening a draft starts with the categories, so no such request means that the tap did not
    // even begin to open it.
    EXPECT_TRUE(requests(QStringLiteral("GET /api/posts/categories")).empty());

    control.post(QStringLiteral("/__test/release"));
    ASSERT_TRUE(processEventsUntil([&] { return screen->busyKeys().isEmpty(); }));
    settleEvents();
    // The page takes the tile out by itself: three drafts become two while the list has still been
    // requested once.
    EXPECT_FALSE(screen->tile(kTrip));
    EXPECT_EQ(screen->drafts().size(), 2u);
    EXPECT_EQ(requests(kDraftsList).size(), 1u) << "a deletion that went through loads nothing";
}

TEST_F(PostsDraftsScreenTest, AKeyIsEncodedInThePathAndAFailedDeletionShowsItsTextAndReloads)
{
    const Json odd{{"key", "a/b c"}, {"kind", "post"}, {"text", "Странный ключ"}, {"revision", 3}, {"updatedAt", "2026-03-02T10:00:00Z"}};
    // The first load is answered with this one draft. The fault is used up by it, so the reload
    // after the failed deletion gets the server's own three.
    fault(Json{{"route", kDraftsList.toStdString()}, {"status", 200}, {"body", Json{{"items", Json::array({odd})}}}});
    open();
    ASSERT_TRUE(loaded());
    ASSERT_TRUE(screen->tile(QStringLiteral("a/b c")));
    QTest::mouseClick(deleteButton(QStringLiteral("a/b c")), Qt::LeftButton);
    QTest::mouseClick(dialogButton("confirm"), Qt::LeftButton);
    // The service has no such draft: it answers 404.
    ASSERT_TRUE(processEventsUntil([&] { return snack() == QStringLiteral("Черновик не найден"); }));
    const Json sent = requests(kDraftDelete);
    ASSERT_EQ(sent.size(), 1u);
    // The slash becomes %2F and the blank %20. Left as it is, the slash would split the key into
    // two parts of the path, and the request would miss the route.
    EXPECT_EQ(sent[0]["path"], "/api/posts/drafts/a%2Fb%20c");
    // The revision comes from the draft as listed, 3 here, so the service can tell a deletion
    // based on an outdated copy.
    EXPECT_EQ(sent[0]["body"], (Json{{"expectedRevision", 3}}));
    ASSERT_TRUE(processEventsUntil([&] { return requests(kDraftsList).size() == 2 && !screen->loading(); }))
        << "the list did not load again";
    settleEvents();
    EXPECT_TRUE(screen->busyKeys().isEmpty());
    EXPECT_FALSE(screen->tile(QStringLiteral("a/b c")));
    EXPECT_EQ(screen->drafts().size(), 3u) << "the service's own drafts";
}

TEST_F(PostsDraftsScreenTest, AFailedLoadKeepsTheListAndShowsItsRetryWithoutTheEmptyText)
{
    open(QSize(1200, 800), QStringLiteral("dark"));
    ASSERT_TRUE(loaded());
    saveScreenshot(window.root.get(), QStringLiteral("posts_drafts_dark_1200"));
    // The list is loaded by now, so the refusal meets a page with something to keep: the three
    // drafts must stay beside the retry button.
    fault(Json{{"route", kDraftsList.toStdString()}, {"status", 400}, {"body", Json{{"error", "Сервис занят"}}}});
    screen->startRefresh();
    ASSERT_TRUE(processEventsUntil([&] { return screen->error() && !screen->loading(); }));
    // Qt shows a widget laid into a shown page on its next turn.
    auto *retry = qobject_cast<QPushButton *>(awaitShown(QStringLiteral("posts-drafts-retry")));
    ASSERT_TRUE(retry);
    EXPECT_EQ(retry->text(), QStringLiteral("Сервис занят · Повторить"));
    EXPECT_EQ(screen->drafts().size(), 3u);
    EXPECT_TRUE(screen->tile(kTrip));
    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return !screen->error() && !screen->loading(); }));
    EXPECT_FALSE(shownNamed(QStringLiteral("posts-drafts-retry")));

    // Two answers are queued for one route and used in order: the first refresh gets the refusal,
    // the second the empty list.
    fault(Json{{"route", kDraftsList.toStdString()}, {"status", 400}, {"body", Json{{"error", "Сервис занят"}}}});
    fault(Json{{"route", kDraftsList.toStdString()}, {"status", 200}, {"body", Json{{"items", Json::array()}}}});
    screen->startRefresh();
    // The refusal must have arrived before the next refresh starts, so that each refresh meets its
    // own answer.
    ASSERT_TRUE(processEventsUntil([&] { return screen->error() && !screen->loading(); }));
    screen->startRefresh();
    ASSERT_TRUE(processEventsUntil([&] { return !screen->error() && !screen->loading(); }));
    EXPECT_TRUE(screen->drafts().empty());
    auto *empty = shownNamed<QLabel>(QStringLiteral("posts-drafts-empty"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->text(), QStringLiteral("Сохранённых черновиков пока нет"));
    saveScreenshot(window.root.get(), QStringLiteral("posts_drafts_empty_dark_1200"));
}

TEST_F(PostsDraftsScreenTest, AFailedFirstLoadShowsNoEmptyText)
{
    // Set before the page opens, because opening it starts the first load.
    fault(Json{{"route", kDraftsList.toStdString()}, {"status", 400}, {"body", Json{{"error", "Сервис занят"}}}});
    open();
    ASSERT_TRUE(processEventsUntil([&] { return screen->error() && !screen->loading(); }));
    // Qt shows a widget laid into a shown page on its next turn.
    EXPECT_TRUE(awaitShown(QStringLiteral("posts-drafts-retry")));
    // The list is empty here because nothing could be loaded. Saying that there are no drafts
    // would be wrong, so the retry stands alone.
    EXPECT_FALSE(shownNamed(QStringLiteral("posts-drafts-empty")));
    EXPECT_TRUE(shownNamed(QStringLiteral("posts-drafts-new-post"))->isEnabled());
}

TEST_F(PostsDraftsScreenTest, TheDraftsInEachLook)
{
    // The callback hands back the page to be shot, or null when the load did not end or did not
    // bring the three drafts, so a half-filled page is not taken for a good picture.
    shootEachLook(QStringLiteral("posts_drafts_list_"), [&](const PostsLook &) -> QWidget * {
        open();
        return loaded() && screen->drafts().size() == 3u ? screen.data() : nullptr;
    });
}

} // namespace
} // namespace velmina::testing
