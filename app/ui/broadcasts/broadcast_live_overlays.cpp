/*
 * Holds the layers drawn over a live broadcast: recent comments, rising reactions, a pinned card
 * and a sheet for picking a reaction. Free functions decide which items are kept and where a
 * reaction stands, and the widgets apply those rules. Both moving overlays consult the performance
 * settings and reduced motion: comments then change height at once, and reactions become a still
 * row. The comment overlay is driven by one height animation, the reaction overlay by start times
 * on a monotonic clock and a ticker that runs only while something moves. The card and the sheet
 * fit their contents again on every resize.
 */
#include "ui/broadcasts/broadcast_live_overlays.h"

#include "config/performance_settings.h"
#include "l10n/tr.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "theme/velmina_theme.h"
#include "ui/broadcasts/broadcast_comment_composer.h"
#include "ui/glass/glass_surface.h"
#include "ui/glass/motion_loop.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/widget_style.h"

#include <QtCore/QEasingCurve>
#include <QtCore/QVariantAnimation>
#include <QtGui/QPainter>
#include <QtGui/QTextLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmina {

// ---- the rules

std::vector<ChannelBroadcastComment> shownLiveComments(const std::vector<ChannelBroadcastComment> &comments)
{
    // The count is limited first; stepping back further than the list is long would leave the
    // vector. The newest comments are those at the end.
    const std::size_t shown = std::min<std::size_t>(comments.size(), ChannelBroadcastCommentOverlay::kShown);
    return {comments.end() - std::ptrdiff_t(shown), comments.end()};
}

std::vector<ChannelBroadcastReaction> keptLiveReactions(const std::vector<ChannelBroadcastReaction> &reactions,
                                                        const PerformanceSettings *performance)
{
    // Without settings nothing is saved and the larger limit applies.
    const bool saving = performance
        && (performance->batterySaverActive()
            || performance->effectiveMode() == VelminaPerformanceMode::maximumOptimization);
    // Of 20 reactions the last 14 stay, or the last 6 when saving.
    const std::size_t kept = std::min<std::size_t>(reactions.size(), saving ? 6 : 14);
    return {reactions.end() - std::ptrdiff_t(kept), reactions.end()};
}

std::vector<ChannelBroadcastReaction> staticLiveReactions(const std::vector<ChannelBroadcastReaction> &kept)
{
    const std::size_t shown = std::min<std::size_t>(kept.size(), 3);
    return {kept.end() - std::ptrdiff_t(shown), kept.end()};
}

// Position and opacity of one reaction for a progress t from 0 to 1. At height 300 the full rise
// is 252, so t = 0.5 gives 126; low overlays still get a rise of 80. The index shifts the phase of
// the sway, so neighbours do not swing together. Opacity is 1 up to 0.82 and then falls to 0: at t
// = 0.91 it is 0.09 / 0.18 = 0.5.
LiveReactionPose liveReactionPose(double t, int index, double height)
{
    t = std::clamp(t, 0.0, 1.0);
    LiveReactionPose pose;
    pose.rise = t * std::max(80.0, height - 48);
    pose.sway = std::sin(3 * std::numbers::pi * t + index) * 12;
    pose.opacity = t <= 0.82 ? 1.0 : std::clamp((1 - t) / 0.18, 0.0, 1.0);
    return pose;
}

const QStringList &channelBroadcastReactionEmojis()
{
    // The first entry carries a variation selector, which asks for the coloured heart instead of
    // the text glyph.
    static const QStringList emojis{QStringLiteral("\u2764\uFE0F"), QStringLiteral("\U0001F525"),
                                    QStringLiteral("\U0001F44F"), QStringLiteral("\U0001F602"),
                                    QStringLiteral("\U0001F44D")};
    return emojis;
}

QStringList broadcastEmojiFontFamilies()
{
    return {QStringLiteral("Noto Color Emoji"), QStringLiteral("Apple Color Emoji"), QStringLiteral("Segoe UI Emoji")};
}

