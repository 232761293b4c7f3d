#include "support/test_support.h"

#include "l10n/app_lang.h"
#include "support/ui_turn_watch.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtGui/QPaintDevice>
#include <QtGui/QPaintEngine>
#include <QtWidgets/QWidget>
#include <algorithm>
#include <climits>
#include <cstdlib>

namespace velmina::testing {

TempDir::TempDir()
    : m_dir(QDir::tempPath() + QStringLiteral("/velmina-test-XXXXXX"))
{
}

bool processEventsUntil(const std::function<bool()> &predicate, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // Sleeps until the next event instead of spinning: a spinning wait takes
    // a whole core from the app, the server and the other suites it waits
    // for, which on a small machine doubles what a suite costs. The tick
    // wakes it for what changes without an event here (a file, a process).
    // What the wait woke for, and all it set going, is then done before the
    // next look, as a caller expects of a wait that returns.
    QTimer tick;
    tick.start(5);
    const UiTurnWatch::TestLoop loop;
    while (!predicate()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

void runTask(QCoro::Task<> task, int timeoutMs)
{
    runTask([](QCoro::Task<> task) -> QCoro::Task<bool> {
        co_await std::move(task);
        co_return true;
    }(std::move(task)), timeoutMs);
}

int largestColourStep(const QImage &a, const QImage &b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return largest;
}

QString saveScreenshot(QWidget *widget, const QString &name) { return saveScreenshot(widget->grab().toImage(), name); }

QString saveScreenshot(const QImage &picture, const QString &name)
{
    QString dir = qEnvironmentVariable("VELMINA_SCREENSHOT_DIR");
    if (dir.isEmpty())
        dir = QStringLiteral(VELMINA_BINARY_DIR "/screenshots");
    QDir().mkpath(dir);
    const QString path = QDir(dir).filePath(name + QStringLiteral(".png"));
    // zlib's fastest level (Qt's PNG quality 80): the suites write thousands of
    // these, and the default level took a third longer for files a quarter
    // smaller, which only a person looking at them reads.
    picture.save(path, "PNG", 80);
    return path;
}

namespace {

// A paint device that keeps the texts drawn on it and nothing else.
class TextRecorder final : public QPaintDevice {
public:
    explicit TextRecorder(QSize size) : m_engine(this), m_size(size) {}
    QPaintEngine *paintEngine() const override { return &m_engine; }
    QStringList texts;

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return m_size.width();
        case PdmHeight: return m_size.height();
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return 96;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        case PdmDepth: return 32;
        case PdmNumColors: return INT_MAX;
        default: return 0;
        }
    }

private:
    class Engine final : public QPaintEngine {
    public:
        explicit Engine(TextRecorder *owner) : QPaintEngine(AllFeatures), m_owner(owner) {}
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState &) override {}
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        void drawTextItem(const QPointF &, const QTextItem &item) override { m_owner->texts << item.text(); }
        Type type() const override { return User; }

    private:
        TextRecorder *m_owner;
    };
    mutable Engine m_engine;
    QSize m_size;
};

} // namespace

QStringList paintedTexts(QWidget *widget)
{
    TextRecorder recorder(widget->size());
    widget->render(&recorder);
    return recorder.texts;
}

QStringList cyrillicTexts(QWidget *widget)
{
    static const QRegularExpression cyrillic(QStringLiteral("[\\x{0400}-\\x{04FF}]"));
    QStringList texts = paintedTexts(widget);
    QList<QWidget *> shown{widget};
    for (QWidget *child : widget->findChildren<QWidget *>())
        if (child->isVisibleTo(widget))
            shown << child;
    for (const QWidget *each : std::as_const(shown))
        texts << each->accessibleName() << each->accessibleDescription() << each->toolTip();
    QStringList found;
    for (const QString &text : std::as_const(texts))
        if (text.contains(cyrillic))
            found << text;
    return found;
}

EnglishInterface::EnglishInterface()
{
    AppLang::setSystemLocalesProvider([] { return QStringList{QStringLiteral("en-US")}; });
    AppLang::setChoice(QStringLiteral("system"), nullptr);
}

EnglishInterface::~EnglishInterface() { AppLang::resetForTest(); }

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(bytes);
}

} // namespace velmina::testing
