/*
 * Lets the user pick one chat to forward messages to and add a comment. ForwardPickerServices
 * wraps the application state in callbacks, ForwardPickerState keeps the search, the choice and
 * the comment on top of them, and ForwardChatPicker draws that state. User actions go to the
 * state, which emits changed(), and the view then rebuilds its rows from scratch. The chat list is
 * read afresh on each query, so rights are checked again at toggle and at submit. Searching and
 * opening people are coroutines that may outlive the sheet, so they check a shared alive flag
 * after waiting.
 */
#include "ui/composer/forward_chat_picker.h"

#include "l10n/tr.h"
#include "models/user.h"
#include "state/app_state.h"
#include "state/chats/chats_state.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "ui/widgets/layout_utils.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/widget_style.h"
#include "ui/widgets/initials_avatar.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/winter/winter_theme_scope.h"
#include "utils/async.h"

#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace velmina {

namespace {

// Compared with a chat's id, while kSystem below is compared with its type.
constexpr char kNotes[] = "local_notes";
constexpr char kSystem[] = "velmina_system";

bool isNotes(const Chat &chat) { return chat.id == QLatin1String(kNotes); }

bool userAmong(const std::vector<UserPtr> &users, const QString &userId)
{
    return std::any_of(users.begin(), users.end(), [&](const UserPtr &u) { return u && u->id == userId; });
}

// A group or channel that says the user left it counts only when the state
// still knows the user as a member.
bool membershipHolds(const Chat &chat, const ForwardPickerServices &services)
{
    const bool groupLike = chat.type == QLatin1String("group") || chat.type == QLatin1String("channel");
    if (!groupLike || chat.isMember != false)
        return true;
    // With no callback to ask, a chat that reports the user as gone stays out.
    return services.isChatMember && services.isChatMember(chat);
}

} // namespace

// The callbacks and the clock hold plain pointers into the given state, so it must outlive every
// copy of the returned services, including those inside an open picker.
ForwardPickerServices ForwardPickerServices::of(AppState &state)
{
    ForwardPickerServices s;
    AppState *app = &state;
    s.currentUserId = [app] { return app->currentUserId(); };
    // Returns a copy of the list, and an empty one when the state has none, so callers can loop
    // without a null check.
    s.sortedChats = [app] {
        const ChatsState::ChatList list = app->chats().sortedChats();
        return list ? *list : std::vector<ChatPtr>();
    };
    s.isChatMember = [app](const Chat &chat) { return app->chats().isChatMember(&chat); };
    s.chatTitle = [app](const Chat &chat) { return app->chats().chatTitle(&chat); };
    s.searchGlobal = [app](QString query) { return app->chatActions().searchGlobal(std::move(query)); };
    s.openPrivateChat = [app](QString userId) { return app->chatActions().openPrivateChat(std::move(userId)); };
    s.clock = &state.clock();
    return s;
}

// Decides whether the user may publish in the chat. The notes pass before any other test; a
// channel needs the user as its owner or among its admins; other chats need just the membership.
bool forwardCanPostTo(const Chat &chat, const QString &userId, const ForwardPickerServices &services)
{
    if (isNotes(chat))
        return true;
    if (chat.type == QLatin1String(kSystem) || !membershipHolds(chat, services))
        return false;
    if (chat.type != QLatin1String("channel"))
        return true;
    // The empty id is refused first, so that a session without a user can't match an owner or
    // admin whose id is empty too.
    return !userId.isEmpty() && ((chat.owner && chat.owner->id == userId) || userAmong(chat.admins, userId));
}

// Wider than forwardCanPostTo(): a channel the user merely reads is listed here, and the view
// shows its row disabled with the reason.
bool forwardListed(const Chat &chat, const ForwardPickerServices &services)
{
    if (isNotes(chat))
        return true;
    return chat.type != QLatin1String(kSystem) && membershipHolds(chat, services);
}

