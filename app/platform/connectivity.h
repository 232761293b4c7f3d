#pragma once

#include <QtCore/QObject>
#include <QtCore/QStringList>

namespace velmina {

// The operating system's view of the network: a list of connection kinds
// ("wifi", "ethernet", "other" …, or "none"). Online means the list holds a
// kind other than "none".
class Connectivity : public QObject {
    Q_OBJECT
public:
    virtual QStringList current() const = 0;

    static bool isOnline(const QStringList &kinds)
    {
        for (const QString &kind : kinds)
            if (kind != QLatin1String("none"))
                return true;
        return false;
    }

Q_SIGNALS:
    void changed(const QStringList &kinds);
};

// The system's network information; where the platform offers none, the
// network always counts as present (a dead link still shows through the
// socket's own state).
class SystemConnectivity final : public Connectivity {
    Q_OBJECT
public:
    explicit SystemConnectivity(QObject *parent = nullptr);
    QStringList current() const override;
};

} // namespace velmina
