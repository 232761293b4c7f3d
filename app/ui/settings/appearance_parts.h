#pragma once

// The pieces the appearance page and the pages it opens are built from:
// the glass card, the section title and note, a card of rows, and the
// choice chip.

#include "ui/widgets/settings_chips.h"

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

} // namespace velmina
