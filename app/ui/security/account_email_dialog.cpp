/*
 * Asks the server to change the signed-in account's address, then shows the code it answers until
 * that code runs out. Actions change a few members (step, busy flag, error, code, seconds left)
 * and call sync(), which derives from them what is visible, enabled and written. submit() checks
 * the input and starts send(), a detached coroutine that holds the dialog through a QPointer and
 * tests it and the account again after each wait. A received code starts a one-second timer that
 * drives sync() until expiry. finish() closes the layer with a result map, which
 * showAccountEmailDialog() hands to its caller.
 */
#include "ui/security/account_email_dialog.h"

#include "l10n/tr.h"
#include "models/user.h"
#include "services/open_link.h"
#include "state/app_state.h"
#include "state/settings/account_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "ui/auth/auth_form.h"
#include "ui/auth/auth_input.h"
#include "ui/auth/sign_in_window.h"
#include "ui/layout/overlay_host.h"
#include "ui/new_chat/bot_token_dialog.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QRegularExpression>
#include <QtGui/QPainter>
#include <QtGui/QResizeEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace velmina {

namespace {

// Also stands in for an "expiresIn" too large to parse, since toLongLong() fails on overflow; only
// values that parse reach the cap below.
constexpr int kDefaultCodeSeconds = 300;
constexpr int kMostCodeSeconds = 3600;
constexpr auto kNoticeFor = std::chrono::seconds(2);

// Reads the theme of the widget it is given, so callers wrap it in a lambda and let the label
// supply itself instead of passing a finished style.
TextStyle dialogText(const QWidget *w, double size, QColor color, int weight = 400)
{
    return themeOf(w).textTheme.bodyMedium.withSize(size).withWeight(weight).withColor(color);
}

// Takes the style as a function because the label is made before it joins the dialog's layout; an
// empty text is fine, sync() fills it later.
QLabel *wrappedLabel(const QString &text, std::function<TextStyle(const QWidget *)> style, bool centred = false)
{
    QLabel *label = plainLabel(text);
    label->setWordWrap(true);
    if (centred)
        label->setAlignment(Qt::AlignHCenter);
    applyTextStyle(label, std::move(style));
    return label;
}

// The code's box: the subtle fill with rounded corners behind the label.
class CodeBox final : public QLabel {
public:
    CodeBox()
    {
        setAlignment(Qt::AlignCenter);
        setTextInteractionFlags(Qt::TextSelectableByMouse);
        // Keeps the code's text away from the rounded edge that paintEvent() draws.
        setContentsMargins(16, 14, 16, 14);
    }

protected:
    // Draws the fill first and lets QLabel put the text over it; in the other order the fill would
    // cover the code.
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(VelminaColors::of(this).subtle());
        painter.drawRoundedRect(QRectF(rect()), 14, 14);
        // QLabel opens its own painter on this widget, and Qt allows one active painter per
        // device, so this one has to end first.
        painter.end();
        QLabel::paintEvent(event);
    }
};

// The accent while the code is valid, the muted colour once it expired.
TextStyle codeStyle(const QWidget *w)
{
    // Depends on the dynamic property "expired", which sync() sets before it applies this style
    // again. Until the property exists it reads as false, so the code starts in the accent colour.
    const VelminaColors &colors = VelminaColors::of(w);
    TextStyle style = dialogText(w, 22, w->property("expired").toBool() ? colors.mutedText() : colors.accent, 500);
    style.letterSpacing = 1;
    return style;
}

