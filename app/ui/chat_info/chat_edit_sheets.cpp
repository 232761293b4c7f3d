/*
 * Builds the two bottom sheets that edit a chat's face, one for a group or channel and one for an
 * owned bot, from shared labels, fields and painted parts. Both let pickChatPicture fetch picture
 * bytes, keep them beside a round preview and send them through chatActions() on save. Their
 * coroutines note the m_alive flag and, when saving, the current user before waiting, and drop an
 * answer that no longer belongs to the sheet. sync derives the counter and buttons from the fields
 * and m_saving, so it has to run after m_saving changes. Edits live in the widgets until a save
 * succeeds.
 */
#include "ui/chat_info/chat_edit_sheets.h"

#include "config/media_urls.h"
#include "l10n/tr.h"
#include "state/app_state.h"
#include "state/chat_actions/chat_actions.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "theme/velmina_theme.h"
#include "ui/auth/auth_input.h"
#include "ui/chat_info/chat_members_rules.h"
#include "ui/composer/media_pickers.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/initials_avatar.h"
#include "ui/widgets/typed_input_guard.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"
#include "utils/windows_log.h"

#include <QtCore/QFile>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace velmina {
namespace {

TextStyle sheetText(const QWidget *w, double size, int weight, QColor color)
{
    TextStyle style = themeOf(w).textTheme.bodyMedium;
    style.size = size;
    style.weight = weight;
    style.color = std::move(color);
    return style;
}

QLabel *sheetHeading(const QString &text)
{
    QLabel *label = plainLabel(text);
    label->setObjectName(QStringLiteral("edit-sheet-heading"));
    label->setWordWrap(true);
    applyTextStyle(label, [](const QWidget *w) {
        TextStyle style = sheetText(w, 22, 400, VelminaColors::of(w).textMain);
        // The display font is put in front and the theme's families stay behind it, to supply
        // letters it lacks.
        style.families = QStringList{displayFontFamilyOf(w)} + style.families;
        return style;
    });
    return label;
}

QLabel *sheetHint(const QString &text)
{
    QLabel *label = plainLabel(text);
    label->setWordWrap(true);
    applyTextStyle(label, [](const QWidget *w) { return sheetText(w, 13, 400, VelminaColors::of(w).mutedText()); });
    return label;
}

// The name over a multi-line field, in line with its text: a hint alone
// goes with the first character, and the field comes filled.
QLabel *sheetFieldLabel(const QString &text)
{
    QLabel *label = plainLabel(text);
    label->setContentsMargins(14, 0, 14, 0);
    applyTextStyle(label, [](const QWidget *w) { return sheetText(w, 12, 500, VelminaColors::of(w).mutedText()); });
    return label;
}

// The sheet's surface: the card colour with rounded top corners.
class EditSheetSurface : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        const QRectF box(rect());
        // The box reaches 24 pixels below the widget, so its lower rounded corners fall outside
        // and are cut off. On a sheet 400 high the shape is 424 high and its lower curves begin at
        // 400, leaving straight bottom corners.
        path.addRoundedRect(box.adjusted(0, 0, 0, 24), 24, 24);
        painter.fillPath(path, VelminaColors::of(this).surface);
    }
};

class GrabHandle : public QWidget {
public:
    explicit GrabHandle(int width)
    {
        setFixedSize(width, 4);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        QColor color = VelminaColors::of(this).border;
        painter.setBrush(color);
        // A radius of 2 on a height of 4 makes the ends half circles.
        painter.drawRoundedRect(QRectF(rect()), 2, 2);
    }
};

// The accent badge at the avatar's lower right corner, above the avatar.
class AvatarBadge : public QWidget {
public:
    explicit AvatarBadge(QWidget *parent)
        : QWidget(parent)
    {
        // A tap on the badge passes through to the avatar button beneath it, which does the
        // picking.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &c = VelminaColors::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(c.accent);
        painter.drawEllipse(QRectF(rect()));
        // An inset of 6 on each side leaves the icon a 20 pixel square within the 32 pixel badge.
        VelminaIcons::paint(painter, QRectF(rect()).adjusted(6, 6, -6, -6), iconly(0xE92A), c.onPrimary());
    }
};

