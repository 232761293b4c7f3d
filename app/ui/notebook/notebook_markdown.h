#pragma once

// A Markdown note's body as the reader sees it: the blocks and inline marks
// of the chat's own grammar drawn with the notebook's styles, all in one
// read-only text, so a selection runs across blocks.

#include <QtWidgets/QTextEdit>

namespace velmina {

class NotebookMarkdown : public QTextEdit {
    Q_OBJECT
public:
    // `baseSize`: the body's pixel size, which the headings grow from.
    explicit NotebookMarkdown(int baseSize = 17, QWidget *parent = nullptr);
    void setMarkdown(const QString &text);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_baseSize;
};

} // namespace velmina
