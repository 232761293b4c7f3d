/*
 * Turns the account's chat list into what the chats tab draws, in two layers. update() reads the
 * shared state into one set of inputs, settles an account change, then runs rebuild(), which
 * resolves the folder, refilters and recounts where their keys changed, and emits changed(). Row
 * values stay outside that pass: they are worked out when a row asks, with the user id of the held
 * inputs. ChatListFilter does the filtering and counting and keeps facts per chat record between
 * walks, so forAccount() and beginWalk() come before the first entry is touched and forgetUnseen()
 * after the last.
 */
#include "ui/chats/chats_tab_model.h"

#include "l10n/tr.h"
#include "models/chat_type_label.h"
#include "services/call_services.h"
#include "state/activity/activity_state.h"
#include "state/app_state.h"
#include "state/chat_states/chat_states.h"
#include "state/drafts/drafts_state.h"
#include "state/folders/chat_folders_state.h"
#include "state/previews/message_previews.h"
#include "state/settings/appearance_settings.h"
#include "ui/chats/chat_list_rules.h"
#include "utils/async.h"

#include <QtCore/QSet>

namespace velmina {

namespace {

// Compares position by position, so the same folders in another order count as different: the
// unread counts and the rules behind them are held by index.
bool sameForCounting(const QList<ChatFolder> &a, const QList<ChatFolder> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].folderId != b[i].folderId || a[i].kind != b[i].kind || a[i].chatIds != b[i].chatIds)
            return false;
    return true;
}

// The first participant who is not the user. Null for a chat that is not private, and for one that
// lists nobody else, so callers check before reading it.
UserPtr peerOf(const Chat &chat, const QString &userId)
{
    if (chat.type != u"private")
        return {};
    for (const UserPtr &user : chat.participants)
        if (user && user->id != userId)
            return user;
    return {};
}

} // namespace

// isLive() recognises a broadcast by comparing the row's activity text with this string, so
// rowValues() has to store it unaltered.
QString ChatRowValues::liveLabel()
{
    return l10n::tr(QStringLiteral("🔴 В ЭФИРЕ"));
}

ChatsTabModel::ChatsTabModel(AppState &state, QObject *parent)
    : QObject(parent)
    , m_state(state)
{
}

void ChatsTabModel::setPaneVisible(bool visible)
{
    if (m_paneVisible == visible)
        return;
    // Set before update(), which returns early while the pane counts as hidden. Hiding only sets
    // the flag and leaves the last inputs in place.
    m_paneVisible = visible;
    if (visible)
        update();
}

ChatsTabInputs ChatsTabModel::selectInputs() const
{
    ChatsState &chats = m_state.chats();
    ChatsTabInputs inputs;
    inputs.userId = m_state.currentUserId();
    inputs.chats = chats.sortedChats();
    inputs.user = m_state.currentUser();
    inputs.foldersRevision = m_state.folders().revision();
    inputs.draftsRevision = m_state.drafts().revision();
    // The local notes chat does not count as a loaded one: with it alone in the list, a first load
    // still running reports syncing, and a single other chat ends that.
    bool onlyNotes = true;
    for (const ChatPtr &chat : chats.chats())
        if (chat && chat->id != ChatsState::kLocalNotesId) {
            onlyNotes = false;
            break;
        }
    inputs.syncing = chats.loadRunning() && !chats.lastLoadAt() && onlyNotes;
    inputs.liveSession = m_state.channelBroadcasts().isOnAir() || m_state.groupCalls().isConnected();
    return inputs;
}

