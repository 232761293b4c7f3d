// The tree room's page: the room with its tree, toys and photos, the
// toolbar, the tabs' chips and the strip of tiles, the clearing, the
// photo's pick and the card's share. Its tiles and the toys on the tree are
// winter_tree_room_views.cpp; what they share is winter_tree_room_parts.h.

#include "ui/winter_room/winter_tree_room.h"
#include "ui/winter_room/winter_tree_room_parts.h"

#include "l10n/tr.h"
#include "models/android_share_payload.h"
#include "platform/media_recording.h"
#include "state/winter/winter_backup.h"
#include "theme/media_settings.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "ui/composer/camera_capture_screen.h"
#include "ui/composer/media_pickers.h"
#include "ui/glass/clock_tween.h"
#include "ui/glass/glass_surface.h"
#include "ui/layout/adaptive_layout.h"
#include "ui/layout/navigator.h"
#include "ui/layout/overlay_host.h"
#include "ui/layout/ticker_mode.h"
#include "ui/widgets/emoji_picker_sheet.h"
#include "ui/widgets/layout_utils.h"
#include "ui/widgets/velmina_action_menu.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_states.h"
#include "ui/winter/winter_clock.h"
#include "ui/winter/winter_stills.h"
#include "ui/winter/winter_theme_scope.h"
#include "ui/winter_room/art/tree_crown_painter.h"
#include "ui/winter_room/art/tree_lights_painter.h"
#include "ui/winter_room/art/tree_room_life_painter.h"
#include "ui/winter_room/art/tree_room_painter.h"
#include "ui/winter_room/art/tree_toy_painter.h"
#include "ui/winter_room/tree_postcard.h"
#include "utils/async.h"
#include "utils/worker.h"
#include "utils/local_id_source.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QConicalGradient>
#include <QtGui/QFontMetricsF>
#include <QtGui/QImageReader>
#include <QtGui/QImageWriter>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QApplication>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QGestureEvent>
#include <QtWidgets/QGraphicsOpacityEffect>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPinchGesture>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <cmath>
#include <numbers>

