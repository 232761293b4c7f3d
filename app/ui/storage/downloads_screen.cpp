/*
 * Shows one account's download history, with filters, multiple selection and removal, inside a
 * page that follows the signed-in user. DownloadsScreen creates a fresh AccountDownloadsView for
 * each user and redraws its bar when the view reports a selection change. The view loads the list
 * once, then rebuilds its whole body from that list whenever the history, the filter or the
 * selection changes. Two timed or awaited jobs, syncing and removing, are each guarded by a flag
 * against overlapping. After a wait, code checks that the view still exists and, where it acts for
 * the account, that the same user is signed in.
 */
#include "ui/storage/downloads_screen.h"

#include "l10n/tr.h"
#include "platform/app_lifecycle.h"
#include "state/app_state.h"
#include "state/chats/chats_state.h"
#include "state/downloads/downloads_state.h"
#include "state/wait_guard.h"
#include "theme/velmina_colors.h"
#include "ui/widgets/layout_utils.h"
#include "ui/glass/glass_app_bar.h"
#include "ui/layout/chat_open_requests.h"
#include "ui/layout/overlay_host.h"
#include "ui/storage/storage_widgets.h"
#include "ui/widgets/velmina_action_menu.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/velmina_switch.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QMimeDatabase>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimer>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace velmina {
namespace {

// The texts are kept as plain UTF-8 so the table can be constexpr; rebuild translates them at the
// moment of use.
struct DownloadSection {
    DownloadState state;
    const char *chip;
    const char *title;
};
// The order here is the order of both the filter chips and the sections on the page.
constexpr DownloadSection kDownloadSections[] = {{DownloadState::active, "В процессе", "Активные"},
                                                 {DownloadState::complete, "Готовые", "Завершённые"},
                                                 {DownloadState::failed, "Ошибки", "С проблемами"}};

// `info` is what infoOf gave for the same entry. For a finished download it decides between a copy
// that can be used offline and one that is no longer available.
QString downloadStatusText(const DownloadEntry &entry, const std::optional<std::pair<QString, QString>> &info)
{
    switch (entry.state) {
    case DownloadState::failed:
        return entry.error && !entry.error->isEmpty() ? *entry.error : l10n::tr(QStringLiteral("Загрузка прервана"));
    case DownloadState::complete:
        return info ? l10n::tr(QStringLiteral("Офлайн")) : l10n::tr(QStringLiteral("Копия недоступна"));
    case DownloadState::active:
        // A total below 1 gives no percentage and would make the division below meaningless.
        if (entry.total < 1)
            return l10n::tr(QStringLiteral("Загрузка…"));
        // 512 of 2048 gives 25%. The clamp holds the figure at 100% if more arrives than was
        // announced.
        return l10n::trFormat(QStringLiteral("Загрузка · {0}%"),
                              {QString::number(std::lround(
                                  std::clamp(static_cast<double>(entry.received) / entry.total, 0.0, 1.0) * 100))});
    }
    return {};
}

} // namespace

// Matches by extension alone, so the file need not exist and is not read. Whatever is not image,
// video or audio counts as a plain file.
DownloadKind downloadKindOf(const QString &fileName)
{
    const QString type = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension).name();
    if (type.startsWith(u"image/"))
        return DownloadKind::photo;
    if (type.startsWith(u"video/"))
        return DownloadKind::video;
    if (type.startsWith(u"audio/"))
        return DownloadKind::audio;
    return DownloadKind::file;
}

// Replaces a machine-made name with a readable word: "12345678-1234-1234-1234-123456789abc_2.jpg"
// as a photo becomes «Фотография», while "cat.jpg" stays as it is. Plain files keep even a
// generated name, as no better word is known for them.
QString downloadTitle(const QString &name, DownloadKind kind)
{
    static const QRegularExpression generated(
        QStringLiteral("^[a-f0-9]{8}(?:-[a-f0-9]{4}){3}-[a-f0-9]{12}(?:_\\d+)?\\."),
        QRegularExpression::CaseInsensitiveOption);
    if (kind == DownloadKind::file || !generated.match(name).hasMatch())
        return name;
    switch (kind) {
    case DownloadKind::photo:
        return l10n::tr(QStringLiteral("Фотография"));
    case DownloadKind::video:
        return l10n::tr(QStringLiteral("Видео"));
    case DownloadKind::audio:
        return l10n::tr(QStringLiteral("Аудио"));
    // Already returned above; the case is here so that the switch covers the whole enum.
    case DownloadKind::file:
        break;
    }
    return name;
}

