/*
 * Draws a chat's member list with search, paging, role changes and adding, and holds the dialog
 * that asks whom to add. Loads, pages and search answers end up in one chat JSON, and rebuild()
 * draws the page anew from it and the busy and loading flags, so state is changed first and
 * rebuild() called after. Rows are made in batches as the user scrolls. Each coroutine copies the
 * shared alive flag before it waits and checks it afterwards, because the page or dialog may be
 * destroyed meanwhile.
 */
#include "ui/chat_info/chat_members_screen.h"

#include "ui/chat_info/profile_screen.h"
#include "l10n/tr.h"
#include "models/chat.h"
#include "state/app_state.h"
#include "state/wait_guard.h"
#include "state/chat_actions/chat_actions.h"
#include "state/chats/chats_state.h"
#include "state/contacts/contacts_state.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "theme/velmina_theme.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/layout_utils.h"
#include "ui/auth/auth_input.h"
#include "ui/glass/glass_app_bar.h"
#include "ui/layout/adaptive_layout.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/initials_avatar.h"
#include "ui/widgets/network_picture_source.h"
#include "ui/widgets/page_background.h"
#include "ui/widgets/placeholder_screen.h"
#include "ui/widgets/search_field.h"
#include "ui/widgets/velmina_action_menu.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QTimer>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {
namespace {

VelminaIcon membersRefreshGlyph() { return hugeIcon(0xF116); }
VelminaIcon membersAddGlyph() { return hugeIcon(0xF144); }
VelminaIcon membersMenuGlyph() { return iconly(0xE920); }
VelminaIcon membersSearchGlyph() { return iconly(0xE94B); }
VelminaIcon membersNoneGlyph() { return hugeIcon(0xF144); }

TextStyle membersText(const QWidget *w, double size, int weight, QColor color)
{
    TextStyle style = themeOf(w).textTheme.bodyMedium;
    style.size = size;
    style.weight = weight;
    style.color = std::move(color);
    return style;
}

// The colour comes as a function, so it is looked up from the label's own theme when the style is
// applied. Plain text format keeps a name such as "<b>Ann</b>" as typed instead of rendering it.
QLabel *membersLabel(const QString &text, double size, int weight, QColor (*color)(const VelminaColors &))
{
    QLabel *label = plainLabel(text);
    label->setTextFormat(Qt::PlainText);
    applyTextStyle(label, [size, weight, color](const QWidget *w) {
        return membersText(w, size, weight, color(VelminaColors::of(w)));
    });
    return label;
}

QColor membersMain(const VelminaColors &c) { return c.textMain; }
QColor membersSecondary(const VelminaColors &c) { return c.textSec; }

// A role's pill: its colour at 12 % behind its text.
class MemberRoleChip : public QLabel {
public:
    MemberRoleChip(const QString &text, bool owner)
        : m_owner(owner)
    {
        setText(text);
        setObjectName(QStringLiteral("member-chip"));
        setContentsMargins(8, 2, 8, 2);
        applyTextStyle(this, [owner](const QWidget *w) {
            const VelminaColors &c = VelminaColors::of(w);
            return membersText(w, 11, 600, owner ? c.accent : c.danger());
        });
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        const VelminaColors &c = VelminaColors::of(this);
        QColor fill = m_owner ? c.accent : c.danger();
        fill.setAlphaF(0.12);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        // A radius of half the height makes the ends full half circles whatever the text size.
        painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        // The painter must end before QLabel draws, since the base class opens its own painter on
        // this widget and Qt allows one at a time.
        painter.end();
        QLabel::paintEvent(event);
    }

private:
    bool m_owner;
};

// The round button in the accent that adds a member.
class MembersAddButton : public QToolButton {
public:
    MembersAddButton()
    {
        setObjectName(QStringLiteral("members-add"));
        setToolTip(l10n::tr(QStringLiteral("Добавить участника")));
        setAccessibleName(toolTip());
        setCursor(Qt::PointingHandCursor);
        setFixedSize(56, 56);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &c = VelminaColors::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = c.accent;
        // A disabled button fades to 45 %, and a pressed one darkens; disabled wins when both
        // hold.
        if (!isEnabled())
            fill.setAlphaF(0.45);
        else if (isDown())
            fill = fill.darker(110);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 18, 18);
        // The 24 px glyph sits at 16 on both axes, which centres it in the 56 px button (16 + 24 +
        // 16).
        VelminaIcons::paint(painter, QRectF(16, 16, 24, 24), membersAddGlyph(), c.onPrimary());
    }
};

// A member row: a tap opens the profile (nothing for a member without an id).
class MemberRow : public QWidget {
public:
    explicit MemberRow(std::function<void()> onTap)
        : m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("member-row"));
        if (m_onTap)
            setCursor(Qt::PointingHandCursor);
    }

protected:
    void mousePressEvent(QMouseEvent *event) override { m_pressed = event->button() == Qt::LeftButton; }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A tap needs a left press on this row and a release still inside it, so dragging off the
        // row cancels it.
        const bool tap = m_pressed && m_onTap && rect().contains(event->position().toPoint());
        // Cleared before the callback runs, so a later release without a press of its own cannot
        // count as a tap.
        m_pressed = false;
        if (tap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
    bool m_pressed = false;
};