namespace velmina {

using namespace tree_room_parts;

// Decodes the picked picture, shrinks it to fit a kToyPhotoSide square and stores it as a new JPEG
// at path. False when the picture cannot be read, the folder cannot be made, path already exists
// or the encoder fails. pickPhoto() runs it on a worker, so it uses nothing of the page.
bool copyWinterToyPhoto(const QString &picked, const QString &folder, const QString &path)
{
    QImageReader reader(picked);
    // Turns the decoded picture upright by its stored orientation; the JPEG written below is given
    // no orientation of its own, so the pixels must already be right.
    reader.setAutoTransform(true);
    reader.setAllocationLimit(kPickedPhotoAllocationMegabytes);
    // The size is asked for before the picture is decoded. When the format does not tell it, it is
    // -1 × -1, the branch below is passed over and the scaling after the read does the work.
    const QSize size = reader.size();
    if (size.width() > kToyPhotoSide || size.height() > kToyPhotoSide) {
        // The scaled size is applied before the turn, so for a quarter-turned picture the fit is
        // worked out upright and swapped back. With a side of 1000, a stored 4000 × 2000 is 2000 ×
        // 4000 upright, fits as 500 × 1000 and is asked for as 1000 × 500.
        const bool sideways = reader.transformation() & QImageIOHandler::TransformationRotate90;
        const QSize upright = sideways ? size.transposed() : size;
        // A very long, thin picture could round to a side of 0, so each side stays at least 1.
        const QSize fitted = upright.scaled(kToyPhotoSide, kToyPhotoSide, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
        reader.setScaledSize(sideways ? fitted.transposed() : fitted);
    }
    QImage image = reader.read();
    if (image.isNull() || !QDir().mkpath(folder))
        return false;
    if (image.width() > kToyPhotoSide || image.height() > kToyPhotoSide)
        image = image.scaled(kToyPhotoSide, kToyPhotoSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // NewOnly refuses a path that exists, so a photo already hung is not overwritten.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return false;
    QImageWriter writer(&file, "jpeg");
    writer.setQuality(kToyPhotoQuality);
    // JPEG has no transparency, so the alpha channel goes here.
    const bool written = writer.write(image.convertToFormat(QImage::Format_RGB32));
    // Closed before the check, so that a half-written file can be removed.
    file.close();
    if (!written)
        file.remove();
    return written;
}

// ---- the page --------------------------------------------------------------------

WinterTreeRoom::WinterTreeRoom(Deps deps, QWidget *parent)
    : QWidget(parent)
    , m_deps(std::move(deps))
    , m_ids(std::make_unique<LocalIdSource>(m_deps.clock))
{
    m_store = std::make_shared<WinterTreeStore>(m_deps.preferences, m_deps.accountId, m_deps.documentsFolder);
    TreeRoomEditor::Deps editing =
        TreeRoomEditor::storeDeps(m_deps.accountId, m_deps.clock, m_store, m_deps.game, m_deps.backup);
    if (m_deps.read)
        editing.read = m_deps.read;
    if (m_deps.write)
        editing.write = m_deps.write;
    m_editor = std::make_unique<TreeRoomEditor>(std::move(editing));
    connect(m_editor.get(), &TreeRoomEditor::changed, this, &WinterTreeRoom::sync);
    connect(m_editor.get(), &TreeRoomEditor::snack, this, &WinterTreeRoom::showSnack);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 4, 12, 0);
    column->setSpacing(10);
    m_room = new QWidget(this);
    m_room->setObjectName(QStringLiteral("treeRoom"));
    // eventFilter() gets the room's resizes and the clicks that reach its background.
    m_room->installEventFilter(this);
    column->addWidget(m_room, 1);

    // The theme's garland palette stands in when the tree names none of its own, and the festive
    // one when there is no theme either. It is asked at each paint, so a theme change needs only a
    // repaint.
    const auto fallbackPalette = [this] {
        WinterThemePreferences *prefs = WinterThemeScope::of(this);
        return m_editor->lightsPalette(prefs ? prefs->garlandPalette() : WinterGarlandPalette::festive);
    };
    m_roomLayer = new PaintLayer(m_room, [this](QPainter &p, QWidget *layer) {
        WinterThemeScope *scope = WinterThemeScope::nearest(this);
        if (!scope)
            return;
        // The closure takes the picture by value: a still is painted from the very picture whose
        // key it carries, even if m_roomShown has moved on.
        const auto paintPicture = [&](const RoomPicture &picture) {
            paintWinterStill(p, layer->size(), scope->stills(), picture.key,
                             [picture](QPainter &q, QSizeF size) {
                                 TreeRoomPainter(picture.room, picture.mood, picture.fireplace, picture.gifts)
                                     .paint(q, size);
                             },
                             layer->devicePixelRatioF());
        };
        // The new picture fades in over the one before. The room is opaque
        // and the bottom layer: its picture replaces what was there, a plain
        // copy rather than a blend, as the life above repaints it each frame.
        if (m_roomBefore && roomFading()) {
            p.setCompositionMode(QPainter::CompositionMode_Source);
            paintPicture(*m_roomBefore);
            p.setCompositionMode(QPainter::CompositionMode_SourceOver);
            p.setOpacity(roomFade());
            paintPicture(m_roomShown);
            return;
        }
        p.setCompositionMode(QPainter::CompositionMode_Source);
        paintPicture(m_roomShown);
    });
    m_roomFade = new ClockTween(m_deps.clock, 1, QEasingCurve::Linear, this);
    connect(m_roomFade, &ClockTween::valueChanged, m_roomLayer, [this](double value) {
        // At the end the old picture is dropped, and the layer goes back to painting one picture.
        if (value >= 1)
            m_roomBefore.reset();
        m_roomLayer->update();
    });
    // The extras, mood, fireplace and lights are read at each paint. Until there is a WinterTime
    // the scene stands at the fixed moment 2.4.
    m_lifeLayer = new PaintLayer(m_room, [this, fallbackPalette](QPainter &p, QWidget *layer) {
        const WinterTree &tree = m_editor->tree();
        const double t = m_lifeTime ? m_lifeTime->value() : 2.4;
        TreeRoomLifePainter(m_editor->roomKey(), tree.mood, tree.fireplace, tree.lights, fallbackPalette())
            .paint(p, layer->size(), t);
    });
    m_crownLayer = new PaintLayer(m_room, [this](QPainter &p, QWidget *layer) {
        WinterThemeScope *scope = WinterThemeScope::nearest(this);
        if (!scope)
            return;
        const WinterTree &tree = m_editor->tree();
        const QSizeF size = treeRect().size();
        // The layer is larger than the tree's box by kCrownBleed on each side, as placeLayers()
        // sets it, so the painter's origin moves in by the same amount. Change one without the
        // other and the crown shifts against its toys.
        p.translate(kCrownBleed, kCrownBleed);
        // The key names the branches and the topper, the only two settings the crown is drawn
        // from.
        paintWinterStill(p, size, scope->stills(),
                         QStringLiteral("crown:%1:%2").arg(treeName(tree.branches), treeName(tree.topper)),
                         [tree](QPainter &q, QSizeF s) { TreeCrownPainter(tree.branches, tree.topper).paint(q, s); },
                         layer->devicePixelRatioF(), 0, kCrownBleed);
    });
    m_lightsLayer = new PaintLayer(m_room, [this, fallbackPalette](QPainter &p, QWidget *layer) {
        WinterThemeScope *scope = WinterThemeScope::nearest(this);
        const WinterGarlandMotion motion = scope ? scope->preferences().garlandMotion() : WinterGarlandMotion::steady;
        // The slow clock is handed over only while m_beat listens to it; otherwise the painter
        // gets no clock.
        TreeLightsPainter(fallbackPalette(), motion, m_beat && scope ? &scope->clock().slow() : nullptr)
            .paint(p, layer->size());
    });
    // What moves follows the room's ticker and the winter rules: the life
    // on the fast beat, the lights on the slow one (never when steady).
    auto *ticker = new TickerMode(this);
    // Brings the moving parts in line with the ticker, the tree and the theme. It runs on the
    // three connections below and may run again with nothing changed, since the time and the beat
    // are created only when absent.
    const auto follow = [this, ticker] {
        WinterThemeScope *scope = WinterThemeScope::nearest(this);
        const bool animate = scope && ticker->enabled() && winterAnimates(this);
        // There may be no theme scope while the page is being built, so the time is made on the
        // first run that finds one and only switched on or off after that.
        if (scope && !m_lifeTime) {
            m_lifeTime = std::make_unique<WinterTime>(scope->clock(), animate);
            connect(m_lifeTime.get(), &WinterTime::changed, m_lifeLayer, qOverload<>(&QWidget::update));
        } else if (m_lifeTime) {
            m_lifeTime->setAnimate(animate);
        }
        // The beat exists only while the lights are on, may move and are not steady; without it
        // nothing repaints the lights layer at each tick. The callback holds the layer weakly.
        const bool blink = animate && m_editor->tree().lights &&
                           scope->preferences().garlandMotion() != WinterGarlandMotion::steady;
        if (blink && !m_beat)
            m_beat = scope->clock().slow().listen([layer = QPointer<QWidget>(m_lightsLayer)](double) {
                if (layer)
                    layer->update();
            });
        else if (!blink)
            m_beat.reset();
        m_lightsLayer->update();
    };
    connect(ticker, &TickerMode::changed, this, follow);
    connect(m_editor.get(), &TreeRoomEditor::changed, this, follow);
    WinterThemeScope::follow(this, follow);

    auto *spinner = new VelminaSpinner(32, 2.5, m_room);
    m_spinner = spinner;

    m_banner = new QWidget(m_room);
    m_banner->setObjectName(QStringLiteral("treeRoomError"));
    m_banner->setAutoFillBackground(false);
    auto *bannerRow = new QHBoxLayout(m_banner);
    bannerRow->setContentsMargins(14, 10, 10, 10);
    m_bannerText = new QLabel(m_banner);
    m_bannerText->setWordWrap(true);
    bannerRow->addWidget(m_bannerText, 1);
    auto *retry = new QPushButton(l10n::tr(QStringLiteral("Повторить")), m_banner);
    bannerRow->addWidget(retry);
    connect(retry, &QPushButton::clicked, this, [this] { spawnDetached(m_editor->load()); });
    m_banner->setStyleSheet(QStringLiteral("#treeRoomError { background: rgba(20, 20, 28, 220); border-radius: 14px; }"
                                           "#treeRoomError QLabel { color: white; }"));

    m_buttonBar = new Pill(m_room, 0.3);
    m_undo = iconButton(m_buttonBar, 0xE166, l10n::tr(QStringLiteral("Отменить действие")), 44);
    m_lights = iconButton(m_buttonBar, 0xE0F0, l10n::tr(QStringLiteral("Погасить огни")), 44);
    m_share = iconButton(m_buttonBar, 0xE80D, l10n::tr(QStringLiteral("Поделиться ёлкой")), 44);
    connect(m_undo, &QAbstractButton::clicked, this, [this] { m_editor->restore(); });
    connect(m_lights, &QAbstractButton::clicked, this, [this] {
        WinterTree next = m_editor->tree();
        next.lights = !next.lights;
        m_editor->set(std::move(next));
    });
    connect(m_share, &QAbstractButton::clicked, this, [this] { spawnDetached(share()); });
    for (QAbstractButton *button : {m_undo, m_lights, m_share}) {
        // Every button starts unable to act: nothing is loaded yet.
        auto *effect = new QGraphicsOpacityEffect(button);
        effect->setOpacity(0.35);
        button->setGraphicsEffect(effect);
        // sync() finds the button again through this tween's parent, so the button has to be its
        // parent.
        auto *fade = new ClockTween(m_deps.clock, 0.35, QEasingCurve::Linear, button);
        connect(fade, &ClockTween::valueChanged, effect, [effect](double opacity) {
            effect->setOpacity(opacity);
            // At full strength the button draws itself, not through a picture.
            effect->setEnabled(opacity < 1);
        });
        m_buttonFades.append(fade);
    }

    m_toolbar = new Pill(m_room, 0.46);
    auto *tools = new QHBoxLayout(m_toolbar);
    tools->setContentsMargins(10, 4, 10, 4);
    tools->setSpacing(2);
    // The two tables go together by position: the icon and label at an index belong to the action
    // at the same index.
    const std::pair<char32_t, const char *> toolInfo[] = {
        {0xE15B, "Меньше"},           {0xE145, "Больше"},          {0xE41A, "Повернуть"},
        {0xE5D8, "На передний план"}, {0xE14D, "Ещё одна такая"}, {0xE872, "Снять игрушку"}};
    const std::function<void()> toolActions[] = {
        [this] { m_editor->shrink(); },   [this] { m_editor->grow(); },      [this] { m_editor->turn(); },
        [this] { m_editor->toFront(); }, [this] { m_editor->duplicate(); }, [this] { m_editor->removeSelected(); }};
    for (int i = 0; i < 6; ++i) {
        QToolButton *button = iconButton(m_toolbar, toolInfo[i].first, l10n::tr(QString::fromUtf8(toolInfo[i].second)), 40);
        connect(button, &QAbstractButton::clicked, this, toolActions[i]);
        tools->addWidget(button);
        m_tools.append(button);
    }
    m_toolbarEffect = new QGraphicsOpacityEffect(m_toolbar);
    m_toolbarEffect->setOpacity(0);
    m_toolbar->setGraphicsEffect(m_toolbarEffect);
    m_toolbar->hide();
    m_toolbarShown = new ClockTween(m_deps.clock, 0, QEasingCurve::Linear, this);
    connect(m_toolbarShown, &ClockTween::valueChanged, this, &WinterTreeRoom::placeToolbar);

    // The panel has to exist before the first sync(), which goes through the chips, the strip and
    // the tiles.
    buildPanel();
    column->addSpacing(int(floatingNavBarInset(this)));
    sync();
}

WinterTreeRoom::~WinterTreeRoom()
{
    *m_alive = false;
    // The store is written while the editor still exists; a change younger than the save delay
    // would otherwise go with it.
    m_editor->flush();
}

// Builds the glass card under the room: a row with the tab chips and the chevron, and the strip of
// tiles below. The tweens made here drive placeChips() and placeStrip(), which do the sizing and
// fading, so those two have to work at any value between 0 and 1.
void WinterTreeRoom::buildPanel()
{
    auto *panel = new QWidget;
    auto *rows = new QVBoxLayout(panel);
    rows->setContentsMargins(8, 4, 8, 8);
    rows->setSpacing(4);
    auto *header = new QWidget(panel);
    header->setFixedHeight(44);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->setSpacing(4);
    // The chips scroll sideways under the wheel when the panel is narrower
    // than they are; neither row shows a bar, which at the menu's width
    // would cover the tiles' labels.
    m_chipScroll = sidewaysArea(header);
    auto *chipRow = new QWidget;
    chipRow->setAutoFillBackground(false);
    auto *chips = new QHBoxLayout(chipRow);
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(4);
    for (const TabInfo &info : kTabs) {
        auto *chip = new QToolButton(chipRow);
        chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        chip->setCheckable(true);
        chip->setAutoRaise(true);
        chip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        chip->setAccessibleName(l10n::tr(QString::fromUtf8(info.label)));
        // The tab travels with the chip as a property; sync(), placeChips() and tabChip() read it
        // back.
        chip->setProperty("treeTab", int(info.tab));
        chip->setCursor(Qt::PointingHandCursor);
        const TreeRoomTab tab = info.tab;
        // A tap on a chip also opens a folded panel, even when it is the current tab, for which
        // setTab() returns early; hence the second sync().
        connect(chip, &QAbstractButton::clicked, this, [this, tab] {
            setTab(tab);
            m_panelOpen = true;
            sync();
        });
        chips->addWidget(chip);
        m_chips.append(chip);
        // The current chip grows by its label and the one before shrinks.
        auto *growth = new ClockTween(m_deps.clock, tab == m_tab ? 1 : 0, QEasingCurve::Linear, chip);
        connect(growth, &ClockTween::valueChanged, this, &WinterTreeRoom::placeChips);
        // Chips and growths are appended together, so an index in one list fits the other.
        m_chipGrowth.append(growth);
    }
    chips->addStretch(1);
    m_chipScroll->setWidget(chipRow);
    chipRow->setAutoFillBackground(false); // setWidget turned it on
    headerRow->addWidget(m_chipScroll, 1);
    m_chevron = iconButton(header, 0xE5CC, l10n::tr(QStringLiteral("Свернуть")), 36);
    connect(m_chevron, &QAbstractButton::clicked, this, [this] {
        m_panelOpen = !m_panelOpen;
        sync();
    });
    headerRow->addWidget(m_chevron);
    rows->addWidget(header);
    m_strip = sidewaysArea(panel);
    m_strip->setFixedHeight(kStripHeight);
    m_stripEffect = new QGraphicsOpacityEffect(m_strip);
    m_strip->setGraphicsEffect(m_stripEffect);
    rows->addWidget(m_strip);
    // Holds a picture of the old tab's tiles while they fade out. It is in no layout: placeStrip()
    // lays it over the strip.
    m_stripBefore = new QLabel(panel);
    m_stripBefore->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_stripBefore->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_stripBeforeEffect = new QGraphicsOpacityEffect(m_stripBefore);
    m_stripBefore->setGraphicsEffect(m_stripBeforeEffect);
    m_stripBefore->hide();
    // All three begin at 1: panel open, strip fully shown, chevron in its open position. They
    // share placeStrip() because the strip's height, its fade and the chevron can all move at
    // once.
    m_panel = new ClockTween(m_deps.clock, 1, QEasingCurve::InOutCubic, this);
    m_stripFade = new ClockTween(m_deps.clock, 1, QEasingCurve::Linear, this);
    m_chevronTurn = new ClockTween(m_deps.clock, 1, QEasingCurve::InOutCubic, this);
    for (ClockTween *motion : {m_panel, m_stripFade, m_chevronTurn})
        connect(motion, &ClockTween::valueChanged, this, &WinterTreeRoom::placeStrip);
    layout()->addWidget(new VelminaGlassCard(panel, 24, QMargins(0, 0, 0, 0), this));
    fillStrip();
}

void WinterTreeRoom::setTab(TreeRoomTab tab)
{
    if (m_tab == tab)
        return;
    const Duration fade = reducedMotionDuration(this, kPanelMotion);
    // The new tab's tiles fade in where the old ones fade out, these as a
    // picture that takes no clicks.
    if (fade > Duration::zero() && m_strip->isVisible() && m_strip->height() > 0)
        m_stripBefore->setPixmap(m_strip->viewport()->grab());
    else
        m_stripBefore->clear();
    // The order matters: the old strip is grabbed before fillStrip() replaces its tiles, and the
    // fade is put back to 0 after that, so the new tiles begin unseen.
    m_tab = tab;
    fillStrip();
    // A jump to 0 without motion, then the run to 1. When fade is zero the second step is a jump
    // too and the tiles simply change.
    m_stripFade->animateTo(0, Duration::zero());
    m_stripFade->animateTo(1, fade);
    // The chips follow however the tab was chosen.
    sync();
}

double WinterTreeRoom::roomFade() const { return m_roomFade->value(); }

bool WinterTreeRoom::roomFading() const { return m_roomFade->value() < 1; }

double WinterTreeRoom::toolbarOpacity() const { return m_toolbarShown->value(); }

double WinterTreeRoom::panelReveal() const { return m_panel->value(); }

double WinterTreeRoom::stripFade() const { return m_stripFade->value(); }

// The effect keeps its last opacity after the label is hidden, so hidden has to count as 0.
double WinterTreeRoom::stripBeforeOpacity() const
{
    return m_stripBefore->isHidden() ? 0 : m_stripBeforeEffect->opacity();
}

// Uses the tab's number as an index, so the chips must be made in the order of TreeRoomTab.
double WinterTreeRoom::chipGrowth(TreeRoomTab tab) const { return m_chipGrowth[int(tab)]->value(); }

// Maps 0 to 1 onto -1 to 1: closed is -1, halfway 0, open 1. placeStrip() multiplies it by 90
// degrees.
double WinterTreeRoom::chevronTurn() const { return m_chevronTurn->value() * 2 - 1; }

bool WinterTreeRoom::lifeMoves() const { return m_lifeTime && m_lifeTime->animates(); }

double WinterTreeRoom::lifeTime() const { return m_lifeTime ? m_lifeTime->value() : 0; }

// Applies the toolbar's tween. The tween's target tells whether the toolbar is coming or going,
// which its value cannot: at 0.5 it could be either.
void WinterTreeRoom::placeToolbar()
{
    const double shown = m_toolbarShown->value();
    m_toolbarEffect->setOpacity(shown);
    // A toolbar on its way out is only a picture: touches go to the room.
    const bool coming = m_toolbarShown->target() > 0;
    m_toolbar->setAttribute(Qt::WA_TransparentForMouseEvents, !coming);
    // Stays visible until the fade out reaches 0, and is already visible at 0 when it is on its
    // way in.
    m_toolbar->setVisible(coming || shown > 0);
}

// Puts the three panel tweens onto the widgets. It is called as any of them moves and by sync(),
// so it works out everything from the current values and may run twice for the same ones.
void WinterTreeRoom::placeStrip()
{
    const double open = m_panel->value();
    m_strip->setFixedHeight(int(std::lround(kStripHeight * open)));
    // A strip folded to 0 is hidden as well, so setTab() does not take a picture of it.
    m_strip->setVisible(open > 0);
    const double fade = m_stripFade->value();
    m_stripEffect->setOpacity(fade);
    m_stripEffect->setEnabled(fade < 1);
    // The old tiles show only during a fade, over an open strip, and when setTab() took a picture.
    // They fade against the new ones: at 0.3 the new tab stands at 0.3 and the old one at 0.7.
    const bool before = fade < 1 && open > 0 && !m_stripBefore->pixmap().isNull();
    if (before) {
        // Follows the strip's place and height, so the old picture is cut off along with a panel
        // that folds during the fade.
        m_stripBefore->setGeometry(m_strip->x(), m_strip->y(), m_strip->viewport()->width(), m_strip->height());
        m_stripBeforeEffect->setOpacity(1 - fade);
        m_stripBefore->raise();
    } else if (!m_stripBefore->pixmap().isNull()) {
        // The picture is of no use after the fade, and an empty one keeps `before` false next
        // time.
        m_stripBefore->clear();
    }
    m_stripBefore->setVisible(before);
    // The chevron points down while open (a quarter turn) and up while
    // closed, turning through its resting direction.
    const double turn = chevronTurn() * 90;
    const QColor ink = VelminaColors::of(this).textMain;
    // Turning the icon makes a new pixmap, so steps that change neither the angle nor the ink
    // colour stop here. The last two drawn are kept as properties on the button.
    if (m_chevron->property("turn") == QVariant(turn) && m_chevron->property("ink") == QVariant(ink))
        return;
    m_chevron->setProperty("turn", turn);
    m_chevron->setProperty("ink", ink);
    QPixmap arrow = VelminaIcons::pixmap(material(0xE5CC), 24, ink, 2);
    if (turn != 0) {
        // Same pixel size and ratio as the unturned arrow, and cleared first, since a new pixmap
        // holds undefined pixels.
        QPixmap turned(arrow.size());
        turned.setDevicePixelRatio(arrow.devicePixelRatio());
        turned.fill(Qt::transparent);
        QPainter p(&turned);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The painter works in device-independent units, so the centre must too: a 48-pixel arrow
        // at ratio 2 turns about (12, 12).
        const QPointF centre = QRectF(QPointF(0, 0), arrow.deviceIndependentSize()).center();
        p.translate(centre);
        p.rotate(turn);
        p.translate(-centre);
        p.drawPixmap(0, 0, arrow);
        p.end();
        arrow = turned;
    }
    m_chevron->setIcon(QIcon(arrow));
}

// Gives the chips their label and width for the tweens' present values: each chip lies between its
// narrow width and the wide one.
void WinterTreeRoom::placeChips()
{
    for (int i = 0; i < m_chips.size(); ++i) {
        QAbstractButton *chip = m_chips[i];
        const double grown = m_chipGrowth[i]->value();
        const QString label = l10n::tr(QString::fromUtf8(kTabs[chip->property("treeTab").toInt()].label));
        // A shrinking chip keeps its label, cut at its edge, until it is gone.
        chip->setText(grown > 0 ? label : QString());
        const auto [narrow, wide] = chipWidths(chip, label);
        // With widths of 36 and 100, a chip grown by 0.25 is 36 + 64 × 0.25 = 52 wide.
        chip->setFixedWidth(int(std::lround(narrow + (wide - narrow) * grown)));
    }
    // Once the row has taken the current chip's width of now.
    QTimer::singleShot(0, m_chipScroll, [scroll = QPointer<QScrollArea>(m_chipScroll), chip = QPointer<QAbstractButton>(tabChip(m_tab))] {
        // Either may be deleted before the queued call runs.
        if (scroll && chip)
            scroll->ensureWidgetVisible(chip, 8, 0);
    });
}

QAbstractButton *WinterTreeRoom::tabChip(TreeRoomTab tab) const
{
    for (QAbstractButton *chip : m_chips)
        if (chip->property("treeTab").toInt() == int(tab))
            return chip;
    return nullptr;
}

QAbstractButton *WinterTreeRoom::toolButton(const QString &tooltip) const
{
    for (QAbstractButton *tool : m_tools)
        if (tool->toolTip() == tooltip)
            return tool;
    return nullptr;
}

TreeRoomTile *WinterTreeRoom::tile(const QString &label) const
{
    for (TreeRoomTile *tile : m_tiles)
        if (tile->spec().label == label)
            return tile;
    return nullptr;
}

// Builds a fresh row of tiles for the current tab. The scroll area deletes its former widget, and
// the old tiles with it, when it is given the new one.
void WinterTreeRoom::fillStrip()
{
    auto *row = new QWidget;
    row->setAutoFillBackground(false);
    auto *tiles = new QHBoxLayout(row);
    tiles->setContentsMargins(2, 4, 2, 4);
    tiles->setSpacing(6);
    m_tiles.clear();
    for (TreeRoomTile::Spec &spec : tileSpecs()) {
        const bool wide = spec.wide;
        auto *tile = new TreeRoomTile(std::move(spec), &m_deps.clock, row);
        if (wide)
            tile->setMinimumWidth(104);
        else
            tile->setFixedWidth(64);
        tiles->addWidget(tile);
        m_tiles.append(tile);
    }
    tiles->addStretch(1);
    m_strip->setWidget(row);
    row->setAutoFillBackground(false); // setWidget turned it on
}

// Describes the tiles of the current tab. The specs hold questions, not answers: selected, enabled
// and lock are closures that ask the editor when called, so sync() can refresh the tiles without
// building them again. They use the editor's plain pointer; the page owns the editor and the tiles
// alike.
QList<TreeRoomTile::Spec> WinterTreeRoom::tileSpecs()
{
    TreeRoomEditor *editor = m_editor.get();
    const auto ready = [editor] { return editor->ready(); };
    const auto ink = [this] { return VelminaColors::of(this).textMain; };
    QList<TreeRoomTile::Spec> specs;
    // Wraps an edit as a tap: it works on a copy of the tree at the time of the tap and hands it
    // to set(), so each tap is one undo step.
    const auto change = [editor](std::function<void(WinterTree &)> edit) {
        return [editor, edit] {
            WinterTree next = editor->tree();
            edit(next);
            editor->set(std::move(next));
        };
    };
    switch (m_tab) {
    case TreeRoomTab::toys:
        // Free and reward toys go through the same code; for a toy that no reward names, lockOf()
        // finds nothing and tryUnlocked() lets it pass.
        for (const auto *table : {&treeFreeToys(), &treeRewardToys()}) {
            for (const TreeToyArt &toy : *table) {
                const QString art = toy.art;
                specs.append({.label = toy.name,
                              .paint = [art](QPainter &p, QRectF box) {
                                  p.translate(box.center() - QPointF(21, 21));
                                  TreeToyPainter(art).paint(p, QSizeF(42, 42));
                              },
                              .enabled = ready,
                              .lock = [editor, art] { return editor->lockOf(WinterRewardKind::toy, art); },
                              .onTap = [editor, art] {
                                  // Locked does not mean disabled: a tap on a locked toy hangs
                                  // nothing and brings the snack that names the reward.
                                  if (editor->tryUnlocked(WinterRewardKind::toy, art))
                                      editor->add(TreeToyKind::art, art);
                              }});
            }
        }
        break;
    case TreeRoomTab::emoji:
        specs.append({.label = QStringLiteral("Любой эмодзи"),
                      .paint = [ink](QPainter &p, QRectF box) {
                          VelminaIcons::paint(p, QRectF(box.center() - QPointF(13, 13), QSizeF(26, 26)),
                                              material(0xEA22), ink());
                      },
                      .enabled = ready,
                      .onTap = [this] {
                          // The picker's answer can come after the page has gone, so the callback
                          // holds the page weakly.
                          QPointer<WinterTreeRoom> self(this);
                          spawnDetached(showReactionEmojiPicker(
                              this,
                              [self](const QString &emoji) {
                                  if (self)
                                      self->m_editor->add(TreeToyKind::emoji, emoji);
                              },
                              l10n::tr(QStringLiteral("Повесить на ёлку"))));
                      }});
        for (const QString &emoji : treeEmoji()) {
            specs.append({.label = emoji,
                          .paint = [emoji](QPainter &p, QRectF box) { paintText(p, box, emoji, 30, Qt::black); },
                          .enabled = ready,
                          .onTap = [editor, emoji] { editor->add(TreeToyKind::emoji, emoji); }});
        }
        break;
    case TreeRoomTab::photo:
        // The gallery first, then the camera. Both stay disabled while a pick or a share is
        // running, since pickPhoto() would return at once.
        for (const bool camera : {false, true}) {
            specs.append({.label = camera ? QStringLiteral("Снять фото") : QStringLiteral("Фото из галереи"),
                          .paint = [ink, camera](QPainter &p, QRectF box) {
                              paintIconOver(p, box, camera ? 0xE412 : 0xE410,
                                            l10n::tr(camera ? QStringLiteral("Снять фото") : QStringLiteral("Из галереи")),
                                            22, 12, ink());
                          },
                          .wide = true,
                          .enabled = [editor] { return editor->ready() && !editor->busy(); },
                          .onTap = [this, camera] { spawnDetached(pickPhoto(camera)); }});
        }
        break;
    case TreeRoomTab::lights:
        // Clears the tree's own palette, so lightsPalette() goes back to the theme's. Selected
        // means that no palette is stored.
        specs.append({.label = QStringLiteral("Цвета темы"),
                      .paint = [ink](QPainter &p, QRectF box) {
                          paintIconOver(p, box, 0xE40A, l10n::tr(QStringLiteral("Как в теме")), 22, 12, ink());
                      },
                      .wide = true,
                      .selected = [editor] { return !editor->tree().lightsPalette.has_value(); },
                      .enabled = ready,
                      .onTap = change([](WinterTree &t) { t.lightsPalette.reset(); })});
        for (const WinterGarlandPalette palette : winterChoices<WinterGarlandPalette>()) {
            const QString name = winterName(palette);
            specs.append({.label = winterLabel(palette),
                          .paint = [palette, ink](QPainter &p, QRectF box) {
                              const QList<QRgb> colours = winterBulbColors(palette);
                              const double step = 16;
                              // Centres the row of bulbs: five bulbs 16 apart span 64, so the
                              // first is 32 left of the centre.
                              const double left = box.center().x() - step * (colours.size() - 1) / 2;
                              p.setPen(Qt::NoPen);
                              for (int i = 0; i < colours.size(); ++i) {
                                  p.setBrush(QColor::fromRgb(colours[i]));
                                  p.drawEllipse(QPointF(left + step * i, box.top() + 24), 7, 7);
                              }
                              paintText(p, QRectF(box.left(), box.top() + 36, box.width(), 24), winterLabel(palette),
                                        12, ink());
                          },
                          .wide = true,
                          .selected = [editor, name] { return editor->tree().lightsPalette == name; },
                          .enabled = ready,
                          .lock = [editor, name] { return editor->lockOf(WinterRewardKind::garland, name); },
                          .onTap = [editor, name] {
                              if (!editor->tryUnlocked(WinterRewardKind::garland, name))
                                  return;
                              WinterTree next = editor->tree();
                              next.lightsPalette = name;
                              // Choosing colours also lights the garland; otherwise the choice
                              // would not be seen on a dark tree.
                              next.lights = true;
                              editor->set(std::move(next));
                          }});
        }
        break;
    case TreeRoomTab::tree:
        for (const TreeBranches branches :
             {TreeBranches::green, TreeBranches::snowy, TreeBranches::blue, TreeBranches::silver}) {
            specs.append({.label = treeLabel(branches),
                          .paint = [branches, ink](QPainter &p, QRectF box) {
                              paintText(p, box, treeLabel(branches), 13, ink());
                          },
                          .wide = true,
                          .selected = [editor, branches] { return editor->tree().branches == branches; },
                          .enabled = ready,
                          .onTap = change([branches](WinterTree &t) { t.branches = branches; })});
        }
        for (const TreeTopper topper : {TreeTopper::star, TreeTopper::snowflake, TreeTopper::angel, TreeTopper::bow,
                                        TreeTopper::comet, TreeTopper::crown, TreeTopper::none}) {
            const QString name = treeName(topper);
            specs.append({.label = treeLabel(topper),
                          .paint = [topper, ink](QPainter &p, QRectF box) {
                              if (topper == TreeTopper::none)
                                  return paintText(p, box, treeLabel(topper), 13, ink());
                              p.translate(box.center() - QPointF(20, 20));
                              TreeTopperPainter(topper).paint(p, QSizeF(40, 40));
                          },
                          .wide = true,
                          .selected = [editor, topper] { return editor->tree().topper == topper; },
                          .enabled = ready,
                          .lock = [editor, name] { return editor->lockOf(WinterRewardKind::topper, name); },
                          .onTap = [editor, name, topper] {
                              if (!editor->tryUnlocked(WinterRewardKind::topper, name))
                                  return;
                              WinterTree next = editor->tree();
                              next.topper = topper;
                              editor->set(std::move(next));
                          }});
        }
        break;
    case TreeRoomTab::room:
        for (const TreeMood mood : {TreeMood::morning, TreeMood::evening, TreeMood::night}) {
            specs.append({.label = treeLabel(mood),
                          .paint = [mood, ink](QPainter &p, QRectF box) {
                              paintIconOver(p, box, moodIcon(mood), treeLabel(mood), 22, 12, ink());
                          },
                          .wide = true,
                          .selected = [editor, mood] { return editor->tree().mood == mood; },
                          .enabled = ready,
                          .onTap = change([mood](WinterTree &t) { t.mood = mood; })});
        }
        specs.append({.label = QStringLiteral("Камин"),
                      .paint = [ink](QPainter &p, QRectF box) {
                          paintText(p, box, QStringLiteral("🔥 ") + l10n::tr(QStringLiteral("Камин")), 13, ink());
                      },
                      .wide = true,
                      .selected = [editor] { return editor->tree().fireplace; },
                      .enabled = ready,
                      .onTap = change([](WinterTree &t) { t.fireplace = !t.fireplace; })});
        // Each tap adds a present and wraps after six: (6 + 1) % 7 is 0. The label is the bare
        // template, and spoken fills in the number.
        specs.append({.label = QStringLiteral("Подарков: {0}"),
                      .paint = [editor, ink](QPainter &p, QRectF box) {
                          paintText(p, box, QStringLiteral("🎁 %1").arg(editor->tree().gifts), 13, ink());
                      },
                      .wide = true,
                      .enabled = ready,
                      .onTap = change([](WinterTree &t) { t.gifts = (t.gifts + 1) % 7; }),
                      .spoken = [editor] {
                          return l10n::trFormat(QStringLiteral("Подарков: {0}"), {editor->tree().gifts});
                      }});
        for (const WinterReward &reward : winterRewards()) {
            if (reward.kind != WinterRewardKind::room)
                continue;
            const QString item = reward.item;
            const QString title = reward.title;
            specs.append({.label = title,
                          .paint = [title, ink](QPainter &p, QRectF box) { paintText(p, box, title, 12, ink()); },
                          .wide = true,
                          .selected = [editor, item] { return editor->tree().room.contains(item); },
                          .enabled = ready,
                          .lock = [editor, item] { return editor->lockOf(WinterRewardKind::room, item); },
                          .onTap = [editor, item] {
                              if (!editor->tryUnlocked(WinterRewardKind::room, item))
                                  return;
                              WinterTree next = editor->tree();
                              // A second tap takes the extra out again: removeOne() is false only
                              // when it was not there.
                              if (!next.room.removeOne(item))
                                  next.room.append(item);
                              editor->set(std::move(next));
                          }});
        }
        // Disabled on a bare tree, where clearing would only add an undo step that changes
        // nothing.
        specs.append({.label = QStringLiteral("Снять все игрушки"),
                      .paint = [ink](QPainter &p, QRectF box) {
                          paintIconOver(p, box, 0xE872, l10n::tr(QStringLiteral("Снять всё")), 22, 12, ink());
                      },
                      .wide = true,
                      .enabled = [editor] { return editor->ready() && !editor->tree().toys.isEmpty(); },
                      .onTap = [this] { spawnDetached(askToClear()); }});
        break;
    }
    return specs;
}

// Asks before taking all toys off. The page may be closed or left while the dialog is open, so the
// answer counts only if the page still exists and is visible. clearToys() goes through set(), so
// it can be undone too.
QCoro::Task<> WinterTreeRoom::askToClear()
{
    QPointer<WinterTreeRoom> self(this);
    auto asking = confirmWithVelminaDialog(this, {.title = l10n::tr(QStringLiteral("Снять все игрушки?")),
                                                  .message = l10n::tr(QStringLiteral("Огни, макушка и комната останутся.")),
                                                  .cancel = l10n::tr(QStringLiteral("Отмена")),
                                                  .proceed = l10n::tr(QStringLiteral("Снять"))});
    const bool yes = co_await std::move(asking);
    if (yes && self && self->isVisible())
        self->m_editor->clearToys();
}

// The crown, the lights and the toys all take the tree's box from here and so stay in line with
// each other at any size.
QRectF WinterTreeRoom::treeRect() const { return TreeRoomLayout(QSizeF(m_room->size())).tree; }

// A resize lays out the room again, and a release that reaches the room itself drops the
// selection. Neither event is held back from the room.
bool WinterTreeRoom::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_room) {
        if (event->type() == QEvent::Resize)
            placeLayers();
        else if (event->type() == QEvent::MouseButtonRelease)
            m_editor->select(std::nullopt);
    }
    return QWidget::eventFilter(watched, event);
}