QString forwardKindLabel(const Chat &chat)
{
    const QString &type = chat.type;
    if (isNotes(chat) || type == QLatin1String("local_notes"))
        return l10n::tr(QStringLiteral("Личное"));
    if (type == QLatin1String("group"))
        return l10n::tr(QStringLiteral("Группа"));
    if (type == QLatin1String("channel"))
        return l10n::tr(QStringLiteral("Канал"));
    if (type == QLatin1String("bot") || type == QLatin1String("velmina_ai") || type == QLatin1String(kSystem))
        return l10n::tr(QStringLiteral("Бот"));
    // Any type not named above, "private" among them, is labelled as a private chat.
    return l10n::tr(QStringLiteral("Личный чат"));
}

QString forwardCountWord(int count)
{
    if (count == 1)
        return l10n::tr(QStringLiteral("сообщение"));
    if (count >= 2 && count <= 4)
        return l10n::tr(QStringLiteral("сообщения"));
    return l10n::tr(QStringLiteral("сообщений"));
}

QString forwardPickerSubtitle(int count)
{
    // Whole phrases: the word alone reads differently in other languages.
    const QString n = QString::number(count);
    if (count == 1)
        return l10n::trFormat(QStringLiteral("{0} сообщение · один получатель"), {n});
    if (count >= 2 && count <= 4)
        return l10n::trFormat(QStringLiteral("{0} сообщения · один получатель"), {n});
    return l10n::trFormat(QStringLiteral("{0} сообщений · один получатель"), {n});
}

// ---- ForwardPickerState -------------------------------------------------------

ForwardPickerState::ForwardPickerState(ForwardPickerServices services, QString sourceChatId, int messageCount,
                                       QObject *parent)
    : QObject(parent), m_services(std::move(services)), m_source(std::move(sourceChatId)), m_count(messageCount)
{
    // The account is fixed at construction. An empty id leaves m_accountId unset, which
    // accountChanged() later treats as equal to an empty current id.
    const QString me = m_services.currentUserId ? m_services.currentUserId() : QString();
    if (!me.isEmpty())
        m_accountId = me;
}

ForwardPickerState::~ForwardPickerState()
{
    *m_alive = false;
    // Drops a search that is still waiting for its delay. Coroutines already running hold their
    // own reference to the flag cleared above and stop at their next check.
    m_searchDebounce.reset();
}

// Signing out counts as a change as well: the id becomes empty and no longer equals the one
// remembered.
bool ForwardPickerState::accountChanged() const
{
    const QString me = m_services.currentUserId ? m_services.currentUserId() : QString();
    return me != m_accountId.value_or(QString());
}

// The base list for display, pruning and recipients. It is empty once the account has changed,
// which empties the view and, through prune(), the choice.
std::vector<ChatPtr> ForwardPickerState::keptChats() const
{
    if (accountChanged() || !m_services.sortedChats)
        return {};
    std::vector<ChatPtr> kept;
    for (const ChatPtr &chat : m_services.sortedChats())
        if (chat && forwardListed(*chat, m_services))
            kept.push_back(chat);
    const auto source = std::find_if(kept.begin(), kept.end(), [&](const ChatPtr &c) { return c->id == m_source; });
    if (source != kept.end() && source != kept.begin())
        std::rotate(kept.begin(), source, source + 1);
    return kept;
}

// The search narrows just what is displayed. recipients() reads keptChats() instead, so a chosen
// chat stays chosen when the query hides its row.
std::vector<ChatPtr> ForwardPickerState::shownChats() const
{
    const QString query = m_search.trimmed().toLower();
    std::vector<ChatPtr> shown;
    for (const ChatPtr &chat : keptChats())
        if (chatMatchesSearch(*chat, query, m_accountId))
            shown.push_back(chat);
    return shown;
}

bool ForwardPickerState::canPostTo(const Chat &chat) const
{
    return forwardCanPostTo(chat, m_accountId.value_or(QString()), m_services);
}

bool ForwardPickerState::isAllowed(const Chat &chat) const
{
    // Rights are judged by the id remembered at construction, so under another account the answer
    // would be about the wrong user.
    if (accountChanged())
        return false;
    if (chat.type == QLatin1String(kSystem) && !isNotes(chat))
        return false;
    return canPostTo(chat);
}

