/*
 * Shows a profile's albums, the contents of one album and the form that makes or edits one. The
 * albums section opens album pages and the editor, an album page opens the editor too, and the
 * opener loads again once the page it pushed has closed. The screens keep their data in fields and
 * redraw from them in rebuild(), while a loading or busy flag keeps a second load, upload or save
 * from starting. Requests run in coroutines that hold a QPointer to the widget and check it after
 * waiting. The square grid is kept through the redraws and can make its cells as they scroll near.
 */
#include "ui/posts/posts_albums_screen.h"

#include "l10n/tr.h"
#include "services/posts/posts_uploads.h"
#include "services/posts/posts_values.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "ui/glass/glass_app_bar.h"
#include "ui/posts/post_glyphs.h"
#include "ui/posts/post_media_views.h"
#include "ui/posts/post_video_screen.h"
#include "ui/posts/posts_design.h"
#include "ui/posts/posts_legal_parts.h"
#include "ui/posts/posts_pages.h"
#include "ui/posts/posts_request.h"
#include "ui/widgets/layout_utils.h"
#include "ui/widgets/tab_pull_refresh.h"
#include "ui/widgets/velmina_action_menu.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>

namespace velmina {

namespace {

// An album's page and its editor keep to the posts pages' column on a wide
// window, as the feed and the profile do.
constexpr int kAlbumColumnWidth = 680;

std::vector<Json> albumMediaOf(const Json &album)
{
    return postsMapList(field(album, "media") ? *field(album, "media") : Json());
}

bool isAlbumPhoto(const Json &item)
{
    return readText(item, {"kind"}) == QLatin1String("photo");
}

// A missing, null or empty cursor all mean the same: no further page, and so no button for one.
std::optional<QString> albumCursorOf(const Json &answer)
{
    const Json *cursor = field(answer, "nextCursor");
    if (!cursor || cursor->is_null() || textForm(*cursor).isEmpty())
        return std::nullopt;
    return textForm(*cursor);
}

// Takes the rows out of the layout, except keep. It goes from the last to the first because
// takeAt() moves the later ones down: after taking index 1 of four, a forward loop would skip the
// old index 2. The layout gives up ownership of a taken item, hence the delete.
void clearAlbumRows(QVBoxLayout *rows, const QWidget *keep)
{
    for (int i = rows->count() - 1; i >= 0; --i) {
        QLayoutItem *item = rows->itemAt(i);
        if (item->widget() == keep)
            continue;
        rows->takeAt(i);
        if (QWidget *widget = item->widget()) {
            widget->hide();
            // Not deleted at once: the row can be the very button whose click led here, as when a
            // retry calls load() and load() calls rebuild().
            widget->deleteLater();
        }
        delete item;
    }
}

VelminaIcon albumPlayIcon()
{
    return hugeIcon(0xF5E8);
}

VelminaIcon albumKindIcon(const QString &kind)
{
    return kind == QLatin1String("photo") ? postSymbolIcon(PostSymbol::imagePlus) : albumPlayIcon();
}

// A tile of the album page or a card's cover without a photo: the glyph
// on a plain tinted square.
class AlbumGlyphTile : public QWidget {
public:
    AlbumGlyphTile(VelminaIcon icon, int size, double radius, QWidget *parent = nullptr)
        : QWidget(parent), m_icon(std::move(icon)), m_size(size), m_radius(radius)
    {
    }
    // None: the tile lets clicks through to what holds it.
    std::function<void()> onClick;

protected:
    // An accepted press ends here. Without onClick the base class ignores it and Qt hands it on to
    // the parent.
    void mousePressEvent(QMouseEvent *event) override
    {
        if (onClick)
            event->accept();
        else
            QWidget::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (onClick && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            onClick();
        else
            QWidget::mouseReleaseEvent(event);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor tint = themeOf(this).scheme.primary;
        tint.setAlphaF(0.12);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), m_radius, m_radius);
        painter.fillPath(shape, tint);
        // The glyph is made for the screen's pixel ratio and centred: a 28 pixel glyph in a tile
        // 100 wide starts at 36.
        const QPixmap glyph = VelminaIcons::pixmap(m_icon, m_size, themeOf(this).scheme.primary, devicePixelRatioF());
        painter.drawPixmap(QPointF((width() - m_size) / 2.0, (height() - m_size) / 2.0), glyph);
    }

private:
    VelminaIcon m_icon;
    int m_size;
    double m_radius;
};

PostUploadFile albumUploadOf(const PickedFile &file)
{
    return {.name = file.name, .declaredSize = file.size, .path = file.path};
}

// The question before an album goes: only "Удалить" answers true.
VelminaAlertDialog *albumDeleteDialog()
{
    // The buttons are made before the dialog they close, so they share a holder that is filled
    // just before the return. The holder has a QPointer, which turns null if the dialog goes
    // first, and the buttons then do nothing.
    const auto shown = std::make_shared<QPointer<QWidget>>();
    auto *cancel = new VelminaDialogAction({.label = l10n::tr(QStringLiteral("Отмена")), .onPressed = [shown] {
                                                if (*shown)
                                                    closeEnclosingLayer(*shown, false);
                                            }});
    cancel->setObjectName(QStringLiteral("PostAlbumDeleteCancel"));
    auto *confirm = new VelminaFilledButton(l10n::tr(QStringLiteral("Удалить")), [shown] {
        if (*shown)
            closeEnclosingLayer(*shown, true);
    });
    confirm->setObjectName(QStringLiteral("PostAlbumDeleteConfirm"));
    auto *dialog = new VelminaAlertDialog({.title = l10n::tr(QStringLiteral("Удалить альбом?")), .actions = {cancel, confirm}});
    *shown = dialog;
    return dialog;
}

} // namespace

