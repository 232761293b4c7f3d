/*
 * Shows the participants of a call as tiles, either in a scrolling grid or as one large tile above
 * a pager. setContent hands the area a set of models, rebuild replaces the tile widgets, and place
 * lays them out after a rebuild and after a resize. A tile picks its video publication once, on
 * construction, and then polls a renderer for frames on a timer, so a change of publications
 * reaches the screen through a rebuild. Taps, menu choices and pager clicks leave through
 * callbacks; neither the focus nor the pin is changed here.
 */
#include "ui/group_call/participant_tiles.h"

#include "l10n/tr.h"
#include "theme/color_utils.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "ui/group_call/group_call_glyphs.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/picture_source.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/widget_style.h"
#include "ui/calls/call_controls.h"
#include "utils/async.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QTextLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace velmina {

namespace {

namespace g = group_call_glyphs;

constexpr double kGridInset = 10;
constexpr double kGridGap = 8;
constexpr double kAvatarSide = 76;
// Shared by resizeEvent, which places the round button, and paintEvent, which puts the quality
// badge to its left. On a tile 300 wide the button starts at x 246 and the badge covers 210 to
// 238, so a change of the margin of 10 has to be made in both.
constexpr int kMenuSide = 44;

VelminaIcon qualityIcon(GroupCallConnectionQuality quality)
{
    switch (quality) {
    case GroupCallConnectionQuality::unknown:
    case GroupCallConnectionQuality::poor:
        return g::qualityWeak();
    case GroupCallConnectionQuality::good:
        return g::qualityMiddle();
    // Values without a case of their own get the strongest icon, so a new weak level needs its own
    // case above.
    default:
        return g::qualityStrong();
    }
}

// The words stand in the accusative, because runTileActions puts them after a verb, as in
// "Заблокировать камеру". A source not listed gets the general word.
QString lockedWord(const QString &source)
{
    if (source == u"microphone")
        return l10n::tr(QStringLiteral("микрофон"));
    if (source == u"camera")
        return l10n::tr(QStringLiteral("камеру"));
    if (source == u"screen")
        return l10n::tr(QStringLiteral("демонстрацию"));
    return l10n::tr(QStringLiteral("источник"));
}

// The name of the tile, on at most two lines with an ellipsis on the last.
QStringList twoLines(const QString &text, const QFont &font, double width)
{
    QStringList lines;
    QTextLayout layout(text, font);
    layout.beginLayout();
    int used = 0;
    while (lines.size() < 2) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width decides where this line ends, so it has to be set before the next createLine,
        // which starts from that end.
        line.setLineWidth(width);
        // On the second pass a valid line only proves that text is left. The whole rest is elided,
        // not just the part that would fit on this line, so that the ellipsis shows whenever
        // something is cut.
        if (lines.size() == 1) {
            lines << QFontMetricsF(font).elidedText(text.mid(used), Qt::ElideRight, width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
        // Counts the untrimmed length, including the space at the break, so the rest begins with
        // the next word.
        used = line.textStart() + line.textLength();
    }
    layout.endLayout();
    return lines;
}

// The button is returned without a parent; it gets one when the caller puts it into the sheet's
// layout.
QToolButton *sheetEntry(const VelminaIcon &icon, const QColor &iconColor, const QString &label, const QString &name)
{
    auto *button = new QToolButton;
    button->setObjectName(name);
    button->setText(label);
    button->setIcon(QIcon(VelminaIcons::pixmap(icon, 22, iconColor, 2.0)));
    button->setIconSize(QSize(22, 22));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setMinimumHeight(48);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QToolButton { text-align: left; padding-left: 16px; border: none; }"));
    return button;
}

// The model and the actions are taken by value because the coroutine can outlive the tile that
// started it: a rebuild may delete the tile while the sheet is open, and the choice is then still
// carried out on these copies.
QCoro::Task<> runTileActions(QPointer<QWidget> context, GroupCallTileModel model, GroupCallTileActions actions)
{
    if (!context)
        co_return;
    // This reference is used only up to the co_await, as the tile may be gone once the sheet
    // closes.
    const VelminaColors &colors = VelminaColors::of(context);
    auto *sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("participant-actions"));
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 4, 0, 12);
    column->setSpacing(0);
    auto *name = plainLabel(model.name);
    name->setObjectName(QStringLiteral("participant-actions-name"));
    applyTextStyle(name, [](const QWidget *w) {
        return themeOf(w).textTheme.titleMedium.withWeight(800).withColor(VelminaColors::of(w).textMain);
    });
    name->setContentsMargins(20, 0, 20, 0);
    column->addWidget(name);
    auto *role = plainLabel(model.canModerate ? l10n::tr(QStringLiteral("Управление участником"))
                                              : l10n::tr(QStringLiteral("Просмотр участника")));
    applyTextStyle(role, [](const QWidget *w) {
        return themeOf(w).textTheme.bodySmall.withColor(VelminaColors::of(w).textSec);
    });
    role->setContentsMargins(20, 2, 20, 8);
    column->addWidget(role);
    // A click does nothing but close the sheet with the entry's key as its result. The action runs
    // further down, after the co_await has returned that key.
    const auto add = [sheet, column](QToolButton *entry, const QString &key) {
        QObject::connect(entry, &QToolButton::clicked, sheet, [sheet, key] { closeEnclosingLayer(sheet, key); });
        column->addWidget(entry);
    };
    add(sheetEntry(g::pin(), model.pinned ? colors.danger() : colors.accent,
                   model.pinned ? l10n::tr(QStringLiteral("Открепить участника"))
                                : l10n::tr(QStringLiteral("Закрепить участника")),
                   QStringLiteral("participant-action-pin")),
        QStringLiteral("pin"));
    // Without the right to moderate, the sheet offers pinning alone.
    if (model.canModerate) {
        const struct {
            QString source;
            bool locked;
            VelminaIcon icon;
        } locks[] = {{QStringLiteral("microphone"), model.restrictions.microphone, call_glyphs::microphoneOff()},
                     {QStringLiteral("camera"), model.restrictions.camera, g::camera()},
                     {QStringLiteral("screen"), model.restrictions.screen, g::screenShare()}};
        for (const auto &lock : locks) {
            const QString verb = lock.locked ? l10n::tr(QStringLiteral("Разблокировать"))
                                             : l10n::tr(QStringLiteral("Заблокировать"));
            // The key ends in the state to reach, not the present one. A locked camera offers
            // "Разблокировать" with the key "lock:camera:0", which later becomes
            // moderate(identity, "camera", false).
            add(sheetEntry(lock.icon, colors.accent, verb + QLatin1Char(' ') + lockedWord(lock.source),
                           QStringLiteral("participant-action-lock-") + lock.source),
                QStringLiteral("lock:") + lock.source + (lock.locked ? QStringLiteral(":0") : QStringLiteral(":1")));
        }
        add(sheetEntry(g::remove(), colors.danger(), l10n::tr(QStringLiteral("Удалить из группового звонка")),
                       QStringLiteral("participant-action-kick")),
            QStringLiteral("kick"));
    }
    auto showing = showAdaptiveModalSheet(context, sheet, {.showDragHandle = true, .useSafeArea = true});
    const std::optional<QVariant> picked = co_await std::move(showing);
    // The sheet was closed without a choice.
    if (!picked)
        co_return;
    const QString key = picked->toString();
    const QString identity = model.participant.identity;
    if (key == u"pin" && actions.togglePin) {
        actions.togglePin(identity);
    } else if (key == u"kick" && actions.kick) {
        actions.kick(identity);
    } else if (key.startsWith(u"lock:") && actions.moderate) {
        // "lock:microphone:1" splits into three parts: the prefix, the source and the wanted
        // state. value() gives an empty string for a missing part instead of reading past the
        // list.
        const QStringList parts = key.split(QLatin1Char(':'));
        actions.moderate(identity, parts.value(1), parts.value(2) == u"1");
    }
}

} // namespace

