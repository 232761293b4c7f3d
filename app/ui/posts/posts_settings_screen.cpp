/*
 * Builds the posts settings page: panels of switches, links to other pages and interest chips, in
 * one form over a shared PostsSettingsRecord. The constructor makes the record, then the form,
 * then calls attach(), because the form's switches register with the record and attach() needs the
 * error label the form creates. Switch values live in the record, while chosen interests live in
 * m_interests and meet the record's data only when a load lands or a save body is built. The
 * record's apply() redraws the page and ends in applyRest() for the chips.
 */
#include "ui/posts/posts_settings_screen.h"

#include "l10n/tr.h"
#include "services/posts/posts_values.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "ui/glass/glass_app_bar.h"
#include "ui/posts/post_glyphs.h"
#include "ui/posts/posts_design.h"
#include "ui/posts/posts_form_page.h"
#include "ui/posts/posts_pages.h"
#include "ui/posts/posts_placeholders.h"
#include "ui/posts/posts_recommendation_notice.h"
#include "ui/widgets/settings_chips.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/velmina_switch.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QPointer>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>

namespace velmina {

namespace {

// The texts are untranslated UTF-8 literals that pass through l10n::tr when the row is built. key
// names the value in the settings record, so changing it changes what is read and saved.
struct SettingsSwitchRow {
    const char *key;
    const char *title;
    const char *subtitle;
    PostSymbol symbol;
};

const SettingsSwitchRow kPrivateAccount{"privateAccount", "Закрытый профиль", "Новых подписчиков одобряете вы", PostSymbol::user};
const SettingsSwitchRow kNotificationSwitches[] = {
    {"notifications", "В приложении", "Ответы, реакции и события ваших постов", PostSymbol::messageCircle},
    {"push", "Push-уведомления", "Когда приложение закрыто", PostSymbol::send},
    {"mentions", "Упоминания", "Когда вас отмечают в обсуждении", PostSymbol::user},
};

// Gives a colour as style sheet text, with channels of 0 to 255 and alpha as a fraction: opaque
// black becomes rgba(0,0,0,1).
QString settingsCss(const QColor &c)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

QLabel *postsSettingsLabel(const QString &text, int pixelSize, bool bold, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // Without this QLabel guesses the format, and a text that looks like HTML would be drawn as
    // markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    if (bold)
        font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

// A title over a subtitle, in the row's width.
QWidget *settingsTexts(const QString &title, const QString &subtitle, QWidget *parent)
{
    auto *box = new QWidget(parent);
    // Covers the labels inside too, so a click on the texts reaches the row button under them.
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    // In the text colour by a style sheet: inside a row button's sheet a
    // palette is not heeded.
    QLabel *above = postsSettingsLabel(title, 15, true, box);
    whenThemed(above, [](QWidget *widget) {
        widget->setStyleSheet(QStringLiteral("QLabel{color:%1;}").arg(settingsCss(VelminaColors::of(widget).textMain)));
    });
    column->addWidget(above);
    if (!subtitle.isEmpty()) {
        QLabel *below = postsSettingsLabel(subtitle, 13, false, box);
        whenThemed(below, [](QWidget *widget) {
            widget->setStyleSheet(QStringLiteral("QLabel{color:%1;}").arg(settingsCss(VelminaColors::of(widget).textSec)));
        });
        column->addWidget(below);
    }
    return box;
}

// A row button as tall as its wrapped texts need: a push button's own
// hints know nothing of its layout.
class SettingsRowButton : public QPushButton {
public:
    bool hasHeightForWidth() const override { return true; }
    // Never lower than 48 px: a layout needing 36 gives 48, one needing 70 gives 70. layout() is
    // used unchecked, so the button must have its layout before its size is asked.
    int heightForWidth(int width) const override { return std::max(48, layout()->totalHeightForWidth(width)); }
    QSize sizeHint() const override { return {layout()->totalSizeHint().width(), heightForWidth(width())}; }
    // A zero minimum width lets the row shrink and its texts wrap instead of holding the form
    // wide.
    QSize minimumSizeHint() const override { return {0, 48}; }
};

// A row that opens a page: an optional glyph in front, the texts, an
// optional glyph at the end.
QPushButton *settingsLinkRow(const QString &objectName, const QString &title, const QString &subtitle,
                     std::optional<PostSymbol> leading, std::optional<PostSymbol> trailing)
{
    QPushButton *row = new SettingsRowButton;
    row->setObjectName(objectName);
    row->setFlat(true);
    row->setCursor(Qt::PointingHandCursor);
    row->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;text-align:left;}"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    row->setSizePolicy(policy);
    // The button has no text of its own, only child labels, so a screen reader needs the title
    // here.
    row->setAccessibleName(title);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 8, 0, 8);
    line->setSpacing(12);
    if (leading) {
        auto *glyph = PostGlyph::inPrimary(*leading, 20, row);
        glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(glyph);
    }
    // Stretch 1 gives the texts the spare width and pushes the trailing glyph to the end.
    line->addWidget(settingsTexts(title, subtitle, row), 1);
    if (trailing) {
        auto *glyph = new PostGlyph(*trailing, 18, std::nullopt, false, row);
        glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
        line->addWidget(glyph);
    }
    return row;
}

// An interest: tinted with the primary colour at 0.14 and labelled in it
// while chosen, no check mark.
QPushButton *interestChip(const QString &title)
{
    auto *chip = new QPushButton(title);
    chip->setCheckable(true);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setAccessibleName(title);
    chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto restyle = [](QWidget *widget) {
        const PostsDesign::Chip look = PostsDesign::of(widget).chip;
        QFont font = widget->font();
        font.setPixelSize(static_cast<int>(look.labelSize));
        font.setWeight(static_cast<QFont::Weight>(look.labelWeight));
        widget->setFont(font);
        // Only this copy is made translucent; the checked label below uses the full selected
        // colour.
        QColor tint = look.selected;
        tint.setAlphaF(0.14);
        // The four single arg calls fill %1 to %4, and the last call fills %5 to %9 together. A
        // new placeholder has to keep that order, because arg replaces the lowest number left.
        // With a left padding of 12 the sides get 16 px.
        widget->setStyleSheet(
            QStringLiteral("QPushButton{border:1px solid %1;border-radius:%2px;padding:%3px %4px;background:%5;color:%6;}"
                           "QPushButton:checked{border-color:%7;background:%7;color:%8;}"
                           "QPushButton:disabled{color:%9;}")
                .arg(settingsCss(VelminaColors::of(widget).border))
                .arg(look.radius)
                .arg(look.padding.top())
                .arg(look.padding.left() + 4)
                .arg(settingsCss(look.background), settingsCss(look.label), settingsCss(tint), settingsCss(look.selected),
                     settingsCss(VelminaColors::of(widget).textSec)));
    };
    whenThemed(chip, restyle);
    return chip;
}

} // namespace

