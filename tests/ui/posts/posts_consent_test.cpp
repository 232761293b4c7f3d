// The consents of the posts section against the test server: the check
// before a publication (the service's switch, the terms on the way, the
// quick sheet and its grant), the legal screen (the form for a category
// not yet granted, the choice rule, the terms accepted without losing the
// choice, a typed field kept over a reload, the grant's order, a withdrawal
// without scope, a missing version refused unsent) and the internet
// consent (the avatar alone with empty fields, blanks sent as typed).

#include "ui/posts/posts_view_test.h"

#include "models/user.h"
#include "ui/layout/overlay_host.h"
#include "ui/posts/posts_consent.h"
#include "ui/posts/posts_quick_consent.h"
#include "ui/posts/posts_internet_consent_screen.h"
#include "ui/posts/posts_legal_parts.h"
#include "ui/posts/posts_legal_screen.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/velmina_switch.h"

#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

namespace velmina::testing {
namespace {

const Json kDocuments = Json{{{"id", "terms"}, {"version", "2026-01"}},
                             {{"id", "posts-distribution"}, {"version", 3}},
                             {{"id", "internet-distribution"}, {"version", "1.0"}}};

// Runs the consent code in detached coroutines that write their outcome into the members below,
// while the tests poll those members and compare them with what the server received. The
// coroutines hold the fixture by a bare pointer, so a test has to see its check or sheet end
// before it returns.
class PostsConsentTest : public PostsViewTest {
public:
    void SetUp() override
    {
        // A fatal failure in the base only returns from the base's own function. The macro makes
        // this one return as well, so no account is activated on a state that was not built.
        ASSERT_NO_FATAL_FAILURE(PostsViewTest::SetUp());
        // The account as the app knows it once signed in: its name and mail.
        runTask(state->session().activateAccount(
            User::make({.id = kAnna, .username = QStringLiteral("Анна Смирнова"), .email = QStringLiteral("anna@velmina.test")}),
            tokensFor(kAnna).access, tokensFor(kAnna).refresh));
    }
    // Replaces Anna's own legal state on the server. A client that has already loaded it sees the
    // change at its next load.
    void seedLegal(const Json &state) { control.post(QStringLiteral("/__test/posts/legal"), Json{{"userId", kAnna.toStdString()}, {"state", state}}); }
    // Goes to the same address as `seedLegal` but names no user: the tests use it for the
    // service's switch and its list of documents.
    void setLegal(const Json &fields) { control.post(QStringLiteral("/__test/posts/legal"), fields); }
    // Reads the server's copy, so a test checks what was really stored and not what a screen
    // believes.
    Json storedLegal() { return control.get(QStringLiteral("/__test/posts/legal?userId=") + kAnna)["state"]; }
    // The bodies add up over the whole test, across windows: a second grant is found at index 1
    // and the expected size grows with it. The tests read the order as the order of sending.
    std::vector<Json> receipts() { return bodiesOf(QStringLiteral("POST /api/posts/legal/receipts")); }

