#pragma once

// "Новый опрос": the sheet in which a host or moderator writes a poll for
// the viewers of a live broadcast, a question and two to eight options. It
// sends nothing itself: it hands the draft to the submit action it was
// given and waits for its answer. The rules and the in-flight flag are the
// widget-free `ChannelBroadcastPollComposerState`'s; this only shows it.

#include "state/broadcasts/broadcast_screen_states.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace velmina {

class VelminaDialogTextField;
class VelminaFilledButton;
class VelminaSheetHeader;

class BroadcastPollComposer : public QWidget {
    Q_OBJECT
public:
    explicit BroadcastPollComposer(ChannelBroadcastPollComposerState::Submit submit, QWidget *parent = nullptr);

    const ChannelBroadcastPollComposerState &state() const { return m_state; }
    VelminaDialogTextField *questionField() const { return m_question; }
    QList<VelminaDialogTextField *> optionFields() const { return m_optionFields; }
    QList<QWidget *> removeButtons() const { return m_removeButtons; }
    QWidget *addButton() const;
    QWidget *submitButton() const;
    QWidget *closeButton() const;
    // The error shown under the options; empty while none is.
    QString errorText() const;
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

    // "Запустить опрос": closes the sheet with true once the poll went out.
    void submit();
    void addOption();
    void removeOption(int index);

Q_SIGNALS:
    // The poll was created (the sheet closes with true).
    void created();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<> runSubmit();
    void rebuildOptions();
    void showState();

    ChannelBroadcastPollComposerState m_state;
    ChannelBroadcastPollComposerState::Submit m_submit;
    VelminaSheetHeader *m_header = nullptr;
    VelminaDialogTextField *m_question = nullptr;
    QVBoxLayout *m_optionsColumn = nullptr;
    QList<VelminaDialogTextField *> m_optionFields;
    QList<QWidget *> m_removeButtons;
    QPushButton *m_add = nullptr;
    QWidget *m_fields = nullptr;
    QWidget *m_scroll = nullptr;
    QLabel *m_error = nullptr;
    VelminaFilledButton *m_send = nullptr;
    QWidget *m_progress = nullptr;
};

// Opens the composer in a modal sheet over the context: true when the poll
// was created, false from its close button, none when dismissed otherwise.
QCoro::Task<std::optional<bool>> showBroadcastPollComposer(const QWidget *context,
                                                           ChannelBroadcastPollComposerState::Submit submit);

} // namespace velmina
