/*
 * Draws the page of one live broadcast and runs the actions started from it. State changes reach
 * refresh, which compares a new snapshot with the one last drawn and calls rebuild when they
 * differ; rebuild empties the column and fills it with an ending notice, a spinner, or the live
 * layout of header, stage, cards and bottom bar. The stage area, the composer row and the controls
 * are members that outlive a rebuild, while the header and cards are made anew. Joining starts
 * after the first show, and release gives the session back once, on pop or destruction. Actions
 * that wait for an answer are coroutines, which check that the page still exists before they touch
 * it.
 */
#include "ui/broadcasts/broadcast_screen.h"

#include "l10n/app_lang.h"
#include "l10n/tr.h"
#include "services/channel_broadcast_service.h"
#include "state/app_state.h"
#include "state/chats/chats_state.h"
#include "theme/color_utils.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "ui/broadcasts/broadcast_comment_composer.h"
#include "ui/broadcasts/broadcast_end_dialog.h"
#include "ui/broadcasts/broadcast_invite_sheet.h"
#include "ui/broadcasts/broadcast_join_request_banner.h"
#include "ui/broadcasts/broadcast_management_sheet.h"
#include "ui/broadcasts/broadcast_participant_sheet.h"
#include "ui/broadcasts/broadcast_poll_card.h"
#include "ui/broadcasts/broadcast_questions_panel.h"
#include "ui/broadcasts/broadcast_screen_sheets.h"
#include "ui/broadcasts/broadcast_live_overlays.h"
#include "ui/broadcasts/broadcast_glyphs.h"
#include "ui/broadcasts/broadcast_stage.h"
#include "ui/glass/glass_surface.h"
#include "ui/layout/adaptive_layout.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/layout_utils.h"
#include "ui/widgets/network_picture_source.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace velmina {

namespace {

namespace g = broadcast_glyphs;

// Scales first and rounds after, so a size the scaler turns into 16.9 becomes 17 px. The floor of
// 1 is there because setPixelSize does not accept zero or less.
QFont sizedFont(const QWidget *widget, double px, int weight)
{
    QFont font = widget->font();
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(textScalerOf(widget).scale(px)))));
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

// A label of one line that cuts its plain text with an ellipsis; the full
// text stays its accessible name.
class OneLine final : public QLabel {
public:
    // The colour comes in as a function, not a value, so that restyle can ask for it again under a
    // new theme.
    OneLine(const QString &text, double px, int weight, QColor (*colour)(const QWidget *), const char *name)
        : m_full(text)
        , m_px(px)
        , m_weight(weight)
        , m_colour(colour)
    {
        setObjectName(QString::fromLatin1(name));
        // Plain text keeps a broadcast title that contains tags from being laid out as rich text.
        setTextFormat(Qt::PlainText);
        setAccessibleName(text);
        // Ignored lets a layout make the label narrower than its text, which is what gives the
        // ellipsis its work. A caller that needs the text's own width has to set another policy,
        // as the connection label does.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        whenThemed(this, [this](QWidget *) { restyle(); });
        restyle();
    }
    const QString &fullText() const { return m_full; }
    // Measured on the full text, not on the cut text QLabel holds. Otherwise a label once
    // shortened would ask for the short width and could not grow back.
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        return {metrics.horizontalAdvance(m_full) + 2, metrics.height()};
    }
    // The zero width lets a long title shrink instead of forcing the whole window wider.
    QSize minimumSizeHint() const override { return {0, QFontMetrics(font()).height()}; }

protected:
    // Each new width cuts the text afresh from m_full, so widening brings the hidden letters back.
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        fit();
    }

private:
    // The font is set before fit, because the cut is measured with the label's current font.
    void restyle()
    {
        setFont(sizedFont(this, m_px, m_weight));
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, m_colour(this));
        setPalette(palette);
        fit();
    }
    // The size hint does not depend on the text set here, so fitting during a resize does not
    // change what the label asks of its layout. A negative width is taken as 0.
    void fit() { setText(QFontMetrics(font()).elidedText(m_full, Qt::ElideRight, std::max(0, width()))); }

    QString m_full;
    double m_px;
    int m_weight;
    // A plain function pointer: it accepts free functions such as mainText and lambdas without
    // captures.
    QColor (*m_colour)(const QWidget *);
};

QColor mainText(const QWidget *w) { return VelminaColors::of(w).textMain; }
QColor secondaryText(const QWidget *w) { return VelminaColors::of(w).textSec; }
QColor accentText(const QWidget *w) { return VelminaColors::of(w).accent; }
QColor dangerText(const QWidget *w) { return VelminaColors::of(w).danger(); }

// "LIVE" on the danger colour.
class LiveBadge final : public QWidget {
public:
    LiveBadge() { setObjectName(QStringLiteral("broadcast-live-badge")); }
    QSize sizeHint() const override
    {
        // The same 11 px, weight 900 font as in paintEvent; the two must change together or the
        // letters no longer fit. The extra 12 and 4 px leave 6 px at each side and 2 px above and
        // below.
        const QFontMetrics metrics(sizedFont(this, 11, 900));
        return {metrics.horizontalAdvance(QStringLiteral("LIVE")) + 12, metrics.height() + 4};
    }
    // Looked up on each call, so the badge holds no colour that a theme change could leave stale.
    QColor fill() const { return VelminaColors::of(this).danger(); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill());
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
        // The letters keep their contrast on the lighter danger red of a
        // dark theme.
        painter.setPen(fill().lightnessF() > 0.6 ? QColor(0x1a, 0x12, 0x12) : QColor(Qt::white));
        painter.setFont(sizedFont(this, 11, 900));
        painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("LIVE"));
    }
};

// A round icon button on a soft fill of the text colour.
class TonalButton final : public QAbstractButton {
public:
    TonalButton(VelminaIcon icon, const QString &tooltip, const char *name, int side = 40)
        : m_icon(icon)
        , m_side(side)
    {
        setObjectName(QString::fromLatin1(name));
        setToolTip(tooltip);
        // The button shows no text, so the tooltip also serves as the name a screen reader gets.
        setAccessibleName(tooltip);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(side, side);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &colors = VelminaColors::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // Keyboard focus gets the same stronger fill as the pointer, which makes the focused
        // button visible.
        painter.setBrush(withOpacity(colors.textMain, underMouse() || hasFocus() ? 0.14 : 0.08));
        // Drawn 1 px inside the widget so that the smoothed edge of the circle is not clipped.
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        // The icon takes half the side: a 40 px button gets a 20 px icon that starts 10 px from
        // each edge.
        const double icon = m_side * 0.5;
        VelminaIcons::paint(painter, QRectF((width() - icon) / 2, (height() - icon) / 2, icon, icon), m_icon,
                            colors.textMain);
    }

private:
    VelminaIcon m_icon;
    int m_side;
};

