#pragma once

// After a finished call the server may invite the user to rate it: the
// claim that asks whether to (once per account on this installation), the
// invitation while it waits, and the rating sent.

#include "state/state_area.h"

#include <QtCore/QString>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmina {

class CallFeedback final : public StateArea {
public:
    using StateArea::StateArea;

    static QString promptSeenKey(const QString &userId);

    // Asks the server whether to invite; callers do not wait for it.
    QCoro::Task<> claimCallFeedback(std::optional<QString> sessionId);
    // An invitation waits for the signed-in account.
    bool callFeedbackVisible() const;
    bool callFeedbackSending() const { return m_sending; }
    void dismissCallFeedback();
    // None on success, else the text to show.
    QCoro::Task<std::optional<QString>> sendCallFeedback(QString comment, int rating);

    const std::optional<QString> &callFeedbackSessionId() const { return m_sessionId; }

private:
    void drop();

    bool m_pending = false;
    bool m_sending = false;
    std::optional<QString> m_sessionId;
    std::optional<QString> m_userId;
};

} // namespace velmina
