// Writing on the thread screen: the composer, sending a comment (and the
// spam question the server may ask first), files, replies and the user's own
// typing as the others see it.

#include "ui/chat/thread/thread_screen.h"
#include "ui/stickers/sticker_picker.h"

#include "l10n/tr.h"
#include "state/activity/activity_state.h"
#include "state/app_state.h"
#include "state/drafts/drafts_state.h"
#include "state/media/media_state.h"
#include "state/message_actions/message_actions.h"
#include "state/settings/appearance_settings.h"
#include "state/wait_guard.h"
#include "theme/velmina_colors.h"
#include "ui/composer/message_text_field.h"
#include "ui/composer/smart_message_input.h"
#include "ui/widgets/velmina_action_menu.h"
#include "ui/widgets/velmina_dialog.h"
#include "utils/async.h"
#include "utils/safe_svg.h"

#include <QtCore/QFileInfo>
#include <QtGui/QPainter>
#include <QtSvg/QSvgRenderer>
#include <QtGui/QImage>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

// The server's challenge, drawn without anything it might reach outside.
class CaptchaPicture final : public QWidget {
public:
    explicit CaptchaPicture(const QString &svg, QWidget *parent = nullptr)
        : QWidget(parent), m_renderer(svgWithoutExternalReferences(svg))
    {
        setObjectName(QStringLiteral("thread-captcha-picture"));
        setFixedSize(200, 80);
    }
    bool drawable() const { return m_renderer.isValid(); }

protected:
    // The white card is painted before the picture is checked, so an SVG that could not be parsed
    // leaves a blank card and not a hole in the dialog.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The server draws dark strokes for a light page: a dark theme
        // keeps them on a white card, as the chat's security check does.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(Qt::white));
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
        if (!m_renderer.isValid())
            return;
        // Drawn on a painter of its own: the widget's font and state must
        // not leak into the picture's text.
        const qreal ratio = devicePixelRatioF();
        // Sized in device pixels so that the strokes stay sharp on dense screens: at a ratio of 2
        // the 200 by 80 widget gets an image of 400 by 160 pixels.
        QImage image((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // The block ends this painter before the image is drawn; an image should not be read
            // while a painter is still active on it.
            QPainter own(&image);
            own.setRenderHint(QPainter::Antialiasing);
            m_renderer.render(&own);
        }
        // Set after the rendering, so the SVG was laid out over the raw pixels and not over a
        // scaled coordinate system.
        image.setDevicePixelRatio(ratio);
        painter.drawImage(QRectF(rect()), image);
    }

private:
    QSvgRenderer m_renderer;
};

// Names the server sees are base names: a picked path never travels.
QString sentFileName(const PickedFile &file)
{
    // The picker's name comes first and the path is used only without one. Only the last part is
    // kept: "trip/sea.png" becomes "sea.png", while "trip/" leaves nothing and is sent as "file".
    const QString name = QFileInfo(file.name.isEmpty() ? file.path : file.name).fileName();
    return name.isEmpty() ? QStringLiteral("file") : name;
}

} // namespace

