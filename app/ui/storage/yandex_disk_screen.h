#pragma once

// "Яндекс Диск": the account's personal archive on its own Disk as the server
// reports it: consent and connection in the browser, the auto-save switch,
// single copies picked from the user's own attachments, and the disconnect.
// One server action runs at a time; every answer lands only while the page
// is shown, for the account and the generation it was asked for (a switch
// of account clears the page and asks again).

#include "ui/layout/navigator.h"
#include "utils/json.h"

#include <QtCore/QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class QScrollArea;

namespace velmina {

class AppState;
class UrlLauncher;

class YandexDiskScreen : public NavigatorPage {
    Q_OBJECT
public:
    struct Deps {
        AppState &state;
        // None: the desktop's own.
        UrlLauncher *launcher = nullptr;
    };
    explicit YandexDiskScreen(Deps deps, QWidget *parent = nullptr);
    ~YandexDiskScreen() override;

    bool busy() const { return m_busy; }
    int generation() const { return m_generation; }
    const std::optional<Json> &status() const { return m_status; }
    std::optional<QString> message() const { return m_message; }
    // The picker's list; none while the main view shows.
    const std::optional<std::vector<Json>> &attachments() const { return m_attachments; }
    std::optional<QString> cursor() const { return m_cursor; }
    bool consent() const { return m_consent; }
    // Answers that came for an older account or generation and were dropped.
    int droppedAnswers() const { return m_dropped; }

    // The app bar's "Обновить": the space when connected, else the status.
    void refresh();

    // The status line of a copy job.
    static QString jobStatusText(const Json &status);

private:
    // A server call, and what its answer does to the page (run only while
    // the page is still current).
    using Request = std::function<QCoro::Task<Json>(AppState &)>;
    using Apply = std::function<void(YandexDiskScreen &, const Json &)>;
    static QCoro::Task<> run(QPointer<YandexDiskScreen> self, Request request, Apply apply);
    void start(Request request, Apply apply);
    static void takeStatus(YandexDiskScreen &page, const Json &answer) { page.m_status = answer; }
    void followAccount();
    void rebuild();
    void showMain(class QVBoxLayout *column);
    void showPicker(class QVBoxLayout *column);
    void loadFiles(bool more);
    QCoro::Task<> askToDisconnect();

    Deps m_deps;
    std::unique_ptr<UrlLauncher> m_ownLauncher;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_refresh = nullptr;
    QString m_accountId;
    int m_generation = 0;
    std::optional<Json> m_status;
    std::optional<QString> m_message;
    std::optional<std::vector<Json>> m_attachments;
    std::optional<QString> m_cursor;
    bool m_busy = false;
    bool m_consent = false;
    int m_dropped = 0;
};

} // namespace velmina
