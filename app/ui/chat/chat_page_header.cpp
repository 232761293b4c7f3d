#include "ui/chat/chat_page_header.h"

#include "l10n/tr.h"
#include "state/app_state.h"
#include "state/chat_actions/chat_actions.h"
#include "state/chats/chats_state.h"
#include "state/wait_guard.h"
#include "ui/chat/assistant_chat_header.h"
#include "ui/chat/chat_restriction_states.h"
#include "ui/chat_info/chat_info_screen.h"
#include "ui/layout/adaptive_layout.h"
#include "ui/widgets/velmina_dialog.h"
#include "utils/async.h"

#include <QtWidgets/QWidget>
#include <algorithm>

namespace velmina {

ChatPageHeader::ChatPageHeader(AppState &state, QWidget *page, Deps deps, Seams seams)
    : QObject(page), m_state(state), m_page(page), m_deps(deps), m_seams(std::move(seams))
{
    // A layer over the top of the chat body (placed with the page's floating
    // cards); its row under the bar moves the list's top.
    m_header = new ChatHeader(
        m_state,
        {.back = [this] { m_seams.back(); },
         .openInfo = [this] { openInfo(); },
         .jumpToBeginning = [this] { m_seams.jumpToBeginning(); },
         .showMessage = [this](QString messageId) -> QCoro::Task<bool> {
             const QPointer<ChatPageHeader> self(this);
             auto bringing = m_seams.showMessage(std::move(messageId));
             const bool shown = co_await std::move(bringing);
             co_return self && shown;
         },
         .setPinnedCursor =
             [this](PinnedBarCursor cursor) {
                 m_pinnedCursor = std::move(cursor);
                 m_seams.refresh();
             },
         .snack = [this](QString text) { m_seams.snack(text); }});
    m_aiHeader = new AiChatHeader({.back = [this] { m_seams.back(); },
                                   .jumpToBeginning = [this] { m_seams.jumpToBeginning(); },
                                   .clearHistory = [this] { spawnDetached(clearAssistantHistory()); }});
    m_aiHeader->hide();
    connect(m_header, &ChatHeader::slotChanged, this, [this] { m_seams.rowChanged(); });
    connect(m_header, &ChatHeader::datesRequested, this, [this] { m_seams.openDates(); });
    connect(m_header, &ChatHeader::searchRequested, this, [this] { m_seams.openSearch(); });
    connect(m_header, &ChatHeader::pinnedListRequested, this, [this] { m_seams.openPinned(); });
    connect(m_header, &ChatHeader::autoDeleteRequested, this, [this] { m_seams.openAutoDelete(); });
    connect(m_header, &ChatHeader::scheduledListRequested, this, [this] { m_seams.openScheduled(); });
}

void ChatPageHeader::mount(QWidget *framed)
{
    m_framed = framed;
    m_header->setParent(framed);
    m_aiHeader->setParent(framed);
    m_restrictedBack = new RestrictedChatBackButton(framed);
    m_restrictedBack->hide();
    connect(m_restrictedBack, &QAbstractButton::clicked, this, [this] { m_seams.back(); });
}

QString ChatPageHeader::title() const
{
    return m_header->titleLabel()->text();
}

void ChatPageHeader::apply(const Inputs &in)
{
    const ChatPtr &chat = in.chat;
    const QString me = m_state.currentUserId();
    ChatHeaderInputs header;
    header.chatId = m_seams.chatId();
    header.chat = chat;
    // The chat's own name, else the title it was opened with (the list's
    // name for it), else the name the state gives it.
    // The former notes chat keeps the title the notebook opened it with.
    QString title = chat && chat->name && !in.notesAsChat ? *chat->name : QString();
    if (title.isEmpty())
        title = in.openedTitle;
    if (title.isEmpty() && chat)
        title = m_state.chats().chatTitle(chat.get());
    header.title = title.isEmpty() ? l10n::tr(QStringLiteral("Чат")) : title;
    header.subtitle = chat ? m_state.chats().chatHeaderInfo(chat.get()) : QString();
    header.blocked = chat && m_state.chats().isPrivateChatBlocked(chat.get());
    header.avatarUrl = header.blocked ? std::nullopt : m_state.chats().chatAvatarUrl(chat.get());
    header.disabled = header.blocked || in.restricted || in.requestPending;
    header.showBack = in.showsBack;
    if (chat && chat->type == u"private")
        for (const UserPtr &user : chat->participants)
            if (user && user->id != me) {
                header.peerIsAdmin = user->role == QLatin1String("admin");
                break;
            }
    // Pins hidden for the user (unpinned "for me") are not shown.
    if (chat && chat->pinnedMessages && chat->pinnedMessages->is_array())
        header.pinnedMessages =
            normalizePinnedMessages(*chat->pinnedMessages, me.isEmpty() ? std::nullopt : std::optional(me));
    header.pinnedCursor = m_pinnedCursor;
    m_header->setInputs(std::move(header));
    // Over a restricted peer the round back button stands in for the header
    // where the page offers a way back; else the header stays, inert.
    // The assistant's chat wears its own header.
    const bool assistant = chat && chat->type == u"velmina_ai";
    // There the chat header lends it only the row under its bar (the voice
    // strip), under the assistant's own header.
    const bool placeChanged = assistant != m_wearsAiHeader;
    m_wearsAiHeader = assistant;
    m_header->setBarShown(!assistant);
    m_header->setVisible(assistant ? m_header->hasSlotRow() && !in.choosing
                                   : !(in.restricted && in.showsBack) && !in.choosing);
    m_aiHeader->setInputs(in.showsBack, m_clearHistoryBusy);
    m_aiHeader->setVisible(assistant && !in.choosing);
    if (placeChanged)
        m_seams.placeChanged();
    m_restrictedBack->setVisible(in.restricted && in.showsBack);
    if (in.restricted && !m_restriction) {
        m_restriction = new PeerSecurityRestrictionOverlay(m_state, m_seams.chatId(), m_framed);
        m_restriction->show();
        m_seams.placeChanged();
    } else if (!in.restricted && m_restriction) {
        delete m_restriction.data();
    }
}

void ChatPageHeader::chatChanged()
{
    m_pinnedCursor.reset();
    delete m_restriction;
}

void ChatPageHeader::place(int width, int headerHeight, const QRect &framed, bool choosing)
{
    if (m_wearsAiHeader) {
        const int below = AiChatHeader::kBarHeight;
        m_header->setGeometry(0, below, width, std::max(0, headerHeight - below));
        // The row comes and goes with the player; the page's choosing
        // mode keeps the selection's header alone.
        m_header->setVisible(m_header->hasSlotRow() && !choosing);
    } else {
        m_header->setGeometry(0, 0, width, headerHeight);
    }
    m_aiHeader->setGeometry(0, 0, width, AiChatHeader::kBarHeight);
    m_restrictedBack->move(16, 8);
    if (m_restriction) {
        m_restriction->setGeometry(framed);
        m_restriction->raise();
    }
    m_header->raise();
    m_aiHeader->raise();
}

void ChatPageHeader::openInfo()
{
    auto *page = new ChatInfoScreen({.state = m_state,
                                     .launcher = m_deps.launcher,
                                     .files = m_deps.files,
                                     .posts = m_deps.posts ? m_deps.posts() : PostsDeps{}},
                                    m_seams.chatId(), m_header->inputs().title);
    spawnDetached(withoutResult(openInRightPanel(m_page, page)));
}

QCoro::Task<> ChatPageHeader::clearAssistantHistory()
{
    if (!m_seams.mounted() || m_clearHistoryBusy)
        co_return;
    const QPointer<ChatPageHeader> self(this);
    auto asking = confirmWithVelminaDialog(
        m_page, {.title = l10n::tr(QStringLiteral("Очистить историю?")),
                 .message = l10n::tr(
                     QStringLiteral("Все сообщения в чате с ОРВЕН AI будут удалены. Это действие нельзя отменить.")),
                 .cancel = l10n::tr(QStringLiteral("Отмена")),
                 .proceed = l10n::tr(QStringLiteral("Очистить")),
                 .destructive = true});
    const bool confirmed = co_await std::move(asking);
    // A second clearing may have started while this one asked.
    if (!self || !m_seams.mounted() || !confirmed || m_clearHistoryBusy)
        co_return;
    const QString chatId = m_seams.chatId();
    m_clearHistoryBusy = true;
    m_seams.refresh();
    // The answer counts for this account and this chat only.
    const WaitGuard noted = WaitGuard(m_state).whileWanted(
        [self, chatId] { return self && self->m_seams.mounted() && self->m_seams.chatId() == chatId; });
    auto clearing = m_state.chatActions().clearHistory(chatId);
    std::optional<QString> error;
    try {
        error = co_await std::move(clearing);
    } catch (const StaleAnswer &) {
        if (self && m_seams.mounted()) {
            m_clearHistoryBusy = false;
            m_seams.refresh();
        }
        throw;
    }
    if (!self || !m_seams.mounted())
        co_return;
    m_clearHistoryBusy = false;
    if (!noted.holds()) {
        m_seams.refresh();
        co_return;
    }
    if (!error)
        m_seams.historyCleared();
    m_seams.refresh();
    m_seams.snack(error ? *error : l10n::tr(QStringLiteral("История чата очищена")));
}

} // namespace velmina
