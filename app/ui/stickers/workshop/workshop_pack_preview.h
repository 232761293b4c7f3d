#pragma once

// A workshop pack as anyone sees it: add it to one's stickers, remove it,
// share its link, and, opened from a place that sends stickers, send one by
// tapping it. The shared pack screen loads a pack by its code first.

#include "models/workshop_pack.h"
#include "state/stickers/sticker_workshop_api.h"
#include "ui/layout/navigator.h"

#include <QtCore/QPointer>
#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QProgressBar;
class QStackedWidget;

namespace velmina {

class AppState;
class PictureSource;
class WorkshopStickerGrid;

using WorkshopStickerCallback = std::function<void(const QString &url)>;

class WorkshopPackPreview : public NavigatorPage {
    Q_OBJECT
public:
    WorkshopPackPreview(AppState &state, WorkshopPack pack, StickerWorkshopApi api, std::optional<QString> code,
                        WorkshopStickerCallback onSticker, PictureSource *pictures = nullptr, QWidget *parent = nullptr);

    bool busy() const { return m_busy; }
    bool installed() const { return m_installed; }
    QAbstractButton *addButton() const { return m_add; }
    QAbstractButton *removeButton() const { return m_remove; }
    QAbstractButton *shareButton() const { return m_share; }
    WorkshopStickerGrid *grid() const { return m_grid; }

private:
    QCoro::Task<> install();
    QCoro::Task<> remove();
    void setBusy(bool busy);
    void refreshControls();
    void watchAccount();
    void snack(const QString &text);

    AppState &m_state;
    WorkshopPack m_pack;
    StickerWorkshopApi m_api;
    std::optional<QString> m_code;
    WorkshopStickerCallback m_onSticker;
    bool m_busy = false;
    bool m_installed = false;
    QStackedWidget *m_body = nullptr;
    QProgressBar *m_progress = nullptr;
    QAbstractButton *m_add = nullptr;
    QAbstractButton *m_remove = nullptr;
    QAbstractButton *m_share = nullptr;
    WorkshopStickerGrid *m_grid = nullptr;
};

// Loads the pack of a link's code, then shows it in a preview.
class WorkshopSharedPackScreen : public NavigatorPage {
    Q_OBJECT
public:
    WorkshopSharedPackScreen(AppState &state, QString code, WorkshopStickerCallback onSticker,
                             PictureSource *pictures = nullptr, QWidget *parent = nullptr);
    WorkshopPackPreview *preview() const { return m_preview; }
    QAbstractButton *retryButton() const { return m_retry; }

private:
    QCoro::Task<> load();

    AppState &m_state;
    StickerWorkshopApi m_api;
    QString m_code;
    WorkshopStickerCallback m_onSticker;
    QPointer<PictureSource> m_pictures;
    int m_generation = 0;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_failed = nullptr;
    QAbstractButton *m_retry = nullptr;
    QPointer<WorkshopPackPreview> m_preview;
};

// The page that says only that the account changed, under `title`.
QWidget *workshopAccountChangedBody();

} // namespace velmina
