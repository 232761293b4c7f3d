/*
 * Sends files from the desktop into an open chat in two ways, a document through the file picker
 * and two photos by drag and drop, both passing through the send preview. What the chat shows is
 * compared with what the test server stored. The helpers count messages in the rows on display, so
 * the road takes counts beforehand and waits for them to grow by a known number. The chat may
 * therefore hold earlier messages.
 */
#include "app/road_folders_and_files.h"
#include "app/road_support.h"

#include "app/person_at_window.h"
#include "app/road_send_preview.h"

#include "models/message.h"
#include "state/app_state.h"
#include "ui/bubbles/bubble_row.h"
#include "ui/bubbles/bubble_row_renderer.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/composer/message_text_field.h"
#include "ui/message_list/message_list_view.h"
#include "support/test_support.h"
#include "utils/json.h"

#include <QtCore/QDir>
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
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace {


// The stored upload behind a sent message's file address.
std::optional<Json> storedUploadOf(const MessagePtr &message)
{
    // Only the last part of the path is used: "/uploads/a.png" gives "a.png", and a query after it
    // is dropped. A message without an address gives an empty name and ends with nullopt.
    const QString url = message->fileUrl.value_or(QString());
    const QString name = QUrl(url).path().section(QLatin1Char('/'), -1);
    if (name.isEmpty())
        return std::nullopt;
    return getFromTestServer(QStringLiteral("/__test/uploads/") + name);
}

// The user's own sent messages (not echoes) of a kind that the chat shows;
// an album row counts each of its pictures.
std::vector<MessagePtr> ownSentShown(AppState &state, ChatDetailScreen *chat, const QString &type)
{
    // Filled in the order of the rows, which the road relies on: new messages stand after those
    // counted before.
    std::vector<MessagePtr> found;
    MessageListView *list = chat->list();
    for (int i = 0; i < static_cast<int>(list->rows().size()); ++i)
        if (const BubbleRow *row = chat->bubbles().rowAt(i); row && row->inputs.message) {
            // A row without an album counts as its one message, while a row with an album of two
            // pictures adds two.
            const std::vector<MessagePtr> parts =
                row->inputs.album.empty() ? std::vector<MessagePtr>{row->inputs.message} : row->inputs.album;
            // A message whose id starts with "temp_" has not yet got its id from the server.
            // Counting it would end the wait before the upload was confirmed.
            for (const MessagePtr &message : parts)
                if (!message->id.startsWith(QStringLiteral("temp_")) && message->type == type && message->sender &&
                    message->sender->id == state.currentUserId())
                    found.push_back(message);
        }
    return found;
}

// The messages of the others that the chat shows.
int othersShown(AppState &state, ChatDetailScreen *chat)
{
    // Rows whose message has no sender are left out, as they cannot be told to be someone's
    // answer.
    int count = 0;
    MessageListView *list = chat->list();
    for (int i = 0; i < static_cast<int>(list->rows().size()); ++i)
        if (const BubbleRow *row = chat->bubbles().rowAt(i); row && row->inputs.message && row->inputs.message->sender &&
                                                              row->inputs.message->sender->id != state.currentUserId())
            ++count;
    return count;
}

} // namespace

