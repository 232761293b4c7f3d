// The information page's actions: the quick-action row with its mute sheet,
// the "Действия" menu and the confirmed actions it runs. Every step after a
// wait asks whether the page is still there; hiding, leaving and deleting
// also ask whether the page is still the top of its navigator, so a user
// who moved on meanwhile is neither told nor taken anywhere. An action that
// asks first notes the account before its dialog opens: the answer to a
// dialog left open over an account switch acts on no chat of the other
// account that has the same id.

#include "ui/chat_info/chat_info_screen.h"
#include "theme/media_settings.h"
#include "ui/group_call/group_call_screen.h"
#include "ui/broadcasts/broadcast_start_sheet.h"
#include "ui/broadcasts/broadcast_screen.h"
#include "ui/chat_info/chat_media_screen.h"

#include "l10n/tr.h"
#include "ui/chat_look/chat_theme_picker_sheet.h"
#include "models/channel_broadcast.h"
#include "services/call_services.h"
#include "state/app_state.h"
#include "state/broadcasts/broadcasts_state.h"
#include "state/calls/calls_state.h"
#include "state/chat_actions/chat_actions.h"
#include "state/chats/chats_state.h"
#include "state/contacts/contacts_state.h"
#include "state/wait_guard.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "ui/chat_info/chat_info_rules.h"
#include "ui/chat_info/chat_info_values.h"
#include "ui/gifts/gift_pages.h"
#include "ui/layout/adaptive_layout.h"
#include "ui/layout/chat_open_requests.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/auto_delete_timer_sheet.h"
#include "ui/widgets/profile_action_button.h"
#include "ui/widgets/velmina_action_menu.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {
namespace {

// A code point means something only together with the icon set it is looked up in, so the helper
// call and the number have to be changed as a pair.
VelminaIcon quickCallGlyph() { return hugeIcon(0xF7A2); }
VelminaIcon quickVideoGlyph() { return hugeIcon(0xF2C0); }
VelminaIcon quickBroadcastGlyph() { return hugeIcon(0xF7A8); }
VelminaIcon quickMediaGlyph() { return hugeIcon(0xF4C0); }
VelminaIcon quickChatGlyph() { return iconly(0xE922); }
VelminaIcon quickBellGlyph() { return hugeIcon(0xF7AA); }
VelminaIcon quickBellOffGlyph() { return hugeIcon(0xF7AB); }
VelminaIcon muteForGlyph() { return hugeIcon(0xF2F0); }

// A row of the mute sheet: the icon and the duration; a click closes the
// sheet with its minutes.
class MuteChoiceRow : public QAbstractButton {
public:
    // A choice with more than 0 minutes gets the timed glyph; 0 or a negative number gets the
    // crossed bell, so that entry must carry no positive duration.
    MuteChoiceRow(const MuteChoice &choice, QWidget *parent = nullptr)
        : QAbstractButton(parent)
        , m_icon(choice.minutes > 0 ? muteForGlyph() : quickBellOffGlyph())
    {
        setText(choice.label);
        setAccessibleName(choice.label);
        // The minutes make the name distinct per duration: a choice of 60 becomes
        // "mute-choice-60".
        setObjectName(QStringLiteral("mute-choice-%1").arg(choice.minutes));
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(52);
        // The minutes are copied into the handler because the choice is only a reference into the
        // list the sheet was built from, which may be gone by the time of the click. The number
        // closes the sheet and comes back in toggleMute as the chosen value.
        connect(this, &QAbstractButton::clicked, this, [this, minutes = choice.minutes] { closeEnclosingLayer(this, minutes); });
    }
    // The row is at least 52 high and grows with the font: a font height of 20 gives 48 and so
    // stays at 52, while 30 gives 58.
    QSize sizeHint() const override { return {280, std::max(52, fontMetrics().height() + 28)}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Colours and text style are looked up on each paint rather than stored, so a repaint
        // after a theme change uses the new ones.
        const VelminaColors &c = VelminaColors::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Pressed wins over hovered: a pressed row gets the 0.12 tint even though the pointer is
        // usually over it as well.
        if (isDown() || underMouse()) {
            QColor tint = c.accent;
            tint.setAlphaF(isDown() ? 0.12 : 0.06);
            painter.fillRect(rect(), tint);
        }
        // The 24-pixel icon is centred vertically: in a row 52 high its top is at (52 - 24) / 2 =
        // 14.
        VelminaIcons::paint(painter, QRectF(20, (height() - 24) / 2.0, 24, 24), m_icon, c.accent);
        TextStyle style = themeOf(this).textTheme.bodyLarge;
        style.size = 16;
        painter.setFont(style.font(textScaleOf(this)));
        painter.setPen(c.textMain);
        // The text starts at 60, which is the icon's 20 inset, its 24 width and a gap of 16.
        // Taking 76 off the width leaves 16 free on the right: a row 280 wide gives the text 204,
        // from 60 to 264.
        painter.drawText(QRect(60, 0, width() - 76, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    VelminaIcon m_icon;
};

// Builds the sheet without a parent, for toggleMute to hand to the overlay host. The sheet reports
// nothing itself: a row closes the layer around it with its minutes, so the rows work only inside
// such a layer.
QWidget *muteSheet()
{
    auto *sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("mute-sheet"));
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 4, 0, 8);
    column->setSpacing(0);
    QLabel *heading = plainLabel(l10n::tr(QStringLiteral("Отключить уведомления")));
    heading->setContentsMargins(20, 0, 20, 8);
    applyTextStyle(heading, [](const QWidget *w) {
        TextStyle style = themeOf(w).textTheme.bodyLarge;
        style.size = 18;
        style.weight = 700;
        style.color = VelminaColors::of(w).textMain;
        return style;
    });
    column->addWidget(heading);
    for (const MuteChoice &choice : muteChoices())
        column->addWidget(new MuteChoiceRow(choice));
    return sheet;
}

// Looks the peer up by walking the contact book. An empty id is never a contact, and null entries
// in the book are skipped. The answer also decides whether the menu's contact entry adds or
// removes.
bool peerIsContact(AppState &state, const QString &peer)
{
    if (peer.isEmpty())
        return false;
    for (const UserPtr &user : state.chats().contactBookUsers())
        if (user && user->id == peer)
            return true;
    return false;
}

} // namespace

// ---- quick actions ---------------------------------------------------------------

QWidget *ChatInfoScreen::buildQuickActions()
{
    AppState &state = m_deps.state;
    // Null when the chat is not in the user's list. The row then falls back to the same choice of
    // actions as the notes chat, and the bell, if offered, counts the chat as not muted.
    const ChatPtr listed = state.chats().chatById(m_chatId);
    const bool blocked = isBlocked();
    const VelminaColors &c = VelminaColors::of(this);
    const QString kind = type();
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("chat-info-quick-actions"));
    row->setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // For a blocked peer the button is still built, but with an empty function in place of its
    // action, so the row keeps its layout.
    const auto unlessBlocked = [blocked](std::function<void()> action) {
        return blocked ? std::function<void()>() : std::move(action);
    };
    // quickActionsFor decides which buttons appear and in what order; the switch below only turns
    // each one into a widget.
    for (const ChatQuickAction action : quickActionsFor(kind, isNotes() || !listed)) {
        ProfileActionButton *button = nullptr;
        switch (action) {
        case ChatQuickAction::call:
        case ChatQuickAction::video: {
            // Both call buttons share this branch. In a group either one opens the same group
            // call. Elsewhere the tap exists only when the peer is not blocked, the details have
            // loaded and the calls state allows a call; otherwise it stays empty. The kind is
            // passed on as "video" or "audio".
            const bool video = action == ChatQuickAction::video;
            std::function<void()> tap;
            if (kind == u"group")
                tap = unlessBlocked([this] { openGroupCall(); });
            else if (!blocked && m_chat && state.calls().canCallChat(*m_chat))
                tap = [this, video] { spawnDetached(startCall(video ? QStringLiteral("video") : QStringLiteral("audio"))); };
            button = new ProfileActionButton(video ? quickVideoGlyph() : quickCallGlyph(),
                                             video ? l10n::tr(QStringLiteral("Видео")) : l10n::tr(QStringLiteral("Звонок")),
                                             std::move(tap), c.accent);
            button->setObjectName(video ? QStringLiteral("quick-action-video") : QStringLiteral("quick-action-call"));
            break;
        }
        case ChatQuickAction::broadcast:
            button = new ProfileActionButton(quickBroadcastGlyph(), l10n::tr(QStringLiteral("Эфир")),
                                             unlessBlocked([this] { spawnDetached(openBroadcast()); }), c.danger());
            button->setObjectName(QStringLiteral("quick-action-broadcast"));
            break;
        case ChatQuickAction::media:
            // The shared media page is not built yet: its named stand-in.
            button = new ProfileActionButton(quickMediaGlyph(), l10n::tr(QStringLiteral("Медиа")),
                                             unlessBlocked([this] { openChatMediaScreen(this, m_deps.state, m_chatId, displayName()); }),
                                             c.success());
            button->setObjectName(QStringLiteral("quick-action-media"));
            break;
        case ChatQuickAction::backToChat:
            button = new ProfileActionButton(quickChatGlyph(), l10n::tr(QStringLiteral("В чат")),
                                             unlessBlocked([this] { closeToChat(); }), c.danger());
            button->setObjectName(QStringLiteral("quick-action-chat"));
            break;
        case ChatQuickAction::notifications: {
            const bool muted = listed && listed->isMuted;
            std::function<void()> tap;
            // While a change is on its way the button is built without a tap, so a second press
            // cannot start another one. The handler captures the muted state this button was drawn
            // with, so a tap does what its label offered.
            if (!m_muteBusy)
                tap = [this, muted] { spawnDetached(toggleMute(muted)); };
            button = new ProfileActionButton(muted ? quickBellOffGlyph() : quickBellGlyph(),
                                             muted ? l10n::tr(QStringLiteral("Без звука")) : l10n::tr(QStringLiteral("Уведомления")),
                                             std::move(tap), c.danger());
            button->setObjectName(QStringLiteral("quick-action-mute"));
            // A toggle for assistive technology, on while notifications are.
            button->setCheckable(true);
            // Checked is the opposite of muted: a chat without sound shows an unchecked toggle.
            // The separate property carries the muted state itself.
            button->setChecked(!muted);
            button->setProperty("muted", muted);
            break;
        }
        }
        // Equal stretch factors share the width evenly, however many actions the chat offers.
        layout->addWidget(button, 1);
    }
    return row;
}

