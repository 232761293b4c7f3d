#pragma once

// A plain text field over a NoteTextController: every edit the person makes
// goes to the controller, which moves the marks, and the field lays the
// controller's styled pieces over its text. Changes the controller makes on
// its own (a replacement, an inserted prefix) come back into the field.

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

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool event(QEvent *event) override;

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

    NoteTextController &m_controller;
    QString m_hint;
    bool m_loaded = false;
    NoteMarksHighlighter *m_highlighter = nullptr;
    bool m_syncing = false;
    int m_minimumLines = 1;
    // The last measure of the laid-out text and the width it was taken at.
    mutable int m_measured = -1;
    mutable int m_measuredWidth = -1;
};

} // namespace velmina
