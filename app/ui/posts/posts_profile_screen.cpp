/*
 * Shows one profile of the posts section: a header, a section's cards or albums, and a footer.
 * loadOf fetches the profile and then its publications, stores them and calls rebuild, which makes
 * the header and footer anew from the stored state, after which fetchCover brings the picture.
 * Actions such as following or changing the cover send their request and then load again, so the
 * page shows the server's answer. Generation numbers drop answers that a later load has overtaken,
 * and work that outlives a wait holds the page through a QPointer.
 */
#include "ui/posts/posts_profile_screen.h"

#include "l10n/tr.h"
#include "services/posts/post_formats.h"
#include "services/posts/posts_notices.h"
#include "services/posts/posts_uploads.h"
#include "services/posts/posts_values.h"
#include "state/app_state.h"
#include "state/chat_actions/chat_actions.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "ui/posts/post_card_column.h"
#include "ui/posts/post_editor_screen.h"
#include "ui/posts/post_glyphs.h"
#include "ui/posts/posts_albums_screen.h"
#include "ui/posts/posts_design.h"
#include "ui/posts/posts_legal_parts.h"
#include "ui/posts/posts_pages.h"
#include "ui/posts/posts_people.h"
#include "ui/posts/posts_placeholders.h"
#include "ui/posts/posts_profile_qr_screen.h"
#include "ui/widgets/tab_pull_refresh.h"
#include "ui/widgets/velmina_action_menu.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/glass/glass_app_bar.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QBuffer>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QImageReader>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <cmath>

#include <qcoro/qcorofuture.h>

namespace velmina {

namespace {

// The file endings offered to the picker when a new cover is chosen.
const QString kProfileCoverTypes[] = {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                      QStringLiteral("webp")};

// One chip of the section strip. The value is what m_section holds and what the chip's "section"
// property carries; the label is the source text for l10n::tr.
struct ProfileSection {
    const char *label;
    const char *value;
};
// The chips appear in this order. "wall" and "articles" are shown as cards, "photos" and "videos"
// as albums; loadOf and rebuildFooter test for these values by name, so a new one has to be added
// there too.
const ProfileSection kProfileSections[] = {
    {"Главная", "wall"},
    {"Фото", "photos"},
    {"Видео", "videos"},
    {"Статьи", "articles"},
};

// The picture scaled to the width, on a worker: a large cover never
// stalls the window.
QImage decodeProfileCover(QByteArray bytes, int width)
{
    // The buffer points at this function's own copy of the bytes, which must live as long as the
    // reader.
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // Scaled while decoding and never enlarged. A picture of 3000 by 1500 asked for at 1440
    // becomes 1440 by 720. The height is kept at 1 or more, since a very flat picture would
    // otherwise round to 0. When the size can't be told beforehand, the picture is read whole.
    if (size.isValid() && size.width() > width)
        reader.setScaledSize(QSize(width, std::max(1, static_cast<int>(std::lround(double(size.height()) * width / size.width())))));
    // Bytes that can't be decoded give a null image, which fetchCover tests for.
    return reader.read();
}

// A missing "counts" object, a missing number and a negative one all read as 0.
qint64 profileCount(const Json &profile, const char *key)
{
    const Json *counts = readObject(profile, {"counts"});
    return counts ? std::max<qint64>(0, readInt(*counts, {key}).value_or(0)) : 0;
}

// Whether the profile's "lists" object opens this list to the viewer. Without that object each
// list counts as closed.
bool profileListOpen(const Json &profile, const char *key)
{
    const Json *lists = readObject(profile, {"lists"});
    return lists && readFlag(*lists, {key});
}

// The segments are "profiles" and the id, with the tail as a third one when given: the tail
// "report" leads to profiles, id, report.
PostsPath profilePath(const QString &id, const QString &tail = {})
{
    PostsPath path{{QStringLiteral("profiles"), id}, {}};
    if (!tail.isEmpty())
        path.segments.append(tail);
    return path;
}

PostUploadFile profileUploadOf(const PickedFile &file)
{
    return {.name = file.name, .declaredSize = file.size, .path = file.path};
}

QLabel *profileText(const QString &text, double size, int weight, bool secondary, const char *name)
{
    QLabel *label = bodyTextLabel(text, size, weight, secondary, true);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

} // namespace

// Device pixels, rounded up and held between 1 and 1440. A width of 800 at ratio 1.5 gives 1200;
// 1000 at ratio 2 would be 2000 and gives 1440; a width of 0 gives 1.
int postsCoverDecodeWidth(double logicalWidth, double pixelRatio)
{
    return std::clamp(static_cast<int>(std::ceil(logicalWidth * pixelRatio)), 1, 1440);
}

PostsProfileCover::PostsProfileCover(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PostsProfileCover"));
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// The icon counts just while there is no picture to draw, so the two arguments describe three
// looks: the picture, the large glyph, or the plain area while a cover is on its way.
void PostsProfileCover::setPicture(std::optional<QImage> picture, bool withIcon)
{
    m_picture = std::move(picture);
    m_icon = withIcon;
    update();
}

void PostsProfileCover::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    // Set before anything is drawn, so the fill and the picture both get the rounded corners.
    painter.setClipPath(clip);
    const ColorScheme &scheme = themeOf(this).scheme;
    // Filled first, so the colour shows through a picture with transparent parts and stands alone
    // when there is none.
    painter.fillRect(rect(), scheme.primaryContainer);
    if (m_picture && !m_picture->isNull()) {
        // Scaled to cover: the picture's middle fills the area.
        const QSizeF picture = m_picture->size();
        // The larger ratio wins, which leaves no gap on either side. For an area of 600 by 150 and
        // a picture of 1200 by 800 the ratios are 0.5 and 0.1875. With 0.5 the visible part is
        // 1200 by 300, cut from the picture at y = 250.
        const double scale = std::max(width() / picture.width(), height() / picture.height());
        const QSizeF shown(width() / scale, height() / scale);
        const QRectF source(QPointF((picture.width() - shown.width()) / 2, (picture.height() - shown.height()) / 2), shown);
        painter.drawImage(QRectF(rect()), *m_picture, source);
    } else if (m_icon) {
        QColor tint = scheme.primary;
        tint.setAlphaF(0.22);
        // Rendered at the screen's pixel ratio and centred by its logical size of 52.
        const QPixmap icon = VelminaIcons::pixmap(postSymbolIcon(PostSymbol::imagePlus), 52, tint, devicePixelRatioF());
        painter.drawPixmap(QPointF((width() - 52) / 2.0, (height() - 52) / 2.0), icon);
    }
}

// Builds the two faces of the page, a placeholder and the card column, and puts them in one stack.
// The header and footer widgets stay for the page's life, while rebuild replaces what is inside
// them. The last two steps show the spinner and start the first load.
PostsProfileScreen::PostsProfileScreen(const PostsApi &api, QString profileId, bool embedded, bool active,
                                       PostsDeps deps, QWidget *parent)
    : NavigatorPage(parent)
    , m_api(api)
    , m_profileId(std::move(profileId))
    , m_embedded(embedded)
    , m_active(active)
    , m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("PostsProfileScreen"));
    m_stack = new QStackedWidget;
    m_placeholder = new QWidget;
    auto *placeholderRows = new QVBoxLayout(m_placeholder);
    placeholderRows->setContentsMargins(16, 16, 16, 16);
    m_stack->addWidget(m_placeholder);

