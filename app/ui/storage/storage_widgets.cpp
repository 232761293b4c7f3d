/*
 * Supplies the building blocks of the storage pages: card, labels, divider, chips, share bar, file
 * tile and a question dialog. The painted widgets look up theme colours and fonts each time they
 * paint, so they keep no colour of their own. Chips are measured by their size hint and then
 * placed by the wrap, which uses one routine for both measuring and placing. The dialog helper is
 * a coroutine that resumes its caller with the index of the pressed answer.
 */
#include "ui/storage/storage_widgets.h"

#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_theme.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/widget_style.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace velmina {

StorageCard::StorageCard(QWidget *parent)
    : QWidget(parent)
    , m_column(new QVBoxLayout(this))
{
    m_column->setContentsMargins(16, 16, 16, 16);
    m_column->setSpacing(8);
}

void StorageCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half pixel inset keeps the antialiased edge inside the widget: a card 100 wide is filled
    // from 0.5 to 99.5.
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
    painter.fillPath(path, VelminaColors::of(this).surface);
}

// The colour is passed as a plain function and not as a value, so it is resolved against the theme
// of the label being styled. The colour functions below have the matching signature; a lambda with
// captures would not convert to it.
QLabel *storageLabel(const QString &text, double size, int weight, QColor (*color)(const VelminaColors &), bool wrap)
{
    QLabel *label = plainLabel(text);
    label->setWordWrap(wrap);
    label->setTextFormat(Qt::PlainText);
    // One line gives way in a narrow window rather than widen the page.
    if (!wrap)
        label->setMinimumWidth(1);
    applyTextStyle(label, [size, weight, color](const QWidget *w) {
        TextStyle style = themeOf(w).textTheme.bodyMedium;
        style.size = size;
        style.weight = weight;
        style.color = color(VelminaColors::of(w));
        return style;
    });
    return label;
}

QColor storageMain(const VelminaColors &c) { return c.textMain; }
QColor storageSecondary(const VelminaColors &c) { return c.textSec; }
QColor storageMuted(const VelminaColors &c) { return c.mutedText(); }
QColor storageDanger(const VelminaColors &c) { return c.danger(); }
QColor storageSuccess(const VelminaColors &c) { return c.success(); }

QWidget *storageDivider()
{
    auto *line = new QWidget;
    line->setFixedHeight(1);
    whenThemed(line, [](QWidget *w) {
        QColor color = VelminaColors::of(w).border;
        color.setAlphaF(0.18);
        QPalette palette = w->palette();
        palette.setColor(QPalette::Window, color);
        w->setPalette(palette);
        w->setAutoFillBackground(true);
    });
    return line;
}

