/*
 * Shows one author's stories one at a time in a sheet. Taps and accessibility actions page through
 * next() and previous(), while a change of the app state comes in through syncWithFeed(); both
 * lead to rebuildBottom(), which makes, keeps or drops the child widgets of the shown story and
 * lays them out. The story list is read anew from the state on each use, and m_paging holds the
 * place in it. The picture is painted by the viewer itself, the header, caption and counters by a
 * child above the video. Work that waits for the server runs in coroutines that test an alive
 * token after each wait.
 */
#include "ui/stories/story_viewer.h"

#include "config/media_urls.h"
#include "l10n/tr.h"
#include "state/app_state.h"
#include "state/chat_actions/chat_actions.h"
#include "state/chats/chats_state.h"
#include "state/stories/stories_state.h"
#include "theme/color_utils.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "ui/layout/adaptive_modal_frame.h"
#include "ui/layout/chat_open_requests.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/initials_avatar.h"
#include "ui/widgets/file_viewer_screen.h"
#include "ui/widgets/network_picture_source.h"
#include "ui/widgets/story_unavailable.h"
#include "ui/stories/story_faces.h"
#include "ui/stories/story_video_player.h"
#include "ui/stories/official_story_actions.h"
#include "ui/stories/story_stats_sheet.h"
#include "platform/video_player.h"
#include "state/downloads/downloads_state.h"
#include "state/downloads/file_download_service.h"
#include "ui/widgets/velmina_action_menu.h"
#include "ui/widgets/velmina_dialog.h"
#include "utils/async.h"

#include <QtGui/QAccessible>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QRegion>
#include <QtGui/QTextLayout>
#include <QtGui/QWheelEvent>
#include <QtCore/QLoggingCategory>
#include <QtWidgets/QAccessibleWidget>
#include <functional>

namespace velmina {

namespace {

// What each press on the viewer came to, for a run that asks
// (QT_LOGGING_RULES "stories.viewer.debug=true"): a tap that did not page
// says why.
Q_LOGGING_CATEGORY(lcStoryViewer, "stories.viewer", QtWarningMsg)

constexpr double kCloseSpeed = 300; // px/s downward
// In pixels. It parts a tap from a drag, a pan from a tap on a zoomed picture, and is the least
// way down that a fast closing drag must cover.
constexpr double kDragSlop = 24;
// The progress row and the header, down to the avatar's bottom.
constexpr double kTopOverlay = 66;
constexpr Duration kHoldAfter = std::chrono::milliseconds(400);
// The sheet the viewer opens in rounds its top corners by this much; what
// the viewer and its children paint keeps inside them.
constexpr double kSheetRadius = 24;

// The rounded rectangle is 24 px taller than the sheet, so its lower corners fall outside and the
// cut leaves only the top ones round. For a 400x800 sheet it is 824 high and its lower curves
// begin at 800, just at the sheet's edge.
QPainterPath sheetShape(const QSizeF &size)
{
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(0, 0, size.width(), size.height() + kSheetRadius), kSheetRadius, kSheetRadius);
    QPainterPath whole;
    whole.addRect(QRectF(QPointF(0, 0), size));
    return rounded.intersected(whole);
}

QFont viewerFont(const QWidget *w, int px, int weight)
{
    QFont font = w->font();
    font.setPixelSize(px);
    font.setWeight(QFont::Weight(weight));
    return font;
}

// Without a context or an overlay host around it the text is dropped silently.
void viewerSnack(QWidget *context, const QString &text)
{
    if (OverlayHost *host = context ? OverlayHost::of(context) : nullptr)
        host->showSnack(text);
}

// Two mirrored curves from the bottom tip to the notch, 28 % down, and back. The control points
// reach a tenth of the width outside the rectangle, but the curve itself stays inside it.
QPainterPath heartPath(const QRectF &r)
{
    QPainterPath path;
    const double w = r.width();
    const double h = r.height();
    path.moveTo(r.left() + w / 2, r.top() + h * 0.9);
    path.cubicTo(r.left() - w * 0.1, r.top() + h * 0.45, r.left() + w * 0.2, r.top() - h * 0.05, r.left() + w / 2,
                 r.top() + h * 0.28);
    path.cubicTo(r.left() + w * 0.8, r.top() - h * 0.05, r.left() + w * 1.1, r.top() + h * 0.45, r.left() + w / 2,
                 r.top() + h * 0.9);
    return path;
}

// The verified mark after an official account's name.
void paintVerifiedMark(QPainter &p, const QRectF &r)
{
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(56, 151, 240));
    p.drawEllipse(r);
    QPainterPath tick;
    tick.moveTo(r.left() + r.width() * 0.28, r.top() + r.height() * 0.52);
    tick.lineTo(r.left() + r.width() * 0.44, r.top() + r.height() * 0.68);
    tick.lineTo(r.left() + r.width() * 0.74, r.top() + r.height() * 0.36);
    p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(tick);
}

// The caption's lines 1.4 of the font's height apart.
double captionPitch(const QFont &font) { return QFontMetricsF(font).height() * 1.4; }


// The official header's press area: what it holds is painted by the viewer.
class HeaderButton : public QAbstractButton {
public:
    explicit HeaderButton(QWidget *parent)
        : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // The override has to exist, as paintEvent is pure virtual in QAbstractButton; empty, it
    // leaves the painted avatar and name visible under the press area.
    void paintEvent(QPaintEvent *) override {}
};

// A round white-on-dark button drawn by a painter function.
class RoundButton : public QAbstractButton {
public:
    RoundButton(std::function<void(QPainter &, const QRectF &)> glyph, QWidget *parent)
        : QAbstractButton(parent)
        , m_glyph(std::move(glyph))
    {
        setFixedSize(36, 36);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (isDown()) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, 40));
            p.drawEllipse(QRectF(rect()));
        }
        // The glyph's square is centred: (36 - 22) / 2 leaves 7 px on each side.
        m_glyph(p, QRectF(7, 7, 22, 22));
    }

private:
    std::function<void(QPainter &, const QRectF &)> m_glyph;
};

