/*
 * Drives the window as a person would to put photos through the full-screen send preview. One
 * helper presses send on a preview that is already open; the long road picks a photo, drops its
 * location, crops, turns, draws on and filters it, captions it and sends it. The steps build on
 * each other: the size left by the crop is what the server's picture is measured against at the
 * end. The user's own photos are counted before the pick and after the send, so photos already in
 * the chat do not disturb the check. Pages and dialogs that can close during a wait are held in
 * QPointer.
 */
#include "app/road_send_preview.h"

#include "app/person_at_window.h"
#include "app/road_support.h"

#include "models/message.h"
#include "state/app_state.h"
#include "state/media/media_state.h"
#include "storage/indexed_message_store.h"
#include "ui/bubbles/bubble_row.h"
#include "ui/bubbles/bubble_row_renderer.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/composer/media_preview_header.h"
#include "ui/composer/media_preview_screen.h"
#include "ui/composer/message_text_field.h"
#include "ui/composer/photo_editor_page.h"
#include "ui/composer/photo_privacy_sheet.h"
#include "ui/layout/navigator.h"
#include "ui/message_list/message_list_view.h"
#include "ui/widgets/velmina_switch.h"
#include "support/test_photo.h"
#include "support/test_support.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtGui/QWindow>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslConfiguration>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QPlainTextEdit>
#include <algorithm>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace {

// The user's own sent photos the chat shows; an album row counts each of
// its pictures.
std::vector<MessagePtr> ownPhotosShown(AppState &state, ChatDetailScreen *chat)
{
    // Rows for which rowAt gives null are skipped, so the result follows what has been derived for
    // the list, not what the store holds. sendPreviewRoad calls layoutNow before each count for
    // that reason.
    std::vector<MessagePtr> found;
    MessageListView *list = chat->list();
    for (int i = 0; i < static_cast<int>(list->rows().size()); ++i)
        if (const BubbleRow *row = chat->bubbles().rowAt(i); row && row->inputs.message) {
            // An album row stands for several messages, so each picture is tested by itself. An
            // album of three own pictures, one of them still under a temp_ id, adds two.
            const std::vector<MessagePtr> parts =
                row->inputs.album.empty() ? std::vector<MessagePtr>{row->inputs.message} : row->inputs.album;
            for (const MessagePtr &message : parts)
                if (!message->id.startsWith(QStringLiteral("temp_")) && message->type == u"image" && message->sender &&
                    message->sender->id == state.currentUserId())
                    found.push_back(message);
        }
    return found;
}

// What a person and the app hold of the user's photos in the chat, for a
// failure to say why the photo did not count: the rows' state, each photo
// the store holds with its upload's status, and whether a row shows it.
std::string ownPhotosDescribed(AppState &state, ChatDetailScreen *chat)
{
    // Only reads the list and does not lay it out again, so the text describes the rows as they
    // were when the wait gave up.
    MessageListView *list = chat->list();
    const auto [first, last] = list->laidOutRows();
    // Each comparison adds 0 or 1, so a total below the row count tells that some rows have no
    // derived row yet.
    int derived = 0;
    for (int i = 0; i < static_cast<int>(list->rows().size()); ++i)
        derived += chat->bubbles().rowAt(i) != nullptr;
    QString text = QStringLiteral("rows %1, laid out %2..%3, derived %4; the store's own photos:")
                       .arg(list->rows().size())
                       .arg(first)
                       .arg(last)
                       .arg(derived);
    const std::vector<MessagePtr> shownPhotos = ownPhotosShown(state, chat);
    // Walks the store instead of the rows, so a photo that arrived but has no row still gets a
    // line.
    for (const MessagePtr &message : state.messageStore().messagesOf(chat->selection().chatId)) {
        // Temp ids are not left out here, unlike in ownPhotosShown: a photo still under its temp_
        // id is listed and reads "not shown".
        if (message->type != u"image" || !message->sender || message->sender->id != state.currentUserId())
            continue;
        const std::shared_ptr<const Json> upload = state.media().uploadEntryOf(message->id);
        const bool shown = std::any_of(shownPhotos.begin(), shownPhotos.end(),
                                       [&](const MessagePtr &photo) { return photo->id == message->id; });
        // The four texts go into one arg call, which fills all places in a single pass. Chained
        // calls would take a "%1" inside a caption or the upload's JSON for a place to fill.
        text += QStringLiteral("\n  %1 \"%2\" upload %3, %4")
                    .arg(message->id, message->content.value_or(QString()),
                         upload ? QString::fromStdString(upload->dump()) : QStringLiteral("none"),
                         shown ? QStringLiteral("shown") : QStringLiteral("not shown"));
    }
    return text.toStdString();
}

} // namespace

