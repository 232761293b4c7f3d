/*
 * Edits one sticker pack: the text fields and m_items hold the working copy, while m_pack holds
 * the pack as last given to the page or answered by the server. Moving or removing a sticker
 * changes m_items alone, and save() sends the difference. The button actions run one at a time
 * through runBusy(), and each returns an error text to show, or nothing on success or cancel. An
 * answered pack goes through takeAnswered(), which replaces m_pack and m_items together, so
 * submit, share and both uploads save first to keep local edits and to send the newest revision.
 * The page can be destroyed during any wait, so a QPointer is checked before members are touched
 * again.
 */
#include "ui/stickers/workshop/workshop_pack_editor.h"

#include "api/velmina_api.h"
#include "l10n/tr.h"
#include "state/app_state.h"
#include "theme/velmina_colors.h"
#include "ui/auth/auth_input.h"
#include "ui/composer/media_pickers.h"
#include "ui/glass/glass_app_bar.h"
#include "ui/layout/overlay_host.h"
#include "ui/stickers/workshop/sticker_image_editor.h"
#include "ui/stickers/workshop/workshop_pack_preview.h"
#include "ui/stickers/workshop/workshop_page_parts.h"
#include "ui/stickers/workshop/workshop_row_list.h"
#include "ui/stickers/workshop/workshop_share_sheet.h"
#include "ui/stickers/workshop/workshop_sticker_grid.h"
#include "ui/widgets/network_picture_source.h"
#include "ui/widgets/picture_source.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/animated_image.h"
#include "utils/async.h"
#include "utils/worker.h"

#include <QtCore/QFile>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace velmina {
namespace {

// The row list reserves this plus 8 for the leading picture, 96 in total.
constexpr int kRowImage = 88;
constexpr int kTitleLimit = 60;
constexpr int kDescriptionLimit = 240;
constexpr int kTagsLimit = 124;

QString statusText(const WorkshopPack &pack) { return workshopReviewStatusLabel(pack.reviewStatus()); }

// Reads the tags from the raw JSON of the pack. A missing "tags" key or a value that is not an
// array gives an empty list, so the tags field starts blank; ["cats", "fun"] becomes "cats, fun"
// in the field.
QStringList tagsOf(const WorkshopPack &pack)
{
    QStringList tags;
    const auto found = pack.data().find("tags");
    if (found != pack.data().end() && found->is_array())
        for (const Json &tag : *found)
            tags.append(textForm(tag));
    return tags;
}

QLabel *fieldLabel(const QString &text) { return bodyTextLabel(text, 13, 500, true); }

// The colour is looked up inside the callback from the widget handed to it, so it is that of the
// theme in force when the callback runs.
void colourDanger(QLabel *label)
{
    whenThemed(label, [](QWidget *w) {
        QPalette palette = w->palette();
        palette.setColor(QPalette::WindowText, VelminaColors::of(w).danger());
        w->setPalette(palette);
    });
}

} // namespace

