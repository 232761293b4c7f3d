/*
 * Turns a fixed table of settings actions into a searchable list and opens the page behind the row
 * that is clicked. Each change of the field's text stores the query and rebuilds the results: the
 * table is translated, title and keywords are joined and normalised, and an entry stays when every
 * word of the query matches it. Query and entries go through the same normalisation, which the
 * comparison relies on. A click hands the entry's page kind to the caller's builder, and the
 * widget it returns is pushed on the navigator.
 */
#include "ui/settings/settings_search.h"
#include "theme/media_settings.h"

#include "l10n/tr.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "ui/glass/glass_surface.h"
#include "ui/layout/screen_utils.h"
#include "ui/settings/settings_rows.h"
#include "ui/widgets/search_field.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>
#include <cmath>

namespace velmina {
namespace {

// One entry as compiled in: UTF-8 source strings and a glyph code, which settingsActionCatalogue()
// turns into a translated SettingsAction. Several entries share a page, so the page does not
// identify an entry.
struct CatalogueRow {
    const char *title;
    const char *keywords;
    // Chooses the function that turns the glyph into an icon: hugeIcon() when true, iconly() when
    // false. The code means nothing without it, so the two fields have to be changed together.
    bool huge;
    char32_t glyph;
    SettingsPage page;
};

// The order is the order a blank query lists them in.
constexpr CatalogueRow kActionRows[] = {
    {"Сменить шрифт", "текст буквы manrope unbounded", true, 62967, SettingsPage::font},
    {"Устройства и сессии", "завершить сессию выйти подключение компьютер", true, 62209, SettingsPage::sessions},
    {"Предпросмотр уведомлений", "выключить отключить скрыть текст уведомления звук", false, 59711,
     SettingsPage::notifications},
    {"Форма сообщений и тема", "стиль вид пузырей оформление фон обои", true, 61911, SettingsPage::appearance},
    {"Палитра приложения", "цвет акцент синий зелёный фиолетовый фон", true, 62640, SettingsPage::appPalette},
    {"Liquid Glass", "стекло прозрачность размытие материалы", true, 62553, SettingsPage::appearance},
    {"Память и кэш", "очистить освободить удалить загрузка wifi", true, 63224, SettingsPage::memoryCache},
    {"Приватность", "онлайн видимость кто видит статус", false, 59698, SettingsPage::privacy},
    {"Безопасность", "пароль пин защита аккаунта блокировка 2fa", false, 59726, SettingsPage::security},
    {"Тема: светлая или тёмная", "тёмная светлая ночная системная неон лес закат love внешний вид оформление", true,
     62612, SettingsPage::appearance},
    {"Галочки сообщений", "галочка отметка доставлено прочитано доставка прочтение цвет форма", true, 62057,
     SettingsPage::appearance},
    {"Фоны чатов", "фон обои картинка тема чата иллюстрации белый", false, 59700, SettingsPage::appearance},
    {"Размер текста", "шрифт размер крупный мелкий масштаб текст в чате", true, 62967, SettingsPage::appearance},
    {"Реакции", "реакция двойной тап быстрая расположение сердечко лайк", false, 59697, SettingsPage::appearance},
    {"Язык", "язык русский английский english language перевод", true, 62446, SettingsPage::appearance},
    {"Поле ввода и нижняя панель", "поле ввода клавиатура панель навигация вкладки меню", true, 62544,
     SettingsPage::appearance},
    {"Оформление чатов и смахивание", "смахивание свайп удалить архив ночная тема звук микрофон динамик", false, 59692,
     SettingsPage::chatSettings},
    {"Иконка приложения", "иконка значок лаунчер рабочий стол", true, 62690, SettingsPage::appIcon},
    {"Новогоднее оформление", "зима зимнее новогоднее снег гирлянда ёлка новый год декабрь", true, 62857,
     SettingsPage::winter},
    {"Аккаунт", "профиль имя почта email удалить аккаунт выйти телефон", false, 59721, SettingsPage::accountCenter},
    {"Автозагрузка медиа", "автозагрузка фото видео трафик мобильный интернет память", false, 59689,
     SettingsPage::memoryCache},
};

// A row of the results: the meaning-coloured icon, the title and a forward
// arrow. The title is the button's text, so the road and assistive
// technology find it by what it says.
class SettingsActionRow : public QAbstractButton {
public:
    SettingsActionRow(const SettingsAction &action, QWidget *parent = nullptr)
        : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("settings-search-row"));
        setText(action.title);
        setAccessibleName(action.title);
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(56);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        auto *icon = new SemanticSettingsIcon({.icon = action.icon, .label = action.title}, this);
        // The icon lies on top of the button; letting mouse events through keeps a press on it a
        // press on the row.
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        icon->move(12, 10);
    }
    QSize sizeHint() const override { return {320, 56}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &c = VelminaColors::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isDown() || underMouse())
            painter.fillRect(rect(), QColor(c.accent.red(), c.accent.green(), c.accent.blue(), isDown() ? 40 : 18));
        // 60 pixels are kept on the left for the icon and 36 on the right for the arrow, so at the
        // hinted width of 320 the title has 224 and is elided beyond that.
        const QRectF textBox(60, 0, width() - 60 - 36, height());
        painter.setPen(c.textMain);
        painter.setFont(themeOf(this).textTheme.bodyMedium.withSize(16).withWeight(500).font(textScaleOf(this)));
        // The metrics are read after setFont(), so the cut is measured in the font that is drawn,
        // text scale included.
        painter.drawText(textBox, Qt::AlignLeft | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(text(), Qt::ElideRight, int(textBox.width())));
        painter.setPen(QPen(c.textSec, 2));
        // The arrow is two strokes that meet at cx + 2: in a row 320 wide and 56 high they run
        // from (296, 22) to (302, 28) and on to (296, 34).
        const double cx = width() - 20, cy = height() / 2.0;
        painter.drawLine(QPointF(cx - 4, cy - 6), QPointF(cx + 2, cy));
        painter.drawLine(QPointF(cx + 2, cy), QPointF(cx - 4, cy + 6));
    }
};

