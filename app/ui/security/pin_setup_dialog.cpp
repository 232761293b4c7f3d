/*
 * Runs a two-pass PIN entry on a keypad and returns the PIN when both passes agree. Key presses
 * change two strings and two flags, and sync() then copies that state to the header, the message
 * line and the dots. The first four digits switch to the repeat pass; a wrong repeat leaves the
 * error showing until the next key, which starts over. A match emits the signal and closes the
 * enclosing layer with the PIN, which the coroutine at the end hands to its caller.
 */
#include "ui/security/pin_setup_dialog.h"

#include "l10n/tr.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/keypad_button.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/widget_style.h"

#include <QtGui/QPainter>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace velmina {

namespace {

// The width of the dots, the message line and the accessible text each spell out four by
// themselves, so a different length has to be carried into them too.
constexpr int kDigits = 4;

class PinSetupDots : public QWidget {
public:
    // Four dots of 12 with three gaps of 14 make 90 wide. Painting steps by 12 + 14 = 26, so the
    // last dot starts at 78 and ends exactly at 90.
    explicit PinSetupDots(const PinSetupDialog &dialog) : m_dialog(dialog) { setFixedSize(4 * 12 + 3 * 14, 12); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &colors = VelminaColors::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // Read from the dialog at paint time, so update() is enough to refresh the dots. They
        // empty when the repeat pass begins, because current() then switches to the other string.
        const int count = static_cast<int>(m_dialog.current().size());
        for (int i = 0; i < kDigits; ++i) {
            painter.setBrush(i < count ? colors.accent : colors.input());
            painter.drawEllipse(QRectF(i * 26, 0, 12, 12));
        }
    }

private:
    const PinSetupDialog &m_dialog;
};

} // namespace

PinSetupDialog::PinSetupDialog(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PinSetupDialog"));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 16);
    box->setSpacing(0);
    m_header = new VelminaSheetHeader({.title = l10n::tr(QStringLiteral("Новый PIN-код")),
                                       .icon = iconly(0xE939),
                                       .onClose = [this] { closeEnclosingLayer(this); },
                                       .showHandle = false});
    box->addWidget(m_header);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(20, 8, 20, 0);
    body->setSpacing(16);
    // sync() sets the same style again after each key, so a change to this colour rule belongs in
    // both places.
    m_line = centredLabel(QString(), [this](const QWidget *w) {
        const VelminaColors &colors = VelminaColors::of(w);
        return themeOf(w).textTheme.bodyMedium.withColor(m_mismatch ? colors.danger() : colors.textSec);
    });
    body->addWidget(m_line);
    m_dots = new PinSetupDots(*this);
    body->addWidget(m_dots, 0, Qt::AlignHCenter);

    // A key is 1.3 times the scaled size of 24, held between 48 and 96. A scaled size of 24 gives
    // 31 and is raised to 48, 48 gives 62, and 80 gives 104 and is cut to 96.
    const int side = std::clamp(static_cast<int>(1.3 * textScalerOf(this).scale(24)), 48, 96);
    auto *grid = new QGridLayout;
    grid->setSpacing(8);
    for (int d = 1; d <= 9; ++d) {
        m_digits[d] = new KeypadButton(QString::number(d), std::nullopt, side);
        connect(m_digits[d], &QAbstractButton::clicked, this, [this, d] { digit(d); });
        // Digit 6 lands in row 5 / 3 = 1, column 5 % 3 = 2. Zero and backspace follow by hand in
        // row 3, columns 1 and 2, leaving column 0 empty.
        grid->addWidget(m_digits[d], (d - 1) / 3, (d - 1) % 3, Qt::AlignCenter);
    }
    m_digits[0] = new KeypadButton(QStringLiteral("0"), std::nullopt, side);
    connect(m_digits[0], &QAbstractButton::clicked, this, [this] { digit(0); });
    grid->addWidget(m_digits[0], 3, 1, Qt::AlignCenter);
    m_backspace = new KeypadButton(QString(), VelminaIcons::materialBackspaceOutlined(), side);
    m_backspace->setAccessibleName(l10n::tr(QStringLiteral("Удалить цифру")));
    connect(m_backspace, &QAbstractButton::clicked, this, [this] { backspace(); });
    grid->addWidget(m_backspace, 3, 2, Qt::AlignCenter);
    body->addLayout(grid);
    box->addLayout(body);
    // Has to come last, since it writes to the header, the line and the dots.
    sync();
}

