/*
 * Carries out what a user picks for one message: selecting, translating or reading its text,
 * saving media, transcribing voice, opening sticker packs, regenerating an answer and the double
 * tap. The message menu gets in through fillHooks, which either binds an action directly or passes
 * its name on to later for dispatch. Some actions change the chat screen's state and ask for a
 * rebuild, others put a sheet or a new page over the chat. Work that waits for an answer runs
 * detached, so it checks after the wait that the page or this object still exists.
 */
#include "ui/chat/chat_page_message_actions.h"

#include "l10n/tr.h"
#include "models/message_markup.h"
#include "state/app_state.h"
#include "state/assistant/assistant_state.h"
#include "state/media/media_names.h"
#include "state/playback/voice_transcripts.h"
#include "theme/quick_reaction_settings.h"
#include "ui/broadcasts/channel_reader_screen.h"
#include "ui/chat/chat_detail_screen_state.h"
#include "ui/chat/message_action_menu.h"
#include "ui/chat/message_row_actions.h"
#include "ui/chat/message_text_sheets.h"
#include "ui/chat/reading_mode.h"
#include "ui/chat/voice_transcription_sheet.h"
#include "ui/layout/navigator.h"
#include "ui/layout/overlay_host.h"
#include "ui/stickers/sticker_picker.h"
#include "ui/stickers/workshop/workshop_pack_preview.h"
#include "ui/widgets/velmina_dialog.h"
#include "utils/async.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QWidget>

