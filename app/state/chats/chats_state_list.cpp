// The chat list: single-flight loads with a growing retry delay, the merge
// of a server answer with what the client shows, the per-account cache in
// the account's record files, and the small operations other code reads the list with.

#include "state/chats/chats_state.h"
#include "state/session/session_state.h"

#include "state/chat_states/chat_states.h"
#include "state/contacts/contacts_state.h"

#include "api/velmina_api.h"
#include "config/preferences.h"
#include "storage/record_files.h"
#include "l10n/tr.h"
#include "models/shared_users.h"
#include "storage/indexed_message_store.h"
#include "utils/async.h"
#include "utils/json_items.h"
#include "utils/memory_trim.h"
#include "utils/worker.h"

#include <bit>
#include <QtConcurrent/QtConcurrentMap>
#include <QtCore/QThread>
#include <QtCore/QThreadPool>

#include <algorithm>
#include <array>
#include <tuple>

namespace velmina {

namespace {

constexpr std::array<Duration, 5> kRetryDelays{std::chrono::seconds(2), std::chrono::seconds(4),
                                               std::chrono::seconds(8), std::chrono::seconds(15),
                                               std::chrono::seconds(30)};

// A long answer's maps are freed on a worker: freeing ten thousand of them
// held the UI thread for milliseconds after the merge. Nothing else holds
// them by then (the worker that read them let go of its share).
void letGoOfAnswer(std::shared_ptr<const JsonItems> list)
{
    if (!list || list->size() < 1024)
        return;
    startOnWorker(*QThreadPool::globalInstance(), [list = std::move(list)]() mutable {
        list.reset();
        returnFreedMemory();
    });
}

bool hasPendingRequest(const Chat &chat)
{
    if (!chat.messageRequest || !chat.messageRequest->is_object())
        return false;
    return readText(*chat.messageRequest, {"status"}) == u"pending";
}

// A private chat whose only member is the user: a chat with oneself that the
// list never shows.
bool isChatWithOnlyMe(const Chat &chat, const QString &userId)
{
    if (userId.isEmpty() || chat.type != u"private" || chat.id == ChatsState::kLocalNotesId || chat.participants.empty())
        return false;
    return std::all_of(chat.participants.begin(), chat.participants.end(),
                       [&](const UserPtr &user) { return user && user->id.trimmed() == userId; });
}

// The cache keeps a chat's record without its null members, which a reader
// takes as absent: they were a third of a large account's cache text, all
// of it read at every start. Only the parts the records write are trimmed;
// payloads kept as the server sent them (pins, requests) stay whole.
void dropNullMembers(Json &object)
{
    if (!object.is_object())
        return;
    auto &fields = object.get_ref<Json::object_t &>();
    Json kept = Json::object();
    auto &keptFields = kept.get_ref<Json::object_t &>();
    keptFields.reserve(fields.size());
    for (auto &member : fields)
        if (!member.second.is_null())
            keptFields.emplace_back(member.first, std::move(member.second));
    object = std::move(kept);
}

void compactUser(Json &user)
{
    dropNullMembers(user);
    if (user.is_object())
        if (const auto it = user.find("administrativeStatus"); it != user.end())
            dropNullMembers(*it);
}

Json compactChatRecord(Json chat)
{
    dropNullMembers(chat);
    if (!chat.is_object())
        return chat;
    for (const char *users : {"participants", "admins"})
        if (const auto it = chat.find(users); it != chat.end() && it->is_array())
            for (Json &user : *it)
                compactUser(user);
    if (const auto it = chat.find("owner"); it != chat.end())
        compactUser(*it);
    if (const auto it = chat.find("administrativeStatus"); it != chat.end())
        dropNullMembers(*it);
    if (const auto it = chat.find("lastMessage"); it != chat.end() && it->is_object()) {
        dropNullMembers(*it);
        if (const auto sender = it->find("sender"); sender != it->end())
            compactUser(*sender);
    }
    return chat;
}

} // namespace

ChatsState::ChatsState(AppState &state)
    : StateArea(state)
    , m_cacheSave(clock(), kCacheSaveDelay, [this] { saveChatsCache(); })
{
}

ChatsState::~ChatsState() = default;

IndexedMessageStore &ChatsState::store() const
{
    return state().messageStore();
}

namespace {

// How a run ended, as a value: its owner gives the single-flight slot back
// whatever it ended with, a stale answer included.
struct RunOutcome {
    std::exception_ptr failure; // none: the run ended well
};

QCoro::Task<RunOutcome> outcomeOf(WaitGuard noted, QCoro::Task<bool> run)
{
    try {
        // Only hands the outcome on: the owner waits for this through its guard.
        co_await noted.waitRegardless(WaitGoesOn::CallerChecks, std::move(run));
    } catch (...) {
        co_return RunOutcome{std::current_exception()};
    }
    co_return RunOutcome{};
}

} // namespace

QCoro::Task<> ChatsState::refreshChats()
{
    if (!state().sessionToken() || state().isDisposed())
        co_return;
    const WaitGuard owner = guard();
    // A run that has ended but whose owner has not resumed yet is no load
    // to join: a caller asking again after it starts one of its own.
    if (m_refreshFuture && !m_refreshFuture->isDone()) {
        const SharedTask<bool> running = *m_refreshFuture;
        const bool changedSinceAsked = changeCount() > m_runningAskedAt;
        co_await owner.waitFor(running.result());
        // The running list cannot show what changed after it was asked for.
        if (changedSinceAsked)
            co_await owner.waitFor(refreshChats());
        co_return;
    }
    m_runningAskedAt = changeCount();
    const SharedTask<bool> run(loadChats());
    m_refreshFuture = run;
    // Until the first load ends the chat list shows that it syncs.
    const bool first = !m_lastLoadAt;
    if (first)
        state().scheduleNotify();
    // The slot is given back even when the run's answer came too late (a
    // re-activation of the same account keeps this list): the list must not
    // show a load under way that has ended.
    const RunOutcome ended = co_await owner.waitRegardless(WaitGoesOn::OwnCleanup, outcomeOf(owner, run.result()));
    if (m_refreshFuture && m_refreshFuture->sameRun(run)) {
        m_refreshFuture.reset();
        if (first)
            state().scheduleNotify();
    }
    if (ended.failure)
        std::rethrow_exception(ended.failure);
}

QCoro::Task<bool> ChatsState::loadChats()
{
    const ListAsked askedAt{m_localChanges, state().chatStates().changeCount()};
    const quint64 clears = m_listClears;
    // A list cleared meanwhile (a sign-out, another account) is not this
    // answer's to fill.
    WaitGuard session = guard();
    session.whileWanted([this, clears] { return m_listClears == clears; });
    QCoro::Task<VelminaApi::ChatListReply> request = api().getChatList();
    VelminaApi::ChatListReply reply = co_await session.waitFor(std::move(request));
    if (!readFlag(reply.reply.json(), {"success"}) || !readArray(reply.reply.json(), {"chats"})) {
        scheduleChatSyncRetry();
        co_return false;
    }
    // The maps are read on a worker, which owns all it reads: the answer's
    // maps (their text: each is a tree only while it is read), a copy of what
    // the list showed, and the time the answer came.
    std::shared_ptr<const JsonItems> list = std::move(reply.chats);
    ++m_answerReads;
    QCoro::Task<ListRead> reading = readOnWorker(list);
    ListRead read = co_await session.waitFor(std::move(reading));
    applyLoadedChats(*list, askedAt, std::move(read));
    letGoOfAnswer(std::move(list));
    co_return true;
}

namespace {

// The answer's time, for the maps that carry none, on the worker that reads
// them: the app's clock is not the worker's to hold.
class AnswerClock final : public Clock {
public:
    AnswerClock(std::int64_t now, Duration monotonic) : m_now(now), m_monotonic(monotonic) {}
    std::int64_t nowMicros() const override { return m_now; }
    Duration monotonic() const override { return m_monotonic; }
    Timer singleShot(Duration, std::function<void()>) override { return nullptr; }
    Timer repeating(Duration, std::function<void()>) override { return nullptr; }

private:
    std::int64_t m_now;
    Duration m_monotonic;
};

} // namespace

// Not a coroutine: the lambda is made here, where g++ 12 copies what it
// captures once (see utils/worker.h).
QCoro::Task<ChatsState::ListRead> ChatsState::readOnWorker(std::shared_ptr<const JsonItems> list) const
{
    auto work = [list = std::move(list), shown = m_loadedChats, last = m_lastAnswer,
                 userId = std::optional<QString>(state().currentUserId()), now = clock().nowMicros(),
                 monotonic = clock().monotonic(), merge = listSnapshot()]() mutable {
        const AnswerClock clock(now, monotonic);
        return readChatList(*list, std::move(shown), std::move(last), userId, clock, std::move(merge));
    };
    return runOnWorker<ListRead>(std::move(work));
}

namespace {

// Below this many chats the maps are read here; above it they are spread
// over the thread pool, as reading every map of a long list (its digest, and
// the chats that changed) is most of the merge's time. The maps are only
// read, and each range writes its own places.
constexpr std::size_t kParallelReadFrom = 1024;

template <typename Each>
void forEachMapIndex(std::size_t count, const Each &each)
{
    const auto range = [&each](std::pair<std::size_t, std::size_t> span) {
        for (std::size_t i = span.first; i < span.second; ++i)
            each(i);
    };
    // The pool's size counts, not the cores this thread may run on: the
    // pool is sized once, and a worker whose cores were widened since then
    // handed a pool of one thread, itself, a map and waited for it for good.
    const std::size_t threads = static_cast<std::size_t>(
        std::max(1, std::min(QThread::idealThreadCount(), QThreadPool::globalInstance()->maxThreadCount())));
    if (count < kParallelReadFrom || threads == 1) {
        range({0, count});
        return;
    }
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    // Ranges a few times the threads: one slow thread then holds up less.
    const std::size_t step = (count + 4 * threads - 1) / (4 * threads);
    for (std::size_t from = 0; from < count; from += step)
        ranges.emplace_back(from, std::min(count, from + step));
    QtConcurrent::blockingMap(ranges, range);
}

// The last references of a long list's records go on a worker: freeing ten
// thousand chats took a sixth of a first answer's merge on the UI thread.
// Records are plain shared data with atomic counts, so whichever thread lets
// go last frees them safely. `count`: how many records they hold.
template <typename... Held>
void letGoOfRecords(std::size_t count, Held... held)
{
    if (count < kParallelReadFrom) // here, at once
        return;
    // The records freed are given back to the system: ten thousand chats
    // are tens of megabytes the heap would otherwise keep.
    startOnWorker(*QThreadPool::globalInstance(),
                  [held = std::make_shared<std::tuple<Held...>>(std::move(held)...)]() mutable {
                      held.reset();
                      returnFreedMemory();
                  });
}

// Reads nothing but its arguments: safe on any thread. The maps of one
// list share `users`, so each user is held once for the whole list.
ChatPtr readChatMap(const Json &map, const std::optional<QString> &userId, const Clock &clock,
                    SharedUsers *users = nullptr)
{
    if (!map.is_object())
        return nullptr;
    try {
        return Chat::fromJson(map, userId, clock, users);
    } catch (...) {
        return nullptr; // one entry that cannot be read does not stop the others
    }
}

// A chat read from a map as the list shows it: its last message only if it
// may show it, its unread count as far as this device knows; none for a
// chat the list does not show.
ChatPtr readyForList(const ChatMergeView &view, ChatPtr chat)
{
    if (chat)
        chat = view.reconcileUnreadCount(view.zeroUnreadWhenCleared(view.withVisibleLastMessage(chat)));
    if (chat && (chat->id.isEmpty() || isChatWithOnlyMe(*chat, view.userId())))
        return nullptr;
    return chat;
}

quint64 digestOfDigests(const std::vector<quint64> &digests)
{
    quint64 hash = 0xcbf29ce484222325ULL ^ digests.size();
    for (quint64 digest : digests)
        hash = (std::rotl(hash, 29) ^ digest) * 0x9e3779b97f4a7c15ULL;
    return hash;
}

} // namespace

QHash<QString, ChatsState::LoadedChat> ChatsState::loadedChatsOf(const ListKeys &keys)
{
    QHash<QString, LoadedChat> loaded;
    loaded.reserve(static_cast<qsizetype>(keys.size()));
    for (const auto &[id, digest] : keys)
        if (!id.isEmpty())
            loaded.insert(id, LoadedChat{.digest = digest});
    return loaded;
}

void ChatsState::fillLoadedChat(LoadedChat &entry, ChatPtr shown, std::size_t index, quint64 storeStamp,
                                quint64 mergeInputs, bool open)
{
    entry.shown = std::move(shown);
    entry.index = index;
    entry.storeStamp = storeStamp;
    entry.mergeInputs = mergeInputs;
    entry.open = open;
}

char ChatsState::blockOf(const Chat &chat)
{
    if (chat.type != u"private")
        return kBlockNone;
    return chat.blockedByEitherSide() ? kBlockIn : kBlockOut;
}

const ChatsState::LoadedChat *ChatsState::listedLoadedChat(const QString &id) const
{
    if (id.isEmpty())
        return nullptr;
    const auto it = m_loadedChats.constFind(id);
    if (it == m_loadedChats.constEnd() || !it->shown)
        return nullptr;
    // Still the listed object at its place: nothing replaced it since.
    const bool listed = it->index < m_chats.size() && m_chats[it->index] == it->shown;
    return listed ? &*it : nullptr;
}

ChatPtr ChatsState::reusableLoadedChat(const LoadedChat *listed, const QString &id, quint64 digest) const
{
    const bool same = listed && listed->digest == digest && listed->mergeInputs == m_mergeInputs &&
                      listed->storeStamp == store().chatStamp(id) && listed->open == state().isChatOpen(id);
    return same ? listed->shown : nullptr;
}

std::shared_ptr<const ChatsState::ListSnapshot> ChatsState::listSnapshot() const
{
    const ChatMergeView live = mergeView();
    // The list as last sorted is the listed one whenever the window has
    // read the list since it changed.
    std::shared_ptr<const std::vector<ChatPtr>> chats = m_sortedKey && *m_sortedKey == m_chats
                                                            ? m_sortedKey
                                                            : std::make_shared<const std::vector<ChatPtr>>(m_chats);
    return std::make_shared<const ListSnapshot>(ListSnapshot{ChatMergeSnapshot(live.tables(), m_mergeInputs),
                                                             std::move(chats), store().chatStamps(), m_listLoads,
                                                             m_listClears});
}

ChatPtr ChatsState::parseChat(const Json &map) const { return readChatMap(map, state().currentUserId(), clock()); }

quint64 ChatsState::changeCount() const
{
    return m_localChanges + state().chatStates().changeCount();
}

ChatsState::ListRead ChatsState::readChatList(const JsonItems &list, QHash<QString, LoadedChat> shown,
                                              std::shared_ptr<const LastAnswer> last,
                                              const std::optional<QString> &userId, const Clock &clock,
                                              std::shared_ptr<const ListSnapshot> merge)
{
    // Each map is a tree once, while all that is read of it is read: its
    // digest and id, the chat where it differs from what the last load
    // showed (a map shown as it is may keep its record; whether it does is
    // for the merge to say, with this state as it is then), the time its
    // history was cleared and its personal state.
    const std::size_t count = list.size();
    std::vector<quint64> digests(count, 0);
    ListKeys keys(count);
    std::vector<std::optional<DateTimeUs>> clearedAt(count);
    Json states = Json::array();
    states.get_ref<Json::array_t &>().resize(count);
    ListRead read;
    read.chats.resize(count);
    read.read.assign(count, 0);
    SharedUsers users;
    forEachMapIndex(count, [&](std::size_t i) {
        const JsonItems::Item item = list.at(i);
        const Json &map = *item;
        QString id;
        if (map.is_object()) {
            digests[i] = jsonDigest(map);
            id = idToString(field(map, {"_id", "id"}));
        }
        keys[i] = {id, id.isEmpty() ? 0 : digests[i]};
        const auto it = id.isEmpty() ? shown.constEnd() : shown.constFind(id);
        if (it == shown.constEnd() || it->digest != keys[i].second) {
            read.chats[i] = readChatMap(map, userId, clock, &users);
            read.read[i] = 1;
        }
        if (!id.isEmpty())
            clearedAt[i] = historyClearedAtOf(map);
        states[i] = ChatStates::serverStateOf(map);
    });
    const quint64 listDigest = digestOfDigests(digests);
    // The same answer as the last one (an idle account's refresh) keeps the
    // ids already read.
    if (last && last->first == listDigest && last->second.size() == count)
        read.answer = std::move(last);
    else
        read.answer = std::make_shared<const LastAnswer>(listDigest, std::move(keys));
    const ListKeys &answerKeys = read.answer->second;
    read.namesNotes =
        std::any_of(answerKeys.begin(), answerKeys.end(), [](const auto &key) { return key.first == kLocalNotesId; });
    // A chat read under another id than its map's may be the notes chat.
    for (const ChatPtr &chat : read.chats)
        if (chat && chat->id == kLocalNotesId)
            read.namesNotes = true;
    if (merge) {
        read.merge = std::move(merge);
        mergeOnWorker(list, shown, read);
    }
    QHash<QString, LoadedChat>().swap(shown);
    for (std::size_t i = 0; i < count; ++i)
        if (clearedAt[i])
            read.clearedAt.emplace_back(i, *clearedAt[i]);
    read.states = ChatStates::readServerChats(states);
    return read;
}

void ChatsState::mergeOnWorker(const JsonItems &list, const QHash<QString, LoadedChat> &shown, ListRead &read)
{
    const ChatMergeView view = read.merge->inputs.view();
    const std::vector<ChatPtr> &listed = *read.merge->chats;
    const ListKeys &keys = read.answer->second;
    const std::size_t count = list.size();
    read.ready.resize(count);
    read.blockOfReady.assign(count, kBlockUnknown);
    read.listedAt.assign(count, -1);
    read.merged.resize(count);
    read.lookUpStored.assign(count, 0);
    std::vector<std::size_t> places;
    for (std::size_t i = 0; i < count; ++i)
        if (read.read[i])
            places.push_back(i);
    forEachMapIndex(places.size(), [&](std::size_t k) {
        const std::size_t i = places[k];
        read.ready[i] = readyForList(view, read.chats[i]);
        if (read.ready[i])
            read.blockOfReady[i] = blockOf(*read.ready[i]);
    });
    // The chats shown as they are: the same look the landing makes of each
    // by the live state, here by the snapshot, so that the landing need only
    // see that nothing it was read from moved.
    read.kept.resize(count);
    const quint64 mergeInputs = read.merge->inputs.mergeInputs();
    forEachMapIndex(count, [&](std::size_t i) {
        if (read.read[i])
            return;
        const auto entry = shown.constFind(keys[i].first);
        if (entry == shown.constEnd() || !entry->shown || entry->digest != keys[i].second)
            return;
        const bool same = entry->index < listed.size() && listed[entry->index] == entry->shown &&
                          entry->mergeInputs == mergeInputs &&
                          entry->storeStamp == read.merge->storeStamps.of(entry.key()) &&
                          entry->open == view.isChatOpen(entry.key());
        if (same)
            read.kept[i] = entry->shown;
    });
    // Where each chat was listed: the last load's entry for its map's id
    // while it still names the listed object, else the first place of its id.
    std::optional<QHash<QString, qsizetype>> firstPlaces;
    for (const std::size_t i : places) {
        const ChatPtr &chat = read.ready[i];
        if (!chat)
            continue;
        if (chat->id == keys[i].first) {
            const auto entry = shown.constFind(chat->id);
            if (entry != shown.constEnd() && entry->index < listed.size() && listed[entry->index] == entry->shown) {
                read.listedAt[i] = static_cast<qsizetype>(entry->index);
                continue;
            }
        }
        if (!firstPlaces) {
            firstPlaces.emplace();
            firstPlaces->reserve(static_cast<qsizetype>(listed.size()));
            for (std::size_t at = listed.size(); at-- > 0;)
                firstPlaces->insert(listed[at]->id, static_cast<qsizetype>(at));
        }
        read.listedAt[i] = firstPlaces->value(chat->id, -1);
    }
    forEachMapIndex(places.size(), [&](std::size_t k) {
        const std::size_t i = places[k];
        const ChatPtr &chat = read.ready[i];
        if (!chat || read.listedAt[i] < 0 || chat->pinnedMessages)
            return;
        ChatMergeView::Merged merged = view.mergeWithListed(*listed[static_cast<std::size_t>(read.listedAt[i])], *chat);
        read.lookUpStored[i] = merged.lookUpStored;
        // Most chats of a long answer are as listed: the record read is kept
        // rather than a copy of it for each (the copies and the freed reads
        // broke up the heap the new list lives in).
        read.merged[i] = view.zeroUnreadWhenCleared(merged.asServer ? chat : Chat::make(std::move(merged.chat)));
    });
    read.prepared = prepareLanding(shown, read);
}

std::shared_ptr<ChatsState::PreparedLanding> ChatsState::prepareLanding(const QHash<QString, LoadedChat> &shown,
                                                                        const ListRead &read)
{
    const ListSnapshot &snapshot = *read.merge;
    const ChatMergeView view = snapshot.inputs.view();
    const ListKeys &keys = read.answer->second;
    auto prepared = std::make_shared<PreparedLanding>();
    auto made = std::make_shared<std::vector<ChatPtr>>();
    std::vector<ChatPtr> &list = *made;
    prepared->list = made;
    list.reserve(keys.size() + 1);
    // The notes stay first as they were, unless the landing makes them again.
    const std::vector<ChatPtr> &listed = *snapshot.chats;
    if (!listed.empty() && listed.front()->id == kLocalNotesId)
        list.push_back(listed.front());
    // Each place as the landing fills it when nothing changed meanwhile: the
    // worker's merge, a chat the list did not have as read, a map shown as
    // it is with the chat it showed. A listed chat whose pins the landing
    // merges stands in as read: its id holds the place, and the landing
    // sets what it made there.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        ChatPtr chat;
        if (read.read[i]) {
            if (!read.ready[i])
                continue;
            chat = read.merged[i] ? read.merged[i] : read.ready[i];
        } else if (const auto entry = shown.constFind(keys[i].first); entry != shown.constEnd()) {
            chat = entry->shown;
        }
        if (!chat)
            return nullptr;
        list.push_back(std::move(chat));
    }
    // A same answer that kept every chat where it was makes the list the
    // snapshot held: that list stands, with the state's order and table,
    // rather than copies of them to let go of on landing.
    const bool everyKept = read.kept.size() == keys.size() && static_cast<std::size_t>(shown.size()) == keys.size() &&
                           std::all_of(read.kept.begin(), read.kept.end(), [](const ChatPtr &chat) { return chat != nullptr; });
    if (everyKept && list == listed) {
        prepared->asListed = true;
        prepared->list = snapshot.chats;
    }
    prepared->positions.reserve(static_cast<qsizetype>(list.size()));
    // Backwards, so a repeated id keeps its first place, as indexOfChat does.
    for (std::size_t i = list.size(); i-- > 0;)
        prepared->positions.insert(list[i]->id, static_cast<qsizetype>(i));
    if (prepared->asListed)
        return prepared;
    QHash<QString, LoadedChat> &loaded = prepared->loaded;
    loaded = loadedChatsOf(keys);
    for (std::size_t i = 0; i < list.size(); ++i) {
        const auto entry = loaded.find(list[i]->id);
        if (entry != loaded.end())
            fillLoadedChat(*entry, list[i], i, snapshot.storeStamps.of(list[i]->id), snapshot.inputs.mergeInputs(),
                           view.isChatOpen(list[i]->id));
    }
    prepared->order = sortedOrderOf(list);
    return prepared;
}

