// The account hub and the phone account page: the hub's rows and the
// deletion form, the phone entry, the number's changes behind the one-attempt
// management token, who sees and finds the number with its exceptions, and
// the consent receipts, against the test server in a window signed in to
// Anna.

#include "ui/signed_in_window_test.h"

#include "api/phone_identity_api.h"
#include "config/site_hosts.h"
#include "services/open_link.h"
#include "storage/trusted_device_store.h"
#include "support/test_support.h"
#include "theme/media_settings.h"
#include "theme/velmina_colors.h"
#include "ui/auth/auth_input.h"
#include "ui/auth/login_challenge_screen.h"
#include "ui/auth/phone_auth_screen.h"
#include "ui/auth/phone_document_screen.h"
#include "ui/layout/overlay_host.h"
#include "ui/layout/screen_utils.h"
#include "ui/security/account_management_proof.h"
#include "ui/security/account_settings_screen.h"
#include "ui/security/phone_account_screen.h"
#include "ui/security/phone_privacy_dialogs.h"
#include "ui/settings/account_rows.h"
#include "ui/widgets/account_settings_row.h"
#include "ui/widgets/quiet_settings_card.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_switch.h"

#include <QtCore/QRegularExpression>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLayout>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

// The server accepts this as the account's password: the recovery test sends "wrong" first and
// gets an error line, then this value and gets a token.
const QString kPhonePassword = QStringLiteral("velmina-test");
// Kept with its plus sign and country digit. The passwordless test compares only the last ten
// digits, because the phone field may lay the same number out with spaces and signs.
const QString kAnnaNumber = QStringLiteral("+79161234567");

// Drains what is already posted and does not wait for time or for the network; an answer still on
// its way needs processEventsUntil. Eight rounds are run because handling one event can post the
// next, such as a show that leads to a layout and then a repaint.
void phoneSettle()
{
    for (int i = 0; i < 8; ++i) {
        QCoreApplication::processEvents();
        // Qt leaves deleteLater() objects alone in a processEvents() call made outside a running
        // event loop, so their deletion is delivered here by hand. Without it a closed page or
        // dialog would still be found among the children of the window.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Gives the first visible match in the order of findChildren, or null. The visibility check
// matters because a dialog that is closing can still be in the tree under the same name. A null
// QString as the name matches objects of any name, which the document screen lookup relies on.
template <typename T>
T *phoneShown(QWidget &root, const QString &name)
{
    for (T *child : root.findChildren<T *>(name))
        if (child->isVisible())
            return child;
    return nullptr;
}

// Stands in for the browser: launch() opens nothing, notes the address and answers with whatever
// the test has put in succeeds. The launch mode is ignored, so no test here can tell one mode from
// another.
class HubLinks final : public UrlLauncher {
public:
    bool launch(const QUrl &url, LaunchMode) override
    {
        // Noted before the result is given, so a launch that is told to fail is recorded too.
        opened << url;
        return succeeds;
    }
    QList<QUrl> opened;
    bool succeeds = true;
};

class PhoneAccountTest : public SignedInWindowTest {
protected:
    // The base SetUp is not called; its steps are spelled out here and their order counts. The
    // server must run before an account is made on it, the account must exist before its tokens
    // are used, and the window must exist before the overlay host is put on it.
    void SetUp() override
    {
        QCursor::setPos(-100, -100);
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs against a
        // server that did not start.
        ASSERT_TRUE(TestServer::instance().ensureStarted());
        makeOnServer();
        signIn(kAnna, tokensFor(kAnna));
        makeWindow();
        overlays = new OverlayHost(&root, clock);
    }

    // Changes Anna's phone record on the test server. A field left out keeps its value, so a later
    // call can send canRemove alone and the number stays linked, but "privacy" is replaced as a
    // whole: sent with only "search", it has no "visibility" any more. A page already open does
    // not notice until reload().
    void setPhone(Json fields)
    {
        fields["userId"] = kAnna.toStdString();
        control.post(QStringLiteral("/__test/phone-account"), fields);
    }
    // Reads the record from the server's test route and not through the page, so a check can tell
    // what was stored apart from what is drawn.
    Json serverPhone() { return control.get(QStringLiteral("/__test/phone-account?userId=") + kAnna); }
    // The same for the facts that decide how a change is confirmed: whether there is a password,
    // whether there is a phone, and whether a challenge follows the password. It takes effect on
    // an open page without a reload.
    void setSecurity(Json fields)
    {
        fields["userId"] = kAnna.toStdString();
        control.post(QStringLiteral("/__test/account-security"), fields);
    }
    // Fetched through the real API and handed to the screen's constructor. A test can therefore
    // edit the answer before it builds a page, as the one with the missing consent document does.
    Json capabilities() { return runTask(state->makePhoneIdentityApi()->capabilities()); }

    PhoneAccountScreen *openScreen(QSize size = {400, 1000})
    {
        auto *screen = new PhoneAccountScreen(*state, capabilities());
        showPage(screen, size);
        // An error ends the wait as well as an account, so a failed load does not run into the
        // time limit. A test that needs the data must still check account() itself, as the screen
        // is returned in either case.
        EXPECT_TRUE(processEventsUntil([&] { return screen->account().has_value() || screen->errorText().has_value(); }));
        phoneSettle();
        return screen;
    }
    // Returns before the phone row is decided, since that waits for the capabilities. A test that
    // counts rows or dividers has to wait for phoneEntry()->capabilities() first.
    AccountSettingsScreen *openHub(QSize size = {400, 1100})
    {
        auto *hub = new AccountSettingsScreen({.state = *state, .launcher = &links});
        showPage(hub, size);
        return hub;
    }
    // Both halves are needed: a dialog can be closed while its request still runs, and a request
    // can be over while a layer is still up. It is asked after press(), which settles first, so
    // the work started by the tap is already under way.
    bool idle(PhoneAccountScreen *screen)
    {
        return processEventsUntil([&] { return !screen->busy() && !overlays->hasModalLayer(); }, 20000);
    }
    // The widget is looked up again on each turn and not kept, because a reload can replace the
    // rows and an old pointer would then be stale. body() may be null while the page has nothing
    // to show, which counts as not found yet.
    QWidget *control_(PhoneAccountScreen *screen, const QString &name)
    {
        QWidget *found = nullptr;
        processEventsUntil([&] {
            found = screen->body() ? screen->body()->findChild<QWidget *>(name) : nullptr;
            return found && found->isVisible() && found->isEnabled();
        });
        return found;
    }
    // The click goes straight to the widget, so a row scrolled out of view is pressed too and the
    // page is not scrolled for it. The test that checks the kept scroll position depends on that.
    bool press(PhoneAccountScreen *screen, const QString &name)
    {
        QWidget *target = control_(screen, name);
        if (!target)
            return false;
        QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(target->width() / 2, target->height() / 2));
        phoneSettle();
        return true;
    }
    // The name of the widget that follows the named one in its column.
    QString nextInColumn(PhoneAccountScreen *screen, const QString &name)
    {
        // Widgets that are hidden or not in a layout are passed over, so a second widget of the
        // same name can still give the answer. Visibility is taken relative to the body, which
        // leaves the state of the window out of it.
        for (QWidget *w : screen->body()->findChildren<QWidget *>(name)) {
            QLayout *column = w->isVisibleTo(screen->body()) && w->parentWidget() ? w->parentWidget()->layout() : nullptr;
            if (!column)
                continue;
            // Spacers have no widget and are skipped. With a column of button, spacing, error
            // line, indexOf gives 0, item 1 is the spacing and item 2 returns the name of the
            // error line. The last widget of a column gives an empty name.
            for (int i = column->indexOf(w) + 1; i < column->count(); ++i)
                if (QWidget *next = column->itemAt(i)->widget())
                    return next->objectName();
        }
        return {};
    }
    // Looks once, without waiting, so the page must have settled. A widget that is missing and one
    // that is hidden both give false; one that is merely scrolled out of view gives true.
    bool hasChild(PhoneAccountScreen *screen, const QString &name)
    {
        QWidget *found = screen->body()->findChild<QWidget *>(name);
        return found && found->isVisibleTo(screen->body());
    }
    // The password prompt up now, its title and field label.
    bool promptUp()
    {
        return processEventsUntil([&] { return phoneShown<AuthTextField>(root, QStringLiteral("account-secret-field")) != nullptr; });
    }
    // A void function because the ASSERT macros return without a value. A failure in here leaves
    // only this function and the test goes on, so callers follow it with an asserted wait of their
    // own.
    void answerPrompt(const QString &password)
    {
        ASSERT_TRUE(promptUp());
        phoneShown<AuthTextField>(root, QStringLiteral("account-secret-field"))->setText(password);
        QTest::mouseClick(phoneShown<QWidget>(root, QStringLiteral("account-secret-continue")), Qt::LeftButton);
        phoneSettle();
    }
    void cancelPrompt()
    {
        ASSERT_TRUE(promptUp());
        QTest::mouseClick(phoneShown<QWidget>(root, QStringLiteral("account-secret-cancel")), Qt::LeftButton);
        phoneSettle();
    }
    // The dividers of the hub's first group.
    static int visibleDividers(AccountSettingsScreen *hub)
    {
        QWidget *group = hub->findChild<QWidget *>(QStringLiteral("account-hub-group"));
        int count = 0;
        for (AccountRowDivider *divider : group->findChildren<AccountRowDivider *>())
            count += divider->isVisibleTo(group) ? 1 : 0;
        return count;
    }
    // Saves two pictures, such as account_hub_400_light and account_hub_400_dark. The light theme
    // is put back at the end, so the steps after a picture run under the same theme as before it.
    void shoot(const QString &name)
    {
        for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")}) {
            theme->setThemeKey(key);
            phoneSettle();
            saveScreenshot(&root, name + QStringLiteral("_") + key);
        }
        theme->setThemeKey(QStringLiteral("light"));
        phoneSettle();
    }

    // Made anew in SetUp for each test. idle() asks it for modal layers, and the deletion test
    // reads the snack from it.
    OverlayHost *overlays = nullptr;
    HubLinks links;
};

