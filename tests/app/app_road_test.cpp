// The main road of the whole app, as a person takes it: the host's window and
// channel with the app library's entry in it, the seeded test server, and only
// presses and keys at points of the window. Each start of the app is a
// process of its own over the same data folder: this test starts this binary
// again for each run (the AppRun tests, which run only when started so).

#include "app/person_at_window.h"
#include "app/road_app_lock.h"
#include "app/road_audio.h"
#include "app/road_polls.h"
#include "app/road_channel_reader.h"
#include "app/road_greeting.h"
#include "app/road_gifts.h"
#include "app/road_sessions.h"
#include "app/road_camera.h"
#include "app/road_viewer_progress_transcript.h"
#include "app/road_composer_files.h"
#include "app/road_group_calls.h"
#include "app/road_broadcast_from_chat_info.h"
#include "app/road_broadcast_lifecycle_card.h"
#include "app/road_broadcast_questions_polls.h"
#include "app/road_broadcast_screen.h"
#include "app/road_chat_conveniences.h"
#include "app/road_quiet_hours.h"
#include "app/road_profiles.h"
#include "app/road_privacy_accounts.h"
#include "app/road_posts_comments.h"
#include "app/road_posts_drafts.h"
#include "app/road_leaving_editors.h"
#include "app/road_posts_editor.h"
#include "app/road_posts_feed.h"
#include "app/road_posts_profile.h"
#include "app/road_posts_shell.h"
#include "app/road_posts_links.h"
#include "app/road_profile_qr.h"
#include "app/road_settings_search.h"
#include "app/road_reactors.h"
#include "app/road_viewer.h"
#include "app/road_assistant.h"
#include "app/road_downloads_storage.h"
#include "app/road_sign_in_ways.h"
#include "app/road_recording.h"
#include "app/road_chatsearch.h"
#include "app/road_group_admin.h"
#include "app/road_send_preview.h"
#include "app/road_long_text_draft.h"
#include "app/road_folders_and_files.h"
#include "app/road_returning_to_the_app.h"
#include "app/road_rows.h"
#include "app/road_comments.h"
#include "app/road_contacts.h"
#include "app/road_new_chat.h"
#include "app/road_panels.h"
#include "app/road_media_bubbles.h"
#include "app/road_qr_sign_in.h"
#include "app/road_chat_info.h"
#include "app/road_chatactions.h"
#include "app/road_support.h"
#include "app/road_chat_look.h"
#include "app/road_bot_keyboard.h"
#include "app/road_note_editor.h"
#include "app/road_note_recordings.h"
#include "app/road_notebook.h"
#include "app/road_feature_demos.h"
#include "app/road_learning.h"
#include "app/road_sticker_workshop.h"
#include "app/road_stickers.h"
#include "app/road_stories.h"
#include "app/road_animated_emoji.h"
#include "app/road_appearance.h"
#include "app/road_calls.h"
#include "app/road_call_history.h"
#include "app/road_call_account_switch.h"
#include "app/road_group_call_screen_share.h"
#include "app/road_login_security.h"
#include "app/road_phone_account.h"
#include "app/road_email_change.h"
#include "app/road_album_download.h"
#include "app/road_tall_picture.h"
#include "app/road_video_trim.h"
#include "app/road_voice_notes_in_a_row.h"

#include "api/socket/socket_test_support.h"
#include "app_entry.h"
#include "channel/queued_messenger.h"
#include "desktop_integration.h"
#include "host_window.h"
#include "utils/app_paths.h"
#include "video_frames.h"
#include "platform/messenger_pump.h"
#include "single_instance.h"
#include "state/app_state.h"
#include "storage/local_chat_options.h"
#include "state/chats/chats_state.h"
#include "state/sending/sending_state.h"
#include "ui/gate/auth_gate.h"
#include "startup/velmina_app.h"
#include "support/test_server.h"
#include "support/test_support.h"
#include "support/ui_turn_watch.h"
#include "ui/auth/auth_input.h"
#include "ui/auth/login_screen.h"
#include "ui/bubbles/bubble_row_renderer.h"
#include "ui/message_list/message_list_view.h"
#include "state/chat_states/chat_states.h"
#include "state/folders/chat_folders_state.h"
#include "ui/chats/chat_folder_bar.h"
#include "ui/chats/chat_folders_screen.h"
#include "ui/chats/chats_header.h"
#include "ui/widgets/velmina_action_menu.h"
#include "ui/chats/chat_rows_view.h"
#include "ui/chats/chats_tab.h"
#include "ui/layout/navigator.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/chat/chat_detail_screen_state.h"
#include "ui/chat/chat_date_picker.h"
#include "ui/chat/chat_header.h"
#include "ui/chat/chat_restriction_states.h"
#include "ui/bubbles/bubble_layouter.h"
#include "ui/widgets/velmina_action_menu.h"
#include "ui/chat/message_action_popup.h"
#include "ui/chat/chat_detail_screen_state.h"
#include "ui/composer/forward_chat_picker.h"
#include "ui/composer/smart_record_action_button.h"
#include "ui/composer/message_text_field.h"
#include "ui/layout/overlay_host.h"
#include "state/messages/messages_state.h"
#include "ui/composer/smart_message_input.h"
#include "ui/shell/main_shell.h"
#include "ui/widgets/file_viewer_screen.h"
#include "road_quotes.h"
#include "app/road_voters_viewers.h"
#include "app/road_broadcast_start.h"
#include "app/road_cache_clear.h"
#include "app/road_live_banner.h"
#include "app/road_restricted_restart.h"
#include "app/road_large_account.h"
#include "app/road_worst_case.h"
#include "app/road_winter_look.h"
#include "app/road_tree_room.h"
#include "app/road_winter_games.h"
#include "app/road_winter_settings.h"
#include "utils/clock.h"

#include <QtCore/QDir>
#include <QtCore/QPointer>
#include <QtCore/QUrlQuery>
#include <csignal>
#include <set>
#include <sys/syscall.h>
#include <unistd.h>
#include <QtTest/QTest>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtGui/QClipboard>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslConfiguration>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QWindow>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <algorithm>
#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

extern "C" int velmina_app_main(const VelminaHostContext *context);

namespace velmina::testing {
namespace {

const QString kTeamChat = QStringLiteral("6650a1f0c0ffee00000000c3");
const QString kForwardComment = QStringLiteral("look at this");
// Dmitry's chat, with the seeded album of five and the GIF sticker.
const QString kDmitryChat = QStringLiteral("6650a1f0c0ffee00000000c2");
// The seeded channel that Emma runs and the sample user only reads.
const QString kNewsChannel = QStringLiteral("6650a1f0c0ffee00000000c4");
// What the seeded server's Boris answers, in turn.
const QStringList kBorisReplies = {
    QStringLiteral("Привет! Получил твоё сообщение 👋"), QStringLiteral("Интересно, расскажи подробнее."),
    QStringLiteral("Sounds good to me!"), QStringLiteral("Согласен. Давай так и сделаем."),
    QStringLiteral("Сейчас посмотрю и отвечу.")};
const QString kWritten = QStringLiteral("Boris, this is Anna writing from the desktop");
// A public channel the sample user is not in, and Boris's message naming it.
const QString kClubHandle = QStringLiteral("velmina_club");
const QString kClubMention = QStringLiteral("Заходи в канал @velmina_club");

// One start of the program, composed as the Linux host composes it.
class RunningApp {
public:
    // `autostart`: started by the system at sign-in ("--autostart").
    explicit RunningApp(bool autostart = false)
        : m_autostart(autostart)
        , m_pump(m_messenger)
        , m_window(m_clock, autostart)
        , m_desktop(m_messenger.host(), m_window, DesktopEnvironment::standard())
        , m_frames(m_messenger.host(), standardVideoFramePolicy(AppPaths::standard()))
        , m_instance(m_clock, instanceSocketPath())
    {
    }

    // False when another start holds the instance or the app refuses to
    // start.
    bool start()
    {
        // The start is measured, not held: a road is held from its sign-in.
        UiTurnWatch::ofApplication()->release();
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
    // Goes last: the window's pages tell whoever waits for them that they were
    // dismissed, and those waits resume on the next turn of the event loop,
    // which this start takes before it is gone, as the host does at exit.
    struct LastTurn {
        ~LastTurn() { QCoreApplication::sendPostedEvents(); }
    } m_lastTurn;
    const bool m_autostart;
    SystemClock m_clock;
    channel::QueuedMessenger m_messenger;
    MessengerPump m_pump;
    HostWindow m_window;
    DesktopIntegration m_desktop;
    VideoFrameService m_frames;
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
// Every run starts with the winter look's automatic start off, so that the
// season of the day the suite runs on never dresses the window; the winter
// road switches it on itself. A run again over the same folder keeps what
// the last one stored.
void startWithoutWinter(const QProcessEnvironment &env)
{
    const QString folder = QDir(env.value(QStringLiteral("XDG_DATA_HOME"))).filePath(QStringLiteral("ru.velmina/Velmina"));
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(QStringLiteral("preferences.json"));
    QFile file(path);
    if (file.exists())
        return;
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"({"winter_theme_enabled": false})");
}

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
    // The OpenGL driver's shader cache is the machine's, not the account's:
    // what the driver compiles on a machine (Qt's frame converter for a
    // video frame of a kind the players do not convert themselves, 80-85 ms
    // of the UI thread under software OpenGL, 11 ms cached) is compiled
    // once, and every later start finds it. A fresh home for each run would
    // pay that first time in every run.
    if (!env.contains(QStringLiteral("MESA_SHADER_CACHE_DIR")))
        env.insert(QStringLiteral("MESA_SHADER_CACHE_DIR"),
                   QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
                       + QStringLiteral("/mesa_shader_cache"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("ru_RU.UTF-8"));
    env.insert(QStringLiteral("VELMINA_API_ORIGIN"), server.origin());
    env.insert(QStringLiteral("VELMINA_EXTRA_CA"), server.caPath());
    env.insert(QStringLiteral("VELMINA_APP_RUN"), QStringLiteral("1"));
    env.insert(QStringLiteral("VELMINA_GENERATED_MEDIA"), QStringLiteral("1"));
    env.insert(QStringLiteral("VELMINA_ICE_SERVERS"), QStringLiteral("[]"));
    env.insert(QStringLiteral("VELMINA_SITE_ORIGIN"), server.origin());
    startWithoutWinter(env);
    return env;
}

// The frames in this binary of a stack the crash handler printed
// ("binary(+0x1f2e) [...]"), each named from the binary's symbols: a build
// without debug information still has them.
std::string namedFrames(const QString &binary, const QByteArray &output)
{
    const QByteArray lead = binary.toUtf8() + "(+";
    QStringList addresses;
    for (const QByteArray &line : output.split('\n'))
        if (line.startsWith(lead) && line.indexOf(')') > lead.size())
            addresses.push_back(QString::fromUtf8(line.mid(lead.size(), line.indexOf(')') - lead.size())));
    if (addresses.isEmpty())
        return {};
    QProcess names;
    names.start(QStringLiteral("addr2line"), QStringList{QStringLiteral("-f"), QStringLiteral("-C"), QStringLiteral("-s"),
                                                         QStringLiteral("-e"), binary} + addresses);
    if (!names.waitForFinished(30000))
        return {};
    return "\nwhere it stood:\n" + names.readAllStandardOutput().toStdString();
}

// The line that opens a run's closing note of its roads' longest turns.
constexpr char kTurnNote[] = "the UI thread's longest turn on each road:";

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
    if (!finished) {
        // A run that hangs says where: its main thread is made to abort, and
        // the crash handler names the test and prints the stack it stood in.
        syscall(SYS_tgkill, pid_t(child.processId()), pid_t(child.processId()), SIGABRT);
        child.waitForFinished(20000);
    }
    const QByteArray output = child.readAll();
    // The run's closing notes of its roads' longest UI-thread turns (one for
    // each group of roads it took), passed on whether it passed or not.
    for (qsizetype note = output.indexOf(kTurnNote); note >= 0; note = output.indexOf(kTurnNote, note + 1)) {
        qsizetype end = output.indexOf('\n', note);
        while (end >= 0 && output.mid(end + 1, 2) == "  ")
            end = output.indexOf('\n', end + 1);
        std::fprintf(stderr, "%s (%s)\n", output.mid(note, end < 0 ? -1 : end - note).constData(),
                     run.toUtf8().constData());
    }
    const bool passed = finished && child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 &&
                        QFile::exists(QDir(env.value(QStringLiteral("HOME"))).filePath(run + QStringLiteral(".passed")));
    if (!passed) {
        if (!finished)
            child.kill();
        ADD_FAILURE() << run.toStdString() << " did not pass (" << (finished ? "exit status " : "timed out")
                      << (finished ? std::to_string(child.exitCode()) : std::string())
                      << (child.exitStatus() == QProcess::CrashExit ? ", crashed" : "") << "):\n"
                      << output.toStdString() << (finished ? std::string() : namedFrames(child.program(), output));
    }
    return passed;
}

// Marks this run as passed for the test that started it: the app may end
// the process itself when its window closes.
// Two chats chosen by a hold and a click are pinned, then archived, from the
// selection bar; the snack bar's "Вернуть" brings them back. A custom folder
// is made on the folders screen with the team chat ticked.
void chatListActionsRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    ChatsTab *tab = chatsTab(window);
    ASSERT_TRUE(tab);
    const auto choose = [&] {
        ASSERT_TRUE(processEventsUntil([&] { return rowPoint(person, tab, kTeamChat).has_value(); }));
        ASSERT_TRUE(person.holdAt(*rowPoint(person, tab, kTeamChat), [&] { return tab->model().selecting(); }))
            << "a held row started no selection";
        ASSERT_TRUE(person.clickWhenSteady(tab->rowsView(), [&] { return rowPoint(person, tab, kServerChat); },
                                           "Boris's row in the selection"));
        ASSERT_EQ(tab->model().selection().size(), 2);
        QAbstractButton *actions = tab->header()->selectionActionsButton();
        ASSERT_TRUE(person.click(actions));
    };
    choose();
    person.shoot(QStringLiteral("09_two_chosen_menu"));
    ASSERT_TRUE(chooseInMenu(person, window, QStringLiteral("Закрепить")));
    EXPECT_TRUE(processEventsUntil([&] {
        return state.chats().chatById(kTeamChat)->isPinned && state.chats().chatById(kServerChat)->isPinned;
    })) << "the chosen chats were not pinned";
    ASSERT_TRUE(processEventsUntil([&] { return !tab->model().selecting(); })) << "the pinning kept the selection";

