/*
 * Shows whose birthday it is today, with ways to greet them or give a gift, and runs the sheet
 * that sends the greetings. The banner's state hangs on a key made of the account and the local
 * day: refresh() compares it with the last one, reads that day's dismissal flag when it differs,
 * and sets a timer for the next midnight. Gifts go straight to the gift page for one person and
 * through a menu otherwise. The sheet works on its own copy of the people; its refresh() puts the
 * chosen ids and the sending state into the controls, and run() does the sending.
 */
#include "ui/chats/birthday_banner.h"

#include "config/preferences.h"
#include "l10n/tr.h"
#include "state/app_state.h"
#include "state/contacts/contacts_state.h"
#include "state/wait_guard.h"
#include "theme/color_utils.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "ui/layout/navigator.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/layout_utils.h"
#include "ui/gifts/gift_pages.h"
#include "ui/widgets/velmina_action_menu.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtGui/QPainter>
#include <QtSvg/QSvgRenderer>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

// Counted in QString units, UTF-16 code units, so an emoji outside the basic plane uses up two.
constexpr int kGreetingLimit = 500;
// The greatest height of the people list; a shorter list takes only what it needs.
constexpr int kPeopleListHeight = 210;

QLabel *styledLabel(const QString &text, double size, int weight, bool accent = false)
{
    QLabel *label = plainLabel(text);
    // Captured by value because the style callback can run after this function has returned. The
    // colour is looked up inside it, from the widget's theme at that moment.
    applyTextStyle(label, [=](const QWidget *w) {
        TextStyle style;
        style.size = size;
        style.weight = weight;
        style.color = accent ? VelminaColors::of(w).accent : VelminaColors::of(w).textMain;
        return style;
    });
    return label;
}

void openGiftsFor(const QWidget *context, const BirthdayPerson &person)
{
    openPersonGifts(context, GiftPerson{person.userId, person.name, person.avatar});
}

// The people are taken by value: the menu stays open across a wait, during which the banner may be
// given others.
QCoro::Task<> pickGiftPerson(QPointer<QWidget> banner, std::vector<BirthdayPerson> people)
{
    QList<VelminaActionSheetItem> items;
    for (const BirthdayPerson &person : people)
        items.append({person.userId, person.name});
    const std::optional<QString> chosen =
        co_await showActionMenuAtPointer(banner, items, l10n::tr(QStringLiteral("Подарить")));
    // The banner may be gone once the menu closes, and no choice means that it was closed without
    // one.
    if (!banner || !chosen)
        co_return;
    for (const BirthdayPerson &person : people)
        if (person.userId == *chosen)
            openGiftsFor(banner, person);
}

} // namespace