bool ChatsState::adoptPreparedLanding(PreparedLanding &prepared, const ListSnapshot &snapshot,
                                      const QSet<QString> &keptLocal, bool sameTable)
{
    const std::vector<ChatPtr> &list = *prepared.list;
    // The same ids at the same places: the places hold, and only the chats
    // the landing made otherwise (a stored copy of a last message, one kept
    // as shown) are set again.
    if (list.size() != m_chats.size())
        return false;
    std::vector<std::size_t> replaced;
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i] == m_chats[i])
            continue;
        if (list[i]->id != m_chats[i]->id)
            return false;
        replaced.push_back(i);
    }
    // What the worker read of the store, the merge's inputs and the open
    // chat moved meanwhile (a history cleared by this answer): every entry
    // is looked at again.
    const bool asRead = store().stampsAre(snapshot.storeStamps) && snapshot.inputs.mergeInputs() == m_mergeInputs &&
                        snapshot.inputs.view().tables().openChatId == mergeView().tables().openChatId;
    // The state's own table stands for a list as it was only while it is
    // the one read and nothing it holds moved.
    if (prepared.asListed && !(sameTable && asRead && replaced.empty()))
        return false;
    m_chatPositions = std::move(prepared.positions);
    QHash<QString, LoadedChat> &loaded = prepared.asListed ? m_loadedChats : prepared.loaded;
    const auto refresh = [this](QHash<QString, LoadedChat>::iterator entry, ChatPtr shown) {
        fillLoadedChat(*entry, std::move(shown), entry->index, store().chatStamp(entry.key()), m_mergeInputs,
                       state().isChatOpen(entry.key()));
    };
    if (!asRead)
        for (auto entry = loaded.begin(); entry != loaded.end(); ++entry)
            if (entry->shown)
                refresh(entry, entry->shown);
    for (const std::size_t i : replaced) {
        const auto entry = loaded.find(m_chats[i]->id);
        if (entry != loaded.end() && entry->index == i)
            refresh(entry, m_chats[i]);
    }
    for (const QString &id : keptLocal)
        if (const auto entry = loaded.find(id); entry != loaded.end())
            entry->digest = 0; // never the same map again: read the next one
    return true;
}

