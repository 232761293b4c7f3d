#pragma once

// "Автоответ": the answer the server sends for a business account to the
// first message in a private chat, when it applies and how often one person
// may get it. The card loads its settings once it is first shown and stays
// hidden unless the server offers the auto-reply; the switch, chips and text
// change only the card until the save button sends them.

#include "ui/chat_info/business_profile_values.h"

#include <QtWidgets/QWidget>

#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace velmina {

class AppState;
class VelminaSwitch;

class BusinessAutoReplyCard : public QWidget {
    Q_OBJECT
public:
    struct Deps {
        AppState &state;
    };
    explicit BusinessAutoReplyCard(Deps deps, QWidget *parent = nullptr);
    ~BusinessAutoReplyCard() override;

    bool loading() const { return m_loading; }
    bool saving() const { return m_saving; }
    const BusinessAutoReply &settings() const { return m_settings; }
    const std::optional<QString> &errorText() const { return m_error; }
    const std::optional<QString> &savedLabel() const { return m_savedLabel; }

    QCoro::Task<> loadSettings();
    QCoro::Task<> saveSettings();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();

    Deps m_deps;
    BusinessAutoReply m_settings;
    bool m_loading = true;
    bool m_saving = false;
    bool m_loadStarted = false;
    std::optional<QString> m_error;
    std::optional<QString> m_savedLabel;
    QPlainTextEdit *m_text = nullptr;
    QWidget *m_body = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace velmina