    m_column = new PostsCardColumn(m_api, m_deps, m_active);
    m_column->setObjectName(QStringLiteral("PostsProfileList"));
    m_header = new QWidget;
    m_header->setObjectName(QStringLiteral("PostsProfileHeader"));
    m_headerRows = new QVBoxLayout(m_header);
    m_headerRows->setContentsMargins(0, 12, 0, 8);
    m_headerRows->setSpacing(10);
    m_footer = new QWidget;
    m_footer->setObjectName(QStringLiteral("PostsProfileFooter"));
    m_footerRows = new QVBoxLayout(m_footer);
    m_footerRows->setContentsMargins(0, 8, 0, 8);
    m_column->setHeader(m_header);
    m_column->setFooter(m_footer);
    m_column->setBand(680, 12, 24);
    m_column->setOnEdit([this](const Json &post) {
        // The lambda captures nothing and gets all it needs as parameters. Parameters are copied
        // into the coroutine and survive its waits, while captures would go with the temporary
        // lambda object. The other detached lambdas on this page follow the same rule.
        spawnDetached([](QPointer<PostsProfileScreen> self, PostsApi api, PostsDeps deps, Json post) -> QCoro::Task<> {
            try {
                const std::vector<Json> categories = co_await api.categories();
                // The page may have closed while the categories were fetched, and the editor needs
                // it as its context.
                if (!self)
                    co_return;
                auto pushed = pushPostsPage(self, api, new PostEditorScreen(api, deps, categories, post),
                                            QStringLiteral("posts/edit/") + idToString(field(post, "id")));
                (void)co_await std::move(pushed);
                // Loads again whatever the editor returned, so a changed post shows up at once.
                if (self)
                    co_await loadOf(self);
            } catch (...) {
                if (self)
                    showPostsSnack(self, std::current_exception());
            }
        }(this, m_api, m_deps, post));
    });
    m_stack->addWidget(m_column);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    // An embedded profile has no bar or back button of its own, and its stack goes straight into
    // the layout. The pull to refresh below then takes the column's widget in place of the bar.
    QWidget *bar = m_embedded ? nullptr
                              : makeSecondaryScreenAppBar(l10n::tr(QStringLiteral("Профиль")), {}, makePageBackButton(this), this);
    page->addWidget(bar ? static_cast<QWidget *>(new VelminaPageScaffold(bar, m_stack)) : m_stack);
    m_pull = new TabPullRefresh(*this, *m_column, bar ? *bar : *m_column->widget(), QStringLiteral("PostsProfileRefreshing"),
                                [this] { return loadOf(this); });
    // There is no profile yet, so this puts the spinner in place before the load begins.
    rebuild();
    spawnDetached(loadOf(this));
}

// A QPointer to the page is still set while this destructor runs. Changing both numbers makes work
// that compares them see itself as out of date.
PostsProfileScreen::~PostsProfileScreen()
{
    ++m_generation;
    ++m_coverGeneration;
}

// The column holds the list of posts; the page keeps no second copy, so next and rebuildFooter
// read it from here.
const std::vector<Json> &PostsProfileScreen::posts() const
{
    return m_column->posts();
}

void PostsProfileScreen::setActive(bool active)
{
    m_active = active;
    m_column->setActive(active);
}

void PostsProfileScreen::startRefresh()
{
    spawnDetached(loadOf(this));
}

// False until a profile has been loaded, so nothing meant for the owner appears before the answer
// is there.
bool PostsProfileScreen::own() const
{
    return m_profile && readFlag(*m_profile, {"self"});
}

// The query always asks for the author's posts. Just "articles" narrows it, with kind=article; the
// other sections send the same query as the wall. The cursor is added for a further page and left
// out for the first.
PostsPath PostsProfileScreen::publicationsPath(const QString &section, const std::optional<QString> &cursor) const
{
    PostsPath path{{}, {{QStringLiteral("mode"), QStringLiteral("author")}, {QStringLiteral("author"), m_profileId}}};
    if (section == QLatin1String("articles"))
        path.query.append({QStringLiteral("kind"), QStringLiteral("article")});
    if (cursor)
        path.query.append({QStringLiteral("cursor"), *cursor});
    return path;
}

QCoro::Task<> PostsProfileScreen::load()
{
    return loadOf(this);
}

