#pragma once

// Small pieces of the chat domain that several screens share.

#include "models/chat.h"
#include "utils/json.h"

#include <functional>
#include <optional>
#include <vector>

namespace velmina {

// The reply keyboard a bot shows under the composer: walking the chat's
// messages (JSON, oldest first) from the newest, the first markup that
// removes the keyboard, or the first keyboard sent by someone other than the
// signed-in user.
std::optional<Json> activeBotReplyKeyboard(const Json &messages, const std::optional<QString> &userId);

// The user's own channels among the chats, by name in lower case.
std::vector<ChatPtr> profileChannelsOf(const std::vector<ChatPtr> &chats, const QString &userId);

// A birthday as the chat info screen shows it.
struct BirthdayDateDisplay {
    QString text{};     // day, month name in the genitive, year
    int daysUntil = 0;  // whole days until the next birthday
};

// A value a screen keeps across rebuilds, made again only when asked to or
// when its key changes.
template <typename T, typename Key>
class RetainedRouteSnapshot {
public:
    const T &viewModel(bool force, const std::function<T()> &build, const Key &key)
    {
        if (!m_value || force || !(key == m_key)) {
            m_value = build();
            m_key = key;
        }
        return *m_value;
    }
    bool hasValue() const { return m_value.has_value(); }
    const Key &key() const { return m_key; }

private:
    std::optional<T> m_value;
    Key m_key{};
};

} // namespace velmina
