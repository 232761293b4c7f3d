// A profile's albums against the test server: another's section has no
// "Создать альбом", a video-only album shows the video glyph and counts
// its files, the wall's video tile asks for the wall's videos and pages
// with "before", a real album is asked for whole (no cursor, its new title
// shown, and a "nextCursor" offers no second, repeated page), the
// editor's 40 and 200 limits hold before anything is read, a blank title
// is refused while blanks around a word are sent, a new album is POSTed
// without "expectedRevision" and an edited one PATCHed with it, the
// gallery holds the photos only, at the tapped one, and a document opens
// the file page; a large album makes only the tiles near its view; the
// section, the album page, its menu, the gallery and the editor keep their
// layout in either theme at 400 and 1200 px.

#include "ui/posts/posts_view_test.h"

#include "ui/posts/post_media_views.h"
#include "ui/posts/posts_albums_screen.h"
#include "ui/posts/post_card_column.h"
#include "ui/posts/posts_profile_screen.h"
#include "ui/widgets/velmina_action_menu.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

namespace velmina::testing {
namespace {

// Each test seeds the service through the control calls, opens a screen with showSection,
// showAlbum or an editor of its own, then checks the screen, the visible widgets and the requests
// the server recorded. Seeding has to come first: the show helpers return only once the screen has
// finished loading, so albums made later would not be in what it shows.
class PostsAlbumsTest : public PostsViewTest {
protected:
    // Only Anna counts as the viewer's own profile. With Boris's id "self" is false, and that is
    // what the test of the missing create button rests on.
    Json profileOf(const QString &id) { return Json{{"id", id.toStdString()}, {"self", id == kAnna}}; }
    // The albums as the service made them.
    Json seedAlbums(const QString &userId, const Json &albums)
    {
        // The answer is returned rather than the input because it holds what the service added,
        // such as the id and the revision that the tests go on to use.
        return control.post(QStringLiteral("/__test/posts/albums"), Json{{"userId", userId.toStdString()}, {"albums", albums}})["albums"];
    }
    // Names are numbered from 0, so media("video", 2) gives "video-0" and "video-1". No ids are
    // set here.
    Json media(const char *kind, int count)
    {
        Json items = Json::array();
        for (int i = 0; i < count; ++i)
            items.push_back(Json{{"kind", kind}, {"name", QStringLiteral("%1-%2").arg(QString::fromLatin1(kind)).arg(i).toStdString()}});
        return items;
    }
    // Finds widgets by object name and drops those hidden by themselves or by a parent below the
    // root. Several tests index into the result, so they rely on the widgets coming in the order
    // of the child tree.
    template <typename W = QWidget>
    QList<W *> visible(const char *name)
    {
        QList<W *> found;
        for (W *widget : window.root->findChildren<W *>(QString::fromLatin1(name)))
            if (widget->isVisibleTo(window.root.get()))
                found << widget;
        return found;
    }
    // Opens a window of its own on every call, so one test can show two sections in turn. Lookups
    // through window.root then see the latest one.
    PostsAlbumsScreen *showSection(const QString &profileId, const QString &kind, QSize size = QSize(400, 760),
                                   const QString &theme = QStringLiteral("light"))
    {
        openWindow(size, theme);
        auto *section = new PostsAlbumsScreen(client(), profileOf(profileId), kind, deps());
        push(section);
        // EXPECT, not ASSERT: a failing ASSERT returns without a value, which does not compile in
        // a function returning a pointer. A load that never ends is therefore recorded as a
        // failure and the test carries on.
        EXPECT_TRUE(processEventsUntil([&] { return !section->loading(); }));
        settleEvents();
        return section;
    }
    // The album passed in may be a mere stub of id, title and kind, because the page asks the
    // service for the rest itself. The profile decides, as in showSection, whether it is the
    // viewer's own.
    PostAlbumScreen *showAlbum(const QString &profileId, const Json &album, QSize size = QSize(400, 760),
                               const QString &theme = QStringLiteral("light"))
    {
        openWindow(size, theme);
        auto *page = new PostAlbumScreen(client(), profileOf(profileId), album, deps());
        push(page);
        EXPECT_TRUE(processEventsUntil([&] { return !page->loading(); }));
        settleEvents();
        return page;
    }
    // The picker hands these files over, whatever it is asked.
    PostsDeps pickerOf(int count, const QString &suffix)
    {
        PostsDeps made = deps();
        // The body has no co_await and a QCoro task starts at once, so it runs through to
        // co_return inside the call. That matters because the captures live in the lambda, not in
        // the coroutine's frame: a suspension here would need the lambda to outlive it.
        made.pickFiles = [this, count, suffix](QWidget *, QStringList) -> QCoro::Task<std::optional<std::vector<PickedFile>>> {
            std::vector<PickedFile> files;
            for (int i = 0; i < count; ++i) {
                // The path depends only on the index and the suffix, so a later picker in the same
                // test writes over the earlier files, which WriteOnly truncates first.
                const QString path = folder.filePath(QStringLiteral("file-%1.%2").arg(i).arg(suffix));
                QFile file(path);
                file.open(QIODevice::WriteOnly);
                file.write("bytes of a file");
                // size() flushes what QFile still buffers before measuring, so the 15 bytes are
                // counted although the file is still open. The destructor closes it at the end of
                // each turn.
                files.push_back({.path = path, .name = QFileInfo(path).fileName(), .size = file.size()});
            }
            co_return files;
        };
        return made;
    }
    // An album that is never seeded: it goes straight to the editor as if it had been loaded,
    // which is a cheap way to start with many files. The index is padded to four digits to give
    // distinct ids of 24 characters, so file 7 ends in "0007" and file 160 in "0160".
    Json fakeAlbum(int files)
    {
        Json items = Json::array();
        for (int i = 0; i < files; ++i)
            items.push_back(Json{{"id", QStringLiteral("6650a1f0c0ffee000000%1").arg(i, 4, 10, QLatin1Char('0')).toStdString()},
                                 {"kind", "video"}, {"name", "clip.mp4"}});
        return Json{{"id", "6650a1f0c0ffee00000a1b00"}, {"title", "Много"}, {"kind", "video"}, {"media", items}, {"revision", 1}};
    }
    // Gives an empty text while no snack is up, so a wait can poll it and compare without a null
    // check.
    QString snack() { return window.overlays->currentSnack() ? window.overlays->currentSnack()->text() : QString(); }

