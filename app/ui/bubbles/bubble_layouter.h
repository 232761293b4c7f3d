#pragma once

// One message row measured once and then drawn from its measurements: the
// layouter turns the facts into rectangles, text layouts and hit targets,
// the painter only draws what the layout holds. Nothing here is a widget.

#include "ui/bubbles/bubble_facts.h"
#include "ui/bubbles/message_text_layout.h"

#include <QtCore/QDate>
#include <QtCore/QRectF>
#include <QtCore/QSet>
#include <memory>
#include <vector>

class QPainter;

namespace velmina {

// What of a row the user changed and the list keeps by message id.
struct BubbleRowState {
    QString text; // the text the spoilers were revealed in
    QSet<QString> revealedSpoilers;
    QString quoteText; // the quote the flag below belongs to
    bool quoteUnfolded = false;
};

struct BubbleLayoutOptions {
    double width = 400;
    double textScale = 1.0;
    QFont font;
};

// A part of an assistant's answer, in the order the bubble shows them.
struct AssistantSection {
    enum class Kind { reasoning, action, text, diffSummary };
    Kind kind = Kind::text;
    QString title;
    QString body;
    QRectF rect{};                              // in the bubble's content
    std::shared_ptr<MessageTextLayout> titleLayout{};
    std::shared_ptr<MessageTextLayout> layout{}; // the reasoning, action and summary text
    double bodyTop = 0;                          // of the body under the title, inside the padding
};

// The parts of an answer in their drawing order: reasoning, the actions,
// the text, the change summary, whatever their order in the message.
std::vector<AssistantSection> assistantSections(const AiParsedContent &content);

struct BubbleRowLayout {
    BubbleFacts facts;
    bool isMine = false;
    double height = 0;
    QRectF bubble;
    QString senderName;
    QRectF senderRect;
    std::shared_ptr<MessageTextLayout> text;
    QPointF textOrigin;
    std::vector<AssistantSection> sections;
    QString time;
    QFont metaFont;
    QRectF metaRect;
    bool metaBeside = false;
    // The row's clickable parts in row coordinates, most specific first.
    std::vector<std::pair<QString, QRectF>> targets;
};

// The date separator between days.
struct DateRowLayout {
    QString label;
    QRectF pill;
    QFont font;
    double height = 0;
};

class BubbleLayouter {
public:
    static constexpr double kSidePadding = 14;
    static std::shared_ptr<BubbleRowLayout> layout(const BubbleInputs &inputs, const BubbleEnvironment &environment,
                                                   const BubbleLayoutOptions &options);
    static DateRowLayout layoutDate(const QDate &date, const BubbleLayoutOptions &options);
    // The widest a bubble may be in a list of this width.
    static double maxBubbleWidth(const BubbleFacts &facts, const BubbleInputs &inputs, double width);
};

class BubblePainter {
public:
    static void paint(QPainter &painter, const BubbleRowLayout &layout, QPointF origin, const BubbleRowState &state);
    static void paintDate(QPainter &painter, const DateRowLayout &layout, QPointF origin,
                          const VelminaColors &colors);
};

// Target names: "token:<block>:<index>" (links, mentions, commands,
// stories), "spoiler:<block>:<index>", "bubble", "row".
struct BubbleTarget {
    enum class Kind { token, spoiler, bubble, row, other };
    Kind kind = Kind::other;
    int block = -1;
    int index = -1;
    static BubbleTarget parse(const QString &name);
};

} // namespace velmina
