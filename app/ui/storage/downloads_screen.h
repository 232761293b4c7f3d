#pragma once

// "Загрузки": the signed-in account's saved files by state (running,
// finished, failed) with live progress, filter chips, a selection for
// removal with or without the saved copies, opening a copy or its chat, and
// the Downloads folder. Signed out it says so; another account gets a view
// of its own. Running records that no save of this run is making fail
// when the view opens, every 2 s while it is shown and when the window
// comes back.

#include "state/downloads/download_history.h"
#include "ui/layout/navigator.h"
#include "utils/clock.h"

#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <map>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace velmina {

class AppLifecycle;
class AppState;
class GlassAppBar;

enum class DownloadKind { photo, video, audio, file };
DownloadKind downloadKindOf(const QString &fileName);
// The record's shown title: a generated name of a photo, video or audio
// becomes "Фотография", "Видео", "Аудио"; any other keeps its name.
QString downloadTitle(const QString &name, DownloadKind kind);

class AccountDownloadsView : public QWidget {
    Q_OBJECT
public:
    AccountDownloadsView(AppState &state, QString accountId, AppLifecycle *lifecycle, QWidget *parent = nullptr);
    ~AccountDownloadsView() override;

    const QString &accountId() const { return m_account; }
    bool loaded() const { return m_entries != nullptr; }
    bool busy() const { return m_busy; }
    const std::optional<DownloadState> &filter() const { return m_filter; }
    int selectedCount() const { return static_cast<int>(m_selection.size()); }
    bool isSelected(const DownloadEntryPtr &entry) const { return m_selection.contains(entry.get()); }
    void clearSelection();
    QWidget *body() const { return m_body; }

    QCoro::Task<> syncActive();
    QCoro::Task<> removeEntries(std::vector<DownloadEntryPtr> entries);
    QCoro::Task<> removeSelected();
    void toggleSelection(const DownloadEntryPtr &entry);
    void setFilter(std::optional<DownloadState> filter);

Q_SIGNALS:
    void selectionChanged();

private:
    QCoro::Task<> load();
    void rebuild();
    QWidget *row(const DownloadEntryPtr &entry);
    void openEntry(const DownloadEntryPtr &entry);
    void showDetails(const DownloadEntryPtr &entry);
    QCoro::Task<> showMenu(DownloadEntryPtr entry, QPointer<QWidget> anchor);
    std::optional<std::pair<QString, QString>> infoOf(const DownloadEntryPtr &entry);
    bool stillMine() const;
    void snack(const QString &text);

    AppState &m_state;
    QString m_account;
    DownloadListPtr m_entries;
    std::map<QString, std::optional<std::pair<QString, QString>>> m_info;
    QSet<const DownloadEntry *> m_selection;
    std::optional<DownloadState> m_filter;
    bool m_busy = false;
    bool m_syncing = false;
    bool m_rebuildQueued = false;
    Timer m_syncTimer;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    QScrollArea *m_scroll = nullptr;
    QWidget *m_body = nullptr;
};

class DownloadsScreen : public NavigatorPage {
    Q_OBJECT
public:
    DownloadsScreen(AppState &state, AppLifecycle *lifecycle, QWidget *parent = nullptr);
    ~DownloadsScreen() override;

    AccountDownloadsView *view() const { return m_view; }
    // With a selection, back clears it and stays; while a removal runs, back
    // is refused.
    QCoro::Task<bool> willPop() override;

private:
    void follow();
    void updateBar();

    AppState &m_state;
    AppLifecycle *m_lifecycle;
    QString m_shownFor;
    bool m_followed = false;
    QPointer<AccountDownloadsView> m_view;
    GlassAppBar *m_bar = nullptr;
    QString m_barShape;
    QVBoxLayout *m_frame = nullptr;
    QWidget *m_content = nullptr;
};

} // namespace velmina
