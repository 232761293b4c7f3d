// The posts settings page against the test server: the record travels
// whole (keys it does not edit, absent switches and interests outside the
// offered categories come back as they were, "expectedRevision" is the
// record's revision or null), a save in flight locks the form, a refused
// save keeps the edits and shows the service's text, a failed first load
// offers a retry, the privacy page's return reloads the record, and "Как
// устроена лента" opens the feed's notice dialog.

#include "ui/posts/posts_view_test.h"

#include "ui/layout/overlay_host.h"
#include "ui/posts/post_glyphs.h"
#include "ui/posts/posts_settings_screen.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/velmina_switch.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

namespace velmina::testing {
namespace {

// The keys' order is the client's own business.
nlohmann::json unordered(const Json &value) { return nlohmann::json::parse(value.dump()); }

// "_id" is what a record's interests hold and "title" is what the chip reads, so tests press by
// title and compare by id.
std::vector<Json> offered()
{
    return {Json{{"_id", "general"}, {"title", "Общее"}}, Json{{"_id", "tech"}, {"title", "Технологии"}},
            Json{{"_id", "travel"}, {"title", "Путешествия"}}};
}

// Seeds the record on the server, shows the page over another one, presses switches and chips, and
// compares what was sent and stored. The screen pointer clears itself when a successful save
// closes and deletes the page.
class PostsSettingsScreenTest : public PostsViewTest {
public:
    // Public: the table's edits reach them through the fixture.
    void seedSettings(const Json &settings)
    {
        control.post(QStringLiteral("/__test/posts/settings"), Json{{"userId", kAnna.toStdString()}, {"settings", settings}});
    }
    // Asks the server's store and not the screen, so it tells whether a save really changed the
    // record.
    Json stored() { return control.get(QStringLiteral("/__test/posts/settings?userId=") + kAnna)["settings"]; }
    // The page over a first one, as the feed opens it; waits for the load.
    PostsSettingsScreen *showScreen(std::vector<Json> categories = offered(), QSize size = QSize(400, 760),
                                    const QString &theme = QStringLiteral("light"))
    {
        openWindow(size, theme);
        // An empty page underneath gives the settings page something to return to when a save
        // closes it.
        push(new QWidget);
        screen = new PostsSettingsScreen(client(), std::move(categories));
        push(screen);
        // Either outcome ends the wait: a record or an error. Tests that need the record check
        // settings() themselves.
        EXPECT_TRUE(processEventsUntil([&] { return screen->settings() || screen->error(); }));
        settleEvents();
        return screen;
    }
    void toggle(const QString &key) { QTest::mouseClick(screen->switchFor(key), Qt::LeftButton); }
    // Null when no chip has the title; the callers press or read the result unchecked, so the
    // title must be among those offered.
    QPushButton *chip(const QString &title)
    {
        for (QPushButton *one : screen->chips())
            if (one->text() == title)
                return one;
        return nullptr;
    }
    // A saved page may be deleted already or still be on its way out. Both count as closed, and
    // the null check comes first because the pointer may have cleared.
    bool closed() { return !screen || !window.navigator->holdsPageOf(screen); }
    QLabel *errorLabel() { return screen->findChild<QLabel *>(QStringLiteral("posts-settings-error")); }

