#include "app/models/plex/plex_account_models.h"

#include "app/utils/errors.h"
#include "app/utils/json/json_value_readers.h"

namespace zorvan {

namespace jv = json_value;

namespace {

Json optionalJson(const std::optional<QString> &text)
{
    return text ? Json(toStd(*text)) : Json();
}

Json optionalJson(const std::optional<QStringList> &list)
{
    if (!list)
        return Json();
    Json out = Json::array();
    for (const QString &text : *list)
        out.push_back(toStd(text));
    return out;
}

std::optional<QString> firstOf(const std::optional<QStringList> &list)
{
    return list ? std::optional<QString>(list->first()) : std::nullopt;
}

} // namespace

PlexUserProfile PlexUserProfile::fromJson(const JsonValue &map)
{
    const JsonValue inner = map.member("profile");
    const JsonValue &source = inner.isObject() ? inner : map;
    PlexUserProfile profile;
    profile.autoSelectAudio = jv::flexibleBoolNullable(source.member("autoSelectAudio")).value_or(true);
    profile.defaultAudioLanguage = firstOf(jv::flexibleCsvStringList(source.member("defaultAudioLanguage")));
    profile.defaultAudioLanguages = jv::flexibleCsvStringList(source.member("defaultAudioLanguages"));
    profile.defaultSubtitleLanguage = firstOf(jv::flexibleCsvStringList(source.member("defaultSubtitleLanguage")));
    profile.defaultSubtitleLanguages = jv::flexibleCsvStringList(source.member("defaultSubtitleLanguages"));
    return profile;
}

Json PlexUserProfile::toJson() const
{
    Json profile = Json::object();
    profile["autoSelectAudio"] = autoSelectAudio;
    profile["defaultAudioLanguage"] = optionalJson(defaultAudioLanguage);
    profile["defaultAudioLanguages"] = optionalJson(defaultAudioLanguages);
    profile["defaultSubtitleLanguage"] = optionalJson(defaultSubtitleLanguage);
    profile["defaultSubtitleLanguages"] = optionalJson(defaultSubtitleLanguages);
    Json out = Json::object();
    out["profile"] = std::move(profile);
    return out;
}

MediaServerUserProfile PlexUserProfile::toMediaServerUserProfile() const
{
    return MediaServerUserProfile{.autoSelectAudio = autoSelectAudio,
                                  .defaultAudioLanguage = defaultAudioLanguage,
                                  .defaultAudioLanguages = defaultAudioLanguages.value_or(QStringList()),
                                  .defaultSubtitleLanguage = defaultSubtitleLanguage,
                                  .defaultSubtitleLanguages = defaultSubtitleLanguages.value_or(QStringList())};
}

PlexHomeUser PlexHomeUser::fromJson(const JsonValue &map)
{
    PlexHomeUser user;
    user.id = jv::flexibleIntOrZero(map.member("id"));
    user.uuid = jv::scalarText(map.member("uuid")).value_or(QString());
    user.title = jv::scalarText(map.member("title")).value_or(QStringLiteral("Unknown"));
    user.username = jv::scalarText(map.member("username"));
    user.email = jv::scalarText(map.member("email"));
    user.friendlyName = jv::scalarText(map.member("friendlyName"));
    user.thumb = jv::scalarText(map.member("thumb")).value_or(QString());
    user.hasPassword = jv::flexibleBool(map.member("hasPassword"));
    user.restricted = jv::flexibleBool(map.member("restricted"));
    user.updatedAt = jv::flexibleInt(map.member("updatedAt"));
    user.admin = jv::flexibleBool(map.member("admin"));
    user.guest = jv::flexibleBool(map.member("guest"));
    user.isProtected = jv::flexibleBool(map.member("protected"));
    return user;
}

Json PlexHomeUser::toJson() const
{
    Json out = Json::object();
    out["id"] = id;
    out["uuid"] = toStd(uuid);
    out["title"] = toStd(title);
    out["username"] = optionalJson(username);
    out["email"] = optionalJson(email);
    out["friendlyName"] = optionalJson(friendlyName);
    out["thumb"] = toStd(thumb);
    out["hasPassword"] = hasPassword;
    out["restricted"] = restricted;
    out["updatedAt"] = updatedAt ? Json(*updatedAt) : Json();
    out["admin"] = admin;
    out["guest"] = guest;
    out["protected"] = isProtected;
    return out;
}

PlexHome PlexHome::fromJson(const JsonValue &map)
{
    PlexHome home;
    home.id = jv::flexibleIntOrZero(map.member("id"));
    const JsonValue users = map.member("users");
    if (users.isNull())
        return home;
    if (!users.isList())
        throw FormatException(QStringLiteral("Plex Home \"users\" is not a list"));
    users.forEachElement([&home](const JsonValue &entry) {
        if (!entry.isObject())
            throw FormatException(QStringLiteral("Plex Home user entry is not an object"));
        home.users.append(PlexHomeUser::fromJson(entry));
    });
    return home;
}

Json PlexHome::toJson() const
{
    Json list = Json::array();
    for (const PlexHomeUser &user : users)
        list.push_back(user.toJson());
    Json out = Json::object();
    out["id"] = id;
    out["users"] = std::move(list);
    return out;
}

std::optional<PlexHomeUser> PlexHome::adminUser() const
{
    for (const PlexHomeUser &user : users)
        if (user.admin)
            return user;
    return std::nullopt;
}

} // namespace zorvan