namespace {

// Full visual effects: the battery saver off, not maximum optimisation,
// no critical pressure.
bool overlayEffectsAllowed(const PerformanceSettings *performance)
{
    return !performance || performance->effectsEnabled();
}

// One second is only a probe: a result of zero means that motion is to be left out.
bool overlayReducedMotion(const QWidget *widget) { return reducedMotionDuration(widget, 1s) == Duration::zero(); }

// The order of families matters, since Qt takes a glyph from the first one that has it. With
// themed set, the title family comes before the emoji fonts.
QFont liveOverlayEmojiFont(const QWidget *widget, int pixels, bool themed)
{
    QFont font = widget->font();
    QStringList families;
    if (themed) {
        const QString title = themeOf(widget).textTheme.titleLarge.family();
        families.append(title.isEmpty() ? QStringLiteral("Unbounded") : title);
    }
    families.append(broadcastEmojiFontFamilies());
    font.setFamilies(families);
    font.setPixelSize(pixels);
    return font;
}

} // namespace

// ---- the comment overlay

ChannelBroadcastCommentOverlay::ChannelBroadcastCommentOverlay(PerformanceSettings *performance,
                                                               PictureSource *pictures, QWidget *parent)
    : QWidget(parent)
    , m_performance(performance)
    , m_pictures(pictures)
{
    setObjectName(QStringLiteral("broadcast-comment-overlay"));
    // Lets taps through until setComments() learns that the user may manage comments.
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    // The clip is a window onto the column: the column keeps its natural height, and its parent
    // cuts off what is not yet revealed.
    m_clip = new QWidget(this);
    m_column = new QWidget(m_clip);
    m_columnLayout = new QVBoxLayout(m_column);
    m_columnLayout->setContentsMargins(0, 0, 0, 0);
    m_columnLayout->setSpacing(kGap);
    m_columnLayout->setSizeConstraint(QLayout::SetMinimumSize);
    m_heightAnimation = new QVariantAnimation(this);
    m_heightAnimation->setEasingCurve(QEasingCurve::OutQuint);
    // The animation changes nothing but the shown height; placeColumn() turns it into geometry.
    connect(m_heightAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_shownHeight = value.toInt();
        placeColumn();
    });
}

ChannelBroadcastCommentOverlay::~ChannelBroadcastCommentOverlay() = default;

// Zero tells setComments() to jump to the new height without animating.
Duration ChannelBroadcastCommentOverlay::heightChangeDuration() const
{
    if (!overlayEffectsAllowed(m_performance))
        return Duration::zero();
    return reducedMotionDuration(this, kHeightChange);
}

