// What the list shows: the view model of one build (kept while the screen
// is covered), the list data of one revision, the shown messages with the
// uploads and pending deletions, and the arrivals counted while the user
// reads older messages.

#include "ui/chat/chat_detail_screen_state.h"

#include "state/app_state.h"
#include "state/chats/chats_state.h"
#include "state/messages/messages_state.h"
#include "state/settings/appearance_settings.h"
#include "state/wallpapers/chat_wallpapers.h"
#include "storage/indexed_message_store.h"
#include "ui/message_list/chat_viewport.h"

#include <algorithm>

namespace velmina {
namespace {

// The order of the mixed values matters: mix(1, 2) gives 1000001, while mix(2, 1) gives 2000007.
// Overflow wraps, as for any unsigned number.
quint64 mix(quint64 hash, quint64 value) { return hash * 1'000'003ULL ^ value; }

// The newest reply keyboard a bot (not the user) left in the chat, of the
// messages that carry a markup, oldest first.
std::optional<Json> activeReplyKeyboard(const std::vector<const Message *> &withMarkup, const QString &userId)
{
    // The walk goes from the newest markup back and stops at the first one that decides. Every
    // message passed in must have a markup, since it is dereferenced unchecked; presentationFor
    // sees to that.
    for (auto it = withMarkup.rbegin(); it != withMarkup.rend(); ++it) {
        const Message &message = **it;
        const Json &markup = *message.replyMarkup;
        // A removal is returned as the answer itself, whoever sent it. Skipping it would let an
        // older keyboard show again.
        if (readFlag(markup, {"removeKeyboard"}))
            return markup;
        const Json *keyboard = readArray(markup, {"keyboard"});
        const bool own = !userId.isEmpty() && message.sender && message.sender->id == userId;
        // An empty keyboard or one in the user's own message decides nothing, so the search goes
        // on to older messages.
        if (keyboard && !keyboard->empty() && !own)
            return markup;
    }
    return std::nullopt;
}

// An absent value, a value that is not an array and an empty array all count as no reactions.
bool hasReactions(const Message &message)
{
    const auto nonEmptyList = [](const std::optional<Json> &value) {
        return value && value->is_array() && !value->empty();
    };
    return nonEmptyList(message.reactions) || nonEmptyList(message.videoReactions);
}

} // namespace

// The result is never null: a chat that may not be shown gives an empty list, so callers can
// dereference it directly. The store's order is kept.
std::shared_ptr<const std::vector<MessagePtr>> chatMessagesOf(AppState &state, const QString &chatId)
{
    auto list = std::make_shared<std::vector<MessagePtr>>();
    if (!state.messages().canShowChatMessages(chatId))
        return list;
    const ChatsState &chats = state.chats();
    const MessageView view = state.messageStore().messagesOf(chatId);
    // The chat's hidden messages and cleared time are looked up once, not
    // once a message: most chats have neither.
    const bool anyHidden = !chats.hiddenIds(chatId).isEmpty();
    // A message must be strictly newer than the cleared time to stay. With a cleared time of 100,
    // one created at 100 is dropped and one at 101 is kept.
    const std::optional<DateTimeUs> cleared = chats.clearedHistoryAt(chatId);
    list->reserve(static_cast<std::size_t>(view.size()));
    for (const MessagePtr &message : view)
        if (message && !chats.isDeleting(message->id) && (!anyHidden || !chats.isHidden(chatId, *message)) &&
            (!cleared || message->createdAt.micros > cleared->micros))
            list->push_back(message);
    return list;
}

// This number stands for the result of chatMessagesOf without building it. The view model reuses
// its message list, and the presentation its items, while the number is unchanged. A new filter in
// chatMessagesOf therefore needs its input mixed in here, or its changes would leave the old list
// on the page.
quint64 messagesRevisionOf(AppState &state, const QString &chatId)
{
    const ChatsState &chats = state.chats();
    quint64 hash = state.messageStore().chatStamp(chatId);
    hash = mix(hash, static_cast<quint64>(chats.chatRevision(chatId)));
    hash = mix(hash, static_cast<quint64>(chats.messagesVersion()));
    hash = mix(hash, static_cast<quint64>(chats.hiddenIds(chatId).size()));
    const std::optional<DateTimeUs> cleared = chats.clearedHistoryAt(chatId);
    // A chat without a cleared time still mixes in a 0, so each input keeps its place in the
    // sequence.
    hash = mix(hash, cleared ? static_cast<quint64>(cleared->micros) : 0);
    return mix(hash, state.messages().canShowChatMessages(chatId) ? 1 : 2);
}

// The previous model may be null and serves just to save work: its message list is shared when
// revision, user and chat all match, and every other field is read afresh from the state. The
// revision and user are set first because that comparison needs them.
std::shared_ptr<const ChatDetailViewModel> ChatDetailViewModel::fromAppState(AppState &state, const QString &chatId,
                                                                             const ChatDetailViewModel *previous)
{
    auto model = std::make_shared<ChatDetailViewModel>();
    model->revision = messagesRevisionOf(state, chatId);
    const QString userId = state.currentUserId();
    if (!userId.isEmpty())
        model->userId = userId;
    // The same revision of the same chat and user: the same messages.
    model->messages = previous && previous->revision == model->revision && previous->userId == model->userId &&
                              previous->chatId == chatId
                          ? previous->messages
                          : chatMessagesOf(state, chatId);
    model->chatId = chatId;
    model->historyLoaded = state.messages().hasLoadedHistory(chatId);
    // The first fetch is told apart from later ones: once history has loaded, a fetch sets
    // historyLoading but not initialLoading.
    model->initialLoading = state.messages().isHistoryFetching(chatId) && !model->historyLoaded;
    model->historyLoading = state.messages().isHistoryFetching(chatId);
    // A status left from an earlier attempt does not count as a failure while a new fetch is
    // running.
    model->historyFailed = state.messages().historyStatusOf(chatId).has_value() && !state.messages().isHistoryFetching(chatId);
    model->chat = state.chats().chatById(chatId);
    model->chatIdentity = state.chats().presenceOnlyBaseOf(model->chat);
    model->sendError = state.sendError();
    std::optional<QString> wallpaper = state.wallpapers().chatWallpaperId(chatId);
    // A chat without a wallpaper of its own, or with the default one, falls back to the wallpaper
    // in the user's settings. If that is absent or null too, the id stays empty.
    if (!wallpaper || wallpaper->isEmpty() || *wallpaper == QLatin1String("chat_app_default")) {
        wallpaper.reset();
        if (const UserPtr &user = state.currentUser())
            if (const Json *value = user->settings ? field(*user->settings, "wallpaper") : nullptr; value && !value->is_null())
                wallpaper = textForm(*value);
    }
    model->wallpaperId = std::move(wallpaper);
    model->themeProposal = state.wallpapers().pendingThemeProposalOf(chatId);
    model->effectiveThemeMode = state.wallpapers().effectiveThemeMode();
    model->chatFontPx = state.appearance().chatFontPx();
    const Json &appearance = state.appearance().settings();
    // Settings that are not an object leave the animations on.
    model->messageAnimations = !appearance.is_object() || readFlagDefaultOn(appearance, {"messageAnimationEnabled"});
    model->bubbleStyle = state.appearance().messageBubbleStyle();
    return model;
}

// The messages are not compared one by one, since the revision stands for them, and chatIdentity
// stands for the chat. A field added to the model that should count as a change has to be added
// here, and to qHash only if equal models give it equal hashes.
bool ChatDetailViewModel::operator==(const ChatDetailViewModel &other) const
{
    // A map of the proposal is equal entry by entry, whatever the order.
    const auto sameProposal = [](const std::optional<Json> &a, const std::optional<Json> &b) {
        // Two absent proposals are equal; one absent and one present are not.
        if (!a || !b)
            return !a && !b;
        if (!a->is_object() || !b->is_object())
            return *a == *b;
        // With the sizes equal, finding each entry of one map in the other is enough, and no
        // second pass the other way is needed.
        if (a->size() != b->size())
            return false;
        for (auto it = a->begin(); it != a->end(); ++it) {
            const auto there = b->find(it.key());
            if (there == b->end() || *there != it.value())
                return false;
        }
        return true;
    };
    return revision == other.revision && historyLoading == other.historyLoading
           && historyFailed == other.historyFailed && chatIdentity == other.chatIdentity
           && sendError == other.sendError && wallpaperId == other.wallpaperId
           && sameProposal(themeProposal, other.themeProposal) && effectiveThemeMode == other.effectiveThemeMode
           && chatFontPx == other.chatFontPx && messageAnimations == other.messageAnimations
           && bubbleStyle == other.bubbleStyle && userId == other.userId;
}

// Models that compare equal must hash equal. Fields may be left out of the hash, which costs at
// most a collision, but nothing may go in that operator== ignores.
size_t qHash(const ChatDetailViewModel &model, size_t seed)
{
    // The proposal is hashed by three fixed keys instead of as a whole, because operator==
    // disregards the order of its entries. A missing key, or a proposal that is not an object,
    // counts as an empty string.
    const auto entry = [&model](const char *key) {
        const Json *value = model.themeProposal && model.themeProposal->is_object() ? field(*model.themeProposal, key)
                                                                                    : nullptr;
        return value ? QString::fromStdString(value->dump()) : QString();
    };
    QtPrivate::QHashCombine combine;
    seed = combine(seed, model.revision);
    seed = combine(seed, model.historyLoading);
    seed = combine(seed, model.historyFailed);
    seed = combine(seed, quintptr(model.chatIdentity.get()));
    seed = combine(seed, model.sendError.value_or(QString()));
    seed = combine(seed, model.wallpaperId.value_or(QString()));
    seed = combine(seed, entry("themeId"));
    seed = combine(seed, entry("proposedBy"));
    seed = combine(seed, entry("proposedAt"));
    seed = combine(seed, model.effectiveThemeMode);
    seed = combine(seed, model.chatFontPx);
    seed = combine(seed, model.messageAnimations);
    seed = combine(seed, model.bubbleStyle);
    seed = combine(seed, model.userId.value_or(QString()));
    return seed;
}

// In the foreground each call makes a new model. A covered screen keeps the one it has until the
// user or the chat changes, so updates reach it when it is uncovered. m_isForeground must be
// current before the call, which is why build sets it first.
std::shared_ptr<const ChatDetailViewModel> ChatDetailScreenState::retainedViewModel()
{
    const std::pair<QString, QString> key{m_state.currentUserId(), m_params.chatId};
    if (!m_retainedViewModel || m_isForeground || m_retainedKey != key) {
        m_retainedViewModel = ChatDetailViewModel::fromAppState(m_state, m_params.chatId, m_retainedViewModel.get());
        m_retainedKey = key;
    }
    return m_retainedViewModel;
}

// The index is built from the items on the first lookup and then kept, so the items must not
// change after that. An unknown id gives -1.
int ChatPresentationCache::itemIndexOf(const QString &id) const
{
    if (!m_itemIndex)
        m_itemIndex = itemIndexById(items);
    return m_itemIndex->value(id, -1);
}

// The derived list data depends on chat, user, revision and chat type, and is made anew when one
// of them differs. The type is part of the key because isShownInList decides by it. A new cache
// object replaces the old one, so a build still holding the old one keeps consistent data.
std::shared_ptr<const ChatPresentationCache>
ChatDetailScreenState::presentationFor(const ChatDetailViewModel &viewModel)
{
    const std::optional<QString> chatType =
        viewModel.chat ? std::optional(viewModel.chat->type) : std::optional<QString>();
    if (m_presentationCache && m_presentationCache->chatId == m_params.chatId &&
        m_presentationCache->userId == viewModel.userId && m_presentationCache->revision == viewModel.revision &&
        m_presentationCache->chatType == chatType) {
        // The warm-up is asked for on a cache hit too: the cache may have been made while the
        // screen was covered, when warmUpLocalMedia does nothing.
        warmUpLocalMedia(*m_presentationCache->visibleMessages, viewModel.revision);
        return m_presentationCache;
    }
    auto cache = std::make_shared<ChatPresentationCache>();
    cache->revision = viewModel.revision;
    cache->chatId = m_params.chatId;
    cache->userId = viewModel.userId;
    cache->chatType = chatType;
    auto visible = std::make_shared<std::vector<MessagePtr>>();
    visible->reserve(viewModel.messages->size());
    // One pass over the history: each message's record is read once while it
    // is in the cache, and what only a few messages have (uploads, pictures,
    // reactions, keyboards) is gathered for the steps after it.
    const QString type = chatType.value_or(QString());
    std::vector<MessagePtr> withReactions;
    // Plain pointers are enough here, since viewModel.messages keeps the messages alive for the
    // whole call.
    std::vector<const Message *> withMarkup;
    for (const MessagePtr &message : *viewModel.messages) {
        if (!isShownInList(*message, type))
            continue;
        visible->push_back(message);
        if (isPendingFileUpload(*message))
            cache->pendingFileUploads.push_back(message);
        if (isImageMessage(*message)) {
            // Both gallery lists grow together, so an index in one names the same picture in the
            // other.
            cache->galleryMessages.push_back(message);
            cache->galleryUrls.push_back(displayUrlOf(*message, m_deps.localFileExists));
        }
        if (hasReactions(*message))
            withReactions.push_back(message);
        // The object test is what allows activeReplyKeyboard to dereference the markup.
        if (message->replyMarkup && message->replyMarkup->is_object())
            withMarkup.push_back(message.get());
    }
    cache->visibleMessages = visible;
    warmUpLocalMedia(*visible, viewModel.revision);
    cache->items = buildListItems(*visible);
    // Messages without reactions add nothing to the signature.
    cache->reactionsSignature = reactionsSignatureOf(withReactions);
    cache->replyKeyboard = activeReplyKeyboard(withMarkup, viewModel.userId.value_or(QString()));
    m_presentationCache = cache;
    return cache;
}

void ChatDetailScreenState::warmUpLocalMedia(const std::vector<MessagePtr> &visible, quint64 revision)
{
    std::tuple<QString, QString, quint64> key{m_state.currentUserId(), m_params.chatId, revision};
    // A covered screen leaves the key unset, so the work is still due when it comes to the front.
    // In the foreground it runs once per user, chat and revision.
    if (m_mediaWarmupKey == key || !m_isForeground)
        return;
    m_mediaWarmupKey = key;
    QStringList paths;
    for (const MessagePtr &message : visible) {
        // Only files this client named itself are ever looked at.
        const std::optional<QString> path = trustedLocalPath(*message);
        if (path && !paths.contains(*path))
            paths.push_back(*path);
    }
    if (paths.isEmpty() || !m_deps.refreshLocalFiles)
        return;
    afterLayout([this, paths] {
        // The state is tested again because the page may have been disposed or covered before the
        // layout came.
        if (!m_disposed && m_isForeground)
            m_deps.refreshLocalFiles(paths);
    });
}

// Several notices before the next layout lead to one rebuild. Files on disk do not change the
// message revision, so what was derived from them has to be thrown away by hand.
void ChatDetailScreenState::onLocalMediaSourcesChanged()
{
    if (m_disposed || m_mediaSourcesRefreshQueued)
        return;
    m_mediaSourcesRefreshQueued = true;
    afterLayout([this] {
        // The flag is cleared before the checks; otherwise a notice arriving on a covered screen
        // would block all later ones.
        m_mediaSourcesRefreshQueued = false;
        if (m_disposed || !m_isForeground)
            return;
        // The gallery addresses and the playlist were both made with localFileExists, so both are
        // made again in the coming build.
        m_presentationCache.reset();
        m_playlistRevisionSeen.reset();
        rebuild();
    });
}

// The steps build on each other: the foreground flag steers the view model, the model gives the
// presentation, and uploads and pending deletions are laid over that. The cache itself is not
// touched by them, so they vanish without a trace once they end.
ChatDetailBuild ChatDetailScreenState::build(bool isForeground, bool paneVisible)
{
    m_isForeground = isForeground;
    m_paneVisible = paneVisible;
    ChatDetailBuild out;
    out.viewModel = retainedViewModel();
    const ChatDetailViewModel &model = *out.viewModel;
    out.presentation = presentationFor(model);
    const ChatPresentationCache &cache = *out.presentation;

    const QString userId = model.userId.value_or(QString());
    // A pending deletion hides messages just for the account and chat it was started in.
    const bool deletionApplies = m_pendingDelete && m_pendingDelete->accountUserId == userId &&
                                 m_pendingDelete->chatId == m_params.chatId && !m_pendingDelete->ids.isEmpty();
    if (m_localUploads.empty() && !deletionApplies) {
        // Sharing the cached list, not copying it, also lets noteNewMessages see by pointer that
        // nothing changed.
        out.shownMessages = cache.visibleMessages;
        out.galleryUrls = cache.galleryUrls;
        out.galleryMessages = cache.galleryMessages;
    } else {
        auto shown = std::make_shared<std::vector<MessagePtr>>();
        shown->reserve(cache.visibleMessages->size() + m_localUploads.size());
        for (const MessagePtr &message : *cache.visibleMessages)
            if (!deletionApplies || !m_pendingDelete->ids.contains(message->id))
                shown->push_back(message);
        const qint64 now = m_state.clock().nowMicros();
        for (const LocalUpload &upload : m_localUploads) {
            shown->push_back(uploadPlaceholder(upload, m_params.chatId, userId, now));
            out.uploadProgress.insert(upload.id, upload.progress.value_or(0.0));
        }
        // The gallery is collected again from the shown list, so pictures being deleted drop out
        // and uploads with an address come in.
        for (const MessagePtr &message : *shown)
            if (message->type == u"image" && !message->fileUrl.value_or(QString()).trimmed().isEmpty()) {
                out.galleryMessages.push_back(message);
                out.galleryUrls.push_back(displayUrlOf(*message, m_deps.localFileExists));
            }
        out.shownMessages = shown;
    }

    m_history.keepOffsetOnReactionChange(cache.reactionsSignature);
    // The playlist is handed over once per revision, after layout. If a newer revision or a media
    // refresh comes first, the waiting callback finds another value and gives way.
    if (m_playlistRevisionSeen != model.revision) {
        m_playlistRevisionSeen = model.revision;
        const quint64 revision = model.revision;
        afterLayout([this, revision, shown = out.shownMessages] {
            if (m_disposed || m_playlistRevisionSeen != revision || !m_deps.setPlaylist)
                return;
            const ChatPtr chat = currentChat();
            const std::optional<QString> userId =
                m_state.currentUserId().isEmpty() ? std::nullopt : std::optional(m_state.currentUserId());
            PlaylistChat playlistChat{m_params.chatId};
            if (chat) {
                playlistChat.title = chat->displayTitle(userId);
                playlistChat.avatar = chat->peerAvatarUrl(userId);
            }
            m_deps.setPlaylist(playlistOf(*shown, playlistChat, m_deps.localFileExists));
        });
    }
    // The snapshot is not overwritten with null, so the last known chat outlives its removal from
    // the state.
    if (model.chat)
        m_chatSnapshot = model.chat;
    if (m_bottomRevisionSeen != model.revision) {
        m_bottomRevisionSeen = model.revision;
        m_history.clearArrivalsAtBottom();
    }
    // The comparison needs the list of the previous build, so it must run before m_lastMessages is
    // replaced.
    noteNewMessages(m_lastMessages, out.shownMessages);
    m_lastMessages = out.shownMessages;
    // The remembered position is restored once, at the first build that has messages, as it is
    // looked up by the newest message id.
    if (!m_sawMessages && !m_lastMessages->empty()) {
        m_sawMessages = true;
        afterLayout([this] { m_history.restoreScrollPosition(); });
    }
    return out;
}

// Arrivals are what follows the previously newest message in the new list. At the bottom, during a
// jump or without a previous list there is nothing to count.
void ChatDetailScreenState::noteNewMessages(const std::shared_ptr<const std::vector<MessagePtr>> &previous,
                                            const std::shared_ptr<const std::vector<MessagePtr>> &next)
{
    if (!previous || previous->empty() || !next || next->empty() || previous == next || m_history.isAtBottom() ||
        m_history.jumpInProgress() || !m_viewport.hasPosition() || m_viewport.offset() <= 0)
        return;
    const QString anchor = previous->back()->id;
    if (anchor.isEmpty())
        return;
    const auto size = static_cast<std::ptrdiff_t>(next->size());
    std::ptrdiff_t found = -1;
    // The search runs from the newest end and covers at most kAnchorWindow messages. If the old
    // list ended in c and the new one is a b c d e, it finds index 2, and d and e are new.
    for (std::ptrdiff_t i = size - 1; i >= std::max<std::ptrdiff_t>(0, size - kAnchorWindow); --i)
        if ((*next)[static_cast<std::size_t>(i)]->id == anchor) {
            found = i;
            break;
        }
    // An anchor that is not found gives no basis for counting, and an anchor still last means that
    // nothing arrived after it, as when an older page is loaded.
    if (found < 0 || found == size - 1)
        return;
    const auto after = next->begin() + found + 1;
    const QString userId = m_state.currentUserId();
    const qint64 now = m_state.clock().nowMicros();
    if (!userId.isEmpty() && std::any_of(after, next->end(), [&](const MessagePtr &message) {
            return message->sender && message->sender->id == userId && message->id.startsWith(u"temp_");
        })) {
        // The user's own send: back to the newest end, and what arrives with
        // it is not counted.
        m_suppressPendingUntil = now + kSuppressArrivals.count();
        afterLayout([this] { m_history.scrollToBottom(true); });
        return;
    }
    m_viewport.captureReadingAnchor();
    // Messages created before the cutoff are not counted, so old history filled in behind the
    // anchor does not raise the counter.
    const qint64 cutoff = now - kRecentArrivalSeconds * 1'000'000;
    const auto count = static_cast<int>(
        std::count_if(after, next->end(), [&](const MessagePtr &message) { return message->createdAt.micros > cutoff; }));
    if (count == 0 || now <= m_suppressPendingUntil)
        return;
    m_history.countArrivalsBelow(count);
}

} // namespace velmina
