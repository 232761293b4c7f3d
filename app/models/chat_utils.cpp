/*
 * Picks out of a chat's messages the reply keyboard that applies now, and out of a chat list the
 * channels one user owns. Both functions work on the data passed in and keep no state.
 */
#include "models/chat_utils.h"

#include "utils/text_rules.h"

#include <algorithm>

namespace velmina {

std::optional<Json> activeBotReplyKeyboard(const Json &messages, const std::optional<QString> &userId)
{
    if (!messages.is_array())
        return std::nullopt;
    for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
        const Json *markup = readObject(*it, {"replyMarkup"});
        if (!markup)
            continue;
        // Returned whoever sent it and not as an empty result, so the caller can tell "keyboard
        // removed" from "no keyboard found". Older keyboards are no longer looked at.
        if (readFlag(*markup, {"removeKeyboard"}))
            return *markup;
        const Json *keyboard = readArray(*markup, {"keyboard"});
        if (!keyboard || keyboard->empty())
            continue;
        const Json *sender = readObject(*it, {"sender"});
        const std::optional<QString> senderId = sender ? readOptionalText(*sender, {"_id"}) : std::nullopt;
        // Without the test for a missing userId, a missing sender id would compare equal to it and
        // the keyboard would be skipped.
        if (!userId || senderId != userId)
            return *markup;
    }
    return std::nullopt;
}

std::vector<ChatPtr> profileChannelsOf(const std::vector<ChatPtr> &chats, const QString &userId)
{
    const QString owner = trimText(userId);
    std::vector<std::pair<QString, ChatPtr>> channels;
    // Keeps an empty user id from matching an owner whose id is empty too.
    if (owner.isEmpty())
        return {};
    for (const ChatPtr &chat : chats)
        if (chat->type == QLatin1String("channel") && chat->owner && chat->owner->id == owner)
            channels.emplace_back(chat->name.value_or(QString()).toLower(), chat);
    // Stable, so channels with equal lower-case names keep their order from the input; channels
    // without a name sort first.
    std::stable_sort(channels.begin(), channels.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<ChatPtr> sorted;
    sorted.reserve(channels.size());
    for (auto &[name, chat] : channels)
        sorted.push_back(std::move(chat));
    return sorted;
}

} // namespace velmina