// A rounded glass card of 18 px corners holding the content.
QWidget *glassCard(const char *name, QLayout *content)
{
    GlassSurfaceOptions look;
    look.borderRadius = CornerRadii::all(18);
    auto *card = new VelminaGlassSurface(look);
    card->setObjectName(QString::fromLatin1(name));
    // The card takes ownership of the layout here, so the caller must pass one that is not yet
    // installed on another widget.
    card->setLayout(content);
    // Replaces margins the caller may have set on the layout.
    content->setContentsMargins(14, 12, 14, 12);
    return card;
}

// The centred pill over a paused broadcast.
class PausePill final : public QWidget {
public:
    // Transparent to the mouse, so a click on the pill goes to the stage widgets beneath it.
    PausePill() { setObjectName(QStringLiteral("broadcast-paused")); setAttribute(Qt::WA_TransparentForMouseEvents); }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(sizedFont(this, 14, 600));
        // Left padding 20, icon 20 and gap 8 make the 48 at which paintEvent starts the text. A
        // text 150 px wide gives a pill of 218 px, and the text rectangle, which ends 16 px before
        // the edge, is 154 px: 4 px of slack.
        return {20 + 20 + 8 + metrics.horizontalAdvance(text()) + 20, std::max(44, metrics.height() + 20)};
    }
    QString text() const { return l10n::tr(QStringLiteral("Эфир приостановлен")); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &colors = VelminaColors::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset on the next rectangle puts this 1 px outline on pixel centres and
        // keeps it inside the widget.
        painter.setPen(QPen(withOpacity(colors.textMain, 0.12), 1));
        painter.setBrush(withOpacity(colors.surface, 0.86));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 24, 24);
        VelminaIcons::paint(painter, QRectF(20, height() / 2.0 - 10, 20, 20), g::pause(), colors.textMain);
        painter.setPen(colors.textMain);
        painter.setFont(sizedFont(this, 14, 600));
        painter.drawText(QRectF(48, 0, width() - 48 - 16, height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
};

} // namespace

// The stage and what floats over it, placed by hand as a stack.
class BroadcastStageArea final : public QWidget {
public:
    explicit BroadcastStageArea(QWidget *parent) : QWidget(parent) { setObjectName(QStringLiteral("broadcast-stage-area")); }
    // These are plain pointers to child widgets, set by the screen; null leaves the slot out.
    // Assigning one moves nothing, so place() has to be called afterwards, and a pointer must be
    // set to null when its widget is deleted.
    QWidget *stage = nullptr;
    QWidget *comments = nullptr;
    QWidget *reactions = nullptr;
    QWidget *pinned = nullptr;
    QWidget *poll = nullptr;
    QWidget *paused = nullptr;

    // The poll card's top: under the pinned card when there is one.
    int pollTop() const { return pinned ? 92 : 10; }
    // Works from the current size and the six pointers alone, so it can be called at any time and
    // as often as needed. The max with 0 keeps widths from going negative while the window is very
    // small.
    void place()
    {
        const int w = width();
        const int h = height();
        if (stage)
            stage->setGeometry(0, 0, w, h);
        if (comments) {
            // Leaves 12 px at the left and 64 px at the right: an area 400 px wide gives comments
            // from 12 to 336.
            const int cw = std::max(0, w - 12 - 64);
            // The comments are anchored 10 px above the bottom and grow upwards. In an area 300 px
            // high, a wanted height of 120 puts their top at 170. The cap of h - 20 leaves 10 px
            // free at the top, and below 20 px of height the result drops to 0.
            const int ch = std::min(h - 20, comments->hasHeightForWidth() ? comments->heightForWidth(cw)
                                                                        : comments->sizeHint().height());
            comments->setGeometry(12, h - 10 - std::max(0, ch), cw, std::max(0, ch));
        }
        // A strip 78 px wide that ends 8 px from the right edge; at a width of 400 it runs from
        // 314 to 392.
        if (reactions)
            reactions->setGeometry(w - 8 - 78, 4, 78, std::max(0, h - 8));
        if (pinned) {
            const int pw = std::max(0, w - 24);
            const int ph = pinned->hasHeightForWidth() ? pinned->heightForWidth(pw) : pinned->sizeHint().height();
            pinned->setGeometry(12, 10, pw, ph);
        }
        if (poll) {
            // The 88 px kept free at the right hold the poll clear of the reactions: at a width of
            // 400 the card ends at 312 and the reactions begin at 314.
            const int pw = std::max(0, w - 12 - 88);
            const int ph = poll->hasHeightForWidth() ? poll->heightForWidth(pw) : poll->sizeHint().height();
            poll->setGeometry(12, pollTop(), pw, ph);
        }
        if (paused) {
            // The pill asks for the width of its text, which is cut down here to leave 12 px at
            // either side of a narrow stage.
            const QSize size = paused->sizeHint().boundedTo(QSize(std::max(0, w - 24), h));
            paused->setGeometry((w - size.width()) / 2, (h - size.height()) / 2, size.width(), size.height());
        }
        // Each raise puts a child on top of those before it, so the list runs from lowest to
        // highest: comments at the bottom, the paused pill above everything. The stage is left out
        // and so stays underneath. Repeating this on each placement also orders children created
        // later, such as a new poll card.
        for (QWidget *child : {comments, reactions, poll, pinned, paused})
            if (child)
                child->raise();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        place();
    }
};

// ---- texts

QString viewerCountLabel(qint64 count, const QString &code)
{
    // Picks one of three plural forms from the last digits: 21 takes one, 22 takes few, 25 takes
    // many, and 12 or 112 take many in spite of the final 2.
    enum class Form { one, few, many };
    Form form = Form::many;
    // English reaches only one and many, so its translation of the many text is the ordinary
    // plural. Any other language code goes through the three-form rule.
    if (code == QLatin1String("en")) {
        form = count == 1 ? Form::one : Form::many;
    } else {
        // The sign is dropped for the choice of form only; the number printed is the count as
        // passed.
        const qint64 n = count < 0 ? -count : count;
        const qint64 tens = n % 100;
        const qint64 units = n % 10;
        // The last two digits are checked along with the last one because the teens break the
        // pattern: 101 takes one, but 111 has tens equal to 11 and falls through to many.
        if (units == 1 && tens != 11)
            form = Form::one;
        else if (units >= 2 && units <= 4 && (tens < 12 || tens > 14))
            form = Form::few;
    }
    if (count == 1)
        form = Form::one;
    switch (form) {
    case Form::one: return l10n::trFormat(QStringLiteral("{0} зритель"), {count});
    case Form::few: return l10n::trFormat(QStringLiteral("{0} зрителя"), {count});
    case Form::many: break;
    }
    return l10n::trFormat(QStringLiteral("{0} зрителей"), {count});
}