// Creates the typing line and the input below it, and connects the input's requests to this class.
// Texts, button states and the reply strip are left to syncComposer, which does nothing until the
// input made here exists.
void ThreadScreen::buildComposer()
{
    m_composerBlock = new QWidget(this);
    m_composerBlock->setObjectName(QStringLiteral("thread-composer-block"));
    auto *column = new QVBoxLayout(m_composerBlock);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    m_typing = new QLabel(m_composerBlock);
    m_typing->setObjectName(QStringLiteral("thread-typing"));
    // Names come from other people: never read as markup.
    m_typing->setTextFormat(Qt::PlainText);
    QFont italic = m_typing->font();
    italic.setItalic(true);
    italic.setPixelSize(12);
    m_typing->setFont(italic);
    m_typing->setContentsMargins(14, 0, 0, 0);
    m_typing->hide();
    // The input is given m_composer, and the methods below read, fill and clear the text there,
    // not in the widget.
    m_input = new SmartMessageInput(m_composer, m_state.clock(), m_state.performanceSettings(), m_composerBlock);
    column->addWidget(m_typing);
    column->addWidget(m_input);
    // A signal has nobody to wait for a coroutine, so it is started detached.
    connect(m_input, &SmartMessageInput::sendRequested, this, [this] { spawnDetached(send()); });
    connect(m_input, &SmartMessageInput::attachRequested, this, &ThreadScreen::openAttachMenu);
    // A picked sticker goes as a comment of its own, replying where the
    // text would; a picked emoji joins the text.
    connect(m_input, &SmartMessageInput::stickersRequested, this, [this] {
        showStickerPickerSheet(
            this, m_state,
            [this](const QString &url) {
                // The reply id is read when a sticker is picked, not when the sheet opens, so a
                // reply cancelled in between is no longer attached.
                spawnDetached(withoutResult(sendComment(
                    {.replyToId = m_replyToId, .content = QString(), .type = QStringLiteral("sticker"), .fileUrl = url})));
            },
            std::nullopt, [this](const QString &emoji) { m_composer.insertEmoji(emoji); });
    });
    connect(m_input, &SmartMessageInput::replyCancelRequested, this, &ThreadScreen::cancelReply);
}

// Copies the screen's state into the input and the typing line. It has to be called after a change
// to m_sending, to the reply fields or to the typing users, or the widgets go on showing the old
// state.
void ThreadScreen::syncComposer()
{
    if (!m_input)
        return;
    // Starts from the config in use, so settings not named here keep their values.
    SmartMessageInputConfig config = m_input->config();
    config.attachEnabled = true;
    config.showAttachButton = true;
    config.stickersEnabled = true;
    config.showStickerButton = true;
    config.recordEnabled = false;
    config.showRecordButton = false;
    config.isEditing = false;
    config.isSending = m_sending;
    config.processingLabel = m_sending ? std::optional<QString>(l10n::tr(QStringLiteral("Отправка…"))) : std::nullopt;
    // The author decides whether a reply is shown at all: with Anna as author the title reads
    // "Ответ: Anna". The preview hangs on the same test, so it cannot appear without a title.
    config.replyTitle = m_replyAuthor ? std::optional<QString>(l10n::trFormat(QStringLiteral("Ответ: {0}"), {*m_replyAuthor}))
                                      : std::nullopt;
    config.replyPreview = m_replyAuthor ? m_replyPreview : std::nullopt;
    config.animationsEnabled = m_state.appearance().messageAnimationEnabled();
    config.fontSize = m_state.appearance().chatFontPx();
    m_input->setConfig(config);
    // An empty line hides the label. The colour goes into the style sheet as a fixed value, so it
    // is read from the theme again on each call.
    const QString typing = threadTypingLine(m_model.typingUsers());
    m_typing->setText(typing);
    m_typing->setStyleSheet(QStringLiteral("color: %1;").arg(VelminaColors::of(this).textSec.name()));
    m_typing->setVisible(!typing.isEmpty());
}

// Sends the composer's text with the current reply, both for the send button and for a captcha
// answer. The text is not cleared here: sendComment does that after success, so a refused text
// stays in place for another try.
QCoro::Task<> ThreadScreen::send(std::optional<QString> captchaAnswer)
{
    const QString text = m_composer.text().trimmed();
    if (text.isEmpty() || m_sending)
        co_return;
    auto sending = sendComment({.replyToId = m_replyToId, .content = text, .captchaAnswer = std::move(captchaAnswer),
                                .clearComposer = true});
    co_await std::move(sending);
}

