/*
 * Lays posts out as one scrolling column that keeps widgets only for the records near the
 * viewport. m_posts and m_entries run in step, one entry for the record at the same index, and a
 * change of records ends in relayout(). That pass walks the entries from top to bottom, builds or
 * drops cards by their distance from the viewport, measures the stale ones and places them.
 * Scrolling, resizing and layout requests from cards, header or footer lead to the same pass. A
 * measuredAt of -1 is how the other methods ask it to measure a card again.
 */
#include "ui/posts/post_card_column.h"

#include "services/posts/post_record.h"
#include "ui/posts/post_card.h"

#include <QtCore/QEvent>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWidgets/QLayout>
#include <QtWidgets/QScrollBar>
#include <utility>

namespace velmina {

PostsCardColumn::PostsCardColumn(const PostsApi &api, PostsDeps deps, bool active, QWidget *parent)
    : QScrollArea(parent)
    , m_api(api)
    , m_deps(std::move(deps))
    , m_active(active)
    , m_content(new QWidget)
{
    setUpView();
}

// The factory has to be callable: without one makeCard() falls back to makePostCard(), which
// dereferences m_api, and this constructor leaves that unset.
PostsCardColumn::PostsCardColumn(CardFactory factory, RecordId idOf, QWidget *parent)
    : QScrollArea(parent)
    , m_factory(std::move(factory))
    , m_idOf(std::move(idOf))
    , m_active(true)
    , m_content(new QWidget)
{
    setUpView();
}

void PostsCardColumn::setUpView()
{
    setObjectName(QStringLiteral("PostsCardColumn"));
    setFrameShape(QFrame::NoFrame);
    // relayout() sizes the content itself; a resizable widget would be fitted to the viewport by
    // the scroll area.
    setWidgetResizable(false);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_content->setObjectName(QStringLiteral("PostsCardColumnContent"));
    m_content->setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setWidget(m_content);
}

void PostsCardColumn::setPosts(std::vector<Json> posts)
{
    std::vector<Entry> entries;
    for (const Json &post : posts) {
        Entry entry{m_idOf ? m_idOf(post) : postId(post)};
        // A post already shown keeps its card and measured height.
        const int old = indexOf(entry.id);
        if (old >= 0) {
            entry = m_entries[static_cast<std::size_t>(old)];
            // The card now belongs to the new entry. Clearing the old pointer keeps the loop at
            // the end from dropping it, and when an id comes twice in the list the second entry
            // finds no card here, so relayout() builds it one of its own.
            m_entries[static_cast<std::size_t>(old)].card = nullptr;
            // A card of another kind is made anew from the record.
            if (auto *card = qobject_cast<PostCard *>(entry.card))
                card->setPost(post);
            else if (entry.card)
                drop(std::exchange(entry.card, nullptr));
            entry.measuredAt = -1;
        }
        entries.push_back(entry);
    }
    for (Entry &gone : m_entries)
        drop(gone.card);
    m_entries = std::move(entries);
    m_posts = std::move(posts);
    relayout();
}

void PostsCardColumn::setClient(const PostsApi &api)
{
    for (Entry &entry : m_entries)
        drop(entry.card);
    m_entries.clear();
    m_posts.clear();
    m_api = api;
    relayout();
}

void PostsCardColumn::setHeader(QWidget *header)
{
    m_header = header;
    header->setParent(m_content);
    header->installEventFilter(this);
    // setParent() hides a widget, and heightAt() gives a hidden one no room, so it has to be shown
    // before the pass.
    header->show();
    relayout();
}

void PostsCardColumn::setFooter(QWidget *footer)
{
    m_footer = footer;
    footer->setParent(m_content);
    footer->installEventFilter(this);
    footer->show();
    relayout();
}

// Entries need no marking here: relayout() compares each card's measuredAt with the new width and
// measures again where they differ.
void PostsCardColumn::setBand(int maxWidth, int margin, int bottomRoom)
{
    m_maxWidth = maxWidth;
    m_margin = margin;
    m_bottomRoom = bottomRoom;
    relayout();
}

// isHidden() tells of an explicit hide, not of a parent that is not on screen yet, so the height
// is right even before the window shows.
int PostsCardColumn::heightAt(QWidget *part, int width)
{
    if (!part || part->isHidden())
        return 0;
    QLayout *layout = part->layout();
    if (layout && layout->hasHeightForWidth())
        return layout->totalHeightForWidth(width);
    return part->sizeHint().height();
}

// Only live cards are told; one built later takes m_active in makePostCard().
void PostsCardColumn::setActive(bool active)
{
    m_active = active;
    for (Entry &entry : m_entries)
        if (auto *card = qobject_cast<PostCard *>(entry.card))
            card->setActive(active);
}

// The indexes and pointers hold only until the next relayout() or change of records, as either may
// drop a card.
std::vector<std::pair<int, PostCard *>> PostsCardColumn::builtCards() const
{
    std::vector<std::pair<int, PostCard *>> built;
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (auto *card = qobject_cast<PostCard *>(m_entries[i].card))
            built.emplace_back(static_cast<int>(i), card);
    return built;
}

std::vector<std::pair<int, QWidget *>> PostsCardColumn::builtWidgets() const
{
    std::vector<std::pair<int, QWidget *>> built;
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].card)
            built.emplace_back(static_cast<int>(i), m_entries[i].card);
    return built;
}

