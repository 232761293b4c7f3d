/*
 * Paints the row of story rings and the app bar's stack of overlapping avatars, and runs the steps
 * that publish a new story. Both widgets listen to AppState::changed, ask selectStories() for a
 * small summary and rebuild m_groups only when it differs from the one they keep. In the strip,
 * layEntries() turns the groups into left edges and widths; painting, scrolling, hit tests and
 * accessibility all rest on that table, where entry 0 is the add tile and entry i is m_groups[i -
 * 1]. startNewStory() stands apart: pick, read on a worker, ask for a caption, publish, report.
 */
#include "ui/stories/stories_strip.h"

#include "l10n/tr.h"
#include "state/app_state.h"
#include "state/chats/chats_state.h"
#include "state/contacts/contacts_state.h"
#include "state/stories/stories_state.h"
#include "theme/color_utils.h"
#include "theme/velmina_colors.h"
#include "ui/composer/media_pickers.h"
#include "ui/glass/motion_loop.h"
#include "ui/layout/overlay_host.h"
#include "ui/stories/story_rules.h"
#include "ui/widgets/initials_avatar.h"
#include "ui/widgets/network_picture_source.h"
#include "ui/widgets/velmina_dialog.h"
#include "utils/async.h"
#include "utils/worker.h"

#include <QtCore/QFile>
#include <QtCore/QIODevice>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace velmina {