QString viewerCountLabel(qint64 count) { return viewerCountLabel(count, AppLang::code()); }

// The match is exact and case-sensitive. An empty or unknown quality falls through to the last
// line, which says that it is still being determined.
QString connectionQualityLabel(const QString &quality)
{
    if (quality == u"excellent")
        return l10n::tr(QStringLiteral("Отличное"));
    if (quality == u"good")
        return l10n::tr(QStringLiteral("Хорошее"));
    if (quality == u"fair")
        return l10n::tr(QStringLiteral("Среднее"));
    if (quality == u"poor")
        return l10n::tr(QStringLiteral("Слабое"));
    return l10n::tr(QStringLiteral("Определяется"));
}

QString connectionQualityTooltip(const QString &quality, std::optional<int> roundTripMs)
{
    // Without a measured round trip the second placeholder is filled with nothing, so the tooltip
    // ends after the quality. With "good" and 80 it reads "Качество соединения: Хорошее · 80 мс".
    const QString roundTrip = roundTripMs ? QStringLiteral(" · ") + QString::number(*roundTripMs) + l10n::tr(QStringLiteral(" мс"))
                                          : QString();
    return l10n::trFormat(QStringLiteral("Качество соединения: {0}{1}"), {connectionQualityLabel(quality), roundTrip});
}

std::optional<QString> viewerDropWarning(std::optional<double> growthPercent, bool canManage)
{
    // Written as "not less than -1" so that a NaN is rejected too. A growth of exactly -1 gives no
    // warning, and neither does any rise.
    if (!canManage || !growthPercent || !(*growthPercent < -1))
        return std::nullopt;
    // The arrow in the text carries the direction, so the number is shown without its sign: -12.6
    // becomes 13 and -1.2 becomes 1.
    const qint64 drop = std::llround(std::abs(*growthPercent));
    return l10n::trFormat(QStringLiteral("↓ {0}% за последние 2 минуты"), {drop});
}

// ---- the page

ChannelBroadcastScreen::ChannelBroadcastScreen(ChannelBroadcastScreenDeps deps, QString chatId, QString broadcastId,
                                               QWidget *parent)
    : NavigatorPage(parent)
    , m_deps(deps)
    , m_screen(std::move(chatId), std::move(broadcastId))
{
    setObjectName(QStringLiteral("broadcast-screen"));
    // Promises Qt that paintEvent covers every pixel, so the background is not cleared beforehand.
    // paintEvent must go on filling the whole rectangle, or old pixels would show through.
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    connect(&m_deps.state, &AppState::changed, this, &ChannelBroadcastScreen::refresh);
    // Builds at once, before the join is started in afterFirstFrame, so the page has something to
    // show when it first appears.
    rebuild();
}

// The flag falls before anything else. Coroutines that hold a copy of the shared pointer can then
// tell that the page is gone without reading a member of it. release does nothing here if the pop
// has already done the work.
ChannelBroadcastScreen::~ChannelBroadcastScreen()
{
    *m_alive = false;
    release();
}

// This is not Qt's visibility: it is already true before the first show and stays true under an
// open sheet. It asks whether the page may still be changed, and turns false as soon as closing
// begins.
bool ChannelBroadcastScreen::shown() const { return *m_alive && !isClosing(); }

void ChannelBroadcastScreen::release()
{
    // Given back once: a page popped earlier must not hide a newer page's
    // flag when it is finally deleted.
    if (m_released || !m_started)
        return;
    // Set before close, so a further call that arrives while the session is being closed returns
    // at the check above.
    m_released = true;
    m_screen.close();
}

// Qt sends show events again, for instance after the window was minimised; m_started lets the
// setup run only once. It also tells release that there is a session to give back.
void ChannelBroadcastScreen::showEvent(QShowEvent *event)
{
    NavigatorPage::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    // Looked up here and not in the constructor, because openChannelBroadcastScreen creates the
    // page without a parent and pushes it afterwards.
    if (Navigator *navigator = Navigator::of(this))
        connect(navigator, &Navigator::stackChanged, this, &ChannelBroadcastScreen::onStackChanged);
    // A zero timer waits for control to return to the event loop. With the page as its context,
    // the call is dropped if the page is destroyed first.
    QTimer::singleShot(0, this, &ChannelBroadcastScreen::afterFirstFrame);
}

void ChannelBroadcastScreen::paintEvent(QPaintEvent *)
{
    // The screen covers whatever it was opened over: the chat list, a chat,
    // a right panel.
    QPainter painter(this);
    painter.fillRect(rect(), VelminaColors::of(this).bgBody);
}

void ChannelBroadcastScreen::afterFirstFrame()
{
    if (!shown())
        return;
    // The join can outlast the page, so both callbacks hold a guarded pointer. The task also runs
    // up to its first wait before spawnDetached returns, so the page is checked again below
    // through the same pointer.
    const QPointer<ChannelBroadcastScreen> self(this);
    spawnDetached(m_screen.open(
        m_deps.state,
        [self] {
            if (self && self->shown())
                self->rebuild();
        },
        [self](QString text) {
            if (self && self->shown())
                self->showError(text);
        }));
    // Already in the broadcast, the open changed nothing to rebuild for;
    // the page still notes that it was joined, so a leave later closes it.
    if (self && shown())
        closeWhenFinished();
}

// Runs at every change of the navigator's stack. While a route page is still found for this
// widget, the change concerned something else and is ignored; after release, later signals stop at
// m_released.
void ChannelBroadcastScreen::onStackChanged()
{
    Navigator *navigator = Navigator::of(this);
    if (m_released || !navigator || navigator->routePageOf(this))
        return;
    // Popped, by "Назад" or by the page itself: the user stays in the
    // broadcast and the mini banner may show it again.
    markClosing();
    // The closing mark is set before this call, because closing the session may change the app
    // state, and refresh has to find shown() false by then.
    release();
}

// A chat that is not known to the chats state counts as one without admin rights.
bool ChannelBroadcastScreen::channelAdmin() const
{
    const ChatPtr chat = m_deps.state.chats().chatById(chatId());
    return chat && m_deps.state.chats().isChannelAdmin(chat.get());
}

