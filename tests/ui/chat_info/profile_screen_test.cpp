// The profile page and the profile editor against the test server, its
// profile answers scripted per test: the own layout by the asked id and by
// the answer's "_id", the held-back and blocked users, one load at a time,
// the contact toggle (one at a time, a declined removal sending nothing),
// and the editor's keys, its leave guard and its nickname rule.

#include "ui/signed_in_window_test.h"

#include "l10n/tr.h"
#include "state/chats/chats_state.h"
#include "models/profile_channel.h"
#include "state/session/session_state.h"
#include "state/settings/account_settings.h"
#include "support/test_support.h"
#include "state/contacts/contacts_state.h"
#include "ui/chat_info/appearance_quick_sheet.h"
#include "ui/chat_info/chat_media_screen.h"
#include "ui/chat_info/profile_edit_screen.h"
#include "ui/chat_info/profile_screen.h"
#include "ui/widgets/account_status_badge.h"
#include "models/user.h"
#include "ui/composer/media_pickers.h"
#include "ui/chat_info/profile_values.h"
#include "state/activity/activity_state.h"
#include "ui/layout/overlay_host.h"
#include "ui/layout/settings_pages_by_kind.h"
#include "ui/widgets/profile_header.h"
#include "ui/widgets/velmina_dialog.h"

#include <QtCore/QFileInfo>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>

namespace velmina::testing {
namespace {

// Opens a profile page in a signed-in window and compares its named parts, its load counter and
// the requests the server saw with what a scripted answer should produce. Tests script the answer
// first, then call open(), which builds the page and by default waits for its load. After that
// they find parts by name, click them and poll, since answers, dialogs and snacks arrive through
// the event loop. The editor tests below reuse this fixture and its SetUp(), but push the editor
// onto the navigator themselves so that it can be popped.
class ProfileScreenTest : public SignedInWindowTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestServer::instance().ensureStarted());
        makeOnServer();
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
        signIn(kAnna, tokensFor(kAnna));
        makeWindow();
        overlays = new OverlayHost(&root, clock);
    }
    // The route carries the concrete id, so one test can script different answers for different
    // users. Call it before open(), as the page asks for its profile at once.
    void answerProfile(const QString &id, const Json &user)
    {
        control.post(QStringLiteral("/__test/fault"), Json{{"route", ("GET /api/users/profile/" + id).toStdString()},
                                                          {"status", 200},
                                                          {"body", user},
                                                          {"times", -1}});
    }
    // Keeps the answer back until the test posts /__test/release, which leaves a load in flight
    // for as long as the test needs. Open the page with waitLoaded false after this, or open()
    // waits for an answer that can't come.
    void holdProfile(const QString &id)
    {
        control.post(QStringLiteral("/__test/fault"), Json{{"route", ("GET /api/users/profile/" + id).toStdString()},
                                                          {"afterRoute", true},
                                                          {"hold", true}});
    }
    // No id means the signed-in account's own profile. The previous page isn't removed here: a
    // test that opens a second one deletes the first itself.
    ProfileScreen *open(std::optional<QString> id, bool waitLoaded = true)
    {
        screen = new ProfileScreen({.state = *state, .copyText = [this](const QString &text) { copied.push_back(text); }},
                                   std::move(id));
        showPage(screen, {400, 820});
        if (waitLoaded) {
            // EXPECT and not ASSERT, because ASSERT returns without a value and this method has
            // one to return.
            EXPECT_TRUE(processEventsUntil([&] { return !screen->isLoading(); })) << "the profile never arrived";
        }
        settle();
        return screen;
    }
    // Gives null when there is no page, no such part, or a part of another type than T. Tests use
    // the last case too: a rating with a number is a button, one without is a plain label.
    template <typename T = QWidget>
    T *part(const QString &name)
    {
        return screen ? qobject_cast<T *>(screen->part(name)) : nullptr;
    }
    // Sends the click to the widget's centre and lets the events it causes run. A null widget
    // fails the test here, but the caller still continues.
    void click(QWidget *widget)
    {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        settle();
    }
    VelminaAlertDialog *dialog()
    {
        OverlayLayer *layer = overlays->topLayer();
        return layer ? layer->findChild<VelminaAlertDialog *>() : nullptr;
    }
    // Waits for the dialog, ends its animation so that the click lands, and presses the action
    // whose text equals the label exactly. Labels go through l10n::tr() at the call sites, as the
    // buttons show translated text.
    void answerDialog(const QString &label)
    {
        ASSERT_TRUE(processEventsUntil([&] { return dialog() != nullptr; })) << "no dialog";
        overlays->topLayer()->finishAnimation();
        for (VelminaDialogAction *action : dialog()->findChildren<VelminaDialogAction *>())
            if (action->text() == label) {
                QTest::mouseClick(action, Qt::LeftButton, {}, action->rect().center());
                settle();
                // Returns straight after the click: settle() may have closed the dialog, and with
                // it the actions this loop walks over.
                return;
            }
        ADD_FAILURE() << "no dialog action " << label.toStdString();
    }
    QString snack() { return overlays->currentSnack() ? overlays->currentSnack()->text() : QString(); }
    // Takes four pictures, two themes by two widths, named like "profile_own_400_light". It ends
    // with the light theme at 400 × 820, the size open() uses, so checks after it see the same
    // layout as before.
    void shoot(const QString &name)
    {
        for (const bool dark : {false, true}) {
            theme->setThemeKey(dark ? QStringLiteral("dark") : QStringLiteral("light"));
            for (const int width : {400, 1200}) {
                resize({width, width == 400 ? 820 : 760});
                settle();
                saveScreenshot(&root, QStringLiteral("profile_%1_%2_%3").arg(name).arg(width).arg(dark ? u"dark" : u"light"));
            }
        }
        theme->setThemeKey(QStringLiteral("light"));
        resize({400, 820});
    }
    // A plain user whose keys can be replaced or extended. Keys merge at the top level only:
    // passing "businessProfile" sets that whole object, and passing "_id" turns the answer into
    // another user's.
    static Json boris(Json extra = Json::object())
    {
        Json user{{"_id", kBoris.toStdString()}, {"username", "Борис"}, {"handle", "boris"}, {"numericId", 1042},
                  {"securityRating", 79.6}, {"bio", "Пишу редко."}, {"status", "online"}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            user[it.key()] = it.value();
        return user;
    }

    OverlayHost *overlays = nullptr;
    QStringList copied;
    // A QPointer, so that after "delete screen" part() gives null and a second delete does
    // nothing.
    QPointer<ProfileScreen> screen;
};

