// A second start of the whole program on an account whose chat list is
// kept from the last run: from the process's start to its first painted
// frame, and to the chat list painted with every kept chat, for 0, 1,000
// and 10,000 private chats (each account also has one long group).
// Budgets: the first frame by 400 ms and the list by 1,000 ms with 10,000
// chats; the first frame by 300 ms with 1,000.
//
// BM_PrivateMemory is the memory probe: the process's anonymous memory
// (/proc/self/smaps_rollup) with 10,000 chats listed (as kept, and once the
// server's list has replaced them), after the long group was scrolled
// through 2,600 messages, and after leaving it; then the chat list asked
// for again eight times, as reconnects do: the highest rise of memory over
// what it was before a refresh (`refresh_rise_MB`, resident anonymous
// memory read off a 1 ms probe), the highest reading itself
// (`refresh_peak_MB`), and what stands after the eighth. Budgets: 150 MB with the chats and the
// scrolled chat, and at any time of the refreshes; back within 10 MB of
// before it was opened after leaving it. Each figure is the median of the
// three runs.
//
// Each figure is a start of this program of its own, composed as the Linux
// host composes it (the app library linked in rather than loaded), in a
// home of its own that a first run signed in, against the test server.
// Run it pinned to one core: `taskset -c 3 build/bench/startup/bench_startup`
// (the program's own threads then share that core, as on a busy machine).

#include "app_entry.h"
#include "channel/queued_messenger.h"
#include "desktop_integration.h"
#include "host_window.h"
#include "platform/messenger_pump.h"
#include "single_instance.h"
#include "state/app_state.h"
#include "state/chats/chats_state.h"
#include "storage/record_files.h"
#include "ui/auth/auth_input.h"
#include "ui/auth/login_screen.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/chats/chat_rows_view.h"
#include "ui/chats/chats_tab.h"
#include "ui/message_list/message_list_view.h"
#include "ui/shell/main_shell.h"
#include "utils/app_paths.h"
#include "utils/clock.h"
#include "utils/json.h"
#include "video_frames.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QWheelEvent>
#include <QtGui/QWindow>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QSslCertificate>
#include <QtNetwork/QSslConfiguration>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractScrollArea>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>
#include <benchmark/benchmark.h>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <malloc.h>
#include <sched.h>
#include <optional>
#include <thread>
#include <unistd.h>
#include <vector>

extern "C" int velmina_app_main(const VelminaHostContext *context);

using namespace velmina;

