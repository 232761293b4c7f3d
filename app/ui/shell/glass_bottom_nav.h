#pragma once

// The navigation bar at the bottom of the main window when it is too small
// for the rail: equal items on glass, docked to the bottom edge or floating
// as a pill.

#include "ui/icons/velmina_icons.h"

#include <QtCore/QStringList>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>
#include <functional>

namespace velmina {

class VelminaGlassSurface;
struct VelminaColors;

struct VelminaNavigationItem {
    VelminaIcon icon;
    QString label;
    int badgeCount = 0;
};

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
    };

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

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void relayout();
    double inset() const;

    Params m_params;
    VelminaGlassSurface *m_surface;
    QWidget *m_rule;
    QList<GlassNavButton *> m_buttons;
};

} // namespace velmina
