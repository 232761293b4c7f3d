/*
 * Minimises and restores the window twice and checks that the app notices: first a saved file that
 * was moved meanwhile must change its row in the downloads page, then a playing video must pause
 * and resume. The first part goes through the minimise helper; the second changes the window's
 * state itself, because it has to look at the player while the window is still down. The files are
 * made under the home and downloads folders of the run.
 */
#include "app/road_returning_to_the_app.h"

#include "app/person_at_window.h"
#include "app/road_media_bubbles.h"
#include "app/road_support.h"
#include "state/app_state.h"
#include "state/downloads/downloads_state.h"
#include "support/test_support.h"
#include "support/test_video.h"
#include "ui/bubbles/video_viewer_screen.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/shell/main_shell.h"
#include "ui/storage/downloads_screen.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtGui/QWindow>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

namespace velmina::testing {

namespace returning_road {

// Minimised and restored as a window manager does it: through the window's
// state, the application staying active all along.
bool minimiseAndRestore(QWidget &window)
{
    // The native window exists only once the widget has been given one, hence the check.
    QWindow *handle = window.windowHandle();
    if (!handle)
        return false;
    handle->setWindowState(Qt::WindowMinimized);
    // The change of state is only a request to the platform, so the visibility is awaited.
    // Restoring without this wait could leave the app with no minimised moment to return from.
    if (!processEventsUntil([&] { return handle->visibility() == QWindow::Minimized; }))
        return false;
    handle->setWindowState(Qt::WindowNoState);
    handle->requestActivate();
    return processEventsUntil([&] { return handle->visibility() != QWindow::Minimized; });
}

// The status line of the downloads row of that name, empty while unlisted.
QString rowStatus(DownloadsScreen *downloads, const QString &name)
{
    // The row is matched by its entryName property and skipped while hidden. An empty answer
    // therefore means not listed yet, which lets callers poll it.
    for (QWidget *row : downloads->findChildren<QWidget *>(QStringLiteral("downloads-row")))
        if (row->isVisible() && row->property("entryName") == name)
            if (auto *status = row->findChild<QLabel *>(QStringLiteral("downloads-status")))
                return status->text();
    return {};
}

} // namespace returning_road

void returningToTheAppRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    using namespace returning_road;

