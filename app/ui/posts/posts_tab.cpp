/*
 * Builds the feed page from a header, a column of cards and a footer, and runs its paged loads.
 * refresh() derives what is visible from m_choice, m_error, m_updates, m_loading, m_nextCursor and
 * the column's posts, so code that changes one of these has to call it afterwards. Loads go
 * through loadPage(), which notes m_generation at its start and drops its answer once a newer load
 * or another account has taken over. follow() makes the client, without which nothing loads;
 * bind() and unbind() switch the event listening and the timer with the active state.
 */
#include "ui/posts/posts_tab.h"

#include "l10n/tr.h"
#include "services/posts/post_record.h"
#include "services/posts/posts_values.h"
#include "state/app_state.h"
#include "state/posts/posts_events.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "ui/glass/glass_app_bar.h"
#include "ui/layout/adaptive_layout.h"
#include "ui/posts/post_card_column.h"
#include "ui/posts/post_glyphs.h"
#include "ui/posts/posts_captcha_dialog.h"
#include "ui/posts/posts_design.h"
#include "ui/posts/posts_pages.h"
#include "ui/posts/posts_people.h"
#include "ui/posts/posts_notifications_screen.h"
#include "ui/posts/posts_placeholders.h"
#include "ui/posts/posts_recommendation_notice.h"
#include "ui/posts/posts_settings_screen.h"
#include "ui/widgets/tab_pull_refresh.h"
#include "ui/widgets/velmina_action_menu.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>

namespace velmina {

namespace {

// label is UTF-8 source text that goes through tr() when the chips are built; mode is the plain
// key kept in m_choice.mode and compared by refresh().
struct FeedChip {
    const char *label;
    const char *mode;
};
const FeedChip kFeedChips[] = {
    {"Главная", "for-you"},
    {"Рекомендуем", "recommended"},
    {"Подписки", "following"},
    {"Новые", "new"},
};

// A topic chip sets this mode together with its category, so the mode alone does not tell a topic
// from the "Новые" feed.
const QString kTopicMode = QStringLiteral("new");

// The first match wins: with bookmarks set and an authorId given, the result is "bookmarks", and
// an explicit mode beats both.
QString startMode(const PostsTabOptions &options)
{
    if (options.mode)
        return *options.mode;
    if (options.bookmarks)
        return QStringLiteral("bookmarks");
    return options.authorId ? QStringLiteral("author") : QStringLiteral("for-you");
}

QLabel *feedLabel(const QString &text, int pixelSize, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Plain text keeps Qt from guessing at markup, so an error message with angle brackets in it
    // is shown as written.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    label->setFont(font);
    return label;
}

// Takes a function rather than a colour, so the callback asks for the value anew each time it
// runs; a QColor captured here would stay as it was.
void colourText(QLabel *label, QColor (*colour)(const QWidget *))
{
    whenThemed(label, [colour](QWidget *widget) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::WindowText, colour(widget));
        widget->setPalette(palette);
    });
}

QColor feedSecondary(const QWidget *widget) { return secondaryTextColor(widget); }
QColor feedDanger(const QWidget *widget) { return VelminaColors::of(widget).danger(); }

// The first character of the person's own name (else the user name) in
// upper case, on the avatar's circle.
Json newPostAuthor(const UserPtr &user)
{
    QString name;
    // A name made of spaces counts as missing and gives way to the user name. Without a user the
    // name stays empty, but the "name" key is still there.
    if (user)
        name = user->originalName && !user->originalName->trimmed().isEmpty() ? *user->originalName : user->username;
    return Json{{"name", name.toUpper().toStdString()}};
}

// Runs as the client's callback, and loadPage() holds a copy of the client across its awaits, so
// the tab may be gone by now: then no dialog is shown. state is a plain pointer and has to outlive
// the client.
QCoro::Task<> feedCaptcha(QPointer<QWidget> context, AppState *state)
{
    if (context)
        co_await showPostsCaptchaDialog(context, *state);
}

