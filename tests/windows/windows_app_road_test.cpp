// The program reached as a person would: installed by VelminaSetup.exe
// with "/S" from the deploy folder it carries, Velmina.exe started from
// another working folder on a display (Wine's X11 driver under Xvfb, no
// window manager), driven with SendInput, each step checked against the
// seeded test server's record and kept as a picture
// (screenshots/windows_app_NN_<step>.png), and removed again with the
// registered "QuietUninstallString". Run by windows_app_road only, which
// starts the display, the prefix and the seeded server, and Boris's device
// on Linux (linux_party/) that answers the road's call.

#include "deployed_program.h"
#include "received_media.h"
#include "server_calls.h"
#include "storage/notebook/notebook_book.h"
#include "window_pictures.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QScopeGuard>
#include <QtCore/QStandardPaths>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrlQuery>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <QtTest/QTest>

#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <algorithm>
#include <optional>
#include <set>
#include <vector>

namespace velmina {
namespace {

using testing::control;
using testing::fetch;
using testing::changedPixels;
using testing::colourCount;
using testing::settledPicture;

using testing::kDeployedProgram;
using testing::kRunKey;
const QString kAnna = QStringLiteral("6650a1f0c0ffee0000000001");
const QString kBoris = QStringLiteral("6650a1f0c0ffee0000000002");
const QString kChatWithBoris = QStringLiteral("6650a1f0c0ffee00000000c1");
const wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Velmina";
const wchar_t kUninstallCopyName[] = L"velmina-uninstall.exe";

// The client area the test gives the window. The points below are the
// layout's at this size (96 DPI), as the pictures show them: the sign-in
// form is the right-hand column of the wide layout (its fields 384 px wide
// from x 688, the e-mail field's box from y 144, 62 px high), the chat list
// a column beside the 76 px navigation rail, its rows 76 px high under the
// header and the folder tabs (from y 104).
constexpr int kClientWidth = 1120;
constexpr int kClientHeight = 720;
// The e-mail field's envelope icon: inside the field's box, outside the
// text edit within it, where a person may well click.
constexpr QPoint kEmailField{712, 175};
// The first row of the chat list, below its header and folder tabs, and
// the chats item of the navigation rail beside it.
constexpr QPoint kFirstChatRow{240, 141};
// The close button of the hint that search moved into the header, which a
// first start shows above the folder tabs (pushing the rows down).
constexpr QPoint kSearchHintClose{358, 85};
constexpr QRect kFirstChatRowArea{80, 104, 310, 74};
constexpr QRect kRailChatsItem{6, 178, 60, 52};
// The open chat's message list: its lower left quarter, where an incoming
// message lands, above the composer.
constexpr QRect kIncomingArea{420, 500, 330, 140};
// The composer's paper clip, the attach menu's "Видео" above it, and the
// send button of the media preview that the chosen video opens.
constexpr QPoint kAttachButton{1033, 683};
constexpr QPoint kAttachVideo{965, 469};
constexpr QPoint kPreviewSend{1076, 682};
// The open chat's messages, between its header and the composer.
constexpr QRect kMessageArea{420, 110, 690, 540};
// The open chat's header: its call button (a voice call); and the call
// page's hang-up button, the last of its control bar.
constexpr QPoint kHeaderCall{1049, 30};
constexpr QPoint kHangUp{676, 652};
// The menu's item of the rail (its fifth, 64 px each from y 426); the
// menu's list, where one turn of many notches scrolls one page (a turn's
// step is bounded by the page) and brings «Обучение» to y 247; and in the
// learning page the detail pane then shows (from x 392, y 56): the
// «Подарки» topic's row, the last, once the page is wheeled to its end, and
// the stage of its player once the opened topic is wheeled a page further
// (inset from the player at 546, 120, 420 wide). The area judged for the
// end of a wheeling leaves out the sync notice that may stand at the top.
constexpr QPoint kRailMenuItem{36, 458};
// The rail's «Посты», between «Контакты» and «Меню», and the feed's column
// right of the rail where its first posts are drawn under the chips, the
// notice and the new-post row.
constexpr QPoint kRailPostsItem{36, 394};
constexpr QRect kFeedPostsArea{400, 330, 640, 360};
// The feed's new-post row under the section pills and the notice, and in
// the editor it opens (over the window, its form a centred column): the
// middle of the text field under the kind selector and the markup chips,
// and «Publish» at the right of the app bar. As the Linux window lays them
// out at this size: the row 249-929 by 221-273, the text 211-895 by
// 247-439, the publish button ending at 1112 (6-50 high), «Publish»
// narrower from that end.
constexpr QPoint kNewPostRow{386, 243};
constexpr QPoint kEditorText{552, 340};
constexpr QPoint kEditorPublish{1074, 28};
constexpr QPoint kMenuList{240, 300};
constexpr QPoint kMenuLearningRow{240, 247};
constexpr QPoint kLearningList{752, 400};
constexpr QRect kLearningArea{400, 160, 720, 580};
constexpr QPoint kGiftsTopic{752, 684};
constexpr QRect kGiftsStage{562, 160, 380, 320};
// The chat list's story rings in its app bar, and the strip they open with
// Boris's ring second after the "Add" tile and Анна's own; the story viewer
// over the window (200 to 920 wide), a press on its right half for the next
// story, its close button, and the "Повторить" button a failed video shows.
constexpr QPoint kStoriesStack{277, 28};
constexpr QPoint kBorisRing{281, 96};
constexpr QRect kStoryArea{200, 58, 720, 660};
constexpr QPoint kStoryNext{700, 380};
// The story's picture, below its progress bars and header.
constexpr QRect kStoryPicture{380, 150, 370, 440};
constexpr QPoint kStoryClose{890, 99};
constexpr QRect kStoryRetry{515, 434, 90, 38};

// The road's second half's places, one set of points each.
// The open chat's composer: its smiley, which opens the sticker panel
// under it (the composer moves up above it, its keyboard button where the
// smiley was), and the first sticker of the first pack's grid.
struct StickerPanelPoints {
    QPoint smiley;
    QRect panel;
    QPoint firstSticker;
    QPoint keyboard;
};
constexpr StickerPanelPoints kStickers{{427, 682}, {392, 380, 728, 340}, {445, 570}, {427, 337}};
// The posts' «События» tab, its first event (a reaction to her post), and
// on the post's page it opens the post's card and the back arrow.
struct PostsEventsPoints {
    QPoint tab;
    QPoint firstEvent;
    QRect postCard;
    QPoint back;
};
constexpr PostsEventsPoints kPostsEvents{{470, 80}, {600, 266}, {16, 72, 1088, 164}, {26, 28}};
// The chat list's last row, «Заметки», below the five chats of the seed;
// in the notebook it opens, «Новая заметка», its list and (under
// «Недавние») its first note; in a note's editor its title, its text and
// the back arrow.
struct NotebookPoints {
    QPoint row;
    QPoint newNote;
    QRect list;
    QPoint firstNote;
    QPoint title;
    QPoint text;
    QPoint back;
};
constexpr NotebookPoints kNotebook{{240, 522}, {1018, 676}, {400, 150, 720, 300}, {600, 350},
                                   {600, 126}, {600, 210}, {422, 28}};
// The menu's «Оформление» row, the «Настроить зиму» row of its page, and
// on the winter settings (under their live preview, which never stands
// still) the page's title and the switch of «Беречь заряд».
struct WinterSettingsPoints {
    QPoint appearanceRow;
    QPoint detailsRow;
    QRect title;
    QRect saveCharge;
};
constexpr WinterSettingsPoints kWinter{{240, 400}, {750, 164}, {440, 10, 300, 36}, {1024, 548, 48, 30}};

using testing::velminaMainWindow;

// ---- the screen -----------------------------------------------------------------

QImage grabScreen(RECT area)
{
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, area.left, area.top, area.right - area.left, area.bottom - area.top)
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

QImage grabClient()
{
    RECT area{};
    if (!velminaMainWindow() || !GetClientRect(velminaMainWindow(), &area))
        return {};
    MapWindowPoints(velminaMainWindow(), nullptr, reinterpret_cast<POINT *>(&area), 2);
    return grabScreen(area);
}

// The chat list, with its rows, and no page over it.
bool onChatList(const QImage &client)
{
    return colourCount(client, kRailChatsItem) > 12 && colourCount(client, kFirstChatRowArea) > 20;
}

// A page over the whole window with text where the first chat row would be:
// no rail, unlike the chat list, and a heading, unlike the sign-in page.
bool onReleaseNotes(const QImage &client)
{
    return colourCount(client, kRailChatsItem) <= 2 && colourCount(client, kFirstChatRowArea) > 8;
}

// The client area once two grabs 400 ms apart agree but for a caret's worth
// of pixels (the last grab when it does not settle in time).
QImage settled(int timeoutMs = 20000)
{
    return settledPicture(grabClient, 400, 60, timeoutMs);
}

// The client area once it differs from `before` and has settled; null when it
// did not change in time.
QImage changedFrom(const QImage &before, int timeoutMs, QRect region = {})
{
    if (!QTest::qWaitFor([&] { return changedPixels(before, grabClient(), region) >= 60; }, timeoutMs))
        return {};
    return settled();
}

// A picture of the screen's area as screenshots/<name>.png.
void savePicture(RECT area, const QString &name)
{
    grabScreen(area).save(QStringLiteral(VELMINA_WINDOWS_SCREENSHOT_DIR "/") + name + QStringLiteral(".png"));
}

// ---- input, through the system's input queue --------------------------------------

void send(std::vector<INPUT> inputs)
{
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

INPUT keyInput(WORD vk, bool up)
{
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = vk;
    input.ki.wScan = static_cast<WORD>(MapVirtualKeyW(vk, MAPVK_VK_TO_VSC));
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return input;
}

void press(WORD vk) { send({keyInput(vk, false), keyInput(vk, true)}); }

void chord(WORD modifier, WORD vk)
{
    send({keyInput(modifier, false), keyInput(vk, false), keyInput(vk, true), keyInput(modifier, true)});
}

// Each character as the keys a person presses for it, Shift where the layout
// needs it.
void type(const QString &text)
{
    std::vector<INPUT> inputs;
    for (const QChar ch : text) {
        const SHORT key = VkKeyScanW(ch.unicode());
        ASSERT_NE(key, -1) << "no key for " << QString(ch).toStdString();
        const WORD vk = LOBYTE(key);
        const bool shift = HIBYTE(key) & 1;
        if (shift)
            inputs.push_back(keyInput(VK_SHIFT, false));
        inputs.push_back(keyInput(vk, false));
        inputs.push_back(keyInput(vk, true));
        if (shift)
            inputs.push_back(keyInput(VK_SHIFT, true));
    }
    send(std::move(inputs));
}

// A left click at a point of the screen, once the pointer is there.
void clickOnScreen(POINT target)
{
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int height = GetSystemMetrics(SM_CYSCREEN);
    INPUT move{};
    move.type = INPUT_MOUSE;
    // Normalised to 0..65535, rounded up so that the system's scaling back
    // lands on the pixel itself.
    move.mi.dx = static_cast<LONG>((target.x * 65536LL + width - 1) / width);
    move.mi.dy = static_cast<LONG>((target.y * 65536LL + height - 1) / height);
    move.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    send({move});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            POINT at{};
            return GetCursorPos(&at) && at.x == target.x && at.y == target.y;
        },
        5000))
        << "the pointer did not reach " << target.x << "," << target.y;
    INPUT down{};
    down.type = INPUT_MOUSE;
    down.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    INPUT up = down;
    up.mi.dwFlags = MOUSEEVENTF_LEFTUP;
    send({down, up});
}