namespace {

constexpr int kStripMargin = 16;
constexpr int kTop = 10;
constexpr int kGap = 16;
constexpr int kAddWidth = 60;
// Wider than the ring to give the name below more room; the 60-px ring sits in its middle with 4
// px on either side.
constexpr int kRingColumn = 68;
constexpr int kRing = 60; // the 54-px avatar and its 3-px ring
// Reaches 6 px past the ring and so 2 px past the column, into the 16-px gap between entries.
constexpr int kGlow = 6;
constexpr Duration kShimmerPeriod = std::chrono::milliseconds(1500);

// The add mark of a new story: a plus, drawn to fill the glyph's box.
void paintAddMark(QPainter &p, const QPointF &centre, const QColor &colour)
{
    p.save();
    // Round caps add half the pen's width at both ends, so the 15-px strokes come out 17.2 px
    // long.
    p.setPen(QPen(colour, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(centre.x() - 7.5, centre.y()), QPointF(centre.x() + 7.5, centre.y()));
    p.drawLine(QPointF(centre.x(), centre.y() - 7.5), QPointF(centre.x(), centre.y() + 7.5));
    p.restore();
}

QFont pixelFont(const QWidget *w, int px, int weight)
{
    QFont font = w->font();
    font.setPixelSize(px);
    font.setWeight(QFont::Weight(weight));
    return font;
}

// storyRingName() chooses the id and the fallback; the chats state turns them into the name to
// show.
QString ringName(AppState &state, const Json &group)
{
    return storyRingName(group, [&state](const QString &id, const QString &fallback) {
        return state.chats().userDisplayName(id, fallback);
    });
}

// Does nothing for a null context or one without an overlay host.
void showSnack(QWidget *context, const QString &text)
{
    if (OverlayHost *host = context ? OverlayHost::of(context) : nullptr)
        host->showSnack(text);
}

// Empty bytes with tooLarge unset mean that the file could not be opened or read, or that it holds
// nothing; the caller shows one message for all of these.
struct PickedStory {
    QByteArray bytes;
    bool tooLarge = false;
};

// A stream may not know its size: it is read to one byte past the limit.
PickedStory readPickedStory(const PickedFile &file)
{
    // The first of three size checks, cheapest first: the size the picker gave, then the opened
    // device's own, then the count of bytes read. A stream that hides its length yields at most
    // one byte over the limit, and that byte gives it away.
    if (file.size > kStoryFileLimit)
        return {.tooLarge = true};
    std::unique_ptr<QIODevice> device;
    if (file.openStream)
        device = file.openStream();
    else
        device = std::make_unique<QFile>(file.path);
    // A stream may be handed over already open; it is then read as it is, not opened a second
    // time.
    if (!device || (!device->isOpen() && !device->open(QIODevice::ReadOnly)))
        return {};
    if (!device->isSequential() && device->size() > kStoryFileLimit)
        return {.tooLarge = true};
    QByteArray bytes = device->read(kStoryFileLimit + 1);
    if (bytes.size() > kStoryFileLimit)
        return {.tooLarge = true};
    return {.bytes = std::move(bytes)};
}

// Kept out of the coroutine: a braced list of texts in a coroutine's frame
// is what this compiler gets wrong.
FilePickerRequest storyFileRequest()
{
    FilePickerRequest request;
    request.allowedExtensions = QStringList{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"),
                                            QStringLiteral("webp"), QStringLiteral("gif"), QStringLiteral("mp4"),
                                            QStringLiteral("mov"), QStringLiteral("webm")};
    return request;
}

// Cancel closes the dialog without a value and publish closes it with the caption, so the waiting
// caller can tell a cancelled story from one with an empty caption.
VelminaAlertDialog *captionDialog(VelminaDialogTextField *field)
{
    QPointer<VelminaDialogTextField> typed(field);
    auto *cancel = new VelminaDialogAction({.label = l10n::tr(QStringLiteral("Отмена")),
                                            .onPressed = [typed] { closeEnclosingLayer(typed); }});
    auto *publish = new VelminaDialogAction({.label = l10n::tr(QStringLiteral("Опубликовать")),
                                             .onPressed = [typed] {
                                                 if (typed)
                                                     closeEnclosingLayer(typed, storyCaption(typed->text()));
                                             },
                                             .emphasized = true});
    publish->setObjectName(QStringLiteral("story-publish"));
    return new VelminaAlertDialog({.title = l10n::tr(QStringLiteral("Новая история")),
                                   .content = field,
                                   .actions = {cancel, publish}});
}

VelminaDialogTextField *captionField()
{
    auto *field = new VelminaDialogTextField({.hintText = l10n::tr(QStringLiteral("Подпись (необязательно)")),
                                              .maxLength = kStoryCaptionLimit});
    field->setObjectName(QStringLiteral("story-caption-field"));
    return field;
}

} // namespace

// A summary that is cheap to compare. The blocked ids are in it beside the feed's digest, because
// blocking someone changes which groups show while the feed may stay the same.
StoriesSelection selectStories(const AppState &state)
{
    // Needed to call contacts(); the list is only read here.
    auto &self = const_cast<AppState &>(state);
    QStringList blocked;
    for (const UserPtr &user : self.contacts().blockedUsers())
        blocked.push_back(user->id);
    const StoriesState &stories = state.stories();
    return {blocked.join(QLatin1Char('|')), jsonDigest(stories.visibleStories()), stories.feedLoaded(),
            stories.feedLoading()};
}

// The screen can go away during any of the waits, so `screen` is checked after each one before it
// is used. `state` has no such guard and must outlive the coroutine.
QCoro::Task<> StoriesStrip::startNewStory(QWidget *context, AppState &state, FilePicker &picker)
{
    QPointer<QWidget> screen(context);
    // Each task named before it is awaited: g++ 12 mishandles temporaries
    // in an awaited expression.
    std::optional<std::vector<PickedFile>> picked;
    // A picker that throws is treated like one closed without a choice: the flow ends without a
    // message.
    try {
        auto picking = picker.pick(storyFileRequest());
        picked = co_await std::move(picking);
    } catch (const std::exception &) {
        co_return;
    }
    if (!screen || !picked || picked->empty())
        co_return;
    // Only the first file is used, however many were picked. The lambda below holds its own copy,
    // as it runs on another thread.
    const PickedFile file = picked->front();
    auto work = [file] { return readPickedStory(file); };
    auto reading = runOnWorker<PickedStory>(std::move(work));
    const PickedStory read = co_await std::move(reading);
    if (!screen)
        co_return;
    if (read.tooLarge) {
        showSnack(screen, l10n::tr(QStringLiteral("Файл слишком большой")));
        co_return;
    }
    const QByteArray &bytes = read.bytes;
    if (bytes.isEmpty()) {
        showSnack(screen, l10n::tr(QStringLiteral("Не удалось прочитать файл истории")));
        co_return;
    }
    auto asking = showVelminaDialog(screen, captionDialog(captionField()));
    const std::optional<QVariant> caption = co_await std::move(asking);
    // An empty caption is still an answer and goes on to publishing; no value at all ends the
    // flow.
    if (!screen || !caption)
        co_return;
    NewStory story{.bytes = bytes, .fileName = storyUploadName(file.name), .description = caption->toString()};
    // From here on, losing the screen does not stop the publishing; only the closing message is
    // skipped.
    auto publishing = state.stories().publishStory(std::move(story));
    const StoryPublishResult result = co_await std::move(publishing);
    if (screen)
        showSnack(screen, result.error.value_or(l10n::tr(QStringLiteral("История опубликована"))));
}

// ---- the strip

StoriesFeedHorizontalList::StoriesFeedHorizontalList(AppState &state, std::function<void(const Json &)> onOpen,
                                                     std::function<void()> onAdd, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_onOpen(std::move(onOpen))
    , m_onAdd(std::move(onAdd))
{
    setObjectName(QStringLiteral("StoriesFeedHorizontalList"));
    setAccessibleName(l10n::tr(QStringLiteral("Истории")));
    installPaintedItemsAccessibility();
    m_pictures = NetworkPictureSource::forAccount(state, this);
    connect(m_pictures, &PictureSource::changed, this, qOverload<>(&QWidget::update));
    m_shimmer = new MotionLoop(this, state.clock(), state.performanceSettings(), kShimmerPeriod);
    connect(m_shimmer, &MotionLoop::valueChanged, this, qOverload<>(&QWidget::update));
    connect(&state, &AppState::changed, this, [this] { refresh(); });
    // A digest the real one is not expected to equal, so that the first refresh() does not return
    // early. It has to run through: layEntries() puts the add tile into m_entries, and entryRect()
    // and contentWidth() need at least that entry. The shimmer is made earlier because refresh()
    // switches it.
    m_selection.feedDigest = ~quint64(0);
    refresh();
}

void StoriesFeedHorizontalList::refresh()
{
    const StoriesSelection now = selectStories(m_state);
    if (now == m_selection)
        return;
    // The order matters from here: layEntries() reads the new selection and groups, and the clamp
    // of the scroll reads the new entries.
    m_selection = now;
    m_groups = keptStoryGroups(m_state.stories().visibleStories(), now.blockedIds);
    layEntries();
    m_shimmer->setEnabled(stripFace(int(m_groups.size()), now.loading, now.loaded) == StripFace::loading);
    // A row that got shorter can leave the old scroll past its end. With 512 px of content in a
    // 400-px strip the range is 0 to 112; a row that fits is held at 0.
    m_scroll = std::clamp(m_scroll, 0, std::max(0, contentWidth() - width()));
    update();
}

bool StoriesFeedHorizontalList::shimmering() const { return m_shimmer->isRunning(); }

int StoriesFeedHorizontalList::entryCount() const { return 1 + int(m_groups.size()); }

void StoriesFeedHorizontalList::layEntries()
{
    // Each entry's left edge and width on the unscrolled row, worked out
    // once a change: a frame of hundreds of rings reads them, it does not
    // walk the row again for each.
    m_entries.clear();
    m_entries.reserve(m_groups.size() + 1);
    int x = kStripMargin;
    for (int i = 0; i <= int(m_groups.size()); ++i) {
        // The add tile lies at 16, the first ring at 92, the next at 176. A group without a ring
        // id gets width 0 instead of being left out, which keeps entry i equal to m_groups[i - 1];
        // it still takes its gap, so the ring after it moves on by 16 px. Right edges thus never
        // decrease, and the binary searches in painting and pressing depend on that.
        const int w = i == 0 ? kAddWidth : storyRingId(m_groups[i - 1]).isEmpty() ? 0 : kRingColumn;
        m_entries.push_back({x, w});
        x += w + kGap;
    }
    // Indices into m_entries of what can be named and pressed. The list stays empty while the
    // placeholders show, and zero-width entries are passed over.
    m_pressable.clear();
    if (stripFace(int(m_groups.size()), m_selection.loading, m_selection.loaded) == StripFace::loading)
        return;
    for (int i = 0; i < int(m_entries.size()); ++i)
        if (m_entries[i].width > 0)
            m_pressable.push_back(i);
}

// The index counts pressable entries and must be below m_pressable.size(). If entry 1 has no
// width, m_pressable begins 0, 2, so index 1 names m_groups[1].
QString StoriesFeedHorizontalList::itemName(int index) const
{
    const int entry = m_pressable[index];
    return entry == 0 ? l10n::tr(QStringLiteral("Добавить историю")) : ringName(m_state, m_groups[entry - 1]);
}

// Tied to the ring's id and not to its place, so a key keeps its meaning when the feed is
// reordered. The prefix keeps an id from being taken for the add tile.
QString StoriesFeedHorizontalList::itemKey(int index) const
{
    const int entry = m_pressable[index];
    return entry == 0 ? QStringLiteral("add") : QStringLiteral("ring:") + storyRingId(m_groups[entry - 1]);
}

void StoriesFeedHorizontalList::pressEntry(int entry)
{
    if (entry == 0) {
        if (m_onAdd)
            m_onAdd();
        return;
    }
    // A copy, because the callback may lead to refresh(), which replaces m_groups while the
    // handler still uses its argument.
    const Json group = m_groups[entry - 1];
    if (m_onOpen && !storyGroupItems(group).empty())
        m_onOpen(group);
}

// In the widget's coordinates, with the scroll taken off. An index out of range is moved to the
// nearest entry, which requires m_entries not to be empty.
QRect StoriesFeedHorizontalList::entryRect(int entry) const
{
    const Entry &at = m_entries[std::clamp(entry, 0, int(m_entries.size()) - 1)];
    return QRect(at.left - m_scroll, kTop, at.width, std::max(0, height() - 2 * kTop));
}

// With the add tile and five rings, the last ring starts at 92 + 4 * 84 = 428, which gives 428 +
// 68 + 16 = 512.
int StoriesFeedHorizontalList::contentWidth() const
{
    const Entry &last = m_entries.back();
    return last.left + last.width + kStripMargin;
}

// The earlier source is disconnected but not deleted here; without the disconnect its changes
// would go on repainting the strip.
void StoriesFeedHorizontalList::setPictureSource(PictureSource *pictures)
{
    disconnect(m_pictures, nullptr, this, nullptr);
    m_pictures = pictures;
    connect(m_pictures, &PictureSource::changed, this, qOverload<>(&QWidget::update));
    update();
}

void StoriesFeedHorizontalList::wheelEvent(QWheelEvent *event)
{
    const QPoint delta = event->angleDelta();
    // The larger axis wins, so a plain vertical wheel moves the row sideways. A notch down is
    // commonly -120, which adds 60 px to the scroll.
    const int step = std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
    const int before = m_scroll;
    m_scroll = std::clamp(m_scroll - step / 2, 0, std::max(0, contentWidth() - width()));
    if (m_scroll != before)
        update();
    // When the row cannot move any further the event is left unaccepted, so an enclosing scroll
    // area can take it.
    event->setAccepted(m_scroll != before);
}

void StoriesFeedHorizontalList::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QPoint at = event->position().toPoint();
    if (entryRect(0).contains(at)) {
        pressEntry(0);
        return;
    }
    if (m_groups.empty())
        return;
    // Finds the first entry whose right edge lies past the press. Unscrolled, a press at x = 165
    // passes the first ring, which ends at 160, and stops at the second, which starts at 176;
    // contains() then refuses it, as the press fell into the gap.
    const auto hit = std::partition_point(m_entries.begin() + 1, m_entries.end(), [&](const Entry &e) {
        return e.left + e.width - m_scroll <= at.x();
    });
    if (hit != m_entries.end()) {
        const int i = int(hit - m_entries.begin());
        if (entryRect(i).width() > 0 && entryRect(i).contains(at))
            pressEntry(i);
    }
}

void StoriesFeedHorizontalList::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The same choice as in refresh() and layEntries(), made from the same values, so the shimmer
    // and the accessible items agree with what is painted.
    switch (stripFace(int(m_groups.size()), m_selection.loading, m_selection.loaded)) {
    case StripFace::loading:
        paintLoading(p);
        return;
    case StripFace::empty: {
        const QRect add = entryRect(0);
        paintAddTile(p, add);
        // QRect::right() is left + width - 1, hence the extra 1. In an unscrolled 400-px strip the
        // tile's right() is 75: the card starts at 92, is 400 - 16 - 75 - 1 - 16 = 292 wide and
        // ends 16 px before the edge.
        paintEmptyCard(p, QRect(add.right() + 1 + kGap, kTop, width() - kStripMargin - add.right() - 1 - kGap, kRing));
        return;
    }
    case StripFace::rings: {
        paintAddTile(p, entryRect(0));
        // Only the rings in view: the first whose right edge is past the
        // left one, then on until the right edge.
        const auto first = std::partition_point(m_entries.begin() + 1, m_entries.end(), [this](const Entry &e) {
            return e.left + e.width - m_scroll < 0;
        });
        for (auto at = first; at != m_entries.end() && at->left - m_scroll < width(); ++at) {
            const int i = int(at - m_entries.begin());
            const QRect r = entryRect(i);
            if (r.width() > 0)
                paintRing(p, r, m_groups[i - 1]);
        }
        return;
    }
    }
}

