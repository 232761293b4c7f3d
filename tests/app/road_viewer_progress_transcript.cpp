/*
 * Takes one window through three scenes in Boris's private chat: his picture opened full size, a
 * dropped file watched while it uploads, and a voice message whose transcription is refused. The
 * server is prepared through its /__test routes and one request made as Boris, then the window is
 * polled with processEventsUntil until it shows the result. The scenes share one ChatDetailScreen
 * and run in order; each closes the page, viewer or sheet it opened, because the next one clicks
 * in the same chat.
 */
#include "app/road_viewer_progress_transcript.h"

#include "app/person_at_window.h"
#include "app/road_send_preview.h"
#include "app/road_support.h"
#include "state/app_state.h"
#include "support/test_support.h"
#include "ui/bubbles/bubble_row_renderer.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/chat/chat_header.h"
#include "ui/chat/message_action_popup.h"
#include "ui/chat/voice_transcription_sheet.h"
#include "ui/chat_info/chat_info_screen.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/message_list/message_list_view.h"
#include "ui/widgets/avatar_viewer.h"
#include "ui/widgets/profile_header.h"

#include <QtCore/QBuffer>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QMimeData>
#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtGui/QDropEvent>
#include <QtGui/QImage>
#include <QtGui/QWindow>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslConfiguration>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace viewer_progress_transcript_road {

// The chat id is a QString because the window's helpers take it, and is converted where it goes
// into a Json body. The user ids are std::string because they are used only in such bodies.
const QString kBorisPrivate = QStringLiteral("6650a1f0c0ffee00000000c1");
const std::string kBorisWireId = "6650a1f0c0ffee0000000002";
const std::string kAnnaWireId = "6650a1f0c0ffee0000000001";

// A request of Boris's own to the run's server (his profile), with a token
// the server mints for him; true when it answered 200.
bool postAsBoris(const QString &path, const Json &body)
{
    // The token is minted for Boris's id, so the request that carries it is made as him whoever is
    // signed in at the window. Without a token the function gives false and sends nothing more.
    const std::optional<Json> minted = postToTestServer(QStringLiteral("/__test/token"), Json{{"userId", kBorisWireId}});
    if (!minted || !minted->contains("token"))
        return false;
    QNetworkAccessManager nam;
    QNetworkRequest request{QUrl(qEnvironmentVariable("VELMINA_API_ORIGIN") + path)};
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // The run's own CA is added to the default ones, not put in their place, and for this request
    // only. Without it a server certificate signed by that CA would fail the TLS handshake, and
    // the reply would end with an error.
    tls.setCaCertificates(tls.caCertificates() +
                          QSslCertificate::fromPath(qEnvironmentVariable("VELMINA_EXTRA_CA"), QSsl::Pem));
    request.setSslConfiguration(tls);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("Authorization", "Bearer " + QByteArray::fromStdString(minted->value("token", std::string())));
    QNetworkReply *reply = nam.post(request, QByteArray::fromStdString(body.dump()));
    // The reply can finish only while events are processed, so the wait runs the event loop for at
    // most 10 seconds. A timeout counts as a failure even if no network error has been set yet.
    const bool answered = processEventsUntil([&] { return reply->isFinished(); }, 10000);
    const bool ok = answered && reply->error() == QNetworkReply::NoError;
    // The result is read before this, because aborting a request that still runs sets an error of
    // its own. The reply is a child of nam and is deleted first, while nam still exists.
    reply->abort();
    delete reply;
    return ok;
}

