#pragma once

// A signed-in state without a network (or over the test server) and small
// builders for the chat and message maps the server sends.

#include "state/session/app_state_test_support.h"

#include "state/chats/chats_state.h"
#include "storage/indexed_message_store.h"

namespace velmina {

class ChatsStateTestAccess {
public:
    static void applyLoaded(ChatsState &chats, const Json &list) { chats.applyLoadedChats(list); }
    // A list answer asked for when the local change count was `askedAt`
    // (the chat states' count as it is now, unless given).
    static void applyAsked(ChatsState &chats, const Json &list, quint64 askedAt,
                           std::optional<quint64> statesAskedAt = std::nullopt)
    {
        chats.applyLoadedChats(list, ChatsState::ListAsked{askedAt, statesAskedAt.value_or(statesChanges(chats))});
    }
    static quint64 localChanges(const ChatsState &chats) { return chats.m_localChanges; }
    static quint64 statesChanges(const ChatsState &chats) { return chats.changeCount() - chats.m_localChanges; }
    static void setChats(ChatsState &chats, std::vector<ChatPtr> list) { chats.m_chats = std::move(list); }
    // Answers handed to a worker to read so far.
    static quint64 answerReads(const ChatsState &chats) { return chats.m_answerReads; }
    // Where the cached list is read from now on; none: the shared pool.
    static void setCacheReadPool(ChatsState &chats, QThreadPool *pool) { chats.m_cacheReadPool = pool; }
    // The two halves of a long answer's load: the read and merge on a
    // worker, over what the state shows when the answer is handed to it, and
    // the landing here.
    using ListRead = ChatsState::ListRead;
    static ListRead readOnWorker(const ChatsState &chats, const Json &list)
    {
        return ChatsState::readChatList(list, chats.m_loadedChats, chats.m_lastAnswer, chats.state().currentUserId(),
                                        chats.clock(), chats.listSnapshot());
    }
    static void land(ChatsState &chats, const Json &list, ListRead read)
    {
        chats.applyLoadedChats(list, std::nullopt, std::move(read));
    }
    // The landing of a list asked for when the local change count was `askedAt`.
    static void landAsked(ChatsState &chats, const Json &list, ListRead read, quint64 askedAt)
    {
        chats.applyLoadedChats(list, ChatsState::ListAsked{askedAt, statesChanges(chats)}, std::move(read));
    }
    // The worker made the landing's tables for this read.
    static bool prepared(const ListRead &read) { return read.prepared != nullptr; }
    // How many ids have their place known without a look-up: the landing took
    // the worker's table (the list's own is made at the first look-up).
    static qsizetype placesKnown(const ChatsState &chats) { return chats.m_chatPositions.size(); }
    // The hidden sets as the state keeps them, in its own order.
    static const QHash<QString, HiddenMessageSet> &hidden(const ChatsState &chats) { return chats.m_hidden; }
    // The worker's verdict on the map at `place`, shown as it is: the chat
    // it found still shown for it; none where it found none.
    static ChatPtr keptOnWorker(const ListRead &read, std::size_t place)
    {
        return place < read.kept.size() ? read.kept[place] : nullptr;
    }
    // The worker's merge of the map at `place`; none where it merged nothing.
    static ChatPtr mergedOnWorker(const ListRead &read, std::size_t place)
    {
        return place < read.merged.size() ? read.merged[place] : nullptr;
    }
};

namespace testing {

inline const QString kChatB = QStringLiteral("c-boris");
inline const QString kChatG = QStringLiteral("c-group");

// An ISO time `seconds` after a fixed origin.
inline std::string at(qint64 seconds)
{
    return formatIsoDateTime(DateTimeUs::fromMicros(1'700'000'000'000'000 + seconds * 1'000'000)).toStdString();
}

inline Json userMap(const QString &id, const char *name = "Борис")
{
    return Json{{"_id", id.toStdString()}, {"username", name}};
}

inline Json messageMap(const QString &id, const QString &chatId, const QString &senderId, qint64 seconds,
                       const char *content = "привет")
{
    return Json{{"_id", id.toStdString()},
                {"chatId", chatId.toStdString()},
                {"sender", userMap(senderId)},
                {"content", content},
                {"type", "text"},
                {"createdAt", at(seconds)}};
}

inline Json privateChat(const QString &id, const QString &peer = kBoris)
{
    return Json{{"_id", id.toStdString()},
                {"type", "private"},
                {"participants", Json::array({userMap(kAnna, "Анна"), userMap(peer)})}};
}

class ChatsTest : public AppStateTest {
protected:
    void SetUp() override
    {
        make(QStringLiteral("https://127.0.0.1:9"));
        signIn(kAnna, {tokenFor(kAnna), QStringLiteral("r")});
    }

    ChatsState &chats() { return state->chats(); }
    IndexedMessageStore &messages() { return state->messageStore(); }

    // The seeded test server afresh, the user signed in with the socket up
    // and the chat list loaded.
    void connectedOnSeededServer(const QString &userId = kAnna)
    {
        makeOnServer();
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
        signInConnected(userId);
        runTask(chats().refreshChats());
    }

    MessagePtr message(const Json &map) { return Message::fromJson(map, clock); }
    void load(const Json &list) { ChatsStateTestAccess::applyLoaded(chats(), list); }
    QStringList listedIds()
    {
        QStringList ids;
        for (const ChatPtr &chat : chats().chats())
            ids << chat->id;
        return ids;
    }
};

} // namespace testing
} // namespace velmina