// Members come as maps or as bare ids. This reads them the same way as mergeChatMembers, so a
// row's id agrees with the one used to drop duplicates.
QString memberIdOf(const Json &member)
{
    return idToString(member.is_object() ? field(member, {"_id", "id"}) : &member);
}

// A true result also proves that "businessProfile" is there and is an object; memberBaseName and
// memberBaseAvatar rely on this when they dereference the field without a check.
bool isBusinessMember(const Json &member)
{
    if (readText(member, {"accountType"}) != u"business")
        return false;
    const Json *profile = field(member, "businessProfile");
    const Json *enabled = profile && profile->is_object() ? field(*profile, "enabled") : nullptr;
    return enabled && enabled->is_boolean() && enabled->get<bool>();
}

// An enabled business goes by its company name, then come the display name, the username and a
// generic word. Blank texts are passed over, so the result is not empty unless the translation is.
QString memberBaseName(const Json &member)
{
    if (isBusinessMember(member))
        if (const QString company = readText(*field(member, "businessProfile"), {"companyName"}).trimmed(); !company.isEmpty())
            return company;
    for (const char *key : {"displayName", "username"})
        if (const QString name = readText(member, {key}).trimmed(); !name.isEmpty())
            return name;
    return l10n::tr(QStringLiteral("Пользователь"));
}

std::optional<QString> memberBaseAvatar(const Json &member)
{
    if (isBusinessMember(member))
        if (const QString logo = readText(*field(member, "businessProfile"), {"logo"}).trimmed(); !logo.isEmpty())
            return logo;
    const QString avatar = readText(member, {"avatar"}).trimmed();
    return avatar.isEmpty() ? std::nullopt : std::optional(avatar);
}

// A non-blank "handle" takes the place of "username", and "@" is added only where missing.
// Username "ann", handle "@ann_k" and number 12 give "@ann_k · #12"; with nothing known the line
// is empty and buildRow leaves it out.
QString memberHandleLine(const Json &member)
{
    QStringList parts;
    QString handle = readText(member, {"username"}).trimmed();
    if (const QString own = readText(member, {"handle"}).trimmed(); !own.isEmpty())
        handle = own;
    if (!handle.isEmpty())
        parts << (handle.startsWith(u'@') ? handle : QStringLiteral("@") + handle);
    if (const Json *number = field(member, "numericId"); number && !number->is_null())
        if (const QString text = idToString(number); !text.isEmpty())
            parts << QStringLiteral("#") + text;
    return parts.join(QStringLiteral(" · "));
}

} // namespace

ChatMembersScreen::ChatMembersScreen(AppState &state, QString chatId, PostsDeps posts, QWidget *parent)
    : NavigatorPage(parent)
    , m_state(state)
    , m_chatId(std::move(chatId))
    , m_posts(std::move(posts))
{
    setObjectName(QStringLiteral("ChatMembersScreen"));
    m_pictures = NetworkPictureSource::forAccount(state, this);
    auto *back = makePageBackButton(this, QStringLiteral("members-back"));
    m_refresh = makeThemedIconButton(membersRefreshGlyph(), 24, l10n::tr(QStringLiteral("Обновить участников")));
    m_refresh->setObjectName(QStringLiteral("members-refresh"));
    connect(m_refresh, &QToolButton::clicked, this, [this] { spawnDetached(load()); });
    GlassAppBar *bar = GlassAppBar::withTitle(l10n::trFormat(QStringLiteral("Участники{0}"), {QString()}), {m_refresh}, back);
    // The title label is looked up inside the bar so that rebuild() can add the count to it later;
    // rebuild() checks it for null.
    m_title = bar->findChild<QLabel *>();

    m_search = new SearchField(l10n::tr(QStringLiteral("Поиск участников")));
    m_search->setObjectName(QStringLiteral("members-search"));
    if (QToolButton *clear = m_search->clearButton())
        clear->setToolTip(l10n::tr(QStringLiteral("Очистить поиск")));
    connect(m_search, &QLineEdit::textChanged, this, [this] { queryChanged(); });

    m_scroll = makePageScrollArea(QStringLiteral("members-list"));
    m_body = new QWidget;
    m_column = new QVBoxLayout(m_body);
    m_column->setContentsMargins(16, 8, 16, 16);
    m_column->setSpacing(0);
    m_scroll->setWidget(centredColumnHolder(m_body));

    auto *content = new QWidget;
    auto *stack = new QVBoxLayout(content);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    auto *searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(16, 8, 16, 4);
    auto *searchBox = new QWidget;
    // 688 px: a 720 px column less the 16 px margin on each side, the same margins the list column
    // has.
    searchBox->setMaximumWidth(720 - 32);
    auto *searchBoxLayout = new QHBoxLayout(searchBox);
    searchBoxLayout->setContentsMargins(0, 0, 0, 0);
    searchBoxLayout->addWidget(m_search);
    searchRow->addStretch(1);
    // The stretch of 1000 against 1 on each side gives the box nearly the whole row until it
    // reaches its maximum width; the side stretches then share the rest and keep it centred.
    searchRow->addWidget(searchBox, 1000);
    searchRow->addStretch(1);
    stack->addLayout(searchRow);
    stack->addWidget(m_scroll, 1);

    auto *page = new VelminaPageScaffold(bar, content);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(page);

    m_add = new MembersAddButton;
    // A child of the page and in no layout, so it floats above the list; placeAddButton() has to
    // position it.
    m_add->setParent(this);
    m_add->hide();
    connect(m_add, &QToolButton::clicked, this, [this] { spawnDetached(addMember()); });

    // Noted before connecting, so the first change that has nothing to do with the members does
    // not cause a rebuild.
    m_shownState = stateSignature();
    connect(&state, &AppState::changed, this, [this] {
        // Who signed in, and what the list and the contacts know of the
        // members, change what the rows show; nothing else does.
        if (const QString now = stateSignature(); now != m_shownState) {
            m_shownState = now;
            rebuild();
        }
    });
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { scrolled(); });
    rebuild();
    // The first load starts from the event loop, after construction is over. With the page as the
    // timer's context, it does not run if the page is destroyed before that.
    QTimer::singleShot(0, this, [this] { spawnDetached(load()); });
}

