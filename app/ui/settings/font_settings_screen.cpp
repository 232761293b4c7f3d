#include "ui/settings/font_settings_screen.h"

#include "l10n/tr.h"
#include "state/app_state.h"
#include "state/settings/appearance_settings.h"
#include "theme/color_utils.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "ui/layout/overlay_host.h"
#include "ui/settings/appearance_parts.h"
#include "ui/settings/settings_rows.h"
#include "ui/widgets/quiet_settings_card.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QVariantAnimation>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>
#include <cmath>

namespace velmina {
namespace {

TextStyle inFamily(const QWidget *at, const QString &family, double size, int weight, const QColor &color)
{
    TextStyle style = themeOf(at).textTheme.bodyMedium.withSize(size).withWeight(weight).withColor(color);
    style.families = familiesWithEmoji(family);
    return style;
}

// A hairline between tiles, in the border colour at 55 %.
class FontDivider : public QWidget {
public:
    FontDivider() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), withOpacity(VelminaColors::of(this).border, 0.55));
    }
};

} // namespace

// ---- FontChoiceTile

FontChoiceTile::FontChoiceTile(AppFontChoice choice, QWidget *parent) : QAbstractButton(parent), m_choice(std::move(choice))
{
    setObjectName(QStringLiteral("font-") + m_choice.key);
    setText(m_choice.label);
    setAccessibleName(m_choice.label);
    setAccessibleDescription(m_choice.description);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

bool FontChoiceTile::showsSample(double textScale) { return 16 * textScale <= 20; }

void FontChoiceTile::setCurrent(bool current)
{
    m_current = current;
    setAccessibleName(m_choice.label + (current ? l10n::tr(QStringLiteral(", выбран")) : QString()));
    update();
}

int FontChoiceTile::textLeft() const { return 18 + (showsSample(textScaleOf(this)) ? 30 + 14 : 0); }

int FontChoiceTile::heightForWidth(int width) const
{
    const double scale = textScaleOf(this);
    const QFont title = inFamily(this, m_choice.family, 15, QFont::Medium, {}).font(scale);
    const QFont sub = inFamily(this, m_choice.family, 14, QFont::Normal, {}).font(scale);
    const int textWidth = std::max(40, width - textLeft() - 18 - 22 - 12);
    const int subHeight =
        QFontMetrics(sub).boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap, m_choice.description).height();
    return std::max(56, QFontMetrics(title).height() + 4 + static_cast<int>(subHeight * 1.1) + 24);
}

QSize FontChoiceTile::sizeHint() const { return {320, heightForWidth(360)}; }