void ChatsTabModel::update()
{
    const QString userId = m_state.currentUserId();
    // Hidden: the last inputs stand unless none were built or the account
    // changed, so a busy account costs a hidden list nothing.
    if (!m_paneVisible && m_inputsBuilt && m_inputs.userId == userId)
        return;
    // The list key and the unread key compare the list by address. Without taking the held pointer
    // back below, an equal list in a new vector would make both stale. The vectors' own comparison
    // is by record pointer, not by the chats' contents.
    ChatsTabInputs inputs = selectInputs();
    // A list made again of the same records in the same order (an answer
    // that changed no chat) is the list held: what was worked out of it
    // stands, rather than ten thousand chats looked up again.
    if (m_inputs.chats && inputs.chats && inputs.chats != m_inputs.chats && *inputs.chats == *m_inputs.chats)
        inputs.chats = m_inputs.chats;
    m_inputs = std::move(inputs);
    ++m_inputBuilds;
    m_inputsBuilt = true;

    // The account is noted before the load starts, so later updates do not start it again. A
    // signed-out state is noted too: going from "a" to "" and back to "a" loads the drafts twice.
    if (m_draftsAccount != m_inputs.userId) {
        m_draftsAccount = m_inputs.userId;
        if (!m_inputs.userId.isEmpty())
            spawnDetached(m_state.drafts().loadChatDrafts());
    }
    // Folder, activity lines and selection belong to one account. They are reset before rebuild(),
    // which would otherwise resolve the previous account's folder choice. The folder callback is
    // not told, as this is no pick by the user.
    if (m_folderAccount != m_inputs.userId) {
        m_folderAccount = m_inputs.userId;
        m_selectedFolderId = QStringLiteral("all");
        m_activityCache.clear();
        m_selection.clear();
    }
    rebuild();
}

// Works from the inputs already held and does not read them again, so a folder change is cheap.
// changed() goes out even when both keys still match, since folder names or row values may differ.
void ChatsTabModel::rebuild()
{
    m_folders = m_state.folders().visibleChatFolders();
    // The asked-for id stays in m_selectedFolderId as it was given; what is shown is resolved anew
    // against the current folders on each pass.
    m_shownFolder = velmina::shownFolder(m_folders, m_selectedFolderId);

    const ChatStates &states = m_state.chatStates();
    // The callbacks hold references to local names and to this model, so they serve only the two
    // filter calls below. The any... flags spare a lookup per chat when nothing is archived or
    // marked.
    const ChatListFilter::Looks looks{.statesRevision = states.revision(),
                                      .anyArchived = !states.archived().isEmpty(),
                                      .anyMarked = !states.markedUnread().isEmpty(),
                                      .isArchived = [&](const QString &id) { return states.isArchived(id); },
                                      .isMarkedUnread = [&](const QString &id) { return states.isMarkedUnread(id); },
                                      .hasDraft = [this](const QString &id) { return hasDraft(id); }};
    const std::vector<ChatPtr> none;
    const std::vector<ChatPtr> &chats = m_inputs.chats ? *m_inputs.chats : none;

    // The folder's members are part of the key: folder "work" with chats a and b gives "work", a
    // newline, then "a,b". The inputs bring the drafts revision along, which matters because a
    // draft can make an otherwise hidden empty chat appear.
    const ListKey listKey{m_inputs, states.revision(), m_shownFolder.folderId + u'\n' + m_shownFolder.chatIds.join(u',')};
    if (!m_listKey || !(*m_listKey == listKey)) {
        m_listKey = listKey;
        // With no list in the inputs the empty `none` also comes back as whole; the null check on
        // m_inputs.chats then makes an empty vector instead. So m_shown never becomes null, and
        // content() and selectedChats() read it unchecked.
        bool whole = false;
        Filtered filtered = m_filter.filter(chats, m_shownFolder, m_inputs.userId, looks, &whole);
        // A filter that left nothing out shows the list itself, not a copy
        // of its ten thousand handles.
        m_shown = whole && m_inputs.chats ? m_inputs.chats
                                          : std::make_shared<const std::vector<ChatPtr>>(std::move(filtered.shown));
        m_archived = std::move(filtered.archived);
        ++m_listBuilds;
    }

    // Narrower than the list key: neither drafts nor the folder on show affect the counts, so
    // switching folders keeps them. The chats field is an address to compare, never to follow; a
    // new list is made while m_inputs still holds the old one, so the two addresses differ.
    const bool unreadStale = !m_unreadKey || m_unreadKey->chats != m_inputs.chats.get() ||
                             !sameForCounting(m_unreadKey->folders, m_folders) ||
                             m_unreadKey->statesRevision != states.revision() || m_unreadKey->userId != m_inputs.userId;
    if (unreadStale) {
        m_unreadKey = UnreadKey{m_inputs.chats.get(), m_folders, states.revision(), m_inputs.userId};
        m_folderUnread = m_filter.unreadPerFolder(chats, m_folders, m_inputs.userId, looks);
        ++m_unreadBuilds;
    }
    Q_EMIT changed();
}

