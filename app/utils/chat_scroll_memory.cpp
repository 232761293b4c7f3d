/*
 * Keeps a short list of reading positions, ordered by when they were stored. Storing erases the
 * chat's old mark and appends the new one, so a chat has at most one. Looking up needs both the
 * chat and its anchor to match, and drops a match that is too old.
 */
#include "utils/chat_scroll_memory.h"

#include "utils/clock.h"

#include <algorithm>
#include <cmath>

namespace velmina {

namespace {

constexpr double kMinOffset = 300;
constexpr qint64 kMaxAgeMicros = 30LL * 60 * 1000 * 1000;

} // namespace

void ChatScrollMemory::remember(const QString &chatId, const std::optional<QString> &anchorMessageId, double offset)
{
    if (chatId.isEmpty())
        return;
    std::erase_if(m_marks, [&](const Mark &mark) { return mark.chatId == chatId; });
    // Near the newest messages (or without an anchor) the chat opens at its end.
    if (!std::isfinite(offset) || offset < kMinOffset || !anchorMessageId || anchorMessageId->isEmpty())
        return;
    m_marks.push_back({chatId, offset, *anchorMessageId, m_clock.nowMicros()});
    // With 41 marks, end() - 40 is begin() + 1, so just the oldest one goes.
    if (m_marks.size() > kMaxMarks)
        m_marks.erase(m_marks.begin(), m_marks.end() - kMaxMarks);
}

std::optional<double> ChatScrollMemory::recall(const QString &chatId, const QString &anchorMessageId)
{
    const auto it = std::find_if(m_marks.begin(), m_marks.end(), [&](const Mark &mark) {
        return mark.chatId == chatId && mark.anchorMessageId == anchorMessageId;
    });
    if (it == m_marks.end())
        return std::nullopt;
    if (m_clock.nowMicros() - it->storedAtMicros <= kMaxAgeMicros)
        return it->offset;
    m_marks.erase(it);
    return std::nullopt;
}

} // namespace velmina
