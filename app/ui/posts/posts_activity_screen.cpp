/*
 * Lists a person's notices and acts on them. Pages come in through load(): it requests one,
 * takePage() stores its items, cursor and unread count, appendTiles() draws the new items, and
 * refresh() brings the summary, chips and buttons into line with the fields. Opening a notice,
 * answering a follow request and marking everything read send a request of their own first and,
 * once it succeeds, finish with load(true). The coroutines watch the page through a QPointer and
 * look at it again after waiting, because it may be closed while a request runs.
 */
#include "ui/posts/posts_activity_screen.h"

#include "l10n/tr.h"
#include "services/posts/posts_notices.h"
#include "services/posts/posts_values.h"
#include "state/app_state.h"
#include "theme/theme_scope.h"
#include "theme/velmina_theme.h"
#include "ui/glass/glass_app_bar.h"
#include "ui/posts/post_detail_screen.h"
#include "ui/posts/post_glyphs.h"
#include "ui/posts/posts_design.h"
#include "ui/posts/posts_pages.h"
#include "ui/posts/posts_notifications_screen.h"
#include "ui/posts/posts_people.h"
#include "ui/posts/posts_placeholders.h"
#include "ui/widgets/lines_label.h"
#include "ui/widgets/tab_pull_refresh.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QDateTime>
#include <QtCore/QPointer>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>

namespace velmina {

namespace {

// The label is a key for l10n::tr; the value becomes m_filter and goes into the request path.
struct FilterChip {
    const char *label;
    const char *value;
};
constexpr FilterChip kFilterChips[] = {
    {"Все", ""},           {"Реакции", "like"},        {"Комментарии", "comment"}, {"Ответы", "reply"},
    {"Подписчики", "follow"}, {"Запрос принят", "follow-accepted"}, {"Модерация", "moderation"},
};

// Bodies and paths made outside the coroutines: g++ 12 refuses braced
// lists of their variables inside one.
PostsPath noticePath(const QString &id, const QString &then)
{
    PostsPath path;
    path.segments << QStringLiteral("notifications") << id << then;
    return path;
}

PostsPath followAnswerPath(const QString &id)
{
    PostsPath path;
    path.segments << QStringLiteral("follows") << id << QStringLiteral("respond");
    return path;
}

PostsPath readAllPath()
{
    PostsPath path;
    path.segments << QStringLiteral("notifications") << QStringLiteral("read-all");
    return path;
}

// Local time in ISO form with milliseconds and no zone offset. openItem() writes it as a notice's
// readAt in memory, where it lasts until the next reset replaces the items.
QString localNow()
{
    return QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
}

} // namespace

// ---- one notice

PostsActivityTile::PostsActivityTile(AppState &state, const Json &item, QWidget *parent)
    : QWidget(parent)
    , m_id(readText(item, {"_id"}))
    , m_unread(postsNoticeUnread(item))
{
    setObjectName(QStringLiteral("PostsActivityTile"));
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);
    const Json *actor = readObject(item, {"actorInfo"});
    if (actor) {
        PostsAvatar *avatar = makeSocialAvatar(state, *actor, 22);
        // Clicks on the avatar fall through to the tile, as they do on the labels below, so the
        // whole row opens the notice.
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(avatar, 0, Qt::AlignTop);
    } else {
        auto *icon = PostGlyph::inPrimary(PostSymbol::shield, 26);
        icon->setObjectName(QStringLiteral("PostsActivityNoticeIcon"));
        icon->setFixedSize(44, 44);
        row->addWidget(icon, 0, Qt::AlignTop);
    }
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // The name shows in two lines at most and what was said in four: what
    // lies past them is cut before it is laid out, so that a name or a
    // text of thousands of characters costs a tile no more than a long one.
    constexpr qsizetype kTitleShown = 200;
    constexpr qsizetype kSaidShown = 400;
    const QString name = actor ? readText(*actor, {"name"}) : QString();
    auto *title = new LinesLabel(name.isEmpty() ? l10n::tr(QStringLiteral("Модерация")) : name.left(kTitleShown), 2);
    applyTextStyle(title, bodyTextStyle(14, 600, false));
    title->setObjectName(QStringLiteral("PostsActivityTitle"));
    texts->addWidget(title);
    QString subtitle = readText(item, {"text"});
    // The preview goes on a line of its own under the text, which is why the label below keeps
    // line breaks. The cut to 400 characters falls on the joined string: a text of 390 characters
    // leaves 9 for the preview after the line break.
    const QString preview = notificationPreviewText(field(item, "preview"));
    if (!preview.isEmpty())
        subtitle += QLatin1Char('\n') + preview;
    auto *said = new LinesLabel(subtitle.left(kSaidShown), 4, LinesLabel::Breaks::Kept);
    applyTextStyle(said, bodyTextStyle(13, 400, true));
    said->setObjectName(QStringLiteral("PostsActivitySubtitle"));
    texts->addWidget(said);
    for (QLabel *label : {title, said}) {
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Cut at the bottom, from the first line on.
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    row->addLayout(texts, 1);
}

void PostsActivityTile::paintEvent(QPaintEvent *)
{
    if (!m_unread)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor tint = themeOf(this).scheme.primary;
    tint.setAlphaF(0.08);
    QPainterPath box;
    box.addRoundedRect(QRectF(rect()), 12, 12);
    painter.fillPath(box, tint);
}

void PostsActivityTile::markRead()
{
    m_unread = false;
    update();
}

// Qt sends the release to the widget on which the press landed, even when the pointer has left it,
// so the rect check drops a press dragged off the tile.
void PostsActivityTile::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT opened();
    QWidget::mouseReleaseEvent(event);
}

