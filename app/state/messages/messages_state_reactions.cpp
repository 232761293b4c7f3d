// The user's one reaction on a message. A tap shows the wanted state at
// once; one worker per message and session brings the server to it, folding
// the taps made while a request runs into the final wish (A, A, A is one
// request). The server's answers and reaction events overwrite the stored
// reactions; when the worker ends its pending wish goes, so a refusal falls
// back to the stored server state by itself.

#include "state/messages/messages_state.h"

#include "api/velmina_api.h"
#include "l10n/tr.h"
#include "state/chats/chats_state.h"
#include "storage/indexed_message_store.h"
#include "utils/async.h"

namespace velmina {

namespace {

QString reactionFailed() { return l10n::tr(QStringLiteral("Не удалось обновить реакцию")); }
QString unavailable() { return l10n::tr(QStringLiteral("Сообщение недоступно")); }

// A user in a reaction is either an object with an id or the bare id itself.
QString userEntryId(const Json &entry)
{
    if (entry.is_object())
        return idToString(field(entry, {"_id", "id"}));
    return idToString(&entry);
}

// Anything but an array gives an empty array, so the result can be stored as reactions as it is.
Json mapsOnly(const Json &list)
{
    Json kept = Json::array();
    if (list.is_array())
        for (const Json &entry : list)
            if (entry.is_object())
                kept.push_back(entry);
    return kept;
}

} // namespace

// The first entry that lists the user decides. An entry without an emoji reads the same as no
// reaction.
std::optional<QString> MessagesState::reactionEmojiOf(const std::optional<Json> &reactions, const QString &userId)
{
    if (!reactions || !reactions->is_array())
        return std::nullopt;
    for (const Json &entry : *reactions) {
        const Json *users = field(entry, "users");
        if (!users || !users->is_array())
            continue;
        for (const Json &user : *users)
            if (userEntryId(user) == userId) {
                const Json *emoji = field(entry, "emoji");
                if (!emoji || emoji->is_null())
                    return std::nullopt;
                return textForm(*emoji);
            }
    }
    return std::nullopt;
}

// Builds the message as it should look with the wish fulfilled. The stored message is not changed:
// the result is a copy, or the message itself when it already shows the wish.
MessagePtr MessagesState::PendingReaction::applyTo(const MessagePtr &message)
{
    if (!message)
        return message;
    // The same stored message gives the same copy back, so repeated calls do not rebuild it.
    // toggleReaction resets lastInput when the wish changes, or the old picture would be returned
    // here.
    if (lastInput && lastInput == message)
        return lastOutput;
    lastInput = message;
    if (reactionEmojiOf(message->reactions, user->id) == desiredEmoji) {
        lastOutput = message;
        return message;
    }
    const Json own{{"_id", user->id.toStdString()},
                   {"username", user->username.toStdString()},
                   {"avatar", user->avatar ? Json(user->avatar->toStdString()) : Json()}};
    Json reactions = Json::array();
    bool placed = false;
    if (message->reactions && message->reactions->is_array())
        for (const Json &entry : *message->reactions) {
            const Json *users = field(entry, "users");
            if (!users || !users->is_array()) {
                reactions.push_back(entry);
                continue;
            }
            Json kept = Json::array();
            // The user is taken out of every entry and put back into the wanted one alone. With A
            // held by me and u1, B by u2 and a wish for B, the result is A with u1, count 1, and B
            // with u2 and me, count 2.
            for (const Json &u : *users)
                if (userEntryId(u) != user->id)
                    kept.push_back(u);
            if (desiredEmoji && !placed && readText(entry, {"emoji"}) == *desiredEmoji) {
                kept.push_back(own);
                placed = true;
            }
            // An entry whose last user was this one disappears instead of staying with a count of
            // 0.
            if (kept.empty())
                continue;
            Json copy = entry;
            // The count is read before the list is moved from on the next line.
            copy["count"] = kept.size();
            copy["users"] = std::move(kept);
            reactions.push_back(std::move(copy));
        }
    if (desiredEmoji && !placed)
        reactions.push_back(Json{{"emoji", desiredEmoji->toStdString()}, {"users", Json::array({own})}, {"count", 1}});
    Message::Changes changes{.reactions = std::move(reactions)};
    // Wishing for an emoji also takes the user's own video reaction off the message. A wish for no
    // reaction leaves the video reactions alone.
    if (desiredEmoji && message->videoReactions && message->videoReactions->is_array()) {
        Json video = Json::array();
        for (const Json &entry : *message->videoReactions) {
            const Json *owner = field(entry, "user");
            if (!owner || userEntryId(*owner) != user->id)
                video.push_back(entry);
        }
        changes.videoReactions = std::move(video);
    }
    lastOutput = message->copyWith(changes);
    return lastOutput;
}

// False once the app state is disposed, the session has changed or another record has taken this
// one's place under the message id. The worker then must not touch the map.
bool MessagesState::isCurrent(const QString &messageId, const std::shared_ptr<PendingReaction> &pending) const
{
    const auto found = m_pendingReactions.find(messageId);
    return !state().isDisposed() && pending->generation == state().sessionGeneration() &&
           found != m_pendingReactions.end() && found->second == pending;
}

std::optional<QString> MessagesState::ownReactionOf(const QString &messageId) const
{
    const UserPtr &user = state().currentUser();
    if (!user || user->id.isEmpty())
        return std::nullopt;
    // A pending wish comes before the store even when it is for no reaction: the empty value is
    // returned as the answer, without a look at the stored state.
    if (const auto found = m_pendingReactions.find(messageId);
        found != m_pendingReactions.end() && found->second->generation == state().sessionGeneration())
        return found->second->desiredEmoji;
    const MessagePtr stored = state().messageStore().byId(messageId);
    return stored ? reactionEmojiOf(stored->reactions, user->id) : std::nullopt;
}

MessagePtr MessagesState::withPendingReaction(const MessagePtr &message) const
{
    if (!message)
        return message;
    const auto found = m_pendingReactions.find(message->id);
    if (found == m_pendingReactions.end() || found->second->generation != state().sessionGeneration())
        return message;
    return found->second->applyTo(message);
}

// Returns no value on success, otherwise the text to show.
QCoro::Task<std::optional<QString>> MessagesState::toggleReaction(QString messageId, QString emoji)
{
    const UserPtr user = state().currentUser();
    if (!user || user->id.isEmpty())
        co_return l10n::tr(QStringLiteral("Войдите, чтобы поставить реакцию"));
    const WaitGuard noted = guard();
    const MessagePtr message = state().messageStore().byId(messageId);
    // Nothing is stored to draw a wish on, so the tap goes straight to the server without a record
    // or a worker.
    if (!message) {
        QCoro::Task<std::optional<QString>> direct = sendReaction(messageId, emoji);
        co_return co_await noted.waitFor(std::move(direct));
    }
    if (message->destroyed || message->deletedForEveryone)
        co_return unavailable();
    std::optional<QString> wanted = emoji;
    // Compares with the pending wish, not just the server's state, so a second quick tap on the
    // same emoji takes it back while the first request is still running.
    if (ownReactionOf(messageId) == emoji)
        wanted.reset(); // a tap on the own emoji takes it off
    std::shared_ptr<PendingReaction> pending;
    if (const auto found = m_pendingReactions.find(messageId);
        found != m_pendingReactions.end() && found->second->generation == state().sessionGeneration())
        pending = found->second;
    const bool fresh = !pending;
    if (fresh) {
        pending = std::make_shared<PendingReaction>();
        pending->user = user;
        pending->chatId = message->chatId;
        pending->generation = state().sessionGeneration();
    }
    pending->desiredEmoji = wanted;
    ++pending->revision;
    pending->lastInput.reset();
    // The record has to be in the map before the worker starts: applyReaction checks isCurrent
    // first and would end at once without sending anything.
    m_pendingReactions[messageId] = pending;
    state().chats().bumpMessagesVersion({pending->chatId});
    state().notifyListeners();
    // Only a new record starts a worker; a running one picks the wish up.
    if (fresh)
        pending->completion.emplace(applyReaction(messageId, pending));
    // Taps folded into one worker all wait for this same task and get the same result. The copy
    // keeps it alive here after the worker has removed the record from the map.
    const SharedTask<std::optional<QString>> completion = *pending->completion;
    QCoro::Task<std::optional<QString>> applied = completion.result();
    co_return co_await noted.waitFor(std::move(applied));
}

QCoro::Task<> MessagesState::toggleReactionAsync(QString messageId, QString emoji)
{
    const WaitGuard noted = guard();
    QCoro::Task<std::optional<QString>> toggle = toggleReaction(std::move(messageId), std::move(emoji));
    (void)co_await noted.waitFor(std::move(toggle));
}

QCoro::Task<std::optional<QString>> MessagesState::applyReaction(QString messageId, std::shared_ptr<PendingReaction> pending)
{
    const WaitGuard owner = guard();
    std::optional<QString> result;
    while (true) {
        if (!isCurrent(messageId, pending))
            break;
        try {
            // Read anew each round, since sendReaction has stored the server's answer in the
            // meantime.
            const MessagePtr stored = state().messageStore().byId(messageId);
            if (!stored) {
                result = unavailable();
                break;
            }
            const std::optional<QString> server = reactionEmojiOf(stored->reactions, pending->user->id);
            if (server == pending->desiredEmoji)
                break;
            // Remembered before the wait to notice taps made during it. Taps A, A, A from no
            // reaction: the request leaves at revision 1, the wish ends as A at revision 3, the
            // next round finds A stored and stops. With two taps the wish is none, so A is sent
            // once more to take it off.
            const qint64 revision = pending->revision;
            // No reaction wanted: sending the present emoji takes it off.
            const QString emoji = pending->desiredEmoji.value_or(server.value_or(QString()));
            QCoro::Task<std::optional<QString>> send = sendReaction(messageId, emoji);
            const std::optional<QString> failure = co_await owner.waitFor(std::move(send));
            if (failure) {
                result = failure;
                break;
            }
            // With no new tap the worker ends even if the answer differs from the wish. Sending
            // again could toggle the reaction back and forth without end.
            if (pending->revision == revision)
                break;
        } catch (const StaleAnswer &) {
            throw;
        } catch (...) {
            result = reactionFailed();
            break;
        }
    }
    // Removes the worker's own record only; one made later for the same message stays. The version
    // goes up so that the message is drawn from the stored state again.
    if (isCurrent(messageId, pending)) {
        m_pendingReactions.erase(messageId);
        state().chats().bumpMessagesVersion({pending->chatId});
        state().notifyListeners();
    }
    co_return result;
}

// Success needs a reactions array in the answer, not just the success flag. The array is stored
// before returning, and the worker's next round relies on that.
QCoro::Task<std::optional<QString>> MessagesState::sendReaction(QString messageId, QString emoji)
{
    const WaitGuard noted = guard();
    QCoro::Task<ResultMap> request = api().addReaction(messageId, emoji);
    const ResultMap answer = co_await noted.waitFor(std::move(request));
    const Json *reactions = field(answer.json(), "reactions");
    if (answer.success() && reactions && reactions->is_array()) {
        const Json *video = field(answer.json(), "videoReactions");
        onReactionUpdate(messageId, *reactions, video && video->is_array() ? std::optional(*video) : std::nullopt);
        co_return std::nullopt;
    }
    const QString error = answer.error();
    co_return error.isEmpty() ? reactionFailed() : error;
}

// Replaces the message's reactions as a whole. Video reactions stay as they are when none are
// passed, while an empty array clears them. The new copy is a new pointer, so a pending wish is
// applied afresh on top of it.
void MessagesState::onReactionUpdate(const QString &messageId, const Json &reactions,
                                     const std::optional<Json> &videoReactions)
{
    IndexedMessageStore &store = state().messageStore();
    const qsizetype at = store.indexOf(messageId);
    if (at < 0)
        return;
    const MessagePtr stored = store[at];
    Message::Changes changes{.reactions = mapsOnly(reactions)};
    if (videoReactions)
        changes.videoReactions = mapsOnly(*videoReactions);
    store.set(at, stored->copyWith(changes));
    state().chats().bumpMessagesVersion({stored->chatId});
    scheduleWarmCacheSave(stored->chatId);
    state().notifyListeners();
}

} // namespace velmina
