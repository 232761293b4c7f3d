#pragma once

// Who has seen a group message: a bottom sheet that asks the service once
// for the message's viewers and shows them with "viewed of members". Until
// the answer comes it shows the viewers the bubble already knew; when the
// request fails it keeps them, with a note. A tap on a viewer with an id
// closes the sheet and opens the profile, only for the account that opened
// it.

#include "utils/json.h"

#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QLabel;
class QVBoxLayout;

namespace velmina {

class AppState;
class PictureSource;

class GroupMessageViewersSheet : public QWidget {
    Q_OBJECT
public:
    struct Params {
        QString messageId;
        Json initialViewers = Json::array(); // the bubble's preview users
        qint64 viewedCount = 0;               // the bubble's view count
        qint64 memberCount = 0;               // the chat's
    };
    GroupMessageViewersSheet(AppState &state, Params params, std::function<void(const QString &)> openProfile,
                             QWidget *parent = nullptr);
    ~GroupMessageViewersSheet() override;

    enum class Phase { running, answered, failed };
    Phase phase() const { return m_phase; }
    // An answer's count: an integer, a number (truncated) or a text that
    // parses as an integer; none otherwise.
    static std::optional<qint64> countOf(const Json &answer, const char *key);

    // What is shown now.
    QString countText() const;
    QStringList names() const;
    QList<QAbstractButton *> rows() const { return m_rows; }
    bool spinnerShown() const { return m_spinnerShown; }
    QString emptyText() const;
    QString noteText() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();
    const Json &viewers() const;

    AppState &m_state;
    Params m_params;
    std::function<void(const QString &)> m_openProfile;
    QString m_accountId;
    Phase m_phase = Phase::running;
    std::optional<Json> m_answer;
    QLabel *m_count = nullptr;
    QVBoxLayout *m_body = nullptr;
    QList<QAbstractButton *> m_rows;
    QLabel *m_empty = nullptr;
    QLabel *m_note = nullptr;
    bool m_spinnerShown = false;
    PictureSource *m_pictures = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Opens the sheet over the context's window, at most 72 % of its height.
void showGroupMessageViewersSheet(QWidget *context, AppState &state, GroupMessageViewersSheet::Params params,
                                  std::function<void(const QString &)> openProfile);

} // namespace velmina
