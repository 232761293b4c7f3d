// The shelf settings page over the test server: the default arrangement,
// a row dragged by its handle, archiving and showing again with the limit
// of 10, what a save sends (the vanished keys too) and that two presses
// send one, a refused save that keeps the edits, a failed load, and the
// rows as a screen reader finds them.

#include "ui/signed_in_window_test.h"

#include "ui/layout/overlay_host.h"
#include "ui/stickers/workshop/sticker_shelf_settings_screen.h"
#include "ui/stickers/workshop/workshop_row_list.h"

#include <QtGui/QAccessible>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

// Method and path in one string, spelled as the test server spells its routes. receivedBodies() is
// asked with it, and a planted fault names its route with it, so a spelling of its own would match
// no request and plant no fault.
const QString kShelfPatch = QStringLiteral("PATCH /api/sticker-workshop/shelf");
const QString kLibrary = QStringLiteral("GET /api/sticker-workshop/library");
// The order counts as much as the keys: tests compare whole lists with it, index into it and slice
// it, as mid(1) for the shelf after its first row was archived.
const QStringList kDefaultActive{QStringLiteral("pack:p-kotiki"), QStringLiteral("official:moonheart"),
                                 QStringLiteral("official:ninjagamer"), QStringLiteral("official:rainbowparrot"),
                                 QStringLiteral("official:loopcats")};

class StickerShelfSettingsTest : public SignedInWindowTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestServer::instance().ensureStarted());
        signInOnSeededServer();
        overlays = new OverlayHost(&root, clock);
        // An empty page lies underneath, so the settings screen can be pushed over it and can
        // close again with an answer.
        showPage(new QWidget, QSize(420, 900));
    }
    // Anna's own packs beyond "Котики", one sticker each.
    void addOwnPacks(int count)
    {
        // The ids run from p-own-1 to p-own-count. With the five packs shown by default, a count
        // of 7 makes twelve.
        for (int i = 1; i <= count; ++i)
            control.post(QStringLiteral("/__test/sticker-workshop/pack"),
                         Json{{"ownerId", kAnna.toStdString()},
                              {"pack", {{"id", "p-own-" + std::to_string(i)},
                                        {"title", "Свой " + std::to_string(i)},
                                        {"items", Json::array({Json{{"id", "i" + std::to_string(i)},
                                                                    {"url", "/api/sticker-workshop/media/5f2b9c1e-8a47-4d1b-9c3e-"
                                                                            "7a2f1b0c9d11/KotikInABoxKotikInABoxKotikInABoxKotikInAB1.webp"},
                                                                    {"label", ""}}})}}}});
    }
    void open()
    {
        screen = new StickerShelfSettingsScreen(*state);
        // The lambda captures nothing and takes all it needs as parameters. Parameters are copied
        // into the coroutine's frame, while captures would go with the temporary lambda at the
        // first suspension. The answer is written only once the push is over, so has_value() tells
        // that the page has closed.
        spawnDetached([](Navigator *on, QWidget *page, std::shared_ptr<std::optional<QVariant>> result) -> QCoro::Task<> {
            auto pushing = on->push(page);
            *result = co_await std::move(pushing);
        }(navigator, screen, answer));
        ASSERT_TRUE(idle());
    }
    // The comma runs settle() after a successful wait and still yields true; after a failed wait
    // settle() is skipped. Once the page is destroyed the condition can't come true, so a test
    // that expects the page to close waits for `answer` instead.
    bool idle() { return processEventsUntil([&] { return screen && !screen->loading() && !screen->saving(); }) && (settle(), true); }
    void clickIn(WorkshopRowList *list, const QRect &rect)
    {
        // A failed ASSERT leaves only this helper, and the calling test goes on with its next
        // line.
        ASSERT_TRUE(list);
        // An empty rectangle still has a centre, so without this check the click would land on
        // some unrelated point of the list.
        ASSERT_FALSE(rect.isEmpty());
        QTest::mouseClick(list, Qt::LeftButton, {}, rect.center());
    }
    void drag(WorkshopRowList *list, int from, int toY)
    {
        const QPoint start = list->handleRect(from).center();
        QTest::mousePress(list, Qt::LeftButton, {}, start);
        // Steps of 8 pixels towards toY. The loop ends by itself only when the distance is a
        // multiple of 8; otherwise the break below has to stop it, or y would step over toY and
        // never equal it. From 30 to 60 the moves go to 30, 38, 46 and 54, and with 6 left the
        // loop breaks.
        for (int y = start.y(); y != toY; y += (toY > y ? 8 : -8)) {
            if (std::abs(toY - y) < 8)
                break;
            QTest::mouseMove(list, QPoint(start.x(), y));
        }
        // Covers the rest that the loop left, so the pointer is exactly at toY before the button
        // is let go.
        QTest::mouseMove(list, QPoint(start.x(), toY));
        QTest::mouseRelease(list, Qt::LeftButton, {}, QPoint(start.x(), toY));
    }
    // Read from the rows the list displays, not from the screen's own keys, so it checks what the
    // user sees.
    QStringList keys(WorkshopRowList *list)
    {
        QStringList out;
        for (const WorkshopRow &row : list->rows())
            out << row.key;
        return out;
    }
    // Takes the first label inside the current snack as its message, and gives an empty string
    // while there is no snack.
    QString snackText() { return overlays->currentSnack() ? overlays->currentSnack()->findChild<QLabel *>()->text() : QString(); }
    bool allShownNoteVisible()
    {
        auto *note = screen->body()->findChild<QLabel *>(QStringLiteral("shelf_all_shown"));
        // isVisibleTo(screen) asks about the label and its parents up to the screen only, so it
        // doesn't depend on the window being shown. A label that doesn't exist counts as not
        // visible.
        return note && note->isVisibleTo(screen);
    }

    OverlayHost *overlays = nullptr;
    // A QPointer, because the page can be destroyed during a test; it then turns null and idle()
    // can test it.
    QPointer<StickerShelfSettingsScreen> screen;
    // Shared with the coroutine that open() starts, so a push that ends after the fixture is gone
    // still has somewhere to write.
    std::shared_ptr<std::optional<QVariant>> answer = std::make_shared<std::optional<QVariant>>();
};

