#pragma once

// The gifts page: the shop with the catalogue in its sections, the gifts
// the user received ("Мои", with the visibility of all of them) and the
// gifts the user gave ("Подаренные"); or, addressed to one person, only the
// shop. It opens the purchase and details sheets, settles the orders whose
// payment was confirmed while it was away (on opening and on each return to
// the app, one run at a time), and reloads whenever the gift lists change.
// An answer lands only while the page is shown and for the account that
// asked; a failure shows only on the tab it was asked for.

#include "models/gifts.h"
#include "ui/gifts/gift_pages.h"
#include "ui/layout/navigator.h"
#include "ui/widgets/refreshable_list.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <optional>

#include <qcoro/qcorotask.h>

class QScrollArea;
class QVBoxLayout;

namespace velmina {

class GiftTabs;

class GiftsScreen final : public NavigatorPage, public RefreshableList {
    Q_OBJECT
public:
    GiftsScreen(GiftPagesDeps deps, GiftsTab initialTab, std::optional<GiftPerson> person, QWidget *parent = nullptr);
    ~GiftsScreen() override;

    GiftsTab tab() const { return m_tab; }
    const std::optional<GiftPerson> &person() const { return m_person; }
    const std::optional<QList<GiftItem>> &catalogue() const { return m_catalogue; }
    const std::optional<QList<PresentedGift>> &mine() const { return m_mine; }
    const std::optional<QList<PresentedGift>> &given() const { return m_given; }
    bool paymentsEnabled() const { return m_paymentsEnabled; }
    const std::optional<QString> &error() const { return m_error; }
    GiftTabs *tabs() const { return m_tabs; }

    // "Видны всем: 2 из 3" and "Скрыть все" / "Показать все" of "Мои".
    static QString visibleCountText(const QList<PresentedGift> &gifts);
    static QString visibilityActionText(const QList<PresentedGift> &gifts);

    void setTab(GiftsTab tab);
    QCoro::Task<> load();
    void reloadLists();
    QCoro::Task<> setVisibility(QString id, bool hidden);
    QCoro::Task<> openItem(GiftItem item);
    QCoro::Task<> openGift(PresentedGift gift);
    // Settles the stored pending orders; a run asked while one goes on
    // follows it instead of overlapping it.
    QCoro::Task<> finishPendingOrders();

    bool isRefreshing() const override { return m_loads > 0; }
    void startRefresh() override;

Q_SIGNALS:
    // The content was built again (a load ended, the tab changed).
    void rebuilt();
    // A pending-orders run ended.
    void ordersSettled();

private:
    void rebuild();
    void showSnack(const QString &text);
    QWidget *shopContent();
    QWidget *mineContent();
    QWidget *givenContent();

    GiftPagesDeps m_deps;
    std::optional<GiftPerson> m_person;
    GiftsTab m_tab;
    std::optional<QList<GiftItem>> m_catalogue;
    std::optional<QList<PresentedGift>> m_mine;
    std::optional<QList<PresentedGift>> m_given;
    bool m_paymentsEnabled = true;
    std::optional<QString> m_error;
    int m_loads = 0;
    bool m_settling = false;
    bool m_settleAgain = false;
    bool m_buying = false; // a purchase sheet is open
    GiftTabs *m_tabs = nullptr;
    QScrollArea *m_scroll = nullptr;
};

} // namespace velmina
