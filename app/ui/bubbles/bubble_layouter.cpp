#include "ui/bubbles/bubble_layouter.h"

#include "l10n/tr.h"
#include "theme/color_utils.h"

#include <QtCore/QLocale>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <cmath>

namespace velmina {

namespace {

constexpr double kMetaFontPx = 11.5;
constexpr double kSenderFontPx = 13.5;
constexpr double kMinBubbleWidth = 44;
constexpr double kSectionGap = 8;

QColor textColorOf(const BubbleFacts &facts, bool isMine)
{
    return isMine ? facts.colors.textMsgOut : facts.colors.incomingText();
}

QColor metaColorOf(const BubbleFacts &facts, bool isMine)
{
    return isMine ? withOpacity(facts.colors.textMsgOut, 0.72) : facts.colors.textSec;
}

} // namespace

std::vector<AssistantSection> assistantSections(const AiParsedContent &content)
{
    using Kind = AssistantSection::Kind;
    std::vector<AssistantSection> sections;
    if (!content.reasoning.isEmpty())
        sections.push_back({Kind::reasoning, l10n::tr(QStringLiteral("Размышления")), content.reasoning});
    for (const AiAction &action : content.actions)
        sections.push_back({Kind::action, action.kind, action.title.isEmpty() ? action.payload : action.title});
    if (!content.text.isEmpty())
        sections.push_back({Kind::text, {}, content.text});
    if (content.filesChanged)
        sections.push_back({Kind::diffSummary, l10n::tr(QStringLiteral("Изменения")),
                            l10n::trFormat(QStringLiteral("Файлов: {0} · +{1} −{2}"),
                                           {*content.filesChanged, content.linesAdded.value_or(0),
                                            content.linesRemoved.value_or(0)})});
    return sections;
}

BubbleTarget BubbleTarget::parse(const QString &name)
{
    BubbleTarget target;
    const QStringList parts = name.split(QLatin1Char(':'));
    if (parts.size() == 3 && (parts[0] == QLatin1String("token") || parts[0] == QLatin1String("spoiler"))) {
        target.kind = parts[0] == QLatin1String("token") ? Kind::token : Kind::spoiler;
        target.block = parts[1].toInt();
        target.index = parts[2].toInt();
    } else if (name == QLatin1String("bubble")) {
        target.kind = Kind::bubble;
    } else if (name == QLatin1String("row")) {
        target.kind = Kind::row;
    }
    return target;
}

double BubbleLayouter::maxBubbleWidth(const BubbleFacts &facts, const BubbleInputs &inputs, double width)
{
    const double room = std::max(60.0, width - 2 * kSidePadding);
    if (facts.isChannelCard)
        return std::min(room, 680.0);
    if (inputs.widthFactor)
        return std::max(60.0, room * *inputs.widthFactor);
    return std::min(room * 0.8, 560.0);
}

std::shared_ptr<BubbleRowLayout> BubbleLayouter::layout(const BubbleInputs &inputs, const BubbleEnvironment &env,
                                                        const BubbleLayoutOptions &options)
{
    auto out = std::make_shared<BubbleRowLayout>();
    out->facts = BubbleFacts::derive(inputs, env);
    out->isMine = inputs.isMine;
    const BubbleFacts &f = out->facts;
    if (f.drawsNothing)
        return out;

    const double scale = options.textScale > 0 ? options.textScale : 1.0;
    const double maxBubble = maxBubbleWidth(f, inputs, options.width);
    const QMarginsF pad = f.geometry.contentPadding.left() + f.geometry.contentPadding.right() > 0
                              ? f.geometry.contentPadding
                              : QMarginsF(10, 6, 10, 6);
    const double available = std::max(1.0, maxBubble - pad.left() - pad.right());

    // The time: local 24-hour "HH:mm", left out when the date did not parse.
    out->metaFont = options.font;
    out->metaFont.setPixelSize(static_cast<int>(std::lround(kMetaFontPx * scale)));
    if (f.createdAt)
        out->time = f.createdAt->toLocalTime().toString(QStringLiteral("HH:mm"));
    const QFontMetricsF metaMetrics(out->metaFont);
    const QSizeF metaSize = out->time.isEmpty() ? QSizeF()
                                                : QSizeF(std::ceil(metaMetrics.horizontalAdvance(out->time)),
                                                         std::ceil(metaMetrics.height()));

    // The sender's name above the content.
    double headerHeight = 0;
    double headerWidth = 0;
    QMarginsF header;
    if (f.showSenderName) {
        out->senderName = inputs.senderName;
        header = f.geometry.headerInsets(f.headerTight);
        QFont nameFont = options.font;
        nameFont.setPixelSize(static_cast<int>(std::lround(kSenderFontPx * scale)));
        nameFont.setWeight(QFont::DemiBold);
        const QFontMetricsF nameMetrics(nameFont);
        headerWidth = std::min(available, nameMetrics.horizontalAdvance(out->senderName)) + header.left() + header.right();
        headerHeight = std::ceil(nameMetrics.height()) + header.top() + header.bottom();
    }

    // The content: the message text (an assistant's parts around it).
    const QColor textColor = textColorOf(f, inputs.isMine);
    const MessageTextStyle base = messageTextStyle(options.font, textColor, f.fontSize * scale);
    QList<MessageMarkupBlock> blocks = f.textBlocks;
    std::vector<AssistantSection> sections;
    if (f.kind == QLatin1String("text") && f.textPresentation) {
        sections = assistantSections(f.textPresentation->content);
    } else {
        // Kinds whose content view is not built yet show their text.
        const AiParsedContent parsed = AiMessageParser::parse(f.previewText);
        blocks = MessageMarkup::parseBlocks(parsed.text);
        if (!parsed.text.isEmpty())
            sections.push_back({AssistantSection::Kind::text, {}, parsed.text});
    }

    double contentWidth = 0;
    double y = 0;
    QSizeF textBox;
    for (AssistantSection &section : sections) {
        if (y > 0)
            y += kSectionGap;
        if (section.kind == AssistantSection::Kind::text) {
            out->text = std::make_shared<MessageTextLayout>(blocks, base, inputs.isMine, f.colors);
            if (f.textInlineMeta && !metaSize.isEmpty()) {
                const AdaptiveMetadata::Placement placed = AdaptiveMetadata::place(*out->text, metaSize, available, scale);
                out->metaBeside = placed.beside;
                textBox = placed.size;
                out->metaRect = QRectF(placed.metaTopLeft + QPointF(0, y), metaSize);
            } else {
                textBox = out->text->layout(available);
            }
            out->textOrigin = QPointF(0, y);
            section.rect = QRectF(0, y, textBox.width(), textBox.height());
            y += textBox.height();
            contentWidth = std::max(contentWidth, textBox.width());
            continue;
        }
        // Reasoning, actions and the summary: a title over plain text in a
        // framed box (the reasoning's text smaller, lines 1.4 apart).
        const bool reasoning = section.kind == AssistantSection::Kind::reasoning;
        MessageTextStyle title = messageTextStyle(options.font, f.isDark ? QColor(Qt::white) : QColor(Qt::black),
                                                  13 * scale);
        title.font.setWeight(QFont::DemiBold);
        title.font.setLetterSpacing(QFont::AbsoluteSpacing, -0.2);
        section.titleLayout = MessageTextLayout::plain(section.title, title, f.colors);
        MessageTextStyle body = messageTextStyle(options.font, reasoning ? f.colors.textSec : textColor,
                                                 f.fontSize * (reasoning ? 0.9 : 0.88) * scale);
        body.lineHeight = 1.4;
        section.layout = MessageTextLayout::plain(section.body.trimmed(), body, f.colors);
        const double inner = std::max(1.0, available - 24);
        const QSizeF titleBox = section.titleLayout->layout(inner);
        const QSizeF bodyBox = section.body.trimmed().isEmpty() ? QSizeF() : section.layout->layout(inner);
        section.bodyTop = titleBox.height() + (bodyBox.isEmpty() ? 0 : 6);
        section.rect = QRectF(0, y, std::min(available, std::max(titleBox.width(), bodyBox.width()) + 24),
                              section.bodyTop + bodyBox.height() + 24);
        y += section.rect.height();
        contentWidth = std::max(contentWidth, section.rect.width());
    }
    // The footer: the time under the content when it is not beside the text.
    if (!metaSize.isEmpty() && out->metaRect.isNull()) {
        const double top = y + (y > 0 ? AdaptiveMetadata::kLineGap : 0);
        contentWidth = std::max(contentWidth, metaSize.width());
        out->metaRect = QRectF(contentWidth - metaSize.width(), top, metaSize.width(), metaSize.height());
        y = top + metaSize.height();
    } else if (!out->metaRect.isNull()) {
        // Beside or under the last line, its right edge on the text's.
        out->metaRect.moveLeft(contentWidth - metaSize.width());
    }
    // Full-width sections line up with the widest content.
    for (AssistantSection &section : sections)
        if (section.kind != AssistantSection::Kind::text)
            section.rect.setWidth(contentWidth);

    const double contentTop = headerHeight > 0 ? headerHeight : pad.top();
    double bubbleWidth = std::max({kMinBubbleWidth, contentWidth + pad.left() + pad.right(), headerWidth});
    if (f.isChannelCard)
        bubbleWidth = maxBubble;
    bubbleWidth = std::min(bubbleWidth, std::max(kMinBubbleWidth, maxBubble));
    const double bubbleHeight = std::ceil(contentTop + y + pad.bottom());
    const double top = inputs.groupedWithPrevious ? 2 : 6;
    const double bottom = inputs.groupedWithNext ? 0 : 2;
    const double left = f.isTrailing ? options.width - kSidePadding - bubbleWidth : kSidePadding;
    out->bubble = QRectF(std::max(0.0, left), top, bubbleWidth, bubbleHeight);
    out->height = top + bubbleHeight + bottom;

    // Everything inside the bubble from here on is in row coordinates.
    const QPointF content = out->bubble.topLeft() + QPointF(pad.left(), contentTop);
    if (f.showSenderName)
        out->senderRect = QRectF(out->bubble.left() + header.left(), out->bubble.top() + header.top(),
                                 bubbleWidth - header.left() - header.right(), headerHeight - header.top() - header.bottom());
    out->textOrigin += content;
    out->metaRect.translate(content);
    if (f.isChannelCard || out->metaRect.right() > out->bubble.right() - pad.right())
        out->metaRect.moveRight(out->bubble.right() - pad.right());
    for (AssistantSection &section : sections)
        section.rect.translate(content);
    out->sections = std::move(sections);

    if (out->text) {
        for (const MessageTextLayout::Target &target : out->text->targets()) {
            const QString kind = target.kind == MessageInlineKind::spoiler ? QStringLiteral("spoiler") : QStringLiteral("token");
            out->targets.emplace_back(QStringLiteral("%1:%2:%3").arg(kind).arg(target.block).arg(target.token),
                                      target.rect.translated(out->textOrigin));
        }
    }
    out->targets.emplace_back(QStringLiteral("bubble"), out->bubble);
    return out;
}

DateRowLayout BubbleLayouter::layoutDate(const QDate &date, const BubbleLayoutOptions &options)
{
    DateRowLayout out;
    out.label = QLocale(QLocale::Russian).toString(date, QStringLiteral("d MMMM yyyy"));
    out.font = options.font;
    out.font.setPixelSize(static_cast<int>(std::lround(12.5 * options.textScale)));
    out.font.setWeight(QFont::DemiBold);
    const QFontMetricsF metrics(out.font);
    const QSizeF pill(std::ceil(metrics.horizontalAdvance(out.label)) + 20, std::ceil(metrics.height()) + 8);
    out.pill = QRectF((options.width - pill.width()) / 2, 8, pill.width(), pill.height());
    out.height = pill.height() + 16;
    return out;
}

void BubblePainter::paint(QPainter &painter, const BubbleRowLayout &layout, QPointF origin, const BubbleRowState &state)
{
    const BubbleFacts &f = layout.facts;
    if (f.drawsNothing)
        return;
    painter.save();
    painter.translate(origin);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);

