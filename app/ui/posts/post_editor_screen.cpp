/*
 * Builds the post editor's page around a PostEditorSession, whose form holds what is being
 * written. Input handlers write into that form and mark the session changed; its stateChanged
 * signal leads to apply(), which sets visibility, enabled states and the main switches from the
 * session. After start() the contents flow the other way: m_refreshers copy the form into the
 * widgets while m_filling keeps the handlers from marking a change. Attachment and option rows are
 * rebuilt from the form when their lists change. The coroutines check after their waits whether
 * the page is still there.
 */
#include "ui/posts/post_editor_screen.h"

#include "l10n/tr.h"
#include "services/posts/post_editor_rules.h"
#include "services/posts/posts_uploads.h"
#include "state/app_state.h"
#include "ui/posts/post_editor_session.h"
#include "ui/posts/post_glyphs.h"
#include "ui/posts/post_media_views.h"
#include "ui/posts/post_rich_text.h"
#include "ui/posts/posts_consent.h"
#include "ui/posts/posts_design.h"
#include "ui/posts/posts_internet_consent_screen.h"
#include "ui/posts/posts_legal_parts.h"
#include "ui/posts/posts_pages.h"
#include "ui/posts/posts_people.h"
#include "ui/widgets/layout_utils.h"
#include "ui/widgets/settings_chips.h"
#include "ui/widgets/thin_progress_bar.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/glass/glass_app_bar.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/velmina_switch.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QIODevice>
#include <QtGui/QFocusEvent>
#include <QtCore/QPointer>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>
#include <memory>

namespace velmina {

namespace {

// Compared with QString::size(), which counts UTF-16 units, so an emoji outside the basic plane
// takes two of the 10000.
constexpr int kEditorTextLimit = 10000;
constexpr int kEditorOptionLimit = 10;

// A picked file as the section's capped read takes it: its path when it
// has one, else its stream in chunks.
PostUploadFile editorUploadOf(const PickedFile &file)
{
    // A reported size of 0 or less goes in as -1 and not as a length.
    PostUploadFile upload{.name = file.name, .declaredSize = file.size > 0 ? file.size : -1, .path = file.path};
    if (file.path.isEmpty() && file.openStream) {
        // Both lambdas below share the device, so it lives as long as either of them; release
        // closes it, and the last copy to go deletes it. A null device leaves the upload with
        // neither path nor stream.
        std::shared_ptr<QIODevice> device(file.openStream().release());
        if (device)
            upload.stream = PostUploadFile::Stream{
                .next = [device]() -> QCoro::Task<std::optional<QByteArray>> {
                    // An empty chunk ends the stream. A device that fills each read gives 150 KiB
                    // as 64, 64 and 22, and the next, empty read returns nullopt.
                    const QByteArray chunk = device->read(64 * 1024);
                    if (chunk.isEmpty())
                        co_return std::nullopt;
                    co_return chunk;
                },
                .release = [device] { device->close(); }};
    }
    return upload;
}

// The row becomes the control's parent and so deletes it. An empty subtitle adds no second label.
QWidget *editorSwitchRow(const QString &title, const QString &subtitle, VelminaSwitch *control)
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 4, 0, 4);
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

void popEditorWith(QWidget *page, std::optional<QVariant> result)
{
    // A pop concerns the top page, so the editor must be that page; with another one opened above
    // it, the wrong page would close.
    if (Navigator *navigator = Navigator::of(page); navigator && navigator->routePageOf(page) == navigator->top())
        navigator->pop(std::move(result));
}

} // namespace

