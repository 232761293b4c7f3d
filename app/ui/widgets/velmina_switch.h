#pragma once

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

class QHBoxLayout;

#include <functional>

class QLabel;
class QVariantAnimation;

namespace velmina {

class SemanticSettingsIcon;

// The app's on/off switch. It does not change by itself: a toggle asks
// onChanged with the opposite value and the owner sets the new value.
// Without onChanged it is disabled.
class VelminaSwitch : public QWidget {
    Q_OBJECT
public:
    using OnChanged = std::function<void(bool)>;

    VelminaSwitch(bool value, OnChanged onChanged, const QString &semanticLabel = {}, QWidget *parent = nullptr);

    bool value() const { return m_value; }
    void setValue(bool value);
    void setOnChanged(OnChanged onChanged);
    bool isInteractive() const { return static_cast<bool>(m_onChanged); }
    // The thumb's position, 0 off to 1 on (animated).
    double thumbPosition() const { return m_position; }
    QRectF trackRect() const;

    QSize sizeHint() const override { return {48, 44}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Asks for the opposite value when enabled.
    void toggle();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void animateTo(double target);
    bool m_value;
    OnChanged m_onChanged;
    double m_position;
    bool m_pressed = false;
    QPointer<QVariantAnimation> m_animation;
};

// A settings row around a switch: a tap anywhere on it toggles once.
class VelminaSwitchListTile : public QWidget {
    Q_OBJECT
public:
    VelminaSwitchListTile(const QString &title, bool value, VelminaSwitch::OnChanged onChanged,
                          const QString &subtitle = {}, SemanticSettingsIcon *leading = nullptr,
                          QWidget *parent = nullptr);
    VelminaSwitch *control() const { return m_switch; }
    void setValue(bool value) { m_switch->setValue(value); }
    // A new subtitle for a row built with one.
    void setSubtitle(const QString &subtitle);
    // Puts `widget` just before the switch (a demonstration's button).
    void addBeforeSwitch(QWidget *widget);
    // Narrower than kStackBelowWidth with size-16 text drawn above 20 px,
    // the switch and what stands before it go on a line under the texts.
    static constexpr int kStackBelowWidth = 320;
    void setStackWhenNarrow(bool on);
    bool controlsStacked() const { return m_stacked; }
    // Where the switch and what stands before it are laid out.
    QRect controlsRect() const;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void placeControls();

    VelminaSwitch *m_switch;
    QLabel *m_subtitle = nullptr;
    QHBoxLayout *m_controls;
    bool m_hover = false;
    bool m_stackWhenNarrow = false;
    bool m_stacked = false;
};

// A plain tappable row of a list: the content with padding, a light accent
// highlight while pressed.
class VelminaListCard : public QWidget {
    Q_OBJECT
public:
    VelminaListCard(QWidget *child, std::function<void()> onTap, QMargins padding = {12, 12, 12, 12},
                    std::function<void()> onLongPress = {}, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::function<void()> m_onTap;
    std::function<void()> m_onLongPress;
    bool m_pressed = false;
};

} // namespace velmina
