/*
 * Builds one row from avatar, text column and time, and paints the two text blocks with a private
 * widget rather than labels. The constructor first reduces the JSON to three strings and then
 * builds the child widgets from them. The private widget uses one layout routine both to measure
 * and to paint, so the height it reports to the parent layout matches the lines it draws.
 */
#include "ui/widgets/admin_log_row.h"

#include "config/media_urls.h"
#include "l10n/tr.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "ui/widgets/initials_avatar.h"
#include "ui/widgets/widget_style.h"

#include <QtGui/QPainter>
#include <QtGui/QTextLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

#include <cmath>

namespace velmina {

namespace {

// Plain text drawn by a text layout: an optional leading run in a heavier
// weight, wrapped at the width, at most `maxLines` lines (0: all), the last
// shown one cut with an ellipsis when more would follow.
class LogRunsView final : public QWidget {
public:
    struct Look {
        double size = 15;
        double lineHeight = 0; // a multiple of the size; 0: the font's own
        int leadWeight = 400;
        bool secondary = false;
        int maxLines = 0;
    };

    // `leadLength` counts QString units from the start of `text`; 0 leaves the text in one weight.
    LogRunsView(QString text, int leadLength, Look look, QWidget *parent = nullptr)
        : QWidget(parent), m_text(std::move(text)), m_leadLength(leadLength), m_look(look)
    {
        // Layouts call heightForWidth() when the size policy carries this flag, so wrapped text
        // gets the room its width needs.
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        // The text is painted by hand, so assistive tools can read it through this name alone.
        setAccessibleName(m_text);
    }

    bool hasHeightForWidth() const override { return true; }
    // Lays the text out afresh with the current font. The width is raised to at least 1, so a
    // query with 0 or a negative width still gives the layout a usable line.
    int heightForWidth(int width) const override
    {
        QTextLayout layout(m_text, font());
        return laidOut(layout, std::max(1, width)).height;
    }
    QSize sizeHint() const override { return {240, heightForWidth(240)}; }
    // One line: the height follows the width through heightForWidth.
    QSize minimumSizeHint() const override { return {40, int(std::ceil(lineStep()))}; }

protected:
    // A new font changes the line step and the wrapping, so the parent layout has to ask for the
    // heights again.
    void changeEvent(QEvent *event) override
    {
        if (event->type() == QEvent::FontChange)
            updateGeometry();
        QWidget::changeEvent(event);
    }
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &colors = VelminaColors::of(this);
        QPainter painter(this);
        painter.setPen(m_look.secondary ? colors.textSec : colors.textMain);
        QTextLayout layout(m_text, font());
        const Lines lines = laidOut(layout, std::max(1, width()));
        for (int i = 0; i < lines.shown; ++i) {
            const QTextLine line = layout.lineAt(i);
            // When the text was cut, the last shown line is not drawn from the layout, which would
            // end at its wrap point without an ellipsis.
            if (i == lines.shown - 1 && lines.cut) {
                // The last line takes the rest of the text, cut to fit.
                QFont cutFont = font();
                // The cut line is drawn in a single font: it takes the lead weight when it begins
                // inside the lead, even if the lead ends part way along it.
                if (m_leadLength > line.textStart())
                    cutFont.setWeight(QFont::Weight(m_look.leadWeight));
                const QFontMetricsF metrics(cutFont);
                // simplified() folds line breaks and repeated spaces into single spaces, so the
                // whole remainder can be elided as one line.
                const QString rest = m_text.mid(line.textStart()).simplified();
                painter.setFont(cutFont);
                painter.drawText(QPointF(0, line.y() + line.ascent()),
                                 metrics.elidedText(rest, Qt::ElideRight, width()));
                continue;
            }
            line.draw(&painter, QPointF(0, 0));
        }
    }

private:
    struct Lines {
        int shown = 0;
        bool cut = false;
        int height = 0;
    };

    // The distance between line tops. A font of 15 pixels with a factor of 1.35 asks for 20.25,
    // and the font's own height wins if it is larger, so lines don't overlap. A font sized in
    // points has no pixel size and uses its own height.
    double lineStep() const
    {
        const double own = QFontMetricsF(font()).height();
        return m_look.lineHeight > 0 && font().pixelSize() > 0 ? std::max(own, font().pixelSize() * m_look.lineHeight)
                                                               : own;
    }

