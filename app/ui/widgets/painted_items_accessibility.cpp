/*
 * Builds the accessibility tree for views that paint their own items, in three levels: view, item
 * and part. The factory makes the view's interface, which makes an item's when it is first asked
 * for, and the item does the same for its parts; both register what they make and release it in
 * their destructors. An item keeps only its key and a part only its number: names, places and
 * states are read from the view at each call, once the key has been turned into a current index.
 * The free functions at the end serve the views' own keyboard handling and scrolling.
 */
#include "ui/widgets/painted_items_accessibility.h"

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QAccessibleWidget>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QWidget>
#include <functional>

namespace velmina {

namespace {

// A cast across to an interface unrelated to QWidget, hence dynamic; null when the view does not
// implement PaintedItems. The factory tests for that before it makes a ViewAccessible, so the
// interfaces below use the result unchecked once they know the view is alive.
PaintedItems *itemsOf(QWidget *view) { return dynamic_cast<PaintedItems *>(view); }

// A part of an item that takes a press of its own: a button under the item.
class ItemPartAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // `itemIndex` is called at each use instead of an index being stored, so the part stays with
    // its item when rows are inserted above it. `part` is a position in the list itemParts
    // returns.
    ItemPartAccessible(QWidget *view, QAccessibleInterface *item, std::function<std::optional<int>()> itemIndex,
                       int part)
        : m_view(view), m_item(item), m_itemIndex(std::move(itemIndex)), m_part(part)
    {
    }

    bool isValid() const override { return current().has_value(); }
    QObject *object() const override { return nullptr; }
    QAccessibleInterface *parent() const override { return m_item; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::Button; }
    void setText(QAccessible::Text, const QString &) override {}
    QString text(QAccessible::Text t) const override
    {
        const std::optional<PaintedItems::ItemPart> part = current();
        return t == QAccessible::Name && part ? part->name : QString();
    }
    QRect rect() const override
    {
        const std::optional<PaintedItems::ItemPart> part = current();
        return part ? QRect(m_view->mapToGlobal(part->rect.topLeft()), part->rect.size()) : QRect();
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        const std::optional<PaintedItems::ItemPart> part = current();
        s.invalid = !part;
        if (part)
            s.invisible = !part->rect.intersects(m_view->visibleRegion().boundingRect());
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        // The pointer travels as void*, so it must already point at the action base: with two base
        // classes that is not the same address as `this`.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }
    void doAction(const QString &name) override
    {
        const std::optional<int> at = m_view ? m_itemIndex() : std::nullopt;
        if (name == pressAction() && at && current())
            itemsOf(m_view)->pressItemPart(*at, m_part);
    }

private:
    // The part as the view describes it now, or none when the view is destroyed, the item is gone
    // or it has fewer parts than before: number 2 is none once only two are left. The other
    // methods take their validity from this.
    std::optional<PaintedItems::ItemPart> current() const
    {
        const std::optional<int> at = m_view ? m_itemIndex() : std::nullopt;
        if (!at)
            return std::nullopt;
        const std::vector<PaintedItems::ItemPart> parts = itemsOf(m_view)->itemParts(*at);
        if (m_part >= int(parts.size()))
            return std::nullopt;
        return parts[std::size_t(m_part)];
    }

    QPointer<QWidget> m_view;
    QAccessibleInterface *m_item; // the item outlives its parts: it releases them
    std::function<std::optional<int>()> m_itemIndex;
    int m_part;
};

// One painted item, tied to its key and not to its place. It may outlive the item and even the
// view: index() then gives none, and the methods answer with empty or invalid values.
class ItemAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    ItemAccessible(QWidget *view, QString key) : m_view(view), m_key(std::move(key)) {}
    ~ItemAccessible() override
    {
        // The parts hold a plain pointer to this item and a callback into it, so they must be
        // released before it goes.
        for (const QAccessible::Id id : std::as_const(m_parts))
            QAccessible::deleteAccessibleInterface(id);
    }

