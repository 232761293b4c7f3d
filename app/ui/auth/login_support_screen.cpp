/*
 * Lets a signed-out person open a support ticket, follow its messages and reply. One page swaps a
 * request form for a ticket view, depending on whether m_ticket holds a value. State changes go
 * through m_loading, m_sending and m_ticket, and rebuild() then brings the widgets into line with
 * them. The network and storage work runs in static coroutines that hold a QPointer to the page
 * and test it after waiting, because the page may be closed meanwhile. The ticket's id and access
 * token are kept as secrets, so a later opening can load the same ticket again.
 */
#include "ui/auth/login_support_screen.h"

#include "l10n/tr.h"
#include "state/wait_guard.h"
#include "theme/color_utils.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "ui/auth/auth_form.h"
#include "ui/auth/auth_input.h"
#include "ui/auth/outlined_button.h"
#include "ui/auth/sign_in_session.h"
#include "ui/widgets/quiet_settings_card.h"
#include "ui/glass/glass_app_bar.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QUuid>
#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStackedLayout>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

// Starts from the theme's body style and replaces size, weight, line height and colour; whatever
// else the style holds still comes from the theme. The callers run it inside style callbacks with
// the widget at hand, so the colours are looked up for that widget.
TextStyle supportText(const QWidget *w, double size, QColor color, int weight = 400, double lineHeight = 0)
{
    TextStyle style = themeOf(w).textTheme.bodyMedium;
    style.size = size;
    style.weight = weight;
    style.lineHeight = lineHeight;
    style.color = color;
    return style;
}

// This screen's fields: raised, no visible outline in any state, 18 px corners.
InputDecoration supportDecoration(const QWidget *w, const QString &hint, const QString &label, const VelminaIcon &icon)
{
    const VelminaColors &colors = VelminaColors::of(w);
    InputDecoration d = authInputDecoration(w, colors, hint, label, icon, {.borderRadius = 18});
    d.fill = colors.raised();
    d.border = d.enabledBorder = d.focusedBorder = d.errorBorder = d.focusedErrorBorder = {};
    return d;
}

// The strings and the icon are captured by value, because the decoration is built whenever the
// field asks for it, long after this function's arguments are gone.
AuthTextField *supportField(const QString &hint, const QString &label, const VelminaIcon &icon)
{
    return new AuthTextField([hint, label, icon](const QWidget *w) { return supportDecoration(w, hint, label, icon); });
}

// A rounded box in a colour, for the banner, the bubbles and the badge.
class TintedBox : public QWidget {
public:
    // A negative radius asks for fully rounded ends. The fill is a function of the colours rather
    // than a fixed colour, so a repaint picks up the colours in force at that time.
    TintedBox(std::function<QColor(const VelminaColors &)> fill, double radius)
        : m_fill(std::move(fill))
        , m_radius(radius)
    {
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_fill(VelminaColors::of(this)));
        // Worked out at paint time because the height is only known after layout: with a radius of
        // -1, a box 52 px high gets corners of 26 px, while a radius of 18 is used as given.
        const double radius = m_radius < 0 ? height() / 2.0 : m_radius;
        p.drawRoundedRect(QRectF(rect()), radius, radius);
    }

private:
    std::function<QColor(const VelminaColors &)> m_fill;
    double m_radius;
};

// Anything other than "answered" and "closed" gets the danger colour, so "open" and a status
// unknown here look alike. statusText() groups the statuses the same way; a new status needs a
// branch in both.
QColor statusColour(const VelminaColors &colors, const QString &status)
{
    if (status == QLatin1String("answered"))
        return colors.success();
    if (status == QLatin1String("closed"))
        return colors.textSec;
    return colors.danger();
}

// A status that is absent or not a string counts as "open", which keeps the reply bar available in
// rebuild(). The type test comes before get(), which would throw on a value of another type.
QString ticketStatus(const Json &ticket)
{
    const Json *status = field(ticket, "status");
    return status && status->is_string() ? QString::fromStdString(status->get<std::string>()) : QStringLiteral("open");
}

// A text box that grows with its lines between a least and a most number.
void fitLines(QPlainTextEdit *edit, int least, int most)
{
    // Captures the edit as a plain pointer; the connection below names the edit as its context
    // object, so the lambda is dropped together with it.
    const auto fit = [edit, least, most] {
        const QFontMetrics metrics(edit->font());
        // The layout of a QPlainTextEdit reports its document height in lines, not pixels, so the
        // value can be clamped directly. With limits 5 and 9, three lines give a height of 5
        // lines, seven give 7, and twelve give 9 with the rest reached by scrolling.
        const int lines = std::clamp(static_cast<int>(edit->document()->size().height()), least, most);
        const int frame = static_cast<int>(edit->document()->documentMargin() * 2) + edit->contentsMargins().top()
                          + edit->contentsMargins().bottom() + 4;
        // Lines times line spacing, plus the document margin at top and bottom, the widget's own
        // margins and 4 px to spare. Without the frame part the last line would not fit fully and
        // the box would scroll too early.
        edit->setFixedHeight(lines * metrics.lineSpacing() + frame);
    };
    QObject::connect(edit->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, edit, fit);
    // Run once by hand, since the signal comes only with a change of size and the empty box needs
    // its least height from the start.
    fit();
}

