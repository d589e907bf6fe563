#include "app/iptv/core/guide/epg_matcher.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

TEST(EpgNames, NormalizeAsMatchingCompares)
{
    struct Case
    {
        const char *text;
        const char *normalized;
    };
    const Case cases[] = {
            {"UK: News One HD", "newsone"},
            {"News One", "newsone"},
            {"|FR| Canal FHD", "canal"},
            {"Sport 1 HD HEVC", "sport1"}, // quality words go one at a time from the end
            {"HD", "hd"}, // no white space before it
            {"DE - Film", "defilm"}, // the prefix needs ":" or "|"
            {"Télé Première", "telepremiere"},
            {"\xef\xbc\xa1\xef\xbc\xa2\xef\xbc\xa3 News", "abcnews"}, // full-width letters
            {"\xef\xac\x81lm", "film"}, // the "fi" ligature
            {"ΜΕΓΑΣ", "μεγασ"}, // a final sigma compares as a sigma
            {"Movies (Backup) [720p]", "movies"},
            {"Kids+ & Family!!", "kids+&family"},
            {"  ", ""},
            // Names as public playlists and guides write them: the markers
            // providers add go, and the spacing does not count.
            {"Channel 5 Ⓢ", "channel5"},
            {"Channel 5", "channel5"},
            {"Ⓖ Sky Sports Main Event", "skysportsmainevent"},
            {"Dave Ⓨ", "dave"},
            {"ITV 1", "itv1"},
            {"ITV1", "itv1"},
            {"UK: ITV 1 HD Ⓢ", "itv1"},
            {"BBC One ᴴᴰ", "bbcone"},
            {"Discovery™ Channel", "discoverychannel"},
            {"E4 ⭐", "e4"},
            {"Ⓢ", ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(EpgNames::normalize(QString::fromUtf8(c.text)), QString::fromUtf8(c.normalized)) << c.text;
}

XmltvChannel xmltvChannel(const char *id, QStringList names = {})
{
    return XmltvChannel{QString::fromLatin1(id), std::move(names)};
}

XmltvProgramme programmeOn(const char *channelId)
{
    XmltvProgramme programme;
    programme.channelId = QString::fromLatin1(channelId);
    programme.title = QStringLiteral("P");
    return programme;
}

const QList<ChannelMatchRow> kRows{
        {QStringLiteral("x"), QStringLiteral("UK: News One HD"), QStringLiteral("news.uk")},
        {QStringLiteral("x2"), QStringLiteral("News One Backup"), QStringLiteral("NEWS.uk")},
        {QStringLiteral("y"), QStringLiteral("Sport 1 HD"), std::nullopt},
        {QStringLiteral("z"), QStringLiteral("Film"), QStringLiteral("  ")},
};

TEST(EpgMatcher, GuideIdsBindBeforeNamesAndEachPlaylistChannelOnce)
{
    EpgMatcher matcher(kRows);
    // G1 matches x by name, the later G2 by guide id: the id pass runs first.
    const EpgClaim claim = matcher.claimAll({xmltvChannel("g1", {QStringLiteral("News One")}), xmltvChannel("news.UK"),
                                             xmltvChannel("sport", {QStringLiteral("Sport 1")}),
                                             xmltvChannel("news.UK", {QStringLiteral("again")})});
    EXPECT_EQ(claim.bound.value(QStringLiteral("news.UK")), (QStringList{"x", "x2"})) << "both carry the guide id";
    EXPECT_FALSE(claim.bound.contains(QStringLiteral("g1")));
    EXPECT_EQ(claim.bound.value(QStringLiteral("sport")), QStringList{"y"});
    EXPECT_EQ(claim.shadowed, 0) << "g1's channel went to this source, not an earlier one";
    EXPECT_EQ(claim.toString(), QStringLiteral("EpgClaim(2 bound, 0 shadowed)"));

    // A later source finds its channels taken by the earlier one: shadowed.
    const EpgClaim later = matcher.claimAll({xmltvChannel("other-news", {QStringLiteral("News One")}),
                                             xmltvChannel("unknown", {QStringLiteral("Nothing")})});
    EXPECT_TRUE(later.bound.isEmpty());
    EXPECT_EQ(later.shadowed, 1);
    EXPECT_EQ(matcher.claimAll({xmltvChannel("film")}).bound.value(QStringLiteral("film")), QStringList{"z"})
            << "the id is tried as a name; a blank guide id is not indexed";
}

// A UK playlist without guide ids against a UK guide: the names differ in
// markers and spacing only, and every channel finds its guide channel.
TEST(EpgMatcher, RealNamesWithMarkersAndOtherSpacingMatchTheirGuideChannels)
{
    EpgMatcher matcher({{QStringLiteral("a"), QStringLiteral("Channel 5 Ⓢ"), std::nullopt},
                        {QStringLiteral("b"), QStringLiteral("UK: ITV 1 HD"), std::nullopt},
                        {QStringLiteral("c"), QStringLiteral("Ⓖ BBC One"), std::nullopt}});
    const EpgClaim claim = matcher.claimAll({xmltvChannel("Channel5.uk", {QStringLiteral("Channel 5")}),
                                             xmltvChannel("ITV1.uk", {QStringLiteral("ITV1")}),
                                             xmltvChannel("BBCOne.uk", {QStringLiteral("BBC One HD")})});
    EXPECT_EQ(claim.bound.value(QStringLiteral("Channel5.uk")), QStringList{"a"});
    EXPECT_EQ(claim.bound.value(QStringLiteral("ITV1.uk")), QStringList{"b"});
    EXPECT_EQ(claim.bound.value(QStringLiteral("BBCOne.uk")), QStringList{"c"});
}

TEST(EpgSourceBinder, ProgrammesGoToTheirBoundChannelsOrTheUnclaimedOnesOfTheirGuideId)
{
    EpgMatcher matcher(kRows);
    EpgSourceBinder first(matcher);
    first.addChannel(xmltvChannel("A", {QStringLiteral("Sport 1")}));
    EXPECT_FALSE(first.claim().has_value());
    EXPECT_EQ(first.targets(programmeOn(" A ")), QStringList{"y"});
    ASSERT_TRUE(first.claim().has_value());
    EXPECT_TRUE(first.targets(programmeOn("a")).isEmpty()) << "another case of a bound id is not that binding";
    first.addChannel(xmltvChannel("late", {QStringLiteral("Film")}));
    EXPECT_TRUE(first.targets(programmeOn("late")).isEmpty()) << "a channel after the first programme is ignored";
    // Never announced: the guide id decides, case ignored, once per id.
    EXPECT_EQ(first.targets(programmeOn("News.UK")), (QStringList{"x", "x2"}));
    EXPECT_EQ(first.targets(programmeOn("news.uk")), (QStringList{"x", "x2"}));

    // A second source: everything it names is taken; a case variant of a
    // bound id falls back to the guide-id lookup and gets nothing.
    EpgSourceBinder second(matcher);
    second.addChannel(xmltvChannel("a", {QStringLiteral("Sport 1")}));
    EXPECT_TRUE(second.targets(programmeOn("a")).isEmpty());
    EXPECT_EQ(second.claim()->shadowed, 1);
    EXPECT_TRUE(second.targets(programmeOn("NEWS.UK")).isEmpty());
}

} // namespace
} // namespace zorvan