// Removes choices that are no longer listed or open for posting. It emits nothing, because the
// view calls it while handling changed() and a signal here would start another rebuild.
void ForwardPickerState::prune()
{
    QSet<QString> eligible;
    for (const ChatPtr &chat : keptChats())
        if (canPostTo(*chat))
            eligible.insert(chat->id);
    m_selected.intersect(eligible);
}

// Follows the order of the chat list rather than that of the set, which has none.
std::vector<ChatPtr> ForwardPickerState::recipients() const
{
    std::vector<ChatPtr> out;
    for (const ChatPtr &chat : keptChats())
        if (m_selected.contains(chat->id))
            out.push_back(chat);
    return out;
}

QString ForwardPickerState::titleOf(const Chat &chat) const
{
    return m_services.chatTitle ? m_services.chatTitle(chat) : chat.displayTitle(m_accountId);
}

// Turns false for good once submit() has succeeded. Until then the view's own condition decides,
// if one was set.
bool ForwardPickerState::canAct() const { return !m_submitted && (!m_canActView || m_canActView()); }

void ForwardPickerState::onSearchChanged(const QString &text)
{
    m_search = text;
    // Each keystroke drops the waiting search, so one starts only after a pause of kSearchDelay.
    m_searchDebounce.reset();
    const QString query = text.trimmed();
    // People are searched from two characters on. A single letter filters the local chats and
    // clears what an earlier people search left.
    if (query.size() >= 2 && m_services.clock) {
        const std::weak_ptr<bool> alive = m_alive;
        m_searchDebounce = m_services.clock->singleShot(kSearchDelay, [this, alive, query] {
            if (alive.lock())
                spawnDetached(searchPeople(query));
        });
    } else if (!m_people.empty() || m_peopleLoading) {
        m_people.clear();
        m_peopleLoading = false;
    }
    // Emitted at once, without waiting for the people search, because the local chat list already
    // depends on the new text.
    Q_EMIT changed();
}

// Asks the server for people and keeps those the user has no private chat with. Earlier results
// stay in place while it runs, so the list doesn't blink between queries.
QCoro::Task<> ForwardPickerState::searchPeople(QString query)
{
    const std::shared_ptr<bool> alive = m_alive;
    // Numbers the searches. If a second one starts while the first is waiting, the first finds a
    // higher number on return and leaves the results and the loading mark to the second.
    const int seq = ++m_peopleSearchSeq;
    m_peopleLoading = true;
    Q_EMIT changed();
    // Shared with the inner task, which may still write its answer after the time limit has passed
    // and this coroutine has ended. The inner lambda takes parameters instead of captures for a
    // like reason: parameters are kept in the coroutine's own frame, captures would go with the
    // temporary lambda.
    auto answer = std::make_shared<std::optional<Json>>();
    const WaitResult waited = co_await waitAtMost(
        *m_services.clock, kSearchLimit,
        [](std::function<QCoro::Task<Json>(QString)> search, QString q,
           std::shared_ptr<std::optional<Json>> into) -> QCoro::Task<> { *into = co_await search(std::move(q)); }(
            m_services.searchGlobal, query, answer));
    // A newer search, a gone sheet or another query leave this one's answer.
    if (!*alive || seq != m_peopleSearchSeq)
        co_return;
    // The text may have changed without a newer search having started yet, for instance when it
    // was cut to one letter. Such an answer is dropped and only the loading mark is cleared.
    if (waited.completed() && *answer && m_search.trimmed() == query) {
        const QString me = m_accountId.value_or(QString());
        // Partners of existing private chats are collected so that a person isn't offered twice,
        // once as a chat and once as a search result.
        QSet<QString> peers;
        for (const ChatPtr &chat : m_services.sortedChats ? m_services.sortedChats() : std::vector<ChatPtr>())
            if (chat && chat->type == QLatin1String("private"))
                for (const UserPtr &user : chat->participants)
                    if (user && user->id != me)
                        peers.insert(user->id);
        std::vector<Json> people;
        if (const Json *users = readArray(**answer, {"users"}))
            for (const Json &user : *users) {
                if (!user.is_object())
                    continue;
                const QString id = idToString(field(user, {"_id", "id"}));
                if (id.isEmpty() || id == me || peers.contains(id))
                    continue;
                people.push_back(user);
                // The cap counts accepted people, so entries skipped above don't use up places.
                if (int(people.size()) == kPeopleCap)
                    break;
            }
        m_people = std::move(people);
    } else if (!waited.completed()) {
        // After a timeout the earlier results go too, as they belong to an older query.
        m_people.clear();
    }
    m_peopleLoading = false;
    Q_EMIT changed();
}