// The first rebuild shows the spinner, because m_entries is still null; load then fetches the list
// and rebuilds. `lifecycle` may be null, and then nothing happens on resume.
AccountDownloadsView::AccountDownloadsView(AppState &state, QString accountId, AppLifecycle *lifecycle, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_account(std::move(accountId))
{
    setObjectName(QStringLiteral("downloads-view"));
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("downloads-list"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_scroll);
    connect(&state.downloads().history(), &DownloadHistory::changed, this, [this] {
        if (m_rebuildQueued)
            return;
        // Gathers a burst of changes into one rebuild: the first signal queues it for the next
        // pass of the event loop, and further ones return early until it has run.
        m_rebuildQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_rebuildQueued = false;
            rebuild();
        });
    });
    if (lifecycle)
        connect(lifecycle, &AppLifecycle::stateChanged, this, [this](LifecycleState now) {
            if (now != LifecycleState::resumed)
                return;
            // Files can be moved or deleted while the application is in the background, so the
            // cached details are dropped and looked up again.
            m_info.clear();
            rebuild();
            spawnDetached(syncActive());
        });
    // Ticks every two seconds for as long as the view exists; syncActive itself returns when there
    // is no list yet, a sync is running or the user has changed.
    m_syncTimer = state.clock().repeating(std::chrono::seconds(2), [this] { spawnDetached(syncActive()); });
    rebuild();
    spawnDetached(load());
}

// Tells waiting coroutines that the members are gone; each of them holds its own reference to the
// flag.
AccountDownloadsView::~AccountDownloadsView() { *m_alive = false; }

// The view belongs to one account for its whole life. This is asked again after waits, since the
// user may sign out or switch meanwhile.
bool AccountDownloadsView::stillMine() const { return m_state.currentUserId() == m_account; }

void AccountDownloadsView::snack(const QString &text)
{
    if (OverlayHost *host = OverlayHost::of(this))
        host->showSnack(text);
}

QCoro::Task<> AccountDownloadsView::load()
{
    const std::shared_ptr<bool> alive = m_alive;
    auto loading = m_state.downloads().history().entriesFor(m_account);
    DownloadListPtr entries = co_await std::move(loading);
    if (!*alive)
        co_return;
    // Kept as a shared list. Later change signals only rebuild from this pointer; they do not
    // fetch the entries again.
    m_entries = std::move(entries);
    rebuild();
    co_await syncActive();
}

QCoro::Task<> AccountDownloadsView::syncActive()
{
    if (m_syncing || !m_entries || !stillMine())
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    // Set before the wait, so the timer and a resume cannot start a second sync alongside this
    // one.
    m_syncing = true;
    try {
        auto syncing = m_state.downloads().syncActiveDownloads(m_account);
        co_await std::move(syncing);
    } catch (...) {
        // Released on failure too, otherwise no later tick would ever sync again. The exception
        // still goes on to the caller.
        if (*alive)
            m_syncing = false;
        throw;
    }
    if (*alive)
        m_syncing = false;
}

void AccountDownloadsView::clearSelection()
{
    // Refused while a removal runs, because that removal takes its own entries out of the
    // selection.
    if (m_selection.isEmpty() || m_busy)
        return;
    m_selection.clear();
    rebuild();
    Q_EMIT selectionChanged();
}

// Active downloads cannot be selected, which matches removeEntries, where they are filtered out.
void AccountDownloadsView::toggleSelection(const DownloadEntryPtr &entry)
{
    if (m_busy || !entry || entry->state == DownloadState::active)
        return;
    // remove() tells whether the entry was there, so one call serves as test and removal. The set
    // holds raw pointers, used only to identify entries.
    if (!m_selection.remove(entry.get()))
        m_selection.insert(entry.get());
    rebuild();
    Q_EMIT selectionChanged();
}

void AccountDownloadsView::setFilter(std::optional<DownloadState> filter)
{
    // The filter is locked while anything is selected, so a selected row cannot be hidden from the
    // user who is about to delete it.
    if (!m_selection.isEmpty())
        return;
    // Choosing the current filter again turns it off: pressing the failed chip twice ends with all
    // sections shown.
    m_filter = filter == m_filter ? std::nullopt : filter;
    rebuild();
}

