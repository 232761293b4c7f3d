/*
 * Shows the call history as a searchable page and starts, repeats and deletes calls from it. State
 * changes and search edits end in rebuild(), which resolves each call's partner, filters, groups
 * the calls into sections and gives one painted view its items. m_rows runs parallel to those
 * items, so an index coming back from the view finds its row. The menus, dialogs and calls are
 * coroutines: each copies the shared m_alive flag before its first wait and tests that copy after
 * it, because the tab may be destroyed meanwhile. Loading is left to the pull gesture and to
 * entering the pane.
 */
#include "ui/call_history/calls_tab.h"

#include "l10n/tr.h"
#include "state/app_state.h"
#include "state/calls/calls_state.h"
#include "state/chat_actions/chat_actions.h"
#include "state/chats/chats_state.h"
#include "state/contacts/contacts_state.h"
#include "theme/attached.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "ui/call_history/call_rows_view.h"
#include "ui/call_history/call_target_sheet.h"
#include "ui/layout/adaptive_layout.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/initials_avatar.h"
#include "ui/widgets/layout_utils.h"
#include "ui/widgets/network_picture_source.h"
#include "ui/widgets/search_field.h"
#include "ui/widgets/velmina_action_menu.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/velmina_switch.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>

namespace velmina {
namespace {

VelminaIcon callsPhoneIcon() { return iconly(0xE91B); }
VelminaIcon callsVideoIcon() { return iconly(0xE95C); }
VelminaIcon callsMissedIcon() { return iconly(0xE91C); }
VelminaIcon callsIncomingIcon() { return hugeIcon(0xF5B7); }
VelminaIcon callsOutgoingIcon() { return hugeIcon(0xF5BB); }
VelminaIcon callsChatIcon() { return hugeIcon(0xF24C); }
VelminaIcon callsDeleteIcon() { return iconly(0xE925); }
VelminaIcon callsMoreIcon() { return hugeIcon(0xF7A1); }
VelminaIcon callsSearchIcon() { return hugeIcon(0xF52A); }

// Derived from the body colour itself, so it follows whichever palette applies to the widget: a
// lightness of 127 is dark, 128 is light.
bool callsDark(const QWidget *w) { return VelminaColors::of(w).bgBody.lightness() < 128; }

VelminaIcon callKindIcon(const Json &entry)
{
    // Video is tested before missed, so a missed video call keeps the video icon; itemOf() passes
    // the miss on separately in item.missed.
    if (callIsVideo(entry))
        return callsVideoIcon();
    if (callIsMissed(entry))
        return callsMissedIcon();
    return callIsOutgoing(entry) ? callsOutgoingIcon() : callsIncomingIcon();
}

// Font and colour are set inside the themed callback rather than once here, since both depend on
// the widget's own text scale and palette.
QLabel *callsLabel(const QString &text, double pixels, int weight, std::function<QColor(const QWidget *)> colour,
                   double spacing = 0)
{
    QLabel *label = plainLabel(text);
    whenThemed(label, [pixels, weight, colour = std::move(colour), spacing](QWidget *w) {
        auto *l = static_cast<QLabel *>(w);
        QFont font = l->font();
        // Computed from the unscaled `pixels`, not from the label's current size, so running the
        // callback again does not scale twice. At least 1, because Qt refuses a pixel size of zero
        // or less.
        font.setPixelSize(std::max(1, qRound(pixels * textScaleOf(l))));
        font.setWeight(static_cast<QFont::Weight>(weight));
        // Zero leaves the font's own letter spacing untouched.
        if (spacing != 0)
            font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
        l->setFont(font);
        QPalette palette = l->palette();
        palette.setColor(QPalette::WindowText, colour(l));
        l->setPalette(palette);
    });
    return label;
}

QColor callsSecondary(const QWidget *w) { return VelminaColors::of(w).textSec; }

// A card that starts a new call: its icon and its label, at least 49 high.
class CallsActionCard : public QAbstractButton {
public:
    CallsActionCard(VelminaIcon icon, const QString &label) : m_icon(std::move(icon))
    {
        setText(label);
        setAccessibleName(label);
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(49);
        // A fixed vertical policy holds the card at the 49 of sizeHint(), while its width grows
        // with the stretch the row of cards gives it.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {160, 49}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const VelminaColors &c = VelminaColors::of(this);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 16, 16);
        p.fillPath(path, isDown() ? c.surface.darker(108) : c.surface);
        const QColor ink = callsDark(this) ? c.textMain : QColor(Qt::black);
        QFont font = this->font();
        font.setPixelSize(std::max(1, qRound(15 * textScaleOf(this))));
        font.setWeight(QFont::Bold);
        // Shrunk to fit rather than cut.
        const QFontMetricsF metrics(font);
        // What is left for the label after 16 of margin on both sides, the icon of 18 and the gap
        // of 10: a card 160 wide leaves 100.
        const double room = width() - 32 - 18 - 10;
        // Scales the size by room over width: a label 125 wide at 15 pixels with room for 100 gets
        // 15 * 100 / 125 = 12. It stops at 8, and a card too narrow for any label skips the step,
        // as the factor would be zero or negative.
        if (metrics.horizontalAdvance(text()) > room && room > 0)
            font.setPixelSize(std::max(8, int(font.pixelSize() * room / metrics.horizontalAdvance(text()))));
        // Measured anew, because `metrics` still describes the font before shrinking.
        const double textWidth = QFontMetricsF(font).horizontalAdvance(text());
        const double total = 18 + 10 + textWidth;
        // Icon and label are centred as one group, but never start closer than 16 to the edge.
        // With a label 60 wide on a card of 160 the group is 88 and starts at 36.
        const double left = std::max(16.0, (width() - total) / 2);
        VelminaIcons::paint(p, QRectF(left, (height() - 18) / 2.0, 18, 18), m_icon, ink);
        p.setFont(font);
        p.setPen(ink);
        // The 28 is the icon plus the gap, the same 18 and 10 that went into `total`.
        p.drawText(QRectF(left + 28, 0, width() - left - 28, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    VelminaIcon m_icon;
};

// Hashes the address, not what lies there: an equal object at another address gives another value,
// and one edited in place gives the same.
std::size_t callsPointer(const void *p) { return ::qHash(reinterpret_cast<quintptr>(p)); }

} // namespace

// Every widget that rebuild() touches, from the menu button to the spacer at the end, has to exist
// before the first call of it, which is why that call comes last.
CallsTab::CallsTab(Deps deps, QWidget *parent)
    : QWidget(parent)
    , m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("CallsTab"));
    AppState &state = m_deps.state;
    // One source serves the rows and both target sheets.
    m_pictures = NetworkPictureSource::forAccount(state, this);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The entries come from a callback instead of a finished list, so the danger colour is read
    // from the palette when the callback runs.
    auto *more = new VelminaPopupMenuButton(
        [this] {
            return QList<GlassMenuEntry>{{.value = QStringLiteral("clear"),
                                          .label = l10n::tr(QStringLiteral("Очистить историю")),
                                          .icon = callsDeleteIcon(),
                                          .color = VelminaColors::of(this).danger(),
                                          .destructive = true}};
        },
        [this](const QVariant &value) {
            if (value.toString() == u"clear")
                spawnDetached(confirmClearHistory());
        });
    more->setObjectName(QStringLiteral("calls-more"));
    more->setToolTip(l10n::tr(QStringLiteral("Ещё")));
    more->setAccessibleName(l10n::tr(QStringLiteral("Ещё")));
    whenThemed(more, [](QWidget *w) {
        auto *b = static_cast<QToolButton *>(w);
        b->setIcon(QIcon(VelminaIcons::pixmap(callsMoreIcon(), 20, VelminaColors::of(w).textMain, w->devicePixelRatioF())));
    });
    more->setIconSize(QSize(20, 20));
    more->setFixedSize(40, 40);
    more->setAutoRaise(true);
    // Hidden until rebuild() finds a history that could be cleared.
    more->hide();
    m_more = more;
    m_header = new VelminaTabHeader(l10n::tr(QStringLiteral("Звонки")), scaledAppBarHeight(this), {more});
    outer->addWidget(m_header);