namespace {

// The cores the bench was started on. A run of the app is put back on them:
// the test server's start widens the bench's own mask to every core, and a
// run that inherited that shared the machine instead of one core.
cpu_set_t benchCores;

// How this program was started: by the bench (a run of the app), or not.
constexpr const char *kRunVariable = "VELMINA_STARTUP_BENCH_RUN"; // "prepare", "start" or "memory"
constexpr const char *kChatsVariable = "VELMINA_STARTUP_BENCH_CHATS";
constexpr const char *kEmail = "volume@velmina.test";
constexpr const char *kPassword = "velmina-test";
const QString kLongGroup = QStringLiteral("6650a1f0c0ffee00000000c5");
constexpr int kScrolledMessages = 2600;
constexpr int kRefreshes = 8;

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The process's private memory: what it mapped anonymously (its heap and
// thread stacks), in kilobytes.
qint64 anonymousKb()
{
    QFile file(QStringLiteral("/proc/self/smaps_rollup"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (line.startsWith("Anonymous:"))
            return line.mid(10).trimmed().split(' ').front().toLongLong();
    return -1;
}

// The resident anonymous memory from /proc/self/statm, in kilobytes: cheap
// enough to read every millisecond, which smaps_rollup is not.
qint64 residentAnonymousKb()
{
    std::FILE *file = std::fopen("/proc/self/statm", "r");
    if (!file)
        return -1;
    long long size = 0, resident = 0, shared = 0;
    const int read = std::fscanf(file, "%lld %lld %lld", &size, &resident, &shared);
    std::fclose(file);
    return read == 3 ? (resident - shared) * (sysconf(_SC_PAGESIZE) / 1024) : -1;
}

// The highest resident anonymous memory since the last `take`, read every
// millisecond on a thread of its own. With VELMINA_BENCH_HEAP_LOG naming a
// file, the heap's own account at each new height (what is in use, what it
// holds free) is written there, to tell the two apart.
class PeakProbe {
public:
    PeakProbe()
        : m_thread([this] {
              const QByteArray logPath = qgetenv("VELMINA_BENCH_HEAP_LOG");
              std::FILE *log = logPath.isEmpty() ? nullptr : std::fopen(logPath.constData(), "a");
              qint64 logged = 0;
              while (!m_stop.load()) {
                  const qint64 now = residentAnonymousKb();
                  qint64 peak = m_peak.load();
                  const qint64 before = peak;
                  while (now > peak && !m_peak.compare_exchange_weak(peak, now)) {
                  }
                  if (before < logged) // taken since: a new height starts
                      logged = 0;
                  if (log && now > before && now > logged + 1024) {
                      logged = now;
                      const struct mallinfo2 heap = mallinfo2();
                      std::fprintf(log, "%lld resident %lld KB, in use %zu KB (mapped %zu), free held %zu KB\n",
                                   static_cast<long long>(monotonicNs() / 1000000), static_cast<long long>(now),
                                   (heap.uordblks + heap.hblkhd) / 1024, heap.hblkhd / 1024, heap.fordblks / 1024);
                      std::fflush(log);
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              }
              if (log)
                  std::fclose(log);
          })
    {
    }
    ~PeakProbe()
    {
        m_stop = true;
        m_thread.join();
    }
    qint64 take() { return m_peak.exchange(residentAnonymousKb()); }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_peak{0};
    std::thread m_thread;
};

// With VELMINA_BENCH_HEAP_MARKS set, a block of 7,777,000 + n bytes is
// made and freed at each figure of the memory probe (1 listed, 2 scrolled,
// 3 left): a heap profiler's trace (VELMINA_BENCH_RUN_WRAPPER=heaptrack) cut
// at that block's first allocation holds what was live at that moment.
void traceMark(int n)
{
    if (qEnvironmentVariableIsEmpty("VELMINA_BENCH_HEAP_MARKS"))
        return;
    void *volatile p = std::malloc(std::size_t(7777000 + n));
    static_cast<char *>(p)[0] = 1;
    std::free(p);
}

bool runUntil(const std::function<bool()> &done, int ms)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// What the refreshes held at their height, in kilobytes of resident
// anonymous memory: the highest rise over the memory before a refresh, and
// the highest reading itself.
struct RefreshHeight {
    qint64 rise = 0;
    qint64 peak = 0;
};

// Asks for the chat list `times` times, each once the last has landed and
// what it let go of was freed.
RefreshHeight refreshChatList(ChatsState &chats, int times)
{
    PeakProbe probe;
    RefreshHeight height;
    for (int i = 0; i < times; ++i) {
        const qint64 before = residentAnonymousKb();
        probe.take();
        QCoro::Task<> refresh = chats.refreshChats();
        runUntil([&] { return refresh.isReady(); }, 60000);
        QElapsedTimer settle;
        settle.start();
        runUntil([&] { return settle.elapsed() > 1000; }, 2000);
        const qint64 peak = probe.take();
        height.rise = std::max(height.rise, peak - before);
        height.peak = std::max(height.peak, peak);
    }
    return height;
}

template <typename T>
T *visible(QWidget &window)
{
    for (T *widget : window.findChildren<T *>())
        if (widget->isVisible())
            return widget;
    return nullptr;
}

// ---- a run of the app ----------------------------------------------------------------

// The first paint anywhere in the window, and the first paint of the chat
// list holding every chat of the account.
class PaintWatch final : public QObject {
public:
    explicit PaintWatch(int rows) : m_rows(rows) {}

    bool eventFilter(QObject *target, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            if (!firstFrame)
                firstFrame = monotonicNs();
            if (auto *rows = qobject_cast<ChatRowsView *>(target); rows && !listPainted) {
                // Read once the paint has ended.
                QTimer::singleShot(0, this, [this, rows = QPointer<ChatRowsView>(rows)] {
                    if (rows && !listPainted && rows->paintedRows() > 0 && rows->itemCount() >= m_rows)
                        listPainted = monotonicNs();
                });
            }
        }
        return false;
    }

    qint64 firstFrame = 0;
    qint64 listPainted = 0;

private:
    const int m_rows;
};

void signIn(QWidget &window)
{
    LoginScreen *login = nullptr;
    runUntil([&] { return (login = visible<LoginScreen>(window)) != nullptr; }, 20000);
    if (!login)
        return;
    QLineEdit *email = login->emailField()->edit();
    QLineEdit *password = login->passwordField()->edit();
    email->setFocus();
    QTest::keyClicks(email, QString::fromLatin1(kEmail));
    password->setFocus();
    QTest::keyClicks(password, QString::fromLatin1(kPassword));
    QTest::keyClick(password, Qt::Key_Return);
}

// Scrolls the chat's history up until it holds `count` rows or its paging
// stops for good; the rows it holds then.
int scrollBack(MessageListView *list, int count)
{
    QElapsedTimer still;
    still.start();
    int held = int(list->rows().size());
    runUntil(
        [&] {
            const int now = int(list->rows().size());
            if (now != held) {
                held = now;
                still.restart();
            }
            if (held >= count || still.elapsed() > 15000)
                return true;
            // A person's wheel, a few steps up at a time.
            QWidget *viewport = list->viewport();
            const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
            QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 360), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(viewport, &wheel);
            return false;
        },
        150000);
    return held;
}

int runTheApp(int argc, char **argv)
{
    QApplication application(argc, argv);
    const QString mode = qEnvironmentVariable(kRunVariable);
    const int chats = qEnvironmentVariableIntValue(kChatsVariable);
    PaintWatch watch(chats + 1);
    application.installEventFilter(&watch);

    SystemClock clock;
    SingleInstance instance(clock, instanceSocketPath());
    if (!QCoro::waitFor(instance.ensure({})))
        return 3;
    channel::QueuedMessenger messenger;
    MessengerPump pump(messenger);
    HostWindow window(clock, false);
    DesktopIntegration desktop(messenger.host(), window, DesktopEnvironment::standard());
    VideoFrameService frames(messenger.host(), standardVideoFramePolicy(AppPaths::standard()));
    static const char *arguments[] = {"Velmina", nullptr};
    const VelminaHostContext context{1, arguments, &messenger.app(), &window};
    if (velmina_app_main(&context) != 0)
        return 4;

    int code = 0;
    if (mode == QLatin1String("prepare")) {
        // Signed in as a person would, then the list kept on disk.
        signIn(window);
        MainShell *shell = nullptr;
        const bool listed = runUntil(
            [&] {
                // The release notes may stand above it.
                shell = window.findChild<MainShell *>();
                return shell && int(shell->state().chats().chats().size()) >= chats + 1;
            },
            120000);
        if (!listed) {
            std::fprintf(stderr, "%s; %d chats listed\n", shell ? "signed in" : "not signed in",
                         shell ? int(shell->state().chats().chats().size()) : 0);
            if (!qEnvironmentVariableIsEmpty("VELMINA_STARTUP_BENCH_SHOT"))
                window.grab().save(qEnvironmentVariable("VELMINA_STARTUP_BENCH_SHOT"));
            code = 5;
        } else {
            shell->state().chats().saveChatsCache();
            if (RecordFiles *records = shell->state().records())
                records->flushNow();
        }
    } else if (!runUntil([&] { return watch.listPainted != 0; }, 60000)) {
        code = 6;
    } else if (mode == QLatin1String("start")) {
        std::printf("startup %lld %lld %lld\n", static_cast<long long>(watch.firstFrame),
                    static_cast<long long>(watch.listPainted), static_cast<long long>(anonymousKb()));
    } else {
        // The memory probe: the list, the long group scrolled, and back.
        const qint64 listed = anonymousKb();
        traceMark(1);
        // The server's list lands after the kept one is painted, and replaces
        // every record: the chat is opened once it has, so that what leaving
        // the chat gives back is read against the same list.
        MainShell *shell = window.findChild<MainShell *>();
        const ChatPtr kept = shell ? shell->state().chats().chatById(kLongGroup) : nullptr;
        runUntil([&] { return !shell || shell->state().chats().chatById(kLongGroup) != kept; }, 30000);
        QElapsedTimer landed;
        landed.start();
        runUntil([&] { return landed.elapsed() > 2000; }, 3000);
        const qint64 beforeOpen = anonymousKb();
        ChatsTab *tab = visible<ChatsTab>(window);
        ChatRowsView *rows = tab ? tab->rowsView() : nullptr;
        const QRect row = rows ? rows->rowRect(kLongGroup) : QRect();
        ChatDetailScreen *chat = nullptr;
        if (!row.isEmpty()) {
            QTest::mouseClick(rows, Qt::LeftButton, {}, row.center());
            runUntil([&] { return (chat = visible<ChatDetailScreen>(window)) != nullptr; }, 20000);
        }
        const int rowsHeld = chat ? scrollBack(chat->list(), kScrolledMessages) : 0;
        if (!chat) {
            std::fprintf(stderr, "the long group did not open\n");
            code = 7;
        } else {
            const qint64 scrolled = anonymousKb();
            traceMark(2);
            if (QWidget *back = chat->backButton(); back && back->isVisible())
                QTest::mouseClick(back, Qt::LeftButton);
            else
                QTest::keyClick(chat->list(), Qt::Key_Escape);
            const QPointer<ChatDetailScreen> left(chat);
            if (!runUntil([&] { return !left || !left->isVisible(); }, 20000)) {
                std::fprintf(stderr, "the long group stayed open\n");
                code = 8;
            }
            // What the page let go of is given back over the next turns.
            QElapsedTimer settle;
            settle.start();
            runUntil(
                [&] {
                    // The app's own loop deletes what was let go of as soon
                    // as control is back in it; this one runs no loop, and
                    // does so itself.
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                    return settle.elapsed() > 2000;
                },
                3000);
            traceMark(3);
            const qint64 leftKb = anonymousKb();
            const RefreshHeight height = refreshChatList(shell->state().chats(), kRefreshes);
            std::printf("memory %lld %lld %lld %lld %d %lld %lld %lld\n", static_cast<long long>(listed),
                        static_cast<long long>(beforeOpen), static_cast<long long>(scrolled),
                        static_cast<long long>(leftKb), rowsHeld, static_cast<long long>(height.rise),
                        static_cast<long long>(anonymousKb()), static_cast<long long>(height.peak));
        }
    }
    std::fflush(stdout);
    window.windowHandle()->close();
    runUntil([&] { return !window.isVisible(); }, 10000);
    QCoreApplication::sendPostedEvents();
    return code;
}

// ---- the bench's side ------------------------------------------------------------------

// The test server of one account size, and a home that a first run signed
// in to it.
class Account {
public:
    explicit Account(int chats) : m_chats(chats) {}

    ~Account()
    {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.closeWriteChannel();
            if (!m_server.waitForFinished(5000))
                m_server.kill();
        }
    }

    std::optional<QString> prepare()
    {
        m_server.setProgram(QStringLiteral("node"));
        m_server.setArguments({QStringLiteral(VELMINA_SOURCE_DIR "/tests/server/server.mjs"), QStringLiteral("--data-dir"),
                               m_serverData.path()});
        m_server.setProcessChannelMode(QProcess::SeparateChannels);
        // The server is not the app: it runs on any core, not on the one
        // the bench was pinned to.
        m_server.setChildProcessModifier([] {
            cpu_set_t every;
            CPU_ZERO(&every);
            for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
                CPU_SET(cpu, &every);
            sched_setaffinity(0, sizeof every, &every);
        });
        m_server.start();
        QByteArray line;
        while (!line.contains('\n'))
            if (!m_server.waitForReadyRead(30000))
                return QStringLiteral("the test server did not start");
            else
                line += m_server.readAllStandardOutput();
        const std::optional<Json> info = parseJson(line.left(line.indexOf('\n')));
        if (!info)
            return QStringLiteral("the test server's first line is not JSON");
        m_origin = readText(*info, {"origin"});
        m_ca = readText(*info, {"ca"});
        if (!post(QStringLiteral("/__test/volume"), Json{{"chats", m_chats}, {"messages", 10000}}))
            return QStringLiteral("the server did not seed the account");
        QString output;
        if (const int code = run(QStringLiteral("prepare"), &output); code != 0)
            return QStringLiteral("the signing-in run failed (%1): %2").arg(code).arg(output);
        return std::nullopt;
    }

    // One start of the app; its exit code, what it printed in `output`.
    int run(const QString &mode, QString *output, qint64 *startedAt = nullptr)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "HOME"}) {
            const QString folder = QDir(m_home.path()).filePath(QString::fromLatin1(name).toLower());
            QDir().mkpath(folder);
            QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
            env.insert(QString::fromLatin1(name), folder);
        }
        for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANGUAGE", "DBUS_SESSION_BUS_ADDRESS"})
            env.remove(QString::fromLatin1(name));
        if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("LANG"), QStringLiteral("ru_RU.UTF-8"));
        env.insert(QStringLiteral("VELMINA_API_ORIGIN"), m_origin);
        env.insert(QStringLiteral("VELMINA_SITE_ORIGIN"), m_origin);
        env.insert(QStringLiteral("VELMINA_EXTRA_CA"), m_ca);
        env.insert(QStringLiteral("VELMINA_ICE_SERVERS"), QStringLiteral("[]"));
        env.insert(QString::fromLatin1(kRunVariable), mode);
        env.insert(QString::fromLatin1(kChatsVariable), QString::number(m_chats));
        QProcess child;
        child.setProcessEnvironment(env);
        child.setChildProcessModifier([] { sched_setaffinity(0, sizeof benchCores, &benchCores); });
        child.setProcessChannelMode(QProcess::SeparateChannels);
        if (startedAt)
            *startedAt = monotonicNs();
        // A heap profiler (or another wrapper) put before the app's runs.
        if (const QString wrapper = qEnvironmentVariable("VELMINA_BENCH_RUN_WRAPPER"); !wrapper.isEmpty() && mode == QStringLiteral("memory"))
            child.start(wrapper, {QCoreApplication::applicationFilePath()});
        else
            child.start(QCoreApplication::applicationFilePath(), {});
        if (!child.waitForFinished(240000)) {
            child.kill();
            child.waitForFinished();
        }
        *output = QString::fromUtf8(child.readAllStandardOutput());
        if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
            *output += QString::fromUtf8(child.readAllStandardError().right(4000)) +
                       QStringLiteral(" (exit %1)").arg(child.exitCode());
        return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    }

