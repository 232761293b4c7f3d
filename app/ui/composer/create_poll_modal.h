#pragma once

// "Создать опрос": the sheet in which a poll is written. It sends nothing:
// it closes with the poll map ("question", "options", "multipleChoice",
// "anonymous" and, with a voting period, "expiresAt") that the chat sends.
// The rules live in `PollSheetModel`; the sheet only shows and edits it.

#include "utils/json.h"

#include <QtCore/QStringList>
#include <QtWidgets/QWidget>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace velmina {

class VelminaSwitchListTile;

struct PollSheetModel {
    static constexpr int kMinOptions = 2;
    static constexpr int kMaxOptions = 5;
    QString question;
    QStringList options{QString(), QString()};
    bool multipleChoice = false;
    bool anonymous = false;
    int durationHours = 0; // 0, 1, 24 or 168
    std::optional<QString> error;

    bool canAddOption() const { return options.size() < kMaxOptions; }
    bool canRemoveOption() const { return options.size() > kMinOptions; }
    // The poll map, or none with the error set.
    std::optional<Json> submit(qint64 nowMs);
    // Lines of the clipboard's text into the empty fields, then new ones.
    void pasteOptions(const QString &clipboard);
};

class CreatePollModal : public QWidget {
    Q_OBJECT
public:
    // `nowMs`: the wall clock the voting period counts from.
    CreatePollModal(bool pasteFromList, std::function<qint64()> nowMs, QWidget *parent = nullptr);
    const PollSheetModel &model() const { return m_model; }
    QLineEdit *questionField() const { return m_question; }
    QList<QLineEdit *> optionFields() const { return m_optionFields; }
    // 90 % of the window's height, whatever the content's wrapped lines ask.
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

    // The paste action's own step: the clipboard's text, read now.
    void pasteOptions();
    void submit();

Q_SIGNALS:
    void created(const Json &poll);

private:
    void rebuildOptions();
    void showError();
    QWidget *durationRow();

    PollSheetModel m_model;
    std::function<qint64()> m_nowMs;
    QLineEdit *m_question = nullptr;
    QVBoxLayout *m_optionsColumn = nullptr;
    QList<QLineEdit *> m_optionFields;
    QPushButton *m_add = nullptr;
    QList<QPushButton *> m_durations;
    QLabel *m_error = nullptr;
};

// Opens the sheet; the poll map, or none when it was dismissed.
QCoro::Task<std::optional<Json>> showCreatePollModal(const QWidget *context, bool pasteFromList,
                                                     std::function<qint64()> nowMs);

} // namespace velmina
