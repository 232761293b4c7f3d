#pragma once

// "Таймер просмотра": how long the receiver may look at a photo sent from
// the media preview. The sheet closes with "5", "10" or "30" (seconds, as
// text), "all" (the current photo's timer for every photo; only with two or
// more), "off", or nothing when dismissed.

#include <QtWidgets/QWidget>

#include <optional>

#include <qcoro/qcorotask.h>

class QAbstractButton;

namespace velmina {

class MediaViewTimerSheet : public QWidget {
    Q_OBJECT
public:
    explicit MediaViewTimerSheet(int imageCount, QWidget *parent = nullptr);
    // The choices in their order: 5, 10, 30 s, for all, off.
    QList<QAbstractButton *> choices() const { return m_choices; }

private:
    QList<QAbstractButton *> m_choices;
};

QCoro::Task<std::optional<QString>> showMediaViewTimerSheet(QWidget *context, int imageCount);

} // namespace velmina