// The rights widen from here: everyone who can manage can also moderate, since canModerate starts
// with this check.
bool ChannelBroadcastScreen::canManage() const
{
    return channelAdmin() || m_deps.state.channelBroadcasts().canManageStage();
}

bool ChannelBroadcastScreen::canModerate() const
{
    return canManage() || m_deps.state.channelBroadcasts().canModerate();
}

// Deliberately not built on canManage: somebody who may run the stage but is neither channel admin
// nor host gets false here.
bool ChannelBroadcastScreen::canEnd() const
{
    return channelAdmin() || m_deps.state.channelBroadcasts().isHost();
}

// AppState::changed fires for far more than this broadcast, so the comparison is what keeps the
// page from rebuilding at each signal. A new input to the layout should be part of
// BroadcastUiSnapshot, or a change in it alone redraws nothing.
void ChannelBroadcastScreen::refresh()
{
    if (!shown())
        return;
    const BroadcastUiSnapshot snapshot = m_deps.state.broadcasts().broadcastUiSnapshot(chatId(), broadcastId());
    if (m_last && *m_last == snapshot)
        return;
    rebuild();
}

// Called at every rebuild, after the join has been started and after a confirmed end. Most of
// these calls find nothing to close and return at once.
void ChannelBroadcastScreen::closeWhenFinished()
{
    if (!m_screen.closeCheck())
        return;
    ++m_closeRequests;
    Navigator::popWhenEnded(this, m_deps.state.clock(), m_closeRetry);
}

void ChannelBroadcastScreen::showError(const QString &text)
{
    // The host is looked up on each call from the page's present place in the window; without one
    // the text is not shown.
    if (OverlayHost *host = OverlayHost::of(this))
        host->showSnack(text);
}

void ChannelBroadcastScreen::buildCentred(QWidget *content)
{
    // Terminating and joining show only their one thing, with a way back
    // in the corner: a failed join would otherwise leave no way out.
    auto *top = new QHBoxLayout;
    top->setContentsMargins(8, 8, 8, 0);
    auto *back = new TonalButton(VelminaIcons::back(), l10n::tr(QStringLiteral("Назад")), "broadcast-back");
    connect(back, &QAbstractButton::clicked, this, [this] { Navigator::popPageOf(this); });
    top->addWidget(back);
    top->addStretch(1);
    m_column->addLayout(top);
    m_column->addStretch(1);
    m_column->addWidget(content, 0, Qt::AlignHCenter);
    m_column->addStretch(1);
    // Balances the row at the top, 8 px of margin and a 40 px button, so the content sits in the
    // true middle of the page.
    m_column->addSpacing(48);
}

void ChannelBroadcastScreen::rebuild()
{
    ++m_rebuilds;
    const BroadcastUiSnapshot snapshot = m_deps.state.broadcasts().broadcastUiSnapshot(chatId(), broadcastId());
    // Stored before the widgets are built, so a change signal that arrives from now on is compared
    // with the state being drawn.
    m_last = snapshot;
    closeWhenFinished();
    // What lives across builds leaves the column before it is emptied.
    for (QWidget *kept : {static_cast<QWidget *>(m_stageArea), m_composerRow.data(),
                          static_cast<QWidget *>(m_controls.data())})
        if (kept) {
            // Taking a widget out of the layout leaves it a visible child of the page. Without the
            // hide, the stage would still cover the ending notice or the spinner.
            m_column->removeWidget(kept);
            kept->hide();
        }
    // The old widgets must not be destroyed on the spot: a press on a card's button can change the
    // state and lead back here while that button's handler is still running.
    clearLayoutLater(m_column, LayoutClear::markGone);
    // The snapshot, not the state's own view of the service: the first
    // build comes before the first frame has handed the state its service.
    if (snapshot.terminating) {
        m_view = View::terminating;
        auto *text = centredLabel(l10n::tr(QStringLiteral("Завершение эфира…")), [](const QWidget *w) {
            return themeOf(w).textTheme.bodyLarge.withColor(VelminaColors::of(w).textMain);
        }, Qt::AlignCenter);
        text->setObjectName(QStringLiteral("broadcast-terminating"));
        buildCentred(text);
        return;
    }
    // Past this check currentBroadcast has a value. buildHeader, buildStage, buildRows and
    // buildBottomBar dereference it without asking again, so they may only be called below.
    if (m_screen.joining() || !snapshot.currentBroadcast) {
        m_view = View::progress;
        m_showedProgress = true;
        auto *spinner = new VelminaSpinner(36, 3);
        spinner->setObjectName(QStringLiteral("broadcast-progress"));
        buildCentred(spinner);
        return;
    }
    m_view = View::live;
    m_column->addWidget(buildHeader(snapshot));
    QWidget *stage = buildStage(snapshot);
    m_column->addWidget(stage, 1);
    // Undoes the hide above; adding a widget to a layout does not show one that was hidden
    // explicitly. The same goes for the bottom bar.
    stage->show();
    buildRows(snapshot);
    QWidget *bottom = buildBottomBar(snapshot);
    m_column->addWidget(bottom);
    bottom->show();
}