    // Removed with its files when the fixture goes, which is after each test. The picker's lambda
    // reaches it through "this", so it must not be called after that.
    QTemporaryDir folder;
};

TEST_F(PostsAlbumsTest, AnothersSectionHasNoCreateButtonAndAVideoAlbumShowsItsGlyphAndCount)
{
    // The second album has no files. It shows that a count of 0 is still written out and that the
    // video glyph comes without any file to take it from.
    seedAlbums(kBoris, Json::array({Json{{"title", "Клипы"}, {"kind", "video"}, {"media", media("video", 2)}},
                                    Json{{"title", "Пустой"}, {"kind", "video"}, {"media", Json::array()}}}));
    PostsAlbumsScreen *section = showSection(kBoris, QStringLiteral("video"));
    EXPECT_TRUE(visible("PostsAlbumCreate").isEmpty());
    // The wall's tile stands beside the albums and is not one of them: below, the section still
    // reports two albums and two labels.
    EXPECT_EQ(visible("PostsAlbumWall").size(), 1);
    QStringList labels;
    for (QLabel *label : visible<QLabel>("PostsAlbumLabel"))
        labels << label->text();
    EXPECT_EQ(labels, (QStringList{QStringLiteral("Клипы · 2"), QStringLiteral("Пустой · 0")}));
    for (QWidget *cover : visible("PostsAlbumCover"))
        EXPECT_EQ(cover->property("glyph").toString(), QStringLiteral("video"));
    EXPECT_EQ(section->albums().size(), 2u);
    saveScreenshot(window.root.get(), QStringLiteral("posts_albums_other_light_400"));

    // The same section for the viewer's own profile, as the counterpart: here the create button
    // must appear.
    showSection(kAnna, QStringLiteral("photo"));
    EXPECT_EQ(visible("PostsAlbumCreate").size(), 1);
}

TEST_F(PostsAlbumsTest, TheWallsVideoTileAsksForTheWallsVideosAndPagesWithBefore)
{
    Json posts = Json::array();
    // One video per post, each with its own id, and more of them than the 20 a page holds, so that
    // a second page is needed.
    for (int i = 0; i < 25; ++i)
        posts.push_back(Json{{"text", "видео"},
                             {"media", Json::array({Json{{"id", QStringLiteral("6650a1f0c0ffee0000000b%1").arg(i, 2, 10, QLatin1Char('0')).toStdString()},
                                                         {"kind", "video"}, {"name", "clip.mp4"}}})}});
    control.post(QStringLiteral("/__test/posts"), Json{{"userId", kBoris.toStdString()}, {"posts", posts}});
    showSection(kBoris, QStringLiteral("video"));
    QTest::mouseClick(visible<QPushButton>("PostsAlbumWall")[0], Qt::LeftButton);
    PostAlbumScreen *page = nullptr;
    // The click makes the page, so the test has to look for it. The pointer stays null until the
    // page exists, hence the order of the checks.
    ASSERT_TRUE(processEventsUntil([&] {
        page = window.root->findChild<PostAlbumScreen *>();
        return page && page->isVisible() && !page->loading();
    }));
    settleEvents();
    EXPECT_EQ(page->title(), QStringLiteral("Видео со стены"));
    // The wall is not an album that could be edited or deleted, so there is no menu button at all,
    // unlike on a real album's page.
    EXPECT_EQ(page->menuButton(), nullptr);
    const Json first = requests(QStringLiteral("GET /api/posts/profiles/:id/wall-media")).back();
    EXPECT_EQ(first["query"].value("kind", ""), "video");
    EXPECT_FALSE(first["query"].contains("before"));
    EXPECT_EQ(page->items().size(), 20u);
    auto more = visible<QPushButton>("PostAlbumMore");
    ASSERT_EQ(more.size(), 1);
    QTest::mouseClick(more[0], Qt::LeftButton);
    // 26 and not 25: the wall's list holds one video besides those posted here. The first page
    // brought 20, so the second adds 6 to the ones already shown.
    ASSERT_TRUE(processEventsUntil([&] { return !page->loading() && page->items().size() == 26u; }));
    EXPECT_EQ(requests(QStringLiteral("GET /api/posts/profiles/:id/wall-media")).back()["query"].value("before", ""), "20");
}

TEST_F(PostsAlbumsTest, ARealAlbumIsAskedForWholeWithItsNewTitleAndNoSecondPage)
{
    const Json made = seedAlbums(kAnna, Json::array({Json{{"title", "Горы"}, {"kind", "photo"}, {"media", media("photo", 2)}}}));
    const std::string id = made[0]["id"];
    // Makes the service put a "nextCursor" in its answer for this album, although both files are
    // already in it. The page must ignore it: one request and no "more" button.
    control.post(QStringLiteral("/__test/posts/albums"), Json{{"albumId", id}, {"nextCursor", "2"}});
    // The title given here is out of date on purpose. Only the service's answer has "Горы", so the
    // check below fails if the page keeps the title it was opened with.
    PostAlbumScreen *page = showAlbum(kAnna, Json{{"id", id}, {"title", "Старое"}, {"kind", "photo"}});
    EXPECT_EQ(page->title(), QStringLiteral("Горы"));
    ASSERT_TRUE(page->menuButton());
    EXPECT_TRUE(page->menuButton()->isVisibleTo(page));
    EXPECT_EQ(page->items().size(), 2u);
    const Json asked = requests(QStringLiteral("GET /api/posts/albums/:id"));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].value("path", ""), "/api/posts/albums/" + id);
    EXPECT_TRUE(asked[0]["query"].empty());
    EXPECT_TRUE(visible("PostAlbumMore").isEmpty());
    saveScreenshot(window.root.get(), QStringLiteral("posts_album_page_light_400"));
}

