#pragma once

// The chat list's folder and archive filter and its unread counts per
// folder, kept from one list to the next. A chat's own facts (its kind,
// whether it is unread or an empty private chat, the folders it belongs to)
// are worked out again only when its record changed (a chat record is never
// changed in place: a change is another record), the folders changed or the
// account did; what the chat states say of it is read again only when their
// revision moved. A new message in one of 10,000 chats so costs one look per
// chat, not the folder rules for every chat. Whether a chat is a bot's is
// worked out only when a folder of bots or of persons asks: it reads every
// participant of the record, and the folder of all chats never needs it. Built
// with the tab's model, in chats_tab_model.cpp.

#include "models/chat.h"
#include "models/chat_folder.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <vector>

namespace velmina {

class ChatListFilter {
public:
    // What the chat states and the drafts say of a chat by its id; both
    // walks of one list are given the same.
    struct Looks {
        // The chat states' revision the answers hold for; below 0, none is
        // known and the states are asked on every walk.
        qint64 statesRevision = -1;
        std::function<bool(const QString &)> isArchived;
        std::function<bool(const QString &)> isMarkedUnread;
        std::function<bool(const QString &)> hasDraft;
    };
    struct Filtered {
        std::vector<ChatPtr> shown;
        std::vector<ChatPtr> archived;
    };

    // The chats the folder lists (not archived, not a hidden empty chat) and,
    // in the folder of all chats, the archived ones, in the list's order.
    Filtered filter(const std::vector<ChatPtr> &chats, const ChatFolder &folder, const QString &userId,
                    const Looks &looks);
    // For each folder, by its id, the chats that are not archived, belong to
    // it and are unread (an unread count above 0 or marked unread).
    QHash<QString, int> unreadPerFolder(const std::vector<ChatPtr> &chats, const QList<ChatFolder> &folders,
                                        const QString &userId, const Looks &looks);

    // How many chats had their own facts worked out, since the start.
    qint64 factsWorkedOut() const { return m_factsWorkedOut; }

private:
    // One folder's rule, read once a folder change, not once a chat.
    struct Rule {
        enum class Kind { all, channels, bots, personal, custom } kind = Kind::all;
        QSet<QString> members; // a custom folder's chats
    };
    struct Facts {
        // The record these are of. Not held: a list refresh replaces every
        // record, and the old ones must go with the list; a record that is
        // gone, or another at its address, is told by its owner.
        std::weak_ptr<const Chat> chat;
        quint64 walk = 0;
        bool channel = false;
        enum class Bot : char { unknown, no, yes } bot = Bot::unknown;
        bool unread = false;
        bool emptyPrivate = false; // hidden unless it has a draft
        qint64 statesRevision = -2;
        bool archived = false;
        bool marked = false;
        quint64 countedRules = 0; // the counted folders `counted` holds for
        quint64 counted = 0;      // a bit a folder, for the first 64
        quint64 shownRule = 0;    // the shown folder `inShown` holds for
        bool inShown = false;
    };

    static Rule ruleOf(const ChatFolder &folder);
    bool matches(const Rule &rule, Facts &facts, const Chat &chat) const;
    bool botLike(Facts &facts, const Chat &chat) const;
    void forAccount(const QString &userId, std::size_t listed);
    Facts &factsOf(const ChatPtr &chat, const Looks &looks);
    void forgetUnseen(std::size_t listed);

    QString m_userId;
    QHash<const Chat *, Facts> m_facts;
    quint64 m_walk = 0;
    qint64 m_factsWorkedOut = 0;

    // The counted folders as last given, their rules and version.
    QList<ChatFolder> m_countedFolders;
    std::vector<Rule> m_countedRules;
    quint64 m_countedVersion = 0;
    // The shown folder as last given, its rule and version.
    ChatFolder m_shownFolder;
    Rule m_shownRule;
    quint64 m_shownVersion = 0;
};

} // namespace velmina