// Opens a private chat with a found person and makes it the choice. The user is taken by value,
// since m_people may be replaced during the wait.
QCoro::Task<> ForwardPickerState::openPerson(Json user)
{
    const QString id = idToString(field(user, {"_id", "id"}));
    // One person is opened at a time: while m_openingUserId is set, further clicks return here.
    // The same id makes the view draw that row as busy.
    if (id.isEmpty() || m_openingUserId || !canAct() || !m_services.openPrivateChat)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    m_openingUserId = id;
    Q_EMIT changed();
    OpenChatResult result;
    try {
        result = co_await m_services.openPrivateChat(id);
    } catch (const WaitCancelled &) {
        // Cancellation is passed on to whoever waits. Any other exception becomes an empty result
        // and ends in the error message below.
        throw;
    } catch (...) {
        result = {};
    }
    // The sheet may have been closed during the wait, and then no member may be touched, not even
    // to reset the busy mark.
    if (!*alive)
        co_return;
    m_openingUserId.reset();
    if (result.chatId && !result.chatId->isEmpty()) {
        // Replaces any earlier choice. The rebuild that changed() causes runs prune(), so the chat
        // has to be in the sorted list by then to remain chosen.
        m_selected = {*result.chatId};
        m_search.clear();
        // The old query may still be waiting for its delay and would bring people back into the
        // cleared search.
        m_searchDebounce.reset();
        m_people.clear();
        m_peopleLoading = false;
        // The view empties its field with signals blocked, so the state has to be cleared here and
        // not through onSearchChanged().
        Q_EMIT searchCleared();
    } else {
        Q_EMIT snack(result.error.value_or(l10n::tr(QStringLiteral("Не удалось открыть чат"))));
    }
    Q_EMIT changed();
}

void ForwardPickerState::setComment(const QString &text) { m_comment = text.left(kCommentLimit); }

// Keeps at most one chat chosen. With A chosen, a click on B leaves only B, and a second click on
// B leaves nothing. An unknown or forbidden id changes nothing and emits nothing.
void ForwardPickerState::toggle(const QString &chatId)
{
    if (!canAct() || chatId.isEmpty() || !m_services.sortedChats)
        return;
    for (const ChatPtr &chat : m_services.sortedChats()) {
        if (!chat || chat->id != chatId || !isAllowed(*chat))
            continue;
        // remove() tells whether the id was in the set, so a single call both clears a chosen chat
        // and detects a new one.
        if (!m_selected.remove(chatId))
            m_selected = {chatId};
        Q_EMIT changed();
        return;
    }
}

// Hands out the selection once. The choice is checked against the current chat list, because
// rights or membership may have changed since the click.
std::optional<ForwardSelection> ForwardPickerState::submit()
{
    if (!canAct() || m_selected.isEmpty())
        return std::nullopt;
    QSet<QString> allowed;
    if (m_services.sortedChats)
        for (const ChatPtr &chat : m_services.sortedChats())
            if (chat && isAllowed(*chat))
                allowed.insert(chat->id);
    if (!allowed.contains(m_selected)) {
        // Forwarding stops when a chosen chat is no longer allowed. The choice is cut to what
        // remains and shown again, so the user confirms what is really sent.
        m_selected.intersect(allowed);
        Q_EMIT changed();
        return std::nullopt;
    }
    // From here canAct() is false, so a second click on the button can't produce a second
    // selection.
    m_submitted = true;
    return ForwardSelection{QStringList(m_selected.begin(), m_selected.end()), m_comment.trimmed()};
}

// ---- the view -----------------------------------------------------------------