// Takes a QPointer and not this, since the page can close during either request. The old content
// stays on screen until the answer is complete.
QCoro::Task<> PostsProfileScreen::loadOf(QPointer<PostsProfileScreen> self)
{
    if (!self)
        co_return;
    // Marks this load as the newest. If load 4 is still waiting when load 5 starts, load 4 finds 5
    // on its return and leaves the page alone, even if its answer arrives last.
    const int generation = ++self->m_generation;
    // Everything the requests need is copied before the first wait, so a section chosen meanwhile
    // can't mix with this load's path.
    const QString section = self->m_section;
    const PostsApi api = self->m_api;
    const QString id = self->m_profileId;
    const PostsPath publications = self->publicationsPath(section, std::nullopt);
    ++self->m_loadsRunning;
    std::optional<Json> profile;
    // Stays an empty object when the profile may not be read, which further down gives no posts
    // and no cursor.
    Json page = Json::object();
    std::optional<QString> failure;
    try {
        const Json answer = co_await api.request("GET", profilePath(id));
        profile = postsMap(field(answer, "profile") ? *field(answer, "profile") : Json());
        // Asked for just when the profile allows reading. Both requests share one try, so a
        // failure of the second also discards the profile fetched by the first.
        if (readFlag(*profile, {"canRead"}))
            page = co_await api.request("GET", publications);
    } catch (...) {
        failure = postsErrorText(std::current_exception());
    }
    if (!self)
        co_return;
    // Counted before the generation test, so a load that was overtaken still balances its start.
    --self->m_loadsRunning;
    ++self->m_loadsFinished;
    if (self->m_generation != generation)
        co_return;
    // The text is kept in any case, but the page is rebuilt, with the text as its retry button,
    // only when there is no profile to show.
    if (failure) {
        self->m_error = failure;
        // A shown profile stays as it was.
        if (!self->m_profile)
            self->rebuild();
        co_return;
    }
    self->m_profile = std::move(profile);
    std::vector<Json> items = postsMapList(field(page, "items") ? *field(page, "items") : Json());
    // A missing cursor, a null and an empty text all mean there is no further page, and the button
    // for more is then not made.
    const Json *cursor = field(page, "nextCursor");
    self->m_nextCursor = cursor && !cursor->is_null() && !textForm(*cursor).isEmpty() ? std::optional(textForm(*cursor))
                                                                                      : std::nullopt;
    self->m_error.reset();
    // The photos and videos sections show the albums in place of the cards.
    const bool cards = section == QLatin1String("wall") || section == QLatin1String("articles");
    // The posts and the cursor must be in place before rebuild, whose footer reads both.
    // fetchCover comes last because rebuild makes the cover widget it draws into.
    self->m_column->setPosts(cards ? std::move(items) : std::vector<Json>());
    self->rebuild();
    self->fetchCover();
}

void PostsProfileScreen::fetchCover()
{
    // A number of its own, apart from the load's: each new fetch overtakes the one before, and so
    // does finding that the cover is gone.
    const int generation = ++m_coverGeneration;
    const Json *cover = m_profile ? field(*m_profile, "cover") : nullptr;
    if (!cover) {
        // Anyone's profile without a cover shows the large picture glyph.
        m_cover->setPicture(std::nullopt, true);
        return;
    }
    // Until the bytes come, and when they never do: the plain area.
    if (!m_cover->picture())
        m_cover->setPicture(std::nullopt, false);
    // The page may not have its final width yet, hence the lower bound of 1 before scaling to
    // device pixels.
    const int width = postsCoverDecodeWidth(std::max(1, this->width()), devicePixelRatioF());
    spawnDetached([](QPointer<PostsProfileScreen> self, PostsApi api, QString id, int width, int generation) -> QCoro::Task<> {
        QImage picture;
        // A failed download or decode is not reported. The picture stays null, and the cover keeps
        // what it shows.
        try {
            QByteArray bytes = co_await api.profileCoverBytes(id);
            // The decoding runs on a worker thread, and the wait brings the result back here.
            picture = co_await QtConcurrent::run(decodeProfileCover, std::move(bytes), width);
        } catch (...) {
        }
        // Tests the page first and then the number, as a later fetch may already have drawn a
        // newer picture. m_cover is read after the wait, so the picture reaches the widget of the
        // latest rebuild.
        if (!self || self->m_coverGeneration != generation)
            co_return;
        if (!picture.isNull())
            self->m_cover->setPicture(picture, false);
    }(this, m_api, m_profileId, width, generation));
}