// Minutes are not padded, seconds are: 125 gives "2:05", and the longest time, 3600, gives
// "60:00".
QString timeLeftText(int seconds)
{
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

int emailCodeSeconds(const Json &answer)
{
    // The key is looked up on an object only; an array, a string or null goes to the default
    // through the next test.
    const auto found = answer.is_object() ? answer.find("expiresIn") : answer.end();
    if (!answer.is_object() || found == answer.end() || found->is_null())
        return kDefaultCodeSeconds;
    const QString text = textForm(*found).trimmed();
    bool whole = false;
    // Takes the whole trimmed text or fails: "90" gives 90, while "1.5" or "soon" leaves the flag
    // false and falls back to the default.
    const qlonglong seconds = text.toLongLong(&whole);
    if (!whole)
        return kDefaultCodeSeconds;
    // Clamped while still 64 bits wide, so the narrowing to int can't overflow: 7200 becomes 3600
    // and -5 becomes 0. With 0 no countdown starts and the code step opens as expired.
    return int(std::clamp<qlonglong>(seconds, 0, kMostCodeSeconds));
}

// For display only: "ABCD1234" is shown as "ABCD 1234", while copyCode() copies the code without
// the blank.
QString groupedEmailCode(const QString &code)
{
    if (code.size() != 8)
        return code;
    return code.left(4) + u' ' + code.right(4);
}

bool isSendableEmail(const QString &trimmed)
{
    static const QRegularExpression form(QStringLiteral(R"(^[^\s@]+@[^\s@]+\.[^\s@]+$)"));
    return trimmed.size() <= AccountEmailDialog::kMaxEmailLength && form.match(trimmed).hasMatch();
}

AccountEmailDialog::AccountEmailDialog(Deps deps, QWidget *parent)
    : QWidget(parent)
    , m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("account-email-dialog"));
    // Fixed for the dialog's whole life; sameAccount() compares the current user with it, so a
    // later sign-in to another account is noticed.
    m_accountId = m_deps.state.currentUserId();
    const UserPtr &user = m_deps.state.currentUser();
    // No user, no address and a blank address all count as a first email. The choice is made once
    // here and decides both the form's fields and the kind of proof send() uses.
    m_firstEmail = !user || !user->email || user->email->trimmed().isEmpty();

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    // Both steps are built up front as two containers that sync() shows in turn, so no widget is
    // made or deleted when the step changes.
    m_form = new QWidget;
    auto *form = new QVBoxLayout(m_form);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(12);
    m_email = new AuthTextField([](const QWidget *w) {
        return velminaInputDecoration(w, VelminaColors::of(w), QStringLiteral("name@example.com"),
                                      {.label = l10n::tr(QStringLiteral("Новый email")), .prefixIcon = iconly(0xE93C),
                                       .borderRadius = 14});
    });
    m_email->setObjectName(QStringLiteral("email-change-address"));
    m_email->edit()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    form->addWidget(m_email);
    // Only one branch creates its widgets: without an address m_password stays null, and that is
    // why the other methods test the pointer before using it.
    if (m_firstEmail) {
        m_firstNote = wrappedLabel(
            l10n::tr(QStringLiteral("Сначала подтвердите действие настроенным способом защиты. Затем подтвердите новый email по письму.")),
            [](const QWidget *w) { return dialogText(w, 14, VelminaColors::of(w).textSec); });
        m_firstNote->setObjectName(QStringLiteral("email-change-proof-note"));
        form->addWidget(m_firstNote);
        // With no password field, Enter in the address sends the form straight away.
        connect(m_email, &AuthTextField::submitted, this, [this] { submit(); });
    } else {
        m_password = new AuthTextField([](const QWidget *w) {
            return velminaInputDecoration(w, VelminaColors::of(w), l10n::tr(QStringLiteral("Введите пароль")),
                                          {.label = l10n::tr(QStringLiteral("Текущий пароль")),
                                           .prefixIcon = iconly(0xE939),
                                           .borderRadius = 14});
        });
        m_password->setObjectName(QStringLiteral("email-change-password"));
        m_password->setMaskCharacter(QChar(0x2022));
        m_password->edit()->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhHiddenText | Qt::ImhNoAutoUppercase
                                                | Qt::ImhNoPredictiveText);
        addPasswordToggle(m_password);
        form->addWidget(m_password);
        // Enter moves from the address to the password first, and only Enter there submits.
        connect(m_email, &AuthTextField::submitted, this, [this] { m_password->edit()->setFocus(); });
        connect(m_password, &AuthTextField::submitted, this, [this] { submit(); });
    }
    // Starts empty; sync() hides the line whenever m_error holds nothing, so it takes no room in
    // the form.
    m_errorLine = wrappedLabel(QString(), [](const QWidget *w) { return dialogText(w, 14, VelminaColors::of(w).danger()); });
    m_errorLine->setObjectName(QStringLiteral("email-change-error"));
    form->addWidget(m_errorLine);
    column->addWidget(m_form);

    m_codeStep = new QWidget;
    auto *code = new QVBoxLayout(m_codeStep);
    code->setContentsMargins(0, 0, 0, 0);
    code->setSpacing(12);
    m_codeIntro = wrappedLabel(QString(), [](const QWidget *w) { return dialogText(w, 14, VelminaColors::of(w).textMain); },
                               true);
    m_codeIntro->setObjectName(QStringLiteral("email-change-code-intro"));
    code->addWidget(m_codeIntro);
    m_codeBox = new CodeBox;
    m_codeBox->setObjectName(QStringLiteral("email-change-code"));
    applyTextStyle(m_codeBox, codeStyle);
    code->addWidget(m_codeBox);
    m_timeLeft = wrappedLabel(QString(), [](const QWidget *w) { return dialogText(w, 13, VelminaColors::of(w).textSec); },
                              true);
    m_timeLeft->setObjectName(QStringLiteral("email-change-time-left"));
    code->addWidget(m_timeLeft);
    m_copy = new VelminaFilledButton(l10n::tr(QStringLiteral("Скопировать код")), [this] { copyCode(); }, hugeIcon(0xF759));
    m_copy->setObjectName(QStringLiteral("email-change-copy"));
    code->addWidget(m_copy);
    auto *links = new QHBoxLayout;
    links->setContentsMargins(0, 0, 0, 0);
    links->setSpacing(8);
    // Offered after the code has expired, in the place of the two actions that follow, which need
    // a valid code.
    m_newLetter = new VelminaDialogAction({.label = l10n::tr(QStringLiteral("Новое письмо")), .onPressed = [this] { restart(); }});
    m_newLetter->setObjectName(QStringLiteral("email-change-restart"));
    m_openMail = new VelminaDialogAction({.label = l10n::tr(QStringLiteral("Открыть почту")), .onPressed = [this] { openMailApp(); }});
    m_openMail->setObjectName(QStringLiteral("email-change-open-mail"));
    m_done = new VelminaDialogAction({.label = l10n::tr(QStringLiteral("Готово")), .onPressed = [this] { finish(); },
                                      .emphasized = true});
    m_done->setObjectName(QStringLiteral("email-change-done"));
    links->addWidget(m_newLetter);
    links->addWidget(m_openMail);
    links->addStretch(1);
    links->addWidget(m_done);
    code->addLayout(links);
    column->addWidget(m_codeStep);

    // Stands in for both steps once the signed-in account is no longer the one the dialog opened
    // for.
    m_changed = wrappedLabel(l10n::tr(QStringLiteral("Аккаунт изменился. Закройте окно и откройте его заново.")),
                             [](const QWidget *w) { return dialogText(w, 14, VelminaColors::of(w).textMain); });
    m_changed->setObjectName(QStringLiteral("email-change-account-changed"));
    column->addWidget(m_changed);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 4, 0, 0);
    buttons->setSpacing(8);
    buttons->addStretch(1);
    m_close = new VelminaDialogAction({.label = l10n::tr(QStringLiteral("Отмена")), .onPressed = [this] {
                                           // Closing is held back while a request for this account
                                           // is pending. After a change of account the dialog can
                                           // be closed even then, since send() drops the late
                                           // answer by itself.
                                           if (!m_busy || !sameAccount())
                                               closeEnclosingLayer(this);
                                       }});
    m_close->setObjectName(QStringLiteral("email-change-close"));
    buttons->addWidget(m_close);
    m_next = new VelminaFilledButton(l10n::tr(QStringLiteral("Далее")), [this] { submit(); });
    m_next->setObjectName(QStringLiteral("email-change-next"));
    m_next->setMetrics({.minHeight = 40, .iconSize = 18, .horizontalPadding = 20});
    // A child of the button and part of no layout, so sync() has to centre it by hand.
    m_spinner = new VelminaSpinner(18, 2, m_next);
    m_spinner->hide();
    buttons->addWidget(m_next);
    column->addLayout(buttons);

    // The state reports changes of many kinds; only a change of account matters to this dialog,
    // and the others are passed over.
    connect(&m_deps.state, &AppState::changed, this, [this] {
        if (!sameAccount())
            sync();
    });
    // Sets the first visibility: until this call the form, the code step and the account notice
    // would all be on show.
    sync();
}

