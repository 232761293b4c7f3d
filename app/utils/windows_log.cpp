#include "utils/windows_log.h"

#include "utils/clock.h"
#include "utils/json.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>

namespace velmina {

namespace {

// Written into the support log in place of a secret, not shown.
const QString kMasked = QStringLiteral("[скрыто]");

// A token by its shape, a bearer credential, or the start of a secret pair:
// a key naming a secret, its closing quote (escaped once or more when the
// text is JSON inside a string, as Qt's debug stream writes it; "%22" when
// URL-encoded), and a separator (":", "=", their URL-encoded forms, or the
// comma between the quoted halves of a header pair). The value itself is measured by
// secretValueEnd, since a quoted one runs to its own closing quote.
const QRegularExpression &secretPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(eyJ[\w-]+\.[\w-]+\.[\w-]+|Bearer\s+\S+|)"
                       R"((?<key>(?:token|password|passwd|secret|code|otp|recovery[-_ ]?key|trusted[-_ ]?device|phone[-_ ]?device))"
                       R"((?:(?:\\*["']|%22)?\s*(?:[:=]|%3[ad])|\\*["']\s*,)\s*))"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// Where the secret value starting at `from` ends. A quoted value ends before
// its closing quote, found with the same escaping as the opening one (a
// quote escaped one level deeper belongs to the value); an unquoted one ends
// at a space, a comma, a quote or a closing bracket (a query's later pairs go
// with it: masking too much is the safe side).
qsizetype secretValueEnd(const QString &text, qsizetype from)
{
    const qsizetype size = text.size();
    qsizetype i = from;
    while (i < size && text[i] == QLatin1Char('\\'))
        ++i;
    const qsizetype openingSlashes = i - from;
    if (i < size && (text[i] == QLatin1Char('"') || text[i] == QLatin1Char('\''))) {
        const QChar quote = text[i];
        const qsizetype period = 2 * (openingSlashes + 1);
        for (qsizetype j = i + 1; j < size; ++j) {
            if (text[j] != quote)
                continue;
            qsizetype slashes = 0;
            while (j - slashes - 1 > i && text[j - slashes - 1] == QLatin1Char('\\'))
                ++slashes;
            if (slashes % period == openingSlashes)
                return j - slashes;
        }
        return size;
    }
    i = from;
    while (i < size) {
        const QChar c = text[i];
        if (c.isSpace() || c == QLatin1Char(',') || c == QLatin1Char('"') || c == QLatin1Char('\'')
            || c == QLatin1Char('\\') || c == QLatin1Char('}') || c == QLatin1Char(']') || c == QLatin1Char(')'))
            break;
        ++i;
    }
    return i;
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
    QString result;
    qsizetype pos = 0;
    for (;;) {
        const QRegularExpressionMatch match = secretPattern().match(text, pos);
        if (!match.hasMatch())
            break;
        result += QStringView(text).mid(pos, match.capturedStart() - pos);
        result += kMasked;
        pos = match.capturedEnd();
        if (match.capturedLength(u"key") > 0)
            pos = secretValueEnd(text, pos);
    }
    if (pos == 0)
        return text;
    result += QStringView(text).mid(pos);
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

// The writer is stopped (what is queued written first) while the application
// object goes, when every thread still runs. Left to the end of the process,
// on Windows it would be stopped after the system had ended its thread, and
// the wait for it would never end.
void closeProcessLog()
{
    qInstallMessageHandler(dropMessage);
    processLog().reset();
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
    qAddPostRoutine(closeProcessLog);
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

QString WindowsLog::folder()
{
    return isOpen() ? processLog()->folder() : QString();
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
