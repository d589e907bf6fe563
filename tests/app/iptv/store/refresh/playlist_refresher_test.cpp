/*
 * Runs PlaylistRefresher against a database file, a downloader and local fake HTTP servers, with
 * the secrets in memory and a clock the tests set. A typical test scripts the server's answers,
 * inserts a playlist row with its secret, runs a refresh to its end, then compares the returned
 * outcome, the progress reported on the way and the rows left in the database. The fixture's
 * members are shared state: the panel's handlers and the refresher's clock read them at the moment
 * of use, so assigning one changes what the next refresh meets. Some tests go below the refresh,
 * to ProgrammeSink, to the playlist lock, and to SQLite itself for the number and order of rows.
 */
#include "app/iptv/store/refresh/playlist_refresher.h"

#include "app/iptv/store/refresh/guide_build.h"

#include "app/iptv/core/xtream/xtream.h"
#include "app/iptv/store/database/iptv_db.h"
#include "app/iptv/store/database/stream_address_cipher.h"
#include "app/iptv/store/download/downloader.h"
#include "app/iptv/store/secrets/iptv_secrets.h"
#include "tests/app/iptv/store/iptv_db_fixture.h"
#include "tests/app/iptv/store/memory_secret_store.h"
#include "tests/support/coro.h"
#include "tests/support/durations.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/fake_xtream_server.h"
#include "tests/support/gzip_bytes.h"

#include <QDateTime>
#include <QDir>
#include <QHash>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace zorvan {
namespace {

using test::FakeHttpServer;
using test::RecordedRequest;
using test::ScriptedResponse;

// 2024-03-01T12:00:00Z
constexpr qint64 kNowMs = 1'709'294'400'000;
using test::kMinuteMs;

using test::MemorySecretStore;
using test::SecretValues;

// The digits come from a UTC time and the offset is written out, so the time zone of the machine
// cannot shift a guide. kNowMs gives "20240301120000 +0000"; milliseconds are dropped.
QString xmltvTime(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(QStringLiteral("yyyyMMddHHmmss"))
            + QStringLiteral(" +0000");
}

// One listing of a scripted guide. The channel is the guide's own channel id, not the id of a
// stored channel: matching the two is the refresher's work. Times are milliseconds since the
// epoch.
struct GuideProgramme
{
    QString channel;
    qint64 startMs;
    qint64 stopMs;
    QString title;
};

// An XMLTV document announcing `channels` (id, display name) with `programmes`.
QByteArray xmltv(const QList<std::pair<QString, QString>> &channels, const QList<GuideProgramme> &programmes)
{
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<tv>\n");
    // Ids, names and titles go into the XML unescaped, so callers pass text without markup
    // characters. The arguments go in with one multi-argument call, so a value that itself holds
    // %1 is not expanded again.
    for (const auto &[id, name] : channels)
        text += QStringLiteral("<channel id=\"%1\"><display-name>%2</display-name></channel>\n").arg(id, name);
    for (const GuideProgramme &p : programmes)
        text += QStringLiteral("<programme start=\"%1\" stop=\"%2\" channel=\"%3\"><title>%4</title></programme>\n")
                        .arg(xmltvTime(p.startMs), xmltvTime(p.stopMs), p.channel, p.title);
    text += QStringLiteral("</tv>\n");
    return text.toUtf8();
}

// Each test gets a new fixture, and with it its own directory, database file and server. The order
// of the members matters: the refresher is built from the database, the downloader and the
// secrets, so these are declared ahead of it.
class PlaylistRefresherTest : public ::testing::Test
{
public: // the failure cases reach the server and the store
    ~PlaylistRefresherTest() override
    {
        // The refresher works on *db, so it goes before the database is closed. Both happen here,
        // before the members are destroyed, so the database is closed by the time dir removes its
        // files.
        refresher.reset();
        db->close();
    }

    QString address(const QString &path) const { return server.url(path).toString(); }

    // The playlist's address goes to the secret store; the row carries only a host to display.
    // With nullopt no secret is written, which is enough for a test that needs the row but
    // downloads nothing.
    void addM3u(const QString &id, const std::optional<QString> &playlistAddress)
    {
        PlaylistRow row;
        row.id = id;
        row.name = id;
        row.kind = PlaylistKind::m3u;
        row.displayHost = QStringLiteral("127.0.0.1");
        row.sortOrder = db->nextSortOrder();
        row.createdAt = kNowMs;
        db->insertPlaylist(row);
        // The key is spelled out by hand and has to stay equal to what IptvSecrets::key gives for
        // the id, or the refresh finds no address.
        if (playlistAddress)
            store.write(QStringLiteral("iptv_secret_") + id, *playlistAddress);
    }

    // Here the secret is the account's password, while the base address and the user name stand in
    // the row itself.
    void addXtream(const QString &id, const QString &password = QStringLiteral("s3cr3tPW"))
    {
        PlaylistRow row;
        row.id = id;
        row.name = id;
        row.kind = PlaylistKind::xtream;
        row.displayHost = QStringLiteral("127.0.0.1");
        row.xtreamBase = server.baseUrl().toString();
        row.xtreamUser = QStringLiteral("u");
        row.sortOrder = db->nextSortOrder();
        row.createdAt = kNowMs;
        db->insertPlaylist(row);
        store.write(QStringLiteral("iptv_secret_") + id, password);
    }

    // An Xtream panel whose answers the tests may change: the account status,
    // the categories, the stream list and the guide.
    void servePanel()
    {
        // The handler captures the fixture and reads the panel members when a request arrives, so
        // a test can assign panelAuth or panelStreams after this call and the next refresh gets
        // the new answer without another registration.
        server.on("GET", QStringLiteral("/player_api.php"), [this](const RecordedRequest &request) {
            const QString action = request.query.queryItemValue(QStringLiteral("action"));
            // A request without an action asks for the account status. An action that is none of
            // the three handled here is answered with HTTP 400.
            if (action.isEmpty())
                return ScriptedResponse::json(panelAuth);
            if (action == QLatin1String("get_live_categories"))
                return ScriptedResponse::json(panelCategories);
            if (action == QLatin1String("get_live_streams"))
                return panelStreams;
            return ScriptedResponse::withStatus(400);
        });
        server.on("GET", QStringLiteral("/xmltv.php"), [this](const RecordedRequest &) { return panelGuide; });
    }

    // Runs the refresh on the event loop until it ends and returns its final state. The states
    // before it go to progress, which is not cleared here: a test that compares progress after a
    // second refresh has to clear it first. With includeChannels false only the guide is built
    // anew, and the outcome still carries the number of stored channels, such as RefreshDone{3, 0}
    // when the guide fails.
    RefreshProgress refresh(const QString &id, bool includeChannels = true, CancelToken cancel = {})
    {
        return test::runTask(refresher->refresh(id, cancel, includeChannels, recordProgress()));
    }

    RefreshProgressCallback recordProgress()
    {
        return [this](const RefreshProgress &state) { progress.append(state); };
    }