// Refuses input past the cap, as the line fields do.
void capLength(QPlainTextEdit *edit, int cap)
{
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit, cap] {
        const QString text = edit->toPlainText();
        // Also ends the recursion: setPlainText() below emits textChanged again, and that nested
        // call finds the text within the cap and returns.
        if (text.size() <= cap)
            return;
        QTextCursor cursor = edit->textCursor();
        // Read before the text is replaced, because setPlainText() moves the cursor to the start.
        // With a cap of 10 and 12 characters, a cursor at 12 lands at 10, while one at 4 stays at
        // 4.
        const int position = std::min(cursor.position(), cap);
        edit->setPlainText(text.left(cap));
        cursor = edit->textCursor();
        cursor.setPosition(position);
        edit->setTextCursor(cursor);
    });
}

void styleTextBox(QPlainTextEdit *edit, const QString &hint)
{
    edit->setPlaceholderText(hint);
    edit->setFrameShape(QFrame::NoFrame);
    // Tab moves on to the next control instead of entering a tab character, so the form can be
    // walked through by keyboard.
    edit->setTabChangesFocus(true);
    edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    whenThemed(edit, [](QWidget *w) {
        const VelminaColors &colors = VelminaColors::of(w);
        QFont font = themeOf(w).bodyFont(textScaleOf(w));
        // The size is set in pixels after the theme font is chosen and replaces the size that font
        // came with: 15 px at a text scale of 1.0, 18 px at 1.2.
        font.setPixelSize(qRound(15 * textScaleOf(w)));
        w->setFont(font);
        QPalette palette = w->palette();
        palette.setColor(QPalette::Base, colors.raised());
        palette.setColor(QPalette::Text, colors.textMain);
        palette.setColor(QPalette::PlaceholderText, colors.textSec);
        w->setPalette(palette);
        // The viewport would otherwise paint a square background over the rounded corners of the
        // box that roundedHolder() puts around it.
        static_cast<QPlainTextEdit *>(w)->viewport()->setAutoFillBackground(false);
    });
}

// A raised box with 18 px corners around a text box.
QWidget *roundedHolder(QWidget *inner, QMargins padding)
{
    // The box has no parent yet; the layout the caller adds it to takes it over, and the inner
    // widget becomes the box's child through the layout here.
    auto *box = new TintedBox([](const VelminaColors &c) { return c.raised(); }, 18);
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(padding);
    layout->addWidget(inner);
    return box;
}

// The round send button of the reply bar, or its spinner while sending.
class SupportSendButton : public QAbstractButton {
public:
    SupportSendButton()
    {
        setFixedSize(54, 54);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(l10n::tr(QStringLiteral("Отправить")));
        setToolTip(accessibleName());
        m_spinner = new VelminaSpinner(18, 2, this);
        // Centred by hand, since the button has no layout: (54 - 18) / 2 = 18 px from the left and
        // top edges. A change of either size needs new offsets.
        m_spinner->setGeometry(18, 18, 18, 18);
        m_spinner->hide();
    }
    void setSending(bool sending)
    {
        // The spinner's visibility doubles as the sending state, which paintEvent() reads to
        // decide on the glyph. Disabling the button stops further clicks until rebuild() passes
        // false.
        m_spinner->setVisible(sending);
        setEnabled(!sending);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &colors = VelminaColors::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(isDown() ? colors.accent.darker(112) : colors.accent);
        p.drawEllipse(QRectF(rect()));
        // The glyph gives way to the spinner so the two are not drawn over each other. Its offset
        // of 15 px centres 24 px in 54.
        if (!m_spinner->isVisible())
            p.drawPixmap(15, 15, VelminaIcons::pixmap(iconly(0xE911), 24, colors.onPrimary(), devicePixelRatioF()));
    }

private:
    VelminaSpinner *m_spinner;
};

} // namespace