QWidget *ChannelBroadcastScreen::buildHeader(const BroadcastUiSnapshot &snapshot)
{
    const ChannelBroadcast &b = *snapshot.currentBroadcast;
    const ChannelBroadcastService &service = m_deps.state.channelBroadcasts();
    const bool manage = canManage();
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("broadcast-header"));
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(10, 8, 10, 8);
    row->setSpacing(10);
    auto *back = new TonalButton(VelminaIcons::back(), l10n::tr(QStringLiteral("Назад")), "broadcast-back");
    connect(back, &QAbstractButton::clicked, this, [this] { Navigator::popPageOf(this); });
    row->addWidget(back, 0, Qt::AlignTop);

    auto *lines = new QVBoxLayout;
    lines->setSpacing(2);
    auto *first = new QHBoxLayout;
    first->setSpacing(8);
    first->addWidget(new LiveBadge, 0, Qt::AlignVCenter);
    first->addWidget(new OneLine(b.title, 17, 700, mainText, "broadcast-title"), 1);
    lines->addLayout(first);

    qsizetype active = 0;
    // Only active speakers are counted, and one is added when the text is made, so two active
    // speakers read as 3 on stage and the figure does not fall to 0.
    for (const ChannelBroadcastSpeaker &speaker : b.speakers)
        if (speaker.isActive())
            ++active;
    const QString audience = l10n::trFormat(QStringLiteral("{0} · {1} на сцене"),
                                            {viewerCountLabel(b.viewerCount), qint64(active + 1)});
    lines->addWidget(new OneLine(audience, 13, 500, secondaryText, "broadcast-audience"));

    auto *third = new QHBoxLayout;
    third->setSpacing(6);
    auto *chip = new QWidget;
    chip->setObjectName(QStringLiteral("broadcast-connection"));
    chip->setToolTip(connectionQualityTooltip(snapshot.connectionQuality, snapshot.roundTripMs));
    auto *chipRow = new QHBoxLayout(chip);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->setSpacing(4);
    chipRow->addWidget(themedIconLabel(g::connection(), 13, accentText));
    auto *quality = new OneLine(connectionQualityLabel(snapshot.connectionQuality), 11, 600, accentText,
                                "broadcast-connection-label");
    // The label's usual policy claims no width of its own, and in this row the stretch would take
    // it all. Preferred makes it keep the width of its text.
    quality->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    chipRow->addWidget(quality);
    third->addWidget(chip);
    // Either the warning or an empty stretch fills the rest of the row, which keeps the connection
    // chip at the left in both cases.
    if (const std::optional<QString> drop = viewerDropWarning(snapshot.viewerGrowthPercent, manage))
        third->addWidget(new OneLine(*drop, 11, 600, dangerText, "broadcast-viewer-drop"), 1);
    else
        third->addStretch(1);
    lines->addLayout(third);
    row->addLayout(lines, 1);

    auto *output = new TonalButton(g::speaker(), l10n::tr(QStringLiteral("Источник звука")), "broadcast-audio-output");
    connect(output, &QAbstractButton::clicked, this,
            [this] { spawnDetached(pickBroadcastAudioOutput(this, m_deps.state, errorSink())); });
    row->addWidget(output, 0, Qt::AlignTop);
    // The sound output button above is there for everyone; settings and invitations appear only
    // with the right to manage. The right is read at build time, so losing it takes effect with
    // the next rebuild.
    if (manage) {
        auto *settings = new TonalButton(g::settings(), l10n::tr(QStringLiteral("Настройки эфира")), "broadcast-settings");
        connect(settings, &QAbstractButton::clicked, this, [this] { openManagement(); });
        row->addWidget(settings, 0, Qt::AlignTop);
        auto *invite = new TonalButton(g::invite(), l10n::tr(QStringLiteral("Пригласить участника")), "broadcast-invite");
        connect(invite, &QAbstractButton::clicked, this,
                [this] { spawnDetached(openBroadcastInviteSheet(this, m_deps.state)); });
        row->addWidget(invite, 0, Qt::AlignTop);
    }
    (void)service;
    return header;
}

QWidget *ChannelBroadcastScreen::buildStage(const BroadcastUiSnapshot &snapshot)
{
    // The stage and its overlays live as long as the page: the stage keeps
    // its renderers and rebuilds on its own narrower snapshot, and each
    // floating reaction keeps its run across the page's builds.
    AppState &state = m_deps.state;
    ChannelBroadcastService &service = state.channelBroadcasts();
    const ChannelBroadcast &b = *snapshot.currentBroadcast;
    BroadcastStageArea *area = m_stageArea;
    // Runs once per page. Later builds only hand new data to these widgets, so the signal
    // connections below must stay inside this block or they would pile up.
    if (!area) {
        area = m_stageArea = new BroadcastStageArea(this);
        PerformanceSettings *performance = state.performanceSettings();
        area->stage = new BroadcastStage(state, service, state.clock(), performance, nullptr, area);
        auto *comments = new ChannelBroadcastCommentOverlay(performance, nullptr, area);
        connect(comments, &ChannelBroadcastCommentOverlay::commentTapped, this,
                [this](const ChannelBroadcastComment &comment) {
                    spawnDetached(moderateBroadcastComment(this, m_deps.state, comment, errorSink()));
                });
        area->comments = m_commentOverlay = comments;
        area->reactions = m_reactionOverlay = new ChannelBroadcastReactionOverlay(state.clock(), performance, area);
        m_pinnedCard = new ChannelBroadcastPinnedOverlayCard(area);
        connect(m_pinnedCard, &ChannelBroadcastPinnedOverlayCard::unpinRequested, this, [this] {
            // The lambda has no captures on purpose: it is a temporary that dies at the end of the
            // statement, while the coroutine goes on. Arguments are copied into the coroutine's
            // own frame, so the page pointer is still valid to test after the wait.
            spawnDetached([](QPointer<ChannelBroadcastScreen> page, ChannelBroadcastService &svc) -> QCoro::Task<> {
                auto clearing = svc.clearPinnedOverlay();
                const std::optional<QString> error = co_await std::move(clearing);
                if (page && page->shown() && error)
                    page->showError(*error);
            }(QPointer<ChannelBroadcastScreen>(this), m_deps.state.channelBroadcasts()));
        });
    }
    const bool moderate = canModerate();
    const BroadcastNameFor nameFor = [&state](const ChannelBroadcastUser &user) {
        return state.chats().userDisplayName(user.id, user.name);
    };
    // Copied into the avatar lookup, because the snapshot is a local of rebuild and the overlay
    // may ask for an avatar after it is gone.
    const std::vector<ChannelBroadcastComment> comments = snapshot.comments;
    const BroadcastAvatarFor avatarFor = [&state, comments](const QString &userId) -> std::optional<QString> {
        std::optional<QString> fallback;
        // Searched from the end, so the last comment in the list by this user supplies the
        // fallback. If the list holds two of theirs, with pictures A and then B, B is used.
        for (auto it = comments.rbegin(); it != comments.rend(); ++it)
            if (it->user.id == userId) {
                fallback = it->user.avatar;
                break;
            }
        return state.chats().userAvatarUrl(userId, fallback);
    };
    m_commentOverlay->setComments(snapshot.comments, nameFor, avatarFor, moderate);
    m_reactionOverlay->setReactions(snapshot.reactions);
    // The card is hidden and not deleted when nothing is pinned. Clearing area->pinned is what
    // moves the poll up from 92 to 10.
    if (b.pinnedOverlay) {
        m_pinnedCard->setOverlay(*b.pinnedOverlay, moderate, nameFor);
        m_pinnedCard->show();
        area->pinned = m_pinnedCard;
    } else {
        m_pinnedCard->hide();
        area->pinned = nullptr;
    }
    if (snapshot.visiblePoll) {
        // An existing card takes the new poll in place, so a change in the votes does not replace
        // the widget under the pointer. The actions are passed only at creation.
        if (m_pollCard) {
            m_pollCard->setPoll(*snapshot.visiblePoll, moderate);
        } else {
            m_pollCard = new BroadcastPollCard(*snapshot.visiblePoll, moderate, pollActions(), area);
            m_pollCard->show();
        }
        area->poll = m_pollCard;
    } else {
        delete m_pollCard;
        // The area keeps a plain pointer, which must be cleared before place() runs below.
        // Deleting a null card does nothing.
        area->poll = nullptr;
    }
    // The pill holds no state, so it is simply made again at each build while the broadcast is
    // paused.
    delete area->paused;
    area->paused = nullptr;
    if (b.paused) {
        area->paused = new PausePill;
        area->paused->setParent(area);
        // A child added to a parent that is already visible stays hidden until it is shown
        // explicitly.
        area->paused->show();
    }
    // Needed even if the size is unchanged: a resize event would not come, and the slots may have
    // been filled or emptied above.
    area->place();
    return area;
}

