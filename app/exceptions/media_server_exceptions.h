#pragma once

#include "app/utils/enum_traits.h"
#include "app/utils/errors.h"
#include "app/utils/json/decoded_json.h"

#include <QString>
#include <QUrl>

#include <exception>
#include <optional>

namespace zorvan {

// The base of every media-server error: a message for logs and developers and
// an optional translated text for display.
class MediaServerException : public Error
{
public:
    explicit MediaServerException(const QString &message, std::optional<QString> userMessage = std::nullopt)
        : Error(message), m_userMessage(std::move(userMessage))
    {}
    ZORVAN_ERROR_KIND(MediaServerException)
    const std::optional<QString> &userMessage() const { return m_userMessage; }
    QString toString() const override { return QStringLiteral("MediaServerException: ") + message(); }

private:
    std::optional<QString> m_userMessage;
};

// connectionTimeout, receiveTimeout and connectionError mean the server is
// unreachable; cancelled means the caller aborted.
ZORVAN_ENUM(MediaServerHttpErrorType, connectionTimeout, receiveTimeout, connectionError, cancelled, unknown)

// Whether an error of this type means the server could not be reached.
inline bool meansUnreachable(MediaServerHttpErrorType type)
{
    return type == MediaServerHttpErrorType::connectionTimeout || type == MediaServerHttpErrorType::receiveTimeout
            || type == MediaServerHttpErrorType::connectionError;
}

// The transport and HTTP error of the media-server layer.
class MediaServerHttpException : public MediaServerException
{
public:
    MediaServerHttpException(MediaServerHttpErrorType type, const QString &message,
                             std::optional<int> statusCode = std::nullopt,
                             std::optional<ResponseData> responseData = std::nullopt,
                             std::optional<QUrl> uri = std::nullopt)
        : MediaServerException(message),
          m_type(type),
          m_statusCode(statusCode),
          m_responseData(std::move(responseData)),
          m_uri(std::move(uri))
    {}

    ZORVAN_ERROR_KIND(MediaServerHttpException)

    static MediaServerHttpException cancelled()
    {
        return MediaServerHttpException(MediaServerHttpErrorType::cancelled, QStringLiteral("Operation cancelled"));
    }

    // Any failure of a request as a MediaServerHttpException: an abort of the
    // transfer is cancelled, a named time-out connectionTimeout, a failed
    // exchange connectionError, anything else unknown with its text form. No
    // status or data is set; `uri` is used when the error names none.
    static MediaServerHttpException from(std::exception_ptr error, std::optional<QUrl> uri = std::nullopt);

    MediaServerHttpErrorType type() const { return m_type; }
    const std::optional<int> &statusCode() const { return m_statusCode; }
    const std::optional<ResponseData> &responseData() const { return m_responseData; }
    const std::optional<QUrl> &uri() const { return m_uri; }

    // "MediaServerHttpException(<type>: HTTP <status>: <message>: <host><path>)",
    // each part only when present; a message that only names the status is
    // not said twice.
    QString toString() const override
    {
        QStringList parts{enumName(m_type)};
        if (m_statusCode)
            parts << QStringLiteral("HTTP ") + QString::number(*m_statusCode);
        if (!message().isEmpty() && (parts.size() < 2 || message() != parts.last()))
            parts << message();
        if (m_uri)
            parts << m_uri->host() + m_uri->path();
        return QStringLiteral("MediaServerHttpException(") + parts.join(QStringLiteral(": ")) + QLatin1Char(')');
    }

private:
    MediaServerHttpErrorType m_type;
    std::optional<int> m_statusCode;
    std::optional<ResponseData> m_responseData;
    std::optional<QUrl> m_uri;
};

// Whether the error is a media-server call the caller cancelled.
bool isCancellation(const std::exception_ptr &error);

// A sign-in or token check the server refused.
class MediaServerAuthException : public MediaServerException
{
public:
    explicit MediaServerAuthException(const QString &message, std::optional<QString> userMessage = std::nullopt,
                                      std::optional<int> statusCode = std::nullopt)
        : MediaServerException(message, std::move(userMessage)), m_statusCode(statusCode)
    {}
    ZORVAN_ERROR_KIND(MediaServerAuthException)
    const std::optional<int> &statusCode() const { return m_statusCode; }
    QString toString() const override { return QStringLiteral("MediaServerAuthException: ") + message(); }

private:
    std::optional<int> m_statusCode;
};

// A sign-in PIN that expired before the user claimed it.
class MediaServerPinExpiredException : public MediaServerAuthException
{
public:
    using MediaServerAuthException::MediaServerAuthException;
    ZORVAN_ERROR_KIND(MediaServerPinExpiredException)
    QString toString() const override { return QStringLiteral("MediaServerPinExpiredException: ") + message(); }
};

} // namespace zorvan
