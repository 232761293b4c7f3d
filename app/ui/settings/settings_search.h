#pragma once

// "Поиск по настройкам": a fixed catalogue of settings actions, searched by
// what a person types (сменить шрифт, тёмная тема, кэш). The titles and
// keywords are translated when the catalogue is built, so that an English
// interface is searched in English. Nothing here talks to the server.

#include "theme/velmina_icons.h"
#include "ui/layout/navigator.h"
#include "ui/layout/settings_pages_by_kind.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>

class QScrollArea;

namespace velmina {

class SearchField;

struct SettingsAction {
    QString title;
    QString keywords;
    VelminaIcon icon;
    // The page the action opens.
    SettingsPage page;
};

// The catalogue in its fixed order, translated for the current language.
QList<SettingsAction> settingsActionCatalogue();

// Lower case, every "ё" as "е", trimmed.
QString normaliseSettingsText(const QString &text);
// The normalised query split at white space; none for a blank query.
QStringList settingsQueryTokens(const QString &query);
// Whether one token is found in the normalised haystack: as a substring, or
// (for a token longer than 4) as the start of a word by its shortened prefix.
bool settingsTokenMatches(const QString &token, const QString &haystack);
// The entries every token of the query matches, in catalogue order.
QList<SettingsAction> matchingSettingsActions(const QList<SettingsAction> &catalogue, const QString &query);

class SettingsActionSearchScreen : public NavigatorPage {
    Q_OBJECT
public:
    // Builds the page an entry opens; it is pushed over the search.
    using PageBuilder = std::function<QWidget *(SettingsPage)>;
    explicit SettingsActionSearchScreen(PageBuilder build, QWidget *parent = nullptr);

    const QString &query() const { return m_query; }
    const QList<SettingsAction> &shown() const { return m_shown; }
    SearchField *field() const { return m_field; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    void open(const SettingsAction &action);

    PageBuilder m_build;
    QString m_query;
    QList<SettingsAction> m_shown;
    SearchField *m_field = nullptr;
    QScrollArea *m_scroll = nullptr;
};

} // namespace velmina
