/*
 * Runs the QR sign-in display, the entry page that hosts it, and a guide for scanning. On the
 * display, runRefresh requests a code and starts two timers: one polls its status, the other
 * counts its seconds down. A confirmed status leads from runPoll to runClaim, which signs in and
 * pops to the first page. These coroutines share the display's fields, and sync copies the fields
 * to the widgets after a change. A generation number, raised by each new code, makes late answers
 * for an earlier code harmless. QrScanScreen swaps the display for guidance when the session's
 * signed-in state flips.
 */
#include "ui/auth/qr_login_screen.h"
#include "state/wait_guard.h"

#include "l10n/tr.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "ui/auth/auth_form.h"
#include "ui/auth/auth_scaffold.h"
#include "ui/auth/outlined_button.h"
#include "ui/auth/sign_in_session.h"
#include "ui/widgets/qr_login_panel.h"
#include "ui/glass/glass_app_bar.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedLayout>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

QString qrLoadingText()
{
    return l10n::tr(QStringLiteral("Загрузка…"));
}

// Starts from the theme's body style, so whatever is not overridden here, such as the font
// families, still follows the theme of the given widget.
TextStyle qrScreenText(const QWidget *w, double size, double lineHeight, QColor color, int weight = 400)
{
    TextStyle style = themeOf(w).textTheme.bodyMedium;
    style.size = size;
    style.weight = weight;
    style.lineHeight = lineHeight;
    style.color = color;
    return style;
}

// A scrolling page under the secondary app bar, its column inside a content
// frame of 720.
QWidget *qrPage(QWidget *page, const QString &title, QWidget *column)
{
    auto *scroll = new QScrollArea;
    // The column takes the viewport's width, so long labels wrap; with the horizontal bar off,
    // wider content could not be reached by scrolling.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(new VelminaContentFrame(column, 720));
    return new VelminaPageScaffold(makeSecondaryScreenAppBar(title, {}, makeAppBarBack(page)), scroll);
}

void fillWith(QWidget *page, QWidget *content)
{
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
}

// The answer of a task, or none when the time limit ran out first.
QCoro::Task<> keepAnswer(QCoro::Task<Json> task, std::shared_ptr<std::optional<Json>> out)
{
    *out = co_await std::move(task);
}

// Has three results: the answer if it came in time, nullopt if the limit ran out, and the task's
// own exception if it failed. Callers must therefore handle both an empty value and a throw.
QCoro::Task<std::optional<Json>> withinLimit(Clock &clock, Duration limit, QCoro::Task<Json> task)
{
    // Shared ownership lets a task that outlasts the limit still write its answer. With a limit of
    // 15 s and an answer at 20 s, this frame is already gone and a plain local would be written
    // after its end.
    auto out = std::make_shared<std::optional<Json>>();
    auto waiting = waitAtMost(clock, limit, keepAnswer(std::move(task), out));
    const WaitResult waited = co_await std::move(waiting);
    // Rethrowing the stored exception keeps its type, so the callers' separate handlers for
    // StaleAnswer still match.
    if (waited.outcome == WaitOutcome::Failed)
        std::rethrow_exception(waited.error);
    if (!waited.completed())
        co_return std::nullopt;
    co_return *out;
}

} // namespace

// ---- the display ---------------------------------------------------------------

