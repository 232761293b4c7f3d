/*
 * Builds the captcha dialog's body and runs its lifetime over the window's overlay host. apply()
 * writes the widgets' state from m_busy, m_error and the pending challenge, so solve() calls it
 * after changing either field. solve() sends the typed code and then either closes the layer or
 * keeps the dialog with an error. m_closing is set before a solved code or a change of account
 * closes the layer, so those two paths never both close it. showPostsCaptchaDialog() keeps a flag
 * on the host for as long as the dialog is shown.
 */
#include "ui/posts/posts_captcha_dialog.h"

#include "l10n/tr.h"
#include "state/app_state.h"
#include "state/sending/sending_state.h"
#include "state/wait_guard.h"
#include "theme/velmina_colors.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_states.h"
#include "utils/async.h"
#include "ui/widgets/safe_svg_picture.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

const char *const kOpenFlag = "postsCaptchaOpen";

// The challenge's picture at a height of 80, drawn from its SVG with every
// external reference taken out.
class CaptchaPicture : public SafeSvgPicture {
public:
    explicit CaptchaPicture(QWidget *parent) : SafeSvgPicture(parent)
    {
        setFixedHeight(80);
        setAccessibleName(l10n::tr(QStringLiteral("Код проверки")));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!drawable())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(VelminaColors::of(this).border, 1));
        painter.setBrush(QColor(Qt::white));
        // Half a pixel in on each side puts the 1-pixel border on pixel centres, so it is drawn
        // sharp and is not cut at the widget's edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        // The inset keeps the picture off the rounded frame and leaves it 80 - 2 * 6 = 68 pixels
        // of height.
        paintFitted(painter, QRectF(rect()).adjusted(12, 6, -12, -6));
    }
};

} // namespace

PostsCaptchaDialog::PostsCaptchaDialog(AppState &state, QString accountId, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_accountId(std::move(accountId))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto *intro = new QLabel(
        l10n::tr(QStringLiteral("Введите код с изображения. После проверки повторите действие — ваш текст сохранён.")), this);
    intro->setWordWrap(true);
    intro->setTextFormat(Qt::PlainText);
    column->addWidget(intro);
    m_picture = new CaptchaPicture(this);
    column->addWidget(m_picture);
    auto *label = new QLabel(l10n::tr(QStringLiteral("Код с изображения")), this);
    column->addWidget(label);
    m_code = new VelminaDialogTextField({.hintText = QString(), .maxLength = kCodeLength, .autofocus = true}, this);
    m_code->setObjectName(QStringLiteral("posts-captcha-code"));
    m_code->setAccessibleName(label->text());
    column->addWidget(m_code);
    m_errorLabel = new QLabel(this);
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setWordWrap(true);
    column->addWidget(m_errorLabel);
    // The field's submit and the confirm button both start solve(); its busy check makes a second
    // start do nothing while the first one waits.
    connect(m_code, &VelminaDialogTextField::submitted, this, [this] { spawnDetached(solve()); });
    m_later = new VelminaDialogAction({.label = l10n::tr(QStringLiteral("Позже")), .onPressed = [this] { closeEnclosingLayer(this); }});
    m_later->setObjectName(QStringLiteral("posts-captcha-later"));
    m_confirm = new VelminaFilledButton(l10n::tr(QStringLiteral("Подтвердить")), [this] { spawnDetached(solve()); });
    m_confirm->setObjectName(QStringLiteral("posts-captcha-confirm"));
    // Both buttons are created without a parent, so they are given one here;
    // showPostsCaptchaDialog() hands the same pointers to the alert dialog as its actions.
    m_later->setParent(this);
    m_confirm->setParent(this);
    // A new challenge and a change of account both reach the open dialog through this signal; the
    // direct call below fills the widgets for the first time.
    connect(&state, &AppState::changed, this, [this] { apply(); });
    apply();
}

