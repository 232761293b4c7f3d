// The business account page: the typed link lines and what they become, the
// five-link limit, the auto-reply's reading of odd answers, and the page
// against the test server: a personal account made a business one by its
// save, the auto-reply card that then appears, and its save with the switch off.

#include "ui/signed_in_window_test.h"

#include "models/user.h"
#include "support/test_support.h"
#include "ui/chat_info/business_account_screen.h"
#include "ui/chat_info/business_auto_reply_card.h"
#include "ui/chat_info/business_profile_values.h"
#include "ui/chat_info/profile_edit_screen.h"
#include "ui/layout/overlay_host.h"

#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>

namespace velmina::testing {
namespace {

TEST(BusinessLinks, TypedLinesBecomeLabelsAndAddresses)
{
    struct Case {
        const char *line;
        const char *label;
        const char *url;
    };
    const Case cases[] = {
        {"• Наш сайт — www.example.com/shop.", "Наш сайт", "https://www.example.com/shop"},
        {"https://example.com/a (Главная страница)", "(Главная страница)", "https://example.com/a"},
        {"Каталог: example.com/catalog", "Каталог", "https://example.com/catalog"},
        {"2) https://example.com/x", "", "https://example.com/x"},
        {"- Telegram | https://t.example.org/velmina", "Telegram", "https://t.example.org/velmina"},
        {"HTTPS://Example.COM:443/Path", "", "https://example.com/Path"},
        {"mailto:shop@example.com", "", ""},
        {"ftp://example.com/price", "", ""},
        {"https://user:secret@example.com/", "", ""},
        {"example.com:8080/path", "", ""},
        {"https:///%D0%9A%D0%B0%D1%82%D0%B0%D0%BB%D0%BE%D0%B3%20%E2%80%94%20https//example.com/c", "Каталог",
         "https://example.com/c"},
        {"https:///%D0%9A%ZZ — https//example.com/c", "", ""},
        {"   ", "", ""},
    };
    for (const Case &c : cases) {
        const QList<BusinessLink> links = parseBusinessLinkLines(QString::fromUtf8(c.line));
        if (*c.url == 0) {
            EXPECT_TRUE(links.isEmpty()) << c.line << " gave " << (links.isEmpty() ? "" : links[0].url.toStdString());
            continue;
        }
        ASSERT_EQ(links.size(), 1) << c.line;
        EXPECT_EQ(links[0].label, QString::fromUtf8(c.label)) << c.line;
        EXPECT_EQ(links[0].url, QString::fromUtf8(c.url)) << c.line;
    }
}

TEST(BusinessLinks, StoredLinksShowAsLinesAndLoseWhatDoesNotNormalise)
{
    const Json stored = Json::array({Json{{"url", "Сайт — https://example.com"}, {"label", ""}}, "not an object",
                                     Json{{"url", "ftp://example.com/price"}, {"label", "Прайс"}},
                                     Json{{"url", "https://example.com/b"}, {"label", "Отзывы"}}});
    EXPECT_EQ(businessLinksText(stored), QStringLiteral("Сайт — https://example.com\nОтзывы — https://example.com/b"));
    EXPECT_EQ(businessLinksText(Json{{"url", "x"}}), QString());
}

TEST(BusinessForm, LinkLimitsCountBothFieldsAndBlankLinesNot)
{
    BusinessForm form;
    form.companyName = QStringLiteral("Ок");
    form.socialLinks = QStringLiteral("a.example.com\nb.example.com\n\nc.example.com");
    form.additionalLinks = QStringLiteral("d.example.com\ne.example.com");
    EXPECT_EQ(businessFormProblem(form), std::nullopt);
    form.additionalLinks += QStringLiteral("\nf.example.com");
    EXPECT_EQ(businessFormProblem(form), QStringLiteral("Можно добавить максимум 5 ссылок"));
    form.additionalLinks = QStringLiteral("d.example.com\ne.example.com\nftp://dead.example.com");
    EXPECT_EQ(businessFormProblem(form), QStringLiteral("Проверьте ссылки: укажите адрес сайта или https://ссылку"));
    form.additionalLinks.clear();
    form.companyName = QStringLiteral(" О ");
    EXPECT_EQ(businessFormProblem(form), QStringLiteral("Укажите название компании"));
}

TEST(BusinessForm, PayloadKeepsItsOrderTrimsAndSplitsCategories)
{
    BusinessForm form;
    applyBusinessProfile(form, Json{{"companyName", "  Студия "}, {"logo", " /media/logo.jpg"}, {"workingHours", Json::array()}});
    EXPECT_EQ(form.timezone, QStringLiteral("Europe/Moscow"));
    form.serviceCategories = QStringLiteral(" дизайн , ,печать,  ");
    const Json payload = businessPayload(form);
    std::vector<std::string> keys;
    for (const auto &[key, value] : payload.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"enabled", "companyName", "logo", "shortDescription", "description", "category",
                                              "serviceCategories", "address", "website", "phone", "secondaryPhone", "email",
                                              "workingHours", "timezone", "socialLinks", "additionalLinks", "city", "region",
                                              "services", "additionalInfo"}));
    EXPECT_EQ(payload["companyName"], "Студия");
    EXPECT_EQ(payload["logo"], " /media/logo.jpg");
    EXPECT_EQ(payload["serviceCategories"], Json::array({"дизайн", "печать"}));
    // An empty list keeps the default week, and that is what is saved.
    ASSERT_EQ(payload["workingHours"].size(), 7u);
    EXPECT_EQ(payload["workingHours"][5]["closed"], true);
    EXPECT_EQ(payload["workingHours"][0]["open"], "09:00");
    // A loaded day without "open" starts the picker at nine.
    EXPECT_EQ(businessPickerStart(Json{{"close", "18:00"}}, "open"), QTime(9, 0));
    EXPECT_EQ(businessPickerStart(Json{{"open", "27:75"}}, "open"), QTime(23, 59));
}