// The viewer's own painting over a video: a child above the player that
// lets every press through to the viewer.
class OverlayPainter : public QWidget {
public:
    OverlayPainter(std::function<void(QPainter &)> paint, QWidget *parent)
        : QWidget(parent)
        , m_paint(std::move(paint))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The function can paint in the viewer's coordinates because layoutOverlays() gives this
        // child the viewer's whole rectangle.
        m_paint(p);
    }

private:
    std::function<void(QPainter &)> m_paint;
};

// The translated text is also the action's key: actionNames() offers it and doAction() compares
// against it, so both must take it from here.
QString previousStoryAction() { return l10n::tr(QStringLiteral("Предыдущая история")); }
QString nextStoryAction() { return l10n::tr(QStringLiteral("Следующая история")); }

// The viewer for assistive technology: one container named by the shown
// place ("История 2 из 3") whose two actions page as the halves do.
class StoryViewerAccessible final : public QAccessibleWidget {
public:
    explicit StoryViewerAccessible(StoryRingViewer *viewer)
        : QAccessibleWidget(viewer, QAccessible::Grouping)
    {
    }
    QStringList actionNames() const override
    {
        return QAccessibleWidget::actionNames() << previousStoryAction() << nextStoryAction();
    }
    void doAction(const QString &name) override
    {
        // The cast holds because storyViewerFactory() makes this interface for that one class
        // only.
        auto *viewer = static_cast<StoryRingViewer *>(widget());
        if (name == previousStoryAction())
            viewer->previous();
        else if (name == nextStoryAction())
            viewer->next();
        else
            QAccessibleWidget::doAction(name);
    }
};

QAccessibleInterface *storyViewerFactory(const QString &className, QObject *object)
{
    // The name is the one the meta-object reports, namespace included, so a rename of the class
    // has to be repeated here. Returning null for other objects lets Qt go on to its other
    // factories.
    if (className == QLatin1String("velmina::StoryRingViewer") && object && object->isWidgetType())
        return new StoryViewerAccessible(static_cast<StoryRingViewer *>(object));
    return nullptr;
}

} // namespace

// ---- the like button

StoryLikeButton::StoryLikeButton(AppState &state, QString storyId, bool liked, QWidget *parent)
    : QAbstractButton(parent)
    , m_state(state)
    , m_storyId(std::move(storyId))
    , m_liked(liked)
    , m_confirmed(liked)
{
    setObjectName(QStringLiteral("story-like"));
    setFixedSize(52, 52);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(l10n::tr(QStringLiteral("Нравится")));
    // Each click starts a coroutine of its own, so several may be waiting at once; m_presses tells
    // them apart.
    connect(this, &QAbstractButton::clicked, this, [this] { spawnDetached(press()); });
}

// Shows the flipped heart at once and settles it when the server answers. Two quick presses on an
// unliked story show liked, then unliked. The first answer sets m_confirmed to true but is not the
// newest and changes nothing on screen; the second sets m_confirmed to false and shows it. Should
// the second fail, the heart goes back to liked, which the first press had reached.
QCoro::Task<> StoryLikeButton::press()
{
    const std::weak_ptr<bool> alive = m_alive;
    // Kept in the coroutine, so after the wait it can be compared with the count the button has
    // reached by then.
    const quint64 mine = ++m_presses;
    m_liked = !m_liked;
    update();
    auto liking = m_state.stories().likeStory(m_storyId);
    const StoryLikeResult result = co_await std::move(liking);
    if (alive.expired())
        co_return;
    // Every press that went through changed what the server holds.
    if (!result.error)
        m_confirmed = result.liked;
    // Only the newest press's answer decides what shows now.
    if (mine != m_presses || result.superseded)
        co_return;
    if (result.error)
        viewerSnack(this, *result.error);
    // One line serves both outcomes: after a success m_confirmed is the new answer, after an error
    // it is the last one that went through, which takes the early flip back.
    m_liked = m_confirmed;
    update();
}

void StoryLikeButton::paintEvent(QPaintEvent *)
{
    const QColor danger = VelminaColors::of(this).danger();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF circle = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setPen(QPen(m_liked ? withOpacity(danger, 0.6) : QColor(255, 255, 255, 77), 1.5));
    p.setBrush(m_liked ? withOpacity(danger, 0.18) : QColor(255, 255, 255, 31));
    p.drawEllipse(circle);
    const QPainterPath heart = heartPath(QRectF(13, 14, 26, 24));
    if (m_liked)
        p.fillPath(heart, danger);
    else
        p.strokePath(heart, QPen(Qt::white, 2));
}

// ---- the viewer

