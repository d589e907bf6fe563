/*
 * Checks how live TV records are read from JSON: channels, programmes, favourites, capture
 * buffers, DVRs, recording rules and the request that creates a rule. The typed tests run once for
 * each tree type in test::BothJsonTrees, so a reader has to give the same result whichever tree
 * holds the text. ReadingRules covers single fields through a table in which every outcome, a
 * thrown Error included, is printed as text and compared. The other tests read whole records,
 * where the order in which members are tried and the values used for absent ones show up together.
 * The create request is built from a rule that was read, so its test depends on
 * MediaSubscription::fromJson as well.
 */
#include "app/i18n/locale_settings.h"
#include "app/live_tv/core/dvr_models.h"
#include "app/live_tv/core/live_tv_readers.h"
#include "app/utils/errors.h"
#include "tests/app/models/plex/plex_json_trees.h"
#include "tests/support/text.h"

#include <gtest/gtest.h>

#include <functional>

using namespace zorvan;
using test::jsonTree;

namespace {

using zorvan::test::optionalText;

template <typename V>
class LiveTvReaders : public ::testing::Test
{
protected:
    // Reads the programme with a null airing, which means that no airing overrides its own fields.
    LiveTvProgram program(const char *json)
    {
        return liveTvProgramFromJson(jsonTree<V>(json), static_cast<const V *>(nullptr), locale.currentTranslations());
    }
    // The programme read once per airing of its "Media" list.
    QList<LiveTvProgram> perAiring(const char *json)
    {
        // The entry is parsed once and passed again for each airing, so every programme has the
        // same shared fields and differs only in what its airing gives.
        const V entry = jsonTree<V>(json);
        QList<LiveTvProgram> programs;
        json_view::forEachElement(json_view::member(entry, "Media"), [&](const V &airing) {
            // The reader gets the address of a copy that lives for this one call.
            const V copy = airing;
            programs.append(liveTvProgramFromJson(entry, &copy, locale.currentTranslations()));
        });
        return programs;
    }
    const i18n::LocaleSettings locale;
};
TYPED_TEST_SUITE(LiveTvReaders, test::BothJsonTrees);

// One reading rule: a record read from a JSON text and the field it gives,
// printed ("fails" when the read fails, "absent" for no value).
template <typename V>
struct ReaderRule
{
    const char *name;
    const char *json;
    // May throw an Error, which ReadingRules turns into "fails". The translations are passed for
    // programme readers, which need them for default titles.
    std::function<QString(const V &, const i18n::Translations &)> read;
    // "fails" and "absent" are reserved outcomes, so no row should use either word as a field's
    // real value.
    const char *expected;
};

// The overloads bring every field type to text, so one table can hold text, number and flag rules
// side by side.
QString readerShown(const std::optional<QString> &text)
{
    return text ? *text : QStringLiteral("absent");
}
QString readerShown(const std::optional<qint64> &number)
{
    return number ? QString::number(*number) : QStringLiteral("absent");
}
QString readerShown(const std::optional<bool> &flag)
{
    return flag ? (*flag ? QStringLiteral("true") : QStringLiteral("false")) : QStringLiteral("absent");
}
QString readerShown(bool flag)
{
    // The explicit optional selects the overload above. Passing the plain flag would pick this
    // function again and recurse without end.
    return readerShown(std::optional<bool>(flag));
}

template <typename V>
QList<ReaderRule<V>> readerRules()
{
    using T = const i18n::Translations &;
    const auto number = [](const V &j, T) { return readerShown(liveTvChannelFromJson(j).number); };
    const auto hd = [](const V &j, T) { return readerShown(liveTvChannelFromJson(j).hd); };
    const auto beginsAt = [](const V &j, T t) {
        return readerShown(liveTvProgramFromJson(j, static_cast<const V *>(nullptr), t).beginsAt);
    };
    const auto beginsAtOverridden = [](const V &j, T t) {
        // Keeps the first element of "Media" only: once airing holds a value, later elements
        // assign it to itself.
        std::optional<V> airing;
        json_view::forEachElement(json_view::member(j, "Media"), [&](const V &a) { airing = airing ? airing : a; });
        // Dereferences the optional without a test, so a row that uses this reader must have at
        // least one element in "Media".
        return readerShown(liveTvProgramFromJson(j, &*airing, t).beginsAt);
    };
    // Only the key is shown, so a row about another member tells whether that member makes the
    // whole read fail. "make" as a number does; "tuners" as text does not.
    const auto dvrKey = [](const V &j, T) { return liveTvDvrFromJson(j).key; };
    const auto mappingEnabled = [](const V &j, T) { return readerShown(channelMappingFromJson(j).enabled); };
    // A fraction is cut off when it comes as a number, 2.7 giving 2, while the text "2.7" is not
    // read as a whole number and gives no value.
    const auto ruleType = [](const V &j, T) { return readerShown(MediaSubscription::fromJson(j).type); };
    // Text other than a true value reads as false, but a fractional number or a map gives no value
    // at all. The mapping's enabled flag differs: 1.0 gives false there.
    const auto selected = [](const V &j, T) { return readerShown(MediaSubscription::fromJson(j).selected); };
    // Prints each option as (value|label) so that the split is visible. "a:b:c" splits at its
    // first colon only, giving value "a" and label "b:c"; "d%20e" has no colon and serves as both;
    // the text after the last bar gives an empty option.
    const auto options = [](const V &j, T) {
        QStringList parts;
        for (const SubscriptionSettingOption &option : SubscriptionSetting::fromJson(j).options())
            parts << QStringLiteral("(%1|%2)").arg(option.value, option.label);
        return parts.join(u' ');
    };
    const auto favouriteId = [](const V &j, T) { return favoriteChannelFromJson(j).id; };
    // A job's programme that cannot be read gives no value instead of throwing, so a bad title
    // shows as "absent" here and not as "fails".
    const auto metadataTitle = [](const V &j, T t) {
        const std::optional<LiveTvProgram> program = programFromMetadata(json_view::member(j, "Metadata"), t);
        return program ? program->title : QStringLiteral("absent");
    };
    // In the "encoded bar" row, "x%7Cy:l%3Am" stays one option because decoding comes after
    // splitting: value "x|y", label "l:m". Decoding first would break it at the bar. A row's name
    // is what a failure prints, so keep the names distinct.
    return {
            {"number from a numeric channelVcn", R"({"channelVcn":7})", number, "7"},
            {"number text before vcn", R"({"vcn":9,"channelNumber":"5.1"})", number, "5.1"},
            {"number of the wrong kind", R"({"number":5})", number, "fails"},
            {"hd as TRUE", R"({"hd":"TRUE"})", hd, "true"},
            {"hd as 2", R"({"hd":2})", hd, "false"},
            {"hd missing", R"({})", hd, "false"},
            {"own start first", R"({"beginsAt":100,"Media":[{"beginsAt":200}]})", beginsAt, "100"},
            {"override start first", R"({"beginsAt":100,"Media":[{"beginsAt":200}]})", beginsAtOverridden, "200"},
            {"start from the one airing", R"({"Media":[{"beginsAt":"300"}]})", beginsAt, "300"},
            {"start that is no number", R"({"beginsAt":"soon"})", beginsAt, "absent"},
            {"DVR make as a number", R"({"key":"1","make":5})", dvrKey, "fails"},
            {"DVR tuners as text", R"({"key":"1","tuners":"two"})", dvrKey, "1"},
            {"mapping enabled as 1.0", R"({"enabled":1.0})", mappingEnabled, "false"},
            {"mapping enabled as 1", R"({"enabled":1})", mappingEnabled, "true"},
            {"type as text 2.7", R"({"type":"2.7"})", ruleType, "absent"},
            {"type as number 2.7", R"({"type":2.7})", ruleType, "2"},
            {"type as text 2", R"({"type":"2"})", ruleType, "2"},
            {"selected as TRUE", R"({"selected":"TRUE"})", selected, "true"},
            {"selected as no", R"({"selected":"no"})", selected, "false"},
            {"selected as 0", R"({"selected":0})", selected, "false"},
            {"selected as 1.0", R"({"selected":1.0})", selected, "absent"},
            {"selected as a map", R"({"selected":{}})", selected, "absent"},
            {"options split before decoding", R"({"enumValues":"a:b:c|d%20e|"})", options, "(a|b:c) (d e|d e) (|)"},
            {"options encoded bar", R"({"enumValues":"x%7Cy:l%3Am"})", options, "(x|y|l:m)"},
            {"options malformed escape", R"({"enumValues":"a:%zz"})", options, "fails"},
            {"options none", R"({"enumValues":""})", options, ""},
            {"favourite id from key", R"({"key":"k"})", favouriteId, "k"},
            {"favourite id before key", R"({"id":"i","key":"k"})", favouriteId, "i"},
            {"job programme that reads", R"({"Metadata":[{"title":"P"}]})", metadataTitle, "P"},
            {"job programme that does not read", R"({"Metadata":{"title":5}})", metadataTitle, "absent"},
            {"job without programme", R"({"Metadata":[3]})", metadataTitle, "absent"},
    };
}

TYPED_TEST(LiveTvReaders, ReadingRules)
{
    using V = TypeParam;
    for (const ReaderRule<V> &rule : readerRules<V>()) {
        QString result;
        // Only Error counts as a failed read. An exception of another type is not caught here and
        // fails the test. The text is parsed inside the try too, so an Error from parsing would
        // also show as "fails".
        try {
            result = rule.read(jsonTree<V>(rule.json), this->locale.currentTranslations());
        } catch (const Error &) {
            result = QStringLiteral("fails");
        }
        // A non-fatal check, so one wrong rule does not hide the rows after it.
        EXPECT_EQ(result, QString::fromUtf8(rule.expected)) << rule.name;
    }
}

TYPED_TEST(LiveTvReaders, ChannelTakesTheFirstMemberThatGivesEachField)
{
    using V = TypeParam;
    // Without a key or id the read still succeeds, with an empty key and no identifier.
    const LiveTvChannel bare = liveTvChannelFromJson(jsonTree<V>(R"({"title":"News","hd":"TRUE"})"));
    EXPECT_EQ(bare.key, QString());
    EXPECT_EQ(bare.identifier, std::nullopt);
    EXPECT_TRUE(bare.hd);
    EXPECT_EQ(bare.drm, false); // read from JSON the flag is always said

    // One "id" fills both the key and the identifier. A numeric channelVcn is turned into text,
    // "drm" as the text "1" is true, and "hd" as 2 is false.
    const LiveTvChannel numbered =
            liveTvChannelFromJson(jsonTree<V>(R"({"id":"c9","callSign":"KXYZ","channelVcn":7,"hd":2,"drm":"1"})"));
    EXPECT_EQ(numbered.key, "c9");
    EXPECT_EQ(numbered.identifier, optionalText("c9"));
    EXPECT_EQ(numbered.title, optionalText("KXYZ")); // the call sign stands in for the title
    EXPECT_EQ(numbered.number, optionalText("7"));
    EXPECT_FALSE(numbered.hd);
    EXPECT_EQ(numbered.drm, true);

    // Several members compete for one field: "key" wins over "ratingKey", and "channelNumber" over
    // "vcn".
    const LiveTvChannel keyed = liveTvChannelFromJson(
            jsonTree<V>(R"({"key":"k","ratingKey":"r","channelNumber":"5.1","vcn":"9","lineup":"L"})"));
    EXPECT_EQ(keyed.key, "k");
    EXPECT_EQ(keyed.number, optionalText("5.1"));
    EXPECT_EQ(keyed.lineup, optionalText("L"));

    // A key of the wrong kind throws; it is not turned into text as the numeric channelVcn above
    // is.
    EXPECT_THROW(liveTvChannelFromJson(jsonTree<V>(R"({"key":5})")), TypeError);
}

TYPED_TEST(LiveTvReaders, ProgrammeAiringFieldsFollowTheOverride)
{
    // The programme has its own times but no channel fields, and only the first of the two airings
    // has a call sign.
    const char *json = R"({"title":"Show","beginsAt":100,"endsAt":"160","Media":[
        {"beginsAt":200,"endsAt":260,"channelIdentifier":"c2","channelCallSign":"TWO"},
        {"beginsAt":300,"endsAt":360,"channelIdentifier":"c3"}]})";
    const LiveTvProgram own = this->program(json);
    EXPECT_EQ(own.beginsAt, 100);
    // The end is given as the text "160" and read as a number.
    EXPECT_EQ(own.endsAt, 160);
    EXPECT_EQ(own.channelIdentifier, optionalText("c2")); // the gap is filled from the first airing
    EXPECT_EQ(own.channelCallSign, optionalText("TWO"));

    const QList<LiveTvProgram> airings = this->perAiring(json);
    ASSERT_EQ(airings.size(), 2);
    // With an airing passed in, its times win over the programme's own 100 and 160.
    EXPECT_EQ(airings[0].beginsAt, 200);
    EXPECT_EQ(airings[1].beginsAt, 300);
    EXPECT_EQ(airings[1].channelIdentifier, optionalText("c3"));
    // The second airing has no call sign, and "TWO" is not borrowed from the first.
    EXPECT_EQ(airings[1].channelCallSign, std::nullopt);
    EXPECT_EQ(airings[1].title, "Show");
}

