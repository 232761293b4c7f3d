#include "ui/whats_new/whats_new_screen.h"

#include "l10n/tr.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "ui/layout/screen_utils.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"

#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QRegularExpression>
#include <QtCore/QStringDecoder>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <utility>

namespace velmina {

namespace {

struct ChangelogItem {
    qint64 number = 0;
    QString text;
};

struct ChangelogSection {
    QString title;
    VelminaIcon icon;
    QList<ChangelogItem> items; // never empty
};

// Sections of other releases keep their icons; an unknown title takes one of
// ten by its place among the sections kept. The titles are matched against
// the notes' own text, which is shown as written: not shown from here.
VelminaIcon sectionIcon(const QString &title, qsizetype index)
{
    static const QHash<QString, VelminaIcon> byTitle = {
        {QStringLiteral("Подарки"), hugeIcon(62443)},
        {QStringLiteral("Дизайн"), hugeIcon(62640)},
        {QStringLiteral("Голос, кружки и стикеры"), iconly(59741)},
        {QStringLiteral("Перевод, ссылки, файлы"), hugeIcon(63064)},
        {QStringLiteral("Группы и каналы"), iconly(59739)},
        {QStringLiteral("Звонки"), iconly(59675)},
        {QStringLiteral("Заметки"), hugeIcon(62860)},
        {QStringLiteral("Приватность и устройства"), iconly(59726)},
        {QStringLiteral("Связь и скорость"), hugeIcon(62572)},
        {QStringLiteral("Чаты"), hugeIcon(62028)},
        {QStringLiteral("Уведомления и рабочий стол"), iconly(59711)},
        {QStringLiteral("Зима"), hugeIcon(62857)},
        {QStringLiteral("Оформление и удобство"), hugeIcon(61911)},
        {QStringLiteral("Заметки и устройства"), hugeIcon(62690)},
        {QStringLiteral("Обучение и исправления"), hugeIcon(63376)},
        {QStringLiteral("Сообщения"), iconly(59682)},
        {QStringLiteral("Приватность"), iconly(59726)},
        {QStringLiteral("Vaz Edozar"), iconly(59739)},
    };
    static const VelminaIcon fallback[] = {
        hugeIcon(62857), hugeIcon(63376), hugeIcon(62716), hugeIcon(62645), iconly(59726),
        hugeIcon(61910), hugeIcon(62028), iconly(59739),  hugeIcon(61911), iconly(59674),
    };
    if (const auto it = byTitle.constFind(title); it != byTitle.cend())
        return it.value();
    return fallback[index % std::size(fallback)];
}

// The notes' lines, each trimmed: empty ones and the file's own title are
// skipped, "12. text" is an item of the current section, anything else
// starts a section (without one trailing colon). A title that gathered no
// items is dropped; items before any title join the next one. None when an
// item's number does not fit.
std::optional<QList<ChangelogSection>> parseChangelog(const QString &text)
{
    static const QRegularExpression itemLine(QStringLiteral(R"(^(\d+)\.\s+(.+)$)"));
    QList<ChangelogSection> sections;
    std::optional<QString> title;
    QList<ChangelogItem> items;
    const auto closeSection = [&] {
        if (!title || items.isEmpty())
            return;
        sections.append({*title, sectionIcon(*title, sections.size()), items});
        items.clear();
    };
    // A "\r" before the line feed goes with the trim.
    for (const QString &raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        // The notes' own heading, matched, not shown.
        if (line.isEmpty() || line.startsWith(QStringLiteral("Что нового в ")))
            continue;
        if (const QRegularExpressionMatch item = itemLine.match(line); item.hasMatch()) {
            bool fits = false;
            const qint64 number = item.captured(1).toLongLong(&fits);
            if (!fits)
                return std::nullopt;
            items.append({number, item.captured(2).trimmed()});
            continue;
        }
        closeSection();
        title = line.endsWith(QLatin1Char(':')) ? line.chopped(1) : line;
    }
    closeSection();
    return sections;
}

std::optional<QList<ChangelogSection>> readChangelog(const QString &path)
{
    ensureAppResources();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QStringDecoder decode(QStringDecoder::Utf8);
    const QString text = decode(file.readAll());
    if (decode.hasError())
        return std::nullopt;
    return parseChangelog(text);
}

TextStyle bodyStyle(const QWidget *w, double size, int weight, const QColor &color)
{
    TextStyle style = themeOf(w).textTheme.bodyLarge.withSize(size).withWeight(weight).withColor(color);
    style.lineHeight = 1.4;
    return style;
}

QLabel *wrappedLabel(const QString &text, std::function<TextStyle(const QWidget *)> style)
{
    QLabel *label = plainLabel(text);
    label->setWordWrap(true);
    applyTextStyle(label, std::move(style));
    return label;
}

// The tiles are meant in the accent, which a tile draws in the main text
// colour; leaving the colour out does the same under whatever theme it joins.
constexpr double kTile = 36;

SemanticSettingsIcon *tile(const VelminaIcon &icon, const QString &label)
{
    return new SemanticSettingsIcon({.icon = icon, .color = std::nullopt, .label = label, .size = kTile, .iconSize = 23, .radius = 12});
}

// A plain fill: the bar in the sidebar colour, the card in the raised one
// with round corners.
class Fill : public QWidget {
public:
    enum class Kind { appBar, card };
    explicit Fill(Kind kind, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_kind(kind)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &colors = VelminaColors::of(this);
        QPainter p(this);
        if (m_kind == Kind::appBar) {
            p.fillRect(rect(), colors.sidebar());
            return;
        }
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(colors.raised());
        p.drawRoundedRect(QRectF(rect()), 24, 24);
    }

private:
    Kind m_kind;
};

// One section: its header, a gap of 9, its card of rows; 22 below. Shows
// the first `allowed` items and hides itself when that is none.
class SectionView : public QWidget {
public:
    SectionView(const ChangelogSection &section, QWidget *parent = nullptr)
        : QWidget(parent)
    {
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 22);
        column->setSpacing(0);

