/*
 * Builds a dialog with one full-width button and suspends until it has been closed, so the caller
 * goes on only then.
 */
#include "ui/gate/administrative_ban_notice.h"

#include "l10n/tr.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_states.h"

namespace velmina {

QCoro::Task<> showAdministrativeBanDialog(const QWidget *context, AdministrativeBanNotice notice)
{
    auto *close = new VelminaFilledButton(l10n::tr(QStringLiteral("Закрыть")));
    close->setObjectName(QStringLiteral("velmina-ban-close"));
    VelminaAlertDialog::Params params;
    params.title = notice.title();
    params.message = notice.body();
    params.actions = {close};
    params.actionsPadding = QMargins(20, 0, 20, 20);
    params.radius = 28;
    params.maxWidth = 560;
    params.fullWidthActions = true;
    auto *dialog = new VelminaAlertDialog(params);
    // With the dialog as context object the connection ends with it, so the handler can't run on a
    // deleted dialog.
    QObject::connect(close, &QAbstractButton::clicked, dialog, [dialog] { closeEnclosingLayer(dialog); });
    auto shown = showVelminaDialog(context, dialog, false);
    co_await shown;
}

} // namespace velmina
