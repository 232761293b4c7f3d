#pragma once

#include "theme/app_color_palette.h"
#include "theme/theme_scope.h"

#include <QtCore/QPointer>
#include <optional>

class QVariantAnimation;

namespace velmina {

// The app's theme at the root: built from the user palette, the font key
// and the theme key (with the system's brightness for "system"), animated
// over 200 ms on a change unless the window asks for reduced motion.
// themeChanged() fires for every frame and once the target is reached.
class ThemeController : public ThemeScope {
    Q_OBJECT
public:
    // `fallbackFamilies`: the fonts the program carries, every text style's
    // last fallbacks (`CarriedFonts`).
    ThemeController(QWidget *root, const AppColorPalette &palette = AppColorPalette::classic(),
                    const QStringList &fallbackFamilies = {});
    ~ThemeController() override;

    // The palette chat-local themes and previews build with.
    const AppColorPalette &appPalette() const { return m_palette; }
    // Trimmed; absent when empty.
    const std::optional<QString> &currentFontKey() const { return m_fontKey; }
    const QString &themeKey() const { return m_themeKey; }
    // What chat-local themes fall back on too.
    const QStringList &fallbackFamilies() const { return m_fallbackFamilies; }

    void setAppPalette(const AppColorPalette &palette);
    void setFontKey(const std::optional<QString> &key);
    void setThemeKey(const QString &key);
    // The system's brightness, consulted for the key "system".
    void setSystemDark(bool dark);
    // Dark whatever the key (a performance setting asks for it).
    void setForceDark(bool on);

    // The theme being animated toward (the shown one once idle).
    const VelminaTheme &targetTheme() const { return m_target; }
    bool isAnimating() const;
    // Jumps to the end of a running change.
    void finishAnimation();

private:
    VelminaTheme buildTarget() const;
    void rebuild();

    AppColorPalette m_palette;
    QStringList m_fallbackFamilies;
    std::optional<QString> m_fontKey;
    QString m_themeKey = QStringLiteral("system");
    bool m_systemDark = false;
    bool m_forceDark = false;
    VelminaTheme m_target;
    VelminaTheme m_from;
    QPointer<QVariantAnimation> m_animation;
};

} // namespace velmina
