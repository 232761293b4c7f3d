/*
 * Draws the sheet that asks for the code on a challenge image and keeps it in step with a shared
 * SecurityCheckSheetState. Typing goes into that state, its changed signal comes back to refresh,
 * and refresh rewrites the widgets from the state and from the challenge held by the app state.
 * Pressing the continue button stores the field's text and starts the check on the chat screen's
 * state, which gets the same shared state to report through. Closing is only requested on the
 * state; the widget does not remove itself. The image, the shield tile and the button are painted
 * by small local classes.
 */
#include "ui/chat/security_check_sheet.h"

#include "l10n/tr.h"
#include "state/app_state.h"
#include "state/sending/sending_state.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "ui/chat/chat_detail_screen_state.h"
#include "ui/chat/security_check_sheet_state.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"
#include "ui/widgets/safe_svg_picture.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {
namespace {

// The challenge's image on a framed panel, 104 px high.
class ChallengeImage : public SafeSvgPicture {
public:
    explicit ChallengeImage(QWidget *parent = nullptr) : SafeSvgPicture(parent)
    {
        setObjectName(QStringLiteral("security-image"));
        // The extra 20 is the 10 px above and below that paintEvent leaves free: a panel 300 wide
        // gives the image a field of 264 by 104.
        setFixedHeight(104 + 20);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const VelminaColors &colors = VelminaColors::of(this);
        painter.setPen(QPen(colors.border, 1));
        // White in every theme, unlike the border, which follows the theme's colours.
        painter.setBrush(QColor(Qt::white));
        // Half a pixel inwards, so the 1 px border falls on whole pixels and is not cut off at the
        // widget's edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 18, 18);
        const QRectF inner = QRectF(rect()).adjusted(18, 10, -18, -10);
        // refresh hides the panel when there is no image text at all, so this message is for text
        // that came but cannot be drawn.
        if (!drawable()) {
            painter.setPen(QColor(0x66, 0x66, 0x66));
            painter.drawText(inner, Qt::AlignCenter, l10n::tr(QStringLiteral("Не удалось показать изображение")));
            return;
        }
        paintFitted(painter, inner);
    }
};

// A shield with a tick on a tinted rounded tile. The coordinates are written for the fixed 44 by
// 44 size and do not scale, so another size needs new points.
class ShieldTile : public QWidget {
public:
    explicit ShieldTile(QWidget *parent = nullptr) : QWidget(parent) { setFixedSize(44, 44); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor accent = VelminaColors::of(this).accent;
        QColor tile = accent;
        tile.setAlphaF(0.14);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tile);
        painter.drawRoundedRect(rect(), 14, 14);
        QPainterPath shield;
        shield.moveTo(22, 11);
        shield.lineTo(31, 14.5);
        // Down the right side to the tip at (22, 33), then up the left as its mirror image: x = 31
        // and x = 13 lie 9 px either side of the middle at 22.
        shield.cubicTo(31, 24, 28, 29.5, 22, 33);
        shield.cubicTo(16, 29.5, 13, 24, 13, 14.5);
        shield.closeSubpath();
        painter.setPen(QPen(accent, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shield);
        painter.drawPolyline(QPolygonF({QPointF(18, 22), QPointF(21, 25), QPointF(26.5, 19)}));
    }
};

// The full-width continue button: the label, or a small indicator while busy.
class ContinueButton : public QAbstractButton {
public:
    explicit ContinueButton(QWidget *parent = nullptr) : QAbstractButton(parent)
    {
        setObjectName(QStringLiteral("security-continue"));
        setText(l10n::tr(QStringLiteral("Продолжить")));
        setAccessibleName(text());
        setFixedHeight(52);
        setCursor(Qt::PointingHandCursor);
    }
    // Changes the drawing only. The button still takes clicks until it is disabled, which refresh
    // does from the same flag.
    void setBusy(bool busy)
    {
        m_busy = busy;
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const VelminaColors &colors = VelminaColors::of(this);
        QColor fill = colors.accent;
        if (!isEnabled())
            fill.setAlphaF(0.55);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);
        if (m_busy) {
            painter.setPen(QPen(colors.onPrimary(), 2.4, Qt::SolidLine, Qt::RoundCap));
            const QRectF ring(width() / 2.0 - 10, height() / 2.0 - 10, 20, 20);
            // Qt counts arcs in sixteenths of a degree: from twelve o'clock, three quarters of a
            // circle clockwise. The arc stands still, as nothing here turns it.
            painter.drawArc(ring, 90 * 16, -270 * 16);
            return;
        }
        QFont f = font();
        f.setPixelSize(16);
        f.setWeight(QFont::DemiBold);
        painter.setFont(f);
        painter.setPen(colors.onPrimary());
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    bool m_busy = false;
};

// The style helpers take the widget and read its theme when called, so they are handed to
// applyTextStyle as functions rather than as finished styles.
TextStyle titleStyle(const QWidget *w)
{
    TextStyle style = themeOf(w).textTheme.titleMedium.withSize(18).withWeight(700);
    style.color = VelminaColors::of(w).textMain;
    return style;
}

TextStyle secondaryStyle(const QWidget *w)
{
    TextStyle style = themeOf(w).textTheme.bodyMedium.withSize(13.5);
    style.color = VelminaColors::of(w).textSec;
    return style;
}

} // namespace

