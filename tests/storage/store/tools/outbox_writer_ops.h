#pragma once

// The fixed sequence of outbox operations that the writer tool runs and the
// crash test replays: operation k upserts "temp_k", except every third one,
// which removes the record upserted two operations before.

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace outbox_writer {

struct Op {
    bool remove;
    QString tempId;
};

inline Op opAt(int k)
{
    if (k % 3 == 2)
        return {true, QStringLiteral("temp_%1").arg(k - 2)};
    return {false, QStringLiteral("temp_%1").arg(k)};
}

// The temporary ids on disk after the first `done` operations.
inline QStringList stateAfter(int done)
{
    QStringList ids;
    for (int k = 0; k < done; ++k) {
        const Op op = opAt(k);
        if (op.remove)
            ids.removeAll(op.tempId);
        else
            ids.append(op.tempId);
    }
    return ids;
}

} // namespace outbox_writer