// Reports through its return value, since gtest's ASSERT macros need a function returning void.
// The caller has to check the result: a missing navigator gives false without adding a failure
// here.
bool sendThroughPreview(PersonAtWindow &person, ChatDetailScreen *chat, const QString &shot)
{
    Navigator *navigator = Navigator::of(chat);
    if (!navigator)
        return false;
    // Becomes null when the page is destroyed, which the closing wait below relies on.
    QPointer<MediaPreviewPage> page;
    const bool opened = processEventsUntil([&] {
        // Looked up anew on each pass; the cast gives null while some other page is on top, and
        // the wait goes on.
        page = qobject_cast<MediaPreviewPage *>(navigator->top());
        if (page)
            navigator->finishTransition();
        return page && page->isVisible() && !navigator->isTransitioning();
    }, 10000);
    if (!opened) {
        ADD_FAILURE() << "no send preview opened";
        return false;
    }
    if (!shot.isEmpty())
        person.shoot(shot);
    if (!person.click(page->sendButton()))
        return false;
    // Either sign counts as closed: the page is destroyed, or it is no longer the top one. The
    // null test comes first because the page may go while events run.
    const bool closed = processEventsUntil([&] {
        navigator->finishTransition();
        return !page || navigator->top() != page.data();
    }, 5000);
    if (!closed)
        ADD_FAILURE() << "the send preview stayed open after send";
    return closed;
}