// Draws the whole page from the stored state and sends no request, so it can be called after any
// change of state. Without a profile it shows the error or the spinner; with one it makes the
// header and footer again and switches to the column.
void PostsProfileScreen::rebuild()
{
    if (!m_profile) {
        auto *rows = static_cast<QVBoxLayout *>(m_placeholder->layout());
        while (QLayoutItem *item = rows->takeAt(0)) {
            // Deleting the layout item does not delete the widget in it. The widget is left to the
            // event loop, because the retry button may be the very one whose click led here.
            if (QWidget *widget = item->widget())
                widget->deleteLater();
            delete item;
        }
        if (m_error) {
            QPushButton *retry = makePostsTextButton(*m_error, [this] { spawnDetached(loadOf(this)); });
            retry->setObjectName(QStringLiteral("PostsProfileRetry"));
            rows->addWidget(retry, 0, Qt::AlignCenter);
        } else {
            auto *spinner = new VelminaSpinner(32, 2.5);
            spinner->setObjectName(QStringLiteral("PostsProfileLoading"));
            rows->addWidget(spinner, 0, Qt::AlignCenter);
        }
        m_stack->setCurrentWidget(m_placeholder);
        return;
    }
    // Taken before the old header goes, since the cover widget is replaced along with it. On the
    // first build there is none yet.
    const std::optional<QImage> picture = m_cover ? m_cover->picture() : std::nullopt;
    while (QLayoutItem *item = m_headerRows->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Hidden at once, because deleteLater acts only when the event loop gets to it.
            // Deleting directly would be wrong here: follow calls rebuild from inside the click of
            // a button that sits in this header.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    const Json &profile = *m_profile;
    m_headerRows->addWidget(buildCoverBlock());
    // With a cover the former picture is carried over until fetchCover has a new one. Without a
    // cover the glyph takes its place.
    m_cover->setPicture(field(profile, "cover") ? picture : std::nullopt, !field(profile, "cover"));

    m_headerRows->addWidget(profileText(readText(profile, {"name"}), 24, 600, false, "PostsProfileName"));
    if (const QString handle = readText(profile, {"handle"}); !handle.isEmpty())
        m_headerRows->addWidget(profileText(QStringLiteral("@") + handle, 13, 400, true, "PostsProfileHandle"));
    if (readFlag(profile, {"privateAccount"}))
        m_headerRows->addWidget(profileText(l10n::tr(QStringLiteral("Закрытый профиль")), 12, 500, false, "PostsProfilePrivate"));
    if (const QString bio = readText(profile, {"bio"}); !bio.isEmpty())
        m_headerRows->addWidget(profileText(bio, 14, 400, false, "PostsProfileBio"));
    if (!readText(profile, {"birthdayDate"}).isEmpty())
        m_headerRows->addWidget(profileText(
            l10n::trFormat(QStringLiteral("День рождения: {0}"), {postsDateLabel(*field(profile, "birthdayDate"))}), 12, 400,
            true, "PostsProfileBirthday"));
    m_headerRows->addWidget(buildCounters());
    m_headerRows->addWidget(buildActions());
    // Just the owner gets the button for a new post. In "articles" it opens the editor for an
    // article, in each other section for a post.
    if (own()) {
        const bool article = m_section == QLatin1String("articles");
        auto *write = new VelminaFilledButton(article ? l10n::tr(QStringLiteral("Написать статью"))
                                                      : l10n::tr(QStringLiteral("Что у вас нового?")),
                                              [this, article] { openEditor(article ? QStringLiteral("article") : QStringLiteral("post")); });
        write->setObjectName(QStringLiteral("PostsProfileNewPost"));
        m_headerRows->addWidget(write);
    }
    m_headerRows->addWidget(buildChips());
    rebuildFooter();
    // Switched at the end, when the header and the footer are both complete.
    m_stack->setCurrentWidget(m_column);
}

// Makes the cover, two buttons and the avatar, and points m_cover at the new widget. The parts
// overlap, so they are placed by hand and not by a layout. The block is 220 high, and the avatar's
// ring stands on its lower edge.
QWidget *PostsProfileScreen::buildCoverBlock()
{
    auto *block = new QWidget;
    block->setObjectName(QStringLiteral("PostsProfileCoverBlock"));
    block->setFixedHeight(220);
    m_cover = new PostsProfileCover(block);
    auto *qr = makeThemedIconButton(postSymbolIcon(PostSymbol::share), 20, l10n::tr(QStringLiteral("QR-код профиля")), 40, block);
    qr->setObjectName(QStringLiteral("PostsProfileQr"));
    qr->setAccessibleName(qr->toolTip());
    // The QR page gets a copy of the profile as it is at the moment of the click, so a later load
    // does not change it.
    connect(qr, &QToolButton::clicked, this, [this] {
        if (m_profile)
            spawnDetached(withoutResult(pushPostsPage(this, m_api, new PostsProfileQrScreen(m_api, *m_profile),
                                                      QStringLiteral("posts/profile-qr"))));
    });
    auto *menu = new VelminaPopupMenuButton(
        [this] {
            QList<GlassMenuEntry> entries;
            // Each value menuValues can return needs an entry here. One without would give a null
            // pointer and so an empty label. The table holds source texts, and they are translated
            // each time the entries are made.
            static const QHash<QString, const char *> labels{
                {QStringLiteral("cover"), "Редактировать обложку"}, {QStringLiteral("remove-cover"), "Убрать обложку"},
                {QStringLiteral("edit"), "Редактировать профиль"}, {QStringLiteral("drafts"), "Черновики"},
                {QStringLiteral("copy"), "Скопировать ссылку"}, {QStringLiteral("share"), "Поделиться профилем"},
                {QStringLiteral("settings"), "Приватность"}, {QStringLiteral("report"), "Пожаловаться"},
                {QStringLiteral("help"), "Помощь"}};
            for (const QString &value : menuValues())
                entries.append({.value = value, .label = l10n::tr(QString::fromUtf8(labels.value(value)))});
            return entries;
        },
        [this](const QVariant &value) { runMenu(value.toString()); }, std::nullopt, block);
    menu->setObjectName(QStringLiteral("PostsProfileMenu"));
    menu->setToolTip(l10n::tr(QStringLiteral("Меню профиля")));
    menu->setAccessibleName(menu->toolTip());
    menu->setMinimumSize(40, 40);
    menu->setIconSize(QSize(20, 20));
    whenThemed(menu, [](QWidget *widget) {
        auto *button = static_cast<QToolButton *>(widget);
        button->setIcon(QIcon(VelminaIcons::pixmap(postSymbolIcon(PostSymbol::more), 20, secondaryTextColor(widget),
                                                   widget->devicePixelRatioF())));
    });
    // 39 is the radius, so the avatar is 78 across. The ring of 88 leaves 5 on each side, the same
    // 5 that Placing adds to the avatar's position.
    PostsAvatar *avatar = makeSocialAvatar(m_api.appState(), *m_profile, 39, true, block);
    avatar->setObjectName(QStringLiteral("PostsProfileAvatar"));
    // The ring around the avatar, in the page's colour: over the cover,
    // where it parts the two, and under the avatar.
    auto *ring = new QWidget(block);
    ring->setObjectName(QStringLiteral("PostsProfileAvatarRing"));
    ring->setFixedSize(88, 88);
    whenThemed(ring, [](QWidget *widget) {
        widget->setAttribute(Qt::WA_StyledBackground);
        widget->setStyleSheet(QStringLiteral("#PostsProfileAvatarRing{background:%1;border-radius:44px;}")
                                  .arg(VelminaColors::of(widget).bgBody.name(QColor::HexArgb)));
    });
    // The ring is made after the avatar and would otherwise lie on top of it.
    ring->stackUnder(avatar);
    // Stands in for a layout: it watches the block and sets the children's places when the block
    // is shown or resized.
    class Placing : public QObject {
    public:
        Placing(QWidget *block, QWidget *cover, QWidget *qr, QWidget *menu, QWidget *ring, QWidget *avatar)
            : QObject(block), m_block(block), m_cover(cover), m_qr(qr), m_menu(menu), m_ring(ring), m_avatar(avatar)
        {
            block->installEventFilter(this);
        }
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
                // For a block 600 wide with both buttons 40 wide, the menu goes to x = 550 and the
                // QR button to 550 - 8 - 40 = 502. The ring's top is at 220 - 88 = 132, and the
                // avatar lands at 21, 137. The menu has to be moved before the QR button, which is
                // placed from it.
                const int width = m_block->width();
                m_cover->setGeometry(0, 0, width, PostsProfileCover::kHeight);
                m_menu->move(width - 10 - m_menu->width(), 10);
                m_qr->move(m_menu->x() - 8 - m_qr->width(), 10);
                m_ring->move(16, m_block->height() - m_ring->height());
                m_avatar->move(16 + 5, m_block->height() - m_ring->height() + 5);
            }
            // The events are just observed; the block still handles them itself.
            return false;
        }

    private:
        QWidget *m_block, *m_cover, *m_qr, *m_menu, *m_ring, *m_avatar;
    };
    // The block is its parent and deletes it, so no pointer is kept.
    new Placing(block, m_cover, qr, menu, ring, avatar);
    return block;
}

