#pragma once

// Files the user picked, made readable for an upload: a file readable at
// its own path is used where it is; otherwise its bytes are copied into
// the upload cache folder as "picked_<micros>_<clean name>". The copies
// run on a worker and never write over an existing file.

#include "state/wait_guard.h"

#include <QtCore/QIODevice>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmina {

// What a picker or a drop gives: a path (may be empty), a name, a size and,
// from a picker only, a way to read the bytes (opened on a worker).
struct PickedFile {
    QString path;
    QString name;
    qint64 size = 0;
    std::function<std::unique_ptr<QIODevice>()> openStream = {};
};

// A readable file to send; `size` is above 0.
struct PickedFileRecord {
    QString fileName;
    QString path;
    qint64 size = 0;
};

// The file where it is when readable there, else a copy of its stream in
// `cacheDir`; none when neither gives any bytes (no file is left then).
// `noted` is the caller's guard: the record goes back to it even when the
// caller's session moved on (it judges that itself), but not once its owner
// has gone.
QCoro::Task<std::optional<PickedFileRecord>> materializePickedFile(WaitGuard noted, PickedFile file, QString cacheDir,
                                                                   qint64 micros);
// Always a copy in `cacheDir`, named after `name`; throws std::runtime_error
// ("Picked file was not copied to upload cache", "Picked file is empty
// after cache copy").
QCoro::Task<PickedFileRecord> copyPickedToUploadCache(WaitGuard noted, PickedFile file, QString name, QString cacheDir,
                                                      qint64 micros);

} // namespace velmina
