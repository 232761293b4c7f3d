/*
 * Draws the information page of one chat and keeps it in step with the application state. The
 * constructor builds the bar and an empty list, and load() later fetches the chat's details into
 * m_chat. rebuild() then throws the sections away and builds them again from m_chat and the chat
 * list, so a change reaches the page by altering that state and rebuilding. stateChanged()
 * compares a snapshot of the shown values to skip needless rebuilds, and a generation number with
 * an alive flag stops late answers from touching the page. The rest handles row actions and ties
 * the opening avatar and the collapsing title to scrolling and dragging.
 */
#include "ui/chat_info/bot_api_tools_screen.h"
#include "ui/chat_info/chat_info_screen.h"
#include "ui/chat_info/chat_info_sections.h"

#include "ui/gifts/gift_pages.h"
#include "ui/gifts/profile_gifts.h"
#include "ui/widgets/animated_emoji.h"
#include "ui/widgets/layout_utils.h"
#include "ui/widgets/avatar_viewer.h"

#include "api/velmina_api.h"
#include "config/media_urls.h"
#include "l10n/tr.h"
#include "models/builtin_chat_identity.h"
#include "models/chat.h"
#include "models/profile_channel.h"
#include "services/open_link.h"
#include "state/app_state.h"
#include "state/chat_actions/chat_actions.h"
#include "state/chats/chat_texts.h"
#include "state/chats/chats_state.h"
#include "state/contacts/contacts_state.h"
#include "state/message_view/chat_message_view.h"
#include "state/wait_guard.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "ui/chat_info/admin_log_sheet.h"
#include "ui/chat_info/chat_edit_sheets.h"
#include "ui/chat_info/chat_info_rules.h"
#include "ui/chat_info/chat_info_tiles.h"
#include "ui/chat_info/chat_members_rules.h"
#include "ui/chat_info/chat_members_screen.h"
#include "ui/layout/adaptive_layout.h"
#include "ui/chat_info/chat_info_values.h"
#include "ui/chat_info/verified_phone_tile.h"
#include "ui/glass/glass_app_bar.h"
#include "ui/layout/overlay_host.h"
#include "ui/layout/screen_utils.h"
#include "ui/widgets/chat_identity_avatar.h"
#include "ui/widgets/initials_avatar.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/network_picture_source.h"
#include "ui/widgets/page_background.h"
#include "ui/widgets/profile_action_button.h"
#include "ui/widgets/picture_source.h"
#include "ui/widgets/profile_channel_card.h"
#include "ui/widgets/profile_header.h"
#include "ui/widgets/share_sheet.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/velmina_switch.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QTimer>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace velmina {
using namespace chat_info_sections;

// Snapshot of the state values the sections draw from. The application state signals far more
// often than these values change, so stateChanged() compares two snapshots and rebuilds on a
// difference. A section that starts to read a new state value needs a field here, or the page will
// not follow that value.
struct ChatInfoScreen::Record {
    QString me;
    bool listed = false;
    QString name, type, avatar, handle;
    qint64 participantsCount = 0;
    // Ids in list order. The comparison is by position, so a mere reordering of the participants
    // also counts as a change.
    QStringList participants;
    bool pinned = false;
    bool muted = false;
    QString displayName;
    std::optional<QString> avatarUrl;
    std::optional<QString> status;
    bool contact = false;
    bool peerBlocked = false;
    bool conversationBlocked = false;
    // Stays at -1 for other chats and while the notes have no message map, which keeps "not there
    // yet" apart from a loaded but empty list with 0 notes.
    qint64 notesCount = -1;
    // The defaulted comparison covers every field, so a new one takes part without further work.
    bool operator==(const Record &) const = default;
};

// Members are initialised in the order of their declaration, so m_deps must stay declared before
// m_ownerId, which reads the account through it. The deps parameter has been moved from by then
// and must not be used in the body.
ChatInfoScreen::ChatInfoScreen(Deps deps, QString chatId, QString title, QWidget *parent)
    : NavigatorPage(parent)
    , m_deps(std::move(deps))
    , m_chatId(std::move(chatId))
    , m_passedTitle(std::move(title))
    , m_ownerId(m_deps.state.currentUserId())
{
    setObjectName(QStringLiteral("ChatInfoScreen"));
    AppState &state = m_deps.state;
    m_pictures = NetworkPictureSource::forAccount(state, this);
    m_motion = new ProfileAvatarMotion(state.clock(), this);

    auto *back = makePageBackButton(this, QStringLiteral("chat-info-back"));
    m_back = back;
    m_title = new CollapsingProfileTitle(l10n::tr(QStringLiteral("О чате")));
    m_title->setObjectName(QStringLiteral("chat-info-title"));
    auto *actions = makeThemedIconButton(hugeIcon(0xF7A1), 24, l10n::tr(QStringLiteral("Действия")));
    actions->setObjectName(QStringLiteral("chat-info-actions"));
    // The menu opens for a finished load; rebuild() enables the button once m_loading is false.
    actions->setEnabled(false);
    connect(actions, &QToolButton::clicked, this, [this] { spawnDetached(showActionsMenu()); });
    m_actionsButton = actions;
    m_bar = new GlassAppBar(m_title, {actions}, back);
    m_bar->setObjectName(QStringLiteral("chat-info-bar"));
    // The bar takes vertical drags: they pull the avatar open or push it
    // closed while the list is at its top.
    m_bar->installEventFilter(this);
    // Labels and other children receive the mouse events of their own area, so each needs the
    // filter for a drag to work across the whole bar. Buttons are left out, which keeps a press
    // with a slight movement an ordinary click.
    for (QWidget *child : m_bar->findChildren<QWidget *>())
        if (!qobject_cast<QAbstractButton *>(child))
            child->installEventFilter(this);

    m_body = new QWidget;
    m_sections = new QVBoxLayout(m_body);
    m_sections->setContentsMargins(0, 0, 0, 12);
    m_sections->setSpacing(0);
    m_scroll = makePageScrollArea(QStringLiteral("chat-info-list"));
    // The column is at most 720 wide, centred; the holder's layout lets the
    // list grow with the column's height (wrapped texts included).
    QWidget *holder = centredColumnHolder(m_body);
    holder->layout()->setSpacing(0);
    m_scroll->setWidget(holder);
    m_scroll->viewport()->installEventFilter(this);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // A page too short for the kept place holds the reader at its end;
        // any other move is the reader's own.
        if (m_keptOffset && value != *m_keptOffset &&
            !(value == m_scroll->verticalScrollBar()->maximum() && value < *m_keptOffset))
            m_keptOffset.reset();
        syncTitleCollapse();
    });
    // Parts of a rebuilt page take their height over the next turns (a tile
    // builds itself at its first width, the statistics come later): the
    // reader's place is put back whenever the page's height changes, until
    // the reader moves.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this](int, int maximum) {
        // Example with a kept place of 900: the page shrinks to a maximum of 400 and the bar goes
        // to 400, which the handler above does not take for a move by the reader. When the maximum
        // grows to 1200, this line returns the bar to 900.
        if (m_keptOffset)
            m_scroll->verticalScrollBar()->setValue(std::min(*m_keptOffset, maximum));
    });
    connect(m_motion, &ProfileAvatarMotion::changed, this, [this] {
        // The header grows inside the list: the list learns the new height
        // before the anchor is measured again.
        if (m_body && m_body->layout())
            m_body->layout()->activate();
        syncTitleCollapse();
    });

    auto *page = new VelminaPageScaffold(m_bar, m_scroll);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(page);

    // One signal stands for any change of the state; stateChanged() finds out whether this page is
    // concerned.
    connect(&state, &AppState::changed, this, [this] { stateChanged(); });
    rebuild();
    // After the first frame, as a page that shows before it asks.
    QTimer::singleShot(0, this, [this] { spawnDetached(load()); });
}

// Running coroutines hold their own share of this flag, so they can still read it after the page
// is gone and stop before touching a member.
ChatInfoScreen::~ChatInfoScreen() { *m_alive = false; }

// ---- what the page reads ----------------------------------------------------

QString ChatInfoScreen::type() const { return m_chat ? readText(*m_chat, {"type"}) : QString(); }

// The id answers before any details are loaded; the type covers a notes chat that carries another
// id.
bool ChatInfoScreen::isNotes() const { return m_chatId == kNotes || type() == kNotes; }

