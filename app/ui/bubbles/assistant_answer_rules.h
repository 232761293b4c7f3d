#pragma once

// The rules the assistant's answers follow in their bubbles: what an action
// block's card says and shows, when its icon pulses, how the change summary
// lays out its figures, and how a fresh answer is typed in.

#include "models/message_text_presentation.h"
#include "theme/velmina_icons.h"
#include "utils/clock.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <optional>

namespace velmina {

// ---- action blocks
struct AiActionLook {
    QString prefix; // translated: "Работа с файлом", "Команда", "Поиск", "Действие"
    VelminaIcon icon;
};
// By the kind in lower case; the first of file, command, search wins.
AiActionLook aiActionLook(const QString &kind);
// The card's one-line label: the prefix, a blank and the title.
QString aiActionLabel(const AiAction &action);
// A running block's icon pulses only while effects are allowed and the
// platform does not ask for reduced motion.
bool aiActionPulses(const AiAction &action, bool effectsAllowed, bool reducedMotion);
// The icon's opacity at a moment of the pulse: 0.4..1.0, 1.5 s each way on
// an ease-in-out curve; fully opaque when it does not pulse.
double aiActionPulseOpacity(Duration sinceStart, bool pulses);
// Only a block with details opens them.
inline bool aiActionExpandable(const AiAction &action) { return !action.payload.isEmpty(); }

// ---- the change summary
// The three figures share one row from 300 px on while 14 px text is at most
// 20 px high; below that they stack.
bool diffSummaryInOneRow(double width, double textScale);

// ---- the limit card
struct AiLimitDetails {
    std::optional<int> used; // absent without the numbers or when they do not fit
    QString kind;            // "текстовых" or "голосовых"
    double windowHours = 3;
    QDateTime resetAt;       // local
    bool operator==(const AiLimitDetails &) const = default;
};
QString aiLimitResetText(Duration remaining);
QString aiLimitResetMomentText(const QDateTime &resetAt, const QDateTime &now);
// The share of the window gone: 0..1.
double aiLimitProgress(const AiLimitDetails &details, const QDateTime &now);
QString aiLimitBody(const AiLimitDetails &details);
inline constexpr Duration kAiLimitTick = std::chrono::seconds(30);

// ---- typing in a fresh answer
namespace typewriter {
inline constexpr Duration kPerCodePoint = std::chrono::milliseconds(14);
inline constexpr Duration kShortest = std::chrono::milliseconds(360);
inline constexpr Duration kLongest = std::chrono::milliseconds(1450);
// An answer older than this when the chat shows it appears whole.
inline constexpr Duration kFreshFor = std::chrono::seconds(10);
inline constexpr char16_t kCursor = u'▍';

qsizetype codePointCount(const QString &text);
Duration duration(qsizetype codePoints);
// The code points shown after `elapsed` (ease-out cubic), never a split one.
qsizetype shownCodePoints(qsizetype codePoints, Duration elapsed);
// The text shown after `elapsed`, with the cursor until the end.
QString shownText(const QString &content, Duration elapsed);
bool finished(const QString &content, Duration elapsed);
} // namespace typewriter

} // namespace velmina
