#pragma once

// Every outgoing message the server has not confirmed yet, on disk, one file
// per account ("message_outbox/<account id in base64url>.json" in the data
// folder), so that unconfirmed sends survive a crash or a restart and are
// sent again. The send path records a send here before it emits it and fails
// the send when that fails; it removes the record once the server confirms
// or finally rejects it.
//
// Operations on one account's file run one at a time, in the order they were
// started, each reading the file afresh, so concurrent sends never lose each
// other's records; a failed operation still hands the file on. A file is
// replaced whole through a ".pending" side file that is flushed to disk and
// renamed over it, so the process may be killed at any instant. The disk
// work runs on a worker thread; callers stay on the UI event loop.
//
// Older installs kept the files in "message_outbox" of the Documents folder.
// The first operation on an account's file takes that file's unsent records
// in and then deletes it, so no unsent message of an older install is lost.

#include "utils/app_paths.h"
#include "utils/json.h"

#include <QtCore/QString>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include <qcoro/qcorotask.h>

class QThreadPool;

namespace velmina {

// "Invalid outgoing message queue", "Outgoing message owner or id is
// missing", or a file-system failure (folder, write, rename).
class MessageOutboxError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class MessageOutboxStore {
public:
    explicit MessageOutboxStore(const AppPaths &paths, QThreadPool *pool = nullptr);

    QString folder() const { return m_folder; }
    // The account's file. The id is encoded (UTF-8, then base64 with the
    // URL-safe alphabet, padding kept), so no id can name a path outside the
    // folder. Throws std::invalid_argument("accountId") for an empty id.
    QString fileFor(const QString &accountId) const;

    // Records the send: every record with the same "tempId" is replaced by
    // a copy of this one at the end of the list (the first record's
    // "createdAt" is kept). The record's "accountId" must be the account
    // and its "tempId" non-empty.
    QCoro::Task<> upsert(QString accountId, Json record);
    // Removes the records the test picks; the file is written even when none
    // was picked.
    QCoro::Task<> remove(QString accountId, std::function<bool(const Json &)> test);
    // The account's records in file order (empty, and no file created, when
    // it never sent anything). Records of another account or without a
    // temporary id are left out.
    QCoro::Task<std::vector<Json>> load(QString accountId);

    // Runs the action with the account's file once every operation started
    // earlier on that file has finished, and gives its result or error.
    QCoro::Task<> runExclusive(QString accountId, std::function<QCoro::Task<>(QString path)> action);

private:
    QString m_folder;
    QString m_legacyFolder; // empty when there is no Documents folder
    QThreadPool *m_pool;
};

} // namespace velmina
