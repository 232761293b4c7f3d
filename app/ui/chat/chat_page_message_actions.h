#pragma once

// The chat page's answers to a message's actions that no part of their own
// takes: the text's selection (inline or in its sheet), its translation, the
// reading mode, saving the media, a voice message's transcript, a new answer
// of the assistant, another picture or file for an own message, a video
// reaction, and the double tap's copy, reply or quick reaction. The page
// composes it and lends it what only the page knows through its seams; the
// part holds no field of the page and the page none of it.

#include "models/message.h"
#include "storage/local_chat_options.h"

#include <QtCore/QObject>
#include <QtCore/QPoint>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <functional>
#include <vector>

#include <qcoro/qcorotask.h>

class QWidget;

namespace velmina {

namespace channel {
class BinaryMessenger;
}

class AppState;
class ChatDetailScreenState;
class VoiceTranscripts;
struct ChatSnack;
struct MessageActionHooks;

class ChatPageMessageActions : public QObject {
    Q_OBJECT
public:
    struct Seams {
        // The message of the list's row with that id; null when none shows it.
        std::function<MessagePtr(const QString &messageId)> rowMessage;
        // The chat the page shows, its title and the messages the list shows.
        std::function<QString()> chatId;
        std::function<QString()> chatTitle;
        std::function<std::vector<MessagePtr>()> shownMessages;
        // The page shows a composer: a fragment of the text may be replied to.
        std::function<bool()> showsComposer;
        // The shell's voice transcripts and the channel their sheet asks
        // through; null when the shell gave none.
        std::function<VoiceTranscripts *()> transcripts;
        std::function<channel::BinaryMessenger *()> transcriptionMessenger;
        // The media's file saved under that name (the download bar shows it).
        std::function<void(const QString &name, const QString &url)> saveMedia;
        // The reactions' picker of the message, and a quick reaction to it
        // bursting at the global point.
        std::function<void(const QString &messageId)> openReactionPicker;
        std::function<void(const MessagePtr &message, const QString &emoji, QPoint at)> quickReaction;
        // A notice over the page.
        std::function<void(const ChatSnack &snack)> snack;
        // The page builds its list again.
        std::function<void()> rebuild;
    };

    // `page` is where the sheets open; the part lives as long as it.
    ChatPageMessageActions(AppState &state, ChatDetailScreenState &screen, LocalChatOptions *options, QWidget *page,
                           Seams seams);

    // The menu's hooks this part answers, filled into `hooks`.
    void fillHooks(MessageActionHooks &hooks);
    // The double tap's action on the shown message; nothing for a message
    // the list does not show, or for a copy of a text that is blank.
    void doubleTap(const QString &messageId, ChatDoubleTapAction action, QPoint globalPos);

    // "Выделить текст": inline while its option is on, else in the sheet.
    void startTextSelection(const QString &messageId);
    // The voice message's transcript: a shown one is taken away, else its
    // sheet opens.
    void transcribe(const MessagePtr &message);
    // The assistant answers again; its notice only while the page shows the
    // chat it was asked in.
    QCoro::Task<> regenerateAnswer(QString messageId);
    // A sticker pack card's pack, by its code; a sticker tapped there goes
    // into this chat.
    void openSharedStickerPack(const QString &code);

private:
    bool flag(ChatOption option) const;
    QCoro::Task<> showTextSelectionSheet(QString messageId);
    QCoro::Task<> showTranslationSheet(Json message);
    void openReadingMode(const Json &message);
    void saveMessageMedia(const Json &message);
    void later(const QString &name, const Json &message);
    // The pack of a workshop sticker, by its media id, in its preview.
    QCoro::Task<> openWorkshopPack(QString mediaId);

    AppState &m_state;
    ChatDetailScreenState &m_screen;
    LocalChatOptions *m_options;
    QWidget *m_page;
    Seams m_seams;
};

} // namespace velmina
