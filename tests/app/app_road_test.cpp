// The main road of the whole app, as a person takes it: the host's window and
// channel with the app library's entry in it, the seeded test server, and only
// presses and keys at points of the window. Each start of the app is a
// process of its own over the same data folder: this test starts this binary
// again for each run (the AppRun tests, which run only when started so).

#include "app/person_at_window.h"

#include "api/socket/socket_test_support.h"
#include "app_entry.h"
#include "channel/queued_messenger.h"
#include "desktop_integration.h"
#include "host_window.h"
#include "platform/messenger_pump.h"
#include "single_instance.h"
#include "state/app_state.h"
#include "state/chats/chats_state.h"
#include "state/sending/sending_state.h"
#include "ui/gate/auth_gate.h"
#include "startup/velmina_app.h"
#include "support/test_server.h"
#include "support/test_support.h"
#include "ui/auth/auth_input.h"
#include "ui/auth/login_screen.h"
#include "ui/message_list/message_list_view.h"
#include "ui/chats/chat_folder_bar.h"
#include "ui/chats/chat_rows_view.h"
#include "ui/chats/chats_tab.h"
#include "ui/layout/navigator.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/shell/main_shell.h"
#include "utils/clock.h"

#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtGui/QWindow>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollArea>
#include <algorithm>
#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

extern "C" int velmina_app_main(const VelminaHostContext *context);

namespace velmina::testing {
namespace {

const QString kBorisChat = QStringLiteral("6650a1f0c0ffee00000000c1");
const QString kTeamChat = QStringLiteral("6650a1f0c0ffee00000000c3");
// What the seeded server's Boris answers, in turn.
const QStringList kBorisReplies = {
    QStringLiteral("Привет! Получил твоё сообщение 👋"), QStringLiteral("Интересно, расскажи подробнее."),
    QStringLiteral("Sounds good to me!"), QStringLiteral("Согласен. Давай так и сделаем."),
    QStringLiteral("Сейчас посмотрю и отвечу.")};
const QString kWritten = QStringLiteral("Boris, this is Anna writing from the desktop");

// One start of the program, composed as the Linux host composes it.
class RunningApp {
public:
    // `autostart`: started by the system at sign-in ("--autostart").
    explicit RunningApp(bool autostart = false)
        : m_autostart(autostart)
        , m_pump(m_messenger)
        , m_window(m_clock, autostart)
        , m_desktop(m_messenger.host(), m_window, DesktopEnvironment::standard())
        , m_instance(m_clock, instanceSocketPath())
    {
    }

    // False when another start holds the instance or the app refuses to
    // start.
    bool start()
    {
        if (!QCoro::waitFor(m_instance.ensure({})))
            return false;
        m_instance.setReceiver([this](std::vector<std::string> received) {
            m_desktop.notifySecondInstance(std::move(received));
        });
        static const char *argv[] = {"Velmina", nullptr};
        static const char *autostartArgv[] = {"Velmina", "--autostart", nullptr};
        const VelminaHostContext context{m_autostart ? 2 : 1, m_autostart ? autostartArgv : argv, &m_messenger.app(),
                                         &m_window};
        return velmina_app_main(&context) == 0;
    }

