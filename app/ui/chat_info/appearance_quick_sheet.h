#pragma once

// The profile's small sheet of the two looks changed most often: the theme
// base and the size of message text. It holds nothing of its own: every
// change goes to the state at once and the sheet redraws from it.

#include <QtCore/QList>
#include <QtWidgets/QWidget>
#include <qcoro/qcorotask.h>

class QAbstractButton;
class QLabel;
class QSlider;

namespace velmina {

class AppState;

class AppearanceQuickSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinPx = 12;
    static constexpr int kMaxPx = 24;
    static constexpr int kStepPx = 2;

    explicit AppearanceQuickSheet(AppState &state, QWidget *parent = nullptr);

    // "light", "dark", "neon", "love", "forest", "sunset".
    QAbstractButton *themeRow(const QString &id) const;
    QList<QAbstractButton *> themeRows() const { return m_rows; }
    QSlider *sizeSlider() const { return m_slider; }
    QLabel *sizeLabel() const { return m_value; }
    QLabel *sample() const { return m_sample; }
    // The slider's value moved to the nearest stop of 2 px.
    static int snappedPx(int value);

private:
    void sync();

    AppState &m_state;
    QList<QAbstractButton *> m_rows;
    QSlider *m_slider = nullptr;
    QLabel *m_value = nullptr;
    QLabel *m_sample = nullptr;
};

// Opens the sheet over the context's window.
QCoro::Task<> showAppearanceQuickSheet(QWidget *context, AppState &state);

} // namespace velmina