TEST(BusinessAutoReply, OddAnswersReadAsTheDefaults)
{
    struct Case {
        Json answer;
        const char *mode;
        int pause;
    };
    const Case cases[] = {
        {Json{{"available", true}, {"pauseHours", 48}}, "closed", 12},
        {Json{{"available", true}, {"pauseHours", "6"}}, "closed", 12},
        {Json{{"available", true}, {"pauseHours", "24"}}, "closed", 12},
        {Json{{"available", true}, {"mode", "night"}, {"pauseHours", 168}}, "closed", 168},
        {Json{{"available", true}, {"mode", "away"}, {"pauseHours", 1}}, "away", 1},
    };
    for (const Case &c : cases) {
        BusinessAutoReply settings;
        settings.mode = QStringLiteral("always");
        settings.pauseHours = 24;
        applyBusinessAutoReply(settings, c.answer);
        EXPECT_EQ(settings.mode, QString::fromLatin1(c.mode)) << c.answer.dump();
        EXPECT_EQ(settings.pauseHours, c.pause) << c.answer.dump();
    }
    BusinessAutoReply kept;
    kept.text = QStringLiteral("x");
    applyBusinessAutoReply(kept, Json::array());
    EXPECT_EQ(kept.text, QStringLiteral("x"));
    const Json body = businessAutoReplyBody(BusinessAutoReply{.enabled = false, .text = QStringLiteral("  "), .pauseHours = 12});
    EXPECT_EQ(body.dump(), R"({"enabled":false,"text":"","mode":"closed","pauseHours":12})");
}

class BusinessAccountTest : public SignedInWindowTest {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(TestServer::instance().ensureStarted());
        makeOnServer();
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
        signIn(kAnna, tokensFor(kAnna));
        makeWindow();
        overlays = new OverlayHost(&root, clock);
    }
    BusinessAccountScreen *open(QSize size = {400, 900})
    {
        screen = new BusinessAccountScreen({.state = *state});
        showPage(screen, size);
        EXPECT_TRUE(processEventsUntil([&] { return !screen->loading(); })) << "the profile never arrived";
        settle();
        return screen;
    }
    template <typename T = QWidget>
    T *part(const QString &name)
    {
        return screen ? screen->findChild<T *>(name) : nullptr;
    }
    void click(QWidget *widget)
    {
        ASSERT_NE(widget, nullptr);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        settle();
    }
    void makeBusiness(Json extra = Json::object())
    {
        Json body{{"userId", kAnna.toStdString()}, {"business", true}};
        body.update(extra);
        control.post(QStringLiteral("/__test/business"), body);
    }
    BusinessAutoReplyCard *card()
    {
        BusinessAutoReplyCard *found = screen ? screen->autoReplyCard() : nullptr;
        return found && !found->loading() ? found : nullptr;
    }

    OverlayHost *overlays = nullptr;
    QPointer<BusinessAccountScreen> screen;
};