// Lays out everything inside the room for its present size. The children are placed by hand, since
// they overlap; syncToys() comes last because the toys' places are fractions of the tree's box.
void WinterTreeRoom::placeLayers()
{
    const QRect all = m_room->rect();
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(all), kRoomRadius, kRoomRadius);
    // Cuts the children to the rounded corners as well, which a rounded background would not.
    m_room->setMask(QRegion(rounded.toFillPolygon().toPolygon()));
    m_roomLayer->setGeometry(all);
    m_lifeLayer->setGeometry(all);
    const QRect tree = treeRect().toAlignedRect();
    const int bleed = int(kCrownBleed);
    m_crownLayer->setGeometry(tree.adjusted(-bleed, -bleed, bleed, bleed));
    m_lightsLayer->setGeometry(tree);
    m_spinner->adjustSize();
    m_spinner->move(all.center() - m_spinner->rect().center());
    m_banner->setGeometry(16, 14, std::max(0, all.width() - 32), m_banner->sizeHint().height());
    auto *bar = m_buttonBar;
    // A widget takes one layout only, so the old one has to go before a column or a row is made.
    // The buttons belong to the bar and survive.
    delete bar->layout();
    // From 560 high the buttons stand in a column, below that in a row.
    QBoxLayout *buttons = all.height() >= 560 ? static_cast<QBoxLayout *>(new QVBoxLayout(bar))
                                              : static_cast<QBoxLayout *>(new QHBoxLayout(bar));
    buttons->setContentsMargins(4, 4, 4, 4);
    buttons->setSpacing(0);
    for (QAbstractButton *button : {m_undo, m_lights, m_share})
        buttons->addWidget(button);
    bar->adjustSize();
    bar->move(all.width() - bar->width() - 12, 12);
    m_toolbar->adjustSize();
    m_toolbar->move((all.width() - m_toolbar->width()) / 2, all.height() - m_toolbar->height() - 12);
    syncToys();
}