    bool isValid() const override { return index().has_value(); }
    QObject *object() const override { return nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_view.data()); }
    QAccessibleInterface *child(int part) const override
    {
        if (part < 0 || part >= childCount())
            return nullptr;
        // An id whose interface has been deleted looks up as null; a new interface is then made
        // and its id replaces the old one under the same number.
        if (const auto known = m_parts.constFind(part); known != m_parts.cend())
            if (QAccessibleInterface *iface = QAccessible::accessibleInterface(*known))
                return iface;
        auto *self = const_cast<ItemAccessible *>(this);
        auto *iface = new ItemPartAccessible(m_view, self, [self] { return self->index(); }, part);
        m_parts.insert(part, QAccessible::registerAccessibleInterface(iface));
        return iface;
    }
    int childCount() const override
    {
        const std::optional<int> at = index();
        return at ? int(itemsOf(m_view)->itemParts(*at).size()) : 0;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // Looks among the parts already handed out, as no other interface can be a child. One
        // numbered past the present count is no longer a child, though it stays registered.
        for (auto it = m_parts.cbegin(); it != m_parts.cend(); ++it)
            if (QAccessible::accessibleInterface(it.value()) == child)
                return it.key() < childCount() ? it.key() : -1;
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        const std::optional<int> at = index();
        if (!at)
            return nullptr;
        const QPoint local = m_view->mapFromGlobal(QPoint(x, y));
        const std::vector<PaintedItems::ItemPart> parts = itemsOf(m_view)->itemParts(*at);
        for (std::size_t i = 0; i < parts.size(); ++i)
            if (parts[i].rect.contains(local))
                return child(int(i));
        return nullptr;
    }
    QAccessible::Role role() const override { return m_view ? itemsOf(m_view)->itemRole() : QAccessible::NoRole; }
    void setText(QAccessible::Text, const QString &) override {}

    QString text(QAccessible::Text t) const override
    {
        const std::optional<int> at = index();
        return t == QAccessible::Name && at ? itemsOf(m_view)->itemName(*at) : QString();
    }

    QRect rect() const override
    {
        const std::optional<int> at = index();
        if (!at)
            return {};
        const QRect local = itemsOf(m_view)->itemRect(*at);
        return QRect(m_view->mapToGlobal(local.topLeft()), local.size());
    }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        const std::optional<int> at = index();
        if (!at) {
            s.invalid = true;
            return s;
        }
        const PaintedItems *items = itemsOf(m_view);
        if (items->itemsPressable()) {
            s.focusable = true;
            s.selectable = true;
            // The widget has the keyboard focus as a whole, so an item counts as focused when it
            // is also the view's current one.
            s.focused = m_view->hasFocus() && items->currentItem() == *at;
            s.selected = items->itemSelected(*at);
        } else {
            s.readOnly = true;
        }
        s.invisible = !items->itemRect(*at).intersects(m_view->visibleRegion().boundingRect());
        return s;
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        const bool pressable = m_view && itemsOf(m_view)->itemsPressable();
        return type == QAccessible::ActionInterface && pressable ? static_cast<QAccessibleActionInterface *>(this)
                                                                 : nullptr;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }
    void doAction(const QString &name) override
    {
        if (const std::optional<int> at = index(); name == pressAction() && at)
            itemsOf(m_view)->pressItem(*at);
    }

private:
    // Where the item is now, or none. If it was last at 3 and a row is inserted above it,
    // itemKey(3) no longer matches, the lookup gives 4, and 4 is tried first next time.
    std::optional<int> index() const
    {
        if (!m_view)
            return std::nullopt;
        const PaintedItems *items = itemsOf(m_view);
        // Mostly the item is where it was last time; look it up when not.
        if (m_last >= 0 && m_last < items->itemCount() && items->itemKey(m_last) == m_key)
            return m_last;
        const std::optional<int> at = items->itemIndexOf(m_key);
        // An index outside the list counts as gone, so callers can pass the result straight to the
        // view; -1 makes the next call look the key up again.
        m_last = at && *at >= 0 && *at < items->itemCount() ? *at : -1;
        return m_last >= 0 ? std::optional<int>(m_last) : std::nullopt;
    }

    QPointer<QWidget> m_view;
    QString m_key;
    // Both are caches filled from const methods, hence mutable.
    mutable int m_last = -1;
    mutable QHash<int, QAccessible::Id> m_parts;
};

