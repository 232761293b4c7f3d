#pragma once

// The battery-saving notice: a card at the top of the window while battery
// saving is in force, until the user closes it for this activation.

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

class QLabel;
class QParallelAnimationGroup;
class QGraphicsOpacityEffect;

namespace velmina {

class PerformanceSettings;

class BatterySaverNotice : public QWidget {
    Q_OBJECT
public:
    BatterySaverNotice(PerformanceSettings &settings, QWidget *parent = nullptr);
    void refresh();
    QString text() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PerformanceSettings &m_settings;
    QLabel *m_title = nullptr;
    QLabel *m_text = nullptr;
};

// Lays the card over the whole window: 12 px from the sides, 8 px from the
// top. Shown, the card is fully visible and only the card takes input;
// hidden, it fades out (180 ms), slides up by 1.25 of its height (260 ms)
// and lets all input through.
class BatterySaverNoticeOverlay : public QWidget {
    Q_OBJECT
public:
    BatterySaverNoticeOverlay(PerformanceSettings &settings, QWidget *parent);
    BatterySaverNotice *card() const { return m_card; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void sync(bool animate);
    void place();

    PerformanceSettings &m_settings;
    BatterySaverNotice *m_card = nullptr;
    QGraphicsOpacityEffect *m_opacity = nullptr;
    QPointer<QParallelAnimationGroup> m_animation;
    bool m_shown = false;
};

} // namespace velmina