void FontChoiceTile::paintEvent(QPaintEvent *)
{
    const VelminaColors &c = VelminaColors::of(this);
    const double scale = textScaleOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_current)
        p.fillRect(rect(), alphaBlend(withOpacity(c.accent, 0.04), c.raised()));
    else if (underMouse() && isEnabled())
        p.fillRect(rect(), withOpacity(c.accent, 0.03));
    const int left = textLeft();
    const int right = width() - 18 - 22 - 12;
    if (showsSample(scale)) {
        p.setFont(inFamily(this, m_choice.family, 16, QFont::Medium, {}).font(scale));
        p.setPen(m_current ? c.accent : c.textSec);
        p.drawText(QRect(18, 0, 30, height()), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Aa"));
    }
    const QFont title = inFamily(this, m_choice.family, 15, QFont::Medium, {}).font(scale);
    const QFont sub = inFamily(this, m_choice.family, 14, QFont::Normal, {}).font(scale);
    const int titleHeight = QFontMetrics(title).height();
    const QRect subBox = QFontMetrics(sub).boundingRect(QRect(0, 0, right - left, 10000), Qt::TextWordWrap,
                                                        m_choice.description);
    int y = (height() - titleHeight - 4 - subBox.height()) / 2;
    p.setFont(title);
    p.setPen(c.textMain);
    p.drawText(QRect(left, y, right - left, titleHeight), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(title).elidedText(m_choice.label, Qt::ElideRight, right - left));
    p.setFont(sub);
    p.setPen(c.textSec);
    p.drawText(QRect(left, y + titleHeight + 4, right - left, subBox.height()), Qt::TextWordWrap, m_choice.description);
    // The chosen one's check, an empty ring for the others.
    const QRectF mark(width() - 18 - 22, (height() - 22) / 2.0, 22, 22);
    if (m_current) {
        p.setPen(Qt::NoPen);
        p.setBrush(c.accent);
        p.drawEllipse(mark);
        p.setPen(QPen(c.onPrimary(), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath check;
        const QPointF mid = mark.center();
        check.moveTo(mid + QPointF(-5, 0));
        check.lineTo(mid + QPointF(-1.5, 3.5));
        check.lineTo(mid + QPointF(5, -4));
        p.setBrush(Qt::NoBrush);
        p.drawPath(check);
    } else {
        p.setPen(QPen(withOpacity(c.textSec, 0.6), 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(mark.adjusted(1, 1, -1, -1));
    }
}

// ---- FontSettingsScreen

QLabel *FontSettingsScreen::familyLabel(const QString &text, bool heading, double size, int weight, bool italic,
                                        bool accent)
{
    QLabel *label = plainLabel(text);
    label->setWordWrap(true);
    const auto restyle = [this, label, heading, size, weight, italic, accent] {
        const QString key = m_state.appearance().appFontFamily();
        const QString family = heading ? AppFontConfig::headingFamilyFor(key) : AppFontConfig::familyFor(key);
        const VelminaColors &c = VelminaColors::of(label);
        setTextStyle(label, inFamily(label, family, size, weight, accent ? c.accent : c.textMain));
        QFont f = label->font();
        f.setItalic(italic);
        label->setFont(f);
    };
    whenThemed(label, [restyle](QWidget *) { restyle(); });
    m_restyles.append(restyle);
    return label;
}

FontSettingsScreen::FontSettingsScreen(AppState &state, QWidget *parent) : NavigatorPage(parent), m_state(state)
{
    setObjectName(QStringLiteral("FontSettingsScreen"));
    m_scroll = makeSettingsPage(this, l10n::tr(QStringLiteral("Шрифт")), QStringLiteral("font-back"));
    QVBoxLayout *column = fillSettingsColumn(m_scroll, QStringLiteral("font-body"));
    column->addWidget(appearanceTitle(l10n::tr(QStringLiteral("Предпросмотр"))));

    auto *preview = new QWidget;
    auto *previewColumn = new QVBoxLayout(preview);
    previewColumn->setContentsMargins(0, 0, 0, 0);
    previewColumn->setSpacing(9);
    auto *head = new QHBoxLayout;
    m_heading = familyLabel(QStringLiteral("Velmina"), true, 22, QFont::Normal, false, false);
    m_heading->setObjectName(QStringLiteral("font-preview-heading"));
    m_heading->setWordWrap(false);
    m_aa = familyLabel(QStringLiteral("Aa"), false, 20, QFont::Medium, false, true);
    head->addWidget(m_heading, 1);
    head->addWidget(m_aa);
    previewColumn->addLayout(head);
    const struct {
        const char *text;
        int weight;
        bool italic;
    } samples[] = {
        {"Обычный текст — сообщения и описания", QFont::Normal, false},
        {"Жирный текст — выделение и кнопки", QFont::Bold, false},
        {"Курсивный текст — выделение", QFont::Normal, true},
        {"Жирный курсив — важный акцент", QFont::Bold, true},
    };
    for (const auto &sample : samples) {
        QLabel *line = familyLabel(l10n::tr(QString::fromUtf8(sample.text)), false, 16, sample.weight, sample.italic,
                                   false);
        m_samples.append(line);
        previewColumn->addWidget(line);
    }
    column->addWidget(new QuietSettingsCard(preview, {18, 16, 18, 16}));

    column->addWidget(appearanceTitle(l10n::tr(QStringLiteral("Доступные шрифты"))));
    auto *list = new QWidget;
    auto *listColumn = new QVBoxLayout(list);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(0);
    const QList<AppFontChoice> choices = AppFontConfig::choices();
    for (int i = 0; i < choices.size(); ++i) {
        if (i > 0) {
            auto *ruleRow = new QHBoxLayout;
            ruleRow->setContentsMargins(18, 0, 18, 0);
            ruleRow->addWidget(new FontDivider);
            listColumn->addLayout(ruleRow);
        }
        auto *tile = new FontChoiceTile(choices[i]);
        connect(tile, &QAbstractButton::clicked, this, [this, k = choices[i].key] { spawnDetached(choose(k)); });
        m_tiles.append(tile);
        listColumn->addWidget(tile);
    }
    column->addWidget(new QuietSettingsCard(list, {0, 0, 0, 0}));
    QLabel *note = settingsLabel(
        l10n::tr(QStringLiteral("По умолчанию заголовки отображаются в Unbounded, а сообщения и подписи — в Manrope. "
                                "Можно выбрать другую гарнитуру для всего приложения.")),
        14, QFont::Normal, true, true);
    note->setAlignment(Qt::AlignHCenter);
    column->addWidget(note);
    column->addStretch(1);
    connect(&state, &AppState::changed, this, &FontSettingsScreen::sync);
    sync();
}

FontSettingsScreen::~FontSettingsScreen() { *m_alive = false; }

FontChoiceTile *FontSettingsScreen::tile(const QString &key) const
{
    for (FontChoiceTile *tile : m_tiles)
        if (tile->choice().key == key)
            return tile;
    return nullptr;
}

void FontSettingsScreen::sync()
{
    const QString current = AppFontConfig::choiceFor(m_state.appearance().appFontFamily()).key;
    for (FontChoiceTile *tile : m_tiles) {
        tile->setCurrent(tile->choice().key == current);
        tile->setEnabled(!m_saving);
    }
    // The samples take the family the state holds now.
    for (const auto &restyle : std::as_const(m_restyles))
        restyle();
}

QCoro::Task<> FontSettingsScreen::choose(QString key)
{
    // The current one, or one while another saves, asks nothing.
    if (m_saving || key == AppFontConfig::resolveKey(m_state.appearance().appFontFamily()))
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    m_saving = true;
    sync();
    std::optional<QString> answer;
    bool threw = false;
    try {
        auto saving = m_state.appearance().setAppFontFamily(key);
        answer = co_await std::move(saving);
    } catch (const StaleAnswer &) {
        // Saved for an account left meanwhile: nothing to say here.
    } catch (...) {
        threw = true;
    }
    if (!*alive)
        co_return;
    OverlayHost *host = OverlayHost::of(this);
    if (host)
        host->hideSnack();
    if (host && threw)
        host->showSnack(l10n::tr(QStringLiteral("Не удалось сохранить шрифт. Попробуйте ещё раз.")));
    else if (host && answer)
        host->showSnack(*answer);
    m_saving = false;
    sync();
}

} // namespace velmina
