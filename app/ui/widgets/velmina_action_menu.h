#pragma once

#include "theme/velmina_icons.h"
#include "ui/layout/menu_layout.h"

#include <QtCore/QVariant>
#include <QtGui/QColor>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QVBoxLayout;

class QScrollArea;

namespace velmina {

class VelminaGlassSurface;

// One context action: chosen, it gives back its value.
struct VelminaActionSheetItem {
    QString value;
    QString label; // translated by the caller
    QString subtitle{};
    VelminaIcon icon{};
    QColor color{};
    bool destructive = false;
};

// One row of a glass menu: icon and label; a click closes the menu with
// its value.
struct GlassMenuEntry {
    QVariant value;
    QString label;
    std::optional<VelminaIcon> icon{};
    std::optional<QColor> color{}; // the icon's colour (and the label's when destructive)
    bool destructive = false;
    QString hint{};     // told to assistive technology
    QString subtitle{}; // a second line under the label, when given
};

// The glass pane of a menu: rows stretched to a width within the limits
// rounded up to a multiple of 56, scrolling past the window's height
// limit. A row whose value is the highlighted one sits on `subtle`.
class GlassMenuPane : public QWidget {
    Q_OBJECT
public:
    GlassMenuPane(QList<GlassMenuEntry> entries, MenuWidthLimits limits, std::optional<QColor> tint = std::nullopt,
                  double radius = 20, std::optional<QVariant> highlighted = std::nullopt, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QList<QAbstractButton *> rows() const { return m_rows; }
    int maxHeight() const;
    // A heading over the rows (none: the rows alone).
    void setTitle(const QString &title);
    QString title() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    VelminaGlassSurface *m_surface;
    QWidget *m_column;
    QLabel *m_title = nullptr;
    QList<QAbstractButton *> m_rows;
    MenuWidthLimits m_limits;
};

// The bottom action sheet: a header with the title, the entries and
// "Отмена".
class VelminaActionSheet : public QWidget {
    Q_OBJECT
public:
    VelminaActionSheet(const QString &title, const QList<VelminaActionSheetItem> &items, QWidget *parent = nullptr);
    QList<QAbstractButton *> rows() const { return m_rows; }
    QAbstractButton *cancelButton() const { return m_cancel; }
    // As tall as its rows are at the width it is given: a subtitle that
    // wraps at the hint's width but not at the sheet's would leave an empty
    // band above the cancel button.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    QList<QAbstractButton *> m_rows;
    QAbstractButton *m_cancel;
    QScrollArea *m_scroll = nullptr;
};

// Shows the glass menu at the last mouse press (at most 2 s old), or at
// `at` (global) when given, as the keyboard's menu key does; else the
// bottom action sheet with the title. The chosen value, or none.
QCoro::Task<std::optional<QString>> showActionMenuAtPointer(const QWidget *context,
                                                            QList<VelminaActionSheetItem> items, QString title,
                                                            std::optional<QPoint> at = std::nullopt);

// Shows the glass menu below the anchor; none at once when the list is
// empty or the anchor is not on screen.
QCoro::Task<std::optional<QString>> showActionMenuBelow(const QWidget *anchor, QList<VelminaActionSheetItem> items);

// A button that opens a glass menu of its entries below itself. Opens one
// menu at a time; a choice reaches onSelected, a cancel calls nothing.
class VelminaPopupMenuButton : public QToolButton {
    Q_OBJECT
public:
    using ItemBuilder = std::function<QList<GlassMenuEntry>()>;
    using OnSelected = std::function<void(const QVariant &)>;

    VelminaPopupMenuButton(ItemBuilder itemBuilder, OnSelected onSelected,
                           std::optional<QVariant> initialValue = std::nullopt, QWidget *parent = nullptr);
    void setInitialValue(std::optional<QVariant> value) { m_initialValue = std::move(value); }
    bool isMenuOpen() const { return m_menuOpen; }
    void showButtonMenu();

private:
    ItemBuilder m_itemBuilder;
    OnSelected m_onSelected;
    std::optional<QVariant> m_initialValue;
    bool m_menuOpen = false;
};

} // namespace velmina