void ChatsState::applyLoadedChats(const JsonItems &list, std::optional<ListAsked> asked)
{
    applyLoadedChats(list, asked,
                     readChatList(list, m_loadedChats, m_lastAnswer, state().currentUserId(), clock()));
}

void ChatsState::applyLoadedChats(const JsonItems &list, std::optional<ListAsked> asked, ListRead maps)
{
    // Nothing landed or cleared the list since the worker was handed its table.
    const bool sameLoadedTable =
        maps.merge && maps.merge->listLoads == m_listLoads && maps.merge->listClears == m_listClears;
    ++m_listLoads; // a cache still being read is older than this
    m_cacheReadOpen = false;
    const QString userId = state().currentUserId();
    const quint64 listDigest = maps.answer->first;
    const ListKeys &keys = maps.answer->second;
    m_lastAnswer = maps.answer;
    for (const auto &[at, clearedAt] : maps.clearedAt)
        applyHistoryClearedAt(keys[at].first, clearedAt);

    state().session().markNetworkReachable();
    if (!state().session().isSocketConnected())
        state().session().scheduleSocketReconnect(std::chrono::milliseconds(250));

    // The archived and marked-unread sets and the timers come with the list.
    const std::optional<QString> account = userId.isEmpty() ? std::nullopt : std::optional(userId);
    state().chatStates().load(account);
    state().chatStates().applyServerChats(account, list.size(), listDigest,
                                          asked ? std::optional(asked->states) : std::nullopt,
                                          std::move(maps.states));

    const ChatMergeView view = mergeView();
    // The worker's merge lands where nothing it read has changed since: the
    // inputs whole, each chat where the listed one is still the one it
    // merged with. A chat it found unlisted is looked up unless the list is
    // as it was. The rest is merged here.
    const bool workerMerged = maps.merge && maps.merge->inputs.stillCurrent(view.tables(), m_mergeInputs);
    const bool listAsMerged = workerMerged && m_chats == *maps.merge->chats;
    const auto fromWorker = [&](std::size_t i) { return workerMerged && maps.read[i]; };
    // The worker's verdicts on the chats shown as they are hold while the
    // list, the table it judged by, the store and the merge's inputs are as
    // it read them; else each chat is looked at again here.
    const bool keptAsJudged = listAsMerged && sameLoadedTable && maps.kept.size() == list.size() &&
                              store().stampsAre(maps.merge->storeStamps);
    constexpr qsizetype kNotListed = -2;

    std::vector<ChatPtr> fresh;
    std::vector<bool> reused;
    fresh.reserve(list.size() + m_locallyCreated.size() + 1);
    reused.reserve(list.size());
    bool allReused = true;
    // The chats shown as they are, then the others as their maps were read
    // (off this thread, alongside one another, as a first answer after a
    // start changes them all); what depends on this state is applied here.
    std::vector<ChatPtr> read(list.size());
    std::vector<std::size_t> toRead;
    // Where each chat is listed, from the last load's entry or the worker's
    // merge; -1: not known from them (looked up when merged).
    std::vector<qsizetype> listedAt(list.size(), -1);
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (fromWorker(i)) {
            read[i] = std::move(maps.ready[i]);
            const qsizetype at = maps.listedAt[i];
            const bool stillListed = at >= 0 && static_cast<std::size_t>(at) < m_chats.size() &&
                                     m_chats[static_cast<std::size_t>(at)] == (*maps.merge->chats)[static_cast<std::size_t>(at)];
            listedAt[i] = stillListed ? at : (at < 0 && listAsMerged ? kNotListed : -1);
            if (!stillListed)
                maps.merged[i] = nullptr;
            toRead.push_back(i);
            continue;
        }
        if (keptAsJudged && maps.kept[i]) {
            read[i] = std::move(maps.kept[i]);
            continue;
        }
        const LoadedChat *listed = listedLoadedChat(keys[i].first);
        if (listed)
            listedAt[i] = static_cast<qsizetype>(listed->index);
        read[i] = reusableLoadedChat(listed, keys[i].first, keys[i].second);
        if (!read[i])
            toRead.push_back(i);
    }
    // Each chat read is made ready for the list on the worker that read it:
    // what that takes is only read here (the store's index is made fresh first).
    store().ensureIndex();
    // Those the worker made ready are left out: ten thousand of them handed
    // to the pool only to return woke its threads on the window's core.
    std::vector<std::size_t> toMake;
    for (const std::size_t at : toRead)
        if (!fromWorker(at))
            toMake.push_back(at);
    forEachMapIndex(toMake.size(), [&, &clock = clock()](std::size_t k) {
        const std::size_t at = toMake[k];
        // Read already, unless the read took it for shown as it is and it no
        // longer is (a message hidden, a chat opened meanwhile).
        ChatPtr chat = maps.read[at] ? std::move(maps.chats[at]) : readChatMap(*list.at(at), view.userId(), clock);
        read[at] = readyForList(view, std::move(chat));
    });
    std::size_t nextToRead = 0;
    std::vector<qsizetype> oldAt; // by place in `fresh`: where a chat read afresh is listed
    std::vector<std::size_t> placeOf; // by place in `fresh`: its place in the answer
    // By place in `fresh`: what the worker found of the chat it made ready
    // for the blocked table, while that chat is the one there.
    std::vector<char> blockAt;
    oldAt.reserve(list.size());
    placeOf.reserve(list.size());
    blockAt.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        const bool wasReused = nextToRead >= toRead.size() || toRead[nextToRead] != i;
        if (wasReused) {
            fresh.push_back(std::move(read[i]));
            reused.push_back(true);
            oldAt.push_back(-1);
            placeOf.push_back(i);
            blockAt.push_back(kBlockUnknown);
            continue;
        }
        ++nextToRead;
        allReused = false;
        ChatPtr chat = std::move(read[i]);
        if (!chat)
            continue;
        // The entry was for the map's id; a chat read under another id is looked up.
        oldAt.push_back(fromWorker(i) || chat->id == keys[i].first ? listedAt[i] : -1);
        placeOf.push_back(i);
        fresh.push_back(std::move(chat));
        reused.push_back(false);
        blockAt.push_back(fromWorker(i) ? maps.blockOfReady[i] : kBlockUnknown);
    }

    // A chat changed here after the list was asked for keeps what is shown;
    // its map in this answer is not remembered, so the next answer is read.
    // One whose last message, unread count or pinned list changed since
    // (an event, a read) keeps those and takes the rest from the answer.
    QSet<QString> keptLocal;
    QSet<QString> keptSnapshot;
    const auto forgetUpTo = [](QHash<QString, quint64> &stamps, quint64 asked) {
        for (auto it = stamps.begin(); it != stamps.end();)
            it = it.value() <= asked ? stamps.erase(it) : std::next(it);
    };
    if (asked) {
        const quint64 askedAt = asked->chats;
        for (std::size_t i = 0; i < fresh.size() && !m_localChangeAt.isEmpty(); ++i) {
            if (m_localChangeAt.value(fresh[i]->id, 0) <= askedAt)
                continue;
            if (const ChatPtr listed = chatById(fresh[i]->id)) {
                fresh[i] = listed;
                blockAt[i] = kBlockUnknown;
                reused[i] = true; // as shown, not merged with the answer
                allReused = false;
                keptLocal.insert(listed->id);
            }
        }
        for (std::size_t i = 0; i < fresh.size() && !m_snapshotChangeAt.isEmpty(); ++i) {
            if (!reused[i] && m_snapshotChangeAt.value(fresh[i]->id, 0) > askedAt) {
                keptSnapshot.insert(fresh[i]->id);
                keptLocal.insert(fresh[i]->id);
            }
        }
        forgetUpTo(m_localChangeAt, askedAt);
        forgetUpTo(m_snapshotChangeAt, askedAt);
    } else {
        m_localChangeAt.clear();
        m_snapshotChangeAt.clear();
    }

    // Only chats read afresh are merged with the listed ones. The merges
    // only read this state, so a long answer's run alongside one another;
    // hydrating pinned messages fills a shared cache, so chats that bring
    // pinned messages are merged here afterwards, in order. The worker's
    // merges land as they are, the store's copy of a last message laid over.
    std::vector<std::size_t> toMerge;
    std::vector<std::size_t> toHydrate;
    std::vector<std::size_t> toLand;
    for (std::size_t i = 0; i < reused.size(); ++i) {
        if (reused[i] || oldAt[i] == kNotListed)
            continue;
        if (oldAt[i] < 0)
            oldAt[i] = indexOfChat(fresh[i]->id);
        if (oldAt[i] < 0)
            continue;
        if (fresh[i]->pinnedMessages)
            toHydrate.push_back(i);
        else if (fromWorker(placeOf[i]) && maps.merged[placeOf[i]] && !keptSnapshot.contains(fresh[i]->id))
            toLand.push_back(i);
        else
            toMerge.push_back(i);
    }
    const auto mergeOne = [&](std::size_t i, bool hydrate) {
        ChatPtr &chat = fresh[i];
        const Chat &old = *m_chats[static_cast<std::size_t>(oldAt[i])];
        ChatMergeView::Merged result = view.mergeWithListed(old, *chat);
        Chat &merged = result.chat;
        if (result.lookUpStored)
            merged.lastMessage = withStoredCopy(merged.lastMessage, merged.id);
        if (hydrate) {
            Json pinned = hydratePinnedMessages(chat->id, *chat->pinnedMessages, old.pinnedMessages.value_or(Json::array()));
            merged.pinnedMessages = pinned.is_null() ? std::nullopt : std::optional<Json>(std::move(pinned));
        }
        if (keptSnapshot.contains(chat->id)) {
            merged.lastMessage = old.lastMessage;
            merged.updatedAt = old.updatedAt;
            merged.unreadCount = old.unreadCount;
            merged.pinnedMessages = old.pinnedMessages;
        }
        chat = view.zeroUnreadWhenCleared(Chat::make(std::move(merged)));
        blockAt[i] = kBlockUnknown;
    };
    forEachMapIndex(toMerge.size(), [&](std::size_t k) { mergeOne(toMerge[k], false); });
    for (const std::size_t i : toHydrate)
        mergeOne(i, true);
    if (!toLand.empty()) {
        // Most chats have no message in the store: only those are looked up.
        const QStringList storedIds = store().chatIds();
        const QSet<QString> stored(storedIds.begin(), storedIds.end());
        for (const std::size_t i : toLand) {
            const std::size_t at = placeOf[i];
            ChatPtr chat = std::move(maps.merged[at]);
            if (maps.lookUpStored[at] && !stored.isEmpty()) {
                const MessagePtr &last = chat->lastMessage;
                if (stored.contains(last->chatId.isEmpty() ? chat->id : last->chatId))
                    if (MessagePtr withStored = withStoredCopy(last, chat->id); withStored != last)
                        chat = view.zeroUnreadWhenCleared(chat->copyWith({.lastMessage = std::move(withStored)}));
            }
            fresh[i] = std::move(chat);
            blockAt[i] = kBlockUnknown;
        }
    }
    // Its hold on the chats listed before goes with them, on a worker.
    std::shared_ptr<const ListSnapshot> snapshot = std::move(maps.merge);

    // Places in the answer, needed only to weigh removed, locally made and
    // newly arrived chats.
    QHash<QString, qsizetype> freshAt;
    if (!m_recentlyRemoved.isEmpty() || !m_locallyCreated.empty() || !m_localChangeAt.isEmpty()) {
        freshAt.reserve(static_cast<qsizetype>(fresh.size()));
        for (qsizetype i = 0; i < static_cast<qsizetype>(fresh.size()); ++i)
            freshAt.insert(fresh[static_cast<std::size_t>(i)]->id, i);
    }

    const std::int64_t now = clock().nowMicros();
    const std::int64_t cutOff = now - std::chrono::duration_cast<std::chrono::microseconds>(kRemovedChatHold).count();
    QSet<QString> dropped;
    for (auto it = m_recentlyRemoved.begin(); it != m_recentlyRemoved.end();) {
        if (it.value() < cutOff) {
            it = m_recentlyRemoved.erase(it);
            continue;
        }
        const auto at = freshAt.constFind(it.key());
        if (at != freshAt.constEnd() && hasPendingRequest(*fresh[static_cast<std::size_t>(*at)])) {
            it = m_recentlyRemoved.erase(it);
            continue;
        }
        if (at != freshAt.constEnd())
            dropped.insert(it.key());
        ++it;
    }
    if (!dropped.isEmpty())
        std::erase_if(fresh, [&](const ChatPtr &chat) { return dropped.contains(chat->id); });
    // Only chats made of the answer's maps so far: none is the notes chat
    // unless the answer named it.
    const std::size_t fromAnswer = maps.namesNotes ? 0 : fresh.size();

    for (auto it = m_locallyCreated.begin(); it != m_locallyCreated.end();) {
        if (freshAt.contains(it->first) && !dropped.contains(it->first)) {
            it = m_locallyCreated.erase(it);
            continue;
        }
        if (!m_recentlyRemoved.contains(it->first)) {
            const ChatPtr listed = chatById(it->first);
            fresh.push_back(listed ? listed : it->second);
        }
        ++it;
    }
    // A chat that came here after the list was asked for (by an event, or as
    // the support chat) is missing from this answer for that reason alone: it
    // stays until an answer that knows of it.
    if (asked && !m_localChangeAt.isEmpty()) {
        QSet<QString> made;
        for (const auto &[id, chat] : m_locallyCreated)
            made.insert(id);
        for (auto it = m_localChangeAt.cbegin(); it != m_localChangeAt.cend(); ++it) {
            if (freshAt.contains(it.key()) || made.contains(it.key()) || m_recentlyRemoved.contains(it.key()))
                continue;
            if (const ChatPtr listed = chatById(it.key()))
                fresh.push_back(listed);
        }
    }

    // Places still match `reused` unless a removed chat was taken out.
    const std::size_t alignedCount = dropped.isEmpty() ? reused.size() : 0;
    std::vector<ChatPtr> previous = std::exchange(m_chats, std::move(fresh));
    // The positions are keyed by the ids of the records listed before: kept,
    // each would hold its replaced record's id, a small piece of every page
    // the replaced list was read into, and none of those pages could be
    // given back. They are found again from this list when next asked (or
    // taken from the worker's below), and the old ones freed on a worker.
    QHash<QString, qsizetype> previousPositions = std::exchange(m_chatPositions, {});
    m_lastLoadAt = now;
    state().session().startHealthTimer();

    for (std::size_t i = 0; i < m_chats.size(); ++i) {
        // A chat kept as it was keeps its blocked flag too.
        const bool same = i < alignedCount && reused[i];
        if (same)
            continue;
        // The worker's look where it made the chat: a look at each record's
        // type here would reach ten thousand records a first answer made.
        const char block = i < alignedCount ? blockAt[i] : kBlockUnknown;
        const ChatPtr &chat = m_chats[i];
        switch (block == kBlockUnknown ? blockOf(*chat) : block) {
        case kBlockIn:
            m_chatBlocked.insert(chat->id, true);
            break;
        case kBlockOut:
            // Only blocked chats are kept: the table is read with "not
            // blocked" for a chat it lacks, and ten thousand inserts of that
            // were a sixth of an answer's landing.
            if (!m_chatBlocked.isEmpty())
                m_chatBlocked.remove(chat->id);
            break;
        default:
            break;
        }
    }
    placeLocalNotesFirst(fromAnswer);
    applyContactInfo();

    // What this load shows, for the next one: made on the worker while the
    // list landed holds the chats it was made for. Else, when every chat was
    // kept, the ids and digests are the previous load's: its entries are
    // refreshed in place rather than a table of ten thousand built again.
    QHash<QString, LoadedChat> loaded;
    ChatList sortedBefore;
    std::shared_ptr<const std::vector<ChatPtr>> sortedKeyBefore;
    std::shared_ptr<PreparedLanding> prepared = std::move(maps.prepared);
    if (prepared && snapshot && adoptPreparedLanding(*prepared, *snapshot, keptLocal, sameLoadedTable)) {
        if (prepared->asListed) {
            loaded = std::move(m_loadedChats);
            // The order stands where it was made of this very list; else it
            // is made when next asked for.
            if (m_sortedKey != prepared->list) {
                sortedBefore = std::exchange(m_sorted, nullptr);
                sortedKeyBefore = std::exchange(m_sortedKey, std::move(prepared->list));
                m_sortedPlaces.clear();
            }
        } else {
            loaded = std::move(prepared->loaded);
            // sortedChats keeps this order for chats replaced by ones that sort alike.
            sortedBefore = std::exchange(m_sorted, std::move(prepared->order.sorted));
            sortedKeyBefore = std::exchange(m_sortedKey, std::move(prepared->list));
            m_sortedPlaces = std::move(prepared->order.places);
        }
    } else {
        const bool refreshInPlace =
            allReused && dropped.isEmpty() && static_cast<qsizetype>(keys.size()) == m_loadedChats.size();
        if (refreshInPlace) {
            loaded = std::move(m_loadedChats);
        } else {
            loaded = loadedChatsOf(keys);
        }
        for (std::size_t i = 0; i < m_chats.size(); ++i) {
            const ChatPtr &chat = m_chats[i];
            const auto entry = loaded.find(chat->id);
            if (entry == loaded.end())
                continue;
            if (keptLocal.contains(chat->id))
                entry->digest = 0; // never the same map again: read the next one
            fillLoadedChat(*entry, chat, i, store().chatStamp(chat->id), m_mergeInputs, state().isChatOpen(chat->id));
        }
        if (refreshInPlace) // an answer naming one chat twice leaves another's entry behind
            loaded.removeIf([this](const QHash<QString, LoadedChat>::iterator &it) {
                return it->index >= m_chats.size() || m_chats[it->index] != it->shown;
            });
    }
    // With the list before go the chats the answer's maps were read into
    // before they were merged, and the tables and order made of them.
    const std::size_t records = previous.size() + static_cast<std::size_t>(m_loadedChats.size()) + maps.chats.size();
    letGoOfRecords(records, std::move(previous), std::exchange(m_loadedChats, std::move(loaded)), std::move(maps.chats),
                   std::move(maps.ready), std::move(maps.merged), std::move(previousPositions), std::move(sortedBefore),
                   std::move(sortedKeyBefore), std::move(prepared), std::move(snapshot));

    m_retryAttempt = 0;
    m_retryTimer.reset();
    scheduleChatsCacheSave();
    state().notifyListeners();
}