// Creates the widgets for the form, the ticket and the reply bar once; later changes mostly show,
// hide or refill them. The start time taken here is sent with the ticket as startedAt, and it is
// renewed after a failed submit and when a new ticket is begun.
LoginSupportScreen::LoginSupportScreen(SignInSession &session, QWidget *parent)
    : NavigatorPage(parent)
    , m_session(session)
    , m_formStartedAt(session.clock().nowMillis())
{
    setObjectName(QStringLiteral("LoginSupportScreen"));
    auto *bodyHolder = new QWidget;
    // Holds two pages, the spinner and the scrolled content, and shows one at a time; rebuild()
    // picks which according to m_loading.
    m_body = new QStackedLayout(bodyHolder);
    auto *spinnerPage = new QWidget;
    auto *spinnerLayout = new QVBoxLayout(spinnerPage);
    spinnerLayout->addWidget(new VelminaSpinner(32, 2.5), 0, Qt::AlignCenter);
    m_spinner = spinnerPage;
    m_body->addWidget(spinnerPage);

    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(16, 16, 16, 24);
    layout->setSpacing(14);

    // The intro card.
    auto *intro = new QWidget;
    auto *introLayout = new QVBoxLayout(intro);
    introLayout->setContentsMargins(0, 0, 0, 0);
    introLayout->setSpacing(8);
    auto *introGlyph = new QLabel;
    whenThemed(introGlyph, [](QWidget *w) {
        static_cast<QLabel *>(w)->setPixmap(
            VelminaIcons::pixmap(iconly(0xE94E), 26, VelminaColors::of(w).accent, w->devicePixelRatioF()));
    });
    introLayout->addWidget(introGlyph);
    auto *introTitle = plainLabel(l10n::tr(QStringLiteral("Помощь доступна без входа")));
    introTitle->setWordWrap(true);
    applyTextStyle(introTitle, [](const QWidget *w) { return displayTitleStyle(w, VelminaColors::of(w).textMain); });
    introLayout->addWidget(introTitle);
    auto *introText = plainLabel(l10n::tr(QStringLiteral(
        "Не сообщайте пароль, коды из SMS или 2FA. Обращения защищены от массовой рассылки и сохраняются только для "
        "команды поддержки.")));
    introText->setWordWrap(true);
    applyTextStyle(introText, [](const QWidget *w) { return supportText(w, 15, VelminaColors::of(w).textSec, 400, 1.4); });
    introLayout->addWidget(introText);
    layout->addWidget(new QuietSettingsCard(intro, {18, 18, 18, 18}));

    // The error banner.
    m_banner = new TintedBox([](const VelminaColors &c) { return withOpacity(c.danger(), 0.10); }, 16);
    m_banner->setObjectName(QStringLiteral("SupportErrorBanner"));
    auto *bannerLayout = new QVBoxLayout(m_banner);
    bannerLayout->setContentsMargins(16, 12, 16, 12);
    m_bannerText = plainLabel(QString());
    m_bannerText->setWordWrap(true);
    applyTextStyle(m_bannerText, [](const QWidget *w) { return supportText(w, 16, VelminaColors::of(w).danger()); });
    bannerLayout->addWidget(m_bannerText);
    m_banner->hide();
    layout->addWidget(m_banner);

    // The request form.
    m_form = new QWidget;
    auto *form = new QVBoxLayout(m_form);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(12);
    auto *topicCaption = plainLabel(l10n::tr(QStringLiteral("Тема")));
    applyTextStyle(topicCaption, [](const QWidget *w) { return supportText(w, 13, VelminaColors::of(w).textSec, 600); });
    form->addWidget(topicCaption);
    m_topicBox = new QComboBox;
    m_topicBox->setObjectName(QStringLiteral("SupportTopic"));
    m_topicBox->setPlaceholderText(l10n::tr(QStringLiteral("Выберите тему")));
    m_topicBox->setIconSize({20, 20});
    // The translated label is shown, while the untranslated key travels as item data. That key is
    // what the handler below puts into m_topic and what runSubmit() sends, so labels may change
    // freely.
    for (const QString &key : topicKeys())
        m_topicBox->addItem(topicLabel(key), key);
    // The field look of the form, with the topic glyph at the start.
    styleChoiceBox(m_topicBox, this);
    whenThemed(this, [box = m_topicBox](QWidget *) {
        const QIcon glyph(
            VelminaIcons::pixmap(hugeIcon(0xF504), 20, VelminaColors::of(box).textSec, box->devicePixelRatioF()));
        for (int i = 0; i < box->count(); ++i)
            box->setItemIcon(i, glyph);
    });
    // Selected before the handler is connected, so this first selection does not write m_topic;
    // later selections do.
    m_topicBox->setCurrentIndex(0);
    connect(m_topicBox, &QComboBox::currentIndexChanged, this, [this](int index) {
        // A cleared choice falls back to the first topic.
        m_topic = index >= 0 ? m_topicBox->itemData(index).toString() : QStringLiteral("login");
    });
    form->addWidget(m_topicBox);

    m_account = supportField(l10n::tr(QStringLiteral("Email или @логин")), l10n::tr(QStringLiteral("Email или логин аккаунта")),
                             iconly(0xE949));
    m_account->setObjectName(QStringLiteral("SupportAccountField"));
    m_account->setMaxLength(kMaxAccount);
    form->addWidget(m_account);
    m_contact = supportField(QStringLiteral("name@example.com"), l10n::tr(QStringLiteral("Email для ответа (необязательно)")),
                             iconly(0xE93C));
    m_contact->setObjectName(QStringLiteral("SupportContactField"));
    m_contact->edit()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    m_contact->setValidator([](const QString &text) -> std::optional<QString> {
        static const QRegularExpression pattern(QStringLiteral("^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"));
        const QString trimmed = text.trimmed();
        if (!trimmed.isEmpty() && !pattern.match(trimmed).hasMatch())
            return l10n::tr(QStringLiteral("Проверьте email"));
        return std::nullopt;
    });
    form->addWidget(m_contact);

    auto *messageCaption = plainLabel(l10n::tr(QStringLiteral("Что произошло?")));
    applyTextStyle(messageCaption, [](const QWidget *w) { return supportText(w, 13, VelminaColors::of(w).textSec, 600); });
    form->addWidget(messageCaption);
    m_message = new QPlainTextEdit;
    m_message->setObjectName(QStringLiteral("SupportMessageField"));
    styleTextBox(m_message, l10n::tr(QStringLiteral("Опишите ошибку и что уже пробовали сделать")));
    capLength(m_message, kMaxMessage);
    fitLines(m_message, 5, 9);
    form->addWidget(roundedHolder(m_message, {12, 10, 12, 10}));
    m_messageError = plainLabel(QString());
    m_messageError->setObjectName(QStringLiteral("SupportMessageError"));
    applyTextStyle(m_messageError, [](const QWidget *w) { return supportText(w, 12, VelminaColors::of(w).danger()); });
    m_messageError->hide();
    form->addWidget(m_messageError);

    // The local variable hides the method of the same name, so the click handler has to call it as
    // this->submit().
    auto *submit = new VelminaFilledButton(l10n::tr(QStringLiteral("Отправить в поддержку")),
                                           [this] { spawnDetached(this->submit()); }, iconly(0xE94C));
    submit->setMetrics({.minHeight = 52, .iconSize = 20, .horizontalPadding = 24});
    submit->setObjectName(QStringLiteral("SupportSubmitButton"));
    m_submit = submit;
    form->addWidget(submit);
    // In the button's place while the request is on its way.
    m_submitSpinner = new TintedBox([](const VelminaColors &c) { return withOpacity(c.accent, 0.15); }, -1);
    // The same 52 px as the button's least height, so the form does not jump when rebuild() swaps
    // the two.
    m_submitSpinner->setFixedHeight(52);
    auto *spinnerRow = new QVBoxLayout(m_submitSpinner);
    spinnerRow->addWidget(new VelminaSpinner(18, 2), 0, Qt::AlignCenter);
    m_submitSpinner->hide();
    form->addWidget(m_submitSpinner);
    layout->addWidget(m_form);

    m_ticketView = new QWidget;
    m_ticketView->setObjectName(QStringLiteral("SupportTicketView"));
    m_ticketLayout = new QVBoxLayout(m_ticketView);
    m_ticketLayout->setContentsMargins(0, 0, 0, 0);
    m_ticketLayout->setSpacing(10);
    m_ticketView->hide();
    layout->addWidget(m_ticketView);
    // Takes up the spare height below the form or the ticket, so the cards stay at the top of a
    // tall window.
    layout->addStretch(1);

    m_scroll = new QScrollArea;
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    // The content is held to 720 px; the reply row below uses the same limit, and the two have to
    // change together to stay in line.
    m_scroll->setWidget(new VelminaContentFrame(column, 720));
    m_body->addWidget(m_scroll);

    // The reply bar, below the list while an open ticket is shown.
    auto *replyRow = new QWidget;
    auto *bar = new QHBoxLayout(replyRow);
    bar->setContentsMargins(12, 8, 12, 12);
    bar->setSpacing(10);
    auto *replyColumn = new QVBoxLayout;
    replyColumn->setSpacing(2);
    m_reply = new QPlainTextEdit;
    m_reply->setObjectName(QStringLiteral("SupportReplyField"));
    styleTextBox(m_reply, l10n::tr(QStringLiteral("Написать сообщение…")));
    // Connected before the counter below. Qt calls slots in the order of connection, so overlong
    // text is already cut when the counter reads its length and the count does not pass the cap.
    capLength(m_reply, kMaxMessage);
    fitLines(m_reply, 1, 5);
    replyColumn->addWidget(roundedHolder(m_reply, {12, 6, 12, 6}));
    m_replyCount = plainLabel(QStringLiteral("0/2000"));
    m_replyCount->setAlignment(Qt::AlignRight);
    applyTextStyle(m_replyCount, [](const QWidget *w) { return supportText(w, 11, VelminaColors::of(w).textSec); });
    connect(m_reply, &QPlainTextEdit::textChanged, this, [this] {
        m_replyCount->setText(QStringLiteral("%1/%2").arg(m_reply->toPlainText().size()).arg(kMaxMessage));
    });
    replyColumn->addWidget(m_replyCount);
    bar->addLayout(replyColumn, 1);
    auto *send = new SupportSendButton;
    send->setObjectName(QStringLiteral("SupportSendButton"));
    connect(send, &QAbstractButton::clicked, this, [this] { spawnDetached(sendReply()); });
    m_send = send;
    bar->addWidget(send, 0, Qt::AlignBottom);
    // Under the list, as wide as its column.
    m_replyBar = new QWidget;
    m_replyBar->setObjectName(QStringLiteral("SupportReplyBar"));
    auto *centred = new QHBoxLayout(m_replyBar);
    centred->setContentsMargins(0, 0, 0, 0);
    replyRow->setMaximumWidth(720);
    // The row takes the width up to its 720 px maximum, and what is left over goes to the two
    // stretches, which centre it.
    centred->addStretch(0);
    centred->addWidget(replyRow, 1);
    centred->addStretch(0);
    m_replyBar->hide();

    // The reply bar is handed over separately from the scrolled body, so it stays in place while
    // the messages scroll.
    auto *page = new VelminaPageScaffold(makeSecondaryScreenAppBar(l10n::tr(QStringLiteral("Поддержка")), {}, makeAppBarBack(this)), bodyHolder,
                                         m_replyBar);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(page);
    rebuild();
    // Started last, because a QCoro task runs at once up to its first real wait and may call
    // setError() and rebuild(), which need the widgets to exist.
    spawnDetached(runRestore(QPointer<LoginSupportScreen>(this)));
}

