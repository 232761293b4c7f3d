/*
 * Turns the raw call history into what the calls tab draws. CallHistoryProjection parses the
 * entries and sorts them newest first, and buildCallSections splits that order into today and
 * earlier and folds neighbouring calls into rows. Grouping depends on the sorted order, so it must
 * be given the projection's result or a filtered part of it in the same order. The remaining
 * functions read single entries for partner, status, time and search, and treat an absent key like
 * a null one.
 */
#include "state/calls/call_history_records.h"

#include "l10n/tr.h"

#include <QtCore/QTimeZone>

#include <algorithm>

namespace velmina {

namespace {

// The order is the preference: resolveCallPartner takes the first of these that names someone
// other than the account itself.
constexpr std::string_view kParticipantKeys[] = {"partner", "participant", "user", "caller", "receiver"};

// A static null gives valueOf something lasting to refer to when a key is absent.
const Json &nullJson()
{
    static const Json none;
    return none;
}

// Returns a reference into the entry or to the static null, so it must not outlive the entry.
// Anything that is not an object reads as having no keys.
const Json &valueOf(const Json &entry, std::string_view key)
{
    if (!entry.is_object())
        return nullJson();
    const auto found = entry.find(std::string(key));
    return found == entry.end() ? nullJson() : *found;
}

// The local zone's offset by quarter hour (zones change on quarter hours
// at the finest), asked of the system once per quarter within one build.
class LocalOffsets {
public:
    qint64 offsetSecondsAt(qint64 millis)
    {
        // Rounds down for instants before the epoch too: -1 gives (-1 - 899999) / 900000 = -1,
        // where plain division would give 0 and share a slot with the first quarter after it.
        const qint64 quarter = millis >= 0 ? millis / 900000 : (millis - 899999) / 900000;
        const auto found = m_byQuarter.constFind(quarter);
        if (found != m_byQuarter.cend())
            return found.value();
        const qint64 offset = m_zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(millis, Qt::UTC));
        m_byQuarter.insert(quarter, offset);
        return offset;
    }

private:
    // Read once: asking the C library's local time per call reads the
    // zone's file again each time.
    QTimeZone m_zone = QTimeZone::systemTimeZone();
    QHash<qint64, qint64> m_byQuarter;
};

// None when the key is absent, is not a string or does not parse; such a call stays in the list
// without a date.
std::optional<qint64> historyMillis(const Json &entry)
{
    const Json &value = valueOf(entry, "createdAt");
    if (!value.is_string())
        return std::nullopt;
    const std::optional<DateTimeUs> parsed = parseIsoDateTime(std::string_view(value.get_ref<const std::string &>()));
    if (!parsed)
        return std::nullopt;
    return parsed->millis();
}

std::optional<QDate> historyDay(const ParsedCallHistoryEntry &entry) { return entry.day; }

// The first value that, written as text and trimmed, is not empty.
QString firstNonEmpty(std::initializer_list<QString> values)
{
    for (const QString &value : values)
        if (const QString trimmed = value.trimmed(); !trimmed.isEmpty())
            return trimmed;
    return QString();
}

// Takes a null pointer as an object without keys, so resolveCallPartner can pass a participant or
// business profile it did not find.
QString textOfKey(const Json *object, std::string_view key)
{
    if (!object || !object->is_object())
        return QString();
    const Json &value = valueOf(*object, key);
    return value.is_null() ? QString() : textForm(value);
}

} // namespace

