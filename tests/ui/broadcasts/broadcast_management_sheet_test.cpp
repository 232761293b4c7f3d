// The management sheet over the test server: each control sends its exact
// request (the runtime words, all three permissions, "banned": false), the
// sheet rebuilds from the broadcast the answer carries, the default
// permissions change only when the server took them, an unknown
// join-request mode sends nothing, and without a broadcast the sheet still
// opens with the broadcast's rows disabled.

#include "broadcast_sheet_fixture.h"

#include "ui/broadcasts/broadcast_management_sheet.h"
#include "ui/widgets/account_settings_row.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_switch.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

namespace velmina::testing {
namespace {

// Drives the sheet through the object names of its rows. A taken change makes the sheet build its
// rows again, so tests look a row up anew after each rebuild and use the builds() counter to tell
// when the answer has been worked in.
class ManagementSheetTest : public BroadcastSheetTest {
protected:
    // Opens the sheet without awaiting its task, because the test has to go on while the sheet is
    // up. The wait uses EXPECT, as a fatal assertion can't stand in a function that returns a
    // value; the result may thus be null, and tests that care check sheet afterwards.
    ChannelBroadcastManagementSheet *open()
    {
        spawnDetached(showChannelBroadcastManagementSheet(navigator, *state));
        EXPECT_TRUE(processEventsUntil([&] { return shown<ChannelBroadcastManagementSheet>(QStringLiteral("broadcast-management-sheet")); }));
        settleLayers();
        sheet = shown<ChannelBroadcastManagementSheet>(QStringLiteral("broadcast-management-sheet"));
        return sheet;
    }
    VelminaSwitchListTile *tile(const char *name) { return shown<VelminaSwitchListTile>(QString::fromLatin1(name)); }
    // Flips the switch and waits for the sheet to build again.
    void flip(const char *name)
    {
        // Read before the click: taken later, the count could already include the rebuild, and the
        // wait for a higher one would run out.
        const int before = sheet->builds();
        click(tile(name));
        // A fatal failure here leaves just this helper; the calling test carries on with its next
        // line.
        ASSERT_TRUE(rebuiltShowing(before, QString::fromLatin1(name))) << name;
    }
    // The sheet built again and shows the widget of that name: the rows of
    // a new build show once the loop has run.
    bool rebuiltShowing(int before, const QString &name)
    {
        return processEventsUntil([&] { return sheet->builds() > before && shown(name) != nullptr; });
    }
    // Reads the title from what the tile paints, taking the first text as the title. A missing
    // tile or one without text gives an empty string, so the caller's comparison fails and nothing
    // is dereferenced.
    QString tileTitle(const char *name)
    {
        VelminaSwitchListTile *t = tile(name);
        if (!t)
            return {};
        const QStringList texts = paintedTexts(t);
        return texts.isEmpty() ? QString() : texts.first();
    }
    // Turns null by itself when the sheet is destroyed, which lets a test ask after closing
    // whether the sheet is still there.
    QPointer<ChannelBroadcastManagementSheet> sheet;
};

TEST_F(ManagementSheetTest, EachSwitchSendsItsRuntimeWordAndTheSheetShowsWhatTheServerHolds)
{
    window();
    const QString id = goLive();
    ASSERT_FALSE(id.isEmpty());
    open();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(tileTitle("broadcast-manage-pause"), QStringLiteral("Приостановить эфир"));

    // Each line ties a switch to the word sent for turning it on, the word for turning it off, and
    // the field in the server's record that must follow.
    const struct {
        const char *tile;
        const char *on;
        const char *off;
        const char *field;
    } table[] = {
        {"broadcast-manage-pause", "pause", "resume", "paused"},
        {"broadcast-manage-hide-video", "hide_video", "show_video", "videoHidden"},
        {"broadcast-manage-mute-all", "mute_all", "unmute_all", "audioMuted"},
    };
    // Collects the words in the order of the clicks, to be matched with the requests at the end:
    // pause, hide_video, mute_all, then resume, show_video, unmute_all.
    std::vector<std::string> words;
    for (const auto &row : table) {
        flip(row.tile);
        EXPECT_TRUE(tile(row.tile)->control()->value()) << row.tile;
        EXPECT_TRUE(serverRecord(id)[row.field].get<bool>()) << row.field;
        words.push_back(row.on);
        // Wrapping one side in std::string makes this a comparison of text; two plain char
        // pointers would be compared by address.
        if (row.tile == std::string("broadcast-manage-pause")) {
            EXPECT_EQ(tileTitle(row.tile), QStringLiteral("Продолжить эфир"));
        }
    }
    // All three switches are on by now, so this pass shows that each one sends its opposite word
    // and clears its own field.
    for (const auto &row : table) {
        flip(row.tile);
        EXPECT_FALSE(tile(row.tile)->control()->value()) << row.tile;
        EXPECT_FALSE(serverRecord(id)[row.field].get<bool>()) << row.field;
        words.push_back(row.off);
    }
    const std::vector<Json> runtime = sent("channel_broadcast:runtime_control");
    // Six requests for six flips: a switch that sent twice would break the count, and the match by
    // index below relies on equal sizes.
    ASSERT_EQ(runtime.size(), words.size());
    for (size_t i = 0; i < words.size(); ++i)
        EXPECT_EQ(fieldsOf(runtime[i], id), (Json{{"action", words[i]}})) << i;
}

// The rename dialog opens over the sheet with the title's field: what is
// typed next goes on after the current title, with no click into the field.
TEST_F(ManagementSheetTest, TheRenameDialogTakesTheTypingAsItOpens)
{
    window();
    // Qt gives the keyboard focus to a widget in the active window, so without this the typed keys
    // might have no receiver.
    root->activateWindow();
    ASSERT_TRUE(processEventsUntil([&] { return root->isActiveWindow(); }));
    goLive();
    open();
    click(shown(QStringLiteral("broadcast-manage-rename")));
    ASSERT_TRUE(processEventsUntil([&] { return shown(QStringLiteral("broadcast-rename-field")) != nullptr; }));
    settleLayers();
    // The keys go to the window and not to the field, so they reach whichever widget holds the
    // focus. Sent to the field directly, they would arrive even if the dialog had failed to focus
    // it.
    for (const char key : {'x', 'y', 'z'})
        QTest::keyClick(root->windowHandle(), key);
    settleLayers();
    auto *field = shown<VelminaDialogTextField>(QStringLiteral("broadcast-rename-field"));
    ASSERT_NE(field, nullptr);
    // The old title followed by xyz also shows that the cursor stood at the end and that no text
    // was selected, as typing would have replaced a selection.
    EXPECT_EQ(field->text(), service().currentBroadcast()->title + QStringLiteral("xyz"));
}

TEST_F(ManagementSheetTest, RenameSendsTheTrimmedTitleAndABlankOrCancelledOneSendsNothing)
{
    window();
    const QString id = goLive();
    open();
    // One full round through the dialog: open, check the prefilled title, clear, type, press the
    // named button and wait for the field to go. The prefill check in each later round also proves
    // that the blank and the cancelled rounds left the title alone.
    const auto renameTo = [&](const QString &typed, const char *button) {
        click(shown(QStringLiteral("broadcast-manage-rename")));
        ASSERT_TRUE(processEventsUntil([&] { return shown(QStringLiteral("broadcast-rename-field")) != nullptr; }));
        settleLayers();
        auto *field = shown<VelminaDialogTextField>(QStringLiteral("broadcast-rename-field"));
        ASSERT_NE(field, nullptr);
        EXPECT_EQ(field->text(), service().currentBroadcast()->title) << "prefilled with the current title";
        // The field opens with the current title in it, so it is emptied first; otherwise the
        // typed text would be added to the old title.
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        typeInto(field, typed);
        click(shown(QString::fromLatin1(button)));
        settleLayers();
        // The next round finds the field by the same name, so this one must be gone or the old
        // dialog could be picked up.
        ASSERT_TRUE(processEventsUntil([&] { return shown(QStringLiteral("broadcast-rename-field")) == nullptr; }));
    };
    renameTo(QStringLiteral("   "), "broadcast-rename-save");
    renameTo(QStringLiteral("Другое"), "broadcast-rename-cancel");
    // Taken after the two rounds that should change nothing, so the wait below is for the rebuild
    // of the real rename.
    const int before = sheet->builds();
    renameTo(QStringLiteral("  Вечерний эфир  "), "broadcast-rename-save");
    ASSERT_TRUE(rebuiltShowing(before, QStringLiteral("broadcast-manage-rename")));
    const std::vector<Json> runtime = sent("channel_broadcast:runtime_control");
    // Counted after the last rename has been answered, so a request from either earlier round
    // would be in the list too.
    ASSERT_EQ(runtime.size(), 1u) << "a blank title and a cancelled one send nothing";
    EXPECT_EQ(fieldsOf(runtime[0], id), (Json{{"action", "rename"}, {"title", "Вечерний эфир"}}));
    EXPECT_EQ(readText(serverRecord(id), {"title"}), QStringLiteral("Вечерний эфир"));
    auto *row = shown<AccountSettingsRow>(QStringLiteral("broadcast-manage-rename"));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->descriptionLabel()->text(), QStringLiteral("Вечерний эфир"));
}

TEST_F(ManagementSheetTest, TheRenameFieldStopsAtOneHundredTwentyCharactersAnEmojiCountingAsOne)
{
    window();
    goLive();
    open();
    click(shown(QStringLiteral("broadcast-manage-rename")));
    ASSERT_TRUE(processEventsUntil([&] { return shown(QStringLiteral("broadcast-rename-field")) != nullptr; }));
    auto *field = shown<VelminaDialogTextField>(QStringLiteral("broadcast-rename-field"));
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Delete);
    const QString family = QStringLiteral("👨‍👩‍👧‍👦");
    // The family is one visible character made of four emoji and three joiners, 11 UTF-16 units.
    // So 119 of them plus "ab" is 121 characters but 1311 units; 120 characters fit and just the b
    // is cut. A limit counted in units would have cut far earlier. Inserting in one call also
    // checks that the limit holds for more than single keys.
    field->insertPlainText(family.repeated(119) + QStringLiteral("ab"));
    EXPECT_EQ(field->text(), family.repeated(119) + QStringLiteral("a"));
}