// The page works without a picture source or a file picker from the caller: it falls back to the
// account's network source and to a Qt picker. m_items is filled from the member m_pack, because
// the parameter has been moved from by then; m_pack must therefore stay declared before m_items.
WorkshopPackEditor::WorkshopPackEditor(AppState &state, WorkshopPack pack, StickerWorkshopApi api,
                                       PictureSource *pictures, std::shared_ptr<FilePicker> files, QWidget *parent)
    : NavigatorPage(parent)
    , m_state(state)
    , m_pack(std::move(pack))
    , m_api(std::move(api))
    , m_pictures(pictures ? pictures : NetworkPictureSource::forAccount(state, this))
    , m_files(files ? std::move(files) : std::make_shared<QtFilePicker>(this))
    , m_items(m_pack.stickers())
{
    setObjectName(QStringLiteral("WorkshopPackEditor"));
    auto *saveAction = new QPushButton(l10n::tr(QStringLiteral("Сохранить")));
    saveAction->setObjectName(QStringLiteral("workshop_editor_save"));
    saveAction->setFlat(true);
    // The success message is shown here and not in save(), since submit, share and the uploads
    // also call save() and go on to a step of their own. With nothing changed save() succeeds
    // without a request, and the message still appears.
    connect(saveAction, &QPushButton::clicked, this, [this] {
        spawnDetached(runBusy([this]() -> QCoro::Task<std::optional<QString>> {
            const QPointer<WorkshopPackEditor> self(this);
            auto saving = save();
            const std::optional<QString> error = co_await std::move(saving);
            if (self && !error)
                snack(l10n::tr(QStringLiteral("Сохранено в аккаунте")));
            co_return error;
        }));
    });
    m_save = saveAction;
    auto *bar = makeSecondaryScreenAppBar(l10n::tr(QStringLiteral("Набор")), {saveAction}, makePageBackButton(this), this);

    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(16, 12, 16, 24);
    column->setSpacing(8);
    m_progress = new QProgressBar;
    // An equal minimum and maximum put the Qt bar in its indeterminate state, as the actions
    // report no progress figure.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(3);
    m_progress->hide();
    column->addWidget(m_progress);

    column->addWidget(fieldLabel(l10n::tr(QStringLiteral("Название"))));
    AuthTextField *titleBox = workshopLineField({}, kTitleLimit, QStringLiteral("workshop_editor_title"), m_pack.title());
    m_title = titleBox->edit();
    column->addWidget(titleBox);
    column->addWidget(fieldLabel(l10n::tr(QStringLiteral("Описание"))));
    m_description =
        workshopTextArea({}, 2, 3, kDescriptionLimit, QStringLiteral("workshop_editor_description"), m_pack.description());
    column->addWidget(m_description);
    column->addWidget(fieldLabel(l10n::tr(QStringLiteral("Теги через запятую · до пяти"))));
    AuthTextField *tagsBox = workshopLineField({}, kTagsLimit, QStringLiteral("workshop_editor_tags"),
                                               tagsOf(m_pack).join(QStringLiteral(", ")));
    m_tags = tagsBox->edit();
    column->addWidget(tagsBox);

    m_status = bodyTextLabel(QString(), 14, 400, true);
    m_status->setObjectName(QStringLiteral("workshop_editor_status"));
    column->addWidget(m_status);
    m_shareNote = bodyTextLabel(l10n::tr(QStringLiteral("Сохранённые изменения будут видны по существующей ссылке.")),
                                14, 400, true, true);
    column->addWidget(m_shareNote);
    m_reason = bodyTextLabel(QString(), 14, 400, false, true);
    m_reason->setObjectName(QStringLiteral("workshop_editor_reason"));
    colourDanger(m_reason);
    column->addWidget(m_reason);
    m_count = bodyTextLabel(QString(), 14, 400, true, true);
    m_count->setObjectName(QStringLiteral("workshop_editor_count"));
    column->addWidget(m_count);
    auto *add = new VelminaFilledButton(l10n::tr(QStringLiteral("Добавить стикер")), [this] { this->add(); });
    add->setObjectName(QStringLiteral("workshop_editor_add"));
    m_add = add;
    column->addWidget(add);
    auto *addAnimation = makeOutlinedButton(l10n::tr(QStringLiteral("Добавить анимацию")));
    addAnimation->setObjectName(QStringLiteral("workshop_editor_add_animation"));
    connect(addAnimation, &QPushButton::clicked, this, [this] {
        // A full pack is ignored silently here, while add() explains the limit in a snack.
        if (m_busy || m_items.size() >= kWorkshopMaxStickers)
            return;
        spawnDetached(runBusy([this] { return this->addAnimation(); }));
    });
    m_addAnimation = addAnimation;
    column->addWidget(addAnimation);
    m_animationNote = bodyTextLabel(QString(), 14, 400, true, true);
    m_animationNote->setObjectName(QStringLiteral("workshop_editor_animation_note"));
    column->addWidget(m_animationNote);
    m_rows = new WorkshopRowList({iconly(0xE925), l10n::tr(QStringLiteral("Удалить стикер из набора"))}, true);
    m_rows->setObjectName(QStringLiteral("workshop_editor_rows"));
    m_rows->setInset(0);
    m_rows->setAccessibleName(l10n::tr(QStringLiteral("Стикеры набора")));
    // The painter reads m_items by index, so m_items and the rows must change together, as
    // moveSticker(), removeSticker() and takeAnswered() do by calling rebuildRows(). The bound
    // check covers a repaint that comes while the list still has more rows than m_items. The
    // picture address is the account's API origin followed by the sticker's own url.
    m_rows->setLeading(kRowImage + 8, [this](QPainter &painter, int index, const QRectF &square) {
        if (index < m_items.size())
            paintWorkshopSticker(painter, square, m_pictures, m_state.mediaUrlContext().apiOrigin + m_items[index].url,
                                 m_rows);
    });
    if (m_pictures)
        connect(m_pictures, &PictureSource::changed, m_rows, qOverload<>(&QWidget::update));
    connect(m_rows, &WorkshopRowList::moved, this, [this](int from, int to) { moveSticker(from, to); });
    // The sticker's id is passed on instead of the row index, because the confirmation dialog
    // waits and the index could point at another sticker by the time it is answered.
    connect(m_rows, &WorkshopRowList::actionPressed, this, [this](int index) {
        if (index < m_items.size())
            spawnDetached(removeSticker(m_items[index].id));
    });
    column->addWidget(m_rows);

    // Builds an outlined button that runs a member coroutine under runBusy(). The member pointer
    // is captured by value, so the click handler does not depend on this local lambda after the
    // constructor returns.
    const auto action = [this, column](const QString &text, const QString &name, auto run) {
        auto *button = makeOutlinedButton(text);
        button->setObjectName(name);
        connect(button, &QPushButton::clicked, this, [this, run] { spawnDetached(runBusy([this, run] { return (this->*run)(); })); });
        column->addWidget(button);
        return button;
    };
    m_share = action(l10n::tr(QStringLiteral("Поделиться набором")), QStringLiteral("workshop_editor_share"),
                     &WorkshopPackEditor::share);
    m_submit = action(l10n::tr(QStringLiteral("На модерацию")), QStringLiteral("workshop_editor_submit"),
                      &WorkshopPackEditor::submit);
    column->addWidget(bodyTextLabel(
        l10n::tr(QStringLiteral("Одобренная версия сохраняется в каталоге. Новые изменения будут проверены отдельно.")),
        14, 400, true, true));
    m_withdraw = action(l10n::tr(QStringLiteral("Отозвать заявку")), QStringLiteral("workshop_editor_withdraw"),
                        &WorkshopPackEditor::withdraw);
    m_delete = action(l10n::tr(QStringLiteral("Удалить набор")), QStringLiteral("workshop_editor_delete"),
                      &WorkshopPackEditor::deletePack);
    column->addStretch(1);

    m_body = new QStackedWidget;
    // The order matters: watchAccount() selects index 0 for the editor and index 1 for the notice
    // that the account has changed.
    m_body->addWidget(workshopScroll(content));
    m_body->addWidget(workshopAccountChangedBody());
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new VelminaPageScaffold(bar, m_body, nullptr, std::nullopt, this));
    connect(&m_state, &AppState::changed, this, [this] { watchAccount(); });
    // From here on the calls fill and switch widgets built above, so they must stay after the
    // whole layout: setBusy() alone touches seven buttons, the progress bar and the rows.
    watchAccount();
    refreshPackParts();
    refreshAnimationParts();
    rebuildRows();
    setBusy(false);
    // Started last and not awaited, so the page is usable while the server's answer about animated
    // uploads is on its way.
    spawnDetached(readCapabilities());
}

