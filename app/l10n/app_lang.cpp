/*
 * Decides whether the interface runs in Russian or English and announces each change of that code.
 * A choice from init or setChoice lands in m_choice; refreshCode turns it into a code, asking
 * resolveSystem when it is "system", and setCode swaps Qt's translator, stores the code and emits
 * codeChanged. The static members all work on the one object behind instance(). Qt's translator
 * and the watch on locale changes both need the application object, so init has its full effect
 * only once that exists.
 */
#include "l10n/app_lang.h"

#include "config/preferences.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QLibraryInfo>
#include <QtCore/QLocale>
#include <QtCore/QTranslator>

#include <memory>

namespace velmina {

namespace {

const QString kPreferenceKey = QStringLiteral("app_language_v1");

// Qt's own texts (dialog buttons, the context menus of text fields) follow
// the language through the translations Debian ships with Qt; Qt's source
// texts are English, so English needs none.
void followWithQtTexts(const QString &code)
{
    static std::unique_ptr<QTranslator> installed;
    static QString installedCode = QStringLiteral("en");
    // Without an application object nothing is recorded, so a later call with the same code still
    // installs the translator.
    if (!QCoreApplication::instance() || installedCode == code)
        return;
    if (installed) {
        QCoreApplication::removeTranslator(installed.get());
        installed.reset();
    }
    // Recorded before loading: if the file can't be loaded, Qt's texts stay English and the same
    // code is not tried again until another one has been set.
    installedCode = code;
    if (code == QLatin1String("en"))
        return;
    auto translator = std::make_unique<QTranslator>();
    if (translator->load(QStringLiteral("qtbase_") + code, QLibraryInfo::path(QLibraryInfo::TranslationsPath))
        && QCoreApplication::installTranslator(translator.get()))
        installed = std::move(translator);
}

bool isValidChoice(const QString &choice)
{
    return choice == QLatin1String("ru") || choice == QLatin1String("en") || choice == QLatin1String("system");
}

// Old language and region codes that systems still report.
QString canonicalLanguage(QString code)
{
    code = code.toLower();
    static const QHash<QString, QString> replaced = {
        {QStringLiteral("iw"), QStringLiteral("he")}, {QStringLiteral("in"), QStringLiteral("id")},
        {QStringLiteral("ji"), QStringLiteral("yi")}, {QStringLiteral("jw"), QStringLiteral("jv")},
        {QStringLiteral("mo"), QStringLiteral("ro")}, {QStringLiteral("tl"), QStringLiteral("fil")},
        {QStringLiteral("no"), QStringLiteral("nb")}};
    return replaced.value(code, code);
}

QString canonicalRegion(QString code)
{
    code = code.toUpper();
    static const QHash<QString, QString> replaced = {
        {QStringLiteral("DD"), QStringLiteral("DE")}, {QStringLiteral("BU"), QStringLiteral("MM")},
        {QStringLiteral("FX"), QStringLiteral("FR")}, {QStringLiteral("TP"), QStringLiteral("TL")},
        {QStringLiteral("YD"), QStringLiteral("YE")}, {QStringLiteral("ZR"), QStringLiteral("CD")}};
    return replaced.value(code, code);
}

// "en-US", "en_US", "uk" → language and region parts.
std::pair<QString, QString> splitLocale(const QString &name)
{
    // Only the first region counts and script parts are passed over: "zh_Hant_TW" gives "zh" and
    // "TW", "es-419" gives "es" and "419", and "uk" gives an empty region.
    QString normalized = name;
    normalized.replace(QLatin1Char('_'), QLatin1Char('-'));
    const QStringList parts = normalized.split(QLatin1Char('-'), Qt::SkipEmptyParts);
    QString language = parts.value(0);
    QString region;
    for (int i = 1; i < parts.size(); ++i) {
        const QString &part = parts[i];
        // Scripts have four letters ("Cyrl"); regions two letters or three digits.
        if (part.size() == 2 || (part.size() == 3 && part[0].isDigit())) {
            region = part;
            break;
        }
    }
    return {canonicalLanguage(language), canonicalRegion(region)};
}

QStringList qtSystemLocales()
{
    return QLocale::system().uiLanguages();
}

} // namespace

AppLang &AppLang::instance()
{
    static AppLang *lang = new AppLang; // lives to the end of the process
    return *lang;
}

QString AppLang::code() { return instance().m_code; }
QString AppLang::choice() { return instance().m_choice; }

QString AppLang::resolveSystem(const QStringList &localeNames)
{
    static const QStringList russianSpeaking = {
        QStringLiteral("ru"), QStringLiteral("be"), QStringLiteral("uk"), QStringLiteral("kk"), QStringLiteral("hy"),
        QStringLiteral("ky"), QStringLiteral("uz"), QStringLiteral("tg"), QStringLiteral("az")};
    // Languages count in any of the first three names, the region only in the first: "en-US",
    // "de-DE", "uk-UA" gives "ru" and "en-RU" alone gives "ru", but "de-DE", "en-RU" gives "en".
    for (int i = 0; i < localeNames.size() && i < 3; ++i) {
        if (russianSpeaking.contains(splitLocale(localeNames[i]).first))
            return QStringLiteral("ru");
    }
    // Must come before first() below, which needs a non-empty list.
    if (localeNames.isEmpty())
        return QStringLiteral("ru");
    if (splitLocale(localeNames.first()).second == QLatin1String("RU"))
        return QStringLiteral("ru");
    return QStringLiteral("en");
}

void AppLang::setCode(const QString &code)
{
    // Runs before the equality test because m_code starts as "ru" while Qt's texts start in
    // English: returning first would leave Qt's texts English when the first resolved code is
    // "ru".
    followWithQtTexts(code);
    if (m_code == code)
        return;
    m_code = code;
    Q_EMIT codeChanged(code);
}

void AppLang::refreshCode()
{
    AppLang &self = instance();
    if (self.m_choice == QLatin1String("system")) {
        const auto provider = self.m_systemLocales ? self.m_systemLocales : qtSystemLocales;
        self.setCode(resolveSystem(provider()));
    } else {
        self.setCode(self.m_choice);
    }
}

void AppLang::init(Preferences *preferences)
{
    AppLang &self = instance();
    refreshCode();
    if (preferences) {
        // A missing or unknown stored value leaves the current choice as it was.
        if (auto stored = preferences->getString(kPreferenceKey); stored && isValidChoice(*stored))
            self.m_choice = *stored;
    }
    refreshCode();
    // The flag is set only when the filter is really installed, so an init without an application
    // object leaves it to a later one.
    if (!self.m_watchingLocale && QCoreApplication::instance()) {
        QCoreApplication::instance()->installEventFilter(&self);
        self.m_watchingLocale = true;
    }
}

bool AppLang::eventFilter(QObject *watched, QEvent *event)
{
    // A filter on the application object sees the events of other objects too, hence the check of
    // the watched one. The event is then passed on, not consumed.
    if (event->type() == QEvent::LocaleChange && watched == QCoreApplication::instance()
        && m_choice == QLatin1String("system"))
        refreshCode();
    return QObject::eventFilter(watched, event);
}

void AppLang::setChoice(const QString &choice, Preferences *preferences)
{
    if (!isValidChoice(choice))
        return;
    // Set before refreshCode, which reads it. Without preferences the choice holds for this
    // process only.
    instance().m_choice = choice;
    if (preferences)
        preferences->setString(kPreferenceKey, choice);
    refreshCode();
}

void AppLang::setSystemLocalesProvider(std::function<QStringList()> provider)
{
    // Takes effect at the next refreshCode; an empty function brings back QLocale's list.
    instance().m_systemLocales = std::move(provider);
}

void AppLang::resetForTest()
{
    AppLang &self = instance();
    self.m_choice = QStringLiteral("system");
    self.m_systemLocales = nullptr;
    self.setCode(QStringLiteral("ru"));
}

} // namespace velmina