// Rebuilds the capsules when the visible comments, their names or avatars, or the right to manage
// have changed. Both lookup functions are optional, with the comment's own user data as the
// fallback.
void ChannelBroadcastCommentOverlay::setComments(std::vector<ChannelBroadcastComment> comments,
                                                 BroadcastNameFor nameFor, BroadcastAvatarFor avatarUrlFor,
                                                 bool canManage)
{
    std::vector<ChannelBroadcastComment> shown = shownLiveComments(comments);
    // Resolved names and avatars are part of the signature, because they can change while the
    // comments stay the same. An equal signature leaves the capsules and a running animation
    // untouched.
    QStringList signature;
    for (const auto &comment : shown) {
        const QString name = nameFor ? nameFor(comment.user) : comment.user.name;
        const std::optional<QString> avatar = avatarUrlFor ? avatarUrlFor(comment.user.id) : comment.user.avatar;
        signature << comment.id << comment.text << name << avatar.value_or(QString());
    }
    if (signature == m_signature && canManage == m_canManage && shown.size() == m_shown.size())
        return;
    m_signature = signature;
    m_shown = std::move(shown);
    m_canManage = canManage;
    // A viewer's taps fall through to the stage under the overlay.
    setAttribute(Qt::WA_TransparentForMouseEvents, !canManage);

    // takeAt() hands over the layout item, which is deleted here. The widget is hidden at once but
    // deleted later, so that a capsule still handling an event is not destroyed under it.
    while (QLayoutItem *item = m_columnLayout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    for (const auto &comment : m_shown) {
        const QString name = nameFor ? nameFor(comment.user) : comment.user.name;
        const std::optional<QString> avatar = avatarUrlFor ? avatarUrlFor(comment.user.id) : comment.user.avatar;
        // The callback owns a copy of its comment and watches the overlay through a QPointer, so
        // it depends neither on m_shown nor on the overlay still existing.
        QPointer<ChannelBroadcastCommentOverlay> self(this);
        auto *capsule = new LiveCommentCapsule(
            comment, name, avatar, canManage,
            [self, comment] {
                if (self)
                    Q_EMIT self->commentTapped(comment);
            },
            m_pictures, m_column);
        capsule->setMaximumWidth(LiveCommentCapsule::kMaxWidth);
        m_columnLayout->addWidget(capsule, 0, Qt::AlignLeft);
    }
    // The layout must take in the new capsules before the column's size hint is read as the
    // target.
    m_columnLayout->activate();
    const int target = m_shown.empty() ? 0 : m_column->sizeHint().height();
    const Duration duration = heightChangeDuration();
    // Stopping keeps the height reached so far, and the next run starts there: a run from 40 to
    // 100 halted at 70 goes on from 70 to the new target.
    m_heightAnimation->stop();
    // A hidden overlay takes its final height directly, so it does not appear half open.
    if (duration == Duration::zero() || !isVisible()) {
        m_shownHeight = target;
        placeColumn();
    } else {
        m_heightAnimation->setDuration(int(std::chrono::duration_cast<std::chrono::milliseconds>(duration).count()));
        m_heightAnimation->setStartValue(m_shownHeight);
        m_heightAnimation->setEndValue(target);
        m_heightAnimation->start();
        // The column's natural height has already changed, so it is placed now and not left to the
        // next animation step.
        placeColumn();
    }
    updateGeometry();
}

// Read from the layout, so capsules already taken out and waiting for deletion are not included.
QList<QWidget *> ChannelBroadcastCommentOverlay::capsules() const
{
    QList<QWidget *> found;
    for (int i = 0; i < m_columnLayout->count(); ++i) {
        if (QWidget *widget = m_columnLayout->itemAt(i)->widget())
            found.append(widget);
    }
    return found;
}

// Asks for the full height of the column, not the height the animation has reached; the space is
// there before the capsules fill it.
QSize ChannelBroadcastCommentOverlay::sizeHint() const
{
    const QSize column = m_column->sizeHint();
    return {std::min(LiveCommentCapsule::kMaxWidth, std::max(column.width(), 0)), m_shown.empty() ? 0 : column.height()};
}

void ChannelBroadcastCommentOverlay::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeColumn();
}

void ChannelBroadcastCommentOverlay::placeColumn()
{
    // The shown height grows or shrinks from the bottom; what does not fit
    // yet is cut at the top.
    const int columnWidth = std::min(width(), LiveCommentCapsule::kMaxWidth);
    const int natural = m_column->sizeHint().height();
    const int shown = std::min(m_shownHeight, height());
    // With a height of 200, a column of 120 and 50 shown, the clip sits at y = 150 and the column
    // at -70 inside it, so the lowest 50 pixels are visible.
    m_clip->setGeometry(0, height() - shown, columnWidth, shown);
    m_column->setGeometry(0, shown - natural, columnWidth, natural);
    m_clip->setVisible(shown > 0);
}

// ---- the reaction overlay