PostEditorScreen::PostEditorScreen(const PostsApi &api, PostsDeps deps, std::vector<Json> categories,
                                   std::optional<Json> post, QString kind, std::optional<QString> draftKey, QWidget *parent)
    : NavigatorPage(parent)
    , m_api(api)
    , m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("PostEditorScreen"));
    // Read here because post is moved into the session below.
    const bool editing = post.has_value();
    PostEditorSession::Deps sessionDeps;
    // The session asks its questions through these two hooks, and the page supplies the dialogs.
    // For the second, nullopt means there was no answer or the page went away meanwhile.
    sessionDeps.ensureConsent = [this](QString category) { return ensurePostsConsent(m_deps, this, m_api, category); };
    sessionDeps.askInternet = [this]() -> QCoro::Task<std::optional<PostEditorSession::InternetChoice>> {
        QPointer<PostEditorScreen> self(this);
        const std::optional<int> choice = co_await askInternet();
        if (!self || !choice)
            co_return std::nullopt;
        // askInternet() returns the enum's own number, so the cast restores the choice.
        co_return static_cast<PostEditorSession::InternetChoice>(*choice);
    };
    m_session = new PostEditorSession(api, api.appState().clock(), std::move(sessionDeps), std::move(post), kind,
                                      std::move(draftKey), this);
    // Done before stateChanged is connected, since apply() touches widgets that are made only
    // further down.
    m_session->setCategories(std::move(categories));
    connect(m_session, &PostEditorSession::stateChanged, this, [this] { apply(); });
    connect(m_session, &PostEditorSession::snack, this, [this](const QString &text) { showPostsSnack(this, text); });

    m_stack = new QStackedWidget;
    auto *waiting = new QWidget;
    auto *centre = new QVBoxLayout(waiting);
    centre->addStretch(1);
    centre->addWidget(new VelminaSpinner(32, 2.5, waiting), 0, Qt::AlignHCenter);
    centre->addStretch(1);
    m_stack->addWidget(waiting);
    QScrollArea *scroll = makePageScrollArea();
    // buildForm() binds its inputs to the session's form, so the session has to exist by now.
    scroll->setWidget(new VelminaContentFrame(buildForm()));
    scroll->widget()->setAutoFillBackground(false); // setWidget turned it on
    m_stack->addWidget(scroll);

    QToolButton *back = makeThemedIconButton(postSymbolIcon(PostSymbol::arrowLeft), 20, l10n::tr(QStringLiteral("Закрыть редактор")));
    back->setObjectName(QStringLiteral("post-editor-back"));
    connect(back, &QToolButton::clicked, this, [this] {
        // The page goes in as a parameter because parameters are copied into the coroutine's
        // frame. A capture would live in the lambda object, which is gone at the end of this
        // statement while willPop() may still be waiting.
        spawnDetached([](QPointer<PostEditorScreen> self) -> QCoro::Task<> {
            if (!self)
                co_return;
            if (co_await self->willPop() && self)
                popEditorWith(self, std::nullopt);
        }(this));
    });
    m_publish = makePostsTextButton(editing ? l10n::tr(QStringLiteral("Сохранить")) : l10n::tr(QStringLiteral("Опубликовать")),
                                    [this] { spawnDetached(publish()); });
    m_publish->setObjectName(QStringLiteral("post-editor-publish"));
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->addWidget(new VelminaPageScaffold(
        makeSecondaryScreenAppBar(editing ? l10n::tr(QStringLiteral("Редактировать")) : l10n::tr(QStringLiteral("Новая публикация")),
                                  {m_publish}, back, this),
        m_stack));
    apply();
    // Detached, so that the constructor returns and the page can be shown while start() is
    // waiting; apply() keeps the spinner up as long as the session is restoring.
    spawnDetached([](QPointer<PostEditorScreen> self) -> QCoro::Task<> {
        if (!self)
            co_return;
        PostEditorSession *session = self->m_session;
        co_await session->start();
        if (!self)
            co_return;
        // The restored form is no change.
        self->m_filling = true;
        // Setting a text field from the form fires that field's change handler. With m_filling up
        // the handler stores the same text again but marks nothing. There is no wait before the
        // flag comes down, so no typing can fall in between and go unmarked.
        for (const auto &refresh : self->m_refreshers)
            refresh();
        self->rebuildAttachments();
        self->rebuildOptions();
        self->m_filling = false;
        self->apply();
    }(this));
}

PostEditorScreen::~PostEditorScreen() = default;

// Counts a click into the text as a change. Focus that comes by Tab or from the program doesn't,
// nor does focus during the fill. The event is passed on, so the field still handles it.
bool PostEditorScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_text && event->type() == QEvent::FocusIn && !m_filling
        && static_cast<QFocusEvent *>(event)->reason() == Qt::MouseFocusReason)
        m_session->markChanged();
    return NavigatorPage::eventFilter(watched, event);
}

namespace {

// A row's own button may be what rebuilds the rows: they go after the press.
void clearRows(QVBoxLayout *rows)
{
    // Deleting a layout item leaves its widget alive, so the two go separately. Without hide() the
    // old row would stay visible beside the new ones until deleteLater() takes effect.
    while (QLayoutItem *item = rows->takeAt(0)) {
        if (QWidget *row = item->widget()) {
            row->hide();
            row->deleteLater();
        }
        delete item;
    }
}

} // namespace

// Shows the second half of each entry and keeps the first, the key, as item data, so the form
// deals only in keys such as "post". current reads the form and store writes it. Both are kept
// after this call, so whatever they refer to must live as long as the page.
QWidget *PostEditorScreen::selector(const QString &label, const QString &objectName,
                                    std::vector<std::pair<QString, QString>> entries, std::function<QString()> current,
                                    std::function<void(const QString &)> store)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(makePostsLabel(label, 12, PostsTextRole::secondary, box));
    auto *combo = new QComboBox(box);
    combo->setObjectName(objectName);
    combo->setAccessibleName(label);
    for (const auto &[key, shown] : entries)
        combo->addItem(shown, key);
    // The app's choice look, not the platform's bare box.
    styleChoiceBox(combo);
    column->addWidget(combo);
    // apply() and the fill after start() walk m_lockable and m_refreshers without checking that a
    // widget still exists, so what is enrolled here must not be deleted before the page.
    m_lockable.append(combo);
    // A value outside the entries shows the first one and stays as it is.
    m_refreshers.append([combo, current] {
        const int index = combo->findData(current());
        const QSignalBlocker quiet(combo);
        combo->setCurrentIndex(index < 0 ? 0 : index);
    });
    // activated comes only from the user, not from setCurrentIndex(), so no m_filling test is
    // needed. It also comes when the entry already shown is picked again, which lets the user
    // replace a value outside the list with the first entry.
    connect(combo, &QComboBox::activated, this, [this, combo, store](int index) {
        store(combo->itemData(index).toString());
        m_session->markChanged();
        // The kind decides whether the title field is shown and the audience whether the internet
        // row is, so the page is brought up to date after the store.
        apply();
    });
    return box;
}

