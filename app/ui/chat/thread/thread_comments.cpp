/*
 * Reads the comment maps of one thread and keeps the list the thread screen draws from. A load
 * goes through mergeThreadComments(), while sends and live events go through ThreadComments, whose
 * changes build a new vector and swap it in. Every entry of that list is an object with a
 * non-empty id found once, because merging and addSent() refuse anything else. The fresh set runs
 * alongside the list: addSent() fills it and takeFresh() empties it one id at a time. The
 * remaining functions derive names, chips, search hits and rights from a comment without changing
 * it.
 */
#include "ui/chat/thread/thread_comments.h"

#include "l10n/tr.h"
#include "models/user.h"
#include "utils/presentable_error_text.h"

#include <QtCore/QHash>
#include <algorithm>

namespace velmina {

namespace {

QString fallbackUserName() { return l10n::tr(QStringLiteral("Пользователь")); }

// The sort key for merging. A comment whose time can't be read gets 0 and so sorts before every
// comment dated after 1970.
qint64 createdMicros(const Json &comment)
{
    const std::optional<DateTimeUs> at = readDateTime(comment, {"createdAt"});
    return at ? at->micros : 0;
}

QString threadTextOf(const Json &value) { return value.is_string() ? QString::fromStdString(value.get<std::string>()) : textForm(value); }

std::vector<Json> withoutComment(const std::vector<Json> &comments, const QString &id)
{
    std::vector<Json> kept;
    kept.reserve(comments.size());
    for (const Json &comment : comments)
        if (commentIdOf(comment) != id)
            kept.push_back(comment);
    return kept;
}

} // namespace

bool isObjectId(const QString &text)
{
    if (text.size() != 24)
        return false;
    // Compared by range on purpose: QChar's own digit test also accepts digits of other scripts,
    // which an id can't hold.
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    });
}

QString commentIdOf(const Json &comment)
{
    const Json *id = comment.is_object() ? field(comment, "_id") : nullptr;
    return id ? idToString(id) : QString();
}

QString commentSenderIdOf(const Json &comment)
{
    const Json *sender = comment.is_object() ? field(comment, "sender") : nullptr;
    if (!sender || sender->is_null())
        return {};
    if (sender->is_object()) {
        // A null "_id" counts as absent, so {"_id": null, "id": "7"} gives "7". A map with neither
        // gives an empty id.
        if (const Json *id = field(*sender, "_id"); id && !id->is_null())
            return idToString(id);
        if (const Json *id = field(*sender, "id"); id && !id->is_null())
            return idToString(id);
        return {};
    }
    return idToString(sender);
}

QString commentDisplayName(const Json *sender, const QString &fallback)
{
    if (sender && sender->is_object()) {
        const Json *username = field(*sender, "username");
        // The handle is tried only when the "username" key is missing. {"username": " ", "handle":
        // "ann"} therefore gives the fallback, not "ann".
        const Json *name = username ? username : field(*sender, "handle");
        if (name && !name->is_null()) {
            const QString trimmed = threadTextOf(*name).trimmed();
            if (!trimmed.isEmpty())
                return trimmed;
        }
    } else if (sender && sender->is_string()) {
        const QString text = QString::fromStdString(sender->get<std::string>());
        // A sender that was not expanded arrives as its bare id, which must not be shown as a
        // name.
        if (!text.isEmpty() && !isObjectId(text))
            return text;
    }
    return fallback;
}

QString commentDisplayName(const Json *sender) { return commentDisplayName(sender, fallbackUserName()); }

QString replyPreviewLabel(const QString &type)
{
    if (type == u"image")
        return l10n::tr(QStringLiteral("Фото"));
    if (type == u"video")
        return l10n::tr(QStringLiteral("Видео"));
    if (type == u"voice" || type == u"p2p_audio")
        return l10n::tr(QStringLiteral("Голосовое сообщение"));
    if (type == u"sticker")
        return l10n::tr(QStringLiteral("Стикер"));
    return l10n::tr(QStringLiteral("Файл"));
}

QString threadErrorText(const QString &text)
{
    if (isPresentableErrorText(text))
        return text.trimmed();
    return l10n::tr(QStringLiteral("Не удалось выполнить действие. Попробуйте ещё раз."));
}

