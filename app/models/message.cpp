/*
 * Builds messages from JSON that may spell a key in several ways, writes them back under one set
 * of names, makes changed copies and decides which address a message's media may be loaded from.
 * Reading scans the object once against a key table and then fills the fields, some of which are
 * derived from fields set earlier, so the order of steps matters. Messages are handed out through
 * make, and a change produces a new message instead of altering the old one.
 */
#include "models/message.h"

#include "config/media_urls.h"

#include <QtCore/QUrl>

#include "models/record_json.h"
#include "models/shared_users.h"
#include "utils/clock.h"
#include "utils/json_slots.h"
#include "utils/text_rules.h"

#include <algorithm>

namespace velmina {

namespace {

// fromJson fetches values by their slot in this table, so a key it looks up with K(...) must be
// listed here. Alternative spellings of one field have entries of their own.
constexpr JsonKeySet kMessageKeys{std::to_array<std::string_view>({
    "_id", "id", "chatId", "chat_id", "chat", "sender", "content", "type", "fileUrl", "fileName", "size",
    "mediaWidth", "mediaHeight", "duration", "waveform", "createdAt", "updatedAt", "isEdited", "isRead", "read",
    "readAt", "replyTo", "forwardedFrom", "forwardedFromName", "forwardFromName", "forwardedContent",
    "forwardedSource", "reactions", "videoReactions", "poll", "checklist", "replyMarkup", "reply_markup",
    "commentCount", "commentPreviewUsers", "readPreviewUsers", "readBy", "views", "threadRoot", "systemMeta",
    "overlays", "isPinned", "location", "viewDuration", "selfDestructDuration", "firstViewedAt", "destroyedAt",
    "destroyed", "deletedForEveryone", "deleted_for_everyone", "deletedForAll", "isDeleted", "deleted",
    "clientMessageId", "client_message_id", "tempId", "temp_id", "deliveryState", "localFilePath",
    "expired", "isExpired", "status", "message", "fileStatus", "callLog", "callSessionId", "expiresAt",
    "isLocalUploading", "uploadProgress",
})};

// A JSON number with its fraction dropped, else an integer text; 1 to 20000.
std::optional<qint64> mediaSide(const Json *value)
{
    if (!value)
        return std::nullopt;
    std::optional<qint64> side;
    if (value->is_number_float()) {
        const double number = value->get<double>();
        // The range is tested before the cast, because converting a double that does not fit is
        // undefined. 20000.9 passes and becomes 20000, 0.9 is refused, and NaN fails the
        // comparison.
        if (number >= 1 && number < 20001)
            side = static_cast<qint64>(number);
    } else {
        side = integerOrText(value);
    }
    // Needed for the integer branch, which has had no range check yet: "640" is accepted, while 0
    // and 20001 give none.
    if (side && *side >= 1 && *side <= 20000)
        return side;
    return std::nullopt;
}

// Anything but an array gives none, while an empty array gives an empty waveform. Elements that
// are not numbers are left out and the rest move up: [1, "x", 3] gives two samples.
std::optional<std::vector<double>> waveformOf(const Json *value)
{
    if (!value || !value->is_array())
        return std::nullopt;
    std::vector<double> samples;
    samples.reserve(value->size());
    for (const Json &element : *value)
        if (element.is_number())
            samples.push_back(element.get<double>());
    return samples;
}

QString typeOf(const Json *value)
{
    if (!value)
        return QStringLiteral("text");
    if (value->is_string()) {
        // The usual case: already trimmed and in lower case.
        const std::string &text = value->get_ref<const std::string &>();
        if (text == "text")
            return QStringLiteral("text");
        // These characters are plain ASCII without spaces or capitals, so trimming and lowering
        // could not change the text and the Latin-1 conversion is exact. Something like " Image "
        // fails the test and is normalised below.
        if (!text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_'; }))
            return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    }
    return trimText(textForm(*value)).toLower();
}

// A file whose name or address ends in a video extension is a video.
bool looksLikeVideo(const QString &names)
{
    static constexpr QStringView extensions[] = {u"mp4", u"webm", u"mov", u"m4v", u"mkv", u"avi", u"wmv", u"3gp",
                                                 u"3gpp", u"3g2", u"ts", u"m2ts", u"mpg", u"mpeg", u"ogv"};
    const QStringView s(names);
    // Every dot is tried, not just the last, because the text may hold several names joined by
    // spaces, or an address with a query. In "a.b.mp4?x=1" the first dot leads nowhere and the
    // second one finds "mp4".
    for (qsizetype dot = s.indexOf(u'.'); dot >= 0; dot = s.indexOf(u'.', dot + 1)) {
        const QStringView rest = s.sliced(dot + 1);
        for (QStringView extension : extensions) {
            if (!rest.startsWith(extension, Qt::CaseInsensitive))
                continue;
            if (rest.size() == extension.size())
                return true;
            // The extension must end here. For "x.3gpp" the entry "3gp" matches but is followed by
            // "p", so the loop goes on to "3gpp"; "clip.mp4.zip" is not a video, since "mp4" is
            // followed by a dot.
            const QChar next = rest[extension.size()];
            if (next == u'?' || next == u'#' || isPatternSpace(next.unicode()))
                return true;
        }
    }
    return false;
}

// A reply target is either an object or a plain value such as an id. The plain value becomes text;
// the object is copied whole, with its "content" turned into text unless it is null, so readers of
// the copy meet no other type there.
std::optional<Json> replyToOf(const Json *value)
{
    if (!value)
        return std::nullopt;
    if (!value->is_object())
        return jsonText(textForm(*value));
    Json copy = *value;
    auto content = copy.find("content");
    if (content != copy.end() && !content->is_null() && !content->is_string())
        *content = jsonText(textForm(*content));
    return copy;
}

// Reads a button's keys in snake or camel case and writes them in camel case. Only "text" is
// written in every case; other keys appear only when the button has them, so a reader can test for
// their presence.
Json normalizedButton(const Json &button)
{
    JsonObjectBuilder out(10);
    out.add("text", jsonText(readText(button, {"text"})));
    if (const Json *data = field(button, {"callback_data", "callbackData"}))
        out.add("callbackData", jsonText(textForm(*data)));
    if (const Json *url = field(button, "url"))
        out.add("url", jsonText(textForm(*url)));
    const Json *webApp = readObject(button, {"web_app"});
    // The second spelling is also tried when the first is present but is not an object.
    if (!webApp)
        webApp = readObject(button, {"webApp"});
    if (webApp)
        out.add("webApp", *webApp);
    const Json *loginUrl = readObject(button, {"login_url"});
    if (!loginUrl)
        loginUrl = readObject(button, {"loginUrl"});
    if (loginUrl)
        out.add("loginUrl", *loginUrl);
    if (readFlag(button, {"pay"}))
        out.add("pay", true);
    if (const Json *query = field(button, {"switch_inline_query", "switchInlineQuery"}))
        out.add("switchInlineQuery", jsonText(textForm(*query)));
    if (const Json *query = field(button, {"switch_inline_query_current_chat", "switchInlineQueryCurrentChat"}))
        out.add("switchInlineQueryCurrentChat", jsonText(textForm(*query)));
    // The snake-case key counts by being there, whatever it holds, so an object such as {} turns
    // the game flag on; the camel-case key is read as a flag.
    if (field(button, "callback_game") || readFlag(button, {"callbackGame"}))
        out.add("callbackGame", true);
    if (const Json *action = field(button, "action"))
        out.add("action", jsonText(textForm(*action)));
    return out.take();
}

} // namespace

// Gives none when the markup has no part known here, so a message does not carry an empty markup
// object. The names it writes are among those it reads, so markup stored by toJson comes through
// another pass of fromJson.
std::optional<Json> normalizeReplyMarkup(const Json &markup)
{
    if (!markup.is_object())
        return std::nullopt;
    JsonObjectBuilder out(5);
    bool any = false;
    if (const Json *rows = readArray(markup, {"inlineKeyboard", "inline_keyboard"})) {
        Json keyboard = Json::array();
        for (const Json &row : *rows) {
            Json buttons = Json::array();
            if (row.is_array())
                for (const Json &button : row)
                    if (button.is_object())
                        buttons.push_back(normalizedButton(button));
            // A row that is not an array, or has no usable button, is kept as an empty row, so the
            // remaining rows keep their positions.
            keyboard.push_back(std::move(buttons));
        }
        out.add("inlineKeyboard", std::move(keyboard));
        any = true;
    }
    if (const Json *keyboard = readArray(markup, {"keyboard"})) {
        // Copied as it is: unlike inline buttons, the buttons of a reply keyboard are not
        // normalised.
        out.add("keyboard", *keyboard);
        any = true;
    }
    for (const auto &[name, snake] : {std::pair{"resizeKeyboard", "resize_keyboard"},
                                      std::pair{"oneTimeKeyboard", "one_time_keyboard"},
                                      std::pair{"removeKeyboard", "remove_keyboard"}}) {
        // A flag is written only when it is on, and "removeKeyboard" alone is enough to make a
        // markup. activeBotReplyKeyboard looks for that camel-case name.
        if (readFlag(markup, {name}) || readFlag(markup, {snake})) {
            out.add(name, true);
            any = true;
        }
    }
    if (!any)
        return std::nullopt;
    return out.take();
}

// Returns nullptr in one case, a sender object that User::fromAny cannot read; other bad fields
// fall back to defaults or stay unset. The clock is used only when the creation time is missing or
// unreadable. madeLocally is not assigned from the JSON, which matters to messageMediaSource.
MessagePtr Message::fromJson(const Json &json, const Clock &clock, SharedUsers *users)
{
    constexpr const auto &K = kMessageKeys;
    const auto v = K.scan(json);
    auto at = [&v](std::size_t slot) { return v[slot]; };

    Message m;
    const Json *senderValue = at(K("sender"));
    if (senderValue) {
        m.sender = User::fromAny(*senderValue);
        // A sender that is not an object and gives no user is tolerated, and the message simply
        // has none.
        if (!m.sender && senderValue->is_object())
            return nullptr;
        // Goes through the shared pool, when one is given, before the message is built, so the
        // message holds the user that the pool returns.
        if (users)
            m.sender = users->share(std::move(m.sender));
    }
    if (const Json *id = K.first(v, {K("_id"), K("id")}))
        m.id = textForm(*id);
    m.chatId = idToString(K.first(v, {K("chatId"), K("chat_id"), K("chat")}));
    m.content = optionalText(at(K("content")));
    m.fileUrl = optionalText(at(K("fileUrl")));
    m.fileName = optionalText(at(K("fileName")));
    m.duration = optionalText(at(K("duration")));
    m.threadRoot = optionalText(at(K("threadRoot")));
    m.localFilePath = optionalText(at(K("localFilePath")));
    m.type = typeOf(at(K("type")));
    // Needs the type and all three names to be set already. A "file" named "clip.MOV" becomes a
    // "video" here, and toJson then writes the new type.
    if (m.type == QLatin1String("file")) {
        QStringList names;
        for (const auto *name : {&m.fileName, &m.fileUrl, &m.localFilePath})
            if (*name)
                names.append(**name);
        // The space matters: looksLikeVideo accepts it as the end of an extension, so a video name
        // is still recognised when an address follows it.
        if (looksLikeVideo(names.join(u' ')))
            m.type = QStringLiteral("video");
    }
    m.size = integerOrText(at(K("size")));
    m.views = integerOrText(at(K("views")));
    m.viewDuration = integerOrText(at(K("viewDuration")));
    m.selfDestructDuration = integerOrText(at(K("selfDestructDuration")));
    // Stricter than the counts above: only a JSON integer is taken, so the text "5" sets views but
    // leaves commentCount unset.
    if (const Json *count = at(K("commentCount")); count && count->is_number_integer())
        m.commentCount = integerOrText(count);
    m.mediaWidth = mediaSide(at(K("mediaWidth")));
    m.mediaHeight = mediaSide(at(K("mediaHeight")));
    m.waveform = waveformOf(at(K("waveform")));

    const auto created = dateTimeOf(at(K("createdAt")));
    // A message without a readable date gets the current time, so reading the same JSON again
    // later gives another createdAt.
    m.createdAt = created ? *created : localNow(clock);
    m.updatedAt = dateTimeOf(at(K("updatedAt")));
    m.firstViewedAt = dateTimeOf(at(K("firstViewedAt")));
    m.destroyedAt = dateTimeOf(at(K("destroyedAt")));

    m.isEdited = isJsonTrue(at(K("isEdited")));
    m.isPinned = isJsonTrue(at(K("isPinned")));
    m.destroyed = isJsonTrue(at(K("destroyed")));
    m.readBy = arrayCopy(at(K("readBy")));
    // Uses readBy, which must be set first. Any one sign is enough: with "isRead" false and one
    // entry in "readBy" the message is read. "readAt" counts by being there and is not parsed as a
    // date.
    m.isRead = isJsonTrue(at(K("isRead"))) || isJsonTrue(at(K("read"))) || at(K("readAt")) || (m.readBy && !m.readBy->empty());
    // Five spellings fold into one field, and toJson writes only "deletedForEveryone".
    m.deletedForEveryone = isJsonTrue(at(K("deletedForEveryone"))) || isJsonTrue(at(K("deleted_for_everyone")))
                           || isJsonTrue(at(K("deletedForAll"))) || isJsonTrue(at(K("isDeleted"))) || isJsonTrue(at(K("deleted")));

    m.replyTo = replyToOf(at(K("replyTo")));
    const Json *forwardedFrom = at(K("forwardedFrom"));
    if (forwardedFrom) {
        if (forwardedFrom->is_object()) {
            // An object sets the field to its id text, while a plain value sets it only when its
            // text is not empty.
            m.forwardedFrom = idToString(*forwardedFrom);
        } else if (QString from = textForm(*forwardedFrom); !from.isEmpty()) {
            m.forwardedFrom = std::move(from);
        }
    }
    m.forwardedFromName = optionalText(K.first(v, {K("forwardedFromName"), K("forwardFromName")}));
    // An explicit name from the message wins; the author object is consulted only without one.
    if (!m.forwardedFromName && forwardedFrom && forwardedFrom->is_object()) {
        // A business author is named by its company while its profile is on.
        const Json *business = field(*forwardedFrom, "businessProfile");
        if (readText(*forwardedFrom, {"accountType"}) == u"business" && business && business->is_object()
            && isJsonTrue(field(*business, "enabled"))) {
            const QString company = readText(*business, {"companyName"}).trimmed();
            // A blank company name does not count: "  Shop " gives "Shop", while "   " leaves the
            // name unset, so that the username or name is used below.
            if (!company.isEmpty())
                m.forwardedFromName = company;
        }
        if (!m.forwardedFromName)
            m.forwardedFromName = optionalText(field(*forwardedFrom, {"username", "name"}));
    }
    m.forwardedContent = optionalText(at(K("forwardedContent")));
    // Runs after the content and both forwarding fields are set. A forwarded message without its
    // own forwarded text takes the message content, or an empty text; one that is not forwarded is
    // left alone.
    if ((!m.forwardedContent || m.forwardedContent->isEmpty()) && (m.forwardedFrom || m.forwardedFromName))
        m.forwardedContent = m.content.value_or(QString());

    m.forwardedSource = objectCopy(at(K("forwardedSource")));
    m.checklist = objectCopy(at(K("checklist")));
    m.systemMeta = objectCopy(at(K("systemMeta")));
    m.poll = objectCopy(at(K("poll")));
    m.location = objectCopy(at(K("location")));
    m.reactions = mapElements(at(K("reactions")));
    m.videoReactions = mapElements(at(K("videoReactions")));
    m.overlays = mapElements(at(K("overlays")));
    m.commentPreviewUsers = mapElements(at(K("commentPreviewUsers")), 3);
    m.readPreviewUsers = mapElements(at(K("readPreviewUsers")), 3);
    // Markup that normalizeReplyMarkup cannot use leaves the field unset, as if none had been
    // sent.
    if (const Json *markup = K.first(v, {K("replyMarkup"), K("reply_markup")}))
        m.replyMarkup = normalizeReplyMarkup(*markup);

    m.clientMessageId = optionalText(K.first(v, {K("clientMessageId"), K("client_message_id")}));
    m.tempId = optionalText(K.first(v, {K("tempId"), K("temp_id")}));
    m.deliveryState = deliveryStateFromJson(at(K("deliveryState")));

    m.expired = isJsonTrue(at(K("expired"))) || isJsonTrue(at(K("isExpired")));
    m.status = optionalText(at(K("status")));
    m.statusMessage = optionalText(at(K("message")));
    m.fileStatus = optionalText(at(K("fileStatus")));
    if (const Json *callLog = at(K("callLog")))
        m.callLog = *callLog;
    m.callSessionId = optionalText(at(K("callSessionId")));
    m.expiresAt = dateTimeOf(at(K("expiresAt")));
    m.isLocalUploading = isJsonTrue(at(K("isLocalUploading")));
    if (const Json *progress = at(K("uploadProgress")))
        m.uploadProgress = asNumber(*progress);
    return make(std::move(m));
}

// Writes one spelling per field, which fromJson reads back; the id alone goes out under two names.
// Some keys are written in every case, with null for a missing sender or waveform, and others only
// when the field is set, so a reader must cope with both null and absent.
Json Message::toJson() const
{
    JsonObjectBuilder json(65);
    const Json idText = jsonText(id);
    json.add("_id", idText);
    json.add("id", idText);
    json.add("chatId", jsonText(chatId));
    json.add("sender", sender ? sender->toJson() : Json());
    json.add("content", jsonText(content));
    json.add("type", jsonText(type));
    json.add("fileUrl", jsonText(fileUrl));
    json.add("fileName", jsonText(fileName));
    if (size)
        json.add("size", *size);
    if (mediaWidth)
        json.add("mediaWidth", *mediaWidth);
    if (mediaHeight)
        json.add("mediaHeight", *mediaHeight);
    json.add("duration", jsonText(duration));
    json.add("waveform", waveform ? Json(*waveform) : Json());
    json.add("createdAt", jsonDate(createdAt));
    if (updatedAt)
        json.add("updatedAt", jsonDate(*updatedAt));
    json.add("isEdited", isEdited);
    json.add("isRead", isRead);
    json.add("replyTo", jsonValue(replyTo));
    json.add("forwardedFrom", jsonText(forwardedFrom));
    json.add("forwardedFromName", jsonText(forwardedFromName));
    json.add("forwardedContent", jsonText(forwardedContent));
    if (forwardedSource)
        json.add("forwardedSource", *forwardedSource);
    json.add("reactions", jsonValue(reactions));
    json.add("videoReactions", jsonValue(videoReactions));
    json.add("poll", jsonValue(poll));
    json.add("checklist", jsonValue(checklist));
    json.add("replyMarkup", jsonValue(replyMarkup));
    json.add("commentCount", jsonInt(commentCount));
    json.add("commentPreviewUsers", jsonValue(commentPreviewUsers));
    json.add("readPreviewUsers", jsonValue(readPreviewUsers));
    json.add("readBy", jsonValue(readBy));
    json.add("views", jsonInt(views));
    json.add("threadRoot", jsonText(threadRoot));
    if (systemMeta)
        json.add("systemMeta", *systemMeta);
    if (overlays)
        json.add("overlays", *overlays);
    json.add("isPinned", isPinned);
    if (location)
        json.add("location", *location);
    if (viewDuration)
        json.add("viewDuration", *viewDuration);
    if (selfDestructDuration)
        json.add("selfDestructDuration", *selfDestructDuration);
    if (firstViewedAt)
        json.add("firstViewedAt", jsonDate(*firstViewedAt));
    if (destroyedAt)
        json.add("destroyedAt", jsonDate(*destroyedAt));
    json.add("destroyed", destroyed);
    json.add("deletedForEveryone", deletedForEveryone);
    if (clientMessageId)
        json.add("clientMessageId", jsonText(*clientMessageId));
    if (tempId)
        json.add("tempId", jsonText(*tempId));
    // Written by name and read back by deliveryStateFromJson, so the numeric order of the enum
    // does not matter to stored messages.
    json.add("deliveryState", jsonText(deliveryStateName(deliveryState)));
    if (localFilePath)
        json.add("localFilePath", jsonText(*localFilePath));
    // Left out when false, which fromJson reads as false again; isLocalUploading is treated the
    // same way.
    if (expired)
        json.add("expired", true);
    if (status)
        json.add("status", jsonText(*status));
    // The field is called statusMessage but its JSON key is "message", matching the key that
    // fromJson reads.
    if (statusMessage)
        json.add("message", jsonText(*statusMessage));
    if (fileStatus)
        json.add("fileStatus", jsonText(*fileStatus));
    if (callLog)
        json.add("callLog", *callLog);
    if (callSessionId)
        json.add("callSessionId", jsonText(*callSessionId));
    if (expiresAt)
        json.add("expiresAt", jsonDate(*expiresAt));
    if (isLocalUploading)
        json.add("isLocalUploading", true);
    if (uploadProgress)
        json.add("uploadProgress", *uploadProgress);
    return json.take();
}

// Serialises the whole message for each lookup, so code that needs several values does better to
// call toJson once. It sees only the names toJson writes: "chatId" is found, "chat_id" is not.
Json Message::operator[](std::string_view key) const
{
    return valueAtKey(toJson(), key);
}

// Starts from a full copy, so fields without an entry in the list below carry over. The
// derivations of fromJson are not repeated here: a new fileName does not turn a "file" into a
// "video", a new readBy does not set isRead, and new content leaves forwardedContent as it was.
MessagePtr Message::copyWith(const Changes &changes) const
{
    Message copy = *this;
    replaceIfGiven(copy.chatId, changes.chatId);
    replaceIfGiven(copy.checklist, changes.checklist);
    replaceIfGiven(copy.clientMessageId, changes.clientMessageId);
    replaceIfGiven(copy.commentCount, changes.commentCount);
    replaceIfGiven(copy.commentPreviewUsers, changes.commentPreviewUsers);
    replaceIfGiven(copy.content, changes.content);
    replaceIfGiven(copy.destroyedAt, changes.destroyedAt);
    replaceIfGiven(copy.fileName, changes.fileName);
    replaceIfGiven(copy.fileUrl, changes.fileUrl);
    replaceIfGiven(copy.firstViewedAt, changes.firstViewedAt);
    replaceIfGiven(copy.isEdited, changes.isEdited);
    replaceIfGiven(copy.isPinned, changes.isPinned);
    replaceIfGiven(copy.isRead, changes.isRead);
    replaceIfGiven(copy.localFilePath, changes.localFilePath);
    replaceIfGiven(copy.poll, changes.poll);
    replaceIfGiven(copy.reactions, changes.reactions);
    replaceIfGiven(copy.readBy, changes.readBy);
    replaceIfGiven(copy.readPreviewUsers, changes.readPreviewUsers);
    replaceIfGiven(copy.replyTo, changes.replyTo);
    // A null sender means "not given", so a copy cannot be used to remove the sender.
    if (changes.sender)
        copy.sender = changes.sender;
    replaceIfGiven(copy.systemMeta, changes.systemMeta);
    replaceIfGiven(copy.tempId, changes.tempId);
    replaceIfGiven(copy.type, changes.type);
    replaceIfGiven(copy.videoReactions, changes.videoReactions);
    replaceIfGiven(copy.views, changes.views);
    replaceIfGiven(copy.waveform, changes.waveform);
    return make(std::move(copy));
}

// Tries the local copy first and then fileUrl, and returns an empty text when neither may be used.
// Local files are used only for messages with madeLocally set, so a path that merely arrived in a
// message's JSON does not open a file on this device.
QString messageMediaSource(const Message &m)
{
    const bool madeHere = m.madeLocally;
    const QString local = m.localFilePath.value_or(QString()).trimmed();
    // Paths that begin with two slashes or backslashes name a network share, and opening one would
    // contact another machine. Such a path is passed over and fileUrl is tried instead.
    const bool share = local.startsWith(u"\\\\") || local.startsWith(u"//");
    if (!local.isEmpty() && madeHere && !share)
        return QUrl::fromLocalFile(local).toString();
    const QString url = m.fileUrl.value_or(QString()).trimmed();
    if (url.isEmpty())
        return {};
    if (namesLocalResource(url)) {
        if (!madeHere)
            return {};
        const QString file = QUrl(url).toLocalFile();
        return file.isEmpty() || file.startsWith(u"//") || file.startsWith(u"\\\\") ? QString() : url;
    }
    // A path on the service's own origin, or its media over https; no
    // other scheme.
    const QUrl parsed(url);
    // A path such as "/media/a.jpg" has no scheme and is returned unchanged, still to be resolved
    // by the caller; an "http" address gives an empty text.
    return parsed.scheme().isEmpty() || parsed.scheme().toLower() == u"https" ? url : QString();
}

} // namespace velmina