void ChatsState::scheduleChatSyncRetry()
{
    if (state().isDisposed() || !state().sessionToken() || state().currentUserId().isEmpty() || m_retryTimer)
        return;
    const std::size_t index = static_cast<std::size_t>(std::clamp(m_retryAttempt, 0, 4));
    ++m_retryAttempt;
    m_retryTimer = clock().singleShot(kRetryDelays[index], [this] { onChatSyncRetry(); });
}

void ChatsState::onChatSyncRetry()
{
    const Timer firing = std::move(m_retryTimer); // freed after this callback
    if (!state().isDisposed() && state().sessionToken() && !state().currentUserId().isEmpty())
        spawnDetached(refreshChats());
}

void ChatsState::resetRetry()
{
    m_retryTimer.reset();
    m_retryAttempt = 0;
}

std::optional<QString> ChatsState::chatsCacheKey() const
{
    const QString userId = state().currentUserId().trimmed();
    if (userId.isEmpty())
        return std::nullopt;
    return QStringLiteral("cached_chats_v2_") + userId;
}

void ChatsState::scheduleChatsCacheSave()
{
    // Called for every stored message: the key's test builds no key.
    if (state().isDisposed() || QStringView(state().currentUserId()).trimmed().isEmpty())
        return;
    m_cacheSave.restart();
}

