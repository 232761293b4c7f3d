// The shared status on screen against the test server: proposing from
// another user's line (the dialog's emoji and trimmed text), the partner's
// confirmation showing the pill, the own page accepting a proposal, several
// change events reloading once, and an unsupported server.

#include "ui/signed_in_window_test.h"

#include "api/duo_status_api.h"
#include "models/user.h"
#include "state/session/second_device.h"
#include "state/session/session_state.h"
#include "ui/chat_info/duo_status_line.h"
#include "ui/chat_info/duo_status_screen.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/velmina_dialog.h"

#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>

namespace velmina::testing {
namespace {

// Runs two sessions against one test server: Anna's, whose window holds the widget under test, and
// Boris's, a second device that proposes, reads and accepts through its own state. A test changes
// the shared status from one side, calls onDuoStatusChanged() itself where a reload is needed, and
// polls until the widgets follow. SetUp() resets the server before either account signs in, so
// each test builds the proposals it needs.
class DuoStatusTest : public SignedInWindowTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestServer::instance().ensureStarted());
        makeOnServer();
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
        signIn(kAnna, tokensFor(kAnna));
        makeWindow();
        overlays = new OverlayHost(&root, clock);
        boris = std::make_unique<SecondDevice>(clock);
        const Tokens t = tokensFor(kBoris);
        runTask(boris->state->session().activateAccount(User::make({.id = kBoris}), t.access, t.refresh));
    }
    void click(QWidget *widget)
    {
        // A failed ASSERT leaves this helper, not the calling test, which goes on to its next
        // line.
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        settle();
    }
    // Looks in the top layer at each call and gives null when there is no layer or no alert dialog
    // in it, so tests can poll it and needn't keep a pointer to a dialog that may close.
    VelminaAlertDialog *dialog()
    {
        OverlayLayer *layer = overlays->topLayer();
        return layer ? layer->findChild<VelminaAlertDialog *>() : nullptr;
    }
    QString snack() { return overlays->currentSnack() ? overlays->currentSnack()->text() : QString(); }
    // Searches all descendants by object name. Null means either no such name or a widget of
    // another type than T.
    template <typename T = QWidget>
    T *find(QWidget *in, const QString &name)
    {
        return in->findChild<T *>(name);
    }

    OverlayHost *overlays = nullptr;
    // A member of the derived class, so it is destroyed before anything the base fixture holds.
    std::unique_ptr<SecondDevice> boris;
};

TEST_F(DuoStatusTest, ProposedFromTheLineConfirmedByThePartner)
{
    auto *line = new DuoStatusProfileLine(*state, {.userId = kBoris, .displayName = QStringLiteral("Борис"), .canPropose = true});
    showPage(line, {400, 300});
    ASSERT_TRUE(processEventsUntil([&] { return find(line, QStringLiteral("duo-status-propose")) != nullptr; }));
    click(find(line, QStringLiteral("duo-status-propose")));
    ASSERT_TRUE(processEventsUntil([&] { return dialog() != nullptr; }));
    // The opening animation is ended first, so that the clicks meet the dialog at its final place.
    overlays->topLayer()->finishAnimation();
    click(find(dialog(), QStringLiteral("duo-emoji-4")));
    auto *field = find<QPlainTextEdit>(dialog(), QStringLiteral("duo-proposal-text"));
    ASSERT_NE(field, nullptr);
    field->setFocus();
    field->insertPlainText(QStringLiteral("  Утро  "));
    click(find(dialog(), QStringLiteral("duo-proposal-send")));
    ASSERT_TRUE(processEventsUntil([&] { return !snack().isEmpty(); }));
    // The name here is the displayName given to the line, while the pill at the end of the test
    // shows "Boris Petrov", which the line was never given.
    EXPECT_EQ(snack(), QStringLiteral("Предложение отправлено. Ждём, когда Борис подтвердит."));

    // Read through Boris's session, so the check covers what the server stored and not what Anna's
    // dialog believes it sent.
    const DuoStatusOverview his = runTask(boris->state->duoStatus().loadOverview());
    ASSERT_EQ(his.incoming.size(), 1);
    EXPECT_EQ(his.incoming.front().emoji, QStringLiteral("☕"));
    EXPECT_EQ(his.incoming.front().text, QStringLiteral("Утро")) << "sent trimmed";
    runTask(boris->state->duoStatus().accept(his.incoming.front().id));
    // What the socket's "duo_status:changed" does.
    state->session().onDuoStatusChanged();
    ASSERT_TRUE(processEventsUntil([&] { return find(line, QStringLiteral("duo-status-face")) != nullptr; }));
    EXPECT_EQ(find<QAbstractButton>(line, QStringLiteral("duo-status-face"))->text(), QStringLiteral("☕ Утро · Duo: Boris Petrov"));
}

