/*
 * Collects a PIN from the keypad or the keyboard, has the security service check it and calls the
 * unlock callback on success. Both input paths end in appendDigit and onBackspace, which change
 * the shared entry state and call sync to bring the message line, the biometric key and the dots
 * up to date. The fourth digit starts submitPin, and a wrong PIN leads on to refreshLockout. The
 * service calls are coroutines that may outlast the page, so they hold a QPointer to it and test
 * it before touching members again.
 */
#include "ui/gate/lock_screen.h"

#include "l10n/tr.h"
#include "services/security_service.h"
#include "state/wait_guard.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "theme/velmina_theme.h"
#include "ui/widgets/keypad_button.h"
#include "ui/widgets/page_background.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace velmina {

namespace {

constexpr int kPinLength = 4;

// Four rings: filled up to the number entered, red after a wrong PIN.
class LockDots : public QWidget {
public:
    LockDots(const LockScreen &screen, QWidget *parent = nullptr) : QWidget(parent), m_screen(screen)
    {
        // Each dot has a 40 pixel cell. The first ellipse spans x 13 to 27 and its 2 pixel pen
        // reaches 12 to 28, centred in the cell; vertically the ring takes exactly the 16 pixels.
        setFixedSize(4 * 40, 16);
        setAccessibleName(l10n::tr(QStringLiteral("Введите PIN-код")));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &colors = VelminaColors::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const int count = static_cast<int>(m_screen.entered().size());
        for (int i = 0; i < kPinLength; ++i) {
            const bool filled = i < count;
            // The wrong PIN colour comes first. submitPin clears the entry at the same time, so
            // all four rings turn red and empty until the next digit resets the flag.
            const QColor ring = m_screen.wrongPin() ? colors.danger() : filled ? colors.accent : colors.border;
            painter.setPen(QPen(ring, 2));
            painter.setBrush(filled ? colors.accent : Qt::transparent);
            painter.drawEllipse(QRectF(12 + i * 40 + 1, 1, 14, 14));
        }
    }

private:
    const LockScreen &m_screen;
};

} // namespace

LockScreen::LockScreen(SecurityService &security, Clock &clock, std::function<void()> onUnlock, QWidget *parent)
    : QWidget(parent)
    , m_security(security)
    , m_clock(clock)
    , m_onUnlock(std::move(onUnlock))
{
    setObjectName(QStringLiteral("LockScreen"));
    setFocusPolicy(Qt::StrongFocus);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *page = new PageBackground;
    outer->addWidget(page);
    auto *pageBox = new QVBoxLayout(page);
    pageBox->setContentsMargins(0, 0, 0, 0);

    auto *column = new QWidget;
    auto *box = new QVBoxLayout(column);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    box->addWidget(themedIconLabel(iconly(0xE939), 32, [](const QWidget *w) { return VelminaColors::of(w).accent; }),
                   0, Qt::AlignHCenter);
    box->addSpacing(16);
    box->addWidget(centredLabel(l10n::tr(QStringLiteral("Введите PIN-код")), [](const QWidget *w) {
        TextStyle style = themeOf(w).textTheme.bodyLarge.withSize(22).withWeight(400);
        style.families = familiesWithEmoji(displayFontFamilyOf(w));
        style.lineHeight = 1.2;
        style.color = VelminaColors::of(w).textMain;
        return style;
    }));
    box->addSpacing(24);
    m_dots = new LockDots(*this);
    box->addWidget(m_dots, 0, Qt::AlignHCenter);
    box->addSpacing(16);
    m_line = centredLabel(QString(), [](const QWidget *w) {
        return themeOf(w).textTheme.bodyMedium.withSize(14).withColor(VelminaColors::of(w).danger());
    });
    m_line->setObjectName(QStringLiteral("lock-message"));
    m_line->setMinimumHeight(20);
    box->addWidget(m_line);
    box->addSpacing(24);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(12);
    for (int digit = 1; digit <= 9; ++digit) {
        auto *key = new KeypadButton(QString::number(digit), std::nullopt, 72);
        connect(key, &QAbstractButton::clicked, this, [this, digit] { appendDigit(digit); });
        m_digits[digit] = key;
        // Digits fill three columns row by row: 6 gives row 5 / 3 = 1 and column 5 % 3 = 2.
        grid->addWidget(key, (digit - 1) / 3, (digit - 1) % 3, Qt::AlignCenter);
    }
    m_biometric = new KeypadButton(QString(), hugeIcon(0xF671), 72);
    m_biometric->setAccessibleName(l10n::tr(QStringLiteral("Разблокировать по биометрии")));
    connect(m_biometric, &QAbstractButton::clicked, this, [this] { spawnDetached(tryBiometricAuth()); });
    m_biometric->hide();
    // The fixed-size holder keeps the grid's bottom left cell at full width while the biometric
    // key is hidden, so 0 stays in the middle.
    auto *slot = new QWidget;
    slot->setFixedSize(72, 72);
    auto *corner = new QVBoxLayout(slot);
    corner->setContentsMargins(0, 0, 0, 0);
    corner->addWidget(m_biometric);
    grid->addWidget(slot, 3, 0, Qt::AlignCenter);
    m_digits[0] = new KeypadButton(QStringLiteral("0"), std::nullopt, 72);
    connect(m_digits[0], &QAbstractButton::clicked, this, [this] { appendDigit(0); });
    grid->addWidget(m_digits[0], 3, 1, Qt::AlignCenter);
    m_backspace = new KeypadButton(QString(), iconly(0xE925), 72);
    m_backspace->setAccessibleName(l10n::tr(QStringLiteral("Удалить цифру")));
    connect(m_backspace, &QAbstractButton::clicked, this, [this] { onBackspace(); });
    grid->addWidget(m_backspace, 3, 2, Qt::AlignCenter);
    auto *keys = new QWidget;
    keys->setLayout(grid);
    box->addWidget(keys, 0, Qt::AlignHCenter);

    pageBox->addWidget(new VelminaStatusLayout(column, 360, {16, 24, 16, 24}));
    // The widgets must all exist by now, because sync and the two coroutines started here use
    // them.
    sync();
    spawnDetached(loadBiometrics());
    spawnDetached(refreshLockout());
}

