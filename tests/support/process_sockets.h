#pragma once

// What this process holds of the kernel's sockets, read from /proc: the
// calls' tests count what a call leaves open.

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <optional>

namespace velmina::testing {

// The inodes of this process's open sockets.
inline QSet<QString> ownSocketInodes()
{
    QSet<QString> own;
    for (const QFileInfo &fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files)) {
        const QString target = QFile::symLinkTarget(fd.filePath());
        if (target.contains(QLatin1String("socket:[")))
            own.insert(target.section(QLatin1Char('['), 1).chopped(1));
    }
    return own;
}

// This process's UDP sockets, those bound to `port` when one is given.
// Each as its table's local and remote address ("0100007F:A1B2 00000000:0000").
inline QStringList ownUdpSocketAddresses(std::optional<int> port = std::nullopt)
{
    const QSet<QString> own = ownSocketInodes();
    QStringList found;
    for (const char *table : {"/proc/net/udp", "/proc/net/udp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> rows = file.readAll().split('\n');
        for (const QByteArray &row : rows.mid(1)) {
            const QList<QByteArray> fields = row.simplified().split(' ');
            if (fields.size() < 10 || !own.contains(QString::fromLatin1(fields[9])))
                continue;
            if (!port || fields[1].split(':').value(1).toInt(nullptr, 16) == *port)
                found << QString::fromLatin1(fields[1] + ' ' + fields[2]);
        }
    }
    return found;
}

inline int ownUdpSockets(std::optional<int> port = std::nullopt)
{
    return static_cast<int>(ownUdpSocketAddresses(port).size());
}

} // namespace velmina::testing
