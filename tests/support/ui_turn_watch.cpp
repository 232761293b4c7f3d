#include "support/ui_turn_watch.h"

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QMetaEnum>
#include <QtCore/QThread>
#include <utility>

namespace velmina::testing {

UiTurnWatch *UiTurnWatch::ofApplication()
{
    auto *application = dynamic_cast<WatchedApplication *>(QCoreApplication::instance());
    return application ? &application->watch() : nullptr;
}

bool UiTurnWatch::onUiThread()
{
    const QCoreApplication *application = QCoreApplication::instance();
    return application && QThread::currentThread() == application->thread();
}

void UiTurnWatch::restart()
{
    m_longest = Turn{};
    m_held = true;
    if (m_running)
        m_stretch.start();
}

void UiTurnWatch::resume()
{
    if (m_depth == 0 || m_excused > 0 || m_running)
        return;
    m_running = true;
    m_stretch.start();
}

void UiTurnWatch::pause()
{
    if (!m_running)
        return;
    m_running = false;
    const qint64 ms = m_stretch.elapsed();
    if (ms <= m_longest.ms)
        return;
    const char *type = QMetaEnum::fromType<QEvent::Type>().valueToKey(m_type);
    m_longest = Turn{ms, (type ? QString::fromLatin1(type) : QString::number(int(m_type))) + QStringLiteral(" to ")
                             + QString::fromLatin1(m_class)
                             + (m_name.isEmpty() ? QString() : QStringLiteral(" \"") + m_name + u'"')};
}

UiTurnWatch::Excused::Excused() : m_watch(ofApplication())
{
    if (!m_watch || !onUiThread()) {
        m_watch = nullptr;
        return;
    }
    m_watch->pause();
    ++m_watch->m_excused;
}

UiTurnWatch::Excused::~Excused()
{
    if (!m_watch)
        return;
    --m_watch->m_excused;
    m_watch->resume();
}

UiTurnWatch::TestLoop::TestLoop() : m_watch(ofApplication())
{
    if (!m_watch || !onUiThread()) {
        m_watch = nullptr;
        return;
    }
    m_watch->pause();
    m_depth = std::exchange(m_watch->m_depth, 0);
    m_excused = std::exchange(m_watch->m_excused, 0);
    m_class = m_watch->m_class;
    m_name = m_watch->m_name;
    m_type = m_watch->m_type;
}

UiTurnWatch::TestLoop::~TestLoop()
{
    if (!m_watch)
        return;
    m_watch->pause();
    m_watch->m_depth = m_depth;
    m_watch->m_excused = m_excused;
    m_watch->m_class = m_class;
    m_watch->m_name = m_name;
    m_watch->m_type = m_type;
    m_watch->resume();
}

WatchedApplication::WatchedApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    // A nested loop inside a delivery waits like the outer one: the turn
    // is the stretch between its waits.
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance()) {
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, [this] { m_watch.pause(); },
                         Qt::DirectConnection);
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, this, [this] { m_watch.resume(); },
                         Qt::DirectConnection);
    }
}

bool WatchedApplication::notify(QObject *receiver, QEvent *event)
{
    return m_watch.deliver(receiver, event, [&] { return QApplication::notify(receiver, event); });
}

} // namespace velmina::testing