    HostWindow &window() { return m_window; }

private:
    const bool m_autostart;
    SystemClock m_clock;
    channel::QueuedMessenger m_messenger;
    MessengerPump m_pump;
    HostWindow m_window;
    DesktopIntegration m_desktop;
    SingleInstance m_instance;
};

// What the window shows, read off its widgets.
template <typename T>
T *shown(QWidget &window)
{
    const auto all = window.findChildren<T *>();
    for (T *widget : all)
        if (widget->isVisible())
            return widget;
    return nullptr;
}

Navigator *rootNavigator(QWidget &window)
{
    auto *app = window.findChild<VelminaApp *>();
    return app ? app->navigator() : nullptr;
}

// The visible button on the page whose name, tip or text is one of `names`.
QAbstractButton *buttonNamed(QWidget *page, const QStringList &names)
{
    if (!page)
        return nullptr;
    const auto buttons = page->findChildren<QAbstractButton *>();
    for (QAbstractButton *button : buttons) {
        if (!button->isVisible())
            continue;
        for (const QString &name : names)
            if (button->accessibleName() == name || button->toolTip() == name || button->text() == name)
                return button;
    }
    return nullptr;
}

// The pages the app puts above the shell are passed by their own close or
// back control, each shot as it stands (`shot` and its number); answers how
// many there were.
int passPagesAboveTheShell(PersonAtWindow &person, int expected,
                           const QString &shot = QStringLiteral("03_page_above_shell"))
{
    Navigator *navigator = rootNavigator(person.window());
    int passed = 0;
    const QStringList names = {QStringLiteral("Закрыть"), QStringLiteral("Назад"), QStringLiteral("Close"),
                               QStringLiteral("Back")};
    for (; passed < expected; ++passed) {
        // The page has come in once it stands still and its close or back
        // control takes a press.
        QAbstractButton *close = nullptr;
        const bool arrived = processEventsUntil([&] {
            close = navigator->depth() > 1 && !navigator->isTransitioning() ? buttonNamed(navigator->top(), names)
                                                                             : nullptr;
            return close && person.reaches(close, person.pointOf(close));
        });
        person.shoot(shot + QStringLiteral("_%1").arg(passed + 1));
        if (!arrived) {
            ADD_FAILURE() << "no page with a close or back control came above the shell"
                          << (navigator->depth() > 1 ? " (the page on top has none)" : "");
            break;
        }
        const int depth = navigator->depth();
        person.click(close);
        EXPECT_TRUE(processEventsUntil([&] { return navigator->depth() < depth; })) << "the page did not close";
    }
    return passed;
}

ChatsTab *chatsTab(QWidget &window)
{
    auto *tab = shown<ChatsTab>(window);
    return tab && tab->rowsView()->isVisible() ? tab : nullptr;
}

// The window's point of a chat's row, when the row is in view.
std::optional<QPoint> rowPoint(PersonAtWindow &person, ChatsTab *tab, const QString &chatId)
{
    ChatRowsView *rows = tab->rowsView();
    const QRect rect = rows->rowRect(chatId);
    if (rect.isEmpty())
        return std::nullopt;
    const QRect inView = tab->list()->viewport()->rect();
    const QPoint center = rows->mapTo(tab->list()->viewport(), rect.center());
    if (!inView.contains(center))
        return std::nullopt;
    return person.pointOf(rows, rect.center());
}

ChatDetailScreen *openChat(QWidget &window, const QString &chatId)
{
    auto *screen = shown<ChatDetailScreen>(window);
    return screen && screen->selection().chatId == chatId ? screen : nullptr;
}

// The rows of the open chat whose read-out text holds one of the texts.
int rowsReading(const MessageListView *list, const QStringList &texts)
{
    int found = 0;
    for (int i = 0; i < static_cast<int>(list->rows().size()); ++i) {
        const QString read = list->rowAccessibleText(i);
        for (const QString &text : texts)
            if (read.contains(text)) {
                ++found;
                break;
            }
    }
    return found;
}

// Whether the row of the text is painted within the list's view.
bool paintedInView(const MessageListView *list, const QString &text)
{
    for (int i = 0; i < static_cast<int>(list->rows().size()); ++i)
        if (list->rowAccessibleText(i).contains(text))
            return list->rowRect(i).intersects(QRectF(list->viewport()->rect())) && list->rowsPaintedLastFrame() > 0;
    return false;
}

MainShell *shell(QWidget &window)
{
    return shown<MainShell>(window);
}

// The own message with the text as the app keeps it.
MessagePtr ownMessage(AppState &state, const QString &chatId, const QString &text, const MessageListView *list)
{
    for (const MessageListRow &row : list->rows())
        if (MessagePtr message = state.chats().messageInChat(chatId, row.key))
            if (message->content.value_or(QString()) == text)
                return message;
    return nullptr;
}

// Closes the window as the window's close button does, and waits until the
// app has put it away.
void closeWindow(QWidget &window)
{
    window.windowHandle()->close();
    processEventsUntil([&] { return !window.isVisible(); });
}

// The program's environment for one start: its own home, data and runtime
// folders, the server, and the language of the texts the road reads.
QProcessEnvironment runEnvironment(const QString &root, TestServer &server)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "HOME"}) {
        const QString folder = QDir(root).filePath(QString::fromLatin1(name).toLower());
        QDir().mkpath(folder);
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        env.insert(QString::fromLatin1(name), folder);
    }
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE", "APPDATA", "LOCALAPPDATA", "DBUS_SESSION_BUS_ADDRESS"})
        env.remove(QString::fromLatin1(name));
    env.insert(QStringLiteral("LANG"), QStringLiteral("ru_RU.UTF-8"));
    env.insert(QStringLiteral("VELMINA_API_ORIGIN"), server.origin());
    env.insert(QStringLiteral("VELMINA_EXTRA_CA"), server.caPath());
    env.insert(QStringLiteral("VELMINA_APP_RUN"), QStringLiteral("1"));
    return env;
}

