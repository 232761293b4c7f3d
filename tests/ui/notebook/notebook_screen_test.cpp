// The notebook's pages in a window: what a level lists, searching, moving,
// a removed parent, templates, the archive page and its actions over a
// scripted platform side, and their looks.

#include "state/chats/chats_test_support.h"
#include "ui/navigator_test_window.h"

#include "state/notebook/notebook_state.h"
#include "storage/notebook/notebook_fixture.h"
#include "ui/notebook/notebook_editor.h"
#include "ui/notebook/notebook_listing.h"
#include "ui/notebook/notebook_pages.h"
#include "ui/notebook/notebook_screen.h"
#include "ui/notebook/notebook_views.h"
#include "ui/widgets/search_field.h"
#include "ui/widgets/velmina_action_menu.h"
#include "ui/widgets/velmina_dialog.h"

#include <QtCore/QTimeZone>
#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

// Typed as a keyboard would, one character a key (Cyrillic included).
void typeInto(QWidget *field, const QString &text)
{
    // Each event carries the character as its text with key code 0, because a text field inserts
    // the event's text. sendEvent delivers at once and straight to the field, so the text is in
    // place on return.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(field, &release);
    }
}

QStringList sorted(QStringList ids)
{
    // listed() sorts its ids too, so comparing the two checks which entries are shown and not the
    // order they are laid out in.
    ids.sort();
    return ids;
}

// Runs the notebook's pages over the application state that ChatsTest builds, with a scripted
// archive host and a navigator window. Tests fill the book through add() or the store, open a page
// with show(), work it by mouse and keys, and then look at the page, the store and the calls the
// host received. Most actions end in a coroutine, so the helpers wait for a condition and don't
// assume that a click has already taken effect.
class NotebookScreenTest : public ChatsTest {
protected:
    void SetUp() override
    {
        // The platform side answers as a test scripts it ("not implemented"
        // unless told otherwise, as on Windows).
        notebookArchive = &archive;
        // A fatal failure inside the base's SetUp ends only that call; the macro stops this one
        // too, before a window is built over a state that may not be there.
        ASSERT_NO_FATAL_FAILURE(ChatsTest::SetUp());
        window = showNavigatorTestWindow(clock, {400, 760}, QStringLiteral("light"));
    }
    void TearDown() override
    {
        // The pages hold references to the state and the store, so the window that owns them goes
        // first, then the state, and last what the base set up.
        window.root.reset();
        // The state's stores call the scripted side until they are gone.
        state.reset();
        ChatsTest::TearDown();
    }
    NotebookStore &store() { return state->notebook().storeFor(kAnna); }
    QString add(const QString &title, std::optional<QString> parent = std::nullopt, bool folder = false,
                const QString &text = {})
    {
        Json entry = state->notebook().notebookEntryMap({folder, std::move(parent), text, title});
        // The id is read before the entry is moved into the save on the next line; afterwards the
        // entry may be empty.
        const QString id = notebookEntryId(entry);
        // The save is waited for, so the entry can be read from the store as soon as add()
        // returns.
        runTask(store().saveEntry(std::move(entry)));
        return id;
    }
    NotebookScreen *show(std::optional<QString> parent = std::nullopt)
    {
        auto *page = new NotebookScreen({.state = *state, .store = store(), .parent = std::move(parent)});
        // The push ends only when the page is closed, so it runs detached and its result is
        // dropped; waiting for it here would hang the test.
        spawnDetached(withoutResult(window.navigator->push(page)));
        // Being on top is not enough: the page must also have its first listing, or listed() could
        // read an empty page.
        EXPECT_TRUE(processEventsUntil([&] { return page->isReady() && window.navigator->top() == page; }));
        return page;
    }
    template <typename Page>
    Page *topPage()
    {
        // Cuts the transition short on each turn and waits until the page on top is of the wanted
        // type. It returns null when the wait runs out, so callers assert before they use the
        // page.
        Page *page = nullptr;
        EXPECT_TRUE(processEventsUntil([&] {
            window.navigator->finishTransition();
            page = qobject_cast<Page *>(window.navigator->top());
            return page != nullptr;
        }));
        return page;
    }
    void click(QWidget *widget)
    {
        // These assertions leave only this helper, not the calling test. They keep a click from
        // being sent to a hidden or disabled widget, where it would do nothing and the failure
        // would show up much later.
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(widget->isVisible() && widget->isEnabled()) << widget->objectName().toStdString();
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }
    // The rows and cards a page lists, by their entries' ids.
    QStringList listed(const NotebookScreen *page)
    {
        QStringList ids;
        // Finds entries by object name: a row is called by a prefix followed by its entry's id, so
        // the rest of the name after the prefix is the id. The names left out share a prefix but
        // belong to parts of a row or to the page. isHidden() is asked and not isVisible(), so
        // rows scrolled out of view or under another page still count.
        for (QWidget *widget : page->findChildren<QWidget *>()) {
            const QString name = widget->objectName();
            for (const char *prefix : {"notebook-note-", "notebook-folder-"}) {
                if (name.startsWith(QLatin1String(prefix)) && name != QLatin1String("notebook-note-extra")
                    && name != QLatin1String("notebook-note-date") && name != QLatin1String("notebook-folder-page")
                    && !widget->isHidden())
                    ids << name.mid(int(strlen(prefix)));
            }
        }
        ids.sort();
        return ids;
    }
    // Clicks the row of the open menu or sheet that reads `label`.
    void chooseInLayer(const QString &label)
    {
        QAbstractButton *row = nullptr;
        ASSERT_TRUE(processEventsUntil([&] {
            OverlayLayer *layer = window.overlays->topLayer();
            // A layer still sliding in would move its rows from under the click, so the search
            // starts once it is at rest.
            if (!layer || layer->isAnimating())
                return false;
            for (QAbstractButton *button : layer->findChildren<QAbstractButton *>())
                if (button->text() == label && button->isVisible())
                    row = button;
            return row != nullptr;
        })) << label.toStdString();
        click(row);
    }
    QStringList layerLabels()
    {
        QStringList labels;
        EXPECT_TRUE(processEventsUntil([&] {
            OverlayLayer *layer = window.overlays->topLayer();
            return layer && !layer->isAnimating();
        }));
        OverlayLayer *layer = window.overlays->topLayer();
        // The wait above only records a failure and goes on, so the layer may still be missing
        // here; the empty list then fails the caller's own checks without a crash.
        if (!layer)
            return labels;
        for (QAbstractButton *button : layer->findChildren<QAbstractButton *>())
            if (button->isVisible() && !button->text().isEmpty())
                labels << button->text();
        return labels;
    }
    void shoot(const QString &name)
    {
        // Four pictures for each name, narrow and wide, light and dark, with the name, width and
        // theme in the file name: "top" at 400 in dark gives "notebook_top_400_dark".
        for (const int width : {400, 1200}) {
            for (const bool dark : {false, true}) {
                window.themes->setThemeKey(dark ? QStringLiteral("dark") : QStringLiteral("light"));
                window.root->resize(width, 760);
                // A resize or a theme change posts further layout and paint events as it is
                // handled, so several rounds are run before the picture is taken.
                for (int i = 0; i < 4; ++i) {
                    QCoreApplication::sendPostedEvents();
                    QCoreApplication::processEvents();
                }
                saveScreenshot(window.root.get(),
                               QStringLiteral("notebook_%1_%2_%3").arg(name).arg(width).arg(dark ? u"dark" : u"light"));
            }
        }
        // Puts back the light theme and the 400 pixel width, since tests go on with the same
        // window after the pictures.
        window.themes->setThemeKey(QStringLiteral("light"));
        window.root->resize(400, 760);
        QCoreApplication::processEvents();
    }

