/*
 * Turns the word just typed into a short row of emoji buttons and puts the tapped one at the end
 * of the field's text. The free functions do the matching on plain strings: a word table gives one
 * emoji, a second table its companions. The bar runs them again from refresh(), which the field's
 * text and caret signals, its filtered events and setActive() all lead to. Each button carries the
 * field value it was built for, and insert() does nothing once the field has moved on from that
 * value.
 */
#include "ui/composer/emoji_suggestions.h"

#include "l10n/tr.h"
#include "theme/velmina_colors.h"
#include "ui/composer/message_text_field.h"

#include <QtCore/QHash>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QTextBlock>
#include <QtGui/QTextLayout>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QHBoxLayout>

namespace velmina {
namespace {

// Both tables use this one constant, as a value in the first and a key in the second. The
// companion lookup compares whole strings, so a heart without the trailing U+FE0F would find no
// companions.
const QString kHeart = QString::fromUtf8("\u2764\uFE0F");

// Keys must be lower case and whole words, because the caller lowers the matched word and looks it
// up exactly. Each inflected form needs its own row, as "согласен" and "согласна" have.
const QHash<QString, QString> &emojiWordTable()
{
    // The words a person types, matched, not shown.
    static const QHash<QString, QString> table{
        {QStringLiteral("поздравляю"), QString::fromUtf8("\U0001F389")},
        {QStringLiteral("поздравляем"), QString::fromUtf8("\U0001F389")},
        {QStringLiteral("любовь"), kHeart},
        {QStringLiteral("люблю"), kHeart},
        {QStringLiteral("спасибо"), QString::fromUtf8("\U0001F64F")},
        {QStringLiteral("смешно"), QString::fromUtf8("\U0001F602")},
        {QStringLiteral("огонь"), QString::fromUtf8("\U0001F525")},
        {QStringLiteral("подарок"), QString::fromUtf8("\U0001F381")},
        {QStringLiteral("кофе"), QString::fromUtf8("\u2615")},
        {QStringLiteral("согласен"), QString::fromUtf8("\U0001F44D")},
        {QStringLiteral("согласна"), QString::fromUtf8("\U0001F44D")},
    };
    return table;
}

// Keyed by the emoji that emojiWordTable() yields. An emoji with no row here would be offered
// alone, since value() returns an empty list for a missing key.
const QHash<QString, QStringList> &emojiCompanions()
{
    static const QHash<QString, QStringList> table{
        {QString::fromUtf8("\U0001F389"), {QString::fromUtf8("\U0001F973"), QString::fromUtf8("\U0001F382")}},
        {kHeart, {QString::fromUtf8("\U0001F970"), QString::fromUtf8("\U0001F618")}},
        {QString::fromUtf8("\U0001F64F"), {QString::fromUtf8("\U0001F917"), QString::fromUtf8("\U0001F490")}},
        {QString::fromUtf8("\U0001F602"), {QString::fromUtf8("\U0001F923"), QString::fromUtf8("\U0001F604")}},
        {QString::fromUtf8("\U0001F525"), {QString::fromUtf8("\U0001F4AA"), QString::fromUtf8("\U0001F929")}},
        {QString::fromUtf8("\U0001F381"), {QString::fromUtf8("\U0001F380"), QString::fromUtf8("\U0001F389")}},
        {QString::fromUtf8("\u2615"), {QString::fromUtf8("\U0001F950"), QString::fromUtf8("\U0001F370")}},
        {QString::fromUtf8("\U0001F44D"), {QString::fromUtf8("\U0001F44C"), QString::fromUtf8("\U0001F91D")}},
    };
    return table;
}

QString withoutTrailingSpace(const QString &text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

// One emoji to tap: 46 x 42, the emoji centred at 22 px.
class EmojiChip : public QAbstractButton {
public:
    explicit EmojiChip(const QString &emoji)
    {
        setText(emoji);
        setFixedSize(kEmojiSuggestionCell.toSize());
        setCursor(Qt::PointingHandCursor);
        setToolTip(l10n::trFormat(QStringLiteral("Добавить {0}"), {emoji}));
        setAccessibleName(toolTip());
        // Without focus the tap leaves the keyboard in the text field, so typing can go on after
        // the insertion.
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        if (isDown()) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(VelminaColors::of(this).subtle());
            painter.drawRoundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), 14, 14);
        }
        QFont font = this->font();
        font.setPixelSize(22);
        painter.setFont(font);
        painter.setPen(VelminaColors::of(this).textMain);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }
};

} // namespace

