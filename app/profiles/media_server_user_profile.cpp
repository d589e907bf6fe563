/*
 * Turns a server's subtitle mode text into the enum; unknown or empty text gives nullopt, which is
 * distinct from the mode `none`.
 */
#include "app/profiles/media_server_user_profile.h"

namespace zorvan {

std::optional<SubtitlePlaybackMode> subtitlePlaybackModeFromServer(const QString &value)
{
    // " OnlyForced " becomes "onlyforced", so the literals below must stay lower-case.
    const QString v = value.trimmed().toLower();
    if (v == u"none")
        return SubtitlePlaybackMode::none;
    if (v == u"default")
        return SubtitlePlaybackMode::defaultMode;
    if (v == u"always")
        return SubtitlePlaybackMode::always;
    if (v == u"onlyforced")
        return SubtitlePlaybackMode::onlyForced;
    if (v == u"smart")
        return SubtitlePlaybackMode::smart;
    return std::nullopt;
}

} // namespace zorvan