// The common path for texts, stickers and uploaded files. m_sending is the lock: it is set before
// the request, and a second call meanwhile returns at once. The result is the server's record, or
// nothing after an error, when the page has gone, or when the answer holds no comment object.
QCoro::Task<std::optional<Json>> ThreadScreen::sendComment(Outgoing outgoing)
{
    if (m_sending)
        co_return std::nullopt;
    m_sending = true;
    syncComposer();
    const WaitGuard guard = WaitGuard(m_state).whileWanted(stillWanted());
    MessageActions::ThreadComment comment{.content = outgoing.content,
                                          .captchaAnswer = outgoing.captchaAnswer,
                                          .fileName = outgoing.fileName,
                                          .fileUrl = outgoing.fileUrl,
                                          .replyToId = outgoing.replyToId,
                                          .type = outgoing.type};
    auto request = m_state.messageActions().sendThreadComment(threadRootId(), std::move(comment));
    const Json result = co_await std::move(request);
    if (!guard.holds())
        co_return std::nullopt;
    // Released before the answer is judged, because a captcha answer comes back through send(),
    // which turns away while the flag is set.
    m_sending = false;
    syncComposer();
    if (const Json *error = field(result, "error"); error && !error->is_null()) {
        const Json *captcha = field(result, "captcha");
        const Json *svg = field(result, "svg");
        // The spam question is an error answer that also has captcha set to true and an SVG text;
        // if either is absent, the error is shown as usual. The dialog runs detached, so this call
        // returns without waiting for the user.
        if (captcha && captcha->is_boolean() && captcha->get<bool>() && svg && svg->is_string())
            spawnDetached(showCaptcha(QString::fromStdString(svg->get<std::string>())));
        else
            showError(readText(result, {"error"}));
        co_return std::nullopt;
    }
    // An answer with no error and no comment object still counts as sent: no row is added, but the
    // reply is dropped and the composer is cleared if that was asked for.
    const Json *created = field(result, "comment");
    std::optional<Json> record = created && created->is_object() ? std::optional<Json>(*created) : std::nullopt;
    if (record)
        setComments([&] { m_model.addSent(*record); });
    if (outgoing.clearComposer)
        m_composer.setText(QString());
    cancelReply();
    scrollToBottom(true);
    co_return record;
}

// Shows the picture with a field for the answer and passes what was entered to send(). The new
// attempt therefore carries the composer's text and reply as they are at that moment; cancelling
// sends nothing and leaves both alone.
QCoro::Task<> ThreadScreen::showCaptcha(QString svg)
{
    if (!alive())
        co_return;
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new CaptchaPicture(svg, body), 0, Qt::AlignHCenter);
    auto *answer = new VelminaDialogTextField({.hintText = l10n::tr(QStringLiteral("Ваш ответ")), .autofocus = true}, body);
    answer->setObjectName(QStringLiteral("thread-captcha-answer"));
    column->addWidget(answer);
    auto *cancel = new VelminaDialogAction({.label = l10n::tr(QStringLiteral("Отмена")),
                                            .onPressed = [body] { closeEnclosingLayer(body); }});
    auto *submit = new VelminaDialogAction({.label = l10n::tr(QStringLiteral("Отправить")),
                                            .onPressed = [body, answer] { closeEnclosingLayer(body, answer->text()); },
                                            .emphasized = true});
    // Submitting from the field clicks the button, so both ways close the layer with the same
    // value.
    connect(answer, &VelminaDialogTextField::submitted, submit, &QAbstractButton::click);
    auto *dialog = new VelminaAlertDialog({.title = l10n::tr(QStringLiteral("Защита от спама")), .content = body,
                                           .actions = {cancel, submit}});
    dialog->setObjectName(QStringLiteral("thread-captcha"));
    const WaitGuard guard = WaitGuard(m_state).whileWanted(stillWanted());
    auto shown = showVelminaDialog(this, dialog);
    const std::optional<QVariant> given = co_await std::move(shown);
    // Only a missing value stops here. An empty answer is still a value and goes on to send().
    if (!guard.holds() || !given)
        co_return;
    auto resend = send(given->toString());
    co_await std::move(resend);
}

// A plain slot for the input's signal, which starts the menu's coroutine detached.
void ThreadScreen::openAttachMenu() { spawnDetached(openAttachMenuTask()); }