ChatMembersScreen::~ChatMembersScreen()
{
    *m_alive = false;
    if (m_searchTimer)
        m_searchTimer->cancel();
}

void ChatMembersScreen::resizeEvent(QResizeEvent *event)
{
    NavigatorPage::resizeEvent(event);
    placeAddButton();
}

// Keeps the button 20 px from the right and bottom edges: on a page 400 px wide, the 56 px button
// starts at x = 324. No layout does this, so it runs on each resize and rebuild, and raises the
// button above the page content.
void ChatMembersScreen::placeAddButton()
{
    m_add->move(width() - m_add->width() - 20, height() - m_add->height() - 20);
    m_add->raise();
}

// Sums up as one string what the rows take from the state, so that the handler of
// AppState::changed can tell with a comparison whether to rebuild. Anything new that a row reads
// from the state has to be added here, or its changes will not show until another rebuild.
QString ChatMembersScreen::stateSignature() const
{
    QStringList parts{m_state.currentUserId()};
    if (const ChatPtr listed = m_state.chats().chatById(m_chatId)) {
        parts << QString::number(listed->participantsCount) << QString::number(listed->participants.size());
        for (const UserPtr &user : listed->participants)
            if (user)
                parts << user->id << user->username;
    }
    // The contact book is represented by the address of its storage and its size, which avoids
    // walking through each contact on every state change.
    parts << QString::number(quintptr(m_state.chats().contactBookUsers().data()))
          << QString::number(m_state.chats().contactBookUsers().size());
    for (const UserPtr &user : m_state.contacts().blockedUsers())
        if (user)
            parts << user->id;
    // The separator keeps neighbouring parts apart: "12" and "3" would otherwise read the same as
    // "1" and "23".
    return parts.join(QChar(0x1F));
}

void ChatMembersScreen::scrolled()
{
    QScrollBar *bar = m_scroll->verticalScrollBar();
    // Rows made reach the limit only when the limit, and not the end of the list, stopped
    // appendRows(). With 30 members and a limit of 50, for example, scrolling does not raise it.
    // The next batch is made 400 px before the end, so that it is there when the user arrives.
    if (m_rowsMade >= m_rowLimit && bar->value() >= bar->maximum() - 400) {
        m_rowLimit += kRowsAtOnce;
        appendRows();
    }
}

// Hands chatMemberCount the loaded chat, or null before the first load, together with the count
// and list length that the state knows; both are 0 when the state does not list the chat.
qint64 ChatMembersScreen::memberCount() const
{
    qint64 count = 0;
    qint64 length = 0;
    if (const ChatPtr listed = m_state.chats().chatById(m_chatId)) {
        count = listed->participantsCount;
        length = static_cast<qint64>(listed->participants.size());
    }
    return chatMemberCount(m_chat ? &*m_chat : nullptr, count, length);
}

// Needs m_chat, so it is false until a load has succeeded.
bool ChatMembersScreen::isPartial() const { return m_chat && membersListPartial(*m_chat, memberCount()); }

// Refills the index from the state's participants and the loaded JSON on each call, so the result
// follows both sources, then filters it by the current query.
std::vector<Json> ChatMembersScreen::visibleMembers()
{
    std::vector<UserPtr> listed;
    if (const ChatPtr chat = m_state.chats().chatById(m_chatId))
        listed = chat->participants;
    const Json *members = m_chat ? field(*m_chat, "participants") : nullptr;
    m_index.rebuild(m_state.currentUserId(), listed, members ? *members : Json());
    return m_index.search(m_query);
}

// Finds a live widget by its object name. Widgets marked "gone" belong to an earlier rebuild and
// wait for deletion, so a plain lookup could return one of those.
QWidget *ChatMembersScreen::part(const QString &name) const
{
    for (QWidget *w : findChildren<QWidget *>(name))
        if (!w->property("gone").toBool())
            return w;
    return nullptr;
}

