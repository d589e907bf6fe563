#pragma once

#include "app/utils/app_paths.h"
#include "app/utils/export.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zorvan {

// What the player channels may ask of libmpv (the runner's player checks every
// call with these rules), and what the custom mpv text may set: the settings'
// page and the player's start-up judge its lines by them too, so what the page
// says the player will not take is what the player refuses. Their words come from the
// application, which passes on text from servers, playlists and imported
// settings (the custom mpv text among them), so every command and every option
// or property write is checked against allow-lists of what the application
// itself sends, and everything else is refused: no channel call runs a program,
// loads code (a script, or a shared library through a filter), opens a control
// socket, writes a file other than a screenshot, or reads one by a path the
// application did not choose.
//
// - Commands: loading files and tracks, seeking and frame steps, the playlist,
//   stop, screenshots, the audio-output reload, and set, add, multiply, cycle,
//   cycle-values and change-list over allowed properties. Key bindings, key
//   presses, input configurations, script messages, programs, scripts and
//   property expansion in the words are refused.
// - Options and properties: names compared in libmpv's canonical form (without
//   a leading "--", an "options/" or "file-local-options/" path, a "no-" prefix
//   or a list suffix such as "-append", and lower-cased), each with a rule for
//   its value: filters ("af", "vf") only from the application's own filter
//   table with plain numbers and words as parameters; shader files and the
//   subtitle font folder only inside the given application folders; HTTP
//   header lines and stream options without control characters, the latter
//   only with their reconnect and time-out keys.
// - Media locations (loadfile, sub-add, audio-add, "sub-files"): http, https,
//   rtsp, rtmp, rtmps, rtp and udp URLs, and local files: an absolute path or a
//   file:// URL is a file the application or the user chose. Every other
//   scheme ("av://", "lavfi://", "memory://", "edl://", "fd://", "ytdl://", ...)
//   and relative paths are refused.
// - The per-file options of "loadfile" must parse completely (libmpv's quoting
//   forms); they go on in one unambiguous form, so what libmpv reads is what
//   was checked.

// The folders whose files the player may read by path (the application's
// data, support, cache and temporary folders): absolute, without a trailing
// '/'. Asked only when a value names such a file.
using PlayerFolders = std::function<std::vector<std::string>()>;

// The data, support, cache and temporary folders of `paths`, as the player's
// readable folders.
APP_EXPORT PlayerFolders playerFoldersOf(AppPaths paths);

// libmpv's client API version number of `major`.`minor` (MPV_MAKE_VERSION).
constexpr unsigned long mpvClientApiVersion(unsigned long major, unsigned long minor)
{
    return (major << 16) | minor;
}

// The libmpv error code a refused command or property write completes with.
constexpr int kRefusedError = -4; // MPV_ERROR_INVALID_PARAMETER

// A command as it goes to libmpv, or the reason it is refused.
struct CommandAdmission
{
    std::vector<std::string> words;
    std::string refusal; // empty when admitted

    bool admitted() const { return refusal.empty(); }
};

// Checks a command and fits it to the libmpv in use: below client API 2.3
// "loadfile" takes no index word before its options, so a numeric one is
// dropped (from 2.3 on, "-1" is put in when options follow the flags alone);
// the "sub-files" per-file option arrives as the application builds it
// (';'-joined, with '\' and ';' escaped) and is rewritten with this platform's
// list separator ':' (a ':' inside a path escaped as "\:").
APP_EXPORT CommandAdmission admitCommand(const std::vector<std::string> &words, const PlayerFolders &folders,
                                         unsigned long clientApiVersion);

// Why writing this value to this option or property is refused; empty when it
// may be written.
APP_EXPORT std::string propertyRefusal(std::string_view name, std::string_view value, const PlayerFolders &folders);

// Whether libmpv may open this location (see above).
APP_EXPORT bool isAllowedMediaLocation(std::string_view location);

// Reads a per-file option string ("a=1,b=%3%x,y") into name/value pairs with
// libmpv's quoting forms ("%n%", "\"...\"", "[...]"); false when any part does
// not parse, a name is missing its "=", or a name holds other than letters,
// digits, '-', '_' and '/'.
struct OptionPair
{
    std::string name;
    std::string value;
};
APP_EXPORT bool parseOptionList(std::string_view text, std::vector<OptionPair> &out);
// Writes pairs back, every value in fixed-length quoting.
APP_EXPORT std::string formatOptionList(const std::vector<OptionPair> &pairs);

} // namespace zorvan