QWidget *PostEditorScreen::buildForm()
{
    // The lambdas below keep a reference to this very object, so the session has to go on using it
    // and fill it in place.
    PostEditorForm &form = m_session->form();
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("PostEditorForm"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(12);
    m_progress = new ThinProgressBar(0, 1.5, body);
    column->addWidget(m_progress);
    column->addWidget(makePostsLabel(l10n::tr(QStringLiteral("Нажимая «Опубликовать», вы принимаете соглашение и подтверждаете "
                                                             "ознакомление с политикой конфиденциальности. Документы доступны "
                                                             "в настройках постов.")),
                                     12, PostsTextRole::secondary, body));
    m_message = makePostsLabel(QString(), 14, PostsTextRole::error, body);
    m_message->setObjectName(QStringLiteral("post-editor-message"));
    column->addWidget(m_message);
    column->addWidget(selector(l10n::tr(QStringLiteral("Вид публикации")), QStringLiteral("post-editor-kind"),
                               {{QStringLiteral("post"), l10n::tr(QStringLiteral("Пост"))},
                                {QStringLiteral("article"), l10n::tr(QStringLiteral("Статья"))}},
                               [&form] { return form.kind; }, [&form](const QString &key) { form.kind = key; }));
    // The box is what apply() hides when the kind isn't article; the handlers use the line edit
    // inside it. Hiding leaves form.title as it is, so a switch to post and back keeps the title.
    m_titleBox = new PostsLineField(l10n::tr(QStringLiteral("Заголовок статьи")), 160, QStringLiteral("post-editor-title"), body);
    m_title = static_cast<PostsLineField *>(m_titleBox)->edit();
    // The form is written in every case, and only the change mark is held back during the fill.
    // The other text handlers follow the same pattern.
    connect(m_title, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_session->form().title = text;
        if (!m_filling)
            m_session->markChanged();
    });
    m_refreshers.append([this] { m_title->setText(m_session->form().title); });
    column->addWidget(m_titleBox);

    auto *markers = new ChipWrap(body);
    const std::pair<const char *, const char *> buttons[] = {
        {"Ж", "**"}, {"К", "_"}, {"Цитата", "> "}, {"Список", "- "}, {"Подзаголовок", "## "}};
    for (const auto &[label, marker] : buttons) {
        const QString inserted = QString::fromLatin1(marker);
        QPushButton *button = makePostsChip(l10n::tr(QString::fromUtf8(label)));
        // These chips act on a click and hold no state, so they mustn't stay looking chosen.
        button->setCheckable(false);
        // Only the object name is trimmed; the inserted text keeps its trailing space. "## " goes
        // into the post whole and names its button post-editor-marker-##.
        button->setObjectName(QStringLiteral("post-editor-marker-") + QString::fromLatin1(marker).trimmed());
        connect(button, &QPushButton::clicked, this, [this, inserted] { insertMarker(inserted); });
        markers->add(button);
        m_lockable.append(button);
    }
    column->addWidget(markers);

    m_text = new QPlainTextEdit(body);
    m_text->setObjectName(QStringLiteral("post-editor-text"));
    m_text->setPlaceholderText(l10n::tr(QStringLiteral("Расскажите о важном…")));
    m_text->setAccessibleName(m_text->placeholderText());
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->setMinimumHeight(6 * m_text->fontMetrics().lineSpacing() + 12);
    m_lockable.append(m_text);
    // This literal stands until the first textChanged, so a new kEditorTextLimit needs it changed
    // as well.
    QLabel *counter = makePostsLabel(QStringLiteral("0/10000"), 11, PostsTextRole::secondary, body);
    counter->setAlignment(Qt::AlignRight);
    connect(m_text, &QPlainTextEdit::textChanged, this, [this, counter] {
        QString text = m_text->toPlainText();
        // The excess is cut from the end wherever it was typed or pasted: a paste that brings the
        // text to 10050 units loses the last 50. Setting the text would fire textChanged again
        // from within its own handler, hence the blocker. Counter and form then get the cut text.
        if (text.size() > kEditorTextLimit) {
            text.truncate(kEditorTextLimit);
            const QSignalBlocker quiet(m_text);
            m_text->setPlainText(text);
            m_text->moveCursor(QTextCursor::End);
        }
        counter->setText(QStringLiteral("%1/%2").arg(text.size()).arg(kEditorTextLimit));
        m_session->form().text = text;
        if (!m_filling)
            m_session->markChanged();
    });
    // A cursor or selection change alone counts as a change too, and so
    // does the first tap into the field, which puts the cursor there.
    connect(m_text, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        if (!m_filling)
            m_session->markChanged();
    });
    m_text->installEventFilter(this);
    m_refreshers.append([this] { m_text->setPlainText(m_session->form().text); });
    column->addWidget(m_text);
    column->addWidget(counter);

    // Opening or closing the preview is no change to the post, so the session isn't told. apply()
    // gives the button its text and fills the preview.
    m_previewButton = makePostsTextButton(QString(), [this] {
        m_previewShown = !m_previewShown;
        apply();
    }, body);
    m_previewButton->setObjectName(QStringLiteral("post-editor-preview"));
    setPostButtonGlyph(m_previewButton, PostSymbol::eye, 18);
    column->addWidget(m_previewButton, 0, Qt::AlignLeft);
    m_preview = new QWidget(body);
    auto *card = new QVBoxLayout(m_preview);
    card->setContentsMargins(14, 14, 14, 14);
    card->setSpacing(12);
    m_preview->setObjectName(QStringLiteral("post-editor-preview-card"));
    m_previewTitle = makePostsLabel(QString(), 22, PostsTextRole::main, m_preview);
    card->addWidget(m_previewTitle);
    m_previewText = new PostRichText(QString(), {}, m_preview);
    card->addWidget(m_previewText);
    // Attachments have a box of their own, so refreshPreview() can clear them without touching the
    // title and text above.
    auto *mediaBox = new QWidget(m_preview);
    m_previewMedia = new QVBoxLayout(mediaBox);
    m_previewMedia->setContentsMargins(0, 0, 0, 0);
    card->addWidget(mediaBox);
    column->addWidget(m_preview);

    // Stays empty until apply() finds categories in the session and puts the selector in.
    m_categoryBox = new QWidget(body);
    new QVBoxLayout(m_categoryBox);
    m_categoryBox->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_categoryBox);

    column->addWidget(selector(l10n::tr(QStringLiteral("Кто видит пост")), QStringLiteral("post-editor-audience"),
                               {{QStringLiteral("everyone"), l10n::tr(QStringLiteral("Все пользователи"))},
                                {QStringLiteral("followers"), l10n::tr(QStringLiteral("Подписчики"))},
                                {QStringLiteral("self"), l10n::tr(QStringLiteral("Только я"))}},
                               [&form] { return form.visibility; }, [&form](const QString &key) { form.visibility = key; }));
    column->addWidget(makePostsLabel(l10n::tr(QStringLiteral("Аудитория определяет доступ к посту и вложениям. Получатель может "
                                                             "сохранить копию.")),
                                     12, PostsTextRole::secondary, body));
    // The form's value wins: a flip while the session is busy isn't stored, and the next apply()
    // sets the switch back.
    m_internet = new VelminaSwitch(false, [this](bool on) {
        if (m_session->busy())
            return;
        m_session->form().internet = on;
        m_session->markChanged();
    }, l10n::tr(QStringLiteral("Доступно в интернете")));
    m_internet->setObjectName(QStringLiteral("post-editor-internet"));
    m_internetRow = editorSwitchRow(l10n::tr(QStringLiteral("Доступно в интернете")),
                                    l10n::tr(QStringLiteral("Требует отдельного разрешения и открытого профиля")), m_internet);
    column->addWidget(m_internetRow);
    column->addWidget(selector(l10n::tr(QStringLiteral("Кто комментирует")), QStringLiteral("post-editor-comments"),
                               {{QStringLiteral("everyone"), l10n::tr(QStringLiteral("Все пользователи"))},
                                {QStringLiteral("followers"), l10n::tr(QStringLiteral("Подписчики"))},
                                {QStringLiteral("disabled"), l10n::tr(QStringLiteral("Комментарии отключены"))}},
                               [&form] { return form.commentsPolicy; },
                               [&form](const QString &key) { form.commentsPolicy = key; }));

    QPushButton *attach = makePostsTextButton(l10n::tr(QStringLiteral("Фото, видео или файл")), [this] { spawnDetached(upload()); }, body);
    attach->setObjectName(QStringLiteral("post-editor-attach"));
    setPostButtonGlyph(attach, PostSymbol::imagePlus, 18);
    m_lockable.append(attach);
    column->addWidget(attach, 0, Qt::AlignLeft);
    auto *attachments = new QWidget(body);
    m_attachments = new QVBoxLayout(attachments);
    m_attachments->setContentsMargins(0, 0, 0, 0);
    column->addWidget(attachments);

    // Everything in the poll uses markPollChanged() in place of markChanged(). Turning the poll
    // off only folds its box away; the question and options stay in the form.
    m_pollSwitch = new VelminaSwitch(false, [this](bool on) {
        if (m_session->busy())
            return;
        m_session->form().pollEnabled = on;
        m_session->markPollChanged();
        apply();
    }, l10n::tr(QStringLiteral("Добавить опрос")));
    m_pollSwitch->setObjectName(QStringLiteral("post-editor-poll"));
    column->addWidget(editorSwitchRow(l10n::tr(QStringLiteral("Добавить опрос")), QString(), m_pollSwitch));
    m_pollBox = new QWidget(body);
    auto *poll = new QVBoxLayout(m_pollBox);
    poll->setContentsMargins(0, 0, 0, 0);
    auto *question = new PostsLineField(l10n::tr(QStringLiteral("Вопрос")), 300, QStringLiteral("post-editor-question"), m_pollBox);
    m_question = question->edit();
    m_lockable.append(m_question);
    connect(m_question, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_session->form().poll.question = text;
        if (!m_filling)
            m_session->markPollChanged();
    });
    m_refreshers.append([this] { m_question->setText(m_session->form().poll.question); });
    poll->addWidget(question);
    auto *options = new QWidget(m_pollBox);
    m_options = new QVBoxLayout(options);
    m_options->setContentsMargins(0, 0, 0, 0);
    poll->addWidget(options);
    // The empty option joins the form first, because rebuildOptions() makes its rows from the form
    // and hides this button once the limit is reached.
    m_addOption = makePostsTextButton(l10n::tr(QStringLiteral("Ещё вариант")), [this] {
        m_session->form().poll.options.append(QString());
        rebuildOptions();
        m_session->markPollChanged();
    }, m_pollBox);
    m_addOption->setObjectName(QStringLiteral("post-editor-add-option"));
    m_lockable.append(m_addOption);
    poll->addWidget(m_addOption, 0, Qt::AlignLeft);
    // Makes the row for one yes-or-no setting of the poll. The member pointer says which bool to
    // read and write, so the three switches share one handler, and the form is looked up anew at
    // each use.
    const auto pollSwitch = [this, poll](const QString &title, const char *name, bool PostEditorPoll::*flag) {
        auto *control = new VelminaSwitch(false, [this, flag](bool on) {
            if (m_session->busy())
                return;
            m_session->form().poll.*flag = on;
            m_session->markPollChanged();
        }, title);
        control->setObjectName(QString::fromLatin1(name));
        // apply() sets only the enabled state of these three switches; their values come from this
        // refresher after start().
        m_refreshers.append([this, control, flag] { control->setValue(m_session->form().poll.*flag); });
        poll->addWidget(editorSwitchRow(title, QString(), control));
        return control;
    };
    m_multiple = pollSwitch(l10n::tr(QStringLiteral("Несколько ответов")), "post-editor-multiple", &PostEditorPoll::multiple);
    m_changeAllowed = pollSwitch(l10n::tr(QStringLiteral("Разрешить менять голос")), "post-editor-change-allowed",
                                 &PostEditorPoll::changeAllowed);
    m_showBefore = pollSwitch(l10n::tr(QStringLiteral("Показывать результаты до голосования")), "post-editor-show-before",
                              &PostEditorPoll::showBeforeVote);
    poll->addWidget(makePostsLabel(l10n::tr(QStringLiteral("Анонимный опрос. Новый опрос завершится через 24 часа.")), 12,
                                   PostsTextRole::secondary, m_pollBox));
    column->addWidget(m_pollBox);

    m_saveDraft = makePostsTextButton(l10n::tr(QStringLiteral("Сохранить черновик")),
                                      [this] { spawnDetached(m_session->saveDraft(false)); }, body);
    m_saveDraft->setObjectName(QStringLiteral("post-editor-save-draft"));
    m_lockable.append(m_saveDraft);
    column->addWidget(m_saveDraft, 0, Qt::AlignLeft);
    column->addStretch(1);
    return body;
}

