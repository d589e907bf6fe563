/*
 * Checks how a Plex metadata record is read from JSON, enriched with images, copied and written
 * back. Every test runs on both tree types, JsonValue and Json, so the reader must behave alike on
 * a decoded answer and on a cached copy. Numbers, flags and tag lists are read leniently, but a
 * wrong kind in a text or a structured list throws TypeError for the whole record. Those failures
 * also reach the installed crash reporter, apart from those of the image step.
 */
#include "app/models/plex/plex_metadata.h"

#include "app/utils/errors.h"
#include "tests/app/models/plex/plex_json_trees.h"
#include "tests/support/recording_crash_reporter.h"
#include "tests/support/text.h"

#include <gtest/gtest.h>

using namespace zorvan;
using test::jsonTree;

namespace {

// V is the tree type under test. Since the fixture is a template, the tests must call its helpers
// through this->, or the names are not found.
template <typename V>
class PlexMetadata : public ::testing::Test
{
protected:
    static PlexMetadataDto read(const char *text) { return PlexMetadataDto::fromJson(jsonTree<V>(text)); }
    static PlexMetadataDto readWithImages(const char *text)
    {
        return PlexMetadataDto::fromJsonWithImages(jsonTree<V>(text));
    }
};
TYPED_TEST_SUITE(PlexMetadata, test::BothJsonTrees);

using zorvan::test::q;

} // namespace

