#include "models/animated_emoji.h"

#include <QtCore/QHash>
#include <QtCore/QSet>

#include <algorithm>
#include <vector>

namespace velmina {
namespace {

constexpr char16_t kJoiner = 0x200D;
constexpr char16_t kTextSelector = 0xFE0E;
constexpr char16_t kEmojiSelector = 0xFE0F;
// No emoji starts below this unit; a text without one holds none.
constexpr char16_t kFirstEmojiUnit = 0x2000;

QString fromUtf16(const char16_t *text) { return QString::fromUtf16(text); }

// The keys the picker leads with, then the reactions' base list; together,
// each at its first place, they are the picker's order.
const QStringList &leadingKeys()
{
    static const QStringList keys = [] {
        QStringList out;
        for (const char16_t *k : {u"\u2764\uFE0F", u"\U0001F60D", u"\U0001F618", u"\U0001F970", u"\U0001F602",
                                  u"\U0001F923", u"\U0001F62D", u"\U0001F60A", u"\U0001F609", u"\U0001F60E",
                                  u"\U0001F914", u"\U0001F621", u"\U0001F631", u"\U0001F525", u"\U0001F44D",
                                  u"\U0001F44B", u"\U0001F44F", u"\U0001F64F", u"\U0001F389", u"\U0001F494"})
            out.append(fromUtf16(k));
        return out;
    }();
    return keys;
}

const QStringList &baseKeys()
{
    static const QStringList keys = [] {
        QStringList out;
        for (const char16_t *k :
             {u"\U0001F44D", u"\U0001F44E", u"\u2764\uFE0F", u"\U0001F525", u"\U0001F602", u"\U0001F62E",
              u"\U0001F622", u"\U0001F621", u"\U0001F389", u"\U0001F44F", u"\U0001F64F", u"\U0001F91D",
              u"\U0001F4AF", u"\u2705", u"\u274C", u"\u2B50", u"\U0001F973", u"\U0001F914", u"\U0001F440",
              u"\U0001F62D", u"\U0001F923", u"\U0001F60D", u"\U0001F618", u"\U0001F60E", u"\U0001F929",
              u"\U0001F634", u"\U0001F92F", u"\U0001F631", u"\U0001F917", u"\U0001F607", u"\U0001F605",
              u"\U0001F643", u"\U0001F624", u"\U0001F62C", u"\U0001F608", u"\U0001F494", u"\U0001F499",
              u"\U0001F49A", u"\U0001F49B", u"\U0001F49C", u"\U0001F5A4", u"\U0001F90D", u"\U0001F48B",
              u"\U0001F48E", u"\u26A1", u"\U0001F308", u"\u2600\uFE0F", u"\U0001F319", u"\u2615",
              u"\U0001F340", u"\U0001F338", u"\U0001F381", u"\U0001F3A7", u"\U0001F4CC", u"\U0001F4CE",
              u"\U0001F9E0", u"\U0001FAF6", u"\U0001F44C", u"\u270C\uFE0F", u"\U0001F91F", u"\U0001FAE1",
              u"\U0001FAE0", u"\U0001FAE5"})
            out.append(fromUtf16(k));
        return out;
    }();
    return keys;
}

// Keys drawn as the font's glyph moved by formulas: they have no file.
const QSet<QString> &proceduralKeys()
{
    static const QSet<QString> keys = [] {
        QSet<QString> out;
        for (const char16_t *k :
             {u"\u2600\uFE0F", u"\U0001F319", u"\U0001F3A7", u"\U0001F4CC", u"\U0001F4CE", u"\U0001FA76"})
            out.insert(fromUtf16(k));
        return out;
    }();
    return keys;
}

// Bare forms people type for a key.
const QList<InlineEmojiForm> &aliases()
{
    static const QList<InlineEmojiForm> table = {
        {fromUtf16(u"\u2764"), fromUtf16(u"\u2764\uFE0F")},
        {fromUtf16(u"\u2665"), fromUtf16(u"\u2764\uFE0F")},
        {fromUtf16(u"\u2600"), fromUtf16(u"\u2600\uFE0F")},
        {fromUtf16(u"\u270C"), fromUtf16(u"\u270C\uFE0F")},
    };
    return table;
}

QString withoutSelectors(QString text)
{
    text.removeIf([](QChar c) { return c.unicode() == kTextSelector || c.unicode() == kEmojiSelector; });
    return text;
}

// The first supported key for each key with its selectors removed, so that
// a text spelled with or without them finds its key in one lookup.
const QHash<QString, QString> &keysWithoutSelectors()
{
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> out;
        for (const QString &key : supportedAnimatedEmojis()) {
            const QString bare = withoutSelectors(key);
            if (!out.contains(bare))
                out.insert(bare, key);
        }
        return out;
    }();
    return table;
}

// A form is at most three code units long, so it and the text at a place
// are compared as packed integers: trying a bucket of forty forms costs
// forty integer compares, not forty string compares.
constexpr qsizetype kLongestForm = 3;

quint64 packed(const QChar *units, qsizetype count)
{
    quint64 code = 0;
    for (qsizetype i = 0; i < count; ++i)
        code |= quint64(units[i].unicode()) << (16 * i);
    return code;
}

struct PackedForm {
    quint64 code = 0;
    quint64 mask = 0;
    qsizetype length = 0;
    const InlineEmojiForm *form = nullptr;
};

struct FormBucket {
    char16_t first = 0;
    std::vector<PackedForm> forms; // in the order of inlineEmojiForms: longest first
};

// The inline forms by their first code unit, sorted by that unit. Emoji
// outside the Basic Multilingual Plane share the bucket of their high
// surrogate.
const std::vector<FormBucket> &formsByStart()
{
    static const std::vector<FormBucket> table = [] {
        std::vector<FormBucket> out;
        for (const InlineEmojiForm &f : inlineEmojiForms()) {
            Q_ASSERT(f.form.size() <= kLongestForm);
            const char16_t first = f.form.at(0).unicode();
            auto at = std::find_if(out.begin(), out.end(), [first](const FormBucket &b) { return b.first == first; });
            if (at == out.end())
                at = out.insert(out.end(), FormBucket{first, {}});
            const qsizetype length = f.form.size();
            at->forms.push_back({packed(f.form.constData(), length),
                                 (quint64(1) << (16 * length)) - 1, length, &f});
        }
        std::sort(out.begin(), out.end(), [](const FormBucket &a, const FormBucket &b) { return a.first < b.first; });
        return out;
    }();
    return table;
}

const FormBucket *bucketFor(char16_t unit)
{
    const std::vector<FormBucket> &buckets = formsByStart();
    const auto at = std::lower_bound(buckets.begin(), buckets.end(), unit,
                                     [](const FormBucket &b, char16_t u) { return b.first < u; });
    return at != buckets.end() && at->first == unit ? &*at : nullptr;
}

bool mayHoldEmoji(QStringView text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= kFirstEmojiUnit; });
}

} // namespace

