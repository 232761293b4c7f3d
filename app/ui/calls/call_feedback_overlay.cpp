#include "ui/calls/call_feedback_overlay.h"

#include "l10n/tr.h"
#include "state/app_state.h"
#include "state/calls/calls_state.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

constexpr int kFeedbackCardWidth = 410;
constexpr int kCommentLimit = 300;

QLabel *feedbackLabel(const QString &text, bool secondary)
{
    QLabel *label = plainLabel(text);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    applyTextStyle(label, [secondary](const QWidget *w) {
        TextStyle style;
        style.size = 14;
        style.weight = 400;
        style.lineHeight = 1.35;
        style.color = secondary ? VelminaColors::of(w).textSec : VelminaColors::of(w).textMain;
        return style;
    });
    return label;
}

QLabel *feedbackTitle(const QString &text)
{
    QLabel *label = plainLabel(text);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    applyTextStyle(label, [](const QWidget *w) { return displayTitleStyle(w); });
    return label;
}

QColor feedbackAccent(const QWidget *w) { return VelminaColors::of(w).accent; }

// One star of the capsule.
class FeedbackStar : public QAbstractButton {
public:
    FeedbackStar(CallRatingSelector *selector, int value) : m_selector(selector), m_value(value)
    {
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(l10n::trFormat(QStringLiteral("{0} из 5"), {value}));
        setMinimumHeight(46);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {52, 46}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const VelminaColors &c = VelminaColors::of(this);
        const bool lit = m_selector->isLit(m_value);
        if (lit) {
            QColor ground = c.accent;
            ground.setAlphaF(0.12);
            p.setPen(Qt::NoPen);
            p.setBrush(ground);
            p.drawRoundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), 20, 20);
        }
        const double side = 24;
        VelminaIcons::paint(p, QRectF((width() - side) / 2, (height() - side) / 2, side, side), iconly(0xE951),
                            lit ? c.accent : c.textSec);
    }

private:
    CallRatingSelector *m_selector;
    int m_value;
};

} // namespace

CallRatingSelector::CallRatingSelector(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("call-feedback-rating-capsule"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(0);
    for (int value = 1; value <= 5; ++value) {
        auto *star = new FeedbackStar(this, value);
        connect(star, &QAbstractButton::clicked, this, [this, value] { Q_EMIT chosen(value); });
        m_stars.push_back(star);
        row->addWidget(star, 1);
    }
}

void CallRatingSelector::setRating(int rating)
{
    m_rating = rating;
    for (QAbstractButton *star : m_stars)
        star->update();
}

QAbstractButton *CallRatingSelector::starButton(int value) const
{
    return value >= 1 && value <= m_stars.size() ? m_stars[value - 1] : nullptr;
}

void CallRatingSelector::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(VelminaColors::of(this).input());
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
}

