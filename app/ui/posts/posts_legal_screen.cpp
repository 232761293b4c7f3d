/*
 * Shows the consent page of the posts section and sends the receipts that accept the terms, grant
 * a choice or withdraw it. buildList() makes both the form and the summary once. User input and
 * server answers change only member variables, and apply() then derives from them what is visible,
 * enabled and checked. reload() fetches the state and documents and hands them to land(), which
 * copies them into the members. submitReceipt() sends one receipt and then reloads, holding m_busy
 * the whole time so that no second receipt or change of choice gets in between. The coroutines
 * look at the page again only after checking that it still exists.
 */
#include "ui/posts/posts_legal_screen.h"

#include "config/posts_operator.h"
#include "l10n/tr.h"
#include "services/posts/posts_legal.h"
#include "theme/theme_scope.h"
#include "ui/posts/post_glyphs.h"
#include "ui/posts/posts_design.h"
#include "ui/posts/posts_legal_parts.h"
#include "ui/posts/posts_pages.h"
#include "ui/widgets/layout_utils.h"
#include "ui/widgets/settings_chips.h"
#include "ui/glass/glass_app_bar.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/velmina_switch.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QPointer>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

// Counted as QString::size() counts, in UTF-16 units, so a character outside the basic plane, such
// as most emoji, uses up two.
constexpr int kLegalConditionsLimit = 2000;

// Text of spaces or line breaks alone counts as blank, so "  " does not pass for a name, a contact
// or conditions.
bool blankText(const QString &text) { return text.trimmed().isEmpty(); }

// A row of a glyph and a text, as wide as the row.
QWidget *legalGlyphRow(PostSymbol symbol, QLabel *text, QWidget *parent)
{
    // The label arrives without a parent from termsBlock(), so the row adopts it here and deletes
    // it with itself.
    auto *row = new QWidget(parent);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 4, 0, 4);
    line->setSpacing(8);
    line->addWidget(PostGlyph::inPrimary(symbol, 18, row));
    text->setParent(row);
    line->addWidget(text, 1);
    return row;
}

// A switch after its title and subtitle.
QWidget *legalSwitchRow(const QString &title, const QString &subtitle, VelminaSwitch *control, QWidget *parent)
{
    // An empty subtitle adds no label at all, which keeps the title centred against the switch
    // instead of leaving an empty second line. The row takes over the control as its child.
    auto *row = new QWidget(parent);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 4, 0, 4);
    line->setSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(makePostsLabel(title, 15, PostsTextRole::main, row));
    if (!subtitle.isEmpty())
        texts->addWidget(makePostsLabel(subtitle, 12, PostsTextRole::secondary, row));
    line->addLayout(texts, 1);
    control->setParent(row);
    line->addWidget(control);
    return row;
}

// The category's chip in the summary.
QString legalSummaryTitle(const QString &category)
{
    // The last return serves whatever is neither posts nor comments, so a new category needs its
    // own branch here or its chip would read as the avatar's.
    if (category == QLatin1String("posts"))
        return l10n::tr(QStringLiteral("Посты"));
    if (category == QLatin1String("comments"))
        return l10n::tr(QStringLiteral("Комментарии"));
    return l10n::tr(QStringLiteral("Аватар"));
}

} // namespace

// Builds the widgets first, since apply() dereferences them, then draws the waiting view, then
// starts the first load. The launcher is kept as a plain pointer and used on later clicks, so
// unless it is null it has to outlive the page.
PostsLegalScreen::PostsLegalScreen(const PostsApi &api, std::optional<QString> category, UrlLauncher *launcher,
                                   QWidget *parent)
    : NavigatorPage(parent)
    , m_api(api)
    , m_category(std::move(category))
    , m_launcher(launcher)
{
    setObjectName(QStringLiteral("PostsLegalScreen"));
    // The order of insertion matters: apply() selects index 0 for the spinner and index 1 for the
    // scrolled list.
    m_stack = new QStackedWidget;
    auto *waiting = new QWidget;
    auto *centre = new QVBoxLayout(waiting);
    centre->addStretch(1);
    centre->addWidget(new VelminaSpinner(32, 2.5, waiting), 0, Qt::AlignHCenter);
    centre->addStretch(1);
    m_stack->addWidget(waiting);
    QScrollArea *scroll = makePageScrollArea();
    scroll->setWidget(new VelminaContentFrame(buildList()));
    scroll->widget()->setAutoFillBackground(false); // setWidget turned it on
    m_stack->addWidget(scroll);

    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(new VelminaPageScaffold(
        makeSecondaryScreenAppBar(l10n::tr(QStringLiteral("Публикации")), {}, makePageBackButton(this), this), m_stack));
    apply();
    load();
}

