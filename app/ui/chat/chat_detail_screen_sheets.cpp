// The chat page's days, pins and auto-delete timer: the calendar of the
// header's "Календарь", the dates sheet a day chip opens, the date
// scrubber's place and pick, the pinned messages sheet with its unpin
// choice, and the timer's choices. Every wait checks that the page is
// still here, and whatever the page showed for it closes with the page.

#include "ui/chat/chat_detail_screen.h"
#include "ui/chat/chat_date_scrubber.h"

#include "l10n/tr.h"
#include "state/app_state.h"
#include "state/chats/chats_state.h"
#include "state/message_actions/message_actions.h"
#include "state/previews/message_previews.h"
#include "storage/local_chat_options.h"
#include "ui/chat/in_chat_search_panel.h"
#include "ui/widgets/auto_delete_timer_sheet.h"
#include "ui/chat/chat_date_picker.h"
#include "ui/chat/chat_days.h"
#include "ui/chat/chat_detail_screen_state.h"
#include "ui/chat/chat_sheets.h"
#include "ui/chat/chat_page_search.h"
#include "state/message_view/chat_message_view.h"
#include "ui/chat/jump_progress_card.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/velmina_dialog.h"
#include "utils/async.h"

#include <QtCore/QDateTime>
#include <QtCore/QPointer>

