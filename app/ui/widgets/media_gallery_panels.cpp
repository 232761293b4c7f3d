/*
 * Sorts a chat's shared media into five kinds, lays a kind out as a grid and draws the pieces
 * around it. The kind string ties it together: mediaKindOf derives it from an item, and the
 * grouping, chip labels, icons and cell shape are then picked by it. Groups hold positions into
 * the caller's vector instead of copies, so they fit only while that vector stays unchanged. The
 * sheet and the dialog delete nothing themselves: a tap hands a value to closeEnclosingLayer.
 * Colours are looked up when a widget is painted or shown, so they follow the theme it has at that
 * moment.
 */
#include "ui/widgets/media_gallery_panels.h"

#include "l10n/tr.h"
#include "theme/velmina_colors.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_states.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace velmina {

// Goes from the declared type to the file fields to a default, so it returns one of the five
// mediaKinds() for whatever it is given. The type is matched in lower case: "Sticker" gives
// "photo", "P2P_Audio" gives "voice".
QString mediaKindOf(const Json &item)
{
    const QString type = item.is_object() ? readText(item, {"type"}).toLower() : QString();
    if (type == u"image" || type == u"sticker")
        return QStringLiteral("photo");
    if (type == u"video")
        return QStringLiteral("video");
    if (type == u"voice" || type == u"audio" || type == u"p2p_audio")
        return QStringLiteral("voice");
    if (type == u"video_note" || type == u"videonote" || type == u"video_note_" || type == u"p2p_video")
        return QStringLiteral("video_note");
    if (type == u"file" || type == u"document")
        return QStringLiteral("file");
    // Reached only with a type not listed above, or none. A non-empty string in either field makes
    // the item a file: {"type": "x", "fileName": "a.pdf"} gives "file". A null, a number or ""
    // does not count.
    for (const char *key : {"fileUrl", "fileName"})
        if (const Json *value = item.is_object() ? field(item, key) : nullptr;
            value && value->is_string() && !value->get<std::string>().empty())
            return QStringLiteral("file");
    // Also the answer for an item that is not a JSON object, since its type was read as an empty
    // string.
    return QStringLiteral("photo");
}

std::map<QString, std::vector<int>> groupMediaByKind(const std::vector<Json> &items)
{
    std::map<QString, std::vector<int>> groups;
    // Indexing the map creates the entry, so a kind without items is present with an empty list
    // and callers can look up any of the five.
    for (const QString &kind : mediaKinds())
        groups[kind];
    // Walking the items once in order keeps each list ascending. With photo, file, photo the
    // result is photo {0, 2} and file {1}.
    for (std::size_t i = 0; i < items.size(); ++i)
        groups[mediaKindOf(items[i])].push_back(int(i));
    return groups;
}

// Takes the first id whose text form is not empty, so an empty "_id" does not hide a usable "id"
// after it. The result is empty when the item is no object or has no such id.
QString mediaItemMessageId(const Json &item)
{
    if (!item.is_object())
        return {};
    if (const Json *message = field(item, "message"); message && message->is_object())
        for (const char *key : {"_id", "id", "messageId"})
            if (const Json *id = field(*message, key)) {
                const QString text = textForm(*id);
                if (!text.isEmpty())
                    return text;
            }
    // Also tried when there is a "message" object but none of its ids gave text. Here "messageId"
    // comes before "_id", the other way round from the loop above, so an item that has both
    // answers with the explicit message reference.
    for (const char *key : {"messageId", "_id", "id"})
        if (const Json *id = field(item, key)) {
            const QString text = textForm(*id);
            if (!text.isEmpty())
                return text;
        }
    return {};
}

