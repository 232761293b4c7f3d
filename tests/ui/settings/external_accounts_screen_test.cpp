// The linked sign-in methods page over the test server: the counts and
// buttons it derives from the answer, the protected actions behind the
// management proof (a fake answering the server's token), the confirmation
// list sent whole, and an account switch closing the page.

#include "ui/signed_in_window_test.h"

#include "l10n/tr.h"
#include "support/test_support.h"
#include "ui/layout/overlay_host.h"
#include "ui/settings/external_accounts_screen.h"
#include "ui/widgets/velmina_dialog.h"

#include <QtGui/QCursor>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>

namespace velmina::testing {
namespace {

// linkCount is called here as a static function on plain JSON, so these rules need no window or
// server. The key it reads is "links", while the page tests below seed the server under
// "externalLinks".
TEST(ExternalAccountsRules, LinksCountOnlyObjectsOfTheProvider)
{
    // Two entries count for "vk": the one with a source and the one without. The bare string "vk"
    // and the null are skipped because they are not objects, and "VK" does not match since the
    // comparison is case-sensitive.
    const Json settings = Json::parse(R"({"links": [{"provider": "vk", "source": "ok_ru"}, "vk", {"provider": "vk"},
        {"provider": "yandex"}, null, {"provider": "VK"}]})");
    EXPECT_EQ(ExternalAccountsScreen::linkCount(settings, QStringLiteral("vk")), 2);
    EXPECT_EQ(ExternalAccountsScreen::linkCount(settings, QStringLiteral("yandex")), 1);
    // A "links" value that is not an array, or settings that are not an object, must give 0 rather
    // than throw.
    EXPECT_EQ(ExternalAccountsScreen::linkCount(Json{{"links", "vk"}}, QStringLiteral("vk")), 0);
    EXPECT_EQ(ExternalAccountsScreen::linkCount(Json::array(), QStringLiteral("vk")), 0);
}

TEST(ExternalAccountsRules, TheConfirmationListLosesEveryOccurrenceAndNeverDoubles)
{
    // Each row switches "yandex" on or off in a starting list. Off removes both copies from
    // ["yandex", "vk", "yandex"] and leaves ["vk"]; on appends at the end, or leaves the list
    // alone if the provider is already there. The last row shows that an entry that is not a
    // string, the 5, is dropped as well.
    const struct {
        const char *list;
        bool on;
        const char *sent;
    } cases[] = {
        {R"(["yandex", "vk", "yandex"])", false, R"(["vk"])"},
        {R"(["vk"])", true, R"(["vk", "yandex"])"},
        {R"(["yandex"])", true, R"(["yandex"])"},
        {R"([])", false, R"([])"},
        {R"(["yandex", 5, "vk"])", false, R"(["vk"])"},
    };
    for (const auto &c : cases) {
        const Json settings{{"externalConfirmationProviders", Json::parse(c.list)}};
        EXPECT_EQ(ExternalAccountsScreen::confirmationListWith(settings, QStringLiteral("yandex"), c.on), Json::parse(c.sent))
            << c.list;
    }
}

// The test server's Boris (a page test of this folder names another Boris
// of its own).
const QString kServerBoris = QStringLiteral("6650a1f0c0ffee0000000002");

// Wraps a ready value in a task so that the fakes below match callbacks that return coroutines.
// The body never suspends. The value is taken by copy, so it lives in the coroutine frame and does
// not depend on the caller's variable.
template <typename T>
QCoro::Task<T> answerLater(T value)
{
    co_return value;
}

