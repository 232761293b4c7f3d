#pragma once

// A new workshop pack's title and description; the page closes with the
// created pack (its JSON text) once the server made it.

#include "state/stickers/sticker_workshop_api.h"
#include "ui/layout/navigator.h"

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QStackedWidget;

namespace velmina {

class VelminaFilledButton;

class StickerPackCreateScreen : public NavigatorPage {
    Q_OBJECT
public:
    static constexpr int kTitleLimit = 60;
    static constexpr int kDescriptionLimit = 240;

    StickerPackCreateScreen(AppState &state, StickerWorkshopApi api, QWidget *parent = nullptr);

    bool busy() const { return m_busy; }
    QLineEdit *titleField() const { return m_title; }
    QPlainTextEdit *descriptionField() const { return m_description; }
    QAbstractButton *createButton() const;
    QLabel *titleError() const { return m_titleError; }

private:
    QCoro::Task<> create();
    void validate();
    void setBusy(bool busy);
    void watchAccount();

    AppState &m_state;
    StickerWorkshopApi m_api;
    bool m_busy = false;
    bool m_showErrors = false;
    QStackedWidget *m_body = nullptr;
    QLineEdit *m_title = nullptr;
    QPlainTextEdit *m_description = nullptr;
    QLabel *m_titleError = nullptr;
    VelminaFilledButton *m_create = nullptr;
};

} // namespace velmina
