/*
 * Draws the app's dialogs and sheets and runs them as coroutines. A dialog takes its width from
 * its parent, and its body scrolls once the height runs out. To ask a question,
 * confirmWithVelminaDialog builds the buttons and the frame; a click closes the enclosing overlay
 * layer with a value, which travels back through showVelminaDialog to the awaiting caller and
 * becomes a bool. Paint code looks colours up anew each time instead of storing them.
 */
#include "ui/widgets/velmina_dialog.h"

#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/widget_style.h"
#include "utils/grapheme_text.h"

#include <QtCore/QMimeData>
#include <QtCore/QPointer>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QTextBlock>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <memory>

namespace velmina {

// ---- action ------------------------------------------------------------------

VelminaDialogAction::VelminaDialogAction(Params params, QWidget *parent)
    : QAbstractButton(parent)
    , m_params(std::move(params))
{
    setText(m_params.label);
    setAccessibleName(m_params.label);
    setEnabled(static_cast<bool>(m_params.onPressed));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_params.onPressed)
            m_params.onPressed();
    });
}

// Disabled wins over destructive: a destructive action without a callback is drawn in textSec, not
// in the danger colour.
QColor VelminaDialogAction::foreground() const
{
    const VelminaColors &colors = VelminaColors::of(this);
    if (!isEnabled())
        return colors.textSec;
    return m_params.destructive ? colors.danger() : colors.accent;
}

QFont VelminaDialogAction::labelFont() const
{
    return themeOf(this).textTheme.labelLarge.withWeight(labelWeight()).font(textScalerOf(this).factor());
}

// The label with 12 on each side and 8 above and below, but at least 64 × 44. A label 30 wide and
// 18 high needs 54 × 34 and gets 64 × 44; one 100 wide gets 124 × 44.
QSize VelminaDialogAction::sizeHint() const
{
    const QFontMetrics metrics(labelFont());
    return {std::max(64, metrics.horizontalAdvance(text()) + 24), std::max(44, metrics.height() + 16)};
}

void VelminaDialogAction::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The highlight is the label's own colour made faint, and pressed outranks focus and hover.
    // The pen asks foreground() again below, as this copy may have lost its opacity.
    QColor overlay = foreground();
    if (isDown() || hasFocus() || underMouse()) {
        overlay.setAlphaF(isDown() ? 0.12 : 0.08);
        p.setPen(Qt::NoPen);
        p.setBrush(overlay);
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    }
    p.setFont(labelFont());
    p.setPen(foreground());
    p.drawText(rect(), Qt::AlignCenter, text());
}

// ---- text field --------------------------------------------------------------

VelminaDialogTextField::VelminaDialogTextField(Params params, QWidget *parent)
    : QPlainTextEdit(parent)
    , m_params(std::move(params))
{
    // maxLines is put right first because std::clamp needs a lower bound that is not above the
    // upper one. With minLines 5 and maxLines 3 the field gets 3 and 3; with both 0 it gets 1 and
    // 1.
    m_params.maxLines = std::max(1, m_params.maxLines);
    m_params.minLines = std::clamp(m_params.minLines, 1, m_params.maxLines);
    setPlaceholderText(m_params.hintText);
    setTabChangesFocus(true);
    setLineWrapMode(m_params.maxLines == 1 ? QPlainTextEdit::NoWrap : QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(m_params.maxLines == 1 ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    whenThemed(this, [](QWidget *w) {
        const VelminaColors &colors = VelminaColors::of(w);
        w->setFont(themeOf(w).textTheme.bodyLarge.font(textScalerOf(w).factor()));
        QPalette palette = w->palette();
        palette.setColor(QPalette::Base, colors.input());
        palette.setColor(QPalette::Window, colors.input());
        palette.setColor(QPalette::Text, colors.textMain);
        palette.setColor(QPalette::PlaceholderText, colors.textSec);
        palette.setColor(QPalette::Highlight, colors.accent);
        w->setPalette(palette);
    });
    setFrameShape(QFrame::NoFrame);
    setViewportMargins(8, 6, 8, 6);
    setAutoFillBackground(true);
    // The limit comes first, so the size asked for next is that of the kept text. Trimming sets
    // the text and fires this signal again from inside enforceLimit(), where m_enforcing stops a
    // second round.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        enforceLimit();
        updateGeometry();
    });
}

