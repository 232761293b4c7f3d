#include "qt_engine.h"

#include "app_entry.h"
#include "host_text.h"
#include "channel/queued_messenger.h"
#include "platform/guarded_application.h"
#include "platform/messenger_pump.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QCloseEvent>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <cstdio>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace velmina {

namespace {

// Follows the app's decisions about its window onto the host's frame: the
// app shows and hides its root widget, the frame around it must go along.
// The frame is learnt from the first top-level message the host offers; with
// a platform that has no native windows ("-platform offscreen") the view is
// never inside it, and the frame still follows.
class FrameFollower : public QObject {
public:
    explicit FrameFollower(QWidget &view) : QObject(&view), view_(view) { view.installEventFilter(this); }

    // The view was closed for good: the frame goes too, which ends the
    // host's loop. Later, not while the view is still in its close: the
    // frame's going deletes the view.
    void closeFrame()
    {
        if (frame_)
            QMetaObject::invokeMethod(qApp, [frame = frame_] { DestroyWindow(frame); }, Qt::QueuedConnection);
    }

    void setFrame(HWND frame)
    {
        if (frame_ || !frame)
            return;
        frame_ = frame;
        // Qt must know the frame as the view's native parent, or it takes the
        // view for a top-level window and places its pop-ups against the
        // screen's corner.
        if (const HWND view = reinterpret_cast<HWND>(view_.winId()); GetParent(view) == frame) {
            frameWindow_ = QWindow::fromWinId(reinterpret_cast<WId>(frame));
            view_.windowHandle()->setParent(frameWindow_);
            // The app may have sized the frame while it started, before the
            // view was in it; Qt keeps the view's first size through the
            // reparenting, and the frame sends no new size of its own.
            RECT client{};
            GetClientRect(frame, &client);
            MoveWindow(view, 0, 0, client.right, client.bottom, TRUE);
        }
        if (view_.isVisible())
            follow(true);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == &view_ && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
            follow(event->type() == QEvent::Show);
        return false;
    }

private:
    void follow(bool show)
    {
        if (frame_ && show != static_cast<bool>(IsWindowVisible(frame_)))
            ShowWindow(frame_, show ? SW_SHOWNORMAL : SW_HIDE);
    }

    QWidget &view_;
    HWND frame_ = nullptr;
    QWindow *frameWindow_ = nullptr; // owned by the view's window, as its parent
};

// The widget the app draws in. The app hears a close of the host's frame as
// a close of this widget and decides what it means (to the tray, or quit); a
// close that reaches the widget itself is one the app let through.
class EngineView : public QWidget {
public:
    std::function<void()> closed;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        QWidget::closeEvent(event);
        if (closed)
            closed();
    }
};

// The host's main window on this thread: the frame the view was just put in.
HWND hostFrame()
{
    HWND found = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM result) -> BOOL {
            wchar_t name[64] = {};
            if (GetClassNameW(window, name, 64) && std::wstring_view(name) == kWindowClass) {
                *reinterpret_cast<HWND *>(result) = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

class QtViewController : public EngineViewController {
public:
    QtViewController(int width, int height, const EngineProject &project, int argc, char **argv)
    {
        view_ = std::make_unique<EngineView>();
        // The host's frame is the window a person sees; a caption and border
        // of the view's own would sit inside its client area.
        view_->setWindowFlags(Qt::FramelessWindowHint);
        view_->setAttribute(Qt::WA_NativeWindow);
        view_->resize(width, height);
        view_->winId();
        follower_ = new FrameFollower(*view_);
        view_->closed = [follower = follower_] { follower->closeFrame(); };
        pump_ = std::make_unique<MessengerPump>(messenger_);

        // The library's own dependencies (Qt, OpenSSL, the C++ runtime) lie
        // beside the program, not beside the library: the search takes the
        // library's folder, then the program's, then the system's; never the
        // working folder, which a start from a shortcut, a link handler or
        // the Run key puts elsewhere.
        library_ = LoadLibraryExW(project.appLibraryPath.c_str(), nullptr,
                                  LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
        if (!library_) {
            std::fprintf(stderr, "Velmina: cannot load the app library (error %lu)\n", GetLastError());
            return;
        }
        const auto entry =
            reinterpret_cast<VelminaAppMain>(reinterpret_cast<void *>(GetProcAddress(library_, VELMINA_APP_ENTRY_SYMBOL)));
        if (!entry) {
            std::fprintf(stderr, "Velmina: the app library has no entry point\n");
            return;
        }
        // The frame exists already: the view is made in its creation.
        const VelminaHostContext context{argc, argv, &messenger_.app(), view_.get(),
                                         &GuardedApplication::installErrorGuard, hostFrame()};
        started_ = entry(&context) == 0;
    }

    ~QtViewController() override
    {
        // The app's widgets go with the view; the library stays loaded to the
        // end of the process, as objects of its own still point into it.
        follower_ = nullptr;
        view_.reset();
        pump_.reset();
    }

    bool hasEngine() const override { return started_; }
    HWND viewWindow() const override { return reinterpret_cast<HWND>(view_->winId()); }
    channel::BinaryMessenger &messenger() override { return messenger_.host(); }
    // The app's native parts are linked into it: nothing to register.
    void registerPlugins() override {}
    std::optional<LRESULT> handleTopLevelWindowProc(HWND window, UINT message, WPARAM, LPARAM) override
    {
        follower_->setFrame(window);
        // Not the default's DestroyWindow behind the app's back: the app
        // decides, and a close it lets through comes back as the view's.
        if (message == WM_CLOSE) {
            view_->close();
            return 0;
        }
        return std::nullopt;
    }
    // Called once the host has put the view in its frame.
    void forceRedraw() override
    {
        follower_->setFrame(hostFrame());
        view_->update();
    }
    // Qt follows the system's font changes by itself.
    void reloadSystemFonts() override {}

private:
    channel::QueuedMessenger messenger_;
    std::unique_ptr<MessengerPump> pump_;
    std::unique_ptr<EngineView> view_;
    FrameFollower *follower_ = nullptr;
    HMODULE library_ = nullptr;
    bool started_ = false;
};

} // namespace

struct QtEngine::Private {
    Private(int &argc, char **argv) : argc(argc), argv(argv) {}
    // Made with the first view: a second start hands its arguments over and
    // ends before that, without loading Qt's platform or reading its switches.
    std::optional<GuardedApplication> application;
    int &argc;
    char **argv;
};

QtEngine::QtEngine(int &argc, char **argv) : d_(std::make_unique<Private>(argc, argv)) {}

QtEngine::~QtEngine() = default;

std::unique_ptr<EngineViewController> QtEngine::createViewController(int width, int height,
                                                                     const EngineProject &project)
{
    if (!d_->application)
        d_->application.emplace(d_->argc, d_->argv);
    return std::make_unique<QtViewController>(width, height, project, d_->argc, d_->argv);
}

UINT QtEngine::dpiForMonitor(HMONITOR)
{
    const HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
    if (screen)
        ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : USER_DEFAULT_SCREEN_DPI;
}

} // namespace velmina
