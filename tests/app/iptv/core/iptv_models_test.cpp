#include "app/iptv/core/models/iptv_models.h"
#include "app/iptv/core/redaction/redacted_host.h"
#include "app/iptv/core/refresh/iptv_errors.h"
#include "tests/support/text.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

namespace zorvan {
namespace {

using test::q;

TEST(IptvModels, StoredTextsReadBackExactly)
{
    const std::pair<std::optional<QString>, AutoRefresh> refreshCases[] = {
            {q("OFF"), AutoRefresh::off}, {q("H6"), AutoRefresh::h6}, {q("H12"), AutoRefresh::h12},
            {q("H24"), AutoRefresh::h24}, {q("h6"), AutoRefresh::h6}, {q("6"), AutoRefresh::h6},
            {q("off"), AutoRefresh::h6},  {q(""), AutoRefresh::h6},   {std::nullopt, AutoRefresh::h6},
    };
    for (const auto &[text, expected] : refreshCases)
        EXPECT_EQ(autoRefreshFromStored(text), expected) << text.value_or(q("<absent>")).toStdString();
    for (const AutoRefresh value : enumValues<AutoRefresh>())
        EXPECT_EQ(autoRefreshFromStored(stored(value)), value);
    EXPECT_EQ(hours(AutoRefresh::off), 0);
    EXPECT_EQ(hours(AutoRefresh::h12), 12);
    EXPECT_EQ(enumText(AutoRefresh::h24), q("AutoRefresh.h24"));

    const std::pair<std::optional<QString>, PlaylistKind> kindCases[] = {
            {q("XTREAM"), PlaylistKind::xtream}, {q("xtream"), PlaylistKind::m3u},  {q("M3U"), PlaylistKind::m3u},
            {q("anything"), PlaylistKind::m3u},  {std::nullopt, PlaylistKind::m3u},
    };
    for (const auto &[text, expected] : kindCases)
        EXPECT_EQ(playlistKindFromStored(text), expected) << text.value_or(q("<absent>")).toStdString();
    EXPECT_EQ(stored(PlaylistKind::xtream), q("XTREAM"));
    EXPECT_EQ(enumText(PlaylistKind::m3u), q("PlaylistKind.m3u"));
}

TEST(IptvModels, ProgressIsClampedAndSurvivesAnEmptyProgramme)
{
    const Programme hour{q("p"), q("c"), 1000, 3601000, q("News")};
    const Programme instant{q("p"), q("c"), 5000, 5000, q("Flash")};
    const struct
    {
        const Programme &programme;
        qint64 now;
        double expected;
    } cases[] = {
            {hour, 0, 0.0},       {hour, 1000, 0.0},    {hour, 1801000, 0.5}, {hour, 3601000, 1.0},
            {hour, 9999999, 1.0}, {instant, 4999, 0.0}, {instant, 5000, 0.0}, {instant, 5001, 1.0},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(c.programme.progress(c.now), c.expected) << c.programme.title.toStdString() << " " << c.now;
}

TEST(IptvModels, EqualValuesHashAlikeAndTextFormsHideSecrets)
{
    const Channel channel{q("p1"), q("m:1"), q("BBC One"), 7, q("http://logo"), q("g:Sports")};
    Channel same = channel;
    EXPECT_EQ(channel, same);
    EXPECT_EQ(qHash(channel), qHash(same));
    same.logoUrl.reset();
    EXPECT_NE(channel, same);
    EXPECT_EQ(channel.toString(), q("Channel(p1/m:1, #7 BBC One)"));
    EXPECT_EQ(qHash(ChannelKey{q("p"), q("c")}), qHash(ChannelKey{q("p"), q("c")}));

    const PlaylistInput m3u = M3uInput{q("Home"), q("http://u:secretpw@iptv.example/get.php?password=secretpw"),
                                       q("http://epg.example/guide.xml?token=secrettoken")};
    const PlaylistInput xtream = XtreamInput{q("Box"), q("http://panel.example:8080"), q("joe"), q("secretpw")};
    EXPECT_EQ(toString(m3u), q("M3u(name=Home, url=***, epgUrl=***)"));
    EXPECT_EQ(toString(xtream), q("Xtream(name=Box, server=panel.example, username=joe, password=***)"));
    EXPECT_EQ(kind(m3u), PlaylistKind::m3u);
    EXPECT_EQ(kind(xtream), PlaylistKind::xtream);
    EXPECT_EQ(qHash(xtream), qHash(PlaylistInput(std::get<XtreamInput>(xtream))));

    const EpgSource source{q("s1"), q("p1"),     q("http://user:pw@guide.example/x.xml?k=v"), true, false, 5,
                           12,      std::nullopt};
    EXPECT_EQ(source.toString(),
              q("EpgSource(id=s1, playlistId=p1, url=guide.example, isProvider=true, "
                "enabled=false, programmeCount=12, lastError=null)"));
    const Playlist playlist{q("id"), q("Home"), PlaylistKind::xtream, q("panel.example")};
    EXPECT_EQ(playlist.toString(), q("Playlist(id=id, name=Home, kind=XTREAM, host=panel.example)"));
}

TEST(IptvModels, RefreshStatesCompareByVariantAndFields)
{
    EXPECT_EQ(RefreshProgress(RefreshConnecting{}), RefreshProgress(RefreshConnecting{}));
    EXPECT_EQ(RefreshProgress(RefreshChannels{500}), RefreshProgress(RefreshChannels{500}));
    EXPECT_NE(RefreshProgress(RefreshChannels{500}), RefreshProgress(RefreshGuide{500}));
    EXPECT_EQ(qHash(RefreshProgress(RefreshDone{3, 4})), qHash(RefreshProgress(RefreshDone{3, 4})));
    EXPECT_FALSE(isFinal(RefreshGuide{1}));
    EXPECT_TRUE(isFinal(RefreshDone{}));
    EXPECT_TRUE(isFinal(RefreshFailed{q("x")}));

    LiveSearchResults results;
    EXPECT_TRUE(results.isEmpty());
    results.upcoming.append(SearchHit{Channel{q("p"), q("c"), q("n")}, std::nullopt});
    EXPECT_FALSE(results.isEmpty());
}

TEST(IptvErrors, EveryFaultHasItsUserText)
{
    const struct
    {
        std::exception_ptr error;
        const char *text;
    } cases[] = {
            {std::make_exception_ptr(IptvFailure(q("Wrong username or password"))), "Wrong username or password"},
            {std::make_exception_ptr(IptvHttpError(401)), "The server refused the login (HTTP 401)"},
            {std::make_exception_ptr(IptvHttpError(403)), "The server refused the login (HTTP 403)"},
            {std::make_exception_ptr(IptvHttpError(404)), "Not found on the server (HTTP 404)"},
            {std::make_exception_ptr(IptvHttpError(500)), "Server returned HTTP 500"},
            {std::make_exception_ptr(IptvNetworkError(IptvNetworkProblem::unknownHost)),
             "Can't reach the server \u2014 check the address"},
            {std::make_exception_ptr(IptvNetworkError(IptvNetworkProblem::timeout)),
             "The server took too long to respond"},
            {std::make_exception_ptr(IptvNetworkError(IptvNetworkProblem::invalidAddress)), "That address isn't valid"},
            {std::make_exception_ptr(IptvNetworkError(IptvNetworkProblem::other)),
             "Network error \u2014 check the address and try again"},
            {std::make_exception_ptr(IptvStorageError(IptvStorageProblem::full)),
             "Not enough storage space on this device"},
            {std::make_exception_ptr(IptvStorageError(IptvStorageProblem::other)), "Couldn't save the playlist data"},
            {std::make_exception_ptr(IptvTooLarge()), "This file is too large to load"},
            {std::make_exception_ptr(IptvUnsupportedGuide()), "This guide file isn't supported"},
            {std::make_exception_ptr(IptvInvalidXmltv()), "The guide file isn't valid XMLTV"},
            {std::make_exception_ptr(IptvUnexpectedResponse()), "Unexpected response from the server"},
            {std::make_exception_ptr(std::bad_alloc()), "Not enough memory to load this playlist"},
            {std::make_exception_ptr(std::runtime_error("disk on fire")), "Something went wrong loading this playlist"},
            {std::make_exception_ptr(42), "Something went wrong loading this playlist"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(iptv::describeError(c.error), q(c.text));
        EXPECT_EQ(iptv::failureFor(c.error).message(), q(c.text));
    }
}

TEST(IptvErrors, FaultsCompareByKindAndFieldsAndNameThemselves)
{
    EXPECT_EQ(IptvHttpError(404), IptvHttpError(404));
    EXPECT_FALSE(IptvHttpError(404) == IptvHttpError(500));
    EXPECT_EQ(IptvNetworkError(IptvNetworkProblem::timeout), IptvNetworkError(IptvNetworkProblem::timeout));
    EXPECT_EQ(IptvTooLarge(), IptvTooLarge());
    EXPECT_EQ(IptvFailure(q("a")), IptvFailure(q("a")));

    EXPECT_EQ(IptvHttpError(503).toString(), q("IptvHttpError(503)"));
    EXPECT_EQ(IptvNetworkError(IptvNetworkProblem::unknownHost).toString(),
              q("IptvNetworkError(IptvNetworkProblem.unknownHost)"));
    EXPECT_EQ(IptvStorageError(IptvStorageProblem::full).toString(), q("IptvStorageError(IptvStorageProblem.full)"));
    EXPECT_EQ(IptvInvalidXmltv().toString(), q("IptvInvalidXmltv"));
    EXPECT_EQ(IptvFailure(q("Live TV stopped")).toString(), q("IptvFailure(Live TV stopped)"));
    EXPECT_EQ(describeError(std::make_exception_ptr(IptvTooLarge())).kind, q("IptvTooLarge"));
}

TEST(IptvRedaction, OnlyTheHostOfAnAddressShows)
{
    const std::pair<const char *, const char *> cases[] = {
            {"http://joe:s3cr3t@tv.example.com:8080/live/joe/s3cr3t/1.ts?token=abc", "tv.example.com"},
            {"  https://Guide.Example.org/xmltv.php?password=x  ", "guide.example.org"},
            {"tv.example.com/get.php?username=joe", "tv.example.com"},
            {"rtmp://stream.example/app", "stream.example"},
            {"http://[::1]:8000/x", "::1"},
            {"http://tv.example.com/a b", "***"},
            {"", "***"},
            {"   ", "***"},
            {"http://", "***"},
            {"file:///etc/passwd", "***"},
    };
    for (const auto &[address, host] : cases)
        EXPECT_EQ(redactedHost(q(address)), q(host)) << address;
}

} // namespace
} // namespace zorvan
