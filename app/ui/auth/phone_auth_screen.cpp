/*
 * Runs phone confirmation in two steps on one page: a number with consents, then the code from the
 * SMS. Buttons enter run(), which holds m_busy around startStep(), verifyStep() or finishStep(),
 * while a timer asks for the attempt's status through poll(); a "verified" state from either path
 * leads to finishStep(). The server's answer is kept in m_attempt, and its presence alone decides
 * which step sync() shows. Work that waits carries the generation along and checks it through
 * isCurrent(); changeNumber() raises m_generation so that late answers are dropped.
 */
#include "ui/auth/phone_auth_screen.h"
#include "state/wait_guard.h"

#include "api/http_transport.h"
#include "api/velmina_api.h"
#include "api/phone_identity_api.h"
#include "l10n/tr.h"
#include "theme/theme_scope.h"
#include "ui/auth/auth_form.h"
#include "ui/auth/login_challenge_screen.h"
#include "ui/auth/auth_scaffold.h"
#include "ui/auth/login_screen.h"
#include "ui/auth/phone_document_screen.h"
#include "ui/auth/sign_in_session.h"
#include "ui/auth/sign_in_window.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/glass/glass_app_bar.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonDocument>
#include <QtCore/QRegularExpression>
#include <QtGui/QPainter>
#include <QtGui/QRegularExpressionValidator>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace velmina {

namespace {

// Ceiling for both countdowns: a server time far in the future still shows as 1200 s, and the
// narrowing to int cannot overflow.
constexpr int kMaxSeconds = 1200;

// Takes the theme's bodyMedium and replaces size, weight, colour and line height; the rest, such
// as the font families, goes on following the theme.
TextStyle phoneText(const QWidget *w, double size, int weight, QColor color, double lineHeight = 0)
{
    TextStyle style = themeOf(w).textTheme.bodyMedium;
    style.size = size;
    style.weight = weight;
    style.color = color;
    style.lineHeight = lineHeight;
    return style;
}

// The colour is looked up inside the callback from the widget it is given, not captured here, so
// the label takes the theme in force when the style is applied.
QLabel *phoneLabel(const QString &text, double size, int weight, bool secondary, double lineHeight = 0)
{
    auto *label = plainLabel(text);
    label->setWordWrap(true);
    applyTextStyle(label, [size, weight, secondary, lineHeight](const QWidget *w) {
        const VelminaColors &colors = VelminaColors::of(w);
        return phoneText(w, size, weight, secondary ? colors.textSec : colors.textMain, lineHeight);
    });
    return label;
}

// Gives milliseconds since the epoch, or nullopt when the key is absent or the text does not
// parse. Callers then act as if the time had passed: codeSeconds() and retrySeconds() give 0, and
// returnToCodePossible() refuses. Qt reads a text without a zone as local time.
std::optional<qint64> parseIsoMs(const Json &map, const char *key)
{
    const std::optional<QString> text = readOptionalText(map, {key});
    if (!text)
        return std::nullopt;
    const QDateTime at = QDateTime::fromString(*text, Qt::ISODateWithMs);
    if (!at.isValid())
        return std::nullopt;
    return at.toMSecsSinceEpoch();
}

// Goes through JSON text because Qt builds a QVariant from its own QJsonDocument, not from Json.
// finishStep() uses it to hand the answer of an account action to the page that opened this one.
QVariant variantOf(const Json &map)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(map.dump())).toVariant();
}

// Without an attempt the state is an empty text, which equals none of the states compared on this
// page, so callers need no test of their own.
QString stateOf(const std::optional<Json> &attempt)
{
    return attempt ? readText(*attempt, {"state"}) : QString();
}

// A finish answer that is not a map (or is missing "success") for an action.
struct PhoneStepFailed : std::runtime_error {
    // Carries no detail for the user: run() passes it to describeError() together with a general
    // text.
    PhoneStepFailed() : std::runtime_error("phone step failed") {}
};

// The collapsible box that says who the SMS comes from; its open state is
// the page's, so both steps show it the same.
class SmsSenderNotice : public QWidget {
public:
    // open points at the page's m_noticeOpen; the box does not own it and keeps no state of its
    // own. A tap flips the flag and then calls changed, which is the page's sync(), and that
    // brings the box on the other step into line as well.
    SmsSenderNotice(bool *open, std::function<void()> changed)
        : m_open(open)
    {
        setObjectName(QStringLiteral("sms-provider-notice"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(14, 10, 14, 10);
        column->setSpacing(4);
        auto *head = new QToolButton;
        head->setObjectName(QStringLiteral("sms-provider-notice-toggle"));
        head->setAutoRaise(true);
        head->setCursor(Qt::PointingHandCursor);
        head->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        head->setAccessibleName(l10n::tr(QStringLiteral("SMS от SMS Aero")));
        // The layout sits on the button itself, with icon and texts as child labels, since a tool
        // button's own text has a single style and could not show a heading with a smaller line
        // below it.
        auto *row = new QHBoxLayout(head);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        auto *icon = new QLabel;
        whenThemed(icon, [](QWidget *w) {
            static_cast<QLabel *>(w)->setPixmap(
                VelminaIcons::pixmap(iconly(0xE937), 18, VelminaColors::of(w).textSec, w->devicePixelRatioF()));
        });
        row->addWidget(icon, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(phoneLabel(l10n::tr(QStringLiteral("SMS от SMS Aero")), 14, 500, false));
        texts->addWidget(phoneLabel(l10n::tr(QStringLiteral("Название VELMINA — внутри сообщения")), 12, 400, true, 1.4));
        row->addLayout(texts, 1);
        head->setMinimumHeight(44);
        column->addWidget(head);
        m_body = phoneLabel(l10n::tr(QStringLiteral("SMS с кодом может прийти от отправителя SMS Aero. Название VELMINA будет "
                                                    "указано внутри сообщения. Не запрашивайте новый код, пока ждёте SMS.")),
                            14, 400, false, 1.4);
        column->addWidget(m_body);
        connect(head, &QToolButton::clicked, this, [this, changed] {
            *m_open = !*m_open;
            changed();
        });
        // Sets up this box alone. Calling changed() here would run the page's sync() while build()
        // is still creating the widgets it uses.
        sync();
    }
    void sync() { m_body->setVisible(*m_open); }

protected:
    // Draws the rounded background at 35 % opacity; the child labels are painted over it
    // afterwards. The colour is read at each paint, so a theme change needs no more than a
    // repaint.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = VelminaColors::of(this).raised();
        fill.setAlphaF(0.35f);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), 16, 16);
    }

private:
    bool *m_open;
    QLabel *m_body;
};

} // namespace

// Recovery wins when both modes are asked for, and an account action switches both off, so
// purposeSent() then gives the purpose from the options or "login". m_sessionBefore holds the
// session found at opening, with which isCurrent() compares later.
PhoneAuthScreen::PhoneAuthScreen(SignInSession &session, Options options, QWidget *parent)
    : NavigatorPage(parent)
    , m_session(session)
    , m_options(std::move(options))
    , m_phone(session.makePhoneIdentity())
    , m_sessionBefore(session.restSession())
{
    setObjectName(QStringLiteral("PhoneAuthScreen"));
    m_recoverMode = m_options.recover && !accountAction();
    m_registerMode = m_options.registerMode && !accountAction() && !m_recoverMode;
    build();
    // Must follow build(): the text change runs sync(), which needs the widgets created there.
    if (m_options.initialNumber)
        m_number->setText(*m_options.initialNumber);
    QPointer<PhoneAuthScreen> self(this);
    // Moves the countdowns on. Their numbers are not counted down but worked out from the clock at
    // each sync(), so a late or skipped tick does not make them drift.
    m_tickTimer = m_session.clock().repeating(std::chrono::seconds(1), [self] {
        if (self)
            self->tick();
    });
    sync();
}

