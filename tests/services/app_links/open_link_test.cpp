// The one way a link from outside the app is opened: which schemes reach the
// system, in which modes, and what stays in the app.

#include "config/site_hosts.h"
#include "support/test_values.h"
#include "l10n/app_lang.h"
#include "services/open_link.h"

#include <QtCore/QStringList>
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

using namespace velmina;

namespace {

using velmina::testing::q;
// Built from siteWebHost(), so the cases follow whatever host that returns.
QString site(const char *rest) { return QStringLiteral("https://") + siteWebHost() + q(rest); }

// Records what would be handed to the system; succeeds for the modes listed.
class RecordingLauncher final : public UrlLauncher {
public:
    bool launch(const QUrl &url, LaunchMode mode) override
    {
        calls.push_back({url, mode});
        // The call is recorded before this answer, so refused attempts are listed too.
        return std::find(accepting.begin(), accepting.end(), mode) != accepting.end();
    }
    // Empty at first, so each launch fails until a test adds modes.
    std::vector<LaunchMode> accepting;
    std::vector<std::pair<QUrl, LaunchMode>> calls;
};

class OpenLink : public ::testing::Test {
protected:
    // The language choice outlives a test, and other tests here compare the Russian error text.
    void TearDown() override { AppLang::resetForTest(); }

    std::vector<LaunchMode> modesTried() const
    {
        std::vector<LaunchMode> modes;
        for (const auto &[url, mode] : launcher.calls)
            modes.push_back(mode);
        return modes;
    }

    RecordingLauncher launcher;
    std::vector<QUrl> inApp;
    QStringList errors;
    // Its callbacks write to the lists above and it uses the launcher, so it is declared after
    // them. resolve is left empty, which openLink accepts.
    LinkContext context{.launcher = launcher,
                        .resolve = {},
                        .openInApp = [this](const QUrl &url) { inApp.push_back(url); return true; },
                        .showError = [this](const QString &text) { errors << text; }};
};

// The launcher accepts nothing here, so openLink runs through its whole list of modes and the
// record shows their order. The site's own pages have no second mode to fall back on; mail and
// telephone links skip the in-app browser.
TEST_F(OpenLink, LaunchModesBySchemeAndHost)
{
    using M = LaunchMode;
    struct Case {
        QString link;
        std::vector<M> modes;
    } cases[] = {
        {site("/about"), {M::inAppBrowserView}},
        {QStringLiteral("http://www.") + siteWebHost() + q("/x"), {M::inAppBrowserView}},
        {q("https://example.com/a"), {M::inAppBrowserView, M::externalApplication, M::platformDefault}},
        {q("mailto:ann@example.com"), {M::externalApplication, M::platformDefault}},
        {q("tel:+79990000000"), {M::externalApplication, M::platformDefault}},
    };
    for (const auto &c : cases) {
        launcher.calls.clear();
        errors.clear();
        EXPECT_FALSE(openLink(context, QUrl(c.link))) << c.link.toStdString();
        EXPECT_EQ(modesTried(), c.modes) << c.link.toStdString();
        // One message for the whole link, even after three failed modes.
        EXPECT_EQ(errors, QStringList({q("Не удалось открыть ссылку")}));
    }
}

TEST_F(OpenLink, FirstModeThatWorksWins)
{
    launcher.accepting = {LaunchMode::externalApplication};
    EXPECT_TRUE(openLink(context, QUrl(q("https://example.com/a"))));
    // platformDefault is missing because the second mode already worked.
    EXPECT_EQ(modesTried(), (std::vector{LaunchMode::inAppBrowserView, LaunchMode::externalApplication}));
    EXPECT_TRUE(errors.isEmpty());
}

// Links from messages must never start a local program or open a local
// file: only web, mail and telephone links reach the system.
TEST_F(OpenLink, OtherSchemesAreRefused)
{
    // Every mode would succeed, so an empty call list shows that the links were refused before the
    // launcher was asked.
    launcher.accepting = {LaunchMode::inAppBrowserView, LaunchMode::externalApplication, LaunchMode::platformDefault};
    AppLang::setChoice(QStringLiteral("en"), nullptr);
    // The scheme check must ignore case, as FILE: shows. In the last link QUrl takes the drive
    // letter for a scheme.
    for (const char *link : {"file:///C:/Windows/System32/calc.exe", "FILE:///etc/passwd", "file://server/share/x.exe",
                             "ms-settings:privacy", "javascript:alert(1)", "steam://run/1", "smb://host/share",
                             "C:/Windows/notepad.exe"}) {
        errors.clear();
        EXPECT_FALSE(openLink(context, QUrl(q(link)))) << link;
        EXPECT_EQ(errors, QStringList({q("Couldn't open the link")})) << link;
    }
    EXPECT_TRUE(launcher.calls.empty());
    // The desktop launcher refuses these schemes by itself as well, so the rule holds for callers
    // that do not come through openLink.
    DesktopUrlLauncher desktop;
    EXPECT_FALSE(desktop.launch(QUrl(q("file:///etc/passwd")), LaunchMode::platformDefault));
    EXPECT_FALSE(desktop.launch(QUrl(q("ms-settings:privacy")), LaunchMode::externalApplication));
}

TEST_F(OpenLink, AppLinksStayInTheApp)
{
    EXPECT_TRUE(openLink(context, QUrl(q("velmina://profile/anna"))));
    ASSERT_EQ(inApp.size(), 1u);
    EXPECT_EQ(inApp[0], QUrl(q("velmina://profile/anna")));
    EXPECT_TRUE(launcher.calls.empty());

    // A false from the app counts as a failed opening, and the caller's own text then replaces the
    // standard one.
    context.openInApp = [](const QUrl &) { return false; };
    EXPECT_FALSE(openLink(context, QUrl(q("velmina://nowhere")), q("Свой текст")));
    EXPECT_EQ(errors, QStringList({q("Свой текст")}));
}

TEST_F(OpenLink, LinksAreMadeAbsoluteFirst)
{
    launcher.accepting = {LaunchMode::inAppBrowserView};
    QStringList asked;
    // Gets the link as text. The URL it returns is the one launched; no value makes openLink fail
    // with one error.
    context.resolve = [&](const QString &text) -> std::optional<QUrl> {
        asked << text;
        if (text == QLatin1String("example.com"))
            return QUrl(q("https://example.com"));
        return std::nullopt;
    };
    EXPECT_TRUE(openLink(context, QUrl(q("example.com"))));
    EXPECT_EQ(launcher.calls.at(0).first, QUrl(q("https://example.com")));
    EXPECT_FALSE(openLink(context, QUrl(q("unparseable"))));
    // Each link was resolved exactly once, in the order of the calls.
    EXPECT_EQ(asked, QStringList({q("example.com"), q("unparseable")}));
    EXPECT_EQ(errors.size(), 1);
}

} // namespace
