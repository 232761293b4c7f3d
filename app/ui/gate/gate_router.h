#pragma once

// Which page the gate shows: the splash until start-up has gone far enough,
// then the one the session's five values call for (the restore, its retry,
// sign-in, a restriction or the main screen). A change of sign-in and a new
// restriction take the root navigator back to its first route.

#include "ui/gate/gate_context.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <functional>
#include <optional>

class QVBoxLayout;

namespace velmina {

class GateRouter : public QObject {
    Q_OBJECT
public:
    static constexpr Duration kSplashLimit = std::chrono::seconds(8);
    static constexpr Duration kSplashPoll = std::chrono::milliseconds(40);

    struct Hooks {
        // Start-up has gone far enough for the first choice.
        std::function<void()> ready;
        // A main screen was built (after the frame that shows it).
        std::function<void()> mainScreenShown;
    };

    // The pages go into `slot`, the gate's own layout.
    GateRouter(GateContext &context, QVBoxLayout &slot, Hooks hooks);
    ~GateRouter() override;

    // Shows the splash and waits for the restore.
    void start();
    bool isReady() const { return m_ready; }
    // No page is built any more (the gate is going).
    void stop() { m_ready = false; }
    // Builds the current page again (a change of language).
    void rebuild();
    void onSessionChanged();
    // The page shown now, by its name ("SplashScreen", "LoginScreen" …).
    QString currentScreenName() const { return m_screenName; }

Q_SIGNALS:
    void screenChanged(const QString &name);

private:
    void bootstrapTick();
    void showScreen(QWidget *screen);
    QWidget *buildScreen(const SessionTuple &tuple);
    void popToFirstLater();

    GateContext &m_context;
    QVBoxLayout &m_slot;
    Hooks m_hooks;
    QPointer<QWidget> m_screen;
    QString m_screenName;
    bool m_ready = false;
    std::int64_t m_bootstrapStart = 0;
    Timer m_bootstrapTimer;
    std::optional<SessionTuple> m_shownTuple;
    std::optional<bool> m_lastAuthenticated;
    bool m_lastRestricted = false;
};

} // namespace velmina
