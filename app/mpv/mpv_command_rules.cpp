/*
 * Decides whether a libmpv command or option write may go to the player by matching it against
 * fixed tables of names and value kinds. Checks answer with text: an empty string lets the words
 * pass, anything else is the reason for refusal. admitCommand skips the command prefixes, finds
 * the command's rule, tests the word count and control characters, then runs the rule's own check.
 * Commands that write an option end in propertyRefusal, which reduces the name to a table entry
 * and judges the value by that entry's kind. loadfile takes its own route and has its words
 * rebuilt from the parsed parts. The tables are constant, and the allowed folders are asked for
 * through a callback at the time of each check.
 */
#include "app/mpv/mpv_command_rules.h"

#include <QDir>

#include <algorithm>
#include <array>
#include <limits>
#include <optional>

namespace zorvan {

namespace {

// ---- text helpers -------------------------------------------------------------

bool startsWith(std::string_view s, std::string_view p)
{
    // substr clamps the length, so a text shorter than the prefix compares unequal instead of
    // reading past its end.
    return s.substr(0, p.size()) == p;
}
bool endsWith(std::string_view s, std::string_view p)
{
    // The size test has to come first: with a suffix longer than the text the subtraction would
    // wrap and substr would throw.
    return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}
bool isLower(char c)
{
    return c >= 'a' && c <= 'z';
}
bool isAlnum(char c)
{
    return isDigit(c) || isLower(c) || (c >= 'A' && c <= 'Z');
}

// True for an empty text as well, so callers that need at least one character test for that
// themselves. The predicate is a plain function pointer, which means a lambda passed here cannot
// capture anything.
bool everyCharIs(std::string_view s, bool (*ok)(char))
{
    return std::all_of(s.begin(), s.end(), ok);
}

// Accepts one optional sign followed by digits: "-1" and "+07" pass, "-", "" and "1.5" do not. The
// size of the number is not limited, so a match does not mean that it fits an int.
bool isInteger(std::string_view s)
{
    if (!s.empty() && (s[0] == '-' || s[0] == '+'))
        s.remove_prefix(1);
    return !s.empty() && everyCharIs(s, isDigit);
}

bool hasControlCharacter(std::string_view s)
{
    // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative, fall
    // below 0x20 and make any non-ASCII title or path look like control characters.
    return std::any_of(s.begin(), s.end(), [](char c) { return (unsigned char)c < 0x20 || c == 0x7f; });
}

// Lowers ASCII letters only and leaves other bytes as they are, so the result does not depend on
// the locale and UTF-8 text stays intact.
std::string lowered(std::string_view s)
{
    std::string out(s);
    for (char &c : out) {
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return out;
}

// A word of plain letters, digits and the characters of numbers: never a
// quoting form, a separator or a path.
bool isPlainWord(char c)
{
    return isAlnum(c) || c == '_' || c == '.' || c == '+' || c == '-';
}

// Splits a libmpv list the way libmpv does: at every separator not preceded by
// a backslash; such a backslash is dropped, every other one stays.
std::vector<std::string> splitLibmpvList(std::string_view text, char separator)
{
    std::vector<std::string> out;
    std::string current;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == separator) {
            if (!current.empty() && current.back() == '\\') {
                // The backslash already copied into current is overwritten by the separator it
                // protects, so the element simply goes on growing.
                current.back() = separator;
                continue;
            }
            out.push_back(std::move(current));
            // A moved-from string has an unspecified content, so it is cleared before the next
            // element is collected.
            current.clear();
        } else {
            current += text[i];
        }
    }
    out.push_back(std::move(current));
    return out;
}

// Splits the application's escaped list ("a\;b;c\\d") into its paths.
std::vector<std::string> splitEscapedList(std::string_view text)
{
    std::vector<std::string> out;
    std::string current;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A backslash makes the following character literal, whichever it is. One at the very end
        // has nothing to protect and is kept as an ordinary character by the last branch.
        if (c == '\\' && i + 1 < text.size()) {
            current += text[++i];
        } else if (c == ';') {
            out.push_back(std::move(current));
            current.clear();
        } else {
            current += c;
        }
    }
    out.push_back(std::move(current));
    // Empty elements are dropped, so "a;;b;" gives just "a" and "b", and an empty text gives no
    // paths at all.
    out.erase(std::remove(out.begin(), out.end(), std::string()), out.end());
    return out;
}

// ---- locations ----------------------------------------------------------------

// An absolute path without ".", ".." or empty segments, without control
// characters and without the list characters ':' and '\'.
bool isCleanAbsolutePath(std::string_view path)
{
    // The length test also refuses "/" alone, so the root folder itself does not count as a usable
    // path.
    if (path.size() < 2 || path[0] != '/' || hasControlCharacter(path))
        return false;
    // A ':' or '\' in a path would be read as a separator or an escape once the path stands in a
    // libmpv list.
    if (path.find_first_of(":\\") != std::string_view::npos)
        return false;
    std::size_t at = 1;
    // The bound is <= so that a trailing slash is noticed: for "/a/" the second round starts at 3,
    // equal to the size, finds an empty segment and refuses the path.
    while (at <= path.size()) {
        const std::size_t end = std::min(path.find('/', at), path.size());
        const std::string_view segment = path.substr(at, end - at);
        if (segment.empty() || segment == "." || segment == "..")
            return false;
        at = end + 1;
    }
    return true;
}

// Purely a comparison of text: the path must be in normal form and lie strictly below one of the
// folders. A folder itself is not inside itself, and with no folder callback there are no roots,
// so everything is refused.
bool isInsideFolders(std::string_view path, const PlayerFolders &folders)
{
    if (!isCleanAbsolutePath(path))
        return false;
    const std::vector<std::string> roots = folders ? folders() : std::vector<std::string>();
    // The '/' right after the root keeps "/data/app2/x" from matching the root "/data/app". It
    // also means that roots have to come without a trailing slash, as playerFoldersOf delivers
    // them.
    return std::any_of(roots.begin(), roots.end(), [&](const std::string &root) {
        return !root.empty() && path.size() > root.size() + 1 && startsWith(path, root) && path[root.size()] == '/';
    });
}

