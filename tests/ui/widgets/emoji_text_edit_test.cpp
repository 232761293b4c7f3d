// The text field that draws its emoji as objects: what it says of its text,
// its offsets, copy and paste, typed emoji and their undo, and that it
// draws a text as a plain field does.

#include "support/test_support.h"
#include "theme/text_style.h"
#include "ui/widgets/emoji_text_edit.h"

#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QTextBlock>
#include <QtGui/QTextDocument>
#include <QtTest/QTest>
#include <QtCore/QTextBoundaryFinder>
#include <gtest/gtest.h>

using namespace velmina;
using velmina::testing::saveScreenshot;

namespace {

const QString kThumb = QStringLiteral("👍");
const QString kTone = QStringLiteral("🏽");
const QString kFamily = QStringLiteral("👨‍👩‍👧");
const QString kFlag = QStringLiteral("🇫🇷");
const QString kKeycap = QStringLiteral("1️⃣");
const QString kHeart = QStringLiteral("❤️");

int objects(const EmojiTextEdit &field)
{
    return int(field.document()->toRawText().count(QChar::ObjectReplacementCharacter));
}

void fill(EmojiTextEdit &field, const QString &text)
{
    QTextCursor cursor(field.document());
    cursor.select(QTextCursor::Document);
    EmojiTextEdit::insertText(cursor, text);
}

// The offsets where a person's caret can stand: between clusters.
QList<int> clusterEdges(const QString &text)
{
    QList<int> edges{0};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary())
        edges.append(int(at));
    return edges;
}

// Each piece as one key's text, as a keyboard's emoji comes in (Qt joins
// the two halves a Windows keyboard sends of one of another plane).
void typeKeys(QWidget *field, const QStringList &keys)
{
    for (const QString &key : keys)
        QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, key, Qt::NoModifier);
}

} // namespace

TEST(EmojiTextEdit, HoldsEachEmojiAsOneObjectAndGivesItsTextBack)
{
    struct Case {
        const char *name;
        QString text;
        int objects;
    } cases[] = {
        {"plain words", QStringLiteral("one two"), 0},
        {"an emoji between words", QStringLiteral("a ") + kThumb + QStringLiteral(" b"), 1},
        {"a toned emoji is one", kThumb + kTone, 1},
        {"a family joined by U+200D is one", kFamily, 1},
        {"a flag, a keycap and a heart with its selector", kFlag + kKeycap + kHeart, 3},
        {"over lines", kThumb + QStringLiteral("\n\n") + kFlag + QStringLiteral("\nend"), 2},
        {"a character of another plane is text", QStringLiteral("𠀀 x"), 0},
        {"a text that ends with a line break", QStringLiteral("a") + kThumb + QStringLiteral("\n"), 1},
        {"two thousand in a row", (kThumb + kTone).repeated(2000), 2000},
    };
    for (const Case &c : cases) {
        EmojiTextEdit field;
        fill(field, c.text);
        EXPECT_EQ(field.text(), c.text) << c.name;
        EXPECT_EQ(objects(field), c.objects) << c.name;
    }
}

TEST(EmojiTextEdit, OffsetsOfTheTextAndPositionsOfTheDocumentMapBothWays)
{
    const QString text = QStringLiteral("ab") + kThumb + kTone + QStringLiteral("\n") + kFamily + kFamily +
                         QStringLiteral("\n\nz") + kFlag;
    EmojiTextEdit field;
    fill(field, text);
    const QList<int> edges = clusterEdges(text);
    QList<int> positions;
    for (const int offset : edges) {
        const int position = field.position(offset);
        positions.append(position);
        EXPECT_EQ(field.textOffset(position), offset) << "offset " << offset;
    }
    // Every position of the document is one of those edges, in order.
    const int last = field.document()->characterCount() - 1;
    QList<int> all;
    for (int p = 0; p <= last; ++p)
        all.append(p);
    EXPECT_EQ(positions, all);
    // An offset inside an emoji is taken to its end; past the text, the end.
    EXPECT_EQ(field.position(3), field.position(6)) << "inside the toned thumb";
    EXPECT_EQ(field.position(int(text.size()) + 10), last);
    EXPECT_EQ(field.position(-5), 0);
    EXPECT_EQ(field.textOffset(last + 10), int(text.size()));
}

TEST(EmojiTextEdit, CopiesAndPastesTheEmojiAsTheirCharacters)
{
    EmojiTextEdit field;
    field.resize(300, 120);
    field.show();
    fill(field, QStringLiteral("x") + kFamily + QStringLiteral("y\n") + kFlag);
    QTextCursor cursor = field.textCursor();
    cursor.setPosition(1);
    cursor.setPosition(field.document()->characterCount() - 1, QTextCursor::KeepAnchor);
    field.setTextCursor(cursor);
    field.copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), kFamily + QStringLiteral("y\n") + kFlag);

    EmojiTextEdit other;
    other.resize(300, 120);
    other.show();
    QGuiApplication::clipboard()->setText(kThumb.repeated(3) + QStringLiteral(" ok"));
    other.paste();
    EXPECT_EQ(other.text(), kThumb.repeated(3) + QStringLiteral(" ok"));
    EXPECT_EQ(objects(other), 3) << "a pasted emoji is never laid out as text";
    EXPECT_EQ(other.textOffset(other.textCursor().position()), int(other.text().size()));
}