// A left click at a point of the client area.
void click(QPoint point)
{
    POINT target{point.x(), point.y()};
    ClientToScreen(velminaMainWindow(), &target);
    clickOnScreen(target);
}

// Wheel notches at a point of the client area (negative: down the page).
void wheel(QPoint point, int notches)
{
    POINT target{point.x(), point.y()};
    ClientToScreen(velminaMainWindow(), &target);
    SetCursorPos(target.x, target.y);
    INPUT turn{};
    turn.type = INPUT_MOUSE;
    turn.mi.dwFlags = MOUSEEVENTF_WHEEL;
    turn.mi.mouseData = static_cast<DWORD>(notches * WHEEL_DELTA);
    send({turn});
}

// Wheels the list under `point` down, a few notches a turn, until a turn
// moves nothing in `list`: its end, wherever each turn's bounded step
// leaves it. The settled picture there.
QImage wheelToEnd(QPoint point, QRect list)
{
    QImage before = settled();
    for (int turn = 0; turn < 60; ++turn) {
        wheel(point, -5);
        const QImage after = settled();
        if (changedPixels(before, after, list) < 60)
            return after;
        before = after;
    }
    return before;
}

// Pixels of `area` brighter than the story viewer's black.
int litPixels(const QImage &picture, QRect area)
{
    int lit = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(picture.pixel(x, y)) > 48)
                ++lit;
    return lit;
}

// What the program's logs in the data folder say, one after the other.
QByteArray programLogs(const QString &dataFolder)
{
    QByteArray text;
    QDirIterator logs(dataFolder, {QStringLiteral("velmina.log")}, QDir::Files, QDirIterator::Subdirectories);
    while (logs.hasNext()) {
        QFile log(logs.next());
        if (log.open(QIODevice::ReadOnly))
            text += log.readAll() + '\n';
    }
    return text;
}

// How often the program's logs in the data folder mention `what`.
int logMentions(const QString &dataFolder, const QByteArray &what)
{
    return static_cast<int>(programLogs(dataFolder).count(what));
}

// The lines of the program's logs in the data folder that mention `what`.
QStringList logLines(const QString &dataFolder, const QByteArray &what)
{
    QStringList lines;
    for (const QByteArray &line : programLogs(dataFolder).split('\n'))
        if (line.contains(what))
            lines.append(QString::fromUtf8(line));
    return lines;
}

