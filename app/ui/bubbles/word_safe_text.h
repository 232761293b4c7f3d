#pragma once

// A label that never breaks inside a word: one line cut with an ellipsis
// when some word alone is wider than the room, at most two lines
// otherwise.

#include <QtGui/QFont>
#include <QtWidgets/QWidget>

namespace velmina {

// 1 when a word of the text is wider than `width`, else 2 (also for an
// unbounded width).
int wordSafeLineLimit(const QString &text, const QFont &font, double width);

// The text laid out within the lines, the last one cut with an ellipsis
// when the text goes on.
QStringList wordSafeLines(const QString &text, const QFont &font, double width);

class WordSafeText : public QWidget {
    Q_OBJECT
public:
    explicit WordSafeText(const QString &text, QWidget *parent = nullptr);
    void setText(const QString &text);
    const QString &text() const { return m_text; }
    QStringList shownLines() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
};

} // namespace velmina
