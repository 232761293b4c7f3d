/*
 * Reads a poll's JSON, counts its votes and turns both into a block that can be painted.
 * recountPollVotes builds the tally from the vote lists themselves, the small rules decide on
 * expiry, voting and wording, and layoutPollBlock gathers all of it with fonts and rects in a
 * PollBlockLayout that starts at the origin. translate then moves that layout to its place, and
 * paintPollBlock draws it without going back to the JSON. A null rect means the part is absent,
 * and the painting relies on this.
 */
#include "ui/bubbles/poll_view.h"

#include "l10n/tr.h"
#include "theme/color_utils.h"
#include "theme/text_lines.h"
#include "ui/bubbles/bubble_facts.h"
#include "theme/velmina_icons.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <algorithm>
#include <cmath>

namespace velmina {

namespace {

VelminaIcon pollGlyph() { return {0xE801, IconFamily::materialRounded}; }
VelminaIcon pollCheckGlyph() { return {0xE5CA, IconFamily::materialRounded}; }

// Gives a reference into the poll, or to a shared empty array when there is no list, so callers
// can loop without checks. The poll must outlive the reference, so don't pass a temporary.
const Json &optionsOf(const Json &poll)
{
    static const Json none = Json::array();
    const Json *options = poll.is_object() ? field(poll, "options") : nullptr;
    return options && options->is_array() ? *options : none;
}

// As with optionsOf, the option must outlive the result. An option without a proper list counts as
// having no votes.
const Json &votesOf(const Json &option)
{
    static const Json none = Json::array();
    const Json *votes = option.is_object() ? field(option, "votes") : nullptr;
    return votes && votes->is_array() ? *votes : none;
}

bool namesUser(const Json &vote, const QString &userId)
{
    if (vote.is_object()) {
        // "_id" takes precedence by being present: if it is null, "id" is not tried and the vote
        // names nobody.
        const Json *id = vote.contains("_id") ? &vote["_id"] : (vote.contains("id") ? &vote["id"] : nullptr);
        return id && !id->is_null() && textForm(*id) == userId;
    }
    if (vote.is_null())
        return false;
    // A vote may also be the bare id. An empty text never matches, not even an empty user id.
    const QString text = textForm(vote);
    return !text.isEmpty() && text == userId;
}

} // namespace

// Returns a copy, with an empty object for a null pointer or any other type, so field lookups on
// the result simply find nothing.
Json asJsonMap(const Json *value)
{
    return value && value->is_object() ? *value : Json::object();
}

QString pollVotesWord(qint64 count)
{
    const qint64 a = count % 10;
    const qint64 b = count % 100;
    // Russian plural forms go by the last digit, except for the teens: 1 and 21 take this form,
    // but 11 does not.
    if (a == 1 && b != 11)
        return l10n::tr(QStringLiteral("голос"));
    // Catches 0, 5 to 9 and the teens, so 12 and 112 end here although their last digit is 2. What
    // remains is 2 to 4, 22 to 24 and so on.
    if (a < 2 || a > 4 || (b >= 10 && b <= 19))
        return l10n::tr(QStringLiteral("голосов"));
    return l10n::tr(QStringLiteral("голоса"));
}

// The total counts votes, not people: someone who picked two options of a multiple choice poll
// adds two. The choices are stored as option indexes, which layoutPollBlock matches against its
// own loop, so both must walk the list in the same order.
PollTally recountPollVotes(const Json &poll, const QString &currentUserId)
{
    PollTally tally;
    const Json &options = optionsOf(poll);
    for (std::size_t i = 0; i < options.size(); ++i) {
        const Json &votes = votesOf(options[i]);
        const qint64 n = static_cast<qint64>(votes.size());
        tally.totalVotes += n;
        tally.topVotes = std::max(tally.topVotes, n);
        // Without a user id the votes are still counted, but no option is marked as chosen.
        if (currentUserId.isEmpty())
            continue;
        if (std::any_of(votes.begin(), votes.end(), [&](const Json &vote) { return namesUser(vote, currentUserId); }))
            tally.myChoices.insert(static_cast<int>(i));
    }
    return tally;
}

int pollPercent(qint64 votes, qint64 total)
{
    // Keeps an unvoted poll from dividing by zero. Each share is rounded on its own, so they need
    // not add up to 100: three equal options show 33 each.
    if (total < 1)
        return 0;
    return static_cast<int>(std::lround(double(votes) / double(total) * 100.0));
}

std::optional<qint64> pollExpiryMs(const Json &poll)
{
    const Json *value = poll.is_object() ? field(poll, "expiresAt") : nullptr;
    // A missing, non-text or unreadable time means that the poll has no time limit.
    if (!value || !value->is_string())
        return std::nullopt;
    const auto parsed = parseIsoDateTime(toQString(value->get<std::string>()).trimmed());
    return parsed ? std::optional(parsed->millis()) : std::nullopt;
}

bool pollFinished(const Json &poll, qint64 nowMs)
{
    // The flag ends the poll even if its expiry is still ahead.
    if (poll.is_object() && readFlag(poll, {"closed"}))
        return true;
    const std::optional<qint64> expiry = pollExpiryMs(poll);
    // Strictly less: in the exact millisecond of its expiry the poll still counts as open.
    return expiry && *expiry < nowMs;
}

// Shows only the largest whole unit, rounded down: 47 hours give 1 day, 90 minutes give 1 hour,
// and less than a minute gives 0.
QString pollTimeLeftLabel(qint64 remainingMs)
{
    constexpr qint64 kMinute = 60'000;
    constexpr qint64 kHour = 60 * kMinute;
    constexpr qint64 kDay = 24 * kHour;
    if (remainingMs >= kDay)
        return l10n::trFormat(QStringLiteral("{0}д"), {remainingMs / kDay});
    if (remainingMs >= kHour)
        return l10n::trFormat(QStringLiteral("{0}ч"), {remainingMs / kHour});
    return l10n::trFormat(QStringLiteral("{0}м"), {remainingMs / kMinute});
}

bool pollAcceptsVote(const Json &poll, const PollTally &tally, qint64 nowMs)
{
    // This check and the expiry check repeat the rule of pollFinished; a change to one has to be
    // made in the other, or a block could look finished and still take votes.
    if (poll.is_object() && readFlag(poll, {"closed"}))
        return false;
    const std::optional<qint64> expiry = pollExpiryMs(poll);
    if (expiry && *expiry < nowMs)
        return false;
    const bool multiple = poll.is_object() && readFlag(poll, {"multipleChoice"});
    // A single choice poll is done for this user after one vote, while a multiple choice poll goes
    // on accepting.
    return !(tally.hasVoted() && !multiple);
}

void PollBlockLayout::translate(QPointF by)
{
    // Absent parts keep their null rect in place. A bar at 0% has no width but still has a height,
    // so it is not null and moves along with its row.
    for (QRectF *r : {&rect, &icon, &caption, &questionRect, &rule, &votesRect, &closeRect})
        if (!r->isNull())
            r->translate(by);
    for (PollChip &chip : chips)
        chip.rect.translate(by);
    for (PollOptionRow &row : options)
        for (QRectF *r : {&row.rect, &row.box, &row.label, &row.percentRect, &row.bar})
            if (!r->isNull())
                r->translate(by);
}

// Stacks the parts from top to bottom, with y as the upper edge of the next one. Each step leaves
// y below what it placed, including the gap, so a new part has to advance y the same way. The
// height of the whole block is known only at the end.
PollBlockLayout layoutPollBlock(const Json &pollValue, const QString &currentUserId, bool isMine, double maxWidth,
                                const QFont &base, double scale, qint64 nowMs)
{
    PollBlockLayout out;
    // A local copy, which also keeps the references from optionsOf and votesOf valid throughout
    // the layout.
    const Json poll = asJsonMap(&pollValue);
    const Json *question = field(poll, "question");
    out.question = question && question->is_string() ? toQString(question->get<std::string>())
                                                     : l10n::tr(QStringLiteral("Опрос"));
    out.tally = recountPollVotes(poll, currentUserId);
    out.finished = pollFinished(poll, nowMs);
    out.anonymous = readFlag(poll, {"anonymous"});
    out.multipleChoice = readFlag(poll, {"multipleChoice"});
    // Shares stay hidden until the user has voted or the poll is over, so an open poll does not
    // show how others chose.
    out.resultsVisible = out.finished || out.tally.hasVoted();
    out.acceptsVote = pollAcceptsVote(poll, out.tally, nowMs);
    out.canClose = isMine && !out.finished;
    out.captionFont = pixelFont(base, 11 * scale, QFont::Bold);
    out.questionFont = pixelFont(base, 15 * scale, QFont::DemiBold);
    out.chipFont = pixelFont(base, 11 * scale, QFont::DemiBold);
    out.optionFont = pixelFont(base, 14 * scale, QFont::Normal);
    out.footerFont = pixelFont(base, 13 * scale, QFont::DemiBold);

    // The lower bound is applied last: a maxWidth of 80 still gives 120, so the block can be wider
    // than asked.
    const double width = std::max(120.0, std::min(PollBlockLayout::kMaxWidth, maxWidth));
    out.rect = QRectF(0, 0, width, 0);
    // Header: the icon and the caption, the question under them.
    const QFontMetricsF caption(out.captionFont);
    out.icon = QRectF(0, 0, 18, 18);
    out.caption = QRectF(24, 0, width - 24, 18);
    double y = 22;
    out.questionLines = wrappedLines(out.question, out.questionFont, width, 3);
    const double questionLine = std::ceil(QFontMetricsF(out.questionFont).height());
    // Keeps the height of one line even if wrapping returns none, so the parts below don't move up
    // into the header.
    out.questionRect = QRectF(0, y, width, questionLine * std::max<qsizetype>(1, out.questionLines.size()));
    y = out.questionRect.bottom() + 8;
    (void)caption;

    // Chips, wrapping.
    QStringList chipTexts;
    if (out.anonymous)
        out.chips.push_back({l10n::tr(QStringLiteral("Анонимный"))});
    if (out.multipleChoice)
        out.chips.push_back({l10n::tr(QStringLiteral("Несколько"))});
    const std::optional<qint64> expiry = pollExpiryMs(poll);
    // A poll closed ahead of its expiry shows only the finished chip, not the time left.
    if (expiry && !out.finished && *expiry > nowMs)
        out.chips.push_back({pollTimeLeftLabel(*expiry - nowMs)});
    if (out.finished)
        out.chips.push_back({l10n::tr(QStringLiteral("Завершён")), true});
    if (!out.chips.empty()) {
        const QFontMetricsF metrics(out.chipFont);
        const double chipHeight = std::ceil(metrics.height()) + 6;
        double x = 0;
        for (PollChip &chip : out.chips) {
            // 8 of padding on either side of the text, but never wider than the block.
            const double w = std::min(width, std::ceil(metrics.horizontalAdvance(chip.text)) + 16);
            // The first chip of a row never wraps, however wide, which avoids an empty row. In a
            // width of 200, chips of 90 and 80 fill up to 176; the next would start at 182, so one
            // of 60 goes to a new row.
            if (x > 0 && x + w > width) {
                x = 0;
                y += chipHeight + 4;
            }
            chip.rect = QRectF(x, y, w, chipHeight);
            x += w + 6;
        }
        y += chipHeight + 8;
    }

    // The options.
    const Json &options = optionsOf(poll);
    const QFontMetricsF optionMetrics(out.optionFont);
    for (std::size_t i = 0; i < options.size(); ++i) {
        // An entry that is no object still gets a row, with empty text and no votes, so the row
        // numbers stay equal to the indexes in myChoices.
        const Json option = asJsonMap(&options[i]);
        PollOptionRow row;
        const Json *text = field(option, "text");
        row.text = text && text->is_string() ? toQString(text->get<std::string>()) : QString();
        row.votes = static_cast<qint64>(votesOf(option).size());
        row.percent = pollPercent(row.votes, out.tally.totalVotes);
        // Options that tie for the most votes all lead, and without any votes none does.
        row.leader = out.tally.topVotes > 0 && row.votes == out.tally.topVotes;
        row.selected = out.tally.myChoices.contains(static_cast<int>(i));
        row.rect = QRectF(0, y, width, PollBlockLayout::kRowHeight);
        row.box = QRectF(10, y + (PollBlockLayout::kRowHeight - 18) / 2, 18, 18);
        // Measured for the widest value rather than the row's own, so the labels of all rows end
        // at the same x.
        const double percentWidth = out.resultsVisible ? std::ceil(optionMetrics.horizontalAdvance(QStringLiteral("100%"))) : 0;
        row.percentRect = out.resultsVisible ? QRectF(width - 10 - percentWidth, y, percentWidth, PollBlockLayout::kRowHeight)
                                             : QRectF();
        const double labelLeft = row.box.right() + 10;
        const double labelRight = out.resultsVisible ? row.percentRect.left() - 8 : width - 10;
        // At least 1 wide, so the space for the elided text can't turn negative in a narrow block.
        row.label = QRectF(labelLeft, y, std::max(1.0, labelRight - labelLeft), PollBlockLayout::kRowHeight);
        // Drawn from the rounded percentage, so the bar agrees with the number beside it: 50% of a
        // 300 wide row is 150.
        if (out.resultsVisible)
            row.bar = QRectF(0, y, width * row.percent / 100.0, PollBlockLayout::kRowHeight);
        out.options.push_back(row);
        y += PollBlockLayout::kRowHeight + PollBlockLayout::kRowGap;
    }
    // Takes back the gap after the last row; without options none was added.
    if (!out.options.empty())
        y -= PollBlockLayout::kRowGap;

    // The footer: the count and its word, the author's close action.
    y += 8;
    out.rule = QRectF(0, y, width, 0.6);
    y += 6;
    const QFontMetricsF footer(out.footerFont);
    const double footerHeight = std::ceil(footer.height()) + 8;
    out.votesText = QStringLiteral("%1 %2").arg(out.tally.totalVotes).arg(pollVotesWord(out.tally.totalVotes));
    out.votesRect = QRectF(0, y, std::ceil(footer.horizontalAdvance(out.votesText)) + 4, footerHeight);
    // Only here does closeRect get a size, so the painting draws the action just for the sender of
    // an unfinished poll.
    if (out.canClose) {
        const QString label = l10n::tr(QStringLiteral("Завершить"));
        const double w = std::ceil(footer.horizontalAdvance(label)) + 4;
        out.closeRect = QRectF(width - w, y, w, footerHeight);
    }
    y += footerHeight;
    out.rect.setHeight(y);
    return out;
}

// `isMine` should be the value given to the layout, since it picks the text colours here and
// decided on the close action there. `bubble` must be the colour really behind the block, because
// the accent's contrast is worked out against it.
void paintPollBlock(QPainter &painter, const PollBlockLayout &poll, const VelminaColors &c, bool isMine, const QColor &bubble)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor main = isMine ? c.textMsgOut : c.incomingText();
    const QColor second = isMine ? withOpacity(c.textMsgOut, 0.72) : c.textSec;
    // The accent as it reads on the bubble; a tick on it is cut out in the bubble's colour.
    const QColor accent = ensureContrastOn(c.accent, bubble);

