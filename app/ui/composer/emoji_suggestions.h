#pragma once

// Emoji offered for the Russian word just typed: after "спасибо" the bar
// above the field offers 🙏 and two companions, and a tap puts the emoji at
// the end of the text. The words are Russian whatever the interface's
// language is.

#include <QtCore/QPointer>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtWidgets/QWidget>
#include <optional>

class QAbstractButton;
class QPainter;
class QHBoxLayout;

namespace velmina {

class MessageTextField;

// The emoji of the text's last word: only with the caret collapsed at the
// very end; the trailing run of Cyrillic letters (white space after it
// ignored, case too) looked up in the word table.
std::optional<QString> emojiForLastWord(const QString &text, int selectionStart, int selectionEnd);
// That emoji and its two companions; empty without one.
QStringList emojiSuggestionsFor(const QString &text, int selectionStart, int selectionEnd);
// The text without its trailing white space, a space, the emoji, a space.
QString textWithEmojiSuggestion(const QString &text, const QString &emoji);

// The bar's stadium in `rect` with its shadow, on `fill`; each emoji sits
// in a cell of kEmojiSuggestionCell.
inline constexpr QSizeF kEmojiSuggestionCell{46, 42};
void paintEmojiSuggestionBarFace(QPainter &painter, const QRectF &rect, const QColor &fill);

// The floating bar over the field's top-left corner (10 px in, 7 px above),
// in the field's window. It follows the field's text, caret and input
// method; it shows nothing while a word is still being composed.
class EmojiSuggestionBar : public QWidget {
    Q_OBJECT
public:
    explicit EmojiSuggestionBar(MessageTextField *field);
    // Off: the account's option is off, or the input hides its tools.
    void setActive(bool active);
    QStringList suggestions() const { return m_suggestions; }
    QList<QAbstractButton *> chips() const { return m_chips; }
    // Reads the field again (its text, caret and composition).
    void refresh();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct Value {
        QString text;
        int selectionStart = 0;
        int selectionEnd = 0;
        bool operator==(const Value &) const = default;
    };
    Value currentValue() const;
    bool composing() const;
    void insert(const QString &emoji, const Value &builtFrom);
    void place();

    QPointer<MessageTextField> m_field;
    // The field as its events name it: compared, never followed, so the
    // events of its own destruction (when it is no longer a text field) are
    // told apart safely.
    const QObject *m_fieldObject = nullptr;
    bool m_active = false;
    QStringList m_suggestions;
    QList<QAbstractButton *> m_chips;
    QHBoxLayout *m_row;
};

} // namespace velmina
