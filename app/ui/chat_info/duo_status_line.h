#pragma once

// The shared status between the signed-in user and another user, in one
// line under a name: a pill on profiles, a small line in the menu. It loads
// when first shown, again for another user and whenever the server tells of
// a change ("duo_status:changed" raises the session's duo status version).
// Without a duo it offers to propose one where that is allowed.

#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

class QHBoxLayout;

namespace velmina {

class AppState;
struct DuoStatus;

// The line's text for a duo: its text and " · " when not empty, then
// "Duo: " and the partner's name.
QString duoStatusLineText(const DuoStatus &duo);

// The proposal dialog: one of ten emoji and a text of at most 40 characters.
// Absent when cancelled; the text comes back trimmed (it may be empty).
QCoro::Task<std::optional<std::pair<QString, QString>>>
showDuoStatusProposalDialog(const QWidget *context, QString partnerName, QString initialEmoji = QStringLiteral("💞"),
                            QString initialText = QString());

class DuoStatusProfileLine : public QWidget {
    Q_OBJECT
public:
    struct Params {
        QString userId;
        QString displayName;
        bool isSelf = false;
        bool canPropose = false;
        std::function<void(const QString &)> onOpenPartner{};
        bool compact = false;
        std::function<void(bool)> onLoaded{};
    };
    DuoStatusProfileLine(AppState &state, Params params, QWidget *parent = nullptr);
    ~DuoStatusProfileLine() override;

    void setUserId(const QString &userId);
    bool loaded() const { return m_loaded; }
    const std::optional<DuoStatus> &duo() const;

private:
    void followState();
    void rebuild();
    QCoro::Task<> load();
    QCoro::Task<> propose();

    AppState &m_state;
    Params m_params;
    struct Loaded;
    std::unique_ptr<Loaded> m_duo;
    bool m_loaded = false;
    qint64 m_seenVersion = -1;
    quint64 m_loadSerial = 0;
    bool m_reloadQueued = false;
    QHBoxLayout *m_row = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace velmina