// How many leading letters of a word must agree, which leaves room for different endings. Up to 4
// letters the whole word counts; longer ones keep 70 percent, rounded up and held between 4 and 6:
// 5 gives 4, 6 and 7 give 5, 8 and more give 6.
int shortenedPrefixLength(int length)
{
    if (length <= 4)
        return length;
    return std::clamp(static_cast<int>(std::ceil(length * 0.7)), 4, 6);
}

} // namespace

QList<SettingsAction> settingsActionCatalogue()
{
    QList<SettingsAction> out;
    for (const CatalogueRow &row : kActionRows) {
        const QString title = QString::fromUtf8(row.title);
        // This one title is taken as it stands instead of being looked up in the translations; its
        // keywords are still translated.
        out.append({.title = title == QLatin1String("Liquid Glass") ? title : l10n::tr(title),
                    .keywords = l10n::tr(QString::fromUtf8(row.keywords)),
                    .icon = row.huge ? hugeIcon(row.glyph) : iconly(row.glyph),
                    .page = row.page});
    }
    return out;
}

QString normaliseSettingsText(const QString &text)
{
    // Lowering the case first turns "Ё" into "ё", so the single replacement that follows covers
    // both.
    QString out = text.toLower();
    out.replace(QChar(0x0451), QChar(0x0435));
    return out.trimmed();
}

QStringList settingsQueryTokens(const QString &query)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    return normaliseSettingsText(query).split(spaces, Qt::SkipEmptyParts);
}

// Both arguments must already be normalised: the comparison is exact, so a capital or an "ё" on
// one side only would miss.
bool settingsTokenMatches(const QString &token, const QString &haystack)
{
    if (haystack.contains(token))
        return true;
    // Second chance for another ending: "уведомление" has 11 letters, is cut to "уведом" and so
    // finds "уведомлений". A token of up to 4 letters is not cut, so this step adds nothing to the
    // substring test for it.
    const QString prefix = token.left(shortenedPrefixLength(static_cast<int>(token.size())));
    // Punctuation separates words too, so "Тема: светлая" gives "тема" without its colon.
    static const QRegularExpression breaks(QStringLiteral("[\\s,.:«»()-]+"));
    const QStringList words = haystack.split(breaks, Qt::SkipEmptyParts);
    return std::any_of(words.cbegin(), words.cend(), [&prefix](const QString &word) { return word.startsWith(prefix); });
}