TEST_F(PostsAlbumsTest, TheEditorsLimitsHoldBeforeAnythingIsRead)
{
    // Both sides of the two limits. 41 files are over the 40 allowed in one pick, even for an
    // empty album. 40 more on top of 161 would make 201, over the 200 of an album, while 40 on top
    // of 160 make exactly 200 and are accepted. A null refusal marks the case that must go
    // through.
    const struct {
        int picked;
        int listed;
        const char *refusal;
    } cases[] = {
        {41, 0, "Добавьте до 40 файлов, сохраните альбом и продолжите загрузку"},
        {40, 161, "До 200 файлов"},
        {40, 160, nullptr},
    };
    for (const auto &one : cases) {
        openWindow();
        // Counted anew on each turn, so the checks below compare differences and do not depend on
        // what earlier cases have sent.
        const std::size_t uploads = requests(QStringLiteral("POST /api/posts/media")).size();
        auto *editor = new PostAlbumEditor(client(), QStringLiteral("video"),
                                           one.listed ? std::optional(fakeAlbum(one.listed)) : std::nullopt,
                                           pickerOf(one.picked, QStringLiteral("mp4")));
        push(editor);
        QTest::mouseClick(editor->findChild<QWidget *>(QStringLiteral("PostAlbumAdd")), Qt::LeftButton);
        if (one.refusal) {
            ASSERT_TRUE(processEventsUntil([&] { return snack() == QString::fromUtf8(one.refusal); })) << one.picked;
            // A refused pick leaves everything as it was: the editor is not busy, nothing has been
            // uploaded, and the list has its former length, with no part of the pick taken over.
            EXPECT_FALSE(editor->busy());
            EXPECT_EQ(requests(QStringLiteral("POST /api/posts/media")).size(), uploads);
            EXPECT_EQ(editor->media().size(), static_cast<std::size_t>(one.listed));
        } else {
            // Forty uploads have to finish here, so the wait is given a longer limit than the
            // default. Both conditions are needed: the full list and an editor that is no longer
            // busy.
            ASSERT_TRUE(processEventsUntil([&] { return editor->media().size() == 200u && !editor->busy(); }, 60000));
            EXPECT_EQ(requests(QStringLiteral("POST /api/posts/media")).size(), uploads + 40);
        }
    }
}