    choose();
    ASSERT_TRUE(chooseInMenu(person, window, QStringLiteral("В архив")));
    OverlayHost *host = OverlayHost::of(tab);
    ASSERT_TRUE(processEventsUntil([&] {
        return host->currentSnack() && host->currentSnack()->text() == QStringLiteral("В архиве чатов: 2");
    })) << "no undo offer for the archived chats";
    person.shoot(QStringLiteral("09b_archived_undo"));
    SnackBar *snack = host->currentSnack();
    person.clickAt(person.pointOf(snack, snack->actionRect().center()));
    EXPECT_TRUE(processEventsUntil([&] {
        return !state.chatStates().isArchived(kTeamChat) && !state.chatStates().isArchived(kServerChat);
    })) << "\"Вернуть\" did not bring the chats back";

    // The folders screen from the bar's settings button; a new folder.
    ChatFolderBar *bar = tab->folderBar();
    ASSERT_TRUE(person.clickWhenSteady(bar, [&] { return std::optional(person.pointOf(bar, bar->settingsRect().center())); },
                                       "the folder settings button"));
    ChatFoldersScreen *folders = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (folders = shown<ChatFoldersScreen>(window)) != nullptr; }))
        << "the folders screen did not open";
    person.shoot(QStringLiteral("09c_folders_screen"));
    ASSERT_TRUE(person.clickWhenSteady(folders->addButton(), [&] { return std::optional(person.pointOf(folders->addButton())); },
                                       "\"Добавить папку\""));
    CustomFolderEditScreen *editor = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (editor = shown<CustomFolderEditScreen>(window)) != nullptr; }));
    ASSERT_TRUE(processEventsUntil([&] { return editor->titleField()->hasFocus(); })) << "the title is not focused";
    person.type(QStringLiteral("Team"));
    FolderChatPicker *picker = editor->picker();
    const auto teamRow = [&]() -> std::optional<QPoint> {
        for (size_t i = 0; i < picker->chats().size(); ++i)
            if (picker->chats()[i]->id == kTeamChat)
                return person.pointOf(picker, picker->rowRect(static_cast<int>(i)).center());
        return std::nullopt;
    };
    ASSERT_TRUE(person.clickWhenSteady(picker, teamRow, "the team chat's box"));
    ASSERT_TRUE(picker->chosen().contains(kTeamChat));
    person.shoot(QStringLiteral("09d_new_folder"));
    QAbstractButton *done = editor->findChild<QAbstractButton *>(QStringLiteral("folder-done"));
    ASSERT_TRUE(done && person.click(done));
    EXPECT_TRUE(processEventsUntil([&] {
        const QList<ChatFolder> custom = state.folders().customChatFolders();
        return custom.size() == 1 && custom.front().title == QStringLiteral("Team") &&
               custom.front().chatIds == QStringList({kTeamChat});
    })) << "the new folder was not saved with the team chat";
    QWidget *back = folders->findChild<QWidget *>(QStringLiteral("folders-back"));
    ASSERT_TRUE(processEventsUntil([&] { return back->isVisible() && person.reaches(back, person.pointOf(back)); }));
    ASSERT_TRUE(person.click(back));
    EXPECT_TRUE(processEventsUntil([&] { return shown<ChatFoldersScreen>(window) == nullptr; }));
    EXPECT_TRUE(processEventsUntil([&] { return !bar->chipRect(state.folders().customChatFolders().front().folderId).isEmpty(); }))
        << "the new folder has no chip";
}

void markPassed(const QString &run)
{
    if (!::testing::Test::HasFailure())
        writeFile(QDir(qEnvironmentVariable("HOME")).filePath(run + QStringLiteral(".passed")), "1");
}

