#pragma once

// What the lists of people over a chat share (who reacted, who voted, who
// viewed a message): the row that shows a person, the tap that opens a
// profile and the naming of bare ids while the list is open.

#include <QtCore/QPoint>
#include <QtCore/QStringList>
#include <QtWidgets/QAbstractButton>

#include <functional>
#include <memory>
#include <optional>

namespace velmina {

class AppState;
class PictureSource;
struct ResolvedUser;

// A person: the name (the row's text and its accessible name) and the face
// of `faceRadius` with its top-left corner at `faceAt`; each list paints
// the rest in its own look.
class PersonRow : public QAbstractButton {
public:
    PersonRow(const QString &name, const std::optional<QString> &avatar, PictureSource *pictures, int faceRadius,
              QPoint faceAt);
};

// A tap on the row closes the layer that holds `holder` and opens the
// user's profile, only while the account that opened the list
// (`accountId`) is still the current one.
void openProfileOnTap(QAbstractButton *row, QWidget *holder, AppState &state, const QString &accountId,
                      const std::function<void(const QString &)> &openProfile, const QString &userId);

// Names the ids one by one while `owner` and `alive` hold: `found` for each
// answer, then `done` once every id has had its turn (never after the
// owner went).
void nameIdsWhileShown(QObject *owner, std::shared_ptr<bool> alive, AppState &state, QStringList ids,
                       std::function<void(const QString &, const ResolvedUser &)> found, std::function<void()> done);

} // namespace velmina
