#pragma once

// One entry of a group's or channel's action log: the actor's avatar, who
// did what (the name and the entry as two runs of plain text, never
// markup), the old and new values under it, and the time. Whatever the
// server wrote is shown as text, so a name or value that looks like HTML
// stays as typed.

#include "utils/json.h"

#include <QtCore/QDateTime>
#include <QtWidgets/QWidget>

#include <optional>

class QLabel;

namespace velmina {

class InitialsAvatar;
class PictureSource;

class AdminLogRow : public QWidget {
    Q_OBJECT
public:
    // `actor` is an empty map when the entry names nobody; its "avatar" is
    // made absolute on `apiOrigin` and drawn from `pictures` (none: the
    // initials alone).
    AdminLogRow(const Json &entry, const Json &actor, std::optional<QDateTime> time, const QString &apiOrigin = {},
                PictureSource *pictures = nullptr, QWidget *parent = nullptr);

    // The line under the head: "before → after" ("пусто" for an empty
    // after), the after alone without a before, empty when both are.
    static QString changeLine(const Json &entry);

    const QString &name() const { return m_name; }
    // The head as read: the name, a space and the entry's text.
    QString headText() const;
    const QString &change() const { return m_change; }
    QString timeText() const;
    InitialsAvatar *avatar() const { return m_avatar; }

private:
    QString m_name;
    QString m_text;
    QString m_change;
    InitialsAvatar *m_avatar = nullptr;
    QLabel *m_time = nullptr;
};

} // namespace velmina