// ---- the row and the panels

TEST_F(PhoneAccountTest, ADestructiveRowDrawsItsIconAndTitleInTheDangerColourAndARowWithoutAnIconOfItsOwnEndsWithTheChevron)
{
    auto *holder = new QWidget;
    auto *column = new QVBoxLayout(holder);
    // Both rows have the same glyph and description, so a difference in colour can only come from
    // the destructive flag. This one names no trailing icon, which makes it the case for the
    // default chevron.
    auto *plain = new AccountSettingsRow({.title = QStringLiteral("Обычная"), .description = QStringLiteral("описание"), .icon = iconly(0xE949)});
    auto *danger = new AccountSettingsRow({.title = QStringLiteral("Удалить"),
                                           .description = QStringLiteral("описание"),
                                           .icon = iconly(0xE949),
                                           .destructive = true,
                                           .trailingIcon = iconly(0xE93C)});
    column->addWidget(plain);
    column->addWidget(danger);
    showPage(pageAround(holder), {400, 300});
    const VelminaColors &colors = VelminaColors::of(danger);
    EXPECT_EQ(danger->iconTile()->drawColor(), colors.danger());
    EXPECT_EQ(danger->titleLabel()->palette().color(QPalette::WindowText), colors.danger());
    // Only the icon and the title turn to the danger colour; the description stays muted as in an
    // ordinary row.
    EXPECT_EQ(danger->descriptionLabel()->palette().color(QPalette::WindowText), colors.mutedText());
    EXPECT_NE(plain->iconTile()->drawColor(), colors.danger());
    EXPECT_EQ(plain->titleLabel()->palette().color(QPalette::WindowText), colors.textMain);
    EXPECT_EQ(plain->trailingGlyph(), AccountSettingsRow::forwardChevron());
    EXPECT_EQ(danger->trailingGlyph(), iconly(0xE93C));
    // A tap runs the row's action once.
    int taps = 0;
    // Added after the page is shown, so it has no place until the layout runs; the settle below
    // gives it a size before the click. The lambda holds a reference to the local counter, so the
    // row must not be tapped once the test has ended.
    auto *counted = new AccountSettingsRow({.title = QStringLiteral("Счёт"), .description = QString(), .icon = iconly(0xE949), .onTap = [&] { ++taps; }});
    column->addWidget(counted);
    phoneSettle();
    QTest::mouseClick(counted, Qt::LeftButton);
    EXPECT_EQ(taps, 1);
}

TEST_F(PhoneAccountTest, TheTicketHeaderPutsTheBadgeBesideTheTitleFrom420PointsUnlessTheTextIsScaledPast20)
{
    struct Case {
        int width;
        double scale;
        bool beside;
    };
    // 419 and 420 stand on the two sides of the width limit at plain scale. At 420 the larger
    // scale of 1.3 alone sends the badge below, while 600 at 1.25 keeps it beside, so an enlarged
    // text is not refused as such.
    for (const Case &c : {Case{419, 1.0, false}, Case{420, 1.0, true}, Case{420, 1.3, false}, Case{600, 1.25, true}}) {
        media->setTextScaler({.appFontScale = c.scale});
        auto *badge = new QLabel(QStringLiteral("Открыт"));
        auto *header = new SupportTicketHeader(QStringLiteral("Обращение №12"), badge);
        auto *holder = new QWidget;
        auto *column = new QVBoxLayout(holder);
        // Without margins the header is as wide as the page, so the width in the case is the width
        // the header decides by. The check that a badge below starts at 0 needs this too.
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(header);
        // Takes up the spare height, so the header keeps its own and the positions compared below
        // are not spread apart by the page.
        column->addStretch(1);
        showPage(pageAround(holder), {c.width, 200});
        EXPECT_EQ(header->width(), c.width);
        EXPECT_EQ(header->sideBySide(), c.beside) << c.width << " " << c.scale;
        if (c.beside) {
            EXPECT_GT(badge->geometry().left(), header->titleLabel()->geometry().right()) << c.width;
        } else {
            // QRect::bottom() is top plus height less one. A title at 0 with a height of 20 has
            // its bottom at 19, and a badge right under it starts at 20.
            EXPECT_GE(badge->geometry().top(), header->titleLabel()->geometry().bottom()) << c.width;
            EXPECT_EQ(badge->geometry().left(), 0) << c.width;
        }
        // The next case opens a page of another width, so this one has to be gone first, along
        // with its header and badge.
        delete page;
        phoneSettle();
    }
    media->setTextScaler({});
}