// The argument is the state before the tap: true unmutes at once, false first asks for a duration.
// The busy flag is raised only once there is something to send, so closing the sheet without a
// choice needs no clean-up.
QCoro::Task<> ChatInfoScreen::toggleMute(bool muted)
{
    if (m_muteBusy)
        co_return;
    // The coroutine keeps its own reference to the flag. After a wait the page may be deleted, and
    // then reading a member through this would be invalid, while the shared flag can still be
    // read.
    const std::shared_ptr<bool> alive = m_alive;
    AppState &state = m_deps.state;
    // Created before the sheet opens, so the guard holds the account the user was looking at. Its
    // waitFor throws StaleAnswer when the page is gone or the account has changed, which ends the
    // operation without reaching the lines after the wait.
    const WaitGuard noted = WaitGuard(state).whileWanted([alive] { return *alive; });
    std::optional<int> minutes;
    if (!muted) {
        OverlayHost *host = OverlayHost::of(this);
        if (!host)
            co_return;
        auto choosing = host->showSheet(muteSheet(), {.showDragHandle = true});
        const std::optional<QVariant> chosen = co_await noted.waitFor(std::move(choosing));
        // No value means the sheet was closed without a choice. That differs from a choice of 0
        // minutes, which does hold a value and goes on.
        if (!chosen)
            co_return;
        minutes = chosen->toInt();
    }
    // Set before the rebuild, because buildQuickActions reads the flag to decide whether the bell
    // gets a tap.
    m_muteBusy = true;
    rebuild();
    std::optional<QString> error;
    bool failed = false;
    try {
        // Only the branch taken is evaluated, so minutes is read just when muting, where the sheet
        // has already filled it.
        auto changing = muted ? state.chatActions().unmuteChat(m_chatId) : state.chatActions().muteChat(m_chatId, *minutes);
        error = co_await noted.waitFor(std::move(changing));
    } catch (const StaleAnswer &) {
        // Gone, or another account's page now: nothing is said.
        if (*alive) {
            // The page can still be alive here, after an account switch, so the flag has to be
            // lowered or the bell would stay without a tap. With the page gone no member may be
            // touched.
            m_muteBusy = false;
            rebuild();
        }
        throw;
    } catch (...) {
        // Any other exception is only noted here, so that it goes through the same clean-up and
        // the same message as an error text returned by the operation.
        failed = true;
    }
    // Lowered before the rebuild: in the other order the new row would again be built with a bell
    // that does nothing.
    m_muteBusy = false;
    rebuild();
    // The operation's own text is not shown: one sentence for every failure.
    if (error || failed)
        snack(l10n::tr(QStringLiteral("Не удалось изменить уведомления. Попробуйте ещё раз.")));
    else
        snack(muted ? l10n::tr(QStringLiteral("Уведомления включены")) : l10n::tr(QStringLiteral("Уведомления выключены")));
}

