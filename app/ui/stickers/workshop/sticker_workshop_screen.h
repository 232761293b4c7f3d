#pragma once

// The workshop's own page: the packs the user made and added ("Мои
// стикеры") and the public catalogue with a title search and pages
// ("Каталог"). Pages opened from it reload it when they close; only the
// newest load lands.

#include "models/workshop_pack.h"
#include "state/stickers/sticker_workshop_api.h"
#include "ui/layout/navigator.h"
#include "ui/stickers/workshop/workshop_pack_preview.h"

#include <QtCore/QPointer>
#include <optional>

class QAbstractButton;
class QLineEdit;
class QProgressBar;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace velmina {

class StickerWorkshopScreen : public NavigatorPage {
    Q_OBJECT
public:
    StickerWorkshopScreen(AppState &state, WorkshopStickerCallback onSticker, PictureSource *pictures = nullptr,
                          QWidget *parent = nullptr);
    ~StickerWorkshopScreen() override;

    bool loading() const { return m_loading; }
    bool catalogueMode() const { return m_catalogue; }
    int page() const { return m_page; }
    int pages() const { return m_pages; }
    const std::optional<QString> &error() const { return m_error; }
    const QList<WorkshopPack> &ownPacks() const { return m_own; }
    const QList<WorkshopPack> &addedPacks() const { return m_added; }
    const QList<WorkshopPack> &cataloguePacks() const { return m_catalogueItems; }
    QAbstractButton *mineSegment() const { return m_mineSegment; }
    QAbstractButton *catalogueSegment() const { return m_catalogueSegment; }
    QLineEdit *searchField() const { return m_search; }
    QAbstractButton *searchButton() const { return m_find; }
    QAbstractButton *createButton() const { return m_createAction; }
    QAbstractButton *shelfButton() const { return m_shelfAction; }
    // The rows and pager buttons shown now, found by the tests by name.
    QWidget *listContent() const { return m_list; }

    // Reloads the current view.
    void reload();

private:
    QCoro::Task<> load();
    QCoro::Task<> openAbove(QWidget *page);
    QCoro::Task<> create();
    void setMode(bool catalogue);
    void turnPage(int delta);
    void search();
    void rebuildList();
    void watchAccount();
    QWidget *packRow(const WorkshopPack &pack, bool own);

    AppState &m_state;
    StickerWorkshopApi m_api;
    WorkshopStickerCallback m_onSticker;
    QPointer<PictureSource> m_pictures;
    bool m_catalogue = false;
    bool m_loading = true;
    int m_page = 1;
    int m_pages = 1;
    int m_generation = 0;
    QList<WorkshopPack> m_own;
    QList<WorkshopPack> m_added;
    QList<WorkshopPack> m_catalogueItems;
    std::optional<QString> m_error;

    QStackedWidget *m_body = nullptr;
    QAbstractButton *m_mineSegment = nullptr;
    QAbstractButton *m_catalogueSegment = nullptr;
    QWidget *m_searchRow = nullptr;
    QLineEdit *m_search = nullptr;
    QAbstractButton *m_find = nullptr;
    QAbstractButton *m_createAction = nullptr;
    QAbstractButton *m_shelfAction = nullptr;
    QProgressBar *m_progress = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_list = nullptr;
};

} // namespace velmina