SecurityCheckSheet::SecurityCheckSheet(AppState &state, ChatDetailScreenState &screen,
                                       std::shared_ptr<SecurityCheckSheetState> sheet, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_screen(&screen)
    , m_sheet(std::move(sheet))
{
    // With this widget as the context, the connection ends with the sheet, so a page that goes
    // later does not call into a deleted widget.
    connect(&screen, &QObject::destroyed, this, [this] { m_sheet->close(); });
    setObjectName(QStringLiteral("security-check-sheet"));
    auto *handle = new QWidget;
    handle->setFixedSize(38, 4);
    handle->setObjectName(QStringLiteral("grab-handle"));
    whenThemed(handle, [](QWidget *w) {
        // HexArgb keeps the colour's alpha; the default name() would drop it and make a
        // translucent border colour solid.
        w->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;")
                             .arg(VelminaColors::of(w).border.name(QColor::HexArgb)));
    });

    auto *title = plainLabel(l10n::tr(QStringLiteral("Проверка безопасности")));
    applyTextStyle(title, titleStyle);
    m_subtitle = plainLabel(QString());
    m_subtitle->setObjectName(QStringLiteral("security-subtitle"));
    m_subtitle->setWordWrap(true);
    applyTextStyle(m_subtitle, secondaryStyle);
    m_close = makeThemedIconButton(VelminaIcons::close(), 20, QString(), 40);
    m_close->setObjectName(QStringLiteral("security-close"));
    m_close->setAccessibleName(l10n::tr(QStringLiteral("Закрыть")));
    connect(m_close, &QToolButton::clicked, this, [this] { m_sheet->close(); });

    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(title);
    titles->addWidget(m_subtitle);
    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(new ShieldTile, 0, Qt::AlignTop);
    header->addLayout(titles, 1);
    header->addWidget(m_close, 0, Qt::AlignTop);

    m_image = new ChallengeImage;
    m_code = new QLineEdit;
    m_code->setObjectName(QStringLiteral("security-code"));
    m_code->setPlaceholderText(l10n::tr(QStringLiteral("Код с изображения")));
    m_code->setMinimumHeight(48);
    // No autocorrection: plain characters; capitals as typed on the image.
    m_code->setInputMethodHints(Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase | Qt::ImhPreferUppercase);
    whenThemed(m_code, [](QWidget *w) {
        const VelminaColors &colors = VelminaColors::of(w);
        w->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; "
                                        "border-radius: 14px; padding: 0 14px; font-size: 16px; }")
                             .arg(colors.input().name(QColor::HexArgb), colors.textMain.name(QColor::HexArgb),
                                  colors.border.name(QColor::HexArgb)));
    });
    // textEdited reports the user's edits only, so the setText in refresh does not come back here
    // as typing.
    connect(m_code, &QLineEdit::textEdited, this, [this](const QString &text) { m_sheet->setCode(text); });
    // Done on the keyboard only leaves the field; it never submits.
    connect(m_code, &QLineEdit::returnPressed, this, [this] { m_code->clearFocus(); });
    m_error = plainLabel(QString());
    m_error->setObjectName(QStringLiteral("security-error"));
    m_error->setWordWrap(true);
    applyTextStyle(m_error, [](const QWidget *w) {
        TextStyle style = themeOf(w).textTheme.bodySmall.withSize(12.5);
        style.color = VelminaColors::of(w).danger();
        return style;
    });
    // The error's line is kept free, so the sheet does not jump when one shows.
    m_error->setMinimumHeight(QFontMetrics(m_error->font()).lineSpacing() + 2);
    auto *button = new ContinueButton;
    m_continue = button;
    connect(m_continue, &QAbstractButton::clicked, this, &SecurityCheckSheet::submit);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(22, 12, 22, 22);
    column->setSpacing(0);
    column->addWidget(handle, 0, Qt::AlignHCenter);
    column->addSpacing(18);
    column->addLayout(header);
    column->addSpacing(18);
    column->addWidget(m_image);
    column->addSpacing(14);
    column->addWidget(m_code);
    column->addSpacing(4);
    column->addWidget(m_error);
    column->addSpacing(14);
    column->addWidget(m_continue);

    // Both sources lead to the same full refresh: the sheet's state for code, error and progress,
    // the app state for the challenge.
    connect(m_sheet.get(), &SecurityCheckSheetState::changed, this, &SecurityCheckSheet::refresh);
    connect(&m_state, &AppState::changed, this, &SecurityCheckSheet::refresh);
    // The signals tell of later changes only, so the first fill is done by hand. It has to come
    // after all the widgets exist, since refresh uses each of them unchecked.
    refresh();
    m_code->setFocus();
}