// A shared screen wins over a camera. The first loop returns the first screen share that is
// unmuted and has a track; the second runs only if there was none and takes other video under the
// same conditions. hideCamera skips just the second loop, so a participant with a hidden camera
// can still show a screen.
GroupCallVideoChoice chooseGroupCallVideo(const GroupCallParticipant &participant, bool hideCamera)
{
    for (const GroupCallTrackPublication &p : participant.publications)
        if (p.kind == GroupCallTrackKind::video && p.source == GroupCallTrackSource::screenShare && !p.muted
            && !p.track.isEmpty())
            return {GroupCallTileVideo::screen, p.id};
    if (!hideCamera)
        for (const GroupCallTrackPublication &p : participant.publications)
            if (p.kind == GroupCallTrackKind::video && p.source != GroupCallTrackSource::screenShare && !p.muted
                && !p.track.isEmpty())
                return {GroupCallTileVideo::camera, p.id};
    return {};
}

QRectF groupCallVideoRect(QSizeF image, const QRectF &area, bool fit)
{
    // Keeps a zero width or height out of the divisions below.
    if (image.isEmpty() || area.isEmpty())
        return {};
    const double sx = area.width() / image.width();
    const double sy = area.height() / image.height();
    // The smaller scale shows the whole image and leaves bars; the larger one covers the area and
    // sticks out, so the caller has to clip. For 1600 x 900 in 400 x 400 the scales are 0.25 and
    // 0.444: fitting gives 400 x 225, filling gives about 711 x 400. Both are centred.
    const double scale = fit ? std::min(sx, sy) : std::max(sx, sy);
    const QSizeF size = image * scale;
    return QRectF(area.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

GroupCallGridCells groupCallGridCells(int participants, double width, bool wide)
{
    GroupCallGridCells out;
    const double w = std::max(1.0, width);
    if (wide) {
        // Rounding up keeps a column at 368 or narrower. A width of 1080 gives 2.93, so three
        // columns of (1080 - 16) / 3 = 354.7, each cell 322.4 high. The number of participants
        // plays no part here, so a single tile does not stretch over the row.
        out.columns = std::max(1, static_cast<int>(std::ceil(w / 368.0)));
        const double column = (w - kGridGap * (out.columns - 1)) / out.columns;
        out.cell = QSizeF(column, column / 1.1);
    } else {
        // A lone participant gets the full width, more of them share two columns: a width of 380
        // gives (380 - 8) / 2 = 186 per cell and a height of 238.5.
        out.columns = participants <= 1 ? 1 : 2;
        const double column = (w - kGridGap * (out.columns - 1)) / out.columns;
        out.cell = QSizeF(column, column / 0.78);
    }
    return out;
}

// ---- the tile

GroupCallParticipantTile::GroupCallParticipantTile(GroupCallTileModel model, GroupCallTileActions actions,
                                                   GroupCallVideoSource video, Clock &clock, PictureSource *pictures,
                                                   QWidget *parent)
    : QAbstractButton(parent)
    , m_model(std::move(model))
    , m_actions(std::move(actions))
    , m_video(chooseGroupCallVideo(m_model.participant, m_model.hideCamera))
    , m_clock(clock)
    , m_pictures(pictures)
{
    setObjectName(QStringLiteral("participant-tile"));
    setProperty("identity", m_model.participant.identity);
    setAccessibleName(accessibleLabel());
    setAccessibleDescription(l10n::tr(QStringLiteral("Нажмите, чтобы выделить. Удерживайте для действий.")));
    setCursor(Qt::PointingHandCursor);
    m_menu = makeIconButton(g::participantMenu(), 18, VelminaColors::of(this).accent,
                            m_model.canModerate ? l10n::tr(QStringLiteral("Управление участником"))
                                                : l10n::tr(QStringLiteral("Действия с участником")),
                            kMenuSide, this);
    m_menu->setObjectName(QStringLiteral("participant-menu"));
    m_menu->setFixedSize(kMenuSide, kMenuSide);
    m_menu->setStyleSheet(QStringLiteral("QToolButton { border-radius: 22px; background: rgba(0,0,0,40); }"));
    connect(m_menu, &QToolButton::clicked, this, &GroupCallParticipantTile::openActions);
    // If the room, the factory, the stream or the renderer is lacking, no timer starts and m_frame
    // stays null, which leaves the tile with its avatar.
    if (m_video.kind != GroupCallTileVideo::none && video.room && video.makeRenderer) {
        if (MediaStreamPtr stream = video.room->videoStream(m_model.participant.identity, m_video.publicationId)) {
            m_renderer = video.makeRenderer();
            if (m_renderer) {
                m_renderer->setSource(stream);
                // About thirty polls a second; pullFrame drops those that bring nothing new.
                m_frameTimer = m_clock.repeating(std::chrono::milliseconds(33), [this] { pullFrame(); });
            }
        }
    }
    // paintEvent asks for the avatar again on each paint, so a repaint is enough to replace the
    // initial once the picture has come in.
    if (m_pictures)
        connect(m_pictures, &PictureSource::changed, this, qOverload<>(&QWidget::update));
}

GroupCallParticipantTile::~GroupCallParticipantTile()
{
    // The renderer is null on a tile without video. Otherwise it is disposed here, before the
    // member itself is destroyed.
    if (m_renderer)
        m_renderer->dispose();
}

QString GroupCallParticipantTile::accessibleLabel() const
{
    return m_model.name + QStringLiteral(", ")
         + l10n::tr(m_model.muted ? QStringLiteral("микрофон выключен") : QStringLiteral("микрофон включён"));
}

QColor GroupCallParticipantTile::borderColor() const
{
    return m_model.participant.speaking ? VelminaColors::of(this).accent : themeOf(this).scheme.outlineVariant;
}

QColor GroupCallParticipantTile::mutedIconColor() const { return VelminaColors::of(this).danger(); }

// An empty result tells paintEvent to draw the avatar, which is also the case until the first
// frame arrives. A screen is fitted whole, since cropping would lose content at its edges; a
// camera picture fills the tile and is cropped.
QRectF GroupCallParticipantTile::frameRect() const
{
    if (m_frame.isNull() || m_video.kind == GroupCallTileVideo::none)
        return {};
    return groupCallVideoRect(m_frame.size(), QRectF(rect()), m_video.kind == GroupCallTileVideo::screen);
}

void GroupCallParticipantTile::pullFrame()
{
    // Tiles that rebuild has hidden stop pulling here while they wait for deletion. A tile merely
    // scrolled out of sight still counts as visible to Qt and goes on.
    if (!m_renderer || !isVisible())
        return;
    QImage frame = m_renderer->frame();
    // A QImage gets a new cache key when its content changes, so an equal key means the frame
    // already on screen and saves a repaint. A null frame leaves the last picture standing.
    if (frame.isNull() || frame.cacheKey() == m_frame.cacheKey())
        return;
    m_frame = std::move(frame);
    update();
}

void GroupCallParticipantTile::openActions()
{
    spawnDetached(runTileActions(QPointer<QWidget>(this), m_model, m_actions));
}

void GroupCallParticipantTile::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    m_menu->move(width() - kMenuSide - 10, 10);
}

// Neither this handler nor the release handler calls the base class, so the mouse does not make
// QAbstractButton emit clicked. Tap and long press are told apart here instead.
void GroupCallParticipantTile::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_longPressed = false;
    m_pressTimer = m_clock.singleShot(kLongPress, [this] {
        // Set before the menu opens, so that the release ending this press is not taken for a tap
        // as well.
        m_longPressed = true;
        openActions();
    });
    event->accept();
}

void GroupCallParticipantTile::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressTimer.reset();
    // A release outside the tile counts as a change of mind and does nothing. The tap may lead to
    // a rebuild that retires this very tile; because rebuild uses deleteLater, the member can
    // still be written after the call.
    if (!m_longPressed && rect().contains(event->position().toPoint()) && m_actions.tap)
        m_actions.tap(m_model.participant.identity);
    m_longPressed = false;
}

void GroupCallParticipantTile::paintEvent(QPaintEvent *)
{
    const VelminaColors &colors = VelminaColors::of(this);
    const VelminaTheme &theme = themeOf(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double radius = m_model.large ? 28 : 24;
    // A pen is centred on the line it follows, so the inset leaves room for the outer half of the
    // border.
    const QRectF box = QRectF(rect()).adjusted(1.25, 1.25, -1.25, -1.25);
    QPainterPath shape;
    shape.addRoundedRect(box, radius, radius);
    painter.save();
    // Holds until the restore near the end: video, avatar, badge and name pill are all cut to the
    // rounded corners. A camera frame depends on this, as its rectangle can be larger than the
    // tile.
    painter.setClipPath(shape);
    painter.fillPath(shape, colors.raised());
    const QRectF shown = frameRect();
    if (!shown.isEmpty()) {
        if (m_video.kind == GroupCallTileVideo::screen)
            painter.fillRect(box, Qt::black); // the letter-box bars
        // Only the user's own camera is flipped, as in a mirror. Their own screen share is not, or
        // its text would read backwards.
        const bool mirrored = m_model.local && m_video.kind == GroupCallTileVideo::camera;
        painter.drawImage(shown, mirrored ? m_frame.mirrored(true, false) : m_frame);
    } else {
        const QRectF circle(box.center() - QPointF(kAvatarSide / 2, kAvatarSide / 2), QSizeF(kAvatarSide, kAvatarSide));
        QPainterPath round;
        round.addEllipse(circle);
        const QString url = m_model.avatarUrl.value_or(QString()).trimmed();
        // The image is null without an address, without a picture source, or when the source has
        // no picture to give; the branch below then draws the initial.
        const QImage picture = !url.isEmpty() && m_pictures ? m_pictures->picture(url, 456) : QImage();
        if (!picture.isNull()) {
            painter.save();
            // Intersecting keeps the tile's rounded clip in force. Replacing it would let the
            // picture run over the corners of a tile smaller than the circle.
            painter.setClipPath(round, Qt::IntersectClip);
            painter.drawImage(groupCallVideoRect(picture.size(), circle, false), picture);
            painter.restore();
        } else {
            painter.fillPath(round, colors.accent);
            QFont font = theme.textTheme.displaySmall.font();
            font.setPixelSize(26);
            painter.setFont(font);
            painter.setPen(colors.onPrimary());
            const QString name = m_model.name.trimmed();
            painter.drawText(circle, Qt::AlignCenter, name.isEmpty() ? QStringLiteral("?") : name.left(1).toUpper());
        }
    }
    // The quality badge beside the round button.
    const QRectF badge(width() - kMenuSide - 10 - 8 - 28, 10 + (kMenuSide - 28) / 2.0, 28, 28);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(colors.surface, 0.85));
    painter.drawEllipse(badge);
    VelminaIcons::paint(painter, QRectF(badge.center() - QPointF(8, 8), QSizeF(16, 16)),
                        qualityIcon(m_model.participant.quality), colors.textMain);
    // The name pill at the bottom left.
    QFont nameFont = theme.textTheme.labelLarge.font();
    nameFont.setWeight(QFont::DemiBold);
    // The screen icon appears in the pill only while a frame is drawn; before that the pill looks
    // as it does beside an avatar.
    const bool screen = m_video.kind == GroupCallTileVideo::screen && !shown.isEmpty();
    const double lead = screen ? 14 + 6 : 0;
    const double trail = m_model.muted ? 6 + 15 : 0;
    // Takes off 12 on either side outside the pill and 12 inside it, then the icons with their
    // gaps. A muted screen tile 300 wide has a box of 297.5, which leaves 297.5 - 48 - 20 - 21 =
    // 208.5 for text. The floor of 20 keeps the width positive on very narrow tiles.
    const double room = std::max(20.0, box.width() - 24 - 24 - lead - trail);
    // A blank name falls back to the identity here, while the avatar shows a question mark.
    const QString label = m_model.name.trimmed().isEmpty() ? m_model.participant.identity : m_model.name.trimmed();
    const QStringList lines = twoLines(label, nameFont, room);
    const QFontMetricsF metrics(nameFont);
    // The widest line sets the width of the pill, so it hugs a short name instead of taking all
    // the room.
    double textWidth = 0;
    for (const QString &line : lines)
        textWidth = std::max(textWidth, metrics.horizontalAdvance(line));
    const double lineHeight = metrics.height();
    const double pillHeight = std::max(30.0, lines.size() * lineHeight + 10);
    const QRectF pill(box.left() + 12, box.bottom() - 12 - pillHeight, 12 + lead + textWidth + trail + 12, pillHeight);
    painter.setBrush(withOpacity(colors.surface, 0.88));
    painter.drawRoundedRect(pill, pillHeight / 2, pillHeight / 2);
    double x = pill.left() + 12;
    if (screen) {
        VelminaIcons::paint(painter, QRectF(x, pill.center().y() - 7, 14, 14), g::screenShare(), colors.accent);
        // Moves past the icon; the text and the microphone icon after it are both placed from this
        // x.
        x += lead;
    }
    painter.setFont(nameFont);
    painter.setPen(colors.textMain);
    double y = pill.center().y() - lines.size() * lineHeight / 2;
    for (const QString &line : lines) {
        painter.drawText(QRectF(x, y, textWidth + 1, lineHeight), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += lineHeight;
    }
    if (m_model.muted)
        VelminaIcons::paint(painter, QRectF(x + textWidth + 6, pill.center().y() - 7.5, 15, 15),
                            call_glyphs::microphoneOff(), mutedIconColor());
    painter.restore();
    // Who is speaking: the frame.
    painter.setBrush(Qt::NoBrush);
    // Drawn after the restore, since the clip along this same line would cut away the outer half
    // of the pen.
    painter.setPen(QPen(borderColor(), borderWidth()));
    painter.drawRoundedRect(box, radius, radius);
}

// ---- the pager

GroupCallParticipantPagerControls::GroupCallParticipantPagerControls(int index, int count, bool pinned,
                                                                     std::function<void()> onPrevious,
                                                                     std::function<void()> onNext,
                                                                     std::function<void()> onTogglePin,
                                                                     QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("participant-pager"));
    setMinimumHeight(58);
    const VelminaColors &colors = VelminaColors::of(parent);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 0, 8, 0);
    const auto arrow = [&](const VelminaIcon &icon, const QString &tip, std::function<void()> action,
                           const char *name) -> QToolButton * {
        // With fewer than two participants there is nowhere to step to. A gap as wide as the
        // button keeps the rest of the row in place, and m_previous and m_next stay null, so code
        // using them has to check.
        if (count < 2) {
            row->addSpacing(48);
            return nullptr;
        }
        QToolButton *button = makeThemedIconButton(icon, 24, tip, 48, this);
        button->setObjectName(QString::fromLatin1(name));
        connect(button, &QToolButton::clicked, this, [action = std::move(action)] {
            if (action)
                action();
        });
        row->addWidget(button);
        return button;
    };
    m_previous = arrow(g::previous(), l10n::tr(QStringLiteral("Предыдущий участник")), std::move(onPrevious),
                       "pager-previous");
    row->addStretch(1);
    // The index counts from zero, the label from one: index 2 of 5 reads "3 / 5".
    m_position = plainLabel(QString::number(index + 1) + QStringLiteral(" / ") + QString::number(count), this);
    m_position->setObjectName(QStringLiteral("pager-position"));
    applyTextStyle(m_position, [](const QWidget *w) {
        return themeOf(w).textTheme.titleSmall.withWeight(700).withColor(VelminaColors::of(w).textMain);
    });
    row->addWidget(m_position);
    row->addStretch(1);
    // The row fills from left to right in the order of these calls, so the pin lands between the
    // position and the next arrow.
    m_pin = makeIconButton(g::pin(), 22, pinned ? colors.accent : colors.textSec,
                           pinned ? l10n::tr(QStringLiteral("Открепить участника"))
                                  : l10n::tr(QStringLiteral("Закрепить участника")),
                           48, this);
    m_pin->setObjectName(QStringLiteral("pager-pin"));
    connect(m_pin, &QToolButton::clicked, this, [action = std::move(onTogglePin)] {
        if (action)
            action();
    });
    row->addWidget(m_pin);
    m_next = arrow(g::next(), l10n::tr(QStringLiteral("Следующий участник")), std::move(onNext), "pager-next");
}

