// The posts captcha dialog over a window, against the test server: a request
// refused as spam waits for it, a right code closes it and the request tells
// the person to repeat the action, "Позже" leaves the service's text, two
// refusals at once open one dialog, the field keeps 12 characters, a wrong
// code shows the check's text in the line kept for it, and a switch of
// account closes it unsent.

#include "state/session/app_state_test_support.h"

#include "state/posts/posts_api.h"
#include "state/sending/sending_state.h"
#include "ui/layout/overlay_host.h"
#include "ui/navigator_test_window.h"
#include "ui/posts/posts_captcha_dialog.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_states.h"

#include <QtTest/QTest>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

namespace velmina::testing {
namespace {

// The outcome of a request that runs beside the test. The test and the coroutine share it, so it
// lives until both have let go. `done` with an empty `text` means the request went through without
// an error.
struct Failure {
    bool done = false;
    QString text;
};

class PostsCaptchaDialogTest : public AppStateTest {
protected:
    void SetUp() override
    {
        makeOnServer();
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
        signInConnected(kAnna);
        const Json seeded = control.post(QStringLiteral("/__test/posts"),
                                         Json{{"userId", kAnna.toStdString()}, {"posts", Json::array({Json{{"text", "a"}}})}});
        post = QString::fromStdString(seeded["posts"][0]["id"].get<std::string>());
        // Switched on last, so the sign-in and the seeding above run without the captcha mode.
        control.post(QStringLiteral("/__test/captcha"), Json{{"userId", kAnna.toStdString()}, {"mode", "send"}});
    }
    void openWindow(QSize size = QSize(400, 700), const QString &theme = QStringLiteral("light"))
    {
        window = showNavigatorTestWindow(clock, size, theme);
    }
    // Needs `openWindow()` first: the root is read here, once, and the callback keeps it as a bare
    // pointer next to a reference to the state. A client must not start requests after its window
    // has been replaced.
    PostsApi client()
    {
        AppState &appState = *state;
        QWidget *root = window.root.get();
        return PostsApi(appState, [&appState, root] { return showPostsCaptchaDialog(root, appState); });
    }
    // A removal refused as spam, running beside the test.
    std::shared_ptr<Failure> removal(const PostsApi &api)
    {
        auto failure = std::make_shared<Failure>();
        // The request and the result come in as parameters because a coroutine keeps its
        // parameters in its own frame. Captures would sit in the lambda object, which is gone at
        // the end of this statement while the request is still running.
        spawnDetached([](QCoro::Task<Json> request, std::shared_ptr<Failure> into) -> QCoro::Task<> {
            try {
                co_await std::move(request);
            } catch (...) {
                into->text = postsErrorText(std::current_exception());
            }
            // Reached after success and after an error alike, and set after `text`, so a test that
            // has seen `done` reads the final text.
            into->done = true;
        }(api.request("DELETE", {{post}, {}}, Json{{"expectedRevision", 1}}), failure));
        return failure;
    }
    // Layers that are already closing are left out: a dialog on its way out is still a child of
    // its layer and would otherwise be counted as open.
    QList<PostsCaptchaDialog *> dialogs() const
    {
        QList<PostsCaptchaDialog *> open;
        for (OverlayLayer *layer : window.overlays->layers())
            if (!layer->isClosing())
                open += layer->findChildren<PostsCaptchaDialog *>();
        return open;
    }
    // Waits for exactly one visible dialog, so two at once time out here as none does. A timeout
    // is recorded as a failure but does not stop the test, and `value(0)` gives null for an empty
    // list, which is why callers assert the pointer.
    PostsCaptchaDialog *waitForDialog()
    {
        EXPECT_TRUE(processEventsUntil([&] { return dialogs().size() == 1 && dialogs()[0]->isVisible(); }));
        QCoreApplication::processEvents();
        return dialogs().value(0);
    }
    // Asks the server for the code of Anna's present challenge, so it has to be called after a
    // refusal has brought one about.
    QString code()
    {
        return QString::fromStdString(control.get(QStringLiteral("/__test/codes?userId=") + kAnna)["codes"]["captcha"].get<std::string>());
    }
    // The keys go to whatever holds the focus rather than to the code field by name, so typing
    // also checks that the dialog put the focus there.
    void type(const QString &text) { QTest::keyClicks(QApplication::focusWidget(), text); }

    QString post;
    NavigatorTestWindow window;
};

TEST_F(PostsCaptchaDialogTest, ARightCodeClosesTheDialogAndThePersonIsToldToRepeatTheAction)
{
    openWindow();
    const auto refused = removal(client());
    PostsCaptchaDialog *dialog = waitForDialog();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->picture()->isVisible());
    EXPECT_EQ(dialog->picture()->accessibleName(), QStringLiteral("Код проверки"));
    saveScreenshot(window.root.get(), QStringLiteral("posts_captcha_picture_light_400"));
    // The field has the focus at once: the person just types.
    type(code());
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return refused->done; }));
    // A right code does not repeat the refused removal: the request still ends with an error, and
    // its text asks the person to do it again.
    EXPECT_EQ(refused->text, QStringLiteral("Проверка пройдена. Повторите действие."));
    EXPECT_TRUE(dialogs().isEmpty());
    EXPECT_FALSE(state->sending().captchaChallenge());
}