PhoneAuthScreen::~PhoneAuthScreen()
{
    // Raising the generation makes isCurrent() false for work that is still waiting, and both
    // timers are cancelled by hand so that neither goes on for a page that is gone.
    ++m_generation;
    cancelPoll();
    if (m_tickTimer)
        m_tickTimer->cancel();
}

// ---- derived values

QString PhoneAuthScreen::normalizedNumber(const QString &typed)
{
    // Keeps ASCII digits only; isDigit() by itself would also let through the digits of other
    // scripts.
    QString digits;
    for (const QChar ch : typed)
        if (ch.isDigit() && ch.unicode() < 128)
            digits.append(ch);
    // Brings the usual spellings to one form for comparison: 9001234567 has ten digits and gets a
    // 7 in front, 89001234567 has its 8 replaced, and +7 900 123-45-67 is 79001234567 after the
    // filter. The ten-digit test comes first, so 8001234567 becomes 78001234567 instead of losing
    // its 8. The function does not judge the number; other lengths come back too.
    if (digits.size() == 10)
        return QLatin1Char('7') + digits;
    if (digits.startsWith(QLatin1Char('8')))
        digits[0] = QLatin1Char('7');
    return digits;
}

// Accepts ten digits that begin with 9, with or without a 7 or 8 before them, whatever spaces,
// dashes or plus stand between. "+7 900 123-45-67" passes, while the field's initial "+7 " leaves
// a lone 7 and fails.
bool PhoneAuthScreen::isMobileNumber(const QString &typed)
{
    QString digits;
    for (const QChar ch : typed)
        if (ch.isDigit() && ch.unicode() < 128)
            digits.append(ch);
    static const QRegularExpression mobile(QStringLiteral(R"(\A(?:7|8)?9\d{9}\z)"));
    return mobile.match(digits).hasMatch();
}

// A purpose given in the options wins over the modes. The result goes to the server in startStep()
// and is also what a saved attempt is compared by in returnToCodePossible().
QString PhoneAuthScreen::purposeSent() const
{
    if (m_options.purpose)
        return *m_options.purpose;
    return m_registerMode ? QStringLiteral("register") : m_recoverMode ? QStringLiteral("recover") : QStringLiteral("login");
}

QString PhoneAuthScreen::basePath() const
{
    return accountAction() ? QStringLiteral("/account/phone") : QStringLiteral("/auth/phone");
}

QString PhoneAuthScreen::statusPath() const
{
    // A path named in the capabilities counts only when it equals kStatusPath, so the server can
    // choose between two known paths but cannot direct the attempt's token to a third. Otherwise
    // the path is built, for a sign-in as /auth/phone/status.
    if (!accountAction() && readOptionalText(m_options.capabilities, {"statusPath"}) == kStatusPath)
        return kStatusPath;
    return basePath() + QStringLiteral("/status");
}

Json PhoneAuthScreen::credentials() const
{
    // Serves the status, verify and finish requests alike. A key the attempt lacks is sent as null
    // rather than left out, and with no attempt the body is an empty object.
    Json body = Json::object();
    if (m_attempt) {
        body["attemptId"] = m_attempt->value("attemptId", Json());
        body["attemptToken"] = m_attempt->value("attemptToken", Json());
    }
    return body;
}

// Returns a copy, so the result does not hang on m_options. Entries that are not objects or have
// no id are passed over, and of two with the same id the first wins.
std::optional<Json> PhoneAuthScreen::documentOf(const QString &id) const
{
    const Json *documents = field(m_options.capabilities, "documents");
    if (!documents || !documents->is_array())
        return std::nullopt;
    for (const Json &document : *documents)
        if (document.is_object() && readOptionalText(document, {"id"}) == id)
            return document;
    return std::nullopt;
}

int PhoneAuthScreen::codeSeconds() const
{
    if (!m_attempt)
        return 0;
    const std::optional<qint64> expires = parseIsoMs(*m_attempt, "expiresAt");
    if (!expires)
        return 0;
    // Rounds down: 1999 ms left give 1 and 999 ms give 0, so the last part of a second already
    // counts as expired. A time in the past is clamped to 0. On 0 schedulePoll() stops asking and
    // resendFlow() skips its question.
    const qint64 left = (*expires - m_session.clock().nowMillis()) / 1000;
    return static_cast<int>(std::clamp<qint64>(left, 0, kMaxSeconds));
}

int PhoneAuthScreen::retrySeconds() const
{
    if (!m_retryAtMs)
        return 0;
    const qint64 leftMs = *m_retryAtMs - m_session.clock().nowMillis();
    // Rounds up, unlike codeSeconds(): 1 ms left gives 1 and 1001 ms give 2, so 0 means that the
    // server's time has fully passed. Adding 999 before the division does this.
    const qint64 seconds = leftMs <= 0 ? 0 : (leftMs + 999) / 1000;
    return static_cast<int>(std::clamp<qint64>(seconds, 0, kMaxSeconds));
}

// The wait is tied to the number it was given for. After a request for 79001234567, typing another
// number lifts the lock, and typing the first one again, even as 8 900 123-45-67, brings it back
// while time is left.
bool PhoneAuthScreen::retryLocked() const
{
    return m_requestedNumber && normalizedNumber(m_number->text()) == *m_requestedNumber && retrySeconds() > 0;
}

// Decides whether the number button may reopen the attempt set aside by changeNumber(true) instead
// of asking for another SMS. Number and purpose must be the same, the state "otp" or "verified",
// and the expiry still ahead. It is worked out anew at each sync(), so editing the number can
// withdraw the offer and restoring it can bring the offer back.
bool PhoneAuthScreen::returnToCodePossible() const
{
    if (!m_savedAttempt || !m_savedNumber || !m_savedPurpose)
        return false;
    if (normalizedNumber(m_number->text()) != *m_savedNumber || purposeSent() != *m_savedPurpose)
        return false;
    const QString state = stateOf(m_savedAttempt);
    if (state != u"otp" && state != u"verified")
        return false;
    const std::optional<qint64> expires = parseIsoMs(*m_savedAttempt, "expiresAt");
    return expires && *expires > m_session.clock().nowMillis();
}

// Tells waiting work whether its answer still counts: the page is not closing, changeNumber() has
// not run since the generation was read, and the session is the one found at opening. As a member
// call it needs the QPointer tested first.
bool PhoneAuthScreen::isCurrent(int generation) const
{
    return !isClosing() && generation == m_generation && m_session.restSession() == m_sessionBefore;
}

// ---- actions

QCoro::Task<> PhoneAuthScreen::start() { return run(QPointer<PhoneAuthScreen>(this), Action::start); }
QCoro::Task<> PhoneAuthScreen::verify() { return run(QPointer<PhoneAuthScreen>(this), Action::verify); }
// After a login challenge that was left open, finishStep() finds m_pendingChallenge set and opens
// the challenge again.
QCoro::Task<> PhoneAuthScreen::continueSignIn() { return run(QPointer<PhoneAuthScreen>(this), Action::finish); }
// Not an Action of run(): it may first ask the user and then resets the page before it calls run()
// itself. Started from inside run(), that inner call would be refused by m_busy.
QCoro::Task<> PhoneAuthScreen::resend() { return resendFlow(QPointer<PhoneAuthScreen>(this)); }