QCoro::Task<> WorkshopPackEditor::readCapabilities()
{
    const QPointer<WorkshopPackEditor> self(this);
    auto reading = m_api.request("GET", QStringLiteral("/capabilities"));
    const WorkshopAnswer answer = co_await std::move(reading);
    if (!self)
        co_return;
    // A failed read is not told: the animation button stays hidden.
    m_capabilities = answer.ok() ? answer.object : Json{{"animatedUpload", false}};
    refreshAnimationParts();
}

// Derives both the button and the note from m_capabilities, so it must be called after each change
// of that member. It changes visibility only; whether the button is enabled belongs to setBusy().
void WorkshopPackEditor::refreshAnimationParts()
{
    m_addAnimation->setVisible(workshopAnimatedUploadAllowed(m_capabilities));
    const std::optional<QString> note = workshopAnimationNote(m_capabilities);
    m_animationNote->setText(note.value_or(QString()));
    m_animationNote->setVisible(note.has_value());
}

// Snapshot of what the user sees now. The ids follow the order of m_items, which is how a move or
// a removal reaches the comparison in unsaved() and the body built by save().
WorkshopEditorFields WorkshopPackEditor::fields() const
{
    QStringList ids;
    for (const WorkshopSticker &sticker : m_items)
        ids.append(sticker.id);
    return {m_title->text(), m_description->toPlainText(), m_tags->text(), ids};
}