TEST_F(PostsCaptchaDialogTest, LaterLeavesTheServicesTextAndTwoRefusalsOpenOneDialog)
{
    openWindow();
    const PostsApi api = client();
    const auto first = removal(api);
    PostsCaptchaDialog *dialog = waitForDialog();
    ASSERT_TRUE(dialog);
    const auto second = removal(api);
    // The second refusal ends at once with the service's text while the first is still waiting on
    // the dialog, so `first->done` has to be false below.
    ASSERT_TRUE(processEventsUntil([&] { return second->done; }));
    EXPECT_EQ(second->text, QStringLiteral("Подтвердите, что вы не робот"));
    EXPECT_EQ(dialogs().size(), 1);
    EXPECT_FALSE(first->done);

    QTest::mouseClick(dialog->laterButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return first->done; }));
    EXPECT_EQ(first->text, QStringLiteral("Подтвердите, что вы не робот"));
    // The flag went with the dialog: the next refusal asks again.
    const auto third = removal(api);
    EXPECT_TRUE(waitForDialog());
    // The third request is answered too, so that it does not outlive the window its dialog stands
    // on.
    QTest::mouseClick(dialogs()[0]->laterButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return third->done; }));
}

TEST_F(PostsCaptchaDialogTest, TheFieldKeepsTwelveCharactersAndAWrongCodeShowsTheChecksText)
{
    for (const char *theme : {"light", "dark"}) {
        for (const int width : {400, 1200}) {
            openWindow(QSize(width, 700), QString::fromLatin1(theme));
            const auto refused = removal(client());
            PostsCaptchaDialog *dialog = waitForDialog();
            ASSERT_TRUE(dialog);
            // Thirteen characters are typed: the last one, "c", finds the field full at twelve and
            // is dropped.
            type(QStringLiteral("0123456789abc"));
            EXPECT_EQ(dialog->codeField()->text(), QStringLiteral("0123456789ab"));
            // The check is held on the server: the dialog is busy meanwhile.
            control.post(QStringLiteral("/__test/socket/fault"), Json{{"event", "solve_captcha"}, {"hold", true},
                                                                      {"ack", Json::array({Json{{"success", false}, {"error", "Неверный код"}}})}});
            // Return in the field submits the code just as a press on the confirm button does.
            QTest::keyClick(dialog->codeField(), Qt::Key_Return);
            ASSERT_TRUE(processEventsUntil([&] { return dialog->busy(); }));
            EXPECT_EQ(dialog->confirmButton()->text(), QStringLiteral("Проверяем…"));
            EXPECT_FALSE(dialog->confirmButton()->isEnabled());
            EXPECT_FALSE(dialog->laterButton()->isEnabled());
            QCoreApplication::processEvents();
            saveScreenshot(window.root.get(), QStringLiteral("posts_captcha_busy_%1_%2").arg(QString::fromLatin1(theme)).arg(width));
            // Lets the prepared answer go. The refusal comes from the `ack` set above, so the
            // typed code does not have to be a wrong one for the server.
            control.post(QStringLiteral("/__test/socket/release"));
            ASSERT_TRUE(processEventsUntil([&] { return !dialog->busy(); }));
            EXPECT_EQ(dialog->error(), QStringLiteral("Неверный код"));
            QCoreApplication::processEvents();
            // The error takes the line kept for it: the body does not scroll.
            auto *body = window.overlays->topLayer()->findChild<QScrollArea *>();
            ASSERT_TRUE(body);
            EXPECT_FALSE(body->verticalScrollBar()->isVisible()) << theme << " " << width;
            saveScreenshot(window.root.get(), QStringLiteral("posts_captcha_wrong_code_%1_%2").arg(QString::fromLatin1(theme)).arg(width));
            // The request must end before the next pass replaces the window, because its callback
            // holds that window's root.
            QTest::mouseClick(dialog->laterButton(), Qt::LeftButton);
            ASSERT_TRUE(processEventsUntil([&] { return refused->done; }));
        }
    }
}

TEST_F(PostsCaptchaDialogTest, ASwitchOfAccountClosesTheDialogWithoutSendingTheCode)
{
    openWindow();
    const auto refused = removal(client());
    PostsCaptchaDialog *dialog = waitForDialog();
    ASSERT_TRUE(dialog);
    type(code());
    // The code is in the field but has not been submitted when the account changes.
    signIn(kBoris, tokensFor(kBoris));
    ASSERT_TRUE(processEventsUntil([&] { return dialogs().isEmpty() && refused->done; }));
    EXPECT_EQ(refused->text, QStringLiteral("Аккаунт изменился"));
    // The code could leave as a socket event or as an HTTP request, so both are counted.
    EXPECT_EQ(eventsReceived("solve_captcha"), 0);
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/security/captcha/solve")), 0);
}

} // namespace
} // namespace velmina::testing