QWidget *PostsProfileScreen::buildCounters()
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("PostsProfileCounters"));
    auto *columns = new QHBoxLayout(row);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    const Json &profile = *m_profile;
    // One cell of the row. A null list marks a counter that never opens a page.
    struct Counter {
        const char *label;
        QString number;
        const char *list;
    };
    // The number of posts is written out in full, while followers and followings use the compact
    // form.
    const Counter counters[] = {
        {"Публикации", QString::number(profileCount(profile, "posts")), nullptr},
        {"Подписчики", formatCompactCount(double(profileCount(profile, "followers"))), "followers"},
        {"Подписки", formatCompactCount(double(profileCount(profile, "following"))), "following"},
    };
    for (const Counter &counter : counters) {
        QPushButton *cell = makePostsRowButton(QStringLiteral("PostsProfileCounter"));
        // A button takes no height from its layout.
        cell->setMinimumHeight(58);
        cell->setProperty("counter", QString::fromLatin1(counter.list ? counter.list : "posts"));
        auto *lines = new QVBoxLayout(cell);
        lines->setContentsMargins(4, 6, 4, 6);
        lines->setSpacing(2);
        QLabel *number = bodyTextLabel(counter.number, 20, 600, false);
        number->setObjectName(QStringLiteral("PostsProfileCount"));
        QLabel *label = bodyTextLabel(l10n::tr(QString::fromUtf8(counter.label)), 11, 400, true);
        for (QLabel *text : {number, label}) {
            text->setAlignment(Qt::AlignHCenter);
            // Lets a click on the texts reach the button under them.
            text->setAttribute(Qt::WA_TransparentForMouseEvents);
            lines->addWidget(text);
        }
        // A cell can be clicked only if it has a list and the profile opens that list to the
        // viewer. The others stay visible but disabled.
        const bool open = counter.list && profileListOpen(profile, counter.list);
        cell->setEnabled(open);
        if (!counter.list)
            cell->setFocusPolicy(Qt::NoFocus);
        if (open) {
            // Copied out of the counter, because the array is gone by the time the cell is
            // clicked.
            const QString kind = QString::fromLatin1(counter.list);
            const QString title = l10n::tr(QString::fromUtf8(counter.label));
            connect(cell, &QPushButton::clicked, this, [this, kind, title] {
                auto *people = new PostsPeopleScreen(m_api, m_profileId, kind, title);
                people->setDeps(m_deps);
                // Following or unfollowing someone on the list can change the numbers shown here,
                // so the profile is loaded again when the list closes.
                reloadAfter(pushPostsPage(this, m_api, people, QStringLiteral("posts/people/") + kind));
            });
        }
        columns->addWidget(cell, 1);
    }
    return row;
}

// The owner gets the account button and, when there are any, the waiting requests. Anyone else
// gets the message and follow buttons.
QWidget *PostsProfileScreen::buildActions()
{
    auto *box = new QWidget;
    auto *rows = new QVBoxLayout(box);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    const Json &profile = *m_profile;
    if (own()) {
        QPushButton *edit = makeOutlinedButton(l10n::tr(QStringLiteral("Изменить данные аккаунта")));
        edit->setObjectName(QStringLiteral("PostsProfileEditAccount"));
        // Goes through runMenu, so the button and the menu's "edit" entry do the same thing.
        connect(edit, &QPushButton::clicked, this, [this] { runMenu(QStringLiteral("edit")); });
        rows->addWidget(edit);
        if (const qint64 pending = profileCount(profile, "pending"); pending > 0) {
            auto *requests = new VelminaFilledButton(
                l10n::trFormat(QStringLiteral("Запросы на подписку · {0}"), {pending}), [this] {
                    auto *people = new PostsPeopleScreen(m_api, m_profileId, QStringLiteral("requests"),
                                                         l10n::tr(QStringLiteral("Запросы на подписку")));
                    people->setDeps(m_deps);
                    reloadAfter(pushPostsPage(this, m_api, people, QStringLiteral("posts/people/requests")));
                });
            requests->setObjectName(QStringLiteral("PostsProfileRequests"));
            whenThemed(requests, [](QWidget *button) {
                static_cast<VelminaFilledButton *>(button)->setFill(themeOf(button).scheme.secondaryContainer);
            });
            rows->addWidget(requests);
        }
        return box;
    }
    QPushButton *write = makeOutlinedButton(l10n::tr(QStringLiteral("Написать")));
    write->setObjectName(QStringLiteral("PostsProfileMessage"));
    connect(write, &QPushButton::clicked, this, [this] { message(); });
    rows->addWidget(write);
    const QString relationship = readText(profile, {"relationship"});
    // These two values have labels and a check mark of their own; any other reads as not
    // following. follow draws the same line when it picks its request, so the label tells what a
    // click will do.
    const bool pending = relationship == QLatin1String("pending");
    const bool accepted = relationship == QLatin1String("accepted");
    const QString label = pending    ? l10n::tr(QStringLiteral("Запрос отправлен · отменить"))
                          : accepted ? l10n::tr(QStringLiteral("Вы подписаны · отписаться"))
                                     : l10n::tr(QStringLiteral("Подписаться"));
    auto *followButton = new VelminaFilledButton(label, [this] { follow(); },
                                                 postSymbolIcon(pending || accepted ? PostSymbol::check : PostSymbol::user));
    followButton->setObjectName(QStringLiteral("PostsProfileFollow"));
    // Disabled while a follow or a cover change is under way. Both rebuild the page after changing
    // m_busy, which is how the button takes the new state.
    followButton->setEnabled(!m_busy);
    rows->addWidget(followButton);
    return box;
}

