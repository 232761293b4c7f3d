/*
 * Lists the account's chats and lets each one override the general auto-download setting. The
 * screen makes one ChatOverrideTile per chat and replaces them all when the account or the chat
 * list changes; each tile reads, shows and saves its own chat's value. A tile is bound to the
 * account it was made for and stops acting when another one is current. Both classes redraw by
 * clearing a layout and filling it again, and the old widgets are deleted later, so code that
 * searches for children has to skip those marked as gone.
 */
#include "ui/chat_info/auto_download_exceptions_screen.h"

#include "l10n/tr.h"
#include "state/app_state.h"
#include "state/chats/chats_state.h"
#include "state/settings/account_settings.h"
#include "state/wait_guard.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "theme/velmina_theme.h"
#include "ui/widgets/layout_utils.h"
#include "ui/glass/glass_app_bar.h"
#include "ui/glass/glass_surface.h"
#include "ui/layout/overlay_host.h"
#include "ui/layout/screen_utils.h"
#include "ui/widgets/page_background.h"
#include "ui/widgets/velmina_action_menu.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QTimer>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {
namespace {

TextStyle exceptionText(const QWidget *w, double size, int weight, QColor color)
{
    // Starts from the theme's body text, so everything but size, weight and colour stays as the
    // theme has it.
    TextStyle style = themeOf(w).textTheme.bodyMedium;
    style.size = size;
    style.weight = weight;
    style.color = std::move(color);
    return style;
}

VelminaIcon exceptionIconFor(const QString &type)
{
    if (type == u"channel")
        return hugeIcon(0xF6A6);
    if (type == u"group")
        return hugeIcon(0xF144);
    // Any type other than a channel or a group gets this icon.
    return iconly(0xE949);
}

const std::vector<ChatAutoDownloadOverride> &exceptionChoices()
{
    // The order is that of the menu. Only values are kept in this lasting list; the labels are
    // translated when the menu asks for them.
    static const std::vector<ChatAutoDownloadOverride> all{ChatAutoDownloadOverride::inherit, ChatAutoDownloadOverride::always,
                                                           ChatAutoDownloadOverride::never};
    return all;
}

} // namespace

QString autoDownloadOverrideLabel(ChatAutoDownloadOverride value)
{
    switch (value) {
    case ChatAutoDownloadOverride::always: return l10n::tr(QStringLiteral("Всегда загружать"));
    case ChatAutoDownloadOverride::never: return l10n::tr(QStringLiteral("Никогда не загружать"));
    // Leaves the switch for the return below, which also serves any value outside the enum.
    case ChatAutoDownloadOverride::inherit: break;
    }
    return l10n::tr(QStringLiteral("Как в общих настройках"));
}

// ---- a chat's tile ---------------------------------------------------------------------

ChatOverrideTile::ChatOverrideTile(AppState &state, ChatPtr chat, QString accountId, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_chat(std::move(chat))
    , m_accountId(std::move(accountId))
{
    setObjectName(QStringLiteral("exception-tile"));
    // The chat is used from here on without a null test, so the caller must pass a real one; the
    // screen leaves null entries out.
    setProperty("chatId", m_chat->id);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *content = new QWidget;
    m_layout = new QVBoxLayout(content);
    m_layout->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new VelminaGlassCard(content, 20, QMargins(14, 10, 10, 10)));
    rebuild();
    // The first read waits for the next turn of the event loop. Tied to this tile, the timer does
    // nothing if the tile has been deleted by then.
    QTimer::singleShot(0, this, [this] { load(); });
}

ChatOverrideTile::~ChatOverrideTile() { *m_alive = false; }

// False as soon as another account signs in, so a tile left over from the previous one neither
// reads nor saves.
bool ChatOverrideTile::isCurrent() const { return *m_alive && m_state.currentUserId() == m_accountId; }

