#pragma once

// What one notification of the shared state is about: the chats whose
// messages changed, or everything. A change that names no chat means
// everything, so a listener that ignores this stays correct; one that shows
// a single chat may skip notifications about other chats.

#include <QtCore/QString>

#include <algorithm>
#include <optional>
#include <vector>

namespace velmina {

struct ChangedChats {
    bool everything = false;

    static ChangedChats all()
    {
        ChangedChats out;
        out.everything = true;
        return out;
    }
    static ChangedChats of(const QString &chatId)
    {
        ChangedChats out;
        out.m_first.emplace(chatId);
        return out;
    }
    template <typename Ids>
    static ChangedChats of(const Ids &chatIds)
    {
        ChangedChats out;
        for (const QString &id : chatIds)
            out.add(id);
        return out;
    }

    bool covers(const QString &chatId) const { return everything || names(chatId); }
    bool names(const QString &chatId) const
    {
        return (m_first && *m_first == chatId) || std::ranges::find(m_more, chatId) != m_more.end();
    }
    bool isEmpty() const { return !everything && !m_first; }
    // Each chat named, in the order first named.
    template <typename F>
    void forEachChat(F &&f) const
    {
        if (m_first)
            f(*m_first);
        for (const QString &id : m_more)
            f(id);
    }
    void add(const QString &chatId)
    {
        if (everything || names(chatId))
            return;
        if (m_first)
            m_more.push_back(chatId);
        else
            m_first.emplace(chatId);
    }
    void add(const ChangedChats &other)
    {
        if (everything)
            return;
        if (other.everything) {
            *this = all();
            return;
        }
        other.forEachChat([this](const QString &id) { add(id); });
    }
    // The same chats in any order.
    bool operator==(const ChangedChats &other) const
    {
        if (everything != other.everything || count() != other.count())
            return false;
        return (!m_first || other.names(*m_first))
            && std::all_of(m_more.begin(), m_more.end(), [&](const QString &id) { return other.names(id); });
    }

private:
    std::size_t count() const { return (m_first ? 1 : 0) + m_more.size(); }

    // A notification nearly always names one chat, and one is sent for
    // every stored message of a burst: that chat is kept inline, so naming
    // it allocates and hashes nothing; the rare others follow in a list.
    std::optional<QString> m_first;
    std::vector<QString> m_more;
};

} // namespace velmina