// Brings the whole page in line with the editor, the tab and the panel. It may run as often as
// needed: tweens are sent to their targets, and the chip styles and the room picture change only
// when they differ.
void WinterTreeRoom::sync()
{
    TreeRoomEditor &editor = *m_editor;
    m_spinner->setVisible(editor.loading());
    m_banner->setVisible(editor.error().has_value());
    m_bannerText->setText(editor.error().value_or(QString()));
    const bool ready = editor.ready();
    m_undo->setEnabled(ready && editor.historySize() > 0);
    const bool lit = editor.tree().lights;
    m_lights->setEnabled(ready);
    m_lights->setToolTip(l10n::tr(lit ? QStringLiteral("Погасить огни") : QStringLiteral("Зажечь огни")));
    m_lights->setAccessibleName(m_lights->toolTip());
    m_lights->setIcon(QIcon(VelminaIcons::pixmap(material(lit ? 0xE0F0 : 0xE9B8), 24, Qt::white, 2)));
    // Busy covers a photo being picked as well as a share: the two exclude each other.
    m_share->setEnabled(ready && !editor.busy());
    for (int i = 0; i < m_buttonFades.size(); ++i) {
        auto *button = static_cast<QAbstractButton *>(m_buttonFades[i]->parent());
        m_buttonFades[i]->animateTo(button->isEnabled() ? 1 : 0.35, reducedMotionDuration(this, kButtonFade));
    }
    // The toolbar fades in and out with the selection.
    m_toolbarShown->animateTo(ready && editor.selected().has_value() ? 1 : 0,
                              reducedMotionDuration(this, kPanelMotion));
    // Called here too, since a new target alone changes whether the toolbar takes clicks, before
    // its value has moved.
    placeToolbar();
    m_toolbar->raise();
    m_buttonBar->raise();
    m_banner->raise();
    for (QAbstractButton *chip : m_chips) {
        const auto tab = TreeRoomTab(chip->property("treeTab").toInt());
        // kTabs is indexed by the tab's number and must keep the order of TreeRoomTab.
        const TabInfo &info = kTabs[int(tab)];
        const bool current = tab == m_tab;
        chip->setChecked(current);
        // The current chip: its label in the accent on a light accent fill.
        const QColor accent = VelminaColors::of(this).accent;
        const QString look = QStringLiteral("QToolButton { border: none; border-radius: 16px; padding: 6px 8px; }"
                                            "QToolButton:checked { background: rgba(%1, %2, %3, 0.14); color: %4;"
                                            " font-weight: 600; padding: 6px 12px 6px 10px; }")
                                 .arg(accent.red())
                                 .arg(accent.green())
                                 .arg(accent.blue())
                                 .arg(accent.name());
        // Setting a style sheet restyles the widget even when the text is the same, so it is set
        // only at first and when the accent has changed.
        if (chip->styleSheet() != look)
            chip->setStyleSheet(look);
        chip->setIcon(QIcon(VelminaIcons::pixmap(material(info.icon), 20,
                                                 current ? VelminaColors::of(this).accent
                                                         : VelminaColors::of(this).textSec,
                                                 2)));
    }
    for (int i = 0; i < m_chips.size(); ++i)
        m_chipGrowth[i]->animateTo(m_chips[i] == tabChip(m_tab) ? 1 : 0, reducedMotionDuration(this, kPanelMotion));
    // Called directly as well, so labels and widths are right even when no tween moves.
    placeChips();
    m_chevron->setToolTip(l10n::tr(m_panelOpen ? QStringLiteral("Свернуть") : QStringLiteral("Украшать")));
    m_chevron->setAccessibleName(m_chevron->toolTip());
    const Duration panelMotion = reducedMotionDuration(this, kPanelMotion);
    m_panel->animateTo(m_panelOpen ? 1 : 0, panelMotion);
    m_chevronTurn->animateTo(m_panelOpen ? 1 : 0, panelMotion);
    placeStrip();
    const WinterTree &tree = editor.tree();
    // The key has to hold everything the room picture is drawn from. A setting missing here would
    // change without the picture following, because only a new key replaces m_roomShown.
    RoomPicture picture{.key = QStringLiteral("room:%1:%2:%3:%4")
                                   .arg(treeName(tree.mood))
                                   .arg(tree.fireplace ? 1 : 0)
                                   .arg(tree.gifts)
                                   .arg(editor.roomKey()),
                        .room = editor.roomKey(),
                        .mood = tree.mood,
                        .fireplace = tree.fireplace,
                        .gifts = tree.gifts};
    if (picture.key != m_roomShown.key) {
        // The first picture simply shows; a later one fades in over 500 ms.
        if (!m_roomShown.key.isEmpty()) {
            // A change during a fade keeps the picture the fade began from: going from A to B and
            // then to C before the end, C fades in over A.
            if (!m_roomBefore || !roomFading())
                m_roomBefore = m_roomShown;
            m_roomFade->animateTo(0, Duration::zero());
            m_roomFade->animateTo(1, reducedMotionDuration(this, kRoomFade));
        }
        m_roomShown = std::move(picture);
    }
    for (TreeRoomTile *tile : m_tiles)
        tile->refresh();
    m_roomLayer->update();
    m_lifeLayer->update();
    m_crownLayer->update();
    m_lightsLayer->setVisible(lit);
    m_lightsLayer->update();
    syncToys();
}