// The service is told which posts the feed shows; a failure changes nothing.
QCoro::Task<> sendFeedSubscription(PostsApi client, QStringList ids)
{
    // Client and ids come by value because subscribe() returns at once and the coroutine's frame
    // has to keep them. What a failed call missed goes out with the next one.
    try {
        co_await client.subscribe(std::move(ids));
    } catch (...) {
    }
}

// The answer's "items", each a map.
std::vector<Json> feedItems(const Json &answer)
{
    const Json *items = field(answer, "items");
    // An answer without "items" counts as an empty page and is not an error.
    return items ? postsMapList(*items) : std::vector<Json>();
}

} // namespace

// The order matters. m_choice and m_column come first because refresh() reads them, and the header
// must stand before follow() runs, which puts the avatar into m_newPost and the notice into
// m_noticeSlot.
PostsTab::PostsTab(AppState &state, PostsTabOptions options, PostsDeps deps, QWidget *parent)
    : NavigatorPage(parent)
    , m_state(state)
    , m_options(std::move(options))
    , m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("PostsTab"));
    m_choice.mode = startMode(m_options);
    m_choice.author = m_options.authorId;

    m_column = new PostsCardColumn(PostsApi(state), m_deps, m_options.active);
    m_column->setObjectName(QStringLiteral("posts-feed-list"));
    // buildHeader() already reaches refresh() through rebuildChips(); that call returns early
    // because the footer's m_more is still null.
    m_column->setHeader(buildHeader());
    m_column->setFooter(buildFooter());
    // A first value only; showEvent() measures the inset again.
    m_column->setBand(kColumnWidth, kSideMargin, static_cast<int>(floatingNavBarInset(this)) + 24);
    m_column->setOnEdit([this](const Json &post) { openEditor(post); });
    connect(m_column->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { nearEnd(); });

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    // An embedded tab has no bar of its own: the column is then added bare, and the pull gets the
    // column's content widget in the bar's place.
    QWidget *bar = m_options.embedded ? nullptr : buildAppBar();
    page->addWidget(bar ? static_cast<QWidget *>(new VelminaPageScaffold(bar, m_column)) : m_column);
    // The callback hands back the task itself instead of calling load(), which detaches it, so the
    // pull can follow the load to its end.
    m_pull = new TabPullRefresh(*this, *m_column, bar ? *bar : *m_column->widget(), QStringLiteral("posts-feed-refreshing"),
                                [this] { return loadPage(true); });

    connect(&m_state, &AppState::changed, this, [this] { follow(); });
    // The signal tells only of later changes; the account already signed in is picked up by this
    // call.
    follow();
    refresh();
}

PostsTab::~PostsTab()
{
    // QObject would drop the connections by itself, but only after the tab's members are gone.
    // Unbinding here ends events and timer while they still exist.
    unbind();
}

// The column holds the list and the tab keeps no copy. The reference points into the column, so
// methods that change the list build a new vector first and then hand it to setPosts().
const std::vector<Json> &PostsTab::posts() const
{
    return m_column->posts();
}

// Compares the shown, translated text. If a topic has the same title as a feed, the feed's chip is
// found, as it stands first.
QPushButton *PostsTab::chip(const QString &label) const
{
    for (QPushButton *one : m_chips)
        if (one->text() == label)
            return one;
    return nullptr;
}

