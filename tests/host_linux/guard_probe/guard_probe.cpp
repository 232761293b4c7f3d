// A process with the hosts' application object and an error guard that
// prints what it is handed. It throws from a queued slot, from an event
// handler and from a timer's slot, then quits; the test reads its output and
// its exit. Without the guard the first throw would end it.

#include "platform/guarded_application.h"

#include <QtCore/QTimer>
#include <cstdio>
#include <stdexcept>

namespace {

int guarded = 0;

void printGuarded(const void *exception)
{
    ++guarded;
    try {
        std::rethrow_exception(*static_cast<const std::exception_ptr *>(exception));
    } catch (const std::exception &error) {
        std::printf("guarded: %s\n", error.what());
    }
}

class ThrowingObject : public QObject {
protected:
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::User)
            throw std::runtime_error("from an event handler");
        return QObject::event(event);
    }
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    velmina::GuardedApplication application(argc, argv);
    if (argc > 1 && std::string_view(argv[1]) == "--guard")
        velmina::GuardedApplication::installErrorGuard(&printGuarded);

    ThrowingObject thrower;
    QMetaObject::invokeMethod(&application, [] { throw std::runtime_error("from a slot"); }, Qt::QueuedConnection);
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    QTimer::singleShot(0, &application, [] { throw std::logic_error("from a timer"); });
    QTimer::singleShot(0, &application, [] { QCoreApplication::quit(); });
    const int code = application.exec();
    std::printf("still running after %d\n", guarded);
    return code;
}
