#pragma once

// What the broadcast screen lays over its stage: the newest comments at the
// bottom left, the reactions floating up the right edge and the pinned card
// across the top; and the sheet in which a viewer picks a reaction. They
// show what the screen hands them and keep nothing of the broadcast; the
// screen places them and sends the picked reaction. Only the reactions'
// own runs live here, kept by each reaction's id so that a rebuild never
// restarts one.

#include "models/channel_broadcast.h"
#include "ui/widgets/picture_source.h"
#include "utils/clock.h"

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtWidgets/QWidget>
#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class QLabel;
class QToolButton;
class QVariantAnimation;
class QVBoxLayout;

namespace velmina {

class PerformanceSettings;

using BroadcastNameFor = std::function<QString(const ChannelBroadcastUser &)>;
using BroadcastAvatarFor = std::function<std::optional<QString>(const QString &userId)>;

// ---- the rules, without widgets

// The comments shown: the last four, oldest first.
std::vector<ChannelBroadcastComment> shownLiveComments(const std::vector<ChannelBroadcastComment> &comments);
// The reactions kept: the last 6 under the battery saver or maximum
// optimisation, else the last 14.
std::vector<ChannelBroadcastReaction> keptLiveReactions(const std::vector<ChannelBroadcastReaction> &reactions,
                                                        const PerformanceSettings *performance);
// The reactions shown without motion: the last 3 of those kept.
std::vector<ChannelBroadcastReaction> staticLiveReactions(const std::vector<ChannelBroadcastReaction> &kept);

// Where the reaction at position `index` stands at t (0..1, after the
// curve) in an overlay `height` high: risen by t × max(80, H − 48), swayed
// by sin(3πt + i) × 12, opaque up to 0.82 and fading to 0 at 1.
struct LiveReactionPose {
    double rise = 0;
    double sway = 0;
    double opacity = 1;
};
LiveReactionPose liveReactionPose(double t, int index, double height);

// The five reactions the screen offers.
const QStringList &channelBroadcastReactionEmojis();
// The emoji font: "Noto Color Emoji", then "Apple Color Emoji", then
// "Segoe UI Emoji".
QStringList broadcastEmojiFontFamilies();

// ---- the views

class ChannelBroadcastCommentOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr int kShown = 4;
    static constexpr int kGap = 6;
    static constexpr Duration kHeightChange = std::chrono::milliseconds(220);

    ChannelBroadcastCommentOverlay(PerformanceSettings *performance, PictureSource *pictures = nullptr,
                                   QWidget *parent = nullptr);
    ~ChannelBroadcastCommentOverlay() override;

    // Builds the capsules again when anything they show changed. Without
    // `canManage` the overlay lets every tap through to what lies under it.
    void setComments(std::vector<ChannelBroadcastComment> comments, BroadcastNameFor nameFor,
                     BroadcastAvatarFor avatarUrlFor, bool canManage);
    const std::vector<ChannelBroadcastComment> &shown() const { return m_shown; }
    bool canManage() const { return m_canManage; }
    // The capsules, oldest first; each is named "live-comment-" and its id.
    QList<QWidget *> capsules() const;
    // The length the height changes take now (zero without full effects or
    // with reduced motion).
    Duration heightChangeDuration() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void commentTapped(const ChannelBroadcastComment &comment);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void placeColumn();

    PerformanceSettings *m_performance;
    QPointer<PictureSource> m_pictures;
    std::vector<ChannelBroadcastComment> m_shown;
    QStringList m_signature;
    bool m_canManage = false;
    QWidget *m_clip = nullptr;
    QWidget *m_column = nullptr;
    QVBoxLayout *m_columnLayout = nullptr;
    QVariantAnimation *m_heightAnimation = nullptr;
    int m_shownHeight = 0;
};

class ChannelBroadcastReactionOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr Duration kRun = std::chrono::seconds(5);
    static constexpr int kEmojiPixels = 30;

    ChannelBroadcastReactionOverlay(Clock &clock, PerformanceSettings *performance, QWidget *parent = nullptr);
    ~ChannelBroadcastReactionOverlay() override;

    // The received reactions in arrival order; a reaction seen before keeps
    // its run.
    void setReactions(std::vector<ChannelBroadcastReaction> reactions);
    const std::vector<ChannelBroadcastReaction> &kept() const { return m_kept; }
    // Animated, or the static row ("live-reactions-static").
    bool animated() const;
    // What is drawn now: the kept reactions while animated, else the
    // static ones.
    std::vector<ChannelBroadcastReaction> drawn() const;
    // A kept reaction's progress on its run (0..1, before the curve); none
    // for a reaction not kept or not animated.
    std::optional<double> progressOf(const QString &reactionId) const;
    // The static row (null while animated).
    QWidget *staticRow() const { return m_staticRow; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void sync();
    void syncTicker();
    void placeStaticRow();

    Clock &m_clock;
    PerformanceSettings *m_performance;
    std::vector<ChannelBroadcastReaction> m_all;
    std::vector<ChannelBroadcastReaction> m_kept;
    // reaction id → the clock's monotonic micros when it was first shown
    QHash<QString, std::int64_t> m_startedAt;
    QWidget *m_staticRow = nullptr;
    Timer m_ticker;
};

class ChannelBroadcastPinnedOverlayCard : public QWidget {
    Q_OBJECT
public:
    explicit ChannelBroadcastPinnedOverlayCard(QWidget *parent = nullptr);

    void setOverlay(const ChannelBroadcastPinnedOverlay &overlay, bool canManage, BroadcastNameFor nameFor);
    QString headerText() const;
    QString bodyText() const;
    // Null for a user who may not manage.
    QToolButton *unpinButton() const { return m_unpin; }

Q_SIGNALS:
    void unpinRequested();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitTexts();

    QString m_headerText;
    QString m_bodyText;
    QWidget *m_surface = nullptr;
    QLabel *m_header = nullptr;
    QLabel *m_body = nullptr;
    QToolButton *m_unpin = nullptr;
};

class ChannelBroadcastReactionsSheet : public QWidget {
    Q_OBJECT
public:
    explicit ChannelBroadcastReactionsSheet(QStringList emojis, QWidget *parent = nullptr);
    QList<QToolButton *> buttons() const { return m_buttons; }

Q_SIGNALS:
    void picked(const QString &emoji);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void placeButtons();

    QStringList m_emojis;
    QList<QToolButton *> m_buttons;
};

// Opens the sheet over the context's window: the picked emoji, or none when
// it was dismissed.
QCoro::Task<std::optional<QString>> showChannelBroadcastReactionsSheet(QWidget *context, QStringList emojis);

} // namespace velmina
