#pragma once

// What the workshop's pages share: a sticker's picture in its square, the
// scrolling body, the length limit of a many-line field, the questions
// before a removal and before unsaved edits go, and the account check.

#include <QtCore/QPointer>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

class QLineEdit;
class QPainter;
class QPlainTextEdit;
class QScrollArea;

namespace velmina {

class AppState;
class AuthTextField;
class VelminaDialogTextField;
class PictureSource;
class StickerWorkshopApi;

// The picture at `url` fitted whole in `square`, decoded no wider than the
// square needs on `on`'s screen (64 to 512 pixels); a rounded square in
// the subtle colour while it loads.
void paintWorkshopSticker(QPainter &painter, const QRectF &square, PictureSource *pictures, const QString &url,
                          const QWidget *on);

// One workshop sticker in a square of its own.
class WorkshopStickerImage : public QWidget {
    Q_OBJECT
public:
    WorkshopStickerImage(PictureSource *pictures, QString url, int size, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPointer<PictureSource> m_pictures;
    QString m_url;
};

// How wide a workshop page's content grows on a wide window.
inline constexpr int kWorkshopColumnWidth = 640;
// A frameless scroll area over the page's colour, its content a centred
// column at most kWorkshopColumnWidth wide.
QScrollArea *workshopScroll(QWidget *content);
// A one-line field in the app's filled look, `hint` inside it; its edit
// carries `name` (the box it sits in is what goes into a layout).
AuthTextField *workshopLineField(const QString &hint, int maxLength, const QString &name, const QString &text = {});
// A field of a few lines in the same look, cut at `limit` characters.
VelminaDialogTextField *workshopTextArea(const QString &hint, int minLines, int maxLines, int limit, const QString &name,
                                         const QString &text = {});
// Cuts what a paste or a keypress adds past `limit` characters at once.
void limitPlainText(QPlainTextEdit *field, int limit);
// "Отмена" / "Удалить" under the title; true for "Удалить".
QCoro::Task<bool> confirmWorkshopRemoval(const QWidget *context, QString title);
// "Есть несохранённые изменения": "Остаться" / "Выйти"; true for "Выйти".
QCoro::Task<bool> confirmLeavingWorkshopEdits(const QWidget *context);
// Whether the client still acts for the signed-in account.
bool sameWorkshopAccount(const AppState &state, const StickerWorkshopApi &api);

} // namespace velmina