TEST_F(PostsAlbumsTest, SavingRefusesABlankTitleAndSendsTheTitleAsTyped)
{
    openWindow(QSize(1200, 800), QStringLiteral("dark"));
    // A QPointer because the editor leaves the navigator after a successful save and may be
    // deleted while the test still waits. It then turns null instead of dangling.
    QPointer<PostAlbumEditor> editor = new PostAlbumEditor(client(), QStringLiteral("photo"), std::nullopt, deps());
    push(editor);
    QTest::mouseClick(editor->titleField(), Qt::LeftButton);
    editor->titleField()->insert(QStringLiteral("   "));
    QTest::mouseClick(editor->findChild<QWidget *>(QStringLiteral("PostAlbumSave")), Qt::LeftButton);
    EXPECT_EQ(editor->error(), QStringLiteral("Укажите название"));
    // The refusal is the editor's own: no request went out for the blank title.
    EXPECT_TRUE(requests(QStringLiteral("POST /api/posts/albums")).empty());
    saveScreenshot(window.root.get(), QStringLiteral("posts_album_editor_dark_1200"));
    // insert() adds at the cursor, so without clearing the three blanks typed before would stay in
    // front and the title sent would start with five.
    editor->titleField()->clear();
    editor->titleField()->insert(QStringLiteral("  Лето  "));
    QTest::mouseClick(editor->findChild<QWidget *>(QStringLiteral("PostAlbumSave")), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return requests(QStringLiteral("POST /api/posts/albums")).size() == 1; }));
    const Json body = requests(QStringLiteral("POST /api/posts/albums"))[0]["body"];
    EXPECT_EQ(body.value("title", ""), "  Лето  ");
    EXPECT_EQ(body.value("visibility", ""), "everyone");
    EXPECT_FALSE(body.contains("expectedRevision"));
    // The null check comes first, since the editor may be gone by now. Either way the page must
    // have left the navigator.
    ASSERT_TRUE(processEventsUntil([&] { return !editor || !window.navigator->holdsPageOf(editor); }));

    // Read back from the service, so that the second editor starts from the stored album with its
    // revision and shows whether the blanks survived.
    const Json made = control.get(QStringLiteral("/__test/posts/albums?userId=") + kAnna)["albums"];
    ASSERT_EQ(made.size(), 1u);
    auto *again = new PostAlbumEditor(client(), QStringLiteral("photo"), made[0], deps());
    push(again);
    EXPECT_EQ(again->titleField()->text(), QStringLiteral("  Лето  "));
    QTest::mouseClick(again->findChild<QWidget *>(QStringLiteral("PostAlbumSave")), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return requests(QStringLiteral("PATCH /api/posts/albums/:id")).size() == 1; }));
    // The default of 0 makes a missing "expectedRevision" fail as well, as the album just created
    // is at revision 1.
    EXPECT_EQ(requests(QStringLiteral("PATCH /api/posts/albums/:id"))[0]["body"].value("expectedRevision", 0), 1);
}