TEST_F(BusinessAccountTest, APersonalAccountsSaveMakesItABusinessWithTheAutoReplyCard)
{
    open();
    auto *save = part<QAbstractButton>(QStringLiteral("business-save"));
    ASSERT_TRUE(save);
    EXPECT_EQ(save->text(), QStringLiteral("Создать бизнес-аккаунт"));
    EXPECT_FALSE(screen->autoReplyCard());
    part<QLineEdit>(QStringLiteral("business-company-edit"))->setText(QStringLiteral("  Студия Велмина "));
    part<QPlainTextEdit>(QStringLiteral("business-social-links"))->setPlainText(QStringLiteral("Сайт — www.velmina.test."));
    click(part(QStringLiteral("business-save")));
    ASSERT_TRUE(processEventsUntil([&] { return screen->isBusiness() && !screen->saving(); }));
    ASSERT_TRUE(processEventsUntil([&] {
        auto *b = part<QAbstractButton>(QStringLiteral("business-save"));
        return b && b->text() == QStringLiteral("Сохранить изменения");
    }));
    const std::vector<Json> saved = bodiesOf(QStringLiteral("PUT /api/business-profile"));
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]["companyName"], "Студия Велмина");
    EXPECT_EQ(saved[0]["socialLinks"], Json::array({Json{{"label", "Сайт"}, {"url", "https://www.velmina.test"}}}));
    ASSERT_TRUE(state->currentUser());
    EXPECT_TRUE(state->currentUser()->isBusiness());
    // The card appears for the business account in the form, and goes with the preview.
    ASSERT_TRUE(processEventsUntil([&] { return card() != nullptr; }));
    click(part(QStringLiteral("business-preview-toggle")));
    EXPECT_FALSE(screen->autoReplyCard());
    ASSERT_TRUE(processEventsUntil([&] { return part<QLabel>(QStringLiteral("business-preview-name")) != nullptr; }));
    EXPECT_EQ(part<QLabel>(QStringLiteral("business-preview-name"))->text(), QStringLiteral("Студия Велмина"));
}

TEST_F(BusinessAccountTest, ARefusedFormSendsNothing)
{
    open();
    part<QLineEdit>(QStringLiteral("business-company-edit"))->setText(QStringLiteral("Студия"));
    part<QPlainTextEdit>(QStringLiteral("business-additional-links"))->setPlainText(QStringLiteral("Почта — mailto:a@b.c"));
    click(part(QStringLiteral("business-save")));
    settle();
    EXPECT_TRUE(bodiesOf(QStringLiteral("PUT /api/business-profile")).empty());
    EXPECT_FALSE(screen->isBusiness());
}

TEST_F(BusinessAccountTest, TheAutoReplyReadsOddAnswersAndSavesOffWithAnEmptyText)
{
    makeBusiness({{"autoReplyAnswer", Json{{"available", true}, {"enabled", true}, {"text", "Привет"}, {"mode", "night"},
                                            {"pauseHours", "6"}}}});
    open();
    ASSERT_TRUE(processEventsUntil([&] { return card() != nullptr; }));
    settle();
    auto *chip = card()->findChild<QAbstractButton *>(QStringLiteral("auto-reply-pause-12"));
    ASSERT_TRUE(chip);
    EXPECT_TRUE(chip->isChecked());
    EXPECT_TRUE(card()->findChild<QAbstractButton *>(QStringLiteral("auto-reply-mode-closed"))->isChecked());
    EXPECT_TRUE(card()->findChild<QLabel *>(QStringLiteral("auto-reply-hours-note")));
    card()->findChild<QPlainTextEdit *>(QStringLiteral("auto-reply-text"))->clear();
    // On with an empty text is refused; off saves it empty.
    click(card()->findChild<QWidget *>(QStringLiteral("auto-reply-save")));
    EXPECT_EQ(card()->errorText(), QStringLiteral("Напишите текст автоответа"));
    EXPECT_TRUE(bodiesOf(QStringLiteral("PUT /api/business-auto-reply")).empty());
    click(card()->findChild<QWidget *>(QStringLiteral("auto-reply-switch")));
    click(card()->findChild<QWidget *>(QStringLiteral("auto-reply-save")));
    ASSERT_TRUE(processEventsUntil([&] { return card()->savedLabel().has_value(); }));
    const std::vector<Json> puts = bodiesOf(QStringLiteral("PUT /api/business-auto-reply"));
    ASSERT_EQ(puts.size(), 1u);
    EXPECT_EQ(puts[0].dump(), R"({"enabled":false,"text":"","mode":"closed","pauseHours":12})");
}

