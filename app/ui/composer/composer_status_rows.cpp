/*
 * Turns the composer's state into a list of row descriptions and shows that list as widgets.
 * composerStatusRows works on plain data and decides which rows exist, in what order and with what
 * text. The view's setRows takes its result together with the actions, compares a signature of the
 * rows with the last one, and rebuilds the column through makeRow only when it differs. Two kinds
 * of row can be stood in for by widgets that belong to the owner; these are hidden and shown
 * again, while the other rows are deleted and made anew.
 */
#include "ui/composer/composer_status_rows.h"
#include "ui/widgets/thin_progress_bar.h"

#include "l10n/tr.h"
#include "models/message_markup.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "ui/composer/composer_glyphs.h"
#include "ui/widgets/widget_style.h"

#include <QtCore/QRegularExpression>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace velmina {

namespace {

// Statuses that earn a row. An entry with any other status is passed over, so the search in
// uploadRow goes on to older messages.
const QStringList &uploadStates()
{
    static const QStringList states{QStringLiteral("preparing"), QStringLiteral("waiting"),
                                    QStringLiteral("uploading"), QStringLiteral("paused"), QStringLiteral("sending")};
    return states;
}

std::optional<ComposerStatusRowSpec> uploadRow(const ComposerStatusInputs &in)
{
    // No upload row while the list shows its newest end.
    if (in.atBottom)
        return std::nullopt;
    // The messages are chronological, so walking backwards finds the newest one whose upload is
    // still under way; the first match ends the search.
    for (auto it = in.messages.rbegin(); it != in.messages.rend(); ++it) {
        const MessagePtr &message = *it;
        if (!message)
            continue;
        const auto entry = in.uploads.constFind(message->id);
        if (entry == in.uploads.cend() || !uploadStates().contains(entry->status))
            continue;
        ComposerStatusRowSpec row{.kind = ComposerStatusRowSpec::Kind::upload};
        row.title = message->fileName && !message->fileName->isEmpty() ? *message->fileName
                                                                       : l10n::tr(QStringLiteral("Файл"));
        const QString &status = entry->status;
        if (status == u"preparing") {
            row.subtitle = l10n::tr(QStringLiteral("Подготовка файла"));
        } else if (status == u"waiting") {
            row.subtitle = l10n::tr(QStringLiteral("Ожидание сети"));
        } else if (status == u"sending") {
            row.subtitle = l10n::tr(QStringLiteral("Отправка файла"));
        } else {
            // Reached by "uploading" and "paused". Both show the percentage, 0.5 reading as 50%
            // and an unknown progress as 0%, but only "uploading" gets the bar.
            const double progress = entry->progress.value_or(0.0);
            row.subtitle = l10n::trFormat(QStringLiteral("Загрузка файла · {0}%"), {qRound(progress * 100)});
            if (status == u"uploading")
                row.progress = std::clamp(progress, 0.0, 1.0);
        }
        row.closeTooltip = l10n::tr(QStringLiteral("Отменить загрузку"));
        // Carried along so that the close button can later tell cancelUpload which upload is
        // meant.
        row.messageId = message->id;
        return row;
    }
    return std::nullopt;
}

} // namespace

QString editBarPreview(const QString &baseText)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // Line breaks and tabs collapse too, so a text of several paragraphs becomes one running line.
    // The last trim removes a blank that the conversion to plain text may leave at either end.
    return MessageMarkup::plainText(baseText.trimmed()).replace(blanks, QStringLiteral(" ")).trimmed();
}

