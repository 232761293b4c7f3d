/*
 * Builds the sheet for choosing a screen or window and the coroutine that shows it. The sheet
 * starts loading as soon as it is built, and each load races the listing of sources against a time
 * limit. The outcome is stored as either a list or an error, and rebuild() turns that state into
 * one of four views. A click on a source emits its id and closes the layer; the waiting coroutine
 * then turns the stored id, or its absence, into the result.
 */
#include "ui/group_call/desktop_source_picker.h"

#include "l10n/tr.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "ui/group_call/group_call_glyphs.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/layout_utils.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"
#include "utils/completion.h"

#include <QtGui/QPainter>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

namespace g = group_call_glyphs;

// One source: its kind icon and its name on one line, cut with an ellipsis.
class PickerSourceTile final : public QAbstractButton {
public:
    PickerSourceTile(VelminaIcon icon, const QString &label, QWidget *parent)
        : QAbstractButton(parent)
        , m_icon(std::move(icon))
    {
        setText(label);
        setAccessibleName(label);
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    // The width is only a hint, since the tile expands sideways; the height of 52 is fixed by the
    // size policy.
    QSize sizeHint() const override { return {240, 52}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const VelminaColors &colors = VelminaColors::of(this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (underMouse() || isDown()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(colors.subtle());
            painter.drawRoundedRect(QRectF(rect()).adjusted(4, 2, -4, -2), 14, 14);
        }
        VelminaIcons::paint(painter, QRectF(16, (height() - 24) / 2.0, 24, 24), m_icon, colors.accent);
        QFont font = themeOf(this).textTheme.bodyLarge.font();
        painter.setFont(font);
        painter.setPen(colors.textMain);
        // The text starts after the icon (16 + 24) and a gap of 16, and keeps 16 free on the
        // right: a 240 wide tile leaves 168 for the name. The lower bound of 0 keeps a very narrow
        // tile from giving a negative width.
        const QRectF textRect(56, 0, std::max(0, width() - 72), height());
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetrics(font).elidedText(text(), Qt::ElideRight, int(textRect.width())));
    }
    void enterEvent(QEnterEvent *event) override
    {
        // The hover background depends on underMouse(), so entering and leaving each need a
        // repaint.
        update();
        QAbstractButton::enterEvent(event);
    }
    void leaveEvent(QEvent *event) override
    {
        update();
        QAbstractButton::leaveEvent(event);
    }

private:
    VelminaIcon m_icon;
};

QLabel *pickerSectionLabel(const QString &text)
{
    auto *label = plainLabel(text);
    // The style is a function of the widget, so font and colour are looked up from the theme
    // around the label and not fixed here.
    applyTextStyle(label, [](const QWidget *w) {
        const VelminaTheme &theme = themeOf(w);
        return theme.textTheme.labelMedium.withWeight(600).withColor(theme.scheme.onSurfaceVariant);
    });
    label->setContentsMargins(16, 10, 16, 4);
    return label;
}

// A message above a text button.
QWidget *pickerMessage(const QString &message, const QString &buttonLabel, std::function<void()> action)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    auto *text = centredLabel(message, [](const QWidget *w) { return themeOf(w).textTheme.bodyMedium.withColor(VelminaColors::of(w).textMain); });
    text->setObjectName(QStringLiteral("picker-message"));
    column->addWidget(text);
    auto *button = new VelminaDialogAction({buttonLabel, std::move(action)});
    button->setObjectName(QStringLiteral("picker-message-button"));
    column->addWidget(button, 0, Qt::AlignHCenter);
    return box;
}

} // namespace

// One shared value with the default outcome and no source id; choose() emits nothing for it.
const DesktopScreenSourceChoice &DesktopScreenSourceChoice::cancelled()
{
    static const DesktopScreenSourceChoice choice{};
    return choice;
}

QList<DesktopSource> usableDesktopSources(const QList<DesktopSource> &sources)
{
    QList<DesktopSource> out;
    for (const DesktopSource &source : sources) {
        if (source.id.isEmpty())
            continue;
        // A window can only be told apart by its name, so one named "  " is dropped. A nameless
        // screen stays, because rebuild() gives it a number.
        if (source.kind == DesktopSourceKind::window && source.name.trimmed().isEmpty())
            continue;
        out.append(source);
    }
    return out;
}

