/*
 * Checks how switching to a Plex Home user deals with PINs, using a real PlexAuthService that
 * talks to a fake account server. A scripted prompt plays the person at the screen: it hands out
 * prepared answers and notes the error text shown with each question. The table of cases compares
 * the outcome, the questions and the number of switch requests. The remaining tests cover what a
 * failed switch leaves in the log, and which error bodies count as a wrong PIN and so lead to
 * another question.
 */
#include "app/services/plex/plex_home_switch.h"

#include "app/exceptions/media_server_exceptions.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/services/plex/plex_auth_service.h"
#include "app/utils/http/managed_http_client.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/logging/log_redaction_manager.h"
#include "tests/support/coro.h"
#include "tests/support/fake_plex_account_server.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

using test::FakePlexAccountServer;

// The log test also searches for this text, so it has to be distinctive enough not to turn up by
// chance.
const QString kHomeAccountToken = QStringLiteral("account-token");
const QString kIncorrectPinText = QStringLiteral("Incorrect PIN. Please try again.");

// Members are destroyed in reverse order, so the service goes before the server and the
// translations it was built with.
struct PlexHomeSwitchTest : ::testing::Test
{
    i18n::LocaleSettings locale;
    FakePlexAccountServer account;
    std::unique_ptr<PlexAuthService> service;

    PlexHomeSwitchTest()
    {
        account.addAccount(
                kHomeAccountToken,
                {{.uuid = QStringLiteral("kid"), .title = QStringLiteral("Kid")},
                 {.uuid = QStringLiteral("mum"), .title = QStringLiteral("Mum"), .pin = QStringLiteral("4321")}});
        const PlexAuthService::Identity identity{.clientIdentifier = QStringLiteral("client-1"),
                                                 .version = QStringLiteral("1.0"),
                                                 .platformVersion = QStringLiteral("11"),
                                                 .platform = QStringLiteral("Linux")};
        service = std::make_unique<PlexAuthService>(
                identity, locale.currentTranslations(),
                PlexAuthServiceOptions{.hosts = account.hosts(),
                                       .client = createPlatformClient(nullptr, account.clientSslConfiguration())});
    }
    ~PlexHomeSwitchTest() override { service->dispose(); }
};

// A prompt that answers from a script and records the error text of each question.
struct ScriptedPrompt
{
    // An entry without a value stands for a dismissed question.
    QList<std::optional<QString>> answers;
    QList<std::optional<QString>> asked;

    PlexPinPrompt prompt()
    {
        // The callback keeps a pointer to this object, so the ScriptedPrompt must outlive the
        // switch that uses it.
        return [this](std::optional<QString> errorMessage) -> QCoro::Task<std::optional<QString>> {
            asked << errorMessage;
            // Once the script is used up, further questions count as dismissed. An unexpected
            // question thus ends the switch instead of repeating it, and still shows in asked.
            co_return answers.isEmpty() ? std::nullopt : answers.takeFirst();
        };
    }
};

TEST_F(PlexHomeSwitchTest, PinQuestionsAndOutcomes)
{
    struct Case
    {
        const char *name;
        QString uuid;
        // With true, the PIN is asked for before the first request. With false, the switch is
        // first tried without one.
        bool requirePin;
        QList<std::optional<QString>> answers;
        PlexHomeSwitchStatus status;
        // An empty list means that no question was asked, while an entry without a value is a
        // question shown without an error.
        QList<std::optional<QString>> asked; // the error text of each question
        int switches;
    };
    // For the wrong PIN, the first question has no error, 0000 is refused, the second question
    // shows the error and 4321 passes: two questions, two requests. When the account API demands
    // the PIN, the first request goes out without one, so the single question already carries the
    // error text, and the second request succeeds. Dismissing the very first question sends no
    // request at all.
    const Case cases[] = {
            {"unprotected user without a question",
             QStringLiteral("kid"),
             false,
             {},
             PlexHomeSwitchStatus::success,
             {},
             1},
            {"PIN asked first",
             QStringLiteral("mum"),
             true,
             {QStringLiteral("4321")},
             PlexHomeSwitchStatus::success,
             {std::nullopt},
             1},
            {"wrong PIN, then the right one",
             QStringLiteral("mum"),
             true,
             {QStringLiteral("0000"), QStringLiteral("4321")},
             PlexHomeSwitchStatus::success,
             {std::nullopt, kIncorrectPinText},
             2},
            {"PIN demanded by the account API",
             QStringLiteral("mum"),
             false,
             {QStringLiteral("4321")},
             PlexHomeSwitchStatus::success,
             {kIncorrectPinText},
             2},
            {"demanded PIN dismissed",
             QStringLiteral("mum"),
             false,
             {std::nullopt},
             PlexHomeSwitchStatus::cancelled,
             {kIncorrectPinText},
             1},
            {"first question dismissed",
             QStringLiteral("mum"),
             true,
             {std::nullopt},
             PlexHomeSwitchStatus::cancelled,
             {std::nullopt},
             0},
            {"unknown user", QStringLiteral("ghost"), false, {}, PlexHomeSwitchStatus::failed, {}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fake server, so without this the request counts would add up from
        // case to case.
        account.http().clearRequests();
        ScriptedPrompt prompt{.answers = c.answers};
        const PlexHomeSwitchResult result =
                test::runTask(switchPlexHomeUserWithPin(kHomeAccountToken, *service, c.uuid, QStringLiteral("Someone"),
                                                        prompt.prompt(), c.requirePin, locale.currentTranslations()));
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.token.has_value(), c.status == PlexHomeSwitchStatus::success);
        if (result.token) {
            // The result has to be the token minted by the latest switch, not the account token
            // that was passed in.
            EXPECT_EQ(*result.token, account.mintedTokens().last());
        }
        EXPECT_EQ(prompt.asked, c.asked);
        EXPECT_EQ(account.switchRequests().size(), c.switches);
    }
}

