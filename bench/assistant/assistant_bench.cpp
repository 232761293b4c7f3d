// One frame of the assistant's typed-in answer: the shown text of a 4,000
// character answer cut at its code points and that one row laid out again
// at the list's width, within 8 ms.

#include "models/message.h"
#include "ui/bubbles/assistant_answer_rules.h"
#include "ui/bubbles/bubble_layouter.h"
#include "utils/clock.h"

#include <benchmark/benchmark.h>

using namespace velmina;

namespace {

QString longAnswer()
{
    QString text;
    while (text.size() < 4000)
        text += QStringLiteral("Вот подробный ответ с примерами 👍 и пояснениями, разбитый на абзацы.\n");
    return text.left(4000);
}

void BM_TypewriterFrame(benchmark::State &run)
{
    static const SystemClock clock;
    const QString content = longAnswer();
    const Json base{{"_id", "a1"}, {"type", "text"}, {"sender", Json{{"_id", "ai"}}}, {"createdAt", "2026-03-01T10:00:00.000Z"}};
    const BubbleEnvironment environment;
    const BubbleLayoutOptions options{double(run.range(0)), 1.0, QFont(QStringLiteral("DejaVu Sans"))};
    qint64 frame = 0;
    for (auto _ : run) {
        // A frame 16 ms on: a different shown text each time, as on screen.
        const Duration at = std::chrono::milliseconds(16 * (frame++ % 90));
        Json json = base;
        json["content"] = typewriter::shownText(content, at).toStdString();
        const BubbleInputs inputs{.message = Message::fromJson(json, clock), .chatType = QStringLiteral("velmina_ai"),
                                  .isAssistantChat = true};
        benchmark::DoNotOptimize(BubbleLayouter::layout(inputs, environment, options)->height);
    }
}
BENCHMARK(BM_TypewriterFrame)->Arg(400)->Arg(900)->Unit(benchmark::kMillisecond);

} // namespace