QString GroupCallParticipantPagerControls::positionText() const { return m_position->text(); }

// ---- the area

GroupCallParticipantArea::GroupCallParticipantArea(GroupCallTileActions actions, GroupCallVideoSource video,
                                                   Clock &clock, PictureSource *pictures, QWidget *parent)
    : QWidget(parent)
    , m_actions(std::move(actions))
    , m_video(std::move(video))
    , m_clock(clock)
    , m_pictures(pictures)
{
    setObjectName(QStringLiteral("participant-area"));
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // place sizes m_grid itself, to a height taken from the rows; a resizable widget would be
    // sized by the scroll area instead.
    m_scroll->setWidgetResizable(false);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_grid = new QWidget;
    m_scroll->setWidget(m_grid);
    // After setWidget, which fills the widget's background: the tiles lie on
    // the page's own colour.
    m_grid->setAutoFillBackground(false);
}

QList<GroupCallParticipantTile *> GroupCallParticipantArea::tiles() const
{
    QList<GroupCallParticipantTile *> out;
    QWidget *holder = showsFocus() ? m_focus : m_grid;
    if (!holder)
        return out;
    // Retired tiles stay children until the event loop deletes them. Without this test place would
    // count them and leave holes in the grid for them.
    for (auto *tile : holder->findChildren<GroupCallParticipantTile *>(Qt::FindDirectChildrenOnly))
        if (!tile->property("gone").toBool())
            out.append(tile);
    return out;
}

