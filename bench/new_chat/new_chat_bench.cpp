// The search screen over an account of 10,000 chats: one keystroke in its
// field, from the key to the painted frame of the results found on this
// device (the bar to beat: 16 ms, one frame). The service's search waits
// for a pause in the typing, which the fake clock never gives.

#include "support/signed_in_account.h"

#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "ui/new_chat/new_chat_widgets.h"
#include "ui/new_chat/search_users_screen.h"

#include <QtGui/QImage>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QVBoxLayout>
#include <benchmark/benchmark.h>

using namespace velmina;

namespace {

using bench::isoAt;
using bench::kMe;

QString idOf(const char *prefix, int i)
{
    return QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(i, 20, 16, QLatin1Char('0'));
}

// Private chats with people of a few names, groups and channels.
Json chatList(int count)
{
    static const char *names[] = {"Собеседник", "Соседка Вера", "Сергей", "Анна", "Собака Бим"};
    static const char *types[] = {"private", "group", "channel", "private", "private"};
    Json list = Json::array();
    for (int i = 0; i < count; ++i) {
        const std::string id = idOf("65b0", i).toStdString();
        const std::string name = std::string(names[i % 5]) + " " + std::to_string(i);
        Json me{{"_id", kMe.toStdString()}, {"username", "Анна"}};
        Json other{{"_id", idOf("65c0", i).toStdString()}, {"username", name}};
        list.push_back(Json{{"_id", id},
                            {"type", types[i % 5]},
                            {"name", name},
                            {"participants", Json::array({me, other})},
                            {"updatedAt", isoAt(i)}});
    }
    return list;
}

void key(QWidget *field, Qt::Key code, const QString &text)
{
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
    QCoreApplication::sendEvent(field, &press);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
    QCoreApplication::sendEvent(field, &release);
}

// range(0): chats. Each iteration types one letter or takes it back, so the
// query goes "Собе" ⇄ "Собес", then lays out and paints the screen.
void BM_KeystrokeToResultsFrame(benchmark::State &run)
{
    bench::SignedInAccount account;
    ChatsStateTestAccess::applyLoaded(account.state->chats(), chatList(static_cast<int>(run.range(0))));
    QWidget root;
    new MediaSettings(&root);
    new ThemeController(&root);
    auto *box = new QVBoxLayout(&root);
    box->setContentsMargins(0, 0, 0, 0);
    auto *search = new SearchUsersScreen(NewChatContext{.state = account.state.get()});
    box->addWidget(search);
    root.resize(720, 800);
    root.show();
    QCoreApplication::processEvents();
    search->field()->setFocus();
    for (const QChar ch : QStringLiteral("Собе"))
        key(search->field(), Qt::Key_unknown, QString(ch));
    QCoreApplication::processEvents();
    QImage frame(root.size(), QImage::Format_ARGB32_Premultiplied);
    bool typed = false;
    for (auto _ : run) {
        if (typed)
            key(search->field(), Qt::Key_Backspace, QString());
        else
            key(search->field(), Qt::Key_unknown, QStringLiteral("с"));
        typed = !typed;
        QCoreApplication::processEvents();
        QPainter painter(&frame);
        root.render(&painter);
        benchmark::DoNotOptimize(frame.constBits());
    }
    run.counters["rows"] = static_cast<double>(search->rows().size());
}
BENCHMARK(BM_KeystrokeToResultsFrame)->Arg(10'000)->Unit(benchmark::kMillisecond);

} // namespace
