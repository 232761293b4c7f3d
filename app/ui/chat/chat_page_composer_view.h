#pragma once

// The chat page's composer area, the widgets' part beside the composer's
// state part (`ChatPageComposer`): the column floating over the list's
// bottom (the slow-mode notice, the messages in their undo window, the bot
// start, the composer block with the input, its status rows and the
// assistant's strip, or the bars of a chat the user cannot write to), the
// layer that holds it at the bottom, the floating action toolbar with its
// schedule and timer menus, the attach menu and a channel reader's sound.
// The page composes it: it calls `sync` whenever the composer may have
// changed, places the toolbar with its floating cards, lifts the layer by
// the panel under it and lends the view what only the page knows through
// its seams; the view holds no field of the page and the page none of it.

#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QAbstractButton;
class QVBoxLayout;
class QWidget;

namespace velmina {

class AppState;
class BotStartButton;
class ChannelReadonlyActions;
class ChatDetailScreenState;
class ChatPageAssistantPanel;
class ComposerActionToolbar;
class ComposerAreaBox;
class ComposerPositioned;
class ComposerStatusRows;
class DownloadBar;
class LocalChatOptions;
class LongTextCard;
class MessageTextField;
class ReadonlyComposerBar;
class SlowModeNotice;
class SmartMessageInput;
struct ChatSnack;
struct DownloadProgress;

class ChatPageComposerView : public QObject {
    Q_OBJECT
public:
    struct Deps {
        AppState &state;
        // The page the area belongs to (its menus open over it) and the chat
        // body the area, its layer and the toolbar float in.
        QWidget &page;
        QWidget &body;
        // The account's chat options (the attached look, the input's
        // conveniences, the expanded editor); defaults without.
        LocalChatOptions *options = nullptr;
    };
    struct Seams {
        // The page's state; none once it went.
        std::function<ChatDetailScreenState *()> screen;
        // The chat the page shows.
        std::function<QString()> chatId;
        // The bot offers a reply keyboard, and the page has a sticker picker.
        std::function<bool()> replyKeyboardOffered;
        std::function<bool()> stickersOffered;
        // The chat's messages move (the appearance's choice).
        std::function<bool()> messageAnimations;
        // The round video's capture dock brought up to date; null while no
        // round video records.
        std::function<QWidget *()> captureDock;
        // The list takes the focus the composer lets go.
        std::function<void()> focusList;
        // The page brings its composer up to date, this view among it.
        std::function<void()> syncPage;
        // The expanded editor over the page, and "Поиск в чате".
        std::function<void()> openExpanded;
        std::function<void()> openSearch;
        // The scheduled messages' part: its clock, the day and time pickers
        // of a send and the chat's list.
        std::function<QDateTime()> localNow;
        std::function<QCoro::Task<std::optional<QDateTime>>(QDateTime initial, QDateTime now)> pickDateTime;
        std::function<void()> openScheduled;
        // A notice over the page.
        std::function<void(const ChatSnack &snack)> snack;
    };

    ChatPageComposerView(Deps deps, Seams seams, QObject *parent = nullptr);
    ~ChatPageComposerView() override;

    // The composer area follows the state: what stands in it, the status
    // rows and the input's configuration, the assistant's panel.
    void sync();
    // The toolbar's entries follow the composer (shown only while text is
    // typed, not while editing, forwarding or choosing).
    void applyActionToolbar();
    // The layer stands `panelHeight` over the body's bottom (the panel
    // under the composer).
    void lift(double panelHeight);
    // The toolbar floats 11 px above the input's action dock.
    void placeToolbar();
    // The waiting bubbles take their share of the page's width.
    void setAvailableWidth(int width);
    // The chat opens ready to type: the field takes the focus, which closes
    // no panel; false when there is no composer to take it.
    bool takeOpeningFocus();

    // The user may write here (not before a bot's start or a request's
    // answer), and the composer block is shown now (it is not while
    // messages are chosen).
    bool offersComposer() const { return m_offersComposer; }
    bool composerShown() const;
    // The area's height as the list keeps room for it (0 while hidden).
    double shownHeight() const;
    // The composer block's own height, for the room of the panel under it.
    double blockHeight() const;

    ComposerAreaBox *area() const { return m_area; }
    ComposerPositioned *layer() const { return m_layer; }
    SmartMessageInput *input() const { return m_input; }
    MessageTextField *field() const;
    // The input's send (or save) button; null while there is nothing to send.
    QAbstractButton *sendButton() const;
    ComposerStatusRows *statusRows() const { return m_statusRows; }
    ComposerActionToolbar *toolbar() const { return m_toolbar; }
    DownloadBar *downloadBar() const { return m_downloadBar; }
    LongTextCard *longTextCard() const { return m_longTextCard; }
    ReadonlyComposerBar *readonlyBar() const { return m_readonlyBar; }
    ChannelReadonlyActions *channelActions() const { return m_channelActions; }
    ChatPageAssistantPanel &assistant() const { return *m_assistant; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The page's state, which outlives this view.
    ChatDetailScreenState &screen() const { return *m_seams.screen(); }
    void build();
    // The messages in their undo window; false when none waits.
    bool syncUndoBubbles(const QString &me);
    void syncStatusRows(ChatDetailScreenState &current);
    void syncInput(ChatDetailScreenState &screen, bool showsComposer, bool selection);
    void openAttachMenu();
    QCoro::Task<> showSelfDestructMenu();
    QCoro::Task<> showScheduleMenu();
    // "Открыть" of the download bar: the manager's own saved file; the
    // entry leaves the bar once it opened.
    void openDownloadedFile(const DownloadProgress &record);
    QCoro::Task<> toggleMute();

    AppState &m_state;
    QWidget &m_page;
    QWidget &m_body;
    LocalChatOptions *m_options;
    Seams m_seams;
    ComposerAreaBox *m_area = nullptr;
    ComposerPositioned *m_layer = nullptr;
    SlowModeNotice *m_slowModeNotice = nullptr;
    QWidget *m_undoBubbles = nullptr;
    QVBoxLayout *m_undoColumn = nullptr;
    BotStartButton *m_botStart = nullptr;
    QWidget *m_block = nullptr;
    ReadonlyComposerBar *m_readonlyBar = nullptr;
    ChannelReadonlyActions *m_channelActions = nullptr;
    SmartMessageInput *m_input = nullptr;
    ComposerStatusRows *m_statusRows = nullptr;
    LongTextCard *m_longTextCard = nullptr;
    DownloadBar *m_downloadBar = nullptr;
    ComposerActionToolbar *m_toolbar = nullptr;
    ChatPageAssistantPanel *m_assistant = nullptr;
    bool m_offersComposer = false;
    bool m_muteBusy = false;
    // The composer's focus given on opening closes no panel.
    bool m_openFocusPending = false;
};

} // namespace velmina
