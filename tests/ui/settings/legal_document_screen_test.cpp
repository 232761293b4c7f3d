// The public documents' page: the site's document or the app's copy as
// plain selectable text with its note and search, the failed state and its
// retry, a kind change dropping the older load; the about card's update
// status by source, its update button and the support chat opened once.

#include "ui/signed_in_window_test.h"

#include "services/open_link.h"
#include "support/test_support.h"
#include "ui/layout/overlay_host.h"
#include "ui/settings/legal_document_screen.h"
#include "ui/widgets/search_field.h"
#include "ui/widgets/velmina_states.h"
#include "utils/completion.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtGui/QCursor>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QTextEdit>

namespace velmina::testing {
namespace {

// Keeps the addresses in the order they were launched and answers true to each launch, so the code
// under test sees a link that opened. The launch mode is dropped, so no test here can tell one
// mode from another.
class LinkRecorder final : public UrlLauncher {
public:
    bool launch(const QUrl &url, LaunchMode) override
    {
        opened << url;
        return true;
    }
    QList<QUrl> opened;
};

// The nav and footer paragraphs are here to be left out: the first test expects three blocks from
// this page, the heading, the paragraph and the list item. Markup added here changes the block
// counts that test checks.
const QString kPage = QStringLiteral(
    "<!DOCTYPE html><html><body><nav><p>Меню сайта</p></nav><h1>Политика</h1>"
    "<p>Мы храним только нужное.</p><ul><li>Имя и почта</li></ul><footer><p>Подвал</p></footer></body></html>");

class LegalDocumentScreenTest : public SignedInWindowTest {
protected:
    void SetUp() override
    {
        // Moves the pointer off the top left of the primary screen, so that no widget is drawn
        // hovered in the screenshots.
        QCursor::setPos(-100, -100);
        makeWindow();
        overlays = new OverlayHost(&root, clock);
    }
    void TearDown() override
    {
        SignedInWindowTest::TearDown();
        // Its snack's timers are on this fixture's clock, which goes first.
        delete overlays;
    }

    // The lambdas capture the fixture and read its fields when they run, not when the screen is
    // made. A test can therefore change loadFails or update between two requests and the next one
    // gives the new answer. For the same reason the fixture must outlive the screen's requests.
    LegalDocumentScreen::Deps deps()
    {
        LegalDocumentScreen::Deps made;
        // Path and copy are taken by value because this is a coroutine: its frame keeps them alive
        // across a suspension, where references to the caller's arguments could dangle.
        made.load = [this](QString path, std::function<QCoro::Task<QString>()> copy) -> QCoro::Task<LegalDocumentSource> {
            paths << path;
            // The path has just been added, so the first load has index 0, the second index 1. A
            // load with a Completion at its index in pending is held until the test completes it;
            // one past the end, or with a null entry, goes on to the flags below.
            const int index = int(paths.size()) - 1;
            if (index < int(pending.size()) && pending[index]) {
                auto wait = pending[index]->wait();
                co_return co_await std::move(wait);
            }
            if (siteFails) {
                QString text = co_await copy();
                co_return LegalDocumentSource{.html = text, .fromAssets = true};
            }
            // Thrown inside a coroutine, the exception is kept in the task and comes out where the
            // caller awaits it, as a real failed load would.
            if (loadFails)
                throw std::runtime_error("no copy either");
            co_return LegalDocumentSource{.html = kPage, .fromAssets = false};
        };
        made.launcher = &links;
        made.about.launcher = &links;
        made.about.version = QStringLiteral("1.3.3");
        made.about.build = QStringLiteral("desktop");
        made.about.checkUpdate = [this]() -> QCoro::Task<AppUpdateInfo> {
            ++checks;
            // A copy: co_return moves from what it names.
            AppUpdateInfo answer = update;
            co_return answer;
        };
        // The count goes up before the wait, so a test can see how many requests were started
        // while the answer is still held back.
        made.about.openSupportChat = [this]() -> QCoro::Task<OpenChatResult> {
            ++supportAsked;
            auto wait = support.wait();
            co_return co_await std::move(wait);
        };
        made.about.openChat = [this](const QString &chatId) -> QCoro::Task<> {
            openedChats << chatId;
            co_return;
        };
        return made;
    }

    // Opens at the size shoot goes back to, so a test that takes screenshots carries on with the
    // geometry it began with.
    LegalDocumentScreen *open(LegalDocumentKind kind)
    {
        auto *screen = new LegalDocumentScreen(kind, deps());
        showPage(screen, {400, 820});
        return screen;
    }