        auto *header = new QHBoxLayout;
        header->setContentsMargins(0, 0, 0, 0);
        header->setSpacing(12);
        // The notes are written in Russian like every text; the icon was
        // chosen by the written title.
        const QString shownTitle = l10n::tr(section.title);
        header->addWidget(tile(section.icon, shownTitle));
        QLabel *title = wrappedLabel(shownTitle, [](const QWidget *w) {
            return bodyStyle(w, 16, 600, VelminaColors::of(w).textMain);
        });
        title->setObjectName(QStringLiteral("section-title"));
        header->addWidget(title, 1);
        column->addLayout(header);
        column->addSpacing(9);

        auto *card = new Fill(Fill::Kind::card);
        card->setObjectName(QStringLiteral("section-card"));
        auto *rows = new QVBoxLayout(card);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(0);
        for (const ChangelogItem &item : section.items) {
            auto *row = new QWidget;
            row->setObjectName(QStringLiteral("change-row"));
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(16, 12, 16, 12);
            line->setSpacing(12);
            line->addWidget(tile(hugeIcon(62062), l10n::trFormat(QStringLiteral("Изменение {0}"), {item.number})),
                            0, Qt::AlignTop);
            QLabel *text = plainLabel(l10n::tr(item.text));
            text->setWordWrap(true);
            text->setObjectName(QStringLiteral("change-text"));
            // The first line faces the middle of its tile, whatever the text size.
            whenThemed(text, [](QWidget *w) {
                auto *label = static_cast<QLabel *>(w);
                setTextStyle(label, bodyStyle(w, 16, 400, VelminaColors::of(w).textMain));
                const int lead = static_cast<int>(std::lround((kTile - QFontMetricsF(label->font()).lineSpacing()) / 2));
                label->setContentsMargins(0, std::max(0, lead), 0, 0);
            });
            line->addWidget(text, 1, Qt::AlignTop);
            rows->addWidget(row);
            m_rows.append(row);
        }
        column->addWidget(card);
    }

    int itemCount() const { return static_cast<int>(m_rows.size()); }

    // Shows at most `allowed` items; answers how many it shows.
    int show(int allowed)
    {
        const int shown = std::clamp(allowed, 0, itemCount());
        for (int i = 0; i < itemCount(); ++i)
            m_rows[i]->setVisible(i < shown);
        setVisible(shown > 0);
        return shown;
    }

private:
    QList<QWidget *> m_rows;
};

// The list's column: 16 at the sides, at most 720 wide and centred on a
// wide window, where full-width cards and button would be a long way to read.
class NotesColumn : public QWidget {
public:
    static constexpr int maxWidth = 720;

    static QMargins margins(int width)
    {
        const int side = std::max(16, (width - maxWidth) / 2);
        return {side, 12, side, 36};
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        if (layout() && layout()->contentsMargins() != margins(width()))
            layout()->setContentsMargins(margins(width()));
        QWidget::resizeEvent(event);
    }
};

} // namespace

QString WhatsNewScreen::shippedNotesPath()
{
    return QStringLiteral(":/velmina/assets/whats_new_windows.txt");
}

