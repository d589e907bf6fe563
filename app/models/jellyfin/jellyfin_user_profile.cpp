#include "app/models/jellyfin/jellyfin_user_profile.h"

#include "app/utils/errors.h"

namespace zorvan {

namespace {

template <JsonTree V>
std::optional<QString> configurationText(const V &configuration, std::string_view key)
{
    const auto &value = json_view::member(configuration, key);
    if (json_view::isNull(value))
        return std::nullopt;
    std::optional<QString> text = json_view::text(value);
    if (!text)
        throw TypeError(QStringLiteral("Configuration.") + QString::fromLatin1(key.data(), qsizetype(key.size()))
                        + QStringLiteral(" is not a text"));
    if (text->isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

template <JsonTree V>
MediaServerUserProfile JellyfinUserProfile::fromUserDto(const V &dto)
{
    const auto &member = json_view::member(dto, "Configuration");
    const V configuration = json_view::isObject(member) ? V(member) : V();
    MediaServerUserProfile profile;
    const auto &playDefault = json_view::member(configuration, "PlayDefaultAudioTrack");
    if (!json_view::isNull(playDefault)) {
        const std::optional<bool> flag = json_view::boolean(playDefault);
        if (!flag)
            throw TypeError(QStringLiteral("Configuration.PlayDefaultAudioTrack is not a boolean"));
        profile.autoSelectAudio = *flag;
    }
    profile.defaultAudioLanguage = configurationText(configuration, "AudioLanguagePreference");
    profile.defaultSubtitleLanguage = configurationText(configuration, "SubtitleLanguagePreference");
    if (profile.defaultAudioLanguage)
        profile.defaultAudioLanguages = {*profile.defaultAudioLanguage};
    if (profile.defaultSubtitleLanguage)
        profile.defaultSubtitleLanguages = {*profile.defaultSubtitleLanguage};
    const auto &mode = json_view::member(configuration, "SubtitleMode");
    if (!json_view::isNull(mode))
        profile.subtitleMode = subtitlePlaybackModeFromServer(json_view::textForm(mode));
    return profile;
}

template MediaServerUserProfile JellyfinUserProfile::fromUserDto(const Json &);
template MediaServerUserProfile JellyfinUserProfile::fromUserDto(const JsonValue &);

} // namespace zorvan