// ---- the square grid ---------------------------------------------------------

PostsSquareGrid::PostsSquareGrid(int columns, int gap, QWidget *parent)
    : QWidget(parent)
    , m_columns(std::max(1, columns))
    , m_gap(gap)
{
    // The cells are square, so the height follows from the width and the layout must ask
    // heightForWidth(). At least one column is kept because the sizes are divided by their number.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Takes cells that are already made. The call below places those near the view through a maker
// that just looks them up, and the loop adds the rest: with 10 cells and 4 of them near, it places
// the other 6.
void PostsSquareGrid::setCells(std::vector<QWidget *> cells)
{
    const int count = static_cast<int>(cells.size());
    auto given = std::make_shared<std::vector<QWidget *>>(std::move(cells));
    for (QWidget *cell : *given)
        cell->setParent(this);
    setCells(count, [given](int index) { return (*given)[static_cast<std::size_t>(index)]; });
    // Given whole: every cell is placed now.
    for (int i = 0; i < count; ++i)
        if (!m_cells[static_cast<std::size_t>(i)]) {
            QWidget *made = (*given)[static_cast<std::size_t>(i)];
            m_cells[static_cast<std::size_t>(i)] = made;
            made->setGeometry(cellRect(i));
            made->show();
        }
    // Without a maker place() neither makes nor drops cells. If it were kept, a cell scrolled away
    // would be deleted and the maker would later hand out the dead pointer.
    m_make = {};
}

// Sets the number of cells and how to make one. The maker is kept and called later, while the view
// scrolls, so what it refers to has to stay valid until the next setCells(). A negative count is
// taken as 0.
void PostsSquareGrid::setCells(int count, CellMaker make)
{
    for (const QPointer<QWidget> &old : m_cells)
        if (old) {
            old->hide();
            old->deleteLater();
        }
    m_cells.assign(static_cast<std::size_t>(std::max(0, count)), nullptr);
    m_count = std::max(0, count);
    m_make = std::move(make);
    follow();
    place();
    updateGeometry();
}

// Null for an index out of range and also for a cell that is not made at the moment.
QWidget *PostsSquareGrid::cell(int index) const
{
    return index >= 0 && index < m_count ? m_cells[static_cast<std::size_t>(index)].data() : nullptr;
}

std::vector<QWidget *> PostsSquareGrid::cells() const
{
    std::vector<QWidget *> made;
    for (const QPointer<QWidget> &one : m_cells)
        if (one)
            made.push_back(one);
    return made;
}

// Rows are rounded up and the gaps stand between cells, not around them. Seven cells in 3 columns
// with gap 4 at width 308: 3 rows, side (308 - 8) / 3 = 100, height 3 * 100 + 2 * 4 = 308. The
// side is at least 1, however narrow the grid.
int PostsSquareGrid::heightForWidth(int width) const
{
    if (m_count == 0)
        return 0;
    const int rows = (m_count + m_columns - 1) / m_columns;
    const int side = std::max(1, (width - m_gap * (m_columns - 1)) / m_columns);
    return rows * side + (rows - 1) * m_gap;
}

QSize PostsSquareGrid::sizeHint() const
{
    const int width = 360;
    return {width, heightForWidth(width)};
}

// Uses the same side as heightForWidth(), or the last row would not end at the grid's bottom. With
// 3 columns, side 100 and gap 4, index 4 is column 1 of row 1 and stands at 104, 104.
QRect PostsSquareGrid::cellRect(int index) const
{
    const int side = std::max(1, (width() - m_gap * (m_columns - 1)) / m_columns);
    return {index % m_columns * (side + m_gap), index / m_columns * (side + m_gap), side, side};
}

void PostsSquareGrid::resizeEvent(QResizeEvent *)
{
    place();
}

void PostsSquareGrid::showEvent(QShowEvent *)
{
    // The grid may have been put into its scroll area after the cells were set, so the area is
    // looked for again.
    follow();
    place();
}

// Rows that appear or go above the grid move it without any scrolling, and other cells come near.
void PostsSquareGrid::moveEvent(QMoveEvent *)
{
    place();
}

// The scroll area the grid stands in: its scrolling brings cells near.
void PostsSquareGrid::follow()
{
    for (QWidget *up = parentWidget(); up; up = up->parentWidget()) {
        auto *area = qobject_cast<QAbstractScrollArea *>(up);
        if (!area)
            continue;
        // follow() runs at each setCells() and each show; without this check the same scroll bar
        // would be connected again and place() would run several times for one scroll step.
        if (m_followed != area) {
            m_followed = area;
            connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { place(); });
        }
        return;
    }
}