// ---- the server's record ------------------------------------------------------------

std::vector<Json> requests(const QString &route)
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("route"), route);
    const Json answer = control("GET", QStringLiteral("/__test/requests?") + query.toString(QUrl::FullyEncoded));
    const Json *list = readArray(answer, {"requests"});
    return list ? std::vector<Json>(list->begin(), list->end()) : std::vector<Json>();
}

// The chat's messages as the server keeps them, oldest first.
std::vector<Json> history(const QString &chatId)
{
    const QString token =
        readText(control("POST", QStringLiteral("/__test/token"), {{"userId", kAnna.toStdString()}}), {"token"});
    const auto reply = fetch("GET", QStringLiteral("/api/chats/%1/messages").arg(chatId), {}, token);
    return reply && reply->status == 200 && reply->body.is_array()
        ? std::vector<Json>(reply->body.begin(), reply->body.end())
        : std::vector<Json>();
}

int countWithText(const std::vector<Json> &messages, const QString &text)
{
    int count = 0;
    for (const Json &message : messages)
        count += readText(message, {"content"}) == text;
    return count;
}

// The first message after the one with `text`, when its sender is `sender`.
bool answeredBy(const std::vector<Json> &messages, const QString &text, const QString &sender)
{
    bool after = false;
    for (const Json &message : messages) {
        if (after && idToString(field(message, "sender")) == sender)
            return true;
        after = after || readText(message, {"content"}) == text;
    }
    return false;
}

// Pixels of the fully saturated green no part of the app's look has: the
// bars of the road's test video.
int testVideoGreen(const QImage &client, QRect region)
{
    int count = 0;
    for (int y = region.top(); y <= region.bottom() && y < client.height(); ++y) {
        for (int x = region.left(); x <= region.right() && x < client.width(); ++x) {
            const QRgb pixel = client.pixel(x, y);
            count += qGreen(pixel) > 180 && qRed(pixel) < 70 && qBlue(pixel) < 70;
        }
    }
    return count;
}

bool hasVideoFrom(const std::vector<Json> &messages, const QString &sender)
{
    for (const Json &message : messages) {
        if (readText(message, {"type"}) == QStringLiteral("video") && idToString(field(message, "sender")) == sender)
            return true;
    }
    return false;
}

bool hasClass(HWND window, const wchar_t *name)
{
    wchar_t found[64] = {};
    return window && GetClassNameW(window, found, 64) > 0 && lstrcmpiW(found, name) == 0;
}

// The system's file dialog once it is in front and its file name field has
// the keyboard; null before.
HWND readyFileDialog()
{
    const HWND front = GetForegroundWindow();
    if (!hasClass(front, L"#32770"))
        return nullptr;
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    if (!GetGUIThreadInfo(GetWindowThreadProcessId(front, nullptr), &info) || !hasClass(info.hwndFocus, L"Edit"))
        return nullptr;
    return front;
}

