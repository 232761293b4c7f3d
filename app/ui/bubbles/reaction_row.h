#pragma once

// The reactions strip of a bubble: at most two emoji reactions with their
// counts, the newest video reaction and the add button, drawn as a capsule
// (under the bubble or inside it) or as a compact line beside the time.
// What the row remembers between builds (the order in which emojis were
// first seen, the last counts) is the row's own state, kept with the
// bubble's other state by message id, so equal counts keep their order.

#include "ui/bubbles/bubble_facts.h"
#include "ui/widgets/initials_avatar.h"
#include "utils/json.h"

#include <QtCore/QHash>
#include <QtCore/QRectF>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>

#include <functional>
#include <optional>
#include <vector>

class QPainter;

namespace velmina {

class PictureSource;

struct ReactionEntry {
    QString emoji;
    qint64 count = 0;
    std::vector<Json> users; // ids or user maps, as the message gives them
    int order = 0;           // when the emoji was first seen
};

// Kept between builds of one message's row.
struct ReactionRowMemory {
    QHash<QString, int> order;
    int nextOrder = 0;
    std::optional<QHash<QString, qint64>> lastCounts; // none before the first build
    QSet<QString> changed;                             // visible emojis whose count moved
};

// What one build shows.
struct ReactionRowContent {
    std::vector<ReactionEntry> visible;
    QString videoUrl; // the newest video reaction, empty when none
    bool isEmpty() const { return visible.empty() && videoUrl.isEmpty(); }
    // The capsule's identity: a new one cross-fades over the old.
    QString key() const;
};

// The count read as the row reads it: an integer as it is, another number
// cut toward zero, a text as a decimal integer; none otherwise.
std::optional<qint64> reactionCountValue(const Json &value);
// Every reaction item worth showing, in list order (no memory applied).
std::vector<ReactionEntry> reactionEntries(const Json *reactions);
// The newest usable video reaction's address, empty when none.
QString newestVideoReaction(const Json *videoReactions);
// One build: entries ordered by count then first sight, the memory moved on.
ReactionRowContent buildReactionRow(const Json *reactions, const Json *videoReactions, ReactionRowMemory &memory);
// 999, 1K, 1.5K, 12K, 1000K, 2.5M.
QString reactionCountText(qint64 count);
// Whether the user is among those who gave this reaction.
bool reactionHasUser(const ReactionEntry &entry, const QString &userId);

enum class ReactionRowForm { capsule, compact };

struct ReactionButtonLayout {
    QString emoji;
    QString countText;
    QRectF rect;  // the touch area, in row coordinates
    QRectF glyph; // the emoji's box
    QRectF count;
    // In a group chat: the first reactors' avatars after the count, one
    // touch area that lists who reacted (empty elsewhere).
    QRectF avatars;
    std::vector<std::pair<QRectF, AvatarLook>> faces;
};

// The reactors a group chat's reaction shows beside its count: the ids of
// its users in order, each once, empty ones skipped, at most two.
QStringList reactorAvatarIds(const std::vector<Json> &users);
// The width of that stack: 22 for one, 14 more for each next; 0 for none.
double reactorStackWidth(int faces);


// Draws a button's emoji in its glyph box in the painter's state; false
// leaves the row to draw the still glyph.
using ReactionEmojiPainter = std::function<bool(QPainter &, const ReactionButtonLayout &)>;

// The laid-out strip, in row coordinates once the bubble is placed.
struct ReactionRowLayout {
    ReactionRowForm form = ReactionRowForm::capsule;
    ReactionRowContent content;
    QRectF rect;
    QRectF video; // the video reaction's mark
    std::vector<ReactionButtonLayout> buttons;
    QRectF add; // the add button (capsule only)
    QFont emojiFont;
    QFont countFont;
    bool alignStart = true;

    void translate(QPointF by);
    // At `opacity`, shifted sideways by `shift`; reactors' avatars ringed in
    // `ring`, their pictures from `pictures`.
    void paint(QPainter &painter, const QColor &fill, const QColor &border, const QColor &text,
               const QColor &accent, double opacity = 1.0, double shift = 0, const QColor &ring = QColor(),
               PictureSource *pictures = nullptr, const ReactionEmojiPainter *emoji = nullptr) const;
};

// The strip measured at the origin; its size is `rect`'s. `facesOf` gives
// a reaction's reactors in a group chat (the full form only), drawn over
// `avatarBase`.
ReactionRowLayout layoutReactionRow(ReactionRowContent content, ReactionRowForm form, const QFont &base,
                                    double textScale,
                                    const std::function<std::vector<ViewerFace>(const ReactionEntry &)> &facesOf = {},
                                    const QColor &avatarBase = QColor());

// The capsule's change: the new one comes in over 260 ms, the old goes out
// over 180 ms.
struct ReactionFade {
    static constexpr double kInMs = 260;
    static constexpr double kOutMs = 180;
    // The new capsule's opacity and the old one's at `elapsedMs`.
    static double incoming(double elapsedMs);
    static double outgoing(double elapsedMs);
    static bool running(double elapsedMs) { return elapsedMs < kInMs; }
};

} // namespace velmina
