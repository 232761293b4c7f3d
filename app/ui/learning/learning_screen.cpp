/*
 * Builds the help page as a scrolling, centred column of section cards whose topic rows open in
 * place. The screen owns the set of open topic keys; a header click calls back into toggle(),
 * which updates the set and then the matching row. A row creates its body on opening and deletes
 * it on closing. A language change runs build() again, which replaces the page and reopens rows
 * from that set. The small widgets at the top paint their fills from the theme of the widget
 * itself.
 */
#include "ui/learning/learning_screen.h"

#include "l10n/app_lang.h"
#include "l10n/tr.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "ui/glass/glass_app_bar.h"
#include "ui/layout/screen_utils.h"
#include "ui/learning/learning_scenes.h"
#include "ui/learning/learning_topics.h"
#include "ui/widgets/account_settings_row.h"
#include "ui/widgets/layout_utils.h"
#include "ui/widgets/thin_scroll_bar.h"
#include "ui/widgets/velmina_headers.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

// Makes a wrapping label whose colour is a function, not a value, so it is resolved from the
// widget each time the style is computed. Plain text keeps characters such as < in the topic texts
// from being read as markup.
QLabel *textLabel(const QString &text, double size, int weight, double height,
                  QColor (*color)(const QWidget *), bool display = false)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // Lets clicks pass through to the widget underneath; otherwise a label would cover part of the
    // topic header's tap area.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    applyTextStyle(label, [size, weight, height, color, display](const QWidget *w) {
        TextStyle style = themeOf(w).textTheme.bodyMedium.withSize(size).withWeight(weight);
        if (display)
            style.families = familiesWithEmoji(displayFontFamilyOf(w));
        style.lineHeight = height;
        style.color = color(w);
        return style;
    });
    return label;
}

QColor mainText(const QWidget *w) { return VelminaColors::of(w).textMain; }
QColor secondaryText(const QWidget *w) { return VelminaColors::of(w).textSec; }
QColor accentText(const QWidget *w) { return VelminaColors::of(w).accent; }

// A rounded fill behind its children: a section's card, the example box.
class RoundedFill : public QWidget {
public:
    RoundedFill(double radius, QColor (*color)(const QWidget *), QWidget *parent = nullptr)
        : QWidget(parent), m_radius(radius), m_color(color)
    {
    }

protected:
    // The colour is asked at each paint, so a repaint after a theme change picks up the new one.
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color(this));
        painter.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
    }

private:
    double m_radius;
    QColor (*m_color)(const QWidget *);
};

QColor cardFill(const QWidget *w) { return VelminaColors::of(w).surface; }
QColor exampleFill(const QWidget *w) { return VelminaColors::of(w).input(); }
QColor dividerColor(const QWidget *w) { return themeOf(w).components.divider.color; }

class Divider : public QWidget {
public:
    Divider()
    {
        setFixedHeight(1);
        setObjectName(QStringLiteral("learning-divider"));
    }

protected:
    // The line is inset by 50 on the left and 16 on the right: in a row 360 wide it runs from 50
    // to 344.
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect().adjusted(50, 0, -16, 0), dividerColor(this)); }
};

// The tappable head of a topic row, announced as a button with its state.
class TopicHeader : public QAbstractButton {
public:
    using QAbstractButton::QAbstractButton;
    // QAbstractButton does not size itself from a layout's contents, so the three overrides
    // forward to it. heightForWidth() uses the layout unchecked and is meant to be called only
    // when hasHeightForWidth() is true.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }
    bool hasHeightForWidth() const override { return layout() && layout()->hasHeightForWidth(); }
    int heightForWidth(int w) const override { return layout()->totalHeightForWidth(w); }

protected:
    // The base class leaves painting pure virtual, so an override is required; the child labels
    // and icons are all there is to see.
    void paintEvent(QPaintEvent *) override {}
};

