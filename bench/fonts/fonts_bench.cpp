// The fonts the Windows program carries, made the application's at its
// start: the 13 files its deploy folder holds (Manrope's seven weights, four
// Noto Sans and two DejaVu Sans faces, about 4.5 MB), taken here from the
// build machine's packages as the deploy step takes them.
//
// BM_ReadCarriedFonts is the files read into memory; BM_InstallCarriedFonts
// the faces handed to Qt's font database (which takes them on the GUI thread
// only) and named, and taken away again. Both run on the UI thread at the
// start. Budget: both within 30 ms, well inside the 100 ms of a turn. On 2 January
// (-O2, one core of a loaded machine, the files in the page cache; medians
// of three): the read 2.3 ms, the install 0.76 ms.
//
// Run it pinned to one core: `taskset -c 3 build-bench/bench/fonts/bench_fonts`.
// The figures are of this Linux machine's font database (fontconfig and
// FreeType); the Windows one registers each face with the system instead.

#include "theme/carried_fonts.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace velmina;

namespace {

// The deploy folder's fonts, copied to a folder of the bench's own.
class CarriedFolder {
public:
    CarriedFolder()
    {
        const QStringList files = QDir(QStringLiteral("/usr/share/fonts/truetype/manrope"))
                                      .entryList({QStringLiteral("Manrope-*.ttf")}, QDir::Files, QDir::Name);
        for (const QString &file : files)
            copy(QStringLiteral("/usr/share/fonts/truetype/manrope/") + file);
        for (const char *file : {"noto/NotoSans-Regular.ttf", "noto/NotoSans-Bold.ttf", "noto/NotoSans-Italic.ttf",
                                 "noto/NotoSans-BoldItalic.ttf", "dejavu/DejaVuSans.ttf", "dejavu/DejaVuSans-Bold.ttf"})
            copy(QStringLiteral("/usr/share/fonts/truetype/") + QLatin1String(file));
    }
    QString path() const { return m_folder.path(); }
    qint64 bytes() const { return m_bytes; }
    int files() const { return m_files; }

private:
    void copy(const QString &from)
    {
        if (QFile::copy(from, m_folder.filePath(QFileInfo(from).fileName()))) {
            m_bytes += QFileInfo(from).size();
            ++m_files;
        }
    }

    QTemporaryDir m_folder;
    qint64 m_bytes = 0;
    int m_files = 0;
};

const CarriedFolder &carriedFolder()
{
    static const CarriedFolder folder;
    return folder;
}

void BM_ReadCarriedFonts(benchmark::State &state)
{
    const CarriedFolder &folder = carriedFolder();
    if (folder.files() != 13)
        state.SkipWithError("the build machine lacks some of the carried fonts");
    for (auto _ : state) {
        const QList<QByteArray> faces = CarriedFonts::read(folder.path());
        benchmark::DoNotOptimize(faces.size());
    }
    state.SetBytesProcessed(state.iterations() * folder.bytes());
    state.counters["files"] = folder.files();
}
BENCHMARK(BM_ReadCarriedFonts)->Unit(benchmark::kMillisecond);

void BM_InstallCarriedFonts(benchmark::State &state)
{
    const CarriedFolder &folder = carriedFolder();
    if (folder.files() != 13)
        state.SkipWithError("the build machine lacks some of the carried fonts");
    // What was read, as the start leaves it before the install.
    const QList<QByteArray> faces = CarriedFonts::read(folder.path());
    for (auto _ : state) {
        state.PauseTiming();
        auto fonts = std::make_unique<CarriedFonts>(faces);
        state.ResumeTiming();
        fonts->install();
        benchmark::DoNotOptimize(fonts->fallbacks().size());
        state.PauseTiming();
        fonts.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_InstallCarriedFonts)->Unit(benchmark::kMillisecond);

} // namespace