    m_scroll = makePageScrollArea();
    m_scroll->setObjectName(QStringLiteral("calls-scroll"));
    outer->addWidget(m_scroll, 1);

    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("calls-column"));
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(16, 4, 16, 0);
    layout->setSpacing(0);

    auto *field = new SearchField(l10n::tr(QStringLiteral("Поиск по звонкам")));
    m_search = field;
    m_search->setObjectName(QStringLiteral("calls-search"));
    field->clearButton()->setToolTip(l10n::tr(QStringLiteral("Очистить поиск")));
    // Typing filters what is already there; it does not load anything.
    connect(m_search, &QLineEdit::textChanged, this, [this] { rebuild(); });
    layout->addWidget(m_search);
    layout->addSpacing(12);

    // The layout is kept as a member because placeCards() turns it from a row into a column and
    // back.
    m_cards = new QWidget;
    m_cardsLayout = new QBoxLayout(QBoxLayout::LeftToRight, m_cards);
    m_cardsLayout->setContentsMargins(0, 0, 0, 0);
    m_cardsLayout->setSpacing(12);
    auto *audio = new CallsActionCard(callsPhoneIcon(), l10n::tr(QStringLiteral("Новый звонок")));
    audio->setObjectName(QStringLiteral("calls-new-call"));
    connect(audio, &QAbstractButton::clicked, this, [this] { spawnDetached(openNewCallSheet(QStringLiteral("audio"))); });
    auto *video = new CallsActionCard(callsVideoIcon(), l10n::tr(QStringLiteral("Видеозвонок")));
    video->setObjectName(QStringLiteral("calls-new-video"));
    connect(video, &QAbstractButton::clicked, this, [this] { spawnDetached(openNewCallSheet(QStringLiteral("video"))); });
    m_audioCard = audio;
    m_videoCard = video;
    // Equal stretch gives both cards the same share of the row.
    m_cardsLayout->addWidget(audio, 1);
    m_cardsLayout->addWidget(video, 1);
    layout->addWidget(m_cards);
    // Where calls cannot carry media, no button offers one.
    m_cards->setVisible(state.calls().callMediaAvailable());

    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("calls-body"));
    m_bodyLayout = new QVBoxLayout(body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->setSpacing(0);
    layout->addWidget(body);
    // The rows are painted by one view, kept across rebuilds.
    m_rowsView = new CallRowsView;
    m_rowsView->setPictureSource(m_pictures);
    m_rowsView->setClock(&state.clock());
    // The view reports a position among its items, headers included. The three handlers look it up
    // in m_rows, which must therefore keep one slot per item.
    m_rowsView->setOnTap([this](int index) { tapRow(index); });
    m_rowsView->setOnCallBack([this](int index) { callBackRow(index); });
    m_rowsView->setOnMenu([this](int index) { menuOfRow(index); });
    m_rowsView->hide();
    layout->addWidget(m_rowsView);
    // An empty spacer below the rows. rebuild() gives it the height covered by the floating
    // navigation bar, so that the last row can be scrolled clear of it.
    m_listEnd = new QWidget;
    m_listEnd->setFixedHeight(0);
    layout->addWidget(m_listEnd);
    // Takes up the spare height, so a short list stays at the top.
    layout->addStretch(1);
    m_scroll->setWidget(new VelminaContentFrame(column, 720));

    // The load's task is returned to the pull helper, whereas the pane watch below starts the same
    // load detached.
    m_pull = new TabPullRefresh(*this, *m_scroll, *m_header, QStringLiteral("calls-refresh-indicator"), [this] {
        ++m_loads;
        return m_deps.state.calls().history().loadCallsHistory();
    });
    // After the frame, and only on the first display and each return of the
    // pane: ordinary rebuilds never load.
    new PaneEntryWatch(this, [this] {
        ++m_loads;
        spawnDetached(m_deps.state.calls().history().loadCallsHistory());
    });

    // Queued, as on the contacts tab: a change told inside another page's
    // teardown must not rebuild this tab there.
    connect(&state, &AppState::changed, this, &CallsTab::onStateChanged, Qt::QueuedConnection);
    // Taken before the first rebuild, so that a change signal which alters nothing shown here does
    // not build the page a second time.
    m_signature = signature();
    rebuild();
}

// Waiting coroutines hold their own reference to the flag, so it outlives the tab and tells them
// not to touch `this` any more.
CallsTab::~CallsTab() { *m_alive = false; }

bool CallsTab::cardsSideBySide() const { return m_cardsLayout->direction() == QBoxLayout::LeftToRight; }

void CallsTab::snack(const QString &text)
{
    // Without an overlay host around the tab the message is dropped.
    if (OverlayHost *host = OverlayHost::of(this))
        host->showSnack(text);
}

// Fit for use before a coroutine's first wait. Afterwards m_alive itself may be gone with the tab,
// so the callers test their local copy first and then isVisible().
bool CallsTab::shown() const { return *m_alive && isVisible(); }

// A cheap fingerprint of what the page is built from: history, chat list, contacts and account.
// Lists and users count by address and size, so nothing is compared field by field.
std::size_t CallsTab::signature()
{
    AppState &state = m_deps.state;
    const CallHistory &history = state.calls().history();
    const ChatsState::ChatList chats = state.chats().sortedChats();
    const std::vector<UserPtr> &contacts = state.chats().contactBookUsers();
    // Id and size are both mixed in, so a change of either one leads to a rebuild.
    std::size_t seed = ::qHashMulti(0, history.callsHistoryId(), history.callsHistory().size());
    seed = ::qHashMulti(seed, callsPointer(chats.get()), chats ? chats->size() : 0);
    seed = ::qHashMulti(seed, callsPointer(&contacts), callsPointer(contacts.data()), contacts.size());
    // Each user's address is folded into the running seed, so a replaced or reordered contact
    // counts even when the vector keeps its buffer and its size.
    for (const UserPtr &user : contacts)
        seed = ::qHashMulti(seed, callsPointer(user.get()));
    return ::qHashMulti(seed, state.currentUserId());
}

void CallsTab::onStateChanged()
{
    const std::size_t now = signature();
    // A rebuild throws away the body and lays out the list again, so a change that leaves the
    // fingerprint alone stops here.
    if (now == m_signature)
        return;
    m_signature = now;
    rebuild();
}

// Resolves a partner once per entry and keeps it. The key is the entry's raw address, valid as
// long as m_parsed holds the entry, and the result rests on m_lastUserId and m_contactsById;
// rebuild() brings all of these up to date before it asks. The reference points into the cache, so
// use or copy it at once.
const ResolvedCallPartner &CallsTab::partnerFor(const std::shared_ptr<const ParsedCallHistoryEntry> &entry)
{
    const auto found = m_partnerCache.constFind(entry.get());
    if (found != m_partnerCache.cend())
        return found.value();
    AppState &state = m_deps.state;
    ResolvedCallPartner partner = resolveCallPartner(
        entry->entry, m_lastUserId, m_contactsById, [&state](const QString &id) { return state.chats().chatById(id); });
    return m_partnerCache.insert(entry.get(), std::move(partner)).value();
}

// The order matters: first the contact index and the account, then the projection, as both may
// empty the partner cache; then the filter, which fills it again; then one of three bodies,
// "empty", "nothing" or "list".
void CallsTab::rebuild()
{
    AppState &state = m_deps.state;
    // Trimmed, so a query of blanks counts as none and shows the whole history.
    const QString query = m_search->text().trimmed().toLower();
    const std::vector<UserPtr> &contacts = state.chats().contactBookUsers();
    const ChatsState::ChatList chats = state.chats().sortedChats();
    const QString own = state.currentUserId();
    // No account is passed on as none rather than as an empty id, which could otherwise be
    // compared with ids in the entries.
    const std::optional<QString> ownId = own.isEmpty() ? std::nullopt : std::optional<QString>(own);
    // Compares addresses, which is enough to tell that another list or account is in use. Names
    // and pictures of partners come from these sources, so the cached partners go with them.
    if (&contacts != m_lastContacts || chats.get() != m_lastChats || ownId != m_lastUserId) {
        m_lastContacts = &contacts;
        m_lastChats = chats.get();
        m_lastUserId = ownId;
        m_contactsById.clear();
        for (const UserPtr &user : contacts)
            if (user)
                m_contactsById.insert(user->id, user);
        m_partnerCache.clear();
    }
    const CallHistory &history = state.calls().history();
    const ParsedCallHistory parsed = m_projection.project(history.callsHistoryId(), history.callsHistoryList(), ownId);
    if (parsed != m_parsed) {
        // Entries of an older projection are gone: their partners too.
        m_parsed = parsed;
        m_partnerCache.clear();
    }
    std::vector<std::shared_ptr<const ParsedCallHistoryEntry>> kept;
    // An empty query short-circuits, so partners are then resolved later, for the first entry of
    // each row, instead of for every call.
    for (const auto &entry : *parsed)
        if (query.isEmpty() || callMatchesQuery(*entry, partnerFor(entry), query))
            kept.push_back(entry);

    // Judged by the whole history, not by the search result, because clearing removes all of it:
    // the menu stays even when the query finds nothing.
    m_more->setVisible(!history.callsHistory().empty());
    clearLayoutLater(m_bodyLayout);
    // Drops the tab's hold on the rows. An open row menu has its own shared pointer and keeps its
    // row.
    m_rows.clear();
    // The button belongs to the body just cleared, so the pointer must not outlast it; the empty
    // body sets it again.
    m_callFriend = nullptr;
    const double navInset = floatingNavBarInset(this);

    // Tests the unfiltered history, so "no calls yet" is not confused with a search that finds
    // nothing, which `kept` decides further down.
    if (parsed->empty()) {
        m_bodyKind = QStringLiteral("empty");
        auto *empty = new QWidget;
        empty->setObjectName(QStringLiteral("calls-empty"));
        auto *column = new QVBoxLayout(empty);
        // The navigation bar's inset is part of this body's bottom margin, so the spacer at the
        // end of the list is set to zero for it.
        column->setContentsMargins(24, 40, 24, int(navInset) + 24);
        column->setSpacing(10);
        QLabel *icon = themedIconLabel(callsIncomingIcon(), 48, [](const QWidget *w) { return VelminaColors::of(w).accent; });
        icon->setAlignment(Qt::AlignCenter);
        column->addWidget(icon);
        QLabel *title = plainLabel(l10n::tr(QStringLiteral("Пока нет звонков")));
        title->setAlignment(Qt::AlignCenter);
        title->setWordWrap(true);
        applyTextStyle(title, [](const QWidget *w) { return displayTitleStyle(w); });
        column->addWidget(title);
        QLabel *text = callsLabel(l10n::tr(QStringLiteral("Позвоните другу — история автоматически появится здесь.")), 13,
                                  400, callsSecondary);
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        column->addWidget(text);
        auto *button = new VelminaFilledButton(l10n::tr(QStringLiteral("Позвонить другу")),
                                               [this] { spawnDetached(openCallFriendSheet()); }, callsPhoneIcon());
        button->setObjectName(QStringLiteral("calls-call-friend"));
        m_callFriend = button;
        column->addSpacing(6);
        column->addWidget(button, 0, Qt::AlignHCenter);
        m_bodyLayout->addWidget(empty);
        m_listEnd->setFixedHeight(0);
        m_rowsView->hide();
        // Emptied as well as hidden, to stay in step with m_rows, which has no slots now.
        m_rowsView->setItems({});
        return;
    }
    if (kept.empty()) {
        m_bodyKind = QStringLiteral("nothing");
        auto *nothing = new VelminaEmptyState(callsSearchIcon(), l10n::tr(QStringLiteral("Звонки не найдены")),
                                              l10n::tr(QStringLiteral("Попробуйте изменить поисковый запрос.")));
        nothing->setObjectName(QStringLiteral("calls-nothing"));
        nothing->setContentsMargins(0, 40, 0, 100);
        m_bodyLayout->addWidget(nothing);
        m_listEnd->setFixedHeight(0);
        m_rowsView->hide();
        m_rowsView->setItems({});
        return;
    }
    m_bodyKind = QStringLiteral("list");
    // Works on the filtered calls, so a search also changes which headers appear and how calls
    // fall together into rows.
    const std::vector<CallHistoryRow> sections = buildCallSections(kept, state.clock().nowLocal());
    std::vector<CallRowItem> items;
    items.reserve(sections.size());
    // Each pass adds exactly one item and one slot. Header, call, call, header, call gives the
    // slots null, row, row, null, row. The hairline goes under a call followed by another call:
    // here just the one at index 1, since index 2 precedes a header and index 4 is the last.
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const CallHistoryRow &row = sections[i];
        if (row.isHeader()) {
            items.push_back(CallRowItem{.header = true, .title = row.title, .first = i == 0});
            m_rows.push_back(nullptr);
            continue;
        }
        auto shownRow = std::make_shared<Row>();
        shownRow->row = row;
        // A copy, because the cache may be emptied while a menu still uses the row.
        shownRow->partner = partnerFor(row.entries.front());
        const Json &entry = row.first().entry;
        const QString entryChat = idToString(field(entry, "chatId"));
        ChatPtr chat = entryChat.isEmpty() ? ChatPtr() : state.chats().chatById(entryChat);
        // The entry names no known chat, so the first private chat in list order that has the
        // partner among its participants stands in.
        if (!chat && shownRow->partner.userId && chats)
            for (const ChatPtr &candidate : *chats)
                if (candidate && candidate->type == u"private" &&
                    std::any_of(candidate->participants.begin(), candidate->participants.end(),
                                [&](const UserPtr &p) { return p && p->id == *shownRow->partner.userId; })) {
                    chat = candidate;
                    break;
                }
        shownRow->hasChat = bool(chat);
        // An id the chat list does not know is still kept, so the row can be opened and called;
        // hasChat tells the two cases apart.
        shownRow->chatId = chat ? chat->id : entryChat;
        items.push_back(itemOf(*shownRow, i + 1 < sections.size() && !sections[i + 1].isHeader()));
        m_rows.push_back(shownRow);
    }
    m_rowsView->setItems(std::move(items));
    m_rowsView->show();
    m_listEnd->setFixedHeight(int(navInset));
}

