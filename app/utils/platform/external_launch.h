#pragma once

// The ways a video URL is handed to another application: a process started
// with the URL as its one argument, a link of the application's URL scheme,
// the system's handler of the URL itself, an Android intent link. Each
// answers whether the URL was handed over; none throws. UI thread only.

#include "app/utils/platform/platform_probe.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

namespace zorvan {

// What a player is handed for a video URL. A local file goes as it is. Any
// other address is a server's stream with the server's token in its query,
// and every local account reads a process's arguments (ps, /proc/PID/cmdline)
// and what the system's link handler passes on: the player gets a playlist
// file of this user's own that holds the address instead.
struct PlayerHandOver
{
    // For a command line: the file URL, or the playlist's path.
    QString argument;
    // For a link: the file URL, or the playlist's file URL.
    QString link;
};

// How long a playlist handed to a player is kept: a player reads it once as
// it starts, and even a cold start of a large player is over in seconds; the
// file holds a token, so it does not outlive that by much.
inline constexpr int kPlayerPlaylistLifetimeMs = 2 * 60 * 1000;

// The folder the players' playlists are written to: owner-only, in the
// user's runtime folder; empty when there is no usable runtime folder.
QString playerPlaylistFolder();

// Removes every playlist a player was handed (they hold tokens): at start,
// for those an earlier run left, and at exit.
void removePlayerPlaylists();

// The hand-over of `url`; none (logged) when its playlist cannot be written.
// Playlists older than kPlayerPlaylistLifetimeMs are removed on the way, and
// the new one once that time has passed.
std::optional<PlayerHandOver> handOverForPlayer(const QString &url);

// Starts `executable` detached with the single argument `url` (no shell):
// logs "Launched <executable> with PID: <pid>" at debug level and answers
// true; a start failure logs the warning "Failed to launch <executable>".
bool launchCommand(const QString &executable, const QString &url);

// Tries each candidate in order as launchCommand does; the first that starts
// wins. A failed candidate logs "Failed to launch <candidate>" at debug
// level; when all fail, the warning "Failed to launch any of: <candidates>".
bool launchCommandCandidates(const QStringList &candidates, const QString &url);

// The link `prefix` + `url`, with `url` percent-encoded as a URI component
// when the prefix holds "url=" (unchanged otherwise).
QString urlSchemeLink(const QString &prefix, const QString &url);
// Opens urlSchemeLink(prefix, url) when `links` can open it.
bool launchUrlScheme(const QString &prefix, const QString &url, const LinkOpener &links);
// Opens `url` itself in the application the system has for it.
bool launchWithUrl(const QString &url, const LinkOpener &links);
// Opens the Android intent link of `url` for each package in order; the
// first that opens wins, else the plain URL through launchWithUrl.
bool launchAndroidIntent(const QString &url, const QStringList &packages, const LinkOpener &links);

// The Windows command candidates of VLC: "vlc", then
// "<base>\VideoLAN\VLC\vlc.exe" for each base of ProgramW6432, ProgramFiles,
// ProgramFiles(x86), "C:\Program Files" and "C:\Program Files (x86)" (trimmed,
// trailing slashes and backslashes dropped, empty ones skipped), later
// case-insensitive duplicates dropped.
QStringList windowsVlcCommandCandidates(const QProcessEnvironment &environment);

// The commands VLC is tried as on this system: the Windows candidates there,
// the command "vlc" elsewhere.
QStringList vlcCommandCandidates(const QProcessEnvironment &environment);

} // namespace zorvan
