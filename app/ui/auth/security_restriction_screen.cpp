/*
 * Turns a restriction map into display texts and shows them on one page with a support button and
 * a sign-out button. restrictionTexts() does the conversion without touching a widget, and
 * refresh() copies its result into the labels, first from the constructor and then on each change
 * the session reports. The labels must exist before the first refresh(), which uses them
 * unchecked. Opening support runs as a detached coroutine that watches the screen through a
 * QPointer and uses m_opening to keep a second request out.
 */
#include "ui/auth/security_restriction_screen.h"

#include "l10n/app_lang.h"
#include "l10n/tr.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "ui/auth/outlined_button.h"
#include "ui/auth/sign_in_session.h"
#include "ui/layout/navigator.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/quiet_settings_card.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QDateTime>
#include <QtCore/QLocale>
#include <QtGui/QPainter>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace velmina {

namespace {

constexpr qint64 kRemainingCap = 31'536'000; // 365 days

// Starts from the theme's bodyMedium, so whatever is not overridden here still follows the theme.
TextStyle restrictionText(const QWidget *w, double size, double lineHeight, QColor color, int weight = 400)
{
    TextStyle style = themeOf(w).textTheme.bodyMedium;
    style.size = size;
    style.weight = weight;
    style.lineHeight = lineHeight;
    style.color = color;
    return style;
}

// A missing key, a value that is not a string and a string of blanks all come back empty, so
// callers need just isEmpty() to choose their default.
QString trimmedText(const Json &restriction, const char *key)
{
    const Json *value = field(restriction, key);
    return value && value->is_string() ? QString::fromStdString(value->get<std::string>()).trimmed() : QString();
}

// Text that neither ISO form accepts counts as no end at all, so the notice falls back to its
// "temporary" wording instead of showing a broken date.
std::optional<QDateTime> restrictionEnd(const Json &restriction)
{
    const Json *value = field(restriction, "expiresAt");
    if (!value || !value->is_string())
        return std::nullopt;
    const QString text = QString::fromStdString(value->get<std::string>()).trimmed();
    QDateTime end = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!end.isValid())
        end = QDateTime::fromString(text, Qt::ISODate);
    return end.isValid() ? std::optional(end) : std::nullopt;
}

bool levelIsPermanent(const Json &restriction)
{
    const Json *level = field(restriction, "level");
    if (!level)
        return false;
    if (level->is_number_integer())
        return level->get<qint64>() == 13;
    if (level->is_number_float()) {
        const double value = level->get<double>();
        return std::isfinite(value) && std::trunc(value) == 13;
    }
    if (level->is_string()) {
        bool ok = false;
        const int value = QString::fromStdString(level->get<std::string>()).trimmed().toInt(&ok);
        return ok && value == 13;
    }
    return false;
}

// One card of the notice: a glyph beside a caption over its value.
QWidget *infoCard(const VelminaIcon &icon, const QString &caption, QLabel *value)
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(14);
    auto *glyph = new QLabel;
    // The icon is captured by copy because the callback can run after infoCard() has returned,
    // when the reference parameter may be gone. Rendering at the widget's pixel ratio keeps the
    // glyph sharp on dense displays.
    whenThemed(glyph, [icon](QWidget *w) {
        static_cast<QLabel *>(w)->setPixmap(
            VelminaIcons::pixmap(icon, 22, VelminaColors::of(w).textSec, w->devicePixelRatioF()));
    });
    line->addWidget(glyph, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto *head = plainLabel(caption);
    applyTextStyle(head, [](const QWidget *w) { return restrictionText(w, 14, 1.4, VelminaColors::of(w).textSec); });
    texts->addWidget(head);
    value->setWordWrap(true);
    applyTextStyle(value, [](const QWidget *w) { return restrictionText(w, 16, 1.4, VelminaColors::of(w).textMain, 500); });
    texts->addWidget(value);
    // Adding the nested layout also makes row the parent of the caption and the value label, so
    // the card's widget tree owns them. The stretch of 1 gives the texts the width the glyph
    // leaves.
    line->addLayout(texts, 1);
    return new QuietSettingsCard(row, {18, 16, 18, 16});
}

// The page behind the notice, in the body colour.
class RestrictionBackground : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The colour is looked up at each paint, so a repaint after a theme change is enough to
        // update it.
        p.fillRect(rect(), VelminaColors::of(this).bgBody);
    }
};

} // namespace

QString formatRestrictionRemaining(Duration remaining)
{
    // The cast drops fractions, so 59.9 s counts as 59, and a negative time left is clamped to
    // zero and reads "00:00".
    const qint64 seconds = std::clamp<qint64>(std::chrono::duration_cast<std::chrono::seconds>(remaining).count(), 0,
                                              kRemainingCap);
    const qint64 h = seconds / 3600;
    const qint64 m = (seconds % 3600) / 60;
    const qint64 s = seconds % 60;
    // Pads to at least two digits but never cuts: 65 s gives "01:05", 3725 s gives "01:02:05", and
    // the cap gives "8760:00:00".
    const auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    if (h < 1)
        return two(m) + QLatin1Char(':') + two(s);
    return two(h) + QLatin1Char(':') + two(m) + QLatin1Char(':') + two(s);
}

