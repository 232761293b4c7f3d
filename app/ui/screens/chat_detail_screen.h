#pragma once

// The chat page: a 60 px bar with back and the chat's title, the painted
// message list of bubbles fed by the screen state, and a plain composer
// field with a send control. The header, composer block and panels of their
// own areas replace these minimal views later.

#include "ui/bubbles/bubble_row_renderer.h"
#include "ui/chat/message_list_view.h"
#include "ui/layout/navigator.h"
#include "ui/shell/chat_open_requests.h"
#include "ui/shell/workspaces.h"
#include "utils/chat_scroll_memory.h"

#include <QtCore/QPointer>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QStackedLayout;
class QStackedWidget;
class QToolButton;

namespace velmina {

class AppState;
class AppStateBubbleActions;
class BubbleInteractions;
class ChatDetailScreenState;
class ChatSkeleton;
class LocalChatOptions;
class LongTextCard;
class RemovedChatRouteBoundary;
struct ChatDetailBuild;
struct ChatSnack;

class ChatDetailScreen : public NavigatorPage, public WorkspaceDetail {
    Q_OBJECT
public:
    static constexpr int kBarHeight = 60;

    ChatDetailScreen(AppState &state, const ChatSelection &selection, bool showsBack, std::function<void()> onClose,
                     QWidget *parent = nullptr, LocalChatOptions *options = nullptr);
    ~ChatDetailScreen() override;
    void updateSelection(const ChatSelection &selection, bool showsBack) override;
    QCoro::Task<bool> willPop() override;

    const ChatSelection &selection() const { return m_selection; }
    QToolButton *backButton() const { return m_back; }
    QString title() const;
    MessageListView *list() const { return m_list; }
    BubbleRowRenderer &bubbles() const { return *m_renderer; }
    QLineEdit *composerField() const { return m_field; }
    QToolButton *sendButton() const { return m_send; }
    LongTextCard *longTextCard() const { return m_longTextCard; }
    ChatDetailScreenState &screenState() const { return *m_screen; }

Q_SIGNALS:
    // The message's actions, asked for at the pointer (the actions menu
    // answers it).
    void messageActionsRequested(const QString &messageId, QPoint globalPos);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    // What stands in the page, or in its message area, instead of the chat.
    enum class StatusKind { None, Loading, NotFound, HistoryError, Empty };

    void scheduleBuild();
    void applyBuild();
    void showPage(const ChatDetailBuild &build);
    void showStatus(QStackedWidget *stack, StatusKind kind, const QString &text);
    void updateTitle();
    void send();
    void syncComposer();
    void showSnack(const ChatSnack &snack);
    QCoro::Task<> openSecurityCheck();

    AppState &m_state;
    ChatSelection m_selection;
    std::function<void()> m_onClose;
    ChatScrollMemory m_scrollMemory;
    QLabel *m_title;
    QToolButton *m_back;
    MessageListView *m_list;
    ChatSkeleton *m_skeleton;
    QStackedWidget *m_area;
    QStackedWidget *m_body;
    QStackedLayout *m_pages;
    QLabel *m_removedText;
    QWidget *m_banned;
    RemovedChatRouteBoundary *m_removed;
    QPointer<QWidget> m_bodyStatus;
    QPointer<QWidget> m_areaStatus;
    QLineEdit *m_field;
    QToolButton *m_send;
    LongTextCard *m_longTextCard;
    struct RecordSerial {
        std::weak_ptr<const Message> owner;
        quint64 serial = 0;
    };
    QHash<const Message *, RecordSerial> m_recordSerials;
    quint64 m_lastSerial = 0;
    std::unique_ptr<BubbleRowRenderer> m_renderer;
    std::unique_ptr<AppStateBubbleActions> m_bubbleActions;
    BubbleInteractions *m_interactions = nullptr;
    // What a press on a row needs of it, by row key, from the last build.
    struct RowTarget {
        QString messageId;
        QStringList itemIds;
        bool systemRow = false;
    };
    QHash<QString, RowTarget> m_rowTargets;
    void rowPressed(const QString &key, Qt::MouseButton button, QPoint globalPos);
    std::unique_ptr<ChatDetailScreenState> m_screen;
    bool m_attached = false;
    bool m_building = false;
    bool m_buildQueued = false;
};

} // namespace velmina
