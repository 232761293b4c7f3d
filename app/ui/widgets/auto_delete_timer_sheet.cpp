/*
 * Builds the menu entry and the choice list for a chat's disappearing-message timer, and takes a
 * choice from the menu to the snack bar. ChatStates holds the timer in seconds, 0 meaning off, and
 * its list of choices gives the order and the labels; the helpers here add a description and an
 * icon. A choice travels as decimal seconds in the item's value and is parsed back before it
 * reaches setAutoDelete. The sheet is a coroutine that waits twice, so it holds its widgets
 * through QPointer and checks them after each wait.
 */
#include "ui/widgets/auto_delete_timer_sheet.h"

#include "l10n/tr.h"
#include "state/app_state.h"
#include "state/chat_states/chat_states.h"
#include "state/chats/chats_state.h"
#include "theme/velmina_colors.h"
#include "ui/layout/overlay_host.h"

#include <QtCore/QPointer>

namespace velmina {
namespace {

VelminaIcon timerIcon() { return hugeIcon(0xF6C1); }
VelminaIcon checkIcon() { return hugeIcon(0xF2D4); }

// The description under each choice, in the order of the choices.
QString choiceDescription(int seconds)
{
    // Keyed by the same seconds as ChatStates::autoDeleteChoices(), for instance 604800 = 7 ×
    // 86400. A choice added only to that list would appear with an empty description.
    switch (seconds) {
    case 0:
        return l10n::tr(QStringLiteral("Сообщения остаются, пока их не удалят"));
    case 3600:
        return l10n::tr(QStringLiteral("Для разговора на один раз"));
    case 86400:
        return l10n::tr(QStringLiteral("Сообщения живут сутки"));
    case 604800:
        return l10n::tr(QStringLiteral("Сообщения живут неделю"));
    case 2592000:
        return l10n::tr(QStringLiteral("Сообщения живут месяц"));
    default:
        return {};
    }
}

QString choiceLabel(int seconds)
{
    for (const auto &[value, label] : ChatStates::autoDeleteChoices())
        if (value == seconds)
            return label;
    return {};
}

} // namespace

std::optional<VelminaActionSheetItem> autoDeleteToolItem(AppState &state, const QString &chatId)
{
    const ChatPtr chat = state.chats().chatById(chatId);
    if (!chat || chatId == ChatsState::kLocalNotesId)
        return std::nullopt;
    bool qualifies = false;
    if (chat->type == u"private") {
        const QString me = state.currentUserId();
        // One other human is enough. Null entries are skipped, and an empty list qualifies nobody,
        // so the entry stays hidden.
        qualifies = std::any_of(chat->participants.cbegin(), chat->participants.cend(), [&](const UserPtr &user) {
            return user && user->id != me && !user->isBot;
        });
    } else if (chat->type == u"group" || chat->type == u"channel") {
        qualifies = state.chats().isChatOwnerOrAdmin(chat.get());
    }
    if (!qualifies)
        return std::nullopt;
    const int seconds = state.chatStates().autoDeleteSeconds(chatId);
    // Only a known choice is ever held, so a timer always has its label.
    const QString subtitle = seconds != 0 ? l10n::trFormat(QStringLiteral("Включено: {0}"), {choiceLabel(seconds)})
                                          : l10n::tr(QStringLiteral("Новые сообщения исчезают сами"));
    return VelminaActionSheetItem{.value = QStringLiteral("auto_delete"),
                                  .label = l10n::tr(QStringLiteral("Автоудаление")),
                                  .subtitle = subtitle,
                                  .icon = timerIcon()};
}

QList<VelminaActionSheetItem> autoDeleteTimerItems(int currentSeconds, const QColor &accent, const QColor &secondary)
{
    QList<VelminaActionSheetItem> items;
    // When currentSeconds matches no choice, no item gets the check mark.
    for (const auto &[seconds, label] : ChatStates::autoDeleteChoices())
        items.append({.value = QString::number(seconds),
                      .label = label,
                      .subtitle = choiceDescription(seconds),
                      .icon = seconds == currentSeconds ? checkIcon() : timerIcon(),
                      .color = seconds == currentSeconds ? accent : secondary});
    return items;
}

QCoro::Task<> showAutoDeleteTimerSheet(QWidget *context, AppState &state, QString chatId)
{
    // The view can be destroyed while the menu is open. The chat id is taken by value so that the
    // coroutine keeps its own copy, but state is a reference and must outlive both waits.
    const QPointer<QWidget> view(context);
    const int current = state.chatStates().autoDeleteSeconds(chatId);
    const VelminaColors colors = VelminaColors::of(context);
    auto asking = showActionMenuAtPointer(context, autoDeleteTimerItems(current, colors.accent, colors.textSec),
                                          l10n::tr(QStringLiteral("Автоудаление")));
    const std::optional<QString> answer = co_await std::move(asking);
    if (!answer || !view)
        co_return;
    bool parsed = false;
    const int chosen = answer->toInt(&parsed);
    // toInt gives 0 on failure, and 0 is also the choice that turns the timer off, so the parse
    // flag is what keeps an unreadable value from being saved as off.
    if (!parsed || chosen == current)
        co_return;
    // Looked up while the view is known to exist; after the save there may be none to ask.
    const QPointer<OverlayHost> host = OverlayHost::of(view);
    auto saving = state.chatStates().setAutoDelete(chatId, chosen);
    const std::optional<QString> error = co_await std::move(saving);
    // A view that closed meanwhile says nothing; the change was still made.
    if (!host || !view)
        co_return;
    if (error)
        host->showSnack(*error);
    else if (chosen != 0)
        host->showSnack(l10n::trFormat(QStringLiteral("Новые сообщения исчезнут у всех: {0}"), {choiceLabel(chosen).toLower()}));
    else
        host->showSnack(l10n::tr(QStringLiteral("Автоудаление выключено")));
}

} // namespace velmina
