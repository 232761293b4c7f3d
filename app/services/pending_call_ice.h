#pragma once

// What bridges a call's first signals and the moment the state knows the
// call: the caller's ICE candidates that came before its offer (20 s, at
// most 128), and an accept chosen in a notification before the offer
// arrived (90 s).

#include "utils/clock.h"
#include "utils/json.h"

#include <QtCore/QString>
#include <deque>
#include <optional>
#include <vector>

namespace velmina {

class PendingCallIceBuffer {
public:
    static constexpr Duration kLifetime = std::chrono::seconds(20);
    static constexpr std::size_t kCapacity = 128;

    explicit PendingCallIceBuffer(Clock &clock) : m_clock(clock) {}

    // Entries without an account, a sender or a chat are not kept.
    void add(const QString &account, const QString &peer, const QString &chat, const std::optional<QString> &session,
             const Json &candidate);
    // Removes and answers the matching candidates in their order; an absent
    // or empty session on either side matches any session.
    std::vector<Json> take(const QString &account, const QString &chat, const QString &peer,
                           const std::optional<QString> &session);
    std::size_t size() const { return m_entries.size(); }

private:
    struct Entry {
        QString account;
        QString peer;
        QString chat;
        std::optional<QString> session;
        Json candidate;
        std::int64_t atMicros = 0;
    };
    void dropExpired();

    Clock &m_clock;
    std::deque<Entry> m_entries;
};

struct PendingCallAccept {
    static constexpr Duration kLifetime = std::chrono::seconds(90);

    PendingCallAccept(const Clock &clock, QString userId, QString from, QString chatId,
                      std::optional<QString> callSessionId);

    QString userId;
    QString from;
    QString chatId;
    std::optional<QString> callSessionId;
    std::int64_t expiresAtMicros = 0;

    bool matches(const Clock &clock, const QString &user, const std::optional<QString> &session,
                 const QString &chat, const QString &caller) const;
};

} // namespace velmina