DesktopScreenSourceSheet::DesktopScreenSourceSheet(DesktopSources &sources, Clock &clock, QWidget *parent)
    : QWidget(parent)
    , m_sources(sources)
    , m_clock(clock)
{
    setObjectName(QStringLiteral("desktop-source-sheet"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 8, 0, 12);
    column->setSpacing(4);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(20, 0, 8, 0);
    auto *title = plainLabel(l10n::tr(QStringLiteral("Что показать")));
    applyTextStyle(title, [](const QWidget *w) {
        return themeOf(w).textTheme.titleMedium.withWeight(600).withColor(VelminaColors::of(w).textMain);
    });
    header->addWidget(title, 1);
    QToolButton *close = makeThemedIconButton(VelminaIcons::close(), 20, l10n::tr(QStringLiteral("Отмена")));
    close->setObjectName(QStringLiteral("picker-cancel"));
    connect(close, &QToolButton::clicked, this, [this] { choose(DesktopScreenSourceChoice::cancelled()); });
    header->addWidget(close);
    column->addLayout(header);
    m_content = new QVBoxLayout;
    m_content->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_content, 1);
    // This comes last because the task runs at once up to its first wait, and that part already
    // calls rebuild(), which fills m_content.
    spawnDetached(loadSources());
}

// The flag is shared with any load still waiting, which checks it before touching the sheet again.
DesktopScreenSourceSheet::~DesktopScreenSourceSheet() { *m_alive = false; }

void DesktopScreenSourceSheet::choose(const DesktopScreenSourceChoice &choice)
{
    // The id goes out before the layer closes, because showDesktopScreenSourcePicker() reads the
    // stored id as soon as the sheet is gone.
    if (choice.sourceId)
        Q_EMIT chosen(*choice.sourceId);
    closeEnclosingLayer(this);
}

// Runs once from the constructor and again for each retry. Clearing both the list and the error
// first makes rebuild() show the loading view.
QCoro::Task<> DesktopScreenSourceSheet::loadSources()
{
    m_sourcesList.reset();
    m_error.reset();
    rebuild();
    // The answer or the limit, whichever comes first; a later one is dropped.
    enum class Ending { listed, failed, late };
    // Shared by the listing, the time limit and this coroutine, because a slow listing can go on
    // after the limit has ended the wait or the sheet has been destroyed.
    struct Race {
        Completion<Ending> done;
        QList<DesktopSource> listed;
    };
    auto race = std::make_shared<Race>();
    // The lambda captures nothing and takes its data as parameters, which are kept in the
    // coroutine's own frame. Captures would live in the temporary lambda object and be gone when
    // the listing resumes. The sources are held by reference, so they must outlive the listing,
    // even one that comes after the limit.
    spawnDetached([](DesktopSources &sources, std::shared_ptr<Race> race) -> QCoro::Task<> {
        try {
            // The call to list() is inside the try as well, so a failure on starting and one while
            // waiting both end as failed.
            auto listing = sources.list();
            QList<DesktopSource> listed = co_await std::move(listing);
            if (!race->done.isCompleted()) {
                // The list is stored before completing, so it is in place when the waiting side
                // resumes.
                race->listed = std::move(listed);
                race->done.complete(Ending::listed);
            }
        } catch (...) {
            race->done.complete(Ending::failed);
        }
    }(m_sources, race));
    Timer limit = m_clock.singleShot(kLoadLimit, [race] { race->done.complete(Ending::late); });
    const std::shared_ptr<bool> alive = m_alive;
    auto waiting = race->done.wait();
    const Ending ending = co_await std::move(waiting);
    // The sheet may have been destroyed during the wait, so no member may be used before this
    // check.
    if (!*alive)
        co_return;
    limit.reset();
    switch (ending) {
    case Ending::listed:
        m_sourcesList = usableDesktopSources(race->listed);
        break;
    case Ending::late:
        m_error = l10n::tr(QStringLiteral("Не удалось получить список экранов"));
        break;
    case Ending::failed:
        m_error = l10n::tr(QStringLiteral("Демонстрация экрана недоступна на этом устройстве"));
        break;
    }
    rebuild();
}

