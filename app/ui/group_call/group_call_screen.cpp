/*
 * Builds and drives the page of one group call, and holds the helpers that open it. State changes
 * reach refresh(), which compares a fresh snapshot of the call with the last one and, if they
 * differ, has rebuild() replace the page's whole column with a terminating view or a call view.
 * Clicks start detached coroutines that await a service; those that touch the page afterwards
 * first check that it still exists and is not closing. After its first show the page tells the
 * group call service that a screen is open, then joins the call. It withdraws that notice when it
 * leaves the navigator or is destroyed, unless the call is terminating. startOrEnterGroupCall()
 * finds or starts a chat's call and then pushes this page.
 */
#include "ui/group_call/group_call_screen.h"

#include "l10n/tr.h"
#include "l10n/tr_at.h"
#include "services/group_call_service.h"
#include "state/app_state.h"
#include "state/chats/chats_state.h"
#include "theme/color_utils.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "ui/calls/call_controls.h"
#include "ui/group_call/group_call_glyphs.h"
#include "ui/layout/adaptive_layout.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/layout_utils.h"
#include "ui/widgets/network_picture_source.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "ui/winter/winter_header_garland.h"
#include "utils/async.h"

#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

namespace g = group_call_glyphs;

// Shared by the whole process rather than kept per page, so a second picker is refused even when
// another page asks for it.
bool g_screenPickerOpen = false;

// The control bar's surface: rounded at the top.
class ControlBarSurface final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        paintSheetSurface(this, 24, withOpacity(VelminaColors::of(this).surface, 0.92));
    }
};

// One row of the invite sheet: an initial in a circle and the name.
class InviteRow final : public QAbstractButton {
public:
    InviteRow(const QString &name, QWidget *parent) : QAbstractButton(parent)
    {
        setText(name);
        setCursor(Qt::PointingHandCursor);
        // The row stretches across the sheet, while its height stays at the 56 given by
        // sizeHint().
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {300, 56}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &colors = VelminaColors::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // In a row 56 high the circle's top is (56 - 40) / 2 = 8, which leaves equal space above
        // and below.
        const QRectF circle(16, (height() - 40) / 2.0, 40, 40);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors.accent);
        painter.drawEllipse(circle);
        const QString name = text().trimmed();
        painter.setPen(colors.onPrimary());
        QFont font = themeOf(this).textTheme.titleMedium.font();
        painter.setFont(font);
        // A name that is empty or only spaces has no initial, so a question mark stands in for it.
        painter.drawText(circle, Qt::AlignCenter, name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper());
        painter.setPen(colors.textMain);
        font = themeOf(this).textTheme.bodyLarge.font();
        painter.setFont(font);
        // The text starts 12 after the circle (16 + 40 + 12 = 68) and stops 16 before the right
        // edge, hence 84 in all: a row 300 wide leaves 216 for the name. The max keeps a very
        // narrow row from giving a negative width.
        const QRectF textRect(68, 0, std::max(0, width() - 84), height());
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(font).elidedText(text(), Qt::ElideRight, int(textRect.width())));
    }
};

// The style is passed as a function of the widget, so callers read theme and colours from the
// label itself. Without a name the label gets no object name.
QLabel *styledLabel(const QString &text, std::function<TextStyle(const QWidget *)> style, const char *name = nullptr)
{
    auto *label = plainLabel(text);
    applyTextStyle(label, std::move(style));
    if (name)
        label->setObjectName(QString::fromLatin1(name));
    return label;
}

} // namespace

// Takes one person from each usable private chat, in the order of the sorted chats. A chat where
// nobody but the current user is found adds nothing.
std::vector<UserPtr> groupCallInviteCandidates(AppState &state)
{
    std::vector<UserPtr> out;
    const QString me = state.currentUserId();
    // The sorted chats can be absent; the result is then empty, and invite() shows its "no private
    // chats" text.
    const auto chats = state.chats().sortedChats();
    if (!chats)
        return out;
    for (const ChatPtr &chat : *chats) {
        if (!chat || chat->type != u"private" || chat->blockedByEitherSide())
            continue;
        for (const UserPtr &user : chat->participants)
            if (user && user->id != me) {
                out.push_back(user);
                // The first participant who is not the current user is taken as the other side of
                // the chat, so later ones are not looked at.
                break;
            }
    }
    return out;
}

bool GroupCallScreen::screenPickerOpen() { return g_screenPickerOpen; }