    // The check run from a page of the window; its answer once it ends.
    void startCheck(const QString &category = QStringLiteral("posts"))
    {
        openWindow();
        host = new QWidget;
        push(host);
        // Emptied before the new run starts, or `ended()` would report the previous one in a test
        // that checks twice.
        answer.reset();
        failure.reset();
        // Fixture, client and category are passed as parameters, which the coroutine's frame
        // keeps. Captures would end with the lambda object at the end of the statement.
        spawnDetached([](PostsConsentTest *test, PostsApi api, QString category) -> QCoro::Task<> {
            try {
                test->answer = co_await ensurePostsConsent(test->deps(), test->host, api, category);
            } catch (...) {
                // An error goes to `failure` and leaves `answer` empty, so a refusal by the person
                // (`false`) and a check that broke stay apart.
                test->failure = postsErrorText(std::current_exception());
            }
        }(this, client(), category));
    }
    // The sheet alone, opened from a page of the window.
    void startSheet(const QString &category = QStringLiteral("posts"))
    {
        openWindow();
        host = new QWidget;
        push(host);
        spawnDetached([](PostsConsentTest *test, PostsApi api, QString category) -> QCoro::Task<> {
            // `sheetResult` is filled when the sheet gives a result; an error would leave it
            // empty, and the waiting test would time out.
            test->sheetResult = co_await showPostsQuickConsent(test->host, api, category);
        }(this, client(), category));
    }
    bool ended() const { return answer.has_value() || failure.has_value(); }
    // Looks in the top layer alone and gives null until the sheet is visible, so it serves both as
    // a condition to wait for and as the way to reach the sheet. It is asked anew each time
    // because the widget goes with its layer.
    QWidget *sheet()
    {
        OverlayLayer *layer = window.overlays->topLayer();
        QWidget *found = layer ? layer->findChild<QWidget *>(QStringLiteral("posts-quick-consent")) : nullptr;
        return found && found->isVisible() ? found : nullptr;
    }
    // Finds hidden widgets too, so a result says nothing about visibility and tests check that
    // separately. A missing name or another type gives null.
    template <typename T> T *in(QWidget *parent, const char *name) { return parent->findChild<T *>(QString::fromLatin1(name)); }
    // The shown one of the widgets of that name.
    QWidget *shownNamed(QWidget *parent, const char *name)
    {
        for (QWidget *one : parent->findChildren<QWidget *>(QString::fromLatin1(name)))
            if (one->isVisible())
                return one;
        return nullptr;
    }

    // Without a category the screen opens as it does from the settings. The wait also ends on a
    // load error, so a test that needs the state depends on the load having worked.
    PostsLegalScreen *showLegal(std::optional<QString> category, QSize size = QSize(400, 760),
                                const QString &theme = QStringLiteral("light"))
    {
        openWindow(size, theme);
        // A plain page goes underneath, so that the legal screen has something to close back to.
        push(new QWidget);
        legal = new PostsLegalScreen(client(), std::move(category));
        push(legal);
        EXPECT_TRUE(processEventsUntil([&] { return legal->legalState() || legal->error(); }));
        settleEvents();
        return legal;
    }
    // The assertion leaves this helper, not the test: after a null widget the failure is recorded
    // and the test carries on without the press.
    void click(QWidget *widget)
    {
        ASSERT_TRUE(widget);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }
    // On its box: a check box takes a press only on its box and label.
    void tick(QCheckBox *box)
    {
        ASSERT_TRUE(box);
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    }
    // Typed over what the field held (keyClicks knows no Cyrillic keys).
    void typeInto(QLineEdit *edit, const QString &text)
    {
        click(edit);
        // With the whole text selected, `insert` replaces it, so "Анна" typed over three blanks
        // leaves no blanks in front.
        edit->selectAll();
        edit->insert(text);
    }

