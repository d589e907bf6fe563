/*
 * Maps a server's type word to a MediaKind by lower-casing it into a small stack buffer and
 * searching a fixed word table. Both entry points end in the same lookup; the UTF-8 one handles
 * short ASCII words itself, without building a QString, and hands other words to the QString one.
 */
#include "app/media/items/media_kind.h"

#include <algorithm>
#include <utility>

namespace zorvan {

namespace {

// The type words, lower-cased.
constexpr std::pair<std::string_view, MediaKind> kWords[] = {
        {"movie", MediaKind::movie},        {"show", MediaKind::show},         {"series", MediaKind::show},
        {"season", MediaKind::season},      {"episode", MediaKind::episode},   {"artist", MediaKind::artist},
        {"musicartist", MediaKind::artist}, {"album", MediaKind::album},       {"musicalbum", MediaKind::album},
        {"track", MediaKind::track},        {"audio", MediaKind::track},       {"collection", MediaKind::collection},
        {"boxset", MediaKind::collection},  {"playlist", MediaKind::playlist}, {"clip", MediaKind::clip},
        {"trailer", MediaKind::clip},       {"video", MediaKind::clip},        {"musicvideo", MediaKind::clip},
        {"photo", MediaKind::photo},        {"folder", MediaKind::folder},     {"collectionfolder", MediaKind::folder},
};
// The length of "collectionfolder", the longest word in kWords. It also sizes the stack buffers,
// so a longer word added to the table needs this raised or it can never match.
constexpr std::size_t kLongestWord = 16;

MediaKind kindOfLowered(std::string_view lowered)
{
    for (const auto &[word, kind] : kWords) {
        if (word == lowered)
            return kind;
    }
    return MediaKind::unknown;
}

} // namespace

MediaKind mediaKindFromString(const std::optional<QString> &word)
{
    if (!word)
        return MediaKind::unknown;
    const QString lowered = word->toLower();
    // Checked after lower-casing, which can change the length; it also keeps the loop below inside
    // the buffer.
    if (lowered.size() > qsizetype(kLongestWord))
        return MediaKind::unknown;
    char ascii[kLongestWord];
    for (qsizetype i = 0; i < lowered.size(); ++i) {
        const char16_t c = lowered[i].unicode();
        if (c >= 0x80)
            return MediaKind::unknown; // every word is ASCII
        ascii[i] = char(c);
    }
    return kindOfLowered(std::string_view(ascii, std::size_t(lowered.size())));
}

MediaKind mediaKindFromUtf8(std::optional<std::string_view> word)
{
    if (!word)
        return MediaKind::unknown;
    // An ASCII word is lower-cased here; any other takes Unicode's rules.
    if (word->size() > kLongestWord || std::any_of(word->begin(), word->end(), [](char c) { return uchar(c) >= 0x80; }))
        return mediaKindFromString(QString::fromUtf8(word->data(), qsizetype(word->size())));
    // At most 16 ASCII bytes reach this point. The buffer has no terminating zero, so the view is
    // given its length.
    char lowered[kLongestWord];
    for (std::size_t i = 0; i < word->size(); ++i) {
        const char c = (*word)[i];
        lowered[i] = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    }
    return kindOfLowered(std::string_view(lowered, word->size()));
}

} // namespace zorvan