StoryRingViewer::StoryRingViewer(AppState &state, Json group, QString username, int initialIndex, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_group(std::move(group))
    , m_username(std::move(username))
    , m_authorId(storyRingId(m_group))
{
    setObjectName(QStringLiteral("story-viewer"));
    // A static local runs its initializer once per process; otherwise each opened viewer would
    // install the factory again.
    static const bool accessible = [] {
        QAccessible::installFactory(storyViewerFactory);
        return true;
    }();
    (void)accessible;
    setMinimumSize(280, 360);
    m_pictures = NetworkPictureSource::forAccount(state, this);
    // Updating the viewer repaints the overlay child above it too, so one connection serves both
    // the story's picture and the avatar.
    connect(m_pictures, &PictureSource::changed, this, qOverload<>(&QWidget::update));
    // Made first, it stays under the buttons; the video goes under it.
    m_overlays = new OverlayPainter([this](QPainter &p) { paintOverlays(p); }, this);
    m_close = new RoundButton([](QPainter &p, const QRectF &r) { VelminaIcons::paint(p, r, VelminaIcons::close(), Qt::white); }, this);
    m_close->setObjectName(QStringLiteral("story-close"));
    m_close->setToolTip(l10n::tr(QStringLiteral("Закрыть историю")));
    m_close->setAccessibleName(m_close->toolTip());
    connect(m_close, &QAbstractButton::clicked, this, [this] { close(); });
    // Three dots 7 px apart, at 4, 11 and 18 px in the 22 px square, which puts the middle one at
    // its centre.
    m_menu = new RoundButton([](QPainter &p, const QRectF &r) {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        for (int i = 0; i < 3; ++i)
            p.drawEllipse(QPointF(r.center().x(), r.top() + 4 + i * 7), 2.2, 2.2);
    }, this);
    m_menu->setObjectName(QStringLiteral("story-menu"));
    m_menu->setAccessibleName(l10n::tr(QStringLiteral("Действия с историей")));
    connect(m_menu, &QAbstractButton::clicked, this, [this] { spawnDetached(runMenu()); });
    // An official story's avatar and name open the support chat.
    m_header = new HeaderButton(this);
    m_header->setObjectName(QStringLiteral("story-official-header"));
    m_header->setAccessibleName(l10n::tr(QStringLiteral("Velmina, открыть чат поддержки")));
    m_header->setVisible(isOfficialGroup(m_group));
    connect(m_header, &QAbstractButton::clicked, this, [this] { spawnDetached(openSupport()); });
    m_unavailable = new StoryUnavailable(this);
    m_unavailable->hide();
    // The paging must have its place before rebuildBottom() and reportViewed() run, since both
    // look the story up by its index.
    m_paging.start(items(), initialIndex);
    connect(&state, &AppState::changed, this, [this] { syncWithFeed(); });
    rebuildBottom();
    reportViewed();
}

StoryRingViewer::~StoryRingViewer() = default;

// Built anew from the state on each call, so two calls may differ in length. Callers take one copy
// and check or index that copy, not a second call's result.
Json StoryRingViewer::items() const { return storyAuthorItems(m_state.stories().visibleStories(), m_group); }

// isVisible() also needs the parents shown, so this is false while the viewer itself is hidden,
// even with an empty list.
bool StoryRingViewer::unavailable() const { return m_unavailable->isVisible(); }

bool StoryRingViewer::isOfficial() const { return isOfficialGroup(m_group); }

// Two missing ids would compare equal, so an empty one on either side means the story is not the
// person's own.
bool StoryRingViewer::isOwn() const
{
    const QString me = m_state.currentUserId();
    return !me.isEmpty() && !m_authorId.isEmpty() && me == m_authorId;
}

// Runs on each change of the app state, including those that have nothing to do with stories. The
// id from before the sync is kept so that a jump which ends on the same story does not report it
// as viewed again.
void StoryRingViewer::syncWithFeed()
{
    const Json now = items();
    const QString before = m_paging.currentId;
    const bool jump = m_paging.sync(now);
    m_unavailable->setVisible(now.empty());
    if (jump) {
        // Without an animated page view the jump lands at once.
        m_paging.jumped(m_paging.syncGeneration);
        if (m_paging.currentId != before)
            reportViewed();
    }
    // Needed without a jump as well: the number of stories in the accessible name or the shown
    // story's own data may have changed.
    rebuildBottom();
    update();
}

void StoryRingViewer::showStory(int index)
{
    // Zoom and pan belong to one picture, so they are reset when the page really changes. When
    // pageChanged() declines, they stay, and no view is reported.
    if (m_paging.pageChanged(items(), index)) {
        m_zoom = 1;
        m_pan = {};
        reportViewed();
        rebuildBottom();
    }
    update();
}

// Going on from the last story closes the viewer: with three stories, index 2 is not below 3 - 1.
// An empty list takes the same way, as no index is below -1.
void StoryRingViewer::next()
{
    const int n = int(items().size());
    if (m_paging.index < n - 1)
        showStory(m_paging.index + 1);
    else
        close();
}

void StoryRingViewer::previous()
{
    // At the first story this does nothing, unlike next(), which closes at the other end.
    if (m_paging.index > 0)
        showStory(m_paging.index - 1);
}

void StoryRingViewer::close() { closeEnclosingLayer(this); }

void StoryRingViewer::setPictureSource(PictureSource *pictures)
{
    // The former source is only disconnected, not deleted; left connected, it would go on
    // repainting the viewer.
    disconnect(m_pictures, nullptr, this, nullptr);
    m_pictures = pictures;
    connect(m_pictures, &PictureSource::changed, this, qOverload<>(&QWidget::update));
    update();
}

void StoryRingViewer::reportViewed()
{
    const Json now = items();
    // Covers the empty list too, where index 0 is already out of range.
    if (m_paging.index >= int(now.size()))
        return;
    const QString id = storyItemId(now[m_paging.index]);
    // Sent without waiting: paging does not depend on the answer, and a failure is not shown.
    if (!id.isEmpty())
        spawnDetached(m_state.stories().markStoryViewed(id));
}

QString StoryRingViewer::shownUrl() const
{
    const Json now = items();
    if (m_paging.index >= int(now.size()))
        return {};
    return mediaUrlOf(now[m_paging.index]);
}

QString StoryRingViewer::mediaUrlOf(const Json &item) const
{
    // A picture or a video from anywhere but the service is never fetched:
    // both show the placeholder, as a story without media does.
    const MediaUrlContext context = m_state.mediaUrlContext();
    // The check is made on the resolved address, the same string that is later fetched, not on the
    // raw field. An empty result is what the callers take for a story without media.
    const QString url = storyMediaUrl(context.apiOrigin, readText(item, {"url"}));
    return isFetchableServiceMedia(context, url) ? url : QString();
}

// Brings the child widgets in line with the shown story. It runs after each state change, so a
// widget is kept while its "storyId" property matches and replaced when it does not; making them
// anew each time would restart the video and lose a like still waiting for its answer.
void StoryRingViewer::rebuildBottom()
{
    const Json now = items();
    // An index outside the list gives an empty object, whose empty id then hides the menu and
    // removes the video, the like button and the official actions.
    const Json item = m_paging.index < int(now.size()) ? now[m_paging.index] : Json::object();
    setAccessibleName(now.empty() ? QString()
                                  : l10n::trFormat(QStringLiteral("История {0} из {1}"), {m_paging.index + 1, int(now.size())}));
    const QString id = storyItemId(item);
    m_menu->setVisible(!id.isEmpty());
    // The shown video's player, kept while the same story stays shown.
    const QString url = mediaUrlOf(item);
    const bool video = readText(item, {"type"}) == u"video" && !url.isEmpty();
    if (m_video && (!video || m_video->property("storyId").toString() != id)) {
        delete m_video;
        // Cleared so that the next condition sees no player and can make one for the new story in
        // the same pass.
        m_video = nullptr;
    }
    if (video && !m_video) {
        AppState *state = &m_state;
        // The fetch captures the state and not the viewer, as a download may still be running when
        // the viewer is gone. Passing !m_paused makes a player created in the middle of a hold
        // wait for the release.
        m_video = new StoryVideoPlayer({.makePlayer = [] { return makeVideoPlayer(); },
                                        .fetch = [state](QString address) {
                                            return state->downloads().service().videoNoteCacheFile(std::move(address));
                                        }},
                                       url, !m_paused, this);
        m_video->setProperty("storyId", id);
        // A child made after its parent was shown stays hidden until it is shown itself.
        m_video->show();
    }
    const bool official = isOfficial() && !id.isEmpty();
    if (m_official && (!official || m_official->property("storyId").toString() != id)) {
        delete m_official;
        m_official = nullptr;
    }
    if (official && !m_official) {
        const QString me = m_state.currentUserId();
        // Read only when the widget is made; from then on the button keeps its own state from the
        // answers to its presses. Without a user id nothing counts as a like of one's own.
        bool liked = false;
        if (const Json *likes = field(item, "likes"); likes && likes->is_array())
            for (const Json &who : *likes)
                liked = liked || (!me.isEmpty() && textForm(who) == me);
        AppState *state = &m_state;
        // The callback holds the id by value, so a reaction goes to the story these actions were
        // made for, whatever page is shown later.
        m_official = new OfficialStoryActions(
            m_state.clock(), readTextList(item, {"reactions"}), readOptionalText(item, {"myReaction"}),
            [state, id](std::optional<QString> emoji) { return state->stories().reactToStory(id, std::move(emoji)); },
            [this] { spawnDetached(openSupport()); }, new StoryLikeButton(m_state, id, liked), this);
        m_official->setProperty("storyId", id);
        m_official->show();
    }
    // At most one of the bottom widgets exists. An own story has its counters painted instead, and
    // an official one gets its like button inside m_official.
    const bool wantsLike = !id.isEmpty() && !isOwn() && !official;
    if (m_like && (!wantsLike || m_like->property("storyId").toString() != id)) {
        delete m_like;
        m_like = nullptr;
    }
    if (wantsLike && !m_like) {
        const QString me = m_state.currentUserId();
        bool liked = false;
        if (const Json *likes = field(item, "likes"); likes && likes->is_array())
            for (const Json &who : *likes)
                liked = liked || (!me.isEmpty() && textForm(who) == me);
        m_like = new StoryLikeButton(m_state, id, liked, this);
        m_like->setProperty("storyId", id);
        m_like->show();
    }
    // Comes last, since the menu's visibility set above decides how wide the header may be, and
    // new children have no geometry yet.
    layoutOverlays();
}

// A mask also limits the mouse: presses in the cut-off corners do not reach the viewer.
void StoryRingViewer::resizeEvent(QResizeEvent *)
{
    // The video and the notice would square the corners again: the mask
    // keeps every child inside them.
    setMask(QRegion(sheetShape(size()).toFillPolygon().toPolygon()));
    layoutOverlays();
}

// Places the children and fixes their stacking: the video at the very bottom, the notice above
// everything. The order of the moves matters, as the menu is placed from the close button and the
// header from whichever of the two stands to its right.
void StoryRingViewer::layoutOverlays()
{
    if (m_video) {
        m_video->setGeometry(rect());
        m_video->lower();
    }
    m_unavailable->setGeometry(rect());
    m_overlays->setGeometry(rect());
    m_close->move(width() - 12 - m_close->width(), 24);
    m_menu->move(m_close->x() - 4 - m_menu->width(), 24);
    m_header->setGeometry(headerRect().toAlignedRect());
    if (m_like)
        m_like->move(width() - 16 - m_like->width(), height() - 16 - m_like->height());
    if (m_official) {
        // Only the height comes from the widget; the width is the viewer's less 16 px on each
        // side.
        const int h = m_official->sizeHint().height();
        m_official->setGeometry(16, height() - 16 - h, width() - 32, h);
    }
    m_unavailable->raise();
}

void StoryRingViewer::mousePressEvent(QMouseEvent *event)
{
    qCDebug(lcStoryViewer).nospace() << "story press at " << event->position().x() << "," << event->position().y()
                                     << " with " << event->button() << " on story " << m_paging.index << " (stamp "
                                     << event->timestamp() << ")";
    if (event->button() != Qt::LeftButton)
        return;
    // Screen coordinates, because a height drag can move the viewer under the finger, and local
    // ones would shift with it.
    m_pressAt = event->globalPosition();
    m_panFrom = m_pressAt;
    m_panned = false;
    // The time is taken twice, from the app's clock and from the event. The release prefers the
    // event's stamps and falls back on the clock.
    m_pressTime = m_state.clock().monotonic();
    m_pressStamp = event->timestamp();
    m_holdEnded = false;
    m_dragging = false;
    // The callback only pauses and leaves a mark. What the press comes to is decided on release,
    // so a hold can still turn into a drag that closes.
    m_hold = m_state.clock().singleShot(kHoldAfter, [this] {
        m_holdEnded = true;
        if (!m_paused) {
            m_paused = true;
            if (m_video)
                m_video->setPlaying(false);
            update();
        }
    });
}

void StoryRingViewer::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    // Measured from the press, not from the last move, which is what dragHeight() is given; the
    // pan below adds up steps from m_panFrom instead.
    const QPointF moved = event->globalPosition() - m_pressAt;
    if (m_zoom > 1) {
        // A zoomed picture pans under the finger instead.
        m_pan += event->globalPosition() - m_panFrom;
        m_panFrom = event->globalPosition();
        // Once set it stays set, so a pan that returns to its start still does not page. The
        // distance is the sum of both axes: 15 across and 10 down make 25, just over the limit of
        // 24.
        m_panned = m_panned || moved.manhattanLength() > kDragSlop;
        update();
        return;
    }
    // The way down or up must exceed the way across: 30 down and 10 across starts a drag, 30 down
    // and 40 across does not. Once begun, the drag goes on whatever the direction.
    if (!m_dragging && std::abs(moved.y()) > kDragSlop && std::abs(moved.y()) > std::abs(moved.x())) {
        // A vertical drag takes the sheet's height with it.
        m_dragging = true;
        // The drag is marked even without an enclosing frame, so that its release does not page.
        if (AdaptiveModalFrame *frame = AdaptiveModalFrame::enclosing(this))
            frame->beginHeightDrag();
    }
    if (m_dragging)
        if (AdaptiveModalFrame *frame = AdaptiveModalFrame::enclosing(this))
            frame->dragHeight(moved.y());
}