// The kind is taken by value so that the coroutine holds its own copy throughout the wait. Success
// shows nothing here; only an error text is put in front of the user.
QCoro::Task<> ChatInfoScreen::startCall(QString kind)
{
    const std::shared_ptr<bool> alive = m_alive;
    auto calling = m_deps.state.calls().startCall(m_chatId, kind);
    const std::optional<QString> error = co_await std::move(calling);
    if (*alive && error)
        snack(*error);
}

void ChatInfoScreen::openGroupCall()
{
    // The page is passed as a QPointer, which turns null if the page is deleted while the call is
    // being started or entered.
    spawnDetached(startOrEnterGroupCall(QPointer<QWidget>(this), m_deps.state, m_chatId));
}

// Tries the cheapest source first: a live broadcast the state already knows, then a request for
// this chat, then, for those who may start one, the set-up sheet. Whichever step finds it, the
// broadcast is read from the channel broadcasts state, and its id opens the screen.
QCoro::Task<> ChatInfoScreen::openBroadcast()
{
    const std::shared_ptr<bool> alive = m_alive;
    AppState &state = m_deps.state;
    std::optional<ChannelBroadcast> live = state.channelBroadcasts().liveBroadcastForChat(m_chatId);
    if (!live) {
        auto asking = state.broadcasts().broadcastForChat(m_chatId);
        // The awaited result is not used directly; the lookup is repeated afterwards to see
        // whether a live broadcast is known now.
        co_await std::move(asking);
        if (!*alive)
            co_return;
        live = state.channelBroadcasts().liveBroadcastForChat(m_chatId);
    }
    if (!live) {
        const ChatPtr listed = state.chats().chatById(m_chatId);
        // A chat missing from the list counts as one the user cannot administer, so such a user is
        // told that nothing has started instead of being offered the set-up.
        if (!listed || !state.chats().isChatOwnerOrAdmin(listed.get())) {
            snack(l10n::tr(QStringLiteral("Эфир ещё не начат")));
            co_return;
        }
        // The owner or an administrator picks the title and mode first.
        auto setting = setUpChannelBroadcast(this, state, m_chatId, state.chats().chatTitle(listed.get()));
        const bool started = co_await std::move(setting);
        if (!*alive || !started)
            co_return;
        live = state.channelBroadcasts().liveBroadcastForChat(m_chatId);
        // Even after a successful set-up the state may hold no live broadcast, and without one
        // there is no id to open.
        if (!live)
            co_return;
    }
    auto opening = openChannelBroadcastScreen(this, state, m_chatId, live->id);
    co_await std::move(opening);
}

