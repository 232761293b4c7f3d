#pragma once

// The menu tab in winter: the ordinary menu, the tree room and the games
// under one segmented control ("Меню", "Ёлка", "Игры"), sliding and fading
// from one to the next. A page is built the first time it is shown and then
// kept; pages not shown are hidden, so their tickers stop.

#include "utils/clock.h"

#include <QtWidgets/QWidget>
#include <array>
#include <functional>
#include <set>

namespace velmina {

class ClockTween;

// How page `index` stands at the switcher's position (0 shows page 0, 2
// page 2, values between are a transition).
struct WinterSwitcherPageLook {
    bool visible = false;
    double opacity = 0;
    double shift = 0; // logical pixels, negative to the left
};
WinterSwitcherPageLook winterSwitcherPageLook(int index, double position);
// The segmented control's thumb: −1 left, 0 centre, 1 right.
double winterSwitcherThumb(double position);

class WinterMenuSwitcher : public QWidget {
    Q_OBJECT
public:
    static constexpr Duration kAnimation = std::chrono::milliseconds(340);
    using Builder = std::function<QWidget *()>;

    // The menu is shown at once; the tree room and the games are built
    // when first shown. The slide runs on `clock`.
    WinterMenuSwitcher(Clock &clock, QWidget *menu, Builder tree, Builder games,
                       std::function<bool()> reduceMotion = {}, QWidget *parent = nullptr);

    int index() const { return m_index; }
    double position() const { return m_position; }
    // Null until the page was first shown.
    QWidget *page(int index) const { return m_pages[index]; }
    QWidget *segment(int index) const { return m_segments[index]; }
    bool built(int index) const { return m_visited.contains(index); }
    // Takes the menu back out (the switcher goes when winter ends).
    QWidget *takeMenu();

    void show(int index);
    // Lays the pages out at a position (the animation's frames).
    void setPosition(double position);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void place();
    // Back (Esc, the mouse's back button): the menu when another page shows.
    bool back();

    std::array<QWidget *, 3> m_pages{};
    std::array<Builder, 3> m_builders;
    std::array<QWidget *, 3> m_segments{};
    QWidget *m_strip = nullptr;
    QWidget *m_stack = nullptr;
    std::function<bool()> m_reduceMotion;
    ClockTween *m_motion = nullptr;
    std::set<int> m_visited{0};
    int m_index = 0;
    double m_position = 0;
};

} // namespace velmina
