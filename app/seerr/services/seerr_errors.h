#pragma once

#include "app/utils/errors.h"

#include <QString>

#include <optional>

namespace zorvan {

// A server address that is not a usable Seerr instance (unreachable, not
// Seerr, not set up). Text form "SeerrUrlException: <message>".
class SeerrUrlException : public Error
{
public:
    SeerrUrlException(const QString &message, const QString &localizedMessage);
    ZORVAN_ERROR_KIND(SeerrUrlException)
    // The text shown to the user.
    const QString &localizedMessage() const { return m_localizedMessage; }
    QString toString() const override;

private:
    QString m_localizedMessage;
};

// A sign-in that failed or a session the server no longer accepts. Text form
// "SeerrAuthException: <message>", then " (<status>)" when a status is known.
class SeerrAuthException : public Error
{
public:
    SeerrAuthException(const QString &message, const QString &localizedMessage,
                       std::optional<int> statusCode = std::nullopt);
    ZORVAN_ERROR_KIND(SeerrAuthException)
    const QString &localizedMessage() const { return m_localizedMessage; }
    std::optional<int> statusCode() const { return m_statusCode; }
    QString toString() const override;

private:
    QString m_localizedMessage;
    std::optional<int> m_statusCode;
};

// A silent sign-in that cannot even be tried (a Plex session without a Plex
// token). Not a SeerrAuthException: the session stays bound. Text form
// "SeerrReauthUnavailableException: <message>".
class SeerrReauthUnavailableException : public Error
{
public:
    explicit SeerrReauthUnavailableException(const QString &message);
    ZORVAN_ERROR_KIND(SeerrReauthUnavailableException)
    QString toString() const override;
};

// An answer of the API with an unexpected status. Text form
// "SeerrApiException(<status>): <message>".
class SeerrApiException : public Error
{
public:
    SeerrApiException(const QString &message, int statusCode);
    ZORVAN_ERROR_KIND(SeerrApiException)
    int statusCode() const { return m_statusCode; }
    QString toString() const override;

private:
    int m_statusCode;
};

} // namespace zorvan
