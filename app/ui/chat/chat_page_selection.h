#pragma once

// The chat page's choosing of messages, a part of its own: whether the user
// is choosing and the messages chosen (an album always whole), never more
// than the limit. `ChatDetailScreenState` composes it (`messageSelection()`),
// since what starting and ending the choice closes or focuses (the
// composer's panels, its reply, its focus) and the rebuild are the state's;
// the part needs nothing of the page and tells nobody.

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace velmina {

class ChatPageSelection {
public:
    bool active() const { return m_active; }
    const QSet<QString> &ids() const { return m_ids; }
    // As the page's own steps set it (the selection header's cancel, a
    // deletion or a forward of the chosen messages).
    void set(bool active, QSet<QString> ids);
    // A tap, long press or mark on a row while choosing: the message or the
    // whole album in or out, never past the limit; false when nothing
    // changed, as always while not choosing.
    bool toggle(const QStringList &itemIds);
    // Choosing starts with these items, the first ones up to the limit.
    void start(const QStringList &itemIds);
    // Choosing ends with nothing chosen; false when it was not on.
    bool end();

private:
    bool m_active = false;
    QSet<QString> m_ids;
};

} // namespace velmina