std::optional<QString> emojiForLastWord(const QString &text, int selectionStart, int selectionEnd)
{
    // Offsets are counted in QString units, as text.size() is. A caret before trailing white space
    // is not at the end, so it yields nothing.
    if (selectionStart != selectionEnd || selectionEnd != text.size())
        return std::nullopt;
    // A pattern, not shown.
    static const QRegularExpression lastWord(QStringLiteral("[а-яё]+$"), QRegularExpression::CaseInsensitiveOption);
    // For "Ну, Спасибо " with the caret at 12, the trimmed text ends in "Спасибо", which is
    // lowered and gives 🙏. "спасибо!" has no match because the letters must reach the end.
    const QRegularExpressionMatch match = lastWord.match(withoutTrailingSpace(text));
    if (!match.hasMatch())
        return std::nullopt;
    const auto found = emojiWordTable().constFind(match.captured(0).toLower());
    if (found == emojiWordTable().constEnd())
        return std::nullopt;
    return *found;
}

QStringList emojiSuggestionsFor(const QString &text, int selectionStart, int selectionEnd)
{
    const std::optional<QString> emoji = emojiForLastWord(text, selectionStart, selectionEnd);
    if (!emoji)
        return {};
    return QStringList{*emoji} + emojiCompanions().value(*emoji);
}

// "спасибо  " with 🙏 becomes "спасибо 🙏 ". The result ends in an emoji rather than a letter, so
// the next lookup finds no word and the bar goes away after a tap.
QString textWithEmojiSuggestion(const QString &text, const QString &emoji)
{
    return withoutTrailingSpace(text) + QLatin1Char(' ') + emoji + QLatin1Char(' ');
}

EmojiSuggestionBar::EmojiSuggestionBar(MessageTextField *field)
    : QWidget(field->window())
    , m_field(field)
    , m_fieldObject(field)
{
    setObjectName(QStringLiteral("emoji-suggestion-bar"));
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(4, 0, 4, 0);
    m_row->setSpacing(0);
    hide();
    connect(field, &QPlainTextEdit::textChanged, this, &EmojiSuggestionBar::refresh);
    // The caret can move without a text change, and leaving the end must withdraw the offer.
    // Typing may therefore run refresh() twice, which is harmless as an unchanged list keeps its
    // chips.
    connect(field, &QPlainTextEdit::cursorPositionChanged, this, &EmojiSuggestionBar::refresh);
    field->installEventFilter(this);
    // The bar lives in the window, which may outlast the field.
    connect(field, &QObject::destroyed, this, &QObject::deleteLater);
}

void EmojiSuggestionBar::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    refresh();
}

EmojiSuggestionBar::Value EmojiSuggestionBar::currentValue() const
{
    if (!m_field)
        return {};
    const QTextCursor cursor = m_field->textCursor();
    return {m_field->toPlainText(), int(cursor.selectionStart()), int(cursor.selectionEnd())};
}

// Preedit text lives in the layout of the caret's block and is not part of toPlainText(), so the
// word alone can't tell that a composition is open.
bool EmojiSuggestionBar::composing() const
{
    if (!m_field)
        return false;
    const QTextLayout *layout = m_field->textCursor().block().layout();
    return layout && !layout->preeditAreaText().isEmpty();
}