// The last result is returned again while list id, length and account are unchanged. The id
// reveals a load and the length a delete or clear, since those two keep the id. A change that
// altered entries but kept both would go unnoticed here.
ParsedCallHistory CallHistoryProjection::project(quint64 listId, std::shared_ptr<const Json> list,
                                                 const std::optional<QString> &ownUserId)
{
    const Json &history = *list;
    const qsizetype length = history.is_array() ? qsizetype(history.size()) : 0;
    if (m_lastId == listId && m_lastLength == length && m_lastKey == ownUserId)
        return m_lastResult;
    m_lastId = listId;
    m_lastLength = length;
    m_lastKey = ownUserId;
    std::vector<std::shared_ptr<const ParsedCallHistoryEntry>> parsed;
    LocalOffsets offsets;
    if (history.is_array()) {
        parsed.reserve(history.size());
        for (const Json &element : history)
            if (element.is_object()) {
                // Each entry holds the shared list as well, which keeps the JSON element alive
                // after the history has moved to another one.
                ParsedCallHistoryEntry one{.list = list, .entry = element};
                if (const std::optional<qint64> millis = historyMillis(element)) {
                    const qint64 offset = offsets.offsetSecondsAt(*millis);
                    // The instant at its local offset: what the rows show.
                    one.createdAt = QDateTime::fromMSecsSinceEpoch(*millis, Qt::OffsetFromUTC, int(offset));
                    // Shifting the instant by the offset and reading it as UTC gives the local
                    // calendar day: 22:30 UTC at an offset of 10800 seconds becomes 01:30, so the
                    // day is the next one.
                    one.day = QDateTime::fromMSecsSinceEpoch(*millis + offset * 1000, Qt::UTC).date();
                    one.sortMillis = *millis;
                }
                parsed.push_back(std::make_shared<const ParsedCallHistoryEntry>(std::move(one)));
            }
    }
    // No time sorts as the epoch's first instant, after every dated call.
    const auto key = [](const std::shared_ptr<const ParsedCallHistoryEntry> &e) { return e->sortMillis; };
    // Newest first; the stable sort leaves calls with equal times, and those without any, in the
    // order the server sent them.
    std::stable_sort(parsed.begin(), parsed.end(), [&](const auto &a, const auto &b) { return key(a) > key(b); });
    m_lastResult = std::make_shared<const std::vector<std::shared_ptr<const ParsedCallHistoryEntry>>>(std::move(parsed));
    return m_lastResult;
}

// Identifies calls that may share a row by partner or else chat, type and direction, such as
// "42|video|true". An empty key means neither id was found, and groupCallRows then leaves the call
// on its own. An absent type is written as "null", so it does not group with an explicit "voice".
QString callGroupKey(const Json &entry)
{
    const Json &partner = valueOf(entry, "partner");
    QString id;
    if (partner.is_object())
        id = idToString(partner);
    if (id.isEmpty())
        id = idToString(valueOf(entry, "chatId"));
    if (id.isEmpty())
        return QString();
    const Json &type = valueOf(entry, "callType");
    return id + u'|' + (type.is_null() ? QStringLiteral("null") : textForm(type)) + u'|' +
           (callIsOutgoing(entry) ? QStringLiteral("true") : QStringLiteral("false"));
}

// Folds only neighbours. Calls A, A, B, A on one day give three rows, A with two entries, then B,
// then A again, so the rows keep the order of time.
std::vector<CallHistoryRow> groupCallRows(const std::vector<std::shared_ptr<const ParsedCallHistoryEntry>> &entries)
{
    std::vector<CallHistoryRow> rows;
    CallHistoryRow open;
    QString openKey;
    const auto close = [&] {
        if (!open.entries.empty())
            rows.push_back(std::move(open));
        // The row was just moved from, so it is reset before new entries go into it.
        open = {};
    };
    for (const auto &entry : entries) {
        const QString key = callGroupKey(entry->entry);
        const std::optional<QDate> day = historyDay(*entry);
        // A call without a key or a day never joins a row. Comparing with the row's first entry is
        // enough, because every later one had to match that day to get in.
        const bool joins = !open.entries.empty() && !key.isEmpty() && key == openKey && day &&
                           historyDay(*open.entries.front()) == day;
        if (!joins) {
            close();
            openKey = key;
        }
        open.entries.push_back(entry);
    }
    close();
    return rows;
}

std::vector<CallHistoryRow> buildCallSections(const std::vector<std::shared_ptr<const ParsedCallHistoryEntry>> &entries,
                                              const QDateTime &now)
{
    const QDate today = now.toLocalTime().date();
    std::vector<std::shared_ptr<const ParsedCallHistoryEntry>> todays;
    std::vector<std::shared_ptr<const ParsedCallHistoryEntry>> earlier;
    // A call without a day does not equal today and so lands in the earlier part.
    for (const auto &entry : entries)
        (historyDay(*entry) == today ? todays : earlier).push_back(entry);
    std::vector<CallHistoryRow> rows;
    const auto section = [&](const QString &title, const auto &part) {
        if (part.empty())
            return;
        // The heading is a row with a title and no entries; code that reads a row's first entry
        // has to tell the two apart.
        rows.push_back({.title = title});
        for (CallHistoryRow &row : groupCallRows(part))
            rows.push_back(std::move(row));
    };
    section(l10n::tr(QStringLiteral("Сегодня")), todays);
    section(l10n::tr(QStringLiteral("Ранее")), earlier);
    return rows;
}