TEST_F(StickerShelfSettingsTest, ADraggedFirstRowGoesLastAndTwoSavePressesSendOnePatchThatClosesThePage)
{
    open();
    ASSERT_EQ(screen->activeKeys(), kDefaultActive) << "never configured: the panel's default packs";
    EXPECT_TRUE(allShownNoteVisible());
    EXPECT_EQ(screen->countLine()->text(), QStringLiteral("В чате · 5 / 10"));
    EXPECT_EQ(screen->activeList()->rows()[0].subtitle, QStringLiteral("3 стикера · Создан мной"));

    // Two archived leave three; the first of them is dragged below the last.
    clickIn(screen->activeList(), screen->activeList()->actionRect(4));
    // The later row was archived first, so row 3 has kept its place and rows 0 to 2 are what
    // remains.
    clickIn(screen->activeList(), screen->activeList()->actionRect(3));
    ASSERT_EQ(screen->activeKeys(), kDefaultActive.mid(0, 3));
    EXPECT_FALSE(allShownNoteVisible());
    // The fifth pack was archived before the fourth, yet the fourth stands first: the order of the
    // presses doesn't count.
    EXPECT_EQ(keys(screen->archivedList()), (QStringList{kDefaultActive[3], kDefaultActive[4]})) << "in the shelf's order";
    // The target is 4 pixels above the lower edge of the third row, inside the last row and below
    // its middle.
    drag(screen->activeList(), 0, 3 * WorkshopRowList::kRowHeight - 4);
    EXPECT_EQ(screen->activeKeys(), (QStringList{kDefaultActive[1], kDefaultActive[2], kDefaultActive[0]}));
    // A press beside the handle moves nothing.
    QTest::mousePress(screen->activeList(), Qt::LeftButton, {}, QPoint(40, 20));
    QTest::mouseMove(screen->activeList(), QPoint(40, 150));
    QTest::mouseRelease(screen->activeList(), Qt::LeftButton, {}, QPoint(40, 150));
    EXPECT_EQ(screen->activeKeys()[0], kDefaultActive[1]);

    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    // Nothing is waited for between the presses, so a page that didn't block the second one at
    // once would send two bodies.
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return answer->has_value(); }));
    const std::vector<Json> bodies = control.receivedBodies(kShelfPatch);
    ASSERT_EQ(bodies.size(), 1u);
    // The text is compared as a whole, so an extra field or a changed order fails too. Revision 0
    // belongs to a shelf that has never been configured.
    EXPECT_EQ(dumpJson(bodies[0]), R"({"expectedRevision":0,"activeKeys":["official:moonheart","official:ninjagamer",)"
                                   R"("pack:p-kotiki"],"archivedKeys":["official:rainbowparrot","official:loopcats"]})");
    // The first star opens the shared pointer, the second the optional; true is the page's answer
    // after a successful save.
    EXPECT_EQ(**answer, QVariant(true));
}