QString mediaKindChipLabel(const QString &kind, qsizetype count)
{
    if (kind == u"video")
        return l10n::trFormat(QStringLiteral("Видео ({0})"), {count});
    if (kind == u"voice")
        return l10n::trFormat(QStringLiteral("Голосовые ({0})"), {count});
    if (kind == u"video_note")
        return l10n::trFormat(QStringLiteral("Видеокружки ({0})"), {count});
    if (kind == u"file")
        return l10n::trFormat(QStringLiteral("Файлов ({0})"), {count});
    // "photo" and any string that is not a known kind end up here, matching the default of
    // mediaKindOf.
    return l10n::trFormat(QStringLiteral("Фото ({0})"), {count});
}

// Builds the label for a count of one and cuts the count off: "Видео (1)" becomes "Видео". This
// relies on the labels, translated ones too, writing the count as a space and round brackets; in
// another form it would stay in the name.
QString mediaKindSingleName(const QString &kind)
{
    return mediaKindChipLabel(kind, 1).remove(QStringLiteral(" (1)"));
}

VelminaIcon mediaKindIcon(const QString &kind)
{
    if (kind == u"video" || kind == u"video_note")
        return hugeIcon(0xF6D0);
    if (kind == u"voice")
        return hugeIcon(0xF7B0);
    if (kind == u"file")
        return hugeIcon(0xF7B1);
    return hugeIcon(0xF4C0);
}

// Names are trimmed before the test, so one made only of spaces is passed over and the next key,
// then the fallback, gets its turn.
QString mediaItemName(const Json &item, const QString &fallback)
{
    for (const char *key : {"fileName", "name"}) {
        const QString text = item.is_object() ? readText(item, {key}).trimmed() : QString();
        if (!text.isEmpty())
            return text;
    }
    return fallback;
}

// Rounds down and then clamps: 700 px at scale 1 gives 5 columns, at scale 2 it gives 2, and 100
// px still gives 1. The floor of 0.1 on the scale keeps the division away from zero.
int mediaGridColumns(double width, double textScale)
{
    const double cell = 140 * std::max(0.1, textScale);
    return std::clamp(int(std::floor(std::max(0.0, width) / cell)), 1, 7);
}

// Cell i of the result belongs to item i of the kind's list. With 5 photos at width 316 and scale
// 1, the inner width is 300, which gives 2 columns of (300 - 4) / 2 = 148 px; item 3 falls in row
// 1, column 1, at x = y = 8 + 152 = 160.
std::vector<QRectF> layoutMediaGrid(qsizetype count, double width, double textScale, const QString &kind)
{
    std::vector<QRectF> cells;
    if (count <= 0)
        return cells;
    cells.reserve(std::size_t(count));
    constexpr double kPadding = 8;
    constexpr double kGap = 4;
    const double inner = std::max(1.0, width - 2 * kPadding);
    // Counted from the width inside the padding, with the gaps left out of the count. An inner
    // width of 280 therefore gives 2 columns whose cells are 138 px wide, slightly under the
    // nominal 140.
    const int columns = mediaGridColumns(inner, textScale);
    const double cellWidth = std::max(1.0, (inner - kGap * (columns - 1)) / columns);
    const double cellHeight = (kind == u"file" || kind == u"voice") ? cellWidth / 1.8 : cellWidth;
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype row = i / columns;
        const qsizetype column = i % columns;
        cells.emplace_back(kPadding + double(column) * (cellWidth + kGap), kPadding + double(row) * (cellHeight + kGap),
                           cellWidth, cellHeight);
    }
    return cells;
}

// The bounds take over at the ends: 14 gives 51.6, raised to 60, while 28 gives 71.2 and is kept.
double mediaTabsHeight(double scaled14) { return std::clamp(1.4 * scaled14 + 32, 60.0, 140.0); }

// ---- the chip

MediaGalleryCategoryChip::MediaGalleryCategoryChip(const QString &label, bool selected, std::function<void()> onTap,
                                                   QWidget *parent)
    : QAbstractButton(parent)
    , m_selected(selected)
{
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    QFont f = font();
    f.setPixelSize(14);
    f.setWeight(QFont::Medium);
    setFont(f);
    // An empty function is never connected, because calling an empty std::function throws.
    if (onTap)
        connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
}

