#include "utils/windows_log.h"

#include "utils/clock.h"
#include "utils/json.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>

namespace velmina {

namespace {

const QString kMasked = QStringLiteral("[скрыто]");

const QRegularExpression &secretPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(eyJ[\w-]+\.[\w-]+\.[\w-]+|Bearer\s+\S+|(?:token|password|secret|code)["']?\s*[:=]\s*["']?[^\s,"'}]+)"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

QString timeStamp(const Clock &clock)
{
    const QDateTime now = clock.nowLocal();
    const QTime t = now.time();
    return QStringLiteral("%1:%2:%3.%4")
        .arg(t.hour(), 2, 10, QLatin1Char('0'))
        .arg(t.minute(), 2, 10, QLatin1Char('0'))
        .arg(t.second(), 2, 10, QLatin1Char('0'))
        .arg(t.msec() / 10, 2, 10, QLatin1Char('0'));
}

} // namespace

LogFile::LogFile(QString folder, const Clock &clock)
    : m_folder(std::move(folder))
    , m_clock(clock)
{
}

LogFile::~LogFile()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_paused = false;
    }
    m_wake.notify_all();
    if (m_writer.joinable())
        m_writer.join();
}

QString LogFile::currentPath() const { return QDir(m_folder).filePath(QStringLiteral("velmina.log")); }
QString LogFile::previousPath() const { return QDir(m_folder).filePath(QStringLiteral("velmina.old.log")); }

bool LogFile::open()
{
    if (m_open)
        return true;
    if (m_folder.isEmpty() || !QDir().mkpath(m_folder))
        return false;
    const QFileInfo current(currentPath());
    if (current.exists() && current.size() > kRotateBytes) {
        if (QFileInfo::exists(previousPath()) && !QFile::remove(previousPath()))
            return false;
        if (!QFile::rename(currentPath(), previousPath()))
            return false;
    }
    m_open = true;
    m_writer = std::thread([this] { writerLoop(); });
    return true;
}

QString LogFile::mask(const QString &text)
{
    QString result = text;
    result.replace(secretPattern(), kMasked);
    return result;
}

QString LogFile::maskAndCut(const QString &text)
{
    QString result = mask(text);
    if (result.size() > kMaxChars) {
        result.truncate(kMaxChars);
        result += QChar(0x2026);
    }
    return result;
}

void LogFile::write(const QString &text)
{
    if (!m_open)
        return;
    QString entry = timeStamp(m_clock) + QLatin1Char(' ') + maskAndCut(text) + QLatin1Char('\n');
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(entry));
        while (m_queue.size() > static_cast<size_t>(kMaxQueued))
            m_queue.pop_front();
    }
    m_wake.notify_one();
}

void LogFile::writerLoop()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || (!m_paused && !m_queue.empty()); });
        if (m_queue.empty() || m_paused) {
            if (m_stopping)
                return;
            continue;
        }
        // One pass: everything gathered so far goes out in one append.
        QString batch;
        for (const QString &entry : m_queue)
            batch += entry;
        m_queue.clear();
        m_writing = true;
        lock.unlock();
        QFile file(currentPath());
        const QByteArray bytes = batch.toUtf8();
        // A failed append loses this batch; the next write tries afresh.
        if (file.open(QIODevice::WriteOnly | QIODevice::Append))
            file.write(bytes);
        file.close();
        lock.lock();
        m_writing = false;
        if (m_queue.empty())
            m_idle.notify_all();
    }
}

void LogFile::waitIdle()
{
    if (!m_open)
        return;
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return (m_queue.empty() || m_paused) && !m_writing; });
}

int LogFile::queuedCount() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_queue.size());
}

void LogFile::pauseWriterForTest(bool paused)
{
    {
        std::lock_guard lock(m_mutex);
        m_paused = paused;
    }
    m_wake.notify_all();
}

// ---- the process-wide log --------------------------------------------------

namespace {

std::unique_ptr<LogFile> &processLog()
{
    static std::unique_ptr<LogFile> log;
    return log;
}

void dropMessage(QtMsgType, const QMessageLogContext &, const QString &) {}

void routeToLog(QtMsgType, const QMessageLogContext &, const QString &message)
{
    WindowsLog::write(message);
}

} // namespace

void WindowsLog::silenceDebugOutput()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    qInstallMessageHandler(dropMessage);
}

void WindowsLog::init(const QString &folder, const Clock &clock)
{
    auto &log = processLog();
    if (log && log->isOpen())
        return;
    auto candidate = std::make_unique<LogFile>(folder, clock);
    if (!candidate->open())
        return;
    log = std::move(candidate);
    qInstallMessageHandler(routeToLog);
    write(QStringLiteral("--- start ") + formatIsoDateTime(DateTimeUs{clock.nowMicros(), false}));
}

void WindowsLog::write(const QString &text)
{
    if (auto &log = processLog())
        log->write(text);
}

void WindowsLog::waitIdle()
{
    if (auto &log = processLog())
        log->waitIdle();
}

bool WindowsLog::isOpen()
{
    return processLog() && processLog()->isOpen();
}

void WindowsLog::resetForTest()
{
    qInstallMessageHandler(nullptr);
    processLog().reset();
}

void logErrorWithStack(const QString &typeName, const QString &message, const QString &stackTrace,
                       const QString &label)
{
    WindowsLog::write(QStringLiteral("ERROR %1 %2: %3").arg(label, typeName, message));
    if (stackTrace.isEmpty())
        return;
    const QStringList lines = stackTrace.split(QLatin1Char('\n'));
    WindowsLog::write(lines.mid(0, 12).join(QLatin1Char('\n')));
}

} // namespace velmina