std::optional<Json> ChatInfoScreen::peerMap() const
{
    // Depends on the current account, since the peer of a private chat is whichever participant is
    // not this user. Empty until the details are loaded.
    return m_chat ? privatePeerOf(*m_chat, m_deps.state.currentUserId()) : std::nullopt;
}

QString ChatInfoScreen::peerId() const
{
    const std::optional<Json> peer = peerMap();
    if (!peer)
        return QString();
    // The "_id" key wins and "id" is the fallback for a blank one. An empty result means there is
    // no usable peer, and callers test for that before they ask for anything about the peer.
    QString id = readText(*peer, {"_id"});
    if (id.trimmed().isEmpty())
        id = readText(*peer, {"id"});
    return id.trimmed();
}

// True when either the conversation or the person is blocked. Before the details arrive the answer
// is false, because type() is still empty. Many parts depend on it: avatar, status, phone row,
// gifts and channel card all disappear for a blocked chat.
bool ChatInfoScreen::isBlocked() const
{
    if (!m_chat || type() != u"private")
        return false;
    const QString peer = peerId();
    return m_deps.state.chats().isPrivateChatBlocked(*m_chat)
        || (!peer.isEmpty() && m_deps.state.contacts().isBlocked(peer));
}

// Reads the peer's profile, so an empty result covers both "no details yet" and "not a business
// account".
std::optional<Json> ChatInfoScreen::businessProfile() const
{
    const std::optional<Json> peer = peerMap();
    return peer ? businessProfileOf(*peer) : std::nullopt;
}

bool ChatInfoScreen::hasProfileChannel() const { return m_profileChannel != nullptr; }

QString ChatInfoScreen::displayName() const
{
    // The order of the sources matters: notes, then built-in chats, then for a private chat the
    // list's title, the company name and the username, then the chat's own name. The title handed
    // to the page comes last and so fills the bar while the details are still loading.
    if (isNotes())
        return l10n::tr(QStringLiteral("Заметки"));
    const std::optional<QString> kind = m_chat ? readOptionalText(*m_chat, {"type"}) : std::nullopt;
    if (const std::optional<BuiltinChatIdentity> builtin = builtinChatIdentityFor(m_chatId, kind))
        return builtin->name;
    ChatsState &chats = m_deps.state.chats();
    const ChatPtr listed = chats.chatById(m_chatId);
    if (type() == u"private") {
        // A chat in the list settles the name here, even when the details hold a company name, so
        // the page and the list show the same title.
        if (listed)
            return listed->displayTitle(m_deps.state.currentUserId());
        if (const std::optional<Json> business = businessProfile())
            if (const QString company = readText(*business, {"companyName"}).trimmed(); !company.isEmpty())
                return company;
        if (const std::optional<Json> peer = peerMap())
            if (const QString name = readText(*peer, {"username"}).trimmed(); !name.isEmpty())
                return name;
    }
    if (m_chat)
        if (const QString name = readText(*m_chat, {"name"}).trimmed(); !name.isEmpty())
            return name;
    return m_passedTitle;
}

std::optional<QString> ChatInfoScreen::statusText() const
{
    // No status exists for groups, channels, blocked chats or details not loaded yet; for these
    // the subtitle falls through to the member count or stays empty.
    if (!m_chat || type() != u"private" || isBlocked())
        return std::nullopt;
    ChatsState &chats = m_deps.state.chats();
    // The header text kept for the listed chat goes first. An empty one does not end the search:
    // the loaded peer's own "status" and "lastSeen" are tried next.
    if (const ChatPtr listed = chats.chatById(m_chatId))
        if (const QString header = chats.chatHeaderInfo(listed.get()); !header.isEmpty())
            return header;
    const std::optional<Json> peer = peerMap();
    if (!peer)
        return std::nullopt;
    if (readText(*peer, {"status"}) == u"online")
        return l10n::tr(QStringLiteral("в сети"));
    // A missing or unreadable time leaves this empty, and lastSeenText() is given the empty value
    // to find a wording for it.
    std::optional<DateTimeUs> seen;
    if (const std::optional<QString> text = readOptionalText(*peer, {"lastSeen"}))
        seen = parseIsoDateTime(*text);
    return lastSeenText(seen, m_deps.state.clock().nowMicros(), true);
}

qint64 ChatInfoScreen::memberCount() const
{
    // For a chat outside the list both numbers stay 0, and the count then rests on the loaded
    // details alone. chatMemberCount() weighs the three sources.
    qint64 count = 0;
    qint64 length = 0;
    if (const ChatPtr listed = m_deps.state.chats().chatById(m_chatId)) {
        count = listed->participantsCount;
        length = static_cast<qint64>(listed->participants.size());
    }
    return chatMemberCount(m_chat ? &*m_chat : nullptr, count, length);
}

// A blocked chat gets no subtitle at all. Otherwise a status wins over the member count; since
// statusText() answers for private chats alone, groups and channels always reach the count.
QString ChatInfoScreen::subtitleText() const
{
    if (isBlocked())
        return QString();
    if (const std::optional<QString> status = statusText(); status && !status->isEmpty())
        return *status;
    if (type() == u"group" || type() == u"channel")
        return memberCountText(memberCount(), type() == u"channel");
    return QString();
}

std::optional<QString> ChatInfoScreen::avatarUrl() const
{
    // Private chats and the others use opposite orders. For a private chat the list's picture wins
    // over the loaded details; for a group or channel the details win and the list's picture is
    // the last resort.
    AppState &state = m_deps.state;
    ChatsState &chats = state.chats();
    const ChatPtr listed = chats.chatById(m_chatId);
    // Cutting path, query and fragment leaves the scheme, host and port, the base that relative
    // picture paths are resolved against.
    const QString origin = QUrl(state.api().baseUrl())
                               .adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)
                               .toString();
    std::optional<QString> start = listed ? chats.chatAvatarUrl(listed.get()) : std::nullopt;
    // Takes the first key whose value is neither null nor blank. With "avatar" holding spaces and
    // "photo" holding a path, the path is returned.
    const auto firstOf = [](const Json &map, std::initializer_list<const char *> keys) -> std::optional<QString> {
        for (const char *key : keys)
            if (map.is_object() && map.contains(key) && !map[key].is_null())
                if (const QString text = textForm(map[key]).trimmed(); !text.isEmpty())
                    return text;
        return std::nullopt;
    };
    std::optional<QString> raw;
    if (type() == u"private") {
        // Leaving here also keeps the chat's own picture fields, read further down, from giving a
        // blocked person's picture away.
        if (isBlocked())
            return std::nullopt;
        raw = start && !start->isEmpty() ? start : std::nullopt;
        if (!raw && m_chat)
            if (const Json *participants = readArray(*m_chat, {"participants"}))
                for (const Json &member : *participants) {
                    // Skips the user's own entry, or the page could show their picture as the
                    // peer's.
                    if (!member.is_object() || idToString(member.contains("_id") ? &member["_id"] : nullptr) == state.currentUserId())
                        continue;
                    // The business logo goes before the personal picture of the same participant.
                    // The loop ends at the first participant that yields either.
                    if (const std::optional<Json> business = businessProfileOf(member))
                        if ((raw = firstOf(*business, {"logo"})))
                            break;
                    if ((raw = firstOf(member, {"avatar", "avatarUrl", "photo", "photoUrl", "image", "profilePicture"})))
                        break;
                }
    }
    // Also reached by a private chat whose participants gave nothing, so a picture stored on the
    // chat itself can still serve.
    if (!raw && m_chat)
        raw = firstOf(*m_chat, {"avatar", "avatarUrl", "photo", "photoUrl", "image"});
    if (!raw)
        raw = start;
    if (type() != u"private")
        return absoluteMediaUrl(origin, raw);
    // For a private chat userAvatarUrl() has the final word, with the address found above as its
    // input. An empty text from it means "no picture" and is turned into an empty optional, so
    // callers need one test.
    const std::optional<QString> shown = chats.userAvatarUrl(peerId(), raw);
    if (shown && shown->isEmpty())
        return std::nullopt;
    return shown;
}