// ---- the hub

TEST_F(PhoneAccountTest, TheHubListsItsGroupsAndRowsInOrderWithThePhoneRowOnlyWhileOffered)
{
    const QStringList headings{QStringLiteral("Профиль"), QStringLiteral("Защита и приватность"), QStringLiteral("Дополнительно"),
                               QStringLiteral("Удаление аккаунта")};
    // Not const, because the phone title is taken out below and the same list then serves as the
    // expected order without it.
    QStringList rows{QStringLiteral("Редактирование"),     QStringLiteral("Связанные способы входа"),
                     QStringLiteral("Телефон и контакты"), QStringLiteral("Безопасность"),
                     QStringLiteral("Приватность"),        QStringLiteral("Заблокированные"),
                     QStringLiteral("Устройства и сессии"), QStringLiteral("Папки чатов"),
                     QStringLiteral("Бизнес-аккаунт"),     QStringLiteral("Удалить аккаунт")};
    // Both widths are held to the same headings and rows: the layout may change with the width,
    // the content and its order may not.
    for (const QSize size : {QSize(400, 1100), QSize(1200, 1100)}) {
        AccountSettingsScreen *hub = openHub(size);
        // The phone row depends on this answer. Checked earlier, the list could lack the row only
        // because the query was still running.
        ASSERT_TRUE(processEventsUntil([&] { return hub->phoneEntry()->capabilities().has_value(); }));
        phoneSettle();
        EXPECT_EQ(hub->headings(), headings);
        EXPECT_EQ(hub->rowTitles(), rows);
        EXPECT_EQ(visibleDividers(hub), 2);
        shoot(QStringLiteral("account_hub_%1").arg(size.width()));
        delete page;
        phoneSettle();
    }

    // "enabled" must be true itself; a failed query counts as off.
    rows.removeAll(QStringLiteral("Телефон и контакты"));
    // The wait works for a failed query as well, since capabilities() has a value then too; what
    // differs is that the row stays hidden. The page is left open for a picture, so the caller
    // deletes it before the next round.
    const auto withoutPhone = [&](const char *what) {
        AccountSettingsScreen *hub = openHub();
        ASSERT_TRUE(processEventsUntil([&] { return hub->phoneEntry()->capabilities().has_value(); })) << what;
        phoneSettle();
        EXPECT_FALSE(hub->phoneEntry()->isVisible()) << what;
        EXPECT_EQ(visibleDividers(hub), 1) << what << ": the first group ends with a divider";
        EXPECT_EQ(hub->rowTitles(), rows) << what;
    };
    // The text "true" and not the boolean. A loose conversion would take it as on and show the
    // row.
    control.post(QStringLiteral("/__test/phone/capabilities"), Json{{"enabled", "true"}});
    withoutPhone("enabled as text");
    shoot(QStringLiteral("account_hub_without_phone"));
    delete page;
    phoneSettle();
    // Clears the answer set above. Otherwise the row could be missing because of the text value,
    // and the failed query would prove nothing.
    control.post(QStringLiteral("/__test/reset"));
    control.post(QStringLiteral("/__test/fault"), Json{{"route", "GET /api/auth/phone/capabilities"}, {"status", 404}});
    withoutPhone("the query failed");
}

TEST_F(PhoneAccountTest, TheDeletionRowOpensTheSiteFormOutsideTheAppAndAFailedLaunchNamesTheAddress)
{
    AccountSettingsScreen *hub = openHub();
    AccountSettingsRow *remove = hub->row(QStringLiteral("Удалить аккаунт"));
    ASSERT_TRUE(remove);
    EXPECT_TRUE(remove->destructive());
    // The chevron means a page inside the app; this row leaves it and therefore has a glyph of its
    // own.
    EXPECT_NE(remove->trailingGlyph(), AccountSettingsRow::forwardChevron());
    QTest::mouseClick(remove, Qt::LeftButton);
    phoneSettle();
    // Asserted and not merely expected, as the lines below index the first entry.
    ASSERT_EQ(links.opened.size(), 1);
    EXPECT_EQ(links.opened[0].host(), siteWebHost());
    EXPECT_EQ(links.opened[0].path(), QStringLiteral("/delete-account"));
    EXPECT_EQ(links.opened[0].query(), QStringLiteral("from=app"));
    // A depth of 1 is the hub alone. A second page would mean that the form was opened in the app
    // as well as outside it.
    EXPECT_EQ(navigator->depth(), 1) << "a page opened inside the app";
    EXPECT_FALSE(overlays->currentSnack());

    // The same row and the same click, only the launcher now reports failure. The message gives
    // the host and the path without the query, short enough to be typed by hand.
    links.succeeds = false;
    QTest::mouseClick(remove, Qt::LeftButton);
    phoneSettle();
    ASSERT_TRUE(overlays->currentSnack());
    EXPECT_EQ(overlays->currentSnack()->text(),
              QStringLiteral("Не удалось открыть браузер. Откройте ") + siteWebHost() + QStringLiteral("/delete-account"));
    EXPECT_EQ(navigator->depth(), 1);
}

// ---- the phone page

TEST_F(PhoneAccountTest, WithoutANumberOnlyTheLinkAndPhoneBookRowsAreOffered)
{
    // An explicit null unlinks the number; a field left out would keep what the server has.
    setPhone(Json{{"number", nullptr}});
    PhoneAccountScreen *screen = openScreen();
    ASSERT_TRUE(screen->account());
    EXPECT_EQ(static_cast<QLabel *>(screen->body()->findChild<QWidget *>(QStringLiteral("phone-account-number")))->text(),
              QStringLiteral("Номер не привязан"));
    EXPECT_TRUE(hasChild(screen, QStringLiteral("phone-account-note")));
    // One row serves both cases under one name: without a number its title offers to link one, and
    // the tests with a number press it to change it.
    auto *change = screen->body()->findChild<AccountActionRow *>(QStringLiteral("phone-account-change"));
    ASSERT_TRUE(change);
    EXPECT_EQ(change->title(), QStringLiteral("Привязать номер"));
    EXPECT_TRUE(hasChild(screen, QStringLiteral("phone-account-book")));
    // These rows make sense only with a number, so they have to be absent. A row that was shown
    // but disabled would still fail this check.
    for (const char *absent : {"phone-account-sms", "phone-privacy-visibility", "phone-privacy-search", "phone-account-unlink",
                               "phone-account-withdraw"})
        EXPECT_FALSE(hasChild(screen, QString::fromLatin1(absent))) << absent;
    shoot(QStringLiteral("phone_account_unlinked_400"));
    resize({1200, 900});
    shoot(QStringLiteral("phone_account_unlinked_1200"));
}