QrLoginDisplayScreen::QrLoginDisplayScreen(SignInSession &session, QWidget *parent)
    : NavigatorPage(parent)
    , m_session(session)
    , m_status(qrLoadingText())
{
    setObjectName(QStringLiteral("QrLoginDisplayScreen"));
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(20, 20, 20, 24);
    layout->setSpacing(0);
    auto *lead = plainLabel(l10n::tr(QStringLiteral(
        "Отсканируйте этот код в приложении Velmina, где вы уже вошли в аккаунт (меню → Сканер QR). После "
        "подтверждения этот компьютер войдёт в тот же аккаунт.")));
    lead->setWordWrap(true);
    applyTextStyle(lead, [](const QWidget *w) { return qrScreenText(w, 16, 1.45, VelminaColors::of(w).textSec); });
    layout->addWidget(lead);
    layout->addSpacing(20);

    // The code area: the code, or a box of 244 with the spinner or the glyph.
    auto *area = new QWidget;
    // Shows one of two widgets at a time: the code, or the empty box whose spinner and glyph are
    // toggled by sync.
    m_area = new QStackedLayout(area);
    m_code = new QrCodeBox;
    m_code->setObjectName(QStringLiteral("QrCodeBox"));
    m_area->addWidget(m_code);
    m_empty = new QWidget;
    m_empty->setFixedHeight(244);
    auto *emptyLayout = new QVBoxLayout(m_empty);
    emptyLayout->setAlignment(Qt::AlignCenter);
    m_spinner = new VelminaSpinner(32, 2.5);
    emptyLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    auto *glyph = new QLabel;
    glyph->setObjectName(QStringLiteral("QrEndedGlyph"));
    whenThemed(glyph, [](QWidget *w) {
        static_cast<QLabel *>(w)->setPixmap(
            VelminaIcons::pixmap(hugeIcon(0xF6AE), 32, VelminaColors::of(w).textSec, w->devicePixelRatioF()));
    });
    m_glyph = glyph;
    emptyLayout->addWidget(glyph, 0, Qt::AlignCenter);
    m_area->addWidget(m_empty);
    m_panel = new QrLoginCodePanel(area);
    layout->addWidget(m_panel);
    layout->addSpacing(16);

    m_refresh = new OutlinedPillButton(
        l10n::tr(QStringLiteral("Обновить QR")), hugeIcon(0xF130),
        {.foreground = [](const VelminaColors &c) { return c.accent; },
         .outline = [](const VelminaColors &c) { return c.accent; },
         .minHeight = 50});
    m_refresh->setObjectName(QStringLiteral("QrRefreshButton"));
    connect(m_refresh, &QAbstractButton::clicked, this, [this] { spawnDetached(refresh()); });
    layout->addWidget(m_refresh);
    layout->addStretch(1);

    fillWith(this, qrPage(this, l10n::tr(QStringLiteral("Вход по QR-коду")), column));
    // Gives the widgets their first state. With no payload and the loading text as status, that is
    // the spinner.
    sync();
    // The first code is asked for once the page stands.
    QTimer::singleShot(0, this, [this] { spawnDetached(refresh()); });
}

// Raising the generation makes the checks in a suspended refresh or poll fail, and cancelling the
// timers stops further ticks from reaching a page that is being torn down.
QrLoginDisplayScreen::~QrLoginDisplayScreen()
{
    ++m_generation;
    cancelTimers();
}

// The strings go in as UTF-8, and dump without an indent writes no line breaks or padding, which
// keeps the encoded text short.
QString QrLoginDisplayScreen::payloadFor(const QString &tokenId, const QString &challenge, const QString &signature)
{
    Json payload = Json::object();
    payload["t"] = tokenId.toStdString();
    payload["c"] = challenge.toStdString();
    payload["s"] = signature.toStdString();
    return QString::fromStdString(payload.dump());
}

// 90 gives 90, the text " 45 " gives 45, and a missing field, "abc" or 12.5 gives 60. Zero and
// negative integers pass through unchanged; runRefresh turns down a lifetime below 1.
int QrLoginDisplayScreen::lifetimeOf(const Json *expiresIn)
{
    if (!expiresIn)
        return kDefaultLifetime;
    if (expiresIn->is_number_integer())
        return expiresIn->get<int>();
    if (expiresIn->is_string()) {
        bool ok = false;
        const int value = QString::fromStdString(expiresIn->get<std::string>()).trimmed().toInt(&ok);
        if (ok)
            return value;
    }
    return kDefaultLifetime;
}

