/*
 * Checks the functions that turn an item, a playlist or a catalogue entry into what a card shows:
 * spoken label, subtitle, metadata line, badges and artwork. Most tests are tables of input and
 * expected English text, built from one locale and one settings object per test. The artwork tests
 * also follow state between calls: a retry records the failed path in a list, and a later choice
 * reads that list to skip it.
 */
#include "app/widgets/cards/media_card_content.h"

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "tests/support/media_items.h"
#include "tests/support/text.h"

#include <gtest/gtest.h>

using namespace zorvan;

namespace {

using zorvan::test::plexItem;

using zorvan::test::q;

class MediaCardContentTest : public ::testing::Test
{
protected:
    i18n::LocaleSettings locale;
    // A reference into locale, which must therefore stay declared above it.
    const i18n::Translations &texts = locale.currentTranslations();
    MediaCardSettings settings;
};

// Works on a copy and adds the source itself, so the tables below can name just the fields under
// test.
CatalogItem catalogFrom(const Json &json)
{
    Json full = json;
    full["source"] = "seerr";
    return CatalogItem::fromJson(full);
}

} // namespace

TEST_F(MediaCardContentTest, SpokenLabelNamesTheKindAndTheWatchState)
{
    struct Case
    {
        MediaCardSubject subject;
        QString expected;
    };
    // An offset inside the duration gives a percentage: 30 of 60 minutes reads "50 percent
    // watched". An offset equal to the duration gives none, and the view count decides. A season
    // is called by its own title, or by its number when it has no title. An artist has no watch
    // state even with a view count. For a playlist, a count of 0 is spoken as "0 items", while an
    // unset count drops that part.
    const std::vector<Case> cases = {
            {plexItem(MediaKind::episode,
                      {.title = q("Pilot"),
                       .parentIndex = 2,
                       .index = 5,
                       .grandparentTitle = q("Lost"),
                       .durationMs = 60 * 60000,
                       .viewOffsetMs = 30 * 60000}),
             q("Lost, S2 E5, 50 percent watched")},
            // Watched by its view count; the offset does not count at the very end.
            {plexItem(MediaKind::movie, {.title = q("Heat"), .durationMs = 1000, .viewOffsetMs = 1000, .viewCount = 1}),
             q("Heat, movie, watched")},
            {plexItem(MediaKind::show, {.title = q("Dark")}), q("Dark, TV show, unwatched")},
            {plexItem(MediaKind::season, {.title = q("Specials"), .index = 0, .grandparentTitle = q("Dark")}),
             q("Dark, Specials, unwatched")},
            {plexItem(MediaKind::season, {.index = 3, .grandparentTitle = q("Dark")}), q("Dark, Season 3, unwatched")},
            {plexItem(MediaKind::episode, {.title = q("Pilot"), .index = 5}), q("Pilot, , unwatched")},
            {plexItem(MediaKind::artist, {.title = q("Abba"), .viewCount = 3}), q("Abba")},
            {plexItem(MediaKind::album, {.title = q("Arrival"), .parentTitle = q("Abba")}),
             q("Arrival, Abba, unwatched")},
            {plexItem(MediaKind::clip, {.title = q("Trailer")}), q("Trailer, TV show, unwatched")},
            {MediaPlaylist{.name = q("Mix"), .childCount = 0}, q("Mix, Playlist, 0 items")},
            {MediaPlaylist{.name = q("Mix")}, q("Mix, Playlist")},
            {q("Something else"), q("Something else")},
    };
    for (const Case &c : cases)
        EXPECT_EQ(mediaCardSemanticLabel(texts, c.subject), c.expected) << c.expected.toStdString();
}

