/*
 * Draws the card with the app's version, its update status and the ways to the site, the official
 * versions and the support chat. The card checks for an update as soon as it is built; the answer
 * is kept in m_answer and decides whether the update row and its button open the update page or
 * check again. The coroutines set their busy flag, call sync() to bring the widgets in line, and
 * do so again after the wait if the card still exists. The work itself comes from the functions in
 * m_deps, and the code copes with those that are not set.
 */
#include "ui/settings/about_app_summary.h"

#include "config/media_urls.h"
#include "l10n/tr.h"
#include "services/open_link.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "theme/velmina_theme.h"
#include "ui/layout/overlay_host.h"
#include "ui/layout/screen_utils.h"
#include "ui/settings/settings_rows.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtGui/QIcon>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

// The literals are read as UTF-8 before they are looked up, since they hold Cyrillic text.
QString trText(const char *russian) { return l10n::tr(QString::fromUtf8(russian)); }

// One action of the card: icon, title, subtitle and a forward arrow, the
// whole row tappable while enabled.
class AboutActionRow final : public QWidget {
public:
    // The caller makes the subtitle label and may keep it, which is how the update row's status
    // text can change later. The row has no setter of its own.
    AboutActionRow(const QString &name, VelminaIcon glyph, const QString &title, QLabel *subtitle, bool arrow,
                   std::function<void()> onTap)
        : m_onTap(std::move(onTap))
    {
        setObjectName(name);
        setMinimumHeight(56);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(title);
        auto *box = new QHBoxLayout(this);
        box->setContentsMargins(12, 8, 12, 8);
        box->setSpacing(12);
        box->addWidget(new SemanticSettingsIcon({.icon = glyph, .label = title}));
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(settingsLabel(title, 15, 500, false));
        subtitle->setWordWrap(true);
        texts->addWidget(subtitle);
        box->addLayout(texts, 1);
        if (arrow) {
            // The forward glyph has no artwork in the icon set: its character.
            QLabel *forward = settingsLabel(QStringLiteral("›"), 22, 400, true);
            forward->setObjectName(QStringLiteral("about-forward"));
            box->addWidget(forward);
        }
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Letting go outside the row cancels the tap. The enabled state needs no test, because Qt
        // sends no mouse events to a disabled widget.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
};

QLabel *subtitleLabel(const QString &text)
{
    return settingsLabel(text, 13, 400, true, true);
}

} // namespace

QString aboutUpdateStatus(const AppUpdateInfo &info)
{
    // The build numbers decide, not the version texts, and they come before the source. With build
    // 120 installed and 123 the latest, the update is announced even from cached data. With 123
    // and 123 the source picks the text.
    if (info.currentBuild < info.latestBuild)
        return l10n::trFormat(QStringLiteral("Доступна версия {0} ({1})"), {info.latestVersion, info.latestBuild});
    switch (info.source) {
    case AppUpdateSource::remote:
        return trText("Установлена актуальная версия");
    case AppUpdateSource::cache:
        return trText("Нет связи · показаны последние данные проверки");
    case AppUpdateSource::local:
        break;
    }
    return trText("Нет связи с сервером · повторим автоматически");
}

bool aboutUpdateOffered(const std::optional<AppUpdateInfo> &info)
{
    // The same comparison as in the status text, so the button's word and the status agree on one
    // answer. Before the first answer there is nothing to offer.
    return info && info->currentBuild < info->latestBuild;
}

