#pragma once

// The two sheets over one message's text: selecting any part of it (with a
// reply quoting the selected fragment where the chat allows it), and its
// translation by the assistant on the server. Both show the text as plain,
// read-only text.

#include "utils/clock.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QPlainTextEdit;
class QAbstractButton;

namespace velmina {

class AppState;

// What "Ответить на фрагмент" would quote for a selection [start, end) of
// the text: none when it is not offered (no selection, a caret only, or
// bounds outside the text); the trimmed fragment otherwise, which may be
// empty (offered, but it does nothing).
std::optional<QString> replyFragmentOffer(const QString &text, int start, int end);

class MessageTextSelectionSheet : public QWidget {
    Q_OBJECT
public:
    // `onReplyWithFragment` only when the chat allows fragment replies.
    MessageTextSelectionSheet(QString text, std::function<void(QString)> onReplyWithFragment,
                              QWidget *parent = nullptr);

    QPlainTextEdit *textView() const { return m_text; }
    QAbstractButton *copyAllButton() const { return m_copyAll; }
    // The selection's menu labels as they would be offered now.
    QStringList menuLabels() const;
    // The menu's "Ответить на фрагмент" for the current selection.
    void replyWithSelection();
    void copyAll();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<> openMenu(QPoint at);

    QString m_full;
    std::function<void(QString)> m_onReply;
    QPlainTextEdit *m_text;
    QAbstractButton *m_copyAll;
};

class MessageTranslationSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr Duration kTimeout = std::chrono::seconds(40);

    // `onTranslated` only when the chat shows translations inline.
    MessageTranslationSheet(AppState &state, QString text, QString chatId,
                            std::function<void(QString)> onTranslated = {}, QWidget *parent = nullptr);

    bool busy() const { return m_busy; }
    const std::optional<QString> &translation() const { return m_translation; }
    const std::optional<QString> &error() const { return m_error; }
    QAbstractButton *translateButton() const { return m_translate; }
    QAbstractButton *copyButton() const { return m_copy; }
    QLabel *translationView() const { return m_shown; }
    QLabel *errorLabel() const { return m_errorLabel; }

    QCoro::Task<> translate();

private:
    void apply();

    AppState &m_state;
    QString m_text;
    QString m_chatId;
    std::function<void(QString)> m_onTranslated;
    bool m_busy = false;
    std::optional<QString> m_translation;
    std::optional<QString> m_error;
    QWidget *m_progress;
    QLabel *m_errorLabel;
    QAbstractButton *m_translate;
    QWidget *m_box;
    QLabel *m_shown;
    QAbstractButton *m_copy;
};

} // namespace velmina