int PostsCardColumn::indexOf(const QString &id) const
{
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        if (m_entries[i].id == id)
            return static_cast<int>(i);
    return -1;
}

// The card must have a layout, since it is activated without a check. The card is left resized;
// relayout() then gives it its final geometry.
int PostsCardColumn::measure(QWidget *card, int width) const
{
    // The texts take their height at the width given (twice: a text's
    // height changes the layout it asked for).
    for (int pass = 0; pass < 2; ++pass) {
        card->resize(width, std::max(1, card->sizeHint().height()));
        card->layout()->activate();
    }
    // A row whose hint knows only its own text (a button holding a layout)
    // keeps the height it was given.
    return card->hasHeightForWidth() ? card->heightForWidth(width)
                                     : std::max(card->sizeHint().height(), card->minimumHeight());
}

QWidget *PostsCardColumn::makeCard(int index)
{
    if (m_factory) {
        QWidget *card = m_factory(m_posts[static_cast<std::size_t>(index)], m_content);
        card->installEventFilter(this);
        return card;
    }
    return makePostCard(index);
}

PostCard *PostsCardColumn::makePostCard(int index)
{
    const QString id = m_entries[static_cast<std::size_t>(index)].id;
    PostCardCallbacks callbacks;
    // A callback may run after the column is gone or the records have moved, so it holds a guarded
    // pointer and the id, and looks the index up anew on each call.
    QPointer<PostsCardColumn> self(this);
    callbacks.onChanged = [self, id](const Json &post) {
        if (!self)
            return;
        const int at = self->indexOf(id);
        if (at < 0)
            return;
        self->m_posts[static_cast<std::size_t>(at)] = post;
        Entry &entry = self->m_entries[static_cast<std::size_t>(at)];
        if (auto *card = qobject_cast<PostCard *>(entry.card))
            card->setPost(post);
        entry.measuredAt = -1;
        self->relayout();
    };
    callbacks.onDeleted = [self, id] {
        if (!self)
            return;
        const int at = self->indexOf(id);
        if (at < 0)
            return;
        // Both vectors lose the same index; otherwise later cards would be built from a
        // neighbour's record.
        drop(self->m_entries[static_cast<std::size_t>(at)].card);
        self->m_entries.erase(self->m_entries.begin() + at);
        self->m_posts.erase(self->m_posts.begin() + at);
        self->relayout();
    };
    callbacks.onEdit = [self, id] {
        if (!self || !self->m_onEdit)
            return;
        const int at = self->indexOf(id);
        if (at >= 0)
            self->m_onEdit(self->m_posts[static_cast<std::size_t>(at)]);
    };
    auto *card = new PostCard(*m_api, m_posts[static_cast<std::size_t>(index)], std::move(callbacks), m_deps, m_active,
                              false, m_content);
    card->installEventFilter(this);
    return card;
}