namespace velmina {
namespace {

// Takes the user to a day or a message, and removes pins, through coroutines that show a sheet or
// dialog, wait for its QVariant and pass the answer to the history or the message actions. Days
// come from two sources: the calendar asks the history for them, while the days sheet and the
// scrubber read m_shownMessages, the list now on the page. The scrubber's placing is synchronous
// and is worked out anew on each call.
constexpr Duration kUnpinChoiceDelay = std::chrono::milliseconds(150);

SheetOptions transparentSheet()
{
    return {.backgroundColor = QColor(Qt::transparent), .isScrollControlled = true, .useSafeArea = true};
}

} // namespace

// One card, made at first use and owned by the page as its Qt parent; both searches of
// jumpToDate() share it.
JumpProgressCard *ChatDetailScreen::dateCard()
{
    if (!m_dateCard)
        m_dateCard = new JumpProgressCard(this);
    return m_dateCard;
}

void ChatDetailScreen::closeWithPage(QWidget *content)
{
    // The layer lives in the window, the page may go first.
    connect(this, &QObject::destroyed, content, [content] { closeEnclosingLayer(content); });
}

void ChatDetailScreen::openDatesSheet() { spawnDetached(jumpToDate()); }

void ChatDetailScreen::openDaysSheet() { spawnDetached(showDaysSheet()); }

void ChatDetailScreen::openPinnedSheet() { spawnDetached(showPinnedSheet()); }

void ChatDetailScreen::openSearchPanel() { spawnDetached(m_search->open()); }

void ChatDetailScreen::openAutoDeleteSheet()
{
    // Nothing opens for a chat that autoDeleteToolItem() gives no item for.
    if (!autoDeleteToolItem(m_state, m_selection.chatId))
        return;
    spawnDetached(showAutoDeleteTimerSheet(this, m_state, m_selection.chatId));
}

// Waits in turn for the days on offer, the user's pick, the message of that day and the scroll to
// it. A missing result at any of the first three ends the jump.
QCoro::Task<> ChatDetailScreen::jumpToDate()
{
    OverlayHost *host = OverlayHost::of(this);
    if (!m_screen || !m_screen->isMounted() || !host)
        co_return;
    const QPointer<ChatDetailScreen> self(this);
    // The card is a child of the page and dies with it, so it is held by a QPointer and tested
    // before hide().
    QPointer<JumpProgressCard> card = dateCard();
    card->showWith({});
    auto loading = m_screen->history().calendarDays();
    const std::optional<QSet<QString>> days = co_await std::move(loading);
    // The card goes also when the page went meanwhile.
    if (card)
        card->hide();
    if (!self || !days || !m_screen->isMounted())
        co_return;
    // The clock counts microseconds and Qt takes milliseconds, hence the division; the date is the
    // one in local time.
    const QDate today = QDateTime::fromMSecsSinceEpoch(m_state.clock().nowMicros() / 1000).date();
    // The range opens on the first day of the year five years back, so it spans five whole years
    // and the current one up to today.
    auto *picker = new ChatDatePicker({.first = QDate(today.year() - 5, 1, 1),
                                       .last = today,
                                       .offered = *days,
                                       .helpText = l10n::tr(QStringLiteral("Перейти к дате"))});
    closeWithPage(picker);
    auto choosing = host->showDialog(picker);
    const std::optional<QVariant> picked = co_await std::move(choosing);
    // A dismissed dialog gives no value. A page that is hidden by now is left alone too, so no
    // card or jump starts out of sight.
    if (!self || !picked || !picked->canConvert<QDate>() || !m_screen->isMounted() || !isVisible())
        co_return;
    card = dateCard();
    card->showWith(l10n::tr(QStringLiteral("Ищем сообщения…")));
    auto asking = m_screen->history().messageOfDate(picked->toDate());
    const std::optional<QString> id = co_await std::move(asking);
    if (card)
        card->hide();
    if (!self || !id || !isVisible())
        co_return;
    // Three outcomes: no value ends quietly above, an empty id means the day has no message and is
    // told in a snack, and any other id is brought into view.
    if (id->isEmpty()) {
        showSnack({.text = l10n::tr(QStringLiteral("В этот день нет сообщений в чате"))});
        co_return;
    }
    auto bringing = m_screen->history().bringMessageIntoView(*id);
    co_await std::move(bringing);
}

QCoro::Task<> ChatDetailScreen::showDaysSheet()
{
    OverlayHost *host = OverlayHost::of(this);
    if (!m_screen || !m_screen->isMounted() || !host || !m_shownMessages)
        co_return;
    std::vector<QDate> days = messageDays(*m_shownMessages);
    if (days.empty())
        co_return;
    // The sheet gets the days in the reverse of messageDays() order; the scrubber gets them
    // unreversed.
    std::reverse(days.begin(), days.end());
    const QDate today = QDateTime::fromMSecsSinceEpoch(m_state.clock().nowMicros() / 1000).date();
    const QPointer<ChatDetailScreen> self(this);
    // The height is cut to whole pixels: a root 905 high gives 524 from 524.9.
    auto *sheet = new ChatDatesSheet(days, messageCountsByDay(*m_shownMessages), today,
                                     int(0.58 * host->root()->height()));
    closeWithPage(sheet);
    auto shown = showAdaptiveModalSheet(this, sheet, transparentSheet());
    const std::optional<QVariant> picked = co_await std::move(shown);
    if (!self || !picked || !picked->canConvert<QDate>() || !m_screen->isMounted())
        co_return;
    auto jumping = m_screen->history().jumpToDay(picked->toDate());
    co_await std::move(jumping);
}

// Gives the scrubber's rectangle in the page's coordinates, or nullopt when it must not show.
// Works without m_screen as well: the chat then counts as unrestricted and no selection as active.
std::optional<QRectF> ChatDetailScreen::dateScrubberPlacement() const
{
    const ChatPtr chat = m_screen ? m_screen->currentChat() : nullptr;
    const QString me = m_state.currentUserId();
    const std::optional<QString> scope = me.isEmpty() ? std::nullopt : std::optional<QString>(me);
    const bool optionOn = m_options ? m_options->readFlag(scope, ChatOption::dateScrubber)
                                    : chatOptionDefault(ChatOption::dateScrubber);
    const QRect area(m_list->mapTo(this, QPoint(0, 0)), m_list->size());
    const std::optional<QRectF> placed = dateScrubberRect(
        {.areaWidth = double(area.width()),
         .headerHeight = m_lengths.headerHeight,
         .rightToLeft = layoutDirection() == Qt::RightToLeft,
         .selectionMode = m_screen && m_screen->messageSelection().active(),
         .peerRestricted = chat && m_state.chats().isPeerRestricted(chat.get()),
         // A desktop window has no on-screen keyboard over it.
         .keyboardInset = 0,
         .optionOn = optionOn});
    if (!placed)
        return std::nullopt;
    // Only the list's left edge is added: a list starting at 20 moves a rectangle from 580 to 600,
    // while its vertical place stays as computed.
    return placed->translated(area.left(), 0);
}

std::vector<QDate> ChatDetailScreen::dateScrubberDays() const
{
    return m_shownMessages ? messageDays(*m_shownMessages) : std::vector<QDate>();
}

void ChatDetailScreen::placeDateScrubber()
{
    if (!m_dateScrubber)
        return;
    const std::optional<QRectF> place = dateScrubberPlacement();
    // The days are read only for a scrubber that shows: every message of a
    // long history is read for them.
    std::vector<QDate> days = place ? dateScrubberDays() : std::vector<QDate>();
    // With fewer than two days there is nothing to move through.
    if (!place || days.size() < 2) {
        m_dateScrubber->hide();
        return;
    }
    const QDate today = QDateTime::fromMSecsSinceEpoch(m_state.clock().nowMicros() / 1000).date();
    m_dateScrubber->setDates(std::move(days), today);
    // toAlignedRect() rounds outwards, so a span from 10.4 to 30.4 covers 10 to 31 and nothing is
    // cut off.
    m_dateScrubber->setGeometry(place->toAlignedRect());
    m_dateScrubber->show();
    m_dateScrubber->raise();
}

void ChatDetailScreen::pickScrubberDay(const QDate &day)
{
    // Passes the same list that dateScrubberDays() reads, so the day is looked up among the
    // messages it came from.
    if (m_screen)
        spawnDetached(m_screen->history().pickScrubberDay(day, m_shownMessages));
}

QCoro::Task<> ChatDetailScreen::showPinnedSheet()
{
    OverlayHost *host = OverlayHost::of(this);
    const ChatPtr chat = m_screen ? m_screen->currentChat() : nullptr;
    // The pins are JSON and may be absent or of another type; only an array is walked.
    if (!host || !chat || !chat->pinnedMessages || !chat->pinnedMessages->is_array())
        co_return;
    const QString chatId = m_selection.chatId;
    // The sheet keeps the list it opened with.
    std::vector<PinnedSheetEntry> entries;
    for (const Json &entry : *chat->pinnedMessages) {
        const QString id = ChatsState::pinnedMessageIdOf(entry);
        // An entry without an id is left out, as neither a jump nor an unpin could name its
        // message.
        if (!id.isEmpty())
            entries.push_back({id, m_state.previews().pinnedMessagePreview(chatId, entry)});
    }
    if (entries.empty())
        co_return;
    const QPointer<ChatDetailScreen> self(this);
    auto *sheet = new PinnedMessagesSheet(entries, int(0.55 * host->root()->height()));
    closeWithPage(sheet);
    auto shown = showAdaptiveModalSheet(this, sheet, transparentSheet());
    const std::optional<QVariant> chosen = co_await std::move(shown);
    if (!self || !chosen || !m_screen->isMounted())
        co_return;
    const QString value = chosen->toString();
    // The sheet answers with an action and an id in one text: "jump:42" leaves "42" after its 5
    // characters, "unpin:42" after its 6. Anything else ends the coroutine.
    if (value.startsWith(QLatin1String("jump:"))) {
        const QString id = value.mid(5);
        if (!id.isEmpty()) {
            auto bringing = m_screen->history().bringMessageIntoView(id);
            co_await std::move(bringing);
        }
        co_return;
    }
    if (!value.startsWith(QLatin1String("unpin:")))
        co_return;
    const QString id = value.mid(6);
    // The list sheet leaves before the choice comes up.
    try {
        // sleep() can end by throwing WaitCancelled; catching it lets this detached coroutine
        // finish quietly.
        auto pause = m_state.clock().sleep(kUnpinChoiceDelay);
        co_await std::move(pause);
    } catch (const WaitCancelled &) {
        co_return;
    }
    // The pause is a wait like the others, so the page is checked again before a new sheet is
    // built on it.
    if (!self || !m_screen->isMounted())
        co_return;
    auto *choice = new UnpinChoiceSheet;
    closeWithPage(choice);
    auto asking = showAdaptiveModalSheet(this, choice, transparentSheet());
    const std::optional<QVariant> mode = co_await std::move(asking);
    if (!self || !mode)
        co_return;
    const QString picked = mode->toString();
    if (picked != u"me" && picked != u"everyone")
        co_return;
    // Not awaited: a failure leaves the pin where it was, without a word.
    spawnDetached([](AppState &state, QString messageId, QString chat, QString how) -> QCoro::Task<> {
        auto unpinning = state.messageActions().unpinMessage(messageId, chat, how);
        (void)co_await std::move(unpinning);
    }(m_state, id, chatId, picked));
}

} // namespace velmina
