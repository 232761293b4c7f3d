/*
 * Draws the reaction and support buttons by hand and carries a press from the button to the server
 * and back. A click starts press(), which shows the new choice, may launch the burst, awaits the
 * callback and settles m_selected from the answer; refreshRow() copies that field onto the buttons
 * after every change. The burst is one ClockTween going from 0 to 1: its value is fed to
 * burstCopy(), a pure function, and BurstLayer paints the result. The layer normally hangs on the
 * parent widget yet reads a tween owned by the actions, so the destructor has to delete it first.
 */
#include "ui/stories/official_story_actions.h"

#include "l10n/tr.h"
#include "theme/media_settings.h"
#include "theme/velmina_icons.h"
#include "ui/glass/clock_tween.h"
#include "ui/layout/overlay_host.h"
#include "utils/async.h"

#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <cmath>
#include <numbers>

namespace velmina {

namespace {

// The side of a reaction button and so the height of its row; placeBurst() uses it to find the
// row's bottom without asking the layout.
constexpr int kRowHeight = 48;
// Room above the row for the highest copy (169 px) with its 31-px glyph.
constexpr int kBurstRoom = 210;

const VelminaIcon kChatGlyph{0xE0B9, IconFamily::materialRounded};

// Fast at first, then slowing: at t = 0.5 a copy has already made 1 - 0.5 * 0.5 * 0.5 = 0.875 of
// its climb.
double burstEaseOut(double t) { return 1 - std::pow(1 - t, 3); }

// Slow at first, so the copies stay nearly opaque through the quick part of the climb and fade
// mostly towards the end.
double burstEaseIn(double t)
{
    // Built on the first call and kept, since the curve is needed for each copy in each frame.
    static const QEasingCurve curve = [] {
        QEasingCurve c(QEasingCurve::BezierSpline);
        // The first two points are the handles, the third is the segment's end; QEasingCurve wants
        // the spline to finish at (1, 1).
        c.addCubicBezierSegment(QPointF(0.42, 0), QPointF(1, 1), QPointF(1, 1));
        return c;
    }();
    return curve.valueForProgress(t);
}

// A round toggle. Qt flips its checked state by itself before clicked() is emitted, so that state
// is provisional: both ways out of press() go through refreshRow(), which sets it again from the
// selection.
class ReactionButton : public QPushButton {
public:
    ReactionButton(const QString &emoji, QWidget *parent)
        : QPushButton(emoji, parent)
    {
        setFixedSize(kRowHeight, kRowHeight);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(l10n::trFormat(QStringLiteral("Реакция {0}"), {emoji}));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (isChecked()) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, 77));
            p.drawEllipse(QRectF(rect()));
        }
        QFont font = this->font();
        font.setPixelSize(isChecked() ? 30 : 26); // 26 px at the selected one's 1.16
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

// "Написать в поддержку" on a pale pill, with a progress circle in place of
// its icon while the chat opens.
class SupportButton : public QPushButton {
public:
    explicit SupportButton(QWidget *parent)
        : QPushButton(l10n::tr(QStringLiteral("Написать в поддержку")), parent)
    {
        setObjectName(QStringLiteral("story-support"));
        setMinimumHeight(52);
        setCursor(Qt::PointingHandCursor);
        QFont font = this->font();
        font.setPixelSize(15);
        font.setWeight(QFont::DemiBold);
        setFont(font);
    }
    // Busy also disables the button, so a second click cannot ask for the chat again while the
    // first is under way.
    void setBusy(bool busy)
    {
        m_busy = busy;
        setEnabled(!busy);
        update();
    }
    QSize sizeHint() const override { return {160, 52}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, isDown() ? 66 : 41));
        p.drawRoundedRect(QRectF(rect()), 26, 26);
        const QRectF room = QRectF(rect()).adjusted(16, 8, -16, -8);
        const QFontMetricsF metrics(font());
        // One line while it fits (with a pixel to spare against rounding),
        // else two.
        const double textWidth = std::min(std::ceil(metrics.horizontalAdvance(text())) + 1, room.width() - 30);
        // Glyph, gap and text are centred as one block. On a 320-px button the room is 288 wide
        // around 160; a text 170 wide gives left = 160 - 200 / 2 = 60, so the glyph spans 60 to 80
        // and the text starts at 90.
        const double left = room.center().x() - (20 + 10 + textWidth) / 2;
        const QRectF glyph(left, room.center().y() - 10, 20, 20);
        if (m_busy) {
            p.setPen(QPen(Qt::white, 2));
            // QPainter counts arc angles in sixteenths of a degree: this starts at twelve o'clock
            // and runs three quarters of a turn clockwise.
            p.drawArc(glyph.adjusted(1, 1, -1, -1), 90 * 16, -270 * 16);
        } else {
            VelminaIcons::paint(p, glyph, kChatGlyph, Qt::white);
        }
        p.setPen(Qt::white);
        p.setFont(font());
        p.drawText(QRectF(glyph.right() + 10, room.top(), textWidth, room.height()),
                   Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text());
    }

private:
    bool m_busy = false;
};