// Where screenshots go: a folder below the home folder ("~/...") or an absolute
// one, never a hidden folder (configuration lives there) or a way up.
bool isScreenshotFolder(std::string_view path)
{
    // Only the '~' is removed, so "~/Pictures" is examined as "/Pictures" by the same rules as an
    // absolute path, and a bare "~/" fails as "/".
    if (startsWith(path, "~/"))
        path.remove_prefix(1);
    if (!isCleanAbsolutePath(path))
        return false;
    // Any segment that begins with a dot is found by the "/." in front of it, at whatever depth it
    // stands.
    return path.find("/.") == std::string_view::npos;
}

// The pcm names of ALSA device listings; any other (the "file" and "tee"
// plug-ins write wherever their argument says) is refused.
constexpr std::array<std::string_view, 24> kAlsaDevices{
        "default",    "sysdefault", "hw",         "plughw",     "front",      "rear",       "center_lfe", "side",
        "surround21", "surround40", "surround41", "surround50", "surround51", "surround71", "iec958",     "spdif",
        "hdmi",       "dmix",       "usbstream",  "null",       "pulse",      "pipewire",   "jack",       "oss"};
// Compared exactly, case included, with the text before the first '/' of the device name.
constexpr std::array<std::string_view, 8> kAudioDrivers{"alsa",   "pulse", "pipewire", "jack",
                                                        "openal", "sdl",   "oss",      "sndio"};

// "auto", or "<driver>/<device>" as the player's device list names them.
bool isAudioDevice(std::string_view value)
{
    if (value == "auto")
        return true;
    const std::size_t slash = value.find('/');
    if (slash == std::string_view::npos)
        return false;
    // Only the first '/' separates the two parts. A second one would land in the device, where the
    // character test below refuses it.
    const std::string_view driver = value.substr(0, slash);
    const std::string_view device = value.substr(slash + 1);
    if (std::find(kAudioDrivers.begin(), kAudioDrivers.end(), driver) == kAudioDrivers.end() || device.empty())
        return false;
    const bool deviceCharacters = std::all_of(device.begin(), device.end(), [](char c) {
        return isPlainWord(c) || c == ':' || c == '=' || c == ',' || c == ' ';
    });
    if (!deviceCharacters)
        return false;
    // The other drivers are done once the characters are checked. An ALSA name can select a
    // plug-in, so its first part is compared with the table as well.
    if (driver != "alsa")
        return true;
    // The pcm name ends at the first ':', or at the end when there is none:
    // "alsa/hdmi:CARD=PCH,DEV=0" is looked up as "hdmi".
    const std::string_view pcm = device.substr(0, device.find(':'));
    if (device.find(' ') != std::string_view::npos)
        return false;
    return std::find(kAlsaDevices.begin(), kAlsaDevices.end(), pcm) != kAlsaDevices.end();
}

// ---- filters ------------------------------------------------------------------

struct FilterRule
{
    std::string_view name;
    // The parameter names that may be given, case included. An empty list means that the filter is
    // accepted only without parameters.
    std::vector<std::string_view> parameters;
};

// The filters the application builds (loudness normalisation and its output
// format), with the few more a user's configuration asks for. Parameters are
// named; their values are plain numbers and words.
const std::vector<FilterRule> &audioFilters()
{
    // Built on the first call and constant from then on. Lookups are case-sensitive, which is why
    // loudnorm carries both "I" and "i".
    static const std::vector<FilterRule> rules{
            {"loudnorm", {"I", "i", "TP", "tp", "LRA", "lra", "offset", "linear", "dual_mono"}},
            {"format", {"format", "srate", "channels", "out-srate", "out-channels", "fail"}},
            {"scaletempo", {"scale", "stride", "overlap", "search", "speed"}},
            {"scaletempo2", {"min-speed", "max-speed", "search-interval", "window-size"}},
            {"rubberband",
             {"transients", "detector", "phase", "window", "smoothing", "formant", "pitch", "engine", "pitch-scale"}},
            {"dynaudnorm", {"f", "g", "p", "m", "r", "n", "c", "b", "s"}},
    };
    return rules;
}

const std::vector<FilterRule> &videoFilters()
{
    // "format" has a different parameter set here than among the audio filters, so the two tables
    // cannot be merged by name.
    static const std::vector<FilterRule> rules{
            {"format", {"fmt",       "colormatrix", "colorlevels",  "primaries",
                        "gamma",     "sig-peak",    "light",        "chroma-location",
                        "stereo-in", "stereo-out",  "rotate",       "alpha",
                        "w",         "h",           "dw",           "dh",
                        "dar",       "convert",     "force-scaler", "dolbyvision",
                        "film-grain"}},
            {"hflip", {}},
            {"vflip", {}},
            {"yadif", {"mode", "parity", "deint"}},
            {"bwdif", {"mode", "parity", "deint"}},
    };
    return rules;
}

