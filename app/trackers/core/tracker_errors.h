#pragma once

#include "app/trackers/core/tracker_service.h"
#include "app/utils/errors.h"

#include <QString>

#include <optional>

namespace zorvan {

// A tracker answered with an HTTP status its endpoint does not accept (also
// 200 for a GraphQL answer that carried errors, with a category saying so).
// Text form: "TrackerApiException(<service>, HTTP <status>[, <category>])".
class TrackerApiException : public Error
{
public:
    TrackerApiException(TrackerService service, int statusCode,
                        std::optional<TrackerApiFailureCategory> category = std::nullopt);
    ZORVAN_ERROR_KIND(TrackerApiException)

    TrackerService service() const { return m_service; }
    int statusCode() const { return m_statusCode; }
    std::optional<TrackerApiFailureCategory> category() const { return m_category; }

private:
    TrackerService m_service;
    int m_statusCode;
    std::optional<TrackerApiFailureCategory> m_category;
};

// A tracker answered HTTP 429. `retryAfter` holds the whole seconds of the
// "retry-after" header, none when it is missing or not an integer. Not a kind
// of TrackerApiException. Text form:
// "TrackerRateLimitException(<service>, retry-after: <seconds or null> s)".
class TrackerRateLimitException : public Error
{
public:
    TrackerRateLimitException(TrackerService service, std::optional<qint64> retryAfter);
    ZORVAN_ERROR_KIND(TrackerRateLimitException)

    TrackerService service() const { return m_service; }
    std::optional<qint64> retryAfter() const { return m_retryAfter; }

    // The "retry-after" header's value as whole seconds: none unless it is an
    // integer of seconds a wait can last (up to a hundred years).
    static std::optional<qint64> parseRetryAfter(const QByteArray &header);

private:
    TrackerService m_service;
    std::optional<qint64> m_retryAfter;
};

// A session the tracker rejected or that cannot be used. A permanent one means
// the session must be dropped. Text form: "TrackerAuthException(<service>): <message>".
class TrackerAuthException : public Error
{
public:
    TrackerAuthException(TrackerService service, const QString &message, std::optional<int> statusCode = std::nullopt,
                         bool permanent = false);
    ZORVAN_ERROR_KIND(TrackerAuthException)

    TrackerService service() const { return m_service; }
    std::optional<int> statusCode() const { return m_statusCode; }
    bool permanent() const { return m_permanent; }
    QString toString() const override;

    // The messages of the session checks.
    static QString missingRefreshTokenMessage() { return QStringLiteral("Missing refresh token"); }
    static QString corruptSessionMessage() { return QStringLiteral("Corrupt persisted session"); }

private:
    TrackerService m_service;
    std::optional<int> m_statusCode;
    bool m_permanent;
};

// A sign-in asked of a tracker this build has no deployment settings for
// (client id, secret or sign-in relay): "<Service> is not configured in this
// build", raised before anything is sent.
class TrackerNotConfiguredException : public Error
{
public:
    TrackerNotConfiguredException(TrackerService service, const QString &displayName);
    ZORVAN_ERROR_KIND(TrackerNotConfiguredException)

    TrackerService service() const { return m_service; }

private:
    TrackerService m_service;
};

} // namespace zorvan
