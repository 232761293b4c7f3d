/*
 * Lets the user choose and order the sticker packs shown in the chat, on a local copy of the shelf
 * that is sent to the server only on saving. load fetches the shelf and derives the active keys
 * from it, and rebuild then swaps in a loading, error or list page. Edits from the two row lists
 * go through edit, which replaces the active keys and has refreshControls fill both lists again.
 * Each load raises m_generation, and a load or save that resumes under another number stops
 * without touching the page. m_loading, m_saving and m_shelf together decide which page is shown
 * and which controls work.
 */
#include "ui/stickers/workshop/sticker_shelf_settings_screen.h"

#include "l10n/tr.h"
#include "state/app_state.h"
#include "state/stickers/sticker_workshop_api.h"
#include "state/stickers/stickers_state.h"
#include "ui/bubbles/sticker_pack_card_store.h"
#include "ui/glass/glass_app_bar.h"
#include "ui/layout/overlay_host.h"
#include "ui/stickers/workshop/workshop_page_parts.h"
#include "ui/stickers/workshop/workshop_row_list.h"
#include "ui/stickers/workshop/workshop_rules.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

namespace velmina {
namespace {

QString withoutBadState(QString text)
{
    // Cuts the first "Bad state: " and its 11 characters wherever it stands, so "Bad state: no
    // access" is shown as "no access".
    if (const qsizetype at = text.indexOf(QLatin1String("Bad state: ")); at >= 0)
        text.remove(at, 11);
    return text;
}

QString countLineText(qsizetype active)
{
    // The limit is part of the translated text and not taken from kShelfMaxActive, so the two have
    // to be changed together.
    return l10n::trFormat(QStringLiteral("В чате · {0} / 10"), {active});
}

} // namespace

StickerShelfSettingsScreen::StickerShelfSettingsScreen(AppState &state, QWidget *parent)
    : NavigatorPage(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("StickerShelfSettingsScreen"));
    m_refresh = makeThemedIconButton(hugeIcon(0xF130), 22, l10n::tr(QStringLiteral("Обновить настройки")));
    m_refresh->setObjectName(QStringLiteral("shelf_refresh"));
    connect(m_refresh, &QAbstractButton::clicked, this, [this] { reload(); });
    m_save = makeThemedIconButton(hugeIcon(0xF133), 22, l10n::tr(QStringLiteral("Сохранить")));
    m_save->setObjectName(QStringLiteral("shelf_save"));
    connect(m_save, &QAbstractButton::clicked, this, [this] { spawnDetached(save()); });
    auto *bar = makeSecondaryScreenAppBar(l10n::tr(QStringLiteral("Наборы в чате")), {m_refresh, m_save},
                                          makePageBackButton(this), this);
    m_body = new QStackedWidget;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new VelminaPageScaffold(bar, m_body, nullptr, std::nullopt, this));
    connect(&m_state, &AppState::changed, this, [this] { watchAccount(); });
    // Starts the first load, since m_loadedOnce is still false.
    watchAccount();
}

StickerShelfSettingsScreen::~StickerShelfSettingsScreen()
{
    // Loads and saves still running end without effect.
    ++m_generation;
}

QWidget *StickerShelfSettingsScreen::body() const { return m_body; }

void StickerShelfSettingsScreen::watchAccount()
{
    const QString signedIn = m_state.currentUserId();
    // AppState::changed also arrives while the account stays the same; reloading then would throw
    // away edits not yet saved.
    if (m_loadedOnce && m_accountId == signedIn)
        return;
    m_loadedOnce = true;
    m_accountId = signedIn;
    reload();
}

void StickerShelfSettingsScreen::reload() { spawnDetached(load()); }