// The page can learn that it shows the own account in two ways, and both must lead to the same
// layout: from the id it was asked for, or, when that id is an alias, from the "_id" in the
// answer.
TEST_F(ProfileScreenTest, TheOwnLayoutByTheAskedIdAndByTheAnswersId)
{
    open(kAnna);
    ASSERT_TRUE(screen->profile());
    EXPECT_TRUE(screen->isOwn());
    EXPECT_NE(part(QStringLiteral("profile-stats")), nullptr);
    EXPECT_NE(part(QStringLiteral("profile-settings")), nullptr);
    EXPECT_EQ(part(QStringLiteral("profile-contact-actions")), nullptr);
    EXPECT_NE(part(QStringLiteral("profile-presence")), nullptr);
    shoot(QStringLiteral("own"));
    delete screen;

    // "anna-link" isn't Anna's id, so before the answer arrives nothing in the request says the
    // profile is her own.
    answerProfile(QStringLiteral("anna-link"), Json{{"_id", kAnna.toStdString()}, {"username", "Анна"}});
    open(QStringLiteral("anna-link"));
    EXPECT_TRUE(screen->isOwn());
    EXPECT_NE(part(QStringLiteral("profile-stats")), nullptr);
    EXPECT_EQ(part(QStringLiteral("profile-contact-actions")), nullptr);
}

// The expanded avatar on the page itself: a 720 × 360 band in a window
// 1000 wide (column 720, slot 672, reach 24), a 348 square in a 300 slot
// that reaches 24 past it on each side.
TEST_F(ProfileScreenTest, TheExpandedAvatarFillsTheColumnAndReachesPastTheSlot)
{
    open(kAnna);
    auto *avatar = part<ExpandingProfileAvatar>(QStringLiteral("profile-avatar"));
    ASSERT_NE(avatar, nullptr);
    // With reduced motion the box is expected at its end size after a settle(), without stepping
    // an animation through its frames.
    screen->avatarMotion()->setReduceMotion(true);
    screen->avatarMotion()->animateTo(1);
    // 1000 wide: the column is 720. Narrow: the column is the window less
    // the scroll bar, and the box is a square as wide as the column.
    resize({1000, 820});
    settle();
    EXPECT_EQ(avatar->boxRect().size(), QSizeF(720, 360));
    // Measures how far the box's left edge lies outside the name's. Both are mapped into the
    // page's coordinates first, because the box is given in the avatar's own and the name in its
    // parent's.
    const auto reachPastTheName = [&] {
        QWidget *name = part(QStringLiteral("profile-name"));
        const QRectF box = avatar->boxRect().translated(avatar->mapTo(screen, QPoint(0, 0)));
        return name->mapTo(screen, QPoint(0, 0)).x() - box.left();
    };
    // At 1000 wide the overhang is (720 − 672) / 2 = 24 on each side. The half pixel allows for a
    // box placed at a fractional position.
    EXPECT_NEAR(reachPastTheName(), 24, 0.5) << "the box reaches 24 past the page's side space";
    resize({362, 820});
    settle();
    // The width is read from the avatar and not written as a number, since the scroll bar takes a
    // share of the window that depends on the style.
    const double column = avatar->width();
    EXPECT_EQ(avatar->boxRect().size(), QSizeF(column, column));
    EXPECT_NEAR(reachPastTheName(), 24, 0.5);
    // Collapsing at the narrow width brings back the 84 square, so the expanded size leaves
    // nothing behind.
    screen->avatarMotion()->animateTo(0);
    settle();
    EXPECT_EQ(avatar->boxRect().size(), QSizeF(84, 84));
}