    QPointer<PostsSettingsScreen> screen;
};

TEST_F(PostsSettingsScreenTest, TheRecordTravelsWholeWithOnlyTheTouchedKeysChanged)
{
    struct Case {
        const char *name;
        Json record;
        std::vector<Json> categories;
        std::function<void(PostsSettingsScreenTest &)> edit;
        Json sent;
    };
    // The second case has no revision and no interests, so null and an empty array are sent, while
    // the odd "yes" goes back as it came. In the third no chips exist, yet "tech" must not be
    // lost.
    const std::vector<Case> cases = {
        {"switches absent and one toggled, an interest outside the offer, a key of another page",
         Json{{"revision", 3}, {"followersVisibility", "followers"}, {"interests", {"tech", "retired"}}},
         offered(),
         [](PostsSettingsScreenTest &test) {
             // An absent switch counts as off, so one press makes it true; the other absent
             // switches are not added to the record.
             test.toggle(QStringLiteral("push"));
             // From "tech", "retired": this press appends "general" and the next takes "tech" out,
             // which leaves "retired", "general". The order matters, since unordered() evens out
             // the keys of objects but not arrays.
             QTest::mouseClick(test.chip(QStringLiteral("Общее")), Qt::LeftButton);
             QTest::mouseClick(test.chip(QStringLiteral("Технологии")), Qt::LeftButton);
         },
         Json{{"revision", 3}, {"followersVisibility", "followers"}, {"push", true},
              {"interests", {"retired", "general"}}, {"expectedRevision", 3}}},
        {"no revision, nothing touched",
         Json{{"privateAccount", true}, {"mentions", "yes"}},
         offered(),
         [](PostsSettingsScreenTest &) {},
         Json{{"privateAccount", true}, {"mentions", "yes"}, {"interests", Json::array()}, {"expectedRevision", nullptr}}},
        {"no categories offered",
         Json{{"revision", 1}, {"interests", {"tech"}}, {"notifications", true}},
         {},
         [](PostsSettingsScreenTest &test) { test.toggle(QStringLiteral("notifications")); },
         Json{{"revision", 1}, {"interests", {"tech"}}, {"notifications", false}, {"expectedRevision", 1}}},
    };
    for (const Case &one : cases) {
        SCOPED_TRACE(one.name);
        // Clears what the case before has saved, so each starts from the seeded record alone.
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
        seedSettings(one.record);
        showScreen(one.categories);
        ASSERT_TRUE(screen->settings());
        EXPECT_EQ(screen->chips().size(), static_cast<qsizetype>(one.categories.size()));
        one.edit(*this);
        QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
        // The page closes itself after a successful save, so this wait also stands for the
        // service's acceptance.
        ASSERT_TRUE(processEventsUntil([&] { return closed(); }));
        const std::vector<Json> sent = bodiesOf(QStringLiteral("PATCH /api/posts/settings"));
        ASSERT_EQ(sent.size(), 1u);
        // The whole body is compared, so a key that was dropped, added or altered on the way fails
        // here.
        EXPECT_EQ(unordered(sent[0]), unordered(one.sent));
        window = {};
    }
}

TEST_F(PostsSettingsScreenTest, ASwitchShowsOnOnlyForTrueAndTheChosenChipsAreTinted)
{
    // Three kinds of value: a real true is on, the text "true" is off, and the absent "push" is
    // off.
    seedSettings(Json{{"revision", 2}, {"privateAccount", true}, {"notifications", "true"}, {"interests", {"travel"}}});
    showScreen();
    EXPECT_TRUE(screen->switchFor(QStringLiteral("privateAccount"))->value());
    EXPECT_FALSE(screen->switchFor(QStringLiteral("notifications"))->value());
    EXPECT_FALSE(screen->switchFor(QStringLiteral("push"))->value());
    EXPECT_TRUE(chip(QStringLiteral("Путешествия"))->isChecked());
    EXPECT_FALSE(chip(QStringLiteral("Общее"))->isChecked());
    EXPECT_GE(screen->saveButton()->height(), 46);
    EXPECT_FALSE(errorLabel()->isVisible());
    saveScreenshot(window.root.get(), QStringLiteral("posts_settings_light_400"));
    QScrollBar *bar = screen->findChild<QScrollArea *>()->verticalScrollBar();
    // The interests are at the bottom of the page, below what 760 px show, so the second picture
    // needs the scroll.
    bar->setValue(bar->maximum());
    settleEvents();
    saveScreenshot(window.root.get(), QStringLiteral("posts_settings_interests_light_400"));
}

TEST_F(PostsSettingsScreenTest, TheScreenAtEachWidthAndTheme)
{
    seedSettings(Json{{"revision", 2}, {"privateAccount", true}, {"push", true}, {"interests", {"tech"}}});
    // Three of the four looks; the light one at 400 px is saved by the test above.
    for (const auto &[width, theme] : {std::pair{400, "dark"}, std::pair{1200, "light"}, std::pair{1200, "dark"}}) {
        showScreen(offered(), QSize(width, 800), QString::fromLatin1(theme));
        ASSERT_TRUE(screen->settings());
        // The button is as wide as the panels' column and centred under
        // it (the column's scroll bar aside).
        const QRect save(screen->saveButton()->mapTo(window.root.get(), QPoint(0, 0)), screen->saveButton()->size());
        // At 400 px this gives 376; at 1200 px the column stops at 720, which gives 696.
        EXPECT_EQ(save.width(), std::min(width, 720) - 24);
        // QRect::center() rounds down for an even width: 376 px starting at 12 end at 387, and the
        // centre is 199, not 200. Hence the tolerance of 1.
        EXPECT_NEAR(save.center().x(), width / 2, 1);
        const int scrollBar = screen->findChild<QScrollArea *>()->verticalScrollBar()->width();
        // The scroll bar takes its width from the panels but not from the button, which matters at
        // 400 px; at 1200 px the limit of 720 applies first.
        EXPECT_EQ(screen->findChild<PostsPanel *>()->width(), std::min(width - scrollBar, 720) - 24);
        saveScreenshot(window.root.get(),
                       QStringLiteral("posts_settings_%1_%2").arg(QString::fromLatin1(theme)).arg(width));
        window = {};
    }
}

// Runs one save from press to refusal: the form locks at once, ignores presses while the answer is
// held, and afterwards is open again with the two edits made before the save.
TEST_F(PostsSettingsScreenTest, ASaveInFlightLocksTheFormAndARefusedOneKeepsTheEdits)
{
    seedSettings(Json{{"revision", 4}, {"interests", Json::array()}});
    showScreen();
    toggle(QStringLiteral("mentions"));
    QTest::mouseClick(chip(QStringLiteral("Технологии")), Qt::LeftButton);
    // Someone else saved meanwhile: the service refuses the stale revision.
    seedSettings(Json{{"revision", 5}});
    // Held so that the locked form can be pressed and pictured before the refusal comes in.
    fault(Json{{"route", "PATCH /api/posts/settings"}, {"afterRoute", true}, {"hold", true}});
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    EXPECT_EQ(screen->saveButton()->text(), QStringLiteral("Сохраняем…"));
    EXPECT_FALSE(screen->saveButton()->isEnabled());
    // Presses on a switch and on a chip during the save must leave both as they were; otherwise
    // the form would show edits that the sent record lacks.
    toggle(QStringLiteral("push"));
    EXPECT_FALSE(screen->switchFor(QStringLiteral("push"))->value());
    QTest::mouseClick(chip(QStringLiteral("Общее")), Qt::LeftButton);
    EXPECT_FALSE(chip(QStringLiteral("Общее"))->isChecked());
    saveScreenshot(window.root.get(), QStringLiteral("posts_settings_saving_light_400"));
    // The request has to be at the server before the release, or there would be no held answer to
    // let go.
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("PATCH /api/posts/settings")) == 1; }));
    control.post(QStringLiteral("/__test/release"));
    ASSERT_TRUE(processEventsUntil([&] { return !screen->saving(); }));
    settleEvents();
    EXPECT_FALSE(closed());
    EXPECT_EQ(screen->error(), QStringLiteral("Настройки изменились. Обновите страницу."));
    EXPECT_TRUE(errorLabel()->isVisible());
    // The two edits from before the save are still there, so the person does not have to make them
    // again.
    EXPECT_TRUE(screen->switchFor(QStringLiteral("mentions"))->value());
    EXPECT_TRUE(chip(QStringLiteral("Технологии"))->isChecked());
    EXPECT_TRUE(screen->saveButton()->isEnabled());
    EXPECT_EQ(screen->saveButton()->text(), QStringLiteral("Сохранить"));
    // A refusal is not followed by another attempt of the page's own.
    EXPECT_EQ(requestsTo(QStringLiteral("PATCH /api/posts/settings")), 1);
    // The newer record stands untouched: neither the switch nor the interest of the refused save
    // got into it.
    EXPECT_EQ(stored(), (Json{{"revision", 5}}));
}

