#pragma once

// Inviting a friend: by a ready text that says how to find the user, or by
// the profile QR code. The sheet offers both; the guide page explains them.

#include "models/user.h"
#include "ui/layout/navigator.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>

class QLabel;
class QStackedLayout;
class QVBoxLayout;

namespace velmina {

class ShareSheet;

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
                       std::shared_ptr<ShareSheet> share = nullptr, QWidget *parent = nullptr);
    ~InviteFriendsSheet() override;

    bool qrMode() const { return m_qrMode; }
    void setQrMode(bool qrMode);
    InviteModeSelector *selector() const { return m_selector; }
    QAbstractButton *copyButton() const { return m_copy; }
    QAbstractButton *shareButton() const { return m_share; }
    QAbstractButton *styleButton() const { return m_style; }
    QAbstractButton *guideButton() const { return m_guide; }
    QWidget *introIcon() const { return m_introIcon; }
    // Whether the intro's icon stands beside the title (else below it).
    bool introIconBeside() const { return m_introBeside; }
    QWidget *qrCard() const { return m_card; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void apply();
    void placeIntro();
    void snack(const QString &text);
    QCoro::Task<> shareInvite();

    UserPtr m_user;
    std::function<bool(const QString &)> m_copyText;
    std::shared_ptr<ShareSheet> m_shareSheet;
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

// "Пригласить друга": the two ways, a demonstration of each and its steps.
class InviteFriendsGuideScreen : public NavigatorPage {
    Q_OBJECT
public:
    explicit InviteFriendsGuideScreen(QWidget *parent = nullptr);
    bool qrMode() const { return m_qrMode; }
    InviteModeSelector *selector() const { return m_selector; }
    QStringList steps() const;

private:
    void apply();
    bool m_qrMode = false;
    InviteModeSelector *m_selector;
    QVBoxLayout *m_steps;
    QWidget *m_demo = nullptr;
    QVBoxLayout *m_demoSlot;
};

} // namespace velmina
