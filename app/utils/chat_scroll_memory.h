#pragma once

// Where each recently read chat was scrolled to, so that reopening it within
// half an hour lands on the same message. Only positions away from the
// newest messages are kept; the 40 chats changed last are remembered.

#include <QtCore/QString>
#include <optional>
#include <vector>

namespace velmina {

class Clock;

class ChatScrollMemory {
public:
    explicit ChatScrollMemory(const Clock &clock) : m_clock(clock) {}

    // Forgets the chat's mark, then stores (offset, anchor, now) when the
    // offset is at least 300 logical pixels and there is an anchor message.
    void remember(const QString &chatId, const std::optional<QString> &anchorMessageId, double offset);
    // The offset stored with this anchor at most 30 minutes ago. An older
    // mark with this anchor is dropped; a mark with another anchor is kept.
    std::optional<double> recall(const QString &chatId, const QString &anchorMessageId);

    static constexpr std::size_t kMaxMarks = 40;

private:
    struct Mark {
        QString chatId;
        double offset;
        QString anchorMessageId;
        qint64 storedAtMicros;
    };

    const Clock &m_clock;
    std::vector<Mark> m_marks; // oldest change first
};

} // namespace velmina
