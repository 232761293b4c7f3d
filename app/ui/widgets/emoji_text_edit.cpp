#include "ui/widgets/emoji_text_edit.h"

#include "utils/grapheme_text.h"

#include <QtCore/QCache>
#include <QtCore/QHash>
#include <QtCore/QMimeData>
#include <QtGui/QKeyEvent>
#include <QtGui/QPaintEvent>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtGui/QTextBlock>
#include <QtGui/QTextDocument>
#include <QtGui/QTextLayout>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace velmina {
namespace {

constexpr int kEmojiObject = QTextFormat::UserObject + 1;
constexpr int kEmojiText = QTextFormat::UserProperty + 0x45;

// What QTextLayout gives a selected object's format: the selection's brush
// it covers the object with (QTextFormat::ForegroundBrush + 1, its own).
constexpr int kObjectSelectionBrush = QTextFormat::ForegroundBrush + 1;

// The pictures one field keeps, in bytes.
constexpr int kPictureBytes = 8 * 1024 * 1024;

QString emojiOf(const QTextFormat &format)
{
    return format.objectType() == kEmojiObject ? format.stringProperty(kEmojiText) : QString();
}

// Whether a cluster is drawn as an object: one with a code point of the
// emoji planes, an emoji presentation selector or a keycap. Another cluster
// drawn so would look the same, only cost a picture; one left as text is
// only measured as Qt measures text.
bool isEmoji(QStringView cluster)
{
    for (qsizetype i = 0; i < cluster.size(); ++i) {
        const char16_t unit = cluster[i].unicode();
        if (unit == 0xFE0F || unit == 0x20E3)
            return true;
        if (QChar::isHighSurrogate(unit) && i + 1 < cluster.size() && QChar::isLowSurrogate(cluster[i + 1].unicode())) {
            const char32_t code = QChar::surrogateToUcs4(unit, cluster[i + 1].unicode());
            if (code >= 0x1F000 && code <= 0x1FAFF)
                return true;
        }
    }
    return false;
}

bool holdsEmoji(const QString &text)
{
    // Asked at every key: most text has no unit an emoji needs, and is
    // answered without cutting it into clusters.
    const auto mayBe = [](QChar c) { return c.isHighSurrogate() || c.unicode() == 0xFE0F || c.unicode() == 0x20E3; };
    if (std::none_of(text.cbegin(), text.cend(), mayBe))
        return false;
    bool found = false;
    qsizetype start = 0;
    forEachClusterEnd(text, [&](qsizetype end) {
        found = isEmoji(QStringView(text).mid(start, end - start));
        start = end;
        return !found;
    });
    return found;
}

// The separators QTextDocument::toPlainText gives as plain characters.
void plainInPlace(QString &text)
{
    for (QChar &c : text) {
        switch (c.unicode()) {
        case 0xFDD0:
        case 0xFDD1:
        case QChar::ParagraphSeparator:
        case QChar::LineSeparator:
            c = u'\n';
            break;
        case QChar::Nbsp:
            c = u' ';
            break;
        default:
            break;
        }
    }
}

QTextCharFormat textFormat(QTextCharFormat format)
{
    format.clearProperty(QTextFormat::ObjectType);
    format.clearProperty(kEmojiText);
    return format;
}

// The text of the document between two positions (in one block or more),
// each emoji object as its characters.
QString textBetween(const QTextDocument &document, int from, int to)
{
    QString out;
    // A block that starts at `to` gives the break before it.
    for (QTextBlock block = document.findBlock(from); block.isValid() && block.position() <= to; block = block.next()) {
        if (block.position() > from)
            out += u'\n';
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int start = std::max(fragment.position(), from);
            const int end = std::min(fragment.position() + fragment.length(), to);
            if (start >= end)
                continue;
            const QString emoji = emojiOf(fragment.charFormat());
            if (emoji.isEmpty()) {
                QString piece = fragment.text().mid(start - fragment.position(), end - start);
                plainInPlace(piece);
                out += piece;
            } else {
                for (int i = start; i < end; ++i)
                    out += emoji;
            }
        }
    }
    return out;
}

// An emoji laid out as a line of its own, as it is measured and drawn.
QTextLine layOutAlone(QTextLayout &layout)
{
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(1e6);
    layout.endLayout();
    return line;
}

// A plain layout that sizes and paints the emoji objects itself. The
// line an emoji stands on takes the height its characters would give it.
class EmojiDocumentLayout final : public QPlainTextDocumentLayout {
public:
    using QPlainTextDocumentLayout::QPlainTextDocumentLayout;