class ExternalAccountsPageTest : public SignedInWindowTest {
protected:
    // The order matters: the server must be running before the reset is posted, and the reset must
    // come before the sign-in so that each test starts from fresh server state. A failed ASSERT
    // here makes the framework skip the test body.
    void SetUp() override
    {
        // Moves the pointer away from the window so that a stray hover does not change how widgets
        // look in the screenshots.
        QCursor::setPos(-100, -100);
        ASSERT_TRUE(TestServer::instance().ensureStarted());
        makeOnServer();
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
        signIn(kAnna, tokensFor(kAnna));
        makeWindow();
        overlays = new OverlayHost(&root, clock);
    }
    // Stores the settings the server will answer for Anna. Call it before open(), because the page
    // loads as soon as it is pushed.
    void seed(Json body)
    {
        body["userId"] = kAnna.toStdString();
        control.post(QStringLiteral("/__test/external/settings"), body);
    }
    // Pushes the page above a plain home page and returns once its first load has ended, whether
    // it succeeded or failed. With withProof false the proof callback stays unset. The returned
    // pointer is not an owning one, so a test that closes the page must watch it with a QPointer.
    ExternalAccountsScreen *open(bool withProof = true)
    {
        auto *home = new QWidget;
        showPage(home, {400, 820});
        ExternalAccountsScreen::Deps deps{.state = *state};
        if (withProof) {
            // Counts each request for a proof and answers a token built from the user id, which
            // the tests later look for in the request bodies.
            deps.proof = [this](QWidget *) {
                ++proofs;
                return answerLater(std::optional<QString>(QStringLiteral("manage-") + kAnna));
            };
        }
        // Records what the page asked to link, with a missing source stored as an empty string.
        // linkAnswer is read at call time, so a test may change it after open().
        deps.openLinking = [this](QWidget *, QString provider, std::optional<QString> source, QString token) {
            linking.push_back({provider, source.value_or(QString()), token});
            return answerLater(linkAnswer);
        };
        auto *screen = new ExternalAccountsScreen(std::move(deps));
        spawnDetached(withoutResult(navigator->push(screen, QStringLiteral("external"))));
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns one.
        EXPECT_TRUE(processEventsUntil([&] { return !screen->loading(); }));
        settle();
        return screen;
    }
    // Returns the first match that is visible relative to the root, or null when the card is
    // missing or holds no visible match. Several widgets may share a name, as the link buttons of
    // "vk" do.
    QWidget *inCard(const QString &provider, const QString &name)
    {
        QWidget *card = root.findChild<QWidget *>(QStringLiteral("external-card-") + provider);
        if (!card)
            return nullptr;
        for (QWidget *found : card->findChildren<QWidget *>(name))
            if (found->isVisibleTo(&root))
                return found;
        return nullptr;
    }
    // Counts hidden widgets too, unlike inCard, and gives -1 for a missing card so that an
    // expected 0 cannot pass by accident.
    int countIn(const QString &provider, const QString &name)
    {
        QWidget *card = root.findChild<QWidget *>(QStringLiteral("external-card-") + provider);
        return card ? static_cast<int>(card->findChildren<QWidget *>(name).size()) : -1;
    }
    // A failed ASSERT leaves only this helper; the calling test goes on with the failure recorded.
    void click(QWidget *widget)
    {
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(widget->isEnabled());
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        settle();
    }
    // Waits for a visible dialog action with exactly this text and clicks it. The wait is needed
    // because the dialog may appear only after the event loop has run.
    void answerDialog(const QString &label)
    {
        VelminaDialogAction *found = nullptr;
        ASSERT_TRUE(processEventsUntil([&] {
            for (VelminaDialogAction *action : root.findChildren<VelminaDialogAction *>())
                if (action->isVisibleTo(&root) && action->text() == label)
                    found = action;
            return found != nullptr;
        }));
        click(found);
    }
    QString snack() { return overlays->currentSnack() ? overlays->currentSnack()->text() : QString(); }
    // Saves four images, light and dark at widths 400 and 1200, then restores the light theme and
    // the 400 by 820 size so that later steps of the test run in the starting layout.
    void shoot(const QString &name)
    {
        for (const bool dark : {false, true}) {
            theme->setThemeKey(dark ? QStringLiteral("dark") : QStringLiteral("light"));
            for (const int width : {400, 1200}) {
                resize({width, width == 400 ? 820 : 760});
                saveScreenshot(&root, QStringLiteral("external_accounts_%1_%2_%3").arg(name).arg(width).arg(dark ? u"dark" : u"light"));
            }
        }
        theme->setThemeKey(QStringLiteral("light"));
        resize({400, 820});
    }

    OverlayHost *overlays = nullptr;
    int proofs = 0;
    struct Linking {
        QString provider;
        QString source;
        QString token;
    };
    std::vector<Linking> linking;
    // Empty means the linking page closed without linking, which is the default.
    std::optional<Json> linkAnswer;
};

