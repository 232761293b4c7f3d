/*
 * Sends a captioned photo, a short text file and a file of just over 24 MiB from one private chat,
 * then swaps the photo's picture while that upload is held on the test server. The sends from the
 * attach menu share one path: the entry, the system picker, the preview, then a wait until
 * newestShown finds the message among the chat's rows. The large file is also checked at the far
 * end, through the server's request log and its stored bytes. The first photo is kept to the end,
 * because the swap finds its bubble and its result by that message's id.
 */
#include "app/road_composer_files.h"

#include "app/person_at_window.h"
#include "app/road_send_preview.h"
#include "app/road_support.h"
#include "state/app_state.h"
#include "support/test_support.h"
#include "ui/bubbles/bubble_row_renderer.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/chat/message_action_popup.h"
#include "ui/composer/attach_menu.h"
#include "ui/composer/message_text_field.h"
#include "ui/layout/overlay_host.h"
#include "ui/message_list/message_list_view.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtGui/QImage>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace velmina::testing {

namespace composer_files_road {

const QString kBorisPrivate = QStringLiteral("6650a1f0c0ffee00000000c1");

// The newest message the chat shows that passes the test and has the
// server's id (an album row's pictures each count).
MessagePtr newestShown(ChatDetailScreen *chat, const std::function<bool(const Message &)> &wanted)
{
    MessageListView *list = chat->list();
    list->layoutNow();
    // Later matches overwrite earlier ones, so the last row that passes wins; this takes the rows
    // to run from oldest to newest. Null is returned when none passes.
    MessagePtr found;
    for (int i = 0; i < static_cast<int>(list->rows().size()); ++i)
        if (const BubbleRow *row = chat->bubbles().rowAt(i); row && row->inputs.message) {
            // An album row is judged by its pictures and any other row by its single message, so
            // one loop serves both.
            const std::vector<MessagePtr> parts =
                row->inputs.album.empty() ? std::vector<MessagePtr>{row->inputs.message} : row->inputs.album;
            // Ids starting with temp_ or upload_ belong to messages still on their way. Skipping
            // them means that a found message has been accepted by the server and its id can be
            // kept for later steps.
            for (const MessagePtr &message : parts)
                if (!message->id.startsWith(QStringLiteral("temp_")) && !message->id.startsWith(QStringLiteral("upload_")) &&
                    wanted(*message))
                    found = message;
        }
    return found;
}

// The window's point at the middle of the message's bubble, once a press
// there reaches the list.
std::optional<QPoint> bubblePoint(PersonAtWindow &person, ChatDetailScreen *chat, const QString &messageId)
{
    MessageListView *list = chat->list();
    list->layoutNow();
    for (int i = 0; i < static_cast<int>(list->rows().size()); ++i) {
        const BubbleRow *row = chat->bubbles().rowAt(i);
        // Only the row's leading message is compared, so another picture inside an album would not
        // be found by its id. The photo here has a row of its own.
        if (!row || !row->inputs.message || row->inputs.message->id != messageId)
            continue;
        const auto layout = chat->bubbles().layoutAt(i, list->rows()[std::size_t(i)], list->viewport()->width());
        if (!layout || layout->bubble.isEmpty())
            return std::nullopt;
        // The bubble's rectangle is relative to its row and has to be moved to the row's place. A
        // 200 by 100 bubble at (10, 4) in a row at (0, 300) has its middle at (110, 354).
        const QPoint centre = layout->bubble.translated(list->rowRect(i).topLeft()).center().toPoint();
        // A centre outside the viewport, or one covered by something else, gives no point, so a
        // caller's wait goes on until a press would land on the list.
        if (!list->viewport()->rect().contains(centre) ||
            !person.reaches(list->viewport(), person.pointOf(list->viewport(), centre)))
            return std::nullopt;
        return person.pointOf(list->viewport(), centre);
    }
    return std::nullopt;
}

// Writes a plain 360 by 240 PNG into the HOME directory, replacing one of the same name, and
// returns its path. An empty string means the save failed.
QString writePicture(const QString &name, QColor colour)
{
    const QString path = QDir(qEnvironmentVariable("HOME")).filePath(name);
    QImage picture(360, 240, QImage::Format_RGB32);
    picture.fill(colour);
    return picture.save(path, "PNG") ? path : QString();
}

} // namespace composer_files_road

void composerFilesRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    using namespace composer_files_road;
    const QString mine = state.currentUserId();
    // The sender may be absent, so it is tested before its id is read; a message without one never
    // counts as the user's own.
    const auto own = [&](const Message &message) { return message.sender && message.sender->id == mine; };
    // The two colours differ, so the shots before and after the swap can be told apart.
    const QString photoPath = writePicture(QStringLiteral("road_composer_photo.png"), QColor(220, 90, 40));
    const QString swapPath = writePicture(QStringLiteral("road_composer_swap.png"), QColor(40, 170, 110));
    ASSERT_FALSE(photoPath.isEmpty() || swapPath.isEmpty());
    const QString filePath = QDir(qEnvironmentVariable("HOME")).filePath(QStringLiteral("road_composer_notes.txt"));
    {
        // The inner block ends the QFile's life, which flushes and closes the file before the
        // picker and the upload read it.
        QFile file(filePath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("notes for Boris\n");
    }

    ChatDetailScreen *chat = openChatFromList(person, window, kBorisPrivate);
    ASSERT_TRUE(chat);

    // The text typed first goes with the photo as its caption (so the photo
    // stands in a row of its own, not in an album with earlier ones).
    const QString caption = QStringLiteral("Фото из меню");
    ASSERT_TRUE(person.click(chat->composerField()));
    person.type(caption);
    ASSERT_TRUE(chooseAttachEntry(person, window, chat, QStringLiteral("Фото")));
    PhotoModeSheet *sheet = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        sheet = visibleOne<PhotoModeSheet>(window);
        // The sheet counts as open only with both of its rows present, so front() below has
        // something to return.
        return sheet && sheet->rows().size() == 2;
    })) << "\"Фото\" opened no \"Отправка фото\" sheet";
    AttachMenuRow *single = sheet->rows().front();
    // Checked before the click, so a changed order of the rows fails here and not later as a photo
    // sent in another mode.
    ASSERT_EQ(single->text(), QStringLiteral("Одно фото"));
    person.shoot(QStringLiteral("composer_files_a_photo_mode_sheet"));
    ASSERT_TRUE(person.clickWhenSteady(single, [&] { return std::optional(person.pointOf(single)); }, "\"Одно фото\""));
    ASSERT_TRUE(pickInFileDialog(window, photoPath));
    ASSERT_TRUE(sendThroughPreview(person, chat, QStringLiteral("composer_files_b_photo_preview")));
    MessagePtr photo;
    // The caption tells this photo from other own pictures in the chat; a message without content
    // reads as an empty string and cannot match.
    ASSERT_TRUE(processEventsUntil([&] {
        photo = newestShown(chat, [&](const Message &m) {
            return own(m) && m.type == u"image" && m.content.value_or(QString()) == caption;
        });
        return photo != nullptr;
    }, 20000)) << "the photo from the attach menu never showed with its caption";
    EXPECT_TRUE(chat->composerField()->toPlainText().isEmpty()) << "the caption stayed in the composer";

    // A file through "Файл".
    ASSERT_TRUE(chooseAttachEntry(person, window, chat, QStringLiteral("Файл")));
    ASSERT_TRUE(pickInFileDialog(window, filePath));
    ASSERT_TRUE(sendThroughPreview(person, chat, QStringLiteral("composer_files_c_file_preview")));
    EXPECT_TRUE(processEventsUntil([&] {
        return newestShown(chat, [&](const Message &m) {
                   return own(m) && m.fileName.value_or(QString()) == u"road_composer_notes.txt";
               }) != nullptr;
    }, 20000)) << "the file from the attach menu never showed";
    person.shoot(QStringLiteral("composer_files_d_photo_and_file_sent"));

    // A file over the single request's limit goes in chunks, each over the
    // transport's own exchange: the server puts back together what was picked.
    const QString largePath = QDir(qEnvironmentVariable("HOME")).filePath(QStringLiteral("road_composer_archive.bin"));
    // Three chunks of 8 MiB make 25165824 bytes, and the extra 4321 force a fourth, short one. The
    // buffer may start uninitialized because the loop below writes every byte.
    QByteArray large(24 * 1024 * 1024 + 4321, Qt::Uninitialized);
    // The first term repeats every 256 bytes and the second shifts the pattern every 4099, so the
    // chunks differ from each other: at 8 MiB boundaries they start with 0, 254, 253 and 251.
    // Chunks joined in the wrong order would therefore fail the comparison of bytes.
    for (qsizetype i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>((i * 131 + i / 4099) & 0xff);
    {
        QFile file(largePath);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The full count is asserted, since a short write on a full disk would make the later size
        // checks fail for the wrong reason.
        ASSERT_EQ(file.write(large), large.size());
    }
    ASSERT_TRUE(chooseAttachEntry(person, window, chat, QStringLiteral("Файл")));
    ASSERT_TRUE(pickInFileDialog(window, largePath));
    ASSERT_TRUE(sendThroughPreview(person, chat, QStringLiteral("composer_files_c2_large_file_preview")));
    MessagePtr sentLarge;
    ASSERT_TRUE(processEventsUntil([&] {
        sentLarge = newestShown(chat, [&](const Message &m) {
            return own(m) && m.fileName.value_or(QString()) == u"road_composer_archive.bin";
        });
        return sentLarge != nullptr;
    }, 60000)) << "the large file never showed as sent";
    // The server's log holds each chunk's request: one upload's four, whole.
    const std::optional<Json> chunks = getFromTestServer(QStringLiteral("/__test/requests?route=POST%20%2Fapi%2Fupload%2Fchunk"));
    // Points into the answer held by chunks, which therefore has to outlive the loop. No answer
    // and an answer without the array both end in null.
    const Json *logged = chunks ? readArray(*chunks, {"requests"}) : nullptr;
    ASSERT_TRUE(logged) << "the server's log of chunks could not be read";
    // For each upload id: the chunk indexes seen and the sum of the body sizes. Grouping keeps
    // chunks of other uploads in the log from mixing with this one's.
    std::map<std::string, std::pair<std::set<std::string>, qint64>> uploads;
    for (const Json &request : *logged) {
        const std::string upload = request.value("query", Json::object()).value("uploadId", std::string());
        uploads[upload].first.insert(request.value("query", Json::object()).value("chunkIndex", std::string()));
        uploads[upload].second += request.value("bodyBytes", qint64(0));
    }
    // The indexes are query text, so they are compared as strings. A chunk sent twice leaves the
    // set as it is but raises the sum, so that upload would not pass.
    EXPECT_TRUE(std::any_of(uploads.begin(), uploads.end(), [&](const auto &upload) {
        return upload.second.first == std::set<std::string>{"0", "1", "2", "3"} && upload.second.second == large.size();
    })) << "the large file did not go in four chunks of 8 MiB at most";
    ASSERT_TRUE(sentLarge->fileUrl.has_value());
    // Only the path of the file's address is used, and the session token goes with the request.
    const std::optional<QByteArray> stored =
        storedBytesAt(QUrl(*sentLarge->fileUrl).path(), state.sessionToken().value_or(QString()));
    ASSERT_TRUE(stored.has_value()) << "the server gives no bytes for the large file";
    // Compared inside EXPECT_TRUE, so that a mismatch prints the two sizes and not the contents of
    // both arrays, as EXPECT_EQ would try to.
    EXPECT_TRUE(*stored == large) << "the server's copy of the large file is not what was picked: " << stored->size()
                                  << " bytes against " << large.size();
    QFile::remove(largePath);

    // "Поменять медиа" on the photo: the upload is held so the progress
    // shows, then the same message carries the new picture.
    ASSERT_TRUE(postToTestServer(QStringLiteral("/__test/fault"),
                                 Json{{"route", "POST /api/upload"}, {"afterRoute", true}, {"hold", true}}));
    const QString photoId = photo->id;
    ASSERT_TRUE(processEventsUntil([&] { return bubblePoint(person, chat, photoId).has_value(); }, 10000))
        << "the sent photo is not in view";
    person.rightClickAt(*bubblePoint(person, chat, photoId));
    MessageActionItem *replace = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        OverlayLayer *top = OverlayHost::of(chat) ? OverlayHost::of(chat)->topLayer() : nullptr;
        // Cleared on every round, so an item found in an earlier layer cannot be left over as a
        // dangling pointer.
        replace = nullptr;
        for (MessageActionItem *item : top ? top->findChildren<MessageActionItem *>() : QList<MessageActionItem *>())
            if (item->isVisible() && item->label() == QStringLiteral("Поменять медиа"))
                replace = item;
        return replace != nullptr;
    })) << "the own photo's menu has no \"Поменять медиа\"";
    ASSERT_TRUE(clickWidget(person, replace, "\"Поменять медиа\""));
    ASSERT_TRUE(pickInFileDialog(window, swapPath));
    ASSERT_TRUE(sendThroughPreview(person, chat, QStringLiteral("composer_files_e_replace_preview")));
    const auto progress = [&] { return visibleOne<QWidget>(window, QStringLiteral("replace-media-progress")); };
    // The hold set on the server keeps this upload open. The progress has to be seen and shot
    // before the release below, because afterwards it may vanish at once.
    EXPECT_TRUE(processEventsUntil([&] { return progress() != nullptr; }, 10000))
        << "no progress while the new picture uploads";
    person.shoot(QStringLiteral("composer_files_f_replace_progress"));
    ASSERT_TRUE(releaseWhenHeld(QStringLiteral("POST /api/upload"))) << "the new picture's upload never reached the server";
    EXPECT_TRUE(processEventsUntil([&] {
        // Looked up by the old id, so a new message with the new picture would not pass. The file
        // name is compared by its start, which leaves its ending free to change.
        const MessagePtr now = newestShown(chat, [&](const Message &m) { return m.id == photoId; });
        return !progress() && now && now->fileName.value_or(QString()).startsWith(u"road_composer_swap");
    }, 20000)) << "the photo's message never carried the new picture";
    person.shoot(QStringLiteral("composer_files_g_photo_replaced"));

    QFile::remove(photoPath);
    QFile::remove(swapPath);
    QFile::remove(filePath);
    // A wide window shows the chat beside the list, with no way back to take.
    if (!chat->backButton()->isVisible())
        return;
    // The chat may be deleted when it closes; the QPointer then reads as null, and the wait
    // accepts that as well as a hidden page.
    const QPointer<ChatDetailScreen> page(chat);
    ASSERT_TRUE(clickWidget(person, chat->backButton(), "the chat's back button"));
    EXPECT_TRUE(processEventsUntil([&] { return !page || !page->isVisible(); })) << "back did not close the chat";
}

} // namespace velmina::testing