// The shell's balloon on the screen (a tooltip of the balloon kind), when
// one shows.
HWND visibleBalloon()
{
    HWND found = nullptr;
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            if (!IsWindowVisible(window) || !hasClass(window, TOOLTIPS_CLASSW)
                || !(GetWindowLongW(window, GWL_STYLE) & TTS_BALLOON))
                return TRUE;
            *reinterpret_cast<HWND *>(data) = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// The icon the balloons belong to in Wine's tray: the program's own icon
// came first, the balloons' with the first balloon, so it is the last.
std::optional<RECT> balloonIcon()
{
    const HWND tray = FindWindowW(L"__winex11_standalone_tray", nullptr);
    std::optional<RECT> last;
    for (HWND icon = tray ? GetWindow(tray, GW_CHILD) : nullptr; icon; icon = GetWindow(icon, GW_HWNDNEXT)) {
        RECT area{};
        if (IsWindowVisible(icon) && GetWindowRect(icon, &area) && (!last || area.left > last->left))
            last = area;
    }
    return last;
}

// Where the keyboard was and what the program wrote last, for a quit that
// did not come.
std::string quitReport(const QString &dataFolder)
{
    std::string report = "focus:";
    const HWND main = velminaMainWindow();
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    wchar_t name[64] = {};
    if (main && GetGUIThreadInfo(GetWindowThreadProcessId(main, nullptr), &info) && info.hwndFocus
        && GetClassNameW(info.hwndFocus, name, 64) > 0)
        report += QString::fromWCharArray(name).toStdString();
    else
        report += " none";
    report += main ? "; the main window is there" : "; the main window has gone";
    const HWND front = GetForegroundWindow();
    DWORD owner = 0;
    GetWindowThreadProcessId(front, &owner);
    name[0] = 0;
    if (front)
        GetClassNameW(front, name, 64);
    report += "; in front: " + (front ? QString::fromWCharArray(name).toStdString() : std::string("nothing"))
            + " of process " + std::to_string(owner);
    QDirIterator logs(dataFolder, {QStringLiteral("velmina.log")}, QDir::Files, QDirIterator::Subdirectories);
    while (logs.hasNext()) {
        QFile log(logs.next());
        if (log.open(QIODevice::ReadOnly))
            report += "\n" + log.readAll().right(3000).toStdString();
    }
    return report;
}

// ---- the road ---------------------------------------------------------------------

struct Program {
    QProcess process;
    ~Program()
    {
        process.kill();
        process.waitForFinished(10000);
    }
};

class WindowsAppRoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QCoreApplication::arguments().contains(QStringLiteral("--with-server")))
            GTEST_SKIP() << "needs the seeded test server and a display";
        testing::endAutostartedProgram();
        ASSERT_EQ(velminaMainWindow(), nullptr) << "a Velmina.exe is still running in this prefix";
        ASSERT_FALSE(testing::instanceMutexHeld()) << testing::prefixReport();
        ASSERT_TRUE(data.isValid() && elsewhere.isValid() && installRoot.isValid());
        RegDeleteTreeW(HKEY_CURRENT_USER, kUninstallKey);
    }

    void TearDown() override { RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, L"Velmina"); }

    // The whole window, title bar included, as
    // screenshots/<series>_NN_<step>.png.
    void shot(const QString &step)
    {
        RECT area{};
        if (!velminaMainWindow() || !GetWindowRect(velminaMainWindow(), &area))
            return;
        savePicture(area, QStringLiteral("%1_%2_%3").arg(series).arg(++taken, 2, 10, QLatin1Char('0')).arg(step));
    }

    // Started as a shortcut would, from a folder other than the program's,
    // over this test's data folder.
    void launch(QProcess &process)
    {
        QProcessEnvironment environment = testing::programEnvironment();
        environment.insert(QStringLiteral("APPDATA"), QDir::toNativeSeparators(data.filePath(QStringLiteral("roaming"))));
        environment.insert(QStringLiteral("LOCALAPPDATA"), QDir::toNativeSeparators(data.filePath(QStringLiteral("local"))));
        // The winter look's automatic start off, as in the Linux roads: the
        // season of the day the suite runs on never dresses the window, whose
        // falling snow would never let it be still. A later start over the
        // same folder keeps what the last one stored.
        const QString folder = data.filePath(QStringLiteral("roaming/ru.velmina/Velmina"));
        QDir().mkpath(folder);
        QFile preferences(QDir(folder).filePath(QStringLiteral("preferences.json")));
        if (!preferences.exists()) {
            ASSERT_TRUE(preferences.open(QIODevice::WriteOnly));
            preferences.write(R"({"winter_theme_enabled": false})");
        }
        // Calls on test sources and the loopback: Wine has no devices, the
        // machine no network.
        environment.insert(QStringLiteral("VELMINA_GENERATED_MEDIA"), QStringLiteral("1"));
        environment.insert(QStringLiteral("VELMINA_ICE_SERVERS"), QStringLiteral("[]"));
        // The story viewer says in the log what each press came to.
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("stories.viewer.debug=true"));
        process.setProgram(program);
        process.setWorkingDirectory(elsewhere.path());
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start();
        ASSERT_TRUE(process.waitForStarted(30000)) << process.errorString().toStdString();
    }

    // Launched, shown, placed and painted.
    void start(Program &program)
    {
        ASSERT_NO_FATAL_FAILURE(launch(program.process));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return IsWindowVisible(velminaMainWindow()) || program.process.state() != QProcess::Running; }, 90000))
            << "no window";
        ASSERT_EQ(program.process.state(), QProcess::Running) << "exit code " << program.process.exitCode() << "; " << testing::prefixReport();
        ASSERT_NO_FATAL_FAILURE(place());
        // The first frames are the plain background; then the app draws.
        ASSERT_TRUE(QTest::qWaitFor([] { return colourCount(grabClient()) > 64; }, 60000)) << "nothing painted";
    }

    // The window at a known place and size, so that the layout's points hold.
    void place()
    {
        const HWND window = velminaMainWindow();
        RECT outer{0, 0, kClientWidth, kClientHeight};
        AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE)), FALSE,
                           static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE)));
        SetWindowPos(window, nullptr, 20, 20, outer.right - outer.left, outer.bottom - outer.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                RECT client{};
                return GetClientRect(window, &client) && client.right == kClientWidth
                    && client.bottom == kClientHeight;
            },
            10000))
            << "the window did not take its size";
        // The app's view fills the client area: it has no frame of its own.
        RECT view{};
        GetClientRect(GetWindow(window, GW_CHILD), &view);
        EXPECT_EQ(view.right, kClientWidth);
        EXPECT_EQ(view.bottom, kClientHeight);
    }

    // Escape on each page the app pushes after sign-in ("what's new", maybe
    // the sign-in protection) until the chat list shows.
    void passPrompts()
    {
        // A first start on a new data folder shows the release notes once the
        // window is in front, which under load can be after the chat list has
        // drawn: the person waits for them and closes them, then whatever
        // else asks.
        ASSERT_TRUE(QTest::qWaitFor([] { return onReleaseNotes(grabClient()); }, 30000)) << "no release notes";
        settled();
        shot(QStringLiteral("release_notes"));
        press(VK_ESCAPE);
        for (int presses = 0; presses < 4; ++presses) {
            if (QTest::qWaitFor([] { return onChatList(grabClient()); }, 3000))
                return;
            press(VK_ESCAPE);
            settled();
            shot(QStringLiteral("escape"));
        }
        ASSERT_TRUE(QTest::qWaitFor([] { return onChatList(grabClient()); }, 20000)) << "no chat list";
    }

    // The stored outbox of every account in the data folder: records not yet
    // confirmed by the server.
    int outboxRecords() const
    {
        int records = 0;
        QDirIterator files(data.filePath(QStringLiteral("roaming/ru.velmina/Velmina/message_outbox")),
                           {QStringLiteral("*.json")}, QDir::Files);
        while (files.hasNext()) {
            QFile file(files.next());
            const auto outbox = file.open(QIODevice::ReadOnly) ? parseJson(file.readAll()) : std::nullopt;
            const Json *items = outbox ? readArray(*outbox, {"items"}) : nullptr;
            records += items ? static_cast<int>(items->size()) : 1; // unreadable: not nothing
        }
        return records;
    }

    // Installed silently, without the desktop shortcut (this prefix's desktop
    // is the machine user's home folder); the program is then the installed one.
    void install()
    {
        const QString folder = QDir::toNativeSeparators(installRoot.path());
        QProcess setup;
        setup.setProgram(QStringLiteral(VELMINA_SETUP_PROGRAM));
        setup.setArguments({QStringLiteral("/S"), QStringLiteral("/NODESKTOP"), QStringLiteral("/D=") + folder});
        setup.setProcessEnvironment(testing::programEnvironment());
        setup.start();
        ASSERT_TRUE(setup.waitForFinished(120000)) << "the installer did not end";
        ASSERT_EQ(setup.exitCode(), 0);
        program = QDir(installRoot.path()).filePath(QStringLiteral("Velmina/Velmina.exe"));
        ASSERT_TRUE(QFileInfo::exists(program)) << program.toStdString();
    }

    // What Windows runs to remove the program silently: the command the
    // installer registered.
    void uninstall()
    {
        wchar_t command[2048] = {};
        DWORD bytes = sizeof command;
        ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, kUninstallKey, L"QuietUninstallString", RRF_RT_REG_SZ, nullptr,
                               command, &bytes),
                  ERROR_SUCCESS);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started{};
        ASSERT_TRUE(CreateProcessW(nullptr, command, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started));
        CloseHandle(started.hThread);
        // The first stage only hands over to its copy in the temporary folder.
        const DWORD waited = WaitForSingleObject(started.hProcess, 30000);
        DWORD code = 1;
        GetExitCodeProcess(started.hProcess, &code);
        CloseHandle(started.hProcess);
        ASSERT_EQ(waited, WAIT_OBJECT_0);
        EXPECT_EQ(code, 0u);
    }

    // Signed in as Анна by typing on the sign-in page, past the prompts
    // and the search hint, on the chat list.
    void signIn()
    {
        const QImage signInPage = settled(60000);
        shot(QStringLiteral("started"));
        click(kEmailField);
        type(QStringLiteral("anna@velmina.test"));
        settled();
        shot(QStringLiteral("email_typed"));
        press(VK_TAB);
        type(QStringLiteral("velmina-test"));
        settled();
        shot(QStringLiteral("password_typed"));
        press(VK_RETURN);
        ASSERT_TRUE(QTest::qWaitFor([] { return !requests(QStringLiteral("POST /api/auth/login")).empty(); }, 30000))
            << "no sign-in reached the server";
        const Json login = requests(QStringLiteral("POST /api/auth/login")).front().value("body", Json());
        EXPECT_EQ(readText(login, {"email"}), QStringLiteral("anna@velmina.test")) << "the typed keys missed the e-mail field";
        EXPECT_EQ(readText(login, {"password"}), QStringLiteral("velmina-test"));
        ASSERT_FALSE(changedFrom(signInPage, 30000).isNull()) << "the sign-in page stayed";
        shot(QStringLiteral("signed_in"));
        ASSERT_NO_FATAL_FAILURE(passPrompts());
        // The person closes the hint about the search first.
        const QImage withHint = settled();
        shot(QStringLiteral("search_hint"));
        click(kSearchHintClose);
        ASSERT_FALSE(changedFrom(withHint, 10000).isNull()) << "the search hint did not close";
    }

    // Started, signed in and on Boris's chat, opened from the list's first
    // row: `chat` is its picture, null when it did not open.
    void startOnBorissChat(Program &program, QImage &chat)
    {
        ASSERT_NO_FATAL_FAILURE(start(program));
        ASSERT_NO_FATAL_FAILURE(signIn());
        const QImage chatList = settled();
        click(kFirstChatRow);
        chat = changedFrom(chatList, 20000);
    }

    QTemporaryDir data;
    QTemporaryDir elsewhere;
    QTemporaryDir installRoot;
    QString program = kDeployedProgram;
    // Each road's pictures: screenshots/<series>_NN_<step>.png.
    QString series = QStringLiteral("windows_app");
    int taken = 0;
};

