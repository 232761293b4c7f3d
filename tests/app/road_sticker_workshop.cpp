/*
 * Takes one user through the life of a sticker pack: made in the workshop from a picture file,
 * reordered, shared by link, placed on the shelf, sent into a chat and opened again from there.
 * The helpers look widgets and message positions up at the moment of asking and return null or
 * nothing until they exist, which makes them fit for polling and for clickFound. The steps build
 * on one another: the pack's id, its copied link and the order of its two stickers are used down
 * to the last check. What the window shows is compared at several points with what the test server
 * holds.
 */
#include "app/road_sticker_workshop.h"

#include "app/person_at_window.h"
#include "app/road_support.h"
#include "config/site_hosts.h"
#include "models/chat.h"
#include "models/message.h"
#include "state/app_state.h"
#include "state/chats/chats_state.h"
#include "support/test_support.h"
#include "ui/bubbles/bubble_layouter.h"
#include "ui/bubbles/bubble_row_renderer.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/chat/message_action_popup.h"
#include "ui/layout/overlay_host.h"
#include "ui/message_list/message_list_view.h"
#include "ui/layout/navigator.h"
#include "ui/composer/message_text_field.h"
#include "ui/composer/smart_message_input.h"
#include "ui/stickers/sticker_grid.h"
#include "ui/stickers/sticker_picker.h"
#include "ui/stickers/workshop/sticker_image_editor.h"
#include "ui/stickers/workshop/sticker_shelf_settings_screen.h"
#include "ui/stickers/workshop/sticker_workshop_screen.h"
#include "ui/stickers/workshop/workshop_pack_editor.h"
#include "ui/stickers/workshop/workshop_pack_preview.h"
#include "ui/stickers/workshop/workshop_sticker_grid.h"
#include "ui/stickers/workshop/workshop_row_list.h"

#include <QtCore/QDir>
#include <QtCore/QPointer>
#include <QtCore/QTemporaryDir>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <gtest/gtest.h>
#include <cstdlib>

