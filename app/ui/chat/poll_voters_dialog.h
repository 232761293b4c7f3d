#pragma once

// Who voted for what in a poll that is not anonymous: every option with
// its voters. Votes come as user maps or bare ids; the ids are named from
// what this device knows, then by the service one profile at a time ("…"
// meanwhile). A tap on a voter closes the dialog and opens the profile,
// only for the account that opened it; a voter without an id does nothing.

#include "models/small_records.h"
#include "models/user.h"
#include "models/chat.h"
#include "utils/json.h"

#include <QtCore/QHash>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

class QAbstractButton;
class QVBoxLayout;

namespace velmina {

class AppState;
class PictureSource;

// The dialog's body: the options and their voters.
class PollVotersView : public QWidget {
    Q_OBJECT
public:
    PollVotersView(AppState &state, const Json &poll, std::function<void(const QString &)> openProfile,
                   QWidget *parent = nullptr);
    ~PollVotersView() override;

    // The voter of one vote as far as it is resolved now.
    VoterData voterFromRaw(const Json &vote) const;
    bool loading() const { return m_loading; }
    // Each option's title, and the names its voters are shown with (empty
    // for an option without votes).
    QStringList optionTitles() const;
    QList<QStringList> shownNames() const;
    QList<QAbstractButton *> voterRows() const { return m_rows; }

private:
    void rebuild();
    void watchLookups();

    AppState &m_state;
    std::vector<Json> m_options;
    std::function<void(const QString &)> m_openProfile;
    QString m_accountId;
    QHash<QString, VoterData> m_resolved;
    bool m_loading = false;
    QVBoxLayout *m_list = nullptr;
    QList<QAbstractButton *> m_rows;
    PictureSource *m_pictures = nullptr;
    std::vector<UserPtr> m_contactsSeen;
    std::shared_ptr<const std::vector<ChatPtr>> m_chatsSeen;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The dialog "Голоса" over the context's window with its one action
// "Закрыть"; ends when it closes.
QCoro::Task<> showPollVotersDialog(QWidget *context, AppState &state, Json poll,
                                   std::function<void(const QString &)> openProfile);

} // namespace velmina