QWidget *PostsTab::buildAppBar()
{
    const QString title = m_options.authorId ? l10n::tr(QStringLiteral("Публикации"))
                          : m_options.bookmarks ? l10n::tr(QStringLiteral("Избранные посты"))
                                                : l10n::tr(QStringLiteral("Посты"));
    QToolButton *favourites = makeThemedIconButton(postSymbolIcon(PostSymbol::bookmark), 22,
                                                   l10n::tr(QStringLiteral("Избранное")));
    favourites->setObjectName(QStringLiteral("posts-feed-bookmarks"));
    connect(favourites, &QToolButton::clicked, this, [this] {
        // embedded stays false, so the opened tab builds its own bar, and bookmarks gives that bar
        // a back button.
        openFeedPage({.active = true, .bookmarks = true}, QStringLiteral("posts/bookmarks"));
    });
    auto *menu = new VelminaPopupMenuButton(
        [] {
            return QList<GlassMenuEntry>{
                {.value = QStringLiteral("own"), .label = l10n::tr(QStringLiteral("Мои публикации")),
                 .icon = postSymbolIcon(PostSymbol::user)},
                {.value = QStringLiteral("notifications"), .label = l10n::tr(QStringLiteral("Уведомления и модерация")),
                 .icon = postSymbolIcon(PostSymbol::bell)},
                {.value = QStringLiteral("settings"), .label = l10n::tr(QStringLiteral("Настройки постов")),
                 .icon = postSymbolIcon(PostSymbol::settings)},
            };
        },
        [this](const QVariant &value) {
            // There is no client as long as nobody has been signed in since the tab was made; see
            // follow().
            if (!m_client)
                return;
            const QString key = value.toString();
            if (key == QLatin1String("own")) {
                // The account can be empty after a sign-out. Without an authorId the page would
                // open as the ordinary "for-you" feed.
                if (m_client->accountId())
                    openFeedPage({.active = true, .authorId = m_client->accountId()}, QStringLiteral("posts/own"));
            } else if (key == QLatin1String("notifications")) {
                openPostsNotificationsPage(this, *m_client);
            } else if (key == QLatin1String("settings")) {
                spawnDetached(withoutResult(openPostsPage(
                    this, m_state, new PostsSettingsScreen(*m_client, m_categories, m_deps.launcher, m_deps),
                    QStringLiteral("posts/settings"))));
            }
        });
    menu->setObjectName(QStringLiteral("posts-feed-menu"));
    menu->setToolTip(l10n::tr(QStringLiteral("Разделы постов")));
    menu->setAccessibleName(menu->toolTip());
    menu->setAutoRaise(true);
    menu->setMinimumSize(44, 44);
    menu->setIconSize(QSize(22, 22));
    // The pixmap is drawn for one colour and one pixel ratio, so it has to be made again in the
    // callback.
    whenThemed(menu, [](QWidget *widget) {
        auto *button = static_cast<QToolButton *>(widget);
        button->setIcon(QIcon(VelminaIcons::pixmap(postSymbolIcon(PostSymbol::more), 22, secondaryTextColor(widget),
                                                   widget->devicePixelRatioF())));
    });
    // The pushed feeds (favourites, own posts) go back where they came from.
    QWidget *back = m_options.bookmarks || m_options.authorId ? makePageBackButton(this) : nullptr;
    return makeSecondaryScreenAppBar(title, {favourites, menu}, back, this);
}

