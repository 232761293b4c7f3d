#pragma once

// The whole-window notice of a restricted account: why, until when and how
// long still, with the way to support (when the restriction allows it) and
// sign-out. The restriction, its timer and its end are the state's; the gate
// shows the main shell again once it is lifted.

#include "utils/clock.h"
#include "utils/json.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>

#include <qcoro/qcorotask.h>

class QAbstractButton;
class QLabel;

namespace velmina {

class SignInSession;

// The time left as "mm:ss" below an hour, else "hh:mm:ss" with the hours in
// full; whole seconds held to 0 .. 365 days.
QString formatRestrictionRemaining(Duration remaining);

// What the notice says for a restriction map, the time left and the
// interface language ("ru" or "en").
struct RestrictionTexts {
    QString title;
    QString description;
    QString reason;
    QString until;
    QString remaining;
    bool permanent = false;
    bool supportAllowed = true;
};
RestrictionTexts restrictionTexts(const Json &restriction, Duration remaining, const QString &languageCode);

class SecurityRestrictionScreen : public QWidget {
    Q_OBJECT
public:
    // Builds the page of a chat (its id and title) to push over the notice.
    using ChatPage = std::function<QWidget *(const QString &chatId, const QString &title)>;

    SecurityRestrictionScreen(SignInSession &session, ChatPage chatPage, QWidget *parent = nullptr);

    const RestrictionTexts &texts() const { return m_texts; }
    QAbstractButton *supportButton() const { return m_support; }
    QAbstractButton *logoutButton() const { return m_logout; }
    QLabel *supportRefusedLabel() const { return m_refused; }

    // The support button's action.
    QCoro::Task<> openSupport();

private:
    static QCoro::Task<> runOpenSupport(QPointer<SecurityRestrictionScreen> self);
    void refresh();

    SignInSession &m_session;
    ChatPage m_chatPage;
    RestrictionTexts m_texts;
    bool m_opening = false;
    QLabel *m_title = nullptr;
    QLabel *m_description = nullptr;
    QLabel *m_reason = nullptr;
    QLabel *m_until = nullptr;
    QLabel *m_remaining = nullptr;
    QAbstractButton *m_support = nullptr;
    QLabel *m_refused = nullptr;
    QAbstractButton *m_logout = nullptr;
};

} // namespace velmina