// Returns the reason for refusing a chain, or an empty string. For "@ln:loudnorm=I=-16:TP=-1.5" it
// strips the label "@ln:", finds loudnorm in the table and then tests the pairs I=-16 and TP=-1.5.
std::string filterChainRefusal(std::string_view chain, const std::vector<FilterRule> &table)
{
    if (chain.empty())
        return {};
    // With backslashes, quotes and brackets excluded up front, the plain splits at ',', ':' and
    // '=' below see the same borders as libmpv. Allowing one of those characters here would break
    // that assumption.
    const bool plainCharacters = std::all_of(chain.begin(), chain.end(), [](char c) {
        return isPlainWord(c) || c == '=' || c == ':' || c == ',' || c == '@';
    });
    if (!plainCharacters)
        return "filter text with quoting, paths or other characters";
    for (std::string_view item : splitLibmpvList(chain, ',')) {
        if (startsWith(item, "@")) {
            // A label needs at least one character and a closing ':' with a filter after it, so
            // "@:hflip" and a bare "@ln" are both refused.
            const std::size_t colon = item.find(':');
            if (colon == std::string_view::npos || colon == 1
                || !everyCharIs(item.substr(1, colon - 1), [](char c) { return isAlnum(c) || c == '_'; }))
                return "bad filter label";
            item.remove_prefix(colon + 1);
        }
        const std::size_t eq = item.find('=');
        const std::string_view name = item.substr(0, eq);
        // An empty item, as left by a trailing ',' in "hflip,", has an empty name and fails here
        // because no table entry matches it.
        const auto rule = std::find_if(table.begin(), table.end(), [&](const FilterRule &r) { return r.name == name; });
        if (rule == table.end())
            return "filter \"" + std::string(name) + "\" is not one the application uses";
        // A filter without '=' has no parameters to look at.
        if (eq == std::string_view::npos)
            continue;
        for (const std::string &parameter : splitLibmpvList(item.substr(eq + 1), ':')) {
            const std::size_t peq = parameter.find('=');
            const std::string_view key = std::string_view(parameter).substr(0, peq);
            const std::string_view value =
                    peq == std::string::npos ? std::string_view() : std::string_view(parameter).substr(peq + 1);
            // Positional parameters are refused: in "format=s16" the word "s16" is taken as a key
            // that is not listed. An '=' inside the value fails too, since it is no plain-word
            // character.
            if (std::find(rule->parameters.begin(), rule->parameters.end(), key) == rule->parameters.end()
                || value.empty() || !everyCharIs(value, isPlainWord))
                return "filter parameter \"" + std::string(key) + "\" of \"" + std::string(name) + "\"";
        }
    }
    return {};
}

// ---- options and properties -----------------------------------------------------

enum class Kind {
    plain, // libmpv checks the value against the option's type; nothing names a file
    mediaList, // a path list of media locations
    appFileList, // a path list of files inside the application's folders
    appFolder, // one folder inside the application's folders
    audioFilters, // a filter chain from the audio filter table
    videoFilters, // a filter chain from the video filter table
    headerLines, // HTTP header lines
    streamOptions, // libavformat options of the stream: reconnecting, time-outs and request headers
    // "key=value" pairs limited to the three mix level keys that valueRefusal passes on.
    resampleOptions,
    // Judged by isScreenshotFolder, not by the application's folders.
    screenshotFolder,
    audioDevice,
};

// Ties an option name to the way its value is judged. The name has to be lower case, because
// canonicalName lowers what it looks up.
struct OptionRule
{
    std::string_view name;
    Kind kind;
};

// Every option and property the application writes (the player start-up, its
// settings and stream tuning, tracks, audio state, filters, shaders, framing,
// live TV), the settings' own, and what a user's configuration commonly holds
// that neither runs, loads nor writes anything.
const std::vector<OptionRule> &optionRules()
{
    using K = Kind;
    // An entry admits more than the bare name: canonicalName also maps the list suffixes and the
    // "no-" form onto it. Use plain only for an option whose value names no file, since apart from
    // control characters such a value goes through as it is.
    static const std::vector<OptionRule> rules{
            // playback
            {"pause", K::plain},
            {"start", K::plain},
            {"end", K::plain},
            {"time-pos", K::plain},
            {"chapter", K::plain},
            {"speed", K::plain},
            {"keep-open", K::plain},
            {"loop-file", K::plain},
            {"force-seekable", K::plain},
            {"prefetch-playlist", K::plain},
            {"gapless-audio", K::plain},
            {"hr-seek", K::plain},
            {"hr-seek-framedrop", K::plain},
            {"framedrop", K::plain},
            {"video-sync", K::plain},
            {"msg-level", K::plain},
            {"hwdec", K::plain},
            {"hwdec-codecs", K::plain},
            {"vd-lavc-threads", K::plain},
            // tracks
            {"aid", K::plain},
            {"sid", K::plain},
            {"vid", K::plain},
            {"secondary-sid", K::plain},
            {"alang", K::plain},
            {"slang", K::plain},
            {"sub-auto", K::plain},
            {"sub-files", K::mediaList},
            {"audio-files", K::mediaList},
            // network and cache
            {"network-timeout", K::plain},
            {"stream-buffer-size", K::plain},
            {"cache", K::plain},
            {"cache-secs", K::plain},
            {"cache-pause", K::plain},
            {"demuxer-max-bytes", K::plain},
            {"demuxer-max-back-bytes", K::plain},
            {"demuxer-donate-buffer", K::plain},
            {"demuxer-readahead-secs", K::plain},
            {"demuxer-lavf-hacks", K::plain},
            {"http-header-fields", K::headerLines},
            {"user-agent", K::headerLines},
            {"referrer", K::headerLines},
            {"stream-lavf-o", K::streamOptions},
            {"demuxer-lavf-o", K::streamOptions},
            // audio
            {"volume", K::plain},
            {"volume-max", K::plain},
            {"mute", K::plain},
            {"audio-delay", K::plain},
            {"audio-device", K::audioDevice},
            {"audio-spdif", K::plain},
            {"audio-exclusive", K::plain},
            {"audio-channels", K::plain},
            {"audio-normalize-downmix", K::plain},
            {"audio-swresample-o", K::resampleOptions},
            {"audio-pitch-correction", K::plain},
            {"replaygain", K::plain},
            {"replaygain-preamp", K::plain},
            {"af", K::audioFilters},
            // subtitles
            {"sub-visibility", K::plain},
            {"secondary-sub-visibility", K::plain},
            {"sub-delay", K::plain},
            {"sub-ass", K::plain},
            {"sub-ass-override", K::plain},
            {"sub-ass-force-margins", K::plain},
            {"sub-ass-video-aspect-override", K::plain},
            {"sub-create-cc-track", K::plain},
            {"sub-pos", K::plain},
            {"sub-scale", K::plain},
            {"sub-font", K::plain},
            {"sub-font-size", K::plain},
            {"sub-color", K::plain},
            {"sub-bold", K::plain},
            {"sub-italic", K::plain},
            {"sub-border-size", K::plain},
            {"sub-border-color", K::plain},
            {"sub-border-style", K::plain},
            {"sub-back-color", K::plain},
            {"sub-shadow-offset", K::plain},
            {"sub-shadow-color", K::plain},
            {"sub-spacing", K::plain},
            {"sub-blur", K::plain},
            {"sub-gray", K::plain},
            {"sub-margin-x", K::plain},
            {"sub-margin-y", K::plain},
            {"sub-use-margins", K::plain},
            {"blend-subtitles", K::plain},
            {"sub-fonts-dir", K::appFolder},
            // picture
            {"vf", K::videoFilters},
            {"glsl-shaders", K::appFileList},
            {"glsl-shader-opts", K::plain},
            {"video-aspect-override", K::plain},
            {"panscan", K::plain},
            {"video-zoom", K::plain},
            {"video-pan-x", K::plain},
            {"video-pan-y", K::plain},
            {"video-align-x", K::plain},
            {"video-align-y", K::plain},
            {"video-rotate", K::plain},
            {"video-unscaled", K::plain},
            {"keepaspect", K::plain},
            {"deinterlace", K::plain},
            {"brightness", K::plain},
            {"contrast", K::plain},
            {"saturation", K::plain},
            {"gamma", K::plain},
            {"hue", K::plain},
            {"target-colorspace-hint", K::plain},
            {"tone-mapping", K::plain},
            {"tone-mapping-param", K::plain},
            {"hdr-compute-peak", K::plain},
            {"target-peak", K::plain},
            {"target-prim", K::plain},
            {"target-trc", K::plain},
            {"gamut-mapping-mode", K::plain},
            {"scale", K::plain},
            {"cscale", K::plain},
            {"dscale", K::plain},
            {"tscale", K::plain},
            {"dither-depth", K::plain},
            {"deband", K::plain},
            {"deband-iterations", K::plain},
            {"deband-threshold", K::plain},
            {"deband-range", K::plain},
            {"deband-grain", K::plain},
            {"interpolation", K::plain},
            {"correct-downscaling", K::plain},
            {"linear-downscaling", K::plain},
            {"sigmoid-upscaling", K::plain},
            // screenshots
            {"screenshot-directory", K::screenshotFolder},
            {"screenshot-format", K::plain},
    };
    return rules;
}

