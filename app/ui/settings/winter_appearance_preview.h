#pragma once

// The small mock of the app at the top of the winter settings: the title
// with its hat, a garland strip, two chat rows with garlands on their
// avatars and a piece of a conversation over the winter pattern with snow
// caps on its bubbles, all under falling snow and, with the winter palette
// on, in that palette. Each part is the real winter decoration in its
// preview mode, which follows the options alone, whatever the season. It is
// only a picture: it takes no input.

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

namespace velmina {

class ThemeScope;
class WinterThemePreferences;

class WinterAppearancePreview : public QWidget {
    Q_OBJECT
public:
    explicit WinterAppearancePreview(WinterThemePreferences &preferences, QWidget *parent = nullptr);

    // Takes the theme again: the chosen winter palette's, or the page's.
    void refresh();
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
    QPointer<ThemeScope> m_followed;
};

} // namespace velmina
