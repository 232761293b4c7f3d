/*
 * Draws the shared widgets and overlays into five pictures for each of two widths and two themes,
 * 20 in all. Each pass builds a fresh window with its settings, navigator, overlay host and press
 * recorder, and takes the plain page first. Glass is added only then, and the menu, sheet, dialog
 * and ban notice open over it one after another. They share one overlay host, so each is closed
 * before the next opens. A fake clock stands behind the host, the recorder and the glass, so time
 * moves only when the test moves it.
 */
#include "support/fake_clock.h"
#include "support/test_support.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "theme/velmina_colors.h"
#include "ui/glass/glass_app_bar.h"
#include "ui/layout/menu_layout.h"
#include "ui/layout/navigator.h"
#include "ui/layout/overlay_host.h"
#include "ui/gate/administrative_ban_notice.h"
#include "ui/glass/glass_backdrop.h"
#include "ui/glass/glass_scope.h"
#include "ui/widgets/velmina_action_menu.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/velmina_switch.h"

#include <QtWidgets/QGridLayout>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

using namespace velmina;
using velmina::testing::FakeClock;
using velmina::testing::saveScreenshot;

namespace {

// The colours are read from the context at the time of the call, so the theme must be set before
// and the widget must already be in its window. The three rows differ on purpose: a plain one, one
// with a second line, and one in the danger colour with its last flag set.
QList<VelminaActionSheetItem> chatActions(const QWidget *context)
{
    const VelminaColors &colors = VelminaColors::of(context);
    return {{QStringLiteral("pin"), QStringLiteral("Закрепить"), {}, iconly(0xE908), colors.accent, false},
            {QStringLiteral("mute"), QStringLiteral("Без звука"), QStringLiteral("Уведомления не придут"),
             VelminaIcons::drawer(), colors.accent, false},
            {QStringLiteral("delete"), QStringLiteral("Удалить чат"), {}, VelminaIcons::close(), colors.danger(), true}};
}

// Pictures of the shared views for people to look at: each at 400 and 1200
// wide, light and dark.
TEST(WidgetShots, ViewsAndOverlays)
{
    // Nothing is carried from one pass to the next, so an overlay or a theme cannot show up in the
    // following pictures.
    for (const int width : {400, 1200}) {
        for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")}) {
            const QString suffix = QStringLiteral("%1_%2").arg(width).arg(key);
            // Declared before root and so destroyed after it: the overlay host, the recorder and
            // the glass scope under root are given this clock.
            FakeClock clock;
            QWidget root;
            auto *media = new MediaSettings(&root);
            // Each picture follows a single round of events, which leaves no time for a transition
            // to play out.
            media->setReducedMotion(true);
            auto *theme = new ThemeController(&root);
            theme->setThemeKey(key);
            auto *box = new QVBoxLayout(&root);
            box->setContentsMargins(0, 0, 0, 0);
            auto *navigator = new Navigator(&root);
            box->addWidget(navigator);
            auto *overlays = new OverlayHost(&root, clock);
            auto *recorder = new MousePressRecorder(&root, clock);

            auto *body = new QWidget;
            auto *grid = new QGridLayout(body);
            grid->setContentsMargins(0, 0, 0, 0);
            VelminaSheetHeader::Params header;
            header.title = QStringLiteral("Заголовок листа");
            header.subtitle = QStringLiteral("Подзаголовок");
            header.icon = VelminaIcons::drawer();
            grid->addWidget(new VelminaTabHeader(QStringLiteral("Чаты"), 60, {}), 0, 0, 1, 3);
            grid->addWidget(new VelminaSheetHeader(header), 1, 0, 1, 3);
            grid->addWidget(new VelminaSwitch(true, [](bool) {}, QStringLiteral("Вкл")), 2, 0);
            grid->addWidget(new VelminaSwitch(false, [](bool) {}, QStringLiteral("Выкл")), 2, 1);
            // No handler is given, which is how the switch is shown as one that cannot be used.
            grid->addWidget(new VelminaSwitch(true, {}, QStringLiteral("Недоступно")), 2, 2);
            grid->addWidget(new VelminaSwitchListTile(QStringLiteral("Уведомления"), true, [](bool) {},
                                                      QStringLiteral("Звук и вибрация")),
                            3, 0, 1, 3);
            auto *states = new QWidget;
            // Side by side only where each state gets room for its title.
            auto *row = new QBoxLayout(width > 600 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom, states);
            row->addWidget(new VelminaLoadState(QStringLiteral("Загружаем"), QStringLiteral("Секунду"), true));
            row->addWidget(new VelminaLoadState(QStringLiteral("Не удалось загрузить"),
                                                QStringLiteral("Проверьте соединение"), false, [] {}));
            // The two empty states appear only at 1200, where four fit in a row; at 400 the column
            // holds the two load states alone.
            if (width > 600) {
                row->addWidget(makeListStatePage(VelminaIcons::drawer(), QStringLiteral("Список пуст"),
                                                 QStringLiteral("Здесь появятся чаты")));
                row->addWidget(new VelminaEmptyState(VelminaIcons::drawer(), QStringLiteral("Нет контактов"),
                                                     QStringLiteral("Пригласите друзей"),
                                                     new VelminaFilledButton(QStringLiteral("Пригласить"))));
            }
            grid->addWidget(new CompactActivityNotice(QStringLiteral("Синхронизация…")), 4, 0, 1, 3,
                            Qt::AlignHCenter);
            grid->addWidget(states, 5, 0, 1, 3);
            // This row takes the spare height, so the headers and switches above keep their own.
            grid->setRowStretch(5, 1);
            auto *page = new VelminaPageScaffold(makeSecondaryScreenAppBar(QStringLiteral("Настройки")), body);
            auto pushed = navigator->push(page);
            root.resize(width, width > 600 ? 800 : 960); // narrow: the states stack
            root.show();
            QCoreApplication::processEvents();
            // Taken before the glass scope and backdrop exist, so the page is seen without them.
            saveScreenshot(&root, QStringLiteral("widgets_views_") + suffix);

            // The overlays over glass that reads the page, as in the app.
            auto *glass = new VelminaGlassScope(&root, &clock);
            glass->set(VelminaPerformanceMode::maximumBeauty, std::nullopt);
            new GlassBackdrop(&root);
            GlassBackdrop::addSource(page);

            // The glass menu at a right click, then the sheet.
            recorder->record(page->mapToGlobal(QPoint(width * 3 / 4, 200)));
            auto menu = showActionMenuAtPointer(page, chatActions(page), QStringLiteral("Чат"));
            QCoreApplication::processEvents();
            saveScreenshot(&root, QStringLiteral("widgets_menu_") + suffix);
            // Closed at once, so that the top layer asked for after the next call is the new one
            // and not this menu.
            overlays->topLayer()->close();
            // The call below is the same as the one that gave the menu. What differs is the age of
            // the recorded press, now 3 seconds, and with no fresh press to open at, the actions
            // come as a sheet.
            clock.advance(std::chrono::seconds(3));
            auto sheet = showActionMenuAtPointer(page, chatActions(page), QStringLiteral("Чат"));
            QCoreApplication::processEvents();
            saveScreenshot(&root, QStringLiteral("widgets_sheet_") + suffix);
            overlays->topLayer()->close();
            // After close() there may be no layer left, so the pointer is tested first. A layer
            // still on its way out is brought to its end, or it could show behind the dialog. The
            // void() only gives both branches the same type.
            overlays->topLayer() ? overlays->topLayer()->finishAnimation() : void();

            // A dialog with a field, then the ban dialog.
            auto *field = new VelminaDialogTextField({.hintText = QStringLiteral("Название папки"), .maxLength = 40});
            VelminaAlertDialog::Params params;
            params.title = QStringLiteral("Новая папка");
            params.content = field;
            params.actions = {new VelminaDialogAction({QStringLiteral("Отмена"), [] {}}),
                              new VelminaDialogAction({QStringLiteral("Создать"), [] {}, true})};
            // Wider than the 400 window, so this limit can only tell in the 1200 picture.
            params.maxWidth = 440;
            auto dialog = showVelminaDialog(page, new VelminaAlertDialog(params));
            QCoreApplication::processEvents();
            saveScreenshot(&root, QStringLiteral("widgets_dialog_") + suffix);
            overlays->topLayer()->close();
            // The notice is built from a kind and a reason, without a server's answer.
            auto ban = showAdministrativeBanDialog(
                page, administrativeBanNoticeForKind(QStringLiteral("channel"), QStringLiteral("Нарушение правил")));
            QCoreApplication::processEvents();
            saveScreenshot(&root, QStringLiteral("widgets_ban_") + suffix);
            overlays->topLayer()->close();
            // Lets events posted by the last close run while the window and its clock still exist.
            QCoreApplication::processEvents();
        }
    }
}

} // namespace
