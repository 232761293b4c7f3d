#pragma once

// The panel at the top of the window while the session resynchronises: a
// busy pill while the repair runs, a card with "Скрыть" and "Повторить"
// after it failed. It stands aside during a call, a connected group call or
// a joined broadcast and comes back unchanged when that ends.

#include <QtWidgets/QWidget>

class QAbstractButton;
class QLabel;

namespace velmina {

class AppState;
class CompactActivityNotice;

class SessionRepairOverlay : public QWidget {
    Q_OBJECT
public:
    SessionRepairOverlay(AppState &state, QWidget *parent);

    // Shown: the state wants the panel and no call holds the window.
    bool panelShown() const { return !isHidden(); }
    bool failedShown() const;
    QAbstractButton *hideButton() const { return m_hide; }
    QAbstractButton *retryButton() const { return m_retry; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void sync();
    void place();

    AppState &m_state;
    CompactActivityNotice *m_running = nullptr;
    QWidget *m_failed = nullptr;
    QLabel *m_message = nullptr;
    QAbstractButton *m_hide = nullptr;
    QAbstractButton *m_retry = nullptr;
};

} // namespace velmina