// The presence pill follows the socket's word on the user while the page
// is shown: online, then a visit 23 hours ago by the injected clock.
TEST_F(ProfileScreenTest, TheLastVisitFollowsLivePresence)
{
    answerProfile(kBoris, boris());
    open(kBoris);
    state->activity().onUserStatus(kBoris, true, std::nullopt);
    ASSERT_TRUE(processEventsUntil([&] {
        auto *pill = part<QAbstractButton>(QStringLiteral("profile-presence"));
        return pill && pill->text() == QStringLiteral("В сети");
    }));
    // The 64-bit factor comes first because 23 hours are 82,800,000,000 microseconds, far past a
    // 32-bit int. The injected clock, not the system's, gives the base.
    const qint64 seen = clock.nowMicros() - qint64(23) * 3600 * 1000000;
    state->activity().onUserStatus(kBoris, false, DateTimeUs::fromMicros(seen));
    // Microseconds divided by 1000 give the milliseconds QDateTime takes. The text is worked out
    // once, before the loop below starts to move the clock.
    const QString expected = l10n::trFormat(QStringLiteral("Был(а) {0}"),
        {profileLastSeenLabel(QDateTime::fromMSecsSinceEpoch(seen / 1000).toLocalTime(), clock.nowLocal())});
    // The state tells its listeners on its next frame, by the same clock.
    ASSERT_TRUE(processEventsUntil([&] {
        // The clock moves only when told to, so without this step the frame that informs the
        // listeners would not come and the loop would wait in vain.
        clock.advance(std::chrono::milliseconds(20));
        auto *pill = part<QAbstractButton>(QStringLiteral("profile-presence"));
        return pill && pill->text() == expected;
    })) << expected.toStdString() << " shown: "
        << (part<QAbstractButton>(QStringLiteral("profile-presence")) ? part<QAbstractButton>(QStringLiteral("profile-presence"))->text().toStdString() : "none");
    // The text and the "online" property are separate: the pill must drop its online look as well
    // as change its words.
    EXPECT_FALSE(part(QStringLiteral("profile-presence"))->property("online").toBool());
}

// The editor's photo: a PNG picked as "photo.jpg" is sent named by what
// its bytes are, and the account takes the uploaded picture.
class PhotoPicker final : public FilePicker {
public:
    QString path;
    // Answers at once with the one path set by the test and ignores the request, so no system
    // dialog opens. Name and size come from the real file, which must therefore exist before the
    // click.
    QCoro::Task<std::optional<std::vector<PickedFile>>> pick(FilePickerRequest) override
    {
        co_return std::vector<PickedFile>{{path, QFileInfo(path).fileName(), QFileInfo(path).size()}};
    }
};

TEST_F(ProfileScreenTest, TheEditorsPhotoIsNamedByItsBytes)
{
    TempDir dir;
    PhotoPicker picker;
    picker.path = dir.path() + QStringLiteral("/photo.jpg");
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    // The explicit "PNG" overrides the format Qt would choose from the ".jpg" ending, which makes
    // name and bytes disagree.
    ASSERT_TRUE(image.save(picker.path, "PNG"));
    auto *editor = new ProfileEditScreen({.state = *state, .files = &picker});
    showPage(editor, {400, 820});
    settle();
    click(editor->findChild<QWidget *>(QStringLiteral("profile-photo")));
    // The stored file keeps the name's extension: the sniffed one.
    EXPECT_TRUE(processEventsUntil([&] { return state->currentUser() && state->currentUser()->avatar.has_value()
                                                && state->currentUser()->avatar->endsWith(QStringLiteral(".png")); }))
        << "the account took " << (state->currentUser() ? state->currentUser()->avatar.value_or(QString()).toStdString() : "");
}

// Counts loads around a visit to the editor: one for opening the page, a second after the editor
// is closed, even though nothing was saved.
TEST_F(ProfileScreenTest, TheEditorOpensFromTheOwnProfileWhichLoadsOnceAgainAfterIt)
{
    open(std::nullopt);
    ASSERT_TRUE(screen->profile());
    EXPECT_EQ(screen->loads(), 1);
    auto *edit = screen->findChild<QWidget *>(QStringLiteral("profile-edit"));
    ASSERT_TRUE(edit && edit->isVisible());
    click(edit);
    ProfileEditScreen *editor = nullptr;
    // The lambda assigns the editor while it polls, so the wait ends when the top page has become
    // one.
    ASSERT_TRUE(processEventsUntil([&] { return (editor = qobject_cast<ProfileEditScreen *>(navigator->top())) != nullptr; }));
    spawnDetached(navigator->maybePop().then([](bool) {}));
    ASSERT_TRUE(processEventsUntil([&] { return navigator->top() == screen.data(); }));
    // Both conditions matter: the counter may reach 2 while that load is still running. The
    // settle() and the second check afterwards would catch a third load.
    ASSERT_TRUE(processEventsUntil([&] { return screen->loads() == 2 && !screen->isLoading(); })) << "no load after the editor";
    settle();
    EXPECT_EQ(screen->loads(), 2);
}