AccountEmailDialog::~AccountEmailDialog()
{
    // The timer's callback holds a bare pointer to the dialog, so it must not fire after this
    // point.
    if (m_timer)
        m_timer->cancel();
}

bool AccountEmailDialog::sameAccount() const
{
    // An empty id never matches, so a dialog opened with nobody signed in shows the account notice
    // instead of a form.
    return !m_accountId.isEmpty() && m_deps.state.currentUserId() == m_accountId;
}

void AccountEmailDialog::submit()
{
    // Enter in a field gets here without passing through the button, so the busy flag and the step
    // are tested here and not just by disabling the button.
    if (m_busy || !sameAccount() || m_step != 0)
        return;
    const QString email = m_email->text().trimmed();
    if (!isSendableEmail(email)) {
        m_error = l10n::tr(QStringLiteral("Введите корректный email"));
        sync();
        return;
    }
    // Taken exactly as typed: blanks may belong to a password, so unlike the address it is not
    // trimmed.
    const QString password = m_password ? m_password->text() : QString();
    if (!m_firstEmail && password.isEmpty()) {
        m_error = l10n::tr(QStringLiteral("Введите текущий пароль"));
        sync();
        return;
    }
    // Takes the focus out of the field before sync() disables it.
    if (QWidget *focused = focusWidget())
        focused->clearFocus();
    // Set before the coroutine starts, so a second submit during the request returns at the guard
    // above.
    m_busy = true;
    m_error.reset();
    sync();
    // The request can outlive the dialog, so send() gets a QPointer and its own copies of the
    // texts.
    spawnDetached(send(QPointer<AccountEmailDialog>(this), email, password));
}

