/*
 * Shows and edits the privacy part of the posts settings. PostsSettingsRecord holds the record,
 * loads and saves it and owns the switches, while this page adds the visibility lists, the
 * internet hint and the consent button. Each load also fetches the legal state, which decides
 * whether the internet switch may be used. After that applyRest brings the controls it covers in
 * line with the record, the legal state and the saving flag, and a choice made in a list goes back
 * into the record through edit.
 */
#include "ui/posts/posts_privacy_screen.h"

#include "l10n/tr.h"
#include "services/posts/posts_legal.h"
#include "services/posts/posts_values.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "ui/posts/post_glyphs.h"
#include "ui/posts/posts_design.h"
#include "ui/posts/posts_form_page.h"
#include "ui/posts/posts_internet_consent_screen.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/velmina_switch.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QPointer>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

// The value assumed when the record has no string under a visibility key, and the first entry of
// each list.
const QString kEveryone = QStringLiteral("everyone");

// One visibility list. The key names the setting in the record, the entry in m_choices and the end
// of the box's object name, so the three stay in step. The title is the source text given to
// l10n::tr. withFollowers says whether "followers" is offered between "everyone" and "nobody".
struct VisibilityChoice {
    const char *key;
    const char *title;
    bool withFollowers;
};
// Both buildForm and applyRest walk this table, so a new row gets its box and its values without
// further code. The rows appear on the page in this order.
const VisibilityChoice kVisibilityChoices[] = {
    {"followersVisibility", "Кто видит подписчиков", true},
    {"followingVisibility", "Кто видит подписки", true},
    {"reactionsVisibility", "Кто видит список реакций", false},
};

// The label of a visibility value; a value of no known kind shows as sent.
QString visibilityLabel(const QString &value)
{
    if (value == QLatin1String("everyone"))
        return l10n::tr(QStringLiteral("Все"));
    if (value == QLatin1String("followers"))
        return l10n::tr(QStringLiteral("Мои подписчики"));
    if (value == QLatin1String("nobody"))
        return l10n::tr(QStringLiteral("Только я"));
    return value;
}

// The colour comes as a function and not as a value, so it is looked up for the label itself each
// time the theming callback runs. Plain text format keeps a text with angle brackets from being
// read as markup.
QLabel *privacyLabel(const QString &text, int pixelSize, bool bold, QColor (*colour)(const QWidget *))
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    if (bold)
        font.setWeight(QFont::DemiBold);
    label->setFont(font);
    whenThemed(label, [colour](QWidget *widget) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::WindowText, colour(widget));
        widget->setPalette(palette);
    });
    return label;
}

QColor privacyMain(const QWidget *widget) { return VelminaColors::of(widget).textMain; }
QColor privacySecondary(const QWidget *widget) { return VelminaColors::of(widget).textSec; }
QColor privacyDanger(const QWidget *widget) { return VelminaColors::of(widget).danger(); }

} // namespace

PostsPrivacyScreen::PostsPrivacyScreen(const PostsApi &api, UrlLauncher *launcher, QWidget *parent)
    : NavigatorPage(parent)
    , m_api(api)
    , m_launcher(launcher)
{
    setObjectName(QStringLiteral("PostsPrivacyScreen"));
    // The record must exist before buildForm, which asks it for the switches. One path is loaded
    // alongside the settings, so the first answer is the legal state.
    m_record = new PostsSettingsRecord(this, api,
                                       {.alongside = {postsLegalPath(QStringLiteral("state"))},
                                        .loaded = [this](const std::vector<Json> &answers) { m_legal = answers.front(); },
                                        .applyRest = [this] { applyRest(); }});
    // Built in a statement of its own because it also sets m_errorLabel, which attach takes. As
    // arguments of one call the two could be evaluated in either order, and the label could still
    // be null.
    QWidget *form = buildForm();
    m_record->attach(l10n::tr(QStringLiteral("Приватность постов")), QStringLiteral("posts-privacy"), form, m_errorLabel);
}