    NotebookArchivePage *openArchivePage()
    {
        NotebookScreen *page = show();
        click(page->archiveButton());
        return topPage<NotebookArchivePage>();
    }
    // Answers the dialog the screen asks with, titled `title`, by typing
    // into its field (which takes the focus as it opens) and pressing Return.
    void answerPrompt(const QString &title, const QString &text)
    {
        // Turns null by itself when the dialog deletes the field; the last wait uses this to tell
        // that the prompt has gone, so that two prompts in a row are not mixed up.
        QPointer<VelminaDialogTextField> field;
        ASSERT_TRUE(processEventsUntil([&] {
            OverlayLayer *layer = window.overlays->topLayer();
            auto *dialog = layer && !layer->isAnimating() ? layer->findChild<VelminaAlertDialog *>(QStringLiteral("notebook-prompt")) : nullptr;
            auto *heading = dialog ? dialog->findChild<QLabel *>(QStringLiteral("velmina-dialog-title")) : nullptr;
            field = dialog ? dialog->findChild<VelminaDialogTextField *>(QStringLiteral("notebook-prompt-field")) : nullptr;
            // Checks the title, as several prompts share the same object names, and that the field
            // is its window's focus widget, which can be told even when the window is not the
            // active one.
            return heading && heading->text() == title && field && field->window()->focusWidget() == field;
        })) << "no prompt " << title.toStdString();
        // An empty text types nothing, so only Return is sent; this is how a test leaves a field
        // blank.
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
        ASSERT_TRUE(processEventsUntil([&] { return !field; }));
    }
    // Waits for the snack bar with the text and takes it away, so that the
    // next one shows at once.
    void expectSnack(const QString &text)
    {
        EXPECT_TRUE(processEventsUntil([&] {
            SnackBar *snack = window.overlays->currentSnack();
            return snack && snack->text() == text;
        })) << "no snack " << text.toStdString() << ", shown: "
            << (window.overlays->currentSnack() ? window.overlays->currentSnack()->text().toStdString() : "none");
        window.overlays->clearSnacks();
    }
    // "publish" answers with the copy's place ("" when no copy was made),
    // "import" unpacks `book` (the archive's entries) into its stage.
    void scriptArchive(std::string copiedTo, Json book = Json::array())
    {
        // The place and the book are captured by value because the script is called long after
        // this function has returned. Calling scriptArchive again replaces the whole script.
        archive.answer = [this, copiedTo, book](const FakeArchiveHost::Call &call) {
            if (call.method == "publish")
                return channel::MethodReply::success(channel::EncodableValue(copiedTo));
            if (call.method != "import")
                return channel::MethodReply::notImplemented();
            // The owner written into the book is this store's own, so the unpacked archive belongs
            // to the same account as the book it is brought into.
            const Json unpacked{{"version", 1}, {"owner", store().owner().toStdString()}, {"entries", book}};
            // The host's part of an import is to leave book.json in the stage directory named in
            // the call; the reply itself carries no entries.
            writeFile(QDir(FakeArchiveHost::text(call, "stage")).filePath(QStringLiteral("book.json")),
                      QByteArray::fromStdString(unpacked.dump()));
            return channel::MethodReply::success();
        };
    }
    // A missing key reads as an empty string, so isEmpty() on the result means that no password is
    // stored.
    QString storedPassword() const { return vault.values.value(QStringLiteral("notes-password-") + state->notebook().storeFor(kAnna).owner()); }

