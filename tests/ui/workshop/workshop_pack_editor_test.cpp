// The pack editor over the test server: what a save sends and when it sends
// nothing, the order of a moved sticker, moderation after a save, the
// question on leaving with changes (also for text typed while a save ran),
// the rows dragged by their handles and read aloud, and deletion.

#include "ui/signed_in_window_test.h"

#include "ui/composer/media_pickers.h"
#include "ui/layout/overlay_host.h"
#include "ui/stickers/workshop/workshop_pack_editor.h"
#include "ui/stickers/workshop/workshop_row_list.h"

#include <QtCore/QBuffer>
#include <QtGui/QAccessible>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

// The ":id" is part of the route's name and not a placeholder to fill in: requests are logged by
// route, so a count covers the requests for any pack.
const QString kEditorPatch = QStringLiteral("PATCH /api/sticker-workshop/packs/:id");
const QString kEditorSubmit = QStringLiteral("POST /api/sticker-workshop/packs/:id/submit");
const QString kEditorDelete = QStringLiteral("DELETE /api/sticker-workshop/packs/:id");

// A draft at revision 1 with stickers s1, s2 and s3. The labels are empty on purpose, so the rows
// fall back to numbered titles. Tests that need another state change the returned object before
// they open it.
Json editedPack(const char *id)
{
    Json items = Json::array();
    for (int i = 1; i <= 3; ++i)
        items.push_back({{"id", "s" + std::to_string(i)}, {"url", "/api/sticker-workshop/media/x/" + std::to_string(i) + ".png"}, {"label", ""}});
    return Json{{"id", id}, {"title", "Наши котики"}, {"description", ""}, {"tags", {"кот"}}, {"items", items},
                {"revision", 1}, {"reviewStatus", "draft"}, {"owned", true}};
}

class WorkshopPackEditorTest : public SignedInWindowTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestServer::instance().ensureStarted());
        signInOnSeededServer();
        overlays = new OverlayHost(&root, clock);
        showPage(new QWidget, QSize(420, 900));
    }
    // The same pack goes to the server and into the editor, so both start at the same revision and
    // the editor's expectedRevision fits until a save raises it.
    WorkshopPackEditor *open(Json pack)
    {
        control.post(QStringLiteral("/__test/sticker-workshop/pack"), Json{{"ownerId", kAnna.toStdString()}, {"pack", pack}});
        auto *editor = new WorkshopPackEditor(*state, WorkshopPack(pack), StickerWorkshopApi(*state));
        spawnDetached(withoutResult(navigator->push(editor)));
        settle();
        return editor;
    }
    // The click puts the cursor wherever it lands, so it is moved to the end first; otherwise the
    // text could go into the middle. "Наши котики" with "!" becomes "Наши котики!".
    void typeInto(QLineEdit *field, const QString &text)
    {
        QTest::mouseClick(field, Qt::LeftButton);
        field->end(false);
        field->insert(text);
    }
    // Waits only for the editor's work to end. Tests that look at a snack or a dialog afterwards
    // call settle() themselves.
    bool idle(WorkshopPackEditor *editor) { return processEventsUntil([&] { return !editor->busy(); }); }
    QString snackText() { return overlays->currentSnack() ? overlays->currentSnack()->findChild<QLabel *>()->text() : QString(); }
    // Searches the whole window, because the dialogs lie outside the editor. Hidden buttons don't
    // count, and null means that no such question is open.
    QAbstractButton *buttonNamed(const QString &text)
    {
        for (QAbstractButton *button : root.findChildren<QAbstractButton *>())
            if (button->isVisible() && button->text() == text)
                return button;
        return nullptr;
    }
    // A press at `start`, moved in small steps to `to`, released there.
    void dragFrom(QWidget *on, QPoint start, QPoint to)
    {
        QTest::mousePress(on, Qt::LeftButton, {}, start);
        // About one move for every 8 pixels of height, and at least one, so a short or purely
        // horizontal drag still moves and the division below never has a zero. A way of 170 pixels
        // takes 21 steps, and the last one lands exactly on `to`.
        const int steps = std::max(1, std::abs(to.y() - start.y()) / 8);
        for (int i = 1; i <= steps; ++i)
            QTest::mouseMove(on, start + (to - start) * i / steps);
        QTest::mouseRelease(on, Qt::LeftButton, {}, to);
    }
    // The editor's own order, which tests compare with the rows to see that both agree.
    QStringList ids(WorkshopPackEditor *editor)
    {
        QStringList out;
        for (const WorkshopSticker &sticker : editor->items())
            out << sticker.id;
        return out;
    }
    // The back action, as the page's back button asks it.
    void goBack() { spawnDetached(withoutResult(navigator->maybePop())); settle(); }

    OverlayHost *overlays = nullptr;
};

