/*
 * Keeps the words and loop length of each demonstration in one table and builds the bottom sheet
 * that shows one of them. A click on the button opens the sheet, which asks the nearest
 * FeatureDemoPlayers for the moving part and puts it with the description in a scrolling body
 * under a header. When the caller gave both a reader and a change action, a switch joins the body.
 * Flipping it starts a detached task that awaits the change and then sets the switch from the
 * reader, so the setting itself stays the only source of truth.
 */
#include "ui/widgets/feature_demo.h"

#include "ui/widgets/thin_scroll_bar.h"

#include "l10n/tr.h"
#include "theme/attached.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "ui/layout/navigator.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/velmina_switch.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <iterator>
#include <memory>

namespace velmina {

namespace {

// Holds the untranslated UTF-8 words. They pass through l10n::tr at each request, so nothing
// translated is stored here.
struct DemoText {
    const char *title;
    const char *description;
    int loopSeconds;
};

// Rows stand in the order of FeatureDemo: `undoDelete` has index 2 and so takes the third row,
// with 7 seconds. Only the number of rows is checked at compile time; two swapped rows would build
// and show the wrong words.
constexpr DemoText kDemos[] = {
    {"Полноэкранный редактор", "Начните писать: над кнопкой отправки появится столбик кнопок. Верхняя открывает большой редактор с разметкой, эмодзи, фото и опросами.", 8},
    {"Данные в фото", "Перед отправкой Velmina убирает место съёмки, модель телефона и дату. Что убирать, решаете вы.", 7},
    {"Отмена удаления", "Удалённое сообщение можно вернуть в течение пяти секунд.", 7},
    {"Выделение текста", "Слова выделяются прямо в сообщении, отдельное окно не открывается.", 7},
    {"Перевод под сообщением", "Перевод раскрывается под оригиналом. Нажмите на заголовок, чтобы свернуть его.", 7},
    {"Прокрутка по датам", "Потяните бегунок у края чата и остановитесь на нужном дне.", 7},
    {"Кнопки в уведомлении", "Можно сразу открыть чат или ответить, не заходя в приложение.", 7},
    {"Двойное касание: реакция", "Два быстрых касания ставят выбранную реакцию.", 6},
    {"Двойное касание: ответ", "Два быстрых касания начинают ответ на сообщение.", 6},
    {"Двойное касание: копирование", "Два быстрых касания копируют текст сообщения.", 6},
    {"Вставка без форматирования", "Из буфера попадает только текст, без чужих шрифтов и цветов.", 7},
    {"Отмена отправки", "Четыре секунды, чтобы передумать. Текст вернётся в поле ввода.", 7},
    {"Ответ на фрагмент", "Выделите несколько слов и ответьте именно на них.", 8},
    {"Нумерованные списки", "Новая строка сама получает следующий номер.", 7},
    {"Опрос из списка", "Скопированные строки становятся вариантами ответа.", 8},
    {"Защита от повтора", "Случайное второе нажатие не отправит сообщение ещё раз.", 6},
    {"Подсказки эмодзи", "Velmina предлагает эмодзи к слову. Нажмите, чтобы добавить.", 6},
    {"Анимация реакций", "Эмодзи оживают, а реакция рассыпается на три секунды.", 6},
    {"Прослушать перед отправкой", "Голосовое можно послушать и перемотать до отправки.", 8},
    {"Ровная громкость", "Тихие места становятся слышнее, громкие мягче.", 7},
    {"Режим чтения", "Публикация открывается как страница книги с удобным шрифтом.", 8},
    {"Карточки ссылок", "Под ссылкой видны сайт, название и обложка.", 6},
    {"Забытая раскладка", "Текст, набранный не на том языке, исправляется одним нажатием.", 7},
    {"Плотность списка чатов", "Больше чатов на экране или больше воздуха между ними.", 8},
    {"Расположение реакций", "Реакции стоят снаружи, внутри сообщения или рядом со временем.", 8},
    {"Нижняя панель", "Панель может парить над списком или лежать у края.", 7},
    {"Поле ввода", "Поле может парить над перепиской или прилегать к краю.", 7},
    {"Анимация сообщений", "Новые реплики плавно появляются и сдвигают переписку.", 6},
    {"Отклонить с сообщением", "Звонок можно сбросить и сразу ответить готовой фразой или своей.", 8},
    {"Избранные стикеры", "Удержите стикер, чтобы он остался в избранном.", 7},
    {"Галочки сообщений", "Одна галочка: доставлено. Две: прочитано.", 6}
};

const DemoText &demoText(FeatureDemo demo)
{
    // A value outside the enum falls back to the first row instead of reading past the table. A
    // negative one turns into a huge unsigned index and is caught by the same test.
    const auto index = static_cast<std::size_t>(demo);
    return kDemos[index < std::size(kDemos) ? index : 0];
}

// The demonstrations' play glyph.
VelminaIcon demoGlyph() { return hugeIcon(0xF4F4); }

// The sheet's body: its top corners rounded on the surface colour; as tall
// as its header and content, at most 92 % of its window's height as the
// window stands now (its content scrolls then).
class DemoSheetFrame : public QWidget {
public:
    using QWidget::QWidget;
    // Keeps plain pointers for measuring only; the layout's parents own both widgets. Call it
    // before the sheet is shown, since the height depends on them.
    void setParts(QWidget *header, QWidget *content)
    {
        m_header = header;
        m_content = content;
    }
    int most() const
    {
        // Until the sheet sits inside another window, `window()` is the sheet itself, and a share
        // of its own height would be no real limit, so none is set. In a window 755 px tall the
        // limit is 694 (694.6 cut down).
        const QWidget *top = window();
        return top != this ? int(top->height() * 0.92) : QWIDGETSIZE_MAX;
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override
    {
        if (!m_header || !m_content)
            return sizeHint().height();
        // The content is measured directly, at the given width, because it sits in a scroll area
        // whose own size hint does not follow the wrapped text.
        const int content = m_content->hasHeightForWidth() ? m_content->heightForWidth(width) : m_content->sizeHint().height();
        // A header of 60 and content of 900 ask for 960; in a window 1000 px tall the sheet gets
        // 920, which leaves 860 for the scroll area.
        return std::min(m_header->sizeHint().height() + content, most());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(VelminaColors::of(this).surface);
        QPainterPath path;
        // The shape reaches 24 px below the widget, so its lower rounded corners fall outside the
        // clip and the bottom edge is straight. At a height of 400 it ends at 424 and its lower
        // curves begin at 400.
        path.addRoundedRect(QRectF(rect()).adjusted(0, 0, 0, 24), 24, 24);
        painter.setClipRect(rect());
        painter.drawPath(path);
    }

private:
    QWidget *m_header = nullptr;
    QWidget *m_content = nullptr;
};

QLabel *demoLabel(const QString &text, double size, bool secondary)
{
    auto *label = new QLabel(text);
    // Plain text keeps a translation that contains `<` or `&` from being read as markup. Word wrap
    // makes the label's height depend on its width, which the sheet's measuring relies on.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // Size and colour are worked out from the widget handed in, so the style comes from the theme
    // that applies where the label stands.
    applyTextStyle(label, [size, secondary](const QWidget *w) {
        TextStyle style = themeOf(w).textTheme.bodyMedium.withSize(size);
        style.color = secondary ? VelminaColors::of(w).textSec : VelminaColors::of(w).textMain;
        return style;
    });
    return label;
}

} // namespace

// Holds only while `readReceipts` is the last enumerator: its index 30 plus one matches the 31
// rows. Put a new demonstration before it, or name the new last one here.
static_assert(std::size(kDemos) == static_cast<std::size_t>(FeatureDemo::readReceipts) + 1);

QString featureDemoTitle(FeatureDemo demo) { return l10n::tr(QString::fromUtf8(demoText(demo).title)); }

QString featureDemoDescription(FeatureDemo demo) { return l10n::tr(QString::fromUtf8(demoText(demo).description)); }

int featureDemoLoopSeconds(FeatureDemo demo) { return demoText(demo).loopSeconds; }

// As a child of `root` this object is deleted together with it. `make` must hold a callable, since
// it is called without a check.
FeatureDemoPlayers::FeatureDemoPlayers(QWidget *root, Make make) : QObject(root), m_make(std::move(make)) {}

FeatureDemoPlayers *FeatureDemoPlayers::of(const QWidget *widget) { return nearestAttached<FeatureDemoPlayers>(widget); }

namespace {

// Changes the setting and, once the change is done, shows what the setting
// now reads; a sheet closed meanwhile is left alone, and so is a page that
// went away: the reader and the change belong to it.
QCoro::Task<> changeFromSheet(QPointer<VelminaSwitch> control, QPointer<const QWidget> owner, FeatureDemoValue value,
                              FeatureDemoChange onChanged, bool on)
{
    // The owner is tested before the change starts and again after the wait, because both the page
    // and the sheet can go away while the task is suspended. All parameters are taken by value for
    // the same reason: the frame outlives the call that started it, and the callable inside
    // `onChanged` must exist until its own task ends.
    if (!owner)
        co_return;
    co_await onChanged(on);
    // Reading the setting again also takes back a change that did not hold: if the user turned it
    // on and `value()` still answers false, the switch returns to off.
    if (control && owner)
        control->setValue(value());
}

} // namespace

void showFeatureDemoSheet(const QWidget *context, FeatureDemo demo, FeatureDemoValue value,
                          FeatureDemoChange onChanged)
{
    auto *sheet = new DemoSheetFrame;
    sheet->setObjectName(QStringLiteral("feature-demo-sheet"));
    sheet->setProperty("demo", static_cast<int>(demo));
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *header = new VelminaSheetHeader({.title = featureDemoTitle(demo), .icon = demoGlyph()});
    column->addWidget(header);
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("feature-demo-scroll"));
    styleThinScrollBar(scroll);
    // Makes the content follow the viewport's width, so long descriptions wrap and only the height
    // scrolls.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *body = new QVBoxLayout(content);
    body->setContentsMargins(20, 4, 20, 20);
    body->setSpacing(16);
    QWidget *stage = nullptr;
    if (FeatureDemoPlayers *players = FeatureDemoPlayers::of(context))
        stage = players->make(demo);
    // Reached both when the window has no players and when they return null for this
    // demonstration. Either way `stage` is a real widget from here on.
    if (!stage) {
        QLabel *still = demoLabel(l10n::tr(QStringLiteral("Здесь появится анимация.")), 13, true);
        still->setAlignment(Qt::AlignCenter);
        still->setMinimumHeight(120);
        stage = still;
    }
    stage->setObjectName(QStringLiteral("feature-demo-stage"));
    // Centred, so the stage keeps its preferred width where there is room instead of being
    // stretched across the sheet.
    body->addWidget(stage, 0, Qt::AlignHCenter);
    body->addWidget(demoLabel(featureDemoDescription(demo), 15, false));
    // One of the two alone gives no switch: without a reader it could not show the setting, and
    // without a change action it could not alter it.
    if (value && onChanged) {
        // The switch follows the setting: it shows what `value` reads once
        // a change is done, never the wish alone. The reader and the change
        // hold the page that opened the sheet, so they live no longer than
        // it: a page closed under the open sheet leaves the switch dead.
        const QPointer<const QWidget> owner(context);
        // The tile wants its callback before its switch exists, so the callback captures a shared
        // slot that is filled right after construction. The slot holds a QPointer, which turns
        // null once the sheet and its switch are deleted.
        auto control = std::make_shared<QPointer<VelminaSwitch>>();
        auto *tile = new VelminaSwitchListTile(l10n::tr(QStringLiteral("Включить")), value(),
                                               [control, owner, value, onChanged](bool on) {
                                                   // The callback cannot wait, so the change runs as a
                                                   // detached task with its own copies of everything it
                                                   // needs.
                                                   spawnDetached(changeFromSheet(*control, owner, value, onChanged, on));
                                               });
        *control = tile->control();
        // The switch is the connection's receiver, so the connection ends with it, and a page that
        // closes after the sheet does not reach a deleted tile.
        if (context)
            QObject::connect(context, &QObject::destroyed, tile->control(), [tile] { tile->setEnabled(false); });
        tile->control()->setObjectName(QStringLiteral("feature-demo-switch"));
        tile->control()->setAccessibleName(featureDemoTitle(demo));
        body->addWidget(tile);
    }
    // Comes after the body is filled: QScrollArea needs the content's layout to be in place when
    // it takes the widget, which it then owns.
    scroll->setWidget(content);
    column->addWidget(scroll, 1);
    sheet->setParts(header, content);
    // The background is transparent because the frame paints its own surface; a filled one would
    // show behind the rounded top corners. The task is detached, so this function returns without
    // waiting for the sheet to close.
    spawnDetached(withoutResult(showAdaptiveModalSheet(context, sheet,
                                                       {.backgroundColor = QColor(Qt::transparent),
                                                        .barrierColor = VelminaColors::of(context).scrim(),
                                                        .isScrollControlled = true,
                                                        .useSafeArea = true})));
}

FeatureDemoButton::FeatureDemoButton(FeatureDemo demo, FeatureDemoValue value, FeatureDemoChange onChanged,
                                     QWidget *parent)
    : QAbstractButton(parent), m_demo(demo), m_value(std::move(value)), m_onChanged(std::move(onChanged))
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    const QString tip = l10n::trFormat(QStringLiteral("Показать, как работает: {0}"), {featureDemoTitle(demo)});
    setToolTip(tip);
    setAccessibleName(tip);
    // The button passes itself as the context, so it is the owner the sheet watches: deleting the
    // button disables the switch of a sheet still open. The callbacks are passed as copies, so
    // each click can open the sheet anew.
    connect(this, &QAbstractButton::clicked, this,
            [this] { showFeatureDemoSheet(this, m_demo, m_value, m_onChanged); });
}

void FeatureDemoButton::paintEvent(QPaintEvent *)
{
    const VelminaColors &colors = VelminaColors::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // In the 40 x 40 button the centre is (20, 20), so the circle spans 6 to 34 and the 14 px
    // glyph 13 to 27 both ways. The rest is clickable margin.
    const QRectF circle(QRectF(rect()).center() - QPointF(14, 14), QSizeF(28, 28));
    QColor fill = colors.accent;
    // Only this copy of the accent is made faint; the glyph is drawn with the full colour.
    fill.setAlphaF(0.13);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(circle);
    VelminaIcons::paint(painter, QRectF(circle.center() - QPointF(7, 7), QSizeF(14, 14)), demoGlyph(), colors.accent);
}

} // namespace velmina