TEST_F(ManagementSheetTest, DefaultPermissionsGoWholeAndChangeOnlyWhenTheServerTookThem)
{
    window();
    const QString id = goLive();
    open();
    // The braces stand for microphone, camera and screen, in that order, as the requests below
    // confirm. Only the microphone is allowed at the start.
    EXPECT_EQ(sheet->defaultPermissions(), (ChannelBroadcastMediaPermissions{true, false, false}));
    flip("broadcast-manage-permission-camera");
    EXPECT_TRUE(tile("broadcast-manage-permission-camera")->control()->value());
    flip("broadcast-manage-permission-microphone");
    EXPECT_EQ(sheet->defaultPermissions(), (ChannelBroadcastMediaPermissions{false, true, false}));

    // Makes the test server refuse this kind of request; it has to be posted before the click that
    // is meant to be refused.
    control.post(QStringLiteral("/__test/broadcasts"), Json{{"refuse", "channel_broadcast:guest_permissions"}});
    const int before = sheet->builds();
    click(tile("broadcast-manage-permission-screen"));
    // A refusal brings no rebuild to wait for, so the message is the sign that the answer has
    // arrived. That is also why flip() can't be used for this click.
    ASSERT_TRUE(processEventsUntil([&] { return snack() == QStringLiteral("Сервер отклонил запрос"); }));
    EXPECT_EQ(sheet->builds(), before) << "a refusal rebuilds nothing";
    EXPECT_FALSE(tile("broadcast-manage-permission-screen")->control()->value());
    EXPECT_EQ(sheet->defaultPermissions(), (ChannelBroadcastMediaPermissions{false, true, false}));

    const std::vector<Json> asked = sent("channel_broadcast:guest_permissions");
    // The refused request counts as well: it was sent, just not taken.
    ASSERT_EQ(asked.size(), 3u);
    // Each request carries all three permissions, not just the changed one. The third still starts
    // from microphone off and camera on, the last state the server took, with the screen added.
    const Json expected[] = {
        Json{{"permissions", {{"microphone", true}, {"camera", true}, {"screen", false}}}},
        Json{{"permissions", {{"microphone", false}, {"camera", true}, {"screen", false}}}},
        Json{{"permissions", {{"microphone", false}, {"camera", true}, {"screen", true}}}},
    };
    for (size_t i = 0; i < asked.size(); ++i)
        EXPECT_EQ(fieldsOf(asked[i], id), expected[i]) << i;
    // The server still holds the second set, the same one the sheet shows.
    EXPECT_EQ(serverRecord(id)["guestPermissions"], (Json{{"microphone", false}, {"camera", true}, {"screen", false}}));
}

