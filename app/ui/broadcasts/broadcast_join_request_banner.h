#pragma once

// The banner that tells a broadcast's host that a viewer asks to join the
// stage: the viewer's avatar and name, "Пригласить" and a close button.
// The broadcast screen embeds it and decides when it shows.

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>
#include <functional>

class QLabel;
class QPushButton;
class QToolButton;

namespace velmina {

class InitialsAvatar;
class PictureSource;
class VelminaGlassSurface;

// What the avatar shows without a picture: the trimmed name's first
// character upper-cased, "?" for a blank name.
QString joinRequestAvatarLetter(const QString &name);

class ChannelBroadcastJoinRequestBanner : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QString name;
        QString avatarUrl; // empty: the letter
        std::function<void()> onInvite;
        std::function<void()> onDismiss;
    };
    explicit ChannelBroadcastJoinRequestBanner(Inputs inputs, QWidget *parent = nullptr);

    // The avatar's picture comes from here once it has arrived.
    void setPictureSource(PictureSource *pictures);
    QString shownText() const;
    QPushButton *inviteButton() const { return m_invite; }
    QToolButton *dismissButton() const { return m_dismiss; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Inputs m_inputs;
    VelminaGlassSurface *m_surface = nullptr;
    InitialsAvatar *m_avatar = nullptr;
    QLabel *m_text = nullptr;
    QPushButton *m_invite = nullptr;
    QToolButton *m_dismiss = nullptr;
};

} // namespace velmina
