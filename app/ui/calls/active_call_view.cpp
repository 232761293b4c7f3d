/*
 * Shows a running call as stacked, hand-placed layers: the peer's video or a voice avatar, two
 * bars, the own preview and a protection panel. AppState::changed leads to watch(), which compares
 * a snapshot of the call and goes on to rebuild() only when it differs. rebuild() copies the
 * call's state into the widgets and ends in layoutLayers(), which computes the geometry and has
 * placeBars() put the bars in place. The call buttons change CallsState, and their looks follow by
 * that same path. Bar visibility, the preview's place and the open panel are the view's own state
 * and go to the layout without a rebuild.
 */
#include "ui/calls/active_call_view.h"

#include "l10n/tr.h"
#include "services/peer_connection.h"
#include "state/app_state.h"
#include "state/calls/calls_state.h"
#include "state/chats/chats_state.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "ui/calls/call_controls.h"
#include "ui/calls/call_video_surface.h"
#include "ui/glass/clock_tween.h"
#include "ui/layout/overlay_host.h"
#include "utils/async.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QGraphicsDropShadowEffect>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <algorithm>

namespace velmina {

namespace {

// A rounded fill behind a row of the view (the status chip, the bar).
class ActiveCallSurface : public QWidget {
public:
    explicit ActiveCallSurface(double radius, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_radius(radius)
    {
    }
    void setLook(QColor fill, QColor border)
    {
        m_fill = fill;
        m_border = border;
        update();
    }
    QColor fill() const { return m_fill; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // An invalid colour, such as the QColor() given for the chip, means no outline.
        painter.setPen(m_border.isValid() && m_border.alpha() > 0 ? QPen(m_border, 1) : QPen(Qt::NoPen));
        painter.setBrush(m_fill);
        // The inset of half a pixel keeps the one pixel outline inside the widget, where it would
        // otherwise be cut at the edges.
        const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // The radius is an upper bound. The control bar asks for 999; at a height of 88 the area
        // is 87 high, so it gets 43.5 and its ends become half circles.
        const double radius = std::min(m_radius, area.height() / 2);
        painter.drawRoundedRect(area, radius, radius);
    }

private:
    double m_radius;
    QColor m_fill;
    QColor m_border;
};

// The dark layer under the protection panel.
class ActiveCallScrim : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0, 0, 0, static_cast<int>(0.54 * 255)));
    }
};

QColor alphaOf(QColor colour, double alpha)
{
    colour.setAlphaF(static_cast<float>(alpha));
    return colour;
}

QFont activeFont(const QWidget *widget, double px, int weight)
{
    QFont font = widget->font();
    // Rounded, not cut: 13 px at a text scale of 1.5 is 19.5 and becomes 20. The floor of 1 is
    // there because Qt refuses a pixel size of 0.
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(px * textScaleOf(widget)))));
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

void paletteText(QWidget *widget, const QColor &colour)
{
    // Works on a copy of the widget's palette, so its other roles stay. WindowText is the role a
    // QLabel paints its text with.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

} // namespace

// The bottom right corner, higher while the bars show. The result is not limited to the view;
// previewPlace() passes it through clamp().
QPointF CallPreviewGeometry::defaultPlace() const
{
    return {width - kWidth - kSide, height - kHeight - bottom - (controlsVisible ? 144.0 : 32.0)};
}

QPointF CallPreviewGeometry::clamp(QPointF place) const
{
    // std::clamp is undefined when the upper bound is below the lower one. In a view too small for
    // the preview both bounds therefore fall together, and the left and top margins win.
    const double maxX = std::max(kSide, width - kWidth - kSide);
    const double minY = top + kTop;
    // The lowest allowed place lies under the default one: 116 against 144 from the bottom with
    // the bars, 20 against 32 without them. A drag can thus go 28 or 12 further down.
    const double maxY = std::max(minY, height - kHeight - bottom - (controlsVisible ? 116.0 : 20.0));
    return {std::clamp(place.x(), kSide, maxX), std::clamp(place.y(), minY, maxY)};
}

