/*
 * Draws a live poll as a glass card and passes presses on to two callbacks. The constructor builds
 * the fixed parts and then calls rebuild(), which setPoll() also uses when something changed, so
 * the question, close button, rows and footer are filled from m_poll in one place. Option rows are
 * replaced rather than updated, with the bar's share computed from the poll's total at that
 * moment. A vote or close press does not alter m_poll here; new numbers appear with the next
 * setPoll().
 */
#include "ui/broadcasts/broadcast_poll_card.h"

#include "l10n/tr.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "theme/velmina_theme.h"
#include "ui/glass/glass_surface.h"
#include "ui/widgets/layout_utils.h"
#include "ui/widgets/widget_style.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QTextLayout>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace velmina {
namespace {

constexpr double kPollCardRadius = 20;
constexpr int kPollBarHeight = 4;

// Sizes are in pixels and follow the widget's text scale: 15 at a scale of 1.5 gives 22.5, rounded
// to 23. The floor of 1 is there because QFont rejects a pixel size of zero or less.
QFont pollFont(const QWidget *at, double px, int weight)
{
    QFont font = themeOf(at).bodyFont();
    font.setPixelSize(std::max(1, int(std::lround(px * textScaleOf(at)))));
    font.setWeight(QFont::Weight(weight));
    return font;
}

// The poll's question: at most two lines, the rest elided.
class PollQuestionText final : public QWidget {
public:
    PollQuestionText()
    {
        setObjectName(QStringLiteral("broadcast-poll-card-question"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }
    void setText(const QString &text)
    {
        m_text = text;
        setAccessibleName(text);
        // The height depends on how many lines the new text takes, so the layout has to ask again
        // before the repaint.
        updateGeometry();
        update();
    }
    const QString &text() const { return m_text; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return int(std::ceil(lines(width).second)); }
    QSize sizeHint() const override { return {200, heightForWidth(200)}; }
    // The question may be squeezed to 40 px wide, but the hint reports the height for 200 px; the
    // true height comes from heightForWidth().
    QSize minimumSizeHint() const override { return {40, heightForWidth(200)}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setFont(questionFont());
        painter.setPen(VelminaColors::of(this).textMain);
        const QFontMetricsF metrics(questionFont());
        // drawText() with a point takes the baseline, not the top, so the first line starts one
        // ascent down.
        double y = metrics.ascent();
        for (const QString &line : lines(width()).first) {
            painter.drawText(QPointF(0, y), line);
            y += metrics.lineSpacing();
        }
    }

private:
    QFont questionFont() const { return pollFont(this, 15, 900); }
    // The shown lines and their height at the width.
    std::pair<QStringList, double> lines(int width) const
    {
        const QFont font = questionFont();
        const QFontMetricsF metrics(font);
        QTextLayout layout(m_text, font);
        layout.beginLayout();
        QStringList out;
        // Measuring and painting both go through this loop, so the height given to the layout
        // matches the lines drawn.
        while (out.size() < 2) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            // The line's text length is known only once it has a width, so this precedes
            // textLength(). A width of 0 is raised to 1.
            line.setLineWidth(std::max(1, width));
            QString part = m_text.mid(line.textStart(), line.textLength());
            // If text is left after the second line, that line is remade from its start to the end
            // of the question and elided. With 50 characters and a second line covering 20 to 38,
            // characters 20 to 50 are passed on, so the ellipsis stands for what was cut.
            if (out.size() == 1 && line.textStart() + line.textLength() < m_text.size())
                part = metrics.elidedText(m_text.mid(line.textStart()), Qt::ElideRight, std::max(1, width));
            out << part.trimmed();
        }
        layout.endLayout();
        // With no lines at all, the height of one is still kept.
        return {out, std::max<qsizetype>(1, out.size()) * metrics.lineSpacing()};
    }
    QString m_text;
};

// One option: its text and count on a line, its share as a bar under them.
// The press votes only while the poll is open.
class PollOptionRow final : public QAbstractButton {
public:
    // The share and the id are also set as dynamic properties, readable from outside although the
    // class is local to this file. A closed row loses the hand cursor and keyboard focus but stays
    // enabled, so it still emits clicked(); the handler in rebuild() does the refusing.
    PollOptionRow(ChannelBroadcastPollOption option, double share, bool open)
        : m_option(std::move(option))
        , m_share(share)
        , m_open(open)
    {
        setObjectName(QStringLiteral("broadcast-poll-card-option"));
        setProperty("share", share);
        setProperty("optionId", m_option.id);
        setAccessibleName(m_option.text);
        setCursor(open ? Qt::PointingHandCursor : Qt::ArrowCursor);
        setFocusPolicy(open ? Qt::StrongFocus : Qt::NoFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override
    {
        // Measured at the heavier weight a voted row uses. A text height of 17 gives 17 + 6 + 4 +
        // 6 = 33: text, gap, bar and the space below it. paintEvent() places the bar by the same 6
        // px gap, so change both together.
        const QFontMetrics metrics(pollFont(this, 14, 700));
        return {200, metrics.height() + 6 + kPollBarHeight + 6};
    }
    QSize minimumSizeHint() const override { return {80, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &colors = VelminaColors::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The viewer's own choice is marked by nothing but this weight.
        const QFont text = pollFont(this, 14, m_option.votedByMe ? 700 : 600);
        const QFont count = pollFont(this, 13, 600);
        const QString votes = QString::number(m_option.votes);
        const int countWidth = QFontMetrics(count).horizontalAdvance(votes);
        const int line = QFontMetrics(text).height();
        painter.setFont(text);
        painter.setPen(colors.textMain);
        // The count is measured first and keeps its full width; the text gets the rest less a 12
        // px gap. In a 200 px row with a 20 px count that leaves 168 px.
        const QString shown =
            QFontMetrics(text).elidedText(m_option.text, Qt::ElideRight, std::max(0, width() - countWidth - 12));
        painter.drawText(QRect(0, 0, width() - countWidth - 12, line), Qt::AlignLeft | Qt::AlignVCenter, shown);
        painter.setFont(count);
        painter.setPen(colors.textSec);
        painter.drawText(QRect(width() - countWidth, 0, countWidth, line), Qt::AlignRight | Qt::AlignVCenter, votes);
        const QRectF track(0, line + 6, width(), kPollBarHeight);
        QColor trackColor = colors.textSec;
        trackColor.setAlphaF(0.18);
        QPainterPath trackPath;
        trackPath.addRoundedRect(track, kPollBarHeight / 2.0, kPollBarHeight / 2.0);
        painter.fillPath(trackPath, trackColor);
        // The fill is the track's width times the share, so 0.25 of 200 px paints 50 px. A share
        // of 0 leaves the bare track.
        if (m_share > 0) {
            QPainterPath fill;
            fill.addRoundedRect(QRectF(track.left(), track.top(), track.width() * m_share, track.height()),
                                kPollBarHeight / 2.0, kPollBarHeight / 2.0);
            painter.fillPath(fill, colors.accent);
        }
        if (hasFocus()) {
            painter.setPen(QPen(colors.accent, 1));
            painter.setBrush(Qt::NoBrush);
            // A 1 px pen is centred on its path, so the half-pixel inset keeps the whole stroke
            // inside the widget.
            painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        }
    }

private:
    ChannelBroadcastPollOption m_option;
    double m_share;
    bool m_open;
};

} // namespace

double broadcastPollShare(qint64 votes, qint64 total)
{
    // An empty poll would otherwise divide by zero.
    if (total <= 0 || votes <= 0)
        return 0;
    // 3 votes of 12 give 0.25. The clamp covers a count larger than the total, which would push
    // the bar past its track.
    return std::clamp(double(votes) / double(total), 0.0, 1.0);
}

BroadcastPollCard::BroadcastPollCard(ChannelBroadcastPoll poll, bool canModerate, Actions actions, QWidget *parent)
    : QWidget(parent)
    , m_poll(std::move(poll))
    , m_canModerate(canModerate)
    , m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("broadcast-poll-card"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    header->addWidget(themedIconLabel(VelminaIcon{0xE801, IconFamily::materialRounded}, 20,
                                      [](const QWidget *w) { return VelminaColors::of(w).accent; }),
                      0, Qt::AlignTop);
    auto *question = new PollQuestionText;
    // Kept as a plain QWidget because the text class is local to this file; rebuild() casts it
    // back unchecked, so this member must hold nothing else.
    m_question = question;
    header->addWidget(question, 1);
    m_close = makeThemedIconButton(VelminaIcons::close(), 18,
                                   l10n::tr(QStringLiteral("Завершить опрос")), 32);
    m_close->setObjectName(QStringLiteral("broadcast-poll-card-close"));
    connect(m_close, &QToolButton::clicked, this, [this] {
        // Checked again at the press, against the poll as it is then. The callback may be unset,
        // and calling an empty std::function throws.
        if (!m_poll.closed && m_canModerate && m_actions.close)
            m_actions.close();
    });
    header->addWidget(m_close, 0, Qt::AlignTop);
    column->addLayout(header);

    m_options = new QVBoxLayout;
    m_options->setSpacing(8);
    column->addLayout(m_options);

    m_footer = plainLabel(QString());
    m_footer->setObjectName(QStringLiteral("broadcast-poll-card-footer"));
    applyTextStyle(m_footer, [](const QWidget *w) {
        return themeOf(w).textTheme.bodySmall.withSize(12).withColor(VelminaColors::of(w).textSec);
    });
    column->addWidget(m_footer);

    auto *card = new VelminaGlassCard(content, kPollCardRadius, QMargins(14, 12, 14, 12));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(card);
    // Last, because rebuild() uses the question, close button, option layout and footer without
    // null checks.
    rebuild();
}

void BroadcastPollCard::setPoll(ChannelBroadcastPoll poll, bool canModerate)
{
    // An unchanged poll keeps its rows, so focus or a press under way on one of them is not lost
    // to a needless rebuild.
    if (poll == m_poll && canModerate == m_canModerate)
        return;
    m_poll = std::move(poll);
    m_canModerate = canModerate;
    rebuild();
}

QString BroadcastPollCard::footerText() const
{
    const QString total = QString::number(m_poll.totalVotes());
    return m_poll.closed ? l10n::trFormat(QStringLiteral("Опрос завершён · {0}"), {total})
                         : l10n::trFormat(QStringLiteral("Голосов: {0}"), {total});
}

void BroadcastPollCard::rebuild()
{
    static_cast<PollQuestionText *>(m_question)->setText(m_poll.question);
    m_close->setVisible(m_canModerate && !m_poll.closed);
    // The old rows go later because a vote callback may lead back here through setPoll() while the
    // pressed row is still emitting its signal.
    clearLayoutLater(m_options, LayoutClear::markGone);
    // These pointers refer to the rows just discarded.
    m_rows.clear();
    // Taken once so the rows share one denominator: with a total of 4, options with 3 and 1 votes
    // get 0.75 and 0.25.
    const qint64 total = m_poll.totalVotes();
    for (const ChannelBroadcastPollOption &option : m_poll.options) {
        auto *row = new PollOptionRow(option, broadcastPollShare(option.votes, total), !m_poll.closed);
        // The id is copied because `option` refers into m_poll, which a later setPoll() replaces.
        connect(row, &QAbstractButton::clicked, this, [this, id = option.id] {
            // A closed poll's rows do nothing.
            if (!m_poll.closed && m_actions.vote)
                m_actions.vote(id);
        });
        m_options->addWidget(row);
        m_rows << row;
    }
    m_footer->setText(footerText());
}

} // namespace velmina