// Compares with m_pack, not with the values the page opened with, so the baseline moves forward
// whenever takeAnswered() stores a newer pack.
bool WorkshopPackEditor::unsaved() const { return workshopFieldsDiffer(m_pack, fields()); }

// Reads the revision at the moment of the call. Build the body after save() has finished: if the
// pack was at revision 4 and the save answered with 5, a body built earlier would still say 4.
Json WorkshopPackEditor::revisionBody() const { return Json{{"expectedRevision", m_pack.revision()}}; }

// The tail carries its own leading slash: for a pack with id p1, "/submit" gives
// "/packs/p1/submit", and an empty tail gives "/packs/p1", used for saving and deleting.
QString WorkshopPackEditor::packPath(const QString &tail) const
{
    return QStringLiteral("/packs/") + pathSegment(m_pack.id()) + tail;
}

void WorkshopPackEditor::watchAccount()
{
    const bool same = sameWorkshopAccount(m_state, m_api);
    m_body->setCurrentIndex(same ? 0 : 1);
    // The save button sits in the app bar, outside m_body, so switching the stack does not hide
    // it.
    m_save->setVisible(same);
}

// Without an overlay host above the page the message is dropped silently.
void WorkshopPackEditor::snack(const QString &text)
{
    if (OverlayHost *host = OverlayHost::of(this))
        host->showSnack(text);
}

// The flag guards the code paths and the disabled widgets show it to the user. The text fields
// stay editable during an action; takeAnswered() does not write to them, so text typed meanwhile
// is kept and compared with the new m_pack.
void WorkshopPackEditor::setBusy(bool busy)
{
    m_busy = busy;
    m_progress->setVisible(busy);
    for (QAbstractButton *button : {m_save, m_add, m_addAnimation, m_share, m_submit, m_withdraw, m_delete})
        button->setEnabled(!busy);
    m_rows->setActionEnabled(!busy);
    m_rows->setReorderEnabled(!busy);
}

// Shows the server's view of the pack, so it reads m_pack only and has to follow every assignment
// to it. The share note needs a share code, the reason needs a non-empty text, and withdrawing is
// offered only while the review status is "pending".
void WorkshopPackEditor::refreshPackParts()
{
    m_status->setText(statusText(m_pack));
    m_shareNote->setVisible(m_pack.shareCode().has_value());
    const QString reason = m_pack.reviewReason();
    m_reason->setText(l10n::trFormat(QStringLiteral("Причина доработки: {0}"), {reason}));
    m_reason->setVisible(!reason.isEmpty());
    m_withdraw->setVisible(m_pack.reviewStatus() == QLatin1String("pending"));
}

void WorkshopPackEditor::rebuildRows()
{
    m_count->setText(l10n::trFormat(QStringLiteral("{0} / 60 стикеров · удерживайте, чтобы переместить."),
                                    {int(m_items.size())}));
    QList<WorkshopRow> rows;
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const WorkshopSticker &sticker = m_items[i];
        // A sticker without a label is named by its position, counted from one: the item at index
        // 0 reads "Стикер 1". Such a name changes when the sticker is moved, so it must not be
        // used to identify it; the id does that.
        rows.append({sticker.id,
                     sticker.label.isEmpty() ? l10n::trFormat(QStringLiteral("Стикер {0}"), {int(i + 1)}) : sticker.label,
                     l10n::tr(QStringLiteral("Удерживайте для переноса"))});
    }
    m_rows->setRows(std::move(rows));
}

// Local until the next save. The busy check repeats what the disabled reordering already
// expresses, because an action in progress ends in takeAnswered(), which would overwrite the new
// order.
void WorkshopPackEditor::moveSticker(qsizetype from, qsizetype to)
{
    if (m_busy)
        return;
    moveWithinList(m_items, from, to);
    rebuildRows();
}

// Takes the id by value, so the coroutine keeps its own copy while the dialog is open. It does not
// go through runBusy(), hence the page can become busy during the question.
QCoro::Task<> WorkshopPackEditor::removeSticker(QString id)
{
    const QPointer<WorkshopPackEditor> self(this);
    auto confirming = confirmWorkshopRemoval(this, l10n::tr(QStringLiteral("Удалить стикер из набора?")));
    const bool confirmed = co_await std::move(confirming);
    // m_busy is tested after the wait, not before it: an action begun while the dialog was open
    // may be about to replace m_items. In that case the confirmed removal is dropped.
    if (!confirmed || !self || m_busy)
        co_return;
    m_items.removeIf([&id](const WorkshopSticker &sticker) { return sticker.id == id; });
    rebuildRows();
}

