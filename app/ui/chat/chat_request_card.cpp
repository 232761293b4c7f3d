/*
 * Reads a chat's message request into flags for one user and shows those flags as a card. Data
 * comes in through sync, which words the card and shows the answers to the side that was asked; a
 * click goes out through answer, which sends it to the chat actions and then reports an error or
 * leaves the chat. m_busy ties the two together: it bars a second answer and survives a sync made
 * while one is running.
 */
#include "ui/chat/chat_request_card.h"

#include "l10n/tr.h"
#include "models/chat.h"
#include "state/app_state.h"
#include "state/chat_actions/chat_actions.h"
#include "state/wait_guard.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "ui/composer/composer_glyphs.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

// Gives all flags false unless the chat has a request object whose status reads "pending". With a
// pending request, a user who is neither its recipient nor its requester gets pending alone, and
// sync then words the card as for the requester.
MessageRequestState messageRequestStateOf(const Chat *chat, const QString &me)
{
    if (!chat || !chat->messageRequest || !chat->messageRequest->is_object() ||
        readText(*chat->messageRequest, {"status"}) != u"pending")
        return {};
    // The recipient and requester may come as a plain id or as an object carrying "_id" or "id";
    // both forms end as the same string. A missing entry gives an empty string.
    const auto idOf = [&](const char *key) {
        const Json *entry = field(*chat->messageRequest, key);
        if (!entry)
            return QString();
        return entry->is_object() ? idToString(field(*entry, {"_id", "id"})) : idToString(entry);
    };
    // Without the isEmpty tests, an empty `me` would equal the empty id of a missing entry, and a
    // user without an id would seem to be a side of the request.
    return {true, !me.isEmpty() && idOf("recipient") == me, !me.isEmpty() && idOf("requester") == me};
}

namespace {

// The card's stadium buttons: filled, outlined, or the danger colour's text
// on a faint danger fill.
class RequestAnswerButton : public QAbstractButton {
public:
    enum class Look { filled, outlined, danger };
    RequestAnswerButton(const QString &label, Look look) : m_look(look)
    {
        setText(label);
        setAccessibleName(label);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(52);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return {200, 52}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const VelminaColors &colors = VelminaColors::of(this);
        // The half pixel inset keeps the 1 px outline inside the widget, since a pen is drawn
        // centred on its path. At a height of 52 the box is 51 high, so the corner radius below is
        // 25.5 and the ends are half circles.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QColor text = colors.accent;
        // The opacity is set before anything is drawn, so it fades the fill, the outline and the
        // label of a disabled button alike.
        if (!isEnabled())
            painter.setOpacity(0.5);
        switch (m_look) {
        case Look::filled:
            painter.setPen(Qt::NoPen);
            painter.setBrush(isDown() ? colors.accent.darker(110) : colors.accent);
            text = colors.onPrimary();
            break;
        case Look::outlined:
            painter.setPen(QPen(colors.accent, 1));
            painter.setBrush(Qt::NoBrush);
            break;
        case Look::danger: {
            QColor fill = colors.danger();
            fill.setAlphaF(0.08);
            painter.setPen(Qt::NoPen);
            painter.setBrush(fill);
            text = colors.danger();
            break;
        }
        }
        painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
        QFont f = font();
        f.setPixelSize(15);
        f.setWeight(QFont::DemiBold);
        painter.setFont(f);
        painter.setPen(text);
        painter.drawText(rect(), Qt::AlignCenter, this->text());
    }

private:
    Look m_look;
};

} // namespace