    // Gathers the rows category by category, so the order is that of the categories first and of
    // the channels within each second. A channel whose category is not stored would be missing, so
    // a check of the size covers the categories too.
    QList<ChannelRow> allChannels(const QString &id)
    {
        QList<ChannelRow> rows;
        const QList<ChannelCategory> categories = db->categories(id);
        for (const ChannelCategory &category : categories)
            rows += db->channels(id, category.id);
        return rows;
    }

    // The window runs from 10 hours before kNowMs to 100 hours after it. It hangs on the constant
    // and not on nowMs, so a test that moves the clock still compares the same stretch of the
    // guide. Programmes are asked for by the ids of the channels now stored.
    QList<Programme> guideOf(const QString &id)
    {
        QStringList ids;
        for (const ChannelRow &row : allChannels(id))
            ids.append(row.id);
        return db->programmes(id, ids, kNowMs - 10 * 3'600'000, kNowMs + 100 * 3'600'000);
    }

    // Declared first, so destroyed last: the database file and the downloads both live in this
    // directory.
    QTemporaryDir dir;
    FakeHttpServer server;
    test::FakeAddressCipher cipher;
    std::unique_ptr<IptvDb> db = IptvDb::open(dir.filePath(QStringLiteral("iptv.db")), cipher);
    Downloader downloader{dir.filePath(QStringLiteral("downloads"))};
    MemorySecretStore store;
    IptvSecrets secrets{store};
    // The refresher's clock is a lambda that reads this member at each call, so a test moves time
    // by assigning it.
    qint64 nowMs = kNowMs;
    std::unique_ptr<PlaylistRefresher> refresher =
            std::make_unique<PlaylistRefresher>([this] { return nowMs; }, *db, downloader, secrets);
    QList<RefreshProgress> progress;

