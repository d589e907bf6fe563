/*
 * Builds the Seerr errors and their text forms, handing the technical message to the Error base
 * and keeping user text and status beside it. The toString() texts are made from the technical
 * message and never from the localized one.
 */
#include "app/seerr/services/seerr_errors.h"

namespace zorvan {

SeerrUrlException::SeerrUrlException(const QString &message, const QString &localizedMessage)
    : Error(message), m_localizedMessage(localizedMessage)
{}

QString SeerrUrlException::toString() const
{
    return QStringLiteral("SeerrUrlException: ") + message();
}

SeerrAuthException::SeerrAuthException(const QString &message, const QString &localizedMessage,
                                       std::optional<int> statusCode)
    : Error(message), m_localizedMessage(localizedMessage), m_statusCode(statusCode)
{}

QString SeerrAuthException::toString() const
{
    QString text = QStringLiteral("SeerrAuthException: ") + message();
    // The status is added only when known: a message "denied" with 403 ends in "denied (403)",
    // without one in "denied".
    if (m_statusCode)
        text += QStringLiteral(" (%1)").arg(*m_statusCode);
    return text;
}

SeerrReauthUnavailableException::SeerrReauthUnavailableException(const QString &message) : Error(message) {}

QString SeerrReauthUnavailableException::toString() const
{
    return QStringLiteral("SeerrReauthUnavailableException: ") + message();
}

SeerrApiException::SeerrApiException(const QString &message, int statusCode) : Error(message), m_statusCode(statusCode)
{}

QString SeerrApiException::toString() const
{
    // The number is filled in before the message is appended, so a "%1" inside the server's
    // message stays as it is.
    return QStringLiteral("SeerrApiException(%1): ").arg(m_statusCode) + message();
}

} // namespace zorvan