// The page's column, at most `maxWidth` wide and centred, as tall as its
// content at that width: a topic opening makes the page taller.
class CentredColumn : public QWidget {
public:
    // Takes over the child as its parent and positions it by hand, without a layout. That is why
    // it must report sizes and watch the child's layout requests itself.
    CentredColumn(QWidget *child, int maxWidth) : m_child(child), m_maxWidth(maxWidth)
    {
        child->setParent(this);
        child->installEventFilter(this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    // Measures at the width the child will really get: for 1000 available, the height is that of
    // the child at 720. Measuring at the full width would give too few lines of wrapped text and
    // cut the page off.
    int heightForWidth(int width) const override
    {
        const int w = std::min(width, m_maxWidth);
        return m_child->hasHeightForWidth() ? m_child->heightForWidth(w) : m_child->sizeHint().height();
    }
    QSize sizeHint() const override
    {
        const int w = std::min(m_child->sizeHint().width(), m_maxWidth);
        return {w, heightForWidth(w)};
    }
    // Allows the column to be narrower than its content's hint, so a small window wraps the text
    // instead of keeping a wide page.
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A topic opening or closing changes the child's layout, and no layout here would pass
        // that on. updateGeometry() makes the scroll area measure again.
        if (watched == m_child && event->type() == QEvent::LayoutRequest)
            updateGeometry();
        return QWidget::eventFilter(watched, event);
    }
    void resizeEvent(QResizeEvent *) override
    {
        // With width 1000 and a limit of 720, the child sits at x = 140; below the limit it fills
        // the width from x = 0.
        const int w = std::min(width(), m_maxWidth);
        m_child->setGeometry((width() - w) / 2, 0, w, height());
    }

private:
    QWidget *m_child;
    int m_maxWidth;
};

} // namespace

LearningChevron::LearningChevron(VelminaIcon glyph, QWidget *parent) : QWidget(parent), m_glyph(std::move(glyph))
{
    setFixedSize(22, 22);
    // The chevron lies inside the header button, so it must not take the click.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LearningChevron::setGlyph(VelminaIcon glyph)
{
    m_glyph = std::move(glyph);
    update();
}

void LearningChevron::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    VelminaIcons::paint(painter, QRectF(rect()), m_glyph, VelminaColors::of(this).textSec);
}

// Builds only the header. Key, steps, example and player dependencies are copied because the body
// that needs them is created later, after the topic reference may be gone.
LearningTopicRow::LearningTopicRow(const LearningTopic &topic, FeatureDemoPlayer::Deps players,
                                   std::function<void()> onToggle, QWidget *parent)
    : QWidget(parent), m_key(topic.key), m_steps(topic.steps), m_example(topic.example), m_players(players)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new TopicHeader;
    m_header->setObjectName(QStringLiteral("learning-topic-") + topic.title);
    m_header->setCursor(Qt::PointingHandCursor);
    // A click flips the checked state before clicked is emitted; setExpanded() then sets it to the
    // real state, so the button's state and the body agree.
    m_header->setCheckable(true);
    m_header->setAccessibleName(topic.title);
    // Title and subtitle wrap, so the header's height depends on its width.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    m_header->setSizePolicy(policy);
    auto *line = new QHBoxLayout(m_header);
    line->setContentsMargins(16, 12, 16, 12);
    line->setSpacing(14);
    auto *icon = new SemanticSettingsIcon({.icon = topic.icon, .label = topic.title});
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The row is built before it joins the window: the accent is the one
    // the icon sees there, again at each change of theme or palette.
    whenThemed(icon, [icon](QWidget *) { icon->setColor(VelminaColors::of(icon).accent); });
    line->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(textLabel(topic.title, 16, 500, 1.3, mainText));
    texts->addWidget(textLabel(topic.subtitle, 14, 400, 1.4, secondaryText));
    line->addLayout(texts, 1);
    m_chevron = new LearningChevron(iconly(59661));
    line->addWidget(m_chevron, 0, Qt::AlignTop);
    // The row does not open itself: the owner decides and calls setExpanded(), which keeps the
    // owner's record of open topics in step.
    connect(m_header, &QAbstractButton::clicked, this, [onToggle = std::move(onToggle)] { onToggle(); });
    column->addWidget(m_header);
}

