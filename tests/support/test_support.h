#pragma once

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>
#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

class QWidget;

namespace velmina::testing {

// A fresh folder per test, removed afterwards.
class TempDir {
public:
    TempDir();
    QString path() const { return m_dir.path(); }
    QString file(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

// Processes events until the predicate holds or the wall-time budget ends.
bool processEventsUntil(const std::function<bool()> &predicate, int timeoutMs = 10000);

// Runs the event loop until the task finishes (real I/O: network, processes).
// Fails the test after `timeoutMs` instead of hanging; an exception from the
// task is rethrown here.
template <typename T>
T runTask(QCoro::Task<T> task, int timeoutMs = 20000)
{
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    auto runner = [](QCoro::Task<T> task, std::optional<T> &result, std::exception_ptr &error,
                     bool &done) -> QCoro::Task<> {
        try {
            result.emplace(co_await std::move(task));
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    }(std::move(task), result, error, done);
    if (!processEventsUntil([&] { return done; }, timeoutMs))
        throw std::runtime_error("runTask: timed out");
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}
void runTask(QCoro::Task<> task, int timeoutMs = 20000);

// Saves a picture of the widget for people to look at: <build>/screenshots.
QString saveScreenshot(QWidget *widget, const QString &name);

// Text of a file, empty when missing.
QByteArray readFile(const QString &path);
void writeFile(const QString &path, const QByteArray &bytes);

} // namespace velmina::testing
