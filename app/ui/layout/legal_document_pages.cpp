/*
 * Stores the page factory it is given and finds the instance that serves a widget through
 * nearestAttached.
 */
#include "ui/layout/legal_document_pages.h"

#include "theme/attached.h"

#include <QtWidgets/QWidget>

namespace velmina {

LegalDocumentPages::LegalDocumentPages(QWidget *root, Make make)
    : QObject(root)
    , m_make(std::move(make))
{
}

LegalDocumentPages *LegalDocumentPages::of(const QWidget *widget) { return nearestAttached<LegalDocumentPages>(widget); }

} // namespace velmina
