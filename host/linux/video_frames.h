#pragma once

// The host's side of "velmina/video" on Linux: "frame" gives one still of a
// video, grabbed with libavformat, libavcodec and libswscale on a worker so
// the window never waits on a decoder. Only a file inside the app's own
// media folders, or an https URL of the service's origin, is opened; FFmpeg
// gets a protocol whitelist to match ("file", or "https,tls,tcp"), verifies
// TLS, and logs nothing (the request headers carry the bearer token).
// Other methods answer "not implemented".

#include "channel/binary_messenger.h"
#include "channel/method_channel.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtNetwork/QSslCertificate>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velmina {

struct VideoFramePolicy {
    // Whether a resolved path is a file the app made itself (its media
    // folders: `AppPaths::isInsideMediaFolders`); only those are opened.
    std::function<bool(const QString &path)> isMediaFile;
    // The service's origins ("https://host[:port]") whose media may be fetched.
    std::function<QStringList()> origins;
    // A PEM file of the certificate authorities to trust; empty: the system's.
    QString caFile;
};

struct VideoFrameRequest {
    QString source;
    bool remote = false;
    std::string headers; // "Name: value\r\n" lines, remote sources only
    qint64 timeMs = 0;
    int maxWidth = 0;
    int maxHeight = 0;
    int quality = 75;
    bool png = false;
};

struct VideoFrameAnswer {
    QByteArray bytes; // empty: no frame
    int width = 0;
    int height = 0;
    qint64 durationMs = 0;
};

class AppPaths;

// The policy of a running app: its media folders under `paths`, the
// configured service origin, and the app's own certificate authorities
// (written once into its data folder, which no cache upkeep empties).
VideoFramePolicy standardVideoFramePolicy(const AppPaths &paths);

// Writes the certificate authorities into one PEM file in `folder`, owner
// only, for FFmpeg to trust exactly the app's list; its path, or empty when
// it could not be written.
QString writeVideoFrameCaBundle(const QList<QSslCertificate> &authorities, const QString &folder);

// The source as the grabber may open it (a canonical local path, or the URL
// as given), or none when the policy refuses it.
std::optional<VideoFrameRequest> admitVideoFrameSource(const VideoFramePolicy &policy, const QString &source);

// Blocking: one frame at or after the request's time, fitted into its
// width (and height, when given) without enlarging, as JPEG or PNG.
VideoFrameAnswer grabVideoFrame(const VideoFrameRequest &request, const QString &caFile);

class VideoFrameService : public QObject {
    Q_OBJECT
public:
    VideoFrameService(channel::BinaryMessenger &messenger, VideoFramePolicy policy, QObject *parent = nullptr);

private:
    void handleMethodCall(const channel::MethodCall &call, std::unique_ptr<channel::MethodResult> result);

    VideoFramePolicy m_policy;
    channel::MethodChannel m_channel;
};

} // namespace velmina
