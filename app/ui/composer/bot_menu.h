#pragma once

// A bot's reply keyboard under the composer: a handle strip that hides it
// and one row of buttons per keyboard row, sharing the row's width. A plain
// button's label goes back to the chat as text; a button with an action or
// a link hands both to the owner, which runs them under the same rules as
// the buttons under messages. The view keeps no state of its own: the chat
// screen gives it the markup on every build.

#include "utils/json.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>
#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace velmina {

class BotMenu : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHandleHeight = 26;
    static constexpr int kRowHeight = 45;
    static constexpr int kRowGap = 5;
    static constexpr int kButtonMinHeight = 44;
    static constexpr int kBottomPadding = 6;

    // Entries of "keyboard" that are non-empty lists; 0 when it is not a list.
    static int keyboardRowCount(const Json &markup);
    // The height the panel asks for: rows x 45 + 38, or what the handle,
    // the keys and their gaps take when that is more (from three rows on),
    // plus the bottom inset, within 26 and a cap of 44 % of the window kept
    // within 220..390 (plus the inset); 0 without rows.
    static double panelHeight(const Json &markup, double bottomInset, double screenHeight);
    // Whether the markup shows a panel at all: rows and no "removeKeyboard".
    static bool showsKeyboard(const Json &markup);
    // A button's label: the text itself, a map's "text", else empty.
    static QString buttonLabel(const Json &button);

    struct Actions {
        std::function<void(const QString &text)> sendText;
        std::function<void(bool shown)> showChanged;
        // A button's "action" and "url" (none when absent).
        std::function<void(std::optional<QString> action, std::optional<QString> url)> runAction;
    };

    explicit BotMenu(QWidget *parent = nullptr);
    void setActions(Actions actions) { m_actions = std::move(actions); }
    // Rebuilds the rows only when the markup changed.
    void setMarkup(const Json &markup);
    const Json &markup() const { return m_markup; }
    QWidget *handle() const { return m_handle; }
    // The buttons, row by row.
    QList<QList<QAbstractButton *>> buttons() const { return m_buttons; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void press(const Json &button);

    Actions m_actions;
    Json m_markup;
    QWidget *m_handle;
    QScrollArea *m_scroll;
    QWidget *m_rows;
    QVBoxLayout *m_rowsLayout;
    QList<QList<QAbstractButton *>> m_buttons;
};

} // namespace velmina