// ---- the screen

namespace {

// A page of tiles that keeps its height for each width it was asked for
// until its tiles change. The column's layout asks every item again at
// each page appended, at more than one width, and a wrapped label measures
// its text anew at every question; a page box answers from what it kept.
// It holds no layout of its own (the column would ask that layout past
// the box), only the tiles' widget, which it keeps at its own size.
class ActivityPageBox final : public QWidget {
public:
    explicit ActivityPageBox(QWidget *parent) : QWidget(parent), m_tiles(new QWidget(this))
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    QWidget *tiles() const { return m_tiles; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        // Asked for widths 660, 640 and 660 again, it measures the text twice and answers the
        // third time from the map. A box whose tiles have no layout yet answers zero.
        if (const auto kept = m_heights.constFind(width); kept != m_heights.constEnd())
            return *kept;
        const int height = m_tiles->layout() ? m_tiles->layout()->totalHeightForWidth(width) : 0;
        m_heights.insert(width, height);
        return height;
    }
    QSize sizeHint() const override { return m_tiles->sizeHint(); }
    QSize minimumSizeHint() const override { return m_tiles->minimumSizeHint(); }

protected:
    void resizeEvent(QResizeEvent *) override { m_tiles->setGeometry(rect()); }
    bool event(QEvent *event) override
    {
        // The tiles' layout changed (it tells the box so), or the font.
        if (event->type() == QEvent::LayoutRequest || event->type() == QEvent::FontChange
            || event->type() == QEvent::StyleChange) {
            // A change of text or font can alter the height at every width, so the whole map goes,
            // and updateGeometry() makes the column ask again.
            m_heights.clear();
            updateGeometry();
        }
        return QWidget::event(event);
    }

private:
    QWidget *m_tiles;
    mutable QHash<int, int> m_heights;
};

} // namespace