// Called twice, once for each header, and appends to the lists it is given instead of replacing
// them. apply() can thus switch both copies together, whichever header is on view. The two copies
// carry the same object names.
QWidget *PostsLegalScreen::termsBlock(QList<QWidget *> &accepted, QList<QWidget *> &pending)
{
    auto *block = new QWidget;
    auto *column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    QWidget *done = legalGlyphRow(PostSymbol::check, makePostsLabel(l10n::tr(QStringLiteral("Соглашение принято")), 14,
                                                               PostsTextRole::main), block);
    done->setObjectName(QStringLiteral("posts-legal-terms-accepted"));
    column->addWidget(done);
    accepted.append(done);
    QPushButton *read = makePostsTextButton(l10n::tr(QStringLiteral("Прочитать соглашение")), [this] {
        openPostsSitePage(this, m_launcher, QStringLiteral("/terms"));
    }, block);
    column->addWidget(read, 0, Qt::AlignLeft);
    pending.append(read);
    // The button goes into two lists: the pending ones, which hide it once the terms are accepted,
    // and m_acceptButtons, which disables it while a receipt is under way.
    auto *accept = new VelminaFilledButton(l10n::tr(QStringLiteral("Принимаю соглашение")), [this] {
        spawnDetached(submitReceipt(QString::fromLatin1(kPostsTermsDocument), QStringLiteral("accept")));
    });
    accept->setObjectName(QStringLiteral("posts-legal-accept-terms"));
    accept->setParent(block);
    column->addWidget(accept);
    pending.append(accept);
    m_acceptButtons.append(accept);
    return block;
}

