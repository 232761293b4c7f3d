/*
 * Shows the user's own and added sticker packs or the searchable catalogue, and opens the pages
 * that create, edit or preview a pack. Switching mode, searching and turning a page set the mode
 * or page number and call reload; load then asks the server, checks the answer's shape, stores the
 * packs and has rebuildList make a new list widget from them. m_generation is raised by each load,
 * so only the newest request may change what is shown. Pages are pushed through openAbove, which
 * reloads once they close; the creation page is pushed by create, which passes its result on to
 * the editor. If the signed-in account no longer matches the one m_api belongs to, watchAccount
 * hides the list behind a notice.
 */
#include "ui/stickers/workshop/sticker_workshop_screen.h"

#include "config/media_urls.h"
#include "l10n/tr.h"
#include "state/app_state.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "ui/bubbles/sticker_pack_card_store.h"
#include "ui/glass/glass_app_bar.h"
#include "ui/stickers/workshop/sticker_pack_create_screen.h"
#include "ui/stickers/workshop/sticker_shelf_settings_screen.h"
#include "ui/stickers/workshop/workshop_pack_editor.h"
#include "ui/widgets/network_picture_source.h"
#include "ui/widgets/picture_source.h"
#include "ui/widgets/search_field.h"
#include "ui/widgets/layout_utils.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "ui/stickers/workshop/workshop_page_parts.h"
#include "utils/async.h"

#include <QtGui/QPainter>
#include <QtWidgets/QButtonGroup>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace velmina {
namespace {

constexpr int kThumb = 64;

QLabel *heading(const QString &text)
{
    auto *label = bodyTextLabel(text, 16, 600, false);
    label->setContentsMargins(0, 8, 0, 0);
    return label;
}

QLabel *secondaryNote(const QString &text)
{
    auto *label = bodyTextLabel(text, 14, 400, true, true);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QAbstractButton *segment(const QString &text)
{
    QPushButton *button = makeOutlinedButton(text);
    // Checkable so that the exclusive button group can keep one of the two pressed.
    button->setCheckable(true);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return button;
}

} // namespace

StickerWorkshopScreen::StickerWorkshopScreen(AppState &state, WorkshopStickerCallback onSticker,
                                             PictureSource *pictures, QWidget *parent)
    : NavigatorPage(parent)
    , m_state(state)
    , m_api(state)
    , m_onSticker(std::move(onSticker))
    , m_pictures(pictures ? pictures : NetworkPictureSource::forAccount(state, this))
{
    setObjectName(QStringLiteral("StickerWorkshopScreen"));
    m_shelfAction = makeThemedIconButton(hugeIcon(0xF26A), 22, l10n::tr(QStringLiteral("Порядок и архив")));
    m_shelfAction->setObjectName(QStringLiteral("workshop_shelf"));
    m_createAction = makeThemedIconButton(hugeIcon(0xF8B3), 22, l10n::tr(QStringLiteral("Создать набор")));
    m_createAction->setObjectName(QStringLiteral("workshop_create"));
    connect(m_shelfAction, &QAbstractButton::clicked, this, [this] {
        // The page is made without a parent; openAbove hands it to the navigator or deletes it.
        spawnDetached(openAbove(new StickerShelfSettingsScreen(m_state)));
    });
    connect(m_createAction, &QAbstractButton::clicked, this, [this] { spawnDetached(create()); });
    auto *bar = makeSecondaryScreenAppBar(l10n::tr(QStringLiteral("Стикеры")), {m_shelfAction, m_createAction},
                                          makePageBackButton(this), this);

    m_body = new QStackedWidget;
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 0);
    column->setSpacing(10);
    auto *segments = new QHBoxLayout;
    segments->setSpacing(8);
    m_mineSegment = segment(l10n::tr(QStringLiteral("Мои стикеры")));
    m_mineSegment->setObjectName(QStringLiteral("workshop_mine"));
    m_catalogueSegment = segment(l10n::tr(QStringLiteral("Каталог")));
    m_catalogueSegment->setObjectName(QStringLiteral("workshop_catalogue"));
    auto *group = new QButtonGroup(this);
    group->setExclusive(true);
    group->addButton(m_mineSegment);
    group->addButton(m_catalogueSegment);
    // setChecked emits no clicked signal, so setMode doesn't run here and the first request is the
    // reload at the end of the constructor.
    m_mineSegment->setChecked(true);
    segments->addWidget(m_mineSegment);
    segments->addWidget(m_catalogueSegment);
    column->addLayout(segments);
    connect(m_mineSegment, &QAbstractButton::clicked, this, [this] { setMode(false); });
    connect(m_catalogueSegment, &QAbstractButton::clicked, this, [this] { setMode(true); });