TEST_F(StickerShelfSettingsTest, WithTenActiveShowingAgainIsOffUntilOneIsArchived)
{
    addOwnPacks(7);
    open();
    ASSERT_EQ(screen->activeKeys().size(), 10);
    // Twelve packs and room for ten: the two left over start in the archive though nobody archived
    // them.
    ASSERT_EQ(screen->archivedList()->rows().size(), 2);
    for (const int width : {400, 1200})
        for (const QString &look : {QStringLiteral("light"), QStringLiteral("dark")}) {
            theme->setForceDark(look == u"dark");
            resize(QSize(width, 900));
            saveScreenshot(&root, QStringLiteral("workshop_shelf_ten_active_%1_%2").arg(width).arg(look));
        }
    // The screenshots left the window 1200 wide; the clicks below go back to the width the page
    // was opened with.
    resize(QSize(420, 900));
    EXPECT_FALSE(screen->archivedList()->actionEnabled());
    // A real click on the button's place, so the test checks the effect and not just the flag
    // above.
    clickIn(screen->archivedList(), screen->archivedList()->actionRect(0));
    EXPECT_EQ(screen->activeKeys().size(), 10) << "the disabled button did nothing";

    clickIn(screen->activeList(), screen->activeList()->actionRect(0));
    EXPECT_TRUE(screen->archivedList()->actionEnabled());
    // The archive holds three rows now, the two from the start and the one just archived, so the
    // last has index 2.
    clickIn(screen->archivedList(), screen->archivedList()->actionRect(screen->archivedList()->rows().size() - 1));
    ASSERT_EQ(screen->activeKeys().size(), 10);
    EXPECT_FALSE(screen->archivedList()->actionEnabled());
    EXPECT_EQ(screen->countLine()->text(), QStringLiteral("В чате · 10 / 10"));
    EXPECT_EQ(screen->activeKeys().back(), QStringLiteral("official:loopcats")) << "the row pressed came back, last";
}

TEST_F(StickerShelfSettingsTest, AVanishedKeyIsSentAgainAsArchived)
{
    // The planted fault answers with status 200 and a library of the test's own. With no owned and
    // no installed packs, a "pack:" key in the shelf has nothing to point to.
    control.post(QStringLiteral("/__test/fault"),
                 Json{{"route", kLibrary.toStdString()},
                      {"status", 200},
                      {"body", {{"owned", Json::array()},
                                {"installed", Json::array()},
                                {"shelf", {{"configured", true},
                                           {"revision", 4},
                                           {"activeKeys", {"pack:p-gone", "official:ninjagamer"}},
                                           {"archivedKeys", {"official:moonheart", "official:vanished"}}}}}}});
    open();
    // p-gone drops out because no pack has that id, and moonheart is archived. rainbowparrot and
    // loopcats are in neither list of the answer, so they join the active ones at the end.
    ASSERT_EQ(screen->activeKeys(), (QStringList{QStringLiteral("official:ninjagamer"), QStringLiteral("official:rainbowparrot"),
                                                 QStringLiteral("official:loopcats")}));
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    // Waits for the request only, since the test is about what was sent and not about the answer
    // to it.
    ASSERT_TRUE(processEventsUntil([&] { return !control.receivedBodies(kShelfPatch).empty(); }));
    const Json body = control.receivedBodies(kShelfPatch)[0];
    EXPECT_EQ(body["expectedRevision"], 4);
    // The missing key from the active list comes first, then the archived keys as they were
    // received, with the one that no row shows among them.
    EXPECT_EQ(dumpJson(body["archivedKeys"]), R"(["pack:p-gone","official:moonheart","official:vanished"])");
}

