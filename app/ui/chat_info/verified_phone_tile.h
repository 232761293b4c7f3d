#pragma once

// Another user's verified mobile number, when the server lets the signed-in
// viewer see it: one row that copies the number on a tap, or nothing. The
// tile asks the server itself and keeps the number only while the window is
// in front and the viewer it was fetched for is still signed in: leaving the
// foreground or a change of account hides it at once. While the window is in
// front and the page holding the tile is on top it asks again every 30 s;
// each lookup cancels the one before, and only the newest may land.

#include "utils/cancel_token.h"
#include "utils/clock.h"

#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;

namespace velmina {

class AppLifecycle;
class AppState;
enum class LifecycleState;

class VerifiedPhoneTile : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr auto kRefreshEvery = std::chrono::seconds(30);

    struct Deps {
        AppState &state;
        // The window's lifecycle; the one the window's sign-in scope holds
        // when unset, and always in front without either.
        AppLifecycle *lifecycle = nullptr;
        // Puts a text on the clipboard; the application's when unset.
        std::function<void(const QString &)> copyText{};
        // Room kept above the row while it shows (none while it is hidden).
        int topGap = 0;
    };
    VerifiedPhoneTile(Deps deps, QString userId, QWidget *parent = nullptr);
    ~VerifiedPhoneTile() override;

    const QString &userId() const { return m_userId; }
    // A page rebuilt for another user: the old number goes at once.
    void setUserId(const QString &userId);
    const std::optional<QString> &number() const { return m_number; }
    // Whether the row shows: a number, fetched for the viewer signed in now.
    bool showsNumber() const;
    // Shows or hides the tile as it stands; a page calls it after placing
    // the tile in its layout again.
    void syncShown();
    // Lookups started so far (each cancels the one before).
    int lookups() const { return m_lookups; }
    // Lookups that came back, applied or dropped.
    int answeredLookups() const { return m_answered; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    static QCoro::Task<> lookUp(QPointer<VerifiedPhoneTile> self, int generation, QString viewer, QString userId,
                                CancelTokenPtr cancel);
    void refresh();
    void findLifecycle();
    void followLifecycle(AppLifecycle *lifecycle);
    void onLifecycle(LifecycleState now);
    void onStateChanged();
    void onTimer();
    void cancelLookup();
    void setNumber(std::optional<QString> number);
    void copy();

    Deps m_deps;
    QString m_userId;
    std::optional<QString> m_number;
    QString m_viewerId;
    int m_generation = 0;
    int m_lookups = 0;
    int m_answered = 0;
    CancelTokenPtr m_cancel;
    Timer m_refreshTimer;
    bool m_foreground = true;
    QPointer<AppLifecycle> m_lifecycle;
    QLabel *m_title = nullptr;
};

} // namespace velmina
