/*
 * Asks the question and turns the pressed button into one awaited bool. confirmChannelBroadcastEnd
 * shows the dialog through the overlay host and suspends; a button runs onResult, which closes the
 * enclosing layer with its answer, and that value resumes the coroutine. Acting on a true is left
 * to the caller.
 */
#include "ui/broadcasts/broadcast_end_dialog.h"

#include "l10n/tr.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/velmina_states.h"

#include <QtCore/QPointer>

#include <memory>

namespace velmina {

namespace {

// Both buttons keep their own copy of onResult, so the reference need not outlive this call. With
// an empty function a press reports nothing.
QList<QWidget *> endDialogActions(const std::function<void(bool)> &onResult)
{
    auto *cancel = new VelminaDialogAction({l10n::tr(QStringLiteral("Отмена")), [onResult] {
                                                if (onResult)
                                                    onResult(false);
                                            }});
    cancel->setObjectName(QStringLiteral("broadcast-end-cancel"));
    // The step that ends the broadcast for everyone stands out as the one
    // filled button.
    auto *confirm = new VelminaFilledButton(l10n::tr(QStringLiteral("Завершить")), [onResult] {
        if (onResult)
            onResult(true);
    });
    confirm->setMetrics({.minHeight = 40, .iconSize = 18, .horizontalPadding = 20, .verticalPadding = 0});
    confirm->setObjectName(QStringLiteral("broadcast-end-confirm"));
    return {cancel, confirm};
}

} // namespace

ChannelBroadcastEndDialog::ChannelBroadcastEndDialog(std::function<void(bool)> onResult, QWidget *parent)
    : VelminaAlertDialog({.title = l10n::tr(QStringLiteral("Завершить трансляцию?")),
                          .message = l10n::tr(QStringLiteral(
                              "Эфир завершится для всех зрителей, а в канале появится системное сообщение.")),
                          .actions = endDialogActions(onResult),
                          .maxWidth = kMaxWidth},
                         parent)
{
    setObjectName(QStringLiteral("broadcast-end-dialog"));
}

QCoro::Task<bool> confirmChannelBroadcastEnd(const QWidget *context)
{
    OverlayHost *host = context ? OverlayHost::of(context) : nullptr;
    if (!host)
        co_return false;
    // The callback has to exist before the dialog it closes, so it gets this shared holder, filled
    // right after construction. The QPointer reads as null once the dialog is destroyed.
    auto holder = std::make_shared<QPointer<QWidget>>();
    auto *dialog = new ChannelBroadcastEndDialog([holder](bool answer) { closeEnclosingLayer(*holder, answer); });
    *holder = dialog;
    auto showing = host->showDialog(dialog, {.barrierColor = QColor::fromRgbF(0, 0, 0, 0.48)});
    const std::optional<QVariant> answer = co_await std::move(showing);
    // A layer closed without a value counts as a refusal, the same as a false.
    co_return answer && answer->toBool();
}

} // namespace velmina