TEST_F(ManagementSheetTest, TheChosenJoinRequestModeGoesOutAndAnUnknownOneSendsNothing)
{
    window();
    const QString id = goLive();
    open();
    auto *requests = shown<AccountSettingsRow>(QStringLiteral("broadcast-manage-join-requests"));
    ASSERT_NE(requests, nullptr);
    EXPECT_EQ(requests->descriptionLabel()->text(), QStringLiteral("Показывать мини-плашку"));
    click(requests);
    ASSERT_TRUE(processEventsUntil([&] { return shown(QStringLiteral("broadcast-join-mode-menu")) != nullptr; }));
    settleLayers();
    auto *popup = shown<QAbstractButton>(QStringLiteral("broadcast-join-mode-popup"));
    // The menu marks the entry that matches the description read from the row above.
    EXPECT_TRUE(popup && popup->isChecked()) << "the current mode is marked";
    const int before = sheet->builds();
    click(shown(QStringLiteral("broadcast-join-mode-menu")));
    ASSERT_TRUE(rebuiltShowing(before, QStringLiteral("broadcast-manage-join-requests")));
    // The rebuild replaced the row, so the earlier pointer must not be used again.
    requests = shown<AccountSettingsRow>(QStringLiteral("broadcast-manage-join-requests"));
    EXPECT_EQ(requests->descriptionLabel()->text(), QStringLiteral("Только в меню участников"));
    std::vector<Json> asked = sent("channel_broadcast:join_request_settings");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(fieldsOf(asked[0], id), (Json{{"mode", "menu"}}));

    // A dismissed chooser sends nothing either.
    click(requests);
    // The wait can look for any entry of the chooser; nothing is chosen this time.
    ASSERT_TRUE(processEventsUntil([&] { return shown(QStringLiteral("broadcast-join-mode-off")) != nullptr; }));
    settleLayers();
    // The chooser is the top layer here, so this closes it and leaves the sheet beneath open.
    topLayer()->close();
    settleLayers();

    // The refusal is the task's own result, so it can be checked without the sheet. POPUP shows
    // that upper case is not accepted.
    for (const char *mode : {"sometimes", "", "POPUP"})
        EXPECT_EQ(runTask(service().setJoinRequestMode(QString::fromLatin1(mode))),
                  QStringLiteral("Неизвестный режим запросов")) << mode;
    runTask(service().setJoinRequestMode(QStringLiteral("off"))); // a barrier behind them
    asked = sent("channel_broadcast:join_request_settings");
    // One request from the menu choice and one from "off". Since "off" went out last and has been
    // answered, a request from the dismissed chooser or the wrong modes would have been counted
    // here.
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(fieldsOf(asked[1], id), (Json{{"mode", "off"}}));
}

