/*
 * Pieces shared by the pages that deal with consents: a request adapter, the joint load of legal
 * state and documents, the operator's notice, and small themed widgets. Colours and fonts are set
 * in whenThemed() callbacks that look the theme up from the widget they are given, so no colour is
 * stored when a widget is made. The widgets hold no data of the service; pages fill and read them
 * through text(), setText() and content().
 */
#include "ui/posts/posts_legal_parts.h"

#include "config/media_urls.h"
#include "config/posts_operator.h"
#include "config/site_hosts.h"
#include "l10n/tr.h"
#include "services/open_link.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "ui/posts/posts_design.h"
#include "ui/posts/posts_pages.h"
#include "ui/widgets/widget_style.h"

#include <QtCore/QPointer>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>
#include <memory>

namespace velmina {

namespace {

// The alpha is written as a fraction, the other parts as 0 to 255: opaque red gives
// "rgba(255,0,0,1)".
QString legalCss(const QColor &c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

QColor legalColour(const QWidget *widget, PostsTextRole role)
{
    switch (role) {
    case PostsTextRole::secondary: return VelminaColors::of(widget).textSec;
    case PostsTextRole::error: return themeOf(widget).scheme.error;
    case PostsTextRole::danger: return VelminaColors::of(widget).danger();
    case PostsTextRole::primary: return themeOf(widget).scheme.primary;
    // Leaves the switch for the return below. With no default here, the compiler can warn about a
    // role added later and not handled.
    case PostsTextRole::main: break;
    }
    return VelminaColors::of(widget).textMain;
}

} // namespace

// The function returned holds its own copy of the client, so it can outlive the one passed in.
PostsJsonRequest postsJsonRequest(const PostsApi &api)
{
    return [api](QByteArray method, PostsPath path, std::optional<Json> body) -> QCoro::Task<Json> {
        // A missing body picks the call without one; it is not replaced by a null Json, which
        // would be a body too.
        if (body)
            return api.request(std::move(method), std::move(path), std::move(*body));
        return api.request(std::move(method), std::move(path));
    };
}

// Both requests are started before the first wait, so they run side by side and the time taken is
// about that of the slower one.
QCoro::Task<PostsLegalAnswers> loadPostsLegal(PostsApi api)
{
    auto stateLoad = api.request("GET", postsLegalPath(QStringLiteral("state")));
    auto currentLoad = api.request("GET", postsLegalPath(QStringLiteral("current")));
    PostsLegalAnswers answers;
    std::exception_ptr failure;
    try {
        answers.state = co_await std::move(stateLoad);
    } catch (...) {
        failure = std::current_exception();
    }
    // Awaited even when the state has already failed, so neither request is left behind
    // unfinished. If both fail, the error of the state is the one thrown; if one fails, the
    // other's answer is discarded.
    try {
        answers.documents = postsLegalDocuments(co_await std::move(currentLoad));
    } catch (...) {
        if (!failure)
            failure = std::current_exception();
    }
    if (failure)
        std::rethrow_exception(failure);
    co_return answers;
}

QString postsOperatorText()
{
    const PostsOperator &who = postsOperator();
    // The values fill {0} to {3} by position, so their order in the list has to follow the text.
    return l10n::trFormat(
        QStringLiteral("Данные обрабатывает {0}, ИНН {1}, оператор сайта {2}. Связь: {3}. Цель — показывать выбранные "
                       "материалы выбранной аудитории и отмечать автора на сайте сервиса и в приложении. Срок — до "
                       "отзыва согласия, достижения цели или удаления аккаунта. Аудитория «Всем» может быть "
                       "неопределённым кругом зарегистрированных пользователей. Не включайте специальные категории "
                       "персональных данных, биометрические данные для установления личности и данные других людей "
                       "без собственного законного основания."),
        {who.name, who.taxNumber, siteWebHost(), who.support});
}

QLabel *makePostsLabel(const QString &text, double pixelSize, PostsTextRole role, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // QLabel guesses the format by default; fixed to plain text, a "<" in the text is shown as
    // typed and not read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    whenThemed(label, [pixelSize, role](QWidget *widget) {
        QFont font = widget->font();
        // Pixel sizes are whole numbers and the cast cuts: 12.7 becomes 12.
        font.setPixelSize(static_cast<int>(pixelSize));
        widget->setFont(font);
        QPalette palette = widget->palette();
        palette.setColor(QPalette::WindowText, legalColour(widget, role));
        widget->setPalette(palette);
    });
    return label;
}