ChatRequestCard::ChatRequestCard(AppState &state, Seams seams, QWidget *parent)
    : m_state(state), m_seams(std::move(seams))
{
    setObjectName(QStringLiteral("message-request-card"));
    setParent(parent);
    auto *card = new QVBoxLayout(this);
    card->setContentsMargins(12, 12, 12, 12);
    card->setSpacing(0);
    auto *head = new QHBoxLayout;
    head->setSpacing(10);
    m_icon = new QLabel;
    auto *titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_title = plainLabel(QString());
    m_title->setObjectName(QStringLiteral("message-request-title"));
    m_title->setWordWrap(true);
    applyTextStyle(m_title, [](const QWidget *w) {
        TextStyle style = themeOf(w).textTheme.bodyMedium.withSize(14).withWeight(700);
        style.color = VelminaColors::of(w).textMain;
        return style;
    });
    m_subtitle = plainLabel(QString());
    m_subtitle->setWordWrap(true);
    applyTextStyle(m_subtitle, [](const QWidget *w) {
        TextStyle style = themeOf(w).textTheme.bodySmall.withSize(12);
        style.color = VelminaColors::of(w).textSec;
        return style;
    });
    titles->addWidget(m_title);
    titles->addWidget(m_subtitle);
    head->addWidget(m_icon, 0, Qt::AlignTop);
    head->addLayout(titles, 1);
    card->addLayout(head);
    // The last message and the buttons share this one widget, so sync hides them together for the
    // side that merely waits.
    m_answers = new QWidget;
    auto *answers = new QVBoxLayout(m_answers);
    answers->setContentsMargins(0, 8, 0, 0);
    answers->setSpacing(8);
    m_last = plainLabel(QString());
    m_last->setObjectName(QStringLiteral("message-request-last"));
    m_last->setWordWrap(true);
    applyTextStyle(m_last, [](const QWidget *w) {
        TextStyle style = themeOf(w).textTheme.bodyMedium.withSize(13);
        style.color = VelminaColors::of(w).textMain;
        return style;
    });
    answers->addWidget(m_last);
    using Look = RequestAnswerButton::Look;
    const struct {
        const char *action;
        QString label;
        Look look;
    } choices[] = {{"approve", l10n::tr(QStringLiteral("Разрешить")), Look::filled},
                   {"contact", l10n::tr(QStringLiteral("В контакты")), Look::outlined},
                   {"decline", l10n::tr(QStringLiteral("Отказать")), Look::danger}};
    for (const auto &choice : choices) {
        auto *button = new RequestAnswerButton(choice.label, choice.look);
        // The action string does double duty: it ends the button's object name and is what answer
        // passes to the chat actions. The lambda keeps its own copy, as `choices` is gone once the
        // constructor returns.
        const QString action = QString::fromLatin1(choice.action);
        button->setObjectName(QStringLiteral("message-request-") + action);
        connect(button, &QAbstractButton::clicked, this, [this, action] { spawnDetached(answer(action)); });
        answers->addWidget(button);
        m_buttons.append(button);
    }
    card->addWidget(m_answers);
    // The card starts hidden and stays so until a sync brings a pending request.
    hide();
}

void ChatRequestCard::sync(const Chat *chat, const MessageRequestState &request)
{
    setVisible(request.pending);
    // A card that is going away keeps its old texts; the next pending request overwrites them.
    if (!request.pending)
        return;
    m_title->setText(request.incoming ? l10n::tr(QStringLiteral("Этот человек пытается написать вам"))
                                      : l10n::tr(QStringLiteral("Ожидается разрешение на переписку")));
    m_subtitle->setText(request.incoming ? l10n::tr(QStringLiteral("Разрешить общение?"))
                                         : l10n::tr(QStringLiteral("Ваше сообщение доставлено вместе с запросом.")));
    const VelminaIcon icon = request.incoming ? composer_glyphs::requestIncoming() : composer_glyphs::requestOutgoing();
    // The pixmap is rendered here with the accent colour and pixel ratio of this moment, so it
    // takes up a new theme at the next sync.
    m_icon->setPixmap(VelminaIcons::pixmap(icon, 38, VelminaColors::of(this).accent, devicePixelRatioF()));
    m_answers->setVisible(request.incoming);
    // A null chat, a chat without a last message and a message without content all give an empty
    // line, which clears the text of an earlier sync.
    m_last->setText(chat && chat->lastMessage ? chat->lastMessage->content.value_or(QString()) : QString());
    // Puts the running state back on the buttons: a sync during an answer must not free them.
    setBusy(m_busy);
}

void ChatRequestCard::setBusy(bool busy)
{
    m_busy = busy;
    for (QWidget *button : std::as_const(m_buttons))
        button->setEnabled(!busy);
}

// Runs from the click to the end of the request, across a wait in which the card may be deleted or
// the account changed. Members are therefore read after the wait behind a check of `self`.
QCoro::Task<> ChatRequestCard::answer(QString action)
{
    // One answer at a time; its buttons rest while it runs.
    if (m_busy)
        co_return;
    QPointer<ChatRequestCard> self(this);
    m_busy = true;
    setBusy(true);
    // The chat id is asked for at the moment of the answer, not kept from the last sync.
    QCoro::Task<std::optional<QString>> answering =
        m_state.chatActions().answerMessageRequest(m_seams.chatId(), action);
    std::optional<QString> error;
    try {
        error = co_await std::move(answering);
    } catch (const StaleAnswer &) {
        // Answered in another account, or not at all: the buttons rest no more.
        if (self)
            setBusy(false);
        // Thrown on after the buttons are freed, so that whoever runs this task learns of the
        // stale answer; neither a notice nor the leaving follows.
        throw;
    }
    // The card was destroyed during the wait: m_state, m_seams and the buttons are gone with it.
    if (!self)
        co_return;
    setBusy(false);
    // A returned text means the answer failed. It is shown as a notice and the user stays in the
    // chat, even after "decline".
    if (error) {
        m_seams.snack(*error);
        co_return;
    }
    // The leaving comes last and needs its own test, as this seam may be empty; "approve" and
    // "contact" end with the buttons freed and leave the card to the next sync.
    if (action == u"decline" && m_seams.leave)
        m_seams.leave();
}

void ChatRequestCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = VelminaColors::of(this).surface;
    fill.setAlphaF(0.76);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), 22, 22);
}

} // namespace velmina
