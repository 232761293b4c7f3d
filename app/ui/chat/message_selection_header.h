#pragma once

// The chat header while messages are being chosen: on the left a glass bar
// with the button that leaves the choice and the count chosen; on the right
// a bar of actions on them (delete for me, forward, and a menu of more),
// 132 wide while something is chosen and 44 with only the dimmed menu when
// nothing is. Its width moves over 160 ms on the injected clock.

#include "utils/clock.h"

#include <QtWidgets/QWidget>
#include <functional>

class QLabel;
class QToolButton;

namespace velmina {

class ChatHeaderSurface;
class VelminaGlassSurface;

class MessageSelectionHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 60;
    static constexpr int kCell = 44;
    static constexpr int kActionsWide = 132;
    static constexpr Duration kMotion = std::chrono::milliseconds(160);

    struct Actions {
        std::function<void()> cancel;
        std::function<void()> deleteForMe;
        std::function<void()> forward;
        std::function<void()> menu;
    };

    MessageSelectionHeader(Clock &clock, Actions actions, QWidget *parent = nullptr);
    ~MessageSelectionHeader() override;

    void setCount(int count);
    void setTopInset(double inset);
    int count() const { return m_count; }

    // The title's full text, "Выбрано (N)"; what is shown may be N alone.
    QString fullTitle() const;
    QLabel *title() const { return m_title; }
    QToolButton *cancelButton() const { return m_cancel; }
    QToolButton *deleteButton() const { return m_delete; }
    QToolButton *forwardButton() const { return m_forward; }
    QToolButton *menuButton() const { return m_menu; }
    QWidget *actionsBar() const;
    // The actions bar's width as drawn now.
    int actionsWidth() const;

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();
    void tick();
    void updateTitle();
    void applyColours();

    Clock &m_clock;
    Actions m_actions;
    int m_count = -1;
    double m_topInset = 0;
    ChatHeaderSurface *m_surface = nullptr;
    QWidget *m_row = nullptr;
    VelminaGlassSurface *m_main = nullptr;
    VelminaGlassSurface *m_bar = nullptr;
    QToolButton *m_cancel = nullptr;
    QLabel *m_title = nullptr;
    QToolButton *m_delete = nullptr;
    QToolButton *m_forward = nullptr;
    QToolButton *m_menu = nullptr;
    // The bar's width: from, to, and when the move started.
    double m_widthFrom = kCell;
    double m_widthTo = kCell;
    Duration m_moveStart{};
    Duration m_moveLength{};
    Timer m_ticker;
};

} // namespace velmina