// A drag from the desktop let go at the window's point.
bool dropFilesAt(QWidget &window, QPoint point, const QStringList &paths)
{
    // The three events hold only a pointer to this data, so it has to outlive them. It does,
    // because sendEvent delivers each one before it returns.
    QMimeData data;
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls.append(QUrl::fromLocalFile(path));
    data.setUrls(urls);
    // The events go to the native window and not to a widget: Qt then finds the widget under the
    // point and passes them on, as with a drag from outside. The point is therefore in the
    // window's coordinates.
    QWindow *handle = window.windowHandle();
    QDragEnterEvent enter(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &enter);
    // An enter that stays unaccepted means nothing under the point takes these files, so neither a
    // move nor a drop follows.
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // The move starts out accepted with the action the enter settled on. A widget that doesn't
    // answer moves keeps the drag alive that way, and one that ignores the event still ends it.
    move.setDropAction(enter.dropAction());
    move.accept();
    QCoreApplication::sendEvent(handle, &move);
    if (!move.isAccepted())
        return false;
    // The button is already up when files are let go, hence NoButton here and LeftButton in the
    // two events before.
    QDropEvent drop(QPointF(point), Qt::CopyAction, &data, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(handle, &drop);
    return drop.isAccepted();
}

// The shown row that draws a file's progress card, and its layout.
std::shared_ptr<const BubbleRowLayout> shownUploadCard(ChatDetailScreen *chat, const QString &fileName)
{
    MessageListView *list = chat->list();
    // The layout is brought up to date first, because one index i is used below for both the
    // list's rows and the renderer's rows.
    list->layoutNow();
    for (int i = 0; i < static_cast<int>(list->rows().size()); ++i) {
        const BubbleRow *row = chat->bubbles().rowAt(i);
        // A message with no file name compares as an empty string, so it can't match the name
        // looked for.
        if (!row || !row->inputs.message || row->inputs.message->fileName.value_or(QString()) != fileName)
            continue;
        // A row with the right name but no card is passed over. Null therefore means either that
        // the file has no row yet or that its card is gone; the road waits first for a card and
        // later for null.
        auto layout = chat->bubbles().layoutAt(i, list->rows()[std::size_t(i)], list->viewport()->width());
        if (layout && layout->uploadCard)
            return layout;
    }
    return nullptr;
}

// Does nothing when the chat shows no back button. It returns void because a failed ASSERT leaves
// with a bare return, and that ends this helper only, not its caller.
void back(PersonAtWindow &person, ChatDetailScreen *chat)
{
    if (!chat->backButton()->isVisible())
        return;
    // Closing may hide the page or delete it. The QPointer turns null on deletion, so the wait
    // accepts both without touching a dead object.
    const QPointer<ChatDetailScreen> page(chat);
    ASSERT_TRUE(clickWidget(person, chat->backButton(), "the chat's back button"));
    EXPECT_TRUE(processEventsUntil([&] { return !page || !page->isVisible(); })) << "back did not close the chat";
}

} // namespace viewer_progress_transcript_road

void viewerProgressTranscriptRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    using namespace viewer_progress_transcript_road;
    (void)state;

    // Boris has a picture of himself.
    QImage face(240, 240, QImage::Format_RGB32);
    face.fill(QColor(60, 140, 90));
    QByteArray png;
    // The picture is encoded in memory: the buffer writes into png, which is filled once save
    // returns. It then travels as base64, since Json text can't carry raw bytes.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    face.save(&buffer, "PNG");
    const std::optional<Json> stored = postToTestServer(
        QStringLiteral("/__test/uploads"),
        Json{{"name", "boris_face.png"}, {"base64", png.toBase64().toStdString()}});
    ASSERT_TRUE(stored && stored->contains("url")) << "the server kept no picture";
    const std::string faceUrl = stored->value("url", std::string());
    ASSERT_TRUE(postAsBoris(QStringLiteral("/api/users/update"), Json{{"avatar", faceUrl}}))
        << "Boris could not set his picture";

    // His chat's information shows it, and a click on it opens it full size.
    ChatDetailScreen *chat = openChatFromList(person, window, kBorisPrivate);
    ASSERT_TRUE(chat);
    QWidget *title = chat->header()->infoArea();
    ASSERT_TRUE(clickWidget(person, title, "the chat header's title"));
    ChatInfoScreen *info = nullptr;
    // The page has to be visible and done loading before its parts are looked for.
    ASSERT_TRUE(processEventsUntil([&] {
        info = visibleOne<ChatInfoScreen>(window);
        return info && !info->isLoading();
    })) << "the chat header opened no chat information";
    // Taken while the page is alive, for the wait at its closing; info itself would dangle if the
    // page were deleted then.
    const QPointer<ChatInfoScreen> infoShown(info);
    ExpandingProfileAvatar *avatar = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        // Looked up again on each pass. A part that is missing or of another type comes out of the
        // cast as null, and the wait goes on.
        avatar = qobject_cast<ExpandingProfileAvatar *>(info->part(QStringLiteral("chat-info-avatar")));
        return avatar && avatar->isVisible();
    })) << "the information page shows no picture of Boris";
    // The aim is the centre of the avatar's box, not of the whole widget. It is passed as a
    // function, so the point can be measured again if the page is still moving.
    ASSERT_TRUE(person.clickWhenSteady(avatar, [&] { return std::optional(person.pointOf(avatar, avatar->boxRect().center().toPoint())); },
                                       "Boris's picture"));
    AvatarViewer *viewer = nullptr;
    // An empty picture rectangle means that the viewer is open but has nothing to show yet, so
    // being visible isn't enough.
    ASSERT_TRUE(processEventsUntil([&] {
        viewer = visibleOne<AvatarViewer>(window);
        return viewer && !viewer->pictureRect().isEmpty();
    })) << "the picture opened no viewer, or the viewer shows no picture";
    EXPECT_FALSE(viewer->showsError());
    person.shoot(QStringLiteral("viewer_progress_transcript_a_avatar_viewer"));
    const QPointer<AvatarViewer> viewerShown(viewer);
    ASSERT_TRUE(clickWidget(person, viewer->closeButton(), "the viewer's close button"));
    ASSERT_TRUE(processEventsUntil([&] { return !viewerShown || !viewerShown->isVisible(); })) << "the viewer stayed";
    ASSERT_TRUE(clickWidget(person, info->backButton(), "the information page's back button"));
    ASSERT_TRUE(processEventsUntil([&] { return !infoShown || !infoShown->isVisible(); })) << "back did not close the page";
    // Back to no picture, as the roads after this one knew him.
    EXPECT_TRUE(postAsBoris(QStringLiteral("/api/users/update"), Json{{"avatar", nullptr}}));

    // A file let go over the chat goes out slowly: its bubble shows the
    // progress card until the server has it.
    ASSERT_TRUE(postToTestServer(QStringLiteral("/__test/uploads/switch"), Json{{"slowUploadMs", 2500}}));
    // The name is also the key by which shownUploadCard finds the bubble, so it has to differ from
    // the names of other files in this chat.
    const QString fileName = QStringLiteral("road_slow_report.txt");
    const QString path = QDir(qEnvironmentVariable("HOME")).filePath(fileName);
    {
        // The inner block closes the file before it is dropped, so all 48 * 1024 = 49152 bytes are
        // written out by the time the chat reads it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QByteArray(48 * 1024, 'v'));
    }
    MessageListView *list = chat->list();
    const QPoint over = person.pointOf(list->viewport());
    // The drop goes to whatever lies at this point, so the message area has to be the thing there
    // and not something drawn over it.
    ASSERT_TRUE(person.reaches(list->viewport(), over)) << "the chat's messages are covered";
    ASSERT_TRUE(dropFilesAt(window, over, {path})) << "the chat took no dropped file";
    ASSERT_TRUE(sendThroughPreview(person, chat, QStringLiteral("viewer_progress_transcript_b_slow_file_preview")));
    std::shared_ptr<const BubbleRowLayout> card;
    // The predicate keeps the layout it found. The shared pointer holds that layout for the checks
    // below even if the row is laid out again meanwhile. This is an EXPECT, so the road goes on
    // without a card and the block below is skipped.
    EXPECT_TRUE(processEventsUntil([&] { return (card = shownUploadCard(chat, fileName)) != nullptr; }, 10000))
        << "the file's bubble shows no progress card";
    if (card) {
        // Only the presence of a percentage is checked, because its value depends on the moment
        // the card was caught.
        EXPECT_FALSE(card->uploadCard->percent.isEmpty());
        // "sent / total", the total as the upload counts it.
        EXPECT_TRUE(card->uploadCard->detail.contains(QStringLiteral(" / "))) << card->uploadCard->detail.toStdString();
        person.shoot(QStringLiteral("viewer_progress_transcript_c_upload_card"));
    }
    // Once the server has it, the card gives way to the file.
    EXPECT_TRUE(processEventsUntil([&] { return shownUploadCard(chat, fileName) == nullptr; }, 20000))
        << "the progress card stayed after the upload";
    // Sent only after the card has gone, and without slowUploadMs: the delay was there to keep the
    // card on screen long enough to be seen.
    EXPECT_TRUE(postToTestServer(QStringLiteral("/__test/uploads/switch"), Json::object()));
    QFile::remove(path);

    // Boris sends a voice message; its menu's "Расшифровать" opens the
    // transcription sheet, which on this desktop says the service is not
    // here and offers nothing.
    ASSERT_TRUE(postToTestServer(QStringLiteral("/__test/uploads"),
                                 Json{{"name", "road_transcript_voice.m4a"}, {"base64", QByteArray("sound").toBase64().toStdString()}}));
    // The same fields go into the stored message and into the socket event below, so the history
    // and the live message agree on type, file and duration.
    const Json fields{{"type", "voice"}, {"fileUrl", "/uploads/road_transcript_voice.m4a"}, {"fileName", "road_transcript_voice.m4a"},
                      {"duration", "0:03"}};
    const std::optional<Json> posted = postToTestServer(
        QStringLiteral("/__test/messages"),
        Json{{"chatId", kBorisPrivate.toStdString()}, {"senderId", kBorisWireId}, {"count", 1}, {"content", "голосовое"}, {"fields", fields}});
    ASSERT_TRUE(posted && posted->contains("ids") && (*posted)["ids"].size() == 1);
    // The id the server gave the stored message is reused in the event. It is also how voicePoint
    // picks out the right row.
    const std::string voiceId = textForm((*posted)["ids"][0]).toStdString();
    Json wire = fields;
    wire["_id"] = voiceId;
    wire["id"] = voiceId;
    wire["chatId"] = kBorisPrivate.toStdString();
    wire["sender"] = Json{{"_id", kBorisWireId}, {"username", "Boris Petrov"}};
    wire["content"] = "голосовое 1";
    wire["createdAt"] = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
    // The event is addressed to Anna's id, and args is an array that holds the message as its
    // single argument.
    ASSERT_TRUE(postToTestServer(QStringLiteral("/__test/socket/emit"),
                                 Json{{"userId", kAnnaWireId}, {"event", "receive_message"}, {"args", Json::array({wire})}}));
    // Gives the window's point at the centre of the voice bubble, or nothing while the row is
    // missing, not laid out, scrolled out of view or covered.
    const auto voicePoint = [&]() -> std::optional<QPoint> {
        list->layoutNow();
        for (int i = 0; i < static_cast<int>(list->rows().size()); ++i) {
            const BubbleRow *row = chat->bubbles().rowAt(i);
            if (!row || !row->inputs.message || row->inputs.message->id.toStdString() != voiceId)
                continue;
            const auto layout = chat->bubbles().layoutAt(i, list->rows()[std::size_t(i)], list->viewport()->width());
            if (!layout || layout->bubble.isEmpty())
                return std::nullopt;
            // The bubble's rectangle is relative to its row, so the row's corner is added. With a
            // row at (0, 500) and a bubble at (12, 4) sized 200 by 60, the centre is (112, 534) in
            // the viewport.
            const QPoint centre = layout->bubble.translated(list->rowRect(i).topLeft()).center().toPoint();
            if (!list->viewport()->rect().contains(centre) || !person.reaches(list->viewport(), person.pointOf(list->viewport(), centre)))
                return std::nullopt;
            return person.pointOf(list->viewport(), centre);
        }
        return std::nullopt;
    };
    ASSERT_TRUE(processEventsUntil([&] { return voicePoint().has_value(); }, 10000)) << "Boris's voice message is not in view";
    // The point is measured anew and not kept from the wait, so the click goes where the bubble is
    // now.
    person.rightClickAt(*voicePoint());
    MessageActionItem *transcribe = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        OverlayLayer *top = OverlayHost::of(chat) ? OverlayHost::of(chat)->topLayer() : nullptr;
        // Cleared on each pass, so an item found earlier, whose menu may be gone by now, is never
        // left in the pointer.
        transcribe = nullptr;
        for (MessageActionItem *item : top ? top->findChildren<MessageActionItem *>() : QList<MessageActionItem *>())
            if (item->isVisible() && item->label() == QStringLiteral("Расшифровать"))
                transcribe = item;
        return transcribe != nullptr;
    })) << "the voice message's menu has no \"Расшифровать\"";
    ASSERT_TRUE(clickWidget(person, transcribe, "\"Расшифровать\""));
    VoiceTranscriptionSheet *sheet = nullptr;
    // The sheet can be visible before it has its answer, so the wait is for the error text as
    // well.
    ASSERT_TRUE(processEventsUntil([&] {
        sheet = visibleOne<VoiceTranscriptionSheet>(window);
        return sheet && sheet->error().has_value();
    })) << "no transcription sheet, or it never said how it stands";
    EXPECT_EQ(*sheet->error(), QStringLiteral("Расшифровка недоступна на этом устройстве."));
    // No button of that name means that the sheet offers no way to start the transcription.
    EXPECT_EQ(sheet->button(QStringLiteral("Расшифровать")), nullptr);
    person.shoot(QStringLiteral("viewer_progress_transcript_d_transcription_unavailable"));
    const QPointer<VoiceTranscriptionSheet> sheetShown(sheet);
    auto *header = sheet->findChild<VelminaSheetHeader *>();
    ASSERT_TRUE(header && clickWidget(person, header->closeButton(), "the sheet's close button"));
    ASSERT_TRUE(processEventsUntil([&] { return !sheetShown || !sheetShown->isVisible(); })) << "the sheet stayed";
    back(person, chat);
}

} // namespace velmina::testing
