#pragma once

// The assistant "ОРВЕН AI" on the shared state: opening (or making) its chat,
// asking it to answer one of its messages again, and turning the server's
// refusal of a send because the assistant's request limit is used up into a
// notice inside the chat that exists only on this device.

#include "state/chat_actions/chat_actions.h"
#include "state/state_area.h"

#include <optional>

namespace velmina {

class AssistantState final : public StateArea {
public:
    static constexpr int kMinWindowMinutes = 1;
    static constexpr int kMaxWindowMinutes = 1440;
    static constexpr double kDefaultWindowHours = 3;

    explicit AssistantState(AppState &state) : StateArea(state) {}

    // The chat's id, or the text why it could not be opened. An answer that
    // comes back after the account changed writes nothing.
    QCoro::Task<OpenChatResult> openAiChat();
    // None when the server took the request.
    QCoro::Task<std::optional<QString>> regenerateAiAnswer(QString messageId);
    // True when the text was the assistant chat's limit refusal and a notice
    // now stands in that chat; false for anything else, stored nothing.
    bool parseAiLimit(const QString &chatId, const QString &errorText);

    // The refusal's window in minutes (1..1440); 3 h when it names none or
    // names one that does not read as a number.
    static int limitWindowMinutes(const QString &refusal);
    // The window as the refusal names it, in hours; none without one.
    static std::optional<double> namedWindowHours(const QString &refusal);
};

} // namespace velmina