// Makes all parts without deciding which are shown; that is left to refresh(). Avatar and notice
// are missing here because they depend on the account, and follow() adds them.
QWidget *PostsTab::buildHeader()
{
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("posts-feed-header"));
    auto *column = new QVBoxLayout(header);
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(12);

    m_chipRow = new QScrollArea;
    auto *strip = static_cast<QScrollArea *>(m_chipRow);
    strip->setObjectName(QStringLiteral("posts-feed-chips"));
    strip->setFrameShape(QFrame::NoFrame);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setWidgetResizable(true);
    strip->viewport()->setAutoFillBackground(false);
    m_chipStrip = new QWidget;
    m_chipStrip->setAutoFillBackground(false);
    auto *chips = new QHBoxLayout(m_chipStrip);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(8);
    // The stretch pushes the chips to the left and has to stay the last item, because
    // rebuildChips() inserts in front of it.
    chips->addStretch(1);
    strip->setWidget(m_chipStrip);
    column->addWidget(m_chipRow);
    // m_categories is still empty, so this makes the four feed chips; the topics join once
    // loadPage() has fetched them.
    rebuildChips();

    m_noticeSlot = new QWidget;
    auto *noticeLayout = new QVBoxLayout(m_noticeSlot);
    noticeLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_noticeSlot);

    auto *row = makePostsRowButton(QStringLiteral("posts-new-post"));
    row->setAccessibleName(l10n::tr(QStringLiteral("Что у вас нового?")));
    // follow() casts this layout back to QHBoxLayout and puts the avatar at index 0, in front of
    // the prompt.
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(12, 8, 12, 8);
    line->setSpacing(12);
    QLabel *prompt = feedLabel(l10n::tr(QStringLiteral("Что у вас нового?")), 15, row);
    // Mouse events pass through to the button beneath, so the whole row acts as one button.
    prompt->setAttribute(Qt::WA_TransparentForMouseEvents);
    colourText(prompt, feedSecondary);
    line->addWidget(prompt, 1);
    auto *glyph = PostGlyph::inPrimary(PostSymbol::imagePlus, 22, row);
    glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(glyph);
    row->setMinimumHeight(52);
    connect(row, &QPushButton::clicked, this, [this] { openEditor(std::nullopt); });
    m_newPost = row;
    column->addWidget(m_newPost);

    // A press does not clear m_updates; the landing answer does. After a failed load the button is
    // therefore still there.
    m_updatesButton = new VelminaFilledButton(l10n::tr(QStringLiteral("Есть обновления")), [this] { load(true); },
                                              postSymbolIcon(PostSymbol::refreshCw));
    m_updatesButton->setObjectName(QStringLiteral("posts-feed-updates"));
    column->addWidget(m_updatesButton, 0, Qt::AlignHCenter);

    m_errorBox = new QWidget;
    auto *errorLine = new QVBoxLayout(m_errorBox);
    errorLine->setContentsMargins(0, 0, 0, 0);
    m_errorLabel = feedLabel(QString(), 14, m_errorBox);
    m_errorLabel->setObjectName(QStringLiteral("posts-feed-error"));
    m_errorLabel->setAlignment(Qt::AlignHCenter);
    colourText(m_errorLabel, feedDanger);
    errorLine->addWidget(m_errorLabel);
    QPushButton *retry = makePostsTextButton(l10n::tr(QStringLiteral("Повторить")), [this] { load(true); }, m_errorBox);
    retry->setObjectName(QStringLiteral("posts-feed-retry"));
    errorLine->addWidget(retry, 0, Qt::AlignHCenter);
    column->addWidget(m_errorBox);
    return header;
}

// Holds the spinner, the empty text and the "more" button, of which refresh() shows at most one.
// m_more has to be made last, since a non-null m_more tells refresh() that all parts exist.
QWidget *PostsTab::buildFooter()
{
    auto *footer = new QWidget;
    footer->setObjectName(QStringLiteral("posts-feed-footer"));
    auto *column = new QVBoxLayout(footer);
    column->setContentsMargins(0, 8, 0, 8);
    m_spinner = new VelminaSpinner(28, 2.5, footer);
    m_spinner->setObjectName(QStringLiteral("posts-feed-loading"));
    column->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_empty = feedLabel(l10n::tr(QStringLiteral("Публикаций пока нет")), 15, footer);
    m_empty->setObjectName(QStringLiteral("posts-feed-empty"));
    m_empty->setAlignment(Qt::AlignHCenter);
    colourText(m_empty, feedSecondary);
    column->addWidget(m_empty);
    // Serves a list too short to scroll: nearEnd() is not called until the scroll bar's value
    // changes.
    m_more = makePostsTextButton(l10n::tr(QStringLiteral("Показать ещё")), [this] { load(false); }, footer);
    m_more->setObjectName(QStringLiteral("posts-feed-more"));
    column->addWidget(m_more, 0, Qt::AlignHCenter);
    return footer;
}