// Ends the press in a fixed order: undo the hold's pause, finish a height drag, then look for a
// close, a pan, a drag or hold, a tap on the header or caption, and last a tap that pages. Each
// outcome returns, so a press comes to one thing only.
void StoryRingViewer::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_hold.reset();
    const double seconds = std::chrono::duration<double>(m_state.clock().monotonic() - m_pressTime).count();
    const double dy = event->globalPosition().y() - m_pressAt.y();
    // How long the finger stayed down, by the input's own stamps where both
    // events carry them: the clock here reads when the events were handled,
    // and a turn spent decoding the next picture between them would turn a
    // quick tap into a hold, the hold timer firing before the release too.
    const bool stamped = m_pressStamp != 0 && event->timestamp() >= m_pressStamp;
    // Stamps of 1000 and 1120 make a quick tap even if handling the two events took 600 ms; 1000
    // and 1450 make a long press. The stamps are unsigned, and the order check above keeps the
    // subtraction from wrapping round.
    const bool longPress = stamped ? event->timestamp() - m_pressStamp >= quint64(std::chrono::duration_cast<std::chrono::milliseconds>(kHoldAfter).count())
                                   : seconds >= std::chrono::duration<double>(kHoldAfter).count();
    const bool held = m_holdEnded && longPress;
    // The pause is undone whenever the timer fired, also when the stamps say it was a tap: the
    // video was stopped in either case.
    if (m_holdEnded) {
        m_holdEnded = false;
        if (m_paused) {
            m_paused = false;
            if (m_video)
                m_video->setPlaying(true);
            update();
        }
    }
    // Read and cleared at once, so the next press starts clean whichever return is taken below.
    const bool dragged = std::exchange(m_dragging, false);
    AdaptiveModalFrame *frame = dragged ? AdaptiveModalFrame::enclosing(this) : nullptr;
    // Called for each drag that was begun, before the speed is looked at, so the frame always
    // learns that the drag is over.
    const bool pulledAway = frame && frame->endHeightDrag();
    const QPointF at = event->position();
    const auto ended = [&](const char *how) {
        qCDebug(lcStoryViewer).nospace() << "story tap at " << at.x() << "," << at.y() << " of " << width() << "x"
                                         << height() << " on story " << m_paging.index << ": " << how << " (down "
                                         << seconds << " s, stamps " << m_pressStamp << ".." << event->timestamp()
                                         << ", moved " << dy << ")";
    };
    // A fast downward drag closes, at the end of a hold as well.
    if (pulledAway || (dy > kDragSlop && seconds > 0 && dy / seconds > kCloseSpeed)) {
        // The speed is the average over the whole press: 150 px down in 0.3 s is 500 px/s and
        // closes, 60 px in 0.5 s is 120 and does not. Logged before close(), while the viewer's
        // data still describes this press.
        ended("closes");
        close();
        return;
    }
    if (std::exchange(m_panned, false))
        return ended("panned");
    // What is left as a tap moved at most 24 px up or down and lasted under 400 ms.
    if (dragged || std::abs(dy) > kDragSlop || held || longPress)
        return ended(dragged || std::abs(dy) > kDragSlop ? "dragged" : "held");
    // The header and the caption take their taps: they never page.
    if (at.y() < kTopOverlay || m_captionBox.contains(at))
        return ended("on the header or the caption");
    // Logged before paging, as the line names the story that was tapped and paging changes the
    // index. In a viewer 400 wide, x = 199 goes back and x = 200 goes on.
    ended(at.x() < width() / 2.0 ? "pages back" : "pages on");
    if (at.x() < width() / 2.0)
        previous();
    else
        next();
}

