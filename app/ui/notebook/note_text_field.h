#pragma once

// A plain text field over a NoteTextController: every edit the person makes
// goes to the controller, which moves the marks, and the field lays the
// controller's styled pieces over its text. Changes the controller makes on
// its own (a replacement, an inserted prefix) come back into the field.
//
// Qt lays a paragraph out whole, at every key in it: a paragraph of many
// thousand characters is held as several blocks, cut at spaces, the space
// at each cut standing as the block break. The document's positions are the
// text's, one for one; what the field reads back turns each cut into its
// space again, so the stored text is the note's as it was.

#include "ui/composer/note_text_controller.h"

#include <QtWidgets/QPlainTextEdit>

namespace velmina {

class NoteMarksHighlighter;

class NoteTextField : public QPlainTextEdit {
    Q_OBJECT
public:
    NoteTextField(NoteTextController &controller, const QString &hint, QWidget *parent = nullptr);
    ~NoteTextField() override;

    NoteTextController &controller() const { return m_controller; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    void setMinimumLines(int lines);
    // The height of the whole text as it is laid out at the field's width.
    int contentHeight() const;
    // The note's text as the document holds it, each cut its space again.
    QString storedText() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    QMimeData *createMimeDataFromSelection() const override;

Q_SIGNALS:
    // The person changed the text.
    void edited();

private:
    // Puts the controller's text into the field (a long one waits for it).
    void load();
    void takeEdit();
    void takeSelection();
    void showController();
    NoteTextRange cursorRange() const;
    // Puts `text` where the cursor stands, its long paragraphs cut.
    void insertInPieces(QTextCursor &cursor, const QString &text);
    void dropCutFormat();

    NoteTextController &m_controller;
    QString m_hint;
    bool m_loaded = false;
    NoteMarksHighlighter *m_highlighter = nullptr;
    bool m_syncing = false;
    // The document has held cut paragraphs.
    bool m_inPieces = false;
    int m_minimumLines = 1;
    // The last measure of the laid-out text and the width it was taken at.
    mutable int m_measured = -1;
    mutable int m_measuredWidth = -1;
};

} // namespace velmina
