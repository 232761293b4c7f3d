/*
 * Answers the app's method calls on one channel and sends session events, second starts and quit
 * requests back over it. Calls arrive in handleMethodCall, which picks a branch by method name and
 * completes the result before it returns. The window is borrowed, while the player, idle source,
 * session events and quit action come in through DesktopEnvironment; the first three may be null,
 * and quit may be empty. Events from the session and from Qt go out through notify, which drops
 * the reply; requestQuit is the one that acts on it.
 */
#include "desktop_integration.h"

#include "channel/arguments.h"
#include "host_window.h"
#include "power_supply.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeData>
#include <QtCore/QUrl>
#include <QtGui/QClipboard>
#ifndef QT_NO_SESSIONMANAGER
#include <QtGui/QSessionManager>
#endif
#include <QtWidgets/QApplication>

#include <algorithm>
#include <climits>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace velmina {

using channel::EncodableList;
using channel::EncodableValue;

namespace {

// A bare name: nothing that could lead out of the sounds folder or be read
// as a device or a quoted argument elsewhere.
bool isBareSoundName(const std::string &name)
{
    // "ring.ogg" passes and "../ring.ogg" fails on its slash. ".." passes too, but it is a folder,
    // so the isFile test in playRingtone turns it away.
    return !name.empty() && name.find_first_of("\\/:\"") == std::string::npos;
}

} // namespace

DesktopEnvironment DesktopEnvironment::standard()
{
    DesktopEnvironment environment;
    // The path is built from the application's own folder, so the application object must exist
    // before this is called.
    environment.soundsFolder = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("assets/sounds"));
    environment.powerSupplyRoot = QString::fromLatin1(kPowerSupplyRoot);
    environment.ringtone = createRingtonePlayer();
    environment.idle = createX11IdleTime();
    environment.session = std::make_unique<LogindSessionEvents>();
    environment.quit = [] { QCoreApplication::quit(); };
    return environment;
}

std::vector<std::string> clipboardFilePaths(const QMimeData *data)
{
    // Null data, or data without URLs, gives an empty list.
    std::vector<std::string> paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl &url : data->urls()) {
        // The limit counts the paths kept, not the URLs seen: with 150 URLs of which 60 are web
        // links, all 90 local files are returned.
        if (paths.size() == kClipboardFileLimit)
            break;
        if (url.isLocalFile())
            paths.push_back(url.toLocalFile().toStdString());
    }
    return paths;
}

DesktopIntegration::DesktopIntegration(channel::BinaryMessenger &messenger, HostWindow &window,
                                       DesktopEnvironment environment, QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_environment(std::move(environment))
    , m_channel(messenger, "velmina/windows")
{
    // The handler captures this. m_channel is the last member declared, so it is destroyed first,
    // while the environment the handler uses still exists.
    m_channel.setMethodCallHandler(
        [this](const channel::MethodCall &call, std::unique_ptr<channel::MethodResult> result) {
            handleMethodCall(call, std::move(result));
        });
    // The app locks itself at once on either (the Windows host sends the
    // same events).
    if (SessionEvents *session = m_environment.session.get()) {
        // With this as the context object, Qt drops both connections when this object is
        // destroyed.
        connect(session, &SessionEvents::locked, this, [this] { notify("sessionLocked"); });
        connect(session, &SessionEvents::suspending, this, [this] { notify("powerSuspended"); });
    }
#ifndef QT_NO_SESSIONMANAGER
    // The cast gives null under a plain QCoreApplication, and then no session end is reported.
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        // A direct connection runs the handler inside the signal, so the message is handed to the
        // channel before Qt goes on with the session's end.
        connect(application, &QGuiApplication::commitDataRequest, this,
                [this](QSessionManager &) { notify("sessionEnding"); }, Qt::DirectConnection);
    }
#endif
}

DesktopIntegration::~DesktopIntegration() = default;

void DesktopIntegration::notify(std::string method, EncodableValue arguments)
{
    m_channel.invokeMethod(std::move(method), std::move(arguments));
}