ChatInfoScreen::Record ChatInfoScreen::record() const
{
    AppState &state = m_deps.state;
    ChatsState &chats = state.chats();
    Record r;
    // The derived values such as the name, avatar and status are taken through the same methods
    // rebuild() uses. The comparison therefore sees what is shown, whichever source it came from.
    r.me = state.currentUserId();
    if (const ChatPtr listed = chats.chatById(m_chatId)) {
        r.listed = true;
        r.name = listed->name.value_or(QString());
        r.type = listed->type;
        r.avatar = listed->avatar.value_or(QString());
        r.handle = listed->handle.value_or(QString());
        r.participantsCount = listed->participantsCount;
        // Null entries are skipped, so the list of ids can be shorter than the list of
        // participants.
        for (const UserPtr &user : listed->participants)
            if (user)
                r.participants.push_back(user->id);
        r.pinned = listed->isPinned;
        r.muted = listed->isMuted;
    }
    r.displayName = displayName();
    r.avatarUrl = avatarUrl();
    r.status = statusText();
    const QString peer = peerId();
    // The contact and block fields need a peer; for other chats they stay false and never cause a
    // rebuild.
    if (!peer.isEmpty()) {
        for (const UserPtr &user : chats.contactBookUsers())
            if (user && user->id == peer)
                r.contact = true;
        r.peerBlocked = state.contacts().isBlocked(peer);
    }
    r.conversationBlocked = isBlocked();
    if (isNotes())
        if (const ChatMessageView::MessageMaps maps = state.messageView().chatMessageMaps(kNotes))
            r.notesCount = static_cast<qint64>(maps->size());
    return r;
}

void ChatInfoScreen::stateChanged()
{
    // Must come before the snapshot comparison: the loaded details belong to the former account,
    // and no value derived from them may be drawn for the new one.
    if (m_deps.state.currentUserId() != m_ownerId) {
        // Another account: nothing of the first one stays on the page.
        m_ownerId = m_deps.state.currentUserId();
        // Makes a load still under way stale, so that its answer is dropped when it arrives.
        ++m_loadGeneration;
        m_chat.reset();
        m_profileChannel.reset();
        m_stats.reset();
        m_statsLoading = false;
        m_loading = false;
        // No load is started from here, so the page settles on the error block instead of a
        // waiting one that nothing would end.
        m_error = l10n::tr(QStringLiteral("Не удалось загрузить"));
        // Without a snapshot the test below cannot hold, so each later change of the state
        // rebuilds until a loaded page stores a new one.
        m_lastRecord.reset();
        rebuild();
        return;
    }
    Record now = record();
    if (m_lastRecord && *m_lastRecord == now)
        return;
    rebuild();
}

// ---- loading ------------------------------------------------------------------

QCoro::Task<> ChatInfoScreen::load()
{
    // Taken before the first co_await. After a suspension the page may be gone, so this copy is
    // read before any member is.
    const std::shared_ptr<bool> alive = m_alive;
    // Each load takes the next number, and the latest one wins. If load 1 is still waiting when
    // load 2 starts, the answer to load 1 finds 2 in m_loadGeneration and is dropped, even if it
    // arrives last.
    const qint64 generation = ++m_loadGeneration;
    AppState &state = m_deps.state;
    const QString owner = state.currentUserId();
    std::optional<Json> details = co_await state.chatActions().loadChatDetails(m_chatId);
    if (!*alive || generation != m_loadGeneration)
        co_return;
    // The account may have changed without stateChanged() having run yet. The answer is then
    // treated as a failed load, not shown to the new account.
    if (state.currentUserId() != owner)
        details.reset();
    m_loading = false;
    // An answer that is not an object counts as a failure too. m_error is empty exactly when
    // m_chat is set, and rebuild() relies on this pair when it reads *m_chat without a test.
    m_chat = details && details->is_object() ? details : std::nullopt;
    m_error = m_chat ? std::nullopt : std::optional(l10n::tr(QStringLiteral("Не удалось загрузить")));
    // The channel and statistics of the previous load go before the rebuild, so that they are not
    // drawn beside the new details.
    m_profileChannel.reset();
    m_stats.reset();
    rebuild();
    // Raised before the signal, so that a directly connected slot already reads the new number.
    ++m_joinRequestsRevision;
    Q_EMIT joinRequestsChanged();
    // Started detached: the page is already shown, and the statistics fill in when they come.
    if (m_chat && (type() == u"group" || type() == u"channel"))
        spawnDetached(loadStats());
    if (!m_chat || type() != u"private")
        co_return;
    spawnDetached(state.contacts().refreshContacts(false));
    // A channel that came with the chat's details saves a second request. A field that is absent
    // or cannot be parsed leads to the profile request below.
    if (const std::optional<Json> peer = peerMap(); peer && peer->contains("profileChannel"))
        if (std::optional<ProfileChannel> channel = ProfileChannel::fromJson((*peer)["profileChannel"])) {
            m_profileChannel = std::make_shared<const ProfileChannel>(std::move(*channel));
            rebuild();
            co_return;
        }
    co_await loadProfileChannel(generation);
}

// Takes the caller's generation and starts none of its own, so it becomes stale together with the
// load it belongs to.
QCoro::Task<> ChatInfoScreen::loadProfileChannel(qint64 generation)
{
    const QString peer = peerId();
    if (peer.isEmpty())
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    AppState &state = m_deps.state;
    // Remembered beside the generation because the account can change before stateChanged() raises
    // the number.
    const QString owner = state.currentUserId();
    const Json answer = co_await state.contacts().loadUserProfile(peer);
    if (!*alive || generation != m_loadGeneration || state.currentUserId() != owner)
        co_return;
    // A failed or incomplete answer leaves the page as it is, without a channel card and without
    // an error, since the rest of the page is already in place.
    const Json *user = answer.is_object() ? readObject(answer, {"user"}) : nullptr;
    if (!user || !user->contains("profileChannel"))
        co_return;
    if (std::optional<ProfileChannel> channel = ProfileChannel::fromJson((*user)["profileChannel"])) {
        m_profileChannel = std::make_shared<const ProfileChannel>(std::move(*channel));
        rebuild();
    }
}

// ---- building -------------------------------------------------------------------

void ChatInfoScreen::clearSections()
{
    // The phone row outlives the rebuild with its number and its lookup.
    if (m_phoneTile)
        m_phoneTile->setParent(this);
    // Deleted later: the part it belongs to may be the one running.
    clearLayoutLater(m_sections, LayoutClear::markGone);
    // The anchor belongs to the header just removed. Forgetting it and its measured place keeps
    // syncTitleCollapse() from working with a widget about to be deleted.
    m_anchor = nullptr;
    m_anchorContentOffset.reset();
}

void ChatInfoScreen::placePhoneTile(const QString &peer)
{
    // An empty id stands for a chat that must show no phone: not private, blocked, or without a
    // peer. The row is then dropped for good, with all it had looked up.
    if (peer.isEmpty()) {
        if (m_phoneTile)
            m_phoneTile->deleteLater();
        m_phoneTile = nullptr;
        return;
    }
    // An existing row is handed the peer's id again instead of being made anew, so that its state
    // survives the rebuild.
    if (!m_phoneTile)
        m_phoneTile = new VerifiedPhoneTile({.state = m_deps.state, .copyText = m_deps.copyText}, peer);
    else
        m_phoneTile->setUserId(peer);
    // clearSections() had moved the row out of the list, under the page itself; this puts it back
    // into the column at its present place.
    addSection(m_phoneTile, 0);
    m_phoneTile->syncShown();
}

// The gap belongs to the section after it: nothing is added for 0, and a section that is left out
// leaves no double space behind.
void ChatInfoScreen::addSection(QWidget *section, int gapBefore)
{
    if (gapBefore > 0)
        m_sections->addSpacing(gapBefore);
    // The header reaches the list's edges; the cards keep its side margins.
    auto *holder = new QWidget;
    auto *row = new QHBoxLayout(holder);
    row->setContentsMargins(16, 0, 16, 0);
    row->addWidget(section);
    m_sections->addWidget(holder);
}