// Common frame for the three steps: refuses a second one while the first is at work, clears the
// old error, turns exceptions into m_error and redraws at the end. A step may therefore set
// m_error and return without calling sync(). self is a QPointer because the page can be deleted
// during a wait.
QCoro::Task<> PhoneAuthScreen::run(QPointer<PhoneAuthScreen> self, Action action)
{
    if (!self || self->m_busy || self->m_finishing)
        co_return;
    const int g = self->m_generation;
    // With a generation read just above, this can fail only because the page is closing or the
    // session has changed since it was opened.
    if (!self->isCurrent(g)) {
        self->setError(l10n::tr(QStringLiteral("Сессия изменилась. Вернитесь к выбору способа входа.")));
        co_return;
    }
    self->m_busy = true;
    self->m_error.reset();
    self->sync();
    SignInSession &session = self->m_session;
    try {
        switch (action) {
        case Action::start: {
            auto step = startStep(self, g);
            co_await std::move(step);
            break;
        }
        case Action::verify: {
            auto step = verifyStep(self, g);
            co_await std::move(step);
            break;
        }
        case Action::finish: {
            auto step = finishStep(self, g);
            co_await std::move(step);
            break;
        }
        }
    } catch (...) {
        // An error from outdated work is dropped; it would otherwise appear over a number step or
        // session it has nothing to do with.
        if (self && self->isCurrent(g))
            self->m_error = session.describeError(
                std::current_exception(), l10n::tr(QStringLiteral("Не удалось подтвердить номер. Попробуйте ещё раз.")));
    }
    // Compares the generation alone, not isCurrent(), so the flag is cleared after a session
    // change too. After changeNumber() the flag may already belong to a newer run() and is left to
    // that one.
    if (self && g == self->m_generation) {
        self->m_busy = false;
        self->sync();
    }
}

// Checks the input from the cheapest test on, then takes one of three ways: reopen the saved
// attempt, refuse while the retry wait lasts, or send a request. A refusal leaves m_attempt empty,
// which keeps the user on the number step with the error below it.
QCoro::Task<> PhoneAuthScreen::startStep(QPointer<PhoneAuthScreen> self, int g)
{
    const QString typed = self->m_number->text();
    if (!isMobileNumber(typed)) {
        self->m_error = l10n::tr(QStringLiteral("Введите мобильный номер РФ: +7 9XX XXX-XX-XX"));
        co_return;
    }
    if (!self->m_phoneConsent->isChecked() || !self->m_smsConsent->isChecked()
        || (self->m_registerMode && !self->m_termsConsent->isChecked())) {
        self->m_error = l10n::tr(QStringLiteral("Подтвердите отдельный выбор ниже."));
        co_return;
    }
    if (self->m_registerMode) {
        // Measured after trimming, as finishStep() sends the name trimmed. size() counts UTF-16
        // units, so one emoji outside the basic plane counts as two and reaches the minimum by
        // itself.
        const qsizetype length = self->m_name->text().trimmed().size();
        if (length < 2 || length > 32) {
            self->m_error = l10n::tr(QStringLiteral("Имя: от 2 до 32 символов."));
            co_return;
        }
    }
    // Comes before the retry lock: someone who left the code step to look at the number may go
    // back while the wait is running, since this sends no SMS.
    if (self->returnToCodePossible()) {
        self->m_attempt = *self->m_savedAttempt;
        self->sync();
        if (stateOf(self->m_attempt) == u"verified") {
            auto finishing = finishStep(self, g);
            co_await std::move(finishing);
        } else {
            self->schedulePoll();
        }
        co_return;
    }
    // The button has no handler in this state, but submitting the number or name field also calls
    // start() and is stopped here.
    if (self->retryLocked()) {
        self->m_error = l10n::trFormat(QStringLiteral("Повторный запрос доступен через {0} с."), {self->retrySeconds()});
        co_return;
    }
    // The consents go with the versions of the documents they refer to; a
    // document the capabilities lack fails the request before it is sent.
    const auto version = [&](const QString &id) -> Json {
        const std::optional<Json> document = self->documentOf(id);
        if (!document)
            throw PhoneStepFailed();
        // A document that is listed without a version does not stop the request; its version goes
        // out as null.
        return document->value("version", Json());
    };
    Json legal{{"phoneConsent", true},
               {"phoneVersion", version(QStringLiteral("phone-auth-consent"))},
               {"smsConsent", true},
               {"smsVersion", version(QStringLiteral("service-sms-consent"))},
               {"privacyVersion", version(QStringLiteral("privacy"))}};
    if (self->m_registerMode) {
        legal["acceptTerms"] = true;
        legal["termsVersion"] = version(QStringLiteral("terms"));
    }
    // makePhoneIdentity() may have given nothing. The other steps need an attempt first, so this
    // test on the way to one covers them as well.
    if (!self->m_phone)
        throw PhoneStepFailed();
    // The number goes out as typed, spaces included. The normalized form serves comparisons within
    // the page.
    PhoneIdentityApi::Start request{.forAccount = self->accountAction(),
                                    .legal = std::move(legal),
                                    .managementToken = self->m_options.managementToken,
                                    .number = typed,
                                    .purpose = self->purposeSent()};
    auto sending = self->m_phone->start(std::move(request));
    const Json answer = co_await std::move(sending);
    // During the wait the page may have gone or changeNumber() may have cleared it; storing the
    // answer then would bring a dropped attempt back.
    if (!self || !self->isCurrent(g))
        co_return;
    self->m_attempt = answer;
    // Taken from the text that was sent, so the lock belongs to that number. If the answer has no
    // readable retryAfter, m_retryAtMs is empty and there is no lock.
    self->m_requestedNumber = normalizedNumber(typed);
    self->m_retryAtMs = parseIsoMs(answer, "retryAfter");
    self->sync();
    // The start may already come back verified, in which case the code is skipped and the page
    // goes straight to finishing.
    if (stateOf(self->m_attempt) == u"verified") {
        auto finishing = finishStep(self, g);
        co_await std::move(finishing);
    } else {
        self->schedulePoll();
    }
}

QCoro::Task<> PhoneAuthScreen::verifyStep(QPointer<PhoneAuthScreen> self, int g)
{
    // Enter in the code field gets here with an incomplete code too, so the full length is checked
    // before anything is sent.
    static const QRegularExpression sixDigits(QStringLiteral(R"(\A\d{6}\z)"));
    const QString code = self->m_code->text();
    if (!sixDigits.match(code).hasMatch()) {
        self->m_error = l10n::tr(QStringLiteral("Введите шестизначный код из SMS."));
        co_return;
    }
    // Stops the timer only. A status request already sent still comes back, is merged, and may
    // find "verified" before this step does; m_finishing in finishStep() settles which of the two
    // goes on.
    self->cancelPoll();
    // Polling goes on after a wrong code as after a right one that did not
    // finish: the attempt stays alive.
    struct PollAgain {
        // Acts on leaving the step by return or exception. After a completed sign-in the page is
        // closing, so isCurrent() holds it back; schedulePoll() then applies its own conditions.
        QPointer<PhoneAuthScreen> self;
        int g;
        ~PollAgain()
        {
            if (self && self->isCurrent(g) && !self->m_finishing)
                self->schedulePoll();
        }
    } again{self, g};
    Json body = self->credentials();
    body["code"] = code.toStdString();
    PhoneIdentityApi::RequestOptions options;
    options.body = std::move(body);
    auto sending = self->m_phone->request(self->basePath() + QStringLiteral("/verify"), std::move(options));
    const Json answer = co_await std::move(sending);
    if (!self || !self->isCurrent(g))
        co_return;
    // Merged, not assigned: attemptId and attemptToken must survive an answer that does not repeat
    // them, since the finish request sends them again.
    self->merge(answer);
    if (stateOf(self->m_attempt) == u"verified") {
        auto finishing = finishStep(self, g);
        co_await std::move(finishing);
    }
}

