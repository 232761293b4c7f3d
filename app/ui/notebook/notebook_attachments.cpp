// The note editor's attachments: the add sheet, the three ways a file comes
// in (a picked file, a recording, a drawing), the list under "Вложения",
// and opening and removing what it lists.

#include "ui/notebook/notebook_editor.h"

#include "l10n/tr.h"
#include "platform/file_opener.h"
#include "platform/media_recording.h"
#include "platform/windows_privacy.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "ui/composer/camera_capture_screen.h"
#include "ui/composer/media_pickers.h"
#include "ui/layout/overlay_host.h"
#include "ui/notebook/marker_palette.h"
#include "ui/notebook/notebook_drawing.h"
#include "ui/notebook/notebook_media.h"
#include "ui/notebook/notebook_views.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"
#include "utils/worker.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUuid>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {
namespace {


// A file of the app's temporary folder that goes with the flow that made
// it, whichever way the flow ends.
struct RemovedOnExit {
    QString path;
    // Runs when the owning coroutine's locals go, so the file is removed after a return, a throw
    // or a finished import alike. An empty path means that no file was made yet. Keep the object a
    // plain local: a copy would remove the file at its own end too, possibly while the flow still
    // reads it.
    ~RemovedOnExit()
    {
        if (!path.isEmpty() && QFile::exists(path))
            QFile::remove(path);
    }
};

// One tile of the add sheet: the icon over its label on a rounded card.
class AddTile final : public QToolButton {
public:
    AddTile(VelminaIcon icon, const QString &label, const QString &key) : m_icon(std::move(icon))
    {
        setText(label);
        setAccessibleName(label);
        setObjectName(QStringLiteral("notebook-add-") + key);
        setCursor(Qt::PointingHandCursor);
        setMinimumHeight(84);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    // Draws the whole tile itself and leaves out the base class's painting, so a state such as
    // pressed shows up here or not at all.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const VelminaColors colors = VelminaColors::of(this);
        QPainterPath card;
        // The half-pixel inset centres the one-pixel border on whole pixels; drawn on the bare
        // rectangle, half of the line would fall outside the widget and be clipped.
        card.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
        painter.fillPath(card, isDown() ? colors.subtle() : colors.raised());
        painter.setPen(QPen(colors.border, 1));
        painter.drawPath(card);
        const QRectF icon(width() / 2.0 - 11.5, 18, 23, 23);
        VelminaIcons::paint(painter, icon, m_icon, colors.accent);
        QFont font = this->font();
        font.setPixelSize(int(std::lround(14 * textScaleOf(this))));
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        painter.setPen(colors.textMain);
        // The label gets what the icon leaves. At the minimum height of 84 the icon ends at 18 +
        // 23 = 41, the text starts at 49 and has 84 - 41 - 12 = 31 pixels, ending 4 above the
        // lower edge. A longer label wraps inside that box.
        painter.drawText(QRectF(4, icon.bottom() + 8, width() - 8, height() - icon.bottom() - 12),
                         Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, text());
    }

private:
    VelminaIcon m_icon;
};

// "Добавить в заметку": five tiles and the sub-note row; a tap closes the
// sheet with its key.
QWidget *makeAddSheet()
{
    auto *sheet = new QWidget;
    sheet->setObjectName(QStringLiteral("notebook-add-sheet"));
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(20, 8, 20, 20);
    column->setSpacing(14);
    QLabel *title = plainLabel(notebookText("Добавить в заметку"));
    applyTextStyle(title, [](const QWidget *w) {
        return themeOf(w).textTheme.titleMedium.withWeight(800).withColor(VelminaColors::of(w).textMain);
    });
    column->addWidget(title);
    auto *grid = new QGridLayout;
    grid->setSpacing(8);
    // Large text needs wider tiles. At scale 1 the label size is 14 and three tiles share a row;
    // at 1.6 it is 22.4, over the limit, and the grid falls to two columns.
    const int perRow = 14 * textScaleOf(sheet) > 22 ? 2 : 3;
    // The keys are a contract with NotebookEditor::insert(), which compares them one by one; a
    // tile whose key has no branch there would close the sheet and do nothing.
    const struct {
        const char *label, *key;
        VelminaIcon icon;
    } tiles[] = {{"Фото", "photo", NotebookGlyphs::photo()},
                 {"Файл", "file", NotebookGlyphs::file()},
                 {"Рисунок", "draw", NotebookGlyphs::drawing()},
                 {"Голосовое", "voice", NotebookGlyphs::voice()},
                 {"Кружок", "circle", NotebookGlyphs::circle()}};
    int index = 0;
    for (const auto &tile : tiles) {
        const QString key = QLatin1String(tile.key);
        auto *button = new AddTile(tile.icon, notebookText(tile.label), key);
        QObject::connect(button, &QToolButton::clicked, sheet, [sheet, key] { closeEnclosingLayer(sheet, key); });
        // Row and column come from the running index: with three columns the fourth tile, index 3,
        // lands in row 1, column 0; with two columns it lands in row 1, column 1.
        grid->addWidget(button, index / perRow, index % perRow);
        ++index;
    }
    for (int c = 0; c < perRow; ++c)
        grid->setColumnStretch(c, 1);
    column->addLayout(grid);
    auto *child = new NotebookRow(NotebookGlyphs::add(), notebookText("Новая подзаметка"), {});
    child->setObjectName(QStringLiteral("notebook-add-child"));
    QObject::connect(child, &QAbstractButton::clicked, sheet,
                     [sheet] { closeEnclosingLayer(sheet, QStringLiteral("child")); });
    column->addWidget(new NotebookGroup({child}));
    return sheet;
}

// A task whose failure nobody needs to hear of.
QCoro::Task<> withoutFailure(QCoro::Task<> task)
{
    // The task was taken by value, so it lives in this coroutine's frame and may safely outlast
    // the caller that detached it. Whatever does not derive from std::exception still passes
    // through.
    try {
        co_await std::move(task);
    } catch (const std::exception &) {
    }
}

} // namespace