TEST_F(ProfileScreenTest, TheOwnProfilesAppearanceEntryOpensTheQuickSheet)
{
    open(std::nullopt);
    auto *entry = screen->findChild<QWidget *>(QStringLiteral("profile-settings-appearance"));
    ASSERT_TRUE(entry);
    click(entry);
    AppearanceQuickSheet *sheet = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        OverlayLayer *layer = overlays->topLayer();
        // The sheet is kept from the poll that found it, so the row count below needs no second
        // search.
        return layer && (sheet = layer->findChild<AppearanceQuickSheet *>()) != nullptr;
    })) << "the entry opened no quick sheet";
    EXPECT_EQ(sheet->themeRows().size(), 6);
}

// The window builds the settings pages; the profile names them by kind.
TEST_F(ProfileScreenTest, TheOwnProfilesSettingsEntriesOpenTheWindowsPages)
{
    QList<SettingsPage> built;
    new SettingsPages(&root, [&built](SettingsPage page) -> QWidget * {
        built.append(page);
        auto *shown = new QWidget;
        shown->setObjectName(QStringLiteral("built-") + settingsPageName(page));
        return shown;
    });
    open(std::nullopt);
    const std::pair<const char *, SettingsPage> entries[] = {{"profile-settings-privacy", SettingsPage::privacy},
                                                             {"profile-settings-security", SettingsPage::security},
                                                             {"profile-settings-memory", SettingsPage::memoryCache}};
    for (const auto &[name, page] : entries) {
        auto *entry = screen->findChild<QWidget *>(QString::fromLatin1(name));
        ASSERT_TRUE(entry) << name;
        click(entry);
        // Checks the route name first, then the object name: the first shows which page was asked
        // for, the second that the window's factory built the widget now on top.
        ASSERT_TRUE(processEventsUntil([&] { return navigator->topRouteName() == settingsPageName(page); })) << name;
        EXPECT_EQ(navigator->top()->objectName(), QStringLiteral("built-") + settingsPageName(page)) << name;
        spawnDetached(navigator->maybePop().then([](bool) {}));
        // The next entry can be clicked only once the profile is on top again, so each round waits
        // for its pop.
        ASSERT_TRUE(processEventsUntil([&] { return navigator->top() == screen.data(); }));
    }
    // The whole list is compared, so a page built twice or in advance fails as well as a wrong
    // one.
    EXPECT_EQ(built, QList<SettingsPage>({SettingsPage::privacy, SettingsPage::security, SettingsPage::memoryCache}));
}

// A business shows its badge, alone, before "Компания", and its mark on
// the avatar's corner.
TEST_F(ProfileScreenTest, ABusinessWearsItsBadgeBeforeTheWordCompany)
{
    // The user is a tester and a business at once. Either badge would be possible, which is what
    // gives the count of one below its meaning.
    answerProfile(kBoris, boris({{"accountType", "business"},
                                 {"isTester", true},
                                 {"businessProfile", {{"enabled", true}, {"companyName", "Кофейня"}}}}));
    open(kBoris);
    QWidget *line = screen->findChild<QWidget *>(QStringLiteral("profile-company-line"));
    ASSERT_NE(line, nullptr);
    const QList<AccountBadgeIcon *> icons = line->findChildren<AccountBadgeIcon *>();
    ASSERT_EQ(icons.size(), 1) << "the business badge alone, not the tester's";
    EXPECT_EQ(icons.front()->kind(), AccountBadgeKind::business);
    EXPECT_EQ(icons.front()->size(), QSize(17, 17));
    auto *word = line->findChild<QLabel *>(QStringLiteral("profile-company"));
    ASSERT_NE(word, nullptr);
    // Strictly less, so the badge ends before the word begins, with no shared pixel column.
    EXPECT_LT(icons.front()->geometry().right(), word->geometry().left());
    shoot(QStringLiteral("business"));
}