void StoriesFeedHorizontalList::paintLoading(QPainter &p)
{
    const VelminaColors &colors = VelminaColors::of(this);
    // The shapes are gathered in one path, so that a single gradient runs across the row instead
    // of starting afresh in each of them.
    QPainterPath shapes;
    for (int i = 0; i < 5; ++i) {
        // Spaced like the rings but without an add tile: the circles start at 20, 104, 188 and so
        // on, 84 px apart.
        const double x = kStripMargin + i * (kRingColumn + kGap) + (kRingColumn - kRing) / 2.0;
        shapes.addEllipse(QRectF(x, kTop, kRing, kRing));
        shapes.addRoundedRect(QRectF(x + 5, kTop + kRing + 8, 50, 10), 5, 5);
    }
    const QColor tone = colors.textSec;
    if (!m_shimmer->isRunning()) {
        p.fillPath(shapes, withOpacity(tone, 0.42 * 0.35));
        return;
    }
    // A band at 72 % across a base at 42 % of one colour, sweeping left to
    // right once a period.
    const double w = width();
    // The gradient is as wide as the strip and travels two widths. At 400 px its bright middle
    // goes from -200 through 200 to 600, so it is out of sight at both ends and the loop's restart
    // does not show.
    const double at = -w + 2 * w * m_shimmer->value();
    QLinearGradient band(at, 0, at + w, 0);
    const QColor base = withOpacity(tone, 0.42 * 0.35);
    band.setColorAt(0, base);
    band.setColorAt(0.35, base);
    band.setColorAt(0.5, withOpacity(tone, 0.72 * 0.35));
    band.setColorAt(0.65, base);
    band.setColorAt(1, base);
    p.fillPath(shapes, QBrush(band));
}