// Makes the cells that touch the band, drops those outside it and sets the geometry of the ones
// that exist. Making and dropping need a maker; cells given whole are just moved.
void PostsSquareGrid::place()
{
    // The band worth having: the view of the scroll area around the grid,
    // a screenful above and below; the whole grid without one.
    QRect band(0, 0, width(), heightForWidth(width()));
    if (m_followed) {
        auto *area = static_cast<QAbstractScrollArea *>(m_followed.data());
        QWidget *viewport = area->viewport();
        // The view's top in the grid's own coordinates; mapFrom() needs the viewport to be an
        // ancestor of the grid. With the grid's top 1000 pixels above a view 600 high, top.y() is
        // 1000 and the band covers 1800 pixels from 400 on.
        const QPoint top = mapFrom(viewport, QPoint(0, 0));
        const int screen = viewport->height();
        band = QRect(0, top.y() - screen, width(), 3 * screen);
    }
    for (int i = 0; i < m_count; ++i) {
        const QRect rect = cellRect(i);
        QPointer<QWidget> &cell = m_cells[static_cast<std::size_t>(i)];
        const bool near = rect.intersects(band);
        if (near && !cell && m_make) {
            cell = m_make(i);
            cell->setParent(this);
            cell->show();
        } else if (!near && cell && m_make) {
            cell->hide();
            cell->deleteLater();
            cell = nullptr;
        }
        if (cell)
            cell->setGeometry(rect);
    }
}

// Makes an album object here, without a request, for what stands on the wall. Its id "wall" is
// what PostAlbumScreen::wall() looks for, so the two must agree. Its media list is empty because
// the album page loads the items itself.
Json postsWallAlbum(const QString &kind)
{
    const QString title = kind == QLatin1String("photo") ? l10n::tr(QStringLiteral("Фотографии со стены"))
                                                         : l10n::tr(QStringLiteral("Видео со стены"));
    return Json{{"id", "wall"}, {"kind", kind.toStdString()}, {"title", title.toStdString()}, {"media", Json::array()}};
}

// ---- the albums section --------------------------------------------------------

PostsAlbumsScreen::PostsAlbumsScreen(const PostsApi &api, Json profile, QString kind, PostsDeps deps, QWidget *parent)
    : QWidget(parent)
    , m_api(api)
    , m_profile(postsMap(profile))
    , m_kind(std::move(kind))
    , m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("PostsAlbumsScreen"));
    m_rows = new QVBoxLayout(this);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(10);
    // Made once and kept through the rebuilds. It enters the layout in the first one, which
    // load(true) runs right here, so both members must be set before that call.
    m_grid = new PostsSquareGrid(2, 10);
    m_grid->setObjectName(QStringLiteral("PostsAlbumsGrid"));
    load(true);
}

// Waits for the pushed page to close and loads the list from the start, whatever the page
// returned: the result is dropped, so a page closed without changes also leads to a reload.
void PostsAlbumsScreen::reloadAfter(QCoro::Task<std::optional<QVariant>> pushed)
{
    // The lambda captures nothing. Its parameters are copied into the coroutine's frame, while
    // captures would go with the lambda itself, which ends with this statement.
    spawnDetached([](QPointer<PostsAlbumsScreen> self, QCoro::Task<std::optional<QVariant>> pushed) -> QCoro::Task<> {
        (void)co_await std::move(pushed);
        if (self)
            self->load(true);
    }(this, std::move(pushed)));
}

void PostsAlbumsScreen::createAlbum()
{
    reloadAfter(pushPostsPage(this, m_api, new PostAlbumEditor(m_api, m_kind, std::nullopt, m_deps),
                              QStringLiteral("posts/album/new")));
}

void PostsAlbumsScreen::openAlbum(const Json &album)
{
    reloadAfter(pushPostsPage(this, m_api, new PostAlbumScreen(m_api, m_profile, album, m_deps),
                              QStringLiteral("posts/album/") + idToString(field(album, "id"))));
}

// Asks for the first page or, without reset, the one after m_nextCursor. A call during a load is
// dropped. rebuild() runs before the request so that the spinner shows, and again after it.
void PostsAlbumsScreen::load(bool reset)
{
    if (m_loading)
        return;
    m_loading = true;
    rebuild();
    PostsPath path{{QStringLiteral("profiles"), idToString(field(m_profile, "id")), QStringLiteral("albums")},
                   {{QStringLiteral("kind"), m_kind}}};
    if (!reset && m_nextCursor)
        path.query.append({QStringLiteral("before"), *m_nextCursor});
    spawnDetached([](QPointer<PostsAlbumsScreen> self, PostsApi api, PostsPath path, bool reset) -> QCoro::Task<> {
        const PostsOutcome outcome = co_await requestOrFailure(api, "GET", path);
        if (!self)
            co_return;
        // The old albums are cleared when an answer is there, not before, so a failed reload keeps
        // the cards and the cursor and adds a retry button.
        if (const std::optional<Json> &answer = outcome.answer) {
            if (reset)
                self->m_albums.clear();
            for (Json &album : postsMapList(field(*answer, "items") ? *field(*answer, "items") : Json()))
                self->m_albums.push_back(std::move(album));
            self->m_nextCursor = albumCursorOf(*answer);
            self->m_error.reset();
        } else {
            self->m_error = outcome.failure;
        }
        self->m_loading = false;
        self->rebuild();
    }(this, m_api, std::move(path), reset));
}