TYPED_TEST(LiveTvReaders, ProgrammeDefaultsAndChannelFallback)
{
    // Each member here takes a fallback path: a start that is no number, the show's image for the
    // missing thumb, the numeric id of the first "Channel" entry as the channel identifier, and a
    // flag given as text.
    const LiveTvProgram program =
            this->program(R"({"beginsAt":"soon","grandparentThumb":"/g","Channel":[{"id":42}],"live":"1"})");
    EXPECT_EQ(program.title, "Unknown Program");
    EXPECT_EQ(program.beginsAt, std::nullopt);
    EXPECT_EQ(program.thumb, optionalText("/g"));
    EXPECT_EQ(program.channelIdentifier, optionalText("42"));
    EXPECT_EQ(program.isLive, true);
    EXPECT_EQ(program.isPremiere, false);

    // "Media" has to be a list and the entries of "Channel" have to be maps. Otherwise the whole
    // read throws, unlike the unreadable start above, which only leaves its field empty.
    EXPECT_THROW(this->program(R"({"Media":{"beginsAt":1}})"), TypeError);
    EXPECT_THROW(this->program(R"({"Channel":[7]})"), TypeError);

    // The arguments go by position: server id, server name, provider. The programme had no server
    // name, and nullopt leaves it unset.
    const LiveTvProgram named =
            program.copyWith(optionalText("srv"), std::nullopt, optionalText("tv.plex.providers.epg.cloud"));
    EXPECT_EQ(named.providerIdentifier, optionalText("tv.plex.providers.epg.cloud"));
    EXPECT_EQ(named.serverId, optionalText("srv"));
    EXPECT_EQ(named.serverName, std::nullopt);
}

