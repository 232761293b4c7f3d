#pragma once

// Who reacted with one emoji: a sheet of the reaction's users, each with
// avatar and name, bare ids resolved as the sheet opens ("…" meanwhile). A
// tap on a user opens the profile, only for the account that opened the
// sheet.

#include "ui/bubbles/bubble_facts.h"
#include "utils/json.h"

#include <QtCore/QHash>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>

class QAbstractButton;
class QVBoxLayout;

namespace velmina {

class AppState;
class PictureSource;
struct ResolvedUser;

class ReactionUsersSheet : public QWidget {
    Q_OBJECT
public:
    ReactionUsersSheet(AppState &state, QString emoji, Json users, std::function<void(const QString &)> openProfile,
                       QWidget *parent = nullptr);
    ~ReactionUsersSheet() override;

    // "{n} реакция" with the word for n.
    static QString countText(int n);
    bool loading() const { return m_loading; }
    // The names shown, in the list's order.
    QStringList names() const;
    QList<QAbstractButton *> rows() const { return m_rows; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();

    AppState &m_state;
    QString m_emoji;
    Json m_users;
    std::function<void(const QString &)> m_openProfile;
    QString m_accountId;
    QHash<QString, std::pair<QString, std::optional<QString>>> m_resolved;
    bool m_loading = false;
    QVBoxLayout *m_list = nullptr;
    QList<QAbstractButton *> m_rows;
    PictureSource *m_pictures = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// A group message's reactions' first reactors by emoji (two at most, each
// once), named as the state knows them: the account's own user or a
// contact, else what the reaction's map says.
QHash<QString, std::vector<ViewerFace>> reactorFaces(AppState &state, const Json &reactions);

// Opens the sheet over the page for the reaction's users.
void showReactionUsersSheet(QWidget *context, AppState &state, const QString &emoji, const Json &users,
                            std::function<void(const QString &)> openProfile);

} // namespace velmina