// The last step, refresh(), fills the page at once: no snapshot is stored yet, so that first call
// goes through to rebuild(). Joining waits for the first show.
GroupCallScreen::GroupCallScreen(GroupCallScreenDeps deps, QString chatId, QString callId, QWidget *parent)
    : NavigatorPage(parent)
    , m_deps(std::move(deps))
    , m_chatId(std::move(chatId))
    , m_callId(std::move(callId))
{
    setObjectName(QStringLiteral("group-call-screen"));
    m_focus = new GroupCallParticipantFocus(this);
    connect(m_focus, &GroupCallParticipantFocus::changed, this, [this] {
        // Focus and pin belong to this page and are not in the snapshot that refresh() compares,
        // so a change here has to rebuild directly. While the page is hidden it is not redrawn for
        // this.
        if (isVisible())
            rebuild();
    });
    m_pictures = m_deps.pictures;
    if (!m_pictures) {
        AppState &state = m_deps.state;
        m_pictures = NetworkPictureSource::forAccount(state, this);
    }
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // Both signals may fire for the same change. The second one finds an equal snapshot in
    // refresh() and costs no rebuild.
    connect(&m_deps.state, &AppState::changed, this, &GroupCallScreen::refresh);
    connect(&m_deps.state.groupCalls(), &GroupCallService::changed, this, &GroupCallScreen::refresh);
    refresh();
}

// Coroutines keep their own copy of the m_alive pointer, so writing false here is how they learn,
// after an await, that the page is gone. The screen notice is withdrawn here only if
// onStackChanged() has not already dealt with it.
GroupCallScreen::~GroupCallScreen()
{
    *m_alive = false;
    if (!m_screenReleased && m_view != View::terminating)
        m_deps.state.groupCalls().setScreenOpen(false);
}

// Means that the page may still be acted on, not that it is visible: a page covered by another one
// still counts as shown.
bool GroupCallScreen::shown() const { return *m_alive && !isClosing(); }

void GroupCallScreen::showEvent(QShowEvent *event)
{
    NavigatorPage::showEvent(event);
    // A widget can be shown many times, for instance after being hidden, but the navigator
    // connection and the join must happen once.
    if (m_started)
        return;
    m_started = true;
    // The navigator is looked up here and not in the constructor, because the page is created
    // first and pushed afterwards.
    if (Navigator *navigator = Navigator::of(this))
        connect(navigator, &Navigator::stackChanged, this, &GroupCallScreen::onStackChanged);
    // A zero timer lets the current events finish before the join begins. With the page as its
    // context, the call is dropped if the page is destroyed first.
    QTimer::singleShot(0, this, &GroupCallScreen::afterFirstFrame);
}

void GroupCallScreen::resizeEvent(QResizeEvent *event)
{
    NavigatorPage::resizeEvent(event);
    // These limits must match those in buildCallView(), which stores the result in m_builtWide.
    // Both must hold: 800 by 480 is narrow because of its height.
    const bool wide = width() >= 600 && height() >= 500;
    // Only crossing the limit rebuilds. Going from 700 to 650 wide at a height of 600 leaves the
    // widgets alone, while going on to 590 rebuilds. Before the first call view m_builtWide is
    // empty and nothing happens.
    if (m_builtWide && *m_builtWide != wide && m_view != View::terminating)
        rebuild();
}

void GroupCallScreen::afterFirstFrame()
{
    if (!shown())
        return;
    // The service hears of the open screen before the join starts, so it already knows while the
    // join is running.
    m_deps.state.groupCalls().setScreenOpen(true);
    spawnDetached(connectToCall());
}

// Ends with a rebuild unless the page has gone, since m_errorText is not part of the snapshot and
// refresh() would not notice it changing.
QCoro::Task<> GroupCallScreen::connectToCall()
{
    GroupCallService &service = m_deps.state.groupCalls();
    // Reopening the page of a call whose room is already connected must not join it a second time,
    // so only an old error is cleared.
    if (service.isRoomConnected() && service.currentCallId() == m_callId) {
        m_errorText.reset();
        rebuild();
        co_return;
    }
    // Copied before the await: the page may be destroyed while this is suspended, and reading
    // m_alive through it afterwards would touch freed memory.
    const std::shared_ptr<bool> alive = m_alive;
    auto joining = m_deps.state.calls().joinGroupCallById(m_callId);
    std::optional<QString> error = co_await std::move(joining);
    // The order matters: isClosing() is a member call and may run only once *alive has shown that
    // the page exists.
    if (!*alive || isClosing())
        co_return;
    // No value means that the join succeeded, which also removes an error left from before.
    m_errorText = std::move(error);
    rebuild();
}

// Runs on changes of the navigator's stack, including those that concern other pages. While the
// navigator still finds a route for this page, nothing is done.
void GroupCallScreen::onStackChanged()
{
    Navigator *navigator = Navigator::of(this);
    if (m_screenReleased || !navigator || navigator->routePageOf(this))
        return;
    // Popped, by going back or by the page itself.
    markClosing();
    // Keeps both a later stack change and the destructor from withdrawing the screen notice again.
    m_screenReleased = true;
    if (m_view != View::terminating)
        m_deps.state.groupCalls().setScreenOpen(false);
}

