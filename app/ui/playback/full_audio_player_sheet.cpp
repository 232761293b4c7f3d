/*
 * Shows the audio player as a modal sheet: cover, title, seek slider, transport buttons, speed,
 * favourite and stop, and two tabs listing the queue and the favourites. The
 * VoicePlaybackController holds the playback state; a click calls the controller, whose changed
 * signal leads back to apply(), which rereads that state into the widgets. apply() ends in
 * rebuildList(), which replaces the rows only when a signature of their content differs. What the
 * sheet itself keeps is the chosen tab, an unfinished slider drag and that signature.
 * showFullAudioPlayerSheet() sizes the sheet from the host's height and keeps the controller's
 * full-player flag set while the sheet is shown.
 */
#include "ui/playback/full_audio_player_sheet.h"

#include "l10n/tr.h"
#include "state/playback/voice_playback_controller.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "ui/layout/overlay_host.h"
#include "ui/playback/playback_glyphs.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QVariantAnimation>
#include <QtGui/QLinearGradient>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QSlider>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

// The cover: the item's picture place, a circle for a voice message and a
// rounded square for music, with the placeholder of its kind.
class PlayerCover : public QWidget {
public:
    // Keeps only a reference, so the controller must outlive the cover. The item is read again at
    // each paint, which is why apply() needs no more than update() to show a new one.
    PlayerCover(VoicePlaybackController &controller, int side) : m_controller(controller)
    {
        setObjectName(QStringLiteral("audio-sheet-cover"));
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const VelminaColors &colors = VelminaColors::of(this);
        const auto &item = m_controller.currentItem();
        // With no current item the cover takes the voice form, so item is dereferenced only when
        // it is set.
        const bool voice = !item || item->isVoice;
        QPainterPath shape;
        if (voice)
            shape.addEllipse(QRectF(rect()));
        else
            shape.addRoundedRect(QRectF(rect()), 24, 24);
        QLinearGradient gradient(QPointF(0, 0), QPointF(width(), height()));
        gradient.setColorAt(0, colors.raised());
        gradient.setColorAt(1, colors.surface);
        painter.fillPath(shape, gradient);
        // The glyph scales with the cover and is centred in it: a voice cover of 156 gives a glyph
        // of 65.52 with an offset of 45.24 on each side, a music cover of the same size one of
        // 62.4.
        const double glyph = width() * (voice ? 0.42 : 0.40);
        const QRectF square((width() - glyph) / 2, (height() - glyph) / 2, glyph, glyph);
        paintPlaybackGlyph(painter, square, voice ? PlaybackGlyph::mic : PlaybackGlyph::music, colors.accent);
    }

private:
    VoicePlaybackController &m_controller;
};

// One row of a list: the item's mark, its title and artist, and what
// trails it.
class TrackTile : public QWidget {
public:
    // The flags are fixed for the life of the tile. When the current item or the play state
    // changes, rebuildList() makes new tiles instead of updating these.
    TrackTile(bool current, bool playing, bool voice, std::function<void()> tap)
        : m_current(current), m_playing(playing), m_voice(voice), m_tap(std::move(tap))
    {
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(58);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const VelminaColors &colors = VelminaColors::of(this);
        if (m_current) {
            QColor fill = colors.accent;
            fill.setAlphaF(0.10f);
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            painter.drawRoundedRect(QRectF(rect()), 14, 14);
        }
        // The mark covers x from 8 to 50 and is centred vertically, at y 8 in a tile of the
        // minimum height 58. trackTile() starts its texts at 60 to stay clear of it, so the two
        // must be changed together.
        const QRectF mark(8, (height() - 42) / 2.0, 42, 42);
        QColor markFill = colors.accent;
        if (!m_current)
            markFill.setAlphaF(0.14f);
        painter.setPen(Qt::NoPen);
        painter.setBrush(markFill);
        painter.drawRoundedRect(mark, 12, 12);
        // The current row shows its play state, pause while playing and play while paused, in
        // place of its kind. Other rows show the microphone or the music glyph.
        const PlaybackGlyph glyph = m_current ? (m_playing ? PlaybackGlyph::pause : PlaybackGlyph::play)
                                              : (m_voice ? PlaybackGlyph::mic : PlaybackGlyph::music);
        paintPlaybackGlyph(painter, mark.adjusted(10, 10, -10, -10), glyph, m_current ? colors.onPrimary() : colors.accent);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A tap counts on release, and only with the left button inside the tile, so a press that
        // is dragged off the row and let go there starts nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_tap)
            m_tap();
    }

private:
    bool m_current;
    bool m_playing;
    bool m_voice;
    std::function<void()> m_tap;
};