// Static and with parameters by value: the coroutine's frame owns all it needs, and no hidden
// "this" can dangle after a wait. Whichever way the request ends, a dialog that still exists
// leaves the busy state at the bottom.
QCoro::Task<> AccountEmailDialog::send(QPointer<AccountEmailDialog> self, QString email, QString password)
{
    // Read before the first wait, because afterwards self may be null.
    AppState &state = self->m_deps.state;
    const bool first = self->m_firstEmail;
    try {
        std::optional<QString> token;
        if (first) {
            // Thrown inside the try, so a missing proof function shows up as the general request
            // error below.
            if (!self->m_deps.requireToken)
                throw std::runtime_error("no way to prove the account");
            auto proving = self->m_deps.requireToken(self, state);
            token = co_await std::move(proving);
        }
        // A cancelled proof says nothing: the form stays as it was.
        if (self && self->sameAccount() && (!first || (token && !token->isEmpty()))) {
            // Exactly one proof goes out: the token with an empty password for a first address,
            // otherwise the password and no token.
            auto sending = state.accountSettings().requestEmailChange(first ? QString() : password,
                                                                      first ? token : std::nullopt, email);
            const Json answer = co_await std::move(sending);
            if (self && self->sameAccount()) {
                // Success has to be the JSON value true; a "success" of another type makes value()
                // throw and ends in the general handler.
                if (answer.is_object() && answer.value("success", false) == true) {
                    const QString code = readText(answer, {"code"}).trimmed();
                    // A successful answer without a code leaves the form open with an error, since
                    // the second step would have nothing to show.
                    if (code.isEmpty()) {
                        self->m_error = l10n::tr(QStringLiteral("Не удалось получить код. Попробуйте ещё раз."));
                    } else {
                        self->m_code = code;
                        // The password has done its work and is wiped, so returning to the form
                        // through restart() asks for it again.
                        if (self->m_password)
                            self->m_password->setText(QString());
                        // Sets the seconds left before the sync() at the end runs; otherwise the
                        // new step would first appear as expired.
                        self->startCountdown(emailCodeSeconds(answer));
                        self->m_step = 1;
                    }
                } else {
                    // The server's own wording is preferred, and the general text is used only
                    // when it sent none.
                    const QString error = answer.is_object() ? readText(answer, {"error"}) : QString();
                    self->m_error = error.isEmpty() ? l10n::tr(QStringLiteral("Не удалось отправить запрос")) : error;
                }
            }
        }
    } catch (const StaleAnswer &) {
        // Asked for an account left meanwhile: nothing to say here.
    } catch (...) {
        if (self && self->sameAccount())
            self->m_error = l10n::tr(QStringLiteral("Не удалось отправить запрос. Попробуйте ещё раз."));
    }
    if (!self)
        co_return;
    // Reached after success, failure, a cancelled proof and a change of account alike; without it
    // the fields and buttons would stay locked.
    self->m_busy = false;
    self->sync();
}

