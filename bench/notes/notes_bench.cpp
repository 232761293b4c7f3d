// The formats a note's editor lays out are rebuilt on every keystroke: a
// long note with many style runs must stay well under a frame (5 ms).

#include "ui/composer/note_text_controller.h"

#include <benchmark/benchmark.h>

using namespace velmina;

namespace {

void NoteFormatsOfALongNote(benchmark::State &state)
{
    const int length = 20000;
    const int runs = int(state.range(0));
    const char *kinds[] = {"bold", "italic", "underline", "highlight"};
    Json marks = Json::array();
    for (int i = 0; i < runs; ++i) {
        const int start = (i * 37) % (length - 40);
        Json run = Json::object();
        run["s"] = start;
        run["e"] = start + 5 + i % 30;
        run["k"] = kinds[i % 4];
        run["v"] = i % 4 == 3 ? qint64(0xFFFFEB3B) : qint64(1);
        marks.push_back(std::move(run));
    }
    NoteTextController note(QString(length, QLatin1Char('x')), marks);
    note.setActiveMatch(NoteTextRange{100, 120});
    const NoteMatchColors match{QColor(0x33, 0x66, 0xFF), QColor(Qt::white)};
    for (auto _ : state) {
        auto formats = note.formats(match, true);
        benchmark::DoNotOptimize(formats);
    }
}
BENCHMARK(NoteFormatsOfALongNote)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace
