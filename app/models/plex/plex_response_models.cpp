/*
 * Reads hubs, playlists, libraries, activities, match results, subtitle results and preferences
 * from Plex answers in either JSON tree, and writes two of them back to JSON. Hubs, playlists and
 * libraries read most texts strictly, so a wrong kind throws; the match and subtitle results take
 * the looser text form. A hub is the exception to failing as a whole: its items are read one by
 * one through PlexMetadataDto, bad ones are dropped, and the rest are stamped with the server. For
 * playlists and libraries the stamp is a separate step through copyWith.
 */
#include "app/models/plex/plex_response_models.h"

#include "app/i18n/translations.h"
#include "app/media/media_log.h"
#include "app/models/plex/plex_json_rules.h"
#include "app/utils/answer_bounds.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

namespace {

using json_view::member;
using plex_json::strictTextMember;
using plex_json::textOfMember;

using plex_json::int64Member;
using plex_json::intMember;

// The result is a plain bool, so callers cannot tell a missing flag from one that was sent.
template <JsonTree V>
bool flagMember(const V &map, std::string_view key)
{
    return json_view::flexibleBool(member(map, key));
}

// Strings need their own overload because they must become std::string before Json takes them.
// Absent values turn into a JSON null, so the key stays in the written object.
Json orNull(const std::optional<QString> &v)
{
    return v ? Json(v->toStdString()) : Json();
}
template <typename T>
Json orNull(const std::optional<T> &v)
{
    return v ? Json(*v) : Json();
}

// The items of a hub, each read on its own: one that fails is left out. No
// more than answer_bounds::kMaxNestedEntries are read (a real hub holds a
// few dozen; the reader of the answer cuts to what it asked for).
template <JsonTree V>
QList<PlexMetadataDto> readHubItems(const V &hub)
{
    QList<PlexMetadataDto> items;
    // Generic over the entry type because it is called with entries of the hub's own tree and also
    // with the owned Json built below.
    const auto read = [&](const auto &entry) {
        // The cap counts items kept from `Metadata` and `Directory` together, so directories get
        // only the room that the metadata leaves. The return ends this entry, not the loop.
        if (items.size() >= answer_bounds::kMaxNestedEntries)
            return;
        // The exception must stop here, as one unreadable entry would otherwise cost the whole
        // hub. A type error inside the record itself has by then also gone to the crash reporter.
        try {
            items.append(PlexMetadataDto::fromJsonWithImages(entry));
        } catch (const std::exception &) {
            appLogger(lcMedia()).debug(QStringLiteral("Skipping a hub item that does not read"),
                                       errorText(std::current_exception()));
        }
    };
    const auto &metadata = member(hub, "Metadata");
    // plex_json::forEachMap would take a single map as a list of one, so the check limits a hub to
    // real lists. Anything else adds no items and does not throw.
    if (json_view::isList(metadata))
        plex_json::forEachMap(metadata, read);
    const auto &directories = member(hub, "Directory");
    if (json_view::isList(directories)) {
        plex_json::forEachMap(directories, [&](const V &entry) {
            // A directory that names its type is read as it stands, without a copy.
            if (json_view::has(entry, "type")) {
                read(entry);
                return;
            }
            // The source entry is const, so a type can only be added to an owned copy.
            Json typed = json_view::toOwned(entry);
            // A directory with a child or leaf count is taken for a show, any other for a folder:
            // {"title": "A", "leafCount": 10} becomes "show", {"title": "A"} becomes "folder".
            // Only the presence of the count matters, not its value.
            const bool counted = json_view::has(entry, "leafCount") || json_view::has(entry, "childCount");
            typed["type"] = counted ? "show" : "folder";
            read(typed);
        });
    }
    return items;
}

} // namespace

// A missing title becomes the translated word for unknown and a missing type becomes "hub", while
// a title or type of the wrong kind throws. Failing items do not.
template <JsonTree V>
PlexHubDto PlexHubDto::fromJson(const V &map, const std::optional<QString> &serverId,
                                const std::optional<QString> &serverName, const i18n::Translations &texts)
{
    PlexHubDto hub;
    hub.key = textOfMember(map, "key").value_or(QString());
    hub.title = strictTextMember(map, "title").value_or(texts.common()->unknown());
    hub.type = strictTextMember(map, "type").value_or(QStringLiteral("hub"));
    hub.hubIdentifier = strictTextMember(map, "hubIdentifier");
    hub.more = flagMember(map, "more");
    hub.serverId = serverId;
    hub.serverName = serverName;
    // The metadata reader ignores server keys in the entry, so the items get their server here.
    // Moving each item picks the copyWith overload that reuses its members instead of copying
    // them.
    for (PlexMetadataDto &item : readHubItems(map))
        hub.items.append(std::move(item).copyWith({.serverId = serverId, .serverName = serverName}));
    // Must follow the loop, since the fallback is the number of items kept. A size that was sent
    // wins even when it differs: with 12 sent and 10 items read, size is 12.
    hub.size = intMember(map, "size").value_or(int(hub.items.size()));
    return hub;
}

// Missing texts with a plain field become "", the others stay absent. Nothing is caught here, so a
// single text of the wrong kind fails the playlist.
template <JsonTree V>
PlexPlaylistDto PlexPlaylistDto::fromJson(const V &map)
{
    PlexPlaylistDto p;
    p.ratingKey = textOfMember(map, "ratingKey").value_or(QString());
    p.key = strictTextMember(map, "key").value_or(QString());
    p.type = strictTextMember(map, "type").value_or(QString());
    p.title = strictTextMember(map, "title").value_or(QString());
    p.summary = strictTextMember(map, "summary");
    const auto &smart = member(map, "smart");
    // Stricter than the flags of the other records: the number 1 or the text "true" throws. Only a
    // missing or null member falls through to false.
    if (!json_view::isNull(smart) && json_view::kind(smart) != json_view::Kind::boolean)
        throw TypeError(QStringLiteral("Plex member \"smart\" must be a boolean"));
    p.smart = json_view::boolean(smart).value_or(false);
    p.playlistType = strictTextMember(map, "playlistType").value_or(QString());
    p.duration = int64Member(map, "duration");
    p.leafCount = intMember(map, "leafCount");
    p.composite = strictTextMember(map, "composite");
    p.addedAt = int64Member(map, "addedAt");
    p.updatedAt = int64Member(map, "updatedAt");
    p.lastViewedAt = int64Member(map, "lastViewedAt");
    p.viewCount = intMember(map, "viewCount");
    p.content = strictTextMember(map, "content");
    p.guid = strictTextMember(map, "guid");
    p.thumb = strictTextMember(map, "thumb");
    return p;
}

// The server id is always replaced, so passing none clears it. The name is replaced only when one
// is given, so passing none keeps the old one.
PlexPlaylistDto PlexPlaylistDto::copyWith(const std::optional<QString> &newServerId,
                                          const std::optional<QString> &newServerName) const
{
    PlexPlaylistDto copy = *this;
    copy.serverId = newServerId;
    if (newServerName)
        copy.serverName = newServerName;
    return copy;
}

// The key may be sent in another kind than text, so it goes through the looser reader, unlike the
// title, type and other texts.
template <JsonTree V>
PlexLibraryDto PlexLibraryDto::fromJson(const V &map)
{
    PlexLibraryDto l;
    l.key = textOfMember(map, "key").value_or(QString());
    l.title = strictTextMember(map, "title").value_or(QString());
    l.type = strictTextMember(map, "type").value_or(QString());
    l.agent = strictTextMember(map, "agent");
    l.scanner = strictTextMember(map, "scanner");
    l.language = strictTextMember(map, "language");
    l.uuid = strictTextMember(map, "uuid");
    l.updatedAt = int64Member(map, "updatedAt");
    l.createdAt = int64Member(map, "createdAt");
    l.hidden = intMember(map, "hidden");
    return l;
}

// Follows the same rule as the playlist: the id is always set, even to none, while the name and
// the shared flag change only when given. An explicit false for newIsShared does clear the flag.
PlexLibraryDto PlexLibraryDto::copyWith(const std::optional<QString> &newServerId,
                                        const std::optional<QString> &newServerName,
                                        std::optional<bool> newIsShared) const
{
    PlexLibraryDto copy = *this;
    copy.serverId = newServerId;
    if (newServerName)
        copy.serverName = newServerName;
    if (newIsShared)
        copy.isShared = *newIsShared;
    return copy;
}

template <JsonTree V>
PlexActivity PlexActivity::fromJson(const V &map)
{
    // The call is made for its exception alone: a type of the wrong kind fails the activity before
    // anything is built.
    strictTextMember(map, "type"); // checked, not kept
    return PlexActivity{.uuid = textOfMember(map, "uuid").value_or(QString()),
                        .title = textOfMember(map, "title").value_or(QString()),
                        .subtitle = textOfMember(map, "subtitle"),
                        .progress = intMember(map, "progress").value_or(0),
                        .cancellable = flagMember(map, "cancellable")};
}

// The guid and name fall back to "", while the other texts and numbers stay absent so that toJson
// can write them as null.
template <JsonTree V>
PlexMatchResult PlexMatchResult::fromJson(const V &map)
{
    return PlexMatchResult{.guid = textOfMember(map, "guid").value_or(QString()),
                           .name = textOfMember(map, "name").value_or(QString()),
                           .year = intMember(map, "year"),
                           .score = intMember(map, "score"),
                           .thumb = textOfMember(map, "thumb"),
                           .summary = textOfMember(map, "summary"),
                           .type = textOfMember(map, "type"),
                           .matched = flagMember(map, "matched")};
}

// Writes every key, with null for an absent value, under the names that fromJson reads, so both
// methods must change together.
Json PlexMatchResult::toJson() const
{
    Json out = Json::object();
    out["guid"] = guid.toStdString();
    out["name"] = name.toStdString();
    out["year"] = orNull(year);
    out["score"] = orNull(score);
    out["thumb"] = orNull(thumb);
    out["summary"] = orNull(summary);
    out["type"] = orNull(type);
    out["matched"] = matched;
    return out;
}

// An unreadable or missing id becomes 0 and a missing key becomes "", so a result is still
// produced from a sparse entry.
template <JsonTree V>
PlexSubtitleSearchResult PlexSubtitleSearchResult::fromJson(const V &map)
{
    return PlexSubtitleSearchResult{.id = intMember(map, "id").value_or(0),
                                    .key = textOfMember(map, "key").value_or(QString()),
                                    .codec = textOfMember(map, "codec"),
                                    .language = textOfMember(map, "language"),
                                    .languageCode = textOfMember(map, "languageCode"),
                                    .score = plex_json::realMember(map, "score"),
                                    .providerTitle = textOfMember(map, "providerTitle"),
                                    .title = textOfMember(map, "title"),
                                    .displayTitle = textOfMember(map, "displayTitle"),
                                    .hearingImpaired = flagMember(map, "hearingImpaired"),
                                    .perfectMatch = flagMember(map, "perfectMatch"),
                                    .downloaded = flagMember(map, "downloaded"),
                                    .forced = flagMember(map, "forced")};
}

// The plain fields are written directly and the optional ones through orNull, so the set of keys
// is the same for every result.
Json PlexSubtitleSearchResult::toJson() const
{
    Json out = Json::object();
    out["id"] = id;
    out["key"] = key.toStdString();
    out["codec"] = orNull(codec);
    out["language"] = orNull(language);
    out["languageCode"] = orNull(languageCode);
    out["score"] = orNull(score);
    out["providerTitle"] = orNull(providerTitle);
    out["title"] = orNull(title);
    out["displayTitle"] = orNull(displayTitle);
    out["hearingImpaired"] = hearingImpaired;
    out["perfectMatch"] = perfectMatch;
    out["downloaded"] = downloaded;
    out["forced"] = forced;
    return out;
}

