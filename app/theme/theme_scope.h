#pragma once

#include "theme/velmina_theme.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>

class QWidget;

namespace velmina {

class MediaSettings;

// Places a theme over a widget and its subtree: the host gets the theme's
// QPalette and body font (at the window's text scale), and widgets that
// paint themselves read the theme through VelminaTheme of their scope.
class ThemeScope : public QObject {
    Q_OBJECT
public:
    ThemeScope(QWidget *host, VelminaTheme theme);

    static ThemeScope *nearest(const QWidget *widget);

    const VelminaTheme &theme() const { return m_theme; }
    void setTheme(VelminaTheme theme);
    QWidget *host() const;

Q_SIGNALS:
    void themeChanged();

private:
    void apply();

    VelminaTheme m_theme;
    QPointer<MediaSettings> m_media;
};

// The theme of the nearest scope above the widget, else the standard light
// theme.
const VelminaTheme &themeOf(const QWidget *widget);

// The display (large title) family of the widget's theme, "Unbounded" when
// the theme names none.
QString displayFontFamilyOf(const QWidget *widget);

// The title of bars and pages: the display family, 20, weight 700, spacing
// 0, line height 1.25, in the colour given, else the scheme's on-surface.
TextStyle displayTitleStyle(const QWidget *widget, std::optional<QColor> color = std::nullopt);

// The message under a page's title (an empty page, an update, a tab not
// built yet): the body family, 14, in textSec, line height 1.45.
TextStyle pageMessageStyle(const QWidget *widget);

// textSec of the widget's colours with its alpha replaced by the opacity.
QColor secondaryTextColor(const QWidget *widget, double opacity = 1.0);

// The caption of settings sections: textSec, 13, weight 600, spacing 0,
// line height 1.35.
TextStyle sectionCaptionStyle(const QWidget *widget);

} // namespace velmina