    QPointer<QWidget> host;
    // True when the consent is there or was just given, false when the person left without giving
    // it. It stays empty while the check runs and when it fails.
    std::optional<bool> answer;
    std::optional<QString> failure;
    std::optional<PostsQuickConsentResult> sheetResult;
    // Turns null when the page is deleted, so a test can wait for a screen to close without
    // touching a dead pointer.
    QPointer<PostsLegalScreen> legal;
};

TEST_F(PostsConsentTest, WithoutTheServiceAskingOnlyTheConfigurationIsRead)
{
    // With the switch off the answer must come from the configuration alone. The zero counts below
    // catch a check that passes but has still asked for the legal state or the documents.
    setLegal(Json{{"legalRequired", false}});
    startCheck();
    ASSERT_TRUE(processEventsUntil([&] { return ended(); }));
    EXPECT_EQ(answer, std::optional<bool>(true));
    EXPECT_EQ(requestsTo(QStringLiteral("GET /api/posts/config")), 1);
    EXPECT_EQ(requestsTo(QStringLiteral("GET /api/posts/legal/state")), 0);
    EXPECT_EQ(requestsTo(QStringLiteral("GET /api/posts/legal/current")), 0);
}

TEST_F(PostsConsentTest, AGrantedCategoryPassesAndUnacceptedTermsAreAcceptedOnTheWay)
{
    // The grant is active and covers "posts", and just the terms are missing. One receipt is
    // therefore expected, and the grant itself is not sent again.
    seedLegal(Json{{"accepted", false}, {"active", true}, {"categories", {"profile", "posts"}}});
    startCheck();
    ASSERT_TRUE(processEventsUntil([&] { return ended(); }));
    EXPECT_EQ(answer, std::optional<bool>(true));
    ASSERT_EQ(receipts().size(), 1u);
    EXPECT_EQ(receipts()[0]["documentId"], Json("terms"));
    EXPECT_FALSE(sheet());
}

TEST_F(PostsConsentTest, TheQuickSheetGrantsTheUnionOfCategoriesWithTheConditionsSentAgain)
{
    // "comments" is missing from the granted categories, which brings up the sheet. The terms are
    // accepted already, so no receipt for them goes first. The profile has a name with blanks
    // around it and no contact, so the two fields are filled from different sources.
    seedLegal(Json{{"accepted", true}, {"active", true}, {"categories", {"profile", "posts", "avatar"}},
                   {"conditions", "Только с указанием автора"}, {"profile", {{"subjectName", " Анна Смирнова "}}}});
    startCheck(QStringLiteral("comments"));
    ASSERT_TRUE(processEventsUntil([&] { return sheet() != nullptr; }));
    settleEvents();
    EXPECT_EQ(in<QLabel>(sheet(), "posts-quick-consent-title")->text(), QStringLiteral("Разрешить показ: комментарии"));
    // The name from the legal state, trimmed; the contact from the account.
    EXPECT_EQ(in<QLineEdit>(sheet(), "posts-quick-consent-name")->text(), QStringLiteral("Анна Смирнова"));
    EXPECT_EQ(in<QLineEdit>(sheet(), "posts-quick-consent-contact")->text(), QStringLiteral("anna@velmina.test"));
    saveScreenshot(window.root.get(), QStringLiteral("posts_quick_consent_light_400"));
    click(in<QWidget>(sheet(), "posts-quick-consent-allow"));
    ASSERT_TRUE(processEventsUntil([&] { return ended(); }));
    EXPECT_EQ(answer, std::optional<bool>(true));
    ASSERT_EQ(receipts().size(), 1u);
    const Json scope = receipts()[0]["scope"];
    // The stored categories keep their order and the asked one joins at the end: profile, posts,
    // avatar, then comments. Sending "comments" alone would drop what was granted before.
    EXPECT_EQ(scope["categories"], Json({"profile", "posts", "avatar", "comments"}));
    EXPECT_EQ(scope["conditions"], Json("Только с указанием автора"));
    EXPECT_EQ(scope["subjectName"], Json("Анна Смирнова"));
}

TEST_F(PostsConsentTest, TheQuickSheetAcceptsTheTermsFirstAndRefusesABlankNameUnsent)
{
    // Nothing is seeded, so the terms are not accepted yet, and with `ensurePostsConsent` left out
    // the sheet has to accept them itself.
    startSheet();
    ASSERT_TRUE(processEventsUntil([&] { return sheet() != nullptr; }));
    settleEvents();
    EXPECT_EQ(in<QLabel>(sheet(), "posts-quick-consent-title")->text(), QStringLiteral("Разрешить показ: публикации"));
    EXPECT_EQ(in<QLineEdit>(sheet(), "posts-quick-consent-name")->text(), QStringLiteral("Анна Смирнова"));
    // Three blanks are not an empty string, so a check for emptiness without trimming would let
    // them through.
    typeInto(in<QLineEdit>(sheet(), "posts-quick-consent-name"), QStringLiteral("   "));
    click(in<QWidget>(sheet(), "posts-quick-consent-allow"));
    settleEvents();
    QLabel *error = in<QLabel>(sheet(), "posts-quick-consent-error");
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), QStringLiteral("Укажите имя и контакт для связи."));
    // Not even the terms were sent: the fields are checked before the first request.
    EXPECT_TRUE(receipts().empty());

