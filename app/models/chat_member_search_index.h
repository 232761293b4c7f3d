#pragma once

// The member search of a chat's info screen: the chat's participants merged
// with the member list the server sent, each entry searchable by its name,
// display name, handle and numeric id.

#include "models/user.h"
#include "utils/json.h"

#include <vector>

namespace velmina {

class ChatMemberSearchIndex {
public:
    // Builds the entries again unless the chat and both inputs are the same
    // as last time (the participants compared by identity). A member list
    // gives one entry per member id, the participant's data overlaid with the
    // member's own keys; anything else gives the participants alone.
    void rebuild(const QString &chatId, const std::vector<UserPtr> &participants, const Json &members);

    // Entries whose texts contain the query, trimmed, in lower case and
    // without one leading "@" or "#"; all entries for an empty query.
    std::vector<Json> search(const QString &query) const;

    const std::vector<Json> &entries() const { return m_entries; }

private:
    bool m_built = false;
    QString m_chatId;
    std::vector<UserPtr> m_participants;
    Json m_members;
    std::vector<Json> m_entries;
    std::vector<QStringList> m_searchTexts; // one list per entry, lower case
};

} // namespace velmina
