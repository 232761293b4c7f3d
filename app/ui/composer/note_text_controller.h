#pragma once

// The text of a notebook field with its inline style runs: bold, italic,
// underline and coloured highlight over ranges of the text. The runs follow
// the characters they cover through typing, deletion, paste and
// replacement; they are stored with the note under "marks" as maps
// {"s", "e", "k", "v"}, so a run that is moved keeps any other keys it was
// stored with. Offsets count UTF-16 units, like the editor's selection.

#include "models/record_json.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QTextLayout>
#include <optional>
#include <vector>

namespace velmina {

struct NoteTextRange {
    int start = -1;
    int end = -1;
    bool isValid() const { return start >= 0 && end >= 0; }
    bool isCollapsed() const { return start == end; }
    bool operator==(const NoteTextRange &) const = default;
};

struct NoteTextValue {
    QString text;
    NoteTextRange selection;
    NoteTextRange composing; // what an input method is still composing
};

// The colours of the current search match (the theme's primary container and
// the text on it).
struct NoteMatchColors {
    QColor background;
    QColor text;
};

class NoteTextController : public QObject {
    Q_OBJECT
public:
    // Runs loaded from a note are taken as they are; entries that are not
    // maps are left out.
    explicit NoteTextController(const QString &text = {}, const Json &marks = Json::array(), QObject *parent = nullptr);

    const NoteTextValue &value() const { return m_value; }
    const QString &text() const { return m_value.text; }
    // Every typing, deletion and paste arrives here: the edit is found
    // against the current value and the runs move with it.
    void setValue(NoteTextValue value);

    // The runs in the order they were added (a JSON array of maps).
    const Json &marks() const { return m_marks; }
    // Counts the changes of the runs: a view tells that it shows the
    // current ones without comparing them.
    quint64 marksRevision() const { return m_marksRevision; }
    const std::optional<NoteTextRange> &activeRange() const { return m_activeRange; }

    // Applies, removes or toggles one kind ("bold", "italic", "underline",
    // "highlight") on the selection; "clear" takes every kind off it.
    void toggleStyle(NoteTextRange selection, const QString &kind, qint64 value, bool remove = false,
                     bool toggle = false);
    void setActiveMatch(std::optional<NoteTextRange> range);
    // Replaces every range by the replacement, moving the runs. The ranges
    // must be ascending, apart and inside the text; otherwise nothing
    // changes and false comes back.
    bool replaceRanges(const std::vector<NoteTextRange> &ranges, const QString &replacement);

    // The pieces of the text with their styles, for the editor's layout: of
    // the whole text, or of [from, to) only (one paragraph's, which is what
    // a keystroke lays out again).
    QList<QTextLayout::FormatRange> formats(const NoteMatchColors &match, bool withComposing, int from = 0,
                                            int to = -1) const;

    // Relative luminance (sRGB, as WCAG defines it).
    static double relativeLuminance(const QColor &color);

Q_SIGNALS:
    void changed();

private:
    void shiftMarks(int p, int oldEnd, int newEnd);
    void dropEmpty();

    NoteTextValue m_value;
    Json m_marks = Json::array();
    quint64 m_marksRevision = 0;
    std::optional<NoteTextRange> m_activeRange;
};

} // namespace velmina