TEST_F(PhoneAccountTest, SmsRecoveryIsTurnedOnWithTheTokenOfThePasswordAndACancelledPromptLeavesItOff)
{
    setPhone(Json{{"number", kAnnaNumber.toStdString()}});
    PhoneAccountScreen *screen = openScreen();
    auto *sms = screen->body()->findChild<VelminaSwitchListTile *>(QStringLiteral("phone-account-sms"));
    ASSERT_TRUE(sms);
    EXPECT_FALSE(sms->control()->value());

    // Cancelled: nothing is sent, the reload shows the switch off.
    const int loads = requestsTo(QStringLiteral("GET /api/account/phone"));
    // The tap sends nothing yet, as a change needs a token and the token needs the password.
    // Backing out must still reload, so that the switch shows what the server holds and not the
    // position it was tapped to. That accounts for the one extra load.
    ASSERT_TRUE(press(screen, QStringLiteral("phone-account-sms")));
    ASSERT_TRUE(promptUp());
    auto *dialog = phoneShown<VelminaAlertDialog>(root, QStringLiteral("account-secret-dialog"));
    ASSERT_TRUE(dialog);
    bool titled = false;
    for (QLabel *label : dialog->findChildren<QLabel *>())
        titled = titled || label->text() == QStringLiteral("Подтвердите действие");
    EXPECT_TRUE(titled);
    cancelPrompt();
    ASSERT_TRUE(idle(screen));
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/account-security/authorize")), 0);
    EXPECT_EQ(requestsTo(QStringLiteral("PUT /api/account/phone/recovery")), 0);
    EXPECT_EQ(requestsTo(QStringLiteral("GET /api/account/phone")), loads + 1) << "no reload after the cancel";
    // Looked up again after the reload, which can replace the rows; the earlier pointer may no
    // longer be good.
    sms = screen->body()->findChild<VelminaSwitchListTile *>(QStringLiteral("phone-account-sms"));
    EXPECT_FALSE(sms->control()->value());
    EXPECT_FALSE(serverPhone()["recoveryEnabled"].get<bool>());

    // A wrong password is one attempt: its failure is the error line.
    ASSERT_TRUE(press(screen, QStringLiteral("phone-account-sms")));
    // One press allows one try. The server is asked once, the prompt does not come back by itself,
    // and the next attempt has to start from the switch.
    answerPrompt(QStringLiteral("wrong"));
    ASSERT_TRUE(idle(screen));
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/account-security/authorize")), 1);
    EXPECT_FALSE(phoneShown<AuthTextField>(root, QStringLiteral("account-secret-field"))) << "asked again";
    ASSERT_TRUE(screen->errorText());
    EXPECT_EQ(*screen->errorText(), QStringLiteral("Неверный пароль"));
    EXPECT_EQ(requestsTo(QStringLiteral("PUT /api/account/phone/recovery")), 0);

    // The right one: the token goes with the switch.
    ASSERT_TRUE(press(screen, QStringLiteral("phone-account-sms")));
    answerPrompt(kPhonePassword);
    ASSERT_TRUE(idle(screen));
    ASSERT_EQ(requestsTo(QStringLiteral("PUT /api/account/phone/recovery")), 1);
    const Json sent = bodiesOf(QStringLiteral("PUT /api/account/phone/recovery"))[0];
    EXPECT_EQ(sent["enabled"], true);
    // value() turns a missing key into an empty string, so a request without a token fails this
    // check. Indexing a const object with a missing key is not allowed in this library.
    EXPECT_FALSE(sent.value("managementToken", std::string()).empty());
    // The last body and not the first, since the first carried the wrong password.
    EXPECT_EQ(bodiesOf(QStringLiteral("POST /api/account-security/authorize")).back()["password"], kPhonePassword.toStdString());
    EXPECT_TRUE(serverPhone()["recoveryEnabled"].get<bool>());
    sms = screen->body()->findChild<VelminaSwitchListTile *>(QStringLiteral("phone-account-sms"));
    EXPECT_TRUE(sms->control()->value());
    // The line left by the wrong password has to go once a later attempt succeeds.
    EXPECT_FALSE(screen->errorText());
    shoot(QStringLiteral("phone_account_linked_400"));
    resize({1200, 1100});
    shoot(QStringLiteral("phone_account_linked_1200"));
}

TEST_F(PhoneAccountTest, AnAccountWithoutAPasswordButWithAPhoneConfirmsThroughThePhoneAndAPasswordlessAnswerUsesThePrompt)
{
    setPhone(Json{{"number", kAnnaNumber.toStdString()}});
    // With no password to ask for, the linked phone is the proof. Showing the prompt here would
    // leave the person with a question that has no answer.
    setSecurity(Json{{"passwordAvailable", false}, {"phoneAvailable", true}});
    PhoneAccountScreen *screen = openScreen();
    ASSERT_TRUE(press(screen, QStringLiteral("phone-account-change")));
    PhoneAuthScreen *confirm = nullptr;
    // The cast gives null until the confirmation page is on top, so the assignment inside the
    // condition both waits for the page and keeps it.
    ASSERT_TRUE(processEventsUntil([&] { return (confirm = qobject_cast<PhoneAuthScreen *>(navigator->top())); }));
    navigator->finishTransition();
    EXPECT_FALSE(phoneShown<AuthTextField>(root, QStringLiteral("account-secret-field"))) << "asked for a password the account has not";
    // The field is already filled in with the account's number. All that is not a digit is removed
    // and the last ten digits are compared, so neither the layout of the field nor the country
    // code matters.
    EXPECT_EQ(confirm->numberField()->text().remove(QRegularExpression(QStringLiteral("\\D"))).right(10), kAnnaNumber.right(10));
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/account-security/authorize")), 0);
    // Backing out of the confirmation ends the change without a token.
    navigator->pop();
    navigator->finishTransition();
    ASSERT_TRUE(idle(screen));
    EXPECT_EQ(navigator->top(), screen);
    EXPECT_FALSE(screen->errorText());

    // Without "passwordAvailable" at all the password is asked.
    setSecurity(Json{{"passwordAvailable", true}, {"phoneAvailable", true}});
    ASSERT_TRUE(press(screen, QStringLiteral("phone-account-change")));
    ASSERT_TRUE(promptUp());
    cancelPrompt();
    ASSERT_TRUE(idle(screen));
}