TEST_F(WorkshopPackEditorTest, SavingWithoutChangesSendsNothingYetConfirms)
{
    WorkshopPackEditor *editor = open(editedPack("p-e1"));
    shootWidthsAndLooks(QStringLiteral("workshop_editor"));
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(idle(editor));
    settle();
    // The confirmation below appears although nothing was sent, so it can't serve as proof of a
    // request.
    EXPECT_EQ(requestsTo(kEditorPatch), 0);
    EXPECT_EQ(snackText(), QStringLiteral("Сохранено в аккаунте"));
}

TEST_F(WorkshopPackEditorTest, TwoSavePressesSendOnePatchWithTheMovedOrder)
{
    WorkshopPackEditor *editor = open(editedPack("p-e2"));
    // The second number is a gap between the stickers as they stood before the move. Gap 3 is the
    // one after the last, so s1 goes from the front to the end: s2, s3, s1.
    editor->moveSticker(0, 3);
    // The field now reads "кот, ,пёс, кот". It is split at the commas, the blank piece is dropped
    // and the spaces are trimmed, while the second "кот" stays: duplicates are not removed.
    typeInto(editor->tagsField(), QStringLiteral(", ,пёс, кот"));
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(idle(editor));
    const std::vector<Json> bodies = control.receivedBodies(kEditorPatch);
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(dumpJson(bodies[0]), R"({"title":"Наши котики","description":"","tags":["кот","пёс","кот"],)"
                                   R"("itemIds":["s2","s3","s1"],"expectedRevision":1})");
    // Revision 2 comes from the server's answer; the request itself named 1.
    EXPECT_EQ(editor->pack().revision(), 2);
    EXPECT_FALSE(editor->unsaved());
}

TEST_F(WorkshopPackEditorTest, ARowDraggedByItsHandleMovesAndARefusedSaveKeepsTheOrderWithItsText)
{
    WorkshopPackEditor *editor = open(editedPack("p-e8"));
    WorkshopRowList *list = editor->rowList();
    ASSERT_EQ(list->rows().size(), 3);
    // A height 4 pixels above the lower edge of the third row, so a drag that ends there is still
    // over the last row.
    const int bottom = 3 * list->rowHeight() - 4;

    // A press on the row's text, however far it is carried, moves nothing.
    dragFrom(list, QPoint(list->handleRect(0).left() - 120, list->rowRect(0).center().y()),
             QPoint(list->handleRect(0).left() - 120, bottom));
    // The start was 120 pixels left of the handle at the row's own height, so only the place of
    // the press differs from the drag below, which does move the row.
    EXPECT_EQ(ids(editor), (QStringList{"s1", "s2", "s3"}));
    EXPECT_FALSE(editor->unsaved());

    dragFrom(list, list->handleRect(0).center(), QPoint(list->handleRect(0).center().x(), bottom));
    EXPECT_EQ(ids(editor), (QStringList{"s2", "s3", "s1"}));
    EXPECT_EQ(list->rows()[0].key, QStringLiteral("s2"));
    // The sticker here is s1, but an unlabelled row is named by its place, so it now reads 3.
    EXPECT_EQ(list->rows()[2].title, QStringLiteral("Стикер 3")) << "numbered by the new place";
    EXPECT_TRUE(editor->unsaved());
    saveScreenshot(&root, QStringLiteral("workshop_editor_rows_moved"));

    // Refuses one PATCH only; the second save below gets through with the same order.
    control.post(QStringLiteral("/__test/fault"),
                 Json{{"route", kEditorPatch.toStdString()}, {"status", 409}, {"body", {{"error", "Набор изменился"}}}});
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(idle(editor));
    // The save has ended, but the snack may still need a turn of the event loop to appear.
    settle();
    EXPECT_EQ(snackText(), QStringLiteral("Набор изменился"));
    EXPECT_EQ(ids(editor), (QStringList{"s2", "s3", "s1"})) << "the arranged order stays for another try";
    EXPECT_EQ(list->rows()[0].key, QStringLiteral("s2"));
    EXPECT_TRUE(editor->unsaved());

    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(idle(editor));
    // Both saves are in the log, the refused one first, so the accepted body has index 1.
    const std::vector<Json> bodies = control.receivedBodies(kEditorPatch);
    ASSERT_EQ(bodies.size(), 2u);
    EXPECT_EQ(dumpJson(bodies[1]["itemIds"]), R"(["s2","s3","s1"])");
    EXPECT_FALSE(editor->unsaved());
}