QWidget *ChatMembersScreen::memberRow(const QString &memberId) const
{
    for (QWidget *w : findChildren<QWidget *>(QStringLiteral("member-row")))
        if (!w->property("gone").toBool() && w->property("userId").toString() == memberId)
            return w;
    return nullptr;
}

void ChatMembersScreen::snack(const QString &text)
{
    if (OverlayHost *host = OverlayHost::of(this))
        host->showSnack(text);
}

// Reads the chat's details and replaces what the page holds. Only one load runs at a time: a call
// made meanwhile sets m_loadAgain and returns at once, before any data is there.
QCoro::Task<> ChatMembersScreen::load()
{
    if (!*m_alive)
        co_return;
    // Asked for again while a load is under way (a member was just changed),
    // the members are read once more when it answers: its answer is of the
    // list before the change, and is not shown.
    if (m_loadInFlight) {
        m_loadAgain = true;
        co_return;
    }
    const std::shared_ptr<bool> alive = m_alive;
    m_loadInFlight = true;
    // The account at the start; an answer that arrives after a switch to another account is
    // dropped below.
    const QString me = m_state.currentUserId();
    m_loading = true;
    m_error.reset();
    rebuild();
    std::optional<Json> chat;
    bool threw = false;
    bool stale = false;
    do {
        // Cleared before each request, so that only calls made during this one ask for another
        // round.
        m_loadAgain = false;
        chat.reset();
        threw = stale = false;
        try {
            auto loading = m_state.chatActions().loadChatDetails(m_chatId);
            chat = co_await std::move(loading);
        } catch (const StaleAnswer &) {
            stale = true;
        } catch (...) {
            threw = true;
        }
        if (!*alive)
            co_return;
    } while (m_loadAgain && !stale);
    // After a stale answer or an account switch neither the chat nor the error changes; the flags
    // below are still reset, so the page does not stay in its loading state.
    if (m_state.currentUserId() == me && !stale) {
        if (chat && !threw) {
            m_chat = std::move(chat);
            // Comes after m_chat is set, since isPartial() reads it. The first load covers offsets
            // 0 to 999, so the next page begins at 1000; a complete list has no next offset and so
            // no button for more.
            m_nextOffset = isPartial() ? std::optional<qint64>(kMembersFirstLoad) : std::nullopt;
        } else {
            m_error = l10n::tr(QStringLiteral("Не удалось загрузить участников"));
        }
    }
    m_loadInFlight = false;
    m_loading = false;
    rebuild();
}

QCoro::Task<> ChatMembersScreen::loadMore()
{
    // No next offset means there is nothing further to fetch.
    if (m_loadingMore || !m_nextOffset)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    m_loadingMore = true;
    rebuild();
    std::optional<ChatMembersPage> page;
    bool stale = false;
    try {
        auto loading = m_state.chatActions().loadChatMembersPage(m_chatId, *m_nextOffset);
        page = co_await std::move(loading);
    } catch (const StaleAnswer &) {
        stale = true;
    } catch (...) {
    }
    if (!*alive)
        co_return;
    m_loadingMore = false;
    if (stale) {
        // Another account's page now: nothing to say.
    } else if (page) {
        // A page that brings nobody new merges to nothing, and the chat stays as it is.
        if (m_chat)
            if (std::optional<Json> merged = mergeChatMembers(*m_chat, page->members))
                m_chat = std::move(merged);
        // Moves on even if the whole page was already known, for instance from a search; otherwise
        // the same page would be asked for again. A failed page leaves the offset alone, so the
        // button repeats the request.
        m_nextOffset = page->nextOffset;
    } else {
        snack(l10n::tr(QStringLiteral("Не удалось загрузить участников. Повторите попытку.")));
    }
    rebuild();
}

// Filters what is already loaded at once, and asks the server only when the list is partial and
// typing has paused for kSearchDelay.
void ChatMembersScreen::queryChanged()
{
    const QString query = m_search->text().trimmed().toLower();
    // Compared after trimming and lowering the case, so going from "ann" to "Ann " neither
    // rebuilds nor restarts the timer.
    if (query == m_query)
        return;
    m_query = query;
    // A new result list begins with one batch, however far the previous one had been scrolled.
    m_rowLimit = kRowsAtOnce;
    // Each changed query drops the pending search, so fast typing sends one request for the last
    // text, not one for each letter.
    if (m_searchTimer)
        m_searchTimer->cancel();
    m_searchTimer.reset();
    rebuild();
    if (!m_query.isEmpty() && isPartial()) {
        const std::shared_ptr<bool> alive = m_alive;
        m_searchTimer = m_state.clock().singleShot(kSearchDelay, [this, alive] {
            if (*alive)
                spawnDetached(searchAll());
        });
    }
}

