/*
 * Composes the texts of the tracker exceptions and reads the wait time from a rate-limit header.
 * The API and rate-limit exceptions build their full text in free functions, because the base
 * class needs it before their own members exist. The sign-in exception hands its message on
 * unchanged and adds the service only in toString.
 */
#include "app/trackers/core/tracker_errors.h"
#include "app/utils/outside_time.h"

namespace zorvan {

namespace {

QString errorServiceName(TrackerService service)
{
    return enumName(service);
}

QString apiText(TrackerService service, int statusCode, std::optional<TrackerApiFailureCategory> category)
{
    // The closing bracket waits until the end because the category is optional: the text ends in
    // "HTTP 500)" without one and in "HTTP 200, " plus its name and the bracket with one.
    QString text = QStringLiteral("TrackerApiException(%1, HTTP %2").arg(errorServiceName(service)).arg(statusCode);
    if (category)
        text += QStringLiteral(", ") + enumName(*category);
    return text + QLatin1Char(')');
}

QString rateLimitText(TrackerService service, std::optional<qint64> retryAfter)
{
    // A wait of 0 seconds prints as 0; only an absent one prints as null.
    return QStringLiteral("TrackerRateLimitException(%1, retry-after: %2 s)")
            .arg(errorServiceName(service), retryAfter ? QString::number(*retryAfter) : QStringLiteral("null"));
}

} // namespace

TrackerApiException::TrackerApiException(TrackerService service, int statusCode,
                                         std::optional<TrackerApiFailureCategory> category)
    : Error(apiText(service, statusCode, category)), m_service(service), m_statusCode(statusCode), m_category(category)
{}

TrackerRateLimitException::TrackerRateLimitException(TrackerService service, std::optional<qint64> retryAfter)
    : Error(rateLimitText(service, retryAfter)), m_service(service), m_retryAfter(retryAfter)
{}

std::optional<qint64> TrackerRateLimitException::parseRetryAfter(const QByteArray &header)
{
    bool ok = false;
    // The whole trimmed text must be a decimal integer that fits 64 bits: " 120 " gives 120, while
    // "1.5", an HTTP date or an empty header gives none.
    const qint64 seconds = header.trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    // A number that parsed can still be refused here, when it is outside the range a wait may
    // have.
    return outside_time::seconds(seconds);
}

TrackerAuthException::TrackerAuthException(TrackerService service, const QString &message,
                                           std::optional<int> statusCode, bool permanent)
    : Error(message), m_service(service), m_statusCode(statusCode), m_permanent(permanent)
{}

QString TrackerAuthException::toString() const
{
    // message() stays the bare text, so code that compares or shows it does not meet the prefix.
    return QStringLiteral("TrackerAuthException(%1): %2").arg(errorServiceName(m_service), message());
}

// The text uses the display name passed in, whereas the other exceptions print the enum's name.
TrackerNotConfiguredException::TrackerNotConfiguredException(TrackerService service, const QString &displayName)
    : Error(displayName + QStringLiteral(" is not configured in this build")), m_service(service)
{}

} // namespace zorvan