QCoro::Task<> StickerShelfSettingsScreen::load()
{
    const QPointer<StickerShelfSettingsScreen> self(this);
    const int generation = ++m_generation;
    m_loading = true;
    // A save overtaken by this load returns before it clears the flag itself, so it is cleared
    // here.
    m_saving = false;
    m_shelf.reset();
    m_error.reset();
    rebuild();
    // The result waits in locals until the generation check, so an outdated answer never reaches
    // the members.
    std::optional<StickerShelfData> shelf;
    std::optional<QString> failure;
    try {
        auto loading = m_state.stickers().loadStickerShelf();
        shelf = co_await std::move(loading);
        // An error reported inside the answer and a thrown exception end in the same error page.
        if (shelf->error)
            failure = *shelf->error;
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    // self has to be tested first: m_generation can't be read once the page is gone.
    if (!self || generation != m_generation)
        co_return;
    if (failure) {
        m_error = withoutBadState(*failure);
    } else {
        QStringList active;
        // The arranged order becomes the order of the active keys, which is what the user edits
        // and what save sends.
        for (const StickerPackDefinition &pack : shelf->preferences.arrange(shelf->packs))
            active.append(pack.shelfKey());
        m_shelf = std::move(shelf);
        m_activeKeys = active;
    }
    // Must come before rebuild, which would otherwise build the loading page again.
    m_loading = false;
    rebuild();
}

QCoro::Task<> StickerShelfSettingsScreen::save()
{
    if (!m_shelf || m_saving || m_loading)
        co_return;
    const QPointer<StickerShelfSettingsScreen> self(this);
    // Read but not raised: a save makes no load void, yet a load begun during the save, say after
    // an account change, makes the rest of this save void.
    const int generation = m_generation;
    m_saving = true;
    refreshControls();
    // Built before the wait; edit refuses changes while m_saving is set, so the keys on screen
    // stay those that were sent.
    const Json body = shelfSaveBody(*m_shelf, m_activeKeys);
    StickerWorkshopApi api(m_state);
    auto sending = api.request("PATCH", QStringLiteral("/shelf"), body);
    const WorkshopAnswer answer = co_await std::move(sending);
    if (!self || generation != m_generation)
        co_return;
    m_saving = false;
    if (answer.ok()) {
        if (Navigator *navigator = Navigator::of(this))
            navigator->pop(QVariant(true));
        co_return;
    }
    // The shelf and the edited keys are kept after a failure, so the user can press save again.
    if (OverlayHost *host = OverlayHost::of(this))
        host->showSnack(withoutBadState(*answer.error));
    refreshControls();
}

// The pointers lead into m_shelf->packs and are valid only until the shelf is reset or replaced.
// Empty packs are skipped, and of several packs with one key the first is taken.
QList<const StickerPackDefinition *> StickerShelfSettingsScreen::listedPacks() const
{
    QList<const StickerPackDefinition *> packs;
    if (!m_shelf)
        return packs;
    QSet<QString> seen;
    for (const StickerPackDefinition &pack : m_shelf->packs)
        if (pack.count > 0 && !seen.contains(pack.shelfKey())) {
            seen.insert(pack.shelfKey());
            packs.append(&pack);
        }
    return packs;
}

QString StickerShelfSettingsScreen::rowSubtitle(const StickerPackDefinition &pack) const
{
    QString text = stickerCountText(pack.count);
    if (pack.isOwnPack())
        text += QStringLiteral(" · ")
                + (pack.owned ? l10n::tr(QStringLiteral("Создан мной")) : l10n::tr(QStringLiteral("Добавлен")));
    return text;
}

// The list handlers change the arrangement through here. The page isn't built again:
// refreshControls refills the existing lists.
void StickerShelfSettingsScreen::edit(QStringList activeKeys)
{
    if (m_saving || !m_shelf)
        return;
    m_activeKeys = std::move(activeKeys);
    refreshControls();
}

void StickerShelfSettingsScreen::rebuild()
{
    // Cleared first because the old page is about to go. On the loading and error pages they stay
    // null, which tells refreshControls to stop after the two buttons.
    m_activeList = nullptr;
    m_archivedList = nullptr;
    m_count = nullptr;
    QWidget *next = nullptr;
    if (m_loading) {
        next = new VelminaLoadState(QString(), QString(), true);
        next->setObjectName(QStringLiteral("shelf_loading"));
    } else if (!m_shelf) {
        next = new VelminaLoadState(m_error.value_or(l10n::tr(QStringLiteral("Не удалось загрузить настройки"))),
                                    QString(), false, [this] { reload(); });
        next->setObjectName(QStringLiteral("shelf_error"));
    } else {
        auto *content = new QWidget;
        auto *column = new QVBoxLayout(content);
        column->setContentsMargins(0, 12, 0, 24);
        column->setSpacing(6);
        auto *hint = bodyTextLabel(l10n::tr(QStringLiteral("До 10 наборов в панели отправки. Архив сохраняет набор в "
                                                           "библиотеке. Порядок общий для мобильной и веб-версии.")),
                                   14, 400, true, true);
        hint->setContentsMargins(16, 0, 16, 4);
        column->addWidget(hint);
        m_count = bodyTextLabel(QString(), 15, 600, false);
        m_count->setObjectName(QStringLiteral("shelf_count"));
        m_count->setContentsMargins(16, 8, 16, 0);
        column->addWidget(m_count);
        m_activeList = new WorkshopRowList({hugeIcon(0xF1B0), l10n::tr(QStringLiteral("В архив"))}, true);
        m_activeList->setObjectName(QStringLiteral("shelf_active"));
        connect(m_activeList, &WorkshopRowList::actionPressed, this, [this](int index) {
            if (index < 0 || index >= m_activeList->rows().size())
                return;
            QStringList keys = m_activeKeys;
            // Removed by key and not by row number, since a key without a listed pack takes no row
            // and shifts the numbering.
            keys.removeAll(m_activeList->rows()[index].key);
            edit(keys);
        });
        connect(m_activeList, &WorkshopRowList::moved, this, [this](int from, int to) {
            QStringList keys = m_activeKeys;
            moveWithinList(keys, from, to);
            edit(keys);
        });
        column->addWidget(m_activeList);
        auto *archiveHeading = bodyTextLabel(l10n::tr(QStringLiteral("Архив")), 15, 600, false);
        archiveHeading->setContentsMargins(16, 14, 16, 0);
        column->addWidget(archiveHeading);
        auto *allShown = bodyTextLabel(l10n::tr(QStringLiteral("Все наборы видны в чате.")), 14, 400, true, true);
        allShown->setObjectName(QStringLiteral("shelf_all_shown"));
        allShown->setContentsMargins(16, 0, 16, 0);
        column->addWidget(allShown);
        m_archivedList = new WorkshopRowList({hugeIcon(0xF8A3), l10n::tr(QStringLiteral("Показать в чате"))}, false);
        m_archivedList->setObjectName(QStringLiteral("shelf_archived"));
        connect(m_archivedList, &WorkshopRowList::actionPressed, this, [this](int index) {
            // The limit is checked here as well as through the disabled action, so a press can't
            // take the active keys past it.
            if (index < 0 || index >= m_archivedList->rows().size() || m_activeKeys.size() >= kShelfMaxActive)
                return;
            // A pack taken from the archive goes to the end of the chat's order.
            edit(m_activeKeys + QStringList{m_archivedList->rows()[index].key});
        });
        column->addWidget(m_archivedList);
        column->addStretch(1);
        next = workshopScroll(content);
        next->setObjectName(QStringLiteral("shelf_list"));
    }
    // Later: the press that asked for this may come from the old body.
    while (m_body->count() > 0) {
        QWidget *old = m_body->widget(0);
        m_body->removeWidget(old);
        old->deleteLater();
    }
    m_body->addWidget(next);
    // Set before refreshControls, which looks up the archive note inside it.
    m_content = next;
    refreshControls();
}

void StickerShelfSettingsScreen::refreshControls()
{
    m_refresh->setEnabled(!m_saving);
    m_save->setEnabled(m_shelf.has_value() && !m_saving && !m_loading);
    if (!m_activeList)
        return;
    const QList<const StickerPackDefinition *> packs = listedPacks();
    QHash<QString, const StickerPackDefinition *> byKey;
    for (const StickerPackDefinition *pack : packs)
        byKey.insert(pack->shelfKey(), pack);
    // A key whose pack is not listed has nothing to show: it stays in the
    // edited keys (and so is sent as active) but takes no row.
    QList<WorkshopRow> active;
    for (const QString &key : std::as_const(m_activeKeys))
        if (const StickerPackDefinition *pack = byKey.value(key))
            active.append({key, pack->title, rowSubtitle(*pack)});
    QList<WorkshopRow> archived;
    // Whatever is listed but not active counts as archived, in the shelf's own order; archiving
    // therefore needs no list of its own.
    const QSet<QString> activeSet(m_activeKeys.begin(), m_activeKeys.end());
    for (const StickerPackDefinition *pack : packs)
        if (!activeSet.contains(pack->shelfKey()))
            archived.append({pack->shelfKey(), pack->title, rowSubtitle(*pack)});
    m_activeList->setRows(active);
    m_activeList->setActionEnabled(!m_saving);
    m_activeList->setReorderEnabled(!m_saving);
    m_archivedList->setRows(archived);
    // Counts keys and not rows, so an active key without a row uses up a place too, as it does in
    // the count line.
    m_archivedList->setActionEnabled(!m_saving && m_activeKeys.size() < kShelfMaxActive);
    // Either the archive list or the note that all packs are shown is visible, never both.
    m_archivedList->setVisible(!archived.isEmpty());
    if (QWidget *note = m_content->findChild<QWidget *>(QStringLiteral("shelf_all_shown")))
        note->setVisible(archived.isEmpty());
    m_count->setText(countLineText(m_activeKeys.size()));
}

} // namespace velmina