    m_searchRow = new QWidget;
    auto *searchLine = new QHBoxLayout(m_searchRow);
    searchLine->setContentsMargins(0, 0, 0, 0);
    m_search = new SearchField(l10n::tr(QStringLiteral("Поиск по названию")));
    m_search->setObjectName(QStringLiteral("workshop_search"));
    connect(m_search, &QLineEdit::returnPressed, this, [this] { search(); });
    searchLine->addWidget(m_search, 1);
    QPushButton *find = makeOutlinedButton(l10n::tr(QStringLiteral("Найти")));
    find->setObjectName(QStringLiteral("workshop_find"));
    connect(find, &QPushButton::clicked, this, [this] { search(); });
    m_find = find;
    searchLine->addWidget(find);
    column->addWidget(m_searchRow);

    m_progress = new QProgressBar;
    // An empty range makes the bar show endless activity, as the length of a request isn't known.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(3);
    column->addWidget(m_progress);

    // Starts empty; rebuildList puts the list into it.
    m_scroll = workshopScroll(nullptr);
    column->addWidget(m_scroll, 1);
    // The segments, the search and the list in one column, as the other
    // workshop pages keep on a wide window.
    m_body->addWidget(centredColumnHolder(content, kWorkshopColumnWidth));
    // The order matters: watchAccount picks the pages by number, 0 for the content and 1 for this
    // notice.
    m_body->addWidget(workshopAccountChangedBody());

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new VelminaPageScaffold(bar, m_body, nullptr, std::nullopt, this));
    connect(&m_state, &AppState::changed, this, [this] { watchAccount(); });
    watchAccount();
    // Comes last because rebuildList and load use the progress bar, search row, search field and
    // scroll area made above.
    reload();
}

StickerWorkshopScreen::~StickerWorkshopScreen()
{
    // Loads still running end without effect.
    ++m_generation;
}

// Only switches what is visible and loads nothing. Should the account match again, the list
// reappears as it stands.
void StickerWorkshopScreen::watchAccount()
{
    const bool same = sameWorkshopAccount(m_state, m_api);
    m_body->setCurrentIndex(same ? 0 : 1);
    m_shelfAction->setVisible(same);
    m_createAction->setVisible(same);
}

void StickerWorkshopScreen::reload() { spawnDetached(load()); }

QCoro::Task<> StickerWorkshopScreen::load()
{
    const QPointer<StickerWorkshopScreen> self(this);
    const int generation = ++m_generation;
    m_loading = true;
    m_error.reset();
    // Shows the progress bar at once and clears an old error, while packs loaded earlier stay
    // visible until the answer comes.
    rebuildList();
    // Remembered before the wait, so that the answer is read in the shape belonging to the request
    // that was sent.
    const bool catalogue = m_catalogue;
    // The search text is taken from the field at each catalogue load, so turning a page also uses
    // the text that stands there now.
    const QString path = catalogue ? QStringLiteral("/catalog?")
                                         + encodeQuery({{QStringLiteral("page"), QString::number(m_page)},
                                                        {QStringLiteral("q"), m_search->text().trimmed()}})
                                   : QStringLiteral("/library");
    auto requesting = m_api.request("GET", path);
    const WorkshopAnswer answer = co_await std::move(requesting);
    // The page may have been destroyed during the wait, so self is tested before any member is
    // read.
    if (!self || generation != m_generation)
        co_return;
    if (!answer.ok()) {
        m_error = answer.error;
    } else {
        // Gives no list if the key is missing, isn't an array or holds anything but objects: one
        // wrong entry rejects the whole list. An empty array is a valid answer with no packs.
        const auto packsIn = [&](const char *key) -> std::optional<QList<WorkshopPack>> {
            const auto found = answer.object.find(key);
            if (found == answer.object.end() || !found->is_array())
                return std::nullopt;
            QList<WorkshopPack> packs;
            for (const Json &pack : *found) {
                if (!pack.is_object())
                    return std::nullopt;
                packs.append(WorkshopPack(pack));
            }
            return packs;
        };
        const QString wrongShape = l10n::tr(QStringLiteral("Сервер прислал непонятный ответ"));
        if (catalogue) {
            const std::optional<QList<WorkshopPack>> items = packsIn("items");
            const auto pages = answer.object.find("pages");
            // Nothing is stored until the shape is known to be right, so a bad answer leaves the
            // earlier packs in place behind the error.
            if (!items) {
                m_error = wrongShape;
            } else {
                m_catalogueItems = *items;
                // A missing or non-numeric page count is taken as 1, which also hides the pager.
                m_pages = pages != answer.object.end() && pages->is_number() ? int(pages->get<double>()) : 1;
            }
        } else {
            const std::optional<QList<WorkshopPack>> own = packsIn("owned");
            const std::optional<QList<WorkshopPack>> added = packsIn("installed");
            // Both lists must be readable before either is replaced, so the two sections come from
            // the same answer.
            if (!own || !added) {
                m_error = wrongShape;
            } else {
                m_own = *own;
                m_added = *added;
            }
        }
    }
    m_loading = false;
    rebuildList();
}