// The photo of a toy at kToyPhotoWidth, or none. Each name is read once and the result kept, a
// failure included, so a missing file is not tried again when its toy gets a new view.
std::optional<QImage> WinterTreeRoom::photoOf(const QString &name)
{
    if (const auto known = m_photos.find(name); known != m_photos.end())
        return known->second;
    std::optional<QImage> photo;
    // A name from the stored tree becomes part of a path, so only one that isPhotoName() accepts
    // is opened.
    if (m_editor->photoFolder() && WinterTreeStore::isPhotoName(name)) {
        QImageReader reader(QDir(*m_editor->photoFolder()).filePath(name));
        reader.setAllocationLimit(kToyPhotoAllocationMegabytes);
        const QSize size = reader.size();
        // Keeps the shape: for a width of 200, 4000 × 3000 becomes 200 × 150. A very wide picture
        // could come to 0 high, hence at least 1.
        if (size.width() > 0 && size.height() > 0)
            reader.setScaledSize(QSize(kToyPhotoWidth, std::max(1, size.height() * kToyPhotoWidth / size.width())));
        QImage image = reader.read();
        if (!image.isNull())
            photo = std::move(image);
    }
    m_photos.emplace(name, photo);
    return photo;
}

// Matches the views to the tree's toys, makes the missing ones, deletes those left over and then
// places them all. It leaves m_toys and m_shownToys with the length and order of the tree; the
// next run relies on that to tell which view shows which toy.
void WinterTreeRoom::syncToys()
{
    const QList<TreeToy> &toys = m_editor->tree().toys;
    const QRectF tree = treeRect();
    // A toy that stays on the tree keeps its view (a drag, a turn, another
    // toy hung or taken off); only a toy new on the tree drops in.
    QList<TreeToyView *> old = m_toys;
    QList<TreeToy> oldToys = m_shownToys;
    // Position, scale and angle are left out: a moved or turned toy is still the same toy.
    const auto sameToy = [](const TreeToy &a, const TreeToy &b) { return a.kind == b.kind && a.value == b.value; };
    QList<TreeToyView *> views;
    for (int i = 0; i < toys.size(); ++i) {
        int match = -1;
        // First the same index, then the first free view of the same toy. When A is taken from A,
        // B, C, toy 0 is B and finds old view 1, toy 1 is C and finds old view 2, and A's view is
        // left over.
        if (i < old.size() && old[i] && sameToy(oldToys[i], toys[i]))
            match = i;
        for (int j = 0; match < 0 && j < old.size(); ++j)
            if (old[j] && sameToy(oldToys[j], toys[i]))
                match = j;
        TreeToyView *view = nullptr;
        if (match >= 0) {
            view = old[match];
            // Emptied so that two equal toys do not claim the same view.
            old[match] = nullptr;
            view->setIndex(i);
        } else {
            view = new TreeToyView(*m_editor, m_deps.clock, i, [this] { return treeRect().size(); },
                                   reducedMotionDuration(this, TreeToyView::kDrop), m_room);
            if (toys[i].kind == TreeToyKind::photo)
                view->setPhoto(photoOf(toys[i].value));
            view->show();
        }
        views.append(view);
    }
    // Views that were matched are null here, and deleting null does nothing.
    for (TreeToyView *gone : old)
        delete gone;
    m_toys = views;
    m_shownToys = toys;
    for (int i = 0; i < toys.size(); ++i) {
        const TreeToy &toy = toys[i];
        TreeToyView *view = m_toys[i];
        // The toy is 0.135 of the tree's width at scale 1, and its view has 10 more but at least
        // 40, so a small toy can still be hit. In a tree 300 wide, scale 1 gives 40.5 and 50.5,
        // scale 0.5 gives 20.25 and 40.
        const double d = 0.135 * tree.width() * toy.scale;
        const double side = std::max(d + 10, 40.0);
        // Toy positions are fractions of the tree's box, so they hold at any room size.
        const QPointF centre(tree.left() + toy.position.x() * tree.width(), tree.top() + toy.position.y() * tree.height());
        view->setGeometry(QRectF(centre - QPointF(side / 2, side / 2), QSizeF(side, side)).toAlignedRect());
        QString name;
        switch (toy.kind) {
        case TreeToyKind::photo:
            name = l10n::tr(QStringLiteral("Игрушка с фотографией"));
            break;
        case TreeToyKind::emoji:
            name = l10n::trFormat(QStringLiteral("Игрушка {0}"), {toy.value});
            break;
        case TreeToyKind::art: {
            const QString known = treeToyName(toy.value);
            name = l10n::tr(known.isEmpty() ? QStringLiteral("Игрушка") : known);
            break;
        }
        }
        view->setAccessibleName(name);
        view->setAccessibleDescription(m_editor->selected() == i ? l10n::tr(QStringLiteral("выбрана")) : QString());
        view->setSelected(m_editor->selected() == i, reducedMotionDuration(this, TreeToyView::kSelection));
        // Raised in list order, so a later toy lies over an earlier one; toFront() relies on this
        // by moving its toy to the end.
        view->raise();
        view->update();
    }
    // The toys were raised above everything, so the controls go back on top.
    m_spinner->raise();
    m_toolbar->raise();
    m_buttonBar->raise();
    m_banner->raise();
}