QWidget *PostsAlbumsScreen::albumCard(const Json &album)
{
    QPushButton *card = makePostsRowButton(QStringLiteral("PostsAlbumCard"));
    card->setProperty("albumId", idToString(field(album, "id")));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(6);
    const std::vector<Json> media = albumMediaOf(album);
    // The first photo among the media is the cover, wherever it stands; an album without one gets
    // the glyph of the section's kind.
    const auto photo = std::find_if(media.begin(), media.end(), isAlbumPhoto);
    QWidget *cover = nullptr;
    if (photo != media.end()) {
        auto *image = new PostPrivateImage(m_api, idToString(field(*photo, "id")), PostImageFit::cover, false);
        // The card's rounded top, which a styled background does not clip.
        image->setCornerRadius(20, false);
        image->setAttribute(Qt::WA_TransparentForMouseEvents);
        cover = image;
    } else {
        cover = new AlbumGlyphTile(albumKindIcon(m_kind), 36, 20);
        cover->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    cover->setObjectName(QStringLiteral("PostsAlbumCover"));
    cover->setProperty("glyph", photo == media.end() ? m_kind : QStringLiteral("photo"));
    column->addWidget(cover, 1);
    QLabel *label = bodyTextLabel(readText(album, {"title"}) + QStringLiteral(" · ") + QString::number(media.size()), 13,
                                  500, false, true);
    label->setObjectName(QStringLiteral("PostsAlbumLabel"));
    label->setContentsMargins(10, 0, 10, 0);
    label->setMaximumHeight(label->fontMetrics().lineSpacing() * 2 + 2);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    column->addWidget(label);
    whenThemed(card, [](QWidget *widget) {
        widget->setAttribute(Qt::WA_StyledBackground);
        const QColor surface = VelminaColors::of(widget).surface;
        widget->setStyleSheet(QStringLiteral("#PostsAlbumCard{background:%1;border-radius:20px;}").arg(surface.name(QColor::HexArgb)));
    });
    connect(card, &QPushButton::clicked, this, [this, album] { openAlbum(album); });
    return card;
}

// Builds the rows anew around the kept grid. The variable at is the next free index from the top:
// for one's own profile without an error the create button takes 0, the wall row 1 and the grid 2,
// and the spinner and the "more" button follow from 3 on.
void PostsAlbumsScreen::rebuild()
{
    clearAlbumRows(m_rows, m_grid);
    int at = 0;
    if (readFlag(m_profile, {"self"})) {
        auto *create = new VelminaFilledButton(l10n::tr(QStringLiteral("Создать альбом")), [this] { createAlbum(); },
                                               postSymbolIcon(PostSymbol::imagePlus));
        create->setObjectName(QStringLiteral("PostsAlbumCreate"));
        m_rows->insertWidget(at++, create);
    }
    if (m_error) {
        QPushButton *retry = makePostsTextButton(l10n::trFormat(QStringLiteral("{0} · Повторить"), {*m_error}),
                                                 [this] { load(true); });
        retry->setObjectName(QStringLiteral("PostsAlbumsRetry"));
        m_rows->insertWidget(at++, retry, 0, Qt::AlignHCenter);
    }
    QPushButton *wall = makePostsRowButton(QStringLiteral("PostsAlbumWall"));
    wall->setMinimumHeight(56);
    auto *line = new QHBoxLayout(wall);
    line->setContentsMargins(8, 6, 8, 6);
    line->setSpacing(12);
    auto *glyph = new AlbumGlyphTile(albumKindIcon(m_kind), 22, 12);
    glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
    glyph->setFixedSize(40, 40);
    line->addWidget(glyph);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    const Json wallAlbum = postsWallAlbum(m_kind);
    for (QLabel *label : {bodyTextLabel(readText(wallAlbum, {"title"}), 15, 600, false),
                          bodyTextLabel(l10n::tr(QStringLiteral("Добавляются из публикаций автоматически")), 12, 400, true)}) {
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(label);
    }
    line->addLayout(texts, 1);
    connect(wall, &QPushButton::clicked, this, [this, wallAlbum] { openAlbum(wallAlbum); });
    m_rows->insertWidget(at++, wall);
    // In later rebuilds the grid is still in the layout, and the rows inserted above have already
    // pushed it down, so it is not inserted a second time.
    if (m_rows->indexOf(m_grid) < 0)
        m_rows->insertWidget(at, m_grid);
    ++at;
    std::vector<QWidget *> cards;
    for (const Json &album : m_albums)
        cards.push_back(albumCard(album));
    m_grid->setCells(std::move(cards));
    if (m_loading) {
        auto *spinner = new VelminaSpinner(28, 2.5);
        spinner->setObjectName(QStringLiteral("PostsAlbumsLoading"));
        m_rows->insertWidget(at++, spinner, 0, Qt::AlignHCenter);
    }
    if (m_nextCursor) {
        QPushButton *more = makePostsTextButton(l10n::tr(QStringLiteral("Ещё альбомы")), [this] { load(false); });
        more->setObjectName(QStringLiteral("PostsAlbumsMore"));
        more->setEnabled(!m_loading);
        m_rows->insertWidget(at++, more, 0, Qt::AlignHCenter);
    }
}

// ---- the album page ------------------------------------------------------------

PostAlbumScreen::PostAlbumScreen(const PostsApi &api, Json profile, Json album, PostsDeps deps, QWidget *parent)
    : NavigatorPage(parent)
    , m_api(api)
    , m_profile(postsMap(profile))
    , m_album(postsMap(album))
    , m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("PostAlbumScreen"));
    m_menu = nullptr;
    QList<QWidget *> actions;
    // The album the service sends decides whether the menu shows.
    if (!wall()) {
        auto *menu = new VelminaPopupMenuButton(
            [] {
                return QList<GlassMenuEntry>{
                    {.value = QStringLiteral("edit"), .label = l10n::tr(QStringLiteral("Изменить альбом")),
                     .icon = postSymbolIcon(PostSymbol::pencil)},
                    {.value = QStringLiteral("delete"), .label = l10n::tr(QStringLiteral("Удалить альбом")),
                     .icon = postSymbolIcon(PostSymbol::x), .destructive = true},
                };
            },
            [this](const QVariant &value) { runMenu(value.toString()); });
        menu->setObjectName(QStringLiteral("PostAlbumMenu"));
        menu->setToolTip(l10n::tr(QStringLiteral("Меню альбома")));
        menu->setAccessibleName(menu->toolTip());
        menu->setMinimumSize(44, 44);
        menu->setIconSize(QSize(22, 22));
        whenThemed(menu, [](QWidget *widget) {
            static_cast<QToolButton *>(widget)->setIcon(QIcon(VelminaIcons::pixmap(
                postSymbolIcon(PostSymbol::more), 22, secondaryTextColor(widget), widget->devicePixelRatioF())));
        });
        m_menu = menu;
        actions << menu;
    }
    GlassAppBar *bar = makeSecondaryScreenAppBar(title(), actions, makePageBackButton(this), this);
    // Takes the first label in the bar as its title; rebuild() writes to it without a check, so
    // the bar must hold one.
    m_title = bar->findChild<QLabel *>();
    auto *list = new QWidget;
    m_rows = new QVBoxLayout(list);
    m_rows->setContentsMargins(12, 12, 12, 12);
    m_rows->setSpacing(10);
    m_grid = new PostsSquareGrid(3, 4);
    m_grid->setObjectName(QStringLiteral("PostAlbumGrid"));
    m_rows->addWidget(m_grid);
    m_rows->addStretch(1);
    QScrollArea *scroll = makePageScrollArea(QStringLiteral("PostAlbumList"));
    scroll->setWidget(centredColumnHolder(list, kAlbumColumnWidth));
    list->setAutoFillBackground(false);
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(new VelminaPageScaffold(bar, scroll));
    // This task ends as soon as load() has started; the spinner row that rebuild() adds stays
    // until the answer comes.
    new TabPullRefresh(*this, *scroll, *bar, QStringLiteral("PostAlbumRefreshing"), [this]() -> QCoro::Task<> {
        load(true);
        co_return;
    });
    load(true);
}