    // Destroyed before the base's members, as members of a derived class are, which is why
    // TearDown lets the state and its stores go while this host still stands.
    FakeArchiveHost archive;
    NavigatorTestWindow window;
};

TEST_F(NotebookScreenTest, ALevelListsItsOwnEntriesAndSearchReachesEveryLevelButHiddenOnes)
{
    const QString work = add(QStringLiteral("Работа"), std::nullopt, true);
    const QString inside = add(QStringLiteral("План"), work, false, QStringLiteral("купить кота"));
    const QString top = add(QStringLiteral("Кот"), std::nullopt, false, QStringLiteral("рыжий"));
    Json hidden = state->notebook().notebookEntryMap({.text = QStringLiteral("кот в шаблоне")});
    // This entry's text holds the word searched for below, so it is its flags alone that keep it
    // out of both the list and the results.
    hidden["template"] = true;
    hidden["hidden"] = true;
    runTask(store().saveEntry(hidden));

    NotebookScreen *page = show();
    EXPECT_EQ(page->heading(), QStringLiteral("Заметки"));
    EXPECT_EQ(listed(page), sorted({work, top}));
    shoot(QStringLiteral("top"));

    page->searchField()->setFocus();
    // The query has spaces around it and is in capitals, yet finds "Кот" in a title and "кота"
    // inside a note's text, one level down: it is trimmed and compared without regard to case.
    typeInto(page->searchField(), QStringLiteral("  КОТ "));
    // The search runs on a worker: the keys return at once with the list
    // as it was, and only the last query's answer is laid out.
    EXPECT_EQ(listed(page), sorted({work, top}));
    EXPECT_TRUE(processEventsUntil([&] { return listed(page) == sorted({inside, top}); }))
        << listed(page).join(u' ').toStdString();
    EXPECT_EQ(page->findChild<QPushButton *>(QStringLiteral("notebook-new-folder")), nullptr)
        << "no folder matches, so no folder section";
    shoot(QStringLiteral("search"));

    // A second page is pushed over the first; the first stays open beneath with its own query, and
    // each page is read through its own pointer.
    NotebookScreen *folder = show(work);
    EXPECT_EQ(folder->heading(), QStringLiteral("Работа"));
    EXPECT_EQ(listed(folder), QStringList{inside});
    typeInto(folder->searchField(), QStringLiteral("рыж"));
    EXPECT_TRUE(processEventsUntil([&] { return listed(folder) == QStringList{top}; }));
    EXPECT_EQ(listed(folder), QStringList{top}) << "a search inside a folder still finds the whole book: "
                                                << listed(folder).join(u' ').toStdString() << " top " << top.toStdString();
    shoot(QStringLiteral("folder_search"));
}

TEST_F(NotebookScreenTest, APageClosedBeforeItsFirstListingLeavesNoWidgetBehind)
{
    // Another account's book, not read yet: the page waits for it.
    NotebookStore &unread = state->notebook().storeFor(QStringLiteral("u_boris"));
    // The test's own window is top-level as well, so the windows are compared with those that
    // stood before, not with an empty list.
    const QWidgetList before = QApplication::topLevelWidgets();
    // Made and deleted in one statement, with no turn of the event loop between, so the page goes
    // while it is still waiting for its book.
    delete new NotebookScreen({.state = *state, .store = unread});
    // Its search field and progress line would stand as windows of their
    // own, with no one left to delete them.
    for (QWidget *widget : QApplication::topLevelWidgets())
        EXPECT_TRUE(before.contains(widget)) << "left behind: " << widget->metaObject()->className();
}