QString ChatOverrideTile::name() const
{
    // A title of nothing but spaces counts as missing. Next comes the first participant other than
    // the user who has a name to show, and last the general word for a chat.
    if (const QString title = m_chat->name.value_or(QString()).trimmed(); !title.isEmpty())
        return title;
    const QString me = m_state.currentUserId();
    for (const UserPtr &user : m_chat->participants)
        if (user && user->id != me)
            if (const QString shown = m_state.chats().userDisplayName(user->id, user->username).trimmed(); !shown.isEmpty())
                return shown;
    return l10n::tr(QStringLiteral("Чат"));
}

QString ChatOverrideTile::subtitle() const
{
    // Loading hides an error, and an error hides the value. Saving has no text of its own: the
    // line keeps the old choice until the new one is accepted.
    if (m_loading)
        return l10n::tr(QStringLiteral("Загрузка…"));
    if (m_error)
        return *m_error;
    return autoDownloadOverrideLabel(m_value);
}

void ChatOverrideTile::load()
{
    // Refused during a save, so a read cannot put the old value back while a new one is on its
    // way.
    if (!isCurrent() || m_saving)
        return;
    const quint64 generation = ++m_generation;
    m_loading = true;
    // Dropping the error also opens the way for save(), which refuses to run while one is held.
    m_error.reset();
    rebuild();
    try {
        const ChatAutoDownloadOverride value = m_state.accountSettings().autoDownloadOverrideFor(m_chat->id);
        // Only the newest read for the current account may store its value; the same test guards
        // the error and the final redraw.
        if (isCurrent() && m_generation == generation)
            m_value = value;
    } catch (...) {
        if (isCurrent() && m_generation == generation)
            m_error = l10n::tr(QStringLiteral("Не удалось загрузить настройку"));
    }
    if (isCurrent() && m_generation == generation) {
        m_loading = false;
        rebuild();
    }
}

QCoro::Task<> ChatOverrideTile::save(ChatAutoDownloadOverride value)
{
    // Choosing the value already set sends nothing. After a failed read the real value is unknown,
    // so saving has to wait until a retry succeeds.
    if (!isCurrent() || m_loading || m_saving || m_error || value == m_value)
        co_return;
    // The tile may be deleted during the await, for instance when the chat list changes; this copy
    // can be read even then.
    const std::shared_ptr<bool> alive = m_alive;
    m_saving = true;
    rebuild();
    bool failed = false;
    try {
        auto saving = m_state.accountSettings().setAutoDownloadException(m_chat->id, value);
        co_await std::move(saving);
    } catch (const StaleAnswer &) {
        // This handler has to stand before the catch-all, which would otherwise report an outdated
        // answer to the user as a failed save.
        throw;
    } catch (...) {
        failed = true;
    }
    // The local flag is tested first: isCurrent() reads members and may only be called once the
    // tile is known to exist.
    if (!*alive || !isCurrent())
        co_return;
    // On failure the stored value is left alone, so the redraw below brings the old choice back.
    if (failed) {
        if (OverlayHost *host = OverlayHost::of(this))
            host->showSnack(l10n::tr(QStringLiteral("Не удалось сохранить автозагрузку. Повторите попытку.")));
    } else {
        // Stored only after the save went through, which keeps the line and the menu's highlight
        // true to the settings.
        m_value = value;
    }
    m_saving = false;
    rebuild();
}

void ChatOverrideTile::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Two conditions together: a narrow tile and a 15 px title that the text scale takes past 20
    // px. At a width of 340 a scale of 1.4 gives 21 and stacks the parts; 1.3 gives 19.5 and keeps
    // them in a row.
    const bool compact = width() < 360 && 15 * textScaleOf(this) > 20;
    if (compact != m_compact) {
        m_compact = compact;
        // Put off to the next turn, since replacing the children during a resize would disturb the
        // layout that is sending it. The new mode is stored first, so further resizes in the same
        // mode queue nothing.
        QTimer::singleShot(0, this, [this] { rebuild(); });
    }
}