void StoriesFeedHorizontalList::paintAddTile(QPainter &p, const QRect &rect)
{
    const VelminaColors &colors = VelminaColors::of(this);
    // Ten pixels down, the 40-px tile is centred on the same line as the 60-px rings beside it.
    const QRectF tile(rect.left() + (rect.width() - 40) / 2.0, rect.top() + 10, 40, 40);
    p.setPen(Qt::NoPen);
    p.setBrush(withOpacity(colors.accent, 0.14));
    p.drawRoundedRect(tile, 12, 12);
    paintAddMark(p, tile.center(), colors.accent);
    p.setFont(pixelFont(this, 11, 600));
    p.setPen(colors.textMain);
    // Starts level with the rings' names and reaches 4 px past the entry on both sides, 68 px in
    // all, the width of a ring's column.
    p.drawText(QRectF(rect.left() - 4, rect.top() + kRing + 8, rect.width() + 8, 16), Qt::AlignHCenter | Qt::AlignTop,
               l10n::tr(QStringLiteral("Добавить")));
}

const QImage &StoriesFeedHorizontalList::freshRing(const QColor &accent, double ratio)
{
    // The glow and the gradient of an unseen author's ring, drawn once a
    // colour: a frame blits it, where shapes of this size would each be a
    // fill the raster engine splits over its threads.
    if (m_freshRing.isNull() || m_freshRingAccent != accent || m_freshRing.devicePixelRatio() != ratio) {
        const double side = kRing + 2 * kGlow;
        // Rounded up so that a fractional ratio does not cut the edge: 72 px at a ratio of 1.3
        // make 93.6, and the image gets 94.
        m_freshRing = QImage(QSize(int(std::ceil(side * ratio)), int(std::ceil(side * ratio))),
                             QImage::Format_ARGB32_Premultiplied);
        m_freshRing.setDevicePixelRatio(ratio);
        m_freshRing.fill(Qt::transparent);
        m_freshRingAccent = accent;
        QPainter p(&m_freshRing);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QRectF ring(kGlow, kGlow, kRing, kRing);
        // Three discs reaching 6, 4 and 2 px out, each 5 % opaque. They overlap towards the ring,
        // so the glow grows from 5 % at its rim to about 14 % beside the ring.
        for (int glow = kGlow; glow > 0; glow -= 2) {
            p.setBrush(withOpacity(accent, 0.3 / 6));
            p.drawEllipse(ring.adjusted(-glow, -glow, glow, glow));
        }
        QLinearGradient fill(ring.topLeft(), ring.bottomRight());
        fill.setColorAt(0, accent);
        fill.setColorAt(0.5, withOpacity(accent, 0.6));
        fill.setColorAt(1, withOpacity(accent, 0.3));
        p.setBrush(fill);
        // A full disc, not an outline: paintRing() lays the 54-px avatar over its middle, which
        // leaves the 3-px ring.
        p.drawEllipse(ring);
    }
    return m_freshRing;
}

