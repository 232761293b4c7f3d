#pragma once

// One legal document of the phone sign-up's consents: downloaded from the
// service, accepted only with the digest the capabilities announced, and
// shown as plain paragraphs (the markup is parsed, never rendered). Any
// failure shows one text; going back and opening the document again
// downloads it anew.

#include "ui/layout/navigator.h"
#include "utils/json.h"

#include <QtCore/QPointer>
#include <QtCore/QStringList>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QVBoxLayout;

namespace velmina {

class SignInSession;

class PhoneDocumentScreen : public NavigatorPage {
    Q_OBJECT
public:
    // `document`: {"id", "version", "sha256"} from the capabilities.
    PhoneDocumentScreen(Json document, SignInSession &session, QWidget *parent = nullptr);

    enum class Shown { loading, failed, paragraphs };
    Shown shown() const { return m_shown; }
    QStringList paragraphs() const { return m_paragraphs; }

    // The document's paragraphs; fails for a bad id before any request.
    static QCoro::Task<QStringList> loadParagraphs(SignInSession &session, Json document);

private:
    static QCoro::Task<> load(QPointer<PhoneDocumentScreen> self);
    void showParagraphs(const QStringList &paragraphs);
    void showFailure();

    Json m_document;
    SignInSession &m_session;
    Shown m_shown = Shown::loading;
    QStringList m_paragraphs;
    QVBoxLayout *m_body = nullptr;
    QWidget *m_state = nullptr;
};

} // namespace velmina
