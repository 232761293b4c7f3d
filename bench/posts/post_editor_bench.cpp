// A keystroke in the post editor with 10,000 characters of text and the
// preview open: the key reaches the field, the form and the preview follow,
// and the screen is laid out and painted, within 8 ms.

#include "state/posts/posts_api.h"
#include "support/signed_in_account.h"
#include "ui/posts/post_editor_screen.h"

#include <QtGui/QImage>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

#include <benchmark/benchmark.h>

using namespace velmina;

namespace {

QString editorText()
{
    QString text;
    for (int line = 0; text.size() < 10000; ++line)
        text += QStringLiteral("Строка %1 с **жирным**, _курсивом_, #тегом и ссылкой https://velmina.ru/%1.\n").arg(line);
    return text.left(10000 - 1);
}

void BM_EditorKeystrokeWithPreview(benchmark::State &run)
{
    bench::SignedInAccount account;
    const PostsApi api(*account.state);
    // An edited post is ready at once: nothing waits for the network.
    const Json post{{"id", "6650a1f0c0ffee00000030a1"}, {"revision", 1}, {"text", editorText().toStdString()}};
    PostEditorScreen screen(api, PostsDeps{}, {Json{{"_id", "general"}, {"title", "Общее"}}}, post);
    screen.resize(static_cast<int>(run.range(0)), 900);
    screen.show();
    QCoreApplication::processEvents();
    screen.findChild<QPushButton *>(QStringLiteral("post-editor-preview"))->click();
    auto *field = screen.findChild<QPlainTextEdit *>(QStringLiteral("post-editor-text"));
    field->moveCursor(QTextCursor::End);
    QCoreApplication::processEvents();
    QImage frame(screen.size(), QImage::Format_ARGB32_Premultiplied);
    bool typed = false;
    for (auto _ : run) {
        // A letter, then its removal, so the text stays at its length.
        QKeyEvent press(QEvent::KeyPress, typed ? Qt::Key_Backspace : Qt::Key_A, Qt::NoModifier,
                        typed ? QString() : QStringLiteral("а"));
        QCoreApplication::sendEvent(field, &press);
        typed = !typed;
        QCoreApplication::processEvents();
        frame.fill(Qt::white);
        QPainter painter(&frame);
        screen.render(&painter);
        painter.end();
        benchmark::DoNotOptimize(frame.bits());
    }
}
BENCHMARK(BM_EditorKeystrokeWithPreview)->Arg(400)->Arg(1200)->Unit(benchmark::kMillisecond);

} // namespace