TEST_F(WorkshopPackEditorTest, WhileASaveRunsAHandleMovesNothing)
{
    WorkshopPackEditor *editor = open(editedPack("p-e9"));
    WorkshopRowList *list = editor->rowList();
    // Without a change the save would send nothing, and there would be no running save to drag
    // during.
    typeInto(editor->titleField(), QStringLiteral("!"));
    // The answer is held back until the release, which keeps the editor busy for as long as the
    // test needs.
    control.post(QStringLiteral("/__test/fault"), Json{{"route", kEditorPatch.toStdString()}, {"afterRoute", true}, {"hold", true}});
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    // Makes sure that the save is under way before the handle is touched.
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(kEditorPatch) == 1; }));
    // The same drag moves the first row to the end in an idle editor, so an unchanged order here
    // is due to the running save.
    dragFrom(list, list->handleRect(0).center(), QPoint(list->handleRect(0).center().x(), 3 * list->rowHeight() - 4));
    EXPECT_EQ(ids(editor), (QStringList{"s1", "s2", "s3"}));
    control.post(QStringLiteral("/__test/release"), Json::object());
    ASSERT_TRUE(idle(editor));
    EXPECT_EQ(dumpJson(control.receivedBodies(kEditorPatch)[0]["itemIds"]), R"(["s1","s2","s3"])");
}

TEST_F(WorkshopPackEditorTest, AScreenReaderReadsEachRowAndItsButtonRemovesTheSticker)
{
    Json pack = editedPack("p-e10");
    // Only the second sticker gets a label, so the test meets both kinds of name: a number for the
    // first row and the label for this one.
    pack["items"][1]["label"] = "Зевает";
    WorkshopPackEditor *editor = open(pack);
    QAccessibleInterface *rows = QAccessible::queryAccessibleInterface(editor->rowList());
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->childCount(), 3);
    // The spoken name is the row's title followed by the hint about dragging.
    EXPECT_EQ(rows->child(0)->text(QAccessible::Name), QStringLiteral("Стикер 1, Удерживайте для переноса"));
    QAccessibleInterface *yawning = rows->child(1);
    EXPECT_EQ(yawning->text(QAccessible::Name), QStringLiteral("Зевает, Удерживайте для переноса"));
    ASSERT_EQ(yawning->childCount(), 1);
    QAccessibleInterface *remove = yawning->child(0);
    EXPECT_EQ(remove->text(QAccessible::Name), QStringLiteral("Удалить стикер из набора"));
    // childAt() takes screen coordinates. Even over the button the list answers with the row, and
    // the button is reached as the row's child.
    EXPECT_EQ(rows->childAt(remove->rect().center().x(), remove->rect().center().y()), yawning);
    ASSERT_NE(remove->actionInterface(), nullptr);
    // The action doesn't remove anything yet; it opens a question with a button of its own, as a
    // click would.
    remove->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    settle();
    ASSERT_TRUE(buttonNamed(QStringLiteral("Удалить")));
    QTest::mouseClick(buttonNamed(QStringLiteral("Удалить")), Qt::LeftButton);
    settle();
    EXPECT_EQ(ids(editor), (QStringList{"s1", "s3"}));
    // Asked of the list's interface, which is still there. Those of the removed row and its button
    // are not used any more from here on.
    EXPECT_EQ(rows->childCount(), 2);
    // The removal is only in the editor until a save sends the shorter list.
    EXPECT_TRUE(editor->unsaved());
}

TEST_F(WorkshopPackEditorTest, ModerationSendsThePatchThenSubmitWithItsRevisionAndNoneAfterAFailedPatch)
{
    WorkshopPackEditor *editor = open(editedPack("p-e3"));
    // The change gives the submit button something to save first.
    typeInto(editor->titleField(), QStringLiteral("!"));
    control.post(QStringLiteral("/__test/fault"),
                 Json{{"route", kEditorPatch.toStdString()}, {"status", 409}, {"body", {{"error", "Набор изменился"}}}});
    // Submitting starts with a PATCH. That one is refused here, so the submit request must not
    // follow.
    QTest::mouseClick(editor->submitButton(), Qt::LeftButton);
    ASSERT_TRUE(idle(editor));
    settle();
    EXPECT_EQ(requestsTo(kEditorSubmit), 0);
    EXPECT_EQ(snackText(), QStringLiteral("Набор изменился"));
    // The title is still unsaved, so the next press sends the PATCH again before it submits.
    EXPECT_TRUE(editor->unsaved());

    QTest::mouseClick(editor->submitButton(), Qt::LeftButton);
    ASSERT_TRUE(idle(editor));
    const std::vector<Json> submits = control.receivedBodies(kEditorSubmit);
    ASSERT_EQ(submits.size(), 1u);
    // The pack was opened at revision 1 and the accepted PATCH made it 2; submitting with the old
    // number would name a state that is already past.
    EXPECT_EQ(submits[0]["expectedRevision"], 2) << "the revision of the PATCH's answer";
    EXPECT_EQ(editor->statusLabel()->text(), QStringLiteral("На проверке"));
    EXPECT_TRUE(editor->withdrawButton()->isVisible());
}

TEST_F(WorkshopPackEditorTest, ASharedPackRefreshesItsShareWithEverySaveAndShowsARejection)
{
    Json pack = editedPack("p-e4");
    // The share code is what makes this pack a shared one; the pack in the other tests has none,
    // and its saves carry no refreshShare.
    pack["shareCode"] = "public.0123456789abcdef01234567";
    pack["reviewStatus"] = "rejected";
    pack["reviewReason"] = "Нечёткие картинки";
    WorkshopPackEditor *editor = open(pack);
    EXPECT_EQ(editor->reasonLabel()->text(), QStringLiteral("Причина доработки: Нечёткие картинки"));
    EXPECT_EQ(editor->statusLabel()->text(), QStringLiteral("Нужна доработка"));
    typeInto(editor->titleField(), QStringLiteral("!"));
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(idle(editor));
    const std::vector<Json> bodies = control.receivedBodies(kEditorPatch);
    ASSERT_EQ(bodies.size(), 1u);
    // Read with false as the default, so a missing field fails the comparison like any other wrong
    // value.
    EXPECT_EQ(bodies[0].value("refreshShare", false), true);
}

TEST_F(WorkshopPackEditorTest, BackWithChangesAsksAndLeavingSendsNothing)
{
    WorkshopPackEditor *editor = open(editedPack("p-e5"));
    // The page may be destroyed when it is left, so it is watched through a QPointer and the raw
    // pointer isn't used after that.
    const QPointer<WorkshopPackEditor> guarded(editor);
    typeInto(editor->titleField(), QStringLiteral("!"));
    goBack();
    ASSERT_TRUE(buttonNamed(QStringLiteral("Остаться")));
    // The first answer stays on the page and must keep it on top; the second attempt has to ask
    // again.
    QTest::mouseClick(buttonNamed(QStringLiteral("Остаться")), Qt::LeftButton);
    settle();
    EXPECT_EQ(navigator->top(), editor);
    goBack();
    ASSERT_TRUE(buttonNamed(QStringLiteral("Выйти")));
    QTest::mouseClick(buttonNamed(QStringLiteral("Выйти")), Qt::LeftButton);
    // Either outcome counts as having left: the editor is destroyed, or it still exists but is no
    // longer the top page.
    ASSERT_TRUE(processEventsUntil([&] { return !guarded || navigator->top() != guarded; }));
    EXPECT_EQ(requestsTo(kEditorPatch), 0);
}

TEST_F(WorkshopPackEditorTest, TextTypedWhileASaveRunsStillAsksOnLeaving)
{
    WorkshopPackEditor *editor = open(editedPack("p-e6"));
    typeInto(editor->titleField(), QStringLiteral("!"));
    // Holds the save's answer, so that the next text is typed after the request was sent and
    // before its result is known.
    control.post(QStringLiteral("/__test/fault"), Json{{"route", kEditorPatch.toStdString()}, {"afterRoute", true}, {"hold", true}});
    QTest::mouseClick(editor->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(kEditorPatch) == 1; }));
    typeInto(editor->titleField(), QStringLiteral("?"));
    control.post(QStringLiteral("/__test/release"), Json::object());
    ASSERT_TRUE(idle(editor));
    // The pack takes the title that was sent, while the field keeps the "?" typed later. The two
    // differ, so the editor counts as unsaved even after a successful save.
    EXPECT_EQ(editor->pack().title(), QStringLiteral("Наши котики!"));
    EXPECT_EQ(editor->titleField()->text(), QStringLiteral("Наши котики!?"));
    EXPECT_TRUE(editor->unsaved());
    goBack();
    EXPECT_TRUE(buttonNamed(QStringLiteral("Выйти")));
}

TEST_F(WorkshopPackEditorTest, DeletingClosesWithoutTheUnsavedQuestion)
{
    WorkshopPackEditor *editor = open(editedPack("p-e7"));
    const QPointer<WorkshopPackEditor> guarded(editor);
    // An unsaved change is made on purpose: without it the question on leaving wouldn't come up in
    // any case, and its absence would prove nothing.
    typeInto(editor->titleField(), QStringLiteral("!"));
    QTest::mouseClick(editor->deleteButton(), Qt::LeftButton);
    settle();
    // Deletion asks its own question; only the press on this button sends the request.
    ASSERT_TRUE(buttonNamed(QStringLiteral("Удалить")));
    QTest::mouseClick(buttonNamed(QStringLiteral("Удалить")), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return !guarded || navigator->top() != guarded; }));
    const std::vector<Json> bodies = control.receivedBodies(kEditorDelete);
    ASSERT_EQ(bodies.size(), 1u);
    // The typed "!" was never saved, so the pack is still at its first revision.
    EXPECT_EQ(bodies[0]["expectedRevision"], 1);
    EXPECT_FALSE(buttonNamed(QStringLiteral("Выйти")));
}

} // namespace
} // namespace velmina::testing

namespace velmina::testing {
namespace {

// Hands back the files it was given, as the dialog would.
class GivenFiles final : public FilePicker {
public:
    // Notes the request before it answers, so `asked` tells both how often the picker was opened
    // and with which extensions. It answers at once, with a copy of `files`, so the same files can
    // be picked again; left unset, they give an empty optional.
    QCoro::Task<std::optional<std::vector<PickedFile>>> pick(FilePickerRequest request) override
    {
        asked.push_back(request);
        co_return files;
    }
    std::optional<std::vector<PickedFile>> files;
    std::vector<FilePickerRequest> asked;
};

class WorkshopAddStickerTest : public WorkshopPackEditorTest {
protected:
    // The server's capabilities as it starts with them, for the tests after.
    void TearDown() override
    {
        // The test server is one instance for all tests, so capabilities changed by a test would
        // reach the next one. They are put back before the base class takes down its part.
        control.post(QStringLiteral("/__test/sticker-workshop/capabilities"),
                     Json{{"animatedUpload", true}, {"animationFormats", {"webm", "mp4"}}});
        WorkshopPackEditorTest::TearDown();
    }
    // Like open(), but the editor gets the test's own picker in place of a real file dialog.
    WorkshopPackEditor *openWithFiles(Json pack)
    {
        control.post(QStringLiteral("/__test/sticker-workshop/pack"), Json{{"ownerId", kAnna.toStdString()}, {"pack", pack}});
        auto *editor = new WorkshopPackEditor(*state, WorkshopPack(pack), StickerWorkshopApi(*state), nullptr, picker);
        spawnDetached(withoutResult(navigator->push(editor)));
        settle();
        return editor;
    }
    // The size is given apart from the bytes, so a test can announce a huge file and hold only a
    // small one. The path leads nowhere: the content comes solely through the opener.
    PickedFile fileOf(QByteArray bytes, qint64 size)
    {
        // The opener may be copied along with the PickedFile; the copies share these bytes, and
        // each opening gets a new buffer that starts at the beginning.
        auto shared = std::make_shared<QByteArray>(std::move(bytes));
        return PickedFile{QStringLiteral("/nowhere/cat.png"), QStringLiteral("cat.png"), size, [this, shared] {
                              // Counts openings, which lets a test prove that a file was refused
                              // unread. The opener holds `this`, so a PickedFile must not be
                              // opened after its fixture is gone.
                              ++reads;
                              auto buffer = std::make_unique<QBuffer>();
                              buffer->setData(*shared);
                              buffer->open(QIODevice::ReadOnly);
                              return std::unique_ptr<QIODevice>(std::move(buffer));
                          }};
    }
    // The add button first opens a list of sources, and the row looked up here is the one that
    // leads to the file picker.
    void chooseFile()
    {
        QTest::mouseClick(editorAdd(), Qt::LeftButton);
        settle();
        auto *row = root.findChild<QAbstractButton *>(QStringLiteral("workshop_source_1"));
        ASSERT_TRUE(row);
        QTest::mouseClick(row, Qt::LeftButton);
        settle();
    }
    // Gives the first match in the window, so it suits tests with a single open editor.
    QAbstractButton *editorAdd() { return root.findChild<QAbstractButton *>(QStringLiteral("workshop_editor_add")); }