WhatsNewScreen::WhatsNewScreen(Deps deps, QWidget *parent)
    : NavigatorPage(parent)
    , m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("WhatsNewScreen"));

    // The bar has no back button: the page is left by its close button (or Escape).
    auto *bar = new Fill(Fill::Kind::appBar);
    bar->setObjectName(QStringLiteral("whats-new-app-bar"));
    whenThemed(bar, [](QWidget *w) { w->setFixedHeight(static_cast<int>(std::lround(scaledAppBarHeight(w)))); });
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(16, 0, 8, 0);
    barRow->setSpacing(0);
    QLabel *title = plainLabel(l10n::tr(QStringLiteral("Velmina")));
    title->setObjectName(QStringLiteral("title"));
    applyTextStyle(title, [](const QWidget *w) { return displayTitleStyle(w, VelminaColors::of(w).textMain); });
    barRow->addWidget(title, 1);
    m_close = makeThemedIconButton(VelminaIcons::close(), 22, l10n::tr(QStringLiteral("Закрыть")));
    m_close->setObjectName(QStringLiteral("close"));
    connect(m_close, &QAbstractButton::clicked, this, [this] { close(); });
    barRow->addWidget(m_close);

    QWidget *body = buildNotes(m_deps.notesPath);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new VelminaPageScaffold(bar, body));
}

QWidget *WhatsNewScreen::buildNotes(const QString &notesPath)
{
    const std::optional<QList<ChangelogSection>> sections = readChangelog(notesPath);
    if (!sections) {
        auto *loading = new QWidget;
        auto *centre = new QVBoxLayout(loading);
        centre->addWidget(new VelminaSpinner, 0, Qt::AlignCenter);
        return loading;
    }

    m_list = new NotesColumn;
    m_list->setObjectName(QStringLiteral("whats-new-list"));
    auto *column = new QVBoxLayout(m_list);
    column->setContentsMargins(NotesColumn::margins(0));
    column->setSpacing(0);
    QLabel *heading = wrappedLabel(l10n::tr(QStringLiteral("Что нового в Velmina для Windows?")), [](const QWidget *w) {
        return displayTitleStyle(w, VelminaColors::of(w).textMain);
    });
    heading->setObjectName(QStringLiteral("heading"));
    column->addWidget(heading);
    column->addSpacing(8);
    column->addWidget(wrappedLabel(
        l10n::tr(QStringLiteral("Правая кнопка мыши, горячие клавиши, работа в фоне.\nПодарки, архив, зима и игры.")),
        [](const QWidget *w) { return bodyStyle(w, 14, 400, VelminaColors::of(w).textSec); }));
    column->addSpacing(22);

    for (const ChangelogSection &section : *sections) {
        auto *view = new SectionView(section);
        m_total += view->itemCount();
        m_sections.append(view);
        column->addWidget(view);
    }

    m_showAll = new VelminaFilledButton(l10n::tr(QStringLiteral("Все изменения")), [this] { expand(); }, hugeIcon(62585));
    m_showAll->setObjectName(QStringLiteral("show-all"));
    m_showAll->setMetrics({.minHeight = 54, .iconSize = 22, .horizontalPadding = 20, .verticalPadding = 14});
    whenThemed(m_showAll, [](QWidget *w) {
        w->setFont(themeOf(w).textTheme.bodyLarge.withSize(16).withWeight(600).font(textScalerOf(w).factor()));
    });
    column->addWidget(m_showAll);

    m_versionLine = plainLabel(l10n::trFormat(QStringLiteral("Версия {0} · Изменений: {1}"),
                                              {m_deps.productVersionText, m_total}));
    m_versionLine->setObjectName(QStringLiteral("version"));
    m_versionLine->setWordWrap(true);
    m_versionLine->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_versionLine->setContentsMargins(0, 2, 0, 0);
    applyTextStyle(m_versionLine, [](const QWidget *w) { return bodyStyle(w, 14, 600, VelminaColors::of(w).textSec); });
    column->addWidget(m_versionLine);
    column->addStretch(1);
    applyExpanded();

    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(m_list);
    // The page paints the background under the list.
    m_list->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

void WhatsNewScreen::expand()
{
    if (m_expanded)
        return;
    m_expanded = true;
    applyExpanded();
}

void WhatsNewScreen::applyExpanded()
{
    int allowed = m_expanded ? m_total : collapsedItems;
    for (QWidget *section : std::as_const(m_sections))
        allowed -= static_cast<SectionView *>(section)->show(allowed);
    m_showAll->setVisible(!m_expanded && m_total > collapsedItems);
    m_versionLine->setVisible(m_expanded);
}

void WhatsNewScreen::close()
{
    if (isClosing() || !isStateRouteCurrent(this))
        return;
    if (Navigator *navigator = Navigator::of(this))
        navigator->pop();
}

} // namespace velmina