// The single place where an answer enters the page. m_items is overwritten by the server's list,
// so unsaved moves and removals would be lost here; callers that must keep them save first. The
// text fields are left as they are.
void WorkshopPackEditor::takeAnswered(const WorkshopPack &pack)
{
    m_pack = pack;
    m_items = pack.stickers();
    refreshPackParts();
    rebuildRows();
}

// Drops the action when another one is running, without queueing it. The action is a by-value
// parameter, so the closure stays in this coroutine's frame until the awaited task ends; a lambda
// that is itself a coroutine needs that, since its captures live in the closure. The page stays
// busy while the action waits for its dialogs and sheets too.
QCoro::Task<> WorkshopPackEditor::runBusy(Action action)
{
    if (m_busy)
        co_return;
    const QPointer<WorkshopPackEditor> self(this);
    setBusy(true);
    auto acting = action();
    const std::optional<QString> error = co_await std::move(acting);
    // The page is gone, so neither the snack nor the busy state has anything to act on.
    if (!self)
        co_return;
    if (error)
        snack(*error);
    setBusy(false);
}

// Returns nothing on success, when there is nothing to save, and also when the page was destroyed
// after a good answer. Callers therefore have to check their own QPointer and cannot take an empty
// result as proof that the page exists.
QCoro::Task<std::optional<QString>> WorkshopPackEditor::save()
{
    if (!unsaved())
        co_return std::nullopt;
    const QPointer<WorkshopPackEditor> self(this);
    const Json body = workshopSaveBody(m_pack, fields());
    auto requesting = m_api.request("PATCH", packPath(), body);
    const WorkshopAnswer answer = co_await std::move(requesting);
    if (!answer.ok())
        co_return answer.error;
    // A successful status is not enough: without a "pack" object there would be no new revision
    // for the following requests, so the answer is reported as an error and m_pack stays as it
    // was.
    const auto pack = answer.object.find("pack");
    if (pack == answer.object.end() || !pack->is_object())
        co_return l10n::tr(QStringLiteral("Сервер прислал непонятный ответ"));
    if (self)
        takeAnswered(WorkshopPack(*pack));
    co_return std::nullopt;
}

// Saves first so that the version sent for review contains the edits on screen. A failed save
// stops here and its error is shown by runBusy(); the submit request is then never made.
QCoro::Task<std::optional<QString>> WorkshopPackEditor::submit()
{
    const QPointer<WorkshopPackEditor> self(this);
    auto saving = save();
    const std::optional<QString> saveFailed = co_await std::move(saving);
    if (saveFailed)
        co_return saveFailed;
    if (!self)
        co_return std::nullopt;
    const Json body = revisionBody();
    auto requesting = m_api.packRequest("POST", packPath(QStringLiteral("/submit")), body);
    const WorkshopPackAnswer answer = co_await std::move(requesting);
    // The presence of a pack decides success here, so the dereference below is covered by this
    // check.
    if (!answer.pack)
        co_return answer.error;
    if (self) {
        takeAnswered(*answer.pack);
        snack(l10n::tr(QStringLiteral("Набор отправлен на модерацию")));
    }
    co_return std::nullopt;
}

// The revision comes straight from m_pack, as no save precedes this request.
QCoro::Task<std::optional<QString>> WorkshopPackEditor::withdraw()
{
    const QPointer<WorkshopPackEditor> self(this);
    const Json body = revisionBody();
    auto requesting = m_api.packRequest("POST", packPath(QStringLiteral("/withdraw")), body);
    const WorkshopPackAnswer answer = co_await std::move(requesting);
    if (!answer.pack)
        co_return answer.error;
    if (self)
        takeAnswered(*answer.pack);
    co_return std::nullopt;
}