// A chat admin may manage any call of the chat; anyone else only a call they own. If the call or
// the user id is unknown, the answer is no.
bool GroupCallScreen::canManage() const
{
    const GroupCallUiSnapshot snapshot = m_deps.state.calls().groupCallUiSnapshot(m_chatId, m_callId);
    if (snapshot.isChatAdmin)
        return true;
    if (!snapshot.currentCall || !snapshot.userId)
        return false;
    return idToString(field(*snapshot.currentCall, "ownerId")) == *snapshot.userId;
}

// The order is that of participants(), the same one tileModels() follows, so an index into this
// list also fits the tiles.
QStringList GroupCallScreen::identities() const
{
    QStringList out;
    for (const GroupCallParticipant &p : m_deps.state.groupCalls().participants())
        out << p.identity;
    return out;
}

std::vector<GroupCallTileModel> GroupCallScreen::tileModels() const
{
    AppState &state = m_deps.state;
    const GroupCallService &service = state.groupCalls();
    std::vector<GroupCallTileModel> out;
    const QList<GroupCallParticipant> participants = service.participants();
    const GroupCallRoom *room = service.room();
    const std::optional<GroupCallParticipant> local = room ? room->localParticipant() : std::nullopt;
    const bool manage = canManage();
    const QString ownerId = service.currentCall() ? idToString(field(*service.currentCall(), "ownerId")) : QString();
    const QString me = state.currentUserId();
    for (qsizetype i = 0; i < participants.size(); ++i) {
        const GroupCallParticipant &p = participants[i];
        GroupCallTileModel model;
        model.participant = p;
        // Only the first entry can be the local one, and its identity must match the room's local
        // participant. With no room, every tile is treated as remote.
        model.local = i == 0 && local && local->identity == p.identity;
        if (model.local) {
            // For the local tile the service's own switches decide, not the published tracks.
            model.muted = !service.microphoneEnabled();
            model.hideCamera = !service.cameraEnabled();
        } else {
            // A remote person counts as muted unless at least one audio track is live. One muted
            // and one live track give "not muted"; no audio track at all gives "muted".
            bool anyLive = false;
            for (const GroupCallTrackPublication &publication : p.publications)
                if (publication.kind == GroupCallTrackKind::audio && !publication.muted)
                    anyLive = true;
            model.muted = !anyLive;
        }
        model.restrictions = service.mediaRestrictionsFor(p.identity);
        // Moderation needs three things: the viewer manages the call, the tile is not their own,
        // and it is not the owner's. An admin therefore gets no moderation on the owner's tile.
        model.canModerate = manage && !model.local && p.identity != ownerId;
        model.pinned = m_focus->pinnedIdentity() == p.identity;
        // The identity is the last resort, so a participant who joined without a name still has
        // something to show.
        model.name = state.chats().userDisplayName(p.identity, p.name.isEmpty() ? p.identity : p.name);
        // For the current user the name in their own profile replaces the one found above,
        // provided it is not empty. This goes by identity and not by model.local.
        if (!me.isEmpty() && p.identity == me && state.currentUser() && !state.currentUser()->nameOrCompany().isEmpty())
            model.name = state.currentUser()->nameOrCompany();
        // Offered to userAvatarUrl() as the fallback picture: the profile's avatar for the current
        // user, the one named in the call metadata for others. An empty metadata avatar counts as
        // none.
        std::optional<QString> fallback;
        if (!me.isEmpty() && p.identity == me) {
            if (state.currentUser())
                fallback = state.currentUser()->avatar;
        } else if (const QString named = groupCallParticipantAvatar(p.metadata); !named.isEmpty()) {
            fallback = named;
        }
        model.avatarUrl = state.chats().userAvatarUrl(p.identity, fallback);
        out.push_back(std::move(model));
    }
    return out;
}

// The guard that keeps frequent change signals cheap. rebuild() takes its own snapshot and stores
// it in m_last for the next comparison.
void GroupCallScreen::refresh()
{
    GroupCallUiSnapshot snapshot = m_deps.state.calls().groupCallUiSnapshot(m_chatId, m_callId);
    if (m_last && *m_last == snapshot)
        return;
    rebuild();
}