void ChatsState::saveChatsCache()
{
    const std::optional<QString> key = chatsCacheKey();
    RecordFiles *records = state().records();
    // While the cache is still being read the list is not the account's
    // whole list yet: saving it would leave the next start a shorter cache.
    if (!key || !records || m_cacheReadOpen)
        return;
    // Chats are immutable and shared: the list is copied as pointers and
    // written out on the writer's thread, so a save costs the loop a copy.
    records->setLater(*key, [chats = m_chats, savedAt = formatIsoDateTime(DateTimeUs::fromMicros(clock().nowMicros()))](
                                TextSink &text) {
        // The record {"savedAt": …, "chats": […]} is handed out chat by
        // chat, as its one tree would dump it, and written as it comes: a
        // large list's text (tens of megabytes) is never whole in memory,
        // and its making is cut into steps short enough for the loop.
        text.add("{\"savedAt\":" + dumpJson(Json(savedAt.toStdString())) + ",\"chats\":[");
        bool first = true;
        for (const ChatPtr &chat : chats) {
            if (chat->id == kLocalNotesId)
                continue;
            if (!first)
                text.add(",");
            first = false;
            text.add(dumpJson(compactChatRecord(chat->toJson())));
        }
        text.add("]}"); // a failed write waits for the next
    });
}