TEST_F(DuoStatusTest, TheOwnPageAcceptsAProposalAndReloadsOncePerTurn)
{
    auto *screen = new DuoStatusScreen(*state);
    showPage(screen, {400, 820});
    ASSERT_TRUE(processEventsUntil([&] { return find(screen, QStringLiteral("duo-now")) != nullptr; }));
    EXPECT_EQ(find(screen, QStringLiteral("duo-incoming")), nullptr);

    // Empty emoji and text leave the choice to the defaults: the accepted status is expected to
    // show 💞 and "Вместе" below.
    runTask(boris->state->duoStatus().propose(kAnna, QString(), QString()));
    // Counted after the first load and before the events, so the difference is the reloads they
    // cause. No event loop runs between the two calls; the settle() further down gives a second
    // load time to show itself.
    const int before = screen->loads();
    state->session().onDuoStatusChanged();
    state->session().onDuoStatusChanged();
    ASSERT_TRUE(processEventsUntil([&] { return find(screen, QStringLiteral("duo-incoming-accept")) != nullptr; }));
    settle();
    EXPECT_EQ(screen->loads(), before + 1) << "two events before the next turn load once";

    click(find(screen, QStringLiteral("duo-incoming-accept")));
    // click() already settles, so the acceptance may be over by now: either it is still running or
    // its snack is up.
    EXPECT_TRUE(screen->busy() || !snack().isEmpty());
    ASSERT_TRUE(processEventsUntil([&] { return !screen->busy(); }));
    EXPECT_EQ(snack(), QStringLiteral("Vaz Edozar включён: Boris Petrov"));
    // Looked up again after the acceptance, as the earlier block may have been replaced by the
    // reload.
    QWidget *now = find(screen, QStringLiteral("duo-now"));
    ASSERT_NE(now, nullptr);
    QStringList texts;
    for (const QLabel *label : now->findChildren<QLabel *>())
        texts << label->text();
    EXPECT_TRUE(texts.contains(QStringLiteral("💞")) && texts.contains(QStringLiteral("Вместе"))
                && texts.contains(QStringLiteral("Duo: Boris Petrov")))
        << texts.join(u'|').toStdString();
    saveScreenshot(&root, QStringLiteral("duo_status_active_400_light"));
}

// "Изменить" opens the proposal with the shared status's text in its field
// and the keyboard there: typing goes on at the text's end, with no click.
TEST_F(DuoStatusTest, TheChangeTakesTheTypingAtTheTextsEnd)
{
    // The status is made active through the two states before the page exists, so its first load
    // already finds something to change.
    runTask(boris->state->duoStatus().propose(kAnna, QStringLiteral("☕"), QStringLiteral("Утро")));
    const DuoStatusOverview mine = runTask(state->duoStatus().loadOverview());
    ASSERT_EQ(mine.incoming.size(), 1);
    runTask(state->duoStatus().accept(mine.incoming.front().id));
    auto *screen = new DuoStatusScreen(*state);
    showPage(screen, {400, 820});
    root.activateWindow();
    // Key events follow the focus only in an active window.
    ASSERT_TRUE(processEventsUntil([&] { return root.isActiveWindow(); }));
    ASSERT_TRUE(processEventsUntil([&] { return find(screen, QStringLiteral("duo-change")) != nullptr; }));
    settle();
    click(find(screen, QStringLiteral("duo-change")));
    ASSERT_TRUE(processEventsUntil([&] { return dialog() != nullptr; }));
    overlays->topLayer()->finishAnimation();
    settle();
    // The keys go to the window, not to the field, so they arrive in the text only if the dialog
    // put the focus there. A cursor at the start would give "xyzУтро", and a selected text just
    // "xyz".
    for (const char key : {'x', 'y', 'z'})
        QTest::keyClick(root.windowHandle(), key);
    settle();
    auto *field = find<QPlainTextEdit>(dialog(), QStringLiteral("duo-proposal-text"));
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->toPlainText().toStdString(), "Утроxyz");
}

TEST_F(DuoStatusTest, AServerWithoutSharedStatuses)
{
    // Both reads fail with an empty 404: the one by user id, which the line needs, and the own
    // overview, which the page needs.
    control.post(QStringLiteral("/__test/fault"), Json{{"route", "/api/duo-status/user/:id"}, {"status", 404}, {"body", ""}, {"times", -1}});
    control.post(QStringLiteral("/__test/fault"), Json{{"route", "GET /api/duo-status/me"}, {"status", 404}, {"body", ""}, {"times", -1}});
    auto *holder = new QWidget;
    auto *column = new QVBoxLayout(holder);
    auto *line = new DuoStatusProfileLine(*state, {.userId = kBoris, .displayName = QStringLiteral("Борис"), .canPropose = true});
    auto *screen = new DuoStatusScreen(*state);
    column->addWidget(line);
    column->addWidget(screen);
    showPage(holder, {400, 820});
    ASSERT_TRUE(processEventsUntil([&] { return find(screen, QStringLiteral("duo-error")) != nullptr; }));
    EXPECT_EQ(find<QLabel>(screen, QStringLiteral("duo-error"))->text(), QStringLiteral("Сервер пока не поддерживает Vaz Edozar"));
    // The wait above ends with the page's error; this lets the line's own request finish too
    // before its state is checked.
    settle();
    EXPECT_FALSE(line->loaded());
    // canPropose is true here, so it is the failed load that keeps the line hidden.
    EXPECT_FALSE(line->isVisible()) << "no proposal to a server that has none";
}

} // namespace
} // namespace velmina::testing
