/*
 * Follows two flat-coloured pictures from a drop on a chat, through the preview and the server's
 * stored history, to the copies the viewer writes to disk. ownAlbumShown yields the pair of
 * message ids that the later steps use, first to find the photos in the history and then to find
 * the tile to click. The two file names tie the stages together: they identify the sent row in the
 * chat and the saved copies in the downloads folder. The order matters, because a failed ASSERT
 * ends the road before a step that needs the state it checks.
 */
#include "app/road_album_download.h"

#include "app/person_at_window.h"
#include "app/road_send_preview.h"
#include "app/road_support.h"
#include "models/message.h"
#include "state/app_state.h"
#include "support/test_support.h"
#include "ui/bubbles/bubble_row.h"
#include "ui/bubbles/bubble_row_renderer.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/layout/overlay_host.h"
#include "ui/message_list/message_list_view.h"
#include "ui/widgets/file_viewer_screen.h"
#include "utils/json.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <map>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace album_download_road {

// Opens the chat from the list and also builds the path of the history request, so both look at
// the same conversation.
const QString kBorisChat = QStringLiteral("6650a1f0c0ffee00000000c1");

// The ids of one's own album row with both photos sent (the server's ids).
std::optional<std::pair<QString, QString>> ownAlbumShown(AppState &state, ChatDetailScreen *chat, const QString &first,
                                                         const QString &second)
{
    MessageListView *list = chat->list();
    list->layoutNow();
    for (int i = 0; i < static_cast<int>(list->rows().size()); ++i) {
        const BubbleRow *row = chat->bubbles().rowAt(i);
        // Exactly two entries are required before the album is indexed at 0 and 1.
        if (!row || row->inputs.album.size() != 2)
            continue;
        const MessagePtr &a = row->inputs.album[0];
        const MessagePtr &b = row->inputs.album[1];
        // An id that still starts with temp_ or upload_ keeps the caller waiting, since the
        // history is searched by these ids. A message without a file name reads as an empty string
        // and matches neither photo.
        const auto sentOwn = [&](const MessagePtr &m, const QString &name) {
            return m && m->sender && m->sender->id == state.currentUserId() && !m->id.startsWith(u"temp_") &&
                   !m->id.startsWith(u"upload_") && m->fileName.value_or(QString()) == name;
        };
        // Order counts: the same two photos in swapped places do not match, and the caller's wait
        // runs out.
        if (sentOwn(a, first) && sentOwn(b, second))
            return std::pair{a->id, b->id};
    }
    return std::nullopt;
}

} // namespace album_download_road

void albumDownloadRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    using namespace album_download_road;
    ChatDetailScreen *chat = openChatFromList(person, window, kBorisChat);
    ASSERT_TRUE(chat);
    // Qt takes an empty path as the current directory, so the pictures are written there when HOME
    // is not set.
    const QDir home(qEnvironmentVariable("HOME"));
    const QString first = QStringLiteral("road_own_album_1.png"), second = QStringLiteral("road_own_album_2.png");
    QStringList photos;
    // The colours differ so that the comparison at the end would notice copies saved under each
    // other's names.
    for (const auto &[name, colour] : {std::pair{first, QColor(230, 120, 30)}, std::pair{second, QColor(30, 120, 230)}}) {
        QImage photo(320, 240, QImage::Format_RGB32);
        photo.fill(colour);
        const QString path = home.filePath(name);
        ASSERT_TRUE(photo.save(path, "PNG"));
        photos.append(path);
    }
    // Both dropped onto the chat's messages and sent as one album.
    const QPoint over = person.pointOf(chat->list()->viewport());
    ASSERT_TRUE(dropOnWindowAt(window, over, photos)) << "the chat took no drop of two photos";
    ASSERT_TRUE(sendThroughPreview(person, chat, QStringLiteral("own_album_a_preview")));
    std::optional<std::pair<QString, QString>> album;
    // The lambda stores each look's result in album, so after a successful wait it holds both ids
    // and can be dereferenced below.
    ASSERT_TRUE(processEventsUntil([&] { return (album = ownAlbumShown(state, chat, first, second)).has_value(); }, 30000))
        << "the album never showed as sent";
    // The server keeps the two as one album, each in its place.
    const std::optional<QByteArray> history = storedBytesAt(QStringLiteral("/api/chats/") + kBorisChat + QStringLiteral("/messages"),
                                                            state.sessionToken().value_or(QString()));
    ASSERT_TRUE(history) << "the server gave no history of the chat";
    // With exceptions turned off, a malformed answer becomes a discarded value that is not an
    // array. The loop then runs over nothing and the size check below reports it.
    const Json stored = Json::parse(history->toStdString(), nullptr, false);
    std::map<QString, std::pair<QString, qint64>> placed;
    for (const Json &m : stored.is_array() ? stored : Json::array())
        if (const QString id = readText(m, {"_id", "id"}); id == album->first || id == album->second)
            placed[id] = {readText(m, {"mediaGroupId"}), readInt(m, {"mediaGroupIndex"}).value_or(-1)};
    // Checked before the lookups, because operator[] on a map would quietly add an empty entry for
    // an id that is absent.
    ASSERT_EQ(placed.size(), 2u) << "the server's history lacks the album's photos";
    // Two missing groups would compare equal on the next line, so the group must first be shown to
    // exist.
    EXPECT_FALSE(placed[album->first].first.isEmpty()) << "the server dropped the album's group";
    EXPECT_EQ(placed[album->first].first, placed[album->second].first);
    // A missing index was read as -1, so it cannot pass for the first place, which is 0.
    EXPECT_EQ(placed[album->first].second, 0);
    EXPECT_EQ(placed[album->second].second, 1);

    // Its first tile opens the viewer on the album.
    ASSERT_TRUE(person.clickWhenSteady(chat->list()->viewport(),
                                       [&] { return partOfMessage(person, chat, album->first, QStringLiteral("tile:0")); },
                                       "the album's first tile"));
    FileViewerScreen *viewer = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (viewer = visibleOne<FileViewerScreen>(window)) != nullptr; }))
        << "the viewer did not open";
    // Becomes null if the viewer is destroyed, so the closing check can still ask about it after
    // the back button is pressed.
    const QPointer<FileViewerScreen> shown(viewer);
    EXPECT_EQ(viewer->headerTitle(), QStringLiteral("1 из 2"));
    person.shoot(QStringLiteral("own_album_b_viewer"));

    // "Скачать все 2 фото" from the download dialog.
    const QString downloads = state.paths().downloadsDir();
    // A copy left from an earlier run would satisfy the existence check below without anything
    // having been saved.
    for (const QString &name : {first, second})
        ASSERT_FALSE(QFileInfo::exists(QDir(downloads).filePath(name))) << "already saved: " << name.toStdString();
    ASSERT_TRUE(clickWidget(person, viewer->downloadButton(), "the download button"));
    QWidget *all = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (all = visibleOne<QWidget>(window, QStringLiteral("download-all"))); }))
        << "the download dialog offers no \"Скачать все\"";
    person.shoot(QStringLiteral("own_album_c_download_dialog"));
    ASSERT_TRUE(clickWidget(person, all, "\"Скачать все 2 фото\""));
    OverlayHost *overlays = shown ? OverlayHost::of(shown.data()) : nullptr;
    ASSERT_TRUE(overlays);
    // The whole notice is compared, so the folder must be in native form: on Windows C:/a/b is
    // expected as C:\a\b.
    const QString saved = QStringLiteral("2 фото сохранено в ") + QDir::toNativeSeparators(downloads);
    // Kept outside the lambda so that a failure can quote the last text seen, which is empty when
    // no notice was up.
    QString said;
    EXPECT_TRUE(processEventsUntil([&] {
        SnackBar *snack = overlays->currentSnack();
        said = snack ? snack->text() : QString();
        return said == saved;
    }, 20000)) << "the viewer said \"" << said.toStdString() << "\"";
    person.shoot(QStringLiteral("own_album_d_saved"));
    // The folder it names holds both photos, as they were sent.
    for (const auto &[name, path] : {std::pair{first, photos[0]}, std::pair{second, photos[1]}}) {
        const QString copy = QDir(downloads).filePath(name);
        EXPECT_TRUE(QFileInfo::exists(copy)) << name.toStdString() << " is not in " << downloads.toStdString();
        // One pixel speaks for a picture of a single colour, and PNG keeps it exact: (230, 120,
        // 30) for the first. An unreadable copy gives an invalid colour, which differs from the
        // source's.
        EXPECT_EQ(QImage(copy).pixelColor(10, 10), QImage(path).pixelColor(10, 10)) << name.toStdString();
    }
    ASSERT_TRUE(clickWidget(person, viewer->backButton(), "the viewer's back button"));
    // Either outcome counts as closed: the viewer destroyed or merely hidden.
    EXPECT_TRUE(processEventsUntil([&] { return !shown || !shown->isVisible(); })) << "the viewer stayed";
}

} // namespace velmina::testing
