#pragma once

// Content handed to the app from outside a chat: a text and files. The
// desktop receives none from the system; the winter room and tests make
// them.

#include <QtCore/QString>
#include <vector>

namespace velmina {

struct AndroidSharedFile {
    QString path;
    QString name;
    QString mimeType;
    qint64 sizeBytes = 0;
};

struct AndroidSharePayload {
    QString id;
    QString text;
    std::vector<AndroidSharedFile> files;
    // Nothing to send: a blank text and no files.
    bool isEmpty() const { return text.trimmed().isEmpty() && files.empty(); }
};

} // namespace velmina
