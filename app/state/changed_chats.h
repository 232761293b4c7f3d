#pragma once

// What one notification of the shared state is about: the chats whose
// messages changed, or everything. A change that names no chat means
// everything, so a listener that ignores this stays correct; one that shows
// a single chat may skip notifications about other chats.

#include <QtCore/QSet>
#include <QtCore/QString>

namespace velmina {

struct ChangedChats {
    bool everything = false;
    QSet<QString> chats{};

    static ChangedChats all() { return {.everything = true}; }
    static ChangedChats of(const QString &chatId) { return {.chats = {chatId}}; }
    template <typename Ids>
    static ChangedChats of(const Ids &chatIds)
    {
        ChangedChats out;
        for (const QString &id : chatIds)
            out.chats.insert(id);
        return out;
    }

    bool covers(const QString &chatId) const { return everything || chats.contains(chatId); }
    bool isEmpty() const { return !everything && chats.isEmpty(); }
    void add(const ChangedChats &other)
    {
        everything = everything || other.everything;
        if (everything)
            chats.clear();
        else
            chats.unite(other.chats);
    }
    bool operator==(const ChangedChats &) const = default;
};

} // namespace velmina