// Each button keeps the index of its row, which is right only while rows and list agree, so a
// change to form.media has to be followed by a call here. Whether the buttons are enabled is also
// settled at this point, so upload() calls it again once the session is no longer busy.
void PostEditorScreen::rebuildAttachments()
{
    clearRows(m_attachments);
    std::vector<Json> &media = m_session->form().media;
    for (size_t i = 0; i < media.size(); ++i) {
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("post-editor-attachment"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 4, 0, 4);
        line->setSpacing(10);
        if (readText(media[i], {"kind"}) == QLatin1String("photo")) {
            auto *thumb = new PostPrivateImage(m_api, readText(media[i], {"id"}), PostImageFit::cover, false, row);
            thumb->setFixedSize(48, 48);
            line->addWidget(thumb);
        } else {
            line->addWidget(new PostGlyph(PostSymbol::file, 24, std::nullopt, false, row));
        }
        const QString name = readText(media[i], {"name"});
        // The number is the place in the whole list, not among the photos: a nameless item at
        // index 2 reads 3, and gets another number when it moves.
        QLabel *label = makePostsLabel(name.isEmpty() ? l10n::trFormat(QStringLiteral("Фото {0}"), {qint64(i) + 1}) : name, 14,
                                       PostsTextRole::main, row);
        // Room for two lines of the name, so a long one can't stretch the row.
        label->setMaximumHeight(2 * label->fontMetrics().lineSpacing() + 2);
        line->addWidget(label, 1);
        QToolButton *up = makeThemedIconButton(postSymbolIcon(PostSymbol::arrowUp), 18, l10n::tr(QStringLiteral("Поднять")));
        up->setEnabled(!m_session->busy() && i > 0);
        connect(up, &QToolButton::clicked, this, [this, i] {
            // The list and the busy flag may have changed since the row was built, so both are
            // looked at again on the click.
            std::vector<Json> &list = m_session->form().media;
            if (i == 0 || i >= list.size() || m_session->busy())
                return;
            // With i = 2, the items at 1 and 2 trade places. The rebuild then gives every row its
            // new index.
            std::swap(list[i - 1], list[i]);
            rebuildAttachments();
            m_session->markChanged();
        });
        line->addWidget(up);
        QToolButton *remove = makeThemedIconButton(postSymbolIcon(PostSymbol::x), 18, l10n::tr(QStringLiteral("Убрать вложение")));
        remove->setEnabled(!m_session->busy());
        connect(remove, &QToolButton::clicked, this, [this, i] {
            std::vector<Json> &list = m_session->form().media;
            if (i >= list.size() || m_session->busy())
                return;
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            rebuildAttachments();
            m_session->markChanged();
        });
        line->addWidget(remove);
        m_attachments->addWidget(row);
    }
}

