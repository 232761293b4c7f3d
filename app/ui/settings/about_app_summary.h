#pragma once

// The card at the top of the "about" document: the app's icon, name and
// version, the update check with a button that checks again or opens the
// download page, the site and its page of official versions, and the way
// into the support chat. It keeps its state while the document under it
// reloads; each opening of the document makes it afresh (one check).

#include "services/app_update_service.h"
#include "state/chat_actions/chat_actions.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QAbstractButton;
class QLabel;

namespace velmina {

class UrlLauncher;
class VelminaFilledButton;

// The update row's subtitle for a check's answer.
QString aboutUpdateStatus(const AppUpdateInfo &info);
// Whether the answer offers a newer build ("Обновить" opens the download page).
bool aboutUpdateOffered(const std::optional<AppUpdateInfo> &info);

class AboutAppSummary : public QWidget {
    Q_OBJECT
public:
    struct Deps {
        // The check shared with the update offer; none: the status stays
        // the automatic check's.
        std::function<QCoro::Task<AppUpdateInfo>()> checkUpdate = {};
        std::function<QCoro::Task<OpenChatResult>()> openSupportChat = {};
        // Opens the chat titled "Поддержка" and ends when it is closed.
        std::function<QCoro::Task<>(const QString &chatId)> openChat = {};
        UrlLauncher *launcher = nullptr;
        QString version = {};
        QString build = {};
    };
    explicit AboutAppSummary(Deps deps, QWidget *parent = nullptr);

    QString versionLine() const;
    QString statusLine() const;
    bool checking() const { return m_checking; }
    bool openingSupport() const { return m_openingSupport; }
    int checksStarted() const { return m_checksStarted; }
    QAbstractButton *updateButton() const;

    QCoro::Task<> check();
    QCoro::Task<> updateOrCheck();
    QCoro::Task<> openSupport();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void sync();
    void openSite(const QUrl &url, const std::optional<QString> &errorText);
    void snack(const QString &text);

    Deps m_deps;
    bool m_checking = false;
    bool m_openingSupport = false;
    int m_checksStarted = 0;
    std::optional<AppUpdateInfo> m_answer;
    QString m_status;
    QLabel *m_version = nullptr;
    QLabel *m_statusLabel = nullptr;
    QWidget *m_updateRow = nullptr;
    QWidget *m_supportRow = nullptr;
    VelminaFilledButton *m_button = nullptr;
};

} // namespace velmina