// The error is tested first, then the missing list, which means loading, then the empty list. The
// content is replaced as a whole each time.
void DesktopScreenSourceSheet::rebuild()
{
    // The retry button sits inside this layout and its click can lead here, so it may still be
    // handling that click when the layout is cleared.
    clearLayoutLater(m_content);
    const auto reload = [this] { spawnDetached(loadSources()); };
    if (m_error) {
        m_view = View::error;
        m_content->addWidget(pickerMessage(*m_error, l10n::tr(QStringLiteral("Повторить")), reload));
    } else if (!m_sourcesList) {
        m_view = View::loading;
        auto *holder = new QWidget;
        holder->setObjectName(QStringLiteral("picker-loading"));
        auto *row = new QHBoxLayout(holder);
        row->setContentsMargins(0, 32, 0, 32);
        row->addWidget(new VelminaSpinner(32, 2.5), 0, Qt::AlignCenter);
        m_content->addWidget(holder);
    } else if (m_sourcesList->isEmpty()) {
        m_view = View::empty;
        m_content->addWidget(pickerMessage(l10n::tr(QStringLiteral("Нет доступных экранов или окон")),
                                           l10n::tr(QStringLiteral("Обновить")), reload));
    } else {
        m_view = View::list;
        auto *list = new QWidget;
        list->setObjectName(QStringLiteral("picker-list"));
        auto *rows = new QVBoxLayout(list);
        rows->setContentsMargins(4, 0, 4, 0);
        rows->setSpacing(0);
        QList<DesktopSource> screens;
        QList<DesktopSource> windows;
        // Splits the sources into two groups and keeps the reported order within each; screens are
        // shown above windows.
        for (const DesktopSource &source : *m_sourcesList)
            (source.kind == DesktopSourceKind::screen ? screens : windows).append(source);
        // The id is copied into the click handler, since the source lists here are local and end
        // with this call.
        const auto addTile = [this, rows](const VelminaIcon &icon, const QString &label, const QString &id) {
            auto *tile = new PickerSourceTile(icon, label, nullptr);
            tile->setObjectName(QStringLiteral("picker-source"));
            tile->setProperty("sourceId", id);
            connect(tile, &QAbstractButton::clicked, this, [this, id] {
                choose({DesktopScreenSourceOutcome::selected, id});
            });
            rows->addWidget(tile);
        };
        if (!screens.isEmpty())
            rows->addWidget(pickerSectionLabel(l10n::tr(QStringLiteral("Экраны"))));
        for (int i = 0; i < screens.size(); ++i) {
            const QString name = screens[i].name.trimmed();
            // The number is the position among the screens, counted from 1: if the first is called
            // "Main" and the second has no name, the second is shown as number 2.
            addTile(g::monitor(), name.isEmpty() ? l10n::trFormat(QStringLiteral("Экран {0}"), {i + 1}) : name,
                    screens[i].id);
        }
        if (!windows.isEmpty())
            rows->addWidget(pickerSectionLabel(l10n::tr(QStringLiteral("Окна"))));
        for (const DesktopSource &window : windows)
            addTile(g::window(), window.name.trimmed(), window.id);
        auto *scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidgetResizable(true);
        scroll->setWidget(list);
        scroll->viewport()->setAutoFillBackground(false);
        // Must follow setWidget(), which switches background filling on for the widget it
        // receives; otherwise the list would cover the sheet's own background.
        list->setAutoFillBackground(false);
        // A short list asks for just its own height, while ten tiles of 52 each stop at 360 and
        // scroll.
        scroll->setMinimumHeight(std::min(list->sizeHint().height(), 360));
        m_content->addWidget(scroll);
    }
    updateGeometry();
}

QCoro::Task<DesktopScreenSourceChoice> showDesktopScreenSourcePicker(const QWidget *context, DesktopSources &sources,
                                                                     Clock &clock)
{
    auto *sheet = new DesktopScreenSourceSheet(sources, clock);
    if (context && context->window())
        sheet->setMaximumHeight(static_cast<int>(0.66 * context->window()->height()));
    // Shared with the signal handler, whose connection lasts as long as the sheet and so may
    // outlive this coroutine's locals.
    auto chosen = std::make_shared<std::optional<QString>>();
    QObject::connect(sheet, &DesktopScreenSourceSheet::chosen, [chosen](const QString &id) { *chosen = id; });
    auto showing = showAdaptiveModalSheet(context, sheet, {.isScrollControlled = true, .useSafeArea = true});
    (void)co_await std::move(showing);
    // Closing by the cancel button or by dismissing the layer leaves no id, so both end here.
    if (!*chosen)
        co_return DesktopScreenSourceChoice::cancelled();
    co_return DesktopScreenSourceChoice{DesktopScreenSourceOutcome::selected, **chosen};
}

} // namespace velmina