// Saves, asks the server for a share token, then shows the sheet with it. The answer must hold
// both a "pack" object and a "shareToken"; if either is absent nothing is taken over and an error
// is shown.
QCoro::Task<std::optional<QString>> WorkshopPackEditor::share()
{
    const QPointer<WorkshopPackEditor> self(this);
    auto saving = save();
    const std::optional<QString> saveFailed = co_await std::move(saving);
    if (saveFailed)
        co_return saveFailed;
    if (!self)
        co_return std::nullopt;
    const Json body = revisionBody();
    auto requesting = m_api.request("POST", packPath(QStringLiteral("/share")), body);
    const WorkshopAnswer answer = co_await std::move(requesting);
    if (!answer.ok())
        co_return answer.error;
    const auto pack = answer.object.find("pack");
    const auto token = answer.object.find("shareToken");
    if (pack == answer.object.end() || !pack->is_object() || token == answer.object.end())
        co_return l10n::tr(QStringLiteral("Сервер прислал непонятный ответ"));
    // Checked again because the page is about to be updated and to serve as the parent of the
    // sheet.
    if (!self)
        co_return std::nullopt;
    takeAnswered(WorkshopPack(*pack));
    auto sharing = showWorkshopShareSheet(this, m_state, textForm(*token));
    // Waiting for the sheet keeps runBusy() open, so the other actions stay disabled until it
    // closes.
    co_await std::move(sharing);
    co_return std::nullopt;
}

// Asks first; a refusal counts as a quiet cancel, not an error. Unsaved edits are not sent, since
// the pack is going away.
QCoro::Task<std::optional<QString>> WorkshopPackEditor::deletePack()
{
    const QPointer<WorkshopPackEditor> self(this);
    auto confirming = confirmWorkshopRemoval(this, l10n::tr(QStringLiteral("Удалить набор?")));
    const bool confirmed = co_await std::move(confirming);
    if (!confirmed || !self)
        co_return std::nullopt;
    const Json body = revisionBody();
    auto requesting = m_api.request("DELETE", packPath(), body);
    const WorkshopAnswer answer = co_await std::move(requesting);
    if (!answer.ok())
        co_return answer.error;
    if (self) {
        // Set before the pop so that willPop() lets the page close without asking about edits to a
        // pack that no longer exists.
        m_leaving = true;
        if (Navigator *navigator = Navigator::of(this))
            navigator->pop();
    }
    co_return std::nullopt;
}

// The limit is tested before runBusy(), so a full pack gets its explanation without the page
// turning busy or a sheet opening.
void WorkshopPackEditor::add()
{
    if (m_items.size() >= kWorkshopMaxStickers) {
        snack(l10n::tr(QStringLiteral("В наборе может быть до 60 стикеров")));
        return;
    }
    spawnDetached(runBusy([this] { return addSticker(); }));
}

namespace {

// At most one byte past the limit, so a file that grew after it was
// measured is still told apart.
QByteArray readPicked(const PickedFile &file)
{
    std::unique_ptr<QIODevice> device;
    if (file.openStream)
        device = file.openStream();
    // Reached when the picker gave no stream factory or the factory returned null; the path is
    // then opened directly. If that fails as well, the result is empty, which the callers treat as
    // an unusable file.
    if (!device) {
        auto opened = std::make_unique<QFile>(file.path);
        if (opened->open(QIODevice::ReadOnly))
            device = std::move(opened);
    }
    if (!device || !device->isOpen())
        return {};
    return device->read(kWorkshopMaxPickedBytes + 1);
}

// The picked file's bytes, read on a worker, only when the size the picker
// reports is within the limit; empty otherwise or when unreadable.
QCoro::Task<QByteArray> readPickedWithinLimit(PickedFile file)
{
    if (!workshopPickedSizeAccepted(file.size))
        co_return QByteArray();
    // The lambda holds its own copy of the file description, so the worker does not reach into the
    // page or the coroutine for it.
    auto working = runOnWorker<QByteArray>([file] { return readPicked(file); });
    co_return co_await std::move(working);
}

// A click closes the sheet with the value as its answer. The value also ends the object name, so
// row 0 is "workshop_source_0".
QPushButton *sheetRow(const QString &text, QWidget *sheet, int value)
{
    auto *row = new QPushButton(text, sheet);
    row->setObjectName(QStringLiteral("workshop_source_") + QString::number(value));
    row->setFlat(true);
    row->setMinimumHeight(52);
    QObject::connect(row, &QPushButton::clicked, row, [row, value] { closeEnclosingLayer(row, value); });
    return row;
}

// "Новый стикер": the label and the emoji, or none when not added.
QWidget *namingDialog()
{
    auto *dialog = new QWidget;
    dialog->setObjectName(QStringLiteral("workshop_naming_dialog"));
    dialog->setMinimumWidth(320);
    dialog->setAutoFillBackground(true);
    auto *column = new QVBoxLayout(dialog);
    column->setContentsMargins(20, 20, 20, 16);
    column->addWidget(bodyTextLabel(l10n::tr(QStringLiteral("Новый стикер")), 18, 600, false));
    AuthTextField *labelBox = workshopLineField(l10n::tr(QStringLiteral("Название")), 60, QStringLiteral("workshop_naming_label"));
    QLineEdit *label = labelBox->edit();
    column->addWidget(labelBox);
    AuthTextField *emojiBox = workshopLineField(l10n::tr(QStringLiteral("Эмодзи")), 12, QStringLiteral("workshop_naming_emoji"));
    QLineEdit *emoji = emojiBox->edit();
    column->addWidget(emojiBox);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton *cancel = makeOutlinedButton(l10n::tr(QStringLiteral("Отмена")));
    QObject::connect(cancel, &QPushButton::clicked, dialog, [dialog] { closeEnclosingLayer(dialog); });
    // The answer is a two-item list with the label at index 0 and the emoji at index 1;
    // addSticker() reads it by these positions. Cancel closes the layer without a value.
    auto *confirm = new VelminaFilledButton(l10n::tr(QStringLiteral("Добавить")), [dialog, label, emoji] {
        closeEnclosingLayer(dialog, QVariant(QStringList{label->text(), emoji->text()}));
    });
    confirm->setObjectName(QStringLiteral("workshop_naming_add"));
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
    return dialog;
}

} // namespace

