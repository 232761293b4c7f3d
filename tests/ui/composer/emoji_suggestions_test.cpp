// Emoji for the word just typed: which word offers which emoji, when the bar
// shows over the field, and what a tap on a chip writes.

#include "ui/composer/composer_text_model.h"
#include "ui/composer/emoji_suggestions.h"
#include "ui/composer/message_text_field.h"
#include "support/test_support.h"

#include <QtCore/QPointer>
#include <QtGui/QInputMethodEvent>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

const QString kPray = QString::fromUtf8("\U0001F64F");
const QString kThumb = QString::fromUtf8("\U0001F44D");

// Passes the text's length for both ends of the selection, which is how a bare caret after the
// last character is expressed.
QStringList atEnd(const QString &text) { return emojiSuggestionsFor(text, int(text.size()), int(text.size())); }

TEST(EmojiSuggestions, TheLastRussianWordAtTheCaretFindsItsEmojiAndCompanions)
{
    // The order within each list counts, since QStringList equality compares position by position
    // and the bar's first chip is later expected to be kPray.
    const QStringList thanks{kPray, QString::fromUtf8("\U0001F917"), QString::fromUtf8("\U0001F490")};
    const QStringList agree{kThumb, QString::fromUtf8("\U0001F44C"), QString::fromUtf8("\U0001F91D")};
    const struct {
        QString text;
        QStringList expected;
    } cases[] = {
        {QStringLiteral("Большое спасибо"), thanks},
        {QStringLiteral("Большое спасибо "), thanks},
        {QStringLiteral("СПАСИБО"), thanks},
        {QStringLiteral("спасибо!"), {}},
        {QStringLiteral("согласна"), agree},
        {QStringLiteral("Я согласен\n"), agree},
        {QStringLiteral("люблю"), {QString::fromUtf8("\u2764\uFE0F"), QString::fromUtf8("\U0001F970"),
                                   QString::fromUtf8("\U0001F618")}},
        {QStringLiteral("привет"), {}},
        {QStringLiteral("thanks"), {}},
        {QString(), {}},
    };
    // Whitespace after a word, a space or a newline, still leaves it the word at the caret, while
    // the exclamation mark in "спасибо!" ends it. Case is ignored, and a word without an entry
    // gives an empty list rather than a default set.
    for (const auto &c : cases)
        EXPECT_EQ(atEnd(c.text), c.expected) << c.text.toStdString();
    // The caret inside the text, or a selection, offers nothing.
    const QString text = QStringLiteral("спасибо");
    // 3 and 3 put the caret between letters; 0 and 7 select the whole word. Both must fail even
    // though the word itself has suggestions.
    EXPECT_TRUE(emojiSuggestionsFor(text, 3, 3).isEmpty());
    EXPECT_TRUE(emojiSuggestionsFor(text, 0, int(text.size())).isEmpty());
    // The whole run of trailing whitespace, here two spaces and a newline, shrinks to one space
    // before the emoji, and one more space follows it so typing can go on.
    EXPECT_EQ(textWithEmojiSuggestion(QStringLiteral("спасибо  \n"), kPray), QStringLiteral("спасибо ") + kPray + " ");
}

// The model is declared before root and so destroyed after it: the field, which root owns through
// its layout, never outlives the model it was built on.
class EmojiBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = std::make_unique<QWidget>();
        auto *column = new QVBoxLayout(root.get());
        // The stretch pushes the field to the bottom of the window, which leaves room above it for
        // the bar.
        column->addStretch(1);
        field = new MessageTextField(model);
        column->addWidget(field);
        bar = new EmojiSuggestionBar(field);
        bar->setActive(true);
        root->resize(400, 300);
        root->show();
        field->setFocus();
    }
    void type(const QString &text)
    {
        // Inserts at the field's own cursor, as typing would, then runs pending events so that the
        // bar has caught up before a test looks at it.
        field->insertPlainText(text);
        QCoreApplication::processEvents();
    }

    AnimatedEmojiTextEditingController model;
    std::unique_ptr<QWidget> root;
    MessageTextField *field = nullptr;
    EmojiSuggestionBar *bar = nullptr;
};

TEST_F(EmojiBarTest, AChipAppendsItsEmojiAndAStaleChipDoesNothing)
{
    type(QStringLiteral("спасибо "));
    ASSERT_TRUE(bar->isVisible());
    ASSERT_EQ(bar->chips().size(), 3);
    EXPECT_EQ(bar->chips()[0]->toolTip(), QStringLiteral("Добавить ") + kPray);
    // 10 px in from the field, 7 above it.
    const QPoint fieldCorner = field->mapTo(root.get(), QPoint(0, 0));
    // QRect's bottom is the last row inside the rectangle, so one is added to get the edge. A bar
    // at y 200 and 40 high has bottom 239 and its edge at 240, which fits a field whose top is at
    // 247.
    EXPECT_EQ(bar->geometry().bottomLeft() + QPoint(0, 1), fieldCorner + QPoint(10, -7));
    saveScreenshot(root.get(), QStringLiteral("emoji_suggestion_bar"));
    QTest::mouseClick(bar->chips()[0], Qt::LeftButton);
    // The space typed after the word is not doubled: one separates word and emoji, and one follows
    // the emoji.
    EXPECT_EQ(field->toPlainText(), QStringLiteral("спасибо ") + kPray + " ");
    EXPECT_EQ(field->textCursor().position(), field->toPlainText().size());
    EXPECT_EQ(model.text(), field->toPlainText()) << "the composer's text follows";
    EXPECT_FALSE(bar->isVisible()) << "an emoji ends the word";

    // A chip of a bar built for another text changes nothing.
    field->clear();
    type(QStringLiteral("огонь"));
    ASSERT_EQ(bar->chips().size(), 3);
    // Hiding the bar must not delete its chips for this check to work. The QPointer turns null if
    // the chip goes, so the assertion below fails instead of the test touching freed memory.
    const QPointer<QAbstractButton> stale = bar->chips()[0];
    QTextCursor cursor = field->textCursor();
    cursor.setPosition(2);
    field->setTextCursor(cursor);
    EXPECT_FALSE(bar->isVisible());
    ASSERT_TRUE(stale);
    // click() works on a hidden button, so the handler really runs and has to notice by itself
    // that the caret has left the end.
    stale->click();
    EXPECT_EQ(field->toPlainText(), QStringLiteral("огонь"));
}

TEST_F(EmojiBarTest, AWordStillBeingComposedShowsNoBar)
{
    type(QStringLiteral("кофе"));
    ASSERT_TRUE(bar->isVisible());
    // The letter is only preedit text here. It is not part of the field's plain text, so the bar
    // has to take the composition into account as well as the document.
    QInputMethodEvent composing(QStringLiteral("ы"), {});
    QApplication::sendEvent(field, &composing);
    ASSERT_TRUE(processEventsUntil([&] { return !bar->isVisible(); })) << "the bar hides during the composition";
    // An event with no preedit and an empty commit ends the composition without adding anything.
    // The text is "кофе" again and the bar returns.
    QInputMethodEvent committed;
    committed.setCommitString(QString());
    QApplication::sendEvent(field, &committed);
    EXPECT_TRUE(processEventsUntil([&] { return bar->isVisible(); }));
    // No events are run between this call and the check, so the bar has to hide within the call.
    bar->setActive(false);
    EXPECT_FALSE(bar->isVisible()) << "off with the option";
}

} // namespace
} // namespace velmina::testing
