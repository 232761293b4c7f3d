/*
 * Builds the minimised call's card and compact forms once, then only refreshes them. A change of
 * the app state reaches watch(), which compares snapshots and calls rebuild() when they differ.
 * rebuild() writes the call's state into the existing widgets and ends in layoutForm(), which
 * shows one form by the window's width. Dragging the handle changes the card's place and goes
 * straight to layoutForm(), without a rebuild. Button clicks go to the calls state, and their
 * effect comes back through the same watch.
 */
#include "ui/calls/minimized_call_bubble.h"

#include "l10n/tr.h"
#include "services/peer_connection.h"
#include "state/app_state.h"
#include "state/calls/calls_state.h"
#include "theme/color_utils.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "ui/calls/call_controls.h"
#include "ui/calls/call_video_surface.h"
#include "ui/widgets/initials_avatar.h"
#include "utils/async.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QGraphicsDropShadowEffect>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>

namespace velmina {

namespace {

// The size follows the widget's text scale: 13 px at a scale of 1.5 gives 19.5, rounded to 20. At
// least 1, since Qt refuses a pixel size of zero or less.
QFont bubbleFont(const QWidget *widget, double px, int weight)
{
    QFont font = widget->font();
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(px * textScaleOf(widget)))));
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

void bubbleText(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

// The card's fill and border, painted behind its content.
class BubbleCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The half-pixel inset below centres the 1 px pen on whole pixels, so the border stays
        // sharp and isn't cut off at the widget's edge.
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const VelminaColors &colors = VelminaColors::of(this);
        const bool dark = themeOf(this).dark;
        QColor fill = colors.raised();
        fill.setAlphaF(dark ? 0.70f : 0.86f);
        QColor border = colors.border;
        border.setAlphaF(0.28f);
        painter.setPen(QPen(border, 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
    }
};

// The compact form's strip: transparent at the top to black at 72 %.
class BubbleStrip : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        QLinearGradient shade(0, 0, 0, height());
        shade.setColorAt(0, QColor(0, 0, 0, 0));
        shade.setColorAt(1, QColor(0, 0, 0, static_cast<int>(0.72 * 255)));
        painter.fillRect(rect(), shade);
    }
};

} // namespace

// Positive x is to the right while `right` counts from the right edge, so it is subtracted: from
// 16, a drag 50 to the left gives 66, and one 30 to the right gives -14, held at 0. Each axis is
// skipped when its limits cross, because std::clamp is undefined with the lower bound above the
// upper. At the farthest, a card 130 wide keeps 20 from the window's left edge.
CallBubblePlace CallBubblePlace::dragged(QPointF delta, double width, double height) const
{
    CallBubblePlace next = *this;
    const double highest = 40;
    const double lowest = height - 200;
    if (lowest >= highest)
        next.top = std::clamp(top + delta.y(), highest, lowest);
    const double farthest = width - 150;
    if (farthest >= 0)
        next.right = std::clamp(right - delta.x(), 0.0, farthest);
    return next;
}