// Closes the page for either of two reasons: this call reports a status other than active, or a
// call that was once seen active here has lost its room or been replaced by another.
void GroupCallScreen::checkClosing(const GroupCallUiSnapshot &snapshot)
{
    const QString id = snapshot.currentCall ? idToString(field(*snapshot.currentCall, "id")) : QString();
    // Tells a missing or null status from a real one. Without it, a call that has not reported a
    // status yet would read as ended, because its text is not "active".
    const bool hasStatus = snapshot.currentCall && snapshot.currentCall->is_object()
                        && snapshot.currentCall->contains("status") && !(*snapshot.currentCall)["status"].is_null();
    const QString status = snapshot.currentCall ? readText(*snapshot.currentCall, {"status"}) : QString();
    const bool hasRoom = snapshot.room != nullptr;
    // Remembered for the life of the page. Until it is set, a missing room only means that the
    // join has not finished, and the page must stay open.
    if (id == m_callId && status == u"active" && hasRoom)
        m_sawActiveCall = true;
    const bool ended = id == m_callId && hasStatus && status != u"active";
    const bool droppedOut = m_sawActiveCall && (!hasRoom || id != m_callId);
    // rebuild() comes here each time, so the flag makes sure that the closing is arranged once.
    if (m_closeScheduled || (!ended && !droppedOut))
        return;
    m_closeScheduled = true;
    Navigator::popWhenEnded(this, m_deps.state.clock(), m_closeRetry);
}

void GroupCallScreen::snack(const QString &text)
{
    // Without an overlay host around the page the message is dropped.
    if (OverlayHost *host = OverlayHost::of(this))
        host->showSnack(text);
}

void GroupCallScreen::rebuild()
{
    ++m_rebuilds;
    const GroupCallUiSnapshot snapshot = m_deps.state.calls().groupCallUiSnapshot(m_chatId, m_callId);
    m_last = snapshot;
    // A rebuild can start from a signal of a widget inside this column, such as a tapped tile, so
    // the old widgets must not be destroyed on the spot.
    clearLayoutLater(m_column, LayoutClear::markGone);
    // The area was one of the widgets just cleared, and only the in-call view makes a new one.
    m_area = nullptr;
    if (snapshot.terminating) {
        m_view = View::terminating;
        buildTerminatingView();
    } else {
        buildCallView(snapshot);
    }
    checkClosing(snapshot);
    // A focus on someone who left is dropped after this frame.
    if (const auto &focused = m_focus->focusedIdentity(); focused && !identities().contains(*focused))
        QTimer::singleShot(0, this, [this] {
            // Dropping the focus can emit changed and so call rebuild() again, which must not
            // happen inside the running one. The identities are read afresh because people may
            // have joined or left in the meantime.
            if (shown())
                m_focus->retainOnly(identities());
        });
}

// This view has neither a back arrow in its header nor call controls; the button under the text is
// the way back to the chat. An error already stored in m_errorText takes the place of the standard
// text.
void GroupCallScreen::buildTerminatingView()
{
    auto *header = new QWidget;
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(20, 12, 20, 12);
    headerRow->addWidget(styledLabel(l10n::tr(QStringLiteral("Групповой звонок")), [](const QWidget *w) {
        return themeOf(w).textTheme.titleLarge.withWeight(700).withColor(VelminaColors::of(w).textMain);
    }, "group-call-title"));
    m_column->addWidget(header);
    m_column->addStretch(1);
    auto *text = centredLabel(m_errorText.value_or(l10n::tr(QStringLiteral("Завершение звонка…"))),
                              [](const QWidget *w) { return themeOf(w).textTheme.bodyLarge.withColor(VelminaColors::of(w).textMain); });
    text->setObjectName(QStringLiteral("group-call-terminating"));
    text->setContentsMargins(24, 0, 24, 0);
    m_column->addWidget(text);
    auto *back = new VelminaDialogAction({l10n::tr(QStringLiteral("Вернуться в чат")), [this] { Navigator::popPageOf(this); }});
    back->setObjectName(QStringLiteral("group-call-back-to-chat"));
    m_column->addWidget(back, 0, Qt::AlignHCenter);
    m_column->addStretch(1);
}

