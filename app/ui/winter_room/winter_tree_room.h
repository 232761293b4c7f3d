#pragma once

// The tree page of the winter menu: the painted room with the account's
// tree, where toys, emoji and photos are hung, dragged, pinched and turned,
// the topper, branches, lights, mood, fire, gifts and won extras chosen,
// changes undone and a postcard of the tree sent. The room, the room's life,
// the crown, the lights and each toy are layers of their own, so a drag
// repaints only toys and the pictures that never move are only copied.

#include "ui/winter/winter_clock.h"
#include "ui/winter_room/tree_room_editor.h"

#include <QtCore/QPointer>
#include <QtGui/QPixmap>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>

class QGraphicsOpacityEffect;
class QLabel;
class QHBoxLayout;
class QScrollArea;

namespace velmina {

class AppState;
class ClockTween;
class FilePicker;
class LocalIdSource;
class Preferences;
class RecordingDevices;
struct AndroidSharePayload;

enum class TreeRoomTab { toys, emoji, photo, lights, tree, room };

// One tile of the decorating panel.
// The toy's copy of a picked photo, made on a worker: read upright at no
// more than the toy's side of 480 (a camera's 48 megapixels never decoded
// whole) and written into `folder` as the JPEG `path`; false leaves no file.
bool copyWinterToyPhoto(const QString &picked, const QString &folder, const QString &path);

class TreeRoomTile : public QAbstractButton {
    Q_OBJECT
public:
    struct Spec {
        QString label; // untranslated
        std::function<void(QPainter &, QRectF)> paint;
        bool wide = false;
        std::function<bool()> selected = {};
        // False disables the tile.
        std::function<bool()> enabled = {};
        // The reward that keeps the tile locked, none when free.
        std::function<const WinterReward *()> lock = {};
        std::function<void()> onTap = {};
        // The accessibility name when it is not the translated label.
        std::function<QString()> spoken = {};
    };
    // With a clock the selected border comes and goes over 180 ms.
    explicit TreeRoomTile(Spec spec, Clock *clock = nullptr, QWidget *parent = nullptr);
    static constexpr Duration kBorderMotion = std::chrono::milliseconds(180);
    const Spec &spec() const { return m_spec; }
    bool isSelected() const { return m_spec.selected && m_spec.selected(); }
    bool isLocked() const { return m_spec.lock && m_spec.lock(); }
    // 0.38 while disabled or locked, else 1.
    double contentOpacity() const;
    // How much of the selected border shows (0..1).
    double border() const;
    void refresh();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Spec m_spec;
    ClockTween *m_border = nullptr;
    bool m_refreshed = false;
};

class TreeToyView : public QWidget {
    Q_OBJECT
public:
    // A new view drops in: its content grows from 0.2 to full size over
    // `drop` on an elastic curve (zero: at once).
    TreeToyView(TreeRoomEditor &editor, Clock &clock, int index, std::function<QSizeF()> treeSize, Duration drop,
                QWidget *parent = nullptr);
    static constexpr Duration kDrop = std::chrono::milliseconds(520);
    static constexpr Duration kSelection = std::chrono::milliseconds(160);
    int index() const { return m_index; }
    void setIndex(int index) { m_index = index; }
    // The photo toy's picture, decoded once at 220 px.
    void setPhoto(std::optional<QImage> photo)
    {
        m_photo = std::move(photo);
        m_contentKey.reset();
    }
    // The ring of the selection fades in and out over `duration`.
    void setSelected(bool selected, Duration duration);
    // The content's scale as drawn now, held within 0.01..1.4.
    double dropScale() const;
    // How much of the selection ring shows (0..1).
    double selection() const;

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void paintContent(QPainter &p, const TreeToy &toy, double d) const;

    TreeRoomEditor &m_editor;
    int m_index;
    std::function<QSizeF()> m_treeSize;
    ClockTween *m_drop;
    ClockTween *m_selection;
    std::optional<QImage> m_photo;
    // The content drawn once at its size, turned and scaled when painted.
    struct ContentKey {
        TreeToyKind kind;
        QString value;
        int side;
        bool photo;
        bool operator==(const ContentKey &) const = default;
    };
    QPixmap m_content;
    std::optional<ContentKey> m_contentKey;
    std::optional<QPointF> m_pressAt;
    QPointF m_lastAt;
    bool m_dragging = false;
};

class WinterTreeRoom : public QWidget {
    Q_OBJECT
public:
    struct Deps {
        Preferences &preferences;
        Clock &clock;
        QString accountId;
        std::function<QString()> documentsFolder;
        WinterGame *game = nullptr;
        WinterBackup *backup = nullptr;
        // The gallery's picker and the camera; without them the photo tiles
        // answer with the failure snack.
        std::shared_ptr<FilePicker> photos = {};
        RecordingDevices *camera = nullptr;
        // Where the camera writes its file (the app's temp folder).
        QString cameraFolder = {};
        // The private folder postcards are written to before a share.
        QString shareFolder = {};
        // Pushes the chat picker for the postcard; none when signed out.
        std::function<QWidget *(const AndroidSharePayload &)> sharePicker = {};
        // The store's reader and writer, when not the account's own (tests).
        std::function<QCoro::Task<StoredTree>()> read = {};
        std::function<bool(const WinterTree &)> write = {};
    };
    explicit WinterTreeRoom(Deps deps, QWidget *parent = nullptr);
    ~WinterTreeRoom() override;

