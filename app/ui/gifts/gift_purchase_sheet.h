#pragma once

// The sheet in which one catalogue gift is bought: the gift with its price,
// who it goes to, the wish, the anonymous choice, and the main button that
// makes the order and opens its payment page; then the wait for the
// payment. It closes with true once paid; closed earlier, the order stays
// remembered and the gifts page settles it later.

#include "models/gifts.h"
#include "ui/gifts/gift_pages.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>
#include <optional>

#include <qcoro/qcorotask.h>

class QAbstractButton;
class QLabel;
class QPlainTextEdit;

namespace velmina {

class GiftPurchase;
class InitialsAvatar;
class VelminaFilledButton;
class VelminaSpinner;
class VelminaSwitch;

class GiftPurchaseSheet final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWishLimit = 200;

    GiftPurchaseSheet(const GiftPagesDeps &deps, GiftItem item, std::optional<GiftPerson> person,
                      QWidget *parent = nullptr);

    GiftPurchase &purchase() const { return *m_purchase; }
    QAbstractButton *recipientRow() const { return m_recipientRow; }
    QAbstractButton *mainButton() const;
    QPlainTextEdit *wishField() const { return m_wish; }
    VelminaSwitch *anonymousSwitch() const { return m_anonymous; }
    QLabel *errorLabel() const { return m_error; }
    QLabel *waitingLabel() const { return m_waiting; }

private:
    void refresh();
    void setAnonymous(bool on);

    GiftPagesDeps m_deps;
    GiftPurchase *m_purchase = nullptr;
    QAbstractButton *m_recipientRow = nullptr;
    InitialsAvatar *m_avatar = nullptr;
    QLabel *m_recipientName = nullptr;
    QPlainTextEdit *m_wish = nullptr;
    QAbstractButton *m_anonymousRow = nullptr;
    QLabel *m_anonymousNote = nullptr;
    VelminaSwitch *m_anonymous = nullptr;
    QLabel *m_error = nullptr;
    QLabel *m_waiting = nullptr;
    VelminaFilledButton *m_main = nullptr;
    VelminaSpinner *m_busy = nullptr;
};

// Shows the sheet over the context; true when the gift was paid.
QCoro::Task<bool> showGiftPurchase(QWidget *context, GiftPagesDeps deps, GiftItem item,
                                   std::optional<GiftPerson> person);

} // namespace velmina
