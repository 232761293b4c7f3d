#pragma once

// The rules of the tree room without its views: the account's tree as it is
// edited, its undo history, the selected toy, the load and the debounced
// save. Nothing changes and nothing is saved before a load succeeded: the
// empty tree shown while loading (or after a failed load) must never
// overwrite the stored one.

#include "state/winter/winter_game.h"
#include "state/winter/winter_theme_preferences.h"
#include "state/winter/winter_tree_store.h"
#include "utils/clock.h"

#include <QtCore/QObject>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmina {

class WinterBackup;

struct StoredTree {
    WinterTree tree;
    std::optional<QString> photoFolder;
};

class TreeRoomEditor : public QObject {
    Q_OBJECT
public:
    static constexpr Duration kSaveDelay = std::chrono::milliseconds(350);
    static constexpr int kHistory = 30;
    static constexpr double kGrow = 1.18;

    struct Deps {
        QString accountId;
        Clock &clock;
        // The account's stored tree and photo folder; throws when it cannot
        // be read.
        std::function<QCoro::Task<StoredTree>()> read;
        // Whether the store took the tree.
        std::function<bool(const WinterTree &)> write;
        WinterGame *game = nullptr;
        WinterBackup *backup = nullptr;
    };
    // Reads and writes through the account's store.
    static Deps storeDeps(QString accountId, Clock &clock, std::shared_ptr<WinterTreeStore> store,
                          WinterGame *game, WinterBackup *backup);

    explicit TreeRoomEditor(Deps deps, QObject *parent = nullptr);
    ~TreeRoomEditor() override;

    const QString &accountId() const { return m_deps.accountId; }
    const WinterTree &tree() const { return m_tree; }
    int historySize() const { return int(m_history.size()); }
    std::optional<int> selected() const { return m_selected; }
    const std::optional<QString> &photoFolder() const { return m_photoFolder; }
    bool loading() const { return m_loading; }
    // A load succeeded: only now may the tree change or be saved.
    bool ready() const { return m_ready; }
    bool busy() const { return m_busy; }
    void setBusy(bool busy);
    const std::optional<QString> &error() const { return m_error; }
    bool savePending() const { return m_saveTimer && m_saveTimer->isActive(); }

    // Loads the account's tree (first show and "Повторить").
    QCoro::Task<> load();

    // A change of the whole tree; remembered for undo unless told.
    void set(WinterTree tree, bool remember = true);
    void restore();
    // Hangs a toy; false (with the snack) when the tree is full.
    bool add(TreeToyKind kind, const QString &value);
    void clearToys();
    void select(std::optional<int> index);
    void tap(int index);

    // The toolbar's actions on the selected toy.
    void shrink();
    void grow();
    void turn();
    void toFront();
    void duplicate();
    void removeSelected();

    // A drag or pinch of toy `index`: one undo step however long it runs.
    void beginGesture(int index);
    // `moved` in fractions of the tree box; scale and rotation relative to
    // the gesture's start (1 and 0 for one finger).
    void updateGesture(int index, QPointF moved, double scale, double rotation);
    void endGesture();

    // The reward that keeps an item locked, or none when it is free.
    const WinterReward *lockOf(WinterRewardKind kind, const QString &item) const;
    // Tries an item: false (with the locked snack) while it is locked.
    bool tryUnlocked(WinterRewardKind kind, const QString &item);
    // The shown extras of the room that are owned, joined with ",".
    QString roomKey() const;
    WinterGarlandPalette lightsPalette(WinterGarlandPalette fallback) const;

    // Saves now when a save waits (leaving the page): no game note, no
    // backup refresh.
    void flush();
    // Saves now when a save waits and reports whether the store took it
    // (before a postcard, so it shows the latest tree).
    bool saveNow();

Q_SIGNALS:
    void changed();
    void snack(const QString &text);

private:
    void scheduleSave();
    void saved(const WinterTree &tree);
    void replaceToy(int index, const TreeToy &toy, bool remember);
    const TreeToy *selectedToy() const;

    Deps m_deps;
    WinterTree m_tree = WinterTree::emptyTree();
    QList<WinterTree> m_history;
    std::optional<int> m_selected;
    std::optional<QString> m_photoFolder;
    bool m_loading = true;
    bool m_ready = false;
    bool m_busy = false;
    std::optional<QString> m_error;
    Timer m_saveTimer;
    std::optional<QPointF> m_dragAt;
    double m_startScale = 1;
    double m_startAngle = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace velmina
