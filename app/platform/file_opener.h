#pragma once

// Opens a file or a folder with the system's default application and tells
// whether the system took it. Tests hand in a recording fake.

#include <QtCore/QString>

namespace velmina {

class FileOpener {
public:
    virtual ~FileOpener() = default;
    virtual bool open(const QString &path) = 0;
};

// Through the desktop's default handlers.
class DesktopFileOpener final : public FileOpener {
public:
    bool open(const QString &path) override;
};

} // namespace velmina
