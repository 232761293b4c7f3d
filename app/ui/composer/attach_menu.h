#pragma once

// What the composer shows for attachments: the attach menu over the attach
// button (one 46 px row per entry: the icon at 21 px in the accent colour,
// 14 px, the label at 15 px in the text colour), the "Отправка фото" sheet
// that asks for one photo or several, and the modal progress while a
// message's media is replaced. All are layers inside the window.

#include "theme/velmina_icons.h"

#include <QtWidgets/QAbstractButton>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmina {

struct AttachMenuEntry {
    QString value;
    QString label; // as shown: the caller translates it
    VelminaIcon icon;
    bool enabled = true; // a disabled entry is shown dimmed and chooses nothing
};

class AttachMenuRow : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kHeight = 46;
    static constexpr int kIconSize = 21;
    static constexpr int kIconGap = 14;
    static constexpr int kPadding = 16;
    static constexpr double kFontSize = 15;
    explicit AttachMenuRow(AttachMenuEntry entry, QWidget *parent = nullptr);
    const AttachMenuEntry &entry() const { return m_entry; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont labelFont() const;
    AttachMenuEntry m_entry;
};

// The menu's panel; its rows close the layer with their value.
class AttachMenu : public QWidget {
    Q_OBJECT
public:
    explicit AttachMenu(const QList<AttachMenuEntry> &entries, QWidget *parent = nullptr);
    QList<AttachMenuRow *> rows() const { return m_rows; }

private:
    QList<AttachMenuRow *> m_rows;
};

// Opens the menu just above the anchor; the chosen value, or none.
QCoro::Task<std::optional<QString>> showAttachMenu(QWidget *anchor, QList<AttachMenuEntry> entries);
// The chat's attach menu: opened near the screen's right edge just above
// the composer (at the screen's width - 64 and its height - 80 - the
// menu's estimated height of 46 per entry + 16), kept inside the window.
QCoro::Task<std::optional<QString>> showChatAttachMenu(QWidget *screen, QList<AttachMenuEntry> entries);
// The entries for the chat's choices ("file", "photo", "video", "camera",
// "location", "poll", "checklist"), labelled as written in every language.
// The camera's entry stays disabled until the camera page lands.
QList<AttachMenuEntry> chatAttachEntries(const QStringList &choices);

// "Отправка фото": "single" or "multiple", none when dismissed.
class PhotoModeSheet : public QWidget {
    Q_OBJECT
public:
    explicit PhotoModeSheet(QWidget *parent = nullptr);
    QList<AttachMenuRow *> rows() const { return m_rows; }

private:
    QList<AttachMenuRow *> m_rows;
};
QCoro::Task<std::optional<QString>> showPhotoModeSheet(const QWidget *context);

// A centred activity indicator that a tap outside does not close; the
// answer closes it (and does nothing once it is gone).
std::function<void()> showBlockingProgress(const QWidget *context);

} // namespace velmina
