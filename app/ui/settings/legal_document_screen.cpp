#include "ui/settings/legal_document_screen.h"

#include "config/media_urls.h"
#include "l10n/tr.h"
#include "services/open_link.h"
#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "ui/layout/overlay_host.h"
#include "ui/settings/settings_rows.h"
#include "ui/widgets/layout_utils.h"
#include "ui/widgets/page_text_view.h"
#include "ui/widgets/search_field.h"
#include "ui/widgets/velmina_states.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"
#include "utils/storage_errors.h"

#include <QtCore/QFile>

#include <cmath>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QTextList>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

namespace {

QString legalText(const char *russian) { return l10n::tr(QString::fromUtf8(russian)); }

QFont sizedFont(const QWidget *at, double px, int weight, const QString &family = {})
{
    QFont font = themeOf(at).bodyFont();
    if (!family.isEmpty())
        font.setFamily(family);
    font.setPixelSize(std::max(1, int(std::lround(px * textScaleOf(at)))));
    font.setWeight(QFont::Weight(weight));
    return font;
}

void writeBlocks(QTextEdit *edit, const QList<DocumentBlock> &blocks)
{
    const VelminaColors &colors = VelminaColors::of(edit);
    const QString display = displayFontFamilyOf(edit);
    QTextDocument *document = edit->document();
    document->clear();
    document->setDocumentMargin(4);
    QTextCursor cursor(document);
    bool first = true;
    for (const DocumentBlock &block : blocks) {
        QTextBlockFormat format;
        QTextCharFormat chars;
        chars.setForeground(colors.textMain);
        double above = 10;
        switch (block.type) {
        case DocumentBlockType::title:
        case DocumentBlockType::heading:
        case DocumentBlockType::subheading:
            chars.setFont(sizedFont(edit, 22, 400, display));
            above = block.type == DocumentBlockType::subheading ? 15 : 20;
            format.setLineHeight(block.type == DocumentBlockType::title ? 112 : (block.type == DocumentBlockType::heading ? 125 : 130),
                                 QTextBlockFormat::ProportionalHeight);
            if (block.type == DocumentBlockType::title)
                chars.setFontLetterSpacing(-0.2);
            break;
        case DocumentBlockType::paragraph:
        case DocumentBlockType::listItem:
            chars.setFont(sizedFont(edit, 16, 400));
            format.setLineHeight(155, QTextBlockFormat::ProportionalHeight);
            break;
        case DocumentBlockType::code:
        case DocumentBlockType::table: {
            QFont mono = sizedFont(edit, 14, 400, QStringLiteral("monospace"));
            mono.setStyleHint(QFont::Monospace);
            chars.setFont(mono);
            format.setLineHeight(block.type == DocumentBlockType::code ? 150 : 160, QTextBlockFormat::ProportionalHeight);
            format.setBackground(block.type == DocumentBlockType::code ? colors.input() : colors.input().darker(104));
            format.setLeftMargin(0);
            break;
        }
        case DocumentBlockType::label: {
            chars.setFont(sizedFont(edit, 14, 700));
            chars.setForeground(colors.accent);
            QColor tint = colors.accent;
            tint.setAlphaF(0.12);
            chars.setBackground(tint);
            break;
        }
        }
        format.setTopMargin(first ? 0 : above);
        if (first)
            cursor.setBlockFormat(format);
        else
            cursor.insertBlock(format);
        // The list's disc takes the block's own size, the first block's too.
        cursor.setBlockCharFormat(chars);
        if (block.type == DocumentBlockType::listItem) {
            QTextListFormat list;
            list.setStyle(QTextListFormat::ListDisc);
            list.setIndent(1);
            cursor.createList(list);
        }
        // Inner line breaks stay line breaks of the same block.
        QString text = block.text;
        text.replace(QLatin1Char('\n'), QChar::LineSeparator);
        cursor.insertText(text, chars);
        first = false;
    }
}

QCoro::Task<QString> readResourceCopy(LegalDocumentKind kind)
{
    QFile file(legalDocumentAsset(kind));
    if (!file.open(QIODevice::ReadOnly))
        throw FileSystemError(QStringLiteral("The document's copy cannot be read"), legalDocumentAsset(kind));
    co_return QString::fromUtf8(file.readAll());
}

} // namespace

