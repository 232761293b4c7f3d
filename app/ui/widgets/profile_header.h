#pragma once

// The profile header's motion: a round avatar that grows into a wide photo
// when the page is pulled past its top (or the avatar tapped) and shrinks
// back when the page scrolls, the row under it that folds away meanwhile,
// and the app-bar title that turns into a small avatar with a name. Qt
// lists do not scroll past their ends, so the pages feed the motion from
// their own gestures (a drag on the bar, the wheel at the top) through
// dragBy, collapseBy and settle.

#include "ui/widgets/initials_avatar.h"
#include "utils/clock.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSizeF>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>

class QGraphicsOpacityEffect;
class QScrollArea;

namespace velmina {

class PictureSource;

// The value from 0 (collapsed) to 1 (expanded), its gestures and its
// spring (mass 1, stiffness 100, damping 10) on the injected clock.
class ProfileAvatarMotion : public QObject {
    Q_OBJECT
public:
    static constexpr double kPixelsPerUnit = 150;
    static constexpr double kSettleThreshold = 0.35;

    explicit ProfileAvatarMotion(Clock &clock, QObject *parent = nullptr);

    double value() const { return m_value; }
    bool reduceMotion() const { return m_reduceMotion; }
    void setReduceMotion(bool reduce) { m_reduceMotion = reduce; }
    bool dragging() const { return m_dragging; }
    bool scrollCollapsing() const { return m_scrollCollapsing; }
    bool isAnimating() const { return m_tick != nullptr; }

    // To 0 from 0.5 on, else to 1.
    void toggle();
    // Stops any run; jumps under reduced motion, else springs there.
    void animateTo(double target);
    // A pull by that many pixels (delta / 150, added unless absolute).
    void dragBy(double delta, bool absolute = false);
    // The content moved up by that many pixels while expanded.
    void collapseBy(double delta);
    // The gesture ended: to 0 after a collapsing scroll, else to the nearer end
    // (1 from 0.35 on).
    void settle();
    // An event of the page's list: at the list's top a wheel up pulls the
    // avatar open and down closes it before the list moves, settling once
    // the wheel has rested 180 ms; a release of the mouse settles. True when
    // the event was taken.
    bool takeListEvent(const QScrollArea &list, QEvent *event);

Q_SIGNALS:
    void changed();

private:
    void stop();
    void setValue(double value);
    void step();

    Clock &m_clock;
    double m_value = 0;
    bool m_reduceMotion = false;
    bool m_dragging = false;
    bool m_scrollCollapsing = false;
    Timer m_tick;
    Timer m_wheelSettle;
    Duration m_springStart{};
    double m_springFrom = 0;
    double m_springTarget = 0;
};

// The box of the avatar at value v: s collapsed, F = W + 2r wide and
// min(F, 360) high expanded, in between linearly.
QSizeF expandingAvatarBox(double v, double collapsedSize, double slotWidth, double reach);
// The corner radius at v: a circle collapsed, square expanded.
inline double expandingAvatarRadius(double v, double collapsedSize) { return collapsedSize / 2 * (1 - v); }

// The avatar that follows the motion. It is as wide as its slot plus the
// reach on each side (the page gives it that room) and as high as the box;
// the box is centred. The collapsed face is painted by the caller's
// function; the expanded photo (or the initial on the backdrop colour)
// fades in over the first third; the overlay (a title block over a dark
// gradient) shows from 0.65 on and takes input only once fully expanded.
class ExpandingProfileAvatar : public QWidget {
    Q_OBJECT
public:
    struct Params {
        ProfileAvatarMotion *motion = nullptr;
        std::function<void(QPainter &, const QRectF &)> paintFace{};
        QString name{};
        QColor backdrop{};
        std::optional<QString> imageUrl{};
        PictureSource *pictures = nullptr;
        std::function<void()> onTap{};
        QWidget *overlay = nullptr; // owned: the title over the expanded photo
        double reach = 16;
        double collapsedSize = 84;
    };
    explicit ExpandingProfileAvatar(Params params, QWidget *parent = nullptr);

    // The box in this widget's coordinates.
    QRectF boxRect() const;
    QWidget *overlay() const { return m_params.overlay; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void follow();
    Params m_params;
    QPointer<PictureSource> m_watched;
    QGraphicsOpacityEffect *m_overlayFade = nullptr;
};

// A child that folds away as the avatar grows: clipped to (1 − 2v) of its
// height and faded alike; no input from v = 0.5 on.
class ProfileActionsBelow : public QWidget {
    Q_OBJECT
public:
    ProfileActionsBelow(ProfileAvatarMotion *motion, QWidget *child, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    double shownFraction() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void follow();
    ProfileAvatarMotion *m_motion;
    QWidget *m_child;
    QGraphicsOpacityEffect *m_fade;
};

// The app bar's title: the idle text until the page scrolls past the
// header, then a small avatar with the title and subtitle (eased out).
class CollapsingProfileTitle : public QWidget {
    Q_OBJECT
public:
    CollapsingProfileTitle(QString idleTitle, QWidget *parent = nullptr);

    void setProgress(double progress);
    double progress() const { return m_progress; }
    // The eased progress the layers are drawn at.
    double easedProgress() const;
    // The idle text's opacity (1 − b) and the row's (b).
    double idleOpacity() const { return 1 - easedProgress(); }
    double rowOpacity() const { return easedProgress(); }
    void setIdentity(AvatarLook avatar, QString title, QString subtitle, PictureSource *pictures);
    void setReduceMotion(bool reduce) { m_reduceMotion = reduce; update(); }
    QString title() const { return m_title; }
    QString subtitle() const { return m_subtitle; }
    QSize sizeHint() const override { return {200, 44}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_idle;
    AvatarLook m_avatar;
    QString m_title;
    QString m_subtitle;
    QPointer<PictureSource> m_pictures;
    double m_progress = 0;
    bool m_reduceMotion = false;
};

} // namespace velmina