void DesktopIntegration::notifySecondInstance(std::vector<std::string> arguments)
{
    // The strings are moved, not copied, out of the by-value parameter, which is not used again.
    EncodableList list(std::make_move_iterator(arguments.begin()), std::make_move_iterator(arguments.end()));
    notify("secondInstance", std::move(list));
}

void DesktopIntegration::requestQuit()
{
    // The callback holds its own copy of quit and not this, so a reply that comes after this
    // object is gone can still end the host. Any reply other than "not implemented", an error
    // included, leaves the decision to the app.
    m_channel.invokeMethod("quitRequested", {}, [quit = m_environment.quit](std::optional<channel::MethodReply> reply) {
        if ((!reply || reply->isNotImplemented()) && quit)
            quit();
    });
}

// Each branch must complete result exactly once; a new method needs its own branch, or it falls
// through to notImplemented.
void DesktopIntegration::handleMethodCall(const channel::MethodCall &call, std::unique_ptr<channel::MethodResult> result)
{
    const std::string &method = call.method;
    const EncodableValue &arguments = call.arguments;
    if (method == "activate") {
        m_window.activate();
        result->success();
    } else if (method == "flash") {
        // An urgency hint lasts until the window is activated; there is no
        // way to withdraw it earlier.
        if (!channel::readBool(arguments, "stop"))
            QApplication::alert(&m_window, 0);
        result->success();
    } else if (method == "clipboardFiles") {
        const std::vector<std::string> paths = clipboardFilePaths(QGuiApplication::clipboard()->mimeData());
        result->success(EncodableList(paths.begin(), paths.end()));
    } else if (method == "battery") {
        result->success(readBatteryStatus(m_environment.powerSupplyRoot));
    } else if (method == "trimMemory") {
#if defined(__GLIBC__)
        ::malloc_trim(0);
#endif
        result->success();
    } else if (method == "ringtone") {
        result->success(playRingtone(arguments));
    } else if (method == "ringtoneStop") {
        if (m_environment.ringtone)
            m_environment.ringtone->stop();
        result->success();
    } else if (method == "privacy") {
        // Linux keeps no per-app consent for devices.
        result->success("unknown");
    } else if (method == "idleSeconds") {
        const std::int64_t idle = m_environment.idle ? m_environment.idle->seconds() : 0;
        // The value is clamped before it is narrowed: 3,000,000,000 seconds becomes 2,147,483,647
        // instead of wrapping negative, and a negative reading becomes 0.
        result->success(static_cast<std::int32_t>(std::clamp<std::int64_t>(idle, 0, INT32_MAX)));
    } else if (method == "registerIntegration" || method == "fullScreenBusy" || method == "protectScreen") {
        // These get false, so the app can tell that nothing was done; the group below reports
        // success although it does nothing.
        result->success(false);
    } else if (method == "setBadge" || method == "setProgress" || method == "hidePreview") {
        result->success();
    } else {
        result->notImplemented();
    }
}

// Returns false without a player, for a missing, non-string or unsuitable name, and for a file
// that is not there; otherwise the player's own answer.
bool DesktopIntegration::playRingtone(const EncodableValue &arguments)
{
    if (!m_environment.ringtone)
        return false;
    // Whatever follows, the ringtone that plays ends here.
    m_environment.ringtone->stop();
    const EncodableValue *file = channel::findArgument(arguments, "file");
    const std::string *name = file ? file->getIf<std::string>() : nullptr;
    if (!name || !isBareSoundName(*name))
        return false;
    // The name has to be checked before this: QDir::filePath returns an absolute name unchanged,
    // so "/tmp/a.ogg" would ignore the sounds folder.
    const QString path = QDir(m_environment.soundsFolder).filePath(QString::fromStdString(*name));
    if (!QFileInfo(path).isFile())
        return false;
    return m_environment.ringtone->play(path, channel::readBool(arguments, "loop"));
}

} // namespace velmina
