/*
 * Keeps the one control at the end of the message input in step with the input's config. apply
 * picks the fitting kind of action and folds what the control shows into a signature; if that is
 * unchanged the widget stays, otherwise a new one is built and cross-fades with the old. During a
 * fade the dock holds two children: the current control, placed by the layout, and the outgoing
 * one, which is deleted at the end. Clicks leave as signals and recording gestures through the
 * config's callbacks; the empty-edit button answers by itself with a notice.
 */
#include "ui/composer/composer_action_control.h"

#include "l10n/tr.h"
#include "theme/composer_metrics.h"
#include "theme/media_settings.h"
#include "theme/velmina_colors.h"
#include "ui/composer/composer_action_buttons.h"
#include "ui/composer/composer_glyphs.h"
#include "ui/composer/smart_record_action_button.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"

#include <QtCore/QVariantAnimation>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace metrics = composer_metrics;

// Copies the recording part of the config into the button's own parameters. The mode toggle stays
// empty for the caller to fill, a lock counts only while a recording runs, and absent levels
// become an empty list.
RecordButtonParams recordButtonParams(const SmartMessageInputConfig &c, int size)
{
    return {.videoMode = c.videoRecordMode,
            .canSwitchMode = c.canSwitchRecordMode,
            .joinedLayout = c.joinedLayout,
            .size = size,
            .onToggleMode = {},
            .onVoicePressStart = c.onVoicePressStart,
            .onVoicePressEnd = c.onVoicePressEnd,
            .onVoicePressCancel = c.onVoicePressCancel,
            .onVoiceLongPressMove = c.onVoiceLongPressMove,
            .onVideoHoldStart = c.onVideoHoldStart,
            .onVideoHoldEnd = c.onVideoHoldEnd,
            .onVideoHoldCancel = c.onVideoHoldCancel,
            .onVideoLongPressMove = c.onVideoLongPressMove,
            .isRecording = c.isRecording,
            .locked = c.isRecording && c.recordingLocked,
            .levels = c.voiceLevels.value_or(std::vector<double>{})};
}