void ChatInfoScreen::closeToChat()
{
    Navigator *navigator = Navigator::of(this);
    // Goes back only when this page's own route is on top, so a late tap cannot close a page
    // opened over it. The lambda takes the navigator as a parameter on purpose: a coroutine keeps
    // its parameters, while captures would die with the temporary lambda.
    if (navigator && navigator->top() == navigator->routePageOf(this))
        spawnDetached([](Navigator *n) -> QCoro::Task<> { (void)co_await n->maybePop(); }(navigator));
}

// ---- the actions menu ----------------------------------------------------------------

ChatActionFacts ChatInfoScreen::actionFacts() const
{
    // Collects what the menu entries depend on. The peer fields are filled for private chats only,
    // and the roles and membership only once the details are loaded; until then they keep their
    // defaults.
    AppState &state = m_deps.state;
    const QString me = state.currentUserId();
    ChatActionFacts facts;
    facts.type = type();
    facts.localNotes = isNotes();
    if (facts.type == u"private") {
        if (const std::optional<Json> peer = peerMap()) {
            // The id has to be set before the contact and block checks below. Without a peer map
            // it stays empty, and both checks then give false.
            facts.peerId = peerId();
            facts.peerIsBot = isBotParticipant(*peer);
        }
        facts.isContact = peerIsContact(state, facts.peerId);
        facts.isBlocked = !facts.peerId.isEmpty() && state.contacts().isBlocked(facts.peerId);
    }
    if (m_chat) {
        facts.isAdmin = isChatAdminMap(*m_chat, me);
        facts.isOwner = isChatOwnerMap(*m_chat, me);
        facts.isMember = state.chats().isChatMember(*m_chat);
    }
    if (const std::optional<VelminaActionSheetItem> item = autoDeleteToolItem(state, m_chatId))
        facts.autoDeleteSubtitle = item->subtitle;
    return facts;
}

