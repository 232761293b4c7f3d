#pragma once

// "Журнал действий": who changed what in a group or channel, newest first,
// as the server words it, loaded a page at a time and filtered by kind;
// and the two small tests the chat information page asks of the same
// chats: whether the user owns one, and whether a private chat's member is
// someone else who is no bot.

#include "api/http_transport.h"
#include "config/media_urls.h"
#include "utils/json.h"

#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class QAbstractButton;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace velmina {

class AppState;
class PictureSource;

// A group or channel whose "owner" map names the signed-in user (empty
// when nobody is).
bool isChatOwner(const Json &chat, const QString &currentUserId);
// A private chat's member who is neither the user nor a bot.
bool isPrivateChatPeer(const Json &member, const QString &currentUserId);

struct AdminLogServices {
    std::function<QCoro::Task<HttpResult>(QString path, QueryItems query)> get;
    // The interface speaks English (the day headings' month names).
    std::function<bool()> english;
    // Where the actors' avatars come from, owned by the sheet, and the
    // origin their paths are made absolute on; none: initials alone.
    std::function<PictureSource *(QObject *owner)> pictures;
    std::function<QString()> apiOrigin;
    static AdminLogServices of(AppState &state);
};

// The sheet's state: the kind, the events loaded, the cursor to older ones
// and the newest load's outcome.
class AdminLogState : public QObject {
    Q_OBJECT
public:
    struct Kind {
        QString key; // sent as "kind"; empty for all
        QString label;
    };
    static std::vector<Kind> kinds();

    AdminLogState(AdminLogServices services, QString chatId, QObject *parent = nullptr);
    ~AdminLogState() override;

    // From the newest (the list emptied), or the page older than the
    // cursor appended.
    QCoro::Task<> load(bool reset);
    // A chip: the kind, from the newest.
    QCoro::Task<> chooseKind(QString key);

    const QString &kind() const { return m_kind; }
    const std::vector<Json> &events() const { return m_events; }
    const std::optional<QString> &cursor() const { return m_cursor; }
    const std::optional<QString> &error() const { return m_error; }
    bool loading() const { return m_loading; }

    // An event's time in local time; none when "at" is missing or no time.
    static std::optional<QDateTime> eventTime(const Json &event);
    // The day heading above each event ("5 марта"), empty where none
    // stands: only at the first event and where the day changes.
    std::vector<QString> dayHeadings() const;

Q_SIGNALS:
    void changed();

private:
    AdminLogServices m_services;
    QString m_chatId;
    QString m_kind;
    std::vector<Json> m_events;
    std::optional<QString> m_cursor;
    std::optional<QString> m_error;
    bool m_loading = true;
    quint64 m_generation = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The sheet's view over its state; it loads its first page when first
// shown.
class AdminLogSheet : public QWidget {
    Q_OBJECT
public:
    AdminLogSheet(AdminLogServices services, QString chatId, QWidget *parent = nullptr);
    AdminLogState &state() { return *m_state; }
    QList<QPushButton *> chips() const { return m_chips; }
    QPushButton *olderButton() const { return m_older; }
    QPushButton *retryButton() const { return m_retry; }
    QLabel *errorLabel() const { return m_errorLabel; }
    // The height it was given (a share of the window's), else its own.
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();

    AdminLogState *m_state = nullptr;
    QList<QPushButton *> m_chips;
    QVBoxLayout *m_body;
    QPushButton *m_older = nullptr;
    QPushButton *m_retry = nullptr;
    QLabel *m_errorLabel = nullptr;
    PictureSource *m_pictures = nullptr;
    QString m_apiOrigin;
    bool m_started = false;
};

// Opens the sheet, 78 % of the window's height.
QCoro::Task<> showAdminLogSheet(QWidget *context, AdminLogServices services, QString chatId);

} // namespace velmina
