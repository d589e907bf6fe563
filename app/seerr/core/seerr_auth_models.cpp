#include "app/seerr/core/seerr_auth_models.h"

#include "app/utils/errors.h"

#include <cmath>

namespace zorvan {

namespace {

// A number as an integer, its fraction dropped; none for anything else (and
// for a real beyond the integers).
std::optional<qint64> truncatedInteger(const JsonValue &value)
{
    if (const std::optional<qint64> integer = value.integer())
        return integer;
    const std::optional<double> real = value.real();
    if (!real || !std::isfinite(*real) || std::fabs(*real) >= 9.2e18)
        return std::nullopt;
    return qint64(*real);
}

} // namespace

std::optional<SeerrUser> SeerrUser::tryFromJson(const JsonValue &value)
{
    const std::optional<qint64> id = truncatedInteger(value.member("id"));
    if (!id)
        return std::nullopt;
    SeerrUser user;
    user.id = *id;
    user.displayName = value.member("displayName").text();
    user.permissions = truncatedInteger(value.member("permissions"));
    return user;
}

SeerrUser SeerrUser::fromJson(const JsonValue &value)
{
    std::optional<SeerrUser> user = tryFromJson(value);
    if (!user)
        throw TypeError(QStringLiteral("A Seerr user has no numeric \"id\""));
    return *user;
}

QString SeerrPublicSettings::instanceLabel() const
{
    if (applicationTitle && !applicationTitle->isEmpty())
        return *applicationTitle;
    return QStringLiteral("Seerr");
}

SeerrPublicSettings SeerrPublicSettings::fromJson(const JsonValue &value)
{
    SeerrPublicSettings settings;
    auto flag = [&value](std::string_view name, bool fallback) {
        return value.member(name).boolean().value_or(fallback);
    };
    settings.initialized = flag("initialized", false);
    settings.applicationTitle = value.member("applicationTitle").text();
    settings.localLogin = flag("localLogin", true);
    settings.mediaServerLogin = flag("mediaServerLogin", true);
    if (const std::optional<qint64> type = truncatedInteger(value.member("mediaServerType")))
        settings.mediaServerType = int(*type);
    settings.movie4kEnabled = flag("movie4kEnabled", false);
    settings.series4kEnabled = flag("series4kEnabled", false);
    settings.partialRequestsEnabled = flag("partialRequestsEnabled", true);
    return settings;
}

} // namespace zorvan
