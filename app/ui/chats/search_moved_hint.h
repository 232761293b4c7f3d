#pragma once

// The one-time notice at the top of the chat list that search moved behind
// the header's magnifier. Whether it was seen is one flag of the app's
// preferences, shared by every hint on screen through a notifier attached to
// the root view: closing one hint, using it, or opening search from the
// header hides them all, for good. A hint shows only when the flag was read
// within 700 ms of its start; slower preferences leave it hidden that run.

#include "utils/clock.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QToolButton;

namespace velmina {

class Preferences;

class SearchMovedHintNotifier : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kSeenKey = "search_moved_hint_seen_v1";
    // The stored flag; none when the preferences cannot be read.
    using Reader = std::function<QCoro::Task<std::optional<bool>>()>;

    SearchMovedHintNotifier(Preferences *preferences, Clock &clock, QObject *parent);

    Clock &clock() const { return m_clock; }
    bool seen() const { return m_seen; }
    QCoro::Task<std::optional<bool>> readStored() { return m_read(); }
    // How the flag is read (tests make it late).
    void setReader(Reader read) { m_read = std::move(read); }
    // Stores the flag (a failed write is ignored) and hides every hint.
    void markSeen();

    static SearchMovedHintNotifier *of(const QWidget *widget);

Q_SIGNALS:
    void seenChanged();

private:
    Preferences *m_preferences;
    Clock &m_clock;
    Reader m_read;
    bool m_seen = false;
};

class SearchMovedHint : public QWidget {
    Q_OBJECT
public:
    static constexpr Duration kReadLimit = std::chrono::milliseconds(700);
    // How long a change of the hint's height takes.
    static constexpr Duration kResize = std::chrono::milliseconds(220);

    explicit SearchMovedHint(std::function<void()> onOpenSearch, QWidget *parent = nullptr);
    ~SearchMovedHint() override;

    // Starts the hint's read against the notifier (once).
    void start(SearchMovedHintNotifier *notifier);
    // Shown: the flag was read in time and says not seen.
    bool shown() const { return m_hidden == false; }
    QToolButton *closeButton() const { return m_close; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QCoro::Task<> read();
    void setHidden(bool hidden);
    // Moves the height towards `m_targetHeight` on the notifier's clock.
    void resizeTowardsTarget();
    void stepResize();
    QRect cardRect() const;

    std::function<void()> m_onOpenSearch;
    QPointer<SearchMovedHintNotifier> m_notifier;
    std::optional<bool> m_hidden;
    bool m_timedOut = false;
    Timer m_timer;
    int m_targetHeight = 0;
    int m_fromHeight = 0;
    Duration m_resizeStart{};
    Timer m_resizeTicker;
    QToolButton *m_close;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace velmina