// Turns a verified attempt into the page's result, by way of a login challenge if the server asks
// for one. verifyStep() and poll() can each see "verified" while the other is waiting, and
// m_finishing lets just one through. The same flag holds off run(), setMode() and the back button
// until the end.
QCoro::Task<> PhoneAuthScreen::finishStep(QPointer<PhoneAuthScreen> self, int g)
{
    if (!self || self->m_finishing || !self->isCurrent(g))
        co_return;
    self->m_finishing = true;
    self->cancelPoll();
    // Gives the page back after an early end; with m_finishing left set, run() would refuse each
    // later press. self is captured by reference and tested, as the page may have gone during the
    // wait.
    const auto release = [&] {
        if (self)
            self->m_finishing = false;
    };
    try {
        Json response;
        // An answer that asked for a login challenge is used again, so coming back to the
        // challenge does not repeat the finish request.
        if (self->m_pendingChallenge) {
            response = *self->m_pendingChallenge;
        } else {
            PhoneIdentityApi::Finish request{.body = self->credentials(),
                                             .forAccount = self->accountAction(),
                                             .managementToken = self->m_options.managementToken};
            if (self->m_registerMode)
                request.username = self->m_name->text().trimmed();
            auto sending = self->m_phone->finish(std::move(request));
            response = co_await std::move(sending);
        }
        if (!self || !self->isCurrent(g)) {
            release();
            co_return;
        }
        // Stored before the challenge opens, so that leaving the challenge does not lose the
        // answer. The sync() hides the code field and turns the button into one that continues the
        // sign-in.
        if (readFlag(response, {"requireLoginChallenge"})) {
            self->m_pendingChallenge = response;
            self->sync();
            // The challenge's email field is filled with an account id: the current user's for an
            // account action, otherwise phoneAccountId from the answer. An empty id is passed as
            // nullopt.
            const QString accountId = self->accountAction() ? self->m_session.currentUserId()
                                                            : textForm(response.value("phoneAccountId", Json()));
            auto waiting = openLoginChallenge(
                self, self->m_session,
                {.challenge = response,
                 .email = accountId.isEmpty() ? std::nullopt : std::optional(accountId),
                 .management = self->accountAction(),
                 .addingAccount = self->m_options.addingAccount});
            const std::optional<Json> map = co_await std::move(waiting);
            if (!self || !self->isCurrent(g)) {
                release();
                co_return;
            }
            // No value means that the challenge was left without an answer. m_pendingChallenge
            // stays set, so the next press leads back to it.
            if (!map) {
                self->m_error = l10n::tr(QStringLiteral("Дополнительная проверка не завершена. Нажмите «Продолжить вход»."));
                release();
                co_return;
            }
            // From here on the challenge's answer takes the place of the finish answer, and both
            // ways share the code below.
            response = *map;
        }
        // An account action adds no account. Its answer goes to the page that opened this one as
        // the result of pop(), and without a "success" flag the step fails instead.
        if (self->accountAction()) {
            if (!readFlag(response, {"success"}))
                throw PhoneStepFailed();
            self->m_finishing = false;
            self->markClosing();
            if (Navigator *navigator = Navigator::of(self))
                navigator->pop(variantOf(response));
            co_return;
        }
        Navigator *navigator = Navigator::of(self);
        QPointer<QWidget> route = navigator ? navigator->routePageOf(self) : nullptr;
        QPointer<Navigator> guardedNavigator(navigator);
        const QPointer<PhoneAuthScreen> watched = self;
        auto signingIn = self->m_session.addAccountFromSignIn(
            response,
            [watched, g, route, guardedNavigator] {
                // Answers false once the page is gone or outdated, or when another route lies on
                // top of this one. Without a navigator there is nothing to compare and that last
                // test is passed over. Guarded pointers are captured because the question may come
                // after a wait.
                return watched && watched->isCurrent(g) && (!guardedNavigator || guardedNavigator->top() == route);
            },
            self->m_options.addingAccount);
        const std::optional<QString> refused = co_await std::move(signingIn);
        // Checks just that the page exists. A completed sign-in can itself change the session, and
        // isCurrent() would then take a success for something outdated.
        if (!self)
            co_return;
        self->m_finishing = false;
        // A refusal comes back as a text to show, not as an exception. The attempt is kept and the
        // page stays open.
        if (refused) {
            self->m_error = *refused;
            co_return;
        }
        // Makes isCurrent() false before the page is popped, so that answers still under way, and
        // the end of verifyStep(), do not start polling again.
        self->markClosing();
        // Signed out, the gate takes the window back to its first page for
        // the new session; adding an account goes back to the form.
        if (Navigator *now = Navigator::of(self))
            now->pop(QVariant(true));
    } catch (const StaleAnswer &) {
        // A late sign-in ends quietly; the page may finish again.
        release();
    } catch (...) {
        // The flag is released first, then the caller decides: run() shows the error, while poll()
        // treats it like a failed status request.
        release();
        throw;
    }
}

// Makes one status request. There is no repeating timer: polling goes on because schedulePoll() is
// called at the end, so a co_return that passes it by ends the polling.
QCoro::Task<> PhoneAuthScreen::poll(QPointer<PhoneAuthScreen> self, int g)
{
    if (!self || !self->isCurrent(g))
        co_return;
    // While an action holds the page, the request is put off by another interval instead of being
    // sent beside it.
    if (self->m_busy) {
        self->schedulePoll();
        co_return;
    }
    try {
        PhoneIdentityApi::RequestOptions options;
        options.body = self->credentials();
        Json answer;
        {
            // Counted until the answer or the failure is in, whichever way
            // the wait ends.
            struct Asked {
                QPointer<PhoneAuthScreen> self;
                explicit Asked(QPointer<PhoneAuthScreen> screen)
                    : self(std::move(screen))
                {
                    ++self->m_statusRequests;
                }
                ~Asked()
                {
                    if (self)
                        --self->m_statusRequests;
                }
            } asked(self);
            auto asking = self->m_phone->request(self->statusPath(), std::move(options));
            // asked ends with this block, so the count is down again before finishStep() may start
            // a longer wait.
            answer = co_await std::move(asking);
        }
        if (!self || !self->isCurrent(g))
            co_return;
        self->merge(answer);
        const QString state = stateOf(self->m_attempt);
        if (state == u"verified") {
            auto finishing = finishStep(self, g);
            co_await std::move(finishing);
            co_return;
        }
        // Neither state can lead to a code any more, so polling ends here and the user has to ask
        // for a new confirmation.
        if (state == u"failed" || state == u"consumed") {
            self->setError(l10n::tr(QStringLiteral("Подтверждение завершилось. Запросите новое.")));
            co_return;
        }
    } catch (const HttpClientError &failure) {
        if (!self || !self->isCurrent(g))
            co_return;
        // An empty status equals none of the three numbers, so polling goes on, as it does for a
        // 503. With 400, 410 or 429 it ends with a message. An HttpClientError thrown by the
        // finishStep() above arrives in this handler too.
        const std::optional<int> status = failure.error().status();
        if (status == 400 || status == 410 || status == 429) {
            self->setError(describeRequestError(failure.error(),
                                                l10n::tr(QStringLiteral("Запрос истёк. Запросите подтверждение ещё раз."))));
            co_return;
        }
    } catch (...) {
        // Other failures of a status request are silent; polling goes on.
    }
    // Reached after an answer that settled nothing and after failures the handlers let pass.
    if (self && self->isCurrent(g))
        self->schedulePoll();
}

