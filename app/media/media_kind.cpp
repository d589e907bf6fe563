/*
 * Folds type words into MediaKind through a fixed lookup table in which several words can share a
 * kind, such as "show" and "series"; a missing or unlisted word ends as unknown instead of raising
 * an error.
 */
#include "app/media/media_kind.h"

#include <QHash>

namespace zorvan {

MediaKind mediaKindFromString(const std::optional<QString> &word)
{
    if (!word)
        return MediaKind::unknown;
    // Built once, on the first call that has a word, and only read afterwards. Keys must be lower
    // case because the lookup lowers the word first: a key written "BoxSet" would never match.
    static const QHash<QString, MediaKind> words = {
        {QStringLiteral("movie"), MediaKind::movie},
        {QStringLiteral("show"), MediaKind::show},
        {QStringLiteral("series"), MediaKind::show},
        {QStringLiteral("season"), MediaKind::season},
        {QStringLiteral("episode"), MediaKind::episode},
        {QStringLiteral("artist"), MediaKind::artist},
        {QStringLiteral("musicartist"), MediaKind::artist},
        {QStringLiteral("album"), MediaKind::album},
        {QStringLiteral("musicalbum"), MediaKind::album},
        {QStringLiteral("track"), MediaKind::track},
        {QStringLiteral("audio"), MediaKind::track},
        {QStringLiteral("collection"), MediaKind::collection},
        {QStringLiteral("boxset"), MediaKind::collection},
        {QStringLiteral("playlist"), MediaKind::playlist},
        {QStringLiteral("clip"), MediaKind::clip},
        {QStringLiteral("trailer"), MediaKind::clip},
        {QStringLiteral("video"), MediaKind::clip},
        {QStringLiteral("musicvideo"), MediaKind::clip},
        {QStringLiteral("photo"), MediaKind::photo},
        {QStringLiteral("folder"), MediaKind::folder},
        {QStringLiteral("collectionfolder"), MediaKind::folder},
    };
    // "MusicAlbum" is lowered to "musicalbum" and gives album; an empty word has no entry and
    // gives unknown.
    return words.value(word->toLower(), MediaKind::unknown);
}

} // namespace zorvan