// A /__test/ switch of the run's own server, posted from inside the run
// (the road that started it waits for it to end).
bool switchServer(const QString &path, const Json &body)
{
    QNetworkAccessManager nam;
    QNetworkRequest request{QUrl(qEnvironmentVariable("VELMINA_API_ORIGIN") + path)};
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates(tls.caCertificates() +
                          QSslCertificate::fromPath(qEnvironmentVariable("VELMINA_EXTRA_CA"), QSsl::Pem));
    request.setSslConfiguration(tls);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    QNetworkReply *reply = nam.post(request, QByteArray::fromStdString(body.dump()));
    const bool answered = processEventsUntil([&] { return reply->isFinished(); }, 10000);
    const bool ok = answered && reply->error() == QNetworkReply::NoError;
    reply->abort();
    delete reply;
    return ok;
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
// Whether a photo row of the chat shows the seeded picture (an orange band
// over a green one) where its box is, as the window paints it.
bool photoPainted(ChatDetailScreen *chat)
{
    if (!chat)
        return false;
    MessageListView *list = chat->list();
    const QImage shot = list->viewport()->grab().toImage();
    const double ratio = shot.devicePixelRatio();
    const auto near = [](const QColor &a, int r, int g, int b) {
        return std::abs(a.red() - r) < 24 && std::abs(a.green() - g) < 24 && std::abs(a.blue() - b) < 24;
    };
    for (int i = 0; i < static_cast<int>(list->rows().size()); ++i) {
        const auto layout = chat->bubbles().layoutAt(i, list->rows()[static_cast<std::size_t>(i)], list->viewport()->width());
        if (!layout || layout->media.isEmpty())
            continue;
        const QRectF box = layout->media.translated(list->rowRect(i).topLeft());
        const auto at = [&](double fy) {
            return shot.pixelColor(QPointF(box.center().x() * ratio, (box.top() + box.height() * fy) * ratio).toPoint());
        };
        if (near(at(0.25), 230, 120, 20) && near(at(0.75), 30, 140, 90))
            return true;
    }
    return false;
}

// The colour the window paints at a point of the chat's list.
QColor paintedAt(ChatDetailScreen *chat, QPointF local)
{
    const QImage shot = chat->list()->viewport()->grab().toImage();
    return shot.pixelColor((local * shot.devicePixelRatio()).toPoint());
}

bool nearColour(const QColor &a, int r, int g, int b)
{
    return std::abs(a.red() - r) < 24 && std::abs(a.green() - g) < 24 && std::abs(a.blue() - b) < 24;
}

// The laid-out row of the chat that holds media parts of this kind, and
// where it stands in the list's viewport.
struct MediaRowOnScreen {
    std::shared_ptr<const BubbleRowLayout> layout;
    QPointF at;
};
std::optional<MediaRowOnScreen> mediaRow(ChatDetailScreen *chat, const std::function<bool(const BubbleRowLayout &)> &is)
{
    if (!chat)
        return std::nullopt;
    MessageListView *list = chat->list();
    for (int i = 0; i < static_cast<int>(list->rows().size()); ++i) {
        const auto layout = chat->bubbles().layoutAt(i, list->rows()[static_cast<std::size_t>(i)], list->viewport()->width());
        if (layout && is(*layout))
            return MediaRowOnScreen{layout, list->rowRect(i).topLeft()};
    }
    return std::nullopt;
}

// A road a signed-in run takes: it starts and ends on the chat list.
using Road = void (*)(PersonAtWindow &, QWidget &, AppState &);
struct NamedRoad {
    const char *name;
    Road road;
};
#define NAMED_ROAD(road) NamedRoad{#road, road}

// Takes each road in turn; true when all were passed (the first failure ends
// it). Each road's UI-thread turns are measured on its own, and held to the
// budget when the watch holds (but for those not held yet,
// `UiTurnWatch::notYetHeld`); the closing note gives each one's longest
// turn, marking those over the budget.
bool takeRoads(PersonAtWindow &person, QWidget &window, AppState &state, const std::vector<NamedRoad> &roads)
{
    UiTurnWatch *watch = UiTurnWatch::ofApplication();
    QStringList note;
    bool passed = true;
    for (const NamedRoad &road : roads) {
        watch->restart();
        if (UiTurnWatch::notYetHeld(QLatin1String(road.name)))
            watch->release();
        road.road(person, window, state);
        const UiTurnWatch::Turn turn = watch->longest();
        EXPECT_FALSE(watch->overBudget()) << road.name << " kept the UI thread " << turn.ms << " ms in one turn ("
                                          << turn.clockMs << " ms by the clock): " << turn.what.toStdString();
        note << QStringLiteral("  %1: %2 ms, %3 ms by the clock (%4)%5")
                    .arg(QLatin1String(road.name))
                    .arg(turn.ms)
                    .arg(turn.clockMs)
                    .arg(turn.what, turn.ms > UiTurnWatch::kBudgetMs ? QStringLiteral(" over the budget") : QString());
        if (::testing::Test::HasFatalFailure()) {
            passed = false;
            break;
        }
    }
    std::fprintf(stderr, "%s\n%s\n", kTurnNote, note.join(u'\n').toUtf8().constData());
    return passed;
}

// Signs in through the form and waits for the sample chats: where a
// signed-in run begins.
void signInToTheChatList(PersonAtWindow &person, QWidget &window)
{
    signInThroughTheForm(person, window);
    if (::testing::Test::HasFatalFailure())
        return;
    EXPECT_EQ(passPagesAboveTheShell(person, 1), 1);
    ASSERT_TRUE(processEventsUntil([&] {
        ChatsTab *tab = chatsTab(window);
        return tab && rowPoint(person, tab, kTeamChat) && rowPoint(person, tab, kServerChat);
    })) << "the chat list never showed the sample chats";
}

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
        return tab && rowPoint(person, tab, kTeamChat) && rowPoint(person, tab, kServerChat);
    })) << "the chat list never showed the sample chats";
    ChatsTab *tab = chatsTab(window);
    person.shoot(QStringLiteral("04_chats"));

    // A folder chip switches the list to its folder and back: the channels
    // folder holds only the channel the sample account reads.
    ChatFolderBar *folders = tab->folderBar();
    const auto chipPoint = [&](const char *folder) {
        const QRect chip = folders->chipRect(QString::fromLatin1(folder));
        return chip.isEmpty() ? std::optional<QPoint>() : person.pointOf(folders, chip.center());
    };
    ASSERT_TRUE(person.clickWhenSteady(folders, [&] { return chipPoint("channels"); }, "the channels chip"));
    EXPECT_TRUE(processEventsUntil([&] { return folders->selectedId() == QLatin1String("channels"); }))
        << "the chip's folder was not selected";
    EXPECT_TRUE(processEventsUntil([&] { return tab->rowsView()->rowRect(kServerChat).isEmpty() &&
                                                tab->rowsView()->rowRect(kTeamChat).isEmpty(); }))
        << "the channels folder still lists the private chat and the group";
    ASSERT_TRUE(processEventsUntil([&] { return rowPoint(person, tab, kNewsChannel).has_value(); }))
        << "the channels folder does not list the channel";
    person.shoot(QStringLiteral("05_channels_folder"));

    // The channel opens by its row. Its reader may not write there: the
    // read-only bar stands where the composer would, under the posts.
    ASSERT_TRUE(person.clickWhenSteady(tab->rowsView(), [&] { return rowPoint(person, tab, kNewsChannel); },
                                       "the channel's row"));
    ASSERT_TRUE(processEventsUntil([&] { return openChat(window, kNewsChannel) != nullptr; }))
        << "a click on the channel's row opened nothing";
    ChatDetailScreen *channel = openChat(window, kNewsChannel);
    EXPECT_TRUE(processEventsUntil([&] {
        return rowsReading(channel->list(), {QStringLiteral("Скоро: папки чатов и новые темы оформления.")}) == 1;
    })) << "the channel's posts never showed";
    // A reader gets the channel's search and sound buttons instead.
    QWidget *readerBar = channel->channelActions();
    EXPECT_TRUE(processEventsUntil(
        [&] { return readerBar->isVisible() && person.reaches(readerBar, person.pointOf(readerBar)); }))
        << "the reader's bar is not shown where the composer would be";
    EXPECT_EQ(channel->header()->titleLabel()->text(), QStringLiteral("Новости Velmina"));
    EXPECT_FALSE(channel->messageInput()->isVisible()) << "the reader is offered a composer";
    person.shoot(QStringLiteral("05b_channel_reader"));
    ASSERT_TRUE(person.clickWhenSteady(folders, [&] { return chipPoint("all"); }, "the all chip"));
    ASSERT_TRUE(processEventsUntil([&] { return folders->selectedId() == QLatin1String("all") &&
                                                rowPoint(person, tab, kTeamChat).has_value(); }));

    // The first row opens its chat.
    ASSERT_TRUE(person.clickWhenSteady(tab->rowsView(), [&] { return rowPoint(person, tab, kTeamChat); },
                                       "the first row"));
    ASSERT_TRUE(processEventsUntil([&] { return openChat(window, kTeamChat) != nullptr; }))
        << "a click on the first row opened nothing";
    person.shoot(QStringLiteral("06_first_chat"));
    // The seeded photo of the team chat shows its picture, both bands.
    EXPECT_TRUE(processEventsUntil([&] { return photoPainted(openChat(window, kTeamChat)); }, 15000))
        << "the team chat's photo never showed its picture";
    person.shoot(QStringLiteral("06a_first_chat_photo"));
    // A tap on the photo opens it in the viewer, which Escape closes.
    const auto shownViewer = [&]() -> FileViewerScreen * {
        for (FileViewerScreen *screen : window.findChildren<FileViewerScreen *>())
            if (screen->isVisible() && !screen->isClosing())
                return screen;
        return nullptr;
    };
    {
        ChatDetailScreen *team = openChat(window, kTeamChat);
        ASSERT_TRUE(team);
        ASSERT_TRUE(person.clickWhenSteady(
            team->list()->viewport(),
            [&]() -> std::optional<QPoint> {
                const auto row = mediaRow(team, [](const BubbleRowLayout &l) {
                    return !l.media.isEmpty() && l.mediaParts.tiles.empty();
                });
                if (!row)
                    return std::nullopt;
                const QPoint local = row->layout->media.translated(row->at).center().toPoint();
                if (!team->list()->viewport()->rect().contains(local))
                    return std::nullopt;
                return person.pointOf(team->list()->viewport(), local);
            },
            "the team chat's photo"));
        ASSERT_TRUE(processEventsUntil([&] { return shownViewer() != nullptr; })) << "a tap on the photo opened no viewer";
        // Both of the photo's bands are painted in the viewer.
        const auto viewerShowsPhoto = [&] {
            FileViewerScreen *shown = shownViewer();
            if (!shown)
                return false;
            const QImage shot = shown->grab().toImage().convertToFormat(QImage::Format_RGB32);
            int top = 0, bottom = 0;
            for (int y = 0; y < shot.height(); y += 4)
                for (int x = 0; x < shot.width(); x += 4) {
                    const QColor c = shot.pixelColor(x, y);
                    top += nearColour(c, 230, 120, 20);
                    bottom += nearColour(c, 30, 140, 90);
                }
            return top > 20 && bottom > 20;
        };
        EXPECT_TRUE(processEventsUntil(viewerShowsPhoto, 15000)) << "the viewer never showed the photo";
        person.shoot(QStringLiteral("06a_first_chat_photo_viewer"));
        person.press(Qt::Key_Escape);
        ASSERT_TRUE(processEventsUntil([&] { return shownViewer() == nullptr; })) << "Escape did not close the viewer";
    }

    // Dmitry's chat: the album of five shows four tiles in their colours,
    // the GIF sticker moves through its two frames, and a tile opens the
    // viewer, which Escape closes.
    ASSERT_TRUE(person.clickWhenSteady(
        tab->rowsView(),
        [&]() -> std::optional<QPoint> {
            tab = chatsTab(window);
            return tab ? rowPoint(person, tab, kDmitryChat) : std::nullopt;
        },
        "Dmitry's row"));
    ASSERT_TRUE(processEventsUntil([&] { return openChat(window, kDmitryChat) != nullptr; }));
    ChatDetailScreen *dmitry = openChat(window, kDmitryChat);
    const auto album = [&] {
        return mediaRow(dmitry, [](const BubbleRowLayout &l) { return l.mediaParts.tiles.size() == 4; });
    };
    EXPECT_TRUE(processEventsUntil([&] {
        const auto row = album();
        if (!row)
            return false;
        const QRectF first = row->layout->mediaParts.tiles[0].rect.translated(row->at);
        return nearColour(paintedAt(dmitry, {first.center().x(), first.top() + first.height() * 0.25}), 200, 40, 40) &&
               nearColour(paintedAt(dmitry, {first.center().x(), first.top() + first.height() * 0.75}), 240, 200, 60);
    }, 15000)) << "the album's first tile never showed its picture";
    if (const auto row = album()) {
        EXPECT_EQ(row->layout->mediaParts.tiles[3].moreLabel, QStringLiteral("+1"));
    }
    const auto stickerColour = [&]() -> std::optional<int> {
        const auto row = mediaRow(dmitry, [](const BubbleRowLayout &l) { return l.mediaParts.sticker; });
        if (!row)
            return std::nullopt;
        const QColor seen = paintedAt(dmitry, row->layout->media.translated(row->at).center());
        return nearColour(seen, 240, 60, 60) ? std::optional(0) : nearColour(seen, 60, 200, 90) ? std::optional(1) : std::nullopt;
    };
    std::set<int> frames;
    EXPECT_TRUE(processEventsUntil([&] {
        if (const auto frame = stickerColour())
            frames.insert(*frame);
        return frames.size() == 2;
    }, 15000)) << "the sticker never showed both of its frames";
    person.shoot(QStringLiteral("06d_album_and_sticker"));
    ASSERT_TRUE(person.clickWhenSteady(
        dmitry->list()->viewport(),
        [&]() -> std::optional<QPoint> {
            const auto row = album();
            if (!row)
                return std::nullopt;
            const QPointF local = row->layout->mediaParts.tiles[1].rect.translated(row->at).center();
            if (!dmitry->list()->viewport()->rect().contains(local.toPoint()))
                return std::nullopt;
            return person.pointOf(dmitry->list()->viewport(), local.toPoint());
        },
        "the album's second tile"));
    const auto viewer = [&]() -> FileViewerScreen * {
        for (FileViewerScreen *screen : window.findChildren<FileViewerScreen *>())
            if (screen->isVisible() && !screen->isClosing())
                return screen;
        return nullptr;
    };
    ASSERT_TRUE(processEventsUntil([&] { return viewer() != nullptr; })) << "a tile opened no viewer";
    EXPECT_EQ(viewer()->title(), QStringLiteral("seed-album-2.png"));
    person.shoot(QStringLiteral("06e_album_viewer"));
    person.press(Qt::Key_Escape);
    EXPECT_TRUE(processEventsUntil([&] { return viewer() == nullptr; })) << "Escape did not close the viewer";

    // Boris's row, wherever it is in the list on this window.
    ASSERT_TRUE(person.clickWhenSteady(
        tab->rowsView(),
        [&]() -> std::optional<QPoint> {
            tab = chatsTab(window);
            return tab ? rowPoint(person, tab, kServerChat) : std::nullopt;
        },
        "Boris's row"));
    ASSERT_TRUE(processEventsUntil([&] { return openChat(window, kServerChat) != nullptr; }));
    ChatDetailScreen *chat = openChat(window, kServerChat);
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
        const MessagePtr own = ownMessage(state, kServerChat, kWritten, list);
        return own && (own->deliveryState == LocalDeliveryState::sent || own->deliveryState == LocalDeliveryState::read);
    })) << "the own message never got its sent mark";
    person.shoot(QStringLiteral("07_sent"));

    // Boris answers within a few seconds; his answer is painted in the chat.
    EXPECT_TRUE(processEventsUntil([&] { return rowsReading(list, kBorisReplies) >= 1; }, 10000))
        << "Boris's answer never showed";
    for (const QString &reply : kBorisReplies) {
        if (rowsReading(list, {reply})) {
            EXPECT_TRUE(processEventsUntil([&] { return paintedInView(list, reply); }));
        }
    }
    person.shoot(QStringLiteral("08_answer"));

    // A right click on the own bubble opens its actions over the chat; the
    // fire among the quick reactions becomes the user's reaction.
    MessagePtr own;
    ASSERT_TRUE(processEventsUntil([&] {
        for (int i = 0; i < static_cast<int>(list->rows().size()) && !own; ++i)
            if (const BubbleRow *row = chat->bubbles().rowAt(i);
                row && row->inputs.message && row->inputs.message->content.value_or(QString()) == kWritten &&
                !row->inputs.message->id.startsWith(QStringLiteral("temp_")))
                own = row->inputs.message;
        return own != nullptr;
    })) << "the own message is not in the list";
    const auto ownBubble = [&]() -> std::optional<QPoint> {
        list->layoutNow();
        for (int i = 0; i < static_cast<int>(list->rows().size()); ++i) {
            const BubbleRow *row = chat->bubbles().rowAt(i);
            if (!row || !row->inputs.message || row->inputs.message->id != own->id)
                continue;
            const auto layout = chat->bubbles().layoutAt(i, list->rows()[std::size_t(i)], list->viewport()->width());
            const QRect visible = list->viewport()->rect();
            const QPoint local = (list->rowRect(i).topLeft() + layout->bubble.center()).toPoint();
            if (!visible.contains(local))
                return std::nullopt;
            return person.pointOf(list->viewport(), local);
        }
        return std::nullopt;
    };
    const auto popup = [&]() -> MessageActionPopup * {
        OverlayLayer *top = OverlayHost::of(chat) ? OverlayHost::of(chat)->topLayer() : nullptr;
        return top ? qobject_cast<MessageActionPopup *>(top->content()) : nullptr;
    };
    ASSERT_TRUE(processEventsUntil([&] { return ownBubble().has_value(); })) << "the own bubble is not on screen";
    {
        const QPoint at = *ownBubble();
        QWidget *target = person.widgetAt(at);
        ASSERT_TRUE(target);
        QTest::mouseClick(target, Qt::RightButton, {}, target->mapFrom(&window, at));
    }
    ASSERT_TRUE(processEventsUntil([&] { return popup() != nullptr; })) << "a right click opened no actions";
    person.shoot(QStringLiteral("08b_message_actions"));
    MessageActionReactions *bar = popup()->reactions();
    const int fire = static_cast<int>(messageActionQuickReactions().indexOf(QStringLiteral("🔥")));
    ASSERT_TRUE(person.clickWhenSteady(
        bar, [&]() -> std::optional<QPoint> {
            return popup() ? std::optional(person.pointOf(bar, bar->cells()[std::size_t(fire)].center().toPoint()))
                           : std::nullopt;
        },
        "the fire reaction"));
    EXPECT_TRUE(processEventsUntil([&] { return state.messages().ownReactionOf(own->id) == QStringLiteral("🔥"); }))
        << "the reaction did not become the user's";
    EXPECT_TRUE(processEventsUntil([&] { return popup() == nullptr; })) << "the actions stayed open";

    // The header names the chat and says how the peer is.
    ChatHeader *header = chat->header();
    EXPECT_TRUE(person.reaches(header->titleLabel(), person.pointOf(header->titleLabel())))
        << "the header's title lies under something";
    EXPECT_EQ(header->titleLabel()->text(), state.chats().chatTitle(state.chats().chatById(kServerChat).get()));
    EXPECT_FALSE(header->subtitle()->text().isEmpty()) << "the header says nothing of the peer";
    person.shoot(QStringLiteral("08c_header"));

    // The own message pinned from its actions shows in the header's pinned
    // bar.
    ASSERT_TRUE(processEventsUntil([&] { return ownBubble().has_value(); }));
    {
        const QPoint at = *ownBubble();
        QWidget *target = person.widgetAt(at);
        ASSERT_TRUE(target);
        QTest::mouseClick(target, Qt::RightButton, {}, target->mapFrom(&window, at));
    }
    ASSERT_TRUE(processEventsUntil([&] { return popup() != nullptr; })) << "a right click opened no actions";
    const auto itemPoint = [&](const QString &label) -> std::optional<QPoint> {
        if (!popup())
            return std::nullopt;
        for (MessageActionItem *item : popup()->items())
            if (item->label() == label && item->isVisible())
                return person.pointOf(item);
        return std::nullopt;
    };
    MessageActionItem *pinItem = nullptr;
    for (MessageActionItem *item : popup()->items())
        if (item->label() == QStringLiteral("Закрепить"))
            pinItem = item;
    ASSERT_TRUE(pinItem) << "the actions offer no pin";
    ASSERT_TRUE(person.clickWhenSteady(pinItem, [&] { return itemPoint(QStringLiteral("Закрепить")); }, "Закрепить"));
    ASSERT_TRUE(processEventsUntil([&] { return header->slot() == ChatHeader::Slot::pinned; }, 10000))
        << "the pinned message did not show in the header";
    EXPECT_EQ(header->pinnedText()->text(), kWritten);
    person.shoot(QStringLiteral("08d_pinned_bar"));

    // "К началу" from the header's menu brings the first message into view.
    const QString firstText = QStringLiteral("Привет, Борис! Как дела?");
    const auto menuRow = [&](const QString &label) -> QAbstractButton * {
        OverlayLayer *top = OverlayHost::of(chat) ? OverlayHost::of(chat)->topLayer() : nullptr;
        auto *pane = top ? top->findChild<GlassMenuPane *>() : nullptr;
        if (pane)
            for (QAbstractButton *row : pane->rows())
                if (row->text() == label && row->isVisible())
                    return row;
        return nullptr;
    };
    // Opens the header's menu and clicks its row; `shot` names a picture
    // of the open menu.
    const auto chooseInMenu = [&](const QString &label, const QString &shot = {}) {
        if (!person.clickWhenSteady(header->menuButton(), [&] { return std::optional(person.pointOf(header->menuButton())); },
                                    "the header's menu"))
            return false;
        if (!processEventsUntil([&] { return menuRow(label) != nullptr; })) {
            ADD_FAILURE() << "the menu shows no \"" << label.toStdString() << '"';
            return false;
        }
        if (!shot.isEmpty())
            person.shoot(shot);
        return person.clickWhenSteady(
            menuRow(label),
            [&]() -> std::optional<QPoint> {
                QAbstractButton *row = menuRow(label);
                return row ? std::optional(person.pointOf(row)) : std::nullopt;
            },
            label.toStdString().c_str());
    };
    // A flash lasts 2.4 s of the app's clock, and a wait on loaded cores
    // may look less often than that: each message is noted as it flashes,
    // and a step looks among those its own action brought.
    std::vector<MessagePtr> flashed;
    const QObject flashWatch;
    QObject::connect(&chat->screenState().history(), &ChatPageHistory::changed, &flashWatch, [&] {
        const std::optional<QString> id = chat->screenState().history().highlightedMessageId();
        if (const MessagePtr message = id ? state.chats().messageInChat(kServerChat, *id) : nullptr)
            flashed.push_back(message);
    });
    const auto highlighted = [&](const QString &text) {
        return std::any_of(flashed.begin(), flashed.end(),
                           [&](const MessagePtr &message) { return message->content.value_or(QString()) == text; });
    };
    ASSERT_TRUE(chooseInMenu(QStringLiteral("К началу"), QStringLiteral("08e_header_menu")));
    EXPECT_TRUE(processEventsUntil([&] { return highlighted(firstText) && paintedInView(list, firstText); }, 10000))
        << "the first message was not brought into view";
    person.shoot(QStringLiteral("08f_beginning"));

    // "Календарь" from the same menu: the person picks today (the day of
    // these messages) on its cell and goes there with Enter; the chat
    // jumps to that day's message and the calendar closes. The beginning's
    // highlight goes first, so that the one checked is the calendar's.
    ASSERT_TRUE(processEventsUntil([&] { return !chat->screenState().history().highlightedMessageId(); }, 10000))
        << "the beginning's highlight stayed";
    ASSERT_TRUE(chooseInMenu(QStringLiteral("Календарь")));
    const auto datePicker = [&]() -> ChatDatePicker * {
        OverlayLayer *top = OverlayHost::of(chat) ? OverlayHost::of(chat)->topLayer() : nullptr;
        auto *picker = top ? top->findChild<ChatDatePicker *>() : nullptr;
        return picker && picker->isVisible() ? picker : nullptr;
    };
    ASSERT_TRUE(processEventsUntil([&] { return datePicker() != nullptr; }, 10000)) << "the calendar did not open";
    // The day of the chat's newest message, one the road wrote: today,
    // unless the road has just gone past midnight, and the calendar offers
    // only days with messages.
    const MessagePtr newest = state.chats().latestVisibleMessage(kServerChat);
    ASSERT_TRUE(newest) << "the chat has no message";
    const QDate today = QDateTime::fromMSecsSinceEpoch(newest->createdAt.millis()).date();
    ASSERT_TRUE(datePicker()->offers(today)) << "the calendar does not offer the day of the road's messages";
    ASSERT_TRUE(person.clickWhenSteady(
        datePicker(),
        [&]() -> std::optional<QPoint> {
            ChatDatePicker *picker = datePicker();
            const QRect cell = picker ? picker->dayRect(today) : QRect();
            return cell.isEmpty() ? std::nullopt : std::optional(person.pointOf(picker, cell.center()));
        },
        "today's cell"));
    ASSERT_TRUE(processEventsUntil([&] { return datePicker() && datePicker()->selected() == today; }))
        << "the click on today's cell chose no day";
    person.shoot(QStringLiteral("08f_calendar"));
    flashed.clear();
    person.press(Qt::Key_Return);
    const auto highlightedOfToday = [&]() -> MessagePtr {
        const auto found = std::find_if(flashed.rbegin(), flashed.rend(), [&](const MessagePtr &message) {
            return QDateTime::fromMSecsSinceEpoch(message->createdAt.millis()).date() == today;
        });
        return found == flashed.rend() ? nullptr : *found;
    };
    EXPECT_TRUE(processEventsUntil([&] {
        const MessagePtr message = highlightedOfToday();
        return !datePicker() && message && paintedInView(list, message->content.value_or(QString()));
    }, 10000)) << "Enter in the calendar did not close it and bring today's message into view";
    EXPECT_EQ(datePicker(), nullptr) << "the calendar stayed open";
    person.shoot(QStringLiteral("08f_date_jump"));

    // A tap on the pinned bar goes back to the pinned message.
    flashed.clear();
    ASSERT_TRUE(person.clickWhenSteady(
        header->pinnedBar(), [&] { return std::optional(person.pointOf(header->pinnedBar(), QPoint(40, 21))); },
        "the pinned bar"));
    EXPECT_TRUE(processEventsUntil([&] { return highlighted(kWritten) && paintedInView(list, kWritten); }, 10000))
        << "the pinned bar's tap did not bring the pinned message into view";
    person.shoot(QStringLiteral("08g_pinned_jump"));

    // Ctrl+O opens the file picker; the person types the photo's path there
    // and the photo goes out into the chat.
    const QString photoPath = QDir(qEnvironmentVariable("HOME")).filePath(QStringLiteral("road_photo.png"));
    {
        QImage photo(320, 200, QImage::Format_RGB32);
        photo.fill(QColor(230, 120, 20));
        ASSERT_TRUE(photo.save(photoPath, "PNG"));
    }
    // The person clicks into the composer first.
    ASSERT_TRUE(person.click(chat->composerField()));
    ASSERT_TRUE(processEventsUntil([&] { return QApplication::focusWidget() == static_cast<QWidget *>(chat->composerField()); }));
    // The server keeps the upload's answer until the overlay was seen.
    ASSERT_TRUE(switchServer(QStringLiteral("/__test/fault"),
                             Json{{"route", "POST /api/upload"}, {"afterRoute", true}, {"hold", true}}));
    person.press(Qt::Key_O, Qt::ControlModifier);
    QPointer<QFileDialog> filePicker;
    ASSERT_TRUE(processEventsUntil([&] {
        filePicker = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        return filePicker && filePicker->isVisible() && filePicker->windowHandle() && filePicker->windowHandle()->isExposed();
    })) << "Ctrl+O opened no file picker";
    {
        PersonAtWindow atPicker(*filePicker);
        atPicker.shoot(QStringLiteral("08c_file_picker"));
        atPicker.type(photoPath);
        atPicker.shoot(QStringLiteral("08c_file_picker_typed"));
        atPicker.press(Qt::Key_Return);
        // A completion list that took the first Return lets the second through.
        if (!processEventsUntil([&] { return !filePicker || !filePicker->isVisible(); }, 1500))
            atPicker.press(Qt::Key_Return);
        ASSERT_TRUE(processEventsUntil([&] { return !filePicker || !filePicker->isVisible(); }, 3000))
            << "the picker stayed open";
        // The window manager gives the window back its activation.
        window.windowHandle()->requestActivate();
    }
    // The photo opens full screen first; the person sends it from there.
    ASSERT_TRUE(sendThroughPreview(person, chat, QStringLiteral("08c_send_preview")));
    // While it uploads, the photo's bubble shows the upload overlay with
    // its cancel button.
    const auto uploading = [&] {
        list->layoutNow();
        return mediaRow(chat, [](const BubbleRowLayout &layout) {
                   return std::any_of(layout.targets.begin(), layout.targets.end(), [](const auto &target) {
                       return target.first == QStringLiteral("upload-cancel");
                   });
               }).has_value();
    };
    EXPECT_TRUE(processEventsUntil(uploading, 20000)) << "the uploading photo shows no upload overlay";
    person.shoot(QStringLiteral("08d_photo_uploading"));
    // The overlay shows before the upload reaches the server.
    ASSERT_TRUE(releaseWhenHeld(QStringLiteral("POST /api/upload")));
    EXPECT_TRUE(processEventsUntil([&] { return !uploading(); }, 20000)) << "the upload overlay stayed after the upload";
    // The own photos the chat shows, sent (not echoes); photos sent close
    // together share one album row, so each of its pictures counts.
    const auto ownPhotos = [&] {
        int count = 0;
        for (int i = 0; i < static_cast<int>(list->rows().size()); ++i)
            if (const BubbleRow *row = chat->bubbles().rowAt(i); row && row->inputs.message) {
                const std::vector<MessagePtr> pictures =
                    row->inputs.album.empty() ? std::vector<MessagePtr>{row->inputs.message} : row->inputs.album;
                for (const MessagePtr &message : pictures)
                    count += !message->id.startsWith(QStringLiteral("temp_")) && message->type == u"image" &&
                             message->sender && message->sender->id == state.currentUserId();
            }
        return count;
    };
    EXPECT_TRUE(processEventsUntil([&] { return ownPhotos() == 1; }, 20000))
        << "the picked photo never showed in the chat";
    person.shoot(QStringLiteral("08d_picked_photo"));

    // A picture copied elsewhere goes out by Ctrl+V in the composer.
    {
        QImage copied(240, 160, QImage::Format_RGB32);
        copied.fill(QColor(40, 90, 200));
        QGuiApplication::clipboard()->setImage(copied);
    }
    ASSERT_TRUE(person.click(chat->composerField()));
    ASSERT_TRUE(processEventsUntil([&] { return QApplication::focusWidget() == static_cast<QWidget *>(chat->composerField()); }));
    person.press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(processEventsUntil([&] { return ownPhotos() == 2; }, 20000))
        << "the pasted picture never showed in the chat";
    person.shoot(QStringLiteral("08d_pasted_photo"));

    // The fire now shows on the bubble; a click on it there takes it back.
    const auto ownLayout = [&]() -> std::pair<int, std::shared_ptr<const BubbleRowLayout>> {
        list->layoutNow();
        for (int i = 0; i < static_cast<int>(list->rows().size()); ++i)
            if (const BubbleRow *row = chat->bubbles().rowAt(i); row && row->inputs.message && row->inputs.message->id == own->id)
                return {i, chat->bubbles().layoutAt(i, list->rows()[std::size_t(i)], list->viewport()->width())};
        return {-1, nullptr};
    };
    const auto bubbleReaction = [&]() -> std::optional<QPoint> {
        const auto [index, layout] = ownLayout();
        if (!layout || !layout->reactions || layout->reactions->buttons.empty())
            return std::nullopt;
        const QPoint local = (list->rowRect(index).topLeft() + layout->reactions->buttons.front().rect.center()).toPoint();
        if (!list->viewport()->rect().contains(local))
            return std::nullopt;
        return person.pointOf(list->viewport(), local);
    };
    ASSERT_TRUE(processEventsUntil([&] { return bubbleReaction().has_value(); })) << "the bubble shows no reaction";
    person.shoot(QStringLiteral("08c_reaction_on_bubble"));
    ASSERT_TRUE(person.clickWhenSteady(list->viewport(), bubbleReaction, "the fire on the bubble"));
    EXPECT_TRUE(processEventsUntil([&] { return !state.messages().ownReactionOf(own->id).has_value(); }))
        << "a click on the bubble's reaction did not take it back";

    // The actions again, at the bubble, by a right click.
    const auto openActions = [&] {
        ASSERT_TRUE(processEventsUntil([&] { return ownBubble().has_value() && popup() == nullptr; }));
        const QPoint at = *ownBubble();
        QWidget *target = person.widgetAt(at);
        ASSERT_TRUE(target);
        QTest::mouseClick(target, Qt::RightButton, {}, target->mapFrom(&window, at));
        ASSERT_TRUE(processEventsUntil([&] { return popup() != nullptr; })) << "a right click opened no actions";
    };
    const auto entry = [&](const QString &label) -> MessageActionItem * {
        if (!popup())
            return nullptr;
        for (MessageActionItem *item : popup()->items())
            if (item->label() == label)
                return item;
        return nullptr;
    };
    const auto clickEntry = [&](const QString &label) {
        ASSERT_TRUE(processEventsUntil([&] { return entry(label) != nullptr; })) << label.toStdString();
        ASSERT_TRUE(person.clickWhenSteady(
            entry(label), [&]() -> std::optional<QPoint> {
                MessageActionItem *item = entry(label);
                return item ? std::optional(person.pointOf(item)) : std::nullopt;
            },
            "a menu entry"));
    };
    OverlayHost *overlays = OverlayHost::of(chat);
    ASSERT_TRUE(overlays);

    // Deleting it for oneself, then "Вернуть" in the toast: it comes back.
    // The person keeps the chat option that holds a deletion back for 5 s
    // (it has no screen of its own yet), as a setting made before.
    VelminaApp *running = window.findChild<VelminaApp *>();
    ASSERT_TRUE(running);
    auto *chatOptions = running->findChild<LocalChatOptions *>();
    ASSERT_TRUE(chatOptions);
    chatOptions->setChatOption(state.currentUserId(), ChatOption::undoDelete, true);
    openActions();
    clickEntry(QStringLiteral("Удалить"));
    const auto choiceRow = [&](const QString &label) -> QAbstractButton * {
        OverlayLayer *top = overlays->topLayer();
        if (!top)
            return nullptr;
        for (QAbstractButton *row : top->findChildren<QAbstractButton *>())
            if (row->accessibleName() == label && row->isVisible())
                return row;
        return nullptr;
    };
    ASSERT_TRUE(processEventsUntil([&] { return choiceRow(QStringLiteral("Удалить у меня")) != nullptr; }))
        << "no choice of whom to delete for";
    ASSERT_TRUE(person.click(choiceRow(QStringLiteral("Удалить у меня"))));
    const auto listed = [&] { return ownLayout().first >= 0; };
    ASSERT_TRUE(processEventsUntil([&] { return !listed(); })) << "the deleted message stayed in the list";
    ASSERT_TRUE(processEventsUntil([&] { return overlays->currentSnack() != nullptr; })) << "no toast with Вернуть";
    person.shoot(QStringLiteral("08d_deleted_with_undo"));
    ASSERT_TRUE(person.clickWhenSteady(
        overlays->currentSnack(), [&]() -> std::optional<QPoint> {
            SnackBar *toast = overlays->currentSnack();
            return toast ? std::optional(person.pointOf(toast, toast->actionRect().center())) : std::nullopt;
        },
        "Вернуть"));
    ASSERT_TRUE(processEventsUntil([&] { return listed(); })) << "Вернуть did not bring the message back";

    // Forwarding it to the team chat through the picker, with a comment,
    // and sending it there.
    openActions();
    clickEntry(QStringLiteral("Переслать"));
    ForwardChatPicker *picker = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        picker = window.findChild<ForwardChatPicker *>();
        return picker && picker->chatRow(kTeamChat) && picker->chatRow(kTeamChat)->isVisible();
    })) << "the forward picker did not list the team chat";
    person.shoot(QStringLiteral("08e_forward_picker"));
    ASSERT_TRUE(person.click(picker->chatRow(kTeamChat)));
    ASSERT_TRUE(processEventsUntil([&] { return picker->continueButton()->isVisible(); }));
    ASSERT_TRUE(person.click(picker->commentField()));
    person.type(kForwardComment);
    ASSERT_TRUE(person.click(picker->continueButton()));
    ChatDetailScreen *team = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        team = openChat(window, kTeamChat);
        return team && team->screenState().forwardSession() && team->isVisible();
    })) << "the team chat did not open with the forward";
    person.shoot(QStringLiteral("08f_forward_draft"));
    ASSERT_TRUE(processEventsUntil([&] { return qobject_cast<QPlainTextEdit *>(QApplication::focusWidget()); }) ||
                person.click(team->composerField()));
    person.press(Qt::Key_Return);
    EXPECT_TRUE(processEventsUntil([&] { return !team->screenState().forwardSession(); }, 10000))
        << "the forward was not sent";
    // The chat the forward opened is a whole chat page: its empty composer
    // offers the microphone, as the chat opened from the list does.
    EXPECT_TRUE(processEventsUntil([&] {
        auto *record = qobject_cast<SmartRecordActionButton *>(team->messageInput()->actionControl());
        return record && record->isVisible() && person.reaches(record, person.pointOf(record));
    })) << "the forwarded-to chat offers no microphone";
    person.shoot(QStringLiteral("08g_forwarded_to_chat_microphone"));
    quotesRoad(person, window, state, *team);
    if (HasFatalFailure())
        return;
    groupReactorsRoad(person, window, state, *team);
    if (HasFatalFailure())
        return;
    // Back from the team chat to Boris's.
    // The page is deleted once it is popped.
    const QPointer<ChatDetailScreen> teamPage(team);
    ASSERT_TRUE(person.clickWhenSteady(team->backButton(), [&] { return std::optional(person.pointOf(team->backButton())); },
                                       "the team chat's back button"));
    ASSERT_TRUE(processEventsUntil([&] { return (!teamPage || !teamPage->isVisible()) && chat->isVisible(); }))
        << "back did not close the team chat";

    // Boris's mention of a channel opens it; its join bar joins it.
    const auto mentionPoint = [&]() -> std::optional<QPoint> {
        list->layoutNow();
        for (int i = 0; i < static_cast<int>(list->rows().size()); ++i) {
            const BubbleRow *row = chat->bubbles().rowAt(i);
            // The server numbers what it posts: the text is the message's start.
            if (!row || !row->inputs.message || !row->inputs.message->content.value_or(QString()).startsWith(kClubMention))
                continue;
            const QRect rowRect = list->rowRect(i).toRect();
            for (int y = rowRect.top(); y < rowRect.bottom(); y += 3)
                for (int x = rowRect.left(); x < rowRect.right(); x += 4) {
                    const auto hit = list->hitAt(QPointF(x, y));
                    if (hit && BubbleTarget::parse(hit->target).kind == BubbleTarget::Kind::token &&
                        list->viewport()->rect().contains(x, y))
                        return person.pointOf(list->viewport(), QPoint(x, y));
                }
        }
        return std::nullopt;
    };
    ASSERT_TRUE(processEventsUntil([&] { return mentionPoint().has_value(); }, 10000))
        << "Boris's mention of the channel is not on screen";
    ASSERT_TRUE(person.clickWhenSteady(list->viewport(), mentionPoint, "the channel's mention"));
    const auto clubPage = [&]() -> ChatDetailScreen * {
        for (ChatDetailScreen *page : window.findChildren<ChatDetailScreen *>())
            if (page->isVisible() && page->title() != QString() && page->selection().chatId != kServerChat &&
                page->joinBar()->isVisible())
                return page;
        return nullptr;
    };
    ASSERT_TRUE(processEventsUntil([&] { return clubPage() != nullptr; }, 10000))
        << "the mention did not open the channel with its join bar";
    ChatDetailScreen *club = clubPage();
    const QString clubId = club->selection().chatId;
    EXPECT_EQ(club->joinBar()->text(), QStringLiteral("Вступить"));
    person.shoot(QStringLiteral("08h_channel_to_join"));
    ASSERT_TRUE(person.clickWhenSteady(club->joinBar(), [&] { return std::optional(person.pointOf(club->joinBar())); },
                                       "the join bar"));
    EXPECT_TRUE(processEventsUntil([&] { return club->channelActions()->isVisible() && !club->joinBar()->isVisible(); },
                                   10000))
        << "joining did not make the user the channel's reader";
    person.shoot(QStringLiteral("08i_channel_joined"));
    // The page is deleted once it is popped.
    const QPointer<ChatDetailScreen> clubShown(club);
    ASSERT_TRUE(person.clickWhenSteady(club->backButton(), [&] { return std::optional(person.pointOf(club->backButton())); },
                                       "the channel's back button"));
    EXPECT_TRUE(processEventsUntil([&] { return !clubShown || !clubShown->isVisible(); })) << "back did not close the channel";

    // The channel opened over Boris's chat once more: a click on Boris's row
    // in the list brings his chat back from under it.
    ASSERT_TRUE(person.clickWhenSteady(list->viewport(), mentionPoint, "the channel's mention"));
    const auto clubShownAgain = [&] {
        const auto pages = window.findChildren<ChatDetailScreen *>();
        return std::any_of(pages.begin(), pages.end(),
                           [&](ChatDetailScreen *page) { return page->isVisible() && page->selection().chatId == clubId; });
    };
    ASSERT_TRUE(processEventsUntil(clubShownAgain, 10000)) << "the mention did not open the channel again";
    ASSERT_TRUE(person.clickWhenSteady(
        chatsTab(window)->rowsView(),
        [&]() -> std::optional<QPoint> {
            ChatsTab *tab = chatsTab(window);
            return tab ? rowPoint(person, tab, kServerChat) : std::nullopt;
        },
        "Boris's row beside the channel"));
    ASSERT_TRUE(processEventsUntil([&] { return !clubShownAgain() && chat->isVisible(); }))
        << "Boris's row left the channel over his chat";
    person.shoot(QStringLiteral("08j_boris_back_from_his_row"));

    messageRowsRoad(person, window, state, *chat, *chatOptions);
    EXPECT_TRUE(processEventsUntil([&] { return state.sending().outboxQueue().empty(); }));
    if (!takeRoads(person, window, state, {NAMED_ROAD(chatListActionsRoad), NAMED_ROAD(pollsRoad)}))
        return;
    filesFromTheDesktopRoad(person, window, state, openChat(window, kServerChat));
    if (HasFatalFailure())
        return;
    sendPreviewRoad(person, window, state, openChat(window, kServerChat));
    if (HasFatalFailure())
        return;
    if (!takeRoads(person, window, state,
                   {NAMED_ROAD(newChatRoad), NAMED_ROAD(panelsRoad), NAMED_ROAD(callsRoad),
                    NAMED_ROAD(membersAndAdministrationRoad), NAMED_ROAD(expandedComposerRoad)}))
        return;
    markPassed(QStringLiteral("FirstRun"));
    closeWindow(window);
}

