/*
 * Drives the window as a person would, through the posts settings, to a seeded draft that must
 * reopen with its text and to an uploaded file that must vanish once deleted. The road goes down
 * one page at a time and returns with Escape, so the settings page found at the start serves both
 * halves. Waits on the pages' own state separate the clicks, and an ASSERT ends the road at the
 * first step that fails, since later steps use the pointers found before. The deletion is checked
 * both in the library's list and in the test server's record of requests.
 */
#include "app/road_posts_drafts.h"

#include "app/person_at_window.h"
#include "app/road_posts_support.h"
#include "app/road_support.h"
#include "support/test_support.h"
#include "ui/posts/post_editor_screen.h"
#include "ui/posts/post_editor_session.h"
#include "ui/posts/posts_clamped_text.h"
#include "ui/posts/posts_drafts_screen.h"
#include "ui/posts/posts_list_tile.h"
#include "ui/posts/posts_media_library_screen.h"
#include "ui/posts/posts_settings_screen.h"
#include "ui/posts/posts_tab.h"

#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

// Anna's seeded draft and free file (tests/server/routes/posts-library.mjs).
const QString kTripDraft = QStringLiteral("draft-seed-trip");
// Compared whole with the editor's field, so it has to match the seed character for character.
const QString kTripText = QStringLiteral("Черновик о поездке в горы");
const QString kFreeScan = QStringLiteral("6650a1f0c0ffee0000000a06");

// Climbs from the widget itself through its parents to the nearest scroll area, so one helper
// serves every page here. Null when nothing above scrolls, or when given null.
QScrollArea *draftsRoadScroller(QWidget *inside)
{
    for (QWidget *at = inside; at; at = at->parentWidget())
        if (auto *scroll = qobject_cast<QScrollArea *>(at))
            return scroll;
    return nullptr;
}

// The settings row brought into reach and clicked.
bool draftsRoadRow(PersonAtWindow &person, PostsSettingsScreen *settings, const char *name, const char *what)
{
    QPushButton *row = settings->rowButton(QString::fromLatin1(name));
    return row && scrollIntoReach(person, draftsRoadScroller(row), row) && clickWidget(person, row, what);
}

// Escape, and the page gone from view.
bool draftsRoadLeave(PersonAtWindow &person, QWidget *page)
{
    // Leaving may destroy the page while events run. The QPointer then turns null, so a deleted
    // page and a hidden one both count as gone.
    const QPointer<QWidget> shown(page);
    person.press(Qt::Key_Escape);
    return processEventsUntil([&] { return !shown || !shown->isVisible(); }, 10000);
}

} // namespace