// Decides whether the row offers a call at this moment. An entry without chat or partner has
// nobody to ring, a call being started holds its key, and a known private chat must not be
// blocked.
bool CallsTab::canCall(const Row &row) const
{
    if (!m_deps.state.calls().callMediaAvailable())
        return false;
    const QString entryChat = idToString(field(row.row.first().entry, "chatId"));
    const QString userId = row.partner.userId.value_or(QString());
    if (entryChat.isEmpty() && userId.isEmpty())
        return false;
    // The same rule as the key in callBack(): the chat id if the entry has one, otherwise the user
    // id. With chat "c1" and user "u1" it is "c1".
    if (m_startingCalls.contains(entryChat.isEmpty() ? userId : entryChat))
        return false;
    // Without a known chat there is no block to look up, so the call stays on offer; likewise
    // below when the chat has since left the list.
    if (!row.hasChat)
        return true;
    const ChatPtr chat = m_deps.state.chats().chatById(row.chatId);
    return !chat || !m_deps.state.chats().isPrivateChatBlocked(chat.get());
}

// Turns a row into plain values for the painted view. Whatever depends on changing state, such as
// canCall, is fixed here and stays so until the next rebuild.
CallRowItem CallsTab::itemOf(const Row &row, bool hairline) const
{
    const Json &entry = row.row.first().entry;
    const ResolvedCallPartner &partner = row.partner;
    CallRowItem item;
    item.title = callRowTitle(row.row, partner);
    item.avatar.name = partner.name;
    // An empty address is treated like none, so the avatar keeps its name and base colour instead
    // of asking for a picture.
    if (const std::optional<QString> url =
            m_deps.state.chats().userAvatarUrl(partner.userId.value_or(QString()), partner.avatar);
        url && !url->isEmpty())
        item.avatar.imageUrl = url;
    item.avatar.base = avatarBaseColorFor(this);
    item.kindIcon = callKindIcon(entry);
    // There is no name to take initials from, so the kind of call fills the circle.
    if (partner.nameless)
        item.avatar.icon = item.kindIcon;
    item.business = partner.isBusiness;
    item.status = callStatusLine(row.row);
    item.missed = callIsMissed(entry);
    if (const std::optional<QDateTime> time = row.row.time())
        item.time = formatCallTime(*time, m_deps.state.clock().nowLocal());
    item.video = callIsVideo(entry);
    item.canCall = canCall(row);
    // Differs from canCall while a call is starting: callBack stays true as long as media is
    // available, canCall turns false.
    item.callBack = m_deps.state.calls().callMediaAvailable();
    item.opens = m_deps.onOpenChat && !row.chatId.isEmpty();
    const QString id = idToString(field(entry, "_id"));
    // Deleting works by id, so an entry without one gets no menu.
    item.hasMenu = !id.isEmpty();
    item.hairline = hairline;
    item.key = id.isEmpty() ? item.title : id;
    return item;
}