// The runs that begin signed in on the chat list, each a process of its own
// with its own server and data beside the others, so that the road's halves
// take turns on the machine's cores instead of one long line; each takes its
// roads in turn, and the first failure ends it.
struct SignedInRun {
    const char *name;
    std::vector<NamedRoad> roads;
};

const std::vector<SignedInRun> &signedInRuns()
{
    static const std::vector<SignedInRun> runs = {
        // The signed-in user's tools and panels.
        {"SignedInTools",
         {NAMED_ROAD(contactsRoad), NAMED_ROAD(audioRoad), NAMED_ROAD(mediaBubblesRoad), NAMED_ROAD(chatInfoRoad), NAMED_ROAD(commentsRoad), NAMED_ROAD(recordingRoad), NAMED_ROAD(chatActionsRoad),
          NAMED_ROAD(viewerRoad), NAMED_ROAD(chatSearchRoad), NAMED_ROAD(assistantRoad), NAMED_ROAD(cameraVideoRoad), NAMED_ROAD(viewerProgressTranscriptRoad), NAMED_ROAD(composerFilesRoad),
          NAMED_ROAD(botToolsRoad), NAMED_ROAD(greetingRoad), NAMED_ROAD(votersAndViewersRoad), NAMED_ROAD(longTextDraftRoad)}},
        // Calls and broadcasts, in a run of their own: each brings a second party's
        // media, and beside the tools in one run they took longer than a run is
        // given on two busy cores.
        {"CallsAndBroadcasts",
         {NAMED_ROAD(groupCallsRoad), NAMED_ROAD(callHistoryRoad), NAMED_ROAD(channelReaderRoad), NAMED_ROAD(liveBannerRoad), NAMED_ROAD(broadcastStartRoad), NAMED_ROAD(broadcastScreenRoad),
          NAMED_ROAD(broadcastFromChatInfoRoad), NAMED_ROAD(broadcastQuestionsAndPollRoad), NAMED_ROAD(broadcastLifecycleCardRoad),
          NAMED_ROAD(groupCallScreenShareRoad), NAMED_ROAD(chosenSpeakerRoad)}},
        // The notebook in place of the notes chat (a note's voice note and round
        // video among it), a bot's callback button, a gift bought from the menu
        // and a received gift's greeting, in a run of their own.
        {"NotebookAndBots",
         {NAMED_ROAD(notebookRoad), NAMED_ROAD(noteEditorRoad), NAMED_ROAD(noteRecordingsRoad), NAMED_ROAD(botKeyboardRoad), NAMED_ROAD(giftsRoad)}},
        // The help screen and a setting's demonstration, in a run of their own.
        {"Learning",
         {NAMED_ROAD(learningRoad), NAMED_ROAD(featureDemosRoad)}},
        // The stories: rings, the viewer, a like and an own story deleted, in a run
        // of their own.
        {"Stories",
         {NAMED_ROAD(storiesRoad)}},
        // The posts feed: its feeds and pages, a like, a vote, a share into a
        // chat, the gallery and a video, in a run of its own.
        {"PostsFeed",
         {NAMED_ROAD(postsFeedRoad)}},
        // A post's discussion from the feed, and the post of a notice handed
        // over by a second start, in a run of its own.
        {"PostsComments",
         {NAMED_ROAD(postsCommentsRoad)}},
        // A post written from the feed's new-post row with a photo and a
        // poll, published after the quick consent, in a run of its own.
        {"PostsEditor",
         {NAMED_ROAD(postsEditorRoad)}},
        // Three editors (a comment, a note, a new post) left by Escape,
        // Alt+Left and the mouse's back button, each finding its text again,
        // in a run of its own.
        {"LeavingEditors",
         {NAMED_ROAD(leavingEditorsRoad)}},
        // A posts profile from a card's author (followed and written to), the
        // search of a card's hashtag, and the own posts profile from the
        // messenger's (an album made, the QR card's link copied), in a run
        // of their own.
        {"PostsProfile",
         {NAMED_ROAD(postsProfileRoad)}},
        // A draft continued from "Настройки постов" → "Черновики" and a free
        // upload deleted from "Загруженные файлы", in a run of its own.
        {"PostsDrafts",
         {NAMED_ROAD(postsDraftsRoad)}},
        // The posts section's home: the badge risen by a notice, "События",
        // "Профиль" and back with Escape, and the posts privacy set from the
        // messenger's privacy settings, in a run of its own.
        {"PostsShell",
         {NAMED_ROAD(postsShellRoad)}},
        // The sticker panel of a chat: a send, the recent and favourite
        // stickers, a search, a video sticker that plays and then rests on
        // its poster, and two animated emoji picked in a row over a word
        // selected in the composer, in a run of its own.
        {"Stickers",
         {NAMED_ROAD(stickersRoad)}},
        // The sticker workshop from the panel: a pack made, a sticker picked,
        // rubbed at and captioned, its link copied, the pack put first in the
        // panel's order, a catalogue pack added, and one of her stickers sent
        // and its pack opened from the chat.
        {"StickerWorkshop",
         {NAMED_ROAD(stickerWorkshopRoad)}},
        // Media that must hold up in use, in a run of its own: voice notes played
        // one after another, a picture too large to keep whole, one's own album
        // saved at once, a video cut before it is sent, and the cache cleared with
        // the fetched pictures counted and posters still made after it.
        {"MediaInUse",
         {NAMED_ROAD(voiceNotesInARowRoad), NAMED_ROAD(tallPictureRoad), NAMED_ROAD(albumDownloadRoad), NAMED_ROAD(videoTrimRoad), NAMED_ROAD(cacheClearRoad)}},
        // The account's own pages (profile, privacy, look, security), apart so
        // that new settings roads do not lengthen the others.
        {"SignedInSettings",
         {NAMED_ROAD(chatLookRoad), NAMED_ROAD(notificationSettingsRoad), NAMED_ROAD(downloadsAndStorageRoad), NAMED_ROAD(profileRoad), NAMED_ROAD(privacyAndAccountsRoad),
          NAMED_ROAD(appearanceRoad), NAMED_ROAD(profileQrRoad), NAMED_ROAD(settingsSearchRoad), NAMED_ROAD(accountBadgeRoad), NAMED_ROAD(cloudDiskRoad), NAMED_ROAD(appIconRoad),
          NAMED_ROAD(legalDocumentsRoad), NAMED_ROAD(externalAccountsRoad), NAMED_ROAD(businessAccountRoad), NAMED_ROAD(loginSecurityRoad), NAMED_ROAD(cloudDiskGateRoad),
          NAMED_ROAD(postsLinksRoad), NAMED_ROAD(botTokenRoad), NAMED_ROAD(phoneAccountRoad), NAMED_ROAD(emailChangeRoad), NAMED_ROAD(callAccountSwitchRoad),
          NAMED_ROAD(signOutOfEveryAccountRoad)}},
        // The winter look switched on and off from the appearance page, in a run of
        // its own.
        // Emoji that move, in the chat, the composer and a reaction, and
        // stand still with the account's switch off.
        {"AnimatedEmoji",
         {NAMED_ROAD(animatedEmojiRoad)}},
        {"WinterLook",
         {NAMED_ROAD(winterLookRoad)}},
        // The season's own start, the announcement over the chat list closed
        // by its button, in a run whose preferences leave it on.
        {"WinterAnnouncement",
         {NAMED_ROAD(winterAnnouncementRoad)}},
        // Every winter option over its preview, picked, seen and reset, with
        // the games' first import on the server.
        {"WinterSettings",
         {NAMED_ROAD(winterSettingsRoad)}},
        // The tree room from the winter menu: a toy hung, dragged and
        // undone, the night, and the postcard sent to Boris.
        {"TreeRoom",
         {NAMED_ROAD(treeRoomRoad)}},
        // The winter games from the winter menu on the server's December 6:
        // today's gift opened, the garland played and its snowflakes kept.
        {"WinterGames",
         {NAMED_ROAD(winterGamesRoad)}},
        // The window minimised and restored: the downloads read again and the
        // viewer's video playing on, in a run of its own.
        {"ReturningToTheApp",
         {NAMED_ROAD(returningToTheAppRoad)}},
    };
    return runs;
}