QCoro::Task<> NotebookEditor::insert()
{
    OverlayHost *host = OverlayHost::of(this);
    if (!host)
        co_return;
    // The flag is shared, so this copy stays readable after the editor is destroyed. Once it reads
    // false, no member may be touched, and the other flows here follow the same rule after their
    // waits.
    const std::shared_ptr<bool> alive = m_alive;
    auto showing = host->showSheet(makeAddSheet(),
                                   {.isScrollControlled = true, .topRadius = 24, .showDragHandle = true, .useSafeArea = true});
    const std::optional<QVariant> chosen = co_await std::move(showing);
    // No value means that the sheet was closed without a choice, which ends the flow quietly.
    if (!*alive || !chosen)
        co_return;
    const QString key = chosen->toString();
    if (key == QLatin1String("child"))
        co_await addChild();
    else if (key == QLatin1String("photo") || key == QLatin1String("file"))
        co_await addPicked(key == QLatin1String("photo"));
    else if (key == QLatin1String("voice") || key == QLatin1String("circle"))
        co_await addRecording(key == QLatin1String("voice"));
    else if (key == QLatin1String("draw"))
        co_await draw(std::nullopt);
}

// Gets the store as an argument and reads no member, because callers reach it after the page has
// gone. draw() also uses it for a picture that a newer one has replaced.
void NotebookEditor::forgetImport(NotebookStore &store, const QString &key)
{
    // The page went while the file was copied in: no record will name it.
    spawnDetached(withoutFailure(store.deleteAssetIfUnused(key)));
}

// Puts the record into the entry in memory and rebuilds the list; writing the note is left to the
// caller, which awaits save() afterwards. With keys a, b, c and b given as inPlaceOf, the result
// is a, new, c, so a redrawn picture keeps its place.
void NotebookEditor::putAsset(Json record, const std::optional<QString> &inPlaceOf)
{
    // A missing or non-array value is replaced by an empty array, since the loop and push_back
    // below rely on one.
    if (!m_entry.contains("assets") || !m_entry["assets"].is_array())
        m_entry["assets"] = Json::array();
    Json &assets = m_entry["assets"];
    bool placed = false;
    if (inPlaceOf)
        for (Json &asset : assets)
            if (readText(asset, {"key"}) == *inPlaceOf) {
                asset = record;
                placed = true;
                break;
            }
    // Also reached when the record to replace has left the list in the meantime: the new one is
    // then appended, so the work is not lost.
    if (!placed)
        assets.push_back(std::move(record));
    markDirty();
    showAssets();
}