// Non-blank title, description and reason texts in the map win over the localised defaults.
// languageCode picks just the locale of the date; the other defaults go through l10n::tr().
RestrictionTexts restrictionTexts(const Json &restriction, Duration remaining, const QString &languageCode)
{
    RestrictionTexts texts;
    const std::optional<QDateTime> end = restrictionEnd(restriction);
    // Either sign is enough: the permanent level, or an end such as 9999-12-31 that stands for "no
    // end". The flag then overrides both the date and the countdown below.
    texts.permanent = levelIsPermanent(restriction) || (end && end->date().year() >= 9999);
    // Affects only the default reason; a reason given in the map is shown whatever the source.
    const bool administrative = readText(restriction, {"restrictionType"}) == QLatin1String("administrative")
                                || readText(restriction, {"source"}) == QLatin1String("administration");
    const Json *support = field(restriction, "supportAllowed");
    // Only an explicit boolean false refuses support. A missing key, null or the string "false"
    // leaves it allowed.
    texts.supportAllowed = !(support && support->is_boolean() && !support->get<bool>());

    const QString title = trimmedText(restriction, "title");
    texts.title = !title.isEmpty() ? title
                  : texts.permanent ? l10n::tr(QStringLiteral("Аккаунт заблокирован"))
                                    : l10n::tr(QStringLiteral("Аккаунт временно\nзаблокирован"));
    const QString description = trimmedText(restriction, "description");
    texts.description = !description.isEmpty()
                            ? description
                            : l10n::tr(QStringLiteral("Система безопасности обнаружила аномальную активность с вашего "
                                                      "аккаунта. В целях защиты пользователей доступ к Velmina "
                                                      "временно ограничен."));
    const QString reason = trimmedText(restriction, "reason");
    texts.reason = l10n::trFormat(
        QStringLiteral("Причина: {0}"),
        {!reason.isEmpty()    ? reason
         : administrative     ? l10n::tr(QStringLiteral("Иное нарушение"))
                              : l10n::tr(QStringLiteral("подозрение на массовую или автоматизированную отправку сообщений"))});
    // Permanence is tested first so that a year 9999 end is never formatted as a date. Otherwise
    // the end is shown in local time: 18:30 UTC on 5 March reads "5 March, 21:30" in English on a
    // machine at UTC+3.
    if (texts.permanent)
        texts.until = l10n::tr(QStringLiteral("Навсегда"));
    else if (!end)
        texts.until = l10n::tr(QStringLiteral("Временно"));
    else
        texts.until = QLocale(languageCode == QLatin1String("en") ? QStringLiteral("en_US") : QStringLiteral("ru_RU"))
                          .toString(end->toLocalTime(), QStringLiteral("d MMMM, HH:mm"));
    // The countdown comes from the caller and not from the parsed end, so it still works when the
    // map has no usable date.
    texts.remaining = texts.permanent ? l10n::tr(QStringLiteral("Без срока")) : formatRestrictionRemaining(remaining);
    return texts;
}