// Creates all widgets once and without data; texts and choices come later from land(). The
// handlers connected here change a member and call apply(), so a new control should follow the
// same pattern and get its visible state there.
QWidget *PostsLegalScreen::buildList()
{
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("PostsLegalList"));
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(12);
    // The error and the retry button sit outside m_content, which stays hidden until a state has
    // come. Inside it they would be invisible after a failed first load, just when they are
    // needed.
    m_errorLabel = makePostsLabel(QString(), 14, PostsTextRole::error, list);
    m_errorLabel->setObjectName(QStringLiteral("posts-legal-error"));
    column->addWidget(m_errorLabel);
    m_retry = makePostsTextButton(l10n::tr(QStringLiteral("Повторить")), [this] { load(); }, list);
    m_retry->setObjectName(QStringLiteral("posts-legal-retry"));
    column->addWidget(m_retry, 0, Qt::AlignLeft);

    m_content = new QWidget(list);
    auto *content = new QVBoxLayout(m_content);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(12);
    column->addWidget(m_content);

    // The ready and setup headers are alternatives, and apply() shows exactly one of them once
    // there is a state. Each has its own terms block because a widget can have only one parent.
    m_readyHeader = new PostsPanel(l10n::tr(QStringLiteral("Всё готово для публикаций")),
                                   l10n::tr(QStringLiteral("Ваш выбор уже сохранён. Повторять настройку не нужно.")),
                                   PostSymbol::shield, m_content);
    m_readyHeader->setObjectName(QStringLiteral("posts-legal-ready"));
    m_readyHeader->addChild(termsBlock(m_termsAccepted, m_termsPending));
    content->addWidget(m_readyHeader);
    m_setupHeader = new PostsPanel(l10n::tr(QStringLiteral("Настроим публикации")),
                                   l10n::tr(QStringLiteral("Один раз выберите, чем хотите делиться. Чтение постов и "
                                                           "мессенджер доступны и без разрешения.")),
                                   PostSymbol::shield, m_content);
    m_setupHeader->setObjectName(QStringLiteral("posts-legal-setup"));
    m_setupHeader->addChild(termsBlock(m_termsAccepted, m_termsPending));
    content->addWidget(m_setupHeader);

    // The summary of a consent in force.
    m_summary = new PostsPanel(l10n::tr(QStringLiteral("Разрешено вами")), std::nullopt, std::nullopt, m_content);
    m_summary->setObjectName(QStringLiteral("posts-legal-summary"));
    auto *chips = new ChipWrap;
    for (const char *category : {"posts", "comments", "avatar"}) {
        // A chip that only shows: always checked, never pressed.
        QPushButton *chip = makePostsChip(legalSummaryTitle(QString::fromLatin1(category)));
        chip->setObjectName(QStringLiteral("posts-legal-chip-") + QString::fromLatin1(category));
        chip->setChecked(true);
        chip->setAttribute(Qt::WA_TransparentForMouseEvents);
        chip->setFocusPolicy(Qt::NoFocus);
        // apply() reads this property to match the chip against m_chosen, so the value must be the
        // category's key and not the translated title.
        chip->setProperty("category", QString::fromLatin1(category));
        chips->add(chip);
        m_summaryChips.append(chip);
    }
    m_summary->addChild(chips);
    auto *gap = new QWidget;
    gap->setFixedHeight(12);
    m_summary->addChild(gap);
    auto *proceed = new VelminaFilledButton(l10n::tr(QStringLiteral("Продолжить")), [this] { Navigator::popPageOf(this); },
                                            postSymbolIcon(PostSymbol::check));
    proceed->setObjectName(QStringLiteral("posts-legal-continue"));
    m_summary->addChild(proceed);
    // Reopens the form over a consent that is still active. Nothing is sent, and the old consent
    // stays in force until a new receipt goes out; a successful grant clears the flag again.
    QPushButton *change = makePostsTextButton(l10n::tr(QStringLiteral("Изменить выбор")), [this] {
        m_rechoosing = true;
        apply();
    });
    change->setObjectName(QStringLiteral("posts-legal-change"));
    m_summary->addChild(change);
    m_summaryButtons = {proceed, change};
    content->addWidget(m_summary);

    // The form of a new or changed choice.
    m_form = new QWidget(m_content);
    auto *form = new QVBoxLayout(m_form);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(12);
    m_reviewNote = makePostsLabel(l10n::tr(QStringLiteral("Ваши условия сохранены. Пока они рассматриваются, материалы не "
                                                          "показываются другим. Связь: "))
                                      + postsOperator().support + QStringLiteral("."),
                                  13, PostsTextRole::secondary, m_form);
    form->addWidget(m_reviewNote);

    auto *data = new PostsPanel(l10n::tr(QStringLiteral("Для подтверждения разрешения")),
                                l10n::tr(QStringLiteral("ФИО и контакт из этой формы не публикуются.")), std::nullopt, m_form);
    // Stands in for the two fields below when both already hold text; apply() shows either this
    // row or the fields.
    m_filledRow = new QWidget(data);
    m_filledRow->setObjectName(QStringLiteral("posts-legal-filled"));
    auto *filled = new QHBoxLayout(m_filledRow);
    filled->setContentsMargins(0, 0, 0, 0);
    filled->setSpacing(8);
    filled->addWidget(PostGlyph::inPrimary(PostSymbol::check, 18, m_filledRow));
    filled->addWidget(makePostsLabel(l10n::tr(QStringLiteral("Данные подставлены")), 14, PostsTextRole::main, m_filledRow));
    m_filledName = makePostsLabel(QString(), 14, PostsTextRole::secondary, m_filledRow);
    // One line with an ignored width hint: a long name is cut at the row's edge instead of
    // widening the page or pushing the pencil out.
    m_filledName->setWordWrap(false);
    m_filledName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    filled->addWidget(m_filledName, 1);
    QToolButton *pencil = makeThemedIconButton(postSymbolIcon(PostSymbol::pencil), 18, l10n::tr(QStringLiteral("Изменить данные")));
    pencil->setObjectName(QStringLiteral("posts-legal-edit-data"));
    // Once pressed, the fields stay open for the life of the page, as only the first landing
    // writes this flag otherwise.
    connect(pencil, &QToolButton::clicked, this, [this] {
        m_editingData = true;
        apply();
    });
    filled->addWidget(pencil);
    data->addChild(m_filledRow);
    m_name = new PostsLineField(l10n::tr(QStringLiteral("Фамилия, имя, отчество (при наличии)")), 200,
                                QStringLiteral("posts-legal-name"), data);
    m_contact = new PostsLineField(l10n::tr(QStringLiteral("Email, телефон или почтовый адрес")), 200,
                                   QStringLiteral("posts-legal-contact"), data);
    // Each keystroke runs apply() so that the grant button follows the fields. This does not loop,
    // because apply() reads these two fields but never writes them.
    for (PostsLineField *one : {m_name, m_contact}) {
        connect(one->edit(), &QLineEdit::textChanged, this, [this] { apply(); });
        data->addChild(one);
    }
    form->addWidget(data);

    auto *share = new PostsPanel(l10n::tr(QStringLiteral("Чем хотите делиться")),
                                 l10n::tr(QStringLiteral("Профиль автора показывается вместе с выбранными материалами.")),
                                 std::nullopt, m_form);
    auto *choices = new ChipWrap;
    m_postsChip = makePostsChip(l10n::tr(QStringLiteral("Постами")));
    m_postsChip->setObjectName(QStringLiteral("posts-legal-choose-posts"));
    m_commentsChip = makePostsChip(l10n::tr(QStringLiteral("Комментариями")));
    m_commentsChip->setObjectName(QStringLiteral("posts-legal-choose-comments"));
    // Uses clicked and not toggled: setChecked() in apply() emits toggled but not clicked, so
    // redrawing the chips does not come back here as a choice.
    connect(m_postsChip, &QPushButton::clicked, this, [this](bool on) { choose(QStringLiteral("posts"), on); });
    connect(m_commentsChip, &QPushButton::clicked, this, [this](bool on) { choose(QStringLiteral("comments"), on); });
    choices->add(m_postsChip);
    choices->add(m_commentsChip);
    share->addChild(choices);
    // Edits m_chosen directly and keeps the avatar in it at most once. The avatar alone is no
    // choice that can be granted; canGrant() also asks for posts or comments.
    m_avatar = new VelminaSwitch(false, [this](bool on) {
        if (m_busy)
            return;
        if (on && !m_chosen.contains(QStringLiteral("avatar")))
            m_chosen.append(QStringLiteral("avatar"));
        if (!on)
            m_chosen.removeAll(QStringLiteral("avatar"));
        apply();
    }, l10n::tr(QStringLiteral("Показывать аватар")));
    m_avatar->setObjectName(QStringLiteral("posts-legal-avatar"));
    share->addChild(legalSwitchRow(l10n::tr(QStringLiteral("Показывать аватар")), l10n::tr(QStringLiteral("Необязательно")),
                              m_avatar, share));
    form->addWidget(share);

    auto *own = new PostsExpandable(l10n::tr(QStringLiteral("Свои условия")), QStringLiteral("posts-legal-own"), m_form);
    // Switching off only hides the box. The typed conditions stay in the editor and return when it
    // is switched on again, while submitReceipt() sends an empty string in the meantime.
    m_ownSwitch = new VelminaSwitch(false, [this](bool on) {
        if (m_busy)
            return;
        m_ownConditions = on;
        apply();
    }, l10n::tr(QStringLiteral("Установить дополнительные условия")));
    m_ownSwitch->setObjectName(QStringLiteral("posts-legal-own-switch"));
    own->content()->addWidget(legalSwitchRow(l10n::tr(QStringLiteral("Установить дополнительные условия")), QString(),
                                        m_ownSwitch, own));
    m_conditionsBox = new QWidget(own);
    auto *conditions = new QVBoxLayout(m_conditionsBox);
    conditions->setContentsMargins(0, 0, 0, 0);
    conditions->addWidget(makePostsLabel(l10n::tr(QStringLiteral("Ваши условия")), 12, PostsTextRole::secondary, m_conditionsBox));
    m_conditions = new QPlainTextEdit(m_conditionsBox);
    m_conditions->setObjectName(QStringLiteral("posts-legal-conditions"));
    m_conditions->setAccessibleName(l10n::tr(QStringLiteral("Ваши условия")));
    // Room for four lines plus 16 pixels: with a line spacing of 20 the editor is 96 pixels high,
    // and longer text scrolls inside it.
    m_conditions->setFixedHeight(4 * m_conditions->fontMetrics().lineSpacing() + 16);
    // QPlainTextEdit has no length limit of its own, so a longer text is cut here. Pasting up to
    // 2100 units keeps the first 2000; setPlainText() emits textChanged again, and that inner call
    // finds 2000, which is not over the limit, so the recursion ends. The cursor is moved because
    // setPlainText() puts it back at the start.
    connect(m_conditions, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_conditions->toPlainText();
        if (text.size() > kLegalConditionsLimit) {
            m_conditions->setPlainText(text.left(kLegalConditionsLimit));
            m_conditions->moveCursor(QTextCursor::End);
        }
        apply();
    });
    conditions->addWidget(m_conditions);
    QLabel *hint = makePostsLabel(l10n::tr(QStringLiteral("До их исполнения публикации не распространяются")), 12,
                                  PostsTextRole::secondary, m_conditionsBox);
    hint->setMaximumHeight(2 * hint->fontMetrics().lineSpacing() + 4);
    conditions->addWidget(hint);
    own->content()->addWidget(m_conditionsBox);
    form->addWidget(own);

    // The caption is empty here because it depends on m_ownConditions; apply() sets it, and the
    // accessible name with it.
    m_grant = new VelminaFilledButton(QString(), [this] {
        spawnDetached(submitReceipt(QString::fromLatin1(kPostsDistributionDocument), QStringLiteral("grant")));
    }, postSymbolIcon(PostSymbol::shield));
    m_grant->setObjectName(QStringLiteral("posts-legal-grant"));
    form->addWidget(m_grant);
    form->addWidget(makePostsLabel(l10n::tr(QStringLiteral("Разрешение относится к выбранным выше данным. Конкретные "
                                                           "материалы и аудиторию вы выбираете при публикации.")),
                                   12, PostsTextRole::secondary, m_form));
    content->addWidget(m_form);

    auto *who = new PostsExpandable(l10n::tr(QStringLiteral("Кто обрабатывает данные и документы")),
                                    QStringLiteral("posts-legal-operator"), m_content);
    who->content()->addWidget(makePostsLabel(postsOperatorText(), 13, PostsTextRole::secondary, who));
    auto *links = new ChipWrap;
    // The labels are Cyrillic literals and need fromUtf8, while the paths are plain ASCII. Each
    // handler captures its own QString of the path, since it runs long after the loop has ended.
    const std::pair<const char *, const char *> pages[] = {{"Соглашение", "/terms"},
                                                           {"Конфиденциальность", "/privacy"},
                                                           {"Рекомендации", "/recommendations"},
                                                           {"Согласие на распространение", "/posts-consent"}};
    for (const auto &[label, path] : pages) {
        const QString where = QString::fromLatin1(path);
        links->add(makePostsTextButton(l10n::tr(QString::fromUtf8(label)),
                                       [this, where] { openPostsSitePage(this, m_launcher, where); }));
    }
    who->content()->addWidget(links);
    content->addWidget(who);

    // Shown by apply() whenever the state has a receipt, independently of whether the form or the
    // summary is on view.
    m_withdrawSection = new PostsExpandable(l10n::tr(QStringLiteral("Отозвать разрешение")),
                                            QStringLiteral("posts-legal-withdraw-section"), m_content);
    m_withdrawSection->content()->addWidget(makePostsLabel(
        l10n::tr(QStringLiteral("Новая выдача ваших материалов другим пользователям прекратится. Ранее сохранённые ими "
                                "копии и законный закрытый архив сохраняются.")),
        13, PostsTextRole::secondary, m_withdrawSection));
    m_withdraw = makePostsTextButton(l10n::tr(QStringLiteral("Отозвать согласие на распространение")), [this] {
        spawnDetached(submitReceipt(QString::fromLatin1(kPostsDistributionDocument), QStringLiteral("withdraw")));
    }, m_withdrawSection);
    m_withdraw->setObjectName(QStringLiteral("posts-legal-withdraw"));
    m_withdrawSection->content()->addWidget(m_withdraw, 0, Qt::AlignLeft);
    content->addWidget(m_withdrawSection);
    // Takes up the spare height, so that a short page stays at the top instead of spreading its
    // panels apart.
    column->addStretch(1);
    return list;
}

