/*
 * Fetches the media of one chat, sorts it by kind and shows the chosen kind as a painted grid
 * under a row of chips. load() fills m_items, regroup() derives m_byKind from it as lists of
 * indexes, and rebuild() then shows either one status page or the chips with the grid. A cell's
 * number in the grid is a position in the current kind's list, and itemAt() turns it into an item.
 * The coroutines that open, delete and load hold m_alive weakly and test it after a wait before
 * they touch the screen again. WaitGuard and StaleAnswer keep an answer that belongs to an earlier
 * session out of the list.
 */
#include "ui/chat_info/chat_media_screen.h"

#include "config/media_urls.h"
#include "l10n/tr.h"
#include "models/message.h"
#include "services/media_memory_caches.h"
#include "services/media_services.h"
#include "state/app_state.h"
#include "state/media/media_state.h"
#include "state/sending/sending_state.h"
#include "state/wait_guard.h"
#include "storage/indexed_message_store.h"
#include "theme/media_settings.h"
#include "theme/velmina_colors.h"
#include "ui/widgets/layout_utils.h"
#include "ui/bubbles/app_state_bubble_actions.h"
#include "ui/bubbles/file_viewer_app_hooks.h"
#include "ui/composer/viewer_forwarding.h"
#include "ui/layout/adaptive_layout.h"
#include "ui/layout/chat_open_requests.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/file_viewer_screen.h"
#include "ui/widgets/media_gallery_panels.h"
#include "ui/widgets/network_picture_source.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"
#include "utils/message_read_cursor.h"

#include <QtCore/QUrl>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStackedLayout>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>
#include <cmath>

namespace velmina {

namespace {

// The chips in one row that the wheel scrolls sideways.
class ChipStripScroll : public QScrollArea {
protected:
    void wheelEvent(QWheelEvent *event) override
    {
        // A wheel that reports no sideways movement has its vertical one used instead. The sign is
        // turned round because the angle is negative when the wheel goes down: one usual notch of
        // -120 moves the strip 120 to the right. The scroll bar limits the value to its range.
        const QPoint delta = event->angleDelta();
        QScrollBar *bar = horizontalScrollBar();
        bar->setValue(bar->value() - (delta.x() != 0 ? delta.x() : delta.y()));
        // Accepted even at the end of the strip, so the event does not travel on to the parent.
        event->accept();
    }
};

} // namespace

// The grid of the selected kind, painted: taps open, a held press or the
// secondary button shows the actions.
class MediaGridView : public QWidget {
public:
    static constexpr Duration kLongPress = std::chrono::milliseconds(500);