// The avatar the sheet shows: the picked picture when there is one, else
// the initials with the stored picture; a tap picks another.
class EditSheetAvatar : public QWidget {
public:
    EditSheetAvatar(InitialsAvatar *avatar, bool badge, std::function<void()> onTap)
        : m_avatar(avatar)
        , m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("edit-sheet-avatar"));
        setCursor(Qt::PointingHandCursor);
        setFixedSize(76, 76);
        // The button takes over the avatar, which from here on is deleted with it.
        avatar->setParent(this);
        // Leaves a rim of 2 pixels on each side, 72 + 2 * 2 = 76. The same circle is used for the
        // picked picture in paintEvent.
        avatar->setGeometry(2, 2, 72, 72);
        // The avatar covers nearly the whole button, so without this it would receive the presses
        // meant for the button.
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        if (badge) {
            auto *mark = new AvatarBadge(this);
            // The badge starts at 76 - 32 = 44 both ways and so ends flush with the lower right
            // corner.
            mark->setGeometry(width() - 32, height() - 32, 32, 32);
            mark->raise();
        }
    }
    // The picked picture is painted by this widget, and a child is drawn over its parent, so the
    // initials avatar has to be hidden for the picture to be seen. An image that could not be
    // decoded is null and brings the initials avatar back.
    void setPicture(const QImage &image)
    {
        m_picture = image;
        m_avatar->setVisible(image.isNull());
        update();
    }
    bool showsPicture() const { return !m_picture.isNull(); }

protected:
    void mousePressEvent(QMouseEvent *event) override { m_pressed = event->button() == Qt::LeftButton; }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A tap needs the left button pressed here and released within the bounds; sliding off
        // before the release cancels it.
        const bool tap = m_pressed && rect().contains(event->position().toPoint());
        m_pressed = false;
        if (tap && m_onTap)
            m_onTap();
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (!m_picture.isNull()) {
            QPainterPath circle;
            circle.addEllipse(QRectF(2, 2, 72, 72));
            painter.save();
            painter.setClipPath(circle);
            // Scaled until the shorter side fills 72, so the circle has no gaps and the longer
            // side is cropped.
            const QImage scaled = m_picture.scaled(72, 72, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            // Centres the overflow: a 1440 by 720 picture becomes 144 by 72 and is drawn from x =
            // 2 - 36 = -34, which cuts 36 pixels from each side.
            painter.drawImage(QPointF(2 - (scaled.width() - 72) / 2.0, 2 - (scaled.height() - 72) / 2.0), scaled);
            painter.restore();
        }
    }

private:
    InitialsAvatar *m_avatar;
    std::function<void()> m_onTap;
    QImage m_picture;
    bool m_pressed = false;
};

// A maxLength of 0 or less leaves the field without a limit.
AuthTextField *sheetField(const QString &label, int maxLength)
{
    auto *field = new AuthTextField([label](const QWidget *w) {
        return velminaInputDecoration(w, VelminaColors::of(w), QString(), {.label = label, .borderRadius = 14});
    });
    if (maxLength > 0)
        field->setMaxLength(maxLength);
    return field;
}

QLabel *sheetCounter()
{
    QLabel *label = plainLabel(QString());
    label->setObjectName(QStringLiteral("edit-sheet-counter"));
    label->setAlignment(Qt::AlignRight);
    applyTextStyle(label, [](const QWidget *w) { return sheetText(w, 12, 400, VelminaColors::of(w).mutedText()); });
    return label;
}

// Without an overlay host around the widget the message is not shown.
void sheetSnack(const QWidget *context, const QString &text)
{
    if (OverlayHost *host = OverlayHost::of(context))
        host->showSnack(text);
}

// The column the sheets lay their parts into, on the surface.
QVBoxLayout *sheetColumn(QWidget *sheet)
{
    // The sheet gets an outer layout that holds only the painted surface. The returned column
    // belongs to the surface, so what callers add is drawn on the rounded background.
    auto *outer = new QVBoxLayout(sheet);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *surface = new EditSheetSurface;
    outer->addWidget(surface);
    auto *column = new QVBoxLayout(surface);
    column->setContentsMargins(20, 10, 20, 20);
    column->setSpacing(12);
    return column;
}

} // namespace

