#include "ui/auth/login_challenge_screen.h"

#include "api/http_transport.h"
#include "api/velmina_api.h"
#include "l10n/tr.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "ui/auth/auth_form.h"
#include "ui/auth/auth_scaffold.h"
#include "ui/auth/external_auth_screen.h"
#include "ui/auth/sign_in_session.h"
#include "ui/glass/glass_app_bar.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/thin_progress_bar.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QDateTime>
#include <QtCore/QJsonDocument>
#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

bool isRecoveryPurpose(const Json &challenge)
{
    const QString purpose = readText(challenge, {"purpose"});
    return purpose == u"recovery" || purpose == u"phone_recovery";
}

QString methodLabel(const QString &id)
{
    if (id == u"email")
        return l10n::tr(QStringLiteral("Код на почту"));
    if (id == u"totp")
        return l10n::tr(QStringLiteral("Приложение-аутентификатор"));
    if (id == u"trusted_device")
        return l10n::tr(QStringLiteral("Доверенное устройство"));
    if (id == u"recovery_code")
        return l10n::tr(QStringLiteral("Резервный код"));
    if (id == u"email_reset")
        return l10n::tr(QStringLiteral("Ссылка на почту"));
    if (id == u"external_yandex")
        return l10n::tr(QStringLiteral("Подтвердить через Яндекс ID"));
    if (id == u"external_vk")
        return l10n::tr(QStringLiteral("Подтвердить через VK ID"));
    return id;
}

// Rows that share a meaning share an icon: mail, key, device, outside sign-in.
VelminaIcon methodIcon(const QString &id)
{
    if (id == u"email" || id == u"email_reset")
        return iconly(0xE93C);
    if (id == u"totp" || id == u"recovery_code")
        return iconly(0xE946);
    if (id == u"trusted_device")
        return hugeIcon(0xF1C1);
    return iconly(0xE94E);
}

QStringList methodsOf(const Json &challenge)
{
    QStringList ids;
    const Json *methods = field(challenge, "methods");
    if (methods && methods->is_array())
        for (const Json &method : *methods)
            if (!method.is_null())
                ids.append(textForm(method));
    return ids;
}

std::optional<int> statusOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const HttpClientError &failure) {
        return failure.error().status();
    } catch (...) {
    }
    return std::nullopt;
}

TextStyle challengeText(const QWidget *w, double size, int weight, QColor color)
{
    TextStyle style = themeOf(w).textTheme.bodyMedium;
    style.size = size;
    style.weight = weight;
    style.color = color;
    style.lineHeight = 1.35;
    return style;
}

QLabel *challengeLabel(const QString &text, double size, int weight, bool secondary)
{
    auto *label = plainLabel(text);
    label->setWordWrap(true);
    applyTextStyle(label, [size, weight, secondary](const QWidget *w) {
        const VelminaColors &colors = VelminaColors::of(w);
        return challengeText(w, size, weight, secondary ? colors.textSec : colors.textMain);
    });
    return label;
}

// One offered method: its icon, its label and, at the end, a check mark
// when it is the chosen one, else a forward arrow.
class ChallengeMethodRow : public QAbstractButton {
public:
    ChallengeMethodRow(const QString &id, QWidget *parent = nullptr)
        : QAbstractButton(parent)
        , m_icon(methodIcon(id))
    {
        setObjectName(QStringLiteral("login-challenge-method-") + id);
        setText(methodLabel(id));
        setAccessibleName(text());
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(56);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    void setChosen(bool chosen)
    {
        if (m_chosen == chosen)
            return;
        m_chosen = chosen;
        update();
    }
    bool chosen() const { return m_chosen; }

    QSize sizeHint() const override { return {320, 56}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const VelminaColors &colors = VelminaColors::of(this);
        p.setOpacity(isEnabled() ? 1.0 : 0.5);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(m_chosen ? colors.accent : colors.border, 1));
        p.setBrush(colors.surface);
        p.drawRoundedRect(box, 14, 14);
        const int iconSize = 22;
        const QPixmap icon = VelminaIcons::pixmap(m_icon, iconSize, colors.accent, devicePixelRatioF());
        p.drawPixmap(QPointF(16, (height() - iconSize) / 2.0), icon);
        QFont font = themeOf(this).bodyFont(textScaleOf(this));
        font.setPixelSize(qRound(15 * textScaleOf(this)));
        font.setWeight(QFont::Medium);
        p.setFont(font);
        p.setPen(colors.textMain);
        const QRect textRect(16 + iconSize + 14, 0, width() - (16 + iconSize + 14) - 44, height());
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(font).elidedText(text(), Qt::ElideRight, textRect.width()));
        const QPointF end(width() - 24, height() / 2.0);
        if (m_chosen) {
            p.setPen(QPen(colors.accent, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            const QPointF points[] = {end + QPointF(-6, 0), end + QPointF(-2, 4), end + QPointF(6, -5)};
            p.drawPolyline(points, 3);
        } else {
            p.setPen(QPen(colors.textSec, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            const QPointF points[] = {end + QPointF(-3, -6), end + QPointF(3, 0), end + QPointF(-3, 6)};
            p.drawPolyline(points, 3);
        }
    }

private:
    VelminaIcon m_icon;
    bool m_chosen = false;
};

AuthTextField *challengeField(const QString &label, const VelminaIcon &icon, const QString &name)
{
    AuthTextField *field = makeAuthField(QString(), label, icon);
    field->setObjectName(name);
    return field;
}

QVariant routeValueOf(const Json &map)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(map.dump())).toVariant();
}

std::optional<Json> mapOfRouteValue(const std::optional<QVariant> &value)
{
    if (!value || !value->canConvert<QVariantMap>())
        return std::nullopt;
    std::optional<Json> map = parseJson(QJsonDocument::fromVariant(value->toMap()).toJson(QJsonDocument::Compact));
    return map && map->is_object() ? map : std::nullopt;
}

} // namespace