// Goes through source sheet, file picker, size and animation checks, save, image editor, naming
// dialog and upload. Backing out of a dialog returns nothing, so no message appears. The save
// comes before the editor, so edits to the pack stay saved even if the user cancels afterwards.
QCoro::Task<std::optional<QString>> WorkshopPackEditor::addSticker()
{
    const QPointer<WorkshopPackEditor> self(this);
    auto *sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("workshop_source_sheet"));
    sheet->setAutoFillBackground(true);
    auto *rows = new QVBoxLayout(sheet);
    // A desktop has no gallery of its own: both rows open the file dialog.
    rows->addWidget(sheetRow(l10n::tr(QStringLiteral("Галерея")), sheet, 0));
    rows->addWidget(sheetRow(l10n::tr(QStringLiteral("Файл")), sheet, 1));
    auto sourcing = showAdaptiveModalSheet(this, sheet);
    const std::optional<QVariant> source = co_await std::move(sourcing);
    // Only the presence of an answer matters, not which row gave it.
    if (!self || !source)
        co_return std::nullopt;
    // A shared copy keeps the picker alive through the wait even if the page, and m_files with it,
    // is destroyed.
    const std::shared_ptr<FilePicker> files = m_files;
    auto picking = files->pick({.type = FilePickerType::images,
                                .allowedExtensions = {QStringLiteral("png"), QStringLiteral("jpg"),
                                                      QStringLiteral("jpeg"), QStringLiteral("webp")}});
    const std::optional<std::vector<PickedFile>> picked = co_await std::move(picking);
    if (!self || !picked || picked->empty())
        co_return std::nullopt;
    const PickedFile file = picked->front();
    auto reading = readPickedWithinLimit(file);
    const QByteArray bytes = co_await std::move(reading);
    if (!self)
        co_return std::nullopt;
    // Two cases meet here: empty bytes mean that the file was unreadable or its reported size was
    // refused, and the second test catches a file that grew, which arrives one byte over the
    // limit.
    if (bytes.isEmpty() || !workshopPickedSizeAccepted(bytes.size()))
        co_return l10n::tr(QStringLiteral("Нужен файл PNG, JPEG или WebP до 8 МБ"));
    // Tested on the content, so an animated WebP or PNG is stopped although its extension passed
    // the picker. The user is sent to the other button, which uploads the bytes unchanged.
    if (looksAnimatedImage(bytes))
        co_return l10n::tr(
            QStringLiteral("Используйте «Добавить анимацию», чтобы сохранить движение GIF, PNG или WebP."));
    auto saving = save();
    const std::optional<QString> saveFailed = co_await std::move(saving);
    if (saveFailed)
        co_return saveFailed;
    // Covers both a destroyed page and a page without a navigator.
    Navigator *navigator = self ? Navigator::of(this) : nullptr;
    if (!navigator)
        co_return std::nullopt;
    auto editing = navigator->push(new StickerImageEditor(bytes));
    const std::optional<QVariant> sticker = co_await std::move(editing);
    if (!self || !sticker || sticker->toByteArray().isEmpty())
        co_return std::nullopt;
    OverlayHost *host = OverlayHost::of(this);
    if (!host)
        co_return std::nullopt;
    auto naming = host->showDialog(namingDialog());
    const std::optional<QVariant> named = co_await std::move(naming);
    if (!self || !named)
        co_return std::nullopt;
    const QStringList texts = named->toStringList();
    // The order turns round here: the emoji, index 1, is passed before the label, index 0.
    // QStringList::value() gives an empty string for a missing index, so a short list does not
    // fail. Both are trimmed, so " Кот " is sent as "Кот".
    auto uploading = m_api.uploadItem(m_pack, sticker->toByteArray(), texts.value(1).trimmed(), texts.value(0).trimmed(),
                                      QStringLiteral("sticker.png"));
    const WorkshopPackAnswer answer = co_await std::move(uploading);
    if (!answer.pack)
        co_return answer.error;
    if (self)
        takeAnswered(*answer.pack);
    co_return std::nullopt;
}