// Returns null for an unknown name. The pointer goes into the constant static table, so it stays
// valid and can be kept in a CanonicalName.
const OptionRule *findRule(std::string_view name)
{
    const auto &rules = optionRules();
    const auto it = std::find_if(rules.begin(), rules.end(), [&](const OptionRule &r) { return r.name == name; });
    return it == rules.end() ? nullptr : &*it;
}

// The list actions libmpv takes as name suffixes (and as "change-list" words).
constexpr std::array<std::string_view, 8> kListSuffixes{"-append", "-add", "-set",    "-pre",
                                                        "-clr",    "-del", "-remove", "-toggle"};

// What canonicalName makes of a written name: the table entry plus the decorations taken off it.
// The suffix and negated fields mean something only when rule is not null.
struct CanonicalName
{
    const OptionRule *rule = nullptr;
    std::string suffix; // one of kListSuffixes, or empty
    bool negated = false;
};

// The option a name writes, in libmpv's canonical form; no rule when it is not
// one the channels may write.
CanonicalName canonicalName(std::string_view raw)
{
    // For example "--options/Sub-Files-Append" gives the rule "sub-files" with suffix "-append",
    // and "no-sub-visibility" gives "sub-visibility" with negated set.
    CanonicalName out;
    std::string name = lowered(raw);
    if (startsWith(name, "--"))
        name.erase(0, 2);
    // Repeats until neither prefix is left, so nested forms such as
    // "options/file-local-options/volume" also arrive at the plain name.
    for (bool stripped = true; stripped;) {
        stripped = false;
        for (std::string_view path : {"options/", "file-local-options/"}) {
            if (startsWith(name, path)) {
                name.erase(0, path.size());
                stripped = true;
            }
        }
    }
    // A '/' that remains belongs to some other property path, and the result goes back without a
    // rule.
    if (name.find('/') != std::string::npos)
        return out;
    // A table name that itself begins with "no-" would be matched as it stands, before the prefix
    // is read as a negation.
    if (startsWith(name, "no-") && !findRule(name)) {
        name.erase(0, 3);
        out.negated = true;
    }
    // The whole name is tried before any suffix is cut, so an option whose own name ends like a
    // list action keeps its meaning.
    if (const OptionRule *rule = findRule(name)) {
        out.rule = rule;
        return out;
    }
    for (std::string_view suffix : kListSuffixes) {
        if (endsWith(name, suffix)) {
            if (const OptionRule *rule = findRule(std::string_view(name).substr(0, name.size() - suffix.size()))) {
                out.rule = rule;
                out.suffix = std::string(suffix);
            }
            // No suffix in the table is the ending of another, so after the first match none of
            // the rest can match and the search can stop.
            break;
        }
    }
    return out;
}

// The elements a list value adds, removes or sets, as libmpv reads them.
std::vector<std::string> listElements(std::string_view value, std::string_view suffix, char separator)
{
    if (suffix == "-append" || suffix == "-toggle" || suffix == "-remove")
        return {std::string(value)};
    return splitLibmpvList(value, separator);
}