TEST_F(StickerShelfSettingsTest, ARefusedSaveSaysWhyAndKeepsTheEditsForAnotherTry)
{
    open();
    // The fault is spent on one request: the first save meets it, and the second reaches the
    // server and closes the page.
    control.post(QStringLiteral("/__test/fault"),
                 Json{{"route", kShelfPatch.toStdString()}, {"status", 409}, {"body", {{"error", "Bad state: Настройки изменились"}}}});
    clickIn(screen->activeList(), screen->activeList()->actionRect(0));
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(idle());
    // The server's text began with "Bad state: "; the snack shows only what follows.
    EXPECT_EQ(snackText(), QStringLiteral("Настройки изменились"));
    EXPECT_FALSE(answer->has_value()) << "the page stays";
    EXPECT_EQ(screen->activeKeys(), kDefaultActive.mid(1));
    EXPECT_TRUE(screen->saveButton()->isEnabled());
    EXPECT_TRUE(screen->activeList()->actionEnabled());

    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return answer->has_value(); }));
    // The refused request is counted as well, hence two.
    EXPECT_EQ(control.receivedBodies(kShelfPatch).size(), 2u);
}

TEST_F(StickerShelfSettingsTest, AScreenReaderReadsEachRowAndPressesItsButton)
{
    open();
    WorkshopRowList *active = screen->activeList();
    QAccessibleInterface *rows = QAccessible::queryAccessibleInterface(active);
    ASSERT_NE(rows, nullptr);
    ASSERT_EQ(rows->childCount(), int(kDefaultActive.size()));
    QAccessibleInterface *first = rows->child(0);
    // The name is the row's title, a comma and its subtitle, joined into one text.
    EXPECT_EQ(first->text(QAccessible::Name), active->rows()[0].title + QStringLiteral(", 3 стикера · Создан мной"));
    EXPECT_TRUE(first->state().readOnly) << "the row itself does nothing; its button does";
    ASSERT_EQ(first->childCount(), 1);
    QAccessibleInterface *archive = first->child(0);
    EXPECT_EQ(archive->text(QAccessible::Name), QStringLiteral("В архив"));
    // Runs the button's accessible action with no mouse involved, the way an assistive tool would.
    archive->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    settle();
    EXPECT_EQ(screen->activeKeys(), kDefaultActive.mid(1));
    EXPECT_EQ(screen->archivedList()->rows()[0].key, kDefaultActive[0]);
    // Asked of the interface obtained before the change, so it must follow the list's current
    // rows.
    EXPECT_EQ(rows->childCount(), int(kDefaultActive.size()) - 1);
}

TEST_F(StickerShelfSettingsTest, AFailedLoadShowsItsTextAndRetryLoadsTheShelf)
{
    // Planted before open(), because the page loads the library as soon as it is opened.
    control.post(QStringLiteral("/__test/fault"),
                 Json{{"route", kLibrary.toStdString()}, {"status", 409}, {"body", {{"error", "Bad state: Библиотека занята"}}}});
    open();
    ASSERT_EQ(screen->error(), QStringLiteral("Библиотека занята"));
    // After a failed load there is no list at all, so nothing could be arranged, and saving is off
    // with it.
    EXPECT_FALSE(screen->activeList());
    EXPECT_FALSE(screen->saveButton()->isEnabled());
    // Takes the first button found in the body, which works as long as the retry button is the
    // first one there.
    auto *retry = screen->body()->findChild<QAbstractButton *>();
    ASSERT_TRUE(retry);
    EXPECT_EQ(retry->text(), QStringLiteral("Повторить"));
    QTest::mouseClick(retry, Qt::LeftButton);
    ASSERT_TRUE(idle());
    EXPECT_EQ(screen->activeKeys(), kDefaultActive);
    EXPECT_TRUE(screen->saveButton()->isEnabled());
}

} // namespace
} // namespace velmina::testing