// Answers from a cache keyed by path, because each rebuild asks for every visible row. A none is
// cached as well. The answer is forgotten on resume, after a failed opening and after deletion, so
// code that learns a file has changed must erase its key.
std::optional<std::pair<QString, QString>> AccountDownloadsView::infoOf(const DownloadEntryPtr &entry)
{
    if (!entry->path || entry->path->isEmpty())
        return std::nullopt;
    const auto found = m_info.find(*entry->path);
    if (found != m_info.end())
        return found->second;
    auto info = m_state.downloads().savedItemDetails(*entry->path);
    m_info[*entry->path] = info;
    return info;
}

void AccountDownloadsView::openEntry(const DownloadEntryPtr &entry)
{
    if (!entry->path || !infoOf(entry) || !stillMine())
        return;
    if (!m_state.downloads().openDownloadedFile(*entry->path)) {
        // The cached details can be out of date when opening fails; without this, the rebuild
        // would repeat the old answer and not look again.
        m_info.erase(*entry->path);
        snack(l10n::tr(QStringLiteral("Не удалось открыть файл")));
        rebuild();
    }
}

// Works for entries without a saved copy too: it then shows the recorded name and leaves the
// folder line out.
void AccountDownloadsView::showDetails(const DownloadEntryPtr &entry)
{
    const auto info = infoOf(entry);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    const QString shown = info ? info->first : entry->name;
    QLabel *name = storageLabel(shown, 15, 600, storageMain, true);
    name->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(name);
    QString chat;
    if (entry->chat) {
        const ChatPtr known = m_state.chats().chatById(entry->chat->first);
        // The current title wins; the name recorded with the entry is used when the chat is no
        // longer known.
        chat = known ? m_state.chats().chatTitle(known.get()) : entry->chat->second;
    }
    if (!chat.isEmpty())
        column->addWidget(storageLabel(chat, 14, 400, storageSecondary, true));
    if (info && !info->second.isEmpty()) {
        QLabel *folder = storageLabel(info->second, 13, 400, storageSecondary, true);
        folder->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(folder);
    }
    column->addWidget(storageLabel(downloadStatusText(*entry, info), 13, 500, storageMuted, true));
    spawnDetached([](QPointer<QWidget> self, QWidget *content) -> QCoro::Task<> {
        // The content has no parent yet, so if the view is gone before the question is asked, it
        // must be deleted here.
        if (!self) {
            delete content;
            co_return;
        }
        auto asking = askStorageQuestion(self, l10n::tr(QStringLiteral("О файле")), {},
                                         {{l10n::tr(QStringLiteral("Готово")), QStringLiteral("downloads-details-done"),
                                           false, true}},
                                         content);
        (void)co_await std::move(asking);
    }(this, content));
}

// The entry is taken by value, so it stays alive while the menu is open even if the history drops
// it. The anchor is a guarded pointer because a rebuild may replace the button.
QCoro::Task<> AccountDownloadsView::showMenu(DownloadEntryPtr entry, QPointer<QWidget> anchor)
{
    if (!anchor)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    QList<VelminaActionSheetItem> items;
    const bool available = infoOf(entry).has_value();
    const bool knownChat = entry->chat && m_state.chats().chatById(entry->chat->first);
    if (available)
        items << VelminaActionSheetItem{.value = QStringLiteral("open"), .label = l10n::tr(QStringLiteral("Открыть файл"))};
    if (knownChat)
        items << VelminaActionSheetItem{.value = QStringLiteral("chat"), .label = l10n::tr(QStringLiteral("К чату"))};
    items << VelminaActionSheetItem{.value = QStringLiteral("details"), .label = l10n::tr(QStringLiteral("Сведения"))};
    // A running download offers no removal; removeEntries would ignore it anyway.
    if (entry->state != DownloadState::active)
        items << VelminaActionSheetItem{.value = QStringLiteral("remove"), .label = l10n::tr(QStringLiteral("Удалить")),
                                        .destructive = true};
    auto choosing = showActionMenuBelow(anchor, items);
    const std::optional<QString> choice = co_await std::move(choosing);
    // The menu may have been dismissed, the view destroyed or the user changed during the wait; in
    // each case the choice is dropped.
    if (!*alive || !choice || !stillMine())
        co_return;
    if (*choice == QLatin1String("open"))
        openEntry(entry);
    else if (*choice == QLatin1String("chat") && entry->chat) {
        if (ChatOpenRequests *requests = ChatOpenRequests::of(this)) {
            // Looked up again, because the chat may have changed or disappeared while the menu was
            // open.
            const ChatPtr chat = m_state.chats().chatById(entry->chat->first);
            requests->open({.chatId = entry->chat->first,
                            .title = chat ? m_state.chats().chatTitle(chat.get()) : entry->chat->second});
        }
    } else if (*choice == QLatin1String("details"))
        showDetails(entry);
    else if (*choice == QLatin1String("remove")) {
        // A single entry takes the same path as a selection, with the same question and the same
        // checks.
        std::vector<DownloadEntryPtr> one;
        one.push_back(entry);
        auto removing = removeEntries(std::move(one));
        co_await std::move(removing);
    }
}

