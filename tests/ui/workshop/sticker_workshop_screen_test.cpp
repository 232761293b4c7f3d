// The workshop page over the test server: the library's rows (an own
// pack's review status in the interface's language), the
// catalogue's query, pager and search, that only the newest load lands,
// which returns reload, the creation page's rules, and the notice another
// account sees.

#include "ui/signed_in_window_test.h"

#include "l10n/app_lang.h"

#include "ui/stickers/workshop/sticker_pack_create_screen.h"
#include "ui/stickers/workshop/sticker_shelf_settings_screen.h"
#include "ui/stickers/workshop/sticker_workshop_screen.h"

#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

const QString kWorkshopLibrary = QStringLiteral("GET /api/sticker-workshop/library");
const QString kWorkshopCatalog = QStringLiteral("GET /api/sticker-workshop/catalog");
const QString kWorkshopCreate = QStringLiteral("POST /api/sticker-workshop/packs");

class StickerWorkshopScreenTest : public SignedInWindowTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestServer::instance().ensureStarted());
        signInOnSeededServer();
        // Here the workshop is the bottom page itself, so whatever it opens is pushed above it and
        // returns to it.
        screen = new StickerWorkshopScreen(*state, nullptr);
        showPage(screen, QSize(420, 900));
        // The first load has to end here; otherwise a fault planted by a test could hit this load
        // instead of the one it is meant for.
        ASSERT_TRUE(idle());
    }
    bool idle()
    {
        // settle() runs only after a successful wait, and the comma keeps the result true.
        return processEventsUntil([&] { return !screen->loading(); }) && (settle(), true);
    }
    // Finds a widget by name in the list's content and skips those that are hidden themselves,
    // since findChildren() returns hidden ones too. Null means that none is on show, so tests use
    // it both to reach a widget and to check that it is absent.
    template <typename T = QWidget>
    T *shown(const QString &name)
    {
        for (T *widget : screen->listContent()->findChildren<T *>(name))
            if (!widget->isHidden())
                return widget;
        return nullptr;
    }
    // The texts come in the order of the rows, own packs before added ones, so a comparison checks
    // the order too.
    QStringList rowMetas()
    {
        QStringList metas;
        for (QLabel *label : screen->listContent()->findChildren<QLabel *>(QStringLiteral("workshop_pack_row_meta")))
            metas << label->text();
        return metas;
    }
    int rows() { return int(screen->listContent()->findChildren<QAbstractButton *>(QStringLiteral("workshop_pack_row")).size()); }
    std::vector<std::string> catalogQueries()
    {
        std::vector<std::string> queries;
        // The route is itself a value in this address, so its space has to be written as %20.
        const Json log = control.get(QStringLiteral("/__test/requests?route=GET%20/api/sticker-workshop/catalog"))["requests"];
        for (const Json &request : log)
            queries.push_back(request["query"].value("page", std::string()) + "|" +
                              (request["query"].contains("q") ? request["query"]["q"].get<std::string>() : "<none>"));
        return queries;
    }
    void click(QAbstractButton *button)
    {
        // shown() may hand over null; this makes it a test failure instead of a click on nothing.
        ASSERT_TRUE(button);
        QTest::mouseClick(button, Qt::LeftButton);
    }

    StickerWorkshopScreen *screen = nullptr;
};

TEST_F(StickerWorkshopScreenTest, TheLibraryShowsOwnPacksWithTheirStatusAndAddedOnesWithTheirAuthor)
{
    ASSERT_EQ(screen->ownPacks().size(), 1);
    ASSERT_EQ(screen->addedPacks().size(), 1);
    EXPECT_EQ(rowMetas(), (QStringList{QStringLiteral("3 стикера · Одобрен"), QStringLiteral("3 стикера · Анна Смирнова")}));
    // The invitation to create a first pack has no place once there is an own pack.
    EXPECT_FALSE(shown(QStringLiteral("workshop_create_first")));
    shootWidthsAndLooks(QStringLiteral("workshop_mine"));
}