// Fills m_choices, m_internetHint, m_consent and m_errorLabel as it goes. applyRest uses the first
// two without a check, so it must not run before this has finished.
QWidget *PostsPrivacyScreen::buildForm()
{
    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("PostsPrivacyForm"));
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(12);

    // The subtitle is made by the caller, so the internet row can keep its label as m_internetHint
    // and change the text later. The switch itself comes from the record, which is how switchFor
    // finds it by the same key.
    const auto addSwitch = [this](PostsPanel *panel, const QString &key, const QString &title, QLabel *subtitle) {
        auto *line = new QWidget;
        auto *row = new QHBoxLayout(line);
        row->setContentsMargins(0, 4, 0, 4);
        row->setSpacing(12);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(privacyLabel(title, 15, true, privacyMain));
        texts->addWidget(subtitle);
        row->addLayout(texts, 1);
        VelminaSwitch *control = m_record->addSwitch(key, title, line);
        control->setObjectName(QStringLiteral("posts-privacy-") + key);
        row->addWidget(control);
        panel->addChild(line);
    };

    auto *profile = new PostsPanel(l10n::tr(QStringLiteral("Профиль и связи")), std::nullopt, PostSymbol::user, form);
    addSwitch(profile, QStringLiteral("privateAccount"), l10n::tr(QStringLiteral("Закрытый профиль")),
              privacyLabel(l10n::tr(QStringLiteral("Новые подписчики — после вашего одобрения")), 13, false, privacySecondary));
    for (const VisibilityChoice &choice : kVisibilityChoices) {
        const QString key = QString::fromLatin1(choice.key);
        auto *line = new QWidget;
        auto *rows = new QVBoxLayout(line);
        rows->setContentsMargins(0, 4, 0, 4);
        rows->setSpacing(6);
        const QString title = l10n::tr(QString::fromUtf8(choice.title));
        rows->addWidget(privacyLabel(title, 15, true, privacyMain));
        auto *box = new QComboBox(line);
        box->setObjectName(QStringLiteral("posts-privacy-") + key);
        box->setAccessibleName(title);
        styleChoiceBox(box, this);
        // The activated signal comes from a person's pick and not from setCurrentIndex, so
        // refilling the box never edits the record here. The item's data is sent, not its label:
        // picking "Мои подписчики" stores "followers".
        connect(box, &QComboBox::activated, this, [this, box, key](int index) {
            if (index >= 0)
                m_record->edit(key, box->itemData(index).toString().toStdString());
        });
        rows->addWidget(box);
        m_choices[key] = box;
        profile->addChild(line);
    }
    column->addWidget(profile);

    auto *internet = new PostsPanel(l10n::tr(QStringLiteral("Доступ в интернете")), std::nullopt, PostSymbol::share, form);
    m_internetHint = privacyLabel(QString(), 13, false, privacySecondary);
    m_internetHint->setObjectName(QStringLiteral("posts-privacy-internet-hint"));
    addSwitch(internet, QStringLiteral("internetProfile"), l10n::tr(QStringLiteral("Профиль в интернете")), m_internetHint);
    m_consent = makePostsTextButton(l10n::tr(QStringLiteral("Разрешение и отзыв доступа")),
                                    [this] { spawnDetached(openConsent()); }, internet);
    m_consent->setObjectName(QStringLiteral("posts-privacy-consent"));
    internet->addChild(m_consent);
    column->addWidget(internet);

    QLabel *note = privacyLabel(l10n::tr(QStringLiteral("Эти же настройки доступны из приватности мессенджера. Аватар, описание и "
                                                        "день рождения используют общие настройки аккаунта.")),
                                13, false, privacySecondary);
    column->addWidget(note);
    m_errorLabel = privacyLabel(QString(), 14, false, privacyDanger);
    m_errorLabel->setObjectName(QStringLiteral("posts-privacy-error"));
    column->addWidget(m_errorLabel);
    column->addStretch(1);
    return form;
}

// Fails closed: no legal state, no "internet" object, an "active" that is not a boolean true, or
// categories without "profile" each give false. An active consent for other categories is
// therefore not enough. The type is tested before get<bool>, which would throw on another kind of
// value.
bool PostsPrivacyScreen::internetAllowed() const
{
    if (!m_legal)
        return false;
    const Json *internet = field(*m_legal, "internet");
    if (!internet || !internet->is_object())
        return false;
    const Json *active = field(*internet, "active");
    return active && active->is_boolean() && active->get<bool>()
           && postsLegalCategories(*internet).contains(QStringLiteral("profile"));
}

// Called back by the record. Before any settings are there it works on an empty object, so each
// list then shows "everyone". All controls touched here are disabled while a save runs.
void PostsPrivacyScreen::applyRest()
{
    const bool saving = m_record->saving();
    const Json record = m_record->settings().value_or(Json::object());
    const bool allowed = internetAllowed();
    // Just the enabled state changes. What the record holds for the switch is left alone, even
    // when the consent is missing.
    m_record->switchFor(QStringLiteral("internetProfile"))->setEnabled(!saving && allowed);
    m_internetHint->setText(
        allowed ? l10n::tr(QStringLiteral("Публичные посты открываются без входа, если вы отдельно разрешили это в редакторе"))
                : l10n::tr(QStringLiteral("Сначала отдельно разрешите публичный доступ")));
    for (const VisibilityChoice &choice : kVisibilityChoices) {
        QComboBox *box = m_choices.at(QString::fromLatin1(choice.key));
        // For followersVisibility the list is everyone, followers, nobody, and a stored "nobody"
        // selects index 2. For reactionsVisibility it is everyone, nobody; a stored "followers" is
        // then appended below and also selected at index 2.
        QStringList values{kEveryone};
        if (choice.withFollowers)
            values << QStringLiteral("followers");
        values << QStringLiteral("nobody");
        const Json *stored = field(record, choice.key);
        const QString current = stored && stored->is_string() ? QString::fromStdString(stored->get<std::string>()) : kEveryone;
        // A stored value this list does not offer stays shown (and is sent
        // back) until another is picked.
        if (!values.contains(current))
            values << current;
        // Clearing and refilling moves the current index several times. The blocker keeps those
        // steps from being announced, and it lasts until the end of this pass of the loop.
        const QSignalBlocker quiet(box);
        box->clear();
        for (const QString &value : values)
            box->addItem(visibilityLabel(value), value);
        // The index is always found, since a value missing from the list has been appended above.
        box->setCurrentIndex(static_cast<int>(values.indexOf(current)));
        box->setEnabled(!saving);
    }
}

void PostsPrivacyScreen::load()
{
    m_record->load();
}

QCoro::Task<> PostsPrivacyScreen::openConsent()
{
    // The person may leave this page while the consent page is open, so the pointer is tested
    // before the reload. The reload does not depend on the consent page's result, because access
    // may have been granted or withdrawn there.
    QPointer<PostsPrivacyScreen> self(this);
    auto open = openPostsInternetConsentScreen(this, m_api, m_launcher);
    (void)co_await std::move(open);
    if (self)
        self->load();
}

// Gives null for an unknown key, unlike the lookup in applyRest, which throws when a row of the
// table has no box.
QComboBox *PostsPrivacyScreen::choiceFor(const QString &key) const
{
    const auto found = m_choices.find(key);
    return found == m_choices.end() ? nullptr : found->second;
}

} // namespace velmina