    // Waits for the state, then lets the window settle whether or not it was reached, and reports
    // only the wait. Callers assert the result, since what they read next depends on the state.
    bool settledOn(LegalDocumentScreen *screen, LegalDocumentScreen::Shown shown)
    {
        const bool reached = processEventsUntil([&] { return screen->shown() == shown; });
        settle();
        return reached;
    }

    // Typed character by character, Cyrillic included.
    static void type(QWidget *field, const QString &text)
    {
        // QTest::keyClicks turns each character into Latin-1, which has no Cyrillic letters. Here
        // the key stays unknown and the character travels as the event's text, which is what a
        // line edit inserts.
        for (const QChar ch : text)
            QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        settle();
    }

    // The shown label of that name (a replaced one may wait hidden for
    // its deletion).
    QLabel *label(const QString &name)
    {
        // Returns null when every match is hidden or none exists, so a test can also use it to
        // check that a label is gone.
        for (QLabel *found : root.findChildren<QLabel *>(name))
            if (found->isVisible())
                return found;
        return nullptr;
    }

    void shoot(const QString &name)
    {
        // Makes four images for a name, two themes by two widths, such as
        // legal_document_privacy_loaded_400_light. The light theme and the narrow size are put
        // back at the end, because the tests go on clicking and reading after a shot.
        for (const bool dark : {false, true}) {
            theme->setThemeKey(dark ? QStringLiteral("dark") : QStringLiteral("light"));
            for (const int width : {400, 1200}) {
                resize({width, width == 400 ? 820 : 760});
                saveScreenshot(&root, QStringLiteral("legal_document_%1_%2_%3").arg(name).arg(width).arg(dark ? u"dark" : u"light"));
            }
        }
        theme->setThemeKey(QStringLiteral("light"));
        resize({400, 820});
    }