void ChatOverrideTile::rebuild()
{
    // The old row goes at once from view; its widgets go on the next turn.
    clearLayoutLater(m_layout);
    const QString shownName = name();
    auto *icon = new SemanticSettingsIcon({.icon = exceptionIconFor(m_chat->type), .color = VelminaColors::of(this).accent,
                                           .label = shownName});
    auto *texts = new QWidget;
    auto *column = new QVBoxLayout(texts);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    QLabel *title = plainLabel(shownName);
    title->setObjectName(QStringLiteral("exception-name"));
    // Left to guess, QLabel would read a name containing HTML tags as markup; here it is shown as
    // typed.
    title->setTextFormat(Qt::PlainText);
    applyTextStyle(title, [](const QWidget *w) { return exceptionText(w, 15, 600, VelminaColors::of(w).textMain); });
    column->addWidget(title);
    QLabel *line = plainLabel(subtitle());
    line->setObjectName(QStringLiteral("exception-subtitle"));
    applyTextStyle(line, [](const QWidget *w) { return exceptionText(w, 13, 400, VelminaColors::of(w).textSec); });
    column->addWidget(line);
    QWidget *control = nullptr;
    // Exactly one control is made: a spinner while busy, the menu when the value is known, or a
    // retry button after a failed read.
    if (m_loading || m_saving) {
        control = new VelminaSpinner(20, 2);
        control->setObjectName(QStringLiteral("exception-busy"));
    } else if (!m_error) {
        // Copied for the menu's closure. Each redraw makes a new button, so the highlighted entry
        // matches the value the button was built with.
        const ChatAutoDownloadOverride current = m_value;
        auto *menu = new VelminaPopupMenuButton(
            [current, this] {
                QList<GlassMenuEntry> entries;
                const VelminaColors &c = VelminaColors::of(this);
                for (ChatAutoDownloadOverride value : exceptionChoices())
                    entries.push_back({.value = static_cast<int>(value),
                                       .label = autoDownloadOverrideLabel(value),
                                       .icon = hugeIcon(0xF26A),
                                       .color = value == current ? c.accent : c.textSec});
                return entries;
            },
            [this](const QVariant &chosen) {
                // The entries carry the enum as an int, and this turns it back; both casts must
                // keep to the same type.
                spawnDetached(save(static_cast<ChatAutoDownloadOverride>(chosen.toInt())));
            },
            static_cast<int>(current));
        menu->setObjectName(QStringLiteral("exception-menu"));
        menu->setToolTip(l10n::tr(QStringLiteral("Настройка автозагрузки")));
        // The picture is painted once, in the colour and pixel ratio of this moment; another
        // redraw is needed to renew it.
        menu->setIcon(QIcon(VelminaIcons::pixmap(iconly(0xE920), 22, VelminaColors::of(this).textSec, devicePixelRatioF())));
        menu->setIconSize(QSize(22, 22));
        menu->setFixedSize(40, 40);
        menu->setAutoRaise(true);
        control = menu;
    } else {
        QToolButton *retry = makeIconButton(hugeIcon(0xF116), 22, VelminaColors::of(this).accent,
                                            l10n::tr(QStringLiteral("Повторить загрузку")));
        retry->setObjectName(QStringLiteral("exception-retry"));
        connect(retry, &QToolButton::clicked, this, [this] { load(); });
        control = retry;
    }
    if (m_compact) {
        m_layout->addWidget(icon, 0, Qt::AlignLeft);
        m_layout->addWidget(texts);
        m_layout->addWidget(control, 0, Qt::AlignLeft);
    } else {
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        row->addWidget(icon);
        // The texts take all the spare width, which pushes the control to the right edge.
        row->addWidget(texts, 1);
        row->addWidget(control);
        m_layout->addLayout(row);
    }
}

// ---- the page --------------------------------------------------------------------------