// Builds the whole list anew from the present state, in the order shown. It can be called at any
// time, also while loading or after a failure; those two cases end early with a single block.
void ChatInfoScreen::rebuild()
{
    ++m_rebuilds;
    // The menu needs the first answer, a failed one included.
    m_actionsButton->setEnabled(!m_loading);
    // Stored for a loaded page alone. While loading, or with an error on show, the old snapshot
    // stays as it was.
    if (!m_loading && !m_error)
        m_lastRecord = std::make_unique<Record>(record());
    if (MediaSettings *media = MediaSettings::nearest(this))
        m_motion->setReduceMotion(media->reducedMotion());
    m_title->setReduceMotion(m_motion->reduceMotion());
    const std::optional<QString> url = avatarUrl();
    // Set before the early returns, so the bar already has a name and picture while the list shows
    // the waiting or error block.
    m_title->setIdentity({.name = displayName(), .imageUrl = url}, displayName(), subtitleText(), m_pictures);
    // Read before the sections are removed, because a shorter page moves the bar. A kept place
    // goes before the bar's value: the bar may still be held at the end of a page that has not
    // grown to full height.
    const int offset = m_keptOffset.value_or(m_scroll->verticalScrollBar()->value());
    clearSections();
    if (m_loading) {
        auto *busy = new VelminaLoadState(l10n::tr(QStringLiteral("Загружаем информацию о чате")), {}, true);
        busy->setObjectName(QStringLiteral("chat-info-loading"));
        busy->setMinimumHeight(360);
        m_sections->addWidget(busy);
        m_sections->addStretch(1);
        return;
    }
    // Checked after m_loading, so a page that is loading again shows the waiting block even if an
    // older error is still set.
    if (m_error) {
        QWidget *block = makeListStateBlock(hugeIcon(0xF34C), *m_error);
        block->setObjectName(QStringLiteral("chat-info-error"));
        m_sections->addWidget(block);
        m_sections->addStretch(1);
        return;
    }
    // From here m_chat holds a value, since the loading and error cases have returned. The
    // builders below read *m_chat on that ground and must not be called earlier.
    m_sections->addWidget(buildHeader());
    const bool blocked = isBlocked();
    const bool isPrivate = type() == u"private";
    // Called for every chat type: the empty id is what removes a phone row left over from a chat
    // that has since been blocked.
    placePhoneTile(isPrivate && !blocked ? peerId() : QString());
    if (!blocked)
        if (const std::optional<Json> business = businessProfile())
            addSection(buildBusinessCard(*business), 12);
    // Gifts belong to a person, so the user's own bot and a peer marked as a bot are both left
    // out, as is a chat without a usable peer id.
    if (isPrivate && !blocked && !ownedBotOf(*m_chat, m_deps.state.currentUserId()) && !peerId().isEmpty())
        if (const std::optional<Json> peer = peerMap(); peer && !isBotParticipant(*peer))
            addSection(new ProfileGifts(m_deps.state, peerId(), displayName(), m_pictures, openProfileGifts(this)), 0);
    addSection(buildPinCard(), 20);
    if (isPrivate && !blocked && m_profileChannel)
        addSection(buildChannelCard(*m_profileChannel), 12);
    // Does not depend on the block state, so the owner keeps the bot's settings at hand even in a
    // blocked chat.
    if (const std::optional<Json> bot = ownedBotOf(*m_chat, m_deps.state.currentUserId()))
        addSection(buildOwnBotCard(*bot), 12);
    // The type check comes before the text is read, so a null or a number in the field shows no
    // card.
    if ((type() == u"group" || type() == u"channel") && m_chat->contains("inviteLink") && (*m_chat)["inviteLink"].is_string())
        if (const QString link = readText(*m_chat, {"inviteLink"}).trimmed(); !link.isEmpty())
            addSection(buildInviteCard(link), 12);
    if (QWidget *about = buildAboutCard())
        addSection(about, 12);
    // Statistics and parameters are for administrators; an ordinary member of the same chat gets
    // neither the cards nor the heading.
    if ((type() == u"group" || type() == u"channel") && isChatAdminMap(*m_chat, m_deps.state.currentUserId())) {
        addSection(buildStatsCard(), 12);
        QLabel *heading = styledLabel(l10n::tr(QStringLiteral("АДМИНИСТРИРОВАНИЕ")), [](const QWidget *w) {
            TextStyle style = sized(w, 12, 700, VelminaColors::of(w).textSec);
            style.letterSpacing = 0.5;
            return style;
        }, false);
        heading->setObjectName(QStringLiteral("chat-info-admin-heading"));
        heading->setContentsMargins(16, 0, 16, 0);
        addSection(heading, 20);
        addSection(buildParametersCard(), 8);
    }
    // Asked separately from the administrator check, because an ordinary member may be allowed to
    // see the list as well.
    if ((type() == u"group" || type() == u"channel") && ChatsState::canSeeChatMembers(*m_chat, m_deps.state.currentUserId()))
        addSection(buildMembersTile(), 12);
    m_sections->addSpacing(40);
    m_sections->addStretch(1);
    // A widget added to a shown layout shows only on the next turn: laid out
    // before that, the new sections take no room, the body is short and the
    // offset put back clamps to the top.
    for (int i = 0; i < m_sections->count(); ++i)
        if (QWidget *section = m_sections->itemAt(i)->widget(); section && !section->isVisible() &&
                                                                !section->testAttribute(Qt::WA_WState_ExplicitShowHide))
            section->show();
    // Computes the new heights at once, so that the scroll range is as current as it can be when
    // the offset is put back on the next line.
    m_body->layout()->activate();
    m_scroll->verticalScrollBar()->setValue(offset);
    // Written again from the value read at the start, since the changes in between can have moved
    // the bar and dropped the kept place. It holds the wanted offset, not the one the bar was
    // limited to.
    m_keptOffset = offset;
    syncTitleCollapse();
}

// Built twice for each header: once in white to lie on the opened picture, left-aligned, and once
// in theme colours, centred below the closed avatar. Both read the same methods, so the texts
// agree.
QWidget *ChatInfoScreen::buildIdentity(bool overlay)
{
    auto *block = new QWidget;
    block->setObjectName(overlay ? QStringLiteral("profile-identity-overlay") : QStringLiteral("profile-identity-below"));
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(overlay ? 12 : 24, overlay ? 28 : 0, overlay ? 12 : 24, overlay ? 12 : 0);
    column->setSpacing(6);
    const Qt::Alignment align = overlay ? Qt::AlignLeft : Qt::AlignHCenter;
    QLabel *name = styledLabel(displayName(), [overlay](const QWidget *w) {
        TextStyle style = sized(w, 22, 400, overlay ? QColor(Qt::white) : VelminaColors::of(w).textMain);
        style.families = QStringList{displayFontFamilyOf(w)} + style.families;
        return style;
    });
    name->setObjectName(QStringLiteral("chat-info-name"));
    name->setAlignment(align);
    column->addWidget(name);
    const QString t = type();
    if (t == u"group" || t == u"channel") {
        QLabel *count = styledLabel(memberCountText(memberCount(), t == u"channel"), [overlay](const QWidget *w) {
            // An alpha of 217 out of 255 is about 85 % white, a step weaker than the name above
            // it.
            QColor color = overlay ? QColor(255, 255, 255, 217) : VelminaColors::of(w).textSec;
            return sized(w, 13, 400, color, 1.4);
        });
        count->setObjectName(overlay ? QStringLiteral("chat-info-participant-count-overlay")
                                     : QStringLiteral("chat-info-participant-count"));
        count->setAlignment(align);
        column->addWidget(count);
    }
    if (businessProfile()) {
        QLabel *company = styledLabel(l10n::tr(QStringLiteral("Компания")), [overlay](const QWidget *w) {
            return sized(w, 14, 500, overlay ? QColor(Qt::white) : VelminaColors::of(w).accent);
        });
        company->setObjectName(QStringLiteral("chat-info-company"));
        company->setAlignment(align);
        column->addWidget(company);
    }
    // A blocked chat, or one with an empty status, gets no line at all, so no blank row is left in
    // the column.
    if (!isBlocked())
        if (const std::optional<QString> status = statusText(); status && !status->isEmpty()) {
            // The wording is the one sign of being online that reaches this place, so the text
            // must stay the same as in statusText(). If they differ, the line loses its accent
            // colour and weight.
            const bool online = *status == l10n::tr(QStringLiteral("в сети"));
            QLabel *line = styledLabel(*status, [overlay, online](const QWidget *w) {
                const VelminaColors &c = VelminaColors::of(w);
                QColor color = overlay ? QColor(255, 255, 255, 217) : online ? c.accent : c.textSec;
                return sized(w, 14, online ? 600 : 400, color);
            });
            line->setObjectName(QStringLiteral("chat-info-status"));
            line->setAlignment(align);
            column->addWidget(line);
        }
    if (overlay)
        block->setAttribute(Qt::WA_TranslucentBackground);
    return block;
}