// The order is the order in the topic list. "login" has to stay first, as the constructor
// preselects index 0 and falls back to "login" for a cleared choice.
QStringList LoginSupportScreen::topicKeys()
{
    return {QStringLiteral("login"), QStringLiteral("password"), QStringLiteral("email"), QStringLiteral("two_factor"),
            QStringLiteral("other")};
}

QString LoginSupportScreen::topicLabel(const QString &key)
{
    if (key == QLatin1String("password"))
        return l10n::tr(QStringLiteral("Пароль или восстановление"));
    if (key == QLatin1String("email"))
        return l10n::tr(QStringLiteral("Нет доступа к email"));
    if (key == QLatin1String("two_factor"))
        return l10n::tr(QStringLiteral("Проблема с 2FA"));
    if (key == QLatin1String("other"))
        return l10n::tr(QStringLiteral("Другая проблема"));
    // Covers "login" and also any key not listed above.
    return l10n::tr(QStringLiteral("Не могу войти"));
}

// A short form for people to read, not a key for requests: an id of "3f2a9c1b-77d0" becomes
// "#3F2A9C1B". An id shorter than eight characters is used whole, and an empty one gives an empty
// text without the sign.
QString LoginSupportScreen::ticketNumber(const QString &ticketId)
{
    return ticketId.isEmpty() ? QString() : QLatin1Char('#') + ticketId.left(8).toUpper();
}

