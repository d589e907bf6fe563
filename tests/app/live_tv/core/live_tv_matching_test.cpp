/*
 * Checks the rules for live TV values that need no server or window: programme times and titles,
 * channel names, joined keys, and how programmes and favourites are matched to channels.
 * matchChannel builds a channel from plain C strings, and the table-driven tests pass their
 * entries through optionalText, so a null entry leaves that field unset. The provider worked out
 * in ProviderOfAChannel is the one ProgrammeMatchesChannel compares with the programme's own. Each
 * test builds its own values and shares no state with the others.
 */
#include "app/i18n/locale_settings.h"
#include "app/live_tv/core/live_tv_matching.h"
#include "tests/support/text.h"

#include <gtest/gtest.h>

using namespace zorvan;
using zorvan::test::optionalText;

namespace {

LiveTvChannel matchChannel(const char *key, const char *serverId = nullptr, const char *favoriteSource = nullptr,
                           const char *lineup = nullptr)
{
    LiveTvChannel c;
    c.key = QString::fromUtf8(key);
    c.serverId = optionalText(serverId);
    c.favoriteSource = optionalText(favoriteSource);
    c.lineup = optionalText(lineup);
    return c;
}

TEST(LiveTvValues, DerivedProgrammeValues)
{
    LiveTvProgram program;
    program.title = QStringLiteral("Pilot");
    // Programme times are whole epoch seconds.
    program.beginsAt = 1000;
    program.endsAt = 1090;
    EXPECT_EQ(program.durationMinutes(), 2); // 90 s round half away from zero
    // The airing span includes its start and excludes its end, so two programmes that meet at 1090
    // are never both airing.
    EXPECT_TRUE(program.isCurrentlyAiringAt(1000));
    EXPECT_TRUE(program.isCurrentlyAiringAt(1089));
    EXPECT_FALSE(program.isCurrentlyAiringAt(1090));
    EXPECT_FALSE(program.isCurrentlyAiringAt(999));
    // 1000 s becomes 1,000,000 ms.
    EXPECT_EQ(program.startTime()->toMSecsSinceEpoch(), 1'000'000);

    // 89 s is 1.48 minutes and rounds down, one second short of the half that gave 2 above.
    program.endsAt = 1089;
    EXPECT_EQ(program.durationMinutes(), 1);
    // With no start there is no span: the duration is 0 and nothing airs, although 1050 lies
    // before the end that is still set.
    program.beginsAt.reset();
    EXPECT_EQ(program.durationMinutes(), 0);
    EXPECT_FALSE(program.isCurrentlyAiringAt(1050));
    EXPECT_EQ(program.startTime(), std::nullopt);

    EXPECT_EQ(program.displayTitle(), "Pilot");
    program.grandparentTitle = QStringLiteral("Show");
    EXPECT_EQ(program.displayTitle(), "Pilot"); // no episode number
    // An episode number alone adds the show and "E3"; the season only extends that to "S2E3".
    program.index = 3;
    EXPECT_EQ(program.displayTitle(), "Show - E3 - Pilot");
    program.parentIndex = 2;
    EXPECT_EQ(program.displayTitle(), "Show - S2E3 - Pilot");
}

TEST(LiveTvValues, ChannelNameCopiesAndFavourite)
{
    const i18n::LocaleSettings locale;
    const i18n::Translations &texts = locale.currentTranslations();
    // Fields are added from the weakest name to the strongest, so each expectation shows that the
    // new field wins over those already set: number, then title, then call sign.
    LiveTvChannel c = matchChannel("k");
    EXPECT_EQ(c.displayName(texts), "Unknown channel");
    c.number = QStringLiteral("12");
    EXPECT_EQ(c.displayName(texts), "Channel 12");
    c.title = QStringLiteral("News");
    EXPECT_EQ(c.displayName(texts), "News");
    c.callSign = QStringLiteral("KNWS");
    EXPECT_EQ(c.displayName(texts), "KNWS");

    c.serverName = QStringLiteral("Old");
    const LiveTvChannel copy = c.copyWith({.liveDvrKey = QStringLiteral("7"), .favoriteSource = QStringLiteral("s")});
    EXPECT_EQ(copy.liveDvrKey, optionalText("7"));
    EXPECT_EQ(copy.favoriteSource, optionalText("s"));
    EXPECT_EQ(copy.serverName, optionalText("Old")); // omitted fields keep the channel's own
    EXPECT_EQ(copy.title, c.title);

    // A favourite prefers the title over the call sign, the reverse of displayName: c has the call
    // sign "KNWS" here and still gives "News".
    EXPECT_EQ(FavoriteChannel::fromLiveTvChannel(c, QStringLiteral("src")),
              (FavoriteChannel{.source = "src", .id = "k", .title = "News", .vcn = "12"}));
    c.title.reset();
    EXPECT_EQ(FavoriteChannel::fromLiveTvChannel(c, QString()).title, optionalText("KNWS"));
}

TEST(LiveTvValues, KeysJoinTheirPartsWithNul)
{
    LiveTvChannel c = matchChannel("c1", "srv");
    // An unset DVR key leaves an empty part between two separators, so the channel key stays the
    // third part.
    EXPECT_EQ(liveTvChannelScopeKey(c), QStringLiteral("srv") + QChar(0) + QChar(0) + QStringLiteral("c1"));
    c.liveDvrKey = QStringLiteral("9");
    EXPECT_EQ(liveTvChannelScopeKey(c), QStringLiteral("srv") + QChar(0) + QStringLiteral("9") + QChar(0) + "c1");
    EXPECT_EQ(favoriteChannelKey(QStringLiteral("a"), QStringLiteral("b")), QStringLiteral("a") + QChar(0) + "b");
    // The separator keeps parts apart that plain concatenation would merge.
    EXPECT_NE(favoriteChannelKey(QStringLiteral("ab"), QStringLiteral("c")),
              favoriteChannelKey(QStringLiteral("a"), QStringLiteral("bc")));
}

TEST(LiveTvValues, ProviderOfAChannel)
{
    // A usable source wins over the lineup, as in the first row, and the lineup counts when the
    // source is unset or has no segment. The fourth row differs: a segment that is there but blank
    // ends the search, and "L" is not used.
    const struct
    {
        const char *source;
        const char *lineup;
        const char *expected;
    } cases[] = {
            {"server://srv/tv.plex.providers.epg.cloud", "L", "tv.plex.providers.epg.cloud"},
            {"server://m1/jellyfin", nullptr, "jellyfin"},
            {"server://srv/", "L", "L"}, // no path segment and nothing after the last "/"
            {"server://srv/a/ ", "L", nullptr}, // a blank last segment gives none
            {"not a uri/prov x", "L", "prov x"}, // unparsable: the text after the last "/"
            {nullptr, " L2 ", "L2"},
            {"   ", nullptr, nullptr},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(liveTvProviderIdentifierForChannel(matchChannel("k", nullptr, c.source, c.lineup)),
                  optionalText(c.expected))
                << (c.source ? c.source : "(none)");
    }
}

TEST(LiveTvValues, ProgrammeMatchesChannel)
{
    // The source gives this channel the provider "prov.a". Key and identifier differ so that the
    // rows can show a match through either one.
    LiveTvChannel c = matchChannel("key1", "srv", "server://srv/prov.a");
    c.identifier = QStringLiteral("ident1");
    // An unset or blank server or provider on the programme does not rule out a match, but an
    // unset or blank channel identifier does.
    const struct
    {
        const char *name;
        const char *channelIdentifier;
        const char *serverId;
        const char *provider;
        bool matches;
    } cases[] = {
            {"by key, trimmed", " key1 ", "srv", "prov.a", true},
            {"by identifier", "ident1", nullptr, nullptr, true},
            {"blank identifier", "  ", "srv", nullptr, false},
            {"no identifier", nullptr, "srv", nullptr, false},
            {"other channel", "key2", "srv", nullptr, false},
            {"other server", "key1", "srv2", nullptr, false},
            {"blank server counts as unknown", "key1", " ", nullptr, true},
            {"other provider", "key1", "srv", "prov.b", false},
    };
    for (const auto &k : cases) {
        LiveTvProgram program;
        program.channelIdentifier = optionalText(k.channelIdentifier);
        program.serverId = optionalText(k.serverId);
        program.providerIdentifier = optionalText(k.provider);
        EXPECT_EQ(liveTvProgramMatchesChannel(program, c), k.matches) << k.name;
        // With the channel's provider read once, as the guide's index does.
        EXPECT_EQ(liveTvProgramMatchesChannel(program, c, liveTvProviderIdentifierForChannel(c)), k.matches) << k.name;
    }
}

TEST(LiveTvValues, FavouritesFilter)
{
    // Both channels have the key "a" and differ only in title, which shows which of them the
    // filter kept.
    LiveTvChannel first = matchChannel("a");
    first.title = QStringLiteral("first a");
    LiveTvChannel second = matchChannel("a");
    second.title = QStringLiteral("second a");
    const QList<LiveTvChannel> channels{matchChannel("b"), first, matchChannel("c"), second};
    // Every channel gets the source "s", so the favourite with source "other" and id "b" finds
    // nothing, although a channel "b" exists.
    const auto source = [](const LiveTvChannel &) { return QStringLiteral("s"); };
    const QList<FavoriteChannel> favorites{{.source = "s", .id = "c"},
                                           {.source = "s", .id = "gone"},
                                           {.source = "other", .id = "b"},
                                           {.source = "s", .id = "a"}};

    const auto keys = [](const QList<LiveTvChannel> &list) {
        QStringList out;
        for (const LiveTvChannel &c : list)
            out << c.title.value_or(c.key);
        return out;
    };
    // Traced through the favourites: "c" is found, "gone" has no channel, "b" has the wrong
    // source, and "a" gives the later of its two channels.
    EXPECT_EQ(keys(filterLiveTvChannelsForFavorites(channels, favorites, true, true, source)),
              QStringList({"c", "second a"})); // favourites order; the later duplicate counts
    EXPECT_EQ(filterLiveTvChannelsForFavorites(channels, favorites, false, true, source).size(), 4); // not known yet
    // Either flag being false returns the whole list, with its order and duplicates untouched by
    // the filter.
    EXPECT_EQ(filterLiveTvChannelsForFavorites(channels, favorites, true, false, source).size(), 4);
    // Favourites that are known and empty give an empty list, not all channels.
    EXPECT_TRUE(filterLiveTvChannelsForFavorites(channels, {}, true, true, source).isEmpty());
}

} // namespace