QStringList CallsTab::rowTitles() const
{
    QStringList titles;
    for (const std::shared_ptr<Row> &row : m_rows)
        if (row)
            titles.push_back(callRowTitle(row->row, row->partner));
    return titles;
}

// The indexes count headers too, so they can be passed to tapRow(), callBackRow() and menuOfRow()
// as they are.
std::vector<int> CallsTab::rowIndexes() const
{
    return m_bodyKind == u"list" ? m_rowsView->callRows() : std::vector<int>{};
}

void CallsTab::tapRow(int index)
{
    // A header's slot is null, so a position inside the range can still have no row behind it.
    if (index < 0 || static_cast<std::size_t>(index) >= m_rows.size() || !m_rows[static_cast<std::size_t>(index)])
        return;
    // Holds the row itself, as the handler that opens the chat could lead to a rebuild that
    // empties m_rows.
    const std::shared_ptr<Row> row = m_rows[static_cast<std::size_t>(index)];
    openChat(row->chatId, callRowTitle(row->row, row->partner));
}

void CallsTab::callBackRow(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_rows.size() || !m_rows[static_cast<std::size_t>(index)])
        return;
    const std::shared_ptr<Row> row = m_rows[static_cast<std::size_t>(index)];
    // The newest kind is not searched for: the row's first entry decides, so a row led by a video
    // call is called back with video.
    const bool video = callIsVideo(row->row.first().entry);
    spawnDetached(callBack(idToString(field(row->row.first().entry, "chatId")), row->partner.userId.value_or(QString()),
                           video ? QStringLiteral("video") : QStringLiteral("audio")));
}