class ViewAccessible final : public QAccessibleWidget {
public:
    explicit ViewAccessible(QWidget *view) : QAccessibleWidget(view, itemsOf(view)->itemsRole()) {}
    ~ViewAccessible() override
    {
        for (const QAccessible::Id id : std::as_const(m_items))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return itemsOf(widget())->itemCount(); }

    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        // Kept by key, so an item that moves keeps its interface. One that leaves the list keeps
        // its entry too and turns valid again if its key comes back.
        const QString key = itemsOf(widget())->itemKey(index);
        if (const auto known = m_items.constFind(key); known != m_items.cend())
            if (QAccessibleInterface *iface = QAccessible::accessibleInterface(*known))
                return iface;
        // Registered once per item, released with the view.
        auto *iface = new ItemAccessible(widget(), key);
        m_items.insert(key, QAccessible::registerAccessibleInterface(iface));
        return iface;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // The map gives the key of the interface, and the view says where that key is now; the
        // place it was made for may be out of date.
        for (auto it = m_items.cbegin(); it != m_items.cend(); ++it)
            if (QAccessible::accessibleInterface(it.value()) == child)
                return itemsOf(widget())->itemIndexOf(it.key()).value_or(-1);
        return -1;
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        const QPoint local = widget()->mapFromGlobal(QPoint(x, y));
        // Asks for the rectangle of one item after another, so the cost grows with the list; where
        // items overlap, the lowest index wins.
        for (int i = 0; i < childCount(); ++i)
            if (itemsOf(widget())->itemRect(i).contains(local))
                return child(i);
        return nullptr;
    }

private:
    mutable QHash<QString, QAccessible::Id> m_items;
};

QAccessibleInterface *paintedItemsFactory(const QString &, QObject *object)
{
    auto *view = qobject_cast<QWidget *>(object);
    // Null leaves the object to the other factories and to Qt's own interfaces.
    return view && itemsOf(view) ? new ViewAccessible(view) : nullptr;
}

} // namespace

// Compares the keys one by one and returns the first match, so of two equal keys the later is not
// found. A view with many items can override this with a faster lookup.
std::optional<int> PaintedItems::itemIndexOf(const QString &key) const
{
    for (int i = 0; i < itemCount(); ++i)
        if (itemKey(i) == key)
            return i;
    return std::nullopt;
}

void installPaintedItemsAccessibility()
{
    // A static local is initialised once, so repeated calls install nothing more.
    static const bool installed = [] {
        QAccessible::installFactory(&paintedItemsFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

void notifyPaintedItemFocus(QWidget *view, int index)
{
    // A negative child would make the event speak of the view itself instead of an item.
    if (index < 0 || !QAccessible::isActive())
        return;
    QAccessibleEvent event(view, QAccessible::Focus);
    event.setChild(index);
    QAccessible::updateAccessibility(&event);
}

// The index is not clamped: Page Up from 4 with a page of 10 gives -6, and End in an empty list
// gives -1. With no current item (-1), the forward arrow gives 0, while a press carries -1 on to
// the caller.
std::optional<PaintedItemKey> paintedItemKey(const QKeyEvent &event, int current, int count, int page,
                                             Qt::Orientation orientation)
{
    const bool vertical = orientation == Qt::Vertical;
    const int key = event.key();
    if (key == (vertical ? Qt::Key_Down : Qt::Key_Right))
        return PaintedItemKey{.index = current + 1};
    if (key == (vertical ? Qt::Key_Up : Qt::Key_Left))
        return PaintedItemKey{.index = current - 1};
    if (page > 0 && key == Qt::Key_PageDown)
        return PaintedItemKey{.index = current + page};
    if (page > 0 && key == Qt::Key_PageUp)
        return PaintedItemKey{.index = current - page};
    switch (key) {
    case Qt::Key_Home: return PaintedItemKey{.index = 0};
    case Qt::Key_End: return PaintedItemKey{.index = count - 1};
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: return PaintedItemKey{.press = true, .index = current};
    default: return std::nullopt;
    }
}

// Starts at the view's parent, so a view that is itself a scroll area is not taken for its own
// container. The nearest area with a widget is scrolled, and any further out are left as they are;
// without one nothing happens.
void scrollPaintedItemIntoView(QWidget *view, const QRect &item)
{
    for (QWidget *w = view->parentWidget(); w; w = w->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(w); area && area->widget()) {
            const QPoint centre = view->mapTo(area->widget(), item.center());
            // Half the height and one pixel on each side of the centre takes in the whole item: 40
            // pixels tall at 100 has its centre at 119, and a margin of 21 covers 98 to 140.
            // Sideways only the centre is brought into view.
            area->ensureVisible(centre.x(), centre.y(), 0, item.height() / 2 + 1);
            return;
        }
    }
}

bool isContextMenuKey(const QKeyEvent &event)
{
    return event.key() == Qt::Key_Menu || (event.key() == Qt::Key_F10 && (event.modifiers() & Qt::ShiftModifier));
}

} // namespace velmina
