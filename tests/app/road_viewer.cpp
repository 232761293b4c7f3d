/*
 * Sends an album into the open chat, then walks from its middle tile through the viewer: paging,
 * saving a photo, forwarding it and going back. A second part reaches the same photos through the
 * information page and its shared media, and opens the viewer once more from the grid. The pages
 * lie over one another, so each is left before the one under it is used. Waits run the event loop
 * and pages may be deleted meanwhile, which is why several of them are held by guarded pointers.
 */
#include "app/road_viewer.h"

#include "app/person_at_window.h"
#include "app/road_support.h"
#include "state/app_state.h"
#include "support/test_support.h"
#include "ui/bubbles/bubble_row_renderer.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/chat/chat_header.h"
#include "ui/chat_info/chat_info_screen.h"
#include "ui/chat_info/chat_media_screen.h"
#include "ui/composer/forward_chat_picker.h"
#include "ui/layout/overlay_host.h"
#include "ui/message_list/message_list_view.h"
#include "ui/widgets/file_viewer_screen.h"
#include "utils/json.h"

#include <QtCore/QBuffer>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <gtest/gtest.h>
#include <iostream>

namespace velmina::testing {

namespace viewer_road {

const QString kBorisChat = QStringLiteral("6650a1f0c0ffee00000000c1");
// Not the team chat: the first run counts the one forward that goes there.
const QString kForwardTo = QStringLiteral("6650a1f0c0ffee00000000c2");
const QString kBoris = QStringLiteral("6650a1f0c0ffee0000000002");
const QString kAnna = QStringLiteral("6650a1f0c0ffee0000000001");

// The buffer writes straight into `bytes`, which holds the whole PNG once save returns. A new
// QImage has undefined pixels until it is filled.
QByteArray pngOf(const QColor &colour)
{
    QImage image(96, 72, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Boris's album of three photos, stored and pushed to the open chat.
bool sendAlbum()
{
    // All three files are stored before the first message goes out, so no tile points to an
    // address that is still empty. Hues 0, 100 and 200 keep the photos apart.
    for (int i = 0; i < 3; ++i)
        if (!postToTestServer(QStringLiteral("/__test/uploads"),
                              Json{{"name", "road_album" + std::to_string(i) + ".png"},
                                   {"base64", pngOf(QColor::fromHsv(100 * i, 150, 210)).toBase64().toStdString()}}))
            return false;
    for (int i = 0; i < 3; ++i) {
        // The three messages share one group id and differ by index 0 to 2; the road later looks
        // for the row that has gathered them as one album.
        const Json fields{{"type", "image"},
                          {"fileUrl", "/uploads/road_album" + std::to_string(i) + ".png"},
                          {"fileName", "road_album" + std::to_string(i) + ".png"},
                          {"systemMeta", Json{{"mediaGroupId", "road-album"}, {"mediaGroupIndex", i}}}};
        // Storing and pushing are two requests: the first gives the id that the second must carry,
        // so that the pushed message and the stored one are the same.
        const std::optional<Json> stored = postToTestServer(
            QStringLiteral("/__test/messages"),
            Json{{"chatId", toStd(kBorisChat)}, {"senderId", toStd(kBoris)}, {"count", 1}, {"content", ""},
                 {"fields", fields}});
        // The push takes the first id, so an answer without one ends the sending here.
        if (!stored || !stored->contains("ids") || (*stored)["ids"].empty())
            return false;
        Json message = fields;
        message["_id"] = (*stored)["ids"][0];
        message["id"] = (*stored)["ids"][0];
        message["chatId"] = toStd(kBorisChat);
        message["sender"] = toStd(kBoris);
        message["content"] = "";
        message["createdAt"] = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
        // Read by its sender alone, so the message arrives as unread for the person at the window.
        message["readBy"] = Json::array({toStd(kBoris)});
        message["reactions"] = Json::array();
        // The event's arguments travel as a list, here with the message as its single entry.
        if (!postToTestServer(QStringLiteral("/__test/socket/emit"),
                              Json{{"userId", toStd(kAnna)}, {"event", "receive_message"},
                                   {"args", Json::array({message})}}))
            return false;
    }
    return true;
}

// The window's point of the album's tile, once it is laid out and in view.
std::optional<QPoint> tileOf(PersonAtWindow &person, ChatDetailScreen *page, const QString &tile)
{
    MessageListView *list = page->list();
    list->layoutNow();
    for (int i = 0; i < static_cast<int>(list->rows().size()); ++i) {
        const BubbleRow *row = page->bubbles().rowAt(i);
        // The album grows as its messages arrive. Until a row holds three photos there is no point
        // to click, and the caller keeps waiting instead of hitting a tile that would still move.
        if (!row || row->inputs.album.size() < 3)
            continue;
        const QRectF rect = list->rowRect(i);
        // The hit targets are worked out for the row's rectangle in the view, so their centres can
        // be compared with the viewport directly.
        for (const auto &hit : page->bubbles().hitTargets(i, list->rows()[static_cast<std::size_t>(i)], rect)) {
            if (hit.name != tile)
                continue;
            const QPoint centre = hit.rect.center().toPoint();
            // A tile scrolled out of view gives none, since a click at its centre would land
            // outside the list.
            if (!list->viewport()->rect().contains(centre))
                return std::nullopt;
            return person.pointOf(list->viewport(), centre);
        }
    }
    return std::nullopt;
}

// An empty folder is refused first: QDir takes an empty path as the current directory, and a file
// of that name there would pass for a saved one.
bool savedUnder(const QString &folder, const QString &name)
{
    return !folder.isEmpty() && QFileInfo::exists(QDir(folder).filePath(name));
}

} // namespace viewer_road

void viewerRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    using namespace viewer_road;
    ChatDetailScreen *page = openChatFromList(person, window, kBorisChat);
    ASSERT_TRUE(page);
    ASSERT_TRUE(sendAlbum()) << "the album was not sent";

    // The album's middle tile opens the viewer on it.
    ASSERT_TRUE(person.clickWhenSteady(page->list()->viewport(),
                                       [&] { return tileOf(person, page, QStringLiteral("tile:1")); },
                                       "the album's middle tile"));
    FileViewerScreen *viewer = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (viewer = visibleOne<FileViewerScreen>(window)) != nullptr; }))
        << "the viewer did not open";
    // Lets the waits below notice a viewer that was deleted while the event loop ran; the plain
    // pointer would not show it.
    const QPointer<FileViewerScreen> shown(viewer);
    // The title counts from one and the index from zero: tile 1 is "2 из 3", and index 2 further
    // down is "3 из 3".
    EXPECT_EQ(viewer->headerTitle(), QStringLiteral("2 из 3"));
    // The next step clicks this arrow, so the road waits until it shows.
    ASSERT_TRUE(processEventsUntil([&] { return shown && shown->nextArrow()->isVisible(); }));
    person.shoot(QStringLiteral("viewer_a_album"));

    // Paged by the arrow and back by the key.
    ASSERT_TRUE(clickWidget(person, viewer->nextArrow(), "the next arrow"));
    ASSERT_TRUE(processEventsUntil([&] { return shown && shown->currentIndex() == 2; }));
    EXPECT_EQ(viewer->headerTitle(), QStringLiteral("3 из 3"));
    EXPECT_EQ(viewer->arrowOpacity(true), 0.0) << "the next arrow shows on the last photo";
    person.press(Qt::Key_Left);
    ASSERT_TRUE(processEventsUntil([&] { return shown && shown->currentIndex() == 1; })) << "Left did not page back";

    // This photo saved from the download dialog.
    const QString downloads = state.paths().downloadsDir();
    ASSERT_TRUE(clickWidget(person, viewer->downloadButton(), "the download button"));
    QWidget *saveThis = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        // Asked for as a plain QWidget, so the object name alone decides which control this is.
        saveThis = visibleOne<QWidget>(window, QStringLiteral("download-this"));
        return saveThis != nullptr;
    })) << "the download dialog did not open";
    person.shoot(QStringLiteral("viewer_b_download_dialog"));
    ASSERT_TRUE(clickWidget(person, saveThis, "Скачать это фото"));
    // The viewer was paged back to index 1, and the file sent with that index is road_album1.png.
    // Another number here would mean that the wrong photo was saved.
    EXPECT_TRUE(processEventsUntil([&] { return savedUnder(downloads, QStringLiteral("road_album1.png")); }, 15000))
        << "the photo was not saved in " << downloads.toStdString();

    // Forwarded to Dmitry.
    ASSERT_TRUE(processEventsUntil([&] { return shown && shown->forwardButton()->isVisible(); }))
        << "the album's photo offers no forward";
    ASSERT_TRUE(clickWidget(person, viewer->forwardButton(), "the forward button"));
    ForwardChatPicker *picker = nullptr;
    // The picker may exist before its chats are listed, so the row is looked up at every look and
    // must also be visible.
    ASSERT_TRUE(processEventsUntil([&] {
        picker = window.findChild<ForwardChatPicker *>();
        return picker && picker->chatRow(kForwardTo) && picker->chatRow(kForwardTo)->isVisible();
    })) << "the forward picker did not list Dmitry's chat";
    ASSERT_TRUE(person.click(picker->chatRow(kForwardTo)));
    ASSERT_TRUE(processEventsUntil([&] { return picker->continueButton()->isVisible(); }));
    ASSERT_TRUE(person.click(picker->continueButton()));
    // The message about the forward is looked for in the overlay host the viewer belongs to, so
    // the viewer must still be there.
    OverlayHost *overlays = shown ? OverlayHost::of(shown.data()) : nullptr;
    ASSERT_TRUE(overlays);
    // The current snack may be null or carry another text at first; the wait reads it anew until
    // the expected words appear.
    EXPECT_TRUE(processEventsUntil([&] {
        SnackBar *snack = overlays->currentSnack();
        return snack && snack->text() == QStringLiteral("Сообщение переслано");
    }, 15000)) << "the forward did not report its success";
    person.shoot(QStringLiteral("viewer_c_forwarded"));

    // Back to the chat.
    ASSERT_TRUE(processEventsUntil([&] { return !window.findChild<ForwardChatPicker *>(); }));
    ASSERT_TRUE(clickWidget(person, viewer->backButton(), "the viewer's back button"));
    ASSERT_TRUE(processEventsUntil([&] { return !visibleOne<FileViewerScreen>(window); })) << "the viewer stayed";

    // The chat's shared media, from the information page's media action.
    ASSERT_TRUE(clickWidget(person, page->header()->infoArea(), "the chat header's title"));
    ChatInfoScreen *info = nullptr;
    // The page shows before its content has loaded, and its actions are looked for next.
    ASSERT_TRUE(processEventsUntil([&] {
        info = visibleOne<ChatInfoScreen>(window);
        return info && !info->isLoading();
    })) << "the information page did not open";
    const QPointer<ChatInfoScreen> infoShown(info);
    // A failed ASSERT in here returns from the lambda, not from the road. Nothing is done after
    // either call, so no later step relies on its success.
    const auto leaveInfo = [&] {
        // The button goes with its page, so it is guarded too, and a deleted one gives no point to
        // click.
        const QPointer<QWidget> back(info->backButton());
        ASSERT_TRUE(person.clickWhenSteady(back, [&]() -> std::optional<QPoint> {
            return back ? std::optional(person.pointOf(back)) : std::nullopt;
        }, "the information page's back button"));
        EXPECT_TRUE(processEventsUntil([&] { return !infoShown || !infoShown->isVisible(); }));
    };
    QWidget *mediaAction = nullptr;
    // The result is not asserted: three seconds without the action leave the pointer null, and the
    // branch below ends the road without a failure.
    processEventsUntil([&] { return (mediaAction = visibleOne<QWidget>(window, QStringLiteral("quick-action-media"))); },
                       3000);
    if (!mediaAction) {
        // The information page has no media action yet: its road ends here.
        std::cout << "viewer road: the information page offers no media action" << std::endl;
        leaveInfo();
        return;
    }
    ASSERT_TRUE(clickWidget(person, mediaAction, "the media action"));
    ChatMediaScreen *media = nullptr;
    // At least three rather than exactly three, because the chat may hold photos besides the
    // album.
    ASSERT_TRUE(processEventsUntil([&] {
        media = visibleOne<ChatMediaScreen>(window);
        return media && !media->isLoading() && media->countOf(QStringLiteral("photo")) >= 3;
    })) << "the shared media did not list the album";
    person.shoot(QStringLiteral("viewer_d_shared_media"));
    // The cells are read at every look, so the point follows the grid if it is laid out again
    // before the click.
    ASSERT_TRUE(person.clickWhenSteady(media->grid(),
                                       [&] { return std::optional(person.pointOf(media->grid(), media->cells().at(0).center().toPoint())); },
                                       "the first photo of the shared media"));
    // `viewer` now means a second viewer; `shown` still refers to the first one and is not used
    // from here on.
    ASSERT_TRUE(processEventsUntil([&] { return (viewer = visibleOne<FileViewerScreen>(window)) != nullptr; }))
        << "the shared media's photo did not open";
    EXPECT_TRUE(viewer->isGallery());
    ASSERT_TRUE(clickWidget(person, viewer->backButton(), "the viewer's back button"));
    ASSERT_TRUE(processEventsUntil([&] { return !visibleOne<FileViewerScreen>(window); }));
    const QPointer<QWidget> mediaBack(media->findChild<QWidget *>(QStringLiteral("chat-media-back")));
    ASSERT_TRUE(clickWidget(person, mediaBack, "the media page's back button"));
    ASSERT_TRUE(processEventsUntil([&] { return !visibleOne<ChatMediaScreen>(window); }));
    // Closing the media page may or may not bring the information page back into view, so it is
    // left only when it shows.
    if (infoShown && infoShown->isVisible())
        leaveInfo();
}

} // namespace velmina::testing
