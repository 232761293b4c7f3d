/*
 * Builds the sheet that lists who liked and who viewed a story, as two titled sections in one
 * scroll area under a fixed title. The constructor creates all the rows once from the lists it is
 * given; nothing updates them later. Each name goes through the same lookup, which also feeds the
 * avatar's initials. The height the sheet asks for follows its rows up to a share of the window,
 * and showing it moves the keyboard focus to the scroll area.
 */
#include "ui/stories/story_stats_sheet.h"

#include "l10n/tr.h"
#include "theme/velmina_colors.h"
#include "ui/widgets/initials_avatar.h"
#include "ui/widgets/layout_utils.h"
#include "ui/widgets/thin_scroll_bar.h"

#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

QString storyStatsName(const Json &entry, const DisplayName &displayName)
{
    const Json *nested = entry.is_object() ? field(entry, "user") : nullptr;
    // An entry may hold its person under "user" or be the person itself: {"user": {"username":
    // "a"}} and {"username": "a"} both read as "a". Anything else reads as an empty object and
    // ends up with the generic name below.
    const Json user = nested && nested->is_object() ? *nested : entry.is_object() ? entry : Json::object();
    const QString id = idToString(field(user, {"_id", "id"}));
    const QString username = readText(user, {"username"});
    const QString name = displayName && !id.isEmpty() ? displayName(id, username) : username;
    return name.isEmpty() ? l10n::tr(QStringLiteral("Пользователь")) : name;
}

namespace {

QLabel *statsLabel(const QString &text, int px, int weight, QWidget *parent)
{
    // Names are the server's text: never read as markup.
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPixelSize(px);
    font.setWeight(QFont::Weight(weight));
    label->setFont(font);
    // Wrapping makes a label's height depend on its width, which is why heightForWidth() asks the
    // title for its height at the inner width.
    label->setWordWrap(true);
    return label;
}

void addSection(QVBoxLayout *column, const QString &title, const QString &empty, const Json &entries,
                const DisplayName &displayName, QWidget *parent)
{
    // A value that is not a list counts as an empty one, so the heading shows (0) and the empty
    // text follows.
    const Json list = entries.is_array() ? entries : Json::array();
    column->addWidget(statsLabel(title + QStringLiteral(" (") + QString::number(list.size()) + QStringLiteral(")"), 15, 700, parent));
    if (list.empty()) {
        QLabel *none = statsLabel(empty, 14, 400, parent);
        none->setObjectName(QStringLiteral("story-stats-empty"));
        none->setStyleSheet(QStringLiteral("color: palette(mid);"));
        column->addWidget(none);
        return;
    }
    for (const Json &entry : list) {
        const QString name = storyStatsName(entry, displayName);
        auto *row = new QWidget(parent);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 4, 0, 4);
        line->addWidget(new InitialsAvatar(name, 20, row));
        QLabel *label = statsLabel(name, 15, 500, row);
        label->setObjectName(QStringLiteral("story-stats-name"));
        line->addWidget(label, 1);
        column->addWidget(row);
    }
}

} // namespace

StoryStatsSheet::StoryStatsSheet(const Json &viewers, const Json &likes, const DisplayName &displayName, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("story-stats"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 20, 16, 0);
    column->setSpacing(8);
    m_title = statsLabel(l10n::tr(QStringLiteral("Статистика истории")), 18, 700, this);
    column->addWidget(m_title);
    // The sections scroll under the title: a story seen by many lists them
    // all, by the wheel and by the keyboard.
    m_scroll = makePageScrollArea(QStringLiteral("story-stats-scroll"));
    m_scroll->setFocusPolicy(Qt::StrongFocus);
    styleThinScrollBar(m_scroll);
    auto *sections = new QWidget;
    auto *rows = new QVBoxLayout(sections);
    rows->setContentsMargins(0, 0, 0, 16);
    rows->setSpacing(8);
    // Likes are shown first, although the constructor takes the viewers first.
    addSection(rows, l10n::tr(QStringLiteral("❤ Лайки")), l10n::tr(QStringLiteral("Лайков пока нет")), likes, displayName,
               sections);
    auto *divider = new QWidget(sections);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: rgba(127,127,127,0.3);"));
    rows->addWidget(divider);
    addSection(rows, l10n::tr(QStringLiteral("👁 Просмотры")), l10n::tr(QStringLiteral("Просмотров пока нет")), viewers,
               displayName, sections);
    // The stretch takes up spare height, so a short list stays at the top instead of spreading its
    // rows out.
    rows->addStretch(1);
    // The scroll area takes ownership of the widget, which was created without a parent. This call
    // also turns on the widget's background fill, so the fill has to be switched off after it, not
    // before.
    m_scroll->setWidget(sections);
    // The sheet's own surface under the rows (the area would fill them in).
    sections->setAutoFillBackground(false);
    column->addWidget(m_scroll, 1);
    // Focus given to the sheet itself goes to the scroll area, so the keys scroll the rows.
    setFocusProxy(m_scroll);
}

int StoryStatsSheet::heightForWidth(int width) const
{
    const QMargins margins = layout()->contentsMargins();
    const int inner = width - margins.left() - margins.right();
    const QWidget *sections = m_scroll->widget();
    // The bottom margin is 0 and is left out of the sum. At width 360 the inner width is 328, and
    // the height is 20 for the top margin, the wrapped title, 8 of spacing and the sections.
    const int content = margins.top() + m_title->heightForWidth(inner) + layout()->spacing() +
                        (sections->hasHeightForWidth() ? sections->heightForWidth(inner) : sections->sizeHint().height());
    // As tall as its rows, up to most of the window; past that they scroll.
    return window() == this ? content : std::min(content, window()->height() * 85 / 100);
}

void StoryStatsSheet::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_scroll->setFocus(Qt::OtherFocusReason);
}

void StoryStatsSheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(127, 127, 127, 90));
    // The grip is 36 by 4 and centred: on a sheet 360 wide it runs from 162 to 198. It ends at 12,
    // inside the top margin of 20, so it stays clear of the title.
    p.drawRoundedRect(QRectF(width() / 2.0 - 18, 8, 36, 4), 2, 2);
}

} // namespace velmina
