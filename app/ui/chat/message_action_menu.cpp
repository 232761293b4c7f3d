/*
 * Works out which actions a message offers, shows them in a popup with reactions and a preview,
 * and runs the one chosen. messageActionFacts reduces the message and its chat to flags, and
 * messageActionEntries turns these into the ordered list. show takes that snapshot, builds the
 * popup and stays suspended until its layer has gone. A tap closes the layer first, and only then
 * does runEntry or a reaction hook act on the snapshot. m_open spans this whole time, so one menu
 * object shows one popup at a time.
 */
#include "ui/chat/message_action_menu.h"

#include "l10n/tr.h"
#include "models/message_markup.h"
#include "state/app_state.h"
#include "state/chats/chats_state.h"
#include "state/media/media_state.h"
#include "state/message_actions/message_actions.h"
#include "storage/local_chat_options.h"
#include "theme/media_settings.h"
#include "ui/bubbles/bubble_row_renderer.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/chat/chat_detail_screen_state.h"
#include "ui/chat/message_action_popup.h"
#include "ui/chat/message_row_facts.h"
#include "ui/gifts/gift_views.h"
#include "ui/composer/message_text_field.h"
#include "ui/layout/overlay_host.h"
#include "utils/async.h"
#include "utils/completion.h"

#include <QtCore/QLoggingCategory>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtWidgets/QApplication>

#include <cmath>