TYPED_TEST(PlexMetadata, ReadsLooseValuesLeniently)
{
    // A fraction is cut off, so 2021.9 gives 2021, but "20x" gives no year instead of 20. For the
    // flag, 1, "1" and "TRUE" are true and other values false; null stays unset and is not taken
    // as false.
    const struct
    {
        const char *json;
        std::optional<int> year;
        std::optional<double> rating;
        std::optional<bool> skipChildren;
    } cases[] = {
            {R"({"year": "2021", "rating": "7.5", "skipChildren": true})", 2021, 7.5, true},
            {R"({"year": 2021.9, "rating": "", "skipChildren": 1})", 2021, std::nullopt, true},
            {R"({"year": "20x", "rating": 8, "skipChildren": "1"})", std::nullopt, 8.0, true},
            {R"({"year": null, "skipChildren": "TRUE"})", std::nullopt, std::nullopt, true},
            {R"({"skipChildren": 2})", std::nullopt, std::nullopt, false},
            {R"({"skipChildren": "0"})", std::nullopt, std::nullopt, false},
            {R"({"skipChildren": "yes"})", std::nullopt, std::nullopt, false},
            {R"({"skipChildren": null})", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto &c : cases) {
        const PlexMetadataDto r = this->read(c.json);
        EXPECT_EQ(r.year, c.year) << c.json;
        EXPECT_EQ(r.rating, c.rating) << c.json;
        EXPECT_EQ(r.skipChildren, c.skipChildren) << c.json;
    }

    const PlexMetadataDto ids = this->read(R"({"ratingKey": 123, "parentRatingKey": 45, "addedAt": "1700000000"})");
    EXPECT_EQ(ids.ratingKey, q("123"));
    EXPECT_EQ(ids.parentRatingKey, q("45"));
    EXPECT_EQ(ids.addedAt, 1'700'000'000);
    // Without a ratingKey the key takes its place, as the whole path and not just its last number.
    EXPECT_EQ(this->read(R"({"key": "/library/metadata/9"})").ratingKey, q("/library/metadata/9"));
    const PlexMetadataDto empty = this->read("{}");
    EXPECT_EQ(empty.ratingKey, QString());
    // The ratingKey is written even when empty, while members that were never set are left out.
    EXPECT_EQ(empty.toJson().dump(), R"({"ratingKey":""})");
}

TYPED_TEST(PlexMetadata, TagListsKeepTextsAndTagsOnly)
{
    // Unusable entries of a list are skipped. A lone object or text is not treated as a list of
    // one, so Style and Label are unset, whereas the empty Mood list stays a present, empty list.
    const PlexMetadataDto r = this->read(R"({"Genre": [{"tag": "Drama"}, {}, "Comedy", 7], "Mood": [],
                                             "Style": {"tag": "Noir"}, "Label": "Single"})");
    EXPECT_EQ(r.genre, (QStringList{q("Drama"), q("Comedy")}));
    EXPECT_EQ(r.mood, QStringList());
    EXPECT_EQ(r.style, std::nullopt);
    EXPECT_EQ(r.label, std::nullopt);
    EXPECT_EQ(r.director, std::nullopt);
}

TYPED_TEST(PlexMetadata, AWrongKindFailsTheRecordAndIsReported)
{
    test::RecordingCrashReporter reporter;
    // Declared after the reporter, so it is destroyed first and the reporter outlives its
    // installation.
    const ScopedCrashReporter installed(reporter);
    // None of these is skipped or defaulted: one bad entry in a structured list fails the record,
    // and a role without its tag is as wrong as one with a numeric tag.
    const char *faults[] = {
            R"({"title": 5})",
            R"({"Role": {"tag": "A"}})",
            R"({"Role": [{"tag": 5}]})",
            R"({"Role": [{"role": "Self"}]})",
            R"({"Role": [{"tag": "A", "filter": 1}]})",
            R"({"Media": [1]})",
            R"({"Guid": {"id": "imdb://tt1"}})",
            R"({"Rating": [{"image": 3}]})",
    };
    for (const char *fault : faults) {
        // Emptied for each fault, so a size of 1 proves exactly one report for this fault. The
        // assertion below also guards the access to the first entry.
        reporter.captured.clear();
        EXPECT_THROW(this->read(fault), TypeError) << fault;
        ASSERT_EQ(reporter.captured.size(), 1) << fault;
        EXPECT_THROW(std::rethrow_exception(reporter.captured.first()), TypeError);
    }

    reporter.captured.clear();
    // The same kinds of fault as above, a single object for a list and a number for a text, now
    // inside the images.
    EXPECT_THROW(this->readWithImages(R"({"Image": {"type": "clearLogo", "url": "/l"}})"), TypeError);
    EXPECT_THROW(this->readWithImages(R"({"Image": [{"type": "clearLogo", "url": 1}]})"), TypeError);
    EXPECT_TRUE(reporter.captured.isEmpty()); // the image checks are not reported
}

TYPED_TEST(PlexMetadata, ReadsVersionsPartsAndStreams)
{
    const PlexMetadataDto r = this->read(R"({"ratingKey": "1", "Media": [
        {"videoResolution": 1080, "container": "mkv", "bitrate": "8000",
         "Part": [{"key": "/p/a", "accessible": false}, {"container": "mp4", "size": 10}, {"id": 77}]},
        {"id": "5", "Part": {"key": "/p/b", "file": "/m/b.mkv", "Stream": [{"streamType": 2, "id": 8}]}},
        {"id": 6, "Part": []}
    ], "Role": [{"id": "4", "tag": "Ann", "role": "Self", "count": "x", "tagKey": "k"}],
       "Rating": [{"image": "imdb://image.rating", "type": "audience", "value": "7.1"}]})");
    ASSERT_TRUE(r.media);
    ASSERT_EQ(r.media->size(), 3);

    const PlexMediaVersionDto &noId = r.media->at(0);
    EXPECT_EQ(noId.id, 0);
    EXPECT_EQ(noId.videoResolution, q("1080"));
    EXPECT_EQ(noId.bitrate, 8000);
    // The version repeats the key and flags of its first part. That part says nothing about
    // existing, so the flag stays unset and does not become false.
    EXPECT_EQ(noId.partKey, q("/p/a"));
    EXPECT_EQ(noId.partAccessible, false);
    EXPECT_EQ(noId.partExists, std::nullopt);
    ASSERT_EQ(noId.parts.size(), 3);
    // A part without an id gets one from its version's id as text, with ":" and the index added
    // from the second part on. This version has no id, so the results are "" and ":1". The part
    // that brings its own 77 keeps it.
    EXPECT_EQ(noId.parts[0].id, QString());
    EXPECT_EQ(noId.parts[1].id, q(":1"));
    EXPECT_EQ(noId.parts[2].id, q("77"));
    // A part without a container inherits the version's "mkv"; the second part names its own.
    EXPECT_EQ(noId.parts[0].container, q("mkv"));
    EXPECT_EQ(noId.parts[1].container, q("mp4"));
    EXPECT_EQ(noId.parts[1].sizeBytes, 10);

    const PlexMediaVersionDto &bare = r.media->at(1);
    EXPECT_EQ(bare.id, 5);
    // Unlike Role or Guid, Part may be a single object and then counts as a list of one.
    ASSERT_EQ(bare.parts.size(), 1);
    // The first part of a version with an id takes that id without a suffix.
    EXPECT_EQ(bare.parts[0].id, q("5"));
    EXPECT_EQ(bare.parts[0].streamPath, q("/p/b"));
    EXPECT_EQ(bare.parts[0].file, q("/m/b.mkv"));
    ASSERT_EQ(bare.parts[0].streams.size(), 1);
    EXPECT_EQ(bare.parts[0].streams[0].id, q("8"));

    const PlexMediaVersionDto &none = r.media->at(2);
    // With no first part to copy from, the version's key is empty and its flags are unset.
    EXPECT_TRUE(none.parts.isEmpty());
    EXPECT_EQ(none.partKey, QString());
    EXPECT_EQ(none.partAccessible, std::nullopt);

    ASSERT_TRUE(r.role);
    // The unreadable count "x" in this role does not fail it, and the id "4" becomes a number.
    EXPECT_EQ(r.role->at(0).id, 4);
    EXPECT_EQ(r.role->at(0).tag, q("Ann"));
    EXPECT_EQ(r.role->at(0).role, q("Self"));
    ASSERT_TRUE(r.ratingEntries);
    EXPECT_EQ(r.ratingEntries->at(0).value, 7.1);
    EXPECT_EQ(r.ratingEntries->at(0).type, q("audience"));
}

