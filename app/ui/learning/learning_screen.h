#pragma once

// The built-in help: the topics of the app in six sections. A topic opens
// in place with its live example, its steps and a worked example; several
// can be open at once. A card at the top leads to the guide for inviting a
// friend.

#include "ui/feature_demo/feature_demo_player.h"
#include "theme/velmina_icons.h"
#include "ui/layout/navigator.h"

#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtWidgets/QAbstractButton>
#include <functional>

class QLabel;
class QVBoxLayout;

namespace velmina {

struct LearningTopic;

// The open or closed chevron at the end of a topic's header.
class LearningChevron : public QWidget {
    Q_OBJECT
public:
    explicit LearningChevron(VelminaIcon glyph, QWidget *parent = nullptr);
    VelminaIcon glyph() const { return m_glyph; }
    void setGlyph(VelminaIcon glyph);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    VelminaIcon m_glyph;
};

// One topic: the header a click opens or closes, and under it, while open,
// the player, the steps and the example.
class LearningTopicRow : public QWidget {
    Q_OBJECT
public:
    LearningTopicRow(const LearningTopic &topic, FeatureDemoPlayer::Deps players, std::function<void()> onToggle,
                     QWidget *parent = nullptr);
    QAbstractButton *header() const { return m_header; }
    LearningChevron *chevron() const { return m_chevron; }
    bool isExpanded() const { return m_body != nullptr; }
    void setExpanded(bool open);
    // The open topic's player, or null.
    FeatureDemoPlayer *player() const { return m_player; }
    QString key() const { return m_key; }

private:
    QString m_key;
    QString m_steps;
    QString m_example;
    FeatureDemoPlayer::Deps m_players;
    QAbstractButton *m_header;
    LearningChevron *m_chevron;
    QWidget *m_body = nullptr;
    FeatureDemoPlayer *m_player = nullptr;
};

class LearningScreen : public NavigatorPage {
    Q_OBJECT
public:
    struct Deps {
        FeatureDemoPlayer::Deps players;
        // The guide for inviting a friend, pushed as a page of its own.
        std::function<QWidget *()> inviteGuide = {};
    };
    explicit LearningScreen(Deps deps, QWidget *parent = nullptr);

    QList<LearningTopicRow *> rows() const { return m_rows; }
    LearningTopicRow *row(const QString &title) const;
    QAbstractButton *inviteCard() const { return m_invite; }
    QStringList sectionCaptions() const { return m_captions; }
    QWidget *content() const { return m_content; }

private:
    void build();
    void toggle(const QString &key);

    Deps m_deps;
    // Which topics are open, by their Russian titles.
    QSet<QString> m_expanded;
    QList<LearningTopicRow *> m_rows;
    QStringList m_captions;
    QAbstractButton *m_invite = nullptr;
    QVBoxLayout *m_outer = nullptr;
    QPointer<QWidget> m_page;
    QWidget *m_content = nullptr;
    QVBoxLayout *m_list = nullptr;
};

} // namespace velmina
