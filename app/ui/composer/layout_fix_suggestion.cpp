/*
 * Spots text typed in the wrong keyboard layout and offers its Russian reading in a chip. A change
 * of the composer's text, a dismissal or a switch of setActive() runs refresh(), which asks
 * suggestLayoutFix() for a reading and keeps it in m_candidate. A reading opens the chip and none
 * closes it, and a tap on the pill writes the reading back into the shared text controller. The
 * pill is painted by a free function whose measurements layoutFixPillSize() repeats, so the two
 * must change together.
 */
#include "ui/composer/layout_fix_suggestion.h"

#include "l10n/tr.h"
#include "models/search_text.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "ui/composer/composer_glyphs.h"
#include "ui/composer/composer_text_model.h"
#include "ui/widgets/layout_utils.h"
#include "ui/widgets/widget_style.h"

#include <QtCore/QRegularExpression>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QToolButton>
#include <cmath>
#include <QtWidgets/QVBoxLayout>

namespace velmina {
namespace {

// Measured in UTF-16 units after trimming; exactly 300 still passes.
constexpr int kLayoutFixMaxLength = 300;
// Summed over the whole text, not per word: "z b" has two letters and gets no offer.
constexpr int kLayoutFixMinLetters = 4;
constexpr double kLayoutFixMinVowelShare = 0.25;

bool isLatinLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

bool isRussianLetter(QChar c)
{
    // ё lies outside the run from а to я in Unicode, so it needs its own test.
    const QChar lower = c.toLower();
    return (lower >= u'а' && lower <= u'я') || lower == u'ё';
}

// The raised pill with the reading in «»; drawn, so that it elides.
class LayoutFixPill : public QAbstractButton {
public:
    LayoutFixPill()
    {
        setObjectName(QStringLiteral("layout-fix-pill"));
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(36);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintLayoutFixPill(painter, QRectF(rect()), VelminaColors::of(this), font(), text(), isDown());
    }
};

} // namespace

namespace {
QFont layoutFixFont(QFont font)
{
    font.setPixelSize(14);
    return font;
}
} // namespace

QSizeF layoutFixPillSize(const QFont &base, const QString &reading)
{
    const QFont font = layoutFixFont(base);
    QFont bold = font;
    bold.setWeight(QFont::DemiBold);
    const double text = QFontMetricsF(font).horizontalAdvance(l10n::tr(QStringLiteral("Раскладка? ")))
        + QFontMetricsF(bold).horizontalAdvance(QStringLiteral("«%1»").arg(reading));
    // Border 1, padding 12, icon 16, gap 8, the text, 20 after it, border 1. Rounding up keeps a
    // fraction of a pixel from eliding the reading.
    return {std::ceil(1 + 12 + 16 + 8 + text + 20 + 1), 36};
}

void paintLayoutFixPill(QPainter &painter, const QRectF &rect, const VelminaColors &colors, const QFont &base,
                        const QString &reading, bool down)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The deeper inset at the bottom leaves room for the shadow: at a height of 36 the pill spans
    // 1 to 33 and its shadow, moved down by 2, ends at 35.
    const QRectF box = rect.adjusted(1, 1, -1, -3);
    // Elevation 3: a soft shadow of black at 68 / 255 under the pill.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 68 / 3));
    painter.drawRoundedRect(box.translated(0, 2), box.height() / 2, box.height() / 2);
    painter.setBrush(down ? colors.subtle() : colors.raised());
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    const QRectF icon(box.left() + 12, box.center().y() - 8, 16, 16);
    VelminaIcons::paint(painter, icon, composer_glyphs::keyboard(), colors.accent);
    const QFont font = layoutFixFont(base);
    painter.setFont(font);
    const QString lead = l10n::tr(QStringLiteral("Раскладка? "));
    // The 20 taken off is the gap of 8 after the icon plus 12 of padding at the right edge.
    const QRectF textBox(icon.right() + 8, box.top(), box.right() - icon.right() - 20, box.height());
    const QFontMetricsF plain(font);
    painter.setPen(colors.textSec);
    painter.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft, plain.elidedText(lead, Qt::ElideRight, textBox.width()));
    const double leadWidth = plain.horizontalAdvance(lead);
    QFont bold = font;
    bold.setWeight(QFont::DemiBold);
    painter.setFont(bold);
    painter.setPen(colors.textMain);
    // The reading starts after the full width of the lead, even where the lead itself was elided;
    // with no room left it isn't drawn at all.
    const QRectF rest = textBox.adjusted(leadWidth, 0, 0, 0);
    if (rest.width() > 0)
        painter.drawText(rest, Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetricsF(bold).elidedText(QStringLiteral("«%1»").arg(reading), Qt::ElideRight, rest.width()));
    painter.restore();
}

