#pragma once

// The building blocks of the call views: the labelled call controls and
// their balanced rows (shared with the group call and broadcast screens),
// the round buttons of the incoming, active and minimised views, the
// running call time, the quality bars, the voice avatar with its waves, the
// protection panel and the two backgrounds. Everything is painted on the
// window's palette; the texts pass through `l10n::tr`.

#include "state/calls/call_phase.h"
#include "theme/velmina_icons.h"
#include "utils/clock.h"

#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QWidget>
#include <functional>
#include <optional>
#include <vector>

class QPainter;

namespace velmina {

class AppState;
class ClockTween;
class InitialsAvatar;
class WinterHeaderGarland;
class MotionLoop;
class PerformanceSettings;
class PictureSource;

// The glyphs of the call views.
namespace call_glyphs {
inline VelminaIcon phone() { return hugeIcon(0xF7A2); }
inline VelminaIcon video() { return {0xE04B, IconFamily::materialRounded}; }
inline VelminaIcon hangUp() { return hugeIcon(0xF7E0); }
inline VelminaIcon microphone() { return hugeIcon(0xF5A0); }
inline VelminaIcon microphoneOff() { return hugeIcon(0xF7E1); }
inline VelminaIcon speaker() { return hugeIcon(0xF7E2); }
inline VelminaIcon switchCamera() { return VelminaIcons::materialCameraSwitchOutlined(); }
inline VelminaIcon minimise() { return hugeIcon(0xF7E3); }
inline VelminaIcon expand() { return hugeIcon(0xF7E4); }
inline VelminaIcon protection() { return hugeIcon(0xF7E5); }
inline VelminaIcon message() { return hugeIcon(0xF7E6); }
inline VelminaIcon send() { return iconly(0xE94C); }
inline VelminaIcon chevron() { return hugeIcon(0xF7E7); }
} // namespace call_glyphs

// ---- the balanced rows

// How `VelminaCallControlsLayout` lays n children out in the width M.
struct CallControlsRows {
    int columns = 0;
    int rows = 0;
    int perRow = 0;
    double itemWidth = 0;
};
inline constexpr double kCallControlsGap = 8;
// The item width when none is given: 112 at the text scale.
double callControlDefaultItemWidth(double textScale);
CallControlsRows callControlsRows(int children, double available, double itemWidth);

// Lays its children out in rows of equal width (5 that would fit 4 a row
// go 3 and 2), each row centred, 8 apart both ways.
class VelminaCallControlsLayout : public QWidget {
    Q_OBJECT
public:
    explicit VelminaCallControlsLayout(std::optional<double> itemWidth = std::nullopt, QWidget *parent = nullptr);
    void addControl(QWidget *control);
    const std::vector<QPointer<QWidget>> &controls() const { return m_controls; }
    CallControlsRows rowsFor(double width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int rowHeight() const;
    void place();

    std::optional<double> m_itemWidth;
    std::vector<QPointer<QWidget>> m_controls;
};

// A labelled call button: the icon over its label, or beside it once 13 px
// text is scaled to 19.5 px or more. Danger, active or plain colours.
class VelminaCallControl : public QAbstractButton {
    Q_OBJECT
public:
    VelminaCallControl(VelminaIcon icon, const QString &label, bool active = false, bool danger = false,
                       QWidget *parent = nullptr);
    void setActive(bool on);
    bool active() const { return m_active; }
    // The label beside the icon.
    bool rowForm() const;
    QColor colour() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    VelminaIcon m_icon;
    bool m_active;
    bool m_danger;
};

// ---- the round buttons

// Answer and decline of the incoming view: a circle of 64 in its colour,
// the label under it (beside it at large text); the answer pulses.
class CallActionButton : public QAbstractButton {
    Q_OBJECT
public:
    CallActionButton(VelminaIcon icon, QColor colour, const QString &label, bool pulse, Clock &clock,
                     PerformanceSettings *performance, QWidget *parent = nullptr);
    void setColours(QColor colour, QColor labelColour);
    // 1 + 0.1 × easeInOutQuart(t) while pulsing, else 1.
    double scale() const;
    bool rowForm() const;
    QRectF circleRect() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    VelminaIcon m_icon;
    QColor m_colour;
    QColor m_labelColour;
    bool m_pulse;
    MotionLoop *m_loop = nullptr;
};

// The control bar button's face: the circle in `fill`, edged with `edge`
// when one is given, and the icon of `iconSize` in `ink` at its centre.
void paintCallControlFace(QPainter &painter, const QRectF &circle, const QColor &fill, std::optional<QColor> edge,
                          const VelminaIcon &icon, double iconSize, const QColor &ink);

// The active view's control bar button: a circle in a square of 56 (48
// compact). The label is for accessibility only.
class CallControlButton : public QAbstractButton {
    Q_OBJECT
public:
    CallControlButton(const QString &label, VelminaIcon icon, QWidget *parent = nullptr);
    void setLook(const QString &label, VelminaIcon icon, bool active, bool danger, bool compact);
    // Colour changes then ease over 160 ms (none under reduced motion).
    void setClock(Clock &clock);
    bool compact() const { return m_compact; }
    bool active() const { return m_active; }
    // The circle's fill and the icon's colour the state asks for.
    QColor fill() const;
    QColor iconColour() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void retarget();

