#include "ui/screens/chat_detail_screen.h"

#include "l10n/tr.h"
#include "models/message.h"
#include "state/app_state.h"
#include "state/sending/sending_state.h"
#include "theme/attached.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "ui/chat/chat_detail_screen_state.h"
#include "ui/chat/long_text_card.h"
#include "ui/chat/security_check_sheet.h"
#include "ui/chat/security_check_sheet_state.h"
#include "ui/layout/overlay_host.h"
#include "ui/icons/velmina_icons.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtCore/QLocale>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

// A row's key stays with its message from the echo to the server's copy.
QString keyOf(const ChatListItem &item)
{
    if (item.kind == ChatListItem::Kind::Date)
        return QStringLiteral("date:") + item.date.toString(Qt::ISODate);
    const Message &message = *item.message;
    return message.clientMessageId.value_or(message.id);
}

QString textOf(const ChatListItem &item)
{
    if (item.kind == ChatListItem::Kind::Date)
        return QLocale(QLocale::Russian).toString(item.date, QStringLiteral("d MMMM yyyy"));
    const Message &message = *item.message;
    // A sender known only by id has no name to show: no dangling ": ".
    const QString name = message.sender ? message.sender->nameOrCompany() : QString();
    const QString content = message.content.value_or(QString());
    return name.isEmpty() ? content : name + QStringLiteral(": ") + content;
}

} // namespace

ChatDetailScreen::ChatDetailScreen(AppState &state, const ChatSelection &selection, bool showsBack,
                                   std::function<void()> onClose, LocalChatOptions *options, QWidget *parent)
    : NavigatorPage(parent)
    , m_state(state)
    , m_selection(selection)
    , m_onClose(std::move(onClose))
    , m_scrollMemory(state.clock())
{
    setObjectName(QStringLiteral("ChatDetailScreen"));

    // The bar: back and the title.
    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("chat-header"));
    bar->setFixedHeight(kBarHeight);
    m_title = plainLabel(QString());
    m_title->setObjectName(QStringLiteral("chat-title"));
    applyTextStyle(m_title, [](const QWidget *w) {
        TextStyle style = themeOf(w).textTheme.titleMedium.withSize(17).withWeight(600);
        style.color = VelminaColors::of(w).textMain;
        return style;
    });
    m_back = makeIconButton(VelminaIcons::back(), 24, QColor(), l10n::tr(QStringLiteral("Назад")));
    m_back->setObjectName(QStringLiteral("back"));
    m_back->setAccessibleName(l10n::tr(QStringLiteral("Назад")));
    whenThemed(m_back, [](QWidget *w) {
        static_cast<QToolButton *>(w)->setIcon(VelminaIcons::pixmap(VelminaIcons::back(), 24,
                                                                    VelminaColors::of(w).textMain,
                                                                    w->devicePixelRatioF()));
    });
    connect(m_back, &QToolButton::clicked, this, [this] {
        if (m_screen)
            m_screen->handleBack(m_onClose);
    });
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(4, 0, 12, 0);
    barRow->addWidget(m_back);
    barRow->addWidget(m_title, 1);

    // The list.
    m_list = new MessageListView;
    m_renderer = std::make_unique<PlainTextRowRenderer>(
        [this](int index) { return m_rowTexts[static_cast<std::size_t>(index)]; }, font());
    m_list->setRenderer(m_renderer.get());

    // The composer: one field and send.
    auto *composer = new QWidget;
    composer->setObjectName(QStringLiteral("chat-composer"));
    m_field = new QLineEdit;
    m_field->setObjectName(QStringLiteral("composer-field"));
    m_field->setPlaceholderText(l10n::tr(QStringLiteral("Сообщение")));
    m_send = new QToolButton;
    m_send->setObjectName(QStringLiteral("send"));
    m_send->setText(l10n::tr(QStringLiteral("Отправить")));
    m_send->setAccessibleName(m_send->text());
    connect(m_send, &QToolButton::clicked, this, &ChatDetailScreen::send);
    connect(m_field, &QLineEdit::returnPressed, this, &ChatDetailScreen::send);
    // The long text waiting as a file, above the field.
    m_longTextCard = new LongTextCard([this] {
        if (m_screen)
            m_screen->removePendingLongTextFile();
    });
    m_longTextCard->hide();
    auto *composerColumn = new QVBoxLayout(composer);
    composerColumn->setContentsMargins(12, 8, 12, 8);
    composerColumn->setSpacing(8);
    composerColumn->addWidget(m_longTextCard);
    auto *composerRow = new QHBoxLayout;
    composerRow->setContentsMargins(0, 0, 0, 0);
    composerRow->addWidget(m_field, 1);
    composerRow->addWidget(m_send);
    composerColumn->addLayout(composerRow);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(bar);
    column->addWidget(m_list, 1);
    column->addWidget(composer);

    m_screen = std::make_unique<ChatDetailScreenState>(
        ChatDetailScreenParams{.chatId = selection.chatId,
                               .title = selection.title.value_or(QString()),
                               .initialMessageId = selection.messageId},
        ChatDetailScreenDeps{.state = m_state,
                             .viewport = *m_list,
                             .scrollMemory = m_scrollMemory,
                             .options = options,
                             .openSecurityCheck = [this] { return openSecurityCheck(); }});
    connect(m_screen.get(), &ChatDetailScreenState::changed, this, &ChatDetailScreen::applyBuild);
    connect(m_screen.get(), &ChatDetailScreenState::snackRequested, this, &ChatDetailScreen::showSnack);
    m_field->installEventFilter(this);
    // The field mirrors the screen's composer both ways.
    connect(m_field, &QLineEdit::textEdited, this,
            [this](const QString &text) { m_screen->composer().setText(text, m_field->cursorPosition()); });
    connect(&m_state, &AppState::changed, this, &ChatDetailScreen::applyBuild);
    connect(m_screen.get(), &ChatDetailScreenState::composerFocusRequested, this, [this](bool focus) {
        if (focus)
            m_field->setFocus();
        else
            m_field->clearFocus();
    });
    updateSelection(selection, showsBack);
    applyBuild();
}