QCoro::Task<> ThreadScreen::openAttachMenuTask()
{
    // The first text of each item is the key that pickAndSendAttachment compares. A key it has no
    // branch for is treated as a file of any kind, so a new item needs its own branch there.
    QList<VelminaActionSheetItem> items{
        {QStringLiteral("photo"), l10n::tr(QStringLiteral("Фото")), l10n::tr(QStringLiteral("Выбрать изображение")),
         hugeIcon(0xF4C0)},
        {QStringLiteral("video"), l10n::tr(QStringLiteral("Видео")), l10n::tr(QStringLiteral("Выбрать видеозапись")),
         iconly(0xE95C)},
        {QStringLiteral("file"), l10n::tr(QStringLiteral("Документ")), l10n::tr(QStringLiteral("Прикрепить любой файл")),
         hugeIcon(0xF2E0)},
        {QStringLiteral("gif"), QStringLiteral("GIF"), l10n::tr(QStringLiteral("Выбрать анимацию")), hugeIcon(0xF4C0)},
    };
    const WaitGuard guard = WaitGuard(m_state).whileWanted(stillWanted());
    auto menu = showActionMenuAtPointer(this, items, l10n::tr(QStringLiteral("Прикрепить")));
    const std::optional<QString> chosen = co_await std::move(menu);
    if (!guard.holds() || !chosen)
        co_return;
    auto picking = pickAndSendAttachment(*chosen);
    co_await std::move(picking);
}

// Picks one file, uploads it and sends a comment with the resulting address. m_sending is set only
// once a file has been chosen, so closing the picker leaves the composer as it was.
QCoro::Task<> ThreadScreen::pickAndSendAttachment(QString kind)
{
    FilePickerRequest request;
    // The picker's filter and the comment's type are separate choices. A GIF is filtered by its
    // extension yet sent as "image", and a document leaves the request unfiltered and the type at
    // "file".
    QString type = QStringLiteral("file");
    if (kind == u"photo") {
        request.type = FilePickerType::images;
        type = QStringLiteral("image");
    } else if (kind == u"video") {
        request.type = FilePickerType::videos;
        type = QStringLiteral("video");
    } else if (kind == u"gif") {
        request.allowedExtensions = {QStringLiteral("gif")};
        type = QStringLiteral("image");
    }
    // The typing notice is taken back also when the page has gone, but only
    // from the account that gave it.
    const WaitGuard session(m_state);
    const WaitGuard guard = WaitGuard(m_state).whileWanted(stillWanted());
    std::optional<std::vector<PickedFile>> picked;
    try {
        auto picking = m_picker->pick(request);
        picked = co_await std::move(picking);
    } catch (...) {
        // A picker that throws is treated like one closed without a choice.
        picked.reset();
    }
    if (!guard.holds() || !picked || picked->empty())
        co_return;
    // If several files come back, only the first is sent.
    const PickedFile file = picked->front();
    const QString name = sentFileName(file);
    m_sending = true;
    syncComposer();
    // Others see this notice until the matching false below, so no return may come between the
    // two. That is also why failures of the copy and the upload are caught here instead of leaving
    // the function.
    m_state.activity().emitChatActivity(m_chatId, true, QStringLiteral("uploading_file"));
    std::optional<QString> url;
    try {
        QString path = file.path;
        // A pick may bring a stream instead of a path. It is first copied into the temp directory,
        // because uploadMedia is called with a path; a failed copy leaves the path empty, which
        // skips the upload and ends in the error message below.
        if (path.isEmpty() && file.openStream) {
            auto copying = materializePickedFile(WaitGuard(m_state), file, m_state.paths().tempDir(),
                                                 m_state.clock().nowMicros());
            const std::optional<PickedFileRecord> copy = co_await std::move(copying);
            path = copy ? copy->path : QString();
        }
        // The copy may have taken a while, so the page is checked again before an upload is
        // started for it.
        if (!path.isEmpty() && guard.holds()) {
            auto uploading = m_state.media().uploadMedia(path, name);
            url = co_await std::move(uploading);
        }
    } catch (...) {
        // A failed upload is the same as one that gave no address: the
        // screen stays usable and says so below.
        url.reset();
    }
    // Has to come before the page check below: otherwise leaving the screen during an upload would
    // skip it and the notice would not be taken back.
    if (session.holds())
        m_state.activity().emitChatActivity(m_chatId, false);
    if (!guard.holds())
        co_return;
    // sendComment refuses to start while this flag is set, so it is dropped here and set again
    // there. No wait lies between the two.
    m_sending = false;
    syncComposer();
    if (!url || url->isEmpty()) {
        showError(l10n::tr(QStringLiteral("Не удалось загрузить файл")));
        co_return;
    }
    // The composer's text goes along as the comment's content. Text and reply are read only now,
    // so what was typed or chosen during the upload is included.
    auto sending = sendComment({.replyToId = m_replyToId, .content = m_composer.text().trimmed(), .type = type,
                                .fileUrl = url, .fileName = name, .clearComposer = true});
    co_await std::move(sending);
}

