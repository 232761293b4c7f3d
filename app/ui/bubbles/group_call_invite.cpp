/*
 * Takes the user from a call invitation in a chat to the call's screen, or to a notice saying why
 * that cannot happen. The steps depend on their order: ids from the meta, the chat's info,
 * membership, then a fresh look at the call. After the waits for data the coroutine asks
 * stillShown and ends silently once the invitation has left the screen.
 */
#include "ui/bubbles/group_call_invite.h"

#include "l10n/tr.h"

namespace velmina {

namespace {

const QString kInviteWarning = QStringLiteral("assets/images/live_session/warning_glass.webp");

} // namespace

bool offersGroupCallJoin(const QString &systemAction) { return systemAction != u"sys_group_call_ended"; }

QCoro::Task<> joinGroupCallFromInvite(Json systemMeta, QString bubbleChatId, GroupCallJoinHooks hooks)
{
    const QString callId = readText(systemMeta, {"groupCallId"});
    QString chatId = readText(systemMeta, {"groupId"});
    if (chatId.isEmpty())
        chatId = bubbleChatId;
    if (callId.isEmpty() || chatId.isEmpty()) {
        co_await hooks.notice(kInviteWarning, l10n::tr(QStringLiteral("Звонок недоступен")),
                              l10n::tr(QStringLiteral("В приглашении отсутствуют данные группового звонка.")));
        co_return;
    }
    bool known = hooks.chatKnown(chatId);
    if (!known) {
        (void)co_await hooks.loadChatInfo(chatId);
        // Asked again of the chat list because the load's own result is ignored: what counts is
        // whether the chat is there now.
        known = hooks.chatKnown(chatId);
    }
    if (!hooks.stillShown())
        co_return;
    // A chat still unknown after the load counts as not joined, so joining is tried for it as
    // well.
    if (!known || !hooks.isMember(chatId)) {
        const GroupCallJoinHooks::Joined joined = co_await hooks.joinChat(chatId);
        if (!hooks.stillShown())
            co_return;
        if (joined.pendingApproval) {
            co_await hooks.notice({}, l10n::tr(QStringLiteral("Заявка отправлена")),
                                  l10n::tr(QStringLiteral(
                                      "После одобрения вступления в группу вы сможете присоединиться к звонку.")));
            co_return;
        }
        if (joined.error) {
            co_await hooks.notice({}, l10n::tr(QStringLiteral("Не удалось вступить в группу")), *joined.error);
            co_return;
        }
    }
    const std::optional<QString> refreshed = co_await hooks.refreshChatCall(chatId);
    if (!hooks.stillShown())
        co_return;
    // A failed refresh leaves this empty, so an older active call is not used and the ended notice
    // shows.
    const std::optional<Json> active = refreshed ? std::nullopt : hooks.activeCall();
    if (active && readText(*active, {"status"}) == u"active" && idToString(field(*active, "id")) == callId) {
        co_await hooks.openCallScreen(chatId, callId);
        co_return;
    }
    co_await hooks.notice({}, l10n::tr(QStringLiteral("Групповой звонок завершён")),
                          l10n::tr(QStringLiteral("Вступить в этот звонок больше нельзя.")));
}

} // namespace velmina