std::vector<Json> mergeThreadComments(Json &loaded, std::vector<Json> &shown)
{
    // Insertion-ordered by id: a later entry replaces an earlier one's value
    // and keeps its place, so a shown copy wins over the loaded one. Only
    // the winners are moved out; what lost stays where it was, for its owner
    // to drop.
    struct Slot {
        // Points into `loaded` or `shown`. Neither container is resized while the slots live, so
        // the pointers hold until the values are moved out.
        Json *value;
        qint64 micros = 0;
    };
    std::vector<Slot> slots;
    QHash<QString, qsizetype> at;
    const qsizetype expected = (loaded.is_array() ? static_cast<qsizetype>(loaded.size()) : 0) + static_cast<qsizetype>(shown.size());
    slots.reserve(static_cast<std::size_t>(expected));
    at.reserve(expected);
    const auto enter = [&](Json &comment) {
        if (!comment.is_object())
            return;
        const QString id = commentIdOf(comment);
        if (id.isEmpty())
            return;
        const auto found = at.constFind(id);
        if (found != at.constEnd()) {
            // Only the pointer changes, the slot's place does not. With A and B loaded and B' and
            // C shown, the slots become A, B', C.
            slots[static_cast<std::size_t>(*found)].value = &comment;
            return;
        }
        at.insert(id, static_cast<qsizetype>(slots.size()));
        slots.push_back({&comment});
    };
    if (loaded.is_array())
        for (Json &comment : loaded)
            enter(comment);
    for (Json &comment : shown)
        enter(comment);
    // Times are read after the duplicates are settled, so the winning copy's "createdAt" decides
    // its place.
    for (Slot &slot : slots)
        slot.micros = createdMicros(*slot.value);
    // Stable, so equal times keep their order of entry. With A at 5, B' at 3 and C at 5 the result
    // is B', A, C.
    std::stable_sort(slots.begin(), slots.end(), [](const Slot &a, const Slot &b) { return a.micros < b.micros; });
    std::vector<Json> sorted;
    sorted.reserve(slots.size());
    for (Slot &slot : slots)
        sorted.push_back(std::move(*slot.value));
    return sorted;
}

std::vector<int> filterThreadComments(const std::vector<Json> &comments, const QString &search)
{
    // Trimmed first, so a query of spaces counts as blank and every index is returned. The indexes
    // come out ascending, in the list's own oldest-first order.
    const QString query = search.trimmed().toLower();
    std::vector<int> shown;
    shown.reserve(comments.size());
    for (int i = 0; i < static_cast<int>(comments.size()); ++i) {
        const Json &comment = comments[static_cast<std::size_t>(i)];
        if (query.isEmpty()) {
            shown.push_back(i);
            continue;
        }
        const Json *content = field(comment, "content");
        const QString text = content && !content->is_null() ? threadTextOf(*content) : QString();
        // The name searched is the one read from the comment itself, fallback word included, not a
        // name from the contact book.
        if (text.contains(query, Qt::CaseInsensitive)
            || commentDisplayName(field(comment, "sender")).contains(query, Qt::CaseInsensitive))
            shown.push_back(i);
    }
    return shown;
}

bool holdsComment(const std::vector<Json> &comments, const QString &id)
{
    return std::any_of(comments.begin(), comments.end(), [&](const Json &c) { return commentIdOf(c) == id; });
}

std::optional<QString> ThreadComments::applyLoad(Json result)
{
    // Checked before anything is merged, so a failed load leaves the shown comments untouched.
    if (const Json *error = field(result, "error"); error && !error->is_null())
        return threadTextOf(*error);
    Json loaded = result.is_object() && result.contains("comments") ? std::move(result["comments"]) : Json::array();
    // The current list is passed as `shown` and its values are moved out. That is fine because the
    // assignment replaces the whole vector at once.
    m_comments = mergeThreadComments(loaded, m_comments);
    return std::nullopt;
}

bool ThreadComments::addSent(const Json &comment)
{
    if (!comment.is_object())
        return false;
    const QString id = commentIdOf(comment);
    // The send's own answer and the live event may both bring the same comment. Whichever comes
    // second is turned away here, so it is neither doubled nor marked fresh again.
    if (id.isEmpty() || holdsComment(m_comments, id))
        return false;
    m_fresh.insert(id);
    std::vector<Json> next = m_comments;
    next.push_back(comment);
    m_comments = std::move(next);
    return true;
}

void ThreadComments::replaceComment(const Json &record)
{
    // A record without an id matches nothing, since the list holds no comment with an empty id.
    const QString id = commentIdOf(record);
    std::vector<Json> next = m_comments;
    for (Json &comment : next)
        if (commentIdOf(comment) == id)
            comment = record;
    m_comments = std::move(next);
}

void ThreadComments::removeComment(const QString &id) { m_comments = withoutComment(m_comments, id); }

void ThreadComments::setReactions(const QString &id, const Json *reactions)
{
    std::vector<Json> next = m_comments;
    for (Json &comment : next) {
        if (commentIdOf(comment) != id)
            continue;
        // A null pointer removes the key altogether instead of storing a null, so
        // commentReactionChips() finds no reactions.
        if (reactions)
            comment["reactions"] = *reactions;
        else
            comment.erase("reactions");
    }
    m_comments = std::move(next);
}