QString LoginSupportScreen::statusText(const QString &status)
{
    if (status == QLatin1String("answered"))
        return l10n::tr(QStringLiteral("ЕСТЬ ОТВЕТ"));
    if (status == QLatin1String("closed"))
        return l10n::tr(QStringLiteral("ЗАКРЫТО"));
    return l10n::tr(QStringLiteral("ЖДЁТ ОТВЕТА"));
}

// Reads the title back from the header on screen. m_ticket is tested as well, because the view is
// hidden but not emptied when a ticket is dropped, and its old header could still be found.
QString LoginSupportScreen::ticketTitle() const
{
    auto *header = m_ticketView->findChild<SupportTicketHeader *>();
    return header && m_ticket ? header->titleLabel()->text() : QString();
}

QString LoginSupportScreen::badgeText() const
{
    auto *badge = m_ticketView->findChild<QLabel *>(QStringLiteral("SupportStatusBadge"));
    return badge && m_ticket ? badge->text() : QString();
}

int LoginSupportScreen::bubbleCount() const
{
    return m_ticket ? static_cast<int>(m_ticketView->findChildren<QWidget *>(QStringLiteral("SupportBubble")).size()) : 0;
}

// Keeps m_error and the banner in step, so the error should be changed through here alone. It
// takes effect without rebuild(), and nullopt hides the banner.
void LoginSupportScreen::setError(std::optional<QString> error)
{
    m_error = std::move(error);
    m_bannerText->setText(m_error.value_or(QString()));
    m_banner->setVisible(m_error.has_value());
}

// Derives what is visible and enabled from m_loading, m_sending and m_ticket. Call it after
// changing any of them; calling it again without a change is harmless, apart from the ticket view
// being built anew.
void LoginSupportScreen::rebuild()
{
    m_body->setCurrentWidget(m_loading ? m_spinner : static_cast<QWidget *>(m_scroll));
    m_form->setVisible(!m_ticket);
    m_ticketView->setVisible(m_ticket.has_value());
    // The reply bar needs a ticket that is not closed and no load in progress. An "answered"
    // ticket still takes replies.
    const bool open = m_ticket && ticketStatus(*m_ticket) != QLatin1String("closed");
    m_replyBar->setVisible(open && !m_loading);
    m_submit->setEnabled(!m_sending);
    m_submit->setVisible(!m_sending);
    m_submitSpinner->setVisible(m_sending);
    // The cast relies on the constructor having stored a SupportSendButton in m_send; the class is
    // local to this source, so the member is held as a more general type.
    static_cast<SupportSendButton *>(m_send)->setSending(m_sending);
    if (m_ticket)
        buildTicketView();
}

