/*
 * Opens the assistant's chat, asks for an answer to be made again, and turns a used-up limit into
 * a local message. Both requests take a WaitGuard first and await the server through it;
 * StaleAnswer passes on to the caller, while other exceptions become a text for the user. The
 * limit path waits for nothing: parseAiLimit recognises the refusal, limitWindowMinutes turns its
 * hours into minutes, and the finished notice goes to ChatsState::storeMessage.
 */
#include "state/assistant/assistant_state.h"

#include "api/velmina_api.h"
#include "l10n/tr.h"
#include "models/message.h"
#include "state/chats/chats_state.h"
#include "utils/async.h"

#include <QtCore/QRegularExpression>
#include <cmath>

namespace velmina {

namespace {

QString unavailable() { return l10n::tr(QStringLiteral("ОРВЕН AI недоступен")); }
QString regenerateFailed() { return l10n::tr(QStringLiteral("Не удалось перегенерировать ответ")); }

// The first participant with the assistant's role, or null when the chat lists none; null entries
// and members without a role are passed over.
UserPtr assistantOf(const Chat &chat)
{
    for (const UserPtr &member : chat.participants)
        if (member && member->role.value_or(QString()) == u"velmina_ai")
            return member;
    return nullptr;
}

} // namespace

QCoro::Task<OpenChatResult> AssistantState::openAiChat()
{
    // The chat belongs to the account that asked: another one's list never
    // takes it.
    const WaitGuard noted = guard();
    try {
        QCoro::Task<ResultMap> creating = api().createChat({}, QStringLiteral("velmina_ai"));
        const ResultMap result = co_await noted.waitFor(std::move(creating));
        // A success without a `chat` field counts as a failure too and ends at the error text
        // below.
        if (result.success() && field(result.json(), "chat")) {
            const std::optional<Json> map = ChatsState::chatFromResponse(result.json());
            if (!map)
                co_return OpenChatResult{.error = l10n::tr(QStringLiteral("Неверный формат чата ОРВЕН AI от сервера"))};
            ChatsState &chats = state().chats();
            const QString mapId = idToString(field(*map, {"_id", "id"}));
            // The removal mark is lifted before the merge and the list refresh, so neither meets a
            // chat still marked as removed.
            chats.unmarkRemoved(mapId);
            const ChatPtr merged = chats.mergeChatMap(*map);
            spawnDetached(chats.refreshChats());
            // The merged chat's id wins; the id from the answer stands in when the merge gave null
            // or a chat without an id.
            const QString id = merged && !merged->id.isEmpty() ? merged->id : mapId;
            if (id.isEmpty())
                co_return OpenChatResult{};
            co_return OpenChatResult{.chatId = id};
        }
        co_return OpenChatResult{.error = readOptionalText(result.json(), {"error"}).value_or(unavailable())};
    } catch (const StaleAnswer &) {
        // Caught ahead of the catch-all, which would turn an account switch into an error text.
        throw;
    } catch (...) {
        co_return OpenChatResult{.error = describeRequestError(nullptr)};
    }
}

QCoro::Task<std::optional<QString>> AssistantState::regenerateAiAnswer(QString messageId)
{
    const WaitGuard noted = guard();
    try {
        QCoro::Task<ResultMap> asking = api().regenerateAiMessage(messageId);
        const ResultMap result = co_await noted.waitFor(std::move(asking));
        if (result.success())
            co_return std::nullopt;
        // None already means success here, so a refusal without a text of its own must get the
        // fallback.
        co_return readOptionalText(result.json(), {"error"}).value_or(regenerateFailed());
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
        co_return describeRequestError(nullptr, l10n::tr(QStringLiteral("Не удалось выполнить действие. Повторите попытку.")));
    }
}

std::optional<double> AssistantState::namedWindowHours(const QString &refusal)
{
    // The server's refusal, read for its hours, not shown.
    static const QRegularExpression pattern(QStringLiteral("за\\s+([0-9]+(?:[.,][0-9]+)?)\\s*ч"),
                                            QRegularExpression::CaseInsensitiveOption |
                                                QRegularExpression::UseUnicodePropertiesOption);
    // The match ends at the letter ч, so "за 3 ч" and "за 3 часа" both give 3. For "за 1,5 ч" the
    // captured "1,5" becomes "1.5" before the conversion, which accepts only a dot.
    const QRegularExpressionMatch match = pattern.match(refusal);
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const double hours = match.captured(1).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    // A run of digits too long for a number reads as no window at all.
    if (!ok || !std::isfinite(hours))
        return std::nullopt;
    return hours;
}

int AssistantState::limitWindowMinutes(const QString &refusal)
{
    // 1.5 hours give 90 minutes and no named window gives 180; 0 hours are raised to 1 minute and
    // 48 hours are cut from 2880 to 1440.
    const double hours = namedWindowHours(refusal).value_or(kDefaultWindowHours);
    // Clamped before the conversion so that no window overflows an int.
    const double minutes = std::clamp(std::round(hours * 60), double(kMinWindowMinutes), double(kMaxWindowMinutes));
    return static_cast<int>(minutes);
}

bool AssistantState::parseAiLimit(const QString &chatId, const QString &errorText)
{
    const ChatPtr chat = state().chats().chatById(chatId);
    if (!chat || chat->type != u"velmina_ai")
        return false;
    // Only the comparison uses lower case; the notice keeps the server's own spelling.
    const QString text = errorText.trimmed();
    // The server's refusal, matched, not shown.
    if (!text.toLower().startsWith(QStringLiteral("лимит ии исчерпан")))
        return false;
    const int minutes = limitWindowMinutes(text);
    // One clock reading in microseconds serves the id, the reset time and the creation time. A
    // window of 180 minutes puts the reset 10,800,000 ms after now / 1000.
    const std::int64_t now = clock().nowMicros();
    const QDateTime resetAt = QDateTime::fromMSecsSinceEpoch(now / 1000 + qint64(minutes) * 60000).toLocalTime();
    Message notice;
    notice.id = QStringLiteral("local_ai_limit_") + QString::number(now);
    notice.chatId = chat->id;
    // May be null, see assistantOf.
    notice.sender = assistantOf(*chat);
    notice.content = text;
    notice.type = QStringLiteral("text");
    // 1000 microseconds, so the notice is dated one millisecond after the clock reading.
    notice.createdAt = DateTimeUs::fromMicros(now + 1000);
    notice.isRead = true;
    notice.deliveryState = LocalDeliveryState::sent;
    notice.madeLocally = true;
    // The window is stored after clamping and divided as a double: 90 minutes are kept as 1.5
    // hours.
    notice.systemMeta = Json{{"aiLimit", true},
                             {"resetAt", resetAt.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")).toStdString()},
                             {"windowHours", minutes / 60.0}};
    state().chats().storeMessage(Message::make(std::move(notice)));
    return true;
}

} // namespace velmina