// Each day range of the working hours stands on a line of its own: the row
// of three ranges is two lines taller than a row of one value.
TEST_F(ProfileScreenTest, TheBusinessCardGivesEachDayRangeOfTheHoursItsLine)
{
    // Two open ranges and a closed day, so the row has to lay out both kinds.
    const Json hours = Json::array({Json{{"day", "Пн–Пт"}, {"open", "09:00"}, {"close", "21:00"}},
                                    Json{{"day", "Сб"}, {"open", "10:00"}, {"close", "18:00"}},
                                    Json{{"day", "Вс"}, {"closed", true}}});
    answerProfile(kBoris, boris({{"accountType", "business"},
                                 {"businessProfile",
                                  {{"enabled", true}, {"companyName", "Кофейня"}, {"category", "Кафе"}, {"workingHours", hours}}}}));
    open(kBoris);
    QWidget *card = part(QStringLiteral("profile-business"));
    ASSERT_NE(card, nullptr);
    QList<QAbstractButton *> rows = card->findChildren<QAbstractButton *>();
    ASSERT_GE(rows.size(), 2);
    // Relies on the order of the rows: the first holds a single value and the last the hours. At
    // least two rows are required above, as with one the difference would always be 0.
    const int single = rows.front()->height();
    const int hoursRow = rows.back()->height();
    // Three ranges need two lines more than one value; at 18 a line or more that makes 36. Ranges
    // joined in one line would leave the two rows about equally tall.
    EXPECT_GE(hoursRow - single, 2 * 18) << "the ranges share one line";
    // Scrolls the card into view for the pictures; the checks above don't depend on it.
    screen->list()->ensureWidgetVisible(card);
    shoot(QStringLiteral("business_hours"));
}

TEST_F(ProfileScreenTest, AnotherUserShowsTheRatingInTheAccentAndTheContactActions)
{
    answerProfile(kBoris, boris());
    open(kBoris);
    EXPECT_FALSE(screen->isOwn());
    auto *rating = part<QAbstractButton>(QStringLiteral("profile-rating"));
    ASSERT_NE(rating, nullptr);
    // The answer says 79.6, shown rounded as 80% and marked good. The held-back user further down
    // has 79.4, which gives 79% and no such mark, so the pair stands on either side of the change.
    EXPECT_EQ(rating->text(), QStringLiteral("80%"));
    EXPECT_TRUE(rating->property("good").toBool());
    EXPECT_NE(part(QStringLiteral("profile-contact-actions")), nullptr);
    EXPECT_EQ(part(QStringLiteral("profile-stats")), nullptr);
    EXPECT_TRUE(part(QStringLiteral("profile-write"))->isEnabled());
    shoot(QStringLiteral("other"));
    click(screen->findChild<QWidget *>(QStringLiteral("profile-share")));
    ASSERT_EQ(copied.size(), 1);
    // The shared text starts with the name and a dash and ends with the numeric id 1042, not the
    // long "_id". The part between depends on the server's address and is left out of the check.
    EXPECT_TRUE(copied.front().startsWith(QStringLiteral("Борис \u2014 ")));
    EXPECT_TRUE(copied.front().endsWith(QStringLiteral("/profile/1042")));
}

TEST_F(ProfileScreenTest, TheMediaEntryOpensThePrivateChatsMedia)
{
    answerProfile(kBoris, boris());
    open(kBoris);
    click(part(QStringLiteral("profile-chat-media")));
    ChatMediaScreen *media = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        media = root.findChild<ChatMediaScreen *>();
        return media && media->isVisible();
    }, 10000)) << "the entry opened no media page";
    // The page needs a chat to show. Once it is open, the contacts state must know the private
    // chat's id for Boris.
    EXPECT_TRUE(state->contacts().directChatId(kBoris)) << "no private chat with Boris behind the page";
}

// Two kinds of restriction with different results. An active security ban shows a notice and drops
// the contact actions altogether; a blocked interaction keeps the actions visible but disabled,
// shows no notice and hides the presence.
TEST_F(ProfileScreenTest, AHeldBackUserShowsTheNoticeAndABlockedOneDisabledActions)
{
    answerProfile(kBoris, boris({{"securityBan", Json{{"active", true}}}, {"securityRating", 79.4}}));
    open(kBoris);
    EXPECT_NE(part(QStringLiteral("profile-blocked-notice")), nullptr);
    EXPECT_EQ(part(QStringLiteral("profile-contact-actions")), nullptr);
    auto *rating = part<QAbstractButton>(QStringLiteral("profile-rating"));
    ASSERT_NE(rating, nullptr);
    EXPECT_EQ(rating->text(), QStringLiteral("79%"));
    EXPECT_FALSE(rating->property("good").toBool());
    shoot(QStringLiteral("held"));
    delete screen;

    delete screen;
    const QString vera = QStringLiteral("6650a1f0c0ffee00000000a7");
    // The "_id" is replaced along with the asked id, so the answer describes the user that was
    // asked for. The rating is a word on purpose: a value that is no number must give the "not
    // available" label and not a percentage.
    answerProfile(vera, boris({{"_id", vera.toStdString()}, {"interactionBlocked", true}, {"securityRating", "much"}}));
    open(vera);
    EXPECT_EQ(part(QStringLiteral("profile-blocked-notice")), nullptr);
    EXPECT_EQ(part(QStringLiteral("profile-presence")), nullptr);
    ASSERT_NE(part(QStringLiteral("profile-write")), nullptr);
    EXPECT_FALSE(part(QStringLiteral("profile-write"))->isEnabled());
    EXPECT_FALSE(part(QStringLiteral("profile-contact"))->isEnabled());
    EXPECT_FALSE(part(QStringLiteral("profile-chat-media"))->isEnabled());
    EXPECT_EQ(part<QLabel>(QStringLiteral("profile-rating"))->text(), l10n::tr(QStringLiteral("Рейтинг пока недоступен")));
}