namespace {

// One row of the list: avatar, title and subtitle, a trailing mark.
class PickerRow : public QAbstractButton {
public:
    // A row holds copies of what it draws and has no setters. A change of choice or of the busy
    // mark shows up through a new row made by rebuild().
    PickerRow(QString title, QString subtitle, bool muted, std::optional<VelminaIcon> mark, bool markAccent,
              bool busy, QWidget *parent = nullptr)
        : QAbstractButton(parent), m_title(std::move(title)), m_subtitle(std::move(subtitle)), m_muted(muted),
          m_mark(mark), m_markAccent(markAccent), m_busy(busy)
    {
        setAccessibleName(m_title);
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(58);
        // The avatar's winter garland comes and goes with the look.
        WinterThemeScope::follow(this, [this] { update(); });
    }
    QSize sizeHint() const override { return {320, 58}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const VelminaColors colors = VelminaColors::of(this);
        if (underMouse() && isEnabled()) {
            QColor hover = colors.textMain;
            hover.setAlphaF(0.05);
            p.fillRect(rect(), hover);
        }
        const QRectF avatar(16, (height() - 42) / 2.0, 42, 42);
        AvatarLook look{m_title, avatarBaseColorFor(this)};
        look.garland = WinterAvatarGarland::of(this);
        paintInitialsAvatar(p, avatar, look);
        const double textLeft = avatar.right() + 12;
        // Keeps the text clear of the trailing mark. In a row 320 wide the text runs from 70 to
        // 272 and the mark from 282 to 304.
        const double textRight = width() - 16 - 24 - 8;
        QFont title = font();
        title.setPixelSize(15);
        title.setWeight(QFont::DemiBold);
        QFont sub = font();
        sub.setPixelSize(13);
        p.setFont(title);
        p.setPen(m_muted ? colors.textSec : colors.textMain);
        const QRectF titleBox(textLeft, 9, textRight - textLeft, 20);
        p.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(title).elidedText(m_title, Qt::ElideRight, int(titleBox.width())));
        p.setFont(sub);
        p.setPen(colors.textSec);
        p.drawText(QRectF(textLeft, 30, textRight - textLeft, 18), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(sub).elidedText(m_subtitle, Qt::ElideRight, int(textRight - textLeft)));
        const QRectF markBox(width() - 16 - 22, (height() - 22) / 2.0, 22, 22);
        if (m_busy) {
            p.setPen(QPen(colors.accent, 2));
            // Qt counts arc angles in sixteenths of a degree, and a negative span runs clockwise:
            // three quarters of a circle from the top. It stands still and takes the place of the
            // mark.
            p.drawArc(markBox.adjusted(3, 3, -3, -3), 90 * 16, -270 * 16);
        } else if (m_mark) {
            VelminaIcons::paint(p, markBox, *m_mark, m_markAccent ? colors.accent : colors.textSec);
        }
    }

private:
    QString m_title;
    QString m_subtitle;
    bool m_muted;
    std::optional<VelminaIcon> m_mark;
    bool m_markAccent;
    bool m_busy;
};

// Returns a label without a parent, so the caller must put it into a layout or give it an owner.
// The colour is set in the callback, which reads the theme from the widget itself.
QLabel *themedLabel(const QString &text, int pixelSize, bool bold, bool secondary)
{
    auto *label = new QLabel(text);
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    label->setFont(f);
    whenThemed(label, [secondary](QWidget *w) {
        QPalette palette = w->palette();
        const VelminaColors colors = VelminaColors::of(w);
        palette.setColor(QPalette::WindowText, secondary ? colors.textSec : colors.textMain);
        w->setPalette(palette);
    });
    return label;
}

} // namespace