// False only for an active consent that is not being chosen anew. Without a state it is true,
// although nothing of the form is seen then, as m_content is hidden.
bool PostsLegalScreen::formShown() const
{
    return !(m_state && readFlag(*m_state, {"active"})) || m_rechoosing;
}

// Needs the terms accepted, a name, a contact, posts or comments among the choice and, with own
// conditions on, some text for them. For example, a choice of the avatar alone gives false, and so
// does posts with the conditions switched on but left blank. It ignores m_busy, which apply() adds
// for the button.
bool PostsLegalScreen::canGrant() const
{
    return m_state && readFlag(*m_state, {"accepted"}) && !blankText(m_name->text()) && !blankText(m_contact->text())
           && (m_chosen.contains(QStringLiteral("posts")) || m_chosen.contains(QStringLiteral("comments")))
           && (!m_ownConditions || !blankText(m_conditions->toPlainText()));
}

// Ignored while a receipt is under way, so that the choice on screen stays the one that was sent.
void PostsLegalScreen::choose(const QString &category, bool selected)
{
    if (m_busy)
        return;
    choosePostsCategory(m_chosen, category, selected);
    apply();
}

// Derives the whole view from the members and can be called at any time after buildList(), as
// often as wanted. Whoever changes m_state, m_error, m_busy, m_chosen or one of the form's flags
// has to call it afterwards, or the page keeps showing the old values.
void PostsLegalScreen::apply()
{
    // The spinner shows only while there is neither a state nor an error. If a later reload fails,
    // both exist, and the message appears above the content already loaded.
    m_stack->setCurrentIndex(m_state || m_error ? 1 : 0);
    m_errorLabel->setVisible(m_error.has_value());
    m_errorLabel->setText(m_error.value_or(QString()));
    m_retry->setVisible(!m_state);
    m_content->setVisible(m_state.has_value());
    // The rest reads the state, so it waits for the first one. The content is hidden until then.
    if (!m_state)
        return;
    const bool active = readFlag(*m_state, {"active"});
    const bool accepted = readFlag(*m_state, {"accepted"});
    const bool form = formShown();
    m_readyHeader->setVisible(active && !m_rechoosing);
    m_setupHeader->setVisible(!(active && !m_rechoosing));
    for (QWidget *one : m_termsAccepted)
        one->setVisible(accepted);
    for (QWidget *one : m_termsPending)
        one->setVisible(!accepted);
    for (QWidget *one : m_acceptButtons)
        one->setEnabled(!m_busy);
    // The complement of the form's visibility below, so one of the two is shown and never both.
    m_summary->setVisible(!form);
    for (QPushButton *chip : m_summaryChips)
        chip->setVisible(m_chosen.contains(chip->property("category").toString()));
    for (QWidget *button : m_summaryButtons)
        button->setEnabled(!m_busy);
    m_form->setVisible(form);
    m_reviewNote->setVisible(readFlag(*m_state, {"manualReview"}));
    // Both texts must be there and the person must not be editing them; one blank field is enough
    // to show both fields again.
    const bool filled = !m_editingData && !blankText(m_name->text()) && !blankText(m_contact->text());
    m_filledRow->setVisible(filled);
    m_filledName->setText(m_name->text());
    m_name->setVisible(!filled);
    m_contact->setVisible(!filled);
    m_postsChip->setChecked(m_chosen.contains(QStringLiteral("posts")));
    m_commentsChip->setChecked(m_chosen.contains(QStringLiteral("comments")));
    m_postsChip->setEnabled(!m_busy);
    m_commentsChip->setEnabled(!m_busy);
    m_avatar->setValue(m_chosen.contains(QStringLiteral("avatar")));
    m_avatar->setEnabled(!m_busy);
    m_ownSwitch->setValue(m_ownConditions);
    m_ownSwitch->setEnabled(!m_busy);
    m_conditionsBox->setVisible(m_ownConditions);
    // The caption says which kind of grant the press will send, so it changes together with the
    // switch.
    m_grant->setText(m_ownConditions ? l10n::tr(QStringLiteral("Сохранить выбранное с моими условиями"))
                                     : l10n::tr(QStringLiteral("Разрешить выбранное без доп. условий")));
    m_grant->setAccessibleName(m_grant->text());
    m_grant->setEnabled(!m_busy && canGrant());
    // The two captions differ in length, so the layout is told to ask for the button's size again.
    m_grant->updateGeometry();
    m_withdrawSection->setVisible(postsLegalHasReceipt(*m_state));
    m_withdraw->setEnabled(!m_busy);
}