// Reads one option name (plain characters up to '=') of a per-file list.
bool readName(std::string_view &p, std::string &out)
{
    std::size_t i = 0;
    while (i < p.size() && (isAlnum(p[i]) || p[i] == '-' || p[i] == '_' || p[i] == '/'))
        ++i;
    // The '=' has to follow the name directly. On failure p is left where it was, which
    // keyValueRefusal relies on when it quotes the offending text.
    if (i == 0 || i >= p.size() || p[i] != '=')
        return false;
    out = std::string(p.substr(0, i));
    // Moves past the name and its '=', so that readValue starts at the first character of the
    // value.
    p.remove_prefix(i + 1);
    return true;
}

// Reads one value the way libmpv's key-value lists do.
bool readValue(std::string_view &p, std::string &out)
{
    // A quoted value ends at the next '"' with no escapes inside. What follows it is left in p,
    // and the caller checks that it is a separator.
    if (!p.empty() && p[0] == '"') {
        const auto end = p.find('"', 1);
        if (end == std::string_view::npos)
            return false;
        out = std::string(p.substr(1, end - 1));
        p.remove_prefix(end + 1);
        return true;
    }
    if (!p.empty() && p[0] == '[') {
        int balance = 1;
        std::size_t i = 1;
        for (; i < p.size() && balance > 0; ++i) {
            if (p[i] == '[')
                ++balance;
            else if (p[i] == ']')
                --balance;
        }
        if (balance != 0)
            return false;
        // At this point i is one past the closing bracket: for "[ab]" it is 4, and substr(1, 2)
        // yields "ab". Inner brackets are counted and stay part of the value.
        out = std::string(p.substr(1, i - 2));
        p.remove_prefix(i);
        return true;
    }
    if (!p.empty() && p[0] == '%') {
        // Decimal only, without leading zeros: libmpv would read "%010%" as octal.
        std::size_t i = 1;
        while (i < p.size() && isDigit(p[i]))
            ++i;
        // A single "0" is a valid length. The limit on i allows at most nine digits, so the
        // conversion below cannot overflow.
        if (i == 1 || i >= p.size() || p[i] != '%' || (i > 2 && p[1] == '0') || i > 10)
            return false;
        const std::size_t length = std::stoul(std::string(p.substr(1, i - 1)));
        // The subtraction cannot wrap, because i points at the closing '%' inside the text. From
        // "%5%a,b=c,x=1" the value is "a,b=c" and ",x=1" remains.
        if (length > p.size() - i - 1)
            return false;
        out = std::string(p.substr(i + 1, length));
        p.remove_prefix(i + 1 + length);
        return true;
    }
    // A plain value runs to the next ','.
    const auto end = p.find(',');
    // An empty value is accepted, and without a ',' the whole rest is taken.
    out = std::string(p.substr(0, end));
    p.remove_prefix(end == std::string_view::npos ? p.size() : end);
    return true;
}

// "key=value" pairs with allowed keys and plain values (-remove names a key).
// The keys of `textKeys` take header text, which no control character
// reaches: in a pair of its own (-append, which libmpv reads as it stands), or
// in a list of pairs in libmpv's fixed-length quoting ("%<bytes>%<text>"),
// which ends where its length says whatever it holds. Every other value of a
// list is a plain word: an escape, a quote or a bracket could end it where
// libmpv reads otherwise and start another option.
std::string keyValueRefusal(std::string_view value, std::string_view suffix, const std::vector<std::string_view> &keys,
                            const std::vector<std::string_view> &textKeys = {})
{
    const auto has = [](const std::vector<std::string_view> &list, std::string_view key) {
        return std::find(list.begin(), list.end(), key) != list.end();
    };
    // A removal carries just a key, so the value is compared whole and there is no pair to parse.
    if (suffix == "-remove")
        return has(keys, value) || has(textKeys, value) ? std::string() : "unknown option key";
    if (value.empty())
        return {};
    // The value is one pair split at its first '='. Text keys accept whatever follows, further ','
    // and '=' included, while other keys need a plain word. Without an '=' the key is empty and
    // the pair is refused.
    if (suffix == "-append") {
        const std::size_t eq = value.find('=');
        const std::string_view key = eq == std::string_view::npos ? std::string_view() : value.substr(0, eq);
        const std::string_view text = eq == std::string_view::npos ? std::string_view() : value.substr(eq + 1);
        if (has(textKeys, key) || (has(keys, key) && everyCharIs(text, isPlainWord)))
            return {};
        return "option \"" + std::string(value.substr(0, eq)) + "\" is not one the application sets";
    }
    std::string_view p = value;
    // Reads pair after pair: "user_agent=%5%a,b=c,timeout=5" gives user_agent the text "a,b=c" by
    // its length, and then timeout the plain word "5".
    while (!p.empty()) {
        std::string key;
        std::string text;
        const bool named = readName(p, key);
        const bool quoted = named && !p.empty() && p[0] == '%';
        if (quoted) {
            if (!readValue(p, text))
                return "option \"" + key + "\" has a value that does not parse";
        } else if (named) {
            // An unquoted value is taken only as far as plain-word characters reach, even for a
            // text key. In "user_agent=a b" it stops at the space, and the test for ',' below then
            // refuses the list.
            const auto end = std::find_if_not(p.begin(), p.end(), isPlainWord);
            text = std::string(p.begin(), end);
            p.remove_prefix(text.size());
        }
        // Fixed-length quoting does not widen what an ordinary key may hold: its decoded text
        // still has to be a plain word.
        if (!named || !(has(keys, key) || has(textKeys, key))
            || (!has(textKeys, key) && !everyCharIs(text, isPlainWord)))
            return "option \"" + (named ? key : std::string(p.substr(0, p.find(','))))
                    + "\" is not one the application sets";
        // The list may end only here, right after a value. A trailing ',' is refused by the next
        // test.
        if (p.empty())
            break;
        // Only ',': a plain value runs up to it, ':' included.
        if (p[0] != ',' || p.size() == 1)
            return "option \"" + key + "\" is not followed by another";
        p.remove_prefix(1);
    }
    return {};
}

