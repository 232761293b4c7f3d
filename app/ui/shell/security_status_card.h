#pragma once

// The menu's account protection card: how well the account is protected
// (a score from the security status, refreshed every minute), the
// step that raises it, and a long press or right click that hides it for the
// account. Its own file beside the menu tab, which only places it.

#include "utils/clock.h"
#include "utils/json.h"

#include <QtWidgets/QWidget>

#include <functional>

#include <qcoro/qcorotask.h>

class QAbstractButton;
class QLabel;

namespace velmina {

class AppLifecycle;
class AppState;
class User;

// The protection card's facts from the security status and the user.
struct SecurityCardFacts {
    bool contactVerified = false;
    bool twoFactor = false;
    int score = 50;
};
SecurityCardFacts securityCardFacts(const Json &status, const User *user);

class SecurityStatusCard : public QWidget {
    Q_OBJECT
public:
    static constexpr Duration kRefreshEvery = std::chrono::seconds(60);
    struct Deps {
        AppState &state;
        Clock &clock;
        AppLifecycle *lifecycle = nullptr;
        // Opens the security page (beside the menu or over it).
        std::function<void()> openSecurity = {};
    };
    explicit SecurityStatusCard(Deps deps, QWidget *parent = nullptr);

    static QString dismissedKey(const QString &userId);
    bool dismissed() const { return m_dismissed; }
    bool refreshing() const { return m_refreshing; }
    int refreshes() const { return m_refreshes; }
    SecurityCardFacts facts() const;
    QAbstractButton *button() const { return m_button; }
    QCoro::Task<> refresh();
    QCoro::Task<> askToHide();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void sync();
    QCoro::Task<> act();
    QCoro::Task<> confirmEmail();

    Deps m_deps;
    QString m_userId;
    bool m_refreshing = false;
    bool m_sending = false;
    bool m_dismissed = false;
    int m_refreshes = 0;
    Timer m_timer;
    Timer m_hold;
    QLabel *m_scoreLine = nullptr;
    QAbstractButton *m_button = nullptr;
};

} // namespace velmina