PostsSettingsScreen::PostsSettingsScreen(const PostsApi &api, std::vector<Json> categories, UrlLauncher *launcher,
                                         PostsDeps deps, QWidget *parent)
    : NavigatorPage(parent)
    , m_api(api)
    , m_categories(std::move(categories))
    , m_launcher(launcher)
    , m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("PostsSettingsScreen"));
    // The record's constructor only stores the hooks; they first run from attach(), when m_record
    // is already set. A landed load adds the ids that are missing and keeps the order: with c
    // chosen here and a, b loaded, the list becomes c, a, b.
    m_record = new PostsSettingsRecord(
        this, api,
        {.loaded =
             [this](const std::vector<Json> &) {
                 // Chosen here and not saved yet, they stay chosen.
                 for (const QString &id : readTextList(*m_record->settings(), {"interests"}))
                     if (!m_interests.contains(id))
                         m_interests.append(id);
             },
         .completeBody =
             [this](Json &body) {
                 // Written afresh from m_interests, replacing the array that was loaded. With
                 // nothing chosen an empty array is sent, not a missing key.
                 Json chosen = Json::array();
                 for (const QString &id : m_interests)
                     chosen.push_back(id.toStdString());
                 body["interests"] = chosen;
             },
         .applyRest = [this] { applyRest(); }});
    QWidget *form = buildForm();
    m_record->attach(l10n::tr(QStringLiteral("Настройки постов")), QStringLiteral("posts-settings"), form, m_errorLabel);
}