QWidget *ChatInfoScreen::buildHeader()
{
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("chat-info-header"));
    auto *column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 0, 4);
    column->setSpacing(0);
    auto *top = new QWidget;
    // The space above the avatar closes as the picture opens: 24 px at 0, 12 px at 0.5 and none at
    // 1, where the picture reaches the top edge.
    top->setFixedHeight(static_cast<int>(std::round((1 - m_motion->value()) * 24)));
    // The spacer is the context object, so the connection ends with it. m_motion outlives every
    // header, and with the page as context each rebuild would leave behind a handler for a deleted
    // spacer.
    connect(m_motion, &ProfileAvatarMotion::changed, top,
            [top, motion = m_motion] { top->setFixedHeight(static_cast<int>(std::round((1 - motion->value()) * 24))); });
    column->addWidget(top);

    const QString name = displayName();
    const std::optional<QString> url = avatarUrl();
    const std::optional<QString> kind = m_chat ? readOptionalText(*m_chat, {"type"}) : std::nullopt;
    // Chooses how the avatar is painted: a built-in drawing for notes and built-in chats,
    // otherwise the picture or the initials.
    std::function<void(QPainter &, const QRectF &)> face;
    // The colours are asked from the page at each painting, so a repaint after a change of theme
    // shows the new ones without a new header.
    QWidget *host = this;
    if (isNotes()) {
        face = [host](QPainter &p, const QRectF &r) {
            paintBuiltinChatAvatar(p, r, BuiltinAvatarKind::notes, true, VelminaColors::of(host));
        };
    } else if (const std::optional<BuiltinChatIdentity> builtin = builtinChatIdentityFor(m_chatId, kind)) {
        const BuiltinAvatarKind avatarKind = builtinAvatarKindOf(*builtin);
        face = [host, avatarKind](QPainter &p, const QRectF &r) {
            paintBuiltinChatAvatar(p, r, avatarKind, true, VelminaColors::of(host));
        };
    } else {
        PictureSource *pictures = m_pictures;
        // Name and address are copied into the painter and stay those of this build; a change of
        // either comes with a rebuild.
        face = [host, name, url, pictures](QPainter &p, const QRectF &r) {
            paintInitialsAvatar(p, r, {.name = name, .base = avatarBaseColorFor(host), .imageUrl = url}, pictures);
        };
    }
    auto *avatar = new ExpandingProfileAvatar({
        .motion = m_motion,
        .paintFace = std::move(face),
        .name = name,
        .backdrop = VelminaColors::of(this).accent,
        .imageUrl = url,
        .pictures = m_pictures,
        .onTap = url && !url->isEmpty() ? std::function<void()>([this, u = *url] { showAvatarPreview(u); })
                                        : std::function<void()>(),
        .overlay = [this] {
            // Runs at once and hands over a finished widget. The quick actions are built here and
            // again below, because one widget cannot sit in two places.
            auto *over = new QWidget;
            over->setObjectName(QStringLiteral("chat-info-overlay"));
            over->setAttribute(Qt::WA_TranslucentBackground);
            auto *stack = new QVBoxLayout(over);
            stack->setContentsMargins(0, 0, 0, 0);
            stack->setSpacing(12);
            stack->addWidget(buildIdentity(true));
            QWidget *row = buildQuickActions();
            // Renamed so that the row on the picture can be told from the one under the avatar
            // when widgets are looked up by name.
            row->setObjectName(QStringLiteral("chat-info-quick-actions-overlay"));
            auto *inset = new QWidget;
            auto *insetRow = new QHBoxLayout(inset);
            insetRow->setContentsMargins(12, 0, 12, 12);
            insetRow->addWidget(row);
            stack->addWidget(inset);
            return over;
        }(),
        .reach = 16,
        .collapsedSize = 84,
    });
    avatar->setObjectName(QStringLiteral("chat-info-avatar"));
    column->addWidget(avatar);
    column->addSpacing(14);
    auto *below = new ProfileActionsBelow(m_motion, buildIdentity(false));
    below->setObjectName(QStringLiteral("chat-info-identity-below"));
    column->addWidget(below);
    // A marker one pixel high right under the identity block. syncTitleCollapse() measures its
    // place to decide how far the bar's title has collapsed, so it must stay below the name and
    // move with the header's height.
    auto *anchor = new QWidget;
    anchor->setObjectName(QStringLiteral("chat-info-anchor"));
    anchor->setFixedHeight(1);
    column->addWidget(anchor);
    m_anchor = anchor;
    column->addSpacing(16);
    auto *actionsRow = new QWidget;
    auto *actionsInset = new QHBoxLayout(actionsRow);
    actionsInset->setContentsMargins(16, 0, 16, 0);
    actionsInset->addWidget(buildQuickActions());
    auto *actionsBelow = new ProfileActionsBelow(m_motion, actionsRow);
    actionsBelow->setObjectName(QStringLiteral("chat-info-actions-below"));
    column->addWidget(actionsBelow);
    return header;
}