QCoro::Task<> NotebookEditor::addPicked(bool photo)
{
    const std::shared_ptr<bool> alive = m_alive;
    // Taken before the first wait, because m_params belongs to the editor and can't be read once
    // the page has gone, while the cleanup below still needs the store.
    NotebookStore &store = m_params.store;
    try {
        // Thrown inside the try so that a missing picker ends in the same message as a failed
        // import.
        if (!m_params.media.files)
            throw std::runtime_error("no file picker");
        auto picking = m_params.media.files->pick({.type = photo ? FilePickerType::images : FilePickerType::any});
        const std::optional<std::vector<PickedFile>> picked = co_await std::move(picking);
        // Closing the picker and choosing nothing both end here without a message. Of several
        // picked files, the first is the one attached.
        if (!*alive || !picked || picked->empty())
            co_return;
        const PickedFile file = picked->front();
        if (file.path.isEmpty())
            throw std::runtime_error("the picked file has no path");
        auto importing = m_params.store.importAssetFile(file.path, file.name, photo);
        const Json record = co_await std::move(importing);
        // The import has finished but the page has not waited for it: the new file has no record,
        // so it is handed back to the store instead of being put into a dead editor.
        if (!*alive) {
            forgetImport(store, readText(record, {"key"}));
            co_return;
        }
        putAsset(record, std::nullopt);
    } catch (const WaitCancelled &) {
        throw;
    } catch (const std::exception &) {
        if (*alive)
            snack(notebookText("Вложение не сохранено. Проверьте доступ к файлу и свободное место."));
        co_return;
    }
    // Outside the try, so an exception from saving the note goes to the caller and is not reported
    // as an attachment that failed. Nothing is awaited between putAsset() and this call, so the
    // page is still there.
    co_await save();
}

QCoro::Task<> NotebookEditor::addRecording(bool voice)
{
    const std::shared_ptr<bool> alive = m_alive;
    NotebookStore &store = m_params.store;
    // Declared outside the try so that it outlives the import that reads the file; the recording
    // is removed when the coroutine ends.
    RemovedOnExit recorded;
    try {
        if (voice) {
            if (!m_params.media.recording)
                throw CaptureError("no microphone");
            if (m_params.media.privacy) {
                QList<WindowsDevice> devices{WindowsDevice::microphone};
                // The question may stay open for a while, so the callback lets the asker see
                // whether the page still exists; it holds the shared flag and not the editor.
                auto asking = m_params.media.privacy->ensureAccess([alive] { return *alive; }, std::move(devices));
                const bool allowed = co_await std::move(asking);
                if (!allowed || !*alive)
                    co_return;
            }
            auto recording = showVoiceRecorderSheet(this, m_params.media.recording->createAudioRecorder(), m_params.clock,
                                                    m_params.media.tempDir);
            const std::optional<QString> path = co_await std::move(recording);
            // Handed to the guard before the page is checked, so a recording finished after the
            // page went is still removed.
            recorded.path = path.value_or(QString());
        } else {
            Navigator *navigator = Navigator::of(this);
            if (!m_params.media.recording || !navigator)
                throw CaptureError("no camera");
            CameraCaptureScreenState::Deps deps{.devices = *m_params.media.recording,
                                                .clock = m_params.clock,
                                                .folder = m_params.media.tempDir,
                                                .lifecycle = m_params.lifecycle,
                                                .windowsAllows = m_params.media.windowsAllows};
            auto pushed = navigator->push(new CameraCaptureScreen(std::move(deps)), QStringLiteral("camera"));
            const std::optional<QVariant> result = co_await std::move(pushed);
            if (result && result->typeId() == QMetaType::QVariantMap) {
                const QVariantMap map = result->toMap();
                // A photo taken instead is not a circle: it only goes.
                recorded.path = map.value(QStringLiteral("file")).toString();
                if (map.value(QStringLiteral("type")).toString() != QLatin1String("video"))
                    co_return;
            }
        }
        // An empty path is a recorder closed without a result and needs no message.
        if (!*alive || recorded.path.isEmpty())
            co_return;
        const QString name = notebookText(voice ? "Голосовая заметка.m4a" : "Кружок.mp4");
        auto importing = m_params.store.importAssetFile(recorded.path, name, false);
        Json record = co_await std::move(importing);
        // The import was given just a path and a name, so the kind is written here, before the
        // record enters the note; it is what tells a voice note or a circle from an ordinary file.
        record["kind"] = std::string(voice ? "voice" : "circle");
        if (!*alive) {
            forgetImport(store, readText(record, {"key"}));
            co_return;
        }
        putAsset(std::move(record), std::nullopt);
    } catch (const WaitCancelled &) {
        throw;
    } catch (const std::exception &) {
        if (*alive)
            snack(notebookText("Запись не сохранена. Проверьте доступ и свободное место."));
        co_return;
    }
    co_await save();
}