void AccountEmailDialog::startCountdown(int seconds)
{
    m_secondsLeft = seconds;
    // Stops a countdown still running from an earlier code, so two timers can't write
    // m_secondsLeft in turn.
    if (m_timer)
        m_timer->cancel();
    m_timer.reset();
    // Nothing to count: the code step then shows the expired text and the offer of a new letter at
    // once.
    if (seconds <= 0)
        return;
    // The count lives on the heap, shared with the callback, and the time left is worked out
    // afresh from the starting value: 300 seconds after 3 ticks gives 297.
    auto ticks = std::make_shared<int>(0);
    m_timer = m_deps.state.clock().repeating(std::chrono::seconds(1), [this, seconds, ticks] {
        ++*ticks;
        m_secondsLeft = std::clamp(seconds - *ticks, 0, seconds);
        // Stops itself at zero; the sync() that follows switches to the expired view.
        if (m_secondsLeft == 0 && m_timer)
            m_timer->cancel();
        sync();
    });
}

void AccountEmailDialog::copyCode()
{
    // The button is disabled after expiry too, but the method is public and tests the time itself.
    if (!sameAccount() || m_code.isEmpty() || m_secondsLeft <= 0)
        return;
    const bool copied = m_deps.copyText ? m_deps.copyText(m_code) : copyToSystemClipboard(m_code);
    // Tested again because the supplied copy function ran in between and the notice should not
    // appear for another account.
    if (!sameAccount())
        return;
    notify(copied ? l10n::tr(QStringLiteral("Код скопирован"))
                  : l10n::tr(QStringLiteral("Не удалось скопировать код. Попробуйте ещё раз.")));
}

void AccountEmailDialog::openMailApp()
{
    if (!sameAccount() || m_secondsLeft <= 0)
        return;
    // The last resort, behind the launcher given in the dependencies and the one of the enclosing
    // sign-in window.
    DesktopUrlLauncher desktop;
    UrlLauncher *launcher = m_deps.launcher;
    if (!launcher)
        if (SignInWindow *window = SignInWindow::of(this))
            launcher = window->launcher();
    // The error callback may run after the dialog closed, so it holds a QPointer and then says
    // nothing.
    const QPointer<AccountEmailDialog> self(this);
    // The bare mailto: link names no recipient; it is only there to bring up the mail program.
    openLink(LinkContext{.launcher = launcher ? *launcher : desktop,
                         .showError = [self](const QString &text) {
                             if (self)
                                 self->notify(text);
                         }},
             QUrl(QStringLiteral("mailto:")), l10n::tr(QStringLiteral("Не удалось открыть почтовое приложение")));
}

void AccountEmailDialog::finish()
{
    if (!sameAccount() || m_secondsLeft <= 0)
        return;
    // The map is what tells a finished dialog from a closed one: the close button passes no value.
    closeEnclosingLayer(this, QVariant(QVariantMap{{QStringLiteral("success"), true}}));
}

// Only goes back to the form and sends nothing itself. The address stays filled in, and a new
// letter needs another submit().
void AccountEmailDialog::restart()
{
    if (!sameAccount() || m_busy)
        return;
    if (m_timer)
        m_timer->cancel();
    m_timer.reset();
    m_step = 0;
    m_code.clear();
    m_secondsLeft = 0;
    m_error.reset();
    sync();
}

void AccountEmailDialog::notify(const QString &text)
{
    // Without an overlay host around the dialog the notice is dropped.
    if (OverlayHost *overlays = OverlayHost::of(this))
        overlays->replaceSnack(text, std::nullopt, kNoticeFor);
}

