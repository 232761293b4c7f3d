#pragma once

// The one time a new bot's access token is shown: a dialog that only its own
// buttons close, with the token as selectable text. The token is kept by no
// one here: not in the log, the preferences or the dialog after it closes.

#include <QtCore/QString>
#include <functional>

#include <qcoro/qcorotask.h>

class QWidget;

namespace velmina {

// Puts the text on the clipboard; false when the clipboard did not take it.
using CopyText = std::function<bool(const QString &)>;
// The system clipboard, checked by reading the text back.
bool copyToSystemClipboard(const QString &text);

// Completes when the dialog has closed ("Токен сохранён", or "Скопировать"
// once the copy worked).
QCoro::Task<> showBotTokenDialog(const QWidget *context, QString token, CopyText copy = copyToSystemClipboard);

} // namespace velmina
