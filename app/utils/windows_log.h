#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace velmina {

class Clock;

// One log file, written by one background writer so that callers never wait
// on the disk. Secrets are masked before an entry is queued, so nothing
// secret is ever held in the queue or reaches the file.
class LogFile {
public:
    static constexpr qint64 kRotateBytes = 2 * 1024 * 1024;
    static constexpr int kMaxQueued = 500;
    static constexpr int kMaxChars = 600;

    LogFile(QString folder, const Clock &clock);
    ~LogFile();
    LogFile(const LogFile &) = delete;
    LogFile &operator=(const LogFile &) = delete;

    // Creates the folder and rotates an over-size log to "velmina.old.log".
    // False means no log for this run.
    bool open();
    bool isOpen() const { return m_open; }

    void write(const QString &text);
    // Blocks until everything queued so far has been appended (or dropped
    // by a failed append). For shut-down and tests.
    void waitIdle();

    QString currentPath() const;
    QString previousPath() const;
    const QString &folder() const { return m_folder; }

    // The masking and the cut, as applied to every entry.
    static QString mask(const QString &text);
    static QString maskAndCut(const QString &text);
    // Entries waiting for the writer (tests observe the 500 bound through it).
    int queuedCount() const;
    void pauseWriterForTest(bool paused);

private:
    void writerLoop();

    QString m_folder;
    const Clock &m_clock;
    bool m_open = false;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<QString> m_queue;
    bool m_writing = false;
    bool m_stopping = false;
    bool m_paused = false;
    std::thread m_writer;
};

// The app's one log. Static by nature: Qt's own message handler and code
// that runs before any object exists write to it.
class WindowsLog {
public:
    // Opens the log in `folder` once per process (empty folder: no log) and
    // routes Qt's messages to it. Writes "--- start <local ISO time>".
    static void init(const QString &folder, const Clock &clock);
    static void write(const QString &text);
    static void waitIdle();
    static bool isOpen();
    // The folder of the open log; empty while there is none.
    static QString folder();
    // Drops every debug message until init() points them at the log.
    static void silenceDebugOutput();
    // Tests: forget the process-wide log so init() can run again.
    static void resetForTest();
};

// "ERROR <label> <type>: <message>", then the first 12 lines of the stack
// trace as a second entry when one is given.
void logErrorWithStack(const QString &typeName, const QString &message, const QString &stackTrace,
                       const QString &label);

} // namespace velmina
