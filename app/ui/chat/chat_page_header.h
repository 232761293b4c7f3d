#pragma once

// The chat page's header, a part of its own: the chat header over the list
// (its title, status line, pins and menu), the assistant chat's own header
// in its place there with the clearing of that chat's history, and over a
// peer the service restricted the overlay with the round back button that
// stands in for the header. The page composes it, hands it what it read of
// the chat on each build and lends it what only the page knows through its
// seams; the part holds no field of the page and the page none of it.

#include "models/chat.h"
#include "ui/chat/chat_header.h"
#include "ui/posts/posts_deps.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QRect>
#include <QtCore/QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QWidget;

namespace velmina {

class AppState;
class AiChatHeader;
class FilePicker;
class PeerSecurityRestrictionOverlay;
class RestrictedChatBackButton;
class UrlLauncher;

class ChatPageHeader : public QObject {
    Q_OBJECT
public:
    struct Deps {
        // The chat's information page opens beside the page with these.
        UrlLauncher *launcher = nullptr;
        FilePicker *files = nullptr;
        // The posts' tools for the profiles the information page opens.
        std::function<PostsDeps()> posts{};
    };
    struct Seams {
        // The chat the page shows, and whether the page still has its state.
        std::function<QString()> chatId;
        std::function<bool()> mounted;
        // Back as the page's own: what is open inside the page first.
        std::function<void()> back;
        // The list's oldest message, and a message brought into view (false
        // when it was not).
        std::function<void()> jumpToBeginning;
        std::function<QCoro::Task<bool>(QString messageId)> showMessage;
        // What the menu and the bar's rows open: the calendar, the search,
        // the pinned list, the auto-delete timer, the scheduled messages.
        std::function<void()> openDates;
        std::function<void()> openSearch;
        std::function<void()> openPinned;
        std::function<void()> openAutoDelete;
        std::function<void()> openScheduled;
        // The page hands the header its inputs again (a pin moved, the
        // clearing began or ended).
        std::function<void()> refresh;
        // The row under the bar came or went: the page lays its body out.
        std::function<void()> rowChanged;
        // The part's layers took another place: the page places them again.
        std::function<void()> placeChanged;
        // The assistant chat's history was cleared: its reply and its chosen
        // messages go.
        std::function<void()> historyCleared;
        // A notice over the page, in place of the one shown.
        std::function<void(const QString &text)> snack;
    };
    // What the page read of its chat for the header.
    struct Inputs {
        ChatPtr chat; // none until the chat's record is known
        QString openedTitle; // what the opener called the chat
        bool notesAsChat = false;
        bool showsBack = false;
        bool restricted = false; // the service restricted the peer
        bool requestPending = false; // a message request waits for its answer
        bool choosing = false; // messages are being chosen
    };

    // `page` is where the info page and the dialogs open from; the part
    // lives as long as it.
    ChatPageHeader(AppState &state, QWidget *page, Deps deps, Seams seams);

    // The layers go into `framed`, the page's column over the chat.
    void mount(QWidget *framed);
    // The header follows the chat: its title (the chat's name, else the
    // opener's title, else the state's), status and pins; the assistant's
    // header in its place in the assistant's chat; the overlay and the
    // round back button over a restricted peer.
    void apply(const Inputs &in);
    // The page shows another chat: its pins' cursor and overlay go.
    void chatChanged();
    // The layers at their places over the page's top, raised in order.
    void place(int width, int headerHeight, const QRect &framed, bool choosing);
    // The assistant header's clearing: asked first, one at a time; the
    // answer counts only for the account and chat it was asked in.
    QCoro::Task<> clearAssistantHistory();

    ChatHeader *header() const { return m_header; }
    AiChatHeader *aiHeader() const { return m_aiHeader; }
    PeerSecurityRestrictionOverlay *restrictionOverlay() const { return m_restriction.data(); }
    RestrictedChatBackButton *restrictedBackButton() const { return m_restrictedBack; }
    const std::optional<PinnedBarCursor> &pinnedCursor() const { return m_pinnedCursor; }
    bool clearHistoryBusy() const { return m_clearHistoryBusy; }
    // The assistant's chat: its own header over the bar's place.
    bool wearsAssistantHeader() const { return m_wearsAiHeader; }
    QString title() const;

private:
    void openInfo();

    AppState &m_state;
    QWidget *m_page;
    Deps m_deps;
    Seams m_seams;
    ChatHeader *m_header;
    AiChatHeader *m_aiHeader;
    RestrictedChatBackButton *m_restrictedBack = nullptr;
    QPointer<PeerSecurityRestrictionOverlay> m_restriction;
    QWidget *m_framed = nullptr;
    std::optional<PinnedBarCursor> m_pinnedCursor;
    bool m_clearHistoryBusy = false;
    bool m_wearsAiHeader = false;
};

} // namespace velmina