// A page that is not on screen stays silent: its late answers would otherwise appear over another
// page.
void WinterTreeRoom::showSnack(const QString &text)
{
    if (!isVisible())
        return;
    if (OverlayHost *host = OverlayHost::of(this))
        host->replaceSnack(text);
}

void WinterTreeRoom::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Only the first show loads; later shows keep the tree being edited, and a repeat goes through
    // the banner's button.
    if (!m_loadStarted) {
        m_loadStarted = true;
        spawnDetached(m_editor->load());
    }
}

void WinterTreeRoom::hideEvent(QHideEvent *event)
{
    // Leaving the page stores a change that is still waiting.
    m_editor->flush();
    QWidget::hideEvent(event);
}

// Gets a photo from the camera or the gallery, copies it shrunk into the photo folder and hangs
// it. A failure on the way ends in the one snack below, while closing the camera or the gallery
// without a choice leaves picked empty and ends silently. The page may vanish at any wait, so
// members are touched only after a look at alive.
QCoro::Task<> WinterTreeRoom::pickPhoto(bool camera)
{
    TreeRoomEditor &editor = *m_editor;
    if (editor.busy() || !editor.ready() || !editor.photoFolder())
        co_return;
    QPointer<WinterTreeRoom> self(this);
    const std::weak_ptr<bool> alive = m_alive;
    // Disables both photo tiles and the share button until it is cleared at the end.
    editor.setBusy(true);
    // Copied now, since the editor may be gone when the photo is stored.
    const QString folder = *editor.photoFolder();
    QString picked;
    bool failed = false;
    try {
        if (camera) {
            Navigator *navigator = Navigator::of(this);
            if (!m_deps.camera || !navigator)
                throw std::runtime_error("no camera");
            // A machine without a camera (a desktop, Wine) answers with the
            // failure snack rather than an empty camera page.
            auto listing = m_deps.camera->camera().cameras();
            const std::vector<CaptureDeviceInfo> cameras = co_await std::move(listing);
            if (alive.expired())
                co_return;
            if (cameras.empty())
                throw std::runtime_error("no camera");
            auto pushed = navigator->push(new CameraCaptureScreen({.devices = *m_deps.camera,
                                                                    .clock = m_deps.clock,
                                                                    .folder = m_deps.cameraFolder}),
                                          QStringLiteral("camera"));
            const std::optional<QVariant> result = co_await std::move(pushed);
            // The camera page answers with a map; anything but a photo, a closed page too, counts
            // as nothing picked.
            if (result && result->typeId() == QMetaType::QVariantMap &&
                result->toMap().value(QStringLiteral("type")).toString() == QLatin1String("image"))
                picked = result->toMap().value(QStringLiteral("file")).toString();
        } else {
            if (!m_deps.photos)
                throw std::runtime_error("no gallery");
            auto picking = m_deps.photos->pick({.type = FilePickerType::images});
            const auto files = co_await std::move(picking);
            if (files && !files->empty())
                picked = files->front().path;
        }
        if (!picked.isEmpty() && !alive.expired()) {
            // The name comes from the page's id source, not from the picked file;
            // copyWinterToyPhoto() refuses a name that is taken.
            const QString name = QString::number(m_ids->nextMicros()) + QStringLiteral(".image");
            const QString path = QDir(folder).filePath(name);
            // The worker gets values only, so it may outlast the page.
            auto copying = runOnWorker<bool>([picked, path, folder] { return copyWinterToyPhoto(picked, folder, path); });
            const bool copied = co_await std::move(copying);
            // A room that went meanwhile keeps no copy nobody hangs.
            if (alive.expired())
                QFile::remove(path);
            else if (!copied)
                throw std::runtime_error("photo not copied");
            else
                editor.add(TreeToyKind::photo, name);
        }
    } catch (const WaitCancelled &) {
        // A cancelled wait is passed on, not reported as a failed photo.
        throw;
    } catch (const std::exception &) {
        failed = true;
    }
    // The camera's own file was only a way in: the copy is what stays.
    if (camera && !picked.isEmpty())
        QFile::remove(picked);
    if (alive.expired())
        co_return;
    editor.setBusy(false);
    if (failed)
        showSnack(l10n::tr(QStringLiteral("Не удалось добавить фотографию")));
}

