#include "support/ui_turn_watch.h"

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QMetaEnum>
#include <QtCore/QStringList>
#include <QtCore/QThread>
#include <ctime>
#include <utility>

namespace velmina::testing {

namespace {

// The calling thread's CPU time in nanoseconds; where the system has no
// such clock, the monotonic clock's.
qint64 threadNanos()
{
#if defined(CLOCK_THREAD_CPUTIME_ID) && !defined(Q_OS_WIN)
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
#else
    static const QElapsedTimer since = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return since.nsecsElapsed();
#endif
}

#if defined(CLOCK_THREAD_CPUTIME_ID) && !defined(Q_OS_WIN)
constexpr bool kTurnsAreOwnTime = true;
#else
constexpr bool kTurnsAreOwnTime = false;
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

} // namespace

UiTurnWatch *UiTurnWatch::ofApplication()
{
    auto *application = dynamic_cast<WatchedApplication *>(QCoreApplication::instance());
    return application ? &application->watch() : nullptr;
}

bool UiTurnWatch::notYetHeld(const QString &name)
{
    // None now. The last was the expanded composer's first show over a
    // caption of 2,001 colour emoji, whose every bitmap Qt 6.4 decodes to
    // measure it: 191-211 ms on 1 January at -Og (the UI thread's own time),
    // 90-146 ms on 2 January with the caption laid out once; with the emoji
    // drawn as objects of the field's own, 13-14 ms, held (2 January, evening).
    // (On 2 January privacy and accounts, whose longest
    // turn is the added account's sign-in answer landing, the new account's
    // shell built in it, came to 25-29 ms in nine runs, 35-56 ms earlier on a
    // machine loaded more, held; the video players made their
    // frames' pictures on the CPU, no longer through OpenGL shaders compiled
    // at the start and at the first frame, 58-110 ms, and Qt's file dialogs
    // stopped probing the applications-only icon theme's folders, 64-105 ms
    // at each open: the video cut, the composer's files, the post editor and
    // comments, the stories, the feed, the posts profile, the sticker panel
    // and workshop and the group calls came to 5-24 ms and the account
    // switch in a call to 39-48 ms in six runs, held; the note editor's road
    // to 9-13 ms in three, held; with the QR card's PNG written on a
    // worker, the profile QR road to 10-13 ms in four runs and its screens'
    // tests to 4-6 ms, and the official story's actions, their burst's
    // emoji drawn once, to 16-20 ms, held.) On the
    // worst-case account (2 January, -Og): the 1 MB note, one paragraph of
    // 524,288 characters, took 165-244 ms the turn its text came into the
    // field and 169-192 ms a key in it (1,158-1,420 ms on 1 January) while
    // Qt laid it out whole; held in pieces now, its own turns are no road's
    // longest, and those roads' longest is the notebook's answer landing
    // with its list of 3,001 notes laid out again, 31-43 ms in nine runs
    // of ten (57 in one; 46-60 ms on a machine loaded twice over), held;
    // and the chat of the 200,000-character caption and its pictures came
    // to 14-18 ms in seven runs (64-93 ms while the caption was laid out and
    // scanned for links whole at each delivery), held. The winter look
    // switched on over the notebook's list now takes 66-92 ms (107-281 ms
    // before its rows measured only what they show), held. The voice note's save (361-408
    // ms at -Og on 2 January), the chat's recording and the camera page's
    // video (44-55 ms) encoded the generated microphone's tone or camera's
    // video in the stop's turn; on a worker now, their turns take 1-10 ms,
    // held.
    static const QStringList names = {};
    return names.contains(name);
}

bool UiTurnWatch::onUiThread()
{
    const QCoreApplication *application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

void UiTurnWatch::restart()
{
    // Held by default where a turn is the thread's own CPU time, the
    // work's whatever else the machine runs. Only measured where it is the
    // clock's (Windows: under Wine on a loaded machine a turn waits for the
    // core), or under a sanitizer, whose checks make every turn many times
    // longer. VELMINA_HOLD_UI_TURNS=1 or 0 says otherwise.
    static const bool holding = [] {
        bool given = false;
        const int asked = qEnvironmentVariableIntValue("VELMINA_HOLD_UI_TURNS", &given);
        return given ? asked == 1 : kTurnsAreOwnTime && !kSanitized;
    }();
    m_longest = Turn{};
    m_held = holding;
    if (m_running) {
        m_stretch.start();
        m_cpuStart = threadNanos();
    }
}

void UiTurnWatch::resume()
{
    if (m_depth == 0 || m_excused > 0 || m_running)
        return;
    m_running = true;
    m_stretch.start();
    m_cpuStart = threadNanos();
}

void UiTurnWatch::pause()
{
    if (!m_running)
        return;
    m_running = false;
    const qint64 ms = (threadNanos() - m_cpuStart) / 1'000'000;
    if (ms <= m_longest.ms)
        return;
    const char *type = QMetaEnum::fromType<QEvent::Type>().valueToKey(m_type);
    m_longest = Turn{ms, m_stretch.elapsed(),
                     (type ? QString::fromLatin1(type) : QString::number(int(m_type))) + QStringLiteral(" to ")
                             + QString::fromLatin1(m_class)
                             + (m_name.isEmpty() ? QString() : QStringLiteral(" \"") + m_name + u'"')};
}

UiTurnWatch::Excused::Excused() : m_watch(ofApplication())
{
    if (!m_watch || !onUiThread()) {
        m_watch = nullptr;
        return;
    }
    m_watch->pause();
    ++m_watch->m_excused;
}

UiTurnWatch::Excused::~Excused()
{
    if (!m_watch)
        return;
    --m_watch->m_excused;
    m_watch->resume();
}

UiTurnWatch::TestLoop::TestLoop() : m_watch(ofApplication())
{
    if (!m_watch || !onUiThread()) {
        m_watch = nullptr;
        return;
    }
    m_watch->pause();
    m_depth = std::exchange(m_watch->m_depth, 0);
    m_excused = std::exchange(m_watch->m_excused, 0);
    m_class = m_watch->m_class;
    m_name = m_watch->m_name;
    m_type = m_watch->m_type;
}

UiTurnWatch::TestLoop::~TestLoop()
{
    if (!m_watch)
        return;
    m_watch->pause();
    m_watch->m_depth = m_depth;
    m_watch->m_excused = m_excused;
    m_watch->m_class = m_class;
    m_watch->m_name = m_name;
    m_watch->m_type = m_type;
    m_watch->resume();
}

WatchedApplication::WatchedApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    // A nested loop inside a delivery waits like the outer one: the turn
    // is the stretch between its waits.
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance()) {
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { m_watch.pause(); },
                         Qt::DirectConnection);
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, this, [this] { m_watch.resume(); },
                         Qt::DirectConnection);
    }
}

bool WatchedApplication::notify(QObject *receiver, QEvent *event)
{
    return m_watch.deliver(receiver, event, [&] { return QApplication::notify(receiver, event); });
}

} // namespace velmina::testing