std::vector<ComposerStatusRowSpec> composerStatusRows(const ComposerStatusInputs &in)
{
    using Kind = ComposerStatusRowSpec::Kind;
    // Each condition is tested on its own, so several rows can show together; the order of these
    // blocks is the order on screen.
    std::vector<ComposerStatusRowSpec> rows;
    if (in.forwardCount > 0)
        rows.push_back({.kind = Kind::forward,
                        .title = in.forwardCount == 1
                                     ? l10n::tr(QStringLiteral("Пересылка сообщения"))
                                     : l10n::trFormat(QStringLiteral("Пересылка · {0}"), {in.forwardCount}),
                        .subtitle = in.forwardPreview,
                        .closeTooltip = l10n::tr(QStringLiteral("Отменить пересылку")),
                        .closeEnabled = !in.forwardSending});
    // A base text of blanks alone gives an empty subtitle, for which makeRow adds no second label.
    if (in.editing)
        rows.push_back({.kind = Kind::edit,
                        .title = l10n::tr(QStringLiteral("Изменение сообщения")),
                        .subtitle = in.editingBaseText.trimmed().isEmpty() ? QString() : editBarPreview(in.editingBaseText),
                        .closeTooltip = l10n::tr(QStringLiteral("Отменить редактирование"))});
    // The presence of the name decides, not its content; an empty string would still produce a
    // row.
    if (in.longTextFileName)
        rows.push_back({.kind = Kind::longText,
                        .title = *in.longTextFileName,
                        .subtitle = in.longTextSize,
                        .closeTooltip = l10n::tr(QStringLiteral("Убрать"))});
    // While the album is being sent the row stays but changes its subtitle, and closeEnabled turns
    // off both its close button and the tap on the row.
    if (in.attachedPhotos > 0)
        rows.push_back({.kind = Kind::photos,
                        .title = l10n::tr(QStringLiteral("Фото к сообщению")),
                        .subtitle = in.sendingAlbum
                                        ? l10n::tr(QStringLiteral("Подготавливаем к отправке…"))
                                        : l10n::trFormat(QStringLiteral("Выбрано {0} из 5"), {in.attachedPhotos}),
                        .closeTooltip = l10n::tr(QStringLiteral("Убрать все фото")),
                        .closeEnabled = !in.sendingAlbum});
    // An unset downloadProgress is passed on as it is and yields a row without a bar.
    if (in.downloadTitle)
        rows.push_back({.kind = Kind::download,
                        .title = *in.downloadTitle,
                        .progress = in.downloadProgress,
                        .closeTooltip = l10n::tr(QStringLiteral("Отменить загрузку"))});
    if (std::optional<ComposerStatusRowSpec> upload = uploadRow(in))
        rows.push_back(std::move(*upload));
    return rows;
}

// ---- the view --------------------------------------------------------------------

namespace {

class Divider : public QWidget {
public:
    Divider() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // At a width of 300 the line runs 268 pixels from x = 16; below 32 the maximum with 0
        // keeps the width from going negative.
        painter.fillRect(QRect(16, 0, std::max(0, width() - 32), 1), VelminaColors::of(this).border);
    }
};

// A row the user can tap (the photos row opens the expanded composer).
class StatusRow : public QWidget {
public:
    std::function<void()> onTap;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Acts on release, and only inside the row, so dragging off the row before letting go
        // cancels the tap.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap)
            onTap();
    }
};

VelminaIcon iconOf(ComposerStatusRowSpec::Kind kind)
{
    using Kind = ComposerStatusRowSpec::Kind;
    // The three kinds that stand for a file share one glyph. The return after the switch covers a
    // value outside the enumerators.
    switch (kind) {
    case Kind::forward:
        return composer_glyphs::forward();
    case Kind::edit:
        return composer_glyphs::edit();
    case Kind::photos:
        return composer_glyphs::photo();
    case Kind::longText:
    case Kind::download:
    case Kind::upload:
        return composer_glyphs::file();
    }
    return composer_glyphs::file();
}