    typeInto(in<QLineEdit>(sheet(), "posts-quick-consent-name"), QStringLiteral("Анна"));
    click(in<QWidget>(sheet(), "posts-quick-consent-allow"));
    ASSERT_TRUE(processEventsUntil([&] { return sheetResult.has_value(); }));
    EXPECT_EQ(sheetResult, PostsQuickConsentResult::granted);
    ASSERT_EQ(receipts().size(), 2u);
    EXPECT_EQ(receipts()[0]["documentId"], Json("terms"));
    EXPECT_EQ(receipts()[1]["documentId"], Json("posts-distribution"));
    // With no earlier grant the asked category "posts" goes out together with "profile", which
    // stands first.
    EXPECT_EQ(receipts()[1]["scope"]["categories"], Json({"profile", "posts"}));
    EXPECT_EQ(receipts()[1]["scope"]["subjectName"], Json("Анна"));
    // The stored state is put to the app's own rule, so the grant is shown to open the category it
    // was asked for.
    EXPECT_TRUE(postsLegalAllows(storedLegal(), QStringLiteral("posts")));
}

TEST_F(PostsConsentTest, ADismissedSheetAnswersFalseAndDetailsLeadToTheLegalScreen)
{
    startCheck();
    ASSERT_TRUE(processEventsUntil([&] { return sheet() != nullptr; }));
    // Dismissed as a press beside it would.
    window.overlays->topLayer()->close();
    ASSERT_TRUE(processEventsUntil([&] { return ended(); }));
    EXPECT_EQ(answer, std::optional<bool>(false));
    // The terms were accepted on the way; nothing was granted.
    ASSERT_EQ(receipts().size(), 1u);
    EXPECT_EQ(receipts()[0]["documentId"], Json("terms"));

    // The first window goes with its page before `startCheck` opens another.
    window = {};
    startCheck();
    ASSERT_TRUE(processEventsUntil([&] { return sheet() != nullptr; }));
    click(in<QWidget>(sheet(), "posts-quick-consent-details"));
    PostsLegalScreen *opened = nullptr;
    // The screen can be found before its state has loaded, so the wait asks for both.
    ASSERT_TRUE(processEventsUntil([&] {
        opened = window.navigator->findChild<PostsLegalScreen *>();
        return opened && opened->legalState();
    }));
    // The check is still waiting while the legal screen is open; leaving that screen is what ends
    // it.
    EXPECT_FALSE(ended());
    // The opening transition is ended first, so that `pop` acts on a page that has settled.
    window.navigator->finishTransition();
    window.navigator->pop();
    ASSERT_TRUE(processEventsUntil([&] { return ended(); }));
    EXPECT_EQ(answer, std::optional<bool>(false));
}