TEST_F(ProfileScreenTest, OneLoadAtATimeAndAFailureOffersTheRetry)
{
    holdProfile(kBoris);
    open(kBoris, false);
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("GET /api/users/profile/:id")) == 1; }));
    // Both calls come while the first answer is held, and must neither start a load nor count as
    // one.
    spawnDetached(screen->loadProfile());
    spawnDetached(screen->loadProfile());
    settle();
    EXPECT_EQ(screen->loads(), 1);
    EXPECT_NE(part(QStringLiteral("profile-loading")), nullptr);
    control.post(QStringLiteral("/__test/release"));
    ASSERT_TRUE(processEventsUntil([&] { return !screen->isLoading(); }));
    // Checked again after the release, since a load that had merely been queued would send its
    // request only now.
    EXPECT_EQ(requestsTo(QStringLiteral("GET /api/users/profile/:id")), 1);
    delete screen;

    control.post(QStringLiteral("/__test/fault"), Json{{"route", "GET /api/users/profile/nobody"}, {"status", 404},
                                                      {"body", Json{{"error", "Пользователь не найден"}}}, {"times", -1}});
    open(QStringLiteral("nobody"));
    // The page shows its own general message, not the error text from the server's body.
    EXPECT_EQ(screen->errorText(), l10n::tr(QStringLiteral("Не удалось загрузить профиль")));
    EXPECT_FALSE(screen->profile());
    EXPECT_NE(part(QStringLiteral("profile-error")), nullptr);
}

TEST_F(ProfileScreenTest, ALoadThatEndsInAnotherAccountFails)
{
    holdProfile(kBoris);
    open(kBoris, false);
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("GET /api/users/profile/:id")) == 1; }));
    // The account changes while the answer to Anna's request is still held. When it is released,
    // it belongs to a session that is gone, so the page must end in an error and show no profile.
    signIn(kBoris, tokensFor(kBoris));
    control.post(QStringLiteral("/__test/release"));
    ASSERT_TRUE(processEventsUntil([&] { return !screen->isLoading(); }));
    EXPECT_FALSE(screen->profile());
    EXPECT_TRUE(screen->errorText());
}

// Whether Boris starts as a contact depends on the server's data, so the test handles both cases
// and brings them to the same point, not a contact, before it adds him. The first argument of
// toggleContact() says whether he is one now: true asks before removing, false adds without a
// question.
TEST_F(ProfileScreenTest, TheContactToggleRunsOnceAndADeclinedRemovalSendsNothing)
{
    answerProfile(kBoris, boris());
    open(kBoris);
    const bool wasContact = state->chats().contactUserById(kBoris) != nullptr;
    if (wasContact) {
        click(part(QStringLiteral("profile-contact")));
        answerDialog(l10n::tr(QStringLiteral("Отмена")));
        ASSERT_TRUE(processEventsUntil([&] { return !screen->contactBusy(); }));
        EXPECT_EQ(requestsTo(QStringLiteral("POST /api/contacts/remove")), 0);
        EXPECT_TRUE(part(QStringLiteral("profile-contact"))->isEnabled());
        // A declined removal is silent: no request, no message, and the button can be used again.
        EXPECT_TRUE(snack().isEmpty());
        spawnDetached(screen->toggleContact(true, kBoris));
        answerDialog(l10n::tr(QStringLiteral("Удалить")));
        ASSERT_TRUE(processEventsUntil([&] { return !screen->contactBusy(); }));
        ASSERT_EQ(requestsTo(QStringLiteral("POST /api/contacts/remove")), 1);
    }
    spawnDetached(screen->toggleContact(false, kBoris));
    // Started while the first is still busy, so it must be dropped: one request to add, not two.
    spawnDetached(screen->toggleContact(false, kBoris));
    ASSERT_TRUE(processEventsUntil([&] { return !screen->contactBusy(); }));
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/contacts/add")), 1);
    EXPECT_TRUE(processEventsUntil([&] { return snack() == l10n::tr(QStringLiteral("Пользователь добавлен в контакты")); }));
    EXPECT_TRUE(processEventsUntil([&] { return state->chats().contactUserById(kBoris) != nullptr; }));
    // The button is looked up at each poll, because the page may rebuild its parts when the
    // contact list changes.
    EXPECT_TRUE(processEventsUntil([&] {
        auto *button = part<QAbstractButton>(QStringLiteral("profile-contact"));
        return button && button->text() == l10n::tr(QStringLiteral("Удалить контакт"));
    }));
    click(part(QStringLiteral("profile-contact")));
    answerDialog(l10n::tr(QStringLiteral("Отмена")));
    ASSERT_TRUE(processEventsUntil([&] { return !screen->contactBusy(); }));
    // Only the removal confirmed in the first branch counts: one if Boris began as a contact, none
    // if not. The removal just cancelled must add nothing.
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/contacts/remove")), wasContact ? 1 : 0);
}