// Returns without waiting for the answer. Failures do not reach the caller; reload() turns them
// into m_error.
void PostsLegalScreen::load(bool refreshChoice)
{
    spawnDetached(reload(refreshChoice));
}

QCoro::Task<> PostsLegalScreen::reload(bool refreshChoice)
{
    // Of loads side by side only the newest started lands: an older answer
    // never replaces a newer state.
    const int generation = ++m_loadGeneration;
    // Counts the loads under way apart from the generation, because loading() also covers those
    // already outdated.
    ++m_loadsRunning;
    // The page can be closed and deleted during the wait, and the pointer then becomes null. The
    // client is copied into the coroutine for the same reason, so the request does not depend on
    // the page's member.
    QPointer<PostsLegalScreen> self(this);
    const PostsApi api = m_api;
    std::optional<PostsLegalAnswers> answers;
    std::optional<QString> failure;
    try {
        answers = co_await loadPostsLegal(api);
    } catch (...) {
        failure = postsErrorText(std::current_exception());
    }
    if (!self)
        co_return;
    // Counted down before the generation is compared, or an outdated load would leave loading()
    // true for good. For example, with loads 1 and 2 running, the answer to 1 lowers the count
    // from 2 to 1 and is then dropped, be it a result or a failure; only 2 may land.
    --self->m_loadsRunning;
    if (self->m_loadGeneration != generation)
        co_return;
    // A failure sets the message and leaves m_state as it was, so content loaded earlier stays
    // usable.
    if (answers)
        self->land(std::move(*answers), refreshChoice);
    else
        self->m_error = failure;
    self->apply();
}