// Whether the row is open is read from the presence of the body, so a repeated call with the same
// value does nothing and never builds a second body.
void LearningTopicRow::setExpanded(bool open)
{
    if (open == isExpanded())
        return;
    m_header->setChecked(open);
    m_chevron->setGlyph(iconly(open ? 59651 : 59661));
    if (!open) {
        // The player goes with the body: a closed topic draws nothing.
        delete m_body;
        // The player was a child of the body and is already deleted, so both pointers must be
        // cleared: isExpanded() and player() rely on them.
        m_body = nullptr;
        m_player = nullptr;
        return;
    }
    m_body = new QWidget;
    m_body->setObjectName(QStringLiteral("learning-topic-body"));
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(16, 0, 16, 16);
    column->setSpacing(0);
    // Looked up by key, not by the displayed title, so translation does not matter. Without a
    // scene the body starts with the steps.
    if (std::optional<DemoScene> scene = learningScene(m_key)) {
        m_player = new FeatureDemoPlayer(std::move(*scene), m_players, 3);
        column->addWidget(m_player, 0, Qt::AlignHCenter);
        column->addSpacing(14);
    }
    QLabel *steps = textLabel(m_steps, 16, 400, 1.5, mainText);
    steps->setObjectName(QStringLiteral("learning-topic-steps"));
    column->addWidget(steps);
    column->addSpacing(12);
    auto *box = new RoundedFill(12, exampleFill);
    box->setObjectName(QStringLiteral("learning-topic-example"));
    auto *inside = new QVBoxLayout(box);
    inside->setContentsMargins(12, 12, 12, 12);
    inside->setSpacing(6);
    inside->addWidget(textLabel(l10n::tr(QStringLiteral("Пример")), 14, 500, 1.3, accentText));
    inside->addWidget(textLabel(m_example, 16, 400, 1.5, mainText));
    column->addWidget(box);
    // The cast relies on the constructor having installed a QVBoxLayout; the body goes below the
    // header and becomes the row's child.
    static_cast<QVBoxLayout *>(layout())->addWidget(m_body);
}

// The outer layout must exist before build(), which adds the page to it. It outlives the rebuilds,
// and only the page inside is replaced.
LearningScreen::LearningScreen(Deps deps, QWidget *parent)
    : NavigatorPage(parent), m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("LearningScreen"));
    m_outer = new QVBoxLayout(this);
    m_outer->setContentsMargins(0, 0, 0, 0);
    // A new language builds the whole page again; open topics stay open.
    connect(&AppLang::instance(), &AppLang::codeChanged, this, &LearningScreen::build);
    build();
}

// Accepts either the displayed title or the key, and returns the first match or null. The pointer
// lasts only until the next build().
LearningTopicRow *LearningScreen::row(const QString &title) const
{
    for (LearningTopicRow *row : m_rows)
        if (row->header()->accessibleName() == title || row->key() == title)
            return row;
    return nullptr;
}