// Adds three parts from top to bottom: the header, a middle that is an error, a spinner or the
// participants, and the control bar. The bar is there in all three cases.
void GroupCallScreen::buildCallView(const GroupCallUiSnapshot &snapshot)
{
    AppState &state = m_deps.state;
    const bool manage = canManage();
    // A page without a size yet is laid out as 400 by 700, which counts as narrow. resizeEvent()
    // rebuilds if the real size turns out wide.
    const QSize body = size().isEmpty() ? QSize(400, 700) : size();
    const bool wide = body.width() >= 600 && body.height() >= 500;
    m_builtWide = wide;

    // The header.
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("group-call-header"));
    auto *headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(0, 0, 0, 0);
    headerColumn->setSpacing(0);
    auto *headerRow = new QHBoxLayout;
    headerRow->setContentsMargins(8, 8, 8, 4);
    QToolButton *back = makeThemedIconButton(VelminaIcons::back(), 22, l10n::tr(QStringLiteral("Назад")));
    back->setObjectName(QStringLiteral("group-call-back"));
    connect(back, &QToolButton::clicked, this, [this] { Navigator::popPageOf(this); });
    headerRow->addWidget(back);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    const ChatPtr chat = state.chats().chatById(m_chatId);
    const QString title = chat ? state.chats().chatTitle(chat.get()) : l10n::tr(QStringLiteral("Групповой звонок"));
    auto *titleLabel = styledLabel(title, [](const QWidget *w) {
        return themeOf(w).textTheme.titleMedium.withWeight(700).withColor(VelminaColors::of(w).textMain);
    }, "group-call-title");
    // Chat titles are free text; plain format keeps one that contains markup from being rendered
    // as rich text.
    titleLabel->setTextFormat(Qt::PlainText);
    titles->addWidget(titleLabel);
    titles->addWidget(styledLabel(l10n::trFormat(QStringLiteral("{0} участников"), {int(snapshot.participants.size())}),
                                  [](const QWidget *w) {
                                      return themeOf(w).textTheme.bodySmall.withColor(VelminaColors::of(w).textSec);
                                  }, "group-call-count"));
    headerRow->addLayout(titles, 1);
    QToolButton *invite = makeThemedIconButton(g::invite(), 22, l10n::tr(QStringLiteral("Пригласить в звонок")));
    invite->setObjectName(QStringLiteral("group-call-invite"));
    connect(invite, &QToolButton::clicked, this, [this] { spawnDetached(this->invite()); });
    headerRow->addWidget(invite);
    if (manage) {
        QToolButton *end = makeIconButton(g::endForAll(), 22, VelminaColors::of(this).danger(),
                                          l10n::tr(QStringLiteral("Завершить для всех")));
        end->setObjectName(QStringLiteral("group-call-end-for-all"));
        connect(end, &QToolButton::clicked, this, [this] { spawnDetached(endForEveryone()); });
        headerRow->addWidget(end);
    }
    headerColumn->addLayout(headerRow);
    auto *garland = new WinterHeaderGarland(16, false, true);
    headerColumn->addWidget(garland);
    m_column->addWidget(header);

    // The participants, or what stands in their place.
    if (m_errorText) {
        // An error is tested first, so it replaces the spinner after a failed join and the tiles
        // after a refused ending, even while the room is connected.
        m_view = View::failed;
        auto *text = centredLabel(*m_errorText, [](const QWidget *w) {
            return themeOf(w).textTheme.bodyLarge.withColor(VelminaColors::of(w).textMain);
        }, Qt::AlignCenter);
        text->setObjectName(QStringLiteral("group-call-error"));
        text->setContentsMargins(24, 0, 24, 0);
        m_column->addWidget(text, 1);
    } else if (snapshot.joining || !snapshot.room || !snapshot.roomConnected) {
        // Any one of the three is enough: a join under way, no room, or a room that is not
        // connected.
        m_view = View::connecting;
        auto *holder = new QWidget;
        holder->setObjectName(QStringLiteral("group-call-connecting"));
        auto *row = new QHBoxLayout(holder);
        row->addWidget(new VelminaSpinner(36, 3), 0, Qt::AlignCenter);
        m_column->addWidget(holder, 1);
    } else {
        m_view = View::inCall;
        GroupCallTileActions actions;
        // The callbacks are handed to other widgets, so they hold a guarded pointer that becomes
        // null when the page is destroyed.
        const QPointer<GroupCallScreen> self(this);
        actions.tap = [self](const QString &identity) {
            if (self)
                self->m_focus->toggleFocus(identity);
        };
        actions.togglePin = [self](const QString &identity) {
            if (self)
                self->m_focus->togglePin(identity);
        };
        actions.kick = [self](const QString &identity) {
            if (!self)
                return;
            // The lambda captures nothing and takes its data as parameters on purpose. Parameters
            // are copied into the coroutine's frame, whereas captures live in the lambda object,
            // which is gone once this statement ends.
            spawnDetached([](QPointer<GroupCallScreen> page, QString who) -> QCoro::Task<> {
                // The page needs no check here: the caller has just tested it, and the coroutine
                // runs straight on to its first await.
                auto kicking = page->m_deps.state.groupCalls().kick(who);
                const std::optional<QString> error = co_await std::move(kicking);
                if (page && page->shown() && error)
                    page->snack(*error);
            }(self, identity));
        };
        actions.moderate = [self](const QString &identity, const QString &source, bool blocked) {
            if (!self)
                return;
            spawnDetached([](QPointer<GroupCallScreen> page, QString who, QString source, bool blocked) -> QCoro::Task<> {
                auto asking = page->m_deps.state.groupCalls().moderateMedia(who, source, blocked);
                const std::optional<QString> error = co_await std::move(asking);
                if (!page || !page->shown())
                    co_return;
                // Success is reported too, unlike after a kick, and the text follows the direction
                // that was asked for.
                page->snack(error ? *error
                                  : blocked ? l10n::tr(QStringLiteral("Источник участника заблокирован"))
                                            : l10n::tr(QStringLiteral("Источник участника разблокирован")));
            }(self, identity, source, blocked));
        };
        m_area = new GroupCallParticipantArea(actions, {state.groupCalls().room(), m_deps.makeRenderer},
                                              state.clock(), m_pictures);
        GroupCallParticipantArea::Content content;
        content.tiles = tileModels();
        content.wide = wide;
        const QStringList ids = identities();
        // An index into the tiles: with people A, B and C and the focus on B it is 1. It is -1
        // when the focused person is not in the list.
        content.focusedIndex = int(ids.indexOf(m_focus->focusedIdentity().value_or(QString())));
        // The identities are read when the button is pressed, not when the view is built, so the
        // step follows the current list.
        content.onPrevious = [self] {
            if (self)
                self->m_focus->showPrevious(self->identities());
        };
        content.onNext = [self] {
            if (self)
                self->m_focus->showNext(self->identities());
        };
        m_area->setContent(std::move(content));
        m_column->addWidget(m_area, 1);
    }

    // The control bar.
    auto *bar = new ControlBarSurface;
    bar->setObjectName(QStringLiteral("group-call-controls"));
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(12, 12, 12, 16);
    auto *controls = new VelminaCallControlsLayout;
    if (wide)
        controls->setMaximumWidth(520);
    GroupCallService &service = state.groupCalls();
    // The controls are built from the snapshot and do not switch themselves on a click. The
    // service changes, and the next rebuild brings the new icon and state.
    auto *microphone = new VelminaCallControl(snapshot.microphoneEnabled ? call_glyphs::microphone()
                                                                         : call_glyphs::microphoneOff(),
                                              l10n::tr(QStringLiteral("Микрофон")), snapshot.microphoneEnabled);
    microphone->setObjectName(QStringLiteral("group-call-microphone"));
    // Nothing of the page is used after the toggle, so this needs no guarded pointer.
    connect(microphone, &QAbstractButton::clicked, this, [&service] { spawnDetached(service.toggleMicrophone()); });
    auto *camera = new VelminaCallControl(snapshot.cameraEnabled ? g::camera() : g::cameraOff(),
                                          l10n::tr(QStringLiteral("Камера")), snapshot.cameraEnabled);
    camera->setObjectName(QStringLiteral("group-call-camera"));
    connect(camera, &QAbstractButton::clicked, this, [this] {
        spawnDetached([](QPointer<GroupCallScreen> page) -> QCoro::Task<> {
            auto toggling = page->m_deps.state.groupCalls().toggleCamera();
            const std::optional<QString> error = co_await std::move(toggling);
            if (page && page->shown() && error)
                page->snack(*error);
        }(QPointer<GroupCallScreen>(this)));
    });
    auto *screen = new VelminaCallControl(snapshot.screenShareEnabled ? g::sharing() : g::screenShare(),
                                          l10n::tr(QStringLiteral("Экран")), snapshot.screenShareEnabled);
    screen->setObjectName(QStringLiteral("group-call-screen-share"));
    connect(screen, &QAbstractButton::clicked, this, [this] { spawnDetached(toggleScreenShare()); });
    auto *hangUp = new VelminaCallControl(call_glyphs::hangUp(),
                                          manage ? l10n::tr(QStringLiteral("Завершить"))
                                                 : l10n::trAt(QStringLiteral("Выйти"), "group call"),
                                          false, true);
    hangUp->setObjectName(QStringLiteral("group-call-hang-up"));
    // The value of manage from the time of building is captured, so a click does what the label
    // said even if the user's rights have changed since.
    connect(hangUp, &QAbstractButton::clicked, this, [this, manage] {
        spawnDetached(manage ? endForEveryone() : leave());
    });
    // The casts give the list a single element type; the controls appear in this order.
    for (QWidget *control : {static_cast<QWidget *>(microphone), static_cast<QWidget *>(camera),
                             static_cast<QWidget *>(screen), static_cast<QWidget *>(hangUp)})
        controls->addControl(control);
    barRow->addWidget(controls, 1);
    m_column->addWidget(bar);
}