void ChatsTabModel::toggleSelected(const QString &chatId)
{
    if (chatId.isEmpty())
        return;
    // remove() reports whether the id was there, so one call both takes it out and decides whether
    // to add it. The lists do not depend on the selection, hence no rebuild.
    if (!m_selection.remove(chatId))
        m_selection.insert(chatId);
    Q_EMIT changed();
}

void ChatsTabModel::clearSelection()
{
    if (m_selection.isEmpty())
        return;
    m_selection.clear();
    Q_EMIT changed();
}

// Walks the shown list, not the selection. With A and B chosen and a folder that lists only B, the
// answer is B; A stays chosen and comes back with a folder that shows it. Entries need no null
// check because the filter leaves null chats out.
std::vector<ChatPtr> ChatsTabModel::selectedChats() const
{
    std::vector<ChatPtr> chosen;
    for (const ChatPtr &chat : *m_shown)
        if (m_selection.contains(chat->id))
            chosen.push_back(chat);
    return chosen;
}

// Rebuilds at once from the held inputs, even while the pane is hidden.
void ChatsTabModel::showFolder(const QString &folderId)
{
    if (folderId.isEmpty())
        return;
    m_selectedFolderId = folderId;
    rebuild();
}

void ChatsTabModel::selectFolder(const QString &folderId)
{
    // Checked here as well, because showFolder() returns silently on an empty id and the callback
    // would still be told.
    if (folderId.isEmpty())
        return;
    showFolder(folderId);
    // Told after the rebuild, so a callback that reads the model finds the new folder and its
    // lists.
    if (m_onFolderChanged)
        m_onFolderChanged(folderId);
}

// The order of the checks matters: first whether the account has any chat at all, then whether the
// folder shows one. The filter collects archived chats only for the folder of all chats, so a
// channels folder whose channels are all archived answers NothingFound, not ArchivedOnly.
ChatsListContent ChatsTabModel::content() const
{
    const bool anyChat = m_inputs.chats && !m_inputs.chats->empty();
    if (!anyChat)
        return m_inputs.syncing ? ChatsListContent::SyncGap : ChatsListContent::NoChats;
    if (m_shown->empty())
        return m_archived.empty() ? ChatsListContent::NothingFound : ChatsListContent::ArchivedOnly;
    return ChatsListContent::Rows;
}

ChatsTabModel::Filtered ChatsTabModel::filter(const std::vector<ChatPtr> &chats, const ChatFolder &folder,
                                              const QString &userId,
                                              const std::function<bool(const QString &)> &isArchived,
                                              const std::function<bool(const QString &)> &hasDraft)
{
    return ChatListFilter().filter(chats, folder, userId, {.isArchived = isArchived, .hasDraft = hasDraft});
}

QHash<QString, int> ChatsTabModel::unreadPerFolder(const std::vector<ChatPtr> &chats, const QList<ChatFolder> &folders,
                                                   const QString &userId,
                                                   const std::function<bool(const QString &)> &isArchived,
                                                   const std::function<bool(const QString &)> &isMarkedUnread)
{
    return ChatListFilter().unreadPerFolder(chats, folders, userId,
                                            {.isArchived = isArchived, .isMarkedUnread = isMarkedUnread});
}

bool ChatsTabModel::hasDraft(const QString &chatId) const
{
    return draftOf(chatId).has_value();
}

// A draft of blanks alone counts as none, for the row and for the filter through hasDraft(). Any
// other is returned untrimmed, with its leading spaces.
std::optional<QString> ChatsTabModel::draftOf(const QString &chatId) const
{
    std::optional<QString> draft = m_state.drafts().chatDraft(chatId);
    if (!draft || draft->trimmed().isEmpty())
        return std::nullopt;
    return draft;
}