class ProfileEditTest : public ProfileScreenTest {
protected:
    // Leaves the editor on top of an empty page. save() and maybePop() are then judged by whether
    // the navigator's top is still the editor.
    ProfileEditScreen *openEditor()
    {
        // The root page under it, so the editor can be popped.
        auto *base = new QWidget;
        spawnDetached(withoutResult(navigator->push(base)));
        editor = new ProfileEditScreen({.state = *state});
        spawnDetached(withoutResult(navigator->push(editor)));
        root.resize(400, 820);
        root.show();
        settle();
        return editor;
    }
    void type(QLineEdit *edit, const QString &text)
    {
        // As typed over a selection (the test's key clicks know no Cyrillic).
        edit->setFocus();
        // Without the selection, insert() would add the text at the cursor and keep the old one.
        edit->selectAll();
        edit->insert(text);
        settle();
    }
    // Becomes null if the editor is deleted once it is closed, so a test that saves or leaves has
    // to check it before use.
    QPointer<ProfileEditScreen> editor;
};

// A field is compared in its normalized form: "@ANNA" is the saved nickname "anna" again, so no
// "handle" is sent. The untouched channel is left out as well, while "bio" is in the body even
// though nobody edited it.
TEST_F(ProfileEditTest, TheKeysSentFollowWhatChanged)
{
    runTask(state->accountSettings().updateProfile({.handle = QStringLiteral("anna"), .username = QStringLiteral("Анна")}));
    control.post(QStringLiteral("/__test/reset"), Json{{"requests", true}});
    // Taken after the profile is prepared, so the wait below is for the request of save() and not
    // for an earlier one.
    const int before = requestsTo(QStringLiteral("POST /api/users/update"));
    openEditor();
    type(editor->nicknameEdit(), QStringLiteral("@ANNA"));
    type(editor->nameEdit(), QStringLiteral("Анна Б."));
    spawnDetached(editor->save());
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("POST /api/users/update")) == before + 1; }));
    const Json sent = bodiesOf(QStringLiteral("POST /api/users/update")).back();
    EXPECT_EQ(sent.value("username", ""), "Анна Б.");
    EXPECT_TRUE(sent.contains("bio"));
    EXPECT_FALSE(sent.contains("handle")) << sent.dump();
    EXPECT_FALSE(sent.contains("profileChannelId")) << sent.dump();
    // Closing may also delete the editor, hence the null check before the comparison.
    ASSERT_TRUE(processEventsUntil([&] { return !editor || navigator->top() != editor; })) << "the editor stayed";
    EXPECT_EQ(state->currentUser()->username, QStringLiteral("Анна Б."));
}

// The two rules are met one after the other: first a nickname with a double underscore, then, with
// the nickname put right, a name of three spaces that counts as empty. The messages differ, so the
// second wait can't be satisfied by the first snack.
TEST_F(ProfileEditTest, ABrokenNicknameOrAnEmptyNameSendsNothing)
{
    runTask(state->accountSettings().updateProfile({.handle = QStringLiteral("anna"), .username = QStringLiteral("Анна")}));
    const int before = requestsTo(QStringLiteral("POST /api/users/update"));
    openEditor();
    type(editor->nicknameEdit(), QStringLiteral("an__na"));
    spawnDetached(editor->save());
    settle();
    EXPECT_TRUE(processEventsUntil([&] { return snack().startsWith(QStringLiteral("Имя пользователя")); }))
        << snack().toStdString();
    type(editor->nicknameEdit(), QStringLiteral("anna"));
    type(editor->nameEdit(), QStringLiteral("   "));
    spawnDetached(editor->save());
    settle();
    EXPECT_TRUE(processEventsUntil([&] { return snack() == l10n::tr(QStringLiteral("Укажите имя")); }));
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/users/update")), before);
}

// This refusal comes from the server, so a request is sent, unlike with a broken nickname. It
// carries "boris" in lower case, while the field must still hold "Boris" as typed.
TEST_F(ProfileEditTest, ATakenNicknameIsRefusedAndTheEditorKeepsWhatWasTyped)
{
    openEditor();
    type(editor->nameEdit(), QStringLiteral("Анна"));
    type(editor->nicknameEdit(), QStringLiteral("Boris"));
    spawnDetached(editor->save());
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("POST /api/users/update")) == 1; }));
    EXPECT_EQ(bodiesOf(QStringLiteral("POST /api/users/update")).back().value("handle", ""), "boris");
    // Saving has to end after the refusal too, or the user could not try another nickname.
    ASSERT_TRUE(processEventsUntil([&] { return !editor->isSaving(); }));
    EXPECT_TRUE(processEventsUntil([&] { return snack() == QStringLiteral("Этот никнейм уже занят"); })) << snack().toStdString();
    EXPECT_EQ(navigator->top(), editor.data());
    EXPECT_EQ(editor->nicknameEdit()->text(), QStringLiteral("Boris"));
    EXPECT_NE(state->currentUser()->handle.value_or(QString()), QStringLiteral("boris"));
}

