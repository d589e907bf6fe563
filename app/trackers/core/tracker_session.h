#pragma once

#include "app/trackers/core/tracker_service.h"
#include "app/utils/json.h"

#include <QString>

#include <functional>
#include <optional>

namespace zorvan {

class JsonValue;
struct OAuthProxyResult;

// The signed-in state of one account on one tracking service: a value; a
// refresh or a new user name makes a new session. The constructors give each
// service its shape:
//   mal, trakt, mdblist: a non-empty refresh token and an expiry;
//   anilist: an expiry and no refresh token;  simkl: the access token alone.
struct TrackerSession
{
    // Five minutes before the expiry a token counts as due for a refresh.
    static constexpr qint64 kRefreshLeadSeconds = 300;
    // The lifetime of a relay session whose answer names none.
    static constexpr qint64 kAnilistDefaultLifetimeSeconds = 31'536'000; // 365 days
    static constexpr qint64 kMalDefaultLifetimeSeconds = 2'678'400; // 31 days

    TrackerService service = TrackerService::trakt;
    QString accessToken;
    std::optional<QString> refreshToken;
    // Unix time in seconds at which the access token expires.
    std::optional<qint64> expiresAt;
    std::optional<QString> username;
    // Unix time in seconds at which the session was made.
    qint64 createdAt = 0;

    // The stored JSON form, members in this order: "access_token" (string),
    // "refresh_token", "expires_at", "username" (null when absent),
    // "created_at" (integer). Reading takes any number of a time between
    // 1970 and 9999 for the two times (truncated); a member of the wrong type
    // or a time out of that range throws TypeError, a missing
    // "access_token" or "created_at" FormatException, and a session that is
    // not of its service's shape TrackerAuthException (permanent): "Missing
    // refresh token" (checked first) or "Corrupt persisted session".
    static TrackerSession fromJson(const Json &object, TrackerService service);
    // `text` parsed as a JSON object, then fromJson(); FormatException for
    // text that is not a JSON object.
    static TrackerSession decode(const QString &text, TrackerService service);
    Json toJson() const;
    QString encode() const;

    // A session from a service's token answer: "created_at" when it is a
    // number of a time between 1970 and 9999, else now; simkl takes
    // "access_token" alone; mal, trakt and mdblist also need "refresh_token"
    // (non-empty) and "expires_in" (a number of seconds up to a hundred
    // years, counted from the creation time). anilist has no such sessions
    // (ArgumentError). TypeError for a missing access token or expiry, or an
    // expiry out of range.
    static TrackerSession fromTokenResponse(TrackerService service, const JsonValue &tokenJson);
    // A session from a finished relay sign-in, created now: anilist with no
    // refresh token and 365 days when the relay names no lifetime; mal with
    // its required refresh token and 31 days by default. Other services:
    // ArgumentError.
    static TrackerSession fromOAuthProxyResult(TrackerService service, const OAuthProxyResult &result);

    // A copy with `name` as its user name; none keeps the old one.
    TrackerSession copyWith(const std::optional<QString> &name) const;
    // This account's session on the tokens of `tokens` (a refresh's answer):
    // the access and refresh tokens, the expiry and the creation time come
    // from it; what a token answer does not carry (the service, the user
    // name when this one has it) stays. Every refresh renews through here.
    TrackerSession renewedWith(TrackerSession tokens) const;
    // False without an expiry, else trackerTokenNeedsRefresh(expiresAt).
    bool needsRefresh() const;
    // The refresh token; a permanent TrackerAuthException "Missing refresh
    // token" for this session's service when it is absent or empty.
    QString requireRefreshToken() const;

    bool operator==(const TrackerSession &) const = default;
};

// The refresh-token check on a bare token value (the session constructors use it).
QString requireTrackerRefreshToken(TrackerService service, const std::optional<QString> &refreshToken);

// Parses `text` as a JSON object and builds a session from it with `build`.
TrackerSession decodeTrackerSessionJson(const QString &text, const std::function<TrackerSession(const Json &)> &build);

// The app clock's time as whole seconds since the Unix epoch.
qint64 trackerSessionNowEpochSeconds();
// True from kRefreshLeadSeconds before `expiresAt` on.
bool trackerTokenNeedsRefresh(qint64 expiresAt);

} // namespace zorvan
