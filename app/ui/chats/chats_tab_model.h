#pragma once

// What the chats tab shows, worked out from the shared state without any
// widget: the inputs it selects (kept while its pane is hidden), the folder
// it shows, the chats listed and archived, the unread chats per folder and
// the values of each row. The tab and the archive screen draw from it; the
// tests and the benches drive it directly.

#include "ui/chats/chat_list_filter.h"
#include "ui/widgets/chat_identity_avatar.h"
#include "models/chat_folder.h"
#include "state/chats/chats_state.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QTimeZone>
#include <functional>
#include <optional>
#include <vector>

namespace velmina {

class AppState;

// The state the list is built from. Equal when every field is the same
// object, number or flag.
struct ChatsTabInputs {
    QString userId;
    ChatsState::ChatList chats;
    UserPtr user;
    qint64 foldersRevision = 0;
    qint64 draftsRevision = 0;
    bool syncing = false;
    bool liveSession = false;
    bool operator==(const ChatsTabInputs &) const = default;
};

// What is happening in a chat now: a typing or thoughts text.
struct ChatActivity {
    std::optional<QString> text;
    bool thoughts = false;
};

// Everything one row shows; the row reads nothing else.
struct ChatRowValues {
    QString chatId;
    QString title;
    std::optional<QString> preview;
    // What the preview's animated emoji are keyed by: "chat-preview-" and
    // the last message's id (the chat's without one).
    QString previewEmojiKey;
    // The account's message animations: off, the preview's emoji rest.
    bool previewEmojiPlays = true;
    bool isDraft = false;
    QString timeText;
    qint64 unreadCount = 0;
    bool markedUnread = false;
    bool isMuted = false;
    bool isPinned = false;
    bool showDeliveryMark = false;
    bool isRead = false;
    std::optional<QString> actorAvatarUrl;
    std::optional<QString> activityText;
    bool isOfficial = false;
    bool isTester = false;
    bool isBusiness = false;
    bool selectionMode = false;
    bool selected = false;
    // The chat's avatar: its picture or initials, its kind's badge or the
    // peer's presence.
    ChatIdentityAvatarLook avatar;
    // What the avatar tells a screen reader: the chat's kind, except for a
    // private chat with a person.
    std::optional<QString> avatarLabel;

    // The live label (translated) that marks a broadcast on the air.
    static QString liveLabel();
    bool isLive() const { return activityText && *activityText == liveLabel(); }

    // Equal values paint the same row: the rows view repaints a row only when
    // they differ.
    friend bool operator==(const ChatRowValues &, const ChatRowValues &) = default;
};

enum class ChatsListContent {
    SyncGap,      // no chats yet while the list syncs: the notice speaks
    NoChats,      // "Пока нет чатов"
    ArchivedOnly, // the folder's chats are all archived: the archive row speaks
    NothingFound, // "Ничего не найдено"
    Rows,
};

class ChatsTabModel : public QObject {
    Q_OBJECT
public:
    explicit ChatsTabModel(AppState &state, QObject *parent = nullptr);

    // While hidden the last inputs and activity lines are kept: arrivals
    // change nothing until the pane shows again.
    void setPaneVisible(bool visible);
    bool paneVisible() const { return m_paneVisible; }
    // Reads the state again and recomputes what its inputs changed;
    // `changed()` when anything shown may differ.
    void update();

    const ChatsTabInputs &inputs() const { return m_inputs; }
    // How often the inputs, the lists and the unread counts were worked out.
    int inputBuilds() const { return m_inputBuilds; }
    int listBuilds() const { return m_listBuilds; }
    int unreadBuilds() const { return m_unreadBuilds; }
    // How many chats' own facts the filter worked out since the start.
    qint64 chatFactsWorkedOut() const { return m_filter.factsWorkedOut(); }

    QString selectedFolderId() const { return m_selectedFolderId; }
    // Shows the folder and tells the callback (the user's pick).
    void selectFolder(const QString &folderId);
    // Shows the folder without telling (a request from outside).
    void showFolder(const QString &folderId);
    void setOnFolderChanged(std::function<void(const QString &)> callback) { m_onFolderChanged = std::move(callback); }

