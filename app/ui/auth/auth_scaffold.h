#pragma once

// The frame every signed-out screen sits in, the brand panel of wide
// windows, the main button of the forms and the phone/e-mail switch.

#include "ui/layout/navigator.h"

#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QScrollArea>
#include <functional>
#include <optional>

class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace velmina {

// The two page colours of the signed-out screens: the body, then the surface.
struct VelminaSurfaceTokens {
    QColor body;
    QColor surface;
    static VelminaSurfaceTokens of(const QWidget *widget);
};

class AuthHero : public QWidget {
    Q_OBJECT
public:
    explicit AuthHero(bool visible = true, QWidget *parent = nullptr);
};

// The page frame: a branded frame shows the brand (a title above the form
// in narrow windows, the hero beside it in wide ones) and plays a short
// entry animation; a plain one is a centred column.
class AuthScaffold : public NavigatorPage {
    Q_OBJECT
public:
    static constexpr int kWideAbove = 800;
    static constexpr int kRoomyFrom = 700;

    AuthScaffold(QWidget *child, bool branded, QWidget *parent = nullptr);

    struct Metrics {
        bool wide = false;
        int scrollTop = 0;    // space above the scroll content (narrow)
        int columnTop = 0;    // the form column's own space above
        int columnBottom = 0; // and below
        friend bool operator==(const Metrics &, const Metrics &) = default;
    };
    // The layout in use, from the last size the frame was given.
    Metrics metrics() const { return m_metrics; }
    bool branded() const { return m_branded; }
    QWidget *child() const { return m_child; }
    AuthHero *hero() const { return m_hero; }
    QWidget *brandTitle() const { return m_brandTitle; }
    QScrollArea *scrollArea() const { return m_scroll; }

    static Metrics metricsFor(QSize size, bool branded);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    QWidget *formColumn(bool wide, const Metrics &metrics);
    void animateIn(QWidget *target, bool slide);

    QPointer<QWidget> m_child;
    bool m_branded = false;
    bool m_built = false;
    bool m_animationStarted = false;
    Metrics m_metrics;
    QWidget *m_body = nullptr;
    QPointer<AuthHero> m_hero;
    QPointer<QWidget> m_brandTitle;
    QPointer<QScrollArea> m_scroll;
    QPointer<QWidget> m_animated;
    QPointer<QVariantAnimation> m_entry;
};

// The filled main button of the sign-in forms; a spinner in place of the
// label while loading. Without an action, or while loading, it is dimmed
// and does nothing.
class AuthPrimaryButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit AuthPrimaryButton(const QString &label, QWidget *parent = nullptr);

    void setOnPressed(std::function<void()> action);
    void setLoading(bool loading);
    bool loading() const { return m_loading; }
    bool active() const { return m_action && !m_loading; }
    double shownOpacity() const { return m_opacity; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void sync();

    std::function<void()> m_action;
    bool m_loading = false;
    double m_opacity = 0.58;
    double m_spin = 0;
    QPointer<QVariantAnimation> m_fade;
    QPointer<QVariantAnimation> m_spinner;
};

// The switch between sign-in by phone number and by e-mail. It keeps no
// selection of its own: its owner sets `phoneSelected` again.
class AuthMethodSelector : public QWidget {
    Q_OBJECT
public:
    AuthMethodSelector(bool phoneSelected, std::function<void(bool)> onChanged, QWidget *parent = nullptr);
    bool phoneSelected() const { return m_phone; }
    QAbstractButton *phoneSegment() const { return m_segments[0]; }
    QAbstractButton *emailSegment() const { return m_segments[1]; }

private:
    bool m_phone;
    QAbstractButton *m_segments[2] = {nullptr, nullptr};
};

// The error banner of the sign-in forms: danger text on a danger tint.
QWidget *makeAuthErrorBanner(const QString &text, QWidget *parent = nullptr);
// Puts the banner for `error` into `holder` (whose layout holds at most the
// one banner), or hides the holder when there is no error.
void showAuthError(QWidget *holder, const std::optional<QString> &error);

} // namespace velmina