// Judges a value by the kind of its option. The rule in name must not be null, which
// propertyRefusal ensures before it calls this.
std::string valueRefusal(const CanonicalName &name, std::string_view value, const PlayerFolders &folders)
{
    // This comes before every early return, so it holds for all kinds and suffixes. For header
    // lines it is the only test, and it keeps a line break from starting another header.
    if (hasControlCharacter(value))
        return "control character in the value";
    const std::string_view suffix = name.suffix;
    // Settled ahead of the kinds, because a folder or device option would otherwise refuse the
    // empty value that clearing needs.
    if (suffix == "-clr")
        return value.empty() ? std::string() : "value given to a clearing action";
    if (name.negated && name.rule->kind != Kind::plain)
        return "\"no-\" form of a list or path option";
    // Deletion names entries by index or label, such as "0,-1" or "@ln", so the tests for paths
    // and filters do not apply to it.
    if (suffix == "-del")
        return everyCharIs(value, [](char c) { return isAlnum(c) || c == ',' || c == '-' || c == '_' || c == '@'; })
                ? std::string()
                : "bad index list";
    switch (name.rule->kind) {
    case Kind::plain:
    case Kind::headerLines:
        return {};
    case Kind::mediaList:
        for (const std::string &location : listElements(value, suffix, ':')) {
            // Empty elements pass, which lets an empty value set an empty list.
            if (!location.empty() && !isAllowedMediaLocation(location))
                return "location of a scheme or kind the player does not open";
        }
        return {};
    case Kind::appFileList:
        for (const std::string &path : listElements(value, suffix, ':')) {
            if (!path.empty() && !isInsideFolders(path, folders))
                return "file outside the application's folders";
        }
        return {};
    case Kind::appFolder:
        // A single folder is not a list, so suffix forms are refused; the clearing form has
        // already been dealt with above. An empty value fails in isInsideFolders.
        return suffix.empty() && isInsideFolders(value, folders) ? std::string()
                                                                 : "folder outside the application's folders";
    case Kind::audioFilters:
        return filterChainRefusal(value, audioFilters());
    case Kind::videoFilters:
        return filterChainRefusal(value, videoFilters());
    case Kind::streamOptions:
        return keyValueRefusal(value, suffix,
                               {"reconnect", "reconnect_at_eof", "reconnect_streamed", "reconnect_on_network_error",
                                "reconnect_on_http_error", "reconnect_delay_max", "timeout", "rw_timeout"},
                               {"user_agent", "referer", "headers"});
    case Kind::resampleOptions:
        return keyValueRefusal(value, suffix, {"center_mix_level", "surround_mix_level", "lfe_mix_level"});
    case Kind::screenshotFolder:
        return suffix.empty() && isScreenshotFolder(value) ? std::string() : "screenshot folder";
    case Kind::audioDevice:
        return suffix.empty() && isAudioDevice(value) ? std::string() : "audio device";
    }
    // Each Kind returns from the switch, which has no default so that a compiler can warn when a
    // new kind is not handled. A value that gets here is refused.
    return "unknown rule";
}

// ---- commands -------------------------------------------------------------------

// Command prefixes libmpv accepts before the command name; "expand-properties"
// is not among them, since expanded words would escape these checks.
constexpr std::array<std::string_view, 10> kPrefixes{"osd-auto", "no-osd", "osd-bar", "osd-msg",    "osd-msg-bar",
                                                     "raw",      "async",  "sync",    "repeatable", "nonrepeatable"};

// The comparison is exact, so a prefix in other letter case counts as the command name and is
// refused as unknown.
bool isPrefix(std::string_view w)
{
    return std::find(kPrefixes.begin(), kPrefixes.end(), w) != kPrefixes.end();
}

using Args = std::vector<std::string>;

// One admitted command. Both bounds are inclusive and count the words after the command name.
// admitCommand tests them before it calls check, so a check may index the first minArgs words
// without looking at the size; lowering a minimum means revisiting its check.
struct CommandRule
{
    std::string_view name;
    std::size_t minArgs;
    std::size_t maxArgs;
    // Why these arguments are refused; empty when they may go.
    std::string (*check)(const Args &args, const PlayerFolders &folders);
};

// For commands whose words name no file or option. The word count and control characters are still
// tested by admitCommand.
std::string anyArguments(const Args &, const PlayerFolders &)
{
    return {};
}

std::string trackAdd(const Args &args, const PlayerFolders &)
{
    // args[0] exists because both commands that use this check require at least one word. Words
    // after the flag get no further test here.
    if (!isAllowedMediaLocation(args[0]))
        return "location of a scheme or kind the player does not open";
    if (args.size() > 1 && args[1] != "select" && args[1] != "auto" && args[1] != "cached")
        return "unknown flag";
    return {};
}

std::string screenshotFlags(const Args &args, const PlayerFolders &)
{
    // Flags are joined by '+', as in "subtitles+window". No word at all is fine, but an empty word
    // gives one empty flag and is refused.
    for (const std::string &flag : args.empty() ? Args{} : splitLibmpvList(args[0], '+')) {
        if (flag != "subtitles" && flag != "video" && flag != "window")
            return "screenshot flag \"" + flag + "\"";
    }
    return {};
}

std::string setArguments(const Args &args, const PlayerFolders &folders)
{
    return propertyRefusal(args[0], args[1], folders);
}

// add, multiply and cycle change a value by its type: only plain ones.
std::string stepArguments(const Args &args, const PlayerFolders &)
{
    const CanonicalName name = canonicalName(args[0]);
    // A suffix or "no-" form makes no sense for a step, so only the plain name of a listed option
    // is accepted.
    if (!name.rule || !name.suffix.empty() || name.negated)
        return "\"" + args[0] + "\" is not a property the application writes";
    // The resulting value is computed by libmpv and cannot be examined here, which rules out every
    // kind whose values need a check.
    if (name.rule->kind != Kind::plain)
        return "\"" + args[0] + "\" takes only checked values";
    return {};
}