TEST_F(PhoneAccountTest, AChangeWithTheNewTokenOpensThePhoneConfirmationForTheChangeAndAChallengeGoesUnderTheAccountsOwnPath)
{
    setPhone(Json{{"number", kAnnaNumber.toStdString()}});
    PhoneAccountScreen *screen = openScreen();
    ASSERT_TRUE(press(screen, QStringLiteral("phone-account-change")));
    answerPrompt(kPhonePassword);
    PhoneAuthScreen *confirm = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (confirm = qobject_cast<PhoneAuthScreen *>(navigator->top())); }));
    navigator->finishTransition();
    // The password came first and gave the token; this page then asks for the number. Leaving it
    // ends the change, and the page below becomes idle again.
    EXPECT_EQ(confirm->title(), QStringLiteral("Номер телефона"));
    navigator->pop();
    navigator->finishTransition();
    ASSERT_TRUE(idle(screen));

    // From here on a right password is answered with a further challenge and not at once with a
    // token.
    setSecurity(Json{{"challenge", true}});
    ASSERT_TRUE(press(screen, QStringLiteral("phone-account-change")));
    answerPrompt(kPhonePassword);
    AccountLoginChallengeScreen *challenge = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (challenge = qobject_cast<AccountLoginChallengeScreen *>(navigator->top())); }));
    navigator->finishTransition();
    QAbstractButton *email = challenge->methodRow(QStringLiteral("email"));
    ASSERT_TRUE(email);
    QTest::mouseClick(email, Qt::LeftButton);
    // The challenge screen also serves sign-in, which has its own path. Here it must use the path
    // of the account that is signed in, so the select request is counted on both and the sign-in
    // one stays at zero.
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("POST /api/account-security/challenge/select")) == 1; }));
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/auth/security/select")), 0);
    // A challenge passed for a change must not touch the session; the same person stays signed in.
    EXPECT_EQ(state->currentUserId(), kAnna);
    navigator->pop();
    navigator->finishTransition();
    ASSERT_TRUE(idle(screen));
    // The sum is zero only when both counts are, so neither the recovery switch nor the number was
    // touched along the way.
    EXPECT_EQ(requestsTo(QStringLiteral("PUT /api/account/phone/recovery")) + requestsTo(QStringLiteral("DELETE /api/account/phone")), 0);
}

TEST_F(PhoneAccountTest, UnlinkingWithoutAnotherWayInIsRefusedBeforeAskingAndAConfirmedUnlinkSpendsAToken)
{
    // canRemove comes with the loaded account, so the page can refuse by itself. That is why
    // neither the security query nor the deletion may be seen below.
    setPhone(Json{{"number", kAnnaNumber.toStdString()}, {"canRemove", false}});
    PhoneAccountScreen *screen = openScreen();
    ASSERT_TRUE(press(screen, QStringLiteral("phone-account-unlink")));
    ASSERT_TRUE(idle(screen));
    ASSERT_TRUE(screen->errorText());
    EXPECT_EQ(*screen->errorText(), QStringLiteral("Сначала привяжите и подтвердите email и настройте пароль."));
    EXPECT_TRUE(hasChild(screen, QStringLiteral("phone-account-error")));
    // The error line is placed next to the control that caused it. On a long page an error at the
    // top or the bottom could be out of view.
    EXPECT_EQ(nextInColumn(screen, QStringLiteral("phone-account-unlink")), QStringLiteral("phone-account-error"))
        << "the refusal stands far from the button that failed";
    EXPECT_EQ(requestsTo(QStringLiteral("GET /api/account-security")), 0);
    EXPECT_EQ(requestsTo(QStringLiteral("DELETE /api/account/phone")), 0);

    // Only the server knows of this until the page is reloaded. The number is not named and stays
    // linked.
    setPhone(Json{{"canRemove", true}});
    screen->reload();
    ASSERT_TRUE(processEventsUntil([&] { return !screen->errorText(); }));
    ASSERT_TRUE(press(screen, QStringLiteral("phone-account-unlink")));
    // Two steps come in a fixed order: first the question whether to unlink, then the password.
    // The first button is found by its text, and only if it is visible.
    ASSERT_TRUE(processEventsUntil([&] { return overlays->hasModalLayer(); }));
    QWidget *proceed = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        for (auto *action : root.findChildren<VelminaDialogAction *>())
            if (action->isVisible() && action->text() == QStringLiteral("Отвязать"))
                proceed = action;
        return proceed != nullptr;
    }));
    QTest::mouseClick(proceed, Qt::LeftButton);
    answerPrompt(kPhonePassword);
    ASSERT_TRUE(idle(screen));
    ASSERT_EQ(requestsTo(QStringLiteral("DELETE /api/account/phone")), 1);
    // The token travels in the body of the DELETE request.
    EXPECT_FALSE(bodiesOf(QStringLiteral("DELETE /api/account/phone"))[0].value("managementToken", std::string()).empty());
    EXPECT_TRUE(serverPhone()["number"].is_null());
    EXPECT_EQ(static_cast<QLabel *>(screen->body()->findChild<QWidget *>(QStringLiteral("phone-account-number")))->text(),
              QStringLiteral("Номер не привязан"));
}

TEST_F(PhoneAccountTest, SearchForEveryoneSavesAtOnceAndAMissingRuleIsSentAsNobodyWithEmptyLists)
{
    // Incomplete on purpose: "search" is missing altogether and "visibility" has no "never" list.
    // The page must show and send both as if the gaps were filled in.
    setPhone(Json{{"number", kAnnaNumber.toStdString()},
                  {"privacy", Json{{"visibility", Json{{"mode", "contacts"}, {"always", Json::array({"a1"})}}}}}});
    PhoneAccountScreen *screen = openScreen();
    // The missing rule shows "Никто" and no exceptions.
    auto *nobody = screen->body()->findChild<AccountActionRow *>(QStringLiteral("phone-privacy-search-nobody"));
    ASSERT_TRUE(nobody);
    EXPECT_EQ(nobody->end(), AccountActionRow::End::Tick);
    for (const char *list : {"always", "never"}) {
        auto *row = screen->body()->findChild<AccountActionRow *>(QStringLiteral("phone-privacy-search-") + QLatin1String(list));
        ASSERT_TRUE(row);
        EXPECT_EQ(row->subtitle(), QStringLiteral("0 исключений"));
    }
    auto *always = screen->body()->findChild<AccountActionRow *>(QStringLiteral("phone-privacy-visibility-always"));
    EXPECT_EQ(always->subtitle(), QStringLiteral("1 исключений"));

    // Far down the page: the save must not take the person back to the top.
    QScrollBar *bar = screen->findChild<QScrollArea *>()->verticalScrollBar();
    // A page that hardly scrolls would prove nothing: with a maximum of 0 the position is 0 before
    // and after the save, even if the page jumped to the top.
    ASSERT_GT(bar->maximum(), 100);
    bar->setValue(bar->maximum());
    const int place = bar->value();
    ASSERT_TRUE(press(screen, QStringLiteral("phone-privacy-search-everyone")));
    ASSERT_TRUE(idle(screen));
    // A late layout could still move the bar after the save is over, so the position is read once
    // that has passed.
    phoneSettle();
    EXPECT_EQ(bar->value(), place);
    // Being found by everyone needs no consent; only showing the number to everyone does.
    EXPECT_FALSE(phoneShown<QWidget>(root, QStringLiteral("phone-consent-dialog")));
    ASSERT_EQ(requestsTo(QStringLiteral("PUT /api/account/phone/privacy")), 1);
    const Json sent = bodiesOf(QStringLiteral("PUT /api/account/phone/privacy"))[0];
    // Both rules go with each save, whichever was changed. The outer parentheses are for the
    // macro, since the preprocessor would split the braces at their commas.
    EXPECT_EQ(sent["search"], (Json{{"mode", "everyone"}, {"always", Json::array()}, {"never", Json::array()}}));
    // The rule that was not touched is sent back as loaded, with the missing "never" list as an
    // empty one.
    EXPECT_EQ(sent["visibility"], (Json{{"mode", "contacts"}, {"always", Json::array({"a1"})}, {"never", Json::array()}}));
    EXPECT_EQ(requestsTo(QStringLiteral("GET /api/account-security")), 0) << "a privacy save asked for a proof";
    EXPECT_EQ(screen->body()->findChild<AccountActionRow *>(QStringLiteral("phone-privacy-search-everyone"))->end(),
              AccountActionRow::End::Tick);

    // A rule missing here goes as nobody when the other is saved.
    setPhone(Json{{"privacy", Json{{"search", Json{{"mode", "contacts"}}}}}});
    screen->reload();
    // The old account also had a value, so waiting for one would end at once. The missing
    // "visibility" is the sign that the new record has arrived.
    ASSERT_TRUE(processEventsUntil([&] { return !(*screen->account())["privacy"].contains("visibility"); }));
    ASSERT_TRUE(press(screen, QStringLiteral("phone-privacy-search-nobody")));
    ASSERT_TRUE(idle(screen));
    ASSERT_EQ(requestsTo(QStringLiteral("PUT /api/account/phone/privacy")), 2);
    // A missing rule is filled in with the most closed mode, so saving one rule cannot open the
    // other.
    EXPECT_EQ(bodiesOf(QStringLiteral("PUT /api/account/phone/privacy"))[1]["visibility"],
              (Json{{"mode", "nobody"}, {"always", Json::array()}, {"never", Json::array()}}));
}

