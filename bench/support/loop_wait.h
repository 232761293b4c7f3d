#pragma once

// Runs the UI loop until a task ends, as the app's loop does: asleep until
// something arrives, so a worker sharing the core gets it while nothing is
// due here (a loop asking for events without waiting takes the core from
// the transport's thread it waits on). The longest pause of the loop is
// read off a 1 ms probe: the longest time between two of its fires.

#include "utils/async.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>

#include <memory>
#include <optional>

namespace velmina::bench {

template <typename T>
T waitInLoop(QCoro::Task<T> task, double *longestGapMs = nullptr)
{
    QEventLoop loop;
    auto result = std::make_shared<std::optional<T>>();
    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed();
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (longestGapMs)
            *longestGapMs = std::max(*longestGapMs, double(now - last) / 1e6);
        last = now;
    });
    probe.start();
    spawnDetached([](QCoro::Task<T> task, std::shared_ptr<std::optional<T>> into, QEventLoop *loop) -> QCoro::Task<> {
        *into = co_await std::move(task);
        loop->quit();
    }(std::move(task), result, &loop));
    if (!*result)
        loop.exec();
    return std::move(**result);
}

} // namespace velmina::bench
