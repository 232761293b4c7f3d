// The pack preview over the test server: what adding sends for each kind of
// code, which buttons an own, an added and a foreign pack show, that removing
// closes the page, that taps reach only a preview that sends stickers, and
// that another account sees only the notice. A screen reader reads the
// grid's cells by their labels. The shared pack screen loads by
// code and offers a retry.

#include "ui/signed_in_window_test.h"

#include "ui/layout/overlay_host.h"
#include "ui/stickers/workshop/workshop_pack_preview.h"
#include "ui/stickers/workshop/workshop_sticker_grid.h"

#include <QtGui/QAccessible>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QStackedWidget>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

// Pushes pack pages onto the navigator of a signed-in window, works them with synthetic clicks and
// accessibility presses, and checks the outcome on both sides: what the test server recorded and
// what the page then shows. The fixture's open() builds every directly made preview, and a preview
// given a callback reports its taps into the fixture's list. Where a test needs a second page, it
// pops the first and settles before pushing the next. Page pointers are raw, so a test that waits
// for a page to close watches it through a QPointer.
const QString kInstallRoute = QStringLiteral("POST /api/sticker-workshop/packs/:id/install");
const QString kRemoveRoute = QStringLiteral("DELETE /api/sticker-workshop/library/:id");
const QString kPreviewPublicCode = QStringLiteral("public.0123456789abcdef01234567");
// Forty letters plus "-_1" make 43 characters, and there is no "public." prefix; that shape is
// what makes it count as a private code in the install test.
const QString kPreviewToken = QStringLiteral("SecretCatsSecretCatsSecretCatsSecretCats-_1");

// The tests lean on these values: revision 3 has to come back as expectedRevision, the second
// sticker is the one tapped, and its empty label forces the fallback name a screen reader hears.
Json foreignPack(bool installed)
{
    return Json{{"id", "p-kotiki"},
                {"title", "Котики"},
                {"author", "Анна Смирнова"},
                {"revision", 3},
                {"owned", false},
                {"installed", installed},
                {"items",
                 {{{"id", "s-1"}, {"url", "/api/sticker-workshop/media/a/1.webp"}, {"label", "Кот"}},
                  {{"id", "s-2"}, {"url", "/api/sticker-workshop/media/a/2.webp"}, {"label", ""}}}}};
}

class WorkshopPackPreviewTest : public SignedInWindowTest {
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running, so no test goes on to use a
        // window that was never signed in.
        ASSERT_TRUE(TestServer::instance().ensureStarted());
        signInOnSeededServer();
        new OverlayHost(&root, clock);
        auto *base = new QWidget;
        base->setObjectName(QStringLiteral("base"));
        showPage(base, QSize(420, 760));
    }
    // Starts the push without awaiting its result and settles so the page is up before the caller
    // touches it. The returned pointer is good only while the page lives.
    WorkshopPackPreview *open(Json pack, std::optional<QString> code, bool withCallback)
    {
        // An empty callback is what makes a preview ignore taps. The explicit
        // WorkshopStickerCallback gives both branches of the conditional one type, as a lambda and
        // nullptr have none in common.
        auto *preview = new WorkshopPackPreview(
            *state, WorkshopPack(std::move(pack)), StickerWorkshopApi(*state), std::move(code),
            withCallback ? WorkshopStickerCallback([this](const QString &url) { sent << url; }) : nullptr);
        spawnDetached(withoutResult(navigator->push(preview)));
        settle();
        return preview;
    }
    bool onTop(QWidget *page) { return navigator->top() == page; }
    // Searches the whole window rather than one page, so it also finds the button of a
    // confirmation. Hidden buttons with the same text are skipped, and null means no visible
    // match.
    QAbstractButton *buttonNamed(const QString &text)
    {
        for (QAbstractButton *button : root.findChildren<QAbstractButton *>())
            if (button->isVisible() && button->text() == text)
                return button;
        return nullptr;
    }

    // Sticker URLs in the order they were tapped. Googletest builds a new fixture for each test,
    // so the list starts empty every time.
    QStringList sent;
};