    // Breaks the text into lines at `width` and places them, leaving `layout` ready for drawing.
    // The height counts the shown lines and is rounded up: two steps of 20.25 give 41.
    Lines laidOut(QTextLayout &layout, int width) const
    {
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        if (m_leadLength > 0) {
            QTextCharFormat lead;
            lead.setFontWeight(m_look.leadWeight);
            layout.setFormats({QTextLayout::FormatRange{0, m_leadLength, lead}});
        }
        const double step = lineStep();
        Lines out;
        double y = 0;
        layout.beginLayout();
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            // The limit is tested after one more line was created, since a valid extra line is the
            // proof that text remains. That line is not counted in `shown`.
            if (m_look.maxLines > 0 && out.shown == m_look.maxLines) {
                out.cut = true;
                break;
            }
            line.setLineWidth(width);
            // The leading is shared above and below, as a line height does.
            line.setPosition(QPointF(0, y + (step - line.height()) / 2));
            y += step;
            ++out.shown;
        }
        layout.endLayout();
        out.height = static_cast<int>(std::ceil(y));
        return out;
    }

    QString m_text;
    int m_leadLength;
    Look m_look;
};

// The theme's body style sets the font at `size`, multiplied by the text scale in force at the
// widget.
void styleRuns(LogRunsView *view, double size)
{
    whenThemed(view, [size](QWidget *w) {
        w->setFont(themeOf(w).textTheme.bodyMedium.withSize(size).font(textScalerOf(w).factor()));
    });
}

} // namespace

// An entry with neither value gives an empty string, which the constructor takes as the sign to
// leave out the second text block.
QString AdminLogRow::changeLine(const Json &entry)
{
    const QString before = readText(entry, {"before"});
    const QString after = readText(entry, {"after"});
    if (before.isEmpty())
        return after;
    return before + QStringLiteral(" → ") + (after.isEmpty() ? l10n::tr(QStringLiteral("пусто")) : after);
}

AdminLogRow::AdminLogRow(const Json &entry, const Json &actor, std::optional<QDateTime> time,
                         const QString &apiOrigin, PictureSource *pictures, QWidget *parent)
    : QWidget(parent)
    , m_name(actor.is_object() ? readText(actor, {"name"}) : QString())
    , m_text(readText(entry, {"text"}))
    , m_change(changeLine(entry))
{
    setObjectName(QStringLiteral("admin-log-row"));
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(0, 7, 0, 7);
    line->setSpacing(0);

    m_avatar = new InitialsAvatar(m_name, 18, this);
    m_avatar->setPictureSource(pictures);
    const QString picture = actor.is_object() ? readText(actor, {"avatar"}) : QString();
    if (!picture.isEmpty())
        m_avatar->setImageUrl(absoluteMediaUrl(apiOrigin, picture));
    line->addWidget(m_avatar, 0, Qt::AlignTop);
    line->addSpacing(12);

    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(3);
    // The lead length is the name's length, which fits because headText() begins with the name. A
    // change to that order has to change this argument too.
    auto *head = new LogRunsView(headText(), int(m_name.size()), {.size = 15, .lineHeight = 1.35, .leadWeight = 600});
    head->setObjectName(QStringLiteral("admin-log-head"));
    styleRuns(head, 15);
    column->addWidget(head);
    // Without a change no widget is added, so the column doesn't spend its spacing on an empty
    // line.
    if (!m_change.isEmpty()) {
        auto *change = new LogRunsView(m_change, 0, {.size = 13, .secondary = true, .maxLines = 3});
        change->setObjectName(QStringLiteral("admin-log-change"));
        styleRuns(change, 13);
        column->addWidget(change);
    }
    // The stretch of 1 hands the spare width to the texts; the avatar and the time, added with 0,
    // keep to their own widths.
    line->addLayout(column, 1);
    line->addSpacing(10);

    // An entry without a time keeps the column, empty.
    m_time = plainLabel(time ? time->toString(QStringLiteral("HH:mm")) : QString());
    m_time->setObjectName(QStringLiteral("admin-log-time"));
    applyTextStyle(m_time, [](const QWidget *w) {
        return themeOf(w).textTheme.bodyMedium.withSize(12).withColor(VelminaColors::of(w).textSec);
    });
    line->addWidget(m_time, 0, Qt::AlignTop);
}

QString AdminLogRow::headText() const { return m_name + QLatin1Char(' ') + m_text; }

QString AdminLogRow::timeText() const { return m_time->text(); }

} // namespace velmina