ForwardChatPicker::ForwardChatPicker(ForwardPickerServices services, QString sourceChatId, int messageCount,
                                     QWidget *parent)
    : QWidget(parent), m_state(new ForwardPickerState(std::move(services), std::move(sourceChatId), messageCount, this))
{
    setObjectName(QStringLiteral("forward-chat-picker"));
    m_state->setCanAct([this] {
        OverlayHost *host = OverlayHost::of(this);
        OverlayLayer *mine = OverlayLayer::enclosing(this);
        // Blocks choices and submission while the picker is hidden or another layer lies above its
        // own. Outside an overlay, being visible is enough.
        return isVisible() && (!mine || !host || host->topLayer() == mine);
    });
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 12);
    column->setSpacing(8);
    const QString subtitle = forwardPickerSubtitle(messageCount);
    column->addWidget(new VelminaSheetHeader({.title = l10n::tr(QStringLiteral("Переслать в…")),
                                              .subtitle = subtitle,
                                              .icon = VelminaIcons::materialRedoRounded()}));
    m_notice = themedLabel(l10n::tr(QStringLiteral("Аккаунт изменился. Откройте пересылку заново.")), 14, false, true);
    m_notice->setWordWrap(true);
    m_notice->setContentsMargins(16, 0, 16, 0);
    column->addWidget(m_notice);
    m_searchField = new QLineEdit;
    m_searchField->setObjectName(QStringLiteral("forward-search"));
    m_searchField->setPlaceholderText(l10n::tr(QStringLiteral("Поиск людей, групп, каналов и ботов")));
    m_searchField->setClearButtonEnabled(true);
    m_searchField->setMinimumHeight(40);
    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(16, 0, 16, 0);
    searchRow->addWidget(m_searchField);
    column->addLayout(searchRow);
    connect(m_searchField, &QLineEdit::textChanged, m_state, &ForwardPickerState::onSearchChanged);
    connect(m_state, &ForwardPickerState::searchCleared, m_searchField, [this] {
        // Otherwise clear() would emit textChanged and run onSearchChanged() again for a search
        // the state has already reset.
        const QSignalBlocker blocker(m_searchField);
        m_searchField->clear();
    });

    m_recipients = new QWidget;
    auto *recipients = new QVBoxLayout(m_recipients);
    recipients->setContentsMargins(16, 0, 16, 0);
    recipients->setSpacing(6);
    m_recipientRows = new QVBoxLayout;
    m_recipientRows->setSpacing(4);
    recipients->addLayout(m_recipientRows);
    m_commentField = new QPlainTextEdit;
    m_commentField->setObjectName(QStringLiteral("forward-comment"));
    m_commentField->setPlaceholderText(l10n::tr(QStringLiteral("Добавьте текст к пересылке…")));
    m_commentField->setFixedHeight(64);
    connect(m_commentField, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_commentField->toPlainText();
        if (text.size() > ForwardPickerState::kCommentLimit) {
            // setPlainText() would emit textChanged and enter this handler again. It also puts the
            // caret at the start, hence the move to the end.
            const QSignalBlocker blocker(m_commentField);
            m_commentField->setPlainText(text.left(ForwardPickerState::kCommentLimit));
            m_commentField->moveCursor(QTextCursor::End);
        }
        // Read from the field again, so the state gets the shortened text when a cut was made.
        m_state->setComment(m_commentField->toPlainText());
    });
    recipients->addWidget(m_commentField);
    column->addWidget(m_recipients);
    m_divider = new QWidget;
    m_divider->setFixedHeight(1);
    whenThemed(m_divider, [](QWidget *w) {
        QPalette palette = w->palette();
        palette.setColor(QPalette::Window, VelminaColors::of(w).border);
        w->setPalette(palette);
        // A plain QWidget doesn't paint its palette's Window colour unless it is told to fill its
        // background.
        w->setAutoFillBackground(true);
    });
    column->addWidget(m_divider);

    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *list = new QWidget;
    m_rows = new QVBoxLayout(list);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    scroll->setWidget(list);
    scroll->setMinimumHeight(240);
    column->addWidget(scroll, 1);
    // Both stand in the list only at times: the list owns them throughout,
    // so they go with the picker even when neither is in the rows.
    m_empty = themedLabel(l10n::tr(QStringLiteral("Ничего не найдено")), 14, false, true);
    m_empty->setParent(list);
    m_empty->hide();
    m_empty->setAlignment(Qt::AlignCenter);
    m_progress = themedLabel(QStringLiteral("…"), 18, true, true);
    m_progress->setParent(list);
    m_progress->hide();
    m_progress->setAccessibleName(l10n::tr(QStringLiteral("Поиск…")));
    static_cast<QLabel *>(m_progress)->setAlignment(Qt::AlignCenter);

    m_continue = new QPushButton(l10n::tr(QStringLiteral("Продолжить")));
    m_continue->setObjectName(QStringLiteral("forward-continue"));
    m_continue->setMinimumHeight(44);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->setContentsMargins(16, 0, 16, 0);
    buttonRow->addWidget(m_continue);
    column->addLayout(buttonRow);
    connect(m_continue, &QPushButton::clicked, this, &ForwardChatPicker::submit);
    connect(m_state, &ForwardPickerState::changed, this, &ForwardChatPicker::rebuild);
    connect(m_state, &ForwardPickerState::snack, this, [this](const QString &text) {
        if (OverlayHost *host = OverlayHost::of(this))
            host->showSnack(text);
    });
    // The state has emitted nothing yet, so the first filling is done by hand, after all the
    // widgets it touches exist.
    rebuild();
}