TYPED_TEST(PlexMetadata, ImagesLiftTheLastLogoAndSquareBackground)
{
    // The text "x" and the logo without a URL are skipped. Of the two usable logos the later one
    // wins, so the order of the list matters.
    const PlexMetadataDto two = this->readWithImages(R"({"clearLogo": 5, "Image": [
        {"type": "clearLogo", "url": "/logo1"}, "x", {"type": "clearLogo"},
        {"type": "backgroundSquare", "url": "/square"}, {"type": "clearLogo", "url": "/logo2"}]})");
    EXPECT_EQ(two.clearLogo, q("/logo2")); // the entry's own (unreadable) logo is replaced
    EXPECT_EQ(two.backgroundSquare, q("/square"));

    // No image here is a logo or a square background, so the record's own values must survive.
    const PlexMetadataDto own = this->readWithImages(
            R"({"clearLogo": "/own", "backgroundSquare": "/sq", "Image": [{"type": "coverPoster", "url": "/p"}]})");
    EXPECT_EQ(own.clearLogo, q("/own"));
    EXPECT_EQ(own.backgroundSquare, q("/sq"));
}

TYPED_TEST(PlexMetadata, WritesScalarsInTableOrderAndCopiesWithStamps)
{
    const PlexMetadataDto r = this->read(R"({"Genre": [{"tag": "Drama"}], "title": "T", "ratingKey": 1,
        "rating": 7, "Guid": [{"id": "tmdb://603"}], "flattenSeasons": "1", "librarySectionID": 2,
        "Media": [{"id": 1}], "skipChildren": false, "viewOffset": 1500})");
    // The order is the writer's and not that of the input. Genre and Media are not written, the
    // rating 7 becomes 7.0 and the flag "1" becomes the number 1. Reading such output again
    // therefore loses the lists, as the next check shows for Genre.
    EXPECT_EQ(r.toJson().dump(),
              R"({"ratingKey":"1","Guid":[{"id":"tmdb://603"}],"title":"T","rating":7.0,"viewOffset":1500,)"
              R"("librarySectionID":2,"skipChildren":false,"flattenSeasons":1})");
    EXPECT_EQ(this->read(R"({"ratingKey": 1, "Genre": ["Drama"]})").toJson().dump(), R"({"ratingKey":"1"})");

    // The absent marker clears a member, while a member not named is kept, as the title here and
    // the section id in the last check show.
    const PlexMetadataDto stamped =
            r.copyWith({.librarySectionID = absent, .serverId = q("srv"), .serverName = q("Den")});
    EXPECT_EQ(stamped.serverId, q("srv"));
    EXPECT_EQ(stamped.serverName, q("Den"));
    EXPECT_EQ(stamped.librarySectionID, std::nullopt);
    EXPECT_EQ(stamped.title, q("T"));
    // The server stamp lives only in memory and is not part of the written JSON.
    EXPECT_EQ(stamped.toJson().dump().find("srv"), std::string::npos);
    // Also shows that the earlier copy left the original untouched.
    EXPECT_EQ(r.copyWith({}).librarySectionID, 2);
}