// The signed-in run VELMINA_SIGNED_IN_RUN names.
TEST_F(AppRun, DISABLED_SignedIn)
{
    const QString name = qEnvironmentVariable("VELMINA_SIGNED_IN_RUN");
    const auto &runs = signedInRuns();
    const auto run = std::find_if(runs.begin(), runs.end(),
                                  [&](const SignedInRun &r) { return name == QLatin1String(r.name); });
    ASSERT_NE(run, runs.end()) << "no signed-in run is named \"" << name.toStdString() << '"';
    QWidget &window = app.window();
    signInToTheChatList(person, window);
    if (HasFatalFailure())
        return;
    AppState &state = shell(window)->state();
    if (!takeRoads(person, window, state, run->roads))
        return;
    markPassed(QStringLiteral("SignedIn"));
    closeWindow(window);
}

// One signed-in run, started on a seeded server of its own; `preferences`,
// when given, are the app's stored preferences before it starts.
void runSignedIn(const QString &name, const char *preferences = nullptr)
{
    TestServer server({QStringLiteral("--seed")});
    ASSERT_TRUE(server.ensureStarted());
    QTemporaryDir root;
    if (preferences) {
        const QString folder = QDir(root.path()).filePath(QStringLiteral("xdg_data_home/ru.velmina/Velmina"));
        ASSERT_TRUE(QDir().mkpath(folder));
        writeFile(QDir(folder).filePath(QStringLiteral("preferences.json")), preferences);
    }
    QProcessEnvironment env = runEnvironment(root.path(), server);
    env.insert(QStringLiteral("VELMINA_SIGNED_IN_RUN"), name);
    ASSERT_TRUE(runApp(env, QStringLiteral("SignedIn"))) << "the signed-in run " << name.toStdString();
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
        return tab && rowPoint(person, tab, kServerChat);
    }));
    person.shoot(QStringLiteral("09_restart"));
    AppState &state = shell(window)->state();
    EXPECT_TRUE(state.sending().outboxQueue().empty()) << "the outbox kept a sent message";
    EXPECT_EQ(rootNavigator(window)->depth(), 1) << "a page stands above the shell after the restart";
    markPassed(QStringLiteral("Restart"));
    closeWindow(window);
}

