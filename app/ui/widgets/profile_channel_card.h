#pragma once

// The channel a user shows on the profile, as a card that opens it. The
// card asks its owner whether the chat list knows the channel and, when it
// does not, to load it; a channel the server no longer gives says so and
// opens nothing.

#include "models/profile_channel.h"

#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>

#include <functional>
#include <qcoro/qcorotask.h>

namespace velmina {

class AppState;
class PictureSource;

class ProfileChannelCard : public QAbstractButton {
    Q_OBJECT
public:
    struct Deps {
        std::function<bool(const QString &id)> known{};
        // True when the channel was loaded into the list.
        std::function<QCoro::Task<bool>(QString id)> load{};
        // The channel's avatar as an absolute address, or none.
        std::function<std::optional<QString>(const std::optional<QString> &)> avatarUrl{};
        PictureSource *pictures = nullptr;
    };
    ProfileChannelCard(ProfileChannel channel, Deps deps, QWidget *parent = nullptr);
    // The account's: its list of chats, its service and its media origin.
    static Deps depsOf(AppState &state, PictureSource *pictures);

    QString titleText() const;
    QString subtitleText() const;
    QSize sizeHint() const override;
    QCoro::Task<> open();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ProfileChannel m_channel;
    Deps m_deps;
    QPointer<PictureSource> m_watched;
};

} // namespace velmina