AccountLoginChallengeScreen::AccountLoginChallengeScreen(SignInSession &session, Params params, QWidget *parent)
    : NavigatorPage(parent)
    , m_session(session)
    , m_params(std::move(params))
{
    setObjectName(kRouteName);
    if (!m_params.challenge.is_object())
        m_params.challenge = Json::object();
    const Json &challenge = m_params.challenge;
    const bool phoneReady = readFlag(challenge, {"phonePrimaryReady"});
    const bool recoveryPurpose = isRecoveryPurpose(challenge);

    QToolButton *back = makeAppBarBack(this);
    back->setAutoRaise(true);
    auto *bar = makeSecondaryScreenAppBar(QString(), {}, back, this);
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(20, 8, 20, 24);
    column->setSpacing(14);

    m_title = challengeLabel(QString(), 24, 500, false);
    m_title->setObjectName(QStringLiteral("login-challenge-title"));
    column->addWidget(m_title);
    m_progress = new ThinProgressBar(0);
    m_progress->setObjectName(QStringLiteral("login-challenge-progress"));
    m_progress->setFixedHeight(3);
    column->addWidget(m_progress);
    m_intro = challengeLabel(QString(), 14, 400, true);
    m_intro->setObjectName(QStringLiteral("login-challenge-intro"));
    column->addWidget(m_intro);

    m_choosing = new QWidget;
    auto *choosing = new QVBoxLayout(m_choosing);
    choosing->setContentsMargins(0, 0, 0, 0);
    choosing->setSpacing(10);
    if (phoneReady) {
        m_continueRecovery = new AuthPrimaryButton(l10n::tr(QStringLiteral("Продолжить восстановление")));
        m_continueRecovery->setObjectName(QStringLiteral("login-challenge-continue"));
        choosing->addWidget(m_continueRecovery);
    }
    for (const QString &id : methodsOf(challenge)) {
        if (m_rows.count(id))
            continue;
        auto *row = new ChallengeMethodRow(id);
        connect(row, &QAbstractButton::clicked, this, [this, id] { spawnDetached(select(id)); });
        m_rows.emplace(id, row);
        choosing->addWidget(row);
    }
    m_messageLine = challengeLabel(QString(), 14, 400, false);
    m_messageLine->setObjectName(QStringLiteral("login-challenge-message"));
    choosing->addWidget(m_messageLine);

    m_waitingBlock = new QWidget;
    auto *waiting = new QVBoxLayout(m_waitingBlock);
    waiting->setContentsMargins(0, 4, 0, 0);
    waiting->setSpacing(8);
    const Json *matching = field(challenge, "matchingNumber");
    m_matching = challengeLabel(l10n::trFormat(QStringLiteral("Номер для сверки: {0}"),
                                               {matching ? textForm(*matching) : QString()}),
                                26, 600, false);
    m_matching->setObjectName(QStringLiteral("login-challenge-matching"));
    waiting->addWidget(m_matching);
    waiting->addWidget(challengeLabel(l10n::tr(QStringLiteral("На доверенном устройстве откройте «Безопасность → Защита "
                                                              "входа». Подтверждайте только свой запрос и сверяйте номер.")),
                                      14, 400, true));
    m_check = makeTextLink(l10n::tr(QStringLiteral("Проверить подтверждение")), 15, 500);
    m_check->setObjectName(QStringLiteral("login-challenge-check"));
    connect(m_check, &QToolButton::clicked, this, [this] { spawnDetached(status()); });
    waiting->addWidget(m_check, 0, Qt::AlignLeft);
    choosing->addWidget(m_waitingBlock);

    m_codeBlock = new QWidget;
    auto *code = new QVBoxLayout(m_codeBlock);
    code->setContentsMargins(0, 4, 0, 0);
    code->setSpacing(12);
    m_code = challengeField(l10n::tr(QStringLiteral("Код подтверждения")), iconly(0xE946),
                            QStringLiteral("login-challenge-code"));
    m_code->edit()->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    m_secretCode = challengeField(l10n::tr(QStringLiteral("Одноразовый резервный код")), iconly(0xE946),
                                  QStringLiteral("login-challenge-recovery-code"));
    m_secretCode->setObscured(true);
    m_secretCode->edit()->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase | Qt::ImhSensitiveData);
    for (AuthTextField *input : {m_code, m_secretCode}) {
        connect(input, &AuthTextField::submitted, this, [this] { spawnDetached(confirm()); });
        code->addWidget(input);
    }
    m_confirm = new AuthPrimaryButton(l10n::tr(QStringLiteral("Подтвердить")));
    m_confirm->setObjectName(QStringLiteral("login-challenge-confirm"));
    code->addWidget(m_confirm);
    choosing->addWidget(m_codeBlock);
    if (recoveryPurpose) {
        m_recoveryNote = challengeLabel(l10n::tr(QStringLiteral("Доверенное устройство и резервные коды работают, если вы "
                                                                "настроили их заранее. Нет доступа ко всем способам? "
                                                                "Обратитесь в поддержку с экрана входа.")),
                                        13, 400, true);
        choosing->addWidget(m_recoveryNote);
    }
    column->addWidget(m_choosing);

    m_passwordBlock = new QWidget;
    auto *password = new QVBoxLayout(m_passwordBlock);
    password->setContentsMargins(0, 0, 0, 0);
    password->setSpacing(12);
    m_newPassword = challengeField(l10n::tr(QStringLiteral("Новый пароль")), iconly(0xE939),
                                   QStringLiteral("login-challenge-new-password"));
    m_repeatPassword = challengeField(l10n::tr(QStringLiteral("Повторите пароль")), iconly(0xE939),
                                      QStringLiteral("login-challenge-repeat-password"));
    for (AuthTextField *input : {m_newPassword, m_repeatPassword}) {
        input->setObscured(true);
        input->edit()->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase | Qt::ImhSensitiveData);
        password->addWidget(input);
    }
    connect(m_newPassword, &AuthTextField::submitted, m_repeatPassword, [this] { m_repeatPassword->setFocus(); });
    connect(m_repeatPassword, &AuthTextField::submitted, this, [this] { spawnDetached(setPassword()); });
    m_savePassword = new AuthPrimaryButton(l10n::tr(QStringLiteral("Сохранить пароль и войти")));
    m_savePassword->setObjectName(QStringLiteral("login-challenge-save-password"));
    password->addWidget(m_savePassword);
    m_later = makeTextLink(l10n::tr(QStringLiteral("Сменить пароль позже")), 14, 500, false);
    m_later->setObjectName(QStringLiteral("login-challenge-later"));
    connect(m_later, &QToolButton::clicked, this, [this] {
        if (m_recovery && !m_busy)
            close(*m_recovery);
    });
    password->addWidget(m_later, 0, Qt::AlignHCenter);
    column->addWidget(m_passwordBlock);

    m_errorLine = challengeLabel(QString(), 14, 400, false);
    m_errorLine->setObjectName(QStringLiteral("login-challenge-error"));
    applyTextStyle(m_errorLine, [](const QWidget *w) {
        return challengeText(w, 14, 400, VelminaColors::of(w).danger());
    });
    column->addWidget(m_errorLine);
    column->addStretch(1);
    fillWithScrollingPage(this, bar, body, 480);

    if (readFlag(challenge, {"externalFactorProved"})) {
        m_waiting = true;
        startPolling();
    }
    // A final answer held back while something covered the page goes out
    // once nothing does.
    QTimer::singleShot(0, this, [this] {
        for (Navigator *navigator = Navigator::of(this); navigator; navigator = Navigator::of(navigator))
            connect(navigator, &Navigator::stackChanged, this, &AccountLoginChallengeScreen::deliverHeldAnswer,
                    Qt::QueuedConnection);
        if (OverlayHost *host = OverlayHost::of(this))
            connect(host, &OverlayHost::layersChanged, this, &AccountLoginChallengeScreen::deliverHeldAnswer,
                    Qt::QueuedConnection);
    });
    sync();
}