private:
    bool post(const QString &path, const Json &body)
    {
        QNetworkAccessManager network;
        QNetworkRequest request{QUrl(m_origin + path)};
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates(tls.caCertificates() + QSslCertificate::fromPath(m_ca, QSsl::Pem));
        request.setSslConfiguration(tls);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        QNetworkReply *reply = network.post(request, QByteArray::fromStdString(body.dump()));
        runUntil([&] { return reply->isFinished(); }, 60000);
        const bool ok = reply->isFinished() && reply->error() == QNetworkReply::NoError;
        delete reply;
        return ok;
    }

    const int m_chats;
    QTemporaryDir m_serverData;
    QTemporaryDir m_home;
    QProcess m_server;
    QString m_origin;
    QString m_ca;
};

QList<QByteArray> fields(const QString &output, const char *tag)
{
    for (const QString &line : output.split(QLatin1Char('\n')))
        if (line.startsWith(QLatin1String(tag)))
            return line.toLatin1().split(' ').mid(1);
    return {};
}

void BM_SecondStart(benchmark::State &run)
{
    Account account(int(run.range(0)));
    if (const auto failed = account.prepare()) {
        run.SkipWithError(qPrintable(*failed));
        return;
    }
    double frames = 0, lists = 0, memory = 0;
    for (auto _ : run) {
        QString output;
        qint64 started = 0;
        const int code = account.run(QStringLiteral("start"), &output, &started);
        const QList<QByteArray> figures = fields(output, "startup");
        if (code != 0 || figures.size() != 3) {
            run.SkipWithError(qPrintable(QStringLiteral("the start failed (%1): %2").arg(code).arg(output)));
            return;
        }
        const double frame = double(figures[0].toLongLong() - started) / 1e6;
        const double list = double(figures[1].toLongLong() - started) / 1e6;
        run.SetIterationTime(list / 1e3);
        frames += frame;
        lists += list;
        memory += figures[2].toDouble() / 1024.0;
    }
    const double n = double(run.iterations());
    run.counters["first_frame_ms"] = frames / n;
    run.counters["list_ms"] = lists / n;
    run.counters["private_MB"] = memory / n;
}
BENCHMARK(BM_SecondStart)->Arg(0)->Arg(1'000)->Arg(10'000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_PrivateMemory(benchmark::State &run)
{
    Account account(int(run.range(0)));
    if (const auto failed = account.prepare()) {
        run.SkipWithError(qPrintable(*failed));
        return;
    }
    // Each run's figures: listed, before open, scrolled, left, rows, the
    // refreshes' highest rise, after the refreshes, their highest reading,
    // kept after leaving.
    constexpr int kFigures = 8;
    std::vector<std::array<double, kFigures + 1>> runs;
    for (auto _ : run) {
        QString output;
        const int code = account.run(QStringLiteral("memory"), &output);
        const QList<QByteArray> figures = fields(output, "memory");
        if (code != 0 || figures.size() != kFigures) {
            run.SkipWithError(qPrintable(QStringLiteral("the run failed (%1): %2").arg(code).arg(output)));
            return;
        }
        std::array<double, kFigures + 1> one{};
        for (int i = 0; i < kFigures; ++i)
            one[std::size_t(i)] = figures[i].toDouble() / (i == 4 ? 1.0 : 1024.0);
        one[kFigures] = one[3] - one[1];
        std::fprintf(stderr,
                     "run: %.1f / %.1f / %.1f / %.1f MB (%.1f kept), %.0f rows, refresh rise %.1f MB, peak %.1f MB, "
                     "after %.1f MB\n",
                     one[0], one[1], one[2], one[3], one[8], one[4], one[5], one[7], one[6]);
        runs.push_back(one);
    }
    const auto median = [&runs](std::size_t figure) {
        std::vector<double> values;
        for (const auto &one : runs)
            values.push_back(one[figure]);
        std::sort(values.begin(), values.end());
        return values.empty() ? 0.0 : values[values.size() / 2];
    };
    run.counters["listed_MB"] = median(0);
    run.counters["before_open_MB"] = median(1);
    run.counters["scrolled_MB"] = median(2);
    run.counters["left_MB"] = median(3);
    run.counters["kept_after_leaving_MB"] = median(8);
    run.counters["rows_scrolled"] = median(4);
    run.counters["refresh_rise_MB"] = median(5);
    run.counters["refresh_peak_MB"] = median(7);
    run.counters["after_refreshes_MB"] = median(6);
}
BENCHMARK(BM_PrivateMemory)->Arg(10'000)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsEmpty(kRunVariable))
        return runTheApp(argc, argv);
    sched_getaffinity(0, sizeof benchCores, &benchCores);
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