// Creation order is stacking order among siblings: video, backdrop, avatar, top bar, preview,
// control bar, protection layer. The widgets are made here once without their state; the closing
// rebuild() fills them in, so it has to come after all of them and after the first snapshot.
ActiveCallView::ActiveCallView(const CallViewContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
{
    AppState &state = m_context.state;
    const auto renderers = m_context.renderers;
    m_remote = new CallVideoSurface([renderers] { return renderers().remote; }, false, m_context.clock, 0, this);
    m_remote->setObjectName(QStringLiteral("call-remote-video"));
    // Clicks on the peer's video fall through to the view, where they show or hide the bars.
    m_remote->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_backdrop = new WinterCallBackdrop(false, this);
    m_voice = new VoiceWavesAvatar(state, m_context.clock, m_context.performance, m_context.pictures, this);

    // The top bar: minimise, the name over the status chip, a square of 44.
    m_top = new QWidget(this);
    m_top->setObjectName(QStringLiteral("call-top-bar"));
    m_minimise = new GlassIconButton(call_glyphs::minimise(), m_top);
    m_minimise->setObjectName(QStringLiteral("call-minimise"));
    connect(m_minimise, &QAbstractButton::clicked, this, [this] { m_context.state.calls().minimizeCall(); });
    m_name = new QLabel(m_top);
    m_name->setObjectName(QStringLiteral("call-peer-name"));
    // The name comes from the peer, so markup in it is shown as typed and not interpreted.
    m_name->setTextFormat(Qt::PlainText);
    m_name->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_name->setFont(displayTitleStyle(parent).font(textScaleOf(parent)));
    auto *chip = new ActiveCallSurface(16, m_top);
    m_chip = chip;
    m_chip->setObjectName(QStringLiteral("call-status-chip"));
    m_chip->setCursor(Qt::PointingHandCursor);
    // The chip is a plain widget without a click signal; eventFilter() turns a release on it into
    // opening the protection panel.
    m_chip->installEventFilter(this);
    auto *chipRow = new QHBoxLayout(m_chip);
    chipRow->setContentsMargins(10, 6, 10, 6);
    chipRow->setSpacing(6);
    m_chipIcon = new QLabel;
    m_time = new CallTimeText(state, l10n::tr(QStringLiteral("Без эха · ")));
    m_time->setFont(activeFont(parent, 13, 500));
    // A longer status (reconnecting, say) widens the chip.
    connect(m_time, &CallTimeText::valueChanged, this, &ActiveCallView::layoutLayers);
    m_quality = new CallQualityBars(false);
    m_chipTrail = new QLabel;
    for (QWidget *item : std::initializer_list<QWidget *>{m_chipIcon, m_time, m_quality, m_chipTrail}) {
        // The chip's contents take no mouse events, so a press anywhere on it goes to the chip
        // itself.
        item->setAttribute(Qt::WA_TransparentForMouseEvents);
        chipRow->addWidget(item, 0, Qt::AlignVCenter);
    }

    m_preview = new CallVideoSurface([renderers] { return renderers().local; }, true, m_context.clock, 16, this);
    m_preview->setObjectName(QStringLiteral("call-own-preview"));
    // The widget has the size that CallPreviewGeometry reckons with; with another size the margins
    // from clamp() would no longer hold.
    m_preview->setFixedSize(static_cast<int>(CallPreviewGeometry::kWidth), static_cast<int>(CallPreviewGeometry::kHeight));
    m_preview->installEventFilter(this);
    auto *shadow = new QGraphicsDropShadowEffect(m_preview);
    shadow->setColor(QColor(0, 0, 0, 77));
    shadow->setOffset(0, 8);
    shadow->setBlurRadius(16);
    m_preview->setGraphicsEffect(shadow);

    // The control bar.
    auto *bar = new ActiveCallSurface(999, this);
    m_bar = bar;
    m_bar->setObjectName(QStringLiteral("call-control-bar"));
    auto *controls = new QHBoxLayout(m_bar);
    controls->setSpacing(0);
    m_mic = new CallControlButton(QString(), call_glyphs::microphone());
    m_mic->setObjectName(QStringLiteral("call-microphone"));
    m_camera = new CallControlButton(QString(), call_glyphs::video());
    m_camera->setObjectName(QStringLiteral("call-camera"));
    m_speaker = new CallControlButton(QString(), call_glyphs::speaker());
    m_speaker->setObjectName(QStringLiteral("call-speaker"));
    m_switch = new CallControlButton(QString(), call_glyphs::switchCamera());
    m_switch->setObjectName(QStringLiteral("call-switch-camera"));
    m_hangUp = new CallControlButton(QString(), call_glyphs::hangUp());
    m_hangUp->setObjectName(QStringLiteral("call-hang-up"));
    // Equal stretches before, between and after the buttons spread them evenly, also when the
    // camera switch is hidden.
    controls->addStretch(1);
    for (CallControlButton *button : {m_mic, m_camera, m_speaker, m_switch, m_hangUp}) {
        button->setClock(m_context.clock);
        controls->addWidget(button, 0, Qt::AlignVCenter);
        controls->addStretch(1);
    }
    connect(m_mic, &QAbstractButton::clicked, this, [this] { m_context.state.calls().toggleCallMicrophone(); });
    connect(m_camera, &QAbstractButton::clicked, this, [this] { spawnDetached(toggleVideo()); });
    connect(m_speaker, &QAbstractButton::clicked, this,
            [this] {
                // The state reports its own failure as a notice.
                spawnDetached([](AppState &state) -> QCoro::Task<> {
                    // The state comes in as a parameter because the closure is a temporary: a
                    // capture would be gone when the coroutine resumes, while parameters live in
                    // its frame. Nothing of the view is used after the wait.
                    auto toggling = state.calls().toggleCallSpeaker();
                    co_await std::move(toggling);
                }(m_context.state));
            });
    connect(m_switch, &QAbstractButton::clicked, this, [this] { spawnDetached(m_context.state.calls().switchCallCamera()); });
    connect(m_hangUp, &QAbstractButton::clicked, this, [this] { spawnDetached(m_context.state.calls().endCallFromScreen()); });

    // The protection panel over everything.
    m_protectionLayer = new ActiveCallScrim(this);
    m_protectionLayer->setObjectName(QStringLiteral("call-protection-layer"));
    m_protectionLayer->installEventFilter(this);
    // A child of the layer, so it is shown and hidden with it.
    m_protection = new CallProtectionPanel([this] { setProtectionPanel(false); }, m_protectionLayer);
    m_protection->installEventFilter(this);
    m_protectionLayer->hide();

    // Runs from 1, bars fully shown, to 0, bars gone. Its steps call placeBars() alone, which
    // reuses the rectangles of the last layout.
    m_barsShown = new ClockTween(m_context.clock, 1.0, QEasingCurve::OutCubic, this);
    connect(m_barsShown, &ClockTween::valueChanged, this, &ActiveCallView::placeBars);

    connect(&state, &AppState::changed, this, &ActiveCallView::watch);
    // Taken before rebuild(), which reads the avatar out of it.
    m_snapshot = callUiSnapshot(state, m_context.renderers());
    rebuild();
}

// toggleVideo() may still be waiting with its own copy of the flag; it then sees false and leaves
// the deleted view alone.
ActiveCallView::~ActiveCallView()
{
    *m_alive = false;
}

QWidget *ActiveCallView::preview() const
{
    return m_preview;
}

CallPreviewGeometry ActiveCallView::previewGeometry() const
{
    return {.width = static_cast<double>(width()), .height = static_cast<double>(height()), .top = 0, .bottom = 0,
            .controlsVisible = m_controlsVisible};
}

// Until the preview is first pressed it follows the default place, which moves with the view's
// size and the bars. After that the stored place is limited on each read but not overwritten. A
// preview left 20 above the bottom with the bars hidden rises to 116 when they return and drops
// back to 20 when they hide again, given a view tall enough.
QPointF ActiveCallView::previewPlace() const
{
    const CallPreviewGeometry geometry = previewGeometry();
    return geometry.clamp(m_previewOffset.value_or(geometry.defaultPlace()));
}

void ActiveCallView::watch()
{
    CallUiSnapshot now = callUiSnapshot(m_context.state, m_context.renderers());
    // The signal also comes for changes that don't concern the call. Whatever rebuild() reads has
    // to be reflected in the snapshot, or a change to it waits on screen for the next rebuild.
    if (now == m_snapshot)
        return;
    m_snapshot = std::move(now);
    rebuild();
}

void ActiveCallView::rebuild()
{
    ++m_rebuilds;
    const CallsState &calls = m_context.state.calls();
    const CallVideoRenderers renderers = m_context.renderers();
    // The flag alone is not enough: without a renderer that has a source the avatar stays instead
    // of an empty surface. The order of the tests also guards the null renderer.
    m_showRemoteVideo = calls.isCallRemoteVideoOn() && renderers.remote && renderers.remote->source();
    m_showOwnPreview = calls.isCallLocalVideoOn() && renderers.local && renderers.local->source();
    const VelminaColors &colors = VelminaColors::of(this);
    const QColor primary = m_showRemoteVideo ? QColor(Qt::white) : colors.textMain;
    const QColor secondary = m_showRemoteVideo ? QColor(255, 255, 255, static_cast<int>(0.72 * 255)) : colors.textSec;
    const bool controlsEnabled = !calls.areCallControlsLocked();

    const std::optional<QString> name = calls.callPeerName();
    // A missing or blank name gets the placeholder here, while the avatar below is given the name
    // as the state has it.
    const QString shown = name && !name->trimmed().isEmpty() ? *name : l10n::tr(QStringLiteral("Собеседник"));
    // The tooltip also stores the uncut name. layoutLayers() reads it from there, since the
    // label's own text may be shortened or broken in two.
    m_name->setToolTip(shown);
    paletteText(m_name, primary);
    if (m_showRemoteVideo) {
        // setGraphicsEffect() deletes the effect it replaces, so a fresh shadow at each rebuild
        // doesn't pile up.
        auto *shadow = new QGraphicsDropShadowEffect(m_name);
        shadow->setColor(QColor(0, 0, 0, 110));
        shadow->setOffset(0, 1);
        shadow->setBlurRadius(8);
        m_name->setGraphicsEffect(shadow);
    } else {
        m_name->setGraphicsEffect(nullptr);
    }
    // The avatar is found by its position, so this index has to follow the order in which
    // callUiSnapshot() lists its values. A shorter snapshot or an invalid value means no avatar.
    const QVariant avatar = m_snapshot.size() > 5 ? m_snapshot[5] : QVariant();
    m_voice->setPerson(name.value_or(QString()), avatar.isValid() ? std::optional<QString>(avatar.toString()) : std::nullopt,
                       colors.accent);

    static_cast<ActiveCallSurface *>(m_chip)->setLook(m_showRemoteVideo ? QColor(0, 0, 0, 77) : colors.input(), QColor());
    m_chipIcon->setPixmap(VelminaIcons::pixmap(call_glyphs::protection(), 18, colors.success(), devicePixelRatioF()));
    paletteText(m_time, primary);
    m_time->sync();
    // A hidden item takes no room in the chip's row, so the chip is narrower in phases without a
    // duration.
    m_quality->setVisible(callShowsDuration(calls.callPhase()));
    m_quality->setQuality(calls.callQualityLevel(), calls.callRoundTripMs());
    m_chipTrail->setPixmap(VelminaIcons::pixmap(call_glyphs::chevron(), 16, secondary, devicePixelRatioF()));

    static_cast<ActiveCallSurface *>(m_bar)->setLook(
        m_showRemoteVideo ? alphaOf(colors.surface, 0.85) : colors.surface,
        m_showRemoteVideo ? QColor(255, 255, 255, static_cast<int>(0.12 * 255)) : colors.border);
    // The own preview brings a fifth button, the camera switch. The buttons then turn compact and
    // the side margins shrink from 20 to 8 to make room.
    const bool compact = m_showOwnPreview;
    const bool muted = calls.isCallMicMuted();
    m_mic->setLook(muted ? l10n::tr(QStringLiteral("Включить микрофон")) : l10n::tr(QStringLiteral("Выключить микрофон")),
                   muted ? call_glyphs::microphoneOff() : call_glyphs::microphone(), !muted, false, compact);
    m_mic->setEnabled(controlsEnabled);
    const bool camera = calls.isCallLocalVideoOn();
    m_camera->setLook(camera ? l10n::tr(QStringLiteral("Выключить камеру")) : l10n::tr(QStringLiteral("Включить камеру")),
                      call_glyphs::video(), camera, false, compact);
    m_camera->setEnabled(controlsEnabled);
    const bool speaker = calls.isCallSpeakerphoneOn();
    m_speaker->setLook(speaker ? l10n::tr(QStringLiteral("Выключить громкую связь"))
                               : l10n::tr(QStringLiteral("Включить громкую связь")),
                       call_glyphs::speaker(), speaker, false, compact);
    // Stays off while a switch of the speaker is still running, so a second one can't be started
    // from here.
    m_speaker->setEnabled(controlsEnabled && !calls.isCallSpeakerSwitching());
    // Compact without a test, because the button is visible only with the own preview, when the
    // others are compact too.
    m_switch->setLook(l10n::tr(QStringLiteral("Переключить камеру")), call_glyphs::switchCamera(), false, false, true);
    m_switch->setEnabled(controlsEnabled);
    m_switch->setVisible(m_showOwnPreview);
    m_hangUp->setLook(l10n::tr(QStringLiteral("Завершить звонок")), call_glyphs::hangUp(), true, true, compact);
    // Follows its own condition and not the lock of the other controls.
    m_hangUp->setEnabled(calls.canHangUpCall());
    auto *controls = static_cast<QHBoxLayout *>(m_bar->layout());
    if (m_showOwnPreview)
        controls->setContentsMargins(8, 16, 8, 16);
    else
        controls->setContentsMargins(20, 16, 20, 16);
    // Comes last: the layout measures the chip and uses the name and flags set above.
    layoutLayers();
    update();
}

// Places each layer by hand from the current size; the view has no Qt layout of its own. It runs
// after a rebuild, a resize, a change of the status text, and a toggle of the bars or the panel,
// so it has to stay repeatable without side effects on the call.
void ActiveCallView::layoutLayers()
{
    const int w = width();
    const int h = height();
    const double scale = textScalerOf(this).factor();
    // True from a text scale of 1.5 on.
    const bool largeText = 16 * scale >= 24;
    m_remote->setGeometry(rect());
    m_remote->setVisible(m_showRemoteVideo);
    m_backdrop->setGeometry(rect());
    // Over the peer's video only the garland hangs.
    m_backdrop->setVideoShown(m_showRemoteVideo);

    // The voice avatar.
    const bool voice = !m_showRemoteVideo && h >= 520 && (h >= 700 || !largeText);
    // With normal text the avatar needs a height of 520, with large text 700. At 600 it shows with
    // a scale of 1 and is left out with 1.5.
    m_voice->setVisible(voice);
    if (voice) {
        const int side = 300;
        // Large text makes the top bar taller, so the avatar is centred in what lies below 104,
        // which puts it 52 lower.
        const QRect area = largeText ? QRect(0, 104, w, h - 104) : rect();
        m_voice->setGeometry(QRect(area.center().x() - side / 2, area.center().y() - side / 2, side, side));
    }

    // The top bar.
    m_nameLines = h >= 520 ? 2 : 1;
    // Both sides keep 16 + 44 + 8 free though only the left one has a button, so the name stays
    // centred. A width of 390 leaves 254.
    const int nameWidth = std::max(40, w - 2 * 16 - 2 * (44 + 8));
    const QFontMetrics metrics(m_name->font());
    const QString full = m_name->toolTip();
    QString text;
    if (m_nameLines == 1 || metrics.horizontalAdvance(full) <= nameWidth) {
        text = metrics.elidedText(full, Qt::ElideRight, nameWidth);
    } else {
        int cut = full.size();
        // Finds the longest beginning that fits, then steps back to a space so that no word is
        // split. If ten characters of "Evening Choir" fit, the space at 7 gives "Evening" over
        // "Choir". A space at 0 is ignored, as it would leave the first line empty; without a
        // space the word itself is cut.
        while (cut > 1 && metrics.horizontalAdvance(full.left(cut)) > nameWidth)
            --cut;
        const int space = full.lastIndexOf(QLatin1Char(' '), cut);
        if (space > 0)
            cut = space;
        text = full.left(cut).trimmed() + QLatin1Char('\n') +
               metrics.elidedText(full.mid(cut).trimmed(), Qt::ElideRight, nameWidth);
    }
    m_name->setText(text);
    const int nameHeight = metrics.lineSpacing() * static_cast<int>(text.count(QLatin1Char('\n')) + 1);
    const QSize chip = m_chip->sizeHint();
    const int chipWidth = std::min(chip.width(), nameWidth);
    // At least 44, the room of the minimise button, even when name and chip are lower.
    const int content = std::max(44, nameHeight + 4 + chip.height());
    // The place at rest. Only the size is applied here; placeBars() sets the position with the
    // current slide added.
    m_topRect = QRect(0, 0, w, 12 + content + 12);
    m_top->resize(m_topRect.size());
    m_minimise->move(16, 12);
    m_name->setGeometry(16 + 44 + 8, 12, nameWidth, nameHeight);
    m_chip->setGeometry((w - chipWidth) / 2, 12 + nameHeight + 4, chipWidth, chip.height());

    // The control bar.
    const double margin = m_showOwnPreview ? 8 : 24;
    // The two 16s are the vertical margins that rebuild() gives the bar's layout. The bar is 80
    // high with the preview and 88 without.
    const int barHeight = 16 + (m_showOwnPreview ? 48 : 56) + 16;
    int barWidth = static_cast<int>(w - 2 * margin);
    // A narrow view gets the bar nearly edge to edge: 342 at a width of 390 without the preview.
    // From 600 on it stops at 360 and is centred.
    if (w >= 600)
        barWidth = std::min(360, barWidth);
    m_barRect = QRect((w - barWidth) / 2, h - 24 - barHeight, barWidth, barHeight);
    placeBars();

    // The preview.
    m_preview->setVisible(m_showOwnPreview);
    m_preview->move(previewPlace().toPoint());

    m_protectionLayer->setGeometry(rect());
    const int panelWidth = std::min(400, w) - 48;
    // heightForWidth() gives -1 for a widget whose height doesn't depend on its width; the size
    // hint then decides.
    const int panelHeight = m_protection->heightForWidth(panelWidth) > 0 ? m_protection->heightForWidth(panelWidth)
                                                                        : m_protection->sizeHint().height();
    m_protection->setGeometry((w - panelWidth) / 2, (h - panelHeight) / 2, panelWidth, panelHeight);
    m_protectionLayer->setVisible(m_protectionPanelOpen);
    m_protectionLayer->raise();
}

void ActiveCallView::toggleControls()
{
    if (m_protectionPanelOpen)
        return;
    // Flipped before the layout, so the preview takes its new place at once and the bars stop
    // taking input, while their slide and fade still run.
    m_controlsVisible = !m_controlsVisible;
    m_barsShown->animateTo(m_controlsVisible ? 1.0 : 0.0, reducedMotionDuration(this, std::chrono::milliseconds(240)));
    layoutLayers();
}

// Moves the bars between their resting rectangles and the hidden state. They don't leave the view:
// the top bar rises by 16% of its height and the control bar sinks by 18%, 16 px for a height of
// 88, while both fade.
void ActiveCallView::placeBars()
{
    const double shown = m_barsShown ? m_barsShown->value() : 1.0;
    const double away = 1.0 - shown;
    const std::pair<QWidget *, QPoint> bars[] = {
        {m_top, m_topRect.topLeft() + QPoint(0, static_cast<int>(std::lround(-0.16 * away * m_topRect.height())))},
        {m_bar, m_barRect.topLeft() + QPoint(0, static_cast<int>(std::lround(0.18 * away * m_barRect.height())))}};
    for (const auto &[bar, place] : bars) {
        bar->setGeometry(QRect(place, bar == m_top ? m_topRect.size() : m_barRect.size()));
        // Hidden bars take no input, also while they slide away.
        bar->setAttribute(Qt::WA_TransparentForMouseEvents, !m_controlsVisible);
        // A click on a bar that is fading out goes to the view below and calls the bars back.
        bar->setVisible(shown > 0);
        if (shown >= 1) {
            // At rest the bar is painted directly; an opacity effect would send it through an
            // offscreen picture at each repaint.
            bar->setGraphicsEffect(nullptr);
        } else if (shown > 0) {
            // One effect serves the whole fade, and only its opacity changes per step.
            auto *effect = qobject_cast<QGraphicsOpacityEffect *>(bar->graphicsEffect());
            if (!effect) {
                effect = new QGraphicsOpacityEffect(bar);
                bar->setGraphicsEffect(effect);
            }
            effect->setOpacity(shown);
        }
    }
}

// Sets the flag and leaves showing, sizing and raising the panel to layoutLayers(). While it is
// open toggleControls() does nothing.
void ActiveCallView::setProtectionPanel(bool open)
{
    m_protectionPanelOpen = open;
    layoutLayers();
}

QCoro::Task<> ActiveCallView::toggleVideo()
{
    // The copy lives in the coroutine's frame and outlasts the view. After the wait it has to be
    // tested before anything of this object is touched.
    const std::shared_ptr<bool> alive = m_alive;
    auto toggling = m_context.state.calls().toggleCallVideo();
    const std::optional<QString> error = co_await std::move(toggling);
    if (*alive && error)
        if (OverlayHost *host = OverlayHost::of(this))
            host->showSnack(*error);
}

void ActiveCallView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), VelminaColors::of(this).bgBody);
}