TEST_F(PostsConsentTest, CommentsWithConsentForPostsOpenTheFormWithPostsChosen)
{
    // The grant is active but has no "comments". The same state is shown twice: asked for comments
    // it must open the form, and asked for nothing it must open the summary.
    seedLegal(Json{{"accepted", true}, {"active", true}, {"categories", {"profile", "posts"}}, {"receiptId", "r1"},
                   {"profile", {{"subjectName", "Анна Смирнова"}, {"contact", "anna@example.org"}}}});
    showLegal(QStringLiteral("comments"));
    EXPECT_TRUE(legal->formShown());
    EXPECT_TRUE(in<QWidget>(legal, "posts-legal-setup")->isVisible());
    EXPECT_FALSE(in<QWidget>(legal, "posts-legal-ready")->isVisible());
    // The boxes follow what is granted already. The category that brought the person here stays
    // unchecked, so consent to it remains their own step.
    EXPECT_TRUE(in<QPushButton>(legal, "posts-legal-choose-posts")->isChecked());
    EXPECT_FALSE(in<QPushButton>(legal, "posts-legal-choose-comments")->isChecked());
    EXPECT_TRUE(in<QWidget>(legal, "posts-legal-filled")->isVisible());
    EXPECT_TRUE(in<QWidget>(legal, "posts-legal-withdraw-section")->isVisible());
    saveScreenshot(window.root.get(), QStringLiteral("posts_legal_form_light_400"));

    // From the settings: the summary, and "Продолжить" closes.
    window = {};
    showLegal(std::nullopt, QSize(1200, 800), QStringLiteral("dark"));
    EXPECT_FALSE(legal->formShown());
    EXPECT_TRUE(in<QWidget>(legal, "posts-legal-chip-posts")->isVisible());
    EXPECT_FALSE(in<QWidget>(legal, "posts-legal-chip-comments")->isVisible());
    saveScreenshot(window.root.get(), QStringLiteral("posts_legal_summary_dark_1200"));
    click(in<QWidget>(legal, "posts-legal-continue"));
    // The page may be deleted or just dropped by the navigator, and either counts as closed. The
    // null test comes first so that `holdsPageOf` is not asked about a page that is gone.
    ASSERT_TRUE(processEventsUntil([&] { return !legal || !window.navigator->holdsPageOf(legal); }));
}

TEST_F(PostsConsentTest, TheChoiceRuleAndTheTermsKeepTheUnsavedChoice)
{
    showLegal(QStringLiteral("posts"));
    // Looked up once and read again after the terms are accepted, so the screen has to update this
    // button and not build a new one.
    auto *grant = in<QWidget>(legal, "posts-legal-grant");
    click(in<QPushButton>(legal, "posts-legal-choose-posts"));
    // Choosing "posts" brings "profile" with it, placed after it. Undoing "posts" takes "profile"
    // away again, since it does not stay chosen alone.
    EXPECT_EQ(legal->chosen(), (QStringList{"posts", "profile"}));
    click(in<QPushButton>(legal, "posts-legal-choose-posts"));
    EXPECT_TRUE(legal->chosen().isEmpty());
    EXPECT_FALSE(grant->isEnabled());

    click(in<QPushButton>(legal, "posts-legal-choose-posts"));
    typeInto(in<QLineEdit>(legal, "posts-legal-name"), QStringLiteral("Анна"));
    typeInto(in<QLineEdit>(legal, "posts-legal-contact"), QStringLiteral("anna@example.org"));
    // The terms are not accepted: a complete form still cannot grant.
    EXPECT_FALSE(grant->isEnabled());
    click(shownNamed(legal, "posts-legal-accept-terms"));
    // Waits for the accepted flag as well as for the end of the work: not being busy does not show
    // by itself that the terms went through.
    ASSERT_TRUE(processEventsUntil([&] { return !legal->busy() && readFlag(*legal->legalState(), {"accepted"}); }));
    EXPECT_EQ(legal->chosen(), (QStringList{"posts", "profile"}));
    EXPECT_EQ(in<QLineEdit>(legal, "posts-legal-name")->text(), QStringLiteral("Анна"));
    EXPECT_TRUE(grant->isEnabled());
}

