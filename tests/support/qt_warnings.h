/*
 * Swaps in a message handler for the object's lifetime: warnings are gathered in its list, and
 * messages of every type still go on to the handler before it.
 */
#pragma once

// The Qt warnings of the test's thread while a check runs.

#include <QtCore/QStringList>
#include <QtCore/QtGlobal>

namespace velmina::testing {

class QtWarnings {
public:
    QtWarnings() { s_lines = &m_lines; s_previous = qInstallMessageHandler(&QtWarnings::handle); }
    ~QtWarnings()
    {
        qInstallMessageHandler(s_previous);
        s_lines = nullptr;
    }
    const QStringList &lines() const { return m_lines; }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (s_lines && type == QtWarningMsg)
            s_lines->append(text);
        if (s_previous)
            s_previous(type, context, text);
    }
    // A Qt message handler is a plain function with no object passed to it, so these statics lead
    // it to the list; one instance may live at a time.
    static inline QStringList *s_lines = nullptr;
    static inline QtMessageHandler s_previous = nullptr;
    QStringList m_lines;
};

} // namespace velmina::testing