// Thoughts win over typing. While hidden the last cached line is returned, or an empty record for
// a chat not asked about before.
ChatActivity ChatsTabModel::activityOf(const QString &chatId)
{
    if (!m_paneVisible)
        return m_activityCache.value(chatId);
    const ActivityState &activity = m_state.activity();
    ChatActivity record;
    // Asks whether the peer shares its thoughts only when there are some:
    // the question looks the chat up, and this runs for every row drawn.
    const std::optional<QString> thoughts = activity.thoughtsPreviewText(chatId);
    if (thoughts && !thoughts->trimmed().isEmpty())
        record = {thoughts, true};
    if (!record.text)
        record = {activity.typingText(chatId), false};
    // Stored even when there is no text, so that a line that has ended replaces the one cached
    // before it.
    m_activityCache.insert(chatId, record);
    return record;
}

bool ChatsTabModel::isBanned(const ChatPtr &chat) const
{
    return chat && m_state.chats().isChatBanned(chat.get());
}

QString ChatsTabModel::titleOf(const ChatPtr &chat) const
{
    return chat ? m_state.chats().chatTitle(chat.get()) : QString();
}

// Starts from the archived row's values and lays pin, selection and activity over them. The chat
// must not be null.
ChatRowValues ChatsTabModel::rowValues(const ChatPtr &chat)
{
    ChatRowValues row = archivedRowValues(chat);
    const Chat &c = *chat;
    row.isPinned = c.isPinned;
    row.selectionMode = !m_selection.isEmpty();
    row.selected = m_selection.contains(c.id);
    const std::optional<QString> liveChat = m_state.channelBroadcasts().liveChatId();
    // Being on the air outranks both draft and activity: the draft preview is swapped for the last
    // message and the method returns before activityOf() is asked.
    if (liveChat && *liveChat == c.id) {
        // The preview stays the last message's while the chat is on the air.
        row.activityText = ChatRowValues::liveLabel();
        row.isDraft = false;
        row.preview = c.lastMessage ? m_state.previews().messagePreview(c.lastMessage.get()) : QString();
        row.actorAvatarUrl.reset();
        return row;
    }
    const ChatActivity activity = activityOf(c.id);
    row.activityText = activity.text;
    // A draft keeps its place in the preview while someone types, though activityText is still
    // set. Otherwise the activity takes the preview over, and the system message's avatar goes
    // with the text it belonged to.
    if (!row.isDraft && activity.text) {
        row.preview = activity.thoughts ? QStringLiteral("💭 ") + *activity.text : *activity.text;
        row.actorAvatarUrl.reset();
    }
    return row;
}

// Reads the chat unchecked, so it must not be null. The user id comes from the held inputs, so
// update() has to have run for the current account first.
ChatRowValues ChatsTabModel::archivedRowValues(const ChatPtr &chat)
{
    const Chat &c = *chat;
    const QString userId = m_inputs.userId;
    ChatRowValues row;
    row.chatId = c.id;
    row.title = titleOf(chat);
    row.previewEmojiKey = QStringLiteral("chat-preview-") + (c.lastMessage ? c.lastMessage->id : c.id);
    row.previewEmojiPlays = m_state.appearance().messageAnimationEnabled();
    row.avatar = chatIdentityAvatarLook(c, userId, m_state.chats().chatAvatarUrl(chat.get()),
                                        m_state.chats().isPrivateChatBlocked(chat.get()), m_state.clock().nowMicros());
    if (c.type != QLatin1String("private") || c.isBotConversation() || hasBusinessPeer(c, userId))
        row.avatarLabel = typeLabel(c, userId);
    // The open chat's draft is being typed: its row keeps the message.
    const bool open = m_state.openChatId() && *m_state.openChatId() == c.id;
    const std::optional<QString> draft = open ? std::nullopt : draftOf(c.id);
    if (draft) {
        row.preview = *draft;
        row.isDraft = true;
    } else if (c.lastMessage) {
        row.preview = m_state.previews().messagePreview(c.lastMessage.get());
        if (c.type == u"group" && c.lastMessage->type == u"system")
            row.actorAvatarUrl = m_state.previews().systemMessageAvatarUrl(c.lastMessage.get());
    }
    // The time stays the last message's even when the preview shows a draft; a chat without
    // messages gets an empty label.
    row.timeText = c.lastMessage ? chatListTimeLabel(c.lastMessage->createdAt, m_state.clock().nowMicros(), m_zone)
                                 : QString();
    row.unreadCount = c.unreadCount;
    row.markedUnread = m_state.chatStates().isMarkedUnread(c.id);
    row.isMuted = c.isMuted;
    row.showDeliveryMark = lastMessageIsOwn(c, userId);
    // Only the user's own last message can be marked read; for somebody else's the flag stays
    // false.
    row.isRead = row.showDeliveryMark && lastOwnMessageRead(c, userId);
    // For a private chat the marks come from the other person, for any other kind from the chat
    // itself, where isBusiness keeps its default of false.
    const UserPtr peer = peerOf(c, userId);
    if (c.type == u"private") {
        row.isOfficial = peer && peer->isVerified;
        row.isTester = peer && peer->isTester;
        row.isBusiness = std::any_of(c.participants.begin(), c.participants.end(),
                                     [&](const UserPtr &u) { return u && u->id != userId && u->isBusiness(); });
    } else {
        row.isOfficial = c.isOfficialVerified;
        row.isTester = c.isTester;
    }
    return row;
}