TEST_F(WindowsAppRoad, SignsInSendsAMessageAndLandsSignedInAfterARestart)
{
    ASSERT_FALSE(control("POST", QStringLiteral("/__test/reset"), {{"store", true}}).is_null());
    // Boris wrote last, so his chat leads the list; he answers what is
    // written to him.
    ASSERT_FALSE(control("POST", QStringLiteral("/__test/messages"),
                         {{"chatId", kChatWithBoris.toStdString()}, {"senderId", kBoris.toStdString()}, {"count", 1},
                          {"content", "Есть минутка?"}})
                     .is_null());

    ASSERT_NO_FATAL_FAILURE(install());
    Program first;
    QImage chat;
    ASSERT_NO_FATAL_FAILURE(startOnBorissChat(first, chat));

    // Write to Boris.
    shot(QStringLiteral("chat_opened"));
    ASSERT_FALSE(chat.isNull()) << "the chat did not open";
    const QString text = QStringLiteral("Road check %1").arg(QDateTime::currentMSecsSinceEpoch() % 100000);
    type(text);
    press(VK_RETURN);
    ASSERT_TRUE(QTest::qWaitFor([&] { return countWithText(history(kChatWithBoris), text) > 0; }, 30000))
        << "the message did not reach the server";
    shot(QStringLiteral("message_sent"));

    // His answer comes about three seconds later. He reads and types first,
    // so on a loaded machine the window may not be still until his answer is
    // already painted: a picture taken then cannot show it arriving. So once
    // it is on the server and the window is still, he writes once more,
    // and that message is painted where an incoming message lands.
    ASSERT_TRUE(QTest::qWaitFor([&] { return answeredBy(history(kChatWithBoris), text, kBoris); }, 30000))
        << "no answer on the server";
    const QImage quiet = settled();
    ASSERT_FALSE(control("POST", QStringLiteral("/__test/messages"),
                         {{"chatId", kChatWithBoris.toStdString()}, {"senderId", kBoris.toStdString()}, {"count", 1},
                          {"content", "И ещё одно"}, {"deliver", true}})
                     .is_null());
    EXPECT_FALSE(changedFrom(quiet, 20000, kIncomingArea).isNull()) << "his message was not painted";
    shot(QStringLiteral("answer_painted"));
    EXPECT_EQ(countWithText(history(kChatWithBoris), text), 1);

    // A thumbs-up alone is drawn big and plays three times as it lands, then
    // rests: two grabs 100 ms apart differ while it plays and agree after.
    // The list's own scroll to the new message is over within half a
    // second; its three cycles last three.
    const QImage beforeThumb = settled();
    ASSERT_FALSE(control("POST", QStringLiteral("/__test/messages"),
                         {{"chatId", kChatWithBoris.toStdString()}, {"senderId", kBoris.toStdString()}, {"count", 1},
                          {"fields", {{"content", "👍"}}}, {"deliver", true}})
                     .is_null());
    // Not `changedFrom`: waiting for the window to settle would wait out
    // the playing itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return changedPixels(beforeThumb, grabClient(), kIncomingArea) >= 60; }, 20000))
        << "the thumbs-up was not painted";
    QTest::qWait(500);
    const auto movesWithin100ms = [] {
        const QImage first = grabClient();
        QTest::qWait(100);
        return changedPixels(first, grabClient(), kIncomingArea) >= 60;
    };
    bool moved = false;
    for (int i = 0; i < 8 && !moved; ++i)
        moved = movesWithin100ms();
    EXPECT_TRUE(moved) << "the big thumbs-up stood still while it should play";
    shot(QStringLiteral("emoji_playing"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !movesWithin100ms(); }, 10000)) << "the thumbs-up never came to rest";
    shot(QStringLiteral("emoji_rested"));

#ifdef VELMINA_ROAD_VIDEO
    // Send him a video from the attach menu's "Видео": its poster, a frame
    // the host grabs, shows in the chat.
    // The seeded colour bars' green may show at the area's top edge, how
    // far depends on the day's date chips: the poster is counted above it.
    const QImage answered = settled();
    const int greenBefore = testVideoGreen(answered, kMessageArea);
    EXPECT_LT(greenBefore, 200) << "the video's green before it was sent";
    click(kAttachButton);
    ASSERT_FALSE(changedFrom(answered, 10000).isNull()) << "the attach menu did not open";
    shot(QStringLiteral("attach_menu"));
    click(kAttachVideo);
    HWND dialog = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (dialog = readyFileDialog()) != nullptr; }, 30000)) << "no file dialog";
    // Typed once the dialog has drawn itself: keys sent before land nowhere.
    settledPicture(
        [dialog] {
            RECT area{};
            GetWindowRect(dialog, &area);
            return grabScreen(area);
        },
        400, 60, 20000);
    type(QDir::toNativeSeparators(QStringLiteral(VELMINA_ROAD_VIDEO)));
    press(VK_RETURN);
    ASSERT_TRUE(QTest::qWaitFor([] { return GetForegroundWindow() == velminaMainWindow(); }, 20000))
        << "the file dialog stayed";
    // The preview comes once the video is read, which a loaded machine takes
    // its time over: its send button is awaited where it is drawn.
    ASSERT_FALSE(changedFrom(answered, 30000, QRect(kPreviewSend - QPoint(30, 20), QSize(60, 40))).isNull())
        << "no preview of the video";
    shot(QStringLiteral("video_preview"));
    click(kPreviewSend);
    ASSERT_TRUE(QTest::qWaitFor([&] { return hasVideoFrom(history(kChatWithBoris), kAnna); }, 60000))
        << "the video did not reach the server";
    EXPECT_TRUE(QTest::qWaitFor([&] { return testVideoGreen(grabClient(), kMessageArea) > greenBefore + 500; }, 30000))
        << "no poster in the chat";
    settled();
    shot(QStringLiteral("video_poster"));
