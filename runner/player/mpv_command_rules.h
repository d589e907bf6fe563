#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mpv {

// The player channels never run programs or load code: commands "run",
// "subprocess" and "load-script", key bindings (which could run them later),
// and the options "script", "scripts", "input-conf" and "include" (also when
// set through "set"-like commands, property paths, list suffixes or the
// per-file options of "loadfile" and "loadlist") are refused.
bool isRefusedOption(std::string_view name);
bool isRefusedCommand(const std::vector<std::string> &words);

// The libmpv error code a refused command or property write completes with.
constexpr int kRefusedError = -4; // MPV_ERROR_INVALID_PARAMETER

// Fits a command to the libmpv in use: below client API 2.3 "loadfile" takes no
// index word before its options, so a numeric one is dropped; the "sub-files"
// per-file option arrives as the application builds it (';'-joined, with '\'
// and ';' escaped) and is rewritten with this platform's list separator ':'
// (a ':' inside a path escaped as "\:"), so every file is added on its own.
std::vector<std::string> adaptCommand(std::vector<std::string> words, unsigned long clientApiVersion);

// Reads a per-file option string ("a=1,b=%3%x,y") into name/value pairs, with
// libmpv's quoting forms; false when it is malformed.
struct OptionPair {
    std::string name;
    std::string value;
};
bool parseOptionList(std::string_view text, std::vector<OptionPair> &out);
// Writes pairs back, every value in fixed-length quoting.
std::string formatOptionList(const std::vector<OptionPair> &pairs);

} // namespace mpv