std::string cycleValues(const Args &args, const PlayerFolders &folders)
{
    // With "!reverse" in front, the property moves to the second word. "!reverse speed" alone
    // meets the minimum of two words but has no value to cycle, so the size is tested again.
    std::size_t at = args[0] == "!reverse" ? 1 : 0;
    if (args.size() < at + 2)
        return "nothing to cycle through";
    for (std::size_t i = at + 1; i < args.size(); ++i) {
        // Each value is checked, not just the first, because repeated use of the command can set
        // any of them.
        std::string refusal = propertyRefusal(args[at], args[i], folders);
        if (!refusal.empty())
            return refusal;
    }
    return {};
}

std::string changeList(const Args &args, const PlayerFolders &folders)
{
    // Rewrites the command into the suffixed option name: "sub-files" with "append" is judged as
    // "sub-files-append", so both spellings follow the same rules. The action is looked up first,
    // so only a known suffix is joined to the name.
    const std::string suffix = "-" + args[1];
    if (std::find(kListSuffixes.begin(), kListSuffixes.end(), suffix) == kListSuffixes.end())
        return "unknown list action \"" + args[1] + "\"";
    return propertyRefusal(args[0] + suffix, args[2], folders);
}

// Everything the application sends; "loadfile" has its own reader below.
const std::vector<CommandRule> &commandRules()
{
    // Command names are compared exactly, and one without an entry is refused. A command that can
    // open a location or write an option needs a check of its own instead of anyArguments.
    static const std::vector<CommandRule> rules{
            {"seek", 1, 3, anyArguments},
            {"revert-seek", 0, 1, anyArguments},
            {"sub-seek", 1, 2, anyArguments},
            {"sub-step", 1, 2, anyArguments},
            {"frame-step", 0, 2, anyArguments},
            {"frame-back-step", 0, 0, anyArguments},
            {"stop", 0, 1, anyArguments},
            {"playlist-next", 0, 1, anyArguments},
            {"playlist-prev", 0, 1, anyArguments},
            {"playlist-remove", 1, 1, anyArguments},
            {"playlist-clear", 0, 0, anyArguments},
            {"playlist-move", 2, 2, anyArguments},
            {"playlist-play-index", 1, 1, anyArguments},
            {"sub-add", 1, 4, trackAdd},
            {"audio-add", 1, 4, trackAdd},
            {"sub-remove", 0, 1, anyArguments},
            {"audio-remove", 0, 1, anyArguments},
            {"sub-reload", 0, 1, anyArguments},
            {"audio-reload", 0, 1, anyArguments},
            {"ao-reload", 0, 0, anyArguments},
            {"screenshot", 0, 1, screenshotFlags},
            {"set", 2, 2, setArguments},
            {"add", 1, 2, stepArguments},
            {"multiply", 2, 2, stepArguments},
            {"cycle", 1, 2, stepArguments},
            {"cycle-values", 2, std::numeric_limits<std::size_t>::max(), cycleValues},
            {"change-list", 3, 3, changeList},
    };
    return rules;
}

// The second word of loadfile has to be one of these whenever there is one, even if only options
// are to follow.
constexpr std::array<std::string_view, 7> kLoadFlags{"replace",          "append",    "append-play",   "insert-next",
                                                     "insert-next-play", "insert-at", "insert-at-play"};

// A refusal carries no words, while an admitted command carries its words and an empty reason.
CommandAdmission refuse(std::string reason)
{
    return CommandAdmission{{}, std::move(reason)};
}

// loadfile <url> [<flags> [<index>] [<options>]]
CommandAdmission admitLoadfile(Args words, std::size_t at, const PlayerFolders &folders, unsigned long clientApiVersion)
{
    // The arguments are copied out before words is cut back to the prefixes and the command name.
    // From there on a word is added again only once it has been checked.
    const Args args(words.begin() + std::ptrdiff_t(at) + 1, words.end());
    words.resize(at + 1);
    if (args.empty() || !isAllowedMediaLocation(args[0]))
        return refuse("location of a scheme or kind the player does not open");
    words.push_back(args[0]);
    if (args.size() == 1)
        return {words, {}};
    if (std::find(kLoadFlags.begin(), kLoadFlags.end(), args[1]) == kLoadFlags.end())
        return refuse("unknown load flag");
    words.push_back(args[1]);
    std::size_t next = 2;
    std::optional<std::string> index;
    // A third word that is an integer is the index; anything else is taken as the options. So
    // "loadfile <url> append start=10" needs no index.
    if (next < args.size() && isInteger(args[next]))
        index = args[next++];
    std::optional<std::string> options;
    if (next < args.size())
        options = args[next++];
    // Words left over after the optional index and options fit no known form of the command.
    if (next != args.size())
        return refuse("too many words");

    // From client API 2.3 on, libmpv expects the index before the options, so "-1" fills the place
    // when only options were given. Older versions take the options right after the flag and get
    // no index word.
    const bool takesIndex = clientApiVersion >= mpvClientApiVersion(2, 3);
    if (takesIndex && (index || options))
        words.push_back(index.value_or("-1"));
    if (!options)
        return {words, {}};
    std::vector<OptionPair> pairs;
    // The list has to parse to its end, since the checks below see only the parsed pairs.
    if (!parseOptionList(*options, pairs))
        return refuse("per-file options that do not parse completely");
    for (OptionPair &pair : pairs) {
        if (lowered(pair.name) == "sub-files") {
            // Here the list separator is ':'; a ':' inside a path is written "\:".
            std::string joined;
            for (const std::string &file : splitEscapedList(pair.value)) {
                if (!isAllowedMediaLocation(file))
                    return refuse("subtitle location of a scheme or kind the player does not open");
                if (!joined.empty())
                    joined += ':';
                for (char ch : file) {
                    // Without the backslash libmpv would split the location at the ':' of its
                    // scheme.
                    if (ch == ':')
                        joined += '\\';
                    joined += ch;
                }
            }
            pair.value = std::move(joined);
            // The general check is skipped, because every location was already tested in its
            // unescaped form.
            continue;
        }
        // The other per-file options follow the same rules as a "set" command.
        std::string refusal = propertyRefusal(pair.name, pair.value, folders);
        if (!refusal.empty())
            return refuse("per-file option " + pair.name + ": " + refusal);
    }
    // The options are written anew with the length of each value in front, so libmpv reads exactly
    // the values checked here, whatever quoting the input used.
    words.push_back(formatOptionList(pairs));
    return {words, {}};
}

} // namespace