// Counts lines as shown: a paragraph wrapped into three counts three, and a block not laid out yet
// counts one. With limits of 2 and 4, one line gives 2 and seven give 4.
int VelminaDialogTextField::lineCount() const
{
    int lines = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        lines += std::max(1, block.layout() ? block.layout()->lineCount() : 1);
    return std::clamp(lines, m_params.minLines, m_params.maxLines);
}

// The 2 * 6 repeats the top and bottom viewport margins set in the constructor, so the two must
// change together. Three lines of 20 with a document margin of 4 give 60 + 12 + 8 + 4 = 84.
QSize VelminaDialogTextField::sizeHint() const
{
    const int line = fontMetrics().lineSpacing();
    return {240, lineCount() * line + 2 * 6 + 2 * int(document()->documentMargin()) + 4};
}

// Cuts the text from its end, wherever the edit was made. With a limit of 5, typing X after the a
// of "abcde" gives "aXbcde", kept as "aXbcd" with the caret still at 2.
void VelminaDialogTextField::enforceLimit()
{
    // Typing, pasting and programmatic changes all stop at the limit.
    if (m_enforcing || !m_params.maxLength)
        return;
    const QString current = toPlainText();
    const int length = m_params.lengthInGraphemes ? graphemeCount(current) : int(current.size());
    if (length <= *m_params.maxLength)
        return;
    m_enforcing = true;
    const QString kept = m_params.lengthInGraphemes ? leftGraphemes(current, *m_params.maxLength)
                                                    : current.left(*m_params.maxLength);
    QTextCursor cursor = textCursor();
    // setPlainText() puts the caret back at the start, so its place is remembered beforehand,
    // pulled in to the end of the kept text when it lay in the part cut off.
    const int position = std::min(cursor.position(), int(kept.size()));
    setPlainText(kept);
    cursor = textCursor();
    cursor.setPosition(position);
    setTextCursor(cursor);
    m_enforcing = false;
}