// Makes the button of a row; an empty action gives a disabled button, which is how makeRow
// switches closing off.
QToolButton *rowButton(const VelminaIcon &icon, const QString &tooltip, std::function<void()> action)
{
    QToolButton *button = makeThemedIconButton(icon, 20, tooltip, 36);
    // Has to come before the connect below, which moves the action away and leaves nothing
    // reliable to test.
    button->setEnabled(bool(action));
    QObject::connect(button, &QToolButton::clicked, button, [action = std::move(action)] {
        if (action)
            action();
    });
    return button;
}

} // namespace

ComposerStatusRows::ComposerStatusRows(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("composer-status-rows"));
    m_column = new QVBoxLayout(this);
    // No margins and no spacing: the rows bring their own padding, and the dividers sit directly
    // between them.
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
}

// Replaces the rows and actions, touching the widgets only if something in the signature changed.
// Buttons copy their functions when they are built, so a call with an equal signature leaves the
// earlier functions in place on them.
void ComposerStatusRows::setRows(std::vector<ComposerStatusRowSpec> rows, ComposerStatusActions actions)
{
    // The control characters \x1f and \x1e part fields and rows, so that "ab" with "c" does not
    // read like "a" with "bc". Progress enters with three decimals: 0.5001 and 0.5004 both give
    // 0.500 and cause no rebuild.
    QString signature;
    for (const ComposerStatusRowSpec &row : rows)
        signature += QStringLiteral("%1\x1f%2\x1f%3\x1f%4\x1f%5\x1f%6\x1e")
                         .arg(int(row.kind))
                         .arg(row.title, row.subtitle)
                         .arg(row.progress ? QString::number(*row.progress, 'f', 3) : QString())
                         .arg(row.closeEnabled)
                         .arg(row.messageId);
    // Stored before the comparison, so rows() and isEmpty() answer for the latest call even when
    // the widgets stay.
    m_actions = std::move(actions);
    m_rows = std::move(rows);
    if (signature == m_signature)
        return;
    m_signature = signature;
    // takeAt hands over the layout item but not its widget, so the two are dealt with separately.
    // The owner's card and bar are only hidden; testing item->widget() first keeps a null widget
    // from matching an empty QPointer.
    while (QLayoutItem *item = m_column->takeAt(0)) {
        if (item->widget() && item->widget() == m_longTextCard)
            m_longTextCard->hide();
        else if (item->widget() && item->widget() == m_downloadBar)
            m_downloadBar->hide();
        else
            delete item->widget();
        delete item;
    }
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (i > 0)
            m_column->addWidget(new Divider);
        m_column->addWidget(makeRow(m_rows[i], int(i)));
    }
    // With no rows the whole widget is hidden and takes no space in its parent's layout.
    setVisible(!m_rows.empty());
    updateGeometry();
}

