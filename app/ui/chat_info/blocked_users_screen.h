#pragma once

// "Заблокированные": the account's blocked users, one unblock at a time per
// user, and a picker from which people and bots of the user's private, bot
// and assistant chats are blocked. The list is the state's: the page loads
// it on opening (and on the refresh button, a pull at the top, F5 and the
// retry) and shows whatever the state holds.

#include "ui/layout/navigator.h"
#include "ui/widgets/refreshable_list.h"

#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace velmina {

class AppState;
class GlassAppBar;
class PictureSource;
class SearchField;

class BlockedUsersScreen : public NavigatorPage, public RefreshableList {
    Q_OBJECT
public:
    explicit BlockedUsersScreen(AppState &state, QWidget *parent = nullptr);
    ~BlockedUsersScreen() override;

    bool isLoading() const { return m_loading; }
    const std::optional<QString> &errorText() const { return m_error; }
    bool isUnblocking(const QString &userId) const { return m_unblocking.contains(userId); }
    int loads() const { return m_loads; }
    QToolButton *refreshButton() const { return m_refresh; }
    QScrollArea *list() const { return m_scroll; }
    // The shown part with that object name, or none.
    QWidget *part(const QString &name) const;

    QCoro::Task<> load();
    QCoro::Task<> unblock(QString userId, QString name);
    void showBlockPicker();

    bool isRefreshing() const override { return m_loadInFlight; }
    void startRefresh() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    QString signature() const;

    AppState &m_state;
    QSet<QString> m_unblocking;
    bool m_loading = true;
    bool m_loadInFlight = false;
    std::optional<QString> m_error;
    int m_loads = 0;
    QString m_shown;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    GlassAppBar *m_bar = nullptr;
    QToolButton *m_refresh = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_body = nullptr;
    QVBoxLayout *m_column = nullptr;
    PictureSource *m_pictures = nullptr;
    // The pull at the top: how far the wheel or a drag has pulled.
    double m_pulled = 0;
    std::optional<double> m_dragY;
};

// The picker inside its sheet: the search over the candidates and a block
// button per person; it stays open so several can be blocked in a row.
class BlockPicker : public QWidget {
    Q_OBJECT
public:
    BlockPicker(AppState &state, PictureSource *pictures, std::function<void(const QString &)> onMessage,
                QWidget *parent = nullptr);
    ~BlockPicker() override;

    SearchField *searchField() const { return m_search; }
    bool isBlocking(const QString &userId) const { return m_blocking.contains(userId); }
    // The ids of the rows shown, in order.
    QStringList shownIds() const;
    QWidget *part(const QString &name) const;
    QCoro::Task<> block(QString userId, QString name);
    // The sheet's share of the window it opens in.
    void setWantedHeight(int height) { m_wantedHeight = height; updateGeometry(); }
    QSize sizeHint() const override { return {640, m_wantedHeight}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int) const override { return m_wantedHeight; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();

    AppState &m_state;
    QPointer<PictureSource> m_pictures;
    std::function<void(const QString &)> m_onMessage;
    SearchField *m_search = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_rows = nullptr;
    QSet<QString> m_blocking;
    QStringList m_shownIds;
    QString m_shown;
    int m_wantedHeight = 560;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace velmina