    MediaGridView(ChatMediaScreen *screen, QWidget *parent) : QWidget(parent), m_screen(screen)
    {
        setObjectName(QStringLiteral("chat-media-grid"));
        setAttribute(Qt::WA_Hover);
    }
    void relayout()
    {
        // operator[] adds an empty list for a kind that has no items, which yields no cells
        // instead of an error. The cells follow the order of this list, so this has to run again
        // after m_kind, m_byKind or the width changes.
        const std::vector<int> &list = m_screen->m_byKind[m_screen->m_kind];
        m_cells = layoutMediaGrid(qsizetype(list.size()), width(), textScaleOf(this), m_screen->m_kind);
        const double bottom = m_cells.empty() ? 0 : m_cells.back().bottom() + 8;
        // The cells are painted and not child widgets, so nothing else tells the scroll area how
        // tall the content is. Rounding up keeps the last row whole: a bottom of 328.4 gives 329.
        setMinimumHeight(int(std::ceil(bottom)));
        update();
    }
    const std::vector<QRectF> &cells() const { return m_cells; }
    int hit(QPointF at) const
    {
        for (std::size_t i = 0; i < m_cells.size(); ++i)
            if (m_cells[i].contains(at))
                return int(i);
        // The gaps between cells end here too, and the mouse handlers take -1 as "no cell".
        return -1;
    }

protected:
    void resizeEvent(QResizeEvent *) override { relayout(); }
    void mousePressEvent(QMouseEvent *event) override
    {
        m_pressed = hit(event->position());
        m_held = false;
        if (m_pressed < 0)
            return;
        if (event->button() == Qt::RightButton) {
            // m_pressed is cleared in the same step, so the release that follows finds no pressed
            // cell and opens nothing.
            spawnDetached(m_screen->showActions(std::exchange(m_pressed, -1)));
            return;
        }
        const int pressed = m_pressed;
        m_hold = m_screen->m_deps.state.clock().singleShot(kLongPress, [this, pressed] {
            // The cell is compared with the one pressed at the start, so the actions do not appear
            // once the press has ended or moved on to another cell.
            if (m_pressed != pressed)
                return;
            // Set before the sheet is started, so that letting go afterwards does not also open
            // the item.
            m_held = true;
            spawnDetached(m_screen->showActions(pressed));
        });
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        m_hold.reset();
        const int pressed = std::exchange(m_pressed, -1);
        // A tap counts only if it is a left press that was not held and ends on the cell where it
        // began. Sliding off a cell before letting go therefore cancels it.
        if (event->button() != Qt::LeftButton || m_held || pressed < 0 || hit(event->position()) != pressed)
            return;
        spawnDetached(m_screen->openItem(pressed));
    }
    void paintEvent(QPaintEvent *event) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const VelminaColors &colors = VelminaColors::of(this);
        const QString &kind = m_screen->m_kind;
        const std::vector<int> &list = m_screen->m_byKind[kind];
        // Both sizes are checked because the lists can shrink before the cells are laid out again:
        // when the last item goes, rebuild() shows a status page and returns before relayout().
        for (std::size_t i = 0; i < m_cells.size() && i < list.size(); ++i) {
            const QRectF &cell = m_cells[i];
            if (!cell.intersects(event->rect()))
                continue;
            const Json &item = m_screen->m_items[std::size_t(list[i])];
            if (kind == u"photo") {
                QPainterPath clip;
                clip.addRoundedRect(cell, 16, 16);
                p.save();
                p.setClipPath(clip);
                p.fillRect(cell, colors.raised());
                const QString source = m_screen->mediaSource(item);
                // The picture is requested at the size in device pixels, so a cell 180 wide on a
                // screen with a ratio of 1.5 asks for 270. The limits keep the request between 1
                // and 2048.
                const int pixels = std::clamp(int(std::ceil(cell.width() * devicePixelRatioF())), 1, 2048);
                PictureSource::State state;
                if (!source.isEmpty() && m_screen->m_pictures)
                    state = m_screen->m_pictures->boxState(source, pixels,
                                                           (cell.size() * devicePixelRatioF()).toSize(),
                                                           PictureSource::Fit::cover);
                if (!state.image.isNull()) {
                    // The picture fills the cell and is centred: one of 400 x 200 in a cell of 100
                    // x 100 is scaled to 200 x 100, and the 50 px left over on either side are cut
                    // off by the clip.
                    const QSizeF size = QSizeF(state.image.size()).scaled(cell.size(), Qt::KeepAspectRatioByExpanding);
                    p.setRenderHint(QPainter::SmoothPixmapTransform);
                    p.drawImage(QRectF(cell.center() - QPointF(size.width() / 2, size.height() / 2), size), state.image);
                } else {
                    // A picture that failed or was refused gets another icon than one that has
                    // simply not arrived. When it does arrive, the source's changed signal
                    // repaints the grid.
                    const bool broken = state.phase == PictureSource::State::Phase::failed
                                        || state.phase == PictureSource::State::Phase::refused;
                    VelminaIcons::paint(p, QRectF(cell.center().x() - 14, cell.center().y() - 14, 28, 28),
                                        broken ? hugeIcon(0xF34C) : hugeIcon(0xF4C0), colors.mutedText());
                }
                // Takes the rounded clip off again; without this the next cells would be cut to
                // the shape of this one.
                p.restore();
                continue;
            }
            const QString duration = readText(item, {"duration"});
            if (kind == u"video")
                paintMediaMetadataTile(p, cell, mediaKindIcon(kind), duration, true, this);
            else if (kind == u"voice")
                paintMediaMetadataTile(p, cell, mediaKindIcon(kind), duration, false, this);
            else if (kind == u"video_note")
                paintMediaMetadataTile(p, cell, mediaKindIcon(kind), QString(), false, this);
            else
                paintMediaMetadataTile(p, cell, mediaKindIcon(kind), mediaItemName(item, l10n::tr(QStringLiteral("Файл"))),
                                       false, this);
        }
    }

private:
    ChatMediaScreen *m_screen;
    std::vector<QRectF> m_cells;
    // The cell under the current press, or -1 when there is none.
    int m_pressed = -1;
    // True once the long press has fired, until the next press.
    bool m_held = false;
    Timer m_hold;
};