TEST_F(MediaCardContentTest, GridSubtitleTakesTheFirstRuleThatApplies)
{
    const MediaItem episode = plexItem(MediaKind::episode,
                                       {.title = q("Pilot"),
                                        .parentId = q("season-2"),
                                        .parentIndex = 2,
                                        .index = 5,
                                        .grandparentId = q("show"),
                                        .grandparentTitle = q("Lost")});
    // With links allowed the subtitle comes in two pieces, so that the season alone can be a link.
    // The second piece starts with a space because it follows directly: "S2" and " E5 · Pilot".
    CardSubtitle row = buildMetadataSubtitle(texts, episode, nullptr, true, settings);
    EXPECT_TRUE(row.episodeRow);
    EXPECT_TRUE(row.seasonLink);
    EXPECT_EQ(row.season, q("S2"));
    EXPECT_EQ(row.rest, q(" E5 · Pilot"));

    // Episode numbers off: the season stays, the episode number goes; no links.
    settings.showEpisodeNumberOnCards = false;
    row = buildMetadataSubtitle(texts, episode, nullptr, false, settings);
    EXPECT_FALSE(row.episodeRow);
    EXPECT_EQ(row.text, q("S2 · Pilot"));
    // Put the setting back, since the cases below read the same object.
    settings.showEpisodeNumberOnCards = true;

    struct Case
    {
        MediaItem item;
        QString expected;
    };
    // Durations are cut to whole minutes: 185,000 ms is 3 min 5 s and shows as "3min". An item to
    // which no rule applies gets an empty subtitle, not a placeholder.
    const std::vector<Case> cases = {
            {plexItem(MediaKind::collection, {.leafCount = 4}), q("4 items")},
            {plexItem(MediaKind::album, {.parentTitle = q("Abba")}), q("Abba")},
            {plexItem(MediaKind::track, {.grandparentTitle = q("Abba"), .durationMs = 185000}), q("Abba • 3min")},
            // A track with neither artist nor duration falls through to the year.
            {plexItem(MediaKind::track, {.year = 1976}), q("1976")},
            {plexItem(MediaKind::movie, {.year = 1995}), q("1995")},
            {plexItem(MediaKind::movie), QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(buildMetadataSubtitle(texts, c.item, nullptr, true, settings).text, c.expected)
                << c.expected.toStdString();

    // The edition title belongs to the Plex type, so the item is unwrapped, changed and wrapped
    // again. asPlex() is called on a temporary, so its content has to be copied within this same
    // statement.
    PlexMediaItem edition = *plexItem(MediaKind::movie, {.year = 1982}).asPlex();
    edition.editionTitle = q("Final Cut");
    EXPECT_EQ(buildMetadataSubtitle(texts, MediaItem(edition), nullptr, true, settings).text, q("1982 · Final Cut"));

    // A catalogue entry shows its compact metadata line first.
    const CatalogItem entry = catalogFrom(Json{{"votes", 12345}});
    // The rating 7.25 is rounded to one decimal, 7.3. The entry's 12,345 votes do not appear, as
    // the compact line leaves the vote count out.
    EXPECT_EQ(buildMetadataSubtitle(texts, plexItem(MediaKind::movie, {.year = 1999, .rating = 7.25}), &entry, true,
                                    settings)
                      .text,
              q("7.3★ • 1999"));
}

TEST_F(MediaCardContentTest, MetadataLineFullAndCompact)
{
    const CatalogItem entry =
            catalogFrom(Json{{"votes", 12345}, {"genres", {"Crime", "Drama", "Thriller"}}, {"network", "HBO"}});
    const MediaItem movie = plexItem(
            MediaKind::movie, {.year = 1995, .contentRating = q("us/R"), .durationMs = 170 * 60000, .rating = 8.0});
    // The full line is built from both sources. From the item: "us/R" loses its country prefix,
    // 170 minutes become 2h 50min, and 8.0 is written without its decimal. From the entry: 12,345
    // votes become 12K, the first two of three genres are kept, and the network comes last.
    EXPECT_EQ(_buildMediaMetadataLine(texts, movie, &entry, false),
              q("R • 1995 • 2h 50min • 8★ (12K) • Crime, Drama • HBO"));
    // Compact puts the rating first and drops the age rating, votes, genres and network.
    EXPECT_EQ(_buildMediaMetadataLine(texts, movie, &entry, true), q("8★ • 1995 • 2h 50min"));
    // Without an entry the votes, genres and network go, but the rating stays because it is the
    // item's own.
    EXPECT_EQ(_buildMediaMetadataLine(texts, movie, nullptr, false), q("R • 1995 • 2h 50min • 8★"));
    // A collection with no children gives an empty line here, unlike a playlist, whose label above
    // does say "0 items".
    EXPECT_EQ(_buildMediaMetadataLine(texts, plexItem(MediaKind::collection, {.childCount = 0}), nullptr), QString());
    EXPECT_EQ(playlistMetadataLine(texts, MediaPlaylist{.smart = true, .durationMs = 3600000, .childCount = 3}),
              q("3 items • 1h • Smart Playlist"));
}

TEST_F(MediaCardContentTest, CatalogBadgesKeepTheFirstThreeInPriorityOrder)
{
    // A fixed time keeps the airing cases stable. Measured from 12:00, an episode at 13:30 is
    // "Next in 1h 30min", and one at 11:00 has already aired.
    const QDateTime now = QDateTime::fromString(q("2026-01-01T12:00:00Z"), Qt::ISODate);
    const CatalogItem six = catalogFrom(Json{
            {"kind", "show"},
            {"serverState", {{"availability", "available"}, {"request", "processing"}}},
            {"recommendationCount", 1},
            {"isAdult", true},
            {"nextEpisode", {{"episode", 4}, {"airsAt", "2026-01-01T14:00:00Z"}}},
            {"ranks", {{{"rank", 3}, {"scope", "popular"}}}},
    });
    // The entry also has an adult flag, a coming episode and a rank. These rank lower, so the
    // limit of three cuts them; the order of the list is part of what is checked.
    EXPECT_EQ(_buildCatalogBadgeLabels(texts, &six, now),
              (QStringList{q("Available"), q("Processing"), q("Recommended by 1 user")}));
    // An item without a catalogue entry passes null and gets an empty list.
    EXPECT_TRUE(_buildCatalogBadgeLabels(texts, nullptr, now).isEmpty());

    struct Case
    {
        Json json;
        QStringList expected;
    };
    // Each case isolates one choice between badges. Full 4K availability is named ahead of partial
    // availability, and known season counts, 2 of 5, replace the vaguer "Partly available". An
    // airing rank without a season and year is passed over, so the next usable rank is taken.
    // Viewers without a period give no badge. An episode count is shown for a show but not for a
    // movie.
    const std::vector<Case> cases = {
            // A 4K request still pending is not "4K requested".
            {{{"serverState", {{"request4k", "pending"}, {"request", "approved"}}}}, {q("Pending approval")}},
            {{{"serverState", {{"request4k", "approved"}}}}, {q("4K requested")}},
            {{{"serverState", {{"availability4k", "available"}, {"availability", "partiallyAvailable"}}}},
             {q("4K available")}},
            {{{"serverState", {{"availableSeasons", 2}, {"totalSeasons", 5}, {"availability", "partiallyAvailable"}}}},
             {q("2/5 seasons")}},
            {{{"serverState", {{"availability4k", "partiallyAvailable"}}}}, {q("Partly available")}},
            {{{"recommendationPercent", 0.85}}, {q("Recommended by 85% of viewers")}},
            // An episode that already aired gives no badge.
            {{{"nextEpisode", {{"episode", 4}, {"airsAt", "2026-01-01T11:00:00Z"}}}}, {}},
            {{{"nextEpisode", {{"airsAt", "2026-01-01T13:30:00Z"}}}}, {q("Next in 1h 30min")}},
            // The first seasonal rank with a period wins over an earlier all-time one.
            {{{"ranks",
               {{{"rank", 1}, {"scope", "rated"}},
                {{"rank", 9}, {"scope", "airing"}, {"allTime", false}},
                {{"rank", 5}, {"scope", "airing"}, {"allTime", false}, {"season", "spring"}, {"year", 2024}}}}},
             {q("#5 in Spring 2024")}},
            {{{"ranks",
               {{{"rank", 9}, {"scope", "airing"}, {"allTime", false}}, {{"rank", 2}, {"scope", "trending"}}}}},
             {q("#2 trending")}},
            {{{"audience", {{"watchingNow", 1500}, {"viewers", 2000000}, {"viewersPeriod", "week"}}}},
             {q("1.5K watching"), q("2M watched this week")}},
            {{{"audience", {{"viewers", 10}}}}, {}},
            {{{"kind", "show"}, {"episodeCount", 24}, {"runtimeMinutes", 23}}, {q("24 eps • 23 min/ep")}},
            {{{"kind", "movie"}, {"episodeCount", 24}}, {}},
    };
    for (const Case &c : cases) {
        // Kept in a named variable because the function takes its address, which must stay valid
        // through the call.
        const CatalogItem entry = catalogFrom(c.json);
        EXPECT_EQ(_buildCatalogBadgeLabels(texts, &entry, now), c.expected) << c.json.dump();
    }
}

TEST_F(MediaCardContentTest, CompactNumbersAndPercents)
{
    struct Case
    {
        // 64 bits wide, as the last case, 3,000,000,000, does not fit a signed 32-bit integer.
        qint64 n;
        const char *expected;
    };
    // A decimal is kept while the shortened number is below ten and the decimal is not zero: 1234
    // gives 1.2K and 1000 gives 1K, but 12345 gives 12K. Numbers under 1000 are left as they are.
    for (const Case &c : {Case{999, "999"}, Case{1000, "1K"}, Case{1234, "1.2K"}, Case{12345, "12K"},
                          Case{123456, "123K"}, Case{2500000, "2.5M"}, Case{3000000000, "3B"}})
        EXPECT_EQ(_formatCompactCatalogNumber(texts, c.n), q(c.expected)) << c.n;
    EXPECT_EQ(_formatCatalogPercent(texts, 0.85), q("85%"));
}

TEST_F(MediaCardContentTest, AccentNeedsAHashAndSixHexDigits)
{
    // The six digits may mix upper and lower case, and the result gets a full alpha byte on top:
    // 1A2B3C becomes FF1A2B3C.
    EXPECT_EQ(_parseCatalogAccent(q("#1a2B3c")), 0xFF1A2B3Cu);
    // Several of these have the right length of seven, so length alone is not enough: one lacks
    // the hash, one ends in a letter that is no hex digit, and one has a space where a digit
    // belongs.
    for (const char *bad : {"#12345", "1234567", "#12345g", "#1234567", "", "# 12345"})
        EXPECT_FALSE(_parseCatalogAccent(q(bad))) << bad;
    EXPECT_FALSE(_parseCatalogAccent(std::nullopt));
}

TEST(FailedPosterUrls, BoundedOldestOutAndRememberingAgainRenews)
{
    FailedPosterUrls urls;
    urls.remember(QString());
    EXPECT_EQ(urls.size(), 0);
    // Fills the list exactly, with /p/0 the oldest and /p/511 the newest.
    for (int i = 0; i < FailedPosterUrls::capacity; ++i)
        urls.remember(QStringLiteral("/p/%1").arg(i));
    urls.remember(QStringLiteral("/p/0")); // now the newest
    // One more than fits. Since /p/0 was just renewed, /p/1 is now the oldest and is the one
    // dropped, which keeps the size at 512.
    urls.remember(QStringLiteral("/p/512"));
    EXPECT_EQ(urls.size(), 512);
    EXPECT_TRUE(urls.contains(QStringLiteral("/p/0")));
    EXPECT_FALSE(urls.contains(QStringLiteral("/p/1")));
    EXPECT_TRUE(urls.contains(QStringLiteral("/p/512")));
}

TEST_F(MediaCardContentTest, ArtworkChoiceAndItsSecondChoice)
{
    // A season-poster episode asks for the season poster, the show poster second.
    const MediaItem episode = plexItem(MediaKind::episode,
                                       {.parentThumbPath = q("/season-a.jpg"),
                                        .grandparentThumbPath = q("/show-a.jpg"),
                                        .thumbPath = q("/ep-a.jpg"),
                                        .serverId = q("srv")});
    FailedPosterUrls failedUrls;
    // Carries a pointer to the same list that the retries below write to. That is how the choice
    // made at the end of this sequence can differ from the first one with equal arguments.
    const PosterImageArgs seasonMode{.episodePosterMode = EpisodePosterMode::seasonPoster, .failedUrls = &failedUrls};
    PosterImage first = _buildPosterImage(episode, seasonMode, settings);
    EXPECT_EQ(first.imagePath, q("/season-a.jpg"));
    EXPECT_EQ(first.retryPath, q("/show-a.jpg"));
    EXPECT_EQ(first.serverId, q("srv"));
    EXPECT_EQ(first.imageType, ImageType::poster);

    // An unresolved URL is not remembered; a real failure is, and later cards
    // go straight to the second choice without a further retry.
    ASSERT_TRUE(_retryWithFallback(first, true, &failedUrls));
    EXPECT_FALSE(failedUrls.contains(q("/season-a.jpg")));
    // The retry is returned as a new image and first keeps its paths, so it can be retried here a
    // second time, now as a real failure.
    const auto retried = _retryWithFallback(first, false, &failedUrls);
    ASSERT_TRUE(retried);
    EXPECT_EQ(retried->imagePath, q("/show-a.jpg"));
    EXPECT_FALSE(retried->retryPath);
    // The second choice has no retry path of its own, so when it fails as well the result is empty
    // and the chain ends.
    EXPECT_FALSE(_retryWithFallback(*retried, false, &failedUrls));
    // Same item and arguments as the first choice, but the season poster is now on the list. The
    // show poster moves up to first place, and nothing is left to retry with.
    const PosterImage second = _buildPosterImage(episode, seasonMode, settings);
    EXPECT_EQ(second.imagePath, q("/show-a.jpg"));
    EXPECT_FALSE(second.retryPath);

    // Wide thumbnails never switch.
    const MediaItem wide =
            plexItem(MediaKind::episode, {.grandparentThumbPath = q("/show-b.jpg"), .thumbPath = q("/ep-b.jpg")});
    // A show poster is available here, yet a wide card asks for the episode's own thumbnail and
    // offers no second choice.
    const PosterImage thumb = _buildPosterImage(wide, {.cardShape = CardShape::wide}, settings);
    EXPECT_EQ(thumb.imageType, ImageType::thumb);
    EXPECT_FALSE(thumb.retryPath);

    // Offline cards have no client; a playlist takes its thumb, else its composite.
    EXPECT_FALSE(_buildPosterImage(episode, {.isOffline = true}, settings).serverId);
    const PosterImage playlist = _buildPosterImage(MediaPlaylist{.composite = q("/c.jpg"), .serverId = q("srv")},
                                                   {.cardShape = CardShape::square}, settings);
    // The playlist has no thumb set, so its composite is used, and the square card shape decides
    // the image type.
    EXPECT_EQ(playlist.imagePath, q("/c.jpg"));
    EXPECT_EQ(playlist.imageType, ImageType::square);
    // A subject that is plain text has no artwork to load, so the image is a bare skeleton.
    EXPECT_TRUE(_buildPosterImage(q("other"), {}, settings).skeleton);
}

TEST_F(MediaCardContentTest, CatalogArtworkUsesTheNarrowestCoveringVariant)
{
    // Two variants, 185 and 342 pixels wide, beside the original. The movie's own thumb below is
    // deliberately equal to the 342 variant, so the two sources can be seen to coincide or to
    // differ.
    const CatalogItem entry =
            catalogFrom(Json{{"posterUrl", "https://img/p/original.jpg"},
                             {"posterVariants", {{"185", "https://img/p/185.jpg"}, {"342", "https://img/p/342.jpg"}}}});
    const MediaItem movie = plexItem(MediaKind::movie, {.thumbPath = q("https://img/p/342.jpg")});
    // Width 150 at ratio 2 needs 300 pixels: the 342 variant, the item's own
    // poster is the same path, so there is no second choice.
    PosterImage image =
            _buildPosterImage(movie, {.catalogItem = &entry, .width = 150.0, .devicePixelRatio = 2}, settings);
    EXPECT_EQ(image.imagePath, q("https://img/p/342.jpg"));
    EXPECT_FALSE(image.retryPath);
    // A narrower card takes the 185 variant; the server's poster becomes the second choice.
    image = _buildPosterImage(movie, {.catalogItem = &entry, .width = 90.0}, settings);
    // At 90 wide, with the pixel ratio left at its default, both variants are wide enough and the
    // narrower is taken. It differs from the movie's thumb, so that thumb can serve as the retry.
    EXPECT_EQ(image.imagePath, q("https://img/p/185.jpg"));
    EXPECT_EQ(image.retryPath, q("https://img/p/342.jpg"));
    // Without a width the catalogue is not asked.
    EXPECT_EQ(_buildPosterImage(movie, {.catalogItem = &entry}, settings).imagePath, q("https://img/p/342.jpg"));
}

TEST_F(MediaCardContentTest, SpoilerBlurOnlyOnEpisodeThumbnails)
{
    settings.hideSpoilers = true;
    const MediaItem unwatched =
            plexItem(MediaKind::episode, {.grandparentThumbPath = q("/s.jpg"), .thumbPath = q("/e.jpg")});
    // Blur needs three things together: the setting on, an unwatched episode, and the episode's
    // own picture on the card. The checks that follow take away one of them at a time.
    EXPECT_TRUE(_buildPosterImage(unwatched, {}, settings).blur);
    // The series poster shows nothing of the episode itself, so it stays sharp even when
    // unwatched.
    EXPECT_FALSE(_buildPosterImage(unwatched, {.episodePosterMode = EpisodePosterMode::seriesPoster}, settings).blur);
    EXPECT_FALSE(_buildPosterImage(unwatched.withWatchedFlag(true), {}, settings).blur);
    settings.hideSpoilers = false;
    // The same unwatched item and default arguments as in the first check; the setting alone makes
    // the difference.
    EXPECT_FALSE(_buildPosterImage(unwatched, {}, settings).blur);
}

TEST_F(MediaCardContentTest, ArtistsAndDetailLinks)
{
    const MediaItem artist = plexItem(MediaKind::artist);
    EXPECT_TRUE(clipsToOval(artist));
    EXPECT_FALSE(_showsWatchedIndicator(artist));
    // An artist ignores both radii passed in and gets 9999, far more than half a card's side, so
    // the focus ring is as round as the oval picture.
    EXPECT_EQ(_posterFocusRadius(artist, 4.0, 8), 9999);
    // With no radius of its own given, a movie takes the fallback of 8.
    EXPECT_EQ(_posterFocusRadius(plexItem(MediaKind::movie), std::nullopt, 8), 8);
    EXPECT_EQ(_mediaPosterFallbackIcon(artist), IconGlyph{0xE7FD});
    EXPECT_EQ(_mediaPosterFallbackIcon(plexItem(MediaKind::season)), IconGlyph{0xE333});

    EXPECT_TRUE(_hasClickableTitle(plexItem(MediaKind::movie)));
    // This episode has a season id but no show id, and its title is not clickable.
    EXPECT_FALSE(_hasClickableTitle(plexItem(MediaKind::episode, {.parentId = q("se")})));
    // A season id together with a season number is enough for a detail link, even without a show
    // id.
    EXPECT_TRUE(_hasPointerDetailLinks(plexItem(MediaKind::episode, {.parentId = q("se"), .parentIndex = 1})));
    EXPECT_FALSE(_hasPointerDetailLinks(plexItem(MediaKind::show)));
}
