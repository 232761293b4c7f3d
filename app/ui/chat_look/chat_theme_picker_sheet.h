#pragma once

// "Оформление чата": one chat's look, chosen for oneself (kept on this
// device), taken from one's own picture, or proposed to the other side.
// Every choice is a card with a live preview of that look.

#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>

#include <qcoro/qcorotask.h>

class QPushButton;
class QScrollArea;

namespace velmina {

class AppState;
class FilePicker;

struct ChatThemeChoice {
    QString key;
    QString name; // translated
};

// The four fixed looks, then the twenty chat themes in their order.
QList<ChatThemeChoice> chatThemeChoices();

// Columns for a grid width at a scaled 14 px text: cards 132 × k wide,
// k = clamp(s / 14, 1, 2.5), 1 to 3 columns.
int chatThemePickerColumns(double width, double scaled14);
// A card's height: s × 2.5 + 146.
double chatThemeCardHeight(double scaled14);

class ChatThemeCard : public QWidget {
    Q_OBJECT
public:
    ChatThemeCard(ChatThemeChoice choice, QWidget *parent = nullptr);

    const QString &key() const { return m_choice.key; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool on);
    void setChoiceEnabled(bool on);
    QAbstractButton *chooseButton() const { return m_choose; }
    QPushButton *proposeButton() const { return m_propose; }
    QWidget *preview() const { return m_preview; }

Q_SIGNALS:
    void chosen(const QString &key);
    void proposed(const QString &key);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    ChatThemeChoice m_choice;
    bool m_selected = false;
    QWidget *m_preview;
    QWidget *m_samples;
    QAbstractButton *m_choose;
    QPushButton *m_propose;
};

class ChatThemePickerSheet : public QWidget {
    Q_OBJECT
public:
    ChatThemePickerSheet(AppState &state, QString chatId, FilePicker *files, QWidget *parent = nullptr);
    ~ChatThemePickerSheet() override;

    const QList<ChatThemeCard *> &cards() const { return m_cards; }
    ChatThemeCard *card(const QString &key) const;
    QPushButton *ownPictureButton() const { return m_ownPicture; }
    QScrollArea *scroll() const { return m_scroll; }
    int columns() const { return m_columns; }
    bool isBusy() const { return m_busy; }
    void setWantedHeight(int height);
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int) const override { return m_wantedHeight; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void layoutGrid();
    void setBusy(bool on);
    QCoro::Task<> select(QString key);
    QCoro::Task<> propose(QString key);
    QCoro::Task<> pickOwnPicture();
    // Closes the sheet when it is still shown; snacks go first.
    void finish();

    AppState &m_state;
    QString m_chatId;
    FilePicker *m_files;
    std::unique_ptr<FilePicker> m_ownFiles;
    bool m_busy = false;
    int m_columns = 1;
    int m_wantedHeight = 640;
    QScrollArea *m_scroll;
    QWidget *m_grid;
    QPushButton *m_ownPicture;
    QList<ChatThemeCard *> m_cards;
};

// Opens the sheet over the context's window; the files picker is the
// system's when none is given.
void showChatThemePicker(QWidget *context, AppState &state, QString chatId, FilePicker *files = nullptr);

} // namespace velmina