QList<SettingsAction> matchingSettingsActions(const QList<SettingsAction> &catalogue, const QString &query)
{
    const QStringList tokens = settingsQueryTokens(query);
    QList<SettingsAction> out;
    for (const SettingsAction &action : catalogue) {
        const QString haystack = normaliseSettingsText(action.title + QLatin1Char(' ') + action.keywords);
        // A blank query has no tokens, and all_of over none is true, so the whole catalogue is
        // listed. Otherwise each token may be found in a different place: "крупный текст" takes
        // the first word from the keywords of "Размер текста" and the second from its title.
        if (std::all_of(tokens.cbegin(), tokens.cend(),
                        [&haystack](const QString &token) { return settingsTokenMatches(token, haystack); }))
            out.append(action);
    }
    return out;
}

SettingsActionSearchScreen::SettingsActionSearchScreen(PageBuilder build, QWidget *parent)
    : NavigatorPage(parent)
    , m_build(std::move(build))
{
    setObjectName(QStringLiteral("SettingsActionSearchScreen"));
    // The field stays above the list: it is not rebuilt with the results.
    auto *fieldHolder = new QWidget;
    auto *fieldBox = new QHBoxLayout(fieldHolder);
    fieldBox->setContentsMargins(16, 8, 16, 4);
    m_field = new SearchField(l10n::tr(QStringLiteral("Например, сменить шрифт")));
    m_field->setObjectName(QStringLiteral("settings-search-field"));
    m_field->setMaximumWidth(688); // the column's width less its margins
    // The field's stretch of 1000 gives it nearly all the width until it reaches its maximum; what
    // is left over is then shared equally by the two sides, which centres it.
    fieldBox->addStretch(1);
    fieldBox->addWidget(m_field, 1000);
    fieldBox->addStretch(1);
    m_scroll = makeSettingsPage(this, l10n::tr(QStringLiteral("Поиск по настройкам")),
                                QStringLiteral("settings-search-back"), {}, fieldHolder);
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_query = text;
        rebuild();
    });
    // The first fill runs with an empty query. It writes into m_scroll, so it has to come after
    // makeSettingsPage().
    rebuild();
}

void SettingsActionSearchScreen::showEvent(QShowEvent *event)
{
    NavigatorPage::showEvent(event);
    // The focus is set from the event loop, once the show event has been dealt with. With the
    // field as the timer's context, the call is dropped if the field is destroyed first.
    QTimer::singleShot(0, m_field, [field = m_field] { field->setFocus(Qt::OtherFocusReason); });
}

// Fills the results column again from m_query. The catalogue is built anew each time, so its texts
// follow the language in force at that moment.
void SettingsActionSearchScreen::rebuild()
{
    m_shown = matchingSettingsActions(settingsActionCatalogue(), m_query);
    QVBoxLayout *column = fillSettingsColumn(m_scroll, QStringLiteral("settings-search-body"));
    if (m_shown.isEmpty()) {
        QLabel *none = settingsLabel(l10n::tr(QStringLiteral("Действие не найдено")), 15, 500, true, true);
        none->setObjectName(QStringLiteral("settings-search-empty"));
        none->setAlignment(Qt::AlignCenter);
        // Stretches of 1 above and 2 below place the message about a third of the way down the
        // free space.
        column->addStretch(1);
        column->addWidget(none);
        column->addStretch(2);
        return;
    }
    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(1);
    for (const SettingsAction &action : m_shown) {
        auto *row = new SettingsActionRow(action);
        // The entry is captured by value, because m_shown is replaced at the next change of the
        // query.
        connect(row, &QAbstractButton::clicked, this, [this, action] { open(action); });
        rows->addWidget(row);
    }
    column->addWidget(new VelminaGlassCard(list, 20, QMargins(4, 4, 4, 4)));
    column->addStretch(1);
}

void SettingsActionSearchScreen::open(const SettingsAction &action)
{
    // Calling an empty builder would throw, and a page that is already closing should not push
    // another one.
    if (!m_build || isClosing())
        return;
    // The navigator is looked up before the page is built, so that no widget is created without
    // someone to take it over.
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        return;
    QWidget *page = m_build(action.page);
    if (!page)
        return;
    // push() gives back a task; the click handler cannot wait for it, so it runs detached and its
    // result is dropped.
    spawnDetached(withoutResult(navigator->push(page, settingsPageName(action.page))));
}

} // namespace velmina