// A failed ASSERT leaves only this function, so the remaining steps are skipped and the caller
// carries on with whatever page is open at that point.
void sendPreviewRoad(PersonAtWindow &person, QWidget &window, AppState &state, ChatDetailScreen *chat)
{
    ASSERT_TRUE(chat && chat->isVisible());
    // The file lands in the folder that HOME names. The same full path is typed into the picker,
    // and its file name is expected as the preview's title.
    const QString photoPath = QDir(qEnvironmentVariable("HOME")).filePath(QStringLiteral("road_trip.jpg"));
    // The crop checks below count on these 800 by 600 pixels, and the stroke's check on a fill
    // darker than white.
    QImage picture(800, 600, QImage::Format_RGB32);
    picture.fill(QColor(60, 140, 90));
    const QByteArray fixture = makeTestPhoto({.image = picture});
    // Without this the GPS check at the end would also pass for a photo that never had a location.
    ASSERT_TRUE(exifLayoutOf(fixture).contains(u"gps:")) << "the fixture carries a location";
    writeFile(photoPath, fixture);
    // Laid out first so that photos already in the chat are counted now and not mistaken for the
    // new one later.
    chat->list()->layoutNow();
    const std::size_t photosBefore = ownPhotosShown(state, chat).size();

    // Ctrl+O, the photo typed into the picker.
    ASSERT_TRUE(person.click(chat->composerField()));
    // Keys go to the widget with focus, so the shortcut waits until the composer has it.
    ASSERT_TRUE(processEventsUntil([&] { return QApplication::focusWidget() == static_cast<QWidget *>(chat->composerField()); }));
    person.press(Qt::Key_O, Qt::ControlModifier);
    QPointer<QFileDialog> picker;
    // The picker is a window of its own; it must be exposed on screen, not merely created, before
    // keys are sent to it.
    ASSERT_TRUE(processEventsUntil([&] {
        picker = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        return picker && picker->isVisible() && picker->windowHandle() && picker->windowHandle()->isExposed();
    })) << "Ctrl+O opened no file picker";
    {
        // A second person acts on the dialog's window, since the first one is tied to the main
        // window.
        PersonAtWindow atPicker(*picker);
        atPicker.type(photoPath);
        atPicker.press(Qt::Key_Return);
        // One Return may leave the picker open. After 1.5 seconds a second one is pressed, and
        // only then is an open picker a failure.
        if (!processEventsUntil([&] { return !picker || !picker->isVisible(); }, 1500))
            atPicker.press(Qt::Key_Return);
        ASSERT_TRUE(processEventsUntil([&] { return !picker || !picker->isVisible(); }, 3000)) << "the picker stayed open";
        // Asks for activation to return to the main window, where the following clicks and keys
        // go.
        window.windowHandle()->requestActivate();
    }

    // The preview opens over the chat.
    Navigator *navigator = Navigator::of(chat);
    ASSERT_TRUE(navigator);
    QPointer<MediaPreviewPage> page;
    ASSERT_TRUE(processEventsUntil([&] {
        page = qobject_cast<MediaPreviewPage *>(navigator->top());
        if (page)
            navigator->finishTransition();
        return page && page->isVisible() && !navigator->isTransitioning();
    }, 10000)) << "the picked photo opened no preview";
    EXPECT_EQ(page->header()->titleText(), QStringLiteral("road_trip.jpg"));
    ASSERT_TRUE(page->header()->photoDataButton()->isVisible()) << "no photo data action for a photo";
    person.shoot(QStringLiteral("09a_send_preview"));

    // The photo data sheet: the check finds the location; the camera data
    // is kept, the location stays removed.
    ASSERT_TRUE(person.click(page->header()->photoDataButton()));
    QPointer<PhotoPrivacySheet> sheet;
    // The sheet is searched for on each pass, and its results are read only once the check of the
    // file is over.
    ASSERT_TRUE(processEventsUntil([&] {
        sheet = window.findChild<PhotoPrivacySheet *>();
        return sheet && sheet->isVisible() && !sheet->isChecking();
    }, 10000)) << "the photo data sheet did not open or never finished its check";
    // Presence and emptiness are tested before front(), which must not be called on an empty list.
    ASSERT_TRUE(sheet->found() && !sheet->found()->empty() && sheet->found()->front().first == PhotoData::location)
        << sheet->subtitle().toStdString();
    ASSERT_TRUE(sheet->enabled());
    EXPECT_TRUE(sheet->kindRow(PhotoData::location)->control()->value()) << "the location is removed by default";
    // The point is handed over as a function, so it is worked out from the row when asked for and
    // not fixed in advance.
    ASSERT_TRUE(person.clickWhenSteady(sheet->kindRow(PhotoData::device), [&]() -> std::optional<QPoint> {
        return person.pointOf(sheet->kindRow(PhotoData::device));
    }, "the device row of the photo data sheet"));
    // A switch that is on means the data is removed, so turning this one off keeps the camera
    // data. The location's switch must stay on.
    ASSERT_TRUE(processEventsUntil([&] { return !sheet->kindRow(PhotoData::device)->control()->value(); }));
    EXPECT_TRUE(sheet->kindRow(PhotoData::location)->control()->value());
    person.shoot(QStringLiteral("09b_photo_data_sheet"));
    ASSERT_TRUE(person.click(sheet->doneButton()));
    ASSERT_TRUE(processEventsUntil([&] { return !sheet || !sheet->isVisible(); })) << "the sheet stayed open";
    // Still true with the device row off, because the location is yet to be removed.
    EXPECT_EQ(page->stripPhotoMetadata(), true);

    // The editor: the crop frame's right edge dragged in and a quarter
    // turn, then a stroke drawn across; "Готово" keeps each tool's work
    // and then the edit, whose copy takes the photo's place.
    ASSERT_TRUE(person.click(page->header()->editButton()));
    QPointer<PhotoEditorPage> editor;
    // Being on top is not enough: the photo must be loaded and the waiting text gone before the
    // tools are used.
    ASSERT_TRUE(processEventsUntil([&] {
        editor = qobject_cast<PhotoEditorPage *>(navigator->top());
        if (editor)
            navigator->finishTransition();
        // The page says it prepares until the photo is read.
        return editor && editor->isVisible() && !navigator->isTransitioning() && editor->isLoaded() &&
               editor->waitingText().isEmpty();
    }, 10000)) << "the editor did not open";
    EXPECT_FALSE(page->header()->editButton()->isEnabled()) << "the editor button while editing";
    ASSERT_TRUE(person.click(editor->toolButton(PhotoEditorPage::Tool::crop)));
    ASSERT_TRUE(processEventsUntil([&] { return editor->toolPanel() && editor->toolPanel()->isVisible(); }))
        << "the crop tool showed no settings";
    // The crop frame is measured in picture pixels, so untouched it equals the fixture's size.
    const QRectF whole = editor->cropRect();
    ASSERT_EQ(whole.size(), QSizeF(800, 600));
    // Picture points are turned into page points and then into window points. The drag runs from
    // picture point (800, 300) to (600, 300).
    const QPoint edge = person.pointOf(editor, editor->toPage(QPointF(whole.right(), whole.center().y())).toPoint());
    const QPoint inner = person.pointOf(editor, editor->toPage(QPointF(whole.right() - 200, whole.center().y())).toPoint());
    person.dragAt(edge, inner);
    // The target width is 600; the limit of 640 leaves room for the grab and the rounding of
    // screen points.
    ASSERT_TRUE(processEventsUntil([&] { return editor->cropRect().width() < 640; }))
        << "the frame is " << editor->cropRect().width() << " wide";
    EXPECT_EQ(editor->cropRect().height(), 600);
    ASSERT_TRUE(person.click(editor->panelButton(QStringLiteral("Поворот"))));
    // The quarter turn swaps the sides: a frame 610 wide and 600 high becomes 600 wide and 610
    // high. toAlignedRect widens fractions to whole pixels, and this size is compared with the
    // edited image and with the server's picture.
    const QSize cropped = editor->cropRect().toAlignedRect().size();
    EXPECT_EQ(cropped.width(), 600) << "the frame turned with the picture";
    person.shoot(QStringLiteral("09c_photo_editor_crop"));
    // While a tool is open this button keeps that tool's work and leaves the editor open; pressed
    // with no tool open, further down, it closes the editor.
    ASSERT_TRUE(person.click(editor->doneButton()));
    ASSERT_TRUE(processEventsUntil([&] { return editor->image().size() == cropped; }))
        << "the crop gave " << editor->image().width() << "x" << editor->image().height();

    ASSERT_TRUE(person.click(editor->toolButton(PhotoEditorPage::Tool::drawing)));
    ASSERT_TRUE(processEventsUntil([&] { return editor->panelButton(QStringLiteral("Линия")) != nullptr; }));
    ASSERT_TRUE(person.click(editor->panelButton(QStringLiteral("Линия"))));
    // A copy that later strokes do not change, kept to tell that the drag altered the image.
    const QImage undrawn = editor->image();
    // Taken from the cropped size, not from 800 by 600. At 600 wide the stroke runs from x 100 to
    // x 500 and passes through the middle.
    const QPointF mid(cropped.width() / 2.0, cropped.height() / 2.0);
    person.dragAt(person.pointOf(editor, editor->toPage(mid - QPointF(200, 0)).toPoint()),
                  person.pointOf(editor, editor->toPage(mid + QPointF(200, 0)).toPoint()));
    ASSERT_TRUE(processEventsUntil([&] { return editor->canUndo() && editor->image() != undrawn; }))
        << "the drag drew nothing";
    // The fill (60, 140, 90) has a lightness of 100 and white has 255, so a value above 200 means
    // the stroke covers this pixel.
    EXPECT_GT(editor->image().pixelColor(mid.toPoint()).lightness(), 200) << "a white line through the middle";
    person.shoot(QStringLiteral("09c_photo_editor_drawing"));
    // The other settings wait under "More"; with "Zoom" on a click on the
    // picture zooms in about it and draws nothing.
    const QImage drawn = editor->image();
    ASSERT_TRUE(person.click(editor->panelButton(QStringLiteral("More"))));
    ASSERT_TRUE(processEventsUntil([&] {
        return editor->moreShown() && editor->panelButton(QStringLiteral("Ластик"))->isVisible();
    })) << "\"More\" showed no second row";
    ASSERT_TRUE(person.click(editor->panelButton(QStringLiteral("Zoom"))));
    ASSERT_TRUE(processEventsUntil([&] { return editor->zoomMode(); }));
    person.clickAt(person.pointOf(editor, editor->toPage(mid).toPoint()));
    ASSERT_TRUE(processEventsUntil([&] { return editor->zoom() == 2; })) << "the click zoomed " << editor->zoom();
    EXPECT_EQ(editor->image(), drawn) << "the zoom's click drew";
    person.shoot(QStringLiteral("09c_photo_editor_zoom"));
    // Zoom mode is switched off again before the drawing is kept; afterwards the scale is expected
    // back at 1.
    ASSERT_TRUE(person.click(editor->panelButton(QStringLiteral("Zoom"))));
    ASSERT_TRUE(person.click(editor->doneButton()));
    ASSERT_TRUE(processEventsUntil([&] { return editor->tool() == PhotoEditorPage::Tool::none; }));
    EXPECT_EQ(editor->zoom(), 1);

    // A filter from the list, "Оригинал" first; "Готово" keeps the one chosen.
    ASSERT_TRUE(person.click(editor->toolButton(PhotoEditorPage::Tool::filters)));
    const QString blue = QStringLiteral("AddictiveBlue");
    // The entry is null until the list has been built, so it is tested before its visibility.
    ASSERT_TRUE(processEventsUntil([&] { return editor->filterEntry(blue) && editor->filterEntry(blue)->isVisible(); }))
        << "the filter list did not open";
    EXPECT_EQ(editor->filterEntries().front(), QStringLiteral("Оригинал"));
    ASSERT_TRUE(person.click(editor->filterEntry(blue)));
    ASSERT_TRUE(processEventsUntil([&] { return editor->filterEntry(blue)->isChecked(); }));
    person.shoot(QStringLiteral("09c_photo_editor_filters"));
    // Goes back to the original and then to the filter again, so that the last choice is the one
    // kept, not the first.
    ASSERT_TRUE(person.click(editor->filterEntry(QStringLiteral("Оригинал"))));
    ASSERT_TRUE(processEventsUntil([&] { return editor->filterEntry(QStringLiteral("Оригинал"))->isChecked(); }));
    ASSERT_TRUE(person.click(editor->filterEntry(blue)));
    ASSERT_TRUE(person.click(editor->doneButton()));
    ASSERT_TRUE(processEventsUntil([&] { return editor->tool() == PhotoEditorPage::Tool::none; }));
    EXPECT_EQ(editor->filterName(), blue);
    EXPECT_NE(editor->image(), drawn) << "the filter was not kept";
    ASSERT_TRUE(person.click(editor->doneButton()));
    // The same preview page must be on top again, not a new one, for the caption and the send act
    // on it.
    ASSERT_TRUE(processEventsUntil([&] {
        navigator->finishTransition();
        return navigator->top() == page.data() && !page->isEditing();
    }, 10000)) << "the editor did not close back to the preview";
    EXPECT_TRUE(QFileInfo(page->currentFilePath()).fileName().startsWith(u"edited_"));

    // A caption, then send.
    ASSERT_TRUE(person.click(page->captionField()));
    ASSERT_TRUE(processEventsUntil([&] { return page->captionField()->hasFocus(); }));
    person.type(QStringLiteral("Without the place"));
    EXPECT_EQ(page->captionField()->toPlainText(), QStringLiteral("Without the place"));
    ASSERT_TRUE(person.click(page->sendButton()));
    ASSERT_TRUE(processEventsUntil([&] { return !page || navigator->top() != page.data(); }, 5000))
        << "the preview stayed open after send";

    std::vector<MessagePtr> photos;
    // An EXPECT, so that a timeout still gets its picture taken before the road returns. Laying
    // out inside the wait lets new rows count. With 2 photos before, it waits for exactly 3; a
    // fourth would fail too.
    EXPECT_TRUE(processEventsUntil([&] {
        chat->list()->layoutNow();
        photos = ownPhotosShown(state, chat);
        return photos.size() == photosBefore + 1;
    }, 20000)) << "the photo never showed in the chat (" << photosBefore << " before, " << photos.size()
                 << " now): " << ownPhotosDescribed(state, chat);
    person.shoot(QStringLiteral("09d_photo_sent"));
    if (photos.size() != photosBefore + 1)
        return;
    // Found by caption, so the order of the rows does not matter.
    MessagePtr sent;
    for (const MessagePtr &message : photos)
        if (message->content.value_or(QString()) == u"Without the place")
            sent = message;
    ASSERT_TRUE(sent) << "no photo with the caption among the chat's photos";
    EXPECT_EQ(sent->content.value_or(QString()), QStringLiteral("Without the place"));
    const QString url = sent->fileUrl.value_or(QString());
    // Only the path of the message's address is used, together with the session's token. The
    // checks below thus read the server's bytes and not a local copy.
    const std::optional<QByteArray> stored = storedBytesAt(QUrl(url).path(), state.sessionToken().value_or(QString()));
    ASSERT_TRUE(stored) << "the server holds no photo at " << url.toStdString();
    const QString layout = exifLayoutOf(*stored);
    EXPECT_FALSE(layout.contains(u"gps:")) << "the server's photo has a GPS directory: " << layout.toStdString();
    // The edit went out: the cropped and turned picture.
    EXPECT_EQ(QImage::fromData(*stored).size(), cropped);
}

} // namespace velmina::testing