void SecurityCheckSheet::refresh()
{
    // Every rebuild reads the challenge afresh: a refusal may bring a new image.
    const std::optional<Json> challenge = m_state.isDisposed() ? std::nullopt : m_state.sending().captchaChallenge();
    // Trimmed, so text of nothing but spaces counts as missing: the image is hidden, or the
    // default subtitle is used.
    const QString svg = challenge ? readText(*challenge, {"svg"}).trimmed() : QString();
    const QString message = challenge ? readText(*challenge, {"message"}).trimmed() : QString();
    m_subtitle->setText(message.isEmpty() ? l10n::tr(QStringLiteral("Введите код, чтобы продолжить отправку."))
                                          : message);
    m_image->setVisible(!svg.isEmpty());
    static_cast<ChallengeImage *>(m_image)->setSvg(svg);
    const bool busy = m_sheet->submitting();
    // While a check runs the user can neither close the sheet, edit the code nor send it twice.
    // Closing through the state, as when the page goes, still works.
    m_close->setEnabled(!busy);
    m_code->setEnabled(!busy);
    m_continue->setEnabled(!busy);
    static_cast<ContinueButton *>(m_continue)->setBusy(busy);
    // Written only when it differs, as setText moves the cursor to the end. After a keystroke the
    // two already match, so typing in the middle of the code is not disturbed; a code changed in
    // the state does reach the field.
    if (m_code->text() != m_sheet->code())
        m_code->setText(m_sheet->code());
    m_error->setText(m_sheet->error().value_or(QString()));
}

void SecurityCheckSheet::submit()
{
    // The pointer turns null once the page's state is destroyed. No one is left to run the check,
    // so the sheet asks to close.
    if (!m_screen) {
        m_sheet->close();
        return;
    }
    // Text put into the field by a program's setText sends no textEdited, so it reaches the state
    // here at the latest.
    m_sheet->setCode(m_code->text());
    // The check is given the shared state and not the widget, so its result has somewhere to go
    // even if the sheet is deleted meanwhile.
    spawnDetached(m_screen->submitSecurityCode(m_sheet));
}

void SecurityCheckSheet::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(VelminaColors::of(this).surface);
    painter.drawRoundedRect(rect(), 28, 28);
}

} // namespace velmina