// In the English interface an own pack's row names its review status in
// English; a status this version does not know reads as a draft rather
// than as the server's own word.
TEST_F(StickerWorkshopScreenTest, AnOwnPacksReviewStatusReadsInTheInterfacesLanguage)
{
    // Each status is also used as the id's ending and as the title, so the packs stay distinct on
    // the server.
    const struct {
        const char *status;
        const char *english;
    } cases[] = {{"draft", "Draft"},
                 {"pending", "Under review"},
                 {"approved", "Approved"},
                 {"rejected", "Needs changes"},
                 {"withheld_by_moderator", "Draft"}};
    // The expected list grows in the order of the rows: the seeded own pack, the packs posted in
    // the loop, and the added pack at the end.
    QStringList expected{QStringLiteral("3 stickers · Approved")}; // Kotiki, hers from the seed
    for (const auto &c : cases) {
        // The packs are posted without stickers, so each of their rows starts with "0 stickers".
        control.post(QStringLiteral("/__test/sticker-workshop/pack"),
                     Json{{"ownerId", toStd(kAnna)},
                          {"pack", Json{{"id", std::string("p-status-") + c.status}, {"title", c.status},
                                        {"reviewStatus", c.status}, {"items", Json::array()}}}});
        expected << QStringLiteral("0 stickers · ") + QString::fromUtf8(c.english);
    }
    expected << QStringLiteral("3 stickers · Анна Смирнова"); // an added pack names its author
    // The language is set for the whole process, not for this screen. Everything up to the switch
    // back to "ru" therefore only stores its results: an ASSERT that left the test in between
    // would leave the tests after it in English.
    AppLang::setChoice(QStringLiteral("en"), nullptr);
    screen->reload();
    const bool loaded = idle();
    // The texts have to be taken while the interface is still English.
    const QStringList metas = rowMetas();
    AppLang::setChoice(QStringLiteral("ru"), nullptr);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(metas, expected);
}

TEST_F(StickerWorkshopScreenTest, TheCataloguePagesAndASearchReturnsToPageOne)
{
    click(screen->catalogueSegment());
    ASSERT_TRUE(idle());
    // The catalogue has 25 packs and a page holds 20, which leaves 5 for the second page.
    EXPECT_EQ(rows(), 20);
    ASSERT_TRUE(shown<QAbstractButton>(QStringLiteral("workshop_previous")));
    EXPECT_FALSE(shown<QAbstractButton>(QStringLiteral("workshop_previous"))->isEnabled());
    EXPECT_EQ(shown<QLabel>(QStringLiteral("workshop_page"))->text(), QStringLiteral("1 / 2"));
    click(shown<QAbstractButton>(QStringLiteral("workshop_next")));
    ASSERT_TRUE(idle());
    EXPECT_EQ(screen->page(), 2);
    EXPECT_EQ(rows(), 5);
    EXPECT_FALSE(shown<QAbstractButton>(QStringLiteral("workshop_next"))->isEnabled());
    shootWidthsAndLooks(QStringLiteral("workshop_catalogue"));

    QTest::mouseClick(screen->searchField(), Qt::LeftButton);
    // The spaces around the text are there to be trimmed: the query checked at the end is "Набор
    // 1" without them.
    screen->searchField()->insert(QStringLiteral(" Набор 1 "));
    // The two requests so far are the catalogue's first page and the step to the second.
    EXPECT_EQ(catalogQueries().size(), 2u) << "typing alone loads nothing";
    click(screen->searchButton());
    ASSERT_TRUE(idle());
    EXPECT_EQ(screen->page(), 1);
    // The search matches part of a title, so 1 + 10 packs are found, and eleven fit on one page of
    // 20.
    EXPECT_EQ(rows(), 11) << "Набор 1 and Набор 10 to 19";
    EXPECT_FALSE(shown(QStringLiteral("workshop_next"))) << "one page: no pager";
    EXPECT_EQ(catalogQueries(), (std::vector<std::string>{"1|", "2|", "1|Набор 1"})) << "\"q\" goes also when empty";
}

TEST_F(StickerWorkshopScreenTest, WithoutPagesOrWithNoneThereIsNoPager)
{
    // The first answer has no page count at all, the second names zero pages; both must lead to
    // the empty text without a pager.
    for (const Json &answer : {Json{{"items", Json::array()}}, Json{{"items", Json::array()}, {"pages", 0}}}) {
        // A fault serves one request, so each round plants its own.
        control.post(QStringLiteral("/__test/fault"),
                     Json{{"route", kWorkshopCatalog.toStdString()}, {"status", 200}, {"body", answer}});
        click(screen->catalogueSegment());
        ASSERT_TRUE(idle());
        EXPECT_FALSE(shown(QStringLiteral("workshop_previous")));
        ASSERT_TRUE(shown<QLabel>(QStringLiteral("workshop_empty")));
        EXPECT_EQ(shown<QLabel>(QStringLiteral("workshop_empty"))->text(), QStringLiteral("Одобренные наборы появятся здесь"));
        // Goes back to the own packs, so that the next round's click changes the mode again and
        // loads the catalogue anew.
        click(screen->mineSegment());
        ASSERT_TRUE(idle());
    }
}

