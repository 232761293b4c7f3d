#include "ui/chat/chat_page_search.h"

#include "state/app_state.h"
#include "state/message_view/chat_message_view.h"
#include "ui/chat/in_chat_search_panel.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/velmina_dialog.h"

#include <QtWidgets/QWidget>

namespace velmina {

ChatPageSearch::ChatPageSearch(AppState &state, QWidget *page, Seams seams)
    : QObject(page), m_state(state), m_page(page), m_seams(std::move(seams))
{
}

void ChatPageSearch::chatChanged()
{
    if (m_panel)
        m_panel->state().invalidateAccount();
}

QCoro::Task<> ChatPageSearch::open()
{
    if (!m_seams.mounted() || m_panel)
        co_return;
    const QString chatId = m_seams.chatId();
    const QString account = m_state.currentUserId();
    const QPointer<ChatPageSearch> self(this);
    auto *panel = new InChatSearchPanel(InChatSearchServices::of(m_state), chatId,
                                        m_state.messageView().chatMessageMaps(chatId));
    // The panel follows the state's changes while it is open.
    connect(&m_state, &AppState::changed, panel, [panel] { panel->state().onAppChanged(); });
    m_panel = panel;
    // The layer lives in the window, the page may go first.
    connect(m_page, &QObject::destroyed, panel, [panel] { closeEnclosingLayer(panel); });
    auto shown = showInChatSearchPanel(m_page, panel);
    const std::optional<QString> id = co_await std::move(shown);
    if (!self)
        co_return;
    // Only into the chat and the account the panel was opened for.
    if (!id || !m_seams.mounted() || m_seams.chatId() != chatId || m_state.currentUserId() != account)
        co_return;
    auto bringing = m_seams.bringIntoView(*id);
    co_await std::move(bringing);
}

} // namespace velmina