// Sets the three reply fields together: the id travels with the next comment, while author and
// preview are only shown in the input. Calling it during another reply simply replaces that one.
void ThreadScreen::startReply(const Json &comment)
{
    if (!alive())
        return;
    m_replyToId = commentIdOf(comment);
    m_replyAuthor = commentDisplayName(field(comment, "sender"));
    const QString content = readText(comment, {"content"}).trimmed();
    // Used only when the comment has no text of its own: an image without words is previewed by
    // the label for "image", and one without a type by the label for "file".
    const QString type = readOptionalText(comment, {"type"}).value_or(QStringLiteral("file"));
    m_replyPreview = content.isEmpty() ? replyPreviewLabel(type) : content;
    // Comes before placeParts, so that the parts are placed with the reply already in the input's
    // config.
    syncComposer();
    placeParts();
    m_input->keepFocus();
}

// The id is the sign that a reply is active. Without one this returns at once, which lets
// sendComment call it after each success without a check.
void ThreadScreen::cancelReply()
{
    if (!m_replyToId)
        return;
    m_replyToId.reset();
    m_replyAuthor.reset();
    m_replyPreview.reset();
    syncComposer();
    placeParts();
}

// Saves the draft and drives the typing notice. The start is sent once, with the first text that
// is not blank; the stop follows when the text stays unchanged for kTypingIdle or becomes blank.
// Three letters typed quickly send one start and set the timer three times.
void ThreadScreen::onComposerChanged()
{
    if (!alive())
        return;
    // Saved before the blank check and without trimming, so clearing the composer also passes on
    // an empty draft.
    m_state.drafts().setCommentDraft(draftSubject(), m_composer.text());
    if (!m_composer.text().trimmed().isEmpty()) {
        if (!m_typingSent) {
            m_typingSent = true;
            m_state.activity().emitThreadTypingStart(m_chatId, threadRootId());
        }
        // Each change stores a new timer in place of the last, which starts the idle time over.
        // The callback holds only a weak pointer to the alive flag and looks at it before touching
        // the screen, so firing after the screen has gone does nothing.
        m_typingTimer = m_state.clock().singleShot(kTypingIdle, [this, alive = std::weak_ptr<bool>(m_alive)] {
            const auto flag = alive.lock();
            if (flag && *flag && m_typingSent)
                sendTypingStop();
        });
        return;
    }
    m_typingTimer.reset();
    if (m_typingSent)
        sendTypingStop();
}

// Clears the flag so that the next typed text announces a new start. Callers check the flag first,
// which keeps a stop from being sent without a start.
void ThreadScreen::sendTypingStop()
{
    m_typingSent = false;
    m_state.activity().emitThreadTypingStop(m_chatId, threadRootId());
}

} // namespace velmina