// The status text doubles as state here: without a code, the loading text means spinner and other
// texts mean glyph. A new text for the loading phase has to go through qrLoadingText, or the
// spinner disappears.
bool QrLoginDisplayScreen::showsSpinner() const
{
    return !m_payload && m_status == qrLoadingText();
}

// Drops the timer objects as well as stopping them, unlike cancelPoll, which stops the poll timer
// but keeps it. pollArmed reports false in both cases.
void QrLoginDisplayScreen::cancelTimers()
{
    if (m_pollTimer)
        m_pollTimer->cancel();
    m_pollTimer.reset();
    if (m_countdownTimer)
        m_countdownTimer->cancel();
    m_countdownTimer.reset();
}

// Derives the whole visible state from the fields and changes none of them, so it can be called
// repeatedly. Code that alters the payload, status, seconds or busy flags has to call it
// afterwards, or the page shows old values.
void QrLoginDisplayScreen::sync()
{
    m_code->setPayload(m_payload.value_or(QString()));
    m_area->setCurrentWidget(m_payload ? static_cast<QWidget *>(m_code) : m_empty);
    m_spinner->setVisible(showsSpinner());
    m_glyph->setVisible(!showsSpinner());
    // 45 seconds left of 60 gives 0.75. The clamp matters because a poll can raise the seconds
    // above the original lifetime: 90 of 60 would be 1.5 and becomes 1.
    const double fraction = m_lifetime > 0 ? std::clamp(double(m_secondsLeft) / m_lifetime, 0.0, 1.0) : 0.0;
    m_panel->present(m_payload.has_value(), fraction, m_secondsLeft, m_status);
    // Mirrors the guard at the top of runRefresh, so the button is not clickable when a click
    // would do nothing.
    m_refresh->setEnabled(!m_loading && !m_claiming);
}

// The work sits in a static coroutine with a QPointer because a member coroutine would keep a bare
// this across its suspensions, and the page can be closed during them.
QCoro::Task<> QrLoginDisplayScreen::refresh()
{
    return runRefresh(QPointer<QrLoginDisplayScreen>(this));
}

QCoro::Task<> QrLoginDisplayScreen::runRefresh(QPointer<QrLoginDisplayScreen> self)
{
    if (!self || self->m_loading || self->m_claiming)
        co_return;
    // From here on, polls that carry an older number drop their answers, even if their requests
    // are still under way.
    const qint64 generation = ++self->m_generation;
    self->cancelTimers();
    // A poll of the previous generation no longer clears this flag when it ends. Left set, it
    // would make runPoll skip each tick for the new code.
    self->m_polling = false;
    self->m_loading = true;
    self->m_payload.reset();
    self->m_challenge.clear();
    self->m_signature.clear();
    self->m_secondsLeft = 0;
    self->m_status = qrLoadingText();
    self->sync();
    // Has to be asked again after each suspension. It tests the pointer first, so the generation
    // is not read from a destroyed page.
    const auto current = [&] { return self && self->m_generation == generation; };
    SignInSession &session = self->m_session;
    bool failed = false;
    try {
        auto call = withinLimit(session.clock(), kGenerateLimit, session.generateQrLogin());
        const std::optional<Json> answer = co_await std::move(call);
        if (!current())
            co_return;
        // A timeout, an answer without a token id and a lifetime below 1 all end as one failure. A
        // missing expiresIn does not: it falls back to the default lifetime.
        const QString tokenId = answer ? readText(*answer, {"tokenId"}) : QString();
        const int lifetime = answer ? lifetimeOf(field(*answer, "expiresIn")) : 0;
        if (!answer || tokenId.isEmpty() || lifetime < 1) {
            failed = true;
        } else {
            // Kept beside the payload because runClaim has to send the same challenge and
            // signature that went into the displayed code.
            self->m_challenge = readText(*answer, {"challenge"});
            self->m_signature = readText(*answer, {"signature"});
            self->m_payload = payloadFor(tokenId, self->m_challenge, self->m_signature);
            self->m_secondsLeft = lifetime;
            // Stays fixed for the life of this code as the full length of the countdown bar, while
            // m_secondsLeft moves.
            self->m_lifetime = lifetime;
            self->m_status = l10n::tr(QStringLiteral("Ожидание сканирования…"));
            self->startPolling(tokenId, generation);
            self->startCountdown();
        }
    } catch (const StaleAnswer &) {
        // A late answer shows no failure; the page stops loading.
    } catch (...) {
        failed = true;
    }
    if (!current())
        co_return;
    if (failed)
        self->m_status = l10n::tr(QStringLiteral("Не удалось создать QR. Проверьте сеть и обновите код."));
    // Comes after the generation check and covers success and failure alike; until it is cleared,
    // refresh and poll calls return at once.
    self->m_loading = false;
    self->sync();
}