// Asks for the capabilities again instead of relying on the read made at opening, since the
// permission may have changed while the page was open. The fresh answer also updates the button
// and the note, and supplies the extensions for the picker.
QCoro::Task<std::optional<QString>> WorkshopPackEditor::addAnimation()
{
    const QPointer<WorkshopPackEditor> self(this);
    auto reading = m_api.request("GET", QStringLiteral("/capabilities"));
    const WorkshopAnswer capabilities = co_await std::move(reading);
    if (!capabilities.ok())
        co_return capabilities.error;
    if (!self)
        co_return std::nullopt;
    m_capabilities = capabilities.object;
    refreshAnimationParts();
    if (!workshopAnimatedUploadAllowed(m_capabilities))
        co_return l10n::tr(QStringLiteral("Загрузка анимации не разрешена администратором."));
    const std::shared_ptr<FilePicker> files = m_files;
    auto picking = files->pick({.type = FilePickerType::any, .allowedExtensions = workshopAnimationFormats(capabilities.object)});
    const std::optional<std::vector<PickedFile>> picked = co_await std::move(picking);
    if (!self || !picked || picked->empty())
        co_return std::nullopt;
    const PickedFile file = picked->front();
    auto fileReading = readPickedWithinLimit(file);
    const QByteArray bytes = co_await std::move(fileReading);
    if (!self)
        co_return std::nullopt;
    if (bytes.isEmpty() || !workshopPickedSizeAccepted(bytes.size()))
        co_return l10n::tr(QStringLiteral("Выберите файл до 8 МБ."));
    // Needed before the upload: its answer replaces m_items, and the request is made with m_pack,
    // which the save brings up to date.
    auto saving = save();
    const std::optional<QString> saveFailed = co_await std::move(saving);
    if (saveFailed)
        co_return saveFailed;
    if (!self)
        co_return std::nullopt;
    // The picked bytes go out untouched under the file's own name, with neither emoji nor label,
    // as this path has no image editor or naming dialog.
    auto uploading = m_api.uploadItem(m_pack, bytes, QString(), QString(), file.name);
    const WorkshopPackAnswer answer = co_await std::move(uploading);
    if (!answer.pack)
        co_return answer.error;
    if (self)
        takeAnswered(*answer.pack);
    co_return std::nullopt;
}

// Lets the page go at once when nothing is unsaved or leaving was already settled, and otherwise
// asks the user.
QCoro::Task<bool> WorkshopPackEditor::willPop()
{
    if (m_leaving || !unsaved())
        co_return true;
    const QPointer<WorkshopPackEditor> self(this);
    auto confirming = confirmLeavingWorkshopEdits(this);
    const bool leave = co_await std::move(confirming);
    // Remembers the consent so that a later call does not ask again. The page may have been
    // destroyed while the question was open, so the member is written only if it still exists.
    if (leave && self)
        m_leaving = true;
    co_return leave;
}

} // namespace velmina