TEST_F(ManagementSheetTest, CommentsSwitchAndLiftingABanSendTheirFieldsAndTheEmptyListShows)
{
    window();
    const QString id = goLive();
    // The ban is made through the service before the sheet opens, so the first build already has
    // someone to list. An empty result means there was no error.
    ASSERT_EQ(runTask(service().moderateComments(kBoris, true)), std::nullopt);
    open();
    EXPECT_EQ(shown(QStringLiteral("broadcast-manage-bans-empty")), nullptr);
    ASSERT_NE(shown(QStringLiteral("broadcast-manage-ban-") + kBoris), nullptr);

    flip("broadcast-manage-comments");
    EXPECT_FALSE(tile("broadcast-manage-comments")->control()->value());
    const int before = sheet->builds();
    click(shown(QStringLiteral("broadcast-manage-lift-") + kBoris));
    // The notice for an empty list can appear only once the lifted ban has left the list, so
    // waiting for it covers both the answer and the rebuild.
    EXPECT_TRUE(rebuiltShowing(before, QStringLiteral("broadcast-manage-bans-empty")));
    EXPECT_EQ(shown(QStringLiteral("broadcast-manage-ban-") + kBoris), nullptr);

    const std::vector<Json> comments = sent("channel_broadcast:comments_settings");
    ASSERT_EQ(comments.size(), 1u);
    EXPECT_EQ(fieldsOf(comments[0], id), (Json{{"enabled", false}}));
    const std::vector<Json> moderated = sent("channel_broadcast:comment_moderate");
    // The first of the two is the ban from the setup; lifting it from the sheet is the second,
    // hence index 1 below.
    ASSERT_EQ(moderated.size(), 2u);
    EXPECT_EQ(fieldsOf(moderated[1], id), (Json{{"userId", kBoris.toStdString()}, {"banned", false}}));
}