QLabel *styledLabel(const QString &text, int size, int weight, bool secondary)
{
    QLabel *label = plainLabel(text);
    // The colour is looked up through the widget inside the callback, not captured here, so it
    // follows the theme that the label sees. The other values are captured by copy because the
    // callback may run after this function has returned.
    applyTextStyle(label, [size, weight, secondary](const QWidget *w) {
        TextStyle style = themeOf(w).textTheme.bodyMedium.withSize(size).withWeight(weight);
        style.color = secondary ? VelminaColors::of(w).textSec : VelminaColors::of(w).textMain;
        return style;
    });
    return label;
}

// Times keep their width while they count: the label holds the width of
// its widest digits (Qt of this build cannot ask a font for tabular
// figures).
void setTabular(QLabel *label)
{
    // This is a minimum and not a fixed width: a text longer than the sample, such as "-1:00:00",
    // can still widen the label.
    label->setMinimumWidth(label->fontMetrics().horizontalAdvance(QStringLiteral("-00:00")));
}

} // namespace

// The compact check comes first and wins over the height steps. For a height that is not compact,
// 759 gives 138 and 760 gives 156.
int FullAudioPlayerSheet::coverSizeFor(int availableHeight)
{
    if (compactFor(availableHeight))
        return 116;
    return availableHeight < 760 ? 138 : 156;
}

