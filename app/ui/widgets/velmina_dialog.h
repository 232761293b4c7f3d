#pragma once

#include "theme/text_style.h"

#include <QtCore/QMargins>
#include <QtCore/QVariant>
#include <QtGui/QColor>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QVBoxLayout;
class QHBoxLayout;

namespace velmina {

// A dialog's text button: the accent colour (danger when destructive),
// textSec and inert without an action, weight 700 when emphasized.
class VelminaDialogAction : public QAbstractButton {
    Q_OBJECT
public:
    struct Params {
        QString label;
        std::function<void()> onPressed{}; // none disables the button
        bool emphasized = false;
        bool destructive = false;
    };
    explicit VelminaDialogAction(Params params, QWidget *parent = nullptr);

    // What the label is drawn in now.
    QColor foreground() const;
    int labelWeight() const { return m_params.emphasized ? 700 : 600; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont labelFont() const;
    Params m_params;
};

// The text field of dialogs: a filled input without a character counter;
// one line when maxLines is 1 (Enter does not break the line), else grows
// from minLines to maxLines and then scrolls.
class VelminaDialogTextField : public QPlainTextEdit {
    Q_OBJECT
public:
    struct Params {
        QString hintText{};
        int minLines = 1;
        int maxLines = 1;
        std::optional<int> maxLength{};
        // maxLength counts user-perceived characters (an emoji of several
        // code points is one) instead of UTF-16 units.
        bool lengthInGraphemes = false;
        bool autofocus = false;
    };
    explicit VelminaDialogTextField(Params params, QWidget *parent = nullptr);
    QString text() const { return toPlainText(); }
    int maxLength() const { return m_params.maxLength.value_or(-1); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void submitted();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void insertFromMimeData(const QMimeData *source) override;
    void showEvent(QShowEvent *event) override;

private:
    void enforceLimit();
    int lineCount() const;
    Params m_params;
    bool m_caretPlaced = false;
    bool m_enforcing = false;
};

// The frame of the app's confirmation and input dialogs: a title, a body
// that scrolls when it is too long, and the actions at the bottom right.
class VelminaAlertDialog : public QWidget {
    Q_OBJECT
public:
    struct Params {
        QString title;
        QWidget *content = nullptr; // a body of any kind
        QString message{};          // a text body when there is no content
        QList<QWidget *> actions{};
        std::optional<QColor> backgroundColor{}; // raised when none
        std::optional<QMargins> insetPadding{};  // 20 × 24 when none
        std::optional<QMargins> actionsPadding{}; // 16, 0, 16, 12 when none
        std::optional<double> radius{};          // the theme's dialog radius when none
        double maxWidth = 560;
        bool fullWidthActions = false; // actions stretched across the dialog
    };
    explicit VelminaAlertDialog(Params params, QWidget *parent = nullptr);

    QColor backgroundColor() const;
    QMargins insetPadding() const;
    QWidget *content() const { return m_content; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Params m_params;
    QWidget *m_content = nullptr;
};

// Closes the dialog (or other layer) that holds the widget with the value.
void closeEnclosingLayer(const QWidget *widget, std::optional<QVariant> value = std::nullopt);

// A sheet over the context's window at most `heightShare` of its height,
// on a clear background (the sheet paints its own surface), closed when the
// context goes; ends when it closes.
QCoro::Task<> showSheetOver(QWidget *context, QWidget *sheet, double heightShare,
                            std::optional<QColor> barrier = std::nullopt);

// A sheet's surface: the whole widget in `color`, its top corners rounded.
void paintSheetSurface(QWidget *sheet, double radius, const QColor &color);

// Shows the dialog as a layer of the context's overlay host. Completes with
// the value it was closed with, absent when dismissed or without a host.
QCoro::Task<std::optional<QVariant>> showVelminaDialog(const QWidget *context, VelminaAlertDialog *dialog,
                                                       bool barrierDismissible = true);

// A yes/no question in the app's dialog: "cancel" closes it with false,
// "proceed" (emphasized, in the danger colour when destructive) with true.
struct VelminaConfirmation {
    QString title;
    QString message;
    QString cancel;
    QString proceed;
    bool destructive = false;
};
QCoro::Task<bool> confirmWithVelminaDialog(const QWidget *context, VelminaConfirmation question);

} // namespace velmina
