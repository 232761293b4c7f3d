#pragma once

// A poll inside its bubble: the tally of its votes, the rules of what a tap
// does, and the painted block (question, chips, one row per option with its
// bar and percentage once results show, the vote count and the author's
// close action). Values from the message are read leniently; every text is
// drawn as plain text.

#include "theme/velmina_colors.h"
#include "utils/json.h"

#include <QtCore/QRectF>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtGui/QFont>
#include <optional>
#include <vector>

class QPainter;

namespace velmina {

// A value that is an object as it is; anything else an empty object.
Json asJsonMap(const Json *value);

// "голос", "голоса" or "голосов" after a count, translated.
QString pollVotesWord(qint64 count);

struct PollTally {
    qint64 totalVotes = 0;
    qint64 topVotes = 0;
    QSet<int> myChoices;
    bool hasVoted() const { return !myChoices.isEmpty(); }
};
// Counts the options' voter lists; the user's choices only with an id.
PollTally recountPollVotes(const Json &poll, const QString &currentUserId);

// The option's share of all votes in whole percent (halves away from zero).
int pollPercent(qint64 votes, qint64 total);
// The expiry when "expiresAt" parses.
std::optional<qint64> pollExpiryMs(const Json &poll);
// Closed, or its expiry has passed.
bool pollFinished(const Json &poll, qint64 nowMs);
// "{0}д", "{0}ч" or "{0}м" of the time left, truncated.
QString pollTimeLeftLabel(qint64 remainingMs);
// A tap on an option is sent: open, not expired, and not an answered
// single-choice poll.
bool pollAcceptsVote(const Json &poll, const PollTally &tally, qint64 nowMs);

struct PollChip {
    QString text;
    bool danger = false;
    QRectF rect;
};

struct PollOptionRow {
    QString text;
    qint64 votes = 0;
    int percent = 0;
    bool leader = false;
    bool selected = false;
    QRectF rect;
    QRectF box;
    QRectF label;
    QRectF percentRect;
    // The bar behind the row, when results show: percent of the row's width.
    QRectF bar;
};

struct PollBlockLayout {
    static constexpr double kMaxWidth = 320;
    static constexpr double kRowHeight = 40;
    static constexpr double kRowGap = 6;
    QString question;
    PollTally tally;
    bool finished = false;
    bool anonymous = false;
    bool multipleChoice = false;
    bool resultsVisible = false;
    bool acceptsVote = false;
    bool canClose = false;
    QRectF rect;
    QRectF icon;
    QRectF caption;
    QRectF questionRect;
    QStringList questionLines;
    std::vector<PollChip> chips;
    std::vector<PollOptionRow> options;
    QRectF rule;
    QString votesText;
    QRectF votesRect;
    QRectF closeRect;
    QFont captionFont;
    QFont questionFont;
    QFont chipFont;
    QFont optionFont;
    QFont footerFont;
    void translate(QPointF by);
};

PollBlockLayout layoutPollBlock(const Json &poll, const QString &currentUserId, bool isMine, double maxWidth,
                                const QFont &base, double scale, qint64 nowMs);
void paintPollBlock(QPainter &painter, const PollBlockLayout &poll, const VelminaColors &colors, bool isMine,
                    const QColor &bubble);

} // namespace velmina
