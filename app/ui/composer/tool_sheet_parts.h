#pragma once

// The pieces the composer's tool sheets (poll, checklist) are made of: a
// themed text field, a themed label, a text button in the accent, and the
// sheet's glass body with its rounded top.

#include <QtGui/QColor>
#include <QtWidgets/QWidget>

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

} // namespace velmina
