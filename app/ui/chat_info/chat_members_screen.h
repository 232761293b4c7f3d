#pragma once

// "Участники": the members of a group or channel. Everyone searches the
// list (at once on what is loaded; on the server as well, a moment after
// the typing stops, while only part of a large chat is loaded) and opens a
// member's profile; the owner and the admins add members, make and unmake
// admins and remove members. A large chat's list grows a page at a time.
// Answers that come after the page went, after an account change or after
// the query changed are dropped.

#include "models/chat_member_search_index.h"
#include "ui/layout/navigator.h"
#include "ui/posts/posts_deps.h"
#include "ui/chat_info/chat_members_rules.h"
#include "utils/clock.h"
#include "utils/json.h"

#include <QtCore/QSet>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace velmina {

class AppState;
class AuthTextField;
class PictureSource;
class SearchField;
class VelminaDialogAction;

class ChatMembersScreen : public NavigatorPage {
    Q_OBJECT
public:
    static constexpr Duration kSearchDelay = std::chrono::milliseconds(350);
    // Rows are made this many at a time as the list scrolls towards its end.
    static constexpr int kRowsAtOnce = 60;

    // `posts`: what a member's posts profile, opened from their profile,
    // needs of the app.
    ChatMembersScreen(AppState &state, QString chatId, PostsDeps posts = {}, QWidget *parent = nullptr);
    ~ChatMembersScreen() override;

    const QString &chatId() const { return m_chatId; }
    bool isLoading() const { return m_loading; }
    const std::optional<QString> &errorText() const { return m_error; }
    const std::optional<Json> &chat() const { return m_chat; }
    const std::optional<qint64> &nextOffset() const { return m_nextOffset; }
    bool isBusy(const QString &memberId) const { return m_busy.contains(memberId); }
    bool isPartial() const;
    qint64 memberCount() const;
    // The members the list shows now, in order.
    std::vector<Json> visibleMembers();
    SearchField *searchField() const { return m_search; }
    QToolButton *addButton() const { return m_add; }
    QScrollArea *list() const { return m_scroll; }
    // The shown part with that name (the first one), or none.
    QWidget *part(const QString &name) const;
    // How many of the visible members have rows now.
    int rowsMade() const { return m_rowsMade; }
    // The row of that member, or none.
    QWidget *memberRow(const QString &memberId) const;

    QCoro::Task<> load();
    QCoro::Task<> loadMore();
    // A menu value ("promote", "demote" or "remove") for a member.
    QCoro::Task<> act(QString value, QString memberId);
    QCoro::Task<> addMember();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeAddButton();
    void queryChanged();
    QCoro::Task<> searchAll();
    void rebuild();
    QString stateSignature() const;
    void scrolled();
    // Makes the rows up to the limit, then the list's end.
    void appendRows();
    QWidget *buildRow(const Json &member, const ChatRoles &roles);
    void snack(const QString &text);
    void openProfile(const QString &memberId);

    AppState &m_state;
    QString m_chatId;
    PostsDeps m_posts;
    std::optional<Json> m_chat;
    bool m_loading = true;
    bool m_loadInFlight = false;
    // A load asked for while one was under way: that one was asked before.
    bool m_loadAgain = false;
    bool m_adding = false;
    bool m_loadingMore = false;
    QSet<QString> m_busy;
    std::optional<QString> m_error;
    QString m_query;
    ChatMemberSearchIndex m_index;
    std::optional<qint64> m_nextOffset;
    Timer m_searchTimer;
    QString m_shownState;
    int m_rowLimit = kRowsAtOnce;
    int m_rowsMade = 0;
    std::vector<Json> m_shownMembers;
    ChatRoles m_shownRoles;
    QVBoxLayout *m_rows = nullptr;
    QWidget *m_tail = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    SearchField *m_search = nullptr;
    QToolButton *m_refresh = nullptr;
    QToolButton *m_add = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_column = nullptr;
    QLabel *m_title = nullptr;
    PictureSource *m_pictures = nullptr;
};

// "Добавить участника": one field for an id, a handle or a name; the
// submit runs with the cleaned value, a refusal stays under the field.
class AddParticipantDialog : public QWidget {
    Q_OBJECT
public:
    using Submit = std::function<QCoro::Task<std::optional<QString>>(QString value)>;
    explicit AddParticipantDialog(Submit onSubmit, QWidget *parent = nullptr);
    ~AddParticipantDialog() override;
    AuthTextField *field() const { return m_field; }
    VelminaDialogAction *submitButton() const { return m_submitButton; }
    bool isSubmitting() const { return m_submitting; }
    QCoro::Task<> submit();

private:
    void sync();
    Submit m_submit;
    AuthTextField *m_field;
    VelminaDialogAction *m_submitButton = nullptr;
    VelminaDialogAction *m_cancelButton = nullptr;
    bool m_submitting = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace velmina