void ChatsState::restoreCachedChats()
{
    const std::optional<QString> key = chatsCacheKey();
    RecordFiles *records = state().records();
    // The start-up may have put the notes chat in already; the list still
    // counts as empty then.
    const bool onlyNotes = m_chats.size() == 1 && m_chats.front()->id == kLocalNotesId;
    if (!key || !(m_chats.empty() || onlyNotes) || !records)
        return;
    // A large account's record is tens of megabytes: it is read and parsed
    // on a worker, and the window goes on meanwhile.
    spawnDetached(landCachedChats(records->readerOf(*key)));
}

std::vector<ChatPtr> ChatsState::readCachedChats(const std::optional<QByteArray> &text,
                                                 const std::optional<QString> &userId, const Clock &clock)
{
    std::vector<ChatPtr> restored;
    if (!text || text->isEmpty())
        return restored;
    SharedUsers users;
    // A large account's record is tens of megabytes: read chat by chat, it
    // is never one tree in memory.
    forEachJsonListItem(std::string_view(text->constData(), std::size_t(text->size())), "chats", [&](const Json &map) {
        ChatPtr chat = readChatMap(map, userId, clock, &users);
        if (chat && !chat->id.isEmpty() && !isChatWithOnlyMe(*chat, userId.value_or(QString())))
            restored.push_back(std::move(chat));
    });
    return restored;
}