// A strip that scrolls sideways without showing bars, for windows too narrow for all chips.
QWidget *PostsProfileScreen::buildChips()
{
    auto *strip = new QScrollArea;
    strip->setObjectName(QStringLiteral("PostsProfileChips"));
    strip->setFrameShape(QFrame::NoFrame);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setWidgetResizable(true);
    strip->viewport()->setAutoFillBackground(false);
    auto *chips = new QWidget;
    chips->setAutoFillBackground(false);
    auto *row = new QHBoxLayout(chips);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    for (const ProfileSection &one : kProfileSections) {
        QPushButton *chip = makePostsChip(l10n::tr(QString::fromUtf8(one.label)), chips);
        chip->setObjectName(QStringLiteral("PostsProfileChip"));
        const QString value = QString::fromLatin1(one.value);
        chip->setProperty("section", value);
        // The checked chip follows m_section, so chooseSection sets the section first and then
        // rebuilds.
        chip->setChecked(value == m_section);
        connect(chip, &QPushButton::clicked, this, [this, value] { chooseSection(value); });
        row->addWidget(chip);
    }
    row->addStretch(1);
    strip->setWidget(chips);
    // Measured after the chips have been added, since the height comes from them.
    strip->setFixedHeight(chips->sizeHint().height());
    return strip;
}

// Replaces what stands under the cards: a closed notice, the albums, or the empty text and the
// button for more. Needs a loaded profile, which its callers check. next calls it alone, so the
// header is left untouched while a further page loads.
void PostsProfileScreen::rebuildFooter()
{
    const Json &profile = *m_profile;
    const bool media = m_section == QLatin1String("photos") || m_section == QLatin1String("videos");
    // The albums of the shown section stay as they are through a rebuild
    // (a follow, a cover): a chip's tap, or a profile that can no longer be
    // read, makes them anew.
    PostsAlbumsScreen *kept = nullptr;
    while (QLayoutItem *item = m_footerRows->takeAt(0)) {
        QWidget *widget = item->widget();
        auto *albums = qobject_cast<PostsAlbumsScreen *>(widget);
        // Albums are kept only if the section is still theirs, the profile is readable and no chip
        // was tapped. A follow made in "photos" keeps them; a move to "videos" finds the property
        // "photos" and drops them.
        if (albums && media && !m_renewAlbums && readFlag(profile, {"canRead"})
            && albums->property("section").toString() == m_section) {
            kept = albums;
        } else if (widget) {
            widget->hide();
            widget->deleteLater();
        }
        // Only the layout item goes. Kept albums still belong to the footer widget and are added
        // again below.
        delete item;
    }
    // Returns before the renew flag is cleared, so a chip tapped on a closed profile still counts
    // once the profile opens.
    if (!readFlag(profile, {"canRead"})) {
        auto *panel = new PostsPanel(l10n::tr(QStringLiteral("Публикации для подписчиков")),
                                     l10n::tr(QStringLiteral("Отправьте запрос. Автор сможет одобрить вашу подписку.")),
                                     PostSymbol::lock);
        panel->setObjectName(QStringLiteral("PostsProfileClosed"));
        m_footerRows->addWidget(panel);
        return;
    }
    // Used up by this rebuild. Tapping "photos" again makes new albums in chooseSection's own
    // rebuild, and the one that follows the load then keeps them.
    m_renewAlbums = false;
    if (kept) {
        m_footerRows->addWidget(kept);
        return;
    }
    if (media) {
        // Made anew for each section, so each kind keeps a state of its own.
        auto *albums = new PostsAlbumsScreen(m_api, profile, m_section == QLatin1String("photos") ? QStringLiteral("photo")
                                                                                               : QStringLiteral("video"),
                                             m_deps);
        // This is what the next rebuild compares with m_section to tell whether the albums may
        // stay.
        albums->setProperty("section", m_section);
        m_footerRows->addWidget(albums);
        return;
    }
    if (posts().empty()) {
        QLabel *empty = bodyTextLabel(l10n::tr(QStringLiteral("Публикаций пока нет")), 15, 400, true);
        empty->setObjectName(QStringLiteral("PostsProfileEmpty"));
        empty->setAlignment(Qt::AlignHCenter);
        m_footerRows->addWidget(empty);
    }
    // While a page is on its way the button stays in place, disabled and with the loading text.
    if (m_nextCursor) {
        QPushButton *more = makePostsTextButton(m_loadingMore ? l10n::tr(QStringLiteral("Загрузка…"))
                                                              : l10n::tr(QStringLiteral("Показать ещё")),
                                                [this] { next(); });
        more->setObjectName(QStringLiteral("PostsProfileMore"));
        more->setEnabled(!m_loadingMore);
        m_footerRows->addWidget(more, 0, Qt::AlignHCenter);
    }
}

// Tapping the chip already chosen runs the same steps, so it works as a refresh.
void PostsProfileScreen::chooseSection(const QString &section)
{
    m_section = section;
    m_renewAlbums = true;
    m_column->setPosts({});
    // The old cursor belongs to the former section's query and must not be sent with the new one.
    // With it gone, next does nothing until the load has brought another.
    m_nextCursor.reset();
    if (m_profile)
        rebuild();
    spawnDetached(loadOf(this));
}

void PostsProfileScreen::next()
{
    // Stops a second click from fetching the same page twice.
    if (m_loadingMore || !m_nextCursor)
        return;
    // Noted but not raised: a further page does not overtake a load, but a load that starts
    // meanwhile makes this page out of date.
    const int generation = m_generation;
    m_loadingMore = true;
    rebuildFooter();
    spawnDetached([](QPointer<PostsProfileScreen> self, PostsApi api, PostsPath path, int generation) -> QCoro::Task<> {
        try {
            const Json page = co_await api.request("GET", path);
            // A page that belongs to an earlier load or section is dropped, since adding it would
            // mix two lists.
            if (self && self->m_generation == generation) {
                // The column takes a whole list, so the shown posts are copied, the new ones added
                // behind them, and the result set in one go.
                std::vector<Json> all = self->posts();
                for (Json &item : postsMapList(field(page, "items") ? *field(page, "items") : Json()))
                    all.push_back(std::move(item));
                const Json *cursor = field(page, "nextCursor");
                self->m_nextCursor = cursor && !cursor->is_null() && !textForm(*cursor).isEmpty()
                                         ? std::optional(textForm(*cursor))
                                         : std::nullopt;
                self->m_column->setPosts(std::move(all));
            }
        } catch (...) {
            if (self)
                showPostsSnack(self, std::current_exception());
        }
        if (!self)
            co_return;
        // Reached after success, failure and an outdated answer alike, so the button comes back.
        // After a failure the cursor is unchanged, and another click asks for the same page.
        self->m_loadingMore = false;
        if (self->m_profile)
            self->rebuildFooter();
    }(this, m_api, publicationsPath(m_section, m_nextCursor), generation));
}