void StoryRingViewer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = sheetShape(size());
    p.fillPath(shape, Qt::black);
    p.setClipPath(shape);
    // Set again only if a picture is drawn below, so the wheel does not zoom while a video, the
    // circle or the placeholder shows.
    m_shownPicture = QSize();
    const Json now = items();
    if (now.empty())
        return;
    const Json item = now[m_paging.index];
    const QString url = shownUrl();
    const bool video = readText(item, {"type"}) == u"video";
    bool drawn = false;
    if (!url.isEmpty() && !video) {
        // Asks for the longer side in device pixels: a 400x800 viewer at a ratio of 2 asks for
        // 1600.
        const PictureSource::State picture = m_pictures->pictureState(url, std::max(width(), height()) * devicePixelRatio());
        if (!picture.image.isNull()) {
            // Fitted whole first, then enlarged: a 1000x500 picture in a 400x800 viewer is
            // 400x200, and at zoom 2 it is 800x400. Its left edge is then at -200 plus the pan, so
            // it grows from the centre.
            const QSizeF fit = QSizeF(picture.image.size()).scaled(size(), Qt::KeepAspectRatio) * m_zoom;
            if (m_zoom > 1)
                p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(QRectF(QPointF((width() - fit.width()) / 2, (height() - fit.height()) / 2) + m_pan, fit),
                        picture.image);
            drawn = true;
            m_shownPicture = picture.image.size();
        } else if (picture.phase == PictureSource::State::Phase::loading) {
            p.setPen(QPen(Qt::white, 3));
            p.drawArc(QRectF(width() / 2.0 - 16, height() / 2.0 - 16, 32, 32), 90 * 16, -270 * 16);
            drawn = true;
        }
    }
    // The placeholder stands for a missing or refused address and for a picture that is neither
    // there nor loading. A video with an address is left out, since its player is a child and
    // paints over this area itself.
    if (!drawn && !(video && !url.isEmpty())) {
        const QRectF icon(width() / 2.0 - 32, height() / 2.0 - 32, 64, 64);
        p.setPen(QPen(QColor(255, 255, 255, 97), 3));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(icon.adjusted(6, 10, -6, -10), 6, 6);
        p.drawEllipse(QPointF(icon.center().x() - 8, icon.center().y() - 4), 4, 4);
    }
}

