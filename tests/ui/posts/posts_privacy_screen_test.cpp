// The posts privacy page against the test server: the record travels whole
// (an absent visibility shows as "Все" and stays absent, keys of other
// pages come back, "expectedRevision" is the revision or null); the
// internet switch needs an active consent covering "profile"; the
// reactions offer no "followers"; coming back from the consent page shows
// the server's record; a refused save keeps the edits and says why; a
// failed first load offers only its retry. Looked at in both themes and
// widths, with the internet allowed and not, and while saving.

#include "ui/posts/posts_view_test.h"

#include "ui/posts/posts_internet_consent_screen.h"
#include "ui/posts/posts_privacy_screen.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/velmina_switch.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace velmina::testing {
namespace {

// Checks the posts privacy form by the record it sends and by what it shows after a load, a save
// or a return from the consent page. Settings and consent are seeded on the test server first,
// then showScreen() opens the page and waits for its load, and clicks do the rest. Seeding again
// while the screen is open plays the part of a change made elsewhere. Sent records are compared
// through a round trip into nlohmann::json, whose objects sort their keys, so the order of the
// keys does not matter. Cases with several rounds drop the window between them.
nlohmann::json privacyUnordered(const Json &value) { return nlohmann::json::parse(value.dump()); }

// Meets both conditions of the internet switch: the consent is active, and its categories include
// "profile".
const Json kInternetAllowed = Json{{"internet", Json{{"active", true}, {"categories", {"profile", "posts"}}}}};

// The members are public because the edit callbacks below reach them through a reference to this
// class. TEST_F derives a class of its own, and C++ does not let a derived class use protected
// members through a reference to its base.
class PostsPrivacyScreenTest : public PostsViewTest {
public:
    void seedSettings(const Json &settings)
    {
        control.post(QStringLiteral("/__test/posts/settings"), Json{{"userId", kAnna.toStdString()}, {"settings", settings}});
    }
    void seedLegal(const Json &state)
    {
        control.post(QStringLiteral("/__test/posts/legal"), Json{{"userId", kAnna.toStdString()}, {"state", state}});
    }
    // The blank page goes below the screen, so that a finished save can pop the screen and still
    // leave a page in the navigator. The wait is for the end of loading, not for success, so a
    // failed first load gets through here as well.
    PostsPrivacyScreen *showScreen(QSize size = QSize(400, 760), const QString &theme = QStringLiteral("light"))
    {
        openWindow(size, theme);
        push(new QWidget);
        screen = new PostsPrivacyScreen(client());
        push(screen);
        EXPECT_TRUE(processEventsUntil([&] { return !screen->loading(); }));
        settleEvents();
        return screen;
    }
    QStringList offeredLabels(const QString &key)
    {
        QStringList labels;
        QComboBox *box = screen->choiceFor(key);
        for (int i = 0; i < box->count(); ++i)
            labels << box->itemText(i);
        return labels;
    }
    // Picks by the visible label. The ASSERT leaves only this helper when the label is missing;
    // the calling test runs on.
    void pick(const QString &key, const QString &label)
    {
        QComboBox *box = screen->choiceFor(key);
        const int index = box->findText(label);
        ASSERT_GE(index, 0) << label.toStdString();
        box->setCurrentIndex(index);
        // QComboBox sends activated when a person chooses, not when setCurrentIndex is called, so
        // the signal is sent by hand.
        Q_EMIT box->activated(index);
        settleEvents();
    }
    // Two ways to be closed: the screen is already deleted and the QPointer is null, or it still
    // exists but the navigator no longer holds its page.
    bool closed() { return !screen || !window.navigator->holdsPageOf(screen); }

