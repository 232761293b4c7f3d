#pragma once

// "Память и хранилище": what the app keeps on disk and where, the heaviest
// files (one can be deleted when it is a cache copy), the cache's clearing,
// the janitor's two limits and the automatic download of incoming media.
// The figures are measured on a worker; every answer lands only while the
// page is shown for the account it was opened with, and only the newest
// measurement is shown.

#include "models/small_records.h"
#include "services/storage_statistics.h"
#include "ui/layout/navigator.h"

#include <QtCore/QPointer>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QScrollArea;
class QVBoxLayout;

namespace velmina {

class AppState;
class MediaCacheJanitor;

// A statistics row puts its value under its label when the row is narrow
// and the text large.
bool storageRowStacks(double rowWidth, double textScale);

class MemoryCacheSettingsScreen : public NavigatorPage {
    Q_OBJECT
public:
    explicit MemoryCacheSettingsScreen(AppState &state, QWidget *parent = nullptr);
    ~MemoryCacheSettingsScreen() override;

    bool loading() const { return m_loading; }
    bool loadFailed() const { return m_failed; }
    bool clearing() const { return m_clearing; }
    bool savingAutoDownload() const { return m_saving; }
    const std::optional<MemoryCacheStats> &stats() const { return m_stats; }
    QWidget *body() const { return m_body; }

    QCoro::Task<> refresh();
    QCoro::Task<> clearCache();
    QCoro::Task<> deleteFile(CacheFileInfo file);
    QCoro::Task<> saveAutoDownload(AutoDownloadSettings settings);

    // Tests: a measurement that fails.
    void failNextLoadForTests() { m_failNext = true; }

private:
    void rebuild();
    QWidget *autoDownloadCard();
    QWidget *statisticsCard();
    QWidget *limitsCard();
    QWidget *kindsCard();
    QWidget *foldersCard();
    QWidget *heaviestCard();
    bool sameAccount() const;
    void snack(const QString &text);

    AppState &m_state;
    MediaCacheJanitor &m_janitor;
    QString m_account;
    int m_generation = 0;
    bool m_loading = true;
    bool m_failed = false;
    bool m_clearing = false;
    bool m_saving = false;
    bool m_failNext = false;
    std::optional<MemoryCacheStats> m_stats;
    AutoDownloadSettings m_shownAuto;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    QScrollArea *m_scroll = nullptr;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_column = nullptr;
};

} // namespace velmina