// A row's name and text take two lines at most, the second cut short, and
// the row stands as high as the lines its labels lay out: at a narrow and a
// wide page, at the usual and a large text size, no line is cut off.
TEST_F(NotebookScreenTest, NoteRowsHoldTheirTwoLinesWholeAtEveryWidthAndTextSize)
{
    const QString longName = QStringLiteral("Планы на неделю: работа, спорт, встречи с друзьями и поездка за город в субботу");
    const QString longText = QStringLiteral("Позвонить маме, купить продукты, забрать посылку на почте, записаться к врачу. ").repeated(4);
    const struct {
        QString title, text;
        int nameLines, textLines; // at 400 px and the usual text size
    } notes[] = {
        {QStringLiteral("Кот"), QStringLiteral("рыжий"), 1, 1},
        {longName, longText, 2, 2},
        {longName, {}, 2, 0},
    };
    QStringList ids;
    for (const auto &note : notes)
        ids << add(note.title, std::nullopt, false, note.text);
    // Four windows in turn over the same state. The notes are stored once, before the loop, so
    // their ids hold in each of them.
    for (const int width : {400, 1200}) {
        for (const double scale : {1.0, 1.5}) {
            // The old window and its pages go before the new one is built, so two windows never
            // stand over the same store at once.
            window.root.reset();
            window = showNavigatorTestWindow(clock, {width, 760}, QStringLiteral("light"), scale);
            NotebookScreen *page = show();
            for (int i = 0; i < int(ids.size()); ++i) {
                SCOPED_TRACE(::testing::Message() << "note " << i << " at " << width << " px, text scale " << scale);
                QWidget *row = nullptr;
                ASSERT_TRUE(processEventsUntil([&] {
                    row = page->findChild<QWidget *>(QStringLiteral("notebook-note-") + ids[i]);
                    return row && row->isVisible();
                }));
                for (const char *name : {"notebook-row-name", "notebook-row-text"}) {
                    auto *label = row->findChild<LinesLabel *>(QLatin1String(name));
                    // A note without text has no text label, so there is nothing to measure; this
                    // is the case with 0 text lines in the table.
                    if (!label)
                        continue;
                    // Asks for the lines at the width the label really has now, so the checks
                    // follow the layout and not a width assumed by the test.
                    const QStringList lines = label->shownLines(label->contentsRect().width());
                    ASSERT_FALSE(lines.isEmpty()) << name;
                    EXPECT_LE(lines.size(), 2) << name;
                    // The height must hold the lines the label reports: with a line spacing of 18,
                    // for example, two lines need at least 36 pixels.
                    EXPECT_GE(label->height(), int(lines.size()) * label->fontMetrics().lineSpacing())
                        << name << " is " << label->height() << " high for " << lines.size() << " lines";
                    // The label's rectangle is brought into the row's coordinates, since its own
                    // position is relative to its direct parent, which need not be the row.
                    const QRect inRow(label->mapTo(row, QPoint()), label->size());
                    EXPECT_TRUE(row->rect().contains(inRow)) << name << " stands outside its row";
                    // Nothing in the row hides part of it (where the row is
                    // wholly in view).
                    if (row->visibleRegion().boundingRect() == row->rect()) {
                        EXPECT_EQ(label->visibleRegion().boundingRect(), label->rect()) << name;
                    }
                    const QString shown = lines.join(QString());
                    const QString full = label->text();
                    if (lines.size() == 2 && shown.size() < full.size()) {
                        EXPECT_TRUE(lines.last().endsWith(QChar(0x2026))) << name << " is cut without an ellipsis";
                    }
                    // How many lines a text takes depends on the width and the text size, so exact
                    // counts are checked for this one pair; the other three are held to the limits
                    // above.
                    if (width == 400 && scale == 1.0) {
                        const int expected = QLatin1String(name) == QLatin1String("notebook-row-name") ? notes[i].nameLines
                                                                                                         : notes[i].textLines;
                        EXPECT_EQ(lines.size(), expected) << name;
                    }
                }
            }
            // Taken after the checks, and only for the pair whose size and theme shoot() leaves
            // behind, so it doesn't disturb what is measured.
            if (scale == 1.0 && width == 400)
                shoot(QStringLiteral("long_rows"));
        }
    }
}

TEST_F(NotebookScreenTest, ALongBookMakesItsRowsAsTheListIsReadDownward)
{
    // One mutation puts in all 150 notes, so the store writes them as a single change and not as
    // 150 saves.
    runTask(store().mutate([this](NotebookEntries &book) {
        for (int i = 0; i < 150; ++i)
            book.put(state->notebook().notebookEntryMap({.title = QStringLiteral("Заметка %1").arg(i)}));
    }));
    NotebookScreen *page = show();
    QCoreApplication::processEvents();
    // Counted before any scrolling: the first batch must fill the view but stop short of the whole
    // book.
    const qsizetype first = listed(page).size();
    EXPECT_GE(first, 40) << "at least a screenful";
    EXPECT_LT(first, 150) << "not the whole book at once";
    auto *list = page->findChild<QScrollArea *>(QStringLiteral("notebook-list"));
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(processEventsUntil([&] {
        // Each batch of rows makes the list longer and moves its maximum, so the bar is sent to
        // the end again on each turn until all the rows are there.
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        return listed(page).size() == 150;
    })) << listed(page).size();
}

