#pragma once

// The hosts' application object. Qt ends the process when an exception leaves
// an event handler or a slot; this one hands such an exception to the error
// guard the app installed through the host context and goes on with the
// event loop, so one failed handler costs that handler, not the program.
// Header only: both hosts build it, and the app library never does (it is
// handed the host's application, it makes none).

#include "app_entry.h"

#include <QtWidgets/QApplication>

#include <exception>

namespace velmina {

class GuardedApplication : public QApplication {
public:
    GuardedApplication(int &argc, char **argv)
        : QApplication(argc, argv)
    {
    }

    // Plain C, for VelminaHostContext::setErrorGuard.
    static void installErrorGuard(VelminaErrorGuard guard)
    {
        if (auto *self = dynamic_cast<GuardedApplication *>(QCoreApplication::instance()))
            self->m_guard = guard;
    }

    bool notify(QObject *receiver, QEvent *event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (...) {
            // Without the app's guard nothing could report it: Qt's own
            // ending stands.
            if (!m_guard)
                throw;
            const std::exception_ptr error = std::current_exception();
            m_guard(&error);
            return false;
        }
    }

private:
    VelminaErrorGuard m_guard = nullptr;
};

} // namespace velmina