// Found members are merged into m_chat and not shown as a separate list; the rebuild then filters
// them like the others. The paging offset is left as it was, and when a later page brings the same
// people the merge skips them.
QCoro::Task<> ChatMembersScreen::searchAll()
{
    const std::shared_ptr<bool> alive = m_alive;
    // A copy, because m_query can change during the wait; an answer to an older query is thrown
    // away.
    const QString query = m_query;
    std::optional<ChatMembersPage> page;
    try {
        auto searching = m_state.chatActions().loadChatMembersPage(m_chatId, 0, query);
        page = co_await std::move(searching);
    } catch (...) {
    }
    // A failed search is silent: the local filter stays.
    if (!*alive || !page || query != m_query || !m_chat)
        co_return;
    if (std::optional<Json> merged = mergeChatMembers(*m_chat, page->members)) {
        m_chat = std::move(merged);
        rebuild();
    }
}

// Promotes, demotes or removes one member. Demoting and removing ask first, promoting does not.
// The member's id stays in m_busy throughout, which shows a ring in place of the menu and turns
// away a second action on the same member, while other rows stay usable.
QCoro::Task<> ChatMembersScreen::act(QString value, QString memberId)
{
    if (memberId.isEmpty() || m_busy.contains(memberId))
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    // Noted before the question: an account switched while it is open must
    // not change a member of the next account's chat of the same id.
    const WaitGuard noted = WaitGuard(m_state);
    m_busy.insert(memberId);
    rebuild();
    std::optional<VelminaConfirmation> question;
    if (value == u"remove")
        question = VelminaConfirmation{.title = l10n::tr(QStringLiteral("Удалить участника?")),
                                       .message = l10n::tr(QStringLiteral("Пользователь потеряет доступ к чату.")),
                                       .cancel = l10n::tr(QStringLiteral("Отмена")),
                                       .proceed = l10n::tr(QStringLiteral("Удалить")),
                                       .destructive = true};
    else if (value == u"demote")
        question = VelminaConfirmation{.title = l10n::tr(QStringLiteral("Снять права админа?")),
                                       .message = l10n::tr(QStringLiteral("Пользователь станет обычным участником.")),
                                       .cancel = l10n::tr(QStringLiteral("Отмена")),
                                       .proceed = l10n::tr(QStringLiteral("Снять")),
                                       .destructive = true};
    bool go = true;
    if (question) {
        auto asking = confirmWithVelminaDialog(this, *question);
        go = co_await std::move(asking);
        if (!*alive)
            co_return;
        // The guard is asked again once the dialog closes, so a yes given after an account switch
        // changes nothing.
        go = go && noted.holds();
    }
    if (go) {
        try {
            auto changing = m_state.chatActions().addParticipant(m_chatId, value, memberId);
            const std::optional<QString> error = co_await noted.waitFor(std::move(changing));
            if (!*alive)
                co_return;
            // An error that comes back as text is shown as it is; a thrown one gets the general
            // message further down.
            if (error) {
                snack(*error);
            } else {
                snack(value == u"promote"  ? l10n::tr(QStringLiteral("Назначен администратором"))
                      : value == u"demote" ? l10n::tr(QStringLiteral("Права администратора сняты"))
                                           : l10n::tr(QStringLiteral("Участник удалён")));
                // The row's role and the count come from the fresh load and are not patched here.
                // If a load is already running, this makes it read once more.
                spawnDetached(load());
            }
        } catch (const StaleAnswer &) {
            if (!*alive)
                co_return;
        } catch (...) {
            if (!*alive)
                co_return;
            snack(l10n::tr(QStringLiteral("Не удалось изменить участника. Повторите попытку.")));
        }
    }
    // Reached after a refusal, an error or a declined question as well, so a live page does not
    // leave the row stuck on its ring.
    m_busy.remove(memberId);
    rebuild();
}

// Opens the add dialog and waits until it closes. The dialog sends the request itself, so that an
// error can appear under its field while it stays open; this method only learns whether someone
// was added.
QCoro::Task<> ChatMembersScreen::addMember()
{
    if (m_adding)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    m_adding = true;
    rebuild();
    // Captures the state and the chat id, not the page, so the callback does not depend on the
    // page being alive.
    auto *dialog = new AddParticipantDialog([state = &m_state, chatId = m_chatId](QString value) {
        return state->chatActions().addParticipant(chatId, QStringLiteral("add"), value);
    });
    auto *frame = new VelminaAlertDialog({.title = l10n::tr(QStringLiteral("Добавить участника")),
                                          .content = dialog,
                                          .actions = {}});
    frame->setObjectName(QStringLiteral("add-participant"));
    auto shown = showVelminaDialog(this, frame, false);
    const std::optional<QVariant> result = co_await std::move(shown);
    if (!*alive)
        co_return;
    // The dialog closes with true only after a successful add; cancelling closes it without a
    // value.
    if (result && result->toBool()) {
        snack(l10n::tr(QStringLiteral("Участник добавлен")));
        spawnDetached(load());
    }
    m_adding = false;
    rebuild();
}

void ChatMembersScreen::openProfile(const QString &memberId)
{
    if (memberId.isEmpty())
        return;
    auto *page = new ProfileScreen({.state = m_state, .posts = m_posts}, memberId);
    spawnDetached(withoutResult(openInRightPanel(this, page)));
}

