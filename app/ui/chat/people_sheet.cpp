/*
 * Builds the shared pieces of the people lists: a row with a face, a guarded tap that leads to a
 * profile, and a detached lookup that reports names as they arrive. The tap and the lookup outlast
 * the call that sets them up, so both check at the moment they act whether they still may.
 */
#include "ui/chat/people_sheet.h"

#include "state/app_state.h"
#include "ui/bubbles/user_id_resolver.h"
#include "ui/widgets/initials_avatar.h"
#include "ui/widgets/velmina_dialog.h"
#include "utils/async.h"

#include <QtCore/QPointer>

namespace velmina {

PersonRow::PersonRow(const QString &name, const std::optional<QString> &avatar, PictureSource *pictures,
                     int faceRadius, QPoint faceAt)
{
    setText(name);
    setAccessibleName(name);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    auto *face = new InitialsAvatar(name, faceRadius, this);
    face->setPictureSource(pictures);
    face->setImageUrl(avatar);
    // Clicks on the face fall through to the row, so the whole row is one target.
    face->setAttribute(Qt::WA_TransparentForMouseEvents);
    face->setGeometry(QRect(faceAt, QSize(2 * faceRadius, 2 * faceRadius)));
}

void openProfileOnTap(QAbstractButton *row, QWidget *holder, AppState &state, const QString &accountId,
                      const std::function<void(const QString &)> &openProfile, const QString &userId)
{
    // With `holder` as the context, the connection ends when either the row or the holder is
    // destroyed. `state` is held by reference and has to outlive both.
    QObject::connect(row, &QAbstractButton::clicked, holder, [holder, &state, accountId, openProfile, userId] {
        if (state.currentUserId() != accountId || !openProfile)
            return;
        // Copies: closing the layer may take the holder and this lambda with it.
        const auto open = openProfile;
        const QString id = userId;
        closeEnclosingLayer(holder);
        open(id);
    });
}

void nameIdsWhileShown(QObject *owner, std::shared_ptr<bool> alive, AppState &state, QStringList ids,
                       std::function<void(const QString &, const ResolvedUser &)> found, std::function<void()> done)
{
    // The lambda captures nothing and takes everything as parameters, because the coroutine frame
    // keeps its own parameters while captures would die with the temporary lambda at the first
    // suspension.
    spawnDetached([](QPointer<QObject> self, std::shared_ptr<bool> alive, AppState *state, QStringList ids,
                     std::function<void(const QString &, const ResolvedUser &)> found,
                     std::function<void()> done) -> QCoro::Task<> {
        UserIdResolver resolver(*state);
        // A closed list asks no more: `wanted` fails at the next id.
        QCoro::Task<> resolving = resolver.resolve(
            ids, [self, alive] { return *alive && self; },
            [self, found](const QString &id, const ResolvedUser &user) {
                if (self)
                    found(id, user);
            });
        co_await std::move(resolving);
        // The owner may have gone during the wait, and `done` may reach into it.
        if (!*alive || !self)
            co_return;
        done();
    }(QPointer<QObject>(owner), std::move(alive), &state, std::move(ids), std::move(found), std::move(done)));
}

} // namespace velmina