    // The emoji under a selection since the last call, not drawn yet. Qt
    // covers a selected object with the selection's colour at half strength
    // once it is drawn, which would veil a glyph that as text stays as it
    // is: the field draws these once the selection is painted.
    struct Drawn {
        QTransform transform;
        QPointF at;
        QPixmap picture;
    };
    std::vector<Drawn> takeSelected() { return std::exchange(m_selected, {}); }

protected:
    void resizeInlineObject(QTextInlineObject item, int posInDocument, const QTextFormat &format) override
    {
        const QString emoji = emojiOf(format);
        if (emoji.isEmpty()) {
            QPlainTextDocumentLayout::resizeInlineObject(item, posInDocument, format);
            return;
        }
        const Shape &shape = shapeOf(emoji, fontOf(format));
        item.setWidth(shape.width);
        item.setAscent(shape.ascent);
        item.setDescent(shape.descent);
    }

    void drawInlineObject(QPainter *painter, const QRectF &rect, QTextInlineObject object, int posInDocument,
                          const QTextFormat &format) override
    {
        const QString emoji = emojiOf(format);
        if (emoji.isEmpty()) {
            QPlainTextDocumentLayout::drawInlineObject(painter, rect, object, posInDocument, format);
            return;
        }
        const QFont font = fontOf(format);
        const Shape &shape = shapeOf(emoji, font);
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        // A selection gives its own text colour (a keycap's digit is text).
        const QBrush foreground = format.foreground();
        const QColor pen = foreground.style() != Qt::NoBrush ? foreground.color() : painter->pen().color();
        // A glyph may reach past its advance and the line: the picture
        // leaves it room all round.
        const qreal margin = std::ceil((shape.ascent + shape.descent) / 2);
        const QString key = font.key() + u'\x1f' + QString::number(ratio) + u'\x1f' + QString::number(pen.rgba()) +
                            u'\x1f' + emoji;
        const QPixmap *picture = m_pictures.object(key);
        if (!picture) {
            const QSizeF size(shape.width + 2 * margin, shape.ascent + shape.descent + 2 * margin);
            auto *made = new QPixmap((size * ratio).toSize());
            made->setDevicePixelRatio(ratio);
            made->fill(Qt::transparent);
            {
                // Drawn as a layout of its own: QPainter::drawText takes
                // the font as the pixmap's and draws with other faces.
                QTextLayout layout(emoji, font);
                layOutAlone(layout);
                QPainter draw(made);
                draw.setPen(pen);
                layout.draw(&draw, QPointF(margin, margin));
            }
            const int bytes = made->width() * made->height() * 4;
            if (!m_pictures.insert(key, made, bytes))
                return;
            picture = m_pictures.object(key);
        }
        const QPointF at(rect.left() - margin, rect.top() - margin);
        if (format.hasProperty(kObjectSelectionBrush))
            m_selected.push_back({painter->worldTransform(), at, *picture});
        else
            painter->drawPixmap(at, *picture);
    }

private:
    struct Shape {
        qreal width = 0;
        qreal ascent = 0;
        qreal descent = 0;
    };

    QFont fontOf(const QTextFormat &format) const
    {
        return format.toCharFormat().font().resolve(document()->defaultFont());
    }

    // Measured as a line of the emoji alone: its width, and the line's
    // ascent and descent, which are the emoji font's.
    const Shape &shapeOf(const QString &emoji, const QFont &font)
    {
        const QString key = font.key() + u'\x1f' + emoji;
        auto found = m_shapes.constFind(key);
        if (found != m_shapes.constEnd())
            return *found;
        QTextLayout layout(emoji, font);
        const QTextLine line = layOutAlone(layout);
        return *m_shapes.insert(key, {line.naturalTextWidth(), line.ascent(), line.descent()});
    }

    QHash<QString, Shape> m_shapes;
    QCache<QString, QPixmap> m_pictures{kPictureBytes};
    std::vector<Drawn> m_selected;
};

} // namespace

EmojiTextEdit::EmojiTextEdit(QWidget *parent)
    : QPlainTextEdit(parent)
{
    auto *document = new QTextDocument(this);
    document->setDocumentLayout(new EmojiDocumentLayout(document));
    setDocument(document);
    document->setDefaultFont(font());
}

QString EmojiTextEdit::text() const
{
    const QTextDocument &doc = *document();
    return textBetween(doc, 0, doc.characterCount() - 1);
}

