#pragma once

#include "theme/velmina_icons.h"

#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace velmina {

class GlassAppBar;
class VelminaGlassSurface;
class WinterHeaderGarland;

// The toolbar height at a text scale: s is what the scale makes of a
// 22-pixel font. 56 at the normal scale, never above 113.6.
double scaledAppBarHeightFor(double scaled22);
double scaledAppBarHeight(const QWidget *context);

// Whether a sheet header has room for its icon: large text on a narrow
// window drops it to give the title room.
bool sheetHeaderShowsIcon(double scaled22, double windowWidth);

// The header of bottom sheets: the grab handle, the icon and title (and a
// subtitle), a close button and a divider.
class VelminaSheetHeader : public QWidget {
    Q_OBJECT
public:
    struct Params {
        QString title;
        QString subtitle{};
        std::optional<VelminaIcon> icon{};
        std::function<void()> onClose{}; // none: the topmost route closes if it allows it
        bool showHandle = true;
        double leadingPadding = 20;
    };
    explicit VelminaSheetHeader(Params params, QWidget *parent = nullptr);

    bool iconShown() const;
    QToolButton *closeButton() const { return m_close; }
    QString title() const;
    void setTitle(const QString &title);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void applyTheme();
    void close();
    Params m_params;
    QLabel *m_icon;
    QLabel *m_title;
    QLabel *m_subtitle = nullptr;
    QToolButton *m_close;
};

// The glass title bar of a main tab: the title and its actions over a
// glass surface in the page colour, the seasonal garland hanging below.
class VelminaTabHeader : public QWidget {
    Q_OBJECT
public:
    VelminaTabHeader(const QString &title, double height, QList<QWidget *> actions = {}, double topPadding = 0,
                     QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QLabel *titleLabel() const { return m_title; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyTheme();
    void elideTitle();
    double m_height;
    double m_topPadding;
    VelminaGlassSurface *m_surface;
    QLabel *m_title;
    QList<QWidget *> m_actions;
    WinterHeaderGarland *m_garland;
};

// The glass app bar of secondary screens at the text-scale-aware height.
GlassAppBar *makeSecondaryScreenAppBar(const QString &title, QList<QWidget *> actions = {},
                                       QWidget *leading = nullptr, QWidget *parent = nullptr);

// A page: the app bar on top, the body, a bar pinned below, on the page
// colour (bgBody unless given).
class VelminaPageScaffold : public QWidget {
    Q_OBJECT
public:
    VelminaPageScaffold(QWidget *appBar, QWidget *body, QWidget *bottomBar = nullptr,
                        std::optional<QColor> backgroundColor = std::nullopt, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<QColor> m_background;
};

// Gives its child the smaller of the available width and maxWidth, at the
// top centre, and is as tall as the child needs at that width: in a
// scroll area a long child scrolls rather than being squeezed to the
// viewport.
class VelminaContentFrame : public QWidget {
    Q_OBJECT
public:
    VelminaContentFrame(QWidget *child, double maxWidth = 720, QWidget *parent = nullptr);
    QWidget *child() const { return m_child; }

private:
    QWidget *m_child;
};

} // namespace velmina