    VelminaIcons::paint(painter, poll.icon, pollGlyph(), accent);
    painter.setFont(poll.captionFont);
    painter.setPen(second);
    painter.drawText(poll.caption, Qt::AlignLeft | Qt::AlignVCenter, l10n::tr(QStringLiteral("ОПРОС")));
    painter.setFont(poll.questionFont);
    painter.setPen(main);
    // Recovers the line height from the laid out rect, so both stay in step; the check avoids a
    // division by zero when there are no lines.
    const double line = poll.questionLines.isEmpty() ? 0 : poll.questionRect.height() / poll.questionLines.size();
    for (int i = 0; i < poll.questionLines.size(); ++i)
        painter.drawText(QRectF(poll.questionRect.left(), poll.questionRect.top() + i * line, poll.questionRect.width(), line),
                         Qt::AlignLeft | Qt::AlignVCenter, poll.questionLines[i]);

    painter.setFont(poll.chipFont);
    for (const PollChip &chip : poll.chips) {
        const QColor tone = chip.danger ? c.danger() : accent;
        painter.setPen(Qt::NoPen);
        painter.setBrush(withOpacity(tone, 0.14));
        painter.drawRoundedRect(chip.rect, chip.rect.height() / 2, chip.rect.height() / 2);
        // The danger colour is not adjusted to the bubble as the accent is, so on the user's own
        // bubble the chip's text takes the main text colour and only its fill stays tinted.
        painter.setPen(chip.danger && isMine ? main : tone);
        painter.drawText(chip.rect, Qt::AlignCenter, chip.text);
    }