QString FullAudioPlayerSheet::timeText(qint64 ms)
{
    // Whole seconds are cut, not rounded, and a negative time counts as zero. So 59999 ms gives
    // "0:59", 65000 gives "1:05" and 3661000 gives "1:01:01"; minutes are padded to two digits
    // only when hours stand before them.
    const qint64 seconds = std::max<qint64>(0, ms / 1000);
    if (seconds >= 3600)
        return QStringLiteral("%1:%2:%3")
            .arg(seconds / 3600)
            .arg((seconds / 60) % 60, 2, 10, QLatin1Char('0'))
            .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString FullAudioPlayerSheet::remainingText(qint64 positionMs, qint64 durationMs)
{
    // Without a known duration there is nothing to count down, so the elapsed time is shown, with
    // no minus. With one, 60000 of 185000 ms leaves 125000 and gives "-2:05"; a position past the
    // end gives a plain "0:00".
    if (durationMs <= 0)
        return timeText(positionMs);
    if (positionMs > durationMs)
        return QStringLiteral("0:00");
    return QStringLiteral("-") + timeText(durationMs - positionMs);
}

FullAudioPlayerSheet::FullAudioPlayerSheet(VoicePlaybackController &controller, int availableHeight, QWidget *parent)
    : QWidget(parent), m_controller(controller), m_available(availableHeight), m_compact(compactFor(availableHeight))
{
    setObjectName(QStringLiteral("full-audio-player-sheet"));
    // paintEvent() fills a shape with rounded top corners; what lies outside that shape has to
    // stay see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedHeight(int(availableHeight * openingFractionFor(availableHeight)));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("audio-sheet-scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent;}"));
    outer->addWidget(scroll);
    auto *content = new QWidget;
    scroll->setWidget(content);
    // The sheet paints its own surface; the scroll area would fill the
    // content with the window's colour.
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    // Past its minimum the content scrolls instead of squeezing the cover.
    column->setSizeConstraint(QLayout::SetMinimumSize);
    column->setContentsMargins(18, 8, 18, 24);
    column->setSpacing(m_compact ? 8 : 12);

    // Header: the handle, the chat chip and the collapse button.
    auto *handle = new QWidget;
    handle->setFixedHeight(4);
    auto *handleRow = new QHBoxLayout;
    handleRow->addStretch(1);
    auto *handleBar = new QLabel;
    handleBar->setFixedSize(40, 4);
    handleBar->setObjectName(QStringLiteral("audio-sheet-handle"));
    whenThemed(handleBar, [](QWidget *w) {
        w->setStyleSheet(QStringLiteral("background:%1;border-radius:2px;").arg(VelminaColors::of(w).border.name()));
    });
    handleRow->addWidget(handleBar);
    handleRow->addStretch(1);
    column->addLayout(handleRow);
    delete handle;
    auto *header = new QHBoxLayout;
    m_chatChip = new QWidget;
    m_chatChip->setObjectName(QStringLiteral("audio-sheet-chat"));
    m_chatChip->setAttribute(Qt::WA_StyledBackground);
    auto *chip = new QHBoxLayout(m_chatChip);
    chip->setContentsMargins(8, 4, 10, 4);
    chip->setSpacing(6);
    auto *chatIcon = new PlaybackGlyphButton(PlaybackGlyph::chat, 16, 16);
    // The button serves only as a picture here: it takes neither mouse events nor keyboard focus.
    chatIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    chatIcon->setFocusPolicy(Qt::NoFocus);
    chip->addWidget(chatIcon);
    m_chatTitle = styledLabel(QString(), 12, 600, true);
    m_chatTitle->setMaximumWidth(180);
    chip->addWidget(m_chatTitle);
    // The id selector keeps the background and the radius on the chip itself. A style sheet
    // without a selector would apply to the icon and the title inside it as well.
    whenThemed(m_chatChip, [](QWidget *w) {
        w->setStyleSheet(QStringLiteral("#audio-sheet-chat{background:%1;border-radius:12px;}")
                             .arg(VelminaColors::of(w).raised().name()));
    });
    header->addWidget(m_chatChip, 0, Qt::AlignLeft | Qt::AlignVCenter);
    header->addStretch(1);
    auto *collapse = new PlaybackGlyphButton(PlaybackGlyph::collapse, 40, 22);
    collapse->setObjectName(QStringLiteral("audio-sheet-collapse"));
    collapse->setToolTip(l10n::tr(QStringLiteral("Свернуть")));
    collapse->setAccessibleName(collapse->toolTip());
    // Collapsing only closes the layer and leaves playback alone, unlike the stop button below.
    connect(collapse, &QAbstractButton::clicked, this, [this] { closeEnclosingLayer(this); });
    header->addWidget(collapse);
    column->addLayout(header);

    // The player block.
    const int cover = coverSizeFor(availableHeight);
    m_cover = new PlayerCover(m_controller, cover);
    column->addWidget(m_cover, 0, Qt::AlignHCenter);
    m_title = styledLabel(QString(), m_compact ? 17 : 19, 700, false);
    m_title->setObjectName(QStringLiteral("audio-sheet-title"));
    m_title->setAlignment(Qt::AlignHCenter);
    // Up to two lines; the scroll area lays out by minimum heights, which a
    // wrapping label does not give, so the two lines are held as a minimum.
    m_title->setWordWrap(true);
    m_title->setMinimumHeight(m_title->fontMetrics().lineSpacing() * 2 + 2);
    // Minimum and maximum are equal, so a title of one line takes the same height as one of two,
    // and the rows below do not move when the track changes.
    m_title->setMaximumHeight(m_title->fontMetrics().lineSpacing() * 2 + 2);
    column->addWidget(m_title);
    m_artist = styledLabel(QString(), 14, 400, true);
    m_artist->setObjectName(QStringLiteral("audio-sheet-artist"));
    m_artist->setAlignment(Qt::AlignHCenter);
    m_artist->setMinimumHeight(m_artist->fontMetrics().lineSpacing() + 2);
    column->addWidget(m_artist);

    m_slider = new QSlider(Qt::Horizontal);
    m_slider->setObjectName(QStringLiteral("audio-sheet-slider"));
    // The slider counts thousandths of the duration, whatever its length, so its range need not
    // change with the track.
    m_slider->setRange(0, 1000);
    // While the handle is held, the chosen place lives in m_dragValue and no seek is made. The
    // seek comes once, on release.
    connect(m_slider, &QSlider::sliderMoved, this, [this](int value) {
        m_dragValue = value / 1000.0;
        apply();
    });
    connect(m_slider, &QSlider::sliderPressed, this, [this] { m_dragValue = m_slider->value() / 1000.0; });
    connect(m_slider, &QSlider::sliderReleased, this, [this] {
        const double value = m_dragValue.value_or(m_slider->value() / 1000.0);
        // The drag value is dropped before the seek, so later calls of apply() follow the
        // controller's position again. A release at 250 in a track of 200000 ms seeks to 0.25 of
        // it, 50000 ms; an unknown duration of 0 gives 0.
        m_dragValue.reset();
        const qint64 target = qint64(value * double(m_controller.durationMs()));
        spawnDetached(m_controller.seek(std::chrono::milliseconds(target)));
    });
    column->addWidget(m_slider);
    auto *times = new QHBoxLayout;
    m_left = styledLabel(QString(), 12, 400, true);
    m_left->setObjectName(QStringLiteral("audio-sheet-position"));
    setTabular(m_left);
    m_right = styledLabel(QString(), 12, 400, true);
    m_right->setObjectName(QStringLiteral("audio-sheet-remaining"));
    setTabular(m_right);
    times->addWidget(m_left);
    times->addStretch(1);
    times->addWidget(m_right);
    column->addLayout(times);

    // Builds a transport button with the colour the row shares. The play button passes no tooltip,
    // because its accessible name changes with the play state and is set in apply(); it also gets
    // its own glyph colour and an accent disc afterwards.
    const auto transport = [this](PlaybackGlyph glyph, const char *name, const QString &tooltip, int side, int size) {
        auto *button = new PlaybackGlyphButton(glyph, side, size);
        button->setObjectName(QString::fromLatin1(name));
        if (!tooltip.isEmpty()) {
            button->setToolTip(tooltip);
            button->setAccessibleName(tooltip);
        }
        button->setColourPicker([](const QWidget *w) { return VelminaColors::of(w).textMain; });
        return button;
    };
    auto *transportRow = new QHBoxLayout;
    m_back15 = transport(PlaybackGlyph::back15, "audio-sheet-back15", l10n::tr(QStringLiteral("Назад на 15 сек")), 44, 28);
    m_previous = transport(PlaybackGlyph::previous, "audio-sheet-previous", l10n::tr(QStringLiteral("Предыдущий трек")), 44, 26);
    m_play = transport(PlaybackGlyph::play, "audio-sheet-play", QString(), 62, 28);
    m_play->setColourPicker([](const QWidget *w) { return VelminaColors::of(w).onPrimary(); });
    m_play->setDiscPicker([](const QWidget *w) { return VelminaColors::of(w).accent; });
    m_next = transport(PlaybackGlyph::next, "audio-sheet-next", l10n::tr(QStringLiteral("Следующий трек")), 44, 26);
    m_forward15 = transport(PlaybackGlyph::forward15, "audio-sheet-forward15", l10n::tr(QStringLiteral("Вперед на 15 сек")), 44, 28);
    // A stretch goes before each button and one more after the last, so the five buttons have six
    // equal stretches sharing the spare width.
    for (QWidget *button : {static_cast<QWidget *>(m_back15), static_cast<QWidget *>(m_previous),
                            static_cast<QWidget *>(m_play), static_cast<QWidget *>(m_next),
                            static_cast<QWidget *>(m_forward15)}) {
        transportRow->addStretch(1);
        transportRow->addWidget(button, 0, Qt::AlignVCenter);
    }
    transportRow->addStretch(1);
    column->addLayout(transportRow);
    connect(m_back15, &QAbstractButton::clicked, this, [this] { spawnDetached(m_controller.seekRelative(-std::chrono::seconds(15))); });
    connect(m_forward15, &QAbstractButton::clicked, this, [this] { spawnDetached(m_controller.seekRelative(std::chrono::seconds(15))); });
    connect(m_previous, &QAbstractButton::clicked, this, [this] {
        spawnDetached(withoutResult(m_controller.playPrevious()));
    });
    connect(m_next, &QAbstractButton::clicked, this, [this] { spawnDetached(withoutResult(m_controller.playNext())); });
    connect(m_play, &QAbstractButton::clicked, this, [this] {
        // The sheet and the controller are passed as arguments and not captured: arguments live in
        // the coroutine's frame, while captures would live in the lambda object, which is gone
        // once this statement ends. The sheet may be closed during the wait, so its QPointer is
        // checked before an error is shown. The result is empty on success and otherwise holds the
        // text to show.
        spawnDetached([](QPointer<FullAudioPlayerSheet> self, VoicePlaybackController *controller) -> QCoro::Task<> {
            auto toggling = controller->togglePlayPause();
            const std::optional<QString> error = co_await std::move(toggling);
            if (self && error)
                if (OverlayHost *host = OverlayHost::of(self))
                    host->showSnack(*error);
        }(QPointer<FullAudioPlayerSheet>(this), &m_controller));
    });

    auto *actions = new QHBoxLayout;
    actions->setSpacing(14);
    actions->addStretch(1);
    m_speed = new QToolButton;
    m_speed->setObjectName(QStringLiteral("audio-sheet-speed"));
    m_speed->setCursor(Qt::PointingHandCursor);
    m_speed->setMinimumSize(56, 34);
    // The button keeps no speed of its own; its text comes from the controller's speedLabel() in
    // apply().
    connect(m_speed, &QToolButton::clicked, this, [this] { m_controller.cycleSpeed(); });
    actions->addWidget(m_speed, 0, Qt::AlignVCenter);
    m_favourite = new PlaybackGlyphButton(PlaybackGlyph::heart, 44, 24);
    m_favourite->setObjectName(QStringLiteral("audio-sheet-favourite"));
    m_favPulse = new QVariantAnimation(this);
    m_favPulse->setDuration(240);
    m_favPulse->setStartValue(0.0);
    m_favPulse->setEndValue(1.0);
    // Turns the linear run from 0 to 1 into a swell and a return. At t 0.25 the scale is 1 + 0.28
    // * 0.875 = 1.245, at 0.5 it is 1.28, at 0.75 again 1.245 and at 1 exactly 1. Both halves meet
    // at 1.28, so there is no jump in the middle.
    connect(m_favPulse, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        const double t = value.toDouble();
        // Out to 1.28 with an ease-out cubic, back with an ease-in cubic.
        const double scale = t < 0.5 ? 1.0 + 0.28 * (1 - std::pow(1 - t * 2, 3)) : 1.0 + 0.28 * (1 - std::pow(t * 2 - 1, 3));
        m_favourite->setScale(scale);
    });
    connect(m_favourite, &QAbstractButton::clicked, this, [this] {
        const auto &item = m_controller.currentItem();
        if (!item)
            return;
        // start() does nothing on an animation that is already running, so it is stopped first; a
        // quick second click then pulses from the beginning. The pulse runs both when adding and
        // when removing a favourite.
        m_favPulse->stop();
        m_favPulse->start();
        m_controller.toggleFavorite(*item);
    });
    actions->addWidget(m_favourite, 0, Qt::AlignVCenter);
    m_stop = new PlaybackGlyphButton(PlaybackGlyph::stop, 44, 24);
    m_stop->setObjectName(QStringLiteral("audio-sheet-stop"));
    m_stop->setToolTip(l10n::tr(QStringLiteral("Остановить воспроизведение")));
    m_stop->setAccessibleName(m_stop->toolTip());
    // Ends playback and then closes the sheet, since the player has nothing left to control.
    connect(m_stop, &QAbstractButton::clicked, this, [this] {
        m_controller.stopAndClear();
        closeEnclosingLayer(this);
    });
    actions->addWidget(m_stop, 0, Qt::AlignVCenter);
    actions->addStretch(1);
    column->addLayout(actions);

    auto *tabs = new QWidget;
    tabs->setObjectName(QStringLiteral("audio-sheet-tabs"));
    tabs->setAttribute(Qt::WA_StyledBackground);
    auto *tabRow = new QHBoxLayout(tabs);
    tabRow->setContentsMargins(4, 4, 4, 4);
    tabRow->setSpacing(4);
    m_tabQueue = new QToolButton;
    m_tabQueue->setObjectName(QStringLiteral("audio-sheet-tab-queue"));
    m_tabFavourites = new QToolButton;
    m_tabFavourites->setObjectName(QStringLiteral("audio-sheet-tab-favourites"));
    // The same stretch and an expanding width give both tabs half of the row, whatever the length
    // of their texts.
    for (QToolButton *tab : {m_tabQueue, m_tabFavourites}) {
        tab->setCursor(Qt::PointingHandCursor);
        tab->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        tab->setMinimumHeight(36);
        tabRow->addWidget(tab, 1);
    }
    connect(m_tabQueue, &QToolButton::clicked, this, [this] { selectTab(0); });
    connect(m_tabFavourites, &QToolButton::clicked, this, [this] { selectTab(1); });
    whenThemed(tabs, [](QWidget *w) {
        w->setStyleSheet(QStringLiteral("#audio-sheet-tabs{background:%1;border-radius:18px;}")
                             .arg(VelminaColors::of(w).raised().name()));
    });
    column->addWidget(tabs);
    m_list = new QVBoxLayout;
    m_list->setSpacing(4);
    column->addLayout(m_list);
    column->addStretch(1);

    // One slot serves each change the controller reports, position updates included, so apply()
    // must stay cheap to repeat. With the sheet as the receiver, Qt drops the connection when the
    // sheet is destroyed.
    connect(&m_controller, &VoicePlaybackStrip::changed, this, &FullAudioPlayerSheet::apply);
    whenThemed(this, [this](QWidget *) {
        // The items are the same after a theme change, so the signature would match and the rows
        // would stay. Clearing it forces them to be built again; apply() also rewrites the style
        // sheets that contain theme colours.
        m_listSignature.clear();
        apply();
    });
    // Must come after the widgets are created, since apply() uses them without checks, and before
    // the measuring below, since it fills the texts and the list that the size hint counts.
    apply();
    // A window is no phone: the sheet opens tall enough for its whole player
    // and tabs (at most 0.94 of the height), so nothing of it needs a drag.
    m_content = content;
    m_column = column;
    // The list was filled by apply() before m_content and m_column were set, so the height is
    // taken here for the first time.
    holdContentHeight();
    // The wish is limited on both sides. With 800 available the upper bound is 752, so content
    // wanting 900 gets 752 and scrolls. std::clamp requires its lower bound not to exceed the
    // upper one, so openingFractionFor() must not return more than 0.94.
    const int wanted = column->sizeHint().height() + 4;
    setFixedHeight(std::clamp(wanted, int(availableHeight * openingFractionFor(availableHeight)),
                              int(availableHeight * 0.94)));
}

