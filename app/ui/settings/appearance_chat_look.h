#pragma once

// The chat sections of the appearance page: the size of message text, the
// form of the bubbles and the colour and shape of the delivered and read
// marks. Each shows a sample drawn by the chat's own bubble and mark rules,
// so a change can be judged before a chat is opened.

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>


class QLabel;
class QSlider;

namespace velmina {

class AppState;
class LocalChatOptions;
struct MessageBubbleStyle;

// The nine stored mark colours, "auto" first, in the sheet's order.
const QStringList &checkColorValues();
// "check", "circle", "square".
const QStringList &checkShapeValues();
// Translated; "Авто" for a value outside the list.
QString checkColorTitle(const QString &value);
// Translated; "Галочка" for anything but "circle" and "square".
QString checkShapeTitle(const QString &value);
// Three bubble choices share a row when the row is wide enough or the text
// is not scaled up past what a third still holds.
bool bubbleChoicesThreePerRow(int availableWidth, double textScale);
// The bubble forms the account's server settings know.
bool bubbleStyleKeptOnServer(const QString &id);

// A short conversation in the current look: two messages each way, the
// marks of the own ones, at the chosen chat text size.
class ChatSamplePreview : public QWidget {
    Q_OBJECT
public:
    ChatSamplePreview(AppState &state, LocalChatOptions &options, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // The bubbles as last painted, top to bottom, for probes.
    const QList<QRectF> &bubbles() const { return m_bubbles; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<QRectF> layoutBubbles(int width) const;
    const MessageBubbleStyle &bubbleStyle() const;

    AppState &m_state;
    LocalChatOptions &m_options;
    QList<QRectF> m_bubbles;
};

// The three cards with their titles; they read the state on every change.
class ChatLookSections : public QWidget {
    Q_OBJECT
public:
    ChatLookSections(AppState &state, LocalChatOptions &options, QWidget *parent = nullptr);
    ~ChatLookSections() override;

    QSlider *chatFontSlider() const { return m_font; }
    QLabel *chatFontLabel() const { return m_fontLabel; }
    ChatSamplePreview *sample() const { return m_sample; }
    QAbstractButton *bubbleChoice(const QString &id) const;
    QList<QAbstractButton *> bubbleChoices() const { return m_choices; }
    // The delivered (false) or read (true) mark's row.
    QAbstractButton *checkTile(bool read) const { return read ? m_readTile : m_deliveredTile; }
    // The form the chats draw: the device's choice, else the account's.
    QString bubbleStyleInEffect() const;

    QCoro::Task<void> chooseBubbleStyle(QString id);
    QCoro::Task<void> openCheckSheet(bool read);

private:
    void sync();
    void queueSync();
    std::optional<QString> scope() const;
    QWidget *fontSection();
    QWidget *bubbleSection();
    QWidget *checkSection();

    AppState &m_state;
    LocalChatOptions &m_options;
    std::shared_ptr<bool> m_alive;
    QSlider *m_font = nullptr;
    QLabel *m_fontLabel = nullptr;
    ChatSamplePreview *m_sample = nullptr;
    QList<QAbstractButton *> m_choices;
    QAbstractButton *m_deliveredTile = nullptr;
    QAbstractButton *m_readTile = nullptr;
    bool m_syncQueued = false;
};

class QuickReactionSettings;
class VelminaSwitch;

// "Быстрая реакция": the double tap's switch and, while a reaction is set,
// the row that picks another. It follows the window's quick reaction.
class QuickReactionCard : public QWidget {
    Q_OBJECT
public:
    explicit QuickReactionCard(QWidget *parent = nullptr);
    ~QuickReactionCard() override;
    VelminaSwitch *toggle() const { return m_toggle; }
    QAbstractButton *pickRow() const { return m_pick; }
    // Stores the reaction, or none; a failure keeps the old one and says so.
    QCoro::Task<void> save(std::optional<QString> emoji);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void sync();

    QPointer<QuickReactionSettings> m_settings;
    std::shared_ptr<bool> m_alive;
    VelminaSwitch *m_toggle = nullptr;
    QAbstractButton *m_pick = nullptr;
};

} // namespace velmina