    std::shared_ptr<GivenFiles> picker = std::make_shared<GivenFiles>();
    int reads = 0;
};

// A real PNG, encoded in memory, so no picture file is needed beside the tests.
QByteArray stillPng()
{
    QImage image(64, 64, QImage::Format_ARGB32);
    image.fill(QColor(200, 80, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return bytes;
}

TEST_F(WorkshopAddStickerTest, SixtyStickersStopTheActionWithItsMessage)
{
    Json pack = editedPack("p-a1");
    Json items = Json::array();
    // Exactly at the limit, so one more sticker would be too many.
    for (int i = 0; i < 60; ++i)
        items.push_back({{"id", "x" + std::to_string(i)}, {"url", "/x.png"}, {"label", ""}});
    pack["items"] = items;
    openWithFiles(pack);
    QTest::mouseClick(editorAdd(), Qt::LeftButton);
    settle();
    // The refusal comes before the list of sources opens, not after a file was chosen.
    EXPECT_FALSE(root.findChild<QAbstractButton *>(QStringLiteral("workshop_source_1")));
    EXPECT_EQ(snackText(), QStringLiteral("В наборе может быть до 60 стикеров"));
}

TEST_F(WorkshopAddStickerTest, AFileOverEightMebibytesIsRefusedUnreadAndAnAnimatedOneWithTheHint)
{
    WorkshopPackEditor *editor = openWithFiles(editedPack("p-a2"));
    // 8388609 is 8 × 1024 × 1024 + 1, one byte over the limit. The bytes behind it are a small
    // valid picture, so only the announced size can cause the refusal.
    picker->files = std::vector<PickedFile>{fileOf(stillPng(), 8388609)};
    chooseFile();
    ASSERT_TRUE(idle(editor));
    settle();
    EXPECT_EQ(reads, 0) << "the size is asked before anything is read";
    EXPECT_EQ(snackText(), QStringLiteral("Нужен файл PNG, JPEG или WebP до 8 МБ"));
    ASSERT_EQ(picker->asked.size(), 1u);
    EXPECT_EQ(picker->asked[0].allowedExtensions, (QStringList{"png", "jpg", "jpeg", "webp"}));

    // Removes the first refusal's message, so that the text read below can only be the second
    // one's.
    overlays->clearSnacks();
    // The file is still called cat.png, so the GIF must be recognised by its first bytes and not
    // by its name.
    picker->files = std::vector<PickedFile>{fileOf(QByteArray("GIF89a") + QByteArray(20, '\0'), 26)};
    chooseFile();
    ASSERT_TRUE(idle(editor));
    settle();
    EXPECT_EQ(snackText(), QStringLiteral("Используйте «Добавить анимацию», чтобы сохранить движение GIF, PNG или WebP."));
    // Neither of the two files reached the server.
    EXPECT_EQ(control.get(QStringLiteral("/__test/sticker-workshop/uploads"))["uploads"].size(), 0u);
}

TEST_F(WorkshopAddStickerTest, AnAnimationGoesUpUnchangedWithItsOwnNameAndTheServersFormats)
{
    // Animation is allowed but no formats are named, and this is set before the editor opens and
    // asks for it.
    control.post(QStringLiteral("/__test/sticker-workshop/capabilities"), Json{{"animatedUpload", true}});
    WorkshopPackEditor *editor = openWithFiles(editedPack("p-a3"));
    // The button appears once the capabilities have arrived, so a click before that would miss it.
    ASSERT_TRUE(processEventsUntil([&] { return editor->addAnimationButton()->isVisible(); }));
    // The gap between the colon and the full stop is the empty list of formats.
    EXPECT_EQ(editor->animationNote()->text(), QStringLiteral("Анимация: . До 8 МБ, 6 секунд и 120 кадров."));
    const QByteArray gif = QByteArray("GIF89a") + QByteArray(40, '\1');
    PickedFile file = fileOf(gif, gif.size());
    // Replaces the default cat.png, so the name found on the server must have come from this file.
    file.name = QStringLiteral("dance.gif");
    picker->files = std::vector<PickedFile>{file};
    QTest::mouseClick(editor->addAnimationButton(), Qt::LeftButton);
    // Three stickers and the new one make four. The editor must also be idle again, so that the
    // upload is over before it is examined.
    ASSERT_TRUE(processEventsUntil([&] { return editor->items().size() == 4 && !editor->busy(); }));
    ASSERT_EQ(picker->asked.size(), 1u);
    EXPECT_EQ(picker->asked[0].allowedExtensions, (QStringList{"gif", "webp"})) << "none named: gif and webp";
    const Json uploads = control.get(QStringLiteral("/__test/sticker-workshop/uploads"))["uploads"];
    ASSERT_FALSE(uploads.empty());
    EXPECT_EQ(uploads.back()["fileName"], "dance.gif");
    // The size is that of the chosen bytes, 6 + 40 = 46, so the file wasn't encoded anew on its
    // way.
    EXPECT_EQ(uploads.back()["size"], gif.size());
    // The order of the parts is checked too: the file comes last, after the fields that describe
    // it.
    EXPECT_EQ(uploads.back()["order"], Json({"expectedRevision", "emoji", "label", "file"}));
}

TEST_F(WorkshopAddStickerTest, WithoutLeaveOrWithSixtyStickersNoAnimationIsAdded)
{
    control.post(QStringLiteral("/__test/sticker-workshop/capabilities"), Json{{"animatedUpload", false}});
    WorkshopPackEditor *editor = openWithFiles(editedPack("p-a4"));
    // Waits for the note first: the button is also hidden before the capabilities have arrived, so
    // checking it alone would prove nothing.
    ASSERT_TRUE(processEventsUntil([&] {
        return editor->animationNote()->text() == u"Анимация доступна по персональному разрешению администратора.";
    }));
    EXPECT_FALSE(editor->addAnimationButton()->isVisible());

    // Animation is allowed from here on, so for the second editor only the full pack can stand in
    // the way.
    control.post(QStringLiteral("/__test/sticker-workshop/capabilities"), Json{{"animatedUpload", true}});
    Json full = editedPack("p-a5");
    Json items = Json::array();
    for (int i = 0; i < 60; ++i)
        items.push_back({{"id", "x" + std::to_string(i)}, {"url", "/x.png"}, {"label", ""}});
    full["items"] = items;
    WorkshopPackEditor *crowded = openWithFiles(full);
    // The button is offered even for a full pack; the limit takes effect on the press.
    ASSERT_TRUE(processEventsUntil([&] { return crowded->addAnimationButton()->isVisible(); }));
    QTest::mouseClick(crowded->addAnimationButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(picker->asked.empty()) << "sixty stickers: nothing happens";
    EXPECT_FALSE(crowded->busy());
}

} // namespace
} // namespace velmina::testing
