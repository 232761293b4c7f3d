// One frame of a reaction's burst (rings, glow and its 76 particles in one
// atlas call) paints within 1 ms.
//
// What one bubble costs: deriving its facts, laying it out (the text with
// its time), laying out a stored message's row as the chat page does, and
// painting the laid-out row. A screen of 30 photo rows (single photos,
// albums and the upload overlay) paints within 8 ms once their pictures
// are in memory. A screen of 30 voice notes (one of them playing) and 20
// video tiles with their posters in memory paints within 8 ms as well. A
// scrolled frame of 20 playing emoji-only rows paints within 4 ms. A photo
// row whose caption is 200,000 characters lays out, at each delivery,
// within 8 ms: no more of the caption than its bound.

#include "models/animated_emoji.h"
#include "models/message.h"
#include "ui/bubbles/bubble_layouter.h"
#include "ui/bubbles/bubble_row_renderer.h"
#include "ui/bubbles/reaction_burst.h"
#include "ui/bubbles/video_poster_source.h"
#include "ui/widgets/animated_emoji.h"
#include "utils/async.h"
#include <QtCore/QBuffer>
#include <QtCore/QCoreApplication>
#include "ui/widgets/picture_source.h"
#include "utils/clock.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <benchmark/benchmark.h>
#include <map>

static void loadAppResources() { Q_INIT_RESOURCE(app); }

using namespace velmina;

