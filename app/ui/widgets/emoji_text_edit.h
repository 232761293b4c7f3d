#pragma once

// A plain text field that holds each emoji as one drawn object. Qt 6.4's
// FreeType engine keeps no glyph cache for a colour bitmap font (Linux's
// colour emoji font is one) and decodes an emoji's picture every time it
// measures it, so a paragraph of two thousand emoji held the window for
// over a tenth of a second at each layout. Here an emoji is measured and
// drawn once a face and size, and then only its picture is painted.
//
// The field speaks its plain text: `text()`, the offsets of `textOffset`
// and `position`, what it copies and what it is given hold each emoji as its
// own characters; the document's own text holds U+FFFC in their place.

#include <QtWidgets/QPlainTextEdit>

namespace velmina {

class EmojiTextEdit final : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit EmojiTextEdit(QWidget *parent = nullptr);

    // The field's text, as toPlainText() would give it were the emoji
    // characters.
    QString text() const;
    // Puts `text` at `cursor`, over its selection, in one edit; the cursor
    // ends after it.
    static void insertText(QTextCursor &cursor, const QString &text);
    // The offset in `text()` of a position in the document, and the
    // position of an offset (one inside an emoji is taken to its end).
    int textOffset(int position) const;
    int position(int textOffset) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    QMimeData *createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData *source) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;

private:
    void type(const QString &typed);
};

} // namespace velmina