QSize ForwardChatPicker::sizeHint() const
{
    // It opens at 82 % of the window's height.
    const QWidget *top = window();
    // A window 1000 high gives 820. With no window other than the picker itself, 560 is used, and
    // the minimum size hint wins over both when it is larger.
    const int height = top && top != this ? int(top->height() * 0.82) : 560;
    return {QWidget::sizeHint().width(), std::max(height, minimumSizeHint().height())};
}

// Null when the chat has no row at the moment. Rows are replaced at each rebuild, so the pointer
// shouldn't be kept past the next change.
QWidget *ForwardChatPicker::chatRow(const QString &chatId) const { return m_chatRows.value(chatId); }

QWidget *ForwardChatPicker::personRow(const QString &userId) const { return m_personRows.value(userId); }

void ForwardChatPicker::rebuild()
{
    // Comes first, so that the recipients, the marks on the rows and the button below are all
    // drawn from the same cleaned choice.
    m_state->prune();
    const bool changedAccount = m_state->accountChanged();
    m_notice->setVisible(changedAccount);
    // The list is made anew: it follows the state, which is small.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        // The two lasting labels are only taken out of the layout, to be added again when needed.
        if (QWidget *w = item->widget(); w && w != m_empty && w != m_progress) {
            w->hide();
            // A rebuild often starts inside a row's own clicked signal, through toggle() and
            // changed(), so the row must survive until the event loop runs again. Hiding it first
            // keeps the old row from showing meanwhile.
            w->deleteLater();
        }
        // takeAt() hands the layout item to the caller, and deleting it leaves the widget alone.
        delete item;
    }
    m_empty->hide();
    m_progress->hide();
    clearLayoutLater(m_recipientRows);
    m_chatRows.clear();
    m_personRows.clear();

    const std::vector<ChatPtr> recipients = m_state->recipients();
    for (const ChatPtr &chat : recipients) {
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(10, 6, 6, 6);
        QLabel *title = themedLabel(m_state->titleOf(*chat), 14, true, false);
        title->setWordWrap(true);
        line->addWidget(title, 1);
        auto *remove = new QPushButton;
        remove->setFlat(true);
        remove->setIcon(QIcon(VelminaIcons::pixmap(VelminaIcons::close(), 16, VelminaColors::of(this).textSec,
                                                    devicePixelRatioF())));
        remove->setToolTip(l10n::tr(QStringLiteral("Убрать получателя")));
        remove->setAccessibleName(remove->toolTip());
        const QString id = chat->id;
        // The chat is chosen at this point, so toggling it takes it out.
        connect(remove, &QPushButton::clicked, this, [this, id] { m_state->toggle(id); });
        line->addWidget(remove);
        m_recipientRows->addWidget(row);
    }
    const bool chosen = !recipients.empty();
    m_recipients->setVisible(chosen);
    m_divider->setVisible(chosen);
    m_continue->setVisible(chosen);

    const std::vector<ChatPtr> shown = m_state->shownChats();
    // While people are still being looked up the list isn't called empty; the progress label
    // stands there instead.
    if (shown.empty() && m_state->people().empty() && !m_state->peopleLoading()) {
        m_rows->addWidget(m_empty);
        m_empty->show();
    }
    for (const ChatPtr &chat : shown) {
        // A chat without the right to post stays visible but disabled, with the reason in place of
        // its kind.
        const bool allowed = m_state->canPostTo(*chat);
        const bool selected = m_state->selected().contains(chat->id);
        auto *row = new PickerRow(m_state->titleOf(*chat),
                                  allowed ? forwardKindLabel(*chat) : l10n::tr(QStringLiteral("Нет права публикации")),
                                  !allowed, hugeIcon(selected ? 62058 : 62087), selected, false);
        row->setObjectName(QStringLiteral("forward-chat:") + chat->id);
        row->setEnabled(allowed);
        const QString id = chat->id;
        connect(row, &QAbstractButton::clicked, this, [this, id] { m_state->toggle(id); });
        m_rows->addWidget(row);
        m_chatRows.insert(chat->id, row);
    }
    // Can appear together with the people below, since a new search keeps the earlier results
    // until its answer arrives.
    if (m_state->peopleLoading()) {
        m_rows->addWidget(m_progress);
        m_progress->show();
    }
    if (!m_state->people().empty()) {
        QLabel *heading = themedLabel(l10n::tr(QStringLiteral("Люди")), 13, true, true);
        heading->setContentsMargins(16, 10, 16, 4);
        m_rows->addWidget(heading);
        for (const Json &person : m_state->people()) {
            const QString id = idToString(field(person, {"_id", "id"}));
            QString name = readText(person, {"username", "name"});
            if (name.isEmpty())
                name = l10n::tr(QStringLiteral("Пользователь"));
            const QString handle = readText(person, {"handle"});
            const QString numeric = readText(person, {"numericId"});
            // The handle is preferred, then the numeric id, and a general word stands in when the
            // person has neither.
            const QString subtitle = !handle.isEmpty()    ? QStringLiteral("@") + handle
                                   : !numeric.isEmpty() ? QStringLiteral("ID ") + numeric
                                                        : l10n::tr(QStringLiteral("Пользователь"));
            auto *row = new PickerRow(name, subtitle, false, hugeIcon(62087), false, m_state->openingUserId() == id);
            row->setObjectName(QStringLiteral("forward-person:") + id);
            connect(row, &QAbstractButton::clicked, this,
                    [this, person] { spawnDetached(m_state->openPerson(person)); });
            m_rows->addWidget(row);
            m_personRows.insert(id, row);
        }
    }
    // Pushes the rows to the top when they don't fill the area. It is an item without a widget,
    // and the loop at the start of the next rebuild deletes it with the rest.
    m_rows->addStretch(1);
}

