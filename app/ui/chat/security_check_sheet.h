#pragma once

// The sheet asking for the code of the security check: the challenge's
// image (drawn without its external references), the code field and
// "Продолжить". It mirrors a SecurityCheckSheetState; the chat screen's
// state runs the check.

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>
#include <memory>

class QLabel;
class QLineEdit;
class QToolButton;
class QAbstractButton;

namespace velmina {

class AppState;
class ChatDetailScreenState;
class SecurityCheckSheetState;

class SecurityCheckSheet : public QWidget {
    Q_OBJECT
public:
    SecurityCheckSheet(AppState &state, ChatDetailScreenState &screen, std::shared_ptr<SecurityCheckSheetState> sheet,
                       QWidget *parent = nullptr);

    QLineEdit *codeField() const { return m_code; }
    QAbstractButton *continueButton() const { return m_continue; }
    QToolButton *closeButton() const { return m_close; }
    QLabel *errorLabel() const { return m_error; }
    QLabel *subtitleLabel() const { return m_subtitle; }
    // The image as drawn, null without one.
    QWidget *imagePanel() const { return m_image; }
    const std::shared_ptr<SecurityCheckSheetState> &sheetState() const { return m_sheet; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    void submit();

    AppState &m_state;
    // The page's state: the sheet lives in the window's overlays and may
    // outlast the page, and it closes when the page goes.
    QPointer<ChatDetailScreenState> m_screen;
    std::shared_ptr<SecurityCheckSheetState> m_sheet;
    QLabel *m_subtitle;
    QToolButton *m_close;
    QWidget *m_image;
    QLineEdit *m_code;
    QLabel *m_error;
    QAbstractButton *m_continue;
};

} // namespace velmina