// Not a coroutine: the lambda is made here, where g++ 12 copies what it
// captures once (see utils/worker.h).
QCoro::Task<std::vector<ChatPtr>> ChatsState::readCacheOnWorker(std::function<std::optional<QByteArray>()> read) const
{
    auto work = [read = std::move(read), userId = std::optional<QString>(state().currentUserId()),
                 now = clock().nowMicros(), monotonic = clock().monotonic()] {
        const AnswerClock clock(now, monotonic);
        std::vector<ChatPtr> chats = readCachedChats(read(), userId, clock);
        // The record's text and its parsed tree are gone by now.
        returnFreedMemory();
        return chats;
    };
    return runOnWorker<std::vector<ChatPtr>>(m_cacheReadPool ? *m_cacheReadPool : *QThreadPool::globalInstance(),
                                             std::move(work));
}

QCoro::Task<> ChatsState::landCachedChats(std::function<std::optional<QByteArray>()> read)
{
    // The newest read lands; a list the server sent meanwhile, or a list
    // cleared (a sign-out, another account), is newer than any cache.
    const quint64 ticket = ++m_cacheReads;
    const quint64 loads = m_listLoads;
    m_cacheReadOpen = true;
    const quint64 clears = m_listClears;
    WaitGuard noted = guard();
    noted.whileWanted([this, ticket, loads, clears] {
        return m_cacheReads == ticket && m_listLoads == loads && m_listClears == clears;
    });
    QCoro::Task<std::vector<ChatPtr>> reading = readCacheOnWorker(std::move(read));
    std::vector<ChatPtr> restored = co_await noted.waitFor(std::move(reading));
    applyCachedChats(std::move(restored));
}

void ChatsState::applyCachedChats(std::vector<ChatPtr> restored)
{
    m_cacheReadOpen = false;
    // What the list holds already (the notes, a chat an event brought while
    // the cache was read) is newer than the cache and stays first.
    // Ten thousand chats land here at once: what costs a lookup per chat is
    // asked only when there is something to find.
    QSet<QString> listed;
    for (const ChatPtr &chat : m_chats)
        if (chat->id != kLocalNotesId)
            listed.insert(chat->id);
    const bool hidesSome = !m_hidden.isEmpty() || !m_clearedAt.isEmpty() || !m_deletingMessageIds.isEmpty();
    std::vector<ChatPtr> list = m_chats;
    list.reserve(m_chats.size() + restored.size());
    for (ChatPtr &chat : restored) {
        if (chat->id == kLocalNotesId || (!listed.isEmpty() && listed.contains(chat->id)))
            continue;
        const bool asIs = !hidesSome && !(chat->lastMessage && chat->lastMessage->deletedForEveryone);
        list.push_back(asIs ? std::move(chat) : withVisibleLastMessage(chat));
    }
    if (list.size() == m_chats.size())
        return;
    m_chats = std::move(list);
    applyContactInfo();
    state().notifyListeners();
}

qsizetype ChatsState::indexOfChat(const QString &chatId) const
{
    // Every stored message looks up its chat several times: on a large
    // account a scan per lookup was most of the cost of a socket burst.
    const auto holds = [&](qsizetype at) {
        return at >= 0 && std::size_t(at) < m_chats.size() && m_chats[std::size_t(at)]->id == chatId;
    };
    if (const auto it = m_chatPositions.constFind(chatId); it != m_chatPositions.cend() && holds(*it))
        return *it;
    m_chatPositions.clear();
    m_chatPositions.reserve(qsizetype(m_chats.size()));
    // Backwards, so a repeated id keeps its first position, as a scan found.
    for (std::size_t i = m_chats.size(); i-- > 0;)
        m_chatPositions.insert(m_chats[i]->id, qsizetype(i));
    const auto it = m_chatPositions.constFind(chatId);
    return it == m_chatPositions.cend() ? -1 : *it;
}

ChatPtr ChatsState::chatById(const QString &id) const
{
    const qsizetype at = indexOfChat(id);
    return at < 0 ? nullptr : m_chats[static_cast<std::size_t>(at)];
}

void ChatsState::replaceListedChat(qsizetype index, ChatPtr chat)
{
    ChatPtr &listed = m_chats[static_cast<std::size_t>(index)];
    if (listed && chat && listed->id == chat->id &&
        (listed->lastMessage != chat->lastMessage || listed->unreadCount != chat->unreadCount ||
         listed->pinnedMessages != chat->pinnedMessages))
        m_snapshotChangeAt.insert(chat->id, ++m_localChanges);
    listed = std::move(chat);
}

ChatPtr ChatsState::mergeChatMap(const Json &map)
{
    const QString id = map.is_object() ? idToString(field(map, {"_id", "id", "chatId"})) : QString();
    if (id.isEmpty() || m_recentlyRemoved.contains(id))
        return nullptr;
    onChatUpdatedRealtime(map);
    return chatById(id);
}

std::optional<Json> ChatsState::chatFromResponse(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    const Json *inner = field(value, "chat");
    if (!inner)
        inner = field(value, "data");
    if (inner && inner->is_object())
        return *inner;
    if (!idToString(field(value, {"_id", "id"})).trimmed().isEmpty())
        return value;
    return std::nullopt;
}

MessagePtr ChatsState::latestVisibleMessage(const QString &chatId) const
{
    MessagePtr best;
    for (const MessagePtr &message : store().messagesOf(chatId)) {
        if ((!message->id.isEmpty() && m_deletingMessageIds.contains(message->id)) || isHidden(chatId, *message))
            continue;
        if (isCleared(chatId, message->createdAt))
            continue;
        if (!best || message->createdAt > best->createdAt)
            best = message;
    }
    return best;
}