QString legalDocumentTitle(LegalDocumentKind kind)
{
    switch (kind) {
    case LegalDocumentKind::about:
        return legalText("О приложении");
    case LegalDocumentKind::privacy:
        return legalText("Конфиденциальность");
    case LegalDocumentKind::terms:
        return legalText("Условия использования");
    case LegalDocumentKind::docs:
        break;
    }
    return legalText("Документация");
}

QString legalDocumentAsset(LegalDocumentKind kind)
{
    return QStringLiteral(":/velmina/assets/legal") + legalDocumentPath(kind) + QStringLiteral(".html");
}

QString legalDocumentSearchHint(LegalDocumentKind kind)
{
    return kind == LegalDocumentKind::about ? legalText("Поиск по информации") : legalText("Поиск по документу");
}

QList<DocumentBlock> filterDocumentBlocks(const QList<DocumentBlock> &blocks, const QString &query)
{
    const QString needle = query.trimmed().toLower();
    if (needle.isEmpty())
        return blocks;
    QList<DocumentBlock> kept;
    for (const DocumentBlock &block : blocks)
        if (block.text.toLower().contains(needle))
            kept.append(block);
    return kept;
}

LegalDocumentScreen::LegalDocumentScreen(LegalDocumentKind kind, Deps deps, QWidget *parent)
    : NavigatorPage(parent)
    , m_kind(kind)
    , m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("LegalDocumentScreen"));
    buildPage();
    spawnDetached(load());
}

void LegalDocumentScreen::buildPage()
{
    m_field = new SearchField(legalDocumentSearchHint(m_kind));
    m_field->setObjectName(QStringLiteral("legal-search-field"));
    m_field->setMaximumWidth(688);
    auto *fieldHolder = new QWidget;
    auto *fieldBox = new QHBoxLayout(fieldHolder);
    fieldBox->setContentsMargins(m_kind == LegalDocumentKind::about ? 0 : 16, 8, m_kind == LegalDocumentKind::about ? 0 : 16, 4);
    fieldBox->addStretch(1);
    fieldBox->addWidget(m_field, 1000);
    fieldBox->addStretch(1);
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_query = text.trimmed().toLower();
        if (m_shown == Shown::blocks || m_shown == Shown::nothingFound)
            showDocument();
    });

    const bool about = m_kind == LegalDocumentKind::about;
    m_scroll = makeSettingsPage(this, legalDocumentTitle(m_kind), QStringLiteral("legal-back"), {},
                                about ? nullptr : fieldHolder);
    QVBoxLayout *column = fillSettingsColumn(m_scroll, QStringLiteral("legal-body"));
    if (about) {
        // The card and the search scroll away above the text.
        m_about = new AboutAppSummary(m_deps.about);
        column->addWidget(m_about);
        column->addWidget(fieldHolder);
    }
    auto *area = new QWidget;
    area->setObjectName(QStringLiteral("legal-document-area"));
    m_area = new QVBoxLayout(area);
    m_area->setContentsMargins(0, 0, 0, 0);
    m_area->setSpacing(8);
    column->addWidget(area);
    column->addStretch(1);
    showDocument();
}

void LegalDocumentScreen::setKind(LegalDocumentKind kind)
{
    if (kind == m_kind)
        return;
    m_kind = kind;
    m_field->setPlaceholderText(legalDocumentSearchHint(kind));
    m_field->clear();
    m_query.clear();
    spawnDetached(load());
}

QList<DocumentBlock> LegalDocumentScreen::shownBlocks() const { return filterDocumentBlocks(m_blocks, m_query); }

QString LegalDocumentScreen::sourceNote() const
{
    return m_source && m_source->fromAssets ? legalText("Копия из приложения. Актуальная редакция доступна на сайте.")
                                            : legalText("Документ загружен с официального сайта Velmina.");
}

QString LegalDocumentScreen::shownText() const
{
    return m_text ? m_text->toPlainText() : QString();
}