TEST_F(ProfileEditTest, RemovingTheChannelSendsNullAndLeavingThenAsks)
{
    const Tokens tokens = tokensFor(kAnna);
    // Activates Anna again with a channel in her profile, so that the editor has one to remove.
    // The channel exists in this session's user and needs no request to create it.
    runTask(state->session().activateAccount(
        User::make({.id = kAnna, .username = QStringLiteral("Анна"),
                    .profileChannel = ProfileChannel{.id = QStringLiteral("6650a1f0c0ffee00000000d1"), .name = QStringLiteral("Заметки Анны")}}),
        tokens.access, tokens.refresh));
    ASSERT_TRUE(state->currentUser()->profileChannel);
    openEditor();
    EXPECT_EQ(editor->selectedChannelId(), QStringLiteral("6650a1f0c0ffee00000000d1"));
    // Started detached, as it goes on only after a row of its menu is chosen, which the test does
    // below.
    spawnDetached(editor->chooseProfileChannel());
    QAbstractButton *remove = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        OverlayLayer *layer = overlays->topLayer();
        // Cleared at each poll so that a row found earlier, perhaps in a layer now gone, is never
        // clicked.
        remove = nullptr;
        for (QAbstractButton *row : layer ? layer->findChildren<QAbstractButton *>() : QList<QAbstractButton *>())
            if (row->isVisible() && (row->text() == l10n::tr(QStringLiteral("Убрать канал"))
                                     || row->accessibleName() == l10n::tr(QStringLiteral("Убрать канал"))))
                remove = row;
        return remove != nullptr;
    })) << "the menu offers no removal";
    click(remove);
    ASSERT_TRUE(processEventsUntil([&] { return editor->channelChanged(); }));
    EXPECT_FALSE(editor->selectedChannelId());
    EXPECT_TRUE(editor->hasChanges());
    const int before = requestsTo(QStringLiteral("POST /api/users/update"));
    spawnDetached(editor->save());
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("POST /api/users/update")) == before + 1; }));
    const Json sent = bodiesOf(QStringLiteral("POST /api/users/update")).back();
    ASSERT_TRUE(sent.contains("profileChannelId")) << sent.dump();
    // Null and a missing key mean different things: null removes the channel, while a missing key
    // is what an untouched channel gives.
    EXPECT_TRUE(sent["profileChannelId"].is_null());
}

TEST_F(ProfileEditTest, LeavingWithEditsAsksAndTypingBackLetsItGo)
{
    // All three fields get known values, so that the edit below is the one difference between the
    // form and the account.
    runTask(state->accountSettings().updateProfile({.bio = QStringLiteral("Люблю путешествовать"), .handle = QStringLiteral("anna"),
                                                    .username = QStringLiteral("Анна Смирнова")}));
    openEditor();
    shoot(QStringLiteral("editor"));
    const QString name = editor->nameEdit()->text();
    type(editor->nameEdit(), name + QStringLiteral("x"));
    // Detached, because the pop waits for the answer to the dialog, which is given on the next
    // line. Waiting for it here would never end.
    spawnDetached(navigator->maybePop().then([](bool) {}));
    answerDialog(l10n::tr(QStringLiteral("Отмена")));
    EXPECT_EQ(navigator->top(), editor.data());
    type(editor->nameEdit(), name);
    // Edits are judged by comparing with the saved values, not by a flag set on the first key: the
    // old name typed back counts as no change, and the page then closes without a dialog.
    EXPECT_FALSE(editor->hasChanges());
    spawnDetached(navigator->maybePop().then([](bool) {}));
    EXPECT_TRUE(processEventsUntil([&] { return navigator->top() != editor.data(); }));
    EXPECT_EQ(dialog(), nullptr);
}

// The third way out of an edited page: the question is answered with "Не сохранять", the editor
// closes, and the number of update requests stays as it was.
TEST_F(ProfileEditTest, DiscardClosesWithoutSaving)
{
    const int before = requestsTo(QStringLiteral("POST /api/users/update"));
    openEditor();
    type(editor->nameEdit(), QStringLiteral("Другое имя"));
    spawnDetached(navigator->maybePop().then([](bool) {}));
    answerDialog(l10n::tr(QStringLiteral("Не сохранять")));
    EXPECT_TRUE(processEventsUntil([&] { return navigator->top() != editor.data(); }));
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/users/update")), before);
}

} // namespace
} // namespace velmina::testing
