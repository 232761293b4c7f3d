/*
 * Searches posts or people by the text in the field and shows the results as a list that fetches
 * its next page near the end. The field, the find and retry buttons, the mode chips and an initial
 * query lead to search(true), which starts over; nearEnd() leads to search(false), which asks for
 * the page after the cursor. Each answer is matched against a generation number, so one overtaken
 * by a newer search is dropped. After a change of state, refresh() sets the chips, bar, retry text
 * and visible area from the members.
 */
#include "ui/posts/posts_search_screen.h"

#include "l10n/tr.h"
#include "services/posts/posts_values.h"
#include "ui/posts/post_card_column.h"
#include "ui/posts/post_glyphs.h"
#include "ui/posts/posts_design.h"
#include "ui/posts/posts_pages.h"
#include "ui/posts/posts_people.h"
#include "ui/posts/posts_placeholders.h"
#include "ui/posts/posts_request.h"
#include "ui/widgets/search_field.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>

namespace velmina {

namespace {

QLabel *searchCentredText(const QString &text, const char *name)
{
    QLabel *label = bodyTextLabel(text, 15, 400, true, true);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

PostsSearchScreen::PostsSearchScreen(const PostsApi &api, std::optional<QString> initialQuery, bool active,
                                     PostsDeps deps, QWidget *parent)
    : QWidget(parent)
    , m_api(api)
    , m_deps(std::move(deps))
    , m_active(active)
{
    setObjectName(QStringLiteral("PostsSearchScreen"));
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    auto *top = new QWidget;
    auto *column = new QVBoxLayout(top);
    column->setContentsMargins(12, 12, 12, 8);
    column->setSpacing(8);
    auto *fieldRow = new QHBoxLayout;
    fieldRow->setSpacing(4);
    m_field = new SearchField(l10n::tr(QStringLiteral("Посты, люди или #тема")));
    m_field->setObjectName(QStringLiteral("PostsSearchField"));
    m_field->setMaxLength(kMaxQuery);
    connect(m_field, &QLineEdit::returnPressed, this, [this] { search(true); });
    fieldRow->addWidget(m_field, 1);
    m_find = makeThemedIconButton(postSymbolIcon(PostSymbol::search), 22, l10n::tr(QStringLiteral("Найти")));
    m_find->setObjectName(QStringLiteral("PostsSearchFind"));
    m_find->setAccessibleName(m_find->toolTip());
    connect(m_find, &QToolButton::clicked, this, [this] { search(true); });
    fieldRow->addWidget(m_find);
    column->addLayout(fieldRow);

    auto *chips = new QHBoxLayout;
    chips->setSpacing(8);
    m_postsChip = makePostsChip(l10n::tr(QStringLiteral("Посты")));
    m_peopleChip = makePostsChip(l10n::tr(QStringLiteral("Люди")));
    for (auto [chip, mode] : {std::pair{m_postsChip, "posts"}, std::pair{m_peopleChip, "people"}}) {
        chip->setObjectName(QStringLiteral("PostsSearchChip"));
        chip->setProperty("searchMode", QString::fromLatin1(mode));
        connect(chip, &QPushButton::clicked, this, [this, mode = QString::fromLatin1(mode)] { choose(mode); });
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    column->addLayout(chips);
    page->addWidget(top);

    m_bar = new QProgressBar;
    m_bar->setObjectName(QStringLiteral("PostsSearchLoading"));
    m_bar->setRange(0, 0);
    m_bar->setTextVisible(false);
    m_bar->setFixedHeight(2);
    page->addWidget(m_bar);

    m_retry = makePostsTextButton(QString(), [this] { search(true); });
    m_retry->setObjectName(QStringLiteral("PostsSearchRetry"));
    page->addWidget(m_retry, 0, Qt::AlignHCenter);

    m_area = new QStackedWidget;
    m_hint = searchCentredText(l10n::tr(QStringLiteral("Найдите публикацию или автора")), "PostsSearchHint");
    m_nothing = searchCentredText(l10n::tr(QStringLiteral("Ничего не найдено")), "PostsSearchNothing");
    m_posts = new PostsCardColumn(m_api, m_deps, m_active);
    m_posts->setObjectName(QStringLiteral("PostsSearchPosts"));
    m_posts->setBand(680, 10, 24);
    // A post edited from the results is searched for again with the rest.
    // The editor offers the service's categories, as from the post's page.
    m_posts->setOnEdit([this](const Json &post) {
        // The lambda captures nothing and takes everything as parameters: its closure is gone soon
        // after the call returns, while parameters are copied into the coroutine's frame and last
        // through its waits.
        spawnDetached([](QPointer<PostsSearchScreen> self, PostsApi api, PostsDeps deps, Json post) -> QCoro::Task<> {
            try {
                std::vector<Json> categories = co_await api.categories();
                if (!self)
                    co_return;
                // The editor's result is ignored, so the search is repeated even when the editor
                // was closed without a change. It starts from the first page with the field's
                // present text.
                auto editing = openPostEditorPage(self, api, deps, std::move(categories), post);
                (void)co_await std::move(editing);
            } catch (...) {
                if (self)
                    showPostsSnack(self, std::current_exception());
                co_return;
            }
            if (self)
                self->search(true);
        }(this, m_api, m_deps, post));
    });
    m_people = new PostsCardColumn([this](const Json &person, QWidget *parent) { return personTile(person, parent); },
                                   [](const Json &person) { return idToString(field(person, "id")); });
    m_people->setObjectName(QStringLiteral("PostsSearchPeople"));
    m_people->setBand(680, 10, 24);
    for (PostsCardColumn *list : {m_posts, m_people}) {
        // The value changes as the person scrolls; the range changes when cards are laid out or
        // taken away, which can bring the end near without scrolling.
        connect(list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { nearEnd(); });
        connect(list->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { nearEnd(); });
    }
    for (QWidget *shown : {static_cast<QWidget *>(m_hint), static_cast<QWidget *>(m_nothing),
                           static_cast<QWidget *>(m_posts), static_cast<QWidget *>(m_people)})
        m_area->addWidget(shown);
    page->addWidget(m_area, 1);

    if (initialQuery) {
        m_field->setText(*initialQuery);
        // Deferred to the event loop, so the page is built first; with this as the context, the
        // timer is dropped if the page is deleted before.
        QTimer::singleShot(0, this, [this] { search(true); });
    }
    refresh();
}

PostsSearchScreen::~PostsSearchScreen()
{
    ++m_generation;
}

QPushButton *PostsSearchScreen::chip(const QString &mode) const
{
    return mode == QLatin1String("people") ? m_peopleChip : m_postsChip;
}

PostsCardColumn *PostsSearchScreen::list() const
{
    // A mode other than "people" means posts, here as in chip() and requestPath().
    return m_mode == QLatin1String("people") ? m_people : m_posts;
}

const std::vector<Json> &PostsSearchScreen::results() const
{
    return list()->posts();
}

void PostsSearchScreen::setActive(bool active)
{
    m_active = active;
    // Only the post cards are told; the people list is built without an active flag.
    m_posts->setActive(active);
}

void PostsSearchScreen::choose(const QString &mode)
{
    // Set first, because list() and requestPath() go by it in the search below. A press on the
    // chip already chosen passes through here too and searches anew.
    m_mode = mode;
    // The results of the other mode go in the same step, before they could
    // be drawn as this mode's.
    m_nextCursor.reset();
    m_posts->setPosts({});
    m_people->setPosts({});
    search(true);
}

PostsPath PostsSearchScreen::requestPath(const QString &query, bool next) const
{
    // For the query anna and the cursor c1, people gives people/search with q=anna and before=c1,
    // while posts gives the empty path with mode=new, q=anna and cursor=c1. The cursor's key
    // differs between the two.
    const bool people = m_mode == QLatin1String("people");
    PostsPath path = people ? PostsPath{{QStringLiteral("people"), QStringLiteral("search")}, {{QStringLiteral("q"), query}}}
                            : PostsPath{{}, {{QStringLiteral("mode"), QStringLiteral("new")}, {QStringLiteral("q"), query}}};
    if (next && m_nextCursor)
        path.query.append({people ? QStringLiteral("before") : QStringLiteral("cursor"), *m_nextCursor});
    return path;
}

// With reset a new search starts and overtakes one under way; without it the next page is added,
// and gives way to whatever is loading.
void PostsSearchScreen::search(bool reset)
{
    if (!reset && m_loading)
        return;
    // Raised before the empty query is handled, so that clearing the field and searching also
    // drops an answer still under way.
    if (reset)
        ++m_generation;
    // The next page keeps to the query its cursor came with, not to what may have been typed in
    // the field since.
    const QString query = reset ? m_field->text().trimmed() : m_lastQuery;
    if (query.isEmpty()) {
        list()->setPosts({});
        m_searched = false;
        m_nextCursor.reset();
        // Whatever this supersedes has been dropped: nothing else would
        // end its bar.
        m_loading = false;
        refresh();
        return;
    }
    if (!reset && !m_nextCursor)
        return;
    m_loading = true;
    m_error.reset();
    if (reset) {
        list()->setPosts({});
        m_nextCursor.reset();
        m_lastQuery = query;
        m_searched = true;
    }
    // Called after the members are set, so the bar shows at once and nearEnd(), which refresh()
    // ends with, sees the loading and asks for nothing.
    refresh();
    spawnDetached([](QPointer<PostsSearchScreen> self, PostsApi api, PostsPath path, int generation) -> QCoro::Task<> {
        const PostsOutcome outcome = co_await requestOrFailure(api, "GET", path);
        if (!self)
            co_return;
        ++self->m_answers;
        // Say a search of generation 4 is waiting when another starts and makes it 5: the answer
        // to 4 returns here. It leaves m_loading alone, because the bar now belongs to search 5.
        if (self->m_generation != generation)
            co_return;
        if (const std::optional<Json> &answer = outcome.answer) {
            // Onto the list as it stands now: a like or a hidden post in it
            // is the person's, newer than the page the records came with.
            std::vector<Json> results = self->results();
            for (Json &item : postsMapList(field(*answer, "items") ? *field(*answer, "items") : Json()))
                results.push_back(std::move(item));
            self->list()->setPosts(std::move(results));
            const Json *cursor = field(*answer, "nextCursor");
            // A missing, null or empty cursor ends the paging.
            self->m_nextCursor = cursor && !cursor->is_null() && !textForm(*cursor).isEmpty()
                                     ? std::optional(textForm(*cursor))
                                     : std::nullopt;
        } else {
            self->m_error = outcome.failure;
        }
        self->m_loading = false;
        self->refresh();
    }(this, m_api, requestPath(query, !reset), m_generation));
}

void PostsSearchScreen::refresh()
{
    m_postsChip->setChecked(m_mode == QLatin1String("posts"));
    m_peopleChip->setChecked(m_mode == QLatin1String("people"));
    m_bar->setVisible(m_loading);
    m_retry->setVisible(m_error.has_value());
    if (m_error)
        m_retry->setText(l10n::trFormat(QStringLiteral("{0} · Повторить"), {*m_error}));
    PostsCardColumn *shown = list();
    PostsCardColumn *other = shown == m_posts ? m_people : m_posts;
    if (other->posts().size() > 0)
        other->setPosts({});
    // Before a search the hint shows. During one the list shows even while empty, so that "nothing
    // found" appears after the loading has ended and not before.
    if (!m_searched)
        m_area->setCurrentWidget(m_hint);
    else if (m_loading || !shown->posts().empty())
        m_area->setCurrentWidget(shown);
    else
        m_area->setCurrentWidget(m_nothing);
    // Last, as nearEnd() tests which widget is current. It also fetches on when the new results do
    // not fill the view.
    nearEnd();
}

void PostsSearchScreen::nearEnd()
{
    if (m_loading || !m_nextCursor || m_area->currentWidget() != list())
        return;
    const QScrollBar *bar = list()->verticalScrollBar();
    // A list too short to scroll has a maximum of 0, so 0 is left and the next page is asked for;
    // with a maximum of 3000 and a value of 2400, 600 is left.
    const int left = std::max(0, bar->maximum() - bar->value());
    // Put off until the scroll bar's signal has been handled. Several signals may queue several of
    // these; the first to search sets m_loading, and the others return while it loads.
    if (left < kNearEnd)
        QTimer::singleShot(0, this, [this] {
            // Measured again: the list may have moved or a search begun.
            if (m_loading || !m_nextCursor || m_area->currentWidget() != list())
                return;
            const QScrollBar *bar = list()->verticalScrollBar();
            if (std::max(0, bar->maximum() - bar->value()) < kNearEnd)
                search(false);
        });
}

QWidget *PostsSearchScreen::personTile(const Json &person, QWidget *parent)
{
    QPushButton *tile = makePostsRowButton(QStringLiteral("PostsSearchPerson"));
    tile->setParent(parent);
    auto *row = new QHBoxLayout(tile);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(12);
    PostsAvatar *avatar = makeSocialAvatar(m_api.appState(), person, 22);
    // The avatar and the labels let the mouse through, so a press on them reaches the button
    // below.
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(avatar);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    const QString handle = readText(person, {"handle"});
    QLabel *name = bodyTextLabel(readText(person, {"name"}), 15, 600, false);
    name->setObjectName(QStringLiteral("PostsSearchPersonName"));
    // A handle of anna shows as @anna; without one, a numericId of 42 shows as ID 42.
    QLabel *subtitle = bodyTextLabel(handle.isEmpty() ? QStringLiteral("ID ") + readText(person, {"numericId"})
                                                      : QStringLiteral("@") + handle,
                                     12, 400, true);
    subtitle->setObjectName(QStringLiteral("PostsSearchPersonSubtitle"));
    for (QLabel *label : {name, subtitle}) {
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(label);
    }
    row->addLayout(texts, 1);
    // A button's hint knows only its own (empty) text: the row is held at its
    // contents' height, else the next person's row lay over this one.
    tile->setFixedHeight(std::max(60, row->sizeHint().height()));
    // Copied out, since the handler outlives the reference to person.
    const QString id = idToString(field(person, "id"));
    connect(tile, &QPushButton::clicked, this, [this, id] { openPostsProfilePage(this, m_api, id, m_deps); });
    return tile;
}

} // namespace velmina
