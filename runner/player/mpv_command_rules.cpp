/*
 * Decides which libmpv commands and options are refused, and rewrites "loadfile" commands to suit
 * the libmpv in use. Both jobs find the per-file options word with optionsIndex and split it with
 * parseOptionList; refusal then tests the option names with isRefusedOption, while adaptCommand
 * changes the "sub-files" value and writes the pairs back with formatOptionList. The functions
 * keep no state between calls, and an options word that can't be parsed is neither refused nor
 * rewritten here.
 */
#include "runner/player/mpv_command_rules.h"

#include <mpv/client.h>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace mpv {

namespace {

// substr clips at the end of s, so a shorter s simply compares unequal.
bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool endsWith(std::string_view s, std::string_view p)
{
    // The size test comes first: without it the unsigned subtraction would wrap for a short s and
    // substr would throw.
    return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}

// Command prefixes libmpv accepts before the command name.
bool isPrefix(std::string_view w)
{
    static constexpr std::array<std::string_view, 11> prefixes{
        "osd-auto", "no-osd", "osd-bar", "osd-msg", "osd-msg-bar", "raw",
        "expand-properties", "repeatable", "async", "sync", "nonrepeatable"};
    return std::find(prefixes.begin(), prefixes.end(), w) != prefixes.end();
}

// Accepts an optional sign followed by digits only: "-1" and "+5" pass, "-" and an empty word do
// not. The range isn't checked, as callers need only the word's form.
bool isInteger(std::string_view s)
{
    if (!s.empty() && (s[0] == '-' || s[0] == '+'))
        s.remove_prefix(1);
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Reads one name or value the way libmpv's option lists do.
bool readPart(std::string_view &p, std::string &out)
{
    // Quoted form: the text runs to the next quote mark, with no escapes inside; an unclosed quote
    // fails.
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
        // Brackets nest, so the scan counts them: for "[a[b]]" i stops at 6, one past the closing
        // bracket, and substr(1, 4) gives "a[b]".
        for (; i < p.size() && balance > 0; ++i) {
            if (p[i] == '[')
                ++balance;
            else if (p[i] == ']')
                --balance;
        }
        if (balance != 0)
            return false;
        out = std::string(p.substr(1, i - 2));
        p.remove_prefix(i);
        return true;
    }
    if (!p.empty() && p[0] == '%') {
        std::size_t i = 1;
        while (i < p.size() && p[i] >= '0' && p[i] <= '9')
            ++i;
        if (i == 1 || i >= p.size() || p[i] != '%')
            return false;
        const std::size_t length = std::strtoul(std::string(p.substr(1, i - 1)).c_str(), nullptr, 10);
        // For "%3%x,y" i is 2 and 6 - 2 - 1 = 3 bytes remain, so a length of 3 just fits and "x,y"
        // is taken whole, comma included. Comparing with the remainder, rather than adding to
        // length, avoids overflow on a huge number.
        if (length > p.size() - i - 1)
            return false;
        out = std::string(p.substr(i + 1, length));
        p.remove_prefix(i + 1 + length);
        return true;
    }
    // Bare form: stops before the first special character and leaves it for the caller, which
    // decides whether it may follow. The result may be empty; parseOptionList rejects that for
    // names but not for values.
    const auto end = p.find_first_of(":=,\\%\"'[]");
    out = std::string(p.substr(0, end));
    p.remove_prefix(end == std::string_view::npos ? p.size() : end);
    return true;
}

// Splits the application's escaped list ("a\;b;c\\d") into its paths.
std::vector<std::string> splitEscapedList(std::string_view text)
{
    std::vector<std::string> out;
    std::string current;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A backslash makes the next character literal, whatever it is; one at the very end has
        // nothing to escape and is kept.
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
    // Empty entries are dropped, so empty text gives no paths and "a;;b" gives two.
    out.erase(std::remove(out.begin(), out.end(), std::string()), out.end());
    return out;
}

// Index of the per-file options word of "loadfile"/"loadlist", or 0 for none.
std::size_t optionsIndex(const std::vector<std::string> &words, std::size_t at)
{
    // loadfile <url> [<flags> [<index>] [<options>]]: the options are the word
    // after the flags, or after a numeric index.
    std::size_t i = at + 3;
    // With at = 0, "loadfile f replace x=1" gives 3 and "loadfile f replace 0 x=1" gives 4. A
    // found index is at least 3, which leaves 0 free to mean none.
    if (i < words.size() && isInteger(words[i]))
        ++i;
    return i < words.size() ? i : 0;
}

} // namespace