void StoriesFeedHorizontalList::paintRing(QPainter &p, const QRect &rect, const Json &group)
{
    const VelminaColors &colors = VelminaColors::of(this);
    const bool fresh = groupHasNew(group);
    const QRectF ring(rect.left() + (rect.width() - kRing) / 2.0, rect.top(), kRing, kRing);
    // A group with nothing new gets no ring at all; its avatar keeps the same place and size, so
    // nothing shifts once its stories are seen.
    if (fresh) {
        const QImage &glow = freshRing(colors.accent, p.device() ? p.device()->devicePixelRatioF() : 1.0);
        p.drawImage(ring.topLeft() - QPointF(kGlow, kGlow), glow);
    }
    const QString name = ringName(m_state, group);
    AvatarLook look{name, avatarBaseColorFor(this), storyRingPicture(group, m_state.mediaUrlContext().apiOrigin)};
    paintInitialsAvatar(p, ring.adjusted(3, 3, -3, -3), look, m_pictures);
    p.setFont(pixelFont(this, 11, fresh ? 700 : 500));
    p.setPen(fresh ? colors.textMain : colors.textSec);
    const QRectF text(rect.left(), ring.bottom() + 8, kRingColumn, 30);
    // Taken from the font just set, whose weight depends on `fresh`, so that the name is broken at
    // the widths it is drawn with.
    const QFontMetricsF metrics(p.font());
    const QStringList lines = twoLines(metrics, name, text.width());
    for (int i = 0; i < lines.size(); ++i)
        p.drawText(QRectF(text.left(), text.top() + i * metrics.height(), text.width(), metrics.height()), Qt::AlignHCenter,
                   lines[i]);
}