// Refuses on the first sign that the Latin text is meant, then swaps the layout and accepts the
// result only if enough of its letters are vowels.
std::optional<QString> suggestLayoutFix(const QString &input)
{
    const QString text = input.trimmed();
    if (text.isEmpty() || text.size() > kLayoutFixMaxLength)
        return std::nullopt;
    // Commands, links and anything with an @ would be broken by a swap.
    if (text.startsWith(QLatin1Char('/')) || text.contains(QLatin1String("://")) || text.contains(QLatin1Char('@')))
        return std::nullopt;
    // One Russian letter is enough to refuse, since the keyboard was then in the right layout for
    // part of the text.
    for (const QChar c : text)
        if (isRussianLetter(c))
            return std::nullopt;
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    int counted = 0;
    int letters = 0;
    for (const QString &word : text.split(blanks, Qt::SkipEmptyParts)) {
        int wordLetters = 0;
        int capitals = 0;
        bool digit = false;
        bool vowel = false;
        for (const QChar c : word) {
            if (c.isDigit())
                digit = true;
            if (!isLatinLetter(c))
                continue;
            ++wordLetters;
            if (c.isUpper())
                ++capitals;
            if (QStringView(u"aiouyAIOUY").contains(c))
                vowel = true;
        }
        // Skipped before the digit test, so a bare number such as "2024" doesn't spoil the text
        // around it, while "v2" does.
        if (wordLetters == 0)
            continue;
        // One such word rejects the whole text: a digit among letters, an abbreviation in capitals
        // like "HTTP", or any of a, i, o, u, y. A lone capital letter passes, and so does "Ghbdtn"
        // with one capital of six.
        if (digit || (wordLetters >= 2 && capitals == wordLetters) || vowel)
            return std::nullopt;
        ++counted;
        letters += wordLetters;
    }
    if (counted == 0 || letters < kLayoutFixMinLetters)
        return std::nullopt;
    // The trimmed text is swapped, so taking the reading also drops blanks at both ends.
    const QString candidate = SearchText::swapKeyboardLayout(text);
    int cyrillic = 0;
    int vowels = 0;
    for (const QChar c : candidate) {
        if (!isRussianLetter(c))
            continue;
        ++cyrillic;
        // Letters counted, not shown.
        if (QStringView(u"аеёиоуыэюя").contains(c.toLower()))
            ++vowels;
    }
    // Only Russian letters count in the share. "ghbdtn" gives "привет", with 2 vowels of 6, about
    // 0.33, and passes; a reading with 1 of 5, 0.2, doesn't. The zero test also guards the
    // division.
    if (cyrillic == 0 || double(vowels) / cyrillic < kLayoutFixMinVowelShare)
        return std::nullopt;
    return candidate;
}

// The controller is held by reference and must outlive this widget.
LayoutFixSuggestion::LayoutFixSuggestion(AnimatedEmojiTextEditingController &text, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
{
    setObjectName(QStringLiteral("layout-fix-suggestion"));
    auto *content = new QWidget;
    auto *row = new QHBoxLayout(content);
    row->setContentsMargins(8, 4, 8, 2);
    row->setSpacing(4);
    m_pill = new LayoutFixPill;
    m_dismiss = makeThemedIconButton(composer_glyphs::close(), 16, l10n::tr(QStringLiteral("Не исправлять")), 36);
    m_dismiss->setObjectName(QStringLiteral("layout-fix-dismiss"));
    row->addWidget(m_pill, 1);
    row->addWidget(m_dismiss, 0);
    connect(m_pill, &QAbstractButton::clicked, this, [this] {
        if (!m_candidate)
            return;
        // Copied first, because changing the text can lead back into refresh(), which reassigns
        // m_candidate.
        const QString candidate = *m_candidate;
        m_text.setText(candidate, candidate.size());
    });
    connect(m_dismiss, &QAbstractButton::clicked, this, [this] {
        // The text is kept untrimmed, so even an added space counts as a change and lifts the
        // dismissal.
        m_dismissed = m_text.text();
        refresh();
    });
    connect(&m_text, &AnimatedEmojiTextEditingController::changed, this, &LayoutFixSuggestion::refresh);
    // The chip grows up from the input's edge and sinks back into it.
    m_reveal = new HeightReveal(content, HeightReveal::Anchor::bottom);
    m_reveal->setRevealedNow(false);
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(m_reveal);
    // The widget is hidden only once the motion has ended; hiding it earlier would cut the closing
    // short.
    connect(m_reveal, &HeightReveal::settled, this, [this] { setVisible(m_reveal->revealed()); });
    hide();
}

bool LayoutFixSuggestion::animating() const { return m_reveal->animating(); }

void LayoutFixSuggestion::finishAnimation() { m_reveal->finishAnimation(); }

void LayoutFixSuggestion::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    refresh();
}

void LayoutFixSuggestion::refresh()
{
    const QString &text = m_text.text();
    // The dismissal holds for that text only: the next edit may offer again.
    if (m_dismissed && *m_dismissed != text)
        m_dismissed.reset();
    // Being inactive doesn't clear a dismissal: switched back on with the same text, the chip
    // stays away.
    m_candidate = m_active && !m_dismissed ? suggestLayoutFix(text) : std::nullopt;
    // Without a reading the pill keeps its last text, so it doesn't go blank while it sinks.
    if (m_candidate) {
        m_pill->setText(*m_candidate);
        m_pill->setAccessibleName(l10n::tr(QStringLiteral("Раскладка? ")) + QStringLiteral("«%1»").arg(*m_candidate));
        m_pill->update();
    }
    // Shown before the reveal starts, so that the growth is visible; hiding is left to the settled
    // handler.
    if (m_candidate)
        show();
    m_reveal->setRevealed(m_candidate.has_value(), kMotion, QEasingCurve::OutQuint);
}

} // namespace velmina
