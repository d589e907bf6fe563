/*
 * Turns the filter bar's Plex-style map into a LibraryQuery and writes that query out as the
 * parameters of a Plex section or a Jellyfin/Emby item listing. The first step sorts the map's
 * entries into typed fields and leaves the remaining words as generic filters. Each translator
 * then reads the same query and spells kinds, sorts and lists in its own server's terms. Nothing
 * here sends a request or keeps state between calls; the static tables are only read. Absent and
 * empty values mostly mean the parameter is left out, so the helpers treat the two alike where
 * that matters.
 */
#include "app/services/jellyfin/library_query_translator.h"

#include <array>

namespace zorvan {

namespace {

// Read in both directions by the two lookups below, which take the first match, so each kind and
// each number may appear only once.
constexpr std::array<std::pair<MediaKind, int>, 7> kPlexTypes{{
        {MediaKind::movie, 1},
        {MediaKind::show, 2},
        {MediaKind::season, 3},
        {MediaKind::episode, 4},
        {MediaKind::artist, 8},
        {MediaKind::album, 9},
        {MediaKind::track, 10},
}};

// Keys of the filter map that have a field of their own in the query.
const QStringList &reservedFilterKeys()
{
    // A key listed here is kept out of the generic filters. Without its entry, "genre" would end
    // up both in the query's genres and among its filters. A key that gains its own field in the
    // query belongs here too.
    static const QStringList keys{
            QStringLiteral("genre"),         QStringLiteral("year"),
            QStringLiteral("contentRating"), QStringLiteral("tag"),
            QStringLiteral("unwatched"),     QStringLiteral("favorite"),
            QStringLiteral("sort"),          QStringLiteral("type"),
            QStringLiteral("alphaPrefix"),   QStringLiteral("includeCollections"),
            QStringLiteral("title"),
    };
    return keys;
}

// Makes an absent text and an empty one the same case.
bool given(const std::optional<QString> &text)
{
    return text && !text->isEmpty();
}

// The first entry wins when a key occurs twice. An entry with empty text is still returned as
// present, so callers that want empty to mean absent also check given().
std::optional<QString> valueOf(const PlexFilterMap &map, const QString &key)
{
    for (const auto &[name, value] : map)
        if (name == key)
            return value;
    return std::nullopt;
}

// Overwriting keeps the entry's original position: setting "type" to "1,2" on type=2,
// sort=title:asc gives type=1,2, sort=title:asc. The linear search is also what keeps names
// unique, since the parameters are a plain list.
void put(QueryParameters &params, const QString &name, QueryValue value)
{
    for (auto &entry : params) {
        if (entry.first == name) {
            entry.second = std::move(value);
            return;
        }
    }
    params.append({name, std::move(value)});
}

QString joinedNumbers(const QList<int> &numbers, QChar separator)
{
    QStringList texts;
    for (int n : numbers)
        texts << QString::number(n);
    return texts.join(separator);
}

// The result may hold several types, as for clip, and callers join it with commas. No kind at all
// is handled as unknown and ends in the default list, so an unfiltered listing still names its
// item types.
QString jellyfinItemTypes(std::optional<MediaKind> kind)
{
    switch (kind.value_or(MediaKind::unknown)) {
    case MediaKind::movie:
        return QStringLiteral("Movie");
    case MediaKind::show:
        return QStringLiteral("Series");
    case MediaKind::season:
        return QStringLiteral("Season");
    case MediaKind::episode:
        return QStringLiteral("Episode");
    case MediaKind::artist:
        return QStringLiteral("MusicArtist");
    case MediaKind::album:
        return QStringLiteral("MusicAlbum");
    case MediaKind::track:
        return QStringLiteral("Audio");
    case MediaKind::collection:
        return QStringLiteral("BoxSet");
    case MediaKind::playlist:
        return QStringLiteral("Playlist");
    case MediaKind::clip:
        return QStringLiteral("Video,MusicVideo");
    case MediaKind::photo:
        return QStringLiteral("Photo");
    default:
        return QStringLiteral("Movie,Series,Episode,Audio");
    }
}

QString jellyfinSortField(const QString &field, std::optional<MediaKind> kind)
{
    // Several field names may lead to one server field. The entry for "episode.addedAt" yields two
    // comma-separated fields, the second settling ties of the first.
    static const QList<std::pair<QStringList, QString>> table{
            {{QStringLiteral("addedAt"), QStringLiteral("dateCreated")}, QStringLiteral("DateCreated")},
            {{QStringLiteral("episode.addedAt")}, QStringLiteral("DateLastContentAdded,SortName")},
            {{QStringLiteral("originallyAvailableAt"), QStringLiteral("premiereDate")}, QStringLiteral("PremiereDate")},
            {{QStringLiteral("title"), QStringLiteral("name")}, QStringLiteral("SortName")},
            {{QStringLiteral("rating"), QStringLiteral("communityRating")}, QStringLiteral("CommunityRating")},
            {{QStringLiteral("viewCount"), QStringLiteral("playCount")}, QStringLiteral("PlayCount")},
            {{QStringLiteral("productionYear")}, QStringLiteral("ProductionYear")},
            {{QStringLiteral("runtime")}, QStringLiteral("Runtime")},
            {{QStringLiteral("officialRating")}, QStringLiteral("OfficialRating")},
            {{QStringLiteral("criticRating")}, QStringLiteral("CriticRating")},
            {{QStringLiteral("startDate")}, QStringLiteral("StartDate")},
            {{QStringLiteral("airTime")}, QStringLiteral("AirTime")},
            {{QStringLiteral("studio")}, QStringLiteral("Studio")},
            {{QStringLiteral("random")}, QStringLiteral("Random")},
    };
    // Kept out of the table because the answer depends on the kind: a show is sorted by its series
    // play date, anything else, including no kind, by the item's own.
    if (field == u"lastViewedAt" || field == u"datePlayed")
        return kind == MediaKind::show ? QStringLiteral("SeriesDatePlayed") : QStringLiteral("DatePlayed");
    for (const auto &[fields, sortBy] : table)
        if (fields.contains(field))
            return sortBy;
    // A field the table doesn't know goes to the server unchanged, so a name already in Jellyfin's
    // spelling works as it is.
    return field;
}

} // namespace

std::optional<int> plexTypeNumber(MediaKind kind)
{
    for (const auto &[k, number] : kPlexTypes)
        if (k == kind)
            return number;
    return std::nullopt;
}

std::optional<MediaKind> mediaKindFromPlexType(int number)
{
    for (const auto &[kind, n] : kPlexTypes)
        if (n == number)
            return kind;
    return std::nullopt;
}

// "addedAt:desc" loses its last five characters and becomes addedAt, descending. "addedAt" without
// a suffix is ascending.
std::optional<LibrarySort> LibraryQueryTranslator::parseSortParam(const std::optional<QString> &text)
{
    if (!given(text))
        return std::nullopt;
    LibrarySort sort{*text, LibrarySortDirection::ascending};
    if (text->endsWith(u":desc")) {
        sort.field.chop(5);
        sort.direction = LibrarySortDirection::descending;
    } else if (text->endsWith(u":asc")) {
        sort.field.chop(4);
    }
    // Checked after the suffix is cut, since ":desc" alone isn't empty but leaves no field to sort
    // by.
    if (sort.field.isEmpty())
        return std::nullopt;
    return sort;
}

LibraryQuery libraryQueryFromPlexMap(const PlexFilterMap &filters, std::optional<MediaKind> kind, int offset, int limit)
{
    // Lets the lines below treat a key with empty text as if it weren't in the map.
    const auto text = [&filters](const char *key) {
        std::optional<QString> value = valueOf(filters, QString::fromLatin1(key));
        return given(value) ? value : std::nullopt;
    };
    // Wraps the whole text as one list entry, without splitting at commas as the years and the
    // generic filters do.
    const auto single = [&text](const char *key) -> std::optional<QStringList> {
        if (const auto value = text(key))
            return QStringList{*value};
        return std::nullopt;
    };
    LibraryQuery query;
    const std::optional<QString> type = text("type");
    // Only a single type can become the query's kind; a list such as "1,2" is kept as a filter
    // further down. Text that isn't a number, or a number outside the table, leaves the kind
    // unset.
    if (type && !type->contains(u',')) {
        bool isNumber = false;
        const int number = type->toInt(&isNumber);
        if (isNumber)
            query.kind = mediaKindFromPlexType(number);
    }
    if (kind)
        query.kind = kind;
    // Unknown counts as no kind. As this runs after the caller's kind is applied, passing unknown
    // also discards the kind named by "type".
    if (query.kind == MediaKind::unknown)
        query.kind.reset();

    // Map order is kept. The values are split here and joined again with commas by the Plex
    // translator.
    for (const auto &[key, value] : filters)
        if (!reservedFilterKeys().contains(key) && !value.isEmpty())
            query.filters.append(LibraryFilter{key, QStringLiteral("="), value.split(u',')});
    // "type" is a reserved key, so the loop above has skipped it and a list of types must be added
    // by hand.
    if (type && type->contains(u','))
        query.filters.append(LibraryFilter{QStringLiteral("type"), QStringLiteral("="), type->split(u',')});

    // Pieces that aren't numbers are dropped: "1999,abc,2001" gives 1999 and 2001. If none is
    // left, the years stay unset instead of becoming an empty list.
    if (const auto year = text("year")) {
        QList<int> years;
        for (const QString &piece : year->split(u',')) {
            bool isNumber = false;
            const int number = piece.toInt(&isNumber);
            if (isNumber)
                years << number;
        }
        if (!years.isEmpty())
            query.years = years;
    }
    // Only the exact text "1" switches either flag. A missing key compares unequal to it, so by
    // default watched items are included and favorites aren't singled out.
    query.includeWatched = valueOf(filters, QStringLiteral("unwatched")) != QStringLiteral("1");
    query.favoritesOnly = valueOf(filters, QStringLiteral("favorite")) == QStringLiteral("1");
    query.nameStartsWith = text("alphaPrefix");
    query.search = text("title");
    query.genres = single("genre");
    query.officialRatings = single("contentRating");
    query.tags = single("tag");
    query.sort = LibraryQueryTranslator::parseSortParam(valueOf(filters, QStringLiteral("sort")));
    query.offset = offset;
    query.limit = limit;
    return query;
}

QueryParameters PlexLibraryQueryTranslator::toQueryParameters(const LibraryQuery &query) const
{
    QueryParameters params;
    // The list of kinds takes precedence over the single kind. Kinds without a Plex number are
    // left out, so movie and clip give "1". If none has a number, no type is sent, and the single
    // kind isn't used in its place.
    if (!query.includeKinds.isEmpty()) {
        QList<int> numbers;
        for (MediaKind kind : query.includeKinds)
            if (const auto number = plexTypeNumber(kind))
                numbers << *number;
        if (!numbers.isEmpty())
            put(params, QStringLiteral("type"), joinedNumbers(numbers, u','));
    } else if (query.kind) {
        if (const auto number = plexTypeNumber(*query.kind))
            put(params, QStringLiteral("type"), QString::number(*number));
    }
    // The direction is written out even when ascending, so a sort parsed from "title" is sent as
    // "title:asc".
    if (query.sort)
        put(params, QStringLiteral("sort"),
            query.sort->field
                    + (query.sort->direction == LibrarySortDirection::descending ? QStringLiteral(":desc")
                                                                                 : QStringLiteral(":asc")));
    if (given(query.search))
        put(params, QStringLiteral("title"), *query.search);
    if (!query.includeWatched)
        put(params, QStringLiteral("unwatched"), QStringLiteral("1"));
    if (query.genres && !query.genres->isEmpty())
        put(params, QStringLiteral("genre"), query.genres->join(u','));
    if (query.officialRatings && !query.officialRatings->isEmpty())
        put(params, QStringLiteral("contentRating"), query.officialRatings->join(u','));
    if (query.years && !query.years->isEmpty())
        put(params, QStringLiteral("year"), joinedNumbers(*query.years, u','));
    if (query.tags && !query.tags->isEmpty())
        put(params, QStringLiteral("tag"), query.tags->join(u','));
    if (given(query.nameStartsWith))
        put(params, QStringLiteral("alphaPrefix"), *query.nameStartsWith);
    // Has to come last, because put() replaces. With the kind show and a type filter of "1,2",
    // "type" is first set to 2 and here becomes 1,2.
    for (const LibraryFilter &filter : query.filters)
        put(params, filter.field, filter.values.join(u','));
    return params;
}

QueryParameters JellyfinLibraryQueryTranslator::toQueryParameters(const LibraryQuery &query) const
{
    // Recursive makes the server search below the parent at every depth and not just among its
    // direct children. Offset and limit select the page: 50 and 25 ask for items 50 to 74, counted
    // from zero.
    QueryParameters params{
            {QStringLiteral("userId"), m_userId},
            {QStringLiteral("ParentId"), m_parentId},
            {QStringLiteral("Recursive"), QStringLiteral("true")},
            {QStringLiteral("StartIndex"), QString::number(query.offset)},
            {QStringLiteral("Limit"), QString::number(query.limit)},
            {QStringLiteral("EnableTotalRecordCount"), QStringLiteral("true")},
    };
    QStringList itemTypes;
    // The single kind matters only when no list is given; with neither, the default item types are
    // requested.
    if (query.includeKinds.isEmpty())
        itemTypes << jellyfinItemTypes(query.kind);
    for (MediaKind kind : query.includeKinds)
        itemTypes << jellyfinItemTypes(kind);
    params.append({QStringLiteral("IncludeItemTypes"), itemTypes.join(u',')});
    params.append({QStringLiteral("Fields"), m_fields});
    params.append({QStringLiteral("EnableImageTypes"), QStringLiteral("Primary,Backdrop,Logo")});
    params.append({QStringLiteral("ImageTypeLimit"), QStringLiteral("3")});

    // Both conditions share one parameter, so they are collected first: unwatched favorites give
    // "IsUnplayed,IsFavorite".
    QStringList filters;
    if (!query.includeWatched)
        filters << QStringLiteral("IsUnplayed");
    if (query.favoritesOnly)
        filters << QStringLiteral("IsFavorite");
    if (!filters.isEmpty())
        params.append({QStringLiteral("Filters"), filters.join(u',')});
    // Genres, ratings and tags are joined with a bar, since such names may themselves contain
    // commas. Years are plain numbers and use commas.
    if (query.genres && !query.genres->isEmpty())
        params.append({QStringLiteral("Genres"), query.genres->join(u'|')});
    if (query.officialRatings && !query.officialRatings->isEmpty())
        params.append({QStringLiteral("OfficialRatings"), query.officialRatings->join(u'|')});
    if (query.years && !query.years->isEmpty())
        params.append({QStringLiteral("Years"), joinedNumbers(*query.years, u',')});
    if (query.tags && !query.tags->isEmpty())
        params.append({QStringLiteral("Tags"), query.tags->join(u'|')});
    if (query.sort) {
        // Only the single kind is consulted here. A listing given by includeKinds alone sorts
        // lastViewedAt by DatePlayed, even when show is among them.
        params.append({QStringLiteral("SortBy"), jellyfinSortField(query.sort->field, query.kind)});
        params.append({QStringLiteral("SortOrder"),
                       query.sort->direction == LibrarySortDirection::descending ? QStringLiteral("Descending")
                                                                                 : QStringLiteral("Ascending")});
    }
    if (given(query.search))
        params.append({QStringLiteral("SearchTerm"), *query.search});
    if (given(query.nameStartsWith)) {
        // "#" stands for names that don't begin with a letter. No single prefix covers those, so
        // the request asks for names sorting before "A", such as ones starting with a digit.
        if (*query.nameStartsWith == u"#")
            params.append({QStringLiteral("NameLessThan"), QStringLiteral("A")});
        else
            params.append({QStringLiteral("NameStartsWith"), *query.nameStartsWith});
    }
    return params;
}

} // namespace zorvan