TEST_F(PhoneAccountTest, VisibilityForEveryoneAsksTheConsentUnlessItIsActive)
{
    // The consent is active already, so the mode is saved straight away and no second receipt is
    // sent.
    setPhone(Json{{"number", kAnnaNumber.toStdString()}, {"distributionActive", true}});
    PhoneAccountScreen *screen = openScreen();
    ASSERT_TRUE(press(screen, QStringLiteral("phone-privacy-visibility-everyone")));
    ASSERT_TRUE(idle(screen));
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/account/phone/legal/receipts")), 0);
    ASSERT_EQ(requestsTo(QStringLiteral("PUT /api/account/phone/privacy")), 1);
    EXPECT_EQ(bodiesOf(QStringLiteral("PUT /api/account/phone/privacy"))[0]["visibility"]["mode"], "everyone");

    // Without it the dialog comes first; cancelled, nothing is saved.
    setPhone(Json{{"distributionActive", false}, {"privacy", Json{{"visibility", Json{{"mode", "contacts"}}}}}});
    screen->reload();
    // The withdrawal row is there only while the consent is active. Its disappearance shows that
    // the reload has landed; a press before that would still act on the active consent.
    ASSERT_TRUE(processEventsUntil([&] { return !hasChild(screen, QStringLiteral("phone-account-withdraw")); }));
    ASSERT_TRUE(press(screen, QStringLiteral("phone-privacy-visibility-everyone")));
    ASSERT_TRUE(processEventsUntil([&] { return phoneShown<QWidget>(root, QStringLiteral("phone-consent-dialog")) != nullptr; }));
    QTest::mouseClick(phoneShown<QWidget>(root, QStringLiteral("phone-consent-cancel")), Qt::LeftButton);
    ASSERT_TRUE(idle(screen));
    // Counts run over the whole test, so 1 is the save from the first part and the cancelled
    // dialog has added nothing.
    EXPECT_EQ(requestsTo(QStringLiteral("PUT /api/account/phone/privacy")), 1);
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/account/phone/legal/receipts")), 0);

    // A document missing from the capabilities: the refusal is the error line.
    Json without = capabilities();
    Json documents = Json::array();
    for (const Json &document : without["documents"])
        if (document.value("id", std::string()) != "phone-distribution")
            documents.push_back(document);
    // A bare string that equals the id takes the place of the real document. The lookup must not
    // take it for one and must not fail on an entry that is not an object.
    documents.push_back("phone-distribution");
    without["documents"] = documents;
    EXPECT_FALSE(PhoneAccountScreen::consentDocumentOf(without));
    auto *bare = new PhoneAccountScreen(*state, without);
    // The earlier page goes away with its screen, so from here only the new one may be used. The
    // changed capabilities apply to it alone.
    delete page;
    showPage(bare, {400, 1000});
    ASSERT_TRUE(processEventsUntil([&] { return bare->account().has_value(); }));
    ASSERT_TRUE(press(bare, QStringLiteral("phone-privacy-visibility-everyone")));
    ASSERT_TRUE(idle(bare));
    ASSERT_TRUE(bare->errorText());
    EXPECT_EQ(*bare->errorText(), QStringLiteral("Отдельное согласие на публичный показ номера пока недоступно."));
    EXPECT_EQ(requestsTo(QStringLiteral("PUT /api/account/phone/privacy")), 1);
}

