/*
 * Turns the server's list of sign-in providers into a centred row of square icon buttons and
 * drives the outside sign-in page from it. The outer widget starts with an empty list, asks the
 * session for the providers from the event loop, hands them to the inner view and only then
 * subscribes to app links. A click and a returning link both end in the same static coroutine,
 * which holds one busy flag from the push of the page until the wait for it ends. Coroutines reach
 * the widget through a QPointer, because it can be deleted while they wait.
 */
#include "ui/auth/external_auth_buttons.h"

#include "l10n/tr.h"
#include "services/app_links.h"
#include "theme/theme_scope.h"
#include "ui/auth/external_auth_screen.h"
#include "ui/auth/login_screen.h"
#include "ui/auth/sign_in_session.h"
#include "ui/auth/sign_in_window.h"
#include "ui/layout/navigator.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtSvg/QSvgRenderer>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

// An outlined square with the provider's single-colour icon tinted in the
// accent colour, or the secondary text colour while the row is disabled.
class ProviderButton : public QAbstractButton {
public:
    // The flag belongs to the view that creates the button and is read through the pointer at
    // paint time, so a change needs only an update(). The view has to outlive the button, which
    // holds because the button becomes its child.
    ProviderButton(const QString &id, bool *enabled)
        : m_id(id)
        , m_enabled(enabled)
    {
        setFixedSize(ExternalAuthOptions::kButtonSize, ExternalAuthOptions::kButtonSize);
        setCursor(Qt::PointingHandCursor);
    }
    QColor iconColour() const
    {
        const VelminaColors &colors = VelminaColors::of(this);
        return *m_enabled ? colors.accent : colors.textSec;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const VelminaColors &colors = VelminaColors::of(this);
        p.setPen(QPen(colors.border, 1));
        p.setBrush(colors.input());
        // The half-pixel inset puts the one-pixel pen on pixel centres, so the outline stays sharp
        // and inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        const double ratio = devicePixelRatioF();
        // The icon is drawn in device pixels and only then told its ratio: at 1.5 the image is 36
        // by 36 pixels and still covers 24 by 24 on the button, 12 in from each edge.
        QImage icon(QSize(24, 24) * ratio, QImage::Format_ARGB32_Premultiplied);
        icon.fill(Qt::transparent);
        {
            QPainter ip(&icon);
            QSvgRenderer(QStringLiteral(":/velmina/images/auth_providers/%1.svg").arg(m_id)).render(&ip);
            // SourceIn keeps the alpha of the drawn icon and replaces its colour, so only the
            // shape of the SVG matters.
            ip.setCompositionMode(QPainter::CompositionMode_SourceIn);
            ip.fillRect(icon.rect(), iconColour());
        }
        icon.setDevicePixelRatio(ratio);
        p.drawImage(QPointF((width() - 24) / 2.0, (height() - 24) / 2.0), icon);
    }

private:
    QString m_id;
    bool *m_enabled;
};

} // namespace

// The order is fixed here and does not follow the server's list; unknown names add nothing. One
// "vk" entry gives three rows that share the provider and differ in source, so {"vk", "yandex"}
// yields yandex, vk, ok, mail.
QList<ExternalAuthOption> externalAuthOptionsFor(const QStringList &providers)
{
    QList<ExternalAuthOption> rows;
    if (providers.contains(QStringLiteral("yandex")))
        rows.append({QStringLiteral("yandex"), QStringLiteral("yandex"), std::nullopt, l10n::tr(QStringLiteral("Яндекс ID"))});
    if (providers.contains(QStringLiteral("vk"))) {
        rows.append({QStringLiteral("vk"), QStringLiteral("vk"), QStringLiteral("vkid"), l10n::tr(QStringLiteral("ВКонтакте"))});
        rows.append({QStringLiteral("ok"), QStringLiteral("vk"), QStringLiteral("ok_ru"), l10n::tr(QStringLiteral("Одноклассники"))});
        rows.append({QStringLiteral("mail"), QStringLiteral("vk"), QStringLiteral("mail_ru"), QStringLiteral("Mail")});
    }
    return rows;
}