QWidget *PostsSettingsScreen::buildForm()
{
    auto *form = new QWidget;
    form->setObjectName(QStringLiteral("PostsSettingsForm"));
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(12);
    m_errorLabel = postsSettingsLabel(QString(), 14, false, form);
    m_errorLabel->setObjectName(QStringLiteral("posts-settings-error"));
    whenThemed(m_errorLabel, [](QWidget *widget) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::WindowText, VelminaColors::of(widget).danger());
        widget->setPalette(palette);
    });
    column->addWidget(m_errorLabel);

    // Used only while the form is built. The switch gets its value and its lock from the record's
    // apply(), so no signal is connected here.
    const auto addSwitch = [this](PostsPanel *panel, const SettingsSwitchRow &row) {
        auto *line = new QWidget;
        auto *layout = new QHBoxLayout(line);
        layout->setContentsMargins(0, 4, 0, 4);
        layout->setSpacing(12);
        layout->addWidget(PostGlyph::inPrimary(row.symbol, 20, line));
        const QString title = l10n::tr(QString::fromUtf8(row.title));
        layout->addWidget(settingsTexts(title, l10n::tr(QString::fromUtf8(row.subtitle)), line), 1);
        const QString key = QString::fromLatin1(row.key);
        layout->addWidget(m_record->addSwitch(key, title, line));
        panel->addChild(line);
    };

    auto *privacy = new PostsPanel(l10n::tr(QStringLiteral("Приватность")), std::nullopt, PostSymbol::lock, form);
    auto *explain = settingsLinkRow(QStringLiteral("posts-settings-recommendations"), l10n::tr(QStringLiteral("Как устроена лента")),
                            {}, PostSymbol::spark, std::nullopt);
    connect(explain, &QPushButton::clicked, this, [this] {
        // Its answer changes nothing here.
        spawnDetached(withoutResult(showPostsRecommendationsDialog(this, m_api, m_launcher)));
    });
    privacy->addChild(explain);
    auto *toPrivacy = settingsLinkRow(QStringLiteral("posts-settings-privacy"), l10n::tr(QStringLiteral("Подписчики, подписки и интернет")),
                              {}, std::nullopt, PostSymbol::arrowUp);
    connect(toPrivacy, &QPushButton::clicked, this, [this] { spawnDetached(reloadAfterPrivacy()); });
    privacy->addChild(toPrivacy);
    addSwitch(privacy, kPrivateAccount);
    column->addWidget(privacy);

    auto *notifications = new PostsPanel(l10n::tr(QStringLiteral("Уведомления")), std::nullopt, PostSymbol::bell, form);
    for (const SettingsSwitchRow &row : kNotificationSwitches)
        addSwitch(notifications, row);
    column->addWidget(notifications);

    auto *files = new PostsPanel(l10n::tr(QStringLiteral("Публикации и файлы")), std::nullopt, PostSymbol::file, form);
    auto *drafts = settingsLinkRow(QStringLiteral("posts-settings-drafts"), l10n::tr(QStringLiteral("Черновики")), {}, PostSymbol::file,
                           std::nullopt);
    connect(drafts, &QPushButton::clicked, this, [this] { openPostsDraftsPage(this, m_api, m_deps); });
    files->addChild(drafts);
    auto *library = settingsLinkRow(QStringLiteral("posts-settings-media-library"), l10n::tr(QStringLiteral("Загруженные файлы")),
                            l10n::tr(QStringLiteral("Уберите ненужные вложения, которые ещё не опубликованы")), std::nullopt,
                            PostSymbol::arrowUp);
    connect(library, &QPushButton::clicked, this, [this] { openPostsMediaLibraryPage(this, m_api); });
    files->addChild(library);
    column->addWidget(files);

    auto *interests = new PostsPanel(l10n::tr(QStringLiteral("Ваши интересы")),
                                     l10n::tr(QStringLiteral("Выберите темы для рекомендаций.")), PostSymbol::spark, form);
    auto *wrap = new ChipWrap;
    // Chip i must belong to category i, since applyRest() matches the two by index; leaving a
    // category out here would shift the chips after it.
    for (const Json &category : m_categories) {
        const QString id = readText(category, {"_id"});
        QPushButton *chip = interestChip(readText(category, {"title"}));
        connect(chip, &QPushButton::clicked, this, [this, id] {
            if (m_record->saving())
                return;
            // Toggles the id: from a, b a click on a leaves b, and a second click gives b, a.
            // removeOne returns false when there was nothing to remove.
            if (!m_interests.removeOne(id))
                m_interests.append(id);
            // Interests do not go through the record's edit(), so the redraw is asked for here; it
            // sets the chip's check from the list.
            m_record->apply();
        });
        wrap->add(chip);
        m_chips.append(chip);
    }
    interests->addChild(wrap);
    column->addWidget(interests);

    auto *data = new PostsPanel(l10n::tr(QStringLiteral("Публикации и данные")), std::nullopt, PostSymbol::shield, form);
    auto *legal = settingsLinkRow(QStringLiteral("posts-settings-legal"), l10n::tr(QStringLiteral("Разрешение на публикации")),
                          l10n::tr(QStringLiteral("Ваш выбор, документы и отзыв разрешения")), std::nullopt, PostSymbol::share);
    connect(legal, &QPushButton::clicked, this, [this] { openPostsLegalPage(this, m_api.appState()); });
    data->addChild(legal);
    column->addWidget(data);
    column->addStretch(1);
    m_rows = {explain, toPrivacy, drafts, library, legal};
    return form;
}

// Runs at the end of each apply() of the record, the one before the first load included. The
// checks come from m_interests and not from the chips' own state. A chosen id without a category
// here has no chip, yet stays in the list and is saved.
void PostsSettingsScreen::applyRest()
{
    for (int i = 0; i < m_chips.size(); ++i) {
        m_chips[i]->setChecked(m_interests.contains(readText(m_categories[static_cast<size_t>(i)], {"_id"})));
        // Locked together with the switches while a save runs, as the interests are already in its
        // body.
        m_chips[i]->setEnabled(!m_record->saving());
    }
}

// The privacy page edits the same record, and a save here sends the whole record with the revision
// it loaded. Loading again afterwards brings in that page's changes and the current revision. It
// happens whether or not something was saved there, as the page's result is not looked at.
QCoro::Task<> PostsSettingsScreen::reloadAfterPrivacy()
{
    // This screen may be destroyed while the other page is open, so after the wait the record is
    // reached through self only.
    QPointer<PostsSettingsScreen> self(this);
    auto open = openPostsPrivacyPage(this, m_api);
    co_await std::move(open);
    if (self)
        self->m_record->load();
}

// Searches the link rows only, so the name of a switch or a chip gives null, as an unknown one
// does.
QPushButton *PostsSettingsScreen::rowButton(const QString &objectName) const
{
    for (QPushButton *row : m_rows)
        if (row->objectName() == objectName)
            return row;
    return nullptr;
}

} // namespace velmina
