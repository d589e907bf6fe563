/*
 * Turns Trakt's decoded settings answer into a TraktUser, where the username is required and the
 * name may be absent.
 */
#include "app/trackers/core/trakt/trakt_user.h"

#include "app/trackers/core/trakt/trakt_json.h"
#include "app/utils/errors.h"

namespace zorvan {

TraktUser TraktUser::fromJson(const JsonValue &settings)
{
    const JsonValue user = settings.member("user");
    if (!user.isObject())
        throw FormatException(QStringLiteral("Trakt /users/settings response missing \"user\" field"));
    // A missing or null username also ends in the TypeError below, unlike a missing name.
    const std::optional<QString> username = user.member("username").text();
    if (!username)
        throw TypeError(QStringLiteral("Trakt /users/settings \"username\" is not a text"));
    return TraktUser{*username, trakt_json::text(user, "name")};
}

} // namespace zorvan