void stylePostsLineEdit(QLineEdit *edit)
{
    whenThemed(edit, [](QWidget *widget) {
        // The vertical padding is the design's top value less 4 and the horizontal one its left
        // value, each used for both sides: 12 at the top gives 8px above and below.
        const PostsDesign::TextField look = PostsDesign::of(widget).textField;
        widget->setStyleSheet(QStringLiteral("QLineEdit{background:%1;border:none;border-radius:%2px;padding:%3px %4px;"
                                             "color:%5;font-size:15px;}")
                                  .arg(legalCss(look.fill))
                                  .arg(look.radius)
                                  .arg(look.padding.top() - 4)
                                  .arg(look.padding.left())
                                  .arg(legalCss(VelminaColors::of(widget).textMain)));
    });
}

// The label serves three times: as the caption, as the placeholder and as the name for screen
// readers. The limit holds for setText() as well as for typing, so a longer stored value is cut to
// maxLength.
PostsLineField::PostsLineField(const QString &label, int maxLength, const QString &objectName, QWidget *parent)
    : QWidget(parent)
    , m_edit(new QLineEdit(this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(makePostsLabel(label, 12, PostsTextRole::secondary, this));
    m_edit->setObjectName(objectName);
    m_edit->setMaxLength(maxLength);
    m_edit->setAccessibleName(label);
    m_edit->setPlaceholderText(label);
    stylePostsLineEdit(m_edit);
    column->addWidget(m_edit);
}

QString PostsLineField::text() const { return m_edit->text(); }
void PostsLineField::setText(const QString &text) { m_edit->setText(text); }

// m_content is built on m_body, so the class has to declare m_body before it: members are made in
// the order of declaration, not in that of this list.
PostsExpandable::PostsExpandable(const QString &title, const QString &objectName, QWidget *parent)
    : QWidget(parent)
    , m_header(makePostsTextButton(title, [this] { setOpen(!m_open); }, this))
    , m_body(new QWidget(this))
    , m_content(new QVBoxLayout(m_body))
{
    setObjectName(objectName);
    m_header->setObjectName(objectName + QStringLiteral("-header"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(m_header, 0, Qt::AlignLeft);
    m_content->setContentsMargins(12, 0, 12, 8);
    m_content->setSpacing(8);
    column->addWidget(m_body);
    m_body->setVisible(false);
}

// The header's press comes here with the opposite of m_open; the flag and the visibility are
// changed together so that the next press turns the right way.
void PostsExpandable::setOpen(bool open)
{
    m_open = open;
    m_body->setVisible(open);
}

void openPostsSitePage(QWidget *context, UrlLauncher *launcher, const QString &path)
{
    // Owns a launcher made here when none was passed; one passed in stays the caller's.
    std::unique_ptr<UrlLauncher> own;
    if (!launcher) {
        own = std::make_unique<DesktopUrlLauncher>();
        launcher = own.get();
    }
    // The error callback may run after the widget is gone; the QPointer is then null and the text
    // is dropped.
    QPointer<QWidget> shown(context);
    openLink(LinkContext{.launcher = *launcher,
                         .showError = [shown](const QString &text) {
                             if (shown)
                                 showPostsSnack(shown, text);
                         }},
             siteUri(path));
}

} // namespace velmina