MinimizedCallBubble::MinimizedCallBubble(const CallViewContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
{
    AppState &state = m_context.state;
    const VelminaColors &colors = VelminaColors::of(parent);

    // The floating card.
    m_card = new BubbleCard(this);
    m_card->setObjectName(QStringLiteral("call-bubble-card"));
    // The effect belongs to the card once set, and the labels and buttons made without a parent
    // below get theirs from the card's layout.
    auto *shadow = new QGraphicsDropShadowEffect(m_card);
    shadow->setColor(QColor(0, 0, 0, themeOf(parent).dark ? 71 : 31));
    shadow->setOffset(0, 4);
    shadow->setBlurRadius(10);
    m_card->setGraphicsEffect(shadow);
    auto *column = new QVBoxLayout(m_card);
    column->setContentsMargins(10, 12, 10, 12);
    column->setSpacing(0);
    m_handle = new QLabel;
    m_handle->setObjectName(QStringLiteral("call-bubble-handle"));
    static_cast<QLabel *>(m_handle)->setPixmap(
        VelminaIcons::pixmap(call_glyphs::expand(), 20, colors.textSec, devicePixelRatioF()));
    static_cast<QLabel *>(m_handle)->setAlignment(Qt::AlignCenter);
    m_handle->setMinimumHeight(24);
    m_handle->setCursor(Qt::OpenHandCursor);
    const QString expandTip = l10n::tr(QStringLiteral("Развернуть звонок"));
    m_handle->setToolTip(expandTip);
    m_handle->setAccessibleName(expandTip);
    // The handle is a plain label, so its presses and moves are handled in eventFilter().
    m_handle->installEventFilter(this);
    column->addWidget(m_handle);
    column->addSpacing(8);
    m_avatar = new InitialsAvatar(QString(), 28);
    m_avatar->setPictureSource(m_context.pictures);
    column->addWidget(m_avatar, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    m_name = new QLabel;
    m_name->setTextFormat(Qt::PlainText);
    m_name->setAlignment(Qt::AlignHCenter);
    m_name->setFont(bubbleFont(parent, 13, 600));
    bubbleText(m_name, colors.textMain);
    column->addWidget(m_name);
    column->addSpacing(2);
    auto *timeRow = new QHBoxLayout;
    timeRow->setSpacing(6);
    timeRow->addStretch(1);
    // The time text is given the state itself; rebuild() never touches it.
    m_time = new CallTimeText(state, QString());
    m_time->setFont(bubbleFont(parent, 11, 400));
    bubbleText(m_time, colors.textSec);
    timeRow->addWidget(m_time, 0, Qt::AlignVCenter);
    m_quality = new CallQualityBars(true);
    timeRow->addWidget(m_quality, 0, Qt::AlignVCenter);
    timeRow->addStretch(1);
    column->addLayout(timeRow);
    column->addSpacing(12);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    m_mic = new MiniCallControlButton(l10n::tr(QStringLiteral("Выключить микрофон")));
    m_mic->setObjectName(QStringLiteral("call-bubble-microphone"));
    m_speaker = new MiniCallControlButton(l10n::tr(QStringLiteral("Включить громкую связь")));
    m_speaker->setObjectName(QStringLiteral("call-bubble-speaker"));
    m_hangUp = new MiniCallControlButton(l10n::tr(QStringLiteral("Завершить звонок")));
    m_hangUp->setObjectName(QStringLiteral("call-bubble-hang-up"));
    buttons->addStretch(1);
    for (MiniCallControlButton *button : {m_mic, m_speaker, m_hangUp}) {
        button->setClock(m_context.clock);
        buttons->addWidget(button);
        buttons->addStretch(1);
    }
    column->addLayout(buttons);
    connect(m_mic, &QAbstractButton::clicked, this, [this] { m_context.state.calls().toggleCallMicrophone(); });
    connect(m_speaker, &QAbstractButton::clicked, this, [this] {
        // The state goes in as a parameter, which the coroutine keeps in its own frame. A capture
        // would live in the temporary lambda, gone before a suspended coroutine resumes.
        spawnDetached([](AppState &s) -> QCoro::Task<> {
            auto toggling = s.calls().toggleCallSpeaker();
            co_await std::move(toggling);
        }(m_context.state));
    });
    connect(m_hangUp, &QAbstractButton::clicked, this, [this] { spawnDetached(m_context.state.calls().endCallFromScreen()); });

    // The compact form.
    m_compact = new QWidget(this);
    m_compact->setObjectName(QStringLiteral("call-bubble-compact"));
    // The surface gets a function to ask for the remote renderer, not the renderer of this moment,
    // which may not exist yet. The copy spares it a pointer to the bubble.
    const auto renderers = m_context.renderers;
    m_compactVideo = new CallVideoSurface([renderers] { return renderers().remote; }, false, m_context.clock, 0, m_compact);
    m_compactAvatar = new InitialsAvatar(QString(), 24, m_compact);
    m_compactAvatar->setPictureSource(m_context.pictures);
    // Made last, so it lies above the video and the avatar: siblings stack in order of creation.
    // These three have no layout; layoutForm() places them.
    m_compactStrip = new BubbleStrip(m_compact);
    auto *stripRow = new QHBoxLayout(m_compactStrip);
    stripRow->setContentsMargins(8, 22, 8, 7);
    stripRow->setSpacing(6);
    stripRow->addStretch(1);
    m_compactTime = new CallTimeText(state, QString());
    m_compactTime->setFont(bubbleFont(parent, 11, 700));
    bubbleText(m_compactTime, Qt::white);
    stripRow->addWidget(m_compactTime, 0, Qt::AlignVCenter);
    m_compactQuality = new CallQualityBars(true);
    stripRow->addWidget(m_compactQuality, 0, Qt::AlignVCenter);
    stripRow->addStretch(1);

    connect(&state, &AppState::changed, this, &MinimizedCallBubble::watch);
    // The snapshot comes before the first rebuild(), which reads the avatar from it.
    m_snapshot = callUiSnapshot(state, m_context.renderers());
    rebuild();
}

// In the bubble's own coordinates. The compact form hides the card without moving it, so this then
// gives its last place.
QRect MinimizedCallBubble::cardRect() const
{
    return m_card->geometry();
}

// Equal snapshots end here, so a value read in rebuild() refreshes only if a change of it also
// changes the snapshot. The new one is stored first because rebuild() reads it.
void MinimizedCallBubble::watch()
{
    CallUiSnapshot now = callUiSnapshot(m_context.state, m_context.renderers());
    if (now == m_snapshot)
        return;
    m_snapshot = std::move(now);
    rebuild();
}

void MinimizedCallBubble::rebuild()
{
    ++m_rebuilds;
    const CallsState &calls = m_context.state.calls();
    const VelminaColors &colors = VelminaColors::of(this);
    const CallVideoRenderers renderers = m_context.renderers();
    // Video needs the peer's camera on, a renderer and a source in it; until all three are there
    // the avatar stands in.
    m_showRemoteVideo = calls.isCallRemoteVideoOn() && renderers.remote && renderers.remote->source();
    const std::optional<QString> name = calls.callPeerName();
    const QString shown = name && !name->trimmed().isEmpty() ? *name : l10n::tr(QStringLiteral("Собеседник"));
    // The picture's address is entry 5 of the snapshot, so this index depends on the order in
    // callUiSnapshot(). A short snapshot or an invalid entry means no picture.
    const QVariant avatar = m_snapshot.size() > 5 ? m_snapshot[5] : QVariant();
    const std::optional<QString> url = avatar.isValid() ? std::optional<QString>(avatar.toString()) : std::nullopt;
    m_avatar->setName(shown);
    m_avatar->setImageUrl(url);
    m_compactAvatar->setName(shown);
    m_compactAvatar->setImageUrl(url);
    m_name->setToolTip(shown);
    // The 20 are the card's side margins, which leaves 110 px for the name; the tooltip keeps it
    // whole.
    m_name->setText(QFontMetrics(m_name->font()).elidedText(shown, Qt::ElideRight, kCardWidth - 20));
    const bool connected = callShowsDuration(calls.callPhase());
    for (CallQualityBars *bars : {m_quality, m_compactQuality}) {
        bars->setVisible(connected);
        bars->setQuality(calls.callQualityLevel(), calls.callRoundTripMs());
    }
    const bool muted = calls.isCallMicMuted();
    m_mic->setLook(muted ? call_glyphs::microphoneOff() : call_glyphs::microphone(), muted ? colors.textSec : colors.textMain,
                   std::nullopt);
    // The label names what a click will do, not the present state: a muted microphone offers to
    // switch on.
    const QString micLabel =
        muted ? l10n::tr(QStringLiteral("Включить микрофон")) : l10n::tr(QStringLiteral("Выключить микрофон"));
    m_mic->setAccessibleName(micLabel);
    m_mic->setToolTip(micLabel);
    m_mic->setEnabled(true);
    const bool speaker = calls.isCallSpeakerphoneOn();
    m_speaker->setLook(call_glyphs::speaker(), speaker ? colors.textMain : colors.textSec, std::nullopt);
    // Locked while a switch is under way or the call is ending, so clicks can't start another one
    // meanwhile.
    m_speaker->setEnabled(!calls.callEnding() && !calls.isFinishingCurrentCall() && !calls.isCallSpeakerSwitching());
    m_hangUp->setLook(call_glyphs::hangUp(), readableTextOn(colors.danger()), colors.danger());
    m_hangUp->setEnabled(calls.canHangUpCall());
    // Last, since the texts and bars set above can change the card's size hint, and the compact
    // form depends on m_showRemoteVideo. The update() repaints the background, which depends on it
    // too.
    layoutForm();
    update();
}

void MinimizedCallBubble::layoutForm()
{
    const bool compact = compactForm();
    m_card->setVisible(!compact);
    m_compact->setVisible(compact);
    if (compact) {
        m_compact->setGeometry(rect());
        m_compactVideo->setGeometry(rect());
        m_compactVideo->setVisible(m_showRemoteVideo);
        // In a window of 200 by 150 the radius is 0.22 * 150 = 33, so the avatar is 66 across and
        // starts at (67, 42). At 100 wide and taller, 22 is raised to 24.
        const double radius = std::clamp(0.22 * std::min(width(), height()), 24.0, 42.0);
        m_compactAvatar->setFixedSize(static_cast<int>(2 * radius), static_cast<int>(2 * radius));
        m_compactAvatar->move(width() / 2 - static_cast<int>(radius), height() / 2 - static_cast<int>(radius));
        m_compactAvatar->setVisible(!m_showRemoteVideo);
        const int stripHeight = m_compactStrip->sizeHint().height();
        m_compactStrip->setGeometry(0, height() - stripHeight, width(), stripHeight);
    } else {
        const int cardHeight = m_card->sizeHint().height();
        // With the starting place in a window 800 wide, the left edge is 800 - 16 - 130 = 654.
        m_card->setGeometry(static_cast<int>(width() - m_place.right - kCardWidth), static_cast<int>(m_place.top),
                            kCardWidth, cardHeight);
    }
    // Sent after each layout, even if the card stayed put, so listeners also learn of a change of
    // form or height.
    Q_EMIT moved();
}

void MinimizedCallBubble::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The form follows from the width alone, so a resize across 250 switches it here.
    layoutForm();
}

void MinimizedCallBubble::paintEvent(QPaintEvent *)
{
    // Beside the card the bubble paints nothing, and what lies under it stays visible.
    if (!compactForm())
        return;
    QPainter painter(this);
    painter.fillRect(rect(), m_showRemoteVideo ? QColor(Qt::black) : VelminaColors::of(this).bgBody);
}

bool MinimizedCallBubble::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_handle)
        return QWidget::eventFilter(watched, event);
    // Only mouse events are read as such; the handle hears every kind.
    auto *mouse = event->isPointerEvent() ? dynamic_cast<QMouseEvent *>(event) : nullptr;
    // Anything but a mouse event becomes None and takes the default path. The cast is needed
    // because touch, tablet and wheel events are pointer events too.
    switch (mouse ? event->type() : QEvent::None) {
    case QEvent::MouseButtonPress:
        if (mouse->button() != Qt::LeftButton)
            return true;
        m_handlePressed = true;
        m_handleDragged = false;
        // Global positions, because the handle moves along with the card and local ones would
        // shift under the pointer.
        m_pressAt = m_lastAt = mouse->globalPosition();
        return true;
    case QEvent::MouseMove:
        if (!m_handlePressed)
            return true;
        // Below the platform's drag distance the press still counts as a click. m_lastAt stays at
        // the press until then, so the first real step also covers the distance held back.
        if (!m_handleDragged &&
            (mouse->globalPosition() - m_pressAt).manhattanLength() < QApplication::startDragDistance())
            return true;
        m_handleDragged = true;
        m_place = m_place.dragged(mouse->globalPosition() - m_lastAt, width(), height());
        m_lastAt = mouse->globalPosition();
        layoutForm();
        return true;
    case QEvent::MouseButtonRelease:
        // Only a press that never became a drag opens the call.
        if (m_handlePressed && !m_handleDragged && mouse->button() == Qt::LeftButton)
            m_context.state.calls().expandMinimizedCall();
        m_handlePressed = false;
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

} // namespace velmina
