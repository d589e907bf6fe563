/*
 * Checks the helpers that turn Plex metadata, subtitle and audio tracks, playback reports and
 * search results into the values playback works with, using hand-written input and no server. The
 * JSON tests run tables of bodies, mostly through both a decoded value and an owned one, so the
 * two forms have to agree. The other tests build small track or item structs with the local
 * helpers and compare the chosen id, address, query or merge key. They share no fixture, but the
 * log the sidecar test reads lives outside it, so it is cleared before the calls that should write
 * to it.
 */
#include "app/services/plex/plex_playback_support.h"

#include "app/i18n/locale_settings.h"
#include "app/utils/logging/app_logger.h"
#include "tests/support/memory_log.h"

#include <gtest/gtest.h>

#include <QTimeZone>

using namespace zorvan;
using namespace zorvan::plex_playback;

namespace {

const QString kBase = QStringLiteral("http://10.0.0.2:32400");

// Without a key there is no address to fetch the track from, which is how the tests below describe
// a track inside the media file. Other fields keep their defaults and are set by the caller.
MediaSubtitleTrack subtitle(int id, std::optional<QString> codec, std::optional<QString> key = std::nullopt)
{
    MediaSubtitleTrack t;
    t.id = id;
    t.codec = std::move(codec);
    t.key = std::move(key);
    return t;
}

MediaSourceInfo sourceWith(QList<MediaSubtitleTrack> subtitles)
{
    MediaSourceInfo info;
    info.subtitleTracks = std::move(subtitles);
    return info;
}

using zorvan::test::logged;

// The guid is the same for all items, so two items without a rating key differ only by type and
// title when they are merged.
PlexMetadataDto dto(const char *ratingKey, const char *type, const char *title = "t")
{
    PlexMetadataDto d;
    d.ratingKey = QString::fromLatin1(ratingKey);
    d.type = QString::fromLatin1(type);
    d.title = QString::fromLatin1(title);
    d.guid = QStringLiteral("plex://x");
    return d;
}

} // namespace

TEST(PlexPlaybackSupport, PlaybackMetadataShape)
{
    // A missing or empty container means no metadata, while a wrong type throws. Entries that are
    // not objects are skipped as long as one object remains: [7,{"title":"b"}] gives "b", but
    // [1,2] is malformed, and Part follows the same rule. Media and Part may also be a single
    // object instead of a list; Metadata may not.
    const struct
    {
        const char *body;
        const char *firstTitle; // nullptr: none
        bool malformed;
    } cases[] = {
            {"null", nullptr, false},
            {R"({"MediaContainer":{}})", nullptr, false},
            {R"({"MediaContainer":{"Metadata":[]}})", nullptr, false},
            {R"({"MediaContainer":{"Metadata":[{"title":"a","Media":{"Part":{"id":1}}},{"title":"b"}]}})", "a", false},
            {R"({"MediaContainer":{"Metadata":[7,{"title":"b","Media":[{"Part":[1,{"id":2}]}]}]}})", "b", false},
            {R"({"MediaContainer":[]})", nullptr, true},
            {R"({"MediaContainer":{"Metadata":{"title":"single"}}})", nullptr, true},
            {R"({"MediaContainer":{"Metadata":[1,2]}})", nullptr, true},
            {R"({"MediaContainer":{"Metadata":[{"Media":"x"}]}})", nullptr, true},
            {R"({"MediaContainer":{"Metadata":[{"Media":[{"Part":[3]}]}]}})", nullptr, true},
    };
    for (const auto &c : cases) {
        // The same body goes through both overloads, so a rule changed in only one of them fails
        // here.
        for (const bool live : {true, false}) {
            try {
                const std::optional<Json> first = live
                        ? validatedPlaybackMetadataJson(DecodedJson::parse(c.body))
                        : validatedPlaybackMetadataJson(parseJson(std::string_view(c.body)));
                // Getting this far means nothing was thrown, so a row marked malformed fails here.
                // The catch block checks the opposite case, and also that the message is fixed and
                // does not quote the body.
                EXPECT_FALSE(c.malformed) << c.body;
                EXPECT_EQ(first.has_value(), c.firstTitle != nullptr) << c.body;
                if (first && c.firstTitle)
                    EXPECT_EQ(first->value("title", ""), c.firstTitle) << c.body;
            } catch (const FormatException &e) {
                EXPECT_TRUE(c.malformed) << c.body;
                EXPECT_EQ(e.message(), u"Malformed Plex playback metadata");
            }
        }
    }
}