AboutAppSummary::AboutAppSummary(Deps deps, QWidget *parent)
    : QWidget(parent)
    , m_deps(std::move(deps))
    , m_status(trText("Автоматическая проверка включена"))
{
    setObjectName(QStringLiteral("about-app-summary"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 16, 12, 12);
    column->setSpacing(4);

    auto *head = new QHBoxLayout;
    head->setContentsMargins(4, 0, 4, 8);
    head->setSpacing(12);
    auto *icon = new QLabel;
    icon->setObjectName(QStringLiteral("about-icon"));
    icon->setPixmap(QIcon(QStringLiteral(":/velmina/images/tray_icon.svg")).pixmap(36, 36));
    icon->setFixedSize(36, 36);
    head->addWidget(icon, 0, Qt::AlignTop);
    auto *names = new QVBoxLayout;
    names->setSpacing(2);
    QLabel *name = plainLabel(QStringLiteral("Velmina"));
    applyTextStyle(name, [](const QWidget *w) {
        TextStyle style = themeOf(w).textTheme.bodyMedium.withSize(22).withColor(VelminaColors::of(w).textMain);
        style.families = familiesWithEmoji(displayFontFamilyOf(w));
        return style;
    });
    names->addWidget(name);
    // The version and the build are fixed when the app is built.
    m_version = subtitleLabel(trText("Определение версии…"));
    m_version->setObjectName(QStringLiteral("about-version"));
    // An empty version replaces the whole line, build included.
    if (!m_deps.version.isEmpty())
        m_version->setText(l10n::trFormat(QStringLiteral("Velmina для Windows · версия {0} ({1})"), {m_deps.version, m_deps.build}));
    else
        m_version->setText(trText("Версия недоступна"));
    names->addWidget(m_version);
    head->addLayout(names, 1);
    column->addLayout(head);

    // Kept as a member because sync() rewrites its text.
    m_statusLabel = subtitleLabel(m_status);
    m_statusLabel->setObjectName(QStringLiteral("about-update-status"));
    auto *update = new AboutActionRow(
        QStringLiteral("about-update"), hugeIcon(0xF4E2),
        trText("Обновление приложения"), m_statusLabel, false, [this] { spawnDetached(updateOrCheck()); });
    m_updateRow = update;
    column->addWidget(update);
    m_button = new VelminaFilledButton(trText("Проверить"), [this] { spawnDetached(updateOrCheck()); });
    m_button->setObjectName(QStringLiteral("about-update-button"));
    auto *buttonBox = new QHBoxLayout;
    buttonBox->setContentsMargins(12, 0, 12, 8);
    buttonBox->addWidget(m_button, 1);
    column->addLayout(buttonBox);

    column->addWidget(new AboutActionRow(
        QStringLiteral("about-site"), iconly(0xE937), trText("Сайт"),
        subtitleLabel(trText("Официальный сайт Velmina")), true,
        [this] { openSite(siteUri(QStringLiteral("/")), std::nullopt); }));
    column->addWidget(new AboutActionRow(
        QStringLiteral("about-apps"), iconly(0xE929),
        trText("Приложения"), subtitleLabel(trText("Официальные версии Velmina")), true,
        [this] { openSite(AppUpdateService::officialUpdatePage(), std::nullopt); }));
    auto *support = new AboutActionRow(
        QStringLiteral("about-support"), hugeIcon(0xF504),
        trText("Поддержка"), subtitleLabel(trText("Открыть чат внутри приложения")), true,
        [this] { spawnDetached(openSupport()); });
    m_supportRow = support;
    column->addWidget(support);
    // Comes after all the widgets are made: sync() uses the status label, the button and both
    // rows, and check() calls it in turn.
    sync();
    spawnDetached(check());
}

QString AboutAppSummary::versionLine() const { return m_version->text(); }

QString AboutAppSummary::statusLine() const { return m_status; }

QAbstractButton *AboutAppSummary::updateButton() const { return m_button; }

// The one place that carries the flags, the status and the answer over to the widgets. A method
// that changes any of them calls this afterwards.
void AboutAppSummary::sync()
{
    m_statusLabel->setText(m_status);
    m_updateRow->setEnabled(!m_checking);
    m_button->setEnabled(!m_checking);
    // The word follows the last answer, so it becomes "update" only when a newer build is known.
    m_button->setText(m_checking ? QStringLiteral("…")
                                 : (aboutUpdateOffered(m_answer) ? trText("Обновить") : trText("Проверить")));
    m_supportRow->setEnabled(!m_openingSupport);
}

QCoro::Task<> AboutAppSummary::check()
{
    // The row and the button can both ask, and a check already under way serves for both.
    if (m_checking)
        co_return;
    m_checking = true;
    // Counts the checks that really began, not the calls turned away above.
    ++m_checksStarted;
    m_status = trText("Проверяем обновление…");
    sync();
    // The card may be deleted during the wait. Past it, members are touched only once this pointer
    // has been tested.
    QPointer<AboutAppSummary> self(this);
    std::optional<AppUpdateInfo> answer;
    // Without a check function the attempt counts as failed from the start and ends with the same
    // text as a lost connection.
    bool failed = !m_deps.checkUpdate;
    if (m_deps.checkUpdate) {
        try {
            // Named before it is awaited: g++ 12 destroys a temporary of a
            // co_await expression twice, and the answer's address went with it.
            auto checking = m_deps.checkUpdate();
            answer = co_await std::move(checking);
        } catch (...) {
            failed = true;
        }
    }
    if (!self)
        co_return;
    if (answer) {
        // Replaced only by a new answer. After a failed check an update found earlier is still
        // offered, although the status speaks of the connection.
        m_answer = answer;
        m_status = aboutUpdateStatus(*answer);
    } else if (failed) {
        m_status = trText("Нет связи с сервером · повторим автоматически");
    }
    m_checking = false;
    sync();
}

QCoro::Task<> AboutAppSummary::updateOrCheck()
{
    if (m_checking)
        co_return;
    // With no newer build known this only checks. If the check finds one, the button changes and
    // the page opens at the next tap. Nothing of the card is used after the wait, so no guard is
    // needed here.
    if (!aboutUpdateOffered(m_answer)) {
        co_await check();
        co_return;
    }
    // m_answer is certain to hold a value here, since aboutUpdateOffered() is false without one.
    openSite(m_answer->updatePage, trText("Не удалось открыть страницу обновления"));
}

QCoro::Task<> AboutAppSummary::openSupport()
{
    // A second tap while the chat is opening is ignored, as is any tap if there is no function to
    // open it.
    if (m_openingSupport || !m_deps.openSupportChat)
        co_return;
    m_openingSupport = true;
    sync();
    QPointer<AboutAppSummary> self(this);
    std::optional<QString> chatId;
    try {
        auto opening = m_deps.openSupportChat();
        const OpenChatResult result = co_await std::move(opening);
        if (!self)
            co_return;
        // An answer without a chat id is treated as a failure even when it names no error, and a
        // general text is shown then.
        if (result.error || !result.chatId)
            snack(result.error.value_or(trText("Чат поддержки недоступен")));
        else
            chatId = result.chatId;
        // The flag stays set until openChat has finished as well, so the support row is disabled
        // for that time too.
        if (chatId && m_deps.openChat) {
            auto shown = m_deps.openChat(*chatId);
            co_await std::move(shown);
        }
    } catch (const WaitCancelled &) {
        // The account changed or the app is closing: nothing to say.
    } catch (...) {
        if (self)
            snack(trText("Не удалось открыть поддержку. Попробуйте ещё раз."));
    }
    if (!self)
        co_return;
    // Reached after success, an error and a cancelled wait, so the row can be used again in each
    // case.
    m_openingSupport = false;
    sync();
}

void AboutAppSummary::openSite(const QUrl &url, const std::optional<QString> &errorText)
{
    DesktopUrlLauncher desktop;
    // A launcher handed in through m_deps comes first; otherwise the desktop one made here opens
    // the link.
    UrlLauncher &launcher = m_deps.launcher ? *m_deps.launcher : desktop;
    const QPointer<AboutAppSummary> self(this);
    // The error callback holds the card by a QPointer, so a failure reported after the card has
    // gone shows nothing.
    openLink(LinkContext{.launcher = launcher,
                         .showError =
                             [self](const QString &text) {
                                 if (self)
                                     self->snack(text);
                             }},
             url, errorText);
}

void AboutAppSummary::snack(const QString &text)
{
    // Without an overlay host around the card the message is dropped.
    if (OverlayHost *host = OverlayHost::of(this))
        host->replaceSnack(text);
}

void AboutAppSummary::paintEvent(QPaintEvent *)
{
    const VelminaColors &colors = VelminaColors::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(colors.border);
    p.setBrush(colors.surface);
    // Moving the edges in by half a pixel puts the one-pixel border on whole pixels and keeps its
    // outer half from being cut off.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
}

} // namespace velmina