bool PostsCardColumn::eventFilter(QObject *watched, QEvent *event)
{
    // A request during relayout() is passed over, as that pass is already measuring and placing.
    // The header and footer match no entry, but their height is asked on each pass anyway.
    if (event->type() == QEvent::LayoutRequest && !m_relaying) {
        // Every card that asked is measured again, not only the first of
        // a turn: a page of rebuilt cards asks all at once.
        for (Entry &entry : m_entries)
            if (entry.card == watched)
                entry.measuredAt = -1;
        if (!m_relayoutQueued) {
            // One zero timer serves the whole turn: twenty cards asking at once cost one pass.
            m_relayoutQueued = true;
            QTimer::singleShot(0, this, [this] {
                m_relayoutQueued = false;
                relayout();
            });
        }
    }
    return QScrollArea::eventFilter(watched, event);
}

void PostsCardColumn::drop(QWidget *card)
{
    if (!card)
        return;
    card->hide();
    card->deleteLater();
}

void PostsCardColumn::relayout()
{
    // Resizing m_content can move the scroll bar, which leads back here through
    // scrollContentsBy(); the nested call must not touch the entries being walked.
    if (m_relaying)
        return;
    m_relaying = true;
    const int full = viewport()->width();
    // With a maximum of 640 and a margin of 16, a viewport 1000 wide gives a band of 640 starting
    // at 180; one 400 wide gives 368 starting at 16.
    const int width = std::max(1, std::min(m_maxWidth, full - 2 * m_margin));
    const int left = (full - width) / 2;
    const int top = verticalScrollBar()->value();
    const int screen = std::max(1, viewport()->height());
    // Cards live from a screenful above the viewport to one below it.
    const int keepFrom = top - screen;
    // Scrolled to 2000 in a viewport 800 high, the kept range is 1200 to 3600.
    const int keepTo = top + 2 * screen;
    int y = 0;
    if (m_header) {
        const int height = heightAt(m_header, width);
        m_header->setGeometry(left, 0, width, height);
        y = height;
    }
    y += kGap;
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        Entry &entry = m_entries[i];
        const bool near = y + entry.height >= keepFrom && y <= keepTo;
        if (near && !entry.card)
            entry.card = makeCard(static_cast<int>(i));
        else if (!near && entry.card) {
            drop(entry.card);
            entry.card = nullptr;
            // The height stays, so the records below do not jump while this one has no card; only
            // the next card is measured anew.
            entry.measuredAt = -1;
        }
        if (entry.card) {
            if (entry.measuredAt != width) {
                entry.height = measure(entry.card, width);
                entry.measuredAt = width;
            }
            entry.card->setGeometry(left, y, width, entry.height);
            entry.card->show();
        }
        // Under a header 100 high, two cards of 320 stand at 112 and 444, and the footer at 776:
        // the gap also follows the last card.
        y += entry.height + kGap;
    }
    if (m_footer) {
        const int height = heightAt(m_footer, width);
        m_footer->setGeometry(left, y, width, height);
        y += height;
    }
    m_content->resize(full, y + m_bottomRoom);
    m_relaying = false;
}

void PostsCardColumn::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    relayout();
}

// Each scroll step walks all entries but measures only cards that are new or marked stale, so it
// stays cheap while the same cards are near.
void PostsCardColumn::scrollContentsBy(int dx, int dy)
{
    QScrollArea::scrollContentsBy(dx, dy);
    relayout();
}

} // namespace velmina
