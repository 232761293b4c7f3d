#pragma once

// Answers a service awaits from the far side of a connection, which may
// never come: a socket that closes drops its acknowledgement callbacks
// without calling them. Each wait ends with its first answer, or with the
// fall-back value once its time limit passes; and when the table goes with
// its owner, every wait still open is abandoned (its co_await throws
// CompletionAbandoned on the next turn of the event loop), so no waiting
// chain stays suspended, and no code of the gone owner runs past it.
//
// The table holds each open wait and its timer; the answer callbacks it
// hands out reach it only while it exists. An answer after the first, or
// after the table has gone, is refused.

#include "utils/clock.h"
#include "utils/completion.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include <qcoro/qcorotask.h>

namespace velmina {

template <typename T>
class AnswerWaits {
public:
    struct Opened {
        // Ends the wait with the value: false when it had ended already, or
        // the table is gone. Safe to keep and call after both.
        std::function<bool(T)> answer;
        QCoro::Task<T> wait;
    };

    // The clock must outlive the table.
    explicit AnswerWaits(Clock &clock)
        : m_clock(clock)
    {
    }
    AnswerWaits(const AnswerWaits &) = delete;
    AnswerWaits &operator=(const AnswerWaits &) = delete;

    Opened open(Duration limit, T fallback)
    {
        const std::uint64_t id = ++m_lastId;
        Open &entry = (*m_open)[id];
        QCoro::Task<T> wait = entry.done.wait();
        std::function<bool(T)> answer = [table = std::weak_ptr<Table>(m_open), id](T value) {
            return settle(table, id, std::move(value));
        };
        entry.limit = m_clock.singleShot(limit, [answer, fallback = std::move(fallback)] { answer(fallback); });
        return {std::move(answer), std::move(wait)};
    }

    std::size_t openCount() const { return m_open->size(); }

private:
    struct Open {
        Completion<T> done;
        Timer limit;
    };
    using Table = std::map<std::uint64_t, Open>;

    static bool settle(const std::weak_ptr<Table> &weak, std::uint64_t id, T value)
    {
        const std::shared_ptr<Table> table = weak.lock();
        if (!table)
            return false;
        const auto found = table->find(id);
        if (found == table->end())
            return false;
        // Out of the table before it wakes its waiter, which may open another
        // wait or drop the owner; its timer goes after that.
        Open open = std::move(found->second);
        table->erase(found);
        return open.done.complete(std::move(value));
    }

    Clock &m_clock;
    std::shared_ptr<Table> m_open = std::make_shared<Table>();
    std::uint64_t m_lastId = 0;
};

} // namespace velmina