// A deadline equal to the current time already counts as over.
bool LockScreen::lockedOut() const { return m_lockedUntil && *m_lockedUntil > m_clock.nowMillis(); }

QString LockScreen::messageText() const
{
    // The countdown outranks a stored error, and that outranks the wrong PIN text.
    if (lockedOut()) {
        // Rounding up keeps the text from showing 0 while still locked: 2400 ms left reads 3, and
        // 1 ms reads 1.
        const auto seconds = static_cast<long long>(std::ceil((*m_lockedUntil - m_clock.nowMillis()) / 1000.0));
        return l10n::trFormat(QStringLiteral("Повторите через {0} с"), {seconds});
    }
    if (m_message)
        return *m_message;
    if (m_wrongPin)
        return l10n::tr(QStringLiteral("Неверный PIN-код"));
    return {};
}

void LockScreen::sync()
{
    // Call this after each change of the entry, the flags or the deadline: the dots read the
    // page's state only when painted, and the line keeps its old text until set.
    m_line->setText(messageText());
    m_biometric->setVisible(m_biometricsAvailable);
    m_dots->update();
}

void LockScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Typing works without a click first.
    setFocus(Qt::OtherFocusReason);
}

void LockScreen::keyPressEvent(QKeyEvent *event)
{
    // Repeats are swallowed, so holding a digit down enters it once instead of filling the whole
    // PIN.
    if (event->isAutoRepeat()) {
        event->accept();
        return;
    }
    const QString typed = event->text();
    // Only ASCII digits pass, which keeps the subtraction below within 0 to 9, as in '7' - '0' =
    // 7.
    if (typed.size() == 1 && typed.at(0) >= QLatin1Char('0') && typed.at(0) <= QLatin1Char('9')) {
        appendDigit(typed.at(0).unicode() - '0');
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Backspace) {
        onBackspace();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void LockScreen::appendDigit(int digit)
{
    // Input is ignored during a check, so m_entered stays as it was submitted, and the entry can't
    // grow beyond four digits.
    if (m_verifying || lockedOut() || m_entered.size() >= kPinLength)
        return;
    m_entered.append(QChar(u'0' + digit));
    m_wrongPin = false;
    m_message.reset();
    sync();
    // The check starts after sync, so the fourth dot is already due for painting while the answer
    // is awaited.
    if (m_entered.size() == kPinLength)
        spawnDetached(submitPin());
}

void LockScreen::onBackspace()
{
    if (m_verifying || lockedOut() || m_entered.isEmpty())
        return;
    m_entered.chop(1);
    m_wrongPin = false;
    sync();
}

QCoro::Task<> LockScreen::submitPin()
{
    if (m_verifying || lockedOut())
        co_return;
    QPointer<LockScreen> self(this);
    // Set before the first suspension, this blocks further digits, deletions and a second check
    // until the answer arrives.
    m_verifying = true;
    sync();
    bool ok = false;
    bool failed = false;
    try {
        ok = co_await m_security.verifyPin(m_entered);
    } catch (const StaleAnswer &) {
        throw;
    } catch (const std::exception &) {
        failed = true;
    }
    // The page may have been destroyed during the wait; from here on members are used only if it
    // still exists.
    if (!self)
        co_return;
    m_verifying = false;
    // A check that could not be carried out is kept apart from a wrong PIN: the entry is emptied
    // and a message shown, but m_wrongPin stays unset and the lockout isn't read again.
    if (failed) {
        m_entered.clear();
        m_message = l10n::tr(QStringLiteral("Не удалось проверить PIN-код. Повторите попытку."));
        sync();
        co_return;
    }
    if (ok) {
        sync();
        // The callback comes last because it may take the page down; nothing of the page is used
        // after it.
        m_onUnlock();
        co_return;
    }
    m_wrongPin = true;
    m_entered.clear();
    sync();
    // The service decides whether this miss starts a waiting period, so the remaining time is
    // fetched after each wrong PIN.
    co_await refreshLockout();
}

QCoro::Task<> LockScreen::refreshLockout()
{
    QPointer<LockScreen> self(this);
    Duration remaining{};
    try {
        remaining = co_await m_security.pinLockoutRemaining();
    } catch (const StaleAnswer &) {
        // Passed on ahead of the general handler, so a stale answer doesn't show up as a storage
        // error.
        throw;
    } catch (const std::exception &) {
        if (self) {
            m_message = l10n::tr(QStringLiteral("Не удалось прочитать защитное хранилище. Повторите попытку."));
            sync();
        }
        co_return;
    }
    if (!self)
        co_return;
    // The previous countdown and deadline go first, so a remaining time of zero leaves the keypad
    // open and two timers never run together.
    m_countdown.reset();
    m_lockedUntil.reset();
    if (remaining > Duration::zero()) {
        // The remaining time becomes a fixed deadline: 30 s left at 1,000,000 ms gives 1,030,000.
        // Late ticks therefore can't stretch the lockout.
        m_lockedUntil = m_clock.nowMillis() + std::chrono::duration_cast<std::chrono::milliseconds>(remaining).count();
        m_countdown = m_clock.repeating(std::chrono::seconds(1), [this] {
            if (!lockedOut() && m_countdown)
                m_countdown->cancel();
            // The tick that finds the deadline passed still syncs, which replaces the countdown
            // text.
            sync();
        });
    }
    sync();
}

QCoro::Task<> LockScreen::loadBiometrics()
{
    QPointer<LockScreen> self(this);
    bool available = false;
    try {
        available = co_await m_security.biometricsEnabled();
        // Usability is asked only when the user has biometrics switched on; an error in either
        // question counts as unavailable.
        if (available && self)
            available = co_await m_security.canUseBiometrics();
    } catch (const std::exception &) {
        available = false;
    }
    if (!self)
        co_return;
    m_biometricsAvailable = available;
    // The key becomes visible before the prompt opens, so the user can start it again after
    // dismissing it.
    sync();
    if (available)
        co_await tryBiometricAuth();
}

QCoro::Task<> LockScreen::tryBiometricAuth()
{
    if (!m_biometricsAvailable)
        co_return;
    QPointer<LockScreen> self(this);
    const bool passed = co_await m_security.authenticateWithBiometrics(l10n::tr(QStringLiteral("Разблокируйте Velmina")));
    // A refused prompt changes nothing here, and the PIN can still be entered.
    if (passed && self)
        m_onUnlock();
}

} // namespace velmina