ChatMediaScreen::ChatMediaScreen(Deps deps, QString chatId, QString title, QWidget *parent)
    : NavigatorPage(parent)
    , m_deps(std::move(deps))
    , m_chatId(std::move(chatId))
    , m_title(std::move(title))
{
    setObjectName(QStringLiteral("ChatMediaScreen"));
    AppState &state = m_deps.state;
    m_pictures = m_deps.pictures;
    if (!m_pictures)
        m_pictures = NetworkPictureSource::forAccount(state, this);
    // The connection is made before the grid is built further down, hence the test for m_grid.
    connect(m_pictures, &PictureSource::changed, this, [this] {
        if (m_grid)
            m_grid->update();
    });
    m_actions = std::make_unique<AppStateBubbleActions>(state, this);
    m_actions->setDownloadOrigin(m_chatId, m_title);

    m_refresh = makeThemedIconButton(hugeIcon(0xF130), 22, l10n::tr(QStringLiteral("Обновить медиа")));
    m_refresh->setObjectName(QStringLiteral("chat-media-refresh"));
    connect(m_refresh, &QToolButton::clicked, this, [this] { spawnDetached(load()); });
    auto *back = makePageBackButton(this, QStringLiteral("chat-media-back"));
    QWidget *bar = reinterpret_cast<QWidget *>(makeSecondaryScreenAppBar(
        l10n::trFormat(QStringLiteral("Медиа · {0}"), {m_title}), {m_refresh}, back));

    m_body = new QWidget;
    m_stack = new QStackedLayout(m_body);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_chipStrip = new QWidget;
    m_chipStrip->setObjectName(QStringLiteral("chat-media-chips"));
    m_chips = new QHBoxLayout(m_chipStrip);
    m_chips->setContentsMargins(8, 8, 8, 8);
    m_chips->setSpacing(8);
    auto *chipScroll = new ChipStripScroll;
    chipScroll->setWidget(m_chipStrip);
    chipScroll->setWidgetResizable(true);
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Computed once, from 14 px text at the scale in force when the screen is made.
    chipScroll->setFixedHeight(int(mediaTabsHeight(14 * textScaleOf(this))));
    chipScroll->setStyleSheet(QStringLiteral("background: transparent;"));
    column->addWidget(chipScroll);
    m_scroll = new QScrollArea;
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setStyleSheet(QStringLiteral("background: transparent;"));
    auto *gridHolder = new QWidget;
    auto *gridColumn = new QVBoxLayout(gridHolder);
    gridColumn->setContentsMargins(0, 0, 0, 0);
    // The grid and the "nothing of this kind" block share one column, and rebuild() shows one of
    // the two. The stretch after them keeps the visible one at the top.
    m_grid = new MediaGridView(this, gridHolder);
    gridColumn->addWidget(m_grid);
    m_empty = makeListStateBlock(hugeIcon(0xF4C0), l10n::tr(QStringLiteral("Нет элементов в этой категории")));
    gridColumn->addWidget(m_empty);
    gridColumn->addStretch(1);
    m_scroll->setWidget(gridHolder);
    column->addWidget(m_scroll, 1);
    // This must be the first page of the stack: rebuild() returns to it by index 0, and the status
    // pages are added behind it.
    m_stack->addWidget(new VelminaContentFrame(content, 1120));
    auto *page = new VelminaPageScaffold(bar, m_body);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(page);
    rebuild();
    // Comes last because the task runs at once up to its first wait, and on that stretch load()
    // already calls rebuild(), which needs the refresh button, the stack and the body to exist.
    spawnDetached(load());
}

