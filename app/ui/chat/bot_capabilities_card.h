#pragma once

// What the message area of a bot chat shows until the user starts the bot:
// a centred card with the bot's avatar, "Что умеет этот бот?" and the bot's
// description. A plain view: it holds only what its caller gives it.

#include <QtWidgets/QWidget>
#include <optional>

class QLabel;

namespace velmina {

class InitialsAvatar;
class PictureSource;

struct BotCapabilities {
    QString name;
    QString description;
    std::optional<QString> avatarUrl = {};
    // Extra room above the card (the header lies over the message area).
    double topInset = 0;
};

class BotCapabilitiesCard : public QWidget {
    Q_OBJECT
public:
    explicit BotCapabilitiesCard(const BotCapabilities &bot, PictureSource *pictures = nullptr,
                                 QWidget *parent = nullptr);

    // What the card shows, after the blanks were set aside.
    QString shownName() const;
    QString shownText() const;
    std::optional<QString> shownAvatarUrl() const;
    QWidget *surface() const { return m_surface; }

    // The bot's name trimmed, or "Бот"; its description trimmed, or the
    // line saying there is none; the picture only when it names something.
    static QString nameOf(const QString &name);
    static QString textOf(const QString &description);
    static std::optional<QString> avatarOf(const std::optional<QString> &url);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_surface;
    InitialsAvatar *m_avatar;
    QLabel *m_text;
    std::optional<QString> m_avatarUrl;
};

} // namespace velmina