AccountLoginChallengeScreen::~AccountLoginChallengeScreen()
{
    stopPolling();
}

void AccountLoginChallengeScreen::showEvent(QShowEvent *event)
{
    NavigatorPage::showEvent(event);
    if (m_startChecked)
        return;
    m_startChecked = true;
    if (readFlag(m_params.challenge, {"phonePrimaryReady"})) {
        const QPointer<AccountLoginChallengeScreen> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self && self->isVisible())
                spawnDetached(self->status());
        });
    }
}

QString AccountLoginChallengeScreen::titleText() const
{
    if (m_recovery)
        return l10n::tr(QStringLiteral("Доступ восстановлен"));
    return isRecoveryPurpose(m_params.challenge) ? l10n::tr(QStringLiteral("Восстановление доступа"))
                                                 : l10n::tr(QStringLiteral("Подтвердите вход"));
}

QAbstractButton *AccountLoginChallengeScreen::methodRow(const QString &id) const
{
    const auto found = m_rows.find(id);
    return found == m_rows.end() ? nullptr : found->second;
}

AuthTextField *AccountLoginChallengeScreen::codeField() const
{
    return m_selected == u"recovery_code" ? m_secretCode : m_code;
}

QAbstractButton *AccountLoginChallengeScreen::checkButton() const
{
    return m_check;
}

