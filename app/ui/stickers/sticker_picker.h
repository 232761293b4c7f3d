#pragma once

// The view a sticker is sent or an animated emoji inserted from: the user's
// recent and favourite stickers, the packs of the shelf as tabs of a strip,
// a search over the shelf and, where the caller takes emoji, a grid of the
// animated emoji. A pick goes to the caller as the sticker's relative
// address; the picker sends nothing itself. It shows one account: answers
// of an account the user has left are dropped, and a tap made before the
// picker has taken a new account sends nothing.

#include "models/sticker_shelf.h"
#include "ui/stickers/sticker_library.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>
#include <optional>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QScrollArea;
class QStackedWidget;
class QToolButton;

namespace velmina {

class AppLifecycle;
class AppState;
class PictureSource;
class VideoStickerSurfaces;
class StickerGridView;
class StickerStripView;

struct StickerPickerOptions {
    std::function<void(const QString &url)> onStickerSelected;
    // Set: the header offers the animated emoji.
    std::function<void(const QString &emoji)> onAnimatedEmojiSelected = {};
    std::function<void()> onClose;
    std::optional<QString> initialPackId = std::nullopt;
    bool embedded = false;
    bool closeOnPick = true;
    bool showCloseButton = true;
    // None: 0.68 of the window's height within 360 to 720.
    std::optional<double> height = std::nullopt;
    // The window's lifecycle the video cells follow (none: always shown).
    AppLifecycle *lifecycle = nullptr;
};

// The animated emoji section: a line saying what a tap does and how many
// there are, over a scrolling grid of every animated emoji, each a 62 px
// player that plays while the account's message animations are on
// (`animationsEnabled`) and motion is allowed there; each pick goes to
// `onPick`.
QWidget *makeAnimatedEmojiGrid(bool animationsEnabled, std::function<void(const QString &emoji)> onPick,
                               QWidget *parent);

class StickerPicker : public QWidget {
    Q_OBJECT
public:
    enum class Section { stickers, animatedEmoji };
    enum class View { recent, favorites, packs };

    // `pictures`: where sticker images come from (the account's network
    // pictures in the app).
    StickerPicker(AppState &state, PictureSource *pictures, StickerPickerOptions options, QWidget *parent = nullptr);
    ~StickerPicker() override;

    Section section() const { return m_section; }
    View view() const { return m_view; }
    const QString &selectedPackId() const { return m_selectedPackId; }
    const QList<StickerPackDefinition> &stripPacks() const { return m_packs; }
    const QList<StickerPackDefinition> &allPacks() const { return m_allPacks; }
    bool loading() const { return m_loading; }
    const std::optional<QString> &notice() const { return m_notice; }
    const QStringList &favorites() const { return m_favorites; }
    const QStringList &recent() const { return m_recent; }
    // What the body's grid shows now.
    QList<StickerEntry> shownEntries() const;
    // The empty state's text, empty while a grid or nothing is shown.
    QString emptyText() const;

    StickerGridView *grid() const { return m_grid; }
    StickerStripView *strip() const { return m_strip; }
    QLineEdit *searchField() const { return m_search; }
    QToolButton *searchButton() const { return m_searchButton; }
    QToolButton *workshopButton() const { return m_workshopButton; }
    QToolButton *closeButton() const { return m_closeButton; }
    QToolButton *retryButton() const { return m_retryButton; }
    QToolButton *emojiSectionButton() const { return m_emojiSection; }
    QToolButton *stickerSectionButton() const { return m_stickerSection; }
    QWidget *emojiGrid() const { return m_emojiGrid; }
    // The surfaces of the video cells, by the sticker's address.
    VideoStickerSurfaces *videoCells() const { return m_videoCells; }

    // Reloads the shelf (the notice's retry does the same).
    void loadStickerPacks();
    // A panel kept between openings is opened again: the shelf loads anew
    // and the picker starts over on the stickers, without a search.
    void reopen();
    // The sticker's favourite action, as a long press on its cell asks.
    void toggleFavorite(const StickerEntry &entry);

    static double defaultHeight(double windowHeight);

    // A picker of a given height is that tall at every width: a sheet asks
    // this, and the contents' own measure (a few lines while loading) would
    // cut it short.
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QCoro::Task<> runLoad(quint64 generation);
    QCoro::Task<> askFavorite(StickerEntry entry);
    QCoro::Task<> openWorkshop();
    void startFor(const QString &accountId);
    void loadLibrary();
    void watchAccount();
    void pickSticker(const StickerEntry &entry);
    void pickAnimatedEmoji(const QString &emoji);
    void selectPack(const QString &packId);
    void setView(View view);
    void setSection(Section section);
    void toggleSearch();
    void onSearchChanged();
    void closePicker();
    void refresh();
    void layoutGrid();
    // The section buttons beside the title, or on a line of their own
    // under it when the header has no room for them.
    void placeSections();
    // The emoji section's players follow the account's message animations.
    void followMessageAnimations();
    // Tells the video cells how much of each is in the grid's view.
    void followVideoCells();
    QString imageUrl(const StickerEntry &entry) const;
    const StickerPackDefinition *currentPack() const;
    bool signedInIsShown() const;

    AppState &m_state;
    QPointer<PictureSource> m_pictures;
    StickerPickerOptions m_options;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    Section m_section = Section::stickers;
    View m_view = View::packs;
    QString m_selectedPackId;
    bool m_searchOpen = false;
    QList<StickerPackDefinition> m_packs;
    QList<StickerPackDefinition> m_allPacks;
    bool m_loading = true;
    std::optional<QString> m_notice;
    std::optional<QString> m_accountId;
    // The signed-in account changed and the picker has not emptied yet.
    bool m_accountPending = false;
    quint64 m_loadGeneration = 0;
    std::unique_ptr<StickerLibraryStore> m_library;
    QStringList m_favorites;
    QStringList m_recent;

    QLabel *m_title = nullptr;
    QHBoxLayout *m_header = nullptr;
    QHBoxLayout *m_sectionLine = nullptr;
    QWidget *m_sections = nullptr;
    QToolButton *m_emojiSection = nullptr;
    QToolButton *m_stickerSection = nullptr;
    QToolButton *m_searchButton = nullptr;
    QToolButton *m_workshopButton = nullptr;
    QToolButton *m_closeButton = nullptr;
    QWidget *m_noticeRow = nullptr;
    QLabel *m_noticeText = nullptr;
    QToolButton *m_retryButton = nullptr;
    QWidget *m_searchRow = nullptr;
    QLineEdit *m_search = nullptr;
    StickerStripView *m_strip = nullptr;
    QLabel *m_caption = nullptr;
    QStackedWidget *m_body = nullptr;
    QScrollArea *m_gridScroll = nullptr;
    StickerGridView *m_grid = nullptr;
    QLabel *m_empty = nullptr;
    QWidget *m_emojiGrid = nullptr;
    bool m_emojiAnimations = true;
    VideoStickerSurfaces *m_videoCells = nullptr;
};

// Opens the picker in a sheet over the window (not embedded, closing on a
// pick, with its close button) and returns at once.
void showStickerPickerSheet(QWidget *context, AppState &state, std::function<void(const QString &url)> onSticker,
                            std::optional<QString> initialPackId = std::nullopt,
                            std::function<void(const QString &emoji)> onAnimatedEmojiSelected = {});

} // namespace velmina
