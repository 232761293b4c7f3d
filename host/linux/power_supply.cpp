/*
 * Works out battery level and charging state from a folder tree that holds one small text file per
 * attribute. A single pass over the entries gathers two independent facts: whether an external
 * supply is online, and the first usable battery. They are combined only after the loop, so it
 * does not matter whether adapters or batteries come first.
 */
#include "power_supply.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <optional>

namespace velmina {

namespace {

QString readAttribute(const QDir &supply, const char *name)
{
    QFile file(supply.filePath(QString::fromLatin1(name)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // The kernel ends a value with a newline; without the trim the exact comparisons below would
    // fail.
    return QString::fromLatin1(file.read(64)).trimmed();
}

bool isExternalSupply(const QString &type)
{
    return type == QLatin1String("Mains") || type.startsWith(QLatin1String("USB"));
}

} // namespace

channel::EncodableMap readBatteryStatus(const QString &root)
{
    const QDir folder(root);
    std::optional<int> level;
    QString batteryState;
    bool anyExternal = false;
    bool externalOnline = false;
    // Entries are symbolic links to the devices' folders.
    const QStringList names = folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &name : names) {
        const QDir supply(folder.filePath(name));
        const QString type = readAttribute(supply, "type");
        if (isExternalSupply(type)) {
            const QString online = readAttribute(supply, "online");
            // An adapter with no readable "online" value is not counted, so the battery's status
            // can still decide.
            if (!online.isEmpty()) {
                anyExternal = true;
                externalOnline = externalOnline || online == QLatin1String("1");
            }
            continue;
        }
        // A missing "scope" or "present" reads as empty and does not rule the battery out.
        if (level || type != QLatin1String("Battery") || readAttribute(supply, "scope") == QLatin1String("Device")
            || readAttribute(supply, "present") == QLatin1String("0"))
            continue;
        bool ok = false;
        const int capacity = readAttribute(supply, "capacity").toInt(&ok);
        // An unreadable capacity is an empty string, which leaves ok false; the next battery is
        // then tried.
        if (!ok || capacity < 0 || capacity > 100)
            continue;
        level = capacity;
        batteryState = readAttribute(supply, "status");
    }
    if (!level)
        return {};
    // Without a power adapter entry the battery tells: anything but
    // discharging means it is plugged in.
    const bool charging = anyExternal ? externalOnline
                                      : batteryState == QLatin1String("Charging") || batteryState == QLatin1String("Full")
            || batteryState == QLatin1String("Not charging");
    return {{"level", *level}, {"charging", charging}};
}

} // namespace velmina
