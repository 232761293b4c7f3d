// The note editor under the hands: a keystroke in a long note with many
// marks goes through the controller, which moves the marks, and the field,
// which lays them out again and repaints; and a full drawing is repainted
// while a stroke is drawn over it. Each must stay within half a frame
// (8 ms).
//
// Measured here (-O2, pinned to one core, median of three, load average
// 13): the keystroke 5.3 ms in lines of a few sentences and 20.7 ms in one
// line of 20,000 characters (Qt lays the whole paragraph out again at every
// key); the frame 0.093 ms (154-179 ms at -O1 while every stroke was drawn
// on every frame). A paragraph that long is now held in pieces, each laid
// out apart: on 2 January (late night, load average 27-31) one line of
// 20,000 characters 4.39 ms, of 200,000 3.09 ms, and the worst-case
// account's note, one line of 524,288, 3.37 ms. Figures and their budgets:
// docs/architecture.md.
//
// Build with -O2 and -DVELMINA_BUILD_BENCH=ON.

#include "ui/composer/note_text_controller.h"
#include "ui/notebook/note_text_field.h"
#include "ui/notebook/notebook_drawing.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QImage>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>

using namespace velmina;

namespace {

// Arg 0: lines of a few sentences, as notes are written; 1: one line of
// 20,000 characters without a break (a paragraph as long as the note).
void KeystrokeInANoteOf20000CharactersAnd1000Marks(benchmark::State &state)
{
    const bool oneLine = state.range(0) == 1;
    const int kLength = state.range(1) > 0 ? int(state.range(1)) : 20'000;
    const char *kinds[] = {"bold", "italic", "underline", "highlight"};
    Json marks = Json::array();
    for (int i = 0; i < 1000; ++i) {
        // Spread over the whole note (every 19 characters in the short one).
        const int start = (i * std::max(19, kLength / 1000)) % (kLength - 40);
        marks.push_back({{"s", start}, {"e", start + 4 + i % 12}, {"k", kinds[i % 4]},
                         {"v", i % 4 == 3 ? qint64(0xFFFFEB3B) : qint64(1)}});
    }
    QString text;
    for (int line = 0; text.size() < kLength; ++line)
        text += QStringLiteral("Купить молоко, позвонить маме, дописать отчёт к пятнице. ") +
                (line % 3 == 2 && !oneLine ? QStringLiteral("\n") : QString());
    text.truncate(kLength);
    NoteTextController note(text, marks);
    NoteTextField field(note, {});
    field.resize(680, 900);
    field.show();
    QCoreApplication::processEvents();
    QTextCursor caret = field.textCursor();
    caret.setPosition(kLength / 2);
    field.setTextCursor(caret);
    for (auto _ : state) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("ж"));
        QCoreApplication::sendEvent(&field, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QStringLiteral("ж"));
        QCoreApplication::sendEvent(&field, &release);
        field.viewport()->repaint();
    }
    if (note.text().size() <= kLength)
        state.SkipWithError("the keys did not reach the note");
}
BENCHMARK(KeystrokeInANoteOf20000CharactersAnd1000Marks)
    ->Args({0, 20'000})
    ->Args({1, 20'000})
    ->Args({0, 1'000'000})
    ->Args({1, 200'000})
    ->Args({1, 512 * 1024})
    ->Unit(benchmark::kMillisecond);

// 400 strokes of 30 points each (12,000 in all) at the size the sheet has
// in a window 1200 wide.
void RepaintOf400StrokesOf12000Points(benchmark::State &state)
{
    std::mt19937 random(7);
    std::uniform_real_distribution<double> step(-0.01, 0.01);
    std::uniform_real_distribution<double> start(0.1, 0.9);
    NotebookStrokes strokes;
    for (int s = 0; s < NotebookDrawingState::kMostStrokes; ++s) {
        std::vector<QPointF> points{{start(random), start(random)}};
        for (int p = 1; p < NotebookDrawingState::kMostPoints / NotebookDrawingState::kMostStrokes; ++p)
            points.emplace_back(std::clamp(points.back().x() + step(random), 0.0, 1.0),
                                std::clamp(points.back().y() + step(random), 0.0, 1.0));
        strokes.push_back(std::make_shared<NotebookStroke>(NotebookDrawingState::kPalette[s % 4], 1 + s % 16,
                                                           std::move(points)));
    }
    // A frame while the next stroke is drawn: the sheet as it stands and
    // the stroke under the pen (the stored strokes were laid down once, as
    // they were drawn).
    const QSize sheet(600, 800);
    QImage target(sheet, QImage::Format_ARGB32_Premultiplied);
    NotebookPaperPainter paper;
    const NotebookStroke pen(NotebookDrawingState::kPalette[1], 4, {{0.1, 0.1}, {0.2, 0.15}, {0.3, 0.3}});
    const auto frame = [&] {
        QPainter painter(&target);
        paper.paint(painter, QSizeF(sheet), 1.0, strokes, &pen, std::nullopt);
    };
    frame();
    for (auto _ : state) {
        frame();
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(RepaintOf400StrokesOf12000Points)->Unit(benchmark::kMillisecond);

} // namespace
