/*
 * Builds a sheet with one row that copies a pack's link and one row per chat that sends it there.
 * The account is noted when the sheet opens, and each click compares it with the current one, so a
 * sheet left over from another account only closes. Sending runs as a detached coroutine that may
 * outlast the sheet, which is why widgets reach it as guarded pointers. Success is told on the
 * page that opened the sheet, failure in the sheet itself.
 */
#include "ui/stickers/workshop/workshop_share_sheet.h"

#include "l10n/tr.h"
#include "models/chat_type_label.h"
#include "state/app_state.h"
#include "state/chats/chats_state.h"
#include "state/sending/sending_state.h"
#include "theme/velmina_colors.h"
#include "ui/layout/overlay_host.h"
#include "ui/stickers/workshop/workshop_rules.h"
#include "ui/widgets/chat_identity_avatar.h"
#include "ui/widgets/network_picture_source.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QPointer>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace velmina {
namespace {

class PackShareSheet : public QWidget {
public:
    PackShareSheet() { setObjectName(QStringLiteral("WorkshopShareSheet")); }

protected:
    void paintEvent(QPaintEvent *) override { paintSheetSurface(this, 24, VelminaColors::of(this).bgBody); }
};

QPushButton *rowButton(const QString &text, QWidget *leading)
{
    auto *row = new QPushButton;
    row->setFlat(true);
    row->setCursor(Qt::PointingHandCursor);
    // The 12 is the layout's top and bottom margin together: a leading widget with a minimum
    // height of 48 makes the row at least 60 high, a small icon leaves it at 56.
    row->setMinimumHeight(std::max(56, leading->minimumHeight() + 12));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(16, 6, 16, 6);
    line->setSpacing(12);
    // The picture and the label cover most of the button. Letting the mouse through them makes a
    // click anywhere in the row reach the button.
    leading->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(leading);
    auto *label = plainLabel(text);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(label, 1);
    // The text sits in a child label and the button's own text is empty, so it has to be given its
    // accessible name here.
    row->setAccessibleName(text);
    return row;
}

void snackOn(const QPointer<QWidget> &page, const QString &text)
{
    // The page may have been closed while a send was running; the message is then dropped.
    if (!page)
        return;
    if (OverlayHost *host = OverlayHost::of(page))
        host->showSnack(text);
}

// A failed send's text is said in the sheet itself: the window's snack bars
// sit under an open sheet, so one shown now would be hidden until the sheet
// closed, and then speak of a send the person had moved on from.
QCoro::Task<> sendTo(QPointer<QPushButton> row, QPointer<QLabel> failure, QPointer<QWidget> page, AppState &state,
                     QString accountId, QString chatId, QString link)
{
    // The chat id belongs to the account the sheet was opened for, so after a switch nothing is
    // sent. The check runs before the first wait, on the state at the time of the click.
    if (state.currentUserId() != accountId) {
        closeEnclosingLayer(row);
        co_return;
    }
    // Keeps a second click from sending the link twice while this send runs. Other chats' rows
    // stay usable.
    row->setEnabled(false);
    if (failure)
        failure->hide();
    auto waiting = state.sending().sendTextMessage(chatId, link);
    const std::optional<QString> error = co_await std::move(waiting);
    // The sheet may be gone after the wait, and its row with it. The outcome is then told nowhere,
    // and no widget of the sheet is touched.
    if (!row)
        co_return;
    // Enabled again before the error is looked at, so a failed send can be retried from the same
    // row.
    row->setEnabled(true);
    if (error) {
        if (failure) {
            failure->setText(*error);
            failure->show();
        }
        co_return;
    }
    // The sheet closes first because the snack bar would otherwise be hidden beneath it.
    closeEnclosingLayer(row);
    snackOn(page, l10n::tr(QStringLiteral("Набор отправлен")));
}

} // namespace

