#pragma once

// Writing to support without an account session: a request form, then the
// ticket it made (its messages, its status, a reply box while it is open),
// kept across starts by its id and access token in the vault until the user
// starts a new request.

#include "ui/layout/navigator.h"
#include "ui/widgets/refreshable_list.h"
#include "utils/json.h"

#include <QtCore/QPointer>
#include <optional>

#include <qcoro/qcorotask.h>

class QAbstractButton;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace velmina {

class AuthTextField;
class SignInSession;

class LoginSupportScreen : public NavigatorPage, public RefreshableList {
    Q_OBJECT
public:
    static inline const QString kTicketIdKey = QStringLiteral("login_support_ticket_id_v1");
    static inline const QString kTicketTokenKey = QStringLiteral("login_support_ticket_token_v1");
    static inline const QString kClientIdKey = QStringLiteral("login_support_client_id_v1");
    static constexpr int kMaxAccount = 160;
    static constexpr int kMaxMessage = 2000;
    static constexpr int kMinMessage = 20;
    static constexpr int kMinClientId = 16;

    explicit LoginSupportScreen(SignInSession &session, QWidget *parent = nullptr);

    // The topic keys in their order, and the label of each.
    static QStringList topicKeys();
    static QString topicLabel(const QString &key);
    // "#" and the first 8 characters of the id in upper case.
    static QString ticketNumber(const QString &ticketId);
    // The badge's text for a status ("answered", "closed", anything else).
    static QString statusText(const QString &status);

    bool loading() const { return m_loading; }
    bool sending() const { return m_sending; }
    const std::optional<QString> &errorText() const { return m_error; }
    const std::optional<Json> &ticket() const { return m_ticket; }
    const QString &topic() const { return m_topic; }
    qint64 formStartedAt() const { return m_formStartedAt; }

    QComboBox *topicBox() const { return m_topicBox; }
    AuthTextField *accountField() const { return m_account; }
    AuthTextField *contactField() const { return m_contact; }
    QPlainTextEdit *messageEdit() const { return m_message; }
    QLabel *messageError() const { return m_messageError; }
    QAbstractButton *submitButton() const { return m_submit; }
    QPlainTextEdit *replyEdit() const { return m_reply; }
    QAbstractButton *sendButton() const { return m_send; }
    QWidget *replyBar() const { return m_replyBar; }
    // The ticket view's parts while it is shown.
    QString ticketTitle() const;
    QString badgeText() const;
    int bubbleCount() const;
    QAbstractButton *newTicketButton() const { return m_newTicket; }

    QCoro::Task<> submit();
    QCoro::Task<> sendReply();
    QCoro::Task<> startNewTicket();
    QCoro::Task<> reload(bool showLoader = true);

    // F5 (or a pull) reloads a shown ticket.
    bool isRefreshing() const override { return m_loading; }
    void startRefresh() override;

private:
    static QCoro::Task<> runRestore(QPointer<LoginSupportScreen> self);
    static QCoro::Task<> runSubmit(QPointer<LoginSupportScreen> self);
    static QCoro::Task<> runLoad(QPointer<LoginSupportScreen> self, bool showLoader);
    static QCoro::Task<> runReply(QPointer<LoginSupportScreen> self);
    static QCoro::Task<> runNewTicket(QPointer<LoginSupportScreen> self);
    static QCoro::Task<QString> clientId(SignInSession &session);
    bool validateForm();
    void setError(std::optional<QString> error);
    void rebuild();
    void buildTicketView();

    SignInSession &m_session;
    QString m_topic = QStringLiteral("login");
    std::optional<QString> m_ticketId;
    std::optional<QString> m_ticketToken;
    std::optional<Json> m_ticket;
    bool m_loading = true;
    bool m_sending = false;
    std::optional<QString> m_error;
    qint64 m_formStartedAt = 0;

    QStackedLayout *m_body = nullptr;
    QWidget *m_spinner = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_banner = nullptr;
    QLabel *m_bannerText = nullptr;
    QWidget *m_form = nullptr;
    QComboBox *m_topicBox = nullptr;
    AuthTextField *m_account = nullptr;
    AuthTextField *m_contact = nullptr;
    QPlainTextEdit *m_message = nullptr;
    QLabel *m_messageError = nullptr;
    QAbstractButton *m_submit = nullptr;
    QWidget *m_submitSpinner = nullptr;
    QWidget *m_ticketView = nullptr;
    QVBoxLayout *m_ticketLayout = nullptr;
    QPointer<QAbstractButton> m_newTicket;
    QWidget *m_replyBar = nullptr;
    QPlainTextEdit *m_reply = nullptr;
    QLabel *m_replyCount = nullptr;
    QAbstractButton *m_send = nullptr;
};

} // namespace velmina
