#pragma once

// The calls tab: the account's call history newest first under "Сегодня"
// and "Ранее", searchable, with the cards that start a new audio or video
// call and, per row, a call back, its chat and deletion. The history loads
// when the tab's pane turns visible and on a pull, nothing else; work that
// ends after the tab went does nothing more.

#include "state/calls/call_history_records.h"
#include "ui/widgets/tab_pull_refresh.h"
#include "ui/layout/chat_open_requests.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QAbstractButton;
class QBoxLayout;
class QLineEdit;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace velmina {

class AppState;
class PictureSource;
struct CallTarget;
class CallRowsView;
struct CallRowItem;

class CallsTab : public QWidget {
    Q_OBJECT
public:
    struct Deps {
        AppState &state;
        // Opens a chat beside the list; without it rows lead nowhere.
        std::function<void(const ChatSelection &)> onOpenChat{};
    };

    explicit CallsTab(Deps deps, QWidget *parent = nullptr);
    ~CallsTab() override;

    QLineEdit *searchField() const { return m_search; }
    QWidget *newCallCard() const { return m_audioCard; }
    QWidget *videoCallCard() const { return m_videoCard; }
    QToolButton *moreButton() const { return m_more; }
    // "empty", "list" or "nothing".
    const QString &bodyKind() const { return m_bodyKind; }
    // The painted rows; its items hold the section titles and the rows.
    CallRowsView *rowsView() const { return m_rowsView; }
    // The items of the call rows shown now (headers are not rows), top to bottom.
    std::vector<int> rowIndexes() const;
    QStringList rowTitles() const;
    QAbstractButton *callFriendButton() const { return m_callFriend; }
    QScrollArea *scrollArea() const { return m_scroll; }
    bool cardsSideBySide() const;
    int loads() const { return m_loads; }
    int pullRefreshes() const { return m_pull->pulls(); }
    bool refreshing() const { return m_pull->refreshing(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Row {
        CallHistoryRow row;
        ResolvedCallPartner partner;
        QString chatId; // the row's chat, else the entry's "chatId"
        bool hasChat = false;
    };

    void onStateChanged();
    std::size_t signature();
    void rebuild();
    void placeCards();
    const ResolvedCallPartner &partnerFor(const std::shared_ptr<const ParsedCallHistoryEntry> &entry);
    CallRowItem itemOf(const Row &row, bool hairline) const;
    void tapRow(int index);
    void callBackRow(int index);
    void menuOfRow(int index);
    bool canCall(const Row &row) const;
    QCoro::Task<> showRowActions(std::shared_ptr<Row> row);
    QCoro::Task<> callBack(QString chatId, QString userId, QString type);
    QCoro::Task<> confirmClearHistory();
    QCoro::Task<> confirmDelete(QStringList ids);
    QCoro::Task<> openNewCallSheet(QString type);
    QCoro::Task<> openCallFriendSheet();
    QCoro::Task<> startCallWith(CallTarget target, QString type);
    void openChat(const QString &chatId, const QString &title);
    void snack(const QString &text);
    bool shown() const;

    Deps m_deps;
    QWidget *m_header = nullptr;
    QToolButton *m_more = nullptr;
    QScrollArea *m_scroll = nullptr;
    QLineEdit *m_search = nullptr;
    QWidget *m_cards = nullptr;
    QBoxLayout *m_cardsLayout = nullptr;
    QWidget *m_audioCard = nullptr;
    QWidget *m_videoCard = nullptr;
    QVBoxLayout *m_bodyLayout = nullptr;
    QAbstractButton *m_callFriend = nullptr;
    QString m_bodyKind;
    CallRowsView *m_rowsView = nullptr;
    QWidget *m_listEnd = nullptr;
    // One for each item of the rows view; none for a section's title.
    std::vector<std::shared_ptr<Row>> m_rows;
    QSet<QString> m_startingCalls;
    CallHistoryProjection m_projection;
    const void *m_lastContacts = nullptr;
    const void *m_lastChats = nullptr;
    std::optional<QString> m_lastUserId;
    QHash<QString, UserPtr> m_contactsById;
    QHash<const ParsedCallHistoryEntry *, ResolvedCallPartner> m_partnerCache;
    ParsedCallHistory m_parsed;
    std::size_t m_signature = 0;
    int m_loads = 0;
    TabPullRefresh *m_pull = nullptr;
    PictureSource *m_pictures = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace velmina
