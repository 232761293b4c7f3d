#pragma once

// The strip of folder chips above the chat list: each visible folder with
// its count of unread chats, the shown one tinted; a tap shows a folder,
// the round button at the end opens the folder settings. The chips are
// painted and scroll sideways under the wheel when they do not fit. The
// keyboard walks the chips and the button (Left, Right, Home, End) and
// Enter or Space presses; assistive technology reads them as tabs.

#include "models/chat_folder.h"
#include "ui/widgets/painted_items_accessibility.h"
#include "ui/widgets/secondary_click.h"
#include "utils/clock.h"

#include <QtCore/QHash>
#include <QtGui/QFont>
#include <QtWidgets/QWidget>
#include <functional>
#include <optional>

namespace velmina {

class ChatFolderBar : public QWidget, public LongPressTarget, public PaintedItems {
    Q_OBJECT
public:
    static constexpr int kHeight = 42;

    explicit ChatFolderBar(QWidget *parent = nullptr);

    void setFolders(const QList<ChatFolder> &folders, const QString &selectedId, const QHash<QString, int> &unread);
    void setOnSelect(std::function<void(const QString &)> onSelect) { m_onSelect = std::move(onSelect); }
    void setOnSettings(std::function<void()> onSettings) { m_onSettings = std::move(onSettings); }
    // A long press (a right click on a desktop, or a mouse held still for
    // `kLongPress` on the clock given) on a custom folder's chip.
    static constexpr Duration kLongPress = std::chrono::milliseconds(500);
    void setOnLongPress(std::function<void(const ChatFolder &)> onLongPress) { m_onLongPress = std::move(onLongPress); }
    void setClock(Clock *clock) { m_clock = clock; }
    bool playLongPress(const QPoint &globalPos, const QPoint &localPos) override;

    // The folder whose chip is marked as chosen.
    const QString &selectedId() const { return m_selected; }
    // A chip's place in the bar; empty when the folder has none.
    QRect chipRect(const QString &folderId) const;
    QRect settingsRect() const;
    // What a chip reads out: the title, with the unread count when there is one.
    static QString chipLabel(const QString &title, int count);
    // A chip's badge text: "99+" from 100 on.
    static QString badgeText(int count);
    // The settings button's name and tooltip.
    static QString settingsLabel();

    // The pinned copy stands on the page's colour over the rows.
    void setOpaque(bool opaque) { m_opaque = opaque; }

    QSize sizeHint() const override { return {320, kHeight}; }

    // The chips, then the settings button.
    QAccessible::Role itemsRole() const override { return QAccessible::PageTabList; }
    QAccessible::Role itemRole() const override { return QAccessible::PageTab; }
    int itemCount() const override { return static_cast<int>(m_chips.size()) + 1; }
    QString itemName(int index) const override;
    QRect itemRect(int index) const override;
    bool itemSelected(int index) const override;
    int currentItem() const override { return m_current; }
    void pressItem(int index) override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    bool event(QEvent *event) override;

private:
    struct Chip {
        QString folderId;
        QString title;
        int count = 0;
        QRectF rect; // in content coordinates, before the scroll
        bool operator==(const Chip &) const = default;
    };
    void layoutChips();
    QFont chipsFont() const;
    double contentWidth() const;
    QRectF chipsClip() const;
    void setCurrent(int index);

    QList<ChatFolder> m_folders;
    QString m_selected;
    QHash<QString, int> m_unread;
    // The chips' title font when they were last measured; none before.
    std::optional<QFont> m_chipsFont;
    std::vector<Chip> m_chips;
    double m_scroll = 0;
    QString m_pressed;
    QPoint m_pressAt;
    Clock *m_clock = nullptr;
    Timer m_hold;
    bool m_settingsPressed = false;
    bool m_opaque = false;
    int m_current = -1;
    std::function<void(const QString &)> m_onSelect;
    std::function<void()> m_onSettings;
    std::function<void(const ChatFolder &)> m_onLongPress;
};

} // namespace velmina
