/*
 * Presents the painted message list to assistive tools as a list whose children are the rows laid
 * out at the moment. Once the factory is installed, Qt calls it for an object and gets a
 * ListAccessible for a MessageListView. That object makes a RowAccessible per row key on first
 * request and remembers its id, so later requests return the same one. A row holds only the list
 * and its key and asks the list for its index, text and place on each query.
 */
#include "ui/message_list/message_list_accessibility.h"

#include "ui/message_list/message_list_view.h"

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtGui/QAccessible>
#include <QtWidgets/QAccessibleWidget>

namespace velmina {

namespace {

// Rows are known by key, not index, because an index shifts when messages arrive. The guarded
// pointer turns null with the list, so queries made later return empty answers.
class RowAccessible final : public QAccessibleInterface {
public:
    RowAccessible(MessageListView *list, QString key) : m_list(list), m_key(std::move(key)) {}

    bool isValid() const override { return m_list && m_list->rowIndexOf(m_key).has_value(); }
    QObject *object() const override { return nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_list.data()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    void setText(QAccessible::Text, const QString &) override {}

    QString text(QAccessible::Text t) const override
    {
        if (t != QAccessible::Name || !m_list)
            return {};
        const std::optional<int> index = m_list->rowIndexOf(m_key);
        return index ? m_list->rowAccessibleText(*index) : QString();
    }

    QRect rect() const override
    {
        const std::optional<int> index = m_list ? m_list->rowIndexOf(m_key) : std::nullopt;
        if (!index)
            return {};
        // The row's rectangle is in viewport coordinates and is widened to whole pixels: from y
        // 10.4 with height 20.2 it becomes 10 to 31. It is then moved to screen coordinates, which
        // Qt expects here.
        const QRect local = m_list->rowRect(*index).toAlignedRect();
        return QRect(m_list->viewport()->mapToGlobal(local.topLeft()), local.size());
    }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.readOnly = true;
        const std::optional<int> index = m_list ? m_list->rowIndexOf(m_key) : std::nullopt;
        s.invisible = !index || !m_list->rowRect(*index).intersects(QRectF(m_list->viewport()->rect()));
        return s;
    }

private:
    QPointer<MessageListView> m_list;
    QString m_key;
};

// The list itself: its children are the rows laid out, newest first.
class ListAccessible final : public QAccessibleWidget {
public:
    explicit ListAccessible(MessageListView *list) : QAccessibleWidget(list, QAccessible::List) {}
    ~ListAccessible() override
    {
        // The row interfaces have no QObject whose end would release them, so they are deleted
        // here by id.
        for (const QAccessible::Id id : std::as_const(m_rows))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override
    {
        const auto [first, last] = list()->laidOutRows();
        return std::max(0, last - first);
    }

    QAccessibleInterface *child(int index) const override
    {
        const auto [first, last] = list()->laidOutRows();
        // The index counts from the first row laid out: with first at 12, child 3 is row 15. The
        // range excludes last.
        const int row = first + index;
        if (index < 0 || row >= last || row >= static_cast<int>(list()->rows().size()))
            return nullptr;
        const QString &key = list()->rows()[static_cast<std::size_t>(row)].key;
        // An id whose interface is gone yields null, and a new one is then registered over it.
        if (const auto known = m_rows.constFind(key); known != m_rows.cend())
            if (QAccessibleInterface *iface = QAccessible::accessibleInterface(*known))
                return iface;
        // Registered once per row key, released with the list.
        auto *iface = new RowAccessible(list(), key);
        m_rows.insert(key, QAccessible::registerAccessibleInterface(iface));
        return iface;
    }

    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // Comparing pointers works because child() returns the same interface for a key while it
        // is registered.
        for (int i = 0; i < childCount(); ++i)
            if (this->child(i) == child)
                return i;
        return -1;
    }

    QAccessibleInterface *childAt(int x, int y) const override
    {
        const QPoint local = list()->viewport()->mapFromGlobal(QPoint(x, y));
        // A point on a row but above the viewport's top edge yields null, as that part of the row
        // is scrolled out of sight.
        for (int i = 0; i < childCount(); ++i)
            if (QAccessibleInterface *row = child(i); row && row->rect().contains(QPoint(x, y)))
                return local.y() >= 0 ? row : nullptr;
        return nullptr;
    }

private:
    MessageListView *list() const { return static_cast<MessageListView *>(widget()); }
    mutable QHash<QString, QAccessible::Id> m_rows;
};

QAccessibleInterface *messageListFactory(const QString &, QObject *object)
{
    if (auto *list = qobject_cast<MessageListView *>(object))
        return new ListAccessible(list);
    return nullptr;
}

} // namespace

void installMessageListAccessibility()
{
    // The static's initialiser runs once, so repeated calls do not install the factory again.
    static const bool installed = [] {
        QAccessible::installFactory(&messageListFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace velmina