namespace {

MessagePtr sampleMessage()
{
    static const SystemClock clock;
    // BENCH_TEXT replaces the sample (an emoji costs most: its colour
    // bitmap is read while shaping and scaled while drawing).
    static const std::string text = qEnvironmentVariable("BENCH_TEXT").toStdString();
    static const char *content = !text.empty() ? text.c_str()
        : "Смотри: **жирный**, _курсив_ и `код`, ссылка https://example.org/page и ||спойлер|| 👍";
    return Message::fromJson(Json{{"_id", "m1"},
                                  {"type", "text"},
                                  {"content", content},
                                  {"sender", Json{{"_id", "u2"}}},
                                  {"createdAt", "2026-03-01T10:00:00.000Z"}},
                             clock);
}

void BM_DeriveFacts(benchmark::State &run)
{
    const BubbleInputs inputs{.message = sampleMessage(), .chatType = QStringLiteral("group")};
    const BubbleEnvironment environment;
    for (auto _ : run)
        benchmark::DoNotOptimize(BubbleFacts::derive(inputs, environment).textInlineMeta);
}
BENCHMARK(BM_DeriveFacts)->Unit(benchmark::kMicrosecond);

void BM_LayoutTextBubble(benchmark::State &run)
{
    const BubbleInputs inputs{.message = sampleMessage(), .chatType = QStringLiteral("group")};
    const BubbleEnvironment environment;
    const BubbleLayoutOptions options{double(run.range(0)), 1.0, QFont(QStringLiteral("DejaVu Sans"))};
    for (auto _ : run)
        benchmark::DoNotOptimize(BubbleLayouter::layout(inputs, environment, options)->height);
}
BENCHMARK(BM_LayoutTextBubble)->Arg(400)->Arg(900)->Unit(benchmark::kMicrosecond);

// The chat page's road: the row holds the shared record; every pass is a
// new revision of it, so each one lays the row out afresh.
void BM_LayoutStoredRow(benchmark::State &run)
{
    BubbleRow row;
    row.inputs.message = sampleMessage();
    row.inputs.chatType = QStringLiteral("group");
    BubbleRowRenderer renderer;
    renderer.setEnvironment({}, QFont(QStringLiteral("DejaVu Sans")));
    renderer.setRows({row});
    const int width = static_cast<int>(run.range(0));
    quint64 revision = 0;
    for (auto _ : run)
        benchmark::DoNotOptimize(renderer.layoutAt(0, {QStringLiteral("m1"), ++revision}, width)->height);
}
BENCHMARK(BM_LayoutStoredRow)->Arg(400)->Arg(900)->Unit(benchmark::kMicrosecond);

// A photo whose caption the server holds at 200,000 characters (Arg 0) or
// at the 2,000 a caption is sent with (Arg 1), words with a link now and
// then: each pass is a delivery of its row, a record made afresh (a copy
// starts with no parsed text), so its caption is parsed, scanned for links
// and laid out again.
void BM_LayoutLongCaptionRow(benchmark::State &run)
{
    static const SystemClock clock;
    const qsizetype length = run.range(0) == 0 ? 200000 : 2000;
    QString caption;
    while (caption.size() < length)
        caption += QStringLiteral("подпись к большому снимку, https://example.org/photo и ещё слова ");
    caption.truncate(length);
    const MessagePtr base = Message::fromJson(Json{{"_id", "m1"},
                                                   {"type", "image"},
                                                   {"fileUrl", "/uploads/photo.jpg"},
                                                   {"width", 8000},
                                                   {"height", 6000},
                                                   {"content", caption.toStdString()},
                                                   {"sender", Json{{"_id", "u2"}}},
                                                   {"createdAt", "2026-03-01T10:00:00.000Z"}},
                                              clock);
    const BubbleLayoutOptions options{400, 1.0, QFont(QStringLiteral("DejaVu Sans"))};
    for (auto _ : run) {
        const BubbleInputs inputs{.message = Message::make(Message(*base)), .chatType = QStringLiteral("group")};
        benchmark::DoNotOptimize(BubbleLayouter::layout(inputs, {}, options)->height);
    }
}
BENCHMARK(BM_LayoutLongCaptionRow)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PaintLaidOutBubble(benchmark::State &run)
{
    const auto layout = BubbleLayouter::layout({.message = sampleMessage(), .chatType = QStringLiteral("group")}, {},
                                               {900, 1.0, QFont(QStringLiteral("DejaVu Sans"))});
    QImage frame(900, static_cast<int>(layout->height) + 8, QImage::Format_ARGB32_Premultiplied);
    const BubbleRowState state;
    for (auto _ : run) {
        QPainter painter(&frame);
        BubblePainter::paint(painter, *layout, QPointF(0, 0), state);
    }
}
BENCHMARK(BM_PaintLaidOutBubble)->Unit(benchmark::kMicrosecond);

// Pictures already decoded at the width they are shown at, as the memory
// cache holds them.
class ReadyPictures final : public PictureSource {
public:
    QImage picture(const QString &, int pixels) override
    {
        QImage &image = m_byWidth[pixels];
        if (image.isNull()) {
            image = QImage(pixels, pixels * 3 / 4, QImage::Format_RGB32);
            image.fill(QColor(90, 140, 200));
        }
        return image;
    }

private:
    std::map<int, QImage> m_byWidth;
};

// 30 rows: photos, albums of four and photos under their upload overlay,
// laid out once and painted as one frame of the list.
void BM_PaintThirtyPhotoRows(benchmark::State &run)
{
    static const SystemClock clock;
    std::vector<std::shared_ptr<BubbleRowLayout>> layouts;
    double height = 0;
    for (int i = 0; i < 30; ++i) {
        BubbleInputs inputs{.isMine = i % 2 == 0, .chatType = QStringLiteral("private")};
        const auto picture = [&](int n) {
            return Message::fromJson(Json{{"_id", "p" + std::to_string(i) + "_" + std::to_string(n)},
                                          {"type", "image"},
                                          {"fileUrl", "/uploads/p" + std::to_string(i) + "_" + std::to_string(n) + ".jpg"},
                                          {"mediaWidth", 1600},
                                          {"mediaHeight", 1200},
                                          {"sender", Json{{"_id", i % 2 == 0 ? "me" : "u2"}}},
                                          {"createdAt", "2026-03-01T10:00:00.000Z"}},
                                     clock);
        };
        inputs.message = picture(0);
        const int kind = i % 3;
        if (kind == 1)
            for (int n = 0; n < 4; ++n)
                inputs.album.push_back(n == 0 ? inputs.message : picture(n));
        if (kind == 2 && inputs.isMine)
            inputs.uploadEntry = std::make_shared<const Json>(Json{{"status", "uploading"}, {"progress", 0.4}});
        layouts.push_back(BubbleLayouter::layout(inputs, {}, {400, 1.0, QFont(QStringLiteral("DejaVu Sans"))}));
        height += layouts.back()->height + 4;
    }
    ReadyPictures pictures;
    QImage frame(400, static_cast<int>(height) + 8, QImage::Format_ARGB32_Premultiplied);
    const BubbleRowState state;
    for (auto _ : run) {
        QPainter painter(&frame);
        double y = 0;
        for (const auto &layout : layouts) {
            BubblePainter::paint(painter, *layout, QPointF(0, y), state, &pictures);
            y += layout->height + 4;
        }
    }
}
BENCHMARK(BM_PaintThirtyPhotoRows)->Unit(benchmark::kMillisecond);

// The app-wide player with one note playing half-way.
class OneNotePlaying final : public VoicePlayback {
public:
    VoiceItemState itemState(const QString &id) const override
    {
        return id == QLatin1String("v0") ? VoiceItemState{true, true, false, 21'000, 42'000} : VoiceItemState{};
    }
    int speedIndex() const override { return 2; }
    QCoro::Task<std::optional<QString>> playItem(BubbleVoiceItem) override { co_return std::nullopt; }
    void seek(qint64) override {}
    void cycleSpeed() override {}
};

// 30 voice notes and 20 video tiles, laid out once and painted as one frame.
void BM_PaintVoiceAndVideoRows(benchmark::State &run)
{
    static SystemClock clock;
    QImage posterImage(720, 405, QImage::Format_RGB32);
    posterImage.fill(QColor(60, 90, 120));
    QByteArray posterBytes;
    QBuffer buffer(&posterBytes);
    buffer.open(QIODevice::WriteOnly);
    posterImage.save(&buffer, "JPG", 82);
    VideoPosterSource posters(
        clock,
        [posterBytes](MediaThumbnailRequest, std::function<bool()>) -> QCoro::Task<std::optional<MediaThumbnail>> {
            co_return MediaThumbnail{posterBytes, 720, 405, 65'000};
        },
        {.context = [] { return MediaUrlContext{"https://velmina.test", "https://velmina.test", {}}; }, .isOwnFile = {}});
    std::vector<std::shared_ptr<BubbleRowLayout>> layouts;
    double height = 0;
    for (int i = 0; i < 50; ++i) {
        const bool voice = i < 30;
        const std::string id = (voice ? "v" : "c") + std::to_string(i);
        Json message{{"_id", id},
                     {"sender", Json{{"_id", i % 2 == 0 ? "me" : "u2"}}},
                     {"createdAt", "2026-03-01T10:00:00.000Z"}};
        if (voice) {
            message["type"] = "voice";
            message["fileUrl"] = "/uploads/" + id + ".ogg";
            message["duration"] = "0:42";
            Json wave = Json::array();
            for (int n = 0; n < 64; ++n)
                wave.push_back((n * 37 % 100) / 100.0);
            message["waveform"] = wave;
        } else {
            message["type"] = "video";
            message["fileUrl"] = "https://velmina.test/uploads/" + id + ".mp4";
            message["size"] = 5'242'880;
            (void)posters.poster(QString::fromStdString("https://velmina.test/uploads/" + id + ".mp4"), {});
        }
        const BubbleInputs inputs{.message = Message::fromJson(message, clock),
                                  .isMine = i % 2 == 0,
                                  .chatType = QStringLiteral("private")};
        BubbleLayoutOptions options{400, 1.0, QFont(QStringLiteral("DejaVu Sans"))};
        options.posters = &posters;
        layouts.push_back(BubbleLayouter::layout(inputs, {}, options));
        height += layouts.back()->height + 4;
    }
    OneNotePlaying playback;
    if (!posters.known(QStringLiteral("https://velmina.test/uploads/c30.mp4")))
        run.SkipWithError("the posters did not load");
    QImage frame(400, static_cast<int>(height) + 8, QImage::Format_ARGB32_Premultiplied);
    const BubbleRowState state;
    for (auto _ : run) {
        QPainter painter(&frame);
        double y = 0;
        int n = 0;
        for (const auto &layout : layouts) {
            const bool voiceRow = n++ < 30;
            if ((run.range(0) == 1 && !voiceRow) || (run.range(0) == 2 && voiceRow))
                continue;
            BubblePainter::paint(painter, *layout, QPointF(0, y), state, nullptr, nullptr, std::nullopt,
                                 {&playback, &posters, QString()});
            y += layout->height + 4;
        }
    }
}
BENCHMARK(BM_PaintVoiceAndVideoRows)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace

namespace {

void BM_ReactionBurstFrame(benchmark::State &run)
{
    SystemClock clock;
    ReactionBurst burst(QStringLiteral("🎉"), false, false, QPointF(), clock, nullptr);
    burst.resize(400, 400);
    QImage target(400, 400, QImage::Format_ARGB32_Premultiplied);
    double progress = 0.2;
    for (auto _ : run) {
        target.fill(Qt::transparent);
        QPainter painter(&target);
        burst.paintFrame(painter, progress);
        progress = progress >= 0.8 ? 0.2 : progress + 0.01;
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(BM_ReactionBurstFrame)->Unit(benchmark::kMicrosecond);

} // namespace

// A scrolled frame of 20 emoji-only rows, every emoji playing, with their
// frames rendered: the rows and the players paint within 4 ms.
void BM_PaintTwentyPlayingEmojiRows(benchmark::State &run)
{
    loadAppResources();
    static SystemClock clock;
    AnimatedEmojiLibrary library;
    AnimatedEmojiTicker ticker(clock, [] { return 60; });
    const QString thumb = QStringLiteral("👍");
    const QString asset = *animatedEmojiAssetFor(thumb);
    library.load(asset);
    while (library.load(asset) == AnimatedEmojiLibrary::Load::loading)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // Every frame of the file rendered at the square's size, as after its
    // first cycle.
    const QSize pixels(104, 104);
    for (int frame = 0; frame < 30; ++frame) {
        bool ready = false;
        const auto connection =
            QObject::connect(&library, &AnimatedEmojiLibrary::frameReady, [&ready] { ready = true; });
        library.frame(asset, frame / 29.0, pixels);
        while (!ready)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QObject::disconnect(connection);
    }
    std::vector<std::shared_ptr<BubbleRowLayout>> layouts;
    std::vector<std::unique_ptr<AnimatedEmojiMessage>> players;
    double height = 0;
    for (int i = 0; i < 20; ++i) {
        BubbleInputs inputs{.isMine = i % 2 == 0, .chatType = QStringLiteral("private")};
        inputs.message = Message::fromJson(Json{{"_id", "e" + std::to_string(i)},
                                                {"type", "text"},
                                                {"content", thumb.toStdString()},
                                                {"sender", Json{{"_id", i % 2 == 0 ? "me" : "u2"}}},
                                                {"createdAt", "2026-03-01T10:00:00.000Z"}},
                                           clock);
        layouts.push_back(BubbleLayouter::layout(inputs, {}, {400, 1.0, QFont(QStringLiteral("DejaVu Sans"))}));
        height += layouts.back()->height + 4;
        players.push_back(std::make_unique<AnimatedEmojiMessage>(AnimatedEmojiServices{&library, &ticker}, thumb,
                                                                 kAnimatedEmojiSide, true));
    }
    QImage frame(400, static_cast<int>(height) + 8, QImage::Format_ARGB32_Premultiplied);
    const BubbleRowState state;
    for (auto _ : run) {
        QPainter painter(&frame);
        double y = 0;
        for (std::size_t i = 0; i < layouts.size(); ++i) {
            BubblePainter::paint(painter, *layouts[i], QPointF(0, y), state, nullptr);
            players[i]->paint(painter, layouts[i]->media.translated(0, y));
            y += layouts[i]->height + 4;
        }
    }
}
BENCHMARK(BM_PaintTwentyPlayingEmojiRows)->Unit(benchmark::kMillisecond);