#endif

    // Call Boris from the chat's header: his device on Linux answers and
    // hears her; she hangs up on the call's page.
    const QImage beforeCall = settled();
    click(kHeaderCall);
    ASSERT_FALSE(changedFrom(beforeCall, 20000).isNull()) << "no call page";
    shot(QStringLiteral("calling"));
    const QString report = qEnvironmentVariable("VELMINA_PARTY_REPORT");
    std::optional<Json> heard;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (heard = testing::readReport(report)).has_value(); }, 120000))
        << "Boris's device did not say it heard Анна";
    EXPECT_GT(readInt(*heard, {"audio"}).value_or(0), 20) << heard->dump();
    const QImage connected = settled();
    shot(QStringLiteral("call_connected"));
    click(kHangUp);
    EXPECT_TRUE(QTest::qWaitFor([] { return !requests(QStringLiteral("POST /api/calls/end")).empty(); }, 30000))
        << "the hang-up did not reach the server";
    EXPECT_FALSE(changedFrom(connected, 20000).isNull()) << "the call page stayed";
    shot(QStringLiteral("call_ended"));

    // Quit with the keyboard; the program ends.
    chord(VK_CONTROL, 'Q');
    ASSERT_TRUE(first.process.waitForFinished(30000))
        << "the program did not end; " << quitReport(data.path());
    EXPECT_EQ(first.process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.process.exitCode(), 0);

    // Start again over the same data folder: signed in, on the chat list,
    // nothing left to send.
    ASSERT_FALSE(control("POST", QStringLiteral("/__test/reset")).is_null());
    Program second;
    ASSERT_NO_FATAL_FAILURE(start(second));
    EXPECT_TRUE(QTest::qWaitFor([] { return onChatList(grabClient()); }, 30000)) << "not on the chat list";
    settled();
    shot(QStringLiteral("restarted"));
    EXPECT_TRUE(requests(QStringLiteral("POST /api/auth/login")).empty()) << "it asked to sign in again";
    EXPECT_TRUE(QTest::qWaitFor([] { return !requests(QStringLiteral("GET /api/chats")).empty(); }, 30000))
        << "it did not load the chats";
    EXPECT_EQ(outboxRecords(), 0);
    EXPECT_EQ(countWithText(history(kChatWithBoris), text), 1);

    // Меню → «Обучение» → «Подарки»: its demonstration plays, so two looks
    // at its stage a moment apart differ.
    const QImage listed = settled();
    click(kRailMenuItem);
    const QImage menu = changedFrom(listed, 20000);
    ASSERT_FALSE(menu.isNull()) << "the menu did not open";
    wheel(kMenuList, -60);
    const QImage wheeled = settled();
    click(kMenuLearningRow);
    ASSERT_FALSE(changedFrom(wheeled, 20000).isNull()) << "«Обучение» did not open";
    shot(QStringLiteral("learning"));
    const QImage atEnd = wheelToEnd(kLearningList, kLearningArea);
    click(kGiftsTopic);
    ASSERT_FALSE(changedFrom(atEnd, 20000).isNull()) << "«Подарки» did not open";
    // One page down: the topic is the last, so that is its end, and a scene
    // that plays never settles for a wheeling to its end to be judged.
    wheel(kLearningList, -60);
    // Not `settled`: the scene never stands still while it plays. Where the
    // performance settings rest decorative motion (a new install) it rests
    // on its still frame, and a click plays it.
    const auto moves = [] {
        const QImage first = grabClient();
        QTest::qWait(700);
        return changedPixels(first, grabClient(), kGiftsStage) > 200;
    };
    QTest::qWait(1500);
    if (!moves())
        click(kGiftsStage.center());
    EXPECT_TRUE(moves()) << "«Подарки» stands still";
    shot(QStringLiteral("learning_gifts"));

    // «Посты» from the rail: the feed is asked for and its posts drawn.
    const QImage beforePosts = settled();
    click(kRailPostsItem);
    ASSERT_FALSE(changedFrom(beforePosts, 20000).isNull()) << "the posts tab did not open";
    EXPECT_TRUE(QTest::qWaitFor([] { return !requests(QStringLiteral("GET /api/posts")).empty(); }, 30000))
        << "the feed was not asked for";
    EXPECT_TRUE(QTest::qWaitFor([] { return colourCount(settled(), kFeedPostsArea) > 20; }, 30000))
        << "no post was drawn in the feed";
    shot(QStringLiteral("posts_feed"));

    // A text post from the new-post row. Her consent for posts is on
    // record already (the Linux road walks the quick consent): «Publish»
    // sends the post, the editor closes and the feed shows it first.
    const QString annasPost = QStringLiteral("Hello from Windows");
    ASSERT_FALSE(control("POST", QStringLiteral("/__test/posts/legal"),
                         {{"userId", kAnna.toStdString()},
                          {"state", {{"accepted", true}, {"active", true}, {"categories", Json::array({"profile", "posts", "comments"})},
                                     {"profile", {{"subjectName", "Анна Смирнова"}, {"contact", "anna@velmina.test"}}}}}})
                     .is_null());
    const QImage feed = settled();
    click(kNewPostRow);
    const QImage editorOpened = changedFrom(feed, 20000);
    ASSERT_FALSE(editorOpened.isNull()) << "the new-post row opened no editor";
    EXPECT_TRUE(QTest::qWaitFor([] { return !requests(QStringLiteral("GET /api/posts/drafts")).empty(); }, 30000))
        << "the editor did not look for its draft";
    const QImage editorReady = settled();
    shot(QStringLiteral("post_editor"));
    // Typed while Wine still handled the click, the first key lost its
    // Shift once on loaded cores: the keys go once the editor has settled
    // from the click, as a person's would.
    click(kEditorText);
    settled();
    type(annasPost);
    ASSERT_FALSE(changedFrom(editorReady, 20000).isNull()) << "the typed text did not show";
    shot(QStringLiteral("post_editor_typed"));
    const QImage typed = settled();
    click(kEditorPublish);
    ASSERT_TRUE(QTest::qWaitFor([] { return !requests(QStringLiteral("POST /api/posts")).empty(); }, 30000))
        << "«Publish» sent no post";
    const std::vector<Json> published = requests(QStringLiteral("POST /api/posts"));
    ASSERT_EQ(published.size(), 1u);
    EXPECT_EQ(readText(published[0].value("body", Json::object()), {"text"}), annasPost) << published[0].dump();
    ASSERT_FALSE(changedFrom(typed, 20000).isNull()) << "the editor stayed";
    shot(QStringLiteral("posts_feed_published"));

    // Boris's stories from the rings over the chat list. Under Wine the
    // media framework opens no MP4: his video story, the third, says it did
    // not load and offers "Повторить", which tries again (the program's log
    // says each attempt's failure). A picture story stands still once shown
    // (its progress row marks the stories up to it); the video's failure is
    // awaited by the log and the retry's light.
    click(kRailChatsItem.center());
    const QImage chats = settled();
    click(kStoriesStack);
    const QImage strip = changedFrom(chats, 20000);
    ASSERT_FALSE(strip.isNull()) << "the stories' strip did not open";
    click(kBorisRing);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changedPixels(strip, grabClient(), kStoryArea) >= 60; }, 20000))
        << "Boris's stories did not open";
    // The first «next» waits until the sheet has risen and his first story
    // has settled: pressed while the sheet still slid up under the pointer,
    // it landed on the header, which never pages (the log said "on the
    // header or the caption"), and his first story's picture coming in then
    // passed for the second story. The second «next» waits until the first
    // has shown his second story: on a busy machine a click while the
    // viewer is still changing is lost, and the first story's white then
    // lit the retry's place.
    const QImage firstStory = settled();
    click(kStoryNext);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changedPixels(firstStory, grabClient(), kStoryPicture) >= 2000; }, 20000))
        << "«next» did not show his second story";
    // And until his second story has settled: its picture comes in after the
    // page has changed, and a click during that is lost the same way.
    settled();
    click(kStoryNext);
    const bool saidFailed = QTest::qWaitFor([&] {
        return logMentions(data.path(), "story video failed") >= 1 && litPixels(grabClient(), kStoryRetry) > 2000;
    }, 30000);
    if (!saidFailed)
        shot(QStringLiteral("story_video_error_missing"));
    ASSERT_TRUE(saidFailed) << "his video story does not say it did not load, or the log does not say why: the log names "
                            << logMentions(data.path(), "story video failed") << " failures, the retry's place has "
                            << litPixels(grabClient(), kStoryRetry) << " lit pixels; the viewer's presses:\n"
                            << logLines(data.path(), "story ").join(QLatin1Char('\n')).toStdString();
    const int failures = logMentions(data.path(), "story video failed");
    shot(QStringLiteral("story_video_error"));
    const QImage failed = grabClient();
    click(kStoryRetry.center());
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return logMentions(data.path(), "story video failed") > failures && litPixels(grabClient(), kStoryRetry) > 2000;
    }, 30000)) << "\"Повторить\" did not try again";
    click(kStoryClose);
    EXPECT_FALSE(changedFrom(failed, 20000, kStoryRetry).isNull()) << "the story viewer stayed";

    // The close button leaves the decision to the app, which keeps running
    // in the tray (Windows always has one; Wine stands one in), and a later
    // start brings the same program's window back.
    PostMessageW(velminaMainWindow(), WM_SYSCOMMAND, SC_CLOSE, 0);
    ASSERT_TRUE(QTest::qWaitFor([] { return !IsWindowVisible(velminaMainWindow()); }, 30000)) << "the window stayed";
    QProcess third;
    ASSERT_NO_FATAL_FAILURE(launch(third));
    ASSERT_TRUE(third.waitForFinished(30000)) << "the later start did not hand over";
    EXPECT_EQ(third.exitCode(), 0);
    ASSERT_TRUE(QTest::qWaitFor([] { return IsWindowVisible(velminaMainWindow()); }, 30000)) << "the window did not come back";
    DWORD owner = 0;
    GetWindowThreadProcessId(velminaMainWindow(), &owner);
    EXPECT_EQ(static_cast<qint64>(owner), second.process.processId()) << "not the program closed to the tray";
    settled();
    shot(QStringLiteral("back_from_the_tray"));

    // Removed as Windows removes it: the running program is asked to quit,
    // then its folder, shortcut and registration go.
    ASSERT_NO_FATAL_FAILURE(uninstall());
    // The copy removes the folder before the registration, so what it leaves
    // is judged once it has ended.
    EXPECT_TRUE(QTest::qWaitFor([] { return testing::processesNamed(kUninstallCopyName).empty(); }, 60000))
        << "the uninstaller did not end";
    const QString installed = QDir(installRoot.path()).filePath(QStringLiteral("Velmina"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(installed); }, 60000)) << "the folder stayed";
    EXPECT_TRUE(QTest::qWaitFor([&] { return second.process.state() == QProcess::NotRunning; }, 30000))
        << "the running program was not closed";
    HKEY key = nullptr;
    EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, kUninstallKey, 0, KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, kRunKey, L"Velmina", RRF_RT_ANY, nullptr, nullptr, nullptr),
              ERROR_FILE_NOT_FOUND);
}

