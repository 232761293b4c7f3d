#pragma once

// Inviting a friend: by a ready text that says how to find the user, or by
// the profile QR code. The sheet offers both; the guide page explains them.

#include "models/user.h"
#include "ui/layout/navigator.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>

#include <functional>
#include <QtGui/QImage>
#include <qcoro/qcorotask.h>
#include <memory>

class QLabel;
class QStackedLayout;
class QVBoxLayout;

namespace velmina {

class ShareSheet;
class VideoPlayer;

// How the guide's demonstrations are played: a server path made a URL of
// the active endpoint, fetched into a playback copy, and played from it.
// Without them a demonstration says it is unavailable.
struct InviteDemoHooks {
    std::function<QString(const QString &path)> resolve;
    std::function<QCoro::Task<QString>(QString url, QString name)> download;
    std::function<std::unique_ptr<VideoPlayer>()> makePlayer;
    std::function<void(const QString &path)> removeFile;
};

// "Текстом" or "QR-кодом": side by side when half the width holds the
// wider label and 32 px, else stacked.
class InviteModeSelector : public QWidget {
    Q_OBJECT
public:
    InviteModeSelector(bool qrMode, std::function<void(bool)> onChanged, QWidget *parent = nullptr);
    void setQrMode(bool qrMode);
    bool qrMode() const { return m_qrMode; }
    bool stacked() const { return m_stacked; }
    QAbstractButton *option(bool qr) const { return qr ? m_qr : m_text; }
    bool stacksAt(int width) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();
    QAbstractButton *m_text;
    QAbstractButton *m_qr;
    bool m_qrMode;
    bool m_stacked = false;
};

class InviteFriendsSheet : public QWidget {
    Q_OBJECT
public:
    // `copy` puts a text on the clipboard (true when it got there); `share`
    // is the system's sharing, the desktop's when none.
    InviteFriendsSheet(UserPtr user, std::function<bool(const QString &)> copy = {},
                       std::shared_ptr<ShareSheet> share = nullptr, InviteDemoHooks demos = {},
                       QWidget *parent = nullptr);
    ~InviteFriendsSheet() override;

    bool qrMode() const { return m_qrMode; }
    void setQrMode(bool qrMode);
    // Where the sheet's pages (the guide, the QR design) go: the sheet lies
    // over the window's pages, so it closes and they open on the navigator
    // of whoever opened it. Without one, on the sheet's own navigator.
    void setOpenPage(std::function<void(QWidget *page)> openPage) { m_openPage = std::move(openPage); }
    // The profile QR page the design button opens; its named stand-in when
    // none is given.
    void setQrPage(std::function<QWidget *()> qrPage) { m_qrPage = std::move(qrPage); }
    InviteModeSelector *selector() const { return m_selector; }
    QAbstractButton *copyButton() const { return m_copy; }
    QAbstractButton *shareButton() const { return m_share; }
    QAbstractButton *styleButton() const { return m_style; }
    QAbstractButton *guideButton() const { return m_guide; }
    QWidget *introIcon() const { return m_introIcon; }
    // Whether the intro's icon stands beside the title (else below it).
    bool introIconBeside() const { return m_introBeside; }
    QWidget *qrCard() const { return m_card; }
    // Nine tenths of the window's height, whatever its texts need: the
    // sheet's frame asks the height for its width, which the wrapping texts
    // would otherwise answer.
    QSize sizeHint() const override;
    int heightForWidth(int) const override { return sizeHint().height(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void apply();
    void placeIntro();
    void snack(const QString &text);
    void openPage(QWidget *page);
    QCoro::Task<> shareInvite();

    UserPtr m_user;
    std::function<bool(const QString &)> m_copyText;
    std::shared_ptr<ShareSheet> m_shareSheet;
    InviteDemoHooks m_demos;
    std::function<void(QWidget *)> m_openPage;
    std::function<QWidget *()> m_qrPage;
    bool m_qrMode = false;
    bool m_introBeside = true;
    QWidget *m_intro = nullptr;
    QWidget *m_introTexts = nullptr;
    QWidget *m_introIcon = nullptr;
    InviteModeSelector *m_selector = nullptr;
    QWidget *m_textBox = nullptr;
    QWidget *m_qrBox = nullptr;
    QWidget *m_card = nullptr;
    QAbstractButton *m_guide = nullptr;
    QWidget *m_textActions = nullptr;
    QAbstractButton *m_copy = nullptr;
    QAbstractButton *m_share = nullptr;
    QAbstractButton *m_style = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// A demonstration of the guide: a card with the video at its own ratio (at
// most 460 high), a ring while it loads, a failure text, and the button
// that plays, pauses and starts it again from the beginning at its end.
class InviteDemoVideo : public QWidget {
    Q_OBJECT
public:
    InviteDemoVideo(QString path, InviteDemoHooks hooks, QWidget *parent = nullptr);
    ~InviteDemoVideo() override;
    const QString &path() const { return m_path; }
    bool loading() const { return m_loading; }
    bool failed() const { return m_failed; }
    bool hasPlayer() const { return m_player != nullptr; }
    bool playing() const;
    QAbstractButton *button() const { return m_button; }
    const QImage &frame() const { return m_frame; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<> play();
    void refresh();

    QString m_path;
    InviteDemoHooks m_hooks;
    std::unique_ptr<VideoPlayer> m_player;
    QString m_file;
    QImage m_frame;
    bool m_loading = false;
    bool m_failed = false;
    QWidget *m_screen = nullptr;
    QWidget *m_spinner = nullptr;
    QLabel *m_failure = nullptr;
    QAbstractButton *m_button = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// "Пригласить друга": the two ways, a demonstration of each and its steps.
class InviteFriendsGuideScreen : public NavigatorPage {
    Q_OBJECT
public:
    explicit InviteFriendsGuideScreen(InviteDemoHooks demos = {}, QWidget *parent = nullptr);
    bool qrMode() const { return m_qrMode; }
    InviteModeSelector *selector() const { return m_selector; }
    // The demonstration of the chosen mode.
    InviteDemoVideo *demo() const { return m_demo; }
    QStringList steps() const;

private:
    void apply();
    InviteDemoHooks m_demos;
    bool m_qrMode = false;
    InviteModeSelector *m_selector;
    QVBoxLayout *m_steps;
    InviteDemoVideo *m_demo = nullptr;
    QVBoxLayout *m_demoSlot;
};

} // namespace velmina
