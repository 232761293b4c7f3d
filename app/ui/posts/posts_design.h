#pragma once

// The posts section's look over the surrounding theme, as typed metrics the
// section's views paint with: its chips, text buttons, text fields and app
// bars. Read where it is painted, so a change of theme is seen at once.

#include <QtCore/QMarginsF>
#include <QtCore/QSizeF>
#include <QtGui/QColor>

#include <functional>

class QPushButton;
class QWidget;

namespace velmina {

struct PostsDesign {
    struct Chip {
        QColor background;     // the design system's surface colour
        QColor selected;       // the theme's primary colour
        QColor check;          // the check mark of a selected chip
        QColor label;          // on-surface
        QColor selectedLabel;  // on-primary
        double radius = 14;
        QMarginsF padding{8, 7, 8, 7};
        double labelSize = 13;
        int labelWeight = 600;
    } chip;
    struct TextButton {
        QSizeF minimumSize{44, 44};
        QMarginsF padding{12, 10, 12, 10};
        double labelSize = 14;
        int labelWeight = 500;
    } textButton;
    struct TextField {
        QColor fill; // the theme's input fill
        double radius = 16;
        QMarginsF padding{16, 14, 16, 14};
    } textField;
    QColor appBarBackground; // the page's background

    static PostsDesign of(const QWidget *widget);
};

// The column the posts pages stand their cards and rows in on a wide window.
inline constexpr int kPostsColumnWidth = 680;

// The section's text button: the label in the theme's primary colour (the
// secondary text colour while disabled) at the metrics above, no fill.
QPushButton *makePostsTextButton(const QString &label, std::function<void()> onPressed, QWidget *parent = nullptr);
// A feed's chip: filled with the primary colour, labelled on-primary, while
// checked; no fill otherwise.
QPushButton *makePostsChip(const QString &label, QWidget *parent = nullptr);
// A row that takes a click as a whole (a file, a comment preview, a
// person): no fill and no frame; its content goes in a layout of its own.
QPushButton *makePostsRowButton(const QString &objectName);
// The widget in the middle of a box that takes the room it is given (a
// page's ring, failure or empty text).
QWidget *centredPostsBox(QWidget *inner);

} // namespace velmina