StorageChip::StorageChip(const QString &label, bool selected, QWidget *parent)
    : QAbstractButton(parent)
    , m_selected(selected)
{
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

// Leaves 14 pixels on either side of the text and a height of at least 34. A font 17 high gives 31
// and is raised to 34, while one 24 high gives 38. The font must stay the same as in paintEvent,
// or the text would no longer fit its measured box.
QSize StorageChip::sizeHint() const
{
    const QFont font = themeOf(this).textTheme.bodyMedium.withSize(14).withWeight(600).font(textScaleOf(this));
    return {QFontMetrics(font).horizontalAdvance(text()) + 28, std::max(34, QFontMetrics(font).height() + 14)};
}

void StorageChip::paintEvent(QPaintEvent *)
{
    const VelminaColors &c = VelminaColors::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    QPainterPath path;
    path.addRoundedRect(box, box.height() / 2, box.height() / 2);
    QColor fill = m_selected ? c.accent : c.border;
    if (!m_selected)
        fill.setAlphaF(0.16);
    // Scales the alpha already chosen instead of setting a fixed one, so a disabled unselected
    // chip drops from 0.16 to 0.08 and stays fainter than a selected one.
    if (!isEnabled())
        fill.setAlphaF(fill.alphaF() * 0.5);
    painter.fillPath(path, fill);
    // Text on the accent turns black once the accent's lightness passes 0.6, because white would
    // be hard to read on it.
    const QColor ink = m_selected ? (c.accent.lightnessF() > 0.6 ? QColor(Qt::black) : QColor(Qt::white)) : c.textMain;
    painter.setFont(themeOf(this).textTheme.bodyMedium.withSize(14).withWeight(600).font(textScaleOf(this)));
    painter.setPen(isEnabled() ? ink : c.mutedText());
    painter.drawText(box, Qt::AlignCenter, text());
}

StorageChipWrap::StorageChipWrap(const QList<QAbstractButton *> &chips, QWidget *parent)
    : QWidget(parent)
    , m_chips(chips)
{
    for (QAbstractButton *chip : m_chips)
        chip->setParent(this);
    // Height depends on how many lines the chips need, so the policy must announce this for a
    // parent layout to consult heightForWidth.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Walks the chips from left to right and returns the height used; geometry is touched only when
// apply is set. At width 200, chips 90, 90 and 60 wide and 34 high put two on the first line,
// since 98 + 90 is 188. The third would end at 256, so it moves down to y = 42 and the result is
// 76.
int StorageChipWrap::arrange(int width, bool apply) const
{
    int x = 0;
    int y = 0;
    int line = 0;
    for (QAbstractButton *chip : m_chips) {
        const QSize size = chip->sizeHint();
        // A chip wider than the row is narrowed to it, and the lower bound of 1 keeps its width
        // positive when the row has none.
        const int w = std::min(size.width(), std::max(1, width));
        // The test for x above zero keeps a chip that already starts a line from wrapping again,
        // which would leave an empty line above it.
        if (x > 0 && x + w > width) {
            x = 0;
            y += line + 8;
            line = 0;
        }
        if (apply)
            chip->setGeometry(x, y, w, size.height());
        x += w + 8;
        line = std::max(line, size.height());
    }
    return y + line;
}

int StorageChipWrap::heightForWidth(int width) const { return arrange(width, false); }

QSize StorageChipWrap::sizeHint() const
{
    int width = 0;
    for (QAbstractButton *chip : m_chips)
        width += chip->sizeHint().width() + 8;
    // Takes off the gap counted after the last chip, so widths 90, 90 and 60 ask for 256 and fit
    // on one line exactly. With no chips the clamp turns -8 into 0.
    return {std::max(0, width - 8), arrange(std::max(0, width - 8), false)};
}

QSize StorageChipWrap::minimumSizeHint() const
{
    int widest = 0;
    for (QAbstractButton *chip : m_chips)
        widest = std::max(widest, chip->sizeHint().width());
    // Lets the wrap shrink to 120 even if a chip is wider, and reports the height the chips need
    // at that width.
    return {std::min(widest, 120), arrange(120, false)};
}

void StorageChipWrap::resizeEvent(QResizeEvent *) { arrange(width(), true); }

StorageShareBar::StorageShareBar(double share, int height, QWidget *parent)
    : QWidget(parent)
    , m_share(std::clamp(share, 0.0, 1.0))
{
    setFixedHeight(height);
}

void StorageShareBar::paintEvent(QPaintEvent *)
{
    const VelminaColors &c = VelminaColors::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    const double r = box.height() / 2;
    QColor track = c.border;
    track.setAlphaF(0.18);
    QPainterPath all;
    all.addRoundedRect(box, r, r);
    painter.fillPath(all, track);
    // Leaving here matters because the minimum width below would otherwise draw a dot for a share
    // of zero.
    if (m_share <= 0)
        return;
    QPainterPath part;
    // The filled part is never narrower than the bar is high, so its round ends keep their shape:
    // 1% of a bar 200 by 8 would be 2 wide and is drawn 8 wide.
    part.addRoundedRect(QRectF(box.left(), box.top(), std::max(box.height(), box.width() * m_share), box.height()), r, r);
    painter.fillPath(part, c.accent);
}

StorageFileTile::StorageFileTile(const QString &fileName, int side, Mark mark, QImage thumbnail, QWidget *parent)
    : QWidget(parent)
    , m_mark(mark)
    , m_thumbnail(std::move(thumbnail))
{
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // Takes an extension of up to four characters: "clip.jpeg" gives JPEG, while "a.torrent" gives
    // FILE. A dot in first place does not count, so ".env" gives FILE too.
    m_label = dot > 0 && fileName.size() - dot <= 5 ? fileName.mid(dot + 1).toUpper() : QStringLiteral("FILE");
    setFixedSize(side, side);
}

void StorageFileTile::paintEvent(QPaintEvent *)
{
    const VelminaColors &c = VelminaColors::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, 12, 12);
    // Selection marks come first and return early, so a tile in selection shows its circle even
    // when it has a thumbnail.
    if (m_mark == Mark::selected || m_mark == Mark::unselected) {
        const QRectF ring = QRectF(box.center() - QPointF(11, 11), QSizeF(22, 22));
        painter.setPen(QPen(m_mark == Mark::selected ? c.accent : c.mutedText(), 2));
        painter.setBrush(m_mark == Mark::selected ? c.accent : Qt::transparent);
        painter.drawEllipse(ring);
        if (m_mark == Mark::selected) {
            QPainterPath tick;
            tick.moveTo(ring.left() + 6, ring.center().y());
            tick.lineTo(ring.left() + 10, ring.bottom() - 7);
            tick.lineTo(ring.right() - 5, ring.top() + 7);
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.drawPath(tick);
        }
        return;
    }
    if (!m_thumbnail.isNull() && m_mark == Mark::none) {
        painter.setClipPath(path);
        // Scales in device pixels to stay sharp, covering the tile and cutting the overflow
        // evenly. For a tile of 44 at ratio 2, a 400 by 200 image becomes 176 by 88, and the
        // middle 88 columns are drawn from x = 44.
        const QImage cropped =
            m_thumbnail.scaled(size() * devicePixelRatioF(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        const QRectF source((cropped.width() - width() * devicePixelRatioF()) / 2,
                            (cropped.height() - height() * devicePixelRatioF()) / 2, width() * devicePixelRatioF(),
                            height() * devicePixelRatioF());
        painter.drawImage(QRectF(rect()), cropped, source);
        return;
    }
    QColor tint = m_mark == Mark::failure ? c.danger() : m_mark == Mark::check ? c.success() : c.accent;
    QColor fill = tint;
    fill.setAlphaF(0.14);
    painter.fillPath(path, fill);
    if (m_mark == Mark::check || m_mark == Mark::failure) {
        // Insets of 30% on each side leave the middle 40% of the tile for the tick or cross.
        const QRectF inner = box.adjusted(box.width() * 0.3, box.height() * 0.3, -box.width() * 0.3, -box.height() * 0.3);
        painter.setPen(QPen(tint, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath glyph;
        if (m_mark == Mark::check) {
            glyph.moveTo(inner.left(), inner.center().y());
            glyph.lineTo(inner.left() + inner.width() * 0.38, inner.bottom());
            glyph.lineTo(inner.right(), inner.top());
        } else {
            glyph.moveTo(inner.topLeft());
            glyph.lineTo(inner.bottomRight());
            glyph.moveTo(inner.topRight());
            glyph.lineTo(inner.bottomLeft());
        }
        painter.drawPath(glyph);
        return;
    }
    // The tile has a fixed side, so the label is sized from it and drawn at scale 1.0 instead of
    // the user's text scale. A side of 42 gives size 10; a side of 30 is held at 9.
    QFont font = themeOf(this).textTheme.bodyMedium.withSize(std::max(9.0, width() / 4.2)).withWeight(700).font(1.0);
    painter.setFont(font);
    painter.setPen(tint);
    painter.drawText(box, Qt::AlignCenter, m_label);
}

// Returns the index of the pressed answer in the given order, or nothing when the dialog ends
// without one. Index 0 is a real answer, so callers must test for a value and not for a non-zero
// number.
QCoro::Task<std::optional<int>> askStorageQuestion(const QWidget *context, QString title, QString message,
                                                   std::vector<StorageAnswer> answers, QWidget *content)
{
    QList<QWidget *> actions;
    // Made before the actions because each callback closes the dialog through this widget, which
    // becomes the dialog's content.
    auto *holder = new QWidget;
    for (int i = 0; i < static_cast<int>(answers.size()); ++i) {
        auto *action = new VelminaDialogAction({.label = answers[i].label,
                                                .onPressed = [holder, i] { closeEnclosingLayer(holder, QVariant(i)); },
                                                .emphasized = answers[i].emphasized,
                                                .destructive = answers[i].destructive});
        action->setObjectName(answers[i].objectName);
        actions << action;
    }
    // A given content widget takes the place of the message, which is then not shown.
    QWidget *body = content;
    if (!body)
        body = storageLabel(message, 15, 400, storageSecondary, true);
    auto *column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(body);
    auto *dialog = new VelminaAlertDialog({.title = title, .content = holder, .actions = actions});
    auto showing = showVelminaDialog(context, dialog);
    const std::optional<QVariant> answer = co_await std::move(showing);
    if (!answer || !answer->canConvert<int>())
        co_return std::nullopt;
    co_return answer->toInt();
}

} // namespace velmina