TEST_F(NotebookScreenTest, ALongTopLevelMakesItsFolderCardsFirstAndAPageAtATime)
{
    // 100 folders and 50 notes on one level, so the complete page lists 150 entries.
    runTask(store().mutate([this](NotebookEntries &book) {
        for (int i = 0; i < 100; ++i)
            book.put(state->notebook().notebookEntryMap({.folder = true, .title = QStringLiteral("Папка %1").arg(i)}));
        for (int i = 0; i < 50; ++i)
            book.put(state->notebook().notebookEntryMap({.title = QStringLiteral("Заметка %1").arg(i)}));
    }));
    NotebookScreen *page = show();
    QCoreApplication::processEvents();
    const auto cards = [&] {
        // Counts only direct children, so buttons inside a card, such as its menu, are not taken
        // for cards.
        return qsizetype(page->findChild<QWidget *>(QStringLiteral("notebook-folders"))
                             ->findChildren<QAbstractButton *>(Qt::FindDirectChildrenOnly)
                             .size());
    };
    // listed() returns folders and notes together, so the cards are taken off to leave the note
    // rows.
    const auto rows = [&] { return listed(page).size() - cards(); };
    EXPECT_GE(cards(), 40) << "at least a screenful";
    EXPECT_LT(cards(), 100) << "not every card at once";
    EXPECT_EQ(rows(), 0) << "the notes stand below the folders, so they wait for them";
    auto *list = page->findChild<QScrollArea *>(QStringLiteral("notebook-list"));
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(processEventsUntil([&] {
        list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
        return listed(page).size() == 150;
    })) << listed(page).size();
    EXPECT_EQ(cards(), 100);
    // The cards made later continue the grid where the first page ended.
    auto *grid = qobject_cast<QGridLayout *>(page->findChild<QWidget *>(QStringLiteral("notebook-folders"))->layout());
    ASSERT_NE(grid, nullptr);
    // 100 cards, two to a row, make 50 rows, and the last card stands at row 49, column 1. A batch
    // that began on a new row of its own would leave gaps and more rows.
    EXPECT_EQ(grid->rowCount(), 50);
    EXPECT_NE(grid->itemAtPosition(49, 1), nullptr);
}

TEST_F(NotebookScreenTest, TheMoveSheetOffersNeitherTheEntryNorWhatIsInsideIt)
{
    // The tree is outer, then inner, then one note inside it, with another folder and a note
    // beside outer. Moving outer into itself or into anything below it would make a loop cut off
    // from the top level.
    const QString outer = add(QStringLiteral("Внешняя"), std::nullopt, true);
    const QString inner = add(QStringLiteral("Внутренняя"), outer, true);
    add(QStringLiteral("Глубже"), inner);
    const QString other = add(QStringLiteral("Другая"), std::nullopt, true);
    add(QStringLiteral("Заметка"));

    NotebookScreen *page = show();
    click(page->findChild<QWidget *>(QStringLiteral("notebook-entry-menu-") + outer));
    chooseInLayer(QStringLiteral("Переместить"));
    // Read while the sheet is still open; choosing a row below closes it.
    const QStringList offered = layerLabels();
    EXPECT_TRUE(offered.contains(QStringLiteral("Все заметки")));
    EXPECT_TRUE(offered.contains(QStringLiteral("Другая")));
    EXPECT_TRUE(offered.contains(QStringLiteral("Заметка"))) << "notes take sub-notes too";
    EXPECT_FALSE(offered.contains(QStringLiteral("Внешняя")));
    EXPECT_FALSE(offered.contains(QStringLiteral("Внутренняя")));
    EXPECT_FALSE(offered.contains(QStringLiteral("Глубже")));
    shoot(QStringLiteral("move_sheet"));
    chooseInLayer(QStringLiteral("Другая"));
    // The move is saved by a coroutine, so the stored parent is waited for and not read right
    // after the click.
    ASSERT_TRUE(processEventsUntil([&] { return notebookParentId(*store().entry(outer)) == other; }));
    // The free note's id was not kept, so it is taken from the last entry in the book. This holds
    // only because the note was added last and the move leaves the order of entries alone.
    EXPECT_EQ(listed(page), sorted({other, notebookEntryId(*store().entries().values().back())}));
}

TEST_F(NotebookScreenTest, APageWhoseParentIsRemovedSaysSoAndCreatesNothing)
{
    const QString folder = add(QStringLiteral("Папка"), std::nullopt, true);
    const QString child = add(QStringLiteral("Внутри"), folder);
    NotebookScreen *page = show(folder);
    EXPECT_TRUE(page->newNoteButton()->isVisible());
    // The page stays open while its parent is removed, and the checks below run without a wait:
    // the page must have followed the store's change by the time the removal is done.
    runTask(store().removeEntry(folder));
    EXPECT_EQ(page->heading(), QStringLiteral("Запись удалена"));
    EXPECT_FALSE(page->newNoteButton()->isVisible());
    EXPECT_FALSE(page->templatesButton()->isEnabled());
    EXPECT_TRUE(listed(page).isEmpty()) << "its child moved up";
    // Removing a folder doesn't remove what is in it: the child takes the place its folder had,
    // here the top level, which is stored as no parent.
    EXPECT_FALSE(notebookParentId(*store().entry(child)).has_value());
}

TEST_F(NotebookScreenTest, AMeetingTemplateStartsAMarkdownNoteInTheFolder)
{
    const QString folder = add(QStringLiteral("Встречи"), std::nullopt, true);
    NotebookScreen *page = show(folder);
    click(page->templatesButton());
    auto *templates = topPage<NotebookTemplatesPage>();
    ASSERT_NE(templates, nullptr);
    ASSERT_NE(templates->hint(), nullptr) << "no templates of one's own yet";
    EXPECT_EQ(templates->builtInRows().size(), 3);
    shoot(QStringLiteral("templates"));
    // The first built-in row is the meeting template; the rows' order is part of what is tested
    // here.
    click(templates->builtInRows()[0]);
    auto *editor = topPage<NotebookEditor>();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isEditing());
    // Nothing has been typed, yet the note is found in the store: choosing a template saves the
    // new note before the editor is worked in. Its parent, checked below, has come along from the
    // page the templates were opened from.
    const Json *note = store().entry(notebookEntryId(editor->entry()));
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->at("title"), "Встреча");
    EXPECT_EQ(note->at("text"), "## Дата и участники\n\n## Повестка\n- \n\n## Решения\n- \n\n## Следующие шаги\n- ");
    EXPECT_EQ(note->at("markdown"), true);
    EXPECT_EQ(notebookParentId(*note), folder);
}

TEST_F(NotebookScreenTest, ANewTemplateLeftUnsavedAddsNothing)
{
    NotebookScreen *page = show();
    // Counts all the stored entries, templates and hidden ones included, so a template that was
    // saved but not listed would show up as well.
    const std::size_t before = store().entries().size();
    click(page->templatesButton());
    auto *templates = topPage<NotebookTemplatesPage>();
    ASSERT_NE(templates, nullptr);
    click(templates->newButton());
    auto *editor = topPage<NotebookEditor>();
    ASSERT_NE(editor, nullptr);
    // The flag is on the editor's own entry, while the count below shows that the store has not
    // received it; leaving without a change drops it.
    EXPECT_TRUE(readFlag(editor->entry(), {"template"}));
    click(editor->findChild<QWidget *>(QStringLiteral("notebook-editor-back")));
    // The same page object as before must come back on top, since the pointer is used again below.
    EXPECT_EQ(topPage<NotebookTemplatesPage>(), templates);
    EXPECT_EQ(store().entries().size(), before);

    // An own template shows under its blank-title name.
    Json own = state->notebook().notebookEntryMap();
    own["template"] = true;
    own["hidden"] = true;
    runTask(store().saveEntry(own));
    // The template is saved straight to the store while its page is open, so this also checks that
    // the page follows the store without being opened again.
    ASSERT_EQ(templates->ownRows().size(), 1);
    EXPECT_EQ(templates->ownRows()[0]->title(), QStringLiteral("Без названия"));
    EXPECT_EQ(templates->hint(), nullptr);
    shoot(QStringLiteral("templates_own"));
}

TEST_F(NotebookScreenTest, TheArchivePageShowsAFailedCopy)
{
    NotebookScreen *page = show();
    click(page->archiveButton());
    // In this test the name `archive` means the page and hides the fixture's host, which keeps its
    // default answer of "not implemented".
    auto *archive = topPage<NotebookArchivePage>();
    ASSERT_NE(archive, nullptr);
    click(archive->saveButton());
    // No platform side answers here, as on Windows.
    ASSERT_TRUE(processEventsUntil([&] { return archive->statusTitle() == QStringLiteral("Архив требует внимания"); }));
    EXPECT_EQ(archive->statusSubtitle(), QStringLiteral("Копия вне приложения не обновилась"));
    EXPECT_EQ(archive->rows()[1]->subtitle(), QStringLiteral("Добавить пароль для восстановления"));
    shoot(QStringLiteral("archive_error"));
    // The first page was open beneath all along, so the copy error has reached it through the
    // shared state and not through a result of the closed page.
    window.navigator->pop();
    EXPECT_NE(page->findChild<QPushButton *>(QStringLiteral("notebook-copy-error")), nullptr)
        << "the list shows the copy error too";
}

TEST_F(NotebookScreenTest, AnArchivePickedInThePickerAsksItsPasswordAndBringsItsEntriesIn)
{
    scriptArchive("D:/copies", Json::array({state->notebook().notebookEntryMap({.text = QStringLiteral("из архива")}),
                                            state->notebook().notebookEntryMap({.folder = true, .title = QStringLiteral("Папка")})}));
    TempDir files;
    const QString picked = files.file(QStringLiteral("заметки.vlbook"));
    // Eight bytes of mark, the ninth that says "protected", and 19 of filler make 28. The scripted
    // host never opens the file, so only this header, read before the import, matters.
    writeFile(picked, QByteArray("VLBOOK01\x01rest of the archive", 28));
    NotebookArchivePage *archivePage = openArchivePage();
    ASSERT_NE(archivePage, nullptr);
    click(archivePage->rows()[2]);

    QPointer<QFileDialog> picker;
    ASSERT_TRUE(processEventsUntil([&] {
        picker = window.root->findChild<QFileDialog *>(QStringLiteral("file-picker"));
        return picker && picker->isVisible();
    })) << "no picker opened";
    // The path put in the dialog's name field whole (typed, it would open
    // the field's completion list, which takes the Return), then Return.
    auto *name = picker->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(picked);
    QTest::keyClick(name, Qt::Key_Return);
    // The picker may be hidden or already deleted when it closes, so either counts.
    ASSERT_TRUE(processEventsUntil([&] { return !picker || !picker->isVisible(); })) << "the picker did not take the path";
    // The ninth byte says the archive is protected.
    answerPrompt(QStringLiteral("Пароль архива"), QStringLiteral("archive-pass"));
    expectSnack(QStringLiteral("Восстановлено записей: 2"));

    ASSERT_EQ(archive.count("import"), 1);
    // The count asserted just above means the search finds a call; without it this could
    // dereference the end of the list.
    const FakeArchiveHost::Call &imported = *std::find_if(archive.calls.begin(), archive.calls.end(),
                                                          [](const FakeArchiveHost::Call &c) { return c.method == "import"; });
    EXPECT_EQ(FakeArchiveHost::text(imported, "source"), picked);
    EXPECT_EQ(FakeArchiveHost::text(imported, "password"), QStringLiteral("archive-pass"));
    // The book was empty before, so both entries of the archive are new to it.
    EXPECT_EQ(store().entries().size(), 2u);
    // The archive's password now protects this book's copies too.
    EXPECT_EQ(storedPassword(), QStringLiteral("archive-pass"));
    EXPECT_EQ(archivePage->rows()[1]->subtitle(), QStringLiteral("Защита включена"));
    // The unpacked book lies in the stage as plain text, so no stage directory may be left once
    // the import has ended.
    EXPECT_TRUE(QDir(state->paths().tempDir()).entryList({QStringLiteral("book-import-*")}, QDir::Dirs).isEmpty());
}

