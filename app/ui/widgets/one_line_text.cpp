#include "ui/widgets/one_line_text.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QTextLayout>

#include <algorithm>
#include <cmath>

namespace velmina {

QString shownHead(const QString &text, qsizetype room, PairAtCut pair)
{
    qsizetype keep = std::max<qsizetype>(0, room);
    if (text.size() <= keep)
        return text;
    if (keep > 0 && text.at(keep - 1).isHighSurrogate())
        keep += pair == PairAtCut::Keep ? 1 : -1;
    return text.left(keep);
}

namespace {

// Whether the code point is written right to left or steers the order
// of what is: a line holding one is measured otherwise by the metrics.
bool bidirectional(char32_t code)
{
    switch (QChar::direction(code)) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirAN:
    case QChar::DirLRE:
    case QChar::DirLRO:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirPDF:
    case QChar::DirLRI:
    case QChar::DirRLI:
    case QChar::DirFSI:
    case QChar::DirPDI:
        return true;
    default:
        return false;
    }
}

// drawText lays out one line of a text without breaks as it stands; one
// that ends in blanks it measures with them, a layout without. The rest
// (controls, separators, length variants) it rewrites or breaks first, so
// those it draws itself, and so with a text in both directions, whose
// advances the metrics and a line sum apart.
bool laidOutAsDrawn(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029)
            return false;
        if (u < 0x0590)
            continue; // nothing before Hebrew runs right to left
        char32_t code = u;
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            code = QChar::surrogateToUcs4(u, text.at(++i).unicode());
        if (bidirectional(code))
            return false;
    }
    return !text.back().isSpace();
}

// A line as long as drawText gives a text it does not wrap.
constexpr double kUnwrapped = 0x01000000;

} // namespace

OneLineText::OneLineText(const QString &text, const QFont &font, Qt::LayoutDirection direction)
    : m_text(text), m_font(font), m_direction(direction)
{
    layOut();
}

OneLineText::OneLineText(const QString &text, const QPainter &painter)
    : OneLineText(text, painter.font(), painter.layoutDirection())
{
}

OneLineText::~OneLineText() = default;
OneLineText::OneLineText(OneLineText &&) noexcept = default;
OneLineText &OneLineText::operator=(OneLineText &&) noexcept = default;

void OneLineText::layOut()
{
    m_layout.reset();
    m_width = 0;
    if (m_text.isEmpty())
        return;
    if (m_direction == Qt::RightToLeft || !laidOutAsDrawn(m_text) || m_font.underline() || m_font.overline() ||
        m_font.strikeOut()) {
        m_width = QFontMetricsF(m_font).horizontalAdvance(m_text);
        return;
    }
    // Set up as drawText sets up its own: aligned left (it aligns the line
    // itself), in the painter's direction, never wrapped.
    auto layout = std::make_unique<QTextLayout>(m_text, m_font);
    QTextOption option;
    option.setTextDirection(m_direction);
    option.setAlignment(Qt::AlignLeft);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    layout->beginLayout();
    QTextLine line = layout->createLine();
    line.setLineWidth(kUnwrapped);
    line.setPosition(QPointF(0, 0));
    layout->endLayout();
    // The advance, not the natural width: that one takes in the last
    // glyph's overhang, which the metrics leave out.
    m_width = line.horizontalAdvance();
    m_layout = std::move(layout);
}

void OneLineText::elide(double room)
{
    if (m_text.isEmpty())
        return;
    if (m_layout) {
        // elidedText keeps a text whose advance, in 64ths of a pixel, is
        // within the room cut down to 64ths, and any text of one character.
        const auto advance = static_cast<qint64>(std::lround(m_width * 64));
        const auto fixedRoom = static_cast<qint64>(static_cast<int>(room * 64));
        if (advance <= fixedRoom || m_text.size() <= 1)
            return;
    }
    const QString elided = QFontMetricsF(m_font).elidedText(m_text, Qt::ElideRight, room);
    if (elided == m_text)
        return;
    m_text = elided;
    layOut();
}

void OneLineText::draw(QPainter &painter, const QRectF &box, Qt::Alignment alignment) const
{
    if (m_text.isEmpty())
        return;
    const Qt::Alignment horizontal = alignment & Qt::AlignHorizontal_Mask;
    if (!m_layout || horizontal.testFlag(Qt::AlignJustify)) {
        painter.drawText(box, int(alignment), m_text);
        return;
    }
    if (painter.pen().style() == Qt::NoPen)
        return;
    // Placed as drawText places its one line: centred or bottom-aligned by
    // the line's height, clipped to the box when it would spill over.
    const QTextLine line = m_layout->lineAt(0);
    const double height = line.ascent() + line.descent();
    double top = 0;
    if (alignment.testFlag(Qt::AlignBottom))
        top = box.height() - height;
    else if (alignment.testFlag(Qt::AlignVCenter))
        top = (box.height() - height) / 2;
    const bool right = horizontal.testFlag(Qt::AlignRight);
    const bool centred = horizontal.testFlag(Qt::AlignHCenter);
    const double natural = line.naturalTextWidth();
    const double boundsLeft = right ? box.width() - natural : centred ? (box.width() - natural) / 2 : 0;
    const QRectF bounds(box.x() + boundsLeft, box.y() + top, natural, height);
    const double advance = line.horizontalAdvance();
    const double left = right ? box.width() - advance : centred ? (box.width() - advance) / 2 : 0;
    const bool clip = !box.contains(bounds);
    if (clip) {
        painter.save();
        painter.setClipRect(box, Qt::IntersectClip);
    }
    line.draw(&painter, QPointF(box.x() + left, box.y() + top));
    if (clip)
        painter.restore();
}

} // namespace velmina
