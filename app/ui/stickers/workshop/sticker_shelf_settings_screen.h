#pragma once

// Which of the user's packs the chat's sticker panel shows, in which order,
// and which wait in the archive ("Порядок и архив"). The arrangement is the
// server's: nothing is written until "Сохранить", which closes the page
// with true. A load for another account, or a refresh, makes every older
// load and save void.

#include "models/sticker_shelf.h"
#include "ui/layout/navigator.h"

#include <QtCore/QStringList>
#include <optional>

#include <qcoro/qcorotask.h>

class QAbstractButton;
class QLabel;
class QStackedWidget;

namespace velmina {

class AppState;
class WorkshopRowList;

class StickerShelfSettingsScreen : public NavigatorPage {
    Q_OBJECT
public:
    explicit StickerShelfSettingsScreen(AppState &state, QWidget *parent = nullptr);
    ~StickerShelfSettingsScreen() override;

    bool loading() const { return m_loading; }
    bool saving() const { return m_saving; }
    const QStringList &activeKeys() const { return m_activeKeys; }
    const std::optional<QString> &error() const { return m_error; }
    QAbstractButton *refreshButton() const { return m_refresh; }
    QAbstractButton *saveButton() const { return m_save; }
    // The parts of the loaded list; none while no shelf is shown.
    WorkshopRowList *activeList() const { return m_activeList; }
    WorkshopRowList *archivedList() const { return m_archivedList; }
    QLabel *countLine() const { return m_count; }
    QWidget *body() const;

    void reload();

private:
    QCoro::Task<> load();
    QCoro::Task<> save();
    void watchAccount();
    void rebuild();
    void refreshControls();
    void edit(QStringList activeKeys);
    // The listed packs (those with a sticker) by shelf key, in the shelf's order.
    QList<const StickerPackDefinition *> listedPacks() const;
    QString rowSubtitle(const StickerPackDefinition &pack) const;

    AppState &m_state;
    std::optional<StickerShelfData> m_shelf;
    QStringList m_activeKeys;
    std::optional<QString> m_accountId;
    std::optional<QString> m_error;
    int m_generation = 0;
    bool m_loading = true;
    bool m_saving = false;
    bool m_loadedOnce = false;

    QAbstractButton *m_refresh = nullptr;
    QAbstractButton *m_save = nullptr;
    QStackedWidget *m_body = nullptr;
    QWidget *m_content = nullptr;
    WorkshopRowList *m_activeList = nullptr;
    WorkshopRowList *m_archivedList = nullptr;
    QLabel *m_count = nullptr;
};

} // namespace velmina
