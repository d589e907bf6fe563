/*
 * Checks three things about tracker failures: the text describeError gives for them, that a rate
 * limit and an API failure are caught apart, and which retry-after headers yield a wait. The first
 * and last run from tables, so a new case is one more row. Everything happens in memory, with no
 * server, clock or event loop.
 */
#include "app/trackers/core/tracker_errors.h"

#include <gtest/gtest.h>

#include <exception>

using namespace zorvan;

TEST(TrackerErrors, TextFormsNameTheServiceStatusAndWait)
{
    // An exception_ptr lets one table hold exceptions of unrelated types. The texts are compared
    // whole, so a change of wording breaks the matching row. In the auth row the 401 shows up
    // once, from the message itself: the status argument adds no second one.
    const struct
    {
        const char *name;
        std::exception_ptr error;
        const char *text;
    } cases[] = {
            {"api", std::make_exception_ptr(TrackerApiException(TrackerService::trakt, 503)),
             "TrackerApiException(trakt, HTTP 503)"},
            {"api with a category",
             std::make_exception_ptr(
                     TrackerApiException(TrackerService::anilist, 200, TrackerApiFailureCategory::graphqlErrors)),
             "TrackerApiException(anilist, HTTP 200, graphqlErrors)"},
            {"rate limit without retry-after",
             std::make_exception_ptr(TrackerRateLimitException(TrackerService::simkl, std::nullopt)),
             "TrackerRateLimitException(simkl, retry-after: null s)"},
            {"rate limit", std::make_exception_ptr(TrackerRateLimitException(TrackerService::mdblist, 30)),
             "TrackerRateLimitException(mdblist, retry-after: 30 s)"},
            {"auth",
             std::make_exception_ptr(TrackerAuthException(TrackerService::anilist,
                                                          QStringLiteral("Session invalidated (401)"), 401, true)),
             "TrackerAuthException(anilist): Session invalidated (401)"},
            {"not configured",
             std::make_exception_ptr(TrackerNotConfiguredException(TrackerService::mal, QStringLiteral("MyAnimeList"))),
             "MyAnimeList is not configured in this build"},
    };
    for (const auto &c : cases) {
        const ErrorDescription description = describeError(c.error);
        EXPECT_EQ(description.text, QLatin1String(c.text)) << c.name;
    }
    // A rate limit is not a kind of API failure: a handler of the one does not catch the other.
    try {
        // The API handler stands first on purpose: handlers are tried in order, so if the rate
        // limit ever came to derive from TrackerApiException, that one would take it and the test
        // would fail.
        throw TrackerRateLimitException(TrackerService::trakt, 5);
    } catch (const TrackerApiException &) {
        ADD_FAILURE() << "a rate limit was caught as an API failure";
    } catch (const TrackerRateLimitException &error) {
        EXPECT_EQ(error.retryAfter(), 5);
    }
}

TEST(TrackerErrors, RetryAfterIsReadOnlyAsWholeSeconds)
{
    // A null QByteArray and an empty one are separate rows because Qt tells them apart, and both
    // must mean that no wait was given. Zero is a real value and stays distinct from nullopt,
    // while spaces around the digits are tolerated.
    const struct
    {
        QByteArray header;
        std::optional<qint64> seconds;
    } cases[] = {{"30", 30},
                 {" 7 ", 7},
                 {"0", 0},
                 {QByteArray(), std::nullopt},
                 {"", std::nullopt},
                 {"1.5", std::nullopt},
                 {"Wed, 21 Oct 2015 07:28:00 GMT", std::nullopt},
                 {"10s", std::nullopt},
                 // Waits no service asks for, which a caller would overflow turning into milliseconds.
                 {"9223372036854775807", std::nullopt},
                 {"-30", std::nullopt}};
    for (const auto &c : cases)
        EXPECT_EQ(TrackerRateLimitException::parseRetryAfter(c.header), c.seconds) << c.header.constData();
}
