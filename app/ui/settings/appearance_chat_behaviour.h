#pragma once

// How chats behave, as the appearance page sets it: where reactions sit,
// where the composer sits, twelve conveniences of writing and reading, and
// the two animation effects. All but the message animations are options of
// the signed-in account on this device.

#include "storage/local_chat_options.h"
#include "ui/widgets/feature_demo.h"

#include <QtCore/QList>
#include <QtWidgets/QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QAbstractButton;
class QLabel;

namespace velmina {

class AppState;
class ReactionPlacementPreview;
class VelminaSwitch;
class VelminaSwitchListTile;

struct ChatConvenienceOption {
    ChatOption option;
    QString title;       // translated
    QString description; // translated
    FeatureDemo demo;
};
// The twelve conveniences in the order the page lists them.
QList<ChatConvenienceOption> chatConvenienceOptions();

// A title with a demonstration at its right, over its card.
QWidget *appearanceDemoTitle(const QString &text, FeatureDemo demo);

class ReactionPlacementCard : public QWidget {
    Q_OBJECT
public:
    ReactionPlacementCard(LocalChatOptions &options, std::function<std::optional<QString>()> scope,
                          QWidget *parent = nullptr);
    QAbstractButton *segment(ReactionPlacement placement) const;
    ReactionPlacementPreview *preview() const { return m_preview; }
    // Shows the stored placement of the account signed in now.
    void sync();

private:
    LocalChatOptions &m_options;
    std::function<std::optional<QString>()> m_scope;
    QList<QAbstractButton *> m_segments;
    ReactionPlacementPreview *m_preview = nullptr;
};

// A sample of the composer under a bubble: on a strip of the raised colour
// when attached, floating with margins otherwise.
class ComposerAppearancePreview : public QWidget {
    Q_OBJECT
public:
    explicit ComposerAppearancePreview(QWidget *parent = nullptr);
    void setAttached(bool attached);
    bool attached() const { return m_attached; }
    // Where the input's pill is drawn.
    QRectF inputRect() const;
    QSize sizeHint() const override { return {320, 150}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_attached = false;
};

class ComposerPlacementCard : public QWidget {
    Q_OBJECT
public:
    ComposerPlacementCard(LocalChatOptions &options, std::function<std::optional<QString>()> scope,
                          QWidget *parent = nullptr);
    // false: floating, true: at the bottom edge.
    QAbstractButton *segment(bool attached) const { return attached ? m_attached : m_floating; }
    QLabel *description() const { return m_description; }
    ComposerAppearancePreview *preview() const { return m_preview; }
    // Shows the stored placement of the account signed in now.
    void sync();

private:
    LocalChatOptions &m_options;
    std::function<std::optional<QString>()> m_scope;
    QAbstractButton *m_floating = nullptr;
    QAbstractButton *m_attached = nullptr;
    QLabel *m_description = nullptr;
    ComposerAppearancePreview *m_preview = nullptr;
};

// A card of on/off rows whose changes run through the page's guard: while
// one saves, every switch waits.
class AppearanceOptionRows : public QWidget {
    Q_OBJECT
public:
    using Action = std::function<QCoro::Task<std::optional<QString>>(bool)>;
    using Guard = std::function<QCoro::Task<>(std::function<QCoro::Task<std::optional<QString>>()>)>;
    struct Row {
        QString name; // names the row's switch
        QString title;
        QString description;
        FeatureDemo demo;
        std::function<bool()> value;
        Action change;
    };
    AppearanceOptionRows(QList<Row> rows, Guard guard, QWidget *parent = nullptr);
    VelminaSwitch *toggle(const QString &name) const;
    VelminaSwitchListTile *tile(const QString &name) const;
    QStringList names() const;
    // Reads the values again; disables the switches while `saving`.
    void sync(bool saving);

private:
    QList<Row> m_rows;
    Guard m_guard;
    QList<VelminaSwitchListTile *> m_tiles;
};

} // namespace velmina