    ClockTween *m_motion = nullptr;
    QColor m_fromFill, m_fromIcon, m_toFill, m_toIcon;
    VelminaIcon m_icon;
    bool m_active = false;
    bool m_danger = false;
    bool m_compact = false;
};

// The bubble's small buttons: a circle of 32 in a target of 36.
class MiniCallControlButton : public QAbstractButton {
    Q_OBJECT
public:
    MiniCallControlButton(const QString &label, QWidget *parent = nullptr);
    void setLook(VelminaIcon icon, QColor iconColour, std::optional<QColor> background);
    // Colour changes then ease over 160 ms (none under reduced motion).
    void setClock(Clock &clock);
    QColor fill() const;
    QColor shownIconColour() const;
    QSize sizeHint() const override { return {36, 36}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void retarget();

    ClockTween *m_motion = nullptr;
    QColor m_fromFill, m_fromIcon, m_toFill, m_toIcon;
    VelminaIcon m_icon;
    QColor m_iconColour;
    std::optional<QColor> m_background;
};

// A round surface button of 44 with one icon; the minimise button.
class GlassIconButton : public QAbstractButton {
    Q_OBJECT
public:
    GlassIconButton(VelminaIcon icon, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {44, 44}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    VelminaIcon m_icon;
};

// ---- what the views show of the call

// The prefix and the running time once the call is connected (or
// minimised), the status text before; it changes only when that value does.
class CallTimeText : public QLabel {
    Q_OBJECT
public:
    CallTimeText(AppState &state, QString prefix, QWidget *parent = nullptr);
    // The value shown now and how often it changed.
    const QString &value() const { return m_value; }
    int changes() const { return m_changes; }
    void sync();

Q_SIGNALS:
    // The shown value changed (its owner may want to fit it again).
    void valueChanged();

private:
    AppState &m_state;
    QString m_prefix;
    QString m_value;
    int m_changes = 0;
};

// The connection's quality, held to 0..3: its word, the round trip's
// suffix (" · 12 мс"; none without one) and its colour.
QString callQualityWord(int level);
QString callQualitySuffix(std::optional<int> roundTripMs);
int callQualityBarsLit(int level);

// Three rounded bars in a box of 19 by 13 (16 by 11 compact).
class CallQualityBars : public QWidget {
    Q_OBJECT
public:
    explicit CallQualityBars(bool compact, QWidget *parent = nullptr);
    void setQuality(int level, std::optional<int> roundTripMs);
    int lit() const { return callQualityBarsLit(m_level); }
    QColor colour() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_compact;
    int m_level = 0;
    std::optional<int> m_roundTripMs;
};

// The waves behind the voice avatar: the level × 15 within 0..1; none at
// or below 0.01.
double callWavesIntensity(double level);
bool callWavesDrawn(double level);
// Three rings around the centre (radius 72 + 24 × w × i) at the time t.
void paintCallWaves(QPainter &painter, QPointF centre, double t, double level, const QColor &colour);

// The avatar of radius 72 with its waves; it alone follows the call's
// audio level, so the level redraws only this.
class VoiceWavesAvatar : public QWidget {
    Q_OBJECT
public:
    VoiceWavesAvatar(AppState &state, Clock &clock, PerformanceSettings *performance, PictureSource *pictures,
                     QWidget *parent = nullptr);
    void setPerson(const QString &name, const std::optional<QString> &avatarUrl, QColor colour);
    double level() const { return m_level; }
    bool animating() const;
    InitialsAvatar *avatar() const { return m_avatar; }
    // Reads the level again (the state changed).
    void sync();
    QSize sizeHint() const override { return {360, 360}; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    AppState &m_state;
    InitialsAvatar *m_avatar;
    MotionLoop *m_loop;
    double m_level = 0;
    QColor m_colour;
};

// The card on call protection with its "Понятно".
class CallProtectionPanel : public QWidget {
    Q_OBJECT
public:
    explicit CallProtectionPanel(std::function<void()> close, QWidget *parent = nullptr);
    QAbstractButton *closeButton() const { return m_close; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QAbstractButton *m_close;
};

// The winter look behind a call's content while the look and its calls
// option are on: the chat pattern with a snow drift along the bottom and the
// call garland across the top; over a video only the garland
// (`videoShown` is the garland-only form). It takes no input and is hidden
// from assistive technology. The owner keeps it over the call view's area.
class WinterCallBackdrop : public QWidget {
    Q_OBJECT
public:
    explicit WinterCallBackdrop(bool videoShown, QWidget *parent = nullptr);
    bool videoShown() const { return m_videoShown; }
    void setVideoShown(bool shown);
    // Whether it draws now.
    bool isActive() const { return m_active; }
    WinterHeaderGarland *garland() const { return m_garland; }
    static constexpr double kDriftHeight = 150;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void placeGarland();

    bool m_videoShown;
    bool m_active = false;
    WinterHeaderGarland *m_garland;
};

// Whether the call shows its running time (connected or minimised).
bool callShowsDuration(CallPhase phase);

} // namespace velmina