// Reduces the name to its bare option before comparing: "options/scripts-append" loses the prefix,
// then the suffix, and matches "scripts".
bool isRefusedOption(std::string_view name)
{
    for (std::string_view prefix : {"options/", "file-local-options/"}) {
        if (startsWith(name, prefix))
            name.remove_prefix(prefix.size());
    }
    for (std::string_view suffix : {"-append", "-add", "-set", "-pre", "-clr", "-del", "-remove", "-toggle"}) {
        if (endsWith(name, suffix)) {
            name.remove_suffix(suffix.size());
            break;
        }
    }
    return name == "script" || name == "scripts" || name == "input-conf" || name == "include";
}

bool isRefusedCommand(const std::vector<std::string> &words)
{
    // A command may carry several prefixes, so they are skipped before the name is looked at: in
    // "no-osd async run x" at ends at 2. Words that are prefixes alone name no command and are not
    // refused.
    std::size_t at = 0;
    while (at < words.size() && isPrefix(words[at]))
        ++at;
    if (at >= words.size())
        return false;
    const std::string &name = words[at];
    if (name == "run" || name == "subprocess" || name == "load-script" || name == "keybind"
        || name == "define-section")
        return true;
    if (name == "set" || name == "add" || name == "cycle" || name == "multiply" || name == "change-list") {
        return words.size() > at + 1 && isRefusedOption(words[at + 1]);
    }
    if (name == "cycle-values") {
        std::size_t i = at + 1;
        // The optional "!reverse" stands before the property name, which then sits one word
        // further on.
        if (i < words.size() && words[i] == "!reverse")
            ++i;
        return i < words.size() && isRefusedOption(words[i]);
    }
    if (name == "loadfile" || name == "loadlist") {
        const std::size_t i = optionsIndex(words, at);
        if (i == 0)
            return false;
        std::vector<OptionPair> pairs;
        if (!parseOptionList(words[i], pairs))
            return false; // libmpv refuses it as well
        return std::any_of(pairs.begin(), pairs.end(), [](const OptionPair &p) { return isRefusedOption(p.name); });
    }
    return false;
}

// Consumes text pair by pair through readPart, which advances p. A name without '=' gets an empty
// value, empty text gives no pairs, and one trailing comma is accepted. After a false return, out
// may still hold the pairs read so far, so callers must not use it.
bool parseOptionList(std::string_view text, std::vector<OptionPair> &out)
{
    out.clear();
    std::string_view p = text;
    while (!p.empty()) {
        OptionPair pair;
        if (!readPart(p, pair.name) || pair.name.empty())
            return false;
        if (!p.empty() && p[0] == '=') {
            p.remove_prefix(1);
            if (!readPart(p, pair.value))
                return false;
        }
        out.push_back(std::move(pair));
        if (p.empty())
            break;
        if (p[0] != ',')
            return false;
        p.remove_prefix(1);
    }
    return true;
}

std::string formatOptionList(const std::vector<OptionPair> &pairs)
{
    std::string out;
    for (const auto &p : pairs) {
        if (!out.empty())
            out += ',';
        // The length counts bytes, as readPart does, so commas or quotes in a value need no
        // escaping: name a with value "x,y" becomes "a=%3%x,y".
        out += p.name + "=%" + std::to_string(p.value.size()) + "%" + p.value;
    }
    return out;
}

std::vector<std::string> adaptCommand(std::vector<std::string> words, unsigned long clientApiVersion)
{
    if (words.empty() || words[0] != "loadfile")
        return words;
    // Must come before optionsIndex: {loadfile, f, replace, 0, x=1} shrinks to four words, and the
    // options are then found at 3.
    if (clientApiVersion < MPV_MAKE_VERSION(2, 3) && words.size() >= 4 && isInteger(words[3]))
        words.erase(words.begin() + 3);
    const std::size_t i = optionsIndex(words, 0);
    if (i == 0)
        return words;
    std::vector<OptionPair> pairs;
    if (!parseOptionList(words[i], pairs))
        return words;
    // Without "sub-files" the options word stays exactly as it came instead of being requoted.
    const bool hasSubFiles =
        std::any_of(pairs.begin(), pairs.end(), [](const OptionPair &p) { return p.name == "sub-files"; });
    if (!hasSubFiles)
        return words;
    std::vector<OptionPair> adapted;
    for (const auto &p : pairs) {
        if (p.name != "sub-files") {
            adapted.push_back(p);
            continue;
        }
        // Here the list separator is ':'; a ':' inside a path is written "\:".
        std::string joined;
        // For example "/a:b.srt;/c.srt" becomes "/a\:b.srt:/c.srt".
        for (const std::string &file : splitEscapedList(p.value)) {
            if (!joined.empty())
                joined += ':';
            for (char ch : file) {
                if (ch == ':')
                    joined += '\\';
                joined += ch;
            }
        }
        adapted.push_back({"sub-files", joined});
    }
    words[i] = formatOptionList(adapted);
    return words;
}

} // namespace mpv
