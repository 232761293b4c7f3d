#pragma once

// A posts profile's photos and videos in albums: the section a profile
// shows for "Фото" and "Видео" (the virtual wall album of the
// publications' media, the profile's albums page by page, and on the own
// profile "Создать альбом"), the page of one album, and the editor that
// makes or changes one. Records are kept as the service sent them; ids and
// cursors go in as path segments and query items. The editor sends nothing
// but the uploads until it is saved; a pick of more than 40 files, or one
// that would take the album past 200, is refused before anything is read.

#include "state/posts/posts_api.h"
#include "ui/layout/navigator.h"
#include "ui/posts/posts_deps.h"
#include "ui/widgets/refreshable_list.h"
#include "utils/json.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>
#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QAbstractButton;
class QPushButton;
class QVBoxLayout;

namespace velmina {

// Square cells in rows of `columns` with a gap, as tall as they need at
// its width (it never scrolls by itself). Cells given whole are placed at
// once; cells given by a maker are made only while near the view of the
// scroll area around the grid (a screenful above and below) and let go
// once far from it, so a grid of hundreds costs what a screenful costs.
class PostsSquareGrid : public QWidget {
    Q_OBJECT
public:
    using CellMaker = std::function<QWidget *(int index)>;

    PostsSquareGrid(int columns, int gap, QWidget *parent = nullptr);
    void setCells(std::vector<QWidget *> cells);
    void setCells(int count, CellMaker make);
    int count() const { return m_count; }
    // The cell at the index while it is made, else none.
    QWidget *cell(int index) const;
    // The cells made now, in index order.
    std::vector<QWidget *> cells() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    void place();
    void follow();
    QRect cellRect(int index) const;
    int m_columns;
    int m_gap;
    int m_count = 0;
    CellMaker m_make;
    std::vector<QPointer<QWidget>> m_cells;
    QPointer<QWidget> m_followed;
};

// The wall album a section offers: id "wall", the section's kind, the
// translated title.
Json postsWallAlbum(const QString &kind);

class PostsAlbumsScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPickLimit = 40;
    static constexpr int kAlbumLimit = 200;

    PostsAlbumsScreen(const PostsApi &api, Json profile, QString kind, PostsDeps deps = {}, QWidget *parent = nullptr);

    void load(bool reset);
    void openAlbum(const Json &album);
    void createAlbum();

    const std::vector<Json> &albums() const { return m_albums; }
    const std::optional<QString> &nextCursor() const { return m_nextCursor; }
    const std::optional<QString> &error() const { return m_error; }
    bool loading() const { return m_loading; }
    PostsSquareGrid *grid() const { return m_grid; }

private:
    void rebuild();
    QWidget *albumCard(const Json &album);
    void reloadAfter(QCoro::Task<std::optional<QVariant>> pushed);

    PostsApi m_api;
    Json m_profile;
    QString m_kind;
    PostsDeps m_deps;
    std::vector<Json> m_albums;
    std::optional<QString> m_nextCursor;
    std::optional<QString> m_error;
    bool m_loading = false;
    QVBoxLayout *m_rows;
    PostsSquareGrid *m_grid;
};

class PostAlbumScreen : public NavigatorPage, public RefreshableList {
    Q_OBJECT
public:
    PostAlbumScreen(const PostsApi &api, Json profile, Json album, PostsDeps deps = {}, QWidget *parent = nullptr);

    void load(bool reset);
    // The page as an answer of the album's request makes it.
    void applyAnswer(const Json &answer, bool reset);
    void openItem(int index);
    void runMenu(const QString &value);
    bool isRefreshing() const override { return m_loading; }
    void startRefresh() override { load(true); }

    const Json &album() const { return m_album; }
    const std::vector<Json> &items() const { return m_items; }
    const std::optional<QString> &nextCursor() const { return m_nextCursor; }
    const std::optional<QString> &error() const { return m_error; }
    bool loading() const { return m_loading; }
    QString title() const;
    PostsSquareGrid *grid() const { return m_grid; }
    // None on the wall album; shown only for an album the user owns.
    QWidget *menuButton() const { return m_menu; }

private:
    bool wall() const;
    void rebuild();
    QCoro::Task<> remove();

    PostsApi m_api;
    Json m_profile;
    Json m_album;
    PostsDeps m_deps;
    std::vector<Json> m_items;
    std::optional<QString> m_nextCursor;
    std::optional<QString> m_error;
    bool m_loading = false;
    QLabel *m_title;
    QWidget *m_menu;
    QVBoxLayout *m_rows;
    PostsSquareGrid *m_grid;
};

class PostAlbumEditor : public NavigatorPage {
    Q_OBJECT
public:
    PostAlbumEditor(const PostsApi &api, QString kind, std::optional<Json> album, PostsDeps deps = {},
                    QWidget *parent = nullptr);

    void upload();
    void save();
    void removeItem(int index);

    const std::vector<Json> &media() const { return m_media; }
    const QString &visibility() const { return m_visibility; }
    const std::optional<QString> &error() const { return m_error; }
    bool busy() const { return m_busy; }
    QLineEdit *titleField() const { return m_title; }
    QComboBox *visibilityChoice() const { return m_visibilityChoice; }

private:
    void rebuild();

    PostsApi m_api;
    QString m_kind;
    std::optional<Json> m_album;
    PostsDeps m_deps;
    std::vector<Json> m_media;
    QString m_visibility = QStringLiteral("everyone");
    std::optional<QString> m_error;
    bool m_busy = false;
    QLineEdit *m_title;
    QComboBox *m_visibilityChoice;
    QPushButton *m_save;
    QAbstractButton *m_add;
    QProgressBar *m_bar;
    QLabel *m_errorLabel;
    QVBoxLayout *m_rows;
};

} // namespace velmina