void ForwardChatPicker::submit()
{
    // With no selection the sheet stays open, and the state has already announced any change to
    // the choice.
    if (const std::optional<ForwardSelection> selection = m_state->submit())
        Q_EMIT chosen(*selection);
}

// Shows the picker as a modal sheet and waits for it to close. The result is empty when there is
// no context or the sheet is left without a confirmed choice.
QCoro::Task<std::optional<ForwardSelection>> showForwardChatPicker(QWidget *context, ForwardPickerServices services,
                                                                   QString sourceChatId, int messageCount)
{
    if (!context)
        co_return std::nullopt;
    auto *picker = new ForwardChatPicker(std::move(services), std::move(sourceChatId), messageCount);
    // Shared between the handler and this coroutine, so the selection can still be read after the
    // picker is gone.
    auto result = std::make_shared<std::optional<ForwardSelection>>();
    QObject::connect(picker, &ForwardChatPicker::chosen, picker, [picker, result](const ForwardSelection &selection) {
        *result = selection;
        // The selection is stored before the layer closes, because closing is what lets the
        // waiting coroutine go on and read it.
        if (OverlayLayer *layer = OverlayLayer::enclosing(picker))
            layer->close(QVariant(true));
    });
    SheetOptions options;
    options.isScrollControlled = true;
    options.maxWidth = 720;
    options.useSafeArea = true;
    options.backgroundColor = VelminaColors::of(context).raised();
    auto shown = showAdaptiveModalSheet(context, picker, options);
    const std::optional<QVariant> closed = co_await std::move(shown);
    // Closed without a value, which means not by the handler above.
    if (!closed)
        co_return std::nullopt;
    co_return *result;
}

} // namespace velmina