ChannelBroadcastReactionOverlay::ChannelBroadcastReactionOverlay(Clock &clock, PerformanceSettings *performance,
                                                                 QWidget *parent)
    : QWidget(parent)
    , m_clock(clock)
    , m_performance(performance)
{
    setObjectName(QStringLiteral("broadcast-reaction-overlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // A change of settings may alter both the number kept and the choice between moving and still.
    if (performance)
        connect(performance, &PerformanceSettings::changed, this, [this] { sync(); });
}

ChannelBroadcastReactionOverlay::~ChannelBroadcastReactionOverlay() = default;

bool ChannelBroadcastReactionOverlay::animated() const
{
    return overlayEffectsAllowed(m_performance) && !overlayReducedMotion(this);
}

// What is on screen now: all kept reactions while moving, otherwise the last three.
std::vector<ChannelBroadcastReaction> ChannelBroadcastReactionOverlay::drawn() const
{
    return animated() ? m_kept : staticLiveReactions(m_kept);
}

// Empty when nothing moves or no start is recorded for the id. Raw counts are divided, so kRun and
// the clock's monotonic time must use the same unit.
std::optional<double> ChannelBroadcastReactionOverlay::progressOf(const QString &reactionId) const
{
    if (!animated())
        return std::nullopt;
    const auto started = m_startedAt.constFind(reactionId);
    if (started == m_startedAt.constEnd())
        return std::nullopt;
    const double run = double(kRun.count());
    return std::clamp(double(m_clock.monotonic().count() - *started) / run, 0.0, 1.0);
}

void ChannelBroadcastReactionOverlay::setReactions(std::vector<ChannelBroadcastReaction> reactions)
{
    m_all = std::move(reactions);
    sync();
}

void ChannelBroadcastReactionOverlay::sync()
{
    m_kept = keptLiveReactions(m_all, m_performance);
    const bool moving = animated();
    // A run starts when its reaction is first drawn; one that left the kept
    // list is forgotten.
    QHash<QString, std::int64_t> started;
    // One time for the whole pass, so reactions that arrive together start together.
    const std::int64_t now = m_clock.monotonic().count();
    for (const auto &reaction : m_kept) {
        const auto known = m_startedAt.constFind(reaction.id);
        // A known start is carried over, so passing the list again does not restart a run. While
        // motion is off new reactions get no start; they receive one at the first sync() with
        // motion on.
        if (known != m_startedAt.constEnd())
            started.insert(reaction.id, *known);
        else if (moving)
            started.insert(reaction.id, now);
    }
    m_startedAt = std::move(started);

    if (moving) {
        if (m_staticRow) {
            m_staticRow->hide();
            m_staticRow->deleteLater();
            // Must be cleared, not just scheduled for deletion: paintEvent() draws nothing while
            // this pointer is set.
            m_staticRow = nullptr;
        }
    } else {
        if (m_staticRow) {
            m_staticRow->hide();
            m_staticRow->deleteLater();
        }
        // Built afresh at every sync in still mode, so its labels match the kept list.
        m_staticRow = new QWidget(this);
        m_staticRow->setObjectName(QStringLiteral("live-reactions-static"));
        m_staticRow->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *row = new QHBoxLayout(m_staticRow);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        for (const auto &reaction : staticLiveReactions(m_kept)) {
            auto *label = new QLabel(m_staticRow);
            label->setTextFormat(Qt::PlainText);
            label->setText(reaction.emoji);
            label->setFont(liveOverlayEmojiFont(this, kEmojiPixels, false));
            row->addWidget(label);
        }
        placeStaticRow();
        m_staticRow->setVisible(!m_kept.empty());
    }
    syncTicker();
    update();
}

// Keeps the ticker going only while the overlay is visible, motion is allowed and at least one run
// is unfinished. An existing ticker is left alone, so new reactions do not disturb its rhythm.
void ChannelBroadcastReactionOverlay::syncTicker()
{
    bool running = false;
    if (isVisible() && animated()) {
        for (const auto &reaction : m_kept) {
            // A reaction without progress counts as finished and does not keep the ticker alive.
            if (progressOf(reaction.id).value_or(1) < 1) {
                running = true;
                break;
            }
        }
    }
    if (!running) {
        m_ticker.reset();
        return;
    }
    if (!m_ticker) {
        // Each tick asks for a repaint before checking again, so a last paint follows even when
        // the check ends the ticker.
        m_ticker = m_clock.repeating(kMotionFrameInterval, [this] {
            update();
            syncTicker();
        });
    }
}

void ChannelBroadcastReactionOverlay::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The ticker does not run while hidden, so it is started here. Progress follows the clock, not
    // the ticks: a run that expired in the meantime is not played again.
    sync();
}

void ChannelBroadcastReactionOverlay::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_ticker.reset();
}