TEST_F(WorkshopPackPreviewTest, OnlyAPrivateCodeIsSentAsShareToken)
{
    const struct {
        std::optional<QString> code;
        std::optional<std::string> token;
    } cases[] = {{kPreviewPublicCode, std::nullopt}, {kPreviewToken, kPreviewToken.toStdString()}, {std::nullopt, std::nullopt}};
    for (const auto &c : cases) {
        // Each round expects exactly one recorded install, so the server starts afresh; requests
        // left from the round before would break that count.
        control.post(QStringLiteral("/__test/reset"), Json::object());
        WorkshopPackPreview *preview = open(foreignPack(false), c.code, false);
        ASSERT_TRUE(preview->addButton());
        QTest::mouseClick(preview->addButton(), Qt::LeftButton);
        // Waiting for installed alone could catch the page while it is still busy; the button
        // checks below need the finished state.
        ASSERT_TRUE(processEventsUntil([&] { return preview->installed() && !preview->busy(); }));
        const std::vector<Json> bodies = control.receivedBodies(kInstallRoute);
        ASSERT_EQ(bodies.size(), 1);
        // The default of 0 turns a missing field into a plain mismatch with the pack's revision 3.
        EXPECT_EQ(bodies[0].value("expectedRevision", 0), 3);
        EXPECT_EQ(bodies[0].contains("shareToken"), c.token.has_value());
        if (c.token) {
            EXPECT_EQ(bodies[0]["shareToken"], *c.token);
        }
        // After adding, the button stays in place but is relabelled and disabled, unlike on an own
        // pack, where there is no add button at all.
        EXPECT_EQ(preview->addButton()->text(), QStringLiteral("Добавлено"));
        EXPECT_FALSE(preview->addButton()->isEnabled());
        EXPECT_TRUE(preview->removeButton()->isVisible());
        navigator->pop();
        settle();
    }
}

TEST_F(WorkshopPackPreviewTest, AnOwnPackHasNoAddButtonAndShareNeedsAPackCode)
{
    Json own = foreignPack(true);
    own["owned"] = true;
    WorkshopPackPreview *preview = open(own, kPreviewPublicCode, false);
    // The pointer itself is null here: the button does not exist, rather than being hidden.
    EXPECT_FALSE(preview->addButton());
    EXPECT_TRUE(preview->shareButton());
    EXPECT_TRUE(preview->removeButton()->isVisible());
    shootWidthsAndLooks(QStringLiteral("workshop_preview_own"), 760);
    navigator->pop();
    settle();
    // A code that is no pack code would travel unencoded in the link.
    for (const std::optional<QString> &code : {std::optional<QString>(), std::optional<QString>(QStringLiteral("x&y=1"))})
        EXPECT_FALSE(open(foreignPack(false), code, false)->shareButton());
}

TEST_F(WorkshopPackPreviewTest, RemovingAsksThenClosesThePage)
{
    WorkshopPackPreview *preview = open(foreignPack(true), kPreviewPublicCode, false);
    // The page may be deleted as it closes. QPointer turns null then, so the wait below never
    // reads a dangling pointer.
    const QPointer<WorkshopPackPreview> guarded(preview);
    QTest::mouseClick(preview->removeButton(), Qt::LeftButton);
    settle();
    // The first click only asks. The removal goes on from the confirmation's own button, found by
    // its text.
    QAbstractButton *proceed = buttonNamed(QStringLiteral("Удалить"));
    ASSERT_TRUE(proceed);
    QTest::mouseClick(proceed, Qt::LeftButton);
    // Either sign counts as closed: the page is already deleted, or it is still alive but no
    // longer on top.
    ASSERT_TRUE(processEventsUntil([&] { return !guarded || !onTop(guarded); }));
    EXPECT_EQ(requestsTo(kRemoveRoute), 1);
}

