/*
 * Fetches one document and swaps a spinner for its paragraphs or for a single failure text. The
 * constructor builds the page around the spinner and starts load, which waits for loadParagraphs
 * to check the id, download the text and split it. The outcome travels as an optional list: a
 * value goes to showParagraphs, while an exception leaves it empty and leads to showFailure. Both
 * empty and refill the same body layout and record the result in m_shown. The page may close
 * during the wait, so load holds it through a QPointer.
 */
#include "ui/auth/phone_document_screen.h"

#include "ui/auth/auth_form.h"

#include "api/html_paragraphs.h"
#include "api/phone_identity_api.h"
#include "l10n/tr.h"
#include "theme/theme_scope.h"
#include "ui/auth/sign_in_session.h"
#include "ui/glass/glass_app_bar.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"
#include "utils/storage_errors.h"

#include <QtCore/QRegularExpression>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

PhoneDocumentScreen::PhoneDocumentScreen(Json document, SignInSession &session, QWidget *parent)
    : NavigatorPage(parent)
    , m_document(std::move(document))
    , m_session(session)
{
    setObjectName(QStringLiteral("PhoneDocumentScreen"));
    auto *back = new QToolButton;
    back->setAccessibleName(l10n::tr(QStringLiteral("Назад")));
    back->setToolTip(l10n::tr(QStringLiteral("Назад")));
    back->setAutoRaise(true);
    back->setFixedSize(44, 44);
    back->setIconSize({22, 22});
    whenThemed(back, [](QWidget *w) {
        static_cast<QToolButton *>(w)->setIcon(
            QIcon(VelminaIcons::pixmap(iconly(0xE908), 22, VelminaColors::of(w).textMain, w->devicePixelRatioF())));
    });
    connect(back, &QToolButton::clicked, this, [this] {
        if (Navigator *navigator = Navigator::of(this))
            navigator->pop();
    });
    auto *bar = makeSecondaryScreenAppBar(
        l10n::trFormat(QStringLiteral("Документ {0}"), {textForm(m_document.value("version", Json()))}), {}, back, this);

    auto *content = new QWidget;
    m_body = new QVBoxLayout(content);
    m_body->setContentsMargins(20, 20, 20, 20);
    m_body->setSpacing(12);
    auto *spinner = new QProgressBar;
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(120, 4);
    m_state = spinner;
    m_body->addStretch(1);
    m_body->addWidget(spinner, 0, Qt::AlignCenter);
    m_body->addStretch(1);

    fillWithScrollingPage(this, bar, content, 720);
    // Started last because a QCoro task runs at once up to its first suspension: a rejected id can
    // reach showFailure before this constructor returns, and that needs m_body in place.
    spawnDetached(load(QPointer<PhoneDocumentScreen>(this)));
}

QCoro::Task<QStringList> PhoneDocumentScreen::loadParagraphs(SignInSession &session, Json document)
{
    // The anchors bind the whole text, so a trailing newline fails too, which "$" would let
    // through. "user-terms" passes; "Terms", "a_b" and an empty id throw before a request is made.
    static const QRegularExpression ids(QStringLiteral(R"(\A[a-z-]{1,64}\z)"));
    const QString id = textForm(document.value("id", Json()));
    if (!ids.match(id).hasMatch())
        throw FormatError(QStringLiteral("Invalid document"));
    std::unique_ptr<PhoneIdentityApi> phone = session.makePhoneIdentity();
    if (!phone || !htmlParagraphsAvailable())
        throw FormatError(QStringLiteral("Invalid document"));
    // The API object stays in this coroutine's frame, so it outlives the download that is awaited
    // on it.
    auto loading = phone->loadDocument(id, textForm(document.value("sha256", Json())));
    const QString text = co_await std::move(loading);
    co_return htmlParagraphs(text.toUtf8());
}

QCoro::Task<> PhoneDocumentScreen::load(QPointer<PhoneDocumentScreen> self)
{
    SignInSession &session = self->m_session;
    std::optional<QStringList> paragraphs;
    try {
        auto loading = loadParagraphs(session, self->m_document);
        paragraphs = co_await std::move(loading);
    } catch (...) {
    }
    // The page may have been destroyed during the download; nothing of it may be touched before
    // this check.
    if (!self)
        co_return;
    // An empty list still counts as success and gives a blank page; a missing value means failure.
    if (paragraphs)
        self->showParagraphs(*paragraphs);
    else
        self->showFailure();
}

void PhoneDocumentScreen::showParagraphs(const QStringList &paragraphs)
{
    m_shown = Shown::paragraphs;
    m_paragraphs = paragraphs;
    // A layout item does not own its widget, so both are deleted. Stretches have no widget, and
    // deleting null does nothing. takeAt returns null once the layout is empty, which ends the
    // loop.
    while (QLayoutItem *item = m_body->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString &paragraph : paragraphs) {
        auto *label = plainLabel(paragraph);
        label->setWordWrap(true);
        // Without this QLabel guesses the format, and a paragraph that contains something like
        // "<b>" could be rendered as markup.
        label->setTextFormat(Qt::PlainText);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        applyTextStyle(label, [](const QWidget *w) {
            TextStyle style = themeOf(w).textTheme.bodyMedium;
            style.size = 15;
            style.lineHeight = 1.45;
            style.color = VelminaColors::of(w).textMain;
            return style;
        });
        m_body->addWidget(label);
    }
    m_body->addStretch(1);
}

void PhoneDocumentScreen::showFailure()
{
    m_shown = Shown::failed;
    while (QLayoutItem *item = m_body->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    auto *label = centredLabel(l10n::tr(QStringLiteral("Не удалось загрузить актуальную редакцию. Вернитесь и повторите.")),
                               [](const QWidget *w) {
                                   TextStyle style = themeOf(w).textTheme.bodyMedium;
                                   style.color = VelminaColors::of(w).textSec;
                                   return style;
                               },
                               Qt::AlignCenter);
    label->setWordWrap(true);
    m_body->addStretch(1);
    m_body->addWidget(label);
    m_body->addStretch(1);
}

} // namespace velmina