void StoriesFeedHorizontalList::paintEmptyCard(QPainter &p, const QRect &rect)
{
    // Margins, tile and gap take 108 px, so a strip no wider than that has no room for the card.
    if (rect.width() <= 0)
        return;
    const VelminaColors &colors = VelminaColors::of(this);
    p.setPen(QPen(withOpacity(colors.border, 0.6), 1));
    p.setBrush(withOpacity(colors.surface, 0.72));
    // Half a pixel inwards, the 1-px outline falls on whole pixels and stays inside the rectangle.
    p.drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
    const QRectF inside = QRectF(rect).adjusted(14, 14, -14, -14);
    const QFont title = pixelFont(this, 15, 500);
    const QFont hint = pixelFont(this, 13, 400);
    const QFontMetricsF titleMetrics(title);
    const QFontMetricsF hintMetrics(hint);
    // The two lines are centred as one block and may reach into the padding: lines of 18 and 16 px
    // need 34, where the 60-px card has 60 - 28 = 32 inside.
    const double top = inside.center().y() - (titleMetrics.height() + hintMetrics.height()) / 2;
    p.setFont(title);
    p.setPen(colors.textMain);
    p.drawText(QRectF(inside.left(), top, inside.width(), titleMetrics.height()), Qt::AlignLeft,
               titleMetrics.elidedText(l10n::tr(QStringLiteral("Историй пока нет")), Qt::ElideRight, inside.width()));
    p.setFont(hint);
    p.setPen(colors.textSec);
    p.drawText(QRectF(inside.left(), top + titleMetrics.height(), inside.width(), hintMetrics.height()), Qt::AlignLeft,
               hintMetrics.elidedText(l10n::tr(QStringLiteral("Создайте первую историю")), Qt::ElideRight, inside.width()));
}

// ---- the app bar's stack