TEST_F(AppRun, DISABLED_RestrictionEnds)
{
    restrictionEndsRoad(person, app.window());
    if (HasFatalFailure())
        return;
    markPassed(QStringLiteral("RestrictionEnds"));
    closeWindow(app.window());
}

TEST_F(AppRun, DISABLED_RestrictedRestart)
{
    restrictedRestartRoad(person, app.window());
    if (HasFatalFailure())
        return;
    markPassed(QStringLiteral("RestrictedRestart"));
    closeWindow(app.window());
}

// A start with the system (--autostart) stays in the tray; a link handed to
// a later start brings the window forward with the link's page.
// Signed out: in by a phone number and its SMS code.
TEST_F(AppRun, DISABLED_PhoneSignIn)
{
    phoneSignInRoad(person, app.window());
    markPassed(QStringLiteral("PhoneSignIn"));
}

// Signed out: in through Yandex ID, the test playing the browser.
TEST_F(AppRun, DISABLED_YandexSignIn)
{
    yandexSignInRoad(person, app.window());
    markPassed(QStringLiteral("YandexSignIn"));
}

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
    // It signed in and built its screens behind a window nobody sees.
    EXPECT_FALSE(window.isVisible()) << "a start with the system showed the window";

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

// Each way in starts signed out: a data folder of its own for each run.
TEST(AppRoad, APersonSignsInByPhoneAndThroughYandexId)
{
    TestServer server({QStringLiteral("--seed")});
    ASSERT_TRUE(server.ensureStarted());
    QTemporaryDir phoneRoot;
    EXPECT_TRUE(runApp(runEnvironment(phoneRoot.path(), server), QStringLiteral("PhoneSignIn")));
    ServerControl control(server);
    EXPECT_EQ(control.receivedBodies(QStringLiteral("POST /api/auth/phone/finish")).size(), 1u);
    QTemporaryDir yandexRoot;
    EXPECT_TRUE(runApp(runEnvironment(yandexRoot.path(), server), QStringLiteral("YandexSignIn")));
    EXPECT_EQ(control.receivedBodies(QStringLiteral("POST /api/auth/yandex/finish-code")).size(), 1u)
        << "the callback was not finished exactly once";
}

