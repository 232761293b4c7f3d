#pragma once

// The calls tab's rows as one painted view: the section titles and the call
// rows are values (`CallRowItem`), and `CallRowPainter` draws the ones that
// meet the area being painted; nothing is a widget of its own. A press is
// hit-tested by its position: on the call-back button it calls back, elsewhere
// on a row it opens the row's chat. A held press (500 ms on the injected
// clock), Space, the menu key or a right click (through SecondaryClickBridge)
// asks for the row's menu. Assistive technology reads the rows as a list whose
// call-back buttons are parts of their own.

#include "theme/velmina_icons.h"
#include "ui/widgets/initials_avatar.h"
#include "ui/widgets/painted_items_accessibility.h"
#include "ui/widgets/secondary_click.h"
#include "utils/clock.h"

#include <QtCore/QPointer>
#include <QtGui/QFont>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace velmina {

class PictureSource;
struct VelminaColors;

struct CallRowItem {
    bool header = false;
    // A section's title, or the row's title (the count of a group included).
    QString title;
    // Headers: the first stands 6 below the cards, the others 20 below the row above.
    bool first = false;
    // Call rows.
    AvatarLook avatar;
    bool business = false;
    VelminaIcon kindIcon;
    QString status;
    bool missed = false;
    std::optional<QString> time;
    bool video = false;   // the call-back button's icon
    bool canCall = false; // the call-back button is enabled
    bool callBack = true; // the call-back button is there at all
    bool opens = false;   // a tap opens the row's chat
    bool hasMenu = false; // the first entry has an id
    bool hairline = false;
    QString key; // stays with the row: its first entry's id, else its title
};

// Draws one item into its rectangle; its fonts are made once per text scale.
class CallRowPainter {
public:
    // The list's measures; a smaller stage (the learning scenes) draws the
    // same row at its own.
    struct Sizes {
        double paddingLeft = 14;
        double paddingRight = 8;
        double avatar = 44;
        double gap = 14;
        double callBack = 40;
        double title = 15;
        int titleWeight = 700;
        double titleGap = 4; // between the title and the status line
        double status = 14;
        double statusIcon = 13.5;
        int missedWeight = 700;
        // The missed call's colour (the list's own when absent), whether its
        // title wears it too and whether its status text does (its icon always).
        std::optional<QColor> missed;
        bool missedTitle = false;
        bool missedStatusText = true;
    };

    explicit CallRowPainter(double textScale);
    CallRowPainter(double textScale, Sizes sizes);

    double heightOf(const CallRowItem &item) const;
    // The call-back button's square inside a call row's rectangle.
    static QRectF callBackRect(const QRectF &row);
    QRectF callBackRectOf(const QRectF &row) const;
    // `garland`: the winter garland the avatars wear now.
    void paint(QPainter &p, const QRectF &rect, const CallRowItem &item, const VelminaColors &colors, bool dark,
               bool highlighted, bool callBackDown, PictureSource *pictures,
               const std::optional<WinterAvatarGarland> &garland = {}) const;

    static constexpr double kPaddingLeft = 14;
    static constexpr double kPaddingRight = 8;
    static constexpr double kPaddingVertical = 10;
    static constexpr double kAvatar = 44;
    static constexpr double kGap = 14;
    static constexpr double kCallBack = 40;

private:
    Sizes m_sizes;
    QFont m_title, m_status, m_statusMissed, m_time, m_header;
    double m_titleHeight = 0, m_statusHeight = 0, m_timeHeight = 0, m_headerHeight = 0;
};

class CallRowsView : public QWidget, public PaintedItems, public LongPressTarget {
    Q_OBJECT
public:
    static constexpr Duration kLongPress = std::chrono::milliseconds(500);

    explicit CallRowsView(QWidget *parent = nullptr);

    void setItems(std::vector<CallRowItem> items);
    const std::vector<CallRowItem> &items() const { return m_items; }
    void setPictureSource(PictureSource *pictures);
    // Without a clock a held press is only a tap.
    void setClock(Clock *clock) { m_clock = clock; }
    void setOnTap(std::function<void(int)> onTap) { m_onTap = std::move(onTap); }
    void setOnCallBack(std::function<void(int)> onCallBack) { m_onCallBack = std::move(onCallBack); }
    // The row's menu; the pointer is where it opens.
    void setOnMenu(std::function<void(int)> onMenu) { m_onMenu = std::move(onMenu); }

    // Indexes of the call rows (headers are not rows), top to bottom.
    std::vector<int> callRows() const;
    QRect rowRect(int index) const { return itemRect(index); }
    QRect callBackRectOf(int index) const;
    // How many items the last paint drew.
    int paintedItems() const { return m_painted; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

    bool playLongPress(const QPoint &globalPos, const QPoint &localPos) override;

    int itemCount() const override { return static_cast<int>(m_items.size()); }
    QString itemName(int index) const override;
    QRect itemRect(int index) const override;
    QString itemKey(int index) const override;
    int currentItem() const override { return m_current; }
    void pressItem(int index) override;
    std::vector<ItemPart> itemParts(int index) const override;
    void pressItemPart(int index, int part) override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    const CallRowPainter &rowPainter();
    void relayout();
    int itemAt(const QPoint &pos) const;
    bool isCallRow(int index) const;
    void updateItem(int index);
    void setCurrent(int index);

    std::vector<CallRowItem> m_items;
    std::vector<double> m_tops; // one more than the items: the last is the height
    std::function<void(int)> m_onTap;
    std::function<void(int)> m_onCallBack;
    std::function<void(int)> m_onMenu;
    Clock *m_clock = nullptr;
    Timer m_hold;
    QPoint m_pressAt;
    double m_scale = 0;
    std::optional<CallRowPainter> m_painter;
    QPointer<PictureSource> m_pictures;
    int m_pressed = -1;
    bool m_pressedCallBack = false;
    int m_hovered = -1;
    int m_current = -1;
    int m_painted = 0;
};

} // namespace velmina