bool PostAlbumScreen::wall() const
{
    return idToString(field(m_album, "id")) == QLatin1String("wall");
}

QString PostAlbumScreen::title() const
{
    return readText(m_album, {"title"});
}

// Makes one of two requests: the wall's media come in pages, for a profile and a kind, with the
// cursor as "before"; another album is asked for by its id alone. If the request fails, the items
// already shown stay and the error row appears.
void PostAlbumScreen::load(bool reset)
{
    if (m_loading)
        return;
    m_loading = true;
    rebuild();
    PostsPath path;
    if (wall()) {
        path = {{QStringLiteral("profiles"), idToString(field(m_profile, "id")), QStringLiteral("wall-media")},
                {{QStringLiteral("kind"), readText(m_album, {"kind"})}}};
        if (!reset && m_nextCursor)
            path.query.append({QStringLiteral("before"), *m_nextCursor});
    } else {
        path = {{QStringLiteral("albums"), idToString(field(m_album, "id"))}, {}};
    }
    spawnDetached([](QPointer<PostAlbumScreen> self, PostsApi api, PostsPath path, bool reset) -> QCoro::Task<> {
        const PostsOutcome outcome = co_await requestOrFailure(api, "GET", path);
        if (!self)
            co_return;
        self->m_loading = false;
        if (outcome.answer) {
            self->applyAnswer(*outcome.answer, reset);
        } else {
            self->m_error = outcome.failure;
            self->rebuild();
        }
    }(this, m_api, std::move(path), reset));
}

void PostAlbumScreen::applyAnswer(const Json &answer, bool reset)
{
    if (reset)
        m_items.clear();
    // The album comes first: when the answer has no items list, the items are taken from the media
    // of the album just stored. The title, the "owned" flag and the revision sent with an edit or
    // a deletion also come from it.
    if (const Json *album = readObject(answer, {"album"}))
        m_album = *album;
    const Json *items = field(answer, "items");
    for (Json &item : items ? postsMapList(*items) : albumMediaOf(m_album))
        m_items.push_back(std::move(item));
    // A real album comes whole: its request has no cursor, so a
    // "nextCursor" would only ask for the same items again.
    m_nextCursor = wall() ? albumCursorOf(answer) : std::nullopt;
    m_error.reset();
    rebuild();
}