// Collects setting values as text by id from the first `Metadata` map of the container. Without
// such a map, or without usable settings, the result keeps its default state.
template <JsonTree V>
PlexMetadataPreferences PlexMetadataPreferences::fromMediaContainer(const V &container)
{
    PlexMetadataPreferences prefs;
    plex_json::withFirstMap(member(container, "Metadata"), [&](const V &entry) {
        const auto readSettings = [&](const V &settings) {
            plex_json::forEachMap(settings, [&](const V &setting) {
                const std::optional<QString> id = json_view::text(member(setting, "id"));
                // An id of blanks only is skipped, and others are stored trimmed, so " a " is
                // filed under "a".
                if (!id || id->trimmed().isEmpty())
                    return;
                const auto &value = member(setting, "value");
                // Values are stored as text whatever their kind: the number 2 becomes "2" and true
                // becomes "1". Null, lists and maps reach the default case and leave no entry, so
                // a lookup finds the id missing rather than empty.
                switch (json_view::kind(value)) {
                case json_view::Kind::text:
                case json_view::Kind::integer:
                case json_view::Kind::real:
                    prefs.values.insert(id->trimmed(), json_view::textForm(value));
                    break;
                case json_view::Kind::boolean:
                    prefs.values.insert(id->trimmed(),
                                        *json_view::boolean(value) ? QStringLiteral("1") : QStringLiteral("0"));
                    break;
                default:
                    break;
                }
            });
        };
        // Settings can sit under `Preferences` or directly in the entry. The two are not merged;
        // the direct list is read only when the nested one is missing or null.
        bool fromPreferences = false;
        plex_json::withFirstMap(member(entry, "Preferences"), [&](const V &preferences) {
            const auto &settings = member(preferences, "Setting");
            if (json_view::isNull(settings))
                return;
            // Set before reading, so an empty nested list also counts as found and stops the
            // fallback.
            fromPreferences = true;
            readSettings(settings);
        });
        if (!fromPreferences)
            readSettings(member(entry, "Setting"));
    });
    return prefs;
}

// Gives a copy of the first Plex item whose queue id equals the selected one. The result is none
// without a list, without a selected id, or when no item matches.
std::optional<MediaItem> PlayQueueResponse::selectedItem() const
{
    if (!items || !selectedItemId)
        return std::nullopt;
    for (const MediaItem &item : *items) {
        // Items of another backend give a null pointer from asPlex and are passed over before
        // their id is compared.
        if (const PlexMediaItem *plex = item.asPlex(); plex && plex->playQueueItemId == selectedItemId)
            return item;
    }
    return std::nullopt;
}

// Builds the template readers for both JSON trees, as their bodies are visible only in this source
// file. A reader added to the header for use elsewhere must be listed here too, or its callers do
// not link.
#define ZORVAN_PLEX_RESPONSES_INSTANTIATE(V)                                                                           \
    template PlexHubDto PlexHubDto::fromJson<V>(const V &, const std::optional<QString> &,                             \
                                                const std::optional<QString> &, const i18n::Translations &);           \
    template PlexPlaylistDto PlexPlaylistDto::fromJson<V>(const V &);                                                  \
    template PlexLibraryDto PlexLibraryDto::fromJson<V>(const V &);                                                    \
    template PlexActivity PlexActivity::fromJson<V>(const V &);                                                        \
    template PlexMatchResult PlexMatchResult::fromJson<V>(const V &);                                                  \
    template PlexSubtitleSearchResult PlexSubtitleSearchResult::fromJson<V>(const V &);                                \
    template PlexMetadataPreferences PlexMetadataPreferences::fromMediaContainer<V>(const V &);
ZORVAN_PLEX_RESPONSES_INSTANTIATE(Json)
ZORVAN_PLEX_RESPONSES_INSTANTIATE(JsonValue)
#undef ZORVAN_PLEX_RESPONSES_INSTANTIATE

} // namespace zorvan