ComposerActionControl::ComposerActionControl(Clock &clock, PerformanceSettings *performance, QWidget *parent)
    : QWidget(parent)
    , m_clock(clock)
    , m_performance(performance)
{
    setObjectName(QStringLiteral("record_control_dock"));
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

void ComposerActionControl::apply(const SmartMessageInputConfig &c, bool textHasContent)
{
    const int size = sizeFor(c);
    // An attached dock takes its own gap even when the layout is joined too. In the joined layout
    // the gap adds to the minimum width: size 48 with a gap of 6 asks for 54 by 48.
    const int pad = c.attached ? metrics::kDockGapAttached : c.joinedLayout ? metrics::kDockGapJoined : 0;
    m_layout->setContentsMargins(pad, 0, 0, 0);
    setMinimumSize(c.joinedLayout ? QSize(size + pad, size) : QSize(0, 0));

    const ComposerActionKind kind = composerActionFor(c, textHasContent);
    // The key also serves as the object name below. The gestures suffix tells apart the two
    // buttons an unlocked record action can have; with equal keys and sizes they would share a
    // signature and the old one would stay in place.
    const QString key = composerActionKey(kind, c);
    // Made again only when what it shows changes.
    const QString signature = QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                                  .arg(int(kind))
                                  .arg(c.isEditing)
                                  .arg(c.joinedLayout)
                                  .arg(size)
                                  .arg(c.assistantMode)
                                  .arg(c.isRecording && c.recordingLocked)
                                  .arg(key + (recordsFromButton(c) ? QStringLiteral("|gestures") : QString()));
    // recordButtonParams cannot reach this object's signal, so both places that hand params to a
    // record button, on creation and on update, go through here.
    const auto withToggle = [this](RecordButtonParams params) {
        params.onToggleMode = [this] { Q_EMIT recordModeToggleRequested(); };
        return params;
    };
    if (m_control && m_signature == signature) {
        // The record button keeps its press across the owner's rebuilds.
        if (auto *record = qobject_cast<SmartRecordActionButton *>(m_control))
            record->setParams(withToggle(recordButtonParams(c, size)));
        return;
    }
    m_signature = signature;
    m_kind = kind;
    const Duration fadeIn = composerMotionDuration(this, c, std::chrono::milliseconds(c.joinedLayout ? 220 : 160));
    const Duration fadeOut = composerMotionDuration(this, c, std::chrono::milliseconds(c.joinedLayout ? 160 : 120));
    // Only the most recent outgoing control stays under the new one.
    if (m_outgoing)
        delete m_outgoing.data();
    if (m_control) {
        QWidget *outgoing = m_control;
        // A record button on its way out reports nothing more (the press
        // that locked a recording must not cancel it as the button goes).
        if (auto *record = qobject_cast<SmartRecordActionButton *>(outgoing))
            record->detach();
        // Out of the layout it stays a child of the dock at its last position, which frees the
        // slot for the new control.
        m_control = nullptr;
        m_layout->removeWidget(outgoing);
        if (fadeOut > Duration::zero() && outgoing->isVisible()) {
            // It fades where it stood, deaf to the pointer.
            outgoing->setAttribute(Qt::WA_TransparentForMouseEvents);
            // While both exist, a lookup by name must find the new control only.
            outgoing->setObjectName(QString());
            m_outgoing = outgoing;
            // InQuint holds the old control nearly opaque at first while the new one comes in
            // fast, so the swap does not dip. With the full joined times, after 80 ms the old is
            // at 0.97 and the new at about 0.90.
            fade(outgoing, 1, 0, fadeOut, QEasingCurve::InQuint, [outgoing] { outgoing->deleteLater(); });
        } else {
            // Hidden at once, because deleteLater acts only when the event loop runs; deleting
            // directly could destroy a control whose own click led here.
            outgoing->hide();
            outgoing->deleteLater();
        }
    }
    QWidget *control = nullptr;
    switch (kind) {
    case ComposerActionKind::busy: {
        auto *box = new QWidget;
        box->setFixedSize(metrics::kToolButtonSize, metrics::kToolButtonSize);
        auto *layout = new QVBoxLayout(box);
        layout->setContentsMargins(0, 0, 0, 0);
        if (reducedMotionDuration(this, std::chrono::seconds(1)) > Duration::zero()) {
            layout->addWidget(new VelminaSpinner(22, 2), 0, Qt::AlignCenter);
        } else {
            auto *still = new QLabel;
            still->setPixmap(VelminaIcons::pixmap(composer_glyphs::busy(), 22, VelminaColors::of(this).accent,
                                                  devicePixelRatioF()));
            layout->addWidget(still, 0, Qt::AlignCenter);
        }
        box->setAccessibleName(c.isEditing ? l10n::tr(QStringLiteral("Сохраняем изменения"))
                                           : l10n::tr(QStringLiteral("Отправка сообщения")));
        control = box;
        break;
    }
    case ComposerActionKind::processing:
        control = new ComposerProcessingButton;
        break;
    case ComposerActionKind::editEmpty: {
        // It looks like the save button and stays enabled, so a click can explain why nothing is
        // saved. Without an overlay host the click does nothing.
        auto *button = new ComposerSendButton(true, c.joinedLayout, size, false);
        connect(button, &QAbstractButton::clicked, this, [this] {
            if (OverlayHost *host = OverlayHost::of(this))
                host->showSnack(l10n::tr(
                    QStringLiteral("Сообщение не может быть пустым. Чтобы убрать его, выберите «Удалить».")));
        });
        control = button;
        break;
    }
    case ComposerActionKind::send: {
        auto *button = new ComposerSendButton(c.isEditing, c.joinedLayout, size, c.assistantMode);
        connect(button, &QAbstractButton::clicked, this, &ComposerActionControl::sendClicked);
        control = button;
        break;
    }
    case ComposerActionKind::assistantIdle: {
        // Drawn as the assistant's send button but wired to its own signal, so the owner can tell
        // the two clicks apart.
        auto *button = new ComposerSendButton(false, c.joinedLayout, size, true);
        connect(button, &QAbstractButton::clicked, this, &ComposerActionControl::assistantIdleClicked);
        control = button;
        break;
    }
    case ComposerActionKind::emptyAction:
        control = new QWidget;
        control->setFixedSize(metrics::kToolButtonSize, metrics::kToolButtonSize);
        break;
    case ComposerActionKind::record: {
        const bool lockedRecording = c.isRecording && c.recordingLocked;
        if (lockedRecording) {
            // The locked recording is sent from here.
            auto *button = new ComposerSendButton(false, true, size, false);
            // Set before the key is applied below, which fills only empty names, so this one
            // stays.
            button->setObjectName(QStringLiteral("locked_record_actions"));
            connect(button, &QAbstractButton::clicked, this, &ComposerActionControl::recordingSendRequested);
            control = button;
            break;
        }
        if (recordsFromButton(c)) {
            auto *record = new SmartRecordActionButton(m_clock, m_performance);
            record->setParams(withToggle(recordButtonParams(c, size)));
            control = record;
            break;
        }
        const VelminaIcon glyph = c.videoRecordMode ? composer_glyphs::camera() : composer_glyphs::microphone();
        QToolButton *button = makeIconButton(glyph, metrics::kToolIconSize, QColor(), QString(), size);
        button->setFixedSize(size, size);
        button->setAccessibleName(c.videoRecordMode ? l10n::tr(QStringLiteral("Записать видеосообщение"))
                                                    : l10n::tr(QStringLiteral("Записать голосовое сообщение")));
        button->setToolTip(button->accessibleName());
        whenThemed(button, [glyph](QWidget *w) {
            static_cast<QToolButton *>(w)->setIcon(
                VelminaIcons::pixmap(glyph, metrics::kToolIconSize, VelminaColors::of(w).textSec, w->devicePixelRatioF()));
        });
        // The recording gestures come with the recorder.
        button->setEnabled(c.recordEnabled && c.canSwitchRecordMode);
        // A click on this plain button asks for the other recording mode and starts no recording.
        connect(button, &QToolButton::clicked, this, &ComposerActionControl::recordModeToggleRequested);
        control = button;
        break;
    }
    }
    if (!key.isEmpty() && control->objectName().isEmpty())
        control->setObjectName(key);
    m_control = control;
    // The controls are created without a parent; adding them here makes the dock their owner.
    m_layout->addWidget(control, 0, Qt::AlignCenter);
    if (m_outgoing)
        m_outgoing->raise(); // under the new one once that is shown
    control->raise();
    // An outgoing control here can only come from this swap, as an older one was deleted above.
    // With none, as for the first control, the new one appears at once.
    if (fadeIn > Duration::zero() && m_outgoing)
        fade(control, 0, 1, fadeIn, c.joinedLayout ? QEasingCurve::OutQuint : QEasingCurve::OutCubic, {});
}

// Runs one opacity fade and then calls done. The effect and the animation belong to the widget, so
// deleting it in mid-fade ends both, and done is not called.
void ComposerActionControl::fade(QWidget *widget, double from, double to, Duration duration, QEasingCurve curve,
                                 std::function<void()> done)
{
    auto *effect = new QGraphicsOpacityEffect(widget);
    effect->setOpacity(from);
    widget->setGraphicsEffect(effect);
    auto *animation = new QVariantAnimation(widget);
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->setEasingCurve(curve);
    animation->setDuration(int(std::chrono::duration_cast<std::chrono::milliseconds>(duration).count()));
    // The effect is the receiver, so this connection ends with it when the finished handler
    // removes the effect from the widget.
    connect(animation, &QVariantAnimation::valueChanged, effect,
            [effect](const QVariant &value) { effect->setOpacity(value.toDouble()); });
    connect(animation, &QVariantAnimation::finished, widget, [widget, done = std::move(done)] {
        // A finished fade-in leaves the control as it is drawn without one.
        widget->setGraphicsEffect(nullptr);
        if (done)
            done();
    });
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace velmina