FullAudioPlayerSheet::~FullAudioPlayerSheet() = default;

// Tab 0 is the queue and tab 1 the favourites, the numbers that apply() and rebuildList() compare
// with. Choosing the tab already shown changes nothing.
void FullAudioPlayerSheet::selectTab(int tab)
{
    if (tab == m_tab)
        return;
    m_tab = tab;
    m_listSignature.clear();
    apply();
}

// Brings the widgets in line with the controller. It takes no argument saying what changed and may
// be called repeatedly; the slider during a drag and the list with an unchanged signature are the
// parts it leaves as they are.
void FullAudioPlayerSheet::apply()
{
    const VelminaColors &colors = VelminaColors::of(this);
    const auto &item = m_controller.currentItem();
    const bool current = m_controller.hasCurrentItem();
    // A missing title and one of blanks only both end up empty here, and the chip is then hidden.
    const QString chat = item && item->chatTitle ? item->chatTitle->trimmed() : QString();
    m_chatChip->setVisible(!chat.isEmpty());
    // The 180 matches the label's maximum width set in the constructor. If only one of them is
    // changed, the text is cut by the label or shortened too early.
    m_chatTitle->setText(m_chatTitle->fontMetrics().elidedText(chat, Qt::ElideRight, 180));
    m_title->setText(m_controller.currentTitle());
    const QString artist = m_controller.currentArtist();
    m_artist->setText(artist.isEmpty() ? l10n::tr(QStringLiteral("Velmina")) : artist);
    m_cover->update();

    const qint64 position = m_controller.positionMs();
    const qint64 duration = m_controller.durationMs();
    // A drag wins over the real position. A duration below 1 ms gives 0 instead of a division by
    // zero, and a position past the end is held at 1. For example, 45000 of 180000 ms is 0.25, so
    // the slider stands at 250.
    const double value = m_dragValue ? *m_dragValue
                                     : (duration < 1 ? 0.0 : std::clamp(double(position) / double(duration), 0.0, 1.0));
    // Position updates keep arriving during a drag; moving the handle then would pull it from
    // under the user's pointer. The blocker keeps the slider from sending signals about a move
    // that no user made.
    if (!m_slider->isSliderDown()) {
        const QSignalBlocker blocking(m_slider);
        m_slider->setValue(int(std::lround(value * 1000)));
    }
    m_left->setText(timeText(position));
    m_right->setText(remainingText(position, duration));

    // False without an item as well, so the 15-second buttons are dimmed to 0.8 only for music.
    const bool music = item && !item->isVoice;
    m_back15->setEnabled(current);
    m_forward15->setEnabled(current);
    m_back15->setRestOpacity(music ? 0.8 : 1.0);
    m_forward15->setRestOpacity(music ? 0.8 : 1.0);
    // Index 0 is the first place in the queue and has nothing before it.
    m_previous->setEnabled(m_controller.currentIndex() >= 1);
    m_next->setEnabled(m_controller.hasNext());
    m_play->setGlyph(m_controller.isPlaying() ? PlaybackGlyph::pause : PlaybackGlyph::play);
    m_play->setAccessibleName(m_controller.isPlaying() ? l10n::tr(QStringLiteral("Пауза"))
                                                       : l10n::tr(QStringLiteral("Продолжить")));

    m_speed->setText(m_controller.speedLabel());
    m_speed->setStyleSheet(QStringLiteral("QToolButton{border:none;border-radius:17px;background:%1;color:%2;"
                                          "font-weight:700;padding:0 12px;}")
                               .arg(colors.raised().name(), colors.accent.name()));
    // The test of item comes first, so its id is not read when nothing is loaded.
    const bool favourite = item && m_controller.isFavorite(item->id);
    m_favourite->setEnabled(current);
    m_favourite->setGlyph(favourite ? PlaybackGlyph::heartFilled : PlaybackGlyph::heart);
    m_favourite->setToolTip(favourite ? l10n::tr(QStringLiteral("В избранном"))
                                      : l10n::tr(QStringLiteral("Добавить в избранное")));
    m_favourite->setAccessibleName(m_favourite->toolTip());
    m_favourite->setColourPicker(favourite ? std::function<QColor(const QWidget *)>(
                                                 [](const QWidget *w) { return VelminaColors::of(w).danger(); })
                                           : std::function<QColor(const QWidget *)>(
                                                 [](const QWidget *w) { return VelminaColors::of(w).textMain; }));
    m_stop->setColourPicker([](const QWidget *w) { return VelminaColors::of(w).textMain; });

    m_tabQueue->setText(l10n::trFormat(QStringLiteral("Аудио в чате ({0})"), {QString::number(m_controller.queue().size())}));
    m_tabFavourites->setText(
        l10n::trFormat(QStringLiteral("Избранное ({0})"), {QString::number(m_controller.favorites().size())}));
    const auto tabStyle = [&colors](bool selected) {
        return selected ? QStringLiteral("QToolButton{border:none;border-radius:14px;background:%1;color:%2;font-weight:700;}")
                              .arg(colors.accent.name(), colors.onPrimary().name())
                        : QStringLiteral("QToolButton{border:none;border-radius:14px;background:transparent;color:%1;}")
                              .arg(colors.textSec.name());
    };
    m_tabQueue->setStyleSheet(tabStyle(m_tab == 0));
    m_tabFavourites->setStyleSheet(tabStyle(m_tab == 1));
    rebuildList();
}

