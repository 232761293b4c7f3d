#pragma once

#include "storage/secure_storage.h"

#include <QtCore/QMap>
#include <QtCore/QString>

#include <qcoro/qcorotask.h>

namespace velmina {

// Chat id to the unsent text of that chat, as typed (not trimmed).
using ChatDraftMap = QMap<QString, QString>;

// The stored drafts of each account, kept through SecureStorage under
// "chat_drafts_v1_" + the trimmed account id encoded as a URI component, as
// {"version": 1, "drafts": {chat id: text}}. Only chats with an id and a text
// that is not blank are kept. Holds no state of its own.
class ChatDraftStore {
public:
    static const QString kKeyPrefix; // "chat_drafts_v1_"

    explicit ChatDraftStore(SecureStorage storage);

    // The account's key; empty for a blank account id.
    static QString keyFor(const QString &accountId);

    // Writes the account's drafts, or deletes its key when none is left; a
    // storage failure is raised. A blank account does nothing.
    QCoro::Task<> saveDrafts(QString accountId, ChatDraftMap drafts) const;
    // The account's stored drafts; empty on any problem.
    QCoro::Task<ChatDraftMap> loadDrafts(QString accountId) const;

private:
    SecureStorage m_storage;
};

} // namespace velmina