    QPointer<PostsPrivacyScreen> screen;
};

TEST_F(PostsPrivacyScreenTest, TheRecordTravelsWholeAndAnAbsentVisibilityStaysAbsent)
{
    struct Case {
        const char *name;
        Json record;
        // Takes the fixture as an argument and looks up the screen when it runs; while the table
        // is being built no screen exists yet.
        std::function<void(PostsPrivacyScreenTest &)> edit;
        Json sent;
    };
    // Without a revision the first record goes back with "expectedRevision" null. In the second,
    // revision 4 is sent both as it was stored and as the expected one. Neither sent record has
    // "followersVisibility", although the form shows "Все" for it.
    const std::vector<Case> cases = {
        {"nothing touched, no revision, another page's keys",
         Json{{"push", true}, {"interests", {"tech"}}, {"mood", Json{{"x", 1}}}},
         [](PostsPrivacyScreenTest &) {},
         Json{{"push", true}, {"interests", {"tech"}}, {"mood", Json{{"x", 1}}}, {"expectedRevision", nullptr}}},
        {"the closed profile on and one visibility picked",
         Json{{"revision", 4}, {"reactionsVisibility", "nobody"}},
         [](PostsPrivacyScreenTest &t) {
             QTest::mouseClick(t.screen->switchFor(QStringLiteral("privateAccount")), Qt::LeftButton);
             t.pick(QStringLiteral("followingVisibility"), QStringLiteral("Мои подписчики"));
         },
         Json{{"revision", 4}, {"reactionsVisibility", "nobody"}, {"privateAccount", true},
              {"followingVisibility", "followers"}, {"expectedRevision", 4}}},
    };
    for (const Case &one : cases) {
        SCOPED_TRACE(one.name);
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
        seedSettings(one.record);
        showScreen();
        ASSERT_TRUE(screen->settings());
        EXPECT_EQ(screen->choiceFor(QStringLiteral("followersVisibility"))->currentText(), QStringLiteral("Все"));
        one.edit(*this);
        QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
        // The page closes by itself after a save that went through, so this wait also fails if the
        // service refused the record.
        ASSERT_TRUE(processEventsUntil([&] { return closed(); }));
        const std::vector<Json> sent = bodiesOf(QStringLiteral("PATCH /api/posts/settings"));
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(privacyUnordered(sent[0]), privacyUnordered(one.sent));
        // Drops the window and its screen before the next round resets the store.
        window = {};
    }
}

TEST_F(PostsPrivacyScreenTest, TheChoicesOfferTheirValuesAndAStrangeOneStaysAsStored)
{
    seedSettings(Json{{"revision", 1}, {"followersVisibility", "nobody"}, {"reactionsVisibility", "followers"}});
    showScreen();
    const QStringList all{QStringLiteral("Все"), QStringLiteral("Мои подписчики"), QStringLiteral("Только я")};
    EXPECT_EQ(offeredLabels(QStringLiteral("followersVisibility")), all);
    EXPECT_EQ(offeredLabels(QStringLiteral("followingVisibility")), all);
    EXPECT_EQ(screen->choiceFor(QStringLiteral("followersVisibility"))->currentText(), QStringLiteral("Только я"));
    // "followers" is none of the reactions' choices: shown as stored, beside them.
    EXPECT_EQ(offeredLabels(QStringLiteral("reactionsVisibility")),
              (QStringList{QStringLiteral("Все"), QStringLiteral("Только я"), QStringLiteral("Мои подписчики")}));
    // The stored value stays selected although it is not one of the regular choices, so opening
    // the page does not quietly change it.
    EXPECT_EQ(screen->choiceFor(QStringLiteral("reactionsVisibility"))->currentText(), QStringLiteral("Мои подписчики"));
    pick(QStringLiteral("reactionsVisibility"), QStringLiteral("Все"));
    // Once another value is picked the stray one is gone from the list, and the three labels
    // become two.
    EXPECT_EQ(offeredLabels(QStringLiteral("reactionsVisibility")), (QStringList{QStringLiteral("Все"), QStringLiteral("Только я")}));
    // "Все" was picked here, so it is sent as "everyone", unlike a visibility that was absent and
    // left untouched.
    EXPECT_EQ(readText(screen->saveBody(), {"reactionsVisibility"}), QStringLiteral("everyone"));
}

TEST_F(PostsPrivacyScreenTest, TheInternetSwitchNeedsAnActiveConsentCoveringTheProfile)
{
    // The two refused consents each miss one condition: the first is active but lacks "profile",
    // the second has "profile" but is not active.
    const struct {
        const char *name;
        std::optional<Json> legal;
        bool allowed;
    } cases[] = {
        {"no consent", std::nullopt, false},
        {"a consent for posts only", Json{{"internet", Json{{"active", true}, {"categories", {"posts"}}}}}, false},
        {"a consent covering the profile, withdrawn", Json{{"internet", Json{{"active", false}, {"categories", {"profile"}}}}}, false},
        {"an active consent covering the profile", kInternetAllowed, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
        // Stored as on in all four cases, to show that a missing consent disables the switch but
        // leaves its value as it is.
        seedSettings(Json{{"revision", 1}, {"internetProfile", true}});
        if (c.legal)
            seedLegal(*c.legal);
        showScreen();
        EXPECT_EQ(screen->internetAllowed(), c.allowed);
        EXPECT_EQ(screen->switchFor(QStringLiteral("internetProfile"))->isEnabled(), c.allowed);
        EXPECT_TRUE(screen->switchFor(QStringLiteral("internetProfile"))->value());
        EXPECT_EQ(screen->internetHint()->text(),
                  c.allowed ? QStringLiteral("Публичные посты открываются без входа, если вы отдельно разрешили это в редакторе")
                            : QStringLiteral("Сначала отдельно разрешите публичный доступ"));
        window = {};
    }
}

TEST_F(PostsPrivacyScreenTest, ComingBackFromTheConsentPageShowsTheServersRecord)
{
    seedSettings(Json{{"revision", 1}});
    showScreen();
    // An edit left unsaved on purpose: the reload after the return has to drop it.
    QTest::mouseClick(screen->switchFor(QStringLiteral("privateAccount")), Qt::LeftButton);
    ASSERT_TRUE(screen->switchFor(QStringLiteral("privateAccount"))->value());
    QTest::mouseClick(screen->consentButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return window.navigator->topRouteName() == QStringLiteral("posts/internet-consent"); }));
    window.navigator->finishTransition();
    // Meanwhile the consent was given and another device saved the record.
    seedLegal(kInternetAllowed);
    seedSettings(Json{{"revision", 2}, {"followersVisibility", "followers"}});
    // Counted before the pop. The wait then asks for one more load and for its end, since
    // loading() alone is already false before the reload starts.
    const int loads = requestsTo(QStringLiteral("GET /api/posts/settings"));
    ASSERT_TRUE(window.navigator->pop());
    window.navigator->finishTransition();
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("GET /api/posts/settings")) == loads + 1 && !screen->loading(); }));
    settleEvents();
    // The new record has no "privateAccount", so the switch is off again and the unsaved edit is
    // gone.
    EXPECT_FALSE(screen->switchFor(QStringLiteral("privateAccount"))->value());
    EXPECT_EQ(screen->choiceFor(QStringLiteral("followersVisibility"))->currentText(), QStringLiteral("Мои подписчики"));
    EXPECT_TRUE(screen->switchFor(QStringLiteral("internetProfile"))->isEnabled());
}