// The emoji flying up over the reaction row; it catches no presses.
class BurstLayer : public QWidget {
public:
    BurstLayer(const ClockTween &progress, const QString &emoji, QWidget *parent)
        : QWidget(parent)
        , m_progress(progress)
        , m_emoji(emoji)
    {
        setObjectName(QStringLiteral("story-burst"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // The picture is dropped only for a different emoji, so repeating a reaction reuses the one
    // already drawn.
    void setEmoji(const QString &emoji)
    {
        if (emoji != m_emoji)
            m_picture = QPixmap();
        m_emoji = emoji;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QPixmap &picture = emojiPicture();
        const QSizeF largest = picture.deviceIndependentSize();
        const double t = m_progress.value();
        for (int i = 0; i < kBurstCopies; ++i) {
            const BurstCopy copy = burstCopy(i, t, width());
            if (copy.opacity <= 0)
                continue;
            // Scaled down from the largest size: copy 0 asks for 18 px and gets the picture at 18
            // / 31 of its size.
            const QSizeF size = largest * (std::lround(copy.fontPx) / double(kLargestPx));
            // The rise is measured from the layer's bottom to the copy's lower edge, so half the
            // height comes off as well to reach the centre.
            const QPointF centre(copy.left + size.width() / 2, height() - copy.rise - size.height() / 2);
            p.save();
            p.setOpacity(copy.opacity);
            // The origin moves to the centre before the turn, or the copy would swing about the
            // layer's corner. rotate() takes degrees while burstCopy() gives radians.
            p.translate(centre);
            p.rotate(copy.rotation * 180 / std::numbers::pi);
            p.drawPixmap(QRectF(QPointF(-size.width() / 2, -size.height() / 2), size), picture, QRectF(picture.rect()));
            p.restore();
        }
    }

private:
    // The emoji drawn once at the largest copy's size, each copy a scaled
    // picture of it: a size of its own for each copy asked the system's
    // font matching for the emoji's face nine times on the first frame.
    static constexpr int kLargestPx = 31;
    // Redrawn after setEmoji() has dropped the picture, or when the pixel ratio has changed, as on
    // a move to another screen.
    const QPixmap &emojiPicture()
    {
        const double ratio = devicePixelRatioF();
        if (!m_picture.isNull() && m_picture.devicePixelRatio() == ratio)
            return m_picture;
        QFont font = this->font();
        font.setPixelSize(kLargestPx);
        const QFontMetricsF metrics(font);
        const QSizeF size(std::max(1.0, metrics.horizontalAdvance(m_emoji)), metrics.height());
        // The lower bounds of one keep the pixmap from being null for a text without width;
        // QPainter cannot draw on a null one.
        m_picture = QPixmap((size * ratio).toSize().expandedTo(QSize(1, 1)));
        // Set before painting starts, so the drawing below works in the units of `size` while it
        // fills size * ratio pixels.
        m_picture.setDevicePixelRatio(ratio);
        m_picture.fill(Qt::transparent);
        QPainter p(&m_picture);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(QRectF(QPointF(), size), Qt::AlignCenter, m_emoji);
        return m_picture;
    }

    const ClockTween &m_progress;
    QString m_emoji;
    QPixmap m_picture;
};

} // namespace

// Nothing is random: the remainders scatter the copies the same way each time. Sizes run from 18
// px (copy 0) to 31 px (copy 1), climbs from 90 px (copy 0) to 169 px (copy 7: 90 + 259 % 90).
// Over a row 360 wide, copy 0 starts with its left edge at 360 * 0.5 / 9 - 14 = 6 and sways up to
// 10 px around that.
BurstCopy burstCopy(int i, double t, double rowWidth)
{
    t = std::clamp(t, 0.0, 1.0);
    return {.fontPx = 18.0 + (13 * i) % 14,
            .left = rowWidth * (i + 0.5) / kBurstCopies - 14 + 10 * std::sin(5 * t + i),
            .rise = burstEaseOut(t) * (90 + (37 * i) % 90),
            .rotation = 0.35 * std::sin(4 * t + i),
            .opacity = std::clamp(1 - burstEaseIn(t), 0.0, 1.0)};
}

// With no reactions there is no row, and placeBurst() has nothing to do. A null likeButton leaves
// the whole bottom line to the support button; a given one becomes a child of this widget through
// the layout.
OfficialStoryActions::OfficialStoryActions(Clock &clock, QStringList reactions, std::optional<QString> myReaction,
                                           React onReact, std::function<void()> onSupport, QWidget *likeButton,
                                           QWidget *parent)
    : QWidget(parent)
    , m_reactions(std::move(reactions))
    , m_selected(std::move(myReaction))
    , m_onReact(std::move(onReact))
    , m_onSupport(std::move(onSupport))
{
    setObjectName(QStringLiteral("official-story-actions"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    if (!m_reactions.isEmpty()) {
        auto *row = new QHBoxLayout;
        row->setSpacing(4);
        for (const QString &emoji : m_reactions) {
            auto *button = new ReactionButton(emoji, this);
            connect(button, &QPushButton::clicked, this, [this, emoji] { spawnDetached(press(emoji)); });
            // Kept in the order of m_reactions: refreshRow() and reactionButton() match the two
            // lists by index.
            m_buttons.push_back(button);
            row->addWidget(button);
        }
        row->addStretch(1);
        column->addLayout(row);
    }
    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(12);
    auto *support = new SupportButton(this);
    connect(support, &QPushButton::clicked, this, [this] {
        if (m_onSupport)
            m_onSupport();
    });
    m_support = support;
    bottom->addWidget(support, 1);
    if (likeButton)
        bottom->addWidget(likeButton);
    column->addLayout(bottom);
    m_burst = new ClockTween(clock, 0, QEasingCurve::Linear, this);
    // The layer is null until the first burst. A tween that is no longer running hides it.
    connect(m_burst, &ClockTween::valueChanged, this, [this] {
        if (!m_burstLayer)
            return;
        m_burstLayer->setVisible(m_burst->isRunning());
        m_burstLayer->update();
    });
    refreshRow();
}

OfficialStoryActions::~OfficialStoryActions()
{
    // The layer flies over the parent, which outlives these actions.
    delete m_burstLayer;
}

bool OfficialStoryActions::bursting() const { return m_burst->isRunning(); }

double OfficialStoryActions::burstProgress() const { return m_burst->value(); }

// The cast holds because the constructor puts a SupportButton in m_support and nothing replaces
// it.
void OfficialStoryActions::setSupportBusy(bool busy) { static_cast<SupportButton *>(m_support)->setBusy(busy); }

// Null for an emoji that is not in the row; for one listed twice, the first button.
QAbstractButton *OfficialStoryActions::reactionButton(const QString &emoji) const
{
    const qsizetype at = m_reactions.indexOf(emoji);
    return at >= 0 ? m_buttons.value(at) : nullptr;
}

void OfficialStoryActions::refreshRow()
{
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setChecked(m_selected && *m_selected == m_reactions[i]);
}

void OfficialStoryActions::moveEvent(QMoveEvent *) { placeBurst(); }

void OfficialStoryActions::resizeEvent(QResizeEvent *) { placeBurst(); }

// Needed on every move and resize, because no layout of this widget manages the layer and it would
// otherwise stay behind.
void OfficialStoryActions::placeBurst()
{
    if (!m_burstLayer || m_buttons.isEmpty())
        return;
    // As wide as the row, its bottom on the row's, in whatever it flies over.
    QWidget *host = m_burstLayer->parentWidget();
    const QPoint rowTop = host == this ? QPoint(0, 0) : mapTo(host, QPoint(0, 0));
    // The reaction row comes first in a column without margins, so its bottom is 48 px below this
    // widget's top, and the layer starts 210 - 48 = 162 px above that top.
    m_burstLayer->setGeometry(rowTop.x(), rowTop.y() + kRowHeight - kBurstRoom, width(), kBurstRoom);
    m_burstLayer->raise();
}

void OfficialStoryActions::startBurst(const QString &emoji)
{
    if (!m_burstLayer)
        m_burstLayer = new BurstLayer(*m_burst, emoji, parentWidget() ? parentWidget() : this);
    static_cast<BurstLayer *>(m_burstLayer.data())->setEmoji(emoji);
    placeBurst();
    // The jump to 0 makes a burst still in flight start over instead of going on from where it
    // was. show() comes last, as the tween's handler may have hidden the layer during the jump.
    m_burst->animateTo(0, Duration::zero());
    m_burst->animateTo(1, kBurstLength);
    m_burstLayer->show();
}

QCoro::Task<> OfficialStoryActions::press(QString emoji)
{
    // Qt has already flipped the pressed button, so the row is set again from m_selected even
    // though the press is dropped.
    if (m_reacting) {
        refreshRow();
        co_return;
    }
    // The widget can be destroyed while the answer is awaited. m_alive dies with it, so this weak
    // pointer is checked after the wait, before any member is touched.
    const std::weak_ptr<bool> alive = m_alive;
    const std::optional<QString> previous = m_selected;
    // Pressing the selected emoji gives nullopt, which takes the reaction back; another emoji
    // replaces it.
    const std::optional<QString> next = previous == emoji ? std::nullopt : std::optional<QString>(emoji);
    m_reacting = true;
    m_selected = next;
    m_burstEmoji = emoji;
    refreshRow();
    const MediaSettings *media = MediaSettings::nearest(this);
    // Taking a reaction back plays nothing. When no MediaSettings is found, motion counts as
    // allowed.
    if (next && !(media && media->reducedMotion()))
        startBurst(emoji);
    auto reacting = m_onReact(next);
    const StoryReactionResult result = co_await std::move(reacting);
    if (alive.expired())
        co_return;
    if (result.error) {
        m_selected = previous;
        if (OverlayHost *host = OverlayHost::of(this))
            host->showSnack(*result.error);
    } else {
        // The answer wins over the choice shown meanwhile, even if it names another reaction or
        // none.
        m_selected = result.reaction;
    }
    m_reacting = false;
    refreshRow();
}

} // namespace velmina