QAbstractButton *AccountLoginChallengeScreen::laterButton() const
{
    return m_later;
}

QString AccountLoginChallengeScreen::basePath() const
{
    return m_params.management ? QStringLiteral("/account-security/challenge") : QStringLiteral("/auth/security");
}

bool AccountLoginChallengeScreen::topMost() const
{
    if (m_closed || isClosing())
        return false;
    if (Navigator *navigator = Navigator::of(this))
        return navigator->isTopMost(this);
    const OverlayHost *host = OverlayHost::of(this);
    return !host || host->isTopMost(this);
}

void AccountLoginChallengeScreen::startPolling()
{
    const QPointer<AccountLoginChallengeScreen> self(this);
    m_pollTimer = m_session.clock().repeating(kPollInterval, [self] {
        if (self)
            spawnDetached(self->status());
    });
}

void AccountLoginChallengeScreen::stopPolling()
{
    if (m_pollTimer)
        m_pollTimer->cancel();
    m_pollTimer.reset();
}

QCoro::Task<Json> AccountLoginChallengeScreen::post(QString action, Json fields)
{
    Json body = Json::object();
    body["challengeId"] = toStd(readText(m_params.challenge, {"challengeId"}));
    for (auto it = fields.begin(); it != fields.end(); ++it)
        body[it.key()] = it.value();
    auto call = m_session.postAuthRequest(basePath() + QLatin1Char('/') + action, std::move(body), m_params.email);
    co_return co_await std::move(call);
}

bool AccountLoginChallengeScreen::beginGuarded()
{
    if (m_busy || m_closed)
        return false;
    m_busy = true;
    m_error.reset();
    sync();
    return true;
}

void AccountLoginChallengeScreen::endGuarded()
{
    m_busy = false;
    sync();
}

void AccountLoginChallengeScreen::failGuarded(std::exception_ptr error)
{
    m_error = m_session.describeError(error, l10n::tr(QStringLiteral("Не удалось подтвердить вход. Попробуйте ещё раз.")));
}

QCoro::Task<> AccountLoginChallengeScreen::select(QString method)
{
    return runSelect(QPointer<AccountLoginChallengeScreen>(this), std::move(method));
}