// Draws the postcard and writes it to the share folder; gives its path, or none when the encoder
// or the write gave none. Everything it needs from the page is read before the one wait, and after
// it only local copies are used, so the page may go while the worker draws.
QCoro::Task<std::optional<QString>> WinterTreeRoom::writeCard()
{
    WinterThemePreferences *prefs = WinterThemeScope::of(this);
    const WinterGarlandPalette fallback = prefs ? prefs->garlandPalette() : WinterGarlandPalette::festive;
    // The card is drawn from the stored tree, not from the screen.
    const WinterTree stored = m_store->load();
    WinterCardScene scene{.tree = stored, .photoFolder = m_store->photoDirectory()};
    QStringList shown;
    // The same rule as roomKey(), applied to the stored tree: extras still locked are left off the
    // card.
    for (const QString &extra : stored.room)
        if (!m_editor->lockOf(WinterRewardKind::room, extra))
            shown.append(extra);
    scene.roomKey = shown.join(QLatin1Char(','));
    scene.palette = fallback;
    if (stored.lightsPalette)
        scene.palette = winterChoiceNamed<WinterGarlandPalette>(*stored.lightsPalette).value_or(fallback);
    // Sixty toys and a dozen photos take a few hundred milliseconds to
    // draw and encode: a worker does it, the room goes on.
    const QString folder = m_deps.shareFolder;
    // Taken once here; it goes into the file's name and tells how old earlier cards are.
    const qint64 now = m_deps.clock.nowMillis();
    auto rendering = runOnWorker<std::optional<QByteArray>>([scene] { return renderWinterCard(scene); });
    const std::optional<QByteArray> png = co_await std::move(rendering);
    if (!png)
        co_return std::nullopt;
    co_return writeWinterCard(*png, folder, now);
}

// Saves the tree, draws its card and offers two ways to send it. Busy stays set from before the
// save until the chosen way is finished, so no second share or photo starts in between. Closing
// the menu without a choice ends it quietly.
QCoro::Task<> WinterTreeRoom::share()
{
    TreeRoomEditor &editor = *m_editor;
    if (editor.busy() || !editor.ready())
        co_return;
    const std::weak_ptr<bool> alive = m_alive;
    QPointer<WinterTreeRoom> self(this);
    editor.select(std::nullopt);
    editor.setBusy(true);
    bool failed = false;
    try {
        // writeCard() loads the tree from the store, so a change still waiting has to be written
        // first, or the card would show the tree before it.
        if (!editor.saveNow())
            throw std::runtime_error("tree not saved");
        auto writing = writeCard();
        const std::optional<QString> path = co_await std::move(writing);
        if (!path)
            throw std::runtime_error("postcard not written");
        if (alive.expired())
            co_return;
        m_postcards.append(*path);
        QList<VelminaActionSheetItem> items{
            {.value = QStringLiteral("chat"),
             .label = l10n::tr(QStringLiteral("В чат Velmina")),
             .subtitle = l10n::tr(QStringLiteral("Выбрать, кому отправить")),
             .icon = material(0xE0B7),
             .color = VelminaColors::of(this).accent},
            {.value = QStringLiteral("app"),
             .label = l10n::tr(QStringLiteral("Другое приложение")),
             .subtitle = l10n::tr(QStringLiteral("Мессенджер, почта, облако")),
             .icon = material(0xE80D),
             .color = VelminaColors::of(this).accent}};
        auto choosing = showActionMenuAtPointer(this, items, l10n::tr(QStringLiteral("Открытка с ёлкой")));
        const std::optional<QString> choice = co_await std::move(choosing);
        if (alive.expired())
            co_return;
        if (choice == QLatin1String("chat")) {
            Navigator *navigator = Navigator::of(this);
            if (!m_deps.sharePicker || !navigator)
                throw std::runtime_error("no chat picker");
            AndroidSharePayload payload{
                .id = QStringLiteral("elka_%1").arg(m_ids->nextMicros()),
                .text = {},
                .files = {{*path, QStringLiteral("Velmina-Elka.png"), QStringLiteral("image/png"), QFileInfo(*path).size()}}};
            auto pushed = navigator->push(m_deps.sharePicker(payload), QStringLiteral("share"));
            // Waits until the pushed page is closed, which keeps the room busy until then.
            co_await std::move(pushed);
        } else if (choice == QLatin1String("app")) {
            // Without a backup there is nothing to hand the file to, so handed stays false and the
            // snack tells.
            bool handed = false;
            if (m_deps.backup) {
                auto handing = m_deps.backup->shareFile(*path);
                handed = co_await std::move(handing);
            }
            if (!handed && !alive.expired())
                showSnack(l10n::tr(QStringLiteral("Не удалось открыть список приложений")));
        }
    } catch (const WaitCancelled &) {
        throw;
    } catch (const std::exception &) {
        failed = true;
    }
    if (alive.expired())
        co_return;
    if (failed)
        showSnack(l10n::tr(QStringLiteral("Не удалось подготовить картинку")));
    editor.setBusy(false);
}

} // namespace velmina