TEST_F(PostsPrivacyScreenTest, ASaveLocksTheFormAndARefusedOneKeepsTheEditsWithTheServicesText)
{
    seedSettings(Json{{"revision", 1}});
    // With the consent in place the internet switch would be enabled, so finding it disabled below
    // shows the lock of the running save and not a missing consent.
    seedLegal(kInternetAllowed);
    showScreen();
    QTest::mouseClick(screen->switchFor(QStringLiteral("privateAccount")), Qt::LeftButton);
    // Holding the answer keeps the screen in its saving state for as long as the checks below
    // need.
    fault(Json{{"route", "PATCH /api/posts/settings"}, {"afterRoute", true}, {"hold", true}});
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("PATCH /api/posts/settings")) == 1; }));
    settleEvents();
    EXPECT_TRUE(screen->saving());
    EXPECT_EQ(screen->saveButton()->text(), QStringLiteral("Сохраняем…"));
    EXPECT_FALSE(screen->saveButton()->isEnabled());
    EXPECT_FALSE(screen->switchFor(QStringLiteral("privateAccount"))->isEnabled());
    EXPECT_FALSE(screen->switchFor(QStringLiteral("internetProfile"))->isEnabled());
    EXPECT_FALSE(screen->choiceFor(QStringLiteral("reactionsVisibility"))->isEnabled());
    // The way to the consent page stays open while the fields are locked.
    EXPECT_TRUE(screen->consentButton()->isEnabled());
    saveScreenshot(window.root.get(), QStringLiteral("posts_privacy_saving_light_400"));
    // The held answer is let go and lands before the store is reset: a held
    // answer the reset dropped was sent again by the network layer over a
    // fresh connection, and that stale save of the first half then landed
    // in the second half's store whenever it came after its seed.
    control.post(QStringLiteral("/__test/release"), Json{{"route", "PATCH /api/posts/settings"}});
    ASSERT_TRUE(processEventsUntil([&] { return closed(); }));
    window = {};

    // The record changed elsewhere: the service refuses the stale revision.
    control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
    seedSettings(Json{{"revision", 1}});
    showScreen();
    QTest::mouseClick(screen->switchFor(QStringLiteral("privateAccount")), Qt::LeftButton);
    // The form was loaded at revision 1 and sends that as the expected one, while the store is now
    // at 5.
    seedSettings(Json{{"revision", 5}});
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return screen->error().has_value() && !screen->saving(); }));
    EXPECT_FALSE(closed());
    // The edit is still in the form after the refusal, so it need not be made a second time.
    EXPECT_TRUE(screen->switchFor(QStringLiteral("privateAccount"))->value());
    auto *error = screen->findChild<QLabel *>(QStringLiteral("posts-privacy-error"));
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->text(), QStringLiteral("Настройки изменились. Обновите страницу."));
}

