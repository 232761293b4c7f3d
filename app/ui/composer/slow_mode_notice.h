#pragma once

// The slow-mode notice above the composer: an accent tint with a border,
// the clock icon and the text.

#include <QtWidgets/QWidget>

class QLabel;

namespace velmina {

class SlowModeNotice : public QWidget {
    Q_OBJECT
public:
    explicit SlowModeNotice(QWidget *parent = nullptr);
    void setText(const QString &text);
    QString text() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *m_text;
};

} // namespace velmina
