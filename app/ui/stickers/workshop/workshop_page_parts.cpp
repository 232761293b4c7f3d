/*
 * Builds the pieces that the workshop's pages have in common and keeps no state between calls.
 * Pictures are drawn by one function that asks the source again at each paint, so the sticker
 * widget only has to repaint when the source reports a change. The field builders apply length
 * limits to the text they start with as well as to typing, and the two questions differ only in
 * their wording.
 */
#include "ui/stickers/workshop/workshop_page_parts.h"

#include "l10n/tr.h"
#include "state/app_state.h"
#include "state/stickers/sticker_workshop_api.h"
#include "theme/velmina_colors.h"
#include "ui/auth/auth_input.h"
#include "ui/widgets/layout_utils.h"
#include "ui/widgets/picture_source.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/thin_scroll_bar.h"
#include "ui/widgets/velmina_dialog.h"

#include <QtGui/QPainter>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollArea>

#include <algorithm>
#include <cmath>

namespace velmina {

// Changes the painter's pen and brush when it draws the placeholder and does not restore them, so
// a caller that paints on must set its own.
void paintWorkshopSticker(QPainter &painter, const QRectF &square, PictureSource *pictures, const QString &url,
                          const QWidget *on)
{
    // Works in device pixels: a 100 wide square at ratio 2 asks for 200, a 40 wide one at 1.5
    // gives 60 and is raised to 64, and 300 at 2 is cut from 600 to 512.
    const int pixels = std::clamp(int(std::lround(square.width() * on->devicePixelRatioF())), 64, 512);
    // A missing source, an empty url and a picture not there yet all end as a null image and share
    // one placeholder.
    const QImage picture = pictures && !url.isEmpty() ? pictures->picture(url, pixels) : QImage();
    if (picture.isNull()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(VelminaColors::of(on).subtle());
        painter.drawRoundedRect(square, square.width() * 0.22, square.width() * 0.22);
        return;
    }
    // A 400x200 picture in a 100 square becomes 100x50 and starts 25 below the top edge. Small
    // pictures are enlarged in the same way.
    const QSizeF fitted = QSizeF(picture.size()).scaled(square.size(), Qt::KeepAspectRatio);
    painter.drawImage(QRectF(square.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), picture);
}

WorkshopStickerImage::WorkshopStickerImage(PictureSource *pictures, QString url, int size, QWidget *parent)
    : QWidget(parent)
    , m_pictures(pictures)
    , m_url(std::move(url))
{
    setFixedSize(size, size);
    // Clicks pass through to the widget underneath, so a row or cell holding the picture gets them
    // itself.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (m_pictures)
        connect(m_pictures, &PictureSource::changed, this, qOverload<>(&QWidget::update));
}

void WorkshopStickerImage::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // m_pictures turns null if the source is destroyed first, and the placeholder is drawn.
    paintWorkshopSticker(painter, QRectF(rect()), m_pictures, m_url, this);
}

QScrollArea *workshopScroll(QWidget *content)
{
    QScrollArea *scroll = makePageScrollArea();
    // The platform's bar with its arrows and pale track stood out on the
    // workshop's dark pages.
    styleThinScrollBar(scroll);
    // Null content gives an empty scroll area, which the caller can fill later.
    if (content) {
        content->setAutoFillBackground(false);
        // A wide window keeps the page a column, its buttons near their
        // titles and its grid's cells near their stickers.
        scroll->setWidget(new VelminaContentFrame(content, kWorkshopColumnWidth));
    }
    return scroll;
}

// The name "tags" gives an edit called "tags" in a box called "tags_box". The limit is set before
// the text, so the starting text meets it too.
AuthTextField *workshopLineField(const QString &hint, int maxLength, const QString &name, const QString &text)
{
    auto *field = new AuthTextField([hint](const QWidget *w) {
        return velminaInputDecoration(w, VelminaColors::of(w), hint, {.borderRadius = 14});
    });
    field->setObjectName(name + QStringLiteral("_box"));
    field->edit()->setObjectName(name);
    field->setMaxLength(maxLength);
    field->setText(text);
    return field;
}

VelminaDialogTextField *workshopTextArea(const QString &hint, int minLines, int maxLines, int limit, const QString &name,
                                         const QString &text)
{
    auto *field = new VelminaDialogTextField({.hintText = hint, .minLines = minLines, .maxLines = maxLines, .maxLength = limit});
    field->setObjectName(name);
    field->setPlainText(text.left(limit));
    // Tab moves on to the next field instead of typing a tab character.
    field->setTabChangesFocus(true);
    return field;
}

// Cuts from the end of the whole text, not from what was inserted: with limit 5, pasting "XY"
// after "ab" in "abcde" leaves "abXYc" with the cursor at 4. setPlainText() fires textChanged
// again, but that nested call finds the text within the limit and returns. It also resets the
// cursor, hence the saved position, and the undo history.
void limitPlainText(QPlainTextEdit *field, int limit)
{
    QObject::connect(field, &QPlainTextEdit::textChanged, field, [field, limit] {
        const QString text = field->toPlainText();
        if (text.size() <= limit)
            return;
        const int at = std::min(field->textCursor().position(), limit);
        field->setPlainText(text.left(limit));
        QTextCursor cursor = field->textCursor();
        cursor.setPosition(at);
        field->setTextCursor(cursor);
    });
}

// `context` is used only to open the dialog; a caller must check for itself that its page still
// exists after the wait.
QCoro::Task<bool> confirmWorkshopRemoval(const QWidget *context, QString title)
{
    auto asking = confirmWithVelminaDialog(context, {.title = std::move(title),
                                                     .message = {},
                                                     .cancel = l10n::tr(QStringLiteral("Отмена")),
                                                     .proceed = l10n::tr(QStringLiteral("Удалить")),
                                                     .destructive = true});
    co_return co_await std::move(asking);
}

QCoro::Task<bool> confirmLeavingWorkshopEdits(const QWidget *context)
{
    auto asking = confirmWithVelminaDialog(context, {.title = l10n::tr(QStringLiteral("Есть несохранённые изменения")),
                                                     .message = l10n::tr(QStringLiteral("Выйти без сохранения?")),
                                                     .cancel = l10n::tr(QStringLiteral("Остаться")),
                                                     .proceed = l10n::tr(QStringLiteral("Выйти")),
                                                     .destructive = true});
    co_return co_await std::move(asking);
}

// A client without an account id never matches, even when nobody is signed in; that test also
// guards the dereference.
bool sameWorkshopAccount(const AppState &state, const StickerWorkshopApi &api)
{
    return api.accountId() && state.currentUserId() == *api.accountId();
}

} // namespace velmina