void VelminaDialogTextField::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // With one line, Enter does not reach the base class, which would insert a line break; the
    // owner hears submitted() instead. With more lines it falls through and breaks the line.
    if (enter && m_params.maxLines == 1) {
        Q_EMIT submitted();
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void VelminaDialogTextField::insertFromMimeData(const QMimeData *source)
{
    if (m_params.maxLines == 1 && source->hasText()) {
        // One line: a pasted line break becomes a space.
        QString text = source->text();
        // A two-character break gives one space, not two: "a\r\nb" becomes "a \rb" or its like and
        // then "a b".
        text.replace(QLatin1Char('\n'), QLatin1Char(' ')).remove(QLatin1Char('\r'));
        insertPlainText(text);
        return;
    }
    QPlainTextEdit::insertFromMimeData(source);
}

void VelminaDialogTextField::showEvent(QShowEvent *event)
{
    QPlainTextEdit::showEvent(event);
    if (!m_params.autofocus)
        return;
    // A text given before (an edit, a proposal) is typed on at its end:
    // setting it left the caret before it.
    if (!m_caretPlaced) {
        m_caretPlaced = true;
        moveCursor(QTextCursor::End);
    }
    // Focus is taken at each show, while the caret moves to the end just once, so a field hidden
    // and shown again keeps the user's place in the text.
    setFocus(Qt::OtherFocusReason);
}

// ---- dialog ------------------------------------------------------------------

namespace {

// The dialog's scrolling body. A plain scroll area keeps the first size its
// body asked for; a body that changes (a dialog moving on to its next step)
// would then scroll inside the old height. This one asks the body each time
// and tells the dialog when the body's size changed, within the same bound.
// It is as high as its body at the width it is given, so a text that wraps in
// a narrow window makes the dialog taller instead of scrolling while the
// window has room; the scroller takes over only past it.
class DialogBodyScrollArea final : public QScrollArea {
public:
    using QScrollArea::QScrollArea;

    QSize sizeHint() const override
    {
        if (!widget())
            return QScrollArea::sizeHint();
        const int f = 2 * frameWidth();
        const int h = fontMetrics().height();
        return (QSize(f, f) + widget()->sizeHint()).boundedTo(QSize(36 * h, 24 * h));
    }
    bool hasHeightForWidth() const override { return widget() && widget()->hasHeightForWidth(); }
    int heightForWidth(int width) const override
    {
        if (!widget())
            return QScrollArea::heightForWidth(width);
        // Measured as if the scroll bar stood beside the text: a body that
        // wraps once more beside the bar would otherwise keep the bar it
        // does not need, and scroll a text that fits.
        const int bar = verticalScrollBar()->sizeHint().width();
        return widget()->heightForWidth(std::max(1, width - bar)) + 2 * frameWidth();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // QScrollArea filters its body's events from setWidget() on, so the body's LayoutRequest
        // arrives here. updateGeometry() passes the news up, and the dialog's layout asks for
        // sizes again.
        if (watched == widget() && event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }
};

} // namespace

VelminaAlertDialog::VelminaAlertDialog(Params params, QWidget *parent)
    : QWidget(parent)
    , m_params(std::move(params))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *title = plainLabel(m_params.title, this);
    title->setObjectName(QStringLiteral("velmina-dialog-title"));
    title->setWordWrap(true);
    applyTextStyle(title, [](const QWidget *w) {
        return themeOf(w).components.dialog.title.withColor(VelminaColors::of(w).textMain);
    });
    auto *titleBox = new QVBoxLayout;
    titleBox->setContentsMargins(22, 22, 22, 8);
    titleBox->addWidget(title);
    column->addLayout(titleBox);

    m_content = m_params.content;
    // A given content wins over the message. With neither there is no scroll area, and the title
    // sits right above the actions.
    if (!m_content && !m_params.message.isEmpty()) {
        auto *message = plainLabel(m_params.message);
        message->setWordWrap(true);
        message->setTextInteractionFlags(Qt::TextSelectableByMouse);
        applyTextStyle(message, [](const QWidget *w) {
            TextStyle style = themeOf(w).textTheme.bodyMedium.withColor(VelminaColors::of(w).textMain);
            style.lineHeight = 1.4;
            return style;
        });
        m_content = message;
    }
    if (m_content) {
        // The body scrolls so that a long text never pushes the actions out.
        auto *holder = new QWidget;
        auto *pad = new QVBoxLayout(holder);
        pad->setContentsMargins(22, 8, 22, 18);
        pad->addWidget(m_content);
        auto *scroll = new DialogBodyScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(holder);
        scroll->viewport()->setAutoFillBackground(false);
        // Must come after setWidget(), which turns on the body's background fill; left on, a plain
        // rectangle would cover the colour that paintEvent() draws.
        holder->setAutoFillBackground(false);
        scroll->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
        column->addWidget(scroll, 1);
    }

    const QMargins actionsPadding = m_params.actionsPadding.value_or(QMargins(16, 0, 16, 12));
    auto *row = new QHBoxLayout;
    row->setContentsMargins(actionsPadding);
    row->setSpacing(4);
    if (!m_params.fullWidthActions)
        row->addStretch(1);
    for (QWidget *action : m_params.actions)
        row->addWidget(action, m_params.fullWidthActions ? 1 : 0);
    // Joining the column gives the row a parent widget, and with it the actions become children of
    // the dialog, deleted when it is.
    column->addLayout(row);
    setMaximumWidth(int(m_params.maxWidth));
}

QColor VelminaAlertDialog::backgroundColor() const
{
    return m_params.backgroundColor.value_or(VelminaColors::of(this).raised());
}

QMargins VelminaAlertDialog::insetPadding() const
{
    return m_params.insetPadding.value_or(QMargins(20, 24, 20, 24));
}

QSize VelminaAlertDialog::sizeHint() const
{
    // At most maxWidth and as wide as the window allows past the insets.
    const QWidget *host = parentWidget();
    const QMargins inset = insetPadding();
    // In a window 390 wide with side insets of 20 the width is min(560, 350) = 350. The floor of
    // 200 is applied last, so in this hint it wins over the insets.
    int room = int(m_params.maxWidth);
    if (host)
        room = std::min(room, host->width() - inset.left() - inset.right());
    room = std::max(room, 200);
    const int h = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(room) : layout()->sizeHint().height();
    return {room, h};
}

void VelminaAlertDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(backgroundColor());
    const double radius = m_params.radius.value_or(themeOf(this).components.dialog.radius);
    p.drawRoundedRect(QRectF(rect()), radius, radius);
}

