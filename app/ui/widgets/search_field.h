#pragma once

// The pill-shaped search field several pages share: a search icon in front,
// the hint in the muted colour, the input fill of the theme, and a clear
// button ("Очистить поиск") while there is text.

#include <QtWidgets/QLineEdit>

class QToolButton;

namespace velmina {

class SearchField : public QLineEdit {
    Q_OBJECT
public:
    explicit SearchField(const QString &hint, QWidget *parent = nullptr);
    QToolButton *clearButton() const { return m_clear; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void syncClear();
    QToolButton *m_clear;
};

} // namespace velmina
