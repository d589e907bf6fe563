/*
 * Picks one entry from a server's "MediaSources" list, with a separate rule for each use: playback
 * from an item's record, a PlaybackInfo negotiation and a download. Requested ids pass through
 * normalizedJellyfinSourceId first, so a blank id counts as no request. Playback compares ids
 * exactly and falls back to an index, while the other two ignore case and give none when a
 * requested id has no match. Separately, a caught negotiation error is sorted into those that
 * allow the static stream and those that do not.
 */
#include "app/services/jellyfin/jellyfin_playback_bundle.h"

#include "app/exceptions/media_server_exceptions.h"
#include "app/services/jellyfin/jellyfin_media_info_mapper.h"
#include "app/utils/errors.h"

namespace zorvan {

namespace {

using json_view::member;

// Null and wrongly typed values are kept apart: null gives none, while a value that cannot be read
// as text throws with the key in the message.
std::optional<QString> textOrAbsent(const Json &map, std::string_view key)
{
    const Json &value = member(map, key);
    if (json_view::isNull(value))
        return std::nullopt;
    if (std::optional<QString> text = json_view::text(value))
        return text;
    throw TypeError(QStringLiteral("Jellyfin media source member \"%1\" must be text")
                            .arg(QString::fromUtf8(key.data(), qsizetype(key.size()))));
}

// Only the wanted id has been trimmed by the callers; the entry's own id is compared as sent, so "
// abc" in the entry does not equal "abc". An entry without a text id matches nothing.
template <JsonTree V>
bool idEqualsIgnoringCase(const V &entry, const QString &id)
{
    const std::optional<QString> entryId = json_view::text(member(entry, "Id"));
    return entryId && entryId->compare(id, Qt::CaseInsensitive) == 0;
}

} // namespace

std::optional<QString> normalizedJellyfinSourceId(const std::optional<QString> &id)
{
    if (!id)
        return std::nullopt;
    const QString trimmed = id->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

std::optional<QString> JellyfinPlaybackBundle::pinnedSourceId() const
{
    return normalizedJellyfinSourceId(sourceId);
}

std::optional<JellyfinPlaybackBundle> jellyfinPlaybackBundleFromRaw(const Json &raw,
                                                                    const std::optional<QString> &requestedSourceId,
                                                                    int selectedIndex,
                                                                    const std::optional<QString> &preferredSignature)
{
    if (!json_view::isObject(raw))
        return std::nullopt;
    const Json &sources = member(raw, "MediaSources");
    if (!json_view::isList(sources) || sources.empty())
        return std::nullopt;

    JellyfinPlaybackBundle bundle;
    bundle.versions = jellyfinSourcesToVersions(sources);

    std::optional<int> index;
    if (const std::optional<QString> requested = normalizedJellyfinSourceId(requestedSourceId)) {
        for (int i = 0; i < int(sources.size()); ++i) {
            // An entry whose "Id" is not text yields none, which is unequal to any requested id,
            // so it is passed over without an error. The first exact match wins.
            if (json_view::isObject(sources[size_t(i)])
                && json_view::text(member(sources[size_t(i)], "Id")) == *requested) {
                index = i;
                break;
            }
        }
    }
    // A requested id that matches no entry also lands here, so a stale id falls back to the index
    // instead of failing. A signature match overrides selectedIndex; without a match selectedIndex
    // stays.
    if (!index) {
        index = selectedIndex;
        if (preferredSignature && !preferredSignature->isEmpty()) {
            if (const std::optional<int> match =
                        MediaVersion::findMatchingIndex(bundle.versions, QStringList{*preferredSignature}))
                index = match;
        }
    }
    // The list is known to be non-empty, so 0 is a valid position: index 3 in a list of two
    // becomes 0.
    if (*index < 0 || *index >= int(sources.size()))
        index = 0;
    const Json &entry = sources[size_t(*index)];
    // No second choice is tried: if the chosen entry is not a map, the result is none even when
    // other entries are maps.
    if (!json_view::isObject(entry))
        return std::nullopt;

    bundle.source = entry;
    const Json &chapters = member(raw, "Chapters");
    if (json_view::isList(chapters))
        bundle.chapters = chapters;
    bundle.container = textOrAbsent(entry, "Container");
    // Kept as the server sent it; pinnedSourceId() trims it on each read.
    bundle.sourceId = textOrAbsent(entry, "Id");
    bundle.index = *index;
    bundle.trickplay = member(raw, "Trickplay");
    return bundle;
}

template <JsonTree V>
std::optional<V> selectJellyfinNegotiatedMediaSource(const V &mediaSources, const std::optional<QString> &requestedId)
{
    if (!json_view::isList(mediaSources))
        return std::nullopt;
    const std::optional<QString> requested = normalizedJellyfinSourceId(requestedId);
    std::optional<V> found;
    bool first = true;
    bool empty = true;
    json_view::forEachElement(mediaSources, [&](const V &entry) {
        empty = false;
        // The callback returns nothing and so cannot end the walk; this skips what is left once
        // the answer is settled. Entries after the match are therefore not validated, while a
        // malformed one before it throws. With "b" requested, the list [{"Id":"b"}, 5] gives the
        // first entry, but [5, {"Id":"b"}] throws.
        if (found || (!requested && !first))
            return;
        const bool isFirst = first;
        first = false;
        if (!json_view::isObject(entry))
            throw FormatException(QStringLiteral("Malformed Jellyfin PlaybackInfo media source"));
        if (!requested) {
            const auto &id = member(entry, "Id");
            // A first entry without an id is accepted; only an id that is present but not text is
            // an error. When an id was requested, such an entry simply does not match.
            if (isFirst && !json_view::isNull(id) && !json_view::text(id))
                throw FormatException(QStringLiteral("Malformed Jellyfin PlaybackInfo media source id"));
            found = entry;
            return;
        }
        if (idEqualsIgnoringCase(entry, *requested))
            found = entry;
    });
    if (empty)
        return std::nullopt;
    return found;
}

template <JsonTree V>
std::optional<V> selectJellyfinDownloadMediaSource(const V &mediaSources, const std::optional<QString> &sourceId,
                                                   int mediaIndex)
{
    if (!json_view::isList(mediaSources))
        return std::nullopt;
    const std::optional<QString> wanted = normalizedJellyfinSourceId(sourceId);
    // One walk gathers all three candidates, and the choice is made afterwards, once the number of
    // entries is known.
    std::optional<V> byId;
    std::optional<V> atIndex;
    std::optional<V> firstEntry;
    int position = 0;
    json_view::forEachElement(mediaSources, [&](const V &entry) {
        const int i = position++;
        if (i == 0)
            firstEntry = entry;
        if (i == mediaIndex)
            atIndex = entry;
        if (wanted && !byId && json_view::isObject(entry) && idEqualsIgnoringCase(entry, *wanted))
            byId = entry;
    });
    if (position == 0)
        return std::nullopt;
    // A wanted id is binding: without a match the result is none, and mediaIndex is not consulted.
    if (wanted)
        return byId;
    // With three entries, index 1 takes the second, while -1 or 5 takes the first. An entry inside
    // the range that is not a map gives none and does not fall back to the first.
    const std::optional<V> &chosen = (mediaIndex >= 0 && mediaIndex < position) ? atIndex : firstEntry;
    if (!chosen || !json_view::isObject(*chosen))
        return std::nullopt;
    return chosen;
}

// Rethrowing is how the type behind the pointer is found. The pointer must hold an exception,
// because std::rethrow_exception has undefined behaviour on a null one.
bool canUseJellyfinStaticStreamFallback(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const MediaServerAuthException &) {
        return false;
    } catch (const MediaServerHttpException &e) {
        const std::optional<int> status = e.statusCode();
        // An error without a status code compares unequal to both numbers, so it allows the
        // fallback unless it was a cancellation. A 500 allows it too.
        return e.type() != MediaServerHttpErrorType::cancelled && status != 401 && status != 403;
    } catch (...) {
        return true;
    }
}

// The template bodies live in this source file, so other files link against these instantiations.
// Using a further JSON type needs its own pair of lines here.
template std::optional<Json> selectJellyfinNegotiatedMediaSource<Json>(const Json &, const std::optional<QString> &);
template std::optional<JsonValue> selectJellyfinNegotiatedMediaSource<JsonValue>(const JsonValue &,
                                                                                 const std::optional<QString> &);
template std::optional<Json> selectJellyfinDownloadMediaSource<Json>(const Json &, const std::optional<QString> &, int);
template std::optional<JsonValue> selectJellyfinDownloadMediaSource<JsonValue>(const JsonValue &,
                                                                               const std::optional<QString> &, int);

} // namespace zorvan