void PostsTab::rebuildChips()
{
    auto *chips = static_cast<QHBoxLayout *>(m_chipStrip->layout());
    // A click on a chip starts a load and a load may rebuild the chips, so the old ones are
    // deleted later, from the event loop. Until then they keep their places in the layout, and the
    // new ones are inserted behind them.
    for (QPushButton *old : m_chips)
        old->deleteLater();
    m_chips.clear();
    const auto add = [&](const QString &label, const QString &mode, const QString &category) {
        QPushButton *chip = makePostsChip(label, m_chipStrip);
        chip->setObjectName(QStringLiteral("posts-feed-chip"));
        connect(chip, &QPushButton::clicked, this, [this, mode, category] { choose(mode, category); });
        // refresh() reads these two properties back to find the chosen chip.
        chip->setProperty("feedMode", mode);
        chip->setProperty("feedCategory", category);
        // The last index is the stretch's. With only the stretch, count() is 1 and the chip goes
        // to 0; with four chips before it, count() is 5 and the next goes to 4.
        chips->insertWidget(chips->count() - 1, chip);
        m_chips.append(chip);
    };
    for (const FeedChip &feed : kFeedChips)
        add(l10n::tr(QString::fromUtf8(feed.label)), QString::fromLatin1(feed.mode), QString());
    for (const Json &category : m_categories)
        add(readText(category, {"title"}), kTopicMode, readText(category, {"_id"}));
    // Marks the chosen chip among the new ones and sets the strip's height from them.
    refresh();
}

// Compares account ids, so the many state changes that leave the account alone cost little. No
// client and no user are equal too: nothing is made until someone signs in. From "a" to "b", or
// from "a" to nobody, a new client replaces the old one.
void PostsTab::follow()
{
    const UserPtr &user = m_state.currentUser();
    const std::optional<QString> signedIn = user ? std::optional(user->id) : std::nullopt;
    const std::optional<QString> held = m_client ? m_client->accountId() : std::nullopt;
    if (held != signedIn) {
        unbind();
        QPointer<QWidget> context(this);
        AppState *state = &m_state;
        m_client.emplace(m_state, [context, state] { return feedCaptcha(context, state); });
        // Empty categories also make the next loadPage() ask for them again.
        m_categories.clear();
        m_nextCursor.reset();
        m_error.reset();
        m_updates = false;
        // The loads of the account before apply nowhere now.
        ++m_generation;
        // The outdated load returns without touching m_loading. Left true, it would block further
        // paging in a tab that does not load right away.
        m_loading = false;
        m_column->setClient(*m_client);
        rebuildChips();
        // The notice belongs to the old client, so it is made anew. The first time the pointer is
        // null, and deleting null does nothing.
        delete m_notice;
        m_notice = new PostsRecommendationNotice(*m_client, m_deps.launcher, m_noticeSlot);
        m_noticeSlot->layout()->addWidget(m_notice);
        // Until the first avatar is in, index 0 holds the prompt, hence the test by name. Deleting
        // the widget takes its item out of the layout as well, so index 0 is free again.
        if (QLayoutItem *first = m_newPost->layout()->itemAt(0); first && first->widget()
            && first->widget()->objectName() == QLatin1String("posts-new-post-avatar"))
            delete first->widget();
        PostsAvatar *avatar = makeSocialAvatar(m_state, newPostAuthor(user), 17);
        avatar->setObjectName(QStringLiteral("posts-new-post-avatar"));
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        static_cast<QHBoxLayout *>(m_newPost->layout())->insertWidget(0, avatar);
        if (m_options.active)
            load(true);
        refresh();
    }
    // Outside the account branch, so an active tab listens even with nobody signed in; bind()
    // returns at once when already bound.
    if (m_options.active)
        bind();
}

// Reads state and sets widgets without changing the state, so an extra call does no harm.
void PostsTab::refresh()
{
    // Not before the footer, the last part, is built.
    if (!m_more)
        return;
    const bool mainFeeds = !m_options.authorId && !m_options.bookmarks;
    m_chipRow->setVisible(mainFeeds);
    for (QPushButton *one : m_chips) {
        const QString category = one->property("feedCategory").toString();
        // A topic's chip goes by category alone, a feed's by mode and only while no category is
        // chosen. With mode "new" and category "12", the topic is checked and "Новые" is not,
        // though its mode matches.
        one->setChecked(category.isEmpty() ? m_choice.category.isEmpty() && one->property("feedMode").toString() == m_choice.mode
                                           : category == m_choice.category);
    }
    if (!m_chips.isEmpty())
        m_chipRow->setFixedHeight(m_chips.front()->sizeHint().height());
    const bool ranked = m_choice.mode == QLatin1String("for-you") || m_choice.mode == QLatin1String("recommended");
    m_noticeSlot->setVisible(mainFeeds && m_choice.category.isEmpty() && ranked);
    m_newPost->setVisible(mainFeeds);
    m_updatesButton->setVisible(m_updates);
    m_errorBox->setVisible(m_error.has_value());
    m_errorLabel->setText(m_error.value_or(QString()));
    const bool none = posts().empty();
    m_spinner->setVisible(m_loading);
    m_empty->setVisible(!m_loading && none);
    m_more->setVisible(!m_loading && !none && m_nextCursor);
}