// Gives none alike when the user cancels, when the anchor is gone and when reading fails with an
// exception, so callers need just one test. Only the failed reading is logged.
QCoro::Task<std::optional<PickedPicture>> pickChatPicture(QWidget *anchor, FilePicker *picker)
{
    // Lives in the coroutine's frame and so lasts through the wait. It is used when the caller
    // passes no picker of its own.
    QtFilePicker system(anchor);
    FilePicker &chosen = picker ? *picker : system;
    // The anchor may be destroyed while the dialog is open; the pointer then turns null and the
    // choice is dropped.
    const QPointer<QWidget> guard(anchor);
    try {
        auto picking = chosen.pick({FilePickerType::images, false});
        const std::optional<std::vector<PickedFile>> picked = co_await std::move(picking);
        if (!guard || !picked || picked->empty())
            co_return std::nullopt;
        const PickedFile &file = picked->front();
        QByteArray bytes;
        // The stream is tried first, for files a picker hands over without a readable path.
        if (file.openStream) {
            if (std::unique_ptr<QIODevice> stream = file.openStream())
                bytes = stream->readAll();
        }
        // No stream, or one that gave nothing: the file is read from its path instead.
        if (bytes.isEmpty()) {
            QFile disk(file.path);
            if (!disk.open(QIODevice::ReadOnly))
                throw std::runtime_error("the picture could not be read");
            bytes = disk.readAll();
        }
        // An empty file is turned into a failure here, so a returned picture has at least one
        // byte.
        if (bytes.isEmpty())
            throw std::runtime_error("the picture is empty");
        // The name is derived from the path when there is one, else from the name the picker
        // reported.
        co_return PickedPicture{bytes, pickedPictureName(file.path.isEmpty() ? file.name : file.path)};
    } catch (const std::exception &error) {
        // The picture stays as it was; the log keeps why.
        WindowsLog::write(QStringLiteral("chat picture not taken: ") + QString::fromUtf8(error.what()));
    }
    co_return std::nullopt;
}

// ---- the group or channel sheet ---------------------------------------------------------