TEST_F(PostsConsentTest, AGrantKeepsTheOrderOfTheChoiceAndAWithdrawalSendsNoScope)
{
    // The state has categories but no active grant, so the form opens with them chosen. Their
    // order is the stored one, profile before posts, the reverse of a choice made by hand.
    seedLegal(Json{{"accepted", true}, {"categories", {"profile", "posts"}},
                   {"profile", {{"subjectName", "Анна Смирнова"}, {"contact", "anna@velmina.test"}}}});
    showLegal(QStringLiteral("posts"));
    EXPECT_EQ(legal->chosen(), (QStringList{"profile", "posts"}));
    click(in<VelminaSwitch>(legal, "posts-legal-avatar"));
    click(in<QWidget>(legal, "posts-legal-grant"));
    // A receipt on the server is not the end for the screen, which may still be busy with the
    // answer, so both are awaited.
    ASSERT_TRUE(processEventsUntil([&] { return !legal->busy() && receipts().size() == 1u; }));
    const Json sent = receipts()[0];
    EXPECT_EQ(sent["scope"]["categories"], Json({"profile", "posts", "avatar"}));
    // Conditions left empty are sent as an empty string; the field is not left out.
    EXPECT_EQ(sent["scope"]["conditions"], Json(""));
    ASSERT_TRUE(processEventsUntil([&] { return !legal->formShown(); }));

    // The withdrawal is folded away under its header. The section has to be open and laid out
    // before its button can take a press.
    click(in<QWidget>(legal, "posts-legal-withdraw-section-header"));
    settleEvents();
    click(in<QWidget>(legal, "posts-legal-withdraw"));
    ASSERT_TRUE(processEventsUntil([&] { return !legal->busy() && receipts().size() == 2u; }));
    EXPECT_EQ(receipts()[1]["action"], Json("withdraw"));
    EXPECT_FALSE(receipts()[1].contains("scope"));
    EXPECT_FALSE(readFlag(storedLegal(), {"active"}));
}

TEST_F(PostsConsentTest, ATypedFieldOutlivesAReloadAndTheNewestLoadWins)
{
    const QString route = QStringLiteral("GET /api/posts/legal/state");
    // The contact is seeded empty and then typed, while the name is loaded and left alone. The end
    // of the test can so tell a typed field from a loaded one.
    seedLegal(Json{{"accepted", true}, {"profile", {{"subjectName", "Анна"}, {"contact", ""}}}});
    showLegal(QStringLiteral("posts"));
    typeInto(in<QLineEdit>(legal, "posts-legal-contact"), QStringLiteral("typed@example.org"));
    // The older of two loads side by side answers last, with a state the
    // newer one has already replaced.
    seedLegal(Json{{"accepted", true}, {"profile", {{"subjectName", "Другое имя"}, {"contact", "server@example.org"}}}});
    // Holds one answer after the route has run, so it already carries `accepted: true`. The next
    // load is not held and brings `accepted: false`; the release then delivers the older true,
    // which must be dropped.
    fault(Json{{"route", route.toStdString()}, {"afterRoute", true}, {"hold", true}, {"times", 1}});
    legal->load();
    // Two requests are the load at opening and the held one. The state may change after the held
    // one has reached the server, not before.
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(route) == 2; }));
    seedLegal(Json{{"accepted", false}, {"profile", {{"subjectName", "Другое имя"}, {"contact", "server@example.org"}}}});
    legal->load();
    ASSERT_TRUE(processEventsUntil([&] { return !readFlag(*legal->legalState(), {"accepted"}); }));
    control.post(QStringLiteral("/__test/release"), Json{{"route", route.toStdString()}});
    ASSERT_TRUE(processEventsUntil([&] { return !legal->loading(); }));
    settleEvents();
    EXPECT_FALSE(readFlag(*legal->legalState(), {"accepted"})) << "the older answer did not land over the newer";
    EXPECT_EQ(in<QLineEdit>(legal, "posts-legal-contact")->text(), QStringLiteral("typed@example.org"));
    // The name was not typed, yet a reload that brings "Другое имя" does not replace it: a field
    // that holds something is left as it is.
    EXPECT_EQ(in<QLineEdit>(legal, "posts-legal-name")->text(), QStringLiteral("Анна"));
}

TEST_F(PostsConsentTest, AnEmptyTermsVersionFailsUnsent)
{
    // The terms have an empty version while the other document has a proper one, so the failure
    // can come from the terms alone.
    setLegal(Json{{"documents", {{{"id", "terms"}, {"version", ""}}, {{"id", "posts-distribution"}, {"version", 3}}}}});
    startCheck();
    ASSERT_TRUE(processEventsUntil([&] { return ended(); }));
    // This ends as an error with a text, not as `false`, which would look like the person's own
    // refusal.
    EXPECT_EQ(failure, std::optional<QString>(QStringLiteral("Не удалось загрузить актуальное соглашение. Повторите попытку.")));
    EXPECT_TRUE(receipts().empty());
}