void PostsProfileScreen::follow()
{
    if (m_busy || !m_profile)
        return;
    // Set before the rebuild, so the follow button is made disabled and a second click can't send
    // another request.
    m_busy = true;
    rebuild();
    // Only a request awaiting approval and a follow are undone; any other
    // value reads as no follow at all, as its label says.
    const QString relationship = readText(*m_profile, {"relationship"});
    const bool undo = relationship == QLatin1String("pending") || relationship == QLatin1String("accepted");
    spawnDetached([](QPointer<PostsProfileScreen> self, PostsApi api, PostsPath path, bool undo) -> QCoro::Task<> {
        try {
            (void)co_await api.request(undo ? "DELETE" : "PUT", path, Json::object());
            // Waited for while still busy, so the button can't be used until the new relationship
            // is known.
            if (self)
                co_await loadOf(self);
        } catch (...) {
            if (self)
                showPostsSnack(self, std::current_exception());
        }
        if (!self)
            co_return;
        // The load's own rebuild ran while the page was still busy, so one more is needed to
        // enable the button. The failure path ends here too.
        self->m_busy = false;
        self->rebuild();
    }(this, m_api, PostsPath{{QStringLiteral("follows"), m_profileId}, {}}, undo));
}

// The values in the order the menu shows them, empty until a profile is there. Removing the cover
// is offered just when the owner has one. runMenu has a branch for each value.
QStringList PostsProfileScreen::menuValues() const
{
    if (!m_profile)
        return {};
    if (own()) {
        QStringList values{QStringLiteral("cover")};
        if (field(*m_profile, "cover"))
            values << QStringLiteral("remove-cover");
        values << QStringLiteral("edit") << QStringLiteral("drafts") << QStringLiteral("copy") << QStringLiteral("share")
               << QStringLiteral("settings") << QStringLiteral("help");
        return values;
    }
    return {QStringLiteral("copy"), QStringLiteral("share"), QStringLiteral("report"), QStringLiteral("help")};
}

// Waits for a pushed page to close and then loads the profile again, whatever the page returned.
// The task is moved into the coroutine, which keeps it alive while the page is open.
void PostsProfileScreen::reloadAfter(QCoro::Task<std::optional<QVariant>> pushed)
{
    spawnDetached([](QPointer<PostsProfileScreen> self, QCoro::Task<std::optional<QVariant>> pushed) -> QCoro::Task<> {
        (void)co_await std::move(pushed);
        if (self)
            co_await loadOf(self);
    }(this, std::move(pushed)));
}

// Carries out one value of menuValues; an unknown one does nothing. Besides the menu, the owner's
// account button calls it with "edit".
void PostsProfileScreen::runMenu(const QString &value)
{
    if (!m_profile)
        return;
    const QString url = readText(*m_profile, {"url"});
    if (value == QLatin1String("cover")) {
        changeCover(false);
    } else if (value == QLatin1String("remove-cover")) {
        changeCover(true);
    } else if (value == QLatin1String("edit")) {
        // The account page comes from the app through the deps. If no maker was given, or it
        // returns null, nothing opens.
        QWidget *editor = m_deps.accountEditPage ? m_deps.accountEditPage() : nullptr;
        if (editor)
            reloadAfter(pushPostsPage(this, m_api, editor, QStringLiteral("profile/edit")));
    } else if (value == QLatin1String("drafts")) {
        openPostsDraftsPage(this, m_api, m_deps);
    } else if (value == QLatin1String("copy")) {
        copyLink();
    } else if (value == QLatin1String("share")) {
        // The desktop's share is the clipboard: the name with the link.
        const QString name = readText(*m_profile, {"name"});
        // A profile named Anna gives "Anna", a dash and the link; without a name the link is
        // copied alone.
        if (QClipboard *clipboard = QGuiApplication::clipboard())
            clipboard->setText(name.isEmpty() ? url : name + QStringLiteral(" \u2014 ") + url);
        showPostsSnack(this, l10n::tr(QStringLiteral("Ссылка скопирована")));
    } else if (value == QLatin1String("settings")) {
        spawnDetached([](QPointer<PostsProfileScreen> self, PostsApi api) -> QCoro::Task<> {
            co_await openPostsPrivacyPage(self, api);
            // The privacy page can change what the profile shows, the closed mark for one, so the
            // page loads again after it.
            if (self)
                co_await loadOf(self);
        }(this, m_api));
    } else if (value == QLatin1String("report")) {
        report();
    } else if (value == QLatin1String("help")) {
        openPostsSitePage(this, m_deps.launcher, QStringLiteral("/docs"));
    }
}

// Reads m_profile without a test, so a caller has to make sure it is set, as runMenu does.
void PostsProfileScreen::copyLink()
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(readText(*m_profile, {"url"}));
    showPostsSnack(this, l10n::tr(QStringLiteral("Ссылка скопирована")));
}