const QStringList &allAnimatedEmojis()
{
    static const QStringList keys = [] {
        QStringList out = leadingKeys();
        for (const QString &key : baseKeys())
            if (!out.contains(key))
                out.append(key);
        return out;
    }();
    return keys;
}

const QStringList &supportedAnimatedEmojis()
{
    static const QStringList keys = [] {
        QStringList out = baseKeys();
        for (const char16_t *k : {u"\U0001F970", u"\U0001F60A", u"\U0001F609", u"\U0001F44B", u"\U0001FA76"})
            out.append(fromUtf16(k));
        return out;
    }();
    return keys;
}

const QList<InlineEmojiForm> &inlineEmojiForms()
{
    static const QList<InlineEmojiForm> forms = [] {
        QList<InlineEmojiForm> out;
        // A later form of the same text replaces the earlier one in place.
        auto put = [&out](const QString &form, const QString &key) {
            for (InlineEmojiForm &f : out)
                if (f.form == form) {
                    f.key = key;
                    return;
                }
            out.append({form, key});
        };
        for (const QString &key : allAnimatedEmojis()) {
            const QString bare = withoutSelectors(key);
            put(key, key);
            put(bare, key);
            put(bare + QChar(kEmojiSelector), key);
        }
        for (const InlineEmojiForm &alias : aliases())
            put(alias.form, alias.key);
        std::stable_sort(out.begin(), out.end(),
                         [](const InlineEmojiForm &a, const InlineEmojiForm &b) { return a.form.size() > b.form.size(); });
        return out;
    }();
    return forms;
}