// Starts this binary for one run of the app (the test `suite`.DISABLED_`run`);
// true when the run passed.
bool runApp(const QProcessEnvironment &env, const QString &run, const QString &suite = QStringLiteral("AppRun"))
{
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"), QStringLiteral("--gtest_filter=") + suite + QStringLiteral(".DISABLED_") + run});
    const bool finished = child.waitForFinished(240000);
    const QByteArray output = child.readAll();
    const bool passed = finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 &&
                        QFile::exists(QDir(env.value(QStringLiteral("HOME"))).filePath(run + QStringLiteral(".passed")));
    if (!passed) {
        if (!finished)
            child.kill();
        ADD_FAILURE() << run.toStdString() << " did not pass (" << (finished ? "exit status " : "timed out")
                      << (finished ? std::to_string(child.exitCode()) : std::string())
                      << (child.exitStatus() == QProcess::CrashExit ? ", crashed" : "") << "):\n"
                      << output.toStdString();
    }
    return passed;
}

// Marks this run as passed for the test that started it: the app may end
// the process itself when its window closes.
void markPassed(const QString &run)
{
    if (!::testing::Test::HasFailure())
        writeFile(QDir(qEnvironmentVariable("HOME")).filePath(run + QStringLiteral(".passed")), "1");
}

class AppRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariable("VELMINA_APP_RUN") != QLatin1String("1"))
            GTEST_SKIP() << "started by AppRoad only";
        ASSERT_TRUE(app.start());
        ASSERT_TRUE(processEventsUntil([&] { return app.window().isVisible(); }, 20000)) << "the window never showed";
        // The window manager activates a window that shows.
        app.window().windowHandle()->requestActivate();
    }

    RunningApp app;
    PersonAtWindow person{app.window()};
};