// Puts the row in the bottom right corner at its natural size.
void ChannelBroadcastReactionOverlay::placeStaticRow()
{
    if (!m_staticRow)
        return;
    const QSize size = m_staticRow->sizeHint();
    m_staticRow->setGeometry(width() - size.width(), height() - size.height(), size.width(), size.height());
}

void ChannelBroadcastReactionOverlay::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeStaticRow();
}

void ChannelBroadcastReactionOverlay::paintEvent(QPaintEvent *)
{
    if (m_staticRow || !animated() || m_kept.empty())
        return;
    QPainter painter(this);
    const QFont font = liveOverlayEmojiFont(this, kEmojiPixels, true);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    const QEasingCurve curve(QEasingCurve::OutCubic);
    for (int i = 0; i < int(m_kept.size()); ++i) {
        const auto &reaction = m_kept[std::size_t(i)];
        const double progress = progressOf(reaction.id).value_or(0);
        // The eased value drives the fade as well as the rise. The curve passes 0.82 at about 44%
        // of the run, so a reaction starts fading before half its time is over.
        const LiveReactionPose pose = liveReactionPose(curve.valueForProgress(progress), i, height());
        if (pose.opacity <= 0)
            continue;
        // The box is never narrower than the emoji's pixel size, even if the font reports a
        // smaller advance.
        const QSizeF box(std::max(metrics.horizontalAdvance(reaction.emoji), double(kEmojiPixels)), metrics.height());
        // Three lanes by position in the list, 4, 18 and 32 pixels from the right edge, keep
        // reactions from stacking exactly.
        const double right = (i % 3) * 14 + 4;
        const QPointF topLeft(width() - right - box.width() + pose.sway, height() - 4 - box.height() - pose.rise);
        painter.setOpacity(pose.opacity);
        painter.drawText(QRectF(topLeft, box), Qt::AlignCenter, reaction.emoji);
    }
}

// ---- the pinned card

namespace {

VelminaIcon pinnedCardPinGlyph() { return {0xF10D, IconFamily::materialRounded}; }
VelminaIcon pinnedCardUnpinGlyph() { return hugeIcon(0xF659); }

} // namespace