namespace velmina::testing {

namespace {

// The chat the stickers and the link are sent into, and the account for which the server is asked
// to open the shared link.
const QString kWorkshopRoadChat = QStringLiteral("6650a1f0c0ffee00000000c1");
const QString kWorkshopLinkReader = QStringLiteral("6650a1f0c0ffee0000000002");
// The picked picture's colour.
const QColor kWorkshopPictureColour(250, 200, 120);

// The ids of a list of packs the service answered.
QStringList workshopPackIds(const Json &packs)
{
    QStringList ids;
    for (const Json &pack : packs)
        ids.push_back(readText(pack, {"id"}));
    return ids;
}

// Whether the picture the service serves at a sticker's path is the picked
// one: a good part of it in its colour (the maker frames, rubs and captions
// it), not the catalogue's picture.
bool workshopServesThePickedPicture(const QString &path)
{
    const std::optional<QByteArray> bytes = storedBytesAt(path, QString());
    const QImage picture = bytes ? QImage::fromData(*bytes) : QImage();
    // Absent bytes and bytes that are no image both end here, so a broken path counts as another
    // picture.
    if (picture.isNull())
        return false;
    // Every fourth pixel in both directions is sampled, so one sample stands for 16 pixels.
    qsizetype near = 0;
    for (int y = 0; y < picture.height(); y += 4)
        for (int x = 0; x < picture.width(); x += 4) {
            const QColor c = picture.pixelColor(x, y);
            // A sample counts when it is nearly opaque and its three channel differences add up to
            // less than 30. (245, 205, 130) differs by 5 + 5 + 10 = 20 and counts; (240, 190, 110)
            // differs by 10 + 10 + 10 = 30 and does not. Erased, transparent places drop out
            // through the alpha test.
            near += c.alpha() > 200 && std::abs(c.red() - kWorkshopPictureColour.red()) + std::abs(c.green() - kWorkshopPictureColour.green())
                                               + std::abs(c.blue() - kWorkshopPictureColour.blue()) < 30;
        }
    // True when the matching samples stand for more than a quarter of the area. A 512 by 512
    // picture has 262144 pixels and 16384 samples, so 4096 matches give exactly 262144 and are not
    // enough, while 4097 are.
    return near * 16 * 4 > qsizetype(picture.width()) * picture.height();
}

// The pack of that id among the service's answer; null when absent.
const Json *workshopPackIn(const Json &packs, const QString &id)
{
    for (const Json &pack : packs)
        if (readText(pack, {"id"}) == id)
            return &pack;
    return nullptr;
}

// The visible widget of that name, the topmost page's first.
template <typename T = QWidget>
T *shownNamed(const QString &name)
{
    // Searches the widgets of the whole application, so a dialog is found wherever it is parented.
    // A widget with the right name but another type is passed over and the search goes on.
    for (QWidget *widget : QApplication::allWidgets())
        if (widget->objectName() == name && widget->isVisible())
            if (T *typed = qobject_cast<T *>(widget))
                return typed;
    return nullptr;
}

// Finds a page by its type alone and gives null until one is visible, so it can serve as the
// condition of a wait. While two pages of one type are visible, as during a transition, the result
// may be either of them; a caller who needs the new one has to tell them apart.
template <typename T>
T *shownPage()
{
    for (QWidget *widget : QApplication::allWidgets())
        if (T *page = qobject_cast<T *>(widget); page && page->isVisible())
            return page;
    return nullptr;
}

// The bar's "Назад" of a page.
const QWidget *backButtonOf(const QWidget *page)
{
    // The tooltip identifies the button, and hidden buttons are skipped. Null makes clickFound's
    // finder come up empty.
    for (QToolButton *button : page->findChildren<QToolButton *>())
        if (button->isVisible() && button->toolTip() == u"Назад")
            return button;
    return nullptr;
}

// The card of the pack a message of hers links to, as the chat lays it
// out now; none before the message is in the list.
std::optional<StickerPackCardLayout> workshopLinkCard(ChatDetailScreen *chat, const QString &link)
{
    MessageListView *list = chat->list();
    // Brings the rows up to date first, so that the indices used below match the messages the list
    // holds now.
    list->layoutNow();
    // Runs from the last row backwards, so of several messages with the same link the one furthest
    // down is taken. Rows without a message are passed over.
    for (int i = int(list->rows().size()) - 1; i >= 0; --i) {
        const BubbleRow *row = chat->bubbles().rowAt(i);
        if (!row || !row->inputs.message || row->inputs.message->content.value_or(QString()).trimmed() != link)
            continue;
        // Nothing is returned both when the row has no layout and when its layout has no pack
        // card, so the caller's wait goes on in either case.
        const auto layout = chat->bubbles().layoutAt(i, list->rows()[std::size_t(i)], list->viewport()->width());
        return layout ? layout->stickerPack : std::nullopt;
    }
    return std::nullopt;
}

// The window's point at the middle of the message's sticker, while the list
// shows it.
std::optional<QPoint> workshopStickerInChat(PersonAtWindow &person, ChatDetailScreen *chat, const QString &messageId)
{
    MessageListView *list = chat->list();
    // The row's rectangle is read below, so the layout must be current before the search.
    list->layoutNow();
    for (int i = 0; i < int(list->rows().size()); ++i) {
        const BubbleRow *row = chat->bubbles().rowAt(i);
        // An empty id matches no row. That matters because the caller's id comes from a lookup
        // that is empty while the sticker is not the chat's last message.
        if (messageId.isEmpty() || !row || !row->inputs.message || row->inputs.message->id != messageId)
            continue;
        const auto layout = chat->bubbles().layoutAt(i, list->rows()[std::size_t(i)], list->viewport()->width());
        // The media rectangle is relative to its row, so the row's corner is added. With a row at
        // (0, 300) and a media centre of (120, 80) the point is (120, 380).
        const QPoint local = (list->rowRect(i).topLeft() + layout->media.center()).toPoint();
        // A row scrolled out of view still has a rectangle, but a click there would land outside
        // the list. The point (120, 380) in a viewport 360 high gives nothing.
        if (!list->viewport()->rect().contains(local))
            return std::nullopt;
        return person.pointOf(list->viewport(), local);
    }
    return std::nullopt;
}

} // namespace

// Needs the shell with its chat list in reach, and ends inside the chat with the link's card
// shown, not back on the list. The state is read for the current user's id and for the chat's last
// message; the actions themselves go through the window.
void stickerWorkshopRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    // The folder is removed with this object, and the picture in it is picked twice, so it has to
    // live for the whole road.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString picturePath = QDir(folder.path()).filePath(QStringLiteral("kotik.png"));
    {
        // One flat, opaque colour saved without loss: what the service serves later can then be
        // recognised by that colour alone, whatever size or frame the maker gives it.
        QImage picture(300, 240, QImage::Format_RGB32);
        picture.fill(kWorkshopPictureColour);
        ASSERT_TRUE(picture.save(picturePath, "PNG"));
    }