// Builds one row from the member's JSON, the state's name and avatar for the id, and the roles.
// The right end holds the busy ring, the menu, or nothing when the viewer may not act on this
// member.
QWidget *ChatMembersScreen::buildRow(const Json &member, const ChatRoles &roles)
{
    const QString id = memberIdOf(member);
    const QString me = m_state.currentUserId();
    auto *row = new MemberRow(id.isEmpty() ? std::function<void()>() : [this, id] { openProfile(id); });
    // memberRow() finds the row by this property.
    row->setProperty("userId", id);
    // 64 px is the 48 px avatar box plus the 8 px margins above and below.
    row->setFixedHeight(64);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(4, 8, 0, 8);
    line->setSpacing(12);
    const QString name = m_state.chats().userDisplayName(id, memberBaseName(member));
    auto *avatarBox = new QWidget;
    // The box is 4 px larger than the 44 px avatar, so the business mark can stick out at the
    // corner: 26 + 22 = 48.
    avatarBox->setFixedSize(48, 48);
    auto *avatar = new InitialsAvatar(name, 22, avatarBox);
    avatar->setGeometry(0, 0, 44, 44);
    avatar->setImageUrl(m_state.chats().userAvatarUrl(id, memberBaseAvatar(member)));
    avatar->setPictureSource(m_pictures);
    if (isBusinessMember(member)) {
        QLabel *mark = themedIconLabel(hugeIcon(0xF1E2), 14, [](const QWidget *w) { return VelminaColors::of(w).onPrimary(); });
        mark->setParent(avatarBox);
        mark->setObjectName(QStringLiteral("member-business"));
        mark->setAlignment(Qt::AlignCenter);
        mark->setGeometry(26, 26, 22, 22);
        whenThemed(mark, [](QWidget *w) {
            w->setStyleSheet(QStringLiteral("background:%1;border-radius:11px;").arg(VelminaColors::of(w).accent.name()));
        });
    }
    line->addWidget(avatarBox, 0, Qt::AlignVCenter);
    auto *texts = new QWidget;
    auto *column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    QLabel *nameLabel = membersLabel(name, 16, 500, membersMain);
    nameLabel->setObjectName(QStringLiteral("member-name"));
    // One line: a list of a thousand rows lays out at a fixed height.
    nameLabel->setMinimumWidth(1);
    column->addWidget(nameLabel);
    const QString handle = memberHandleLine(member);
    const QString chip = memberRoleChip(roles, id);
    // Without a handle and a role the second line is not made, and the name is centred alone.
    if (!handle.isEmpty() || !chip.isEmpty()) {
        auto *sub = new QHBoxLayout;
        sub->setContentsMargins(0, 0, 0, 0);
        sub->setSpacing(6);
        if (!handle.isEmpty()) {
            QLabel *handleLabel = membersLabel(handle, 13, 400, membersSecondary);
            handleLabel->setObjectName(QStringLiteral("member-handle"));
            sub->addWidget(handleLabel);
        }
        if (!chip.isEmpty())
            sub->addWidget(new MemberRoleChip(chip, id == roles.ownerId));
        sub->addStretch(1);
        column->addLayout(sub);
    }
    line->addWidget(texts, 1);
    if (m_busy.contains(id)) {
        auto *ring = new VelminaSpinner(22, 2);
        ring->setObjectName(QStringLiteral("member-busy"));
        // The same 40 px square as the menu button, so the texts keep their width when one
        // replaces the other.
        ring->setFixedSize(40, 40);
        line->addWidget(ring);
    } else if (const QStringList values = memberMenuValues(roles, me, id); !values.isEmpty()) {
        auto *menu = new VelminaPopupMenuButton(
            [values] {
                QList<GlassMenuEntry> entries;
                for (const QString &value : values) {
                    const QString label = value == u"promote"  ? l10n::tr(QStringLiteral("Сделать админом"))
                                          : value == u"demote" ? l10n::tr(QStringLiteral("Снять админа"))
                                                               : l10n::tr(QStringLiteral("Удалить"));
                    entries.push_back({.value = value, .label = label, .destructive = value == u"remove"});
                }
                return entries;
            },
            [this, id](const QVariant &value) { spawnDetached(act(value.toString(), id)); });
        menu->setObjectName(QStringLiteral("member-menu"));
        menu->setProperty("values", values);
        menu->setToolTip(l10n::tr(QStringLiteral("Действия с участником")));
        whenThemed(menu, [](QWidget *w) {
            static_cast<QToolButton *>(w)->setIcon(
                QIcon(VelminaIcons::pixmap(membersMenuGlyph(), 22, VelminaColors::of(w).textSec, w->devicePixelRatioF())));
        });
        menu->setIconSize(QSize(22, 22));
        menu->setFixedSize(40, 40);
        menu->setAutoRaise(true);
        line->addWidget(menu);
    }
    return row;
}

