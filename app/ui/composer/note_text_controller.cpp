/*
 * Holds a note's text together with style marks, stored as JSON runs with a start, an end, a kind
 * and a value, and keeps the runs on their words as the text changes. setValue finds the edited
 * span by comparing old and new text and has shiftMarks move the runs; replaceRanges maps them
 * through many replacements at once, and toggleStyle cuts and adds them. Ends are exclusive, and
 * offsets count UTF-16 units. formats turns the runs, the active match and the composing range
 * into layout pieces for drawing. Changes to the marks raise m_marksRevision, and changed()
 * follows once the new state is in place.
 */
#include "ui/composer/note_text_controller.h"

#include <QtGui/QFont>
#include <algorithm>
#include <cmath>
#include <set>

namespace velmina {
namespace {

// A missing or non-numeric entry reads as 0, so a run without an end counts as empty. Fractions
// are cut off: 3.9 gives 3.
int markInt(const Json &run, const char *key)
{
    const auto it = run.find(key);
    if (it == run.end() || !it->is_number())
        return 0;
    return int(it->get<double>());
}

QString markKind(const Json &run)
{
    const auto it = run.find("k");
    return it != run.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

qint64 markValue(const Json &run)
{
    const auto it = run.find("v");
    return it != run.end() && it->is_number() ? qint64(it->get<double>()) : 0;
}

// Copies the whole run first, so that its kind, value and any further keys survive the new
// offsets.
Json movedRun(const Json &run, int start, int end)
{
    Json copy = run;
    copy["s"] = start;
    copy["e"] = end;
    return copy;
}

// Undoes the sRGB curve for one channel between 0 and 1: a straight line near black, a power above
// it. An input of 0.5 gives about 0.21.
double linearChannel(double c)
{
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

} // namespace

// Entries that are not objects are dropped here, so the other methods can look up keys in a run
// without testing its type.
NoteTextController::NoteTextController(const QString &text, const Json &marks, QObject *parent)
    : QObject(parent)
{
    m_value.text = text;
    if (marks.is_array())
        for (const Json &run : marks)
            if (run.is_object())
                m_marks.push_back(run);
}

void NoteTextController::setValue(NoteTextValue value)
{
    // With the same text only the selection or composition has changed, so the marks and the
    // active match keep their offsets.
    if (value.text == m_value.text) {
        m_value = std::move(value);
        Q_EMIT changed();
        return;
    }
    const QString &oldText = m_value.text;
    const QString &newText = value.text;
    const int caret = m_value.selection.isValid() ? std::min(m_value.selection.start, m_value.selection.end)
                                                  : int(oldText.size());
    // The edit starts at the caret at the latest: a letter typed before the
    // same letter is found where it was typed.
    int p = 0;
    // Take "aab" with the caret at 1 and a typed "a". The prefix stops at 1 and the insertion is
    // found at 1 to 2, so a bold second letter moves on to 2 to 3. Without the caret limit the
    // prefix would reach 2 and the bold would land on the typed letter.
    const int shorter = int(std::min(oldText.size(), newText.size()));
    while (p < shorter && p < caret && oldText[p] == newText[p])
        ++p;
    int oldEnd = int(oldText.size());
    int newEnd = int(newText.size());
    // Stopping at p keeps the common end from overlapping the common start, which repeated letters
    // would otherwise allow.
    while (oldEnd > p && newEnd > p && oldText[oldEnd - 1] == newText[newEnd - 1]) {
        --oldEnd;
        --newEnd;
    }
    // The match was given in offsets of the old text, which no longer hold.
    m_activeRange.reset();
    shiftMarks(p, oldEnd, newEnd);
    m_value = std::move(value);
    Q_EMIT changed();
}

// The span from p to oldEnd was replaced by the one from p to newEnd. For a run from 5 to 10, a
// letter typed at 7 stretches it to 11, one typed at 5 moves it to 6 to 11, and one typed at 10
// leaves it as it is.
void NoteTextController::shiftMarks(int p, int oldEnd, int newEnd)
{
    // Runs are moved in place and kept by moving them: a keystroke in a note
    // of a thousand marks copied every one of them twice.
    const int d = newEnd - oldEnd;
    Json next = Json::array();
    next.get_ref<Json::array_t &>().reserve(m_marks.size());
    for (Json &run : m_marks) {
        int s = markInt(run, "s");
        int e = markInt(run, "e");
        bool moved = true;
        if (e <= p) {
            moved = false;
        } else if (s >= oldEnd) {
            s += d;
            e += d;
        } else if (s < p || e > oldEnd || newEnd > p) {
            // The run touches the replaced span and takes in all of the new text. If 8 to 12
            // becomes one letter, newEnd is 9 and d is -3: a run from 5 to 10 ends at 9, and one
            // from 10 to 15 becomes 8 to 12.
            s = std::min(s, p);
            e = e > oldEnd ? e + d : newEnd;
        } else {
            continue; // the run lay inside deleted text and nothing came in its place
        }
        if (e <= s)
            continue;
        if (moved) {
            run["s"] = s;
            run["e"] = e;
        }
        next.push_back(std::move(run));
    }
    m_marks = std::move(next);
    ++m_marksRevision;
}

// Also raises the revision, on which toggleStyle and replaceRanges rely after they set new marks.
void NoteTextController::dropEmpty()
{
    Json kept = Json::array();
    for (Json &run : m_marks)
        if (markInt(run, "e") > markInt(run, "s"))
            kept.push_back(std::move(run));
    m_marks = std::move(kept);
    ++m_marksRevision;
}

void NoteTextController::toggleStyle(NoteTextRange selection, const QString &kind, qint64 value, bool remove,
                                     bool toggle)
{
    // A selection may run backwards. An empty or out-of-range one changes nothing and sends no
    // signal.
    const int start = std::min(selection.start, selection.end);
    const int end = std::max(selection.start, selection.end);
    if (start < 0 || start == end || end > m_value.text.size())
        return;
    const bool clearing = kind == QLatin1String("clear");
    bool covered = false;
    // Only a single run over the whole selection counts as covering it; two bold runs that meet
    // inside it do not. The value must match too, so another highlight colour replaces the old one
    // instead of switching it off.
    if (toggle)
        for (const Json &run : m_marks)
            if (markKind(run) == kind && markValue(run) == value && markInt(run, "s") <= start &&
                markInt(run, "e") >= end)
                covered = true;
    Json next = Json::array();
    for (const Json &run : m_marks) {
        const int s = markInt(run, "s");
        const int e = markInt(run, "e");
        // Runs of the same kind are cut whatever their value, and "clear" cuts every kind. Bold
        // from 2 to 10 with 4 to 6 selected leaves 2 to 4 and 6 to 10.
        if ((!clearing && markKind(run) != kind) || e <= start || s >= end) {
            next.push_back(run);
            continue;
        }
        if (s < start)
            next.push_back(movedRun(run, s, start));
        if (e > end)
            next.push_back(movedRun(run, end, e));
    }
    if (!clearing && !remove && !covered) {
        Json run = Json::object();
        run["s"] = start;
        run["e"] = end;
        run["k"] = kind.toStdString();
        run["v"] = value;
        next.push_back(std::move(run));
    }
    m_marks = std::move(next);
    dropEmpty();
    Q_EMIT changed();
}

void NoteTextController::setActiveMatch(std::optional<NoteTextRange> range)
{
    if (range == m_activeRange)
        return;
    m_activeRange = range;
    Q_EMIT changed();
}

// The ranges must be in order and must not overlap, though they may touch. That is checked before
// anything changes, so false means the note is as it was.
bool NoteTextController::replaceRanges(const std::vector<NoteTextRange> &ranges, const QString &replacement)
{
    if (ranges.empty())
        return true;
    int previousEnd = 0;
    for (const NoteTextRange &r : ranges) {
        if (r.start < previousEnd || r.end < r.start || r.end > m_value.text.size())
            return false;
        previousEnd = r.end;
    }
    QString text;
    std::vector<int> newStarts;
    std::vector<int> shifts;
    newStarts.reserve(ranges.size());
    shifts.reserve(ranges.size());
    int from = 0;
    // For "one two one" with both "one" replaced by "three", newStarts becomes 0 and 10 and shifts
    // becomes 2 and 4. A shift is what to add to an offset at or after that range's end.
    for (const NoteTextRange &r : ranges) {
        text += QStringView(m_value.text).mid(from, r.start - from);
        newStarts.push_back(int(text.size()));
        text += replacement;
        shifts.push_back(int(text.size()) - r.end);
        from = r.end;
    }
    text += QStringView(m_value.text).mid(from);
    // In that example a run from 8 to 11 maps to 10 to 15. A boundary inside a range goes to the
    // replacement's start or end, so a run that covered part of a match covers the whole
    // replacement.
    const auto mapBoundary = [&](int offset, bool isEnd) {
        // The last range starting before the offset.
        const auto after = std::partition_point(ranges.begin(), ranges.end(),
                                                [offset](const NoteTextRange &r) { return r.start < offset; });
        if (after == ranges.begin())
            return offset;
        const std::size_t i = std::size_t(after - ranges.begin()) - 1;
        if (offset >= ranges[i].end)
            return offset + shifts[i];
        return newStarts[i] + (isEnd ? int(replacement.size()) : 0);
    };
    Json next = Json::array();
    for (const Json &run : m_marks)
        next.push_back(movedRun(run, mapBoundary(markInt(run, "s"), false), mapBoundary(markInt(run, "e"), true)));
    m_marks = std::move(next);
    // An empty replacement can leave runs without length; they go here.
    dropEmpty();
    m_activeRange.reset();
    const int caret = newStarts.back() + int(replacement.size());
    m_value = {.text = std::move(text), .selection = {caret, caret}, .composing = {}};
    Q_EMIT changed();
    return true;
}

double NoteTextController::relativeLuminance(const QColor &color)
{
    // The weights add up to 1, so black gives 0 and white 1. Opacity plays no part.
    return 0.2126 * linearChannel(color.redF()) + 0.7152 * linearChannel(color.greenF()) +
           0.0722 * linearChannel(color.blueF());
}

// Returns pieces that follow one another without gaps or overlaps. Bold from 2 to 6 and italic
// from 4 to 8 in a text of ten give cuts at 0, 2, 4, 6, 8 and 10, so five pieces. A negative to
// means the end of the text.
QList<QTextLayout::FormatRange> NoteTextController::formats(const NoteMatchColors &match, bool withComposing, int from,
                                                            int to) const
{
    const int length = int(m_value.text.size());
    from = std::clamp(from, 0, length);
    to = to < 0 ? length : std::clamp(to, from, length);
    QList<QTextLayout::FormatRange> pieces;
    if (from >= to)
        return pieces;
    const bool composing = withComposing && m_value.composing.isValid() &&
                           m_value.composing.start < m_value.composing.end;
    std::vector<int> bounds{from, to};
    const auto addBound = [&](int at) {
        if (at > from && at < to)
            bounds.push_back(at);
    };
    struct Run {
        int s, e;
        int kind; // 0 bold, 1 italic, 2 underline, 3 highlight
        QRgb colour;
        std::size_t order; // a later highlight is drawn over an earlier one
    };
    std::vector<Run> runs;
    std::size_t order = 0;
    for (const Json &run : m_marks) {
        const int s = markInt(run, "s");
        const int e = markInt(run, "e");
        // Counted before the skip, so the order is the run's place among all marks, whatever range
        // is asked for.
        ++order;
        if (e <= from || s >= to)
            continue; // nothing of it in the range, nor a boundary
        addBound(s);
        addBound(e);
        const QString kind = markKind(run);
        const int k = kind == QLatin1String("bold")        ? 0
                      : kind == QLatin1String("italic")    ? 1
                      : kind == QLatin1String("underline") ? 2
                      : kind == QLatin1String("highlight") ? 3
                                                           : -1;
        if (k >= 0 && s < e)
            runs.push_back({s, e, k, QRgb(quint32(markValue(run))), order});
    }
    if (m_activeRange) {
        addBound(m_activeRange->start);
        addBound(m_activeRange->end);
    }
    if (composing) {
        addBound(m_value.composing.start);
        addBound(m_value.composing.end);
    }
    std::sort(bounds.begin(), bounds.end());
    // Removing equal boundaries prevents pieces of zero length.
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
    // One sweep over the pieces: every run starts and ends at a boundary, so
    // a run covers a piece from the piece at its start until its end.
    std::stable_sort(runs.begin(), runs.end(), [](const Run &a, const Run &b) { return a.s < b.s; });
    std::vector<const Run *> covering;
    auto next = runs.cbegin();
    pieces.reserve(int(bounds.size()));
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i) {
        const int a = bounds[i];
        const int b = bounds[i + 1];
        std::erase_if(covering, [a](const Run *run) { return run->e <= a; });
        // Runs that began before the range are picked up at the first piece. The pointers stay
        // valid because runs no longer changes.
        for (; next != runs.cend() && next->s <= a; ++next)
            if (next->e > a)
                covering.push_back(&*next);
        QTextCharFormat format;
        const Run *highlight = nullptr;
        for (const Run *run : covering) {
            switch (run->kind) {
            case 0: format.setFontWeight(QFont::Bold); break;
            case 1: format.setFontItalic(true); break;
            case 2: format.setFontUnderline(true); break;
            default:
                if (!highlight || highlight->order < run->order)
                    highlight = run;
            }
        }
        // A colour of no opacity (a value the palette never gives, such as a
        // small number from elsewhere) paints nothing: its text keeps the
        // page's colour instead of turning white over a light page.
        if (highlight && qAlpha(highlight->colour) > 0) {
            const QColor colour = QColor::fromRgba(highlight->colour);
            // Text on the highlight turns black or white by its brightness: pure yellow, at about
            // 0.93, gets black and pure blue, at 0.07, gets white.
            format.setBackground(colour);
            format.setForeground(relativeLuminance(colour) > 0.38 ? QColor(Qt::black) : QColor(Qt::white));
        }
        if (composing && a >= m_value.composing.start && b <= m_value.composing.end)
            format.setFontUnderline(true);
        // Applied last, so the match colours win over a highlight, while bold, italic and
        // underline remain.
        if (m_activeRange && a >= std::min(m_activeRange->start, m_activeRange->end) &&
            b <= std::max(m_activeRange->start, m_activeRange->end)) {
            format.setBackground(match.background);
            format.setForeground(match.text);
        }
        pieces.append({a, b - a, format});
    }
    return pieces;
}

} // namespace velmina