// Returns the widget for one row, either the owner's own or a new StatusRow. The index only goes
// into the object name, and setRows adds the result to the column.
QWidget *ComposerStatusRows::makeRow(const ComposerStatusRowSpec &spec, int index)
{
    using Kind = ComposerStatusRowSpec::Kind;
    // The owner's bar replaces the generic row entirely, so title, progress and close button of
    // the spec are not used. If no bar was set, or it has been destroyed and the QPointer is null,
    // the generic row is built instead.
    if (spec.kind == Kind::download && m_downloadBar) {
        m_downloadBar->setParent(this);
        m_downloadBar->setProperty("kind", int(spec.kind));
        // Needed each time: setRows hid the bar while clearing the column, and moving a widget to
        // a new parent hides it as well.
        m_downloadBar->show();
        return m_downloadBar;
    }
    if (spec.kind == Kind::longText && m_longTextCard) {
        m_longTextCard->setParent(this);
        m_longTextCard->setProperty("kind", int(spec.kind));
        m_longTextCard->show();
        return m_longTextCard;
    }
    auto *row = new StatusRow;
    row->setObjectName(QStringLiteral("composer-status-row-%1").arg(index));
    row->setProperty("kind", int(spec.kind));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(12, 7, 6, 7);
    line->setSpacing(9);
    const VelminaIcon icon = iconOf(spec.kind);
    auto *glyph = new QLabel;
    // The icon is captured by value, since the callback can run after this function has returned.
    whenThemed(glyph, [icon](QWidget *w) {
        static_cast<QLabel *>(w)->setPixmap(
            VelminaIcons::pixmap(icon, 20, VelminaColors::of(w).accent, w->devicePixelRatioF()));
    });
    line->addWidget(glyph, 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto *title = plainLabel(spec.title);
    title->setObjectName(QStringLiteral("composer-status-title"));
    const bool edit = spec.kind == Kind::edit;
    applyTextStyle(title, [](const QWidget *w) {
        TextStyle style = themeOf(w).textTheme.bodyMedium.withSize(14).withWeight(600);
        style.color = VelminaColors::of(w).accent;
        return style;
    });
    texts->addWidget(title);
    if (!spec.subtitle.isEmpty()) {
        auto *subtitle = plainLabel(spec.subtitle);
        subtitle->setObjectName(QStringLiteral("composer-status-subtitle"));
        applyTextStyle(subtitle, [edit](const QWidget *w) {
            TextStyle style = themeOf(w).textTheme.bodySmall.withSize(edit ? 13 : 12);
            style.color = VelminaColors::of(w).textSec;
            return style;
        });
        // One line here (two for the edited text), the rest elided.
        subtitle->setWordWrap(edit);
        // With a line spacing of 16 this allows 18 pixels, or 34 for the edited text; whatever
        // wraps beyond that is cut off.
        subtitle->setMaximumHeight(QFontMetrics(subtitle->font()).lineSpacing() * (edit ? 2 : 1) + 2);
        subtitle->setMinimumWidth(40);
        // Ignored makes the layout disregard the text's natural width, so a long file name cannot
        // force the composer wider. The title gets the same policy below.
        subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        texts->addWidget(subtitle);
    }
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    if (spec.progress) {
        texts->addSpacing(5);
        auto *progress = new ThinProgressBar(*spec.progress);
        progress->setObjectName(QStringLiteral("composer-status-progress"));
        texts->addWidget(progress);
    }
    line->addLayout(texts, 1);

    // Stays empty when the owner gave no matching action, and rowButton then disables the button.
    std::function<void()> close;
    switch (spec.kind) {
    case Kind::forward:
        close = m_actions.closeForward;
        break;
    case Kind::edit:
        // This extra button exists only if its action was given, and is added before the close
        // button so that it stands to its left in a left-to-right layout.
        if (m_actions.changeMedia) {
            QToolButton *media = rowButton(composer_glyphs::photo(), l10n::tr(QStringLiteral("Поменять медиа")),
                                           m_actions.changeMedia);
            media->setObjectName(QStringLiteral("composer-status-change-media"));
            line->addWidget(media, 0, Qt::AlignVCenter);
        }
        close = m_actions.cancelEditing;
        break;
    case Kind::longText:
        close = m_actions.removeLongText;
        break;
    case Kind::photos:
        close = m_actions.removePhotos;
        if (!spec.closeEnabled)
            row->onTap = {};
        else
            row->onTap = m_actions.openPhotos;
        break;
    case Kind::download:
        close = m_actions.cancelDownload;
        break;
    case Kind::upload:
        // The check comes before wrapping: a lambda around an empty function would itself count as
        // an action, leaving the button enabled with nothing to call.
        if (m_actions.cancelUpload)
            close = [cancel = m_actions.cancelUpload, id = spec.messageId] { cancel(id); };
        break;
    }
    // Placed after the switch so that it overrides the action of whichever kind was chosen.
    if (!spec.closeEnabled)
        close = {};
    QToolButton *closeButton = rowButton(composer_glyphs::close(), spec.closeTooltip, close);
    closeButton->setObjectName(QStringLiteral("composer-status-close"));
    line->addWidget(closeButton, 0, Qt::AlignVCenter);
    return row;
}

} // namespace velmina
