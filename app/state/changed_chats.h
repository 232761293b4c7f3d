#pragma once

// What one notification of the shared state is about: the chats whose
// messages changed, or everything. A change that names no chat means
// everything, so a listener that ignores this stays correct; one that shows
// a single chat may skip notifications about other chats.

#include <QtCore/QString>
#include <QtCore/QVarLengthArray>

#include <algorithm>

namespace velmina {

struct ChangedChats {
    bool everything = false;
    // A notification is nearly always about one chat, and one is sent for
    // every stored message of a burst: a few ids are kept inline, without
    // an allocation or a hash.
    QVarLengthArray<QString, 4> chats{};

    static ChangedChats all() { return {.everything = true}; }
    static ChangedChats of(const QString &chatId)
    {
        ChangedChats out;
        out.chats.append(chatId);
        return out;
    }
    template <typename Ids>
    static ChangedChats of(const Ids &chatIds)
    {
        ChangedChats out;
        for (const QString &id : chatIds)
            if (!out.chats.contains(id))
                out.chats.append(id);
        return out;
    }

    bool covers(const QString &chatId) const { return everything || chats.contains(chatId); }
    bool isEmpty() const { return !everything && chats.isEmpty(); }
    void add(const ChangedChats &other)
    {
        if (everything)
            return;
        if (other.everything) {
            everything = true;
            chats.clear();
            return;
        }
        for (const QString &id : other.chats)
            if (!chats.contains(id))
                chats.append(id);
    }
    // The same chats in any order.
    bool operator==(const ChangedChats &other) const
    {
        if (everything != other.everything || chats.size() != other.chats.size())
            return false;
        return std::all_of(chats.begin(), chats.end(), [&](const QString &id) { return other.chats.contains(id); });
    }
};

} // namespace velmina