// Gets another SMS for the same number by clearing the attempt and running the start step again.
// The number, name and ticks keep their values on the hidden number step, so startStep() checks
// them once more. If that fails, the user is on the number step with the error, since the old
// attempt has been dropped.
QCoro::Task<> PhoneAuthScreen::resendFlow(QPointer<PhoneAuthScreen> self)
{
    if (!self || self->m_busy || self->m_finishing || self->retrySeconds() > 0)
        co_return;
    // The question is put only while the present code can still be used; after expiry, or in a
    // state other than "otp", the request starts at once.
    if (self->codeSeconds() > 0 && stateOf(self->m_attempt) == u"otp") {
        auto asking = confirmWithVelminaDialog(
            self, VelminaConfirmation{
                      .title = l10n::tr(QStringLiteral("Запросить новый код?")),
                      .message = l10n::tr(QStringLiteral("Предыдущий код ещё действует. Если SMS ещё не пришла, дождитесь её "
                                                         "доставки. Новый запрос отправит ещё одну SMS.")),
                      .cancel = l10n::tr(QStringLiteral("Подождать")),
                      .proceed = l10n::tr(QStringLiteral("Запросить новый")),
                  });
        const bool proceed = co_await std::move(asking);
        if (!proceed || !self || self->isClosing())
            co_return;
    }
    // false drops the saved attempt too; with one in place startStep() could lead back to the old
    // code instead of sending an SMS. It comes before run(), which has to read the raised
    // generation.
    self->changeNumber(false);
    auto starting = run(self, Action::start);
    co_await std::move(starting);
}

// Goes back to the number step. With remember, the attempt is set aside with its number and
// purpose so that returnToCodePossible() can offer it; without, an earlier saved one is dropped.
// With remember but no attempt, the saved one stays as it was.
void PhoneAuthScreen::changeNumber(bool remember)
{
    if (remember && m_attempt) {
        m_savedAttempt = m_attempt;
        m_savedNumber = normalizedNumber(m_number->text());
        m_savedPurpose = purposeSent();
    } else if (!remember) {
        m_savedAttempt.reset();
        m_savedNumber.reset();
        m_savedPurpose.reset();
    }
    // Outdates whatever is still waiting. A run() cut off this way no longer clears m_busy, hence
    // the reset below. m_requestedNumber and m_retryAtMs are left alone, so going back does not
    // shorten the retry wait.
    ++m_generation;
    cancelPoll();
    m_attempt.reset();
    m_pendingChallenge.reset();
    m_error.reset();
    m_busy = false;
    m_code->setText(QString());
    sync();
}

// Recovery wins over registration, as in the constructor. The tick for the terms is cleared at
// each change, so that it has to be given anew for a registration, while the other two consents
// and the number stay. A saved attempt made for another purpose is no longer offered.
void PhoneAuthScreen::setMode(bool registerMode, bool recover)
{
    if (m_busy || m_finishing)
        return;
    m_registerMode = registerMode && !recover;
    m_recoverMode = recover;
    m_termsConsent->setChecked(false);
    m_error.reset();
    sync();
}

// ---- polling and the lifecycle

void PhoneAuthScreen::cancelPoll()
{
    if (m_pollTimer)
        m_pollTimer->cancel();
    m_pollTimer.reset();
}

// Sets the next status request. The former timer is cancelled first, so at most one is waiting.
// Callers need not ask whether polling makes sense, since the conditions are tested here: the app
// in front, an attempt, no finishing under way and no login challenge pending.
void PhoneAuthScreen::schedulePoll()
{
    cancelPoll();
    if (!m_resumed || !m_attempt || m_finishing || m_pendingChallenge || !m_phone)
        return;
    const QString state = stateOf(m_attempt);
    // After delivery the status has nothing more to tell and the user's code moves the attempt on.
    // The expired, failed and consumed cases have nothing left to wait for.
    if (readText(*m_attempt, {"delivery"}) == u"delivered" || codeSeconds() == 0 || state == u"failed"
        || state == u"consumed")
        return;
    const int g = m_generation;
    QPointer<PhoneAuthScreen> self(this);
    m_pollTimer = m_session.clock().singleShot(kPollEvery, [self, g] {
        if (!self)
            return;
        // Forgets the fired timer before poll() starts. On a busy page poll() stores a new timer
        // at once, and a reset after the call would throw that one away.
        self->m_pollTimer.reset();
        spawnDetached(poll(self, g));
    });
}

// Lays the answer's top-level keys over the attempt; keys it does not name stay, and nested values
// are replaced whole. An attempt {attemptId: 5, state: otp} with the answer {state: verified}
// gives {attemptId: 5, state: verified}. An answer that is not an object changes nothing in an
// existing attempt.
void PhoneAuthScreen::merge(const Json &answer)
{
    if (!m_attempt)
        m_attempt = Json::object();
    if (answer.is_object())
        for (const auto &[key, value] : answer.items())
            (*m_attempt)[key] = value;
    sync();
}

void PhoneAuthScreen::setError(std::optional<QString> error)
{
    m_error = std::move(error);
    sync();
}

// The sign-in window is looked up here because the constructor runs before the page is placed in
// one. Showing can happen repeatedly, and followLifecycle() returns early once it has connected.
void PhoneAuthScreen::showEvent(QShowEvent *event)
{
    NavigatorPage::showEvent(event);
    followLifecycle();
}

void PhoneAuthScreen::followLifecycle()
{
    if (m_followingLifecycle)
        return;
    SignInWindow *window = SignInWindow::of(this);
    if (!window || !window->lifecycle())
        return;
    m_followingLifecycle = true;
    AppLifecycle *lifecycle = window->lifecycle();
    connect(lifecycle, &AppLifecycle::stateChanged, this,
            [this](LifecycleState now) { onLifecycle(now == LifecycleState::resumed); });
    // The signal reports changes only, so an app that is already in the background at this moment
    // has to be handled directly.
    if (!lifecycle->isResumed())
        onLifecycle(false);
}

// Polling rests while the app is in the background, and the return starts a full new interval
// instead of an immediate request. The code's validity runs on meanwhile, as it is computed from
// the clock.
void PhoneAuthScreen::onLifecycle(bool resumed)
{
    m_resumed = resumed;
    if (!resumed || !m_attempt)
        cancelPoll();
    else
        schedulePoll();
}

void PhoneAuthScreen::tick()
{
    // Redrawing can be left out when the page is closing or in the background, and also during a
    // login challenge, when the countdown is hidden.
    if (isClosing() || !m_resumed || m_pendingChallenge)
        return;
    if (m_attempt || retryLocked())
        sync();
}

