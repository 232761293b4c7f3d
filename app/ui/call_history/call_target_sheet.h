#pragma once

// The sheet in which a new call's partner is chosen: the people of the
// callable private chats (the cards "Новый звонок" and "Видеозвонок") or
// the contacts with a choice of audio or video per person ("Позвонить
// другу"). It only chooses; the tab makes sure of the chat and calls.

#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class QAbstractButton;

namespace velmina {

class AppState;
class PictureSource;

struct CallTarget {
    QString userId; // never empty
    QString chatId; // empty when no private chat is known
    QString name;
    QString subtitle; // the handle, "В сети", "Контакт" or "Личный чат"
    std::optional<QString> avatar;
};

struct CallSelection {
    CallTarget target;
    QString type; // "audio" or "video"
};

// The people of callable private chats, each once, with their first chat.
std::vector<CallTarget> privateChatTargets(AppState &state);
// The contacts that are neither bots nor the own account.
std::vector<CallTarget> contactTargets(AppState &state);

class CallTargetSheet : public QWidget {
    Q_OBJECT
public:
    // `callType` "audio" or "video" selects a person with a tap on the row;
    // none offers both kinds as buttons on each row.
    CallTargetSheet(AppState &state, QString title, QString subtitle, std::vector<CallTarget> targets,
                    std::optional<QString> callType, PictureSource *pictures, QWidget *parent = nullptr);

    const std::vector<CallTarget> &targets() const { return m_targets; }
    // The row of a target, and its buttons on the contacts sheet.
    QWidget *rowOf(const QString &userId) const;
    QAbstractButton *audioButtonOf(const QString &userId) const;
    QAbstractButton *videoButtonOf(const QString &userId) const;
    QAbstractButton *closeButton() const { return m_close; }

    // Opens the sheet; the selection, or none when closed without one.
    static QCoro::Task<std::optional<CallSelection>> choose(const QWidget *context, CallTargetSheet *sheet);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void select(int index, const QString &type);

    std::vector<CallTarget> m_targets;
    std::optional<QString> m_callType;
    QAbstractButton *m_close = nullptr;
};

} // namespace velmina
