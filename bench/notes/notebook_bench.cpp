// A notebook of 5,000 entries, as years of notes make one. Saving one more
// note must not hold the window: the book is encoded and written on a
// worker, the UI thread only copies the map of shared entries and hands it
// over; the budget is 2 ms of the UI thread's own CPU time, from the save
// until the write and the copy attempt it starts have ended (manual time;
// "wall_ms" is how long that took). And the top level of that book, opened
// in a window, is laid out and painted within 50 ms. A note of a million
// characters with 1,000 marks opened in the editor, read and edited, until
// its first frame: no budget is held yet (792-854 ms at -Og, pinned, load
// average 14-20; 1.25 s in the issue).
//
// Measured here (15 cores shared with other builds, -O2, pinned, median of
// three, load average 8-10): the save 1.1 ms of the UI thread (3.7 ms while
// it copied the map three times, freed the old one and listed the asset
// keys itself), the top level 38 ms at both 400 and 1200 wide (158 / 180 ms
// while every folder card was made at once and the list laid out twice).
//
// Build with -O2 and -DVELMINA_BUILD_BENCH=ON.

#include "support/fake_clock.h"
#include "support/loop_wait.h"
#include "support/signed_in_account.h"

#include "platform/media_recording.h"

#include "state/notebook/notebook_state.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "ui/layout/navigator.h"
#include "ui/notebook/note_text_field.h"
#include "ui/notebook/notebook_editor.h"
#include "ui/notebook/notebook_screen.h"
#include "ui/widgets/search_field.h"
#include "utils/atomic_file.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QThreadPool>
#include <QtGui/QImage>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtGui/QTextDocument>
#include <QtWidgets/QVBoxLayout>
#include <benchmark/benchmark.h>

#include <ctime>
#include <functional>

using namespace velmina;

namespace {

constexpr int kEntries = 5'000;

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The account's book on disk before the store reads it: a folder for every
// fiftieth entry, the rest notes of a few lines, a tenth of them in folders.
struct Notebook : bench::SignedInAccount {
    NotebookStore &store = state->notebook().storeFor(bench::kMe);