ChannelBroadcastPinnedOverlayCard::ChannelBroadcastPinnedOverlayCard(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("broadcast-pinned-card"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    GlassSurfaceOptions options;
    options.borderRadius = CornerRadii::all(18);
    options.borderWidth = 1;
    auto *surface = new VelminaGlassSurface(options, this);
    whenThemed(surface, [](QWidget *widget) {
        auto *glass = static_cast<VelminaGlassSurface *>(widget);
        const VelminaColors &colors = VelminaColors::of(glass);
        GlassSurfaceOptions themed = glass->options();
        QColor border = colors.accent;
        border.setAlphaF(0.4f);
        // Leaves the surface alone when both colours already match; otherwise only these two
        // options change and the radius and border width stay.
        if (themed.color == colors.raised() && themed.borderColor == border)
            return;
        themed.color = colors.raised();
        themed.borderColor = border;
        glass->setOptions(themed);
    });
    m_surface = surface;
    outer->addWidget(surface);
    auto *row = new QHBoxLayout(surface);
    row->setContentsMargins(12, 10, 8, 10);
    row->setSpacing(10);
    auto *pin = themedIconLabel(pinnedCardPinGlyph(), 20, [](const QWidget *w) { return VelminaColors::of(w).accent; },
                                surface);
    row->addWidget(pin, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_header = plainLabel(QString(), surface);
    m_header->setObjectName(QStringLiteral("broadcast-pinned-header"));
    // Neither label may demand width from its text, because fitTexts() cuts the text to the width
    // the card has been given.
    m_header->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    applyTextStyle(m_header, [](const QWidget *w) {
        TextStyle style = themeOf(w).textTheme.labelMedium;
        style.weight = 700;
        style.color = VelminaColors::of(w).accent;
        return style;
    });
    m_body = plainLabel(QString(), surface);
    m_body->setObjectName(QStringLiteral("broadcast-pinned-text"));
    m_body->setWordWrap(true);
    m_body->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    applyTextStyle(m_body, [](const QWidget *w) {
        TextStyle style = themeOf(w).textTheme.bodyMedium;
        style.color = VelminaColors::of(w).textMain;
        return style;
    });
    texts->addWidget(m_header);
    texts->addWidget(m_body);
    row->addLayout(texts, 1);
}

// Stores the full texts, then adds or removes the unpin button, and fits the texts last because
// the button takes width from them. A source of type "message" gets a fixed header; for others the
// user's name is shown.
void ChannelBroadcastPinnedOverlayCard::setOverlay(const ChannelBroadcastPinnedOverlay &overlay, bool canManage,
                                                   BroadcastNameFor nameFor)
{
    const QString header = overlay.sourceType == QLatin1String("message")
        ? l10n::tr(QStringLiteral("Сообщение канала"))
        : (nameFor ? nameFor(overlay.user) : overlay.user.name);
    m_headerText = header;
    m_bodyText = overlay.text;
    // The tooltip keeps the whole header readable when the label shows it shortened.
    m_header->setToolTip(header);
    if (canManage && !m_unpin) {
        m_unpin = makeThemedIconButton(pinnedCardUnpinGlyph(), 18, l10n::tr(QStringLiteral("Открепить")), 36, m_surface);
        m_unpin->setObjectName(QStringLiteral("broadcast-pinned-unpin"));
        connect(m_unpin, &QToolButton::clicked, this, &ChannelBroadcastPinnedOverlayCard::unpinRequested);
        // Relies on the constructor having given the surface a QHBoxLayout; the button goes to its
        // end, after the texts.
        static_cast<QHBoxLayout *>(m_surface->layout())->addWidget(m_unpin, 0, Qt::AlignVCenter);
    } else if (!canManage && m_unpin) {
        m_unpin->hide();
        m_unpin->deleteLater();
        // Cleared at once so that fitTexts() gives the width back to the texts and a later call
        // can create a new button.
        m_unpin = nullptr;
    }
    fitTexts();
}

void ChannelBroadcastPinnedOverlayCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitTexts();
}

void ChannelBroadcastPinnedOverlayCard::fitTexts()
{
    // The header on one line, the text on two at most, each ending in an
    // ellipsis when longer.
    // The card's width less its margins, the pin and the unpin button.
    const int lineWidth = std::max(40, width() - 12 - 20 - 10 - 8 - (m_unpin ? 36 + 10 : 0));
    m_header->setText(m_header->fontMetrics().elidedText(m_headerText, Qt::ElideRight, lineWidth));
    const QFontMetrics metrics(m_body->font());
    QString shown = m_bodyText;
    // A trial layout finds where the second line starts; it is not painted.
    QTextLayout layout(m_bodyText, m_body->font());
    layout.beginLayout();
    QTextLine first = layout.createLine();
    if (first.isValid()) {
        first.setLineWidth(lineWidth);
        QTextLine second = layout.createLine();
        if (second.isValid()) {
            second.setLineWidth(lineWidth);
            const int rest = second.textStart();
            // A valid third line means the text is too long. The first line is then kept, and
            // everything from the second on is joined into one line and shortened; otherwise the
            // text is shown as it is.
            if (layout.createLine().isValid())
                shown = m_bodyText.left(rest)
                    + metrics.elidedText(m_bodyText.mid(rest).simplified(), Qt::ElideRight, lineWidth);
        }
    }
    layout.endLayout();
    m_body->setText(shown);
}

// The full header, not the shortened one in the label; bodyText() does the same for the text.
QString ChannelBroadcastPinnedOverlayCard::headerText() const { return m_headerText; }

QString ChannelBroadcastPinnedOverlayCard::bodyText() const { return m_bodyText; }

// ---- the reactions sheet

ChannelBroadcastReactionsSheet::ChannelBroadcastReactionsSheet(QStringList emojis, QWidget *parent)
    : QWidget(parent)
    , m_emojis(std::move(emojis))
{
    setObjectName(QStringLiteral("broadcast-reactions-sheet"));
    for (const QString &emoji : std::as_const(m_emojis)) {
        auto *button = new QToolButton(this);
        button->setObjectName(QStringLiteral("broadcast-reaction-") + emoji);
        button->setText(emoji);
        button->setAccessibleName(emoji);
        button->setFont(liveOverlayEmojiFont(this, 28, false));
        button->setFixedSize(56, 56);
        button->setCursor(Qt::PointingHandCursor);
        whenThemed(button, [](QWidget *widget) {
            widget->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 28px; background: %1; }")
                                      .arg(VelminaColors::of(widget).input().name(QColor::HexArgb)));
        });
        // The signal comes before the layer closes with the emoji as its result. Outside an
        // overlay layer the signal is the only effect.
        connect(button, &QToolButton::clicked, this, [this, emoji] {
            Q_EMIT picked(emoji);
            if (OverlayLayer *layer = OverlayLayer::enclosing(this))
                layer->close(QVariant(emoji));
        });
        m_buttons.append(button);
    }
    // Enough for one row, 24 + 56 + 24, until placeButtons() knows the width and the real number
    // of rows.
    setMinimumHeight(56 + 48);
}