QSize PinSetupDialog::sizeHint() const
{
    QSize hint = QWidget::sizeHint();
    // A hint of 250 becomes 320 and one of 400 becomes 380. The height is capped below at 86
    // percent of the window, so 860 in a window 1000 high.
    hint.setWidth(std::min(380, std::max(hint.width(), 320)));
    if (const QWidget *top = window())
        hint.setHeight(std::min(hint.height(), static_cast<int>(top->height() * 0.86)));
    return hint;
}

void PinSetupDialog::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(VelminaColors::of(this).raised());
    painter.drawRoundedRect(QRectF(rect()), 24, 24);
}

QString PinSetupDialog::titleText() const
{
    return m_confirming ? l10n::tr(QStringLiteral("Повторите PIN-код")) : l10n::tr(QStringLiteral("Новый PIN-код"));
}

QString PinSetupDialog::lineText() const
{
    return m_mismatch ? l10n::tr(QStringLiteral("PIN-коды не совпадают. Попробуйте ещё раз."))
                      : l10n::tr(QStringLiteral("Четыре цифры для входа в приложение"));
}

// Changes the state alone; the callers run sync() afterwards.
void PinSetupDialog::reset()
{
    m_firstPin.clear();
    m_confirmPin.clear();
    m_confirming = false;
    m_mismatch = false;
}

// After 1234 and then 1235 the mismatch stays on screen. Pressing 7 next clears both entries and
// counts as the first digit of a new PIN, so the key is not lost.
void PinSetupDialog::digit(int d)
{
    if (m_mismatch)
        reset();
    const QChar typed(u'0' + d);
    if (!m_confirming) {
        if (m_firstPin.size() < kDigits)
            m_firstPin.append(typed);
        // The fourth digit ends the first pass at once, without a separate confirming key.
        if (m_firstPin.size() == kDigits)
            m_confirming = true;
        sync();
        return;
    }
    if (m_confirmPin.size() < kDigits)
        m_confirmPin.append(typed);
    if (m_confirmPin.size() == kDigits) {
        if (m_confirmPin == m_firstPin) {
            // Fills the last dot before the dialog goes. The return below keeps sync() from
            // running again after the layer was told to close.
            sync();
            Q_EMIT chosen(m_firstPin);
            closeEnclosingLayer(this, QVariant(m_firstPin));
            return;
        }
        // Both strings stay full, so the four dots remain filled while the error shows.
        m_mismatch = true;
    }
    sync();
}

void PinSetupDialog::backspace()
{
    if (m_mismatch) {
        reset();
        sync();
        return;
    }
    if (m_confirming && !m_confirmPin.isEmpty()) {
        m_confirmPin.chop(1);
    } else if (m_confirming) {
        // Nothing is typed in the repeat pass, so the key steps back into the first one: 1234
        // becomes 123. Removing a digit is needed, since with all four left the next key would be
        // swallowed and merely switch passes again.
        m_confirming = false;
        m_firstPin.chop(1);
    } else if (!m_firstPin.isEmpty()) {
        m_firstPin.chop(1);
    }
    sync();
}

void PinSetupDialog::sync()
{
    m_header->setTitle(titleText());
    m_line->setText(lineText());
    // The line's colour follows the mismatch.
    setTextStyle(m_line, [&] {
        const VelminaColors &colors = VelminaColors::of(this);
        return themeOf(this).textTheme.bodyMedium.withColor(m_mismatch ? colors.danger() : colors.textSec);
    }());
    m_dots->setAccessibleName(
        l10n::trFormat(QStringLiteral("Введено {0} из 4 цифр"), {static_cast<int>(current().size())}));
    m_dots->update();
}

QCoro::Task<std::optional<QString>> showPinSetupDialog(const QWidget *context)
{
    OverlayHost *host = OverlayHost::of(context);
    if (!host)
        co_return std::nullopt;
    // Created after the host is known, so a context without one leaves no orphaned widget.
    auto *dialog = new PinSetupDialog;
    auto showing = host->showDialog(dialog, {});
    const std::optional<QVariant> result = co_await std::move(showing);
    // Covers closing without a value as well as a result of any other length.
    if (!result || result->toString().size() != kDigits)
        co_return std::nullopt;
    co_return result->toString();
}

} // namespace velmina