TEST_F(PostsSettingsScreenTest, AFailedFirstLoadOffersARetryThatShowsTheFormWithoutTheError)
{
    fault(Json{{"route", "GET /api/posts/settings"}, {"status", 400}, {"body", Json{{"error", "Сервис недоступен"}}}});
    // Returns although nothing was loaded, since the wait inside also ends on an error.
    showScreen();
    ASSERT_FALSE(screen->settings());
    EXPECT_TRUE(screen->retryButton()->isVisible());
    EXPECT_EQ(screen->retryButton()->text(), QStringLiteral("Сервис недоступен"));
    // Without a record there is nothing to edit or send back whole, so saving is not offered.
    EXPECT_FALSE(screen->saveButton()->isVisible());
    saveScreenshot(window.root.get(), QStringLiteral("posts_settings_failed_light_400"));
    // The fault was spent on the first load, so this one is answered from the store.
    QTest::mouseClick(screen->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return screen->settings().has_value(); }));
    settleEvents();
    EXPECT_FALSE(screen->error());
    EXPECT_FALSE(errorLabel()->isVisible());
    EXPECT_TRUE(screen->saveButton()->isVisible());
}

TEST_F(PostsSettingsScreenTest, OfTwoLoadsSideBySideTheOlderAnswerNeverReplacesTheNewer)
{
    // A failed first load is needed to get the retry button, through which the test can start two
    // loads one after the other.
    fault(Json{{"route", "GET /api/posts/settings"}, {"status", 400}, {"body", Json{{"error", "Сервис недоступен"}}}});
    showScreen();
    seedSettings(Json{{"revision", 1}, {"push", true}});
    fault(Json{{"route", "GET /api/posts/settings"}, {"afterRoute", true}, {"hold", true}});
    QTest::mouseClick(screen->retryButton(), Qt::LeftButton);
    // Two requests: the failed one and the held retry. The newer record may be seeded only after
    // this, or the older load could read it too.
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("GET /api/posts/settings")) == 2; }));
    seedSettings(Json{{"revision", 2}, {"mentions", true}});
    // The button has to take a press while the first retry still waits; this second load is not
    // held and answers first.
    QTest::mouseClick(screen->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return screen->settings().has_value(); }));
    control.post(QStringLiteral("/__test/release"));
    ASSERT_TRUE(processEventsUntil([&] { return !screen->loading(); }));
    settleEvents();
    // The older answer would have brought revision 1 with "push" on and "mentions" off, so each of
    // the three checks would notice it.
    EXPECT_EQ(field(*screen->settings(), "revision")->get<int>(), 2);
    EXPECT_TRUE(screen->switchFor(QStringLiteral("mentions"))->value());
    EXPECT_FALSE(screen->switchFor(QStringLiteral("push"))->value());
}