TEST_F(PlexHomeSwitchTest, FailuresAreLoggedWithoutThePinOrTokens)
{
    setLoggerLevel(true);
    MemoryLogOutput::clearLogs();
    const QString path = QStringLiteral("/api/v2/home/users/mum/switch");
    // An answer without a usable token, then an account token the API refuses.
    account.http().enqueue("POST", path, test::ScriptedResponse::json(R"({"authToken":""})"));
    // One answer for each of the two calls. Both ask up front because the PIN is required.
    ScriptedPrompt prompt{.answers = {QStringLiteral("4321"), QStringLiteral("4321")}};
    EXPECT_EQ(test::runTask(switchPlexHomeUserWithPin(kHomeAccountToken, *service, QStringLiteral("mum"),
                                                      QStringLiteral("Mum"), prompt.prompt(), true,
                                                      locale.currentTranslations()))
                      .status,
              PlexHomeSwitchStatus::failed);
    // From now on the account token itself is refused, so the same PIN fails for a reason that has
    // nothing to do with the PIN.
    account.rejectToken(kHomeAccountToken, 403);
    EXPECT_EQ(test::runTask(switchPlexHomeUserWithPin(kHomeAccountToken, *service, QStringLiteral("mum"),
                                                      QStringLiteral("Mum"), prompt.prompt(), true,
                                                      locale.currentTranslations()))
                      .status,
              PlexHomeSwitchStatus::failed);
    // A 403 without the PIN code is no reason to ask again.
    EXPECT_EQ(prompt.asked.size(), 2);
    ASSERT_EQ(account.switchRequests().size(), 2);
    // The PIN travels in the query of the address, which is why the logged addresses matter below.
    EXPECT_EQ(account.switchRequests().last().query.queryItemValue(QStringLiteral("pin")), QStringLiteral("4321"));

    QStringList failures;
    QString everything;
    for (const LogEntry &entry : MemoryLogOutput::getLogs()) {
        // Collects messages and error texts of all entries, so the searches for the PIN and the
        // token cover the whole log and not just the failure lines.
        everything += entry.message + entry.error.value_or(QString()) + QLatin1Char('\n');
        if (entry.message == QStringLiteral("switchPlexHomeUserWithPin failed for Mum"))
            failures << entry.error.value_or(QString());
    }
    ASSERT_EQ(failures.size(), 2) << everything.toStdString();
    EXPECT_TRUE(failures.contains(QStringLiteral("Plex /switch response has no usable authToken")))
            << failures.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(everything.contains(QStringLiteral("4321"))) << everything.toStdString();
    EXPECT_FALSE(everything.contains(kHomeAccountToken)) << everything.toStdString();
    // Whatever logs the switch address has its PIN masked.
    const QString address = QString::fromUtf8(account.switchRequests().last().target);
    // Makes sure that the unmasked address does contain the PIN. Without this, the redaction check
    // could pass with nothing to mask.
    ASSERT_TRUE(address.contains(QStringLiteral("pin=4321")));
    EXPECT_FALSE(LogRedactionManager::redact(address).contains(QStringLiteral("4321")))
            << LogRedactionManager::redact(address).toStdString();
}

TEST(PlexInvalidPin, OnlyErrorCode1041OfTheFirstEntryCounts)
{
    // The code has to be a number, has to sit in the first entry, and that entry has to be in a
    // list under "errors". For example, "1041" as a string is not accepted, nor is 1041 behind
    // 1029.
    const struct
    {
        QByteArray body;
        bool invalidPin;
    } cases[] = {
            {R"({"errors":[{"code":1041,"message":"Invalid PIN"}]})", true},
            {R"({"errors":[{"code":"1041"}]})", false},
            {R"({"errors":[{"code":1029},{"code":1041}]})", false},
            {R"({"errors":[]})", false},
            {R"({"errors":{"code":1041}})", false},
            {R"([{"code":1041}])", false},
    };
    for (const auto &c : cases) {
        const MediaServerHttpException error(MediaServerHttpErrorType::unknown, QStringLiteral("HTTP 403"), 403,
                                             ResponseData(DecodedJson::parse(c.body)));
        EXPECT_EQ(isInvalidPlexPin(error), c.invalidPin) << c.body.constData();
    }
    // An error without any response data is not taken for a wrong PIN either.
    EXPECT_FALSE(isInvalidPlexPin(
            MediaServerHttpException(MediaServerHttpErrorType::unknown, QStringLiteral("HTTP 403"), 403)));
}

} // namespace
} // namespace zorvan