// Brings the bar into line with the field: parent window first, then the list, then the position.
// An inactive bar, a hidden field or an open composition counts as an empty list, which hides the
// bar.
void EmojiSuggestionBar::refresh()
{
    if (!m_field) {
        hide();
        return;
    }
    // The field may have moved to another window (the page was re-parented).
    if (m_field->window() != parentWidget()) {
        // place() maps the field's corner into the parent, which has to be an ancestor of the
        // field. setParent() also hides the widget, and setVisible() below shows it again when
        // there is something to offer.
        setParent(m_field->window());
        hide();
    }
    const Value value = currentValue();
    const QStringList next = m_active && m_field->isVisible() && !composing()
                                 ? emojiSuggestionsFor(value.text, value.selectionStart, value.selectionEnd)
                                 : QStringList();
    if (next != m_suggestions) {
        m_suggestions = next;
        // A tap reaches this loop from inside the chip's own clicked signal, through insert() and
        // textChanged. Deleting the chip at once would destroy the sender while it is still
        // emitting.
        for (QAbstractButton *chip : std::as_const(m_chips))
            chip->deleteLater();
        m_chips.clear();
        for (const QString &emoji : next) {
            auto *chip = new EmojiChip(emoji);
            connect(chip, &QAbstractButton::clicked, this, [this, emoji, value] { insert(emoji, value); });
            m_row->addWidget(chip);
            m_chips.append(chip);
        }
    } else {
        // The same emoji for another value: the chips act on the value now.
        for (int i = 0; i < m_chips.size(); ++i) {
            // Typing a space after "спасибо" keeps the same three emoji but changes the text.
            // Chips still bound to the old value would be refused by insert(), so the old
            // connection is replaced.
            disconnect(m_chips[i], &QAbstractButton::clicked, this, nullptr);
            connect(m_chips[i], &QAbstractButton::clicked, this,
                    [this, emoji = m_suggestions[i], value] { insert(emoji, value); });
        }
    }
    setVisible(!m_suggestions.isEmpty());
    if (isVisible()) {
        // The size comes first because place() subtracts the bar's height.
        adjustSize();
        place();
        raise();
    }
}

void EmojiSuggestionBar::insert(const QString &emoji, const Value &builtFrom)
{
    // A bar built for another text is stale.
    if (!m_field || currentValue() != builtFrom)
        return;
    QTextCursor cursor(m_field->document());
    // Replacing the selection through a cursor keeps the edit in the undo history, which
    // setPlainText() would clear.
    cursor.select(QTextCursor::Document);
    cursor.insertText(textWithEmojiSuggestion(builtFrom.text, emoji));
    cursor.movePosition(QTextCursor::End);
    m_field->setTextCursor(cursor);
}

void EmojiSuggestionBar::place()
{
    if (!parentWidget() || !m_field)
        return;
    const QPoint corner = m_field->mapTo(parentWidget(), QPoint(0, 0));
    // With the field's corner at (100, 500) and a bar 42 high, the bar goes to (110, 451).
    move(corner.x() + 10, corner.y() - 7 - height());
}

bool EmojiSuggestionBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_fieldObject) {
        switch (event->type()) {
        case QEvent::InputMethod:
            // The composition changes after the event is handled.
            QTimer::singleShot(0, this, &EmojiSuggestionBar::refresh);
            break;
        case QEvent::Move:
        case QEvent::Resize:
            if (isVisible())
                place();
            break;
        case QEvent::Hide:
        case QEvent::Show:
            // Deferred until the show or hide has finished, because refresh() asks the field
            // whether it is visible and may re-parent the bar.
            QTimer::singleShot(0, this, &EmojiSuggestionBar::refresh);
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void paintEmojiSuggestionBarFace(QPainter &painter, const QRectF &rect, const QColor &fill)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The uneven inset leaves room for the shadow. In a 146 x 42 rect the stadium is 144 x 39 and
    // ends at 40, and the shadow, 1.5 lower, ends at 41.5.
    const QRectF shape = rect.adjusted(1, 1, -1, -2);
    QPainterPath stadium;
    stadium.addRoundedRect(shape, shape.height() / 2, shape.height() / 2);
    painter.fillPath(stadium.translated(0, 1.5), QColor(0, 0, 0, 0x44));
    painter.fillPath(stadium, fill);
    painter.restore();
}

void EmojiSuggestionBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintEmojiSuggestionBarFace(painter, QRectF(rect()), VelminaColors::of(this).raised());
}

} // namespace velmina