    // A file saved earlier, listed in "Загрузки" with its copy.
    const QString name = QStringLiteral("road_returning_plan.txt");
    // The folder may not exist yet, and writing the file does not depend on an earlier download
    // having made it.
    QDir().mkpath(state.paths().downloadsDir());
    const QString saved = QDir(state.paths().downloadsDir()).filePath(name);
    writeFile(saved, "The plan for coming back\n");
    // The history entry is recorded by hand, after the copy is on disk, so the page has both to
    // show. The task is run to its end before the page is opened.
    runTask(state.downloads().history().recordSaved(state.currentUserId(), name, std::nullopt, saved, std::nullopt));
    ASSERT_TRUE(openMenuRow(person, window, QStringLiteral("Загрузки")));
    DownloadsScreen *downloads = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        // The view is asked for as well, as the rows are of use only after it has loaded.
        downloads = visibleOne<DownloadsScreen>(window);
        return downloads && downloads->view() && downloads->view()->loaded();
    })) << "the downloads page did not open";
    ASSERT_TRUE(processEventsUntil([&] { return rowStatus(downloads, name) == QStringLiteral("Офлайн"); }))
        << "the saved file is not listed with its copy: " << rowStatus(downloads, name).toStdString();

    // Moved away outside the app while the window is minimised.
    const QString elsewhere = QDir(QDir::homePath()).filePath(QStringLiteral("moved_") + name);
    // QFile::rename does not overwrite, so a file left by an earlier run would make the move fail.
    QFile::remove(elsewhere);
    ASSERT_TRUE(QFile::rename(saved, elsewhere));
    ASSERT_TRUE(minimiseAndRestore(window)) << "the window did not minimise and come back";
    // Nothing inside the app touched the file, so the row can change only if its copy is looked
    // for again after the return.
    EXPECT_TRUE(processEventsUntil([&] { return rowStatus(downloads, name) == QStringLiteral("Копия недоступна"); }))
        << "after the return the row says: " << rowStatus(downloads, name).toStdString();
    person.shoot(QStringLiteral("returning_01_copy_gone"));
    // Going back and choosing the chats entry are done only if those controls are visible, since
    // the shell's layout decides which of them there is; the chat list is needed for the next
    // part.
    if (QWidget *back = visibleOne<QWidget>(window, QStringLiteral("downloads-back"))) {
        EXPECT_TRUE(clickWidget(person, back, "the downloads page's back button"));
    }
    if (MainShell *shell = visibleOne<MainShell>(window))
        if (QAbstractButton *chats = tabEntry(*shell, QStringLiteral("Чаты"))) {
            ASSERT_TRUE(clickWidget(person, chats, "the chats entry"));
        }

    // Boris's video plays in the viewer, and plays on after the return.
    const QString clipPath = QDir::home().filePath(QStringLiteral("road_returning_clip.mov"));
    // A small picture keeps the clip quick to make, while the least number of frames and bytes
    // keeps it from being trivially short.
    TestVideoSpec spec;
    spec.width = 160;
    spec.height = 120;
    spec.minFrames = 10;
    spec.minBytes = 20'000;
    ASSERT_TRUE(makeTestVideo(clipPath, spec)) << "no test video";
    QFile clip(clipPath);
    ASSERT_TRUE(clip.open(QIODevice::ReadOnly));
    const QByteArray clipBytes = clip.readAll();
    // The bytes are put on the server first, because the message sent below only refers to them by
    // path.
    ASSERT_TRUE(media_road::upload(QStringLiteral("road_returning_clip.mov"), clipBytes));
    ChatDetailScreen *page = openChatFromList(person, window, media_road::kBorisChat);
    ASSERT_TRUE(page);
    // Set before the tile is clicked, so the viewer opened from this page gets its player from
    // here.
    page->setVideoPlayerFactory([] { return std::unique_ptr<VideoPlayer>(new media_road::RoadVideoPlayer); });
    ASSERT_TRUE(media_road::fromBoris(Json{{"type", "video"},
                                           {"fileUrl", "/uploads/road_returning_clip.mov"},
                                           {"fileName", "road_returning_clip.mov"},
                                           {"size", clipBytes.size()}},
                                      QStringLiteral("видео")));
    // The tile's place is worked out again while waiting for it to be steady, as the new message
    // may still be moving the list.
    ASSERT_TRUE(person.clickWhenSteady(page->list()->viewport(),
                                       [&] { return media_road::partOf(person, page, "video", "video"); },
                                       "the video's tile"));
    // The viewer can close on its own during the waits, so each of them checks the pointer before
    // using it.
    QPointer<VideoViewerScreen> viewer;
    ASSERT_TRUE(processEventsUntil([&] { return (viewer = visibleOne<VideoViewerScreen>(window)) != nullptr; }))
        << "the viewer did not open";
    // An open viewer has no player at first; a click on its centre button before that would not
    // start the video.
    ASSERT_TRUE(processEventsUntil([&] { return viewer && viewer->session().player() != nullptr; }, 40000))
        << "the viewer never got ready";
    ASSERT_TRUE(person.clickWhenSteady(
        viewer, [&] { return std::optional(person.pointOf(viewer, viewer->centreButton().center().toPoint())); },
        "the viewer's centre button"));
    ASSERT_TRUE(processEventsUntil([&] { return viewer && viewer->session().isPlaying(); })) << "the video did not play";
    QWindow *handle = window.windowHandle();
    handle->setWindowState(Qt::WindowMinimized);
    // Checked before the window is restored, otherwise a video that had played all along would
    // pass the next check too.
    EXPECT_TRUE(processEventsUntil([&] { return viewer && !viewer->session().isPlaying(); }))
        << "the minimised window's video played on";
    handle->setWindowState(Qt::WindowNoState);
    handle->requestActivate();
    EXPECT_TRUE(processEventsUntil([&] { return viewer && viewer->session().isPlaying(); }))
        << "the video did not play again after the return";
    person.shoot(QStringLiteral("returning_02_video_plays_on"));
    if (viewer)
        if (auto *back = viewer->findChild<QToolButton *>(QStringLiteral("video-viewer-back"))) {
            EXPECT_TRUE(person.click(back));
        }
    EXPECT_TRUE(processEventsUntil([&] { return !viewer || !viewer->isVisible(); })) << "the viewer stayed";
    // The moved file lies outside the app's folders, so it is removed here.
    QFile::remove(elsewhere);
}

} // namespace velmina::testing
