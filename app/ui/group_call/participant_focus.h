#pragma once

// Which participant of a group call is shown large, and which one is pinned
// there. A pin always names the focused participant; a participant who
// leaves loses both.

#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <optional>

namespace velmina {

class GroupCallParticipantFocus : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    const std::optional<QString> &focusedIdentity() const { return m_focused; }
    const std::optional<QString> &pinnedIdentity() const { return m_pinned; }

    // Ignored for an empty identity or while a participant is pinned; the
    // focused one goes back to the grid.
    void toggleFocus(const QString &identity);
    // Pins and focuses, or unpins the pinned one (the focus stays).
    void togglePin(const QString &identity);
    // Move the focus (and a pin with it), wrapping around at both ends.
    void showNext(const QStringList &identities) { step(identities, 1); }
    void showPrevious(const QStringList &identities) { step(identities, -1); }
    // Drops a focus or pin whose participant is not among the identities.
    void retainOnly(const QStringList &identities);

Q_SIGNALS:
    void changed();

private:
    void step(const QStringList &identities, int by);

    std::optional<QString> m_focused;
    std::optional<QString> m_pinned;
};

} // namespace velmina