    const QList<ChatFolder> &folders() const { return m_folders; }
    const ChatFolder &shownFolder() const { return m_shownFolder; }
    const QHash<QString, int> &folderUnread() const { return m_folderUnread; }
    const std::vector<ChatPtr> &shownChats() const { return *m_shown; }
    // The same, shared: the state's sorted list itself while every chat shows.
    const ChatsState::ChatList &shownList() const { return m_shown; }
    const std::vector<ChatPtr> &archivedChats() const { return m_archived; }
    ChatsListContent content() const;

    // The chats chosen for a bulk action; the list is in selection mode
    // while any is. An account switch empties it.
    const QSet<QString> &selection() const { return m_selection; }
    bool selecting() const { return !m_selection.isEmpty(); }
    // Adds the chat, or takes it out when it was there; an empty id does
    // nothing.
    void toggleSelected(const QString &chatId);
    void clearSelection();
    // The chosen chats in the order the list shows them.
    std::vector<ChatPtr> selectedChats() const;

    ChatRowValues rowValues(const ChatPtr &chat);
    // The values of an archived chat's row: no pin, no activity.
    ChatRowValues archivedRowValues(const ChatPtr &chat);
    ChatActivity activityOf(const QString &chatId);
    // Whether a tap opens the chat or the ban dialog.
    bool isBanned(const ChatPtr &chat) const;
    QString titleOf(const ChatPtr &chat) const;

    // Labels are the zone's calendar days; tests fix the zone.
    void setTimeZone(const QTimeZone &zone) { m_zone = zone; }

    // The lists for given inputs, without the model (benches, tests): worked
    // out afresh, with nothing kept from an earlier list.
    using Filtered = ChatListFilter::Filtered;
    static Filtered filter(const std::vector<ChatPtr> &chats, const ChatFolder &folder, const QString &userId,
                           const std::function<bool(const QString &)> &isArchived,
                           const std::function<bool(const QString &)> &hasDraft);
    static QHash<QString, int> unreadPerFolder(const std::vector<ChatPtr> &chats, const QList<ChatFolder> &folders,
                                               const QString &userId,
                                               const std::function<bool(const QString &)> &isArchived,
                                               const std::function<bool(const QString &)> &isMarkedUnread);

Q_SIGNALS:
    void changed();

private:
    ChatsTabInputs selectInputs() const;
    // The folder, the lists and the counts from the inputs held now.
    void rebuild();
    bool hasDraft(const QString &chatId) const;
    std::optional<QString> draftOf(const QString &chatId) const;

    AppState &m_state;
    QTimeZone m_zone = QTimeZone::systemTimeZone();
    bool m_paneVisible = true;
    bool m_inputsBuilt = false;
    ChatsTabInputs m_inputs;
    int m_inputBuilds = 0;
    int m_listBuilds = 0;
    int m_unreadBuilds = 0;

    QString m_selectedFolderId = QStringLiteral("all");
    QString m_folderAccount;
    QString m_draftsAccount;
    std::function<void(const QString &)> m_onFolderChanged;

    QList<ChatFolder> m_folders;
    ChatFolder m_shownFolder;
    ChatsState::ChatList m_shown = std::make_shared<const std::vector<ChatPtr>>();
    std::vector<ChatPtr> m_archived;
    QHash<QString, ChatActivity> m_activityCache;
    QSet<QString> m_selection;
    // The lists and the counts kept from one list to the next.
    ChatListFilter m_filter;

    // What the lists were worked out from.
    struct ListKey {
        ChatsTabInputs inputs;
        qint64 statesRevision = -1;
        QString folderId;
        bool operator==(const ListKey &) const = default;
    };
    std::optional<ListKey> m_listKey;
    // What the unread counts were worked out from.
    struct UnreadKey {
        const void *chats = nullptr;
        QList<ChatFolder> folders;
        qint64 statesRevision = -1;
        QString userId;
    };
    std::optional<UnreadKey> m_unreadKey;
    QHash<QString, int> m_folderUnread;
};

} // namespace velmina
