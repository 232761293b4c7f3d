#pragma once

// The card at the top of the chat list naming the contacts whose birthday
// is today, with a greeting for all of them at once and a gift for one.
// Closing it hides it for the rest of the local day for that account; the
// next day (or another account) brings a fresh banner.

#include "models/small_records.h"
#include "utils/clock.h"

#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QTimeZone>
#include <QtWidgets/QWidget>
#include <memory>
#include <vector>

#include <qcoro/qcorotask.h>

class QAbstractButton;
class QBoxLayout;
class QLabel;
class QPlainTextEdit;
class QCheckBox;

namespace velmina {

class AppState;
class Preferences;

class BirthdayBanner : public QWidget {
    Q_OBJECT
public:
    BirthdayBanner(AppState &state, Preferences *preferences, QWidget *parent = nullptr);
    ~BirthdayBanner() override;

    // Today's people of the account; a new account or day starts afresh.
    void setPeople(std::vector<BirthdayPerson> people);
    void setTimeZone(const QTimeZone &zone);
    // "birthday_banner_dismissed_" with the account and the local day.
    QString dismissalKey() const;
    bool shown() const { return !m_dismissed && !m_people.empty(); }

    static QString headline(const std::vector<BirthdayPerson> &people);

    QLabel *headlineLabel() const { return m_headline; }
    QLabel *sublineLabel() const { return m_subline; }
    QAbstractButton *greetButton() const { return m_greet; }
    QAbstractButton *giftButton() const { return m_gift; }
    QAbstractButton *closeButton() const { return m_close; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void dismiss();
    void openGreetings();
    void openGifts();
    void watchMidnight();
    QString dayKey() const;

    AppState &m_state;
    Preferences *m_preferences;
    QTimeZone m_zone = QTimeZone::systemTimeZone();
    std::vector<BirthdayPerson> m_people;
    QString m_context; // account and day the banner stands for
    bool m_dismissed = false;
    Timer m_midnight;
    QLabel *m_headline;
    QLabel *m_subline;
    QAbstractButton *m_greet;
    QAbstractButton *m_gift;
    QBoxLayout *m_buttons;
    QAbstractButton *m_close;
    QWidget *m_picture;
};

// The greeting sheet: who gets it, the text, and the send button.
class BirthdayGreetingSheet : public QWidget {
    Q_OBJECT
public:
    BirthdayGreetingSheet(AppState &state, std::vector<BirthdayPerson> people, QWidget *parent = nullptr);
    QAbstractButton *sendButton() const { return m_send; }
    QCheckBox *allBox() const { return m_all; }
    QPlainTextEdit *textField() const { return m_text; }
    const QSet<QString> &chosen() const { return m_chosen; }
    void setChosen(const QString &userId, bool on);
    void send();

private:
    QCoro::Task<> run(std::vector<BirthdayPerson> chosen, QString text);
    void refresh();

    AppState &m_state;
    std::vector<BirthdayPerson> m_people;
    QSet<QString> m_chosen;
    bool m_sending = false;
    QCheckBox *m_all;
    std::vector<QCheckBox *> m_boxes;
    QPlainTextEdit *m_text;
    QAbstractButton *m_send;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

public:
    ~BirthdayGreetingSheet() override { *m_alive = false; }
};

} // namespace velmina