// ---- the filter kept from list to list --------------------------------------

namespace {

bool sameFolderRule(const ChatFolder &a, const ChatFolder &b)
{
    return a.folderId == b.folderId && a.kind == b.kind && a.chatIds == b.chatIds;
}

// The number of folders whose answers fit in one 64-bit mask. Shifting a quint64 by 64 or more is
// undefined, so folders beyond this are matched without the mask.
constexpr std::size_t kBits = 64;

} // namespace

// Any kind not named here is treated as custom, so an unknown kind with no chat ids matches
// nothing.
ChatListFilter::Rule ChatListFilter::ruleOf(const ChatFolder &folder)
{
    Rule rule;
    if (folder.kind == u"all")
        rule.kind = Rule::Kind::all;
    else if (folder.kind == u"channels")
        rule.kind = Rule::Kind::channels;
    else if (folder.kind == u"bots")
        rule.kind = Rule::Kind::bots;
    else if (folder.kind == u"personal")
        rule.kind = Rule::Kind::personal;
    else {
        // A custom folder may hold thousands of ids: looked up, not scanned.
        rule.kind = Rule::Kind::custom;
        rule.members = QSet<QString>(folder.chatIds.begin(), folder.chatIds.end());
    }
    return rule;
}

// Worked out once per record and then remembered. The answer depends on m_userId, which is why
// forAccount() drops all facts when the user changes.
bool ChatListFilter::botLike(Facts &facts, const Chat &chat) const
{
    if (facts.bot == Facts::Bot::unknown)
        facts.bot = isBotLikeChat(chat, m_userId) ? Facts::Bot::yes : Facts::Bot::no;
    return facts.bot == Facts::Bot::yes;
}

// Only the bots and personal rules need a table entry; the rest read the chat itself. Personal
// means neither channel nor bot, so groups fall under it, and a channel is turned away before the
// bot question is asked.
bool ChatListFilter::matches(const Rule &rule, Walked &walked)
{
    switch (rule.kind) {
    case Rule::Kind::all:
        return true;
    case Rule::Kind::channels:
        return walked.chat->type == u"channel";
    case Rule::Kind::bots:
        return botLike(entryOf(walked), *walked.chat);
    case Rule::Kind::personal:
        return walked.chat->type != u"channel" && !botLike(entryOf(walked), *walked.chat);
    case Rule::Kind::custom:
        return rule.members.contains(walked.chat->id);
    }
    return false;
}

void ChatListFilter::forAccount(const QString &userId, std::size_t entries)
{
    // Whether a chat is a bot's depends on whose list it is.
    if (userId != m_userId) {
        m_userId = userId;
        m_facts.clear();
    }
    // Room at once for a walk that keeps an entry for every chat, rather
    // than the table grown under it.
    if (m_facts.capacity() < static_cast<qsizetype>(entries))
        m_facts.reserve(static_cast<qsizetype>(entries));
}

