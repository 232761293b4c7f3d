// A profile's QR card taken as the picture that is saved or shared: the
// card drawn at three pixels to one, which stays on the UI thread (the
// budget: 25 ms, half the UI thread's 50), and the PNG made of it, which a
// worker does (the budget: 100 ms, the time a person waits after a press).

#include "support/loop_wait.h"

#include "models/user.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "ui/widgets/profile_qr.h"

#include <QtWidgets/QVBoxLayout>
#include <benchmark/benchmark.h>

using namespace velmina;

namespace {

struct Card {
    QWidget root;
    ProfileQrCard *card = nullptr;
    explicit Card(bool rounded)
    {
        new MediaSettings(&root);
        new ThemeController(&root);
        auto user = std::make_shared<User>();
        user->id = QStringLiteral("anna");
        user->username = QStringLiteral("Анна Смирнова");
        user->numericId = 1042;
        user->handle = QStringLiteral("anna");
        auto *box = new QVBoxLayout(&root);
        card = new ProfileQrCard(user, QColor(0x48, 0x69, 0x86), rounded);
        box->addWidget(card);
        root.resize(400, 560);
        root.show();
        QCoreApplication::processEvents();
    }
};

// range(0): 1 for the rounded modules.
void BM_ProfileQrCardPicture(benchmark::State &run)
{
    Card card(run.range(0) != 0);
    for (auto _ : run) {
        const QImage picture = profileQrPicture(card.card);
        benchmark::DoNotOptimize(picture.constBits());
    }
}
BENCHMARK(BM_ProfileQrCardPicture)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ProfileQrCardPng(benchmark::State &run)
{
    Card card(true);
    const QImage picture = profileQrPicture(card.card);
    double longestGapMs = 0;
    for (auto _ : run) {
        const QByteArray png = bench::waitInLoop(profileQrPng(picture), &longestGapMs);
        benchmark::DoNotOptimize(png.constData());
    }
    // The UI loop's longest pause while the worker wrote the picture.
    run.counters["loop_gap_ms"] = longestGapMs;
}
BENCHMARK(BM_ProfileQrCardPng)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