// Without a record this makes a new drawing; with one it edits those strokes and puts the result
// in the old record's place.
QCoro::Task<> NotebookEditor::draw(std::optional<Json> existing)
{
    Navigator *navigator = Navigator::of(this);
    if (!navigator)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    NotebookStore &store = m_params.store;
    const QString title = m_title.text().trimmed();
    std::optional<Json> strokes;
    std::optional<QString> oldKey;
    if (existing) {
        oldKey = readText(*existing, {"key"});
        // A record without strokes opens as an empty array, while a new drawing leaves the value
        // unset.
        strokes = existing->contains("drawing") ? (*existing)["drawing"] : Json::array();
    }
    auto *page = new NotebookDrawing({.noteTitle = title.isEmpty() ? notebookText("Без названия") : title,
                                      .initialStrokes = strokes,
                                      .pickColor = [](QWidget *context, qint64 current) {
                                          return showMarkerPalette(context, current, false);
                                      }});
    auto pushed = navigator->push(page, QStringLiteral("notebook-drawing"));
    const std::optional<NotebookDrawingResult> result = notebookDrawingResult(co_await std::move(pushed));
    if (!result || !*alive)
        co_return;
    // The guard exists before the file does, so a half-written picture is removed as well. The
    // random name keeps two drawings from sharing one file.
    RemovedOnExit preview{QDir(m_params.media.tempDir).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces) +
                                                                 QStringLiteral(".png"))};
    bool saved = false;
    try {
        QDir().mkpath(m_params.media.tempDir);
        QFile file(preview.path);
        // A short write counts as a failure. The flush pushes buffered bytes out now, so a full
        // disk is noticed before the picture is imported and not at close.
        if (!file.open(QIODevice::WriteOnly) || file.write(result->preview) != result->preview.size() || !file.flush())
            throw std::runtime_error("the drawing's picture was not written");
        file.close();
        auto importing = m_params.store.importAssetFile(preview.path, notebookText("Рисунок.png"), true);
        Json record = co_await std::move(importing);
        // The strokes travel in the record beside the picture, which is what lets openAsset()
        // bring the drawing back for editing.
        record["drawing"] = result->strokes;
        if (!*alive) {
            forgetImport(store, readText(record, {"key"}));
            co_return;
        }
        putAsset(std::move(record), oldKey);
    } catch (const WaitCancelled &) {
        throw;
    } catch (const std::exception &) {
        if (*alive)
            snack(notebookText("Не удалось сохранить рисунок"));
        co_return;
    }
    // The order matters: the old picture is given up after the note naming the new one has been
    // saved. If the save fails, the stored note still names the old key and its file must stay.
    saved = co_await save();
    if (saved && oldKey)
        forgetImport(store, *oldKey);
}

// Takes the record out of the entry and leaves the file alone; nothing is saved here either, the
// note is just marked as changed.
void NotebookEditor::removeAsset(const QString &key)
{
    if (!m_entry.contains("assets") || !m_entry["assets"].is_array())
        return;
    Json &assets = m_entry["assets"];
    const auto before = assets.size();
    assets.erase(std::remove_if(assets.begin(), assets.end(),
                                [&](const Json &asset) { return readText(asset, {"key"}) == key; }),
                 assets.end());
    // An unchanged size means that no record had this key, so the note isn't marked dirty for
    // nothing.
    if (assets.size() == before)
        return;
    markDirty();
    showAssets();
}

// The record is taken by value, since the list and the entry can be rebuilt while this coroutine
// waits.
QCoro::Task<> NotebookEditor::openAsset(Json asset)
{
    const std::shared_ptr<bool> alive = m_alive;
    const bool drawing = asset.contains("drawing") && asset["drawing"].is_array();
    // In editing mode a drawing goes straight to the drawing page. In reading mode it opens in the
    // picture viewer below, and a true answer from there leads to draw() as well.
    if (m_editing && drawing) {
        auto drawing = draw(asset);
        co_await std::move(drawing);
        co_return;
    }
    try {
        const QString key = readText(asset, {"key"});
        const QString file = m_params.store.assetFile(key);
        Navigator *navigator = Navigator::of(this);
        if (!*alive || !navigator)
            co_return;
        if (readFlag(asset, {"image"})) {
            auto pushed = navigator->push(new NotebookPictureViewer(readText(asset, {"name"}), file, drawing));
            const std::optional<QVariant> answer = co_await std::move(pushed);
            if (*alive && answer && answer->toBool()) {
                auto drawing = draw(asset);
                co_await std::move(drawing);
            }
            co_return;
        }
        // Opened from a copy under the name it was given, in a folder of its
        // own so that two files of one name never meet.
        QString opened = file;
        const QString name = notebookOpenName(readText(asset, {"name"}));
        // A name equal to the key needs no copy, as the stored file already bears it. Otherwise a
        // record named plan.pdf is opened as notebook_open/, a random folder, then plan.pdf.
        if (!name.isEmpty() && name != key) {
            const QString root = QDir(m_params.media.tempDir).filePath(QStringLiteral("notebook_open"));
            // The copy runs off the interface thread, so the lambda holds its own strings and
            // touches nothing of the editor. A failed step returns the stored file, which is then
            // opened under its stored name.
            auto copying = runOnWorker<QString>([root, file, name]() -> QString {
                if (!QDir().mkpath(root))
                    return file;
                QTemporaryDir folder(QDir(root).filePath(QStringLiteral("XXXXXX")));
                if (!folder.isValid())
                    return file;
                // The folder must outlive this lambda, because the program that opens the copy
                // reads it later. From here on a failed copy has to remove the folder by hand.
                folder.setAutoRemove(false);
                const QString copy = QDir(folder.path()).filePath(name);
                if (!QFile::copy(file, copy)) {
                    folder.remove();
                    return file;
                }
                return copy;
            });
            opened = co_await std::move(copying);
            if (!*alive)
                co_return;
        }
        DesktopFileOpener desktop;
        FileOpener &opener = m_params.media.opener ? *m_params.media.opener : desktop;
        if (!opener.open(opened))
            snack(notebookText("Не удалось открыть файл"));
    } catch (const WaitCancelled &) {
        throw;
    } catch (const std::exception &) {
        if (*alive)
            snack(notebookText("Не удалось открыть файл"));
    }
}

QWidget *NotebookEditor::assetRow(const Json &asset)
{
    const QString name = readText(asset, {"name"});
    const NotebookAssetKind kind = notebookAssetKind(asset);
    QWidget *leading = nullptr;
    if (kind == NotebookAssetKind::photo || kind == NotebookAssetKind::sticker) {
        // The store may throw for a key it can't resolve; the row then falls back to a glyph, so
        // the attachment stays visible and can still be removed.
        try {
            leading = new NotebookThumbnail(m_params.store.assetFile(readText(asset, {"key"})));
        } catch (const std::exception &) {
            leading = nullptr;
        }
    }
    if (!leading)
        leading = new NotebookGlyph(readFlag(asset, {"image"})           ? NotebookGlyphs::photo()
                                    : kind == NotebookAssetKind::circle  ? NotebookGlyphs::circle()
                                    : notebookVideoExtension(name)       ? NotebookGlyphs::circle()
                                    : kind == NotebookAssetKind::voice   ? NotebookGlyphs::voice()
                                    : notebookAudioExtension(name)       ? NotebookGlyphs::voice()
                                                                         : NotebookGlyphs::file());
    const QString key = readText(asset, {"key"});
    QToolButton *remove = nullptr;
    if (m_editing) {
        remove = makeThemedIconButton(VelminaIcons::close(), 18, notebookText("Убрать из заметки"), 36);
        remove->setObjectName(QStringLiteral("notebook-asset-remove"));
        connect(remove, &QToolButton::clicked, this, [this, key] { removeAsset(key); });
    }
    auto *row = new NotebookRow(leading, name, notebookAssetSubtitle(asset), remove);
    row->setObjectName(QStringLiteral("notebook-asset-row-") + key);
    connect(row, &QAbstractButton::clicked, this, [this, asset] { spawnDetached(openAsset(asset)); });
    return row;
}

