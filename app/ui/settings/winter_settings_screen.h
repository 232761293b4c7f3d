#pragma once

// "Новогоднее оформление": every option of the winter look over a live
// preview, each change written at once through the preference's own setter.
// Secondary rows hide (the card shrinks smoothly) while their main switch is
// off and come back with their old values. Opening it brings the winter
// rewards up to date for the lock marks of the hat and garland samples.

#include "state/winter/winter_theme_preferences.h"
#include "ui/layout/navigator.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <functional>
#include <memory>

class QAbstractButton;
class QVBoxLayout;

namespace velmina {

class HeightReveal;
class VelminaSwitchListTile;
class WinterAppearancePreview;
class WinterSamples;

// The translated label of an option value.
template <class E>
QString trLabel(E value)
{
    return winterLabel(value);
}

class WinterSettingsScreen : public NavigatorPage {
    Q_OBJECT
public:
    explicit WinterSettingsScreen(QWidget *parent = nullptr);
    ~WinterSettingsScreen() override;

    // ---- read by tests
    // A switch row by its title ("Анимация зимы" …), none when not built.
    VelminaSwitchListTile *toggle(const QString &title) const;
    // A choice row's chips by its option ("snow", "flake", "wind",
    // "garlandMotion"), in order.
    QList<QAbstractButton *> chips(const QString &option) const;
    // Whether the row (a toggle's title, a choice's option or a chooser's
    // object name) is shown now, and whether a card still moves.
    bool rowShown(const QString &row) const;
    bool animating() const;
    void finishAnimations();
    WinterSamples *samples(const QString &objectName) const;
    WinterAppearancePreview *preview() const { return m_preview; }
    QAbstractButton *resetButton() const { return m_reset; }
    // Whether the winter rewards were brought up to date on opening.
    bool rewardsLoaded() const { return m_rewardsLoaded; }
    static constexpr std::chrono::milliseconds kMotion{220};

private:
    void build(WinterThemePreferences &preferences);
    void refresh();
    void loadRewards();
    QWidget *row(const QString &name, QWidget *content, std::function<bool()> shownWhen);

    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    QVBoxLayout *m_column = nullptr;
    QPointer<WinterThemePreferences> m_preferences;
    WinterAppearancePreview *m_preview = nullptr;
    QAbstractButton *m_reset = nullptr;
    // Each row's reveal by its name, and what refreshes each value shown.
    QList<std::pair<QString, HeightReveal *>> m_reveals;
    QList<std::function<bool()>> m_shownWhen;
    QList<std::function<void()>> m_updates;
    QHash<QString, VelminaSwitchListTile *> m_toggles;
    QHash<QString, QList<QAbstractButton *>> m_chips;
    QList<WinterSamples *> m_samples;
    bool m_rewardsLoaded = false;
};

} // namespace velmina