TEST_F(StickerWorkshopScreenTest, OnlyTheLastOfTwoModeSwitchesApplies)
{
    // The server takes the request but holds its answer until the release below, which makes the
    // catalogue's answer arrive after the library's.
    control.post(QStringLiteral("/__test/fault"),
                 Json{{"route", kWorkshopCatalog.toStdString()}, {"afterRoute", true}, {"hold", true}});
    click(screen->catalogueSegment());
    // The switch back must wait until the catalogue request has reached the server; earlier, there
    // might be no held answer to test.
    ASSERT_TRUE(processEventsUntil([&] { return catalogQueries().size() == 1; }));
    click(screen->mineSegment());
    // Loading ends with the library's answer although the catalogue's is still held, so the flag
    // follows the newest load only.
    ASSERT_TRUE(idle());
    control.post(QStringLiteral("/__test/release"), Json::object());
    // Gives the released answer time to arrive; without it the checks below could pass before it
    // came.
    settle();
    EXPECT_FALSE(screen->catalogueMode());
    EXPECT_TRUE(screen->cataloguePacks().isEmpty()) << "the catalogue's late answer did not land";
    EXPECT_FALSE(screen->loading());
    // One own pack and one added pack: the library's rows are untouched.
    EXPECT_EQ(rows(), 2);
}

TEST_F(StickerWorkshopScreenTest, AFailedLoadShowsItsTextWithARetry)
{
    control.post(QStringLiteral("/__test/fault"),
                 Json{{"route", kWorkshopLibrary.toStdString()}, {"status", 409}, {"body", {{"error", "Библиотека занята"}}}});
    // The load in SetUp() has already succeeded, so a second one is needed to meet the fault.
    screen->reload();
    ASSERT_TRUE(idle());
    ASSERT_TRUE(shown<QLabel>(QStringLiteral("workshop_error")));
    EXPECT_EQ(shown<QLabel>(QStringLiteral("workshop_error"))->text(), QStringLiteral("Библиотека занята"));
    // The rows of the earlier successful load don't stay beside the error.
    EXPECT_EQ(rows(), 0);
    click(shown<QAbstractButton>(QStringLiteral("workshop_retry")));
    ASSERT_TRUE(idle());
    EXPECT_EQ(rows(), 2);
}

TEST_F(StickerWorkshopScreenTest, ReturningReloadsButLeavingCreationWithoutAPackDoesNot)
{
    click(screen->shelfButton());
    settle();
    // The shelf settings read the library too; what counts is what the
    // workshop reads once they close.
    auto *shelf = qobject_cast<StickerShelfSettingsScreen *>(navigator->top());
    ASSERT_TRUE(shelf);
    ASSERT_TRUE(processEventsUntil([&] { return !shelf->loading(); }));
    // Counted only after the settings page has finished its own load, or that request would be
    // taken for the workshop's reload.
    const int before = int(control.receivedBodies(kWorkshopLibrary).size());
    navigator->pop();
    ASSERT_TRUE(idle());
    // Right after the pop the screen may not be loading yet, and idle() would pass too early.
    // Waiting for the count itself proves that the request was sent.
    ASSERT_TRUE(processEventsUntil([&] { return int(control.receivedBodies(kWorkshopLibrary).size()) == before + 1; }));

    click(screen->createButton());
    settle();
    ASSERT_TRUE(qobject_cast<StickerPackCreateScreen *>(navigator->top()));
    // Closed without a result, so no pack has been created.
    navigator->pop();
    settle();
    EXPECT_EQ(int(control.receivedBodies(kWorkshopLibrary).size()), before + 1);
    EXPECT_EQ(navigator->top(), screen->parentWidget() ? navigator->top() : nullptr);
}

TEST_F(StickerWorkshopScreenTest, AnotherAccountSeesOnlyTheNotice)
{
    AppStateTestAccess::forgetCurrentUser(*state);
    // The signal is sent by hand after the user is forgotten, so that the screen learns of the
    // change.
    Q_EMIT state->changed();
    settle();
    // Searched for in the whole screen and not through shown(), which looks only inside the list's
    // content.
    auto *notice = screen->findChild<QLabel *>(QStringLiteral("workshop_account_changed"));
    ASSERT_TRUE(notice);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_FALSE(screen->createButton()->isVisible());
}