// Stopping a share goes straight to the service without a source. Starting one first asks the user
// for a screen or window.
QCoro::Task<> GroupCallScreen::toggleScreenShare()
{
    GroupCallService &service = m_deps.state.groupCalls();
    std::optional<QString> sourceId;
    const std::shared_ptr<bool> alive = m_alive;
    if (!service.screenShareEnabled()) {
        if (g_screenPickerOpen)
            co_return;
        g_screenPickerOpen = true;
        DesktopSources *sources = m_deps.desktopSources;
        if (!sources) {
            // Created at the first need and kept for later picks; sources supplied with the page's
            // dependencies come first.
            if (!m_ownSources)
                m_ownSources = createSystemDesktopSources();
            sources = m_ownSources.get();
        }
        DesktopScreenSourceChoice choice;
        try {
            auto picking = showDesktopScreenSourcePicker(this, *sources, m_deps.state.clock());
            choice = co_await std::move(picking);
        } catch (...) {
            // Without this a failing picker would leave the flag set, and no page could open a
            // picker again while the program runs.
            g_screenPickerOpen = false;
            throw;
        }
        // Cleared before the check on the page, because the picker is finished even if the page
        // has gone meanwhile.
        g_screenPickerOpen = false;
        // A dismissed picker must not reach the toggle below, which would then be called without a
        // source.
        if (!*alive || choice.outcome != DesktopScreenSourceOutcome::selected)
            co_return;
        sourceId = choice.sourceId;
    }
    auto toggling = service.toggleScreenShare(sourceId);
    const std::optional<QString> error = co_await std::move(toggling);
    if (*alive && shown() && error)
        snack(*error);
}