// Makes the fixed widgets once; from then on refresh() changes their text, visibility and enabled
// state, while the tiles come and go. The closing refresh() uses the widgets made above, so it has
// to come after them. load(true) then asks for the first page.
PostsActivityScreen::PostsActivityScreen(const PostsApi &api, PostsActivityOptions options, PostsDeps deps,
                                         QWidget *parent)
    : NavigatorPage(parent)
    , m_api(api)
    , m_options(std::move(options))
    , m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("PostsActivityScreen"));
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("posts-activity-list"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_content = new QWidget;
    m_content->setAutoFillBackground(false);
    // The column stops growing at kColumnWidth and stands in the middle of a wider view: in 1000
    // pixels the side margins leave 980, the column takes 680 and 150 stay free on each side of
    // it.
    m_content->setMaximumWidth(kColumnWidth);
    auto *outer = new QWidget;
    outer->setAutoFillBackground(false);
    auto *centre = new QHBoxLayout(outer);
    centre->setContentsMargins(10, 0, 10, 16);
    centre->addWidget(m_content);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(0, 8, 0, 0);
    column->setSpacing(8);

    auto *summaryRow = new QHBoxLayout;
    m_summary = bodyTextLabel(QString(), 14, 400, true);
    m_summary->setObjectName(QStringLiteral("posts-activity-summary"));
    summaryRow->addWidget(m_summary, 1);
    m_readAll = makePostsTextButton(l10n::tr(QStringLiteral("Прочитать все")), [this] { spawnDetached(markAllRead()); });
    m_readAll->setObjectName(QStringLiteral("posts-activity-read-all"));
    summaryRow->addWidget(m_readAll);
    column->addLayout(summaryRow);

    auto *strip = new QScrollArea;
    strip->setFrameShape(QFrame::NoFrame);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setWidgetResizable(true);
    strip->viewport()->setAutoFillBackground(false);
    auto *chipBox = new QWidget;
    chipBox->setAutoFillBackground(false);
    auto *chips = new QHBoxLayout(chipBox);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(8);
    for (const FilterChip &chip : kFilterChips) {
        QPushButton *button = makePostsChip(l10n::tr(QString::fromUtf8(chip.label)), chipBox);
        button->setObjectName(QStringLiteral("posts-activity-chip"));
        const QString value = QString::fromLatin1(chip.value);
        // refresh() finds the chosen chip by comparing this property with m_filter, so it must
        // hold the same value that the click passes to choose().
        button->setProperty("filter", value);
        connect(button, &QPushButton::clicked, this, [this, value] { choose(value); });
        chips->addWidget(button);
        m_chips << button;
    }
    chips->addStretch(1);
    strip->setWidget(chipBox);
    strip->setFixedHeight(chipBox->sizeHint().height() + 4);
    column->addWidget(strip);

    // Carries the error text and is the retry as well. It loads with reset, so after a failed
    // further page the list starts again from the first one.
    m_errorButton = makePostsTextButton(QString(), [this] { spawnDetached(load(true)); });
    m_errorButton->setObjectName(QStringLiteral("posts-activity-error"));
    column->addWidget(m_errorButton, 0, Qt::AlignHCenter);

    m_itemsBox = new QWidget;
    m_itemsColumn = new QVBoxLayout(m_itemsBox);
    m_itemsColumn->setContentsMargins(0, 0, 0, 0);
    m_itemsColumn->setSpacing(6);
    column->addWidget(m_itemsBox);

    m_spinner = new VelminaSpinner(28, 2.5);
    m_spinner->setObjectName(QStringLiteral("posts-activity-loading"));
    column->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_empty = bodyTextLabel(l10n::tr(QStringLiteral("Новых событий пока нет")), 15, 400, true, true);
    m_empty->setObjectName(QStringLiteral("posts-activity-empty"));
    m_empty->setAlignment(Qt::AlignHCenter);
    column->addWidget(m_empty);
    m_more = makePostsTextButton(l10n::tr(QStringLiteral("Показать ещё")), [this] { spawnDetached(load(false)); });
    m_more->setObjectName(QStringLiteral("posts-activity-more"));
    column->addWidget(m_more, 0, Qt::AlignHCenter);
    column->addStretch(1);
    m_scroll->setWidget(outer);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    GlassAppBar *bar = nullptr;
    if (!m_options.embedded) {
        bar = makeSecondaryScreenAppBar(l10n::tr(QStringLiteral("События")), {}, makePageBackButton(this), this);
        page->addWidget(new VelminaPageScaffold(bar, m_scroll));
    } else {
        page->addWidget(m_scroll);
    }
    // An embedded list has no bar, so the scrolled content is handed over in its place. That
    // dereferences m_scroll->widget(), which is null until setWidget() above has run.
    m_pull = new TabPullRefresh(*this, *m_scroll, bar ? static_cast<QWidget &>(*bar) : *m_scroll->widget(),
                                QStringLiteral("posts-activity-refreshing"), [this] { return load(true); });
    refresh();
    spawnDetached(load(true));
}

