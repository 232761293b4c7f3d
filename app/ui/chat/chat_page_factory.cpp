/*
 * Builds chat pages from one shared wiring, whose gaps the constructor fills before any page
 * exists. The three ways to open a page differ in their close callback: the caller's own, one
 * popping the page wherever it sits, or one popping it only from the top. Each new page passes
 * through one counter. The two callbacks made here need a page that does not exist yet, so they
 * share a holder filled right after construction.
 */
#include "ui/chat/chat_page_factory.h"

#include "l10n/tr.h"
#include "platform/app_lifecycle.h"
#include "state/playback/voice_transcripts.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/layout/navigator.h"
#include "ui/stickers/sticker_picker.h"
#include "utils/async.h"

#include <QtCore/QPointer>

namespace velmina {

namespace {

// The panel under a page's composer: the picker embedded, staying open
// after a pick, without its close button.
StickerPanelMaker stickerPanel(AppState &state, AppLifecycle *lifecycle)
{
    // The state is captured by reference and must outlive the maker. The lifecycle is held weakly,
    // so a panel made after it is destroyed gets null.
    return [&state, lifecycle = QPointer<AppLifecycle>(lifecycle)](StickerPanelHooks hooks) -> QWidget * {
        auto *picker = new StickerPicker(state, nullptr,
                                         {.onStickerSelected = std::move(hooks.onPick),
                                          .onAnimatedEmojiSelected = std::move(hooks.onEmoji),
                                          .onClose = std::move(hooks.onClose),
                                          .embedded = true,
                                          .closeOnPick = false,
                                          .showCloseButton = false,
                                          .lifecycle = lifecycle});
        picker->setObjectName(QStringLiteral("sticker_panel"));
        return picker;
    };
}

} // namespace

ChatPageFactory::ChatPageFactory(Wiring wiring, QObject *parent)
    : QObject(parent), m_wiring(std::move(wiring))
{
    // Without the run's map the transcripts last as long as the factory.
    if (!m_wiring.transcripts)
        m_wiring.transcripts = new VoiceTranscripts(this);
    // A maker given in the wiring wins; the app's picker only fills an empty one, and only when
    // the panel is asked for.
    if (m_wiring.stickerPicker && !m_wiring.stickerPanel)
        m_wiring.stickerPanel = stickerPanel(m_wiring.state, m_wiring.lifecycle);
}

ChatDetailScreen *ChatPageFactory::build(const ChatSelection &selection, bool showsBack, std::function<void()> onClose,
                                         std::vector<MessagePtr> forwardMessages, QString forwardComment) const
{
    return counted(new ChatDetailScreen(*this, {.selection = selection,
                                                .showsBack = showsBack,
                                                .onClose = std::move(onClose),
                                                .forwardMessages = std::move(forwardMessages),
                                                .forwardComment = std::move(forwardComment)}));
}

ChatDetailScreen *ChatPageFactory::buildFormerNotes() const
{
    auto page = std::make_shared<QPointer<QWidget>>();
    ChatDetailScreen *chat = counted(new ChatDetailScreen(
        *this, {.selection = ChatSelection{.chatId = QStringLiteral("local_notes"),
                                           .title = l10n::tr(QStringLiteral("Прежняя переписка"))},
                .showsBack = true,
                .onClose =
                    [page] {
                        // The holder doesn't own the page, so it reads null once the page is
                        // deleted and a late call does nothing.
                        if (*page)
                            Navigator::popPageOf(*page);
                    },
                .notesAsChat = true}));
    chat->setObjectName(QStringLiteral("notebook-legacy-chat"));
    *page = chat;
    return chat;
}

ChatDetailScreen *ChatPageFactory::counted(ChatDetailScreen *page) const
{
    // Mutable because the building methods are const. It counts pages made, not pages open: one
    // build and two pushes give 3, even after all are closed.
    ++m_built;
    return page;
}

ChatDetailScreen *ChatPageFactory::push(Navigator &navigator, const ChatSelection &selection,
                                        std::vector<MessagePtr> forwardMessages, QString forwardComment) const
{
    auto opened = std::make_shared<QPointer<QWidget>>();
    ChatDetailScreen *page = build(
        selection, true,
        [navigator = QPointer<Navigator>(&navigator), opened] {
            // With another page pushed over this one, the top differs and back does nothing,
            // rather than popping that other page.
            if (navigator && *opened && navigator->top() == *opened)
                navigator->pop();
        },
        std::move(forwardMessages), std::move(forwardComment));
    *opened = page;
    // The push is not awaited, so the caller gets the page at once. The holder is filled before
    // it, so back works from the start.
    spawnDetached(withoutResult(navigator.push(page)));
    return page;
}

} // namespace velmina
