/*
 * Turns a message's reaction data into the strip of emojis, counts and add button, then draws it.
 * Data runs one way: the JSON is filtered into entries, buildReactionRow sorts and cuts them to
 * what fits, layoutReactionRow measures that at the origin, and the placed result is translated
 * and painted. The layout holds its own copy of the content, so painting needs neither the JSON
 * nor the row's memory. That memory is the one state carried from build to build, and it must be
 * handed to each build of the same message. The fade curves at the end give the opacities for
 * swapping an old strip for a new one.
 */
#include "ui/bubbles/reaction_row.h"

#include "theme/text_style.h"
#include "theme/velmina_icons.h"
#include "l10n/tr.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <cmath>

namespace velmina {

namespace {

constexpr double kCapsuleHeight = 30;
constexpr double kCompactHeight = 20;
constexpr double kCapsulePad = 9;
constexpr double kVideoPad = 5;
constexpr double kGap = 8;
constexpr double kAddSide = 20;
constexpr double kAddGlyph = 16;
// The reactors' stack: discs 22 across, each 14 after the one before, 5
// after the count, in an area 30 high; the avatar inside a 1.5 ring.
constexpr double kViewerFace = 22;
constexpr double kReactorStep = 14;
constexpr double kReactorGap = 5;
constexpr double kReactorArea = 30;
constexpr double kReactorRing = 1.5;
constexpr double kReactorPad = 0.5;

// A missing key and an unreadable value both give none, which lets the caller go on to another
// key.
std::optional<qint64> countOf(const Json &item, const char *key)
{
    const auto found = item.find(key);
    return found == item.end() ? std::nullopt : reactionCountValue(*found);
}

double easeOutCubic(double t)
{
    const double u = 1 - t;
    return 1 - u * u * u;
}

double easeInCubic(double t) { return t * t * t; }

} // namespace

// Integers are taken first so that large ones do not lose digits by passing through a double.
// Booleans, null, lists and objects give none.
std::optional<qint64> reactionCountValue(const Json &value)
{
    if (value.is_number_integer())
        return asInt(value);
    if (value.is_number_float()) {
        const double number = value.get<double>();
        // The bound sits just below the largest qint64, about 9.22e18. Casting a NaN, an infinity
        // or a number beyond the range would be undefined, so they are turned away before the
        // cast.
        if (!std::isfinite(number) || std::abs(number) > 9.0e18)
            return std::nullopt;
        return static_cast<qint64>(std::trunc(number));
    }
    if (value.is_string()) {
        bool ok = false;
        // Spaces around the digits are allowed, so " 12 " gives 12, while "3.5" and an empty text
        // fail the conversion and give none.
        const qint64 number = QString::fromStdString(value.get<std::string>()).trimmed().toLongLong(&ok);
        return ok ? std::optional<qint64>(number) : std::nullopt;
    }
    return std::nullopt;
}

// A null pointer or anything but an array gives an empty list. Items with the same emoji are not
// merged; each stays an entry of its own.
std::vector<ReactionEntry> reactionEntries(const Json *reactions)
{
    std::vector<ReactionEntry> out;
    if (!reactions || !reactions->is_array())
        return out;
    for (const Json &item : *reactions) {
        if (!item.is_object())
            continue;
        const QString emoji = readText(item, {"emoji"});
        if (emoji.isEmpty())
            continue;
        ReactionEntry entry{emoji};
        const auto users = item.find("users");
        if (users != item.end() && users->is_array()) {
            // A list is the count, even an empty one.
            entry.users.assign(users->begin(), users->end());
            entry.count = static_cast<qint64>(entry.users.size());
        } else {
            // "total" counts only when "count" is missing or unreadable. A readable count of 0
            // beside a total of 5 stays 0, and the entry is dropped below.
            entry.count = countOf(item, "count").value_or(countOf(item, "total").value_or(0));
        }
        if (entry.count >= 1)
            out.push_back(std::move(entry));
    }
    return out;
}

QString newestVideoReaction(const Json *videoReactions)
{
    if (!videoReactions || !videoReactions->is_array())
        return {};
    QString kept;
    std::optional<DateTimeUs> keptAt;
    for (const Json &item : *videoReactions) {
        if (!item.is_object())
            continue;
        const QString url = readText(item, {"fileUrl"}).trimmed();
        if (url.isEmpty())
            continue;
        const std::optional<DateTimeUs> at = readDateTime(item, {"createdAt"});
        // The first usable address is kept even without a date. After that only a dated item can
        // replace it: any date beats none, and a later date beats an earlier one. With equal dates
        // the item nearer the start of the list stays.
        if (kept.isEmpty() || (at && (!keptAt || keptAt->micros < at->micros))) {
            kept = url;
            keptAt = at;
        }
    }
    return kept;
}

// Each call moves the memory on, so a second call with the same data finds no moved counts and
// leaves `changed` empty. Build once per change of the message, not once per paint.
ReactionRowContent buildReactionRow(const Json *reactions, const Json *videoReactions, ReactionRowMemory &memory)
{
    std::vector<ReactionEntry> entries = reactionEntries(reactions);
    // An emoji gone from the message loses its place; back later, it is new.
    QSet<QString> present;
    // Presence is read from the raw items rather than from `entries`. An emoji still listed with a
    // count of 0 is not shown, yet keeps its place for when the count rises again.
    if (reactions && reactions->is_array())
        for (const Json &item : *reactions)
            if (item.is_object())
                if (const QString emoji = readText(item, {"emoji"}); !emoji.isEmpty())
                    present.insert(emoji);
    // nextOrder is not wound back here, so an emoji that was forgotten and returns sorts behind
    // those of equal count that stayed.
    memory.order.removeIf([&](const auto &known) { return !present.contains(known.key()); });
    for (ReactionEntry &entry : entries) {
        auto found = memory.order.find(entry.emoji);
        if (found == memory.order.end())
            found = memory.order.insert(entry.emoji, memory.nextOrder++);
        entry.order = *found;
    }
    // Higher counts come first and first sight settles ties: counts 3, 5, 3 with orders 0, 1, 2
    // come out as 5, then the 3 of order 0, then the 3 of order 2. Without the tie-break, equal
    // reactions could swap places when the message lists them differently.
    std::stable_sort(entries.begin(), entries.end(), [](const ReactionEntry &a, const ReactionEntry &b) {
        return a.count != b.count ? a.count > b.count : a.order < b.order;
    });

    ReactionRowContent content;
    content.videoUrl = newestVideoReaction(videoReactions);
    // A video reaction takes one of the two places, leaving room for a single emoji.
    const std::size_t shown = content.videoUrl.isEmpty() ? 2 : 1;
    // Counts of all entries are remembered, hidden ones too. An emoji that moves up into view with
    // an unchanged count is therefore not reported as changed.
    QHash<QString, qint64> counts;
    for (const ReactionEntry &entry : entries)
        counts.insert(entry.emoji, entry.count);
    content.visible.assign(entries.begin(), entries.begin() + std::min(shown, entries.size()));
    memory.changed.clear();
    // The first build has nothing to compare with and reports no change. Later, an emoji without a
    // remembered count reads as -1, which no entry can have, so a new arrival counts as changed.
    if (memory.lastCounts)
        for (const ReactionEntry &entry : content.visible)
            if (memory.lastCounts->value(entry.emoji, -1) != entry.count)
                memory.changed.insert(entry.emoji);
    memory.lastCounts = std::move(counts);
    return content;
}

// The parts follow the visible order, so two reactions trading places also make a new key. The
// users are not part of it: one reactor replaced by another at the same count leaves the key as it
// was.
QString ReactionRowContent::key() const
{
    QStringList parts;
    if (!videoUrl.isEmpty())
        parts << QStringLiteral("video:") + videoUrl;
    for (const ReactionEntry &entry : visible)
        parts << entry.emoji + QLatin1Char(':') + QString::number(entry.count);
    return parts.join(QLatin1Char('|'));
}

QString reactionCountText(qint64 count)
{
    if (count < 1000)
        return QString::number(count);
    // The unit is chosen before rounding, which is why 999500 becomes 999.5, rounds to 1000 and
    // reads "1000K" rather than "1M".
    const bool millions = count >= 1000000;
    const double x = double(count) / (millions ? 1e6 : 1e3);
    const QString unit = millions ? QStringLiteral("M") : QStringLiteral("K");
    if (x >= 10)
        return QString::number(static_cast<qint64>(std::round(x))) + unit;
    // Below ten one decimal is kept and a zero decimal cut: 1500 gives "1.5K" and 1000 gives "1K".
    // 9960 is 9.96, rounds to 10.0 and reads "10K".
    QString text = QString::number(std::round(x * 10) / 10, 'f', 1);
    if (text.endsWith(QLatin1String(".0")))
        text.chop(2);
    return text + unit;
}

// An entry whose message gave only a number has no users, so the answer is false even if the user
// did react.
bool reactionHasUser(const ReactionEntry &entry, const QString &userId)
{
    if (userId.isEmpty())
        return false;
    return std::any_of(entry.users.begin(), entry.users.end(),
                       [&](const Json &user) { return idToString(user) == userId; });
}

QStringList reactorAvatarIds(const std::vector<Json> &users)
{
    QStringList ids;
    for (const Json &user : users) {
        QString id;
        // A user may come as a map or as a bare id. In a map "_id" wins, and "id" is read only
        // when that is empty.
        if (user.is_object()) {
            id = idToString(field(user, "_id"));
            if (id.isEmpty())
                id = idToString(field(user, "id"));
        } else {
            id = idToString(&user);
        }
        if (id.isEmpty() || ids.contains(id))
            continue;
        ids << id;
        if (ids.size() == 2)
            break;
    }
    return ids;
}

double reactorStackWidth(int faces)
{
    return faces <= 0 ? 0 : kViewerFace + kReactorStep * (faces - 1);
}

ReactionRowLayout layoutReactionRow(ReactionRowContent content, ReactionRowForm form, const QFont &base,
                                    double textScale,
                                    const std::function<std::vector<ViewerFace>(const ReactionEntry &)> &facesOf,
                                    const QColor &avatarBase)
{
    ReactionRowLayout out;
    out.form = form;
    out.content = std::move(content);
    // The rect stays empty here, and paint draws nothing for an empty rect.
    if (out.content.isEmpty())
        return out;
    const bool compact = form == ReactionRowForm::compact;
    // A scale of zero or less falls back to 1. The scale acts on the fonts and the emoji box only;
    // the strip's height, paddings and gaps are fixed.
    const double scale = textScale > 0 ? textScale : 1.0;
    const double height = compact ? kCompactHeight : kCapsuleHeight;
    out.emojiFont = QFont(emojiFallbackFamilies().value(0));
    out.emojiFont.setFamilies(emojiFallbackFamilies());
    out.emojiFont.setPixelSize(static_cast<int>(std::lround((compact ? 13 : 18) * scale)));
    out.countFont = base;
    out.countFont.setPixelSize(static_cast<int>(std::lround((compact ? 10 : 13) * scale)));
    out.countFont.setWeight(QFont::Medium);
    const QFontMetricsF emojiMetrics(out.emojiFont);
    const QFontMetricsF countMetrics(out.countFont);
    const double glyphSide = std::ceil((compact ? 13 : 18) * scale) + 2;
    const bool videoFirst = !out.content.videoUrl.isEmpty();
    // `x` is the running left edge of the next element and ends as the strip's width. The compact
    // form has no outer padding, gaps or add button.
    double x = compact ? 0 : (videoFirst ? kVideoPad : kCapsulePad);
    if (videoFirst) {
        out.video = QRectF(x, (height - 20) / 2, 20, 20);
        x += 20;
        // A capsule with only a video skips this gap, because the one before the add button is
        // added later in any case.
        if (!compact && !out.content.visible.empty())
            x += kGap;
    }
    for (std::size_t i = 0; i < out.content.visible.size(); ++i) {
        const ReactionEntry &entry = out.content.visible[i];
        if (i > 0 && !compact)
            x += kGap;
        ReactionButtonLayout button;
        button.emoji = entry.emoji;
        button.countText = reactionCountText(entry.count);
        // The box is square at least, 20 wide in a capsule at scale 1, and grows for an emoji
        // whose advance is larger.
        const double glyphWidth = std::max(glyphSide, std::ceil(emojiMetrics.horizontalAdvance(entry.emoji)));
        const double countWidth = std::ceil(countMetrics.horizontalAdvance(button.countText));
        const double width = glyphWidth + (compact ? 1 : 4) + countWidth;
        button.rect = QRectF(x, 0, width, height);
        button.glyph = QRectF(x, (height - glyphSide) / 2, glyphWidth, glyphSide);
        button.count = QRectF(button.glyph.right() + (compact ? 1 : 4), 0, countWidth + 1, height);
        double stack = 0;
        if (!compact && facesOf && !entry.users.empty()) {
            const std::vector<ViewerFace> faces = facesOf(entry);
            const int shown = int(std::min<std::size_t>(faces.size(), 2));
            if (shown > 0) {
                // Two faces add 5 + 36 = 41 to the button, where 36 is one disc of 22 and a step
                // of 14.
                stack = kReactorGap + reactorStackWidth(shown);
                const double left = button.count.left() + countWidth + kReactorGap;
                button.avatars = QRectF(left, (height - kReactorArea) / 2, reactorStackWidth(shown), kReactorArea);
                for (int f = 0; f < shown; ++f) {
                    const QRectF disc(left + kReactorStep * f, (height - kViewerFace) / 2, kViewerFace, kViewerFace);
                    const QString name = faces[std::size_t(f)].name.trimmed().isEmpty()
                                             ? l10n::tr(QStringLiteral("Пользователь"))
                                             : faces[std::size_t(f)].name;
                    button.faces.push_back({disc, AvatarLook{name, avatarBase, faces[std::size_t(f)].avatarUrl}});
                }
            }
        }
        // The button's area takes in the faces, and `x` must advance by the same sum or the next
        // button would overlap them.
        button.rect.setWidth(width + stack);
        out.buttons.push_back(button);
        x += width + stack;
    }
    // With one reaction, a 20 wide glyph and an 8 wide count, the capsule is 9 + 32 + 8 + 20 + 9 =
    // 78 wide; the 32 includes 4 between glyph and count.
    if (!compact) {
        x += kGap;
        out.add = QRectF(x, (height - kAddSide) / 2, kAddSide, kAddSide);
        x += kAddSide + kCapsulePad;
    }
    out.rect = QRectF(0, 0, x, height);
    return out;
}

// Painting uses these rectangles as they are, so all of them have to move together. A rectangle
// added to the layout must be moved here too.
void ReactionRowLayout::translate(QPointF by)
{
    rect.translate(by);
    if (!video.isNull())
        video.translate(by);
    if (!add.isNull())
        add.translate(by);
    for (ReactionButtonLayout &button : buttons) {
        button.rect.translate(by);
        button.glyph.translate(by);
        button.count.translate(by);
        if (!button.avatars.isNull())
            button.avatars.translate(by);
        for (auto &face : button.faces)
            face.first.translate(by);
    }
}

void ReactionRowLayout::paint(QPainter &painter, const QColor &fill, const QColor &border, const QColor &text,
                              const QColor &accent, double opacity, double shift, const QColor &ring,
                              PictureSource *pictures, const ReactionEmojiPainter *emoji) const
{
    if (rect.isEmpty() || opacity <= 0)
        return;
    painter.save();
    // The opacity multiplies the painter's own, so a strip inside a bubble that is itself fading
    // fades with it.
    painter.setOpacity(painter.opacity() * opacity);
    painter.translate(shift, 0);
    if (form == ReactionRowForm::capsule) {
        painter.setPen(QPen(border, 0.75));
        painter.setBrush(fill);
        const double r = rect.height() / 2;
        // The inset is half of the 0.75 pen, which keeps the whole stroke inside `rect`.
        painter.drawRoundedRect(rect.adjusted(0.375, 0.375, -0.375, -0.375), r, r);
    }
    if (!video.isNull()) {
        // The recording's mark until its live chip plays it: a ring with a
        // play sign in the accent colour.
        painter.setPen(QPen(accent, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(video.adjusted(1, 1, -1, -1));
        QPainterPath play;
        const QPointF c = video.center();
        play.moveTo(c + QPointF(-2.5, -4));
        play.lineTo(c + QPointF(4, 0));
        play.lineTo(c + QPointF(-2.5, 4));
        play.closeSubpath();
        painter.fillPath(play, accent);
    }
    for (const ReactionButtonLayout &button : buttons) {
        painter.setPen(text);
        // A null pointer, an empty function and a false result all lead to the still glyph. The
        // pen is set beforehand because the callback, the glyph and the count share it.
        if (!emoji || !*emoji || !(*emoji)(painter, button)) {
            painter.setFont(emojiFont);
            painter.drawText(button.glyph, Qt::AlignCenter, button.emoji);
        }
        painter.setFont(countFont);
        painter.drawText(button.count, Qt::AlignLeft | Qt::AlignVCenter, button.countText);
        // The later reactor over the earlier, each ringed in the page's colour.
        for (const auto &[disc, look] : button.faces) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(ring.isValid() ? ring : fill);
            painter.drawEllipse(disc);
            // The inset is 1.5 + 0.5 = 2 on each side, so a 22 wide disc holds an 18 wide avatar
            // and the rest shows as the ring.
            const double inset = kReactorRing + kReactorPad;
            paintInitialsAvatar(painter, disc.adjusted(inset, inset, -inset, -inset), look, pictures);
        }
    }
    if (!add.isNull()) {
        QColor tint = text;
        tint.setAlphaF(0.82 * tint.alphaF());
        const QRectF glyph(add.center() - QPointF(kAddGlyph / 2, kAddGlyph / 2), QSizeF(kAddGlyph, kAddGlyph));
        VelminaIcons::paintPicture(painter, glyph, QStringLiteral("reaction_add"), tint);
    }
    painter.restore();
}

// The clamp holds the value at 0 before the start and at 1 after the end. Halfway, at 130 ms, the
// opacity is already 1 - 0.125 = 0.875.
double ReactionFade::incoming(double elapsedMs)
{
    return easeOutCubic(std::clamp(elapsedMs / kInMs, 0.0, 1.0));
}

// The old strip fades slowly at first and fast at the end: 0.875 at 90 ms, 0 from 180 ms on, where
// paint skips it.
double ReactionFade::outgoing(double elapsedMs)
{
    return 1 - easeInCubic(std::clamp(elapsedMs / kOutMs, 0.0, 1.0));
}

} // namespace velmina