QList<VelminaActionSheetItem> ChatInfoScreen::actionMenuItems() const
{
    // Built from the current facts on each call, so the menu reflects roles, contact and block
    // state at the moment it is opened.
    const VelminaColors &c = VelminaColors::of(this);
    return chatActionMenuItems(actionFacts(), {.accent = c.accent, .danger = c.danger(), .success = c.success(),
                                               .error = themeOf(this).scheme.error});
}

QCoro::Task<> ChatInfoScreen::showActionsMenu()
{
    // While details are loading the role facts would be missing or out of date, so the menu does
    // not open at all.
    if (m_loading)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    auto choosing = showActionMenuBelow(m_actionsButton, actionMenuItems());
    const std::optional<QString> chosen = co_await std::move(choosing);
    if (!*alive || !chosen)
        co_return;
    co_await runAction(*chosen);
}

// One confirmed action as data, so that runConfirmed can treat clearing, hiding, leaving and
// deleting alike. The operation gives back an error text, or no value on success; the success text
// is shown in the second case.
struct ChatInfoScreen::Confirmed {
    VelminaConfirmation question;
    std::function<QCoro::Task<std::optional<QString>>(ChatActions &, QString)> operation;
    QString success;
    // Hiding, leaving and deleting: nothing follows once the user moved on.
    bool checksRoute = false;
    // Leaving: the chat under the page goes too.
    bool leaves = false;
};

