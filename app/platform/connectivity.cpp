/*
 * Reports the network as a one-element list of kinds taken from Qt's QNetworkInformation. The
 * constructor loads a backend if none is loaded yet and turns its signals into changed, while
 * current asks afresh at each call and stores nothing.
 */
#include "platform/connectivity.h"

#include <QtNetwork/QNetworkInformation>

namespace velmina {

namespace {

QStringList kindsOf(QNetworkInformation *info)
{
    if (!info)
        return {QStringLiteral("other")};
    switch (info->reachability()) {
    case QNetworkInformation::Reachability::Disconnected:
        return {QStringLiteral("none")};
    case QNetworkInformation::Reachability::Unknown:
        return {QStringLiteral("other")};
    // Local, site and online reachability all count as connected; the medium then names the kind.
    default:
        break;
    }
    switch (info->transportMedium()) {
    case QNetworkInformation::TransportMedium::WiFi:
        return {QStringLiteral("wifi")};
    case QNetworkInformation::TransportMedium::Ethernet:
        return {QStringLiteral("ethernet")};
    case QNetworkInformation::TransportMedium::Cellular:
        return {QStringLiteral("mobile")};
    default:
        return {QStringLiteral("other")};
    }
}

} // namespace

SystemConnectivity::SystemConnectivity(QObject *parent)
{
    setParent(parent);
    if (!QNetworkInformation::instance())
        QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    if (auto *info = QNetworkInformation::instance()) {
        // Both signals send the whole current state, so a listener may get the same list twice in
        // a row.
        const auto report = [this] { Q_EMIT changed(current()); };
        connect(info, &QNetworkInformation::reachabilityChanged, this, report);
        connect(info, &QNetworkInformation::transportMediumChanged, this, report);
    }
}

QStringList SystemConnectivity::current() const
{
    return kindsOf(QNetworkInformation::instance());
}

} // namespace velmina
