#pragma once

// The views of the assistant's chat around its messages: the opening view
// while the first history load runs, the welcome panel with its prompts
// while the conversation is empty, the thinking bubble at the newest end
// while the assistant works, and the card of an exhausted request limit.

#include "ui/chat/assistant_chat_rules.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>
#include <functional>

class QLabel;
class QAbstractButton;

namespace velmina {

class MotionLoop;
class PerformanceSettings;

// "Открываю диалог…" under the assistant's avatar and a spinner.
class AiConversationLoading : public QWidget {
    Q_OBJECT
public:
    explicit AiConversationLoading(QWidget *parent = nullptr);
};

class AiWelcomePanel : public QWidget {
    Q_OBJECT
public:
    AiWelcomePanel(Clock &clock, std::function<void(const QString &prompt)> onSelectPrompt, QWidget *parent = nullptr);
    ~AiWelcomePanel() override;

    QString greetingText() const;
    QString headlineText() const;
    int headlineIndex() const { return m_index; }
    QList<QAbstractButton *> promptRows() const { return m_rows; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void nextHeadline();

    Clock &m_clock;
    std::function<void(const QString &)> m_onSelect;
    QLabel *m_greeting;
    QLabel *m_headline;
    QList<QAbstractButton *> m_rows;
    int m_index = 0;
    Timer m_timer;
};

// The animated bubble while the assistant thinks: its avatar, the title and
// a glowing orb beside six dots.
class AiThinkingBubble : public QWidget {
    Q_OBJECT
public:
    AiThinkingBubble(Clock &clock, PerformanceSettings *performance, QWidget *parent = nullptr);
    void setLabel(const QString &label);
    QString title() const { return m_title; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_title;
    MotionLoop *m_loop;
};

// The limit notice's card: the title, what was used, the share of the
// window gone, and when the limit renews; it ticks every 30 s.
class AiLimitCard : public QWidget {
    Q_OBJECT
public:
    AiLimitCard(Clock &clock, AiLimitDetails details, QWidget *parent = nullptr);
    QString resetText() const;
    QString momentText() const;
    QSize sizeHint() const override;
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Clock &m_clock;
    AiLimitDetails m_details;
    Timer m_ticker;
};

} // namespace velmina