TEST_F(PostsSettingsScreenTest, ReturningFromThePrivacyPageReloadsAndDropsUnsavedSwitches)
{
    seedSettings(Json{{"revision", 1}, {"interests", {"tech"}}});
    showScreen();
    // Two edits that are never saved: the switch will be lost in the reload, the chosen interest
    // will not.
    toggle(QStringLiteral("push"));
    QTest::mouseClick(chip(QStringLiteral("Общее")), Qt::LeftButton);
    QTest::mouseClick(screen->rowButton(QStringLiteral("posts-settings-privacy")), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return window.navigator->topRouteName() == QStringLiteral("posts/privacy"); }));
    // Ends the page change at once, so the test does not depend on how long the animation runs.
    window.navigator->finishTransition();
    // What the privacy page saved.
    seedSettings(Json{{"revision", 2}, {"privateAccount", true}, {"interests", {"travel"}}});
    ASSERT_TRUE(window.navigator->pop());
    window.navigator->finishTransition();
    // The page's first load, the privacy page's own, then the reload.
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("GET /api/posts/settings")) == 3; }));
    // The third request having arrived does not mean that it is answered. "privateAccount" is
    // missing from the first record, so its presence marks the reloaded one.
    ASSERT_TRUE(processEventsUntil([&] { return screen->settings() && field(*screen->settings(), "privateAccount"); }));
    settleEvents();
    EXPECT_FALSE(screen->switchFor(QStringLiteral("push"))->value());
    EXPECT_TRUE(screen->switchFor(QStringLiteral("privateAccount"))->value());
    // Switches are taken from the new record, but interests are joined: "tech" and the unsaved
    // "general" stay, and "travel" from the reload is added behind them.
    EXPECT_EQ(screen->interests(), (QStringList{QStringLiteral("tech"), QStringLiteral("general"), QStringLiteral("travel")}));
}