// The posts of the previous feed stay in the list until the answer lands. Choosing the same chip
// again loads its feed anew.
void PostsTab::choose(const QString &mode, const QString &category)
{
    m_choice.category = category;
    m_choice.mode = mode;
    refresh();
    load(true);
}

void PostsTab::setActive(bool active)
{
    if (active == m_options.active)
        return;
    // Set before anything below runs, because subscribe() and nearEnd() read it.
    m_options.active = active;
    m_column->setActive(active);
    if (!active) {
        unbind();
        return;
    }
    bind();
    // Posts are kept while the tab is inactive, so coming back loads only if there are none.
    if (posts().empty())
        load(true);
}

void PostsTab::showEvent(QShowEvent *event)
{
    NavigatorPage::showEvent(event);
    // The bar's room below the list follows the window it is shown in.
    m_column->setBand(kColumnWidth, kSideMargin, static_cast<int>(floatingNavBarInset(this)) + 24);
}

void PostsTab::load(bool reset)
{
    spawnDetached(loadPage(reset));
}

// Loads the first page (reset) or the one after m_nextCursor. A reset may overtake a running load,
// while a next page is refused as long as any load runs.
QCoro::Task<> PostsTab::loadPage(bool reset)
{
    if (!m_client || (!reset && m_loading))
        co_return;
    // Outdates the loads under way. If paging started at generation 3 and a pull raises it to 4,
    // the paging answer finds 4 instead of 3 and is dropped.
    if (reset)
        ++m_generation;
    const int generation = m_generation;
    m_loading = true;
    m_error.reset();
    refresh();
    // The tab may be destroyed during an await, so client, choice and cursor are copied and the
    // members are reached through self from then on.
    QPointer<PostsTab> self(this);
    const PostsApi client = *m_client;
    const PostsFeedChoice choice = m_choice;
    const std::optional<QString> cursor = reset ? std::nullopt : m_nextCursor;
    const bool withCategories = m_categories.empty();
    // Only the newest load of the tab, for the client that asked, lands.
    const auto current = [&self, generation, &client] {
        // self has to be tested first, as the rest reads its members.
        return self && self->m_generation == generation && self->m_client
               && self->m_client->accountId() == client.accountId();
    };
    std::exception_ptr failure;
    try {
        // Asked for while none are held. If this request fails, the feed is not asked for either
        // and the error is shown.
        if (withCategories) {
            std::vector<Json> categories = co_await client.categories();
            if (!current())
                co_return;
            self->m_categories = std::move(categories);
            self->rebuildChips();
        }
        const Json answer = co_await client.request("GET", postsFeedPath(choice, cursor));
        if (!current())
            co_return;
        std::vector<Json> held;
        // The posts are read now and not at the start, so one published or removed during the
        // request is not undone.
        if (!reset)
            held = self->posts();
        appendPostsFeedPage(held, feedItems(answer));
        self->m_nextCursor = postsFeedNextCursor(answer);
        self->m_updates = false;
        self->m_loading = false;
        // Has to come before refresh() and subscribe(), which both read posts().
        self->m_column->setPosts(std::move(held));
        self->refresh();
        self->subscribe();
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // The failure of an outdated load is dropped too, or it would put its error over the newer
    // load's state.
    if (!current())
        co_return;
    // Posts and cursor are left alone, so the list stays on screen below the error.
    self->m_error = postsErrorText(failure);
    self->m_loading = false;
    self->refresh();
}

void PostsTab::bind()
{
    // A second connect() of the same lambda would add a second connection, and each event would be
    // handled twice.
    if (m_bound)
        return;
    m_bound = true;
    const auto startTimer = [this] {
        // Made anew when a socket is bound, so the next regular tick comes 60 s after that.
        m_timer = m_state.clock().repeating(kSubscribeEvery, [this] { subscribe(); });
    };
    connect(&m_state.posts(), &PostsEvents::postsChanged, this, [this](const Json &payload) { changed(payload); });
    // A new socket knows nothing of the feed yet.
    connect(&m_state.posts(), &PostsEvents::socketBound, this, [this, startTimer] {
        startTimer();
        subscribe();
    });
    startTimer();
}

void PostsTab::unbind()
{
    if (!m_bound)
        return;
    m_bound = false;
    // Drops every connection from this sender to the tab, including one that might be added
    // outside bind().
    disconnect(&m_state.posts(), nullptr, this, nullptr);
    m_timer.reset();
}

void PostsTab::subscribe()
{
    if (!m_options.active || !m_client || posts().empty())
        return;
    spawnDetached(sendFeedSubscription(*m_client, postsFeedSubscription(posts())));
}

// A removed post leaves the list at once. Any other change just raises m_updates, so nothing moves
// under the reader until a reload.
void PostsTab::changed(const Json &payload)
{
    // The media cache is the events' own business; the list is the
    // visible feed's.
    if (!m_options.active)
        return;
    if (!readFlag(payload, {"removed"})) {
        m_updates = true;
        refresh();
        return;
    }
    const QString removed = readText(payload, {"postId"});
    std::vector<Json> kept;
    for (const Json &post : posts())
        if (postId(post) != removed)
            kept.push_back(post);
    // Different sizes mean the post was in this feed: of 20 posts, 19 are kept. Otherwise the
    // column is not touched.
    if (kept.size() != posts().size()) {
        m_column->setPosts(std::move(kept));
        refresh();
    }
}

void PostsTab::nearEnd()
{
    // Scrolling emits many value changes. loadPage() sets m_loading before its first await, so
    // they lead to one load and not to several.
    if (!m_options.active || m_loading || !m_nextCursor)
        return;
    const QScrollBar *bar = m_column->verticalScrollBar();
    // With a maximum of 5000, a value of 4200 leaves 800 and nothing happens; 4301 leaves 699 and
    // the next page is loaded.
    if (std::max(0, bar->maximum() - bar->value()) < kNearEnd)
        load(false);
}

// Without a post the editor starts a new one. The result goes to the top and its older copy is
// left out: editing B in A, B, C gives B, A, C.
void PostsTab::openEditor(std::optional<Json> post)
{
    if (!m_client)
        return;
    // The lambda captures nothing and takes its data as parameters, because a coroutine's
    // parameters live in its frame while captures would die with the lambda object.
    spawnDetached([](QPointer<PostsTab> self, QCoro::Task<std::optional<Json>> editing) -> QCoro::Task<> {
        const std::optional<Json> published = co_await std::move(editing);
        // An empty result means nothing was published.
        if (!self || !published)
            co_return;
        const QString id = postId(*published);
        std::vector<Json> posts;
        posts.push_back(*published);
        for (const Json &one : self->posts())
            if (postId(one) != id)
                posts.push_back(one);
        self->m_column->setPosts(std::move(posts));
        self->refresh();
    }(QPointer<PostsTab>(this), openPostEditorPage(this, *m_client, m_deps, m_categories, std::move(post))));
}

// The opened tab makes its own client and does its own loading; it shares the app state and the
// deps with this one.
void PostsTab::openFeedPage(PostsTabOptions options, const QString &route)
{
    spawnDetached(withoutResult(openPostsPage(this, m_state, new PostsTab(m_state, std::move(options), m_deps), route)));
}

} // namespace velmina
