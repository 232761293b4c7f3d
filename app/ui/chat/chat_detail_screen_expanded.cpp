// The chat page opens the expanded composer over itself and takes its
// result back into the composer.

#include "ui/chat/chat_detail_screen.h"

#include "state/app_state.h"
#include "storage/local_chat_options.h"
#include "ui/chat/chat_detail_screen_state.h"
#include "ui/chat/expanded_chat_composer.h"
#include "ui/composer/message_text_field.h"
#include "ui/layout/navigator.h"
#include "utils/async.h"

namespace velmina {

// Opens a larger composer with the current draft, text selection and photos, waits until that page
// closes, and applies its answer to the chat. One send snapshot, taken before opening, accompanies
// the text changes, the polls and the final result, which ties them to the moment of opening. A
// flag in the screen state keeps a second one from opening meanwhile. The wait can outlast this
// page, so what runs during or after it checks a QPointer first.
void ChatDetailScreen::openExpandedComposer() { spawnDetached(showExpandedComposer()); }

QCoro::Task<> ChatDetailScreen::showExpandedComposer()
{
    Navigator *navigator = Navigator::of(this);
    if (!m_screen || !m_screen->isMounted() || !navigator || m_screen->expandedComposerOpen())
        co_return;
    ChatDetailScreenState &screen = *m_screen;
    const ComposerSendSnapshot snapshot = screen.takeSendSnapshot();
    const ChatPtr chat = screen.currentChat();
    const QString me = m_state.currentUserId();
    // An empty user id becomes nullopt, so options are read without an account scope and not under
    // an empty name.
    const std::optional<QString> scope = me.isEmpty() ? std::nullopt : std::optional<QString>(me);
    const auto option = [&](ChatOption flag) {
        return m_options ? m_options->readFlag(scope, flag) : chatOptionDefault(flag);
    };
    ExpandedComposerValue value{.text = screen.composer().text()};
    // The stored cursor is only the starting value. The field's live selection replaces it when
    // the field holds the same text as the draft, since its positions would otherwise index a
    // different string. With the draft "hello", a stored cursor of 5 gives 5 and 5, but "ell"
    // selected in the field gives 1 and 4.
    if (const std::optional<qsizetype> cursor = screen.composer().cursor())
        value.selectionStart = value.selectionEnd = int(*cursor);
    if (MessageTextField *field = composerField()) {
        const QTextCursor cursor = field->textCursor();
        if (field->toPlainText() == value.text) {
            value.selectionStart = int(cursor.selectionStart());
            value.selectionEnd = int(cursor.selectionEnd());
        }
        field->clearFocus();
    }
    const QPointer<ChatDetailScreen> self(this);
    ExpandedComposerConfig config;
    config.value = value;
    config.onChanged = [self, snapshot](const QString &text) {
        if (self && self->m_screen)
            self->m_screen->noteExpandedComposerText(snapshot, text);
    };
    config.allowPhotos = !(chat && chat->type == QLatin1String("velmina_ai"));
    config.photos = screen.attachedPhotosForAccount();
    config.stripMetadata = screen.expandedPhotoMetadataChoice();
    // The callback stays unset where polls cannot be created. If the page has gone by the time a
    // poll is sent, it returns nullopt and sends nothing.
    if (screen.canCreatePolls())
        config.onSendPoll = [self, snapshot](Json poll) -> QCoro::Task<std::optional<QString>> {
            if (!self || !self->m_screen)
                co_return std::nullopt;
            co_return co_await self->m_screen->sendPoll(snapshot, std::move(poll));
        };
    config.pollFromList = option(ChatOption::pollFromList);
    config.filePicker = &m_filePicker;
    config.options = m_options;
    config.scope = scope;
    config.nowMs = [&state = m_state] { return state.clock().nowMillis(); };
    auto *page = new ExpandedChatComposer(std::move(config));
    screen.setExpandedComposerOpen(true);
    // A QCoro task starts running when it is called, so the push is under way when the focus is
    // set. Awaiting it in the same statement would delay the focus until the page had closed.
    auto pushing = navigator->push(page, QStringLiteral("expanded-composer"));
    page->setFocus(Qt::OtherFocusReason);
    const std::optional<QVariant> answer = co_await std::move(pushing);
    if (!self || !m_screen)
        co_return;
    m_screen->setExpandedComposerOpen(false);
    // Closing without a result applies nothing here, though text passed through onChanged has
    // already reached the screen state.
    if (!answer || !answer->canConvert<ExpandedComposerResult>())
        co_return;
    const ExpandedComposerResult result = answer->value<ExpandedComposerResult>();
    // The task is started before the sync, so the composer shows what it changed up to its first
    // suspension, and only then is the rest awaited.
    auto applying = m_screen->applyExpandedComposerResult(snapshot, result.photos, result.stripMetadata,
                                                          result.value.text, result.value.selectionEnd, result.send);
    syncComposer();
    co_await std::move(applying);
}

} // namespace velmina