TEST_F(PhoneAccountTest, TheConsentIsConfirmedOnlyWhenTickedAndConditionsLeaveTheModeUnsaved)
{
    setPhone(Json{{"number", kAnnaNumber.toStdString()}});
    PhoneAccountScreen *screen = openScreen();
    // Returns null when the row or the form does not appear. ASSERT cannot be used in a lambda
    // that returns a value, so the caller asserts the result. Each call gives the form of a new
    // dialog; the pointer from an earlier one must not be used again.
    const auto openConsent = [&]() -> PhoneConsentForm * {
        if (!press(screen, QStringLiteral("phone-privacy-visibility-everyone")))
            return nullptr;
        PhoneConsentForm *form = nullptr;
        processEventsUntil([&] { return (form = phoneShown<PhoneConsentForm>(root, QStringLiteral("phone-consent-form"))) != nullptr; });
        return form;
    };

    // Conditions: the receipt is sent, the mode waits for the review.
    PhoneConsentForm *form = openConsent();
    ASSERT_TRUE(form);
    // The spaces around the name and the conditions are typed on purpose. The field must keep them
    // as typed, as checked after the document is closed, while the receipt carries the trimmed
    // text.
    form->nameField()->setPlainText(QStringLiteral("  Анна Петрова  "));
    form->contactField()->setPlainText(QStringLiteral("anna@example.com"));
    form->conditionsField()->setPlainText(QStringLiteral(" Только для коллег "));
    phoneSettle();
    EXPECT_FALSE(form->confirmButton()->isEnabled()) << "confirmable before the box is ticked";
    // A click on a disabled button does nothing; the dialog that is still up afterwards confirms
    // it.
    QTest::mouseClick(form->confirmButton(), Qt::LeftButton);
    phoneSettle();
    EXPECT_TRUE(phoneShown<QWidget>(root, QStringLiteral("phone-consent-dialog")));
    shoot(QStringLiteral("phone_consent_dialog_400"));
    resize({1200, 900});
    shoot(QStringLiteral("phone_consent_dialog_1200"));
    resize({400, 1000});
    // The consent's own text opens over the dialog and closes back to it.
    QTest::mouseClick(phoneShown<QWidget>(root, QStringLiteral("phone-consent-read")), Qt::LeftButton);
    PhoneDocumentScreen *document = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        document = phoneShown<PhoneDocumentScreen>(root, QString());
        // The screen can be visible before its text is there, so the wait also asks for the state
        // that shows paragraphs.
        return document && document->shown() == PhoneDocumentScreen::Shown::paragraphs;
    }));
    EXPECT_TRUE(document->paragraphs().contains(QStringLiteral("Согласие на распространение номера")))
        << document->paragraphs().join(QLatin1Char('|')).toStdString();
    clock.advance(std::chrono::seconds(1));
    phoneSettle();
    shoot(QStringLiteral("phone_consent_document_400"));
    QToolButton *documentBack = nullptr;
    for (QToolButton *button : document->findChildren<QToolButton *>())
        if (button->accessibleName() == QStringLiteral("Назад"))
            documentBack = button;
    ASSERT_TRUE(documentBack);
    QTest::mouseClick(documentBack, Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return !phoneShown<PhoneDocumentScreen>(root, QString()); }));
    ASSERT_TRUE(phoneShown<QWidget>(root, QStringLiteral("phone-consent-dialog")));
    ASSERT_TRUE(form);
    EXPECT_EQ(form->nameField()->text(), QStringLiteral("  Анна Петрова  ")) << "the dialog lost what was typed";
    form->acceptBox()->setChecked(true);
    EXPECT_TRUE(form->confirmButton()->isEnabled());
    QTest::mouseClick(form->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(idle(screen));
    ASSERT_EQ(requestsTo(QStringLiteral("POST /api/account/phone/legal/receipts")), 1);
    const Json grant = bodiesOf(QStringLiteral("POST /api/account/phone/legal/receipts"))[0];
    EXPECT_EQ(grant["action"], "grant");
    EXPECT_EQ(grant["affirmative"], true);
    EXPECT_EQ(grant["documentId"], "phone-distribution");
    EXPECT_EQ(grant["version"], "2026-1");
    // The values are trimmed compared with what was typed. The category is not typed at all: the
    // page adds "phone" itself.
    EXPECT_EQ(grant["scope"], (Json{{"subjectName", "Анна Петрова"},
                                    {"contact", "anna@example.com"},
                                    {"conditions", "Только для коллег"},
                                    {"categories", Json::array({"phone"})}}));
    // The form of a random UUID: the third group starts with 4, the version, and the fourth with
    // 8, 9, a or b, the variant.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
                    .match(QString::fromStdString(grant["requestId"].get<std::string>()))
                    .hasMatch());
    // Conditions have to be looked at first. The receipt is sent, but the mode is not saved, so
    // the number does not become public before that.
    EXPECT_EQ(requestsTo(QStringLiteral("PUT /api/account/phone/privacy")), 0);
    ASSERT_TRUE(screen->errorText());
    EXPECT_EQ(*screen->errorText(), QStringLiteral("Условия переданы на проверку. Публичный показ пока выключен."));
    // The same error line as for unlinking, now under the visibility rule, as that is what was
    // pressed.
    EXPECT_EQ(nextInColumn(screen, QStringLiteral("phone-privacy-visibility")), QStringLiteral("phone-account-error"))
        << "the refusal stands far from the rule that failed";

    // Without conditions the consent is given and the mode saved.
    form = openConsent();
    // No conditions are filled in this time, which is the one difference that lets the mode be
    // saved right after the receipt.
    ASSERT_TRUE(form);
    form->nameField()->setPlainText(QStringLiteral("Анна"));
    form->contactField()->setPlainText(QStringLiteral("@anna"));
    form->acceptBox()->setChecked(true);
    QTest::mouseClick(form->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(idle(screen));
    ASSERT_EQ(requestsTo(QStringLiteral("POST /api/account/phone/legal/receipts")), 2);
    const Json second = bodiesOf(QStringLiteral("POST /api/account/phone/legal/receipts"))[1];
    // Each confirmation has its own id, so the two grants can be told apart as separate requests.
    EXPECT_NE(second["requestId"], grant["requestId"]);
    ASSERT_EQ(requestsTo(QStringLiteral("PUT /api/account/phone/privacy")), 1);
    EXPECT_EQ(bodiesOf(QStringLiteral("PUT /api/account/phone/privacy"))[0]["visibility"]["mode"], "everyone");
    EXPECT_FALSE(screen->errorText());
    EXPECT_TRUE(serverPhone()["distributionActive"].get<bool>());

    // The withdrawal: affirmative as well, no proof asked.
    ASSERT_TRUE(press(screen, QStringLiteral("phone-account-withdraw")));
    // One press is enough for the withdrawal: no dialog and no password stand in the way. idle()
    // would not come true with a dialog left open.
    ASSERT_TRUE(idle(screen));
    ASSERT_EQ(requestsTo(QStringLiteral("POST /api/account/phone/legal/receipts")), 3);
    const Json withdrawal = bodiesOf(QStringLiteral("POST /api/account/phone/legal/receipts"))[2];
    EXPECT_EQ(withdrawal["action"], "withdraw");
    EXPECT_EQ(withdrawal["affirmative"], true);
    EXPECT_EQ(withdrawal["documentId"], "phone-distribution");
    // The scope describes what was agreed to, so it goes with a grant and is left out here.
    EXPECT_FALSE(withdrawal.contains("scope"));
    // Holds for the whole test: neither the grants, nor the save, nor the withdrawal asked how to
    // confirm.
    EXPECT_EQ(requestsTo(QStringLiteral("GET /api/account-security")), 0);
    EXPECT_FALSE(serverPhone()["distributionActive"].get<bool>());
    EXPECT_FALSE(hasChild(screen, QStringLiteral("phone-account-withdraw")));
}

// ---- the exceptions

TEST_F(PhoneAccountTest, TheExceptionsEditorHoldsAtMostAHundredShowsUnknownIdsAndSearchesWithoutCase)
{
    std::vector<PhoneExceptionCandidate> shown;
    // The name is in capitals and in Cyrillic, the handle in Latin letters. The search for the
    // lower-case Cyrillic name can therefore only match by the name and only if case is ignored
    // there too.
    shown.push_back({QStringLiteral("u-boris"), User::make({.id = QStringLiteral("u-boris"), .username = QStringLiteral("БОРИС"),
                                                            .handle = QStringLiteral("boris")})});
    shown.push_back({QStringLiteral("u-vera"), User::make({.id = QStringLiteral("u-vera"), .username = QStringLiteral("Вера")})});
    QStringList selected;
    for (int i = 0; i < 100; ++i) {
        // Padded to three digits, so 7 gives x007 and the ids run from x000 to x099. The search by
        // id below counts on this form.
        const QString id = QStringLiteral("x%1").arg(i, 3, 10, QLatin1Char('0'));
        selected.append(id);
        // No user is known for these ids. They must still be shown, since a chosen exception that
        // was not listed could not be taken out.
        shown.push_back({id, nullptr});
    }
    auto *editor = new PhoneExceptionsEditor(shown, selected);
    showPage(pageAround(editor), {400, 900});

    // The unknown ids are shown as "ID …".
    QCheckBox *unknown = editor->boxFor(QStringLiteral("x007"));
    ASSERT_TRUE(unknown);
    EXPECT_TRUE(unknown->isChecked());
    EXPECT_EQ(unknown->accessibleName(), QStringLiteral("ID x007"));

    // At 100 a further box stays empty; after clearing one, another fits.
    QCheckBox *boris = editor->boxFor(QStringLiteral("u-boris"));
    // The list is full with 100 chosen, so the box springs back and the selection keeps its size.
    // Clearing x007 leaves 99, and then the same click is accepted.
    boris->click();
    EXPECT_FALSE(boris->isChecked());
    EXPECT_EQ(editor->selected().size(), 100);
    unknown->click();
    EXPECT_FALSE(editor->selected().contains(QStringLiteral("x007")));
    boris->click();
    EXPECT_TRUE(boris->isChecked());
    QStringList expected = selected;
    expected.removeAll(QStringLiteral("x007"));
    expected.append(QStringLiteral("u-boris"));
    // The order is part of the check: what was chosen before keeps its place, and a new choice
    // goes to the end.
    EXPECT_EQ(editor->selected(), expected) << "the list's own first, then the ticked ones";

    // The search ignores case, and a row without a name is found by its id.
    editor->searchField()->setText(QStringLiteral("борис"));
    phoneSettle();
    EXPECT_EQ(editor->shownIds(), QStringList{QStringLiteral("u-boris")});
    QLabel *handle = editor->findChild<QLabel *>(QStringLiteral("phone-exception-handle"));
    ASSERT_TRUE(handle);
    EXPECT_EQ(handle->text(), QStringLiteral("@boris"));
    editor->searchField()->setText(QStringLiteral("X09"));
    phoneSettle();
    // The text in capitals matches x090 to x099, which makes ten.
    EXPECT_EQ(editor->shownIds().size(), 10);
    editor->searchField()->setText(QString());
    phoneSettle();
    // The two people and the 100 ids. The one that was cleared is still listed, only without its
    // tick.
    EXPECT_EQ(editor->shownIds().size(), 102);
    EXPECT_EQ(editor->selected(), expected) << "the search changed the choice";
}

