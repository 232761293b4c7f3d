/*
 * Merges a chat's participants with the server's member list into JSON entries and filters them by
 * a typed query. rebuild must run before search: it fills the entries and, in step with them, the
 * lower-case texts that search reads by the same index. Unchanged inputs leave both as they are.
 */
#include "models/chat_member_search_index.h"

#include "utils/text_rules.h"

#include <QtCore/QHash>

namespace velmina {

void ChatMemberSearchIndex::rebuild(const QString &chatId, const std::vector<UserPtr> &participants, const Json &members)
{
    if (m_built && chatId == m_chatId && participants == m_participants && members == m_members)
        return;
    m_built = true;
    m_chatId = chatId;
    m_participants = participants;
    m_members = members;
    m_entries.clear();
    m_searchTexts.clear();

    QHash<QString, Json> participantJson;
    for (const UserPtr &participant : participants)
        participantJson.insert(participant->id, participant->toJson());

    // An empty array still counts as a member list and gives no entries; the participants alone
    // are used only when the value is not an array.
    if (members.is_array()) {
        QHash<QString, std::size_t> slotOfId;
        for (const Json &member : members) {
            const QString id = idToString(member);
            if (id.isEmpty())
                continue;
            // A member who is not among the participants starts from an empty object and has just
            // its own keys.
            Json entry = participantJson.value(id, Json::object());
            if (member.is_object())
                for (const auto &[key, value] : member.items())
                    entry[key] = value;
            // Set after the overlay, so that "_id" ends up as the text id used for matching,
            // whatever form the member gave it in.
            entry["_id"] = toStd(id);
            if (const auto slot = slotOfId.constFind(id); slot != slotOfId.cend()) {
                // A repeated id replaces the earlier entry in its place: for ids a, b, a the
                // result is a, b with the data of the last a.
                m_entries[*slot] = std::move(entry);
            } else {
                slotOfId.insert(id, m_entries.size());
                m_entries.push_back(std::move(entry));
            }
        }
    } else {
        for (const UserPtr &participant : participants)
            m_entries.push_back(participant->toJson());
    }

    m_searchTexts.reserve(m_entries.size());
    for (const Json &entry : m_entries) {
        QStringList texts;
        for (const char *key : {"username", "displayName", "handle", "numericId"})
            if (const Json *value = field(entry, key))
                texts.append(textForm(*value).toLower());
        m_searchTexts.push_back(std::move(texts));
    }
}

std::vector<Json> ChatMemberSearchIndex::search(const QString &query) const
{
    QString needle = trimText(query).toLower();
    // Just one marker goes: "@Bob" searches for "bob", "@@bob" for "@bob", and a lone "@" becomes
    // empty and returns all entries.
    if (needle.startsWith(u'@') || needle.startsWith(u'#'))
        needle.remove(0, 1);
    if (needle.isEmpty())
        return m_entries;
    std::vector<Json> found;
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        for (const QString &text : m_searchTexts[i])
            if (text.contains(needle)) {
                found.push_back(m_entries[i]);
                // One matching text is enough; going on would add the same entry twice when two of
                // its texts match.
                break;
            }
    return found;
}

} // namespace velmina
