#pragma once

// The navigation bar at the bottom of the main window when it is too small
// for the rail: equal items on glass, docked to the bottom edge or floating
// as a pill.

#include "theme/velmina_icons.h"
#include "utils/clock.h"

#include <QtCore/QStringList>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>
#include <functional>
#include <optional>

class QVariantAnimation;

namespace velmina {

class VelminaGlassSurface;
struct VelminaColors;

struct VelminaNavigationItem {
    VelminaIcon icon;
    QString label;
    int badgeCount = 0;
};

// A tab the navigation may carry: its stored id and how it is drawn.
struct NavigationCatalogEntry {
    QString id;
    VelminaNavigationItem item;
};
struct NavigationFolder {
    QString id;
    QString title;
    bool visible = true;
};
// Every tab the bar may hold, in order: the five main tabs ("chats",
// "calls", "contacts", "posts", "menu"), "notes", "appearance",
// "settingsSearch", then "folder:" + id for each visible folder. The chats
// tab carries the unread badge given.
QList<NavigationCatalogEntry> navigationItemCatalog(const QList<NavigationFolder> &folders, int chatsBadge = 0);

// One item of the bar: the icon (on a pill when selected), a badge and the
// label; one button for assistive technology.
class GlassNavButton : public QAbstractButton {
    Q_OBJECT
public:
    GlassNavButton(VelminaNavigationItem item, bool selected, QWidget *parent = nullptr);
    const VelminaNavigationItem &item() const { return m_item; }
    // The badge's rectangle in this button, empty without one.
    QRectF badgeRect() const;
    QRectF pillRect() const;
    QColor pillColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QRectF iconArea() const;
    VelminaNavigationItem m_item;
};

class GlassBottomNav : public QWidget {
    Q_OBJECT
public:
    struct Params {
        int selectedIndex = -1; // a position outside the items selects none
        std::function<void(int)> onTap = {};
        QList<VelminaNavigationItem> items = {};
        bool floating = false;
        bool includeBottomSafeArea = true;
        // The window's bottom view padding (none on a desktop window).
        double bottomPadding = 0;
        // The settings preview: the items' ids name their buttons, and with
        // onReorder(from, to) an item lifted by a long press can be dragged
        // to a new place (`to` is its place in the new order). The long
        // press is timed on the clock.
        QStringList itemIds = {};
        std::function<void(int, int)> onReorder = {};
        Clock *clock = nullptr;
    };

    static constexpr Duration kShapeAnimation = std::chrono::milliseconds(200);
    static constexpr Duration kLongPress = std::chrono::milliseconds(500);

    explicit GlassBottomNav(Params params, QWidget *parent = nullptr);
    void setParams(Params params);
    const Params &params() const { return m_params; }

    // The stored ids reduced to the known ones, in order and without
    // repeats; when any was dropped and "posts" is not kept, "posts" takes
    // the place of the first dropped id.
    static QStringList normalizeTabs(const QStringList &ids, const QStringList &known);
    // The count up to 99, "99+" above.
    static QString badgeText(int count);
    static QString accessibleLabel(const VelminaNavigationItem &item);
    // The selected item's pill: a fixed blue-grey on the light page colour
    // #FBFCFE, else the accent at 15 %.
    static QColor pillColor(const VelminaColors &colors);

    // The glass bar's rectangle in this view.
    QRect barRect() const;
    QList<GlassNavButton *> buttons() const { return m_buttons; }
    QSize sizeHint() const override;
    VelminaGlassSurface *surface() const { return m_surface; }
    // 0 docked, 1 floating, between while the shape changes.
    double shape() const { return m_shape; }
    QVariantAnimation *shapeAnimation() const { return m_shapeAnimation; }
    // The position of the item lifted for a drag, or -1.
    int draggedIndex() const { return m_drag ? m_drag->from : -1; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Press {
        int index = -1;
        QPoint start;
        Timer longPress;
    };
    struct Drag {
        int from = -1;
        int grabOffset = 0; // the pointer's distance from the item's left edge
        int pointerX = 0;   // in the bar
    };

    void rebuild();
    void relayout();
    void applyShape(double shape);
    double inset() const;
    QRectF shapeRect(double shape) const;
    int slotUnder(int pointerX) const;
    void lift();
    bool buttonMouseEvent(GlassNavButton *button, QEvent *event);

    Params m_params;
    VelminaGlassSurface *m_surface;
    QWidget *m_rule;
    QList<GlassNavButton *> m_buttons;
    double m_shape = 0;
    QVariantAnimation *m_shapeAnimation;
    std::optional<Press> m_press;
    std::optional<Drag> m_drag;
};

} // namespace velmina
