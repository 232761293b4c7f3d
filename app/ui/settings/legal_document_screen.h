#pragma once

// One of the service's four public documents as plain readable text: the
// site's page, or the app's own copy when the site cannot be read, turned
// into typed blocks on a worker and shown with a search over them. The
// "about" document has the about card above it. Nothing of the page is
// rendered as markup: its text is plain, selectable across blocks, and
// carries no links; the site itself opens only through the link opener.

#include "api/legal_document_blocks.h"
#include "services/legal_document_loader.h"
#include "ui/layout/navigator.h"
#include "ui/settings/about_app_summary.h"

#include <QtCore/QPointer>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QScrollArea;
class QTextEdit;
class QVBoxLayout;

namespace velmina {

class SearchField;
class UrlLauncher;

QString legalDocumentTitle(LegalDocumentKind kind);
// The copy among the app's resources.
QString legalDocumentAsset(LegalDocumentKind kind);
QString legalDocumentSearchHint(LegalDocumentKind kind);

// The blocks whose text holds the query (trimmed, lower-cased) as is; an
// empty query keeps them all.
QList<DocumentBlock> filterDocumentBlocks(const QList<DocumentBlock> &blocks, const QString &query);

class LegalDocumentScreen : public NavigatorPage {
    Q_OBJECT
public:
    struct Deps {
        // The site's page or the copy (LegalDocumentLoader::loadWithFallback).
        std::function<QCoro::Task<LegalDocumentSource>(QString path, std::function<QCoro::Task<QString>()> copy)> load;
        // The blocks of a page; LegalDocumentLoader::parse when unset.
        std::function<QCoro::Task<QList<DocumentBlockMap>>(QString html)> parse = {};
        // The copy's text; the resource read afresh when unset.
        std::function<QCoro::Task<QString>(LegalDocumentKind)> readCopy = {};
        UrlLauncher *launcher = nullptr;
        // The about card's own needs.
        AboutAppSummary::Deps about = {};
    };
    LegalDocumentScreen(LegalDocumentKind kind, Deps deps, QWidget *parent = nullptr);

    enum class Shown { loading, failed, nothingFound, blocks };
    Shown shown() const { return m_shown; }
    LegalDocumentKind kind() const { return m_kind; }
    // The blocks of the finished load, and those the search leaves.
    const QList<DocumentBlock> &blocks() const { return m_blocks; }
    QList<DocumentBlock> shownBlocks() const;
    // The source of the newest finished load, if any.
    const std::optional<LegalDocumentSource> &source() const { return m_source; }
    QString sourceNote() const;
    // The document's text as shown (plain).
    QString shownText() const;
    AboutAppSummary *aboutCard() const { return m_about; }
    SearchField *searchField() const { return m_field; }

    // Shows another document: the search is cleared and an older load's
    // answer dropped.
    void setKind(LegalDocumentKind kind);
    QCoro::Task<> load();

private:
    void buildPage();
    void showDocument();
    void openOnSite();

    LegalDocumentKind m_kind;
    Deps m_deps;
    Shown m_shown = Shown::loading;
    QString m_query;
    QList<DocumentBlock> m_blocks;
    std::optional<LegalDocumentSource> m_source;
    int m_requests = 0;
    QScrollArea *m_scroll = nullptr;
    SearchField *m_field = nullptr;
    QPointer<AboutAppSummary> m_about;
    QVBoxLayout *m_area = nullptr;
    QLabel *m_note = nullptr;
    QTextEdit *m_text = nullptr;
};

} // namespace velmina