TEST_F(WorkshopPackPreviewTest, TapsReachOnlyAPreviewThatSendsStickers)
{
    WorkshopPackPreview *quiet = open(foreignPack(false), std::nullopt, false);
    // Cell 1 is the second sticker, counted from zero, so a tap that did get through would record
    // the URL ending in 2.webp.
    QTest::mouseClick(quiet->grid(), Qt::LeftButton, {}, quiet->grid()->cellRect(1).center());
    settle();
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_TRUE(onTop(quiet));
    navigator->pop();
    settle();

    WorkshopPackPreview *sending = open(foreignPack(false), std::nullopt, true);
    const QPointer<WorkshopPackPreview> guarded(sending);
    QTest::mouseClick(sending->grid(), Qt::LeftButton, {}, sending->grid()->cellRect(1).center());
    // A sending preview also closes itself after the tap, whereas the quiet one above stayed on
    // top.
    ASSERT_TRUE(processEventsUntil([&] { return !guarded || !onTop(guarded); }));
    // Comparing the whole list also proves that one tap sends one URL, not two.
    EXPECT_EQ(sent, QStringList{QStringLiteral("/api/sticker-workshop/media/a/2.webp")});
}

TEST_F(WorkshopPackPreviewTest, AScreenReaderReadsTheCellsAndPressesOnlyWhereTapsSend)
{
    WorkshopPackPreview *quiet = open(foreignPack(false), std::nullopt, false);
    QAccessibleInterface *cells = QAccessible::queryAccessibleInterface(quiet->grid());
    ASSERT_NE(cells, nullptr);
    ASSERT_EQ(cells->childCount(), 2);
    EXPECT_EQ(cells->child(0)->text(QAccessible::Name), QStringLiteral("Кот"));
    // The fallback name counts from one, so the cell at index 1 is read as number 2.
    EXPECT_EQ(cells->child(1)->text(QAccessible::Name), QStringLiteral("Стикер 2")) << "no label: its place";
    EXPECT_EQ(cells->child(1)->actionInterface(), nullptr) << "a callback-less preview offers no press";
    navigator->pop();
    settle();

    WorkshopPackPreview *sending = open(foreignPack(false), std::nullopt, true);
    QAccessibleInterface *cell = QAccessible::queryAccessibleInterface(sending->grid())->child(1);
    ASSERT_NE(cell->actionInterface(), nullptr);
    // Pressing through the accessibility interface has to give the same URL as a mouse click on
    // that cell.
    cell->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    settle();
    EXPECT_EQ(sent, QStringList{QStringLiteral("/api/sticker-workshop/media/a/2.webp")});
}

TEST_F(WorkshopPackPreviewTest, AnotherAccountSeesOnlyTheNotice)
{
    WorkshopPackPreview *preview = open(foreignPack(false), kPreviewPublicCode, false);
    // The account is dropped behind the page's back, so the test emits changed itself to have the
    // open preview look at the state again.
    AppStateTestAccess::forgetCurrentUser(*state);
    Q_EMIT state->changed();
    settle();
    auto *notice = preview->findChild<QLabel *>(QStringLiteral("workshop_account_changed"));
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->isVisible());
    // The button still exists and is merely hidden, so the pointer can be used here.
    EXPECT_FALSE(preview->addButton()->isVisible());
}

TEST_F(WorkshopPackPreviewTest, ASharedLinkLoadsThePackAndAFailedOneRetries)
{
    auto *screen = new WorkshopSharedPackScreen(*state, kPreviewPublicCode, nullptr);
    spawnDetached(withoutResult(navigator->push(screen)));
    // preview() is null until the pack has loaded, which makes it the sign that loading is over.
    ASSERT_TRUE(processEventsUntil([&] { return screen->preview() != nullptr; }));
    EXPECT_EQ(screen->preview()->findChild<QLabel *>(QStringLiteral("workshop_pack_title"))->text(),
              QStringLiteral("Котики"));
    navigator->pop();
    settle();

    // It has the same form as the public code above, but the server knows no such pack, so the
    // load itself fails and the retry button appears.
    const QString gone = QStringLiteral("public.ffffffffffffffffffffffff");
    auto *missing = new WorkshopSharedPackScreen(*state, gone, nullptr);
    spawnDetached(withoutResult(navigator->push(missing)));
    ASSERT_TRUE(processEventsUntil([&] { return missing->retryButton()->isVisible(); }));
    EXPECT_FALSE(missing->preview());
    const QString route = QStringLiteral("GET /api/sticker-workshop/shared/:code");
    // The failed first load has already hit this route, so the count is taken before the click and
    // one more request is expected. Only the sending of the retry is checked, not its answer.
    const int before = requestsTo(route);
    QTest::mouseClick(missing->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(route) == before + 1; }));
}

} // namespace
} // namespace velmina::testing