ExternalAuthOptions::ExternalAuthOptions(QStringList providers, OnSelected onSelected, bool enabled, QWidget *parent)
    : QWidget(parent)
    , m_providers(std::move(providers))
    , m_onSelected(std::move(onSelected))
    , m_enabled(enabled)
{
    setObjectName(QStringLiteral("ExternalAuthOptions"));
    rebuild();
}

void ExternalAuthOptions::setProviders(const QStringList &providers)
{
    m_providers = providers;
    rebuild();
}

void ExternalAuthOptions::setOptionsEnabled(bool enabled)
{
    m_enabled = enabled;
    // The buttons stay enabled for Qt and still emit clicks; the click handler tests the flag.
    // Here they only need repainting in the other icon colour.
    for (QAbstractButton *button : m_buttons)
        button->update();
}

// Looks up by row id and not by provider, so "ok" finds its button although it signs in through
// "vk". Null when the current providers give no such row.
QAbstractButton *ExternalAuthOptions::button(const QString &id) const
{
    for (QAbstractButton *button : m_buttons)
        if (button->objectName() == QStringLiteral("external-provider-") + id)
            return button;
    return nullptr;
}

void ExternalAuthOptions::rebuild()
{
    // A widget accepts no second layout while it has one, so the old one goes first. Deleting it
    // leaves the child widgets alive, hence the separate sweep, and the button list is cleared
    // because its pointers now dangle. The children die at once, so a rebuild must not be
    // triggered from a button's own click.
    delete layout();
    qDeleteAll(findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
    m_buttons.clear();
    const QList<ExternalAuthOption> rows = externalAuthOptionsFor(m_providers);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kGap);
    setVisible(!rows.isEmpty());
    if (rows.isEmpty())
        return;
    auto *divider = new QHBoxLayout;
    divider->setSpacing(12);
    const auto line = [this] {
        auto *rule = new QWidget(this);
        rule->setFixedHeight(1);
        whenThemed(rule, [](QWidget *w) {
            QPalette palette = w->palette();
            palette.setColor(QPalette::Window, VelminaColors::of(w).border);
            w->setPalette(palette);
            w->setAutoFillBackground(true);
        });
        return rule;
    };
    divider->addWidget(line(), 1, Qt::AlignVCenter);
    auto *word = plainLabel(l10n::tr(QStringLiteral("ИЛИ")), this);
    applyTextStyle(word, [](const QWidget *w) {
        TextStyle style = themeOf(w).textTheme.bodyMedium;
        style.size = 12;
        style.weight = 600;
        style.color = VelminaColors::of(w).textSec;
        return style;
    });
    divider->addWidget(word);
    divider->addWidget(line(), 1, Qt::AlignVCenter);
    column->addLayout(divider);
    // The buttons fit one run at every width the forms allow (four at most).
    auto *row = new QHBoxLayout;
    // Four buttons and the three gaps between them take 4 * 48 + 3 * 12 = 228 pixels; the equal
    // stretches on both sides centre them.
    row->setSpacing(kGap);
    row->addStretch(1);
    for (const ExternalAuthOption &option : rows) {
        auto *button = new ProviderButton(option.id, &m_enabled);
        button->setParent(this);
        button->setObjectName(QStringLiteral("external-provider-") + option.id);
        const QString label = l10n::trFormat(QStringLiteral("Войти через {0}"), {option.caption});
        button->setToolTip(label);
        button->setAccessibleName(label);
        // The option is captured by value because the list of rows ends with this method. The
        // callback gets provider and source, not the id: a click on "ok" reports "vk" with
        // "ok_ru".
        connect(button, &QAbstractButton::clicked, this, [this, option] {
            if (m_enabled && m_onSelected)
                m_onSelected(option.provider, option.source);
        });
        row->addWidget(button);
        m_buttons.append(button);
    }
    row->addStretch(1);
    column->addLayout(row);
}