// Empties the view and fills it from *m_ticket, so m_ticket must hold a value; rebuild() checks
// that before calling.
void LoginSupportScreen::buildTicketView()
{
    while (QLayoutItem *item = m_ticketLayout->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // Out of the view at once; freed later, as a press on it may be
            // what rebuilt the view.
            widget->hide();
            // Detaching also matters to badgeText(), ticketTitle() and bubbleCount(), which search
            // the children of the view: widgets waiting for deletion would otherwise still be
            // found and counted.
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // The layout item is a separate object that takeAt() hands over to the caller; deleting it
        // does not delete the widget.
        delete item;
    }
    const Json &ticket = *m_ticket;
    const QString status = ticketStatus(ticket);
    const QString id = readText(ticket, {"id"});

    auto *badge = new TintedBox([status](const VelminaColors &c) { return withOpacity(statusColour(c, status), 0.12); }, -1);
    auto *badgeLayout = new QVBoxLayout(badge);
    badgeLayout->setContentsMargins(12, 5, 12, 5);
    auto *badgeText = plainLabel(statusText(status));
    badgeText->setObjectName(QStringLiteral("SupportStatusBadge"));
    applyTextStyle(badgeText, [status](const QWidget *w) {
        return supportText(w, 14, statusColour(VelminaColors::of(w), status), 500);
    });
    badgeLayout->addWidget(badgeText);
    // Measured only after the label has its style and margins; taken earlier, the size would not
    // match the text. It also stops the badge from stretching in the header.
    badge->setFixedSize(badge->sizeHint());
    m_ticketLayout->addWidget(new SupportTicketHeader(
        l10n::trFormat(QStringLiteral("Обращение {0}"), {ticketNumber(id)}), badge));

    const Json *messages = field(ticket, "messages");
    if (messages && messages->is_array()) {
        for (const Json &message : *messages) {
            // Entries that are not objects are passed over, so one malformed message does not keep
            // the others from being shown.
            if (!message.is_object())
                continue;
            // Only "admin" marks the support side, which sits at the left in the surface colour.
            // Any other author, or none, is shown as the person's own message, at the right in the
            // accent colour.
            const bool admin = readText(message, {"author"}) == QLatin1String("admin");
            auto *bubble = new TintedBox(
                [admin](const VelminaColors &c) { return admin ? c.surface : c.accent; }, 18);
            bubble->setObjectName(QStringLiteral("SupportBubble"));
            bubble->setMaximumWidth(330);
            auto *inner = new QVBoxLayout(bubble);
            inner->setContentsMargins(14, 10, 14, 10);
            inner->setSpacing(4);
            auto *caption = plainLabel(admin ? l10n::tr(QStringLiteral("Поддержка")) : l10n::tr(QStringLiteral("Вы")));
            applyTextStyle(caption, [admin](const QWidget *w) {
                const VelminaColors &c = VelminaColors::of(w);
                return supportText(w, 11, admin ? c.accent : withOpacity(c.onPrimary(), 0.75), 800);
            });
            inner->addWidget(caption);
            // The server's text, shown as plain text.
            const QString content = readText(message, {"content"});
            auto *text = plainLabel(content);
            // A wrapping label tends to choose a narrow width by itself, so it is given a minimum.
            // The 28 px are the bubble's two side margins of 14: text 100 px wide gets 104, and
            // text 500 px wide gets 302 and wraps.
            text->setWordWrap(true);
            // As wide as the text needs up to the bubble's 330, not narrower.
            text->setMinimumWidth(std::min(330 - 28, QFontMetrics(text->font()).horizontalAdvance(content) + 4));
            text->setTextInteractionFlags(Qt::TextSelectableByMouse);
            applyTextStyle(text, [admin](const QWidget *w) {
                const VelminaColors &c = VelminaColors::of(w);
                return supportText(w, 15, admin ? c.textMain : c.onPrimary(), 400, 1.35);
            });
            inner->addWidget(text);
            auto *row = new QHBoxLayout;
            row->setContentsMargins(0, 0, 0, 0);
            if (!admin)
                row->addStretch(1);
            row->addWidget(bubble);
            if (admin)
                row->addStretch(1);
            auto *holder = new QWidget;
            holder->setLayout(row);
            m_ticketLayout->addWidget(holder);
        }
    }
    // The old button was detached above and is about to be deleted, so the pointer is cleared here
    // and set again only for a closed ticket.
    m_newTicket = nullptr;
    if (status == QLatin1String("closed")) {
        auto *closed = plainLabel(l10n::tr(QStringLiteral(
            "Обращение закрыто. Если проблема повторилась, можно создать новое обращение.")));
        closed->setWordWrap(true);
        applyTextStyle(closed, [](const QWidget *w) { return supportText(w, 15, VelminaColors::of(w).textSec, 400, 1.4); });
        m_ticketLayout->addWidget(closed);
        auto *again = new OutlinedPillButton(
            l10n::tr(QStringLiteral("Новое обращение")), hugeIcon(0xF4F9),
            {.foreground = [](const VelminaColors &c) { return c.accent; },
             .outline = [](const VelminaColors &) { return QColor(Qt::transparent); },
             .fill = [](const VelminaColors &c) { return alphaBlend(withOpacity(c.accent, 0.08), c.surface); },
             .minHeight = 48});
        again->setObjectName(QStringLiteral("SupportNewTicket"));
        connect(again, &QAbstractButton::clicked, this, [this] { spawnDetached(startNewTicket()); });
        m_newTicket = again;
        m_ticketLayout->addWidget(again);
    }
}

