#pragma once

// The UI thread's longest turn: how long one delivery of the event loop (a
// timer, a posted event, a paint, a click the test sent) kept the thread
// from coming back to the loop. The test binaries' application feeds every
// delivery of the main thread to its watch; a stretch where the thread
// waited in a nested loop, or in a wait the test excused, is not part of
// the turn. A turn is the UI thread's own time in it (its CPU time where the
// system tells it per thread), so that other programs taking the core on a
// shared machine do not lengthen it; the clock's time is given beside it.
// Over kBudget a test or a road that holds the watch fails, naming what ran.

#include <QtCore/QElapsedTimer>
#include <QtCore/QEvent>
#include <QtCore/QString>
#include <QtWidgets/QApplication>

namespace velmina::testing {

class UiTurnWatch {
public:
    static constexpr qint64 kBudgetMs = 100;

    struct Turn {
        qint64 ms = 0;      // the UI thread's own time
        qint64 clockMs = 0; // by the clock, waits for the core included
        QString what;       // the event's type and its receiver
    };

    // The watch of the test binary's application; null in a binary with
    // another one.
    static UiTurnWatch *ofApplication();
    // The tests ("Suite.Name") and roads (their function's name) whose
    // longest turn was over the budget when the watch came: measured and
    // said, not failed, until their long turns are mended.
    static bool notYetHeld(const QString &name);

    // Forgets the longest turn so far: what follows is measured afresh, and
    // held to the budget where a turn is the thread's own time and no
    // sanitizer runs (VELMINA_HOLD_UI_TURNS=1 or 0 says otherwise; measured
    // and said where not held).
    void restart();
    // Held to the budget (or not) until the next restart.
    void hold() { m_held = true; }
    void release() { m_held = false; }
    const Turn &longest() const { return m_longest; }
    bool overBudget() const { return m_held && m_longest.ms > kBudgetMs; }

    // A wait the test means, on the UI thread inside a delivery: its time
    // is no part of the turn around it.
    class Excused {
    public:
        Excused();
        ~Excused();
        Excused(const Excused &) = delete;
        Excused &operator=(const Excused &) = delete;

    private:
        UiTurnWatch *m_watch;
    };

    // The test's own wait loop (processEventsUntil, runTask), wherever it
    // runs, also inside a delivery when the test's code was resumed there:
    // each delivery within it is a turn of its own, named for itself, and
    // the test's code between them is no turn.
    class TestLoop {
    public:
        TestLoop();
        ~TestLoop();
        TestLoop(const TestLoop &) = delete;
        TestLoop &operator=(const TestLoop &) = delete;

    private:
        UiTurnWatch *m_watch;
        int m_depth = 0;
        int m_excused = 0;
        const char *m_class = "";
        QString m_name;
        QEvent::Type m_type = QEvent::None;
    };

    // The application's deliveries; `notified` runs the delivery itself.
    template <typename Deliver>
    bool deliver(QObject *receiver, QEvent *event, Deliver &&notified)
    {
        // Other threads' deliveries come here too: they never touch the
        // UI thread's count.
        if (!onUiThread())
            return notified();
        if (m_depth++ > 0) {
            const bool result = notified();
            --m_depth;
            return result;
        }
        // Named before it runs: the receiver may be gone after.
        m_class = receiver->metaObject()->className();
        m_name = receiver->objectName();
        m_type = event->type();
        resume();
        const bool result = notified();
        pause();
        m_depth = 0;
        return result;
    }
    // The loop is about to wait, or woke (a nested loop inside a delivery).
    void pause();
    void resume();

private:
    static bool onUiThread();

    int m_depth = 0;
    int m_excused = 0;
    bool m_running = false;
    qint64 m_cpuStart = 0;
    bool m_held = true;
    QElapsedTimer m_stretch;
    const char *m_class = "";
    QString m_name;
    QEvent::Type m_type = QEvent::None;
    Turn m_longest;
};

// The application of the test binaries.
class WatchedApplication final : public QApplication {
public:
    WatchedApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
    UiTurnWatch &watch() { return m_watch; }

private:
    UiTurnWatch m_watch;
};

} // namespace velmina::testing