ThreadEventEffect ThreadComments::applyEvent(const Json &event, const QString &ownName)
{
    // The root id is the only test of whose event this is, so it comes before any field is read.
    if (!event.is_object() || idToString(field(event, "threadRootId")) != m_rootId)
        return ThreadEventEffect::none;
    const Json *typeValue = field(event, "type");
    const QString type = typeValue && typeValue->is_string() ? threadTextOf(*typeValue) : QString();
    const Json *comment = field(event, "comment");
    const Json *commentId = field(event, "commentId");
    if (type == u"comment")
        return comment && addSent(*comment) ? ThreadEventEffect::appended : ThreadEventEffect::none;
    if (type == u"edited") {
        if (!comment || !comment->is_object())
            return ThreadEventEffect::none;
        replaceComment(*comment);
        // Reported as changed even when no comment had that id; the caller then rebuilds the same
        // rows.
        return ThreadEventEffect::changed;
    }
    if (type == u"deleted") {
        if (!commentId || commentId->is_null())
            return ThreadEventEffect::none;
        removeComment(idToString(commentId));
        return ThreadEventEffect::changed;
    }
    if (type == u"reaction") {
        if (!commentId || commentId->is_null())
            return ThreadEventEffect::none;
        const Json *reactions = field(event, "reactions");
        setReactions(idToString(commentId), reactions && !reactions->is_null() ? reactions : nullptr);
        return ThreadEventEffect::changed;
    }
    if (type == u"typing_start" || type == u"typing_stop") {
        const Json *username = field(event, "username");
        const QString name = username && !username->is_null() ? threadTextOf(*username).trimmed() : QString();
        if (name.isEmpty())
            return ThreadEventEffect::none;
        if (type == u"typing_start") {
            // A repeated start reports none, which spares the screen a rebuild. The user's own
            // name is stopped here and so doesn't enter the set.
            if (name == ownName || m_typing.contains(name))
                return ThreadEventEffect::none;
            m_typing.insert(name);
        } else if (!m_typing.remove(name)) {
            return ThreadEventEffect::none;
        }
        return ThreadEventEffect::typing;
    }
    return ThreadEventEffect::none;
}

// Removing is the test: the first call for an id returns true and the next one false.
bool ThreadComments::takeFresh(const QString &id) { return !id.isEmpty() && m_fresh.remove(id); }

// The root id stays, so the same model can take a new load for the same thread.
void ThreadComments::clear()
{
    m_comments = {};
    m_fresh.clear();
    m_typing.clear();
}

QString threadTypingLine(const QSet<QString> &names)
{
    if (names.isEmpty())
        return {};
    if (names.size() == 1)
        return l10n::trFormat(QStringLiteral("{0} печатает…"), {*names.begin()});
    return l10n::trFormat(QStringLiteral("{0} участника печатают…"), {static_cast<int>(names.size())});
}

bool canDeleteComment(const QString &currentUserId, const Chat *chat, const Json &comment)
{
    // Must come first. A comment without a sender has an empty id, which would otherwise equal the
    // empty id of a signed-out user.
    if (currentUserId.isEmpty())
        return false;
    if (commentSenderIdOf(comment) == currentUserId)
        return true;
    // Without a chat the owner and admins are unknown, and only the author may delete.
    if (!chat)
        return false;
    if (chat->owner && chat->owner->id == currentUserId)
        return true;
    return std::any_of(chat->admins.begin(), chat->admins.end(),
                       [&](const UserPtr &admin) { return admin && admin->id == currentUserId; });
}

QStringList commentMenuEntries(const QString &currentUserId, const Chat *chat, const Json &comment)
{
    const Json *content = field(comment, "content");
    // Text of nothing but spaces counts as none, so such a comment offers neither copy nor edit.
    const bool hasText = content && !content->is_null() && !threadTextOf(*content).trimmed().isEmpty();
    const bool own = !currentUserId.isEmpty() && commentSenderIdOf(comment) == currentUserId;
    QStringList entries{QStringLiteral("reply")};
    if (hasText)
        entries << QStringLiteral("copy");
    // Editing belongs to the author alone: an admin looking at someone else's text gets reply,
    // copy and delete.
    if (own && hasText)
        entries << QStringLiteral("edit");
    if (canDeleteComment(currentUserId, chat, comment))
        entries << QStringLiteral("delete");
    return entries;
}

std::vector<CommentReactionChip> commentReactionChips(const Json &comment)
{
    std::vector<CommentReactionChip> chips;
    const Json *reactions = field(comment, "reactions");
    if (!reactions || !reactions->is_array())
        return chips;
    for (const Json &entry : *reactions) {
        if (!entry.is_object())
            continue;
        const Json *emoji = field(entry, "emoji");
        const QString text = emoji && !emoji->is_null() ? threadTextOf(*emoji) : QString();
        // Skipped entries shift the indexes. For an empty emoji followed by "🔥", the fire chip is
        // index 0. The "chip:" targets count in this result, so an index must be looked up here
        // and not in the raw "reactions".
        if (text.isEmpty())
            continue;
        const Json *users = field(entry, "users");
        const bool listed = users && users->is_array();
        // An entry whose "users" is not a list still gives a chip, with a count of 0 and nobody to
        // name.
        chips.push_back({text, listed ? static_cast<int>(users->size()) : 0, listed ? *users : Json::array()});
    }
    return chips;
}

QStringList threadReactionChoices()
{
    return {QStringLiteral("👍"), QStringLiteral("❤️"), QStringLiteral("😂"), QStringLiteral("🔥"),
            QStringLiteral("👏"), QStringLiteral("😮"), QStringLiteral("😢"), QStringLiteral("👎")};
}

} // namespace velmina
