#pragma once

// The card of a save that is not shown inline: it floats over every page at
// the bottom left, runs that one save into Downloads, shows its progress,
// lets the user move it, cancel it or open the saved file, keeps a
// progress notification in step (at most one update each 500 ms but the
// last), and closes itself (10 s after saving, 3 s after failing, at once
// when cancelled).

#include "state/downloads/download_history.h"
#include "utils/cancel_token.h"
#include "utils/clock.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;

namespace velmina {

class AppState;
class NotificationService;

// The card's rectangle in a window of that size: the window's width less
// 32 wide, its left edge the left offset held within 0..32, its bottom edge
// the bottom offset held within 0..(height − 140) above the window's bottom.
QRect downloadCardGeometry(QSize window, double leftOffset, double bottomOffset, int cardHeight);

// The name as the notification centre gets it: < > : " / \ | ? * made "_".
QString notificationSafeName(QString name);

class DownloadCard : public QWidget {
    Q_OBJECT
public:
    struct Deps {
        AppState &state;
        NotificationService *notifications = nullptr;
        // The "cancel_dl_<id>" flag the notification's cancel action writes.
        std::function<QCoro::Task<std::optional<QString>>(QString key)> readFlag = {};
        std::function<QCoro::Task<>(QString key)> deleteFlag = {};
    };
    enum class Phase { running, saved, failed };

    DownloadCard(Deps deps, int id, QString name, QString url, std::optional<DownloadOrigin> origin,
                 bool trustedLocalSource, QWidget *root);
    ~DownloadCard() override;

    int notificationId() const { return m_id; }
    Phase phase() const;
    double percent() const { return m_percent; }
    qint64 received() const { return m_received; }
    qint64 total() const { return m_total; }
    const std::optional<QString> &error() const { return m_error; }
    const std::optional<QString> &savedPath() const { return m_savedPath; }
    double leftOffset() const { return m_left; }
    double bottomOffset() const { return m_bottom; }
    int notificationUpdates() const { return m_updates; }

    // Closing while running cancels the save.
    void closeCard();
    void cancel();
    void open();

    // The progress callback (public for the card's tests of the
    // notification's pace).
    void onProgress(double percent, qint64 received, qint64 total);

Q_SIGNALS:
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<> start(QString url, std::optional<DownloadOrigin> origin, bool trustedLocalSource);
    QCoro::Task<> checkCancelFlag();
    void onDone(QString path);
    void onFailure(QString text);
    void onCancelled();
    void endNotification();
    void rebuild();
    void place();
    void notice(const QString &text);

    Deps m_deps;
    int m_id;
    QString m_name;
    CancelTokenPtr m_cancel = std::make_shared<CancelToken>();
    double m_percent = 0;
    qint64 m_received = 0;
    qint64 m_total = 0;
    std::optional<QString> m_error;
    bool m_done = false;
    bool m_closing = false;
    bool m_registered = false;
    std::optional<QString> m_savedPath;
    Duration m_lastNotification;
    int m_updates = 0;
    double m_left = 16;
    double m_bottom = 32;
    std::optional<QPointF> m_dragFrom;
    Timer m_closeTimer;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    QPointer<QWidget> m_root;
    QWidget *m_content = nullptr;
};

} // namespace velmina
