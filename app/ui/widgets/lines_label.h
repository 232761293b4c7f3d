#pragma once

// A label of plain text wrapped to at most `lines` lines, the last cut with
// an ellipsis when the text goes on: as high as the lines it shows at its
// width, so none is cut off at the top or the bottom. Styled as any label.
// Its line breaks are kept (each starts a line) or joined into one flow.

#include <QtWidgets/QLabel>

namespace velmina {

class LinesLabel : public QLabel {
    Q_OBJECT
public:
    enum class Breaks { Joined, Kept };
    LinesLabel(const QString &text, int lines, Breaks breaks = Breaks::Joined, QWidget *parent = nullptr);
    // The lines it shows at that width.
    QStringList shownLines(int width) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QStringList layOut(int width) const;

    int m_lines;
    Breaks m_breaks;
    // The lines last laid out, and for what: measures and paints ask again
    // and again for the same width.
    struct Laid {
        int width = -1;
        QString text;
        QFont font;
        QStringList lines;
    };
    mutable Laid m_laid;
};

} // namespace velmina