void PostsActivityScreen::startRefresh()
{
    spawnDetached(load(true));
}

// Old headers stay among the children until the event loop deletes them, so those that
// clearTiles() marked as gone are left out.
QStringList PostsActivityScreen::headers() const
{
    QStringList shown;
    for (QLabel *label : m_itemsBox->findChildren<QLabel *>(QStringLiteral("posts-activity-date")))
        if (!label->property("gone").toBool())
            shown << label->text();
    return shown;
}

QList<PostsActivityTile *> PostsActivityScreen::tiles() const
{
    QList<PostsActivityTile *> shown;
    for (PostsActivityTile *tile : m_itemsBox->findChildren<PostsActivityTile *>())
        if (!tile->property("gone").toBool())
            shown << tile;
    return shown;
}

void PostsActivityScreen::choose(const QString &filter)
{
    // The running request was built with the old filter; changing m_filter now would show its
    // answer under another chip.
    if (m_loading)
        return;
    m_filter = filter;
    // A click toggles a checkable chip by itself. refresh() sets the marks from m_filter again, so
    // clicking the chosen chip does not leave it unchecked.
    refresh();
    spawnDetached(load(true));
}

// Brings everything but the tiles into line with the fields. Callers change the fields first and
// call it after; it starts no request, so calling it twice changes nothing more.
void PostsActivityScreen::refresh()
{
    m_summary->setText(m_unreadCount < 1 ? l10n::tr(QStringLiteral("Вы всё прочитали"))
                                         : l10n::trFormat(QStringLiteral("Непрочитанных: {0}"), {m_unreadCount}));
    m_readAll->setEnabled(m_unreadCount != 0);
    for (QPushButton *chip : m_chips) {
        chip->setCheckable(true);
        chip->setChecked(chip->property("filter").toString() == m_filter);
        chip->setEnabled(!m_loading);
    }
    m_errorButton->setVisible(m_error.has_value());
    if (m_error)
        m_errorButton->setText(*m_error);
    m_spinner->setVisible(m_loading);
    m_empty->setVisible(!m_loading && m_items.empty() && !m_error);
    m_more->setVisible(m_nextCursor.has_value());
    m_more->setEnabled(!m_loading);
}

void PostsActivityScreen::clearTiles()
{
    // The direct children are the page boxes. deleteLater() leaves them in the widget tree until
    // the event loop runs, so they are hidden at once and marked. headers() and tiles() look at
    // the property of the very widget they found, not of its parents, which is why the descendants
    // get the mark too.
    for (QWidget *old : m_itemsBox->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        old->setProperty("gone", true);
        for (QWidget *inner : old->findChildren<QWidget *>())
            inner->setProperty("gone", true);
        old->hide();
        old->deleteLater();
    }
}

