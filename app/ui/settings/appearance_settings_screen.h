#pragma once

// The page "Оформление": the theme, the app palette, the interface language
// and scale, a wallpaper put into one chat, and the chat conveniences. Every
// choice applies at once and the page shows it as soon as the state tells;
// nothing waits for a save button.

#include "config/performance_settings.h"
#include "ui/layout/navigator.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>
#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QSlider;
class QVBoxLayout;

namespace velmina {

class AppState;
class AppearanceOptionRows;
class ChatConvenienceSettings;
class ComposerPlacementCard;
class NavigationAppearanceEditor;
class WinterAppearanceCard;
class ReactionPlacementCard;
class ChatLookSections;
class QuickReactionCard;
class CustomChatBackground;
class GlassLookSettings;
class LocalChatOptions;
class Preferences;
struct ChatThemePreset;

struct AppearanceThemeChoice {
    QString id;
    QString title; // translated
};

// The seven themes in the order the page lists them.
QList<AppearanceThemeChoice> appearanceThemeChoices();
// The choice shown for a stored mode: its own, else the first ("system").
int appearanceThemeIndex(const QString &mode);

// The display title of a wallpaper id; the chat themes' names come from
// `presets` (translated).
QString wallpaperTitle(const std::optional<QString> &id, const QList<ChatThemePreset> &presets);

// The stored interface scale's slider positions: 85 … 125 % by 5.
inline constexpr int kAppScaleMinPercent = 85;
inline constexpr int kAppScaleMaxPercent = 125;
inline constexpr int kAppScaleStepPercent = 5;

// The choice kept for the next start; the interface switches in any case,
// also when the choice cannot be written.
void selectAppLanguage(const QString &choice, Preferences *preferences);

// A row of a settings card: title, optional subtitle, a check mark when
// chosen, else a chevron when it leads on.
class AppearanceRow : public QAbstractButton {
    Q_OBJECT
public:
    AppearanceRow(const QString &title, const QString &subtitle = {}, bool chevron = true, QWidget *parent = nullptr);
    void setSubtitle(const QString &subtitle);
    const QString &subtitle() const { return m_subtitle; }
    // A widget shown at the left (a wallpaper's thumbnail).
    void setLeading(QWidget *widget);
    // A control at the right in place of the chevron (a switch); the texts
    // end before it.
    void setTrailing(QWidget *widget);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_subtitle;
    bool m_chevron;
    QPointer<QWidget> m_leading;
    QPointer<QWidget> m_trailing;
};

// A small model of the whole app in the current theme and palette: the chat
// list and an open chat side by side, 268 high. Both redraw with the theme,
// so every choice shows here at once.
class GlobalAppearancePreview : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 268;
    static constexpr int kModelWidth = 176;
    explicit GlobalAppearancePreview(QWidget *parent = nullptr);
    QSize sizeHint() const override { return {2 * kModelWidth + 10, kHeight}; }
    // The list's round action button, in this view, for probes.
    QRect accentRect() const;
    // The centre of the first avatar's letter, in this view.
    QPoint avatarLetterAt() const;
    QWidget *listFrame() const { return m_list; }
    QWidget *chatFrame() const { return m_chat; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_list;
    QWidget *m_chat;
};

// A wallpaper in a rounded square, as a chat would show it.
class WallpaperThumbnail : public QWidget {
    Q_OBJECT
public:
    WallpaperThumbnail(const std::optional<QString> &wallpaperId, int size, QWidget *parent = nullptr);
    const std::optional<QString> &wallpaperId() const { return m_id; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    std::optional<QString> m_id;
    CustomChatBackground *m_background;
};

class AppearanceSettingsScreen : public NavigatorPage {
    Q_OBJECT
public:
    AppearanceSettingsScreen(AppState &state, LocalChatOptions &options, QWidget *parent = nullptr);
    ~AppearanceSettingsScreen() override;

