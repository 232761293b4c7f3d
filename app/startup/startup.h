#pragma once

#include "utils/app_paths.h"
#include "utils/clock.h"
#include "utils/error_report.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

class QWidget;

namespace velmina {

class AppState;
class Preferences;

// The neighbours the start-up calls. Each defaults to doing nothing; the
// areas that own them plug the real ones in as they arrive, and tests record
// the order through them.
struct StartupHooks {
    std::function<void()> registerVideoPlayback;
    std::function<void()> installVault;
    std::function<void()> installSecondaryClickBridge;
    std::function<void()> registerVideoThumbnails;
    std::function<QCoro::Task<>(const QStringList &)> initializeDesktopService;
    std::function<void()> installErrorViewAndLicences;
    std::function<std::unique_ptr<AppState>()> createAppState;
    std::function<QWidget *(AppState &)> createInterface;
    std::function<QCoro::Task<>()> loadGlassLook;
    std::function<QCoro::Task<>()> initWinterPreferences;
    std::function<QCoro::Task<>()> clearOrientation;
    std::function<QCoro::Task<>()> loadPerformanceSettings;
    // Readies the video players before the first one is made.
    std::function<QCoro::Task<>()> prepareVideoPlayback;
};

// The start-up sequence: runs the body in its fixed order, each risky step
// guarded so that one failure never stops the rest. Only a failure to create
// the shared state or the interface puts the failure view in its place.
class Startup : public QObject {
    Q_OBJECT
public:
    Startup(AppPaths paths, Clock &clock, QStringList arguments, StartupHooks hooks, QObject *parent = nullptr);
    ~Startup() override;

    // Entry steps: silence debug output, open the log, install the guard.
    void prepareProcess();
    // The guarded body.
    QCoro::Task<> run();

    Preferences &preferences() { return *m_preferences; }
    AppState *appState() const { return m_appState.get(); }
    QWidget *rootWidget() const { return m_root; }
    bool showingFailureView() const { return m_failureView; }
    // The root widget is handed to whoever shows it (the host window).
    QWidget *takeRootWidget();

    // Post-frame jobs still running (tests await them through this).
    int postFrameJobsPending() const { return m_pendingJobs; }

Q_SIGNALS:
    void rootWidgetReady(QWidget *root);
    void rebuildRequested();

private:
    void guarded(const std::function<void()> &step);
    void startPostFrameJobs();
    void startLimitedJob(std::function<QCoro::Task<>()> job, Duration limit);

    AppPaths m_paths;
    Clock &m_clock;
    QStringList m_arguments;
    StartupHooks m_hooks;
    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<AppState> m_appState;
    QPointer<QWidget> m_root;
    bool m_failureView = false;
    int m_pendingJobs = 0;
    Timer m_postFrameTimer;
    Timer m_rebuildTimer;
};

// Installs the process's terminate handler: it reports the error that ends
// the process (when there is one) like any escaped error, flushes the log and
// then lets the process end as before. Once per process.
void installTerminateReport();

// Logs an escaped error as "uncaught", then raises the framework's error
// report for "Velmina startup".
void reportUncaughtStartupError(const ErrorInfo &error);

// The view shown when the app cannot start: an icon and two fixed Russian
// lines, with no dependency on the shared state.
QWidget *createStartupFailureApp(QWidget *parent = nullptr);

} // namespace velmina
