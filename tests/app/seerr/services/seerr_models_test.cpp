// How the Seerr records are read: status codes, strict member types, the
// tolerant certification lists, paging, the media entry rule, the derived
// values, the request body and the permission test.

#include "app/seerr/core/seerr_models.h"
#include "app/utils/errors.h"
#include "app/utils/json.h"

#include <gtest/gtest.h>

// A namespace of its own: the test sources are compiled in unity batches.
namespace zorvan::test::seerr_models_tests {

// Goes through text on purpose: the literal is dumped and decoded again by DecodedJson, so the
// readers under test get the same kind of value that an answer's bytes would give them.
JsonValue parse(const Json &json)
{
    return DecodedJson::parse(QByteArray::fromStdString(json.dump()));
}

// Shortens the many tests that read one details object. A TypeError from the reader passes
// straight through, which the EXPECT_THROW checks rely on.
SeerrDetails details(const Json &json)
{
    return SeerrDetails::fromJson(parse(json));
}

TEST(SeerrModelsTest, StatusCodes)
{
    // Codes 1 to 6 each have a status of their own, and whatever lies outside them falls back to
    // unknown: 7, 0, -2 and null. A fraction is cut off, not rounded, so 5.9 becomes 5 and reads
    // as available, where rounding would give 6 and deleted.
    const std::pair<Json, SeerrMediaStatus> media[] = {
            {1, SeerrMediaStatus::unknown},       {2, SeerrMediaStatus::pending},
            {3, SeerrMediaStatus::processing},    {4, SeerrMediaStatus::partiallyAvailable},
            {5, SeerrMediaStatus::available},     {6, SeerrMediaStatus::deleted},
            {5.9, SeerrMediaStatus::available},   {7, SeerrMediaStatus::unknown},
            {0, SeerrMediaStatus::unknown},       {-2, SeerrMediaStatus::unknown},
            {nullptr, SeerrMediaStatus::unknown},
    };
    for (const auto &[code, status] : media) {
        const SeerrMediaInfo info = SeerrMediaInfo::fromJson(parse(Json{{"status", code}}));
        EXPECT_EQ(info.status, status) << code.dump();
        // An absent 4K status reads as unknown.
        EXPECT_EQ(info.status4k, SeerrMediaStatus::unknown);
    }
    // Takes each listed status to its code and back. A status added to the enum but to only one of
    // the two mappings would come back as something else and fail here.
    for (const SeerrMediaStatus status : enumValues<SeerrMediaStatus>())
        EXPECT_EQ(seerrMediaStatusFromCode(seerrMediaStatusCode(status)), status);

    // Request codes have a table of their own, with a fallback of their own: 4, 5 and null become
    // pending, as there is no unknown here. The same number means different things in the two
    // tables: 2 is approved for a request but pending for a media entry.
    const std::pair<Json, SeerrRequestStatus> requests[] = {
            {1, SeerrRequestStatus::pending}, {2, SeerrRequestStatus::approved}, {3, SeerrRequestStatus::declined},
            {4, SeerrRequestStatus::pending}, {5, SeerrRequestStatus::pending},  {nullptr, SeerrRequestStatus::pending},
    };
    // The id is there because a request without one throws, and that would hide the status being
    // tested.
    for (const auto &[code, status] : requests)
        EXPECT_EQ(SeerrRequest::fromJson(parse(Json{{"id", 1}, {"status", code}})).status, status) << code.dump();
}

TEST(SeerrModelsTest, DetailsReadEveryPart)
{
    // One object fills film and series members together, since SeerrDetails serves both. Some
    // numbers have the other JSON kind than their member: 59.9, 57.5 and 120.7 go into
    // whole-number members, and the integer 8 goes into a fractional one.
    const SeerrDetails read = details(Json{
            {"id", 1399},
            {"name", "Thrones"},
            {"runtime", 59.9},
            {"episodeRunTime", Json::array({0, 57.5})},
            {"voteAverage", 8},
            {"voteCount", 120.7},
            {"languages", Json::array({"en"})},
            {"spokenLanguages", Json::array({Json{{"iso_639_1", "en"}, {"name", "English"}}})},
            {"productionCountries", Json::array({Json{{"iso_3166_1", "US"}, {"name", "United States"}}})},
            {"networks", Json::array({Json{{"id", 49}, {"name", "HBO"}}})},
            {"releases",
             {{"results",
               Json::array({Json{{"iso_3166_1", "US"},
                                 {"release_dates", Json::array({Json{{"certification", "PG"}}})}}})}}},
            {"contentRatings", {{"results", Json::array({Json{{"iso_3166_1", "DE"}, {"rating", "16"}}})}}},
            {"externalIds", {{"imdbId", "tt0944947"}, {"tvdbId", 121361}}},
            {"relatedVideos", Json::array({Json{{"key", "k"}, {"type", "Trailer"}, {"site", "YouTube"}}})},
            {"seasons", Json::array({Json{{"seasonNumber", 1}, {"episodeCount", 10}, {"airDate", "2011-04-17"}}})},
            {"credits",
             {{"cast", Json::array({Json{{"name", "Emilia"}, {"character", "Daenerys"}, {"profilePath", "/e.jpg"}}})},
              {"crew", Json::array({Json{{"name", "D"}, {"job", "Director"}, {"department", "Directing"}}})}}},
            {"mediaInfo",
             {{"id", 7},
              {"status", 4},
              {"status4k", 5},
              {"seasons", Json::array({Json{{"seasonNumber", 1}, {"status", 5}}})},
              {"requests",
               Json::array({Json{{"id", 3},
                                 {"status", 2},
                                 {"is4k", true},
                                 {"media", {{"tmdbId", 1399}}},
                                 {"seasons", Json::array({Json{{"seasonNumber", 2}}})}}})}}},
    });
    EXPECT_EQ(read.id, 1399);
    EXPECT_EQ(read.displayTitle(), QStringLiteral("Thrones"));
    // Whole-number members drop the fraction: 59.9 minutes become 59, not 60, and 120.7 votes
    // become 120.
    EXPECT_EQ(read.runtime, 59);
    // The zero length stays in the list; the reader does not filter values that make little sense
    // as a running time.
    EXPECT_EQ(read.episodeRunTime, (QList<qint64>{0, 57}));
    EXPECT_EQ(read.voteAverage, 8.0);
    EXPECT_EQ(read.voteCount, 120);
    EXPECT_EQ(read.spokenLanguages->at(0).iso639_1, QStringLiteral("en"));
    EXPECT_EQ(read.productionCountries->at(0).iso3166_1, QStringLiteral("US"));
    EXPECT_EQ(read.networks->at(0), (SeerrNamedValue{49, QStringLiteral("HBO")}));
    EXPECT_EQ(read.releases->results->at(0).releaseDates->at(0).certification, QStringLiteral("PG"));
    EXPECT_EQ(read.contentRatings->results->at(0).rating, QStringLiteral("16"));
    EXPECT_EQ(read.externalIds, (SeerrExternalIds{QStringLiteral("tt0944947"), 121361}));
    EXPECT_EQ(read.relatedVideos->at(0).site, QStringLiteral("YouTube"));
    // The second member was not in the answer, so it must stay nullopt and not turn into an empty
    // text.
    EXPECT_EQ(read.seasons->at(0), (SeerrSeason{1, std::nullopt, 10, QStringLiteral("2011-04-17")}));
    EXPECT_EQ(read.credits->cast->at(0).character, QStringLiteral("Daenerys"));
    EXPECT_EQ(read.credits->crew->at(0).job, QStringLiteral("Director"));
    // An assertion and not an expectation, because the lines below dereference mediaInfo and must
    // not run when it is empty.
    ASSERT_TRUE(read.mediaInfo);
    EXPECT_EQ(read.mediaInfo->status, SeerrMediaStatus::partiallyAvailable);
    EXPECT_EQ(read.mediaInfo->status4k, SeerrMediaStatus::available);
    // A season's status uses the media table, where 5 is available. The request below it uses the
    // request table, where 2 is approved.
    EXPECT_EQ(read.mediaInfo->seasons->at(0).status, SeerrMediaStatus::available);
    const SeerrRequest &request = read.mediaInfo->requests->at(0);
    EXPECT_EQ(request.status, SeerrRequestStatus::approved);
    EXPECT_EQ(request.is4k, true);
    ASSERT_TRUE(request.media);
    EXPECT_EQ(request.media->tmdbId, 1399);
    // The inner braces build one season record with the number 2, so the list has exactly one
    // element.
    EXPECT_EQ(request.seasons, (QList<SeerrRequestSeason>{{2}}));
    // Null reads as absent everywhere.
    EXPECT_EQ(details(Json{{"title", nullptr}, {"mediaInfo", nullptr}, {"genres", nullptr}}), SeerrDetails{});
}

TEST(SeerrModelsTest, WrongTypesFailTheWholeRead)
{
    // Each case has one value of the wrong kind, from the top level down to a member of a list
    // element, and each must fail the read of the whole details. Nothing is converted: "90" is no
    // number and 1 is no bool. One bad element spoils its list, as the 3 in ["en", 3] does. A
    // season needs its number and a request its id, so for these even a missing value, or a null
    // season number, throws, while other members read null as absent.
    const Json cases[] = {
            Json{{"title", 3}},
            Json{{"adult", "yes"}},
            Json{{"adult", 1}},
            Json{{"runtime", "90"}},
            Json{{"voteAverage", "8.1"}},
            Json{{"languages", "en"}},
            Json{{"languages", Json::array({"en", 3})}},
            Json{{"episodeRunTime", Json::array({"45"})}},
            Json{{"genres", Json{{"name", "Drama"}}}},
            Json{{"genres", Json::array({"Drama"})}},
            Json{{"credits", "none"}},
            Json{{"externalIds", Json::array()}},
            Json{{"releases", "x"}},
            Json{{"seasons", Json::array({Json{{"seasonNumber", 1}}, "x"})}},
            Json{{"seasons", Json::array({Json{{"name", "Specials"}}})}},
            Json{{"seasons", Json::array({Json{{"seasonNumber", nullptr}}})}},
            Json{{"mediaInfo", Json{{"requests", Json::array({Json{{"status", 1}}})}}}},
            Json{{"mediaInfo", Json{{"requests", Json::array({Json{{"id", 1}, {"is4k", "no"}}})}}}},
            Json{{"mediaInfo", Json{{"status", "5"}}}},
            Json{{"mediaInfo", Json{{"seasons", Json::array({Json{{"seasonNumber", "1"}}})}}}},
            Json{{"credits", Json{{"cast", Json::array({Json{{"name", 1}}})}}}},
            // Elements of the tolerant lists are still read strictly.
            Json{{"releases", Json{{"results", Json::array({Json{{"rating", 13}}})}}}},
    };
    for (const Json &json : cases)
        EXPECT_THROW(details(json), TypeError) << json.dump();
    // The outermost value has to be an object too, so an array throws.
    EXPECT_THROW(SeerrDetails::fromJson(parse(Json::array())), TypeError);
    // An instance has to have an id; a name alone is not enough.
    EXPECT_THROW(SeerrServiceInstance::fromJson(parse(Json{{"name", "Radarr"}})), TypeError);
    // An id given as text is refused even though "603" could be converted.
    EXPECT_THROW(SeerrMedia::fromJson(parse(Json{{"id", "603"}})), TypeError);
}

TEST(SeerrModelsTest, CertificationListsSkipWhatIsNoObject)
{
    // The "results" member holds an object here, not a list. For "genres" the same mistake throws,
    // but a certification list then reads as absent, and the "releases" record around it is still
    // there.
    const SeerrDetails objectResults = details(Json{{"releases", {{"results", {{"iso_3166_1", "US"}}}}}});
    ASSERT_TRUE(objectResults.releases);
    EXPECT_EQ(objectResults.releases->results, std::nullopt);

    // Tolerance works at both levels. In the outer list the text "US" and the null are dropped,
    // while GB and FR stay. Inside GB the 1 is dropped and the empty object is kept. FR has a text
    // where its dates should be, so it keeps its country and loses only the dates.
    const SeerrDetails mixed = details(
            Json{{"releases",
                  {{"results",
                    Json::array({"US", Json{{"iso_3166_1", "GB"}, {"release_dates", Json::array({1, Json::object()})}},
                                 nullptr, Json{{"iso_3166_1", "FR"}, {"release_dates", "none"}}})}}},
                 {"contentRatings", {{"results", Json::array({Json{{"rating", "TV-MA"}}, 5})}}}});
    const QList<SeerrReleaseCountry> countries = *mixed.releases->results;
    // Two of the four entries remain. The assertion guards the indexing below, which needs both of
    // them.
    ASSERT_EQ(countries.size(), 2);
    EXPECT_EQ(countries[0].iso3166_1, QStringLiteral("GB"));
    // An empty object is still an object, so it gives one record with nothing set, not an empty
    // list.
    EXPECT_EQ(countries[0].releaseDates, (QList<SeerrReleaseDate>{{}}));
    EXPECT_EQ(countries[1].releaseDates, std::nullopt);
    // A rating without a country is kept with the country unset; only the 5 beside it, which is no
    // object, is skipped.
    EXPECT_EQ(mixed.contentRatings->results, (QList<SeerrContentRating>{{std::nullopt, QStringLiteral("TV-MA")}}));
}

TEST(SeerrModelsTest, PageInformation)
{
    struct Case
    {
        Json json;
        bool hasMore;
        // Unset means the answer named no total, which is not the same as a total of zero.
        std::optional<qint64> totalResults;
    };
    // There is more when the page lies below the page count: 1 of 2 has more, 2 of 2 has not.
    // Without a count there is never more, as for page 3 alone. A missing page counts as an early
    // one, so three pages and no page number give more. When "pages" is absent or null,
    // "totalPages" takes its place.
    const Case cases[] = {
            {Json{{"page", 1}, {"pages", 2}}, true, std::nullopt},
            {Json{{"page", 2}, {"pages", 2}}, false, std::nullopt},
            {Json{{"page", 3}}, false, std::nullopt},
            {Json::object(), false, std::nullopt},
            {Json{{"page", 1}, {"totalPages", 4}, {"totalResults", 70}}, true, 70},
            {Json{{"pages", 3}}, true, std::nullopt},
            {Json{{"page", nullptr}, {"pages", nullptr}, {"totalPages", 2}}, true, std::nullopt},
            {Json{{"pageInfo", {{"page", 1}, {"pages", 5}, {"results", 100}, {"totalResults", 9}}}}, true, 9},
            {Json{{"pageInfo", {{"page", 5}, {"pages", 5}, {"totalResults", 9}}}, {"totalResults", 12}}, false, 12},
            // A "pageInfo" that is no object leaves the top level in charge.
            {Json{{"pageInfo", "x"}, {"page", 1}, {"pages", 2}}, true, std::nullopt},
    };
    for (const Case &c : cases) {
        const SeerrPage<SeerrMedia> page = SeerrPage<SeerrMedia>::fromJson(parse(c.json), [](const JsonValue &entry) {
            return parseSeerrMediaEntry(entry, QStringLiteral("movie"));
        });
        // With a "pageInfo" object the page and the count come from inside it: 1 of 5 has more, 5
        // of 5 has not.
        EXPECT_EQ(page.hasMore, c.hasMore) << c.json.dump();
        // A total at the top level wins over the one in "pageInfo", so 12 is read and not 9.
        // Within "pageInfo" it is "totalResults" that counts, so 9 is read and not the 100 beside
        // it.
        EXPECT_EQ(page.totalResults, c.totalResults) << c.json.dump();
        // No case has a top-level "results" list. That must give an empty page and not an error,
        // so the entry reader passed above has nothing to read.
        EXPECT_TRUE(page.items.isEmpty());
    }
}

TEST(SeerrModelsTest, MediaEntriesNeedAMovieOrTvType)
{
    const Json answer{{"page", 1},
                      {"results",
                       Json::array({Json{{"id", 1}, {"mediaType", "person"}, {"name", "Keanu"}},
                                    Json{{"id", 2}, {"title", "Untyped"}},
                                    Json{{"id", 3}, {"mediaType", "tv"}, {"name", "Series"}},
                                    Json{{"id", 4}, {"mediaType", nullptr}, {"title", "Null type"}}, "not an entry",
                                    Json{{"id", 5}, {"mediaType", "movie"}, {"title", "Film"}}})}};
    // Reads the same answer with a given fallback type and reduces the page to "id:type" texts, so
    // one comparison checks which entries were kept, their order and the type each one got.
    const auto idsAndTypes = [&](const std::optional<QString> &fallback) {
        const SeerrPage<SeerrMedia> page = SeerrPage<SeerrMedia>::fromJson(
                parse(answer), [&](const JsonValue &entry) { return parseSeerrMediaEntry(entry, fallback); });
        QStringList out;
        // The question mark would show up in the comparison if an entry were ever kept without a
        // type.
        for (const SeerrMedia &media : page.items)
            out.append(QStringLiteral("%1:%2").arg(media.id).arg(media.mediaType.value_or(QStringLiteral("?"))));
        return out;
    };
    // Without a fallback only entries that name tv or movie themselves are left. The person, the
    // untyped entry, the null type and the bare text are skipped without an error.
    EXPECT_EQ(idsAndTypes(std::nullopt), (QStringList{QStringLiteral("3:tv"), QStringLiteral("5:movie")}));
    // The fallback fills in a missing or null type, which brings in entries 2 and 4. It does not
    // replace a type that is given: 3 stays tv, and the person is still dropped instead of
    // becoming a film.
    EXPECT_EQ(idsAndTypes(QStringLiteral("movie")),
              (QStringList{QStringLiteral("2:movie"), QStringLiteral("3:tv"), QStringLiteral("4:movie"),
                           QStringLiteral("5:movie")}));
    // A bad entry of a kept type fails the page.
    EXPECT_THROW(SeerrPage<SeerrMedia>::fromJson(
                         parse(Json{{"results", Json::array({Json{{"mediaType", "movie"}, {"title", "No id"}}})}}),
                         [](const JsonValue &entry) { return parseSeerrMediaEntry(entry, std::nullopt); }),
                 TypeError);
}

TEST(SeerrModelsTest, DisplayTitleAndYear)
{
    struct Case
    {
        Json json;
        QString displayTitle;
        std::optional<int> year;
    };
    // The title is the first text that is not blank, with its outer spaces removed: a title of two
    // spaces gives way to " Word ", which shows as "Word". The original names are used when the
    // others are missing, and with nothing left the result is an empty string.
    const Case cases[] = {
            {Json{{"title", "  "}, {"name", " Word "}}, QStringLiteral("Word"), std::nullopt},
            {Json{{"title", nullptr}, {"name", nullptr}, {"originalTitle", nullptr}, {"originalName", nullptr}},
             QString(), std::nullopt},
            {Json{{"originalName", "Original"}, {"releaseDate", "2021-05-04"}}, QStringLiteral("Original"), 2021},
            {Json{{"releaseDate", nullptr}, {"firstAirDate", "1999-01-01"}}, QString(), 1999},
            {Json{{"releaseDate", "20"}, {"firstAirDate", "1999-01-01"}}, QString(), std::nullopt},
            {Json{{"releaseDate", ""}, {"firstAirDate", "1999-01-01"}}, QString(), std::nullopt},
            {Json{{"releaseDate", "TBA-01"}}, QString(), std::nullopt},
            {Json{{"releaseDate", "1984"}}, QString(), 1984},
    };
    for (const Case &c : cases) {
        Json media = c.json;
        // SeerrMedia requires an id, so one is added to a copy. The case itself stays without it
        // for the messages and for the details read below.
        media["id"] = 1;
        const SeerrMedia read = SeerrMedia::fromJson(parse(media));
        EXPECT_EQ(read.displayTitle(), c.displayTitle) << c.json.dump();
        // The release date decides as soon as it is present, even when no year can be read from
        // it: "20" and "" give none, although the first air date says 1999. Only a null or missing
        // release date lets the air date count. Four digits alone are enough, so "1984" gives
        // 1984, while "TBA-01" does not start with a number.
        EXPECT_EQ(read.year(), c.year) << c.json.dump();
        // Details are read from the case without an id, as they do not require one, and must
        // choose the same title as the media record.
        EXPECT_EQ(details(c.json).displayTitle(), c.displayTitle) << c.json.dump();
    }
}

TEST(SeerrModelsTest, ServiceRecords)
{
    // An id written as 2.0 is accepted as 2. A null is4k and a missing isDefault must both come
    // out as false.
    const SeerrServiceInstance plain = SeerrServiceInstance::fromJson(parse(Json{{"id", 2.0}, {"is4k", nullptr}}));
    EXPECT_EQ(plain, (SeerrServiceInstance{2}));
    EXPECT_FALSE(plain.is4k);
    EXPECT_FALSE(plain.isDefault);

    const SeerrServiceDetail detail = SeerrServiceDetail::fromJson(
            parse(Json{{"server",
                        {{"id", 1},
                         {"name", "Radarr 4K"},
                         {"is4k", true},
                         {"isDefault", true},
                         {"activeDirectory", "/movies"},
                         {"activeProfileId", 6},
                         {"activeLanguageProfileId", 1}}},
                       {"profiles", Json::array({Json{{"id", 6}, {"name", "HD"}}})},
                       {"rootFolders", Json::array({Json{{"id", 1}, {"path", "/movies"}}})},
                       {"languageProfiles", nullptr}}));
    // The values are matched by position, so a change to the order of the members in
    // SeerrServiceInstance has to be repeated here.
    EXPECT_EQ(detail.server,
              (SeerrServiceInstance{1, QStringLiteral("Radarr 4K"), true, true, QStringLiteral("/movies"), 6, 1}));
    EXPECT_EQ(detail.profiles, (QList<SeerrServiceProfile>{{6, QStringLiteral("HD")}}));
    EXPECT_EQ(detail.rootFolders, (QList<SeerrRootFolder>{{1, QStringLiteral("/movies")}}));
    // A null list is absent, which differs from an empty list that the server did send.
    EXPECT_EQ(detail.languageProfiles, std::nullopt);
    // One root folder without an id fails the whole detail.
    EXPECT_THROW(SeerrServiceDetail::fromJson(parse(Json{{"rootFolders", Json::array({Json{{"path", "/x"}}})}})),
                 TypeError);
}

TEST(SeerrModelsTest, RequestBody)
{
    struct Case
    {
        SeerrRequestPayload payload;
        std::string body;
    };
    // A film never sends seasons, even when the payload holds some. For a series an unset list
    // asks for "all", while an empty list is sent as [], so the two must not be confused. The
    // numbers keep the order given, as [3,1] shows. is4k is written even when false; the optional
    // members at the end appear only when set.
    const Case cases[] = {
            {{QStringLiteral("movie"), 603, QList<qint64>{1}}, R"({"mediaType":"movie","mediaId":603,"is4k":false})"},
            {{QStringLiteral("tv"), 1399}, R"({"mediaType":"tv","mediaId":1399,"seasons":"all","is4k":false})"},
            {{QStringLiteral("tv"), 1399, QList<qint64>{}, true},
             R"({"mediaType":"tv","mediaId":1399,"seasons":[],"is4k":true})"},
            {{QStringLiteral("tv"), 1399, QList<qint64>{3, 1}, false, 2, 7, QStringLiteral("/tv"), 1},
             R"({"mediaType":"tv","mediaId":1399,"seasons":[3,1],"is4k":false,"serverId":2,"profileId":7,)"
             R"("rootFolder":"/tv","languageProfileId":1})"},
            {{QStringLiteral("movie"), 603, std::nullopt, true, std::nullopt, std::nullopt, QStringLiteral("/m")},
             R"({"mediaType":"movie","mediaId":603,"is4k":true,"rootFolder":"/m"})"},
    };
    // Compares the dumped text, so the order of the members is checked as well as their values.
    for (const Case &c : cases)
        EXPECT_EQ(c.payload.toJson().dump(), c.body);
}

TEST(SeerrModelsTest, PermissionTest)
{
    using namespace SeerrPermission;
    struct Case
    {
        qint64 permissions;
        // An initializer_list only refers to its values. They live as long as the cases array
        // because it is initialised in place with braces; a Case built in a helper and returned
        // would point at values already gone.
        std::initializer_list<qint64> bits;
        bool passes;
    };
    // ADMIN passes whatever is asked, even an empty list. For others one matching bit is enough:
    // REQUEST_4K_TV passes when either REQUEST_4K or REQUEST_4K_TV will do. An empty list then
    // matches nothing and fails. The general REQUEST does not include the 4K bits, and the film
    // bit does not cover series.
    const Case cases[] = {
            {ADMIN, {}, true},
            {ADMIN | REQUEST, {REQUEST_ADVANCED}, true},
            {0, {}, false},
            {REQUEST, {}, false},
            {REQUEST, {REQUEST_4K, REQUEST_4K_MOVIE}, false},
            {REQUEST | REQUEST_MOVIE, {REQUEST_TV}, false},
            {REQUEST_4K_TV, {REQUEST_4K, REQUEST_4K_TV}, true},
            {REQUEST_ADVANCED | REQUEST_TV, {REQUEST, REQUEST_TV}, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(seerrHasPermission(c.permissions, c.bits), c.passes) << c.permissions;

    // The flag is true for a film and false for a series, so the film bit passes only the first of
    // these two calls.
    EXPECT_TRUE(seerrMayRequest(REQUEST_MOVIE, true));
    EXPECT_FALSE(seerrMayRequest(REQUEST_MOVIE, false));
    EXPECT_TRUE(seerrMayRequest4k(REQUEST_4K_TV, false));
    // Neither bit helps with a film in 4K: one covers only series in 4K, and the other is the
    // plain request right.
    EXPECT_FALSE(seerrMayRequest4k(REQUEST_4K_TV | REQUEST, true));
    EXPECT_TRUE(seerrMayChooseAdvanced(ADMIN));
    // Being allowed to request, even in 4K, does not bring the advanced choices with it.
    EXPECT_FALSE(seerrMayChooseAdvanced(REQUEST | REQUEST_4K));
}

} // namespace zorvan::test::seerr_models_tests
