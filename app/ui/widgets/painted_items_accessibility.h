#pragma once

// Views that paint their items themselves (the message list, the chat rows,
// the folder chips) have no child widgets for assistive technology to find.
// Such a view implements PaintedItems; the factory installed here gives it
// a list of named items in the accessibility tree, pressable unless the view
// says they are only read.

#include <QtGui/QAccessible>
#include <QtCore/QRect>
#include <QtCore/QString>
#include <optional>
#include <vector>

class QKeyEvent;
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
    // What stays with an item while others come, go or move: a screen
    // reader's item follows it rather than its place. By default the place.
    virtual QString itemKey(int index) const { return QString::number(index); }
    // Where the item of that key is now; none once it is gone.
    virtual std::optional<int> itemIndexOf(const QString &key) const;
    virtual bool itemSelected(int) const { return false; }
    // The item the keyboard is on, or -1.
    virtual int currentItem() const { return -1; }
    // False: the items are only read, they take no press and no keyboard.
    virtual bool itemsPressable() const { return true; }
    virtual void pressItem(int) {}
    // Parts of an item that act on their own (a header inside a painted row
    // that folds what is under it): each is a button of its own under the
    // item, named by what a press does. By default none.
    struct ItemPart {
        QString name;
        QRect rect; // in the view's own coordinates
    };
    virtual std::vector<ItemPart> itemParts(int) const { return {}; }
    virtual void pressItemPart(int, int) {}
};

void installPaintedItemsAccessibility();

// Tells assistive technology that the keyboard moved to that item.
void notifyPaintedItemFocus(QWidget *view, int index);

// Brings an item (`item` in the view's own coordinates) into view in
// whichever scroll area holds the view.
void scrollPaintedItemIntoView(QWidget *view, const QRect &item);

// Whether the key asks for the current item's context menu: the Menu key
// or Shift+F10.
bool isContextMenuKey(const QKeyEvent &event);

// What a key does among painted items laid out along `orientation`: the
// arrows, Home and End (and Page Up and Page Down by `page` items, when it is
// above 0) move the keyboard to an item, left for the view to clamp; Enter,
// Return and Space press the current one. None for any other key.
struct PaintedItemKey {
    bool press = false;
    int index = -1;
};
std::optional<PaintedItemKey> paintedItemKey(const QKeyEvent &event, int current, int count, int page,
                                             Qt::Orientation orientation);

} // namespace velmina
