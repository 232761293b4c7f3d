// The sticker image editor's page: the eraser's width under zoom, the zoom's
// limits, the modes, an empty sticker refused and a caption saved alone,
// and a reset that brings the first picture back and keeps the caption.

#include "ui/navigator_test_window.h"

#include "support/fake_clock.h"
#include "support/test_support.h"
#include "ui/stickers/workshop/sticker_image_editor.h"

#include <QtCore/QBuffer>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QSlider>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

// Opens a StickerImageEditor as a page in a navigator window and works it with synthetic mouse and
// wheel events, then reads back its mode, message and scene. Positions are given in the 512-unit
// frame and mapped to canvas pixels just before they are sent. Loading, background removal and
// closing finish through the event loop, so the tests wait with processEventsUntil before they
// check. The value the page closes with arrives in an optional shared with the push, which stays
// empty while the editor is open.
QByteArray editorPng(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return bytes;
}

// A flat field with a blue square in the middle.
QByteArray squareOnField()
{
    // Fitted to the 512 frame the picture doubles in size, so the square from 96 to 159 covers
    // about 192 to 320 there, and the frame's corners show the flat field.
    QImage image(256, 256, QImage::Format_ARGB32);
    image.fill(QColor(240, 240, 240));
    for (int y = 96; y < 160; ++y)
        for (int x = 96; x < 160; ++x)
            image.setPixelColor(x, y, QColor(30, 60, 200));
    return editorPng(image);
}

class StickerImageEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = showNavigatorTestWindow(clock, QSize(420, 1200), QStringLiteral("light"));
        editor = new StickerImageEditor(squareOnField());
        // The lambda captures nothing and takes what it needs as parameters, since a coroutine
        // keeps copies of its parameters but not of the closure, which is gone after this
        // statement.
        spawnDetached([](Navigator *n, QWidget *page, std::shared_ptr<std::optional<QVariant>> result) -> QCoro::Task<> {
            auto push = n->push(page);
            *result = co_await std::move(push);
        }(window.navigator, editor, pushed));
        // Both conditions matter: the scene has no picture before loading ends, and frame
        // positions cannot be mapped onto a canvas that has no width yet. A fatal failure here
        // keeps the test body from running.
        ASSERT_TRUE(processEventsUntil([&] { return editor->pictureLoaded() && editor->canvas()->width() > 0; }));
    }
    // A missing button fails the test, but ASSERT_TRUE returns from this helper only, so the
    // calling test carries on.
    void click(const QString &name)
    {
        QAbstractButton *button = editor->button(name);
        ASSERT_TRUE(button);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    QPoint onCanvas(QPointF frame) { return editor->canvas()->fromFrame(frame).toPoint(); }
    // Eight moves lie between press and release, so a stroke gets points along its way: from (200,
    // 200) to (300, 220) each step is 12.5 by 2.5 frame units before rounding to pixels.
    void drag(QPointF from, QPointF to)
    {
        QWidget *canvas = editor->canvas();
        QTest::mousePress(canvas, Qt::LeftButton, {}, onCanvas(from));
        for (int step = 1; step <= 8; ++step)
            QTest::mouseMove(canvas, onCanvas(from + (to - from) * step / 8.0));
        QTest::mouseRelease(canvas, Qt::LeftButton, {}, onCanvas(to));
    }
    void zoom(int notches)
    {
        QWidget *canvas = editor->canvas();
        const QPoint at = onCanvas({256, 256});
        // One wheel notch is 120 in Qt's angle units; negative notches zoom out. Control is held,
        // and the event is aimed at the frame's centre.
        QWheelEvent wheel(at, canvas->mapToGlobal(at), {}, {0, 120 * notches}, Qt::NoButton, Qt::ControlModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(canvas, &wheel);
    }

    // Members are destroyed in reverse order, so the clock, declared before the window, outlives
    // it.
    FakeClock clock;
    // Shared with the push, which may end after the test when the window goes.
    std::shared_ptr<std::optional<QVariant>> pushed = std::make_shared<std::optional<QVariant>>();
    // Bound to the shared optional while the fixture is constructed, so pushed has to be declared
    // above it.
    std::optional<QVariant> &result = *pushed;
    NavigatorTestWindow window;
    StickerImageEditor *editor = nullptr;
};

TEST_F(StickerImageEditorTest, ZoomStopsAtItsLimitsAndTheEraserKeepsItsOnScreenWidth)
{
    zoom(40);
    EXPECT_DOUBLE_EQ(editor->scene().scale, StickerImageEditor::kMaxScale);
    // Twice as many notches as before, to get from the upper limit past the lower one.
    zoom(-80);
    EXPECT_DOUBLE_EQ(editor->scene().scale, StickerImageEditor::kMinScale);
    auto *slider = editor->findChild<QSlider *>(QStringLiteral("sticker_editor_scale"));
    ASSERT_TRUE(slider);
    // The slider counts in percent, so 200 means a scale of 2.
    slider->setValue(200);
    ASSERT_DOUBLE_EQ(editor->scene().scale, 2.0);
    click(QStringLiteral("sticker_editor_eraser"));
    EXPECT_EQ(editor->mode(), StickerImageEditor::Mode::eraser);
    drag({200, 200}, {300, 220});
    ASSERT_EQ(editor->scene().eraseStrokes.size(), 1);
    EXPECT_DOUBLE_EQ(editor->scene().eraseStrokes[0].width, 16) << "32 frame units on screen at scale 2";
    // More than two points shows that the moves were recorded, not just the ends of the drag.
    EXPECT_GT(editor->scene().eraseStrokes[0].points.size(), 2);
    click(QStringLiteral("sticker_editor_undo"));
    EXPECT_TRUE(editor->scene().eraseStrokes.isEmpty());
}

TEST_F(StickerImageEditorTest, EachModeChipSwitchesTheOthersOff)
{
    click(QStringLiteral("sticker_editor_eraser"));
    click(QStringLiteral("sticker_editor_pick"));
    EXPECT_EQ(editor->mode(), StickerImageEditor::Mode::pickBackground);
    EXPECT_EQ(editor->message(), QStringLiteral("Нажмите на фон, который хотите убрать."));
    EXPECT_FALSE(editor->button(QStringLiteral("sticker_editor_eraser"))->isChecked());
    // A second click on the active chip switches it off, which returns the editor to move mode and
    // takes the prompt away.
    click(QStringLiteral("sticker_editor_pick"));
    EXPECT_EQ(editor->mode(), StickerImageEditor::Mode::move);
    EXPECT_FALSE(editor->message());
    EXPECT_FALSE(editor->button(QStringLiteral("sticker_editor_text_move"))->isVisible()) << "no caption yet";
}

TEST_F(StickerImageEditorTest, AnEmptyStickerIsRefusedAndACaptionIsSavedAlone)
{
    // A stroke reaches 16 units to either side at scale 1, so the row at y = 8 clears down to 24
    // and the next, at 32, starts at 16. The last row lies at 512 and covers the lower edge.
    click(QStringLiteral("sticker_editor_eraser"));
    // Rows of strokes 32 wide, 24 apart: the whole frame is rubbed out (a
    // press at (0, 0) would be taken for the canvas's centre).
    for (int y = 8; y <= 512; y += 24)
        drag({2, double(y)}, {511, double(y)});
    click(QStringLiteral("sticker_editor_done"));
    // A refused Done must leave the page open, so the push has delivered nothing.
    ASSERT_FALSE(result);
    EXPECT_EQ(editor->message(), QStringLiteral("Стикер пуст. Верните изображение в кадр или отмените стирание."));
    EXPECT_FALSE(result);

    QTest::mouseClick(editor->captionField(), Qt::LeftButton);
    editor->captionField()->insert(QStringLiteral("Мяу"));
    click(QStringLiteral("sticker_editor_done"));
    ASSERT_TRUE(processEventsUntil([&] { return result.has_value(); }));
    const QImage saved = QImage::fromData(result->toByteArray());
    ASSERT_EQ(saved.size(), QSize(512, 512));
    EXPECT_EQ(qAlpha(saved.pixel(256, 256)), 0) << "the picture stays erased";
    bool captionShown = false;
    // The caption's block ends 20 units above the lower edge, at 492, so its letters are looked
    // for in the rows just above that. The picture is erased, so any visible pixel here belongs to
    // the caption.
    for (int x = 0; x < 512 && !captionShown; ++x)
        for (int y = 440; y < 492 && !captionShown; ++y)
            captionShown = qAlpha(saved.pixel(x, y)) != 0;
    EXPECT_TRUE(captionShown);
}

TEST_F(StickerImageEditorTest, ResetAfterARemovalBringsThePictureBackAndKeepsTheCaption)
{
    QTest::mouseClick(editor->captionField(), Qt::LeftButton);
    editor->captionField()->insert(QStringLiteral("Мяу"));
    // QImage shares its pixels until one copy is changed, so this copy keeps the first picture
    // whatever the editor does to its own.
    const QImage first = editor->scene().image;
    click(QStringLiteral("sticker_editor_remove_background"));
    ASSERT_TRUE(processEventsUntil([&] { return !editor->busy(); }));
    // A removal that changes nothing leaves a message, so its absence shows that something was
    // cleared.
    ASSERT_FALSE(editor->message()) << editor->message().value_or(QString()).toStdString();
    EXPECT_EQ(qAlpha(editor->scene().image.pixel(5, 5)), 0) << "the flat field is gone";
    // Moves the scale away from 1, so that the check after the reset has something to prove.
    zoom(3);
    click(QStringLiteral("sticker_editor_reset"));
    ASSERT_TRUE(processEventsUntil([&] { return qAlpha(editor->scene().image.pixel(5, 5)) == 255; }));
    EXPECT_EQ(editor->scene().image, first);
    EXPECT_DOUBLE_EQ(editor->scene().scale, 1.0);
    EXPECT_EQ(editor->scene().caption, QStringLiteral("Мяу"));
}

TEST_F(StickerImageEditorTest, ATapOnAHalfClearPlaceChangesNothing)
{
    QImage image(64, 64, QImage::Format_ARGB32);
    // Alpha 120 is under the 200 that a sample needs, so the tap finds no usable colour.
    image.fill(QColor(30, 60, 200, 120));
    auto *thin = new StickerImageEditor(editorPng(image));
    spawnDetached(withoutResult(window.navigator->push(thin)));
    ASSERT_TRUE(processEventsUntil([&] { return thin->pictureLoaded() && thin->canvas()->width() > 0; }));
    // The click helper looks in the fixture's first editor, so this second page's button is
    // pressed directly.
    QTest::mouseClick(thin->button(QStringLiteral("sticker_editor_pick")), Qt::LeftButton);
    QTest::mouseClick(thin->canvas(), Qt::LeftButton, {}, thin->canvas()->fromFrame({256, 256}).toPoint());
    // Pick mode shows a prompt of its own, so a message alone does not mean the removal has ended;
    // busy() has to be false as well.
    ASSERT_TRUE(processEventsUntil([&] { return !thin->busy() && thin->message().has_value(); }));
    EXPECT_EQ(thin->message(), QStringLiteral("Фон не изменился. Выберите его цвет на изображении."));
    // The tap uses up pick mode even when the picture stays as it was.
    EXPECT_EQ(thin->mode(), StickerImageEditor::Mode::move);
}

} // namespace
} // namespace velmina::testing
