#pragma once

// The small mock of the app at the top of the winter settings: the title
// with its hat, a garland strip, two chat rows with garlands on their
// avatars and a piece of a conversation over the winter pattern with snow
// caps on its bubbles, all under falling snow and, with the winter palette
// on, in that palette. Each part is the real winter decoration in its
// preview mode, which follows the options alone, whatever the season. It is
// only a picture: it takes no input.

#include "theme/velmina_theme.h"

#include <QtCore/QPointer>
#include <chrono>
#include <QtWidgets/QWidget>

namespace velmina {

class ClockTween;
class ThemeScope;
class WinterThemePreferences;

class WinterAppearancePreview : public QWidget {
    Q_OBJECT
public:
    explicit WinterAppearancePreview(WinterThemePreferences &preferences, QWidget *parent = nullptr);

    // Takes the theme again: the chosen winter palette's, or the page's,
    // cross-fading to it over 220 ms (at once while hidden or where the
    // platform asks for no animations).
    void refresh();
    static constexpr std::chrono::milliseconds kFade{220};
    // The accent the mock is drawn with now.
    QColor accent() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    WinterThemePreferences &m_preferences;
    ThemeScope *m_theme;
    QWidget *m_snow;
    // The fade between the theme shown before a change and the new one.
    VelminaTheme m_from;
    VelminaTheme m_to;
    QPointer<ClockTween> m_fade;
    QPointer<ThemeScope> m_followed;
};

} // namespace velmina
