#pragma once

// What the security check sheet shows while it is open, without widgets:
// the typed code, whether a check runs and the error under the field. The
// chat screen's state runs the check over it; the sheet widget mirrors it.

#include <QtCore/QObject>
#include <QtCore/QString>
#include <functional>
#include <optional>

namespace velmina {

class SecurityCheckSheetState : public QObject {
    Q_OBJECT
public:
    const QString &code() const { return m_code; }
    void setCode(const QString &code)
    {
        if (code == m_code)
            return;
        m_code = code;
        Q_EMIT changed();
    }
    bool submitting() const { return m_submitting; }
    void setSubmitting(bool submitting)
    {
        m_submitting = submitting;
        Q_EMIT changed();
    }
    const std::optional<QString> &error() const { return m_error; }
    void setError(std::optional<QString> error)
    {
        m_error = std::move(error);
        Q_EMIT changed();
    }
    bool isClosed() const { return m_closed; }
    // Closes the sheet once; later calls do nothing.
    void close()
    {
        if (m_closed)
            return;
        m_closed = true;
        Q_EMIT closeRequested();
    }
    // The sheet went away by itself (dismissed).
    void markClosed() { m_closed = true; }

Q_SIGNALS:
    void changed();
    void closeRequested();

private:
    QString m_code;
    bool m_submitting = false;
    std::optional<QString> m_error;
    bool m_closed = false;
};

} // namespace velmina