// Derives the whole view from the members and keeps no memory of its own, so it can be called
// after any change and as often as needed.
void AccountEmailDialog::sync()
{
    // One of three views shows at a time: the form, the code step or the account notice. A change
    // of account wins over both steps.
    const bool same = sameAccount();
    const bool form = same && m_step == 0;
    const bool codeShown = same && m_step == 1;
    const bool valid = m_secondsLeft > 0;
    m_form->setVisible(form);
    m_codeStep->setVisible(codeShown);
    m_changed->setVisible(!same);

    m_email->setEnabled(!m_busy);
    if (m_password)
        m_password->setEnabled(!m_busy);
    m_errorLine->setText(m_error.value_or(QString()));
    m_errorLine->setVisible(m_error.has_value());

    m_codeIntro->setText(valid ? l10n::tr(QStringLiteral("Откройте ссылку из письма на новую почту и введите этот код:"))
                               : l10n::tr(QStringLiteral("Время действия кода истекло. Запросите новое письмо.")));
    m_codeBox->setText(groupedEmailCode(m_code));
    // Must come before the style is applied, because codeStyle() reads this property to choose the
    // colour.
    m_codeBox->setProperty("expired", !valid);
    setTextStyle(m_codeBox, codeStyle(m_codeBox));
    m_timeLeft->setText(valid ? l10n::trFormat(QStringLiteral("Код действителен ещё {0}."), {timeLeftText(m_secondsLeft)})
                              : QString());
    m_timeLeft->setVisible(valid);
    m_copy->setEnabled(valid);
    // Valid and expired codes swap the row of links: a new letter on one side, mail and done on
    // the other.
    m_newLetter->setVisible(!valid);
    m_newLetter->setEnabled(!m_busy);
    m_openMail->setVisible(valid);
    m_done->setVisible(valid);

    m_close->setText(form ? l10n::tr(QStringLiteral("Отмена")) : l10n::tr(QStringLiteral("Закрыть")));
    m_close->setEnabled(!m_busy || !same);
    m_next->setVisible(form);
    m_next->setEnabled(!m_busy);
    // The label is blanked while busy, so the spinner does not sit on top of it.
    m_next->setText(m_busy ? QString() : l10n::tr(QStringLiteral("Далее")));
    m_spinner->setVisible(form && m_busy);
    if (m_busy) {
        const QSize size = m_spinner->sizeHint();
        // Centres the spinner: 18 points high in a button of 40, it starts 11 from the top.
        m_spinner->setGeometry(QRect(QPoint((m_next->width() - size.width()) / 2, (m_next->height() - size.height()) / 2),
                                     size));
    }
    updateGeometry();
    placeAgain();
}

void AccountEmailDialog::placeAgain()
{
    // The dialog grows or shrinks with its step once the layouts settled.
    if (OverlayLayer *layer = OverlayLayer::enclosing(this))
        QMetaObject::invokeMethod(layer, [layer = QPointer<OverlayLayer>(layer)] {
            // The call is queued, so the layer may be gone by the time it runs.
            if (layer)
                layer->relayout();
        }, Qt::QueuedConnection);
}

QSize AccountEmailDialog::sizeHint() const
{
    // The dialog's body scrolls and asks only for a size: the height its
    // wrapped texts take at the width they have (the widest dialog's before
    // the first layout).
    const int width = this->width() > 0 ? this->width() : kFirstWidth;
    return {QWidget::sizeHint().width(), layout()->totalHeightForWidth(width)};
}

void AccountEmailDialog::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Only a new width changes how the texts wrap. Reacting to height as well would make each new
    // placement ask for the next one.
    if (event->size().width() != event->oldSize().width()) {
        updateGeometry();
        placeAgain();
    }
}

QCoro::Task<std::optional<QVariantMap>> showAccountEmailDialog(QWidget *context, AccountEmailDialog::Deps deps)
{
    auto *content = new AccountEmailDialog(std::move(deps));
    auto *dialog = new VelminaAlertDialog({.title = l10n::tr(QStringLiteral("Изменение email")),
                                           .content = content,
                                           .maxWidth = 440});
    dialog->setObjectName(QStringLiteral("account-email-change"));
    auto showing = showVelminaDialog(context, dialog, false);
    // Waits here until the dialog has closed, however that happened.
    const std::optional<QVariant> result = co_await std::move(showing);
    // Closing without a value, or with one that is no map, counts as not finished.
    if (!result || !result->canConvert<QVariantMap>())
        co_return std::nullopt;
    co_return result->toMap();
}

} // namespace velmina