TEST(PlexPlaybackSupport, StreamDetailAndLyricStreams)
{
    // Stream detail needs Stream, exists and accessible on each part, so one part without exists
    // turns the answer false, while {} has no part that lacks them and stays true. For lyrics,
    // streamType 4 counts as 4, "4" or 4.0, and an entry with an empty key is passed over. An LRC
    // codec wins over an earlier txt entry, giving /b; with two txt entries the first wins, giving
    // /a. The numeric key 7 comes back as the text "7".
    const struct
    {
        const char *metadata;
        bool streamDetail;
        bool streams;
        std::optional<QString> lyricKey;
    } cases[] = {
            {R"({})", true, false, std::nullopt},
            {R"({"Media":[{"Part":[{"Stream":[],"exists":true,"accessible":true}]}]})", true, true, std::nullopt},
            {R"({"Media":{"Part":[{"Stream":[],"exists":true,"accessible":true},{"Stream":[],"accessible":true}]}})",
             false, true, std::nullopt},
            {R"({"Media":[{"Part":[{"id":1}]}]})", false, false, std::nullopt},
            {R"({"Media":[{"Part":[{"Stream":[{"streamType":4,"key":"/a","format":"txt"},
                                             {"streamType":4,"key":"/b","codec":"LRC"}]}]}]})",
             false, true, QStringLiteral("/b")},
            {R"({"Media":[{"Part":[{"Stream":[{"streamType":"4","key":"/a","format":"txt"},
                                             {"streamType":4,"key":"/b","format":"txt"}]}]}]})",
             false, true, QStringLiteral("/a")},
            {R"({"Media":[{"Part":{"Stream":[{"streamType":"four","key":"/a"},{"streamType":4,"key":""},
                                            {"streamType":3,"key":"/s"},{"streamType":4.0,"key":7}]}}]})",
             false, true, QStringLiteral("7")},
    };
    for (const auto &c : cases) {
        const Json owned = parseJson(std::string_view(c.metadata));
        const JsonValue live = DecodedJson::parse(c.metadata);
        EXPECT_EQ(metadataHasStreamDetail(owned), c.streamDetail) << c.metadata;
        EXPECT_EQ(metadataHasStreamDetail(live), c.streamDetail) << c.metadata;
        EXPECT_EQ(hasStreamMetadata(owned), c.streams) << c.metadata;
        EXPECT_EQ(findLyricStreamKey(owned), c.lyricKey) << c.metadata;
        EXPECT_EQ(findLyricStreamKey(live), c.lyricKey) << c.metadata;
    }
}