QCoro::Task<> GroupCallScreen::leave()
{
    const std::shared_ptr<bool> alive = m_alive;
    auto leaving = m_deps.state.calls().leaveGroupCall(m_callId);
    const std::optional<QString> error = co_await std::move(leaving);
    // The user may have gone back during the wait; popping then would be a second pop for the same
    // page.
    if (!*alive || isClosing())
        co_return;
    // A failed leave is reported but does not hold the user here. The message goes first, while
    // the page can still find its overlay host.
    if (error)
        snack(*error);
    Navigator::popPageOf(this);
}

QCoro::Task<> GroupCallScreen::endForEveryone()
{
    const std::shared_ptr<bool> alive = m_alive;
    // The buttons need the dialog, but the dialog is built from the buttons. This shared holder is
    // filled once the dialog exists, and its guarded pointer turns null when the dialog is
    // destroyed.
    auto dialogOf = std::make_shared<QPointer<QWidget>>();
    auto *confirm = new VelminaDialogAction({l10n::tr(QStringLiteral("Завершить для всех")),
                                             [dialogOf] { closeEnclosingLayer(*dialogOf, true); }, true, true});
    confirm->setObjectName(QStringLiteral("group-call-end-confirm"));
    auto *cancel = new VelminaDialogAction({l10n::tr(QStringLiteral("Отмена")),
                                            [dialogOf] { closeEnclosingLayer(*dialogOf, false); }});
    cancel->setObjectName(QStringLiteral("group-call-end-cancel"));
    auto *dialog = new VelminaAlertDialog({.title = l10n::tr(QStringLiteral("Завершить групповой звонок?")),
                                           .message = l10n::tr(QStringLiteral("Все участники будут отключены от звонка.")),
                                           .actions = {cancel, confirm},
                                           .maxWidth = 390});
    dialog->setObjectName(QStringLiteral("group-call-end-dialog"));
    *dialogOf = dialog;
    auto asking = showVelminaDialog(this, dialog);
    const std::optional<QVariant> answer = co_await std::move(asking);
    // A dialog closed without a choice gives no answer, which counts as a refusal, just like the
    // cancel button's false.
    if (!answer || !answer->toBool() || !*alive || !shown())
        co_return;
    auto ending = m_deps.state.calls().endGroupCall(m_callId);
    const std::optional<QString> error = co_await std::move(ending);
    if (!*alive || !shown())
        co_return;
    if (!error) {
        Navigator::popPageOf(this);
        co_return;
    }
    // The page stays open after a refusal. The stored text takes the place of the participants at
    // the rebuild, and the snack shows the bare error.
    m_errorText = l10n::trFormat(QStringLiteral("Сервер не подтвердил завершение звонка. {0}"), {*error});
    snack(*error);
    rebuild();
}

