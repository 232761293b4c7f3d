/*
 * Shows the account's cloud storage summary and keeps it in step with the app state. The
 * constructor draws the status already held, subscribes to the state's changes and then starts a
 * detached load. That load hands nothing back to the page: new figures reach the cards through the
 * change handler, which compares them with the status last shown. A separate path opens the Disk
 * page when the summary asks for it.
 */
#include "ui/storage/menu_cloud_storage_screen.h"

#include "l10n/tr.h"
#include "state/app_state.h"
#include "state/settings/cloud_disk.h"
#include "ui/settings/settings_rows.h"
#include "ui/storage/cloud_storage_summary.h"
#include "ui/storage/yandex_disk_screen.h"
#include "utils/async.h"

#include <QtCore/QPointer>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace velmina {
namespace {

// The page may be closed while the first request is pending, so its pointer is checked after that
// wait and a null one ends the work before the Disk is asked.
QCoro::Task<> loadStorageFigures(AppState &state, QPointer<QObject> page)
{
    QCoro::Task<> loading = state.cloudDisk().loadStorageStatus();
    co_await std::move(loading);
    // Without a Disk answer yet the card could only guess the Disk's state.
    if (!page || state.cloudDisk().status().value_or(Json::object()).contains("yandexDisk"))
        co_return;
    try {
        QCoro::Task<Json> asking = state.cloudDisk().yandexDiskAction(QStringLiteral("status"));
        co_await std::move(asking);
    } catch (const std::exception &) {
        // The card keeps saying the Disk is not connected.
    }
}

} // namespace

MenuCloudStorageScreen::MenuCloudStorageScreen(AppState &state, UrlLauncher *launcher, QWidget *parent)
    : NavigatorPage(parent)
    , m_state(state)
    , m_launcher(launcher)
{
    setObjectName(QStringLiteral("MenuCloudStorageScreen"));
    QScrollArea *scroll = makeSettingsPage(this, l10n::tr(QStringLiteral("Хранилище")), QStringLiteral("storage-back"));
    QVBoxLayout *column = fillSettingsColumn(scroll, QStringLiteral("storage-body"));
    m_summary = new CloudStorageSummary([this] { openDisk(); });
    // Remembering the status before subscribing lets a later notification that carries an equal
    // status pass without remaking the cards.
    m_shown = m_state.cloudDisk().status();
    m_summary->setStatus(m_shown);
    column->addWidget(m_summary);
    column->addStretch(1);
    // The state notifies of every change; the cards are made again only
    // when their status did.
    connect(&m_state, &AppState::changed, this, [this] {
        const std::optional<Json> &status = m_state.cloudDisk().status();
        if (status != m_shown) {
            m_shown = status;
            m_summary->setStatus(status);
        }
    });
    spawnDetached(loadStorageFigures(m_state, QPointer<QObject>(this)));
}

void MenuCloudStorageScreen::openDisk()
{
    // With no navigator around the page, the request to open the Disk does nothing.
    if (Navigator *navigator = Navigator::of(this))
        spawnDetached(withoutResult(navigator->push(new YandexDiskScreen({.state = m_state, .launcher = m_launcher}),
                                                   QStringLiteral("YandexDiskScreen"))));
}

} // namespace velmina