// The first key present decides, even when its value gives an empty id; later keys are not tried.
// A value that is not an object is read as the id itself.
QString callParticipantId(const Json &value)
{
    if (value.is_object()) {
        for (const std::string_view key : {"_id", "id", "userId", "user"})
            if (value.contains(std::string(key)))
                return idToString(value[std::string(key)]);
        return QString();
    }
    return idToString(value);
}

// Pieces the partner together from the entry's participant objects, the private chat's other
// member and the saved contact. The participant is chosen first because its id, or failing that
// the member's, is what finds the contact. Name and avatar are then picked separately, each by its
// own order of preference, so they can come from different sources.
ResolvedCallPartner resolveCallPartner(const Json &entry, const std::optional<QString> &ownUserId,
                                       const QHash<QString, UserPtr> &contactsById,
                                       const std::function<ChatPtr(const QString &)> &chatById)
{
    const QString own = ownUserId.value_or(QString());
    std::vector<const Json *> candidates;
    for (const std::string_view key : kParticipantKeys)
        if (const Json &value = valueOf(entry, key); value.is_object())
            candidates.push_back(&value);
    const Json *participant = nullptr;
    for (const Json *candidate : candidates) {
        const QString id = callParticipantId(*candidate);
        if (!id.isEmpty() && id != own) {
            participant = candidate;
            break;
        }
    }
    // When each candidate is the account itself or has no id, the first still serves, so that its
    // name and picture are not lost.
    if (!participant && !candidates.empty())
        participant = candidates.front();

    UserPtr member;
    // Only a private chat can stand in for the partner; in any other type the first member who is
    // not this account need not be the one who called. An empty chatById skips this step.
    if (const QString chatId = idToString(valueOf(entry, "chatId")); !chatId.isEmpty() && chatById)
        if (const ChatPtr chat = chatById(chatId); chat && chat->type == u"private")
            for (const UserPtr &user : chat->participants)
                if (user && user->id != own) {
                    member = user;
                    break;
                }

    QString partnerId = participant ? callParticipantId(*participant) : QString();
    if (partnerId.isEmpty() && member)
        partnerId = member->id;
    const UserPtr contact = partnerId.isEmpty() ? UserPtr() : contactsById.value(partnerId);

    // Both the account type and an enabled profile are required before company name and logo
    // count. The pointer outlives the if because valueOf returned a reference into the entry, not
    // a copy.
    const Json *business = nullptr;
    if (participant && textOfKey(participant, "accountType") == u"business")
        if (const Json &profile = valueOf(*participant, "businessProfile");
            profile.is_object() && readFlag(profile, {"enabled"}))
            business = &profile;
    const QString company = textOfKey(business, "companyName").trimmed();
    const QString logo = textOfKey(business, "logo").trimmed();

    ResolvedCallPartner partner;
    // One source is enough here, so a contact marked as business counts even when the entry
    // carries no business profile.
    partner.isBusiness = (contact && contact->isBusiness()) || business || (member && member->isBusiness());
    // The contact's name wins over everything the entry says; a blank one is passed over. With no
    // contact, a company "Acme" is taken before the participant's username, and the entry's own
    // "contactName" comes last.
    partner.name = firstNonEmpty({contact ? contact->username : QString(), company,
                                  textOfKey(participant, "username"), textOfKey(participant, "displayName"),
                                  textOfKey(participant, "name"), textOfKey(participant, "fullName"),
                                  member ? member->nameOrCompany() : QString(),
                                  textOfKey(&entry, "contactName")});
    if (partner.name.isEmpty()) {
        partner.name = l10n::tr(QStringLiteral("Контакт"));
        // Lets callers tell the placeholder from a partner who really has that name.
        partner.nameless = true;
    }
    const QString avatar = firstNonEmpty(
        {contact ? contact->avatar.value_or(QString()) : QString(), logo, textOfKey(participant, "avatar"),
         textOfKey(participant, "avatarUrl"), textOfKey(participant, "photo"), textOfKey(participant, "photoUrl"),
         textOfKey(participant, "image"), textOfKey(participant, "profilePicture"),
         member ? member->effectiveAvatarUrl().value_or(QString()) : QString(), textOfKey(&entry, "contactAvatar")});
    // Avatar and id stay unset instead of becoming empty strings, so having a value means there is
    // one.
    if (!avatar.isEmpty())
        partner.avatar = avatar;
    if (!partnerId.isEmpty())
        partner.userId = partnerId;
    return partner;
}