void CallsTab::menuOfRow(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= m_rows.size() || !m_rows[static_cast<std::size_t>(index)])
        return;
    spawnDetached(showRowActions(m_rows[static_cast<std::size_t>(index)]));
}

void CallsTab::openChat(const QString &chatId, const QString &title)
{
    if (m_deps.onOpenChat && !chatId.isEmpty())
        m_deps.onOpenChat(ChatSelection{.chatId = chatId, .title = title});
}

// Takes the row by value, because a rebuild while the menu is open replaces m_rows.
QCoro::Task<> CallsTab::showRowActions(std::shared_ptr<Row> row)
{
    // A row can stand for several calls, and deleting it means all of them. The ids are gathered
    // before the wait, so calls arriving meanwhile are not included.
    QStringList ids;
    for (const auto &entry : row->row.entries)
        if (const QString id = idToString(field(entry->entry, "_id")); !id.isEmpty())
            ids.push_back(id);
    const VelminaColors &c = VelminaColors::of(this);
    // A snapshot for building the menu; callBack() tests the starting calls again once something
    // is chosen.
    const bool callable = canCall(*row);
    QList<VelminaActionSheetItem> items;
    if (callable) {
        items.push_back({.value = QStringLiteral("audio"),
                         .label = l10n::tr(QStringLiteral("Позвонить")),
                         .subtitle = l10n::tr(QStringLiteral("Голосовой звонок")),
                         .icon = callsPhoneIcon(),
                         .color = c.accent});
        items.push_back({.value = QStringLiteral("video"),
                         .label = l10n::tr(QStringLiteral("Видеозвонок")),
                         .subtitle = l10n::tr(QStringLiteral("С камерой")),
                         .icon = callsVideoIcon(),
                         .color = c.accent});
    }
    if (!row->chatId.isEmpty() && m_deps.onOpenChat)
        items.push_back({.value = QStringLiteral("chat"),
                         .label = l10n::tr(QStringLiteral("Открыть чат")),
                         .subtitle = l10n::tr(QStringLiteral("Переписка с собеседником")),
                         .icon = callsChatIcon(),
                         .color = c.accent});
    items.push_back({.value = QStringLiteral("delete"),
                     .label = row->row.entries.size() > 1 ? l10n::tr(QStringLiteral("Удалить записи"))
                                                          : l10n::tr(QStringLiteral("Удалить из истории")),
                     .subtitle = l10n::tr(QStringLiteral("На всех ваших устройствах")),
                     .icon = callsDeleteIcon(),
                     .color = c.danger(),
                     .destructive = true});
    const std::shared_ptr<bool> alive = m_alive;
    const QString title = callRowTitle(row->row, row->partner);
    QCoro::Task<std::optional<QString>> asking = showActionMenuAtPointer(this, std::move(items), title);
    const std::optional<QString> chosen = co_await std::move(asking);
    // The flag comes first: isVisible() may be asked only of a tab that still exists. Closing the
    // menu without a choice ends here too.
    if (!*alive || !isVisible() || !chosen)
        co_return;
    if (*chosen == u"audio" || *chosen == u"video")
        co_await callBack(row->chatId, row->partner.userId.value_or(QString()), *chosen);
    else if (*chosen == u"chat")
        openChat(row->chatId, title);
    else if (*chosen == u"delete")
        co_await confirmDelete(ids);
}

