#pragma once

#include "utils/clock.h"

#include <QtCore/QObject>

class QWidget;

namespace velmina {

// How much bigger text is drawn: the system scale times the app's font
// scale times the zoom, held within 0.7..2.4.
struct TextScaler {
    double systemScale = 1.0;
    double appFontScale = 1.0;
    double zoom = 1.0;

    double factor() const;
    double scale(double fontSize) const { return fontSize * factor(); }
    bool operator==(const TextScaler &) const = default;
};

// The window's media settings: the text scaler and whether the platform
// asks for no animations. Attached to the root widget; views find it above
// themselves.
class MediaSettings : public QObject {
    Q_OBJECT
public:
    explicit MediaSettings(QWidget *host);

    static MediaSettings *nearest(const QWidget *widget);

    bool reducedMotion() const { return m_reducedMotion; }
    void setReducedMotion(bool on);

    // The platform's high-contrast setting: glass turns into opaque fills.
    bool highContrast() const { return m_highContrast; }
    void setHighContrast(bool on);

    const TextScaler &textScaler() const { return m_scaler; }
    void setTextScaler(const TextScaler &scaler);

Q_SIGNALS:
    void changed();

private:
    bool m_reducedMotion = false;
    bool m_highContrast = false;
    TextScaler m_scaler;
};

// Zero when the widget's window asks for reduced motion, else the duration.
// A widget without media settings above it counts as not asking.
Duration reducedMotionDuration(const QWidget *widget, Duration duration);

// Whether the widget's window asks for high contrast (false without media
// settings above it).
bool highContrastOf(const QWidget *widget);

// The text scaler above the widget; the identity when there is none.
TextScaler textScalerOf(const QWidget *widget);
// Its factor: 1 when there is none.
inline double textScaleOf(const QWidget *widget) { return textScalerOf(widget).factor(); }

} // namespace velmina