// Stops further ticks but not a request already sent, and leaves the countdown running.
void QrLoginDisplayScreen::cancelPoll()
{
    if (m_pollTimer)
        m_pollTimer->cancel();
}

// Each tick carries its own copy of the token and generation, so runPoll can tell whether the code
// it was started for is still the current one. The QPointer covers a tick that arrives after the
// page is gone.
void QrLoginDisplayScreen::startPolling(const QString &tokenId, qint64 generation)
{
    if (m_pollTimer)
        m_pollTimer->cancel();
    QPointer<QrLoginDisplayScreen> self(this);
    m_pollTimer = m_session.clock().repeating(kPollInterval, [self, tokenId, generation] {
        if (self)
            spawnDetached(runPoll(self, tokenId, generation));
    });
}

// Needs no generation, since a tick only works on the current fields and runRefresh cancels this
// timer before it asks for a new code.
void QrLoginDisplayScreen::startCountdown()
{
    if (m_countdownTimer)
        m_countdownTimer->cancel();
    QPointer<QrLoginDisplayScreen> self(this);
    m_countdownTimer = m_session.clock().repeating(std::chrono::seconds(1), [self] {
        if (self)
            self->countdownTick();
    });
}

// Going from 2 to 1 just redraws; going from 1 to 0 falls through to the expiry part. The first
// test keeps the count from going below zero.
void QrLoginDisplayScreen::countdownTick()
{
    if (m_secondsLeft > 0)
        --m_secondsLeft;
    if (m_secondsLeft > 0) {
        sync();
        return;
    }
    if (m_countdownTimer)
        m_countdownTimer->cancel();
    // If a denied or expired status has already removed the code, its message stays; only a code
    // still on display is replaced by the expiry text.
    if (m_payload) {
        m_status = l10n::tr(QStringLiteral("Срок действия QR истёк. Нажмите «Обновить»."));
        m_payload.reset();
        if (m_pollTimer)
            m_pollTimer->cancel();
    }
    sync();
}