// The strings are taken by value, since the coroutine runs on after the caller's temporaries are
// gone. It finds or opens the chat, then starts the call, and holds a key in m_startingCalls all
// the while, so a second tap with the same key returns at once.
QCoro::Task<> CallsTab::callBack(QString chatId, QString userId, QString type)
{
    const QString key = chatId.isEmpty() ? userId : chatId;
    if (!shown() || key.isEmpty() || m_startingCalls.contains(key))
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    AppState &state = m_deps.state;
    // Made before the first wait, so that holds() can be asked after it.
    const WaitGuard account(state);
    m_startingCalls.insert(key);
    // The set of starting calls is not part of signature(), so the row's call button would not
    // change without this explicit rebuild.
    rebuild();
    // Whatever happens below, the key is given back.
    struct Release {
        CallsTab *tab;
        std::shared_ptr<bool> alive;
        QString key;
        ~Release()
        {
            // The coroutine can finish after the tab is gone; then there is no set left to take
            // the key from.
            if (!*alive)
                return;
            tab->m_startingCalls.remove(key);
            if (tab->isVisible())
                tab->rebuild();
        }
    } release{this, alive, key};
    // An entry that names just a user needs a private chat before it can be called.
    if (chatId.isEmpty() && !userId.isEmpty()) {
        QCoro::Task<OpenChatResult> opening = state.chatActions().openPrivateChat(userId);
        const OpenChatResult result = co_await std::move(opening);
        // If the guard no longer holds, the result belongs to a state that has passed, so it is
        // dropped without a message.
        if (!*alive || !isVisible() || !account.holds())
            co_return;
        // An error, no id and an empty id all count as failure; the general text serves where no
        // error text came along.
        if (result.error || !result.chatId || result.chatId->isEmpty()) {
            snack(result.error.value_or(l10n::tr(QStringLiteral("Не удалось открыть личный чат"))));
            co_return;
        }
        chatId = *result.chatId;
    }
    if (chatId.isEmpty() || !*alive || !isVisible())
        co_return;
    QCoro::Task<std::optional<QString>> starting = state.calls().startCall(chatId, type);
    // The result is an error text, and none means the call was started.
    const std::optional<QString> error = co_await std::move(starting);
    if (*alive && isVisible() && error)
        snack(*error);
}