    ASSERT_TRUE(scrollChatRowIntoView(person, window, kWorkshopRoadChat)) << "no row of Boris's chat in the list";
    ChatDetailScreen *chat = openChatFromList(person, window, kWorkshopRoadChat);
    ASSERT_NE(chat, nullptr) << "Boris's chat did not open";
    // Kept for later: the same button closes the panel again after the sticker has been sent.
    QToolButton *stickers = chat->messageInput()->stickerButton();
    ASSERT_TRUE(processEventsUntil([&] { return stickers->isVisible() && stickers->isEnabled(); }));
    ASSERT_TRUE(person.click(stickers, "the sticker button"));
    StickerPicker *picker = nullptr;
    // The panel is asked for again on each pass, since it may not exist until the button has been
    // handled. Its loading must be over before its buttons are used.
    ASSERT_TRUE(processEventsUntil([&] {
        picker = qobject_cast<StickerPicker *>(chat->stickerPanel());
        return picker && picker->isVisible() && !picker->loading();
    })) << "the sticker panel did not open";
    ASSERT_TRUE(person.click(picker->workshopButton(), "the workshop button"));
    StickerWorkshopScreen *workshop = nullptr;
    // The assignment inside the condition leaves the found page in the variable when the wait
    // succeeds.
    ASSERT_TRUE(processEventsUntil([&] { return (workshop = shownPage<StickerWorkshopScreen>()) && !workshop->loading(); }))
        << "the workshop did not open";
    person.shoot(QStringLiteral("workshop_01_mine"));