// The program's newer places, reached as a person would (this half runs
// beside the first, in a prefix and on a display of its own): a sticker
// sent from the composer's panel, a post opened from the posts' events, a
// note written in the notebook and opened again, the winter look's
// settings; then, closed to the tray, a message from Boris shows in the
// tray's balloon, and a click there opens his chat.
TEST_F(WindowsAppRoad, OpensAStickerAPostANoteAndTheWinterSettingsAndABalloonOpensItsChat)
{
    series = QStringLiteral("windows_app_areas");
    ASSERT_FALSE(control("POST", QStringLiteral("/__test/reset"), {{"store", true}}).is_null());
    ASSERT_FALSE(control("POST", QStringLiteral("/__test/messages"),
                         {{"chatId", kChatWithBoris.toStdString()}, {"senderId", kBoris.toStdString()}, {"count", 1},
                          {"content", "Есть минутка?"}})
                     .is_null());
    // The notebook lives in the user's documents, which outlive the test's
    // data folder: this road's book starts empty and goes with it.
    const QString books = QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
                              .filePath(QStringLiteral("notebooks"));
    const QString book = QDir(books).filePath(notebookOwner(kAnna));
    const auto removeBook = [&] {
        QDir(book).removeRecursively();
        QDir().rmdir(books);
    };
    removeBook();
    const auto removeBookAtTheEnd = qScopeGuard(removeBook);
    Program app;
    QImage chat;
    ASSERT_NO_FATAL_FAILURE(startOnBorissChat(app, chat));
    ASSERT_FALSE(chat.isNull()) << "Boris's chat did not open";

    // A sticker from the composer's panel.
    click(kStickers.smiley);
    const QImage panel = changedFrom(chat, 20000, kStickers.panel);
    ASSERT_FALSE(panel.isNull()) << "the sticker panel did not open";
    // Its packs' pictures come after the panel itself.
    EXPECT_TRUE(QTest::qWaitFor([] { return colourCount(settled(), kStickers.panel) > 30; }, 30000))
        << "the panel shows no stickers";
    shot(QStringLiteral("sticker_panel"));
    click(kStickers.firstSticker);
    const auto stickerFromAnna = [] {
        const std::vector<Json> messages = history(kChatWithBoris);
        return std::any_of(messages.begin(), messages.end(), [](const Json &message) {
            return readText(message, {"type"}) == QStringLiteral("sticker")
                && idToString(field(message, "sender")) == kAnna;
        });
    };
    ASSERT_TRUE(QTest::qWaitFor(stickerFromAnna, 30000)) << "the sticker did not reach the server";
    const QImage sent = settled();
    shot(QStringLiteral("sticker_sent"));
    click(kStickers.keyboard);
    ASSERT_FALSE(changedFrom(sent, 20000, kStickers.panel).isNull()) << "the sticker panel stayed";

    // A post: «Посты», «События», the first event opens her post's page.
    const QImage beforePosts = settled();
    click(kRailPostsItem);
    const QImage feed = changedFrom(beforePosts, 20000);
    ASSERT_FALSE(feed.isNull()) << "the posts tab did not open";
    click(kPostsEvents.tab);
    ASSERT_TRUE(QTest::qWaitFor([] { return !requests(QStringLiteral("GET /api/posts/notifications")).empty(); }, 30000))
        << "the events were not asked for";
    const QImage events = settled();
    shot(QStringLiteral("posts_events"));
    EXPECT_TRUE(requests(QStringLiteral("GET /api/posts/:id")).empty());
    click(kPostsEvents.firstEvent);
    EXPECT_TRUE(QTest::qWaitFor([] { return !requests(QStringLiteral("GET /api/posts/:id")).empty(); }, 30000))
        << "the event's post was not asked for";
    const QImage post = changedFrom(events, 20000);
    ASSERT_FALSE(post.isNull()) << "the event opened no post";
    EXPECT_GT(colourCount(post, kPostsEvents.postCard), 8) << "the post's page shows no post";
    shot(QStringLiteral("post_opened"));
    click(kPostsEvents.back);
    ASSERT_FALSE(changedFrom(post, 20000).isNull()) << "the post's page stayed";

    // A note: written in the notebook, listed, and opened again.
    click(kRailChatsItem.center());
    const QImage chats = settled();
    click(kNotebook.row);
    const QImage notebook = changedFrom(chats, 20000);
    ASSERT_FALSE(notebook.isNull()) << "«Заметки» did not open";
    shot(QStringLiteral("notebook"));
    click(kNotebook.newNote);
    const QImage editor = changedFrom(notebook, 20000);
    ASSERT_FALSE(editor.isNull()) << "«Новая заметка» opened no editor";
    click(kNotebook.title);
    settled();
    type(QStringLiteral("Road note"));
    click(kNotebook.text);
    settled();
    type(QStringLiteral("Written on Windows"));
    ASSERT_FALSE(changedFrom(editor, 20000).isNull()) << "the typed note did not show";
    shot(QStringLiteral("note_written"));
    const QImage written = settled();
    click(kNotebook.back);
    const QImage listed = changedFrom(written, 20000);
    ASSERT_FALSE(listed.isNull()) << "the note's editor stayed";
    EXPECT_GT(changedPixels(notebook, listed, kNotebook.list), 200) << "the notebook does not list the note";
    shot(QStringLiteral("notebook_with_note"));
    // The book is written by its store's worker once the editor has gone,
    // which on a loaded machine may come after the list shows the note.
    const QString storedPath = QDir(book).filePath(QStringLiteral("book.json"));
    EXPECT_TRUE(QTest::qWaitFor([&] {
        QFile stored(storedPath);
        return stored.open(QIODevice::ReadOnly) && stored.readAll().contains("Written on Windows");
    }, 20000)) << "the note is not in the book on disk";
    click(kNotebook.firstNote);
    const QImage reopened = changedFrom(listed, 20000);
    ASSERT_FALSE(reopened.isNull()) << "the listed note did not open";
    shot(QStringLiteral("note_reopened"));
    click(kNotebook.back);
    ASSERT_FALSE(changedFrom(reopened, 20000).isNull()) << "the note stayed open";

    // The winter look's settings: Меню → «Оформление» → «Настроить зиму»,
    // and «Беречь заряд» switched there.
    const QImage beforeMenu = settled();
    click(kRailMenuItem);
    const QImage menu = changedFrom(beforeMenu, 20000);
    ASSERT_FALSE(menu.isNull()) << "the menu did not open";
    click(kWinter.appearanceRow);
    const QImage appearance = changedFrom(menu, 20000);
    ASSERT_FALSE(appearance.isNull()) << "«Оформление» did not open";
    shot(QStringLiteral("appearance"));
    click(kWinter.detailsRow);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changedPixels(appearance, grabClient(), kWinter.title) >= 60; }, 20000))
        << "«Настроить зиму» opened no winter settings";
    // Not `settled`: the preview's snow never lets the page be still.
    QTest::qWait(1500);
    const QImage winter = grabClient();
    shot(QStringLiteral("winter_settings"));
    click(kWinter.saveCharge.center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return changedPixels(winter, grabClient(), kWinter.saveCharge) >= 20; }, 10000))
        << "«Беречь заряд» did not switch";
    QTest::qWait(500);
    shot(QStringLiteral("winter_settings_switched"));

    // Closed to the tray, the program still hears Boris: his message shows
    // in the tray's balloon (after the one that says the program works in
    // the background), and a click there brings the window back on his chat.
    // Wine's balloons tell no click on themselves, only on their icon.
    PostMessageW(velminaMainWindow(), WM_SYSCOMMAND, SC_CLOSE, 0);
    ASSERT_TRUE(QTest::qWaitFor([] { return !IsWindowVisible(velminaMainWindow()); }, 30000)) << "the window stayed";
    HWND background = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (background = visibleBalloon()) != nullptr; }, 30000))
        << "no balloon said the program works in the background";
    const QString hello = QStringLiteral("Ты тут?");
    ASSERT_FALSE(control("POST", QStringLiteral("/__test/messages"),
                         {{"chatId", kChatWithBoris.toStdString()}, {"senderId", kBoris.toStdString()}, {"count", 1},
                          {"fields", {{"content", hello.toStdString()}}}, {"deliver", true}})
                     .is_null());
    HWND balloon = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        balloon = visibleBalloon();
        return balloon && balloon != background;
    }, 30000)) << "his message showed no balloon";
    RECT balloonArea{};
    GetWindowRect(balloon, &balloonArea);
    QTest::qWait(500);
    savePicture(balloonArea, series + QStringLiteral("_balloon"));
    const std::optional<RECT> icon = balloonIcon();
    ASSERT_TRUE(icon) << "no icon of the balloons in the tray";
    const std::size_t loadsBefore = requests(QStringLiteral("GET /api/chats/%1/messages").arg(kChatWithBoris)).size();
    ASSERT_NO_FATAL_FAILURE(clickOnScreen({(icon->left + icon->right) / 2, (icon->top + icon->bottom) / 2}));
    ASSERT_TRUE(QTest::qWaitFor([] { return IsWindowVisible(velminaMainWindow()); }, 30000))
        << "the click on the balloon did not bring the window back";
    EXPECT_TRUE(QTest::qWaitFor([&] {
        return requests(QStringLiteral("GET /api/chats/%1/messages").arg(kChatWithBoris)).size() > loadsBefore;
    }, 30000)) << "the click on the balloon did not open his chat";
    settled();
    shot(QStringLiteral("balloon_opened_chat"));
}

} // namespace
} // namespace velmina