// Asks first and clears afterwards. Success brings no message; a failure shows its text.
QCoro::Task<> CallsTab::confirmClearHistory()
{
    const std::shared_ptr<bool> alive = m_alive;
    QCoro::Task<bool> asking = confirmWithVelminaDialog(
        this, {.title = l10n::tr(QStringLiteral("Очистить историю звонков?")),
               .message = l10n::tr(QStringLiteral("Все записи будут удалены с этого устройства и сервера.")),
               .cancel = l10n::tr(QStringLiteral("Отмена")),
               .proceed = l10n::tr(QStringLiteral("Очистить")),
               .destructive = true});
    const bool yes = co_await std::move(asking);
    if (!*alive || !isVisible() || !yes)
        co_return;
    QCoro::Task<std::optional<QString>> clearing = m_deps.state.calls().history().clearCallsHistory();
    const std::optional<QString> error = co_await std::move(clearing);
    if (*alive && isVisible() && error)
        snack(*error);
}

QCoro::Task<> CallsTab::confirmDelete(QStringList ids)
{
    if (ids.isEmpty())
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    // Chooses singular or plural for the title, the message and the closing snack alike.
    const bool several = ids.size() > 1;
    QCoro::Task<bool> asking = confirmWithVelminaDialog(
        this, {.title = several ? l10n::trFormat(QStringLiteral("Удалить {0} {1}?"), {int(ids.size()), recordsWord(ids.size())})
                                : l10n::tr(QStringLiteral("Удалить запись?")),
               .message = several
                              ? l10n::tr(QStringLiteral("Записи исчезнут из истории звонков на всех ваших устройствах."))
                              : l10n::tr(QStringLiteral("Запись исчезнет из истории звонков на всех ваших устройствах.")),
               .cancel = l10n::tr(QStringLiteral("Отмена")),
               .proceed = l10n::tr(QStringLiteral("Удалить")),
               .destructive = true});
    const bool yes = co_await std::move(asking);
    if (!*alive || !isVisible() || !yes)
        co_return;
    std::optional<QString> error;
    // One after the other; the first failure keeps the rest.
    for (const QString &id : ids) {
        QCoro::Task<std::optional<QString>> deleting = m_deps.state.calls().history().deleteCallsHistoryItem(id);
        error = co_await std::move(deleting);
        // Visibility is not tested inside the loop: once confirmed, deleting goes on while another
        // page is in front, and just the closing message is left out.
        if (!*alive)
            co_return;
        // With three ids and a failure at the second, the first is deleted, the third is not
        // tried, and the error is shown in place of the success text.
        if (error)
            break;
    }
    if (!isVisible())
        co_return;
    snack(error ? *error : several ? l10n::tr(QStringLiteral("Записи удалены")) : l10n::tr(QStringLiteral("Запись удалена")));
}