    const QFontMetricsF optionMetrics(poll.optionFont);
    for (const PollOptionRow &row : poll.options) {
        painter.setPen(QPen(withOpacity(accent, 0.22), 0.8));
        painter.setBrush(withOpacity(accent, 0.05));
        // Moved in by half the 0.8 pen, so the outline stays within the row.
        painter.drawRoundedRect(row.rect.adjusted(0.4, 0.4, -0.4, -0.4), 12, 12);
        if (!row.bar.isNull() && row.bar.width() > 0) {
            painter.save();
            QPainterPath clip;
            clip.addRoundedRect(row.rect, 12, 12);
            // The bar is a plain rectangle cut to the row's rounded shape. That way even a 3% bar,
            // 9 wide in a 300 wide row and narrower than the corner radius, follows the corner
            // properly.
            painter.setClipPath(clip);
            painter.setPen(Qt::NoPen);
            painter.setBrush(withOpacity(accent, row.leader ? 0.20 : 0.12));
            painter.drawRect(row.bar);
            painter.restore();
        }
        if (row.selected) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(accent);
            painter.drawRoundedRect(row.box, 5, 5);
            VelminaIcons::paint(painter, row.box.adjusted(2, 2, -2, -2), pollCheckGlyph(),
                                bubble);
        } else {
            painter.setPen(QPen(second, 1.5));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(row.box.adjusted(0.75, 0.75, -0.75, -0.75), 5, 5);
        }
        QFont font = poll.optionFont;
        if (row.selected)
            font.setWeight(QFont::Bold);
        painter.setFont(font);
        painter.setPen(main);
        // Shortened with the metrics of the font in use, because a selected row is bold and its
        // text wider than the normal option font would suggest.
        painter.drawText(row.label, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(font).elidedText(row.text, Qt::ElideRight, row.label.width()));
        // Null as long as the results are hidden, so no number appears before the user votes.
        if (!row.percentRect.isNull()) {
            painter.setFont(poll.optionFont);
            painter.setPen(row.leader ? accent : second);
            painter.drawText(row.percentRect, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("%1%").arg(row.percent));
        }
    }

    painter.fillRect(poll.rule, withOpacity(second, 0.35));
    painter.setFont(poll.footerFont);
    painter.setPen(poll.anonymous ? second : accent);
    painter.drawText(poll.votesRect, Qt::AlignLeft | Qt::AlignVCenter, poll.votesText);
    if (!poll.closeRect.isNull()) {
        painter.setPen(isMine ? main : c.danger());
        painter.drawText(poll.closeRect, Qt::AlignRight | Qt::AlignVCenter, l10n::tr(QStringLiteral("Завершить")));
    }
    painter.restore();
}

} // namespace velmina