TEST_F(PostsPrivacyScreenTest, AFailedFirstLoadOffersOnlyItsRetry)
{
    // The fault is on the legal state alone, yet the screen ends up without settings: the first
    // load counts as done when both answers are in.
    fault(Json{{"route", "GET /api/posts/legal/state"}, {"status", 400}, {"body", Json{{"error", "Сервис недоступен"}}}});
    showScreen();
    EXPECT_FALSE(screen->settings());
    ASSERT_TRUE(screen->retryButton()->isVisible());
    // The retry button itself carries the service's text.
    EXPECT_EQ(screen->retryButton()->text(), QStringLiteral("Сервис недоступен"));
    EXPECT_FALSE(screen->saveButton()->isVisible());
    // The fault was spent on the first load, so the same request now succeeds without the test
    // lifting anything.
    QTest::mouseClick(screen->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return screen->settings().has_value(); }));
    EXPECT_FALSE(screen->error());
    EXPECT_TRUE(screen->saveButton()->isVisible());
}

TEST_F(PostsPrivacyScreenTest, TheScreenAtEachWidthAndThemeWithTheInternetAllowedAndNot)
{
    seedSettings(Json{{"revision", 2}, {"privateAccount", true}, {"followingVisibility", "nobody"}});
    // Not allowed comes first: the consent is seeded once and stays in the store for the rounds
    // after it, and nothing here takes it back.
    for (const bool allowed : {false, true}) {
        if (allowed)
            seedLegal(kInternetAllowed);
        for (const auto &[width, theme] : {std::pair{400, "light"}, std::pair{400, "dark"}, std::pair{1200, "light"},
                                           std::pair{1200, "dark"}}) {
            showScreen(QSize(width, 800), QString::fromLatin1(theme));
            ASSERT_TRUE(screen->settings());
            EXPECT_EQ(screen->switchFor(QStringLiteral("internetProfile"))->isEnabled(), allowed);
            // The two strings fill %1 and %2 in one call and the width then fills %3, for example
            // "posts_privacy_nointernet_dark_1200".
            saveScreenshot(window.root.get(), QStringLiteral("posts_privacy_%1_%2_%3")
                                                  .arg(allowed ? QStringLiteral("internet") : QStringLiteral("nointernet"),
                                                       QString::fromLatin1(theme))
                                                  .arg(width));
            window = {};
        }
    }
}

} // namespace
} // namespace velmina::testing