BirthdayBanner::BirthdayBanner(AppState &state, Preferences *preferences, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_preferences(preferences)
{
    setObjectName(QStringLiteral("BirthdayBanner"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *outer = new QHBoxLayout(this);
    // Measured from the widget, not from the painted card, which is inset by 12 at the sides and 8
    // at the bottom. The content therefore has 12 on the left and 14 above and below inside the
    // card.
    outer->setContentsMargins(24, 14, 12, 22);
    auto *column = new QVBoxLayout;
    column->setSpacing(6);
    column->addWidget(styledLabel(l10n::tr(QStringLiteral("СЕГОДНЯ")), 11, 700, true));
    m_headline = styledLabel(QString(), 18, 700);
    m_headline->setWordWrap(true);
    column->addWidget(m_headline);
    m_subline = styledLabel(QString(), 13, 400);
    m_subline->setWordWrap(true);
    column->addWidget(m_subline);
    // Side by side, or one under the other when the two do not fit.
    auto *buttons = new QBoxLayout(QBoxLayout::LeftToRight);
    buttons->setSpacing(8);
    // Kept so that resizeEvent() can turn the row into a column.
    m_buttons = buttons;
    auto *greet = new VelminaFilledButton(l10n::tr(QStringLiteral("Поздравить")), [this] { openGreetings(); });
    greet->setMetrics({.minHeight = 42, .iconSize = 18, .horizontalPadding = 18, .verticalPadding = 0});
    m_greet = greet;
    auto *gift = new VelminaFilledButton(l10n::tr(QStringLiteral("Подарить")), [this] { openGifts(); });
    gift->setMetrics({.minHeight = 42, .iconSize = 18, .horizontalPadding = 18, .verticalPadding = 0});
    m_gift = gift;
    buttons->addWidget(m_greet, 0, Qt::AlignLeft);
    buttons->addWidget(m_gift, 0, Qt::AlignLeft);
    buttons->addStretch(1);
    column->addSpacing(4);
    column->addLayout(buttons);
    outer->addLayout(column, 1);
    // An empty widget that only reserves room in the layout; paintEvent() draws the picture into
    // its geometry.
    m_picture = new QWidget;
    m_picture->setFixedHeight(156);
    outer->addWidget(m_picture, 0, Qt::AlignTop);
    // In no layout: resizeEvent() places it over the card's corner.
    m_close = makeThemedIconButton(VelminaIcons::close(), 18, l10n::tr(QStringLiteral("Закрыть напоминание")), 36, this);
    m_close->setObjectName(QStringLiteral("birthday-close"));
    connect(m_close, &QAbstractButton::clicked, this, [this] { dismiss(); });
    // Stays hidden until refresh() decides otherwise, so an empty card doesn't flash up before the
    // people are known.
    hide();
}

BirthdayBanner::~BirthdayBanner() = default;

QString BirthdayBanner::headline(const std::vector<BirthdayPerson> &people)
{
    if (people.empty())
        return {};
    if (people.size() == 1)
        return l10n::tr(QStringLiteral("У ")) + people.front().name + l10n::tr(QStringLiteral(" день рождения"));
    // The first person is named and the rest counted: with three people the number is 2.
    return people.front().name + l10n::tr(QStringLiteral(" и ещё ")) + QString::number(people.size() - 1) +
           l10n::tr(QStringLiteral(" празднуют"));
}

QString BirthdayBanner::dayKey() const
{
    // The day is taken from the state's clock in the banner's zone, so two zones can give
    // different keys at the same moment.
    return QDateTime::fromMSecsSinceEpoch(m_state.clock().nowMillis(), m_zone).date().toString(QStringLiteral("yyyy-MM-dd"));
}

QString BirthdayBanner::dismissalKey() const
{
    // With the day in the key, closing the banner lasts for that day and that account; another day
    // or account reads another flag.
    return QStringLiteral("birthday_banner_dismissed_") + m_state.currentUserId() + u'_' + dayKey();
}

void BirthdayBanner::setTimeZone(const QTimeZone &zone)
{
    m_zone = zone;
    refresh();
}

void BirthdayBanner::setPeople(std::vector<BirthdayPerson> people)
{
    m_people = std::move(people);
    refresh();
}

void BirthdayBanner::refresh()
{
    const QString context = dismissalKey();
    if (context != m_context) {
        // Another account or another day: a fresh banner, closed only when
        // that day's flag says so.
        m_context = context;
        // Without preferences, or without a stored flag, the banner counts as not dismissed.
        m_dismissed = m_preferences && m_preferences->getBool(context).value_or(false);
        watchMidnight();
    }
    m_headline->setText(headline(m_people));
    m_subline->setText(m_people.size() > 1 ? l10n::tr(QStringLiteral("Поздравьте одним сообщением."))
                                           : l10n::tr(QStringLiteral("Порадуйте тёплыми словами.")));
    setVisible(shown());
}

void BirthdayBanner::watchMidnight()
{
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(m_state.clock().nowMillis(), m_zone);
    const QDateTime next(now.date().addDays(1), QTime(0, 0), m_zone);
    const qint64 ms = std::max<qint64>(1, now.msecsTo(next));
    // One millisecond past midnight, so the refresh surely sees the new date. Its key then
    // differs, which sets the timer for the following night. At one second to midnight the wait is
    // 1001 ms.
    m_midnight = m_state.clock().singleShot(std::chrono::milliseconds(ms + 1), [this] { refresh(); });
}

void BirthdayBanner::dismiss()
{
    // Kept in memory too, so the banner stays closed for this key even when there are no
    // preferences to write to.
    m_dismissed = true;
    setVisible(false);
    // Written under the key of the last refresh, the one this banner was shown for, even if the
    // day has turned since.
    if (m_preferences)
        (void)m_preferences->setBool(m_context, true);
}

void BirthdayBanner::openGifts()
{
    if (m_people.size() == 1) {
        openGiftsFor(this, m_people.front());
        return;
    }
    spawnDetached(pickGiftPerson(QPointer<QWidget>(this), m_people));
}

void BirthdayBanner::openGreetings()
{
    // The sheet gets a copy, so a later setPeople() leaves an open sheet as it is.
    auto *sheet = new BirthdayGreetingSheet(m_state, m_people);
    SheetOptions options;
    options.isScrollControlled = true;
    options.topRadius = 28;
    options.showDragHandle = true;
    spawnDetached(withoutResult(showAdaptiveModalSheet(this, sheet, options)));
}

void BirthdayBanner::resizeEvent(QResizeEvent *)
{
    // The layout's left and right margins, 24 and 12, are taken off. A banner 400 wide has 364
    // left, and its picture gets 98; at 300 wide the share would be 71 and is raised to 76.
    const int inner = width() - 36;
    const int picture = std::clamp(static_cast<int>(inner * 0.27), 76, 112);
    m_picture->setFixedWidth(picture);
    // The column has what the margins and the picture leave.
    const int column = inner - picture - layout()->spacing();
    // Size hints are compared, so longer translations or larger fonts also lead to stacked
    // buttons.
    const bool fit = m_greet->sizeHint().width() + m_buttons->spacing() + m_gift->sizeHint().width() <= column;
    m_buttons->setDirection(fit ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    // Its right edge meets the card's, which ends 12 before the widget's. It is raised because it
    // overlaps the picture's box.
    m_close->move(width() - 12 - m_close->width(), 8);
    m_close->raise();
}

void BirthdayBanner::paintEvent(QPaintEvent *)
{
    const VelminaColors &colors = VelminaColors::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(12, 0, -12, -8);
    p.setPen(Qt::NoPen);
    p.setBrush(colors.surface);
    p.drawRoundedRect(card, 22, 22);
    // The picture, right-aligned and clipped to its box.
    const QRectF box(m_picture->geometry());
    p.save();
    p.setClipRect(box);
    // Chosen while painting, so the next repaint after a theme change shows the matching picture.
    QSvgRenderer art(themeOf(this).dark ? QStringLiteral(":/velmina/images/birthday_banner_dark.svg")
                                        : QStringLiteral(":/velmina/images/birthday_banner_light.svg"));
    // The art is drawn as 320 by 180, scaled to fit the box whole. In a box 98 by 156 the width
    // decides: the scale is about 0.31 and the art about 55 high, centred vertically.
    const double scale = std::min(box.width() / 320.0, box.height() / 180.0);
    const QSizeF drawn(320 * scale, 180 * scale);
    art.render(&p, QRectF(box.right() - drawn.width(), box.center().y() - drawn.height() / 2, drawn.width(), drawn.height()));
    p.restore();
}

// ---- greeting sheet ------------------------------------------------------------

BirthdayGreetingSheet::BirthdayGreetingSheet(AppState &state, std::vector<BirthdayPerson> people, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_people(std::move(people))
{
    setObjectName(QStringLiteral("BirthdayGreetingSheet"));
    // Everyone is chosen at the start, so sending to all takes a single tap.
    for (const BirthdayPerson &person : m_people)
        m_chosen.insert(person.userId);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 8, 20, 16);
    column->setSpacing(8);
    QLabel *title = styledLabel(l10n::tr(QStringLiteral("Поздравить с днём рождения")), 20, 700);
    title->setWordWrap(true);
    column->addWidget(title);
    m_all = new QCheckBox;
    // Uses clicked, which setChecked() does not emit. The setChecked() calls in refresh()
    // therefore don't come back here; the same holds for the boxes below.
    connect(m_all, &QCheckBox::clicked, this, [this](bool on) {
        m_chosen.clear();
        if (on)
            for (const BirthdayPerson &person : m_people)
                m_chosen.insert(person.userId);
        refresh();
    });
    column->addWidget(m_all);
    // The people scroll in a list at most 210 px high.
    auto *listBody = new QWidget;
    auto *rows = new QVBoxLayout(listBody);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(8);
    for (const BirthdayPerson &person : m_people) {
        const QString badge = person.name.isEmpty() ? QStringLiteral("?") : person.name.left(1).toUpper();
        auto *box = new QCheckBox(badge + QStringLiteral("  ") + person.name);
        // The id is copied for the handler, since the loop's reference ends with its pass.
        const QString id = person.userId;
        connect(box, &QCheckBox::clicked, this, [this, id](bool on) { setChosen(id, on); });
        // Added in the order of the people: refresh() relies on box i belonging to person i.
        m_boxes.push_back(box);
        rows->addWidget(box);
    }
    auto *list = makePageScrollArea(QStringLiteral("birthday-people"));
    list->setWidget(listBody);
    // Must follow setWidget(), which switches the automatic background on.
    listBody->setAutoFillBackground(false); // the sheet's glass shows through
    list->setFixedHeight(std::min(kPeopleListHeight, listBody->sizeHint().height()));
    column->addWidget(list);
    m_text = new QPlainTextEdit(l10n::tr(QStringLiteral("С днём рождения! 🎉 Желаю счастья, здоровья и отличного настроения!")));
    m_text->setPlaceholderText(l10n::tr(QStringLiteral("Текст поздравления")));
    // The sheet hands the field the keyboard as it opens: what a person
    // types goes on after the greeting, not before it.
    m_text->moveCursor(QTextCursor::End);
    m_text->setFixedHeight(96);
    connect(m_text, &QPlainTextEdit::textChanged, this, [this] {
        // Setting the text emits textChanged again. That nested call finds 500 units, not more,
        // and ends there.
        if (m_text->toPlainText().size() > kGreetingLimit)
            m_text->setPlainText(m_text->toPlainText().left(kGreetingLimit));
    });
    column->addWidget(m_text);
    // The local button hides the method of the same name, hence this->. Its text is left empty
    // here because refresh() writes it along with the count.
    auto *send = new VelminaFilledButton(QString(), [this] { this->send(); });
    send->setMetrics({.minHeight = 50, .iconSize = 18, .horizontalPadding = 24, .verticalPadding = 0});
    send->setObjectName(QStringLiteral("birthday-send"));
    m_send = send;
    column->addWidget(m_send);
    // Sent from this account or not at all: a switch closes the sheet.
    const QString account = m_state.currentUserId();
    connect(&m_state, &AppState::changed, this, [this, account] {
        if (m_state.currentUserId() != account)
            closeEnclosingLayer(this);
    });
    refresh();
}

void BirthdayGreetingSheet::setChosen(const QString &userId, bool on)
{
    if (on)
        m_chosen.insert(userId);
    else
        m_chosen.remove(userId);
    refresh();
}

void BirthdayGreetingSheet::refresh()
{
    // Comparing the sizes is enough because chosen ids come from the people themselves; it relies
    // on each person having an id of their own.
    const bool all = m_chosen.size() == static_cast<qsizetype>(m_people.size());
    m_all->setText(all ? l10n::tr(QStringLiteral("Выбраны все")) : l10n::tr(QStringLiteral("Выбрать всех")));
    m_all->setChecked(all);
    m_all->setEnabled(!m_sending);
    for (size_t i = 0; i < m_boxes.size(); ++i) {
        // The boxes follow the chosen set, not the other way round, so choosing all or none needs
        // no handling of its own here.
        m_boxes[i]->setChecked(m_chosen.contains(m_people[i].userId));
        m_boxes[i]->setEnabled(!m_sending);
    }
    m_text->setReadOnly(m_sending);
    m_send->setText(m_sending ? QStringLiteral("…")
                              : l10n::trFormat(QStringLiteral("Отправить ({0})"), {m_chosen.size()}));
    m_send->setEnabled(!m_sending && !m_chosen.isEmpty());
}

void BirthdayGreetingSheet::send()
{
    // A text of nothing but spaces is not sent; the button stays enabled and the tap has no
    // effect.
    const QString text = m_text->toPlainText().trimmed();
    if (text.isEmpty() || m_sending || m_chosen.isEmpty())
        return;
    std::vector<BirthdayPerson> chosen;
    // Walks the people, not the set, so the recipients keep the list's order.
    for (const BirthdayPerson &person : m_people)
        if (m_chosen.contains(person.userId))
            chosen.push_back(person);
    spawnDetached(run(std::move(chosen), text));
}

QCoro::Task<> BirthdayGreetingSheet::run(std::vector<BirthdayPerson> chosen, QString text)
{
    // Set before the wait, so that another tap finds send() blocked and the controls locked.
    m_sending = true;
    refresh();
    // Lets the code after the wait notice that the sheet is gone before it touches a member.
    const std::weak_ptr<bool> alive = m_alive;
    const WaitGuard noted(m_state);
    // Taken now because the vector is moved away in the next call; the message below needs to know
    // whether it was one person.
    const int count = static_cast<int>(chosen.size());
    const std::map<QString, QString> failed = co_await m_state.contacts().sendBirthdayGreetings(std::move(chosen), text);
    // If the sheet is gone or the guard no longer holds, the outcome is dropped without a message.
    if (alive.expired() || !noted.holds())
        co_return;
    // Looked up while the sheet is still in place, and it may be null; the sheet then closes or
    // unlocks without a message.
    OverlayHost *host = OverlayHost::of(this);
    if (failed.empty()) {
        if (host)
            host->showSnack(count == 1 ? l10n::tr(QStringLiteral("Поздравление отправлено"))
                                       : l10n::trFormat(QStringLiteral("Поздравления отправлены: {0}"), {count}));
        closeEnclosingLayer(this);
        co_return;
    }
    // After a failure the sheet stays open and its controls are unlocked, with the text and the
    // choice as they were. The message gives the number of failed entries.
    m_sending = false;
    refresh();
    if (host)
        host->showSnack(l10n::trFormat(QStringLiteral("Не удалось отправить: {0}"), {static_cast<int>(failed.size())}));
}

} // namespace velmina
