// The composer view's one-shot options: the floating toolbar's entries and
// the self-destruct and schedule menus (the pickers and the chat's scheduled
// messages are the scheduled part's). The options themselves live in the
// composer's state part and are used by its send.

#include "ui/chat/chat_page_composer_view.h"

#include "l10n/tr.h"
#include "state/app_state.h"
#include "storage/local_chat_options.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "ui/chat/chat_detail_screen_state.h"
#include "ui/chat/chat_header_glyphs.h"
#include "ui/chat/chat_page_assistant_panel.h"
#include "ui/chat/composer_send_options.h"
#include "ui/composer/composer_action_toolbar.h"
#include "ui/composer/composer_glyphs.h"
#include "ui/widgets/velmina_action_menu.h"
#include "utils/async.h"

#include <QtCore/QPointer>

namespace velmina {
namespace {

VelminaIcon sendOptionCheckIcon() { return hugeIcon(0xF2D4); }
VelminaIcon sendOptionCalendarIcon() { return chat_header_glyphs::calendar(); }

} // namespace

// Rebuilds the whole toolbar configuration from the current state on each call and hands it over
// in one piece, so nothing is patched entry by entry. It has to run again after a change to the
// text, the timer, the scheduled time or the assistant for the toolbar to show it.
void ChatPageComposerView::applyActionToolbar()
{
    ChatDetailScreenState *state = m_seams.screen();
    if (!state || !m_toolbar)
        return;
    ChatDetailScreenState &screen = *state;
    // Never while a message is edited or a forward is prepared.
    const bool exists = !screen.editingMessage() && !screen.forwardSession() && !screen.messageSelection().active() &&
                        composerShown();
    ComposerActionToolbarConfig config;
    config.visible = exists && screen.composerHasText();
    // The label is worked out against the clock at this moment, so it is only as fresh as the last
    // call.
    config.scheduleLabel = scheduleLabel(screen.scheduledAt(), m_seams.localNow());
    config.timerLabel = selfDestructLabel(screen.selfDestructSeconds());
    // The menus are coroutines that wait for the user. They are started detached so that the click
    // handler returns at once, and each one checks for itself what is still there when it resumes.
    config.onSchedule = [this] { spawnDetached(showScheduleMenu()); };
    config.onTimer = [this] { spawnDetached(showSelfDestructMenu()); };
    config.assistantActive = m_assistant && m_assistant->isOpen();
    config.onAssistant = [this] { m_assistant->toggle(); };
    const QString me = m_state.currentUserId();
    // With no signed-in user the scope is nullopt rather than an empty string.
    const std::optional<QString> scope = me.isEmpty() ? std::nullopt : std::optional<QString>(me);
    // Without stored options the built-in default decides. When the flag is off, `onExpand` stays
    // unset.
    if (m_options ? m_options->readFlag(scope, ChatOption::expandComposer)
                  : chatOptionDefault(ChatOption::expandComposer))
        config.onExpand = [this] { m_seams.openExpanded(); };
    // Read before the move below, since `config` must not be relied on afterwards.
    const bool shown = config.visible;
    m_toolbar->setConfig(std::move(config));
    // Shown only while it offers something: a hidden toolbar takes no clicks.
    m_toolbar->setVisible(shown);
}

// Offers the timer choices with the current one ticked, then stores the answer in the page's state
// and syncs the page. Dismissing the menu changes nothing.
QCoro::Task<> ChatPageComposerView::showSelfDestructMenu()
{
    if (!m_seams.screen())
        co_return;
    // The view can be destroyed or the page can turn to another chat while the menu is open, so
    // both are remembered here for comparison after the wait.
    const QPointer<ChatPageComposerView> self(this);
    const QString chatId = m_seams.chatId();
    // No timer counts as 0, the same value that clears it below.
    const qint64 current = screen().selfDestructSeconds().value_or(0);
    const VelminaColors colors = VelminaColors::of(&m_page);
    QList<VelminaActionSheetItem> items;
    for (const qint64 seconds : kSelfDestructChoices)
        items.append({.value = QString::number(seconds),
                      .label = selfDestructChoiceLabel(seconds),
                      .icon = seconds == current ? sendOptionCheckIcon() : composer_glyphs::selfDestruct(),
                      .color = seconds == current ? colors.accent : colors.textSec});
    auto asking = showActionMenuAtPointer(&m_page, items, l10n::tr(QStringLiteral("Исчезающее сообщение")));
    const std::optional<QString> chosen = co_await std::move(asking);
    // `self` has to be tested first, because the checks after it read members of the view.
    if (!self || !chosen || !m_seams.screen() || !screen().isMounted() || m_seams.chatId() != chatId)
        co_return;
    bool parsed = false;
    const qint64 seconds = chosen->toLongLong(&parsed);
    if (!parsed)
        co_return;
    // Zero or less is stored as no timer: "60" becomes 60 seconds, while "0" becomes nullopt.
    screen().setSelfDestructSeconds(seconds > 0 ? std::optional<qint64>(seconds) : std::nullopt);
    m_seams.syncPage();
}

QCoro::Task<> ChatPageComposerView::showScheduleMenu()
{
    if (!m_seams.screen())
        co_return;
    const QPointer<ChatPageComposerView> self(this);
    const QString chatId = m_seams.chatId();
    // Asked after each wait, since the menu and the picker both give the view or the chat time to
    // go. It holds its own copies of the guard and the chat id, and tests the guard before
    // touching a member.
    const auto shown = [self, chatId] {
        return self && self->m_seams.screen() && self->screen().isMounted() && self->m_seams.chatId() == chatId;
    };
    const VelminaColors colors = VelminaColors::of(&m_page);
    const QList<VelminaActionSheetItem> items{
        {.value = QStringLiteral("later"), .label = l10n::tr(QStringLiteral("Сегодня позже")),
         .icon = composer_glyphs::schedule(), .color = colors.textSec},
        {.value = QStringLiteral("tomorrow"), .label = l10n::tr(QStringLiteral("Завтра")),
         .icon = sendOptionCalendarIcon(), .color = colors.textSec},
        {.value = QStringLiteral("custom"), .label = l10n::tr(QStringLiteral("Выбрать дату и время")),
         .icon = sendOptionCalendarIcon(), .color = colors.textSec},
        {.value = QStringLiteral("list"), .label = l10n::tr(QStringLiteral("Отложенные сообщения")),
         .icon = composer_glyphs::schedule(), .color = colors.textSec},
        {.value = QStringLiteral("off"), .label = l10n::tr(QStringLiteral("Отмена")),
         .icon = composer_glyphs::close(), .color = colors.textSec}};
    auto asking = showActionMenuAtPointer(&m_page, items, l10n::tr(QStringLiteral("Отложить отправку")));
    const std::optional<QString> chosen = co_await std::move(asking);
    // A tap outside leaves the time as it was.
    if (!chosen || !shown())
        co_return;
    // Taken once the menu has closed, so time spent in it does not count. The picker gets this
    // same moment as its lower reference and for its initial value.
    const QDateTime now = m_seams.localNow();
    std::optional<QDateTime> at = screen().scheduledAt();
    if (*chosen == u"later") {
        at = scheduleLaterTime(now);
    } else if (*chosen == u"tomorrow") {
        at = scheduleTomorrowTime(now);
    } else if (*chosen == u"custom") {
        auto picking = m_seams.pickDateTime(scheduleLaterTime(now), now);
        const std::optional<QDateTime> picked = co_await std::move(picking);
        if (!picked || !shown())
            co_return;
        at = picked;
    } else if (*chosen == u"list") {
        // Opening the list leaves the chosen time as it is, hence the return before the store
        // below.
        m_seams.openScheduled();
        co_return;
    } else if (*chosen == u"off") {
        // An empty time removes the schedule when it is stored.
        at.reset();
    } else {
        co_return;
    }
    screen().setScheduledAt(at);
    m_seams.syncPage();
}

} // namespace velmina