ExternalAuthButtons::ExternalAuthButtons(SignInSession &session, bool addingAccount, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_addingAccount(addingAccount)
{
    setObjectName(QStringLiteral("ExternalAuthButtons"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    QPointer<ExternalAuthButtons> self(this);
    m_options = new ExternalAuthOptions(
        {},
        [self](const QString &provider, const std::optional<QString> &source) {
            if (self)
                spawnDetached(open(self, provider, std::nullopt, source));
        },
        true);
    column->addWidget(m_options);
    sync();
    // Asked from the event loop and not from the constructor, since the window is looked up from
    // this widget, which its form has yet to place. The timer is dropped if the widget dies first.
    QTimer::singleShot(0, this, [self] {
        if (self)
            spawnDetached(afterFirstFrame(self));
    });
}

void ExternalAuthButtons::setFormEnabled(bool enabled)
{
    m_formEnabled = enabled;
    sync();
}

// Must run after each change of the form state, the busy flag or the providers. The row reacts
// only while the form is idle and no outside page is open, and disappears when there are no
// providers.
void ExternalAuthButtons::sync()
{
    m_options->setOptionsEnabled(m_formEnabled && !m_busy);
    setVisible(!m_providers.isEmpty());
}

// Without a navigator the answer is false, so a link is not taken up by a form that stands outside
// the page stack.
bool ExternalAuthButtons::onTop() const
{
    Navigator *navigator = Navigator::of(this);
    QWidget *route = navigator ? navigator->routePageOf(this) : nullptr;
    return route && navigator->top() == route;
}

QCoro::Task<> ExternalAuthButtons::afterFirstFrame(QPointer<ExternalAuthButtons> self)
{
    if (!self)
        co_return;
    SignInSession &session = self->m_session;
    auto asking = session.externalSignInCapabilities();
    const Json answer = co_await std::move(asking);
    if (!self)
        co_return;
    QStringList providers;
    // A missing or non-array "providers" leaves the list empty, which hides the row instead of
    // raising an error.
    if (const Json *list = field(answer, "providers"); list && list->is_array())
        for (const Json &item : *list)
            providers.append(textForm(item));
    self->m_providers = providers;
    self->m_options->setProviders(providers);
    self->sync();
    SignInWindow *window = SignInWindow::of(self);
    if (!window)
        co_return;
    window->listenToAppLinks(self, [self](const QUrl &link) {
        if (self)
            spawnDetached(self->receive(link));
    });
    // The link the program started with goes through the same checks as a later one, and only
    // after the provider answer has arrived.
    if (std::optional<QUrl> initial = window->initialLink())
        spawnDetached(self->receive(*initial));
}

QCoro::Task<> ExternalAuthButtons::receive(QUrl link)
{
    QPointer<ExternalAuthButtons> self(this);
    const std::optional<QString> provider = externalAuthProviderFromCallback(link);
    if (!provider || m_busy || !onTop())
        co_return;
    SignInSession &session = m_session;
    auto reading = session.externalAuthPendingRecord(*provider);
    const std::optional<Json> record = co_await std::move(reading);
    // The checks are repeated because a click, a new page or deletion may have come during the
    // read. The link must also match the stored pending record, otherwise it is dropped silently.
    if (!self || self->m_busy || !self->onTop() || !record || !isExternalAuthCallback(*record, *provider, link))
        co_return;
    auto opening = open(self, *provider, link, std::nullopt);
    co_await std::move(opening);
}

QCoro::Task<> ExternalAuthButtons::open(QPointer<ExternalAuthButtons> self, QString provider,
                                        std::optional<QUrl> callback, std::optional<QString> source)
{
    if (!self || self->m_busy || !self->m_formEnabled)
        co_return;
    // Set before the page is pushed, so a second click or link cannot open another one. While it
    // is set receive() ignores links, which leaves them to the open page and its own subscription.
    self->m_busy = true;
    self->sync();
    auto *page = new ExternalAuthScreen(self->m_session, ExternalAuthScreen::Options{.provider = provider,
                                                                                     .source = source,
                                                                                     .callback = callback,
                                                                                     .addingAccount = self->m_addingAccount});
    auto waiting = pushAndWait(self, page, QStringLiteral("ExternalAuthScreen"));
    co_await std::move(waiting);
    // The form may have been removed together with the page, for example after a sign-in, so the
    // flag is reset only if the widget still exists.
    if (self) {
        self->m_busy = false;
        self->sync();
    }
}

} // namespace velmina
