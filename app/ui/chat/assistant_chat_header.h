#pragma once

// The assistant chat's own header: a back button where the page offers a
// way back, the assistant's name and a small menu (to the beginning, clear
// the history). While the history is being cleared the menu's button gives
// way to a spinner, so a second clearing cannot start.

#include "theme/velmina_icons.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>
#include <functional>

#include <qcoro/qcorotask.h>

class QLabel;

namespace velmina {

class ChatHeaderSurface;

// A round, transparent button with a tooltip: the ink shows in a circle
// around the 24 px icon, centred in 44 × 60.
class AiHeaderCircle : public QAbstractButton {
    Q_OBJECT
public:
    AiHeaderCircle(const QString &tooltip, QWidget *parent = nullptr);
    void setGlyph(VelminaIcon icon, QColor color);
    QSize sizeHint() const override { return {44, 60}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    VelminaIcon m_icon;
    QColor m_color;
    bool m_hovered = false;
};

struct AiChatHeaderActions {
    std::function<void()> back;
    std::function<void()> jumpToBeginning;
    std::function<void()> clearHistory;
};

class AiChatHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBarHeight = 60;

    explicit AiChatHeader(AiChatHeaderActions actions, QWidget *parent = nullptr);
    void setInputs(bool showBack, bool busy);
    bool busy() const { return m_busy; }

    QAbstractButton *backButton() const { return m_back; }
    QAbstractButton *menuButton() const { return m_menu; }
    QWidget *busyIndicator() const { return m_spinner; }
    QLabel *titleLabel() const { return m_title; }

    // The menu below its button; its choice runs the header's action.
    QCoro::Task<> showMenu();
    void chooseMenuItem(const QString &value);

private:
    void applyColours();

    AiChatHeaderActions m_actions;
    bool m_showBack = false;
    bool m_busy = false;
    bool m_menuOpen = false;
    ChatHeaderSurface *m_surface;
    AiHeaderCircle *m_back;
    QWidget *m_backGap;
    QLabel *m_title;
    AiHeaderCircle *m_menu;
    QWidget *m_spinner;
};

} // namespace velmina
