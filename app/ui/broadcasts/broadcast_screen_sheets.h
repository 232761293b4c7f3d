#pragma once

// The small sheets the broadcast screen opens for a participant's choices:
// the own stream's media source, the audio output and what to do with a
// comment; with the pieces the other broadcast sheets are made of (a row
// of a sheet, a participant's avatar, the glass frame of the management
// sheet) and the chip of a backstage speaker.
//
// Each `pick…`/`moderate…` runs the whole step: it shows its sheet over the
// host's window, waits for the choice and, only while the host is still
// there, sends it through the broadcast service or the state and hands a
// refusal's text to `showError`. A sheet dismissed without a choice does
// nothing.

#include "models/channel_broadcast.h"
#include "theme/velmina_icons.h"

#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;

namespace velmina {

class AppState;
class PictureSource;
class VelminaGlassSurface;

using BroadcastErrorSink = std::function<void(const QString &)>;

// One row of a broadcast sheet: an icon, the title with an optional line
// under it and an optional mark at the end. A disabled row reads dimmed and
// takes no press.
class BroadcastSheetRow : public QAbstractButton {
    Q_OBJECT
public:
    enum class Mark { none, checked, unchecked, radioOn, radioOff };
    struct Params {
        QString title;
        QString subtitle{};
        std::optional<VelminaIcon> icon{};
        // The icon's colour: the accent, or the danger colour.
        bool dangerIcon = false;
        bool accentIcon = false;
        bool boldTitle = false;
        bool enabled = true;
        Mark mark = Mark::none;
        int indent = 0;
        // The subtitle on one line, cut with an ellipsis (a comment's text).
        bool singleLineSubtitle = false;
    };
    explicit BroadcastSheetRow(Params params, QWidget *parent = nullptr);

    const Params &params() const { return m_params; }
    QLabel *titleLabel() const { return m_title; }
    QLabel *subtitleLabel() const { return m_subtitle; }
    // The colour the icon is drawn in (the danger colour for a destructive row).
    QColor iconColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyIcon();

    Params m_params;
    QLabel *m_icon = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_subtitle = nullptr;
    QLabel *m_mark = nullptr;
};

// A participant's round picture: the user's avatar when the state has an
// address for it, else the first letter of the display name ("?" when the
// name is blank).
class BroadcastAvatar : public QWidget {
    Q_OBJECT
public:
    BroadcastAvatar(ChannelBroadcastUser user, AppState &state, PictureSource *pictures, int diameter = 40,
                    QWidget *parent = nullptr);
    // The letter drawn without a picture.
    const QString &letter() const { return m_letter; }
    const QString &imageUrl() const { return m_url; }
    QSize sizeHint() const override { return {m_diameter, m_diameter}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ChannelBroadcastUser m_user;
    QString m_name;
    QString m_letter;
    QString m_url;
    QPointer<PictureSource> m_pictures;
    int m_diameter;
};

// The glass frame of the broadcast management sheet: 30 px top corners,
// square bottom ones, the surface colour at 88 % and no border. The content
// is the management sheet's own (it rebuilds itself).
class BroadcastGlassSheet : public QWidget {
    Q_OBJECT
public:
    explicit BroadcastGlassSheet(QWidget *content, QWidget *parent = nullptr);
    QWidget *content() const { return m_content; }
    VelminaGlassSurface *surface() const { return m_surface; }

private:
    VelminaGlassSurface *m_surface;
    QWidget *m_content;
};

// The chip of a speaker backstage: "{name} · За кулисами" with a button
// "В эфир" that brings the speaker live; a press on the chip itself opens
// the speaker's stage participant sheet (`onOpen`).
class BroadcastBackstageChip : public QWidget {
    Q_OBJECT
public:
    BroadcastBackstageChip(ChannelBroadcastSpeaker speaker, AppState &state, std::function<void()> onOpen,
                           BroadcastErrorSink showError, QWidget *parent = nullptr);
    QAbstractButton *openButton() const { return m_open; }
    QAbstractButton *bringLiveButton() const { return m_bringLive; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<> bringLive();

    ChannelBroadcastSpeaker m_speaker;
    AppState &m_state;
    std::function<void()> m_onOpen;
    BroadcastErrorSink m_showError;
    QAbstractButton *m_open;
    QAbstractButton *m_bringLive;
    bool m_sending = false;
};

// The media source of the own stream: audio only, camera or the screen,
// each as the own permissions allow. The host changes the broadcast's mode,
// anybody else their own stream's.
QCoro::Task<> pickBroadcastMediaSource(QWidget *host, AppState &state, BroadcastErrorSink showError);

// Where the broadcast's sound should go: automatic, speaker, phone or
// Bluetooth (the choice is remembered; no device is switched by it).
QCoro::Task<> pickBroadcastAudioOutput(QWidget *host, AppState &state, BroadcastErrorSink showError);

// A moderator's step on a comment: pin it over the stream, or forbid or
// allow its author's comments. Nothing opens without a current broadcast or
// for the user's own comment.
QCoro::Task<> moderateBroadcastComment(QWidget *host, AppState &state, ChannelBroadcastComment comment,
                                       BroadcastErrorSink showError);

} // namespace velmina