QCoro::Task<> AccountLoginChallengeScreen::runSelect(QPointer<AccountLoginChallengeScreen> self, QString method)
{
    if (!self || !self->beginGuarded())
        co_return;
    self->stopPolling();
    std::exception_ptr failure;
    try {
        auto selecting = self->post(QStringLiteral("select"), Json{{"method", toStd(method)}});
        const Json answer = co_await std::move(selecting);
        if (!self)
            co_return;
        if (method.startsWith(QLatin1String("external_"))) {
            ExternalAuthScreen::Options options;
            options.provider = method.mid(int(qstrlen("external_")));
            options.addingAccount = self->m_params.addingAccount;
            options.confirmationChallenge = self->m_params.challenge;
            Navigator *navigator = Navigator::of(self);
            std::optional<QVariant> result;
            if (navigator) {
                auto pushing = navigator->push(new ExternalAuthScreen(self->m_session, std::move(options)),
                                               QStringLiteral("ExternalAuthScreen"));
                result = co_await std::move(pushing);
            }
            if (!self)
                co_return;
            if (const std::optional<Json> map = mapOfRouteValue(result)) {
                if (readFlag(*map, {"waiting"})) {
                    self->m_waiting = true;
                    self->startPolling();
                } else {
                    self->complete(*map);
                }
            }
        } else {
            self->m_selected = method;
            self->m_code->setText(QString());
            self->m_secretCode->setText(QString());
            const Json *message = field(answer, "message");
            self->m_message = message ? std::optional(textForm(*message)) : std::nullopt;
            self->m_waiting = method == u"trusted_device";
            self->sync();
            if (self->m_waiting) {
                self->startPolling();
                auto checking = self->status();
                co_await std::move(checking);
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        self->failGuarded(failure);
    self->endGuarded();
}

QCoro::Task<> AccountLoginChallengeScreen::confirm()
{
    return runConfirm(QPointer<AccountLoginChallengeScreen>(this));
}

QCoro::Task<> AccountLoginChallengeScreen::runConfirm(QPointer<AccountLoginChallengeScreen> self)
{
    if (!self || !self->m_selected || !self->beginGuarded())
        co_return;
    std::exception_ptr failure;
    try {
        auto finishing = self->post(QStringLiteral("finish"), Json{{"code", toStd(self->codeField()->text().trimmed())}});
        const Json answer = co_await std::move(finishing);
        if (!self)
            co_return;
        if (readFlag(answer, {"waiting"})) {
            self->m_waiting = true;
            self->startPolling();
        } else {
            self->complete(answer);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (failure)
        self->failGuarded(failure);
    self->endGuarded();
}

QCoro::Task<> AccountLoginChallengeScreen::status()
{
    return runStatus(QPointer<AccountLoginChallengeScreen>(this));
}

QCoro::Task<> AccountLoginChallengeScreen::runStatus(QPointer<AccountLoginChallengeScreen> self)
{
    // Covered (the outside provider's page, a dialog): no request; the next
    // tick asks again.
    if (!self || self->m_polling || !self->topMost())
        co_return;
    const QDateTime expires =
        QDateTime::fromString(readText(self->m_params.challenge, {"expiresAt"}), Qt::ISODateWithMs);
    if (expires.isValid() && self->m_session.clock().nowMillis() > expires.toMSecsSinceEpoch()) {
        self->stopPolling();
        self->m_waiting = false;
        self->m_error = l10n::tr(QStringLiteral("Время подтверждения истекло. Вернитесь и начните вход заново."));
        self->sync();
        co_return;
    }
    self->m_polling = true;
    self->sync();
    try {
        auto asking = self->post(QStringLiteral("status"), Json::object());
        const Json answer = co_await std::move(asking);
        if (self && readFlag(answer, {"success"}))
            self->complete(answer);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        const std::optional<int> code = statusOf(failure);
        const bool final = code && (*code == 400 || *code == 401 || *code == 403 || *code == 404 || *code == 410);
        if (self) {
            if (final)
                self->stopPolling();
            self->m_waiting = !final;
            self->m_error = self->m_session.describeError(failure);
        }
    }
    if (!self)
        co_return;
    self->m_polling = false;
    self->sync();
}

void AccountLoginChallengeScreen::complete(const Json &answer)
{
    stopPolling();
    if (field(answer, "recoveryGrant")) {
        m_recovery = answer;
        m_waiting = false;
        sync();
        return;
    }
    // An answer that comes while a dialog or another page covers this one
    // is kept and goes out when the page is on top again, instead of being
    // lost with the sign-in it completes.
    if (!topMost()) {
        m_heldAnswer = answer;
        return;
    }
    close(answer);
}

void AccountLoginChallengeScreen::deliverHeldAnswer()
{
    if (!m_heldAnswer || !topMost())
        return;
    const Json answer = *m_heldAnswer;
    m_heldAnswer.reset();
    close(answer);
}

void AccountLoginChallengeScreen::close(const Json &result)
{
    if (m_closed)
        return;
    Navigator *navigator = Navigator::of(this);
    if (!navigator || navigator->top() != navigator->routePageOf(this))
        return;
    m_closed = true;
    stopPolling();
    markClosing();
    navigator->pop(routeValueOf(result));
}

QCoro::Task<> AccountLoginChallengeScreen::setPassword()
{
    return runSetPassword(QPointer<AccountLoginChallengeScreen>(this));
}

QCoro::Task<> AccountLoginChallengeScreen::runSetPassword(QPointer<AccountLoginChallengeScreen> self)
{
    if (!self || !self->m_recovery || !self->beginGuarded())
        co_return;
    // Sent as typed: blanks at either end are part of a password.
    const QString password = self->m_newPassword->text();
    std::exception_ptr failure;
    if (password.size() < kMinPassword || password != self->m_repeatPassword->text()) {
        self->m_error = l10n::tr(QStringLiteral("Минимум 10 символов. Пароли должны совпадать."));
        self->endGuarded();
        co_return;
    }
    try {
        Json body{{"recoveryGrant", (*self->m_recovery)["recoveryGrant"]}, {"newPassword", toStd(password)}};
        auto saving = self->m_session.postAuthRequest(QStringLiteral("/auth/security/recovery/password"),
                                                      std::move(body), std::nullopt);
        co_await std::move(saving);
        if (!self)
            co_return;
        self->endGuarded();
        self->close(*self->m_recovery);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    self->failGuarded(failure);
    self->endGuarded();
}

void AccountLoginChallengeScreen::sync()
{
    const bool recovery = m_recovery.has_value();
    const Json &challenge = m_params.challenge;
    m_title->setText(titleText());
    m_progress->setVisible(m_busy);
    m_progress->setValue(m_busy ? 0.35 : 0);
    m_intro->setText(recovery ? l10n::tr(QStringLiteral("Вы вошли с помощью резервного способа. Установите новый пароль."))
                     : readFlag(challenge, {"phonePrimaryReady"})
                         ? l10n::tr(QStringLiteral("Номер подтверждён. Подготовим безопасную смену пароля."))
                         : l10n::tr(QStringLiteral("Выберите удобный способ. Письмо отправится только после выбора почты.")));
    m_choosing->setVisible(!recovery);
    m_passwordBlock->setVisible(recovery);
    if (m_continueRecovery)
        m_continueRecovery->setOnPressed(m_polling ? std::function<void()>() : [this] { spawnDetached(status()); });
    for (const auto &[id, row] : m_rows) {
        static_cast<ChallengeMethodRow *>(row)->setChosen(m_selected == id);
        row->setEnabled(!m_busy);
    }
    m_messageLine->setText(m_message.value_or(QString()));
    m_messageLine->setVisible(m_message.has_value());
    m_waitingBlock->setVisible(m_waiting);
    const bool codeMethod = m_selected && *m_selected != u"email_reset" && *m_selected != u"trusted_device";
    m_codeBlock->setVisible(!m_waiting && codeMethod);
    const bool secret = m_selected == u"recovery_code";
    m_code->setVisible(!secret);
    m_secretCode->setVisible(secret);
    m_code->setEnabled(!m_busy);
    m_secretCode->setEnabled(!m_busy);
    m_confirm->setOnPressed(m_busy ? std::function<void()>() : [this] { spawnDetached(confirm()); });
    m_newPassword->setEnabled(!m_busy);
    m_repeatPassword->setEnabled(!m_busy);
    m_savePassword->setOnPressed(m_busy ? std::function<void()>() : [this] { spawnDetached(setPassword()); });
    m_savePassword->setLoading(m_busy && recovery);
    m_later->setEnabled(!m_busy);
    m_errorLine->setText(m_error.value_or(QString()));
    m_errorLine->setAccessibleName(m_error ? l10n::trFormat(QStringLiteral("Ошибка: {0}"), {*m_error}) : QString());
    m_errorLine->setVisible(m_error.has_value());
}

QCoro::Task<std::optional<Json>> openLoginChallenge(QWidget *from, SignInSession &session,
                                                    AccountLoginChallengeScreen::Params params)
{
    Navigator *navigator = Navigator::of(from);
    if (!navigator)
        co_return std::nullopt;
    auto pushing = navigator->push(new AccountLoginChallengeScreen(session, std::move(params)),
                                   AccountLoginChallengeScreen::kRouteName);
    const std::optional<QVariant> result = co_await std::move(pushing);
    co_return mapOfRouteValue(result);
}

} // namespace velmina
