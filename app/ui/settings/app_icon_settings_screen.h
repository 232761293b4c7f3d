#pragma once

// "Иконка приложения": the current icon in a hero card and every design in
// a grid of two to four columns. A tap asks the server for the icon; one is
// applied at a time, and the current one is never asked for again. The
// choice is remembered for the program's shortcut; nothing here touches the
// window, taskbar or tray icon.

#include "config/app_icon_service.h"
#include "ui/layout/navigator.h"

#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QScrollArea;

namespace velmina {

class AppState;

// The design's picture, from the app's own resources.
QString appIconAssetPath(const QString &iconId);

// The grid's shape at a width and text scale: the cell target is 140 above
// a scale of 1.3, else 100; two to four columns share the width 12 apart.
struct AppIconGridShape {
    int columns;
    double tileWidth;
};
AppIconGridShape appIconGridShape(double width, double textScale);

// One design: its picture (ringed and ticked while current, covered with a
// spinner while applied) over its title.
class AppIconTile : public QAbstractButton {
    Q_OBJECT
public:
    AppIconTile(AppIconOption option, bool current, bool applying, QWidget *parent = nullptr);
    const AppIconOption &option() const { return m_option; }
    bool current() const { return m_current; }
    bool applying() const { return m_applying; }
    void setTileWidth(int width);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int squareSide() const;
    AppIconOption m_option;
    bool m_current;
    bool m_applying;
    int m_width = 100;
};

class AppIconGrid : public QWidget {
    Q_OBJECT
public:
    explicit AppIconGrid(QList<AppIconTile *> tiles, QWidget *parent = nullptr);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {160, 100}; }
    int columns() const { return m_columns; }
    double tileWidth() const { return m_tileWidth; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int arrange(int width, bool apply);
    QList<AppIconTile *> m_tiles;
    int m_columns = 2;
    double m_tileWidth = 0;
};

class AppIconSettingsScreen : public NavigatorPage {
    Q_OBJECT
public:
    explicit AppIconSettingsScreen(AppState &state, QWidget *parent = nullptr);

    std::optional<QString> applying() const { return m_applying; }
    AppIconGrid *grid() const { return m_grid; }
    // Whether the hero stands its picture beside the texts.
    bool heroSideBySide() const;

private:
    static QCoro::Task<> select(QPointer<AppIconSettingsScreen> self, AppIconOption option);
    void rebuild();

    AppState &m_state;
    QScrollArea *m_scroll = nullptr;
    AppIconGrid *m_grid = nullptr;
    std::optional<QString> m_applying;
    QString m_shownIcon;
    QWidget *m_hero = nullptr;
};

} // namespace velmina