    // The frame: the fill, the tail in the same colour, the outline border.
    // The tail is filled over the bubble in the same opaque colour: the same
    // picture as their union, without the cost of uniting paths.
    painter.setPen(Qt::NoPen);
    painter.setBrush(f.bubbleColor);
    painter.drawPath(roundedBubblePath(layout.bubble, f.cornerRadius));
    if (f.hasTail)
        painter.drawPath(bubbleTailPath(layout.bubble, f.isTrailing));
    if (f.bubbleBorder) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(f.bubbleBorder->color, f.bubbleBorder->width));
        painter.drawPath(roundedBubblePath(layout.bubble.adjusted(0.5, 0.5, -0.5, -0.5), f.cornerRadius));
    }

    if (!layout.senderName.isEmpty()) {
        QFont nameFont = layout.metaFont;
        nameFont.setPixelSize(static_cast<int>(std::lround(kSenderFontPx * layout.metaFont.pixelSize() / kMetaFontPx)));
        nameFont.setWeight(QFont::DemiBold);
        painter.setFont(nameFont);
        painter.setPen(ensureContrastOn(f.colors.accent, f.bubbleColor));
        painter.drawText(layout.senderRect, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(nameFont).elidedText(layout.senderName, Qt::ElideRight, layout.senderRect.width()));
    }

    for (const AssistantSection &section : layout.sections) {
        if (section.kind == AssistantSection::Kind::text) {
            if (layout.text)
                layout.text->draw(painter, layout.textOrigin, state.revealedSpoilers);
            continue;
        }
        painter.setPen(QPen(withOpacity(f.colors.border, 0.5), 0.5));
        painter.setBrush(withOpacity(f.colors.raised(), 0.5));
        painter.drawRoundedRect(section.rect, 14, 14);
        const QPointF inside = section.rect.topLeft() + QPointF(12, 12);
        if (section.titleLayout)
            section.titleLayout->draw(painter, inside, {});
        if (section.layout)
            section.layout->draw(painter, inside + QPointF(0, section.bodyTop), {});
    }

    if (!layout.time.isEmpty()) {
        painter.setFont(layout.metaFont);
        painter.setPen(metaColorOf(f, layout.isMine));
        painter.drawText(layout.metaRect, Qt::AlignRight | Qt::AlignBottom, layout.time);
    }
    painter.restore();
}

void BubblePainter::paintDate(QPainter &painter, const DateRowLayout &layout, QPointF origin,
                              const VelminaColors &colors)
{
    painter.save();
    painter.translate(origin);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(colors.raised(), 0.92));
    painter.drawRoundedRect(layout.pill, layout.pill.height() / 2, layout.pill.height() / 2);
    painter.setFont(layout.font);
    painter.setPen(colors.textSec);
    painter.drawText(layout.pill, Qt::AlignCenter, layout.label);
    painter.restore();
}

} // namespace velmina