namespace velmina {

Q_LOGGING_CATEGORY(lcMessageActions, "chat.message_actions")

namespace {

QString text(const Json &message, std::string_view key) { return readText(message, {key}); }

bool present(const Json &message, std::initializer_list<std::string_view> keys)
{
    for (std::string_view key : keys)
        if (field(message, key))
            return true;
    return false;
}

// Awaits the end of the layer's closing transition (at once when it has
// already gone).
QCoro::Task<> layerGone(QPointer<OverlayLayer> layer)
{
    if (!layer)
        co_return;
    auto gone = std::make_shared<Completion<>>();
    // Either signal ends the wait, so a layer destroyed without a closed signal does not leave the
    // coroutine suspended. Both handlers share ownership of the completion, which keeps it valid
    // for whichever fires.
    QObject::connect(layer, &OverlayLayer::closed, [gone] { gone->complete(); });
    QObject::connect(layer, &QObject::destroyed, [gone] { gone->complete(); });
    auto wait = gone->wait();
    co_await std::move(wait);
}

} // namespace

// Depends only on its arguments, so the same message and context give the same flags. The checks
// on the page, the account and the hooks belong to the menu.
MessageActionFacts messageActionFacts(const Json &message, bool own, const MessageActionContext &context)
{
    MessageActionFacts f;
    // Anything but an object is replaced by an empty one, so the lookups below have an object to
    // search. It then counts as a text message with no text and no id.
    f.message = message.is_object() ? message : Json::object();
    f.own = own;
    f.type = text(f.message, "type");
    if (f.type.isEmpty())
        f.type = QStringLiteral("text");
    f.id = idToString(field(f.message, "_id"));
    f.sticker = f.type == u"sticker";
    f.hasText = !text(f.message, "content").trimmed().isEmpty();
    static const QStringList mediaTypes{QStringLiteral("image"), QStringLiteral("video"), QStringLiteral("file"),
                                        QStringLiteral("audio"), QStringLiteral("voice")};
    f.media = mediaTypes.contains(f.type);
    f.pinned = readFlag(f.message, {"isPinned"});
    // The presence of one of these fields is enough; its value is not looked at. A timed message
    // is neither readable nor translatable, which also rules out reading mode and transcription.
    const bool timed = present(f.message, {"viewDuration", "selfDestructDuration", "selfDestructAt", "expiresAt"});
    const bool gone = readFlag(f.message, {"destroyed"}) || readFlag(f.message, {"deletedForEveryone"});
    f.readable = !gone && !readFlag(f.message, {"isExpired"}) && !timed;
    f.chatType = context.chatType;
    // Set only for other people's messages, because own ones get their rights from f.own.
    f.manager = !own && !f.id.isEmpty() && context.managesChat;
    static const QStringList voiceTypes{QStringLiteral("p2p_audio"), QStringLiteral("voice"), QStringLiteral("audio"),
                                        QStringLiteral("p2p_video")};
    static const QStringList sendingStatuses{QStringLiteral("preparing"), QStringLiteral("waiting"),
                                             QStringLiteral("uploading"), QStringLiteral("paused"),
                                             QStringLiteral("sending")};
    // All the conditions must hold: an own voice message "temp_file_1" with the status "uploading"
    // can be cancelled, but not once its status is missing or outside the list. The optional is
    // tested before it is read.
    f.cancelSend = own && f.id.startsWith(u"temp_file_") && voiceTypes.contains(f.type) && context.uploadStatus &&
                   sendingStatuses.contains(*context.uploadStatus);
    // A gift's message is the server's announcement: nobody edits it.
    f.editable = own && (f.hasText || f.media) && !f.sticker && !GiftCard::fromMessage(f.message);
    static const QStringList translatableTypes{QStringLiteral("text"), QStringLiteral("image"),
                                               QStringLiteral("video"), QStringLiteral("file")};
    f.translatable = f.hasText && !f.sticker && translatableTypes.contains(f.type) && !gone && !timed;
    // Offered on the other side's messages in this chat type, not on the user's own questions.
    f.regenerate = context.chatType == u"velmina_ai" && !own && !f.id.isEmpty();
    f.videoReaction = context.chatType == u"private" && !f.id.isEmpty();
    f.readingMode = context.chatType == u"channel" && f.readable && (f.hasText || f.type == u"image") &&
                    context.readingModeOption;
    f.saveToGallery = (f.type == u"image" || f.type == u"video") && !text(f.message, "fileUrl").isEmpty() &&
                      !field(f.message, "viewDuration");
    // The "temp_" prefix also covers the "temp_file_" ids, so a message that can be cancelled
    // above is not offered for transcription.
    f.transcribe = (f.type == u"voice" || f.type == u"audio" || f.type == u"p2p_audio") && !f.id.isEmpty() &&
                   !f.id.startsWith(u"temp_") && f.readable;
    return f;
}

// The order of the calls is the order in the menu. Reply, forward, pin and select are there for
// any message; the rest depend on the facts.
std::vector<MessageActionEntry> messageActionEntries(const MessageActionFacts &f)
{
    using K = MessageActionKind;
    std::vector<MessageActionEntry> out;
    // The label is the key for the translation and is looked up only when the entry is shown. The
    // destructive mark is off unless a call sets it.
    const auto add = [&](bool shown, K kind, const char16_t *label, VelminaIcon icon, bool destructive = false) {
        if (shown)
            out.push_back({kind, l10n::tr(QString::fromUtf16(label)), icon, destructive});
    };
    const bool hasId = !f.id.isEmpty();
    add(f.videoReaction, K::videoReaction, u"Видео реакция", iconly(0xE95C));
    add(true, K::reply, u"Ответить", hugeIcon(0xF51F));
    add(true, K::forward, u"Переслать", iconly(0xE910));
    add(f.saveToGallery, K::saveToGallery, u"Сохранить в галерею", iconly(0xE929));
    add(f.transcribe, K::transcribe, u"Расшифровать", hugeIcon(0xF5A0));
    add(f.hasText, K::copy, u"Скопировать", hugeIcon(0xF759));
    add(f.hasText, K::selectText, u"Выделить текст", hugeIcon(0xF2E2));
    add(f.readingMode, K::readingMode, u"Режим чтения", hugeIcon(0xF192));
    add(f.editable, K::edit, u"Изменить", iconly(0xE92A));
    // Media without a caption is editable as well, so an own image with no text gets both this
    // entry and the edit entry, but no copy entry.
    add(f.editable && f.media, K::replaceMedia, u"Поменять медиа", iconly(0xE934));
    add(f.regenerate, K::regenerate, u"Перегенерировать", hugeIcon(0xF116));
    // Shown even without an id, in which case runEntry ignores the tap. The label follows the pin
    // state in the snapshot, and so does the call made later.
    add(true, K::pin, f.pinned ? u"Открепить" : u"Закрепить", hugeIcon(0xF4EA));
    add(f.sticker && hasId, K::stickerPack, u"Открыть стикер пак", hugeIcon(0xF58D));
    add(!f.own && hasId, K::report, u"Пожаловаться", hugeIcon(0xF3CB));
    add(f.translatable, K::translate, u"Перевести", hugeIcon(0xF658));
    add(f.cancelSend, K::cancelSend, u"Отменить отправку", hugeIcon(0xF659));
    // The wording tells how far the deletion reaches: the plain word for an own message or for a
    // manager of the chat, "for me" for other readers.
    add(hasId, K::deleteMessage, f.own || f.manager ? u"Удалить" : u"Удалить у меня", iconly(0xE925), true);
    add(true, K::select, u"Выбрать", hugeIcon(0xF26A));
    return out;
}

namespace {

// An empty user id matches nobody, so without a signed-in user an entry with an empty id is not
// taken for the user's own.
bool usersContain(const Json &users, const QString &userId)
{
    if (!users.is_array() || userId.isEmpty())
        return false;
    for (const Json &user : users)
        if (idToString(user) == userId)
            return true;
    return false;
}

} // namespace

// Collects the emojis whose user list holds this user. If a thumbs-up lists u1 and u2 and a heart
// lists u2, the result for u1 is the thumbs-up alone. Being a set, it drops repeated entries.
QSet<QString> ownReactionEmojis(const Json &message, const QString &userId)
{
    QSet<QString> out;
    const Json *reactions = readArray(message, {"reactions"});
    if (!reactions)
        return out;
    // Reading "users" by key needs an object, so the type is tested first and other entries are
    // skipped.
    for (const Json &entry : *reactions)
        if (entry.is_object() && usersContain(entry.value("users", Json()), userId))
            out.insert(readText(entry, {"emoji"}));
    return out;
}

bool hasOwnReaction(const Json &message, const QString &userId, const QString &emoji)
{
    return ownReactionEmojis(message, userId).contains(emoji);
}

// ---- MessageActionMenu --------------------------------------------------------

MessageActionMenu::MessageActionMenu(AppState &state, ChatDetailScreen &page, LocalChatOptions *options,
                                     MessageActionHooks hooks)
    : QObject(&page), m_state(state), m_page(page), m_options(options), m_hooks(std::move(hooks))
{
}

MessageActionMenu::~MessageActionMenu() = default;

// Completes only when the popup has gone, or at once when no menu can be shown. The early returns
// come before m_open is set, so they leave nothing to undo.
QCoro::Task<> MessageActionMenu::show(QString messageId, std::optional<QPoint> globalPos)
{
    // There is no wait between this test and the line that sets m_open, so a second call cannot
    // slip in between.
    if (m_open)
        co_return;
    const BubbleRow *row = m_page.bubbles().rowOfMessage(messageId);
    // System and call log rows have no menu, and neither does an id whose row is not in the list.
    if (!row || !row->inputs.message || isSystemOrCallLogMessage(*row->inputs.message))
        co_return;
    OverlayHost *host = OverlayHost::of(&m_page);
    if (!host)
        co_return;
    // The tap handlers keep this copy. The row pointer itself is used only before the first wait,
    // as the list may change while the popup is open.
    const MessagePtr message = row->inputs.message;
    const QString me = m_state.currentUserId();
    const std::optional<QString> scope = me.isEmpty() ? std::nullopt : std::optional<QString>(me);
    // Without a user id nothing is own, not even a message whose sender id is empty too.
    const bool own = message->sender && !me.isEmpty() && message->sender->id == me;

    // The snapshot every entry of this menu acts on.
    const ChatPtr chat = m_page.screenState().currentChat();
    MessageActionContext context;
    context.chatType = chat ? chat->type : QString();
    context.managesChat = chat && m_state.chats().isChatOwnerOrAdmin(chat.get());
    // With no upload on record the status stays unset, and the cancel entry is not offered.
    if (const std::optional<Json> upload = m_state.media().uploadProgressOf(message->id))
        context.uploadStatus = readText(*upload, {"status"});
    context.readingModeOption =
        m_options ? m_options->readFlag(scope, ChatOption::readingMode) : chatOptionDefault(ChatOption::readingMode);
    const MessageActionFacts facts = messageActionFacts(message->toJson(), own, context);
    // With no point given, the menu opens at the middle of the window: (400, 300) in a window of
    // 800 by 600, converted to screen coordinates.
    const QWidget *window = m_page.window();
    const QPoint anchor =
        globalPos.value_or(window->mapToGlobal(QPoint(window->width() / 2, window->height() / 2)));
    const QString openerId = me;

    if (MessageTextField *field = m_page.composerField())
        field->clearFocus();
    // Only focus inside this page is cleared; a focused widget elsewhere keeps it.
    if (QWidget *focused = QApplication::focusWidget(); focused && m_page.isAncestorOf(focused))
        focused->clearFocus();

    // Stays set through the closing transition and is cleared at the end of this coroutine.
    m_open = true;
    m_entries = messageActionEntries(facts);

    // The preview: the row's own layout and kept state, so what is hidden
    // in the list (a spoiler) stays hidden here.
    // Laid out again for the popup's width, so a wide own bubble is not cut
    // at its left edge.
    const QSize rootSize = host->root() ? host->root()->size() : m_page.size();
    const double popupWidth = messageActionPopupWidth(
        rootSize.width(), messageActionPopupArea(QSizeF(rootSize), {}).width(), textScaleOf(&m_page));
    // A row's layout includes padding on both sides, so that is added to the popup's width before
    // rounding down. With a padding of 10, a popup 300.7 wide asks for 320.
    const std::shared_ptr<const BubbleRowLayout> layout = m_page.bubbles().layoutForWidth(
        *row, int(std::floor(popupWidth + 2 * BubbleLayouter::kSidePadding)));
    auto *preview = new MessageActionPreview(layout, m_page.bubbles().stateOf(message->id), nullptr);
    auto *reactions = new MessageActionReactions(ownReactionEmojis(facts.message, me), !facts.id.isEmpty());
    std::vector<MessageActionItem *> items;
    // One item for each entry in the same order; the loop that connects them relies on the shared
    // index.
    for (const MessageActionEntry &entry : m_entries)
        items.push_back(new MessageActionItem(entry.icon, entry.label, entry.destructive));
    auto *popup = new MessageActionPopup(QPointF(anchor), own, reactions, preview, items);
    const QPointer<QWidget> popupView(popup);

    // One flag for the whole popup, shared by the entries and the reactions: the first tap wins
    // and later ones do nothing.
    auto dismissal = std::make_shared<MessageActionDismissal>();
    const QPointer<MessageActionMenu> self(this);
    const auto dismissThenRun = [this, self, dismissal, popupView, openerId](std::function<void()> action) {
        // The coroutine lambda captures nothing and takes all it needs as parameters. These are
        // copied into its frame, while captures would vanish with the temporary lambda at the
        // first wait.
        spawnDetached([](QPointer<MessageActionMenu> menu, std::shared_ptr<MessageActionDismissal> dismissal,
                         QPointer<QWidget> popup, QString opener, std::function<void()> action) -> QCoro::Task<> {
            if (dismissal->dismissed)
                co_return;
            // Set before the layer closes, so a second tap during the closing transition is
            // already turned away above.
            dismissal->dismissed = true;
            QPointer<OverlayLayer> layer = popup ? OverlayLayer::enclosing(popup) : nullptr;
            if (layer)
                layer->close();
            // The action waits until the layer has gone, so whatever it opens or focuses does not
            // compete with the closing popup.
            co_await layerGone(layer);
            // Nothing runs for a page that has gone or another account.
            if (!menu || menu->m_state.currentUserId() != opener)
                co_return;
            action();
        }(self, dismissal, popupView, openerId, std::move(action)));
    };
    for (std::size_t i = 0; i < items.size(); ++i) {
        // Copied out now, because m_entries is cleared when the menu ends, and the action may run
        // after that.
        const MessageActionKind kind = m_entries[i].kind;
        connect(items[i], &MessageActionItem::tapped, this,
                [this, dismissThenRun, kind, facts, message, anchor] {
                    dismissThenRun([this, kind, facts, message, anchor] { runEntry(kind, facts, message, anchor); });
                });
    }
    connect(reactions, &MessageActionReactions::reacted, this, [this, dismissThenRun, facts, anchor](QString emoji) {
        // Both the id and the hook are tested when the action runs; if one is missing, the popup
        // simply closes.
        dismissThenRun([this, facts, anchor, emoji] {
            if (!facts.id.isEmpty() && m_hooks.react)
                m_hooks.react(facts.message, emoji, anchor);
        });
    });
    connect(reactions, &MessageActionReactions::pickerRequested, this, [this, dismissThenRun, facts] {
        dismissThenRun([this, facts] { later(QStringLiteral("reaction-picker"), facts.message); });
    });

    QColor barrier(Qt::black);
    barrier.setAlphaF(0.24);
    // The placing function holds a guarded pointer and returns an empty rectangle once the popup
    // has been destroyed.
    auto shown = host->showPopup(
        popup, [popupView](const QRect &area) {
            return popupView ? static_cast<MessageActionPopup *>(popupView.data())->place(area) : QRect();
        },
        barrier);
    // The popup has an enclosing layer only after showPopup has placed it in one, so this cannot
    // be looked up earlier.
    QPointer<OverlayLayer> layer = OverlayLayer::enclosing(popup);
    if (layer) {
        // The popup is the connection's context, so its destruction ends the connection and the
        // raw pointer in the handler is not used afterwards.
        connect(layer, &OverlayLayer::progressChanged, popup,
                [popup](double progress) { popup->setUnfold(progress); });
        // Picks up the progress made before the connection existed; without it the popup would
        // wait for the next change.
        popup->setUnfold(layer->progress());
    }
    Q_EMIT openChanged(true);
    co_await std::move(shown);
    co_await layerGone(layer);
    // The menu is a child of the page and may have been destroyed during the waits, so no member
    // is touched before this test.
    if (!self)
        co_return;
    m_open = false;
    m_entries.clear();
    // Sent after the flag and the entries are reset, so a receiver can open the next menu straight
    // away.
    Q_EMIT openChanged(false);
}

// Hands an action to the general hook under a fixed name. With no such hook, only the name and the
// message's id are logged, not its text.
void MessageActionMenu::later(const QString &name, const Json &message) const
{
    if (m_hooks.later) {
        m_hooks.later(name, message);
        return;
    }
    qCInfo(lcMessageActions).noquote() << name << "asked for" << idToString(field(message, "_id"));
}

// Runs after the popup has closed. The flags and the JSON come from the snapshot in facts, while
// message is the shared object for calls that need more than that. The cases return one by one,
// and a missing special hook leads either to later or to nothing.
void MessageActionMenu::runEntry(MessageActionKind kind, const MessageActionFacts &facts, const MessagePtr &message,
                                 QPoint anchor)
{
    using K = MessageActionKind;
    ChatDetailScreenState &screen = m_page.screenState();
    switch (kind) {
    case K::reply:
        screen.startReply(facts.message);
        return;
    case K::copy: {
        // Plain text only: the markup's marks stay behind.
        QGuiApplication::clipboard()->setText(MessageMarkup::plainText(text(facts.message, "content")));
        if (m_hooks.snack)
            m_hooks.snack(l10n::tr(QStringLiteral("Скопировано")));
        return;
    }
    case K::selectText:
        // Falls back to the message object's own id when the snapshot has none.
        if (m_hooks.startTextSelection)
            m_hooks.startTextSelection(facts.id.isEmpty() ? message->id : facts.id);
        return;
    case K::edit:
        screen.startEditing(message);
        return;
    case K::cancelSend:
        m_state.media().cancelUpload(facts.id);
        return;
    case K::pin:
        if (facts.id.isEmpty())
            return;
        // Started without being awaited, with the facts and the chat's id passed by value, because
        // the menu may be gone before the answer comes. The direction follows the snapshot: a
        // message pinned when the menu opened is unpinned.
        spawnDetached([](QPointer<MessageActionMenu> menu, MessageActionFacts facts, QString chatId) -> QCoro::Task<> {
            MessageActions &actions = menu->m_state.messageActions();
            std::optional<QString> error;
            if (facts.pinned)
                error = co_await actions.unpinMessage(facts.id, chatId);
            else
                error = co_await actions.pinMessage(facts.id, chatId);
            // An error text means failure and goes to the snack hook; success shows nothing here.
            // The menu is tested again, as the wait may have outlasted it.
            if (error && menu && menu->m_hooks.snack)
                menu->m_hooks.snack(*error);
        }(QPointer<MessageActionMenu>(this), facts, screen.chatId()));
        return;
    case K::deleteMessage:
        // Passes on whether the message is own and whether the user manages the chat, so the hook
        // can tell how far the deletion may reach.
        if (m_hooks.deleteMessage)
            m_hooks.deleteMessage(facts.message, facts.own, facts.manager);
        return;
    case K::select:
        // Selection mode starts with this message already selected. Without an id there is nothing
        // to select, and the tap has no effect.
        if (!facts.id.isEmpty())
            screen.startSelectionWith({facts.id});
        return;
    case K::videoReaction:
        later(QStringLiteral("video-reaction"), facts.message);
        return;
    case K::forward:
        // The special hook gets the shared message object, while the general one gets the JSON
        // snapshot.
        if (m_hooks.forward)
            m_hooks.forward(message);
        else
            later(QStringLiteral("forward"), facts.message);
        return;
    case K::saveToGallery:
        later(QStringLiteral("save-media"), facts.message);
        return;
    case K::transcribe:
        if (m_hooks.transcribe && message)
            m_hooks.transcribe(message);
        else
            later(QStringLiteral("transcribe"), facts.message);
        return;
    case K::readingMode:
        later(QStringLiteral("reading-mode"), facts.message);
        return;
    case K::replaceMedia:
        if (m_hooks.replaceMedia && message)
            m_hooks.replaceMedia(message);
        else
            later(QStringLiteral("replace-media"), facts.message);
        return;
    case K::regenerate:
        later(QStringLiteral("regenerate"), facts.message);
        return;
    case K::stickerPack:
        if (m_hooks.openStickerPack)
            m_hooks.openStickerPack(facts.message);
        else
            later(QStringLiteral("sticker-pack"), facts.message);
        return;
    case K::report:
        if (m_hooks.report)
            m_hooks.report(facts.message);
        else
            later(QStringLiteral("report"), facts.message);
        return;
    case K::translate:
        later(QStringLiteral("translate"), facts.message);
        return;
    }
    Q_UNUSED(anchor);
}

} // namespace velmina