// An id the capabilities do not list still opens a page, which then receives an object holding the
// id alone. The page's result is not used.
void PhoneAuthScreen::openDocument(const QString &id)
{
    const std::optional<Json> document = documentOf(id);
    auto *page = new PhoneDocumentScreen(document.value_or(Json{{"id", id.toStdString()}}), m_session);
    spawnDetached(withoutResult(pushAndWait(this, page, QStringLiteral("PhoneDocumentScreen"))));
}

// ---- the views

QString PhoneAuthScreen::title() const
{
    // The order matters: an account action keeps its title on both steps, while for the others the
    // code step comes before the modes.
    if (accountAction())
        return l10n::tr(QStringLiteral("Номер телефона"));
    if (m_attempt)
        return l10n::tr(QStringLiteral("Код подтверждения"));
    if (m_registerMode)
        return l10n::tr(QStringLiteral("Регистрация"));
    if (m_recoverMode)
        return l10n::tr(QStringLiteral("Восстановление"));
    return l10n::tr(QStringLiteral("Вход"));
}

QString PhoneAuthScreen::statusText() const
{
    // A pending challenge outranks the delivery state, because the number is confirmed by then and
    // the SMS no longer matters.
    if (m_pendingChallenge)
        return l10n::tr(QStringLiteral("Номер подтверждён. Завершите дополнительную проверку безопасности."));
    const QString delivery = m_attempt ? readText(*m_attempt, {"delivery"}) : QString();
    // The table is set up once with untranslated texts; translation happens at lookup, for the row
    // that matches.
    static const std::pair<const char *, const char *> texts[] = {
        {"uncertain", "Статус отправки неизвестен. Если код придёт, введите его. Автоматической повторной отправки нет."},
        {"moderation", "SMS ожидает отправки. Введите код, когда он придёт."},
        {"queued", "SMS в очереди. Введите код, когда он придёт."},
        {"sent", "SMS передано оператору. Ожидайте доставки и введите код."},
        {"pending", "Ожидаем статус отправки SMS. Если код уже пришёл, введите его."},
        {"delivered", "SMS доставлено. Введите шестизначный код для подтверждения номера."},
        {"undelivered", "SMS не доставлено. Повторный запрос доступен после таймера."},
        {"rejected", "SMS отклонено поставщиком доставки. Попробуйте другой способ входа."},
    };
    // A delivery value without a row, or none at all, falls through to the plain request for the
    // code.
    for (const auto &[value, text] : texts)
        if (delivery == QLatin1String(value))
            return l10n::tr(QString::fromUtf8(text));
    return l10n::tr(QStringLiteral("Введите шестизначный код из SMS."));
}

// Gives nullptr for a document without a tick, such as "privacy", which the page offers as a link
// only.
QCheckBox *PhoneAuthScreen::consentBox(const QString &documentId) const
{
    if (documentId == u"phone-auth-consent")
        return m_phoneConsent;
    if (documentId == u"service-sms-consent")
        return m_smsConsent;
    if (documentId == u"terms")
        return m_termsConsent;
    return nullptr;
}