// Paints what lies over the picture or video, from inside the overlay child. It also sets
// m_captionBox, which the release and wheel handlers test, so those work with the caption as it
// was last painted.
void StoryRingViewer::paintOverlays(QPainter &p)
{
    const Json now = items();
    if (now.empty())
        return;
    const Json item = now[m_paging.index];

    // Shades under the overlays.
    QLinearGradient top(0, 0, 0, 140);
    top.setColorAt(0, QColor(0, 0, 0, 138));
    top.setColorAt(1, Qt::transparent);
    QPainterPath topShade;
    topShade.addRect(QRectF(0, 0, width(), 140));
    // Only this shade is cut to the sheet's shape; the lower one reaches corners that are square
    // anyway.
    p.fillPath(sheetShape(size()).intersected(topShade), top);
    QLinearGradient bottom(0, height() - 180, 0, height());
    bottom.setColorAt(0, Qt::transparent);
    bottom.setColorAt(1, QColor(0, 0, 0, 138));
    p.fillRect(QRectF(0, height() - 180, width(), 180), bottom);

    // The progress row: one segment a story, those up to the shown one white.
    const int n = int(now.size());
    std::vector<double> shares;
    // The shown story's segment is full from the start: the second of three gives 1, 1, 0.
    for (int i = 0; i < n; ++i)
        shares.push_back(i <= m_paging.index ? 1.0 : 0.0);
    paintStorySegments(p, QRectF(8, 10, width() - 16.0, 2), shares);

    // The header: avatar and name; an official story's with its mark.
    const QRectF header = headerRect();
    // An official story keeps the name it was opened with; for others the known name is looked up
    // at each paint, with that name as the fallback.
    const QString name = isOfficial() ? m_username : m_state.chats().userDisplayName(m_authorId, m_username);
    paintInitialsAvatar(p, QRectF(header.left(), header.top(), 36, 36),
                        {name, avatarBaseColorFor(this), storyRingPicture(m_group, m_state.mediaUrlContext().apiOrigin)},
                        m_pictures);
    p.setPen(Qt::white);
    p.setFont(viewerFont(this, 15, 700));
    const QFontMetricsF nameMetrics(p.font());
    const double nameLeft = header.left() + 46;
    double nameWidth = header.right() - nameLeft;
    if (isOfficial()) {
        // The 20 px held back are the gap of 4 and the mark of 16, so the mark still fits after a
        // name that had to be cut.
        const QString shown = nameMetrics.elidedText(name, Qt::ElideRight, nameWidth - 20);
        p.drawText(QRectF(nameLeft, header.top(), nameWidth, 20), Qt::AlignLeft | Qt::AlignVCenter, shown);
        paintVerifiedMark(p, QRectF(nameLeft + nameMetrics.horizontalAdvance(shown) + 4, header.top() + 2, 16, 16));
        p.setFont(viewerFont(this, 12, 400));
        p.setPen(QColor(255, 255, 255, 179));
        p.drawText(QRectF(nameLeft, header.top() + 20, nameWidth, 16), Qt::AlignLeft,
                   l10n::tr(QStringLiteral("Официальный аккаунт")));
    } else {
        const QStringList lines = twoLines(nameMetrics, name, nameWidth);
        // Centres the block of lines on the avatar's middle, so a single line sits level with it
        // and two lines spread evenly around it.
        const double top = header.center().y() - lines.size() * nameMetrics.height() / 2;
        for (int i = 0; i < lines.size(); ++i)
            p.drawText(QRectF(nameLeft, top + i * nameMetrics.height(), nameWidth, nameMetrics.height()), Qt::AlignLeft,
                       lines[i]);
    }

    // The bottom: an official story's actions, an own story's counters or
    // the like button, and the caption above them.
    double bottomEdge = height() - 16;
    if (m_official) {
        // The caption is stacked upward from this edge, 12 px above whatever the bottom holds.
        bottomEdge = m_official->y() - 12;
    } else if (isOwn()) {
        // A list of viewers wins over the separate count, even when it is empty; the count is used
        // only when no list came.
        const qint64 views = field(item, "viewers") && item["viewers"].is_array() ? qint64(item["viewers"].size())
                                                                                    : readInt(item, {"viewersCount"}).value_or(0);
        const qint64 likes = field(item, "likes") && item["likes"].is_array() ? qint64(item["likes"].size()) : 0;
        bottomEdge = paintStatChips(p, views, likes, bottomEdge) - 12;
    } else if (m_like) {
        bottomEdge = m_like->y() - 12;
    }
    QString caption = readText(item, {"desc"});
    // The second field is read only when the first gives no text.
    if (caption.isEmpty())
        caption = readText(item, {"description"});
    // Cleared first, so that a story without a caption leaves no area behind that would take taps
    // and the wheel.
    m_captionBox = QRectF();
    if (!caption.isEmpty()) {
        // Taller than 35 % of the view, it scrolls inside its box.
        p.setFont(viewerFont(this, 14, 400));
        // The text starts 28 px in: 16 to the box and 12 of padding inside it. The clip below uses
        // the same 12.
        const QRectF room(28, 0, width() - 56, 1e6);
        const StoryCaptionLines &lines = m_caption.lines(caption, p.font(), room.width(), captionPitch(p.font()));
        const double full = lines.height();
        const double shown = std::min(full, height() * 0.35);
        // Limited here and not in wheelEvent(), because the text's height is known only once it is
        // laid out. For a text of 500 px in a viewer 800 high, 280 are shown and the scroll ends
        // at 220; a text that fits allows only 0.
        m_captionScroll = std::clamp(m_captionScroll, 0.0, full - shown);
        m_captionBox = QRectF(16, bottomEdge - shown - 16, width() - 32, shown + 16);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 115));
        p.drawRoundedRect(m_captionBox, 12, 12);
        p.save();
        p.setClipRect(m_captionBox.adjusted(12, 8, -12, -8));
        p.setPen(Qt::white);
        // Drawn whole and shifted up by the scroll; the clip hides what falls outside the box.
        lines.draw(p, QPointF(28, m_captionBox.top() + 8 - m_captionScroll));
        p.restore();
    }
}