void NotebookEditor::showAssets()
{
    // The member list is emptied before the rebuild, so the loops below fill it afresh while the
    // old views are being let go.
    for (QWidget *view : std::exchange(m_assetViews, {})) {
        m_assets->removeWidget(view);
        if (auto *voice = qobject_cast<NotebookVoiceAsset *>(view); voice && m_voiceViews.value(voice->property("assetKey").toString()) == voice) {
            voice->hide();
            continue; // kept for its player, unless no record names it below
        }
        // Deferred, because the rebuild can be started by a click on a button inside one of these
        // views, whose handler is still running.
        view->deleteLater();
    }
    const Json *assets = readArray(m_entry, {"assets"});
    QHash<QString, NotebookVoiceAsset *> keptVoices;
    if (assets && !assets->empty()) {
        auto *section = new NotebookSection(notebookText("Вложения"));
        m_assets->addWidget(section);
        m_assetViews << section;
        // Plain rows are collected and added as one group after the loop. Records in the order
        // file, photo, file thus show the photo first and then both files together.
        QList<QWidget *> rows;
        for (const Json &asset : *assets) {
            const QString key = readText(asset, {"key"});
            const NotebookAssetKind kind = notebookAssetKind(asset);
            // An empty function outside editing tells the views that there is nothing to remove
            // with.
            const std::function<void()> remove =
                m_editing ? std::function<void()>([this, key] { removeAsset(key); }) : std::function<void()>();
            QString file;
            try {
                file = m_params.store.assetFile(key);
            } catch (const std::exception &) {
                rows << assetRow(asset);
                continue;
            }
            if (kind == NotebookAssetKind::photo || kind == NotebookAssetKind::sticker) {
                auto *view = new NotebookImageAsset(file, kind == NotebookAssetKind::sticker,
                                                    [this, asset] { spawnDetached(openAsset(asset)); }, remove);
                view->setObjectName(QStringLiteral("notebook-image-asset-") + key);
                m_assets->addWidget(view);
                m_assetViews << view;
            } else if (kind == NotebookAssetKind::voice && m_params.media.audio) {
                NotebookVoiceAsset *view = m_voiceViews.value(key);
                // A kept player is reused when its remove button matches the mode. On going from
                // reading to editing it has no button while m_editing is true, so a new view is
                // built with one.
                if (!view || keptVoices.contains(key) || (view->removeButton() != nullptr) != m_editing) {
                    view = new NotebookVoiceAsset(file, {*m_params.media.audio, m_params.clock, m_params.media.tempDir},
                                                  remove);
                    view->setObjectName(QStringLiteral("notebook-voice-asset-") + key);
                    view->setProperty("assetKey", key);
                }
                keptVoices.insert(key, view);
                m_assets->addWidget(view);
                view->show();
                m_assetViews << view;
            } else {
                rows << assetRow(asset);
            }
        }
        if (!rows.isEmpty()) {
            auto *group = new NotebookGroup(rows);
            m_assets->addWidget(group);
            m_assetViews << group;
        }
    }
    // Must run before the map is replaced. A key missing from keptVoices yields null, so views
    // whose record has gone are deleted here, as are those that a rebuilt view has replaced.
    for (auto it = m_voiceViews.cbegin(); it != m_voiceViews.cend(); ++it)
        if (keptVoices.value(it.key()) != it.value())
            it.value()->deleteLater();
    m_voiceViews = std::move(keptVoices);
}

} // namespace velmina