// Finds or makes the record's entry and remembers it in `walked`, so one chat costs one lookup per
// walk. That pointer is meant for the chat's own turn in the loop, as later entries can make the
// table grow.
ChatListFilter::Facts &ChatListFilter::entryOf(Walked &walked)
{
    if (walked.entry)
        return *walked.entry;
    const ChatPtr &chat = walked.chat;
    Facts &facts = m_facts[chat.get()];
    // Counted before the stamp is renewed, so a chat met twice in one walk adds one.
    m_touched += facts.walk != m_walk ? 1 : 0;
    facts.walk = m_walk;
    // The key is an address, which another record may occupy later. Neither owner ordering before
    // the other means the same record; otherwise the facts start afresh. A new entry has no owner
    // yet and takes this path too, and the reset wipes the walk stamp, so it is set again.
    if (facts.chat.owner_before(chat) || chat.owner_before(facts.chat)) {
        facts = Facts{};
        facts.chat = chat;
        facts.walk = m_walk;
        ++m_factsWorkedOut;
    }
    walked.entry = &facts;
    return facts;
}

// Both flags are refreshed together under one revision. Refreshing just the one asked for would
// let the other pass as current. A negative revision means the answers cannot be kept and are
// asked for every time.
ChatListFilter::Facts &ChatListFilter::statesOf(Walked &walked, const Looks &looks)
{
    Facts &facts = entryOf(walked);
    if (looks.statesRevision < 0 || facts.statesRevision != looks.statesRevision) {
        facts.statesRevision = looks.statesRevision;
        facts.archived = looks.anyArchived && looks.isArchived && looks.isArchived(walked.chat->id);
        // Only the unread counting asks whether the chat is marked unread.
        facts.marked = looks.anyMarked && looks.isMarkedUnread && looks.isMarkedUnread(walked.chat->id);
    }
    return facts;
}

bool ChatListFilter::archived(Walked &walked, const Looks &looks)
{
    return looks.anyArchived && statesOf(walked, looks).archived;
}

bool ChatListFilter::marked(Walked &walked, const Looks &looks)
{
    return looks.anyMarked && statesOf(walked, looks).marked;
}

void ChatListFilter::beginWalk()
{
    ++m_walk;
    m_touchedBefore = std::exchange(m_touched, 0);
}

// Runs after each walk, with the entries that walk used already stamped.
void ChatListFilter::forgetUnseen()
{
    // Entries of records that left the list, or were replaced, go once they
    // are a quarter more than either of the last two walks used: a sweep
    // then frees about that many, so a walk stays a few looks a chat, and a
    // refresh that replaced every chat leaves no table of the list before it.
    const std::size_t used = std::max(m_touched, m_touchedBefore);
    // With 10,000 entries used, up to 10,000 + 2,500 + 64 = 12,564 may stay before a sweep; the 64
    // keeps short lists from being swept over a few leftovers.
    if (static_cast<std::size_t>(m_facts.size()) <= used + used / 4 + 64)
        return;
    // Entries from this walk and the one before stay: at walk 10, those stamped 9 or 10 are kept
    // and those stamped 8 or lower go. Filtering and counting are separate walks, so neither
    // throws out what the other has just used.
    for (auto it = m_facts.begin(); it != m_facts.end();)
        it = it->walk + 1 < m_walk ? m_facts.erase(it) : std::next(it);
}

