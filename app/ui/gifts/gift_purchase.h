#pragma once

// What the purchase sheet does with one catalogue gift, apart from its
// look: it makes the order (every order of one sheet under one request
// key), opens an https payment page outside the app and checks the order's
// status on the clock: every 4 s for the first ten checks, then every 10 s,
// 61 at most, counted afresh whenever the app comes back to the front. The
// order is remembered for the account that made it, and forgotten for that
// same account once paid; an answer that comes after the account changed or
// the sheet closed is neither stored nor shown.

#include "models/gifts.h"
#include "utils/clock.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmina {

class AppLifecycle;
class AppState;
struct LinkContext;

class GiftPurchase final : public QObject {
    Q_OBJECT
public:
    static constexpr int kQuickChecks = 10;
    static constexpr int kMaxChecks = 61;

    struct Deps {
        AppState &state;
        Clock &clock;
        // The payment page's way out of the app (openLink's).
        std::function<bool(const QUrl &)> openPage;
        // Picks the recipient; none when the person chose nobody.
        std::function<QCoro::Task<std::optional<GiftPerson>>()> chooseRecipient;
        AppLifecycle *lifecycle = nullptr;
    };

    GiftPurchase(Deps deps, GiftItem item, std::optional<GiftPerson> recipient, QObject *parent = nullptr);
    ~GiftPurchase() override;

    const GiftItem &item() const { return m_item; }
    const std::optional<GiftPerson> &recipient() const { return m_recipient; }
    const QString &requestKey() const { return m_requestKey; }
    bool busy() const { return m_busy; }
    bool waiting() const { return m_order && isWaitingOrder(m_order->status); }
    const std::optional<GiftOrder> &order() const { return m_order; }
    const std::optional<QString> &error() const { return m_error; }
    int checks() const { return m_checks; }
    bool checkPlanned() const { return bool(m_timer); }
    bool anonymous = false;
    QString wish;

    // The main button: "Выбрать, кому подарить", "Подарить за …" or
    // "Открыть оплату ещё раз".
    QString actionText() const;
    QCoro::Task<> choose();
    QCoro::Task<> pay();
    // The sheet is closing: nothing that ends later changes anything.
    void dispose();

Q_SIGNALS:
    void changed();
    // Paid: the sheet closes with true and says "«…» подарен: …".
    void paid(QString snack);

private:
    QCoro::Task<> check();
    void schedule();
    void done();

    Deps m_deps;
    GiftItem m_item;
    std::optional<GiftPerson> m_recipient;
    QString m_requestKey;
    bool m_busy = false;
    bool m_disposed = false;
    std::optional<QString> m_error;
    std::optional<GiftOrder> m_order;
    // The account the order was made for.
    QString m_orderAccount;
    Timer m_timer;
    int m_checks = 0;
};

} // namespace velmina