// The callback keeps its own copy of paths and works out the folders on each call, so it does not
// depend on the caller's object.
PlayerFolders playerFoldersOf(AppPaths paths)
{
    return [paths] {
        std::vector<std::string> roots;
        // cleanPath also removes a trailing slash, which isInsideFolders needs because it looks
        // for the '/' right behind the root.
        for (const QString &dir : {paths.dataRoot(), paths.supportDir(), paths.cacheDir(), paths.tempDir()})
            roots.push_back(QDir::cleanPath(dir).toStdString());
        return roots;
    };
}

// Accepts an absolute path, a file URL with an absolute path, or a URL of one of the listed
// network schemes. Relative names are refused, as are forms without "://" such as "data:...".
bool isAllowedMediaLocation(std::string_view location)
{
    if (location.empty() || hasControlCharacter(location))
        return false;
    if (location[0] == '/')
        return true;
    const std::size_t schemeEnd = location.find("://");
    if (schemeEnd == std::string_view::npos || schemeEnd == 0)
        return false;
    const std::string scheme = lowered(location.substr(0, schemeEnd));
    if (scheme == "file")
        return startsWith(location.substr(schemeEnd + 3), "/");
    for (std::string_view allowed : {"http", "https", "rtsp", "rtmp", "rtmps", "rtp", "udp"}) {
        if (scheme == allowed)
            return true;
    }
    return false;
}

// The common check for an option write, shared by set, cycle-values, change-list and per-file
// options. An empty result allows it; otherwise the reason names the option as the caller wrote
// it.
std::string propertyRefusal(std::string_view name, std::string_view value, const PlayerFolders &folders)
{
    const CanonicalName canonical = canonicalName(name);
    // This has to come before valueRefusal, which uses the rule without testing it.
    if (!canonical.rule)
        return "\"" + std::string(name) + "\" is not an option the application writes";
    std::string refusal = valueRefusal(canonical, value, folders);
    if (!refusal.empty())
        return std::string(name) + ": " + refusal;
    return {};
}

// Returns the words to send, or no words and a reason. Except for loadfile, an admitted command
// comes back word for word, with its prefixes.
CommandAdmission admitCommand(const std::vector<std::string> &words, const PlayerFolders &folders,
                              unsigned long clientApiVersion)
{
    std::size_t at = 0;
    // Any number of prefixes may stand before the name; at ends up on the command itself.
    while (at < words.size() && isPrefix(words[at]))
        ++at;
    if (at >= words.size())
        return refuse("no command");
    const std::string &name = words[at];
    // Its words depend on each other and on the client API version, so a word count and a single
    // check are not enough.
    if (name == "loadfile")
        return admitLoadfile(words, at, folders, clientApiVersion);
    const auto &rules = commandRules();
    const auto rule = std::find_if(rules.begin(), rules.end(), [&](const CommandRule &r) { return r.name == name; });
    if (rule == rules.end())
        return refuse("\"" + name + "\" is not a command the application sends");
    const Args args(words.begin() + std::ptrdiff_t(at) + 1, words.end());
    // Has to stay ahead of the rule's check, which relies on the minimum number of words being
    // there.
    if (args.size() < rule->minArgs || args.size() > rule->maxArgs)
        return refuse("wrong number of words for \"" + name + "\"");
    if (std::any_of(args.begin(), args.end(), [](const std::string &a) { return hasControlCharacter(a); }))
        return refuse("control character in a word");
    std::string refusal = rule->check(args, folders);
    if (!refusal.empty())
        return refuse(std::move(refusal));
    return {words, {}};
}

// Splits "name=value" pairs, with values read by readValue. An empty text is a valid list without
// pairs. After a failure out may still hold the pairs read so far, so it should be used only when
// the result is true.
bool parseOptionList(std::string_view text, std::vector<OptionPair> &out)
{
    out.clear();
    std::string_view p = text;
    while (!p.empty()) {
        OptionPair pair;
        if (!readName(p, pair.name) || !readValue(p, pair.value))
            return false;
        out.push_back(std::move(pair));
        if (p.empty())
            break;
        // libmpv takes ',' and ':' alike between pairs.
        if (p[0] != ',' && p[0] != ':')
            return false;
        // A separator promises another pair, so a list that ends in one does not count as
        // completely parsed.
        p.remove_prefix(1);
        if (p.empty())
            return false;
    }
    return true;
}

// The counterpart of parseOptionList: the value "10" of start is written as "start=%2%10". Names
// are copied unchanged and need to be of the form readName accepts.
std::string formatOptionList(const std::vector<OptionPair> &pairs)
{
    std::string out;
    for (const auto &p : pairs) {
        if (!out.empty())
            out += ',';
        // The length is in bytes, not characters, as the format requires. Text of that length is
        // read without looking at its content, so ',' or quotes in a value need no escape.
        out += p.name + "=%" + std::to_string(p.value.size()) + "%" + p.value;
    }
    return out;
}

} // namespace zorvan
