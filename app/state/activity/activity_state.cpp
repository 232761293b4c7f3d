/*
 * Keeps what peers are doing in each chat (typing, recording, uploading, the draft they write) and
 * sends the user's own activity over the socket. Incoming events pass through the apply methods,
 * which store entries per chat or per group member together with a timer that ends them. The text
 * getters build the lines from those entries, with block and privacy checks made at reading time.
 * Changes are compared before and after, so an event that repeats the same state does not move the
 * activity version. Presence takes another path: it is written into the contacts and the chats'
 * participants.
 */
#include "state/activity/activity_state.h"

#include "l10n/tr.h"
#include "models/message_markup.h"
#include "state/chats/chats_state.h"
#include "state/contacts/contacts_state.h"

namespace velmina {

namespace {

using l10n::tr;

// The emitters of chat activity, drafts and uploads skip this chat id, and so does the presence
// refresh.
const QString kLocalNotes = QStringLiteral("local_notes");

// The text is also a marker: stored labels are compared with it to tell plain typing from other
// actions, so code that stores the label and code that reads it must both take it from here.
QString typingLabel() { return tr(QStringLiteral("Печатает...")); }

// Sending actions read as the upload they stand for.
QString canonicalPeerAction(const QString &action)
{
    static const QHash<QString, QString> map{
        {QStringLiteral("sending_photo"), QStringLiteral("uploading_photo")},
        {QStringLiteral("sending_video"), QStringLiteral("uploading_video")},
        {QStringLiteral("sending_voice"), QStringLiteral("uploading_voice")},
        {QStringLiteral("sending_audio"), QStringLiteral("uploading_audio")},
        {QStringLiteral("sending_video_note"), QStringLiteral("uploading_video_note")},
        {QStringLiteral("uploading_media"), QStringLiteral("uploading_file")},
        {QStringLiteral("sending_media"), QStringLiteral("uploading_file")},
        {QStringLiteral("sending_file"), QStringLiteral("uploading_file")},
        {QStringLiteral("uploading_sticker"), QStringLiteral("choosing_sticker")},
        {QStringLiteral("sending_sticker"), QStringLiteral("choosing_sticker")},
    };
    // An action outside the table comes back unchanged. emitUploadStart relies on the result's
    // prefix: sending_photo becomes uploading_photo and counts as an upload, while sending_sticker
    // becomes choosing_sticker and does not.
    return map.value(action, action);
}

// False only for an explicit false.
bool allows(const std::optional<Json> &privacy, const char *key)
{
    if (!privacy || !privacy->is_object())
        return true;
    const Json *value = field(*privacy, key);
    // A value that is not a boolean, such as 0 or a string, still allows, as do a missing key and
    // missing privacy.
    return !(value && value->is_boolean() && !value->get<bool>());
}

bool allowsTyping(const std::optional<Json> &privacy) { return allows(privacy, "showTyping"); }

UserPtr withPresence(const UserPtr &user, bool isOnline, const std::optional<DateTimeUs> &lastSeen)
{
    // The given user stays as it is; callers put the returned copy in place of the old pointer.
    return user->copyWith({.isOnline = isOnline, .lastSeen = lastSeen});
}

} // namespace

bool ActivityState::isOwnUser(const QString &userId) const
{
    const QString me = state().currentUserId();
    // With nobody signed in the id is empty and no user counts as own, not even one with an empty
    // id.
    return !me.isEmpty() && userId == me;
}

void ActivityState::bump() { state().bumpActivityVersion(); }

// A snapshot of the three per-chat maps. A missing key becomes an empty optional, so two snapshots
// can be compared to learn whether anything changed.
ActivityState::PeerEntries ActivityState::peerEntries(const QString &chatId) const
{
    const auto get = [&](const QHash<QString, QString> &map) {
        const auto it = map.constFind(chatId);
        return it == map.cend() ? std::nullopt : std::optional<QString>(*it);
    };
    return {get(m_typingLabels), get(m_peerThoughts), get(m_uploadLabels)};
}

// Writes a whole snapshot back: an empty member removes its key, so passing {} clears the chat
// from all three maps. It does not bump; the callers compare snapshots and decide.
void ActivityState::setPeerEntries(const QString &chatId, const PeerEntries &entries)
{
    const auto put = [&](QHash<QString, QString> &map, const std::optional<QString> &value) {
        if (value)
            map.insert(chatId, *value);
        else
            map.remove(chatId);
    };
    put(m_typingLabels, entries.label);
    put(m_peerThoughts, entries.thoughts);
    put(m_uploadLabels, entries.upload);
}

// The activity may be an object with an "action", a bare value such as a string, or false for a
// stop; null reads as plain typing. Groups and channels are tracked by member. Any other chat,
// including one not found in the list, has a single set of entries under its id.
void ActivityState::applyPeerTyping(const QString &chatId, const QString &userId, const Json &activity)
{
    if (isOwnUser(userId))
        return;
    std::optional<QString> action;
    if (activity.is_object()) {
        if (const Json *value = field(activity, "action"))
            action = textForm(*value);
    } else if (!activity.is_null()) {
        action = textForm(activity);
    }
    // Both the boolean false and an action with the text "false" stop the activity. An absent
    // action equals no text, so it counts as a start.
    const bool stop = (activity.is_boolean() && !activity.get<bool>()) || action == u"false";
    const ChatPtr chat = state().chats().chatById(chatId);
    if (chat && (chat->type == u"group" || chat->type == u"channel")) {
        if (stop) {
            stopGroupActivity(chatId, userId);
            return;
        }
        // Only the object form can carry a username; when it is missing or blank, the translated
        // word for a member stands in.
        QString name = activity.is_object() ? readText(activity, {"username"}).trimmed() : QString();
        if (name.isEmpty())
            name = tr(QStringLiteral("Участник"));
        startGroupActivity(chatId, userId, name, action.value_or(QString()));
        return;
    }
    // The chat's previous timer entry goes first: a stop then leaves none behind, and a start
    // stores a new one below with the full expiry time.
    m_peerActivityTimers.erase(chatId);
    const PeerEntries before = peerEntries(chatId);
    PeerEntries after = before;
    if (stop) {
        after = {};
    } else {
        after.label = peerActivityLabel(action);
        // A draft stays visible beside typing or thinking only. When the peer turns to recording,
        // uploading or choosing a sticker, the stored draft is dropped.
        if (*after.label != typingLabel() && *after.label != tr(QStringLiteral("Думает...")))
            after.thoughts.reset();
        // An action such as uploading_file stores the same text twice, as the label and as the
        // upload entry, which uploadActivityText reads on its own. Other actions clear an upload
        // entry left from before.
        if (action && action->startsWith(u"uploading"))
            after.upload = after.label;
        else
            after.upload.reset();
        // Only ends what it showed, so an account switched to meanwhile loses nothing.
        m_peerActivityTimers[chatId] = clock().singleShot(kExpiry, [this, chatId] {
            m_peerActivityTimers.erase(chatId);
            const PeerEntries expiring = peerEntries(chatId);
            setPeerEntries(chatId, {});
            if (expiring != PeerEntries{})
                bump();
        });
    }
    setPeerEntries(chatId, after);
    // A second typing event in a row renews the timer but leaves the entries equal, so nothing is
    // bumped.
    if (after != before)
        bump();
}

// The action is brought to its canonical name first, so sending_voice finds the text of
// uploading_voice. An absent or unknown action reads as typing. The static table holds source
// strings, and translation happens at each lookup, not when the table is built.
QString ActivityState::peerActivityLabel(const std::optional<QString> &action)
{
    static const QHash<QString, const char *> labels{
        {QStringLiteral("thinking"), "Думает..."},
        {QStringLiteral("uploading_photo"), "Отправляет фото..."},
        {QStringLiteral("uploading_video"), "Отправляет видео..."},
        {QStringLiteral("uploading_voice"), "Отправляет голосовое..."},
        {QStringLiteral("uploading_audio"), "Отправляет голосовое..."},
        {QStringLiteral("uploading_video_note"), "Отправляет видеокружок..."},
        {QStringLiteral("uploading_file"), "Отправляет файл..."},
        {QStringLiteral("recording_voice"), "Записывает голосовое..."},
        {QStringLiteral("recording_audio"), "Записывает голосовое..."},
        {QStringLiteral("recording_video"), "Записывает видеокружок..."},
        {QStringLiteral("recording_video_note"), "Записывает видеокружок..."},
        {QStringLiteral("video_note"), "Записывает видеокружок..."},
        {QStringLiteral("choosing_sticker"), "Выбирает стикер..."},
    };
    const auto it = labels.constFind(canonicalPeerAction(action.value_or(QString())));
    return it == labels.cend() ? typingLabel() : tr(QString::fromUtf8(*it));
}

// Folds more names than canonicalPeerAction does: "voice", "video", "uploading" and the audio
// uploads also end at keys of the phrase table in groupActivityText. No result is itself a key of
// this map, so normalising a stored action a second time changes nothing. An unknown name is kept
// and later gets the typing phrase.
QString ActivityState::normalizeGroupAction(const QString &action)
{
    if (action.isEmpty())
        return QStringLiteral("typing");
    static const QHash<QString, QString> map{
        {QStringLiteral("sending_photo"), QStringLiteral("uploading_photo")},
        {QStringLiteral("sending_video"), QStringLiteral("uploading_video")},
        {QStringLiteral("sending_voice"), QStringLiteral("uploading_voice")},
        {QStringLiteral("sending_audio"), QStringLiteral("uploading_voice")},
        {QStringLiteral("uploading_audio"), QStringLiteral("uploading_voice")},
        {QStringLiteral("sending_video_note"), QStringLiteral("uploading_video_note")},
        {QStringLiteral("uploading_media"), QStringLiteral("uploading_file")},
        {QStringLiteral("sending_media"), QStringLiteral("uploading_file")},
        {QStringLiteral("sending_file"), QStringLiteral("uploading_file")},
        {QStringLiteral("uploading"), QStringLiteral("uploading_file")},
        {QStringLiteral("uploading_sticker"), QStringLiteral("choosing_sticker")},
        {QStringLiteral("sending_sticker"), QStringLiteral("choosing_sticker")},
        {QStringLiteral("sticker"), QStringLiteral("choosing_sticker")},
        {QStringLiteral("selecting_sticker"), QStringLiteral("choosing_sticker")},
        {QStringLiteral("recording_audio"), QStringLiteral("recording_voice")},
        {QStringLiteral("voice"), QStringLiteral("recording_voice")},
        {QStringLiteral("audio"), QStringLiteral("recording_voice")},
        {QStringLiteral("recording_video"), QStringLiteral("recording_video_note")},
        {QStringLiteral("video_note"), QStringLiteral("recording_video_note")},
        {QStringLiteral("video"), QStringLiteral("recording_video_note")},
    };
    return map.value(action, action);
}

void ActivityState::startGroupActivity(const QString &chatId, const QString &userId, const QString &name,
                                       const QString &action)
{
    // The finished text is compared, not the stored fields: a repeated event from the same member
    // changes the time and the timer, yet bumps only if the line reads differently.
    const std::optional<QString> before = groupActivityText(chatId);
    auto &members = m_groupActivity[chatId];
    MemberActivity &member = members[userId];
    // Zero means the member has no place yet. The number given here survives later events, so the
    // member named first does not jump around. After a stop the entry is gone, and a member who
    // returns is placed last.
    if (member.order == 0)
        member.order = ++m_memberOrder;
    member.username = name;
    member.action = normalizeGroupAction(action);
    // Milliseconds, compared in groupActivityText to find the latest action.
    member.updatedAt = clock().nowMicros() / 1000;
    // The same "chat:user" form is built in stopGroupActivity. With one timer per member, one
    // member's expiry does not end the activity of the others.
    const QString key = chatId + QLatin1Char(':') + userId;
    // Only ends what it showed, so an account switched to meanwhile loses nothing.
    m_groupActivityTimers[key] = clock().singleShot(kExpiry, [this, chatId, userId] { stopGroupActivity(chatId, userId); });
    if (groupActivityText(chatId) != before)
        bump();
}

// Serves both an explicit stop and the expiry timer. A stop for a member who is not listed changes
// no text and so does not bump.
void ActivityState::stopGroupActivity(const QString &chatId, const QString &userId)
{
    m_groupActivityTimers.erase(chatId + QLatin1Char(':') + userId);
    const auto chat = m_groupActivity.find(chatId);
    if (chat == m_groupActivity.end())
        return;
    // Taken before the erase, since the text depends on who is left: when one of two typing
    // members stops, the line goes from a name and one more to a single name.
    const std::optional<QString> before = groupActivityText(chatId);
    chat->erase(userId);
    // An emptied chat leaves the map, so the chats held here are those with at least one active
    // member.
    if (chat->empty())
        m_groupActivity.erase(chat);
    if (groupActivityText(chatId) != before)
        bump();
}

// Gives one line for the whole chat: the latest action wins, and the members who share it are
// counted. If the first member recorded at 100 and the second and third typed at 200 and 300, the
// line names the second and adds one more who is typing; the first is left out.
std::optional<QString> ActivityState::groupActivityText(const QString &chatId) const
{
    const auto chat = m_groupActivity.constFind(chatId);
    if (chat == m_groupActivity.cend() || chat->empty())
        return std::nullopt;
    std::vector<const MemberActivity *> members;
    for (const auto &[id, member] : *chat)
        members.push_back(&member);
    // Sorted by arrival, so the member named does not depend on the container's own order.
    std::sort(members.begin(), members.end(), [](auto *a, auto *b) { return a->order < b->order; });
    const MemberActivity *newest = members.front();
    // With >= the later arrival wins when two updates fall in the same millisecond.
    for (const MemberActivity *member : members)
        if (member->updatedAt >= newest->updatedAt)
            newest = member;
    const QString action = newest->action.isEmpty() ? QStringLiteral("typing") : newest->action;
    std::vector<const MemberActivity *> same;
    for (const MemberActivity *member : members)
        if ((member->action.isEmpty() ? QStringLiteral("typing") : member->action) == action)
            same.push_back(member);
    // The list has at least one entry, because the newest member matches its own action; front()
    // is therefore valid.
    const QString name = same.front()->username.isEmpty() ? tr(QStringLiteral("Участник")) : same.front()->username;
    static const QHash<QString, std::pair<const char *, const char *>> phrases{
        {QStringLiteral("choosing_sticker"), {"выбирает стикер...", "выбирают стикер..."}},
        {QStringLiteral("recording_voice"), {"записывает голосовое...", "записывают голосовое..."}},
        {QStringLiteral("recording_video_note"), {"записывает видеокружок...", "записывают видеокружок..."}},
        {QStringLiteral("uploading_photo"), {"отправляет фото...", "отправляют фото..."}},
        {QStringLiteral("uploading_video"), {"отправляет видео...", "отправляют видео..."}},
        {QStringLiteral("uploading_voice"), {"отправляет голосовое...", "отправляют голосовое..."}},
        {QStringLiteral("uploading_video_note"), {"отправляет видеокружок...", "отправляют видеокружок..."}},
        {QStringLiteral("uploading_file"), {"отправляет файл...", "отправляют файл..."}},
    };
    // Typing has no entry in the table and takes the default pair, as does an action the table
    // does not know.
    const auto phrase = phrases.value(normalizeGroupAction(action), {"печатает ✏...", "печатают ✏..."});
    if (same.size() == 1)
        return name + QLatin1Char(' ') + tr(QString::fromUtf8(phrase.first));
    // Three members with the same action give the first one's name, the count 2 and the plural
    // verb form.
    return l10n::trFormat(QStringLiteral("{0} и ещё {1} {2}"),
                          {name, static_cast<qlonglong>(same.size() - 1), tr(QString::fromUtf8(phrase.second))});
}

// Stores the draft a peer is writing. Only chats known to be private keep one, and the text is
// stored without a privacy check, which thoughtsPreviewText makes when it is read.
void ActivityState::applyPeerTypingPreview(const QString &chatId, const QString &userId, const QString &content)
{
    if (isOwnUser(userId))
        return;
    const ChatPtr chat = state().chats().chatById(chatId);
    if (!chat || chat->type != u"private") {
        // remove() returns how many keys went, so the version moves only if a draft had been
        // stored for this chat.
        if (m_peerThoughts.remove(chatId) > 0)
            bump();
        return;
    }
    const PeerEntries before = peerEntries(chatId);
    PeerEntries after = before;
    const QString text = content.trimmed();
    // A draft implies typing, so it replaces a label such as recording and clears the upload
    // entry. A blank draft removes the draft alone and leaves the label and the upload as they
    // were.
    if (!text.isEmpty()) {
        after.thoughts = text;
        after.label = typingLabel();
        after.upload.reset();
    } else {
        after.thoughts.reset();
    }
    setPeerEntries(chatId, after);
    // Only ends what it showed, so an account switched to meanwhile loses nothing.
    m_peerActivityTimers[chatId] = clock().singleShot(kExpiry, [this, chatId] {
        m_peerActivityTimers.erase(chatId);
        const PeerEntries expiring = peerEntries(chatId);
        PeerEntries left = expiring;
        left.thoughts.reset();
        if (left.label == typingLabel())
            left.label.reset();
        setPeerEntries(chatId, left);
        if (left != expiring)
            bump();
    });
    if (after != before)
        bump();
}

UserPtr ActivityState::peerOf(const QString &chatId) const
{
    const ChatPtr chat = state().chats().chatById(chatId);
    const QString me = state().currentUserId();
    if (!chat)
        return nullptr;
    // Null participants are skipped, and the first one with another id is taken. The result is
    // null when the chat is unknown or holds nobody else, so callers must check it.
    for (const UserPtr &participant : chat->participants)
        if (participant && participant->id != me)
            return participant;
    return nullptr;
}

// Outside private chats only a block, or a chat that is not found, hides typing; the users'
// privacy is not asked there.
bool ActivityState::canShowTyping(const QString &chatId) const
{
    const ChatPtr chat = state().chats().chatById(chatId);
    if (!chat || state().chats().isPrivateChatBlocked(chat.get()))
        return false;
    if (chat->type != u"private")
        return true;
    if (state().currentUserId().isEmpty())
        return false;
    // A peer who cannot be found refuses nothing; the check moves on to the user's own setting.
    if (const UserPtr peer = peerOf(chatId); peer && !allowsTyping(peer->privacy))
        return false;
    const UserPtr &me = state().currentUser();
    // The setting works in both directions: a user who hides their own typing does not see the
    // peer's either.
    return !(me && !allowsTyping(me->privacy));
}

// Stricter than canShowTyping: the chat must be private, and a peer with an id must be found.
bool ActivityState::canShowPeerThoughts(const QString &chatId) const
{
    const ChatPtr chat = state().chats().chatById(chatId);
    if (!chat || chat->type != u"private" || state().chats().isPrivateChatBlocked(chat.get()) ||
        state().currentUserId().isEmpty())
        return false;
    const UserPtr peer = peerOf(chatId);
    if (!peer || peer->id.isEmpty())
        return false;
    std::optional<Json> privacy = peer->privacy;
    // Privacy held by the contact takes the place of the participant's as a whole, not key by key.
    // A contact without any leaves the participant's in force.
    if (const UserPtr contact = state().contacts().contactById(peer->id); contact && contact->privacy)
        privacy = contact->privacy;
    // A peer who hides typing hides the draft too, even if thoughts are allowed.
    return allows(privacy, "thoughts") && allowsTyping(privacy);
}

std::optional<QString> ActivityState::typingText(const QString &chatId) const
{
    // Group activity comes first; the label of the chat is read only when no member is active.
    if (std::optional<QString> group = groupActivityText(chatId))
        return group;
    const QString label = m_typingLabels.value(chatId);
    if (label.isEmpty())
        return std::nullopt;
    // The check covers the plain typing label alone; a label such as thinking or recording is
    // returned without it.
    if (label == typingLabel() && !canShowTyping(chatId))
        return std::nullopt;
    return label;
}

std::optional<QString> ActivityState::thoughtsPreviewText(const QString &chatId) const
{
    const QString thoughts = m_peerThoughts.value(chatId).trimmed();
    // Permission is asked at each read, so a changed setting takes effect without touching the
    // stored draft.
    if (thoughts.isEmpty() || !canShowPeerThoughts(chatId))
        return std::nullopt;
    return l10n::trFormat(QStringLiteral("Мысли: {0}"), {thoughts});
}

std::optional<QString> ActivityState::uploadActivityText(const QString &chatId) const
{
    // A chat that is not in the list cannot count as blocked, so its upload entry is still
    // returned.
    if (const ChatPtr chat = state().chats().chatById(chatId); chat && state().chats().isPrivateChatBlocked(chat.get()))
        return std::nullopt;
    const auto it = m_uploadLabels.constFind(chatId);
    return it == m_uploadLabels.cend() ? std::nullopt : std::optional<QString>(*it);
}

// Sends each change as two events, typing_start or typing_stop followed by chat:activity. On a
// start, typing_start carries the action only when there is one, while chat:activity falls back to
// "typing". On a stop the action is ignored. Without a socket the change is dropped, not queued.
void ActivityState::emitActivityPair(const QString &chatId, bool active, const std::optional<QString> &action)
{
    VelminaSocket *socket = state().socket();
    if (!socket)
        return;
    const std::string chat = chatId.toStdString();
    if (active) {
        Json start{{"chatId", chat}};
        if (action)
            start["action"] = action->toStdString();
        socket->emitWithoutAck(QStringLiteral("typing_start"), start);
        socket->emitWithoutAck(QStringLiteral("chat:activity"),
                               Json{{"chatId", chat}, {"type", action.value_or(QStringLiteral("typing")).toStdString()},
                                    {"active", true}});
    } else {
        socket->emitWithoutAck(QStringLiteral("typing_stop"), Json{{"chatId", chat}});
        socket->emitWithoutAck(QStringLiteral("chat:activity"), Json{{"chatId", chat}, {"type", "typing"}, {"active", false}});
    }
}

void ActivityState::emitChatActivity(const QString &chatId, bool active, const std::optional<QString> &action)
{
    if (chatId == kLocalNotes)
        return;
    emitActivityPair(chatId, active, action);
}

// The sender's side of the draft rule: the chat must be private and not blocked, and the user's
// own privacy must allow both thoughts and typing.
bool ActivityState::canShareTypingPreview(const QString &chatId) const
{
    const UserPtr &me = state().currentUser();
    const ChatPtr chat = state().chats().chatById(chatId);
    if (!me || state().currentUserId().isEmpty() || !chat || chat->type != u"private" ||
        state().chats().isPrivateChatBlocked(chat.get()))
        return false;
    if (!allows(me->privacy, "thoughts") || !allowsTyping(me->privacy))
        return false;
    // The user's choice can also sit in the "privacy" object inside the settings. A refusal in
    // either place is enough; if the settings hold no such object, the check above decides alone.
    const Json *settings = me->settings && me->settings->is_object() ? field(*me->settings, "privacy") : nullptr;
    if (!settings || !settings->is_object())
        return true;
    const std::optional<Json> privacy = *settings;
    return allows(privacy, "thoughts") && allowsTyping(privacy);
}

void ActivityState::emitTypingPreview(const QString &chatId, const QString &text)
{
    if (chatId == kLocalNotes)
        return;
    const ChatPtr chat = state().chats().chatById(chatId);
    VelminaSocket *socket = state().socket();
    if (!chat || chat->type != u"private" || !socket)
        return;
    const QString normalized = MessageMarkup::normalizeText(text);
    // Blank text skips the permission check, so a draft sent earlier can still be cleared after
    // sharing has been turned off.
    if (!normalized.trimmed().isEmpty() && !canShareTypingPreview(chatId))
        return;
    socket->emitWithoutAck(QStringLiteral("user_typing_preview"),
                           Json{{"chatId", chatId.toStdString()}, {"content", normalized.toStdString()}});
}

void ActivityState::emitUploadStart(const QString &chatId, const QString &action, const QString &fileName)
{
    if (chatId == kLocalNotes)
        return;
    const QString mapped = canonicalPeerAction(action);
    // Actions that are not uploads, such as recording_voice or a sticker, go out as the ordinary
    // start pair, and the file name is not sent.
    if (!mapped.startsWith(u"uploading")) {
        emitActivityPair(chatId, true, mapped);
        return;
    }
    if (VelminaSocket *socket = state().socket())
        socket->emitWithoutAck(QStringLiteral("upload_start"), Json{{"chatId", chatId.toStdString()},
                                                                    {"action", mapped.toStdString()},
                                                                    {"fileName", fileName.toStdString()}});
}

void ActivityState::emitUploadDone(const QString &chatId)
{
    if (chatId == kLocalNotes)
        return;
    // The stop pair is sent for every finished upload, since this method is not told the action:
    // it also ends an activity that emitUploadStart announced through the pair. upload_done
    // follows it.
    emitActivityPair(chatId, false, std::nullopt);
    if (VelminaSocket *socket = state().socket())
        socket->emitWithoutAck(QStringLiteral("upload_done"), Json{{"chatId", chatId.toStdString()}});
}

// Thread typing is a single event with the root's id. It does not go through emitActivityPair, so
// no chat:activity accompanies it.
void ActivityState::emitThreadTypingStart(const QString &chatId, const QString &threadRootId)
{
    if (VelminaSocket *socket = state().socket())
        socket->emitWithoutAck(QStringLiteral("thread_typing_start"),
                               Json{{"chatId", chatId.toStdString()}, {"threadRootId", threadRootId.toStdString()}});
}

// Must be given the same two ids as the start it ends; nothing here remembers which thread was
// started.
void ActivityState::emitThreadTypingStop(const QString &chatId, const QString &threadRootId)
{
    if (VelminaSocket *socket = state().socket())
        socket->emitWithoutAck(QStringLiteral("thread_typing_stop"),
                               Json{{"chatId", chatId.toStdString()}, {"threadRootId", threadRootId.toStdString()}});
}

void ActivityState::onUserStatus(const QString &userId, bool isOnline, const std::optional<DateTimeUs> &lastSeen)
{
    const Presence next{isOnline, lastSeen};
    // A status equal to the last one recorded for this user ends here, before the contacts and
    // chats are searched.
    if (const auto it = m_presence.constFind(userId); it != m_presence.cend() && *it == next)
        return;
    m_presence.insert(userId, next);
    // A watched user causes a bump even when neither the contacts nor any chat holds them.
    bool changed = m_presenceInterest.isWatched(userId);
    // An event without a last-seen time keeps the time each record already has; the recorded
    // presence stores the event as it came.
    const auto seen = [&](const UserPtr &user) { return lastSeen ? lastSeen : user->lastSeen; };

    ContactsState &contacts = state().contacts();
    const std::vector<UserPtr> &list = contacts.list();
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i] && list[i]->id == userId) {
            // The list is held by reference, so the loop ends right after the replacement and does
            // not read it again.
            contacts.replaceContact(i, withPresence(list[i], isOnline, seen(list[i])));
            changed = true;
            break;
        }

    ChatsState &chats = state().chats();
    // A copy of the list, since chats are replaced while it is walked; its pointers keep the old
    // chats alive until the loop ends.
    const std::vector<ChatPtr> listed = chats.chats();
    for (const ChatPtr &chat : listed) {
        bool holds = false;
        std::vector<UserPtr> participants = chat->participants;
        for (UserPtr &participant : participants)
            if (participant && participant->id == userId) {
                participant = withPresence(participant, isOnline, seen(participant));
                holds = true;
            }
        if (!holds)
            continue;
        // The updated participants go into a copy of the chat, and the old chat is passed along
        // with it.
        chats.replacePresenceOnly(chat, chat->copyWith({.participants = std::move(participants)}));
        changed = true;
    }
    // One bump covers the contact and all the chats changed above.
    if (changed)
        bump();
}

void ActivityState::refreshPeerPresence()
{
    const std::optional<QString> &open = state().openChatId();
    if (!open || *open == kLocalNotes)
        return;
    const ChatPtr chat = state().chats().chatById(*open);
    if (!chat || chat->type != u"private")
        return;
    const UserPtr peer = peerOf(*open);
    if (!peer)
        return;
    // Replays the contact's presence as if it were a status event, which carries it to the
    // participants of the chats. If it equals the last recorded status, onUserStatus returns at
    // once.
    if (const UserPtr contact = state().contacts().contactById(peer->id))
        onUserStatus(contact->id, contact->isOnline, contact->lastSeen);
}

void ActivityState::dispose()
{
    // The timers are dropped before the group entries that their callbacks work on.
    m_peerActivityTimers.clear();
    m_groupActivityTimers.clear();
    m_groupActivity.clear();
}

} // namespace velmina