// The kind of call is settled by the card that was pressed, so the sheet gets it and a tap on a
// person is enough; the coroutine's own `type` starts the call.
QCoro::Task<> CallsTab::openNewCallSheet(QString type)
{
    const std::shared_ptr<bool> alive = m_alive;
    auto *sheet = new CallTargetSheet(
        m_deps.state, type == u"video" ? l10n::tr(QStringLiteral("Видеозвонок")) : l10n::tr(QStringLiteral("Новый звонок")),
        l10n::tr(QStringLiteral("Только пользователи из личных чатов")), privateChatTargets(m_deps.state), type,
        m_pictures);
    QCoro::Task<std::optional<CallSelection>> choosing = CallTargetSheet::choose(this, sheet);
    const std::optional<CallSelection> chosen = co_await std::move(choosing);
    if (!*alive || !isVisible() || !chosen)
        co_return;
    co_await startCallWith(chosen->target, type);
}

QCoro::Task<> CallsTab::openCallFriendSheet()
{
    const std::shared_ptr<bool> alive = m_alive;
    // Awaited before the sheet is built, because contactTargets() reads the contacts once and the
    // sheet keeps that list.
    QCoro::Task<> reloading = m_deps.state.contacts().refreshContacts();
    co_await std::move(reloading);
    if (!*alive || !isVisible())
        co_return;
    // No kind is given, so each person has an audio and a video button, and the kind comes back in
    // the selection.
    auto *sheet = new CallTargetSheet(m_deps.state, l10n::tr(QStringLiteral("Позвонить другу")),
                                      l10n::tr(QStringLiteral("Выберите контакт и способ звонка")),
                                      contactTargets(m_deps.state), std::nullopt, m_pictures);
    QCoro::Task<std::optional<CallSelection>> choosing = CallTargetSheet::choose(this, sheet);
    const std::optional<CallSelection> chosen = co_await std::move(choosing);
    if (!*alive || !isVisible() || !chosen)
        co_return;
    co_await startCallWith(chosen->target, chosen->type);
}

// The common end of both sheets. A contact may have no private chat yet, so one is opened first; a
// target that already has its chat goes straight to the call.
QCoro::Task<> CallsTab::startCallWith(CallTarget target, QString type)
{
    const std::shared_ptr<bool> alive = m_alive;
    AppState &state = m_deps.state;
    const WaitGuard account(state);
    QString chatId = target.chatId;
    if (chatId.isEmpty()) {
        QCoro::Task<OpenChatResult> opening = state.chatActions().openPrivateChat(target.userId);
        const OpenChatResult result = co_await std::move(opening);
        // The same three tests as in callBack(), with the flag first, before the result is looked
        // at or a message shown.
        if (!*alive || !isVisible() || !account.holds())
            co_return;
        if (result.error || !result.chatId || result.chatId->isEmpty()) {
            snack(result.error.value_or(l10n::tr(QStringLiteral("Не удалось открыть личный чат"))));
            co_return;
        }
        chatId = *result.chatId;
    }
    QCoro::Task<std::optional<QString>> starting = state.calls().startCall(chatId, type);
    const std::optional<QString> error = co_await std::move(starting);
    if (*alive && isVisible() && error)
        snack(*error);
}

void CallsTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The choice depends on the tab's width, so it is made again at every resize.
    placeCards();
}

void CallsTab::placeCards()
{
    // Side by side while the list is 300 wide and the text scale keeps the
    // labels small. The list fills the tab: its width is the tab's, known
    // here, where the cards' own may not be laid out yet.
    const bool wide = width() >= 300 && 15 * textScaleOf(this) <= 20;
    m_cardsLayout->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    m_cardsLayout->setSpacing(wide ? 12 : 10);
}

void CallsTab::paintEvent(QPaintEvent *)
{
    // A plain QWidget subclass draws no background of its own through this handler, so the body
    // colour is laid down here, beneath the child widgets.
    QPainter(this).fillRect(rect(), VelminaColors::of(this).bgBody);
}

} // namespace velmina