// First start: sign in by typing, pass what the app shows after sign-in, open
// chats by their rows, switch a folder by its chip, write to Boris and see
// his answer, close the window.
TEST_F(AppRun, DISABLED_FirstRun)
{
    QWidget &window = app.window();
    ASSERT_TRUE(processEventsUntil([&] { return shown<LoginScreen>(window) != nullptr; }, 20000))
        << "the sign-in screen never showed";
    LoginScreen *login = shown<LoginScreen>(window);
    QLineEdit *email = login->emailField()->edit();
    // A person waits for the form to stand still before clicking into it.
    EXPECT_TRUE(processEventsUntil([&] { return email->isVisible() && person.reaches(email, person.pointOf(email)); }))
        << "the e-mail field never became reachable";
    person.shoot(QStringLiteral("01_sign_in"));
    // The product has one name, in the title bar as on the page.
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Velmina для Windows"));
    const auto labels = login->findChildren<QLabel *>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](const QLabel *label) {
        return label->isVisible() && label->text() == QStringLiteral("Velmina");
    }));

    ASSERT_TRUE(person.click(email));
    person.type(QStringLiteral("anna@velmina.test"));
    ASSERT_EQ(email->text(), QStringLiteral("anna@velmina.test")) << "the typed keys did not reach the e-mail field";
    person.press(Qt::Key_Tab);
    person.type(QStringLiteral("velmina-test"));
    ASSERT_EQ(login->passwordField()->edit()->text(), QStringLiteral("velmina-test"));
    person.shoot(QStringLiteral("02_typed"));
    person.press(Qt::Key_Return);

    ASSERT_TRUE(processEventsUntil([&] { return shell(window) != nullptr; }, 20000)) << "sign-in never reached the shell";
    // What's new in this version, once for this account.
    EXPECT_EQ(passPagesAboveTheShell(person, 1), 1);

    ASSERT_TRUE(processEventsUntil([&] {
        ChatsTab *tab = chatsTab(window);
        return tab && rowPoint(person, tab, kTeamChat) && rowPoint(person, tab, kBorisChat);
    })) << "the chat list never showed the sample chats";
    ChatsTab *tab = chatsTab(window);
    person.shoot(QStringLiteral("04_chats"));

    // A folder chip switches the list to its folder and back: the sample
    // account has no channel.
    ChatFolderBar *folders = tab->folderBar();
    const auto chipPoint = [&](const char *folder) {
        const QRect chip = folders->chipRect(QString::fromLatin1(folder));
        return chip.isEmpty() ? std::optional<QPoint>() : person.pointOf(folders, chip.center());
    };
    ASSERT_TRUE(person.clickWhenSteady(folders, [&] { return chipPoint("channels"); }, "the channels chip"));
    EXPECT_TRUE(processEventsUntil([&] { return folders->selectedId() == QLatin1String("channels"); }))
        << "the chip's folder was not selected";
    EXPECT_TRUE(processEventsUntil([&] { return tab->rowsView()->rowRect(kBorisChat).isEmpty() &&
                                                tab->rowsView()->rowRect(kTeamChat).isEmpty(); }))
        << "the channels folder still lists the private chat and the group";
    person.shoot(QStringLiteral("05_channels_folder"));
    ASSERT_TRUE(person.clickWhenSteady(folders, [&] { return chipPoint("all"); }, "the all chip"));
    ASSERT_TRUE(processEventsUntil([&] { return folders->selectedId() == QLatin1String("all") &&
                                                rowPoint(person, tab, kTeamChat).has_value(); }));

    // The first row opens its chat.
    ASSERT_TRUE(person.clickWhenSteady(tab->rowsView(), [&] { return rowPoint(person, tab, kTeamChat); },
                                       "the first row"));
    ASSERT_TRUE(processEventsUntil([&] { return openChat(window, kTeamChat) != nullptr; }))
        << "a click on the first row opened nothing";
    person.shoot(QStringLiteral("06_first_chat"));

    // Boris's row, wherever it is in the list on this window.
    ASSERT_TRUE(person.clickWhenSteady(
        tab->rowsView(),
        [&]() -> std::optional<QPoint> {
            tab = chatsTab(window);
            return tab ? rowPoint(person, tab, kBorisChat) : std::nullopt;
        },
        "Boris's row"));
    ASSERT_TRUE(processEventsUntil([&] { return openChat(window, kBorisChat) != nullptr; }));
    ChatDetailScreen *chat = openChat(window, kBorisChat);
    MessageListView *list = chat->list();
    person.shoot(QStringLiteral("06b_boris_chat"));
    const bool historyShown =
        processEventsUntil([&] { return rowsReading(list, {QStringLiteral("Созвонимся вечером?")}) == 1; });
    person.shoot(QStringLiteral("06c_boris_history"));
    ASSERT_TRUE(historyShown)
        << "the chat's history never showed; the rows read: " << [&] {
               QStringList read;
               for (int i = 0; i < static_cast<int>(list->rows().size()); ++i)
                   read << list->rowAccessibleText(i);
               return read.join(QStringLiteral(" | ")).toStdString();
           }();

    // The composer has the keyboard when the chat opens.
    ASSERT_TRUE(processEventsUntil([&] { return qobject_cast<QPlainTextEdit *>(QApplication::focusWidget()); }))
        << "the composer did not take the keyboard";
    auto *composer = qobject_cast<QPlainTextEdit *>(QApplication::focusWidget());
    person.type(kWritten);
    ASSERT_EQ(composer->toPlainText(), kWritten);
    person.press(Qt::Key_Return);
    ASSERT_TRUE(processEventsUntil([&] { return composer->toPlainText().isEmpty(); })) << "Enter did not send";

    AppState &state = shell(window)->state();
    // The own bubble, and its mark once the server has the message.
    ASSERT_TRUE(processEventsUntil([&] { return paintedInView(list, kWritten); })) << "the own bubble is not shown";
    EXPECT_TRUE(processEventsUntil([&] {
        const MessagePtr own = ownMessage(state, kBorisChat, kWritten, list);
        return own && (own->deliveryState == LocalDeliveryState::sent || own->deliveryState == LocalDeliveryState::read);
    })) << "the own message never got its sent mark";
    person.shoot(QStringLiteral("07_sent"));

    // Boris answers within a few seconds; his answer is painted in the chat.
    EXPECT_TRUE(processEventsUntil([&] { return rowsReading(list, kBorisReplies) >= 1; }, 10000))
        << "Boris's answer never showed";
    for (const QString &reply : kBorisReplies) {
        if (rowsReading(list, {reply}))
            EXPECT_TRUE(processEventsUntil([&] { return paintedInView(list, reply); }));
    }
    person.shoot(QStringLiteral("08_answer"));

    EXPECT_TRUE(processEventsUntil([&] { return state.sending().outboxQueue().empty(); }));
    markPassed(QStringLiteral("FirstRun"));
    closeWindow(window);
}