TEST_F(ManagementSheetTest, WithoutABroadcastTheSheetOpensDisabledAndAPermissionSwitchSendsNothing)
{
    window();
    // goLive() is left out on purpose of the case: the sheet has to cope with having no broadcast
    // at all.
    open();
    ASSERT_TRUE(sheet);
    for (const char *name : {"broadcast-manage-rename", "broadcast-manage-pause", "broadcast-manage-hide-video",
                             "broadcast-manage-mute-all", "broadcast-manage-join-requests", "broadcast-manage-comments"}) {
        QWidget *row = shown(QString::fromLatin1(name));
        ASSERT_NE(row, nullptr) << name;
        EXPECT_FALSE(row->isEnabled()) << name;
    }
    EXPECT_FALSE(tile("broadcast-manage-pause")->control()->value());
    EXPECT_TRUE(shown<AccountSettingsRow>(QStringLiteral("broadcast-manage-rename"))->descriptionLabel()->text().isEmpty());
    EXPECT_EQ(sheet->defaultPermissions(), (ChannelBroadcastMediaPermissions{true, false, false}));
    // Unlike the rows above, the permission switches stay enabled, so a click gets through and the
    // missing broadcast is reported by a message.
    EXPECT_TRUE(tile("broadcast-manage-permission-camera")->isEnabled());
    click(tile("broadcast-manage-permission-camera"));
    ASSERT_TRUE(processEventsUntil([&] { return snack() == QStringLiteral("Трансляция недоступна"); }));
    // The switch must not keep a position that nothing has accepted.
    EXPECT_FALSE(tile("broadcast-manage-permission-camera")->control()->value());
    EXPECT_TRUE(sent("channel_broadcast:guest_permissions").empty());
}