// Both checks run before they are combined, so both messages can appear at once. Spaces around the
// message do not count towards its length. That an account or a contact is given is checked by
// runSubmit().
bool LoginSupportScreen::validateForm()
{
    const bool contactOk = m_contact->validate();
    const int length = static_cast<int>(m_message->toPlainText().trimmed().size());
    const bool messageOk = length >= kMinMessage;
    m_messageError->setText(messageOk ? QString() : l10n::tr(QStringLiteral("Минимум 20 символов")));
    m_messageError->setVisible(!messageOk);
    return contactOk && messageOk;
}

void LoginSupportScreen::startRefresh()
{
    // Without a ticket record there is nothing to refresh.
    if (m_ticket)
        spawnDetached(reload(true));
}

// Gives the lasting id sent along with a new ticket. A stored value shorter than kMinClientId is
// treated like a missing one and replaced by a fresh UUID of 36 characters. The id is returned
// only once it is written; a storage error goes to the caller, where runSubmit() turns it into a
// failed attempt.
QCoro::Task<QString> LoginSupportScreen::clientId(SignInSession &session)
{
    auto reading = session.readSecret(kClientIdKey);
    const QString stored = (co_await std::move(reading)).value_or(QString()).trimmed();
    if (stored.size() >= kMinClientId)
        co_return stored;
    const QString made = QUuid::createUuid().toString(QUuid::WithoutBraces);
    auto writing = session.writeSecret(kClientIdKey, made);
    co_await std::move(writing);
    co_return made;
}

QCoro::Task<> LoginSupportScreen::runRestore(QPointer<LoginSupportScreen> self)
{
    if (!self)
        co_return;
    // Taken before the first wait, since the second read below goes ahead without testing self.
    // The session therefore has to outlive the page.
    SignInSession &session = self->m_session;
    std::optional<QString> id;
    std::optional<QString> token;
    try {
        auto readingId = session.readSecret(kTicketIdKey);
        id = co_await std::move(readingId);
        auto readingToken = session.readSecret(kTicketTokenKey);
        token = co_await std::move(readingToken);
    } catch (...) {
        // Dropping the id is enough to skip the load below, which needs both the id and the token;
        // a failed read thus leads to the empty form.
        id.reset();
    }
    if (!self)
        co_return;
    if (id && !id->isEmpty() && token && !token->isEmpty()) {
        self->m_ticketId = id;
        self->m_ticketToken = token;
        auto loading = runLoad(self, false);
        co_await std::move(loading);
    }
    if (!self)
        co_return;
    // Reached with or without a stored ticket, so the spinner gives way to the form when there was
    // nothing to load.
    self->m_loading = false;
    self->rebuild();
}

// Not a coroutine itself: it wraps the page in a QPointer and passes on the static coroutine's
// task, so no bare `this` is used after a wait. submit(), sendReply() and startNewTicket() work
// alike.
QCoro::Task<> LoginSupportScreen::reload(bool showLoader)
{
    return runLoad(QPointer<LoginSupportScreen>(this), showLoader);
}

QCoro::Task<> LoginSupportScreen::runLoad(QPointer<LoginSupportScreen> self, bool showLoader)
{
    if (!self || !self->m_ticketId || !self->m_ticketToken)
        co_return;
    if (showLoader) {
        self->m_loading = true;
        self->rebuild();
    }
    auto call = self->m_session.getSupportTicket(*self->m_ticketId, *self->m_ticketToken);
    const Json answer = co_await std::move(call);
    if (!self)
        co_return;
    self->m_loading = false;
    const Json *ticket = field(answer, "ticket");
    // A ticket object replaces the shown ticket as a whole and clears the error. Without one, the
    // previous ticket stays on screen, and the banner changes only if the answer carries an error
    // that is not null.
    if (ticket && ticket->is_object()) {
        self->m_ticket = *ticket;
        self->setError(std::nullopt);
    } else if (const Json *error = field(answer, "error"); error && !error->is_null()) {
        // The stored ticket stays: the next opening tries again.
        self->setError(textForm(*error));
    }
    self->rebuild();
}

QCoro::Task<> LoginSupportScreen::submit()
{
    return runSubmit(QPointer<LoginSupportScreen>(this));
}

