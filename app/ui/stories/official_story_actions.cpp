#include "ui/stories/official_story_actions.h"

#include "l10n/tr.h"
#include "theme/media_settings.h"
#include "ui/layout/overlay_host.h"
#include "utils/async.h"

#include <QtCore/QVariantAnimation>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

class ReactionButton : public QPushButton {
public:
    ReactionButton(const QString &emoji, QWidget *parent)
        : QPushButton(emoji, parent)
    {
        setFixedSize(48, 48);
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(l10n::trFormat(QStringLiteral("Реакция {0}"), {emoji}));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (isChecked()) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, 77));
            p.drawEllipse(QRectF(rect()));
        }
        QFont font = this->font();
        font.setPixelSize(isChecked() ? 30 : 26);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

} // namespace

OfficialStoryActions::OfficialStoryActions(QStringList reactions, std::optional<QString> myReaction, React onReact,
                                           std::function<void()> onSupport, QWidget *likeButton, QWidget *parent)
    : QWidget(parent)
    , m_reactions(std::move(reactions))
    , m_selected(std::move(myReaction))
    , m_onReact(std::move(onReact))
    , m_onSupport(std::move(onSupport))
{
    setObjectName(QStringLiteral("official-story-actions"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    if (!m_reactions.isEmpty()) {
        auto *row = new QHBoxLayout;
        row->setSpacing(4);
        for (const QString &emoji : m_reactions) {
            auto *button = new ReactionButton(emoji, this);
            connect(button, &QPushButton::clicked, this, [this, emoji] { spawnDetached(press(emoji)); });
            m_buttons.push_back(button);
            row->addWidget(button);
        }
        row->addStretch(1);
        column->addLayout(row);
    }
    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(12);
    auto *support = new QPushButton(l10n::tr(QStringLiteral("Написать в поддержку")), this);
    support->setObjectName(QStringLiteral("story-support"));
    support->setMinimumHeight(52);
    support->setStyleSheet(QStringLiteral("QPushButton { background: rgba(255,255,255,0.16); color: white; border-radius: 26px;"
                                          " font-size: 15px; font-weight: 600; padding: 8px 16px; }"));
    connect(support, &QPushButton::clicked, this, [this] {
        if (m_onSupport)
            m_onSupport();
    });
    m_support = support;
    bottom->addWidget(support, 1);
    if (likeButton)
        bottom->addWidget(likeButton);
    column->addLayout(bottom);
    m_burst = new QVariantAnimation(this);
    m_burst->setDuration(1100);
    m_burst->setStartValue(0.0);
    m_burst->setEndValue(1.0);
    refreshRow();
}

bool OfficialStoryActions::bursting() const { return m_burst->state() == QAbstractAnimation::Running; }

void OfficialStoryActions::setSupportBusy(bool busy) { m_support->setEnabled(!busy); }

QAbstractButton *OfficialStoryActions::reactionButton(const QString &emoji) const
{
    const qsizetype at = m_reactions.indexOf(emoji);
    return at >= 0 ? m_buttons.value(at) : nullptr;
}

void OfficialStoryActions::refreshRow()
{
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setChecked(m_selected && *m_selected == m_reactions[i]);
}

QCoro::Task<> OfficialStoryActions::press(QString emoji)
{
    if (m_reacting) {
        refreshRow();
        co_return;
    }
    const std::weak_ptr<bool> alive = m_alive;
    const std::optional<QString> previous = m_selected;
    const std::optional<QString> next = previous == emoji ? std::nullopt : std::optional<QString>(emoji);
    m_reacting = true;
    m_selected = next;
    refreshRow();
    const MediaSettings *media = MediaSettings::nearest(this);
    if (next && !(media && media->reducedMotion()))
        m_burst->start();
    auto reacting = m_onReact(next);
    const StoryReactionResult result = co_await std::move(reacting);
    if (alive.expired())
        co_return;
    if (result.error) {
        m_selected = previous;
        if (OverlayHost *host = OverlayHost::of(this))
            host->showSnack(*result.error);
    } else {
        m_selected = result.reaction;
    }
    m_reacting = false;
    refreshRow();
}

} // namespace velmina