// Takes over an answer without throwing away what the person has typed: name and contact are
// filled in only where the field is empty. It does not redraw by itself; reload() calls apply()
// right after.
void PostsLegalScreen::land(PostsLegalAnswers answers, bool refreshChoice)
{
    // Has to be read before m_state is assigned, as from then on the state is always there.
    const bool first = !m_state;
    m_state = std::move(answers.state);
    m_documents = std::move(answers.documents);
    m_error.reset();
    if (const Json *profile = readObject(*m_state, {"profile"})) {
        if (m_name->text().isEmpty())
            m_name->setText(readText(*profile, {"subjectName"}));
        if (m_contact->text().isEmpty())
            m_contact->setText(readText(*profile, {"contact"}));
    }
    const QStringList categories = postsLegalCategories(*m_state);
    if (first) {
        // With either field blank, editing starts open. Otherwise the fields would fold into the
        // filled row as soon as the second one got its first letter, in the middle of typing.
        m_editingData = blankText(m_name->text()) || blankText(m_contact->text());
        // Opened for a category that the consent does not cover, the page goes straight to the
        // form. With "comments" asked for and only "posts" allowed, this is true even though the
        // consent is active; without a category it is false.
        m_rechoosing = m_category && !categories.contains(*m_category);
    }
    // Later landings keep the choice on screen unless the caller asks for the one in the state, as
    // submitReceipt() does after a grant or a withdrawal.
    if (first || refreshChoice) {
        // Rebuilt in the state's order and without repeats: posts, posts, avatar becomes posts,
        // avatar.
        m_chosen.clear();
        for (const QString &one : categories)
            if (!m_chosen.contains(one))
                m_chosen.append(one);
        // Conditions in the state switch the option on, and an empty text switches it off. Filling
        // the editor may run apply() while m_ownConditions is still the old value; the apply()
        // after land() puts that right.
        const QString conditions = readText(*m_state, {"conditions"});
        m_conditions->setPlainText(conditions);
        m_ownConditions = !conditions.isEmpty();
    }
}

