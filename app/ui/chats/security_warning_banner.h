#pragma once

// The card above the folder bar while the account's security status warns
// of suspicious activity. A tap acknowledges the warning (the card goes at
// once, the server is told, its failure ignored) and opens the account
// centre.

#include <QtWidgets/QAbstractButton>

#include <functional>

#include <qcoro/qcorotask.h>

namespace velmina {

class AppState;

class SecurityWarningBanner : public QAbstractButton {
    Q_OBJECT
public:
    explicit SecurityWarningBanner(AppState &state, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    // The page the tap opens; a named placeholder until the window hands
    // one in (the account centre lives above the chat list).
    void setAccountCenterPage(std::function<QWidget *()> builder) { m_accountCenterPage = std::move(builder); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<> acknowledge();
    AppState &m_state;
    std::function<QWidget *()> m_accountCenterPage;
};

} // namespace velmina