TYPED_TEST(LiveTvReaders, FavouriteRoundTripsWithoutNullMembers)
{
    using V = TypeParam;
    // The key becomes the id, and the unknown member "extra" is dropped.
    const FavoriteChannel onlyKey = favoriteChannelFromJson(jsonTree<V>(R"({"key":"c1","extra":1})"));
    EXPECT_EQ(onlyKey, (FavoriteChannel{.source = QString(), .id = "c1"}));
    // The dump is compared as text, so the member order matters too. An empty source is written,
    // while an unset title and vcn are left out.
    EXPECT_EQ(favoriteChannelToJson(onlyKey).dump(), R"({"source":"","id":"c1"})");

    const FavoriteChannel full =
            favoriteChannelFromJson(jsonTree<V>(R"({"source":"s","id":"i","key":"k","title":"T","vcn":"4"})"));
    // "key" does not come back, because "id" was there and won.
    EXPECT_EQ(favoriteChannelToJson(full).dump(), R"({"source":"s","id":"i","title":"T","vcn":"4"})");
}

TYPED_TEST(LiveTvReaders, CaptureBufferNeedsAllThreeOffsets)
{
    using V = TypeParam;
    // The start keeps its half second, and an offset given as the text "0" counts as a number.
    const std::optional<CaptureBuffer> buffer = captureBufferFromTranscodeSession(
            jsonTree<V>(R"({"timeStamp":1700000000.5,"minOffsetAvailable":"0","maxOffsetAvailable":3600})"));
    ASSERT_TRUE(buffer);
    EXPECT_DOUBLE_EQ(buffer->startedAt, 1700000000.5);
    EXPECT_DOUBLE_EQ(buffer->maxOffsetAvailable, 3600);
    // The greatest offset is not given, so there is no buffer at all; no default is put in its
    // place.
    EXPECT_FALSE(captureBufferFromTranscodeSession(jsonTree<V>(R"({"timeStamp":1,"minOffsetAvailable":0})")));
}