ChatListFilter::Filtered ChatListFilter::filter(const std::vector<ChatPtr> &chats, const ChatFolder &folder,
                                                const QString &userId, const Looks &looks, bool *whole)
{
    // Raising the version makes every remembered inShown stale at once, without touching the
    // table. It comes before forAccount() below, which sizes the table by the new rule.
    if (m_shownVersion == 0 || !sameFolderRule(m_shownFolder, folder)) {
        m_shownFolder = folder;
        m_shownRule = ruleOf(folder);
        ++m_shownVersion;
    }
    forAccount(userId, looks.anyArchived || !ownFieldsDecide(m_shownRule) ? chats.size() : 0);
    beginWalk();
    Filtered out;
    const bool all = m_shownRule.kind == Rule::Kind::all;
    const bool ownDecide = ownFieldsDecide(m_shownRule);
    // Every chat so far is shown and none is copied yet, for a caller that
    // takes its whole list then; the first one left out copies those before it.
    bool everySoFar = whole != nullptr;
    // For chats A, B, null, D the first gap is at 2: A and B are copied then, D is appended later,
    // and the result is A, B, D with whole false. Later gaps copy nothing.
    const auto leftOut = [&](std::size_t at) {
        if (everySoFar)
            out.shown.assign(chats.begin(), chats.begin() + static_cast<std::ptrdiff_t>(at));
        everySoFar = false;
    };
    for (std::size_t i = 0; i < chats.size(); ++i) {
        const ChatPtr &chat = chats[i];
        if (!chat) {
            leftOut(i);
            continue;
        }
        Walked walked{chat};
        // Asked before the folder rule and the empty-chat test, so an archived chat reaches the
        // archive row even if it has no messages.
        if (archived(walked, looks)) {
            leftOut(i);
            // The archive row stands only in the folder of all chats.
            if (all)
                out.archived.push_back(chat);
            continue;
        }
        bool shown = true;
        if (!ownDecide) {
            Facts &facts = entryOf(walked);
            // The answer is kept with the version it was given for, so the rule runs again only
            // for a new record or a changed folder.
            if (facts.shownRule != m_shownVersion) {
                facts.shownRule = m_shownVersion;
                facts.inShown = matches(m_shownRule, walked);
            }
            shown = facts.inShown;
        } else {
            shown = matches(m_shownRule, walked);
        }
        // A draft is asked for only where it decides.
        if (!shown || (isHiddenEmptyChat(*chat, false) && !(looks.hasDraft && looks.hasDraft(chat->id)))) {
            leftOut(i);
            continue;
        }
        if (!everySoFar)
            out.shown.push_back(chat);
    }
    // When this comes out true, out.shown is empty: the caller has to use its own list in its
    // place.
    if (whole)
        *whole = everySoFar;
    forgetUnseen();
    return out;
}

// Counts chats, not messages: a chat with five unread messages adds one to each folder it belongs
// to, and so does one merely marked unread. Archived chats add nothing; muted ones count like the
// rest.
QHash<QString, int> ChatListFilter::unreadPerFolder(const std::vector<ChatPtr> &chats, const QList<ChatFolder> &folders,
                                                    const QString &userId, const Looks &looks)
{
    forAccount(userId, looks.anyArchived || looks.anyMarked ? chats.size() : 0);
    if (m_countedVersion == 0 || !sameForCounting(m_countedFolders, folders)) {
        m_countedFolders = folders;
        m_countedRules.clear();
        for (const ChatFolder &folder : folders)
            m_countedRules.push_back(ruleOf(folder));
        ++m_countedVersion;
    }
    beginWalk();
    std::vector<int> counts(m_countedRules.size(), 0);
    const std::size_t bitFolders = std::min(m_countedRules.size(), kBits);
    for (const ChatPtr &chat : chats) {
        if (!chat)
            continue;
        Walked walked{chat};
        if (!(chat->unreadCount > 0 || marked(walked, looks)) || archived(walked, looks))
            continue;
        // Only unread chats reach the rules, and they are few: each keeps
        // its folders' bits.
        Facts &facts = entryOf(walked);
        // With the folders all, channels and personal, an unread group that is no bot's sets bits
        // 0 and 2, giving 5. Later walks read those bits until the folders change.
        if (facts.countedRules != m_countedVersion) {
            facts.countedRules = m_countedVersion;
            facts.counted = 0;
            for (std::size_t f = 0; f < bitFolders; ++f)
                if (matches(m_countedRules[f], walked))
                    facts.counted |= quint64(1) << f;
        }
        for (std::size_t f = 0; f < bitFolders; ++f)
            if (facts.counted & (quint64(1) << f))
                ++counts[f];
        // With 70 folders, 0 to 63 are read from the bits and 64 to 69 are matched here on each
        // walk.
        for (std::size_t f = bitFolders; f < m_countedRules.size(); ++f)
            if (matches(m_countedRules[f], walked))
                ++counts[f];
    }
    forgetUnseen();
    QHash<QString, int> out;
    // Positions in `folders` and `counts` agree because the rules were built from an equal list. A
    // folder without unread chats gets an explicit 0.
    for (qsizetype f = 0; f < folders.size(); ++f)
        out.insert(folders[f].folderId, counts[static_cast<std::size_t>(f)]);
    return out;
}

} // namespace velmina
