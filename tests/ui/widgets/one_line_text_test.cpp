#include "ui/widgets/one_line_text.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <gtest/gtest.h>

using namespace velmina;

namespace {

QFont fontOf(int pixels, int weight, double spacing, bool italic = false)
{
    QFont font;
    font.setPixelSize(pixels);
    font.setWeight(static_cast<QFont::Weight>(weight));
    if (spacing != 0)
        font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    font.setItalic(italic);
    return font;
}

// The box painted on a page, the way a list row paints its texts.
template <typename Paint>
QImage painted(double ratio, Qt::LayoutDirection direction, const QFont &font, Paint paint)
{
    QImage image(QSize(280, 44) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(QColor(0xF4, 0xEE, 0xE6));
    QPainter painter(&image);
    painter.setLayoutDirection(direction);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(QColor(0x22, 0x33, 0x44));
    paint(painter);
    painter.end();
    return image;
}

} // namespace

// Shaped once, a text measures, elides and draws as the font metrics and
// drawText do with it: the same shown text and advance, the same pixels,
// for texts that fit, that fit to the 64th of a pixel, that just do not,
// that leave only the ellipsis, in every alignment a row uses, in a box
// lower than the text (clipped), at two pixel ratios and in each layout
// direction (a widget's painter has its widget's, an image's none); texts
// drawText rewrites or measures otherwise (a tab, a trailing blank) go to it.
TEST(OneLineText, MeasuresElidesAndDrawsAsTheMetricsAndDrawTextDo)
{
    const std::vector<QString> texts{
        QStringLiteral("Собеседник"),
        QStringLiteral("Привет от собеседника, как дела?"),
        QStringLiteral("AVAWAY To 1/4 ff fi"),
        QStringLiteral("12:30"),
        QStringLiteral("999+"),
        QStringLiteral("Ян 😀 встреча 🎉"),
        QStringLiteral("مرحبا Анна"),
        QStringLiteral("  с отступом"),
        QStringLiteral("W"),
        QStringLiteral("Черновик: "),
        QStringLiteral("табуляция\tвнутри"),
        QString(),
    };
    const std::vector<QFont> fonts{fontOf(15, 600, -0.3), fontOf(13, 400, -0.2, true), fontOf(12, 700, 0)};
    const std::vector<Qt::Alignment> alignments{Qt::AlignLeft | Qt::AlignVCenter, Qt::AlignRight | Qt::AlignVCenter,
                                                Qt::AlignCenter};
    const std::vector<std::pair<double, Qt::LayoutDirection>> painters{
        {1, Qt::LayoutDirectionAuto}, {2, Qt::LayoutDirectionAuto}, {1, Qt::LeftToRight}, {1, Qt::RightToLeft}};
    int shown = 0, elided = 0;
    for (const auto &[ratio, direction] : painters)
        for (const QFont &font : fonts)
            for (const QString &text : texts) {
                const double full = QFontMetricsF(font).horizontalAdvance(text);
                for (const double room :
                     {full + 1.0 / 64, full, full - 0.3 / 64, full - 1.0 / 128, full - 1.0 / 64, full * 0.6, 4.0})
                    for (const Qt::Alignment alignment : alignments)
                        for (const double height : {20.0, 11.0}) {
                            SCOPED_TRACE(QStringLiteral("%1 in %2, room %3, height %4, ratio %5, alignment %6, "
                                                        "direction %7")
                                             .arg(text, font.toString())
                                             .arg(room, 0, 'f', 6)
                                             .arg(height)
                                             .arg(ratio)
                                             .arg(int(alignment))
                                             .arg(int(direction))
                                             .toStdString());
                            const QRectF box(7.25, 5.5, std::max(0.0, room), height);
                            QString expected;
                            const QImage drawn = painted(ratio, direction, font, [&](QPainter &p) {
                                expected = QFontMetricsF(p.font()).elidedText(text, Qt::ElideRight, box.width());
                                p.drawText(box, int(alignment), expected);
                            });
                            OneLineText line(QString(), font);
                            const QImage once = painted(ratio, direction, font, [&](QPainter &p) {
                                line = OneLineText(text, p);
                                line.elide(box.width());
                                line.draw(p, box, alignment);
                            });
                            ASSERT_EQ(line.text(), expected);
                            EXPECT_EQ(line.width(), QFontMetricsF(font).horizontalAdvance(expected));
                            ASSERT_EQ(once, drawn);
                            ++(expected == text ? shown : elided);
                        }
            }
    EXPECT_GT(shown, 0);
    EXPECT_GT(elided, 0);
}

TEST(ShownHead, KeepsWhatTheRoomCanShowAndNeverHalfAPair)
{
    const QString pair = QString::fromUtf8("\xF0\x9F\x98\x80"); // one emoji, two UTF-16 units
    struct Case {
        QString text;
        qsizetype room;
        PairAtCut pair;
        QString head;
    } cases[] = {
        {QString(), 5, PairAtCut::Keep, QString()},
        {QStringLiteral("abc"), 3, PairAtCut::Keep, QStringLiteral("abc")},
        {QStringLiteral("abcdef"), 4, PairAtCut::Keep, QStringLiteral("abcd")},
        {QStringLiteral("abc"), -2, PairAtCut::Keep, QString()},
        {QStringLiteral("ab") + pair + QStringLiteral("cd"), 3, PairAtCut::Keep, QStringLiteral("ab") + pair},
        {pair + pair, 1, PairAtCut::Keep, pair},
        {QStringLiteral("ab") + pair + QStringLiteral("cd"), 3, PairAtCut::Drop, QStringLiteral("ab")},
        {pair + pair, 1, PairAtCut::Drop, QString()},
        {QStringLiteral("ab") + pair + QStringLiteral("cd"), 4, PairAtCut::Drop, QStringLiteral("ab") + pair},
    };
    for (const Case &c : cases)
        EXPECT_EQ(shownHead(c.text, c.room, c.pair), c.head) << c.text.toStdString() << " in " << c.room;
}