void ChannelBroadcastReactionsSheet::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeButtons();
}

void ChannelBroadcastReactionsSheet::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(VelminaColors::of(this).surface);
    const QRectF area(rect());
    // The shape reaches 24 pixels below the widget, so the lower rounded corners fall outside and
    // only the upper ones are seen.
    painter.drawRoundedRect(area.adjusted(0, 0, 0, 24), 24, 24);
}

void ChannelBroadcastReactionsSheet::placeButtons()
{
    // A centred row that wraps, 8 px apart both ways, clear of the bottom.
    constexpr int gap = 8;
    constexpr int side = 56;
    const int usable = std::max(side, width() - 32);
    // n buttons have n - 1 gaps, hence the extra gap in the numerator. Width 360 gives 336 / 64 =
    // 5 per row; width 320 gives 296 / 64 = 4.
    const int perRow = std::max(1, (usable + gap) / (side + gap));
    const int count = int(m_buttons.size());
    const int rows = (count + perRow - 1) / perRow;
    const int top = 24;
    for (int i = 0; i < count; ++i) {
        const int row = i / perRow;
        // The last row may be shorter and is centred by itself: with five buttons at width 320,
        // the fifth stands alone at x = 132, y = 88.
        const int inRow = std::min(perRow, count - row * perRow);
        const int rowWidth = inRow * side + (inRow - 1) * gap;
        const int x = (width() - rowWidth) / 2 + (i % perRow) * (side + gap);
        m_buttons[i]->move(x, top + row * (side + gap));
    }
    // Depends on the width alone, so the resize it may cause leads to the same value again. Two
    // rows need 24 + 112 + 8 + 24 = 168.
    setMinimumHeight(top + rows * side + std::max(0, rows - 1) * gap + 24);
}

QCoro::Task<std::optional<QString>> showChannelBroadcastReactionsSheet(QWidget *context, QStringList emojis)
{
    if (!context)
        co_return std::nullopt;
    // The widget may be destroyed while the sheet is open; the raw pointer is not used after the
    // wait.
    QPointer<QWidget> guard(context);
    auto *sheet = new ChannelBroadcastReactionsSheet(std::move(emojis));
    // The background is transparent because the sheet paints its own rounded surface.
    auto shown = showAdaptiveModalSheet(context, sheet, {.backgroundColor = QColor(Qt::transparent)});
    const std::optional<QVariant> result = co_await std::move(shown);
    // A sheet closed without a choice, a result that is not text and a vanished context all end as
    // no choice.
    if (!guard || !result || !result->canConvert<QString>())
        co_return std::nullopt;
    const QString emoji = result->toString();
    if (emoji.isEmpty())
        co_return std::nullopt;
    co_return emoji;
}

} // namespace velmina
