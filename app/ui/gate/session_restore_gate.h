#pragma once

// The page shown while the stored session is restored, or after that
// failed, with a way to try again. It never signs in by itself.

#include "ui/layout/navigator.h"

#include <functional>

class QAbstractButton;

namespace velmina {

class SessionRestoreGate : public NavigatorPage {
    Q_OBJECT
public:
    SessionRestoreGate(bool busy, std::function<void()> onRetry = {}, QWidget *parent = nullptr);
    bool busy() const { return m_busy; }
    // Null while busy.
    QAbstractButton *retryButton() const { return m_retry; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_busy;
    QAbstractButton *m_retry = nullptr;
};

} // namespace velmina