ChatsStoriesAppBarAvatar::ChatsStoriesAppBarAvatar(AppState &state, std::function<void()> onToggle,
                                                   std::function<void()> onAdd, QWidget *parent)
    : QAbstractButton(parent)
    , m_state(state)
    , m_onToggle(std::move(onToggle))
    , m_onAdd(std::move(onAdd))
{
    setObjectName(QStringLiteral("ChatsStoriesAppBarAvatar"));
    setCursor(Qt::PointingHandCursor);
    m_pictures = NetworkPictureSource::forAccount(state, this);
    connect(m_pictures, &PictureSource::changed, this, qOverload<>(&QWidget::update));
    connect(&state, &AppState::changed, this, [this] { refresh(); });
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Chosen at the moment of the click, so the button follows the feed: it adds a story when
        // there are no groups and toggles the strip otherwise.
        const auto &act = m_groups.empty() ? m_onAdd : m_onToggle;
        if (act)
            act();
    });
    // As in the strip, this gets the first refresh() past its comparison; that call sets the
    // width, the tool tip and the accessible name.
    m_selection.feedDigest = ~quint64(0);
    refresh();
}

void ChatsStoriesAppBarAvatar::refresh()
{
    const StoriesSelection now = selectStories(m_state);
    // The loading flags are left out of the comparison, unlike in the strip: nothing here is drawn
    // from them, so a fetch that brings no change costs no rebuild.
    if (now.blockedIds == m_selection.blockedIds && now.feedDigest == m_selection.feedDigest)
        return;
    m_selection = now;
    m_groups = headerStoryGroups(m_state.stories().visibleStories(), now.blockedIds);
    // The flag itself is unchanged; the call is for the tool tip, which also depends on whether
    // there are groups.
    setExpanded(m_expanded);
    updateGeometry();
    setFixedWidth(sizeHint().width());
    update();
}

// A click does not flip m_expanded by itself; the new state has to be reported through this call.
// Without groups the flag is stored, but the tip still offers a new story.
void ChatsStoriesAppBarAvatar::setExpanded(bool expanded)
{
    m_expanded = expanded;
    setToolTip(m_groups.empty() ? l10n::tr(QStringLiteral("Новая история"))
               : expanded       ? l10n::tr(QStringLiteral("Свернуть истории"))
                                : l10n::tr(QStringLiteral("Показать все истории")));
    setAccessibleName(toolTip());
}

QSize ChatsStoriesAppBarAvatar::sizeHint() const
{
    // The 12 px are 6 on either side of the stack, matching the 6 at which paintEvent() places the
    // first disc.
    return QSize(m_groups.empty() ? 48 : headerStackWidth(rings()) + 12, 48);
}

void ChatsStoriesAppBarAvatar::paintEvent(QPaintEvent *)
{
    const VelminaColors &colors = VelminaColors::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isDown()) {
        p.setPen(Qt::NoPen);
        p.setBrush(withOpacity(colors.textSec, 0.12));
        p.drawRoundedRect(QRectF(rect()).adjusted(2, 4, -2, -4), 20, 20);
    }
    if (m_groups.empty()) {
        const QRectF disc(6, 6, 36, 36);
        p.setPen(QPen(colors.accent, 1.5));
        p.setBrush(colors.surface);
        p.drawEllipse(disc.adjusted(0.75, 0.75, -0.75, -0.75));
        paintAddMark(p, disc.center(), colors.accent);
        return;
    }
    const QString origin = m_state.mediaUrlContext().apiOrigin;
    // The first candidate on top: drawn last.
    for (int k = rings() - 1; k >= 0; --k) {
        const Json &group = m_groups[k];
        // Discs of 36 px set 22 apart overlap by 14: three of them start at 6, 28 and 50, and the
        // last ends at 86.
        const QRectF outer(6 + 22.0 * k, 6, 36, 36);
        p.setPen(Qt::NoPen);
        p.setBrush(colors.surface);
        // The filled disc hides the part of the neighbour drawn before it and leaves a 2-px gap
        // around this one's border.
        p.drawEllipse(outer);
        const QRectF border = outer.adjusted(2, 2, -2, -2);
        p.setPen(QPen(groupHasNew(group) ? colors.accent : withOpacity(colors.textSec, 0.45), 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(border.adjusted(0.75, 0.75, -0.75, -0.75));
        const Json user = storyGroupUser(group);
        // The username is preferred; the name stands in only when it is empty.
        QString initials = readText(user, {"username"});
        if (initials.isEmpty())
            initials = readText(user, {"name"});
        // On each side 2 px go to the gap and 3 to the border with its inner space, so 26 of the
        // 36 px are left for the picture.
        paintInitialsAvatar(p, border.adjusted(3, 3, -3, -3), {initials, avatarBaseColorFor(this), storyRingPicture(group, origin)},
                            m_pictures);
    }
}

} // namespace velmina