TEST_F(PostsAlbumsTest, TheGalleryHoldsThePhotosAtTheTappedOneAndADocumentOpensItsPage)
{
    // The photos are at places 0, 2 and 3 of the album, so they become pages 0, 1 and 2 of the
    // gallery. A tap on tile 2 must therefore open page 1, page 2 is the last, and there is no
    // page 3.
    Json items = Json::array({Json{{"kind", "photo"}, {"name", "a.png"}}, Json{{"kind", "video"}, {"name", "b.mp4"}},
                              Json{{"kind", "photo"}, {"name", "c.png"}}, Json{{"kind", "photo"}, {"name", "d.png"}},
                              Json{{"kind", "file"}, {"name", "notes.pdf"}}});
    const Json made = seedAlbums(kAnna, Json::array({Json{{"title", "Смешанный"}, {"kind", "photo"}, {"media", items}}}));
    PostAlbumScreen *page = showAlbum(kAnna, made[0]);
    const QList<QWidget *> tiles = visible("PostAlbumItem");
    ASSERT_EQ(tiles.size(), 5);
    QTest::mouseClick(tiles[2], Qt::LeftButton);
    PostPhotoGallery *gallery = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        gallery = window.root->findChild<PostPhotoGallery *>();
        return gallery && gallery->isVisible();
    }));
    EXPECT_EQ(gallery->page(), 1);
    EXPECT_TRUE(gallery->pageImage(2));
    EXPECT_FALSE(gallery->pageImage(3));
    EXPECT_EQ(gallery->title(), QStringLiteral("Фотографии"));
    saveScreenshot(window.root.get(), QStringLiteral("posts_album_gallery_light_400"));
    // The gallery has to be gone, its transition included, before the next click, which is meant
    // for a tile of the album page below. The tiles are looked up again for it.
    window.navigator->pop();
    window.navigator->finishTransition();
    settleEvents();
    QTest::mouseClick(visible("PostAlbumItem")[4], Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] {
        auto *file = window.root->findChild<PostFileScreen *>();
        return file && file->isVisible();
    }));
    EXPECT_TRUE(page);
}

TEST_F(PostsAlbumsTest, ALargeAlbumMakesOnlyTheTilesNearItsView)
{
    const Json made = seedAlbums(kAnna, Json::array({Json{{"title", "Двести"}, {"kind", "photo"}, {"media", media("photo", 200)}}}));
    PostAlbumScreen *page = showAlbum(kAnna, made[0]);
    // count() is the number of files, cells() the widgets made for them. The grid knows all 200
    // from the start but has no widget yet for the last.
    ASSERT_EQ(page->grid()->count(), 200);
    EXPECT_FALSE(page->grid()->cell(199));
    EXPECT_LT(page->grid()->cells().size(), 60u);
    auto *list = window.root->findChild<QScrollArea *>(QStringLiteral("PostAlbumList"));
    ASSERT_TRUE(list);
    // The maximum is only right once the page has been laid out, which showAlbum has waited for.
    // The cells follow the scroll position through events, hence the settling before the checks.
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    settleEvents();
    EXPECT_TRUE(page->grid()->cell(199));
    // Tiles left behind are given up, not just new ones added. Otherwise scrolling through the
    // album would end with all 200 alive.
    EXPECT_FALSE(page->grid()->cell(0));
    EXPECT_LT(page->grid()->cells().size(), 60u);
}

