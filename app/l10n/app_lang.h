#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>

namespace velmina {

class Preferences;

// The interface language. The choice ("ru", "en" or "system") is stored in
// "app_language_v1"; the active code is "ru" or "en". Process-wide because
// l10n::tr reads it from anywhere.
class AppLang : public QObject {
    Q_OBJECT
public:
    static AppLang &instance();

    static QString code();
    static QString choice();

    // Sets the code from the system at once, then applies the stored choice
    // and follows the system's locale changes while the choice is "system".
    static void init(Preferences *preferences);
    static void refreshCode();
    static void setChoice(const QString &choice, Preferences *preferences);

    // The rule for "system": one of the first three locales in a language of
    // the region, or a first locale in Russia, or no locale at all gives "ru".
    static QString resolveSystem(const QStringList &localeNames);

    // Tests inject the system's locales; the default reads QLocale.
    static void setSystemLocalesProvider(std::function<QStringList()> provider);
    static void resetForTest();

Q_SIGNALS:
    void codeChanged(const QString &code);

private:
    AppLang() = default;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void setCode(const QString &code);

    QString m_code = QStringLiteral("ru");
    QString m_choice = QStringLiteral("system");
    bool m_watchingLocale = false;
    std::function<QStringList()> m_systemLocales;
};

} // namespace velmina
