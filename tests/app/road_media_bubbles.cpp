/*
 * Plays Boris's side through the test server and the user's side through clicks, and checks what
 * his media messages do in the open chat. For each message the server first gets any file it
 * names, then the message is stored and pushed to the user's socket. partOf() turns a named part
 * of a painted row into a window point, and it is polled until that part is in view. The cache is
 * cleared before the chat is opened, so the poster checks start after that. The video, file and
 * location checks end at an observable result: playback, a saved file or a recorded link.
 */
#include "app/road_media_bubbles.h"

#include "app/road_support.h"

#include "app/person_at_window.h"
#include "platform/video_player.h"
#include "services/voice_playback.h"
#include "state/app_state.h"
#include "support/test_support.h"
#include "support/test_video.h"
#include "ui/bubbles/bubble_row_renderer.h"
#include "ui/bubbles/video_viewer_screen.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/chats/chat_rows_view.h"
#include "ui/chats/chats_tab.h"
#include "ui/message_list/message_list_view.h"
#include "ui/shell/main_shell.h"
#include "ui/storage/memory_cache_settings_screen.h"
#include "utils/json.h"

#include <QtCore/QDateTime>
#include <iostream>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QUrlQuery>
#include <QtGui/QDesktopServices>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslConfiguration>
#include <QtWidgets/QToolButton>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace media_road {

// The header's extern declaration gives this constant external linkage, so other roads can use it.
// Without that declaration a const at namespace scope would stay private to this source file, as
// kBoris below does.
const QString kBorisChat = QStringLiteral("6650a1f0c0ffee00000000c1");
const QString kBoris = QStringLiteral("6650a1f0c0ffee0000000002");


// The bytes travel as base64 because a JSON string cannot carry arbitrary binary data. The result
// is true once the server has given an answer.
bool upload(const QString &name, const QByteArray &bytes)
{
    return postToTestServer(QStringLiteral("/__test/uploads"),
                        Json{{"name", toStd(name)}, {"base64", bytes.toBase64().toStdString()}})
        .has_value();
}

const QString kAnna = QStringLiteral("6650a1f0c0ffee0000000001");

// Works in two steps: the server stores the message and returns its id, then the same message is
// pushed as a socket event. Without an id nothing is pushed and the result is false, so the chat
// never gets a message that the server could not name.
bool fromBoris(const Json &fields, const QString &content)
{
    const std::optional<Json> stored = postToTestServer(
        QStringLiteral("/__test/messages"),
        Json{{"chatId", toStd(kBorisChat)}, {"senderId", toStd(kBoris)}, {"count", 1}, {"content", toStd(content)},
             {"fields", fields}});
    if (!stored || !stored->contains("ids") || (*stored)["ids"].empty())
        return false;
    // The pushed message is built from the same fields and the id just returned, so the stored and
    // the pushed form stand for one message. The keys set below replace fields of the same name.
    Json message = fields;
    message["_id"] = (*stored)["ids"][0];
    message["id"] = (*stored)["ids"][0];
    message["chatId"] = toStd(kBorisChat);
    message["sender"] = toStd(kBoris);
    // A content of "voice" is sent to the store with a count of 1 and pushed as "voice 1".
    message["content"] = toStd(content + QStringLiteral(" 1"));
    message["createdAt"] = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
    message["readBy"] = Json::array({toStd(kBoris)});
    message["reactions"] = Json::array();
    // The event goes to Anna's socket, while the sender and the only reader so far are Boris. To
    // her it is therefore an incoming message that she has not read.
    return postToTestServer(QStringLiteral("/__test/socket/emit"),
                        Json{{"userId", toStd(kAnna)}, {"event", "receive_message"}, {"args", Json::array({message})}})
        .has_value();
}