TEST_F(PostsAlbumsTest, TheSectionTheAlbumItsMenuAndTheGalleryHoldTheirLayoutInEitherThemeAndWidth)
{
    const Json made = seedAlbums(kAnna, Json::array({Json{{"title", "Горы"}, {"kind", "photo"}, {"media", media("photo", 5)}},
                                                     Json{{"title", "Море"}, {"kind", "photo"}, {"media", media("photo", 1)}}}));
    for (const PostsLook &one : postsLooks()) {
        const QString &look = one.name;
        const QString &theme = one.theme;
        // The section as the profile holds it, scrolled to its albums.
        openWindow(one.size, theme);
        // The section is opened here through the profile, not by showSection, so that the picture
        // shows it in its real place.
        auto *profile = new PostsProfileScreen(client(), kAnna, false, true, deps());
        push(profile);
        ASSERT_TRUE(processEventsUntil([&] { return profile->loadsFinished() >= 1; })) << look.toStdString();
        settleEvents();
        QPushButton *photos = nullptr;
        // The chip is told by its "section" property, so the test does not depend on the chip's
        // wording.
        for (QPushButton *chip : visible<QPushButton>("PostsProfileChip"))
            if (chip->property("section").toString() == QLatin1String("photos"))
                photos = chip;
        ASSERT_TRUE(photos) << look.toStdString();
        QTest::mouseClick(photos, Qt::LeftButton);
        PostsAlbumsScreen *section = nullptr;
        // The section is looked up afresh on every poll, and reset to null when none is visible,
        // so no pointer from an earlier poll is used. The tap starts a second load of the profile,
        // which must be over as well.
        ASSERT_TRUE(processEventsUntil([&] {
            const QList<PostsAlbumsScreen *> shown = visible<PostsAlbumsScreen>("PostsAlbumsScreen");
            section = shown.isEmpty() ? nullptr : shown.front();
            return profile->loadsFinished() >= 2 && section && !section->loading() && section->albums().size() == 2;
        })) << look.toStdString();
        settleEvents();
        profile->column()->verticalScrollBar()->setValue(profile->column()->verticalScrollBar()->maximum());
        settleEvents();
        EXPECT_EQ(visible("PostsAlbumCreate").size(), 1) << look.toStdString();
        saveScreenshot(window.root.get(), QStringLiteral("posts_albums_own_") + look);

        // The tiles are square and of one size, three to a row.
        PostAlbumScreen *page = showAlbum(kAnna, made[0], one.size, theme);
        const QList<QWidget *> tiles = visible("PostAlbumItem");
        ASSERT_EQ(tiles.size(), 5) << look.toStdString();
        for (QWidget *tile : tiles) {
            EXPECT_EQ(tile->width(), tile->height()) << look.toStdString();
            EXPECT_EQ(tile->size(), tiles[0]->size()) << look.toStdString();
        }
        // Tile 3 is the first of the second row: it sits one tile height plus the gap of 4 px
        // below tile 0. With two or four tiles to a row this would not hold.
        EXPECT_EQ(tiles[3]->y(), tiles[0]->y() + tiles[0]->height() + 4) << look.toStdString();
        // The test of the real album saves its picture under the "light_400" name, so that look is
        // left out here to keep one from overwriting the other. The gallery below and the editor's
        // "dark_1200" are skipped for the same reason.
        if (look != QLatin1String("light_400"))
            saveScreenshot(window.root.get(), QStringLiteral("posts_album_page_") + look);

        QTest::mouseClick(tiles[1], Qt::LeftButton);
        PostPhotoGallery *gallery = nullptr;
        // All five files are photos, so tile 1 is page 1. Waiting for its image keeps the picture
        // from being taken of an empty page.
        ASSERT_TRUE(processEventsUntil([&] {
            gallery = window.root->findChild<PostPhotoGallery *>();
            return gallery && gallery->isVisible() && gallery->pageImage(1);
        })) << look.toStdString();
        settleEvents();
        if (look != QLatin1String("light_400"))
            saveScreenshot(window.root.get(), QStringLiteral("posts_album_gallery_") + look);
        // Back to the album page with the transition finished, so that the click on its menu
        // button reaches it.
        window.navigator->pop();
        window.navigator->finishTransition();
        settleEvents();

        QTest::mouseClick(page->menuButton(), Qt::LeftButton);
        GlassMenuPane *pane = nullptr;
        ASSERT_TRUE(processEventsUntil([&] {
            pane = window.root->findChild<GlassMenuPane *>();
            return pane && pane->isVisible();
        })) << look.toStdString();
        settleEvents();
        QStringList labels;
        // A row that has no text of its own is told by its accessible name.
        for (QAbstractButton *row : pane->rows())
            labels << (row->text().isEmpty() ? row->accessibleName() : row->text());
        EXPECT_EQ(labels, (QStringList{QStringLiteral("Изменить альбом"), QStringLiteral("Удалить альбом")})) << look.toStdString();
        saveScreenshot(window.root.get(), QStringLiteral("posts_album_menu_") + look);

        // The editor of the album: its name field as wide as the choice
        // under it.
        openWindow(one.size, theme);
        auto *editor = new PostAlbumEditor(client(), QStringLiteral("photo"), made[0], deps());
        push(editor);
        settleEvents();
        EXPECT_EQ(editor->titleField()->width(), editor->findChild<QWidget *>(QStringLiteral("PostAlbumVisibility"))->width())
            << look.toStdString();
        if (look != QLatin1String("dark_1200"))
            saveScreenshot(window.root.get(), QStringLiteral("posts_album_editor_") + look);
    }
}

} // namespace
} // namespace velmina::testing