ChatMediaScreen::~ChatMediaScreen() { *m_alive = false; }

QWidget *ChatMediaScreen::grid() const { return m_grid; }

std::vector<QRectF> ChatMediaScreen::cells() const { return static_cast<MediaGridView *>(m_grid)->cells(); }

int ChatMediaScreen::columns() const
{
    // The result follows the grid's present width less 16 px. The floor of 1 covers a grid that
    // has not been given a real width yet.
    return mediaGridColumns(std::max(1.0, double(m_grid->width()) - 16), textScaleOf(this));
}

QWidget *ChatMediaScreen::chip(const QString &kind) const
{
    // Finds the chip by the object name that rebuild() gives it. The result is null if no chip of
    // that name exists, for example before the first list has arrived.
    return m_chipStrip->findChild<QWidget *>(QStringLiteral("chat-media-chip-") + kind);
}

qsizetype ChatMediaScreen::countOf(const QString &kind) const
{
    const auto found = m_byKind.find(kind);
    return found == m_byKind.end() ? 0 : qsizetype(found->second.size());
}

void ChatMediaScreen::selectKind(const QString &kind)
{
    // The kind is not checked: one without items leads to the empty block, since countOf() gives 0
    // for it.
    m_kind = kind;
    rebuild();
}

// m_byKind holds indexes into m_items, so this has to follow every change of m_items before
// anything is drawn or looked up. Old indexes would name other items or run past the end.
void ChatMediaScreen::regroup() { m_byKind = groupMediaByKind(m_items); }

// The pointer leads into m_items and is good only until that list changes. A position outside the
// current kind's list gives null.
const Json *ChatMediaScreen::itemAt(int position) const
{
    const auto found = m_byKind.find(m_kind);
    if (found == m_byKind.end() || position < 0 || position >= int(found->second.size()))
        return nullptr;
    return &m_items[std::size_t(found->second[std::size_t(position)])];
}

std::optional<QString> ChatMediaScreen::ownLocalPath(const Json &item) const
{
    const QString path = readText(item, {"localFilePath"}).trimmed();
    if (path.isEmpty())
        return std::nullopt;
    // Only this client's own record of the message may name a local file:
    // the list comes from the wire, and a path there is never followed.
    const QString id = mediaItemMessageId(item);
    const MessagePtr own = id.isEmpty() ? nullptr : m_deps.state.messageStore().byId(id);
    if (!own || !own->madeLocally || own->localFilePath.value_or(QString()).trimmed() != path)
        return std::nullopt;
    // Applied even to the client's own record: on Windows a path that starts with two slashes
    // names a network share, so opening it would reach out to another machine.
    if (path.startsWith(u"\\\\") || path.startsWith(u"//") || path.contains(u'\0'))
        return std::nullopt;
    return path;
}

// The address a picture or viewer is given: this client's own file if it is available, otherwise
// the item's "fileUrl". An empty result means there is nothing to show, and the painter then draws
// an icon.
QString ChatMediaScreen::mediaSource(const Json &item) const
{
    if (const std::optional<QString> path = ownLocalPath(item);
        path && m_deps.state.mediaServices().localSources().isAvailable(*path))
        return QUrl::fromLocalFile(*path).toString();
    const QString url = readText(item, {"fileUrl"});
    // A local address from the wire is never a source.
    if (url.startsWith(u"file:", Qt::CaseInsensitive) || url.startsWith(u"\\\\"))
        return {};
    return url;
}