TEST(PlexPlaybackSupport, SubtitleUrlsAndSidecars)
{
    // The sidecar builders take the translations as an argument because a track without a title
    // gets a generated one, such as "Track 7" below.
    const i18n::LocaleSettings locale;
    const auto &texts = locale.currentTranslations();
    const struct
    {
        std::optional<QString> codec;
        // The extension follows the codec and not the key, which has none. A missing or unknown
        // codec falls back to srt, and upper case is accepted, so "ASS" gives
        // /library/streams/1.ass.
        const char *extension;
    } extensions[] = {{QStringLiteral("subrip"), "srt"}, {QStringLiteral("hdmv_pgs_subtitle"), "sup"},
                      {QStringLiteral("vobsub"), "sub"}, {std::nullopt, "srt"},
                      {QStringLiteral("weird"), "srt"},  {QStringLiteral("ASS"), "ass"}};
    for (const auto &e : extensions) {
        const MediaSubtitleTrack track = subtitle(1, e.codec, QStringLiteral("/library/streams/1"));
        EXPECT_EQ(externalSubtitleUrl(track, kBase, QStringLiteral("tok")),
                  kBase + QStringLiteral("/library/streams/1.") + QLatin1String(e.extension)
                          + QStringLiteral("?encoding=utf-8&X-Plex-Token=tok"));
    }
    // The token parameter stays even when there is no token.
    EXPECT_EQ(sidecarSubtitleUrl(subtitle(1, QStringLiteral("srt"), QStringLiteral("/s/1")), kBase, QString()),
              kBase + QStringLiteral("/s/1.srt?encoding=utf-8&X-Plex-Token="));

    // Four tracks of which two can be served as sidecars: 5 claims to be external but has no key,
    // and 8 is embedded, so only 6 and 7 remain, in source order.
    MediaSubtitleTrack externalNoKey = subtitle(5, QStringLiteral("srt"));
    externalNoKey.external = true;
    MediaSubtitleTrack labelled = subtitle(6, QStringLiteral("srt"), QStringLiteral("/s/6"));
    labelled.title = QStringLiteral("Commentary");
    labelled.languageCode = QStringLiteral("eng");
    labelled.selected = true;
    const MediaSubtitleTrack unlabelled = subtitle(7, QStringLiteral("ass"), QStringLiteral("/s/7"));
    const MediaSubtitleTrack embedded = subtitle(8, QStringLiteral("pgs"));
    const MediaSourceInfo info = sourceWith({externalNoKey, labelled, unlabelled, embedded});

    // Cleared first, so the message about track 5 can only come from the two calls that follow.
    MemoryLogOutput::clearLogs();
    const QList<PlaybackSubtitleSidecar> direct = externalSubtitles(texts, info, kBase, QStringLiteral("tok"));
    const QList<PlaybackSubtitleSidecar> transcode =
            transcodeSidecarSubtitles(texts, info, kBase, QStringLiteral("tok"));
    EXPECT_TRUE(logged(QStringLiteral("Could not build URL for external subtitle 5")));
    // Direct play and transcoding must offer the same sidecars. The default flag comes from the
    // track being selected, which is why only 6 has to carry it.
    for (const auto *list : {&direct, &transcode}) {
        // An assertion that stops the test, since the at() calls below need both entries to exist.
        ASSERT_EQ(list->size(), 2);
        EXPECT_EQ(list->at(0).streamId, 6);
        EXPECT_EQ(list->at(0).title, u"Commentary");
        EXPECT_EQ(list->at(0).language, u"eng");
        EXPECT_TRUE(list->at(0).isDefault);
        EXPECT_EQ(list->at(1).streamId, 7);
        EXPECT_EQ(list->at(1).title, u"Track 7");
        EXPECT_EQ(list->at(1).url, kBase + QStringLiteral("/s/7.ass?encoding=utf-8&X-Plex-Token=tok"));
    }
    EXPECT_TRUE(externalSubtitles(texts, std::nullopt, kBase, QString()).isEmpty());
}

TEST(PlexPlaybackSupport, TranscodeSubtitleChoice)
{
    // Track 3 is English and already selected by the server, track 7 is German and not selected.
    // Any result of 7 therefore comes from the preference and not from the server's choice.
    MediaSubtitleTrack selected = subtitle(3, QStringLiteral("srt"));
    selected.selected = true;
    selected.languageCode = QStringLiteral("eng");
    MediaSubtitleTrack seven = subtitle(7, QStringLiteral("pgs"));
    seven.languageCode = QStringLiteral("ger");
    const MediaSourceInfo info = sourceWith({selected, seven});
    const auto idOf = [](const std::optional<MediaSubtitleTrack> &t) { return t ? t->id : -1; };

    // No preference keeps the selected track 3, whereas an explicit off returns nothing even
    // though 3 is selected. The two must not be treated alike.
    EXPECT_EQ(idOf(resolveTranscodeSubtitleTrack(info, std::nullopt)), 3);
    EXPECT_EQ(idOf(resolveTranscodeSubtitleTrack(info, SubtitlePreference::off())), -1);
    EXPECT_EQ(idOf(resolveTranscodeSubtitleTrack(info, SubtitlePreference::track({.id = "source:7"}))), 7);
    // A track that names no stream and matches none leaves the server's choice.
    EXPECT_EQ(idOf(resolveTranscodeSubtitleTrack(info,
                                                 SubtitlePreference::track({.id = "source:99", .language = "jpn"}))),
              3);
    // An intent names no stream, only wishes, so the language alone has to lead to 7 past the
    // selected 3.
    EXPECT_EQ(idOf(resolveTranscodeSubtitleTrack(info, SubtitlePreference::intent({.language = "ger"}))), 7);
    EXPECT_EQ(idOf(resolveTranscodeSubtitleTrack(std::nullopt, std::nullopt)), -1);

    // Only the "source:" form names a track. A bare number such as "2" gives no preference at all,
    // which is not the same as off.
    EXPECT_EQ(subtitlePreferenceFromText(QStringLiteral("no")), SubtitlePreference::off());
    EXPECT_EQ(subtitlePreferenceFromText(QStringLiteral("source:7")), SubtitlePreference::track({.id = "source:7"}));
    EXPECT_EQ(subtitlePreferenceFromText(QStringLiteral("2")), std::nullopt);
}