// The rows to other pages stay open while a save runs. A reload that lands
// meanwhile (the privacy page's return) shows the newer record but keeps
// the form locked, and the refused save's late answer then only says why:
// it never puts back the record it sent.
TEST_F(PostsSettingsScreenTest, AReloadDuringASaveKeepsTheFormLockedAndTheLateRefusalKeepsTheNewerRecord)
{
    seedSettings(Json{{"revision", 1}});
    showScreen();
    // The edit that the refused save will carry; the checks after the release look for it to make
    // sure it does not return.
    toggle(QStringLiteral("push"));
    // Someone else saved meanwhile: the service refuses the stale revision.
    seedSettings(Json{{"revision", 2}, {"mentions", true}});
    // Holding the refusal keeps the save open for the whole trip to the privacy page and back.
    fault(Json{{"route", "PATCH /api/posts/settings"}, {"afterRoute", true}, {"hold", true}});
    QTest::mouseClick(screen->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("PATCH /api/posts/settings")) == 1; }));
    QTest::mouseClick(screen->rowButton(QStringLiteral("posts-settings-privacy")), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return window.navigator->topRouteName() == QStringLiteral("posts/privacy"); }));
    window.navigator->finishTransition();
    ASSERT_TRUE(window.navigator->pop());
    window.navigator->finishTransition();
    // The page's first load, the privacy page's own, then the reload.
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("GET /api/posts/settings")) == 3; }));
    // The first load had revision 1, so revision 2 shows that the reload has landed. settings()
    // may be dereferenced here because showScreen() already waited for the first record.
    ASSERT_TRUE(processEventsUntil([&] { return !screen->loading() && field(*screen->settings(), "revision")->get<int>() == 2; }));
    settleEvents();
    // The end of a load must not unlock a form whose save is still unanswered; a second save could
    // otherwise start beside the first.
    EXPECT_TRUE(screen->saving());
    EXPECT_FALSE(screen->saveButton()->isEnabled());
    EXPECT_FALSE(screen->switchFor(QStringLiteral("mentions"))->isEnabled());
    // The switches already show the reloaded record, with "mentions" on and the unsaved "push"
    // gone, though they are locked.
    EXPECT_TRUE(screen->switchFor(QStringLiteral("mentions"))->value());
    EXPECT_FALSE(screen->switchFor(QStringLiteral("push"))->value());

    control.post(QStringLiteral("/__test/release"));
    ASSERT_TRUE(processEventsUntil([&] { return !screen->saving(); }));
    settleEvents();
    EXPECT_FALSE(closed());
    EXPECT_EQ(screen->error(), QStringLiteral("Настройки изменились. Обновите страницу."));
    EXPECT_TRUE(errorLabel()->isVisible());
    // Revision 2 with "push" off: putting back the sent record would have shown revision 1 with
    // "push" on.
    EXPECT_EQ(field(*screen->settings(), "revision")->get<int>(), 2);
    EXPECT_FALSE(screen->switchFor(QStringLiteral("push"))->value());
    EXPECT_TRUE(screen->switchFor(QStringLiteral("mentions"))->value());
    EXPECT_TRUE(screen->saveButton()->isEnabled());
    // The refused save has left the stored record as the other side wrote it.
    EXPECT_EQ(stored(), (Json{{"revision", 2}, {"mentions", true}}));
}

TEST_F(PostsSettingsScreenTest, HowTheFeedWorksOpensTheNoticeDialogAndItsAnswerChangesNothingHere)
{
    seedSettings(Json{{"revision", 1}});
    showScreen();
    // An unsaved edit as a marker: a reload after the dialog would turn this switch off again.
    toggle(QStringLiteral("mentions"));
    QTest::mouseClick(screen->rowButton(QStringLiteral("posts-settings-recommendations")), Qt::LeftButton);
    VelminaAlertDialog *dialog = nullptr;
    // The layer and the dialog are searched in each round, because the dialog may exist before it
    // is visible.
    ASSERT_TRUE(processEventsUntil([&] {
        OverlayLayer *layer = window.overlays->topLayer();
        dialog = layer ? layer->findChild<VelminaAlertDialog *>(QStringLiteral("posts-recommendations-dialog")) : nullptr;
        return dialog && dialog->isVisible();
    }));
    QTest::mouseClick(dialog->findChild<VelminaFilledButton *>(QStringLiteral("posts-recommendations-confirm")), Qt::LeftButton);
    // Waits for the layer to be gone altogether; from here on the dialog pointer must not be used.
    ASSERT_TRUE(processEventsUntil([&] { return !window.overlays->topLayer(); }));
    settleEvents();
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/posts/recommendations/read")), 1);
    // The single request is the page's first load: the acknowledgement is recorded by the service,
    // but the page does not read its record again.
    EXPECT_EQ(requestsTo(QStringLiteral("GET /api/posts/settings")), 1);
    EXPECT_TRUE(screen->switchFor(QStringLiteral("mentions"))->value());
    EXPECT_FALSE(closed());
}

} // namespace
} // namespace velmina::testing