void PostAlbumScreen::rebuild()
{
    m_title->setText(title());
    // Before the first answer the flag comes from the album object the page was opened with; it
    // can change with each answer.
    if (m_menu)
        m_menu->setVisible(readFlag(m_album, {"owned"}));
    clearAlbumRows(m_rows, m_grid);
    int at = 0;
    if (m_error) {
        QPushButton *retry = makePostsTextButton(l10n::trFormat(QStringLiteral("{0} · Повторить"), {*m_error}),
                                                 [this] { load(true); });
        retry->setObjectName(QStringLiteral("PostAlbumRetry"));
        m_rows->insertWidget(at++, retry, 0, Qt::AlignHCenter);
    }
    if (m_items.empty() && !m_loading) {
        QLabel *empty = bodyTextLabel(l10n::tr(QStringLiteral("В альбоме пока нет файлов")), 14, 400, true);
        empty->setObjectName(QStringLiteral("PostAlbumEmpty"));
        m_rows->insertWidget(at++, empty, 0, Qt::AlignHCenter);
    }
    // The grid stays in the layout, so it holds the next index: with a retry row at 0 it is at 1,
    // and the spinner goes to 2.
    ++at; // the grid
    // Cells are made as they come near the view, and the maker reads m_items at that moment. A
    // change to m_items must therefore be followed by rebuild() before the grid places cells
    // again, or an index could lie past the end.
    m_grid->setCells(static_cast<int>(m_items.size()), [this](int index) -> QWidget * {
        const Json &item = m_items[static_cast<std::size_t>(index)];
        QWidget *tile = nullptr;
        if (isAlbumPhoto(item)) {
            auto *image = new PostPrivateImage(m_api, idToString(field(item, "id")), PostImageFit::cover, false);
            // Rounded as the play tiles beside it.
            image->setCornerRadius(10);
            connect(image, &PostPrivateImage::clicked, this, [this, index] { openItem(index); });
            tile = image;
        } else {
            auto *glyph = new AlbumGlyphTile(albumPlayIcon(), 28, 10);
            glyph->onClick = [this, index] { openItem(index); };
            tile = glyph;
        }
        tile->setObjectName(QStringLiteral("PostAlbumItem"));
        tile->setProperty("kind", readText(item, {"kind"}));
        tile->setCursor(Qt::PointingHandCursor);
        return tile;
    });
    if (m_loading) {
        auto *spinner = new VelminaSpinner(28, 2.5);
        spinner->setObjectName(QStringLiteral("PostAlbumLoading"));
        m_rows->insertWidget(at++, spinner, 0, Qt::AlignHCenter);
    }
    if (m_nextCursor) {
        QPushButton *more = makePostsTextButton(l10n::tr(QStringLiteral("Показать ещё")), [this] { load(false); });
        more->setObjectName(QStringLiteral("PostAlbumMore"));
        more->setEnabled(!m_loading);
        m_rows->insertWidget(at++, more, 0, Qt::AlignHCenter);
    }
}

// Opens the page that fits the item's kind. The index comes from a tile and may be out of date if
// the items were replaced, so it is checked first.
void PostAlbumScreen::openItem(int index)
{
    if (index < 0 || index >= static_cast<int>(m_items.size()))
        return;
    const Json item = m_items[static_cast<std::size_t>(index)];
    const QString kind = readText(item, {"kind"});
    const QString route = QStringLiteral("posts/album-item/") + idToString(field(item, "id"));
    if (kind == QLatin1String("video")) {
        spawnDetached(withoutResult(pushPostsPage(this, m_api, new PostVideoScreen(m_api, item, m_deps), route)));
        return;
    }
    if (kind != QLatin1String("photo")) {
        // Neither photo nor video: the gallery has no page for it.
        spawnDetached(withoutResult(pushPostsPage(this, m_api, new PostFileScreen(m_api, item, m_deps.saveDialog), route)));
        return;
    }
    // The gallery gets the photos alone, so the index is translated. For photo, video, photo,
    // photo and index 3 the list has 3 entries and at becomes 2. It covers the items loaded so
    // far, not pages still to come.
    std::vector<Json> photos;
    int at = 0;
    for (int i = 0; i < static_cast<int>(m_items.size()); ++i) {
        if (!isAlbumPhoto(m_items[static_cast<std::size_t>(i)]))
            continue;
        if (i == index)
            at = static_cast<int>(photos.size());
        photos.push_back(m_items[static_cast<std::size_t>(i)]);
    }
    spawnDetached(withoutResult(pushPostsPage(
        this, m_api, new PostPhotoGallery(m_api, std::move(photos), at, nullptr, l10n::tr(QStringLiteral("Фотографии")), false),
        QStringLiteral("posts/album-gallery"))));
}

void PostAlbumScreen::runMenu(const QString &value)
{
    if (value == QLatin1String("edit")) {
        // The editor works on a copy of the album, so what it saved shows here after a new load,
        // which runs even if nothing was saved.
        spawnDetached([](QPointer<PostAlbumScreen> self, QCoro::Task<std::optional<QVariant>> pushed) -> QCoro::Task<> {
            (void)co_await std::move(pushed);
            if (self)
                self->load(true);
        }(this, pushPostsPage(this, m_api,
                                               new PostAlbumEditor(m_api, readText(m_album, {"kind"}), m_album, m_deps),
                                               QStringLiteral("posts/album/edit"))));
    } else if (value == QLatin1String("delete")) {
        spawnDetached(remove());
    }
}

QCoro::Task<> PostAlbumScreen::remove()
{
    VelminaAlertDialog *dialog = albumDeleteDialog();
    QPointer<PostAlbumScreen> self(this);
    const PostsApi api = m_api;
    // The path and the revision are fixed before the question is asked, so the request concerns
    // the album as it was when the dialog opened, even if a load replaces m_album meanwhile. A
    // missing revision is sent as null.
    const PostsPath path{{QStringLiteral("albums"), idToString(field(m_album, "id"))}, {}};
    const Json revision = field(m_album, "revision") ? *field(m_album, "revision") : Json(nullptr);
    const std::optional<QVariant> answer = co_await showVelminaDialog(this, dialog);
    // Closing the dialog without a choice gives no value and counts as a no.
    if (!self || !answer || !answer->toBool())
        co_return;
    try {
        (void)co_await api.request("DELETE", path, postsKeyBody("expectedRevision", revision));
        // When the albums section opened this page, closing it also ends the wait in
        // reloadAfter(), so the list loads again.
        if (self)
            Navigator::popPageOf(self);
    } catch (...) {
        if (self)
            showPostsSnack(self, std::current_exception());
    }
}

// ---- the album editor ----------------------------------------------------------