// Typing only writes into the list and leaves the rows alone, so a field keeps its focus and
// cursor. Adding, removing and restoring options are what lead here.
void PostEditorScreen::rebuildOptions()
{
    clearRows(m_options);
    QStringList &options = m_session->form().poll.options;
    for (int i = 0; i < options.size(); ++i) {
        auto *row = new QWidget;
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        auto *field = new PostsLineField(l10n::trFormat(QStringLiteral("Вариант {0}"), {i + 1}), 100,
                                         QStringLiteral("post-editor-option"), row);
        // Set before the handler is connected, so filling a row marks no change.
        field->setText(options[i]);
        field->edit()->setEnabled(!m_session->busy());
        connect(field->edit(), &QLineEdit::textChanged, this, [this, i](const QString &text) {
            QStringList &list = m_session->form().poll.options;
            if (i < list.size())
                list[i] = text;
            if (!m_filling)
                m_session->markPollChanged();
        });
        line->addWidget(field, 1);
        // Removal stops at two options: with three, one can go, and the two rows built afterwards
        // have no such button.
        if (options.size() >= 3) {
            QToolButton *remove = makeThemedIconButton(postSymbolIcon(PostSymbol::x), 18, l10n::tr(QStringLiteral("Убрать вариант")));
            remove->setObjectName(QStringLiteral("post-editor-remove-option"));
            remove->setEnabled(!m_session->busy());
            connect(remove, &QToolButton::clicked, this, [this, i] {
                QStringList &list = m_session->form().poll.options;
                if (i < list.size())
                    list.removeAt(i);
                rebuildOptions();
                m_session->markPollChanged();
            });
            line->addWidget(remove, 0, Qt::AlignBottom);
        }
        m_options->addWidget(row);
    }
    // With nine options the button is still there, the tenth hides it, and a removal brings it
    // back.
    m_addOption->setVisible(options.size() < kEditorOptionLimit);
}

