#pragma once

// The sheet in which whoever runs a live broadcast changes it on the air:
// the title, pause, all video hidden, all sound muted, how requests to join
// the stage arrive, the default media permissions of newly invited
// speakers, comments, and the users barred from commenting.
//
// Every change is one request of the broadcast service; the server decides
// whether the user may make it, and its refusal is shown at the bottom of
// the window while the sheet is open. The sheet does not follow the state:
// it shows what it read at its last rebuild, and rebuilds when an answer
// arrives (the default permissions only when the server took them).
//
// The broadcast screen opens it from its header, its controls' more-actions
// sheet and the comment composer; any other view may open it the same way
// with `showChannelBroadcastManagementSheet`. Without a current broadcast the
// rows that change a broadcast are disabled.

#include "models/channel_broadcast.h"

#include <QtCore/QString>
#include <QtWidgets/QWidget>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QScrollArea;
class QVBoxLayout;

namespace velmina {

class AppState;
class PictureSource;

// The join-request mode chooser's rows: its title and subtitle by mode.
struct JoinRequestModeChoice {
    QString mode;
    QString title;
    QString subtitle;
};
QList<JoinRequestModeChoice> joinRequestModeChoices();
// The subtitle of the management sheet's "Запросы на участие" row.
QString joinRequestModeSummary(const QString &mode);

class ChannelBroadcastManagementSheet : public QWidget {
    Q_OBJECT
public:
    explicit ChannelBroadcastManagementSheet(AppState &state, QWidget *parent = nullptr);

    // The default permissions as the sheet holds them now.
    const ChannelBroadcastMediaPermissions &defaultPermissions() const { return m_permissions; }
    // Reads the current broadcast again and builds the rows anew.
    void rebuild();
    // Still shown in a layer that is not closing.
    bool isOpen() const;
    // How many times the rows were built (tests wait on it).
    int builds() const { return m_builds; }
    // As tall as its rows, within its maximum height (then it scrolls).
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    void addRows(const std::optional<ChannelBroadcast> &broadcast);
    QCoro::Task<> rename(QString current);
    QCoro::Task<> chooseJoinRequestMode(QString current);
    // Sends and rebuilds when the answer comes, whatever it is.
    void sendThenRebuild(QCoro::Task<std::optional<QString>> request);
    void sendPermissions(ChannelBroadcastMediaPermissions next);
    void showFailure(const QString &text);

    AppState &m_state;
    ChannelBroadcastMediaPermissions m_permissions;
    QWidget *m_body = nullptr;
    QScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_rows = nullptr;
    int m_builds = 0;
    PictureSource *m_pictures = nullptr;
};

// Shows the sheet over the context's window (no taller than 88 % of it);
// completes when it has closed.
QCoro::Task<> showChannelBroadcastManagementSheet(const QWidget *context, AppState &state);

// The rename dialog: the trimmed text on "Сохранить", none on "Отмена" or
// when dismissed. The field takes at most 120 user-perceived characters.
QCoro::Task<std::optional<QString>> askBroadcastTitle(const QWidget *context, QString current);

// The join-request mode chooser: the mode picked, none when dismissed.
QCoro::Task<std::optional<QString>> chooseJoinRequestModeSheet(const QWidget *context, QString current);

} // namespace velmina