void postsDraftsRoad(PersonAtWindow &person, QWidget &window, AppState &)
{
    PostsTab *tab = openPostsFeed(person, window);
    ASSERT_TRUE(tab);
    // The section's bar holds "Настройки постов".
    QAbstractButton *open = nullptr;
    // Hidden buttons of the same name are passed over; if two were visible, the later one would be
    // taken.
    for (QAbstractButton *one : window.findChildren<QAbstractButton *>(QStringLiteral("posts-shell-settings")))
        if (one->isVisible())
            open = one;
    ASSERT_TRUE(clickWidget(person, open, "«Настройки постов»"));
    PostsSettingsScreen *settings = nullptr;
    // The page is looked up again on each pass because it need not exist right after the click;
    // the pointer from the last pass is the one the rest of the road uses.
    ASSERT_TRUE(processEventsUntil([&] {
        settings = visibleOne<PostsSettingsScreen>(window);
        return settings && settings->settings() && !settings->loading() && pageSettled(settings);
    }, 15000)) << "«Настройки постов» opened no settings";

    // "Черновики": the three drafts, and the trip's continued in the editor.
    ASSERT_TRUE(draftsRoadRow(person, settings, "posts-settings-drafts", "«Черновики»"));
    PostsDraftsScreen *drafts = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        drafts = visibleOne<PostsDraftsScreen>(window);
        return drafts && !drafts->loading() && drafts->tile(kTripDraft) && pageSettled(drafts);
    }, 15000)) << "«Черновики» showed no drafts";
    EXPECT_EQ(drafts->drafts().size(), 3u);
    person.shoot(QStringLiteral("posts_drafts_list"));
    PostsListTile *trip = drafts->tile(kTripDraft);
    ASSERT_TRUE(trip && scrollIntoReach(person, draftsRoadScroller(trip), trip));
    // Aims at the title, 8 pixels from its left edge and halfway down: a title at (60, 10) that is
    // 20 high gives (68, 20). geometry() is relative to the title's parent, so the sum holds while
    // the title lies directly in the tile.
    ASSERT_TRUE(person.clickWhenSteady(
        trip, [&]() -> std::optional<QPoint> {
            if (!trip->isVisible())
                return std::nullopt;
            const QRect title = trip->title()->geometry();
            return person.pointOf(trip, title.topLeft() + QPoint(8, title.height() / 2));
        },
        "the trip's draft"));
    PostEditorScreen *editor = nullptr;
    // Dereferences the editor, so the wait below calls it only after `editor &&` has passed.
    const auto showsText = [&] {
        for (QPlainTextEdit *field : editor->findChildren<QPlainTextEdit *>())
            if (field->isVisible() && field->toPlainText() == kTripText)
                return true;
        return false;
    };
    ASSERT_TRUE(processEventsUntil([&] {
        editor = visibleOne<PostEditorScreen>(window);
        return editor && pageSettled(editor) && showsText();
    }, 15000)) << "the draft did not open in the editor with its text";
    // A new post holding the same words would pass the text check; the key proves that the draft
    // itself is being continued.
    EXPECT_EQ(editor->session().draftKey(), kTripDraft);
    person.shoot(QStringLiteral("posts_drafts_editor"));
    ASSERT_TRUE(draftsRoadLeave(person, editor)) << "the editor stayed";
    // The same list page is expected back from under the editor, with the draft still in it:
    // opening and leaving must not use it up. The tile is asked for anew, not taken from `trip`.
    ASSERT_TRUE(processEventsUntil([&] { return drafts->isVisible() && !drafts->loading() && drafts->tile(kTripDraft); }, 15000))
        << "the drafts did not come back";
    ASSERT_TRUE(draftsRoadLeave(person, drafts)) << "the drafts stayed";

    // "Загруженные файлы": the free scan deleted.
    ASSERT_TRUE(processEventsUntil([&] { return settings->isVisible() && pageSettled(settings); }, 10000));
    ASSERT_TRUE(draftsRoadRow(person, settings, "posts-settings-media-library", "«Загруженные файлы»"));
    PostsMediaLibraryScreen *library = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        library = visibleOne<PostsMediaLibraryScreen>(window);
        return library && !library->loading() && library->tile(kFreeScan) && pageSettled(library);
    }, 15000)) << "«Загруженные файлы» showed no files";
    person.shoot(QStringLiteral("posts_library_list"));
    PostsListTile *scan = library->tile(kFreeScan);
    ASSERT_TRUE(scrollIntoReach(person, draftsRoadScroller(scan), scan));
    ASSERT_TRUE(clickWidget(person, scan->trailing(), "«Удалить файл»"));
    ASSERT_TRUE(clickShown(person, window, QStringLiteral("posts-library-delete-confirm"), "«Удалить»"));
    // The tile's absence shows that the list dropped the file, the empty deleting() that no
    // deletion is still under way.
    ASSERT_TRUE(processEventsUntil([&] { return !library->tile(kFreeScan) && library->deleting().isEmpty(); }, 15000))
        << "the file stayed";
    // The route has a space, slashes and a colon, so it is encoded to stay one query value:
    // "DELETE%20%2Fapi%2Fposts%2Fmedia%2F%3Aid". It names the pattern with :id; the real id is in
    // the recorded path checked below.
    const std::optional<Json> asked = getFromTestServer(
        QStringLiteral("/__test/requests?route=") + QString::fromUtf8(QUrl::toPercentEncoding(QStringLiteral("DELETE /api/posts/media/:id"))));
    ASSERT_TRUE(asked);
    // Fatal, because the next line indexes the first request. Exactly one also rules out a
    // deletion sent twice.
    ASSERT_EQ((*asked)["requests"].size(), 1u);
    EXPECT_EQ((*asked)["requests"][0]["path"], "/api/posts/media/" + kFreeScan.toStdString());
    EXPECT_EQ(library->items().size(), 5u);
    person.shoot(QStringLiteral("posts_library_freed"));
    ASSERT_TRUE(draftsRoadLeave(person, library)) << "the library stayed";
    ASSERT_TRUE(draftsRoadLeave(person, settings)) << "the settings stayed";
}

} // namespace velmina::testing