// A signed-out start signed in by a QR code that a phone reads off the
// window and confirms.
TEST_F(AppRun, DISABLED_QrSignIn)
{
    qrSignInRoad(person, app.window());
    if (HasFatalFailure())
        return;
    markPassed(QStringLiteral("QrSignIn"));
    closeWindow(app.window());
}

TEST(AppRoad, APersonSignsInByAQrCodeTheirPhoneConfirms)
{
    TestServer server({QStringLiteral("--seed")});
    ASSERT_TRUE(server.ensureStarted());
    QTemporaryDir root;
    ASSERT_TRUE(runApp(runEnvironment(root.path(), server), QStringLiteral("QrSignIn")));
    ServerControl control(server);
    EXPECT_EQ(control.receivedBodies(QStringLiteral("POST /api/auth/qr/claim")).size(), 1u);
    EXPECT_TRUE(control.receivedBodies(QStringLiteral("POST /api/auth/login")).empty()) << "no password was typed";
}

// The app lock's road: a PIN set after signing in; the next start comes up
// locked, the PIN unlocks it and the menu signs out.
TEST_F(AppRun, DISABLED_AppLockSetsAPin)
{
    QWidget &window = app.window();
    signInThroughTheForm(person, window);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(passPagesAboveTheShell(person, 1, QStringLiteral("lock_00_page_above_shell")), 1);
    setAppLockPinRoad(person, window, shell(window)->state());
    if (HasFatalFailure())
        return;
    markPassed(QStringLiteral("AppLockSetsAPin"));
    closeWindow(window);
}

TEST_F(AppRun, DISABLED_AppLockUnlocksAndSignsOut)
{
    QWidget &window = app.window();
    unlockAndSignOutRoad(person, window);
    if (HasFatalFailure())
        return;
    markPassed(QStringLiteral("AppLockUnlocksAndSignsOut"));
    closeWindow(window);
}

TEST(AppRoad, APersonLocksTheAppWithAPinAndUnlocksItAfterARestart)
{
    TestServer server({QStringLiteral("--seed")});
    ASSERT_TRUE(server.ensureStarted());
    QTemporaryDir root;
    const QProcessEnvironment env = runEnvironment(root.path(), server);
    ASSERT_TRUE(runApp(env, QStringLiteral("AppLockSetsAPin")));
    ASSERT_TRUE(runApp(env, QStringLiteral("AppLockUnlocksAndSignsOut")));
}