// Asks first, then deletes files if that was chosen, and only then removes history entries. An
// entry whose file could not be deleted stays in the list, so the user can still find that file.
// The view counts as busy from the answer until the end.
QCoro::Task<> AccountDownloadsView::removeEntries(std::vector<DownloadEntryPtr> entries)
{
    std::vector<DownloadEntryPtr> kept;
    for (const DownloadEntryPtr &entry : entries)
        if (entry && entry->state != DownloadState::active)
            kept.push_back(entry);
    if (kept.empty() || m_busy)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    // Taken before the question, so that holds() can tell afterwards whether the state is still
    // the one the user was asked about.
    const WaitGuard at(m_state);
    QStringList paths;
    // Entries can share a file, so each path is listed once. Three entries of which two share a
    // path and one has none give one path, while the title still counts 3.
    for (const DownloadEntryPtr &entry : kept)
        if (entry->path && !entry->path->isEmpty() && !paths.contains(*entry->path))
            paths << *entry->path;
    const QString title = l10n::trFormat(QStringLiteral("Удалить из загрузок ({0})?"), {QString::number(kept.size())});
    // Has three outcomes: none means cancelled or dismissed, false removes the entries only, true
    // removes the files as well.
    std::optional<bool> deleteFiles;
    if (paths.isEmpty()) {
        auto asking = askStorageQuestion(this, title, l10n::tr(QStringLiteral("Записи исчезнут из истории загрузок.")),
                                         {{l10n::tr(QStringLiteral("Отмена")), QStringLiteral("downloads-remove-cancel")},
                                          {l10n::tr(QStringLiteral("Удалить")), QStringLiteral("downloads-remove-list"),
                                           true, true}});
        const std::optional<int> answer = co_await std::move(asking);
        // Answers are positions in the button list. Here 1 is the delete button; in the longer
        // question below, 1 is list only and 2 is files too, so reordering buttons changes what an
        // answer means.
        if (answer == 1)
            deleteFiles = false;
    } else {
        auto asking = askStorageQuestion(
            this, title,
            l10n::tr(QStringLiteral("Можно убрать записи из списка или удалить и сохранённые копии. Вложения в чатах сохранятся.")),
            {{l10n::tr(QStringLiteral("Отмена")), QStringLiteral("downloads-remove-cancel")},
             {l10n::tr(QStringLiteral("Только из списка")), QStringLiteral("downloads-remove-list")},
             {l10n::tr(QStringLiteral("Удалить с устройства")), QStringLiteral("downloads-remove-files"), true, true}});
        const std::optional<int> answer = co_await std::move(asking);
        if (answer == 1)
            deleteFiles = false;
        else if (answer == 2)
            deleteFiles = true;
    }
    // m_busy is tested again because another removal may have begun while this question was open.
    if (!*alive || !deleteFiles || m_busy || !at.holds() || !stillMine())
        co_return;
    // From here the selection, the bar's buttons and leaving the page are blocked until the flag
    // is cleared; the rebuild and the signal make that visible.
    m_busy = true;
    rebuild();
    Q_EMIT selectionChanged();
    QSet<QString> deleted;
    try {
        if (*deleteFiles)
            for (const QString &path : paths) {
                // Stops at the first file after a change of user; files not reached are missing
                // from `deleted`, so their entries are kept.
                if (!at.holds() || !stillMine())
                    break;
                if (m_state.downloads().deleteDownloadedFile(path))
                    deleted.insert(path);
            }
        std::vector<DownloadEntryPtr> dropped;
        // If one of two files resists deletion, only the other's entry is dropped. Entries sharing
        // a deleted path go together, and those without a path always go.
        for (const DownloadEntryPtr &entry : kept)
            if (!*deleteFiles || !entry->path || entry->path->isEmpty() || deleted.contains(*entry->path))
                dropped.push_back(entry);
        auto removing = m_state.downloads().history().removeEntries(m_account, dropped, deleted);
        co_await std::move(removing);
        if (!*alive)
            co_return;
        // The selection holds raw pointers, so they must leave it while `dropped` still keeps the
        // entries alive.
        for (const DownloadEntryPtr &entry : dropped)
            m_selection.remove(entry.get());
        // Without this a deleted file would still look available from the cache.
        for (const QString &path : deleted)
            m_info.erase(path);
        if (!*deleteFiles)
            snack(l10n::tr(QStringLiteral("Записи удалены из списка")));
        else if (deleted.size() == paths.size())
            snack(l10n::tr(QStringLiteral("Выбранные файлы удалены")));
        else
            snack(l10n::tr(QStringLiteral("Часть файлов удалить не удалось")));
    } catch (...) {
        // The lock is released before the exception goes on; otherwise the page could neither be
        // used nor left.
        if (*alive) {
            m_busy = false;
            rebuild();
            Q_EMIT selectionChanged();
        }
        throw;
    }
    m_busy = false;
    rebuild();
    Q_EMIT selectionChanged();
}