// The chat must be open and visible, and HOME must name a folder that can be written to, because
// the files to send are made there.
void filesFromTheDesktopRoad(PersonAtWindow &person, QWidget &window, AppState &state, ChatDetailScreen *chat)
{
    ASSERT_TRUE(chat && chat->isVisible());
    const QDir home(qEnvironmentVariable("HOME"));

    // A document chosen in the picker goes out as a file, and the server
    // keeps its bytes.
    const QString notesPath = home.filePath(QStringLiteral("road_notes.txt"));
    const QByteArray notes = "Notes for Boris, sent from the desktop\n";
    writeFile(notesPath, notes);
    // Both counts are taken before anything is sent. Boris's answers may come while the photos are
    // still on their way, so a later count could already include some.
    const std::size_t filesBefore = ownSentShown(state, chat, QStringLiteral("file")).size();
    const int answersBefore = othersShown(state, chat);
    ASSERT_TRUE(person.click(chat->composerField()));
    // The shortcut goes to the widget with the focus, so the click must have taken effect before
    // Ctrl+O is pressed.
    ASSERT_TRUE(processEventsUntil([&] { return QApplication::focusWidget() == static_cast<QWidget *>(chat->composerField()); }));
    person.press(Qt::Key_O, Qt::ControlModifier);
    QPointer<QFileDialog> picker;
    ASSERT_TRUE(processEventsUntil([&] {
        picker = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        // A visible dialog may not be on screen yet; keys are typed only after its native window
        // is exposed.
        return picker && picker->isVisible() && picker->windowHandle() && picker->windowHandle()->isExposed();
    })) << "Ctrl+O opened no file picker";
    {
        // The picker is a window of its own, so a second person types into it. The block ends that
        // person's life before the road returns to the main window.
        PersonAtWindow atPicker(*picker);
        atPicker.type(notesPath);
        atPicker.shoot(QStringLiteral("08j_document_picked"));
        atPicker.press(Qt::Key_Return);
        // A completion list that took the first Return lets the second through.
        if (!processEventsUntil([&] { return !picker || !picker->isVisible(); }, 1500))
            atPicker.press(Qt::Key_Return);
        ASSERT_TRUE(processEventsUntil([&] { return !picker || !picker->isVisible(); }, 3000)) << "the picker stayed open";
        // The focus does not have to come back by itself when the picker closes, so the main
        // window asks for it.
        window.windowHandle()->requestActivate();
    }
    // The document shows as a card in the send preview, sent from there.
    ASSERT_TRUE(sendThroughPreview(person, chat, QStringLiteral("08j_document_preview")));
    std::vector<MessagePtr> files;
    EXPECT_TRUE(processEventsUntil([&] {
        // The rows are laid out at once on each poll, so the count does not lag behind messages
        // that have already arrived.
        chat->list()->layoutNow();
        files = ownSentShown(state, chat, QStringLiteral("file"));
        return files.size() == filesBefore + 1;
    }, 20000)) << "the picked document never showed in the chat";
    person.shoot(QStringLiteral("08k_document_sent"));
    // back() is read only when the expected message is there; the failed wait above is not fatal.
    if (files.size() == filesBefore + 1) {
        const MessagePtr sent = files.back();
        EXPECT_EQ(sent->fileName.value_or(QString()), QStringLiteral("road_notes.txt"));
        const std::optional<Json> stored = storedUploadOf(sent);
        ASSERT_TRUE(stored) << "the server holds no upload for the document";
        EXPECT_EQ(stored->value("fileName", std::string()), "road_notes.txt");
        // The stored text is compared with the exact bytes written to disk, which shows that the
        // content arrived and not only the name.
        EXPECT_EQ(stored->value("text", std::string()), notes.toStdString()) << "the server got other bytes";
    }

    // Two photos dragged from the desktop and let go over the chat's
    // messages go out, and the server holds both.
    QStringList photos;
    for (const auto &[name, colour] : {std::pair{"road_drop_1.png", QColor(200, 40, 120)},
                                       std::pair{"road_drop_2.png", QColor(40, 160, 200)}}) {
        // Two plain pictures in different colours, so their files differ in content as well as in
        // name.
        QImage photo(300, 220, QImage::Format_RGB32);
        photo.fill(colour);
        const QString path = home.filePath(QString::fromLatin1(name));
        ASSERT_TRUE(photo.save(path, "PNG"));
        photos.append(path);
    }
    const std::size_t photosBefore = ownSentShown(state, chat, QStringLiteral("image")).size();
    MessageListView *list = chat->list();
    const QPoint over = person.pointOf(list->viewport());
    // The drop is aimed at a point and not at a widget, so something lying over the messages would
    // receive it instead.
    ASSERT_TRUE(person.reaches(list->viewport(), over)) << "the chat's messages are covered";
    // Used only for the failure message, to name the widget that would have been offered the drop.
    const auto dropTarget = [&]() -> std::string {
        // The window hands a drop to the deepest widget there that takes drops.
        for (QWidget *w = person.widgetAt(over); w; w = w->parentWidget())
            if (w->acceptDrops())
                return w->metaObject()->className();
        return "nothing";
    };
    EXPECT_TRUE(dropOnWindowAt(window, over, photos))
        << "the chat took no drop of two photos (offered to " << dropTarget() << ")";
    EXPECT_TRUE(sendThroughPreview(person, chat, QStringLiteral("08l_album_preview")));
    std::vector<MessagePtr> pictures;
    EXPECT_TRUE(processEventsUntil([&] {
        list->layoutNow();
        pictures = ownSentShown(state, chat, QStringLiteral("image"));
        // Two more than before, even if both photos share one album row, because ownSentShown
        // counts the pictures one by one.
        return pictures.size() == photosBefore + 2;
    }, 30000)) << "the dropped photos never showed in the chat";
    person.shoot(QStringLiteral("08l_photos_dropped"));
    // Starts at the old count, so only the new pictures are looked up: with 3 before and 5 now,
    // those at 3 and 4.
    for (std::size_t i = photosBefore; i < pictures.size(); ++i) {
        const std::optional<Json> stored = storedUploadOf(pictures[i]);
        EXPECT_TRUE(stored && stored->value("size", 0) > 0) << "the server holds no upload for a dropped photo";
    }
    // Boris answers each of the three, and the person reads his answers
    // in the open chat before going on.
    EXPECT_TRUE(processEventsUntil([&] {
        list->layoutNow();
        // One document and two photos make three answers. More are accepted, so an extra message
        // from the others does not fail the road.
        return othersShown(state, chat) >= answersBefore + 3;
    }, 20000)) << "Boris did not answer the document and the photos";
}

} // namespace velmina::testing
