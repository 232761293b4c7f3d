#pragma once

// The assistant's newest answer typed in: while it runs, the list's items
// carry a copy of the answer's record with the text shown so far, so each
// frame lays out that one row again. Each answer is typed in once for the
// life of the page, and only when it is under 10 s old.

#include "ui/chat/message_list_items.h"
#include "utils/clock.h"

#include <QtCore/QSet>
#include <memory>
#include <vector>

namespace velmina {

class AiTypewriter {
public:
    using Items = std::shared_ptr<const std::vector<MessageListItem>>;

    // The items as they are to be drawn now. `still`: reduced motion, the
    // answer shows whole at once.
    Items apply(Items items, const QString &ownUserId, qint64 nowMicros, Duration monotonic, bool still);
    bool running() const { return m_running; }
    const QString &typingId() const { return m_id; }
    const QSet<QString> &played() const { return m_played; }

private:
    QSet<QString> m_played;
    QString m_id;
    Duration m_start{};
    bool m_running = false;
    MessagePtr m_source;
    MessagePtr m_shown;
    QString m_shownText;
};

} // namespace velmina