// Goes through the rows in list order and takes the first part with the given name in a row of the
// given type. An empty result means "not yet" as much as "not there", which is why callers poll
// it.
std::optional<QPoint> partOf(PersonAtWindow &person, ChatDetailScreen *page, const QString &type, const QString &target,
                             std::shared_ptr<const BubbleRowLayout> *layoutOut)
{
    MessageListView *list = page->list();
    for (int i = 0; i < static_cast<int>(list->rows().size()); ++i) {
        // Rows without a message have no type to compare and are passed over.
        const BubbleRow *row = page->bubbles().rowAt(i);
        if (!row || !row->inputs.message || row->inputs.message->type != type)
            continue;
        const QRectF rect = list->rowRect(i);
        for (const auto &hit : page->bubbles().hitTargets(i, list->rows()[static_cast<std::size_t>(i)], rect)) {
            if (hit.name != target)
                continue;
            const QPoint centre = hit.rect.center().toPoint();
            // A part out of view ends the search instead of moving on to another row of the same
            // type, so a click cannot land on a different message. In a viewport 600 high, a
            // centre at y 600 is already outside.
            if (!list->viewport()->rect().contains(centre))
                return std::nullopt;
            // Written only on success, and laid out at the viewport's present width. After an
            // empty result the caller's pointer is what it was before.
            if (layoutOut)
                *layoutOut = page->bubbles().layoutAt(i, list->rows()[static_cast<std::size_t>(i)], list->viewport()->width());
            return person.pointOf(list->viewport(), centre);
        }
    }
    return std::nullopt;
}

} // namespace media_road

void mediaBubblesRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    using namespace media_road;
    // "Очистить кэш" first: the video Boris sends after it still gets its
    // poster.
    ASSERT_TRUE(openMenuRow(person, window, QStringLiteral("Память и кэш")));
    MemoryCacheSettingsScreen *memory = nullptr;
    // Waits for the figures as well as for the end of loading, since the page may be visible
    // before it has anything to show.
    ASSERT_TRUE(processEventsUntil([&] {
        memory = visibleOne<MemoryCacheSettingsScreen>(window);
        return memory && !memory->loading() && memory->stats();
    })) << "the storage page did not load";
    ASSERT_TRUE(clickWidget(person, visibleOne<QWidget>(window, QStringLiteral("memory-clear-cache")),
                            "\"Очистить кэш\""));
    QWidget *confirm = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (confirm = visibleOne<QWidget>(window, QStringLiteral("memory-clear-confirm"))); }))
        << "no clearing question";
    ASSERT_TRUE(clickWidget(person, confirm, "\"Очистить\""));
    // Both flags must be down before the page is left, so that the clearing is over when the new
    // media arrive.
    ASSERT_TRUE(processEventsUntil([&] { return !memory->clearing() && !memory->loading(); }));
    ASSERT_TRUE(clickWidget(person, visibleOne<QWidget>(window, QStringLiteral("memory-back")), "the page's back button"));
    if (MainShell *shell = visibleOne<MainShell>(window))
        if (QAbstractButton *chats = tabEntry(*shell, QStringLiteral("Чаты"))) {
            ASSERT_TRUE(clickWidget(person, chats, "the chats entry"));
        }
    const QString home = qEnvironmentVariable("HOME");
    // Boris sends a video and a voice note.
    const QString clipPath = QDir(home).filePath(QStringLiteral("road_clip.mov"));
    // Ten frames at least: a decoder gives nothing for a lone frame.
    TestVideoSpec spec;
    spec.width = 160;
    spec.height = 120;
    spec.minFrames = 10;
    spec.minBytes = 20'000;
    ASSERT_TRUE(makeTestVideo(clipPath, spec)) << "no test video";
    QFile clip(clipPath);
    ASSERT_TRUE(clip.open(QIODevice::ReadOnly));
    // The whole clip is kept in memory because it is needed twice: as the upload and for the size
    // given in Boris's message.
    const QByteArray clipBytes = clip.readAll();
    ASSERT_TRUE(upload(QStringLiteral("road_clip.mov"), clipBytes));
    // Filler bytes are enough for the voice note: the road clicks its play button but does not
    // wait for sound.
    ASSERT_TRUE(upload(QStringLiteral("road_voice.ogg"), QByteArray(2048, '\1')));
    ChatDetailScreen *page = openChatFromList(person, window, media_road::kBorisChat);
    ASSERT_TRUE(page);
    page->setVideoPlayerFactory([] { return std::unique_ptr<VideoPlayer>(new RoadVideoPlayer); });
    ASSERT_TRUE(fromBoris(Json{{"type", "voice"},
                               {"fileUrl", "/uploads/road_voice.ogg"},
                               {"duration", "0:03"},
                               {"waveform", Json::array({0.2, 0.6, 0.9, 0.5, 0.3, 0.7})}},
                          QStringLiteral("voice")));
    ASSERT_TRUE(fromBoris(Json{{"type", "video"},
                               {"fileUrl", "/uploads/road_clip.mov"},
                               {"fileName", "road_clip.mov"},
                               {"size", clipBytes.size()},
                               // A path of the sender's device: never opened here.
                               {"localFilePath", toStd(clipPath)}},
                          QStringLiteral("video")));
    // The video's tile, then its poster from the shared thumbnail cache.
    std::shared_ptr<const BubbleRowLayout> tile;
    // The poll that succeeds also fills in the tile's layout, which the poster checks below use.
    // On a timeout the branch takes a picture and describes the rows before it fails.
    if (!processEventsUntil([&] { return partOf(person, page, "video", "video", &tile).has_value(); }, 15000)) {
        person.shoot(QStringLiteral("11x_no_video_tile"));
        QStringList kinds;
        // Lists at most twelve rows as type and top edge. "video@-140" would mean that the row
        // exists but starts above the visible area.
        for (int i = 0; i < static_cast<int>(page->list()->rows().size()) && i < 12; ++i)
            if (const BubbleRow *row = page->bubbles().rowAt(i); row && row->inputs.message)
                kinds << row->inputs.message->type + "@" + QString::number(page->list()->rowRect(i).top());
        FAIL() << "the video's tile is not shown; the newest rows: " << kinds.join(", ").toStdString()
               << "; viewport " << page->list()->viewport()->height();
    }
    ASSERT_TRUE(tile);
    // The clip does exist at the local path named in the message, so opening that path would work
    // on this machine and go unnoticed. Only the source shows that the uploaded file was chosen.
    EXPECT_TRUE(tile->attachment.source.startsWith(u"/uploads/")) << "a wire local path was taken for the video";
    VideoPosterSource *posters = page->bubbles().videoPosters();
    ASSERT_TRUE(posters);
    // The tile asked the shared thumbnail cache for its poster while shown.
    EXPECT_TRUE(processEventsUntil([&] { return posters->loadsStarted() > 0; }, 10000))
        << "the video's tile asked for no poster";
    // Asks by the same source the tile uses. An entry may be known and still hold no picture, so
    // the image is tested too.
    EXPECT_TRUE(processEventsUntil([&] {
        const auto poster = posters->known(tile->attachment.source);
        return poster && !poster->image.isNull();
    }, 10000)) << "the host gave no frame for the video's poster";
    person.shoot(QStringLiteral("11a_video_and_voice"));

    // The voice note's play button reaches the app-wide player.
    ASSERT_TRUE(person.clickWhenSteady(page->list()->viewport(),
                                       [&] { return partOf(person, page, "voice", "voice-play"); },
                                       "the voice note's play button"));

    // The tile opens the viewer on the chat's navigator; it plays.
    ASSERT_TRUE(person.clickWhenSteady(page->list()->viewport(), [&] { return partOf(person, page, "video", "video"); },
                                       "the video's tile"));
    VideoViewerScreen *viewer = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (viewer = visibleOne<VideoViewerScreen>(window)) != nullptr; }))
        << "the viewer did not open";
    const QPointer<VideoViewerScreen> viewerShown(viewer);
    // The end of loading covers success and failure alike; the player test below tells them apart.
    // The viewer may also close while events run, hence the guarded pointer.
    EXPECT_TRUE(processEventsUntil([&] { return viewerShown && !viewerShown->session().loading(); }, 40000))
        << "the viewer never got ready";
    ASSERT_TRUE(viewerShown);
    person.shoot(QStringLiteral("11b_viewer_ready"));
    // Without a player the road records the viewer's error and carries on, so closing the viewer
    // is still tried.
    if (viewer->session().player()) {
        ASSERT_TRUE(person.clickWhenSteady(
            viewer, [&] { return std::optional(person.pointOf(viewer, viewer->centreButton().center().toPoint())); },
            "the viewer's centre button"));
        EXPECT_TRUE(processEventsUntil([&] { return viewerShown && viewerShown->session().isPlaying(); }, 10000))
            << "the video did not play";
        EXPECT_TRUE(viewer->session().playbackFile().has_value()) << "the video was not downloaded for playback";
    } else {
        ADD_FAILURE() << "the viewer shows: " << viewer->session().error().value_or(QString()).toStdString();
    }
    person.shoot(QStringLiteral("11c_viewer_playing"));
    // Copied before the click on the back button, because the session may be gone together with
    // the viewer afterwards.
    const std::optional<QString> playback = viewer->session().playbackFile();
    auto *back = viewer->findChild<QToolButton *>(QStringLiteral("video-viewer-back"));
    ASSERT_TRUE(back);
    ASSERT_TRUE(person.click(back));
    EXPECT_TRUE(processEventsUntil([&] { return !viewerShown || !viewerShown->isVisible(); })) << "the viewer stayed";
    // Closing the viewer has to remove its playback copy. The wait allows for a removal that comes
    // after the page is hidden, and it is skipped when there was no copy.
    if (playback) {
        EXPECT_TRUE(processEventsUntil([&] { return !QFile::exists(*playback); })) << "the playback copy stayed";
    }

    // Boris sends a file and his location.
    const QByteArray notes = "Boris's notes for the road\n";
    // The stored name and the shown name differ on purpose: the upload is road_boris_notes.txt,
    // the message says boris_notes.txt, and the saved file is looked for under the second.
    ASSERT_TRUE(upload(QStringLiteral("road_boris_notes.txt"), notes));
    ASSERT_TRUE(fromBoris(Json{{"type", "file"},
                               {"fileUrl", "/uploads/road_boris_notes.txt"},
                               {"fileName", "boris_notes.txt"},
                               {"size", notes.size()}},
                          QStringLiteral("заметки")));
    ASSERT_TRUE(fromBoris(Json{{"type", "location"},
                               {"location", {{"lat", "55.7558"}, {"lng", "37.6173"}, {"address", "Москва"}}}},
                          QStringLiteral("место")));
    RecordingLinkHandler links;
    // Qt calls the handler by the method name given here, so open() must stay invokable and take a
    // QUrl. Until it is unset, https links end up in the list and no browser starts.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &links, "open");
    ASSERT_TRUE(person.clickWhenSteady(page->list()->viewport(),
                                       [&] { return partOf(person, page, "location", "location"); },
                                       "the location card"));
    EXPECT_TRUE(processEventsUntil([&] { return !links.opened.isEmpty(); })) << "the map link was not handed on";
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    // front() must not be called on an empty list; a missing link has already been reported above.
    // Latitude 55.7558 and longitude 37.6173 have to arrive joined by a comma, in that order.
    if (!links.opened.isEmpty()) {
        EXPECT_EQ(QUrlQuery(links.opened.front()).queryItemValue(QStringLiteral("query")),
                  QStringLiteral("55.7558,37.6173"));
    }
    person.shoot(QStringLiteral("11d_file_and_location"));
    ASSERT_TRUE(person.clickWhenSteady(page->list()->viewport(), [&] { return partOf(person, page, "file", "file"); },
                                       "the file card"));
    const QString saved = QDir(state.paths().downloadsDir()).filePath(QStringLiteral("boris_notes.txt"));
    // Opens the file anew in each poll and compares all of it, because it may exist before it is
    // complete. With the first 10 of the 27 bytes written, the wait goes on.
    EXPECT_TRUE(processEventsUntil([&] {
        QFile file(saved);
        return file.open(QIODevice::ReadOnly) && file.readAll() == notes;
    }, 20000)) << "the file did not land in Downloads: " << saved.toStdString();
    person.shoot(QStringLiteral("11e_file_saved"));
}

} // namespace velmina::testing
