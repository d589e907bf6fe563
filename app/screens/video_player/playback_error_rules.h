#pragma once

#include "app/mpv/player_types.h"

#include <QString>

#include <exception>
#include <optional>

namespace zorvan {

namespace i18n {
class Translations;
}

// What one line of the player's log means for the current stream.
struct PlayerLogEffect
{
    std::optional<int> recordedHttpStatus; // a 404 or a 500 to remember for the stream
    bool armsOpenPhase503Watchdog = false; // a 503 while an on-demand open waits for its first frame
    std::optional<QString> errorMessage; // an error or fatal line: its text, trimmed and redacted
};

struct PlayerLogContext
{
    bool isLive = false;
    bool hasFirstFrame = false;
    bool playbackStartFailed = false;
};

PlayerLogEffect playerLogEffect(const PlayerLog &log, const PlayerLogContext &context);

// The text the start-up error view shows: "No client registered" becomes the
// profile's "no server" message; anything else is shown redacted, both after
// "Error: ".
QString safePlaybackErrorMessage(const i18n::Translations &texts, const QString &errorText);

// The text of a caught error as the user sees it: an error's own message
// (without its kind), redacted.
QString userErrorText(const std::exception_ptr &error);

// The synthetic error of a stream the server kept answering with 503.
inline constexpr auto kServerHttp503Cause = "server-http-503";
inline constexpr qint64 kOpenPhase503PeriodMs = 20000;

} // namespace zorvan