QCoro::Task<> LegalDocumentScreen::load()
{
    const int request = ++m_requests;
    m_shown = Shown::loading;
    showDocument();
    QPointer<LegalDocumentScreen> self(this);
    const LegalDocumentKind kind = m_kind;
    auto readCopy = m_deps.readCopy ? m_deps.readCopy : std::function<QCoro::Task<QString>(LegalDocumentKind)>(readResourceCopy);
    std::function<QCoro::Task<QString>()> copy = [readCopy, kind]() { return readCopy(kind); };
    auto parse = m_deps.parse ? m_deps.parse : std::function<QCoro::Task<QList<DocumentBlockMap>>(QString)>(LegalDocumentLoader::parse);
    std::optional<LegalDocumentSource> source;
    QList<DocumentBlock> blocks;
    bool failed = false;
    try {
        if (!m_deps.load)
            throw FormatError(QStringLiteral("No document loader"));
        auto loading = m_deps.load(legalDocumentPath(kind), std::move(copy));
        source = co_await std::move(loading);
        if (!self || request != self->m_requests)
            co_return;
        auto parsing = parse(source->html);
        const QList<DocumentBlockMap> maps = co_await std::move(parsing);
        if (!self || request != self->m_requests)
            co_return;
        blocks = documentBlocksFromMaps(maps);
    } catch (...) {
        failed = true;
    }
    // An answer overtaken by a newer load (a retry, another kind) is dropped.
    if (!self || request != self->m_requests)
        co_return;
    if (failed) {
        self->m_shown = Shown::failed;
    } else {
        self->m_source = source;
        self->m_blocks = std::move(blocks);
        self->m_shown = Shown::blocks;
    }
    self->showDocument();
}

void LegalDocumentScreen::showDocument()
{
    clearLayoutLater(m_area);
    m_note = nullptr;
    m_text = nullptr;
    if (m_shown == Shown::nothingFound || m_shown == Shown::blocks)
        m_shown = shownBlocks().isEmpty() ? Shown::nothingFound : Shown::blocks;
    switch (m_shown) {
    case Shown::loading: {
        auto *state = new VelminaLoadState(QString(), QString(), true);
        state->setObjectName(QStringLiteral("legal-loading"));
        state->setMinimumHeight(320);
        m_area->addWidget(state);
        return;
    }
    case Shown::failed: {
        auto *state = new VelminaLoadState(legalText("Документ не открылся"), legalText("Попробуйте открыть его ещё раз."),
                                           false, [this] { spawnDetached(load()); });
        state->setObjectName(QStringLiteral("legal-failed"));
        // In the page's column the block has only the height it is given.
        state->setMinimumHeight(320);
        m_area->addWidget(state);
        return;
    }
    case Shown::nothingFound: {
        QLabel *none = settingsLabel(legalText("Ничего не найдено"), 15, 500, true, true);
        none->setObjectName(QStringLiteral("legal-nothing-found"));
        none->setAlignment(Qt::AlignCenter);
        none->setContentsMargins(0, 32, 0, 32);
        m_area->addWidget(none);
        return;
    }
    case Shown::blocks:
        break;
    }
    m_note = settingsLabel(sourceNote(), 13, 400, true, true);
    m_note->setObjectName(QStringLiteral("legal-source-note"));
    m_note->setContentsMargins(4, 8, 4, 0);
    m_area->addWidget(m_note);
    QPushButton *site = makeOutlinedButton(legalText("Открыть на сайте"));
    site->setObjectName(QStringLiteral("legal-open-site"));
    site->setCursor(Qt::PointingHandCursor);
    connect(site, &QPushButton::clicked, this, [this] { openOnSite(); });
    m_area->addWidget(site, 0, Qt::AlignLeft);
    auto *text = new PageTextView(QStringLiteral("legal-document-text"));
    m_text = text;
    const QList<DocumentBlock> shown = shownBlocks();
    whenThemed(text, [shown](QWidget *w) { writeBlocks(static_cast<QTextEdit *>(w), shown); });
    writeBlocks(text, shown);
    m_area->addWidget(text);
}

void LegalDocumentScreen::openOnSite()
{
    DesktopUrlLauncher desktop;
    UrlLauncher &launcher = m_deps.launcher ? *m_deps.launcher : desktop;
    const QPointer<LegalDocumentScreen> self(this);
    openLink(LinkContext{.launcher = launcher,
                         .showError =
                             [self](const QString &text) {
                                 OverlayHost *host = self ? OverlayHost::of(self) : nullptr;
                                 if (host)
                                     host->replaceSnack(text);
                             }},
             siteUri(legalDocumentPath(m_kind)));
}

} // namespace velmina