    // A new pack.
    ASSERT_TRUE(person.click(workshop->createButton(), "Создать набор"));
    QLineEdit *title = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (title = shownNamed<QLineEdit>(QStringLiteral("workshop_create_title"))); }));
    ASSERT_TRUE(person.click(title, "the title field"));
    person.type(QStringLiteral("Наши котики"));
    // The finder is run at the time of the click, so the road holds no pointer to a button of a
    // dialog that is about to close.
    ASSERT_TRUE(person.clickFound([] { return shownNamed(QStringLiteral("workshop_create_submit")); }, "Создать набор"));
    WorkshopPackEditor *editor = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (editor = shownPage<WorkshopPackEditor>()) != nullptr; }))
        << "the new pack's editor did not open";
    EXPECT_EQ(editor->pack().title(), QStringLiteral("Наши котики"));
    person.shoot(QStringLiteral("workshop_02_editor"));

    // A sticker from a file picked in the dialog.
    ASSERT_TRUE(person.click(editor->addButton(), "Добавить стикер"));
    ASSERT_TRUE(person.clickFound([] { return shownNamed(QStringLiteral("workshop_source_1")); }, "Файл"));
    // The source entry opens a file dialog, and this helper fills in the path and reports whether
    // the dialog has closed. The maker is looked for only after that.
    ASSERT_TRUE(pickInFileDialog(window, picturePath)) << "Файл opened no file dialog, or it stayed open";
    StickerImageEditor *maker = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (maker = shownPage<StickerImageEditor>()) && maker->pictureLoaded(); }))
        << "the picture did not open in the sticker maker";
    // The maker's page scrolls, so a control may lie outside the visible part; it is brought into
    // reach before it is clicked or dragged on.
    auto *makerScroll = maker->findChild<QScrollArea *>();
    ASSERT_TRUE(scrollIntoReach(person, makerScroll, maker->button(QStringLiteral("sticker_editor_eraser"))));
    ASSERT_TRUE(person.click(maker->button(QStringLiteral("sticker_editor_eraser")), "Ластик"));
    StickerCanvas *canvas = maker->canvas();
    ASSERT_TRUE(scrollIntoReach(person, makerScroll, canvas));
    // The points are given in the sticker's frame and mapped to the canvas by fromFrame, so the
    // stroke crosses the same part of the picture whatever size the canvas has in this window.
    person.dragAt(person.pointOf(canvas, canvas->fromFrame({200, 200}).toPoint()),
                  person.pointOf(canvas, canvas->fromFrame({260, 230}).toPoint()));
    // One drag has to make exactly one stroke: none means the tool was not active or the canvas
    // was missed, more mean the drag was broken up.
    ASSERT_EQ(maker->scene().eraseStrokes.size(), 1) << "the eraser left no stroke";
    ASSERT_TRUE(scrollIntoReach(person, makerScroll, maker->captionField()));
    ASSERT_TRUE(person.click(maker->captionField(), "the caption field"));
    person.type(QStringLiteral("Мяу"));
    // Reads the scene and not the field, because the scene is what the finished sticker is made
    // from.
    ASSERT_TRUE(processEventsUntil([&] { return maker->scene().caption == u"Мяу"; }));
    person.shoot(QStringLiteral("workshop_03_maker"));
    // Remembers the first maker without keeping it alive, so that the second one can be told from
    // it further down.
    const QPointer<StickerImageEditor> firstMaker(maker);
    ASSERT_TRUE(person.click(maker->button(QStringLiteral("sticker_editor_done")), "Готово"));
    QLineEdit *label = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (label = shownNamed<QLineEdit>(QStringLiteral("workshop_naming_label"))); }))
        << "no naming dialog";
    ASSERT_TRUE(person.click(label, "Название"));
    person.type(QStringLiteral("Котик"));
    ASSERT_TRUE(person.clickFound([] { return shownNamed(QStringLiteral("workshop_naming_add")); }, "Добавить"));
    // The item count and the idle state are awaited together, so that the server is asked only
    // after the editor has finished its work.
    ASSERT_TRUE(processEventsUntil([&] { return editor->items().size() == 1 && !editor->busy(); }))
        << "the sticker was not added";
    // An unanswered request turns into an empty object here, and so into a failure of the next
    // check.
    const Json uploads = getFromTestServer(QStringLiteral("/__test/sticker-workshop/uploads")).value_or(Json::object())["uploads"];
    ASSERT_FALSE(uploads.empty());
    // The last upload is the sticker just added; its label must be the one typed into the naming
    // dialog.
    EXPECT_EQ(uploads.back()["fields"].value("label", std::string()), "Котик");
    // The service holds the pack among her own and her added ones, with the
    // picture she made.
    {
        const Json library = getFromTestServer(QStringLiteral("/__test/sticker-workshop/library?userId=") + state.currentUserId())
                                 .value_or(Json::object());
        // Held in a local because the pack found in it is used by pointer through the rest of this
        // block.
        const Json owned = library.value("owned", Json::array());
        const Json *made = workshopPackIn(owned, editor->pack().id());
        ASSERT_TRUE(made) << "the new pack is not hers on the service: " << library.dump();
        // A pack she made has to be in two lists of the service, those she owns and those
        // installed for her. Being in one does not show that it is in the other.
        EXPECT_TRUE(workshopPackIds(library.value("installed", Json::array())).contains(editor->pack().id()))
            << "the new pack is not in her stickers on the service";
        const Json items = made->value("items", Json::array());
        ASSERT_EQ(items.size(), 1u);
        EXPECT_TRUE(workshopServesThePickedPicture(readText(items[0], {"url"}))) << "the service shows another picture for the sticker";
    }
    person.shoot(QStringLiteral("workshop_04_added"));

    // A second sticker, straight from the maker, dragged by its handle above
    // the first; the share's save sends the new order.
    auto *editorScroll = editor->findChild<QScrollArea *>();
    // The editor's page scrolls as well, and with a sticker in it the button may have moved out of
    // reach.
    ASSERT_TRUE(scrollIntoReach(person, editorScroll, editor->addButton()));
    ASSERT_TRUE(person.click(editor->addButton(), "Добавить стикер"));
    ASSERT_TRUE(person.clickFound([] { return shownNamed(QStringLiteral("workshop_source_1")); }, "Файл"));
    ASSERT_TRUE(pickInFileDialog(window, picturePath)) << "Файл opened no file dialog, or it stayed open";
    // The first maker may still be on its way out.
    ASSERT_TRUE(processEventsUntil([&] {
        // If the first maker is already deleted, the QPointer gives null and a new page passes the
        // comparison; if it is still visible on its way out, it is rejected and the wait goes on.
        return (maker = shownPage<StickerImageEditor>()) && maker != firstMaker.data() && maker->pictureLoaded();
    })) << "the second picture did not open in the sticker maker";
    // No eraser and no caption this time: the picture goes through the maker untouched. Its own
    // label is what tells the two stickers apart from here on.
    ASSERT_TRUE(person.click(maker->button(QStringLiteral("sticker_editor_done")), "Готово"));
    ASSERT_TRUE(processEventsUntil([&] { return (label = shownNamed<QLineEdit>(QStringLiteral("workshop_naming_label"))); }))
        << "no naming dialog for the second sticker";
    ASSERT_TRUE(person.click(label, "Название"));
    person.type(QStringLiteral("Второй"));
    ASSERT_TRUE(person.clickFound([] { return shownNamed(QStringLiteral("workshop_naming_add")); }, "Добавить"));
    ASSERT_TRUE(processEventsUntil([&] { return editor->items().size() == 2 && !editor->busy(); }))
        << "the second sticker was not added";
    WorkshopRowList *rows = editor->rowList();
    ASSERT_TRUE(scrollIntoReach(person, editorScroll, rows));
    // The list grows to its second row at its next layout: the drag starts
    // once that row is laid out and both its handle and the first row's top
    // are in reach.
    const auto dragEnds = [&] {
        // The drag starts at the middle of the second row's handle and ends 4 pixels below the top
        // edge of the first row, straight above. A handle centred at (20, 90) with the first row's
        // top at 0 gives the end (20, 4), which lies in the upper part of that row and so asks for
        // the place before it.
        const QPoint handle = rows->handleRect(1).center();
        return std::pair{handle, QPoint(handle.x(), rows->rowRect(0).top() + 4)};
    };
    // The ends are computed anew on each pass, because the rows may still be moving when the wait
    // begins.
    ASSERT_TRUE(processEventsUntil([&] {
        const auto [from, to] = dragEnds();
        return rows->height() > rows->rowRect(1).bottom() && person.reaches(rows, person.pointOf(rows, from))
               && person.reaches(rows, person.pointOf(rows, to));
    })) << "the second sticker's handle is not in reach";
    // Read again after the wait, so the drag uses the geometry that has just been found in reach.
    const QPoint rowHandle = dragEnds().first;
    person.dragAt(person.pointOf(rows, rowHandle), person.pointOf(rows, QPoint(rowHandle.x(), rows->rowRect(0).top() + 4)));
    // Shows the order in the editor only; whether it was saved is checked after sharing.
    ASSERT_TRUE(processEventsUntil([&] { return editor->items()[0].label == u"Второй"; }))
        << "the drag did not put the second sticker first";
    person.shoot(QStringLiteral("workshop_04b_rows_moved"));

    // Its link, copied.
    ASSERT_TRUE(scrollIntoReach(person, editorScroll, editor->shareButton()));
    ASSERT_TRUE(person.click(editor->shareButton(), "Поделиться набором"));
    ASSERT_TRUE(person.clickFound([] { return shownNamed(QStringLiteral("workshop_share_copy")); }, "Копировать ссылку"));
    // Sharing saves the pack first, so the pack and the clipboard are read once the editor is idle
    // again.
    ASSERT_TRUE(processEventsUntil([&] { return !editor->busy(); }));
    // Read from the pack and not from the editor's rows: the pack must carry the new order after
    // the save.
    ASSERT_EQ(editor->pack().stickers().size(), 2);
    EXPECT_EQ(editor->pack().stickers()[0].label, QStringLiteral("Второй")) << "the save before sharing sent the moved order";
    const QString link = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(link.startsWith(QStringLiteral("https://") + siteWebHost() + QStringLiteral("/?stickerPack="))) << link.toStdString();
    // Counts the characters behind the first equals sign. With the sign at index 30 and a link of
    // 74 characters that is 74 - 30 - 1 = 43.
    EXPECT_EQ(link.size() - link.indexOf(QLatin1Char('=')) - 1, 43) << "a private token";
    // Boris, opening the link, is shown her pack with both her pictures.
    {
        // The same part of the link that was measured above, passed to the server as the code to
        // open.
        const QString code = link.mid(link.indexOf(QLatin1Char('=')) + 1);
        const std::optional<Json> opened = getFromTestServer(QStringLiteral("/__test/sticker-workshop/shared?code=") + code
                                                             + QStringLiteral("&userId=") + kWorkshopLinkReader);
        ASSERT_TRUE(opened && opened->contains("pack")) << "the link leads Boris nowhere";
        const Json &pack = (*opened)["pack"];
        EXPECT_EQ(readText(pack, {"id"}), editor->pack().id());
        // The fallback is true, so an answer without the field fails here instead of passing
        // unnoticed.
        EXPECT_FALSE(pack.value("owned", true)) << "not his own";
        const Json items = pack.value("items", Json::array());
        ASSERT_EQ(items.size(), 2u);
        for (const Json &item : items)
            EXPECT_TRUE(workshopServesThePickedPicture(readText(item, {"url"}))) << readText(item, {"label"}).toStdString();
    }

    // Back in the workshop, the new pack put first in the panel: its row is
    // dragged by its handle to the top of "Порядок и архив" and saved.
    const QString ourKey = QStringLiteral("pack:") + editor->pack().id();
    ASSERT_TRUE(person.clickFound([&] { return backButtonOf(editor); }, "Назад"));
    // The workshop is the page that lay under the editor, so the pointer found at the start is
    // used again. Its loading is waited out, since it may refresh on coming back.
    ASSERT_TRUE(processEventsUntil([&] { return workshop->isVisible() && !workshop->loading(); }));
    ASSERT_TRUE(person.click(workshop->shelfButton(), "Порядок и архив"));
    StickerShelfSettingsScreen *shelf = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        return (shelf = shownPage<StickerShelfSettingsScreen>()) && !shelf->loading() && shelf->activeList();
    })) << "the shelf settings did not load";
    const qsizetype ours = shelf->activeKeys().indexOf(ourKey);
    // Rejects two cases at once: -1, when the pack is not listed, and 0, when it is already first
    // and a drag would prove nothing.
    ASSERT_GT(ours, 0) << "the new pack is not among the active ones after the first";
    WorkshopRowList *active = shelf->activeList();
    const QPoint handle = active->handleRect(int(ours)).center();
    // The page has come to rest and the handle is under the pointer.
    ASSERT_TRUE(processEventsUntil([&] {
        const Navigator *navigator = Navigator::of(shelf);
        return navigator && !navigator->isTransitioning() && person.reaches(active, person.pointOf(active, handle));
    })) << "the handle is out of reach";
    // The same kind of drag as in the editor: straight up from the handle to 4 pixels below the
    // top of the first row.
    person.dragAt(person.pointOf(active, handle), person.pointOf(active, QPoint(handle.x(), active->rowRect(0).top() + 4)));
    ASSERT_TRUE(processEventsUntil([&] { return !shelf->activeKeys().isEmpty() && shelf->activeKeys().front() == ourKey; }))
        << "the drag did not put the pack first";
    person.shoot(QStringLiteral("workshop_05_shelf"));
    ASSERT_TRUE(person.click(shelf->saveButton(), "Сохранить"));
    // The settings have to be gone and the workshop loaded again; only then are its segments
    // clicked.
    ASSERT_TRUE(processEventsUntil([&] { return !shownPage<StickerShelfSettingsScreen>() && workshop->isVisible() && !workshop->loading(); }))
        << "the saved shelf settings did not close";

    // A pack of the catalogue added.
    ASSERT_TRUE(person.click(workshop->catalogueSegment(), "Каталог"));
    // An empty catalogue that is no longer loading does not end the wait, because the step below
    // needs a pack to open.
    ASSERT_TRUE(processEventsUntil([&] { return workshop->catalogueMode() && !workshop->loading() && !workshop->cataloguePacks().isEmpty(); }));
    person.shoot(QStringLiteral("workshop_06_catalogue"));
    // The row is found by the pack id it carries as a property and not by its title. The lookup is
    // run for the click itself, so a list rebuilt in the meantime does no harm.
    ASSERT_TRUE(person.clickFound(
        [&]() -> const QWidget * {
            for (QAbstractButton *row : workshop->listContent()->findChildren<QAbstractButton *>(QStringLiteral("workshop_pack_row")))
                if (row->property("packId").toString() == u"p-cat-1" && row->isVisible())
                    return row;
            return nullptr;
        },
        "Набор 1"));
    WorkshopPackPreview *preview = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (preview = shownPage<WorkshopPackPreview>()) != nullptr; }));
    ASSERT_TRUE(person.click(preview->addButton(), "Добавить себе"));
    // The page must show the pack as installed and be idle, so that the service is asked about a
    // finished request.
    ASSERT_TRUE(processEventsUntil([&] { return preview->installed() && !preview->busy(); })) << "the pack was not added";
    EXPECT_EQ(preview->addButton()->text(), QStringLiteral("Добавлено"));
    person.shoot(QStringLiteral("workshop_07_added_pack"));
    // The button's text shows what the page believes; this asks the service whether the pack
    // really joined her installed ones.
    const Json added = getFromTestServer(QStringLiteral("/__test/sticker-workshop/library?userId=") + state.currentUserId())
                           .value_or(Json::object());
    EXPECT_TRUE(workshopPackIds(added.value("installed", Json::array())).contains(QStringLiteral("p-cat-1")))
        << "the service did not record the pack added: " << added.dump();

    // Back in the workshop, "Мои стикеры" lists it among the added packs.
    ASSERT_TRUE(person.clickFound([&] { return backButtonOf(preview); }, "Назад"));
    ASSERT_TRUE(processEventsUntil([&] { return workshop->isVisible() && !shownPage<WorkshopPackPreview>(); }));
    ASSERT_TRUE(person.click(workshop->mineSegment(), "Мои стикеры"));
    // Nothing is decided while the workshop still shows the catalogue or is loading, since the
    // list read then could be the old one.
    EXPECT_TRUE(processEventsUntil([&] {
        if (workshop->catalogueMode() || workshop->loading())
            return false;
        for (const WorkshopPack &pack : workshop->addedPacks())
            if (pack.id() == u"p-cat-1")
                return true;
        return false;
    })) << "the added pack is in no list";
    person.shoot(QStringLiteral("workshop_07b_mine_with_added"));

    // Back in the chat, the panel shows the pack just added first (a pack
    // the shelf has not placed yet leads it), then hers where she put it.
    ASSERT_TRUE(person.clickFound([&] { return backButtonOf(workshop); }, "Назад"));
    // The size is tested before the first two packs are read. The panel may also need to load
    // again after the workshop, so the order is awaited and not read once.
    ASSERT_TRUE(processEventsUntil([&] {
        return picker->isVisible() && !picker->loading() && picker->stripPacks().size() >= 2
               && picker->stripPacks()[0].shelfKey() == u"pack:p-cat-1" && picker->stripPacks()[1].shelfKey() == ourKey;
    })) << "the panel does not show the added pack, then the new one";
    person.shoot(QStringLiteral("workshop_08_panel"));

    // One of her stickers sent from her pack's tab; "Открыть стикер пак" on
    // it opens her pack.
    StickerStripView *strip = picker->strip();
    // Its tab follows "Недавние", "Избранное" and the pack just added.
    ASSERT_TRUE(person.clickWhenSteady(strip, [&] { return std::optional(person.pointOf(strip, strip->tabRect(3).center())); },
                                       "her pack's tab"));
    StickerGridView *cells = picker->grid();
    // Gives no point until the grid is visible with exactly two entries, the size of her pack.
    // This keeps the click from landing on a tab whose content has another number of stickers
    // while the grid is changing over.
    const auto firstCell = [&]() -> std::optional<QPoint> {
        if (!cells->isVisible() || cells->entries().size() != 2)
            return std::nullopt;
        return person.pointOf(cells, cells->cellRect(0).center());
    };
    ASSERT_TRUE(processEventsUntil([&] { return firstCell().has_value(); })) << "her pack's tab shows no stickers of hers";
    // Noted before the click, because the sent message is recognised by it.
    const QString sentUrl = cells->entries().at(0).url();
    ASSERT_TRUE(person.clickWhenSteady(cells, firstCell, "her first sticker"));
    // The id of the chat's last message if that message carries her sticker, otherwise empty. The
    // stored address may have something in front of the sticker's own path, so the endings are
    // compared.
    const auto sentId = [&]() -> QString {
        const ChatPtr listed = state.chats().chatById(kWorkshopRoadChat);
        return listed && listed->lastMessage && listed->lastMessage->fileUrl.value_or(QString()).endsWith(sentUrl)
                   ? listed->lastMessage->id
                   : QString();
    };
    ASSERT_TRUE(processEventsUntil([&] { return !sentId().isEmpty(); })) << "her sticker was not sent";
    // The button works as a switch: it opened the panel at the start and closes it here, which
    // gives the message list its room back before the sticker is looked for in it.
    ASSERT_TRUE(person.click(stickers, "the sticker button"));
    ASSERT_TRUE(processEventsUntil([&] { return !picker->isVisible(); })) << "the sticker panel stayed";
    // The point is worked out from the current layout when asked for, so the click follows the
    // message if the list is still shifting after the panel has closed.
    ASSERT_TRUE(person.clickWhenSteady(chat->list()->viewport(),
                                       [&] { return workshopStickerInChat(person, chat, sentId()); },
                                       "her sticker in the chat", Qt::RightButton));
    // Looks at the top overlay layer afresh at each call, as the menu appears some time after the
    // right click. Null stands for no overlay host, no layer, or a layer with other content.
    const auto popup = [&]() -> MessageActionPopup * {
        OverlayLayer *top = OverlayHost::of(chat) ? OverlayHost::of(chat)->topLayer() : nullptr;
        return top ? qobject_cast<MessageActionPopup *>(top->content()) : nullptr;
    };
    ASSERT_TRUE(person.clickFound(
        [&]() -> const QWidget * {
            if (popup())
                for (MessageActionItem *item : popup()->items())
                    if (item->label() == u"Открыть стикер пак" && item->isVisible())
                        return item;
            return nullptr;
        },
        "«Открыть стикер пак»"));
    WorkshopPackPreview *own = nullptr;
    // The page can be visible before its stickers have arrived, so at least one item is waited
    // for, for up to 10 seconds.
    ASSERT_TRUE(processEventsUntil([&] { return (own = shownPage<WorkshopPackPreview>()) && own->grid()->itemCount() > 0; }, 10000))
        << "her sticker opened no pack";
    EXPECT_EQ(own->grid()->itemCount(), 2);
    // The first name is the one moved to the front earlier, which shows both that this is her pack
    // and that the saved order came back from the service.
    EXPECT_EQ(own->grid()->itemName(0), QStringLiteral("Второй")) << "another pack opened";
    person.shoot(QStringLiteral("workshop_09_own_sticker_pack"));

    // Her pack's link sent into the chat: its card shows her pack.
    ASSERT_TRUE(person.clickFound([&] { return backButtonOf(own); }, "Назад"));
    // The preview has to be gone before the composer is clicked, or the click could hit the page
    // that is leaving.
    ASSERT_TRUE(processEventsUntil([&] { return !shownPage<WorkshopPackPreview>() && chat->isVisible(); }));
    ASSERT_TRUE(person.click(chat->messageInput()->field(), "the composer"));
    // The link goes in as typed text, and Return sends it; the row is then found by comparing its
    // trimmed content with this same string.
    person.type(link);
    person.press(Qt::Key_Return);
    std::optional<StickerPackCardLayout> card;
    // The card is absent until the message is in the list, and then it may be loading for a while.
    // Both keep the wait going; a card that ended in an error stops it and is caught by the status
    // check below.
    EXPECT_TRUE(processEventsUntil([&] {
        card = workshopLinkCard(chat, link);
        return card && card->status != StickerPackCardLayout::Status::loading;
    }, 15000)) << "the link's message shows no pack card";
    // Needed beside the check above, which does not leave the road: without a card the reads that
    // follow would have nothing to read.
    ASSERT_TRUE(card);
    EXPECT_EQ(card->status, StickerPackCardLayout::Status::loaded) << card->statusText.toStdString();
    EXPECT_EQ(card->title, QStringLiteral("Наши котики"));
    person.shoot(QStringLiteral("workshop_10_own_link_card"));
}

} // namespace velmina::testing