void ChatsState::refreshChatPreview(const QString &chatId)
{
    const qsizetype at = indexOfChat(chatId);
    if (at < 0)
        return;
    const ChatPtr &chat = m_chats[static_cast<std::size_t>(at)];
    const MessagePtr latest = latestVisibleMessage(chatId);
    if (!latest) {
        if (chat->lastMessage)
            replaceListedChat(at, chat->copyWith({.clearLastMessage = true}));
        return;
    }
    if (chat->lastMessage == latest && chat->updatedAt && chat->updatedAt->micros == latest->createdAt.micros)
        return;
    replaceListedChat(at, chat->copyWith({.lastMessage = latest, .updatedAt = latest->createdAt}));
}

void ChatsState::setUnreadCount(const QString &chatId, qint64 count)
{
    const qsizetype at = indexOfChat(chatId);
    if (at >= 0 && m_chats[static_cast<std::size_t>(at)]->unreadCount != count)
        replaceListedChat(at, m_chats[static_cast<std::size_t>(at)]->copyWith({.unreadCount = count}));
}

void ChatsState::setLastMessage(const QString &chatId, MessagePtr message)
{
    const qsizetype at = indexOfChat(chatId);
    if (at >= 0 && message)
        replaceListedChat(at, m_chats[static_cast<std::size_t>(at)]->copyWith({.lastMessage = std::move(message)}));
}

void ChatsState::removeChatFromList(const QString &chatId)
{
    std::erase_if(m_chats, [&](const ChatPtr &chat) { return chat->id == chatId; });
    std::erase_if(m_locallyCreated, [&](const auto &entry) { return entry.first == chatId; });
    m_historyLoaded.remove(chatId);
    scheduleChatsCacheSave();
}

bool ChatsState::replaceChat(const ChatPtr &chat)
{
    const qsizetype at = chat ? indexOfChat(chat->id) : -1;
    if (at < 0)
        return false;
    replaceListedChat(at, chat);
    m_localChangeAt.insert(chat->id, ++m_localChanges);
    return true;
}

void ChatsState::putChatFirst(const ChatPtr &chat)
{
    if (!chat)
        return;
    std::erase_if(m_chats, [&](const ChatPtr &listed) { return listed->id == chat->id; });
    m_chats.insert(m_chats.begin(), chat);
}

void ChatsState::placeLocalNotesFirst(std::size_t lookFrom)
{
    // Kept as the same object when it is already first and unchanged, so
    // that the sorted view need not be rebuilt. The places before `lookFrom`
    // (but the first) hold no notes chat: a landing knows that of the
    // answer's chats without a look at each.
    const auto isNotes = [](const ChatPtr &chat) { return chat->id == kLocalNotesId; };
    const std::size_t tail = std::min(std::max<std::size_t>(lookFrom, 1), m_chats.size());
    const bool notesFirst = !m_chats.empty() && isNotes(m_chats.front());
    if (notesFirst && m_chats.front()->type == u"velmina_system" &&
        m_chats.front()->lastMessage == m_localNotesLastMessage &&
        std::none_of(m_chats.begin() + static_cast<std::ptrdiff_t>(tail), m_chats.end(), isNotes))
        return;
    m_chats.erase(std::remove_if(m_chats.begin() + static_cast<std::ptrdiff_t>(tail), m_chats.end(), isNotes),
                  m_chats.end());
    if (notesFirst)
        m_chats.erase(m_chats.begin());
    const QString name = l10n::tr(QStringLiteral("Заметки"));
    ChatPtr notes = m_madeNotes.lock();
    if (!notes || notes->lastMessage != m_localNotesLastMessage || notes->name != name)
        notes = Chat::make({.id = kLocalNotesId,
                            .type = QStringLiteral("velmina_system"),
                            .name = name,
                            .lastMessage = m_localNotesLastMessage,
                            .unreadCount = 0});
    m_madeNotes = notes;
    m_chats.insert(m_chats.begin(), std::move(notes));
}

ChatPtr ChatsState::withVisibleLastMessage(const ChatPtr &chat) const
{
    return mergeView().withVisibleLastMessage(chat);
}

void ChatsState::applyContactInfo(const std::optional<QSet<QString>> &changedIds)
{
    const std::vector<UserPtr> &contacts = state().contacts().list();
    const QHash<QString, QString> &aliases = state().contactAliases();
    if (contacts.empty() && aliases.isEmpty() && !changedIds)
        return;
    QHash<QString, UserPtr> byId;
    for (const UserPtr &contact : contacts)
        if (contact)
            byId.insert(contact->id.trimmed(), contact);
    const auto relevant = [&](const UserPtr &user) { return user && (!changedIds || changedIds->contains(user->id)); };
    const auto apply = [&](const UserPtr &user) {
        if (!relevant(user))
            return user;
        const auto alias = aliases.constFind(user->id);
        return User::withContactAlias(user, byId.value(user->id),
                                      alias == aliases.constEnd() ? std::nullopt : std::optional(*alias));
    };
    const auto mergeMessage = [&](const MessagePtr &message) {
        if (!message || !message->sender)
            return message;
        const UserPtr sender = apply(message->sender);
        return sender == message->sender ? message : message->copyWith({.sender = sender});
    };

    for (ChatPtr &chat : m_chats) {
        std::vector<UserPtr> participants;
        participants.reserve(chat->participants.size());
        bool changed = false;
        for (const UserPtr &participant : chat->participants) {
            participants.push_back(apply(participant));
            changed |= participants.back() != participant;
        }
        const UserPtr owner = apply(chat->owner);
        const MessagePtr last = mergeMessage(chat->lastMessage);
        if (!changed && owner == chat->owner && last == chat->lastMessage)
            continue;
        Chat copy = *chat;
        copy.participants = std::move(participants);
        copy.owner = owner;
        copy.lastMessage = last;
        chat = Chat::make(std::move(copy));
    }

    IndexedMessageStore &messages = store();
    QSet<QString> touched;
    for (qsizetype i = 0; i < messages.length(); ++i) {
        const MessagePtr &message = messages[i];
        MessagePtr merged = mergeMessage(message);
        if (merged != message) {
            touched.insert(merged->chatId);
            messages.set(i, std::move(merged));
        }
    }
    if (!touched.isEmpty())
        bumpMessagesVersion(touched);
}

void ChatsState::markRemoved(const QString &chatId)
{
    m_recentlyRemoved.insert(chatId, clock().nowMicros());
}

void ChatsState::addLocallyCreated(const ChatPtr &chat)
{
    if (!chat || chat->id.isEmpty())
        return;
    std::erase_if(m_locallyCreated, [&](const auto &entry) { return entry.first == chat->id; });
    m_locallyCreated.emplace_back(chat->id, chat);
}

void ChatsState::dispose()
{
    m_retryTimer.reset();
    m_expiryTimers.clear();
}

void ChatsState::clearAccount(bool deleteCache)
{
    if (deleteCache)
        if (const std::optional<QString> key = chatsCacheKey(); key && state().records())
            state().records()->remove(*key);
    m_chats.clear();
    ++m_listClears; // the load under way, if any, lands nowhere
    m_cacheReadOpen = false;
    m_refreshFuture.reset();
    m_localChangeAt.clear();
    m_snapshotChangeAt.clear();
    m_pinnedEchoes.clear();
    m_retryTimer.reset();
    m_retryAttempt = 0;
    m_cacheSave.cancel();
    m_lastLoadAt.reset();
    m_recentlyRemoved.clear();
    m_locallyCreated.clear();
    m_loadedChats.clear();
    m_chatBlocked.clear();
    m_hidden.clear();
    m_clearedAt.clear();
    m_deletingMessageIds.clear();
    m_expiryTimers.clear();
    m_historyLoaded.clear();
    m_closedHistoryChats.clear();
    m_pinnedPayloads.clear();
    m_localNotesLastMessage.reset();
}

} // namespace velmina
