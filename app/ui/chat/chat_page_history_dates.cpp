// Going to a day: the first message of a day picked in the dates sheet or
// on the date scrubber, and the server's message of a day picked in the
// calendar. All of them end in bringMessageIntoView.

#include "ui/chat/chat_page_history.h"

#include "state/app_state.h"
#include "state/media/media_state.h"
#include "ui/chat/chat_days.h"

namespace velmina {

QCoro::Task<> ChatPageHistory::jumpToDay(QDate day)
{
    if (m_disposed)
        co_return;
    const std::weak_ptr<bool> self = m_alive;
    const QString chatId = m_seams.chatId();
    const std::function<bool()> current = m_seams.noteCurrent();
    // The sheet lists what the page shows, echoes too: their rows are there.
    std::optional<QString> id = firstMessageOfDay(*m_seams.messages(), day, false);
    if (!id) {
        auto asking = m_state.media().jumpToDate(chatId, day);
        id = co_await std::move(asking);
        if (self.expired() || m_disposed || !current())
            co_return;
    }
    if (!id || id->isEmpty())
        co_return;
    auto bringing = bringMessageIntoView(*id);
    co_await std::move(bringing);
}

QCoro::Task<> ChatPageHistory::pickScrubberDay(QDate day, std::shared_ptr<const std::vector<MessagePtr>> shown)
{
    // Only what the page holds: an echo has no place on the server yet, and
    // a day without a held message asks nobody.
    const std::optional<QString> id = shown ? firstMessageOfDay(*shown, day, true) : std::nullopt;
    if (m_disposed || !id)
        co_return;
    auto bringing = bringMessageIntoView(*id);
    co_await std::move(bringing);
}

QCoro::Task<std::optional<QString>> ChatPageHistory::messageOfDate(QDate day)
{
    if (m_disposed)
        co_return std::nullopt;
    const std::weak_ptr<bool> self = m_alive;
    const std::function<bool()> current = m_seams.noteCurrent();
    auto asking = m_state.media().jumpToDate(m_seams.chatId(), day);
    const std::optional<QString> id = co_await std::move(asking);
    if (self.expired() || m_disposed || !current())
        co_return std::nullopt;
    co_return id.value_or(QString());
}

QCoro::Task<std::optional<QSet<QString>>> ChatPageHistory::calendarDays()
{
    if (m_disposed)
        co_return std::nullopt;
    const std::weak_ptr<bool> self = m_alive;
    const std::function<bool()> current = m_seams.noteCurrent();
    auto loading = m_state.media().loadCalendarDates(m_seams.chatId());
    QSet<QString> days = co_await std::move(loading);
    if (self.expired() || m_disposed || !current())
        co_return std::nullopt;
    co_return days;
}

} // namespace velmina