// Maps the value of the chosen menu entry to its action. The strings must match those
// chatActionMenuItems puts in its entries; an unknown value falls through and does nothing.
QCoro::Task<> ChatInfoScreen::runAction(QString value)
{
    const QString kind = type();
    // Shared shape of the questions below: the same cancel label and the destructive look, with
    // only the title, message and proceed label differing.
    const auto confirmed = [](QString title, QString message, QString proceed) {
        return VelminaConfirmation{.title = std::move(title),
                                   .message = std::move(message),
                                   .cancel = l10n::tr(QStringLiteral("Отмена")),
                                   .proceed = std::move(proceed),
                                   .destructive = true};
    };
    if (value == u"auto_delete") {
        co_await showAutoDeleteTimerSheet(this, m_deps.state, m_chatId);
    } else if (value == u"group_gifts") {
        openGroupGifts(this, m_chatId);
    } else if (value == u"gift") {
        openPersonGifts(this, GiftPerson{peerId(), displayName(), std::nullopt});
    } else if (value == u"theme") {
        showChatThemePicker(this, m_deps.state, m_chatId, m_deps.files);
    } else if (value == u"contact") {
        // The facts are read again after the menu has closed, so whether to add or remove follows
        // the contact book as it is now. The id and the direction come from one snapshot and
        // therefore agree.
        const ChatActionFacts facts = actionFacts();
        co_await setContact(facts.peerId, !facts.isContact);
    } else if (value == u"block") {
        co_await toggleBlock(actionFacts().peerId);
    } else if (value == u"clear_self") {
        // Without the route check the outcome is told even when another page covers this one. On
        // success with this page on top, runConfirmed also closes it.
        co_await runConfirmed({.question = confirmed(l10n::tr(QStringLiteral("Очистить историю?")),
                                                     l10n::tr(QStringLiteral("Сообщения перестанут отображаться у вас.")),
                                                     l10n::tr(QStringLiteral("Очистить"))),
                               .operation = [](ChatActions &a, QString id) { return a.clearHistory(std::move(id)); },
                               .success = l10n::tr(QStringLiteral("История очищена"))});
    } else if (value == u"hide") {
        co_await runConfirmed({.question = confirmed(l10n::tr(QStringLiteral("Скрыть чат?")),
                                                     l10n::tr(QStringLiteral("Чат исчезнет из списка. Новые сообщения снова покажут его.")),
                                                     l10n::tr(QStringLiteral("Скрыть"))),
                               .operation = [](ChatActions &a, QString id) { return a.deleteChatForMe(std::move(id)); },
                               .success = l10n::tr(QStringLiteral("Чат скрыт")),
                               .checksRoute = true});
    } else if (value == u"leave") {
        // Only a channel gets the subscriber wording; any other kind that offers leaving gets the
        // group texts, with the warning about the last participant.
        const bool channel = kind == u"channel";
        co_await runConfirmed(
            {.question = confirmed(leaveChatLabel(kind),
                                   channel ? l10n::tr(QStringLiteral("Вы перестанете быть подписчиком канала."))
                                           : l10n::tr(QStringLiteral("Вы покинете группу. Если вы единственный участник, чат будет удалён.")),
                                   l10n::tr(QStringLiteral("Выйти"))),
             .operation = [](ChatActions &a, QString id) { return a.leaveChatSafe(std::move(id)); },
             .success = channel ? l10n::tr(QStringLiteral("Вы покинули канал")) : l10n::tr(QStringLiteral("Вы вышли из группы")),
             .checksRoute = true,
             .leaves = true});
    } else if (value == u"clear_all") {
        co_await runConfirmed(
            {.question = confirmed(l10n::tr(QStringLiteral("Очистить историю у всех?")),
                                   l10n::tr(QStringLiteral("Все сообщения будут удалены у каждого участника. Сам чат останется. Отменить нельзя.")),
                                   l10n::tr(QStringLiteral("Очистить у всех"))),
             .operation = [](ChatActions &a, QString id) { return a.confirmClearHistory(std::move(id)); },
             .success = l10n::tr(QStringLiteral("История очищена у всех"))});
    } else if (value == u"delete") {
        co_await runConfirmed({.question = confirmed(l10n::tr(QStringLiteral("Удалить для всех?")),
                                                     l10n::tr(QStringLiteral("Чат и все сообщения будут удалены у всех участников.")),
                                                     l10n::tr(QStringLiteral("Удалить"))),
                               .operation = [](ChatActions &a, QString id) { return a.deleteChatForEveryone(std::move(id)); },
                               .success = l10n::tr(QStringLiteral("Чат удалён")),
                               .checksRoute = true});
    }
}

