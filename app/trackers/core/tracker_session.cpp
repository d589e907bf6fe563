#include "app/trackers/core/tracker_session.h"

#include "app/trackers/core/oauth_proxy_result.h"
#include "app/trackers/core/tracker_errors.h"
#include "app/utils/clock.h"
#include "app/utils/errors.h"
#include "app/utils/json/decoded_json.h"
#include "app/utils/json/json_members.h"
#include "app/utils/json/json_view.h"
#include "app/utils/outside_time.h"

#include <cmath>
#include <limits>

namespace zorvan {

namespace {

[[noreturn]] void throwStoredTimeOutOfRange(const char *key)
{
    throw TypeError(QStringLiteral("member \"%1\" is out of range").arg(QLatin1String(key)));
}

// A stored Unix time: a number member truncated to whole seconds; none when
// absent or null. TypeError for another type or a time outside 1970-9999.
std::optional<qint64> storedSeconds(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    std::optional<qint64> seconds;
    if (it->is_number_unsigned()) {
        if (it->get<quint64>() <= quint64(outside_time::kLatestEpochSeconds))
            seconds = qint64(it->get<quint64>());
    } else if (it->is_number_integer()) {
        seconds = outside_time::epochSeconds(it->get<qint64>());
    } else {
        const std::optional<double> number = json_members::optionalNumber(object, key);
        const double truncated = std::trunc(*number);
        if (std::isfinite(truncated) && truncated >= 0 && truncated <= double(outside_time::kLatestEpochSeconds))
            seconds = qint64(truncated);
    }
    if (!seconds)
        throwStoredTimeOutOfRange(key);
    return seconds;
}

// A whole number of a token answer (a real truncated); none when it is no
// number or no 64-bit count holds it.
std::optional<qint64> answerWholeNumber(const JsonValue &value)
{
    if (const std::optional<qint64> whole = value.integer())
        return whole;
    const std::optional<double> number = value.number();
    if (!number)
        return std::nullopt;
    return json_view::integerFromDouble(*number);
}

[[noreturn]] void throwCorruptSession(TrackerService service)
{
    throw TrackerAuthException(service, TrackerAuthException::corruptSessionMessage(), std::nullopt, true);
}

void checkSessionShape(const TrackerSession &session)
{
    switch (session.service) {
    case TrackerService::anilist:
        if (!session.expiresAt)
            throwCorruptSession(session.service);
        return;
    case TrackerService::simkl:
        return;
    case TrackerService::mal:
    case TrackerService::trakt:
    case TrackerService::mdblist:
        requireTrackerRefreshToken(session.service, session.refreshToken);
        if (!session.expiresAt)
            throwCorruptSession(session.service);
        return;
    }
}

Json jsonTextOrNull(const std::optional<QString> &text)
{
    return text ? Json(text->toStdString()) : Json(nullptr);
}

} // namespace

TrackerSession TrackerSession::fromJson(const Json &object, TrackerService service)
{
    using namespace json_members;
    if (!object.is_object())
        throw TypeError(QStringLiteral("a stored session is not a JSON object"));
    TrackerSession session;
    session.service = service;
    session.accessToken = requireString(object, "access_token");
    session.refreshToken = optionalString(object, "refresh_token");
    session.expiresAt = storedSeconds(object, "expires_at");
    session.username = optionalString(object, "username");
    const std::optional<qint64> createdAt = storedSeconds(object, "created_at");
    if (!createdAt)
        throw FormatException(QStringLiteral("member \"created_at\" is missing"));
    session.createdAt = *createdAt;
    checkSessionShape(session);
    return session;
}

TrackerSession decodeTrackerSessionJson(const QString &text, const std::function<TrackerSession(const Json &)> &build)
{
    return build(json_members::parseObject(text));
}

TrackerSession TrackerSession::decode(const QString &text, TrackerService service)
{
    return decodeTrackerSessionJson(text, [service](const Json &object) { return fromJson(object, service); });
}

Json TrackerSession::toJson() const
{
    Json object = Json::object();
    object["access_token"] = accessToken.toStdString();
    object["refresh_token"] = jsonTextOrNull(refreshToken);
    object["expires_at"] = expiresAt ? Json(*expiresAt) : Json(nullptr);
    object["username"] = jsonTextOrNull(username);
    object["created_at"] = createdAt;
    return object;
}

QString TrackerSession::encode() const
{
    return QString::fromStdString(toJson().dump());
}

TrackerSession TrackerSession::fromTokenResponse(TrackerService service, const JsonValue &tokenJson)
{
    if (service == TrackerService::anilist)
        throw ArgumentError(QStringLiteral("Token-response sessions are not supported for ") + enumName(service));
    // A creation time no clock shows is no creation time.
    const qint64 created = outside_time::epochSeconds(answerWholeNumber(tokenJson.member("created_at")))
                                   .value_or(trackerSessionNowEpochSeconds());
    const std::optional<QString> accessToken = tokenJson.member("access_token").text();
    if (!accessToken)
        throw TypeError(QStringLiteral("the token answer holds no \"access_token\" text"));
    TrackerSession session;
    session.service = service;
    session.accessToken = *accessToken;
    session.createdAt = created;
    if (service == TrackerService::simkl)
        return session;
    session.refreshToken = requireTrackerRefreshToken(service, tokenJson.member("refresh_token").text());
    const std::optional<qint64> expiresIn = answerWholeNumber(tokenJson.member("expires_in"));
    if (!expiresIn)
        throw TypeError(QStringLiteral("the token answer holds no \"expires_in\" number"));
    if (!outside_time::seconds(*expiresIn))
        throw TypeError(QStringLiteral("the token answer's \"expires_in\" is out of range"));
    session.expiresAt = created + *expiresIn;
    return session;
}

TrackerSession TrackerSession::fromOAuthProxyResult(TrackerService service, const OAuthProxyResult &result)
{
    const qint64 now = trackerSessionNowEpochSeconds();
    TrackerSession session;
    session.service = service;
    session.accessToken = result.accessToken;
    session.createdAt = now;
    switch (service) {
    case TrackerService::anilist:
        session.expiresAt = now + result.expiresIn.value_or(kAnilistDefaultLifetimeSeconds);
        return session;
    case TrackerService::mal:
        session.refreshToken = requireTrackerRefreshToken(service, result.refreshToken);
        session.expiresAt = now + result.expiresIn.value_or(kMalDefaultLifetimeSeconds);
        return session;
    default:
        throw ArgumentError(QStringLiteral("OAuth proxy sessions are not supported for ") + enumName(service));
    }
}

TrackerSession TrackerSession::copyWith(const std::optional<QString> &name) const
{
    TrackerSession copy = *this;
    if (name)
        copy.username = name;
    return copy;
}

TrackerSession TrackerSession::renewedWith(TrackerSession tokens) const
{
    tokens.service = service;
    if (username)
        tokens.username = username;
    return tokens;
}

bool TrackerSession::needsRefresh() const
{
    return expiresAt && trackerTokenNeedsRefresh(*expiresAt);
}

QString TrackerSession::requireRefreshToken() const
{
    return requireTrackerRefreshToken(service, refreshToken);
}

QString requireTrackerRefreshToken(TrackerService service, const std::optional<QString> &refreshToken)
{
    if (!refreshToken || refreshToken->isEmpty())
        throw TrackerAuthException(service, TrackerAuthException::missingRefreshTokenMessage(), std::nullopt, true);
    return *refreshToken;
}

qint64 trackerSessionNowEpochSeconds()
{
    return appClock().nowMs() / 1000;
}

bool trackerTokenNeedsRefresh(qint64 expiresAt)
{
    // The lead is added to the clock's time: `expiresAt` may be any stored number.
    return trackerSessionNowEpochSeconds() + TrackerSession::kRefreshLeadSeconds >= expiresAt;
}

} // namespace zorvan