    TreeRoomEditor &editor() { return *m_editor; }
    TreeRoomTab tab() const { return m_tab; }
    void setTab(TreeRoomTab tab);
    bool panelOpen() const { return m_panelOpen; }
    QWidget *room() const { return m_room; }
    QRectF treeRect() const;
    QList<TreeRoomTile *> tiles() const { return m_tiles; }
    TreeRoomTile *tile(const QString &label) const;
    QList<TreeToyView *> toyViews() const { return m_toys; }
    QAbstractButton *undoButton() const { return m_undo; }
    QAbstractButton *lightsButton() const { return m_lights; }
    QAbstractButton *shareButton() const { return m_share; }
    QAbstractButton *tabChip(TreeRoomTab tab) const;
    // The row of the current tab's tiles, which scrolls sideways.
    QScrollArea *tileStrip() const { return m_strip; }
    QAbstractButton *toolButton(const QString &tooltip) const;
    QWidget *toolbar() const { return m_toolbar; }
    QWidget *errorBanner() const { return m_banner; }
    // The postcard files written by this page.
    const QStringList &postcards() const { return m_postcards; }

    // What moves, as drawn now: the room picture's cross-fade to a new
    // mood, fire, gifts or extras (1 at rest), the toolbar's opacity, how
    // far the tile strip is open, how far its tiles have faded in after a
    // change of tab and how much of the old tab's tiles still shows over
    // them (0 once gone), how far a chip has grown by its label (1 the
    // current one at rest, 0 the others), and the chevron's turn (1 a
    // quarter turn down: open; −1 up: closed).
    static constexpr Duration kRoomFade = std::chrono::milliseconds(500);
    static constexpr Duration kPanelMotion = std::chrono::milliseconds(220);
    double roomFade() const;
    bool roomFading() const;
    double toolbarOpacity() const;
    double panelReveal() const;
    double stripFade() const;
    double stripBeforeOpacity() const;
    double chipGrowth(TreeRoomTab tab) const;
    double chevronTurn() const;
    // Whether the room's life runs on the fast beat and the lights repaint
    // on the slow one.
    bool lifeMoves() const;
    double lifeTime() const;
    bool lightsBlink() const { return bool(m_beat); }

    QCoro::Task<> share();
    QCoro::Task<> pickPhoto(bool camera);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildPanel();
    void fillStrip();
    QList<TreeRoomTile::Spec> tileSpecs();
    void sync();
    void syncToys();
    void placeLayers();
    void placeToolbar();
    void placeStrip();
    void placeChips();
    void showSnack(const QString &text);
    QCoro::Task<> askToClear();
    QCoro::Task<std::optional<QString>> writeCard();
    std::optional<QImage> photoOf(const QString &name);

    Deps m_deps;
    std::shared_ptr<WinterTreeStore> m_store;
    std::unique_ptr<TreeRoomEditor> m_editor;
    std::unique_ptr<LocalIdSource> m_ids;
    TreeRoomTab m_tab = TreeRoomTab::toys;
    bool m_panelOpen = true;
    bool m_loadStarted = false;
    QWidget *m_room = nullptr;
    QWidget *m_roomLayer = nullptr;
    QWidget *m_lifeLayer = nullptr;
    QWidget *m_crownLayer = nullptr;
    QWidget *m_lightsLayer = nullptr;
    QWidget *m_spinner = nullptr;
    QWidget *m_banner = nullptr;
    QLabel *m_bannerText = nullptr;
    QWidget *m_buttonBar = nullptr;
    QAbstractButton *m_undo = nullptr;
    QAbstractButton *m_lights = nullptr;
    QAbstractButton *m_share = nullptr;
    QWidget *m_toolbar = nullptr;
    QList<QAbstractButton *> m_tools;
    QList<QAbstractButton *> m_chips;
    QList<ClockTween *> m_chipGrowth; // by chip
    QScrollArea *m_chipScroll = nullptr;
    QAbstractButton *m_chevron = nullptr;
    QScrollArea *m_strip = nullptr;
    QList<TreeRoomTile *> m_tiles;
    QList<TreeToyView *> m_toys;
    QList<TreeToy> m_shownToys;
    std::map<QString, std::optional<QImage>> m_photos;
    // The room picture's inputs: the one shown and, while it fades in over
    // it, the one before.
    struct RoomPicture {
        QString key;
        QString room;
        TreeMood mood = TreeMood::evening;
        bool fireplace = false;
        int gifts = 0;
    };
    RoomPicture m_roomShown;
    std::optional<RoomPicture> m_roomBefore;
    ClockTween *m_roomFade = nullptr;
    ClockTween *m_toolbarShown = nullptr;
    QGraphicsOpacityEffect *m_toolbarEffect = nullptr;
    ClockTween *m_panel = nullptr;
    ClockTween *m_stripFade = nullptr;
    QGraphicsOpacityEffect *m_stripEffect = nullptr;
    // The old tab's tiles, as a picture fading out over the new ones.
    QLabel *m_stripBefore = nullptr;
    QGraphicsOpacityEffect *m_stripBeforeEffect = nullptr;
    ClockTween *m_chevronTurn = nullptr;
    // The room's buttons fade to 0.35 while they cannot act.
    static constexpr Duration kButtonFade = std::chrono::milliseconds(180);
    QList<ClockTween *> m_buttonFades;
    QStringList m_postcards;
    // The room's life runs on the fast beat, the lights on the slow one,
    // while the page animates.
    std::unique_ptr<WinterTime> m_lifeTime;
    std::unique_ptr<WinterBeat::Listener> m_beat;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace velmina