// Starts from page 1, since the page number belongs to the list being left. Clicking the segment
// already chosen comes through here too and so reloads.
void StickerWorkshopScreen::setMode(bool catalogue)
{
    m_catalogue = catalogue;
    m_page = 1;
    reload();
}

void StickerWorkshopScreen::search()
{
    // A new search can have fewer pages than the one before, so it starts from the first.
    m_page = 1;
    reload();
}

void StickerWorkshopScreen::turnPage(int delta)
{
    // The bounds aren't checked here; the pager keeps them by disabling its back button on page 1
    // and its next button on the last page.
    m_page += delta;
    m_scroll->verticalScrollBar()->setValue(0);
    reload();
}

// Takes charge of the given page: it goes to the navigator, or is deleted if there is none. The
// list is loaded again after the page closes, as packs may have been changed there.
QCoro::Task<> StickerWorkshopScreen::openAbove(QWidget *page)
{
    const QPointer<StickerWorkshopScreen> self(this);
    Navigator *navigator = Navigator::of(this);
    if (!navigator) {
        delete page;
        co_return;
    }
    auto pushing = navigator->push(page);
    co_await std::move(pushing);
    // This screen can be gone by the time the page above it closes.
    if (self)
        reload();
}

QCoro::Task<> StickerWorkshopScreen::create()
{
    const QPointer<StickerWorkshopScreen> self(this);
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        co_return;
    auto pushing = navigator->push(new StickerPackCreateScreen(m_state, m_api));
    const std::optional<QVariant> result = co_await std::move(pushing);
    // No result means the creation page was closed without making a pack; the list is then left as
    // it is, without a reload.
    if (!self || !result)
        co_return;
    // The creation page returns the pack as JSON text, which is parsed here for the editor.
    const std::optional<Json> pack = parseJson(result->toString().toUtf8());
    if (!pack)
        co_return;
    // The new pack opens straight in the editor; openAbove reloads when the editor closes, so
    // create needs no reload of its own.
    auto waiting = openAbove(new WorkshopPackEditor(m_state, WorkshopPack(*pack), m_api, m_pictures));
    co_await std::move(waiting);
}

// `own` decides two things: whether the second line ends in the review status or the author, and
// whether a press opens the editor or the preview.
QWidget *StickerWorkshopScreen::packRow(const WorkshopPack &pack, bool own)
{
    auto *row = new QPushButton;
    row->setObjectName(QStringLiteral("workshop_pack_row"));
    row->setProperty("packId", pack.id());
    row->setFlat(true);
    row->setCursor(Qt::PointingHandCursor);
    row->setMinimumHeight(80);
    row->setAccessibleName(pack.title());
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(12, 8, 12, 8);
    line->setSpacing(12);
    const QList<WorkshopSticker> stickers = pack.stickers();
    // The first sticker serves as the pack's picture. Its url is joined to the API origin; a pack
    // without stickers passes an empty address.
    line->addWidget(new WorkshopStickerImage(
        m_pictures, stickers.isEmpty() ? QString() : m_state.mediaUrlContext().apiOrigin + stickers.front().url, kThumb));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *title = bodyTextLabel(pack.title(), 16, 600, false);
    // The labels lie on top of the button, so they let the mouse through and a press on the text
    // still reaches the row.
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(title);
    const QString tail = own ? workshopReviewStatusLabel(pack.reviewStatus()) : pack.author();
    auto *meta = bodyTextLabel(stickerCountText(stickers.size()) + QStringLiteral(" · ") + tail, 14, 400, true);
    meta->setObjectName(QStringLiteral("workshop_pack_row_meta"));
    meta->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(meta);
    line->addLayout(texts, 1);
    // The pack is captured by value because a load can replace the lists while this row still
    // exists.
    connect(row, &QPushButton::clicked, this, [this, pack, own] {
        if (own)
            spawnDetached(openAbove(new WorkshopPackEditor(m_state, pack, m_api, m_pictures)));
        else
            spawnDetached(openAbove(new WorkshopPackPreview(m_state, pack, m_api, pack.shareCode(), m_onSticker,
                                                            m_pictures)));
    });
    return row;
}