GroupChannelEditSheet::GroupChannelEditSheet(AppState &state, Params params, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_params(std::move(params))
{
    // The sheet is put together once, and later changes go through sync. m_counter and m_save must
    // exist before sync first runs, so the signal is connected at the end.
    setObjectName(QStringLiteral("group-edit-sheet"));
    QVBoxLayout *column = sheetColumn(this);
    column->addWidget(new GrabHandle(40), 0, Qt::AlignHCenter);
    column->addWidget(sheetHeading(heading()));
    auto *row = new QHBoxLayout;
    row->setSpacing(16);
    m_avatar = new InitialsAvatar(m_params.title, 36);
    // An empty address counts as no picture, which leaves the initials.
    m_avatar->setImageUrl(m_params.avatarUrl && !m_params.avatarUrl->isEmpty() ? m_params.avatarUrl : std::nullopt);
    m_avatar->setPictureSource(m_params.pictures);
    // The tap starts a coroutine that runs detached, so choosePicture checks for itself whether
    // the sheet still exists.
    m_avatarButton = new EditSheetAvatar(m_avatar, false, [this] { spawnDetached(choosePicture()); });
    row->addWidget(m_avatarButton);
    row->addWidget(sheetHint(l10n::tr(QStringLiteral("Нажмите на фото, чтобы сменить аватар"))), 1);
    column->addLayout(row);
    // The limit of 50 is repeated in the counter's text in sync, so the two have to change
    // together.
    m_name = sheetField(l10n::tr(QStringLiteral("Название")), 50);
    m_name->setObjectName(QStringLiteral("edit-sheet-name"));
    m_name->setText(m_params.initialName);
    column->addWidget(m_name);
    m_counter = sheetCounter();
    column->addWidget(m_counter);
    m_description = new VelminaDialogTextField({.hintText = l10n::tr(QStringLiteral("Описание")), .minLines = 2, .maxLines = 4});
    m_description->setObjectName(QStringLiteral("edit-sheet-description"));
    m_description->setPlainText(m_params.initialDescription);
    // An unsaved edit of the chat's face cannot be kept once the sheet goes.
    guardTypedInput(this, [this] {
        // The fields are compared with their starting values, so a text typed and then put back
        // does not count as an edit. A picked picture does count.
        return m_name->text() != m_params.initialName || m_description->toPlainText() != m_params.initialDescription
               || m_pictureBytes.has_value();
    });
    column->addWidget(sheetFieldLabel(l10n::tr(QStringLiteral("Описание"))));
    column->addWidget(m_description);
    m_save = new VelminaFilledButton(l10n::tr(QStringLiteral("Сохранить")), [this] { spawnDetached(save()); });
    m_save->setObjectName(QStringLiteral("edit-sheet-save"));
    column->addWidget(m_save);
    connect(m_name->edit(), &QLineEdit::textChanged, this, [this] { sync(); });
    // The name was filled in before the signal was connected, so the counter needs this first
    // call.
    sync();
}

// Tells coroutines still waiting that the sheet's members are gone.
GroupChannelEditSheet::~GroupChannelEditSheet() { *m_alive = false; }

QString GroupChannelEditSheet::heading() const
{
    if (m_params.chatType == u"channel")
        return l10n::tr(QStringLiteral("Параметры канала"));
    if (m_params.chatType == u"group")
        return l10n::tr(QStringLiteral("Параметры группы"));
    // Any type other than channel and group gets the general heading.
    return l10n::tr(QStringLiteral("Параметры чата"));
}

void GroupChannelEditSheet::sync()
{
    m_counter->setText(QStringLiteral("%1/50").arg(m_name->text().size()));
    m_save->setEnabled(!m_saving);
    m_save->setText(m_saving ? l10n::tr(QStringLiteral("Сохраняем…")) : l10n::tr(QStringLiteral("Сохранить")));
}

QCoro::Task<> GroupChannelEditSheet::choosePicture()
{
    // Held in the coroutine's frame, so it can still be read once the sheet is gone.
    const std::shared_ptr<bool> alive = m_alive;
    auto picking = pickChatPicture(this, m_params.picker);
    const std::optional<PickedPicture> picked = co_await std::move(picking);
    // A cancelled or failed choice keeps the picture picked before it.
    if (!*alive || !picked)
        co_return;
    // The bytes are kept as read, for the upload; the decoded image below serves only the preview.
    m_pictureBytes = picked->bytes;
    m_pictureName = picked->fileName;
    // The cast relies on the constructor, which stores an EditSheetAvatar in m_avatarButton.
    static_cast<EditSheetAvatar *>(m_avatarButton)->setPicture(QImage::fromData(picked->bytes));
}

QCoro::Task<> GroupChannelEditSheet::save()
{
    // A second save while one is running is ignored, even if it does not come from the disabled
    // button.
    if (m_saving)
        co_return;
    // Works out what differs from the starting values, and those changes are what editChat is
    // given. With none, no request is sent and the sheet stays open.
    const ChatEditChanges changes = chatEditChanges(m_params.initialName, m_params.initialDescription, m_name->text(),
                                                    m_description->text(), m_pictureBytes);
    if (!changes.any()) {
        sheetSnack(this, l10n::tr(QStringLiteral("Нет изменений")));
        co_return;
    }
    // The flag and the user are noted before the wait. Afterwards the flag has to be tested first,
    // because isVisible and m_state belong to a sheet that may no longer exist.
    const std::shared_ptr<bool> alive = m_alive;
    const QString me = m_state.currentUserId();
    m_saving = true;
    // Shows the saving state before the request starts, since nothing repaints the button during
    // the wait.
    sync();
    ChatAvatarUpload avatar;
    // Without a new picture the upload stays empty.
    if (changes.picture) {
        avatar.bytes = m_pictureBytes;
        // A picture that came without a name is sent as avatar.jpg.
        avatar.fileName = m_pictureName.isEmpty() ? QStringLiteral("avatar.jpg") : m_pictureName;
    }
    std::optional<QString> error;
    try {
        auto saving = m_state.chatActions().editChat(m_params.chatId, changes.name, changes.description, avatar);
        error = co_await std::move(saving);
    } catch (const StaleAnswer &) {
        co_return; // another account's sheet now: the answer is dropped
    } catch (...) {
        // Any other exception becomes an ordinary error text, so it takes the same way out as an
        // error the call returns.
        error = l10n::tr(QStringLiteral("Не удалось выполнить действие. Повторите попытку."));
    }
    // Dismissed, hidden under another layer or in another account: the
    // answer is dropped.
    if (!*alive || !isVisible() || m_state.currentUserId() != me)
        co_return;
    // On success m_saving stays set, which keeps the button disabled while the layer closes.
    if (!error) {
        closeEnclosingLayer(this, true);
        co_return;
    }
    // Only a failed save gets here. The sheet stays open with the typed text and the button works
    // again, so the user can retry.
    m_saving = false;
    sync();
    sheetSnack(this, *error);
}

// ---- the owned bot's sheet --------------------------------------------------------------

OwnedBotEditSheet::OwnedBotEditSheet(AppState &state, Json bot, std::function<void()> onSaved, FilePicker *picker,
                                     PictureSource *pictures, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_bot(std::move(bot))
    , m_onSaved(std::move(onSaved))
    , m_picker(picker)
{
    setObjectName(QStringLiteral("bot-edit-sheet"));
    QVBoxLayout *column = sheetColumn(this);
    column->addWidget(new GrabHandle(36), 0, Qt::AlignHCenter);
    column->addWidget(sheetHeading(l10n::tr(QStringLiteral("Редактирование бота"))));
    column->addWidget(sheetHint(l10n::tr(QStringLiteral("До 30 символов в имени, до 300 в описании"))));
    // Read once as the starting value for the avatar's initials, the name field and the check for
    // unsaved edits.
    const QString username = readText(m_bot, {"username"});
    // A blank name would give no initials, so the translated word for a bot stands in for it.
    m_avatar = new InitialsAvatar(username.trimmed().isEmpty() ? l10n::tr(QStringLiteral("Бот")) : username.trimmed(), 36);
    // The bot stores only a file name, which is completed to an address under the API's uploads
    // path.
    if (const QString stored = readText(m_bot, {"avatar"}); !stored.isEmpty())
        m_avatar->setImageUrl(state.mediaUrlContext().apiOrigin + QStringLiteral("/uploads/") + stored);
    m_avatar->setPictureSource(pictures);
    // Unlike the group sheet, this one has no hint about tapping the photo beside it and shows the
    // badge instead.
    m_avatarButton = new EditSheetAvatar(m_avatar, true, [this] { spawnDetached(choosePicture()); });
    column->addWidget(m_avatarButton, 0, Qt::AlignHCenter);
    m_name = sheetField(l10n::tr(QStringLiteral("Имя бота")), kNameLimit);
    m_name->setObjectName(QStringLiteral("bot-sheet-name"));
    m_name->setText(username);
    column->addWidget(m_name);
    m_description = new VelminaDialogTextField(
        {.hintText = l10n::tr(QStringLiteral("Описание")), .minLines = 2, .maxLines = 4, .maxLength = kDescriptionLimit});
    m_description->setObjectName(QStringLiteral("bot-sheet-description"));
    m_description->setPlainText(readText(m_bot, {"bio"}));
    // The description is compared with what the field holds after being filled and not with the
    // stored text. Anything the field changes while taking the text in, such as line endings, is
    // therefore not mistaken for an edit.
    guardTypedInput(this, [this, name = username, bio = m_description->toPlainText()] {
        return m_name->text() != name || m_description->toPlainText() != bio || m_picture.has_value();
    });
    column->addWidget(sheetFieldLabel(l10n::tr(QStringLiteral("Описание"))));
    column->addWidget(m_description);
    m_counter = sheetCounter();
    column->addWidget(m_counter);
    m_save = new VelminaFilledButton(l10n::tr(QStringLiteral("Сохранить")), [this] { spawnDetached(save()); });
    m_save->setObjectName(QStringLiteral("bot-sheet-save"));
    m_save->setMetrics({.minHeight = 52});
    column->addWidget(m_save);
    m_cancel = new VelminaDialogAction({.label = l10n::tr(QStringLiteral("Отмена")),
                                        .onPressed = [this] { closeEnclosingLayer(this); }});
    m_cancel->setObjectName(QStringLiteral("bot-sheet-cancel"));
    column->addWidget(m_cancel, 0, Qt::AlignHCenter);
    // Typing clears the error left by a save with a blank name and keeps the initials in step with
    // the name. A name of blanks shows the fallback word again.
    connect(m_name->edit(), &QLineEdit::textChanged, this, [this] {
        m_name->setError(std::nullopt);
        const QString name = m_name->text().trimmed();
        m_avatar->setName(name.isEmpty() ? l10n::tr(QStringLiteral("Бот")) : name);
    });
    // The counter here follows the description, whereas the group sheet counts the name.
    connect(m_description, &QPlainTextEdit::textChanged, this, [this] { sync(); });
    // Touches the counter and both buttons, so it can run only now that all three exist.
    sync();
}

OwnedBotEditSheet::~OwnedBotEditSheet() { *m_alive = false; }

void OwnedBotEditSheet::sync()
{
    m_counter->setText(QStringLiteral("%1/%2").arg(m_description->text().size()).arg(kDescriptionLimit));
    m_save->setEnabled(!m_saving);
    // Cancel is locked along with the save button while a request is under way.
    m_cancel->setEnabled(!m_saving);
    m_save->setText(m_saving ? l10n::tr(QStringLiteral("Сохраняем…")) : l10n::tr(QStringLiteral("Сохранить")));
}

QCoro::Task<> OwnedBotEditSheet::choosePicture()
{
    const std::shared_ptr<bool> alive = m_alive;
    auto picking = pickChatPicture(this, m_picker);
    std::optional<PickedPicture> picked = co_await std::move(picking);
    // With no new choice the earlier picture and its preview remain.
    if (!*alive || !picked)
        co_return;
    // The preview is made before the move below, which leaves picked without its bytes.
    static_cast<EditSheetAvatar *>(m_avatarButton)->setPicture(QImage::fromData(picked->bytes));
    m_picture = std::move(picked);
}

QCoro::Task<> OwnedBotEditSheet::save()
{
    if (m_saving)
        co_return;
    // A bot without an id cannot be addressed, so nothing is sent.
    const QString id = idToString(field(m_bot, "_id"));
    if (id.isEmpty())
        co_return;
    // The trimmed name is both checked and sent. A name of blanks is reported at the field itself,
    // before any request, and the next keystroke clears the message.
    const QString name = m_name->text().trimmed();
    if (name.isEmpty()) {
        m_name->setError(l10n::tr(QStringLiteral("Введите имя бота")));
        co_return;
    }
    // Both are noted before the wait, to tell afterwards whether the sheet still exists and still
    // belongs to the same account.
    const std::shared_ptr<bool> alive = m_alive;
    const QString me = m_state.currentUserId();
    m_saving = true;
    sync();
    ChatAvatarUpload avatar;
    // Without a new choice the upload stays empty, while name and description are sent whether or
    // not they changed.
    if (m_picture) {
        avatar.bytes = m_picture->bytes;
        avatar.fileName = m_picture->fileName;
    }
    std::optional<QString> error;
    try {
        auto saving = m_state.chatActions().updateOwnedBot(id, avatar, m_description->text(), name);
        error = co_await std::move(saving);
    } catch (const StaleAnswer &) {
        co_return; // another account's sheet now: the answer is dropped
    } catch (...) {
        error = l10n::tr(QStringLiteral("Не удалось сохранить данные бота. Попробуйте ещё раз."));
    }
    // The flag comes first, as m_state may be read only while the sheet exists. Visibility is not
    // asked here, unlike in the group sheet, so a sheet hidden under another layer still finishes
    // its save.
    if (!*alive || m_state.currentUserId() != me)
        co_return;
    m_saving = false;
    sync();
    // After an error the sheet stays open with its texts and picture, ready for another try.
    if (error) {
        sheetSnack(this, *error);
        co_return;
    }
    // Copied to the coroutine's frame because closing the layer may destroy the sheet together
    // with m_onSaved. The callback runs last, when the sheet has been told to close, and nothing
    // after it touches a member.
    const std::function<void()> saved = m_onSaved;
    closeEnclosingLayer(this);
    if (saved)
        saved();
}

} // namespace velmina