// Nothing is compared with the old content: each call makes new tiles, and with them new renderers
// for those that show video.
void GroupCallParticipantArea::setContent(Content content)
{
    m_content = std::move(content);
    rebuild();
}

void GroupCallParticipantArea::rebuild()
{
    // A press on a tile may be what rebuilds: the old ones go later.
    for (QWidget *holder : {m_grid, m_focus})
        if (holder)
            for (auto *tile : holder->findChildren<GroupCallParticipantTile *>(Qt::FindDirectChildrenOnly)) {
                // deleteLater acts only once control is back in the event loop, so the tile is
                // hidden at once and marked for tiles() to skip.
                tile->hide();
                tile->setProperty("gone", true);
                tile->deleteLater();
            }
    // The pager is a child of m_focus and goes with it, so both pointers are cleared together
    // before place can use them.
    if (m_focus) {
        m_focus->hide();
        m_focus->deleteLater();
        m_focus = nullptr;
        m_pager = nullptr;
    }
    const bool focus = m_content.focusedIndex >= 0 && m_content.focusedIndex < int(m_content.tiles.size());
    // An index outside the list, such as 3 when only three tiles are left, falls back to the grid.
    if (!focus)
        m_content.focusedIndex = -1;
    if (focus) {
        m_scroll->hide();
        m_focus = new QWidget(this);
        m_focus->setObjectName(QStringLiteral("participant-focus"));
        // A copy, because large is set for this view only and m_content keeps the model as it was
        // handed over.
        GroupCallTileModel model = m_content.tiles[std::size_t(m_content.focusedIndex)];
        model.large = true;
        const QString identity = model.participant.identity;
        const bool pinned = model.pinned;
        // The parent m_focus owns the tile; no pointer is kept, as place finds it among the
        // children.
        new GroupCallParticipantTile(model, m_actions, m_video, m_clock, m_pictures, m_focus);
        auto togglePin = [pin = m_actions.togglePin, identity] {
            if (pin)
                pin(identity);
        };
        m_pager = new GroupCallParticipantPagerControls(m_content.focusedIndex, int(m_content.tiles.size()), pinned,
                                                        m_content.onPrevious, m_content.onNext, togglePin, m_focus);
        // A child added to a visible parent stays hidden until it is shown. The tile and the pager
        // come up along with m_focus; in the grid each tile needs its own show.
        m_focus->show();
    } else {
        m_scroll->show();
        for (GroupCallTileModel model : m_content.tiles) {
            model.large = false;
            auto *tile = new GroupCallParticipantTile(std::move(model), m_actions, m_video, m_clock, m_pictures, m_grid);
            tile->show();
        }
    }
    place();
}