TYPED_TEST(LiveTvReaders, DvrAndRecordingRecords)
{
    using V = TypeParam;
    const LiveTvDvr dvr = liveTvDvrFromJson(
            jsonTree<V>(R"({"key":"7","lineup":"L","lineupURL":"u","tuners":2,"ChannelMapping":{"channelKey":"a"}})"));
    EXPECT_EQ(dvr.key, "7");
    EXPECT_EQ(dvr.lineupURL, optionalText("u"));
    ASSERT_EQ(dvr.channelMappings.size(), 1); // a single mapping stands for a list of one
    // A mapping that does not say whether it is enabled counts as disabled.
    EXPECT_EQ(dvr.channelMappings[0], (ChannelMapping{.channelKey = optionalText("a"), .enabled = false}));
    EXPECT_THROW(liveTvDvrFromJson(jsonTree<V>(R"({"key":"7","make":3})")), TypeError);

    // Mixes usable and unusable parts. The type is text, the section id 2.7 is cut to 2, and
    // "MediaGrabOperation" is a single map that is read as a list of one.
    const MediaSubscription rule = MediaSubscription::fromJson(jsonTree<V>(R"({
        "type":"2","targetLibrarySectionID":2.7,"selected":"TRUE","parameters":"a%5Bb%5D=1",
        "Setting":[5,{"id":"minVideoQuality","default":0},{"id":"x","label":3}],
        "MediaGrabOperation":{"key":"","id":"op1","Metadata":[{"title":"P"}]}})"));
    EXPECT_EQ(rule.key, QString());
    EXPECT_EQ(rule.type, 2);
    EXPECT_EQ(rule.targetLibrarySectionID, 2);
    EXPECT_EQ(rule.selected, true);
    ASSERT_EQ(rule.settings.size(), 1); // a number and an unreadable setting are skipped
    EXPECT_EQ(rule.settings[0].id, "minVideoQuality");
    ASSERT_EQ(rule.grabOperations.size(), 1);
    // An empty key counts as none, so the operation's id is used.
    EXPECT_EQ(rule.grabOperations[0].operationKey(), "op1");
    // "Metadata" is a list here, and its element is kept as the raw JSON object, which is why the
    // title is read by member name.
    ASSERT_TRUE(rule.grabOperations[0].metadata);
    EXPECT_EQ((*rule.grabOperations[0].metadata)["title"], "P");

    // A key that is not empty is returned whole, path included.
    EXPECT_EQ(MediaGrabOperation::fromJson(jsonTree<V>(R"({"key":"/media/grabbers/operations/9"})")).operationKey(),
              "/media/grabbers/operations/9");
}