    FakeClock clock;
    OverlayHost *overlays = nullptr;
    LinkRecorder links;
    QStringList paths;
    // One entry per load, by the order of the calls. Left empty, as in most tests here, every load
    // answers without being held.
    std::vector<std::shared_ptr<Completion<LegalDocumentSource>>> pending;
    bool siteFails = false;
    bool loadFails = false;
    // Equal builds, 5 and 5, mean there is nothing to install, so the status depends on the source
    // alone until a test raises the latest build.
    AppUpdateInfo update{.currentVersion = QStringLiteral("1.3.3"),
                         .currentBuild = 5,
                         .latestVersion = QStringLiteral("1.3.3"),
                         .latestBuild = 5,
                         .updatePage = QUrl(QStringLiteral("https://velmina.ru/apps")),
                         .source = AppUpdateSource::remote};
    int checks = 0;
    int supportAsked = 0;
    Completion<OpenChatResult> support;
    QStringList openedChats;
};

TEST_F(LegalDocumentScreenTest, TheSitesDocumentIsPlainTextWithItsNoteAndASearch)
{
    LegalDocumentScreen *screen = open(LegalDocumentKind::privacy);
    ASSERT_TRUE(settledOn(screen, LegalDocumentScreen::Shown::blocks));
    EXPECT_EQ(paths, QStringList{QStringLiteral("/privacy")});
    EXPECT_EQ(screen->blocks(), (QList<DocumentBlock>{{DocumentBlockType::title, QStringLiteral("Политика")},
                                                      {DocumentBlockType::paragraph, QStringLiteral("Мы храним только нужное.")},
                                                      {DocumentBlockType::listItem, QStringLiteral("Имя и почта")}}));
    ASSERT_TRUE(label(QStringLiteral("legal-source-note")));
    EXPECT_EQ(label(QStringLiteral("legal-source-note"))->text(), QStringLiteral("Документ загружен с официального сайта Velmina."));
    auto *text = root.findChild<QTextEdit *>(QStringLiteral("legal-document-text"));
    ASSERT_TRUE(text);
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_FALSE(text->acceptRichText());
    EXPECT_TRUE(text->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_FALSE(text->toPlainText().contains(QStringLiteral("Меню сайта")));
    shoot(QStringLiteral("privacy_loaded"));

    SearchField *field = screen->searchField();
    field->setFocus();
    // Plain ASCII, so keyClicks will do. The query counts as empty although the field holds three
    // characters.
    QTest::keyClicks(field, QStringLiteral("   "));
    EXPECT_EQ(screen->shownBlocks().size(), 3) << "spaces only show every block";
    field->clear();
    // Capitals against "Имя" in the list item: the search ignores case for Cyrillic as well, and
    // only the matching block stays.
    type(field, QStringLiteral("ИМЯ"));
    EXPECT_EQ(screen->shownBlocks(), (QList<DocumentBlock>{{DocumentBlockType::listItem, QStringLiteral("Имя и почта")}}));
    EXPECT_EQ(screen->shownText(), QStringLiteral("Имя и почта"));
    field->clear();
    type(field, QStringLiteral("нет такого"));
    EXPECT_EQ(screen->shown(), LegalDocumentScreen::Shown::nothingFound);
    EXPECT_FALSE(label(QStringLiteral("legal-source-note"))) << "the note goes with the text";
    EXPECT_TRUE(label(QStringLiteral("legal-nothing-found")));

    field->clear();
    auto *site = root.findChild<QAbstractButton *>(QStringLiteral("legal-open-site"));
    ASSERT_TRUE(site);
    site->click();
    // An ASSERT, because front() on an empty list is undefined and the next lines call it.
    ASSERT_EQ(links.opened.size(), 1);
    EXPECT_EQ(links.opened.front().path(), QStringLiteral("/privacy"));
    EXPECT_EQ(links.opened.front().scheme(), QStringLiteral("https"));
}

TEST_F(LegalDocumentScreenTest, TheCopyShowsItsNote)
{
    siteFails = true;
    LegalDocumentScreen *screen = open(LegalDocumentKind::terms);
    ASSERT_TRUE(settledOn(screen, LegalDocumentScreen::Shown::blocks));
    EXPECT_TRUE(screen->source()->fromAssets);
    EXPECT_EQ(label(QStringLiteral("legal-source-note"))->text(),
              QStringLiteral("Копия из приложения. Актуальная редакция доступна на сайте."));
    // The loader returns what the screen's own copy callback gave it, so this title proves that
    // the terms were picked for this kind.
    EXPECT_EQ(screen->blocks().front(), (DocumentBlock{DocumentBlockType::title, QStringLiteral("Условия использования")}))
        << "the app's own copy of the terms";
    shoot(QStringLiteral("terms_copy"));
}

TEST_F(LegalDocumentScreenTest, AFailedLoadOffersARetry)
{
    // siteFails stays false, otherwise the loader would answer with the copy and never reach the
    // throw.
    loadFails = true;
    LegalDocumentScreen *screen = open(LegalDocumentKind::privacy);
    ASSERT_TRUE(settledOn(screen, LegalDocumentScreen::Shown::failed));
    QWidget *failed = root.findChild<QWidget *>(QStringLiteral("legal-failed"));
    ASSERT_TRUE(failed);
    QStringList texts;
    for (const QLabel *shown : failed->findChildren<QLabel *>())
        texts << shown->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("Документ не открылся"))) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Попробуйте открыть его ещё раз.")));
    shoot(QStringLiteral("privacy_failed"));
    // Cleared before the click: the retry runs the same loader, which reads the flag again and now
    // returns the page.
    loadFails = false;
    // The static_cast checks nothing at run time, so the widget named legal-failed has to remain a
    // VelminaLoadState.
    auto *retry = static_cast<VelminaLoadState *>(failed)->retryButton();
    ASSERT_TRUE(retry);
    QTest::mouseClick(retry, Qt::LeftButton, {}, retry->rect().center());
    ASSERT_TRUE(settledOn(screen, LegalDocumentScreen::Shown::blocks));
    // One load for the opening and one for the click, so the failed state does not retry by
    // itself.
    EXPECT_EQ(paths.size(), 2);
}

TEST_F(LegalDocumentScreenTest, AKindChangeDropsTheOlderLoad)
{
    // Both loads are held: index 0 will be the privacy document, index 1 the terms that setKind
    // asks for.
    pending.push_back(std::make_shared<Completion<LegalDocumentSource>>());
    pending.push_back(std::make_shared<Completion<LegalDocumentSource>>());
    LegalDocumentScreen *screen = open(LegalDocumentKind::privacy);
    // Text left over from the older document, there to show that a kind change clears the search.
    QTest::keyClicks(screen->searchField(), QStringLiteral("x"));
    screen->setKind(LegalDocumentKind::terms);
    EXPECT_TRUE(screen->searchField()->text().isEmpty());
    EXPECT_EQ(paths, (QStringList{QStringLiteral("/privacy"), QStringLiteral("/terms")}));
    // The answers come in reverse order, the newer load first, which is the case where a late
    // answer could overwrite the page.
    pending[1]->complete({.html = QStringLiteral("<html><body><p>terms</p></body></html>"), .fromAssets = true});
    ASSERT_TRUE(settledOn(screen, LegalDocumentScreen::Shown::blocks));
    pending[0]->complete({.html = QStringLiteral("<html><body><p>privacy</p></body></html>"), .fromAssets = false});
    // Nothing should change now, so there is no condition to wait for. The events are run so that
    // the older load has its chance to resume before the blocks are checked.
    QCoreApplication::processEvents();
    settle();
    EXPECT_EQ(screen->blocks(), (QList<DocumentBlock>{{DocumentBlockType::paragraph, QStringLiteral("terms")}}));
    EXPECT_TRUE(screen->source()->fromAssets) << "the older answer leaves the newer source alone";
}

TEST_F(LegalDocumentScreenTest, TheAboutCardShowsTheUpdateBySourceAndItsButton)
{
    // Set before the page opens, because the card makes its first check without a click.
    update.source = AppUpdateSource::cache;
    LegalDocumentScreen *screen = open(LegalDocumentKind::about);
    AboutAppSummary *card = screen->aboutCard();
    ASSERT_TRUE(card);
    // The update check and the document load are separate tasks that may end in either order, so
    // each is waited for.
    ASSERT_TRUE(processEventsUntil([&] { return !card->checking(); }));
    ASSERT_TRUE(settledOn(screen, LegalDocumentScreen::Shown::blocks));
    EXPECT_EQ(card->versionLine(), QStringLiteral("Velmina для Windows · версия 1.3.3 (desktop)"));
    EXPECT_EQ(card->statusLine(), QStringLiteral("Нет связи · показаны последние данные проверки"));
    EXPECT_EQ(card->updateButton()->text(), QStringLiteral("Проверить"));
    shoot(QStringLiteral("about_loaded"));
    card->updateButton()->click();
    // The opening made check 1 and this click makes check 2. With nothing to install the button
    // checks again and opens no link.
    ASSERT_TRUE(processEventsUntil([&] { return checks == 2 && !card->checking(); }));
    EXPECT_TRUE(links.opened.isEmpty());

    // Build 7 is newer than 5, and the next check copies these fields. The source is still the
    // cache, yet the status names the new version: an available update comes before the line about
    // the source.
    update.latestVersion = QStringLiteral("1.4.0");
    update.latestBuild = 7;
    card->updateButton()->click();
    ASSERT_TRUE(processEventsUntil([&] { return checks == 3 && !card->checking(); }));
    EXPECT_EQ(card->statusLine(), QStringLiteral("Доступна версия 1.4.0 (7)"));
    EXPECT_EQ(card->updateButton()->text(), QStringLiteral("Обновить"));
    ASSERT_TRUE(card->updateButton()->isEnabled());
    // The same button has changed its job: with an update known, it opens updatePage instead of
    // checking.
    card->updateButton()->click();
    ASSERT_EQ(links.opened.size(), 1) << card->statusLine().toStdString() << " " << card->checking();
    EXPECT_EQ(links.opened.front().path(), QStringLiteral("/apps"));
    EXPECT_EQ(checks, 3) << "the update button opens the page and checks no more";

    // Calls the status function directly with equal builds, so that only the source differs
    // between the three rows.
    const struct {
        AppUpdateSource source;
        const char *status;
    } sources[] = {{AppUpdateSource::remote, "Установлена актуальная версия"},
                   {AppUpdateSource::cache, "Нет связи · показаны последние данные проверки"},
                   {AppUpdateSource::local, "Нет связи с сервером · повторим автоматически"}};
    for (const auto &s : sources)
        EXPECT_EQ(aboutUpdateStatus({.currentBuild = 5, .latestBuild = 5, .source = s.source}), QString::fromUtf8(s.status));
}

TEST_F(LegalDocumentScreenTest, TwoQuickTapsOpenOneSupportChat)
{
    LegalDocumentScreen *screen = open(LegalDocumentKind::about);
    AboutAppSummary *card = screen->aboutCard();
    ASSERT_TRUE(card);
    auto *row = card->findChild<QWidget *>(QStringLiteral("about-support"));
    ASSERT_TRUE(row);
    // The support answer is still held, so the second click arrives while the first request is
    // running and must not start another.
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    EXPECT_EQ(supportAsked, 1);
    EXPECT_FALSE(row->isEnabled()) << "the row waits for the chat";
    support.complete({.chatId = QStringLiteral("support-chat")});
    ASSERT_TRUE(processEventsUntil([&] { return !card->openingSupport(); }));
    EXPECT_EQ(openedChats, QStringList{QStringLiteral("support-chat")});
    EXPECT_TRUE(row->isEnabled());

    // The first Completion has already given its answer, so a new one takes its place before the
    // row is clicked again.
    support = Completion<OpenChatResult>();
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    // An answer with no chat id set: the card shows a snack and calls openChat no further, so the
    // count below stays at the one from the first round.
    support.complete({});
    ASSERT_TRUE(processEventsUntil([&] { return !card->openingSupport(); }));
    ASSERT_TRUE(overlays->currentSnack());
    EXPECT_EQ(overlays->currentSnack()->text(), QStringLiteral("Чат поддержки недоступен"));
    EXPECT_EQ(openedChats.size(), 1);
}

} // namespace
} // namespace velmina::testing