void GroupCallParticipantArea::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    place();
}

void GroupCallParticipantArea::place()
{
    const double areaWidth = width();
    if (m_focus) {
        // A wide layout caps the column at 900 and centres it: an area of 1300 leaves 200 on
        // either side.
        const double w = m_content.wide ? std::min(900.0, areaWidth) : areaWidth;
        m_focus->setGeometry(int((areaWidth - w) / 2), 0, int(w), height());
        const int pagerHeight = std::max(58, m_pager ? m_pager->sizeHint().height() : 58);
        // This is the lower edge of the tile rather than its height, as the tile starts 10 further
        // down. An area 700 high with a pager of 58 gives 624: the tile runs from 10 to 624, the
        // pager from 632 to 690.
        const int tileHeight = std::max(1, height() - pagerHeight - 8 - int(kGridInset));
        for (auto *tile : m_focus->findChildren<GroupCallParticipantTile *>(Qt::FindDirectChildrenOnly))
            tile->setGeometry(int(kGridInset), int(kGridInset), std::max(1, int(w - 2 * kGridInset)),
                              tileHeight - int(kGridInset));
        if (m_pager)
            m_pager->setGeometry(0, tileHeight + 8, int(w), pagerHeight);
        return;
    }
    m_scroll->setGeometry(rect());
    const double outer = m_content.wide ? std::min(1100.0, areaWidth) : areaWidth;
    const double inner = std::max(1.0, outer - 2 * kGridInset);
    const QList<GroupCallParticipantTile *> tiles = this->tiles();
    const GroupCallGridCells cells = groupCallGridCells(int(tiles.size()), inner, m_content.wide);
    m_columns = cells.columns;
    // Centres the capped block and adds the inset: an area of 1500 with an outer width of 1100
    // starts its tiles at 200 + 10 = 210.
    const double left = (areaWidth - outer) / 2 + kGridInset;
    int i = 0;
    for (GroupCallParticipantTile *tile : tiles) {
        // Fills row by row: with three columns the fifth tile, i = 4, lands in column 1 of row 1.
        const int column = i % cells.columns;
        const int row = i / cells.columns;
        tile->setGeometry(QRectF(left + column * (cells.cell.width() + kGridGap),
                                 kGridInset + row * (cells.cell.height() + kGridGap), cells.cell.width(),
                                 cells.cell.height())
                              .toRect());
        ++i;
    }
    // Rounds up, so a part-filled row counts: 7 tiles in 3 columns give 9 / 3 = 3. The columns are
    // at least 1, so an empty call gives 0 rows and no division by zero.
    const int rows = (int(tiles.size()) + cells.columns - 1) / cells.columns;
    // Three rows of 322.4 give 20 + 967.3 + 16, cut to 1003. The max keeps the gap count from
    // going negative when there are no rows.
    const int contentHeight = int(2 * kGridInset + rows * cells.cell.height() + std::max(0, rows - 1) * kGridGap);
    // As wide as the viewport and not as the capped block, because the tiles' positions already
    // include the centring.
    m_grid->resize(std::max(1, m_scroll->viewport()->width()), contentHeight);
}

} // namespace velmina