AutoDownloadExceptionsScreen::AutoDownloadExceptionsScreen(AppState &state, QWidget *parent)
    : NavigatorPage(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("AutoDownloadExceptionsScreen"));
    auto *back = makePageBackButton(this, QStringLiteral("exceptions-back"));
    GlassAppBar *bar = GlassAppBar::withTitle(l10n::tr(QStringLiteral("Исключения")), {}, back);
    QScrollArea *scroll = makePageScrollArea(QStringLiteral("exceptions-list"));
    auto *body = new QWidget;
    m_column = new QVBoxLayout(body);
    m_column->setContentsMargins(16, 14, 16, 24);
    m_column->setSpacing(8);
    scroll->setWidget(centredColumnHolder(body));
    auto *page = new VelminaPageScaffold(bar, scroll);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(page);
    connect(&state, &AppState::changed, this, [this] {
        // The state signals many kinds of change. Without this comparison each of them would throw
        // the tiles away, including one with a save under way.
        if (signature() != m_shown)
            rebuild();
    });
    rebuild();
}

QString AutoDownloadExceptionsScreen::signature() const
{
    QStringList parts{m_state.currentUserId()};
    if (const ChatsState::ChatList chats = m_state.chats().sortedChats())
        for (const ChatPtr &chat : *chats)
            if (chat)
                parts << chat->id << chat->name.value_or(QString()) << QString::number(chat->participants.size());
    // The separator is a control character unlikely in a name, so neighbouring parts do not run
    // together: "ab" and "c" differ from "a" and "bc". User u1 with the chat c1, "Team", 3 members
    // gives u1, c1, Team, 3 in one string. Order counts too, so a re-sorted list is a new
    // signature.
    return parts.join(QChar(0x1F));
}

QList<ChatOverrideTile *> AutoDownloadExceptionsScreen::tiles() const
{
    QList<ChatOverrideTile *> shown;
    // Tiles cleared by rebuild() remain children until their late deletion, so without the "gone"
    // test old and new ones would be returned together.
    for (ChatOverrideTile *tile : findChildren<ChatOverrideTile *>())
        if (!tile->property("gone").toBool())
            shown << tile;
    return shown;
}

// Finds a part by its object name, passing over old copies awaiting deletion; null when none is
// shown.
QWidget *AutoDownloadExceptionsScreen::part(const QString &name) const
{
    for (QWidget *w : findChildren<QWidget *>(name))
        if (!w->property("gone").toBool())
            return w;
    return nullptr;
}

void AutoDownloadExceptionsScreen::rebuild()
{
    // Recorded before the early return for an empty list, so the arrival of a first chat is
    // noticed as a change.
    m_shown = signature();
    clearLayoutLater(m_column, LayoutClear::markGone);
    const QString account = m_state.currentUserId();
    std::vector<ChatPtr> chats;
    // The list itself and entries in it may be null. The local notes chat gets no tile, so an
    // account with nothing else sees the empty notice.
    if (const ChatsState::ChatList sorted = m_state.chats().sortedChats())
        for (const ChatPtr &chat : *sorted)
            if (chat && chat->id != ChatsState::kLocalNotesId)
                chats.push_back(chat);
    if (chats.empty()) {
        QWidget *empty = makeListStateBlock(hugeIcon(0xF144), l10n::tr(QStringLiteral("Чатов пока нет")),
                                            l10n::tr(QStringLiteral("Здесь можно настроить автозагрузку отдельно для каждого чата.")));
        empty->setObjectName(QStringLiteral("exceptions-empty"));
        m_column->addWidget(empty);
        m_column->addStretch(1);
        return;
    }
    // A new tile for every account and chat: no state carries over.
    for (const ChatPtr &chat : chats)
        m_column->addWidget(new ChatOverrideTile(m_state, chat, account));
    // Takes up the height left over, so a few tiles stay at the top and keep their own size.
    m_column->addStretch(1);
}

} // namespace velmina