// Fills the list below the tabs from the queue or the favourites. Since apply() calls it on each
// update, it returns early as long as the signature is the same; otherwise the old rows are
// deleted and new ones made.
void FullAudioPlayerSheet::rebuildList()
{
    const std::vector<VoicePlaybackItem> &items = m_tab == 0 ? m_controller.queue() : m_controller.favorites();
    // Joins the tab, the current item's id, the play state and the ids in their order. With item a
    // playing in a queue of a and b, the first tab gives "0|a|1|a|b"; pausing, reordering or
    // removing an item changes it. It is never empty, so clearing m_listSignature is enough to
    // force a rebuild.
    QString signature = QString::number(m_tab) + u'|' + m_controller.currentItem().value_or(VoicePlaybackItem{}).id +
                        u'|' + QString::number(m_controller.isPlaying());
    for (const VoicePlaybackItem &item : items)
        signature += u'|' + item.id;
    if (signature == m_listSignature)
        return;
    m_listSignature = signature;
    // takeAt() takes the entry out of the layout but leaves its widget a child of the content,
    // where it would still be drawn. So both the widget and the layout item are deleted here. It
    // returns null once the layout is empty, which ends the loop.
    while (QLayoutItem *old = m_list->takeAt(0)) {
        delete old->widget();
        delete old;
    }
    if (items.empty()) {
        QLabel *empty = styledLabel(m_tab == 0 ? l10n::tr(QStringLiteral("Очередь воспроизведения пуста"))
                                               : l10n::tr(QStringLiteral("Нет избранных треков")),
                                    14, 400, true);
        empty->setObjectName(QStringLiteral("audio-sheet-empty"));
        empty->setAlignment(Qt::AlignHCenter);
        empty->setContentsMargins(0, 18, 0, 18);
        m_list->addWidget(empty);
        // Both ways out of a rebuild take the height again, because the number of rows may have
        // changed.
        holdContentHeight();
        return;
    }
    for (std::size_t i = 0; i < items.size(); ++i)
        m_list->addWidget(trackTile(items[i], int(i), m_tab == 1));
    holdContentHeight();
}