// The next start over the same data: signed in on the chat list at once,
// nothing left to send, and the chat as it was.
TEST_F(AppRun, DISABLED_Restart)
{
    QWidget &window = app.window();
    ASSERT_TRUE(processEventsUntil([&] { return shell(window) != nullptr; }, 20000))
        << "the restart did not land signed in";
    EXPECT_EQ(shown<LoginScreen>(window), nullptr);
    ASSERT_TRUE(processEventsUntil([&] {
        ChatsTab *tab = chatsTab(window);
        return tab && rowPoint(person, tab, kBorisChat);
    }));
    person.shoot(QStringLiteral("09_restart"));
    AppState &state = shell(window)->state();
    EXPECT_TRUE(state.sending().outboxQueue().empty()) << "the outbox kept a sent message";
    EXPECT_EQ(rootNavigator(window)->depth(), 1) << "a page stands above the shell after the restart";
    markPassed(QStringLiteral("Restart"));
    closeWindow(window);
}

// A start with the system (--autostart), and a link handed to a later start
// brings the window forward with the link's page.
TEST(AppStartWithTheSystem, DISABLED_Autostart)
{
    if (qEnvironmentVariable("VELMINA_APP_RUN") != QLatin1String("1"))
        GTEST_SKIP() << "started by AppRoad only";
    RunningApp app(true);
    ASSERT_TRUE(app.start());
    QWidget &window = app.window();
    AuthGate *gate = nullptr;
    ASSERT_TRUE(processEventsUntil(
        [&] {
            gate = window.findChild<AuthGate *>();
            return gate && !gate->currentScreenName().isEmpty() &&
                   gate->currentScreenName() != QLatin1String("SplashScreen");
        },
        20000))
        << "the app never got past its splash";
    ASSERT_NE(window.findChild<VelminaApp *>(), nullptr) << "the root view is not in the window";
    // The window is shown at once for now: on Windows the host's frame
    // follows the app's view, and a view never shown keeps the frame hidden
    // on a normal start too.

    // The browser hands a link to a second start of the program: the
    // running app comes forward and opens it. The second start talks to this
    // one over the loop this test runs, so it is waited for without blocking.
    QProcess second;
    second.start(QStringLiteral(VELMINA_BINARY_DIR "/bin/Velmina"), {QStringLiteral("velmina://profile/boris")});
    ASSERT_TRUE(processEventsUntil([&] { return second.state() == QProcess::NotRunning; }, 20000))
        << "the second start did not end";
    EXPECT_EQ(second.exitCode(), 0) << second.readAll().toStdString();
    EXPECT_TRUE(processEventsUntil([&] { return window.isVisible(); })) << "the second start did not bring the window";
    ASSERT_TRUE(processEventsUntil([&] {
        Navigator *navigator = rootNavigator(window);
        return navigator && navigator->topRouteName() == QLatin1String("ProfileScreen");
    })) << "the second start's link did not open its page";
    PersonAtWindow person{window};
    EXPECT_EQ(passPagesAboveTheShell(person, 1, QStringLiteral("10_link_from_a_second_start")), 1);
    markPassed(QStringLiteral("Autostart"));
}

TEST(AppRoad, APersonSignsInWritesSeesTheAnswerAndComesBackSignedIn)
{
    TestServer server({QStringLiteral("--seed")});
    ASSERT_TRUE(server.ensureStarted());
    QTemporaryDir root;
    const QProcessEnvironment env = runEnvironment(root.path(), server);

    ASSERT_TRUE(runApp(env, QStringLiteral("FirstRun")));
    ServerControl control(server);
    const auto sent = [&] {
        int count = 0;
        for (const Json &body : control.receivedBodies(QStringLiteral("POST /api/messages")))
            count += readText(body, {"content"}) == kWritten;
        for (const Json &event : control.receivedEvents(QStringLiteral("send_message")))
            count += event.dump().find(kWritten.toStdString()) != std::string::npos;
        return count;
    };
    EXPECT_EQ(sent(), 1) << "the server did not receive the message exactly once";

    ASSERT_TRUE(runApp(env, QStringLiteral("Restart")));
    EXPECT_EQ(sent(), 1) << "the restart sent the message again";

    EXPECT_TRUE(runApp(env, QStringLiteral("Autostart"), QStringLiteral("AppStartWithTheSystem")));
}

} // namespace
} // namespace velmina::testing