QCoro::Task<> ChatMediaScreen::load()
{
    // One load at a time: the constructor, the refresh button and the retry button all lead here,
    // and a second call during a wait returns at once.
    if (m_loadInFlight)
        co_return;
    m_loadInFlight = true;
    m_loading = true;
    m_error.reset();
    rebuild();
    // This copy lives in the coroutine and not in the screen, so it can still be asked after the
    // screen is gone. From a wait on, no member may be touched before the test.
    const std::weak_ptr<bool> alive = m_alive;
    AppState &state = m_deps.state;
    const WaitGuard guard(state);
    try {
        auto loading = state.media().loadChatMedia(m_chatId);
        std::vector<Json> answer = co_await std::move(loading);
        if (alive.expired())
            co_return;
        std::vector<Json> items;
        // Entries that are not maps are dropped here, so the grouping and the grid work on maps
        // alone.
        for (Json &entry : answer)
            if (entry.is_object())
                items.push_back(std::move(entry));
        QStringList paths;
        for (const Json &item : items)
            if (const std::optional<QString> path = ownLocalPath(item))
                paths << *path;
        // Done before the items are put in place, because mediaSource() asks the same local
        // sources whether a path is available as soon as the grid paints.
        auto refreshing = state.mediaServices().localSources().refresh(paths, true);
        co_await std::move(refreshing);
        if (alive.expired())
            co_return;
        // The guard was taken before both waits, so a list fetched for a session that has since
        // changed is not put in place. Items and groups change together, with no wait between
        // them.
        if (guard.holds()) {
            m_items = std::move(items);
            regroup();
            m_loading = false;
        }
    } catch (const StaleAnswer &) {
        // Another session's answer: no error for this one.
        if (alive.expired())
            co_return;
    } catch (const std::exception &) {
        if (alive.expired())
            co_return;
        m_loading = false;
        m_error = l10n::tr(QStringLiteral("Не удалось загрузить медиа"));
    }
    m_loadInFlight = false;
    rebuild();
}

void ChatMediaScreen::rebuild()
{
    // One state is shown at a time, in this order: loading, error, no media at all, grid. A reload
    // thus covers the present grid until it ends, and a failed one shows the error even though the
    // earlier items are still held.
    m_refresh->setEnabled(!m_loading);
    if (m_status) {
        m_stack->removeWidget(m_status);
        // Deleted later and not at once, because this can run inside the status page's own retry
        // button: its callback starts load(), which calls rebuild() straight away.
        m_status->deleteLater();
        m_status = nullptr;
    }
    if (m_loading) {
        m_status = new VelminaLoadState(l10n::tr(QStringLiteral("Загружаем медиа")), {}, true);
    } else if (m_error) {
        m_status = new VelminaLoadState(*m_error, l10n::tr(QStringLiteral("Проверьте соединение и попробуйте ещё раз.")),
                                        false, [this] { spawnDetached(load()); });
    } else if (m_items.empty()) {
        m_status = makeListStatePage(hugeIcon(0xF4C0), l10n::tr(QStringLiteral("Нет медиа в этом чате")));
    }
    if (m_status) {
        m_status->setObjectName(QStringLiteral("chat-media-status"));
        m_stack->addWidget(m_status);
        m_stack->setCurrentWidget(m_status);
        return;
    }
    m_stack->setCurrentIndex(0);
    // A click on a chip comes here through selectKind(), so one of the chips being cleared may
    // still be in the middle of its own click.
    clearLayoutLater(m_chips);
    for (const QString &kind : mediaKinds()) {
        auto *chip = new MediaGalleryCategoryChip(mediaKindChipLabel(kind, countOf(kind)), kind == m_kind,
                                                  [this, kind] { selectKind(kind); });
        chip->setObjectName(QStringLiteral("chat-media-chip-") + kind);
        m_chips->addWidget(chip);
    }
    m_chips->addStretch(1);
    // Other kinds have items at this point, so the chips stay in place and only the area below
    // them changes to the empty block.
    const bool empty = countOf(m_kind) == 0;
    m_grid->setVisible(!empty);
    m_empty->setVisible(empty);
    static_cast<MediaGridView *>(m_grid)->relayout();
}