QWidget *ChatInfoScreen::buildBusinessCard(const Json &profile)
{
    // The texts and rows are prepared apart from the widgets; an empty text leaves its paragraph
    // out, and the services caption goes with its text.
    const BusinessCardContent content = businessCardContent(profile);
    auto *card = new SectionCard;
    card->setObjectName(QStringLiteral("chat-info-business"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 14, 0, 6);
    column->setSpacing(0);
    auto *heading = new QWidget;
    auto *headingRow = new QHBoxLayout(heading);
    headingRow->setContentsMargins(16, 0, 16, 8);
    headingRow->setSpacing(12);
    headingRow->addWidget(settingsIcon(hugeIcon(0xF1E2), l10n::tr(QStringLiteral("Компания"))));
    headingRow->addWidget(styledLabel(l10n::tr(QStringLiteral("Компания")), sectionCaptionStyle), 1);
    column->addWidget(heading);
    // Shared by the description, services and hours, so the three look alike and differ in the
    // object name.
    const auto paragraph = [column](const QString &text, const QString &objectName) {
        QLabel *label = styledLabel(text, [](const QWidget *w) {
            return sized(w, 14, 400, VelminaColors::of(w).textSec, 1.4);
        });
        label->setObjectName(objectName);
        label->setContentsMargins(16, 2, 16, 6);
        column->addWidget(label);
    };
    if (!content.description.isEmpty())
        paragraph(content.description, QStringLiteral("business-description"));
    if (!content.services.isEmpty()) {
        QLabel *caption = styledLabel(l10n::tr(QStringLiteral("Услуги")), [](const QWidget *w) {
            return sized(w, 14, 700, VelminaColors::of(w).textMain);
        });
        caption->setContentsMargins(16, 4, 16, 5);
        column->addWidget(caption);
        paragraph(content.services, QStringLiteral("business-services"));
    }
    if (!content.hours.isEmpty())
        paragraph(l10n::trFormat(QStringLiteral("График: {0}"), {content.hours}), QStringLiteral("business-hours"));
    int index = 0;
    for (const BusinessRow &row : content.rows) {
        // Lines go between rows, not before the first: three rows get two lines.
        if (index > 0)
            column->addWidget(divider(58));
        // A row without a link gets an empty handler and no "open outside" mark, but is otherwise
        // laid out the same.
        const std::optional<QUrl> link = row.link;
        auto *tile = new InfoRow(link ? std::function<void()>([this, url = *link] { openUrl(url); })
                                      : std::function<void()>());
        tile->setObjectName(QStringLiteral("business-row-%1").arg(index));
        tile->setProperty("linked", link.has_value());
        tile->setAccessibleName(row.label);
        tile->addLeading(settingsIcon(businessRowIcon(row.kind), row.label, VelminaColors::of(this).accent));
        QLabel *value = subtitleLabel(row.value);
        value->setObjectName(QStringLiteral("business-value"));
        tile->row()->addWidget(rowTexts(row.label, value), 1);
        if (link)
            tile->row()->addWidget(iconLabel(openOutsideIcon(), 18, accentOf));
        column->addWidget(tile);
        ++index;
    }
    return card;
}

QWidget *ChatInfoScreen::buildPinCard()
{
    // Tests the id and not isNotes(): a chat that is notes by its type alone gets the pin switch,
    // while the chat with the notes id gets the number of notes in its place.
    if (m_chatId == kNotes) {
        auto *tile = new InfoRow({});
        tile->setObjectName(QStringLiteral("chat-info-notes-count"));
        tile->addLeading(settingsIcon(hugeIcon(0xF58C), l10n::tr(QStringLiteral("Заметки"))));
        tile->row()->addWidget(styledLabel(l10n::tr(QStringLiteral("Заметок")), [](const QWidget *w) {
            return sized(w, 15, 500, VelminaColors::of(w).textMain);
        }), 1);
        // Shows 0 while there is no message map. The snapshot holds -1 in that case, so the
        // arrival of an empty map still rebuilds the page.
        qint64 count = 0;
        if (const ChatMessageView::MessageMaps maps = m_deps.state.messageView().chatMessageMaps(kNotes))
            count = static_cast<qint64>(maps->size());
        QLabel *number = styledLabel(QString::number(count), [](const QWidget *w) {
            return sized(w, 18, 700, VelminaColors::of(w).accent);
        }, false);
        number->setObjectName(QStringLiteral("chat-info-notes-number"));
        tile->row()->addWidget(number);
        return cardOfRows({tile}, 56);
    }
    const ChatPtr listed = m_deps.state.chats().chatById(m_chatId);
    // A chat that is not in the list counts as not pinned.
    const bool pinned = listed && listed->isPinned;
    auto *tile = new VelminaSwitchListTile(l10n::tr(QStringLiteral("Закрепить в списке")), pinned,
                                           [this](bool) { spawnDetached(togglePin()); },
                                           l10n::tr(QStringLiteral("Чат остаётся сверху")),
                                           settingsIcon(hugeIcon(0xF4B2), l10n::tr(QStringLiteral("Закрепить в списке"))));
    tile->setObjectName(QStringLiteral("chat-info-pin"));
    // A rebuild during a running request makes a new switch; without a handler it cannot start a
    // second one.
    if (m_pinBusy)
        tile->control()->setOnChanged({});
    return cardOfRows({tile}, 56);
}

QCoro::Task<> ChatInfoScreen::togglePin()
{
    // Guards against a second tap on the switch already shown, which keeps its handler until the
    // next rebuild.
    if (m_pinBusy)
        co_return;
    m_pinBusy = true;
    const std::shared_ptr<bool> alive = m_alive;
    std::optional<QString> error;
    // The flag is released on each way out handled here, or the switch would stay without a
    // handler. The stale answer is thrown on after that, for whoever runs the task.
    try {
        error = co_await m_deps.state.chatActions().togglePinChat(m_chatId);
    } catch (const StaleAnswer &) {
        // Another account's page now: the switch is free again, nothing is said.
        if (*alive)
            m_pinBusy = false;
        throw;
    }
    if (!*alive)
        co_return;
    m_pinBusy = false;
    if (error)
        snack(*error);
    // Runs after a failure too: the new switch is drawn from the list's own pin value, so one that
    // was flipped in vain goes back.
    rebuild();
}

// Finds a live part of the page by its object name. Cleared sections are deleted on a later turn,
// so right after a rebuild an old widget of the same name can still be among the children; the
// ones marked "gone" are passed over.
QWidget *ChatInfoScreen::part(const QString &name) const
{
    for (QWidget *w : m_body->findChildren<QWidget *>(name))
        if (!w->property("gone").toBool())
            return w;
    return nullptr;
}

QWidget *ChatInfoScreen::buildChannelCard(const ProfileChannel &channel)
{
    return new ProfileChannelCard(channel, ProfileChannelCard::depsOf(m_deps.state, m_pictures));
}

QWidget *ChatInfoScreen::buildOwnBotCard(const Json &bot)
{
    auto *card = new SectionCard;
    card->setObjectName(QStringLiteral("chat-info-own-bot"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(0, 12, 0, 8);
    column->setSpacing(0);
    QLabel *caption = styledLabel(l10n::tr(QStringLiteral("ВАШ БОТ")), [](const QWidget *w) {
        TextStyle style = sized(w, 12, 700, VelminaColors::of(w).textSec);
        style.letterSpacing = 0.5;
        return style;
    });
    caption->setContentsMargins(16, 0, 16, 4);
    column->addWidget(caption);
    // A bot without a handle has no label: the row then shows a general hint in its place and the
    // copy button is left out.
    const QString handle = readText(bot, {"handle"}).trimmed();
    const std::optional<QString> label = handle.isEmpty() ? std::nullopt : std::optional(withAt(handle));
    // The edit sheet and the developer tools, each for this bot.
    auto *edit = new InfoRow([this, bot] { spawnDetached(openBotEditSheet(bot)); });
    edit->setObjectName(QStringLiteral("own-bot-edit"));
    edit->addLeading(settingsIcon(hugeIcon(0xF6B1), l10n::tr(QStringLiteral("Настройки бота"))));
    edit->row()->addWidget(rowTexts(l10n::tr(QStringLiteral("Редактировать бота")),
                                    subtitleLabel(label.value_or(l10n::tr(QStringLiteral("Имя, описание, аватар (ALPHA)"))), true)),
                           1);
    if (label) {
        QToolButton *copy = makeIconButton(copyIcon(), 22, VelminaColors::of(this).accent,
                                           l10n::tr(QStringLiteral("Скопировать @ссылку")));
        copy->setObjectName(QStringLiteral("own-bot-copy"));
        connect(copy, &QToolButton::clicked, this, [this, text = *label] {
            copyWithNotice(text, l10n::trFormat(QStringLiteral("Скопировано: {0}"), {text}));
        });
        edit->row()->addWidget(copy);
    }
    edit->row()->addWidget(iconLabel(chevronIcon(), 18, accentOf));
    column->addWidget(edit);
    // The address is built on the server's origin, so it follows the configured server. If it
    // cannot be resolved, the row stays with an empty subtitle and does nothing on a tap.
    const std::optional<QUrl> docs = resolveLinkUri(QUrl(m_deps.state.api().baseUrl())
                                                        .adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment)
                                                        .toString(),
                                                    QStringLiteral("/docs"));
    auto *docsRow = new InfoRow(docs ? std::function<void()>([this, url = *docs] { openUrl(url); }) : std::function<void()>());
    docsRow->setObjectName(QStringLiteral("own-bot-docs"));
    docsRow->addLeading(settingsIcon(hugeIcon(0xF7B1), l10n::tr(QStringLiteral("Документация бота"))));
    docsRow->row()->addWidget(rowTexts(l10n::tr(QStringLiteral("Документация Bot API")),
                                       subtitleLabel(docs ? docs->toString() : QString(), true)),
                              1);
    docsRow->row()->addWidget(iconLabel(openOutsideIcon(), 20, accentOf));
    column->addWidget(docsRow);
    // The id and title are copied into the handler, so the tap does not depend on the bot's data,
    // which belongs to m_chat and can be replaced by a later load.
    auto *tools = new InfoRow([this, botId = readText(bot, {"_id"}),
                               title = label.value_or(QStringLiteral("@bot"))] {
        // Looked up at the tap, when the page sits in its final place among the widgets; outside a
        // navigator the tap does nothing.
        if (Navigator *navigator = Navigator::of(this))
            spawnDetached(withoutResult(navigator->push(
                new BotApiToolsScreen({.state = m_deps.state, .botId = botId, .title = title}),
                QStringLiteral("BotApiToolsScreen"))));
    });
    tools->setObjectName(QStringLiteral("own-bot-tools"));
    tools->setProperty("botId", readText(bot, {"_id"}));
    tools->addLeading(settingsIcon(hugeIcon(0xF7B6), l10n::tr(QStringLiteral("События бота")), VelminaColors::of(this).accent));
    tools->row()->addWidget(rowTexts(l10n::tr(QStringLiteral("Инструменты Bot API")),
                                     subtitleLabel(QStringLiteral("getMe · getUpdates · webhook · sendMessage"), true)),
                            1);
    tools->row()->addWidget(iconLabel(chevronIcon(), 18, accentOf));
    column->addWidget(tools);
    return card;
}

QWidget *ChatInfoScreen::buildInviteCard(const QString &link)
{
    // A tap on the row copies, as the copy button does; sharing has its own button.
    auto *tile = new InfoRow([this, link] {
        copyWithNotice(link, l10n::tr(QStringLiteral("Ссылка скопирована")));
    });
    tile->setObjectName(QStringLiteral("chat-info-invite"));
    tile->addLeading(settingsIcon(linkIcon(), l10n::tr(QStringLiteral("Ссылка-приглашение")),
                                        VelminaColors::of(this).success()));
    tile->row()->addWidget(rowTexts(l10n::tr(QStringLiteral("Ссылка-приглашение")), subtitleLabel(link, true)), 1);
    QToolButton *share = makeIconButton(iconly(0xE910), 22, VelminaColors::of(this).accent,
                                        l10n::tr(QStringLiteral("Поделиться")));
    share->setObjectName(QStringLiteral("invite-share"));
    connect(share, &QToolButton::clicked, this, [this, link] {
        // The desktop's sheet takes a text alone: the subject has no place.
        ShareSheet *sheet = m_deps.share;
        // The lambda captures nothing and takes its values as parameters on purpose. Parameters
        // are copied into the coroutine's frame, while captures would live in the closure, which
        // is gone at the end of this statement.
        spawnDetached([](ShareSheet *given, QString text) -> QCoro::Task<> {
            // Lives in the coroutine's frame, so the fallback sheet is still there while the share
            // is awaited.
            DesktopShareSheet desktop;
            (void)co_await (given ? given : &desktop)->shareText(std::move(text));
        }(sheet, link));
    });
    QToolButton *copy = makeIconButton(copyIcon(), 22, VelminaColors::of(this).accent, l10n::tr(QStringLiteral("Копировать")));
    copy->setObjectName(QStringLiteral("invite-copy"));
    connect(copy, &QToolButton::clicked, this, [this, link] {
        copyWithNotice(link, l10n::tr(QStringLiteral("Ссылка скопирована")));
    });
    tile->row()->addWidget(share);
    tile->row()->addWidget(copy);
    return cardOfRows({tile}, 56);
}

QWidget *ChatInfoScreen::buildAboutCard()
{
    const QString t = type();
    const std::optional<Json> peer = peerMap();
    // Handle and number come from the chat for groups and channels and from the peer for private
    // chats. Other types leave both empty and so get neither row.
    QString handle;
    const Json *numeric = nullptr;
    if (t == u"group" || t == u"channel") {
        handle = readText(*m_chat, {"handle"}).trimmed();
        // The chat list fills in when the loaded details carry no handle.
        if (handle.isEmpty())
            if (const ChatPtr listed = m_deps.state.chats().chatById(m_chatId))
                handle = listed->handle.value_or(QString()).trimmed();
        // Points into m_chat, or into the local peer copy below, and is used up within this
        // method, before either can change.
        numeric = m_chat->contains("numericId") ? &(*m_chat)["numericId"] : nullptr;
    } else if (t == u"private" && peer) {
        handle = readText(*peer, {"handle"}).trimmed();
        numeric = peer->contains("numericId") ? &(*peer)["numericId"] : nullptr;
    }
    // A missing value, or one that is not a whole number, gives no ID row.
    const std::optional<qint64> number = wholeNumberOf(numeric);
    std::vector<AccountBadgeKind> badges;
    // In a private chat the badges describe the person, business account included. For the others
    // they describe the chat, which is never marked as a business here.
    if (t == u"private")
        badges = peer ? accountBadgeKinds(isTesterMap(*peer), isOfficiallyVerified(*peer), businessProfileOf(*peer).has_value())
                      : std::vector<AccountBadgeKind>{};
    else
        badges = accountBadgeKinds(isTesterMap(*m_chat), isOfficiallyVerified(*m_chat), false);
    QString about;
    if (t == u"private" && peer)
        about = readText(*peer, {"bio"}).trimmed();
    // The description is the first text that is not blank: the peer's bio, the chat's description,
    // the fixed text for notes, then that of a built-in chat.
    if (about.isEmpty())
        about = readText(*m_chat, {"description"}).trimmed();
    if (about.isEmpty() && isNotes())
        about = l10n::tr(QStringLiteral("Личные заметки, доступные только на этом устройстве."));
    if (about.isEmpty())
        if (const std::optional<BuiltinChatIdentity> builtin = builtinChatIdentityFor(m_chatId, readOptionalText(*m_chat, {"type"})))
            about = builtin->description.trimmed();
    std::optional<BirthdayDateDisplay> birthday;
    // The countdown depends on the local date of the state's clock, not on UTC, so "today" changes
    // at the user's own midnight.
    if (t == u"private" && peer)
        birthday = birthdayDisplay(readText(*peer, {"birthdayDate"}), m_deps.state.clock().nowLocal().date());

    std::vector<QWidget *> rows;
    // Shown and copied in the same form, with the sign in front, so what is pasted equals what was
    // read.
    const QString shownHandle = withAt(handle);
    if (!shownHandle.isEmpty()) {
        auto *row = new InfoRow([this, shownHandle] {
            copyWithNotice(shownHandle, l10n::tr(QStringLiteral("@username скопирован")));
        });
        row->setObjectName(QStringLiteral("about-handle"));
        row->addLeading(settingsIcon(hugeIcon(0xF144), l10n::tr(QStringLiteral("Публичный username"))));
        QLabel *value = subtitleLabel(shownHandle, true, 600);
        value->setObjectName(QStringLiteral("about-handle-value"));
        row->row()->addWidget(rowTexts(l10n::tr(QStringLiteral("Публичный @username")), value), 1);
        row->row()->addWidget(iconLabel(copyIcon(), 20, accentOf));
        rows.push_back(row);
    }
    if (number) {
        const QString text = QString::number(*number);
        auto *row = new InfoRow([this, text] { copyWithNotice(text, l10n::tr(QStringLiteral("ID скопирован"))); });
        row->setObjectName(QStringLiteral("about-id"));
        row->addLeading(settingsIcon(hugeIcon(0xF479), l10n::tr(QStringLiteral("Числовой ID"))));
        QLabel *value = subtitleLabel(text, true);
        value->setObjectName(QStringLiteral("about-id-value"));
        row->row()->addWidget(rowTexts(l10n::tr(QStringLiteral("Числовой ID")), value), 1);
        row->row()->addWidget(iconLabel(copyIcon(), 20, accentOf));
        rows.push_back(row);
    }
    if (!badges.empty()) {
        // Turns the list of kinds into the separate switches the badge widget takes.
        const auto has = [&badges](AccountBadgeKind kind) {
            return std::find(badges.begin(), badges.end(), kind) != badges.end();
        };
        auto *row = new InfoRow({});
        row->setObjectName(QStringLiteral("about-badges"));
        row->addLeading(settingsIcon(hugeIcon(0xF7AE), l10n::tr(QStringLiteral("Статусы")), VelminaColors::of(this).accent));
        auto *below = new QWidget;
        auto *column = new QVBoxLayout(below);
        column->setContentsMargins(0, 5, 0, 0);
        column->setSpacing(6);
        // Every badge at full size; a tap explains its kind.
        auto *marks = new AccountStatusBadge(std::nullopt, has(AccountBadgeKind::verified), has(AccountBadgeKind::tester),
                                             has(AccountBadgeKind::business), 24, 4, [this](AccountBadgeKind kind) {
                                                 spawnDetached(showAccountBadgeDetails(this, kind));
                                             });
        marks->setObjectName(QStringLiteral("about-badges-value"));
        column->addWidget(marks, 0, Qt::AlignLeft);
        QLabel *hint = styledLabel(l10n::tr(QStringLiteral("Нажмите на значок, чтобы узнать, что он означает")),
                                   [](const QWidget *w) { return sized(w, 12, 400, VelminaColors::of(w).textSec); });
        hint->setObjectName(QStringLiteral("about-badges-hint"));
        column->addWidget(hint);
        row->row()->addWidget(rowTexts(l10n::tr(QStringLiteral("Статусы")), below), 1);
        rows.push_back(row);
    }
    if (!about.isEmpty()) {
        auto *row = new InfoRow({});
        row->setObjectName(QStringLiteral("about-description"));
        row->addLeading(settingsIcon(hugeIcon(0xF7B7), l10n::tr(QStringLiteral("Описание")), VelminaColors::of(this).danger()));
        QLabel *value = subtitleLabel(about);
        value->setObjectName(QStringLiteral("about-description-value"));
        row->row()->addWidget(rowTexts(l10n::tr(QStringLiteral("Описание")), value), 1);
        rows.push_back(row);
    }
    if (birthday) {
        auto *row = new InfoRow({});
        row->setObjectName(QStringLiteral("about-birthday"));
        row->addLeading(settingsIcon(hugeIcon(0xF3EB), l10n::tr(QStringLiteral("День рождения")), VelminaColors::of(this).danger()));
        auto *texts = new QWidget;
        auto *textColumn = new QVBoxLayout(texts);
        textColumn->setContentsMargins(0, 0, 0, 0);
        textColumn->setSpacing(3);
        QLabel *date = subtitleLabel(birthday->text, false, 600);
        date->setObjectName(QStringLiteral("about-birthday-value"));
        textColumn->addWidget(date);
        // No countdown line is added when its text is empty; the date then stands alone.
        if (const QString line = birthdayCountdownLine(birthday->daysUntil); !line.isEmpty()) {
            const bool today = birthday->daysUntil == 0;
            QLabel *countdown = styledLabel(line, [today](const QWidget *w) {
                const VelminaColors &c = VelminaColors::of(w);
                return sized(w, 13, 700, today ? c.danger() : c.accent, 1.3);
            });
            countdown->setObjectName(QStringLiteral("about-birthday-countdown"));
            textColumn->addWidget(countdown);
        }
        row->row()->addWidget(rowTexts(l10n::tr(QStringLiteral("День рождения")), texts), 1);
        // Zero days left means the birthday is today; the same test colours the countdown above.
        if (birthday->daysUntil == 0) {
            auto *party = new AnimatedEmojiView(animatedEmojiServicesOf(this), QStringLiteral("🎉"), 46, true);
            party->setObjectName(QStringLiteral("about-birthday-emoji"));
            row->row()->addWidget(party);
        }
        rows.push_back(row);
    }
    // Tells rebuild() to leave out the card together with its gap.
    if (rows.empty())
        return nullptr;
    QWidget *card = cardOfRows(rows, 56);
    card->setObjectName(QStringLiteral("chat-info-about"));
    return card;
}

// ---- actions -------------------------------------------------------------------

void ChatInfoScreen::snack(const QString &text)
{
    // Without an overlay host above the page the message is dropped quietly.
    if (OverlayHost *host = OverlayHost::of(this))
        host->showSnack(text);
}

void ChatInfoScreen::copyWithNotice(const QString &text, const QString &notice)
{
    // A copy function given with the dependencies replaces the system clipboard entirely; the
    // clipboard is the fallback.
    if (m_deps.copyText)
        m_deps.copyText(text);
    else if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
    snack(notice);
}

void ChatInfoScreen::openUrl(const QUrl &url)
{
    DesktopUrlLauncher desktop;
    UrlLauncher &launcher = m_deps.launcher ? *m_deps.launcher : desktop;
    // The error handler may outlive the page, so it holds a guarded pointer that turns null on
    // deletion, not a plain one.
    const QPointer<ChatInfoScreen> self(this);
    openLink(LinkContext{.launcher = launcher, .showError = [self](const QString &text) {
                             if (self)
                                 self->snack(text);
                         }},
             url);
}

void ChatInfoScreen::showAvatarPreview(const QString &url)
{
    // The app's avatar viewer over a barrier of 80 %, zooming from half
    // size, its close button lower and larger than the viewer's own.
    spawnDetached(showAvatarViewer(this, url, m_pictures,
                                   {.minZoom = 0.5, .barrierAlpha = 204, .closeIcon = 30, .closeTop = 50,
                                    .closeRight = 16, .errorIcon = 50}));
}

// ---- the header's motion ---------------------------------------------------------

void ChatInfoScreen::syncTitleCollapse()
{
    // The title's progress follows from the scroll offset and the anchor's place. This is called
    // on scrolling, on each step of the avatar's motion, after a rebuild and after a resize.
    if (!m_scroll)
        return;
    const double offset = m_scroll->verticalScrollBar()->value();
    // A hidden anchor has no dependable place, so the last measured one stays in use. An anchor
    // 180 px down the list gives 56 + 180 = 236.
    if (m_anchor && m_anchor->isVisible() && m_scroll->widget())
        // The list starts under the 56 px bar: the anchor's top on the page
        // is the bar's height plus its place in the list.
        m_anchorContentOffset = GlassAppBar::toolbarHeight + m_anchor->mapTo(m_scroll->widget(), QPoint(0, 0)).y();
    // Nothing has been measured since the sections were cleared, so the title keeps the progress
    // it has.
    if (!m_anchorContentOffset)
        return;
    const double progress = titleCollapseProgress(0, *m_anchorContentOffset, offset);
    // Steps of 0.005 or less are skipped to save repaints, but the two ends always get through.
    // From 0.997 to 1 is just 0.003, and without the exception the title would stop short of its
    // final state.
    if (std::abs(progress - m_title->progress()) > 0.005 || (progress != m_title->progress() && (progress == 0 || progress == 1)))
        m_title->setProgress(progress);
    // Measures once more on the next turn, when pending layout work has settled. The flag joins
    // requests: ten scroll steps within one turn start one timer.
    if (!m_scrollSyncScheduled) {
        m_scrollSyncScheduled = true;
        QTimer::singleShot(0, this, [this] {
            // Cleared first, so that a call made from here on can schedule the next pass.
            m_scrollSyncScheduled = false;
            if (m_anchor && m_anchor->isVisible() && m_scroll->widget())
                m_anchorContentOffset = GlassAppBar::toolbarHeight + m_anchor->mapTo(m_scroll->widget(), QPoint(0, 0)).y();
            if (m_anchorContentOffset) {
                const double again = titleCollapseProgress(0, *m_anchorContentOffset, m_scroll->verticalScrollBar()->value());
                if (std::abs(again - m_title->progress()) > 0.005)
                    m_title->setProgress(again);
            }
        });
    }
}

bool ChatInfoScreen::eventFilter(QObject *watched, QEvent *event)
{
    // The avatar can be opened when the loaded page is on show; with the waiting or error block
    // there is no header to grow.
    const bool ready = !m_loading && !m_error;
    // The list's events go to the avatar's motion first, and what it does not take goes to the
    // base class. Until the page is ready, wheel events are kept from the motion and end in the
    // base class below.
    if (watched == m_scroll->viewport() && (ready || event->type() != QEvent::Wheel))
        return m_motion->takeListEvent(*m_scroll, event) || NavigatorPage::eventFilter(watched, event);
    auto *widget = qobject_cast<QWidget *>(watched);
    // Beyond the viewport, the bar and the widgets inside it are handled here; everything else is
    // passed on.
    if (!widget || (widget != m_bar && !m_bar->isAncestorOf(widget)))
        return NavigatorPage::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Global coordinates, because the events come from different children of the bar and their
        // local positions do not compare.
        if (mouse->button() == Qt::LeftButton)
            m_barDragY = mouse->globalPosition().y();
        return false;
    }
    case QEvent::MouseMove: {
        // No left press came before this movement, so it is a plain hover and not a drag.
        if (!m_barDragY)
            return false;
        auto *mouse = static_cast<QMouseEvent *>(event);
        const double y = mouse->globalPosition().y();
        const double delta = y - *m_barDragY;
        // Updated before the check below, so that movement made while the list is scrolled is not
        // saved up. Pressed at 100 and moved to 130 while scrolled, then to 140 at the top, the
        // avatar gets 10 px and not 40.
        m_barDragY = y;
        // Away from the top of the list the bar leaves the movement alone.
        if (!ready || m_scroll->verticalScrollBar()->value() > m_scroll->verticalScrollBar()->minimum())
            return false;
        // Downward opens, upward closes; collapseBy() is given a positive distance, so -8 becomes
        // 8.
        if (delta > 0)
            m_motion->dragBy(delta);
        else if (delta < 0)
            m_motion->collapseBy(-delta);
        return true;
    }
    case QEvent::MouseButtonRelease:
        m_barDragY.reset();
        // Lets the motion come to rest after the drag. The release itself goes on to its widget.
        m_motion->settle();
        return false;
    default:
        return false;
    }
}

// Accepting the press stops it here, so it does not travel on to the widget behind the page.
void ChatInfoScreen::mousePressEvent(QMouseEvent *event) { event->accept(); }

void ChatInfoScreen::resizeEvent(QResizeEvent *event)
{
    NavigatorPage::resizeEvent(event);
    // A new width can wrap the texts differently and move the anchor, so the title is measured on
    // the next turn, once the children have their new sizes.
    QTimer::singleShot(0, this, [this] { syncTitleCollapse(); });
}

} // namespace velmina
