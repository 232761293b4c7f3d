#pragma once

// The revision numbers of the chat page's rows, worked out by comparing
// everything a row's drawing depends on with what it was at the last build:
// a row keeps its number while all of it compares equal and gets a fresh
// one otherwise, so two different looks never share a number.

#include "ui/bubbles/bubble_facts.h"
#include "ui/bubbles/bubble_heads.h"

#include <QtCore/QHash>
#include <QtCore/QString>
#include <memory>
#include <optional>
#include <vector>

namespace velmina {

struct Message;

// What every row of one build shares.
struct RowLookShared {
    QString colours;     // the bubble colours and style
    double fontSize = 0;
    bool selectionMode = false;
    bool blocked = false;
    quint64 packSerial = 0;
    bool operator==(const RowLookShared &) const = default;
};

struct RowLook {
    RowLookShared shared;
    quint64 record = 0;          // the record's serial; 0 for dates and dividers
    std::vector<quint64> album{}; // the serials of an album's pictures
    bool groupedWithOlder = false;
    bool groupedWithNewer = false;
    bool sameSenderDayAsOlder = false;
    bool sameSenderDayAsNewer = false;
    int bottomGap = 0;
    bool selected = false;
    bool highlighted = false;
    bool textSelecting = false;
    bool repliesWithFragment = false;
    std::optional<QString> translation{};
    QString dateLabel{}; // a day's chip text ("Сегодня" turns "Вчера" at midnight)
    // The upload entry drawn, compared by identity: the state replaces an
    // entry on every change, so only the row whose entry changed is laid
    // out again on a tick.
    std::shared_ptr<const void> upload{};
    bool uploadPausable = false;
    // The quote and strip as the state resolved them: a replied message
    // that reaches the store after the reply was drawn brings its quote.
    BubbleHeads heads{};
    std::vector<ViewerFace> viewers{};
    QHash<QString, std::vector<ViewerFace>> reactors{};
    std::optional<QString> transcript{}; // a voice message's, as shown
    bool operator==(const RowLook &) const = default;
};

class RowRevisions {
public:
    // The build under way will name about this many rows: room is made for
    // them at once, not by growing row by row.
    void reserve(qsizetype rows) { m_building.reserve(rows); }
    // The row's revision in the build under way.
    quint64 revisionOf(const QString &key, RowLook look);
    // Ends the build: rows it did not name are forgotten.
    void finishBuild();
    // Between builds: the revision of one known row whose look may have
    // changed, the others kept.
    quint64 reviseKnown(const QString &key, RowLook look);

private:
    struct Known {
        RowLook look;
        quint64 revision = 0;
    };
    QHash<QString, Known> m_known;
    QHash<QString, Known> m_building;
    quint64 m_last = 0;
};

// A number per message record. Records are immutable: a record seen at the
// last build keeps its number, a new one gets a fresh number (the weak
// pointer tells a reused address apart).
class RecordSerials {
public:
    quint64 serialOf(const std::shared_ptr<const Message> &record);
    // Ends the build: records it did not name are forgotten.
    void finishBuild();
    // Ends a build that named only some of the known records: all are kept.
    void keepKnown() { m_building.clear(); }
    // Between builds: the records named since are known too, until the
    // next build ends.
    void keepNamed();

private:
    struct Known {
        std::weak_ptr<const Message> owner;
        quint64 serial = 0;
    };
    QHash<const Message *, Known> m_known;
    QHash<const Message *, Known> m_building;
    quint64 m_last = 0;
};

} // namespace velmina