QCoro::Task<> ChatMediaScreen::openItem(int position)
{
    const Json *found = itemAt(position);
    // m_opening is set before the first wait, so a second tap while a viewer is being prepared or
    // shown has no effect.
    if (m_opening || !found)
        co_return;
    m_opening = true;
    // Item and kind are copied because a load or a click on another chip can change both during
    // the wait.
    const Json item = *found;
    const QString kind = m_kind;
    const std::weak_ptr<bool> alive = m_alive;
    const std::optional<QString> own = ownLocalPath(item);
    auto checking = m_deps.state.mediaServices().localSources().existingPath(own.value_or(QString()));
    const std::optional<QString> existing = co_await std::move(checking);
    if (alive.expired())
        co_return;
    QString source = existing ? QUrl::fromLocalFile(*existing).toString() : mediaSource(item);
    // mediaSource() may still answer with a local path that the check just found missing. Such a
    // source is emptied and not handed to the viewer.
    if (source.startsWith(u"file:", Qt::CaseInsensitive) && !existing)
        source.clear();
    const QString name = mediaItemName(item, l10n::tr(QStringLiteral("Медиа")));
    const QString messageId = mediaItemMessageId(item);
    std::optional<qint64> size;
    // Taken only from a JSON integer; a size written as text or as a fraction leaves it unknown.
    if (const Json *value = field(item, "size"); value && value->is_number_integer())
        size = value->get<qint64>();
    ++m_viewersOpened;
    if (kind == u"video") {
        // Videos play in their own page (it fetches a playback copy).
        m_actions->openVideoViewer({.chatId = m_chatId, .chatTitle = m_title, .mediaSource = source,
                                    .fileName = name, .sizeBytes = size});
        // This viewer is not waited for, so the block on further taps ends here and not when the
        // video is closed.
        m_opening = false;
        co_return;
    }
    FileViewerScreen::Options options{.title = name,
                                      .kind = kind == u"photo" ? QStringLiteral("image") : QStringLiteral("file"),
                                      .size = size,
                                      .url = source};
    const std::vector<int> &list = m_byKind[kind];
    // One photo alone opens without a gallery. Addresses and names are appended in pairs, so one
    // index fits both lists.
    if (kind == u"photo" && list.size() >= 2) {
        for (int index : list) {
            options.galleryUrls << mediaSource(m_items[std::size_t(index)]);
            options.galleryNames << mediaItemName(m_items[std::size_t(index)], l10n::tr(QStringLiteral("Медиа")));
        }
        options.index = std::max(0, int(std::find(list.begin(), list.end(),
                                                  int(found - m_items.data())) - list.begin()));
        if (options.index >= int(list.size()))
            options.index = 0;
    }
    if (const Json *message = field(item, "message"); message && message->is_object())
        options.message = *message;
    // The callback below is built before the viewer exists. It therefore shares this holder, which
    // is filled once the viewer has been made, and the QPointer inside turns null if the viewer
    // goes first.
    const auto viewerRef = std::make_shared<QPointer<FileViewerScreen>>();
    if (!messageId.isEmpty())
        options.showInChat = [this, messageId, viewerRef, alive] {
            if (alive.expired())
                return;
            // Looked up while the viewer is still open; the viewer is then closed before the chat
            // is asked to go to the message.
            ChatOpenRequests *requests = ChatOpenRequests::of(this);
            if (*viewerRef)
                (*viewerRef)->close();
            if (requests)
                requests->open({.chatId = m_chatId, .title = m_title, .messageId = messageId});
        };
    auto *viewer = new FileViewerScreen(std::move(options), m_deps.state.clock());
    *viewerRef = viewer;
    const QPointer<FileViewerScreen> shown(viewer);
    // The forward hook holds the state and a guarded pointer to the viewer instead of the screen,
    // so it does not depend on the screen still being there.
    AppState *state = &m_deps.state;
    viewer->setHooks(fileViewerAppHooks(m_deps.state, viewer, DownloadOrigin{m_chatId, m_title},
                                        [shown, state](Json message) -> QCoro::Task<> {
                                            if (shown)
                                                co_await forwardFromViewer(shown.data(), *state, std::move(message));
                                        }));
    viewer->setPicture(m_pictures.data());
    try {
        co_await showFileViewer(this, viewer);
    } catch (...) {
    }
    if (!alive.expired())
        m_opening = false;
}