ChatDetailScreen::~ChatDetailScreen()
{
    if (m_screen)
        m_screen->dispose();
    // The state goes before the list it scrolls.
    m_screen.reset();
}

void ChatDetailScreen::showEvent(QShowEvent *event)
{
    NavigatorPage::showEvent(event);
    if (!m_attached) {
        m_attached = true;
        m_screen->attach();
    }
}

void ChatDetailScreen::updateSelection(const ChatSelection &selection, bool showsBack)
{
    const bool otherChat = selection.chatId != m_selection.chatId;
    m_selection = selection;
    if (otherChat)
        m_screen->setParams({.chatId = selection.chatId,
                             .title = selection.title.value_or(QString()),
                             .initialMessageId = selection.messageId});
    m_back->setVisible(showsBack);
    // Beside the list the title keeps its distance from the divider.
    m_title->setContentsMargins(showsBack ? 0 : 12, 0, 0, 0);
    updateTitle();
}

QCoro::Task<bool> ChatDetailScreen::willPop()
{
    // Back first closes what is open inside the page.
    co_return !m_screen->consumeBackForSelection() && m_screen->mayCloseOnBack();
}

void ChatDetailScreen::updateTitle()
{
    QString title = m_selection.title.value_or(QString());
    if (const ChatPtr chat = m_screen->currentChat(); chat && chat->name && !chat->name->isEmpty())
        title = *chat->name;
    m_title->setText(title.isEmpty() ? l10n::tr(QStringLiteral("Чат")) : title);
}

QString ChatDetailScreen::title() const
{
    return m_title->text();
}

void ChatDetailScreen::applyBuild()
{
    // A build may notify the state again; that one is already covered.
    if (!m_screen || !m_screen->isMounted() || m_building)
        return;
    m_building = true;
    if (m_field->text() != m_screen->composer().text())
        m_field->setText(m_screen->composer().text());
    if (const auto &file = m_screen->pendingLongTextFile()) {
        m_longTextCard->setFile(*file);
        m_longTextCard->show();
    } else {
        m_longTextCard->hide();
    }
    const ChatDetailBuild build = m_screen->build(true, isVisible());
    updateTitle();
    // Without a reply keyboard there is none open to keep back from closing.
    if (build.presentation && !build.presentation->replyKeyboard)
        m_screen->setBotKeyboardOpen(false);
    std::vector<MessageListRow> rows;
    std::vector<QString> texts;
    if (build.presentation) {
        const std::vector<ChatListItem> &items = build.presentation->items;
        rows.reserve(items.size());
        texts.reserve(items.size());
        for (auto item = items.rbegin(); item != items.rend(); ++item) {
            if (item->holdsMessage() && !item->message)
                continue;
            QString text = textOf(*item);
            rows.push_back({keyOf(*item), qHash(text)});
            texts.push_back(std::move(text));
        }
    }
    m_rowTexts = std::move(texts);
    m_list->setRows(std::move(rows));
    m_building = false;
}

void ChatDetailScreen::send()
{
    if (m_field->text() != m_screen->composer().text())
        m_screen->composer().setText(m_field->text());
    spawnDetached(m_screen->send());
}

void ChatDetailScreen::showSnack(const ChatSnack &snack)
{
    OverlayHost *host = OverlayHost::of(this);
    if (!host)
        return;
    std::optional<SnackAction> action;
    if (snack.action)
        action = SnackAction{snack.actionLabel, snack.action};
    // "Until dismissed" is a day: longer than anyone keeps the window open.
    const std::optional<Duration> shownFor =
        snack.untilDismissed ? std::optional<Duration>(std::chrono::hours(24)) : snack.shownFor;
    if (snack.replaceCurrent)
        host->hideSnack();
    host->showSnack(snack.text, action, shownFor);
}

QCoro::Task<> ChatDetailScreen::openSecurityCheck()
{
    QPointer<ChatDetailScreen> self(this);
    auto sheetState = std::make_shared<SecurityCheckSheetState>();
    auto *content = new QWidget;
    auto *margin = new QVBoxLayout(content);
    margin->setContentsMargins(12, 0, 12, 12);
    auto *sheet = new SecurityCheckSheet(m_state, *m_screen, sheetState);
    margin->addWidget(sheet);
    connect(sheetState.get(), &SecurityCheckSheetState::closeRequested, sheet, [sheet] {
        if (OverlayLayer *layer = OverlayLayer::enclosing(sheet))
            layer->close();
    });
    QCoro::Task<std::optional<QVariant>> shown =
        showAdaptiveModalSheet(this, content,
                               {.backgroundColor = QColor(Qt::transparent),
                                .barrierColor = QColor(0, 0, 0, qRound(0.48 * 255)),
                                .isScrollControlled = true,
                                .useSafeArea = true});
    (void)co_await std::move(shown);
    sheetState->markClosed();
    (void)self;
}

bool ChatDetailScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && m_screen && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        m_screen->onComposerFocusChanged(event->type() == QEvent::FocusIn);
    return NavigatorPage::eventFilter(watched, event);
}

void ChatDetailScreen::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), VelminaColors::of(this).bgBody);
}

} // namespace velmina