// A location is tied to its section, so the request may carry the template's location only while
// it targets the template's own section.
TEST(MediaSubscriptionCreateRequest, FromTemplateKeepsTheLocationOnlyInTheTemplatesSection)
{
    // Setting "a" has only a default, the second has an empty id, and "b" has a value that differs
    // from its default.
    const MediaSubscription entry = MediaSubscription::fromJson(jsonTree<Json>(R"({
        "type":1,"targetLibrarySectionID":3,"targetSectionLocationID":8,"parameters":"p=1",
        "Setting":[{"id":"a","default":"0"},{"id":"","default":"x"},{"id":"b","value":true,"default":false}]})"));
    // "a" overrides a template setting, and "c" is not in the template.
    const QList<std::pair<QString, Json>> chosen{{QStringLiteral("a"), Json("1")}, {QStringLiteral("c"), Json(2)}};

    // The preferences keep the template's order, with additions last: "a" takes the chosen "1"
    // over its default "0", "b" takes its value true over its default false, and "c" follows.
    const MediaSubscriptionCreateRequest same = MediaSubscriptionCreateRequest::fromTemplate(entry, chosen, 3);
    EXPECT_EQ(same.targetLibrarySectionID, 3);
    EXPECT_EQ(same.targetSectionLocationID, 8);
    EXPECT_EQ(same.parameters, optionalText("p=1"));
    ASSERT_EQ(same.prefs.size(), 3); // the empty id is never sent
    EXPECT_EQ(same.prefs[0], (std::pair<QString, Json>{QStringLiteral("a"), Json("1")}));
    EXPECT_EQ(same.prefs[1], (std::pair<QString, Json>{QStringLiteral("b"), Json(true)}));
    EXPECT_EQ(same.prefs[2].first, "c");

    // Section 4 is not the template's section 3, so location 8 is dropped.
    const MediaSubscriptionCreateRequest moved = MediaSubscriptionCreateRequest::fromTemplate(entry, {}, 4);
    EXPECT_EQ(moved.targetLibrarySectionID, 4);
    EXPECT_EQ(moved.targetSectionLocationID, std::nullopt);

    // No section asked for means the template's section 3, and its location 8 stays with it.
    const MediaSubscriptionCreateRequest kept = MediaSubscriptionCreateRequest::fromTemplate(entry, {}, std::nullopt);
    EXPECT_EQ(kept.targetLibrarySectionID, 3);
    EXPECT_EQ(kept.targetSectionLocationID, 8);
}

} // namespace
