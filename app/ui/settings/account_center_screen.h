#pragma once

// "Центр аккаунтов": the signed-in account as the server judges it, read
// only: the rating, when a lowered one recovers, and the confirmed
// violations and security measures of the last 30 days, grouped by kind and
// expandable into their events. Every code the server sends is worded here;
// codes without a wording get the general one, never a failure. The texts
// the server writes (reasons, previews) are shown as plain text.

#include "ui/layout/navigator.h"
#include "ui/widgets/refreshable_list.h"
#include "utils/json.h"

#include <QtCore/QDateTime>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <optional>

#include <qcoro/qcorotask.h>

class QScrollArea;

namespace velmina {

class AppState;

// The account centre's readings, apart from the page.
namespace account_center {

// A number, or numeric text, rounded half away from zero; anything else 0.
qint64 lenientNumber(const Json &value);
// "балл", "балла" or "баллов" for n points.
QString pointsWord(qint64 n);
// "+21 балл", "−12 баллов" (U+2212); empty for 0.
QString groupImpactText(qint64 impact);
// "-1 балл рейтинга", else "Баллы рейтинга не снимались".
QString eventImpactLine(qint64 delta);
// A finite "rating" from 0 to 100 and a "violations" list.
bool isValidAnswer(const Json &answer);
std::optional<QDateTime> parseDate(const Json &value);
// "d MMMM, HH:mm", or with the year, in the language's month names.
QString formatDate(const QDateTime &when, bool withYear, const QString &langCode);
QString groupTitle(const QString &type);
QString groupDescription(const QString &type);
qint64 groupCount(const Json &group);
qint64 groupImpact(const Json &group);
QString measureOf(const Json &event, const QString &langCode);
QString headlineOf(const Json &event);

} // namespace account_center

// Refreshes on the app bar's button, a pull at the top (the wheel) and F5.
class AccountCenterScreen : public NavigatorPage, public RefreshableList {
    Q_OBJECT
public:
    // How far the wheel pulls past the top before the page reloads.
    static constexpr double kPullDistance = 80;
    explicit AccountCenterScreen(AppState &state, QWidget *parent = nullptr);

    bool isRefreshing() const override { return m_inFlight; }
    void startRefresh() override { reload(); }

    bool loading() const { return m_loading; }
    std::optional<QString> errorText() const { return m_error; }
    void reload();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static QCoro::Task<> runReload(QPointer<AccountCenterScreen> self);
    QCoro::Task<> showInfo();
    void scheduleRebuild();
    void rebuild();
    QWidget *ratingCard(const Json &answer);
    QWidget *groupRow(const Json &group, int index);

    AppState &m_state;
    bool m_loading = true;
    bool m_inFlight = false;
    std::optional<QString> m_error;
    bool m_rebuildQueued = false;
    QSet<int> m_expanded;
    QString m_shownSignature;
    double m_pulled = 0;
    QScrollArea *m_scroll = nullptr;
};

} // namespace velmina