std::optional<QString> animatedEmojiKeyFor(const QString &text)
{
    QString t = text.trimmed();
    if (t.isEmpty() || !mayHoldEmoji(t))
        return std::nullopt;
    for (const InlineEmojiForm &alias : aliases())
        if (alias.form == t) {
            t = alias.key;
            break;
        }
    if (supportedAnimatedEmojis().contains(t))
        return t;
    const auto found = keysWithoutSelectors().constFind(withoutSelectors(t));
    if (found != keysWithoutSelectors().constEnd())
        return *found;
    return std::nullopt;
}

std::optional<QString> animatedEmojiAssetFor(const QString &text)
{
    const std::optional<QString> key = animatedEmojiKeyFor(text);
    if (!key || proceduralKeys().contains(*key))
        return std::nullopt;
    QStringList points;
    for (const char32_t point : key->toUcs4())
        points.append(QString::number(point, 16));
    return QStringLiteral("assets/animated_emoji/") + points.join(u'_') + QStringLiteral(".json");
}

QList<AnimatedEmojiTextSegment> parseAnimatedEmojiSegments(const QString &text)
{
    QList<AnimatedEmojiTextSegment> out;
    if (text.isEmpty())
        return out;
    const qsizetype n = text.size();
    const qsizetype heavy = std::count_if(text.begin(), text.end(), [](QChar c) { return c.unicode() >= kFirstEmojiUnit; });
    if (heavy == 0) {
        out.append({text, 0, n, std::nullopt});
        return out;
    }
    // Every animated piece holds at least one such unit, and most emoji are
    // two: room for that many pieces saves the list's regrowth on an
    // emoji-dense text.
    out.reserve(heavy + 1);
    const QChar *units = text.constData();
    qsizetype runStart = 0;
    qsizetype p = 0;
    while (p < n) {
        const char16_t unit = units[p].unicode();
        const InlineEmojiForm *accepted = nullptr;
        // Part of a joined sequence: no form may start right after a joiner.
        if (unit >= kFirstEmojiUnit && !(p > 0 && units[p - 1].unicode() == kJoiner)) {
            if (const FormBucket *bucket = bucketFor(unit)) {
                const quint64 here = packed(units + p, std::min(kLongestForm, n - p));
                for (const PackedForm &f : bucket->forms) {
                    if ((here & f.mask) != f.code)
                        continue;
                    qsizetype after = p + f.length;
                    while (after < n && (units[after].unicode() == kTextSelector ||
                                         units[after].unicode() == kEmojiSelector))
                        ++after;
                    if (after < n && units[after].unicode() == kJoiner)
                        continue;
                    accepted = f.form;
                    break;
                }
            }
        }
        if (accepted) {
            if (runStart < p)
                out.emplaceBack(text.mid(runStart, p - runStart), runStart, p, std::nullopt);
            const qsizetype end = p + accepted->form.size();
            out.emplaceBack(accepted->form, p, end, accepted->key);
            runStart = p = end;
        } else {
            p += units[p].isHighSurrogate() && p + 1 < n ? 2 : 1;
        }
    }
    if (runStart < n)
        out.append({text.mid(runStart), runStart, n, std::nullopt});
    return out;
}

} // namespace velmina