TEST_F(NotebookScreenTest, APasswordIsSetOnlyWhenLongEnoughAndTypedTwiceAlike)
{
    scriptArchive("D:/copies");
    NotebookArchivePage *archivePage = openArchivePage();
    ASSERT_NE(archivePage, nullptr);
    // Seven characters are refused before the password is asked again, while eight pass the length
    // check and fail only because the second entry differs in its last digit.
    const struct {
        const char *first;
        const char *again; // none: not asked again
        const char *snack;
    } refused[] = {
        {"1234567", nullptr, "Введите не меньше восьми символов"},
        {"12345678", "12345679", "Пароли различаются"},
    };
    for (const auto &attempt : refused) {
        click(archivePage->rows()[1]);
        answerPrompt(QStringLiteral("Пароль для восстановления"), QString::fromUtf8(attempt.first));
        if (attempt.again)
            answerPrompt(QStringLiteral("Повторите новый пароль"), QString::fromUtf8(attempt.again));
        expectSnack(QString::fromUtf8(attempt.snack));
        // A refused password must leave no trace: nothing is stored, and no copy is made under it.
        EXPECT_TRUE(storedPassword().isEmpty()) << attempt.first;
        EXPECT_EQ(archive.count("publish"), 0) << attempt.first;
    }

    click(archivePage->rows()[1]);
    answerPrompt(QStringLiteral("Пароль для восстановления"), QStringLiteral("secret-pass"));
    answerPrompt(QStringLiteral("Повторите новый пароль"), QStringLiteral("secret-pass"));
    expectSnack(QStringLiteral("Архив защищён паролем. Он понадобится после переустановки."));
    EXPECT_EQ(storedPassword(), QStringLiteral("secret-pass"));
    EXPECT_EQ(archivePage->rows()[1]->subtitle(), QStringLiteral("Защита включена"));
    // The copy made at once carries it.
    ASSERT_GE(archive.count("publish"), 1);
    EXPECT_EQ(FakeArchiveHost::text(archive.calls.back(), "password"), QStringLiteral("secret-pass"));

    // Protected, it asks for the current one first.
    click(archivePage->rows()[1]);
    answerPrompt(QStringLiteral("Текущий пароль"), QStringLiteral("wrong-pass"));
    // The wrong current password is not refused at once: the new one is asked for first. It is
    // left empty, which would turn the protection off if the current one were right, so the stored
    // password below must stay as it was.
    answerPrompt(QStringLiteral("Новый пароль · пустой отключает защиту"), QString());
    expectSnack(QStringLiteral("Неверный пароль"));
    EXPECT_EQ(storedPassword(), QStringLiteral("secret-pass"));
}

TEST_F(NotebookScreenTest, TheArchivePageShowsABusyADeclinedAndADoneCopy)
{
    scriptArchive("");
    // Set before the click, it keeps the host from answering until it is completed, which gives
    // the test time to look at the busy page.
    archive.held = std::make_shared<Completion<>>();
    NotebookArchivePage *archivePage = openArchivePage();
    ASSERT_NE(archivePage, nullptr);
    click(archivePage->saveButton());
    // Waits until the call has reached the host; from here on the copy is surely under way and
    // can't end by itself.
    ASSERT_TRUE(processEventsUntil([&] { return archive.count("publish") == 1; }));
    EXPECT_EQ(archivePage->statusTitle(), QStringLiteral("Сохраняем архив…"));
    EXPECT_FALSE(archivePage->saveButton()->isEnabled());
    EXPECT_FALSE(archivePage->rows()[0]->isEnabled());
    shoot(QStringLiteral("archive_busy"));

    // No password and no folder: the platform made no copy.
    archive.held->complete();
    // Cleared after it is completed, so that later calls are answered at once.
    archive.held.reset();
    ASSERT_TRUE(processEventsUntil([&] { return archivePage->statusTitle() == QStringLiteral("Автокопия выключена"); }));
    EXPECT_EQ(archivePage->statusSubtitle(),
              QStringLiteral("Без пароля заметки не копируются в общую папку «Загрузки», где их могут прочитать другие "
                             "приложения. Задайте пароль архива или выберите папку."));
    EXPECT_TRUE(archivePage->saveButton()->isEnabled());
    shoot(QStringLiteral("archive_declined"));
    // The declined copy may have put up its own message, which would stand in the way of the one
    // expected next.
    window.overlays->clearSnacks();

    // The same page and button with a new script: a place that is not empty now turns the declined
    // state into a finished copy.
    scriptArchive("D:/Заметки");
    click(archivePage->saveButton());
    expectSnack(QStringLiteral("Архив сохранён: D:/Заметки"));
    EXPECT_EQ(archivePage->statusTitle(), QStringLiteral("Архив обновлён"));
    EXPECT_EQ(archivePage->statusSubtitle(), QStringLiteral("D:/Заметки"));
    shoot(QStringLiteral("archive_done"));
}