// Brings the whole page in line with the current state: title, buttons, and then the list, a load
// or error block, or an empty block. The old content is cleared and made anew, while the scroll
// position and the row limit carry over, so a refresh does not throw the user back to the top.
void ChatMembersScreen::rebuild()
{
    // Until either source knows the chat the title has no number, instead of a misleading "(0)".
    const bool hasCount = m_chat || m_state.chats().chatById(m_chatId);
    const QString suffix = hasCount ? QStringLiteral(" (") + QString::number(memberCount()) + QStringLiteral(")") : QString();
    if (m_title)
        m_title->setText(l10n::trFormat(QStringLiteral("Участники{0}"), {suffix}));
    m_refresh->setEnabled(!m_loading);
    // Without a loaded chat the roles are empty, so nobody manages and the add button stays
    // hidden.
    const ChatRoles roles = m_chat ? chatRolesOf(*m_chat) : ChatRoles{};
    const bool manages = roles.manages(m_state.currentUserId());
    m_search->setVisible(!m_loading && !m_error);
    m_add->setVisible(!m_loading && !m_error && manages);
    m_add->setEnabled(!m_adding);
    placeAddButton();
    // Read before the column is cleared, because the scroll bar's range shrinks with its content.
    const int offset = m_scroll->verticalScrollBar()->value();
    clearLayoutLater(m_column, LayoutClear::markGone);
    m_rowsMade = 0;
    // The old rows are on their way out. A null m_rows makes appendRows() return when a scroll
    // event comes while a load, error or empty block is shown.
    m_rows = nullptr;
    m_tail = nullptr;
    if (addListLoadState(m_column, m_loading, m_error, l10n::tr(QStringLiteral("Загружаем участников")), QStringLiteral("members"),
                         [this] { spawnDetached(load()); }))
        return;
    const std::vector<Json> shown = visibleMembers();
    if (shown.empty()) {
        QWidget *empty = nullptr;
        // Three reasons for an empty list: the query matches nobody, the chat has no members, or
        // it has some but their list is not known, in which case a refresh is suggested.
        if (!m_query.isEmpty())
            empty = makeListStateBlock(membersSearchGlyph(), l10n::tr(QStringLiteral("Никого не найдено")),
                                       l10n::tr(QStringLiteral("Попробуйте изменить запрос.")));
        else if (memberCount() <= 0)
            empty = makeListStateBlock(membersNoneGlyph(), l10n::tr(QStringLiteral("Нет участников")));
        else
            empty = makeListStateBlock(membersNoneGlyph(), l10n::tr(QStringLiteral("Список участников недоступен")),
                                       l10n::tr(QStringLiteral("Обновите его.")));
        empty->setObjectName(QStringLiteral("members-empty"));
        m_column->addWidget(empty);
        // With the add button shown, 96 px keeps the text clear of it, as it takes up the lowest
        // 76 px (56 + 20).
        m_column->addSpacing(manages ? 96 : 24);
        m_column->addStretch(1);
        return;
    }
    // Kept for appendRows(), which scrolling calls long after this method has returned; later
    // batches thus continue the same list with the same roles.
    m_shownMembers = shown;
    m_shownRoles = roles;
    auto *rows = new QWidget;
    rows->setObjectName(QStringLiteral("members-rows"));
    m_rows = new QVBoxLayout(rows);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    m_column->addWidget(rows);
    m_tail = new QWidget;
    m_tail->setObjectName(QStringLiteral("members-tail"));
    m_column->addWidget(m_tail);
    m_column->addStretch(1);
    appendRows();
    // The new rows must be laid out before the position is restored, or the value would be clamped
    // to a range that does not yet count them.
    m_body->layout()->activate();
    m_scroll->verticalScrollBar()->setValue(offset);
}

// Goes on from m_rowsMade up to the limit or the end of the list, so it serves both a fresh
// rebuild and each further batch. With 120 members and a limit of 50 it makes rows 0 to 49, and
// the next call starts at 50.
void ChatMembersScreen::appendRows()
{
    if (!m_rows)
        return;
    const int total = static_cast<int>(m_shownMembers.size());
    const int until = std::min(total, m_rowLimit);
    for (; m_rowsMade < until; ++m_rowsMade) {
        // The line goes before each row but the first, so a later batch joins the previous one
        // without a gap or a double line.
        if (m_rowsMade > 0) {
            auto *separator = new QWidget;
            separator->setFixedHeight(1);
            auto *inset = new QHBoxLayout(separator);
            // 64 px lines the separator up with the name: 4 px margin, 48 px avatar box and 12 px
            // spacing.
            inset->setContentsMargins(64, 0, 0, 0);
            auto *lineWidget = new QWidget;
            whenThemed(lineWidget, [](QWidget *w) {
                QColor color = VelminaColors::of(w).border;
                color.setAlphaF(0.18);
                QPalette palette = w->palette();
                palette.setColor(QPalette::Window, color);
                w->setPalette(palette);
                w->setAutoFillBackground(true);
            });
            inset->addWidget(lineWidget);
            m_rows->addWidget(separator);
        }
        m_rows->addWidget(buildRow(m_shownMembers[static_cast<size_t>(m_rowsMade)], m_shownRoles));
    }
    // The tail is filled once, after the last row is made; having a layout marks it as done.
    if (m_rowsMade < total || m_tail->layout())
        return;
    auto *tail = new QVBoxLayout(m_tail);
    tail->setContentsMargins(0, 0, 0, 0);
    tail->setSpacing(0);
    // Pages continue the full list, so the button is left out during a search, which has its own
    // request to the server.
    if (m_query.isEmpty() && m_nextOffset) {
        auto *more = new VelminaDialogAction(
            {.label = m_loadingMore ? l10n::tr(QStringLiteral("Загружаем…")) : l10n::tr(QStringLiteral("Показать ещё")),
             .onPressed = m_loadingMore ? std::function<void()>() : [this] { spawnDetached(loadMore()); }});
        more->setObjectName(QStringLiteral("members-more"));
        tail->addSpacing(8);
        tail->addWidget(more, 0, Qt::AlignHCenter);
    }
    // Managers get 88 px so that the last row can be scrolled clear of the floating add button,
    // which reaches 76 px up.
    tail->addSpacing(m_shownRoles.manages(m_state.currentUserId()) ? 88 : 16);
}