namespace velmina {

// The page is the QObject parent, so this object goes when the page is destroyed, and a live page
// vouches for it in the callbacks below. The options may be null; flag copes with that.
ChatPageMessageActions::ChatPageMessageActions(AppState &state, ChatDetailScreenState &screen,
                                               LocalChatOptions *options, QWidget *page, Seams seams)
    : QObject(page), m_state(state), m_screen(screen), m_options(options), m_page(page), m_seams(std::move(seams))
{
}

// Settings are read per account, and without a signed-in user the scope is empty. With no options
// object the built-in default of the option answers.
bool ChatPageMessageActions::flag(ChatOption option) const
{
    const QString me = m_state.currentUserId();
    const std::optional<QString> scope = me.isEmpty() ? std::nullopt : std::optional<QString>(me);
    return m_options ? m_options->readFlag(scope, option) : chatOptionDefault(option);
}

// The hooks hold a plain pointer to this object, so they must not be called once it is gone.
void ChatPageMessageActions::fillHooks(MessageActionHooks &hooks)
{
    hooks.startTextSelection = [this](const QString &messageId) { startTextSelection(messageId); };
    hooks.replaceMedia = [this](const MessagePtr &message) { spawnDetached(m_screen.changeMessageMedia(message)); };
    hooks.transcribe = [this](const MessagePtr &message) { transcribe(message); };
    // An official pack opens in the picker's sheet at that pack; a workshop
    // sticker's pack opens in its preview, whose taps send into this chat.
    hooks.openStickerPack = [this](const Json &message) {
        // The lookup decides among three ways: a workshop media id comes first, then an official
        // pack id, and with neither the request goes on by name.
        const StickerPackLookup lookup = stickerPackLookup(readText(message, {"fileUrl"}), readText(message, {"stickerPackId"}),
                                                           readText(message, {"stickerPackIdOfSticker"}));
        if (!lookup.workshopMediaId.isEmpty()) {
            spawnDetached(openWorkshopPack(lookup.workshopMediaId));
            return;
        }
        if (lookup.packId.isEmpty()) {
            later(QStringLiteral("sticker-pack"), message);
            return;
        }
        showStickerPickerSheet(
            m_page, m_state, [this](const QString &url) { spawnDetached(m_screen.panels().sendStickerFromPanel(url)); },
            lookup.packId);
    };
    hooks.later = [this](const QString &name, const Json &message) { later(name, message); };
}

// Asks for the pack that holds the sticker before anything is shown, so a failure ends in a snack
// over the chat and not in an empty preview.
QCoro::Task<> ChatPageMessageActions::openWorkshopPack(QString mediaId)
{
    const QPointer<QWidget> page(m_page);
    StickerWorkshopApi api(m_state);
    auto loading = api.packOfMedia(mediaId);
    const WorkshopPackAnswer answer = co_await std::move(loading);
    // The wait may outlast the page, and this object with it, so nothing of either may be used
    // before this check.
    if (!page)
        co_return;
    if (!answer.pack) {
        if (OverlayHost *host = OverlayHost::of(page))
            host->showSnack(answer.error.value_or(QString()));
        co_return;
    }
    Navigator *navigator = Navigator::of(page);
    if (!navigator)
        co_return;
    auto *preview = new WorkshopPackPreview(m_state, *answer.pack, api, answer.pack->shareCode(),
                                            [this, page](const QString &url) {
                                                // The preview lies over the chat and its taps come
                                                // later; a live page means m_screen may still be
                                                // reached.
                                                if (page)
                                                    spawnDetached(m_screen.panels().sendStickerFromPanel(url));
                                            });
    spawnDetached(withoutResult(navigator->push(preview)));
}

void ChatPageMessageActions::openSharedStickerPack(const QString &code)
{
    // Looked up before the screen is created, so no widget is left over when there is nowhere to
    // push it.
    Navigator *navigator = Navigator::of(m_page);
    if (!navigator)
        return;
    const QPointer<QWidget> page(m_page);
    auto *screen = new WorkshopSharedPackScreen(m_state, code, [this, page](const QString &url) {
        if (page)
            spawnDetached(m_screen.panels().sendStickerFromPanel(url));
    });
    spawnDetached(withoutResult(navigator->push(screen)));
}

// Dispatches the menu actions that arrive by name. The names have to match the menu's spelling
// exactly, and a name without a branch does nothing. The message id is read from _id or id, since
// the JSON may carry either.
void ChatPageMessageActions::later(const QString &name, const Json &message)
{
    if (name == QLatin1String("translate"))
        spawnDetached(showTranslationSheet(message));
    else if (name == QLatin1String("reaction-picker"))
        m_seams.openReactionPicker(idToString(field(message, {"_id", "id"})));
    else if (name == QLatin1String("reading-mode"))
        openReadingMode(message);
    else if (name == QLatin1String("save-media"))
        saveMessageMedia(message);
    else if (name == QLatin1String("regenerate"))
        spawnDetached(regenerateAnswer(idToString(field(message, {"_id", "id"}))));
    else if (name == QLatin1String("video-reaction"))
        spawnDetached(m_screen.sendVideoReactionFromMenu(idToString(field(message, {"_id", "id"}))));
}

void ChatPageMessageActions::startTextSelection(const QString &messageId)
{
    // Without the inline form the selection sheet takes the text.
    if (!flag(ChatOption::inlineSelection)) {
        spawnDetached(showTextSelectionSheet(messageId));
        return;
    }
    // The screen keeps which message is in selection, and the rows show it only after the rebuild.
    m_screen.setTextSelectMessageId(messageId);
    m_seams.rebuild();
}

// Shows the text without its markup. A message that no longer has a row opens nothing.
QCoro::Task<> ChatPageMessageActions::showTextSelectionSheet(QString messageId)
{
    const MessagePtr message = m_seams.rowMessage(messageId);
    if (!message)
        co_return;
    const QString text = MessageMarkup::plainText(message->content.value_or(QString()));
    std::function<void(QString)> onFragment;
    // A reply needs the composer, so without it, or with the option off, the callback stays empty
    // and the sheet gets no reply action to run.
    if (flag(ChatOption::fragmentReply) && m_seams.showsComposer())
        onFragment = [self = QPointer<ChatPageMessageActions>(this), message](QString fragment) {
            // The callback shares ownership of the message, so the reply can still quote it if its
            // row has gone while the sheet was open.
            if (self)
                self->m_screen.replyWithFragment(message->toJson(), fragment);
        };
    auto *sheet = new MessageTextSelectionSheet(text, std::move(onFragment));
    // The palettes carry no selection highlight of their own: black at 40 %.
    co_await showSheetOver(m_page, sheet, 0.85, QColor(0, 0, 0, 102));
}

// A message whose plain text is blank, such as a photo without a caption, opens no sheet.
QCoro::Task<> ChatPageMessageActions::showTranslationSheet(Json message)
{
    const QString text = MessageMarkup::plainText(readText(message, {"content"}));
    if (text.trimmed().isEmpty())
        co_return;
    // The translation under the message comes with the inline option; it is
    // kept for the account that asked, never for one signed in since.
    const QString id = idToString(field(message, "_id"));
    // Noted when the sheet opens and compared when the translation arrives, as the account may
    // change in between.
    const QString opener = m_state.currentUserId();
    std::function<void(QString)> onTranslated;
    if (flag(ChatOption::inlineTranslation) && !id.isEmpty())
        onTranslated = [self = QPointer<ChatPageMessageActions>(this), id, opener,
                        content = readText(message, {"content"})](QString translation) {
            // The order counts: first that this object exists, then that the screen is still
            // mounted, then that the same account is signed in.
            if (!self || !self->m_screen.isMounted() || self->m_state.currentUserId() != opener)
                return;
            // The translation is filed with the raw content, markup included, while the sheet
            // itself works on the trimmed plain text.
            self->m_screen.inlineTranslations().remember(id, content, translation);
            self->m_seams.rebuild();
        };
    auto *sheet = new MessageTranslationSheet(m_state, text.trimmed(), m_seams.chatId(), std::move(onTranslated));
    co_await showSheetOver(m_page, sheet, 0.8);
}

void ChatPageMessageActions::openReadingMode(const Json &message)
{
    Navigator *navigator = Navigator::of(m_page);
    if (!navigator || !message.is_object())
        return;
    // The reader works from a parsed message, not from the menu's JSON; one that cannot be parsed
    // opens nothing.
    const MessagePtr shown = Message::fromJson(message, m_state.clock());
    if (!shown)
        return;
    // The post is put together from the chosen message and the ones shown around it, with the
    // menu's own readable fact as the test, so menu and reader agree on what can be read.
    const ReadingModePost post = readingModePost(
        *shown, m_seams.shownMessages(),
        [](const Message &m) { return messageActionFacts(m.toJson(), false, {}).readable; });
    auto *page = new ChannelReaderScreen(
        m_state, {.chatTitle = m_seams.chatTitle(), .text = post.text, .photoUrls = post.imageUrls});
    spawnDetached(withoutResult(navigator->push(page, QStringLiteral("channel-reader"))));
}

// Name and address of the file are worked out from the message's type, file fields and creation
// time. When they yield no request, nothing is saved.
void ChatPageMessageActions::saveMessageMedia(const Json &message)
{
    const std::optional<MediaSaveRequest> save =
        mediaSaveRequest(readText(message, {"type"}), readText(message, {"fileName"}), readText(message, {"fileUrl"}),
                         readText(message, {"createdAt"}));
    // The download bar shows the save; a file saved before is offered for
    // opening instead.
    if (save)
        m_seams.saveMedia(save->name, save->url);
}

// Works as a toggle: a message that already has a transcript loses it, and one without opens the
// sheet that makes it.
void ChatPageMessageActions::transcribe(const MessagePtr &message)
{
    VoiceTranscripts *transcripts = m_seams.transcripts();
    if (!transcripts)
        return;
    if (transcripts->byMessage().contains(message->id)) {
        transcripts->remove(message->id);
        return;
    }
    spawnDetached(showVoiceTranscriptionSheet(m_page, m_state, m_seams.chatId(), message->id, transcripts,
                                              m_seams.transcriptionMessenger()));
}

QCoro::Task<> ChatPageMessageActions::regenerateAnswer(QString messageId)
{
    QPointer<ChatPageMessageActions> self(this);
    // Noted before the wait, because the page can move to another chat meanwhile and the snack
    // would then speak about a message that is not there.
    const QString chatId = m_seams.chatId();
    const std::optional<QString> error = co_await m_state.assistant().regenerateAiAnswer(messageId);
    if (!self || self->m_seams.chatId() != chatId)
        co_return;
    // An error text from the server call takes the place of the success text. It replaces a snack
    // still showing, so repeated requests do not queue up.
    self->m_seams.snack(
        {.text = error.value_or(l10n::tr(QStringLiteral("ОРВЕН AI готовит новый ответ"))), .replaceCurrent = true});
}

// Looks the message up at the moment of the tap, so a row that has just gone is ignored.
void ChatPageMessageActions::doubleTap(const QString &messageId, ChatDoubleTapAction action, QPoint globalPos)
{
    const MessagePtr message = m_seams.rowMessage(messageId);
    if (!message)
        return;
    switch (action) {
    case ChatDoubleTapAction::copy: {
        const QString text = MessageMarkup::plainText(message->content.value_or(QString())).trimmed();
        // Leaves the clipboard as it was when there is no text, for instance on a sticker, and
        // shows no snack that would claim a copy.
        if (text.isEmpty())
            return;
        QGuiApplication::clipboard()->setText(text);
        m_seams.snack({.text = l10n::tr(QStringLiteral("Текст скопирован")), .replaceCurrent = true,
                       .shownFor = std::chrono::seconds(1)});
        return;
    }
    case ChatDoubleTapAction::reply:
        m_screen.startReply(message->toJson());
        return;
    // Does nothing when no reaction settings are found from the page or no reaction is chosen. The
    // tap position is passed along with the reaction.
    case ChatDoubleTapAction::reaction:
        // The reaction chosen on the appearance page, read at the tap.
        if (QuickReactionSettings *quick = QuickReactionSettings::nearest(m_page); quick && quick->reaction())
            m_seams.quickReaction(message, *quick->reaction(), globalPos);
        return;
    }
}

} // namespace velmina