PostAlbumEditor::PostAlbumEditor(const PostsApi &api, QString kind, std::optional<Json> album, PostsDeps deps,
                                 QWidget *parent)
    : NavigatorPage(parent)
    , m_api(api)
    , m_kind(std::move(kind))
    , m_album(std::move(album))
    , m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("PostAlbumEditor"));
    // With an album the form edits it, without one it makes a new one. m_media is a copy of the
    // album's list; adding and removing change just that copy until save() sends it.
    if (m_album) {
        m_media = albumMediaOf(*m_album);
        if (const QString visibility = readText(*m_album, {"visibility"}); !visibility.isEmpty())
            m_visibility = visibility;
    }
    m_save = makePostsTextButton(l10n::tr(QStringLiteral("Сохранить")), [this] { save(); });
    m_save->setObjectName(QStringLiteral("PostAlbumSave"));
    GlassAppBar *bar = makeSecondaryScreenAppBar(m_album ? l10n::tr(QStringLiteral("Изменить альбом"))
                                                         : l10n::tr(QStringLiteral("Новый альбом")),
                                                 {m_save}, makePageBackButton(this), this);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(16, 12, 16, 16);
    column->setSpacing(10);
    m_bar = new QProgressBar;
    m_bar->setObjectName(QStringLiteral("PostAlbumBusy"));
    m_bar->setRange(0, 0);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(3);
    column->addWidget(m_bar);
    m_errorLabel = bodyTextLabel(QString(), 13, 500, false, true);
    m_errorLabel->setObjectName(QStringLiteral("PostAlbumError"));
    column->addWidget(m_errorLabel);
    column->addWidget(bodyTextLabel(l10n::tr(QStringLiteral("Название альбома")), 13, 500, true));
    m_title = new QLineEdit;
    m_title->setObjectName(QStringLiteral("PostAlbumTitle"));
    m_title->setMaxLength(100);
    m_title->setText(m_album ? readText(*m_album, {"title"}) : QString());
    stylePostsLineEdit(m_title);
    column->addWidget(m_title);
    QLabel *counter = bodyTextLabel(QString(), 12, 400, true);
    counter->setAlignment(Qt::AlignRight);
    // size() counts UTF-16 units, as setMaxLength() does, so the counter shows 100 when the field
    // takes no more; a symbol outside the basic plane counts as 2.
    const auto count = [this, counter] { counter->setText(QStringLiteral("%1/100").arg(m_title->text().size())); };
    connect(m_title, &QLineEdit::textChanged, counter, count);
    count();
    column->addWidget(counter);
    column->addWidget(bodyTextLabel(l10n::tr(QStringLiteral("Кто видит альбом")), 13, 500, true));
    m_visibilityChoice = new QComboBox;
    m_visibilityChoice->setObjectName(QStringLiteral("PostAlbumVisibility"));
    m_visibilityChoice->addItem(l10n::tr(QStringLiteral("Все с доступом к профилю")), QStringLiteral("everyone"));
    m_visibilityChoice->addItem(l10n::tr(QStringLiteral("Подписчики")), QStringLiteral("followers"));
    m_visibilityChoice->addItem(l10n::tr(QStringLiteral("Только я")), QStringLiteral("self"));
    // findData() gives -1 for a value that is not in the list, and the box then shows the first
    // choice. The signal is connected after this, so m_visibility keeps its value until the choice
    // is changed.
    m_visibilityChoice->setCurrentIndex(std::max(0, m_visibilityChoice->findData(m_visibility)));
    styleChoiceBox(m_visibilityChoice, body, ChoiceBoxOn::page);
    connect(m_visibilityChoice, &QComboBox::currentIndexChanged, this,
            [this] { m_visibility = m_visibilityChoice->currentData().toString(); });
    column->addWidget(m_visibilityChoice);
    m_add = new VelminaFilledButton(m_kind == QLatin1String("photo") ? l10n::tr(QStringLiteral("Добавить фотографии"))
                                                                     : l10n::tr(QStringLiteral("Добавить видео")),
                                    [this] { upload(); }, postSymbolIcon(PostSymbol::imagePlus));
    m_add->setObjectName(QStringLiteral("PostAlbumAdd"));
    column->addWidget(m_add);
    column->addWidget(bodyTextLabel(
        l10n::tr(QStringLiteral("До 200 файлов в альбоме. Добавляйте до 40 за один раз; после сохранения можно добавить ещё.")),
        12, 400, true, true));
    auto *items = new QWidget;
    m_rows = new QVBoxLayout(items);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(6);
    column->addWidget(items);
    column->addStretch(1);
    QScrollArea *scroll = makePageScrollArea();
    scroll->setWidget(centredColumnHolder(body, kAlbumColumnWidth));
    body->setAutoFillBackground(false);
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(new VelminaPageScaffold(bar, scroll));
    rebuild();
}