// Leaves 16 px on each side of the text. It measures the font set in the constructor, which
// paintEvent also draws with, so the two must stay in step for the label to fit.
QSize MediaGalleryCategoryChip::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 32, int(std::ceil(metrics.height() * 1.4)) + 14};
}

void MediaGalleryCategoryChip::paintEvent(QPaintEvent *)
{
    const VelminaColors &colors = VelminaColors::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_selected ? colors.accent : colors.raised());
    // The half pixel inset keeps the antialiased edge inside the widget; a radius of half the
    // height makes the ends round.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    p.setPen(m_selected ? colors.onPrimary() : colors.textSec);
    p.drawText(box, Qt::AlignCenter, text());
}

// ---- the tile

void paintMediaMetadataTile(QPainter &painter, const QRectF &box, const VelminaIcon &icon, const QString &label,
                            bool overlay, const QWidget *context)
{
    // Two layouts share this background. With overlay the icon sits in the middle and the label in
    // a dark pill at the bottom; otherwise the label goes beside or below the icon, depending on
    // the box's shape. Clip, font and pen are changed on the caller's painter, so each way out has
    // to pass a restore().
    const VelminaColors &colors = VelminaColors::of(context);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(box, 16, 16);
    painter.setClipPath(clip);
    painter.fillRect(box, colors.raised());
    QFont font = context ? context->font() : QFont();
    font.setPixelSize(14);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const double line = std::ceil(metrics.height() * 1.4 / 1.2);
    if (overlay) {
        VelminaIcons::paint(painter, QRectF(box.center().x() - 11, box.center().y() - 11, 22, 22), icon, colors.accent);
        if (!label.isEmpty()) {
            // The pill is one line plus 8 px high and ends 8 px above the tile's lower edge. Its
            // text is elided to the pill's width less 16, the same 8 px a side that the drawing
            // rectangle leaves.
            const QRectF pill(box.left() + 8, box.bottom() - 8 - (line + 8), box.width() - 16, line + 8);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0x16, 0x1B, 0x20));
            painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
            painter.setPen(Qt::white);
            painter.drawText(pill.adjusted(8, 0, -8, 0), Qt::AlignCenter,
                             metrics.elidedText(label, Qt::ElideRight, pill.width() - 16));
        }
        painter.restore();
        return;
    }
    const QRectF inner = box.adjusted(12, 12, -12, -12);
    const auto twoLines = [&](double width) {
        // At most two lines, the second cut with an ellipsis.
        QStringList lines;
        QString rest = label;
        for (int i = 0; i < 2 && !rest.isEmpty(); ++i) {
            // The last permitted line takes all the remaining text and is elided; a first line
            // that already fits comes through uncut and ends the loop.
            if (i == 1 || metrics.horizontalAdvance(rest) <= width) {
                lines << metrics.elidedText(rest, Qt::ElideRight, width);
                break;
            }
            // Shortens the text until it fits, but never below one character, so the loop moves on
            // even in a very narrow tile. It then steps back to the last space: if "holiday vi" is
            // what fits of "holiday video.mp4", the lines are "holiday" and "video.mp4". A word
            // without spaces is split where it stops fitting.
            int cut = int(rest.size());
            while (cut > 1 && metrics.horizontalAdvance(rest.left(cut)) > width)
                --cut;
            const qsizetype space = rest.left(cut).lastIndexOf(u' ');
            if (space > 0)
                cut = int(space);
            lines << rest.left(cut);
            rest = rest.mid(cut).trimmed();
        }
        return lines;
    };
    painter.setPen(colors.textMain);
    // Cells of files and voice are 1.8 times as wide as high and take this side by side layout.
    // Square cells, and tiles without a label, take the stacked one below.
    if (!label.isEmpty() && box.width() > 1.3 * box.height()) {
        const QRectF glyph(inner.left(), inner.center().y() - 11, 22, 22);
        VelminaIcons::paint(painter, glyph, icon, colors.accent);
        const double width = std::max(1.0, inner.right() - glyph.right() - 12);
        const QStringList lines = twoLines(width);
        // Centres the block of lines on the icon: two lines of 20 px start 20 px above the middle,
        // one starts 10 px above it.
        double y = inner.center().y() - lines.size() * line / 2;
        for (const QString &text : lines) {
            painter.drawText(QRectF(glyph.right() + 12, y, width, line), Qt::AlignLeft | Qt::AlignVCenter, text);
            y += line;
        }
    } else {
        const QStringList lines = label.isEmpty() ? QStringList() : twoLines(std::max(1.0, inner.width()));
        // The 12 px gap counts only when text follows, so an icon without a label sits exactly in
        // the middle.
        const double height = 22 + (lines.isEmpty() ? 0 : 12 + lines.size() * line);
        double y = inner.center().y() - height / 2;
        VelminaIcons::paint(painter, QRectF(inner.center().x() - 11, y, 22, 22), icon, colors.accent);
        y += 22 + 12;
        for (const QString &text : lines) {
            painter.drawText(QRectF(inner.left(), y, inner.width(), line), Qt::AlignCenter, text);
            y += line;
        }
    }
    painter.restore();
}

