#pragma once

// The pieces the composer's tool sheets (poll, checklist) are made of: a
// themed text field, a themed label, a text button in the accent, the
// sheet's glass body with its rounded top and its scrolling fields, and the
// showing of a sheet that ends with what it made.

#include "ui/widgets/velmina_dialog.h"
#include "utils/json.h"

#include <QtGui/QColor>
#include <QtWidgets/QWidget>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace velmina {

class VelminaColors;

QLineEdit *toolSheetField(const QString &placeholder, int pixelSize, QWidget *parent = nullptr);
enum class ToolSheetInk { main, secondary, danger, accent };
QLabel *toolSheetLabel(const QString &text, double pixelSize, bool bold, ToolSheetInk ink, QWidget *parent = nullptr);
// Restyles a label made above (the ink of a counter changes with its count).
void setToolSheetInk(QLabel *label, ToolSheetInk ink);
QPushButton *toolSheetTextButton(const QString &text, QWidget *parent = nullptr);
// A flat, checkable choice (the voting period).
QPushButton *toolSheetChoice(const QString &text, QWidget *parent = nullptr);
// The sheet's glass body, its top corners rounded; the content goes into
// the returned column.
QVBoxLayout *toolSheetBody(QWidget *sheet);
// The sheet's fields under its header: a column that scrolls when the
// sheet is shorter than they are, taking the body's spare height.
QVBoxLayout *toolSheetFields(QVBoxLayout *body);

// Shows a tool sheet as an adaptive modal sheet until it announces what it
// made through its `created(const Json &)` signal; none when it is closed
// without.
QCoro::Task<std::optional<Json>> showToolSheetUntilMade(const QWidget *context, QWidget *sheet,
                                                        std::shared_ptr<std::optional<Json>> made);
template <typename Sheet>
QCoro::Task<std::optional<Json>> showToolSheet(const QWidget *context, Sheet *sheet)
{
    auto made = std::make_shared<std::optional<Json>>();
    QObject::connect(sheet, &Sheet::created, sheet, [sheet, made](const Json &value) {
        *made = value;
        closeEnclosingLayer(sheet, QVariant(true));
    });
    return showToolSheetUntilMade(context, sheet, std::move(made));
}

} // namespace velmina
