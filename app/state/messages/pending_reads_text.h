#pragma once

// The text of the pending reads' record ({account: {chat: cursor}}, with the
// other accounts' reads as they were read), made on the writer's thread. It
// is kept shard by shard of the cursors: a read queued or confirmed changes
// one shard, so only that shard's text is made again and the others are
// joined as they were. Making all ten thousand cursors' text at every read
// took the one core from the loop for milliseconds.

#include "utils/json.h"
#include "utils/sharded_hash.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <array>
#include <memory>
#include <mutex>
#include <string>

namespace velmina {

using PendingReadCursors = ShardedHash<QString, QString>;

class PendingReadsText {
public:
    // The record's text: what `others` holds, then `account`'s cursors (left
    // out when it has none). Any thread; one at a time.
    QByteArray make(const std::shared_ptr<const Json> &others, const std::string &account,
                    const PendingReadCursors &cursors);

private:
    std::mutex m_mutex;
    // Each shard as it was when its text was made: held, so its data is not
    // freed and another shard's taken for it.
    std::array<QHash<QString, QString>, PendingReadCursors::kShards> m_seen;
    std::array<std::string, PendingReadCursors::kShards> m_texts;
    std::shared_ptr<const Json> m_othersSeen;
    std::string m_othersText;
};

} // namespace velmina