TEST_F(PhoneAccountTest, TheExceptionsChosenInTheDialogAreSavedIntoTheirListAndACancelSavesNothing)
{
    // The chosen id belongs to nobody the page knows, so the dialog has to show the id itself.
    // Otherwise the exception could not be removed in the second part.
    setPhone(Json{{"number", kAnnaNumber.toStdString()},
                  {"privacy", Json{{"visibility", Json{{"mode", "nobody"}, {"always", Json::array()}, {"never", Json::array({"6650a1f0c0ffee00000000aa"})}}}}}});
    PhoneAccountScreen *screen = openScreen();
    ASSERT_TRUE(press(screen, QStringLiteral("phone-privacy-visibility-never")));
    PhoneExceptionsEditor *editor = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (editor = phoneShown<PhoneExceptionsEditor>(root, QStringLiteral("phone-exceptions-editor"))); }));
    QCheckBox *stranger = editor->boxFor(QStringLiteral("6650a1f0c0ffee00000000aa"));
    ASSERT_TRUE(stranger) << editor->shownIds().join(QLatin1Char(',')).toStdString() << screen->account()->dump();
    EXPECT_EQ(stranger->accessibleName(), QStringLiteral("ID 6650a1f0c0ffee00000000aa"));
    bool titled = false;
    for (QLabel *label : phoneShown<QWidget>(root, QStringLiteral("phone-exceptions-dialog"))->findChildren<QLabel *>())
        titled = titled || label->text() == QStringLiteral("Никогда не разрешать");
    EXPECT_TRUE(titled);
    shoot(QStringLiteral("phone_exceptions_dialog_400"));
    resize({1200, 900});
    shoot(QStringLiteral("phone_exceptions_dialog_1200"));
    resize({400, 1000});
    QTest::mouseClick(phoneShown<QWidget>(root, QStringLiteral("phone-exceptions-cancel")), Qt::LeftButton);
    ASSERT_TRUE(idle(screen));
    EXPECT_EQ(requestsTo(QStringLiteral("PUT /api/account/phone/privacy")), 0);

    ASSERT_TRUE(press(screen, QStringLiteral("phone-privacy-visibility-never")));
    // The first editor went away with its dialog, so it is looked up again. The idle() above has
    // made sure that no old layer is still up to be found instead.
    ASSERT_TRUE(processEventsUntil([&] { return (editor = phoneShown<PhoneExceptionsEditor>(root, QStringLiteral("phone-exceptions-editor"))); }));
    // The box starts ticked, so this click takes the exception out. It reaches the server only
    // with the save button, and only this list changes.
    editor->boxFor(QStringLiteral("6650a1f0c0ffee00000000aa"))->click();
    QTest::mouseClick(phoneShown<QWidget>(root, QStringLiteral("phone-exceptions-save")), Qt::LeftButton);
    ASSERT_TRUE(idle(screen));
    ASSERT_EQ(requestsTo(QStringLiteral("PUT /api/account/phone/privacy")), 1);
    const Json sent = bodiesOf(QStringLiteral("PUT /api/account/phone/privacy"))[0];
    EXPECT_EQ(sent["visibility"], (Json{{"mode", "nobody"}, {"always", Json::array()}, {"never", Json::array()}}));
    EXPECT_EQ(screen->body()->findChild<AccountActionRow *>(QStringLiteral("phone-privacy-visibility-never"))->subtitle(),
              QStringLiteral("0 исключений"));
}

TEST_F(PhoneAccountTest, ThePagesRequestsCarryThisDevicesTrustedToken)
{
    const QString token = QStringLiteral("trusted-token-of-this-device-0001");
    // Saved before the page is opened, so it is there for the page's first request.
    runTask(state->trustedDevices().save(kAnna, QStringLiteral("anna@velmina.test"), token));
    setPhone(Json{{"number", kAnnaNumber.toStdString()}});
    PhoneAccountScreen *screen = openScreen();
    ASSERT_TRUE(screen->account());
    // The server keeps the header it last received on this route, which shows that the token was
    // really sent and not only stored.
    EXPECT_EQ(serverPhone()["lastTrustedHeader"], token.toStdString());
}

TEST_F(PhoneAccountTest, ALateAnswerAfterTheAccountChangedIsDropped)
{
    setPhone(Json{{"number", kAnnaNumber.toStdString()}});
    // The request is taken in, but its answer is held until the release below. That makes the race
    // certain: the account changes while the answer is on its way.
    control.post(QStringLiteral("/__test/fault"), Json{{"route", "GET /api/account/phone"}, {"afterRoute", true}, {"hold", true}});
    // Built by hand and not with openScreen(), which waits for an account or an error and here
    // would get neither.
    auto *screen = new PhoneAccountScreen(*state, capabilities());
    showPage(screen, {400, 900});
    // Anna's request must be out before the account changes, or the page would ask in the session
    // of Boris and nothing would be late.
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("GET /api/account/phone")) == 1; }));
    signIn(kBoris, tokensFor(kBoris));
    control.post(QStringLiteral("/__test/release"));
    phoneSettle();
    // A dropped answer leaves no sign to wait for, so the events are run for a while instead.
    // Checked too early, the test would pass only because the answer had not come yet.
    for (int i = 0; i < 20; ++i)
        phoneSettle();
    EXPECT_FALSE(screen->account()) << "Anna's number landed in Boris's session";
    // The dropped answer is not an error either; the person now signed in did not ask for it and
    // must not see a message about it.
    EXPECT_FALSE(screen->errorText());
}

} // namespace
} // namespace velmina::testing