TEST(PlexPlaybackSupport, TranscodeAudioChoice)
{
    MediaSourceInfo info;
    MediaAudioTrack first;
    first.id = 10;
    MediaAudioTrack flagged;
    flagged.id = 11;
    flagged.selected = true;
    // A requested id is returned as it is, even though the source lists no tracks here. Without a
    // request, the selected track wins over the first one, and the first is used only when none is
    // selected; an empty list gives nothing.
    EXPECT_EQ(resolveAudioStreamId(12, info), 12);
    EXPECT_EQ(resolveAudioStreamId(std::nullopt, std::nullopt), std::nullopt);
    EXPECT_EQ(resolveAudioStreamId(std::nullopt, info), std::nullopt);
    info.audioTracks = {first, flagged};
    EXPECT_EQ(resolveAudioStreamId(std::nullopt, info), 11);
    info.audioTracks = {first};
    EXPECT_EQ(resolveAudioStreamId(std::nullopt, info), 10);
}

TEST(PlexPlaybackSupport, TimelineQuery)
{
    // Position and duration are passed on unchanged, and the slashes in key are escaped. Default
    // report metadata adds no parameters.
    EXPECT_EQ(encodeQueryParameters(timelineQuery(QStringLiteral("42"), 90500, QStringLiteral("paused"), 5400000,
                                                  PlaybackReportMetadata{})),
              "ratingKey=42&key=%2Flibrary%2Fmetadata%2F42&time=90500&state=paused&duration=5400000");
    // The extra milliseconds show that updated is cut to whole seconds: 1700000000123 becomes
    // 1700000000. A missing duration drops its parameter, while a false isContinuation is still
    // sent as continuing=0.
    const QDateTime played = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, QTimeZone::utc());
    const PlaybackReportMetadata replay{
            .origin = PlaybackReportOrigin::offlineReplay, .playedAt = played, .isContinuation = false};
    EXPECT_EQ(encodeQueryParameters(
                      timelineQuery(QStringLiteral("42"), 0, QStringLiteral("stopped"), std::nullopt, replay)),
              "ratingKey=42&key=%2Flibrary%2Fmetadata%2F42&time=0&state=stopped&offline=1&updated=1700000000"
              "&continuing=0");
}

TEST(PlexPlaybackSupport, SearchMerging)
{
    // The two items without a rating key are identical on purpose, so they share one fallback key
    // and must collapse into one.
    const QList<PlexMetadataDto> primary = {dto("1", "movie"), dto("", "movie", "a"), dto("", "movie", "a")};
    // A movie covers only movies, so tv and music are missing. In the next line a show covers tv
    // and an album covers music.
    EXPECT_EQ(missingSearchCategories(primary), QStringList({"tv", "music"}));
    EXPECT_EQ(missingSearchCategories({dto("1", "show"), dto("2", "album")}), QStringList({"movies"}));
    // The first item with a key wins and order is kept. The show with key 1 in the second list is
    // dropped because the movie already holds that key, so the first result stays a movie.
    const QList<PlexMetadataDto> merged = mergeSearchResults({primary, {dto("2", "show"), dto("1", "show")}});
    QStringList keys;
    for (const PlexMetadataDto &d : merged)
        keys << searchMergeKey(d);
    EXPECT_EQ(keys, QStringList({"1", "movie:plex://x:a", "2"}));
    EXPECT_EQ(merged.first().type, u"movie");
}