TEST(NotebookListing, RowDatesAroundMidnight)
{
    // A fixed offset of three hours, so the days don't depend on the time zone of the machine that
    // runs the test.
    const QTimeZone zone(3 * 3600);
    const QDateTime now(QDate(2026, 12, 29), QTime(0, 10), zone);
    const auto at = [&](QDate day, QTime time) { return QDateTime(day, time, zone).toMSecsSinceEpoch(); };
    EXPECT_EQ(notebookRowDate(at(now.date(), QTime(0, 5)), now), QStringLiteral("00:05"));
    // 23:59 is only eleven minutes before 00:10, yet reads as yesterday: the calendar day decides,
    // not the hours gone by.
    EXPECT_EQ(notebookRowDate(at(now.date().addDays(-1), QTime(23, 59)), now), QStringLiteral("Вчера"));
    EXPECT_EQ(notebookRowDate(at(now.date().addDays(-2), QTime(12, 0)), now),
              QLocale().toString(now.date().addDays(-2), QLocale::ShortFormat));
}

TEST(NotebookListing, ARowsTextIsTheBodyOnOneLineCutToWhatTwoLinesHold)
{
    const QString emoji = QStringLiteral("😀"); // two UTF-16 units
    // The snippet stops at 400 UTF-16 units. In the long case 66 words of 6 units make 396, so the
    // text ends four letters into the 67th. In the last one 399 letters leave room for half an
    // emoji, so the whole pair is left out.
    const struct {
        const char *what;
        QString text, snippet;
    } cases[] = {
        {"white space trimmed and each run one space", QStringLiteral("  Купить\n\n хлеб\t и  молоко \n"),
         QStringLiteral("Купить хлеб и молоко")},
        {"only white space", QStringLiteral(" \n\t "), QString()},
        {"a million characters", QStringLiteral("слово ").repeated(200'000), QStringLiteral("слово ").repeated(67).left(400)},
        {"a pair of units not cut in half", QStringLiteral("a").repeated(399) + emoji.repeated(3),
         QStringLiteral("a").repeated(399)},
    };
    for (const auto &one : cases) {
        SCOPED_TRACE(one.what);
        const Json entry{{"text", one.text.toStdString()}};
        EXPECT_EQ(notebookSnippet(entry), one.snippet);
    }
}

TEST(NotebookListing, FolderCardsGoTwoToARowFrom270)
{
    // The two sides of the limit: at 269 pixels the cards are in one column, and one pixel more
    // gives two.
    EXPECT_EQ(notebookFolderColumns(269), 1);
    EXPECT_EQ(notebookFolderColumns(270), 2);
}

TEST(NotebookListing, AnArchiveIsKnownByItsHeaderAlone)
{
    // Gives the message of the error thrown, or an empty string when the header is accepted, so a
    // header let through by mistake fails the comparison below.
    const auto refusal = [](const QByteArray &header) {
        try {
            notebookArchiveProtected(header);
        } catch (const FormatError &error) {
            return error.message();
        }
        return QString();
    };
    const QString wrong = QStringLiteral("Выберите архив Velmina с расширением .vlbook");
    EXPECT_EQ(refusal("VLBOOK0"), wrong);
    EXPECT_EQ(refusal("VLBOOK01"), wrong) << "a header under 9 bytes";
    // Nine bytes long, so the length is enough and the wrong mark alone refuses it.
    EXPECT_EQ(refusal(QByteArray("PK\x03\x04VLBOO", 9)), wrong);
    EXPECT_TRUE(notebookArchiveProtected(QByteArray("VLBOOK01\x01", 9)));
    // The length is given because the ninth byte is zero: made from the literal alone, the array
    // would end before it, hold 8 bytes and be refused as too short.
    EXPECT_FALSE(notebookArchiveProtected(QByteArray("VLBOOK01\x00", 9)));
}

TEST(NotebookViews, AGroupDividesItsRowsAndASectionMayStandAlone)
{
    NotebookGroup one({new QWidget});
    EXPECT_EQ(one.dividerCount(), 0);
    NotebookGroup three({new QWidget, new QWidget, new QWidget});
    // Dividers stand between rows and not around them, so n rows have n - 1: none for one row, two
    // for three.
    EXPECT_EQ(three.dividerCount(), 2);
    EXPECT_EQ(three.findChildren<QWidget *>(QStringLiteral("notebook-divider")).size(), 2);
    NotebookSection alone(QStringLiteral("Папки"));
    alone.resize(300, 60);
    // The title gets its width from the layout, which runs once the section is shown and its
    // events are handled, so both steps come before the check.
    alone.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(alone.titleLabel()->width(), 300) << "without a trailing view the title takes the row";
}

} // namespace
} // namespace velmina::testing