void closeEnclosingLayer(const QWidget *widget, std::optional<QVariant> value)
{
    if (OverlayLayer *layer = OverlayLayer::enclosing(widget))
        layer->close(std::move(value));
}

QCoro::Task<> showSheetOver(QWidget *context, QWidget *sheet, double heightShare, std::optional<QColor> barrier)
{
    if (OverlayHost *host = OverlayHost::of(context))
        sheet->setMaximumHeight(int(heightShare * host->root()->height()));
    // The sheet is the connection's receiver, so the link is dropped if the sheet goes first and
    // the lambda never runs with a dead pointer.
    QObject::connect(context, &QObject::destroyed, sheet, [sheet] { closeEnclosingLayer(sheet); });
    auto shown = showAdaptiveModalSheet(context, sheet,
                                        {.backgroundColor = QColor(Qt::transparent), .barrierColor = barrier,
                                         .isScrollControlled = true, .useSafeArea = true});
    (void)co_await std::move(shown);
}

// Rounds a shape made taller by the radius and clips it to the sheet, so the lower curves fall
// outside: at height 300 and radius 24 they lie between 300 and 324. It opens its own painter, so
// call it from the sheet's paintEvent() with no other painter active.
void paintSheetSurface(QWidget *sheet, double radius, const QColor &color)
{
    QPainter p(sheet);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    const QRectF r = sheet->rect();
    path.addRoundedRect(r.adjusted(0, 0, 0, radius), radius, radius);
    p.setClipRect(r);
    p.fillPath(path, color);
}

// Takes the dialog over: without a host it is deleted right here and the result is absent, so a
// caller must not touch the pointer after the call.
QCoro::Task<std::optional<QVariant>> showVelminaDialog(const QWidget *context, VelminaAlertDialog *dialog,
                                                       bool barrierDismissible)
{
    OverlayHost *host = OverlayHost::of(context);
    if (!host) {
        delete dialog;
        co_return std::nullopt;
    }
    DialogOptions options;
    options.barrierDismissible = barrierDismissible;
    auto shown = host->showDialog(dialog, options);
    co_return co_await std::move(shown);
}

QCoro::Task<bool> confirmWithVelminaDialog(const QWidget *context, VelminaConfirmation question)
{
    if (!context)
        co_return false;
    // The buttons are built before the dialog they close, so their callbacks share a slot that is
    // filled once it exists. The QPointer turns null when the dialog is deleted, and a late click
    // then does nothing.
    auto slot = std::make_shared<QPointer<QWidget>>();
    const auto closer = [slot](bool value) {
        return [slot, value] {
            if (*slot)
                closeEnclosingLayer(*slot, value);
        };
    };
    VelminaAlertDialog::Params params;
    params.title = question.title;
    params.message = question.message;
    params.actions = {new VelminaDialogAction({question.cancel, closer(false)}),
                      new VelminaDialogAction({question.proceed, closer(true), true, question.destructive})};
    params.maxWidth = 440;
    auto *dialog = new VelminaAlertDialog(params);
    *slot = dialog;
    const std::optional<QVariant> closed = co_await showVelminaDialog(context, dialog);
    // An absent value (dismissed, or no host) and false both come out as false; true needs a layer
    // closed with true, as the proceed button does.
    co_return closed && closed->toBool();
}

} // namespace velmina