QCoro::Task<> ChatMediaScreen::showActions(int position)
{
    const Json *found = itemAt(position);
    if (!found)
        co_return;
    // From here on the work goes by message id. The position would be unreliable after the waits,
    // since the list may have changed by then. An item without an id has no actions.
    const QString messageId = mediaItemMessageId(*found);
    if (messageId.isEmpty())
        co_return;
    const std::weak_ptr<bool> alive = m_alive;
    const bool notes = isLocalNotesChatId(m_chatId);
    // The same text is given to the sheet and compared with its answer below, so the sheet and
    // this function agree on which deletion is offered.
    const QString deleteValue = notes ? QStringLiteral("delete_for_me") : QStringLiteral("delete_for_everyone");
    QWidget *sheet = makeMediaGalleryActionSheet(
        notes ? l10n::tr(QStringLiteral("Удалить у меня")) : l10n::tr(QStringLiteral("Удалить у всех")), deleteValue);
    const std::optional<QVariant> chosen =
        co_await showAdaptiveModalSheet(this, sheet, {.backgroundColor = QColor(Qt::transparent)});
    if (alive.expired() || !chosen)
        co_return;
    const QString value = chosen->toString();
    if (value == u"show_in_chat") {
        if (ChatOpenRequests *requests = ChatOpenRequests::of(this))
            requests->open({.chatId = m_chatId, .title = m_title, .messageId = messageId});
        co_return;
    }
    if (value != deleteValue || m_busy.contains(messageId))
        co_return;
    // Marks the message as being deleted, so a second request for it stops at the test above.
    // Every way out that leaves the screen alive has to take the id out again, or the item could
    // not be deleted later.
    m_busy.insert(messageId);
    const bool forEveryone = value == u"delete_for_everyone";
    QWidget *question = makeMediaGalleryDeleteDialog(
        forEveryone ? l10n::tr(QStringLiteral("Медиа-сообщение будет удалено у всех участников чата."))
                    : l10n::tr(QStringLiteral("Медиа-сообщение будет удалено только у вас.")));
    std::optional<QVariant> confirmed;
    if (OverlayHost *host = OverlayHost::of(this))
        confirmed = co_await host->showDialog(question);
    else
        delete question;
    if (alive.expired())
        co_return;
    if (confirmed && confirmed->toBool()) {
        const WaitGuard guard(m_deps.state);
        QString failure;
        try {
            auto cancelling = m_deps.state.sending().cancelSend(messageId, m_chatId, forEveryone);
            const std::optional<QString> error = co_await std::move(cancelling);
            if (alive.expired())
                co_return;
            if (!error && guard.holds()) {
                // Removes every item that belongs to the message, so one with several pictures
                // disappears as a whole. Erasing moves the later items forward (after item 1 goes,
                // item 2 becomes item 1), which is why regroup() must come before rebuild().
                std::erase_if(m_items, [&](const Json &item) { return mediaItemMessageId(item) == messageId; });
                regroup();
                rebuild();
            }
            // An empty text stands for success from here on and selects the message shown below.
            failure = error.value_or(QString());
        } catch (const StaleAnswer &) {
            // The account moved on meanwhile: nothing to tell.
            if (alive.expired())
                co_return;
            m_busy.remove(messageId);
            co_return;
        } catch (const std::exception &) {
            if (alive.expired())
                co_return;
            failure = l10n::tr(QStringLiteral("Не удалось удалить медиа. Повторите попытку."));
        }
        if (OverlayHost *host = OverlayHost::of(this))
            host->showSnack(failure.isEmpty() ? l10n::tr(QStringLiteral("Медиа удалено")) : failure);
    }
    m_busy.remove(messageId);
}

void openChatMediaScreen(QWidget *context, AppState &state, const QString &chatId, const QString &title)
{
    // Created without a parent, and its constructor already starts loading. It then belongs to the
    // panel, or is deleted below if the context has gone.
    auto *page = new ChatMediaScreen({.state = state}, chatId, title);
    // The lambda captures nothing and takes both pointers as arguments: arguments are copied into
    // the coroutine, while captures would vanish with the temporary lambda at the first wait.
    spawnDetached([](QPointer<QWidget> context, QWidget *page) -> QCoro::Task<> {
        if (context)
            (void)co_await openInRightPanel(context, page);
        else
            delete page;
    }(context, page));
}

} // namespace velmina