TEST(EmojiTextEdit, ATypedEmojiIsOneObjectAndOneUndoStep)
{
    EmojiTextEdit field;
    field.resize(300, 120);
    field.show();
    field.setFocus();
    QTest::keyClicks(&field, QStringLiteral("hi "));
    typeKeys(&field, {kThumb});
    EXPECT_EQ(field.text(), QStringLiteral("hi ") + kThumb);
    EXPECT_EQ(objects(field), 1);
    // A skin tone typed after it joins it, as it would the characters.
    typeKeys(&field, {kTone});
    EXPECT_EQ(field.text(), QStringLiteral("hi ") + kThumb + kTone);
    EXPECT_EQ(objects(field), 1);
    EXPECT_EQ(field.document()->toRawText(), QStringLiteral("hi ") + QChar(QChar::ObjectReplacementCharacter));
    QTest::keyClicks(&field, QStringLiteral("!"));
    EXPECT_EQ(field.text(), QStringLiteral("hi ") + kThumb + kTone + QStringLiteral("!"));

    // Undo takes back what was typed, never only its becoming an object;
    // redo brings it back as it was.
    QStringList undone;
    QString before = field.text();
    while (field.document()->isUndoAvailable() && undone.size() < 20) {
        field.undo();
        undone.append(field.text());
        EXPECT_NE(undone.last(), before) << "an undo step changed nothing a person reads";
        before = undone.last();
    }
    ASSERT_FALSE(undone.isEmpty());
    EXPECT_EQ(undone.last(), QString());
    const int steps = int(undone.size());
    for (int i = 0; i < steps; ++i)
        field.redo();
    EXPECT_EQ(field.text(), QStringLiteral("hi ") + kThumb + kTone + QStringLiteral("!"));
    EXPECT_EQ(objects(field), 1);
}

// The objects take the room and the lines the characters would: the same
// text in a plain field and in this one lays out the same lines and carets,
// and looks the same.
TEST(EmojiTextEdit, DrawsATextAsAPlainFieldDrawsIt)
{
    installFontFallbacks();
    const QString text = QStringLiteral("Встреча ") + kThumb + kTone + QStringLiteral(" в девять ") + kFamily +
                         QStringLiteral("\n") + kFlag + kKeycap + kHeart + kThumb.repeated(12) +
                         QStringLiteral(" и всё");
    QPlainTextEdit plain;
    EmojiTextEdit drawn;
    for (QPlainTextEdit *field : {&plain, static_cast<QPlainTextEdit *>(&drawn)}) {
        // As the pages' fonts are: the text's family, then the emoji fonts.
        QFont font = field->font();
        font.setFamilies(familiesWithEmoji(QStringLiteral("Noto Sans")));
        font.setPixelSize(15);
        field->setFont(font);
        field->setFrameShape(QFrame::NoFrame);
        field->resize(260, 200);
        field->show();
    }
    plain.setPlainText(text);
    fill(drawn, text);
    QCoreApplication::processEvents();
    const QList<int> edges = clusterEdges(text);
    for (const int offset : edges) {
        QTextCursor a = plain.textCursor();
        a.setPosition(offset);
        QTextCursor b = drawn.textCursor();
        b.setPosition(drawn.position(offset));
        EXPECT_EQ(plain.cursorRect(a), drawn.cursorRect(b)) << "the caret at offset " << offset;
    }
    // A pixel differs when nothing within a pixel of it in the other
    // picture is near its colour: a glyph placed a fraction of a pixel
    // apart is the same glyph, a glyph of another face or size is not.
    // Measured on this text: 20-150 such pixels where the two agree to the
    // eye (the run of thumbs falls on other fractions of a pixel); emoji of
    // another face about 1,960; the selected ones veiled by the selection's
    // colour about 520.
    const auto differing = [](const QImage &left, const QImage &right) {
        const auto near = [](QColor p, QColor q) {
            return std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue()) <= 48;
        };
        int count = 0;
        for (int y = 0; y < left.height(); ++y)
            for (int x = 0; x < left.width(); ++x) {
                bool matched = false;
                for (int dy = -1; dy <= 1 && !matched; ++dy)
                    for (int dx = -1; dx <= 1 && !matched; ++dx)
                        if (right.valid(x + dx, y + dy))
                            matched = near(left.pixelColor(x, y), right.pixelColor(x + dx, y + dy));
                if (!matched)
                    ++count;
            }
        return count;
    };
    for (const bool selected : {false, true}) {
        if (selected) {
            // From inside the first line's words to inside the second's
            // emoji: the selection covers the emoji as it covers text.
            QTextCursor a = plain.textCursor();
            a.setPosition(3);
            a.setPosition(int(text.indexOf(kHeart)), QTextCursor::KeepAnchor);
            plain.setTextCursor(a);
            QTextCursor b = drawn.textCursor();
            b.setPosition(drawn.position(3));
            b.setPosition(drawn.position(int(text.indexOf(kHeart))), QTextCursor::KeepAnchor);
            drawn.setTextCursor(b);
            QCoreApplication::processEvents();
        }
        const QImage left = plain.viewport()->grab().toImage();
        const QImage right = drawn.viewport()->grab().toImage();
        const QString name = selected ? QStringLiteral("_selected") : QString();
        saveScreenshot(left, QStringLiteral("emoji_text_edit_as_text") + name);
        saveScreenshot(right, QStringLiteral("emoji_text_edit_as_objects") + name);
        ASSERT_EQ(left.size(), right.size());
        EXPECT_LT(differing(left, right), 300) << "the two fields look apart" << (selected ? ", selected" : "");
    }
}
