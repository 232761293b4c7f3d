#pragma once

// The actions of one message, asked for by a right click, a long press or
// the photo's action button: which entries the message offers (a pure
// table, so it is tested without widgets) and the menu that shows them in
// the action popup and runs the chosen one once the popup has closed.

#include "models/message.h"
#include "theme/velmina_icons.h"
#include "utils/json.h"

#include <QtCore/QObject>
#include <QtCore/QPoint>
#include <QtCore/QPointer>
#include <QtCore/QSet>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace velmina {

class AppState;
class ChatDetailScreen;
class LocalChatOptions;

enum class MessageActionKind {
    videoReaction,
    reply,
    forward,
    saveToGallery,
    transcribe,
    copy,
    selectText,
    readingMode,
    edit,
    replaceMedia,
    regenerate,
    pin,
    stickerPack,
    report,
    translate,
    cancelSend,
    deleteMessage,
    select,
};

struct MessageActionEntry {
    MessageActionKind kind;
    QString label; // translated
    VelminaIcon icon;
    bool destructive = false;
};

// What of the chat and the account the entries depend on, read when the
// menu opens.
struct MessageActionContext {
    QString chatType;
    bool managesChat = false;                 // the user owns or administers the chat
    std::optional<QString> uploadStatus{};    // of the message's upload entry
    bool readingModeOption = false;
};

// The menu's snapshot of the message, taken once when it opens.
struct MessageActionFacts {
    Json message = Json::object();
    bool own = false;
    QString type;
    QString id;
    bool sticker = false;
    bool hasText = false;
    bool media = false;
    bool pinned = false;
    bool readable = false;
    QString chatType;
    bool manager = false;
    bool cancelSend = false;
    bool editable = false;
    bool translatable = false;
    bool regenerate = false;
    bool videoReaction = false;
    bool readingMode = false;
    bool saveToGallery = false;
    bool transcribe = false; // a sent voice message that can still be heard
};

MessageActionFacts messageActionFacts(const Json &message, bool own, const MessageActionContext &context);
// The entries in their fixed order, only those whose condition holds.
std::vector<MessageActionEntry> messageActionEntries(const MessageActionFacts &facts);
// The emojis with which the user has reacted to the message.
QSet<QString> ownReactionEmojis(const Json &message, const QString &userId);
// Whether the user's reaction with this emoji is on the message.
bool hasOwnReaction(const Json &message, const QString &userId, const QString &emoji);

// One per opened menu: the first action taken marks it, so that a second
// tap in the same menu does nothing.
struct MessageActionDismissal {
    bool dismissed = false;
};

// What the page lends the menu for its actions.
struct MessageActionHooks {
    std::function<void(const QString &text)> snack;
    // Starts the inline selection of the message's text.
    std::function<void(const QString &messageId)> startTextSelection;
    // Called with the emoji and the point where the menu opened (the
    // reaction's burst plays there).
    std::function<void(const Json &message, const QString &emoji, QPoint at)> react;
    std::function<void(const Json &message, bool own, bool manager)> deleteMessage;
    // "Переслать" (the message, or its album) and "Пожаловаться".
    std::function<void(const MessagePtr &message)> forward;
    std::function<void(const Json &message)> report;
    // "Поменять медиа": the own message's picture or file is chosen anew.
    std::function<void(const MessagePtr &message)> replaceMedia;
    // "Открыть стикер пак": the sticker's pack in the picker's sheet.
    std::function<void(const Json &message)> openStickerPack;
    // The voice message's transcription (its sheet, or the shown text taken away).
    std::function<void(const MessagePtr &message)> transcribe;
    // The views that come later, by name ("forward", "report",
    // "reaction-picker", "translate", "reading-mode", "save-media",
    // "sticker-pack", "video-reaction", "replace-media", "regenerate");
    // without one they are only logged.
    std::function<void(const QString &name, const Json &message)> later;
};

class MessageActionMenu : public QObject {
    Q_OBJECT
public:
    MessageActionMenu(AppState &state, ChatDetailScreen &page, LocalChatOptions *options, MessageActionHooks hooks);
    ~MessageActionMenu() override;

    // A menu is open or still closing: no second one opens.
    bool isOpen() const { return m_open; }
    // Opens the menu of the page's message with that id at the global
    // point (none: the window's centre); completes when it has closed.
    QCoro::Task<> show(QString messageId, std::optional<QPoint> globalPos);
    // The entries of the open menu (empty while none is).
    const std::vector<MessageActionEntry> &entries() const { return m_entries; }

Q_SIGNALS:
    // The popup is on screen (its layer opened) or gone.
    void openChanged(bool open);

private:
    void runEntry(MessageActionKind kind, const MessageActionFacts &facts, const MessagePtr &message, QPoint anchor);
    void later(const QString &name, const Json &message) const;

    AppState &m_state;
    ChatDetailScreen &m_page;
    LocalChatOptions *m_options;
    MessageActionHooks m_hooks;
    bool m_open = false;
    std::vector<MessageActionEntry> m_entries;
};

} // namespace velmina