void PostAlbumEditor::rebuild()
{
    m_bar->setVisible(m_busy);
    m_errorLabel->setVisible(m_error.has_value());
    m_errorLabel->setText(m_error.value_or(QString()));
    m_save->setEnabled(!m_busy);
    m_add->setEnabled(!m_busy);
    m_visibilityChoice->setEnabled(!m_busy);
    clearAlbumRows(m_rows, nullptr);
    for (std::size_t i = 0; i < m_media.size(); ++i) {
        const Json &item = m_media[i];
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("PostAlbumEditorItem"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        QWidget *leading = nullptr;
        if (isAlbumPhoto(item)) {
            auto *image = new PostPrivateImage(m_api, idToString(field(item, "id")), PostImageFit::cover, false);
            image->setCornerRadius(8);
            leading = image;
        } else {
            leading = new AlbumGlyphTile(albumPlayIcon(), 22, 8);
        }
        leading->setFixedSize(48, 48);
        line->addWidget(leading);
        QLabel *name = bodyTextLabel(readText(item, {"name"}), 14, 400, false);
        // A long file name must not widen the page: with an ignored size hint the label takes what
        // is left and the rest is cut.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        line->addWidget(name, 1);
        QToolButton *remove = makeThemedIconButton(postSymbolIcon(PostSymbol::x), 20, l10n::tr(QStringLiteral("Убрать из альбома")));
        remove->setObjectName(QStringLiteral("PostAlbumRemoveItem"));
        remove->setEnabled(!m_busy);
        // The row knows its index alone. That holds because each change to m_media is followed by
        // rebuild(), which numbers the rows again.
        connect(remove, &QToolButton::clicked, this, [this, i] { removeItem(static_cast<int>(i)); });
        line->addWidget(remove);
        m_rows->addWidget(row);
    }
}

void PostAlbumEditor::removeItem(int index)
{
    if (m_busy || index < 0 || index >= static_cast<int>(m_media.size()))
        return;
    m_media.erase(m_media.begin() + index);
    rebuild();
}

// Lets the person pick files, checks the counts, then uploads the files and adds them to the
// form's list. Without a pickFiles function the button does nothing. The album gets the new files
// when it is saved.
void PostAlbumEditor::upload()
{
    if (m_busy || !m_deps.pickFiles)
        return;
    const QStringList extensions = m_kind == QLatin1String("photo")
                                       ? QStringList{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("webp")}
                                       : QStringList{QStringLiteral("mp4"), QStringLiteral("webm"), QStringLiteral("mov")};
    spawnDetached([](QPointer<PostAlbumEditor> self, PostsApi api, PostsDeps deps, QStringList extensions) -> QCoro::Task<> {
        auto picking = deps.pickFiles(self, extensions);
        const std::optional<std::vector<PickedFile>> picked = co_await std::move(picking);
        if (!self || !picked || picked->empty())
            co_return;
        // The limits hold before a byte is read.
        if (picked->size() > static_cast<std::size_t>(PostsAlbumsScreen::kPickLimit)) {
            showPostsSnack(self, l10n::tr(QStringLiteral("Добавьте до 40 файлов, сохраните альбом и продолжите загрузку")));
            co_return;
        }
        // The whole choice is refused, not just the surplus: with a limit of 200 and 190 files in
        // the form, picking 15 adds none.
        if (picked->size() + self->m_media.size() > static_cast<std::size_t>(PostsAlbumsScreen::kAlbumLimit)) {
            showPostsSnack(self, l10n::tr(QStringLiteral("До 200 файлов")));
            co_return;
        }
        // Checked a second time, because a save or another upload may have started while the
        // picker was open.
        if (self->m_busy)
            co_return;
        self->m_busy = true;
        self->rebuild();
        try {
            // One file after another, in the order picked. Each is added to the list and shown as
            // soon as it is up, so if the third of five fails, the first two stay and the last two
            // are not tried.
            for (const PickedFile &file : *picked) {
                const QByteArray bytes = co_await readUploadBytes(albumUploadOf(file));
                if (!self)
                    co_return;
                Json media = co_await api.uploadMedia(bytes, file.name);
                if (!self)
                    co_return;
                self->m_media.push_back(postsMap(media));
                self->rebuild();
            }
        } catch (...) {
            if (self)
                self->m_error = postsErrorText(std::current_exception());
        }
        if (!self)
            co_return;
        self->m_busy = false;
        self->rebuild();
    }(this, m_api, m_deps, extensions));
}

void PostAlbumEditor::save()
{
    if (m_busy)
        return;
    // A title of spaces alone counts as missing; it is refused here without a request.
    if (m_title->text().trimmed().isEmpty()) {
        m_error = l10n::tr(QStringLiteral("Укажите название"));
        rebuild();
        return;
    }
    m_busy = true;
    rebuild();
    Json body = Json::object();
    body["title"] = m_title->text().toStdString();
    body["kind"] = m_kind.toStdString();
    body["visibility"] = m_visibility.toStdString();
    Json ids = Json::array();
    for (const Json &item : m_media)
        ids.push_back(idToString(field(item, "id")).toStdString());
    body["media"] = ids;
    PostsPath path{{QStringLiteral("albums")}, {}};
    QByteArray method = "POST";
    // A new album is POSTed to albums; for an album that has the id 7 this becomes a PATCH to
    // albums/7, along with the revision the form was opened with, or null if there was none.
    if (m_album) {
        path.segments.append(idToString(field(*m_album, "id")));
        method = "PATCH";
        body["expectedRevision"] = field(*m_album, "revision") ? *field(*m_album, "revision") : Json(nullptr);
    }
    spawnDetached([](QPointer<PostAlbumEditor> self, PostsApi api, QByteArray method, PostsPath path, Json body) -> QCoro::Task<> {
        const PostsOutcome outcome = co_await requestOrFailure(api, method, path, body);
        if (!self)
            co_return;
        self->m_busy = false;
        // On success the page closes and the screen that pushed it loads again. On failure it
        // stays open with the entered data, so the person can try once more.
        if (!outcome.failure) {
            Navigator::popPageOf(self);
            co_return;
        }
        self->m_error = outcome.failure;
        self->rebuild();
    }(this, m_api, method, std::move(path), std::move(body)));
}

} // namespace velmina
