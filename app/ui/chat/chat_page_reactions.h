#pragma once

// The chat page's reactions, a part of its own: a reaction toggled from the
// message menu or the bubble's row, the full emoji picker, the double tap's
// quick reaction, and the burst each new reaction plays over the window.
// The page composes it and lends it what only the page knows through its
// seams; the part holds no field of the page and the page none of it.

#include "models/message.h"
#include "utils/json.h"

#include <QtCore/QObject>
#include <QtCore/QPoint>
#include <functional>

#include <qcoro/qcorotask.h>

class QWidget;

namespace velmina {

class AppState;
class LocalChatOptions;

class ChatPageReactions : public QObject {
    Q_OBJECT
public:
    struct Seams {
        // The message as the page shows it, else as the store holds it.
        std::function<MessagePtr(const QString &messageId)> message;
        // A notice over the page.
        std::function<void(const QString &text)> snack;
    };

    // `page` is where the bursts and the picker show; the part lives as
    // long as it.
    ChatPageReactions(AppState &state, LocalChatOptions *options, QWidget *page, Seams seams);

    // Toggles the user's reaction; a reaction the user has not given yet
    // bursts at `at` (none: the page's middle) first. Its outcome is not told.
    void react(const Json &message, const QString &emoji, QPoint at);
    // The full emoji picker; the chosen one is toggled as `react` does.
    void openPicker(const QString &messageId);
    // The double tap's quick reaction: a larger burst, and the toggle's
    // failure told while the page and its account stay.
    QCoro::Task<> quickReaction(MessagePtr message, QString emoji, QPoint at);

Q_SIGNALS:
    // A new reaction's burst at that point on the screen.
    void burstRequested(const QString &emoji, QPoint globalPos, bool expanded);

private:
    void showBurst(const QString &emoji, QPoint at, bool expanded);

    AppState &m_state;
    LocalChatOptions *m_options;
    QWidget *m_page;
    Seams m_seams;
};

} // namespace velmina
