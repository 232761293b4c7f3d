#pragma once

// The small marks beside an account's name: confirmed by the service, a
// tester of the app, a business. One painter draws them everywhere (chat
// rows, search results, the chat header, bubbles, the chat info's
// "Статусы" row, the profile's company line) from the account's three
// flags; each place picks the size, the overlap and how many it shows. The
// artwork is the app's own SVG. A tap on a badge, where a place allows it,
// opens a sheet that explains the kind.

#include "theme/velmina_icons.h"

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtGui/QFont>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class QPainter;
class QScrollArea;

namespace velmina {

enum class AccountBadgeKind { verified, tester, business };

// The kinds in the order they are shown: verified, tester, business.
std::vector<AccountBadgeKind> accountBadgeKinds(bool tester, bool verified, bool isBusiness);
// "AccountBadgeKind." and the kind's name.
QString accountBadgeKindName(AccountBadgeKind kind);
// What screen readers say and the sheet's title (translated).
QString accountBadgeLabel(AccountBadgeKind kind);
QString accountBadgeSheetTitle(AccountBadgeKind kind);
QString accountBadgeExplanation(AccountBadgeKind kind);
// The kind's artwork among the app's resources.
QString accountBadgeAsset(AccountBadgeKind kind);
// The kind's icon in the sheet's header.
VelminaIcon accountBadgeSheetIcon(AccountBadgeKind kind);

// Draws the kind's artwork fitted into the square.
void paintAccountBadgeIcon(QPainter &painter, const QRectF &square, AccountBadgeKind kind);

// Where a row of badges goes: which are drawn, how far apart, how wide the
// whole is. Every place draws through it, painted rows and widgets alike.
struct AccountStatusBadgeLayout {
    std::vector<AccountBadgeKind> kinds; // all of the account's
    std::vector<AccountBadgeKind> drawn;
    double size = 0;
    double overlap = 0; // the effective one, at most 0.45 × size

    // `maxCount` absent or below 1: all of them.
    static AccountStatusBadgeLayout of(std::optional<int> maxCount, bool verified, bool tester, bool business,
                                       double size, double overlap);
    bool empty() const { return drawn.empty(); }
    // 0 when nothing is drawn.
    double width() const;
    // The i-th drawn badge's square, from the origin.
    QRectF squareOf(int index) const;
    // Later badges lie above earlier ones, so the last hit wins.
    std::optional<AccountBadgeKind> kindAt(const QPointF &local) const;
    // The labels of all the account's kinds, also those not drawn.
    QString accessibleText() const;
    void paint(QPainter &painter, const QPointF &topLeft) const;
};

// One kind's artwork as a widget, size by size, read as the kind's label.
class AccountBadgeIcon : public QWidget {
    Q_OBJECT
public:
    AccountBadgeIcon(AccountBadgeKind kind, double size, QWidget *parent = nullptr);
    AccountBadgeKind kind() const { return m_kind; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AccountBadgeKind m_kind;
};

// The badges of one account as a widget, taking no room without any. With a
// tap action each badge takes presses over its whole square.
class AccountStatusBadge : public QWidget {
    Q_OBJECT
public:
    AccountStatusBadge(std::optional<int> maxCount, bool verified, bool tester, bool business, double size,
                       double overlap, std::function<void(AccountBadgeKind)> onTap = {}, QWidget *parent = nullptr);
    const AccountStatusBadgeLayout &layout() const { return m_layout; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    AccountStatusBadgeLayout m_layout;
    std::function<void(AccountBadgeKind)> m_onTap;
    std::optional<AccountBadgeKind> m_pressed;
};

// The sheet that explains a kind: a compact header on a narrow window with
// large text, the design's sheet header otherwise; the explanation scrolls.
class AccountBadgeDetailsSheet : public QWidget {
    Q_OBJECT
public:
    // The context is where it opens: its window decides the header and the
    // most height.
    AccountBadgeDetailsSheet(AccountBadgeKind kind, const QWidget *context, QWidget *parent = nullptr);
    AccountBadgeKind kind() const { return m_kind; }
    bool compactHeader() const { return m_compact; }
    QScrollArea *explanationArea() const { return m_scroll; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    // Large text (22 px at 33 or more) on a window below 400 wide.
    static bool wantsCompactHeader(double scaled22, double windowWidth);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    AccountBadgeKind m_kind;
    bool m_compact = false;
    QWidget *m_header = nullptr;
    QScrollArea *m_scroll = nullptr;
    QPointer<const QWidget> m_window;
};

// Shows the kind's sheet above the widget's window; ends when it closes.
QCoro::Task<> showAccountBadgeDetails(QWidget *context, AccountBadgeKind kind);

} // namespace velmina
