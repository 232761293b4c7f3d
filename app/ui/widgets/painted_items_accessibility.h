#pragma once

// Views that paint their items themselves (the chat rows, the folder chips)
// have no child widgets for assistive technology to find. Such a view
// implements PaintedItems; the factory installed here gives it a list of
// named, pressable items in the accessibility tree.

#include <QtGui/QAccessible>
#include <QtCore/QRect>
#include <QtCore/QString>

class QWidget;

namespace velmina {

class PaintedItems {
public:
    virtual ~PaintedItems() = default;

    virtual QAccessible::Role itemsRole() const { return QAccessible::List; }
    virtual QAccessible::Role itemRole() const { return QAccessible::ListItem; }
    virtual int itemCount() const = 0;
    virtual QString itemName(int index) const = 0;
    // The item's place in the view's own coordinates.
    virtual QRect itemRect(int index) const = 0;
    virtual bool itemSelected(int) const { return false; }
    // The item the keyboard is on, or -1.
    virtual int currentItem() const = 0;
    virtual void pressItem(int index) = 0;
};

void installPaintedItemsAccessibility();

// Tells assistive technology that the keyboard moved to that item.
void notifyPaintedItemFocus(QWidget *view, int index);

} // namespace velmina