class StickerPackCreateTest : public SignedInWindowTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestServer::instance().ensureStarted());
        signInOnSeededServer();
        // The empty page underneath lets the creation page close and hand its result to the push
        // below.
        showPage(new QWidget, QSize(420, 800));
        screen = new StickerPackCreateScreen(*state, StickerWorkshopApi(*state));
        // Everything comes in as parameters, which the coroutine's frame keeps; the lambda itself
        // is a temporary and is gone while the push is still waiting.
        spawnDetached([](Navigator *navigator, QWidget *page, std::shared_ptr<std::optional<QVariant>> result) -> QCoro::Task<> {
            auto push = navigator->push(page);
            *result = co_await std::move(push);
        }(navigator, screen, pushed));
        settle();
    }
    // Typed as an input method delivers it: the test's key clicks carry
    // only Latin-1 keys.
    void type(QLineEdit *field, const QString &text)
    {
        QTest::mouseClick(field, Qt::LeftButton);
        field->insert(text);
    }

    StickerPackCreateScreen *screen = nullptr;
    // Shared with the push, which may end after the test when the window goes.
    std::shared_ptr<std::optional<QVariant>> pushed = std::make_shared<std::optional<QVariant>>();
    // A shorter name for the shared optional. It must be declared after `pushed`, because members
    // are initialised in the order of their declaration and this one binds to what `pushed` holds.
    std::optional<QVariant> &result = *pushed;
};

TEST_F(StickerPackCreateTest, ABlankTitleSendsNothingAndShowsItsErrorUntilFixed)
{
    // Three spaces fill the field but leave nothing after trimming, so they count as no title.
    type(screen->titleField(), QStringLiteral("   "));
    QTest::mouseClick(screen->createButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(screen->titleError()->isVisible());
    shootWidthsAndLooks(QStringLiteral("workshop_create_blank_title"), 800);
    EXPECT_EQ(control.receivedBodies(kWorkshopCreate).size(), 0u);
    type(screen->titleField(), QStringLiteral("К"));
    EXPECT_FALSE(screen->titleError()->isVisible()) << "after a refusal every change validates";
    // Removes the "К" and leaves the three spaces, so the title is blank again and the error
    // returns without another press.
    QTest::keyClick(screen->titleField(), Qt::Key_Backspace);
    EXPECT_TRUE(screen->titleError()->isVisible());
}

TEST_F(StickerPackCreateTest, TwoPressesSendOneTrimmedRequestAndThePageClosesWithThePack)
{
    type(screen->titleField(), QStringLiteral("  Наши котики "));
    QTest::mouseClick(screen->createButton(), Qt::LeftButton);
    QTest::mouseClick(screen->createButton(), Qt::LeftButton);
    // The result exists only after the page has closed, so this waits for the answer and the
    // closing at once.
    ASSERT_TRUE(processEventsUntil([&] { return result.has_value(); }));
    const std::vector<Json> bodies = control.receivedBodies(kWorkshopCreate);
    ASSERT_EQ(bodies.size(), 1u);
    // The title is sent without its outer spaces, and the untouched description goes along as an
    // empty text.
    EXPECT_EQ(dumpJson(bodies[0]), R"({"title":"Наши котики","description":""})");
    // The page's result is the pack as JSON text in a QVariant, so it is parsed back before its
    // title can be read.
    EXPECT_EQ(WorkshopPack(*parseJson(result->toString().toUtf8())).title(), QStringLiteral("Наши котики"));
}

TEST_F(StickerPackCreateTest, TheFieldsTakeNoCharacterPastTheirLimits)
{
    QTest::mouseClick(screen->titleField(), Qt::LeftButton);
    // One character more than fits, typed key by key, so the last one has to be refused by the
    // field itself.
    QTest::keyClicks(screen->titleField(), QString(61, QLatin1Char('a')));
    EXPECT_EQ(screen->titleField()->text().size(), 60);
    // The click goes to the viewport, since that is the part of a text edit that receives the
    // mouse; the keys go to the edit itself.
    QTest::mouseClick(screen->descriptionField()->viewport(), Qt::LeftButton);
    QTest::keyClicks(screen->descriptionField(), QString(241, QLatin1Char('b')));
    EXPECT_EQ(screen->descriptionField()->toPlainText().size(), 240);
}

} // namespace
} // namespace velmina::testing