QCoro::Task<> showWorkshopShareSheet(QWidget *page, AppState &state, QString code)
{
    // Checked before any widget is made, so leaving early has nothing to clean up.
    const std::optional<QString> link = workshopShareLink(code);
    if (!link || !page)
        co_return;
    const QString accountId = state.currentUserId();
    const QPointer<QWidget> opener(page);

    auto *sheet = new PackShareSheet;
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 20, 0, 12);
    column->setSpacing(4);
    auto *title = bodyTextLabel(l10n::tr(QStringLiteral("Поделиться набором")), 22, 700, false);
    title->setContentsMargins(16, 0, 16, 8);
    column->addWidget(title);

    auto *copy = rowButton(l10n::tr(QStringLiteral("Копировать ссылку")),
                           themedIconLabel(hugeIcon(0xF759), 24, [](const QWidget *w) { return VelminaColors::of(w).textMain; }));
    copy->setObjectName(QStringLiteral("workshop_share_copy"));
    // With the button as context object, the connection ends when the button is destroyed. The
    // link and the account id are captured by value, because the clicks come after this setup code
    // has run.
    QObject::connect(copy, &QPushButton::clicked, copy, [copy, opener, &state, accountId, link = *link] {
        if (state.currentUserId() == accountId) {
            QGuiApplication::clipboard()->setText(link);
            closeEnclosingLayer(copy);
            snackOn(opener, l10n::tr(QStringLiteral("Ссылка скопирована")));
            return;
        }
        closeEnclosingLayer(copy);
    });
    column->addWidget(copy);
    QLabel *failure = bodyTextLabel(QString(), 14, 500, false, true);
    failure->setObjectName(QStringLiteral("workshop_share_failure"));
    failure->setContentsMargins(16, 4, 16, 4);
    whenThemed(failure, [](QWidget *w) {
        QPalette palette = w->palette();
        palette.setColor(QPalette::WindowText, VelminaColors::of(w).danger());
        w->setPalette(palette);
    });
    failure->hide();
    // Added to the column and not to the scrolled list, so an error stays in view however far the
    // chats are scrolled.
    column->addWidget(failure);

    auto *list = new QWidget;
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    // A snapshot: the rows are built once, and chats that appear while the sheet is open get none.
    const ChatsState::ChatList chats = state.chats().sortedChats();
    // The chats look as in the chat list: their pictures, kinds and presence.
    NetworkPictureSource *pictures = NetworkPictureSource::forAccount(state, sheet);
    // The list may be null, which gives no chat rows. The conditional yields a temporary vector
    // that the range-for keeps alive for the whole loop.
    for (const ChatPtr &chat : chats ? *chats : std::vector<ChatPtr>{}) {
        const QString chatTitle = state.chats().chatTitle(chat.get());
        auto *avatar = new ChatIdentityAvatar;
        avatar->setPictureSource(pictures);
        avatar->setLook(chatIdentityAvatarLook(*chat, accountId, state.chats().chatAvatarUrl(chat.get()),
                                               state.chats().isPrivateChatBlocked(chat.get()), state.clock().nowMicros()),
                        typeLabel(*chat, accountId));
        auto *row = rowButton(chatTitle, avatar);
        row->setObjectName(QStringLiteral("workshop_share_chat_") + chat->id);
        const QPointer<QPushButton> guarded(row);
        const QPointer<QLabel> said(failure);
        QObject::connect(row, &QPushButton::clicked, row, [guarded, said, opener, &state, accountId, id = chat->id, link = *link] {
            // Nobody awaits this task, so sendTo has to check its pointers and report its failures
            // by itself.
            spawnDetached(sendTo(guarded, said, opener, state, accountId, id, link));
        });
        rows->addWidget(row);
    }
    // Takes up the spare height, so a few chats stay together at the top.
    rows->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setWidget(list);
    scroll->viewport()->setAutoFillBackground(false);
    // Has to come after setWidget, which switches the widget's background filling on. With both
    // fills off, the surface painted by the sheet shows through.
    list->setAutoFillBackground(false);
    // The stretch gives the list the height left by the title, the copy row and the error, so only
    // the chats scroll.
    column->addWidget(scroll, 1);
    auto showing = showSheetOver(page, sheet, 0.7);
    co_await std::move(showing);
}

} // namespace velmina
