#pragma once

// How every snack toast is drawn, the window's and the demonstrations': its
// colours, its face and the ring that counts an undo window down.

#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtCore/QRectF>
#include <QtCore/QString>

class QPainter;
class QWidget;

namespace velmina {

// The theme's snack bar colours, an inverted pair (light text on a dark
// toast in a light theme); the page's background and main text where the
// theme sets none.
QColor snackContentColor(const QWidget *context);
QColor snackBackgroundColor(const QWidget *context);

// The rounded background in `rect` and, when the bar has an action, its
// label at the end of `actionRect`.
void paintSnackBarFace(QPainter &painter, const QRectF &rect, const QColor &background, double radius,
                       const QString &actionLabel = {}, const QRectF &actionRect = {}, const QFont &actionFont = {},
                       const QColor &foreground = {});

// The undo ring in a square with the seconds left in its middle.
void paintCountdownFace(QPainter &painter, const QRectF &square, double fraction, int secondsLeft,
                        const QColor &colour);

} // namespace velmina
