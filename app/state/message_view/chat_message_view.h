#pragma once

// The messages of one chat as the chat screen shows them: JSON maps in store
// order without the cleared, hidden and deleting ones. The screen asks on
// every rebuild, so the answer is memoised per chat: the very same list
// object comes back while nothing it depends on changed, and a change of one
// message costs one conversion (messages are immutable, so an unchanged
// object is an unchanged message).

#include "models/message.h"
#include "state/state_area.h"

#include <QtCore/QHash>

namespace velmina {

class ChatMessageView final : public StateArea {
public:
    using MessageMap = std::shared_ptr<const Json>;
    using MessageMaps = std::shared_ptr<const std::vector<MessageMap>>;

    explicit ChatMessageView(AppState &state) : StateArea(state) {}

    // Read-only for the caller.
    MessageMaps chatMessageMaps(const QString &chatId);
    // The signature of the chat's last list (kept when the memo goes).
    std::optional<quint64> lastSignature(const QString &chatId) const;
    // The chat's messages left memory or its history closed.
    void forget(const QString &chatId);
    void clear();

private:
    struct Key {
        qint64 epoch = 0;
        qint64 version = 0;
        std::optional<qint64> clearedAt;
        qsizetype hidden = 0;
        qsizetype deleting = 0;
        bool operator==(const Key &) const = default;
    };
    struct Memo {
        Key key;
        quint64 signature = 0;
        MessageMaps maps;
        // Message id -> the stored message object and its map.
        QHash<QString, std::pair<MessagePtr, MessageMap>> entries;
    };

    QHash<QString, Memo> m_memos;
    QHash<QString, quint64> m_lastSignatures;
};

} // namespace velmina