// Builds the widget tree once; later updates change only texts and visibility. The session is kept
// by reference and must outlive the screen, and chatPage may be empty, which the support action
// checks.
SecurityRestrictionScreen::SecurityRestrictionScreen(SignInSession &session, ChatPage chatPage, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_chatPage(std::move(chatPage))
{
    setObjectName(QStringLiteral("SecurityRestrictionScreen"));
    auto *column = new QWidget;
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto *glyph = new QLabel;
    glyph->setAlignment(Qt::AlignCenter);
    whenThemed(glyph, [](QWidget *w) {
        static_cast<QLabel *>(w)->setPixmap(
            VelminaIcons::pixmap(iconly(0xE94F), 32, VelminaColors::of(w).accent, w->devicePixelRatioF()));
    });
    layout->addWidget(glyph);
    layout->addSpacing(20);
    m_title = centredLabel(QString(), [](const QWidget *w) { return displayTitleStyle(w, VelminaColors::of(w).textMain); });
    m_title->setObjectName(QStringLiteral("RestrictionTitle"));
    layout->addWidget(m_title);
    layout->addSpacing(20);
    m_description = centredLabel(QString(), [](const QWidget *w) {
        return restrictionText(w, 16, 1.48, VelminaColors::of(w).textSec);
    });
    layout->addWidget(m_description);
    layout->addSpacing(14);
    m_reason = centredLabel(QString(), [](const QWidget *w) {
        return restrictionText(w, 14, 1.4, VelminaColors::of(w).textMain);
    });
    layout->addWidget(m_reason);
    layout->addSpacing(26);
    m_until = plainLabel(QString());
    m_until->setObjectName(QStringLiteral("RestrictionUntil"));
    layout->addWidget(infoCard(iconly(0xE956), l10n::tr(QStringLiteral("Блокировка до")), m_until));
    layout->addSpacing(8);
    m_remaining = plainLabel(QString());
    m_remaining->setObjectName(QStringLiteral("RestrictionRemaining"));
    layout->addWidget(infoCard(hugeIcon(0xF41F), l10n::tr(QStringLiteral("Осталось")), m_remaining));
    layout->addSpacing(20);

    auto *support = new VelminaFilledButton(l10n::tr(QStringLiteral("Написать в поддержку")),
                                            [this] { spawnDetached(openSupport()); }, hugeIcon(0xF413));
    support->setMetrics({.minHeight = 52, .iconSize = 22, .horizontalPadding = 24});
    support->setObjectName(QStringLiteral("RestrictionSupportButton"));
    m_support = support;
    layout->addWidget(support);
    // Shares its place with the support button: refresh() shows exactly one of the two.
    m_refused = centredLabel(l10n::tr(QStringLiteral("Доступ к службе поддержки ограничен.")), [](const QWidget *w) {
        return restrictionText(w, 14, 0, VelminaColors::of(w).textSec);
    });
    m_refused->setObjectName(QStringLiteral("RestrictionSupportRefused"));
    layout->addWidget(m_refused);
    layout->addSpacing(10);
    auto *logout = new OutlinedPillButton(l10n::tr(QStringLiteral("Выйти из аккаунта")), iconly(0xE93B),
                                          {.foreground = [](const VelminaColors &c) { return c.textMain; },
                                           .outline = [](const VelminaColors &c) { return c.border; },
                                           .fill = [](const VelminaColors &c) { return c.raised(); },
                                           .minHeight = 52,
                                           .iconSize = 22});
    logout->setObjectName(QStringLiteral("RestrictionLogoutButton"));
    // With this as the context object, Qt drops the connection when the screen is destroyed.
    connect(logout, &QAbstractButton::clicked, this, [this] { spawnDetached(m_session.logout()); });
    m_logout = logout;
    layout->addWidget(logout);

    auto *background = new RestrictionBackground;
    auto *outer = new QVBoxLayout(background);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new VelminaStatusLayout(column, 520, {24, 28, 24, 24}));
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(background);

    // The time left follows the state's one-second restriction ticks.
    session.watch(this, [this] { refresh(); });
    // The labels are still empty here, and a watch reports later changes only, so the first fill
    // has to be explicit.
    refresh();
}

void SecurityRestrictionScreen::refresh()
{
    // Without a restriction an empty object is used, which yields the default temporary texts, so
    // the labels stay valid if a change arrives after the restriction is gone.
    m_texts = restrictionTexts(m_session.accountRestriction().value_or(Json::object()),
                               m_session.restrictionRemaining(), AppLang::code());
    m_title->setText(m_texts.title);
    m_description->setText(m_texts.description);
    m_reason->setText(m_texts.reason);
    m_until->setText(m_texts.until);
    m_remaining->setText(m_texts.remaining);
    m_support->setVisible(m_texts.supportAllowed);
    m_refused->setVisible(!m_texts.supportAllowed);
}

// Not a coroutine itself: it hands a guarded pointer to the static one, so no coroutine frame
// depends on a raw this.
QCoro::Task<> SecurityRestrictionScreen::openSupport()
{
    return runOpenSupport(QPointer<SecurityRestrictionScreen>(this));
}

QCoro::Task<> SecurityRestrictionScreen::runOpenSupport(QPointer<SecurityRestrictionScreen> self)
{
    // A second click while the request is pending ends here, so one screen has at most one support
    // request under way.
    if (!self || self->m_opening)
        co_return;
    self->m_opening = true;
    auto call = self->m_session.openSupportChat();
    SignInSession::SupportChat result;
    try {
        result = co_await std::move(call);
    } catch (const WaitCancelled &) {
        // Signed out or switched meanwhile: the button is free again, nothing is said.
        if (self)
            self->m_opening = false;
        // Passed on so that whoever awaits the task still sees the cancellation.
        throw;
    }
    // The screen may have been destroyed during the wait, so the pointer is tested again before
    // any member is used.
    if (!self)
        co_return;
    // Cleared before the page is pushed: the flag covers the request, not the time the chat stays
    // open.
    self->m_opening = false;
    const QString chatId = result.chatId.value_or(QString());
    Navigator *navigator = Navigator::of(self);
    // A chat id alone is not enough. With no navigator, no page builder or a null page, control
    // falls through to the snack below.
    if (!chatId.isEmpty() && navigator && self->m_chatPage) {
        QWidget *page = self->m_chatPage(chatId, l10n::tr(QStringLiteral("Поддержка Velmina")));
        if (page) {
            auto pushing = navigator->push(page, QStringLiteral("ChatDetailScreen"));
            // The screen may be gone after this wait, so self is not used again and the coroutine
            // ends without reaching the snack.
            co_await std::move(pushing);
            co_return;
        }
    }
    if (OverlayHost *overlays = OverlayHost::of(self)) {
        const QString error = result.error.value_or(QString());
        // The error is shown only when no chat id came. An id that could not be opened gets the
        // general "temporarily unavailable" text, even if an error came with it.
        overlays->showSnack(chatId.isEmpty() && !error.isEmpty() ? error
                                                                 : l10n::tr(QStringLiteral("Поддержка временно недоступна")));
    }
}

} // namespace velmina