// An absent type reads as voice here, unlike in callGroupKey, which keeps the two apart.
QString callTypeOf(const Json &entry)
{
    const Json &type = valueOf(entry, "callType");
    return type.is_null() ? QStringLiteral("voice") : textForm(type);
}

bool callIsOutgoing(const Json &entry) { return readFlag(entry, {"isOutgoing"}); }
// Missed is itself a value of the type, so a missed call never counts as video, whatever kind of
// call it was.
bool callIsMissed(const Json &entry) { return callTypeOf(entry) == u"missed"; }
bool callIsVideo(const Json &entry) { return callTypeOf(entry) == u"video"; }

// The count appears from two calls on: three calls give the name followed by "(3)".
QString callRowTitle(const CallHistoryRow &row, const ResolvedCallPartner &partner)
{
    if (row.entries.size() >= 2)
        return partner.name + QStringLiteral(" (") + QString::number(row.entries.size()) + u')';
    return partner.name;
}

// Missed is tested first and hides the direction, so a missed outgoing call is also labelled as
// missed.
QString callStatusLabel(const Json &entry)
{
    if (callIsMissed(entry))
        return l10n::tr(QStringLiteral("Пропущенный"));
    return callIsOutgoing(entry) ? l10n::tr(QStringLiteral("Исходящий")) : l10n::tr(QStringLiteral("Входящий"));
}

// The row must hold at least one entry, which section headings do not. The duration is added for a
// single call only, since in a group it would be that of the first entry alone.
QString callStatusLine(const CallHistoryRow &row)
{
    const Json &entry = row.first().entry;
    QString line = callStatusLabel(entry);
    if (row.entries.size() == 1)
        if (const Json &duration = valueOf(entry, "duration"); !duration.is_null())
            if (const QString text = textForm(duration); !text.isEmpty())
                line += QStringLiteral(" · ") + text;
    return line;
}

QString formatCallTime(const QDateTime &time, const QDateTime &now)
{
    const QDateTime t = time.toLocalTime();
    const QString hm = t.toString(QStringLiteral("HH:mm"));
    // Julian days count calendar days, not spans of 24 hours: a call at 23:59 seen at 00:01 is one
    // day old and reads as yesterday. A time on a later day gives a negative number and falls
    // through to the dated forms.
    const qint64 days = now.toLocalTime().date().toJulianDay() - t.date().toJulianDay();
    if (days == 0)
        return hm;
    if (days == 1)
        return l10n::trFormat(QStringLiteral("Вчера · {0}"), {hm});
    if (t.date().year() != now.toLocalTime().date().year())
        return t.toString(QStringLiteral("dd.MM.yyyy · HH:mm"));
    return t.toString(QStringLiteral("dd.MM")) + QStringLiteral(" · ") + hm;
}

// Picks the Russian plural form: 1 and 21 take the first, 2 to 4 and 22 the last, 5 and 11 to 14
// the middle one.
QString recordsWord(qint64 count)
{
    // Adding the modulus before the second remainder keeps negative counts in range: -1 gives 9.
    const qint64 r10 = ((count % 10) + 10) % 10;
    const qint64 r100 = ((count % 100) + 100) % 100;
    if (r10 == 1 && r100 != 11)
        return l10n::tr(QStringLiteral("запись"));
    // 11 passes the test above because of its last two digits and is caught here by r10 < 2; 12 to
    // 14 need their own check, as their last digit alone would give the wrong form.
    if (r10 < 2 || r10 > 4 || (r100 >= 12 && r100 <= 14))
        return l10n::tr(QStringLiteral("записей"));
    return l10n::tr(QStringLiteral("записи"));
}

// The query is expected in lower case already, because the name and type are lowered here and the
// query is not. An empty one matches every call.
bool callMatchesQuery(const ParsedCallHistoryEntry &entry, const ResolvedCallPartner &partner, const QString &query)
{
    if (query.isEmpty())
        return true;
    if (partner.name.toLower().contains(query))
        return true;
    // The type is matched as the server's own word, and a call without one is not found by
    // "voice", although callTypeOf would call it that.
    const Json &type = valueOf(entry.entry, "callType");
    if (!type.is_null() && textForm(type).toLower().contains(query))
        return true;
    const QString direction = callIsOutgoing(entry.entry) ? l10n::tr(QStringLiteral("исходящий"))
                                                          : l10n::tr(QStringLiteral("входящий"));
    return direction.contains(query);
}

} // namespace velmina
