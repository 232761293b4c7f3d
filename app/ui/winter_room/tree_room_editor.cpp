/*
 * Holds one account's tree while it is edited and moves it to and from the store. load() fills the
 * tree and opens the editor for changes; from then on the toy, toolbar and gesture methods copy
 * the tree, alter the copy and hand it to set(), which keeps the undo history, restarts the save
 * delay and emits changed() for the page to redraw. The delayed write, flush() and saveNow() share
 * one timer, so a waiting change is written by whichever comes first. Reward checks ask the game
 * and leave the tree alone.
 */
#include "ui/winter_room/tree_room_editor.h"

#include "l10n/tr.h"
#include "ui/winter_room/art/tree_art_kit.h"
#include "state/winter/winter_backup.h"
#include "ui/winter_room/art/tree_crown_painter.h"

#include <cmath>
#include <numbers>

namespace velmina {

namespace {

} // namespace

// Both closures hold the shared store, so it lives as long as these Deps do. The clock is kept by
// reference and must outlive the editor.
TreeRoomEditor::Deps TreeRoomEditor::storeDeps(QString accountId, Clock &clock, std::shared_ptr<WinterTreeStore> store,
                                               WinterGame *game, WinterBackup *backup)
{
    return {.accountId = std::move(accountId),
            .clock = clock,
            .read = [store]() -> QCoro::Task<StoredTree> {
                co_return StoredTree{store->load(), store->photoDirectory()};
            },
            .write = [store](const WinterTree &tree) { return store->save(tree); },
            .game = game,
            .backup = backup};
}

TreeRoomEditor::TreeRoomEditor(Deps deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
{
}

TreeRoomEditor::~TreeRoomEditor() { *m_alive = false; }

void TreeRoomEditor::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT changed();
}

QCoro::Task<> TreeRoomEditor::load()
{
    // m_alive has no other owner, so expired() turns true once the editor is destroyed. It is
    // tested after each wait, before a member is touched.
    const std::weak_ptr<bool> alive = m_alive;
    const QString account = m_deps.accountId;
    try {
        // The backup goes first: a tree it brings back has to be in place before the read below
        // fetches the stored one.
        if (m_deps.backup) {
            auto restoring = m_deps.backup->restore(account);
            const bool restored = co_await std::move(restoring);
            if (alive.expired())
                co_return;
            if (restored)
                Q_EMIT snack(l10n::tr(QStringLiteral("Ёлка и награды вернулись из открытки")));
        }
        if (m_deps.game) {
            m_deps.game->load(account);
            WinterBackup *backup = m_deps.backup;
            // Captures the backup and the account, not the editor, so the game may call it after
            // the editor is gone.
            m_deps.game->onSaved = [backup, account] {
                if (backup)
                    backup->refresh(account);
            };
        }
        auto reading = m_deps.read();
        StoredTree stored = co_await std::move(reading);
        if (alive.expired())
            co_return;
        m_tree = std::move(stored.tree);
        m_photoFolder = std::move(stored.photoFolder);
        m_loading = false;
        m_ready = true;
        m_error.reset();
    } catch (const WaitCancelled &) {
        throw;
    } catch (const std::exception &) {
        if (alive.expired())
            co_return;
        m_loading = false;
        m_error = l10n::tr(QStringLiteral("Не удалось открыть ёлку"));
    }
    Q_EMIT changed();
}

void TreeRoomEditor::set(WinterTree tree, bool remember)
{
    if (!m_ready)
        return;
    // Past kHistory the oldest trees fall off: with 30 kept, a 31st push drops the first.
    if (remember) {
        m_history.append(m_tree);
        while (m_history.size() > kHistory)
            m_history.removeFirst();
    }
    m_tree = std::move(tree);
    // A shorter tree can leave the selected index past its end.
    if (m_selected && *m_selected >= m_tree.toys.size())
        m_selected.reset();
    scheduleSave();
    Q_EMIT changed();
}

void TreeRoomEditor::scheduleSave()
{
    // Each change starts the delay afresh, so a run of quick edits ends in one write of the latest
    // tree.
    if (m_saveTimer)
        m_saveTimer->cancel();
    const std::weak_ptr<bool> alive = m_alive;
    m_saveTimer = m_deps.clock.singleShot(kSaveDelay, [this, alive] {
        if (alive.expired())
            return;
        const WinterTree tree = m_tree;
        bool took = false;
        // A throwing write counts as one the store refused.
        try {
            took = m_deps.write(tree);
        } catch (const std::exception &) {
        }
        if (took) {
            saved(tree);
        } else {
            m_error = l10n::tr(QStringLiteral("Не удалось сохранить ёлку"));
            Q_EMIT changed();
        }
    });
}

void TreeRoomEditor::saved(const WinterTree &tree)
{
    if (m_deps.game)
        m_deps.game->noteTree(m_deps.accountId, tree);
    if (m_deps.backup)
        m_deps.backup->refresh(m_deps.accountId);
}

void TreeRoomEditor::flush()
{
    if (!savePending())
        return;
    m_saveTimer->cancel();
    m_saveTimer.reset();
    if (m_ready)
        m_deps.write(m_tree);
}

bool TreeRoomEditor::saveNow()
{
    if (!m_ready)
        return false;
    if (!savePending())
        return true;
    // Cancelled first, so the delayed save does not write the same tree again.
    m_saveTimer->cancel();
    m_saveTimer.reset();
    const WinterTree tree = m_tree;
    if (!m_deps.write(tree))
        return false;
    saved(tree);
    return true;
}

void TreeRoomEditor::restore()
{
    if (!m_ready || m_history.isEmpty())
        return;
    // The undone tree is not remembered again, so there is no redo.
    WinterTree last = m_history.takeLast();
    m_selected.reset();
    set(std::move(last), false);
}

bool TreeRoomEditor::add(TreeToyKind kind, const QString &value)
{
    if (!m_ready)
        return false;
    const int n = int(m_tree.toys.size());
    if (n >= kMaxTreeToys) {
        Q_EMIT snack(l10n::trFormat(QStringLiteral("На ёлке {0} игрушек. Снимите одну, чтобы повесить другую."),
                              {kMaxTreeToys}));
        return false;
    }
    // Spreads toys by their number rather than at random: toy 0 has sine 0 and hangs on the centre
    // line, toy 1 has sin 2.4 ≈ 0.68 and goes about 0.53 of crownHalfWidth(y) to the right.
    const double y = treeFrac(0.618 * n) * 0.58 + 0.3;
    const double x = 0.5 + std::sin(2.4 * n) * crownHalfWidth(y) * 0.78;
    WinterTree next = m_tree;
    next.toys.append(TreeToy{kind, value, clampToyPosition({x, y}), 1, 0});
    // Chosen before set(), whose changed() makes the page show the new toy selected; n is its
    // index after the append.
    m_selected = n;
    set(std::move(next));
    return true;
}

void TreeRoomEditor::clearToys()
{
    if (!m_ready)
        return;
    m_selected.reset();
    WinterTree next = m_tree;
    next.toys.clear();
    set(std::move(next));
}

void TreeRoomEditor::select(std::optional<int> index)
{
    if (index && (*index < 0 || *index >= m_tree.toys.size()))
        index.reset();
    if (m_selected == index)
        return;
    m_selected = index;
    Q_EMIT changed();
}

void TreeRoomEditor::tap(int index) { select(m_selected == index ? std::nullopt : std::optional(index)); }

const TreeToy *TreeRoomEditor::selectedToy() const
{
    // The pointer goes into m_tree and is good only until set() replaces the tree.
    if (!m_ready || !m_selected || *m_selected < 0 || *m_selected >= m_tree.toys.size())
        return nullptr;
    return &m_tree.toys.at(*m_selected);
}

void TreeRoomEditor::replaceToy(int index, const TreeToy &toy, bool remember)
{
    WinterTree next = m_tree;
    next.toys[index] = toy;
    set(std::move(next), remember);
}

void TreeRoomEditor::shrink()
{
    if (const TreeToy *toy = selectedToy())
        replaceToy(*m_selected, toy->withPlacement(toy->position, toy->scale / kGrow, toy->angle), true);
}

void TreeRoomEditor::grow()
{
    if (const TreeToy *toy = selectedToy())
        replaceToy(*m_selected, toy->withPlacement(toy->position, toy->scale * kGrow, toy->angle), true);
}

void TreeRoomEditor::turn()
{
    // π/12 is 15 degrees, so 24 presses make a full turn.
    if (const TreeToy *toy = selectedToy())
        replaceToy(*m_selected, toy->withPlacement(toy->position, toy->scale, toy->angle + std::numbers::pi / 12),
                   true);
}

void TreeRoomEditor::toFront()
{
    const TreeToy *toy = selectedToy();
    if (!toy)
        return;
    // The last toy in the list is drawn on top.
    WinterTree next = m_tree;
    next.toys.append(next.toys.takeAt(*m_selected));
    m_selected = int(next.toys.size()) - 1;
    set(std::move(next));
}

void TreeRoomEditor::duplicate()
{
    const TreeToy *toy = selectedToy();
    if (!toy || m_tree.toys.size() >= kMaxTreeToys)
        return;
    WinterTree next = m_tree;
    next.toys.append(toy->withPlacement(toy->position + QPointF(0.06, 0.03), toy->scale, toy->angle));
    m_selected = int(next.toys.size()) - 1;
    set(std::move(next));
}

void TreeRoomEditor::removeSelected()
{
    if (!selectedToy())
        return;
    WinterTree next = m_tree;
    next.toys.removeAt(*m_selected);
    m_selected.reset();
    set(std::move(next));
}

void TreeRoomEditor::beginGesture(int index)
{
    if (!m_ready || index < 0 || index >= m_tree.toys.size())
        return;
    // The whole gesture is one step: the tree before it goes on the history
    // now, and the trim waits for the next remembered change.
    m_history.append(m_tree);
    const TreeToy &toy = m_tree.toys.at(index);
    m_dragAt = toy.position;
    m_startScale = toy.scale;
    m_startAngle = toy.angle;
    m_selected = index;
    Q_EMIT changed();
}

// `moved` is a step since the last call and adds up, while scale and rotation count from the
// gesture's start: from scale 1, reports of 1.2 and then 1.5 give 1.5, not 1.8.
void TreeRoomEditor::updateGesture(int index, QPointF moved, double scale, double rotation)
{
    if (!m_dragAt || index < 0 || index >= m_tree.toys.size())
        return;
    // Kept unclamped: a toy held at the edge follows again only once the
    // pointer comes back.
    *m_dragAt += moved;
    const TreeToy &toy = m_tree.toys.at(index);
    replaceToy(index, toy.withPlacement(*m_dragAt, m_startScale * scale, m_startAngle + rotation), false);
}

void TreeRoomEditor::endGesture() { m_dragAt.reset(); }

const WinterReward *TreeRoomEditor::lockOf(WinterRewardKind kind, const QString &item) const
{
    for (const WinterReward &reward : winterRewards()) {
        // Without a game every listed reward counts as locked; an item no reward names is free.
        if (reward.kind == kind && reward.item == item)
            return m_deps.game && m_deps.game->owns(reward.id) ? nullptr : &reward;
    }
    return nullptr;
}

bool TreeRoomEditor::tryUnlocked(WinterRewardKind kind, const QString &item)
{
    const WinterReward *lock = lockOf(kind, item);
    if (!lock)
        return true;
    Q_EMIT snack(l10n::trFormat(QStringLiteral("«{0}» можно получить в играх с 1 декабря"), {lock->title}));
    return false;
}

QString TreeRoomEditor::roomKey() const
{
    QStringList shown;
    for (const QString &extra : m_tree.room) {
        if (!lockOf(WinterRewardKind::room, extra))
            shown.append(extra);
    }
    return shown.join(QLatin1Char(','));
}

WinterGarlandPalette TreeRoomEditor::lightsPalette(WinterGarlandPalette fallback) const
{
    if (!m_tree.lightsPalette)
        return fallback;
    // A stored name that matches no palette falls back as well.
    return winterChoiceNamed<WinterGarlandPalette>(*m_tree.lightsPalette).value_or(fallback);
}

} // namespace velmina