TEST(AppRoad, APersonSignsInWritesSeesTheAnswerAndComesBackSignedIn)
{
    TestServer server({QStringLiteral("--seed")});
    ASSERT_TRUE(server.ensureStarted());
    QTemporaryDir root;
    const QProcessEnvironment env = runEnvironment(root.path(), server);

    ServerControl control(server);
    // A public channel the sample user is not in, named in Boris's chat.
    control.post(QStringLiteral("/__test/chat"), Json{{"type", "channel"},
                                                      {"name", "Клуб Velmina"},
                                                      {"owner", "6650a1f0c0ffee0000000004"},
                                                      {"participants", Json::array({"6650a1f0c0ffee0000000004"})},
                                                      {"handle", toStd(kClubHandle)},
                                                      {"isPublic", true}});
    control.post(QStringLiteral("/__test/messages"), Json{{"chatId", toStd(kServerChat)},
                                                          {"senderId", toStd(kBoris)},
                                                          {"count", 1},
                                                          {"content", toStd(kClubMention)}});
    ASSERT_TRUE(runApp(env, QStringLiteral("FirstRun")));
    // The written message itself (its forward carries its text as well).
    const auto sent = [&] {
        int count = 0;
        for (const Json &body : control.receivedBodies(QStringLiteral("POST /api/messages")))
            count += readText(body, {"content"}) == kWritten && readText(body, {"forwardedSourceMessageId"}).isEmpty();
        for (const Json &event : control.receivedEvents(QStringLiteral("send_message")))
            count += event.dump().find(kWritten.toStdString()) != std::string::npos
                  && event.dump().find("forwardedSourceMessageId") == std::string::npos;
        return count;
    };
    EXPECT_EQ(sent(), 1) << "the server did not receive the message exactly once";
    // The forward reached the team chat with its comment.
    const auto forwarded = [&] {
        int count = 0;
        for (const Json &body : control.receivedBodies(QStringLiteral("POST /api/messages")))
            count += readText(body, {"chatId"}) == kTeamChat && !readText(body, {"forwardedSourceMessageId"}).isEmpty();
        for (const Json &event : control.receivedEvents(QStringLiteral("send_message")))
            count += event.dump().find("forwardedSourceMessageId") != std::string::npos
                  && event.dump().find(kTeamChat.toStdString()) != std::string::npos;
        return count;
    };
    EXPECT_EQ(forwarded(), 1) << "the forward did not reach the team chat exactly once";
    // The only deletion that reached the server is the swiped answer's,
    // deleted for the user from the selection header.
    EXPECT_TRUE(control.receivedBodies(QStringLiteral("DELETE /api/messages/:id")).empty())
        << "a deletion for everyone reached the server";
    EXPECT_EQ(control.receivedBodies(QStringLiteral("POST /api/messages/:id/delete-for-me")).size(), 1u)
        << "the deletion undone with Вернуть reached the server, or the header's did not";
    // The public sticker was fetched, and without the session's bearer;
    // the album's pictures with it.
    const auto requestsOn = [&](const char *route) {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("route"), QString::fromLatin1(route));
        const Json answer = control.get(QStringLiteral("/__test/requests?") + query.toString(QUrl::FullyEncoded));
        const Json *list = readArray(answer, {"requests"});
        return list ? *list : Json::array();
    };
    const Json stickers = requestsOn("GET /public/stickers/:name");
    EXPECT_FALSE(stickers.empty()) << "the sticker was never fetched";
    for (const Json &request : stickers)
        EXPECT_FALSE(request["headers"].contains("authorization")) << "the public sticker was asked for with a bearer";
    const Json uploads = requestsOn("GET /uploads/:name");
    EXPECT_FALSE(uploads.empty());
    for (const Json &request : uploads)
        EXPECT_TRUE(request["headers"].contains("authorization")) << "a protected picture was asked for without a bearer";

    ASSERT_TRUE(runApp(env, QStringLiteral("Restart")));
    EXPECT_EQ(sent(), 1) << "the restart sent the message again";

    EXPECT_TRUE(runApp(env, QStringLiteral("Autostart"), QStringLiteral("AppStartWithTheSystem")));
    // Restricted for a short while, then for a day.
    control.post(QStringLiteral("/__test/restrict"), shortAccountRestriction(12));
    EXPECT_TRUE(runApp(env, QStringLiteral("RestrictionEnds")));
    control.post(QStringLiteral("/__test/restrict"), sampleAccountRestriction());
    EXPECT_TRUE(runApp(env, QStringLiteral("RestrictedRestart")));
}

// The account with ten thousand chats: signed in through the form, then
// started again over the same data.
TEST_F(AppRun, DISABLED_LargeAccount)
{
    QWidget &window = app.window();
    signInThroughTheForm(person, window, kLargeAccountEmail);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(passPagesAboveTheShell(person, 1, QStringLiteral("large_account_00_page_above_shell")), 1);
    largeAccountRoad(person, window);
    if (HasFatalFailure())
        return;
    markPassed(QStringLiteral("LargeAccount"));
    closeWindow(window);
}

TEST_F(AppRun, DISABLED_LargeAccountRestart)
{
    QWidget &window = app.window();
    ASSERT_TRUE(processEventsUntil([&] { return shell(window) != nullptr; }, 20000))
        << "the restart did not land signed in";
    largeAccountRestartRoad(person, window);
    if (HasFatalFailure())
        return;
    markPassed(QStringLiteral("LargeAccountRestart"));
    closeWindow(window);
}

TEST(AppRoad, APersonWithTenThousandChatsOpensAChatFromTheListAndStartsAgain)
{
    TestServer server({QStringLiteral("--volume")});
    ASSERT_TRUE(server.ensureStarted());
    QTemporaryDir root;
    const QProcessEnvironment env = runEnvironment(root.path(), server);
    ASSERT_TRUE(runApp(env, QStringLiteral("LargeAccount")));
    EXPECT_TRUE(runApp(env, QStringLiteral("LargeAccountRestart")));
}

// The account whose every area holds the largest and strangest data it can
// meet: each area walked as a road of its own, so that the closing note
// gives each one's longest UI-thread turn.
TEST_F(AppRun, DISABLED_WorstCase)
{
    ASSERT_TRUE(plantWorstNotebook()) << "the worst case's notebook could not be put where the app keeps it";
    QWidget &window = app.window();
    signInThroughTheForm(person, window, kWorstCaseEmail);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(passPagesAboveTheShell(person, 1, QStringLiteral("worst_00_page_above_shell")), 1);
    ASSERT_TRUE(processEventsUntil([&] { return chatsTab(window) != nullptr; }, 20000)) << "the chat list never showed";
    AppState &state = shell(window)->state();
    if (!takeRoads(person, window, state,
                   {NAMED_ROAD(worstFeedRoad), NAMED_ROAD(worstActivityRoad), NAMED_ROAD(worstStoriesRoad),
                    NAMED_ROAD(worstPicturesRoad), NAMED_ROAD(worstStickersRoad), NAMED_ROAD(worstGiftsRoad),
                    NAMED_ROAD(worstNotebookRoad), NAMED_ROAD(worstNoteKeyRoad),
                    NAMED_ROAD(worstWinterRoad)}))
        return;
    markPassed(QStringLiteral("WorstCase"));
    closeWindow(window);
}

TEST(AppRoad, APersonWalksEveryAreaAtItsWorstWithoutAStall)
{
    TestServer server({QStringLiteral("--worst")});
    ASSERT_TRUE(server.ensureStarted());
    QTemporaryDir root;
    ASSERT_TRUE(runApp(runEnvironment(root.path(), server), QStringLiteral("WorstCase")));
}

// Signed out: an account with two-factor protection signs in with the
// mailed code and ends another of its sessions from Устройства.
TEST_F(AppRun, DISABLED_TwoFactorSessions)
{
    QWidget &window = app.window();
    twoFactorSignInRoad(person, window);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(passPagesAboveTheShell(person, 1, QStringLiteral("sessions_00_page_above_shell")), 1);
    endAnotherSessionRoad(person, window, shell(window)->state());
    if (HasFatalFailure())
        return;
    markPassed(QStringLiteral("TwoFactorSessions"));
    closeWindow(window);
}

TEST(AppRoad, APersonWithTwoFactorSignsInAndEndsAnotherSessionFromDevices)
{
    TestServer server({QStringLiteral("--seed")});
    ASSERT_TRUE(server.ensureStarted());
    ServerControl control(server);
    control.post(QStringLiteral("/__test/account"), Json{{"userId", "6650a1f0c0ffee0000000001"}, {"twoFactorEnabled", true}});
    QTemporaryDir root;
    ASSERT_TRUE(runApp(runEnvironment(root.path(), server), QStringLiteral("TwoFactorSessions")));
    EXPECT_EQ(control.receivedBodies(QStringLiteral("POST /api/auth/login-2fa")).size(), 1u);
    EXPECT_EQ(control.receivedBodies(QStringLiteral("DELETE /api/users/sessions/:id")).size(), 1u)
        << "the other device was not signed out exactly once";
}

TEST(AppRoad, APersonSignedInReachesTheirToolsAndPanels)
{
    runSignedIn(QStringLiteral("SignedInTools"));
}

TEST(AppRoad, APersonCallsJoinsGroupCallsAndWatchesBroadcasts)
{
    runSignedIn(QStringLiteral("CallsAndBroadcasts"));
}

TEST(AppRoad, APersonKeepsNotesAndPressesABotsButton)
{
    runSignedIn(QStringLiteral("NotebookAndBots"));
}

TEST(AppRoad, APersonLearnsHowTheAppWorks)
{
    runSignedIn(QStringLiteral("Learning"));
}

TEST(AppRoad, APersonPagesLikesAndDeletesStories)
{
    runSignedIn(QStringLiteral("Stories"));
}

TEST(AppRoad, APersonReadsTheFeedLikesVotesAndSharesAPost)
{
    runSignedIn(QStringLiteral("PostsFeed"));
}

TEST(AppRoad, APersonCommentsWithAPhotoAnswersEditsAndOpensANoticesPost)
{
    runSignedIn(QStringLiteral("PostsComments"));
}

TEST(AppRoad, APersonWritesAPostWithAPhotoAndAPollConsentsAndSeesItFirstInTheFeed)
{
    runSignedIn(QStringLiteral("PostsEditor"));
}

TEST(AppRoad, APersonLeavesEditorsByEveryWayBackAndFindsTheirText)
{
    runSignedIn(QStringLiteral("LeavingEditors"));
}

TEST(AppRoad, APersonFollowsAnAuthorFindsAHashtagAndMakesAnAlbum)
{
    runSignedIn(QStringLiteral("PostsProfile"));
}

TEST(AppRoad, APersonContinuesADraftAndFreesAnUploadedFile)
{
    runSignedIn(QStringLiteral("PostsDrafts"));
}

TEST(AppRoad, APersonSeesThePostsBadgeRiseWalksTheSectionsAndSetsPostsPrivacy)
{
    runSignedIn(QStringLiteral("PostsShell"));
}

TEST(AppRoad, APersonSendsStickersKeepsFavouritesAndFindsCats)
{
    runSignedIn(QStringLiteral("Stickers"));
}

TEST(AppRoad, APersonMakesAStickerPackSharesItAndAddsAnother)
{
    runSignedIn(QStringLiteral("StickerWorkshop"));
}

TEST(AppRoad, APersonPlaysReceivesSavesAndCutsMedia)
{
    runSignedIn(QStringLiteral("MediaInUse"));
}

TEST(AppRoad, APersonTurnsTheWinterLookOnAndOffAgain)
{
    runSignedIn(QStringLiteral("WinterLook"));
    // The season's own start: a home whose preferences leave it on.
    runSignedIn(QStringLiteral("WinterAnnouncement"), R"({"winter_theme_enabled": true})");
    runSignedIn(QStringLiteral("WinterSettings"));
}

TEST(AppRoad, APersonDecoratesTheTreeAndSendsItsPostcard)
{
    runSignedIn(QStringLiteral("TreeRoom"), R"({"winter_theme_enabled": true})");
}

TEST(AppRoad, APersonOpensTheDaysGiftAndPlaysTheThreeGames)
{
    runSignedIn(QStringLiteral("WinterGames"), R"({"winter_theme_enabled": true})");
}

TEST(AppRoad, APersonMinimisesTheWindowAndFindsTheScreensCaughtUp)
{
    runSignedIn(QStringLiteral("ReturningToTheApp"));
}

TEST(AppRoad, APersonSignedInManagesTheirAccountAndLook)
{
    runSignedIn(QStringLiteral("SignedInSettings"));
}

TEST(AppRoad, APersonSeesEmojiMoveAndThenStandStill)
{
    runSignedIn(QStringLiteral("AnimatedEmoji"));
}

} // namespace
} // namespace velmina::testing
