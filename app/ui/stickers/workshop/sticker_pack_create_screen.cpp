/*
 * Shows a form for a new sticker pack, posts its title and description, and closes with the
 * created pack as JSON text. The form shares a stack with a notice that takes its place whenever
 * the app's account is no longer the one the API object belongs to. create() checks the title,
 * locks the form, waits for the answer and then either pops the page or unlocks the form and shows
 * the error.
 */
#include "ui/stickers/workshop/sticker_pack_create_screen.h"

#include "l10n/tr.h"
#include "state/app_state.h"
#include "theme/velmina_colors.h"
#include "ui/auth/auth_input.h"
#include "ui/glass/glass_app_bar.h"
#include "ui/layout/overlay_host.h"
#include "ui/stickers/workshop/workshop_pack_preview.h"
#include "ui/stickers/workshop/workshop_page_parts.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {
namespace {

QString titleInvalid() { return l10n::tr(QStringLiteral("Введите название набора")); }

} // namespace

StickerPackCreateScreen::StickerPackCreateScreen(AppState &state, StickerWorkshopApi api, QWidget *parent)
    : NavigatorPage(parent)
    , m_state(state)
    , m_api(std::move(api))
{
    setObjectName(QStringLiteral("StickerPackCreateScreen"));
    auto *bar = makeSecondaryScreenAppBar(l10n::tr(QStringLiteral("Новый набор")), {}, makePageBackButton(this), this);
    m_body = new QStackedWidget;

    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    auto *headline = bodyTextLabel(l10n::tr(QStringLiteral("Ваши стикеры")), 22, 700, false);
    headline->setAlignment(Qt::AlignCenter);
    column->addWidget(headline);
    auto *lead = bodyTextLabel(
        l10n::tr(QStringLiteral("Придумайте название. Фотографии и рисунки можно добавить на следующем шаге.")), 14,
        400, true, true);
    lead->setAlignment(Qt::AlignCenter);
    column->addWidget(lead);

    column->addWidget(bodyTextLabel(l10n::tr(QStringLiteral("Название")), 13, 500, true));
    AuthTextField *titleBox =
        workshopLineField(l10n::tr(QStringLiteral("Например, наши котики")), kTitleLimit, QStringLiteral("workshop_create_title"));
    m_title = titleBox->edit();
    // Typing leaves the error alone until a first submit has failed; from then on it follows each
    // change.
    connect(m_title, &QLineEdit::textChanged, this, [this] {
        if (m_showErrors)
            validate();
    });
    // m_description is assigned further down; the lambda reads it when Enter is pressed, by which
    // time it exists.
    connect(m_title, &QLineEdit::returnPressed, this, [this] { m_description->setFocus(); });
    column->addWidget(titleBox);
    m_titleError = bodyTextLabel(titleInvalid(), 13, 400, false);
    m_titleError->setObjectName(QStringLiteral("workshop_create_title_error"));
    whenThemed(m_titleError, [](QWidget *w) {
        QPalette palette = w->palette();
        palette.setColor(QPalette::WindowText, VelminaColors::of(w).danger());
        w->setPalette(palette);
    });
    m_titleError->hide();
    column->addWidget(m_titleError);

    column->addWidget(bodyTextLabel(l10n::tr(QStringLiteral("Описание · необязательно")), 13, 500, true));
    m_description = workshopTextArea({}, 2, 4, kDescriptionLimit, QStringLiteral("workshop_create_description"));
    column->addWidget(m_description);

    m_create = new VelminaFilledButton(l10n::tr(QStringLiteral("Создать набор")), [this] { spawnDetached(create()); });
    m_create->setObjectName(QStringLiteral("workshop_create_submit"));
    column->addWidget(m_create);
    auto *note = bodyTextLabel(
        l10n::tr(QStringLiteral("Набор сохраняется в вашем аккаунте. Вы сами решаете, с кем им поделиться.")), 14, 400,
        true, true);
    note->setAlignment(Qt::AlignCenter);
    column->addWidget(note);
    column->addStretch(1);

    // The order fixes the indexes watchAccount() uses: 0 for the form, 1 for the notice.
    m_body->addWidget(workshopScroll(content));
    m_body->addWidget(workshopAccountChangedBody());
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new VelminaPageScaffold(bar, m_body, nullptr, std::nullopt, this));
    connect(&m_state, &AppState::changed, this, [this] { watchAccount(); });
    // The signal reports later changes, so the first state has to be checked by hand.
    watchAccount();
}

QAbstractButton *StickerPackCreateScreen::createButton() const { return m_create; }

void StickerPackCreateScreen::watchAccount()
{
    const bool same = sameWorkshopAccount(m_state, m_api);
    // The form is hidden and not destroyed, so typed text is still there if the account matches
    // again.
    m_body->setCurrentIndex(same ? 0 : 1);
}

// A title of spaces counts as empty, by the same test as in create().
void StickerPackCreateScreen::validate() { m_titleError->setVisible(m_title->text().trimmed().isEmpty()); }

void StickerPackCreateScreen::setBusy(bool busy)
{
    // The fields are locked along with the button, so the form keeps showing what was sent; m_busy
    // also stops a second create() from posting the pack twice.
    m_busy = busy;
    m_title->setEnabled(!busy);
    m_description->setEnabled(!busy);
    m_create->setEnabled(!busy);
    m_create->setText(busy ? l10n::tr(QStringLiteral("Создаём…")) : l10n::tr(QStringLiteral("Создать набор")));
}

QCoro::Task<> StickerPackCreateScreen::create()
{
    if (m_busy)
        co_return;
    if (m_title->text().trimmed().isEmpty()) {
        m_showErrors = true;
        validate();
        co_return;
    }
    // The page can be closed while the request runs; the pointer turns null then, and the
    // coroutine ends without touching any widget.
    const QPointer<StickerPackCreateScreen> self(this);
    setBusy(true);
    const Json body{{"title", toStd(m_title->text().trimmed())},
                    {"description", toStd(m_description->toPlainText().trimmed())}};
    auto requesting = m_api.request("POST", QStringLiteral("/packs"), body);
    const WorkshopAnswer answer = co_await std::move(requesting);
    if (!self)
        co_return;
    setBusy(false);
    // A failed answer gets end() as well, so the test below covers both cases. An accepted answer
    // without a "pack" object, such as {"pack": null}, does not close the page but falls through
    // to the message.
    const auto pack = answer.ok() ? answer.object.find("pack") : answer.object.end();
    if (answer.ok() && pack != answer.object.end() && pack->is_object()) {
        if (Navigator *navigator = Navigator::of(this))
            navigator->pop(QVariant(QString::fromStdString(dumpJson(*pack))));
        co_return;
    }
    // The answer's own error comes first; the general text serves when it has none. The form is
    // already unlocked with its text in place, so the person can try again.
    const QString text = answer.error.value_or(l10n::tr(QStringLiteral("Сервер прислал непонятный ответ")));
    if (OverlayHost *host = OverlayHost::of(this))
        host->showSnack(text);
}

} // namespace velmina
