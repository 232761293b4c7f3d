#pragma once

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTemporaryDir>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

#include "utils/async.h"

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
// task is rethrown here. A task that finishes after its time is up lands in
// an outcome nobody reads any more: never in this frame, which the next call
// reuses.
template <typename T>
T runTask(QCoro::Task<T> task, int timeoutMs = 20000)
{
    struct Outcome {
        std::optional<T> result;
        std::exception_ptr error;
        bool done = false;
    };
    const auto outcome = std::make_shared<Outcome>();
    auto runner = [](QCoro::Task<T> task, std::shared_ptr<Outcome> outcome) -> QCoro::Task<> {
        try {
            outcome->result.emplace(co_await std::move(task));
        } catch (...) {
            outcome->error = std::current_exception();
        }
        outcome->done = true;
    }(std::move(task), outcome);
    if (!processEventsUntil([&] { return outcome->done; }, timeoutMs))
        throw std::runtime_error("runTask: timed out");
    if (outcome->error)
        std::rethrow_exception(outcome->error);
    return std::move(*outcome->result);
}
void runTask(QCoro::Task<> task, int timeoutMs = 20000);

// An operation left running while the test acts (it waits on the server or
// on the clock); its answer is read once done() says it has come. A task
// without a result gives true when it ends.
template <typename T>
struct Started {
    std::shared_ptr<std::optional<T>> value = std::make_shared<std::optional<T>>();
    bool done() const { return value->has_value(); }
    const T &result() const { return **value; }
};

template <typename T>
Started<T> startTask(QCoro::Task<T> task)
{
    Started<T> started;
    spawnDetached([](QCoro::Task<T> running, std::shared_ptr<std::optional<T>> out) -> QCoro::Task<> {
        out->emplace(co_await std::move(running));
    }(std::move(task), started.value));
    return started;
}

inline Started<bool> startTask(QCoro::Task<> task)
{
    Started<bool> started;
    spawnDetached([](QCoro::Task<> running, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<> {
        co_await std::move(running);
        out->emplace(true);
    }(std::move(task), started.value));
    return started;
}

// Saves a picture of the widget for people to look at: <build>/screenshots.
QString saveScreenshot(QWidget *widget, const QString &name);
// The same for a picture already taken of what the window shows.
QString saveScreenshot(const QImage &picture, const QString &name);
// The largest step of any channel between two pictures of one size: how far
// a picture drawn another way lands from the one it stands in for.
int largestColourStep(const QImage &a, const QImage &b);

// Every text the widget and the children it shows draw when painted, in
// paint order: labels and buttons as much as texts a view paints itself.
QStringList paintedTexts(QWidget *widget);

// What of the widget is in Cyrillic: of the texts it paints, and of the
// accessible names, descriptions and tooltips of the widgets it shows.
QStringList cyrillicTexts(QWidget *widget);

// The interface in English while it lives, as under an English system;
// Russian again afterwards.
class EnglishInterface {
public:
    EnglishInterface();
    ~EnglishInterface();
    EnglishInterface(const EnglishInterface &) = delete;
    EnglishInterface &operator=(const EnglishInterface &) = delete;
};

// Text of a file, empty when missing.
QByteArray readFile(const QString &path);
void writeFile(const QString &path, const QByteArray &bytes);

} // namespace velmina::testing