// Creates the widgets of both steps once; sync() later shows one step or the other and fills in
// the texts that vary. Keep an eye on the order here: a signal that runs sync() before the end of
// this method would reach widgets that do not exist yet.
void PhoneAuthScreen::build()
{
    auto *back = new QToolButton;
    back->setObjectName(QStringLiteral("PhoneBackButton"));
    back->setAccessibleName(l10n::tr(QStringLiteral("Назад")));
    back->setToolTip(l10n::tr(QStringLiteral("Назад")));
    back->setAutoRaise(true);
    back->setCursor(Qt::PointingHandCursor);
    back->setFixedSize(44, 44);
    back->setIconSize({22, 22});
    // The pixmap depends on the theme's colour and the screen's pixel ratio, so it is made in the
    // callback and not once at creation.
    whenThemed(back, [](QWidget *w) {
        static_cast<QToolButton *>(w)->setIcon(
            QIcon(VelminaIcons::pixmap(iconly(0xE908), 22, VelminaColors::of(w).textMain, w->devicePixelRatioF())));
    });
    connect(back, &QToolButton::clicked, this, [this] {
        // maybePop() has to be awaited, hence the small coroutine. Its lambda captures nothing on
        // purpose: the lambda object is a temporary that is gone after the first wait, while the
        // parameter n lives on in the coroutine frame.
        if (Navigator *navigator = Navigator::of(this); navigator && !m_finishing)
            spawnDetached(withoutResult([](QPointer<Navigator> n) -> QCoro::Task<std::optional<QVariant>> {
                if (n) {
                    auto popping = n->maybePop();
                    co_await std::move(popping);
                }
                co_return std::nullopt;
            }(navigator)));
    });
    m_title = plainLabel(QString());
    m_title->setWordWrap(true);
    m_title->setMaximumHeight(64);
    applyTextStyle(m_title, [](const QWidget *w) {
        TextStyle style = phoneText(w, 20, 600, VelminaColors::of(w).textMain);
        style.families = familiesWithEmoji(displayFontFamilyOf(w));
        return style;
    });
    auto *bar = new GlassAppBar(m_title, {}, back);
    bar->setFixedHeight(int(std::lround(scaledAppBarHeight(this))));

    auto *body = new QWidget;
    auto *list = new QVBoxLayout(body);
    list->setContentsMargins(20, 16, 20, 24);
    list->setSpacing(0);

    // Picking e-mail closes the page without a value, unlike the pop with true after a sign-in, so
    // the opener does not take it for one. The page is marked as closing first, which outdates a
    // status request still under way.
    m_selector = new AuthMethodSelector(true, [this](bool phone) {
        if (!phone && !m_busy && !m_finishing)
            if (Navigator *navigator = Navigator::of(this)) {
                markClosing();
                navigator->pop();
            }
    });
    list->addWidget(m_selector);
    m_selectorGap = new QWidget;
    m_selectorGap->setFixedHeight(20);
    list->addWidget(m_selectorGap);
    m_testMode = phoneLabel(l10n::tr(QStringLiteral("Тестовый режим подтверждения")), 14, 400, true);
    list->addWidget(m_testMode);

    // ---- the number step
    m_numberStep = new QWidget;
    auto *numberColumn = new QVBoxLayout(m_numberStep);
    numberColumn->setContentsMargins(0, 8, 0, 0);
    numberColumn->setSpacing(12);
    m_subtitle = phoneLabel(QString(), 16, 500, false);
    numberColumn->addWidget(m_subtitle);
    m_number = makeAuthField(QStringLiteral("+7 9XX XXX-XX-XX"), l10n::tr(QStringLiteral("Мобильный номер РФ")), iconly(0xE91B));
    m_number->setObjectName(QStringLiteral("PhoneNumberField"));
    m_number->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Set before textChanged is connected below, since sync() at this point would use the name
    // field, the ticks and the buttons before they are created.
    m_number->setText(QStringLiteral("+7 "));
    m_number->edit()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    m_number->setTextSize(17);
    // retryLocked() and returnToCodePossible() both depend on the typed number, so each edit can
    // change the button's text and whether it acts.
    connect(m_number->edit(), &QLineEdit::textChanged, this, [this] { sync(); });
    numberColumn->addWidget(m_number);
    m_name = makeAuthField(QString(), l10n::tr(QStringLiteral("Ваше имя")), iconly(0xE949));
    m_name->setObjectName(QStringLiteral("PhoneNameField"));
    m_name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The same upper bound as in startStep(); the lower one of 2 cannot be enforced while typing
    // and is left to that check.
    m_name->setMaxLength(32);
    m_name->edit()->setInputMethodHints(Qt::ImhNoPredictiveText);
    // In registration Enter leads on to the name. In the other modes the name field is hidden, so
    // Enter sends the request.
    connect(m_number, &AuthTextField::submitted, this, [this] {
        if (m_registerMode)
            m_name->setFocus();
        else
            spawnDetached(start());
    });
    connect(m_name, &AuthTextField::submitted, this, [this] { spawnDetached(start()); });
    numberColumn->addWidget(m_name);
    m_explanation = phoneLabel(QString(), 13, 400, true, 1.45);
    numberColumn->addWidget(m_explanation);
    // Each step has a box of its own over the same flag, so opening one opens the other. m_notices
    // lists both for sync().
    auto *numberNotice = new SmsSenderNotice(&m_noticeOpen, [this] { sync(); });
    m_notices.append(numberNotice);
    numberColumn->addWidget(numberNotice);

    // Builds the tick, text and link for one document and writes the new box through the pointer
    // into its member. The ids are the ones startStep() looks up for the versions and
    // openDocument() for the text. The click handler captures id by value, because the parameter
    // is gone by the time the link is used.
    const auto consentTile = [this](const QString &id, const QString &text, QCheckBox **box) {
        auto *tile = new QWidget;
        tile->setObjectName(QStringLiteral("consent-") + id);
        auto *row = new QHBoxLayout(tile);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        *box = new QCheckBox;
        (*box)->setObjectName(QStringLiteral("consent-box-") + id);
        (*box)->setAccessibleName(text);
        (*box)->setCursor(Qt::PointingHandCursor);
        whenThemed(*box, [](QWidget *w) {
            QPalette palette = w->palette();
            palette.setColor(QPalette::Highlight, VelminaColors::of(w).accent);
            w->setPalette(palette);
        });
        connect(*box, &QCheckBox::toggled, this, [this] { sync(); });
        row->addWidget(*box, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->addWidget(phoneLabel(text, 14, 400, false, 1.35));
        auto *read = makeTextLink(l10n::tr(QStringLiteral("Прочитать условия")), 14, 500);
        read->setObjectName(QStringLiteral("consent-read-") + id);
        connect(read, &QToolButton::clicked, this, [this, id] { openDocument(id); });
        texts->addWidget(read, 0, Qt::AlignLeft);
        row->addLayout(texts, 1);
        return tile;
    };
    numberColumn->addWidget(consentTile(QStringLiteral("phone-auth-consent"),
                                        l10n::tr(QStringLiteral("Согласен на обработку номера для подтверждения и входа")),
                                        &m_phoneConsent));
    numberColumn->addWidget(consentTile(QStringLiteral("service-sms-consent"),
                                        l10n::tr(QStringLiteral("Согласен получать сервисные SMS с кодами Velmina")),
                                        &m_smsConsent));
    // Unlike the other two tiles this one is kept in a member, since sync() shows it for
    // registration alone.
    m_termsTile = consentTile(QStringLiteral("terms"), l10n::tr(QStringLiteral("Принимаю пользовательское соглашение")),
                              &m_termsConsent);
    numberColumn->addWidget(m_termsTile);
    auto *policy = makeTextLink(l10n::tr(QStringLiteral("Политика обработки данных")), 14, 500);
    policy->setObjectName(QStringLiteral("PhonePolicyLink"));
    connect(policy, &QToolButton::clicked, this, [this] { openDocument(QStringLiteral("privacy")); });
    numberColumn->addWidget(policy, 0, Qt::AlignLeft);
    m_numberButton = new AuthPrimaryButton(QString());
    m_numberButton->setObjectName(QStringLiteral("PhoneGetCodeButton"));
    numberColumn->addWidget(m_numberButton);
    m_retryLine = phoneLabel(QString(), 13, 400, true);
    numberColumn->addWidget(m_retryLine);
    m_modeLinks = new QWidget;
    auto *links = new QVBoxLayout(m_modeLinks);
    links->setContentsMargins(0, 0, 0, 0);
    links->setSpacing(0);
    m_loginLink = makeTextLink(l10n::tr(QStringLiteral("Уже есть аккаунт? Войти")), 14, 500);
    m_registerLink = makeTextLink(l10n::tr(QStringLiteral("Создать аккаунт")), 14, 500);
    m_recoverLink = makeTextLink(l10n::tr(QStringLiteral("Не получается войти?")), 14, 500);
    connect(m_loginLink, &QToolButton::clicked, this, [this] { setMode(false, false); });
    connect(m_registerLink, &QToolButton::clicked, this, [this] { setMode(true, false); });
    connect(m_recoverLink, &QToolButton::clicked, this, [this] { setMode(false, true); });
    for (QToolButton *link : {m_loginLink, m_registerLink, m_recoverLink})
        links->addWidget(link, 0, Qt::AlignHCenter);
    numberColumn->addWidget(m_modeLinks);
    list->addWidget(m_numberStep);

    // ---- the code step
    m_codeStep = new QWidget;
    auto *codeColumn = new QVBoxLayout(m_codeStep);
    codeColumn->setContentsMargins(0, 8, 0, 0);
    codeColumn->setSpacing(12);
    m_shownNumber = phoneLabel(QString(), 18, 600, false);
    m_shownNumber->setObjectName(QStringLiteral("PhoneShownNumber"));
    codeColumn->addWidget(m_shownNumber);
    m_status = phoneLabel(QString(), 14, 400, false, 1.5);
    m_status->setObjectName(QStringLiteral("PhoneDeliveryStatus"));
    codeColumn->addWidget(m_status);
    m_code = new AuthTextField([](const QWidget *w) {
        return velminaInputDecoration(w, VelminaColors::of(w), QStringLiteral("000000"),
                                      VelminaInputOptions{.label = l10n::tr(QStringLiteral("Код из SMS")),
                                                          .prefixIcon = hugeIcon(0xF4EA),
                                                          .prefixIconSize = 22,
                                                          .borderRadius = 16,
                                                          .contentPadding = {12, 18, 12, 18},
                                                          .dense = false});
    });
    m_code->setObjectName(QStringLiteral("PhoneCodeField"));
    m_code->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    m_code->setMaxLength(6);
    // Admits zero to six digits, so that a code can be typed one digit at a time and deleted
    // again.
    m_code->edit()->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,6}")), m_code->edit()));
    m_code->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
    m_code->edit()->setAlignment(Qt::AlignCenter);
    m_code->setTextSize(24, 5.0);
    // Enter does not pass through the button, whose handler sync() removes while the page is at
    // work, so the test is repeated here.
    connect(m_code, &AuthTextField::submitted, this, [this] {
        if (!m_busy && !m_finishing)
            spawnDetached(verify());
    });
    codeColumn->addWidget(m_code);
    m_countdown = phoneLabel(QString(), 13, 400, true);
    m_countdown->setObjectName(QStringLiteral("PhoneCodeCountdown"));
    codeColumn->addWidget(m_countdown);
    m_codeButton = new AuthPrimaryButton(QString());
    m_codeButton->setObjectName(QStringLiteral("PhoneConfirmButton"));
    codeColumn->addWidget(m_codeButton);
    m_changeNumber = makeTextLink(l10n::tr(QStringLiteral("Изменить номер")), 14, 500);
    m_changeNumber->setObjectName(QStringLiteral("PhoneChangeNumber"));
    connect(m_changeNumber, &QToolButton::clicked, this, [this] { changeNumber(true); });
    codeColumn->addWidget(m_changeNumber, 0, Qt::AlignHCenter);
    m_resend = makeTextLink(QString(), 14, 500);
    m_resend->setObjectName(QStringLiteral("PhoneResendCode"));
    connect(m_resend, &QToolButton::clicked, this, [this] { spawnDetached(resend()); });
    codeColumn->addWidget(m_resend, 0, Qt::AlignHCenter);
    auto *codeNotice = new SmsSenderNotice(&m_noticeOpen, [this] { sync(); });
    m_notices.append(codeNotice);
    codeColumn->addWidget(codeNotice);
    list->addWidget(m_codeStep);

    m_errorLine = plainLabel(QString());
    m_errorLine->setObjectName(QStringLiteral("PhoneError"));
    m_errorLine->setWordWrap(true);
    m_errorLine->setContentsMargins(0, 12, 0, 0);
    applyTextStyle(m_errorLine, [](const QWidget *w) { return phoneText(w, 14, 400, VelminaColors::of(w).danger(), 1.4); });
    list->addWidget(m_errorLine);
    list->addStretch(1);

    fillWithScrollingPage(this, bar, body, 440);
}