// Brings the widgets in line with the session and can run after any event, any number of times.
// Text fields are not rewritten here, as that would move the cursor while the user types;
// m_refreshers do it after start().
void PostEditorScreen::apply()
{
    const PostEditorSession &session = *m_session;
    const PostEditorForm &form = session.form();
    // Index 0 is the spinner and 1 the form, in the order the constructor added them.
    m_stack->setCurrentIndex(session.restoring() ? 0 : 1);
    m_publish->setEnabled(!session.busy() && !session.restoring());
    m_progress->setVisible(session.busy());
    m_message->setVisible(session.message().has_value());
    m_message->setText(session.message().value_or(QString()));
    m_titleBox->setVisible(form.kind == QLatin1String("article"));
    // Attachment and option rows aren't in this list: they are deleted at each rebuild and would
    // leave dead pointers in it. They take their enabled state when they are built.
    for (QWidget *one : m_lockable)
        one->setEnabled(!session.busy());
    m_previewButton->setText(m_previewShown ? l10n::tr(QStringLiteral("Скрыть предпросмотр"))
                                            : l10n::tr(QStringLiteral("Предпросмотр")));
    m_preview->setVisible(m_previewShown);
    if (m_previewShown)
        refreshPreview();
    // An empty layout means the selector isn't built yet, so categories that arrive later are
    // picked up at the next state change. Once built, it keeps the entries it was made with.
    if (m_categoryBox->layout()->count() == 0 && !session.categories().empty()) {
        std::vector<std::pair<QString, QString>> entries;
        for (const Json &category : session.categories())
            entries.emplace_back(readText(category, {"_id"}), readText(category, {"title"}));
        // session is const here and the selector has to write, so the form is taken again through
        // m_session.
        PostEditorForm &editable = m_session->form();
        m_categoryBox->layout()->addWidget(selector(l10n::tr(QStringLiteral("Категория")), QStringLiteral("post-editor-category"),
                                                    entries, [&editable] { return editable.category; },
                                                    [&editable](const QString &key) { editable.category = key; }));
        // selector() has just appended its refresher, so the last one belongs to the new combo. It
        // runs now because the fill after start() may already be over, and the combo would
        // otherwise show its first entry whatever form.category says.
        m_refreshers.constLast()();
    }
    m_categoryBox->setVisible(!session.categories().empty());
    // Only the row goes away when the audience narrows; form.internet isn't cleared here.
    m_internetRow->setVisible(form.visibility == QLatin1String("everyone"));
    m_internet->setValue(form.internet);
    m_internet->setEnabled(!session.busy());
    m_pollSwitch->setValue(form.pollEnabled);
    m_pollSwitch->setEnabled(!session.busy());
    m_pollBox->setVisible(form.pollEnabled);
    for (VelminaSwitch *one : {m_multiple, m_changeAllowed, m_showBefore})
        one->setEnabled(!session.busy());
    // Drafts are offered for new posts only, and willPop() makes the same distinction.
    m_saveDraft->setVisible(!session.editing());
}

