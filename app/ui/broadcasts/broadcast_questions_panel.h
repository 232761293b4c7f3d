#pragma once

// "Режим вопросов": the sheet of a live broadcast in which viewers put
// questions to the host and support the ones they want answered, and the
// host and the moderators mark them answered and start polls. It reads the
// current broadcast of the broadcast service and follows it live; the
// typed question survives the rebuilds, not the closing.

#include "models/channel_broadcast.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

class QLabel;
class QVBoxLayout;

namespace velmina {

class AppState;
class ChannelBroadcastService;
class VelminaDialogTextField;
class VelminaFilledButton;

class BroadcastQuestionsPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kQuestionLength = 280;
    // The share of the window's height the sheet opens at, and the least
    // and most it can be dragged to.
    static constexpr double kOpenShare = 0.72;
    static constexpr double kMinShare = 0.45;
    static constexpr double kMaxShare = 0.92;

    explicit BroadcastQuestionsPanel(AppState &state, QWidget *parent = nullptr);

    VelminaDialogTextField *questionField() const { return m_field; }
    QWidget *sendButton() const { return m_send; }
    // "Создать опрос"; null for a user without the moderation right.
    QWidget *createPollButton() const;
    QString queueText() const;
    // The cards in the order shown (widgets named "broadcast-question-card"),
    // and whether the "Ответ дан" heading stands among them.
    QList<QWidget *> cards() const { return m_cards; }
    QWidget *answeredHeading() const { return m_answeredHeading; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return false; }
    double heightShare() const { return m_share; }

    void sendQuestion();
    QCoro::Task<> openPollComposer();

protected:
    // A drag on the sheet's own surface (its header) makes it taller or
    // shorter within its bounds.
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    ChannelBroadcastService &service() const;
    void rebuild();
    QWidget *questionCard(const ChannelBroadcastQuestion &question, bool moderator);
    void snack(const QString &text);

    AppState &m_state;
    QLabel *m_queue = nullptr;
    VelminaFilledButton *m_createPoll = nullptr;
    VelminaDialogTextField *m_field = nullptr;
    QWidget *m_send = nullptr;
    QVBoxLayout *m_list = nullptr;
    QList<QWidget *> m_cards;
    QWidget *m_answeredHeading = nullptr;
    std::optional<std::vector<ChannelBroadcastQuestion>> m_shownQuestions;
    std::optional<bool> m_shownModerator;
    double m_share = kOpenShare;
    std::optional<double> m_dragFrom;
    double m_dragShare = kOpenShare;
};

// Opens the panel over the context in a modal sheet; done once it closes.
QCoro::Task<> showBroadcastQuestionsPanel(const QWidget *context, AppState &state);

} // namespace velmina