CallFeedbackOverlay::CallFeedbackOverlay(AppState &state, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
{
    setObjectName(QStringLiteral("call-feedback-overlay"));
    m_card = new QWidget(this);
    m_card->setObjectName(QStringLiteral("call-feedback-card"));
    auto *cardColumn = new QVBoxLayout(m_card);
    cardColumn->setContentsMargins(22, 24, 22, 16);
    cardColumn->setSpacing(0);

    m_form = new QWidget;
    m_form->setObjectName(QStringLiteral("call-feedback-form"));
    auto *form = new QVBoxLayout(m_form);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(12);
    QLabel *icon = themedIconLabel(iconly(0xE91B), 36, feedbackAccent);
    icon->setAlignment(Qt::AlignCenter);
    form->addWidget(icon);
    form->addWidget(feedbackTitle(l10n::tr(QStringLiteral("Звонок завершён"))));
    form->addWidget(feedbackLabel(l10n::tr(QStringLiteral("Спасибо за звонок!\nОцените качество связи")), true));
    m_selector = new CallRatingSelector;
    connect(m_selector, &CallRatingSelector::chosen, this, [this](int value) { m_selector->setRating(value); });
    form->addWidget(m_selector);
    m_comment = new VelminaDialogTextField({.hintText = l10n::tr(QStringLiteral("Напишите ваш отзыв (необязательно)…")),
                                            .minLines = 2,
                                            .maxLines = 2,
                                            .maxLength = kCommentLimit});
    m_comment->setObjectName(QStringLiteral("call-feedback-comment"));
    form->addWidget(m_comment);
    m_counter = plainLabel(QStringLiteral("0/%1").arg(kCommentLimit));
    m_counter->setAlignment(Qt::AlignRight);
    applyTextStyle(m_counter, [](const QWidget *w) {
        TextStyle style;
        style.size = 12;
        style.color = VelminaColors::of(w).textSec;
        return style;
    });
    form->addWidget(m_counter);
    connect(m_comment, &QPlainTextEdit::textChanged, this,
            [this] { m_counter->setText(QStringLiteral("%1/%2").arg(m_comment->text().size()).arg(kCommentLimit)); });
    auto *send = new VelminaFilledButton(l10n::tr(QStringLiteral("Отправить")), [this] { submit(); });
    send->setObjectName(QStringLiteral("call-feedback-send"));
    m_send = send;
    form->addWidget(send);
    auto *close = new QToolButton;
    close->setObjectName(QStringLiteral("call-feedback-close"));
    close->setText(l10n::tr(QStringLiteral("Закрыть")));
    close->setAutoRaise(true);
    close->setCursor(Qt::PointingHandCursor);
    whenThemed(close, [](QWidget *w) {
        QPalette palette = w->palette();
        palette.setColor(QPalette::ButtonText, VelminaColors::of(w).accent);
        w->setPalette(palette);
    });
    connect(close, &QToolButton::clicked, this, [this] {
        m_comment->clearFocus();
        m_state.calls().feedback().dismissCallFeedback();
    });
    m_close = close;
    form->addWidget(close, 0, Qt::AlignHCenter);
    cardColumn->addWidget(m_form);

    m_thanks = new QWidget;
    m_thanks->setObjectName(QStringLiteral("call-feedback-thanks"));
    auto *thanks = new QVBoxLayout(m_thanks);
    thanks->setContentsMargins(0, 12, 0, 16);
    thanks->setSpacing(12);
    QLabel *check = themedIconLabel(hugeIcon(0xF26E), 48, feedbackAccent);
    check->setAlignment(Qt::AlignCenter);
    thanks->addWidget(check);
    thanks->addWidget(feedbackTitle(l10n::tr(QStringLiteral("Спасибо!"))));
    thanks->addWidget(feedbackLabel(l10n::tr(QStringLiteral("Ваш отзыв поможет сделать\nзвонки ещё лучше")), true));
    m_thanks->hide();
    cardColumn->addWidget(m_thanks);

    if (parent)
        parent->installEventFilter(this);
    connect(&m_state, &AppState::changed, this, [this] { sync(); });
    sync();
}

CallFeedbackOverlay::~CallFeedbackOverlay()
{
    *m_alive = false;
    if (m_closeTimer)
        m_closeTimer->cancel();
}

void CallFeedbackOverlay::sync()
{
    const CallFeedback &feedback = m_state.calls().feedback();
    const bool visible = feedback.callFeedbackVisible();
    if (visible && !m_wasVisible) {
        // Each invitation starts afresh: no stars, no comment, the form.
        m_selector->setRating(0);
        m_comment->clear();
        m_showThanks = false;
    }
    m_wasVisible = visible;
    const bool sending = feedback.callFeedbackSending();
    m_send->setEnabled(!sending);
    m_close->setEnabled(!sending);
    m_send->setText(sending ? QStringLiteral("…") : l10n::tr(QStringLiteral("Отправить")));
    m_form->setVisible(!m_showThanks);
    m_thanks->setVisible(m_showThanks);
    setVisible(visible);
    if (visible) {
        place();
        raise();
    }
}

void CallFeedbackOverlay::submit()
{
    CallFeedback &feedback = m_state.calls().feedback();
    const int rating = m_selector->rating();
    if (rating == 0) {
        if (OverlayHost *host = OverlayHost::of(this))
            host->showSnack(l10n::tr(QStringLiteral("Выберите оценку от 1 до 5")));
        return;
    }
    if (feedback.callFeedbackSending())
        return;
    m_comment->clearFocus();
    auto run = [](CallFeedbackOverlay *self, std::shared_ptr<bool> alive, CallFeedback &feedback, QString comment,
                  int rating) -> QCoro::Task<> {
        QCoro::Task<std::optional<QString>> sending = feedback.sendCallFeedback(comment, rating);
        const std::optional<QString> error = co_await std::move(sending);
        if (!*alive)
            co_return;
        if (error) {
            if (OverlayHost *host = OverlayHost::of(self))
                host->showSnack(*error);
            co_return;
        }
        self->m_showThanks = true;
        self->sync();
        if (self->m_closeTimer)
            self->m_closeTimer->cancel();
        self->m_closeTimer = self->m_state.clock().singleShot(kThanksTime, [self, alive] {
            if (*alive)
                self->m_state.calls().feedback().dismissCallFeedback();
        });
    };
    spawnDetached(run(this, m_alive, feedback, m_comment->text(), rating));
}

void CallFeedbackOverlay::place()
{
    if (QWidget *window = parentWidget())
        setGeometry(window->rect());
    const int width = std::min(kFeedbackCardWidth, this->width() - 32);
    const int height = m_card->layout()->hasHeightForWidth() ? m_card->layout()->heightForWidth(width)
                                                             : m_card->sizeHint().height();
    m_card->setGeometry((this->width() - width) / 2, std::max(16, (this->height() - height) / 2), width,
                        std::min(height, this->height() - 32));
}

bool CallFeedbackOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible())
        place();
    return false;
}

void CallFeedbackOverlay::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (isVisible())
        place();
}

void CallFeedbackOverlay::mousePressEvent(QMouseEvent *event)
{
    // The backdrop only takes the focus away; it closes nothing.
    m_comment->clearFocus();
    event->accept();
}

void CallFeedbackOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const VelminaColors &c = VelminaColors::of(this);
    const bool dark = c.bgBody.lightness() < 128;
    p.fillRect(rect(), QColor(0, 0, 0, qRound((dark ? 0.28 : 0.12) * 255)));
    QPainterPath card;
    card.addRoundedRect(QRectF(m_card->geometry()), 28, 28);
    p.fillPath(card, c.surface);
    QColor border = c.border;
    border.setAlphaF(0.4);
    p.setPen(QPen(border, 1));
    p.drawPath(card);
}

} // namespace velmina
