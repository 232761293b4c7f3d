/*
 * Builds two sheets around one message's text. The first shows it read-only for selecting and
 * opens its own menu to copy, select all or pass a quoted fragment to the caller. The second sends
 * the text through AppState's AI composer under a time limit, then hands the translation to a
 * callback or shows it in place, with apply redrawing from m_busy, m_translation and m_error.
 * Closing the layer may destroy a sheet, so what is needed afterwards is copied to locals first,
 * and the sheets' coroutines test a QPointer when they wake.
 */
#include "ui/chat/message_text_sheets.h"

#include "l10n/tr.h"
#include "api/result_map.h"
#include "state/app_state.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "theme/velmina_theme.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/rounded_surface.h"
#include "ui/widgets/velmina_action_menu.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/thin_progress_bar.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtGui/QClipboard>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QVBoxLayout>

#include <memory>

namespace velmina {

namespace {


// A raised sheet with its top corners rounded 24.
class TextSheetFrame : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        paintSheetSurface(this, 24, VelminaColors::of(this).raised());
    }
};

// Read-only plain text the user may select, in the given size and line height.
QPlainTextEdit *selectableText(const QString &text, double size, double lineHeight, QWidget *parent)
{
    auto *view = new QPlainTextEdit(parent);
    view->setReadOnly(true);
    view->setPlainText(text);
    view->setFrameShape(QFrame::NoFrame);
    view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Keeps the edit's standard menu away; eventFilter opens the sheet's own instead.
    view->setContextMenuPolicy(Qt::NoContextMenu);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Registered after setPlainText, because the line height is merged into the blocks that exist
    // when the hook runs.
    whenThemed(view, [size, lineHeight](QWidget *w) {
        auto *edit = static_cast<QPlainTextEdit *>(w);
        QFont font = themeOf(w).textTheme.bodyMedium.withSize(size).font();
        edit->setFont(font);
        QPalette palette = edit->palette();
        palette.setColor(QPalette::Text, VelminaColors::of(w).textMain);
        // A transparent base lets the sheet's painted surface show through.
        palette.setColor(QPalette::Base, Qt::transparent);
        edit->setPalette(palette);
        // The line height as a fixed distance between the lines.
        QTextCursor all(edit->document());
        all.select(QTextCursor::Document);
        QTextBlockFormat format;
        // A size of 17 with a factor of 1.42 gives 24.14. Merging sets this property alone and
        // keeps the blocks' other formatting.
        format.setLineHeight(size * lineHeight, QTextBlockFormat::FixedHeight);
        all.mergeBlockFormat(format);
    });
    return view;
}

// The alignment passed here makes the note left and top aligned, whatever the helper's name says.
// The style is a function so that the colour comes from the label's own theme.
QLabel *sheetNote(const QString &text, double size)
{
    return centredLabel(
        text,
        [size](const QWidget *w) {
            TextStyle style = themeOf(w).textTheme.bodyMedium.withSize(size);
            style.color = VelminaColors::of(w).textSec;
            return style;
        },
        Qt::AlignLeft | Qt::AlignTop);
}

} // namespace

// Takes the two ends in either order and gives nullopt for a negative, empty or out-of-range
// selection. For "hello world" with start 11 and end 5 it cuts six characters from 5, " world",
// and returns "world". A selection of spaces alone gives an empty string, not nullopt, so callers
// that need real text must test for that too.
std::optional<QString> replyFragmentOffer(const QString &text, int start, int end)
{
    if (start < 0 || end < 0 || start == end || std::max(start, end) > text.size())
        return std::nullopt;
    const int from = std::min(start, end);
    return text.mid(from, std::abs(end - start)).trimmed();
}

// ---- MessageTextSelectionSheet ----------------------------------------------