void ActiveCallView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutLayers();
}

void ActiveCallView::mousePressEvent(QMouseEvent *event)
{
    // A press of another button drops a click begun with the left one. QWidget passes a double
    // click on to this method as well, so the second click of a quick pair toggles the bars too.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void ActiveCallView::mouseReleaseEvent(QMouseEvent *event)
{
    // A click that no control took.
    if (m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        toggleControls();
    m_pressed = false;
    event->accept();
}

// Handles the mouse for widgets that have no click of their own. Returning true ends the event
// there; otherwise it could travel to the parent and toggle the bars.
bool ActiveCallView::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    const bool mouse = type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
                       type == QEvent::MouseMove || type == QEvent::MouseButtonDblClick;
    if (watched == m_chip && mouse) {
        // Acts on release inside the chip, so a press can be called off by sliding away first.
        if (type == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton &&
            m_chip->rect().contains(static_cast<QMouseEvent *>(event)->position().toPoint()))
            setProtectionPanel(true);
        return true;
    }
    // Passed on, this event would reach the layer behind, whose release closes the panel.
    if (watched == m_protection && mouse)
        return true; // the panel itself takes a click without acting
    if (watched == m_protectionLayer && mouse) {
        if (type == QEvent::MouseButtonRelease)
            setProtectionPanel(false);
        return true;
    }
    if (watched == m_preview && mouse) {
        auto *e = static_cast<QMouseEvent *>(event);
        if (type == QEvent::MouseButtonPress && e->button() == Qt::LeftButton) {
            m_dragging = true;
            // Global coordinates, because the preview moves under the pointer and local ones would
            // shift with it.
            m_dragFrom = e->globalPosition();
            // The press alone already fixes the place. Pressed at the default spot with the bars
            // shown, the preview stays 144 above the bottom when they hide and doesn't drop to 32.
            if (!m_previewOffset)
                m_previewOffset = previewPlace();
        } else if (type == QEvent::MouseMove && m_dragging) {
            const QPointF delta = e->globalPosition() - m_dragFrom;
            m_dragFrom = e->globalPosition();
            const CallPreviewGeometry geometry = previewGeometry();
            // The limited place is stored, so movement past an edge is not saved up: after 50 px
            // too far to the right, 10 px back moves the preview 10 px left at once.
            m_previewOffset = geometry.clamp(*m_previewOffset + delta);
            m_preview->move(previewPlace().toPoint());
        } else if (type == QEvent::MouseButtonRelease) {
            m_dragging = false;
        }
        return true; // a tap on the preview does nothing
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace velmina