// apply() calls this only while the preview is open. A closed preview falls behind the form and
// catches up when it is opened.
void PostEditorScreen::refreshPreview()
{
    const PostEditorForm &form = m_session->form();
    // A title of blanks counts as none, but a real one is shown as typed, untrimmed.
    const bool titled = form.kind == QLatin1String("article") && !form.title.trimmed().isEmpty();
    m_previewTitle->setVisible(titled);
    m_previewTitle->setText(form.title);
    // A keystroke lays out the text again, not the attachments.
    const QString shown = form.text.isEmpty() ? l10n::tr(QStringLiteral("Текст публикации появится здесь")) : form.text;
    if (shown != m_previewText->text())
        m_previewText->setText(shown);
    QStringList ids;
    for (const Json &item : form.media)
        ids.append(readText(item, {"id"}));
    // The ids are compared in order, so moving an attachment rebuilds the media just as adding or
    // removing one does.
    if (ids == m_previewMediaIds)
        return;
    m_previewMediaIds = ids;
    clearRows(m_previewMedia);
    // Photos are gathered into one grid above the rest: a file, a photo and another file come out
    // as the photo, then the two files in their order.
    std::vector<Json> photos;
    for (const Json &item : form.media)
        if (readText(item, {"kind"}) == QLatin1String("photo"))
            photos.push_back(item);
    if (!photos.empty())
        m_previewMedia->addWidget(new PostPhotoGrid(m_api, photos));
    for (const Json &item : form.media)
        if (readText(item, {"kind"}) != QLatin1String("photo")) {
            const QString name = readText(item, {"name"});
            m_previewMedia->addWidget(makePostsLabel(name.isEmpty() ? QStringLiteral("Вложение") : name, 14, PostsTextRole::main));
        }
}

void PostEditorScreen::insertMarker(const QString &marker)
{
    QTextCursor cursor = m_text->textCursor();
    std::optional<std::pair<int, int>> selection;
    // No selection is passed for a field the user hasn't entered: no focus, cursor at 0, nothing
    // selected. Once the cursor has moved its position counts even without focus, which the click
    // on a marker button may have taken away.
    if (m_text->hasFocus() || cursor.position() > 0 || cursor.hasSelection())
        selection = std::pair{cursor.selectionStart(), cursor.selectionEnd()};
    const PostMarkerEdit edit = insertPostMarker(m_text->toPlainText(), selection, marker);
    // Goes through textChanged as typing does, so the limit, the form and the change mark are
    // dealt with there. It also resets the cursor, so a fresh one is taken before the position is
    // set.
    m_text->setPlainText(edit.text);
    cursor = m_text->textCursor();
    cursor.setPosition(edit.cursor);
    m_text->setTextCursor(cursor);
}

QCoro::Task<> PostEditorScreen::upload()
{
    if (m_session->busy() || !m_deps.pickFiles)
        co_return;
    QPointer<PostEditorScreen> self(this);
    // A copy in the coroutine's frame, because the page and its m_deps may be gone before the
    // picker closes.
    const auto pick = m_deps.pickFiles;
    std::optional<std::vector<PickedFile>> picked;
    try {
        picked = co_await pick(this, postPickExtensions());
    } catch (...) {
        if (self)
            showPostsSnack(self, std::current_exception());
        co_return;
    }
    if (!self || !picked || picked->empty())
        co_return;
    // The pick is taken or refused as a whole, counted together with what the form already holds.
    // If it doesn't fit, not even its first files go up.
    if (!postAttachmentsFit(static_cast<int>(self->m_session->form().media.size()), static_cast<int>(picked->size()))) {
        showPostsSnack(self, l10n::tr(QStringLiteral("Можно добавить до 10 вложений, включая до 5 фотографий")));
        co_return;
    }
    std::optional<QString> previewed;
    const PickedFile first = picked->front();
    const PostPickKind kind = postPickKind(first.name);
    // Only a single file that has a path gets the preview step; several files, or one that comes
    // as a stream, go straight to the upload. Leaving the preview without a result uploads
    // nothing.
    if (picked->size() == 1 && !first.path.isEmpty() && kind != PostPickKind::other && self->m_deps.previewMedia) {
        const auto preview = self->m_deps.previewMedia;
        previewed = co_await preview(self, first.name, first.path, kind == PostPickKind::video);
        if (!self || !previewed)
            co_return;
    }
    self->m_session->setMessage(std::nullopt);
    // Busy goes up only now, after the last wait for the user, so giving up in the picker or
    // preview has nothing to undo. From here until it comes down, willPop() refuses to close the
    // page.
    self->m_session->setBusy(true);
    const PostsApi api = self->m_api;
    bool added = false;
    // One file at a time in the order picked, so the attachments keep that order. The first
    // failure stops the loop: if the second of three fails, the first stays attached and the third
    // isn't tried.
    for (size_t i = 0; i < picked->size(); ++i) {
        PostUploadFile file = editorUploadOf((*picked)[i]);
        // previewed is set only when one file was picked, so index 0 is that file. The record is
        // replaced whole, which leaves nothing of the original's size or stream.
        if (i == 0 && previewed) {
            // The edited photo or trimmed video, read within the limits as
            // any other file is.
            file = PostUploadFile{.name = withExtensionOf(file.name, *previewed), .path = *previewed};
        }
        std::optional<Json> media;
        std::optional<QString> failure;
        try {
            const QByteArray bytes = co_await readUploadBytes(file);
            media = co_await api.uploadMedia(bytes, file.name);
        } catch (...) {
            // Kept as text until the check below, which serves success and failure alike before
            // the page is touched.
            failure = postsErrorText(std::current_exception());
        }
        if (!self)
            co_return;
        if (failure) {
            self->m_session->setMessage(failure);
            break;
        }
        self->m_session->form().media.push_back(*media);
        added = true;
        // The session is still busy, so the new row appears with its buttons disabled; the rebuild
        // after the loop enables them.
        self->rebuildAttachments();
    }
    self->m_session->setBusy(false);
    // The files already up stay in the form, and so in the next draft.
    if (added)
        self->m_session->markChanged();
    self->rebuildAttachments();
    self->apply();
}