    QByteArray panelAuth = R"({"user_info":{"auth":1,"status":"Active"}})";
    QByteArray panelCategories =
            R"([{"category_id":"1","category_name":"News"},{"category_id":"2","category_name":"Unused"},)"
            R"({"category_id":"3","category_name":"Sport"}])";
    // Four entries that make three channels. Stream 10 comes twice, 11 has neither a number nor a
    // guide id, and 12 names category 99, which panelCategories does not list. The 3 in the
    // outcomes of the Xtream tests rests on this.
    ScriptedResponse panelStreams = ScriptedResponse::json(
            R"([{"stream_id":10,"num":7,"name":"BBC One","epg_channel_id":"bbc1.uk","category_id":"3"},)"
            R"({"stream_id":11,"name":"CNN","category_id":"1"},)"
            R"({"stream_id":10,"name":"BBC One again","category_id":"1"},)"
            R"({"stream_id":12,"name":"Orphan","category_id":"99"}])");
    // No stream has cnn.us as its guide id, so the second programme can reach its channel only
    // through the display name "CNN". The first one matches by id.
    ScriptedResponse panelGuide = ScriptedResponse::text(test::gzipBytes(xmltv(
            {{QStringLiteral("bbc1.uk"), QStringLiteral("BBC One")}, {QStringLiteral("cnn.us"), QStringLiteral("CNN")}},
            {{QStringLiteral("bbc1.uk"), kNowMs - 30 * kMinuteMs, kNowMs + 30 * kMinuteMs,
              QStringLiteral("News at Noon")},
             {QStringLiteral("cnn.us"), kNowMs, kNowMs + 60 * kMinuteMs, QStringLiteral("Newsroom")}})));
};

TEST_F(PlaylistRefresherTest, M3uRefreshWritesBatchesCategoriesAndTheHeaderGuides)
{
    const QString guideA = address(QStringLiteral("/a.xml"));
    const QString guideB = address(QStringLiteral("/b.xml"));
    QByteArray playlist = QStringLiteral("#EXTM3U url-tvg=\"%1\" x-tvg-url=\"%2\"\n").arg(guideA, guideB).toUtf8();
    // Even channels have no group and odd ones are in News, which makes 617 of each and two
    // categories. The total is no multiple of 500, so the last batch of channels is a partial one.
    for (int i = 0; i < 1234; ++i) {
        const QByteArray group = i % 2 ? QByteArray(" group-title=\"News\"") : QByteArray();
        playlist += "#EXTINF:-1 tvg-id=\"c" + QByteArray::number(i) + "\"" + group + ",Channel " + QByteArray::number(i)
                + "\nhttp://127.0.0.1:9/u/pw/" + QByteArray::number(i) + ".ts\n";
    }
    server.on("GET", QStringLiteral("/list.m3u"), ScriptedResponse::text(playlist));
    server.on("GET", QStringLiteral("/a.xml"),
              ScriptedResponse::text(
                      xmltv({{QStringLiteral("c0"), QStringLiteral("Channel 0")}},
                            {{QStringLiteral("c0"), kNowMs, kNowMs + 60 * kMinuteMs, QStringLiteral("A")}})));
    server.on("GET", QStringLiteral("/b.xml"),
              ScriptedResponse::text(
                      xmltv({{QStringLiteral("c1"), QStringLiteral("Channel 1")}},
                            {{QStringLiteral("c1"), kNowMs, kNowMs + 60 * kMinuteMs, QStringLiteral("B")}})));
    addM3u(QStringLiteral("p"), address(QStringLiteral("/list.m3u")));

    EXPECT_EQ(refresh(QStringLiteral("p")), RefreshProgress(RefreshDone{1234, 2}));
    // The channels are reported at 500, 1000 and, with the remaining 234, at 1234. The guide
    // starts at 0 and is reported again after its first rows; the second guide's single programme
    // is too little for one more report. RefreshDone is returned and does not appear among the
    // reported states.
    const QList<RefreshProgress> expected{RefreshConnecting{},   RefreshChannels{500}, RefreshChannels{1000},
                                          RefreshChannels{1234}, RefreshGuide{0},      RefreshGuide{1}};
    EXPECT_EQ(progress, expected);

    const std::optional<PlaylistRow> row = db->playlist(QStringLiteral("p"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->channelCount, 1234);
    EXPECT_EQ(row->categoryCount, 2);
    EXPECT_EQ(row->lastRefreshedAt, kNowMs);
    EXPECT_EQ(row->lastEpgRefreshedAt, kNowMs);
    EXPECT_FALSE(row->lastError);
    // Categories stand in the order in which the playlist first uses them: channel 0 has no group,
    // so Uncategorized comes before News.
    const QList<ChannelCategory> categories{
            {QStringLiteral("p"), QStringLiteral("g:Uncategorized"), QStringLiteral("Uncategorized")},
            {QStringLiteral("p"), QStringLiteral("g:News"), QStringLiteral("News")}};
    EXPECT_EQ(db->categories(QStringLiteral("p")), categories);
    const QList<ChannelRow> news = db->channels(QStringLiteral("p"), QStringLiteral("g:News"));
    ASSERT_EQ(news.size(), 617);
    EXPECT_EQ(news.first().name, QStringLiteral("Channel 1"));
    EXPECT_EQ(news.first().number, 2); // no number of its own: its place in the playlist
    EXPECT_EQ(news.first().sortIndex, 2);
    const std::optional<ChannelRow> stored = db->channel(QStringLiteral("p"), news.first().id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->streamUrl, QStringLiteral("http://127.0.0.1:9/u/pw/1.ts"));

    // The header's guides stay secret; the database knows them by their place.
    EXPECT_EQ(secrets.providerEpg(QStringLiteral("p")), (QStringList{guideA, guideB}));
    const QList<EpgSource> sources = db->epgSources(QStringLiteral("p"));
    ASSERT_EQ(sources.size(), 2);
    EXPECT_EQ(sources[0].url, QStringLiteral("m3u:epg:0"));
    EXPECT_EQ(sources[1].url, QStringLiteral("m3u:epg:1"));
    for (const EpgSource &source : sources) {
        EXPECT_TRUE(source.isProvider);
        EXPECT_EQ(source.programmeCount, 1);
        EXPECT_EQ(source.lastFetchedAt, kNowMs);
        EXPECT_FALSE(source.lastError);
    }
    const QList<Programme> guide = guideOf(QStringLiteral("p"));
    ASSERT_EQ(guide.size(), 2);

    // The header now announces one guide: the first source stays as it was
    // (disabled), the second goes.
    db->setEpgSourceEnabled(sources[0].id, false);
    // Takes the second attribute out of the header together with the space before it. The text has
    // to match the header built above exactly, or nothing is replaced and the playlist still
    // announces two guides.
    playlist.replace(QStringLiteral(" x-tvg-url=\"%1\"").arg(guideB).toUtf8(), QByteArray());
    // The route still holds the response made from the old text, so the changed playlist has to be
    // registered again.
    server.on("GET", QStringLiteral("/list.m3u"), ScriptedResponse::text(playlist));
    progress.clear();
    EXPECT_EQ(refresh(QStringLiteral("p")), RefreshProgress(RefreshDone{1234, 0}));
    const QList<EpgSource> after = db->epgSources(QStringLiteral("p"));
    ASSERT_EQ(after.size(), 1);
    EXPECT_EQ(after[0].id, sources[0].id);
    EXPECT_FALSE(after[0].enabled);
    EXPECT_EQ(secrets.providerEpg(QStringLiteral("p")), QStringList{guideA});
    EXPECT_TRUE(guideOf(QStringLiteral("p")).isEmpty()); // no enabled source: an empty guide is committed
}

TEST_F(PlaylistRefresherTest, XtreamRefreshReadsCategoriesStreamsAndAGzippedGuide)
{
    servePanel();
    addXtream(QStringLiteral("x"));

    EXPECT_EQ(refresh(QStringLiteral("x")), RefreshProgress(RefreshDone{3, 2}));

    // The unused panel category is not written; the stream of an unknown
    // category lands in "x:uncategorized", after the panel's.
    const QList<ChannelCategory> categories{
            {QStringLiteral("x"), QStringLiteral("1"), QStringLiteral("News")},
            {QStringLiteral("x"), QStringLiteral("3"), QStringLiteral("Sport")},
            {QStringLiteral("x"), QStringLiteral("x:uncategorized"), QStringLiteral("Uncategorized")}};
    EXPECT_EQ(db->categories(QStringLiteral("x")), categories);
    // The panel lists three categories as well, but not the same three: Unused is left out of the
    // count and Uncategorized is added.
    EXPECT_EQ(db->playlist(QStringLiteral("x"))->categoryCount, 3);

    const QList<ChannelRow> sport = db->channels(QStringLiteral("x"), QStringLiteral("3"));
    ASSERT_EQ(sport.size(), 1);
    EXPECT_EQ(sport[0].id, QStringLiteral("10"));
    EXPECT_EQ(sport[0].name, QStringLiteral("BBC One")); // the repeated stream id kept its first stream
    EXPECT_EQ(sport[0].number, 7);
    EXPECT_EQ(sport[0].tvgId, QStringLiteral("bbc1.uk"));
    const std::optional<ChannelRow> cnn = db->channel(QStringLiteral("x"), QStringLiteral("11"));
    ASSERT_TRUE(cnn);
    // CNN comes without a number and gets its place in the stream list, the second, whereas the 7
    // that BBC One brings is kept.
    EXPECT_EQ(cnn->number, 2);
    EXPECT_FALSE(cnn->streamUrl); // made from the account when it plays

    const QList<EpgSource> sources = db->epgSources(QStringLiteral("x"));
    ASSERT_EQ(sources.size(), 1);
    // The source is stored under a fixed name instead of its address, because the address carries
    // the account's password in its query, as the last check of this test shows.
    EXPECT_EQ(sources[0].url, QStringLiteral("xtream:xmltv"));
    EXPECT_EQ(sources[0].programmeCount, 2);

    // One by guide id, one by name.
    QStringList titles;
    for (const Programme &programme : guideOf(QStringLiteral("x")))
        titles.append(programme.channelId + QLatin1Char('=') + programme.title);
    EXPECT_EQ(titles, (QStringList{QStringLiteral("10=News at Noon"), QStringLiteral("11=Newsroom")}));

    const QList<RecordedRequest> guideRequests = server.requestsTo(QStringLiteral("/xmltv.php"));
    ASSERT_EQ(guideRequests.size(), 1);
    EXPECT_EQ(guideRequests[0].query.queryItemValue(QStringLiteral("password")), QStringLiteral("s3cr3tPW"));
}

// A panel of tens of thousands of categories sends a list past the other
// answers' 8 MiB cap: it is read whole, and the channels land in theirs.
TEST_F(PlaylistRefresherTest, ACategoryListPastTheSmallAnswerCapIsRead)
{
    QByteArray many = panelCategories;
    many.chop(1); // the closing bracket
    const QByteArray filler(96, 'n');
    // Each added entry is 136 to 140 bytes long, 96 of them filler, so 90,000 make about 12.6
    // million bytes, well past 8 MiB (8,388,608).
    for (int i = 0; i < 90'000; ++i)
        many += R"(,{"category_id":"f)" + QByteArray::number(i) + R"(","category_name":")" + filler + R"("})";
    many += ']';
    // Checks the test's own premise: if the cap were raised above this size, the test would stop
    // here instead of passing without having crossed it.
    ASSERT_GT(many.size(), Xtream::kMaxSmallAnswerBytes);
    panelCategories = many;
    servePanel();
    addXtream(QStringLiteral("x"));

    // None of the added categories has a stream, so the result equals that of the short list: News
    // is still the first category stored and Sport keeps its one channel.
    EXPECT_EQ(refresh(QStringLiteral("x")), RefreshProgress(RefreshDone{3, 2}));
    EXPECT_EQ(db->categories(QStringLiteral("x")).value(0).name, QStringLiteral("News"));
    EXPECT_EQ(db->channels(QStringLiteral("x"), QStringLiteral("3")).size(), 1);
}

// A category list the panel cannot give (past its cap, or not a list) only
// names the groups: the channels load, uncategorised.
TEST_F(PlaylistRefresherTest, AnUnusableCategoryListLeavesTheChannelsUncategorised)
{
    // The first answer is 16 bytes over the cap for categories, the second is short but no list,
    // so the refresh meets both the size limit and a failed parse.
    const QByteArray cases[] = {QByteArray(Xtream::kMaxCategoryAnswerBytes + 16, ' '), "<html>not a list</html>"};
    for (const QByteArray &answer : cases) {
        SCOPED_TRACE(answer.size());
        panelCategories = answer;
        servePanel();
        // The length of the answer makes the id, which keeps the two cases apart in the one
        // database they share.
        const QString id = QStringLiteral("x%1").arg(answer.size());
        addXtream(id);
        // The guide does not suffer either: programmes are matched by guide id and name, not by
        // category, so both are still stored.
        EXPECT_EQ(refresh(id), RefreshProgress(RefreshDone{3, 2}));
        const QList<ChannelCategory> categories = db->categories(id);
        ASSERT_EQ(categories.size(), 1);
        EXPECT_EQ(categories.value(0).name, QStringLiteral("Uncategorized"));
        EXPECT_EQ(allChannels(id).size(), 3);
    }
}

TEST_F(PlaylistRefresherTest, AnXtreamPanelRefreshReportsChannelAndGuideBatches)
{
    test::FakeXtreamServer::Options options;
    options.password = QStringLiteral("s3cr3tPW");
    options.streams = 1234;
    options.categories = 5;
    options.guideStartMs = kNowMs - 30 * kMinuteMs;
    // This panel runs on a server of its own, so the row is filled in by hand with that server's
    // address, and its requests are read from panel.server() and not from the fixture's server.
    test::FakeXtreamServer panel(options);
    PlaylistRow row;
    row.id = QStringLiteral("panel");
    row.name = row.id;
    row.kind = PlaylistKind::xtream;
    row.xtreamBase = panel.baseUrl();
    row.xtreamUser = options.username;
    row.createdAt = kNowMs;
    db->insertPlaylist(row);
    store.write(IptvSecrets::key(row.id), options.password);

    EXPECT_EQ(refresh(row.id), RefreshProgress(RefreshDone{1234, panel.guideProgrammes()}));
    // Channel batches of 500 and the rest; guide rows reported after the
    // first batch and then whenever 2000 more were written.
    const QList<RefreshProgress> expected{RefreshConnecting{},   RefreshChannels{500}, RefreshChannels{1000},
                                          RefreshChannels{1234}, RefreshGuide{0},      RefreshGuide{500},
                                          RefreshGuide{2500},    RefreshGuide{4500}};
    // The list holds only while the panel's guide has at least 4500 and fewer than 6500
    // programmes; a change to the options above that alters their number changes the expected
    // reports too.
    EXPECT_EQ(progress, expected);
    EXPECT_EQ(db->categories(row.id).size(), 5);
    EXPECT_EQ(allChannels(row.id).size(), 1234);
    EXPECT_EQ(guideOf(row.id).size(), panel.guideProgrammes());
    // The guide came gzip-encoded.
    const QList<RecordedRequest> guideRequests = panel.server().requestsTo(QStringLiteral("/xmltv.php"));
    ASSERT_EQ(guideRequests.size(), 1);
    // This shows only that the refresh offered to take gzip. That the body was unpacked follows
    // from the programme count checked above.
    EXPECT_TRUE(guideRequests[0].header("Accept-Encoding").contains("gzip"));
}

TEST_F(PlaylistRefresherTest, AFailingGuideKeepsTheOldGuideUntilALaterBuildWorks)
{
    servePanel();
    addXtream(QStringLiteral("x"));
    ASSERT_EQ(refresh(QStringLiteral("x")), RefreshProgress(RefreshDone{3, 2}));
    const QList<Programme> oldGuide = guideOf(QStringLiteral("x"));

    panelGuide = ScriptedResponse::withStatus(500);
    // The clock moves on so that a time written by the failing build would differ from kNowMs.
    // Were it to stand still, the checks of the two times below would pass either way.
    nowMs = kNowMs + 10 * kMinuteMs;
    // A failing guide does not fail the refresh: the outcome is still RefreshDone, with 0
    // programmes, and the error is found only in the playlist's row and in that of the source.
    EXPECT_EQ(refresh(QStringLiteral("x"), false), RefreshProgress(RefreshDone{3, 0}));
    EXPECT_EQ(guideOf(QStringLiteral("x")), oldGuide);
    const std::optional<PlaylistRow> row = db->playlist(QStringLiteral("x"));
    // The playlist's error has "Guide: " in front, which tells it from a failure of the channels;
    // the source's own error is the bare text.
    EXPECT_EQ(row->lastError, QStringLiteral("Guide: Server returned HTTP 500"));
    EXPECT_EQ(row->lastEpgRefreshedAt, kNowMs);
    const EpgSource source = db->epgSources(QStringLiteral("x")).first();
    EXPECT_EQ(source.lastError, QStringLiteral("Server returned HTTP 500"));
    EXPECT_EQ(source.lastFetchedAt, kNowMs); // the last fetch that worked
    // The count speaks of the latest build, which stored nothing, while the programmes still shown
    // come from the build before it.
    EXPECT_EQ(source.programmeCount, 0);

    // This answer is plain XML where the first guide was gzipped, so the same source is read in
    // both forms.
    panelGuide = ScriptedResponse::text(
            xmltv({{QStringLiteral("bbc1.uk"), QStringLiteral("BBC One")}},
                  {{QStringLiteral("bbc1.uk"), nowMs, nowMs + 60 * kMinuteMs, QStringLiteral("Later")}}));
    EXPECT_EQ(refresh(QStringLiteral("x"), false), RefreshProgress(RefreshDone{3, 1}));
    EXPECT_FALSE(db->playlist(QStringLiteral("x"))->lastError);
    // A build that works replaces the old guide as a whole: the new document lists nothing for
    // CNN, so Newsroom is gone as well.
    ASSERT_EQ(guideOf(QStringLiteral("x")).size(), 1);
    EXPECT_EQ(guideOf(QStringLiteral("x")).first().title, QStringLiteral("Later"));
}

// A guide that repeats its listings stores each programme once; one that
// lists more programmes for a channel than any real channel has stops the
// build, says why, and leaves the previous guide as it was.
TEST_F(PlaylistRefresherTest, RepeatedProgrammesAreKeptOnceAndAGuideBombKeepsTheOldGuide)
{
    servePanel();
    addXtream(QStringLiteral("x"));
    const GuideProgramme noon{QStringLiteral("bbc1.uk"), kNowMs, kNowMs + 30 * kMinuteMs, QStringLiteral("Noon")};
    const GuideProgramme later{QStringLiteral("bbc1.uk"), kNowMs + 30 * kMinuteMs, kNowMs + 60 * kMinuteMs,
                               QStringLiteral("Later")};
    // Five listings of two different programmes. The repeats come both between and after the
    // others, so dropping only a listing equal to the one just before it would not give two rows.
    panelGuide = ScriptedResponse::text(
            xmltv({{QStringLiteral("bbc1.uk"), QStringLiteral("BBC One")}}, {noon, later, noon, later, noon}));
    ASSERT_EQ(refresh(QStringLiteral("x")), RefreshProgress(RefreshDone{3, 2}));
    const QList<Programme> guide = guideOf(QStringLiteral("x"));
    ASSERT_EQ(guide.size(), 2);
    EXPECT_EQ(guide[0].title, QStringLiteral("Noon"));
    EXPECT_EQ(guide[1].title, QStringLiteral("Later"));

    // Thirty-second programmes all through the window: more than a channel
    // can have.
    QList<GuideProgramme> flood;
    // The bound is inclusive, which makes one programme more than the limit for a channel. Each
    // starts 30 seconds after the last, so none is dropped as a repeat and all of them count
    // towards the limit.
    for (qint64 i = 0; i <= ProgrammeSink::Limits{}.perChannel; ++i)
        flood.append({QStringLiteral("bbc1.uk"), kNowMs + i * 30'000, kNowMs + (i + 1) * 30'000,
                      QStringLiteral("P%1").arg(i)});
    panelGuide = ScriptedResponse::text(
            test::gzipBytes(xmltv({{QStringLiteral("bbc1.uk"), QStringLiteral("BBC One")}}, flood)));
    nowMs = kNowMs + kMinuteMs;
    EXPECT_EQ(refresh(QStringLiteral("x"), false), RefreshProgress(RefreshDone{3, 0}));
    // Compared with the whole list read earlier, so rows that the stopped build had already
    // written must not show either.
    EXPECT_EQ(guideOf(QStringLiteral("x")), guide);
    const std::optional<PlaylistRow> row = db->playlist(QStringLiteral("x"));
    ASSERT_TRUE(row && row->lastError);
    // Only the start of the message is compared, so the check does not depend on the limit's
    // value.
    EXPECT_TRUE(row->lastError->startsWith(QStringLiteral("Guide: This guide lists more than ")))
            << row->lastError->toStdString();
}

// The guide-wide limit, small here: the programme past it stops the sink.
// A guide of one programme repeated thousands of times stores it once, and
// its reading shows progress all along, not "0" until the end.
TEST_F(PlaylistRefresherTest, AGuideOfRepeatsShowsItsReading)
{
    servePanel();
    addXtream(QStringLiteral("x"));
    const GuideProgramme noon{QStringLiteral("bbc1.uk"), kNowMs, kNowMs + 30 * kMinuteMs, QStringLiteral("Noon")};
    panelGuide = ScriptedResponse::text(
            xmltv({{QStringLiteral("bbc1.uk"), QStringLiteral("BBC One")}}, QList<GuideProgramme>(6'500, noon)));
    ASSERT_EQ(refresh(QStringLiteral("x")), RefreshProgress(RefreshDone{3, 1}));
    // Reports follow the programmes read, not the rows stored: 6,500 listings give a step at 2000,
    // 4000 and 6000, and the last 500 are too few for another. The outcome above counts rows,
    // hence its 1.
    QList<qint64> guideCounts;
    for (const RefreshProgress &state : progress)
        if (const auto *guide = std::get_if<RefreshGuide>(&state))
            guideCounts.append(guide->count);
    EXPECT_EQ(guideCounts, (QList<qint64>{0, 2000, 4000, 6000})) << "the programmes read, repeats among them";
}

TEST_F(PlaylistRefresherTest, AProgrammeSinkStopsPastTheGuideLimit)
{
    // The sink is driven directly here, with no download, so the playlist needs a row but no
    // address.
    addM3u(QStringLiteral("m"), std::nullopt);
    ProgrammeSink sink(
            *db, QStringLiteral("m"), 1, CancelToken{}, [](const RefreshProgress &) {},
            ProgrammeSink::Limits{.perChannel = 10, .perGuide = 3});
    XmltvProgramme programme;
    programme.title = QStringLiteral("P");
    // Three channels with one programme each reach the guide's limit of 3 exactly and stay far
    // below the 10 a channel may have, so the exception further down can only come from the limit
    // on the guide.
    for (qint64 i = 0; i < 3; ++i) {
        programme.startMs = i;
        sink.add(QStringLiteral("c%1").arg(i), programme);
    }
    // The same channel and start again, with the guide already full: it is counted as a repeat and
    // must not throw, because a repeat adds no row.
    programme.startMs = 0;
    sink.add(QStringLiteral("c0"), programme);
    EXPECT_EQ(sink.repeatCount(), 1);
    // A new channel and a new start make a fourth distinct programme, the first one past the
    // limit. It is refused before it counts, so rowCount stays at 3.
    programme.startMs = 99;
    EXPECT_THROW(sink.add(QStringLiteral("c9"), programme), GuideTooLarge);
    EXPECT_EQ(sink.rowCount(), 3);
    sink.close();
}

TEST_F(PlaylistRefresherTest, ACancelWhileTheStreamListDownloadsKeepsTheCommittedGeneration)
{
    servePanel();
    addXtream(QStringLiteral("x"));
    ASSERT_EQ(refresh(QStringLiteral("x")), RefreshProgress(RefreshDone{3, 2}));
    const QList<ChannelRow> before = allChannels(QStringLiteral("x"));
    const QList<Programme> guideBefore = guideOf(QStringLiteral("x"));

    // The stream list gets no answer from now on, so the refresh is certain to be in the middle of
    // that download when the cancel comes.
    panelStreams = ScriptedResponse::hang();
    // The first refresh has already asked for the stream list. If its requests stayed in the
    // record, the wait below would end at once and the cancel could come too early.
    server.clearRequests();
    CancelToken cancel;
    // Started without being awaited, so that the test can turn the event loop itself and cancel
    // while the refresh is under way.
    QCoro::Task<RefreshProgress> running = refresher->refresh(QStringLiteral("x"), cancel, true, recordProgress());
    ASSERT_TRUE(test::spinUntil([&] {
        for (const RecordedRequest &request : server.requestsTo(QStringLiteral("/player_api.php"))) {
            if (request.query.queryItemValue(QStringLiteral("action")) == QLatin1String("get_live_streams"))
                return true;
        }
        return false;
    }));
    cancel.cancel();
    const std::exception_ptr failure = test::failureOf(std::move(running));
    ASSERT_TRUE(failure);
    EXPECT_THROW(std::rethrow_exception(failure), RefreshCancelledException);

    EXPECT_EQ(allChannels(QStringLiteral("x")), before);
    EXPECT_EQ(guideOf(QStringLiteral("x")), guideBefore);
    const std::optional<PlaylistRow> row = db->playlist(QStringLiteral("x"));
    // Still the generation of the first refresh: the cancelled one committed nothing. It leaves no
    // error in the row either, unlike the failures in the next test.
    EXPECT_EQ(row->channelGeneration, 1);
    EXPECT_FALSE(row->lastError);
    // A cancelled download must not leave its partial file behind.
    EXPECT_TRUE(QDir(dir.filePath(QStringLiteral("downloads"))).isEmpty());
}

TEST_F(PlaylistRefresherTest, ChannelFailuresAreRecordedAndKeepTheListShown)
{
    struct Case
    {
        const char *name;
        // Spoils the server's answer or the stored secret after a refresh that worked. The fixture
        // is passed in because the lambdas of the table capture nothing.
        std::function<void(PlaylistRefresherTest &, const QString &id)> breakIt;
        QString text;
    };
    const QList<Case> cases{
            {"no channels",
             [](PlaylistRefresherTest &t, const QString &id) {
                 // The entry has a title but no address line after it, so it yields no channel,
                 // although the file is otherwise a valid playlist.
                 t.server.on("GET", QLatin1Char('/') + id, ScriptedResponse::text("#EXTM3U\n#EXTINF:-1,No address\n"));
             },
             QStringLiteral("The playlist has no channels")},
            {"not found",
             [](PlaylistRefresherTest &t, const QString &id) {
                 t.server.on("GET", QLatin1Char('/') + id, ScriptedResponse::withStatus(404));
             },
             QStringLiteral("Not found on the server (HTTP 404)")},
            {"address gone",
             [](PlaylistRefresherTest &t, const QString &id) {
                 t.store.write(QStringLiteral("iptv_secret_") + id, std::nullopt);
             },
             QStringLiteral("Playlist address is missing \u2014 edit the playlist")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = QString::fromLatin1(c.name).replace(QLatin1Char(' '), QLatin1Char('-'));
        // Each case first loads one good channel, so there is a list that the failure could lose.
        // The case's name, with dashes for spaces ("not found" gives "not-found"), serves as both
        // id and path.
        server.on("GET", QLatin1Char('/') + id,
                  ScriptedResponse::text("#EXTM3U\n#EXTINF:-1,One\nhttp://127.0.0.1:9/1\n"));
        addM3u(id, address(QLatin1Char('/') + id));
        ASSERT_EQ(refresh(id), RefreshProgress(RefreshDone{1, 0}));

        c.breakIt(*this, id);
        EXPECT_EQ(refresh(id), RefreshProgress(RefreshFailed{c.text}));
        EXPECT_EQ(db->playlist(id)->lastError, c.text);
        ASSERT_EQ(allChannels(id).size(), 1);
        EXPECT_EQ(allChannels(id).first().name, QStringLiteral("One"));
    }

    // The two answers of the panel for one failing refresh. In each case one of them is bad and
    // the other keeps its good value, so the expected text can be traced to a single cause.
    struct PanelCase
    {
        const char *name;
        QByteArray auth;
        ScriptedResponse streams;
        QString text;
    };
    const QList<PanelCase> panelCases{
            {"expired", R"({"user_info":{"auth":1,"status":"Expired"}})", panelStreams,
             QStringLiteral("This account is expired")},
            {"refused", R"({"user_info":{"auth":0}})", panelStreams,
             QStringLiteral("Wrong username or password \u2014 edit the playlist")},
            {"not a list", panelAuth, ScriptedResponse::json(R"({"error":"nope"})"),
             QStringLiteral("Unexpected response from the server")},
    };
    servePanel();
    addXtream(QStringLiteral("x"));
    ASSERT_EQ(refresh(QStringLiteral("x")), RefreshProgress(RefreshDone{3, 2}));
    // The loop overwrites both members, so the good answers are kept for the last refresh, which
    // shows that the playlist recovers and that its error is cleared.
    const QByteArray goodAuth = panelAuth;
    const ScriptedResponse goodStreams = panelStreams;
    for (const PanelCase &c : panelCases) {
        SCOPED_TRACE(c.name);
        panelAuth = c.auth;
        panelStreams = c.streams;
        EXPECT_EQ(refresh(QStringLiteral("x")), RefreshProgress(RefreshFailed{c.text}));
        EXPECT_EQ(db->playlist(QStringLiteral("x"))->lastError, c.text);
        EXPECT_EQ(allChannels(QStringLiteral("x")).size(), 3);
    }
    panelAuth = goodAuth;
    panelStreams = goodStreams;
    EXPECT_EQ(refresh(QStringLiteral("x")), RefreshProgress(RefreshDone{3, 2}));
    EXPECT_FALSE(db->playlist(QStringLiteral("x"))->lastError);
}

// A server that trickles its playlist stops the load at the download's
// overall limit: the failure names it and the channels stored before stay.
TEST_F(PlaylistRefresherTest, ATricklingPlaylistStopsAtTheLimitAndKeepsTheChannels)
{
    DownloaderLimits limits;
    // The body scripted below would take 10,000 seconds (1,000,000 bytes at 100 a second), so a
    // limit of one second is sure to end the transfer, and it keeps the test short. The expected
    // message names this same second.
    limits.transferTimeoutMs = 1'000;
    Downloader limited{dir.filePath(QStringLiteral("limited")), limits};
    refresher = std::make_unique<PlaylistRefresher>([this] { return nowMs; }, *db, limited, secrets);
    // The limited downloader is a local and would be gone before the fixture's destructor resets
    // the refresher. The guard is declared after it and so runs before it is destroyed, also when
    // an ASSERT leaves the test early.
    const auto release = qScopeGuard([this] { refresher.reset(); }); // before the downloader it reads through
    server.on("GET", QStringLiteral("/list"),
              ScriptedResponse::text("#EXTM3U\n#EXTINF:-1,One\nhttp://127.0.0.1:9/1\n"));
    addM3u(QStringLiteral("m"), address(QStringLiteral("/list")));
    ASSERT_EQ(refresh(QStringLiteral("m")), RefreshProgress(RefreshDone{1, 0}));

    server.on("GET", QStringLiteral("/list"), [](const RecordedRequest &request) {
        test::StreamedBody trickle;
        trickle.size = 1'000'000;
        trickle.bytesPerSecond = 100;
        return ScriptedResponse::streamed(request, trickle);
    });
    const QString text = QStringLiteral("Stopped after 1 second: the server is sending too slowly. Try again later.");
    EXPECT_EQ(refresh(QStringLiteral("m")), RefreshProgress(RefreshFailed{text}));
    EXPECT_EQ(db->playlist(QStringLiteral("m"))->lastError, text);
    ASSERT_EQ(allChannels(QStringLiteral("m")).size(), 1);
    EXPECT_EQ(allChannels(QStringLiteral("m")).first().name, QStringLiteral("One"));
}

// The headers an M3U entry asks for are stored with its channel and read
// back with its address.
TEST_F(PlaylistRefresherTest, AnEntrysStreamHeadersAreStoredWithItsChannel)
{
    // A gets its user agent from an attribute and its referrer from an option line, and the two
    // must meet in one StreamHeaders. B follows with neither, which shows that an entry's headers
    // do not carry over to the next.
    server.on("GET", QStringLiteral("/list"),
              ScriptedResponse::text("#EXTM3U\n#EXTINF:-1 tvg-id=\"a\" user-agent=\"Box/1\",A\n"
                                     "#EXTVLCOPT:http-referrer=https://site.example/\nhttp://127.0.0.1:9/a.m3u8\n"
                                     "#EXTINF:-1,B\nhttp://127.0.0.1:9/b.m3u8\n"));
    addM3u(QStringLiteral("m"), address(QStringLiteral("/list")));
    ASSERT_EQ(refresh(QStringLiteral("m")), RefreshProgress(RefreshDone{2, 0}));
    const QList<ChannelRow> rows = allChannels(QStringLiteral("m"));
    ASSERT_EQ(rows.size(), 2);
    const std::optional<ChannelRow> a = db->channel(QStringLiteral("m"), rows[0].id);
    ASSERT_TRUE(a);
    EXPECT_EQ(
            a->headers,
            (StreamHeaders{.userAgent = QStringLiteral("Box/1"), .referrer = QStringLiteral("https://site.example/")}));
    EXPECT_EQ(db->channel(QStringLiteral("m"), rows[1].id)->headers, StreamHeaders());
}

// The rows that statements reading the channels table hand back, on every
// connection opened while one lives (SQLite runs its hook on each new one).
class ChannelRowReads
{
public:
    // The registration holds for the whole process and hands the hook no pointer of the caller's,
    // so the counter is found through a static. Therefore only one object may live at a time: a
    // second would take over the counting, and its end would stop it for both.
    ChannelRowReads()
    {
        s_current = this;
        // SQLite declares the parameter as a plain void function but calls it with the signature
        // of an extension's entry point, which is the one follow has; hence the cast.
        sqlite3_auto_extension(reinterpret_cast<void (*)()>(&ChannelRowReads::follow));
    }
    // Connections opened in the meantime keep their trace after this and go on calling row, which
    // is why row checks s_current before it counts.
    ~ChannelRowReads()
    {
        sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&ChannelRowReads::follow));
        s_current = nullptr;
    }
    ChannelRowReads(const ChannelRowReads &) = delete;
    ChannelRowReads &operator=(const ChannelRowReads &) = delete;

    qint64 rows = 0;

private:
    // SQLite calls this while it opens a connection, and a result other than SQLITE_OK would make
    // the opening fail. Connections that were open before the registration are not followed.
    static int follow(sqlite3 *connection, const char **, const sqlite3_api_routines *)
    {
        return sqlite3_trace_v2(connection, SQLITE_TRACE_ROW, &ChannelRowReads::row, nullptr);
    }
    static int row(unsigned, void *, void *statement, void *)
    {
        // sqlite3_sql can return null, and a string_view must not be built from a null pointer.
        const char *text = sqlite3_sql(static_cast<sqlite3_stmt *>(statement));
        const std::string_view sql = text ? text : "";
        // Statements are recognised by their text: they must begin with SELECT and have a space
        // after the table's name. A query on the channels worded differently would not be counted,
        // so this test has to follow changes to such queries.
        if (s_current && sql.starts_with("SELECT") && sql.find(" FROM channels ") != std::string_view::npos)
            ++s_current->rows;
        return 0;
    }
    static inline ChannelRowReads *s_current = nullptr;
};

// After the last channel is stored, the guide build reads the channels back
// only to match a guide to them: each one once, and none when the playlist
// has no guide.
TEST_F(PlaylistRefresherTest, TheGuideBuildReadsTheChannelsBackOnlyToMatchAGuide)
{
    // More than one batch of 500, so the single read of each channel is checked across a batch
    // boundary.
    constexpr int kChannels = 600;
    struct Case
    {
        const char *name;
        bool withGuide;
        qint64 rowsRead;
    };
    const Case cases[] = {{"no guide", false, 0}, {"a header guide", true, kChannels}};
    // Must exist before the database is opened, because the hook runs only for new connections.
    // That is why the fixture's database is closed and another opened, with the refresher that
    // used the old one gone first.
    ChannelRowReads reads;
    refresher.reset();
    db->close();
    db = IptvDb::open(dir.filePath(QStringLiteral("followed.db")), cipher);
    refresher = std::make_unique<PlaylistRefresher>([this] { return nowMs; }, *db, downloader, secrets);
    server.on("GET", QStringLiteral("/guide.xml"),
              ScriptedResponse::text(
                      xmltv({{QStringLiteral("c0"), QStringLiteral("Channel 0")}},
                            {{QStringLiteral("c0"), kNowMs, kNowMs + 60 * kMinuteMs, QStringLiteral("A")}})));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray playlist = c.withGuide
                ? "#EXTM3U url-tvg=\"" + address(QStringLiteral("/guide.xml")).toUtf8() + "\"\n"
                : QByteArray("#EXTM3U\n");
        for (int i = 0; i < kChannels; ++i)
            playlist += "#EXTINF:-1 tvg-id=\"c" + QByteArray::number(i) + "\",Channel " + QByteArray::number(i)
                    + "\nhttp://127.0.0.1:9/" + QByteArray::number(i) + ".ts\n";
        const QString path = QStringLiteral("/") + QString::fromLatin1(c.name).replace(u' ', u'-');
        server.on("GET", path, ScriptedResponse::text(playlist));
        const QString id = QString::fromLatin1(c.name);
        addM3u(id, address(path));
        // Set to zero after the playlist is added and compared right after the refresh. A helper
        // such as allChannels in between would read channels itself and spoil the count.
        reads.rows = 0;
        EXPECT_EQ(refresh(id), RefreshProgress(RefreshDone{kChannels, c.withGuide ? 1 : 0}));
        EXPECT_EQ(reads.rows, c.rowsRead);
    }
}

// A guide lists its programmes hour by hour across its channels; the build
// stores them channel by channel, in the order of the programmes' index, so
// that each insert lands beside the last one instead of on another page of
// the index. A second build of the same guide keeps that order.
TEST_F(PlaylistRefresherTest, AGuideListedHourByHourIsStoredChannelByChannel)
{
    constexpr int kChannels = 4;
    constexpr int kHours = 3;
    QByteArray playlist = "#EXTM3U url-tvg=\"" + address(QStringLiteral("/hourly.xml")).toUtf8() + "\"\n";
    QList<std::pair<QString, QString>> guideChannels;
    for (int c = 0; c < kChannels; ++c) {
        playlist += "#EXTINF:-1 tvg-id=\"h" + QByteArray::number(c) + "\",Hourly " + QByteArray::number(c)
                + "\nhttp://127.0.0.1:9/" + QByteArray::number(c) + ".ts\n";
        guideChannels.append({QStringLiteral("h%1").arg(c), QStringLiteral("Hourly %1").arg(c)});
    }
    QList<GuideProgramme> hourly;
    // The hour is the outer loop, so the guide lists h0 to h3 for the first hour, then h0 to h3
    // again for the next. Stored in that order, the rows would fail the check for sorting below.
    for (int hour = 0; hour < kHours; ++hour) {
        for (int c = 0; c < kChannels; ++c)
            hourly.append({QStringLiteral("h%1").arg(c), kNowMs + hour * 60 * kMinuteMs,
                           kNowMs + (hour + 1) * 60 * kMinuteMs, QStringLiteral("H%1 C%2").arg(hour).arg(c)});
    }
    server.on("GET", QStringLiteral("/hourly.xml"), ScriptedResponse::text(xmltv(guideChannels, hourly)));
    server.on("GET", QStringLiteral("/hourly.m3u"), ScriptedResponse::text(playlist));
    addM3u(QStringLiteral("hourly"), address(QStringLiteral("/hourly.m3u")));

    // The stored rows in the order they were written, read through a
    // connection of the test's own.
    const auto writtenOrder = [this] {
        // EXPECT is used in here because the lambda returns a value, and gtest's ASSERT macros
        // work only in functions that return void.
        sqlite3 *reader = nullptr;
        EXPECT_EQ(sqlite3_open_v2(dir.filePath(QStringLiteral("iptv.db")).toUtf8().constData(), &reader,
                                  SQLITE_OPEN_READONLY, nullptr),
                  SQLITE_OK);
        sqlite3_stmt *rows = nullptr;
        EXPECT_EQ(
                sqlite3_prepare_v2(reader, "SELECT channelId, startMs FROM programmes ORDER BY pk", -1, &rows, nullptr),
                SQLITE_OK);
        std::vector<std::pair<std::string, qint64>> order;
        // The text that SQLite returns is valid only until the next step, so it is copied into a
        // std::string for each row.
        while (sqlite3_step(rows) == SQLITE_ROW)
            order.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(rows, 0)),
                               sqlite3_column_int64(rows, 1));
        // The statement goes first: sqlite3_close refuses to close a connection that still has one
        // open.
        sqlite3_finalize(rows);
        sqlite3_close(reader);
        return order;
    };
    for (int build = 1; build <= 2; ++build) {
        SCOPED_TRACE(build);
        nowMs = kNowMs + (build - 1) * kMinuteMs;
        EXPECT_EQ(refresh(QStringLiteral("hourly")), RefreshProgress(RefreshDone{kChannels, kChannels * kHours}));
        const std::vector<std::pair<std::string, qint64>> order = writtenOrder();
        // The query has no condition on the playlist or the build, so 12 rows after the second
        // round also show that those of the first build were deleted.
        EXPECT_EQ(order.size(), std::size_t(kChannels * kHours));
        // Pairs compare by channel id first and by start time second, which is the order wanted:
        // all hours of one channel, then those of the next.
        EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
        EXPECT_EQ(guideOf(QStringLiteral("hourly")).size(), kChannels * kHours);
    }
}

// A piece of work for the lock that records when it begins and ends and waits for the gate in
// between. The log is held by reference and has to outlive the task; the name is a copy in the
// coroutine's frame.
QCoro::Task<int> holdUntil(QStringList &log, QString name, SharedFuture<void> gate, bool fail = false)
{
    log.append(QStringLiteral("start ") + name);
    co_await gate;
    log.append(QStringLiteral("end ") + name);
    // The end is logged before the throw, so a holder that fails still shows its place in the
    // order.
    if (fail)
        throw IptvFailure(name);
    // The result is the length of the log just after this holder's end, and so tells how many
    // entries came up to then.
    co_return int(log.size());
}

TEST_F(PlaylistRefresherTest, TheLockRunsHoldersOfOnePlaylistInTheOrderTheyAsked)
{
    QStringList log;
    Promise<void> firstGate;
    Promise<void> secondGate;
    // Each lambda creates its coroutine only when it is called, so "start" appears in the log at
    // the moment the lock lets that holder in, not when the test asks for it.
    auto first = [&] { return holdUntil(log, QStringLiteral("a1"), firstGate.future()); };
    auto second = [&] { return holdUntil(log, QStringLiteral("a2"), secondGate.future(), true); };
    auto third = [&] { return holdUntil(log, QStringLiteral("a3"), SharedFuture<void>::completed()); };
    auto other = [&] { return holdUntil(log, QStringLiteral("b1"), SharedFuture<void>::completed()); };

    QCoro::Task<int> a1 = refresher->withPlaylistLock(QStringLiteral("a"), first);
    QCoro::Task<int> a2 = refresher->withPlaylistLock(QStringLiteral("a"), second);
    QCoro::Task<int> a3 = refresher->withPlaylistLock(QStringLiteral("a"), third);
    // Another playlist does not wait for the first one's holders.
    EXPECT_EQ(test::runTask(refresher->withPlaylistLock(QStringLiteral("b"), other)), 3);
    // The first holder began as soon as it asked and now waits at its gate; a2 and a3 have left no
    // trace yet, although the gate of a3 is open from the start.
    EXPECT_EQ(log, (QStringList{QStringLiteral("start a1"), QStringLiteral("start b1"), QStringLiteral("end b1")}));

    secondGate.setValue(); // the second holder's wait is over, but it has not begun
    test::drainEvents();
    EXPECT_EQ(log.size(), 3);
    firstGate.setValue();
    // "end a1" is the fourth entry. The second holder then adds two more before it throws, and the
    // third another two, which gives the 8 expected below.
    EXPECT_EQ(test::runTask(std::move(a1)), 4);
    const std::exception_ptr failed = test::failureOf(std::move(a2));
    ASSERT_TRUE(failed);
    EXPECT_THROW(std::rethrow_exception(failed), IptvFailure);
    EXPECT_EQ(test::runTask(std::move(a3)), 8); // a failed holder still hands the lock on
    EXPECT_EQ(log,
              (QStringList{QStringLiteral("start a1"), QStringLiteral("start b1"), QStringLiteral("end b1"),
                           QStringLiteral("end a1"), QStringLiteral("start a2"), QStringLiteral("end a2"),
                           QStringLiteral("start a3"), QStringLiteral("end a3")}));
}

TEST_F(PlaylistRefresherTest, ARefreshWaitingForADeletionFindsNoPlaylist)
{
    server.on("GET", QStringLiteral("/list.m3u"),
              ScriptedResponse::text("#EXTM3U\n#EXTINF:-1,One\nhttp://127.0.0.1:9/1\n"));
    addM3u(QStringLiteral("p"), address(QStringLiteral("/list.m3u")));
    QStringList log;
    Promise<void> gate;
    // The deletion waits at the gate while it holds the lock and removes the row only afterwards,
    // so the refresh below is certain to be asked for while the playlist still exists.
    auto deletion = [&]() -> QCoro::Task<void> {
        co_await holdUntil(log, QStringLiteral("delete"), gate.future());
        db->deletePlaylist(QStringLiteral("p"));
    };
    QCoro::Task<void> deleting = refresher->withPlaylistLock(QStringLiteral("p"), deletion);
    // Queued behind the deletion on the same playlist. The row has to be looked up once the lock
    // is held; looked up at the time of asking, it would still be found and the refresh would go
    // on for a deleted playlist.
    QCoro::Task<RefreshProgress> refreshing =
            refresher->refresh(QStringLiteral("p"), CancelToken(), true, recordProgress());
    gate.setValue();
    test::runTask(std::move(deleting));
    EXPECT_EQ(test::runTask(std::move(refreshing)),
              RefreshProgress(RefreshFailed{QStringLiteral("Playlist not found")}));
    // The refresh stops at the missing row, before it reports even RefreshConnecting and before it
    // sends a request.
    EXPECT_TRUE(progress.isEmpty());
    EXPECT_TRUE(server.requests().isEmpty());
}

} // namespace
} // namespace zorvan
