#include "app/models/external_player.h"

#include "app/utils/errors.h"

#include <vector>

namespace zorvan {

namespace {

const std::vector<ExternalPlayer> &catalogue()
{
    static const std::vector<ExternalPlayer> players = [] {
        const std::pair<const char *, const char *> entries[] = {
                {"system_default", "System Default"},
                {"vlc", "VLC"},
                {"mpv", "mpv"},
                {"iina", "IINA"},
                {"mx_player", "MX Player"},
                {"just_player", "Just Player"},
                {"infuse", "Infuse"},
                {"potplayer", "PotPlayer"},
                {"celluloid", "Celluloid"},
        };
        std::vector<ExternalPlayer> list;
        for (const auto &[id, name] : entries)
            list.push_back({QString::fromLatin1(id), QString::fromLatin1(name)});
        return list;
    }();
    return players;
}

std::optional<QString> optionalText(const Json &json, const char *member)
{
    const auto it = json.find(member);
    if (it == json.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw FormatException(QStringLiteral("ExternalPlayer: member is not text: %1").arg(QLatin1String(member)));
    return fromStd(it->get<std::string>());
}

} // namespace

ExternalPlayer ExternalPlayer::custom(const QString &id, const QString &name, CustomPlayerType type,
                                      const QString &value)
{
    return {id, name, true, value, type};
}

Json ExternalPlayer::toJson() const
{
    Json json{{"id", toStd(id)}, {"name", toStd(name)}};
    if (isCustom)
        json["isCustom"] = true;
    if (customValue)
        json["customValue"] = toStd(*customValue);
    if (customType)
        json["customType"] = toStd(enumName(*customType));
    return json;
}

ExternalPlayer ExternalPlayer::fromJson(const Json &json)
{
    if (!json.is_object())
        throw FormatException(QStringLiteral("ExternalPlayer: not an object"));
    const auto id = optionalText(json, "id");
    if (!id)
        throw FormatException(QStringLiteral("ExternalPlayer: missing id"));
    if (auto known = KnownPlayers::findById(*id))
        return *known;
    const auto name = optionalText(json, "name");
    if (!name)
        throw FormatException(QStringLiteral("ExternalPlayer: missing name"));
    const auto typeIt = json.find("customType");
    const auto type = typeIt != json.end() && typeIt->is_string()
            ? enumFromName<CustomPlayerType>(fromStd(typeIt->get<std::string>()))
            : std::nullopt;
    return custom(*id, *name, type.value_or(CustomPlayerType::command),
                  optionalText(json, "customValue").value_or(QString()));
}

const ExternalPlayer &KnownPlayers::systemDefault()
{
    return catalogue().front();
}

std::span<const ExternalPlayer> KnownPlayers::all()
{
    return catalogue();
}

std::optional<ExternalPlayer> KnownPlayers::findById(const QString &id)
{
    for (const auto &player : catalogue()) {
        if (player.id == id)
            return player;
    }
    return std::nullopt;
}

} // namespace zorvan
