#pragma once

// The rules of the assistant's chat that its views read: the welcome panel's
// greeting, headlines and prompts; which answer is typed in; the thinking
// bubble's title and anchor; and the limit card's details and texts.

#include "ui/bubbles/assistant_answer_rules.h"
#include "utils/clock.h"
#include "utils/json.h"

#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QString>
#include <optional>

namespace velmina {

struct Message;

// ---- the welcome panel
// By the local hour: morning 5–11, day 12–17, evening 18–22, night otherwise.
QString aiGreeting(int hour);
struct AiWelcomePrompt {
    const char *title;
    const char *subtitle;
    const char *prompt; // put into the composer as it is, trailing blank too
    char32_t icon;
};
const QList<AiWelcomePrompt> &aiWelcomePrompts();
// The four headlines, each with a line break; the panel changes them every
// 4 s unless motion is reduced.
const QList<const char *> &aiHeadlines();
inline constexpr Duration kAiHeadlineEvery = std::chrono::seconds(4);

// ---- the typed-in answer
// The newest text answer not sent by the user (from the newest end), when it
// should be typed in now: not played yet and under 10 s old.
struct AiAnswerFacts {
    QString id;
    QString senderId;
    QString type;
    qint64 createdAtMicros = 0;
};
std::optional<QString> aiTypewriterCandidate(const QList<AiAnswerFacts> &newestFirst, const QString &ownUserId,
                                             qint64 nowMicros);

// ---- the thinking bubble
QString aiThinkingTitle(const QString &label);
// Follows the chat's activity: the newest incoming message when it starts is
// its anchor, and a newer one hides the bubble even while the activity lasts.
class AiThinkingAnchor {
public:
    // Whether the bubble shows for this state of the chat.
    bool update(bool activityVisible, const std::optional<QString> &lastIncomingId);

private:
    bool m_wasVisible = false;
    std::optional<QString> m_anchor;
};

// ---- the limit card (its details and texts are the bubbles' rules)
// None when the message is no limit notice.
std::optional<AiLimitDetails> parseAiLimitDetails(const Json &message, const QDateTime &now);
// The quick look before a parse: the notice's words or its flag.
bool isAiLimitNotice(const Message &message);

} // namespace velmina