void StickerWorkshopScreen::rebuildList()
{
    m_progress->setVisible(m_loading);
    m_searchRow->setVisible(m_catalogue);
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("workshop_list"));
    list->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 24);
    column->setSpacing(8);
    // An error takes the place of the packs in both modes, with a button that repeats the load for
    // the current mode and page.
    if (m_error) {
        auto *error = secondaryNote(*m_error);
        error->setObjectName(QStringLiteral("workshop_error"));
        column->addWidget(error);
        auto *retry = new VelminaFilledButton(l10n::tr(QStringLiteral("Повторить")), [this] { reload(); });
        retry->setObjectName(QStringLiteral("workshop_retry"));
        column->addWidget(retry, 0, Qt::AlignHCenter);
    } else if (m_catalogue) {
        // While loading, an empty list only means that no answer has come yet, so the note waits.
        if (!m_loading && m_catalogueItems.isEmpty()) {
            // An empty search field means the catalogue itself has nothing to show; otherwise it
            // was the query that found nothing.
            auto *empty = secondaryNote(m_search->text().trimmed().isEmpty()
                                            ? l10n::tr(QStringLiteral("Одобренные наборы появятся здесь"))
                                            : l10n::tr(QStringLiteral("По этому запросу наборов нет")));
            empty->setObjectName(QStringLiteral("workshop_empty"));
            column->addWidget(empty);
        }
        for (const WorkshopPack &pack : m_catalogueItems)
            column->addWidget(packRow(pack, false));
        if (m_pages > 1) {
            auto *pager = new QHBoxLayout;
            QPushButton *back = makeOutlinedButton(l10n::tr(QStringLiteral("Назад")));
            back->setObjectName(QStringLiteral("workshop_previous"));
            // With 3 pages and page 1 shown, back is disabled, the label reads "1 / 3" and next is
            // enabled.
            back->setEnabled(m_page > 1);
            connect(back, &QPushButton::clicked, this, [this] { turnPage(-1); });
            auto *shown = bodyTextLabel(QString::number(m_page) + QStringLiteral(" / ")
                                            + QString::number(std::max(m_pages, 1)),
                                        14, 500, false);
            shown->setObjectName(QStringLiteral("workshop_page"));
            QPushButton *next = makeOutlinedButton(l10n::tr(QStringLiteral("Далее")));
            next->setObjectName(QStringLiteral("workshop_next"));
            next->setEnabled(m_page < m_pages);
            connect(next, &QPushButton::clicked, this, [this] { turnPage(1); });
            pager->addWidget(back);
            pager->addStretch(1);
            pager->addWidget(shown);
            pager->addStretch(1);
            pager->addWidget(next);
            column->addLayout(pager);
        }
    } else {
        column->addWidget(heading(l10n::tr(QStringLiteral("Созданные мной"))));
        for (const WorkshopPack &pack : m_own)
            column->addWidget(packRow(pack, true));
        // Offered only after loading, so that it doesn't flash up for a user whose packs are still
        // on their way.
        if (m_own.isEmpty() && !m_loading) {
            auto *first = new VelminaFilledButton(l10n::tr(QStringLiteral("Создать первый набор")),
                                                  [this] { spawnDetached(create()); });
            first->setObjectName(QStringLiteral("workshop_create_first"));
            column->addWidget(first);
        }
        column->addWidget(heading(l10n::tr(QStringLiteral("Добавленные наборы"))));
        // Added packs open in the preview, like those of the catalogue, and not in the editor.
        for (const WorkshopPack &pack : m_added)
            column->addWidget(packRow(pack, false));
        column->addWidget(secondaryNote(
            l10n::tr(QStringLiteral("Наборы сохраняются в аккаунте. Изображения загружаются с сервера."))));
    }
    // Takes up the spare height, so a short list stays at the top.
    column->addStretch(1);
    // Later: the press that asked for this may come from a row of the old list.
    if (QWidget *old = m_scroll->takeWidget())
        old->deleteLater();
    m_scroll->setWidget(list);
    m_list = list;
}

} // namespace velmina
