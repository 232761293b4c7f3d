#pragma once

// What the three winter mini-games share: the page with the night sky, the
// header (exit, title, two badges), the board below and, once a game is
// over, the result card over a veil that takes every touch. Also the
// snowflake count the games page shows too.

#include "ui/glass/clock_tween.h"
#include "ui/layout/navigator.h"
#include "utils/clock.h"

#include <QtCore/QPointer>
#include <QtGui/QColor>
#include <QtWidgets/QWidget>
#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace velmina {

class WinterGame;
class WinterStills;

// A snowflake icon and a number, as narrow as it needs; spoken as one.
class FlakeCount : public QWidget {
    Q_OBJECT
public:
    FlakeCount(qint64 count, double size, QString prefix = {}, std::optional<QColor> color = {},
               QWidget *parent = nullptr);
    void setCount(qint64 count);
    qint64 count() const { return m_count; }
    QString text() const { return m_prefix + QString::number(m_count); }
    void setColor(std::optional<QColor> color);
    QColor iconColor() const;
    QColor textColor() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void relabel();
    qint64 m_count;
    double m_size;
    QString m_prefix;
    std::optional<QColor> m_color;
};

struct WinterGameResult {
    QString title;
    QStringList lines;
    qint64 flakes = 0;
    std::function<void()> onRestart;
};

struct WinterMinigameDeps;

class WinterGameFrame : public NavigatorPage {
    Q_OBJECT
public:
    WinterGameFrame(const QString &title, Clock &clock, WinterStills *stills, QWidget *parent = nullptr);
    ~WinterGameFrame() override;

    void setBadges(const QString &progress, const QString &tally);
    // The board fills the space under the header.
    void setBody(QWidget *body);
    QWidget *body() const { return m_body; }
    // Shows, updates (in place, without a new entrance) or takes away the card.
    void setResult(std::optional<WinterGameResult> result);

    QAbstractButton *exitButton() const { return m_exit; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *progressBadge() const { return m_progress; }
    QLabel *tallyBadge() const { return m_tally; }
    QWidget *veil() const;
    QWidget *resultCard() const { return m_card; }
    FlakeCount *resultFlakes() const { return m_cardFlakes; }
    QLabel *resultNote() const { return m_cardNote; }
    QAbstractButton *againButton() const { return m_again; }
    QAbstractButton *backButton() const { return m_back; }
    // The card's entrance: its opacity (0..1) and scale (may pass 1).
    double resultOpacity() const;
    double resultScale() const;

protected:
    // Waits on the clock; false when the page has gone or left its
    // navigator meanwhile (a game then stops where it is).
    QCoro::Task<bool> waitOpen(Duration delay);
    bool stillOpen() const { return !isClosing(); }
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    class Veil;
    QCoro::Task<> leave();
    void placeVeil();

    Clock &m_clock;
    QPointer<WinterStills> m_stills;
    QLabel *m_title = nullptr;
    QLabel *m_progress = nullptr;
    QLabel *m_tally = nullptr;
    QAbstractButton *m_exit = nullptr;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_body = nullptr;
    Veil *m_veil = nullptr;
    QWidget *m_card = nullptr;
    QLabel *m_cardTitle = nullptr;
    FlakeCount *m_cardFlakes = nullptr;
    QLabel *m_cardNote = nullptr;
    QWidget *m_cardLines = nullptr;
    QAbstractButton *m_again = nullptr;
    QAbstractButton *m_back = nullptr;
    std::function<void()> m_onRestart;
    ClockTween m_entrance;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace velmina