void PostsActivityScreen::appendTiles(std::size_t from)
{
    AppState &state = m_api.appState();
    const auto dateOf = [this](const Json &item) {
        const Json *created = field(item, "createdAt");
        return postsDateLabel(created ? *created : Json(), m_options.zone);
    };
    if (from >= m_items.size())
        return;
    // The page's tiles in a box of their own: the column's layout asks
    // each page box its height, which the box keeps while its tiles stay,
    // instead of measuring every tile's text again at each page.
    auto *page = new ActivityPageBox(m_itemsBox);
    QWidget *pageTiles = page->tiles();
    auto *pageColumn = new QVBoxLayout(pageTiles);
    pageColumn->setContentsMargins(0, 0, 0, 0);
    pageColumn->setSpacing(m_itemsColumn->spacing());
    // Starts from the date of the last item already shown, so a day that runs over a page's end
    // gets no second header. With 24 items shown, the last from 5 March, a 25th from 5 March
    // follows without a header and a 26th from 4 March gets one.
    QString previous = from > 0 ? dateOf(m_items[from - 1]) : QString();
    for (std::size_t i = from; i < m_items.size(); ++i) {
        const Json &item = m_items[i];
        const QString date = dateOf(item);
        if (i == 0 || date != previous) {
            QLabel *header = bodyTextLabel(date, 13, 600, true);
            header->setObjectName(QStringLiteral("posts-activity-date"));
            header->setParent(pageTiles);
            pageColumn->addWidget(header);
        }
        previous = date;
        auto *entry = new QWidget(pageTiles);
        auto *lines = new QVBoxLayout(entry);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(2);
        auto *tile = new PostsActivityTile(state, item);
        // The lambda holds a copy of the item: the reference points into m_items, which a later
        // page may move and a reset clears.
        connect(tile, &PostsActivityTile::opened, this, [this, item] { spawnDetached(openItem(item)); });
        lines->addWidget(tile);
        if (readObject(item, {"followRequest"})) {
            auto *answers = new QHBoxLayout;
            QPushButton *accept = makePostsTextButton(l10n::tr(QStringLiteral("Принять")),
                                                      [this, item] { spawnDetached(respondToFollowRequest(item, true)); });
            accept->setObjectName(QStringLiteral("posts-activity-accept"));
            QPushButton *decline = makePostsTextButton(l10n::tr(QStringLiteral("Отклонить")),
                                                       [this, item] { spawnDetached(respondToFollowRequest(item, false)); });
            decline->setObjectName(QStringLiteral("posts-activity-decline"));
            answers->addWidget(accept, 1);
            answers->addWidget(decline, 1);
            lines->addLayout(answers);
        }
        if (field(item, "decision")) {
            QPushButton *decision = makePostsTextButton(l10n::tr(QStringLiteral("Решение и апелляция")),
                                                        [this] { openPostsNotificationsPage(this, m_api); });
            decision->setObjectName(QStringLiteral("posts-activity-decision"));
            lines->addWidget(decision, 0, Qt::AlignLeft);
        }
        pageColumn->addWidget(entry);
    }
    m_itemsColumn->addWidget(page);
}

// Stores one answer and draws its items. On a reset the old items and tiles go before the count is
// taken, so shown is 0 and appendTiles() draws from the top; otherwise, with 24 items held and 24
// more in the answer, it draws from index 24. The summary and buttons are left as they are: load()
// calls refresh() afterwards.
void PostsActivityScreen::takePage(const Json &answer, bool reset)
{
    if (reset) {
        m_items.clear();
        clearTiles();
    }
    const std::size_t shown = m_items.size();
    const Json *items = field(answer, "items");
    for (Json &item : postsMapList(items ? *items : Json()))
        m_items.push_back(std::move(item));
    m_nextCursor = readOptionalText(answer, {"nextCursor"});
    // A missing or negative count becomes 0, and the cap of 1e9 keeps the cast within int: 3.0
    // gives 3, 5e12 gives 1000000000.
    const std::optional<double> unread = readNumber(answer, {"unreadCount"});
    m_unreadCount = unread && *unread > 0 ? static_cast<int>(std::min(*unread, 1e9)) : 0;
    m_error.reset();
    appendTiles(shown);
}

