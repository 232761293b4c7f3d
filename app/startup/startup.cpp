#include "startup/startup.h"

#include "config/preferences.h"
#include "l10n/app_lang.h"
#include "state/app_state.h"
#include "state/session/session_state.h"
#include "ui/posts/post_video_screen.h"
#include "utils/async.h"
#include "utils/windows_log.h"

#include <QtWidgets/QWidget>

#include <cstdlib>
#include <exception>

namespace velmina {

namespace {

const QString kStartupLibrary = QStringLiteral("Velmina startup");

template <typename F>
F orNothing(F f, F fallback)
{
    return f ? f : fallback;
}

} // namespace

void reportUncaughtStartupError(const ErrorInfo &error)
{
    logErrorWithStack(error.typeName, error.message, error.stackTrace, QStringLiteral("uncaught"));
    presentFrameworkError({error, kStartupLibrary});
}

Startup::Startup(AppPaths paths, Clock &clock, QStringList arguments, StartupHooks hooks, QObject *parent)
    : QObject(parent)
    , m_paths(std::move(paths))
    , m_clock(clock)
    , m_arguments(std::move(arguments))
    , m_hooks(std::move(hooks))
    , m_preferences(std::make_unique<Preferences>(m_paths.preferencesFile()))
{
}

Startup::~Startup()
{
    if (m_root && !m_root->parent())
        delete m_root;
}

void Startup::prepareProcess()
{
    WindowsLog::silenceDebugOutput();
    WindowsLog::init(m_paths.logDir(), m_clock);
    setUncaughtErrorHandler(reportUncaughtStartupError);
    installTerminateReport();
}

void installTerminateReport()
{
    // The last line: an error nothing caught (a slot, an event handler, a
    // destructor) reaches the log before the process ends.
    static const std::terminate_handler previous = std::set_terminate([] {
        if (const std::exception_ptr error = std::current_exception())
            reportUncaught(error);
        else
            reportUncaught(ErrorInfo{QStringLiteral("terminate"), QStringLiteral("terminate called"),
                                     currentStackTrace()});
        WindowsLog::waitIdle();
        if (previous)
            previous();
        std::abort();
    });
}

void Startup::guarded(const std::function<void()> &step)
{
    try {
        step();
    } catch (...) {
        reportUncaught(std::current_exception());
    }
}

QWidget *Startup::takeRootWidget()
{
    return m_root;
}

QCoro::Task<> Startup::run()
{
    // The stored language arrives with the preferences, after the check
    // below; until then the system's language is used.
    AppLang::refreshCode();
    connect(&AppLang::instance(), &AppLang::codeChanged, this, [this] {
        // Every text is translated when a view is built, so the whole tree is
        // rebuilt once the current frame is out.
        m_rebuildTimer = m_clock.singleShot(0ms, [this] { Q_EMIT rebuildRequested(); });
    });

    try {
        if (m_hooks.registerVideoPlayback)
            m_hooks.registerVideoPlayback();
    } catch (...) {
        // A missing player back end only costs video playback.
    }

    // Block A: a failure skips the rest of the block, never the start-up.
    try {
        if (m_hooks.installVault)
            m_hooks.installVault();
        if (m_hooks.installSecondaryClickBridge)
            m_hooks.installSecondaryClickBridge();
        checkSettingsFile(m_paths.preferencesFile());
        m_preferences->load();
        AppLang::init(m_preferences.get());
        if (m_hooks.registerVideoThumbnails)
            m_hooks.registerVideoThumbnails();
        if (m_hooks.initializeDesktopService)
            co_await m_hooks.initializeDesktopService(m_arguments);
    } catch (...) {
        reportUncaught(std::current_exception());
    }
    if (!m_preferences->isLoaded()) {
        m_preferences->load();
        AppLang::init(m_preferences.get());
    }

    // Block B.
    guarded([this] {
        if (m_hooks.installErrorViewAndLicences)
            m_hooks.installErrorViewAndLicences();
    });
    setFrameworkErrorHandler(presentErrorForBuildMode);

    // Block C.
    try {
        if (!m_hooks.createAppState)
            throw std::logic_error("no shared state factory");
        m_appState = m_hooks.createAppState();
        if (!m_appState)
            throw std::logic_error("the shared state was not created");
        QWidget *root = m_hooks.createInterface ? m_hooks.createInterface(*m_appState) : nullptr;
        if (!root)
            throw std::logic_error("the interface was not created");
        m_root = root;
    } catch (...) {
        reportUncaught(std::current_exception());
        m_appState.reset();
        m_failureView = true;
        m_root = createStartupFailureApp();
        Q_EMIT rootWidgetReady(m_root);
        co_return;
    }
    Q_EMIT rootWidgetReady(m_root);
    m_postFrameTimer = m_clock.singleShot(0ms, [this] { startPostFrameJobs(); });
}

void Startup::startLimitedJob(std::function<QCoro::Task<>()> job, Duration limit)
{
    if (!job)
        return;
    ++m_pendingJobs;
    QPointer<Startup> self(this);
    spawnDetached([](QPointer<Startup> self, Clock &clock, std::function<QCoro::Task<>()> job,
                     Duration limit) -> QCoro::Task<> {
        // Failures and time-outs of these jobs are swallowed on purpose:
        // each only improves what is already on screen.
        co_await waitAtMost(clock, limit, runOwned(std::move(job)));
        if (self)
            --self->m_pendingJobs;
    }(self, m_clock, std::move(job), limit));
}

void Startup::startPostFrameJobs()
{
    startLimitedJob(m_hooks.loadGlassLook, 8s);
    startLimitedJob(m_hooks.initWinterPreferences, 8s);
    startLimitedJob(m_hooks.clearOrientation, 2s);
    if (m_appState) {
        spawnDetached(m_appState->session().postStart());
        // A post's video file that a crash kept from being deleted.
        removeLeftoverPostVideos(m_appState->paths().tempDir());
    }
    startLimitedJob(m_hooks.loadPerformanceSettings, 5s);
    startLimitedJob(m_hooks.prepareVideoPlayback, 10s);
}

} // namespace velmina