ChannelBroadcastCommentComposer *ChannelBroadcastScreen::composer() const { return m_composer.data(); }

// Gives the card's y within the stage area, or -1 when there is no stage yet or no poll on it.
int ChannelBroadcastScreen::pollSlotTop() const
{
    return m_stageArea && m_stageArea->poll ? m_stageArea->poll->y() : -1;
}

// Adds straight to the column between the stage and the bottom bar, so the order of the blocks
// below is the order on screen. Several can show at once, and with none of them the stage takes
// the space.
void ChannelBroadcastScreen::buildRows(const BroadcastUiSnapshot &snapshot)
{
    AppState &state = m_deps.state;
    ChannelBroadcastService &service = state.channelBroadcasts();
    const ChannelBroadcast &b = *snapshot.currentBroadcast;
    const bool manage = canManage();
    // The column itself has no margins or spacing, so each card gets its distance from a holder
    // around it.
    const auto padded = [this](QWidget *card) {
        auto *holder = new QWidget;
        auto *box = new QHBoxLayout(holder);
        box->setContentsMargins(12, 6, 12, 6);
        box->addWidget(card);
        m_column->addWidget(holder);
    };

    // 1. Someone asks to join the stage.
    if (manage && b.joinRequestMode == u"popup" && snapshot.joinRequestUser) {
        const ChannelBroadcastUser &who = *snapshot.joinRequestUser;
        const QPointer<ChannelBroadcastScreen> self(this);
        ChannelBroadcastService *svc = &service;
        // Copied because the handlers run on a later click, when the snapshot that "who" refers to
        // no longer exists.
        const QString userId = who.id;
        auto *banner = new ChannelBroadcastJoinRequestBanner(
            {.name = state.chats().userDisplayName(who.id, who.name),
             .avatarUrl = state.chats().userAvatarUrl(who.id, who.avatar).value_or(QString()),
             .onInvite = [self, svc, userId] { spawnDetached(sendThenTell(self, svc->inviteToStage(userId))); },
             .onDismiss = [svc] { svc->dismissJoinRequestPopup(); }});
        banner->setPictureSource(pictures());
        padded(banner);
    }

    // 2. The user is invited on stage.
    if (service.hasPendingInvite()) {
        auto *content = new QVBoxLayout;
        content->setSpacing(8);
        auto *text = centredLabel(l10n::tr(QStringLiteral("Вас приглашают выступить")), [](const QWidget *w) {
            return themeOf(w).textTheme.titleSmall.withWeight(600).withColor(VelminaColors::of(w).textMain);
        }, Qt::AlignLeft | Qt::AlignTop);
        text->setObjectName(QStringLiteral("broadcast-invite-text"));
        content->addWidget(text);
        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(8);
        buttons->addStretch(1);
        ChannelBroadcastService *svc = &service;
        // A failed decline is not reported to the user, unlike accepting, which goes through
        // acceptInvite and shows the error.
        auto *decline = new VelminaDialogAction({l10n::tr(QStringLiteral("Отклонить")), [svc] {
                                                     spawnDetached(svc->declineInvite());
                                                 }});
        decline->setObjectName(QStringLiteral("broadcast-invite-decline"));
        buttons->addWidget(decline);
        auto *accept = new VelminaFilledButton(l10n::tr(QStringLiteral("Принять")), [this] { spawnDetached(acceptInvite()); });
        accept->setMetrics({.minHeight = 40, .iconSize = 18, .horizontalPadding = 20});
        accept->setObjectName(QStringLiteral("broadcast-invite-accept"));
        buttons->addWidget(accept);
        content->addLayout(buttons);
        padded(glassCard("broadcast-stage-invitation", content));
    }

    // 3. The user waits backstage.
    const std::optional<ChannelBroadcastSpeaker> own = service.ownSpeaker();
    if (own && own->status == u"backstage") {
        auto *content = new QHBoxLayout;
        content->setSpacing(12);
        content->addWidget(themedIconLabel(g::waitingBackstage(), 24, accentText), 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(new OneLine(l10n::tr(QStringLiteral("Вы за кулисами")), 14, 700, mainText, "broadcast-backstage-title"));
        auto *hint = centredLabel(l10n::tr(QStringLiteral("Проверьте микрофон и камеру. Ведущий выпустит вас в эфир.")),
                                  [](const QWidget *w) {
                                      return themeOf(w).textTheme.bodySmall.withColor(VelminaColors::of(w).textSec);
                                  }, Qt::AlignLeft | Qt::AlignTop);
        texts->addWidget(hint);
        content->addLayout(texts, 1);
        padded(glassCard("broadcast-backstage-notice", content));
    }

    // 4 and 5. The manager's rows of speakers.
    const auto speakerRow = [&](const QString &status, int height, const char *rowName, bool onStage) {
        // Points into the snapshot's list to avoid copies; this holds for the duration of the
        // build only.
        std::vector<const ChannelBroadcastSpeaker *> speakers;
        for (const ChannelBroadcastSpeaker &s : b.speakers)
            if (s.status == status)
                speakers.push_back(&s);
        if (!manage || speakers.empty())
            return;
        auto *list = new QWidget;
        auto *chips = new QHBoxLayout(list);
        // Leaves a strip of 48 px for the chips whatever the row's height: a row of 80 gets 16 px
        // above and below, a row of 72 gets 12.
        chips->setContentsMargins(12, (height - 48) / 2, 12, (height - 48) / 2);
        chips->setSpacing(8);
        for (const ChannelBroadcastSpeaker *s : speakers) {
            const QPointer<ChannelBroadcastScreen> self(this);
            // The sheet opens on a later click, so the handler keeps its own copy of the speaker,
            // as it stood when the chip was built.
            const ChannelBroadcastSpeaker speaker = *s;
            const auto onOpen = [self, speaker] {
                if (self && self->shown())
                    spawnDetached(openStageParticipantSheet(self, self->m_deps.state, speaker, self->errorSink()));
            };
            if (onStage)
                chips->addWidget(new BroadcastSpeakerChip(speaker, state, onOpen));
            else
                chips->addWidget(new BroadcastBackstageChip(speaker, state, onOpen, errorSink()));
        }
        // Keeps a few chips together at the left; when there are more than fit, the row scrolls
        // sideways.
        chips->addStretch(1);
        auto *scroll = new QScrollArea;
        scroll->setObjectName(QString::fromLatin1(rowName));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        scroll->viewport()->setAutoFillBackground(false);
        list->setAutoFillBackground(false);
        scroll->setWidget(list);
        scroll->setFixedHeight(height);
        m_column->addWidget(scroll);
    };
    speakerRow(QStringLiteral("backstage"), 80, "broadcast-backstage-row", false);
    speakerRow(QStringLiteral("active"), 72, "broadcast-stage-row", true);
}

// Returns either the composer or the controls. rebuild has hidden both by now and shows only the
// one returned.
QWidget *ChannelBroadcastScreen::buildBottomBar(const BroadcastUiSnapshot &snapshot)
{
    const ChannelBroadcast &b = *snapshot.currentBroadcast;
    ChannelBroadcastService &service = m_deps.state.channelBroadcasts();
    if (m_screen.commentsOpen()) {
        const ChannelBroadcastCommentInputs commentInputs{b.commentsEnabled, snapshot.commentBanned, canModerate()};
        // The composer is kept from build to build, because a new comment or viewer count would
        // otherwise wipe the text being typed.
        if (!m_composerRow) {
            m_composerRow = new QWidget(this);
            m_composerRow->setObjectName(QStringLiteral("broadcast-composer-row"));
            auto *row = new QVBoxLayout(m_composerRow);
            row->setContentsMargins(0, 6, 0, 10);
            m_composer = new ChannelBroadcastCommentComposer(sendCommentThrough(service), commentInputs);
            connect(m_composer, &ChannelBroadcastCommentComposer::closeRequested, this, [this] { openComposer(false); });
            connect(m_composer, &ChannelBroadcastCommentComposer::settingsRequested, this, [this] { openManagement(); });
            row->addWidget(m_composer);
        } else if (m_composer) {
            // Passes on a change of the rights or of the comment settings without touching the
            // composer itself.
            m_composer->setInputs(commentInputs);
        }
        return m_composerRow;
    }
    BroadcastControlsInputs inputs;
    inputs.publishing = snapshot.publishing;
    inputs.backstage = service.isBackstage();
    inputs.muted = snapshot.muted;
    inputs.cameraOn = snapshot.cameraEnabled;
    inputs.mediaMode = b.mediaMode;
    inputs.commentsEnabled = b.commentsEnabled;
    inputs.joinRequestsOpen = b.joinRequestMode != u"off";
    // The field takes the moderation right, which is wider than canManage(), so moderators without
    // a say over the stage get it as well.
    inputs.canManage = canModerate();
    inputs.canEnd = canEnd();
    const QPointer<ChannelBroadcastScreen> self(this);
    // The handlers may run long after this build. The service belongs to the app state and is held
    // directly, while the page can go away and is therefore reached through the guarded pointer.
    ChannelBroadcastService *svc = &service;
    BroadcastControlsActions actions;
    actions.onToggleMute = [svc] { svc->toggleMute(); };
    actions.onToggleCamera = [svc] { svc->toggleCamera(); };
    // Returns the task to the bar, which can wait for it; muting and the camera give no answer to
    // wait for.
    actions.onRaiseHand = [svc] { return svc->raiseHand(); };
    actions.onComments = [self] {
        if (self)
            self->openComposer(true);
    };
    actions.onQuestions = [self] {
        if (self)
            spawnDetached(showBroadcastQuestionsPanel(self, self->m_deps.state));
    };
    actions.onReaction = [self] {
        if (self)
            spawnDetached(self->pickReaction());
    };
    actions.onMedia = [self] {
        if (self)
            spawnDetached(pickBroadcastMediaSource(self, self->m_deps.state, self->errorSink()));
    };
    actions.onSettings = [self] {
        if (self)
            self->openManagement();
    };
    // The captured pointer lives in the lambda, which belongs to the bar, and leaving can close
    // the page with its bar. Nothing after the wait may therefore read self; leave() does its own
    // checks.
    actions.onLeave = [self]() -> QCoro::Task<> {
        if (self) {
            auto leaving = self->leave();
            co_await std::move(leaving);
        }
    };
    actions.onEnd = [self]() -> QCoro::Task<> {
        if (self) {
            auto ending = self->confirmEnd();
            co_await std::move(ending);
        }
    };
    actions.onError = [self](QString text) {
        if (self && self->shown())
            self->showError(text);
    };
    // The bar stays from build to build, so its buttons ease into their
    // new looks.
    if (m_controls) {
        // The actions are replaced together with the inputs, so both come from the same build.
        m_controls->setInputs(inputs, std::move(actions));
        return m_controls;
    }
    auto *bar = new ChannelBroadcastPrimaryControls(inputs, std::move(actions), &m_deps.state.clock(), this);
    m_controls = bar;
    return bar;
}

void ChannelBroadcastScreen::openComposer(bool open)
{
    // Without a change there is nothing to do, and skipping the rebuild leaves the typed text and
    // the focus alone.
    if (m_screen.commentsOpen() == open)
        return;
    // Set before rebuild, since buildBottomBar reads it to choose between the composer and the
    // controls.
    m_screen.setCommentsOpen(open);
    if (!open && m_composerRow) {
        // Closing drops what was typed, with the composer.
        m_column->removeWidget(m_composerRow);
        m_composerRow->hide();
        // Deleted later, because the request to close comes from the composer's own signal and its
        // code is still running.
        m_composerRow->deleteLater();
        // Cleared at once, so the rebuild below does not pick up the row that is waiting to be
        // deleted, and the next opening makes an empty composer.
        m_composerRow = nullptr;
        m_composer = nullptr;
    }
    rebuild();
}

void ChannelBroadcastScreen::openManagement()
{
    spawnDetached(showChannelBroadcastManagementSheet(this, m_deps.state));
}

// The function returned can be kept by a sheet or chip for longer than the page lives; once the
// page is gone or closing, it drops the text.
BroadcastErrorSink ChannelBroadcastScreen::errorSink()
{
    return [self = QPointer<ChannelBroadcastScreen>(this)](const QString &text) {
        if (self && self->shown())
            self->showError(text);
    };
}

PictureSource *ChannelBroadcastScreen::pictures()
{
    // Created on first need and then shared by later banners; the page is passed along as its
    // parent.
    if (!m_pictures)
        m_pictures = NetworkPictureSource::forAccount(m_deps.state, this);
    return m_pictures;
}

BroadcastPollCard::Actions ChannelBroadcastScreen::pollActions()
{
    const QPointer<ChannelBroadcastScreen> self(this);
    ChannelBroadcastService *svc = &m_deps.state.channelBroadcasts();
    return {.vote = [self, svc](QString optionId) { spawnDetached(sendThenTell(self, svc->votePoll(std::move(optionId)))); },
            .close = [self, svc] { spawnDetached(sendThenTell(self, svc->closePoll())); }};
}

// The request is already running when it is passed in, since a QCoro task starts at once. It is
// therefore sent even if the page is gone, and the page pointer only decides whether a failure can
// be shown.
QCoro::Task<> ChannelBroadcastScreen::sendThenTell(QPointer<ChannelBroadcastScreen> self,
                                                   QCoro::Task<std::optional<QString>> request)
{
    const std::optional<QString> error = co_await std::move(request);
    if (self && self->shown() && error)
        self->showError(*error);
}

QCoro::Task<> ChannelBroadcastScreen::leave()
{
    // A copy in the coroutine's own frame. After the wait the page may have been deleted, and
    // reading m_alive through it would touch freed memory.
    const std::shared_ptr<bool> alive = m_alive;
    // The leave drops the user out of the broadcast before its answer
    // comes, and that alone closes the page: a refusal is still told, in
    // the window the page was in, while the account is the same.
    const QPointer<OverlayHost> host(OverlayHost::of(this));
    AppState &state = m_deps.state;
    // Remembered before the wait, so an error that belongs to one account is not shown to another
    // one signed in meanwhile.
    const QString userId = state.currentUserId();
    auto leaving = state.broadcasts().leaveBroadcastLiveSession(broadcastId());
    const std::optional<QString> error = co_await std::move(leaving);
    if (error && host && state.currentUserId() == userId)
        host->showSnack(*error);
    // The flag has to be tested first, because shown() is itself a call on the page. The page is
    // popped after a refusal as well.
    if (*alive && shown())
        Navigator::popPageOf(this);
}

QCoro::Task<> ChannelBroadcastScreen::confirmEnd()
{
    const std::shared_ptr<bool> alive = m_alive;
    auto asking = confirmChannelBroadcastEnd(this);
    const bool confirmed = co_await std::move(asking);
    // The dialog can stay open while the broadcast ends or the page closes by another way, so the
    // page is checked again before the end request is sent.
    if (!confirmed || !*alive || !shown())
        co_return;
    auto ending = m_deps.state.broadcasts().endBroadcast(broadcastId());
    const std::optional<QString> error = co_await std::move(ending);
    if (!*alive || !shown())
        co_return;
    if (error) {
        showError(*error);
        co_return;
    }
    // Asks for the closing directly on success and does not wait for a state change to bring it
    // about.
    closeWhenFinished();
}

QCoro::Task<> ChannelBroadcastScreen::pickReaction()
{
    const std::shared_ptr<bool> alive = m_alive;
    // The sheet sits in a holder whose layout gives the sheet layer a size
    // hint: the sheet itself has only its minimum height.
    auto *holder = new QWidget;
    holder->setObjectName(QStringLiteral("broadcast-reactions-holder"));
    auto *box = new QVBoxLayout(holder);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(new ChannelBroadcastReactionsSheet(channelBroadcastReactionEmojis()));
    auto picking = showAdaptiveModalSheet(this, holder, {.backgroundColor = QColor(Qt::transparent), .useSafeArea = true});
    const std::optional<QVariant> picked = co_await std::move(picking);
    // A sheet dismissed without a choice gives no value, which becomes an empty string here, and
    // nothing is sent.
    const QString emoji = picked ? picked->toString() : QString();
    if (emoji.isEmpty() || !*alive || !shown())
        co_return;
    auto sending = m_deps.state.channelBroadcasts().sendReaction(emoji);
    const std::optional<QString> error = co_await std::move(sending);
    if (*alive && shown() && error)
        showError(*error);
}

// Reports failures only. On success the page changes through the app state, which leads to a
// refresh.
QCoro::Task<> ChannelBroadcastScreen::acceptInvite()
{
    const std::shared_ptr<bool> alive = m_alive;
    auto accepting = m_deps.state.broadcasts().acceptStageInvite();
    const std::optional<QString> error = co_await std::move(accepting);
    if (*alive && shown() && error)
        showError(*error);
}

// The ids are taken by value because the coroutine outlives the caller's expression; the state is
// a reference and must outlive the whole wait.
QCoro::Task<> openChannelBroadcastScreen(const QWidget *context, AppState &state, QString chatId, QString broadcastId)
{
    // The context is used only here, before the first wait, so a plain pointer is enough. The
    // navigator is also found before the page is created, so without one there is no page left
    // over.
    Navigator *navigator = rootNavigatorOf(context);
    if (!navigator)
        co_return;
    auto *page = new ChannelBroadcastScreen({.state = state}, chatId, broadcastId);
    // Chat 42 and broadcast 7 give the route "/channel/42/broadcast/7".
    auto pushed = navigator->push(page, QStringLiteral("/channel/") + chatId + QStringLiteral("/broadcast/") + broadcastId);
    (void)co_await std::move(pushed);
}

// The context is a guarded pointer here, unlike in openChannelBroadcastScreen, because it is
// needed again after a wait.
QCoro::Task<> openChannelBroadcastForChat(QPointer<QWidget> context, AppState &state, QString chatId,
                                          std::function<void()> whenNone)
{
    if (chatId.isEmpty())
        co_return;
    // What the service already knows is tried first, so a known live broadcast opens without a
    // request.
    std::optional<ChannelBroadcast> live = state.channelBroadcasts().liveBroadcastForChat(chatId);
    if (!live) {
        auto asking = state.broadcasts().broadcastForChat(chatId);
        // The answer itself is not used: the request is expected to fill the service, which is
        // then asked a second time below.
        co_await std::move(asking);
        if (!context)
            co_return;
        live = state.channelBroadcasts().liveBroadcastForChat(chatId);
    }
    if (!live) {
        // Reached only when the chat has no live broadcast after asking. An empty chat id or a
        // vanished context ends the call earlier and in silence.
        if (whenNone)
            whenNone();
        co_return;
    }
    auto opening = openChannelBroadcastScreen(context.data(), state, chatId, live->id);
    co_await std::move(opening);
}

} // namespace velmina