MessageTextSelectionSheet::MessageTextSelectionSheet(QString text, std::function<void(QString)> onReplyWithFragment,
                                                     QWidget *parent)
    : QWidget(parent), m_full(std::move(text)), m_onReply(std::move(onReplyWithFragment))
{
    setObjectName(QStringLiteral("message-text-selection-sheet"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *frame = new TextSheetFrame;
    outer->addWidget(frame);
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new VelminaSheetHeader({.title = l10n::tr(QStringLiteral("Выделить текст")),
                                              .onClose = [this] { closeEnclosingLayer(this); }}));
    auto *body = new QVBoxLayout;
    body->setContentsMargins(20, 0, 20, 16);
    body->setSpacing(0);
    body->addWidget(sheetNote(l10n::tr(QStringLiteral("Удерживайте слово и потяните за края выделения")), 13.5));
    body->addSpacing(10);
    m_text = selectableText(m_full, 17, 1.42, nullptr);
    m_text->setObjectName(QStringLiteral("message-selectable-text"));
    // The viewport, not the edit itself, receives the mouse's context menu events in a Qt scroll
    // area. The filter compares against m_text, so that is set first.
    m_text->viewport()->installEventFilter(this);
    m_text->setMinimumHeight(80);
    // The stretch here and on the body gives the text the height left over by the header and the
    // button.
    body->addWidget(m_text, 1);
    column->addLayout(body, 1);
    auto *foot = new QVBoxLayout;
    foot->setContentsMargins(16, 4, 16, 12);
    m_copyAll = new VelminaFilledButton(l10n::tr(QStringLiteral("Скопировать всё")), {}, hugeIcon(0xF759));
    m_copyAll->setObjectName(QStringLiteral("copy-all"));
    connect(m_copyAll, &QAbstractButton::clicked, this, &MessageTextSelectionSheet::copyAll);
    foot->addWidget(m_copyAll);
    column->addLayout(foot);
}

// Select all is offered in every case. Copy needs a selection, and reply needs both a callback and
// an offer from replyFragmentOffer; with no selection start equals end, so the offer is nullopt
// and one label remains.
QStringList MessageTextSelectionSheet::menuLabels() const
{
    QStringList labels;
    const QTextCursor cursor = m_text->textCursor();
    if (cursor.hasSelection())
        labels << l10n::tr(QStringLiteral("Копировать"));
    labels << l10n::tr(QStringLiteral("Выбрать все"));
    if (m_onReply && replyFragmentOffer(m_full, cursor.selectionStart(), cursor.selectionEnd()))
        labels << l10n::tr(QStringLiteral("Ответить на фрагмент"));
    return labels;
}

void MessageTextSelectionSheet::replyWithSelection()
{
    const QTextCursor cursor = m_text->textCursor();
    // Cut from m_full rather than taken from the cursor, whose selectedText() would give U+2029 in
    // place of line breaks.
    const std::optional<QString> fragment = replyFragmentOffer(m_full, cursor.selectionStart(), cursor.selectionEnd());
    if (!m_onReply || !fragment || fragment->isEmpty())
        return;
    // The callback and the quote are copied because closing may destroy the sheet and m_onReply
    // with it. The reply runs last, once the layer has been told to close.
    const auto reply = m_onReply;
    const QString quoted = *fragment;
    closeEnclosingLayer(this);
    reply(quoted);
}

void MessageTextSelectionSheet::copyAll()
{
    QGuiApplication::clipboard()->setText(m_full);
    // Looked up while the sheet is still in the window, since the snack is shown after the layer
    // closes.
    OverlayHost *host = OverlayHost::of(this);
    closeEnclosingLayer(this);
    if (host)
        host->showSnack(l10n::tr(QStringLiteral("Скопировано")), std::nullopt, std::chrono::seconds(1));
}

bool MessageTextSelectionSheet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_text->viewport() && event->type() == QEvent::ContextMenu) {
        // The position is read now and passed by value: the event lasts only for this delivery,
        // while the menu's coroutine goes on after it. Returning true ends the event's handling
        // here.
        spawnDetached(openMenu(static_cast<QContextMenuEvent *>(event)->globalPos()));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<> MessageTextSelectionSheet::openMenu(QPoint at)
{
    const QPointer<MessageTextSelectionSheet> self(this);
    const QStringList labels = menuLabels();
    QList<VelminaActionSheetItem> items;
    // Each label is also the item's value, so the comparisons below must use the same strings as
    // menuLabels; a label changed in one place alone would be shown but do nothing.
    for (const QString &label : labels)
        items.append({.value = label, .label = label});
    auto choosing = showActionMenuAtPointer(this, items, l10n::tr(QStringLiteral("Выделить текст")), at);
    const std::optional<QString> chosen = co_await std::move(choosing);
    // The sheet may have gone while the menu was open, so self is tested before m_text is touched.
    // No choice leaves the selection as it is.
    if (!self || !chosen)
        co_return;
    if (*chosen == l10n::tr(QStringLiteral("Копировать")))
        m_text->copy();
    else if (*chosen == l10n::tr(QStringLiteral("Выбрать все")))
        m_text->selectAll();
    else if (*chosen == l10n::tr(QStringLiteral("Ответить на фрагмент")))
        replyWithSelection();
}

// ---- MessageTranslationSheet ------------------------------------------------

MessageTranslationSheet::MessageTranslationSheet(AppState &state, QString text, QString chatId,
                                                 std::function<void(QString)> onTranslated, QWidget *parent)
    : QWidget(parent), m_state(state), m_text(std::move(text)), m_chatId(std::move(chatId)),
      m_onTranslated(std::move(onTranslated))
{
    setObjectName(QStringLiteral("message-translation-sheet"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *frame = new TextSheetFrame;
    outer->addWidget(frame);
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new VelminaSheetHeader({.title = l10n::tr(QStringLiteral("Перевести сообщение")),
                                              .icon = hugeIcon(0xF658),
                                              .onClose = [this] { closeEnclosingLayer(this); }}));
    auto *body = new QVBoxLayout;
    body->setContentsMargins(20, 0, 20, 18);
    body->setSpacing(0);
    // The one language the assistant offers, shown as the field's value.
    auto *language = sheetNote(l10n::tr(QStringLiteral("Язык перевода")), 12);
    body->addWidget(language);
    auto *choice = new QLabel(l10n::tr(QStringLiteral("Орвен · русский ↔ английский")));
    choice->setTextFormat(Qt::PlainText);
    choice->setObjectName(QStringLiteral("translation-language"));
    applyTextStyle(choice, [](const QWidget *w) {
        TextStyle style = themeOf(w).textTheme.bodyMedium.withSize(15);
        style.color = VelminaColors::of(w).textMain;
        return style;
    });
    body->addWidget(choice);
    body->addSpacing(8);
    QLabel *note = sheetNote(
        l10n::tr(QStringLiteral("Орвен определит направление перевода. Для этого выбранный текст отправится на сервер.")),
        13);
    note->setWordWrap(true);
    body->addWidget(note);
    body->addSpacing(14);
    // The run's bar; the wait has no measure, so it stands part-filled.
    m_progress = new ThinProgressBar(0.35);
    m_progress->setFixedHeight(4);
    body->addWidget(m_progress);
    body->addSpacing(8);
    m_errorLabel = new QLabel;
    m_errorLabel->setTextFormat(Qt::PlainText);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setObjectName(QStringLiteral("translation-error"));
    // The gap of 10 belongs to the label, so it disappears with it when there is no error; spacing
    // added to the layout would stay.
    m_errorLabel->setContentsMargins(0, 0, 0, 10);
    whenThemed(m_errorLabel, [](QWidget *w) {
        QPalette palette = w->palette();
        palette.setColor(QPalette::WindowText, VelminaColors::of(w).danger());
        w->setPalette(palette);
    });
    body->addWidget(m_errorLabel);
    m_translate = new VelminaFilledButton(l10n::tr(QStringLiteral("Перевести")));
    m_translate->setObjectName(QStringLiteral("translate"));
    // The coroutine runs detached from the click and can outlast the sheet; translate does its own
    // checks for that.
    connect(m_translate, &QAbstractButton::clicked, this, [this] { spawnDetached(translate()); });
    body->addWidget(m_translate);
    // The translation's box: corners rounded 14.
    m_box = new RoundedSurface(14);
    auto *boxed = new QVBoxLayout(m_box);
    boxed->setContentsMargins(14, 14, 14, 14);
    m_shown = new QLabel;
    m_shown->setObjectName(QStringLiteral("translation-text"));
    m_shown->setTextFormat(Qt::PlainText);
    m_shown->setWordWrap(true);
    m_shown->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Selected parts copy with the keyboard; menus live in the window's overlays.
    m_shown->setContextMenuPolicy(Qt::NoContextMenu);
    applyTextStyle(m_shown, [](const QWidget *w) {
        TextStyle style = themeOf(w).textTheme.bodyMedium.withSize(15);
        style.color = VelminaColors::of(w).textMain;
        return style;
    });
    boxed->addWidget(m_shown);
    body->addWidget(m_box);
    body->addSpacing(8);
    m_copy = new VelminaFilledButton(l10n::tr(QStringLiteral("Скопировать перевод")), {}, hugeIcon(0xF759));
    m_copy->setObjectName(QStringLiteral("copy-translation"));
    connect(m_copy, &QAbstractButton::clicked, this, [this] {
        // This sheet stays open after copying, so the host can be looked up afterwards, unlike in
        // copyAll.
        if (!m_translation)
            return;
        QGuiApplication::clipboard()->setText(*m_translation);
        if (OverlayHost *host = OverlayHost::of(this))
            host->showSnack(l10n::tr(QStringLiteral("Перевод скопирован")));
    });
    body->addWidget(m_copy);
    column->addLayout(body);
    // Comes last because apply touches the widgets made above; it hides the progress bar, the
    // error and the result until there is something to show.
    apply();
}

// Draws one of three states. Idle or failed shows the button, with the error if there is one; busy
// shows the progress bar and a disabled button; a translation replaces the button with the box and
// the copy button. Call it after changing m_busy, m_translation or m_error, as nothing else brings
// the widgets in line.
void MessageTranslationSheet::apply()
{
    m_progress->setVisible(m_busy);
    m_errorLabel->setVisible(m_error.has_value());
    m_errorLabel->setText(m_error.value_or(QString()));
    m_translate->setVisible(!m_translation);
    m_translate->setEnabled(!m_busy);
    m_translate->setText(m_busy ? l10n::tr(QStringLiteral("Переводим…")) : l10n::tr(QStringLiteral("Перевести")));
    m_box->setVisible(m_translation.has_value());
    m_shown->setText(m_translation.value_or(QString()));
    m_copy->setVisible(m_translation.has_value());
}

QCoro::Task<> MessageTranslationSheet::translate()
{
    // One run at a time: a second call during the wait returns at once.
    if (m_busy)
        co_return;
    const QPointer<MessageTranslationSheet> self(this);
    // Remembered so that an answer arriving after a change of account can be told apart.
    const QString user = m_state.currentUserId();
    m_busy = true;
    m_translation.reset();
    m_error.reset();
    apply();
    // The slot is shared between this coroutine and the inner call, so it stays valid for
    // whichever of them finishes last.
    auto answer = std::make_shared<std::optional<ResultMap>>();
    AppState *state = &m_state;
    // The lambda captures nothing and takes its values as parameters: a coroutine's parameters are
    // copied into its frame, while captures would live in this temporary closure and be gone after
    // the first suspension. It is given the state, not the sheet, so it never touches a sheet that
    // has closed.
    QCoro::Task<> call = [](AppState *state, QString chatId, QString text,
                            std::shared_ptr<std::optional<ResultMap>> out) -> QCoro::Task<> {
        QCoro::Task<ResultMap> running = state->runAiComposer(QStringLiteral("translate"), chatId, text);
        *out = co_await std::move(running);
    }(state, m_chatId, m_text, answer);
    QCoro::Task<WaitResult> waiting = waitAtMost(m_state.clock(), kTimeout, std::move(call));
    const WaitResult waited = co_await std::move(waiting);
    // A closed sheet takes no answer; another account's closes it.
    if (!self)
        co_return;
    // Reads the member m_state, so it has to follow the test of self.
    if (m_state.currentUserId() != user) {
        closeEnclosingLayer(this);
        co_return;
    }
    // At most one of these gets set. A success whose text is missing or blank, or a failure with
    // an empty error, leaves no failure message and ends in the general "Перевод недоступен"
    // below.
    std::optional<QString> candidate;
    std::optional<QString> failure;
    if (waited.outcome == WaitOutcome::TimedOut) {
        failure = l10n::tr(QStringLiteral("Перевод занял слишком много времени. Попробуйте ещё раз."));
    } else if (!waited.completed() || !*answer) {
        failure = l10n::tr(QStringLiteral("Не удалось перевести сообщение. Попробуйте ещё раз."));
    } else if ((*answer)->success()) {
        candidate = readText((*answer)->json(), {"text"});
    } else if (const QString error = (*answer)->error(); !error.isEmpty()) {
        failure = error;
    }
    const QString trimmed = candidate.value_or(QString()).trimmed();
    // With a callback the sheet never shows the translation itself: it closes and hands the text
    // over. The callback is copied first, as in replyWithSelection, and m_busy stays set because
    // this sheet is finished.
    if (!trimmed.isEmpty() && m_onTranslated) {
        const auto hand = m_onTranslated;
        closeEnclosingLayer(this);
        hand(trimmed);
        co_return;
    }
    // Reached on failure or when there is no callback. Exactly one of m_translation and m_error is
    // filled, both having been cleared at the start; after an error the button is enabled again
    // for another try.
    m_busy = false;
    if (!trimmed.isEmpty())
        m_translation = trimmed;
    else
        m_error = failure.value_or(l10n::tr(QStringLiteral("Перевод недоступен")));
    apply();
}

} // namespace velmina
