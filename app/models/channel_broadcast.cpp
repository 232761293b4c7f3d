/*
 * Builds the records of a live broadcast from JSON: the broadcast itself with its host, speakers,
 * questions, poll, bans and overlay, and separately comments and reactions.
 * ChannelBroadcast::fromJson drives the nested readers, which share the small helpers at the top.
 * Missing or odd values do not stop the reading; they end as defaults, empty texts, zeros or
 * dropped list entries. Fallback names and titles are translated at reading time and stored in the
 * record.
 */
#include "models/channel_broadcast.h"

#include "l10n/tr.h"
#include "models/record_json.h"
#include "utils/text_rules.h"

#include <algorithm>

namespace velmina {

namespace {

// The fallback serves only when field finds nothing. A value that is found is kept even if its
// text is empty, which is why the readers of names and titles test for emptiness themselves.
QString textOf(const Json &map, Keys keys, const QString &fallback = {})
{
    const Json *value = field(map, keys);
    return value ? textForm(*value) : fallback;
}

// A whole number or a text holding one gives the count; 2.5, true, an object or a text without an
// integer gives 0.
qint64 countOf(const Json &map, std::string_view key)
{
    const Json *value = field(map, key);
    if (!value || !(value->is_string() || value->is_number_integer()))
        return 0; // a fraction or any other kind has no integer text
    return integerOrText(value).value_or(0);
}

// Returns a reference into map, or to a shared null value when the key is missing, so the result
// must not outlive map. A nested reader can thus run on an absent object and fill in its own
// defaults: a comment without "user" still gets a user with the fallback name.
const Json &valueOf(const Json &map, std::string_view key)
{
    static const Json absent;
    const Json *value = field(map, key);
    return value ? *value : absent;
}

// Keeps the order of the array; a missing list gives an empty vector. The keep test sees the
// finished record, not the raw JSON, so it can rely on converted fields: of three options where
// one has no id, two remain.
template <typename Record, typename Keep>
std::vector<Record> listOf(const Json &map, std::string_view key, Keep keep)
{
    std::vector<Record> records;
    const Json *list = readArray(map, {key});
    if (!list)
        return records;
    records.reserve(list->size());
    for (const Json &element : *list) {
        Record record = Record::fromJson(element);
        if (keep(record))
            records.push_back(std::move(record));
    }
    return records;
}

} // namespace

ChannelBroadcastUser ChannelBroadcastUser::fromJson(const Json &value)
{
    ChannelBroadcastUser user;
    user.id = textOf(value, {"_id", "id"});
    // Trimmed before the test, so a name of spaces also gets the fallback.
    user.name = trimText(textOf(value, {"username"}));
    if (user.name.isEmpty())
        user.name = l10n::tr(QStringLiteral("Участник"));
    user.avatar = readOptionalText(value, {"avatar"});
    return user;
}

ChannelBroadcastMediaPermissions ChannelBroadcastMediaPermissions::fromJson(const Json &value)
{
    // An absent permissions object therefore means microphone allowed, camera and screen not.
    return {.microphone = readFlagDefaultOn(value, {"microphone"}),
            .camera = readFlag(value, {"camera"}),
            .screen = readFlag(value, {"screen"})};
}

Json ChannelBroadcastMediaPermissions::toJson() const
{
    // All three flags are written out, false ones too: a microphone left out would be read back as
    // on.
    Json json = Json::object();
    json["microphone"] = microphone;
    json["camera"] = camera;
    json["screen"] = screen;
    return json;
}

ChannelBroadcastSpeaker ChannelBroadcastSpeaker::fromJson(const Json &value)
{
    ChannelBroadcastSpeaker speaker;
    speaker.userId = textOf(value, {"userId"});
    // The fallback is the member's own initial value, read before the assignment replaces it; role
    // and mediaMode below work the same way.
    speaker.status = textOf(value, {"status"}, speaker.status);
    speaker.muted = readFlag(value, {"muted"});
    speaker.user = ChannelBroadcastUser::fromJson(valueOf(value, "user"));
    speaker.role = textOf(value, {"role"}, speaker.role);
    speaker.mediaMode = textOf(value, {"mediaMode"}, speaker.mediaMode);
    speaker.permissions = ChannelBroadcastMediaPermissions::fromJson(valueOf(value, "permissions"));
    return speaker;
}

ChannelBroadcastPollOption ChannelBroadcastPollOption::fromJson(const Json &value)
{
    return {.id = textOf(value, {"id"}),
            .text = textOf(value, {"text"}),
            .votes = countOf(value, "votes"),
            .votedByMe = readFlag(value, {"votedByMe"})};
}

ChannelBroadcastPoll ChannelBroadcastPoll::fromJson(const Json &value)
{
    // Designated initializers must follow the order in which the struct declares its members, so
    // reordering the fields there means reordering them here.
    return {.id = textOf(value, {"id"}),
            .question = textOf(value, {"question"}),
            .options = listOf<ChannelBroadcastPollOption>(value, "options", [](const auto &o) { return !o.id.isEmpty(); }),
            .closed = readFlag(value, {"closed"}),
            .closedAt = dateTimeOf(field(value, "closedAt"))};
}

// Sums the options held in the record. Those dropped by fromJson for lacking an id do not count;
// votes of 3, 5 and 0 give 8, and a poll without options gives 0.
qint64 ChannelBroadcastPoll::totalVotes() const
{
    qint64 total = 0;
    for (const ChannelBroadcastPollOption &option : options)
        total += option.votes;
    return total;
}

ChannelBroadcastQuestion ChannelBroadcastQuestion::fromJson(const Json &value)
{
    return {.id = textOf(value, {"id"}),
            .text = textOf(value, {"text"}),
            .votes = countOf(value, "votes"),
            .votedByMe = readFlag(value, {"votedByMe"}),
            .answered = readFlag(value, {"answered"}),
            .user = ChannelBroadcastUser::fromJson(valueOf(value, "user"))};
}

ChannelBroadcastCommentBan ChannelBroadcastCommentBan::fromJson(const Json &value)
{
    return {.userId = textOf(value, {"userId"}), .user = ChannelBroadcastUser::fromJson(valueOf(value, "user"))};
}

ChannelBroadcastPinnedOverlay ChannelBroadcastPinnedOverlay::fromJson(const Json &value)
{
    return {.sourceType = textOf(value, {"sourceType"}, QStringLiteral("comment")),
            .text = textOf(value, {"text"}),
            .user = ChannelBroadcastUser::fromJson(valueOf(value, "user"))};
}

ChannelBroadcast ChannelBroadcast::fromJson(const Json &value, const Clock &clock)
{
    ChannelBroadcast broadcast;
    broadcast.id = textOf(value, {"id", "_id"});
    broadcast.chatId = textOf(value, {"chatId"});
    broadcast.hostId = textOf(value, {"hostId"});
    broadcast.title = trimText(textOf(value, {"title"}));
    if (broadcast.title.isEmpty())
        broadcast.title = l10n::tr(QStringLiteral("Прямой эфир"));
    broadcast.mediaMode = textOf(value, {"mediaMode"}, broadcast.mediaMode);
    broadcast.status = textOf(value, {"status"}, broadcast.status);
    // A missing or unreadable start counts as now by the given clock, so the broadcast has a start
    // time in every case.
    broadcast.startedAt = dateTimeOf(field(value, "startedAt")).value_or(localNow(clock));
    broadcast.viewerCount = countOf(value, "viewerCount");
    broadcast.host = ChannelBroadcastUser::fromJson(valueOf(value, "host"));
    // Speakers are all kept, even without a user id, unlike questions and comment bans, which need
    // an id.
    broadcast.speakers = listOf<ChannelBroadcastSpeaker>(value, "speakers", [](const auto &) { return true; });
    broadcast.commentsEnabled = readFlagDefaultOn(value, {"commentsEnabled"});
    // Only "menu" and "off" are taken over; any other text, or none, leaves the member's initial
    // mode in place.
    const QString joinMode = textOf(value, {"joinRequestMode"});
    if (joinMode == QLatin1String("menu") || joinMode == QLatin1String("off"))
        broadcast.joinRequestMode = joinMode;
    broadcast.commentBanned = readFlag(value, {"commentBanned"});
    broadcast.paused = readFlag(value, {"paused"});
    broadcast.videoHidden = readFlag(value, {"videoHidden"});
    broadcast.audioMuted = readFlag(value, {"audioMuted"});
    broadcast.questions = listOf<ChannelBroadcastQuestion>(value, "questions", [](const auto &q) { return !q.id.isEmpty(); });
    // Unlike host or guestPermissions, the poll and the overlay are set only when the JSON holds
    // an object, so their absence stays visible and no record full of defaults appears.
    if (const Json *poll = readObject(value, {"activePoll"}))
        broadcast.activePoll = ChannelBroadcastPoll::fromJson(*poll);
    broadcast.commentBans =
        listOf<ChannelBroadcastCommentBan>(value, "commentBans", [](const auto &b) { return !b.userId.isEmpty(); });
    broadcast.guestPermissions = ChannelBroadcastMediaPermissions::fromJson(valueOf(value, "guestPermissions"));
    if (const Json *overlay = readObject(value, {"pinnedOverlay"}))
        broadcast.pinnedOverlay = ChannelBroadcastPinnedOverlay::fromJson(*overlay);
    return broadcast;
}

ChannelBroadcastComment ChannelBroadcastComment::fromJson(const Json &value)
{
    // The text is trimmed but not tested, so a comment of only spaces arrives with an empty text.
    return {.id = textOf(value, {"id"}),
            .broadcastId = textOf(value, {"broadcastId"}),
            .text = trimText(textOf(value, {"text"})),
            .user = ChannelBroadcastUser::fromJson(valueOf(value, "user"))};
}

ChannelBroadcastReaction ChannelBroadcastReaction::fromJson(const Json &value)
{
    return {.id = textOf(value, {"id"}), .broadcastId = textOf(value, {"broadcastId"}), .emoji = textOf(value, {"emoji"})};
}

bool ChannelBroadcast::isUserCommentBanned(const QString &userId) const
{
    // The broadcast-wide flag decides first and holds for whatever userId is passed; the list is
    // searched only when it is off. Ids are compared exactly, and since fromJson drops bans
    // without a user id, an empty userId matches none that it read.
    if (commentBanned)
        return true;
    return std::any_of(commentBans.begin(), commentBans.end(),
                       [&userId](const ChannelBroadcastCommentBan &ban) { return ban.userId == userId; });
}

} // namespace velmina