TEST_F(BusinessAccountTest, TheWeekShowsDaysOffAndAPickedTimeIsStored)
{
    makeBusiness({{"profile", Json{{"companyName", "Студия"},
                                   {"workingHours", Json::array({Json{{"day", "Пн"}, {"close", "18:00"}},
                                                                 Json{{"day", "Сб"}, {"closed", true}}, "not a day",
                                                                 Json{{"day", "Вс"}, {"open", "10:00"}, {"close", "16:00"}, {"note", "x"}}})}}}});
    std::vector<QTime> asked;
    screen = new BusinessAccountScreen({.state = *state, .pickTime = [&asked](QWidget *, QTime start) -> QCoro::Task<std::optional<QTime>> {
        asked.push_back(start);
        co_return QTime(7, 5);
    }});
    showPage(screen, {400, 900});
    ASSERT_TRUE(processEventsUntil([&] { return !screen->loading(); }));
    settle();
    ASSERT_EQ(screen->form().workingHours.size(), 3u);
    auto *open = part<QAbstractButton>(QStringLiteral("business-day-0-open"));
    ASSERT_TRUE(open);
    EXPECT_EQ(open->text(), QStringLiteral("С --:--"));
    EXPECT_FALSE(part(QStringLiteral("business-day-1-open")));
    click(open);
    ASSERT_TRUE(processEventsUntil([&] { return part<QAbstractButton>(QStringLiteral("business-day-0-open"))
                                                && part<QAbstractButton>(QStringLiteral("business-day-0-open"))->text()
                                                       == QStringLiteral("С 07:05"); }));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], QTime(9, 0));
    // The save sends the three days with every key they brought.
    click(part(QStringLiteral("business-save")));
    ASSERT_TRUE(processEventsUntil([&] { return !bodiesOf(QStringLiteral("PUT /api/business-profile")).empty(); }));
    const Json days = bodiesOf(QStringLiteral("PUT /api/business-profile"))[0]["workingHours"];
    ASSERT_EQ(days.size(), 3u);
    EXPECT_EQ(days[0]["open"], "07:05");
    EXPECT_EQ(days[2]["note"], "x");
}

TEST_F(BusinessAccountTest, Screenshots)
{
    makeBusiness({{"profile", Json{{"companyName", "Цветочная лавка"}, {"category", "Цветы"},
                                   {"shortDescription", "Букеты к любому празднику"}, {"city", "Казань"},
                                   {"address", "ул. Баумана, 12"}, {"phone", "+7 843 555-01-02"},
                                   {"socialLinks", Json::array({Json{{"label", "Каталог"}, {"url", "https://flowers.example/c"}}})},
                                   {"services", "Букеты, доставка"}}},
                  {"autoReplyAvailable", true}});
    open({400, 1400});
    ASSERT_TRUE(processEventsUntil([&] { return card() != nullptr; }));
    for (const char *mode : {"form", "preview"}) {
        for (const auto &[width, dark] : {std::pair{400, false}, std::pair{1200, false}, std::pair{400, true}, std::pair{1200, true}}) {
            theme->setThemeKey(dark ? QStringLiteral("dark") : QStringLiteral("light"));
            resize({width, 1400});
            settle();
            saveScreenshot(&root, QStringLiteral("business_%1_%2_%3")
                                      .arg(QString::fromLatin1(mode))
                                      .arg(width)
                                      .arg(dark ? QStringLiteral("dark") : QStringLiteral("light")));
        }
        if (std::string_view(mode) == "form")
            click(part(QStringLiteral("business-preview-toggle")));
    }
}

} // namespace
} // namespace velmina::testing
