#pragma once

// The pieces the appearance page and the pages it opens are built from:
// the glass card, the section title and note, a card of rows, and the
// choice chip.

#include <QtCore/QList>
#include <QtWidgets/QAbstractButton>

class QLabel;

namespace velmina {

QWidget *appearanceCard(QWidget *content);
// A section's caption, marked as a heading.
QLabel *appearanceTitle(const QString &text);
QLabel *appearanceNote(const QString &text);
// The rows one under another, as one card.
QWidget *appearanceRowsCard(const QList<QWidget *> &rows);

// A choice chip: the chosen one filled in the accent's tint. With a mark
// colour, a small disc of it stands before the label.
class AppearanceChip : public QAbstractButton {
    Q_OBJECT
public:
    explicit AppearanceChip(const QString &label, QWidget *parent = nullptr);
    void setMark(const QColor &color);
    // A small sign after the label ("+", "×", "•").
    void setSign(const QString &sign);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_mark;
    QString m_sign;
};

// Children side by side, wrapping onto the next line, 8 apart.
class AppearanceFlow : public QWidget {
    Q_OBJECT
public:
    explicit AppearanceFlow(QWidget *parent = nullptr);
    void add(QWidget *child);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(width, false); }
    QSize sizeHint() const override { return {200, heightForWidth(200)}; }
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int place(int width, bool move) const;
    QList<QWidget *> m_children;
};

} // namespace velmina