// ---- the sheet and the question

namespace {

// One row of the action sheet. The text starts at 56 px, past the 22 px icon, and stops 16 px
// before the right edge.
class SheetEntry : public QAbstractButton {
public:
    SheetEntry(const VelminaIcon &icon, const QString &label, bool danger, QWidget *parent)
        : QAbstractButton(parent), m_icon(icon), m_danger(danger)
    {
        setText(label);
        setAccessibleName(label);
        setMinimumHeight(56);
        setCursor(Qt::PointingHandCursor);
        QFont f = font();
        f.setPixelSize(16);
        setFont(f);
    }
    QSize sizeHint() const override { return {280, 56}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &colors = VelminaColors::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse())
            p.fillRect(rect(), colors.subtle());
        VelminaIcons::paint(p, QRectF(18, (height() - 22) / 2.0, 22, 22), m_icon, m_danger ? colors.danger() : colors.accent);
        p.setPen(m_danger ? colors.danger() : colors.textMain);
        p.drawText(QRectF(56, 0, width() - 72, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
    // The hover background depends on underMouse() at paint time, so entering and leaving must
    // each ask for a repaint.
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }

private:
    VelminaIcon m_icon;
    bool m_danger;
};

// The destructive button wears the danger colour of the theme it is shown in.
class DangerButton : public VelminaFilledButton {
public:
    using VelminaFilledButton::VelminaFilledButton;

protected:
    // Sets the fill at each show, not in the constructor, where the button has no parent yet and
    // so no window to take a theme from.
    void showEvent(QShowEvent *event) override
    {
        setFill(VelminaColors::of(this).danger());
        VelminaFilledButton::showEvent(event);
    }
};

// Colours the message and the cancel button once the dialog is in a window.
class ThemedTexts : public QObject {
public:
    // Keeps plain pointers to the two widgets. They sit in the content widget that this object is
    // installed on and is a child of, so all three go away together.
    ThemedTexts(QLabel *message, QPushButton *cancel, QObject *parent) : QObject(parent), m_message(message), m_cancel(cancel) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show) {
            const VelminaColors &colors = VelminaColors::of(m_message);
            m_message->setStyleSheet(QStringLiteral("color: %1;").arg(colors.textSec.name()));
            // A style sheet is replaced as a whole, so the border and radius given when the button
            // was made are repeated here; with the colour alone they would be lost.
            m_cancel->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; border-radius: 24px; }")
                                        .arg(colors.textSec.name()));
        }
        // The event is only observed: the base class returns false, so the widget still handles
        // its own show event.
        return QObject::eventFilter(watched, event);
    }

private:
    QLabel *m_message;
    QPushButton *m_cancel;
};

