#pragma once

// The account's chat folders, kept on the server and shared by its devices:
// the settings of the built-in folders (all, personal, channels, bots) and
// the custom folders with their chats. Loaded after sign-in, saved from the
// folder settings (applied only once the server confirms), and replaced by
// the set another device pushes. Held per account so a switch shows each
// account's own folders at once.

#include "models/chat_folder.h"
#include "state/state_area.h"

#include <QtCore/QHash>

namespace velmina {

class ChatFoldersState final : public StateArea {
public:
    static constexpr qint64 kDefaultCustomLimit = 5;

    explicit ChatFoldersState(AppState &state) : StateArea(state) {}

    // A load or a save lands only while nothing asked after it (nor a push)
    // has landed; an answer overtaken so ends with `StaleAnswer`.
    QCoro::Task<> loadChatFolders();
    // None on success, else the text to show.
    QCoro::Task<std::optional<QString>> saveChatFolders(QList<ChatFolder> folders,
                                                        std::optional<QList<ChatFolder>> builtIns = std::nullopt);
    // The socket's "chat_folders_updated".
    void onChatFoldersUpdated(const Json &payload);
    // True when the payload was for that account and applied.
    bool applyChatFolders(const Json &payload, const QString &accountId);

    // The account's built-in folders sorted by order (the defaults until the
    // server sent at least three).
    QList<ChatFolder> chatFolders() const;
    QList<ChatFolder> customChatFolders() const;
    // The folder bar: the visible built-in folders, then every custom one.
    QList<ChatFolder> visibleChatFolders() const;
    qint64 maxCustomFolders() const;
    qint64 revision() const { return m_revision; }

    // The signed-out account's folders go; the revision never goes back.
    void forgetAccount(const QString &accountId);

private:
    QString account() const { return state().currentUserId().trimmed(); }
    WaitGuard askedInOrder(const QString &owner, quint64 ticket) const;
    void land(const Json &body, const QString &owner, quint64 ticket);

    QHash<QString, QList<ChatFolder>> m_builtIn;
    QHash<QString, QList<ChatFolder>> m_custom;
    QHash<QString, qint64> m_customLimit;
    qint64 m_revision = 0;
    // Per account: the loads and saves asked so far (a push counts as one),
    // and the newest of them whose set landed.
    QHash<QString, quint64> m_asked;
    QHash<QString, quint64> m_landed;
};

} // namespace velmina