void PostsCaptchaDialog::apply()
{
    if (m_state.currentUserId() != m_accountId) {
        // Another account: the dialog goes without sending anything.
        if (!m_closing) {
            m_closing = true;
            // Closing waits for the next turn of the event loop, because apply() can run inside
            // the constructor, before the widget sits in a layer, or inside the state's own
            // signal.
            QTimer::singleShot(0, this, [self = QPointer<PostsCaptchaDialog>(this)] {
                if (self)
                    closeEnclosingLayer(self);
            });
        }
        // Returning here keeps the other account's challenge from being read into this dialog.
        return;
    }
    const std::optional<Json> challenge = m_state.sending().captchaChallenge();
    const QString svg = challenge ? readText(*challenge, {"svg"}) : QString();
    auto *picture = static_cast<CaptchaPicture *>(m_picture);
    picture->setSvg(svg);
    // drawable() is asked after setSvg(), so it answers for the new picture. Without a challenge
    // the SVG is empty and the picture is hidden.
    picture->setVisible(!svg.isEmpty() && picture->drawable());
    // Its line is kept while there is no error, measured in the font it is
    // drawn in (a space, not a reserved height: the font arrives with the
    // window), so that an error neither grows the dialog nor makes its body
    // scroll.
    m_errorLabel->setText(m_error.value_or(QStringLiteral(" ")));
    QPalette palette = m_errorLabel->palette();
    palette.setColor(QPalette::WindowText, VelminaColors::of(this).danger());
    m_errorLabel->setPalette(palette);
    m_later->setEnabled(!m_busy);
    m_confirm->setEnabled(!m_busy);
    m_confirm->setText(m_busy ? l10n::tr(QStringLiteral("Проверяем…")) : l10n::tr(QStringLiteral("Подтвердить")));
    m_confirm->setAccessibleName(m_confirm->text());
    // The two labels differ in length, so the layout is told to ask for the button's size again.
    m_confirm->updateGeometry();
}

// An empty answer means the code was accepted and closes the dialog. A text is the reason for
// refusal: it is shown and the buttons are enabled for another try. An earlier error stays visible
// while the next code is checked.
QCoro::Task<> PostsCaptchaDialog::solve()
{
    // The account is compared here as well, since apply() closes the dialog a turn later and a
    // click can still arrive in between.
    if (m_busy || m_state.currentUserId() != m_accountId)
        co_return;
    m_busy = true;
    apply();
    // The dialog may be destroyed during the wait, so after it the members are reached only
    // through this pointer.
    QPointer<PostsCaptchaDialog> self(this);
    std::optional<QString> answer;
    bool failed = false;
    try {
        auto solving = m_state.sending().solveCaptcha(m_code->text());
        answer = co_await std::move(solving);
    } catch (const StaleAnswer &) {
        // A stale answer goes on to whoever awaits the task instead of becoming the retry message
        // below.
        throw;
    } catch (...) {
        failed = true;
    }
    // With m_closing set, the account changed during the wait and the close is already scheduled,
    // so the answer is dropped.
    if (!self || self->m_closing)
        co_return;
    if (!failed && !answer) {
        self->m_closing = true;
        closeEnclosingLayer(self);
        co_return;
    }
    self->m_busy = false;
    self->m_error = failed ? l10n::tr(QStringLiteral("Не удалось проверить код. Повторите попытку.")) : *answer;
    self->apply();
}

QCoro::Task<> showPostsCaptchaDialog(QWidget *context, AppState &state)
{
    OverlayHost *host = context ? OverlayHost::of(context) : nullptr;
    // A hidden context ends the task too. A host that never showed the dialog has no such
    // property, and the invalid QVariant it returns reads as false.
    if (!host || !context->isVisible() || host->property(kOpenFlag).toBool())
        co_return;
    // Set before the first wait, so a request that comes while the dialog is open sees it. Both
    // the normal and the throwing way out must reset it, or this window would show no captcha
    // again.
    host->setProperty(kOpenFlag, true);
    QPointer<OverlayHost> owner(host);
    try {
        // The account id is fixed at opening; the dialog compares it with the current one from
        // then on.
        auto *content = new PostsCaptchaDialog(state, state.currentUserId());
        auto *dialog = new VelminaAlertDialog({.title = l10n::tr(QStringLiteral("Проверка безопасности")),
                                               .content = content,
                                               .actions = {content->laterButton(), content->confirmButton()}});
        dialog->setObjectName(QStringLiteral("posts-captcha-dialog"));
        auto showing = host->showDialog(dialog);
        (void)co_await std::move(showing);
    } catch (...) {
        if (owner)
            owner->setProperty(kOpenFlag, false);
        throw;
    }
    if (owner)
        owner->setProperty(kOpenFlag, false);
}

} // namespace velmina