TEST_F(PostsConsentTest, TheInternetConsentSendsTheAvatarAloneWithFieldsAsTyped)
{
    openWindow();
    push(new QWidget);
    QPointer<PostsInternetConsentScreen> screen = new PostsInternetConsentScreen(client());
    // The outer value says that the page has closed, the inner one that it closed with a result. A
    // page left without a grant would set the outer and leave the inner empty.
    std::optional<std::optional<QVariant>> closedWith;
    spawnDetached([](QPointer<PostsInternetConsentScreen> page, Navigator *navigator,
                     std::optional<std::optional<QVariant>> *out) -> QCoro::Task<> {
        *out = co_await navigator->push(page, QStringLiteral("internet"));
    }(screen, window.navigator, &closedWith));
    window.navigator->finishTransition();
    ASSERT_TRUE(processEventsUntil([&] { return screen->legalState().has_value(); }));
    settleEvents();
    // Nothing is ticked yet, so there is nothing to grant, and without an earlier grant there is
    // nothing to withdraw.
    EXPECT_FALSE(in<QWidget>(screen, "posts-internet-grant")->isEnabled());
    EXPECT_FALSE(in<QWidget>(screen, "posts-internet-withdraw")->isVisible());
    tick(in<QCheckBox>(screen, "posts-internet-avatar"));
    saveScreenshot(window.root.get(), QStringLiteral("posts_internet_consent_light_400"));
    click(in<QWidget>(screen, "posts-internet-grant"));
    // An error ends the wait as well, so a refused grant fails at the next assertion without
    // waiting out the time limit. `screen` is tested before use because the page may be deleted
    // once it closes.
    ASSERT_TRUE(processEventsUntil([&] { return closedWith.has_value() || (screen && screen->error()); }))
        << (screen && screen->error() ? screen->error()->toStdString() : std::string());
    ASSERT_TRUE(closedWith.has_value());
    ASSERT_TRUE(closedWith->has_value());
    EXPECT_TRUE((*closedWith)->toBool());
    ASSERT_EQ(receipts().size(), 1u);
    EXPECT_EQ(receipts()[0]["documentId"], Json("internet-distribution"));
    // Empty name and contact are allowed here and go out as empty strings, where the quick sheet
    // refuses them. The one receipt also shows that no terms were sent along.
    EXPECT_EQ(receipts()[0]["scope"], Json({{"subjectName", ""}, {"contact", ""}, {"categories", {"avatar"}}, {"conditions", ""}}));

    // Blanks around a name go as typed.
    window = {};
    openWindow();
    push(new QWidget);
    screen = new PostsInternetConsentScreen(client());
    push(screen);
    ASSERT_TRUE(processEventsUntil([&] { return screen->legalState().has_value(); }));
    settleEvents();
    typeInto(in<QLineEdit>(screen, "posts-internet-name"), QStringLiteral("  Анна  "));
    // The grant from the first half is on the server, so the new page offers its withdrawal.
    EXPECT_TRUE(in<QWidget>(screen, "posts-internet-withdraw")->isVisible());
    tick(in<QCheckBox>(screen, "posts-internet-profile"));
    click(in<QWidget>(screen, "posts-internet-grant"));
    ASSERT_TRUE(processEventsUntil([&] { return receipts().size() == 2u; }));
    EXPECT_EQ(receipts()[1]["scope"]["subjectName"], Json("  Анна  "));
    // The avatar was not ticked in this window: it comes from the stored grant, and "profile"
    // joins after it. Ticking the avatar again would have cleared it.
    EXPECT_EQ(receipts()[1]["scope"]["categories"], Json({"avatar", "profile"}));
}

} // namespace
} // namespace velmina::testing
