/*
 * Lets the user pick one gift recipient from a searchable list and hands the choice back as an
 * optional person. `showRecipientSheet` takes the candidates from the state, puts the widget in a
 * modal sheet and suspends until it closes. Inside, typing in the search field runs `rebuild`,
 * which filters the candidates and makes one row per match. A press emits `chosen` with an index
 * into the full candidate list, and that index travels through the overlay layer back to the
 * coroutine, which looks the person up in its own copy of the same list.
 */
#include "ui/gifts/gift_recipient_sheet.h"

#include "l10n/tr.h"
#include "state/app_state.h"
#include "state/stickers/stickers_state.h"
#include "theme/text_lines.h"
#include "theme/theme_scope.h"
#include "theme/velmina_icons.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/initials_avatar.h"
#include "ui/widgets/search_field.h"
#include "ui/widgets/velmina_headers.h"

#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

// One person: the avatar and the name on one line.
class RecipientRow final : public QAbstractButton {
public:
    // `person` is moved into the member first, so the body reads `m_person`; the parameter no
    // longer holds the name by then.
    RecipientRow(GiftPerson person, PictureSource *pictures, QWidget *parent)
        : QAbstractButton(parent), m_person(std::move(person)), m_pictures(pictures)
    {
        setText(m_person.name);
        setAccessibleName(m_person.name);
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("gift-recipient"));
    }
    QSize sizeHint() const override { return QSize(320, 56); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const VelminaColors &colors = themeOf(this).colors;
        if (underMouse())
            painter.fillRect(rect(), colors.subtle());
        // Centred vertically: in the hinted height of 56 the 40 pixel avatar starts at y = 8 and
        // spans x from 20 to 60.
        const QRectF avatar(20, (height() - 40) / 2.0, 40, 40);
        // An empty address is passed on as no address at all, so the avatar painter gets either a
        // non-empty URL or none.
        paintInitialsAvatar(painter, avatar,
                            {m_person.name, colors.accent, m_person.avatarUrl.value_or(QString()).isEmpty()
                                                               ? std::nullopt
                                                               : m_person.avatarUrl},
                            m_pictures);
        const QFont font = pixelFont(this->font(), 16, QFont::Medium);
        painter.setFont(font);
        painter.setPen(colors.textMain);
        // The name starts 14 after the avatar and stops 20 short of the right edge: in a row 320
        // wide the avatar ends at 60, so the line runs from 74 to 300. Longer names are elided to
        // that width.
        const QRectF line(avatar.right() + 14, 0, width() - avatar.right() - 34, height());
        painter.drawText(line, Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetricsF(font).elidedText(m_person.name, Qt::ElideRight, line.width()));
    }

private:
    GiftPerson m_person;
    PictureSource *m_pictures;
};

} // namespace

// Keeps the candidates' order. Both sides are lowercased, so "АН" finds "Иван" and "Анна"; blanks
// around the query are dropped, but blanks inside it must match.
QList<GiftPerson> filterGiftRecipients(const QList<GiftPerson> &candidates, const QString &query)
{
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty())
        return candidates;
    QList<GiftPerson> kept;
    for (const GiftPerson &person : candidates)
        if (person.name.toLower().contains(needle))
            kept.append(person);
    return kept;
}

