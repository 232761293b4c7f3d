#pragma once

// The card above the folder bar while the account's security status warns
// of suspicious activity. A tap acknowledges the warning (the card goes at
// once, the server is told, its failure ignored) and opens the account
// centre.

#include <QtWidgets/QAbstractButton>

#include <qcoro/qcorotask.h>

namespace velmina {

class AppState;

class SecurityWarningBanner : public QAbstractButton {
    Q_OBJECT
public:
    explicit SecurityWarningBanner(AppState &state, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<> acknowledge();
    AppState &m_state;
};

} // namespace velmina
