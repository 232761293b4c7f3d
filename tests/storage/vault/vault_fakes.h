#pragma once

#include "platform/data_protection.h"
#include "storage/secure_storage_interface.h"
#include "utils/clock.h"

#include <QtCore/QStringList>
#include <exception>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmina::testing {

// Protection that can be told to refuse. Its "blob" is the input behind a
// marker with every byte flipped, so a changed or foreign file is refused
// the way the platform refuses it.
class FakeDataProtection final : public DataProtection {
public:
    bool failProtect = false;
    bool failUnprotect = false;
    int protectCalls = 0;

    std::optional<QByteArray> protect(const QByteArray &plain) override
    {
        ++protectCalls;
        if (failProtect)
            return std::nullopt;
        return marker() + flip(plain);
    }
    std::optional<QByteArray> unprotect(const QByteArray &blob) override
    {
        if (failUnprotect || !blob.startsWith(marker()))
            return std::nullopt;
        return flip(blob.sliced(marker().size()));
    }

private:
    static QByteArray marker() { return QByteArrayLiteral("FAKE-DP:"); }
    static QByteArray flip(QByteArray bytes)
    {
        for (char &c : bytes)
            c = static_cast<char>(~c);
        return bytes;
    }
};

// Holds a started task's outcome so a test can advance a fake clock and look
// at it between steps, without running an event loop.
template <typename T>
struct Tracked {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
};

template <typename T>
QCoro::Task<> trackInto(QCoro::Task<T> task, std::shared_ptr<Tracked<T>> out)
{
    try {
        out->value.emplace(co_await std::move(task));
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}

template <typename T>
std::shared_ptr<Tracked<T>> track(QCoro::Task<T> task)
{
    auto out = std::make_shared<Tracked<T>>();
    [[maybe_unused]] auto running = trackInto(std::move(task), out);
    return out;
}

struct Done {};
inline QCoro::Task<Done> asDone(QCoro::Task<> task)
{
    co_await std::move(task);
    co_return Done{};
}
inline std::shared_ptr<Tracked<Done>> track(QCoro::Task<> task) { return track(asDone(std::move(task))); }

// Text of a failure, for assertions on the fixed messages.
inline QString errorText(const std::exception_ptr &error)
{
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

// A store in front of another that waits `delay` on the clock before each
// operation and can hang reads for good, so callers really interleave (or
// time out). Records the keys written.
class SlowStore final : public SecureStorageInterface {
public:
    SlowStore(SecureStorageInterface &inner, Clock &clock, Duration delay)
        : m_inner(inner)
        , m_clock(clock)
        , m_delay(delay)
    {
    }
    bool hangReads = false;
    QStringList writtenKeys;

    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        co_await m_clock.sleep(hangReads ? std::chrono::hours(24 * 365) : m_delay);
        co_return co_await m_inner.read(key);
    }
    QCoro::Task<bool> containsKey(QString key) override
    {
        co_await m_clock.sleep(m_delay);
        co_return co_await m_inner.containsKey(key);
    }
    QCoro::Task<SecureEntries> readAll() override
    {
        co_await m_clock.sleep(m_delay);
        co_return co_await m_inner.readAll();
    }
    QCoro::Task<> write(QString key, QString value) override
    {
        co_await m_clock.sleep(m_delay);
        writtenKeys.append(key);
        co_await m_inner.write(key, value);
    }
    QCoro::Task<> remove(QString key) override
    {
        co_await m_clock.sleep(m_delay);
        co_await m_inner.remove(key);
    }

private:
    SecureStorageInterface &m_inner;
    Clock &m_clock;
    Duration m_delay;
};

} // namespace velmina::testing