// Can run many times. The old page is hidden at once, so it takes no room in the layout beside the
// new one, and is deleted when control returns to the event loop. The first run finds no page and
// skips this.
void LearningScreen::build()
{
    if (m_page) {
        m_page->hide();
        m_page->deleteLater();
    }
    // These rows belong to the old page and would dangle. The captions must be empty too, because
    // the loop below starts its first card on that condition.
    m_rows.clear();
    m_captions.clear();
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("learning-scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    styleThinScrollBar(scroll);
    m_content = new QWidget;
    m_list = new QVBoxLayout(m_content);
    m_list->setContentsMargins(16, 16, 16, 24);
    m_list->setSpacing(0);
    scroll->setWidget(new CentredColumn(m_content, 720));
    m_page = new VelminaPageScaffold(
        makeSecondaryScreenAppBar(l10n::tr(QStringLiteral("Обучение")), {},
                                  makePageBackButton(this, QStringLiteral("learning-back"))),
        scroll);
    m_outer->addWidget(m_page);
    const QList<LearningTopic> topics = learningTopics();

    auto *heading = new QVBoxLayout;
    heading->setSpacing(8);
    heading->setContentsMargins(8, 8, 8, 20);
    QLabel *mark = themedIconLabel(hugeIcon(61842), 22, accentText);
    heading->addWidget(mark, 0, Qt::AlignHCenter);
    QLabel *title = textLabel(l10n::tr(QStringLiteral("Как пользоваться Velmina")), 22, 400, 1.2, mainText, true);
    title->setObjectName(QStringLiteral("learning-heading"));
    title->setAlignment(Qt::AlignHCenter);
    heading->addWidget(title);
    QLabel *lead = textLabel(l10n::tr(QStringLiteral("Выберите тему: внутри живой пример и пошаговая инструкция.")), 14,
                             400, 1.4, secondaryText);
    lead->setAlignment(Qt::AlignHCenter);
    heading->addWidget(lead);
    auto *headingBox = new QWidget;
    headingBox->setLayout(heading);
    m_list->addWidget(headingBox);

    auto *inviteCard = new RoundedFill(18, cardFill);
    auto *inviteColumn = new QVBoxLayout(inviteCard);
    inviteColumn->setContentsMargins(0, 4, 0, 4);
    auto *invite = new AccountSettingsRow({.title = l10n::tr(QStringLiteral("Пригласить друга")),
                                           .description = l10n::tr(QStringLiteral("Текст, QR-код и живые демонстрации")),
                                           .icon = iconly(59649),
                                           .onTap = [this] {
                                               Navigator *navigator = Navigator::of(this);
                                               // Without a navigator or a guide function the tap
                                               // does nothing. Each tap builds a fresh guide page.
                                               if (navigator && m_deps.inviteGuide)
                                                   spawnDetached(withoutResult(navigator->push(m_deps.inviteGuide())));
                                           },
                                           .trailingIcon = iconly(59661)});
    invite->setObjectName(QStringLiteral("learning-invite"));
    inviteColumn->addWidget(invite);
    m_invite = invite;
    m_list->addWidget(inviteCard);

    QVBoxLayout *card = nullptr;
    for (const LearningTopic &topic : topics) {
        // Only the last caption is compared, so topics must arrive grouped by section: A, A, B
        // gives two cards, while A, B, A would give three. The first topic always enters this
        // branch, so card is set before the else branch or the row uses it.
        if (m_captions.isEmpty() || m_captions.back() != topic.section) {
            m_captions.push_back(topic.section);
            m_list->addSpacing(20);
            QLabel *caption = textLabel(topic.section, 14, 500, 1.3, secondaryText);
            caption->setObjectName(QStringLiteral("learning-section"));
            caption->setContentsMargins(4, 0, 4, 8);
            m_list->addWidget(caption);
            auto *fill = new RoundedFill(18, cardFill);
            fill->setObjectName(QStringLiteral("learning-card"));
            card = new QVBoxLayout(fill);
            card->setContentsMargins(0, 0, 0, 0);
            card->setSpacing(0);
            m_list->addWidget(fill);
        } else {
            // Added before each row but the first of its card, so no line is left at the card's
            // end.
            card->addWidget(new Divider);
        }
        // The callback outlives the local topic list, so it captures its own copy of the key.
        const QString key = topic.key;
        auto *row = new LearningTopicRow(topic, m_deps.players, [this, key] { toggle(key); });
        // Reopens the topics that were open before a rebuild; on the first build the set is empty
        // and the call changes nothing.
        row->setExpanded(m_expanded.contains(key));
        card->addWidget(row);
        m_rows.push_back(row);
    }
    // Takes up spare height in a tall window, so the cards keep their own height at the top.
    m_list->addStretch(1);
}

// The set changes first and the rows follow it. For a closed topic, remove() finds nothing, the
// key is inserted and the row opens; on the next click remove() succeeds and the row closes. Other
// topics are left as they are.
void LearningScreen::toggle(const QString &key)
{
    if (!m_expanded.remove(key))
        m_expanded.insert(key);
    for (LearningTopicRow *row : m_rows)
        if (row->key() == key)
            row->setExpanded(m_expanded.contains(key));
}

} // namespace velmina