    explicit Notebook(int entries = kEntries, std::size_t textBytes = 400)
    {
        NotebookEntries book;
        std::vector<QString> folders;
        std::string text;
        while (text.size() < textBytes)
            text += "Купить молоко, позвонить маме, дописать отчёт к пятнице. ";
        for (int i = 0; i < entries; ++i) {
            const bool folder = i % 50 == 0;
            std::optional<QString> parent;
            if (!folder && i % 10 == 0 && !folders.empty())
                parent = folders[std::size_t(i) % folders.size()];
            Json entry = notebookEntryMap(newNotebookId(), 1'767'000'000'000 + i,
                                          {.folder = folder, .parent = parent, .text = folder ? QString() : QString::fromStdString(text),
                                           .title = QStringLiteral("Запись %1").arg(i)});
            if (folder)
                folders.push_back(QString::fromStdString(entry["id"].get<std::string>()));
            book.put(std::move(entry));
        }
        QDir().mkpath(store.directory());
        if (writeFileSynced(QDir(store.directory()).filePath(QStringLiteral("book.json")),
                            encodeNotebookBook(book, store.owner())))
            throw std::runtime_error("the book was not written");
        bench::spin(store.ready());
        if (store.entries().size() != std::size_t(entries))
            throw std::runtime_error("the book was not read");
        settle();
    }
    // What a write left running (its copy attempt) ends first.
    void settle()
    {
        while (store.copyBusy())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
    }
};

void BM_SaveANoteIntoABookOf5000Entries(benchmark::State &run)
{
    Notebook notebook;
    NotebookStore &store = notebook.store;
    double wallTotal = 0;
    int n = 0;
    for (auto _ : run) {
        Json note = notebookEntryMap(newNotebookId(), 1'768'000'000'000 + n,
                                     {.text = QStringLiteral("Ещё одна заметка %1").arg(n), .title = QStringLiteral("Новая")});
        ++n;
        // Waits without spinning, so that the thread's CPU time is only what
        // the save itself asks of it.
        QEventLoop loop;
        bool saved = false;
        const QMetaObject::Connection told = QObject::connect(&store, &NotebookStore::changed, &loop, [&] {
            if (saved && !store.copyBusy())
                loop.quit();
        });
        QElapsedTimer wall;
        wall.start();
        const double before = threadCpuSeconds();
        spawnDetached([](QCoro::Task<> saving, bool &done, NotebookStore &s, QEventLoop &l) -> QCoro::Task<> {
            co_await std::move(saving);
            done = true;
            if (!s.copyBusy())
                l.quit();
        }(store.saveEntry(std::move(note)), saved, store, loop));
        if (!saved || store.copyBusy())
            loop.exec();
        run.SetIterationTime(threadCpuSeconds() - before);
        wallTotal += double(wall.nsecsElapsed()) * 1e-9;
        QObject::disconnect(told);
    }
    run.counters["wall_ms"] = benchmark::Counter(wallTotal * 1e3 / double(run.iterations()));
    run.counters["entries"] = double(store.entries().size());
}
BENCHMARK(BM_SaveANoteIntoABookOf5000Entries)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// A voice note of 75 seconds saved: the recorder's stop, from the press
// until the file is written, as the note's sheet awaits it. The UI thread's
// own CPU time (manual time; the budget 10 ms) while the tone of the
// generated microphone is encoded (AAC) on a worker; "wall_ms" is how long
// the stop took, "longest_turn_ms" the loop's longest pause meanwhile.
// Measured here (-O2, `taskset -c 10`, worker and loop on that one core,
// load average 16-18, the median of three): 5.06 ms of the UI thread, most
// of it the 1 ms probe's own wakes over the 355 ms the worker took; the
// longest pause 4.8 ms. Before, the tone was encoded in the stop itself:
// 341 ms of the UI thread in the press's one turn (the probe never fired).
// What the system's recorder's stop costs is not measured: Qt has no
// microphone on these machines.
void BM_StopAVoiceNoteOf75Seconds(benchmark::State &run)
{
    testing::FakeClock clock;
    const std::unique_ptr<RecordingDevices> devices = createGeneratedRecordingDevices(clock);
    QTemporaryDir folder;
    double wallTotal = 0;
    double longest = 0;
    int n = 0;
    for (auto _ : run) {
        run.PauseTiming();
        const std::unique_ptr<AudioRecorder> recorder = devices->createAudioRecorder();
        const QString path = folder.filePath(QStringLiteral("voice_%1.m4a").arg(n++));
        bench::waitInLoop([](AudioRecorder &r, QString to) -> QCoro::Task<bool> {
            co_await r.start({.encoder = AudioEncoder::aacLc, .bitRate = 64'000}, to);
            co_return true;
        }(*recorder, path));
        clock.advance(std::chrono::seconds(75));
        QElapsedTimer wall;
        wall.start();
        const double before = threadCpuSeconds();
        run.ResumeTiming();
        const std::optional<QString> written = bench::waitInLoop(recorder->stop(), &longest);
        run.SetIterationTime(threadCpuSeconds() - before);
        wallTotal += double(wall.nsecsElapsed()) * 1e-9;
        if (!written || QFileInfo(*written).size() <= 0)
            throw std::runtime_error("the voice note was not written");
        recorder->release();
        QFile::remove(*written);
    }
    run.counters["wall_ms"] = benchmark::Counter(wallTotal * 1e3 / double(run.iterations()));
    run.counters["longest_turn_ms"] = longest;
}
BENCHMARK(BM_StopAVoiceNoteOf75Seconds)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// A window of the app's look holding a navigator, as the notebook opens in.
struct NotebookWindow {
    QWidget root;
    Navigator *navigator = new Navigator;

    explicit NotebookWindow(int width)
    {
        new MediaSettings(&root);
        new ThemeController(&root);
        auto *box = new QVBoxLayout(&root);
        box->setContentsMargins(0, 0, 0, 0);
        box->addWidget(navigator);
        root.resize(width, 800);
        root.show();
        QCoreApplication::processEvents();
    }

    // Each iteration: the page `make` gives pushed, laid out once `ready`
    // says so and its first frame painted; then taken off again, untimed.
    void openAndPaint(benchmark::State &run, const std::function<QWidget *()> &make,
                      const std::function<bool(QWidget *)> &ready = {})
    {
        QImage frame(root.size(), QImage::Format_ARGB32_Premultiplied);
        for (auto _ : run) {
            QWidget *page = make();
            spawnDetached(withoutResult(navigator->push(page)));
            while (ready && !ready(page))
                QCoreApplication::processEvents();
            navigator->finishTransition();
            QCoreApplication::processEvents();
            QPainter painter(&frame);
            root.render(&painter);
            painter.end();
            benchmark::DoNotOptimize(frame.constBits());
            run.PauseTiming();
            navigator->pop();
            navigator->finishTransition();
            QCoreApplication::processEvents();
            run.ResumeTiming();
        }
    }
};

// range(0): the window's width. One iteration opens the top level over the
// loaded book and paints its first frame.
void BM_OpenAndPaintTheTopLevelOf5000Entries(benchmark::State &run)
{
    Notebook notebook;
    NotebookWindow window(int(run.range(0)));
    window.openAndPaint(
        run, [&]() -> QWidget * { return new NotebookScreen({.state = *notebook.state, .store = notebook.store}); },
        [](QWidget *page) { return static_cast<NotebookScreen *>(page)->isReady(); });
    run.counters["entries"] = kEntries;
}
BENCHMARK(BM_OpenAndPaintTheTopLevelOf5000Entries)->Arg(400)->Arg(1200)->Unit(benchmark::kMillisecond);

// A key typed in the notebook's search over 3,000 notes of 10 KB: the UI
// thread's own CPU time of the key's turn (manual time; the budget 8 ms),
// the search itself reading every note on a worker; "wall_ms" is how long
// until the results were laid out.
void BM_SearchKeyOver3000NotesOf10KB(benchmark::State &run)
{
    Notebook notebook(3'000, 10'000);
    NotebookWindow window(400);
    Navigator *navigator = window.navigator;
    auto *screen = new NotebookScreen({.state = *notebook.state, .store = notebook.store});
    spawnDetached(withoutResult(navigator->push(screen)));
    while (!screen->isReady())
        QCoreApplication::processEvents();
    navigator->finishTransition();
    QCoreApplication::processEvents();
    double wall = 0;
    int keys = 0;
    for (auto _ : run) {
        // "отчёт" and back to "отчё": every key a search of the whole book.
        const QString key = keys % 2 == 0 ? QStringLiteral("т") : QString();
        QElapsedTimer elapsed;
        elapsed.start();
        const double cpu = threadCpuSeconds();
        if (keys == 0) {
            screen->searchField()->setText(QStringLiteral("отчё"));
        } else if (key.isEmpty()) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
            QCoreApplication::sendEvent(screen->searchField(), &press);
        } else {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, key);
            QCoreApplication::sendEvent(screen->searchField(), &press);
        }
        run.SetIterationTime(threadCpuSeconds() - cpu);
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        wall += double(elapsed.nsecsElapsed()) / 1e6;
        ++keys;
    }
    run.counters["wall_ms"] = wall / std::max(1, keys);
}
BENCHMARK(BM_SearchKeyOver3000NotesOf10KB)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// A note of 1,000,000 characters in lines of three sentences with 1,000
// marks spread over it, opened from its row as a tap opens it (to be read)
// and as "Редактировать" leaves it (edited), until its first frame with the
// text is painted. range(0): the window's width; range(1): 1 to open it
// edited; range(2): 1 for the worst-case account's note instead, one
// paragraph of 524,288 characters (1 MB) with its 1,000 marks.
void BM_OpenANoteOf1000000CharactersAnd1000Marks(benchmark::State &run)
{
    // The book's first entry is a folder; the second is the note.
    Notebook notebook(2, 0);
    Json entry;
    for (const NotebookEntries::Entry &one : notebook.store.entries().values())
        if (!readFlag(*one, {"folder"}))
            entry = *one;
    const bool oneParagraph = run.range(2) == 1;
    const int length = oneParagraph ? 512 * 1024 : 1'000'000;
    QString text;
    for (int line = 0; text.size() < length; ++line)
        text += QStringLiteral("Купить молоко, позвонить маме, дописать отчёт к пятнице. ") +
                (line % 3 == 2 && !oneParagraph ? QStringLiteral("\n") : QString());
    text.truncate(length);
    const char *kinds[] = {"bold", "italic", "underline", "highlight"};
    Json marks = Json::array();
    for (int i = 0; i < 1000; ++i) {
        const int start = i * (length / 1003);
        marks.push_back({{"s", start}, {"e", start + 4 + i % 12}, {"k", kinds[i % 4]},
                         {"v", i % 4 == 3 ? qint64(0xFFFFEB3B) : qint64(1)}});
    }
    entry["text"] = text.toStdString();
    entry["marks"] = std::move(marks);
    bench::spin(withoutResult(notebook.store.saveEntry(entry)));
    notebook.settle();
    const Json stored = *notebook.store.entry(notebookEntryId(entry));
    NotebookWindow window(int(run.range(0)));
    SystemClock clock;
    const bool editing = run.range(1) == 1;
    // A text this long comes into its field on the turn after the page
    // shows: the frame timed is the first with the text in it.
    window.openAndPaint(
        run,
        [&]() -> QWidget * { return new NotebookEditor({.store = notebook.store, .entry = stored, .editing = editing, .clock = clock}); },
        [editing](QWidget *page) {
            auto *editor = static_cast<NotebookEditor *>(page);
            const NoteTextField *field =
                editing ? editor->bodyField() : editor->findChild<NoteTextField *>(QStringLiteral("notebook-editor-body"));
            return field->document()->characterCount() > 1;
        });
}
BENCHMARK(BM_OpenANoteOf1000000CharactersAnd1000Marks)
    ->Args({400, 0, 0})
    ->Args({1200, 0, 0})
    ->Args({1200, 1, 0})
    ->Args({1200, 0, 1})
    ->Args({1200, 1, 1})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace
