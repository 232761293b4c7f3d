#pragma once

// The one place chat pages are built. Whatever opens a chat (the list, a
// forward's target or source, a thread, a link, a notification, a search
// result, a profile's "Написать") asks this factory, so every page gets the
// shell's whole wiring: the app-wide player, voice transcription, the
// microphone and camera with the system's consent, the window's lifecycle
// and capture protection, and the account's chat options. A page hands its
// factory on to the pages it opens.

#include "models/message.h"
#include "ui/bubbles/file_viewer_app_hooks.h"
#include "ui/layout/chat_open_requests.h"
#include "ui/posts/posts_deps.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <functional>
#include <vector>

class QWidget;

namespace velmina {

namespace channel {
class BinaryMessenger;
} // namespace channel

class AppLifecycle;
class AppState;
class ChatDetailScreen;
class DesktopCommands;
class LocalChatOptions;
class Navigator;
class RecordingDevices;
class VoicePlaybackController;
class VoiceTranscripts;
class WindowsShell;

// What the sticker panel under a page's composer is told of a pick.
struct StickerPanelHooks {
    std::function<void(const QString &sticker)> onPick;
    // An animated emoji picked in the panel, for the composer's text.
    std::function<void(const QString &emoji)> onEmoji;
    std::function<void()> onClose;
};
// Makes the sticker panel's picker with the action its pick runs.
using StickerPanelMaker = std::function<QWidget *(StickerPanelHooks hooks)>;

// A page's opening: which chat, how it closes, and what waits in its
// composer.
struct ChatPageOpening {
    ChatSelection selection;
    bool showsBack = true;
    std::function<void()> onClose = {};
    // Wait in the composer with `forwardComment` (a forward from another
    // chat).
    std::vector<MessagePtr> forwardMessages = {};
    QString forwardComment = {};
    // The notes chat as its message list rather than the notebook.
    bool notesAsChat = false;
};

class ChatPageFactory : public QObject {
    Q_OBJECT
public:
    // Everything a page is built with: each of its parts is made once, with
    // this at hand, so none of them starts on a stand-in.
    struct Wiring {
        AppState &state;
        LocalChatOptions *options = nullptr;
        DesktopCommands *commands = nullptr;
        VoicePlaybackController *playback = nullptr;
        RecordingDevices *recording = nullptr;
        WindowsShell *shell = nullptr;
        AppLifecycle *lifecycle = nullptr;
        channel::BinaryMessenger *messenger = nullptr;
        // The transcripts kept for the run (none: the factory keeps its own).
        VoiceTranscripts *transcripts = nullptr;
        ViewerProtection protection{};
        // The pages' composers offer the sticker panel: the app's picker, or
        // the panel `stickerPanel` makes when one is given.
        bool stickerPicker = false;
        StickerPanelMaker stickerPanel{};
        // What a posts profile opened from a chat's pages (a member's
        // profile, a sender's) needs of the app; none: no posts' tools.
        std::function<PostsDeps()> posts{};
    };

    explicit ChatPageFactory(Wiring wiring, QObject *parent = nullptr);

    // A page of the chat; `forwardMessages` wait in its composer with
    // `forwardComment`.
    ChatDetailScreen *build(const ChatSelection &selection, bool showsBack, std::function<void()> onClose,
                            std::vector<MessagePtr> forwardMessages = {}, QString forwardComment = {}) const;
    // The notes chat as the message list it was before the notebook took
    // its place, titled "Прежняя переписка"; its back pops it.
    ChatDetailScreen *buildFormerNotes() const;
    // A page pushed over the navigator's top, whose back closes it while it
    // is still on top.
    ChatDetailScreen *push(Navigator &navigator, const ChatSelection &selection,
                           std::vector<MessagePtr> forwardMessages = {}, QString forwardComment = {}) const;

    const Wiring &wiring() const { return m_wiring; }
    PostsDeps postsDeps() const { return m_wiring.posts ? m_wiring.posts() : PostsDeps{}; }
    // How many pages it built: what opens a chat is proven to come here.
    int built() const { return m_built; }

private:
    ChatDetailScreen *counted(ChatDetailScreen *page) const;
    Wiring m_wiring;
    mutable int m_built = 0;
};

} // namespace velmina