// Redraws the page from its members without changing the state they hold, so it may be called as
// often as needed once build() is done. It writes no text into the input fields: doing so for the
// number would come straight back here through textChanged.
void PhoneAuthScreen::sync()
{
    const bool codeStep = m_attempt.has_value();
    const bool challenge = m_pendingChallenge.has_value();
    const bool action = accountAction();
    m_title->setText(title());
    // The way back to e-mail belongs to the number step; once there is an attempt, the code step
    // offers a change of number instead.
    const bool selector = m_options.showMethodSelector && !action && !codeStep;
    m_selector->setVisible(selector);
    m_selectorGap->setVisible(selector);
    m_selector->setEnabled(!m_busy && !m_finishing);
    m_testMode->setVisible(readText(m_options.capabilities, {"mode"}) == u"test");

    m_numberStep->setVisible(!codeStep);
    m_codeStep->setVisible(codeStep);

    m_subtitle->setText(action           ? l10n::tr(QStringLiteral("Подтвердите действие кодом из SMS."))
                        : m_registerMode ? l10n::tr(QStringLiteral("Создайте аккаунт в Velmina"))
                        : m_recoverMode  ? l10n::tr(QStringLiteral("Получите код для восстановления доступа"))
                                         : l10n::tr(QStringLiteral("Войдите в Velmina по номеру телефона")));
    // purpose is optional, and an empty one is unequal to "authorize", so an ordinary sign-in
    // keeps the field open. For "authorize" the number stays as the page was opened with, which is
    // also why the link for changing it is hidden below.
    m_number->setEnabled(!m_busy && m_options.purpose != QStringLiteral("authorize"));
    m_name->setVisible(m_registerMode);
    m_name->setEnabled(!m_busy);
    m_explanation->setText(m_recoverMode ? l10n::tr(QStringLiteral("Доступно, если вы разрешили восстановление в настройках "
                                                                   "номера. Дополнительная защита аккаунта сохраняется."))
                                         : l10n::tr(QStringLiteral("Номер нужен для входа и восстановления. Для отправки кода "
                                                                   "он передаётся SMS Aero. По умолчанию номер скрыт.")));
    m_termsTile->setVisible(m_registerMode);
    for (QCheckBox *box : {m_phoneConsent, m_smsConsent, m_termsConsent})
        box->setEnabled(!m_busy);
    const bool canReturn = returnToCodePossible();
    const bool locked = retryLocked();
    m_numberButton->setText(canReturn ? l10n::tr(QStringLiteral("Вернуться к коду")) : l10n::tr(QStringLiteral("Получить код")));
    m_numberButton->setLoading(m_busy);
    // An empty function takes the action off the button. A saved attempt keeps it active during
    // the retry wait, because start() then returns to the code and sends nothing.
    m_numberButton->setOnPressed(m_busy || (locked && !canReturn) ? std::function<void()>()
                                                                  : [this] { spawnDetached(start()); });
    m_retryLine->setVisible(locked && !canReturn);
    if (locked && !canReturn)
        m_retryLine->setText(l10n::trFormat(QStringLiteral("Повторный запрос через {0} с."), {retrySeconds()}));
    m_modeLinks->setVisible(!action);
    // Login offers registration and recovery; each of those two offers just the way back to login.
    m_loginLink->setVisible(m_registerMode || m_recoverMode);
    m_registerLink->setVisible(!m_registerMode && !m_recoverMode);
    m_recoverLink->setVisible(!m_registerMode && !m_recoverMode);
    for (QToolButton *link : {m_loginLink, m_registerLink, m_recoverLink})
        link->setEnabled(!m_busy);

    m_shownNumber->setText(m_number->text());
    m_status->setText(statusText());
    m_code->setVisible(!challenge);
    m_code->setEnabled(!m_busy);
    m_countdown->setVisible(!challenge);
    m_countdown->setText(l10n::trFormat(QStringLiteral("Код действует ещё {0} с."), {codeSeconds()}));
    const QString state = stateOf(m_attempt);
    m_codeButton->setText(challenge ? l10n::tr(QStringLiteral("Продолжить вход")) : l10n::tr(QStringLiteral("Подтвердить")));
    m_codeButton->setLoading(m_busy || m_finishing);
    const bool over = state == u"failed" || state == u"consumed";
    // A failed or consumed attempt has no code left to confirm, so the button does nothing and the
    // way on is a new code or another number. With a challenge pending it goes on with that
    // instead of verifying.
    if (m_busy || m_finishing || over)
        m_codeButton->setOnPressed({});
    else if (challenge)
        m_codeButton->setOnPressed([this] { spawnDetached(continueSignIn()); });
    else
        m_codeButton->setOnPressed([this] { spawnDetached(verify()); });
    m_changeNumber->setVisible(!challenge && m_options.purpose != QStringLiteral("authorize"));
    m_changeNumber->setEnabled(!m_busy && !m_finishing);
    const int retry = retrySeconds();
    m_resend->setVisible(!challenge);
    m_resend->setText(retry == 0 ? l10n::tr(QStringLiteral("Отправить код повторно"))
                                 : l10n::trFormat(QStringLiteral("Отправить код повторно ({0} с)"), {retry}));
    // Looks at the time alone, without comparing numbers as retryLocked() does; resendFlow()
    // applies the same test.
    m_resend->setEnabled(!m_busy && !m_finishing && retry == 0);
    // m_notices holds plain QWidget pointers because the class is local to this file. build()
    // appends SmsSenderNotice objects only, and the cast relies on that.
    for (QWidget *notice : m_notices)
        static_cast<SmsSenderNotice *>(notice)->sync();

    const QString shownError = m_error.value_or(QString());
    // sync() runs each second while a countdown is shown, so an unchanged error is left alone
    // rather than set and announced again.
    if (m_errorLine->text() != shownError) {
        m_errorLine->setText(shownError);
        // A live region: screen readers hear each new error.
        m_errorLine->setAccessibleName(shownError);
    }
    m_errorLine->setVisible(m_error.has_value());
}

} // namespace velmina
