#pragma once

// The sheet "Переслать в…": the user's chats that can take a message (the
// one the messages come from first), filtered by the search field, people
// found on the server who have no private chat with the user yet, one
// recipient and a comment. It sends nothing: it closes with the choice, or
// with nothing when dismissed.

#include "models/chat.h"
#include "state/chat_actions/chat_actions.h"
#include "utils/clock.h"
#include "utils/json.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace velmina {

class AppState;

struct ForwardSelection {
    QStringList chatIds; // exactly one
    QString comment;     // trimmed, at most 1000 characters
};

// What the picker reads and asks of the app state.
struct ForwardPickerServices {
    std::function<QString()> currentUserId;
    std::function<std::vector<ChatPtr>()> sortedChats; // pinned first, then by last message
    std::function<bool(const Chat &)> isChatMember;
    std::function<QString(const Chat &)> chatTitle;
    std::function<QCoro::Task<Json>(QString)> searchGlobal;
    std::function<QCoro::Task<OpenChatResult>(QString)> openPrivateChat;
    Clock *clock = nullptr;
    static ForwardPickerServices of(AppState &state);
};

// The chat rules: whether the user may post into the chat, whether it is
// listed at all (listed ones that fail the first are greyed), its subtitle.
bool forwardCanPostTo(const Chat &chat, const QString &userId, const ForwardPickerServices &services);
bool forwardListed(const Chat &chat, const ForwardPickerServices &services);
QString forwardKindLabel(const Chat &chat);
// "сообщение" for 1, "сообщения" for 2 to 4, "сообщений" otherwise.
QString forwardCountWord(int count);
// The sheet's second line: "1 сообщение · один получатель".
QString forwardPickerSubtitle(int count);

// The sheet's state: the selection (one chat at most), the search and the
// people search behind it, and the submission.
class ForwardPickerState : public QObject {
    Q_OBJECT
public:
    static constexpr Duration kSearchDelay = std::chrono::milliseconds(350);
    static constexpr Duration kSearchLimit = std::chrono::seconds(10);
    static constexpr int kPeopleCap = 20;
    static constexpr int kCommentLimit = 1000;

    ForwardPickerState(ForwardPickerServices services, QString sourceChatId, int messageCount,
                       QObject *parent = nullptr);
    ~ForwardPickerState() override;

    // The account signed in now is not the one the sheet opened for.
    bool accountChanged() const;
    // The listed chats (the source first), and those the query matches.
    std::vector<ChatPtr> keptChats() const;
    std::vector<ChatPtr> shownChats() const;
    bool canPostTo(const Chat &chat) const;
    QString titleOf(const Chat &chat) const;
    // Drops every chosen chat that may no longer take the messages; run on
    // each rebuild.
    void prune();
    const QSet<QString> &selected() const { return m_selected; }
    std::vector<ChatPtr> recipients() const;

    void onSearchChanged(const QString &text);
    const QString &searchText() const { return m_search; }
    void setComment(const QString &text);
    const QString &comment() const { return m_comment; }
    void toggle(const QString &chatId);
    // The choice, once; none while nothing allowed is chosen (a forbidden
    // one is dropped and the sheet stays).
    std::optional<ForwardSelection> submit();
    bool submitted() const { return m_submitted; }
    QCoro::Task<> openPerson(Json user);

    const std::vector<Json> &people() const { return m_people; }
    bool peopleLoading() const { return m_peopleLoading; }
    const std::optional<QString> &openingUserId() const { return m_openingUserId; }
    int messageCount() const { return m_count; }
    const QString &sourceChatId() const { return m_source; }
    // The sheet is shown and on top; the view says so.
    void setCanAct(std::function<bool()> canAct) { m_canActView = std::move(canAct); }
    bool canAct() const;

Q_SIGNALS:
    void changed();
    void snack(const QString &text);
    // The search field is to be emptied (a person's chat was opened).
    void searchCleared();

private:
    QCoro::Task<> searchPeople(QString query);
    bool isAllowed(const Chat &chat) const;

    ForwardPickerServices m_services;
    QString m_source;
    int m_count;
    std::optional<QString> m_accountId;
    QSet<QString> m_selected;
    QString m_search;
    QString m_comment;
    bool m_submitted = false;
    Timer m_searchDebounce;
    int m_peopleSearchSeq = 0;
    bool m_peopleLoading = false;
    std::vector<Json> m_people;
    std::optional<QString> m_openingUserId;
    std::function<bool()> m_canActView;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The sheet's view over its state.
class ForwardChatPicker : public QWidget {
    Q_OBJECT
public:
    ForwardChatPicker(ForwardPickerServices services, QString sourceChatId, int messageCount,
                      QWidget *parent = nullptr);
    ForwardPickerState &state() { return *m_state; }
    QSize sizeHint() const override;
    QLineEdit *searchField() const { return m_searchField; }
    QPlainTextEdit *commentField() const { return m_commentField; }
    QPushButton *continueButton() const { return m_continue; }
    // The rows by what they show: a chat's or a person's id.
    QWidget *chatRow(const QString &chatId) const;
    QWidget *personRow(const QString &userId) const;
    QLabel *emptyLabel() const { return m_empty; }
    QLabel *accountNotice() const { return m_notice; }

Q_SIGNALS:
    void chosen(const ForwardSelection &selection);

private:
    void rebuild();
    void submit();

    ForwardPickerState *m_state;
    QLabel *m_notice;
    QLineEdit *m_searchField;
    QWidget *m_recipients;
    QVBoxLayout *m_recipientRows;
    QPlainTextEdit *m_commentField;
    QWidget *m_divider;
    QLabel *m_empty;
    QVBoxLayout *m_rows;
    QWidget *m_progress;
    QPushButton *m_continue;
    QHash<QString, QPointer<QWidget>> m_chatRows;
    QHash<QString, QPointer<QWidget>> m_personRows;
};

// Opens the picker in the adaptive sheet; the choice, or none.
QCoro::Task<std::optional<ForwardSelection>> showForwardChatPicker(QWidget *context, ForwardPickerServices services,
                                                                   QString sourceChatId, int messageCount);

} // namespace velmina
