/*
 * Forwards a message from a viewer as a coroutine that holds the viewer weakly and checks it again
 * after each wait. Before sending, a failed check ends it silently.
 */
#include "ui/composer/viewer_forwarding.h"

#include "l10n/tr.h"
#include "state/app_state.h"
#include "state/media/media_state.h"
#include "ui/composer/forward_chat_picker.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/file_viewer_rules.h"

namespace velmina {

QCoro::Task<> forwardFromViewer(QPointer<QWidget> viewer, AppState &state, Json message)
{
    if (!viewer || !message.is_object())
        co_return;
    const QString account = state.currentUserId();
    const QString chatId = readText(message, {"chatId"});
    auto picking = showForwardChatPicker(viewer, ForwardPickerServices::of(state), chatId, 1);
    const std::optional<ForwardSelection> selection = co_await std::move(picking);
    if (!viewer || !viewer->isVisible() || !selection || selection->chatIds.isEmpty()
        || state.currentUserId() != account)
        co_return;
    AppState *s = &state;
    // The callback keeps its own copy of the message, because it may run once per chosen chat
    // after the first wait.
    auto sending = forwardToEach(selection->chatIds, selection->comment,
                                 [s, message](QString comment, QString chatId) {
                                     return s->media().forwardMessage(std::move(comment), message, std::move(chatId));
                                 });
    const std::optional<QString> failure = co_await std::move(sending);
    // Sending is over by now, so a destroyed viewer costs only the snack bar.
    if (!viewer)
        co_return;
    if (OverlayHost *host = OverlayHost::of(viewer))
        host->replaceSnack(failure ? *failure : l10n::tr(QStringLiteral("Сообщение переслано")));
}

} // namespace velmina