// Requests one page of the current filter. A call during another load returns at once and is not
// queued. If the request fails, takePage() is not reached, so the items, tiles and cursor stay as
// they were and the error appears beside them.
QCoro::Task<> PostsActivityScreen::load(bool reset)
{
    if (m_loading)
        co_return;
    // Set before the first co_await, so a second call made while this one waits sees it.
    m_loading = true;
    refresh();
    QPointer<PostsActivityScreen> self(this);
    const PostsApi api = m_api;
    const std::optional<QString> before = reset ? std::nullopt : m_nextCursor;
    std::exception_ptr failure;
    try {
        const Json answer = co_await api.request("GET", postsActivityPath(m_filter, before));
        if (!self)
            co_return;
        takePage(answer, reset);
        if (m_options.onUnreadCountChanged)
            m_options.onUnreadCountChanged(m_unreadCount);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        m_error = postsErrorText(failure);
    m_loading = false;
    refresh();
}

// Marks the notice read on the server, then shows its post or its person. If the marking fails,
// nothing opens and a snack tells why. The item comes by value because the tile and the lambda
// that hold the other copy may be gone while this waits.
QCoro::Task<> PostsActivityScreen::openItem(Json item)
{
    QPointer<PostsActivityScreen> self(this);
    const PostsApi api = m_api;
    const QString id = readText(item, {"_id"});
    std::exception_ptr failure;
    try {
        (void)co_await api.request("POST", noticePath(id, QStringLiteral("read")), Json::object());
        if (!self)
            co_return;
        // The item and its tile hold the read state separately, so both are changed; neither waits
        // for the reload.
        for (Json &one : m_items)
            if (readText(one, {"_id"}) == id)
                one["readAt"] = localNow().toStdString();
        for (PostsActivityTile *tile : tiles())
            if (tile->noticeId() == id)
                tile->markRead();
        const Json *post = field(item, "post");
        const Json *actor = readObject(item, {"actorInfo"});
        if (post) {
            const Json *comment = field(item, "comment");
            auto *page = new PostDetailScreen(api.appState(), idToString(post),
                                              comment ? std::optional(idToString(comment)) : std::nullopt, m_deps);
            (void)co_await pushPostsPage(this, api, page, QStringLiteral("posts/post"));
        } else if (actor) {
            // The profile page is not awaited: the list reloads at once.
            openPostsProfilePage(this, api, idToString(field(*actor, "id")), m_deps);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        showPostsSnack(this, failure);
        co_return;
    }
    // The list starts again from the first page, so further pages that were shown have to be asked
    // for again.
    co_await load(true);
}

// Sends the answer under the id of the request inside the notice, not of the notice itself.
// Nothing changes in the tile here: the reload builds the tiles anew, and the buttons come back if
// the notice still carries a followRequest.
QCoro::Task<> PostsActivityScreen::respondToFollowRequest(Json item, bool accept)
{
    QPointer<PostsActivityScreen> self(this);
    const PostsApi api = m_api;
    const Json *request = readObject(item, {"followRequest"});
    const QString id = request ? idToString(field(*request, "id")) : QString();
    std::exception_ptr failure;
    try {
        (void)co_await api.request("POST", followAnswerPath(id), postsKeyBody("accept", accept));
    } catch (...) {
        // Kept and handled after the try: co_await is not allowed inside a handler, and the page
        // has to be checked first whether the request succeeded or not.
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        showPostsSnack(this, failure);
        co_return;
    }
    co_await load(true);
}

// No tile or count is changed here; the tints and the unread number follow from the page that
// load(true) brings.
QCoro::Task<> PostsActivityScreen::markAllRead()
{
    QPointer<PostsActivityScreen> self(this);
    const PostsApi api = m_api;
    std::exception_ptr failure;
    try {
        (void)co_await api.request("POST", readAllPath(), Json::object());
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure) {
        showPostsSnack(this, failure);
        co_return;
    }
    co_await load(true);
}

} // namespace velmina