// The content is as tall as its layout asks, and scrolls past the sheet:
// the scroll area would otherwise squeeze it to its own height.
void FullAudioPlayerSheet::holdContentHeight()
{
    // The first apply() in the constructor comes here before both pointers are assigned, hence the
    // check.
    if (m_content && m_column) {
        // Runs any pending layout work first, so that the hint below counts the rows just added or
        // removed.
        m_column->activate();
        m_content->setMinimumHeight(m_column->sizeHint().height());
    }
}

// Builds one row. The handlers copy the item instead of keeping the reference, because they run
// later, when the controller's list may have changed. The index serves only for the object names.
QWidget *FullAudioPlayerSheet::trackTile(const VoicePlaybackItem &item, int index, bool favourites)
{
    const bool current = m_controller.isCurrentItem(item.id);
    // The play state belongs to the current item, so a row that is not current is never marked as
    // playing.
    auto *tile = new TrackTile(current, current && m_controller.isPlaying(), item.isVoice, [this, item] {
        spawnDetached(withoutResult(m_controller.startItem(item)));
    });
    tile->setObjectName(QStringLiteral("audio-sheet-track-%1").arg(index));
    auto *row = new QHBoxLayout(tile);
    row->setContentsMargins(60, 6, 8, 6);
    row->setSpacing(8);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    QLabel *title = styledLabel(item.titleLabel(), 14, current ? 700 : 500, false);
    title->setWordWrap(true);
    // The labels let mouse events through; otherwise a click on the text would not reach the
    // tile's release handler.
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    QLabel *artist = styledLabel(item.artistLabel(), 12, 400, true);
    artist->setWordWrap(true);
    artist->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(title);
    texts->addWidget(artist);
    row->addLayout(texts, 1);
    // The end of a row holds one thing: a remove button among the favourites, or the duration in
    // the queue, and there only if the item has a text for it.
    if (favourites) {
        auto *remove = new PlaybackGlyphButton(PlaybackGlyph::close, 36, 16);
        remove->setObjectName(QStringLiteral("audio-sheet-unfavourite-%1").arg(index));
        remove->setToolTip(l10n::tr(QStringLiteral("Удалить из избранного")));
        remove->setAccessibleName(remove->toolTip());
        remove->setColourPicker([](const QWidget *w) { return VelminaColors::of(w).danger(); });
        connect(remove, &QAbstractButton::clicked, this, [this, item] { m_controller.toggleFavorite(item); });
        row->addWidget(remove, 0, Qt::AlignVCenter);
    } else if (item.durationLabel && !item.durationLabel->isEmpty()) {
        QLabel *duration = styledLabel(*item.durationLabel, 12, 400, true);
        setTabular(duration);
        duration->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(duration, 0, Qt::AlignVCenter);
    }
    return tile;
}

