#pragma once

// Where the sign-in pages and the menu get a public document's page: the
// root view makes them with what they need (the site, the update check,
// the support chat), so the pages that open them need none of it.

#include "services/legal_document_loader.h"

#include <QtCore/QObject>
#include <functional>

class QWidget;

namespace velmina {

class LegalDocumentPages : public QObject {
    Q_OBJECT
public:
    using Make = std::function<QWidget *(LegalDocumentKind)>;
    LegalDocumentPages(QWidget *root, Make make);

    // The pages of the window that holds the widget, or none.
    static LegalDocumentPages *of(const QWidget *widget);
    QWidget *make(LegalDocumentKind kind) const { return m_make(kind); }

private:
    Make m_make;
};

} // namespace velmina
