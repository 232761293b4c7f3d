/*
 * Takes a report on a message from the choice of a reason to the text of the outcome.
 * reportMessageFromMenu opens a MessageReportSheet as a modal and suspends; a clicked row closes
 * the enclosing overlay layer with its reason's key, and that value resumes the coroutine, which
 * sends it through the state's message actions. The sheet sends nothing itself: the closing value
 * is the one link between the two halves. After each wait the view and the signed-in account are
 * checked again, since both may have changed.
 */
#include "ui/chat/message_reporting.h"

#include "l10n/tr.h"
#include "state/app_state.h"
#include "state/message_actions/message_actions.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/widget_style.h"

#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

// A button painted by hand, as QAbstractButton leaves painting to its subclass. It adds no signals
// of its own, so the inherited clicked is what the sheet connects to.
class ReasonRow : public QAbstractButton {
public:
    explicit ReasonRow(const QString &label, QWidget *parent = nullptr) : QAbstractButton(parent)
    {
        setText(label);
        setAccessibleName(label);
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(48);
    }
    QSize sizeHint() const override { return {280, 48}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const VelminaColors colors = VelminaColors::of(this);
        // The hover plate follows underMouse() at paint time, so the enter and leave handlers keep
        // no flag and only ask for a repaint.
        if (underMouse()) {
            QColor hover = colors.textMain;
            hover.setAlphaF(0.06);
            p.setPen(Qt::NoPen);
            p.setBrush(hover);
            p.drawRoundedRect(QRectF(rect()).adjusted(8, 0, -8, 0), 12, 12);
        }
        QFont f = font();
        f.setPixelSize(15);
        p.setFont(f);
        p.setPen(colors.textMain);
        p.drawText(QRectF(rect()).adjusted(20, 0, -20, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
    }
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }
};

} // namespace

const std::vector<ReportReason> &messageReportReasons()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid for callers.
    static const std::vector<ReportReason> reasons{
        {QStringLiteral("Спам"), QStringLiteral("spam")},
        {QStringLiteral("Оскорбления"), QStringLiteral("abuse")},
        {QStringLiteral("Мошенничество"), QStringLiteral("fraud")},
        {QStringLiteral("Запрещённый контент"), QStringLiteral("illegal")},
        {QStringLiteral("Другое"), QStringLiteral("other")},
    };
    return reasons;
}

MessageReportSheet::MessageReportSheet(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("message-report-sheet"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 16, 0, 12);
    column->setSpacing(2);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(20, 0, 20, 8);
    header->setSpacing(10);
    auto *mark = new QLabel;
    mark->setFixedSize(20, 20);
    // The pixmap has its colour and pixel density baked in, so both are read from the label inside
    // the callback.
    whenThemed(mark, [](QWidget *w) {
        static_cast<QLabel *>(w)->setPixmap(
            VelminaIcons::pixmap(hugeIcon(0xF3CB), 20, VelminaColors::of(w).accent, w->devicePixelRatioF()));
    });
    header->addWidget(mark);
    auto *title = new QLabel(l10n::tr(QStringLiteral("Пожаловаться")));
    QFont f = title->font();
    f.setPixelSize(17);
    f.setBold(true);
    title->setFont(f);
    whenThemed(title, [](QWidget *w) {
        QPalette palette = w->palette();
        palette.setColor(QPalette::WindowText, VelminaColors::of(w).textMain);
        w->setPalette(palette);
    });
    header->addWidget(title, 1);
    column->addLayout(header);
    for (const ReportReason &reason : messageReportReasons()) {
        auto *row = new ReasonRow(l10n::tr(reason.label));
        // The lambda takes its own copy of the key, as the loop's reference is gone by the time of
        // a click.
        const QString key = reason.key;
        connect(row, &QAbstractButton::clicked, this, [this, key] {
            // Looked up on the click, not in the constructor: the sheet is created without a
            // parent and has no layer around it yet. Without a layer the click does nothing.
            if (OverlayLayer *layer = OverlayLayer::enclosing(this))
                layer->close(QVariant(key));
        });
        column->addWidget(row);
        m_rows.append(row);
    }
}

// The view, the message and the callback are taken by value, so the coroutine keeps them across
// its waits. The state is a reference and has to outlive the task.
QCoro::Task<> reportMessageFromMenu(QPointer<QWidget> view, AppState &state, Json message,
                                    std::function<void(const QString &)> snack)
{
    const QString id = idToString(field(message, {"_id", "id"}));
    if (id.isEmpty() || !view)
        co_return;
    // Taken before the first wait, to compare with the account signed in after each one.
    const QString account = state.currentUserId();
    SheetOptions options;
    options.isScrollControlled = true;
    options.backgroundColor = VelminaColors::of(view).raised();
    auto shown = showAdaptiveModalSheet(view, new MessageReportSheet, options);
    // No value and an invalid QVariant both count as no choice below.
    const std::optional<QVariant> chosen = co_await std::move(shown);
    // A sheet left open across an account switch reports nothing.
    if (!view || !chosen || !chosen->isValid() || state.currentUserId() != account)
        co_return;
    // The report has gone out once this returns, so the check after it holds back only the snack
    // bar, not the report.
    const std::optional<QString> error = co_await state.messageActions().reportMessage(id, chosen->toString());
    if (!view || state.currentUserId() != account)
        co_return;
    // An error's own text is shown in place of the success text. An empty callback is skipped,
    // since calling one would throw.
    if (snack)
        snack(error.value_or(l10n::tr(QStringLiteral("Жалоба отправлена"))));
}

} // namespace velmina