// Handles one status request for one code. Ticks come every 2 s while a request may take up to 10
// s, so the m_polling check skips those that fall due during a slow request instead of stacking
// requests up.
QCoro::Task<> QrLoginDisplayScreen::runPoll(QPointer<QrLoginDisplayScreen> self, QString tokenId, qint64 generation)
{
    if (!self || self->m_generation != generation || self->m_loading || self->m_claiming || self->m_polling)
        co_return;
    self->m_polling = true;
    SignInSession &session = self->m_session;
    std::optional<Json> answer;
    try {
        auto call = withinLimit(session.clock(), kPollLimit, session.checkQrLoginStatus(tokenId));
        answer = co_await std::move(call);
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
        // A failed poll is treated like an empty answer: the page keeps its status and the next
        // tick asks again.
        answer.reset();
    }
    // Only a poll of the current generation may clear the flag. After a refresh it can already
    // belong to a newer poll, and clearing it would let two run at once.
    if (self && self->m_generation == generation)
        self->m_polling = false;
    if (!self || self->m_generation != generation || !answer || answer->empty())
        co_return;
    // The server's remaining time corrects the local countdown: 40 sets it to 40, while -1 or a
    // non-integer is ignored. The cap of 1 << 30, which is 1073741824, keeps a huge number within
    // int.
    if (const Json *ttl = field(*answer, "ttl"); ttl && ttl->is_number_integer() && ttl->get<qint64>() >= 0)
        self->m_secondsLeft = static_cast<int>(std::min<qint64>(ttl->get<qint64>(), 1 << 30));
    // A status not named below changes no text and no timer; the final sync then just shows the
    // updated seconds.
    const QString status = readText(*answer, {"status"});
    if (status == QLatin1String("expired")) {
        self->cancelPoll();
        self->m_status = l10n::tr(QStringLiteral("QR истёк. Нажмите «Обновить»."));
        self->m_payload.reset();
    } else if (status == QLatin1String("scanned")) {
        self->m_status = l10n::tr(QStringLiteral("QR отсканирован. Подтвердите вход на другом устройстве…"));
    } else if (status == QLatin1String("denied")) {
        self->cancelPoll();
        self->m_status = l10n::tr(QStringLiteral("Вход отклонён."));
        self->m_payload.reset();
    } else if (status == QLatin1String("confirmed")) {
        // Polling ends before the claim starts, so no further tick asks about a code that is being
        // used up.
        self->cancelPoll();
        self->sync();
        auto claiming = runClaim(self, tokenId);
        co_await std::move(claiming);
        co_return;
    }
    self->sync();
}

// Exchanges a confirmed code for a sign-in. m_claiming guards against a second claim and also
// blocks refresh, so the stored challenge and signature cannot be replaced while the request runs.
// After success the flag stays set, which keeps the refresh button disabled as the page is popped.
QCoro::Task<> QrLoginDisplayScreen::runClaim(QPointer<QrLoginDisplayScreen> self, QString tokenId)
{
    if (!self || self->m_claiming)
        co_return;
    self->m_claiming = true;
    self->m_status = l10n::tr(QStringLiteral("Выполняется вход…"));
    self->sync();
    SignInSession &session = self->m_session;
    std::optional<Json> answer;
    try {
        auto call = session.claimQrLogin(tokenId, self->m_challenge, self->m_signature);
        answer = co_await std::move(call);
    } catch (const StaleAnswer &) {
        // A late answer shows no failure; the page may claim again.
        if (self) {
            self->m_claiming = false;
            self->sync();
        }
        co_return;
    } catch (...) {
        if (self) {
            self->m_claiming = false;
            self->m_status = l10n::tr(QStringLiteral("Не удалось завершить вход. Обновите QR и попробуйте ещё раз."));
            // The code is removed along with the error text, so the user is led to request a new
            // one instead of scanning this one again.
            self->m_payload.reset();
            self->sync();
        }
        co_return;
    }
    // Gone meanwhile: the claim signed in all the same, and nothing is popped.
    if (!self)
        co_return;
    // The claim can also fail inside a normal answer. A missing error field and an explicit null
    // both mean success; other values are shown as the status text.
    const Json *error = field(*answer, "error");
    if (!error || error->is_null()) {
        if (Navigator *navigator = Navigator::of(self))
            navigator->popToFirst();
        co_return;
    }
    self->m_claiming = false;
    self->m_status = textForm(*error);
    self->m_payload.reset();
    self->sync();
}

// ---- the scan entry ------------------------------------------------------------

