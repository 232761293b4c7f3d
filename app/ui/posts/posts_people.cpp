/*
 * Turns person and photo records into widgets and keeps a paged list of people in step with the
 * service. The list screen runs in a loop: a load marks itself busy, redraws, awaits the request,
 * stores the answer or the failure, and redraws from what is stored. Accepting, declining or
 * removing someone edits no row locally; on success the first page is loaded again. These requests
 * run detached, so after the wait they check a guarded pointer before touching the page. Rows
 * embed the round avatar, while the photo grid stands apart and pushes its gallery in the
 * account's scope.
 */
#include "ui/posts/posts_people.h"

#include "l10n/tr.h"
#include "services/posts/posts_values.h"
#include "state/app_state.h"
#include "theme/theme_scope.h"
#include "ui/glass/glass_app_bar.h"
#include "ui/posts/post_glyphs.h"
#include "ui/posts/post_media_views.h"
#include "ui/posts/posts_design.h"
#include "ui/posts/posts_pages.h"
#include "ui/posts/posts_request.h"
#include "ui/posts/posts_placeholders.h"
#include "ui/widgets/avatar_viewer.h"
#include "ui/widgets/network_picture_source.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"
#include "utils/grapheme_text.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <cmath>

namespace velmina {

// ---- avatars

PostsAvatar::PostsAvatar(AppState &state, const Json &person, Look look, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_look(look)
{
    setObjectName(QStringLiteral("PostsAvatar"));
    const QString name = readText(person, {"name"});
    // Cuts by grapheme, so an emoji or a letter with combining marks stays whole instead of being
    // split in the middle of its code units.
    m_initial = name.isEmpty() ? QStringLiteral("?") : leftGraphemes(name, 1);
    if (m_look.upperInitial)
        m_initial = m_initial.toUpper();
    const Json *avatar = field(person, "avatar");
    // A missing or null "avatar" leaves m_url empty, which turns off the picture source, the
    // pointing hand and the viewer together.
    if (avatar && !avatar->is_null())
        m_url = absoluteMediaUrl(state.mediaUrlContext().apiOrigin, textForm(*avatar));
    if (m_url) {
        m_pictures = NetworkPictureSource::forAccount(state, this);
        // update() is overloaded; the empty qOverload picks the one without arguments. A repaint
        // is all that is needed, because painting asks the source for the picture again.
        connect(m_pictures, &PictureSource::changed, this, qOverload<>(&QWidget::update));
    }
    if (m_look.openable && m_url) {
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(l10n::tr(QStringLiteral("Открыть фото профиля")));
        setAccessibleDescription(QStringLiteral("button"));
    }
    setFixedSize(sizeHint());
}

int PostsAvatar::decodePixels() const
{
    // The tiny subtraction keeps floating-point noise from adding a pixel: radius 22 × 2 × 1.25 is
    // 55, and a product a hair above it still gives 55. A true fraction rounds up: 13 × 2 × 1.1 =
    // 28.6 gives 29.
    return static_cast<int>(std::ceil(m_look.radius * m_look.decodeFactor * (m_look.byPixelRatio ? devicePixelRatioF() : 1.0) - 1e-9));
}

QSize PostsAvatar::sizeHint() const
{
    // Rounded up so that a fractional radius is not cut off: 10.25 gives a side of 21, not 20.
    const int side = static_cast<int>(std::ceil(m_look.radius * 2));
    return {side, side};
}

void PostsAvatar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(0, 0, m_look.radius * 2, m_look.radius * 2);
    QPainterPath clip;
    clip.addEllipse(circle);
    const ColorScheme &scheme = themeOf(this).scheme;
    painter.fillPath(clip, scheme.primaryContainer);
    // Asked for on each paint. While the image is null the initial is drawn below, and the
    // source's changed signal brings the next try.
    const QImage picture = m_pictures && m_url ? m_pictures->picture(*m_url, decodePixels()) : QImage();
    if (!picture.isNull()) {
        painter.setClipPath(clip);
        // Fills the circle and keeps the proportions, cropping the longer side evenly. At radius
        // 22 a 400×200 picture becomes 88×44 and starts at x = 22 − 44 = −22, so 22 pixels fall
        // outside the clip on either side.
        const QSizeF fitted = QSizeF(picture.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
        painter.drawImage(QRectF(circle.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted), picture);
        return;
    }
    QFont font = this->font();
    // Scales with the circle: radius 22 gives 16.5, rounded to 17; radius 13 gives 9.75, rounded
    // to 10. The floor of 1 is there because Qt wants a pixel size above zero.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(m_look.radius * 0.75))));
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(scheme.onContainer.isValid() ? scheme.onContainer : scheme.onSurface);
    painter.drawText(circle, Qt::AlignCenter, m_initial);
}

void PostsAvatar::mouseReleaseEvent(QMouseEvent *event)
{
    // A press dragged off the avatar and released outside its rectangle does not count as a click.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    // Emitted whether or not the avatar is openable; the viewer below also needs the openable flag
    // and a picture address.
    Q_EMIT clicked();
    if (m_look.openable && m_url)
        spawnDetached(showAvatarViewer(this, *m_url, m_pictures));
}

PostsAvatar *makeSocialAvatar(AppState &state, const Json &person, double radius, bool openable, QWidget *parent)
{
    // Fields not named here keep the defaults of Look: the initial is not upper-cased and decoding
    // uses twice the radius times the pixel ratio.
    auto *avatar = new PostsAvatar(state, person, {.radius = radius, .openable = openable}, parent);
    // Replaces the name set by the constructor, so lookups by object name must use this one for
    // avatars made here.
    avatar->setObjectName(QStringLiteral("SocialAvatar"));
    return avatar;
}

// ---- the photo grid

PostPhotoGrid::PostPhotoGrid(const PostsApi &api, std::vector<Json> photos, QWidget *parent)
    : QWidget(parent)
    , m_api(api)
    , m_photos(std::move(photos))
{
    setObjectName(QStringLiteral("PostPhotoGrid"));
    const int shown = std::min<int>(3, static_cast<int>(m_photos.size()));
    for (int i = 0; i < shown; ++i) {
        auto *tile = new PostPrivateImage(api, idToString(field(m_photos[static_cast<std::size_t>(i)], "id")),
                                          PostImageFit::cover, false, this);
        tile->setCursor(Qt::PointingHandCursor);
        // The index is captured by value and is valid in m_photos as well as in m_tiles, since
        // tiles are made in photo order from the first. The gallery gets the whole list, so photos
        // without a tile can be reached too.
        connect(tile, &PostPrivateImage::clicked, this, [this, i] { openGallery(i); });
        m_tiles.push_back(tile);
    }
    // More than three photos means that exactly three tiles exist, so m_tiles[2] is valid here and
    // in resizeEvent. Five photos show "+2".
    if (m_photos.size() > 3) {
        const int more = static_cast<int>(m_photos.size()) - 3;
        m_more = new QLabel(QStringLiteral("+%1").arg(more), m_tiles[2]);
        m_more->setObjectName(QStringLiteral("PostPhotoMore"));
        m_more->setAlignment(Qt::AlignCenter);
        m_more->setAccessibleName(l10n::trFormat(QStringLiteral("Ещё фото: {0}"), {more}));
        // Clicks go through to the tile under it.
        m_more->setAttribute(Qt::WA_TransparentForMouseEvents);
        // Without this the child label would not paint the translucent Window colour set below;
        // its alpha is 255 × 0.45 = 114.75, rounded to 115.
        m_more->setAutoFillBackground(true);
        QPalette colours = m_more->palette();
        colours.setColor(QPalette::Window, QColor(0, 0, 0, static_cast<int>(std::lround(255 * 0.45))));
        colours.setColor(QPalette::WindowText, Qt::white);
        m_more->setPalette(colours);
        QFont font = m_more->font();
        font.setPixelSize(21);
        font.setBold(true);
        m_more->setFont(font);
    }
    // A grid without photos takes no height at all; otherwise the height follows from the width.
    QSizePolicy policy(QSizePolicy::Preferred, m_tiles.empty() ? QSizePolicy::Fixed : QSizePolicy::Preferred);
    policy.setHeightForWidth(!m_tiles.empty());
    setSizePolicy(policy);
    if (m_tiles.empty())
        setFixedHeight(0);
}

double PostPhotoGrid::aspectRatio() const { return m_tiles.size() == 1 ? 1.38 : 1.65; }

int PostPhotoGrid::heightForWidth(int width) const
{
    // At width 400 a single photo gives 290 (400 / 1.38) and several give 242 (400 / 1.65).
    return m_tiles.empty() ? 0 : static_cast<int>(std::lround(width / aspectRatio()));
}

QSize PostPhotoGrid::sizeHint() const { return {400, heightForWidth(400)}; }

void PostPhotoGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int w = width();
    const int h = height();
    if (m_tiles.size() == 1) {
        m_tiles[0]->setGeometry(0, 0, w, h);
    } else if (m_tiles.size() == 2) {
        // The last tile takes what the integer division leaves over, so the row ends exactly at
        // the edge: width 401 gives 199 + 2 + 200.
        const int left = (w - kGap) / 2;
        m_tiles[0]->setGeometry(0, 0, left, h);
        m_tiles[1]->setGeometry(left + kGap, 0, w - left - kGap, h);
    } else if (m_tiles.size() == 3) {
        // The first photo twice as wide as the column of the other two.
        const int left = static_cast<int>(std::lround((w - kGap) * 2.0 / 3.0));
        // For 400×242: the left tile is 265 wide (two thirds of 398, rounded), the right column
        // 133, and its two tiles 120 high each with the gap between them. Taking remainders by
        // subtraction keeps rounding from leaving a slit.
        const int right = w - left - kGap;
        const int top = (h - kGap) / 2;
        m_tiles[0]->setGeometry(0, 0, left, h);
        m_tiles[1]->setGeometry(left + kGap, 0, right, top);
        m_tiles[2]->setGeometry(left + kGap, top + kGap, right, h - top - kGap);
    }
    // The label sits in no layout, so it is sized by hand, and only after the third tile has its
    // new geometry.
    if (m_more)
        m_more->setGeometry(m_tiles[2]->rect());
    if (!m_tiles.empty()) {
        QPainterPath corners;
        corners.addRoundedRect(QRectF(rect()), 13, 13);
        // The tiles are child widgets that paint over their parent, so the corners are cut with a
        // mask, which clips children as well. It has to be rebuilt for each new size.
        setMask(QRegion(corners.toFillPolygon().toPolygon()));
    }
}

void PostPhotoGrid::openGallery(int index)
{
    // The gallery is created without a parent: pushPostsPage wraps it in the account's scope, or
    // deletes it when no navigator surrounds this widget.
    spawnDetached(withoutResult(pushPostsPage(this, m_api, new PostPhotoGallery(m_api, m_photos, index),
                                              QStringLiteral("posts/gallery"))));
}

// ---- the people screen

PostsPeopleScreen::PostsPeopleScreen(const PostsApi &api, QString profileId, QString kind, QString title,
                                     std::optional<QString> postId, QWidget *parent)
    : NavigatorPage(parent)
    , m_api(api)
    , m_profileId(std::move(profileId))
    , m_kind(std::move(kind))
    , m_postId(std::move(postId))
{
    setObjectName(QStringLiteral("PostsPeopleScreen"));
    m_list = new QWidget;
    m_list->setObjectName(QStringLiteral("PostsPeopleList"));
    m_rows = new QVBoxLayout(m_list);
    m_rows->setContentsMargins(12, 12, 12, 12);
    m_rows->setSpacing(8);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(new VelminaContentFrame(m_list));
    // QScrollArea::setWidget turns background filling on for its widget, so these two calls must
    // come after it to let the page's own background through.
    scroll->viewport()->setAutoFillBackground(false);
    scroll->widget()->setAutoFillBackground(false);
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(new VelminaPageScaffold(makeSecondaryScreenAppBar(title, {}, makePageBackButton(this), this), scroll));
    // Comes last because load redraws at once and needs m_rows to exist.
    load(true);
}

PostsPath PostsPeopleScreen::requestPath(bool next) const
{
    // With a post id the path is reactions/posts/<id>?value=<kind> and m_profileId plays no part;
    // without one it is profiles/<id>/connections?kind=<kind>.
    PostsPath path = m_postId ? PostsPath{{QStringLiteral("reactions"), QStringLiteral("posts"), *m_postId},
                                          {{QStringLiteral("value"), m_kind}}}
                              : PostsPath{{QStringLiteral("profiles"), m_profileId, QStringLiteral("connections")},
                                          {{QStringLiteral("kind"), m_kind}}};
    // Asking for the next page without a stored cursor yields the first page's path.
    if (next && m_nextCursor)
        path.query.append({QStringLiteral("before"), *m_nextCursor});
    return path;
}

void PostsPeopleScreen::load(bool reset)
{
    // One load at a time: calls made meanwhile are dropped, not queued, so two answers can't land
    // out of order or append the same page twice.
    if (m_loading)
        return;
    // Set before the redraw, which reads it to show the spinner and disable the "more" button.
    m_loading = true;
    rebuild();
    // The lambda captures nothing and takes its values as parameters, because a coroutine keeps
    // copies of its parameters in its frame, while captures would die with the temporary lambda at
    // the first suspension.
    spawnDetached([](QPointer<PostsPeopleScreen> self, PostsApi api, PostsPath path, bool reset) -> QCoro::Task<> {
        const PostsOutcome outcome = co_await requestOrFailure(api, "GET", path);
        if (!self)
            co_return;
        if (const std::optional<Json> &answer = outcome.answer) {
            // Old rows are dropped only once an answer is here, so they stay visible during a
            // refresh and survive a failed one.
            if (reset)
                self->m_items.clear();
            for (Json &item : postsMapList(field(*answer, "items") ? *field(*answer, "items") : Json()))
                self->m_items.push_back(std::move(item));
            // An absent or null cursor marks the last page and removes the "more" button.
            const Json *cursor = field(*answer, "nextCursor");
            self->m_nextCursor = cursor && !cursor->is_null() ? std::optional(textForm(*cursor)) : std::nullopt;
            self->m_error.reset();
        } else {
            // Items and cursor stay as they were; the retry button then starts over from the first
            // page.
            self->m_error = outcome.failure;
        }
        self->m_loading = false;
        self->rebuild();
    }(this, m_api, requestPath(!reset), reset));
}

QCoro::Task<> PostsPeopleScreen::act(PostsBody body, QByteArray method, PostsPath path)
{
    // As in load, everything the coroutine needs travels as parameters, with the page held by a
    // guarded pointer since it may close during the request.
    return [](QPointer<PostsPeopleScreen> self, PostsApi api, QByteArray method, PostsPath path,
              PostsBody body) -> QCoro::Task<> {
        const PostsOutcome outcome = co_await requestOrFailure(api, method, path, body);
        if (!self)
            co_return;
        if (outcome.failure)
            showPostsSnack(self, *outcome.failure);
        else
            self->load(true);
    }(this, m_api, std::move(method), std::move(path), std::move(body));
}

void PostsPeopleScreen::respondToRequest(const Json &entry, bool accept)
{
    // Addresses the request by the entry's own id, unlike removeFollower, which needs the id of
    // the user inside the entry.
    spawnDetached(act(Json{{"accept", accept}}, "POST",
                      PostsPath{{QStringLiteral("follows"), idToString(field(entry, "id")), QStringLiteral("respond")}, {}}));
}

void PostsPeopleScreen::removeFollower(const Json &entry)
{
    const Json user = postsMap(field(entry, "user") ? *field(entry, "user") : Json());
    spawnDetached(act(Json::object(), "DELETE", PostsPath{{QStringLiteral("followers"), idToString(field(user, "id"))}, {}}));
}

QWidget *PostsPeopleScreen::entryCard(const Json &entry)
{
    const Json user = postsMap(field(entry, "user") ? *field(entry, "user") : Json());
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("PostsPersonCard"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(12, 8, 12, 8);
    QPushButton *tile = makePostsRowButton(QStringLiteral("PostsPersonTile"));
    tile->setMinimumHeight(56);
    auto *row = new QHBoxLayout(tile);
    row->setContentsMargins(4, 4, 4, 4);
    row->setSpacing(12);
    PostsAvatar *avatar = makeSocialAvatar(m_api.appState(), user, 22);
    // The avatar and labels let the mouse through, so a click anywhere on the row reaches the
    // button beneath them.
    avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(avatar);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    QLabel *name = bodyTextLabel(readText(user, {"name"}), 15, 600, false);
    name->setObjectName(QStringLiteral("PostsPersonName"));
    QLabel *handle = bodyTextLabel(QStringLiteral("@") + readText(user, {"handle"}), 12, 400, true);
    handle->setObjectName(QStringLiteral("PostsPersonHandle"));
    for (QLabel *label : {name, handle}) {
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(label);
    }
    row->addLayout(texts, 1);
    const QString personId = idToString(field(user, "id"));
    // The id is copied because a reload replaces the entries. m_deps is read at the click, so rows
    // built before setDeps was called still use what it set.
    connect(tile, &QPushButton::clicked, this, [this, personId] { openPostsProfilePage(this, m_api, personId, m_deps); });
    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(tile, 1);
    // Followers can be removed only from the signed-in client's own list, not while looking at
    // another profile's.
    if (m_kind == QLatin1String("followers") && m_api.accountId() == m_profileId) {
        QToolButton *remove = makeThemedIconButton(postSymbolIcon(PostSymbol::x), 20, l10n::tr(QStringLiteral("Удалить подписчика")));
        remove->setObjectName(QStringLiteral("PostsRemoveFollower"));
        remove->setAccessibleName(remove->toolTip());
        // Captures a copy of the entry, since the reference points into m_items, which a reload
        // clears while this button may still exist.
        connect(remove, &QToolButton::clicked, this, [this, entry] { removeFollower(entry); });
        top->addWidget(remove);
    }
    column->addLayout(top);
    if (m_kind == QLatin1String("requests")) {
        auto *answers = new QHBoxLayout;
        answers->setSpacing(8);
        auto *accept = new VelminaFilledButton(l10n::tr(QStringLiteral("Принять")), [this, entry] { respondToRequest(entry, true); });
        accept->setObjectName(QStringLiteral("PostsAcceptRequest"));
        whenThemed(accept, [](QWidget *button) {
            static_cast<VelminaFilledButton *>(button)->setFill(themeOf(button).scheme.secondaryContainer);
        });
        QPushButton *decline = makePostsTextButton(l10n::tr(QStringLiteral("Отклонить")), [this, entry] { respondToRequest(entry, false); });
        decline->setObjectName(QStringLiteral("PostsDeclineRequest"));
        answers->addWidget(accept, 1);
        answers->addWidget(decline, 1);
        column->addLayout(answers);
    }
    whenThemed(card, [](QWidget *widget) {
        widget->setAttribute(Qt::WA_StyledBackground);
        const QColor surface = VelminaColors::of(widget).surface;
        // The selector must match the object name set above; it confines the rule to the card, so
        // the buttons and labels inside do not inherit it.
        widget->setStyleSheet(QStringLiteral("#PostsPersonCard{background:rgba(%1,%2,%3,%4);border-radius:14px;}")
                                  .arg(surface.red()).arg(surface.green()).arg(surface.blue()).arg(surface.alpha()));
    });
    return card;
}

void PostsPeopleScreen::rebuild()
{
    // Takes out the closing stretch too, which has no widget and is freed with its item.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            // Deferred because a redraw can start inside the click of a button in this very list,
            // such as retry or "more"; deleting it at once would destroy the sender during its own
            // signal. Hiding it first keeps old rows from showing next to the new ones.
            widget->deleteLater();
        }
        delete item;
    }
    // The failure text is itself the retry button. It stays above any rows until a later load
    // succeeds, even while that load runs.
    if (m_error) {
        QPushButton *retry = makePostsTextButton(*m_error, [this] { load(true); });
        retry->setObjectName(QStringLiteral("PostsPeopleRetry"));
        m_rows->addWidget(retry, 0, Qt::AlignHCenter);
    }
    for (const Json &entry : m_items)
        m_rows->addWidget(entryCard(entry));
    if (m_loading) {
        // Placed after the rows, so it stands alone on a first load and below the existing people
        // on later ones. The empty notice waits until loading is over and no failure is stored.
        m_rows->addWidget(new VelminaSpinner(28, 2.5), 0, Qt::AlignHCenter);
    } else if (m_items.empty() && !m_error) {
        QLabel *empty = bodyTextLabel(l10n::tr(QStringLiteral("Здесь пока никого нет")), 14, 400, true);
        empty->setObjectName(QStringLiteral("PostsPeopleEmpty"));
        m_rows->addWidget(empty, 0, Qt::AlignHCenter);
    }
    if (m_nextCursor) {
        QPushButton *more = makePostsTextButton(l10n::tr(QStringLiteral("Показать ещё")), [this] { load(false); });
        more->setObjectName(QStringLiteral("PostsPeopleMore"));
        more->setEnabled(!m_loading);
        m_rows->addWidget(more, 0, Qt::AlignHCenter);
    }
    m_rows->addStretch(1);
}

} // namespace velmina
