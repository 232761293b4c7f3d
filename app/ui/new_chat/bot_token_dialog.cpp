/*
 * Shows a new bot's access token in a dialog and copies it to the clipboard. showBotTokenDialog()
 * stacks a warning over the boxed token, adds two buttons and waits until the dialog has closed.
 * The button that confirms saving closes the dialog at once; the copy button closes it only when
 * the copy function reports success, and otherwise leaves it open with a message. Both reach the
 * dialog through a shared slot that is filled after they are made. The token text sets its own
 * height from the number of lines it wraps into.
 */
#include "ui/new_chat/bot_token_dialog.h"

#include "l10n/tr.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"

#include <QtCore/QPointer>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QTextLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

// The token as selectable text that breaks anywhere: it has no spaces, and
// a label would widen the dialog past its edge instead.
class BotTokenText : public QPlainTextEdit {
public:
    explicit BotTokenText(const QString &token)
    {
        setObjectName(QStringLiteral("bot-token-text"));
        setPlainText(token);
        setReadOnly(true);
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        setFrameShape(QFrame::NoFrame);
        setWordWrapMode(QTextOption::WrapAnywhere);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // With no document margin the whole viewport width is free for text, which is the width
        // resizeEvent() hands to wrappedLines().
        document()->setDocumentMargin(0);
        viewport()->setAutoFillBackground(false);
        whenThemed(this, [](QWidget *w) {
            QPalette palette = w->palette();
            palette.setColor(QPalette::Text, VelminaColors::of(w).textMain);
            palette.setColor(QPalette::Base, Qt::transparent);
            w->setPalette(palette);
            QFont font = w->font();
            font.setPixelSize(14);
            w->setFont(font);
        });
        // Room for the lines a narrow dialog breaks the token into; it
        // shrinks to its lines once it knows its width.
        setFixedHeight(fontMetrics().lineSpacing() * 3 + 4);
    }
    // The width may shrink to 80 px because the token can break at any character; the height stays
    // at the current fixed one.
    QSize minimumSizeHint() const override { return {80, height()}; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QPlainTextEdit::resizeEvent(event);
        // As high as its wrapped lines, so nothing scrolls out of sight. The
        // lines are counted here: the editor lays its own out only later.
        const int wanted = wrappedLines(viewport()->width()) * fontMetrics().lineSpacing() + 4;
        // Setting the height brings another resize event. The width is the same then, so the count
        // gives the same height and this test ends the round. With a line spacing of 17 px, three
        // lines give 3 * 17 + 4 = 55 px.
        if (wanted != height())
            setFixedHeight(wanted);
    }

private:
    int wrappedLines(int width) const
    {
        // A separate layout with the editor's text, font and wrap mode. All three must match the
        // editor's, or the count would differ from the lines it shows.
        QTextLayout layout(toPlainText(), font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAnywhere);
        layout.setTextOption(option);
        int lines = 0;
        layout.beginLayout();
        // Each line needs its width before the next one is created, since the width decides where
        // the next line starts. An invalid line means the text is used up.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(std::max(1, width));
            ++lines;
        }
        layout.endLayout();
        return std::max(1, lines);
    }
};

// The token on the input colour, radius 12, 12 px inside.
class BotTokenBox : public QWidget {
public:
    explicit BotTokenBox(const QString &token)
    {
        setObjectName(QStringLiteral("bot-token-box"));
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(12, 12, 12, 12);
        box->addWidget(new BotTokenText(token));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(VelminaColors::of(this).input());
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
    }
};

} // namespace

bool copyToSystemClipboard(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    clipboard->setText(text);
    // setText() returns nothing, so reading the text back is how a write that did not take is
    // noticed.
    return clipboard->text() == text;
}

// The token and the copy function are taken by value, so the coroutine holds its own while the
// dialog is open.
QCoro::Task<> showBotTokenDialog(const QWidget *context, QString token, CopyText copy)
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("bot-token-dialog"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    QLabel *text = plainLabel(l10n::tr(QStringLiteral(
        "Токен не хранится в сообщениях и повторно не показывается в управлении ботом. Скопируйте его сейчас и "
        "никому не передавайте.")));
    text->setWordWrap(true);
    applyTextStyle(text, [](const QWidget *w) {
        TextStyle style = themeOf(w).textTheme.bodyMedium.withSize(15).withColor(VelminaColors::of(w).textSec);
        style.lineHeight = 1.4;
        return style;
    });
    column->addWidget(text);
    column->addWidget(new BotTokenBox(token));

    // The dialog takes its buttons as parameters, so they exist before it does. They share this
    // slot, which is filled once the dialog is built, and its QPointer turns null when the dialog
    // is deleted.
    auto dialogSlot = std::make_shared<QPointer<QWidget>>();
    auto *saved = new VelminaDialogAction({l10n::tr(QStringLiteral("Токен сохранён")), [dialogSlot] {
                                               if (*dialogSlot)
                                                   closeEnclosingLayer(*dialogSlot);
                                           }});
    saved->setObjectName(QStringLiteral("bot-token-saved"));
    auto *copyButton = new VelminaFilledButton(
        l10n::tr(QStringLiteral("Скопировать")),
         [dialogSlot, token, copy] {
             // The dialog closes only once the token is on the clipboard.
             const bool copied = copy && copy(token);
             // Tested after the copy, since the caller's function has run in between and the
             // dialog may be gone.
             if (!*dialogSlot)
                 return;
             // An empty copy function counts as a failed copy, so the dialog stays open and the
             // token can still be selected by hand.
             if (copied) {
                 closeEnclosingLayer(*dialogSlot);
             } else if (OverlayHost *host = OverlayHost::of(*dialogSlot)) {
                 host->showSnack(l10n::tr(QStringLiteral("Не удалось скопировать токен. Попробуйте ещё раз.")));
             }
         },
        hugeIcon(0xF759));
    copyButton->setObjectName(QStringLiteral("bot-token-copy"));

    VelminaAlertDialog::Params params;
    params.title = l10n::tr(QStringLiteral("Токен бота"));
    params.content = content;
    params.actions = {saved, copyButton};
    params.maxWidth = 560;
    // The dialog keeps its raised colour: the token's box is on the input
    // colour, which on most palettes is the surface itself and would vanish.
    auto *dialog = new VelminaAlertDialog(params);
    dialog->setObjectName(QStringLiteral("bot-token"));
    if (auto *title = dialog->findChild<QLabel *>(QStringLiteral("velmina-dialog-title")))
        applyTextStyle(title, [](const QWidget *w) {
            TextStyle style = themeOf(w).components.dialog.title.withSize(22).withColor(VelminaColors::of(w).textMain);
            style.families = familiesWithEmoji(displayFontFamilyOf(w));
            return style;
        });
    *dialogSlot = dialog;
    auto showing = showVelminaDialog(context, dialog, false);
    co_await std::move(showing);
}

} // namespace velmina