// The sheet closes with the chosen user's id as its result, and the invitation is sent only after
// that. The candidates are read once, so chats that change while the sheet is open do not alter
// it.
QCoro::Task<> GroupCallScreen::invite()
{
    const std::shared_ptr<bool> alive = m_alive;
    const std::vector<UserPtr> candidates = groupCallInviteCandidates(m_deps.state);
    auto *sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("group-call-invite-sheet"));
    sheet->setFixedHeight(candidates.empty() ? 180 : 420);
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 16, 0, 8);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(20, 0, 20, 8);
    header->addWidget(themedIconLabel(g::invite(), 26, [](const QWidget *w) { return VelminaColors::of(w).accent; }));
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    titles->addWidget(styledLabel(l10n::tr(QStringLiteral("Пригласить в звонок")), [](const QWidget *w) {
        return themeOf(w).textTheme.titleMedium.withWeight(700).withColor(VelminaColors::of(w).textMain);
    }));
    titles->addWidget(styledLabel(l10n::tr(QStringLiteral("Приглашение появится в личном чате")), [](const QWidget *w) {
        return themeOf(w).textTheme.bodySmall.withColor(VelminaColors::of(w).textSec);
    }));
    header->addLayout(titles, 1);
    column->addLayout(header);
    if (candidates.empty()) {
        auto *none = centredLabel(l10n::tr(QStringLiteral("Нет доступных личных чатов")), [](const QWidget *w) {
            return themeOf(w).textTheme.bodyMedium.withColor(VelminaColors::of(w).textSec);
        }, Qt::AlignCenter);
        none->setObjectName(QStringLiteral("group-call-invite-empty"));
        column->addWidget(none, 1);
    } else {
        auto *list = new QWidget;
        auto *rows = new QVBoxLayout(list);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        for (const UserPtr &user : candidates) {
            auto *row = new InviteRow(m_deps.state.chats().userDisplayName(user->id, user->nameOrCompany()), list);
            row->setObjectName(QStringLiteral("group-call-invite-row"));
            // The id is copied into the handler because user is only a reference to a loop
            // element.
            connect(row, &QAbstractButton::clicked, sheet, [sheet, id = user->id] { closeEnclosingLayer(sheet, id); });
            rows->addWidget(row);
        }
        // Takes up the spare height, so a short list stays at the top.
        rows->addStretch(1);
        auto *scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->viewport()->setAutoFillBackground(false);
        scroll->setWidget(list);
        // Has to follow setWidget(), which turns the background filling of the list on.
        list->setAutoFillBackground(false); // on the sheet's own surface
        column->addWidget(scroll, 1);
    }
    const QColor background = withOpacity(VelminaColors::of(this).surface, 0.88);
    auto showing = showAdaptiveModalSheet(this, sheet, {.backgroundColor = background, .useSafeArea = true});
    const std::optional<QVariant> picked = co_await std::move(showing);
    // A sheet closed without a pick has no value, and nobody is invited.
    if (!picked || !*alive || !shown())
        co_return;
    auto inviting = m_deps.state.groupCalls().invite(picked->toString());
    const std::optional<QString> error = co_await std::move(inviting);
    if (!*alive || !shown())
        co_return;
    snack(error.value_or(l10n::tr(QStringLiteral("Приглашение отправлено"))));
}

} // namespace velmina

namespace velmina {

// The room is looked up at each call and not stored, so a renderer comes from the room that is
// current then, or is null without one. The state is held by reference and must outlive the
// returned function.
std::function<std::unique_ptr<VideoRenderer>()> groupCallRoomRenderers(AppState &state)
{
    return [&state]() -> std::unique_ptr<VideoRenderer> {
        const GroupCallRoom *room = state.groupCalls().room();
        return room ? room->createRenderer() : nullptr;
    };
}

QCoro::Task<> openGroupCallScreen(const QWidget *context, AppState &state, QString chatId, QString callId)
{
    Navigator *navigator = rootNavigatorOf(context);
    // Checked before the page is created, so no page is left without an owner.
    if (!navigator)
        co_return;
    auto *page = new GroupCallScreen({.state = state, .makeRenderer = groupCallRoomRenderers(state)}, chatId, callId);
    // Chat "7" and call "42" give the route "/group/7/call/42".
    auto pushed = navigator->push(page, QStringLiteral("/group/") + chatId + QStringLiteral("/call/") + callId);
    (void)co_await std::move(pushed);
}

} // namespace velmina

namespace velmina {

// The context is a guarded pointer because starting a call can take a while and the widget may be
// gone by then; in that case nothing is shown or opened.
QCoro::Task<> startOrEnterGroupCall(QPointer<QWidget> context, AppState &state, QString chatId)
{
    if (chatId.isEmpty())
        co_return;
    // An active call is entered as it is; a new one is started only when the chat has none.
    if (!state.groupCalls().activeCallForChat(chatId)) {
        auto starting = state.calls().startChatGroupCall(chatId);
        const std::optional<QString> error = co_await std::move(starting);
        if (!context)
            co_return;
        if (error) {
            if (OverlayHost *host = OverlayHost::of(context))
                host->showSnack(*error);
            co_return;
        }
    }
    // Read again, since starting a call returns only an error and not the call. If there is still
    // no active call, no page opens.
    const std::optional<Json> call = state.groupCalls().activeCallForChat(chatId);
    if (!context || !call)
        co_return;
    auto opening = openGroupCallScreen(context, state, chatId, idToString(field(*call, "id")));
    co_await std::move(opening);
}

} // namespace velmina