QRectF StoryRingViewer::headerRect() const
{
    // A hidden menu button gives its room to the name. With a width of 400 the close button is at
    // 352 and the menu at 312, so the header is 292 wide with the menu and 332 without. The lower
    // bound of 0 keeps a very narrow viewer from getting a negative width.
    const QWidget *next = m_menu->isVisible() ? m_menu : m_close;
    return QRectF(12, 22, std::max(0, next->x() - 8 - 12), 36);
}

// Paints the two counters side by side, centred, and returns their top edge, from which the
// caption's place is worked out.
double StoryRingViewer::paintStatChips(QPainter &p, qint64 views, qint64 likes, double bottom)
{
    const QColor danger = VelminaColors::of(this).danger();
    p.setFont(viewerFont(this, 14, 600));
    const QFontMetricsF metrics(p.font());
    // Padding, icon, gap, digits, padding: 52 px plus the digits. Two counts with digits 16 wide
    // make chips of 68 and, with 16 between them, a row of 152; in a viewer 400 wide it starts at
    // 124.
    const auto chipWidth = [&](qint64 count) { return 14 + 18 + 6 + metrics.horizontalAdvance(QString::number(count)) + 14; };
    const double height = 8 + std::max(18.0, metrics.height()) + 8;
    const double total = chipWidth(views) + 16 + chipWidth(likes);
    double left = (width() - total) / 2;
    // The views come first, then the likes.
    for (const bool heart : {false, true}) {
        const qint64 count = heart ? likes : views;
        const QRectF chip(left, bottom - height, chipWidth(count), height);
        p.setPen(QPen(QColor(255, 255, 255, 51), 1));
        p.setBrush(QColor(0, 0, 0, 115));
        p.drawRoundedRect(chip.adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
        const QRectF icon(chip.left() + 14, chip.center().y() - 9, 18, 18);
        if (heart) {
            p.fillPath(heartPath(icon.adjusted(0, 1, 0, 0)), danger);
        } else {
            p.setPen(QPen(Qt::white, 1.6));
            p.setBrush(Qt::NoBrush);
            QPainterPath eye;
            eye.moveTo(icon.left(), icon.center().y());
            eye.quadTo(icon.center().x(), icon.top() - 2, icon.right(), icon.center().y());
            eye.quadTo(icon.center().x(), icon.bottom() + 2, icon.left(), icon.center().y());
            p.drawPath(eye);
            p.setBrush(Qt::white);
            p.drawEllipse(icon.center(), 3, 3);
        }
        p.setPen(Qt::white);
        p.drawText(QRectF(icon.right() + 6, chip.top(), chip.right() - icon.right() - 6, chip.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, QString::number(count));
        left = chip.right() + 16;
    }
    return bottom - height;
}

void StoryRingViewer::wheelEvent(QWheelEvent *event)
{
    // Over the caption the wheel scrolls it; over a picture it zooms, as
    // the file viewer does.
    if (m_captionBox.contains(event->position())) {
        // One usual wheel step of 120 moves the text 30 px. The value may leave its range here;
        // the next paint brings it back.
        m_captionScroll -= event->angleDelta().y() / 4.0;
        update();
        return;
    }
    if (m_shownPicture.isEmpty()) {
        // Ignored, the event goes on to the parent widget.
        event->ignore();
        return;
    }
    m_zoom = pictureWheelZoom(m_zoom, event->angleDelta().y(), m_shownPicture, size());
    // Back at normal size the picture is centred again; otherwise it would stay shifted, as a drag
    // no longer pans at that size.
    if (m_zoom == 1)
        m_pan = {};
    update();
}

QCoro::Task<> StoryRingViewer::runMenu()
{
    const std::weak_ptr<bool> alive = m_alive;
    const Json now = items();
    if (m_paging.index >= int(now.size()))
        co_return;
    // Taken before the menu opens, so the choice applies to the story shown at that moment even if
    // the feed changes while the menu is up.
    const QString storyId = storyItemId(now[m_paging.index]);
    QList<VelminaActionSheetItem> entries;
    for (const QString &value : storyMenuValues(isOfficial(), isOwn(), !m_authorId.isEmpty())) {
        // The tables hold the source texts, and the translation is made at each opening. A value
        // with no entry here would show an empty label, so a new one has to be added to both
        // tables.
        static const QHash<QString, const char *> labels = {
            {QStringLiteral("support"), "Написать в поддержку"}, {QStringLiteral("hide"), "Скрыть истории автора"},
            {QStringLiteral("stats"), "Статистика"},              {QStringLiteral("delete"), "Удалить эту историю"},
            {QStringLiteral("delete_all"), "Удалить все мои истории"}};
        static const QHash<QString, VelminaIcon> icons = {
            {QStringLiteral("support"), {0xE0B9, IconFamily::materialRounded}},
            {QStringLiteral("hide"), {0xE8F5, IconFamily::materialRounded}},
            {QStringLiteral("stats"), {0xE8F4, IconFamily::materialRounded}},
            {QStringLiteral("delete"), iconly(0xE925)},
            {QStringLiteral("delete_all"), iconly(0xE925)}};
        // Goes by the prefix, so both "delete" and "delete_all" are marked as destructive, as any
        // later value that begins the same way would be.
        entries.push_back({.value = value, .label = l10n::tr(QString::fromUtf8(labels.value(value))),
                           .icon = icons.value(value), .destructive = value.startsWith(QLatin1String("delete"))});
    }
    auto choosing = showActionMenuBelow(m_menu, entries);
    const std::optional<QString> chosen = co_await std::move(choosing);
    // The viewer may have been closed while the menu was open, so the token is tested before a
    // member is touched. No choice means the menu was dismissed.
    if (alive.expired() || !chosen)
        co_return;
    if (*chosen == u"support") {
        // Nothing after this wait touches the viewer, which openSupport() may have closed by then.
        co_await openSupport();
    } else if (*chosen == u"hide") {
        auto hiding = m_state.stories().hideStoriesOf(m_authorId);
        const std::optional<QString> error = co_await std::move(hiding);
        if (alive.expired())
            co_return;
        // Shown before close(), while the overlay host can still be found from this widget. On an
        // error the viewer stays open.
        viewerSnack(this, error.value_or(l10n::tr(QStringLiteral("Истории автора скрыты"))));
        if (!error)
            close();
    } else if (*chosen == u"stats") {
        auto loading = m_state.stories().loadStoryStats(storyId);
        const StoryStatsResult stats = co_await std::move(loading);
        if (alive.expired())
            co_return;
        if (stats.error) {
            viewerSnack(this, *stats.error);
            co_return;
        }
        // A missing key or a value that is not an array becomes an empty list.
        const auto list = [&](const char *key) {
            const Json *found = field(stats.data, key);
            return found && found->is_array() ? *found : Json::array();
        };
        AppState *state = &m_state;
        // The name lookup holds the state and not the viewer, so it does not depend on the viewer
        // staying open under the sheet.
        auto *sheet = new StoryStatsSheet(list("viewers"), list("likes"), [state](const QString &id, const QString &fallback) {
            return state->chats().userDisplayName(id, fallback);
        });
        SheetOptions options;
        options.isScrollControlled = true;
        spawnDetached(withoutResult(showAdaptiveModalSheet(this, sheet, options)));
    } else if (*chosen == u"delete") {
        auto deleting = m_state.stories().deleteStory(storyId);
        const std::optional<QString> error = co_await std::move(deleting);
        if (alive.expired())
            co_return;
        // After a success the viewer closes only when that was the last story; otherwise it stays
        // open on the ones that remain.
        if (error)
            viewerSnack(this, *error);
        else if (items().empty())
            close();
    } else if (*chosen == u"delete_all") {
        // Only the removal of all stories asks first; a single one is deleted as soon as it is
        // chosen.
        auto asking = confirmWithVelminaDialog(this, {.title = l10n::tr(QStringLiteral("Удалить все истории?")),
                                                      .message = l10n::tr(QStringLiteral("Это действие нельзя отменить.")),
                                                      .cancel = l10n::tr(QStringLiteral("Отмена")),
                                                      .proceed = l10n::tr(QStringLiteral("Удалить")),
                                                      .destructive = true});
        const bool sure = co_await std::move(asking);
        if (alive.expired() || !sure)
            co_return;
        auto deleting = m_state.stories().deleteAllStories();
        const std::optional<QString> error = co_await std::move(deleting);
        if (alive.expired())
            co_return;
        if (error)
            viewerSnack(this, *error);
        else
            close();
    }
}

QCoro::Task<> StoryRingViewer::openSupport()
{
    // The header, the menu and the official actions all lead here; the flag keeps a second press
    // from opening the chat twice while the first is waiting.
    if (m_openingSupport)
        co_return;
    const std::weak_ptr<bool> alive = m_alive;
    m_openingSupport = true;
    if (m_official)
        m_official->setSupportBusy(true);
    const QString storyId = m_paging.currentId;
    // Runs beside the opening of the chat, which neither waits for it nor depends on its outcome.
    if (!storyId.isEmpty())
        spawnDetached(m_state.stories().openStorySupport(storyId));
    auto opening = m_state.chatActions().openSupportChat();
    const OpenChatResult result = co_await std::move(opening);
    if (alive.expired())
        co_return;
    // Cleared before the result is looked at, so support can be tried again after an error.
    m_openingSupport = false;
    // Tested anew, because rebuildBottom() may have removed or replaced the actions during the
    // wait.
    if (m_official)
        m_official->setSupportBusy(false);
    if (result.error || !result.chatId) {
        viewerSnack(this, result.error.value_or(l10n::tr(QStringLiteral("Чат поддержки недоступен"))));
        co_return;
    }
    // Looked up before close(), as the search starts from this widget's place in the window. The
    // request itself is sent after closing, so the chat does not open under the viewer.
    ChatOpenRequests *requests = ChatOpenRequests::of(this);
    close();
    if (requests)
        requests->open({*result.chatId, l10n::tr(QStringLiteral("Поддержка"))});
}

void StoriesStrip::openViewer(QWidget *context, AppState &state, const Json &group)
{
    // A group without stories opens nothing, rather than a sheet holding only the notice.
    if (storyGroupItems(group).empty())
        return;
    const QString username = readText(storyGroupUser(group), {"username"});
    auto *viewer = new StoryRingViewer(state, group, username);
    SheetOptions options;
    options.backgroundColor = QColor(Qt::black);
    // The same radius as in sheetShape(), so the sheet's corners and the viewer's mask coincide.
    options.topRadius = kSheetRadius;
    options.isScrollControlled = true;
    options.maxWidth = 720;
    options.dragExtent = SheetDragExtent{.initial = 0.92, .min = 0.55, .max = 0.98};
    spawnDetached(withoutResult(showAdaptiveModalSheet(context, viewer, options)));
}

} // namespace velmina