QCoro::Task<> LoginSupportScreen::runSubmit(QPointer<LoginSupportScreen> self)
{
    // A second press while a request is under way ends here, so it does not create a second
    // ticket.
    if (!self || self->m_sending)
        co_return;
    if (!self->validateForm())
        co_return;
    const QString account = self->m_account->text().trimmed();
    const QString contact = self->m_contact->text().trimmed();
    // Either one is enough for support to find the account or to answer; with both blank the
    // request is not sent and the banner says why.
    if (account.isEmpty() && contact.isEmpty()) {
        self->setError(l10n::tr(QStringLiteral("Укажите email или логин аккаунта")));
        co_return;
    }
    self->m_sending = true;
    self->setError(std::nullopt);
    self->rebuild();
    SignInSession &session = self->m_session;
    // The inputs are copied before the first wait, so the request carries what was entered at the
    // press and does not depend on the page still being there.
    const QString message = self->m_message->toPlainText().trimmed();
    const qint64 startedAt = self->m_formStartedAt;
    const QString topic = self->m_topic;
    Json answer;
    try {
        auto id = clientId(session);
        const QString client = co_await std::move(id);
        if (!self)
            co_return;
        auto call = session.createSupportTicket(
            {.accountHint = account, .clientId = client, .contactEmail = contact, .message = message,
             .startedAt = startedAt, .topic = topic});
        answer = co_await std::move(call);
    } catch (const StaleAnswer &) {
        // Has to stand before the general handler, which would otherwise turn a StaleAnswer into
        // an ordinary failure message; this way it passes on to the caller.
        throw;
    } catch (...) {
        // An empty object has neither a ticket nor an error, so any other exception ends in the
        // general failure text below.
        answer = Json::object();
    }
    if (!self)
        co_return;
    const Json *ticket = field(answer, "ticket");
    const QString token = readText(answer, {"accessToken"});
    const QString ticketId = ticket && ticket->is_object() ? readText(*ticket, {"id"}) : QString();
    // The ticket object, its id and the access token are all required: the later calls for loading
    // and replying need the id and the token. An answer lacking one of them is handled as a
    // failure.
    if (ticket && ticket->is_object() && !token.isEmpty() && !ticketId.isEmpty()) {
        const Json kept = *ticket;
        bool stored = true;
        try {
            // The page is not tested between the two writes, so closing it after the first does
            // not by itself leave an id without its token.
            auto writeId = session.writeSecret(kTicketIdKey, ticketId);
            co_await std::move(writeId);
            auto writeToken = session.writeSecret(kTicketTokenKey, token);
            co_await std::move(writeToken);
        } catch (const StaleAnswer &) {
            throw;
        } catch (...) {
            stored = false;
        }
        if (!self)
            co_return;
        // The ticket is shown either way; without the vault it is not
        // found again after a restart.
        Q_UNUSED(stored);
        self->m_ticketId = ticketId;
        self->m_ticketToken = token;
        self->m_ticket = kept;
        self->m_sending = false;
        self->rebuild();
        co_return;
    }
    // The fields are not cleared on this path, so the person can correct the text and send again.
    // The server's own error text is preferred over the general one.
    self->m_sending = false;
    const Json *error = field(answer, "error");
    self->setError(error && !error->is_null() ? textForm(*error)
                                              : l10n::tr(QStringLiteral("Не удалось отправить обращение. Попробуйте позже.")));
    self->m_formStartedAt = session.clock().nowMillis();
    self->rebuild();
}

QCoro::Task<> LoginSupportScreen::sendReply()
{
    return runReply(QPointer<LoginSupportScreen>(this));
}

// Needs a ticket id and token and no request in progress. Text shorter than two characters after
// trimming is ignored without a message.
QCoro::Task<> LoginSupportScreen::runReply(QPointer<LoginSupportScreen> self)
{
    if (!self || self->m_sending || !self->m_ticketId || !self->m_ticketToken)
        co_return;
    const QString text = self->m_reply->toPlainText().trimmed();
    if (text.size() < 2)
        co_return;
    self->m_sending = true;
    self->setError(std::nullopt);
    self->rebuild();
    auto call = self->m_session.postSupportTicketMessage(*self->m_ticketId, *self->m_ticketToken, text);
    const Json answer = co_await std::move(call);
    if (!self)
        co_return;
    self->m_sending = false;
    const Json *ticket = field(answer, "ticket");
    if (ticket && ticket->is_object()) {
        self->m_ticket = *ticket;
        // Cleared only once the server has returned the updated ticket; after a refusal the text
        // stays for another try. Clearing also sets the character counter back through
        // textChanged.
        self->m_reply->clear();
    } else {
        const Json *error = field(answer, "error");
        self->setError(error && !error->is_null() ? textForm(*error) : l10n::tr(QStringLiteral("Сообщение не отправлено")));
    }
    self->rebuild();
}

QCoro::Task<> LoginSupportScreen::startNewTicket()
{
    return runNewTicket(QPointer<LoginSupportScreen>(this));
}

// Leads from a closed ticket back to the form. The stored id and token are deleted first, so the
// next opening does not load the old ticket, and then their copies in memory are dropped.
QCoro::Task<> LoginSupportScreen::runNewTicket(QPointer<LoginSupportScreen> self)
{
    if (!self)
        co_return;
    SignInSession &session = self->m_session;
    try {
        auto forgetId = session.deleteSecret(kTicketIdKey);
        co_await std::move(forgetId);
        auto forgetToken = session.deleteSecret(kTicketTokenKey);
        co_await std::move(forgetToken);
    } catch (...) {
    }
    if (!self)
        co_return;
    self->m_ticketId.reset();
    self->m_ticketToken.reset();
    self->m_ticket.reset();
    self->setError(std::nullopt);
    self->m_formStartedAt = session.clock().nowMillis();
    // Only the message is emptied; the account, the contact address and the topic keep their
    // values for the new request.
    self->m_message->clear();
    self->rebuild();
}

} // namespace velmina
