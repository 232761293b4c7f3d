#pragma once

// "Не беспокоить": the signed-in account's weekly quiet hours. Edits show at
// once and are saved 600 ms after the last one (at once when the page
// closes); a failed save puts back what was current before it. The page
// belongs to the account it was opened for: once another account is signed
// in, nothing it still has pending is written or sent.

#include "state/notifications/notification_choices.h"
#include "ui/layout/navigator.h"
#include "utils/clock.h"

#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>
#include <memory>

#include <qcoro/qcorotask.h>

class QFrame;
class QGraphicsOpacityEffect;
class QScrollArea;
class QSpinBox;

namespace velmina {

class AppState;

class QuietHoursScreen : public NavigatorPage {
    Q_OBJECT
public:
    static constexpr Duration kSaveDelay = std::chrono::milliseconds(600);
    static constexpr Duration kDimTime = std::chrono::milliseconds(160);
    static constexpr double kDimmed = 0.55;

    explicit QuietHoursScreen(AppState &state, QWidget *parent = nullptr);
    ~QuietHoursScreen() override;

    const QuietSchedule &value() const { return m_value; }
    bool dirty() const { return m_dirty; }
    // The server's copy was asked for once the page showed (answered or not).
    bool refreshed() const { return m_refreshed; }
    double daysOpacity() const;

    // The picker of one end of a day, opened at its time as a dialog of
    // the window.
    void pickTime(int day, bool start);
    QWidget *picker() const;

private:
    void rebuild();
    void applyEdit(const QuietSchedule &next);
    void setDay(int index, const QuietDay &day);
    void applyPicked(int day, bool start, int minute);
    void fadeDaysTo(double target);
    QCoro::Task<> save(bool quietly);
    QCoro::Task<> refresh();

    AppState &m_state;
    QString m_account;
    QuietSchedule m_value;
    bool m_dirty = false;
    bool m_refreshed = false;
    Timer m_saveTimer;
    Timer m_fadeTimer;
    double m_opacity = 1.0;
    Duration m_fadeStart{};
    double m_fadeFrom = 1.0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    QScrollArea *m_scroll = nullptr;
    QWidget *m_days = nullptr;
    QGraphicsOpacityEffect *m_dim = nullptr;
    QPointer<QFrame> m_picker;
};

// The do-not-disturb row of the notification settings: its line follows the
// schedule on every change; a tap opens the quiet-hours page on the nearest
// navigator (the detail pane's in a wide window).
class QuietHoursTile : public QAbstractButton {
    Q_OBJECT
public:
    explicit QuietHoursTile(AppState &state, QWidget *parent = nullptr);
    QString subtitle() const;
    static QString subtitleFor(const QuietSchedule &schedule, const QDateTime &localNow);

    QSize sizeHint() const override { return {320, 64}; }
    QSize minimumSizeHint() const override { return {160, 64}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AppState &m_state;
};

} // namespace velmina
