#pragma once

// A text cut to a number of lines, the last ending in an ellipsis when the
// text goes on; line breaks read as blanks. It takes no input (a tap goes
// to the row around it) and is as tall as the lines it shows at its width.

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtWidgets/QWidget>

namespace velmina {

class PostsClampedText : public QWidget {
    Q_OBJECT
public:
    // `secondary`: in the theme's secondary text colour, else its main one.
    PostsClampedText(QString text, int lines, double size, int weight, bool secondary = false,
                     QWidget *parent = nullptr);

    const QString &text() const { return m_text; }
    // The lines shown at the width.
    QStringList laidOut(int width) const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    int linesAt(int width) const;

    QString m_text;
    int m_lines;
    bool m_secondary;
};

} // namespace velmina