QrScanScreen::QrScanScreen(SignInSession &session, QWidget *parent)
    : NavigatorPage(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("QrScanScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The session may report changes that leave the signed-in state alone. Rebuilding on those
    // would destroy the display and request a new code, so only a flip counts.
    session.watch(this, [this] {
        if (m_shownSignedIn != m_session.signedIn())
            rebuild();
    });
    rebuild();
}

// Replaces the content with the page that fits the current sign-in state and keeps m_display and
// m_guidance exclusive: one is set, the other null. It also serves the first build, when there is
// no old content to remove.
void QrScanScreen::rebuild()
{
    m_shownSignedIn = m_session.signedIn();
    if (m_content) {
        // Hidden at once but deleted later, because the old content may be the display whose own
        // claim caused this change and whose code is still running further up the stack.
        m_content->hide();
        m_content->deleteLater();
        layout()->removeWidget(m_content);
    }
    if (*m_shownSignedIn) {
        auto *page = new VelminaPageScaffold(makeSecondaryScreenAppBar(l10n::tr(QStringLiteral("QR-вход")), {}, makeAppBarBack(this)), new QrPlatformGuidance);
        m_guidance = page;
        m_display = nullptr;
        m_content = page;
    } else {
        m_display = new QrLoginDisplayScreen(m_session);
        m_guidance = nullptr;
        m_content = m_display;
    }
    // The layout takes the new page in as a child of this screen, which is why the display can be
    // created without a parent.
    layout()->addWidget(m_content);
}

// ---- the guide -----------------------------------------------------------------

namespace {

QWidget *guideStep(const VelminaIcon &icon, const QString &title, const QString &description)
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(16, 14, 16, 14);
    line->setSpacing(14);
    auto *glyph = new QLabel;
    // The icon is captured by value: the callback can run again on a theme change, long after the
    // reference parameter has ended.
    whenThemed(glyph, [icon](QWidget *w) {
        static_cast<QLabel *>(w)->setPixmap(
            VelminaIcons::pixmap(icon, 22, VelminaColors::of(w).textSec, w->devicePixelRatioF()));
    });
    line->addWidget(glyph, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto *head = plainLabel(title);
    head->setWordWrap(true);
    applyTextStyle(head, [](const QWidget *w) { return qrScreenText(w, 16, 0, VelminaColors::of(w).textMain, 500); });
    texts->addWidget(head);
    auto *body = plainLabel(description);
    body->setWordWrap(true);
    applyTextStyle(body, [](const QWidget *w) { return qrScreenText(w, 14, 0, VelminaColors::of(w).textSec); });
    texts->addWidget(body);
    // The stretch gives the texts the width left over by the icon, which is what lets the wrapped
    // labels use the full row.
    line->addLayout(texts, 1);
    return row;
}

// The steps' card: raised, a one-pixel border, 20 px corners; dividers
// indented 52 at the start and 16 at the end.
class GuideCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &colors = VelminaColors::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(colors.border, 1));
        p.setBrush(colors.raised());
        // A pen of width 1 is centred on its path, so the half-pixel inset keeps the border inside
        // the widget. On a card 300 wide the line runs from 0.5 to 299.5 instead of losing half
        // its width at the edges.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
        // Turned off again so that the dividers stay sharp one-pixel lines.
        p.setRenderHint(QPainter::Antialiasing, false);
        // Rows are found by object name, so the name given in QrScanGuideScreen has to match this
        // one or the dividers vanish.
        const auto rows = findChildren<QWidget *>(QStringLiteral("QrGuideStep"), Qt::FindDirectChildrenOnly);
        // Starts at the second row, so three steps get two dividers. The indent of 52 is the row's
        // margin 16 plus the icon 22 plus the gap 14, which lines the divider up with the text; a
        // card 400 wide gets a line of 332.
        for (int i = 1; i < rows.size(); ++i)
            p.fillRect(QRect(52, rows[i]->y(), width() - 52 - 16, 1), colors.border);
    }
};

} // namespace