QCoro::Task<> PostEditorScreen::publish()
{
    QPointer<PostEditorScreen> self(this);
    // Takes the keyboard focus off the field being edited before the session publishes.
    setFocus();
    PostEditorSession *session = m_session;
    const std::optional<Json> post = co_await session->publish();
    // No post back means nothing was published, and the editor stays open.
    if (!self || !post)
        co_return;
    self->markClosing();
    // The result travels as the post's JSON text in a byte array, so the receiver has to parse it.
    // The back button pops with no result.
    popEditorWith(self, QVariant(QByteArray::fromStdString(post->dump())));
}

// Decides whether the page may close. A busy session refuses outright and an unchanged one lets go
// at once. A new post is first saved as a draft, and if that leaves nothing changed the page
// closes without a question. The dialog remains for an edited post and for changes the draft
// didn't take in.
QCoro::Task<bool> PostEditorScreen::willPop()
{
    if (m_session->busy())
        co_return false;
    if (!m_session->changed())
        co_return true;
    QPointer<PostEditorScreen> self(this);
    if (!m_session->editing()) {
        PostEditorSession *session = m_session;
        co_await session->saveDraft(false);
        // With the page gone there is nothing left to pop, so the answer is no.
        if (!self)
            co_return false;
    }
    if (!self->m_session->changed())
        co_return true;
    const VelminaConfirmation question{
        .title = l10n::tr(QStringLiteral("Закрыть редактор?")),
        .message = self->m_session->editing() ? l10n::tr(QStringLiteral("Несохранённые изменения будут потеряны."))
                                              : l10n::tr(QStringLiteral("Последний сохранённый черновик останется в аккаунте.")),
        .cancel = l10n::tr(QStringLiteral("Продолжить")),
        .proceed = l10n::tr(QStringLiteral("Закрыть"))};
    const bool close = co_await confirmWithVelminaDialog(self, question);
    co_return close && self;
}

// Returns the chosen InternetChoice as a number, or nullopt when the dialog closes without a
// choice or the page goes away.
QCoro::Task<std::optional<int>> PostEditorScreen::askInternet()
{
    QPointer<PostEditorScreen> self(this);
    // Each action closes the dialog that holds it with its answer.
    const auto answering = [](std::shared_ptr<QPointer<QWidget>> action, PostEditorSession::InternetChoice choice) {
        return [action, choice] {
            if (*action)
                closeEnclosingLayer(*action, QVariant(static_cast<int>(choice)));
        };
    };
    // The callback has to be made before the button it belongs to, so it gets a shared holder that
    // starts empty and is filled once the button exists. The QPointer inside turns null with the
    // button, and a call after that does nothing.
    auto localSelf = std::make_shared<QPointer<QWidget>>();
    auto *local = new VelminaDialogAction(
        {.label = l10n::tr(QStringLiteral("Без интернета")), .onPressed = answering(localSelf, PostEditorSession::InternetChoice::local)});
    *localSelf = local;
    local->setObjectName(QStringLiteral("post-editor-internet-local"));
    auto grantSelf = std::make_shared<QPointer<QWidget>>();
    auto *grant = new VelminaFilledButton(l10n::tr(QStringLiteral("Дать разрешение")),
                                          answering(grantSelf, PostEditorSession::InternetChoice::consent));
    *grantSelf = grant;
    grant->setObjectName(QStringLiteral("post-editor-internet-grant"));
    auto *dialog = new VelminaAlertDialog(
        {.title = l10n::tr(QStringLiteral("Нужно разрешение на доступ в интернете")),
         .message = l10n::tr(QStringLiteral("Чтобы пост был виден в интернете, один раз дайте разрешение в настройках постов. "
                                            "Можно и опубликовать его только для пользователей Velmina.")),
         .actions = {local, grant}});
    dialog->setObjectName(QStringLiteral("post-editor-internet-dialog"));
    const std::optional<QVariant> answer = co_await showVelminaDialog(this, dialog);
    // Only the two buttons close the dialog with an int from here, so an absent answer or one of
    // another type counts as no choice.
    if (!self || !answer || answer->typeId() != QMetaType::Int)
        co_return std::nullopt;
    if (answer->toInt() == static_cast<int>(PostEditorSession::InternetChoice::consent)) {
        // Waits until the consent screen is left, then returns the same choice whatever was
        // decided there. The caller learns that consent was chosen, not that it was given.
        co_await openPostsInternetConsentScreen(self, self->m_api, self->m_deps.launcher);
        if (!self)
            co_return std::nullopt;
    }
    co_return answer->toInt();
}

} // namespace velmina