void EmojiTextEdit::insertText(QTextCursor &cursor, const QString &text)
{
    const QTextCharFormat plain = textFormat(cursor.charFormat());
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    qsizetype runStart = 0;
    qsizetype clusterStart = 0;
    forEachClusterEnd(text, [&](qsizetype end) {
        const QStringView cluster = QStringView(text).mid(clusterStart, end - clusterStart);
        if (isEmoji(cluster)) {
            if (runStart < clusterStart)
                cursor.insertText(text.mid(runStart, clusterStart - runStart), plain);
            QTextCharFormat object = plain;
            object.setObjectType(kEmojiObject);
            object.setProperty(kEmojiText, cluster.toString());
            cursor.insertText(QString(QChar::ObjectReplacementCharacter), object);
            runStart = end;
        }
        clusterStart = end;
        return true;
    });
    if (runStart < text.size())
        cursor.insertText(text.mid(runStart), plain);
    cursor.endEditBlock();
}

int EmojiTextEdit::textOffset(int position) const
{
    const QTextDocument &doc = *document();
    position = std::clamp(position, 0, doc.characterCount() - 1);
    int offset = 0;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int inside = std::min(fragment.length(), position - fragment.position());
            if (inside <= 0)
                return offset;
            const QString emoji = emojiOf(fragment.charFormat());
            offset += emoji.isEmpty() ? inside : inside * int(emoji.size());
            if (inside < fragment.length())
                return offset;
        }
        if (block.position() + block.length() > position)
            return offset;
        ++offset; // the block's break
    }
    return offset;
}

int EmojiTextEdit::position(int textOffset) const
{
    const QTextDocument &doc = *document();
    textOffset = std::max(0, textOffset);
    int offset = 0;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QString emoji = emojiOf(fragment.charFormat());
            const int each = emoji.isEmpty() ? 1 : int(emoji.size());
            const int span = fragment.length() * each;
            if (textOffset <= offset + span)
                return fragment.position() + (textOffset - offset + each - 1) / each;
            offset += span;
        }
        if (textOffset <= offset || !block.next().isValid())
            return block.position() + block.length() - 1;
        ++offset;
    }
    return 0;
}

void EmojiTextEdit::paintEvent(QPaintEvent *event)
{
    QPlainTextEdit::paintEvent(event);
    auto *layout = dynamic_cast<EmojiDocumentLayout *>(document()->documentLayout());
    if (!layout)
        return;
    const std::vector<EmojiDocumentLayout::Drawn> selected = layout->takeSelected();
    if (selected.empty())
        return;
    QPainter painter(viewport());
    painter.setClipRegion(event->region());
    for (const EmojiDocumentLayout::Drawn &drawn : selected) {
        painter.setWorldTransform(drawn.transform);
        painter.drawPixmap(drawn.at, drawn.picture);
    }
}

QMimeData *EmojiTextEdit::createMimeDataFromSelection() const
{
    const QTextCursor cursor = textCursor();
    auto *data = new QMimeData;
    data->setText(textBetween(*document(), cursor.selectionStart(), cursor.selectionEnd()));
    return data;
}

void EmojiTextEdit::insertFromMimeData(const QMimeData *source)
{
    if (isReadOnly() || !source || !source->hasText()) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    QTextCursor cursor = textCursor();
    insertText(cursor, source->text());
    setTextCursor(cursor);
    ensureCursorVisible();
}

void EmojiTextEdit::keyPressEvent(QKeyEvent *event)
{
    const QString typed = event->text();
    if (!isReadOnly() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
        holdsEmoji(typed)) {
        type(typed);
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void EmojiTextEdit::inputMethodEvent(QInputMethodEvent *event)
{
    if (!isReadOnly() && event->preeditString().isEmpty() && event->replacementLength() == 0 &&
        holdsEmoji(event->commitString())) {
        type(event->commitString());
        event->accept();
        return;
    }
    QPlainTextEdit::inputMethodEvent(event);
}

// Typed text with an emoji goes in as one edit, never laid out as text. An
// emoji just before the caret is taken up with it: a skin tone or a joiner
// typed after an emoji joins it, as it would its characters, and undo
// gives the emoji back as it stood.
void EmojiTextEdit::type(const QString &typed)
{
    QTextCursor cursor = textCursor();
    QString text = typed;
    if (!cursor.hasSelection() && cursor.position() > cursor.block().position()) {
        const QString before = emojiOf(cursor.charFormat());
        if (!before.isEmpty()) {
            text = before + typed;
            cursor.setPosition(cursor.position() - 1, QTextCursor::KeepAnchor);
        }
    }
    insertText(cursor, text);
    setTextCursor(cursor);
    ensureCursorVisible();
}

} // namespace velmina