// ---- the add dialog -------------------------------------------------------------------

AddParticipantDialog::AddParticipantDialog(Submit onSubmit, QWidget *parent)
    : QWidget(parent)
    , m_submit(std::move(onSubmit))
{
    setObjectName(QStringLiteral("add-participant-body"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    m_field = new AuthTextField([](const QWidget *w) {
        return velminaInputDecoration(w, VelminaColors::of(w), QString(),
                                      {.label = l10n::tr(QStringLiteral("ID, @ник или имя")), .borderRadius = 14});
    });
    m_field->setObjectName(QStringLiteral("add-participant-field"));
    m_field->edit()->setObjectName(QStringLiteral("add-participant-edit"));
    column->addWidget(m_field);
    auto *actions = new QHBoxLayout;
    actions->addStretch(1);
    m_cancelButton = new VelminaDialogAction({.label = l10n::tr(QStringLiteral("Отмена")),
                                              .onPressed = [this] { closeEnclosingLayer(this); }});
    m_cancelButton->setObjectName(QStringLiteral("add-participant-cancel"));
    m_submitButton = new VelminaDialogAction({.label = l10n::tr(QStringLiteral("Добавить")),
                                              .onPressed = [this] { spawnDetached(submit()); },
                                              .emphasized = true});
    m_submitButton->setObjectName(QStringLiteral("add-participant-submit"));
    actions->addWidget(m_cancelButton);
    actions->addWidget(m_submitButton);
    column->addLayout(actions);
    connect(m_field->edit(), &QLineEdit::textChanged, this, [this] {
        // Editing the text removes the error, which spoke of the previous value.
        m_field->setError(std::nullopt);
        sync();
    });
    // Enter goes past the button's enabled state, so submit() checks for an empty value and a
    // running request itself.
    connect(m_field->edit(), &QLineEdit::returnPressed, this, [this] { spawnDetached(submit()); });
    sync();
    // Focus is given from the event loop, once the dialog has had the chance to be placed in its
    // window. The field is the timer's context, so nothing runs if it is gone by then.
    QTimer::singleShot(0, m_field->edit(), [edit = m_field->edit()] { edit->setFocus(Qt::OtherFocusReason); });
}

AddParticipantDialog::~AddParticipantDialog() { *m_alive = false; }

// Sets the fields and buttons from m_submitting and the text, so it has to follow a change to
// either.
void AddParticipantDialog::sync()
{
    m_field->setEnabled(!m_submitting);
    m_cancelButton->setEnabled(!m_submitting);
    m_submitButton->setText(m_submitting ? l10n::tr(QStringLiteral("Добавляем…")) : l10n::tr(QStringLiteral("Добавить")));
    // Tests the cleaned value, not the raw text: "@" or blanks alone leave the button off.
    m_submitButton->setEnabled(!m_submitting && !addParticipantValue(m_field->text()).isEmpty());
    // The two labels differ in width, so the layout is told to measure the button again.
    m_submitButton->updateGeometry();
}

// Sends the cleaned value through the callback given by the page. No error closes the dialog with
// true, which addMember() waits for; an error keeps it open with the text still there to correct.
QCoro::Task<> AddParticipantDialog::submit()
{
    const QString value = addParticipantValue(m_field->text());
    if (m_submitting || value.isEmpty())
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    m_submitting = true;
    m_field->setError(std::nullopt);
    sync();
    std::optional<QString> error;
    try {
        auto asking = m_submit(value);
        error = co_await std::move(asking);
    } catch (const StaleAnswer &) {
        // A stale answer frees the form without a message and leaves the dialog open.
        if (*alive) {
            m_submitting = false;
            sync();
        }
        co_return;
    } catch (...) {
        error = l10n::tr(QStringLiteral("Не удалось добавить участника. Повторите попытку."));
    }
    // The dialog may have been destroyed during the request, so no member is touched before this
    // check.
    if (!*alive)
        co_return;
    m_submitting = false;
    if (!error) {
        closeEnclosingLayer(this, true);
        co_return;
    }
    m_field->setError(*error);
    // Comes after m_submitting is cleared, so the field and the buttons work again for another
    // try.
    sync();
}

} // namespace velmina