TEST_F(ExternalAccountsPageTest, CountsButtonsAndNotesFollowTheAnswer)
{
    // "vk" has two links but is not among the available providers: it shows the note and no link
    // buttons, yet can still be unlinked. "yandex" is the reverse, available with no links, so
    // being in the confirmation list gives it no confirmation button.
    seed({{"externalLinks", Json::parse(R"([{"provider": "vk", "source": "ok_ru"}, "vk", {"provider": "vk"}])")},
          {"availableProviders", Json::array({"yandex"})},
          {"externalConfirmationProviders", Json::array({"yandex", "vk"})}});
    open();
    EXPECT_EQ(static_cast<QLabel *>(inCard(QStringLiteral("yandex"), QStringLiteral("external-count")))->text(),
              QStringLiteral("Не подключено"));
    EXPECT_EQ(countIn(QStringLiteral("yandex"), QStringLiteral("external-link")), 1);
    EXPECT_FALSE(inCard(QStringLiteral("yandex"), QStringLiteral("external-confirmation")))
        << "no links: no row of text buttons, whatever the list says";
    EXPECT_FALSE(inCard(QStringLiteral("yandex"), QStringLiteral("external-unlink")));
    EXPECT_EQ(static_cast<QLabel *>(inCard(QStringLiteral("vk"), QStringLiteral("external-count")))->text(),
              QStringLiteral("Подключено: 2"));
    EXPECT_TRUE(inCard(QStringLiteral("vk"), QStringLiteral("external-unavailable")));
    EXPECT_EQ(countIn(QStringLiteral("vk"), QStringLiteral("external-link")), 0);
    EXPECT_FALSE(inCard(QStringLiteral("vk"), QStringLiteral("external-confirmation")));
    EXPECT_TRUE(inCard(QStringLiteral("vk"), QStringLiteral("external-unlink")));
    shoot(QStringLiteral("loaded"));
}

TEST_F(ExternalAccountsPageTest, AFailedLoadOffersARetry)
{
    control.post(QStringLiteral("/__test/fault"), Json{{"route", "GET /api/account/external"}, {"status", 400}, {"body", {{"error", "Сервис временно недоступен"}}}});
    ExternalAccountsScreen *screen = open();
    EXPECT_FALSE(screen->settings());
    EXPECT_TRUE(screen->errorText());
    // The message comes from the server, so it must be shown as plain text and not read as markup.
    EXPECT_EQ(static_cast<QLabel *>(root.findChild<QWidget *>(QStringLiteral("external-error")))->textFormat(), Qt::PlainText);
    shoot(QStringLiteral("failed"));
    click(root.findChild<QWidget *>(QStringLiteral("external-retry")));
    // The fault is not cleared by hand; the retry is expected to reach the normal answer.
    ASSERT_TRUE(processEventsUntil([&] { return !screen->loading() && screen->settings(); }));
    EXPECT_FALSE(screen->errorText());
}

TEST_F(ExternalAccountsPageTest, WithoutAProofNothingIsAskedOrShown)
{
    seed({{"externalLinks", Json::parse(R"([{"provider": "yandex"}])")}});
    ExternalAccountsScreen *screen = open(false);
    click(inCard(QStringLiteral("yandex"), QStringLiteral("external-unlink")));
    answerDialog(QStringLiteral("Отключить"));
    // The action has to end by itself and free the buttons: a missing proof counts as a quiet
    // cancel, with no request, error or snack.
    ASSERT_TRUE(processEventsUntil([&] { return !screen->busy(); }));
    settle();
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/account/external/yandex/unlink")), 0);
    EXPECT_FALSE(screen->errorText());
    EXPECT_EQ(snack(), QString());
    EXPECT_TRUE(inCard(QStringLiteral("yandex"), QStringLiteral("external-unlink"))->isEnabled());
}

TEST_F(ExternalAccountsPageTest, UnlinkingAsksThenSendsTheTokenAndReloads)
{
    seed({{"externalLinks", Json::parse(R"([{"provider": "yandex"}])")}});
    ExternalAccountsScreen *screen = open();
    click(inCard(QStringLiteral("yandex"), QStringLiteral("external-unlink")));
    answerDialog(QStringLiteral("Отмена"));
    EXPECT_EQ(proofs, 0) << "a no asks for nothing";
    click(inCard(QStringLiteral("yandex"), QStringLiteral("external-unlink")));
    answerDialog(QStringLiteral("Отключить"));
    // The first GET is the one made by open(), the second is the reload after unlinking. A request
    // is counted before its answer is shown, hence the loading check as well.
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("GET /api/account/external")) == 2 && !screen->loading(); }));
    settle();
    EXPECT_EQ(bodiesOf(QStringLiteral("POST /api/account/external/yandex/unlink")).back()["managementToken"],
              ("manage-" + kAnna).toStdString());
    EXPECT_EQ(snack(), l10n::tr(QStringLiteral("Способ входа отключён")));
    EXPECT_EQ(static_cast<QLabel *>(inCard(QStringLiteral("yandex"), QStringLiteral("external-count")))->text(),
              QStringLiteral("Не подключено"));
}