QrScanGuideScreen::QrScanGuideScreen(SignInSession &session, QWidget *parent)
    : NavigatorPage(parent)
    , m_session(session)
{
    setObjectName(QStringLiteral("QrScanGuideScreen"));
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(20, 24, 20, 24);
    layout->setSpacing(0);
    auto *glyph = new QLabel;
    glyph->setAlignment(Qt::AlignCenter);
    whenThemed(glyph, [](QWidget *w) {
        static_cast<QLabel *>(w)->setPixmap(
            VelminaIcons::pixmap(iconly(0xE94A), 32, VelminaColors::of(w).accent, w->devicePixelRatioF()));
    });
    layout->addWidget(glyph);
    layout->addSpacing(16);
    layout->addWidget(centredLabel(l10n::tr(QStringLiteral("Войдите на другом устройстве")), [](const QWidget *w) {
        return displayTitleStyle(w, VelminaColors::of(w).textMain);
    }));
    layout->addSpacing(8);
    layout->addWidget(centredLabel(
        l10n::tr(QStringLiteral("Откройте QR-код на сайте Velmina или другом устройстве и отсканируйте его камерой.")),
        [](const QWidget *w) { return qrScreenText(w, 16, 1.45, VelminaColors::of(w).textSec); }));
    layout->addSpacing(20);

    auto *card = new GuideCard;
    auto *steps = new QVBoxLayout(card);
    steps->setContentsMargins(0, 4, 0, 4);
    steps->setSpacing(0);
    const struct {
        VelminaIcon icon;
        QString title;
        QString description;
    } rows[] = {
        {hugeIcon(0xF6AE), l10n::tr(QStringLiteral("Откройте QR-код")),
         l10n::tr(QStringLiteral("На устройстве, где хотите войти."))},
        {iconly(0xE91F), l10n::tr(QStringLiteral("Наведите камеру")),
         l10n::tr(QStringLiteral("Держите телефон ровно — код распознается автоматически."))},
        {iconly(0xE94E), l10n::tr(QStringLiteral("Подтвердите вход")),
         l10n::tr(QStringLiteral("Проверьте устройство и нажмите «Разрешить»."))},
    };
    // Rows are added in the order of the table, top to bottom.
    for (const auto &row : rows) {
        QWidget *step = guideStep(row.icon, row.title, row.description);
        step->setObjectName(QStringLiteral("QrGuideStep"));
        step->setParent(card);
        steps->addWidget(step);
    }
    layout->addWidget(card);
    layout->addSpacing(20);

    auto *open = new VelminaFilledButton(l10n::tr(QStringLiteral("Открыть камеру")), {}, iconly(0xE91F));
    open->setObjectName(QStringLiteral("QrGuideOpenCamera"));
    // A desktop gives no haptic impulse; the scan entry is pushed straight away.
    connect(open, &QAbstractButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::of(this))
            spawnDetached(withoutResult(navigator->push(new QrScanScreen(m_session), QStringLiteral("QrScanScreen"))));
    });
    m_open = open;
    layout->addWidget(open);
    layout->addSpacing(10);
    auto *cancel = new OutlinedPillButton(l10n::tr(QStringLiteral("Отмена")), std::nullopt,
                                          {.foreground = [](const VelminaColors &c) { return c.textSec; },
                                           .outline = [](const VelminaColors &c) { return c.border; },
                                           .minHeight = 48});
    cancel->setObjectName(QStringLiteral("QrGuideCancel"));
    // The coroutine lambda captures nothing and takes the navigator as a parameter. Parameters are
    // copied into the coroutine's frame, while captures would die with the temporary closure
    // before the awaited pop finishes. The QPointer covers a navigator that goes away.
    connect(cancel, &QAbstractButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::of(this))
            spawnDetached([](QPointer<Navigator> n) -> QCoro::Task<> {
                if (n) {
                    auto popping = n->maybePop();
                    co_await std::move(popping);
                }
            }(QPointer<Navigator>(navigator)));
    });
    m_cancel = cancel;
    layout->addWidget(cancel);
    layout->addStretch(1);

    fillWith(this, qrPage(this, l10n::tr(QStringLiteral("Вход по QR-коду")), column));
}

} // namespace velmina
