#pragma once

// "Поиск": people, bots, groups and channels, found in two places at once:
// the chat list on this device at every keystroke, and the whole service
// after a pause of 420 ms in the typing. The server's results leave out what
// the local section already shows. An answer counts only for the search,
// account and query it was asked for.

#include "ui/chats/chat_row_painter.h"
#include "ui/new_chat/create_chat_screen.h"
#include "utils/clock.h"

#include <QtWidgets/QAbstractButton>

class QHBoxLayout;
class QLabel;
class QMouseEvent;
class QStackedLayout;
class QToolButton;
class QVBoxLayout;

namespace velmina {

class InitialsAvatar;
class NewChatField;
class PictureSource;

// One found item: an avatar, two lines, and buttons at its end.
class SearchResultRow : public QAbstractButton {
    Q_OBJECT
public:
    SearchResultRow(QWidget *avatar, QString title, QString subtitle, QWidget *parent = nullptr);
    const QString &title() const { return m_title; }
    const QString &subtitle() const { return m_subtitle; }
    QHBoxLayout *trailing() const { return m_trailing; }
    // The account status mark after the title (none: no badge).
    void setStatusBadge(ChatRowPainter::StatusBadge badge);
    ChatRowPainter::StatusBadge statusBadge() const { return m_badge; }
    // Where the badge is drawn; empty without one.
    QRectF statusBadgeRect() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_avatar;
    QWidget *m_actions;
    QHBoxLayout *m_trailing;
    QString m_title;
    QString m_subtitle;
    ChatRowPainter::StatusBadge m_badge = ChatRowPainter::StatusBadge::none;
};

class SearchUsersScreen : public NavigatorPage {
    Q_OBJECT
public:
    static constexpr Duration kDebounce = std::chrono::milliseconds(420);
    static constexpr Duration kServerLimit = std::chrono::seconds(10);

    explicit SearchUsersScreen(NewChatContext deps, QWidget *parent = nullptr);
    ~SearchUsersScreen() override;

    NewChatField *field() const { return m_field; }
    QToolButton *findButton() const { return m_find; }
    QToolButton *clearButton() const { return m_clear; }
    bool serverLoading() const { return m_serverLoading; }
    bool serverFailed() const { return m_serverFailed; }
    // What the body shows: "intro", "results", "failure", "empty" or "hint".
    const QString &bodyKind() const { return m_bodyKind; }
    // The hint or the empty result's text when that is shown.
    QString bodyText() const;
    // The section titles and rows shown, top to bottom.
    QStringList sectionTitles() const;
    QList<SearchResultRow *> rows() const;
    // The row whose title is that, or none.
    SearchResultRow *rowTitled(const QString &title) const;
    QAbstractButton *retryButton() const { return m_retry; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // A press on the page's empty space stays on the page.
    void mousePressEvent(QMouseEvent *event) override;

private:
    void onChanged();
    QCoro::Task<> run();
    void apply();
    void resetForAccount();
    QWidget *localRow(const ChatPtr &chat);
    QWidget *chatRow(const Json &chat);
    QWidget *userRow(const Json &user);
    QCoro::Task<> openUserChat(QPointer<SearchResultRow> row, QString userId, QString name,
                               QPointer<QAbstractButton> chatButton, QPointer<QAbstractButton> profileButton);
    void openChatPage(const ChatSelection &selection);

    NewChatContext m_deps;
    NewChatField *m_field = nullptr;
    QToolButton *m_find = nullptr;
    QToolButton *m_clear = nullptr;
    QStackedLayout *m_stack = nullptr;
    QWidget *m_intro = nullptr;
    QWidget *m_message = nullptr;
    QLabel *m_messageHeading = nullptr;
    QLabel *m_messageText = nullptr;
    QAbstractButton *m_retry = nullptr;
    QWidget *m_busy = nullptr;
    QWidget *m_resultsBox = nullptr;
    QVBoxLayout *m_results = nullptr;
    QString m_bodyKind;
    QStringList m_shownRows; // what the rows were made for
    bool m_serverLoading = false;
    bool m_serverFailed = false;
    int m_requestSeq = 0;
    std::vector<Json> m_serverUsers;
    std::vector<Json> m_serverChats;
    Timer m_debounce;
    QString m_accountId;
    PictureSource *m_pictures = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace velmina