// The search field, the row layout and the empty label must all exist before the closing `rebuild`
// call, which uses each of them and fills the list for the still empty query.
GiftRecipientSheet::GiftRecipientSheet(QList<GiftPerson> candidates, PictureSource *pictures, QWidget *parent)
    : QWidget(parent)
    , m_candidates(std::move(candidates))
    , m_pictures(pictures)
{
    setObjectName(QStringLiteral("GiftRecipientSheet"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new VelminaSheetHeader({.title = l10n::tr(QStringLiteral("Кому подарить")),
                                              .icon = iconly(0xE95B)}));
    m_search = new SearchField(l10n::tr(QStringLiteral("Имя")));
    auto *searchBox = new QWidget;
    auto *searchLine = new QVBoxLayout(searchBox);
    searchLine->setContentsMargins(16, 8, 16, 8);
    searchLine->addWidget(m_search);
    column->addWidget(searchBox);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto *list = new QWidget;
    m_rows = new QVBoxLayout(list);
    m_rows->setContentsMargins(0, 0, 0, 16);
    m_rows->setSpacing(0);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    m_empty = new QLabel;
    m_empty->setObjectName(QStringLiteral("gift-recipients-empty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setWordWrap(true);
    m_empty->setContentsMargins(24, 24, 24, 24);
    column->addWidget(m_empty);
    connect(m_search, &QLineEdit::textChanged, this, &GiftRecipientSheet::rebuild);
    rebuild();
}

// Depends on `m_shown`, so it is right only after the filter has run. With no rows it tells two
// cases apart: nobody to offer at all, or candidates that the query ruled out.
QString GiftRecipientSheet::emptyText() const
{
    if (!m_shown.isEmpty())
        return QString();
    return m_candidates.isEmpty() ? l10n::tr(QStringLiteral("Добавьте человека в контакты или начните с ним чат"))
                                  : l10n::tr(QStringLiteral("Никого не нашли"));
}

// Throws away all rows and makes them anew. It runs from the constructor and from the search
// field's signal, not from a row's click, so deleting the rows at once does not destroy a sender
// in the middle of its signal.
void GiftRecipientSheet::rebuild()
{
    // This also takes out the stretch added at the end of the previous run; its `widget()` is
    // null, and deleting null does nothing. Left in place, old stretches would pile up above the
    // new rows.
    while (QLayoutItem *item = m_rows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    m_shown = filterGiftRecipients(m_candidates, m_search->text());
    for (const GiftPerson &person : m_shown) {
        auto *row = new RecipientRow(person, m_pictures, nullptr);
        // The signal carries the position in `m_candidates`, not in the filtered list: if the
        // query leaves only the fifth candidate, its row still sends 4. People are matched by
        // `userId`, so two entries with one id would both give the first one's index.
        const int index = int(std::distance(m_candidates.cbegin(),
                                            std::find_if(m_candidates.cbegin(), m_candidates.cend(),
                                                         [&](const GiftPerson &c) { return c.userId == person.userId; })));
        connect(row, &QAbstractButton::clicked, this, [this, index] { Q_EMIT chosen(index); });
        m_rows->addWidget(row);
    }
    // Takes up the spare height, so that a few rows stay at the top instead of spreading over the
    // viewport.
    m_rows->addStretch(1);
    m_empty->setText(emptyText());
    m_empty->setVisible(m_shown.isEmpty());
}

// `state` is read only before the suspension. The local `candidates` lives in the coroutine frame,
// so the index can still be resolved when the sheet itself is gone.
QCoro::Task<std::optional<GiftPerson>> showRecipientSheet(QWidget *context, AppState &state, PictureSource *pictures)
{
    const QList<GiftPerson> candidates = state.stickers().giftRecipients();
    auto *sheet = new GiftRecipientSheet(candidates, pictures);
    // The sheet is also the connection's context object, so the lambda cannot run after the sheet
    // is destroyed. Closing the layer with the index is what resumes the coroutine below with a
    // result.
    QObject::connect(sheet, &GiftRecipientSheet::chosen, sheet, [sheet](int index) {
        if (OverlayLayer *layer = OverlayLayer::enclosing(sheet))
            layer->close(QVariant(index));
    });
    // Without a context the sheet keeps its natural minimum height; in a window 800 high it gets
    // at least 576.
    if (context)
        if (QWidget *window = context->window())
            sheet->setMinimumHeight(int(window->height() * 0.72));
    SheetOptions options;
    options.isScrollControlled = true;
    options.useSafeArea = true;
    auto showing = showAdaptiveModalSheet(context, sheet, options);
    const std::optional<QVariant> result = co_await std::move(showing);
    // No value means that the sheet was closed without a choice. The range check after it keeps a
    // stray number from indexing past the list.
    if (!result)
        co_return std::nullopt;
    const int index = result->toInt();
    if (index < 0 || index >= candidates.size())
        co_return std::nullopt;
    co_return candidates[index];
}

} // namespace velmina