void FullAudioPlayerSheet::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const VelminaColors &colors = VelminaColors::of(this);
    QPainterPath shape;
    const QRectF area(rect());
    // The shape reaches 28 below the widget, as far as its radius, so the lower rounded corners
    // fall outside and the bottom edge looks straight. The radius equals the topRadius given in
    // showFullAudioPlayerSheet().
    shape.addRoundedRect(area.adjusted(0, 0, 0, 28), 28, 28);
    painter.fillPath(shape, colors.surface);
    // A soft glow of the accent behind the top.
    QRadialGradient glow(QPointF(area.center().x(), 0), area.width() * 0.6);
    QColor accent = colors.accent;
    // The glow is a little stronger on a dark surface than on a light one. It fades to the same
    // accent at zero alpha, at 0.6 of the width: a sheet 400 wide has its centre at x 200 on the
    // top edge and a radius of 240.
    accent.setAlphaF(colors.surface.lightnessF() < 0.5 ? 0.12f : 0.08f);
    glow.setColorAt(0, accent);
    QColor clear = accent;
    clear.setAlphaF(0);
    glow.setColorAt(1, clear);
    painter.fillPath(shape, glow);
}

// Opens the sheet and waits for it. The full-player flag is set before anything else and taken
// back on both ways out, after a normal end and after an exception, which is then passed on to the
// caller.
QCoro::Task<> showFullAudioPlayerSheet(const QWidget *context, VoicePlaybackController &controller)
{
    controller.setFullPlayerOpen(true);
    // The controller may be destroyed during the wait, so the flag is taken back only if it still
    // exists.
    const QPointer<VoicePlaybackController> alive(&controller);
    try {
        OverlayHost *host = OverlayHost::of(context);
        // Without a host or its root there is no height to measure, and 800 is used.
        const int height = host && host->root() ? host->root()->height() : 800;
        auto *sheet = new FullAudioPlayerSheet(controller, height);
        SheetOptions options;
        // The sheet paints its own surface and rounded top, so the layer behind it must not add a
        // colour.
        options.backgroundColor = QColor(Qt::transparent);
        options.barrierColor = QColor(0, 0, 0, int(255 * 0.32));
        options.isScrollControlled = true;
        options.useSafeArea = true;
        options.topRadius = 28;
        auto shown = showAdaptiveModalSheet(context, sheet, options);
        co_await std::move(shown);
    } catch (...) {
        if (alive)
            alive->setFullPlayerOpen(false);
        throw;
    }
    if (alive)
        alive->setFullPlayerOpen(false);
}

} // namespace velmina