TEST_F(ExternalAccountsPageTest, ConfirmationOnAsksAndSendsTheWholeListOffAsksNothing)
{
    seed({{"externalLinks", Json::parse(R"([{"provider": "yandex"}, {"provider": "vk"}])")},
          {"externalConfirmationProviders", Json::array({"vk"})}});
    ExternalAccountsScreen *screen = open();
    click(inCard(QStringLiteral("yandex"), QStringLiteral("external-confirmation")));
    answerDialog(QStringLiteral("Включить"));
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("GET /api/account/external")) == 2 && !screen->loading(); }));
    settle();
    // The whole body is compared, so "vk", which was already on, must be sent along with the added
    // "yandex".
    EXPECT_EQ(bodiesOf(QStringLiteral("POST /api/account-security/settings")).back(),
              (Json{{"managementToken", ("manage-" + kAnna).toStdString()},
                    {"externalConfirmationProviders", Json::array({"vk", "yandex"})}}));
    EXPECT_EQ(snack(), l10n::tr(QStringLiteral("Настройки подтверждения сохранены")));
    // Looked up again after the reload, since the card may have been rebuilt.
    auto *toggle = static_cast<QAbstractButton *>(inCard(QStringLiteral("yandex"), QStringLiteral("external-confirmation")));
    EXPECT_EQ(toggle->text(), QStringLiteral("Убрать подтверждение входа"));

    // No dialog is answered here: switching off must send its request straight after the click.
    click(toggle);
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("POST /api/account-security/settings")) == 2; }));
    ASSERT_TRUE(processEventsUntil([&] { return !screen->busy() && !screen->loading(); }));
    EXPECT_EQ(bodiesOf(QStringLiteral("POST /api/account-security/settings")).back()["externalConfirmationProviders"],
              Json::array({"vk"}));
}

TEST_F(ExternalAccountsPageTest, LinkingReloadsOnlyWhenThePageLinked)
{
    ExternalAccountsScreen *screen = open();
    ASSERT_EQ(countIn(QStringLiteral("vk"), QStringLiteral("external-link")), 3);
    QAbstractButton *ok = nullptr;
    // The three buttons share one object name, so the "source" property tells them apart.
    for (QAbstractButton *button : root.findChild<QWidget *>(QStringLiteral("external-card-vk"))->findChildren<QAbstractButton *>(QStringLiteral("external-link")))
        if (button->property("source") == QStringLiteral("ok_ru"))
            ok = button;
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->text(), QStringLiteral("Привязать Одноклассники"));
    click(ok);
    ASSERT_TRUE(processEventsUntil([&] { return !screen->busy(); }));
    settle();
    ASSERT_EQ(linking.size(), 1u);
    EXPECT_EQ(linking[0].provider, QStringLiteral("vk"));
    EXPECT_EQ(linking[0].source, QStringLiteral("ok_ru"));
    EXPECT_EQ(requestsTo(QStringLiteral("GET /api/account/external")), 1) << "closed without linking: no reload";

    // Any later linking call now reports success, which must trigger the second GET.
    linkAnswer = Json{{"linked", true}};
    click(inCard(QStringLiteral("yandex"), QStringLiteral("external-link")));
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("GET /api/account/external")) == 2; }));
    EXPECT_EQ(linking.back().source, QString());
}

TEST_F(ExternalAccountsPageTest, ARefreshAfterAnAccountSwitchClosesThePage)
{
    ExternalAccountsScreen *screen = open();
    // Closing the page may delete it, so the wait below checks this guarded pointer and accepts
    // either a deleted or a hidden page.
    const QPointer<ExternalAccountsScreen> alive(screen);
    signIn(kServerBoris, tokensFor(kServerBoris));
    // Before any rebuild the buttons still look enabled; the actions refuse.
    click(inCard(QStringLiteral("vk"), QStringLiteral("external-link")));
    EXPECT_TRUE(linking.empty());
    QWidget *refresh = root.findChild<QWidget *>(QStringLiteral("external-refresh"));
    QTest::mouseClick(refresh, Qt::LeftButton, {}, refresh->rect().center());
    ASSERT_TRUE(processEventsUntil([&] { return !alive || !alive->isVisibleTo(&root); })) << "the page stayed";
    // The only GET is the one from open(): the refresh closes the page without loading settings
    // for the new account.
    EXPECT_EQ(requestsTo(QStringLiteral("GET /api/account/external")), 1);
}

} // namespace
} // namespace velmina::testing