TEST_F(ManagementSheetTest, EscapeAtTheWindowClosesTheSheetAfterASwitchRebuiltItsRows)
{
    window();
    // The page under the sheet holds a button that can take the focus, as
    // the broadcast screen's header does.
    auto *page = new QWidget;
    auto *beneath = new QPushButton(QStringLiteral("Назад"), page);
    beneath->setObjectName(QStringLiteral("page-button"));
    // The push is awaited in a detached task so the test can go on while the page is up. The
    // navigator and page are parameters, since captures would be lost with the temporary lambda.
    spawnDetached([](Navigator *n, QWidget *p) -> QCoro::Task<> { (void)co_await n->push(p); }(navigator, page));
    navigator->finishTransition();
    // Taken with the page in place and the sheet not yet open, so a later difference means that
    // Escape also closed the page.
    const int depth = navigator->depth();
    root->activateWindow();
    ASSERT_TRUE(processEventsUntil([&] { return root->isActiveWindow(); }));
    goLive();
    open();
    ASSERT_TRUE(sheet);

    // A click on the pause switch gives it the focus; the answer rebuilds
    // the rows, and the focused one goes with the old build.
    const int before = sheet->builds();
    VelminaSwitchListTile *pause = tile("broadcast-manage-pause");
    ASSERT_TRUE(pause);
    // The click is sent to the window at the centre of the switch, in the root's coordinates. Qt
    // then finds the widget under that point itself and gives it the focus, as with a real press.
    QTest::mouseClick(root->windowHandle(), Qt::LeftButton, {}, pause->mapTo(root.get(), pause->rect().center()));
    ASSERT_TRUE(rebuiltShowing(before, QStringLiteral("broadcast-manage-pause")));
    ASSERT_TRUE(sheet->isOpen());
    QWidget *focus = QApplication::focusWidget();
    // When a focused widget is destroyed, the focus may move elsewhere, for instance to the button
    // on the page beneath. It has to stay inside an overlay layer, or the Escape sent below would
    // go to the page.
    EXPECT_TRUE(focus && OverlayLayer::enclosing(focus)) << "the focus left the sheet for "
                                                          << (focus ? focus->objectName().toStdString() : "nothing");

    QTest::keyClick(root->windowHandle(), Qt::Key_Escape);
    settleLayers();
    // The pointer is asked first, as closing may already have destroyed the sheet; being null then
    // counts as closed.
    EXPECT_TRUE(!sheet || !sheet->isOpen()) << "Escape left the sheet open";
    EXPECT_EQ(navigator->depth(), depth) << "the page under the sheet stays";
}

// The pictures without a broadcast have to come first, because goLive() changes the state for
// everything after it.
TEST_F(ManagementSheetTest, Pictures)
{
    for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
        for (const int width : {400, 1200}) {
            window({width, 860}, theme);
            open();
            saveScreenshot(root.get(), QStringLiteral("broadcast_management_none_%1_%2").arg(width).arg(theme));
            topLayer()->close();
            settleLayers();
        }
    }
    goLive();
    // One restricted user, so that the end of the sheet shows a filled list.
    ASSERT_EQ(runTask(service().moderateComments(kBoris, true)), std::nullopt);
    for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
        for (const int width : {400, 1200}) {
            window({width, 860}, theme);
            open();
            saveScreenshot(root.get(), QStringLiteral("broadcast_management_live_%1_%2").arg(width).arg(theme));
            // Scrolled to its end: the restricted users.
            if (auto *scroll = shown<QScrollArea>(QStringLiteral("broadcast-management-scroll"))) {
                // The range of the scroll bar depends on the window size, so its own maximum is
                // used and not a fixed offset.
                scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
                QCoreApplication::processEvents();
            }
            saveScreenshot(root.get(), QStringLiteral("broadcast_management_live_end_%1_%2").arg(width).arg(theme));
            // Closed and settled before the next size or theme, so each picture shows a newly
            // opened sheet and no second one lies under it.
            topLayer()->close();
            settleLayers();
        }
    }
}

} // namespace
} // namespace velmina::testing
