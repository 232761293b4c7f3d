/*
 * One coroutine carries a photo from its card to the viewer and stops at the first step that
 * cannot go on. Refusing the sender leaves the message in place, a failed answer or missing
 * address removes it, and a used-up countdown goes through the finish hook instead.
 */
#include "ui/bubbles/view_once_opening.h"

#include "l10n/tr.h"
#include "ui/bubbles/bubble_media_parts.h"
#include "utils/async.h"

namespace velmina {

QCoro::Task<> openViewOnce(MessagePtr message, qint64 viewSeconds, ViewOnceHooks hooks)
{
    if (!message || message->id.isEmpty())
        co_return;
    const QString id = message->id;
    const QString sender = message->sender ? message->sender->id : QString();
    if (!sender.isEmpty() && sender == hooks.currentUserId()) {
        hooks.snack(l10n::tr(QStringLiteral("Одноразовое фото могут открыть только получатели.")));
        co_return;
    }
    const ResultMap answer = co_await hooks.open(id);
    // The card or the account may have changed during the wait, so this check comes before any
    // snack or removal.
    if (!hooks.stillHolds())
        co_return;
    const QString gone = l10n::tr(QStringLiteral("Изображение уже недоступно."));
    if (!answer.success()) {
        hooks.snack(answer.error().isEmpty() ? gone : answer.error());
        hooks.remove(id);
        co_return;
    }
    const QString url = viewOnceImageUrl(answer.json(), message->fileUrl.value_or(QString()));
    if (url.isEmpty()) {
        hooks.snack(gone);
        hooks.remove(id);
        co_return;
    }
    const qint64 seconds = viewOnceRemainingSeconds(answer.json(), viewSeconds, hooks.nowMs());
    if (seconds <= 0) {
        co_await hooks.finish(id);
        co_return;
    }
    const QString name = message->fileName.value_or(QString());
    // Captures copies of the hook and the id, so the callback does not depend on this coroutine's
    // locals.
    auto finish = [finishing = hooks.finish, id] { spawnDetached(finishing(id)); };
    co_await hooks.show(url, name.isEmpty() ? l10n::tr(QStringLiteral("Изображение")) : name, message->size, seconds,
                        std::move(finish));
}

} // namespace velmina
