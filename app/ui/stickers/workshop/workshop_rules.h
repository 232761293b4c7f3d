#pragma once

// The workshop pages' rules that need no page: the share link, the pack
// editor's body and its idea of "unsaved", the install body, the limits of
// adding, and the shelf's archived keys.

#include "models/sticker_shelf.h"
#include "models/workshop_pack.h"
#include "utils/json.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>

namespace velmina {

inline constexpr qint64 kWorkshopMaxPickedBytes = 8388608; // 8 MiB, inclusive
inline constexpr int kWorkshopMaxStickers = 60;
inline constexpr int kShelfMaxActive = 10;

bool workshopPickedSizeAccepted(qint64 bytes);

// "https://<site host>/?stickerPack=<code>"; none for a code that is no pack
// code, which the link would carry unencoded.
std::optional<QString> workshopShareLink(const QString &code);

// The tags field split at commas, each piece trimmed, empty ones left out,
// repeats kept in the order typed.
QStringList workshopTags(const QString &text);

// A dragged row from `from` to `to`, `to` counted before the row is taken
// out (it may be one past the end).
template <typename T>
void moveWithinList(QList<T> &list, qsizetype from, qsizetype to)
{
    if (from < 0 || from >= list.size() || to < 0 || to > list.size())
        return;
    if (from < to)
        --to;
    T item = list.takeAt(from);
    list.insert(to, std::move(item));
}

// What the editor's fields say, before a save.
struct WorkshopEditorFields {
    QString title;
    QString description;
    QString tags;
    QStringList itemIds;
};

// The PATCH body of a save, keys in the server's order.
Json workshopSaveBody(const WorkshopPack &pack, const WorkshopEditorFields &fields);
// Whether a save would change the pack: the fields are compared with the
// pack the server answered, not with a flag, so text typed while a save ran
// still counts once that save lands.
bool workshopFieldsDiffer(const WorkshopPack &pack, const WorkshopEditorFields &fields);

// {"expectedRevision"} and, for a code that is not a public one, the code
// as "shareToken".
Json workshopInstallBody(const WorkshopPack &pack, const std::optional<QString> &code);

// The file extensions an animation may have: the capabilities' list, or
// "gif" and "webp" when they name none.
QStringList workshopAnimationFormats(const Json &capabilities);
// The editor's line under "Добавить анимацию"; none while the capabilities
// are not known.
std::optional<QString> workshopAnimationNote(const std::optional<Json> &capabilities);
bool workshopAnimatedUploadAllowed(const std::optional<Json> &capabilities);

// The keys a shelf save archives: every key known (the loaded active ones,
// the loaded archived ones, then every loaded pack's, without repeats) that
// is not among the edited active keys, in that order.
QStringList shelfArchivedKeys(const QStringList &loadedActive, const QStringList &loadedArchived,
                              const QStringList &packKeys, const QStringList &editedActive);
// The PATCH "/shelf" body of a save: the loaded revision, the edited active
// keys in order and every other known key as archived.
Json shelfSaveBody(const StickerShelfData &loaded, const QStringList &editedActive);

} // namespace velmina
