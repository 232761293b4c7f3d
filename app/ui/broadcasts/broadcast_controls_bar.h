#pragma once

// The bar at the bottom of the broadcast screen: four buttons whose meaning
// follows the user's place in the broadcast (viewer, on stage or backstage,
// host) and the "Ещё" sheet of the rarer actions. The bar keeps no state:
// the screen builds it from the broadcast service on every rebuild and
// hands it one callback per action; the bar only decides which buttons and
// rows exist, which are enabled and highlighted, and what each one runs.

#include "theme/velmina_icons.h"
#include "utils/clock.h"

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace velmina {

class Clock;
class ClockTween;
class VelminaCallControlsLayout;

struct BroadcastControlsInputs {
    bool publishing = false;
    bool backstage = false;
    bool muted = false;
    bool cameraOn = false;
    QString mediaMode = QStringLiteral("audio");
    bool commentsEnabled = true;
    bool joinRequestsOpen = true;
    bool canManage = false;
    bool canEnd = false;

    // A speaker backstage is on stage already: the microphone and the
    // source are theirs to set before they go live.
    bool onStage() const { return publishing || backstage; }
    bool videoStage() const { return onStage() && mediaMode == QLatin1String("video"); }
};

struct BroadcastControlsActions {
    std::function<void()> onToggleMute;
    std::function<void()> onToggleCamera;
    std::function<QCoro::Task<std::optional<QString>>()> onRaiseHand;
    std::function<void()> onComments;
    std::function<void()> onQuestions;
    std::function<void()> onReaction;
    std::function<void()> onMedia;
    std::function<void()> onSettings;
    std::function<QCoro::Task<>()> onLeave;
    std::function<QCoro::Task<>()> onEnd;
    std::function<void(QString)> onError;
};

// What one of the four buttons does.
enum class BroadcastPrimaryAction { toggleMute, raiseHand, requestsClosed, toggleCamera, media, reaction, comments, more };

struct BroadcastPrimaryControlModel {
    BroadcastPrimaryAction action = BroadcastPrimaryAction::more;
    QString label;
    VelminaIcon icon;
    bool active = false;
    bool disabled = false;
};

// The four buttons, left to right, for these inputs.
std::vector<BroadcastPrimaryControlModel> broadcastPrimaryControlModels(const BroadcastControlsInputs &inputs);

// What a row of the "Ещё" sheet hands back, in the sheet's order.
enum class BroadcastMoreAction { questions, reaction, toggleCamera, media, settings, leave, end };
// "BroadcastMoreAction.questions" and so on.
QString broadcastMoreActionName(BroadcastMoreAction action);

struct BroadcastMoreRowModel {
    BroadcastMoreAction action = BroadcastMoreAction::questions;
    QString label;
    VelminaIcon icon;
    bool destructive = false;
};

// The sheet's rows for these inputs; the divider stands before "leave".
std::vector<BroadcastMoreRowModel> broadcastMoreRowModels(const BroadcastControlsInputs &inputs);

// One bar button: the icon in a circle, the label under it. Highlighted: an
// accent tint behind an accent icon; disabled: the muted text colour.
// A change of the highlight eases the circle's fill over 160 ms (at once
// under reduced motion, or without a clock).
class BroadcastPrimaryControl : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr Duration kFillChange = std::chrono::milliseconds(160);

    BroadcastPrimaryControl(BroadcastPrimaryControlModel model, Clock *clock = nullptr, QWidget *parent = nullptr);
    const BroadcastPrimaryControlModel &model() const { return m_model; }
    void setModel(BroadcastPrimaryControlModel model);
    QColor foreground() const;
    // The fill the model asks for, and the one drawn now.
    QColor circleFill() const;
    QColor shownFill() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void apply();

    BroadcastPrimaryControlModel m_model;
    ClockTween *m_motion = nullptr;
    QColor m_fromFill;
};

class ChannelBroadcastPrimaryControls : public QWidget {
    Q_OBJECT
public:
    ChannelBroadcastPrimaryControls(BroadcastControlsInputs inputs, BroadcastControlsActions actions,
                                    Clock *clock = nullptr, QWidget *parent = nullptr);
    ~ChannelBroadcastPrimaryControls() override;

    // The screen's next build: the same four buttons take their new looks.
    void setInputs(BroadcastControlsInputs inputs, BroadcastControlsActions actions);

    const BroadcastControlsInputs &inputs() const { return m_inputs; }
    const std::vector<BroadcastPrimaryControl *> &controls() const { return m_controls; }
    // The control with that label; none when the bar has none.
    BroadcastPrimaryControl *control(const QString &label) const;

    // Opens the "Ещё" sheet and runs what was chosen while the bar is shown.
    QCoro::Task<> openMore();
    // Runs a chosen row's action as the sheet's close does.
    QCoro::Task<> dispatch(BroadcastMoreAction action);

    // The width "Комментарии" takes in the label style, plus 8.
    double minimumItemWidth() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void press(BroadcastPrimaryAction action);
    QCoro::Task<> raiseHand();

    BroadcastControlsInputs m_inputs;
    BroadcastControlsActions m_actions;
    std::vector<BroadcastPrimaryControl *> m_controls;
    VelminaCallControlsLayout *m_layout = nullptr;
    QWidget *m_surface = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace velmina
