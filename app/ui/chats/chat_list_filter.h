#pragma once

// The chat list's folder and archive filter and its unread counts per
// folder, kept from one list to the next. What a walk reads of a chat's
// record alone (its kind, whether it is unread or an empty private chat) is
// read again at each walk: a few fields, cheaper than any table of them.
// What costs more is kept by record, and only for the records that need it:
// whether a chat is a bot's (it reads every participant, and only a folder
// of bots or of persons asks), whether a custom folder holds it, and what
// the chat states say of it, read again only when their revision moved and
// only while they archive or mark anything. A record is never changed in
// place (a change is another record), so a kept entry holds while its
// record is the one listed. A first list of 10,000 chats, in the folder of
// all chats with nothing archived, so makes an entry only for its unread
// chats, and a new message in one of them costs one look per chat, not the
// folder rules for every chat. Built with the tab's model, in chats_tab_model.cpp.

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
        // Whether the states archive, or mark unread, any chat at all: while
        // they do not, no chat is asked about.
        bool anyArchived = true;
        bool anyMarked = true;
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
    // With `whole`, a walk that leaves no chat out says so there and gives
    // no copy of the list: the caller shows the list it holds.
    Filtered filter(const std::vector<ChatPtr> &chats, const ChatFolder &folder, const QString &userId,
                    const Looks &looks, bool *whole = nullptr);
    // For each folder, by its id, the chats that are not archived, belong to
    // it and are unread (an unread count above 0 or marked unread).
    QHash<QString, int> unreadPerFolder(const std::vector<ChatPtr> &chats, const QList<ChatFolder> &folders,
                                        const QString &userId, const Looks &looks);

    // How many records had an entry of their facts made, since the start.
    qint64 factsWorkedOut() const { return m_factsWorkedOut; }

private:
    // One folder's rule, read once a folder change, not once a chat.
    struct Rule {
        enum class Kind { all, channels, bots, personal, custom } kind = Kind::all;
        QSet<QString> members; // a custom folder's chats
    };
    // What is kept of a record that needs more than its own fields.
    struct Facts {
        // The record these are of. Not held: a list refresh replaces every
        // record, and the old ones must go with the list; a record that is
        // gone, or another at its address, is told by its owner.
        std::weak_ptr<const Chat> chat;
        quint64 walk = 0;
        enum class Bot : char { unknown, no, yes } bot = Bot::unknown;
        qint64 statesRevision = -2;
        bool archived = false;
        bool marked = false;
        quint64 countedRules = 0; // the counted folders `counted` holds for
        quint64 counted = 0;      // a bit a folder, for the first 64
        quint64 shownRule = 0;    // the shown folder `inShown` holds for
        bool inShown = false;
    };
    // A chat in one walk, with its kept entry once asked for.
    struct Walked {
        const ChatPtr &chat;
        Facts *entry = nullptr;
    };

    static Rule ruleOf(const ChatFolder &folder);
    // Whether the rule needs no more than the record's own fields.
    static bool ownFieldsDecide(const Rule &rule)
    {
        return rule.kind == Rule::Kind::all || rule.kind == Rule::Kind::channels;
    }
    bool matches(const Rule &rule, Walked &walked);
    bool botLike(Facts &facts, const Chat &chat) const;
    // Room for `entries` entries.
    void forAccount(const QString &userId, std::size_t entries);
    Facts &entryOf(Walked &walked);
    // The entry with what the chat states say of the chat read for `looks`.
    Facts &statesOf(Walked &walked, const Looks &looks);
    bool archived(Walked &walked, const Looks &looks);
    bool marked(Walked &walked, const Looks &looks);
    void beginWalk();
    void forgetUnseen();

    QString m_userId;
    QHash<const Chat *, Facts> m_facts;
    quint64 m_walk = 0;
    // Entries this walk and the one before it used.
    std::size_t m_touched = 0;
    std::size_t m_touchedBefore = 0;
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