// Asks for a reason in a dialog and sends it. The dialog is built here in full, and the coroutine
// at the end waits for its answer.
void PostsProfileScreen::report()
{
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("PostsProfileReportForm"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    auto *text = new VelminaDialogTextField(
        {.hintText = l10n::tr(QStringLiteral("Опишите нарушение")), .minLines = 1, .maxLines = 4, .maxLength = 1000});
    text->setObjectName(QStringLiteral("PostsProfileReportText"));
    column->addWidget(text);
    // The 1000 stands here, in the handler's text below and in the field's maxLength, and the
    // three must agree.
    QLabel *counter = bodyTextLabel(QStringLiteral("0/1000"), 12, 400, true);
    counter->setAlignment(Qt::AlignRight);
    column->addWidget(counter);
    // The text is kept outside the field, so it can still be read after the dialog and its widgets
    // have closed.
    auto typed = std::make_shared<QString>();
    connect(text, &QPlainTextEdit::textChanged, counter, [text, counter, typed] {
        *typed = text->toPlainText();
        counter->setText(QStringLiteral("%1/1000").arg(typed->size()));
    });
    auto *cancel = new VelminaDialogAction({.label = l10n::tr(QStringLiteral("Отмена")),
                                            .onPressed = [content] { closeEnclosingLayer(content, false); }});
    cancel->setObjectName(QStringLiteral("PostsProfileReportCancel"));
    auto *send = new VelminaFilledButton(l10n::tr(QStringLiteral("Отправить")), [content] { closeEnclosingLayer(content, true); });
    send->setObjectName(QStringLiteral("PostsProfileReportSend"));
    auto *dialog = new VelminaAlertDialog(
        {.title = l10n::tr(QStringLiteral("Жалоба на профиль")), .content = content, .actions = {cancel, send}});
    spawnDetached([](QPointer<PostsProfileScreen> self, PostsApi api, QString id, VelminaAlertDialog *dialog,
                     std::shared_ptr<QString> typed) -> QCoro::Task<> {
        const std::optional<QVariant> answer = co_await showVelminaDialog(self, dialog);
        // Only the send button answers true. Cancelling, or closing the dialog without an answer,
        // sends nothing.
        if (!self || !answer || !answer->toBool())
            co_return;
        try {
            (void)co_await api.request("POST", profilePath(id, QStringLiteral("report")),
                                       postsKeyBody("reason", Json(typed->toStdString())));
            if (self)
                showPostsSnack(self, l10n::tr(QStringLiteral("Жалоба отправлена на проверку")));
        } catch (...) {
            if (self)
                showPostsSnack(self, std::current_exception());
        }
    }(this, m_api, m_profileId, dialog, typed));
}

// Uploading a new cover and removing the old one share a single PATCH: "coverId" is the uploaded
// picture's id, or null to take the cover away.
void PostsProfileScreen::changeCover(bool remove)
{
    if (m_busy || !m_profile)
        return;
    // The revision of the profile as it was when the action began, copied before any wait. It is
    // sent as "expectedRevision", or as null when the profile has none.
    const Json *revision = field(*m_profile, "coverRevision");
    spawnDetached([](QPointer<PostsProfileScreen> self, PostsApi api, PostsDeps deps, QString id, bool remove,
                     Json revision) -> QCoro::Task<> {
        Json coverId = nullptr;
        try {
            if (!remove) {
                if (!deps.pickFiles)
                    co_return;
                auto picking = deps.pickFiles(self, QStringList(std::begin(kProfileCoverTypes), std::end(kProfileCoverTypes)));
                const std::optional<std::vector<PickedFile>> picked = co_await std::move(picking);
                // The page stays usable while the picker is open, so a follow may have started by
                // now; the busy flag is tested a second time. An empty choice counts as a
                // cancelled one.
                if (!self || !picked || picked->empty() || self->m_busy)
                    co_return;
                const PickedFile &file = picked->front();
                // Set only once a file has been picked, so a cancelled picker leaves the page as
                // it was. From here each way out has to reach the reset at the end.
                self->m_busy = true;
                self->rebuild();
                // The bytes are read and uploaded first, since the PATCH needs the id that the
                // upload returns.
                const QByteArray bytes = co_await readUploadBytes(profileUploadOf(file));
                const Json media = co_await api.uploadMedia(bytes, file.name);
                coverId = idToString(field(media, "id")).toStdString();
            } else {
                self->m_busy = true;
                self->rebuild();
            }
            Json body = Json::object();
            body["coverId"] = coverId;
            body["expectedRevision"] = revision;
            (void)co_await api.request("PATCH", profilePath(id), body);
            if (self)
                co_await loadOf(self);
        } catch (...) {
            if (self)
                showPostsSnack(self, std::current_exception());
        }
        if (!self)
            co_return;
        // Runs after success and failure alike. The rebuild enables the follow button again, which
        // was made while the page was busy.
        self->m_busy = false;
        self->rebuild();
    }(this, m_api, m_deps, m_profileId, remove, revision ? *revision : Json(nullptr)));
}

// Opens the editor for a new post; the missing post in the call is what tells it from an edit. The
// kind is "article" or "post", as set by the button in the header.
void PostsProfileScreen::openEditor(const QString &kind)
{
    spawnDetached([](QPointer<PostsProfileScreen> self, PostsApi api, PostsDeps deps, QString kind) -> QCoro::Task<> {
        try {
            // Fetched before the editor is made, because it takes the categories when it is built.
            // If that fails, no editor opens and the error is shown.
            const std::vector<Json> categories = co_await api.categories();
            if (!self)
                co_return;
            auto pushed = pushPostsPage(self, api, new PostEditorScreen(api, deps, categories, std::nullopt, kind),
                                        QStringLiteral("posts/new"));
            (void)co_await std::move(pushed);
            if (self)
                co_await loadOf(self);
        } catch (...) {
            if (self)
                showPostsSnack(self, std::current_exception());
        }
    }(this, m_api, m_deps, kind));
}

// Asks for the private chat with this person first and opens its page only when the chat has an
// id. The name is copied now, for the chat page's title may need it after the wait.
void PostsProfileScreen::message()
{
    if (!m_profile)
        return;
    spawnDetached([](QPointer<PostsProfileScreen> self, PostsApi api, PostsDeps deps, QString id,
                     QString name) -> QCoro::Task<> {
        OpenChatResult result;
        try {
            auto opening = api.appState().chatActions().openPrivateChat(id);
            result = co_await std::move(opening);
        } catch (...) {
            // Another account's answer: nothing of it is shown here.
            co_return;
        }
        if (!self)
            co_return;
        QWidget *page = nullptr;
        // The page is made only if there is no error, a chat id and a maker in the deps. A page
        // that exists therefore also means the id is set, and the route below relies on it.
        if (!result.error && result.chatId && deps.chatPage)
            page = deps.chatPage(*result.chatId, name);
        // The chat's own error text is preferred; the general one serves when the id, the maker or
        // the page is missing.
        if (!page) {
            showPostsSnack(self, result.error ? *result.error : l10n::tr(QStringLiteral("Чат недоступен")));
            co_return;
        }
        (void)co_await pushPostsPage(self, api, page, QStringLiteral("chat/") + *result.chatId);
    }(this, m_api, m_deps, m_profileId, readText(*m_profile, {"name"})));
}

} // namespace velmina