    // ---- read by tests and the road
    QScrollArea *scroller() const { return m_scroll; }
    ChatConvenienceSettings *section() const { return m_section; }
    // Chat text size, bubble form and check marks.
    ChatLookSections *chatLook() const { return m_chatLook; }
    QuickReactionCard *quickReaction() const { return m_quickReaction; }
    GlobalAppearancePreview *preview() const { return m_preview; }
    AppearanceRow *themeRow() const { return m_themeRow; }
    AppearanceRow *paletteRow() const { return m_paletteRow; }
    AppearanceRow *chatLookRow() const { return m_chatLookRow; }
    AppearanceRow *fontRow() const { return m_fontRow; }
    ReactionPlacementCard *reactionPlacement() const { return m_reactionPlacement; }
    NavigationAppearanceEditor *navigationEditor() const { return m_navigation; }
    WinterAppearanceCard *winterCard() const { return m_winter; }
    ComposerPlacementCard *composerPlacement() const { return m_composer; }
    // The twelve conveniences and the two effects.
    AppearanceOptionRows *conveniences() const { return m_conveniences; }
    AppearanceOptionRows *effects() const { return m_effects; }
    QSlider *scaleSlider() const { return m_scale; }
    QLabel *scaleLabel() const { return m_scaleLabel; }
    // "system", "ru", "en".
    AppearanceRow *languageRow(const QString &id) const;
    // The carousel's cards by wallpaper id.
    QAbstractButton *wallpaperCard(const QString &id) const;
    QList<QAbstractButton *> wallpaperCards() const { return m_cards; }
    const std::optional<QString> &selectedChatId() const { return m_selectedChatId; }
    // The carousel's card drawn as chosen.
    QString carouselSelection() const;
    // The liquid-glass chips: automatic, on, off.
    QList<QAbstractButton *> glassChips() const { return m_glassChips; }
    // The glass look's block (absent while glass is off) and its parts.
    QWidget *glassLookBlock() const { return m_lookBlock; }
    QList<QAbstractButton *> glassLookChips() const { return m_lookChips; }
    QWidget *blurRow() const { return m_blurRow; }
    QSlider *blurSlider() const { return m_blur; }
    // A change through the guard is being saved: the guarded controls wait.
    bool saving() const { return m_saving; }

    // ---- the page's actions (what its rows run)
    QCoro::Task<> chooseTheme();
    QCoro::Task<> applyWallpaper(QString id, QString name);
    QCoro::Task<> openChatLook();
    // A sheet of the chats; the chosen one's id, none when closed.
    QCoro::Task<std::optional<QString>> pickChat(QString subtitle);
    // One guarded change at a time: while one saves, another is dropped.
    // The action answers none or the text to show.
    QCoro::Task<> applySetting(std::function<QCoro::Task<std::optional<QString>>()> action);
    // Stores the mode once the disk has it; a refused write keeps the old.
    QCoro::Task<std::optional<QString>> storeLiquidGlass(LiquidGlassPreference value);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void build();
    void sync();
    void queueSync();
    void snack(const QString &text);
    QWidget *themeSection();
    QWidget *glassSection();
    QWidget *languageSection();
    QWidget *scaleSection();
    QWidget *wallpaperSection();
    QWidget *fontSection();
    QWidget *conveniencesSection();
    QWidget *effectsSection();
    std::optional<QString> scope() const;
    QString currentWallpaperOfSelected() const;

    AppState &m_state;
    LocalChatOptions &m_options;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    QScrollArea *m_scroll = nullptr;
    ChatConvenienceSettings *m_section = nullptr;
    ChatLookSections *m_chatLook = nullptr;
    QuickReactionCard *m_quickReaction = nullptr;
    GlobalAppearancePreview *m_preview = nullptr;
    AppearanceRow *m_themeRow = nullptr;
    AppearanceRow *m_paletteRow = nullptr;
    AppearanceRow *m_chatLookRow = nullptr;
    AppearanceRow *m_fontRow = nullptr;
    ReactionPlacementCard *m_reactionPlacement = nullptr;
    NavigationAppearanceEditor *m_navigation = nullptr;
    WinterAppearanceCard *m_winter = nullptr;
    ComposerPlacementCard *m_composer = nullptr;
    AppearanceOptionRows *m_conveniences = nullptr;
    AppearanceOptionRows *m_effects = nullptr;
    QPointer<WallpaperThumbnail> m_chatLookThumb;
    QSlider *m_scale = nullptr;
    QLabel *m_scaleLabel = nullptr;
    QList<AppearanceRow *> m_languageRows;
    QList<QAbstractButton *> m_cards;
    QList<QAbstractButton *> m_glassChips;
    QWidget *m_lookBlock = nullptr;
    QList<QAbstractButton *> m_lookChips;
    QLabel *m_lookDescription = nullptr;
    QWidget *m_blurRow = nullptr;
    QSlider *m_blur = nullptr;
    QLabel *m_blurLabel = nullptr;
    QPointer<GlassLookSettings> m_look;
    std::optional<QString> m_selectedChatId;
    bool m_saving = false;
    bool m_syncQueued = false;
};

} // namespace velmina