// Walks the list and not the set, which gives list order and owning pointers that last through the
// question.
QCoro::Task<> AccountDownloadsView::removeSelected()
{
    std::vector<DownloadEntryPtr> chosen;
    if (m_entries)
        for (const DownloadEntryPtr &entry : *m_entries)
            if (m_selection.contains(entry.get()))
                chosen.push_back(entry);
    co_await removeEntries(std::move(chosen));
}

// Builds one list card. With a selection under way, the tile shows a mark, the menu button is left
// out and a tap selects instead of opening.
QWidget *AccountDownloadsView::row(const DownloadEntryPtr &entry)
{
    const DownloadKind kind = downloadKindOf(entry->name);
    const auto info = infoOf(entry);
    const bool selecting = !m_selection.isEmpty();
    auto *content = new QWidget;
    auto *line = new QHBoxLayout(content);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    StorageFileTile::Mark mark = StorageFileTile::Mark::none;
    // Active entries get no mark, since they cannot be selected.
    if (selecting && entry->state != DownloadState::active)
        mark = isSelected(entry) ? StorageFileTile::Mark::selected : StorageFileTile::Mark::unselected;
    auto *tile = new StorageFileTile(entry->name, 48, mark);
    tile->setObjectName(QStringLiteral("downloads-tile"));
    line->addWidget(tile, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    QLabel *title = storageLabel(downloadTitle(info ? info->first : entry->name, kind), 15, 700, storageMain);
    title->setObjectName(QStringLiteral("downloads-title"));
    // A label's natural minimum is its full text; this lets long titles shrink with the window
    // instead.
    title->setMinimumWidth(1);
    texts->addWidget(title);
    QString chat;
    if (entry->chat) {
        const ChatPtr known = m_state.chats().chatById(entry->chat->first);
        chat = known ? m_state.chats().chatTitle(known.get()) : entry->chat->second;
    }
    if (!chat.isEmpty()) {
        QLabel *chatLine = storageLabel(chat, 13, 400, storageSecondary);
        chatLine->setMinimumWidth(1);
        texts->addWidget(chatLine);
    }
    auto *statusLine = new QHBoxLayout;
    statusLine->setSpacing(8);
    // Failure colours come first, then the colour for an available copy. Anything else, such as a
    // finished entry whose file is gone, is muted.
    QColor (*tone)(const VelminaColors &) = entry->state == DownloadState::failed ? storageDanger
                                            : info                                 ? storageSuccess
                                                                                   : storageMuted;
    QLabel *status = storageLabel(downloadStatusText(*entry, info), 12, 600, tone, true);
    status->setObjectName(QStringLiteral("downloads-status"));
    statusLine->addWidget(status);
    if (info && !info->second.isEmpty()) {
        QString folder = info->second;
        // Trailing slashes are cut but a lone root is kept: "/a/b//" becomes "/a/b", while "/"
        // stays.
        while (folder.endsWith(u'/') && folder.size() > 1)
            folder.chop(1);
        QLabel *where = storageLabel(folder, 12, 400, storageMuted);
        where->setMinimumWidth(1);
        statusLine->addWidget(where, 1);
    } else {
        statusLine->addStretch(1);
    }
    texts->addLayout(statusLine);
    if (entry->state == DownloadState::active)
        texts->addWidget(new StorageShareBar(entry->total < 1 ? 0.0 : static_cast<double>(entry->received) / entry->total, 4));
    line->addLayout(texts, 1);
    if (!selecting) {
        auto *more = makeThemedIconButton(iconly(0xE920), 20, l10n::tr(QStringLiteral("Действия с файлом")), 36);
        more->setObjectName(QStringLiteral("downloads-more"));
        // The button is passed as a guarded pointer, so showMenu can return early if it has been
        // replaced before the menu opens.
        connect(more, &QToolButton::clicked, this,
                [this, entry, anchor = QPointer<QWidget>(more)] { spawnDetached(showMenu(entry, anchor)); });
        line->addWidget(more, 0, Qt::AlignVCenter);
    }
    // The card's two callbacks do not own the entry; if it has gone by the time of a press,
    // nothing happens.
    const std::weak_ptr<DownloadEntry> weak = entry;
    auto *card = new VelminaListCard(
        content,
        [this, weak] {
            const DownloadEntryPtr e = weak.lock();
            if (!e)
                return;
            // While selecting, a tap toggles. Otherwise it opens the saved copy, or shows the
            // details when there is none to open.
            if (!m_selection.isEmpty())
                toggleSelection(e);
            else if (infoOf(e))
                openEntry(e);
            else
                showDetails(e);
        },
        QMargins(12, 10, 8, 10),
        [this, weak] {
            // With nothing selected this adds the first entry and so starts the selection; later
            // it toggles like a tap.
            if (const DownloadEntryPtr e = weak.lock())
                toggleSelection(e);
        });
    card->setObjectName(QStringLiteral("downloads-row"));
    card->setProperty("entryName", entry->name);
    card->setProperty("entryState", downloadStateName(entry->state));
    return card;
}

// Replaces the whole body on every change. Anything that must survive, such as the filter, the
// selection and the cached details, therefore lives in members and not in widgets.
void AccountDownloadsView::rebuild()
{
    // Read before the old body is taken out, as the scroll bar's value is lost with it.
    const int scroll = m_scroll->verticalScrollBar()->value();
    m_body = new QWidget;
    m_body->setObjectName(QStringLiteral("downloads-body"));
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(16, 12, 16, 24);
    column->setSpacing(10);
    QWidget *holder = centredColumnHolder(m_body);
    if (!m_entries) {
        auto *spinner = new VelminaSpinner;
        spinner->setObjectName(QStringLiteral("downloads-loading"));
        column->addSpacing(80);
        column->addWidget(spinner, 0, Qt::AlignHCenter);
    } else {
        const DownloadList entries = *m_entries;
        std::map<DownloadState, int> counts;
        // The counts cover all entries whatever the filter is, so each chip shows its full number.
        // A state with no entries reads as 0 from the map.
        for (const DownloadEntryPtr &entry : entries)
            ++counts[entry->state];
        QList<StorageChip *> made;
        auto *all = new StorageChip(l10n::tr(QStringLiteral("Все")) + u' ' + QString::number(entries.size()), !m_filter);
        all->setObjectName(QStringLiteral("downloads-chip-all"));
        connect(all, &QAbstractButton::clicked, this, [this] { setFilter(std::nullopt); });
        made << all;
        for (const DownloadSection &section : kDownloadSections) {
            auto *chip = new StorageChip(l10n::tr(QString::fromUtf8(section.chip)) + u' ' +
                                             QString::number(counts[section.state]),
                                         m_filter == section.state);
            chip->setObjectName(QStringLiteral("downloads-chip-") + downloadStateName(section.state));
            const DownloadState state = section.state;
            connect(chip, &QAbstractButton::clicked, this, [this, state] { setFilter(state); });
            made << chip;
        }
        QList<QAbstractButton *> buttons;
        for (StorageChip *chip : made) {
            // Disabled during selection, in line with setFilter, which would refuse the press.
            chip->setEnabled(m_selection.isEmpty());
            buttons << chip;
        }
        // The chips wrap onto a second line in a narrow window.
        auto *chips = new StorageChipWrap(buttons);
        column->addWidget(chips);
        bool any = false;
        for (const DownloadSection &section : kDownloadSections) {
            // Skips sections that are filtered out and those that would be empty, so no heading
            // stands without rows.
            if ((m_filter && *m_filter != section.state) || counts[section.state] == 0)
                continue;
            any = true;
            auto *header = new QHBoxLayout;
            QLabel *caption = storageLabel(l10n::tr(QString::fromUtf8(section.title)), 14, 700, storageSecondary);
            caption->setObjectName(QStringLiteral("downloads-section"));
            header->addWidget(caption, 1);
            header->addWidget(storageLabel(QString::number(counts[section.state]), 14, 600, storageMuted));
            column->addSpacing(6);
            column->addLayout(header);
            auto *card = new StorageCard;
            card->column()->setContentsMargins(4, 4, 4, 4);
            card->column()->setSpacing(0);
            bool first = true;
            for (const DownloadEntryPtr &entry : entries) {
                if (entry->state != section.state)
                    continue;
                // The divider goes before each row but the first, so none trails at the end of the
                // card.
                if (!first)
                    card->column()->addWidget(storageDivider());
                first = false;
                card->column()->addWidget(row(entry));
            }
            column->addWidget(card);
        }
        // Reached both with an empty history and when the chosen section has no entries; the
        // wording differs, and the hint appears only for an empty history.
        if (!any) {
            column->addSpacing(60);
            auto *badge = new StorageFileTile(QStringLiteral(".↓"), 64);
            column->addWidget(badge, 0, Qt::AlignHCenter);
            QLabel *empty = storageLabel(entries.empty() ? l10n::tr(QStringLiteral("Загрузок пока нет"))
                                                         : l10n::tr(QStringLiteral("Здесь пока пусто")),
                                         17, 700, storageMain, true);
            empty->setObjectName(QStringLiteral("downloads-empty"));
            empty->setAlignment(Qt::AlignCenter);
            column->addWidget(empty);
            if (entries.empty()) {
                QLabel *hint = storageLabel(
                    l10n::tr(QStringLiteral("Файлы, которые ты сохранишь из чатов, появятся здесь.")), 14, 400,
                    storageSecondary, true);
                hint->setAlignment(Qt::AlignCenter);
                column->addWidget(hint);
            }
        }
    }
    column->addStretch(1);
    // taking the widget out keeps the scroll area from deleting it at once. The deletion is
    // deferred because a rebuild can come from a click on a row inside the old body.
    if (QWidget *old = m_scroll->takeWidget())
        old->deleteLater();
    m_scroll->setWidget(holder);
    // Waits for the next pass of the event loop, when the new body has had a chance to be laid
    // out; before that the bar's range could cut the value short.
    QTimer::singleShot(0, m_scroll, [area = QPointer<QScrollArea>(m_scroll), scroll] {
        if (area)
            area->verticalScrollBar()->setValue(scroll);
    });
}

DownloadsScreen::DownloadsScreen(AppState &state, AppLifecycle *lifecycle, QWidget *parent)
    : NavigatorPage(parent)
    , m_state(state)
    , m_lifecycle(lifecycle)
{
    setObjectName(QStringLiteral("DownloadsScreen"));
    auto *barHolder = new QWidget;
    m_frame = new QVBoxLayout(barHolder);
    m_frame->setContentsMargins(0, 0, 0, 0);
    m_content = new QWidget;
    auto *contentBox = new QVBoxLayout(m_content);
    contentBox->setContentsMargins(0, 0, 0, 0);
    auto *page = new VelminaPageScaffold(barHolder, m_content);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(page);
    // Comes with each state change of any kind; follow returns early unless the user has changed.
    connect(&state, &AppState::changed, this, [this] { follow(); });
    follow();
}

DownloadsScreen::~DownloadsScreen() = default;

void DownloadsScreen::follow()
{
    const QString user = m_state.currentUserId();
    // m_followed marks the first run. When signed out, both the user and m_shownFor start empty,
    // so comparing them alone would skip building the sign-in message.
    if (m_followed && user == m_shownFor)
        return;
    m_followed = true;
    m_shownFor = user;
    auto *box = static_cast<QVBoxLayout *>(m_content->layout());
    // Clears the old user's view before the new one is made, so one account's downloads are not
    // shown to another.
    clearLayoutLater(box);
    m_view = nullptr;
    if (user.isEmpty()) {
        auto *signedOut = storageLabel(l10n::tr(QStringLiteral("Войдите, чтобы увидеть свои загрузки")), 16, 500,
                                       storageSecondary, true);
        signedOut->setObjectName(QStringLiteral("downloads-signed-out"));
        signedOut->setAlignment(Qt::AlignCenter);
        box->addWidget(signedOut, 1);
    } else {
        m_view = new AccountDownloadsView(m_state, user, m_lifecycle);
        connect(m_view, &AccountDownloadsView::selectionChanged, this, [this] { updateBar(); });
        box->addWidget(m_view, 1);
    }
    updateBar();
}

void DownloadsScreen::updateBar()
{
    // Sums up all that the bar depends on: account, number selected and busy state. Going from 1
    // to 2 selected rebuilds the bar, while an unchanged summary keeps it. The −1 sets a page
    // without a view apart from one with nothing selected.
    const QString shape = QStringLiteral("%1|%2|%3")
                              .arg(m_view ? m_view->accountId() : QString())
                              .arg(m_view ? m_view->selectedCount() : -1)
                              .arg(m_view && m_view->busy());
    if (m_bar && shape == m_barShape)
        return;
    m_barShape = shape;
    if (m_bar) {
        // Out of the tree at once: a press meant for the old bar finds nothing.
        m_frame->removeWidget(m_bar);
        m_bar->setParent(nullptr);
        m_bar->deleteLater();
    }
    auto *back = makePageBackButton(this, QStringLiteral("downloads-back"));
    QList<QWidget *> actions;
    QString title = l10n::tr(QStringLiteral("Загрузки"));
    if (m_view && m_view->selectedCount() > 0) {
        title = l10n::trFormat(QStringLiteral("Выбрано {0}"), {QString::number(m_view->selectedCount())});
        auto *remove = makeThemedIconButton(iconly(0xE925), 22, l10n::tr(QStringLiteral("Удалить выбранное")));
        remove->setObjectName(QStringLiteral("downloads-remove-selected"));
        // During a removal the buttons stay visible but disabled, as the view would refuse both
        // actions.
        remove->setEnabled(!m_view->busy());
        connect(remove, &QToolButton::clicked, this, [this] {
            if (m_view)
                spawnDetached(m_view->removeSelected());
        });
        auto *clear = makeThemedIconButton(VelminaIcons::close(), 22, l10n::tr(QStringLiteral("Снять выбор")));
        clear->setObjectName(QStringLiteral("downloads-clear-selection"));
        clear->setEnabled(!m_view->busy());
        connect(clear, &QToolButton::clicked, this, [this] {
            if (m_view)
                m_view->clearSelection();
        });
        actions << remove << clear;
    } else if (m_view) {
        auto *folder = makeThemedIconButton(iconly(0xE92E), 22, l10n::tr(QStringLiteral("Открыть папку загрузок")));
        folder->setObjectName(QStringLiteral("downloads-open-folder"));
        connect(folder, &QToolButton::clicked, this, [this] {
            // Given no path, the call is used to open the downloads folder; a notice appears only
            // if that fails.
            if (!m_state.downloads().openSavedDownload(std::nullopt))
                if (OverlayHost *host = OverlayHost::of(this))
                    host->showSnack(l10n::tr(QStringLiteral("Не удалось открыть папку загрузок")));
        });
        actions << folder;
    }
    m_bar = GlassAppBar::withTitle(title, actions, back);
    m_frame->addWidget(m_bar);
}

// Leaving is refused during a removal. With a selection, the first attempt only clears it and
// stays; the next one leaves the page.
QCoro::Task<bool> DownloadsScreen::willPop()
{
    if (m_view && m_view->busy())
        co_return false;
    if (m_view && m_view->selectedCount() > 0) {
        m_view->clearSelection();
        co_return false;
    }
    co_return true;
}

} // namespace velmina