// The background of the sheet with a divider at half its height. That falls between the rows only
// because there are two of equal height with equal margins: 8 + 56 = 64 of 128 px. Another row or
// uneven margins would need a different position.
class SheetPanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &colors = VelminaColors::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(colors.raised());
        p.drawRoundedRect(QRectF(rect()), 24, 24);
        p.setPen(QPen(colors.border, 1));
        const double y = height() / 2.0;
        p.drawLine(QPointF(56, y), QPointF(width() - 16, y));
    }
};

} // namespace

// Returns a panel without a parent, so the caller must place it in a layer, which is also what the
// clicks close. The delete value is copied into the handler and may differ per use; "show_in_chat"
// is fixed, so the delete value must not equal it.
QWidget *makeMediaGalleryActionSheet(const QString &deleteLabel, const QString &deleteValue)
{
    auto *panel = new SheetPanel;
    panel->setObjectName(QStringLiteral("media-gallery-action-sheet"));
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 8, 0, 8);
    column->setSpacing(0);
    auto *show = new SheetEntry(hugeIcon(0xF4C0), l10n::tr(QStringLiteral("Показать в чате")), false, panel);
    show->setObjectName(QStringLiteral("media-show-in-chat"));
    auto *remove = new SheetEntry(hugeIcon(0xF34C), deleteLabel, true, panel);
    remove->setObjectName(QStringLiteral("media-delete"));
    QObject::connect(show, &QAbstractButton::clicked, panel,
                     [panel] { closeEnclosingLayer(panel, QStringLiteral("show_in_chat")); });
    QObject::connect(remove, &QAbstractButton::clicked, panel,
                     [panel, deleteValue] { closeEnclosingLayer(panel, deleteValue); });
    column->addWidget(show);
    column->addWidget(remove);
    return panel;
}

// Builds the content first and then hands it to the alert dialog, which is returned without a
// parent for the caller to show. The message is used as given, so it should arrive translated.
QWidget *makeMediaGalleryDeleteDialog(const QString &message)
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *text = new QLabel(message);
    text->setObjectName(QStringLiteral("media-delete-message"));
    text->setWordWrap(true);
    QFont font = text->font();
    font.setPixelSize(16);
    text->setFont(font);
    // The dialog's body scrolls by its hint: room for the two lines the
    // message takes at the dialog's width.
    text->setMinimumHeight(QFontMetrics(font).lineSpacing() * 2 + 4);
    column->addWidget(text);
    column->addSpacing(24);
    auto *remove = new DangerButton(l10n::tr(QStringLiteral("Удалить")));
    remove->setObjectName(QStringLiteral("media-delete-confirm"));
    column->addWidget(remove);
    column->addSpacing(8);
    auto *cancel = new QPushButton(l10n::tr(QStringLiteral("Отмена")));
    cancel->setObjectName(QStringLiteral("media-delete-cancel"));
    cancel->setFlat(true);
    cancel->setMinimumHeight(48);
    cancel->setCursor(Qt::PointingHandCursor);
    cancel->setFont(font);
    // Styled now, so the dialog measures the button as it will be drawn.
    cancel->setStyleSheet(QStringLiteral("QPushButton { border: none; border-radius: 24px; }"));
    column->addWidget(cancel);
    auto *dialog = new VelminaAlertDialog({.title = l10n::tr(QStringLiteral("Удалить медиа?")),
                                           .content = content,
                                           .radius = 24,
                                           .maxWidth = 380});
    dialog->setObjectName(QStringLiteral("media-delete-dialog"));
    // The answer is a bool here, unlike the strings of the action sheet, so the code that reads
    // the layer's result has to expect the right type for each.
    QObject::connect(remove, &QAbstractButton::clicked, dialog, [dialog] { closeEnclosingLayer(dialog, true); });
    QObject::connect(cancel, &QAbstractButton::clicked, dialog, [dialog] { closeEnclosingLayer(dialog, false); });
    // The texts take the theme of the window they are shown in.
    content->installEventFilter(new ThemedTexts(text, cancel, content));
    return dialog;
}

} // namespace velmina