QCoro::Task<> ChatInfoScreen::runConfirmed(Confirmed action)
{
    // The order is membership check, question, operation, message, then closing. A stale wait
    // throws out of the coroutine, so the lines after each wait run only for a page that still
    // exists under the same account.
    const std::shared_ptr<bool> alive = m_alive;
    AppState &state = m_deps.state;
    // Leaving a chat the user is no longer in asks nothing and does nothing.
    if (action.leaves && !(m_chat && state.chats().isChatMember(*m_chat)))
        co_return;
    // Noted before the dialog: the page's chat id belongs to this account.
    const WaitGuard noted = WaitGuard(state).whileWanted([alive] { return *alive; });
    auto asking = confirmWithVelminaDialog(this, action.question);
    const bool proceed = co_await noted.waitFor(std::move(asking));
    if (!proceed)
        co_return;
    // Looked up before the operation starts and held as QPointers, since either may be destroyed
    // during the wait. The route is the page the navigator holds for this widget, which is what
    // top() has to be compared with.
    const QPointer<Navigator> navigator = Navigator::of(this);
    const QPointer<QWidget> route = navigator ? navigator->routePageOf(this) : nullptr;
    auto running = action.operation(state.chatActions(), m_chatId);
    const std::optional<QString> error = co_await noted.waitFor(std::move(running));
    const bool onTop = navigator && route && navigator->top() == route;
    // With the route check on, an error is dropped as silently as a success once the user has
    // moved on.
    if (action.checksRoute && !onTop)
        co_return;
    // The operation's own error text is shown here; the success text stands in only when there is
    // none.
    snack(error.value_or(action.success));
    // The page closes only from the top: a page the user opened over it
    // meanwhile is never the one that goes.
    if (error || !onTop)
        co_return;
    // Finds the page's place in the stack. With the list at 0, the chat at 1 and this page at 2,
    // index is 2 and the page below is the chat. An index of 0 or -1 leaves no page below.
    int index = -1;
    for (int i = 0; i < navigator->depth(); ++i)
        if (navigator->pageAt(i) == route)
            index = i;
    const QPointer<QWidget> below = index > 0 ? navigator->pageAt(index - 1) : nullptr;
    // Fetched before the pop, because closing may delete this page and a lookup through it would
    // then be invalid.
    const QPointer<ChatOpenRequests> requests = ChatOpenRequests::of(this);
    // From here on only locals are used. Leaving from a stack of list, chat and this page pops
    // twice and ends at the list. From list and this page alone, the depth is 1 after the first
    // pop, so the list page stays and the workspace is asked to show the chat list.
    navigator->pop();
    if (!action.leaves)
        co_return;
    // The chat the page was opened from shows a chat the user has left: a
    // page under it goes back too; on a wide window, where the page covered
    // the open chat beside the list, the workspace closes that chat.
    if (navigator && below && navigator->top() == below && navigator->depth() > 1)
        navigator->pop();
    else if (requests && index == 1 && navigator && navigator->depth() == 1)
        requests->requestChatList();
}

QCoro::Task<> ChatInfoScreen::setContact(QString peerId, bool add)
{
    // The id is empty when the chat has no known peer, so there is nobody to add or remove.
    if (peerId.isEmpty())
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    AppState &state = m_deps.state;
    // Noted before the dialog: the peer is this account's contact.
    const WaitGuard noted = WaitGuard(state).whileWanted([alive] { return *alive; });
    // Only removal asks first; adding goes straight to the request.
    if (!add) {
        auto asking = confirmWithVelminaDialog(
            this, {.title = l10n::tr(QStringLiteral("Удалить из контактов?")),
                   .message = l10n::tr(QStringLiteral("Пользователь останется в списке чатов, но будет удалён из «Контакты».")),
                   .cancel = l10n::tr(QStringLiteral("Отмена")),
                   .proceed = l10n::tr(QStringLiteral("Удалить")),
                   .destructive = true});
        const bool proceed = co_await noted.waitFor(std::move(asking));
        if (!proceed)
            co_return;
    }
    // The conditional evaluates one side only, so exactly one of the two requests is started.
    auto changing = add ? state.contacts().addContact(peerId) : state.contacts().removeContact(peerId);
    const std::optional<QString> error = co_await noted.waitFor(std::move(changing));
    if (!error) {
        // Contacts are reloaded before the rebuild so that the page is not redrawn from the old
        // list. After an error nothing is reloaded, and only the error text is shown.
        auto reloading = state.contacts().refreshContacts(true);
        co_await noted.waitFor(std::move(reloading));
        rebuild();
    }
    snack(error.value_or(add ? l10n::tr(QStringLiteral("Добавлено в контакты")) : l10n::tr(QStringLiteral("Удалено из контактов"))));
}

// Sends a single toggle with no question first. The direction is not known here, which is why the
// success text says only that the status was updated.
QCoro::Task<> ChatInfoScreen::toggleBlock(QString peerId)
{
    if (peerId.isEmpty())
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    auto toggling = m_deps.state.contacts().toggleBlockUser(peerId);
    const std::optional<QString> error = co_await std::move(toggling);
    // The message needs a living page, so the shared flag is checked before any use of this.
    if (*alive)
        snack(error.value_or(l10n::tr(QStringLiteral("Статус блокировки обновлён"))));
}

} // namespace velmina