// The strings are taken by value because the coroutine goes on after the click handler, and the
// temporaries it passed, are gone.
QCoro::Task<> PostsLegalScreen::submitReceipt(QString documentId, QString action)
{
    if (m_busy)
        co_return;
    // Set and drawn before the first wait, so the controls are already disabled when the request
    // goes out. An earlier error is cleared at the same time.
    m_busy = true;
    m_error.reset();
    apply();
    QPointer<PostsLegalScreen> self(this);
    const PostsApi api = m_api;
    std::optional<QString> failure;
    try {
        // Looks in the documents of the last landed load. If the one wanted is not among them,
        // nothing is sent, and the error thrown here takes the same way to the page as a failed
        // request.
        const std::optional<Json> document = postsLegalDocument(m_documents, documentId);
        if (!document)
            throw PostsError(PostsError::Kind::state,
                             l10n::tr(QStringLiteral("Документ не найден. Обновите страницу и повторите попытку.")));
        // Only a grant carries the name, contact, categories and conditions; accept and withdraw
        // pass an empty optional. The members are read here, before the wait, so the receipt holds
        // the form as it was when pressed.
        std::optional<PostsConsentScope> scope;
        if (action == QLatin1String("grant"))
            scope = PostsConsentScope{.subjectName = m_name->text().trimmed(),
                                      .contact = m_contact->text().trimmed(),
                                      .categories = m_chosen,
                                      .conditions = m_ownConditions ? m_conditions->toPlainText().trimmed() : QString()};
        auto sending = api.request("POST", postsLegalPath(QStringLiteral("receipts")), postsReceipt(*document, action, scope));
        (void)co_await std::move(sending);
    } catch (...) {
        failure = postsErrorText(std::current_exception());
    }
    if (!self)
        co_return;
    // The state, the choice and the typed fields are left alone, so the person can press again.
    // The message stays until the next receipt starts or a load lands.
    if (failure) {
        self->m_error = failure;
        self->m_busy = false;
        self->apply();
        co_return;
    }
    // Cleared before the reload, so that its redraw can already show the summary. If the new state
    // is not active, the form stays on view regardless.
    if (action == QLatin1String("grant"))
        self->m_rechoosing = false;
    // Accepting the terms keeps the choice not yet granted.
    co_await self->reload(action != QLatin1String("accept"));
    // The page may also have gone during the reload, hence the second check. reload() redrew while
    // m_busy was still set, so the controls come back only with the apply() below; this also
    // happens if the reload failed, since it keeps its failure in m_error.
    if (!self)
        co_return;
    self->m_busy = false;
    self->apply();
}

QCoro::Task<> openPostsLegalScreen(QWidget *context, PostsApi api, UrlLauncher *launcher, std::optional<QString> category)
{
    // The page is created without a parent and handed to the push. The task then waits for the
    // push to finish, so a caller can await it and continue after the page, reading the consent
    // anew, as no result is returned.
    auto pushed = pushPostsPage(context, api, new PostsLegalScreen(api, std::move(category), launcher),
                                QStringLiteral("posts/legal"));
    (void)co_await std::move(pushed);
}

} // namespace velmina
